// The reports screen: the current day's sales of the session's company by document type, by payment, by
// category and by product, read from the issued documents.
#include "amounts.h"
#include "service.h"

#include <QHash>
#include <QMap>

#include <algorithm>
#include <numeric>

namespace backoffice {

namespace {

ActionError refuse(const char *code, const QString &text)
{
    return ActionError{QString::fromLatin1(code), text};
}

// How an issued document counts in the sales reports, by its SAF-T invoice type: invoices, simplified invoices,
// invoice-receipts and debit notes add, credit notes subtract. Anything else is not a sale and counts 0: working
// documents (table views CM, orders NE, pro-formas PF), goods movements (GR, GT) and documents without a SAF-T
// type (GE).
int salesSign(const QString &saftType)
{
    if (saftType == QLatin1String("FT") || saftType == QLatin1String("FS") || saftType == QLatin1String("FR") ||
        saftType == QLatin1String("ND"))
        return 1;
    if (saftType == QLatin1String("NC"))
        return -1;
    return 0;
}

// The documents a report reads: the company's documents issued on one local day, cancelled ones left out (a
// document in force has status 'N'). `issued_at` is "yyyy-MM-dd HH:mm:ss" local time, so the day is the text
// range [day, next day). Binds company, day, next day.
const QString kReportedDocuments =
    QStringLiteral("d.company_code = ? AND d.status = 'N' AND d.issued_at >= ? AND d.issued_at < ?");

struct SaleDocument
{
    QString type;    // as the history reports it (reported_type)
    QString ownType; // the document's own type, for its description when its reported type has none
    int sign = 1;
    qint64 grossCents = 0;
    QString paymentType;
};

struct SaleLine
{
    QString type;
    QString reference;
    QString description;
    QString category;
    qint64 qtyMilli = 0;   // signed
    qint64 totalCents = 0; // signed, its share of the document's gross
};

struct SalePayment
{
    QString type;
    QString paymentType;
    qint64 cents = 0; // signed, applied to the document
};

struct PaymentPart
{
    QString type;
    qint64 cents = 0;
    bool cash = false;
};

// Spreads `difference` over parts in proportion to the magnitudes of `weights`, in whole cents: each part gets
// the whole cents of its exact share, and the cents left over go one each to the parts with the largest
// remainders (the earlier part on a tie). All-zero weights share equally.
QList<qint64> apportion(const QList<qint64> &weights, qint64 difference)
{
    QList<qint64> shares(weights.size(), 0);
    if (weights.isEmpty() || difference == 0)
        return shares;
    QList<__int128> magnitudes;
    __int128 total = 0;
    for (qint64 weight : weights) {
        magnitudes.append(weight < 0 ? -static_cast<__int128>(weight) : weight);
        total += magnitudes.last();
    }
    if (total == 0) {
        magnitudes.fill(1);
        total = magnitudes.size();
    }
    const __int128 amount = difference < 0 ? -static_cast<__int128>(difference) : difference;
    QList<__int128> remainders(weights.size());
    __int128 given = 0;
    for (qsizetype i = 0; i < weights.size(); ++i) {
        shares[i] = static_cast<qint64>(amount * magnitudes[i] / total);
        remainders[i] = amount * magnitudes[i] % total;
        given += shares[i];
    }
    QList<qsizetype> order(weights.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&remainders](qsizetype a, qsizetype b) { return remainders[a] > remainders[b]; });
    for (qsizetype i = 0; i < order.size() && given < amount; ++i, ++given)
        ++shares[order[i]];
    if (difference < 0)
        for (qint64 &share : shares)
            share = -share;
    return shares;
}

// What each payment part applied to a document of `grossCents`: the change given back comes off the cash parts,
// the last one first (then off any part, should the parts still exceed the total); what the parts leave unpaid
// counts under an empty payment type.
QList<PaymentPart> appliedParts(QList<PaymentPart> parts, qint64 grossCents)
{
    qint64 handed = 0;
    for (const PaymentPart &part : parts)
        handed += part.cents;
    qint64 excess = handed - grossCents;
    for (bool cashOnly : {true, false})
        for (qsizetype i = parts.size() - 1; i >= 0 && excess > 0; --i)
            if (!cashOnly || parts[i].cash) {
                const qint64 taken = qMin(excess, qMax<qint64>(parts[i].cents, 0));
                parts[i].cents -= taken;
                excess -= taken;
            }
    if (excess < 0)
        parts.append({QString(), -excess, false});
    return parts;
}

// The day's sales of a company, document by document, as the reports read them.
class DaySales
{
public:
    DaySales(const Database &db, const QString &company, const QDate &day)
        : m_db(db)
        , m_binds{company, day.toString(Qt::ISODate), day.addDays(1).toString(Qt::ISODate)}
    {
        QSqlQuery query = m_db.exec(QStringLiteral("SELECT d.id, d.reported_type, d.doc_type, d.saft_type, "
                                                   "d.gross_cents, d.payment_type FROM document d WHERE ") +
                                        kReportedDocuments + QStringLiteral(" ORDER BY d.id"),
                                    m_binds);
        while (query.next()) {
            const int sign = salesSign(query.value(3).toString());
            if (sign == 0)
                continue;
            m_ids.append(query.value(0).toLongLong());
            m_documents.insert(m_ids.last(), {query.value(1).toString(), query.value(2).toString(), sign,
                                              query.value(4).toLongLong(), query.value(5).toString()});
        }
    }

