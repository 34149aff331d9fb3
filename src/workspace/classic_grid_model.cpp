/*
 * Holds a fixed number of grid slots for a QML list view and exposes each slot's fields, and those
 * of its article, through named roles. The row count is set at construction and never changes.
 * setSlots compares each new slot with the current one and emits dataChanged only for rows that
 * differ, so a page change updates the existing delegates in place.
 */
#include "workspace/classic_grid_model.h"

namespace pos {

ClassicGridModel::ClassicGridModel(int slotCount, int columns, QObject *parent)
    : QAbstractListModel(parent)
    , m_columns(columns)
    , m_slots(slotCount)
{}

void ClassicGridModel::setSlots(QList<ClassicGridSlot> cells)
{
    // Pads a short list with default Empty, disabled slots and drops any extra, so both lists can
    // be indexed by the same position; for example, 3 cells given to 12 slots leave rows 3 to 11
    // empty.
    cells.resize(m_slots.size());
    for (qsizetype i = 0; i < m_slots.size(); ++i) {
        // Equal slots emit nothing, so redrawing an unchanged page sends no signals at all.
        if (!(m_slots.at(i) == cells.at(i))) {
            m_slots[i] = std::move(cells[i]);
            const QModelIndex changed = index(int(i));
            emit dataChanged(changed, changed);
        }
    }
}

int ClassicGridModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: only the invisible root has rows.
    return parent.isValid() ? 0 : int(m_slots.size());
}

QVariant ClassicGridModel::data(const QModelIndex &index, int role) const
{
    // Indexes from another model, or rows out of range, give an invalid QVariant.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const ClassicGridSlot &slot = m_slots.at(index.row());
    switch (role) {
    case KindRole:
        return int(slot.kind);
    case Qt::DisplayRole:
    case LabelRole:
        return slot.label;
    case SpriteRole:
        return slot.sprite;
    case EnabledRole:
        return slot.enabled;
    case SelectedRole:
        return slot.selected;
    case CodeRole:
        return slot.code;
    case ReferenceRole:
        return slot.article.reference;
    case DescriptionRole:
        return slot.article.description;
    case ImageUriRole:
        // Empty text when no address can be made for the picture.
        return slot.article.imageUri.text();
    case CategoryCodeRole:
        return slot.article.categoryCode;
    default:
        return {};
    }
}

QHash<int, QByteArray> ClassicGridModel::roleNames() const
{
    return {{KindRole, "kind"},           {LabelRole, "label"},
            {SpriteRole, "sprite"},       {EnabledRole, "slotEnabled"},
            {SelectedRole, "selected"},   {CodeRole, "code"},
            {ReferenceRole, "reference"}, {DescriptionRole, "description"},
            {ImageUriRole, "imageUri"},   {CategoryCodeRole, "categoryCode"}};
}

} // namespace pos
