import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Quenda.Locale
import Quenda.Ui
import Quenda.SignIn

// The sign-in screen: user and password (remembered per server), the server choice, the demo card,
// the quick manual and the settings.
Page {
    id: screen
    objectName: "loginScreen"

    readonly property var t: PosLocaleController.text
    readonly property alias state: login
    readonly property string version: "Versão 1.2.64+106"

    background: Rectangle {
        gradient: Gradient {
            GradientStop { position: 0; color: "#eef3f6" }
            GradientStop { position: 1; color: "#dfe8ee" }
        }
    }

    LoginPageState {
        id: login
        Component.onCompleted: loadLogin()
        onMessageRequested: (message) => {
            messageText.text = message
            messageDialog.open()
        }
        onSignedIn: (target, session, notice) => {
            if (target === "config")
                Navigator.replace(Navigator.config)
            else
                Navigator.replace(Navigator.sessionStart, { session: session })
            if (notice !== "")
                Navigator.notify(notice)
        }
    }

    Flickable {
        anchors.fill: parent
        contentHeight: column.implicitHeight + 48
        clip: true
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column
            width: Math.min(parent.width - 32, 520)
            x: (parent.width - width) / 2
            y: 24
            spacing: 12

            // 1. header
            RowLayout {
                spacing: 14
                Layout.fillWidth: true
                Image {
                    source: "qrc:/assets/logo.png"
                    sourceSize.width: 56; sourceSize.height: 56
                    Layout.preferredWidth: 56
                    Layout.preferredHeight: 56
                }
                ColumnLayout {
                    spacing: 0
                    Layout.fillWidth: true
                    Label {
                        text: "Quenda"
                        font.pixelSize: 30
                        font.weight: Font.Medium
                        color: Theme.brand
                    }
                    Label {
                        text: screen.version
                        font.pixelSize: 12
                        opacity: 0.7
                    }
                }
            }
            // 2. second version label
            Label {
                text: screen.version
                font.pixelSize: 11
                opacity: 0.55
                Layout.alignment: Qt.AlignRight
            }
            // 3. quick manual
            ItemDelegate {
                objectName: "openManual"
                Layout.fillWidth: true
                background: Rectangle { color: Theme.brand; radius: 10 }
                contentItem: ColumnLayout {
                    spacing: 2
                    Label {
                        text: screen.t.login("manualOpen")
                        color: "white"
                        font.pixelSize: 16
                        font.weight: Font.Medium
                    }
                    Label {
                        text: screen.t.login("manualIntro")
                        color: "#c9d6df"
                        font.pixelSize: 12
                        wrapMode: Text.WordWrap
                        Layout.fillWidth: true
                    }
                }
                onClicked: Navigator.push(Navigator.manual)
            }
            // 4. the card
            Pane {
                Layout.fillWidth: true
                padding: 20
                background: Rectangle { color: "white"; radius: 12; border.color: "#d6dee4" }

                ColumnLayout {
                    anchors.left: parent.left
                    anchors.right: parent.right
                    spacing: 10

                    Label {
                        visible: login.profiles.length >= 2
                        text: screen.t.login("settings")
                        font.weight: Font.Medium
                    }
                    ComboBox {
                        objectName: "serverList"
                        visible: login.profiles.length >= 2
                        enabled: !login.loading
                        model: login.profiles
                        textRole: "label"
                        valueRole: "id"
                        Layout.fillWidth: true
                        currentIndex: {
                            for (let i = 0; i < login.profiles.length; ++i)
                                if (login.profiles[i].id === login.selectedProfileId) return i
                            return -1
                        }
                        onActivated: (index) => login.selectApi(login.profiles[index].id)
                    }

                    PosLoadingGif {
                        visible: !login.loaded
                        size: 82
                        Layout.alignment: Qt.AlignHCenter
                    }

                    ColumnLayout {
                        visible: login.loaded
                        spacing: 10
                        Layout.fillWidth: true

                        ItemDelegate {
                            objectName: "demoCard"
                            Layout.fillWidth: true
                            background: Rectangle { color: "#fff6e6"; radius: 8; border.color: Theme.accent }
                            contentItem: ColumnLayout {
                                spacing: 2
                                Label {
                                    text: screen.t.login("demoAccess")
                                    font.weight: Font.Medium
                                    color: "#7a4d00"
                                }
                                Label {
                                    text: screen.t.login("demoAccessHint")
                                    font.pixelSize: 12
                                    color: "#7a4d00"
                                    wrapMode: Text.WordWrap
                                    Layout.fillWidth: true
                                }
                            }
                            onClicked: login.fillDemoAccess()
                        }

                        Label { text: screen.t.login("username"); font.weight: Font.Medium }
                        TextField {
                            objectName: "usernameField"
                            Layout.fillWidth: true
                            placeholderText: screen.t.login("emailHint")
                            inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
                            text: login.username
                            onTextEdited: login.username = text
                            onAccepted: passwordField.forceActiveFocus()
                        }

                        Label { text: screen.t.login("password"); font.weight: Font.Medium }
                        RowLayout {
                            Layout.fillWidth: true
                            TextField {
                                id: passwordField
                                objectName: "passwordField"
                                Layout.fillWidth: true
                                placeholderText: screen.t.login("passwordHint")
                                echoMode: login.passwordHidden ? TextInput.Password : TextInput.Normal
                                passwordCharacter: "•"
                                text: login.password
                                onTextEdited: login.password = text
                                onAccepted: if (!login.loading) login.logar()
                            }
                            ToolButton {
                                objectName: "passwordToggle"
                                icon.source: login.passwordHidden ? "qrc:/assets/icons/eye.svg" : "qrc:/assets/icons/eye-off.svg"
                                icon.color: "transparent"
                                onClicked: login.passwordHidden = !login.passwordHidden
                            }
                        }

                        PosPrimaryButton {
                            objectName: "signInButton"
                            Layout.fillWidth: true
                            Layout.preferredHeight: 52
                            enabled: !login.loading
                            text: login.loading ? "" : screen.t.login("signIn")
                            onClicked: login.logar()
                            PosLoadingGif {
                                anchors.centerIn: parent
                                visible: login.loading
                                size: 40
                            }
                        }

                        Button {
                            objectName: "biometricButton"
                            visible: login.biometricAvailable
                            enabled: !login.loading
                            Layout.fillWidth: true
                            text: screen.t.login("signInWithFinger")
                            onClicked: login.loginWithFinger()
                        }

                        Button {
                            objectName: "settingsButton"
                            flat: true
                            enabled: !login.loading
                            text: screen.t.login("settings")
                            Layout.alignment: Qt.AlignHCenter
                            onClicked: Navigator.push(Navigator.config)
                        }
                    }
                }
            }
            // 5. data protection
            DataPrivacyFooter {
                Layout.fillWidth: true
            }
        }
    }

    Dialog {
        id: messageDialog
        objectName: "loginMessageDialog"
        anchors.centerIn: parent
        modal: true
        closePolicy: Popup.CloseOnPressOutside | Popup.CloseOnEscape
        width: Math.min(screen.width - 64, 420)
        title: screen.t.ui("error")
        background: Rectangle { color: "white"; radius: 4; border.color: "#d0d7de" }

        Label {
            id: messageText
            objectName: "loginMessage"
            width: parent.width
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignHCenter
        }
        footer: DialogButtonBox {
            Button {
                text: screen.t.ui("ok")
                flat: true
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole // qmllint disable type
            }
        }
    }
}