    QList<SaleDocument> documents() const
    {
        QList<SaleDocument> out;
        for (qint64 id : m_ids)
            out.append(m_documents.value(id));
        return out;
    }

    // The payments of every document as applied to it; a document without payment parts counts whole under its
    // payment type.
    QList<SalePayment> payments() const
    {
        QHash<qint64, QList<PaymentPart>> parts;
        QSqlQuery query = m_db.exec(
            QStringLiteral("SELECT p.document_id, p.payment_type, p.amount_cents, COALESCE(t.is_cash, 0) FROM "
                           "document_payment p JOIN document d ON d.id = p.document_id LEFT JOIN payment_type t ON "
                           "t.company_code = d.company_code AND t.code = p.payment_type WHERE ") +
                kReportedDocuments + QStringLiteral(" ORDER BY p.document_id, p.seq"),
            m_binds);
        while (query.next())
            parts[query.value(0).toLongLong()].append(
                {query.value(1).toString(), query.value(2).toLongLong(), query.value(3).toInt() != 0});
        QList<SalePayment> out;
        for (qint64 id : m_ids) {
            const SaleDocument &document = m_documents[id];
            const QList<PaymentPart> applied =
                parts.contains(id) ? appliedParts(parts.value(id), document.grossCents)
                                   : QList<PaymentPart>{{document.paymentType, document.grossCents, false}};
            for (const PaymentPart &part : applied)
                out.append({document.type, part.type, document.sign * part.cents});
        }
        return out;
    }

    // The top-level lines of every document (menu components are part of their menu's line), each with its share
    // of the document's gross: when the lines do not add up to it (a discount on the document alone), the
    // difference is spread over them in proportion. A document without lines counts as one line of no article.
    QList<SaleLine> lines() const
    {
        QHash<qint64, QList<SaleLine>> byDocument;
        QSqlQuery query = m_db.exec(
            QStringLiteral("SELECT l.document_id, l.reference, l.description, l.qty_milli, l.gross_cents, "
                           "a.reference IS NOT NULL, a.description, a.family_code, f.description FROM document_line l "
                           "JOIN document d ON d.id = l.document_id LEFT JOIN article a ON a.company_code = "
                           "d.company_code AND a.reference = l.reference LEFT JOIN family f ON f.company_code = "
                           "a.company_code AND f.code = a.family_code WHERE l.parent_doc_line_no IS NULL AND ") +
                kReportedDocuments + QStringLiteral(" ORDER BY l.document_id, l.line_no, l.doc_line_no"),
            m_binds);
        while (query.next()) {
            SaleLine line;
            line.reference = query.value(1).toString();
            line.qtyMilli = query.value(3).toLongLong();
            line.totalCents = query.value(4).toLongLong();
            const bool known = query.value(5).toInt() != 0;
            line.description = known ? query.value(6).toString() : query.value(2).toString();
            const QString family = known ? query.value(7).toString() : QString();
            line.category = !query.value(8).isNull() ? query.value(8).toString()
                            : family.isEmpty()       ? QStringLiteral("-")
                                                     : family;
            byDocument[query.value(0).toLongLong()].append(line);
        }
        QList<SaleLine> out;
        for (qint64 id : m_ids) {
            const SaleDocument &document = m_documents[id];
            QList<SaleLine> lines = byDocument.value(id);
            if (lines.isEmpty())
                lines.append({QString(), QString(), QString(), QStringLiteral("-"), 0, 0});
            QList<qint64> totals;
            qint64 sum = 0;
            for (const SaleLine &line : lines) {
                totals.append(line.totalCents);
                sum += line.totalCents;
            }
            const QList<qint64> shares = apportion(totals, document.grossCents - sum);
            for (qsizetype i = 0; i < lines.size(); ++i) {
                SaleLine line = lines[i];
                line.type = document.type;
                line.qtyMilli *= document.sign;
                line.totalCents = document.sign * (line.totalCents + shares[i]);
                out.append(line);
            }
        }
        return out;
    }

private:
    const Database &m_db;
    QVariantList m_binds;
    QList<qint64> m_ids; // in issue order
    QHash<qint64, SaleDocument> m_documents;
};

// Code → description of one of the company's lists; `sql` selects code and description of one company.
QHash<QString, QString> descriptions(const Database &db, const QString &sql, const QString &company)
{
    QHash<QString, QString> out;
    QSqlQuery query = db.exec(sql, {company});
    while (query.next())
        out.insert(query.value(0).toString(), query.value(1).toString());
    return out;
}

} // namespace

