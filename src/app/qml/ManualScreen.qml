import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Quenda.Locale
import Quenda.App
import Quenda.Ui

// The quick manual: six steps to set the terminal up and check it is ready to sell.
Page {
    id: page
    objectName: "manualScreen"
    readonly property var t: PosLocaleController.text
    title: t.login("manualTitle")

    readonly property var steps: [
        { title: "manualSetupTitle", body: "manualSetupBody" },
        { title: "manualApiTitle", body: "manualApiBody" },
        { title: "manualPrinterTitle", body: "manualPrinterBody" },
        { title: "manualLoginTitle", body: "manualLoginBody" },
        { title: "manualAiTitle", body: "manualAiBody" },
        { title: "manualTicketTitle", body: "manualTicketBody" }
    ]

    header: PosToolBar {
        RowLayout {
            anchors.fill: parent
            ToolButton {
                text: page.t.ui("back")
                onClicked: Navigator.pop()
            }
            Label {
                text: page.title
                font.pixelSize: 20
                font.weight: Font.Medium
                Layout.fillWidth: true
            }
        }
    }

    Flickable {
        anchors.fill: parent
        contentHeight: column.implicitHeight + 48
        clip: true
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column
            width: Math.min(parent.width - 48, 760)
            x: (parent.width - width) / 2
            y: 24
            spacing: 12

            Label {
                text: page.t.login("manualTitle")
                font.pixelSize: 26
                font.weight: Font.Medium
            }
            Label {
                text: page.t.login("manualIntro")
                wrapMode: Text.WordWrap
                opacity: 0.8
                Layout.fillWidth: true
            }

            Repeater {
                model: page.steps
                delegate: Pane {
                    required property var modelData
                    required property int index
                    Layout.fillWidth: true
                    Material.elevation: 1
                    background: Rectangle { color: "white"; radius: 8; border.color: "#dde3e8" }
                    RowLayout {
                        anchors.fill: parent
                        spacing: 16
                        Rectangle {
                            width: 44; height: 44; radius: 22
                            color: Theme.brand
                            Layout.alignment: Qt.AlignTop
                            Label {
                                anchors.centerIn: parent
                                text: (index + 1)
                                color: Theme.accent
                                font.pixelSize: 20
                                font.weight: Font.Medium
                            }
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 4
                            Label {
                                objectName: "manualStepTitle"
                                text: page.t.login(modelData.title)
                                font.pixelSize: 17
                                font.weight: Font.Medium
                                Layout.fillWidth: true
                                wrapMode: Text.WordWrap
                            }
                            Label {
                                text: page.t.login(modelData.body)
                                wrapMode: Text.WordWrap
                                Layout.fillWidth: true
                                opacity: 0.85
                            }
                        }
                    }
                }
            }

            Button {
                objectName: "manualOpenSettings"
                text: page.t.login("openSettings")
                highlighted: true
                Layout.alignment: Qt.AlignRight
                onClicked: Navigator.push(Navigator.config)
            }
        }
    }
}
