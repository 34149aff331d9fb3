import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// The bar above and below the ordinary screens: brand colour with light text.
ToolBar {
    Material.foreground: Theme.brandText
    background: Rectangle {
        implicitHeight: Theme.barHeight
        color: Theme.brand
    }
}
