import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Dialogs
import QtQuick.Layouts
import Quenda.Locale
import Quenda.Preview
import Quenda.Ui

// A closed document as it will look on the paper roll, with the choice of roll width and second language.
// Printing sends the document to the configured receipt printer; "PDF" saves the document as a PDF where the
// operator chooses and offers to open it; e-mail sends the PDF and the document's XML to an address chosen
// among the proposed ones.
Page {
    id: screen

    // The document has been printed; the screen closes itself after telling its opener.
    signal printed()

    // The document (PosInvoice) and the session (GlobalData) the screen was opened with.
    property alias invoice: previewState.invoice
    property alias session: previewState.session
    readonly property alias screenState: previewState

    objectName: "invoicePreviewScreen"

    PosInvoicePreviewState {
        id: previewState
        Component.onCompleted: loadConfiguredLayout()
        onPrinted: {
            screen.printed()
            if (screen.StackView.view !== null)
                screen.StackView.view.pop()
        }
        onPrintFailed: message => snackBar.show(message)
        onPdfSaved: (file, message) => {
            savedDialog.file = file
            savedDialog.text = message
            savedDialog.open()
        }
        onPdfFailed: message => snackBar.show(message)
        onEmailBlocked: message => snackBar.show(message, 4000)
        onEmailAddressRequested: (candidates, initialEmail) => emailDialog.openWith(candidates, initialEmail)
        onDocumentSent: message => snackBar.show(message)
        onEmailFailed: message => snackBar.show(message)
    }

    FileDialog {
        id: pdfDialog
        objectName: "pdfDialog"
        title: PosLocaleController.text.ui("savePdf")
        fileMode: FileDialog.SaveFile
        nameFilters: ["PDF (*.pdf)"]
        defaultSuffix: "pdf"
        currentFolder: previewState.pdfFolder
        selectedFile: previewState.pdfFolder + "/" + previewState.pdfFileName
        onAccepted: previewState.savePdf(selectedFile)
    }

    // The PDF is written: open it with the system's viewer, or not.
    Dialog {
        id: savedDialog
        objectName: "pdfSavedDialog"
        property url file
        property alias text: savedLabel.text
        modal: true
        anchors.centerIn: parent
        width: Math.min(screen.width - 32, 440)
        title: PosLocaleController.text.ui("savePdf")
        background: Rectangle {
            color: "white"
            radius: 6
        }
        Label {
            id: savedLabel
            width: parent.width
            wrapMode: Text.WrapAnywhere
        }
        footer: RowLayout {
            spacing: 8
            Item {
                Layout.fillWidth: true
            }
            Button {
                text: PosLocaleController.text.ui("close")
                flat: true
                onClicked: savedDialog.close()
            }
            PosPrimaryButton {
                objectName: "openPdfButton"
                text: PosLocaleController.text.ui("open")
                Layout.rightMargin: 16
                Layout.bottomMargin: 8
                onClicked: {
                    savedDialog.close()
                    Qt.openUrlExternally(savedDialog.file)
                }
            }
        }
    }

    EmailAddressDialog {
        id: emailDialog
        previewState: previewState
        onChosen: email => previewState.sendEmail(email)
    }

    header: ToolBar {
        Material.foreground: "white"
        background: Rectangle {
            implicitHeight: 56
            color: Theme.brand
        }
        RowLayout {
            anchors.fill: parent
            ToolButton {
                objectName: "backButton"
                text: PosLocaleController.text.ui("back")
                visible: screen.StackView.view !== null && screen.StackView.index > 0
                onClicked: screen.StackView.view.pop()
            }
            Label {
                text: PosLocaleController.text.ui("document")
                font.pixelSize: 28
                elide: Label.ElideRight
                Layout.fillWidth: true
                Layout.leftMargin: 16
            }
            ToolButton {
                objectName: "printButton"
                enabled: !previewState.printing
                Layout.rightMargin: 8
                text: previewState.printing ? "" : PosLocaleController.text.ui("print")
                ToolTip.visible: hovered
                ToolTip.text: PosLocaleController.text.ui("print")
                onClicked: previewState.printInvoice()
                BusyIndicator {
                    anchors.centerIn: parent
                    width: 22
                    height: 22
                    running: previewState.printing
                    visible: running
                }
            }
        }
    }

    Flickable {
        id: body
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight + 28
        clip: true
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column
            x: 16
            width: body.width - 32
            spacing: 0

            RowLayout {
                Layout.alignment: Qt.AlignHCenter
                spacing: 10
                Label {
                    text: PosLocaleController.text.ui("secondLanguage") + ":"
                }
                ComboBox {
                    objectName: "languageBox"
                    model: previewState.languageLabels
                    currentIndex: previewState.secondaryLanguage
                    onActivated: index => previewState.secondaryLanguage = index
                    Layout.preferredWidth: 230
                    Layout.maximumWidth: 230
                    Layout.preferredHeight: 44
                }
            }

            Flow {
                Layout.topMargin: 8
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: Math.min(implicitWidth, column.width)
                spacing: 8

                PreviewPill {
                    objectName: "pill58"
                    text: "58mm"
                    selected: previewState.layout === PosInvoicePreviewState.Mm58
                    onClicked: previewState.layout = PosInvoicePreviewState.Mm58
                }
                PreviewPill {
                    objectName: "pill80"
                    text: "80mm"
                    selected: previewState.layout === PosInvoicePreviewState.Mm80
                    onClicked: previewState.layout = PosInvoicePreviewState.Mm80
                }
                PreviewPill {
                    objectName: "pdfPill"
                    dark: true
                    text: PosLocaleController.text.ui("pdf")
                    onClicked: pdfDialog.open()
                }
                PreviewPill {
                    objectName: "emailPill"
                    dark: true
                    enabled: !previewState.sending
                    text: previewState.sending ? PosLocaleController.text.ui("sending")
                                               : PosLocaleController.text.ui("sendEmail")
                    onClicked: previewState.requestEmail()
                    BusyIndicator {
                        anchors.verticalCenter: parent.verticalCenter
                        anchors.right: parent.right
                        anchors.rightMargin: 4
                        width: 22
                        height: 22
                        running: previewState.sending
                        visible: running
                    }
                }
            }

            Item {
                Layout.topMargin: 12
                Layout.alignment: Qt.AlignHCenter
                implicitWidth: paper.implicitWidth
                implicitHeight: paper.implicitHeight + 24

                // A soft shadow: layers of translucent black under the sheet, 8 units lower.
                Repeater {
                    model: 4
                    Rectangle {
                        x: -(index + 1) * 2
                        y: 8 - (index + 1) * 2
                        width: paper.width + (index + 1) * 4
                        height: paper.height + (index + 1) * 4
                        radius: (index + 1) * 3
                        color: "black"
                        opacity: 0.08 / (index + 1.5)
                    }
                }
                DocumentPaper {
                    id: paper
                    objectName: "documentPaper"
                    width: implicitWidth
                    height: implicitHeight
                    invoice: previewState.invoice
                    compact: previewState.compact
                    language: previewState.secondaryLanguage
                }
            }
        }
    }

    // Failures of an action, shown for a few seconds at the foot of the screen.
    PosSnackBar {
        id: snackBar
    }
}
