import QtQuick

// The maker's mark at the top left of the skin: nothing for brisana, a round badge and the name for
// quorvel, the logo and the name for tolvek, on a light grey gradient.
Rectangle {
    id: header

    property string brand: "tolvek"

    objectName: "classicBrandHeader"
    implicitWidth: 255
    implicitHeight: 70
    radius: 6
    visible: header.brand !== "brisana"
    Accessible.ignored: true
    gradient: Gradient {
        GradientStop { position: 0.0; color: "#f4f5f7" }
        GradientStop { position: 1.0; color: "#d9dce1" }
    }

    Row {
        anchors.left: parent.left
        anchors.leftMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        anchors.verticalCenterOffset: -6
        spacing: 8
        visible: header.brand === "quorvel"

        Rectangle {
            width: 42
            height: 42
            radius: 21
            color: "#1f5fa8"
            Text {
                anchors.centerIn: parent
                text: "Quorvel".charAt(0)
                color: "white"
                font.pixelSize: 24
                font.bold: true
            }
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: "Quorvel"
            color: "#1f5fa8"
            font.pointSize: 27
            font.bold: true
        }
    }

    Row {
        anchors.left: parent.left
        anchors.leftMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        anchors.verticalCenterOffset: -6
        spacing: 8
        visible: header.brand === "tolvek"

        Image {
            width: 48
            height: 48
            source: "qrc:/assets/classic/tolvek-logo.png"
            sourceSize.width: 96; sourceSize.height: 96
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: "Tolvek"
            color: "#e8731d"
            font.pointSize: 30
            font.bold: true
        }
    }
}
