pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Quenda.Locale
import Quenda.Payment
import Quenda.Ui

// The line picker of a partial close, on the payment screen's 970 × 600 canvas: each line with minus,
// "picked of quantity" and plus; the summary of what is paid now and what stays open; "Continuar
// pagamento" hands the picked lines back to the payment screen. The screen leaves the stack when the
// picker is done.
Page {
    id: screen

    required property PosPartialCloseScreenState picker

    readonly property var t: PosLocaleController.text

    objectName: "partialCloseScreen"
    background: Rectangle { color: "#1d2733" }

    function ui(key) { return t.ui(key) }

    Connections {
        target: screen.picker
        function onFinished() {
            const view = screen.StackView.view
            if (view !== null && view.currentItem === screen)
                view.pop()
        }
    }

    Item {
        id: canvas

        width: Theme.canvasWidth
        height: Theme.canvasHeight
        anchors.centerIn: parent
        scale: Math.min(screen.width / width, screen.height / height)

        Rectangle {
            anchors.fill: parent
            color: "#e9edf1"
        }

        PaymentButton {
            objectName: "partialBack"
            x: 14; y: 12; width: 120; height: 38
            tone: "red"
            text: screen.ui("back")
            onClicked: screen.picker.back()
        }
        Text {
            objectName: "partialTitle"
            x: 150; y: 12; width: 800; height: 38
            verticalAlignment: Text.AlignVCenter
            text: screen.t.ui("partialIssue", { reference: screen.picker.ticket })
            font.pixelSize: 20
            font.bold: true
            color: Theme.panelText
            elide: Text.ElideRight
        }

        // ---- the lines ----------------------------------------------------------------------------

        Rectangle {
            x: 14; y: 62; width: 620; height: 526
            radius: 4
            color: "white"
            border.color: "#c5ced7"

            ListView {
                id: lineList
                objectName: "partialLines"
                anchors.fill: parent
                anchors.margins: 6
                clip: true
                spacing: 4
                model: screen.picker.lines
                ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
                delegate: Rectangle {
                    id: lineCard
                    required property var modelData
                    readonly property bool picked: modelData.selected !== "0"
                    width: ListView.view.width
                    height: 72
                    radius: 4
                    color: picked ? "#fff4de" : "#f4f6f8"
                    border.color: picked ? Theme.accent : "#d6dde4"

                    PaymentButton {
                        objectName: "partialMinus"
                        x: 8; anchors.verticalCenter: parent.verticalCenter
                        width: 52; height: 52
                        tone: "blue"
                        fontSize: 24
                        text: "−"
                        Accessible.name: screen.ui("removeOne")
                        enabled: lineCard.picked
                        onClicked: screen.picker.minus(lineCard.modelData.key)
                    }
                    Text {
                        objectName: "partialPicked"
                        x: 68; width: 86; height: parent.height
                        verticalAlignment: Text.AlignVCenter
                        horizontalAlignment: Text.AlignHCenter
                        text: lineCard.modelData.selected + " " + screen.ui("of") + " " + lineCard.modelData.quantity
                        font.pixelSize: 15
                        font.bold: true
                        color: Theme.panelText
                    }
                    Column {
                        x: 160; width: parent.width - 160 - 68
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 1
                        Text {
                            width: parent.width
                            text: lineCard.modelData.description
                            font.pixelSize: 14
                            font.bold: true
                            color: Theme.panelText
                            wrapMode: Text.WordWrap
                            maximumLineCount: 2
                            elide: Text.ElideRight
                        }
                        Text {
                            width: parent.width
                            text: lineCard.modelData.detail
                            font.pixelSize: 12
                            color: Theme.panelMuted
                            elide: Text.ElideRight
                        }
                        Text {
                            width: parent.width
                            visible: text.length > 0
                            text: lineCard.modelData.flavours
                            font.pixelSize: 11
                            font.italic: true
                            color: Theme.panelMuted
                            elide: Text.ElideRight
                        }
                    }
                    PaymentButton {
                        objectName: "partialPlus"
                        x: parent.width - 60; anchors.verticalCenter: parent.verticalCenter
                        width: 52; height: 52
                        tone: "blue"
                        fontSize: 24
                        text: "+"
                        Accessible.name: screen.ui("addOne")
                        enabled: lineCard.modelData.selected !== lineCard.modelData.quantity
                        onClicked: screen.picker.plus(lineCard.modelData.key)
                    }
                }
            }
        }

        // ---- the summary --------------------------------------------------------------------------

        Rectangle {
            x: 648; y: 62; width: 308; height: 250
            radius: 4
            color: "white"
            border.color: "#c5ced7"

            Column {
                x: 14; y: 12; width: parent.width - 28
                spacing: 10

                Text {
                    width: parent.width
                    text: screen.ui("selectPartialItems")
                    font.pixelSize: 14
                    color: Theme.panelMuted
                    wrapMode: Text.WordWrap
                }
                Repeater {
                    model: [
                        { key: "selected", value: screen.picker.selectedAmount, name: "partialSelectedAmount" },
                        { key: "remainsOpen", value: screen.picker.remainsOpen, name: "partialRemainsOpen" },
                        { key: "lines", value: String(screen.picker.selectedLines), name: "partialSelectedLines" }
                    ]
                    delegate: Item {
                        id: summaryRow
                        required property var modelData
                        width: parent.width
                        height: 34
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: screen.ui(summaryRow.modelData.key)
                            font.pixelSize: 15
                            color: Theme.panelText
                        }
                        Text {
                            objectName: summaryRow.modelData.name
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            text: summaryRow.modelData.value
                            font.pixelSize: 20
                            font.bold: true
                            color: Theme.panelText
                        }
                    }
                }
            }
        }

        PaymentButton {
            objectName: "continuePayment"
            x: 648; y: 530; width: 308; height: 58
            tone: "green"
            fontSize: 16
            text: screen.ui("continuePayment")
            enabled: screen.picker.canContinue
            onClicked: screen.picker.accept()
        }
    }
}
