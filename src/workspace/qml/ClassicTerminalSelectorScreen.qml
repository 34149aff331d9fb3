import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Quenda.Locale
import Quenda.Ui
import Quenda.Workspace

// The table choice of table terminals: number field and keypad beside (or above) one button per
// table, open tables in amber with their amount. Choosing calls resultCallback(table), emits
// tableChosen and leaves the screen; going back chooses nothing.
Page {
    id: screen

    property var session
    property string terminal: "restaurante"
    property string initialNumber
    property string documentType
    property int tableCount: 10
    property var resultCallback: null

    readonly property alias state: selector
    readonly property var t: PosLocaleController.text
    readonly property bool wide: width > 600

    signal tableChosen(string table)

    objectName: "terminalSelectorScreen"

    background: Rectangle { color: "#f1f4f7" }

    ClassicTerminalSelectorState {
        id: selector
        terminal: screen.terminal
        documentType: screen.documentType
        tableCount: screen.tableCount
        Binding on session {
            when: screen.session !== undefined
            value: screen.session
        }
        onChosen: (table) => {
            if (screen.resultCallback)
                screen.resultCallback(table)
            screen.tableChosen(table)
            Navigator.pop()
        }
    }

    Component.onCompleted: {
        selector.number = screen.initialNumber
        selector.load()
    }

    header: PosToolBar {
        RowLayout {
            anchors.fill: parent
            ToolButton {
                objectName: "selectorBack"
                text: screen.t.ui("back")
                onClicked: Navigator.pop()
            }
            Label {
                text: selector.title
                font.pixelSize: 20
                font.weight: Font.Medium
                elide: Label.ElideRight
                Layout.fillWidth: true
            }
            ToolButton {
                objectName: "refreshTables"
                text: "⟳"
                font.pixelSize: 22
                enabled: !selector.loading
                ToolTip.visible: hovered
                ToolTip.text: screen.t.ui("refreshTables")
                Accessible.name: screen.t.ui("refreshTables")
                onClicked: selector.load()
            }
        }
    }

    GridLayout {
        anchors.fill: parent
        anchors.margins: 16
        columns: screen.wide ? 2 : 1
        columnSpacing: 16
        rowSpacing: 16

        ColumnLayout {
            spacing: 10
            Layout.preferredWidth: 280
            Layout.maximumWidth: 280
            Layout.alignment: Qt.AlignTop | Qt.AlignHCenter

            Label {
                text: screen.t.ui("table")
                font.pixelSize: 14
                color: "#455a64"
            }
            TextField {
                id: numberField
                objectName: "tableNumberField"
                text: selector.number
                enabled: !selector.loading
                horizontalAlignment: TextInput.AlignHCenter
                font.pixelSize: 34
                font.weight: Font.Medium
                maximumLength: 10
                inputMethodHints: Qt.ImhDigitsOnly | Qt.ImhNoPredictiveText
                validator: RegularExpressionValidator { regularExpression: /[0-9]{0,10}/ }
                Layout.fillWidth: true
                onTextEdited: selector.number = text
                onAccepted: selector.choose()
                onTextChanged: cursorPosition = text.length
                background: Rectangle {
                    radius: 8
                    color: "white"
                    border.color: numberField.activeFocus ? "#12324a" : "#b0bec5"
                    border.width: numberField.activeFocus ? 2 : 1
                }
            }
            Grid {
                objectName: "selectorKeypad"
                columns: 3
                spacing: 8
                Layout.fillWidth: true
                Repeater {
                    model: selector.keys
                    delegate: Button {
                        id: key
                        required property string modelData
                        objectName: "selectorKey_" + (modelData === "⌫" ? "back" : modelData)
                        width: 88
                        height: 56
                        text: modelData
                        font.pixelSize: 22
                        enabled: !selector.loading
                        onClicked: selector.press(modelData)
                        contentItem: Label {
                            text: key.text
                            font: key.font
                            color: key.enabled ? "#12324a" : "#90a4ae"
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                        }
                        background: Rectangle {
                            radius: 8
                            color: key.down ? "#cfd8dc" : "white"
                            border.color: "#b0bec5"
                        }
                    }
                }
            }
            PosPrimaryButton {
                objectName: "openTable"
                text: screen.t.ui("open")
                color: "#2e7d32"
                enabled: !selector.loading
                Layout.fillWidth: true
                onClicked: selector.choose()
            }
            Label {
                objectName: "selectorError"
                visible: selector.errorText !== ""
                text: selector.errorText
                color: "#c62828"
                wrapMode: Text.WordWrap
                Layout.fillWidth: true
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            BusyIndicator {
                objectName: "tablesLoading"
                anchors.centerIn: parent
                running: selector.loading
                visible: selector.loading
            }
            Label {
                objectName: "noTables"
                anchors.centerIn: parent
                visible: !selector.loading && selector.tables.length === 0
                text: screen.t.ui("noTablesAvailable")
                font.pixelSize: 16
            }
            GridView {
                id: grid
                objectName: "tableGrid"
                anchors.fill: parent
                visible: !selector.loading
                clip: true
                cellWidth: 118
                cellHeight: 92
                model: selector.tableButtons
                ScrollBar.vertical: ScrollBar {}
                delegate: Button {
                    id: tableButton
                    required property var modelData
                    objectName: "table_" + modelData.number
                    width: grid.cellWidth - 10
                    height: grid.cellHeight - 10
                    enabled: !selector.loading
                    Accessible.name: modelData.accessibleName
                    onClicked: selector.choose(modelData.number)
                    contentItem: Column {
                        spacing: 2
                        Label {
                            width: parent.width
                            text: tableButton.modelData.label
                            font.pixelSize: 26
                            font.weight: Font.Medium
                            color: tableButton.modelData.open ? "#4e3400" : "#263238"
                            horizontalAlignment: Text.AlignHCenter
                        }
                        Label {
                            objectName: "tableCaption_" + tableButton.modelData.number
                            width: parent.width
                            text: tableButton.modelData.caption
                            font.pixelSize: 13
                            color: tableButton.modelData.open ? "#4e3400" : "#546e7a"
                            horizontalAlignment: Text.AlignHCenter
                            elide: Text.ElideRight
                        }
                    }
                    background: Rectangle {
                        radius: 10
                        color: tableButton.modelData.open ? (tableButton.down ? "#ffa000" : "#ffc107")
                                                         : (tableButton.down ? "#b0bec5" : "#e0e4e7")
                        border.color: tableButton.modelData.open ? "#ff8f00" : "#b0bec5"
                    }
                }
            }
        }
    }
}
