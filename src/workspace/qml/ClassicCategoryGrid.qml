import QtQuick
import Quenda.Workspace

// The category grid of the sales screen (175 x 245 on the canvas): ten slots in two columns and
// five rows; when the categories do not fit, the first two slots page back and forward. Tapping a
// category shows its articles in the article grid.
Item {
    id: grid

    required property ClassicCatalogState catalog
    property int spacing: 5

    readonly property int columns: catalog.categorySlots.columns
    readonly property real cellWidth: (width - spacing * (columns - 1)) / columns
    readonly property real cellHeight: (height - spacing * 4) / 5

    implicitWidth: 175
    implicitHeight: 245

    Repeater {
        model: grid.catalog.categorySlots

        delegate: Item {
            id: slot

            required property int index
            required property string label
            required property string sprite
            required property bool slotEnabled
            required property bool selected

            x: (index % grid.columns) * (grid.cellWidth + grid.spacing)
            y: Math.floor(index / grid.columns) * (grid.cellHeight + grid.spacing)
            width: grid.cellWidth
            height: grid.cellHeight

            ClassicButton {
                objectName: "categorySlot"
                anchors.fill: parent
                label: slot.label
                sprite: slot.sprite
                selected: slot.selected
                tapAction: slot.slotEnabled ? (() => grid.catalog.activateCategorySlot(slot.index)) : null
            }
        }
    }
}
