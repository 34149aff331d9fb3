import QtQuick
import Quenda.Ui

// Shown while the application starts: the art stretched over the window with the animated
// payment picture in the middle. No controls.
Item {
    objectName: "startupSplash"

    Rectangle {
        anchors.fill: parent
        color: "#0d2436"
    }

    Image {
        anchors.fill: parent
        source: "qrc:/assets/classic/pos_loading_art_clean.png"
        fillMode: Image.Stretch
        asynchronous: false
    }

    PosLoadingGif {
        anchors.centerIn: parent
        size: 260
        opacity: 0.86
    }
}
