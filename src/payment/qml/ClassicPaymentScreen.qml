pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Quenda.Locale
import Quenda.Payment
import Quenda.Workspace
import Quenda.Ui

// The payment screen: a fixed 970 × 600 canvas scaled as a whole. Document type and payment type at the
// top right; what is missing and the payment summary on the left; customer, document details, notes
// and discount in the middle; the amount and its keypad on the right. Everything it decides belongs to
// paymentState; the screen closes itself when the state is done.
Page {
    id: screen

    required property ClassicPaymentState paymentState

    readonly property var t: PosLocaleController.text
    readonly property bool busy: paymentState.discountBusy || paymentState.joinBusy

    objectName: "classicPaymentScreen"
    background: Rectangle { color: "#1d2733" }

    function ui(key) { return t.ui(key) }
    // The position of the entry with that code in a list of { code, ... } entries; -1 when absent.
    function indexOfCode(list, code) {
        for (let i = 0; i < list.length; ++i) {
            if (list[i].code === code)
                return i
        }
        return -1
    }

    Connections {
        target: screen.paymentState
        function onCompleted() {
            const view = screen.StackView.view
            if (view !== null && view.currentItem === screen)
                view.pop()
        }
        function onSnackRequested(message, durationMs) { snack.show(message, durationMs) }
        function onPartialPickerRequested(picker) {
            const view = screen.StackView.view
            if (view === null)
                return picker.back()
            view.push(Qt.resolvedUrl("PosPartialCloseScreen.qml"), { picker: picker })
        }
        function onJoinCandidatesReady() {
            joinDialog.ticked = []
            joinDialog.open()
        }
        function onJoinFailed(message) {
            joinFailedDialog.text = message
            joinFailedDialog.open()
        }
    }

    Item {
        id: canvas

        objectName: "paymentCanvas"
        width: 970
        height: 600
        anchors.centerIn: parent
        scale: Math.min(screen.width / width, screen.height / height)

        Rectangle {
            anchors.fill: parent
            color: "#e9edf1"
        }

        // ---- header: brand, user, back, position ------------------------------------------------

        ClassicBrandHeader {
            x: 10; y: 4; width: 255; height: 70
            brand: screen.paymentState.brand
        }
        Text {
            x: 14; y: 62; width: 250; height: 15
            text: screen.paymentState.userName.trim() !== "" ? screen.paymentState.userName.trim() : "POS"
            font.pixelSize: 12
            color: "#394a5a"
            elide: Text.ElideRight
        }
        PaymentButton {
            objectName: "backButton"
            x: 14; y: 84; width: 110; height: 30
            text: screen.ui("back")
            tone: "red"
            enabled: !screen.busy
            onClicked: screen.paymentState.back()
        }
        Row {
            objectName: "payment-position"
            x: 140; y: 84; height: 30
            spacing: 8
            visible: screen.paymentState.positionShown
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: screen.paymentState.positionLabel
                font.pixelSize: 14
                color: "#394a5a"
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: screen.paymentState.position
                font.pixelSize: 20
                font.bold: true
                color: Theme.panelText
            }
        }

        // ---- document types and payment types ---------------------------------------------------

        Row {
            x: 290; y: 8
            spacing: 4
            Repeater {
                model: screen.paymentState.documentTypeChoices
                delegate: PaymentButton {
                    required property var modelData
                    objectName: "documentType-" + modelData.name
                    width: 108; height: 32
                    text: screen.ui(modelData.key)
                    selected: screen.paymentState.documentType === modelData.code
                    enabled: !screen.busy
                    onClicked: screen.paymentState.selectDocumentType(modelData.code)
                }
            }
        }
        Row {
            x: 290; y: 44
            spacing: 4
            Repeater {
                model: [
                    { key: "cash", code: "N" },
                    { key: "cheque", code: "C" },
                    { key: "visa", code: "V" },
                    { key: "multibanco", code: "M" }
                ]
                delegate: PaymentButton {
                    required property var modelData
                    objectName: "payment-" + modelData.code
                    width: 108; height: 32
                    text: screen.ui(modelData.key)
                    selected: !screen.paymentState.noPaymentDocument && screen.paymentState.paymentType === modelData.code
                    enabled: !screen.busy
                    onClicked: screen.paymentState.selectPayment(modelData.code)
                }
            }
            PaymentButton {
                objectName: "payment-forecast"
                width: 108; height: 32
                text: screen.ui("forecast")
                selected: screen.paymentState.documentType === screen.paymentState.tableViewType
                enabled: !screen.busy
                onClicked: screen.paymentState.selectDocumentType(screen.paymentState.tableViewType)
            }
        }

        // ---- left: missing amount and summary ---------------------------------------------------

        Rectangle {
            x: 14; y: 122; width: 440; height: 44
            radius: 4
            color: "#fff4e5"
            border.color: "#e0b77a"
            Text {
                anchors.left: parent.left
                anchors.leftMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                text: screen.ui("missing")
                font.pixelSize: 18
                color: "#7a4b12"
            }
            Text {
                objectName: "payment-missing"
                anchors.right: parent.right
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                text: screen.paymentState.remainingText + " €"
                font.pixelSize: 24
                font.bold: true
                color: Theme.danger
            }
        }

        Rectangle {
            objectName: "payment-summary"
            x: 14; y: 172; width: 440; height: 370
            radius: 4
            color: "white"
            border.color: "#c5ced7"

            Column {
                id: summaryTop
                x: 10; y: 8; width: parent.width - 20
                spacing: 2

                Row {
                    width: parent.width
                    Text { width: parent.width - 120; text: screen.ui("paymentTypeShort"); font.pixelSize: 12; font.bold: true; color: Theme.panelMuted }
                    Text { width: 120; text: screen.ui("value"); font.pixelSize: 12; font.bold: true; color: Theme.panelMuted; horizontalAlignment: Text.AlignRight }
                }
                Repeater {
                    model: screen.paymentState.parts
                    delegate: Rectangle {
                        id: partRow
                        required property var modelData
                        required property int index
                        objectName: "payment-part-" + index
                        width: summaryTop.width; height: 24
                        radius: 3
                        color: partTap.pressed ? "#fde3df" : "#f3f6f9"
                        Text { x: 6; width: 40; anchors.verticalCenter: parent.verticalCenter; text: partRow.modelData.code; font.pixelSize: 13; font.bold: true }
                        Text { x: 46; width: parent.width - 176; anchors.verticalCenter: parent.verticalCenter; text: partRow.modelData.label; font.pixelSize: 13; elide: Text.ElideRight }
                        Text { x: parent.width - 126; width: 120; anchors.verticalCenter: parent.verticalCenter; text: partRow.modelData.amount + " €"; font.pixelSize: 13; horizontalAlignment: Text.AlignRight }
                        TapHandler { id: partTap; enabled: !screen.busy; onTapped: screen.paymentState.removePaymentPart(partRow.index) }
                    }
                }
                Row {
                    objectName: "payment-summary-discounts"
                    width: parent.width
                    Text { width: parent.width - 120; text: screen.ui("discounts"); font.pixelSize: 13; color: "#394a5a" }
                    Text { width: 120; text: screen.paymentState.discountsText + " €"; font.pixelSize: 13; color: "#394a5a"; horizontalAlignment: Text.AlignRight }
                }
                Row {
                    width: parent.width
                    Text { width: parent.width - 160; text: screen.ui("total"); font.pixelSize: 18; font.bold: true }
                    Text { objectName: "payment-total"; width: 160; text: screen.paymentState.payableTotalText + " €"; font.pixelSize: 18; font.bold: true; horizontalAlignment: Text.AlignRight }
                }
                Rectangle { width: parent.width; height: 1; color: "#c5ced7" }
                Row {
                    width: parent.width
                    Text { width: 44; text: screen.ui("quantityShort"); font.pixelSize: 11; font.bold: true; color: Theme.panelMuted }
                    Text { width: parent.width - 164; text: screen.ui("description"); font.pixelSize: 11; font.bold: true; color: Theme.panelMuted }
                    Text { width: 44; text: "%"; font.pixelSize: 11; font.bold: true; color: Theme.panelMuted; horizontalAlignment: Text.AlignRight }
                    Text { width: 76; text: screen.ui("valueShort"); font.pixelSize: 11; font.bold: true; color: Theme.panelMuted; horizontalAlignment: Text.AlignRight }
                }
            }
            ListView {
                objectName: "payment-lines"
                x: 10
                anchors.top: summaryTop.bottom
                anchors.topMargin: 2
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 6
                width: parent.width - 20
                clip: true
                model: screen.paymentState.lines
                delegate: Row {
                    id: lineRow
                    required property var modelData
                    width: ListView.view.width
                    height: 20
                    Text { width: 44; text: lineRow.modelData.quantity; font.pixelSize: 12 }
                    Text { width: parent.width - 164; text: lineRow.modelData.description; font.pixelSize: 12; elide: Text.ElideRight }
                    Text { width: 44; text: lineRow.modelData.rate; font.pixelSize: 12; horizontalAlignment: Text.AlignRight }
                    Text { width: 76; text: lineRow.modelData.total; font.pixelSize: 12; horizontalAlignment: Text.AlignRight }
                }
            }
        }

        PaymentButton {
            objectName: "partialButton"
            x: 14; y: 550; width: 215; height: 38
            text: screen.ui("partial")
            selected: screen.paymentState.partialSelected
            enabled: !screen.busy
            onClicked: screen.paymentState.selectPartial()
        }
        PaymentButton {
            objectName: "joinTablesButton"
            x: 239; y: 550; width: 215; height: 38
            visible: screen.paymentState.joinTablesShown
            text: screen.ui("joinTables")
            enabled: !screen.busy
            onClicked: screen.paymentState.openJoin()
        }

        // ---- middle: customer, document details, notes, discount, credit note -------------------

        Rectangle {
            x: 466; y: 88; width: 240; height: 150
            radius: 4
            color: "white"
            border.color: "#c5ced7"

            Column {
                x: 8; y: 6; width: parent.width - 16
                spacing: 3
                visible: !screen.paymentState.customerFound

                Text { text: screen.ui("taxId"); font.pixelSize: 11; color: Theme.panelMuted }
                PaymentField {
                    objectName: "payment-tax-id-input"
                    width: parent.width; height: 26
                    text: screen.paymentState.taxId
                    inputMethodHints: Qt.ImhPreferNumbers
                    enabled: !screen.busy
                    onTextEdited: screen.paymentState.taxIdEdited(text)
                    onActiveFocusChanged: if (!activeFocus) screen.paymentState.taxIdLeft()
                    onAccepted: screen.paymentState.taxIdLeft()
                }
                Text { text: screen.ui("name"); font.pixelSize: 11; color: Theme.panelMuted }
                PaymentField {
                    objectName: "payment-name-input"
                    width: parent.width; height: 26
                    text: screen.paymentState.name
                    enabled: !screen.busy
                    onTextEdited: screen.paymentState.name = text
                }
                Text { text: screen.ui("email"); font.pixelSize: 11; color: Theme.panelMuted }
                PaymentField {
                    objectName: "payment-email-input"
                    width: parent.width; height: 26
                    text: screen.paymentState.email
                    inputMethodHints: Qt.ImhEmailCharactersOnly
                    enabled: !screen.busy
                    onTextEdited: screen.paymentState.email = text
                }
            }
            Column {
                objectName: "payment-customer"
                x: 8; y: 6; width: parent.width - 16
                spacing: 4
                visible: screen.paymentState.customerFound

                Text { text: screen.ui("taxId"); font.pixelSize: 11; color: Theme.panelMuted }
                Text { text: screen.paymentState.foundTaxId; font.pixelSize: 15; font.bold: true }
                Text { text: screen.paymentState.foundName; font.pixelSize: 14; width: parent.width; elide: Text.ElideRight }
                Text { visible: screen.paymentState.foundEmail !== ""; text: screen.ui("email"); font.pixelSize: 11; color: Theme.panelMuted }
                Text { visible: screen.paymentState.foundEmail !== ""; text: screen.paymentState.foundEmail; font.pixelSize: 13; width: parent.width; elide: Text.ElideRight }
            }
            Text {
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.margins: 4
                visible: screen.paymentState.validating
                text: "…"
                font.pixelSize: 16
            }
        }

        Rectangle {
            x: 466; y: 244; width: 240; height: 130
            radius: 4
            color: "white"
            border.color: "#c5ced7"

            Text { x: 8; y: 4; text: screen.ui("documentDetails"); font.pixelSize: 12; font.bold: true; color: "#394a5a" }

            Text { x: 8; y: 28; width: 70; text: screen.ui("seller"); font.pixelSize: 11; color: Theme.panelMuted }
            ComboBox {
                objectName: "payment-seller"
                x: 80; y: 22; width: 152; height: 28
                visible: screen.paymentState.sellers.length > 0
                model: screen.paymentState.sellerLabels
                currentIndex: screen.paymentState.sellerIndex
                font.pixelSize: 12
                enabled: !screen.busy
                background: Rectangle { color: "white"; radius: 3; border.color: Theme.fieldBorder }
                onActivated: index => screen.paymentState.seller = screen.paymentState.sellers[index]
            }
            Text {
                x: 86; y: 28; width: 146
                visible: screen.paymentState.sellers.length === 0
                text: screen.paymentState.defaultSellerLabel
                font.pixelSize: 12
                elide: Text.ElideRight
            }

            Text { x: 8; y: 62; width: 70; text: screen.ui("warehouse"); font.pixelSize: 11; color: Theme.panelMuted }
            ComboBox {
                objectName: "payment-warehouse"
                x: 80; y: 56; width: 152; height: 28
                model: screen.paymentState.warehouses
                textRole: "description"
                valueRole: "code"
                currentIndex: screen.indexOfCode(screen.paymentState.warehouses, screen.paymentState.warehouse)
                enabled: count > 0 && !screen.busy
                font.pixelSize: 12
                background: Rectangle { color: "white"; radius: 3; border.color: Theme.fieldBorder }
                onActivated: index => screen.paymentState.warehouse = valueAt(index)
            }

            Text { x: 8; y: 96; width: 70; text: screen.ui("series"); font.pixelSize: 11; color: Theme.panelMuted }
            ComboBox {
                objectName: "payment-series"
                x: 80; y: 90; width: 152; height: 28
                visible: screen.paymentState.seriesList.length > 0
                model: screen.paymentState.seriesList
                currentIndex: screen.paymentState.seriesIndex
                font.pixelSize: 12
                enabled: !screen.busy
                background: Rectangle { color: "white"; radius: 3; border.color: Theme.fieldBorder }
                onActivated: index => screen.paymentState.series = screen.paymentState.seriesList[index]
            }
            PaymentField {
                objectName: "payment-series-input"
                x: 80; y: 90; width: screen.paymentState.seriesFailed ? 60 : 152; height: 28
                visible: screen.paymentState.seriesList.length === 0
                text: screen.paymentState.series
                enabled: !screen.busy && !screen.paymentState.seriesLoading
                onTextEdited: screen.paymentState.series = text
            }
            // The series could not be read: ask again instead of refusing every close.
            PaymentButton {
                objectName: "payment-series-retry"
                x: 144; y: 90; width: 88; height: 28
                visible: screen.paymentState.seriesFailed
                enabled: !screen.busy && !screen.paymentState.seriesLoading
                tone: "blue"
                fontSize: 11
                text: screen.ui("retry")
                onClicked: screen.paymentState.retrySeries()
            }
        }

        Rectangle {
            objectName: "notesBox"
            x: 466; y: 380; width: 240; height: 56
            visible: !screen.paymentState.creditNote
            radius: 4
            color: "white"
            border.color: "#c5ced7"
            Text { x: 8; y: 4; text: screen.ui("notes"); font.pixelSize: 12; font.bold: true; color: "#394a5a" }
            Rectangle { x: 8; y: 22; width: parent.width - 16; height: 26; radius: 3; color: "#f3f6f9"; border.color: "#c5ced7" }
            TapHandler { enabled: !screen.busy; onTapped: notesDialog.open() }
        }

        Rectangle {
            x: 466; y: 442; width: 240; height: 100
            visible: !screen.paymentState.creditNote
            radius: 4
            color: "white"
            border.color: "#c5ced7"
            Text { x: 8; y: 4; text: screen.ui("discounts"); font.pixelSize: 12; font.bold: true; color: "#394a5a" }
            Text { x: 8; y: 32; text: "%"; font.pixelSize: 13 }
            PaymentField {
                objectName: "discount-percent"
                x: 26; y: 26; width: 80; height: 28
                text: screen.paymentState.discountPercent
                inputMethodHints: Qt.ImhFormattedNumbersOnly
                enabled: !screen.busy
                onTextEdited: screen.paymentState.discountPercent = text
            }
            Text { x: 118; y: 32; text: "€"; font.pixelSize: 13 }
            PaymentField {
                objectName: "discount-value"
                x: 134; y: 26; width: 98; height: 28
                text: screen.paymentState.discountValue
                inputMethodHints: Qt.ImhFormattedNumbersOnly
                enabled: !screen.busy
                onTextEdited: screen.paymentState.discountValue = text
            }
            PaymentButton {
                objectName: "discountExecute"
                x: 8; y: 62; width: parent.width - 16; height: 30
                text: screen.ui("execute")
                tone: "blue"
                enabled: !screen.busy
                onClicked: screen.paymentState.applyDiscount()
            }
        }

        Rectangle {
            objectName: "creditNoteBox"
            x: 466; y: 380; width: 240; height: 162
            visible: screen.paymentState.creditNote
            radius: 4
            color: "white"
            border.color: "#c5ced7"

            Text { x: 8; y: 4; text: screen.ui("documentType"); font.pixelSize: 11; color: Theme.panelMuted }
            ComboBox {
                objectName: "credit-note-original-type"
                x: 8; y: 20; width: parent.width - 16; height: 28
                model: screen.paymentState.creditOriginChoices.map(choice => ({ code: choice.code, label: screen.ui(choice.key) })) // qmllint disable type
                textRole: "label"
                valueRole: "code"
                currentIndex: screen.indexOfCode(model, screen.paymentState.originType)
                displayText: currentIndex < 0 ? screen.ui("selectDocumentType") : currentText
                font.pixelSize: 12
                enabled: !screen.busy
                background: Rectangle { color: "white"; radius: 3; border.color: Theme.fieldBorder }
                onActivated: index => screen.paymentState.originType = valueAt(index)
            }
            Text { x: 8; y: 54; text: screen.ui("series"); font.pixelSize: 11; color: Theme.panelMuted }
            PaymentField {
                objectName: "credit-note-original-series"
                x: 8; y: 70; width: 100; height: 26
                text: screen.paymentState.originSeries
                enabled: !screen.busy
                onTextEdited: screen.paymentState.originSeries = text
            }
            Text { x: 116; y: 54; text: screen.ui("number"); font.pixelSize: 11; color: Theme.panelMuted }
            PaymentField {
                objectName: "credit-note-original-number"
                x: 116; y: 70; width: parent.width - 124; height: 26
                text: screen.paymentState.originNumber
                inputMethodHints: Qt.ImhDigitsOnly
                enabled: !screen.busy
                onTextEdited: screen.paymentState.originNumber = text
            }
            Text { x: 8; y: 102; text: screen.ui("reason"); font.pixelSize: 11; color: Theme.panelMuted }
            PaymentField {
                objectName: "credit-note-reason"
                x: 8; y: 118; width: parent.width - 16; height: 26
                text: screen.paymentState.reason
                enabled: !screen.busy
                onTextEdited: screen.paymentState.reason = text
            }
        }

        // ---- right: amount, keypad, finish ------------------------------------------------------

        Rectangle {
            x: 718; y: 88; width: 240; height: 62
            radius: 4
            color: Theme.panelText
            Text { x: 10; y: 4; text: screen.ui("payment"); font.pixelSize: 12; color: "#b9c6d3" }
            Text {
                objectName: "payment-amount-display"
                anchors.right: parent.right
                anchors.rightMargin: 10
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 4
                text: screen.paymentState.amountText
                font.pixelSize: 30
                font.bold: true
                color: "white"
            }
        }

        Grid {
            objectName: "paymentKeypad"
            x: 718; y: 158
            columns: 3
            spacing: 6
            visible: !screen.paymentState.noPaymentDocument
            Repeater {
                model: ["1", "2", "3", "4", "5", "6", "7", "8", "9", "C", "0", ","]
                delegate: PaymentButton {
                    required property string modelData
                    objectName: "key-" + (modelData === "," ? "comma" : modelData)
                    width: 76; height: 78
                    text: modelData
                    tone: "blue"
                    fontSize: 24
                    enabled: !screen.busy
                    onClicked: screen.paymentState.press(modelData)
                }
            }
        }

        PaymentButton {
            objectName: "insertClose"
            x: 718; y: 510; width: 240; height: 78
            text: screen.ui("insertClose")
            tone: "green"
            fontSize: 20
            enabled: !screen.busy && !screen.paymentState.validating
            onClicked: screen.paymentState.finish()
        }

        // ---- messages -----------------------------------------------------------------------------

        Rectangle {
            id: snack

            property alias text: snackText.text

            function show(message, durationMs) {
                snackText.text = message
                snackTimer.interval = durationMs > 0 ? durationMs : 3000
                snackTimer.restart()
                visible = true
            }

            objectName: "paymentSnack"
            visible: false
            z: 10
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 16
            width: Math.min(snackText.implicitWidth + 40, 700)
            height: snackText.implicitHeight + 20
            radius: 4
            color: "#323232"
            Text {
                id: snackText
                anchors.centerIn: parent
                width: Math.min(implicitWidth, 660)
                color: "white"
                font.pixelSize: 14
                wrapMode: Text.WordWrap
            }
            Timer {
                id: snackTimer
                onTriggered: snack.visible = false
            }
        }
    }

    Dialog {
        id: notesDialog
        objectName: "notesDialog"
        anchors.centerIn: parent
        modal: true
        title: screen.ui("notes")
        standardButtons: Dialog.Ok
        background: Rectangle { color: "white"; radius: 4; border.color: Theme.fieldBorder }
        Label { text: screen.ui("pendingFunction"); wrapMode: Text.WordWrap }
    }

    // "Juntar mesas": the other tables' open tickets, ticked to be joined into this one.
    Dialog {
        id: joinDialog

        property var ticked: []

        objectName: "joinDialog"
        anchors.centerIn: parent
        width: Math.min(parent.width - 64, 420)
        modal: true
        title: screen.ui("joinTables")
        background: Rectangle { color: "white"; radius: 4; border.color: Theme.fieldBorder }

        function toggle(ticket, on) {
            const rest = ticked.filter(entry => entry !== ticket)
            ticked = on ? rest.concat([ticket]) : rest
        }

        Column {
            width: joinDialog.availableWidth
            spacing: 4
            Label {
                objectName: "noTablesToJoin"
                visible: screen.paymentState.joinCandidates.length === 0
                width: parent.width
                text: screen.ui("noTablesToJoin")
                wrapMode: Text.WordWrap
            }
            ListView {
                objectName: "joinCandidates"
                width: joinDialog.availableWidth
                height: Math.min(contentHeight, 320)
                clip: true
                model: screen.paymentState.joinCandidates
                delegate: CheckBox {
                    id: candidateRow
                    required property var modelData
                    objectName: "joinCandidate"
                    text: modelData.label
                    width: joinDialog.availableWidth
                    checked: joinDialog.ticked.indexOf(modelData.ticket) >= 0
                    onToggled: joinDialog.toggle(modelData.ticket, checked)
                    contentItem: Column {
                        leftPadding: candidateRow.indicator.width + candidateRow.spacing
                        Text { text: candidateRow.modelData.label; font.pixelSize: 15; font.bold: true; color: Theme.panelText }
                        Text { text: candidateRow.modelData.amount; font.pixelSize: 13; color: Theme.panelMuted }
                    }
                }
            }
        }
        footer: DialogButtonBox {
            Button {
                objectName: "joinCancel"
                text: screen.ui("cancel")
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole // qmllint disable type
            }
            Button {
                objectName: "joinConfirm"
                text: screen.ui("joinTables")
                enabled: joinDialog.ticked.length > 0
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole // qmllint disable type
            }
        }
        onAccepted: screen.paymentState.joinTables(ticked)
    }

    Dialog {
        id: joinFailedDialog

        property alias text: joinFailedText.text

        objectName: "joinFailedDialog"
        anchors.centerIn: parent
        width: Math.min(parent.width - 64, 420)
        modal: true
        title: screen.ui("joinTables")
        standardButtons: Dialog.Ok
        background: Rectangle { color: "white"; radius: 4; border.color: Theme.fieldBorder }
        Label { id: joinFailedText; width: joinFailedDialog.availableWidth; wrapMode: Text.WordWrap }
    }

    // While a discount (or a join) runs, the screen waits and cannot be left.
    Rectangle {
        objectName: "paymentBusy"
        anchors.fill: parent
        visible: screen.busy
        color: "#a01d2733"
        z: 20
        MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons; preventStealing: true }
        BusyIndicator {
            anchors.centerIn: parent
            running: parent.visible
        }
    }
}
