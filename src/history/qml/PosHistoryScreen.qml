import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quenda.History
import Quenda.Locale
import Quenda.Ui

// The last documents issued, searchable; a tapped document opens in the preview as a second copy,
// from where it prints. Returning from the preview shows the list as it was.
Page {
    id: screen

    property var session
    readonly property alias history: historyState
    readonly property var t: PosLocaleController.text

    objectName: "historyScreen"
    title: screen.t.ui("history")

    PosHistoryScreenState {
        id: historyState
        session: screen.session
        Component.onCompleted: load()
        onPreviewRequested: (invoice, session) => Navigator.push(Navigator.preview, { invoice: invoice, session: session })
        onSnackRequested: message => snackBar.show(message)
    }

    header: PosToolBar {
        RowLayout {
            anchors.fill: parent
            ToolButton {
                objectName: "historyBack"
                text: screen.t.ui("back")
                onClicked: Navigator.pop()
            }
            Label {
                text: screen.t.ui("history")
                font.pixelSize: 20
                font.weight: Font.Medium
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
            ToolButton {
                objectName: "historyRefresh"
                text: "\u21BB"
                font.pixelSize: 22
                enabled: !historyState.loading
                ToolTip.visible: hovered
                ToolTip.text: screen.t.ui("refresh")
                onClicked: historyState.load()
            }
        }
    }

    background: Rectangle { color: "#f3f5f7" }

    BusyIndicator {
        objectName: "historyLoading"
        anchors.centerIn: parent
        running: historyState.loading
        visible: historyState.loading
    }

    ColumnLayout {
        objectName: "historyError"
        visible: !historyState.loading && historyState.errorText !== ""
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 480)
        spacing: 12
        Label {
            text: "\u26A0"
            font.pixelSize: 40
            color: Theme.danger
            Layout.alignment: Qt.AlignHCenter
        }
        Label {
            text: historyState.errorText
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignHCenter
            Layout.fillWidth: true
        }
        Button {
            objectName: "historyRetry"
            text: screen.t.ui("retry")
            Layout.alignment: Qt.AlignHCenter
            onClicked: historyState.load()
        }
    }

    Label {
        objectName: "historyEmpty"
        visible: !historyState.loading && historyState.errorText === "" && historyState.documentCount === 0
        anchors.centerIn: parent
        text: screen.t.ui("noDocuments")
        font.pixelSize: 18
        color: Theme.panelMuted
    }

    ColumnLayout {
        visible: !historyState.loading && historyState.errorText === "" && historyState.documentCount > 0
        anchors.fill: parent
        anchors.margins: 16
        spacing: 12

        TextField {
            id: search
            objectName: "historySearch"
            placeholderText: screen.t.ui("searchHistory")
            text: historyState.searchText
            onTextEdited: historyState.searchText = text
            rightPadding: clearSearch.visible ? clearSearch.width + 8 : 8
            Layout.fillWidth: true
            Layout.maximumWidth: 720
            Layout.alignment: Qt.AlignHCenter
            ToolButton {
                id: clearSearch
                objectName: "historyClearSearch"
                visible: search.text.trim() !== ""
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: "\u2715"
                ToolTip.visible: hovered
                ToolTip.text: screen.t.ui("clear")
                onClicked: historyState.searchText = ""
            }
        }

        Label {
            objectName: "historyNoneFound"
            visible: historyState.cards.length === 0
            text: screen.t.ui("noDocumentsFound")
            color: Theme.panelMuted
            Layout.alignment: Qt.AlignHCenter
        }

        ListView {
            id: list
            objectName: "historyList"
            clip: true
            spacing: 10
            model: historyState.cards
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.maximumWidth: 720
            Layout.alignment: Qt.AlignHCenter
            delegate: HistoryCard {
                required property var modelData
                objectName: "historyCard_" + modelData.index
                width: ListView.view.width
                number: modelData.number
                date: modelData.date
                customer: modelData.customer
                total: modelData.total
                onClicked: historyState.open(modelData.index)
            }
        }
    }

    // Reopening: a progress that cannot be dismissed.
    Popup {
        objectName: "historyOpening"
        visible: historyState.opening
        modal: true
        closePolicy: Popup.NoAutoClose
        anchors.centerIn: parent
        background: Rectangle {
            color: "white"
            radius: 8
        }
        BusyIndicator {
            running: true
        }
    }

    PosSnackBar {
        id: snackBar
    }
}
