import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quenda.Locale
import Quenda.Workspace

// The product search of the sales screen (POS.ReadProduct): a text field that searches on submit,
// scan and search actions, the results and a cancel button. Choosing a result emits productChosen
// with it and closes; cancel closes with nothing (rejected). The scan action asks the owner for the
// camera scanner with scanRequested; the owner answers with searchCode(code). The scan action is shown
// only when the owner has a scanner to offer (scanAvailable).
Dialog {
    id: dialog

    property var session
    // The selected customer's entity code ("" when none).
    property string entityCode
    property bool scanAvailable: false
    readonly property alias searchState: search
    readonly property var t: PosLocaleController.text

    signal productChosen(var product)
    signal scanRequested()

    function searchCode(code) {
        search.searchCode(code)
    }

    objectName: "articleSearchDialog"
    modal: true
    closePolicy: Popup.CloseOnEscape
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 40 : 560, 560)
    height: Math.min(parent ? parent.height - 40 : 520, 520)
    padding: 16
    topPadding: 12

    background: Rectangle {
        color: "white"
        radius: 6
        border.color: "#b0bec5"
    }

    onOpened: queryField.forceActiveFocus()

    ClassicArticleSearchState {
        id: search
        entityCode: dialog.entityCode
        Binding on session {
            when: dialog.session !== undefined
            value: dialog.session
        }
    }

    header: Label {
        objectName: "searchTitle"
        text: dialog.t.ui("searchProduct")
        padding: 16
        bottomPadding: 4
        font.pixelSize: 20
        font.weight: Font.Medium
        color: "#263238"
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 6

        RowLayout {
            Layout.fillWidth: true
            spacing: 4

            TextField {
                id: queryField
                objectName: "searchField"
                Layout.fillWidth: true
                placeholderText: dialog.t.ui("productSearchHint")
                text: search.text
                inputMethodHints: Qt.ImhNoPredictiveText
                onTextEdited: search.text = text
                onAccepted: search.search()
            }
            ToolButton {
                objectName: "scanButton"
                visible: dialog.scanAvailable
                enabled: !search.searching
                icon.source: "qrc:/assets/icons/barcode.svg"
                ToolTip.visible: hovered
                ToolTip.text: dialog.t.ui("scanBarcode")
                Accessible.name: dialog.t.ui("scanBarcode")
                onClicked: dialog.scanRequested()
            }
            ToolButton {
                objectName: "searchButton"
                enabled: !search.searching
                icon.source: "qrc:/assets/icons/search.svg"
                ToolTip.visible: hovered
                ToolTip.text: dialog.t.ui("search")
                Accessible.name: dialog.t.ui("search")
                onClicked: search.search()
            }
        }

        Item {
            Layout.fillWidth: true
            implicitHeight: 3
            ProgressBar {
                objectName: "searchProgress"
                anchors.fill: parent
                visible: search.searching
                indeterminate: true
            }
        }

        Label {
            objectName: "searchMessage"
            Layout.fillWidth: true
            visible: search.message.length > 0
            text: search.message
            color: "#37474f"
            wrapMode: Text.Wrap
        }

        ListView {
            id: resultList
            objectName: "searchResults"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: search.results
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}

            delegate: ItemDelegate {
                id: row

                required property var modelData
                required property int index

                objectName: "searchResult"
                width: ListView.view.width
                padding: 8
                background: Rectangle {
                    color: row.pressed ? "#e3f2fd" : (row.index % 2 ? "#f7f9fa" : "white")
                }
                onClicked: {
                    dialog.productChosen(row.modelData)
                    dialog.close()
                }

                contentItem: RowLayout {
                    spacing: 10
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 1
                        Label {
                            Layout.fillWidth: true
                            text: row.modelData.title
                            font.pixelSize: 15
                            font.weight: Font.Medium
                            color: "#263238"
                            elide: Text.ElideRight
                        }
                        Label {
                            Layout.fillWidth: true
                            text: row.modelData.referencia
                            font.pixelSize: 12
                            color: "#546e7a"
                            elide: Text.ElideRight
                        }
                        Label {
                            objectName: "stockLine"
                            Layout.fillWidth: true
                            visible: text.length > 0
                            text: row.modelData.stockLine
                            font.pixelSize: 12
                            color: "#2e7d32"
                            elide: Text.ElideRight
                        }
                    }
                    Label {
                        text: row.modelData.priceText
                        font.pixelSize: 15
                        font.weight: Font.Medium
                        color: "#263238"
                    }
                }
            }
        }
    }

    footer: Item {
        implicitHeight: 52
        Button {
            objectName: "searchCancel"
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            text: dialog.t.ui("cancel")
            flat: true
            onClicked: dialog.reject()
        }
    }
}
