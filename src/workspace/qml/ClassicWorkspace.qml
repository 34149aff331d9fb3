import QtQuick
import QtQuick.Controls
import Quenda.Ui
import Quenda.Locale
import Quenda.Media
import Quenda.Workspace

// The table-service workspace: owns the workspace state, draws the sales screen, and opens what the
// menu asks for (table choice, product search, entry review, other actions, confirmations, notices).
// The close runs through the payment module's close flow when the program carries it (its screens go
// on the stack above this page); closeHandler(workspace, typedPosition, quick) may replace it. Menu
// entries without a screen in this build are shown disabled.
Page {
    id: page

    property var session
    property string terminal: "restaurante"
    property var closeHandler: null
    readonly property var unavailableActions: {
        const actions = []
        // entry-only terminals close an entry without the payment screen
        if (page.closeHandler === null && !workspaceState.entryOnly) {
            actions.push(ClassicAction.Close)
            actions.push(ClassicAction.QuickClose)
        }
        return actions
    }

    property var closeFlow: null
    // The copy-document dialog, made when "Copiar" first asks for it.
    property var copyDialog: null

    readonly property alias workspace: workspaceState
    readonly property alias posScreen: posScreen
    readonly property var t: PosLocaleController.text

    objectName: "classicWorkspace"
    background: Rectangle { color: Theme.canvas }

    function showSnack(message) {
        snackText.text = message
        snack.visible = true
        snackTimer.restart()
    }

    ClassicWorkspaceState {
        id: workspaceState
        terminal: page.terminal
        Binding on session {
            when: page.session !== undefined
            value: page.session
        }
        Component.onCompleted: start()
    }

    Component.onCompleted: {
        if (page.closeHandler !== null)
            return
        page.closeFlow = Navigator.create(Navigator.closeFlow, page, { workspace: workspaceState, stack: page.StackView.view })
        if (page.closeFlow === null)
            return
        page.closeHandler = function(workspace, typedPosition, quick) {
            if (quick)
                page.closeFlow.quickClose()
            else
                page.closeFlow.close()
        }
    }

    ClassicPosScreen {
        id: posScreen
        anchors.fill: parent
        workspace: workspaceState
        unavailableActions: page.unavailableActions
        onEditVatRequested: {
            // The tax number is saved with the close's requests: without them there is nothing to enter.
            if (workspaceState.entryOnly || workspaceState.busy || page.closeFlow === null)
                return
            vatInput.text = workspaceState.customerTaxLabel
            vatDialog.open()
        }
    }

    // While a job runs nothing is tapped; the loading animation lies over the whole screen.
    Rectangle {
        objectName: "busyOverlay"
        anchors.fill: parent
        visible: workspaceState.busy
        color: "#99000000"
        MouseArea { anchors.fill: parent; hoverEnabled: true }
        PosLoadingGif {
            anchors.centerIn: parent
            size: Math.min(parent.width, parent.height) * 0.4
        }
    }

    Connections {
        target: workspaceState
        function onSnackRequested(message) { page.showSnack(message) }
        function onPositionChoiceRequested(position, documentType, tableCount) {
            Navigator.push(Navigator.tableSelector, {
                session: page.session,
                terminal: page.terminal,
                initialNumber: position,
                documentType: documentType,
                tableCount: tableCount,
                resultCallback: function(table) { workspaceState.applyPosition(table) }
            })
        }
        function onEntryReviewRequested(position, lines) {
            Navigator.push(Navigator.entryReview, {
                position: position,
                lines: lines,
                card: workspaceState.card,
                brand: workspaceState.brand,
                user: page.session ? page.session.utilizador : "",
                closedCallback: function() { workspaceState.finishEntryReview() }
            })
        }
        function onOthersRequested() { othersDialog.open() }
        function onDeleteAllConfirmationRequested() { deleteAllDialog.open() }
        function onNoticeRequested(title, text) {
            noticeDialog.title = title
            noticeText.text = text
            noticeDialog.open()
        }
        function onCloseRequested(typedPosition, quick) {
            if (page.closeHandler)
                page.closeHandler(workspaceState, typedPosition, quick) // qmllint disable type
        }
        function onBarcodeScanRequested(typedPosition) {
            Navigator.push(Navigator.barcodeScanner, {
                resultCallback: function(code) { workspaceState.insertBarcode(code, typedPosition) }
            })
        }
        function onProductSearchRequested(customerCode) {
            searchDialog.entityCode = customerCode
            searchDialog.open()
        }
        function onPicturesRenewed() { posScreen.redrawArticles() }
        function onExitRequested() { Navigator.resetTo(Navigator.login) }
        function onSettingsRequested() { Navigator.push(Navigator.config) }
        function onCopyDocumentRequested() {
            if (page.copyDialog === null) {
                page.copyDialog = Navigator.create(Navigator.copyDocument, page, { session: page.session })
                if (page.copyDialog === null)
                    return
                page.copyDialog.chosen.connect(request => workspaceState.copyDocument(request.documentType, request.series, request.number)) // qmllint disable type
            }
            page.copyDialog.run() // qmllint disable type
        }
        function onEntitiesRequested() {
            Navigator.push(Navigator.entitySearch, {
                session: page.session,
                // The chosen customer goes on the ticket as a typed tax number does.
                resultCallback: function(customer) {
                    if (page.closeFlow)
                        page.closeFlow.controller.applyCustomer(customer.entity, customer.name, customer.vat, customer.email) // qmllint disable type
                }
            })
        }
        function onHistoryRequested() { Navigator.push(Navigator.history, { session: page.session }) }
        function onReportsRequested() { Navigator.push(Navigator.reports, { session: page.session }) }
    }

    // A HID barcode scanner inserts what it reads, as the scanner screen does; inside the reference and
    // order-card inputs typing stays typing.
    HidScannerFilter {
        window: page.Window.window
        enabled: page.StackView.status === StackView.Active && !searchDialog.visible
        onScanned: (code) => workspaceState.insertBarcode(code, posScreen.screenState.typedPosition)
    }

    ClassicArticleSearchDialog {
        id: searchDialog
        session: page.session
        scanAvailable: true
        // The scanner is a screen of the stack, below the dialog's layer: the dialog steps aside while
        // it is open and comes back with the code.
        onScanRequested: {
            searchDialog.close()
            Navigator.push(Navigator.barcodeScanner, {
                resultCallback: function(code) {
                    searchDialog.open()
                    searchDialog.searchCode(code)
                }
            })
        }
        // Sold with the reference exactly as the server wrote it.
        onProductChosen: (product) => workspaceState.tapArticle(product.code, product.descricao,
                                                                 posScreen.screenState.typedPosition)
    }

    Rectangle {
        id: snack
        objectName: "workspaceSnack"
        visible: false
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
        width: Math.min(parent.width - 48, snackText.implicitWidth + 48)
        height: snackText.implicitHeight + 24
        radius: 6
        color: "#323a42"
        Label {
            id: snackText
            anchors.centerIn: parent
            width: Math.min(implicitWidth, page.width - 96)
            color: "white"
            wrapMode: Text.WordWrap
        }
        Timer { id: snackTimer; interval: 4000; onTriggered: snack.visible = false }
    }

    Dialog {
        id: othersDialog
        objectName: "othersDialog"
        anchors.centerIn: parent
        modal: true
        title: page.t.ui("others")
        width: 320
        background: Rectangle { color: "white"; radius: 6 }
        contentItem: Column {
            spacing: 4
            Repeater {
                model: [
                    { action: ClassicAction.RefreshTicket, label: "refreshTicket" },
                    { action: ClassicAction.RenewPictures, label: "refreshImages" },
                    { action: ClassicAction.Settings, label: "configuration" },
                    { action: ClassicAction.Exit, label: "exit" }
                ]
                delegate: ItemDelegate {
                    required property var modelData
                    objectName: "other_" + modelData.label
                    width: 280
                    text: page.t.ui(modelData.label)
                    onClicked: {
                        othersDialog.close()
                        workspaceState.others(modelData.action)
                    }
                }
            }
        }
    }

    Dialog {
        id: deleteAllDialog
        objectName: "deleteAllDialog"
        anchors.centerIn: parent
        modal: true
        width: 360
        background: Rectangle { color: "white"; radius: 6 }
        contentItem: Label {
            text: page.t.ui("deleteAllLinesQuestion")
            wrapMode: Text.WordWrap
        }
        footer: DialogButtonBox {
            Button {
                objectName: "deleteAllCancel"
                flat: true
                text: page.t.ui("cancel")
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole // qmllint disable type
            }
            Button {
                objectName: "deleteAllConfirm"
                flat: true
                text: page.t.ui("delete")
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole // qmllint disable type
            }
        }
        onAccepted: workspaceState.removeAll()
    }

    Dialog {
        id: noticeDialog
        objectName: "noticeDialog"
        anchors.centerIn: parent
        modal: true
        width: 380
        background: Rectangle { color: "white"; radius: 6 }
        contentItem: Label {
            id: noticeText
            objectName: "noticeText"
            wrapMode: Text.WordWrap
        }
        footer: DialogButtonBox {
            Button {
                flat: true
                text: "OK"
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole // qmllint disable type
            }
        }
    }

    Dialog {
        id: vatDialog
        objectName: "vatDialog"
        anchors.centerIn: parent
        modal: true
        title: page.t.ui("taxpayer")
        width: 380
        background: Rectangle { color: "white"; radius: 6 }
        onOpened: {
            vatError.text = ""
            vatInput.forceActiveFocus()
        }
        // A number that cannot be right keeps the box open with what was typed, to correct one digit.
        function save() {
            const problem = page.closeFlow ? page.closeFlow.controller.taxNumberProblem(vatInput.text.trim()) : ""
            if (problem !== "") {
                vatError.text = problem
                vatInput.forceActiveFocus()
                return
            }
            vatDialog.accept()
        }
        contentItem: Column {
            spacing: 6
            TextField {
                id: vatInput
                objectName: "vatInput"
                width: parent.width
                placeholderText: page.t.ui("taxId")
                onAccepted: vatDialog.save()
                onTextEdited: vatError.text = ""
            }
            Label {
                id: vatError
                objectName: "vatError"
                width: parent.width
                visible: text !== ""
                color: "#b3261e"
                wrapMode: Text.WordWrap
            }
        }
        footer: DialogButtonBox {
            Button {
                flat: true
                text: page.t.ui("cancel")
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole // qmllint disable type
            }
            Button {
                objectName: "vatSave"
                flat: true
                text: page.t.ui("save")
                onClicked: vatDialog.save()
            }
        }
        onAccepted: {
            if (page.closeFlow)
                page.closeFlow.controller.applyCustomerVat(vatInput.text.trim())
        }
    }
}
