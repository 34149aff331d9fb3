import QtQuick

// The maker's mark at the top left of the canvas: nothing for brisana, a round badge and the word for
// quorvel, the orange word for tolvek.
Item {
    id: header

    property string brand: "tolvek"

    Accessible.ignored: true

    Rectangle {
        anchors.fill: parent
        visible: header.brand !== "brisana"
        radius: 4
        gradient: Gradient {
            GradientStop { position: 0.0; color: "#f4f5f7" }
            GradientStop { position: 1.0; color: "#d9dde2" }
        }
    }

    Row {
        anchors.top: parent.top
        anchors.topMargin: 6
        anchors.left: parent.left
        anchors.leftMargin: 10
        spacing: 8
        visible: header.brand === "quorvel"
        Rectangle {
            width: 42
            height: 42
            radius: 21
            color: "#1f5fa8"
            Text {
                anchors.centerIn: parent
                text: "Q"
                color: "white"
                font.pixelSize: 24
                font.bold: true
            }
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: "Quorvel"
            color: "#1f5fa8"
            font.pixelSize: 27
            font.bold: true
        }
    }

    Row {
        anchors.top: parent.top
        anchors.topMargin: 6
        anchors.left: parent.left
        anchors.leftMargin: 10
        spacing: 8
        visible: header.brand !== "quorvel" && header.brand !== "brisana"
        Rectangle {
            width: 40
            height: 40
            radius: 8
            color: "#e8762d"
            Text {
                anchors.centerIn: parent
                text: "T"
                color: "white"
                font.pixelSize: 24
                font.bold: true
            }
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: "Tolvek"
            color: "#e8762d"
            font.pixelSize: 30
            font.bold: true
        }
    }
}
