import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quenda.Locale
import Quenda.Settings

// The settings PIN dialogs: "verify" asks for the PIN, "create" for a new one twice. finished(ok)
// tells the caller whether it was completed (false when cancelled).
Dialog {
    id: dialog

    required property ConfigScreenState settings
    property string mode: "verify"
    property string error: ""
    readonly property bool creating: dialog.mode === "create"
    readonly property var t: PosLocaleController.text

    signal finished(bool ok)

    objectName: "pinDialog"
    modal: true
    closePolicy: Popup.NoAutoClose
    anchors.centerIn: parent
    width: 340
    background: Rectangle { color: "white"; radius: 4 }
    title: dialog.t.config(dialog.creating ? "createPinTitle" : "enterPinTitle")

    function start(mode) {
        dialog.mode = mode
        dialog.error = ""
        firstField.text = ""
        secondField.text = ""
        dialog.open()
        firstField.forceActiveFocus()
    }
    function confirm() {
        if (dialog.settings.pinBusy)
            return
        if (dialog.creating)
            dialog.settings.createPin(firstField.text, secondField.text)
        else
            dialog.settings.checkPin(firstField.text)
    }

    Connections {
        target: dialog.settings
        enabled: dialog.visible
        function onPinAnswer(ok, message) {
            if (ok) {
                dialog.close()
                dialog.finished(true)
                return
            }
            dialog.error = message
            firstField.text = ""
            secondField.text = ""
            firstField.forceActiveFocus()
        }
    }

    contentItem: ColumnLayout {
        spacing: 8
        Label { text: dialog.t.config(dialog.creating ? "newPin" : "pin") }
        TextField {
            id: firstField
            objectName: "pinField"
            Layout.fillWidth: true
            echoMode: TextInput.Password
            passwordCharacter: "●"
            maximumLength: 4
            inputMethodHints: Qt.ImhDigitsOnly
            validator: RegularExpressionValidator { regularExpression: /[0-9]{0,4}/ }
            onAccepted: dialog.creating ? secondField.forceActiveFocus() : dialog.confirm()
        }
        Label { visible: dialog.creating; text: dialog.t.config("confirmPin") }
        TextField {
            id: secondField
            objectName: "pinConfirmField"
            visible: dialog.creating
            Layout.fillWidth: true
            echoMode: TextInput.Password
            passwordCharacter: "●"
            maximumLength: 4
            inputMethodHints: Qt.ImhDigitsOnly
            validator: RegularExpressionValidator { regularExpression: /[0-9]{0,4}/ }
            onAccepted: dialog.confirm()
        }
        Label {
            objectName: "pinError"
            visible: dialog.error !== ""
            text: dialog.error
            color: "#b5483c"
            wrapMode: Text.WordWrap
            Layout.fillWidth: true
        }
    }

    footer: DialogButtonBox {
        Button {
            objectName: "pinCancel"
            flat: true
            text: dialog.t.ui("cancel")
            enabled: !dialog.settings.pinBusy
            onClicked: {
                dialog.close()
                dialog.finished(false)
            }
        }
        Button {
            objectName: "pinConfirm"
            flat: true
            text: dialog.t.config("confirm")
            enabled: !dialog.settings.pinBusy
            onClicked: dialog.confirm()
        }
    }
}
