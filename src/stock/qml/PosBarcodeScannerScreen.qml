import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quenda.Locale
import Quenda.Media
import Quenda.Ui

// The general one-shot scanner: the first code read by the camera or a HID scanner calls
// resultCallback(code) once and closes the screen; leaving without a code calls nothing.
Page {
    id: screen

    property var resultCallback: null
    property bool done: false
    readonly property alias scanner: scannerState
    readonly property var t: PosLocaleController.text

    objectName: "barcodeScannerScreen"

    function take(code) {
        const accepted = scannerState.accept(code)
        if (accepted === "" || screen.done)
            return
        screen.done = true
        scannerState.active = false
        const callback = screen.resultCallback
        if (callback)
            callback(accepted)
        Navigator.pop()
    }

    BarcodeScannerState {
        id: scannerState
        formats: ["EAN-13", "EAN-8", "Code 39", "Code 128", "UPC-A", "UPC-E"]
        active: screen.StackView.status === StackView.Active && !screen.done
        onDetected: (code) => screen.take(code)
    }

    HidScannerFilter {
        window: screen.Window.window
        enabled: screen.StackView.status === StackView.Active
        onScanned: (code) => screen.take(code)
    }

    header: PosToolBar {
        RowLayout {
            anchors.fill: parent
            ToolButton {
                objectName: "scannerBack"
                text: screen.t.ui("back")
                onClicked: Navigator.pop()
            }
            Label {
                text: screen.t.ui("scanBarcode")
                font.pixelSize: 20
                font.weight: Font.Medium
                Layout.fillWidth: true
            }
            ToolButton {
                objectName: "scannerFlash"
                text: screen.t.ui("flash")
                visible: scannerState.torchAvailable
                checkable: true
                checked: scannerState.torchOn
                onClicked: scannerState.toggleTorch()
            }
            ToolButton {
                objectName: "scannerSwitchCamera"
                text: screen.t.ui("switchCamera")
                visible: scannerState.canSwitchCamera
                onClicked: scannerState.switchCamera()
            }
        }
    }

    ScannerCameraView {
        anchors.fill: parent
        scanner: scannerState
    }

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        height: help.implicitHeight + 24
        radius: 8
        color: "#cc000000"
        Label {
            id: help
            objectName: "scannerHelp"
            anchors.centerIn: parent
            width: parent.width - 24
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            color: "white"
            text: screen.t.ui("scanBarcodeHelp") + "\n" + screen.t.ui("hidScannerHelp")
        }
    }
}
