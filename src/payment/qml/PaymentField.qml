import QtQuick
import QtQuick.Controls
import Quenda.Ui

// A text field of the payment canvas, drawn the same with any style.
TextField {
    id: field

    font.pixelSize: 13
    leftPadding: 6
    rightPadding: 6
    topPadding: 2
    bottomPadding: 2
    color: Theme.panelText
    selectByMouse: true
    opacity: enabled ? 1.0 : 0.5
    background: Rectangle {
        color: "white"
        radius: 3
        border.width: field.activeFocus ? 2 : 1
        border.color: field.activeFocus ? "#2f6fb0" : "#9aa7b4"
    }
}
