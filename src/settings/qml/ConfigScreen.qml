import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Quenda.Locale
import Quenda.Settings
import Quenda.Ui

// The terminal's settings: server profiles, test country, printer, voice and assistant, language,
// terminal kind, security (biometric sign-in, the settings PIN) and updates. Locked while a PIN
// protects it; Save writes the whole record and gives way to sign-in.
Page {
    id: screen

    readonly property alias settings: state
    readonly property var t: PosLocaleController.text

    objectName: "configScreen"
    title: screen.t.config("title")

    function c(key, params) { return screen.t.config(key, params || {}) }
    function indexOf(list, key, value) {
        for (let i = 0; i < list.length; ++i) {
            if (list[i][key] === value)
                return i
        }
        return -1
    }

    // The unlock dialog opens once the screen is shown (a dialog opened earlier would not sit above it).
    function askForPin() {
        if (state.locked && !state.loading && !pinDialog.opened && screen.StackView.status === StackView.Active)
            pinDialog.run("unlock", "verify")
    }
    StackView.onActivated: screen.askForPin()

    ConfigScreenState {
        id: state
        Component.onCompleted: load()
        onSaved: Navigator.resetTo(Navigator.login)
        onLockedChanged: screen.askForPin()
        onLoadingChanged: screen.askForPin()
    }

    // The window hidden or minimised locks a protected screen again.
    Connections {
        target: screen.Window.window
        function onVisibilityChanged(visibility) {
            if (visibility === Window.Hidden || visibility === Window.Minimized)
                state.relock()
        }
    }

    ConfigurationPinDialog {
        id: pinDialog
        settings: state
        property string purpose: "unlock"
        onFinished: ok => {
            if (!ok)
                return
            if (purpose === "unlock") {
                state.unlock()
            } else if (purpose === "disable") {
                state.disablePin()
            } else if (purpose === "change") {
                purpose = "create"
                pinDialog.start("create")
            }
        }
        function run(what, mode) {
            purpose = what
            start(mode)
        }
    }

    header: PosToolBar {
        RowLayout {
            anchors.fill: parent
            ToolButton {
                objectName: "configBack"
                text: screen.t.ui("back")
                // Opened in place of sign-in (a configuration to complete), back is sign-in again.
                onClicked: screen.StackView.index > 0 ? Navigator.pop() : Navigator.resetTo(Navigator.login)
            }
            Label {
                text: state.locked ? screen.c("settingsLocked") : screen.c("title")
                font.pixelSize: 20
                font.weight: Font.Medium
                Layout.fillWidth: true
                elide: Text.ElideRight
            }
        }
    }

    // ---- locked -----------------------------------------------------------------------------------
    ColumnLayout {
        objectName: "configLocked"
        visible: state.locked
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 420)
        spacing: 16
        Label {
            text: screen.c("settingsLocked")
            font.pixelSize: 22
            Layout.alignment: Qt.AlignHCenter
        }
        Label {
            text: screen.c("enterPinHelp")
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignHCenter
            Layout.fillWidth: true
        }
        PosPrimaryButton {
            objectName: "unlockSettings"
            text: screen.c("unlockSettings")
            Layout.fillWidth: true
            onClicked: pinDialog.run("unlock", "verify")
        }
    }

    // ---- the form ---------------------------------------------------------------------------------
    ScrollView {
        id: scroll
        visible: !state.locked && !state.loading
        anchors.fill: parent
        contentWidth: availableWidth

        ColumnLayout {
            width: Math.min(scroll.availableWidth - 32, 720)
            x: (scroll.availableWidth - width) / 2
            spacing: 10

            Label {
                text: screen.c("subtitle")
                wrapMode: Text.WordWrap
                Layout.fillWidth: true
                Layout.topMargin: 16
            }

            // API
            Label { text: screen.c("apiSection"); font.pixelSize: 18; font.weight: Font.Medium }
            Label {
                objectName: "profileCount"
                text: state.profiles.length > 1 ? screen.c("savedApis", { count: state.profiles.length })
                                                : screen.c("singleApi")
                wrapMode: Text.WordWrap
                Layout.fillWidth: true
            }
            RowLayout {
                Layout.fillWidth: true
                ComboBox {
                    objectName: "profileChoice"
                    visible: state.profiles.length > 1
                    Layout.fillWidth: true
                    model: state.profiles
                    textRole: "label"
                    valueRole: "id"
                    currentIndex: screen.indexOf(state.profiles, "id", state.selectedId)
                    onActivated: index => state.selectedId = valueAt(index)
                }
                Button {
                    objectName: "addApi"
                    text: screen.c("addApi")
                    onClicked: state.addProfile()
                }
                ToolButton {
                    objectName: "deleteApi"
                    text: "✕"
                    enabled: state.profiles.length > 1
                    ToolTip.visible: hovered
                    ToolTip.text: screen.c("deleteApi")
                    onClicked: state.deleteProfile()
                }
            }
            TextField {
                objectName: "apiName"
                Layout.fillWidth: true
                placeholderText: screen.c("apiName")
                text: state.description
                maximumLength: state.descriptionMax
                onTextEdited: state.description = text
            }
            Label {
                text: state.descriptionError !== "" ? state.descriptionError
                      : screen.c("characters", { current: state.description.length, max: state.descriptionMax })
                color: state.descriptionError !== "" ? Theme.danger : Theme.panelMuted
                font.pixelSize: 12
            }
            TextField {
                objectName: "apiServer"
                Layout.fillWidth: true
                placeholderText: screen.c("apiServer")
                text: state.server
                inputMethodHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoAutoUppercase
                onTextEdited: state.server = text
            }
            Label {
                objectName: "serverError"
                visible: state.serverError !== ""
                text: state.serverError
                color: Theme.danger
                font.pixelSize: 12
            }
            Switch { text: screen.c("useHttps"); checked: true; enabled: false }
            Label { objectName: "willUse"; text: screen.c("willUse", { url: state.willUseUrl }); font.pixelSize: 12 }

            Label { text: screen.c("testCountry"); font.weight: Font.Medium }
            ComboBox {
                objectName: "testCountry"
                Layout.fillWidth: true
                textRole: "label"
                valueRole: "value"
                model: [
                    { value: "automatic", label: screen.c("testCountryAutomatic") },
                    { value: "portugal", label: screen.c("testCountryPortugal") },
                    { value: "brazil", label: screen.c("testCountryBrazil") }
                ]
                currentIndex: screen.indexOf(model, "value", state.testCountry)
                onActivated: index => state.testCountry = valueAt(index)
            }
            Label { text: screen.c("testCountryHelp"); wrapMode: Text.WordWrap; Layout.fillWidth: true; font.pixelSize: 12 }

            // Printer
            Label { text: screen.c("printer"); font.pixelSize: 18; font.weight: Font.Medium; Layout.topMargin: 8 }
            // Two choices on one line: each its own group.
            ButtonGroup { id: printerTypeGroup }
            ButtonGroup { id: paperGroup }
            RowLayout {
                RadioButton {
                    objectName: "printerBluetooth"
                    ButtonGroup.group: printerTypeGroup
                    text: "Bluetooth"
                    checked: state.printerType === "bluetooth"
                    onClicked: state.printerType = "bluetooth"
                }
                RadioButton {
                    objectName: "printerIpChoice"
                    ButtonGroup.group: printerTypeGroup
                    text: "IP"
                    checked: state.printerType === "ip"
                    onClicked: state.printerType = "ip"
                }
                Item { width: 24 }
                RadioButton {
                    objectName: "paper58"
                    ButtonGroup.group: paperGroup
                    text: "58mm"
                    checked: state.paperSize === "mm58"
                    onClicked: state.paperSize = "mm58"
                }
                RadioButton {
                    objectName: "paper80"
                    ButtonGroup.group: paperGroup
                    text: "80mm"
                    checked: state.paperSize === "mm80"
                    onClicked: state.paperSize = "mm80"
                }
            }
            RowLayout {
                visible: state.printerType === "bluetooth"
                Layout.fillWidth: true
                ComboBox {
                    objectName: "pairedPrinter"
                    Layout.fillWidth: true
                    enabled: !state.printersLoading && state.pairedPrinters.length > 0
                    model: state.pairedPrinters
                    textRole: "label"
                    valueRole: "address"
                    currentIndex: screen.indexOf(state.pairedPrinters, "address", state.bluetoothAddress)
                    displayText: state.pairedPrinters.length === 0 ? screen.c("noPairedPrinters")
                                 : currentIndex < 0 ? screen.c("pairedPrinter") : currentText
                    onActivated: index => state.bluetoothAddress = valueAt(index)
                }
                BusyIndicator { running: state.printersLoading; visible: running; implicitWidth: 32; implicitHeight: 32 }
                Button {
                    objectName: "refreshPrinters"
                    text: screen.c("refreshList")
                    enabled: !state.printersLoading
                    onClicked: state.refreshPrinters()
                }
            }
            Label {
                visible: state.printerType === "bluetooth" && state.bluetoothMissing
                text: screen.c("noBluetooth")
                wrapMode: Text.WordWrap
                Layout.fillWidth: true
                color: Theme.panelMuted
            }
            TextField {
                objectName: "printerIp"
                visible: state.printerType === "ip"
                Layout.fillWidth: true
                placeholderText: screen.c("printerIp")
                text: state.printerIp
                inputMethodHints: Qt.ImhPreferNumbers
                onTextEdited: state.printerIp = text
            }
            RowLayout {
                Layout.fillWidth: true
                Button {
                    objectName: "testPrint"
                    text: screen.c("testPrint")
                    enabled: !state.testPrinting
                    onClicked: state.testPrint()
                }
                BusyIndicator { running: state.testPrinting; visible: running; implicitWidth: 32; implicitHeight: 32 }
                Label {
                    objectName: "testPrintResult"
                    Layout.fillWidth: true
                    text: state.testPrintText
                    color: state.testPrintOk ? Theme.panelText : Theme.danger
                    wrapMode: Text.WordWrap
                }
            }

            // Voice and assistant
            Label { text: screen.c("voiceAi"); font.pixelSize: 18; font.weight: Font.Medium; Layout.topMargin: 8 }
            RowLayout {
                RadioButton { text: screen.c("voiceAndText"); checked: state.responseMode === "voiceAndText"; onClicked: state.responseMode = "voiceAndText" }
                RadioButton { objectName: "textOnly"; text: screen.c("textOnly"); checked: state.responseMode === "textOnly"; onClicked: state.responseMode = "textOnly" }
            }
            RowLayout {
                enabled: state.responseMode !== "textOnly"
                RadioButton { text: "OpenAI"; checked: state.aiResource === "openai"; onClicked: state.aiResource = "openai" }
                RadioButton { text: "Google Speech"; checked: state.aiResource === "googleSpeech"; onClicked: state.aiResource = "googleSpeech" }
                RadioButton { text: "IAR"; checked: state.aiResource === "iar"; onClicked: state.aiResource = "iar" }
            }
            RowLayout {
                enabled: state.responseMode !== "textOnly" && state.aiResource !== "iar"
                RadioButton { text: screen.c("button"); checked: state.inputMode === "button"; onClicked: state.inputMode = "button" }
                RadioButton { text: screen.c("conversation"); checked: state.inputMode === "conversation"; onClicked: state.inputMode = "conversation" }
            }
            Label { text: screen.c("languageAccent"); font.weight: Font.Medium }
            ComboBox {
                objectName: "language"
                Layout.fillWidth: true
                model: state.languages
                textRole: "label"
                valueRole: "code"
                currentIndex: screen.indexOf(state.languages, "code", state.languageCode)
                onActivated: index => state.languageCode = valueAt(index)
            }
            Label { text: screen.c("readingVoice"); font.weight: Font.Medium }
            RowLayout {
                Layout.fillWidth: true
                ComboBox {
                    objectName: "readingVoice"
                    Layout.fillWidth: true
                    enabled: state.voiceReading && !state.voicesLoading
                    textRole: "label"
                    valueRole: "id"
                    model: [{ id: "", label: screen.c("automaticDevice") }].concat(state.voices) // qmllint disable type
                    currentIndex: screen.indexOf(model, "id", state.voiceId)
                    onActivated: index => state.voiceId = valueAt(index)
                }
                Button {
                    objectName: "listenSample"
                    text: state.playing ? screen.c("playing") : screen.c("listenSample")
                    enabled: !state.playing
                    onClicked: state.playSample()
                }
            }
            Label {
                objectName: "voiceNotice"
                visible: state.voiceNotice !== ""
                text: state.voiceNotice
                color: Theme.danger
            }
            RowLayout {
                RadioButton { text: screen.c("fast"); checked: state.speed === "rapido"; onClicked: state.speed = "rapido" }
                RadioButton { text: screen.c("medium"); checked: state.speed === "medio"; onClicked: state.speed = "medio" }
                RadioButton { text: screen.c("slow"); checked: state.speed === "lento"; onClicked: state.speed = "lento" }
            }

            // Terminal
            Label { text: screen.c("terminalSection"); font.pixelSize: 18; font.weight: Font.Medium; Layout.topMargin: 8 }
            ComboBox {
                objectName: "terminal"
                Layout.fillWidth: true
                textRole: "label"
                valueRole: "value"
                model: [
                    { value: "mesaZero", label: screen.c("terminal0") },
                    { value: "restaurante", label: screen.c("terminal1") },
                    { value: "restaurante2", label: screen.c("terminal2") },
                    { value: "balcao", label: screen.c("terminal3") },
                    { value: "varejo", label: screen.c("terminal4") },
                    { value: "stock", label: screen.c("stock") },
                    { value: "vendedor", label: screen.c("salesperson") }
                ]
                currentIndex: screen.indexOf(model, "value", state.terminal)
                onActivated: index => state.terminal = valueAt(index)
            }

            // Security
            Label { text: screen.c("security"); font.pixelSize: 18; font.weight: Font.Medium; Layout.topMargin: 8 }
            Switch {
                objectName: "biometricLogin"
                text: screen.c("biometricLogin")
                checked: state.allowBiometricLogin
                onToggled: state.allowBiometricLogin = checked
            }
            Label { text: screen.c("biometricLoginHelp"); wrapMode: Text.WordWrap; Layout.fillWidth: true; font.pixelSize: 12 }
            ComboBox {
                visible: state.allowBiometricLogin
                Layout.fillWidth: true
                textRole: "label"
                valueRole: "value"
                model: [
                    { value: "automatic", label: screen.c("biometricAutomatic") },
                    { value: "button", label: screen.c("biometricButton") }
                ]
                currentIndex: screen.indexOf(model, "value", state.biometricMode)
                onActivated: index => state.biometricMode = valueAt(index)
            }
            Switch {
                objectName: "protectSettings"
                text: screen.c("protectSettings")
                checked: state.pinEnabled
                enabled: state.pinAvailable && !state.pinBusy
                onToggled: {
                    // The switch follows the stored PIN, not the tap.
                    checked = Qt.binding(function() { return state.pinEnabled })
                    if (state.pinEnabled)
                        pinDialog.run("disable", "verify")
                    else
                        pinDialog.run("create", "create")
                }
            }
            Label {
                text: state.pinAvailable ? screen.c("protectSettingsHelp") : screen.c("pinUnavailable")
                wrapMode: Text.WordWrap
                Layout.fillWidth: true
                font.pixelSize: 12
            }
            Button {
                objectName: "changePin"
                visible: state.pinEnabled
                enabled: !state.pinBusy
                text: screen.c("changePin")
                onClicked: pinDialog.run("change", "verify")
            }

            // Updates
            Label { text: screen.c("updates"); font.pixelSize: 18; font.weight: Font.Medium; Layout.topMargin: 8 }
            Switch {
                text: state.showUpdates ? screen.c("showUpdates") : screen.c("updatesOff")
                checked: state.showUpdates
                onToggled: state.showUpdates = checked
            }

            Label {
                objectName: "configMessage"
                visible: state.message !== ""
                text: state.message
                color: Theme.danger
                wrapMode: Text.WordWrap
                Layout.fillWidth: true
            }
            PosPrimaryButton {
                objectName: "saveEnter"
                Layout.fillWidth: true
                Layout.bottomMargin: 24
                text: state.saving ? screen.c("saving") : screen.c("saveEnter")
                enabled: !state.saving
                onClicked: state.save()
            }
        }
    }
}
