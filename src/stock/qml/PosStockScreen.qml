pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Quenda.Locale
import Quenda.Media
import Quenda.Stock
import Quenda.Ui

// The stock terminal's screen: inventory counts and entrances from a supplier, one article at a time,
// found by text, by barcode (camera or HID scanner) or from a dictated or typed list.
Page {
    id: screen

    property var session
    readonly property alias stock: stockState
    readonly property var t: PosLocaleController.text

    objectName: "stockScreen"
    background: Rectangle { color: "#f3f5f7" }

    PosStockScreenState {
        id: stockState
        Binding on session {
            when: screen.session !== undefined
            value: screen.session
        }
        Component.onCompleted: start()
        onCloseDocumentsRequested: closeDialog.open()
    }

    // A HID scanner's code books like a camera scan, with the quantity field's quantity.
    HidScannerFilter {
        window: screen.Window.window
        enabled: screen.StackView.status === StackView.Active && stockState.canUseStock
        onScanned: (code) => stockState.applyBarcodeScan(code, stockState.scanQuantity(stockState.quantityText))
    }

    function openScanner() {
        Navigator.push(scannerPage, {
            stockState: stockState,
            scanCallback: function(code, quantity) { stockState.applyBarcodeScan(code, quantity) }
        })
    }

    Component {
        id: scannerPage
        StockBarcodeScannerPage {}
    }

    header: PosToolBar {
        RowLayout {
            anchors.fill: parent
            ToolButton {
                objectName: "stockExit"
                text: "\u2190 " + screen.t.ui("exit")
                onClicked: Navigator.resetTo(Navigator.login)
            }
            Label {
                text: screen.t.ui("stock")
                font.pixelSize: 20
                font.weight: Font.Medium
                Layout.fillWidth: true
            }
        }
    }

    footer: PosToolBar {
        SessionCompanyFooter {
            anchors.fill: parent
            anchors.leftMargin: 12
            verticalAlignment: Text.AlignVCenter
            session: stockState.session
            color: "white"
        }
    }

    // Users the stock module is not for see only why.
    ColumnLayout {
        objectName: "stockLocked"
        visible: !stockState.canUseStock
        anchors.centerIn: parent
        spacing: 12
        Image {
            source: "qrc:/assets/icons/lock.svg"
            sourceSize.width: 64
            sourceSize.height: 64
            Layout.alignment: Qt.AlignHCenter
        }
        Label {
            objectName: "noStockAccess"
            text: screen.t.ui("noStockAccess")
            font.pixelSize: 18
            font.weight: Font.Medium
            Layout.alignment: Qt.AlignHCenter
        }
        Label {
            text: screen.t.ui("stockAccessRules")
            color: "#566574"
            Layout.alignment: Qt.AlignHCenter
        }
    }

    ScrollView {
        id: scroll
        visible: stockState.canUseStock
        anchors.fill: parent
        contentWidth: availableWidth

        ColumnLayout {
            id: column
            width: Math.min(scroll.availableWidth - 32, 900)
            x: (scroll.availableWidth - width) / 2
            spacing: 12

            Item { implicitHeight: 4 }

            // Mode
            RowLayout {
                spacing: 0
                Layout.fillWidth: true
                Repeater {
                    model: [
                        { mode: "inventory", icon: "qrc:/assets/icons/inventory.svg" },
                        { mode: "entrance", icon: "qrc:/assets/icons/inbox.svg" }
                    ]
                    delegate: Button {
                        id: segment
                        required property var modelData
                        readonly property bool chosen: stockState.mode === modelData.mode
                        objectName: "mode_" + modelData.mode
                        text: screen.t.ui(modelData.mode)
                        icon.source: modelData.icon
                        icon.color: chosen ? "white" : Theme.brand
                        Material.foreground: chosen ? "white" : Theme.brand
                        background: Rectangle {
                            implicitHeight: 44
                            color: segment.chosen ? Theme.brand : "white"
                            border.color: Theme.brand
                            radius: 4
                        }
                        Accessible.checked: chosen
                        Layout.fillWidth: true
                        onClicked: stockState.mode = segment.modelData.mode
                    }
                }
            }

            Rectangle {
                objectName: "inventoryNotice"
                visible: stockState.mode === "inventory"
                Layout.fillWidth: true
                implicitHeight: inventoryText.implicitHeight + 20
                radius: 6
                color: "#fff4d6"
                border.color: "#e8a33d"
                Label {
                    id: inventoryText
                    anchors.fill: parent
                    anchors.margins: 10
                    wrapMode: Text.WordWrap
                    text: screen.t.login("inventoryWebCloseNotice")
                }
            }

            ComboBox {
                id: companyBox
                objectName: "companySelector"
                visible: stockState.companies.length > 1
                enabled: !stockState.sending
                Layout.fillWidth: true
                model: stockState.companies
                textRole: "label"
                valueRole: "code"
                displayText: currentIndex < 0 ? screen.t.ui("selectCompany")
                                              : screen.t.config("company") + ": " + currentText
                currentIndex: indexOfValue(stockState.company)
                onActivated: stockState.switchCompany(currentValue)
            }

            // Supplier (entrances)
            ColumnLayout {
                visible: stockState.mode === "entrance"
                spacing: 2
                Layout.fillWidth: true
                Label { text: screen.t.ui("supplier"); font.pixelSize: 12; color: "#566574" }
                RowLayout {
                    Layout.fillWidth: true
                    TextField {
                        objectName: "supplierField"
                        Layout.fillWidth: true
                        placeholderText: screen.t.ui("supplierNumber")
                        inputMethodHints: Qt.ImhDigitsOnly
                        validator: RegularExpressionValidator { regularExpression: /[0-9]*/ }
                        enabled: !stockState.sending
                        text: stockState.supplierText
                        onTextEdited: stockState.supplierText = text
                    }
                    Button {
                        objectName: "supplierSearch"
                        icon.source: "qrc:/assets/icons/search.svg"
                        text: screen.t.ui("search")
                        ToolTip.visible: hovered
                        ToolTip.text: screen.t.ui("search")
                        enabled: !stockState.sending
                        onClicked: Navigator.push(Navigator.supplierSearch, {
                            session: stockState.session,
                            resultCallback: function(supplier) { stockState.chooseSupplier(supplier.entity, supplier.name) }
                        })
                    }
                }
                Label {
                    objectName: "supplierName"
                    visible: stockState.supplierName !== ""
                    text: stockState.supplierName
                    color: "#2e7d32"
                }
            }

            // Search
            Pane {
                Layout.fillWidth: true
                Material.elevation: 1
                background: Rectangle { color: "white"; radius: 6 }
                ColumnLayout {
                    anchors.fill: parent
                    spacing: 8
                    Label { text: screen.t.ui("product"); font.pixelSize: 12; color: "#566574" }
                    RowLayout {
                        Layout.fillWidth: true
                        TextField {
                            id: searchField
                            objectName: "productSearchField"
                            Layout.fillWidth: true
                            placeholderText: screen.t.ui("productSearchHint")
                            text: stockState.searchText
                            onTextEdited: stockState.searchText = text
                            onAccepted: stockState.submitSearch()
                        }
                        Button {
                            objectName: "scanProductButton"
                            icon.source: "qrc:/assets/icons/barcode.svg"
                            text: screen.t.ui("scanProduct")
                            ToolTip.visible: hovered
                            ToolTip.text: screen.t.ui("scanProduct")
                            onClicked: screen.openScanner()
                        }
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 8
                        ColumnLayout {
                            spacing: 0
                            Layout.fillWidth: true
                            Label { text: screen.t.ui("quantityShort"); font.pixelSize: 12; color: "#566574" }
                            TextField {
                                objectName: "quantityField"
                                Layout.fillWidth: true
                                placeholderText: screen.t.ui("quantity")
                                inputMethodHints: Qt.ImhFormattedNumbersOnly
                                text: stockState.quantityText
                                onTextEdited: stockState.quantityText = text
                            }
                        }
                        ColumnLayout {
                            spacing: 0
                            Layout.fillWidth: true
                            Label { text: screen.t.ui("grossQuantity"); font.pixelSize: 12; color: "#566574" }
                            TextField {
                                objectName: "grossQuantityField"
                                Layout.fillWidth: true
                                placeholderText: "0"
                                inputMethodHints: Qt.ImhFormattedNumbersOnly
                                text: stockState.grossQuantityText
                                onTextEdited: stockState.grossQuantityText = text
                            }
                        }
                        ColumnLayout {
                            spacing: 0
                            Label { text: screen.t.ui("type"); font.pixelSize: 12; color: "#566574" }
                            ComboBox {
                                objectName: "unitSelector"
                                Layout.preferredWidth: 128
                                model: ["Un", "Br"]
                                currentIndex: stockState.unit === "Br" ? 1 : 0
                                onActivated: stockState.unit = currentText
                            }
                        }
                    }
                }
            }

            // Quick list by voice or text
            Pane {
                Layout.fillWidth: true
                background: Rectangle { color: "white"; radius: 6 }
                ColumnLayout {
                    anchors.fill: parent
                    spacing: 8
                    RowLayout {
                        Layout.fillWidth: true
                        Label {
                            text: screen.t.ui("quickVoiceText")
                            font.weight: Font.Medium
                            Layout.fillWidth: true
                        }
                        Button {
                            objectName: "speakButton"
                            flat: true
                            icon.source: stockState.listening ? "qrc:/assets/icons/stop.svg" : "qrc:/assets/icons/mic.svg"
                            icon.color: "transparent"
                            text: stockState.listening ? screen.t.ui("stop") : screen.t.ui("speak")
                            ToolTip.visible: hovered
                            ToolTip.text: stockState.listening ? screen.t.ui("stop") : screen.t.ui("speak")
                            onClicked: stockState.toggleVoice()
                        }
                    }
                    Label { text: screen.t.ui("speakOrType"); font.pixelSize: 12; color: "#566574" }
                    TextArea {
                        objectName: "voiceField"
                        Layout.fillWidth: true
                        Layout.maximumHeight: 96
                        wrapMode: TextEdit.Wrap
                        placeholderText: screen.t.ui("stockVoiceExample")
                        text: stockState.voiceText
                        onTextChanged: if (text !== stockState.voiceText) stockState.voiceText = text
                        Keys.onReturnPressed: (event) => {
                            if (event.modifiers & Qt.ShiftModifier)
                                event.accepted = false
                            else
                                stockState.addVoiceText(true)
                        }
                    }
                    RowLayout {
                        Button {
                            objectName: "voiceAdd"
                            text: screen.t.ui("add")
                            enabled: stockState.voiceText.trim() !== ""
                            onClicked: stockState.addVoiceText(true)
                        }
                        Button {
                            objectName: "voiceClear"
                            text: screen.t.ui("clear")
                            flat: true
                            enabled: stockState.voiceItems.length > 0
                            onClicked: stockState.clearVoiceItems()
                        }
                    }
                }
            }

            Pane {
                objectName: "voiceItems"
                visible: stockState.voiceItems.length > 0
                Layout.fillWidth: true
                background: Rectangle { color: "white"; radius: 6 }
                ColumnLayout {
                    anchors.fill: parent
                    Label { text: screen.t.ui("readByVoice"); font.weight: Font.Medium }
                    Repeater {
                        model: stockState.voiceItems
                        delegate: RowLayout {
                            id: voiceRow
                            required property var modelData
                            Layout.fillWidth: true
                            Rectangle {
                                radius: 10
                                color: "#e3f2fd"
                                implicitWidth: pillText.implicitWidth + 16
                                implicitHeight: pillText.implicitHeight + 6
                                Label { id: pillText; anchors.centerIn: parent; text: voiceRow.modelData.quantity }
                            }
                            Label {
                                text: voiceRow.modelData.label
                                maximumLineCount: 2
                                wrapMode: Text.Wrap
                                elide: Text.ElideRight
                                Layout.fillWidth: true
                            }
                            Button {
                                objectName: "voiceUse"
                                text: screen.t.ui("use")
                                flat: true
                                onClicked: stockState.useVoiceItem(voiceRow.modelData.id)
                            }
                            Button {
                                text: screen.t.ui("remove")
                                flat: true
                                onClicked: stockState.removeVoiceItem(voiceRow.modelData.id)
                            }
                        }
                    }
                }
            }

            Label {
                objectName: "stockNotice"
                visible: stockState.notice !== ""
                text: stockState.notice
                wrapMode: Text.WordWrap
                font.weight: Font.Medium
                color: "#12324a"
                Layout.fillWidth: true
            }

            ProgressBar {
                visible: stockState.searching
                indeterminate: true
                Layout.fillWidth: true
            }

            Repeater {
                model: stockState.searching ? [] : stockState.products
                delegate: ItemDelegate {
                    id: card
                    required property var modelData
                    required property int index
                    objectName: "stockProduct"
                    Layout.fillWidth: true
                    enabled: card.modelData.stockEnabled && !stockState.sending
                    opacity: card.modelData.stockEnabled ? 1.0 : 0.5
                    onClicked: stockState.sendProduct(card.index)
                    background: Rectangle { color: "white"; radius: 6; border.color: "#dde3e8" }
                    contentItem: RowLayout {
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Label {
                                text: card.modelData.title
                                font.pixelSize: 15
                                font.weight: Font.Medium
                                elide: Text.ElideRight
                                Layout.fillWidth: true
                            }
                            Label {
                                text: card.modelData.subtitle
                                color: "#546e7a"
                                elide: Text.ElideRight
                                Layout.fillWidth: true
                            }
                        }
                        ToolButton {
                            objectName: "stockProductSend"
                            icon.source: stockState.sending ? "qrc:/assets/icons/hourglass.svg" : "qrc:/assets/icons/upload.svg"
                            icon.color: "transparent"
                            enabled: card.modelData.stockEnabled && !stockState.sending
                            onClicked: stockState.sendProduct(card.index)
                        }
                    }
                }
            }

            Item { implicitHeight: 16 }
        }
    }

    Dialog {
        id: closeDialog
        objectName: "closeDocumentsDialog"
        anchors.centerIn: parent
        modal: true
        title: screen.t.ui("closeDocuments")
        width: Math.min(screen.width - 48, 460)
        Label {
            width: parent.width
            wrapMode: Text.WordWrap
            text: screen.t.ui("stockCloseQuestion")
        }
        footer: DialogButtonBox {
            Button {
                objectName: "leaveOpen"
                text: screen.t.ui("leaveOpen")
                flat: true
                onClicked: { closeDialog.close(); stockState.answerCloseDocuments(false) }
            }
            Button {
                objectName: "closeDocuments"
                text: screen.t.ui("close")
                flat: true
                onClicked: { closeDialog.close(); stockState.answerCloseDocuments(true) }
            }
        }
    }
}
