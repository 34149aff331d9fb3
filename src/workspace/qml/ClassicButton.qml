import QtQuick
import Quenda.Locale
import Quenda.Ui

// A button of the sales-screen skin: the sprite sheet (three stacked states) drawn three times the
// button's height and clipped to it; the upper third shows normally, the middle third when selected,
// the lower third while pressed. Without a tap action the button is disabled.
Item {
    id: button

    property string label
    property string sprite: "pos_botoes_cinza_peq.png"
    property var tapAction: null
    property bool selected: false
    property int fontSize: 12
    readonly property bool active: button.tapAction !== null && button.enabled

    implicitWidth: 75
    implicitHeight: 25
    opacity: button.tapAction !== null ? 1.0 : 0.45

    Accessible.role: Accessible.Button
    Accessible.name: button.label
    Accessible.onPressAction: if (button.active) area.clicked(null)

    Rectangle {
        id: frame
        anchors.fill: parent
        radius: 4
        clip: true
        color: "transparent"

        Image {
            width: frame.width
            height: frame.height * 3
            y: area.pressed && button.active ? -2 * frame.height : (button.selected ? -frame.height : 0)
            source: "qrc:/assets/classic/" + button.sprite
            sourceSize.width: 240
            fillMode: Image.Stretch
            smooth: true
        }
    }

    Item {
        anchors.fill: parent
        anchors.margins: 2

        Text {
            // a light shadow under the label
            anchors.fill: parent
            anchors.leftMargin: 1
            anchors.topMargin: 1
            text: label.text
            font: label.font
            color: "#66000000"
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            wrapMode: label.wrapMode
            maximumLineCount: label.maximumLineCount
            elide: label.elide
            fontSizeMode: label.fontSizeMode
            minimumPixelSize: label.minimumPixelSize
        }
        Text {
            id: label
            objectName: "classicButtonLabel"
            anchors.fill: parent
            text: button.label
            color: "white"
            font.family: Theme.canvasFont
            font.bold: true
            font.pixelSize: button.fontSize
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            wrapMode: button.label === "Fechar" ? Text.NoWrap : Text.WordWrap
            maximumLineCount: button.label === PosLocaleController.text.ui("close") ? 2 : 3
            // long labels shrink to fit rather than lose letters
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 8
            elide: Text.ElideRight
        }
    }

    MouseArea {
        id: area
        anchors.fill: parent
        enabled: button.active
        onClicked: {
            if (typeof button.tapAction === "function")
                button.tapAction() // qmllint disable type
        }
    }
}
