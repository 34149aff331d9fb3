#pragma once

#include "workspace/classic_article.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QtQmlIntegration>

namespace pos {

// One slot of a category or article grid as the screen draws it.
struct ClassicGridSlot
{
    enum Kind { Empty, Navigation, Item };

    Kind kind = Empty;
    QString label;  // the button text ("" for a blank button)
    QString sprite; // the sprite picture of the button face
    bool enabled = false;
    bool selected = false;
    QString code;           // category slots: the category code
    ClassicArticle article; // article slots: the article

    friend bool operator==(const ClassicGridSlot &, const ClassicGridSlot &) = default;
};

// The slots of one grid, a fixed number of rows in reading order (row by row). Only the slots that
// change are announced, so the buttons of a grid stay the same items from page to page.
class ClassicGridModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the grids of ClassicCatalogState")
    Q_PROPERTY(int columns READ columns CONSTANT)

public:
    enum Kind {
        Empty = ClassicGridSlot::Empty,
        Navigation = ClassicGridSlot::Navigation,
        Item = ClassicGridSlot::Item
    };
    Q_ENUM(Kind)
    enum Role {
        KindRole = Qt::UserRole + 1,
        LabelRole,
        SpriteRole,
        EnabledRole,
        SelectedRole,
        CodeRole,
        ReferenceRole,
        DescriptionRole,
        ImageUriRole,
        CategoryCodeRole,
    };

    ClassicGridModel(int slotCount, int columns, QObject *parent = nullptr);

    int columns() const { return m_columns; }
    int slotCount() const { return int(m_slots.size()); }
    const ClassicGridSlot &slotAt(int slot) const { return m_slots.at(slot); }
    // Replaces the slots (the count stays; missing ones become empty, extra ones are ignored).
    void setSlots(QList<ClassicGridSlot> cells);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    int m_columns;
    QList<ClassicGridSlot> m_slots;
};

} // namespace pos
