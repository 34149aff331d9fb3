import QtQuick
import QtQuick.Controls
import Quenda.Ui
import Quenda.Locale
import Quenda.Workspace

// After an entry-only terminal commits its lines: what was registered for the position, and the
// button that starts the next entry.
Page {
    id: screen

    property string position
    property var lines: []
    property bool card: false
    property string brand: "tolvek"
    property string user
    property var closedCallback: null
    readonly property var t: PosLocaleController.text

    objectName: "entryReviewScreen"
    background: Rectangle { color: "#f4f2ec" }

    header: Rectangle {
        height: 80
        color: "#243543"
        Item {
            x: 12; y: 5; width: 255; height: 70
            ClassicBrandHeader {
                anchors.fill: parent
                brand: screen.brand
                visible: screen.brand !== "brisana"
            }
            // brisana shows the top-left corner of the skin picture
            Item {
                anchors.fill: parent
                clip: true
                visible: screen.brand === "brisana"
                Image { source: "qrc:/assets/classic/pos_base.png"; sourceSize.width: 970; sourceSize.height: 600 }
            }
        }
        Label {
            objectName: "entryReviewTitle"
            anchors.verticalCenter: parent.verticalCenter
            x: 284
            width: parent.width - x - 200
            text: (screen.card ? screen.t.ui("command") : screen.t.ui("table")) + " " + screen.position
                  + " · " + screen.t.ui("entryRegistered")
            color: "white"
            font.pixelSize: 20
            font.bold: true
            elide: Text.ElideRight
        }
        Label {
            anchors.verticalCenter: parent.verticalCenter
            anchors.right: parent.right
            anchors.rightMargin: 16
            text: screen.user
            color: "#c9d6e0"
            font.pixelSize: 16
        }
    }

    ListView {
        id: list
        objectName: "entryReviewLines"
        anchors.fill: parent
        anchors.margins: 16
        anchors.bottomMargin: 80
        clip: true
        model: screen.lines
        delegate: Column {
            required property var modelData
            width: list.width
            Row {
                spacing: 16
                topPadding: 8
                bottomPadding: 8
                Label {
                    width: 60
                    text: modelData.quantity
                    horizontalAlignment: Text.AlignRight
                    font.pixelSize: 18
                    font.bold: true
                }
                Column {
                    Label { text: modelData.description; font.pixelSize: 18 }
                    Label {
                        visible: String(modelData.details || "") !== ""
                        text: modelData.details || ""
                        color: "#7d7a72"
                        font.pixelSize: 14
                    }
                }
            }
            Rectangle { width: parent.width; height: 1; color: "#d8d2c4" }
        }
    }

    PosPrimaryButton {
        objectName: "newEntry"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 16
        text: screen.t.ui("newEntry")
        onClicked: {
            Navigator.pop()
            if (screen.closedCallback)
                screen.closedCallback() // qmllint disable type
        }
    }
}
