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

    // Decoded on a worker thread: the first frame shows the background colour and the animation,
    // and the art joins them a moment later instead of holding the window back.
    Image {
        anchors.fill: parent
        source: "qrc:/assets/classic/pos_loading_art_clean.png"
        fillMode: Image.Stretch
        asynchronous: true
    }

    PosLoadingGif {
        anchors.centerIn: parent
        size: 260
        opacity: 0.86
    }
}
