import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quenda.Locale

// The home screen after the splash: the sign-in screen. Until the sign-in screen is part of the build,
// this page names it and keeps the manual and the settings reachable.
RoutePage {
    objectName: "appStartupScreen"
    route: "/login"
    canGoBack: false
    title: PosLocaleController.text.login("signIn")
    detail: "Ecrã de entrada: utilizador, palavra-passe e servidor. Ainda não está disponível nesta versão."

    footer: PosToolBar {
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 12
            anchors.rightMargin: 12
            Item { Layout.fillWidth: true }
            Button {
                objectName: "openManual"
                flat: true
                text: PosLocaleController.text.login("manualTitle")
                onClicked: Navigator.push(Navigator.manual)
            }
            Button {
                objectName: "openSettings"
                flat: true
                text: PosLocaleController.text.login("settings")
                onClicked: Navigator.push(Navigator.config)
            }
        }
    }
}
