import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quenda.History
import Quenda.Locale
import Quenda.Ui

// The four sales reports of the back office: a chip per report, the chosen one as a sheet, and
// printing it on the receipt printer as text lines.
Page {
    id: screen

    property var session
    readonly property alias reports: reportState
    readonly property var t: PosLocaleController.text

    objectName: "reportScreen"
    title: screen.t.ui("reports")

    PosReportScreenState {
        id: reportState
        session: screen.session
        Component.onCompleted: load("1")
        onSnackRequested: message => snackBar.show(message)
    }

    header: PosToolBar {
        RowLayout {
            anchors.fill: parent
            ToolButton {
                objectName: "reportBack"
                text: screen.t.ui("back")
                onClicked: Navigator.pop()
            }
            Label {
                text: screen.t.ui("reports")
                font.pixelSize: 20
                font.weight: Font.Medium
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
            ToolButton {
                objectName: "reportPrint"
                text: reportState.printing ? "" : screen.t.ui("print")
                enabled: !reportState.loading && !reportState.printing
                ToolTip.visible: hovered
                ToolTip.text: screen.t.ui("print")
                onClicked: reportState.printReport()
                BusyIndicator {
                    anchors.centerIn: parent
                    width: 28
                    height: 28
                    running: reportState.printing
                    visible: reportState.printing
                }
            }
            ToolButton {
                objectName: "reportRefresh"
                text: "\u21BB"
                font.pixelSize: 22
                enabled: !reportState.loading
                ToolTip.visible: hovered
                ToolTip.text: screen.t.ui("refresh")
                onClicked: reportState.load(reportState.reportId)
            }
        }
    }

    background: Rectangle { color: "#f3f5f7" }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // The reports, one chip each.
        Flickable {
            contentWidth: chips.implicitWidth + 32
            height: 56
            clip: true
            Layout.fillWidth: true
            Layout.preferredHeight: 56
            Row {
                id: chips
                x: 16
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                Repeater {
                    model: reportState.reports
                    delegate: AbstractButton {
                        id: chip
                        required property var modelData
                        readonly property bool current: reportState.reportId === modelData.id
                        objectName: "reportChip_" + modelData.id
                        text: modelData.label
                        enabled: !reportState.loading
                        padding: 10
                        leftPadding: 16
                        rightPadding: 16
                        background: Rectangle {
                            radius: height / 2
                            color: chip.current ? Theme.brand : "white"
                            border.color: chip.current ? Theme.brand : "#c4ccd4"
                        }
                        contentItem: Label {
                            text: chip.text
                            color: chip.current ? Theme.brandText : Theme.panelText
                            opacity: chip.enabled || chip.current ? 1 : 0.5
                        }
                        onClicked: reportState.load(modelData.id)
                    }
                }
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            BusyIndicator {
                objectName: "reportLoading"
                anchors.centerIn: parent
                running: reportState.loading
                visible: reportState.loading
            }

            ColumnLayout {
                objectName: "reportError"
                visible: !reportState.loading && reportState.errorText !== ""
                anchors.centerIn: parent
                width: Math.min(parent.width - 48, 480)
                spacing: 12
                Label {
                    text: "\u26A0"
                    font.pixelSize: 40
                    color: Theme.danger
                    Layout.alignment: Qt.AlignHCenter
                }
                Label {
                    text: reportState.errorText
                    wrapMode: Text.WordWrap
                    horizontalAlignment: Text.AlignHCenter
                    Layout.fillWidth: true
                }
                Button {
                    objectName: "reportRetry"
                    text: screen.t.ui("retry")
                    Layout.alignment: Qt.AlignHCenter
                    onClicked: reportState.load(reportState.reportId)
                }
            }

            // The sheet.
            ScrollView {
                id: scroll
                visible: !reportState.loading && reportState.errorText === ""
                anchors.fill: parent
                contentWidth: availableWidth

                Rectangle {
                    objectName: "reportSheet"
                    x: Math.max(16, (scroll.availableWidth - width) / 2)
                    y: 16
                    width: Math.min(reportState.sheetWidth, scroll.availableWidth - 32)
                    height: sheet.implicitHeight + 32
                    color: "white"
                    border.color: "#d0d7de"
                    radius: 4

                    ColumnLayout {
                        id: sheet
                        x: 16
                        y: 16
                        width: parent.width - 32
                        spacing: 6

                        Label {
                            text: reportState.title
                            font.pixelSize: 16
                            font.weight: Font.Medium
                            Layout.alignment: Qt.AlignHCenter
                        }
                        Label {
                            text: reportState.companyLine
                            font.pixelSize: 18
                            wrapMode: Text.WordWrap
                            horizontalAlignment: Text.AlignHCenter
                            Layout.fillWidth: true
                        }
                        Label {
                            text: "-".repeat(40)
                            color: Theme.panelMuted
                            clip: true
                            Layout.fillWidth: true
                            horizontalAlignment: Text.AlignHCenter
                        }
                        Label {
                            text: reportState.taxLine
                            Layout.alignment: Qt.AlignHCenter
                        }
                        Label {
                            text: "POS"
                            Layout.alignment: Qt.AlignHCenter
                        }
                        Label {
                            text: reportState.moment
                            Layout.alignment: Qt.AlignHCenter
                        }
                        Rectangle { height: 1; color: "#d0d7de"; Layout.fillWidth: true }

                        Label {
                            objectName: "reportNoResults"
                            visible: reportState.cells.length === 0
                            text: screen.t.ui("noResults")
                            color: Theme.panelMuted
                            Layout.alignment: Qt.AlignHCenter
                        }

                        // Header and rows: each cell takes its column's share of the width.
                        Repeater {
                            model: reportState.table
                            delegate: RowLayout {
                                id: tableRow
                                required property var modelData
                                required property int index
                                spacing: 4
                                Layout.fillWidth: true
                                Repeater {
                                    model: reportState.columns
                                    delegate: Label {
                                        required property var modelData
                                        required property int index
                                        text: tableRow.modelData[index]
                                        font.weight: tableRow.index === 0 ? Font.Medium : Font.Normal
                                        elide: Text.ElideRight
                                        horizontalAlignment: modelData.alignRight ? Text.AlignRight : Text.AlignLeft
                                        Layout.fillWidth: true
                                        Layout.preferredWidth: modelData.share
                                    }
                                }
                            }
                        }
                        Rectangle { height: 1; color: "#d0d7de"; Layout.fillWidth: true }
                    }
                }
            }
        }
    }

    PosSnackBar {
        id: snackBar
    }
}
