import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quenda.Entities
import Quenda.Locale
import Quenda.Ui

// Finding a supplier by name or code (from the search icon or the keyboard's search action); choosing
// one calls resultCallback({entity, name, vat, email}) and closes the screen.
Page {
    id: screen

    property var session
    property var resultCallback: null
    readonly property alias search: supplierState
    readonly property var t: PosLocaleController.text

    objectName: "supplierSearchScreen"
    title: screen.t.ui("supplier")

    PosSupplierSearchScreenState {
        id: supplierState
        session: screen.session
    }

    header: PosToolBar {
        RowLayout {
            anchors.fill: parent
            ToolButton {
                objectName: "supplierSearchBack"
                text: screen.t.ui("back")
                onClicked: Navigator.pop()
            }
            Label {
                text: screen.t.ui("supplier")
                font.pixelSize: 20
                font.weight: Font.Medium
                Layout.fillWidth: true
            }
        }
    }

    background: Rectangle { color: "#f3f5f7" }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 12

        TextField {
            id: field
            objectName: "supplierSearchField"
            placeholderText: screen.t.ui("searchEntityHint")
            focus: true
            enabled: !supplierState.loading
            onAccepted: supplierState.search(text)
            rightPadding: 96
            Layout.fillWidth: true
            Layout.maximumWidth: 760
            Layout.alignment: Qt.AlignHCenter
            ToolButton {
                objectName: "supplierSearchButton"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: screen.t.ui("search")
                ToolTip.visible: hovered
                ToolTip.text: screen.t.ui("search")
                onClicked: supplierState.search(field.text)
            }
        }

        ProgressBar {
            indeterminate: true
            visible: supplierState.loading
            Layout.fillWidth: true
            Layout.maximumWidth: 760
            Layout.alignment: Qt.AlignHCenter
        }
        Label {
            objectName: "supplierSearchFailed"
            visible: supplierState.failed
            text: screen.t.ui("entitySearchFailed")
            color: Theme.danger
            Layout.alignment: Qt.AlignHCenter
        }
        Label {
            visible: supplierState.searched && !supplierState.loading && !supplierState.failed
                     && supplierState.results.length === 0
            text: screen.t.ui("noResults")
            color: Theme.panelMuted
            Layout.alignment: Qt.AlignHCenter
        }

        ListView {
            objectName: "supplierList"
            clip: true
            spacing: 8
            model: supplierState.results
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.maximumWidth: 760
            Layout.alignment: Qt.AlignHCenter
            delegate: ItemDelegate {
                id: entry
                required property var modelData
                required property int index
                objectName: "supplier_" + modelData.entity
                width: ListView.view.width
                text: modelData.name
                background: Rectangle {
                    color: entry.down ? "#e8eef3" : "white"
                    radius: 6
                    border.color: "#d0d7de"
                }
                contentItem: RowLayout {
                    ColumnLayout {
                        spacing: 2
                        Layout.fillWidth: true
                        Label {
                            text: entry.modelData.name
                            font.pixelSize: 16
                            font.weight: Font.Medium
                            elide: Text.ElideRight
                            Layout.fillWidth: true
                        }
                        Label {
                            text: entry.modelData.entity
                            color: Theme.panelMuted
                        }
                    }
                    Label {
                        text: "\u203A"
                        font.pixelSize: 28
                        color: Theme.panelMuted
                    }
                }
                onClicked: {
                    if (screen.resultCallback)
                        screen.resultCallback({ entity: modelData.entity, name: modelData.name, vat: modelData.vat, email: "" })
                    Navigator.pop()
                }
            }
        }
    }
}
