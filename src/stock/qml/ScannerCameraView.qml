import QtQuick
import QtQuick.Controls
import Quenda.Media

// The camera picture of a scanner page with the aiming frame (280 × 150) over it, or, without a
// camera, the reason and the HID scanner's help.
Rectangle {
    id: view

    required property BarcodeScannerState scanner

    color: "black"

    CameraPreview {
        anchors.fill: parent
        scanner: view.scanner
        visible: view.scanner.cameraAvailable
    }

    Rectangle {
        objectName: "scanFrame"
        anchors.centerIn: parent
        width: 280
        height: 150
        color: "transparent"
        radius: 8
        border.color: "white"
        border.width: 3
    }

    Label {
        objectName: "noCameraMessage"
        visible: !view.scanner.cameraAvailable
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.verticalCenter
        anchors.bottomMargin: 95
        width: Math.min(parent.width - 48, 560)
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        color: "white"
        font.pixelSize: 16
        text: view.scanner.message
    }
}
