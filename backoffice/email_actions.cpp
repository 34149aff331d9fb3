// E-mail delivery: the company's SMTP account with one document's XML, and the addresses used before for a
// tax number.
#include "amounts.h"
#include "service.h"

#include <QFile>
#include <QSqlQuery>
#include <QXmlStreamWriter>

namespace backoffice {

namespace {

// The SAF-T tax code is chosen by inclusive thresholds on the rate in basis points. Exactly 0
// gives ISE, up to 600 (6%) gives RED and up to 1300 (13%) gives INT. Anything above gives NOR, so
// 2300 (23%) falls through every test to NOR, while exactly 1300 is still INT.
QString taxCode(int rateBp)
{
    if (rateBp == 0)
        return QStringLiteral("ISE");
    if (rateBp <= 600)
        return QStringLiteral("RED");
    if (rateBp <= 1300)
        return QStringLiteral("INT");
    return QStringLiteral("NOR");
}

// Where a document type lives in a SAF-T (PT) file: its section, its element and the element of its number.
struct SaftPlace
{
    const char *section;
    const char *element;
    const char *number;
    // status names the element that holds the document's status inside DocumentStatus. It is also
    // the stem of the status date element, so InvoiceStatus yields InvoiceStatusDate. type names
    // the element that holds the document type code.
    const char *status;
    const char *type;
};

// Membership in the two fixed lists decides the section. The five invoice codes go to
// SalesInvoices and the five movement codes go to MovementOfGoods. Every other code, an unknown or
// empty one included, falls to WorkingDocuments. Matching is exact and case-sensitive, so "ft" is
// treated as a working document.
SaftPlace saftPlace(const QString &type)
{
    static const QStringList invoices{"FT", "FS", "FR", "NC", "ND"};
    static const QStringList movements{"GR", "GT", "GA", "GC", "GD"};
    if (invoices.contains(type))
        return {"SalesInvoices", "Invoice", "InvoiceNo", "InvoiceStatus", "InvoiceType"};
    if (movements.contains(type))
        return {"MovementOfGoods", "StockMovement", "DocumentNumber", "MovementStatus", "MovementType"};
    return {"WorkingDocuments", "WorkDocument", "DocumentNumber", "WorkStatus", "WorkType"};
}

} // namespace

// The document as a SAF-T (PT)-style file holding that one document: header, the document with its status,
// hash, ATCUD, lines and totals. Written by an XML writer, so every value is escaped.
QString Service::documentSaftXml(const QString &company, qint64 documentId) const
{
    // The SAF-T type is saft_type when it is set and the reported type otherwise. The user join is
    // a LEFT JOIN with COALESCE, so a document without a user still yields a row, with an empty
    // SourceID. Both company and id must match, so an id belonging to another company reads as not
    // found. Later code reads columns by position: 10 net, 11 VAT, 12 gross, 13 and 14 the
    // company's NIF and name, 15 the user name.
    QSqlQuery doc = m_db.exec(
        QStringLiteral("SELECT d.reported_type, COALESCE(d.saft_type, d.reported_type), d.unique_id, d.atcud, d.hash, "
                       "d.status, d.issued_at, d.entity_code, d.customer_nif, d.customer_name, d.net_cents, "
                       "d.vat_cents, d.gross_cents, c.nif, c.name, COALESCE(u.username, '') "
                       "FROM document d JOIN company c ON c.code = d.company_code "
                       "LEFT JOIN app_user u ON u.id = d.user_id WHERE d.company_code = ? AND d.id = ?"),
        {company, documentId});
    // When the document is not found in this company, the result is an empty string, not an error.
    if (!doc.next())
        return QString();
    const QString saftType = doc.value(1).toString();
    const SaftPlace place = saftPlace(saftType);
    // Only NC counts as a credit, which swaps the debit and credit sides of the totals and of
    // every line below. ND is written like an invoice.
    const bool credit = saftType == QLatin1String("NC");
    const QString issuedAt = doc.value(6).toString();
    // The day is the leading ten characters of issued_at, which is the date part when the value is
    // stored as an ISO-style timestamp. It feeds the document date and each line's TaxPointDate.
    // The full value goes to the status date and to SystemEntryDate.
    const QString day = issuedAt.left(10);

    QString xml;
    QXmlStreamWriter w(&xml);
    w.setAutoFormatting(true);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("AuditFile"));
    w.writeDefaultNamespace(QStringLiteral("urn:OECD:StandardAuditFile-Tax:PT_1.04_01"));
    w.writeStartElement(QStringLiteral("Header"));
    w.writeTextElement(QStringLiteral("AuditFileVersion"), QStringLiteral("1.04_01"));
    w.writeTextElement(QStringLiteral("CompanyID"), doc.value(13).toString());
    w.writeTextElement(QStringLiteral("TaxRegistrationNumber"), doc.value(13).toString());
    w.writeTextElement(QStringLiteral("TaxAccountingBasis"), QStringLiteral("F"));
    w.writeTextElement(QStringLiteral("CompanyName"), doc.value(14).toString());
    w.writeTextElement(QStringLiteral("CurrencyCode"), QStringLiteral("EUR"));
    // DateCreated is the day the file is generated, not the day the document was issued.
    w.writeTextElement(QStringLiteral("DateCreated"), QDate::currentDate().toString(Qt::ISODate));
    w.writeTextElement(QStringLiteral("SoftwareCertificateNumber"), m_options.certificateNumber);
    w.writeEndElement(); // Header

