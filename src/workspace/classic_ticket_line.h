#pragma once

#include "documents/linha_pos.h"
#include "money/money.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace pos {

struct PosTemporaryResult;

// The lines of a confirmed temporary entry.
QList<LinhaPos> temporaryLines(const PosTemporaryResult &result);

// One display line after grouping: quantity and total already written for the operator, details
// joined by line feeds.
struct LinhaUI
{
    QString referencia;
    QString descricao;
    QString quantidade;
    QString total;
    QString detalhes;

    friend bool operator==(const LinhaUI &, const LinhaUI &) = default;
};

// A line of the workspace's ticket panel.
struct ClassicTicketLine
{
    QString reference;
    QString description;
    QString details;
    QString quantity;
    Money total;

    static ClassicTicketLine fromLinhaUi(const LinhaUI &line);
    // reference, description, details, quantity and total (as shown, "12,50"), for the screen.
    QVariantMap toVariantMap() const;

    friend bool operator==(const ClassicTicketLine &, const ClassicTicketLine &) = default;
};

// What the ticket panel shows: the display lines and the three totals (absent when unknown).
struct ClassicTicketPanelData
{
    QList<ClassicTicketLine> lines;
    std::optional<Money> net;
    std::optional<Money> tax;
    std::optional<Money> total;

    friend bool operator==(const ClassicTicketPanelData &, const ClassicTicketPanelData &) = default;
};

} // namespace pos
