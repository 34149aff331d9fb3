// The salesperson screen: the customer card (create or update a customer), the customer's delivery addresses, the
// city lookup by state code or name, and the order taken line by line and closed into an order document (NE).
#include "amounts.h"
#include "fiscal.h"
#include "service.h"
#include "text_search.h"

namespace backoffice {

namespace {

// Throws ActionError with the code as Latin-1 text and the user message. Every refusal in these
// actions goes through here, and since it never returns, nothing after a refuse call runs.
[[noreturn]] void refuse(const char *code, const QString &text)
{
    throw ActionError{QString::fromLatin1(code), text};
}

// A code sent as text: blank is 0; anything but digits is refused as an unknown entity.
qint64 entityCodeOf(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return 0;
    // Examples: " 42 " gives 42, blank or only spaces gives 0, and "4x" or "-3" is refused. The
    // refusal message shows at most the first 20 characters of the text.
    bool ok = false;
    const qint64 code = trimmed.toLongLong(&ok);
    // A negative code is refused as well, so callers can read 0 as "no code" and any other result
    // as a real, non-negative code.
    if (!ok || code < 0)
        refuse("entidade_inexistente", QStringLiteral("A entidade %1 não existe.").arg(trimmed.left(20)));
    return code;
}

// A state of a country named by its code or its name (accents and case ignored); empty when none matches.
QString stateCode(const Database &db, const QString &country, const QString &given)
{
    // Every state of the country is read in code order and compared here after folding, so the
    // first state whose code or its name matches is the one returned.
    QSqlQuery states =
        db.exec(QStringLiteral("SELECT code, name FROM region_state WHERE country = ? ORDER BY code"), {country});
    const QString wanted = folded(given.trimmed());
    while (states.next())
        if (folded(states.value(0).toString()) == wanted || folded(states.value(1).toString()) == wanted)
            return states.value(0).toString();
    return {};
}

// A city named by its code or name, within the state when one is given; (state, city) codes, empty when none.
QPair<QString, QString> cityCode(const Database &db, const QString &country, const QString &state, const QString &given)
{
    // The "? = ''" test binds the state twice. An empty state drops the filter and searches the
    // whole country, ordered by state and then code, so a name shared by cities in two states
    // resolves to the city in the lowest state code.
    QSqlQuery cities =
        db.exec(QStringLiteral("SELECT state, code, name FROM city WHERE country = ? AND (? = '' OR state = ?) "
                               "ORDER BY state, code"),
                {country, state, state});
    const QString wanted = folded(given.trimmed());
    while (cities.next())
        if (folded(cities.value(1).toString()) == wanted || folded(cities.value(2).toString()) == wanted)
            return {cities.value(0).toString(), cities.value(1).toString()};
    return {};
}

// "Rua das Flores 12, Armazém 3, 4050-262 Porto": street and number, second line, postal code and place.
QString addressLine(const QString &street, const QString &number, const QString &line2, const QString &postalCode,
                    const QString &postalDescription, const QString &locality)
{
    // The postal description names the place when it is set, otherwise the locality does. Example:
    // locality "Gaia", description "Porto", code "4400" gives "..., Gaia, 4400 Porto". With the
    // description blank, the place is "Gaia" and the locality is not repeated.
    const QString place = postalDescription.trimmed().isEmpty() ? locality.trimmed() : postalDescription.trimmed();
    // Trimming the joined street and number drops the separating space when either of them is
    // blank.
    QStringList parts{(street.trimmed() + QLatin1Char(' ') + number.trimmed()).trimmed(), line2.trimmed()};
    if (!locality.trimmed().isEmpty() && locality.trimmed() != place)
        parts << locality.trimmed();
    parts << (postalCode.trimmed() + QLatin1Char(' ') + place).trimmed();
    // Parts left empty, such as a blank second line, are dropped. An all-blank address therefore
    // gives an empty string, which customerAddresses uses to leave out the own address.
    parts.removeAll(QString());
    return parts.join(QStringLiteral(", "));
}

// The elements of the customer card and the record field each one writes. A field marked `keepWhenBlank` is one
// the card does not show (or not for every country): sent blank, it leaves the stored value alone.
struct CardField
{
    // Name of the element in the request.
    const char *wire;
    // Key under which the value goes into the map handed to writeEntityFields.
    const char *field;
    bool keepWhenBlank = false;
};

// Read in array order into a QHash. When both names of one field are sent, such as
// StateRegistration and Inscricao_Estadual, the later entry in this list wins. Elements absent
// from the request never reach the hash, whatever keepWhenBlank says.
constexpr CardField kCardFields[] = {
    {"Country", "Pais", true},
    {"Name", "Nome"},
    {"Alias", "Alias"},
    {"Activity", "Actividade"},
    {"VatNumber", "Contribuinte"},
    {"Address", "Morada1"},
    {"Number", "Numero"},
    {"Address_", "Morada2", true},
    {"District", "Localidade"},
    {"ZipCode", "Codigo_Postal"},
    {"Zip", "Descricao_Postal"},
    {"Contact", "Nome_Contacto"},
    {"Phone", "Telefone"},
    {"Mobile", "Telemovel"},
    {"Email", "E_Mail"},
    {"Note", "Observacoes"},
    {"StateRegistration", "Inscricao_Estadual", true},
    {"Inscricao_Estadual", "Inscricao_Estadual", true},
    {"MunicipalRegistration", "Inscricao_Municipal", true},
    {"Inscricao_Municipal", "Inscricao_Municipal", true},
    {"Color", "Cor", true},
    {"Cor", "Cor", true},
};

// Where an order goes: the customer and one of its delivery addresses.
struct OrderTarget
{
    qint64 entity = 0;
    // 0 is the customer's own address from the entity record; other codes are entity_address
    // codes.
    int addressCode = 0;
    // Text built by addressLine. It is stored on the order and later becomes the document's
    // customer address.
    QString address;
};

} // namespace

QString Service::readCity(ActionContext &ctx)
{
    // The query part carries the country code, upper-cased; a blank query means PT.
    QString country = ctx.request.query().trimmed().toUpper();
    if (country.isEmpty())
        country = QStringLiteral("PT");
    const QString given = ctx.request.value(QStringLiteral("State")).trimmed();
    const QString state = given.isEmpty() ? QString() : stateCode(m_db, country, given);
    QList<Row> rows;
    // Without this early return, the empty state would drop the filter below and list every city
    // of the country.
    if (!given.isEmpty() && state.isEmpty())
        return dataSet(rows); // a state the country does not have
    // Unlike cityCode, this orders cities by name, and each row also echoes the country.
    QSqlQuery query = m_db.exec(QStringLiteral("SELECT code, name, state FROM city WHERE country = ? AND "
                                               "(? = '' OR state = ?) ORDER BY name"),
                                {country, state, state});
    while (query.next())
        rows.append({{QStringLiteral("Municipio"), query.value(0).toString()},
                     {QStringLiteral("Descricao"), query.value(1).toString()},
                     {QStringLiteral("Estado"), query.value(2).toString()},
                     {QStringLiteral("Pais"), country}});
    return dataSet(rows);
}

QList<QPair<int, QString>> Service::customerAddresses(const QString &company, qint64 entityCode) const
{
    // The own address comes first, as code 0 and only when it is not blank, followed by
    // entity_address rows in code order. The list is empty when the code is not an active customer
    // of the company.
    QList<QPair<int, QString>> out;
    QSqlQuery record = m_db.exec(QStringLiteral("SELECT address1, number, address2, postal_code, postal_description, "
                                                "locality FROM entity WHERE company_code = ? AND code = ? AND "
                                                "kind = 'C' AND active = 1"),
                                 {company, entityCode});
    if (!record.next())
        return out;
    // from is the column index of address1. The six address columns are read one after another, so
    // both queries must keep this column order.
    const auto line = [](const QSqlQuery &q, int from) {
        return addressLine(q.value(from).toString(), q.value(from + 1).toString(), q.value(from + 2).toString(),
                           q.value(from + 3).toString(), q.value(from + 4).toString(), q.value(from + 5).toString());
    };
    const QString own = line(record, 0);
    if (!own.isEmpty())
        out.append({0, own});
    QSqlQuery tab = m_db.exec(QStringLiteral("SELECT code, address1, number, address2, postal_code, "
                                             "postal_description, locality FROM entity_address WHERE company_code = ? "
                                             "AND entity_code = ? ORDER BY code"),
                              {company, entityCode});
    while (tab.next())
        out.append({tab.value(0).toInt(), line(tab, 1)});
    return out;
}

QString Service::readAddress(ActionContext &ctx)
{
    // The Entity element wins over the query part. Either passes through entityCodeOf, so a
    // non-numeric code is refused before the lookup.
    QString text = ctx.request.value(QStringLiteral("Entity")).trimmed();
    if (text.isEmpty())
        text = ctx.request.query().trimmed();
    const qint64 entity = entityCodeOf(text);
    // Only active customers of the caller's company are listed; any other code is refused rather
    // than answered with an empty set.
    if (!m_db.scalar(QStringLiteral("SELECT 1 FROM entity WHERE company_code = ? AND code = ? AND kind = 'C' AND "
                                    "active = 1"),
                     {ctx.company, entity})
             .isValid())
        refuse("entidade_inexistente", QStringLiteral("O cliente %1 não existe.").arg(entity));
    QList<Row> rows;
    for (const auto &[code, address] : customerAddresses(ctx.company, entity))
        rows.append({{QStringLiteral("Codigo_Morada"), QString::number(code)},
                     {QStringLiteral("Morada"), address},
                     {QStringLiteral("Entidade"), QString::number(entity)}});
    return dataSet(rows);
}

// Creates (code 0) or updates a customer from the salesperson's card, with the rules of the entity editor.
QString Service::saveEntity(ActionContext &ctx)
{
    const SoapRequest &request = ctx.request;
    // The code may come from the query part, the Entity element, or both. Example: query 15 with
    // Entity 15, or query blank with Entity 15, both save customer 15, while query 15 with Entity
    // 16 is refused.
    const qint64 byQuery = entityCodeOf(request.query());
    const qint64 byEntity = entityCodeOf(request.value(QStringLiteral("Entity")));
    if (byQuery != 0 && byEntity != 0 && byQuery != byEntity)
        refuse("entidade_divergente",
               QStringLiteral("O registo é da entidade %1, não da entidade %2.").arg(byEntity).arg(byQuery));
    const QString type = request.value(QStringLiteral("Type")).trimmed();
    // A blank Type is accepted and treated as C.
    if (!type.isEmpty() && type.compare(QLatin1String("C"), Qt::CaseInsensitive) != 0)
        refuse("tipo_entidade_invalido", QStringLiteral("Esta ficha grava clientes (tipo C)."));
    qint64 code = byQuery != 0 ? byQuery : byEntity;
    const bool isNew = code == 0;
    QString storedCountry;
    if (!isNew) {
        // The existing record is looked up without the active test, so an inactive customer can
        // still be updated here. Its stored country is kept for the state and city lookups when
        // the card sends none.
        storedCountry = m_db.scalar(QStringLiteral("SELECT country FROM entity WHERE company_code = ? AND code = ? "
                                                   "AND kind = 'C'"),
                                    {ctx.company, code})
                            .toString();
        if (storedCountry.isEmpty())
            refuse("entidade_inexistente", QStringLiteral("O cliente %1 não existe.").arg(code));
    }

    QHash<QString, QString> values;
    for (const CardField &field : kCardFields) {
        const QString wire = QString::fromLatin1(field.wire);
        // An element that is not sent stays out of values entirely. An element sent blank clears
        // its field unless the field is marked keepWhenBlank.
        if (!request.has(wire))
            continue;
        const QString value = request.value(wire).trimmed();
        if (value.isEmpty() && field.keepWhenBlank)
            continue;
        values.insert(QString::fromLatin1(field.field), value);
    }

    // State and city come as codes, or as the names the card shows when its lists were not loaded.
    QString country = values.value(QStringLiteral("Pais")).toUpper();
    // The country falls back to the company's for a new customer and to the stored one otherwise.
    // This fallback only drives the lookups below; Pais is written only when the card sent it
    // non-blank.
    if (country.isEmpty())
        country =
            isNew ? m_db.scalar(QStringLiteral("SELECT country FROM company WHERE code = ?"), {ctx.company}).toString()
                  : storedCountry;
    const QString stateGiven = request.value(QStringLiteral("State")).trimmed();
    const QString cityGiven = request.value(QStringLiteral("City")).trimmed();
    QString state;
    if (!stateGiven.isEmpty()) {
        // An unknown state is refused rather than ignored, so a mistyped name never clears the
        // stored state.
        state = stateCode(m_db, country, stateGiven);
        if (state.isEmpty())
            refuse("estado_desconhecido",
                   QStringLiteral("Distrito ou estado desconhecido: %1.").arg(stateGiven.left(40)));
    }
    QString city;
    if (!cityGiven.isEmpty()) {
        // The city is searched within the resolved state, or across the whole country when no
        // state was given, and its state then replaces the given one. Example: City "Porto" sent
        // alone sets both Estado and Municipio from the city row.
        const auto found = cityCode(m_db, country, state, cityGiven);
        if (found.second.isEmpty())
            refuse("municipio_desconhecido", QStringLiteral("Município desconhecido: %1.").arg(cityGiven.left(40)));
        state = found.first;
        city = found.second;
    }
    // Both columns are written whenever either element is present. Sending State without City
    // therefore stores an empty Municipio, and sending both blank clears both.
    if (request.has(QStringLiteral("State")) || request.has(QStringLiteral("City"))) {
        values.insert(QStringLiteral("Estado"), state);
        values.insert(QStringLiteral("Municipio"), city);
    }

    // A new code is one past the highest code the company has in entity, whatever the kind; a
    // company's first entity gets 1.
    if (isNew)
        code = m_db.scalar(QStringLiteral("SELECT COALESCE(MAX(code), 0) + 1 FROM entity WHERE company_code = ?"),
                           {ctx.company})
                   .toLongLong();
    writeEntityFields(ctx, code, isNew, values);
    // The tax number in the reply is read back from the stored record after writeEntityFields, not
    // echoed from the card.
    const QString nif =
        m_db.scalar(QStringLiteral("SELECT nif FROM entity WHERE company_code = ? AND code = ?"), {ctx.company, code})
            .toString();
    return dataSet({{{QStringLiteral("Entidade"), QString::number(code)},
                     {QStringLiteral("Nome"), values.value(QStringLiteral("Nome"))},
                     {QStringLiteral("Contribuinte"), nif},
                     {QStringLiteral("Status"), QStringLiteral("OK")},
                     {QStringLiteral("ComId"), request.comId}}});
}

namespace {

// The customer and delivery address of a SaveRequest or CloseRequest; refuses anything else.
OrderTarget orderTarget(const ActionContext &ctx, const QList<QPair<int, QString>> &addresses, qint64 entity)
{
    OrderTarget target;
    target.entity = entity;
    const QString addressText = ctx.request.value(QStringLiteral("Address")).trimmed();
    bool ok = false;
    // A non-numeric Address leaves ok false, so it matches no candidate, not even code 0, which
    // toInt returns on failure.
    const int code = addressText.toInt(&ok);
    for (const auto &[candidate, text] : addresses) {
        if (ok && candidate == code) {
            target.addressCode = candidate;
            target.address = text;
            return target;
        }
    }
    // Reached when no address matched, including when the list is empty. refuse never returns, so
    // no return statement follows.
    refuse("morada_inexistente",
           QStringLiteral("A morada %1 não é uma morada do cliente %2.").arg(addressText.left(20)).arg(entity));
}

} // namespace

// Adds one line to the salesperson's open order for the customer and address, opening one when there is none.
QString Service::saveRequest(ActionContext &ctx)
{
    const SoapRequest &request = ctx.request;
    // Only "Encomenda" requests are taken, with case ignored; the refusal shows at most 20
    // characters of what was sent.
    if (request.query().trimmed().compare(QLatin1String("Encomenda"), Qt::CaseInsensitive) != 0)
        refuse("tipo_pedido_invalido", QStringLiteral("Pedido desconhecido: %1.").arg(request.query().left(20)));
    const qint64 entity = entityCodeOf(request.value(QStringLiteral("Entity")));
    // A blank Entity comes back from entityCodeOf as 0 and is refused here as no customer chosen.
    if (entity == 0)
        refuse("cliente_obrigatorio", QStringLiteral("Escolha o cliente da encomenda."));
    if (!m_db.scalar(QStringLiteral("SELECT 1 FROM entity WHERE company_code = ? AND code = ? AND kind = 'C' AND "
                                    "active = 1"),
                     {ctx.company, entity})
             .isValid())
        refuse("entidade_inexistente", QStringLiteral("O cliente %1 não existe.").arg(entity));
    // The address must be one of the customer's current addresses, and its text is taken from the
    // records, not from the request.
    const OrderTarget target = orderTarget(ctx, customerAddresses(ctx.company, entity), entity);

    const QString product = request.value(QStringLiteral("Product")).trimmed();
    const auto article = findArticle(ctx.company, product);
    if (!article)
        refuse("artigo_inexistente", QStringLiteral("Artigo inexistente ou inativo: %1.").arg(product.left(40)));
    const auto qty = parseMilli(request.value(QStringLiteral("Qty")).trimmed());
    // The quantity must be positive and at most 999999000 in parseMilli's scale, and text that
    // parseMilli cannot read is refused too.
    if (!qty || *qty <= 0 || *qty > 999999000)
        refuse("quantidade_invalida", QStringLiteral("Quantidade inválida."));
    const QString priceText = request.value(QStringLiteral("Price")).trimmed();
    // A blank price counts as 0, which means no agreed price.
    const auto price = priceText.isEmpty() ? std::optional<qint64>(0) : parseCents(priceText);
    if (!price || *price < 0)
        refuse("preco_invalido", QStringLiteral("Preço inválido."));
    const QString discountText = request.value(QStringLiteral("Discount")).trimmed();
    const auto discount = discountText.isEmpty() ? std::optional<qint64>(0) : parseMilli(discountText);
    // The discount is in parseMilli's scale, like the quantity, and is capped at 100000.
    if (!discount || *discount < 0 || *discount > 100000)
        refuse("desconto_invalido", QStringLiteral("Desconto inválido."));
    QString unit = request.value(QStringLiteral("Type")).trimmed();
    // The unit defaults to "Un" and may be at most 10 characters.
    if (unit.isEmpty())
        unit = QStringLiteral("Un");
    if (unit.size() > 10)
        refuse("unidade_invalida", QStringLiteral("Unidade inválida."));

    // A price of 0 takes the customer's price and own discount; a price given is the price agreed, and a
    // discount given applies to it.
    const auto [listPrice, customerDiscount] =
        customerPrice(ctx.company, article->reference, article->priceCents, entity);
    // Example: with price and discount both blank, and customerPrice giving 1250 cents and 5000,
    // the line takes 1250 and 5000. With a given price of 990 cents and no discount, it takes 990
    // and 0, and the customer's own discount is ignored.
    const qint64 unitCents = *price > 0 ? *price : listPrice;
    const qint64 discountMp = *discount > 0 ? *discount : (*price > 0 ? 0 : customerDiscount);
    // The line gross is stored on the line. Their sum is the order total and later the document
    // gross.
    const qint64 gross = lineGross(*qty, unitCents, discountMp);

    const QString now = localTimestamp(ctx.now);
    // The open order is keyed by company, salesperson, customer and address, in state A. Two
    // salespeople taking orders for the same customer and address therefore keep separate orders.
    QVariant order = m_db.scalar(QStringLiteral("SELECT id FROM sales_order WHERE company_code = ? AND user_id = ? AND "
                                                "entity_code = ? AND address_code = ? AND state = 'A'"),
                                 {ctx.company, ctx.user.userId, entity, target.addressCode});
    // The first line of an order creates the order, storing the address text, and RETURNING id
    // hands its id to the line insert.
    if (!order.isValid())
        order = m_db.scalar(QStringLiteral("INSERT INTO sales_order (company_code, user_id, entity_code, address_code, "
                                           "address, opened_at) VALUES (?, ?, ?, ?, ?, ?) RETURNING id"),
                            {ctx.company, ctx.user.userId, entity, target.addressCode, target.address, now});
    // Line numbers start at 1 in each order and are one past the highest used so far.
    const int lineNo =
        m_db.scalar(QStringLiteral("SELECT COALESCE(MAX(line_no), 0) + 1 FROM sales_order_line WHERE order_id = ?"),
                    {order})
            .toInt();
    // The article's VAT code, rate, SAF-T class and law are copied onto the line, so closing the
    // order uses the values from when the line was taken.
    m_db.exec(QStringLiteral("INSERT INTO sales_order_line (order_id, line_no, reference, description, unit, "
                             "qty_milli, unit_cents, discount_mp, vat_code, rate_bp, saft_class, law, gross_cents, "
                             "comid, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
              {order, lineNo, article->reference, article->description, unit, *qty, unitCents, discountMp,
               article->vatCode, article->rateBp, article->saftClass, article->law, gross, request.comId, now});
    // The sum is read after the insert, so the reported total includes this line.
    const qint64 orderTotal =
        m_db.scalar(QStringLiteral("SELECT SUM(gross_cents) FROM sales_order_line WHERE order_id = ?"), {order})
            .toLongLong();
    return dataSet({{{QStringLiteral("Status"), QStringLiteral("OK")},
                     {QStringLiteral("ComId"), request.comId},
                     {QStringLiteral("Encomenda"), QString::number(order.toLongLong())},
                     {QStringLiteral("Linha"), QString::number(lineNo)},
                     {QStringLiteral("Referencia"), article->reference},
                     {QStringLiteral("Quantidade"), formatQuantity(*qty)},
                     {QStringLiteral("Preco"), formatCents(unitCents)},
                     {QStringLiteral("Valor_Linha_Total"), formatCents(gross)},
                     {QStringLiteral("Total_Encomenda"), formatCents(orderTotal)}}});
}

// Closes the salesperson's open order for the customer and address into an order document (NE) of the company:
// numbered in its first active series, with ATCUD, signature chain and QR code like every issued document, the
// delivery address kept as the document's customer address. A closed order takes no more lines: the next line
// for that customer and address opens a new order.
QString Service::closeRequest(ActionContext &ctx)
{
    const SoapRequest &request = ctx.request;
    if (request.query().trimmed().compare(QLatin1String("Encomenda"), Qt::CaseInsensitive) != 0)
        refuse("tipo_pedido_invalido", QStringLiteral("Pedido desconhecido: %1.").arg(request.query().left(20)));
    const qint64 entity = entityCodeOf(request.value(QStringLiteral("Entity")));
    bool addressOk = false;
    const int addressCode = request.value(QStringLiteral("Address")).trimmed().toInt(&addressOk);
    // A non-numeric Address is searched as -1 instead of the 0 that toInt returns, so it cannot
    // fall through to the customer's own address. A blank Entity searches for customer 0.
    QSqlQuery orderQuery = m_db.exec(
        QStringLiteral("SELECT id, address, opened_at FROM sales_order WHERE company_code = ? AND user_id = ? AND "
                       "entity_code = ? AND address_code = ? AND state = 'A'"),
        {ctx.company, ctx.user.userId, entity, addressOk ? addressCode : -1});
    if (!orderQuery.next())
        refuse("encomenda_inexistente",
               QStringLiteral("Não há encomenda aberta para o cliente %1 nesta morada.").arg(entity));
    const qint64 order = orderQuery.value(0).toLongLong();
    const QString deliveryAddress = orderQuery.value(1).toString();
    const QString openedAt = orderQuery.value(2).toString();

    // The NE type supplies the reported code, which picks the series and forms the unique id, and
    // the SAF-T type. An empty SAF-T type issues the document without ATCUD, signature or QR.
    QSqlQuery type = m_db.exec(QStringLiteral("SELECT code, reported_code, COALESCE(saft_type, '') FROM doc_type "
                                              "WHERE company_code = ? AND code = 'NE' AND active = 1"),
                               {ctx.company});
    if (!type.next())
        refuse("tipo_documento_desconhecido", QStringLiteral("A empresa não emite notas de encomenda."));
    const QString docType = type.value(0).toString();
    const QString reported = type.value(1).toString();
    const QString saftType = type.value(2).toString();
    // The active series that sorts first for the reported code is used; its next_number and
    // last_hash drive the numbering and the chain.
    QSqlQuery seriesQuery = m_db.exec(QStringLiteral("SELECT series, next_number, validation_code, last_hash FROM "
                                                     "doc_series WHERE company_code = ? AND doc_type = ? AND "
                                                     "active = 1 ORDER BY series LIMIT 1"),
                                      {ctx.company, reported});
    if (!seriesQuery.next())
        refuse("erro_talao_serie_nula", QStringLiteral("Não há série ativa para as notas de encomenda."));
    const QString series = seriesQuery.value(0).toString();
    const int number = seriesQuery.value(1).toInt();
    const QString validationCode = seriesQuery.value(2).toString();
    const QString previousHash = seriesQuery.value(3).toString();
    const bool fiscalIdentity = !saftType.isEmpty();
    // A fiscal series with no validation code is refused before anything is written.
    if (fiscalIdentity && validationCode.isEmpty())
        refuse("erro_alterar_documento_erro_numeracao",
               QStringLiteral("A série não tem código de validação: a numeração não pode ser atribuída."));

    // Copy of one order line, held so the lines can be written after the document header, once the
    // totals are known.
    struct Line
    {
        int lineNo;
        QString reference, description;
        qint64 qty, unit, discount;
        int rateBp;
        QString saftClass, law;
        qint64 gross;
    };
    QList<Line> lines;
    QSqlQuery lineQuery = m_db.exec(QStringLiteral("SELECT line_no, reference, description, qty_milli, unit_cents, "
                                                   "discount_mp, rate_bp, saft_class, law, gross_cents FROM "
                                                   "sales_order_line WHERE order_id = ? ORDER BY line_no"),
                                    {order});
    // gross adds up the stored line totals, while listGross recomputes each line with discount 0,
    // so their difference is the document discount. Example: listGross 2000 and gross 1800 store a
    // discount_cents of 200.
    qint64 gross = 0, listGross = 0;
    QList<VatInputLine> vatInput;
    while (lineQuery.next()) {
        const Line line{lineQuery.value(0).toInt(),      lineQuery.value(1).toString(),
                        lineQuery.value(2).toString(),   lineQuery.value(3).toLongLong(),
                        lineQuery.value(4).toLongLong(), lineQuery.value(5).toLongLong(),
                        lineQuery.value(6).toInt(),      lineQuery.value(7).toString(),
                        lineQuery.value(8).toString(),   lineQuery.value(9).toLongLong()};
        lines.append(line);
        gross += line.gross;
        listGross += lineGross(line.qty, line.unit, 0);
        vatInput.append({line.rateBp, line.saftClass, line.law, line.gross});
    }
    // VAT is grouped by summariseVat from each line's rate, class, law and gross. vatTotal adds
    // the groups, and the document's net is gross minus vatTotal.
    const QList<VatSummaryLine> vat = summariseVat(vatInput);
    qint64 vatTotal = 0;
    for (const VatSummaryLine &group : vat)
        vatTotal += group.vatCents;

    QSqlQuery customer =
        m_db.exec(QStringLiteral("SELECT name, nif, email, country FROM entity WHERE company_code = ? AND code = ?"),
                  {ctx.company, entity});
    // The customer row is read without the active test, so a customer made inactive after the
    // order was opened still closes.
    customer.next();
    const QString customerCountry = customer.value(3).toString();
    QString nif = normaliseTaxNumber(customer.value(1).toString(), customerCountry);
    // A customer without a tax number that normaliseTaxNumber accepts gets the fixed number
    // 999999990 on the ticket, the document and the QR code.
    if (nif.isEmpty())
        nif = QStringLiteral("999999990");
    QSqlQuery company = m_db.exec(QStringLiteral("SELECT nif, tax_region FROM company WHERE code = ?"), {ctx.company});
    company.next();

    // Example: reported "NE", series "A" and number 7 give the unique id "NE A/7", and the ATCUD
    // is the validation code, a dash and 7.
    const QString uniqueId = reported + QLatin1Char(' ') + series + QLatin1Char('/') + QString::number(number);
    const QString atcud = fiscalIdentity ? validationCode + QLatin1Char('-') + QString::number(number) : QString();
    QString signature, hash4, qr;
    if (fiscalIdentity) {
        // The signature covers the issue time (passed twice), the unique id, the gross total and
        // the series' previous hash, which chains each document to the one before it in the same
        // series. hash4 is taken from the signature for the QR payload.
        signature = m_signer.sign(hashMessage(ctx.now, ctx.now, uniqueId, gross, previousHash));
        hash4 = hashCharacters(signature);
        QrInput input;
        input.issuerNif = company.value(0).toString();
        input.customerNif = nif;
        input.customerCountry = customerCountry;
        input.saftType = saftType;
        input.date = ctx.now.date();
        input.uniqueId = uniqueId;
        input.atcud = atcud;
        input.taxRegion = company.value(1).toString();
        input.vat = vat;
        input.totalVatCents = vatTotal;
        input.grossCents = gross;
        input.hash4 = hash4;
        input.certificateNumber = m_options.certificateNumber;
        qr = fiscalQrPayload(input);
    }
    // The number is consumed and the chain moved on in one update. A non-fiscal document keeps the
    // previous hash, so the next fiscal document chains past it.
    m_db.exec(QStringLiteral("UPDATE doc_series SET next_number = next_number + 1, last_hash = ? WHERE "
                             "company_code = ? AND doc_type = ? AND series = ?"),
              {fiscalIdentity ? signature : previousHash, ctx.company, reported, series});

    // Every document has the id of the ticket it was issued from; an order's is a closed record made for it, so
    // the ids of tickets and documents stay one sequence.
    const QString issued = localTimestamp(ctx.now);
    // The ticket row is created first because its id becomes the document's id. Its opened_at is
    // when the order was opened and its closed_at is the issue time.
    const qint64 document =
        m_db.scalar(
                QStringLiteral("INSERT INTO ticket (company_code, doc_type, kind, table_no, state, closed, "
                               "opened_at, opened_by, closed_at, entity_code, customer_nif, customer_name, "
                               "customer_email) VALUES (?, ?, 'card', 0, 'F', 1, ?, ?, ?, ?, ?, ?, ?) RETURNING id"),
                {ctx.company, docType, openedAt, ctx.user.userId, issued, entity, nif, customer.value(0),
                 customer.value(2)})
            .toLongLong();
    // The header stores the order's delivery address as customer_address, the discount as
    // listGross minus gross, and the ticket id twice, as id and as ticket_id.
    m_db.exec(
        QStringLiteral(
            "INSERT INTO document (id, company_code, doc_type, reported_type, saft_type, series, number, unique_id, "
            "atcud, hash, hash4, qr_code, issued_at, user_id, ticket_id, table_no, entity_code, customer_nif, "
            "customer_name, customer_email, customer_country, net_cents, vat_cents, discount_cents, gross_cents, "
            "customer_address, comid) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?, ?, ?, ?, ?, ?, ?, "
            "?, ?, ?, ?)"),
        {document,
         ctx.company,
         docType,
         reported,
         fiscalIdentity ? QVariant(saftType) : QVariant(),
         series,
         number,
         uniqueId,
         atcud,
         signature,
         hash4,
         qr,
         issued,
         ctx.user.userId,
         document,
         entity,
         nif,
         customer.value(0),
         customer.value(2),
         customerCountry,
         gross - vatTotal,
         vatTotal,
         listGross - gross,
         gross,
         deliveryAddress,
         request.comId});
    for (const Line &line : lines) {
        // Each line's net comes from its own gross and rate, and its VAT is the remainder, so net
        // plus VAT equals gross on every line.
        const qint64 net = netOfGross(line.gross, line.rateBp);
        m_db.exec(QStringLiteral("INSERT INTO document_line (document_id, doc_line_no, line_no, reference, "
                                 "description, qty_milli, unit_cents, discount_mp, rate_bp, law, net_cents, vat_cents, "
                                 "gross_cents) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                  {document, line.lineNo, line.lineNo, line.reference, line.description, line.qty, line.unit,
                   line.discount, line.rateBp, line.law, net, line.gross - net, line.gross});
    }
    // One row per VAT group, with the base and VAT computed by summariseVat.
    for (const VatSummaryLine &group : vat)
        m_db.exec(QStringLiteral("INSERT INTO document_vat (document_id, rate_bp, law, base_cents, vat_cents) VALUES "
                                 "(?, ?, ?, ?, ?)"),
                  {document, group.rateBp, group.law, group.baseCents, group.vatCents});
    // The ticket is linked to the document only now that the document row exists.
    m_db.exec(QStringLiteral("UPDATE ticket SET document_id = ? WHERE id = ?"), {document, document});
    // State F takes the order out of saveRequest's lookup, so the next line for this customer and
    // address opens a new order.
    m_db.exec(QStringLiteral("UPDATE sales_order SET state = 'F', closed_at = ?, document_id = ? WHERE id = ?"),
              {issued, document, order});
    // The audit entry names the document by its unique id.
    m_db.exec(QStringLiteral("INSERT INTO audit (company_code, user_id, what, subject, created_at) VALUES (?, ?, "
                             "'document_issued', ?, ?)"),
              {ctx.company, ctx.user.userId, uniqueId, issued});

    // Numero joins series and number as "A/7"; Serie and Numero_Documento repeat them separately.
    return dataSet({{{QStringLiteral("Tipo_Documento"), reported},
                     {QStringLiteral("Numero"), series + QLatin1Char('/') + QString::number(number)},
                     {QStringLiteral("Total"), formatCents(gross)},
                     {QStringLiteral("Serie"), series},
                     {QStringLiteral("Numero_Documento"), QString::number(number)},
                     {QStringLiteral("uNike"), uniqueId},
                     {QStringLiteral("ATCUD"), atcud},
                     {QStringLiteral("Documento_Id"), QString::number(document)},
                     {QStringLiteral("Status"), QStringLiteral("OK")},
                     {QStringLiteral("ComId"), request.comId}}});
}

} // namespace backoffice
