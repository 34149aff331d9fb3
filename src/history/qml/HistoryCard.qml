import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quenda.Ui

// One document of the history: its number and date, the customer, the total; tapping it reopens it.
ItemDelegate {
    id: card

    property string number
    property string date
    property string customer
    property string total

    height: 72
    background: Rectangle {
        color: card.down ? "#e8eef3" : "white"
        radius: 6
        border.color: "#d0d7de"
    }

    contentItem: RowLayout {
        spacing: 16
        // A small receipt.
        Rectangle {
            width: 22
            height: 28
            radius: 2
            color: "#eef2f5"
            border.color: Theme.panelMuted
            Layout.leftMargin: 8
            Column {
                anchors.centerIn: parent
                spacing: 4
                Repeater {
                    model: 4
                    Rectangle {
                        required property int index
                        width: index === 3 ? 8 : 12
                        height: 2
                        color: Theme.panelMuted
                    }
                }
            }
        }
        ColumnLayout {
            spacing: 2
            Layout.fillWidth: true
            Label {
                text: card.date.trim() === "" ? card.number : card.number + " " + card.date
                font.pixelSize: 16
                font.weight: Font.Medium
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
            Label {
                text: card.customer
                color: Theme.panelMuted
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
        }
        Label {
            text: card.total
            font.pixelSize: 16
            font.weight: Font.Medium
        }
        Label {
            text: "\u203A"
            font.pixelSize: 28
            color: Theme.panelMuted
            Layout.rightMargin: 8
        }
    }
}
