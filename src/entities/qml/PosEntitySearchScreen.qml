import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quenda.Entities
import Quenda.Locale
import Quenda.Ui

// Finding a customer: the search runs 400 ms after typing stops (from 4 characters) or at once from the
// button; choosing a customer calls resultCallback({entity, name, vat, email}) and closes the screen.
Page {
    id: screen

    property var session
    property var resultCallback: null
    readonly property alias search: searchState
    readonly property var t: PosLocaleController.text

    objectName: "entitySearchScreen"
    title: screen.t.ui("search")

    PosEntitySearchScreenState {
        id: searchState
        session: screen.session
        onSelected: result => {
            if (screen.resultCallback)
                screen.resultCallback(result)
            Navigator.pop()
        }
    }

    header: PosToolBar {
        RowLayout {
            anchors.fill: parent
            ToolButton {
                objectName: "entitySearchBack"
                text: screen.t.ui("back")
                onClicked: Navigator.pop()
            }
            Label {
                text: screen.t.ui("search")
                font.pixelSize: 20
                font.weight: Font.Medium
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
        }
    }

    background: Rectangle { color: "#f3f5f7" }

    // The entity editor in place of the list while a form is open; a fresh one for each entity.
    Loader {
        id: formLoader
        anchors.fill: parent
        anchors.margins: 16
        active: searchState.formOpen
        visible: active
        property string key: searchState.formKey
        onKeyChanged: if (active) { active = false; active = Qt.binding(() => searchState.formOpen) }
        sourceComponent: EntityFormDialog {
            host: searchState
        }
    }

    ColumnLayout {
        visible: !searchState.formOpen
        anchors.fill: parent
        anchors.margins: 16
        spacing: 12

        RowLayout {
            Layout.fillWidth: true
            Layout.maximumWidth: 760
            Layout.alignment: Qt.AlignHCenter
            Label {
                text: screen.t.ui("search")
                font.pixelSize: 18
                font.weight: Font.Medium
                Layout.fillWidth: true
            }
            Button {
                objectName: "entityNew"
                text: "+ " + screen.t.ui("new").toUpperCase()
                flat: true
                onClicked: searchState.newEntity()
            }
        }

        RowLayout {
            spacing: 8
            Layout.fillWidth: true
            Layout.maximumWidth: 760
            Layout.alignment: Qt.AlignHCenter
            TextField {
                id: field
                objectName: "entitySearchField"
                placeholderText: screen.t.ui("entitySearchHint")
                text: searchState.query
                focus: true
                inputMethodHints: Qt.ImhNoPredictiveText
                onTextEdited: searchState.query = text
                onAccepted: searchState.searchNow()
                rightPadding: clearButton.visible ? clearButton.width + 8 : 8
                Layout.fillWidth: true
                Label {
                    text: screen.t.ui("searchEntity")
                    font.pixelSize: 11
                    color: Theme.panelMuted
                    anchors.bottom: parent.top
                    anchors.left: parent.left
                }
                ToolButton {
                    id: clearButton
                    objectName: "entitySearchClear"
                    visible: field.text !== ""
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    text: "\u2715"
                    ToolTip.visible: hovered
                    ToolTip.text: screen.t.ui("clear")
                    onClicked: searchState.clear()
                }
            }
            PosPrimaryButton {
                objectName: "entitySearchButton"
                text: screen.t.ui("search")
                enabled: !searchState.loading
                Layout.preferredHeight: 56
                onClicked: searchState.searchNow()
            }
        }

        ProgressBar {
            indeterminate: true
            visible: searchState.loading
            Layout.fillWidth: true
            Layout.maximumWidth: 760
            Layout.alignment: Qt.AlignHCenter
        }

        Label {
            objectName: "entitySearchError"
            visible: searchState.errorText !== ""
            text: searchState.errorText
            color: Theme.danger
            font.bold: true
            wrapMode: Text.WordWrap
            Layout.fillWidth: true
            Layout.maximumWidth: 760
            Layout.alignment: Qt.AlignHCenter
        }

        Label {
            objectName: "entitySearchNoResults"
            visible: !searchState.loading && searchState.errorText === "" && searchState.searched
                     && searchState.results.length === 0
            text: screen.t.ui("noResults")
            color: Theme.panelMuted
            Layout.alignment: Qt.AlignHCenter
        }

        ListView {
            objectName: "entitySearchList"
            clip: true
            spacing: 8
            model: searchState.results
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.maximumWidth: 760
            Layout.alignment: Qt.AlignHCenter
            delegate: ItemDelegate {
                id: entry
                required property var modelData
                objectName: "entityResult_" + modelData.index
                width: ListView.view.width
                height: 64
                background: Rectangle {
                    color: entry.down ? "#e8eef3" : "white"
                    radius: 6
                    border.color: "#d0d7de"
                }
                onClicked: searchState.select(modelData.index)
                contentItem: RowLayout {
                    spacing: 12
                    ColumnLayout {
                        spacing: 2
                        Layout.fillWidth: true
                        Layout.leftMargin: 8
                        Label {
                            text: entry.modelData.title
                            font.pixelSize: 16
                            font.weight: Font.Medium
                            elide: Text.ElideRight
                            Layout.fillWidth: true
                        }
                        Label {
                            text: entry.modelData.subtitle
                            color: Theme.panelMuted
                            Layout.fillWidth: true
                        }
                    }
                    Button {
                        objectName: "entityEdit_" + entry.modelData.index
                        text: screen.t.ui("edit")
                        flat: true
                        enabled: !searchState.loading
                        onClicked: searchState.edit(entry.modelData.index)
                    }
                    Button {
                        objectName: "entitySelect_" + entry.modelData.index
                        text: screen.t.ui("select")
                        flat: true
                        onClicked: searchState.select(entry.modelData.index)
                    }
                }
            }
        }
    }
}