QString Service::posReport(ActionContext &ctx)
{
    const QString id = ctx.request.query().trimmed();
    const QStringList known{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")};
    if (!known.contains(id))
        throw refuse("relatorio_invalido", QStringLiteral("Relatório desconhecido."));

    const DaySales sales(m_db, ctx.company, ctx.now.toLocalTime().date());
    const QHash<QString, QString> docTypes = descriptions(
        m_db, QStringLiteral("SELECT code, description FROM doc_type WHERE company_code = ?"), ctx.company);
    QHash<QString, QString> typeDescriptions;
    for (const SaleDocument &document : sales.documents())
        if (!typeDescriptions.contains(document.type))
            typeDescriptions.insert(document.type, docTypes.value(document.type, docTypes.value(document.ownType)));
    const auto typeColumns = [&typeDescriptions](const QString &type) {
        return Row{{QStringLiteral("Tipo_Documento"), type},
                   {QStringLiteral("Descricao_Tipo_Documento"), typeDescriptions.value(type)}};
    };

    QList<Row> rows;
    if (id == QLatin1String("1")) {
        QMap<QString, QPair<int, qint64>> byType;
        for (const SaleDocument &document : sales.documents()) {
            auto &[count, total] = byType[document.type];
            ++count;
            total += document.sign * document.grossCents;
        }
        for (auto it = byType.cbegin(); it != byType.cend(); ++it)
            rows.append(typeColumns(it.key()) +
                        Row{{QStringLiteral("Quantidade_Documentos"), QString::number(it.value().first)},
                            {QStringLiteral("Total"), formatCents(it.value().second)}});
    } else if (id == QLatin1String("2")) {
        const QHash<QString, QString> paymentTypes = descriptions(
            m_db, QStringLiteral("SELECT code, description FROM payment_type WHERE company_code = ?"), ctx.company);
        QMap<QPair<QString, QString>, qint64> byPayment;
        for (const SalePayment &payment : sales.payments())
            byPayment[{payment.type, payment.paymentType}] += payment.cents;
        for (auto it = byPayment.cbegin(); it != byPayment.cend(); ++it)
            rows.append(typeColumns(it.key().first) +
                        Row{{QStringLiteral("Tipo_Pagamento"), it.key().second},
                            {QStringLiteral("Descricao_Tipo_Pagamento"), paymentTypes.value(it.key().second)},
                            {QStringLiteral("Total"), formatCents(it.value())}});
    } else if (id == QLatin1String("3")) {
        QMap<QPair<QString, QString>, qint64> byCategory;
        for (const SaleLine &line : sales.lines())
            byCategory[{line.type, line.category}] += line.totalCents;
        for (auto it = byCategory.cbegin(); it != byCategory.cend(); ++it)
            rows.append(typeColumns(it.key().first) + Row{{QStringLiteral("Categoria"), it.key().second},
                                                          {QStringLiteral("Total"), formatCents(it.value())}});
    } else {
        struct Product
        {
            QString description;
            qint64 qtyMilli = 0;
            qint64 totalCents = 0;
        };
        QMap<QString, Product> byProduct;
        for (const SaleLine &line : sales.lines()) {
            Product &product = byProduct[line.reference];
            product.description = line.description; // the latest document's, for articles no longer known
            product.qtyMilli += line.qtyMilli;
            product.totalCents += line.totalCents;
        }
        for (auto it = byProduct.cbegin(); it != byProduct.cend(); ++it)
            rows.append({{QStringLiteral("Referencia"), it.key()},
                         {QStringLiteral("Descricao_Produto"), it.value().description},
                         {QStringLiteral("Qtd"), formatQuantity(it.value().qtyMilli)},
                         {QStringLiteral("Total"), formatCents(it.value().totalCents)}});
    }
    return dataSet(rows);
}

} // namespace backoffice
