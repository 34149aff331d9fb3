import QtQuick
import Quenda.Locale
import Quenda.Workspace

// A skin button of the sales screen: a face from the sprite sheet "assets/classic/" + spriteName
// (its middle third when selected) under a centred bold label, or under content when given. Without
// a tap action the button does nothing and reads as disabled to accessibility.
Item {
    id: button

    property string label
    property string spriteName: "pos_botoes_cinza_peq.png"
    property var tapAction: null
    property bool selected: false
    property int fontSize: 12
    property Component content: null
    property color textColor: "white"

    readonly property bool active: typeof tapAction === "function"
    readonly property bool pressed: area.pressed

    function tap() {
        if (active)
            tapAction.call(null)
    }

    implicitWidth: 75
    implicitHeight: 25

    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.onPressAction: button.tap()

    ClassicSprite {
        objectName: "face"
        anchors.fill: parent
        source: button.spriteName
        selected: button.selected
        opacity: area.pressed ? 0.82 : 1
    }

    Text {
        objectName: "label"
        anchors.fill: parent
        anchors.margins: 3
        visible: button.content === null
        text: button.label
        color: button.textColor
        font.family: "Arial"
        font.pixelSize: button.fontSize
        font.bold: true
        style: Text.Raised
        styleColor: "#40000000"
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        // Long words shrink to fit rather than break.
        wrapMode: button.label === "Fechar" ? Text.NoWrap : Text.WordWrap
        maximumLineCount: button.label === PosLocaleController.text.ui("close") ? 2 : 4
        elide: Text.ElideRight
        fontSizeMode: Text.Fit
        minimumPixelSize: 8
    }

    Loader {
        anchors.fill: parent
        active: button.content !== null
        sourceComponent: button.content
    }

    MouseArea {
        id: area
        anchors.fill: parent
        enabled: button.active
        onClicked: button.tap()
    }
}
