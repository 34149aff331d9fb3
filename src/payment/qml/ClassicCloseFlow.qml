import QtQuick
import QtQuick.Controls
import Quenda.Payment
import Quenda.Ui

// The close as the sales screen starts it, with its screens on a StackView: the payment screen, the
// issued document's preview, and the notices. close() is "Fechar", quickClose() is "Quick".
Item {
    id: flow

    // The workspace whose active position is closed, and the stack the screens go on.
    property alias workspace: controller.workspace
    property StackView stack: null
    readonly property alias controller: controller
    readonly property alias running: controller.running

    // A document was issued (its PosInvoice), before its preview opens.
    signal documentIssued(var invoice)

    function close() { controller.close() }
    function quickClose() { controller.quickClose() }

    ClassicCloseController {
        id: controller

        onPaymentRequested: payment => {
            if (flow.stack === null)
                return payment.back()
            flow.stack.push(Qt.resolvedUrl("ClassicPaymentScreen.qml"), { paymentState: payment })
        }
        onPreviewRequested: (invoice, session) => {
            if (flow.stack === null)
                return controller.previewClosed()
            const page = flow.stack.push(Navigator.resolve(Navigator.preview),
                                         { invoice: invoice, session: session })
            if (page === null)
                return controller.previewClosed()
            page.StackView.removed.connect(controller.previewClosed)
        }
        onDocumentIssued: invoice => flow.documentIssued(invoice)
        onNoticeRequested: (title, text) => {
            notice.title = title
            notice.text = text
            notice.open()
        }
    }

    Dialog {
        id: notice

        property alias text: noticeText.text

        objectName: "closeNotice"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(parent ? parent.width - 64 : 420, 420)
        modal: true
        standardButtons: Dialog.Ok
        background: Rectangle { color: "white"; radius: 4; border.color: Theme.fieldBorder }
        Label {
            id: noticeText
            width: notice.availableWidth
            wrapMode: Text.WordWrap
        }
    }
}
