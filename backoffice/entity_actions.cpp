// The entity editor's actions: search, full record, create and update, and the reference lists
// (countries, activities, states, cities) it picks from.
#include "amounts.h"
#include "fiscal.h"
#include "service.h"

#include <QRegularExpression>

#include <algorithm>
#include <optional>
#include <utility>

namespace backoffice {

namespace {

// How a field is kept: text as sent, a "1"/"0" flag, money in cents (NULL when none), or a
// percentage in basis points.
enum class FieldType { Text, Flag, Cents, Percent };

// One editable field: the element name in `EntidadeFicha` and in the detail row, its column
// and the longest text it takes.
struct EntityField
{
    // The element name read from the request, after the EntidadeFicha/ prefix, and written back in
    // the record row.
    const char *wire;
    // The column in the entity table. fieldColumns and writeEntityFields paste it straight into
    // SQL text.
    const char *column;
    // The longest accepted text. It is checked on the trimmed sent text before any conversion, so
    // it counts the characters of "12,50", not the stored basis points.
    int maxLength;
    // Selects how readBack and storedValue convert the value. It is Text when an entry does not
    // give one.
    FieldType type = FieldType::Text;
};

// Columns come from this fixed table only, never from the request.
constexpr EntityField kFields[] = {
    {"Nome", "name", 120},
    {"Alias", "alias", 60},
    {"Contribuinte", "nif", 20},
    {"Pais", "country", 2},
    {"Actividade", "activity", 20},
    {"Tipo_Preco", "price_type", 10},
    {"Morada1", "address1", 120},
    {"Numero", "number", 20},
    {"Morada2", "address2", 120},
    {"Localidade", "locality", 60},
    {"Estado", "state", 20},
    {"Municipio", "city", 20},
    {"Inscricao_Estadual", "state_registration", 30},
    {"Inscricao_Municipal", "municipal_registration", 30},
    {"Codigo_Postal", "postal_code", 20},
    {"Descricao_Postal", "postal_description", 60},
    {"Nome_Contacto", "contact_name", 80},
    {"Telefone", "phone", 30},
    {"Telemovel", "mobile", 30},
    {"Fax", "fax", 30},
    {"E_Mail", "email", 120},
    {"Prazo_Pagamento", "payment_term", 10},
    {"Codigo_Iva_Empresa", "company_vat_code", 10},
    {"Tipo_Entidade", "entity_type", 10},
    {"Cor", "color", 10},
    {"Limite_Credito", "credit_limit_cents", 20, FieldType::Cents},
    // The customer's own discount, applied to its sales.
    {"Desconto1", "discount_bp", 10, FieldType::Percent},
    {"Desconto2", "discount2_bp", 10, FieldType::Percent},
    // Sellers are named by their user name (an e-mail address), as in the address tab.
    {"Vendedor", "seller", 80},
    {"Zona", "zone", 20},
    {"Observacoes", "notes", 1000},
    {"Activo", "active", 5, FieldType::Flag},
    {"Privado", "private", 5, FieldType::Flag},
};

// The editor also sends most fields under an English name; it is read when the Portuguese one is
// absent. ("Email" is taken as "E_Mail" by fichaValues.)
constexpr std::pair<const char *, const char *> kEnglishNames[] = {
    {"Name", "Nome"},
    {"VatNumber", "Contribuinte"},
    {"Country", "Pais"},
    {"Activity", "Actividade"},
    {"Address", "Morada1"},
    {"Number", "Numero"},
    {"Address_", "Morada2"},
    {"District", "Localidade"},
    {"State", "Estado"},
    {"City", "Municipio"},
    {"StateRegistration", "Inscricao_Estadual"},
    {"MunicipalRegistration", "Inscricao_Municipal"},
    {"ZipCode", "Codigo_Postal"},
    {"Zip", "Descricao_Postal"},
    {"Contact", "Nome_Contacto"},
    {"Phone", "Telefone"},
    {"Mobile", "Telemovel"},
    {"Note", "Observacoes"},
    {"Type", "Tipo_Entidade"},
};

// The accepted colours. Input matches any of them without regard to case and is stored in the
// spelling given here.
const QStringList kColors = {QStringLiteral("Blue"), QStringLiteral("Green"), QStringLiteral("Yellow"),
                             QStringLiteral("Red"), QStringLiteral("Black")};

// Every refusal in this file goes through here. It throws an ActionError carrying a machine code
// and a message, so nothing after the call runs.
[[noreturn]] void refuse(const char *code, const QString &text)
{
    throw ActionError{QString::fromLatin1(code), text};
}

// A linear search of kFields by wire name, returning -1 when no field has that name.
int fieldIndex(const char *wire)
{
    for (int i = 0; i < int(std::size(kFields)); ++i)
        if (qstrcmp(kFields[i].wire, wire) == 0)
            return i;
    return -1;
}

// "5", "2.5", "12.75": a percentage kept in basis points, without trailing zeros.
QString formatPercent(qint64 bp)
{
    // This trims the two-decimal text produced by formatCents. For 500, "5.00" loses its zeros to
    // become "5." and then the dot to become "5". For 10000, the loop stops at the dot, so
    // "100.00" ends as "100". For 0, "0.00" ends as "0".
    QString text = formatCents(bp);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

// A stored value as the record's rows carry it.
QString readBack(const EntityField &field, const QVariant &value)
{
    // A Flag reads as 1 for any nonzero stored value. Cents read NULL as empty text, meaning no
    // credit limit. A Percent NULL converts to 0 and reads as "0". Text goes through toString.
    switch (field.type) {
    case FieldType::Flag:
        return value.toInt() ? QStringLiteral("1") : QStringLiteral("0");
    case FieldType::Cents:
        return value.isNull() ? QString() : formatCents(value.toLongLong());
    case FieldType::Percent:
        return formatPercent(value.toLongLong());
    case FieldType::Text:
        break;
    }
    return value.toString();
}

// What is stored for a value the client sent; refuses one the field cannot take.
QVariant storedValue(const EntityField &field, const QString &text)
{
    // This converts one sent, already trimmed value. writeEntityFields converts every value before
    // its INSERT and UPDATE, so a refusal thrown here leaves the entity unwritten.
    const QString name = QString::fromLatin1(field.wire);
    switch (field.type) {
    case FieldType::Text:
        return text;
    // Flags accept a fixed set of yes and no words compared without case, such as 1, true, sim or
    // s for 1. Anything else, the empty string included, is refused.
    case FieldType::Flag: {
        static const QStringList on{QStringLiteral("1"), QStringLiteral("true"), QStringLiteral("sim"),
                                    QStringLiteral("s")};
        static const QStringList off{QStringLiteral("0"), QStringLiteral("false"), QStringLiteral("não"),
                                     QStringLiteral("nao"), QStringLiteral("n")};
        if (on.contains(text, Qt::CaseInsensitive))
            return 1;
        if (off.contains(text, Qt::CaseInsensitive))
            return 0;
        refuse("indicador_invalido", QStringLiteral("O campo %1 só aceita 1 ou 0.").arg(name));
    }
    case FieldType::Cents: {
        // Empty text stores NULL, which readBack turns back into empty text.
        if (text.isEmpty())
            return QVariant(); // no limit
        // The pattern allows up to ten integer digits and an optional one or two decimals after a
        // dot or a comma, with no sign. Negative limits and "1.234" are therefore refused. The
        // match runs before parseCents, so the parse only ever receives text of this shape.
        static const QRegularExpression money(QStringLiteral("^[0-9]{1,10}([.,][0-9]{1,2})?$"));
        if (!money.match(text).hasMatch())
            refuse("limite_credito_invalido", QStringLiteral("Limite de crédito inválido: %1.").arg(text.left(20)));
        return *parseCents(text);
    }
    case FieldType::Percent: {
        // Unlike money, an empty percentage stores 0 rather than NULL.
        if (text.isEmpty())
            return 0;
        static const QRegularExpression percent(QStringLiteral("^[0-9]{1,3}([.,][0-9]{1,2})?$"));
        // parseScaled with two decimals turns the percentage into basis points, so "12,5" becomes
        // 1250. The pattern allows three integer digits, so "150" passes it but gives 15000, which
        // the 10000 (100%) bound refuses.
        const std::optional<qint64> bp = percent.match(text).hasMatch() ? parseScaled(text, 2) : std::nullopt;
        if (!bp || *bp > 10000)
            refuse("desconto_invalido",
                   QStringLiteral("O campo %1 não é uma percentagem entre 0 e 100: %2.").arg(name, text.left(20)));
        return *bp;
    }
    }
    return text;
}

// Returns column names in kFields order. Each SELECT that uses this list reads field i at result
// index i plus the number of columns selected before the list.
QStringList fieldColumns()
{
    QStringList columns;
    for (const EntityField &field : kFields)
        columns << QString::fromLatin1(field.column);
    return columns;
}

} // namespace

// Only request elements under EntidadeFicha/ are kept; the prefix is stripped and each value
// trimmed. A later element with the same name replaces an earlier one. The exception is Email,
// which is stored under E_Mail only when E_Mail is not already there, while a later E_Mail
// overwrites it.
QHash<QString, QString> fichaValues(const SoapRequest &request)
{
    const QString prefix = QStringLiteral("EntidadeFicha/");
    const QString email = QStringLiteral("E_Mail");
    QHash<QString, QString> values;
    for (const auto &[name, value] : request.nested) {
        if (!name.startsWith(prefix))
            continue;
        const QString key = name.mid(prefix.size());
        // "E_Mail" wins over "Email" when both are sent, in either order.
        if (key == QLatin1String("Email")) {
            if (!values.contains(email))
                values.insert(email, value.trimmed());
            continue;
        }
        values.insert(key, value.trimmed());
    }
    return values;
}

// Create and update share this method. It completes the sent values, validates them against the
// stored record and reference tables, then writes with one UPDATE (preceded by an INSERT for a new
// entity) and adds an audit row. values is taken by copy because it is completed and normalised in
// place.
void Service::writeEntityFields(const ActionContext &ctx, qint64 code, bool isNew, QHash<QString, QString> values)
{
    // An English name fills its Portuguese field only when that field was not sent, so Name is
    // ignored whenever Nome is present.
    for (const auto &[english, wire] : kEnglishNames) {
        const QString key = QString::fromLatin1(wire), alias = QString::fromLatin1(english);
        if (!values.contains(key) && values.contains(alias))
            values.insert(key, values.value(alias));
    }
    // For an update, current holds every stored field in its readBack text form so that checks can
    // fall back to it. For a new entity it stays empty.
    QHash<QString, QString> current;
    // A new entity is a customer, matching the 'C' written by the INSERT below. An update keeps
    // the stored kind, which the duplicate tax number check uses.
    QString kind = QStringLiteral("C");
    if (!isNew) {
        QSqlQuery row = m_db.exec(QStringLiteral("SELECT kind, %1 FROM entity WHERE company_code = ? AND code = ?")
                                      .arg(fieldColumns().join(QStringLiteral(", "))),
                                  {ctx.company, code});
        if (!row.next())
            refuse("entidade_inexistente", QStringLiteral("A entidade %1 não existe.").arg(code));
        kind = row.value(0).toString();
        for (int i = 0; i < int(std::size(kFields)); ++i)
            current.insert(QString::fromLatin1(kFields[i].wire), readBack(kFields[i], row.value(i + 1)));
    }
    // Gives the value a field will have after the write: the sent one if it was sent, even when
    // empty, and the stored one otherwise.
    const auto effective = [&](const char *wire) {
        const QString key = QString::fromLatin1(wire);
        return values.contains(key) ? values.value(key) : current.value(key);
    };

    // Only sent values are measured, so stored values are never refused for length.
    for (const EntityField &field : kFields) {
        const QString key = QString::fromLatin1(field.wire);
        if (values.value(key).size() > field.maxLength)
            refuse("campo_demasiado_longo",
                   QStringLiteral("O campo %1 tem mais de %2 caracteres.").arg(key).arg(field.maxLength));
    }
    // The check uses the effective value. A create must send Nome, and an update may omit it but
    // cannot send it empty.
    if (effective("Nome").isEmpty())
        refuse("nome_obrigatorio", QStringLiteral("O nome da entidade é obrigatório."));

    // The country is the effective one in upper case, or the company's country when the entity has
    // none.
    QString country = effective("Pais").toUpper();
    if (country.isEmpty())
        country = m_db.scalar(QStringLiteral("SELECT country FROM company WHERE code = ?"), {ctx.company}).toString();
    // Only a country that was sent is checked against the country table. A stored country or the
    // company's fallback is taken as it is.
    if (values.contains(QStringLiteral("Pais")) &&
        !m_db.scalar(QStringLiteral("SELECT 1 FROM country WHERE code = ?"), {country}).isValid())
        refuse("pais_desconhecido", QStringLiteral("País desconhecido: %1.").arg(country));
    // Pais is always inserted into values, so every write sets the country column, even when the
    // client did not send it.
    values.insert(QStringLiteral("Pais"), country);

    // The tax number is checked whatever was sent: a change of country can make it another
    // entity's, and a record switched back to active must not share it either.
    const QString nif = normaliseTaxNumber(effective("Contribuinte"), country);
    // Only Portuguese numbers get the validity test, and an empty number skips it.
    if (country == QLatin1String("PT") && !nif.isEmpty() && !isValidPortugueseNif(nif))
        refuse("contribuinte_invalido", QStringLiteral("O número de contribuinte %1 não é válido.").arg(nif));
    // A number is refused when another active entity of the same company, kind and country already
    // has it. The entity's own code is excluded from the comparison, and numbers accepted by
    // isPlaceholderTaxNumber are never compared.
    if (!isPlaceholderTaxNumber(nif) &&
        m_db.scalar(QStringLiteral("SELECT 1 FROM entity WHERE company_code = ? AND code <> ? AND kind = ? AND "
                                   "country = ? AND nif = ? AND active = 1"),
                    {ctx.company, code, kind, country, nif})
            .isValid())
        refuse("contribuinte_duplicado", QStringLiteral("Já existe uma entidade com o contribuinte %1.").arg(nif));
    // The normalised number is always written back, so Contribuinte, like Pais, appears in every
    // UPDATE.
    values.insert(QStringLiteral("Contribuinte"), nif);

    const QString state = effective("Estado");
    // A state is checked only when it is sent and not empty, and it is checked against the
    // effective country.
    if (values.contains(QStringLiteral("Estado")) && !state.isEmpty() &&
        !m_db.scalar(QStringLiteral("SELECT 1 FROM region_state WHERE country = ? AND code = ?"), {country, state})
             .isValid())
        refuse("estado_desconhecido", QStringLiteral("Distrito ou estado desconhecido: %1.").arg(state));
    const QString city = effective("Municipio");
    // A sent city must exist for the effective country and effective state together. A city sent
    // alone is therefore checked against the stored state.
    if (values.contains(QStringLiteral("Municipio")) && !city.isEmpty() &&
        !m_db.scalar(QStringLiteral("SELECT 1 FROM city WHERE country = ? AND state = ? AND code = ?"),
                     {country, state, city})
             .isValid())
        refuse("municipio_desconhecido", QStringLiteral("Município desconhecido: %1.").arg(city));
    // "00" is the editor's "no activity" of a new entity.
    const QString activity = values.value(QStringLiteral("Actividade"));
    // Activity, price type, payment term and VAT code are read from the sent values only, so only
    // what was sent is checked, and an empty value is always accepted.
    if (!activity.isEmpty() && activity != QLatin1String("00") &&
        !m_db.scalar(QStringLiteral("SELECT 1 FROM activity WHERE code = ?"), {activity}).isValid())
        refuse("actividade_desconhecida", QStringLiteral("Atividade desconhecida: %1.").arg(activity));
    const QString priceType = values.value(QStringLiteral("Tipo_Preco"));
    if (!priceType.isEmpty() &&
        !m_db.scalar(QStringLiteral("SELECT 1 FROM price_type WHERE company_code = ? AND code = ?"),
                     {ctx.company, priceType})
             .isValid())
        refuse("tipo_preco_desconhecido", QStringLiteral("Tipo de preço desconhecido: %1.").arg(priceType));
    const QString paymentTerm = values.value(QStringLiteral("Prazo_Pagamento"));
    if (!paymentTerm.isEmpty() &&
        !m_db.scalar(QStringLiteral("SELECT 1 FROM payment_term WHERE company_code = ? AND code = ?"),
                     {ctx.company, paymentTerm})
             .isValid())
        refuse("prazo_pagamento_desconhecido", QStringLiteral("Prazo de pagamento desconhecido: %1.").arg(paymentTerm));
    const QString vatCode = values.value(QStringLiteral("Codigo_Iva_Empresa"));
    if (!vatCode.isEmpty() &&
        !m_db.scalar(QStringLiteral("SELECT 1 FROM vat_code WHERE company_code = ? AND code = ?"),
                     {ctx.company, vatCode})
             .isValid())
        refuse("codigo_iva_desconhecido", QStringLiteral("Código de IVA desconhecido: %1.").arg(vatCode));

    // A sent colour is replaced by its spelling in kColors, so "blue" is stored as Blue. An empty
    // colour is refused.
    if (values.contains(QStringLiteral("Cor"))) {
        const QString given = values.value(QStringLiteral("Cor"));
        const auto found = std::find_if(kColors.cbegin(), kColors.cend(), [&](const QString &color) {
            return color.compare(given, Qt::CaseInsensitive) == 0;
        });
        if (found == kColors.cend())
            refuse("cor_invalida", QStringLiteral("Cor inválida: %1.").arg(given.left(20)));
        values.insert(QStringLiteral("Cor"), *found);
    } else if (isNew) {
        values.insert(QStringLiteral("Cor"), QStringLiteral("Green"));
    }
    const QString email = values.value(QStringLiteral("E_Mail"));
    // This is a minimal shape check: an '@' must be present and no space.
    if (!email.isEmpty() && (!email.contains(QLatin1Char('@')) || email.contains(QLatin1Char(' '))))
        refuse("email_invalido", QStringLiteral("Endereço de correio eletrónico inválido."));

    // The SET list is built in kFields order from the fields present in values. Each converted
    // value is appended to bound in the same order, so placeholders and values line up. The list
    // is never empty, because Pais and Contribuinte are always present.
    QStringList assignments;
    QVariantList bound;
    for (const EntityField &field : kFields) {
        const QString key = QString::fromLatin1(field.wire);
        if (!values.contains(key))
            continue;
        assignments << QStringLiteral("%1 = ?").arg(QString::fromLatin1(field.column));
        bound << storedValue(field, values.value(key));
    }
    // A new row is created with only company, code, kind and name. The UPDATE that follows writes
    // every field, the name included.
    if (isNew)
        m_db.exec(QStringLiteral("INSERT INTO entity (company_code, code, kind, name) VALUES (?, ?, 'C', ?)"),
                  {ctx.company, code, values.value(QStringLiteral("Nome"))});
    // Company and code go last, to fill the WHERE placeholders after the SET ones.
    bound << ctx.company << code;
    m_db.exec(QStringLiteral("UPDATE entity SET %1 WHERE company_code = ? AND code = ?")
                  .arg(assignments.join(QStringLiteral(", "))),
              bound);
    // Each successful write adds one audit row, recording the user, the action and the entity
    // code.
    m_db.exec(
        QStringLiteral("INSERT INTO audit (company_code, user_id, what, subject, created_at) VALUES (?, ?, ?, ?, ?)"),
        {ctx.company, ctx.user.userId, isNew ? QStringLiteral("entity-create") : QStringLiteral("entity-update"),
         QString::number(code), localTimestamp(ctx.now)});
}

std::optional<Row> Service::entityRecord(const QString &company, qint64 code) const
{
    // The result columns are 0 code and 1 kind, followed by the fields in kFields order from index
    // 2.
    QSqlQuery query =
        m_db.exec(QStringLiteral("SELECT code, kind, %1 FROM entity WHERE company_code = ? AND code = ?")
                      .arg(fieldColumns().join(QStringLiteral(", "))),
                  {company, code});
    if (!query.next())
        return std::nullopt;
    Row row{{QStringLiteral("Entidade"), QString::number(query.value(0).toLongLong())},
            {QStringLiteral("Tipo"), query.value(1).toString()}};
    for (int i = 0; i < int(std::size(kFields)); ++i)
        row.append({QString::fromLatin1(kFields[i].wire), readBack(kFields[i], query.value(i + 2))});
    // The address appears twice, as E_Mail and again as Email. The second copy is read straight
    // from the E_Mail column, at offset 2 plus that field's index, without readBack.
    row.append({QStringLiteral("Email"), query.value(2 + fieldIndex("E_Mail")).toString()});
    return row;
}

QString Service::entityQuery(ActionContext &ctx)
{
    // The search's short rows, completed with the rest of each record.
    QList<Row> rows = searchEntities(ctx, ctx.request.query().trimmed(), QStringLiteral("CS"));
    // The first cell of each search row is taken as the entity code. Cells the search row already
    // has keep their values, and the record only adds names that are missing. A row whose record
    // is not found stays short.
    for (Row &row : rows) {
        const std::optional<Row> record = entityRecord(ctx.company, row.value(0).second.toLongLong());
        if (!record)
            continue;
        for (const auto &cell : *record) {
            const bool present = std::any_of(row.cbegin(), row.cend(),
                                             [&](const auto &existing) { return existing.first == cell.first; });
            if (!present)
                row.append(cell);
        }
    }
    return dataSet(rows);
}

QString Service::entityRead(ActionContext &ctx)
{
    // Inactive records are read too (Activo 0), so that the editor can switch them back on.
    bool ok = false;
    const qint64 code = ctx.request.query().trimmed().toLongLong(&ok);
    // A query that is not a number gives an empty data set, the same reply that an unknown number
    // gets through entityRecord.
    if (!ok)
        return dataSet({});
    const std::optional<Row> record = entityRecord(ctx.company, code);
    return dataSet(record ? QList<Row>{*record} : QList<Row>{});
}

QString Service::entityCreate(ActionContext &ctx)
{
    // The new code is the company's highest entity code plus one, so the first entity gets 1.
    const qint64 code =
        m_db.scalar(QStringLiteral("SELECT COALESCE(MAX(code), 0) + 1 FROM entity WHERE company_code = ?"),
                    {ctx.company})
            .toLongLong();
    // A refusal thrown by writeEntityFields propagates out of this action, and the reply below is
    // not built.
    writeEntityFields(ctx, code, true, fichaValues(ctx.request));
    // The new code is returned twice, as Entidade and Codigo, and the request's ComId is echoed
    // back.
    return dataSet({{{QStringLiteral("Entidade"), QString::number(code)},
                     {QStringLiteral("Codigo"), QString::number(code)},
                     {QStringLiteral("Status"), QStringLiteral("OK")},
                     {QStringLiteral("ComId"), ctx.request.comId}}});
}

QString Service::entityUpdate(ActionContext &ctx)
{
    bool ok = false;
    const qint64 code = ctx.request.query().trimmed().toLongLong(&ok);
    // A missing or non-numeric code is refused here. A numeric code with no record is refused
    // inside writeEntityFields.
    if (!ok)
        refuse("entidade_inexistente", QStringLiteral("Falta o código da entidade."));
    writeEntityFields(ctx, code, false, fichaValues(ctx.request));
    return dataSet({{{QStringLiteral("Entidade"), QString::number(code)},
                     {QStringLiteral("Status"), QStringLiteral("OK")},
                     {QStringLiteral("ComId"), ctx.request.comId}}});
}

QString Service::lookupCountry(ActionContext &)
{
    QSqlQuery query = m_db.exec(QStringLiteral("SELECT code, name FROM country ORDER BY name"));
    QList<Row> rows;
    while (query.next())
        rows.append({{QStringLiteral("Pais"), query.value(0).toString()},
                     {QStringLiteral("Descricao"), query.value(1).toString()}});
    return dataSet(rows);
}

QString Service::lookupActivity(ActionContext &)
{
    QSqlQuery query = m_db.exec(QStringLiteral("SELECT code, description FROM activity ORDER BY description"));
    QList<Row> rows;
    while (query.next())
        rows.append({{QStringLiteral("Actividade"), query.value(0).toString()},
                     {QStringLiteral("Descricao"), query.value(1).toString()}});
    return dataSet(rows);
}

QString Service::lookupState(ActionContext &ctx)
{
    QString country = ctx.request.query().trimmed().toUpper();
    // An empty query lists the states of PT.
    if (country.isEmpty())
        country = QStringLiteral("PT");
    QSqlQuery query =
        m_db.exec(QStringLiteral("SELECT code, name FROM region_state WHERE country = ? ORDER BY code"), {country});
    QList<Row> rows;
    while (query.next())
        rows.append({{QStringLiteral("Estado"), query.value(0).toString()},
                     {QStringLiteral("Descricao"), query.value(1).toString()},
                     {QStringLiteral("Pais"), country}});
    return dataSet(rows);
}

QString Service::lookupCity(ActionContext &ctx)
{
    // "country|state"; the country alone lists every city of the country.
    const QString text = ctx.request.query().trimmed();
    // The text is split at the first bar. "es|28" gives country ES and state 28, and "ES" alone
    // lists all of its cities. "|28" keeps state 28, with the country defaulting to PT.
    const qsizetype bar = text.indexOf(QLatin1Char('|'));
    QString country = (bar < 0 ? text : text.left(bar)).trimmed().toUpper();
    const QString state = bar < 0 ? QString() : text.mid(bar + 1).trimmed();
    if (country.isEmpty())
        country = QStringLiteral("PT");
    // The state is bound twice: an empty state makes the first test true and disables the filter.
    QSqlQuery query = m_db.exec(QStringLiteral("SELECT code, name, state FROM city WHERE country = ? AND "
                                               "(? = '' OR state = ?) ORDER BY name"),
                                {country, state, state});
    QList<Row> rows;
    while (query.next())
        rows.append({{QStringLiteral("Municipio"), query.value(0).toString()},
                     {QStringLiteral("Descricao"), query.value(1).toString()},
                     {QStringLiteral("Estado"), query.value(2).toString()},
                     {QStringLiteral("Pais"), country}});
    return dataSet(rows);
}

QString Service::lookupVat(ActionContext &ctx)
{
    // Codes are listed highest rate first, then by code.
    QSqlQuery query = m_db.exec(
        QStringLiteral("SELECT code, description, rate_bp FROM vat_code WHERE company_code = ? ORDER BY rate_bp DESC, "
                       "code"),
        {ctx.company});
    QList<Row> rows;
    while (query.next()) {
        const int rateBp = query.value(2).toInt();
        rows.append({{QStringLiteral("Codigo_Iva_Empresa"), query.value(0).toString()},
                     {QStringLiteral("Descricao"), query.value(1).toString()},
                     {QStringLiteral("Taxa"),
                      QStringLiteral("%1.%2").arg(rateBp / 100).arg(rateBp % 100, 2, 10, QLatin1Char('0'))}});
    }
    return dataSet(rows);
}

QString Service::lookupEntityType(ActionContext &)
{
    // The two kinds the entity table holds.
    return dataSet({{{QStringLiteral("Tipo_Entidade"), QStringLiteral("C")},
                     {QStringLiteral("Descricao"), QStringLiteral("Cliente")}},
                    {{QStringLiteral("Tipo_Entidade"), QStringLiteral("S")},
                     {QStringLiteral("Descricao"), QStringLiteral("Fornecedor")}}});
}

namespace {

// A per-company list of codes and descriptions; `table` is one of the fixed list tables.
QList<Row> codeList(const Database &db, const QString &company, const char *table, const char *codeName)
{
    // The table name is pasted into the SQL text, so callers pass fixed names only, here
    // contact_type and brand. codeName is the element name the codes are sent under. Rows are
    // ordered by description, then by code.
    QSqlQuery query =
        db.exec(QStringLiteral("SELECT code, description FROM %1 WHERE company_code = ? ORDER BY description, code")
                    .arg(QLatin1String(table)),
                {company});
    QList<Row> rows;
    while (query.next())
        rows.append({{QString::fromLatin1(codeName), query.value(0).toString()},
                     {QStringLiteral("Descricao"), query.value(1).toString()}});
    return rows;
}

} // namespace

QString Service::lookupPaymentTerm(ActionContext &ctx)
{
    // Terms are ordered by number of days, shortest first, then by code.
    QSqlQuery query = m_db.exec(
        QStringLiteral("SELECT code, description, days FROM payment_term WHERE company_code = ? ORDER BY days, code"),
        {ctx.company});
    QList<Row> rows;
    while (query.next())
        rows.append({{QStringLiteral("Prazo_Pagamento"), query.value(0).toString()},
                     {QStringLiteral("Descricao"), query.value(1).toString()},
                     {QStringLiteral("Dias"), QString::number(query.value(2).toInt())}});
    return dataSet(rows);
}

QString Service::lookupContactType(ActionContext &ctx)
{
    return dataSet(codeList(m_db, ctx.company, "contact_type", "Tipo_Contacto"));
}

QString Service::lookupPriceType(ActionContext &ctx)
{
    QSqlQuery query = m_db.exec(
        QStringLiteral("SELECT code, description FROM price_type WHERE company_code = ? ORDER BY code"), {ctx.company});
    QList<Row> rows;
    while (query.next())
        rows.append({{QStringLiteral("Tipo_Preco"), query.value(0).toString()},
                     {QStringLiteral("Descricao"), query.value(1).toString()}});
    return dataSet(rows);
}

QString Service::lookupBrand(ActionContext &ctx)
{
    return dataSet(codeList(m_db, ctx.company, "brand", "Marca"));
}

QString Service::lookupModel(ActionContext &ctx)
{
    // The models of one brand (the query), or of every brand when the query is empty.
    const QString given = ctx.request.query().trimmed();
    QString brand;
    if (!given.isEmpty()) {
        // The brand is matched without regard to case and replaced by its stored code, so the
        // model filter below uses the exact spelling. An unknown brand is refused rather than
        // returning an empty list.
        brand = m_db.scalar(QStringLiteral("SELECT code FROM brand WHERE company_code = ? AND upper(code) = upper(?)"),
                            {ctx.company, given})
                    .toString();
        if (brand.isEmpty())
            refuse("marca_desconhecida", QStringLiteral("Marca desconhecida: %1.").arg(given.left(20)));
    }
    // An empty brand, which comes from an empty query, disables the brand filter.
    QSqlQuery query =
        m_db.exec(QStringLiteral("SELECT code, description, brand FROM brand_model WHERE company_code = ? "
                                 "AND (? = '' OR brand = ?) ORDER BY brand, description, code"),
                  {ctx.company, brand, brand});
    QList<Row> rows;
    while (query.next())
        rows.append({{QStringLiteral("Modelo"), query.value(0).toString()},
                     {QStringLiteral("Descricao"), query.value(1).toString()},
                     {QStringLiteral("Marca"), query.value(2).toString()}});
    return dataSet(rows);
}

QString Service::lookupVariable(ActionContext &ctx)
{
    // The variables still free for one entity (the query), or all of them when the query is empty.
    qint64 entity = -1;
    if (!ctx.request.query().trimmed().isEmpty())
        entity = requireEntity(ctx);
    // A variable is listed unless the entity already has a row for it in entity_variable. With -1
    // bound, no entity made by entityCreate can match, since its codes start at 1.
    QSqlQuery query = m_db.exec(
        QStringLiteral("SELECT code, description FROM variable_def d WHERE company_code = ? AND NOT EXISTS (SELECT 1 "
                       "FROM entity_variable v WHERE v.company_code = d.company_code AND v.entity_code = ? AND "
                       "v.variable = d.code) ORDER BY description, code"),
        {ctx.company, entity});
    QList<Row> rows;
    while (query.next())
        rows.append({{QStringLiteral("Variavel"), query.value(0).toString()},
                     {QStringLiteral("Descricao"), query.value(1).toString()}});
    return dataSet(rows);
}

} // namespace backoffice
