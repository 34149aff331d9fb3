import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quenda.Locale
import Quenda.Preview
import Quenda.Ui

// Asks for the recipient of a document: the proposed addresses with where each came from, and one field.
// Sending closes the dialog with the address once the field holds a valid one.
Dialog {
    id: dialog

    required property PosInvoicePreviewState previewState
    // Maps with "email" and "source", in the order proposed.
    property var candidates: []
    property alias email: emailField.text
    property string problem: ""

    signal chosen(string email)

    function openWith(list, initialEmail) {
        candidates = list
        emailField.text = initialEmail
        problem = ""
        open()
        if (list.length === 0)
            emailField.forceActiveFocus()
    }

    function trySend() {
        problem = previewState.emailAddressProblem(emailField.text)
        if (problem === "") {
            close()
            chosen(emailField.text.trim())
        }
    }

    objectName: "emailDialog"
    modal: true
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 32 : 420, 440)
    title: PosLocaleController.text.ui("sendDocumentEmail")
    background: Rectangle {
        color: "white"
        radius: 6
    }

    ColumnLayout {
        anchors.left: parent.left
        anchors.right: parent.right
        spacing: 0

        ListView {
            id: candidateList
            objectName: "candidateList"
            visible: dialog.candidates.length > 0
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(contentHeight, 190)
            Layout.bottomMargin: visible ? 12 : 0
            clip: true
            model: dialog.candidates
            delegate: ItemDelegate {
                id: entry
                required property var modelData
                required property int index
                readonly property bool current: modelData.email.toLowerCase() === emailField.text.trim().toLowerCase()
                width: ListView.view.width
                height: 52
                onClicked: emailField.text = modelData.email
                contentItem: RowLayout {
                    spacing: 12
                    Canvas {
                        objectName: "candidateIcon"
                        property bool checked: entry.current
                        Layout.preferredWidth: 22
                        Layout.preferredHeight: 22
                        onCheckedChanged: requestPaint()
                        onPaint: {
                            const ctx = getContext("2d")
                            ctx.reset()
                            if (checked) {
                                ctx.fillStyle = "#ef6c00"
                                ctx.beginPath()
                                ctx.arc(11, 11, 10, 0, 2 * Math.PI)
                                ctx.fill()
                                ctx.strokeStyle = "white"
                                ctx.lineWidth = 2.2
                                ctx.beginPath()
                                ctx.moveTo(6, 11.5)
                                ctx.lineTo(9.5, 15)
                                ctx.lineTo(16, 7.5)
                                ctx.stroke()
                            } else {
                                ctx.strokeStyle = "#757575"
                                ctx.lineWidth = 1.5
                                ctx.strokeRect(2.5, 5.5, 17, 12)
                                ctx.beginPath()
                                ctx.moveTo(2.5, 5.5)
                                ctx.lineTo(11, 12)
                                ctx.lineTo(19.5, 5.5)
                                ctx.stroke()
                            }
                        }
                    }
                    ColumnLayout {
                        spacing: 0
                        Layout.fillWidth: true
                        Label {
                            text: entry.modelData.email
                            font.weight: Font.ExtraBold
                            elide: Label.ElideRight
                            Layout.fillWidth: true
                        }
                        Label {
                            text: entry.modelData.source
                            font.pixelSize: 12
                            opacity: 0.7
                            Layout.fillWidth: true
                        }
                    }
                }
                Rectangle {
                    anchors.bottom: parent.bottom
                    width: parent.width
                    height: 1
                    color: "#e0e0e0"
                    visible: entry.index < dialog.candidates.length - 1
                }
            }
        }

        Label {
            text: PosLocaleController.text.ui("recipientEmail")
            font.pixelSize: 12
            opacity: 0.8
        }
        TextField {
            id: emailField
            objectName: "emailField"
            Layout.fillWidth: true
            placeholderText: "name@example.com"
            inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
            onTextChanged: dialog.problem = ""
            onAccepted: dialog.trySend()
        }
        Label {
            objectName: "emailProblem"
            visible: dialog.problem !== ""
            text: dialog.problem
            color: "#c62828"
            font.pixelSize: 12
        }
    }

    footer: RowLayout {
        spacing: 8
        Item {
            Layout.fillWidth: true
        }
        Button {
            objectName: "emailCancel"
            text: PosLocaleController.text.ui("cancel")
            flat: true
            onClicked: dialog.close()
        }
        PosPrimaryButton {
            objectName: "emailSend"
            text: PosLocaleController.text.ui("send")
            Layout.rightMargin: 16
            Layout.bottomMargin: 8
            onClicked: dialog.trySend()
        }
    }
}
