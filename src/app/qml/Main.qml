import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Quenda.Locale
import Quenda.App
import Quenda.Ui

ApplicationWindow {
    id: window

    property alias application: application
    readonly property alias navigator: navigator
    readonly property QtObject navigation: Navigator

    width: 1280
    height: 800
    minimumWidth: 800
    minimumHeight: 500
    visible: true
    title: "Quenda"
    font.family: Theme.font

    Material.theme: Material.Light
    Material.primary: Theme.brand
    Material.accent: Theme.accent

    // Right-to-left languages mirror the whole interface.
    LayoutMirroring.enabled: PosLocaleController.rightToLeft
    LayoutMirroring.childrenInherit: true

    PosApplication {
        id: application
        Component.onCompleted: start()
        onReadyChanged: if (ready) navigator.replace(null, startupScreen)
    }

    // Every screen and flow a route name stands for: the one place that knows the other modules' files.
    readonly property var routes: ({
        "/config": "qrc:/Quenda/Settings/ConfigScreen.qml",
        "/login": "qrc:/Quenda/SignIn/LoginScreen.qml",
        "/manual": Qt.resolvedUrl("ManualScreen.qml"),
        "/sessionStart": Qt.resolvedUrl("SessionStartScreen.qml"),
        "/workspace": "qrc:/Quenda/Workspace/ClassicWorkspace.qml",
        "/workspace/tables": "qrc:/Quenda/Workspace/ClassicTerminalSelectorScreen.qml",
        "/workspace/entryReview": "qrc:/Quenda/Workspace/ClassicEntryReviewScreen.qml",
        "/payment/closeFlow": "qrc:/Quenda/Payment/ClassicCloseFlow.qml",
        "/preview": "qrc:/Quenda/Preview/PosInvoicePreviewScreen.qml",
        "/history": "qrc:/Quenda/History/PosHistoryScreen.qml",
        "/entities/search": "qrc:/Quenda/Entities/PosEntitySearchScreen.qml",
        "/entities/suppliers": "qrc:/Quenda/Entities/PosSupplierSearchScreen.qml",
        "/history/reports": "qrc:/Quenda/History/PosReportScreen.qml",
        "/history/copyDocument": "qrc:/Quenda/History/CopyDocumentDialog.qml",
        "/stock": "qrc:/Quenda/Stock/PosStockScreen.qml",
        "/stock/scanner": "qrc:/Quenda/Stock/PosBarcodeScannerScreen.qml",
        "/salesperson": "qrc:/Quenda/Salesperson/PosVendedorScreen.qml"
    })
    Component.onCompleted: Navigator.routes = window.routes

    readonly property var routeProperties: ({})

    function resolve(target, properties) {
        if (typeof target === "string" && routes[target] !== undefined) {
            return { item: routes[target], properties: Object.assign({}, routeProperties[target] || {}, properties) }
        }
        return { item: target, properties: properties }
    }

    Connections {
        target: Navigator
        function onPushRequested(target, properties) {
            const r = window.resolve(target, properties)
            navigator.push(r.item, r.properties)
        }
        function onReplaceRequested(target, properties) {
            const r = window.resolve(target, properties)
            navigator.replace(r.item, r.properties)
        }
        function onResetRequested(target, properties) {
            const r = window.resolve(target, properties)
            navigator.replace(null, r.item, r.properties)
        }
        function onPopRequested() {
            if (navigator.depth > 1)
                navigator.pop()
        }
        function onNoticeRequested(message) {
            appNoticeText.text = message
            appNotice.visible = true
            appNoticeTimer.restart()
        }
    }

    // An expired session: one warning, however many requests expired together, then back to sign-in.
    Connections {
        target: application.sessionNavigation
        function onExpiredWarningRequested(title, message, button) {
            expiredDialog.title = title
            expiredMessage.text = message
            expiredButton.text = button
            expiredDialog.open()
        }
        function onResetNavigation(route) {
            const r = window.resolve(route, {})
            navigator.replace(null, r.item, r.properties)
        }
    }

    Dialog {
        id: expiredDialog
        objectName: "expiredSessionDialog"
        anchors.centerIn: parent
        modal: true
        closePolicy: Popup.NoAutoClose
        width: Math.min(window.width - 64, 420)
        background: Rectangle {
            color: "white"
            radius: 4
            border.color: "#d0d7de"
        }

        Label {
            id: expiredMessage
            width: parent.width
            wrapMode: Text.WordWrap
        }

        footer: DialogButtonBox {
            Button {
                id: expiredButton
                objectName: "expiredSessionOk"
                flat: true
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole // qmllint disable type
            }
        }
        onAccepted: application.sessionNavigation.acknowledgeExpiredWarning() // qmllint disable type
    }

    Component {
        id: startupScreen
        AppStartupScreen {}
    }

    StackView {
        id: navigator
        objectName: "navigator"
        anchors.fill: parent
        initialItem: StartupSplash {}
    }

    // Navigator.notify: a snack bar over the bottom of the window; a tap or five seconds hide it.
    Rectangle {
        id: appNotice
        objectName: "appNotice"
        visible: false
        z: 10
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
        width: Math.min(window.width - 48, appNoticeText.implicitWidth + 40)
        height: appNoticeText.implicitHeight + 24
        radius: 4
        color: "#323232"
        Label {
            id: appNoticeText
            objectName: "appNoticeText"
            anchors.centerIn: parent
            width: Math.min(implicitWidth, window.width - 88)
            wrapMode: Text.WordWrap
            color: "white"
        }
        MouseArea {
            anchors.fill: parent
            onClicked: appNotice.visible = false
        }
        Timer {
            id: appNoticeTimer
            interval: 5000
            onTriggered: appNotice.visible = false
        }
    }
}