    w.writeStartElement(QStringLiteral("SourceDocuments"));
    w.writeStartElement(QLatin1String(place.section));
    w.writeTextElement(QStringLiteral("NumberOfEntries"), QStringLiteral("1"));
    // The section totals use the net amount, not the gross. A credit note puts it in TotalDebit
    // with a TotalCredit of 0, and every other type does the reverse. This matches the
    // DebitAmount/CreditAmount choice made on each line.
    w.writeTextElement(QStringLiteral("TotalDebit"), formatCents(credit ? doc.value(10).toLongLong() : 0));
    w.writeTextElement(QStringLiteral("TotalCredit"), formatCents(credit ? 0 : doc.value(10).toLongLong()));
    w.writeStartElement(QLatin1String(place.element));
    // The number element carries unique_id, the full document label, rather than the bare number.
    w.writeTextElement(QLatin1String(place.number), doc.value(2).toString());
    w.writeTextElement(QStringLiteral("ATCUD"), doc.value(3).toString());
    w.writeStartElement(QStringLiteral("DocumentStatus"));
    w.writeTextElement(QLatin1String(place.status), doc.value(5).toString());
    // The date element's name is the status element's name plus Date: InvoiceStatusDate,
    // MovementStatusDate or WorkStatusDate.
    w.writeTextElement(QLatin1String(place.status) + QStringLiteral("Date"), issuedAt);
    w.writeTextElement(QStringLiteral("SourceID"), doc.value(15).toString());
    w.writeTextElement(QStringLiteral("SourceBilling"), QStringLiteral("P"));
    w.writeEndElement(); // DocumentStatus
    w.writeTextElement(QStringLiteral("Hash"), doc.value(4).toString());
    w.writeTextElement(QStringLiteral("HashControl"), QStringLiteral("1"));
    // Only the Invoice element gets InvoiceDate; stock movements and working documents both get
    // MovementDate.
    w.writeTextElement(place.element == QLatin1String("Invoice") ? QStringLiteral("InvoiceDate")
                                                                 : QStringLiteral("MovementDate"),
                       day);
    w.writeTextElement(QLatin1String(place.type), saftType);
    w.writeTextElement(QStringLiteral("SourceID"), doc.value(15).toString());
    w.writeTextElement(QStringLiteral("SystemEntryDate"), issuedAt);
    // CustomerID is the entity code written as an integer, and a NULL entity code converts to 0.
    w.writeTextElement(QStringLiteral("CustomerID"), QString::number(doc.value(7).toLongLong()));
    w.writeTextElement(QStringLiteral("CustomerTaxID"), doc.value(8).toString());
    w.writeTextElement(QStringLiteral("CustomerName"), doc.value(9).toString());

