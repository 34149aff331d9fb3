import QtQuick
import QtQuick.Controls
import Quenda.Locale
import Quenda.Ui

// The data-protection line: tapping it opens the maker's privacy page for the language.
ItemDelegate {
    id: footer
    property color color: Theme.canvasMuted
    property real fontSize: 12

    objectName: "dataPrivacyFooter"
    padding: 12
    hoverEnabled: true
    contentItem: Label {
        text: PosLocaleController.text.login("privacyTitle") + " · " + PosFooters.contactAddress()
        color: footer.color
        font.pixelSize: footer.fontSize
        font.underline: footer.hovered
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
    }
    background: null
    onClicked: Qt.openUrlExternally(PosFooters.privacyUrl())
}
