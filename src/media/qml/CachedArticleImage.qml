import QtQuick
import QtQuick.Layouts
import Quenda.Media

// The picture part of an article button: the article's picture above its description (at most two
// centred lines). While the picture loads a picture sign stands in for it; when it cannot be loaded or
// read, the sign is crossed out. A new server key or address loads the matching picture and never
// shows the previous one meanwhile.
Item {
    id: view

    property string serverKey
    property string address
    property string description
    property color textColor: "#263238"
    property int fontPixelSize: 13
    property color backgroundColor: "white"
    readonly property int status: pictureState.status

    implicitWidth: 120
    implicitHeight: 110

    CachedArticleImageState {
        id: pictureState
        serverKey: view.serverKey
        address: view.address
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 4

        Item {
            objectName: "pictureArea"
            Layout.fillWidth: true
            Layout.fillHeight: true

            ProductPicture {
                objectName: "picture"
                anchors.fill: parent
                imageState: pictureState
                visible: pictureState.status === CachedArticleImageState.Ready
            }
            ProductPictureIcon {
                objectName: "pictureSign"
                anchors.centerIn: parent
                width: Math.min(parent.width, parent.height, 48)
                height: width
                visible: pictureState.status !== CachedArticleImageState.Ready
                crossed: pictureState.status === CachedArticleImageState.Failed
                backgroundColor: view.backgroundColor
            }
        }
        Text {
            objectName: "description"
            Layout.fillWidth: true
            visible: text.length > 0
            text: view.description
            color: view.textColor
            font.pixelSize: view.fontPixelSize
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
    }
}
