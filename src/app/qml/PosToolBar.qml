import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// The bar above and below the ordinary screens: brand colour with light text.
ToolBar {
    Material.foreground: "white"
    background: Rectangle {
        implicitHeight: 48
        color: "#12324a"
    }
}
