import QtQuick
import QtQuick.Controls
import Quenda.Locale
import Quenda.Workspace
import Quenda.Ui

// The sales screen: a fixed 970 x 600 canvas over the skin picture, scaled as a whole to fit the
// window. Every element sits at its own rectangle; everything it does goes through the workspace.
Item {
    id: root

    required property ClassicWorkspaceState workspace
    // Menu keys whose screens this build does not offer: their buttons are shown disabled.
    // Actions without a screen in this build: their keys are shown disabled.
    property var unavailableActions: []

    readonly property alias screenState: screenState
    readonly property var t: PosLocaleController.text
    readonly property real canvasScale: Math.min(root.width / 970, root.height / 600)

    objectName: "classicPosScreen"

    function redrawArticles() {
        articleGridLoader.active = false
        articleGridLoader.active = true
    }
    function available(action) {
        return root.unavailableActions.indexOf(action) < 0
    }
    function actionFor(action) {
        return root.available(action) ? function() { screenState.action(action) } : null
    }

    ClassicPosScreenState {
        id: screenState
        workspace: root.workspace
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.canvas
    }

    Item {
        id: canvas
        objectName: "classicCanvas"
        width: 970
        height: 600
        anchors.centerIn: parent
        scale: root.canvasScale

        Image {
            anchors.fill: parent
            source: "qrc:/assets/classic/pos_base.png"
            sourceSize.width: 970; sourceSize.height: 600
        }

        // ---- ticket column ------------------------------------------------------------------
        Item {
            id: ticketColumn
            x: 0; y: 0; width: 280; height: 600

            ClassicBrandHeader {
                x: 10; y: 4; width: 255; height: 70
                brand: root.workspace.brand
            }
            Text {
                objectName: "userName"
                x: 14; y: 62; width: 250; height: 15
                text: root.workspace.userName
                font.family: Theme.canvasFont; font.pixelSize: 12; font.bold: true
                color: "#3d4750"
                elide: Text.ElideRight
            }

            Text {
                objectName: "positionLabel"
                x: 14; y: 91; width: 65; height: 25
                visible: !root.workspace.mesaZero
                text: root.workspace.card ? root.t.ui("command") : root.t.ui("position")
                font.family: Theme.canvasFont; font.pixelSize: 14; font.bold: true
                color: "#2b3640"
                verticalAlignment: Text.AlignVCenter
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: 8
            }
            // Table terminals: the active table; tapping it opens the table choice.
            Rectangle {
                objectName: "positionValue"
                x: 81; y: 90; width: 52; height: 25
                visible: !root.workspace.mesaZero && !root.workspace.card
                radius: 4
                color: "#ffffff"
                border.color: "#b8b09e"
                Text {
                    anchors.centerIn: parent
                    text: screenState.paddedPosition
                    font.family: Theme.canvasFont; font.pixelSize: 16; font.bold: true
                    color: Theme.canvasText
                }
                MouseArea {
                    anchors.fill: parent
                    enabled: !root.workspace.busy
                    onClicked: root.workspace.choosePosition()
                }
            }
            // Order-card terminals: the card number is typed here or on the keypad.
            TextField {
                id: cardInput
                objectName: "orderCardInput"
                x: 81; y: 90; width: 80; height: 25
                visible: root.workspace.card
                // The box is 25 px high: the style's own paddings would push the text above it.
                padding: 2
                topPadding: 0
                bottomPadding: 0
                font.family: Theme.canvasFont; font.pixelSize: 15; font.bold: true
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: TextInput.AlignVCenter
                inputMethodHints: Qt.ImhDigitsOnly
                maximumLength: 6
                text: screenState.typedPosition
                background: Rectangle { radius: 4; color: "white"; border.color: cardInput.activeFocus ? "#e8a33d" : "#b8b09e" }
                onTextEdited: {
                    screenState.typedPosition = text
                    if (text !== screenState.typedPosition)
                        text = screenState.typedPosition
                }
                onAccepted: screenState.submitTypedPosition()
            }

            Rectangle {
                objectName: "customerTaxBox"
                x: 14; y: 124; width: 176; height: 25
                visible: !root.workspace.entryOnly
                radius: 4
                color: "#ffffff"
                border.color: "#b8b09e"
                Text {
                    anchors.fill: parent
                    anchors.leftMargin: 6
                    verticalAlignment: Text.AlignVCenter
                    text: root.workspace.customerTaxLabel
                    font.family: Theme.canvasFont; font.pixelSize: 13
                    color: Theme.canvasText
                    elide: Text.ElideRight
                }
                Text {
                    anchors.fill: parent
                    anchors.leftMargin: 6
                    verticalAlignment: Text.AlignVCenter
                    visible: root.workspace.customerTaxLabel === ""
                    text: root.t.ui("taxId")
                    font.family: Theme.canvasFont; font.pixelSize: 12; font.italic: true
                    color: "#9a9384"
                }
                MouseArea {
                    anchors.fill: parent
                    enabled: !root.workspace.busy
                    onClicked: root.editVatRequested()
                }
            }
            Text {
                objectName: "customerName"
                x: 14; y: 151; width: 250; height: 14
                visible: !root.workspace.entryOnly && root.workspace.customerName !== ""
                text: root.workspace.customerName
                font.family: Theme.canvasFont; font.pixelSize: 12; font.bold: true
                color: "#2b3640"
                elide: Text.ElideRight
            }
            Text {
                objectName: "waitingTime"
                x: 14; y: 166; width: 250; height: 18
                text: screenState.waitingTimeText
                font.family: Theme.canvasFont; font.pixelSize: 12
                color: Theme.canvasMuted
                verticalAlignment: Text.AlignVCenter
            }

            // ---- ticket panel ----
            Row {
                x: 14; y: 207; width: 250; height: 28
                Text {
                    width: 100; height: 28
                    text: root.t.ui("total")
                    font.family: Theme.canvasFont; font.pointSize: 22; font.bold: true
                    color: Theme.canvasText
                    verticalAlignment: Text.AlignVCenter
                }
                Text {
                    objectName: "ticketTotalTop"
                    width: 150; height: 28
                    text: root.workspace.ticketPanel.totalText
                    font.family: Theme.canvasFont; font.pointSize: 22; font.bold: true
                    color: Theme.canvasText
                    horizontalAlignment: Text.AlignRight
                    verticalAlignment: Text.AlignVCenter
                }
            }
            Item {
                x: 14; y: 253; width: 250; height: 25
                Rectangle { width: parent.width; height: 1; color: "#b8b09e" }
                Rectangle { y: parent.height - 1; width: parent.width; height: 1; color: "#b8b09e" }
                Text {
                    x: 0; width: 143; height: parent.height
                    text: root.t.ui("lineDescriptionShort")
                    font.family: Theme.canvasFont; font.pixelSize: 12; font.bold: true; color: Theme.canvasMuted
                    verticalAlignment: Text.AlignVCenter
                }
                Text {
                    x: 143; width: 50; height: parent.height
                    text: root.t.ui("quantityShort")
                    font.family: Theme.canvasFont; font.pixelSize: 12; font.bold: true; color: Theme.canvasMuted
                    horizontalAlignment: Text.AlignRight; verticalAlignment: Text.AlignVCenter
                }
                Text {
                    x: 193; width: 57; height: parent.height
                    text: root.t.ui("valueShort")
                    font.family: Theme.canvasFont; font.pixelSize: 12; font.bold: true; color: Theme.canvasMuted
                    horizontalAlignment: Text.AlignRight; verticalAlignment: Text.AlignVCenter
                }
            }
            ListView {
                id: lineList
                objectName: "ticketLines"
                x: 14; y: 286; width: 250; height: 225
                visible: count > 0
                clip: true
                model: root.workspace.ticketPanel.lineModel
                boundsBehavior: Flickable.StopAtBounds
                // The line just queued or selected stays in view (once the list has its new rows).
                function revealFocusLine() {
                    const index = screenState.focusLineIndex()
                    if (index >= 0 && index < count)
                        positionViewAtIndex(index, ListView.Contain)
                }
                // A timer of the list's own, so that nothing is left to run on a list already gone.
                Timer {
                    id: revealTimer
                    interval: 0
                    onTriggered: lineList.revealFocusLine()
                }
                Connections {
                    target: screenState
                    function onFocusLineChanged() { revealTimer.restart() }
                }
                delegate: Rectangle {
                    id: ticketLine
                    required property int index
                    required property string reference
                    required property string description
                    required property string details
                    required property string quantity
                    required property string total
                    objectName: "ticketLine"
                    width: lineList.width
                    height: Math.max(24, lineColumn.implicitHeight + 6)
                    color: ticketLine.reference === screenState.selectedLineReference ? "#fde9c2" : "transparent"
                    Column {
                        id: lineColumn
                        x: 2; y: 3; width: 145
                        Text {
                            width: parent.width
                            text: (ticketLine.index + 1) + ". " + ticketLine.description
                            font.family: Theme.canvasFont; font.pixelSize: 12; color: Theme.canvasText
                            wrapMode: Text.WordWrap
                        }
                        Text {
                            width: parent.width
                            visible: ticketLine.details.trim() !== ""
                            text: ticketLine.details
                            font.family: Theme.canvasFont; font.pointSize: 10; color: "#7d7a72"
                            wrapMode: Text.WordWrap
                        }
                    }
                    Text {
                        x: 150; y: 3; width: 35
                        text: ticketLine.quantity
                        font.family: Theme.canvasFont; font.pixelSize: 12; color: Theme.canvasText
                        horizontalAlignment: Text.AlignRight
                    }
                    Text {
                        x: 187; y: 3; width: 63
                        text: ticketLine.total
                        font.family: Theme.canvasFont; font.pixelSize: 12; color: Theme.canvasText
                        horizontalAlignment: Text.AlignRight
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: screenState.selectLine(ticketLine.reference)
                    }
                }
            }
            Column {
                objectName: "ticketTotals"
                x: 14; y: lineList.count > 0 ? 516 : 299; width: 250; height: 80
                spacing: 2
                Item {
                    width: parent.width; height: 20
                    Text { text: root.t.ui("subtotal"); font.family: Theme.canvasFont; font.pixelSize: 13; color: Theme.canvasMuted }
                    Text {
                        objectName: "ticketNet"
                        anchors.right: parent.right
                        text: root.workspace.ticketPanel.netText
                        font.family: Theme.canvasFont; font.pixelSize: 13; color: Theme.canvasMuted
                    }
                }
                Item {
                    width: parent.width; height: 20
                    Text { text: root.t.ui("tax"); font.family: Theme.canvasFont; font.pixelSize: 13; color: Theme.canvasMuted }
                    Text {
                        objectName: "ticketTax"
                        anchors.right: parent.right
                        text: root.workspace.ticketPanel.taxText
                        font.family: Theme.canvasFont; font.pixelSize: 13; color: Theme.canvasMuted
                    }
                }
                Item {
                    width: parent.width; height: 34
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: root.t.ui("total")
                        font.family: Theme.canvasFont; font.pointSize: 22; font.bold: true; color: Theme.canvasText
                    }
                    Text {
                        objectName: "ticketTotal"
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        text: root.workspace.ticketPanel.totalText
                        font.family: Theme.canvasFont; font.pointSize: 22; font.bold: true; color: Theme.canvasText
                    }
                }
            }
        }

        // ---- entry fields -----------------------------------------------------------------------
        Repeater {
            model: [
                { field: ClassicKeypad.Quantity, x: 285, y: 14, label: "quantityShort", name: "quantity", entry: "quantity" },
                { field: ClassicKeypad.Value, x: 375, y: 14, label: "valueShort", name: "price", entry: "price" },
                { field: ClassicKeypad.Discount, x: 285, y: 44, label: "discountShort", name: "discountPercent", entry: "discount" }
            ]
            delegate: Rectangle {
                required property var modelData
                objectName: "field_" + modelData.name
                x: modelData.x; y: modelData.y; width: 85; height: 25
                radius: 4
                color: "#f7f5ef"
                border.width: root.workspace.keypad.activeField === modelData.field ? 2 : 1
                border.color: root.workspace.keypad.activeField === modelData.field ? "#e8a33d" : "#5b6670"
                Text {
                    objectName: "fieldLabel"
                    x: 4; width: 40; height: parent.height
                    text: root.t.ui(modelData.label)
                    font.family: Theme.canvasFont; font.pixelSize: 11; font.bold: true; color: Theme.canvasMuted
                    verticalAlignment: Text.AlignVCenter
                    fontSizeMode: Text.HorizontalFit
                    minimumPixelSize: 7
                    Accessible.name: root.t.ui("select") + " " + root.t.ui(modelData.name)
                }
                Text {
                    objectName: "fieldValue"
                    x: 44; width: parent.width - 48; height: parent.height
                    text: root.workspace.keypad[modelData.entry]
                    font.family: Theme.canvasFont; font.pixelSize: 14; font.bold: true; color: Theme.canvasText
                    horizontalAlignment: Text.AlignRight
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideLeft
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: screenState.selectField(modelData.field)
                }
            }
        }
        Rectangle {
            objectName: "field_reference"
            x: 375; y: 44; width: 85; height: 25
            radius: 4
            color: "#f7f5ef"
            border.width: referenceInput.activeFocus ? 2 : 1
            border.color: referenceInput.activeFocus ? "#e8a33d" : "#5b6670"
            Text {
                id: referenceLabel
                objectName: "fieldLabel"
                x: 4; width: 36; height: parent.height
                text: root.t.ui("referenceShort")
                font.family: Theme.canvasFont; font.pixelSize: 11; font.bold: true; color: Theme.canvasMuted
                verticalAlignment: Text.AlignVCenter
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: 7
                Accessible.name: root.t.ui("select") + " " + root.t.ui("reference")
                MouseArea {
                    anchors.fill: parent
                    enabled: root.available(ClassicAction.ReadBarcode)
                    onClicked: screenState.action(ClassicAction.ReadBarcode)
                }
            }
            TextInput {
                id: referenceInput
                objectName: "referenceInput"
                x: 42; width: parent.width - 46; height: parent.height
                font.family: Theme.canvasFont; font.pixelSize: 13; font.bold: true; color: Theme.canvasText
                verticalAlignment: Text.AlignVCenter
                clip: true
                text: root.workspace.keypad.reference
                onTextEdited: root.workspace.keypad.setReference(text)
                onAccepted: screenState.action(ClassicAction.InsertReference)
            }
        }
        Text {
            objectName: "fieldHint"
            x: 300; y: 74; width: 160; height: 20
            visible: screenState.hintText !== ""
            text: screenState.hintText
            font.family: Theme.canvasFont; font.pixelSize: 11; font.bold: true
            color: Theme.highlight
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
        }

        // ---- menu ---------------------------------------------------------------------------------
        Repeater {
            model: [
                { action: ClassicAction.Insert, label: "insert", row: 0, column: 0, entryOnly: true },
                { action: ClassicAction.Delete, label: "delete", row: 0, column: 1, entryOnly: true },
                { action: ClassicAction.DeleteAll, label: "deleteAllShort", row: 0, column: 2, entryOnly: true },
                { action: ClassicAction.Entities, label: "entities", row: 0, column: 3, entryOnly: false },
                { action: ClassicAction.Products, label: "products", row: 0, column: 4, entryOnly: true },
                { action: ClassicAction.Keypad, label: "keypad", row: 1, column: 0, entryOnly: true },
                { action: ClassicAction.Copy, label: "copy", row: 1, column: 1, entryOnly: false },
                { action: ClassicAction.Reports, label: "reports", row: 1, column: 2, entryOnly: false },
                { action: ClassicAction.History, label: "history", row: 1, column: 3, entryOnly: false },
                { action: ClassicAction.Others, label: "others", row: 1, column: 4, entryOnly: true }
            ]
            delegate: ClassicButton {
                required property var modelData
                objectName: "menu_" + modelData.label
                x: 480 + 80 * modelData.column; y: 14 + 30 * modelData.row; width: 75; height: 25
                visible: modelData.entryOnly || !root.workspace.entryOnly
                label: root.t.ui(modelData.label)
                sprite: "pos_botoes_linha_b_peq.png"
                fontSize: 11
                enabled: !root.workspace.busy
                selected: (modelData.action === ClassicAction.Insert && root.workspace.entryCommand === "I")
                          || (modelData.action === ClassicAction.Delete && root.workspace.entryCommand === "E")
                tapAction: root.actionFor(modelData.action)
            }
        }

        Text {
            objectName: "clock"
            x: 885; y: 19; width: 76; height: 18
            text: screenState.clockText
            font.family: Theme.canvasFont; font.pixelSize: 15; font.bold: true
            color: "#ffffff"
            horizontalAlignment: Text.AlignHCenter
        }
        Text {
            objectName: "accessTime"
            x: 885; y: 46; width: 76; height: 30
            text: screenState.accessTimeText
            font.family: Theme.canvasFont; font.pixelSize: 10
            color: "#9fb1bf"
            horizontalAlignment: Text.AlignHCenter
        }

        // ---- keypad -------------------------------------------------------------------------------
        Repeater {
            model: ["1", "2", "3", "4", "5", "6", "7", "8", "9", "C", "0", ",", "*", "Fechar", "Quick"]
            delegate: ClassicButton {
                required property string modelData
                required property int index
                objectName: "key_" + modelData
                x: 284 + 60 * (index % 3); y: 90 + 50 * Math.floor(index / 3); width: 55; height: 45
                visible: modelData !== "Quick" || !root.workspace.entryOnly
                label: modelData === "Fechar" ? root.t.ui("close") : modelData === "Quick" ? root.t.ui("quick") : modelData
                sprite: modelData === "Fechar" ? "pos_botoes_linha_c_peq.png"
                      : modelData === "Quick" ? "pos_botoes_linha_e_peq.png" : "pos_botoes_azul_peq.png"
                fontSize: modelData === "Fechar" ? 15 : 14
                enabled: !root.workspace.busy
                tapAction: modelData === "*" ? function() { screenState.multiply() }
                         : modelData === "Fechar" ? root.actionFor(ClassicAction.Close)
                         : modelData === "Quick" ? root.actionFor(ClassicAction.QuickClose)
                         : function() { screenState.pressKey(modelData) }
            }
        }

        // ---- catalogue ----------------------------------------------------------------------------
        ClassicCategoryGrid {
            objectName: "categoryGrid"
            x: 284; y: 340; width: 175; height: 245
            catalog: root.workspace.catalog
            enabled: !root.workspace.busy
        }
        // Built again when the pictures are renewed, so every button loads its picture anew.
        Loader {
            id: articleGridLoader
            x: 480; y: 90; width: 475; height: 495
            sourceComponent: ClassicArticleGrid {
                objectName: "articleGrid"
                catalog: root.workspace.catalog
                serverKey: root.workspace.serverKey
                enabled: !root.workspace.busy
                onArticleTapped: (article) => root.workspace.tapArticle(article.reference, article.description,
                                                                        screenState.typedPosition)
            }
        }

        Text {
            objectName: "statusText"
            x: 480; y: 586; width: 475; height: 12
            visible: root.workspace.statusText !== ""
            text: root.workspace.statusText
            font.family: Theme.canvasFont; font.pixelSize: 10; font.bold: true
            color: "#ff8a7a"
            elide: Text.ElideRight
        }
    }

    signal editVatRequested()
}
