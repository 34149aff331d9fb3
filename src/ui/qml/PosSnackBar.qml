import QtQuick
import QtQuick.Controls

// A short message at the foot of a screen, shown for a few seconds: show(message), or show(message,
// milliseconds) for another duration.
Rectangle {
    id: snackBar
    objectName: "snackBar"
    property alias text: snackText.text

    function show(message, duration) {
        snackText.text = message
        snackTimer.interval = duration === undefined ? 5000 : duration
        visible = true
        snackTimer.restart()
    }

    visible: false
    z: 10
    anchors.horizontalCenter: parent.horizontalCenter
    anchors.bottom: parent.bottom
    anchors.bottomMargin: 16
    width: Math.min(parent.width - 32, snackText.implicitWidth + 32)
    height: snackText.implicitHeight + 24
    radius: 4
    color: "#323232"
    Label {
        id: snackText
        anchors.centerIn: parent
        width: Math.min(implicitWidth, snackBar.parent.width - 64)
        color: "white"
        wrapMode: Text.WordWrap
    }
    Timer {
        id: snackTimer
        interval: 5000
        onTriggered: snackBar.visible = false
    }
}
