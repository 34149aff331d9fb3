import QtQuick
import QtQuick.Controls
import Quenda.Ui

// One line describing the signed-in session.
Label {
    property var session
    objectName: "sessionCompanyFooter"
    text: session ? PosFooters.sessionLine(session) : ""
    font.pixelSize: 12
    opacity: 0.75
    elide: Text.ElideRight
}
