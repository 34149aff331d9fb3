// Lookups of the payment screen and customer search.
#include "fiscal.h"
#include "service.h"
#include "text_search.h"

#include <algorithm>

namespace backoffice {

// Lists the company's active document types that are marked copyable, ordered by code.
QString Service::lookupDocumentType(ActionContext &ctx)
{
    QSqlQuery query = m_db.exec(QStringLiteral("SELECT code, description FROM doc_type WHERE company_code = ? AND "
                                               "copyable = 1 AND active = 1 ORDER BY code"),
                                {ctx.company});
    QList<Row> rows;
    while (query.next())
        rows.append({{QStringLiteral("Tipo_Documento"), query.value(0).toString()},
                     {QStringLiteral("Descricao"), query.value(1).toString()}});
    return dataSet(rows);
}

QString Service::lookupDocumentSeries(ActionContext &ctx)
{
    // Series are kept per reported type (an RC close numbers in the FR series).
    const QString type = ctx.request.query().trimmed().toUpper();
    QSqlQuery query = m_db.exec(
        QStringLiteral(
            "SELECT s.series, s.description FROM doc_series s JOIN doc_type t ON t.company_code = s.company_code "
            "AND t.reported_code = s.doc_type WHERE s.company_code = ? AND upper(t.code) = ? AND s.active = 1 "
            "AND t.active = 1 ORDER BY s.series"),
        {ctx.company, type});
    QList<Row> rows;
    while (query.next())
        rows.append({{QStringLiteral("Serie"), query.value(0).toString()},
                     {QStringLiteral("Descricao"), query.value(1).toString()}});
    return dataSet(rows);
}

QString Service::lookupWarehouse(ActionContext &ctx)
{
    QSqlQuery query = m_db.exec(
        QStringLiteral("SELECT code, description FROM warehouse WHERE company_code = ? ORDER BY code"), {ctx.company});
    QList<Row> rows;
    while (query.next())
        rows.append({{QStringLiteral("Codigo"), query.value(0).toString()},
                     {QStringLiteral("Descricao"), query.value(1).toString()}});
    return dataSet(rows);
}

QString Service::lookupSeller(ActionContext &ctx)
{
    QSqlQuery query =
        m_db.exec(QStringLiteral("SELECT code, name FROM seller WHERE company_code = ? ORDER BY code"), {ctx.company});
    QList<Row> rows;
    while (query.next())
        rows.append({{QStringLiteral("Utilizador"), query.value(0).toString()},
                     {QStringLiteral("Descricao"), query.value(1).toString()}});
    return dataSet(rows);
}

namespace {

// The short row shape of the entity searches and of the detail read.
const QString kShortColumns = QStringLiteral("SELECT code, name, nif, country, email, address1, number, locality, "
                                             "postal_code, phone, mobile, alias FROM entity ");

// Maps the columns of kShortColumns by position. The e-mail goes out under two keys. The alias,
// column 11, is not output; searchEntities only uses it for matching.
Row shortRow(const QSqlQuery &q)
{
    return Row{{QStringLiteral("Entidade"), QString::number(q.value(0).toLongLong())},
               {QStringLiteral("Nome"), q.value(1).toString()},
               {QStringLiteral("Contribuinte"), q.value(2).toString()},
               {QStringLiteral("Pais"), q.value(3).toString()},
               {QStringLiteral("Email"), q.value(4).toString()},
               {QStringLiteral("E_Mail"), q.value(4).toString()},
               {QStringLiteral("Morada1"), q.value(5).toString()},
               {QStringLiteral("Numero"), q.value(6).toString()},
               {QStringLiteral("Localidade"), q.value(7).toString()},
               {QStringLiteral("Codigo_Postal"), q.value(8).toString()},
               {QStringLiteral("Telefone"), q.value(9).toString()},
               {QStringLiteral("Telemovel"), q.value(10).toString()}};
}

} // namespace

// Empty text returns no rows. Otherwise every active entity whose kind letter occurs in kinds
// ("C", "S", or "CS" for both) is read in code order and tested in C++. A row matches by exact
// numeric code, by normalised tax number, or when every search word occurs in the folded name plus
// alias. Collection stops at 50 matches.
QList<Row> Service::searchEntities(const ActionContext &ctx, const QString &text, const QString &kinds) const
{
    QList<Row> rows;
    if (text.isEmpty())
        return rows;
    const QString country =
        m_db.scalar(QStringLiteral("SELECT country FROM company WHERE code = ?"), {ctx.company}).toString();
    // Both the search text and each stored tax number are normalised by the company's country, so
    // differing formats of the same number compare equal.
    const QString nif = normaliseTaxNumber(text, country);
    bool isNumber = false;
    const qint64 code = text.toLongLong(&isNumber);
    const QStringList words = searchWords(text);
    QSqlQuery query = m_db.exec(kShortColumns + QStringLiteral("WHERE company_code = ? AND instr(?, kind) > 0 AND "
                                                               "active = 1 ORDER BY code"),
                                {ctx.company, kinds});
    while (query.next() && rows.size() < 50) {
        const bool byCode = isNumber && query.value(0).toLongLong() == code;
        const bool byNif = !nif.isEmpty() && normaliseTaxNumber(query.value(2).toString(), country) == nif;
        const QString haystack = folded(query.value(1).toString() + QLatin1Char(' ') + query.value(11).toString());
        // With no search words, byWords stays false, so such text matches only by code or tax
        // number.
        bool byWords = !words.isEmpty();
        for (const QString &word : words)
            byWords = byWords && haystack.contains(word);
        if (byCode || byNif || byWords)
            rows.append(shortRow(query));
    }
    return rows;
}

QString Service::readEntity(ActionContext &ctx)
{
    const QString text = ctx.request.query().trimmed();
    // Any request version other than "1.0" gets the customer search. Version 1.0 reads one
    // customer by numeric code, and non-numeric text gives an empty data set.
    if (ctx.request.version != QLatin1String("1.0"))
        return dataSet(searchEntities(ctx, text, QStringLiteral("C")));
    bool ok = false;
    const qint64 code = text.toLongLong(&ok);
    if (!ok)
        return dataSet({});
    QList<Row> rows;
    QSqlQuery query =
        m_db.exec(kShortColumns + QStringLiteral("WHERE company_code = ? AND kind = 'C' AND active = 1 AND code = ?"),
                  {ctx.company, code});
    if (query.next()) {
        // The short row, followed by the rest of the record (the salesperson's card fills every field from it).
        Row row = shortRow(query);
        // A field of the full record is appended only when its key is not already in the short
        // row. The short-row values therefore win, and the short columns come first.
        if (const std::optional<Row> record = entityRecord(ctx.company, code)) {
            for (const auto &cell : *record) {
                const bool present = std::any_of(row.cbegin(), row.cend(),
                                                 [&](const auto &existing) { return existing.first == cell.first; });
                if (!present)
                    row.append(cell);
            }
        }
        rows.append(row);
    }
    return dataSet(rows);
}

QString Service::readSupplier(ActionContext &ctx)
{
    // The supplier search is the same search restricted to kind S, with no version switch.
    return dataSet(searchEntities(ctx, ctx.request.query().trimmed(), QStringLiteral("S")));
}

} // namespace backoffice
