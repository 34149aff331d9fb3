import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quenda.Entities
import Quenda.Locale
import Quenda.Ui

// The entity editor, shown by the customer search in place of its list: the record tab with its 32
// fields and lookups, and the contacts, addresses, brand/model, prices and maps tabs with the dialog
// that creates, changes or deletes their rows. Back returns to the list; save closes it on success and
// keeps everything typed on failure.
Item {
    id: editor

    required property PosEntitySearchScreenState host
    readonly property alias form: formState
    readonly property var t: PosLocaleController.text

    objectName: "entityForm"

    function label(key) { return formState.label(key) }
    function text(key) { return formState.fields[key] !== undefined ? formState.fields[key] : "" }

    EntityFormState {
        id: formState
        host: editor.host
        onFailed: message => snackBar.show(message)
        onNotice: (message, ms) => snackBar.show(message, ms)
        onTabDialogFailed: message => snackBar.show(message)
        onTabDialogChanged: tabDialog.visible = formState.tabDialog["fields"] !== undefined
    }
    Component.onCompleted: formState.open(editor.host.formValues, editor.host.isNew)

    // A text field of the record: label above, "Obrigatório" under a required blank one once tried.
    component RecordField: ColumnLayout {
        id: recordField
        required property string key
        property string caption: editor.label(key)
        property bool required: false
        property bool multiline: false
        property bool readOnly: false
        property alias helper: helperText.text
        spacing: 2
        Layout.fillWidth: true
        Label {
            text: recordField.caption + (recordField.required ? " *" : "")
            font.pixelSize: 12
            color: Theme.panelMuted
        }
        TextField {
            objectName: "field_" + recordField.key
            visible: !recordField.multiline
            text: editor.text(recordField.key)
            readOnly: recordField.readOnly
            onTextEdited: formState.setField(recordField.key, text)
            onActiveFocusChanged: if (!activeFocus && recordField.key === "Contribuinte" && formState.isNew) formState.checkTaxId()
            Layout.fillWidth: true
            BusyIndicator {
                visible: recordField.key === "Contribuinte" && formState.taxIdChecking
                running: visible
                width: 24
                height: 24
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
            }
        }
        TextArea {
            objectName: "area_" + recordField.key
            visible: recordField.multiline
            text: editor.text(recordField.key)
            wrapMode: TextEdit.Wrap
            onTextChanged: if (activeFocus) formState.setField(recordField.key, text)
            Layout.fillWidth: true
            Layout.preferredHeight: 96
            background: Rectangle { border.color: "#c4ccd4"; radius: 4 }
        }
        Label {
            id: helperText
            visible: text !== ""
            font.pixelSize: 12
            color: Theme.panelMuted
        }
        Label {
            objectName: "problem_" + recordField.key
            visible: saveButton.tried && text !== ""
            text: formState.fields[recordField.key] !== undefined ? formState.problem(recordField.key) : ""
            color: Theme.danger
            font.pixelSize: 12
        }
    }

    // A lookup field: a choice among the list's labels and a refresh button.
    component LookupField: ColumnLayout {
        id: lookupField
        required property string key
        required property string list
        property string caption: editor.label(key)
        property string reload: "all"
        spacing: 2
        Layout.fillWidth: true
        Label {
            text: lookupField.caption
            font.pixelSize: 12
            color: Theme.panelMuted
        }
        RowLayout {
            Layout.fillWidth: true
            ComboBox {
                id: combo
                objectName: "lookup_" + lookupField.key
                readonly property var items: formState.lookups[lookupField.list] || []
                model: items
                textRole: "label"
                valueRole: "code"
                currentIndex: {
                    const current = editor.text(lookupField.key)
                    for (let i = 0; i < items.length; ++i) {
                        if (items[i].code === current)
                            return i
                    }
                    return -1
                }
                onActivated: formState.choose(lookupField.key, currentValue)
                Layout.fillWidth: true
            }
            ToolButton {
                text: "\u21BB"
                enabled: !formState.saving && !formState.lookupsLoading
                ToolTip.visible: hovered
                ToolTip.text: "Atualizar"
                onClicked: {
                    if (lookupField.reload === "states")
                        formState.reloadStates()
                    else if (lookupField.reload === "cities")
                        formState.reloadCities()
                    else
                        formState.reloadLookups()
                }
            }
        }
    }

    component Panel: Rectangle {
        default property alias content: column.data
        color: "white"
        radius: 6
        border.color: "#d0d7de"
        implicitHeight: column.implicitHeight + 24
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignTop
        ColumnLayout {
            id: column
            x: 12
            y: 12
            width: parent.width - 24
            spacing: 8
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 8

        Label {
            text: formState.isNew ? editor.t.ui("createEntity") : editor.t.ui("editEntity")
            font.pixelSize: 20
            font.weight: Font.Medium
        }

        TabBar {
            id: tabs
            objectName: "entityTabs"
            Layout.fillWidth: true
            Repeater {
                model: [{ n: 0, key: "record" }, { n: 1, key: "contacts" }, { n: 2, key: "addresses" },
                        { n: 3, key: "brandModel" }, { n: 8, key: "prices" }, { n: 9, key: "maps" }]
                delegate: TabButton {
                    required property var modelData
                    objectName: "entityTab_" + modelData.n
                    text: modelData.n + " " + editor.label(modelData.key)
                    enabled: modelData.n === 0 || !formState.isNew
                    onClicked: formState.selectTab(modelData.n)
                }
            }
        }

        // ---- record ----------------------------------------------------------------------------
        ScrollView {
            id: recordScroll
            visible: formState.tab === 0
            clip: true
            contentWidth: availableWidth
            Layout.fillWidth: true
            Layout.fillHeight: true

            GridLayout {
                width: recordScroll.availableWidth
                columns: width > 900 ? 2 : 1
                columnSpacing: 12
                rowSpacing: 12

                Panel {
                    RecordField { key: "Entidade"; caption: editor.label("entity"); readOnly: true; visible: !formState.isNew }
                    RowLayout {
                        CheckBox {
                            objectName: "entityActive"
                            text: editor.label("active")
                            checked: formState.active
                            enabled: !formState.isNew
                            onToggled: formState.active = checked
                        }
                        CheckBox {
                            objectName: "entityPrivate"
                            text: editor.label("private")
                            checked: formState.privateEntity
                            onToggled: formState.privateEntity = checked
                        }
                    }
                    Label {
                        visible: formState.privateEntity
                        text: editor.t.ui("originalButtonPending")
                        color: Theme.panelMuted
                        font.pixelSize: 12
                    }
                    RowLayout {
                        Label { text: editor.label("type") }
                        Label {
                            visible: formState.isNew
                            text: editor.label("customer")
                            font.weight: Font.Medium
                        }
                        ComboBox {
                            objectName: "entityType"
                            visible: !formState.isNew
                            readonly property var items: (formState.lookups["entityTypes"] || []).length > 0
                                ? formState.lookups["entityTypes"]
                                : [{ code: "C", label: editor.label("customer") }, { code: "S", label: editor.label("supplier") }]
                            model: items
                            textRole: "label"
                            valueRole: "code"
                            currentIndex: {
                                for (let i = 0; i < items.length; ++i) {
                                    if (items[i].code === formState.type)
                                        return i
                                }
                                return -1
                            }
                            onActivated: formState.type = currentValue
                            Layout.fillWidth: true
                        }
                    }
                    RecordField { key: "Nome"; caption: editor.label("name"); required: true }
                    RowLayout {
                        RecordField { key: "Alias"; caption: editor.label("shortName") }
                        ColumnLayout {
                            spacing: 2
                            Label { text: editor.label("color"); font.pixelSize: 12; color: Theme.panelMuted }
                            ComboBox {
                                objectName: "entityColor"
                                readonly property var colours: [["Blue", "Azul"], ["Red", "Vermelho"], ["Green", "Verde"],
                                                                ["Yellow", "Amarelo"], ["Black", "Preto"]]
                                model: colours.map(c => c[1])
                                currentIndex: colours.findIndex(c => c[0].toLowerCase() === editor.text("Cor").toLowerCase())
                                onActivated: index => formState.setField("Cor", colours[index][0])
                            }
                        }
                    }
                    RowLayout {
                        LookupField { key: "Pais"; list: "countries"; caption: editor.label("country") }
                        RecordField {
                            key: "Contribuinte"
                            caption: editor.label("taxId")
                            helper: formState.taxIdError !== "" ? formState.taxIdError : formState.taxIdHelper
                        }
                    }
                    LookupField { key: "Actividade"; list: "activities"; caption: editor.label("activity") }
                }

                Panel {
                    RecordField { key: "Nome_Contacto"; caption: editor.label("contact") }
                    RecordField { key: "Telefone"; caption: editor.label("phone") }
                    RecordField { key: "Telemovel"; caption: editor.label("mobile") }
                    RecordField { key: "Fax"; caption: "Fax" }
                    RecordField { key: "E_Mail"; caption: "E-mail" }
                }

                Panel {
                    RowLayout {
                        RecordField { key: "Morada1"; caption: editor.label("address"); required: true }
                        RecordField { key: "Numero"; caption: editor.label("number"); Layout.maximumWidth: 120 }
                    }
                    RecordField { key: "Morada2"; caption: editor.label("addressComplement") }
                    RecordField { key: "Localidade"; caption: editor.label("locality"); required: true }
                    RowLayout {
                        LookupField { key: "Estado"; list: "states"; caption: editor.label("state"); reload: "states" }
                        RecordField { key: "Inscricao_Estadual"; caption: "Inscrição estadual"; visible: formState.brazil }
                    }
                    RowLayout {
                        LookupField { key: "Municipio"; list: "cities"; caption: editor.label("city"); reload: "cities" }
                        RecordField { key: "Inscricao_Municipal"; caption: "Inscrição municipal"; visible: formState.brazil }
                    }
                    RowLayout {
                        RecordField { key: "Codigo_Postal"; caption: editor.label("zipCode"); required: true }
                        RecordField { key: "Descricao_Postal"; caption: editor.label("zipDescription"); required: true }
                    }
                }

                Panel {
                    RowLayout {
                        LookupField { key: "Tipo_Preco"; list: "priceTypes"; caption: editor.label("priceType") }
                        RecordField { key: "Desconto1"; caption: editor.label("discount1") }
                        RecordField { key: "Desconto2"; caption: editor.label("discount2") }
                    }
                    RowLayout {
                        LookupField { key: "Prazo_Pagamento"; list: "paymentTerms"; caption: editor.label("paymentTerm") }
                        LookupField { key: "Codigo_Iva_Empresa"; list: "companyVats"; caption: editor.label("companyVat") }
                        RecordField { key: "Limite_Credito"; caption: editor.label("creditLimit") }
                    }
                    RecordField { key: "Observacoes"; caption: editor.label("notes"); multiline: true }
                }
            }
        }

        // ---- the other tabs ------------------------------------------------------------------------
        ColumnLayout {
            visible: formState.tab !== 0
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 8

            Button {
                objectName: "entityTabNew"
                visible: formState.tab !== 3 && formState.tab !== 8
                enabled: !formState.isNew && !formState.tabLoading
                text: formState.tab === 1 ? editor.label("newContact")
                    : formState.tab === 2 ? editor.label("newAddress")
                    : formState.tab === 9 ? editor.label("editMaps") : editor.label("new")
                onClicked: formState.openTabDialog(-1)
            }
            BusyIndicator {
                running: formState.tabLoading
                visible: formState.tabLoading
            }
            Label {
                objectName: "entityTabError"
                visible: !formState.tabLoading && formState.tabError !== ""
                text: formState.tabError
                color: Theme.danger
            }
            Label {
                objectName: "entityTabEmpty"
                visible: !formState.tabLoading && formState.tabError === "" && formState.tabCells.length === 0
                text: {
                    const keys = { 1: "contacts", 2: "addresses", 3: "brandModel", 8: "prices", 9: "maps" }
                    return editor.label("none") + " " + editor.label(keys[formState.tab] || "record").toLowerCase() + "."
                }
                color: Theme.panelMuted
            }
            ListView {
                objectName: "entityTabRows"
                visible: !formState.tabLoading && formState.tabError === "" && formState.tabCells.length > 0
                clip: true
                model: formState.tabCells
                Layout.fillWidth: true
                Layout.fillHeight: true
                header: Row {
                    spacing: 8
                    Repeater {
                        model: formState.tabColumns
                        Label {
                            required property string modelData
                            text: modelData
                            width: 140
                            font.weight: Font.Medium
                            elide: Text.ElideRight
                        }
                    }
                }
                delegate: ItemDelegate {
                    id: tabRow
                    required property var modelData
                    required property int index
                    objectName: "entityTabRow_" + index
                    width: ListView.view.width
                    height: 40
                    leftPadding: 0
                    enabled: formState.tab !== 3 && formState.tab !== 8
                    onClicked: formState.openTabDialog(index)
                    contentItem: Row {
                        spacing: 8
                        Repeater {
                            model: tabRow.modelData
                            Label {
                                required property string modelData
                                text: modelData
                                width: 140
                                elide: Text.ElideRight
                                anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                            }
                        }
                    }
                }
            }
        }

        RowLayout {
            Layout.alignment: Qt.AlignRight
            Button {
                objectName: "entityFormBack"
                text: editor.t.ui("back")
                flat: true
                enabled: !formState.saving
                onClicked: formState.cancel()
            }
            PosPrimaryButton {
                id: saveButton
                objectName: "entityFormSave"
                property bool tried: false
                text: formState.saving ? "" : (formState.isNew ? editor.t.ui("createCustomer") : editor.t.ui("editCustomer"))
                enabled: !formState.saving
                onClicked: {
                    tried = true
                    formState.save()
                }
                BusyIndicator {
                    anchors.centerIn: parent
                    width: 28
                    height: 28
                    running: formState.saving
                    visible: formState.saving
                }
            }
        }
    }

    // ---- the tab dialog ------------------------------------------------------------------------------
    Popup {
        id: tabDialog
        objectName: "entityTabDialog"
        modal: true
        closePolicy: Popup.NoAutoClose
        anchors.centerIn: Overlay.overlay
        width: Math.min(editor.width - 32, 520)
        background: Rectangle { color: "white"; radius: 6; border.color: "#d0d7de" }
        property var edited: ({})
        onOpened: edited = {}

        contentItem: ColumnLayout {
            spacing: 8
            Label {
                text: formState.tabDialog["title"] || ""
                font.pixelSize: 18
                font.weight: Font.Medium
            }
            Repeater {
                model: formState.tabDialog["fields"] || []
                delegate: ColumnLayout {
                    id: dialogField
                    required property var modelData
                    spacing: 2
                    Layout.fillWidth: true
                    Label { text: dialogField.modelData.label; font.pixelSize: 12; color: Theme.panelMuted }
                    ComboBox {
                        objectName: "dialogLookup_" + dialogField.modelData.key
                        visible: dialogField.modelData.options.length > 0 && !dialogField.modelData.readOnly
                                 && dialogField.modelData.key !== "Entidade"
                        model: dialogField.modelData.options
                        textRole: "label"
                        valueRole: "code"
                        currentIndex: {
                            const options = dialogField.modelData.options
                            for (let i = 0; i < options.length; ++i) {
                                if (options[i].code === dialogField.modelData.value)
                                    return i
                            }
                            return -1
                        }
                        onActivated: tabDialog.edited[dialogField.modelData.key] = currentValue
                        Layout.fillWidth: true
                    }
                    TextField {
                        objectName: "dialogField_" + dialogField.modelData.key
                        visible: dialogField.modelData.options.length === 0 || dialogField.modelData.readOnly
                                 || dialogField.modelData.key === "Entidade"
                        text: dialogField.modelData.value
                        readOnly: dialogField.modelData.readOnly
                        onTextEdited: tabDialog.edited[dialogField.modelData.key] = text
                        Layout.fillWidth: true
                    }
                }
            }
            RowLayout {
                Layout.alignment: Qt.AlignRight
                Button {
                    objectName: "dialogDelete"
                    visible: formState.tabDialog["canDelete"] === true
                    enabled: !formState.tabDialogBusy
                    text: "Eliminar"
                    flat: true
                    onClicked: formState.deleteTabDialog()
                }
                Button {
                    objectName: "dialogClose"
                    enabled: !formState.tabDialogBusy
                    text: "Fechar"
                    flat: true
                    onClicked: formState.closeTabDialog()
                }
                Button {
                    objectName: "dialogSave"
                    enabled: !formState.tabDialogBusy
                    text: formState.tabDialogBusy ? "…" : "Salvar"
                    onClicked: {
                        const values = {}
                        for (const field of formState.tabDialog["fields"]) {
                            if (field.key !== "Entidade")
                                values[field.key] = tabDialog.edited[field.key] !== undefined ? tabDialog.edited[field.key] : field.value
                        }
                        formState.saveTabDialog(values)
                    }
                }
            }
        }
    }

    PosSnackBar {
        id: snackBar
    }
}
