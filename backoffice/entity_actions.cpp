// The entity editor's actions: search, full record, create and update, and the reference lists
// (countries, activities, states, cities) it picks from.
#include "fiscal.h"
#include "service.h"

namespace backoffice {

namespace {

// One editable field: the element name in `EntidadeFicha` and in the detail row, its column
// and the longest text it takes.
struct EntityField
{
    const char *wire;
    const char *column;
    int maxLength;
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
    {"Codigo_Postal", "postal_code", 20},
    {"Descricao_Postal", "postal_description", 60},
    {"Nome_Contacto", "contact_name", 80},
    {"Telefone", "phone", 30},
    {"Telemovel", "mobile", 30},
    {"Fax", "fax", 30},
    {"E_Mail", "email", 120},
    {"Prazo_Pagamento", "payment_term", 10},
    {"Tipo_Entidade", "entity_type", 10},
    {"Cor", "color", 10},
    {"Vendedor", "seller", 20},
    {"Zona", "zone", 20},
    {"Observacoes", "notes", 1000},
};

const QStringList kColors = {QStringLiteral("Blue"), QStringLiteral("Green"), QStringLiteral("Yellow"),
                             QStringLiteral("Red"), QStringLiteral("Black")};

[[noreturn]] void refuse(const char *code, const QString &text)
{
    throw ActionError{QString::fromLatin1(code), text};
}

int fieldIndex(const char *wire)
{
    for (int i = 0; i < int(std::size(kFields)); ++i)
        if (qstrcmp(kFields[i].wire, wire) == 0)
            return i;
    return -1;
}

} // namespace

QHash<QString, QString> fichaValues(const SoapRequest &request)
{
    const QString prefix = QStringLiteral("EntidadeFicha/");
    QHash<QString, QString> values;
    for (const auto &[name, value] : request.nested) {
        if (!name.startsWith(prefix))
            continue;
        QString key = name.mid(prefix.size());
        if (key == QLatin1String("Email"))
            key = QStringLiteral("E_Mail");
        values.insert(key, value.trimmed());
    }
    return values;
}

void Service::writeEntityFields(const ActionContext &ctx, qint64 code, bool isNew)
{
    QHash<QString, QString> values = fichaValues(ctx.request);
    QHash<QString, QString> current;
    if (!isNew) {
        QStringList columns;
        for (const EntityField &field : kFields)
            columns << QString::fromLatin1(field.column);
        QSqlQuery row = m_db.exec(QStringLiteral("SELECT %1 FROM entity WHERE company_code = ? AND code = ?")
                                      .arg(columns.join(QStringLiteral(", "))),
                                  {ctx.company, code});
        if (!row.next())
            refuse("entidade_inexistente", QStringLiteral("A entidade %1 não existe.").arg(code));
        for (int i = 0; i < int(std::size(kFields)); ++i)
            current.insert(QString::fromLatin1(kFields[i].wire), row.value(i).toString());
    }
    const auto effective = [&](const char *wire) {
        const QString key = QString::fromLatin1(wire);
        return values.contains(key) ? values.value(key) : current.value(key);
    };

    for (const EntityField &field : kFields) {
        const QString key = QString::fromLatin1(field.wire);
        if (values.value(key).size() > field.maxLength)
            refuse("campo_demasiado_longo",
                   QStringLiteral("O campo %1 tem mais de %2 caracteres.").arg(key).arg(field.maxLength));
    }
    if (effective("Nome").isEmpty())
        refuse("nome_obrigatorio", QStringLiteral("O nome da entidade é obrigatório."));

    QString country = effective("Pais").toUpper();
    if (country.isEmpty())
        country = m_db.scalar(QStringLiteral("SELECT country FROM company WHERE code = ?"), {ctx.company}).toString();
    if (values.contains(QStringLiteral("Pais")) &&
        !m_db.scalar(QStringLiteral("SELECT 1 FROM country WHERE code = ?"), {country}).isValid())
        refuse("pais_desconhecido", QStringLiteral("País desconhecido: %1.").arg(country));
    values.insert(QStringLiteral("Pais"), country);

    const QString nif = normaliseTaxNumber(effective("Contribuinte"), country);
    if (country == QLatin1String("PT") && !nif.isEmpty() && !isValidPortugueseNif(nif))
        refuse("contribuinte_invalido", QStringLiteral("O número de contribuinte %1 não é válido.").arg(nif));
    if (!isPlaceholderTaxNumber(nif) &&
        m_db.scalar(QStringLiteral("SELECT 1 FROM entity WHERE company_code = ? AND code <> ? AND country = ? AND "
                                   "nif = ? AND active = 1"),
                    {ctx.company, code, country, nif})
            .isValid())
        refuse("contribuinte_duplicado", QStringLiteral("Já existe uma entidade com o contribuinte %1.").arg(nif));
    values.insert(QStringLiteral("Contribuinte"), nif);

    const QString state = effective("Estado");
    if (values.contains(QStringLiteral("Estado")) && !state.isEmpty() &&
        !m_db.scalar(QStringLiteral("SELECT 1 FROM region_state WHERE country = ? AND code = ?"), {country, state})
             .isValid())
        refuse("estado_desconhecido", QStringLiteral("Distrito ou estado desconhecido: %1.").arg(state));
    const QString city = effective("Municipio");
    if (values.contains(QStringLiteral("Municipio")) && !city.isEmpty() &&
        !m_db.scalar(QStringLiteral("SELECT 1 FROM city WHERE country = ? AND state = ? AND code = ?"),
                     {country, state, city})
             .isValid())
        refuse("municipio_desconhecido", QStringLiteral("Município desconhecido: %1.").arg(city));
    const QString activity = values.value(QStringLiteral("Actividade"));
    if (!activity.isEmpty() &&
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
    if (!email.isEmpty() && (!email.contains(QLatin1Char('@')) || email.contains(QLatin1Char(' '))))
        refuse("email_invalido", QStringLiteral("Endereço de correio eletrónico inválido."));

    if (isNew)
        m_db.exec(QStringLiteral("INSERT INTO entity (company_code, code, kind, name) VALUES (?, ?, 'C', ?)"),
                  {ctx.company, code, values.value(QStringLiteral("Nome"))});
    QStringList assignments;
    QVariantList bound;
    for (const EntityField &field : kFields) {
        const QString key = QString::fromLatin1(field.wire);
        if (!values.contains(key))
            continue;
        assignments << QStringLiteral("%1 = ?").arg(QString::fromLatin1(field.column));
        bound << values.value(key);
    }
    bound << ctx.company << code;
    m_db.exec(QStringLiteral("UPDATE entity SET %1 WHERE company_code = ? AND code = ?")
                  .arg(assignments.join(QStringLiteral(", "))),
              bound);
    m_db.exec(
        QStringLiteral("INSERT INTO audit (company_code, user_id, what, subject, created_at) VALUES (?, ?, ?, ?, ?)"),
        {ctx.company, ctx.user.userId, isNew ? QStringLiteral("entity-create") : QStringLiteral("entity-update"),
         QString::number(code), localTimestamp(ctx.now)});
}

QString Service::entityQuery(ActionContext &ctx)
{
    return dataSet(searchEntities(ctx, ctx.request.query().trimmed(), QStringLiteral("CS")));
}

QString Service::entityRead(ActionContext &ctx)
{
    bool ok = false;
    const qint64 code = ctx.request.query().trimmed().toLongLong(&ok);
    if (!ok)
        return dataSet({});
    QStringList columns;
    for (const EntityField &field : kFields)
        columns << QString::fromLatin1(field.column);
    QSqlQuery query =
        m_db.exec(QStringLiteral("SELECT code, kind, %1 FROM entity WHERE company_code = ? AND code = ? AND active = 1")
                      .arg(columns.join(QStringLiteral(", "))),
                  {ctx.company, code});
    if (!query.next())
        return dataSet({});
    Row row{{QStringLiteral("Entidade"), QString::number(query.value(0).toLongLong())},
            {QStringLiteral("Tipo"), query.value(1).toString()}};
    for (int i = 0; i < int(std::size(kFields)); ++i)
        row.append({QString::fromLatin1(kFields[i].wire), query.value(i + 2).toString()});
    row.append({QStringLiteral("Email"), query.value(2 + fieldIndex("E_Mail")).toString()});
    return dataSet({row});
}

QString Service::entityCreate(ActionContext &ctx)
{
    const qint64 code =
        m_db.scalar(QStringLiteral("SELECT COALESCE(MAX(code), 0) + 1 FROM entity WHERE company_code = ?"),
                    {ctx.company})
            .toLongLong();
    writeEntityFields(ctx, code, true);
    return dataSet({{{QStringLiteral("Entidade"), QString::number(code)},
                     {QStringLiteral("Codigo"), QString::number(code)},
                     {QStringLiteral("Status"), QStringLiteral("OK")},
                     {QStringLiteral("ComId"), ctx.request.comId}}});
}

QString Service::entityUpdate(ActionContext &ctx)
{
    bool ok = false;
    const qint64 code = ctx.request.query().trimmed().toLongLong(&ok);
    if (!ok)
        refuse("entidade_inexistente", QStringLiteral("Falta o código da entidade."));
    writeEntityFields(ctx, code, false);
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
    const qsizetype bar = text.indexOf(QLatin1Char('|'));
    QString country = (bar < 0 ? text : text.left(bar)).trimmed().toUpper();
    const QString state = bar < 0 ? QString() : text.mid(bar + 1).trimmed();
    if (country.isEmpty())
        country = QStringLiteral("PT");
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
        brand = m_db.scalar(QStringLiteral("SELECT code FROM brand WHERE company_code = ? AND upper(code) = upper(?)"),
                            {ctx.company, given})
                    .toString();
        if (brand.isEmpty())
            refuse("marca_desconhecida", QStringLiteral("Marca desconhecida: %1.").arg(given.left(20)));
    }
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
