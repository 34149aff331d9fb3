import QtQuick
import Quenda.Workspace

// The article grid of the sales screen (475 x 495 on the canvas): twenty-five slots in five columns
// and five rows showing the selected category's articles; when they do not fit, the first two slots
// page back and forward. A tap on an article emits articleTapped with it
// ({reference, description, categoryCode, imageUri}).
Item {
    id: grid

    required property ClassicCatalogState catalog
    // The picture cache's server key; the catalogue's session gives it.
    property string serverKey: catalog.serverKey
    property int spacing: 5

    readonly property int columns: catalog.articleSlots.columns
    readonly property real cellWidth: (width - spacing * (columns - 1)) / columns
    readonly property real cellHeight: (height - spacing * 4) / 5

    signal articleTapped(var article)

    implicitWidth: 475
    implicitHeight: 495

    Repeater {
        model: grid.catalog.articleSlots

        delegate: Item {
            id: slot

            required property int index
            required property int kind
            required property string label
            required property string sprite
            required property bool slotEnabled
            required property string reference
            required property string description
            required property string categoryCode
            required property string imageUri

            readonly property bool navigation: kind === ClassicGridModel.Navigation

            x: (index % grid.columns) * (grid.cellWidth + grid.spacing)
            y: Math.floor(index / grid.columns) * (grid.cellHeight + grid.spacing)
            width: grid.cellWidth
            height: grid.cellHeight

            ClassicButton {
                objectName: "articlePageSlot"
                anchors.fill: parent
                visible: slot.navigation
                label: slot.navigation ? slot.label : ""
                sprite: slot.sprite
                fontSize: 13
                tapAction: slot.navigation ? (() => grid.catalog.activateArticleSlot(slot.index)) : null
            }

            ClassicArticleButton {
                objectName: "articleSlot"
                anchors.fill: parent
                visible: !slot.navigation
                serverKey: grid.serverKey
                sprite: slot.sprite
                tapEnabled: slot.kind === ClassicGridModel.Item && slot.slotEnabled
                article: ({
                    reference: slot.reference,
                    description: slot.description,
                    categoryCode: slot.categoryCode,
                    imageUri: slot.imageUri
                })
                onTapped: (article) => grid.articleTapped(article)
            }
        }
    }
}
