// Company settings, tables, the article layout and the product search.
#include "amounts.h"
#include "article_pictures.h"
#include "service.h"
#include "text_search.h"

namespace backoffice {

// Answers with one row of POS settings for the request's company: its ticket document type, its
// table count and an access date. An unknown company code ends the action with an ActionError
// rather than an empty set.
QString Service::posConfig(ActionContext &ctx)
{
    QSqlQuery company =
        m_db.exec(QStringLiteral("SELECT ticket_doc_type, table_count FROM company WHERE code = ?"), {ctx.company});
    if (!company.next())
        throw ActionError{QStringLiteral("empresa_invalida"), QStringLiteral("Empresa desconhecida.")};
    // The access date is the user's creation time when that is known, else the time of the
    // request.
    const QDateTime access = ctx.user.createdAt.isValid() ? ctx.user.createdAt : ctx.now;
    return dataSet({{{QStringLiteral("Tipo_Documento"), company.value(0).toString()},
                     {QStringLiteral("Numero_Mesas"), QString::number(company.value(1).toInt())},
                     {QStringLiteral("Data_Acesso"), localTimestamp(access)}}});
}

// Lists the company's tables in number order; a company without tables yields an empty data set.
QString Service::posTables(ActionContext &ctx)
{
    QList<Row> rows;
    QSqlQuery tables = m_db.exec(
        QStringLiteral("SELECT number, description, zone FROM dining_table WHERE company_code = ? ORDER BY number"),
        {ctx.company});
    while (tables.next())
        rows.append({{QStringLiteral("Mesa"), QString::number(tables.value(0).toInt())},
                     {QStringLiteral("Descricao"), tables.value(1).toString()},
                     {QStringLiteral("Zona"), tables.value(2).toString()}});
    return dataSet(rows);
}

// Picture addresses are relative to the base address given at sign-in, or absolute on this
// server when the article asks for it.
QString Service::pictureAddress(const QString &stored, bool absolute) const
{
    // An empty stored path stays empty even for absolute articles, so a bare base address is never
    // sent. With absolute set, the stored path is appended to the public URL with no separator
    // added.
    return absolute && !stored.isEmpty() ? m_publicUrl + stored : stored;
}

// Builds the family and article tree as XML text by hand, escaping every value. Families come in
// position then code order, and each runs its own query for active articles, so a family without
// active articles still appears as an empty element.
QString Service::posXml(ActionContext &ctx)
{
    QString out = QStringLiteral("<Familias>");
    QSqlQuery families =
        m_db.exec(QStringLiteral("SELECT code, description FROM family WHERE company_code = ? ORDER BY position, code"),
                  {ctx.company});
    while (families.next()) {
        const QString code = families.value(0).toString();
        out += QStringLiteral("<Codigo_Familia Codigo=\"%1\" Descricao=\"%2\">")
                   .arg(xmlEscape(code), xmlEscape(families.value(1).toString()));
        QSqlQuery articles =
            m_db.exec(QStringLiteral("SELECT reference, description, image_path, image_absolute FROM article WHERE "
                                     "company_code = ? AND family_code = ? AND active = 1 "
                                     "ORDER BY position, reference"),
                      {ctx.company, code});
        while (articles.next()) {
            out += QStringLiteral("<Produto Codigo_Produto=\"%1\" Descricao_Produto=\"%2\"")
                       .arg(xmlEscape(articles.value(0).toString()), xmlEscape(articles.value(1).toString()));
            // The Imagem attribute is written only when there is an address.
            const QString image = pictureAddress(articles.value(2).toString(), articles.value(3).toInt() != 0);
            if (!image.isEmpty())
                out += QStringLiteral(" Imagem=\"%1\"").arg(xmlEscape(image));
            out += QStringLiteral("/>");
        }
        out += QStringLiteral("</Codigo_Familia>");
    }
    out += QStringLiteral("</Familias>");
    return out;
}

// Lists every active article of the company by reference, with the retail price in cents written
// as a decimal (1250 becomes "12.50") and the picture address resolved as in pictureAddress.
QString Service::posCatalog(ActionContext &ctx)
{
    QList<Row> rows;
    QSqlQuery articles =
        m_db.exec(QStringLiteral("SELECT reference, description, price_cents, image_path, image_absolute FROM article "
                                 "WHERE company_code = ? AND active = 1 ORDER BY reference"),
                  {ctx.company});
    while (articles.next())
        rows.append(
            {{QStringLiteral("Referencia"), articles.value(0).toString()},
             {QStringLiteral("Descricao"), articles.value(1).toString()},
             {QStringLiteral("Preco_Venda"), formatCents(articles.value(2).toLongLong())},
             {QStringLiteral("Imagem"), pictureAddress(articles.value(3).toString(), articles.value(4).toInt() != 0)}});
    return dataSet(rows);
}

// Finds an active article by exact reference, else by barcode. Because of the inner join on
// vat_code, an article whose VAT code has no row for its company is never found. When several
// articles share a barcode, the lowest reference wins.
std::optional<ArticleInfo> Service::findArticle(const QString &company, const QString &referenceOrBarcode) const
{
    const QString select = QStringLiteral(
        "SELECT a.reference, a.description, a.price_cents, a.vat_code, v.rate_bp, v.saft_class, v.exemption_text, "
        "a.stock_control, a.is_service, a.is_menu, a.open_price, a.unit, a.flavours FROM article a "
        "JOIN vat_code v ON v.company_code = a.company_code AND v.code = a.vat_code "
        "WHERE a.company_code = ? AND a.active = 1 AND ");
    QSqlQuery query = m_db.exec(select + QStringLiteral("a.reference = ?"), {company, referenceOrBarcode.trimmed()});
    bool found = query.next();
    if (!found) {
        // The company code is bound twice, once for the outer query and once for the barcode
        // subquery.
        query = m_db.exec(select + QStringLiteral("a.reference IN (SELECT reference FROM article_barcode WHERE "
                                                  "company_code = ? AND barcode = ?) ORDER BY a.reference"),
                          {company, company, referenceOrBarcode.trimmed()});
        found = query.next();
    }
    if (!found)
        return std::nullopt;
    ArticleInfo info;
    info.reference = query.value(0).toString();
    info.description = query.value(1).toString();
    info.priceCents = query.value(2).toLongLong();
    info.vatCode = query.value(3).toString();
    info.rateBp = query.value(4).toInt();
    info.saftClass = query.value(5).toString();
    info.law = query.value(6).toString();
    info.stockControl = query.value(7).toInt() != 0;
    info.isService = query.value(8).toInt() != 0;
    info.isMenu = query.value(9).toInt() != 0;
    info.openPrice = query.value(10).toInt() != 0;
    info.unit = query.value(11).toString();
    info.flavours = query.value(12).toString();
    return info;
}

// Returns the unit price to start from and a discount in thousandths of a percent, the unit
// lineGross takes. A non-positive entity, or one that is not an active customer, gets the retail
// price and no discount. A customer gets the price listed for its price type, else the retail
// price, and its own discount either way.
QPair<qint64, qint64> Service::customerPrice(const QString &company, const QString &reference, qint64 retailCents,
                                             qint64 entityCode) const
{
    if (entityCode <= 0)
        return {retailCents, 0};
    QSqlQuery customer =
        m_db.exec(QStringLiteral("SELECT price_type, discount_bp FROM entity WHERE company_code = ? AND "
                                 "code = ? AND kind = 'C' AND active = 1"),
                  {company, entityCode});
    if (!customer.next())
        return {retailCents, 0};
    const QVariant listed =
        m_db.scalar(QStringLiteral("SELECT price_cents FROM article_price WHERE company_code = ? AND "
                                   "reference = ? AND price_type = ?"),
                    {company, reference, customer.value(0)});
    // discount_bp is scaled by 10: 1250 bp (12.5 %) becomes 12500 thousandths of a percent.
    return {listed.isValid() ? listed.toLongLong() : retailCents, qint64(customer.value(1).toInt()) * 10};
}

// Looks up products for the till. An exact reference or barcode match is answered alone; otherwise
// the text is searched as words. Prices are those of the customer named by Entity when it parses
// as a number. Stock is the quantity in the company's default warehouse, or 0 when no stock row
// exists.
QString Service::posReadProduct(ActionContext &ctx)
{
    const QString text = ctx.request.query().trimmed();
    const QString entity = ctx.request.value(QStringLiteral("Entity")).trimmed();
    bool entityIsNumber = false;
    const qint64 entityCode = entity.toLongLong(&entityIsNumber);
    const QString warehouse =
        m_db.scalar(QStringLiteral("SELECT default_warehouse FROM company WHERE code = ?"), {ctx.company}).toString();

    const QString columns = QStringLiteral(
        "SELECT a.reference, a.description, a.price_cents, a.unit, a.stock_control, a.is_service, "
        "COALESCE((SELECT s.qty_milli FROM stock_level s WHERE s.company_code = a.company_code AND s.warehouse = ? "
        "AND s.reference = a.reference), 0) FROM article a WHERE a.company_code = ? AND a.active = 1 ");
    // Parameters follow the placeholders: the warehouse for the stock subquery, then company and
    // text for the reference match, then company and text again for the barcode subquery.
    QSqlQuery query =
        m_db.exec(columns + QStringLiteral("AND (a.reference = ? OR a.reference IN (SELECT reference FROM "
                                           "article_barcode WHERE company_code = ? AND barcode = ?)) "
                                           "ORDER BY a.reference"),
                  {warehouse, ctx.company, text, ctx.company, text});
    QList<Row> rows;
    const auto append = [&](QSqlQuery &q) {
        const auto [listPrice, discountMp] =
            customerPrice(ctx.company, q.value(0).toString(), q.value(2).toLongLong(), entityIsNumber ? entityCode : 0);
        // The shown price is for one unit: a list price of 1000 cents with discount 12500 gives
        // 1000 × 1000 × 87500 / 100 000 000 = 875 cents.
        const qint64 price = lineGross(1000, listPrice, discountMp);
        rows.append({{QStringLiteral("Referencia"), q.value(0).toString()},
                     {QStringLiteral("Descricao"), q.value(1).toString()},
                     {QStringLiteral("Preco_Venda"), formatCents(price)},
                     {QStringLiteral("Unidade"), q.value(3).toString()},
                     {QStringLiteral("Stock"), q.value(4).toInt() ? QStringLiteral("1") : QStringLiteral("0")},
                     {QStringLiteral("Servico"), q.value(5).toInt() ? QStringLiteral("1") : QStringLiteral("0")},
                     {QStringLiteral("Existencias"), formatQuantity(q.value(6).toLongLong())}});
    };
    while (query.next())
        append(query);
    // An exact match ends the lookup, and an empty text returns the empty set without the full
    // scan.
    if (!rows.isEmpty() || text.isEmpty())
        return dataSet(rows);

    // Words: every word in the description (accent and case insensitive), or a reference prefix.
    const QStringList words = searchWords(text);
    // Scans every active article in description order and filters in code; the scan stops once 100
    // rows have been collected.
    query = m_db.exec(columns + QStringLiteral("ORDER BY a.description"), {warehouse, ctx.company});
    while (query.next() && rows.size() < 100) {
        const QString description = folded(query.value(1).toString());
        // The reference prefix is tested on the raw text, ignoring case, while words are matched
        // against the folded description. If searchWords yields no words, every article passes the
        // word test.
        const bool prefix = query.value(0).toString().startsWith(text, Qt::CaseInsensitive);
        bool all = true;
        for (const QString &word : words)
            all = all && description.contains(word);
        if (all || prefix)
            append(query);
    }
    return dataSet(rows);
}

} // namespace backoffice
