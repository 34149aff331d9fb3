import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Quenda.Locale
import Quenda.Ui

// A screen of this application that is not part of this build yet: it says which screen it is and
// offers the way back.
Page {
    id: page

    property string route
    property string detail: "Este ecrã ainda não está disponível nesta versão."
    property bool canGoBack: true

    objectName: "routePage"

    header: PosToolBar {
        RowLayout {
            anchors.fill: parent
            ToolButton {
                visible: page.canGoBack
                text: PosLocaleController.text.ui("back")
                onClicked: Navigator.pop()
            }
            Label {
                text: page.title
                font.pixelSize: 20
                font.weight: Font.Medium
                elide: Label.ElideRight
                Layout.fillWidth: true
                Layout.leftMargin: page.canGoBack ? 0 : 16
                Layout.rightMargin: 16
            }
        }
    }

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 560)
        spacing: 16

        Label {
            objectName: "routeTitle"
            text: page.title
            font.pixelSize: 28
            font.weight: Font.Medium
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            Layout.fillWidth: true
        }
        Label {
            text: page.detail
            font.pixelSize: 16
            opacity: 0.75
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            Layout.fillWidth: true
        }
    }
}
