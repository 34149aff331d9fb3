#pragma once

#include "pos_soap_row.h"

#include <QList>
#include <QMap>
#include <QMetaType>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace pos {

struct PosTemporaryResult;

// One raw ticket line as the back office keeps it. Every field is text; numbers missing from the
// answer are "0", texts "".
struct LinhaPos
{
    QString numeroLinha;
    QString numeroLinhaDocumento;
    QString referencia;
    QString descricao;
    QString quantidade = QStringLiteral("0");
    QString valor = QStringLiteral("0");
    QString valorLinhaTotal = QStringLiteral("0");
    QString percentagemImposto = QStringLiteral("0");
    QString flavours;
    QString lei;

    // A line row of POS.Get or POS.Lines.
    static LinhaPos fromRow(const PosSoapRow &row);
    // A Line of a confirmed POS.Entry answer.
    static LinhaPos fromEntryLine(const QMap<QString, QString> &line);

    friend bool operator==(const LinhaPos &, const LinhaPos &) = default;
};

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
    double total = 0;

    static ClassicTicketLine fromLinhaUi(const LinhaUI &line);
    // reference, description, details, quantity and total, for the screen.
    QVariantMap toVariantMap() const;

    friend bool operator==(const ClassicTicketLine &, const ClassicTicketLine &) = default;
};

// What the ticket panel shows: the display lines and the three totals (absent when unknown).
struct ClassicTicketPanelData
{
    QList<ClassicTicketLine> lines;
    std::optional<double> net;
    std::optional<double> tax;
    std::optional<double> total;

    friend bool operator==(const ClassicTicketPanelData &, const ClassicTicketPanelData &) = default;
};

} // namespace pos
