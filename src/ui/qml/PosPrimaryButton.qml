import QtQuick
import QtQuick.Controls

// The main action of a screen: brand colour, drawn without effects so every renderer shows it.
Button {
    id: control
    property color color: Theme.brand

    implicitHeight: Theme.primaryButtonHeight
    contentItem: Label {
        text: control.text
        color: Theme.brandText
        font.pixelSize: 16
        font.weight: Font.Medium
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    background: Rectangle {
        radius: Theme.primaryButtonRadius
        color: !control.enabled ? Qt.lighter(control.color, 1.6) : control.down ? Qt.darker(control.color, 1.3) : control.color
    }
}
