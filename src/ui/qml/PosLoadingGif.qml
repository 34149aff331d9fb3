import QtQuick

// The loading animation, centred at a square size.
Item {
    property int size: 300
    opacity: 0.8
    implicitWidth: size
    implicitHeight: size

    AnimatedImage {
        anchors.centerIn: parent
        width: parent.size
        height: parent.size
        source: "qrc:/assets/classic/pos_loading_paga.gif"
        fillMode: Image.PreserveAspectFit
        playing: visible
    }
}
