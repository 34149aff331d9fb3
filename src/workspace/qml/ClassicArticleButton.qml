import QtQuick
import Quenda.Media
import Quenda.Workspace
import Quenda.Ui

// An article button of the sales screen: the article's picture above its description when it has
// one, else the description alone. Each tap is passed on at once through tapped(article) and counted
// in a round orange badge "+N" that pops in (210 ms, ease-out-back); the count goes back to zero
// 650 ms after the last tap. A disabled button is a blank face.
Item {
    id: button

    // {reference, description, categoryCode, imageUri}
    property var article: ({})
    // The picture cache's server key (caminho + "|" + empresa).
    property string serverKey
    property string sprite: "pos_botoes_linha_a.png"
    property bool tapEnabled: true
    property int tapCount: 0

    readonly property string description: article && article.description ? article.description : ""
    readonly property string imageUri: article && article.imageUri ? article.imageUri : ""
    readonly property bool hasPicture: tapEnabled && imageUri.length > 0

    signal tapped(var article)

    implicitWidth: 91
    implicitHeight: 95

    function tap() {
        if (!tapEnabled)
            return
        tapCount += 1
        badgePop.restart()
        resetTimer.restart()
        tapped(article)
    }

    onDescriptionChanged: {
        resetTimer.stop()
        badgePop.stop()
        badge.scale = 1
        tapCount = 0
    }

    ClassicButton {
        id: face
        anchors.fill: parent
        sprite: button.sprite
        label: button.tapEnabled && !button.hasPicture ? button.description : ""
        tapAction: button.tapEnabled ? button.tap : null
    }

    // Above the face; taps go through to it.
    CachedArticleImage {
        objectName: "articlePicture"
        anchors.fill: parent
        anchors.margins: 4
        visible: button.hasPicture
        // The server key stays: while a reused button takes its next article, the address changes alone
        // and never loads a picture under a passing empty key.
        serverKey: button.serverKey
        address: button.hasPicture ? button.imageUri : ""
        description: button.description
        textColor: "white"
        fontPixelSize: 11
        backgroundColor: "#55616c"
    }

    Rectangle {
        id: badge
        objectName: "tapBadge"
        visible: button.tapCount > 0
        width: Math.max(26, badgeText.implicitWidth + 10)
        height: 26
        radius: 13
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.topMargin: 3
        anchors.rightMargin: 3
        color: "#f57c00"
        border.color: "white"
        border.width: 1.5
        transformOrigin: Item.Center

        Text {
            id: badgeText
            objectName: "tapBadgeText"
            anchors.centerIn: parent
            text: "+" + button.tapCount
            color: "white"
            font.family: Theme.canvasFont
            font.pixelSize: 13
            font.bold: true
        }

        NumberAnimation on scale {
            id: badgePop
            running: false
            from: 0.4
            to: 1
            duration: 210
            easing.type: Easing.OutBack
        }
    }

    Timer {
        id: resetTimer
        interval: 650
        onTriggered: button.tapCount = 0
    }
}
