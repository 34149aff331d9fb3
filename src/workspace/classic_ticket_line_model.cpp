/*
 * Holds the ticket panel's lines for QML and updates them in place. setLines compares the new list
 * with the rows it holds and reports removed rows, changed rows and appended rows as separate
 * model changes, so views keep their rows and their scroll place. data serves each line's fields
 * by role, with the total written as Money text.
 */
#include "workspace/classic_ticket_line_model.h"

namespace pos {

ClassicTicketLineModel::ClassicTicketLineModel(QObject *parent)
    : QAbstractListModel(parent)
{}

int ClassicTicketLineModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_lines.size());
}

QVariant ClassicTicketLineModel::data(const QModelIndex &index, int role) const
{
    // An invalid or out-of-range index gives an empty QVariant instead of reaching at().
    if (!index.isValid() || index.row() < 0 || index.row() >= m_lines.size()) {
        return {};
    }
    const ClassicTicketLine &line = m_lines.at(index.row());
    switch (role) {
    case ReferenceRole:
        return line.reference;
    case DescriptionRole:
        return line.description;
    case DetailsRole:
        return line.details;
    case QuantityRole:
        return line.quantity;
    case TotalRole:
        return line.total.toText();
    default:
        return {};
    }
}

QHash<int, QByteArray> ClassicTicketLineModel::roleNames() const
{
    return {{ReferenceRole, "reference"},
            {DescriptionRole, "description"},
            {DetailsRole, "details"},
            {QuantityRole, "quantity"},
            {TotalRole, "total"}};
}

void ClassicTicketLineModel::setLines(const QList<ClassicTicketLine> &lines)
{
    // kept is the number of rows both lists share. With 5 rows held and 3 new, kept is 3 and rows
    // 3 to 4 are removed. With 3 held and 5 new, kept is 3 and rows 3 to 4 are inserted at the
    // end.
    const int kept = static_cast<int>(std::min(m_lines.size(), lines.size()));
    // Surplus rows are removed before the comparison, so every row compared and signalled below
    // still exists.
    if (lines.size() < m_lines.size()) {
        beginRemoveRows(QModelIndex(), kept, static_cast<int>(m_lines.size()) - 1);
        m_lines.resize(kept);
        endRemoveRows();
    }
    int firstChanged = -1;
    int lastChanged = -1;
    // One dataChanged covers the first to the last differing row, equal rows between them
    // included: if only rows 1 and 4 differ, rows 1 to 4 are reported.
    for (int row = 0; row < kept; ++row) {
        if (!(m_lines.at(row) == lines.at(row))) {
            m_lines[row] = lines.at(row);
            firstChanged = firstChanged < 0 ? row : firstChanged;
            lastChanged = row;
        }
    }
    if (firstChanged >= 0) {
        emit dataChanged(index(firstChanged), index(lastChanged));
    }
    // New rows are appended only after the changed range has been reported, so the indexes in
    // dataChanged refer to rows that already existed.
    if (lines.size() > kept) {
        beginInsertRows(QModelIndex(), kept, static_cast<int>(lines.size()) - 1);
        m_lines.append(lines.mid(kept));
        endInsertRows();
    }
}

} // namespace pos
