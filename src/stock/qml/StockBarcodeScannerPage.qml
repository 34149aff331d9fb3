import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Quenda.Locale
import Quenda.Media
import Quenda.Stock
import Quenda.Ui

// The stock screen's scanner. With continuous reading on, each code goes to scanCallback(code,
// quantity) at once and the page stays; with it off, the first code goes to scanCallback and the page
// closes. A code read again within 1.2 s is ignored. Codes come from the camera or a HID scanner.
Page {
    id: page

    property var scanCallback: null
    // The stock screen's state: the quantity rule of a scan.
    required property PosStockScreenState stockState
    property string lastRead: ""
    property bool done: false
    readonly property alias scanner: scannerState
    readonly property alias continuous: continuousSwitch.checked
    readonly property var t: PosLocaleController.text

    objectName: "stockScannerPage"

    function take(code) {
        const accepted = scannerState.accept(code)
        if (accepted === "" || page.done)
            return
        const quantity = page.stockState.scanQuantity(quantityField.text)
        if (!continuousSwitch.checked) {
            page.done = true
            scannerState.active = false
        }
        const callback = page.scanCallback
        if (callback)
            callback(accepted, quantity)
        if (continuousSwitch.checked)
            page.lastRead = page.t.ui("stockScanRead", { code: accepted, quantity: quantity })
        else
            Navigator.pop()
    }

    BarcodeScannerState {
        id: scannerState
        formats: ["EAN-13", "Code 39", "Code 128", "UPC-A", "UPC-E", "QR"]
        repeatIntervalMs: 1200
        active: page.StackView.status === StackView.Active && !page.done
        onDetected: (code) => page.take(code)
    }

    HidScannerFilter {
        window: page.Window.window
        enabled: page.StackView.status === StackView.Active
        onScanned: (code) => page.take(code)
    }

    header: PosToolBar {
        RowLayout {
            anchors.fill: parent
            ToolButton {
                objectName: "scannerExit"
                text: page.t.ui("exit")
                onClicked: Navigator.pop()
            }
            Label {
                text: page.t.ui("scanProduct")
                font.pixelSize: 20
                font.weight: Font.Medium
                Layout.fillWidth: true
            }
            ToolButton {
                objectName: "scannerFlash"
                text: page.t.ui("flash")
                visible: scannerState.torchAvailable
                checkable: true
                checked: scannerState.torchOn
                onClicked: scannerState.toggleTorch()
            }
            ToolButton {
                objectName: "scannerSwitchCamera"
                text: page.t.ui("switchCamera")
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
        height: panel.implicitHeight + 24
        radius: 8
        color: "#dd1b2a36"
        Material.theme: Material.Dark

        ColumnLayout {
            id: panel
            anchors.fill: parent
            anchors.margins: 12
            spacing: 6
            Label {
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                color: "white"
                text: page.t.ui("scanProductHelp") + " " + page.t.ui("hidScannerHelp")
            }
            RowLayout {
                spacing: 16
                Layout.fillWidth: true
                Label { text: page.t.ui("quantity"); color: "white" }
                TextField {
                    id: quantityField
                    objectName: "scanQuantity"
                    text: "1"
                    inputMethodHints: Qt.ImhFormattedNumbersOnly
                    Layout.preferredWidth: 120
                }
                Switch {
                    id: continuousSwitch
                    objectName: "continuousReading"
                    checked: true
                    text: page.t.ui("continuousReading")
                }
                Item { Layout.fillWidth: true }
            }
            Label {
                objectName: "lastRead"
                visible: page.lastRead !== ""
                text: page.lastRead
                color: "#ffd36b"
                Layout.fillWidth: true
            }
        }
    }
}
