import QtQuick
import QtQuick.Controls

// A rounded choice or action button of the preview: teal when selected, grey otherwise; dark actions turn
// light grey when disabled.
AbstractButton {
    id: pill

    property bool selected: false
    property bool dark: false

    implicitWidth: Math.max(72, label.implicitWidth + 28)
    implicitHeight: 34

    contentItem: Text {
        id: label
        text: pill.text
        font.pixelSize: 14
        font.weight: Font.Medium
        color: pill.dark ? (pill.enabled ? "white" : "#8a8a8a") : (pill.selected ? "white" : "#37474f")
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
    background: Rectangle {
        radius: height / 2
        color: pill.dark ? (pill.enabled ? "#263238" : "#e0e0e0") : (pill.selected ? "#00897b" : "#e0e0e0")
        opacity: pill.down ? 0.8 : 1
    }
}
