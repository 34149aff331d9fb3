#pragma once

#include "workspace/classic_ticket_line.h"

#include <QAbstractListModel>
#include <QList>
#include <QtQmlIntegration>

namespace pos {

// The ticket panel's lines as a list model. Roles: reference, description, details, quantity and
// total (as shown, "12,50"). A new ticket changes only the rows that differ: a line added at the end
// is one inserted row, so the list keeps its place and draws only what changed.
class ClassicTicketLineModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the lines of ClassicTicketPanel")

public:
    enum Role { ReferenceRole = Qt::UserRole + 1, DescriptionRole, DetailsRole, QuantityRole, TotalRole };

    explicit ClassicTicketLineModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<ClassicTicketLine> &lines() const { return m_lines; }
    void setLines(const QList<ClassicTicketLine> &lines);

private:
    QList<ClassicTicketLine> m_lines;
};

} // namespace pos
