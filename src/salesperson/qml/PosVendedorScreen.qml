pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quenda.Locale
import Quenda.Salesperson
import Quenda.Ui
import Quenda.Workspace

// The salesperson's screen: one page switching between the menu, the customer card, the customer
// search, the order and the history. Exit goes back to sign-in.
Page {
    id: screen

    property var session
    readonly property alias vendor: vendorState
    readonly property var t: PosLocaleController.text
    readonly property var form: vendorState.form
    readonly property var lookups: vendorState.lookupFields
    readonly property var colours: vendorState.colorOptions

    objectName: "vendedorScreen"

    PosVendedorScreenState {
        id: vendorState
        session: screen.session
        Component.onCompleted: start()
        onSnackRequested: message => snackBar.show(message)
    }

    function sectionTitle() {
        switch (vendorState.section) {
        case "criarEntidade":
            return vendorState.hasCustomer ? screen.t.ui("editEntity") : screen.t.ui("createEntity")
        case "pesquisarEntidade":
            return screen.t.ui("searchEntity")
        case "encomenda":
            return screen.t.ui("createOrder")
        case "historico":
            return screen.t.ui("history")
        default:
            return vendorState.hasCustomer ? screen.t.ui("menu") + " - " + vendorState.selectedName
                                           : screen.t.ui("menu")
        }
    }

    header: PosToolBar {
        RowLayout {
            anchors.fill: parent
            ToolButton {
                objectName: "vendorBack"
                visible: vendorState.canUse && vendorState.section !== "menu"
                text: screen.t.ui("back")
                onClicked: vendorState.back()
            }
            Label {
                objectName: "vendorTitle"
                text: screen.sectionTitle()
                font.pixelSize: 20
                font.weight: Font.Medium
                elide: Text.ElideRight
                leftPadding: 12
                Layout.fillWidth: true
            }
        }
    }

    footer: PosToolBar {
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 12
            anchors.rightMargin: 12
            SessionCompanyFooter {
                session: screen.session
                color: "white"
                Layout.fillWidth: true
            }
        }
    }

    background: Rectangle { color: "#f3f5f7" }

    // Refused: a lock and the rules.
    ColumnLayout {
        objectName: "vendorLocked"
        visible: !vendorState.canUse
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 520)
        spacing: 12
        // A padlock: the shackle over the body.
        Item {
            implicitWidth: 44
            implicitHeight: 52
            Layout.alignment: Qt.AlignHCenter
            Rectangle {
                x: 8
                width: 28
                height: 36
                radius: 14
                color: "transparent"
                border.width: 5
                border.color: Theme.panelMuted
            }
            Rectangle {
                y: 22
                width: 44
                height: 30
                radius: 4
                color: Theme.panelMuted
            }
        }
        Label {
            text: screen.t.ui("noSellerAccess")
            font.pixelSize: 18
            font.weight: Font.Medium
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignHCenter
            Layout.fillWidth: true
        }
        Label {
            text: screen.t.ui("sellerAccessRules")
            color: Theme.panelMuted
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignHCenter
            Layout.fillWidth: true
        }
        Button {
            objectName: "vendorLockedExit"
            text: screen.t.ui("exit")
            Layout.alignment: Qt.AlignHCenter
            onClicked: Navigator.resetTo(Navigator.login)
        }
    }

    // A white card of the page.
    component Card: Rectangle {
        default property alias content: cardColumn.data
        color: "white"
        radius: 6
        border.color: "#d0d7de"
        implicitHeight: cardColumn.implicitHeight + 24
        Layout.fillWidth: true
        ColumnLayout {
            id: cardColumn
            x: 12
            y: 12
            width: parent.width - 24
            spacing: 8
        }
    }

    // An entry of the menu: a title, a subtitle and a chevron on the current section.
    component MenuEntry: ItemDelegate {
        id: entry
        required property string caption
        required property string subtitle
        property bool current: false
        Layout.fillWidth: true
        highlighted: current
        contentItem: RowLayout {
            ColumnLayout {
                spacing: 2
                Layout.fillWidth: true
                Label {
                    text: entry.caption
                    font.pixelSize: 16
                    font.weight: Font.Medium
                }
                Label {
                    text: entry.subtitle
                    font.pixelSize: 13
                    color: Theme.panelMuted
                }
            }
            Label {
                visible: entry.current
                text: "\u203A"
                font.pixelSize: 24
            }
        }
    }

    // A caption above a field.
    component Caption: Label {
        font.pixelSize: 12
        color: Theme.panelMuted
    }

    // A text field of the card under its caption, bound to one form field.
    component FormField: ColumnLayout {
        id: formField
        required property string key
        property string caption
        spacing: 0
        Layout.fillWidth: true
        Caption { text: formField.caption }
        TextField {
            objectName: "field_" + formField.key
            text: screen.form[formField.key] === undefined ? "" : screen.form[formField.key]
            selectByMouse: true
            Layout.fillWidth: true
            onTextEdited: vendorState.setField(formField.key, text)
        }
    }

    // A text field of the order under its caption.
    component OrderField: ColumnLayout {
        id: orderField
        property string caption
        property alias text: orderInput.text
        property alias inputObjectName: orderInput.objectName
        signal edited(string text)
        spacing: 0
        Layout.fillWidth: true
        Caption { text: orderField.caption }
        TextField {
            id: orderInput
            selectByMouse: true
            Layout.fillWidth: true
            onTextEdited: orderField.edited(text)
        }
    }

    // A lookup field: a choice among the offered items, or the current value read-only; a refresh button.
    component LookupField: ColumnLayout {
        id: lookupField
        required property string key
        required property string caption
        property bool busy: false
        property bool refreshEnabled: true
        readonly property var field: screen.lookups[key] || ({ options: [], index: -1, text: "", readOnly: true })
        signal chosen(string code)
        signal refresh()
        spacing: 2
        Layout.fillWidth: true
        Caption { text: lookupField.caption }
        RowLayout {
            Layout.fillWidth: true
            ComboBox {
                objectName: "lookup_" + lookupField.key
                visible: !lookupField.field.readOnly
                model: lookupField.field.options
                textRole: "description"
                valueRole: "code"
                currentIndex: lookupField.field.index
                displayText: currentIndex < 0 ? lookupField.field.text : currentText
                onActivated: lookupField.chosen(currentValue)
                Layout.fillWidth: true
            }
            TextField {
                objectName: "lookupText_" + lookupField.key
                visible: lookupField.field.readOnly
                readOnly: true
                text: lookupField.field.text
                placeholderText: lookupField.busy ? screen.t.ui("loading") : screen.t.ui("retry")
                Layout.fillWidth: true
            }
            ToolButton {
                objectName: "refresh_" + lookupField.key
                text: "\u21BB"
                enabled: lookupField.refreshEnabled
                ToolTip.visible: hovered
                ToolTip.text: screen.t.ui("refresh")
                onClicked: lookupField.refresh()
            }
        }
    }

    Flickable {
        id: flick
        objectName: "vendorFlick"
        visible: vendorState.canUse
        anchors.fill: parent
        anchors.margins: 16
        contentHeight: sections.implicitHeight
        clip: true
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: sections
            width: Math.min(flick.width, 900)
            x: (flick.width - width) / 2
            spacing: 12

            // Menu.
            Card {
                objectName: "sectionMenu"
                visible: vendorState.section === "menu"
                MenuEntry {
                    objectName: "menuCreateEntity"
                    caption: screen.t.ui("createEntity")
                    subtitle: screen.t.ui("createEntitySubtitle")
                    current: vendorState.section === "criarEntidade"
                    onClicked: vendorState.newClient()
                }
                MenuEntry {
                    objectName: "menuSearchEntity"
                    caption: screen.t.ui("searchEntity")
                    subtitle: screen.t.ui("searchEntitySubtitle")
                    current: vendorState.section === "pesquisarEntidade"
                    onClicked: vendorState.openSearch()
                }
                MenuEntry {
                    objectName: "menuHistory"
                    caption: screen.t.ui("history")
                    subtitle: screen.t.ui("sellerHistorySubtitle")
                    current: vendorState.section === "historico"
                    onClicked: vendorState.openHistory()
                }
                Button {
                    objectName: "vendorExit"
                    text: screen.t.ui("exit")
                    Layout.alignment: Qt.AlignRight
                    onClicked: Navigator.resetTo(Navigator.login)
                }
            }

            // Customer card.
            Card {
                objectName: "sectionCustomer"
                visible: vendorState.section === "criarEntidade"
                Label {
                    text: vendorState.hasCustomer ? screen.t.ui("entity") + " " + vendorState.selectedCode
                                                  : screen.t.ui("entity")
                    font.pixelSize: 18
                    font.weight: Font.Medium
                }
                ProgressBar {
                    visible: vendorState.lookupsLoading
                    indeterminate: true
                    Layout.fillWidth: true
                    Layout.preferredHeight: 4
                }
                LookupField {
                    key: "country"
                    caption: screen.t.ui("country")
                    busy: vendorState.lookupsLoading
                    refreshEnabled: !vendorState.lookupsLoading
                    onChosen: code => vendorState.chooseCountry(code)
                    onRefresh: vendorState.refreshCountries()
                }
                ColumnLayout {
                    spacing: 0
                    Layout.fillWidth: true
                    Caption { text: screen.t.ui("taxId") }
                    RowLayout {
                        Layout.fillWidth: true
                        TextField {
                            objectName: "vendor-tax-id"
                            text: screen.form.vat
                            font.capitalization: Font.AllUppercase
                            Layout.fillWidth: true
                            onTextEdited: vendorState.setField("vat", text.toUpperCase())
                            onActiveFocusChanged: if (!activeFocus) vendorState.vatFocusLost()
                        }
                        ToolButton {
                            objectName: "vatRetry"
                            visible: vendorState.vatRetry
                            enabled: !vendorState.validating
                            text: "\u21BB"
                            ToolTip.visible: hovered
                            ToolTip.text: screen.t.ui("retry")
                            onClicked: vendorState.retryVat()
                        }
                    }
                    Label {
                        objectName: "vatHelper"
                        visible: text !== "" && vendorState.vatError === ""
                        text: vendorState.vatHelper
                        font.pixelSize: 12
                        color: Theme.panelMuted
                    }
                    Label {
                        objectName: "vatError"
                        visible: text !== ""
                        text: vendorState.vatError
                        font.pixelSize: 12
                        color: Theme.danger
                    }
                }
                FormField { key: "name"; caption: screen.t.ui("name") }
                LookupField {
                    key: "activity"
                    caption: screen.t.ui("activity")
                    busy: vendorState.lookupsLoading
                    refreshEnabled: !vendorState.lookupsLoading
                    onChosen: code => vendorState.chooseActivity(code)
                    onRefresh: vendorState.reloadLookups()
                }
                ColumnLayout {
                    spacing: 2
                    Layout.fillWidth: true
                    Caption { text: screen.t.ui("color") }
                    ComboBox {
                        id: colorBox
                        objectName: "vendorColor"
                        model: screen.colours.map(option => ({ code: option.code,
                                                               label: screen.t.ui(option.textKey) }))
                        textRole: "label"
                        valueRole: "code"
                        currentIndex: colorBox.indexOfValue(screen.form.color)
                        onActivated: vendorState.setField("color", currentValue)
                        Layout.fillWidth: true
                    }
                }
                FormField { key: "alias"; caption: screen.t.ui("alias") }
                RowLayout {
                    Layout.fillWidth: true
                    FormField { key: "address"; caption: screen.t.ui("address") }
                    FormField {
                        key: "number"
                        caption: screen.t.ui("numberShort")
                        Layout.fillWidth: false
                        Layout.preferredWidth: 92
                    }
                }
                FormField { key: "locality"; caption: screen.t.ui("locality") }
                RowLayout {
                    Layout.fillWidth: true
                    LookupField {
                        key: "state"
                        caption: screen.t.ui("state")
                        busy: vendorState.statesLoading
                        refreshEnabled: !vendorState.statesLoading && String(screen.form.country).trim() !== ""
                        onChosen: code => vendorState.chooseState(code)
                        onRefresh: vendorState.reloadStates()
                    }
                    LookupField {
                        key: "city"
                        caption: screen.t.ui("municipalityCity")
                        busy: vendorState.citiesLoading
                        refreshEnabled: !vendorState.citiesLoading && String(screen.form.country).trim() !== ""
                                        && (String(screen.form.stateCode).trim() !== ""
                                            || String(screen.form.stateText).trim() !== "")
                        onChosen: code => vendorState.chooseCity(code)
                        onRefresh: vendorState.reloadCities()
                    }
                }
                RowLayout {
                    visible: vendorState.brazil
                    Layout.fillWidth: true
                    FormField { key: "stateRegistration"; caption: screen.t.ui("stateRegistration") }
                    FormField { key: "municipalRegistration"; caption: screen.t.ui("municipalRegistration") }
                }
                RowLayout {
                    Layout.fillWidth: true
                    FormField { key: "zipCode"; caption: screen.t.ui("postalCode") }
                    FormField { key: "zipDescription"; caption: screen.t.ui("postalDescription") }
                }
                FormField { key: "contact"; caption: screen.t.ui("contact") }
                RowLayout {
                    Layout.fillWidth: true
                    FormField { key: "phone"; caption: screen.t.ui("phone") }
                    FormField { key: "mobile"; caption: screen.t.ui("mobile") }
                }
                FormField { key: "email"; caption: screen.t.ui("email") }
                Caption { text: screen.t.ui("notes") }
                TextArea {
                    objectName: "field_notes"
                    text: screen.form.notes
                    wrapMode: TextEdit.Wrap
                    Layout.fillWidth: true
                    Layout.preferredHeight: 64
                    onTextChanged: if (activeFocus) vendorState.setField("notes", text)
                }
                ColumnLayout {
                    visible: vendorState.addresses.length > 0
                    spacing: 2
                    Layout.fillWidth: true
                    Caption { text: screen.t.ui("orderAddress") }
                    ComboBox {
                        id: addressBox
                        objectName: "vendorAddress"
                        model: vendorState.addresses
                        textRole: "description"
                        valueRole: "code"
                        displayText: currentIndex < 0 ? screen.t.ui("selectAddress") : currentText
                        currentIndex: addressBox.indexOfValue(vendorState.selectedAddress)
                        onActivated: vendorState.selectAddress(currentValue)
                        Layout.fillWidth: true
                    }
                }
                RowLayout {
                    Layout.fillWidth: true
                    Button {
                        objectName: "vendorCancel"
                        flat: true
                        text: screen.t.ui("cancel")
                        onClicked: vendorState.showMenu()
                    }
                    Item { Layout.fillWidth: true }
                    Button {
                        objectName: "vendor-create-order"
                        visible: vendorState.hasCustomer
                        enabled: !vendorState.saving
                        text: screen.t.ui("createOrder")
                        onClicked: vendorState.openOrder()
                    }
                    PosPrimaryButton {
                        objectName: "vendorSave"
                        enabled: vendorState.canSave
                        text: vendorState.hasCustomer ? screen.t.ui("editCustomer") : screen.t.ui("createCustomer")
                        onClicked: vendorState.saveClient()
                    }
                }
            }

            // Customer search.
            Card {
                objectName: "sectionSearch"
                visible: vendorState.section === "pesquisarEntidade"
                Caption { text: screen.t.ui("searchEntity") }
                TextField {
                    objectName: "vendorSearchField"
                    placeholderText: screen.t.ui("searchEntityHint")
                    selectByMouse: true
                    Layout.fillWidth: true
                    onTextEdited: vendorState.setSearchQuery(text)
                    onAccepted: vendorState.submitSearch()
                }
                ProgressBar {
                    visible: vendorState.customerSearching
                    indeterminate: true
                    Layout.fillWidth: true
                    Layout.preferredHeight: 4
                }
                Repeater {
                    model: vendorState.customers
                    delegate: ItemDelegate {
                        id: customerRow
                        required property var modelData
                        required property int index
                        objectName: "customerRow"
                        Layout.fillWidth: true
                        onClicked: vendorState.selectClient(customerRow.index)
                        contentItem: ColumnLayout {
                            spacing: 2
                            Label {
                                text: customerRow.modelData.name
                                font.pixelSize: 15
                                font.weight: Font.Medium
                            }
                            Label {
                                text: customerRow.modelData.detail
                                font.pixelSize: 12
                                color: Theme.panelMuted
                            }
                        }
                    }
                }
                Button {
                    objectName: "searchCreateEntity"
                    enabled: !vendorState.saving
                    text: screen.t.ui("createEntity")
                    onClicked: vendorState.newClient()
                }
            }

            // Order.
            Card {
                objectName: "sectionOrder"
                visible: vendorState.section === "encomenda"
                Label {
                    text: vendorState.selectedName !== "" ? vendorState.selectedName : screen.t.ui("customer")
                    font.pixelSize: 18
                    font.weight: Font.Medium
                }
                Label {
                    objectName: "orderNeedsCustomer"
                    visible: !vendorState.hasCustomer
                    text: screen.t.ui("vendorOrderNeedsCustomer")
                    wrapMode: Text.WordWrap
                    Layout.fillWidth: true
                }
                ColumnLayout {
                    visible: vendorState.hasCustomer
                    spacing: 8
                    Layout.fillWidth: true
                    TextField {
                        objectName: "productSearchField"
                        selectByMouse: true
                        placeholderText: screen.t.ui("productSearchOrderHint")
                        Layout.fillWidth: true
                        onTextEdited: vendorState.setProductQuery(text)
                        onAccepted: vendorState.submitProductSearch()
                    }
                    ProgressBar {
                        visible: vendorState.productSearching
                        indeterminate: true
                        Layout.fillWidth: true
                        Layout.preferredHeight: 4
                    }
                    Repeater {
                        model: vendorState.products
                        delegate: ProdutoListTile {
                            required property int index
                            required property var modelData
                            product: modelData
                            Layout.fillWidth: true
                            onAdded: vendorState.addProduct(index)
                        }
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        OrderField {
                            inputObjectName: "orderQuantity"
                            caption: screen.t.ui("quantityShort")
                            text: vendorState.quantity
                            onEdited: text => vendorState.quantity = text
                        }
                        OrderField {
                            inputObjectName: "orderPrice"
                            caption: screen.t.ui("price")
                            text: vendorState.price
                            onEdited: text => vendorState.price = text
                        }
                        OrderField {
                            inputObjectName: "orderDiscount"
                            caption: screen.t.ui("discountShort")
                            text: vendorState.discount
                            onEdited: text => vendorState.discount = text
                        }
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        OrderField {
                            inputObjectName: "orderUnit"
                            caption: screen.t.ui("vendorUnit")
                            text: vendorState.unit
                            Layout.fillWidth: false
                            Layout.preferredWidth: 92
                            onEdited: text => vendorState.unit = text
                        }
                        Item { Layout.fillWidth: true }
                        PosPrimaryButton {
                            objectName: "closeOrder"
                            enabled: vendorState.lines.length > 0 && !vendorState.saving
                            text: screen.t.ui("closeOrder")
                            onClicked: vendorState.closeOrder()
                        }
                    }
                    Label {
                        visible: vendorState.lines.length > 0
                        text: screen.t.ui("enteredLines")
                        font.pixelSize: 15
                        font.weight: Font.Medium
                    }
                    Repeater {
                        model: vendorState.lines
                        delegate: ColumnLayout {
                            id: lineRow
                            required property var modelData
                            objectName: "orderLine"
                            spacing: 0
                            Layout.fillWidth: true
                            Label {
                                text: lineRow.modelData.description
                                font.weight: Font.Medium
                            }
                            Label {
                                text: lineRow.modelData.code
                                font.pixelSize: 12
                                color: Theme.panelMuted
                            }
                            Label {
                                text: lineRow.modelData.detail
                                font.pixelSize: 12
                            }
                        }
                    }
                    Label {
                        objectName: "closeSummary"
                        visible: text !== ""
                        text: vendorState.closeSummary
                        font.weight: Font.Medium
                        color: "#2e7d32"
                        wrapMode: Text.WordWrap
                        Layout.fillWidth: true
                    }
                }
            }

            // History.
            Card {
                objectName: "sectionHistory"
                visible: vendorState.section === "historico"
                Label {
                    text: screen.t.ui("sellerHistoryPending")
                    wrapMode: Text.WordWrap
                    Layout.fillWidth: true
                }
            }

            // The notice line under the active section.
            Label {
                objectName: "vendorNotice"
                visible: text !== ""
                text: vendorState.notice
                wrapMode: Text.WordWrap
                color: Theme.panelText
                Layout.fillWidth: true
            }
        }
    }

    PosSnackBar {
        id: snackBar
    }
}
