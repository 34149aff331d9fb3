// The entity editor's tabs: an entity's contacts, addresses, files, equipment (brand and model),
// variable values, map records and prices, and the Criar_/Alterar_/Eliminar_ actions its tab
// dialog sends for them. The client sends these names without the "Soap_Sx." prefix; the lists
// come as Entity.Contact.Query, Entity.Address.Query, Entity.File.Query, Ver_Marca_Modelo,
// Ver_Maps and Ver_Precos. The client translates its maps list (Ver_Maps) into
// Entity.Address.Query as well, and that request cannot be told from the addresses tab's: it is
// answered with the addresses, and the map records only under Ver_Maps itself.
#include "amounts.h"
#include "service.h"

#include <QRegularExpression>

#include <cmath>
#include <optional>
#include <span>

namespace backoffice {

using Values = QHash<QString, QString>;

namespace {

// Throws an ActionError that carries the fault code and the user-facing text, so it never returns.
// Every check in this file refuses a request through here, and the throw leaves any later step of
// the action undone.
[[noreturn]] void refuse(const char *code, const QString &text)
{
    throw ActionError{QString::fromLatin1(code), text};
}

// One editable field of a record: its name in `EntidadeFicha` and in the answers, its column
// and the longest text it takes. Columns come from these fixed tables only.
struct Column
{
    // Name of the field in the `EntidadeFicha` values and in answers. It is also the key used in
    // the Values hash.
    const char *wire;
    // Column name spliced directly into the SELECT, INSERT and UPDATE statements built below.
    const char *column;
    // Compared with QString::size() in checkLengths. That check runs before the object's check
    // function, so values the check rewrites are not measured again.
    int maxLength;
};

// Gives the value a record will have after the write. A sent field wins even when it is empty;
// otherwise the stored value in `current` is used. On a create (`current` null), an absent field
// gives an empty string.
QString effective(const Values &values, const Values *current, const char *wire)
{
    const QString key = QString::fromLatin1(wire);
    if (values.contains(key) || !current)
        return values.value(key);
    return current->value(key);
}

// Counts a query as having found a row when its scalar result is a valid QVariant.
bool exists(const Database &db, const QString &sql, const QVariantList &values)
{
    return db.scalar(sql, values).isValid();
}

// An empty address passes. A non-empty one needs at least one '@' and no space, so "x" and "a b@c"
// are both refused.
void checkEmail(const QString &email)
{
    if (!email.isEmpty() && (!email.contains(QLatin1Char('@')) || email.contains(QLatin1Char(' '))))
        refuse("email_invalido", QStringLiteral("Endereço de correio eletrónico inválido."));
}

// Turns a yes/no text into "1" or "0". After trimming and lowering, only "1", "true", "sim", "s"
// and "yes" give "1". For example " Sim " gives "1", while "no", "2" and an empty text give "0".
QString flag(const QString &text)
{
    const QString t = text.trimmed().toLower();
    const bool on = t == QLatin1String("1") || t == QLatin1String("true") || t == QLatin1String("sim") ||
                    t == QLatin1String("s") || t == QLatin1String("yes");
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

// A longitude (X, up to 180) or latitude (Y, up to 90) in decimal degrees; "," is taken as ".".
void checkCoordinate(Values &values, const char *wire, double limit)
{
    // An empty or absent coordinate is left as it is, so it is stored blank.
    const QString key = QString::fromLatin1(wire);
    QString text = values.value(key);
    if (text.isEmpty())
        return;
    // Example: "-8,61" becomes "-8.61". It matches the pattern and |−8.61| ≤ 180, so "-8.61" is
    // written back. "200" also matches the pattern, but as an X it exceeds 180 and is refused.
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    // Up to three integer digits and up to eight decimals, with an optional leading minus.
    // Exponents, a plus sign and more than one separator all fail.
    static const QRegularExpression number(QStringLiteral("^-?\\d{1,3}(\\.\\d{1,8})?$"));
    if (!number.match(text).hasMatch() || std::abs(text.toDouble()) > limit)
        refuse("coordenadas_invalidas", QStringLiteral("Coordenada inválida: %1.").arg(values.value(key).left(20)));
    // The normalized text with "." replaces the sent one, so that is the form that gets stored.
    values.insert(key, text);
}

// A file name to keep: no folders, no control characters.
bool plainFileName(const QString &name)
{
    // "." and ".." are refused as well as the empty name, since they name folders rather than a
    // file.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    // Any slash, backslash or control character makes the name unusable.
    for (const QChar c : name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control)
            return false;
    return true;
}

} // namespace

// One record object of the tab dialog (Contacto, Morada, Marca_Modelo, Variavel,
// Ficheiro). Its actions are "Criar_" / "Alterar_" / "Eliminar_" + object, with the entity code
// as Query and the record in `EntidadeFicha`.
struct EntityTab
{
    // Lowercased to build the action names in addEntityTabActions, for example "Marca_Modelo"
    // becomes "criar_marca_modelo".
    const char *object;
    const char *table;     // fixed table name
    const char *keyColumn; // `code` (numbered per entity) or a text key
    const char *keyWire;   // the key's name in the record and in answers
    QStringList keyWires;  // where an update or a delete reads the key, in order
    // True: the key is an integer the server assigns as MAX(code)+1 within the entity, and it is
    // bound as a number. False: the key is text the client sends, put into stored form by
    // canonicalKey, and it must not already exist.
    bool numbered;
    // The order matters. loadRecord reads the result columns by position in this order, and
    // tabCreate binds values in the same order.
    std::span<const Column> columns;
    QList<QPair<QString, QString>> aliases; // another name → the column's name, when that is not sent
    const char *missing;                    // fault when the key names no record of the entity
    const char *missingText;                // %1 = the key
    const char *duplicate;                  // text keys: fault when the key is already taken
    const char *systemFault;                // records with `system` = 1 are not deleted; null: no such column
    const char *systemText;
    // Checks and completes the values of a new record (`current` null) or of a change.
    void (*check)(const Database &db, const ActionContext &ctx, qint64 entity, Values &values, const Values *current);
    // Text keys: the stored form of a key (refuses a blank or unknown one).
    QString (*canonicalKey)(const Database &db, const ActionContext &ctx, const QString &key);
    // After a create or an update; may be null.
    void (*afterWrite)(const Database &db, const ActionContext &ctx, qint64 entity, const QString &key,
                       const Values &values);
    // Prefix of the audit `what`. The action name is added after a dash, for example
    // "entity-file-delete".
    const char *audit;
};

namespace {

// --- Contacts ---------------------------------------------------------------------------------

constexpr Column kContactColumns[] = {
    {"Nome", "name", 80},      {"Tipo_Contacto", "contact_type", 10},
    {"Telefone", "phone", 30}, {"Telemovel", "mobile", 30},
    {"E_Mail", "email", 120},  {"Observacoes", "notes", 1000},
};

// On a create the name must be sent; on an update an absent name keeps the stored one, but an
// empty sent name is refused.
void checkContact(const Database &db, const ActionContext &ctx, qint64, Values &values, const Values *current)
{
    if (effective(values, current, "Nome").isEmpty())
        refuse("nome_obrigatorio", QStringLiteral("O nome do contacto é obrigatório."));
    // The type is checked only when sent. Its stored spelling is found by a case-insensitive match
    // within the company and replaces the sent text, so "tel" may be stored as "TEL".
    const QString type = values.value(QStringLiteral("Tipo_Contacto"));
    if (!type.isEmpty()) {
        const QString code =
            db.scalar(QStringLiteral("SELECT code FROM contact_type WHERE company_code = ? AND upper(code) = upper(?)"),
                      {ctx.company, type})
                .toString();
        if (code.isEmpty())
            refuse("tipo_contacto_desconhecido", QStringLiteral("Tipo de contacto desconhecido: %1.").arg(type));
        values.insert(QStringLiteral("Tipo_Contacto"), code);
    }
    // Checks only a sent address; on an update an absent E_Mail is not re-checked.
    checkEmail(values.value(QStringLiteral("E_Mail")));
}

// --- Addresses --------------------------------------------------------------------------------

constexpr Column kAddressColumns[] = {
    {"Morada", "address1", 120},
    {"Numero", "number", 20},
    {"Morada2", "address2", 120},
    {"Localidade", "locality", 60},
    {"Pais", "country", 2},
    {"Estado", "state", 20},
    {"Municipio", "city", 20},
    {"Codigo_Postal", "postal_code", 20},
    {"Descricao_Postal", "postal_description", 60},
    {"Vendedor", "seller", 80},
    {"Correspondencia", "correspondence", 5},
    {"X", "longitude", 20},
    {"Y", "latitude", 20},
};

// Also used for updates. There, only fields that were sent are rewritten, but checks read the
// merged value from effective.
void checkAddress(const Database &db, const ActionContext &ctx, qint64 entity, Values &values, const Values *current)
{
    if (effective(values, current, "Morada").isEmpty())
        refuse("morada_obrigatoria", QStringLiteral("A morada é obrigatória."));

    // Country, state and city are checked together whenever one of them is written.
    const QString pais = QStringLiteral("Pais"), estado = QStringLiteral("Estado"),
                  municipio = QStringLiteral("Municipio");
    // A create always runs this block. An update runs it only when Pais, Estado or Municipio is
    // sent, so stored codes that were not touched are not checked again.
    if (!current || values.contains(pais) || values.contains(estado) || values.contains(municipio)) {
        // A blank country falls back to the entity's own country. The result is looked up in
        // `country`, so an entity without a country leads to pais_desconhecido.
        QString country = effective(values, current, "Pais").toUpper();
        if (country.isEmpty())
            country = db.scalar(QStringLiteral("SELECT country FROM entity WHERE company_code = ? AND code = ?"),
                                {ctx.company, entity})
                          .toString();
        if (!exists(db, QStringLiteral("SELECT 1 FROM country WHERE code = ?"), {country}))
            refuse("pais_desconhecido", QStringLiteral("País desconhecido: %1.").arg(country));
        // The upper-cased or inherited country is always written into values, so an update that
        // sends only Estado also rewrites the country column with the value it was checked
        // against.
        values.insert(pais, country);
        const QString state = effective(values, current, "Estado");
        if (!state.isEmpty() &&
            !exists(db, QStringLiteral("SELECT 1 FROM region_state WHERE country = ? AND code = ?"), {country, state}))
            refuse("estado_desconhecido", QStringLiteral("Distrito ou estado desconhecido: %1.").arg(state));
        // The city is checked against the country and the state together. When the state is empty,
        // a city only passes if a `city` row has an empty state.
        const QString city = effective(values, current, "Municipio");
        if (!city.isEmpty() &&
            !exists(db, QStringLiteral("SELECT 1 FROM city WHERE country = ? AND state = ? AND code = ?"),
                    {country, state, city}))
            refuse("municipio_desconhecido", QStringLiteral("Município desconhecido: %1.").arg(city));
    }
    // A sent seller must exist in the company; an absent or empty one is not checked.
    const QString seller = values.value(QStringLiteral("Vendedor"));
    if (!seller.isEmpty() &&
        !exists(db, QStringLiteral("SELECT 1 FROM seller WHERE company_code = ? AND code = ?"), {ctx.company, seller}))
        refuse("vendedor_desconhecido", QStringLiteral("Vendedor desconhecido: %1.").arg(seller));
    const QString correspondence = QStringLiteral("Correspondencia");
    // On a create the flag is always set, to "0" when not sent. On an update it is normalized only
    // when sent, so writeColumns leaves the stored flag alone otherwise.
    if (values.contains(correspondence) || !current)
        values.insert(correspondence, flag(values.value(correspondence)));
    checkCoordinate(values, "X", 180);
    checkCoordinate(values, "Y", 90);
}

// An entity has one correspondence address at most: marking one clears the others.
void singleCorrespondence(const Database &db, const ActionContext &ctx, qint64 entity, const QString &key,
                          const Values &values)
{
    // Reads only the request's values. An update that does not send Correspondencia leaves the
    // other addresses untouched even if this one is already marked.
    if (values.value(QStringLiteral("Correspondencia")) == QLatin1String("1"))
        db.exec(
            QStringLiteral("UPDATE entity_address SET correspondence = 0 WHERE company_code = ? AND entity_code = ? "
                           "AND code <> ?"),
            {ctx.company, entity, key.toLongLong()});
}

// --- Files ------------------------------------------------------------------------------------

constexpr Column kFileColumns[] = {
    {"Nome_Ficheiro", "file_name", 200},
    {"Descricao", "description", 250},
};

// Used as canonicalKey for files. The name is kept exactly as sent; only an empty name or one over
// 120 characters is refused.
QString fileKey(const Database &, const ActionContext &, const QString &name)
{
    if (name.isEmpty())
        refuse("nome_obrigatorio", QStringLiteral("O nome do ficheiro é obrigatório."));
    if (name.size() > 120)
        refuse("campo_demasiado_longo", QStringLiteral("O campo Nome tem mais de 120 caracteres."));
    return name;
}

void checkFile(const Database &, const ActionContext &, qint64, Values &values, const Values *current)
{
    const QString fileName = QStringLiteral("Nome_Ficheiro");
    // Runs only on a create with no Nome_Ficheiro. The name is derived from Nome, which tabCreate
    // has already set to the canonical key, with slashes and backslashes replaced by "-". For
    // example "a/b.pdf" becomes "a-b.pdf", cut to 200 characters.
    if (!current && values.value(fileName).isEmpty()) {
        QString derived = values.value(QStringLiteral("Nome"));
        derived.replace(QLatin1Char('/'), QLatin1Char('-')).replace(QLatin1Char('\\'), QLatin1Char('-'));
        values.insert(fileName, derived.left(200));
    }
    // Checked whenever Nome_Ficheiro is present, including a derived one. An update that does not
    // send it keeps the stored name unchecked.
    if (values.contains(fileName) && !plainFileName(values.value(fileName)))
        refuse("nome_ficheiro_invalido",
               QStringLiteral("Nome de ficheiro inválido: %1.").arg(values.value(fileName).left(40)));
}

// --- Equipment by brand and model -------------------------------------------------------------

constexpr Column kBrandModelColumns[] = {
    {"Marca", "brand", 20},
    {"Modelo", "model", 20},
    {"Observacoes", "notes", 1000},
};

// The brand is resolved even when it is not sent, because the model is always checked against the
// merged brand. An update that changes only the brand fails if the current model does not belong
// to the new brand.
void checkBrandModel(const Database &db, const ActionContext &ctx, qint64, Values &values, const Values *current)
{
    const QString given = effective(values, current, "Marca");
    if (given.isEmpty())
        refuse("marca_obrigatoria", QStringLiteral("A marca é obrigatória."));
    // A case-insensitive match gives the brand's stored code, which is what the model lookup and
    // the stored value use.
    const QString brand =
        db.scalar(QStringLiteral("SELECT code FROM brand WHERE company_code = ? AND upper(code) = upper(?)"),
                  {ctx.company, given})
            .toString();
    if (brand.isEmpty())
        refuse("marca_desconhecida", QStringLiteral("Marca desconhecida: %1.").arg(given));
    // The stored spelling replaces the value only when Marca was sent. Otherwise writeColumns
    // would start writing a column the request did not touch.
    if (values.contains(QStringLiteral("Marca")))
        values.insert(QStringLiteral("Marca"), brand);
    // An empty model is allowed, so a record can name a brand alone.
    const QString model = effective(values, current, "Modelo");
    if (model.isEmpty())
        return;
    const QString code = db.scalar(QStringLiteral("SELECT code FROM brand_model WHERE company_code = ? AND brand = ? "
                                                  "AND upper(code) = upper(?)"),
                                   {ctx.company, brand, model})
                             .toString();
    if (code.isEmpty())
        refuse("modelo_desconhecido", QStringLiteral("O modelo %1 não é da marca %2.").arg(model, brand));
    if (values.contains(QStringLiteral("Modelo")))
        values.insert(QStringLiteral("Modelo"), code);
}

// --- Variable values --------------------------------------------------------------------------

constexpr Column kVariableColumns[] = {
    {"Valor", "value", 250},
};

// Used as canonicalKey for variable values. It returns the code as stored in variable_def
// (case-insensitive match), so "cor" and "COR" name the same record, and duplicates are caught on
// create.
QString variableKey(const Database &db, const ActionContext &ctx, const QString &given)
{
    if (given.isEmpty())
        refuse("variavel_obrigatoria", QStringLiteral("Falta a variável."));
    const QString code =
        db.scalar(QStringLiteral("SELECT code FROM variable_def WHERE company_code = ? AND upper(code) = upper(?)"),
                  {ctx.company, given})
            .toString();
    if (code.isEmpty())
        refuse("variavel_desconhecida", QStringLiteral("Variável desconhecida: %1.").arg(given.left(40)));
    return code;
}

// A sent empty Valor is refused on an update; an absent one keeps the stored value.
void checkVariable(const Database &, const ActionContext &, qint64, Values &values, const Values *current)
{
    if (effective(values, current, "Valor").isEmpty())
        refuse("valor_obrigatorio", QStringLiteral("O valor da variável é obrigatório."));
}

// --- Map records -------------------------------------------------------------------------------

// The maps dialog sends an address text only; X and Y stay blank unless sent.
constexpr Column kMapColumns[] = {
    {"Morada", "address", 250},
    {"X", "longitude", 20},
    {"Y", "latitude", 20},
};

// The coordinates are optional. A blank X or Y is stored blank, and a sent one is normalized the
// same way as for addresses.
void checkMap(const Database &, const ActionContext &, qint64, Values &values, const Values *current)
{
    if (effective(values, current, "Morada").isEmpty())
        refuse("morada_obrigatoria", QStringLiteral("A morada é obrigatória."));
    checkCoordinate(values, "X", 180);
    checkCoordinate(values, "Y", 90);
}

// --- The objects ------------------------------------------------------------------------------

const EntityTab kContact{
    .object = "Contacto",
    .table = "entity_contact",
    .keyColumn = "code",
    .keyWire = "Contacto",
    .keyWires = {QStringLiteral("Contacto"), QStringLiteral("Codigo_Contacto"), QStringLiteral("Codigo")},
    .numbered = true,
    .columns = kContactColumns,
    .aliases = {{QStringLiteral("Nome_Contacto"), QStringLiteral("Nome")}},
    .missing = "contacto_inexistente",
    .missingText = "O contacto %1 não existe nesta entidade.",
    .duplicate = nullptr,
    .systemFault = "contacto_de_sistema",
    .systemText = "Um contacto de sistema não pode ser eliminado.",
    .check = checkContact,
    .canonicalKey = nullptr,
    .afterWrite = nullptr,
    .audit = "entity-contact",
};

// Addresses are numbered per entity, read their key only from Codigo_Morada, and after each write
// clear the correspondence flag of the entity's other addresses.
const EntityTab kAddress{
    .object = "Morada",
    .table = "entity_address",
    .keyColumn = "code",
    .keyWire = "Codigo_Morada",
    .keyWires = {QStringLiteral("Codigo_Morada")},
    .numbered = true,
    .columns = kAddressColumns,
    .aliases = {{QStringLiteral("Morada1"), QStringLiteral("Morada")}},
    .missing = "morada_inexistente",
    .missingText = "A morada %1 não existe nesta entidade.",
    .duplicate = nullptr,
    .systemFault = "morada_de_sistema",
    .systemText = "Uma morada de sistema não pode ser eliminada.",
    .check = checkAddress,
    .canonicalKey = nullptr,
    .afterWrite = singleCorrespondence,
    .audit = "entity-address",
};

// Files are keyed by the name the client sends rather than by a number. A second create with the
// same name is refused as ficheiro_duplicado, and there is no `system` column to protect.
const EntityTab kFile{
    .object = "Ficheiro",
    .table = "entity_file",
    .keyColumn = "name",
    .keyWire = "Nome",
    .keyWires = {QStringLiteral("Nome"), QStringLiteral("Ficheiro")},
    .numbered = false,
    .columns = kFileColumns,
    .aliases = {},
    .missing = "ficheiro_inexistente",
    .missingText = "O ficheiro %1 não existe nesta entidade.",
    .duplicate = "ficheiro_duplicado",
    .systemFault = nullptr,
    .systemText = nullptr,
    .check = checkFile,
    .canonicalKey = fileKey,
    .afterWrite = nullptr,
    .audit = "entity-file",
};

// Equipment records are numbered per entity. An update or a delete also accepts the key as Codigo
// when Codigo_MM is empty.
const EntityTab kBrandModel{
    .object = "Marca_Modelo",
    .table = "entity_brand_model",
    .keyColumn = "code",
    .keyWire = "Codigo_MM",
    .keyWires = {QStringLiteral("Codigo_MM"), QStringLiteral("Codigo")},
    .numbered = true,
    .columns = kBrandModelColumns,
    .aliases = {},
    .missing = "marca_modelo_inexistente",
    .missingText = "O registo de marca e modelo %1 não existe nesta entidade.",
    .duplicate = nullptr,
    .systemFault = nullptr,
    .systemText = nullptr,
    .check = checkBrandModel,
    .canonicalKey = nullptr,
    .afterWrite = nullptr,
    .audit = "entity-brand-model",
};

// A variable value is keyed by the variable's code. An entity holds at most one value per
// variable, and a new one for a variable already set is refused as variavel_duplicada.
const EntityTab kVariable{
    .object = "Variavel",
    .table = "entity_variable",
    .keyColumn = "variable",
    .keyWire = "Variavel",
    .keyWires = {QStringLiteral("Variavel")},
    .numbered = false,
    .columns = kVariableColumns,
    .aliases = {},
    .missing = "variavel_inexistente",
    .missingText = "A variável %1 não está definida nesta entidade.",
    .duplicate = "variavel_duplicada",
    .systemFault = nullptr,
    .systemText = nullptr,
    .check = checkVariable,
    .canonicalKey = variableKey,
    .afterWrite = nullptr,
    .audit = "entity-variable",
};

// The object name "Maps" gives the actions criar_maps, alterar_maps and eliminar_maps. The records
// live in entity_map, and their list comes from mapQuery.
const EntityTab kMap{
    .object = "Maps",
    .table = "entity_map",
    .keyColumn = "code",
    .keyWire = "Codigo_Maps",
    .keyWires = {QStringLiteral("Codigo_Maps"), QStringLiteral("Codigo")},
    .numbered = true,
    .columns = kMapColumns,
    .aliases = {},
    .missing = "mapa_inexistente",
    .missingText = "O mapa %1 não existe nesta entidade.",
    .duplicate = nullptr,
    .systemFault = nullptr,
    .systemText = nullptr,
    .check = checkMap,
    .canonicalKey = nullptr,
    .afterWrite = nullptr,
    .audit = "entity-map",
};

// --- Shared steps -----------------------------------------------------------------------------

Values tabValues(const SoapRequest &request, const EntityTab &kind)
{
    // The record sent in `EntidadeFicha`, as field name to text.
    Values values = fichaValues(request);
    // An alias is copied only when the real name is absent, so a sent "Nome" wins over
    // "Nome_Contacto". The alias entry itself stays in the values.
    for (const auto &[alias, wire] : kind.aliases)
        if (!values.contains(wire) && values.contains(alias))
            values.insert(wire, values.value(alias));
    return values;
}

// Only the object's columns are measured, not its key. Absent fields have length 0 and always
// pass.
void checkLengths(const Values &values, const EntityTab &kind)
{
    for (const Column &column : kind.columns) {
        const QString key = QString::fromLatin1(column.wire);
        if (values.value(key).size() > column.maxLength)
            refuse("campo_demasiado_longo",
                   QStringLiteral("O campo %1 tem mais de %2 caracteres.").arg(key).arg(column.maxLength));
    }
}

// Gives the key as an integer for numbered objects and as text otherwise, so comparisons with
// `code` stay numeric. A non-numeric text gives 0 here, so the callers check numbered keys before
// binding them.
QVariant boundKey(const EntityTab &kind, const QString &key)
{
    return kind.numbered ? QVariant(key.toLongLong()) : QVariant(key);
}

// The record of an entity with this key, by wire name (and `Sistema` where there is one).
std::optional<Values> loadRecord(const Database &db, const QString &company, const EntityTab &kind, qint64 entity,
                                 const QString &key)
{
    // The column list comes only from the fixed tables, so the statement text never holds request
    // data; the key is bound.
    QStringList columns;
    for (const Column &column : kind.columns)
        columns << QString::fromLatin1(column.column);
    if (kind.systemFault)
        columns << QStringLiteral("system");
    QSqlQuery query =
        db.exec(QStringLiteral("SELECT %1 FROM %2 WHERE company_code = ? AND entity_code = ? AND %3 = ?")
                    .arg(columns.join(QStringLiteral(", ")), QLatin1String(kind.table), QLatin1String(kind.keyColumn)),
                {company, entity, boundKey(kind, key)});
    // Returns no value when the entity has no record with this key. This is how existingKey tells
    // a missing record, and tabCreate a duplicate.
    if (!query.next())
        return std::nullopt;
    Values values;
    int i = 0;
    for (const Column &column : kind.columns)
        values.insert(QString::fromLatin1(column.wire), query.value(i++).toString());
    // `system` is the last column selected, so `i` already points past the object's columns here.
    if (kind.systemFault)
        values.insert(QStringLiteral("Sistema"), QString::number(query.value(i).toInt()));
    return values;
}

// The key of the record an update or a delete names; refused when it names none of the entity's.
QString existingKey(const Database &db, const ActionContext &ctx, const EntityTab &kind, qint64 entity,
                    const Values &values, Values *current)
{
    // The first non-empty field among keyWires wins. For a contact, "Contacto" is read before
    // "Codigo_Contacto" and "Codigo".
    QString given;
    for (const QString &wire : kind.keyWires) {
        given = values.value(wire);
        if (!given.isEmpty())
            break;
    }
    // Built before any check so every refusal below quotes the same text, with the key cut to 40
    // characters; an empty key leaves %1 blank.
    const QString missingText = QString::fromUtf8(kind.missingText).arg(given.left(40));
    if (given.isEmpty())
        refuse(kind.missing, missingText);
    QString key = given;
    // "007" becomes "7". "0", "-3" and "abc" are refused as a missing record rather than as a
    // format error.
    if (kind.numbered) {
        bool ok = false;
        const qint64 number = given.toLongLong(&ok);
        if (!ok || number < 1)
            refuse(kind.missing, missingText);
        key = QString::number(number);
    } else if (kind.canonicalKey) {
        key = kind.canonicalKey(db, ctx, given);
    }
    // `current` is filled only after the record is found, so callers may rely on it holding the
    // stored values with every column present.
    const std::optional<Values> found = loadRecord(db, ctx.company, kind, entity, key);
    if (!found)
        refuse(kind.missing, missingText);
    // A file name is matched ignoring case: keep the stored spelling.
    if (!kind.numbered)
        key = db.scalar(QStringLiteral("SELECT %1 FROM %2 WHERE company_code = ? AND entity_code = ? AND %1 = ?")
                            .arg(QLatin1String(kind.keyColumn), QLatin1String(kind.table)),
                        {ctx.company, entity, key})
                  .toString();
    *current = *found;
    return key;
}

void writeColumns(const Database &db, const QString &company, const EntityTab &kind, qint64 entity, const QString &key,
                  const Values &values)
{
    // Only fields present in the values are written. An absent field keeps its stored value, and a
    // field sent empty clears it.
    QStringList assignments;
    QVariantList bound;
    for (const Column &column : kind.columns) {
        const QString wire = QString::fromLatin1(column.wire);
        if (!values.contains(wire))
            continue;
        assignments << QStringLiteral("%1 = ?").arg(QLatin1String(column.column));
        bound << values.value(wire);
    }
    // With nothing to write, no UPDATE runs; the caller still runs afterWrite and the audit.
    if (assignments.isEmpty())
        return;
    // The key is bound last to match the order of the placeholders in the WHERE clause.
    bound << company << entity << boundKey(kind, key);
    db.exec(QStringLiteral("UPDATE %1 SET %2 WHERE company_code = ? AND entity_code = ? AND %3 = ?")
                .arg(QLatin1String(kind.table), assignments.join(QStringLiteral(", ")), QLatin1String(kind.keyColumn)),
            bound);
}

// Records one audit row per action. `what` is the object's audit prefix joined to the action, and
// `subject` is "entity/key", for example "12/3".
void audit(const Database &db, const ActionContext &ctx, const EntityTab &kind, const char *what, qint64 entity,
           const QString &key)
{
    db.exec(
        QStringLiteral("INSERT INTO audit (company_code, user_id, what, subject, created_at) VALUES (?, ?, ?, ?, ?)"),
        {ctx.company, ctx.user.userId, QString::fromLatin1(kind.audit) + QLatin1Char('-') + QLatin1String(what),
         QStringLiteral("%1/%2").arg(entity).arg(key), localTimestamp(ctx.now)});
}

// The answer is a single row that echoes the entity, the key under the object's own key name,
// Status OK and the request's ComId.
QString done(const ActionContext &ctx, const EntityTab &kind, qint64 entity, const QString &key)
{
    return dataSet({{{QStringLiteral("Entidade"), QString::number(entity)},
                     {QString::fromLatin1(kind.keyWire), key},
                     {QStringLiteral("Status"), QStringLiteral("OK")},
                     {QStringLiteral("ComId"), ctx.request.comId}}});
}

} // namespace

// Query takes precedence over the Entidade field. When both are given and they differ, the request
// is refused, for example Query "12" with Entidade "13". The entity must also exist and be active
// in the company.
qint64 Service::requireEntity(const ActionContext &ctx, const Values &values) const
{
    const QString query = ctx.request.query().trimmed();
    const QString named = values.value(QStringLiteral("Entidade"));
    const QString text = query.isEmpty() ? named : query;
    bool ok = false;
    const qint64 code = text.toLongLong(&ok);
    // A missing or non-numeric code is refused. The text says which of the two cases it was, and
    // it quotes at most 20 characters.
    if (!ok)
        refuse("entidade_inexistente", text.isEmpty() ? QStringLiteral("Falta o código da entidade.")
                                                      : QStringLiteral("A entidade %1 não existe.").arg(text.left(20)));
    if (!query.isEmpty() && !named.isEmpty() && named.toLongLong() != code)
        refuse("entidade_divergente",
               QStringLiteral("O registo é da entidade %1, não da entidade %2.").arg(named.left(20)).arg(code));
    if (!exists(m_db, QStringLiteral("SELECT 1 FROM entity WHERE company_code = ? AND code = ? AND active = 1"),
                {ctx.company, code}))
        refuse("entidade_inexistente", QStringLiteral("A entidade %1 não existe.").arg(code));
    return code;
}

void Service::addEntityTabActions()
{
    // Three actions are registered per object, eighteen in all. Each captures a pointer to a
    // file-scope constant, which stays valid for as long as the entries do.
    for (const EntityTab *kind : {&kContact, &kAddress, &kFile, &kBrandModel, &kVariable, &kMap}) {
        const QString object = QString::fromLatin1(kind->object).toLower();
        m_actions.insert(QStringLiteral("criar_") + object,
                         ActionEntry{[kind](Service *s, ActionContext &ctx) { return s->tabCreate(ctx, *kind); },
                                     Access::Read, true});
        m_actions.insert(QStringLiteral("alterar_") + object,
                         ActionEntry{[kind](Service *s, ActionContext &ctx) { return s->tabUpdate(ctx, *kind); },
                                     Access::Read, true});
        m_actions.insert(QStringLiteral("eliminar_") + object,
                         ActionEntry{[kind](Service *s, ActionContext &ctx) { return s->tabDelete(ctx, *kind); },
                                     Access::Read, true});
    }
}

// The order matters. The key must be set in values before check runs, because checkFile derives
// the stored file name from it. check must run before the INSERT, because it rewrites values to
// their stored form.
QString Service::tabCreate(ActionContext &ctx, const EntityTab &kind)
{
    Values values = tabValues(ctx.request, kind);
    // The entity is read from the request before any field checks, so an unknown entity is
    // reported first.
    const qint64 entity = requireEntity(ctx, values);
    checkLengths(values, kind);
    QString key;
    if (kind.numbered) {
        // The next free number within the entity is MAX(code)+1, or 1 when there are none. With
        // codes 1, 2 and 5 the new one is 6, and a deleted highest code is handed out again.
        key = QString::number(m_db.scalar(QStringLiteral("SELECT COALESCE(MAX(code), 0) + 1 FROM %1 WHERE "
                                                         "company_code = ? AND entity_code = ?")
                                              .arg(QLatin1String(kind.table)),
                                          {ctx.company, entity})
                                  .toLongLong());
    } else {
        // Reads the key in the same keyWires order that existingKey uses.
        QString given;
        for (const QString &wire : kind.keyWires) {
            given = values.value(wire);
            if (!given.isEmpty())
                break;
        }
        // Reached only for text-keyed objects, each of which has a canonicalKey. It refuses a
        // blank key before the duplicate lookup.
        key = kind.canonicalKey(m_db, ctx, given);
        // The duplicate check is an exact match of the key column against the canonical key.
        if (loadRecord(m_db, ctx.company, kind, entity, key))
            refuse(kind.duplicate, QStringLiteral("A entidade já tem o registo %1.").arg(key.left(40)));
    }
    values.insert(QString::fromLatin1(kind.keyWire), key);
    kind.check(m_db, ctx, entity, values, nullptr);

    QStringList columns{QStringLiteral("company_code"), QStringLiteral("entity_code"),
                        QString::fromLatin1(kind.keyColumn), QStringLiteral("created_at")};
    // Every column is inserted. Fields the request did not send are bound as empty strings unless
    // check filled them, as it does for Correspondencia and a derived Nome_Ficheiro.
    QVariantList bound{ctx.company, entity, boundKey(kind, key), localTimestamp(ctx.now)};
    for (const Column &column : kind.columns) {
        columns << QString::fromLatin1(column.column);
        bound << values.value(QString::fromLatin1(column.wire));
    }
    // One placeholder per column, covering the four fixed ones and the object's columns.
    QStringList marks;
    for (qsizetype i = 0; i < columns.size(); ++i)
        marks << QStringLiteral("?");
    m_db.exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                  .arg(QLatin1String(kind.table), columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
              bound);
    // Runs after the INSERT so the new record exists. singleCorrespondence excludes it by its
    // code.
    if (kind.afterWrite)
        kind.afterWrite(m_db, ctx, entity, key, values);
    audit(m_db, ctx, kind, "create", entity, key);
    return done(ctx, kind, entity, key);
}

// Unlike a create, `current` holds the stored record, so the checks can use effective values while
// writeColumns writes only the fields that were sent.
QString Service::tabUpdate(ActionContext &ctx, const EntityTab &kind)
{
    Values values = tabValues(ctx.request, kind);
    const qint64 entity = requireEntity(ctx, values);
    checkLengths(values, kind);
    Values current;
    // Refuses a key that names none of this entity's records. For text keys it returns the stored
    // spelling, which the UPDATE, the audit and the answer then use.
    const QString key = existingKey(m_db, ctx, kind, entity, values, &current);
    // Puts the resolved key over whatever the client sent, so check and afterWrite see the stored
    // form.
    values.insert(QString::fromLatin1(kind.keyWire), key);
    kind.check(m_db, ctx, entity, values, &current);
    writeColumns(m_db, ctx.company, kind, entity, key, values);
    if (kind.afterWrite)
        kind.afterWrite(m_db, ctx, entity, key, values);
    audit(m_db, ctx, kind, "update", entity, key);
    return done(ctx, kind, entity, key);
}

// Deletes run no length or field checks; only the key and, for contacts and addresses, the system
// flag are checked.
QString Service::tabDelete(ActionContext &ctx, const EntityTab &kind)
{
    const Values values = tabValues(ctx.request, kind);
    const qint64 entity = requireEntity(ctx, values);
    Values current;
    const QString key = existingKey(m_db, ctx, kind, entity, values, &current);
    // A record whose `system` column is 1 is refused before anything is deleted. Objects with no
    // systemFault never load that column.
    if (kind.systemFault && current.value(QStringLiteral("Sistema")) == QLatin1String("1"))
        refuse(kind.systemFault, QString::fromUtf8(kind.systemText));
    m_db.exec(QStringLiteral("DELETE FROM %1 WHERE company_code = ? AND entity_code = ? AND %2 = ?")
                  .arg(QLatin1String(kind.table), QLatin1String(kind.keyColumn)),
              {ctx.company, entity, boundKey(kind, key)});
    audit(m_db, ctx, kind, "delete", entity, key);
    return done(ctx, kind, entity, key);
}

// --- The tab lists ----------------------------------------------------------------------------

QString Service::contactQuery(ActionContext &ctx)
{
    // Lists every contact of the entity in code order. The LEFT JOIN keeps contacts whose type is
    // unknown or empty, with an empty Descricao_Tipo_Contacto.
    const qint64 entity = requireEntity(ctx);
    QSqlQuery q = m_db.exec(
        QStringLiteral("SELECT c.code, c.name, c.contact_type, COALESCE(t.description, ''), c.phone, c.mobile, "
                       "c.email, c.notes, c.system, c.created_at FROM entity_contact c LEFT JOIN contact_type t ON "
                       "t.company_code = c.company_code AND t.code = c.contact_type WHERE c.company_code = ? AND "
                       "c.entity_code = ? ORDER BY c.code"),
        {ctx.company, entity});
    QList<Row> rows;
    while (q.next())
        rows.append({{QStringLiteral("Entidade"), QString::number(entity)},
                     {QStringLiteral("Contacto"), QString::number(q.value(0).toLongLong())},
                     {QStringLiteral("Nome"), q.value(1).toString()},
                     {QStringLiteral("Tipo_Contacto"), q.value(2).toString()},
                     {QStringLiteral("Descricao_Tipo_Contacto"), q.value(3).toString()},
                     {QStringLiteral("Telefone"), q.value(4).toString()},
                     {QStringLiteral("Telemovel"), q.value(5).toString()},
                     {QStringLiteral("E_Mail"), q.value(6).toString()},
                     {QStringLiteral("Observacoes"), q.value(7).toString()},
                     {QStringLiteral("Sistema"), QString::number(q.value(8).toInt())},
                     {QStringLiteral("Data"), q.value(9).toString()}});
    return dataSet(rows);
}

// Lists every address of the entity in code order, with the country's name and the flags as 0/1
// numbers.
QString Service::addressQuery(ActionContext &ctx)
{
    const qint64 entity = requireEntity(ctx);
    QSqlQuery q = m_db.exec(
        QStringLiteral("SELECT a.code, a.address1, a.number, a.address2, a.locality, a.country, COALESCE(c.name, ''), "
                       "a.state, a.city, a.postal_code, a.postal_description, a.seller, a.correspondence, "
                       "a.longitude, a.latitude, a.system, a.created_at FROM entity_address a LEFT JOIN country c ON "
                       "c.code = a.country WHERE a.company_code = ? AND a.entity_code = ? ORDER BY a.code"),
        {ctx.company, entity});
    QList<Row> rows;
    while (q.next())
        rows.append({{QStringLiteral("Entidade"), QString::number(entity)},
                     {QStringLiteral("Codigo_Morada"), QString::number(q.value(0).toLongLong())},
                     {QStringLiteral("Morada"), q.value(1).toString()},
                     {QStringLiteral("Morada1"), q.value(1).toString()},
                     {QStringLiteral("Numero"), q.value(2).toString()},
                     {QStringLiteral("Morada2"), q.value(3).toString()},
                     {QStringLiteral("Localidade"), q.value(4).toString()},
                     {QStringLiteral("Pais"), q.value(5).toString()},
                     {QStringLiteral("Pais_Descricao"), q.value(6).toString()},
                     {QStringLiteral("Estado"), q.value(7).toString()},
                     {QStringLiteral("Municipio"), q.value(8).toString()},
                     {QStringLiteral("Codigo_Postal"), q.value(9).toString()},
                     {QStringLiteral("Descricao_Postal"), q.value(10).toString()},
                     {QStringLiteral("Vendedor"), q.value(11).toString()},
                     {QStringLiteral("Correspondencia"), QString::number(q.value(12).toInt())},
                     {QStringLiteral("X"), q.value(13).toString()},
                     {QStringLiteral("Y"), q.value(14).toString()},
                     {QStringLiteral("Sistema"), QString::number(q.value(15).toInt())},
                     {QStringLiteral("Data"), q.value(16).toString()}});
    return dataSet(rows);
}

// Files are listed oldest first; files created at the same time are ordered by name.
QString Service::fileQuery(ActionContext &ctx)
{
    const qint64 entity = requireEntity(ctx);
    QSqlQuery q = m_db.exec(QStringLiteral("SELECT name, file_name, description, created_at FROM entity_file WHERE "
                                           "company_code = ? AND entity_code = ? ORDER BY created_at, name"),
                            {ctx.company, entity});
    QList<Row> rows;
    while (q.next())
        rows.append({{QStringLiteral("Entidade"), QString::number(entity)},
                     {QStringLiteral("Nome"), q.value(0).toString()},
                     {QStringLiteral("Nome_Ficheiro"), q.value(1).toString()},
                     {QStringLiteral("Descricao"), q.value(2).toString()},
                     {QStringLiteral("Data"), q.value(3).toString()}});
    return dataSet(rows);
}

// Lists equipment in code order. Each description falls back to its code when the brand or model
// row is missing.
QString Service::brandModelQuery(ActionContext &ctx)
{
    const qint64 entity = requireEntity(ctx);
    QSqlQuery q = m_db.exec(
        QStringLiteral("SELECT e.code, e.brand, e.model, COALESCE(b.description, e.brand), COALESCE(m.description, "
                       "e.model), e.notes, e.created_at FROM entity_brand_model e LEFT JOIN brand b ON b.company_code "
                       "= e.company_code AND b.code = e.brand LEFT JOIN brand_model m ON m.company_code = "
                       "e.company_code AND m.brand = e.brand AND m.code = e.model WHERE e.company_code = ? AND "
                       "e.entity_code = ? ORDER BY e.code"),
        {ctx.company, entity});
    QList<Row> rows;
    while (q.next())
        rows.append({{QStringLiteral("Entidade"), QString::number(entity)},
                     {QStringLiteral("Codigo_MM"), QString::number(q.value(0).toLongLong())},
                     {QStringLiteral("Marca"), q.value(1).toString()},
                     {QStringLiteral("Modelo"), q.value(2).toString()},
                     {QStringLiteral("Marca_Modelo"),
                      (q.value(3).toString() + QLatin1Char(' ') + q.value(4).toString()).trimmed()},
                     {QStringLiteral("Observacoes"), q.value(5).toString()},
                     {QStringLiteral("Data"), q.value(6).toString()}});
    return dataSet(rows);
}

// Lists the entity's map records in code order, with their coordinates as stored.
QString Service::mapQuery(ActionContext &ctx)
{
    const qint64 entity = requireEntity(ctx);
    QSqlQuery q = m_db.exec(QStringLiteral("SELECT code, address, longitude, latitude, created_at FROM entity_map "
                                           "WHERE company_code = ? AND entity_code = ? ORDER BY code"),
                            {ctx.company, entity});
    QList<Row> rows;
    while (q.next())
        rows.append({{QStringLiteral("Entidade"), QString::number(entity)},
                     {QStringLiteral("Codigo_Maps"), QString::number(q.value(0).toLongLong())},
                     {QStringLiteral("Morada"), q.value(1).toString()},
                     {QStringLiteral("X"), q.value(2).toString()},
                     {QStringLiteral("Y"), q.value(3).toString()},
                     {QStringLiteral("Data"), q.value(4).toString()}});
    return dataSet(rows);
}

QString Service::priceQuery(ActionContext &ctx)
{
    // The entity's price list (its price type); none when it has no price type.
    const qint64 entity = requireEntity(ctx);
    // An entity without a price type gives an empty text here.
    const QString priceType =
        m_db.scalar(QStringLiteral("SELECT price_type FROM entity WHERE company_code = ? AND code = ?"),
                    {ctx.company, entity})
            .toString();
    // The `<> ''` condition makes an empty price type return no rows instead of matching prices
    // stored with an empty type. Only active articles are listed, in reference order.
    QSqlQuery q = m_db.exec(
        QStringLiteral("SELECT p.reference, a.description, p.price_type, COALESCE(t.description, ''), p.price_cents "
                       "FROM article_price p JOIN article a ON a.company_code = p.company_code AND a.reference = "
                       "p.reference LEFT JOIN price_type t ON t.company_code = p.company_code AND t.code = "
                       "p.price_type WHERE p.company_code = ? AND p.price_type = ? AND p.price_type <> '' AND "
                       "a.active = 1 ORDER BY p.reference"),
        {ctx.company, priceType});
    QList<Row> rows;
    while (q.next())
        rows.append({{QStringLiteral("Entidade"), QString::number(entity)},
                     {QStringLiteral("Referencia"), q.value(0).toString()},
                     {QStringLiteral("Descricao"), q.value(1).toString()},
                     {QStringLiteral("Tipo_Preco"), q.value(2).toString()},
                     {QStringLiteral("Descricao_Tipo_Preco"), q.value(3).toString()},
                     {QStringLiteral("Preco"), formatCents(q.value(4).toLongLong())}});
    return dataSet(rows);
}

} // namespace backoffice
