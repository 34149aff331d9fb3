import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quenda.Locale
import Quenda.Ui

// The working module of the terminal. Modules that are not part of this build yet show which one
// the terminal would open, with the session line and the exit back to sign-in.
RoutePage {
    id: page

    property string module
    property string terminal
    property var session

    objectName: "modulePage"
    canGoBack: false

    // The stock terminal's screen takes the session start's place on the stack (once this page is
    // made: it lives inside the screen being replaced).
    Timer {
        interval: 0
        running: page.module === "stock"
        onTriggered: Navigator.replace(Navigator.stock, { session: page.session })
    }
    title: module === "stock" ? "Módulo de stock"
         : module === "vendedor" ? "Módulo de vendedor"
         : "Área de vendas (" + terminal + ")"
    detail: "Este módulo ainda não está disponível nesta versão."

    footer: PosToolBar {
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 12
            anchors.rightMargin: 12
            SessionCompanyFooter {
                session: page.session
                color: "white"
                Layout.fillWidth: true
            }
            Button {
                objectName: "exitModule"
                flat: true
                text: PosLocaleController.text.ui("exit")
                onClicked: Navigator.resetTo(Navigator.login)
            }
        }
    }
}
