import QtQuick
import QtQuick.Controls

// A button of the payment canvas: flat colours, a selected state, a visibly inactive state.
AbstractButton {
    id: button

    property bool selected: false
    property int fontSize: 13
    // "blue" keys, "grey" choices, "green" to finish, "red" to leave.
    property string tone: "grey"

    readonly property color baseColor: tone === "blue" ? "#2f6fb0"
                                     : tone === "green" ? "#2e8b57"
                                     : tone === "red" ? "#b5483c" : "#dfe4ea"
    readonly property color selectedColor: tone === "grey" ? "#f0a43a" : Qt.darker(baseColor, 1.25)
    readonly property color textColor: (tone === "grey" && !selected) ? "#1f2d3a" : "white"

    focusPolicy: Qt.NoFocus
    opacity: enabled ? 1.0 : 0.45
    Accessible.role: Accessible.Button
    Accessible.name: text

    background: Rectangle {
        radius: 4
        color: button.selected ? button.selectedColor : (button.down ? Qt.darker(button.baseColor, 1.15) : button.baseColor)
        border.width: 1
        border.color: Qt.darker(color, 1.3)
    }
    contentItem: Text {
        text: button.text
        color: button.textColor
        font.pixelSize: button.fontSize
        font.bold: true
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.WordWrap
        maximumLineCount: 2
        elide: Text.ElideRight
    }
}