    // Lines are selected by document id alone, since the company was already checked on the
    // document row. They come in line_no order, with doc_line_no breaking ties.
    QSqlQuery lines = m_db.exec(QStringLiteral("SELECT line_no, reference, description, qty_milli, unit_cents, "
                                               "rate_bp, law, net_cents FROM document_line WHERE document_id = ? "
                                               "ORDER BY line_no, doc_line_no"),
                                {documentId});
    int lineNumber = 0;
    while (lines.next()) {
        const qint64 qtyMilli = lines.value(3).toLongLong();
        // Zero-quantity lines are left out, which also keeps the unit price division below from
        // dividing by zero.
        if (qtyMilli == 0)
            continue;
        const int rateBp = lines.value(5).toInt();
        const qint64 netCents = lines.value(7).toLongLong();
        w.writeStartElement(QStringLiteral("Line"));
        w.writeTextElement(QStringLiteral("LineNumber"), QString::number(++lineNumber));
        w.writeTextElement(QStringLiteral("ProductCode"), lines.value(1).toString());
        w.writeTextElement(QStringLiteral("ProductDescription"), lines.value(2).toString());
        w.writeTextElement(QStringLiteral("Quantity"), formatQuantity3(qtyMilli));
        w.writeTextElement(QStringLiteral("UnitOfMeasure"), QStringLiteral("UN"));
        // The unit price is derived from the line net rather than read from unit_cents. The net in
        // cents is multiplied by 1000 and divided by the quantity in thousandths through
        // roundedDivision. For a net of 1050 cents on 3 units (qtyMilli 3000): 1050 * 1000 / 3000
        // = 350 cents.
        w.writeTextElement(QStringLiteral("UnitPrice"), formatCents(roundedDivision(netCents * 1000, qtyMilli)));
        w.writeTextElement(QStringLiteral("TaxPointDate"), day);
        w.writeTextElement(QStringLiteral("Description"), lines.value(2).toString());
        w.writeTextElement(credit ? QStringLiteral("DebitAmount") : QStringLiteral("CreditAmount"),
                           formatCents(netCents));
        w.writeStartElement(QStringLiteral("Tax"));
        w.writeTextElement(QStringLiteral("TaxType"), QStringLiteral("IVA"));
        w.writeTextElement(QStringLiteral("TaxCountryRegion"), QStringLiteral("PT"));
        w.writeTextElement(QStringLiteral("TaxCode"), taxCode(rateBp));
        w.writeTextElement(QStringLiteral("TaxPercentage"), formatRate(rateBp));
        w.writeEndElement(); // Tax
        // The exemption reason is the law column, trimmed. It is written only when something is
        // left after trimming.
        if (!lines.value(6).toString().trimmed().isEmpty())
            w.writeTextElement(QStringLiteral("TaxExemptionReason"), lines.value(6).toString().trimmed());
        w.writeEndElement(); // Line
    }
    // The totals are the document's stored amounts, not sums of the lines written above, so lines
    // skipped for zero quantity do not change them.
    w.writeStartElement(QStringLiteral("DocumentTotals"));
    w.writeTextElement(QStringLiteral("TaxPayable"), formatCents(doc.value(11).toLongLong()));
    w.writeTextElement(QStringLiteral("NetTotal"), formatCents(doc.value(10).toLongLong()));
    w.writeTextElement(QStringLiteral("GrossTotal"), formatCents(doc.value(12).toLongLong()));
    w.writeEndElement(); // DocumentTotals
    w.writeEndElement(); // the document
    w.writeEndElement(); // section
    w.writeEndElement(); // SourceDocuments
    w.writeEndElement(); // AuditFile
    w.writeEndDocument();
    return xml;
}

