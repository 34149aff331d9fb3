/*
 * Keeps the state of the form that creates or edits one entity, and of its sub-tabs, for a view
 * that listens to its signals. openTask fills the fields from a row, trying alternative column
 * names, then loads the choice lists; a country change reloads states, and a state change reloads
 * cities. Lookups go to injected calls when setCalls gave them, otherwise to the host. Tax-number
 * checks use a counter to drop answers that arrive after the number, country or form changed.
 * Saving sends the fields and their aliases through the host. Sub-tab rows are fetched once per
 * tab and cached; a dialog description drives creating, editing or deleting a row, after which
 * that tab reloads.
 */
#include "entities/entity_form_state.h"

#include "entities/final_consumer.h"
#include "locale/pos_text.h"
#include "soap/pos_error.h"

#include <QRegularExpression>
#include <QTimer>

namespace pos {

namespace {

// The observation a VIES check writes into the entity's notes: stored data, the same in every language.
const QString kVies = QStringLiteral("IVA intracomunitário (VIES):");

// Other row names tried for a field when the row has no non-empty value under the field's own
// name. The first alternative present in the row wins, even if its value is empty, so the order of
// each list matters.
const QHash<QString, QStringList> &alternatives()
{
    static const QHash<QString, QStringList> table{
        {QStringLiteral("Entidade"), {QStringLiteral("Codigo"), QStringLiteral("Entity")}},
        {QStringLiteral("Nome"), {QStringLiteral("Descricao"), QStringLiteral("Name")}},
        {QStringLiteral("Contribuinte"), {QStringLiteral("VatNumber"), QStringLiteral("NIF")}},
        {QStringLiteral("Pais"), {QStringLiteral("Country")}},
        {QStringLiteral("Actividade"), {QStringLiteral("Activity")}},
        {QStringLiteral("Tipo_Entidade"), {QStringLiteral("Type")}},
        {QStringLiteral("Cor"), {QStringLiteral("Color")}},
        {QStringLiteral("Morada1"), {QStringLiteral("Morada"), QStringLiteral("Address")}},
        {QStringLiteral("Morada2"), {QStringLiteral("Address_")}},
        {QStringLiteral("Localidade"), {QStringLiteral("District")}},
        {QStringLiteral("Estado"), {QStringLiteral("State")}},
        {QStringLiteral("Municipio"), {QStringLiteral("City")}},
        {QStringLiteral("Inscricao_Estadual"), {QStringLiteral("StateRegistration")}},
        {QStringLiteral("Inscricao_Municipal"), {QStringLiteral("MunicipalRegistration")}},
        {QStringLiteral("Codigo_Postal"), {QStringLiteral("ZipCode"), QStringLiteral("CP")}},
        {QStringLiteral("Descricao_Postal"), {QStringLiteral("Zip")}},
        {QStringLiteral("Nome_Contacto"), {QStringLiteral("Contact")}},
        {QStringLiteral("Telefone"), {QStringLiteral("Phone")}},
        {QStringLiteral("Telemovel"), {QStringLiteral("Mobile")}},
        {QStringLiteral("Fax"), {QStringLiteral("Fax")}},
        {QStringLiteral("E_Mail"), {QStringLiteral("Email")}},
        {QStringLiteral("Observacoes"), {QStringLiteral("Note")}},
        {QStringLiteral("Codigo_Iva_Empresa"), {QStringLiteral("IVA_Empresa")}},
    };
    return table;
}

// The English aliases sent beside the fields: alias → field.
const QList<QPair<QString, QString>> &aliases()
{
    // Each pair whose two names differ makes values() send one extra pair with the field's value
    // under the alias. Pairs with equal names ("Alias", "Fax") add nothing, as the field itself is
    // already sent.
    static const QList<QPair<QString, QString>> table{
        {QStringLiteral("Codigo"), QStringLiteral("Entidade")},
        {QStringLiteral("Entity"), QStringLiteral("Entidade")},
        {QStringLiteral("Name"), QStringLiteral("Nome")},
        {QStringLiteral("Alias"), QStringLiteral("Alias")},
        {QStringLiteral("Country"), QStringLiteral("Pais")},
        {QStringLiteral("Activity"), QStringLiteral("Actividade")},
        {QStringLiteral("VatNumber"), QStringLiteral("Contribuinte")},
        {QStringLiteral("Address"), QStringLiteral("Morada1")},
        {QStringLiteral("Number"), QStringLiteral("Numero")},
        {QStringLiteral("Address_"), QStringLiteral("Morada2")},
        {QStringLiteral("District"), QStringLiteral("Localidade")},
        {QStringLiteral("State"), QStringLiteral("Estado")},
        {QStringLiteral("City"), QStringLiteral("Municipio")},
        {QStringLiteral("StateRegistration"), QStringLiteral("Inscricao_Estadual")},
        {QStringLiteral("MunicipalRegistration"), QStringLiteral("Inscricao_Municipal")},
        {QStringLiteral("ZipCode"), QStringLiteral("Codigo_Postal")},
        {QStringLiteral("Zip"), QStringLiteral("Descricao_Postal")},
        {QStringLiteral("Contact"), QStringLiteral("Nome_Contacto")},
        {QStringLiteral("Phone"), QStringLiteral("Telefone")},
        {QStringLiteral("Mobile"), QStringLiteral("Telemovel")},
        {QStringLiteral("Fax"), QStringLiteral("Fax")},
        {QStringLiteral("Email"), QStringLiteral("E_Mail")},
        {QStringLiteral("Note"), QStringLiteral("Observacoes")},
    };
    return table;
}

// Fields that must not be blank after trimming; problem() flags them and saveTask refuses to save
// while any is blank.
const QStringList kRequired{QStringLiteral("Nome"), QStringLiteral("Morada1"), QStringLiteral("Localidade"),
                            QStringLiteral("Codigo_Postal"), QStringLiteral("Descricao_Postal")};
// Row names tried in order for the label of a lookup value; the code is used as the label when all
// are blank.
const QStringList kLabelNames{QStringLiteral("Descricao"), QStringLiteral("Description"), QStringLiteral("Nome"),
                              QStringLiteral("Name")};

// Only "1", "true" and "sim" count as true, compared after trimming and lowering; any other
// non-blank text is false, and blank text gives the fallback.
bool truthy(const QString &text, bool fallback)
{
    const QString t = text.trimmed().toLower();
    if (t.isEmpty()) {
        return fallback;
    }
    return t == QLatin1String("1") || t == QLatin1String("true") || t == QLatin1String("sim");
}

// Turns lookup values into maps with "code" and "label" keys, the shape the view reads in
// lookups() and in dialog options.
QVariantList toVariant(const QList<LookupValue> &list)
{
    QVariantList out;
    for (const LookupValue &value : list) {
        out.append(QVariantMap{{QStringLiteral("code"), value.code}, {QStringLiteral("label"), value.label}});
    }
    return out;
}

// Tries the names in order and returns the first value that is not blank, trimmed; an empty string
// when every value is blank or missing.
QString firstNonBlank(const EntityRowMap &row, const QStringList &names)
{
    for (const QString &name : names) {
        const QString value = row.value(name).toString().trimmed();
        if (!value.isEmpty()) {
            return value;
        }
    }
    return {};
}

// The editor's tab texts per language: record, contacts, addresses, brandModel, prices, maps, newContact,
// newAddress, editMaps.
const QHash<QString, QStringList> &tabTexts()
{
    // Each list follows the key order of kTabTextKeys, and label() indexes both by the same
    // position. A language that is missing or has a shorter list falls back to English, so the
    // English list must hold every key.
    static const QHash<QString, QStringList> table{
        {QStringLiteral("pt"),
         {"Ficha", "Contactos", "Moradas", "Marca / Modelo", "Preços", "Mapas", "Novo contacto", "Nova morada",
          "Editar mapas"}},
        {QStringLiteral("es"),
         {"Ficha", "Contactos", "Direcciones", "Marca / Modelo", "Precios", "Mapas", "Nuevo contacto",
          "Nueva dirección", "Editar mapas"}},
        {QStringLiteral("gl"),
         {"Ficha", "Contactos", "Enderezos", "Marca / Modelo", "Prezos", "Mapas", "Novo contacto", "Novo enderezo",
          "Editar mapas"}},
        {QStringLiteral("ca"),
         {"Fitxa", "Contactes", "Adreces", "Marca / Model", "Preus", "Mapes", "Nou contacte", "Nova adreça",
          "Editar mapes"}},
        {QStringLiteral("eu"),
         {"Fitxa", "Kontaktuak", "Helbideak", "Marka / Modeloa", "Prezioak", "Mapak", "Kontaktu berria",
          "Helbide berria", "Mapak editatu"}},
        {QStringLiteral("fr"),
         {"Fiche", "Contacts", "Adresses", "Marque / Modèle", "Prix", "Cartes", "Nouveau contact",
          "Nouvelle adresse", "Modifier les cartes"}},
        {QStringLiteral("it"),
         {"Scheda", "Contatti", "Indirizzi", "Marca / Modello", "Prezzi", "Mappe", "Nuovo contatto",
          "Nuovo indirizzo", "Modifica mappe"}},
        {QStringLiteral("nl"),
         {"Fiche", "Contacten", "Adressen", "Merk / Model", "Prijzen", "Kaarten", "Nieuw contact", "Nieuw adres",
          "Kaarten bewerken"}},
        {QStringLiteral("de"),
         {"Details", "Kontakte", "Adressen", "Marke / Modell", "Preise", "Karten", "Neuer Kontakt", "Neue Adresse",
          "Karten bearbeiten"}},
        {QStringLiteral("en"),
         {"Record", "Contacts", "Addresses", "Brand / Model", "Prices", "Maps", "New contact", "New address",
          "Edit maps"}},
    };
    return table;
}

const QStringList kTabTextKeys{QStringLiteral("record"),  QStringLiteral("contacts"),   QStringLiteral("addresses"),
                               QStringLiteral("brandModel"), QStringLiteral("prices"), QStringLiteral("maps"),
                               QStringLiteral("newContact"), QStringLiteral("newAddress"), QStringLiteral("editMaps")};

// The dialog's fields of a tab: key, the row keys its value is read from, shown only when editing.
struct DialogField
{
    QString key;
    // Row names tried in order for the field's starting value; f() fills in the key itself when
    // none are given.
    QStringList from;
    bool editingOnly = false;
};

// The fields of the add/edit dialog for each sub-tab number; numbers without a case get no fields,
// and the dialog then shows only the read-only entity code.
QList<DialogField> dialogFields(int tab)
{
    // Builds one field; with no source names given, the value is read from the column named like
    // the key.
    const auto f = [](const char *key, QStringList from = {}, bool editing = false) {
        const QString k = QString::fromLatin1(key);
        return DialogField{k, from.isEmpty() ? QStringList{k} : from, editing};
    };
    switch (tab) {
    case 1:
        return {f("Contacto", {"Contacto", "Codigo_Contacto", "Codigo"}, true), f("Nome", {"Nome", "Nome_Contacto"}),
                f("Observacoes", {"Observacoes", "Nota"}), f("Sistema"), f("Data")};
    case 2:
        return {f("Codigo_Morada", {}, true), f("Morada", {"Morada", "Morada1"}), f("Numero", {"Numero", "N"}),
                f("Morada2"), f("Localidade"), f("Pais"), f("Estado"), f("Municipio"),
                f("Codigo_Postal", {"Codigo_Postal", "CP"}), f("Descricao_Postal"), f("Vendedor"), f("Sistema")};
    case 3:
        return {f("Codigo_MM", {"Codigo_MM", "Codigo"}, true), f("Marca"), f("Modelo"), f("Observacoes"), f("Data")};
    case 4:
        return {f("Relacionado", {"Relacionado", "Entidade_Relacionada"}), f("Descricao", {"Descricao", "Nome"})};
    case 5:
        return {f("Variavel", {"Variavel", "Variável"}), f("Valor")};
    case 6:
        return {f("Nome", {"Nome", "Ficheiro"}), f("Descricao")};
    case 7:
        return {f("Utilizador", {"Utilizador", "User"}), f("Acesso")};
    case 8:
        return {f("Referencia", {"Referencia", "Referência"}), f("Tipo_Preco", {"Tipo_Preco", "Tipo_Preço"}),
                f("Preco", {"Preco", "Preço"})};
    case 9:
        return {f("Morada")};
    default:
        return {};
    }
}

// Titles are indexed by tab number; tab 0, the main record, and numbers past the list get an empty
// title.
QString dialogTitle(int tab)
{
    static const QStringList titles{QString(),  QStringLiteral("Contacto"), QStringLiteral("Morada"),
                                    QStringLiteral("Marca e Modelo"), QStringLiteral("Relacionado"),
                                    QStringLiteral("Variável"), QStringLiteral("Ficheiro"), QStringLiteral("Acesso"),
                                    QStringLiteral("Preço"), QStringLiteral("Maps")};
    return tab > 0 && tab < titles.size() ? titles.at(tab) : QString();
}

} // namespace

// A cell shows the first non-blank value among the column's row names, so rows that name the same
// data differently still fill one column.
QString SxColumn::value(const EntityRowMap &row) const
{
    return firstNonBlank(row, names);
}

// The only keys the form keeps: setField ignores any other key, openTask fills each of these, and
// values() sends them first, in this order.
const QStringList &EntityFormState::fieldKeys()
{
    static const QStringList keys{
        "Entidade",      "Nome",          "Alias",           "Contribuinte",       "Pais",
        "Actividade",    "Tipo_Preco",    "Morada1",         "Numero",             "Morada2",
        "Localidade",    "Estado",        "Municipio",       "Inscricao_Estadual", "Inscricao_Municipal",
        "Codigo_Postal", "Descricao_Postal", "Nome_Contacto", "Telefone",          "Telemovel",
        "Fax",           "E_Mail",        "Prazo_Pagamento", "Codigo_Iva_Empresa", "Tipo_Entidade",
        "Cor",           "Limite_Credito", "Desconto1",      "Desconto2",          "Vendedor",
        "Zona",          "Observacoes"};
    return keys;
}

// The tabs that can be selected; selectTabTask ignores any other number.
const QList<int> &EntityFormState::tabNumbers()
{
    static const QList<int> tabs{0, 1, 2, 3, 8, 9};
    return tabs;
}

// The tax-number validator starts as the form's own member, so checkTaxIdTask always has one to
// call.
EntityFormState::EntityFormState(QObject *parent)
    : QObject(parent)
    , m_taxIds(&m_ownTaxIds)
{
}

// The host serves lookups when no injected calls are set, and also saving, cancelling and tab
// actions.
void EntityFormState::setHost(PosEntitySearchScreenState *host)
{
    m_host = host;
    emit changed();
}

// Injected calls take precedence over the host for lookups and tab actions; saving still needs the
// host.
void EntityFormState::setCalls(Lookup lookup, Execute execute)
{
    m_lookup = std::move(lookup);
    m_execute = std::move(execute);
}

// Lookups try the injected call, then the host; with neither, the answer is an empty list, so
// every list built from it stays empty.
QCoro::Task<QList<EntityRowMap>> EntityFormState::callLookup(QString action, QString query)
{
    if (m_lookup) {
        co_return co_await m_lookup(std::move(action), std::move(query));
    }
    if (!m_host) {
        co_return QList<EntityRowMap>();
    }
    co_return co_await m_host->lookupTask(std::move(action), std::move(query));
}

// An own value wins when non-empty; otherwise the first alternative present is used. For key
// "Nome" and values {"Descricao": "ACME"} the result is "ACME". "Cor" with nothing found starts as
// "Green"; any other key starts empty.
QString EntityFormState::initialValue(const QVariantMap &values, const QString &key)
{
    const QString own = values.value(key).toString();
    if (!own.isEmpty()) {
        return own;
    }
    for (const QString &alternative : alternatives().value(key)) {
        if (values.contains(alternative)) {
            return values.value(alternative).toString();
        }
    }
    return key == QLatin1String("Cor") ? QStringLiteral("Green") : QString();
}

// Resets the whole form for a new record or an existing one: every earlier field, list, tab, error
// and dialog is dropped before the lookups are fetched again.
QCoro::Task<void> EntityFormState::openTask(QVariantMap values, bool isNew)
{
    m_isNew = isNew;
    m_fields.clear();
    for (const QString &key : fieldKeys()) {
        m_fields.insert(key, initialValue(values, key));
    }
    // An existing entity of Portugal without a tax number shows the final consumer's number;
    // taxIdHelper then names it.
    if (!isNew && m_fields.value(QStringLiteral("Contribuinte")).trimmed().isEmpty() &&
        EntityTaxIdService::countryCode(m_fields.value(QStringLiteral("Pais")).trimmed()) == QLatin1String("PT")) {
        m_fields.insert(QStringLiteral("Contribuinte"), QStringView(finalConsumer::officialNumber).toString());
    }
    const QString type = m_fields.value(QStringLiteral("Tipo_Entidade")).trimmed();
    // New entities always start with type "C"; existing ones keep their own type, or "C" when it
    // is blank.
    m_type = !isNew && !type.isEmpty() ? type : QStringLiteral("C");
    // A missing "Activo" means active and a missing "Privado" means not private.
    m_active = truthy(values.value(QStringLiteral("Activo")).toString(), true);
    m_private = truthy(values.value(QStringLiteral("Privado")).toString(), false);
    m_lookups.clear();
    m_tab = 0;
    m_tabRows.clear();
    m_tabError.clear();
    m_taxIdError.clear();
    m_checking = false;
    // Raising the counter makes any tax check still running for the previous record discard its
    // answer.
    ++m_checkCount;
    m_dialog.clear();
    emit fieldsChanged();
    emit changed();
    emit tabChanged();
    emit lookupsChanged();
    // The signals go out first, so the view can show the fields while the choice lists load.
    co_await loadLookupsTask();
}

QVariantMap EntityFormState::fields() const
{
    QVariantMap out;
    for (auto it = m_fields.cbegin(); it != m_fields.cend(); ++it) {
        out.insert(it.key(), it.value());
    }
    return out;
}

// Stores without emitting; each caller emits once after all its changes.
void EntityFormState::setFieldValue(const QString &key, const QString &text)
{
    m_fields.insert(key, text);
}

// Drops every line that starts with the VIES marker once trimmed, keeping the others in order;
// "Cliente\nIVA intracomunitário (VIES): ES1" becomes "Cliente".
QString EntityFormState::withoutViesObservation(const QString &notes)
{
    QStringList kept;
    for (const QString &line : notes.split(u'\n')) {
        if (!line.trimmed().startsWith(kVies)) {
            kept << line;
        }
    }
    return kept.join(u'\n').trimmed();
}

// Keeps the postal code up to its eleventh digit and moves the rest in front of the postal
// description. "12345678901" with "Lisboa" gives "1234567890" and "1 Lisboa"; a code with ten
// digits or fewer comes back unchanged, and so does the description.
std::pair<QString, QString> EntityFormState::splitPostalCode(const QString &code, const QString &description)
{
    int digits = 0;
    for (qsizetype i = 0; i < code.size(); ++i) {
        // Only digits are counted, so separators such as "-" or spaces do not move the cut.
        if (code.at(i).isDigit() && ++digits == 11) {
            // Trailing spaces before the cut are removed so the kept code does not end in a blank.
            const QString kept = QString(code.left(i)).remove(QRegularExpression(QStringLiteral("\\s+$")));
            const QString rest = code.mid(i).trimmed();
            QStringList parts;
            // Empty parts are left out so the description never starts or ends with a lone space.
            for (const QString &part : {rest, description}) {
                if (!part.isEmpty()) {
                    parts << part;
                }
            }
            return {kept, parts.join(u' ')};
        }
    }
    return {code, description};
}

// Unknown keys and unchanged values are ignored, so no signal goes out for them.
void EntityFormState::setField(const QString &key, const QString &text)
{
    if (!fieldKeys().contains(key) || m_fields.value(key) == text) {
        return;
    }
    setFieldValue(key, text);
    // Only a new entity has its pasted postal code split; an existing record keeps what the user
    // types.
    if (m_isNew && key == QLatin1String("Codigo_Postal") && !m_splitting) {
        m_splitting = true;
        const auto [code, description] = splitPostalCode(text, m_fields.value(QStringLiteral("Descricao_Postal")));
        setFieldValue(QStringLiteral("Codigo_Postal"), code);
        setFieldValue(QStringLiteral("Descricao_Postal"), description);
        m_splitting = false;
    }
    // A new tax number of a new entity makes the old VIES note and any check result stale: the
    // note is removed, a running check is invalidated by the counter and its error cleared.
    if (m_isNew && key == QLatin1String("Contribuinte")) {
        setFieldValue(QStringLiteral("Observacoes"), withoutViesObservation(m_fields.value(QStringLiteral("Observacoes"))));
        ++m_checkCount;
        m_checking = false;
        m_taxIdError.clear();
        emit changed();
    }
    emit fieldsChanged();
}

// Unlike setField, any key is stored, even an unchanged value, and the dependent fields below are
// reset.
void EntityFormState::choose(const QString &key, const QString &code)
{
    setFieldValue(key, code);
    // A new country invalidates state and city, so both fields and their lists are emptied before
    // the states are fetched again; for a new entity the VIES note and the check state are reset
    // as for a new tax number.
    if (key == QLatin1String("Pais")) {
        setFieldValue(QStringLiteral("Estado"), QString());
        setFieldValue(QStringLiteral("Municipio"), QString());
        m_lookups.insert(QStringLiteral("states"), {});
        m_lookups.insert(QStringLiteral("cities"), {});
        if (m_isNew) {
            setFieldValue(QStringLiteral("Observacoes"),
                          withoutViesObservation(m_fields.value(QStringLiteral("Observacoes"))));
            ++m_checkCount;
            m_checking = false;
            m_taxIdError.clear();
            emit changed();
        }
        emit fieldsChanged();
        emit lookupsChanged();
        // Fetching the states goes on to fetch the cities when finished.
        loadStatesTask();
        return;
    }
    // A new state empties the city and its list before fetching that state's cities.
    if (key == QLatin1String("Estado")) {
        setFieldValue(QStringLiteral("Municipio"), QString());
        m_lookups.insert(QStringLiteral("cities"), {});
        emit fieldsChanged();
        emit lookupsChanged();
        loadCitiesTask();
        return;
    }
    emit fieldsChanged();
}

void EntityFormState::setType(const QString &type)
{
    m_type = type;
    emit changed();
}

void EntityFormState::setActive(bool active)
{
    m_active = active;
    emit changed();
}

void EntityFormState::setPrivateEntity(bool value)
{
    m_private = value;
    emit changed();
}

// Reads the country code of the current country field, without trimming it first.
bool EntityFormState::brazil() const
{
    return EntityTaxIdService::countryCode(m_fields.value(QStringLiteral("Pais"))) == QLatin1String("BR");
}

QString EntityFormState::taxIdHelper() const
{
    // An existing Portuguese entity without a tax number carries the final consumer's; its name says whose.
    if (!m_isNew && m_fields.value(QStringLiteral("Contribuinte")) == QStringView(finalConsumer::officialNumber) &&
        EntityTaxIdService::countryCode(m_fields.value(QStringLiteral("Pais"))) == QLatin1String("PT")) {
        return m_fields.value(QStringLiteral("Nome"));
    }
    return {};
}

// Each named list becomes a list of {code, label} maps for the view.
QVariantMap EntityFormState::lookups() const
{
    QVariantMap out;
    for (auto it = m_lookups.cbegin(); it != m_lookups.cend(); ++it) {
        out.insert(it.key(), toVariant(it.value()));
    }
    return out;
}

// Replaces the whole list under that name and tells the view.
void EntityFormState::setList(const QString &name, QList<LookupValue> list)
{
    m_lookups.insert(name, std::move(list));
    emit lookupsChanged();
}

// Rows with no code under any code name are skipped; a blank label falls back to the code. A row
// {"Codigo": "PT", "Nome": "Portugal"} with code names {"Pais", "Codigo"} gives {PT, Portugal}.
QList<LookupValue> EntityFormState::lookupValues(const QList<EntityRowMap> &rows, const QStringList &codeNames,
                                                 const QStringList &labelNames)
{
    QList<LookupValue> out;
    for (const EntityRowMap &row : rows) {
        const QString code = firstNonBlank(row, codeNames);
        if (code.isEmpty()) {
            continue;
        }
        const QString label = firstNonBlank(row, labelNames);
        out.append({code, label.isEmpty() ? code : label});
    }
    return out;
}

// Puts the current value first as its own code and label when the list lacks it, so a stored value
// stays selectable. With list [{PT, Portugal}], "ES" gives [{ES, ES}, {PT, Portugal}], while "pt"
// matches without case and changes nothing.
QList<LookupValue> EntityFormState::withCurrent(QList<LookupValue> list, const QString &current)
{
    const QString value = current.trimmed();
    if (value.isEmpty()) {
        return list;
    }
    for (const LookupValue &item : list) {
        if (item.code.compare(value, Qt::CaseInsensitive) == 0) {
            return list;
        }
    }
    list.prepend({value, value});
    return list;
}

// Fetches the six main choice lists one after another, then the states and, through them, the
// cities.
QCoro::Task<void> EntityFormState::loadLookupsTask()
{
    // The form may be destroyed during any await; the guarded pointer is checked before touching
    // members again.
    QPointer<EntityFormState> self(this);
    m_lookupsLoading = true;
    emit changed();
    struct Source
    {
        const char *list;
        const char *action;
        const char *query;
        QStringList codes;
        QStringList labels;
        const char *field;
    };
    const QStringList standard = kLabelNames;
    const QList<Source> sources{
        {"countries", "Soap_Sx.Ver_Paises", "PT",
         {"Pais", "PAIS", "Country", "Codigo", "Code"}, standard, "Pais"},
        {"activities", "Soap_Sx.Ver_Actividades", "PT",
         {"Actividade", uiText("activity"), "Activity", "Codigo", "Code"}, standard, "Actividade"},
        {"entityTypes", "Soap_Sx.Ver_Tipos_Entidade", "PT",
         {"Tipo_Entidade", "Tipo", "Codigo", "Code"}, standard, "Tipo_Entidade"},
        {"priceTypes", "Soap_Sx.Ver_Tipos_Preco", "", {"Tipo_Preco", "Codigo", "Code"}, standard, "Tipo_Preco"},
        {"paymentTerms", "Soap_Sx.Ver_Prazos_Pagamento", "",
         {"Prazo_Pagamento", "Codigo", "Code"}, standard, "Prazo_Pagamento"},
        {"companyVats", "Soap_Sx.Ver_Ivas_Empresa", "",
         {"Codigo_Iva_Empresa", "Codigo", "Code"}, {"Descricao", "Description", "Iva", "Taxa"}, "Codigo_Iva_Empresa"},
    };
    for (const Source &source : sources) {
        QList<EntityRowMap> rows;
        // A failing lookup leaves its list empty, apart from the current value, and the next one
        // is still fetched.
        try {
            rows = co_await callLookup(QString::fromLatin1(source.action), QString::fromLatin1(source.query));
        } catch (const std::exception &) {
            rows.clear();
        }
        if (!self) {
            co_return;
        }
        // The entity-type list gets no current value added: its choice is m_type, not a field.
        const QString current = source.list == std::string_view("entityTypes") ? QString()
                                                                                 : field(QString::fromLatin1(source.field));
        setList(QString::fromLatin1(source.list),
                withCurrent(lookupValues(rows, source.codes, source.labels), current));
    }
    // A form with no type takes the first entity type offered.
    if (m_type.isEmpty() && !m_lookups.value(QStringLiteral("entityTypes")).isEmpty()) {
        m_type = m_lookups.value(QStringLiteral("entityTypes")).first().code;
    }
    m_lookupsLoading = false;
    emit changed();
    co_await loadStatesTask();
}

// Needs a country; without one the state and city lists stay as they are.
QCoro::Task<void> EntityFormState::loadStatesTask()
{
    const QString country = field(QStringLiteral("Pais")).trimmed();
    if (country.isEmpty()) {
        co_return;
    }
    QPointer<EntityFormState> self(this);
    QList<EntityRowMap> rows;
    try {
        rows = co_await callLookup(QStringLiteral("Soap_Sx.Ver_Estados"), country);
    } catch (const std::exception &) {
        rows.clear();
    }
    // An answer for a country that is no longer selected is dropped, so a slow reply cannot
    // overwrite the list of a newer choice.
    if (!self || field(QStringLiteral("Pais")).trimmed() != country) {
        co_return;
    }
    setList(QStringLiteral("states"),
            withCurrent(lookupValues(rows, {"Estado", "State", "Codigo", "Code"}, kLabelNames),
                        field(QStringLiteral("Estado"))));
    co_await loadCitiesTask();
}

// Cities are asked for with the query "country|state", for example "PT|Lisboa".
QCoro::Task<void> EntityFormState::loadCitiesTask()
{
    const QString country = field(QStringLiteral("Pais")).trimmed();
    const QString state = field(QStringLiteral("Estado")).trimmed();
    if (country.isEmpty() || state.isEmpty()) {
        co_return;
    }
    QPointer<EntityFormState> self(this);
    QList<EntityRowMap> rows;
    try {
        rows = co_await callLookup(QStringLiteral("Soap_Sx.Ver_Municipios"), country + u'|' + state);
    } catch (const std::exception &) {
        rows.clear();
    }
    // Dropped when either country or state changed while waiting.
    if (!self || field(QStringLiteral("Pais")).trimmed() != country || field(QStringLiteral("Estado")).trimmed() != state) {
        co_return;
    }
    setList(QStringLiteral("cities"),
            withCurrent(lookupValues(rows, {"Municipio", "Cidade", "City", "Codigo", "Code"}, kLabelNames),
                        field(QStringLiteral("Municipio"))));
}

// Checks the tax number: blank clears the error, a definite local failure sets it without any
// call, and otherwise the validator's answer decides. A checked number of a VIES country adds a
// note and fills a blank name and address.
QCoro::Task<void> EntityFormState::checkTaxIdTask()
{
    const QString country = field(QStringLiteral("Pais")).trimmed();
    const QString number = field(QStringLiteral("Contribuinte")).trimmed();
    // This check's ticket; any later check, open or tax-number change raises the counter and makes
    // this answer stale.
    const quint64 count = ++m_checkCount;
    if (number.isEmpty()) {
        m_taxIdError.clear();
        emit changed();
        co_return;
    }
    // Only a definite false rejects locally; a number that cannot be judged locally still goes to
    // the validator.
    if (EntityTaxIdService::locallyValid(country, number) == std::optional<bool>(false)) {
        m_taxIdError = uiText("taxIdInvalid");
        emit changed();
        co_return;
    }
    QPointer<EntityFormState> self(this);
    m_checking = true;
    emit changed();
    const EntityTaxIdResult result = co_await m_taxIds->validate(country, number);
    // The answer is used only when no newer check started and neither the country nor the number
    // changed meanwhile.
    if (!self || count != m_checkCount || field(QStringLiteral("Pais")).trimmed() != country ||
        field(QStringLiteral("Contribuinte")).trimmed() != number) {
        co_return;
    }
    m_checking = false;
    const QString code = EntityTaxIdService::countryCode(country);
    const QString normalized = EntityTaxIdService::normalize(country, number);
    // Checked numbers equal to either of the two fixed values below get no VIES note or filled
    // fields.
    if (result.status == EntityTaxIdStatus::invalid) {
        m_taxIdError = uiText("taxIdInvalid");
    } else if (result.status == EntityTaxIdStatus::checked && EntityTaxIdService::isViesCountry(code) &&
               normalized != QLatin1String("999999990") && normalized != QLatin1String("999999999")) {
        // The note reads the marker, a space, the country code and the normalized number joined.
        const QString line = kVies + u' ' + code + normalized;
        QString notes = field(QStringLiteral("Observacoes"));
        // The same note is never added twice, and a new one goes on its own line.
        if (!notes.contains(line)) {
            notes = notes.isEmpty() ? line : notes + u'\n' + line;
            setFieldValue(QStringLiteral("Observacoes"), notes);
        }
        // Names and addresses from the check only fill blank fields; typed text is never replaced.
        if (field(QStringLiteral("Nome")).trimmed().isEmpty() && !result.name.isEmpty()) {
            setFieldValue(QStringLiteral("Nome"), result.name);
        }
        if (field(QStringLiteral("Morada1")).trimmed().isEmpty() && !result.address.isEmpty()) {
            setFieldValue(QStringLiteral("Morada1"), result.address);
        }
        emit fieldsChanged();
    } else if (result.status == EntityTaxIdStatus::notRegistered) {
        emit notice(uiText("viesNotRegistered"), 4000);
    }
    emit changed();
}

// Gives the "required" text for a required field that is blank after trimming; otherwise an empty
// string.
QString EntityFormState::problem(const QString &key) const
{
    return kRequired.contains(key) && field(key).trimmed().isEmpty() ? uiText("required") : QString();
}

// Pairs sent on save: every form field in fieldKeys order, then each differing alias with its
// field's value, then "Type", "Activo" and "Privado".
QList<QPair<QString, QString>> EntityFormState::values() const
{
    QList<QPair<QString, QString>> out;
    for (const QString &key : fieldKeys()) {
        out.append({key, field(key)});
    }
    for (const auto &[alias, key] : aliases()) {
        if (alias != key) {
            out.append({alias, field(key)});
        }
    }
    // A new entity is always saved as type "C"; an existing one with the type chosen on the form.
    const QString type = m_isNew ? QStringLiteral("C") : m_type;
    out.append({QStringLiteral("Type"), type});
    // Tipo_Entidade is one of the fields: it carries the same type.
    for (auto &entry : out) {
        if (entry.first == QLatin1String("Tipo_Entidade")) {
            entry.second = type;
        }
    }
    // Flags go out as "1" or "0".
    out.append({QStringLiteral("Activo"), m_active ? QStringLiteral("1") : QStringLiteral("0")});
    out.append({QStringLiteral("Privado"), m_private ? QStringLiteral("1") : QStringLiteral("0")});
    return out;
}

// Saves through the host and answers whether it succeeded; failures are reported through failed()
// except when the tax check stops the save.
QCoro::Task<bool> EntityFormState::saveTask()
{
    // A second save while one is running is refused at once.
    if (m_saving) {
        co_return false;
    }
    QPointer<EntityFormState> self(this);
    // A new entity must pass the tax check first; its error is shown by the check itself.
    if (m_isNew) {
        co_await checkTaxIdTask();
        if (!self || !m_taxIdError.isEmpty()) {
            co_return false;
        }
    }
    // The first blank required field stops the save with the "required" text.
    for (const QString &key : kRequired) {
        if (!problem(key).isEmpty()) {
            emit failed(uiText("required"));
            co_return false;
        }
    }
    if (!m_host) {
        co_return false;
    }
    m_saving = true;
    emit changed();
    QString failure;
    // Only PosError is caught here; its message becomes the failure shown to the user.
    try {
        co_await m_host->saveTask(values());
    } catch (const PosError &error) {
        failure = error.message();
    }
    // With the form gone, no member is touched; the result still says whether the host saved.
    if (!self) {
        co_return failure.isEmpty();
    }
    m_saving = false;
    emit changed();
    if (!failure.isEmpty()) {
        emit failed(failure);
        co_return false;
    }
    emit saved();
    co_return true;
}

void EntityFormState::cancel()
{
    if (m_host) {
        m_host->cancelForm();
    }
}

// Tab keys take their text from the tab table in the current interface language; any other key
// goes to the interface text lookup.
QString EntityFormState::label(const QString &key)
{
    const qsizetype index = kTabTextKeys.indexOf(key);
    if (index >= 0) {
        // The language code is lowered so it matches the table keys.
        const QString language = PosText::current().locale().languageCode.toLower();
        const QStringList own = tabTexts().value(language);
        if (index < own.size()) {
            return own.at(index);
        }
        // A language missing from the table, or with a shorter list, uses the English text at the
        // same position.
        return tabTexts().value(QStringLiteral("en")).at(index);
    }
    return uiText(key.toLatin1().constData());
}

// The object name used in tab actions, such as "Soap_Sx.Criar_Morada"; tab 0 and numbers past the
// list give an empty name.
QString EntityFormState::tabObject(int tab)
{
    static const QStringList objects{QString(),        QStringLiteral("Contacto"),  QStringLiteral("Morada"),
                                     QStringLiteral("Marca_Modelo"), QStringLiteral("Relacionado"),
                                     QStringLiteral("Variavel"),     QStringLiteral("Ficheiro"),
                                     QStringLiteral("Acesso"),       QStringLiteral("Preco"), QStringLiteral("Maps")};
    return tab > 0 && tab < objects.size() ? objects.at(tab) : QString();
}

// Fixed columns per tab, each with the row names tried for its cell; a tab without fixed columns
// builds them from the rows.
QList<SxColumn> EntityFormState::columns(int tab, const QList<EntityRowMap> &rows)
{
    switch (tab) {
    case 1:
        return {{"Nome contacto", {"Nome", "Nome_Contacto", "Contacto"}},
                {"Observações", {"Observacoes", "Observação"}},
                {"Data", {"Data"}}};
    case 2:
        return {{"#", {"Codigo_Morada", "Morada"}},        {"Morada", {"Morada1", "Morada"}},
                {"N.º", {"Numero", "N"}},                  {"Morada 2", {"Morada2"}},
                {"Localidade", {"Localidade"}},            {"País", {"Pais_Descricao", "Pais"}},
                {"Cód. Postal", {"Codigo_Postal"}},        {"Descrição Postal", {"Descricao_Postal"}},
                {"Correspondência", {"Correspondencia"}}};
    case 3:
        return {{"Marca e Modelo", {"Marca_Modelo", "Marca", "Modelo"}},
                {"Observações", {"Observacoes"}},
                {"Data", {"Data"}}};
    case 4:
        return {{"Entidade", {"Relacionado", "Entidade_Relacionada"}},
                {"Nome", {"Nome", "Descricao"}},
                {"Observações", {"Observacoes"}}};
    case 5:
        return {{"Variável", {"Variavel", "Variável", "Descricao"}}, {"Valor", {"Valor"}}, {"Data", {"Data"}}};
    case 6:
        return {{"Nome", {"NOME", "Nome", "Descricao"}},
                {"Ficheiro", {"Nome_Ficheiro", "Ficheiro_Nome", "Ficheiro"}},
                {"Data", {"Data"}}};
    case 7:
        return {{"Utilizador", {"Utilizador", "User"}}, {"Acesso", {"Acesso"}}, {"Data", {"Data"}}};
    case 8:
        return {{"Referência", {"Referencia", "Referência"}},
                {"Descrição", {"Descricao", "Nome"}},
                {"Preço", {"Preco", "Preço"}},
                {"Data", {"Data"}}};
    case 9:
        return {{"Morada", {"Morada"}}, {"X", {"X"}}, {"Y", {"Y"}}};
    default:
        break;
    }
    // Unknown tabs show up to six columns named after the first row keys met, skipping "Total" and
    // repeats.
    QList<SxColumn> out;
    QStringList seen;
    for (const EntityRowMap &row : rows) {
        // The size check stops adding once six columns exist, across all rows.
        for (auto it = row.cbegin(); it != row.cend() && out.size() < 6; ++it) {
            if (it.key() != QLatin1String("Total") && !seen.contains(it.key())) {
                seen << it.key();
                out.append({it.key(), {it.key()}});
            }
        }
    }
    return out;
}

// Column labels of the selected tab, built from its cached rows.
QStringList EntityFormState::tabColumns() const
{
    QStringList out;
    for (const SxColumn &column : columns(m_tab, m_tabRows.value(m_tab))) {
        out << column.label;
    }
    return out;
}

// One list of cell texts per cached row, in the column order of tabColumns.
QVariantList EntityFormState::tabCells() const
{
    const QList<EntityRowMap> rows = m_tabRows.value(m_tab);
    const QList<SxColumn> cols = columns(m_tab, rows);
    QVariantList out;
    for (const EntityRowMap &row : rows) {
        QStringList cells;
        for (const SxColumn &column : cols) {
            cells << column.value(row);
        }
        out.append(cells);
    }
    return out;
}

// A new entity can show only the main tab; other tabs need a saved record.
QCoro::Task<void> EntityFormState::selectTabTask(int tab)
{
    if (!tabNumbers().contains(tab) || (m_isNew && tab != 0)) {
        co_return;
    }
    m_tab = tab;
    m_tabError.clear();
    emit tabChanged();
    // A tab's rows are fetched only the first time it is shown and only when the entity has a
    // code; later visits reuse the cache until a tab action clears it.
    if (tab > 0 && !m_tabRows.contains(tab) && !entityCode().trimmed().isEmpty()) {
        co_await loadTabTask(tab);
    }
}

QCoro::Task<void> EntityFormState::loadTabTask(int tab)
{
    // Tabs without an action here get an empty action name.
    static const QHash<int, QString> actions{{1, QStringLiteral("Soap_Sx.Ver_Contactos")},
                                             {2, QStringLiteral("Soap_Sx.Ver_Moradas")},
                                             {3, QStringLiteral("Soap_Sx.Ver_Marca_Modelo")},
                                             {8, QStringLiteral("Soap_Sx.Ver_Precos")},
                                             {9, QStringLiteral("Soap_Sx.Ver_Maps")}};
    QPointer<EntityFormState> self(this);
    m_tabLoading = true;
    m_tabError.clear();
    emit tabChanged();
    QList<EntityRowMap> rows;
    QString failure;
    try {
        rows = co_await callLookup(actions.value(tab), entityCode().trimmed());
    } catch (const PosError &error) {
        failure = error.message();
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!self) {
        co_return;
    }
    m_tabLoading = false;
    // Rows are cached even when the user has moved to another tab; an error is shown only if its
    // tab is still selected, and nothing is cached then, so the next visit retries.
    if (failure.isEmpty()) {
        m_tabRows.insert(tab, rows);
    } else if (m_tab == tab) {
        m_tabError = failure;
    }
    emit tabChanged();
}

// A failed lookup gives an empty option list instead of stopping the dialog.
QCoro::Task<QList<LookupValue>> EntityFormState::fetchOptions(QString action, QString query, QStringList codes)
{
    try {
        const QList<EntityRowMap> found = co_await callLookup(std::move(action), std::move(query));
        co_return lookupValues(found, codes, kLabelNames);
    } catch (const std::exception &) {
        co_return QList<LookupValue>();
    }
}

// Builds the dialog for adding a row or, with a valid row index, editing that row of the current
// tab.
QCoro::Task<void> EntityFormState::openTabDialogTask(int row)
{
    const int tab = m_tab;
    // The main tab has no dialog, a new entity has no sub-rows, and a busy dialog is left alone.
    if (tab == 0 || m_isNew || m_dialogBusy) {
        co_return;
    }
    const QList<EntityRowMap> rows = m_tabRows.value(tab);
    // An index outside the cached rows, such as -1, opens the dialog for a new row.
    const bool editing = row >= 0 && row < rows.size();
    m_dialogRow = editing ? rows.at(row) : EntityRowMap();
    QPointer<EntityFormState> self(this);

    // The lookups of the dialog's fields.
    static const QStringList stateCodes{QStringLiteral("Estado"), QStringLiteral("State"), QStringLiteral("Codigo"),
                                        QStringLiteral("Code")};
    static const QStringList cityCodes{QStringLiteral("Municipio"), QStringLiteral("Cidade"), QStringLiteral("City"),
                                       QStringLiteral("Codigo"), QStringLiteral("Code")};
    static const QStringList sellerCodes{QStringLiteral("Utilizador"), QStringLiteral("User"), QStringLiteral("Codigo"),
                                         QStringLiteral("Code")};
    static const QStringList brandCodes{QStringLiteral("Marca"), QStringLiteral("Codigo"), QStringLiteral("Code")};
    static const QStringList modelCodes{QStringLiteral("Modelo"), QStringLiteral("Codigo"), QStringLiteral("Code")};
    static const QStringList variableCodes{QStringLiteral("Variavel"), QStringLiteral("Codigo"), QStringLiteral("Code")};
    QHash<QString, QList<LookupValue>> options;
    if (tab == 2) {
        // The address's own country is preferred; a new address uses the entity's country.
        QString country = firstNonBlank(m_dialogRow, {QStringLiteral("Pais")});
        if (country.isEmpty()) {
            country = field(QStringLiteral("Pais")).trimmed();
        }
        const QString state = firstNonBlank(m_dialogRow, {QStringLiteral("Estado")});
        options.insert(QStringLiteral("Pais"), m_lookups.value(QStringLiteral("countries")));
        QList<LookupValue> states = co_await fetchOptions(QStringLiteral("Soap_Sx.Ver_Estados"), country, stateCodes);
        options.insert(QStringLiteral("Estado"), states);
        QList<LookupValue> cities =
            co_await fetchOptions(QStringLiteral("Soap_Sx.Ver_Municipios"), country + u'|' + state, cityCodes);
        options.insert(QStringLiteral("Municipio"), cities);
        QList<LookupValue> sellers = co_await fetchOptions(QStringLiteral("Soap_Sx.Ver_Vendedores"), QString(), sellerCodes);
        options.insert(QStringLiteral("Vendedor"), sellers);
    } else if (tab == 3) {
        const QString brand = firstNonBlank(m_dialogRow, {QStringLiteral("Marca")});
        QList<LookupValue> brands = co_await fetchOptions(QStringLiteral("Soap_Sx.Ver_Marcas"), QString(), brandCodes);
        options.insert(QStringLiteral("Marca"), brands);
        QList<LookupValue> models = co_await fetchOptions(QStringLiteral("Soap_Sx.Ver_Modelos"), brand, modelCodes);
        options.insert(QStringLiteral("Modelo"), models);
    } else if (tab == 5) {
        QList<LookupValue> variables =
            co_await fetchOptions(QStringLiteral("Soap_Sx.Ver_Variaveis_Disponiveis"), entityCode(), variableCodes);
        options.insert(QStringLiteral("Variavel"), variables);
    } else if (tab == 8) {
        // Price types reuse the list already loaded for the form rather than fetching again.
        options.insert(QStringLiteral("Tipo_Preco"), m_lookups.value(QStringLiteral("priceTypes")));
    }
    // The option lists took several awaits, so the form is checked before its dialog is built.
    if (!self) {
        co_return;
    }

    // The entity code always comes first and read-only, so every action carries the record it
    // belongs to.
    QVariantList fields{QVariantMap{{QStringLiteral("key"), QStringLiteral("Entidade")},
                                    {QStringLiteral("label"), QStringLiteral("Entidade")},
                                    {QStringLiteral("value"), entityCode()},
                                    {QStringLiteral("readOnly"), true},
                                    {QStringLiteral("options"), QVariantList()}}};
    for (const DialogField &f : dialogFields(tab)) {
        // Code fields appear only when editing, since a new row has no code yet.
        if (f.editingOnly && !editing) {
            continue;
        }
        const QString value = firstNonBlank(m_dialogRow, f.from);
        // "Sistema" and "Data" are read-only and get no options.
        const bool fixed = f.key == QLatin1String("Sistema") || f.key == QLatin1String("Data");
        // Fields with options get the row's value added to them when the list lacks it.
        const QList<LookupValue> list = options.contains(f.key) ? withCurrent(options.value(f.key), value)
                                                                : QList<LookupValue>();
        fields.append(QVariantMap{{QStringLiteral("key"), f.key},
                                  {QStringLiteral("label"), QString(f.key).replace(u'_', u' ')},
                                  {QStringLiteral("value"), value},
                                  {QStringLiteral("readOnly"), fixed},
                                  {QStringLiteral("options"), fixed ? QVariantList() : toVariant(list)}});
    }
    // Rows whose "Sistema" is "1" cannot be deleted.
    m_dialog = QVariantMap{{QStringLiteral("title"), dialogTitle(tab)},
                           {QStringLiteral("fields"), fields},
                           {QStringLiteral("editing"), editing},
                           {QStringLiteral("canDelete"),
                            editing && m_dialogRow.value(QStringLiteral("Sistema")).toString().trimmed() != QLatin1String("1")}};
    emit tabDialogChanged();
}

// Sends the dialog's values as a create or change of the current tab's object.
QCoro::Task<bool> EntityFormState::saveTabDialogTask(QVariantMap values)
{
    if (m_dialog.isEmpty() || m_dialogBusy) {
        co_return false;
    }
    const bool editing = m_dialog.value(QStringLiteral("editing")).toBool();
    // Editing an address gives "Soap_Sx.Alterar_Morada", adding one "Soap_Sx.Criar_Morada".
    const QString action = QStringLiteral("Soap_Sx.") + (editing ? QStringLiteral("Alterar") : QStringLiteral("Criar")) +
                           u'_' + tabObject(m_tab);
    // The entity code is set last, replacing any "Entidade" in the given values.
    values.insert(QStringLiteral("Entidade"), entityCode());
    co_return co_await runTabAction(action, values);
}

QCoro::Task<bool> EntityFormState::deleteTabDialogTask()
{
    if (m_dialog.isEmpty() || m_dialogBusy || !m_dialog.value(QStringLiteral("canDelete")).toBool()) {
        co_return false;
    }
    // A delete sends the original row as its values.
    co_return co_await runTabAction(QStringLiteral("Soap_Sx.Eliminar_") + tabObject(m_tab), m_dialogRow);
}

// Runs one tab action and, on success, closes the dialog and reloads that tab; on failure the
// dialog stays open with its values.
QCoro::Task<bool> EntityFormState::runTabAction(QString action, QVariantMap values)
{
    QPointer<EntityFormState> self(this);
    // The tab is taken at the start so the reload targets the tab the action was for, even if
    // another is selected meanwhile.
    const int tab = m_tab;
    m_dialogBusy = true;
    emit tabDialogChanged();
    QString failure;
    try {
        // Injected calls come first; with neither injected calls nor a host, no call is made and
        // the failure stays empty.
        if (m_execute) {
            co_await m_execute(action, entityCode(), values);
        } else if (m_host) {
            co_await m_host->executeTask(action, entityCode(), values);
        }
    } catch (const PosError &error) {
        failure = error.message();
    }
    if (!self) {
        co_return false;
    }
    m_dialogBusy = false;
    // Only PosError failures reach here; the dialog stays open with its failure reported.
    if (!failure.isEmpty()) {
        emit tabDialogChanged();
        emit tabDialogFailed(failure);
        co_return false;
    }
    m_dialog.clear();
    emit tabDialogChanged();
    // The cached rows are dropped so the reload shows the row as the back office now has it.
    m_tabRows.remove(tab);
    co_await loadTabTask(tab);
    co_return true;
}

// A dialog with a running action cannot be closed until the action ends.
void EntityFormState::closeTabDialog()
{
    if (m_dialogBusy) {
        return;
    }
    m_dialog.clear();
    emit tabDialogChanged();
}

} // namespace pos
