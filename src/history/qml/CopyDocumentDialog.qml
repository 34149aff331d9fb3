import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quenda.History
import Quenda.Locale
import Quenda.Ui

// Asks which document to copy: its type (from the back office's list, with retry), series and number.
// run() opens it; it ends with chosen(request) — {documentType, series, number} — or with dismissed().
Dialog {
    id: dialog

    property var session
    readonly property alias dialogState: copyState
    readonly property var t: PosLocaleController.text
    property bool tried: false

    signal chosen(var request)
    signal dismissed()

    function run() {
        tried = false
        series.text = ""
        number.text = ""
        open()
        copyState.load()
    }

    objectName: "copyDocumentDialog"
    title: t.ui("copyDocument")
    modal: true
    anchors.centerIn: parent
    closePolicy: Popup.CloseOnEscape
    background: Rectangle {
        color: "white"
        radius: 4
        border.color: "#d0d7de"
    }

    CopyDocumentDialogState {
        id: copyState
        session: dialog.session
    }

    contentItem: ColumnLayout {
        width: 320
        spacing: 8

        Label { text: dialog.t.ui("documentType") }
        ComboBox {
            id: type
            objectName: "copyDocumentType"
            model: copyState.types
            textRole: "description"
            valueRole: "code"
            enabled: !copyState.loading && !copyState.failed
            currentIndex: indexOfValue(copyState.chosenType)
            onActivated: copyState.chosenType = currentValue
            Layout.preferredWidth: 320
        }
        Label {
            visible: dialog.tried && text !== ""
            text: copyState.chosenType === copyState.chosenType && copyState.types.length >= 0 ? copyState.typeProblem() : ""
            color: Theme.danger
        }
        BusyIndicator {
            running: copyState.loading
            visible: copyState.loading
            Layout.alignment: Qt.AlignHCenter
        }
        RowLayout {
            visible: !copyState.loading && (copyState.failed || copyState.types.length === 0)
            Label {
                objectName: "copyDocumentLoadMessage"
                text: copyState.failed ? dialog.t.ui("serverError") : dialog.t.ui("noDocuments")
                wrapMode: Text.WordWrap
                Layout.fillWidth: true
            }
            Button {
                objectName: "copyDocumentRetry"
                text: dialog.t.ui("retry")
                onClicked: copyState.load()
            }
        }

        TextField {
            id: series
            objectName: "copyDocumentSeries"
            placeholderText: dialog.t.ui("series")
            Layout.preferredWidth: 320
        }
        Label {
            visible: dialog.tried && text !== ""
            text: copyState.seriesProblem(series.text)
            color: Theme.danger
        }
        TextField {
            id: number
            objectName: "copyDocumentNumber"
            placeholderText: dialog.t.ui("number")
            inputMethodHints: Qt.ImhDigitsOnly
            Layout.preferredWidth: 320
        }
        Label {
            objectName: "copyDocumentNumberProblem"
            visible: dialog.tried && text !== ""
            text: copyState.numberProblem(number.text)
            color: Theme.danger
        }
    }

    footer: DialogButtonBox {
        Button {
            objectName: "copyDocumentCancel"
            text: dialog.t.ui("cancel")
            flat: true
            onClicked: {
                dialog.close()
                dialog.dismissed()
            }
        }
        Button {
            objectName: "copyDocumentConfirm"
            text: dialog.t.ui("copyDocument")
            flat: true
            enabled: copyState.canCopy
            onClicked: {
                dialog.tried = true
                const request = copyState.requestValue(series.text, number.text)
                if (request.documentType === undefined)
                    return
                dialog.close()
                dialog.chosen(request)
            }
        }
    }
}