// ReadDocumentEmailPayload 1.0: Query (or Document) is the document id; Codigo_Lingua is accepted. The
// company's own account (table smtp_account) wins over the one of the command line. Refusals come back as an
// Error element, which the client shows as they are.
QString Service::readDocumentEmailPayload(ActionContext &ctx)
{
    // A refusal is a normal one-row reply with a single Error cell, not a thrown ActionError, so
    // the client receives it as data.
    const auto refusal = [](const QString &text) { return dataSet({{{QStringLiteral("Error"), text}}}); };
    // Document takes precedence, and the query is read only when Document is absent or blank.
    QString idText = ctx.request.value(QStringLiteral("Document")).trimmed();
    if (idText.isEmpty())
        idText = ctx.request.query().trimmed();
    bool ok = false;
    const qint64 id = idText.toLongLong(&ok);
    // Text that is not a number, and ids of zero or below, get the same refusal as a document that
    // does not exist.
    if (!ok || id <= 0)
        return refusal(QStringLiteral("Documento desconhecido."));
    // The lookup is scoped to the caller's company, so another company's id is refused as unknown.
    QSqlQuery doc = m_db.exec(QStringLiteral("SELECT d.reported_type, d.series, d.number, d.unique_id, c.name "
                                             "FROM document d JOIN company c ON c.code = d.company_code "
                                             "WHERE d.company_code = ? AND d.id = ?"),
                              {ctx.company, id});
    if (!doc.next())
        return refusal(QStringLiteral("Documento desconhecido."));

    QString host, user, password, from, security;
    int port = 587;
    QSqlQuery account = m_db.exec(QStringLiteral("SELECT host, port, username, password, from_email, security FROM "
                                                 "smtp_account WHERE company_code = ?"),
                                  {ctx.company});
    // The company's smtp_account row is used when one exists; if several exist, the first one read
    // is used. The command-line options apply only when there is no row and their host is set.
    // Otherwise the request is refused.
    if (account.next()) {
        host = account.value(0).toString();
        port = account.value(1).toInt();
        user = account.value(2).toString();
        password = account.value(3).toString();
        from = account.value(4).toString();
        security = account.value(5).toString();
    } else if (!m_options.smtpHost.isEmpty()) {
        host = m_options.smtpHost;
        port = m_options.smtpPort;
        user = m_options.smtpUser;
        password = m_options.smtpPassword;
        from = m_options.smtpFrom;
        security = m_options.smtpSecurity;
    } else {
        return refusal(QStringLiteral("A empresa não tem conta de email configurada."));
    }
    // documentSaftXml reads the document again, with the same company and id that were checked
    // above.
    const QString xml = documentSaftXml(ctx.company, id);
    // Only a security value equal to SSL, in any letter case, means implicit TLS. Anything else,
    // an empty value included, is reported as STARTTLS with SmtpSecure set to false.
    const bool implicitTls = security.compare(QLatin1String("SSL"), Qt::CaseInsensitive) == 0;
    // DocumentLabel carries unique_id, the same value that the XML writes in its number element.
    return dataSet({{
        {QStringLiteral("SmtpHost"), host},
        {QStringLiteral("SmtpPort"), QString::number(port)},
        {QStringLiteral("SmtpUser"), user},
        {QStringLiteral("SmtpPassword"), password},
        {QStringLiteral("FromEmail"), from},
        {QStringLiteral("SmtpSecure"), implicitTls ? QStringLiteral("true") : QStringLiteral("false")},
        {QStringLiteral("SmtpSecurity"), implicitTls ? QStringLiteral("SSL") : QStringLiteral("STARTTLS")},
        {QStringLiteral("DocumentXml"), xml},
        {QStringLiteral("DocumentType"), doc.value(0).toString()},
        {QStringLiteral("DocumentSeries"), doc.value(1).toString()},
        {QStringLiteral("DocumentNumber"), doc.value(2).toString()},
        {QStringLiteral("DocumentLabel"), doc.value(3).toString()},
        {QStringLiteral("CompanyName"), doc.value(4).toString()},
    }});
}

// POS.Email.Candidates 1.0: the addresses on earlier documents of the tax number (Query or VatNumber), the
// most recent first, each once.
QString Service::emailCandidates(ActionContext &ctx)
{
    QString vat = ctx.request.value(QStringLiteral("VatNumber")).trimmed();
    if (vat.isEmpty())
        vat = ctx.request.query().trimmed();
    // Without a tax number, the reply is an empty data set rather than a refusal.
    QList<Row> rows;
    if (vat.isEmpty())
        return dataSet(rows);
    // The condition customer_email <> '' excludes blank addresses and also drops NULLs. Grouping
    // on lower(customer_email) merges addresses that differ only in case into one candidate.
    // Candidates are ordered by the latest issued_at among their documents.
    QSqlQuery query = m_db.exec(QStringLiteral("SELECT customer_email, MAX(issued_at) AS last FROM document "
                                               "WHERE company_code = ? AND customer_nif = ? AND customer_email <> '' "
                                               "GROUP BY lower(customer_email) ORDER BY last DESC"),
                                {ctx.company, vat});
    while (query.next())
        rows.append({{QStringLiteral("Email"), query.value(0).toString()}});
    return dataSet(rows);
}

} // namespace backoffice
