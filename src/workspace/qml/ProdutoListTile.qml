pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quenda.Locale

// One product of a product search, with one action (booking it, adding it to an order): its
// description (or its code when it has none) in at most two lines, the code beneath, the price per
// unit and, when known, the stock on hand; a round "+" at the right. Tapping the row or the "+" runs
// the action. product is a row of ClassicArticleSearchState.results.
ItemDelegate {
    id: tile

    required property var product

    // The row or its "+" was tapped.
    signal added()

    readonly property var t: PosLocaleController.text
    readonly property bool described: String(tile.product.title).trim().length > 0

    objectName: "productTile"
    padding: 8
    onClicked: tile.added()

    contentItem: RowLayout {
        spacing: 10
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 1
            Label {
                objectName: "productTitle"
                Layout.fillWidth: true
                text: tile.described ? tile.product.title : tile.product.code
                font.pixelSize: 15
                font.weight: Font.Medium
                color: "#263238"
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
            Label {
                Layout.fillWidth: true
                visible: tile.described
                text: tile.product.code
                font.pixelSize: 12
                color: "#546e7a"
                elide: Text.ElideRight
            }
            Label {
                objectName: "productPrice"
                Layout.fillWidth: true
                text: tile.product.priceText + " / " + tile.product.unidade
                font.pixelSize: 13
                color: "#263238"
                elide: Text.ElideRight
            }
            Label {
                objectName: "productStock"
                Layout.fillWidth: true
                visible: text.length > 0
                text: tile.product.stockLine
                font.pixelSize: 12
                color: "#2e7d32"
                elide: Text.ElideRight
            }
        }
        RoundButton {
            objectName: "productAdd"
            text: "+"
            font.pixelSize: 22
            ToolTip.visible: hovered
            ToolTip.text: tile.t.ui("addOne")
            Accessible.name: tile.t.ui("addOne")
            onClicked: tile.added()
        }
    }
}
