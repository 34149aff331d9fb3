// Customer on the ticket, closing (issuing documents with their fiscal identity), issued
// documents read back, history and VAT summaries.
#include "amounts.h"
#include "fiscal.h"
#include "service.h"

#include <QMap>

namespace backoffice {

namespace {

// Builds the error a refused action throws: a machine code made from ASCII text and a message for
// the operator. Callers throw the returned value.
ActionError refuse(const char *code, const QString &text)
{
    return ActionError{QString::fromLatin1(code), text};
}

// Settings of one active document type as loadDocType reads them. reported names the type in
// series and unique ids. An empty saftType marks a document with no fiscal identity. stockSign
// multiplies line quantities into stock moves. minLevel is the highest user level allowed to issue
// the type.
struct DocTypeInfo
{
    QString code;
    QString reported;
    QString saftType;
    bool requiresTaxId = false;
    bool requiresCustomer = false;
    QString paymentMode;
    int stockSign = 0;
    bool isCredit = false;
    int minLevel = 3;
};

// Company details read by loadCompany; every field stays empty when the company row is missing.
struct CompanyInfo
{
    QString name, header, nif, address, phone, country, taxRegion, ticketType, warehouse;
};

CompanyInfo loadCompany(const Database &db, const QString &code)
{
    QSqlQuery query = db.exec(QStringLiteral("SELECT name, header_html, nif, address, postal_code, locality, phone, "
                                             "country, tax_region, ticket_doc_type, default_warehouse FROM company "
                                             "WHERE code = ?"),
                              {code});
    CompanyInfo info;
    if (query.next()) {
        info.name = query.value(0).toString();
        info.header = query.value(1).toString();
        info.nif = query.value(2).toString();
        info.address = QStringLiteral("%1, %2 %3")
                           .arg(query.value(3).toString(), query.value(4).toString(), query.value(5).toString());
        info.phone = query.value(6).toString();
        info.country = query.value(7).toString();
        info.taxRegion = query.value(8).toString();
        info.ticketType = query.value(9).toString();
        info.warehouse = query.value(10).toString();
    }
    return info;
}

// Document type codes match without regard to case: the requested code is trimmed and upper-cased
// and compared with upper(code). Only active types are found.
std::optional<DocTypeInfo> loadDocType(const Database &db, const QString &company, const QString &code)
{
    QSqlQuery query =
        db.exec(QStringLiteral("SELECT code, reported_code, saft_type, requires_tax_id, requires_customer, "
                               "payment_mode, stock_sign, is_credit, min_level FROM doc_type WHERE "
                               "company_code = ? AND upper(code) = ? AND active = 1"),
                {company, code.trimmed().toUpper()});
    if (!query.next())
        return std::nullopt;
    DocTypeInfo info;
    info.code = query.value(0).toString();
    info.reported = query.value(1).toString();
    info.saftType = query.value(2).toString();
    info.requiresTaxId = query.value(3).toInt() != 0;
    info.requiresCustomer = query.value(4).toInt() != 0;
    info.paymentMode = query.value(5).toString();
    info.stockSign = query.value(6).toInt();
    info.isCredit = query.value(7).toInt() != 0;
    info.minLevel = query.value(8).toInt();
    return info;
}

// An empty entity, "0" or the fixed code 99999990 counts as no particular customer.
bool isGenericEntity(const QString &entity)
{
    const QString trimmed = entity.trimmed();
    return trimmed.isEmpty() || trimmed == QLatin1String("0") || trimmed == QLatin1String("99999990");
}

// What a document keeps when it is issued: the customer's address as the customer's record has it then (the
// customer of the ticket, else the one customer with the document's tax number), and, for a ticket reopened
// from a table view, that table view as the working document the document comes from. The document has the
// ticket's id.
void recordSurroundings(const Database &db, const QString &company, qint64 ticket, bool tableView, qint64 entityCode,
                        const QString &nif)
{
    // The ticket's customer comes first. Without one, the tax number picks a customer only when
    // exactly one active customer has it; reading at most two rows is enough to tell one from
    // many.
    QVariant customerCode = entityCode > 0 ? QVariant(entityCode) : QVariant();
    if (!customerCode.isValid() && !isPlaceholderTaxNumber(nif)) {
        QSqlQuery matches = db.exec(QStringLiteral("SELECT code FROM entity WHERE company_code = ? AND nif = ? AND "
                                                   "kind = 'C' AND active = 1 LIMIT 2"),
                                    {company, nif});
        QVariantList codes;
        while (matches.next())
            codes << matches.value(0);
        if (codes.size() == 1)
            customerCode = codes.first();
    }
    if (customerCode.isValid()) {
        QSqlQuery customer =
            db.exec(QStringLiteral("SELECT e.address1, e.number, e.address2, e.postal_code, "
                                   "e.locality, e.country, c.country FROM entity e JOIN company c "
                                   "ON c.code = e.company_code WHERE e.company_code = ? AND e.code = ?"),
                    {company, customerCode});
        if (customer.next()) {
            const auto part = [&customer](int column) { return customer.value(column).toString().trimmed(); };
            // The parts are the street with its number, the second line, and the postal code with
            // the locality, plus the country only when it differs from the company's. Empty parts
            // are dropped before joining, so a record holding only a street gives just that
            // street.
            QStringList parts{part(1).isEmpty() ? part(0) : part(0) + QStringLiteral(", ") + part(1), part(2),
                              (part(3) + QLatin1Char(' ') + part(4)).trimmed()};
            if (part(5) != part(6))
                parts << part(5);
            parts.removeAll(QString());
            db.exec(QStringLiteral("UPDATE document SET customer_address = ? WHERE id = ?"),
                    {parts.join(QStringLiteral(", ")), ticket});
        }
    }
    // A table view is itself the working document, so it records no order reference.
    if (tableView)
        return;
    // Only a ticket reopened from a document of SAF-T type CM gets the link; other tickets keep no
    // order reference.
    QSqlQuery view = db.exec(QStringLiteral("SELECT v.id, v.unique_id FROM ticket t JOIN document v ON v.id = "
                                            "t.reopened_from AND v.company_code = t.company_code WHERE t.id = ? AND "
                                            "v.saft_type = 'CM'"),
                             {ticket});
    if (view.next())
        db.exec(QStringLiteral("UPDATE document SET order_document_id = ?, order_unique_id = ? WHERE id = ?"),
                {view.value(0), view.value(1), ticket});
}

// The certified-software line of a document: its hash characters and the certificate number its QR code
// carries.
QString certificationLine(const QString &hash4, const QString &qrCode)
{
    // The QR payload is split on '*', and the last field starting with "R:" gives the number that
    // follows the prefix.
    QString number;
    for (const QString &field : qrCode.split(QLatin1Char('*')))
        if (field.startsWith(QLatin1String("R:")))
            number = field.mid(2);
    // Without hash characters or a number there is no line, and the caller leaves the field out.
    if (hash4.isEmpty() || number.isEmpty())
        return {};
    return hash4 + QStringLiteral("-Processado por programa certificado n.º ") + number + QStringLiteral("/AT");
}

} // namespace

// Attaches a customer to an open ticket before it is closed. When a position is given, the ticket
// must sit at it. A named entity must be an active customer and supplies name, email and country.
// A generic entity with a real tax number takes those details from the customer holding that
// number, if exactly one does. Portuguese tax numbers are checked before the ticket row is
// updated.
QString Service::posVat(ActionContext &ctx)
{
    const SoapRequest &request = ctx.request;
    const qint64 ticket = requireOpenTicket(ctx, request.query());
    const auto position = parsePosition(request.value(QStringLiteral("Table")));
    const int ticketTable = m_db.scalar(QStringLiteral("SELECT table_no FROM ticket WHERE id = ?"), {ticket}).toInt();
    // The position check runs only when parsePosition yields a value.
    if (position && *position != ticketTable)
        throw refuse("talao_outra_posicao", QStringLiteral("O talão não pertence a esta posição."));
    const CompanyInfo company = loadCompany(m_db, ctx.company);
    const QString entityText = request.value(QStringLiteral("Entity")).trimmed();
    QString nif = normaliseTaxNumber(request.value(QStringLiteral("VatNumber")), company.country);

    QVariant entityCode;
    QString name, email, country = company.country;
    if (!isGenericEntity(entityText)) {
        bool ok = false;
        const qint64 code = entityText.toLongLong(&ok);
        // A non-numeric code binds -1, and the refusal below catches that case through ok anyway.
        QSqlQuery entity =
            m_db.exec(QStringLiteral("SELECT code, name, email, country FROM entity WHERE company_code = ? "
                                     "AND code = ? AND kind = 'C' AND active = 1"),
                      {ctx.company, ok ? code : -1});
        if (!ok || !entity.next())
            throw refuse("entidade_inexistente", QStringLiteral("Cliente desconhecido."));
        entityCode = entity.value(0);
        name = entity.value(1).toString();
        email = entity.value(2).toString();
        country = entity.value(3).toString();
        // The tax number is normalised again with the customer's own country, which may differ
        // from the company's.
        nif = normaliseTaxNumber(request.value(QStringLiteral("VatNumber")), country);
    } else if (!isPlaceholderTaxNumber(nif)) {
        QSqlQuery matches =
            m_db.exec(QStringLiteral("SELECT name, email, country FROM entity WHERE company_code = ? AND "
                                     "nif = ? AND kind = 'C' AND active = 1 LIMIT 2"),
                      {ctx.company, nif});
        QList<QStringList> found;
        while (matches.next())
            found.append({matches.value(0).toString(), matches.value(1).toString(), matches.value(2).toString()});
        if (found.size() == 1) {
            name = found[0][0];
            email = found[0][1];
            country = found[0][2];
        }
    }
    // Placeholder numbers and non-Portuguese customers skip the Portuguese check.
    if (!isPlaceholderTaxNumber(nif) && country == QLatin1String("PT") && !isValidPortugueseNif(nif))
        throw refuse("nif_invalido", QStringLiteral("Número de contribuinte inválido."));
    // A generic entity stores NULL, clearing any customer set earlier; name and email stay empty
    // unless a unique match filled them.
    m_db.exec(
        QStringLiteral("UPDATE ticket SET entity_code = ?, customer_nif = ?, customer_name = ?, customer_email = ? "
                       "WHERE id = ?"),
        {entityCode, nif, name, email, ticket});
    return element(QStringLiteral("Status"), QStringLiteral("OK"));
}

// Issues the document that closes an open ticket. It checks lines, document type, user level,
// series, customer and payments, and every refusal comes before the first write. It then computes
// totals and VAT, and signs and numbers the document when the type has a SAF-T type. Next it
// writes the document with its lines, VAT groups and payments, moves stock and closes the ticket.
// For a table view it also opens a copy of the ticket at the same table. The document row takes
// the ticket's id.
QString Service::posClose(ActionContext &ctx)
{
    const SoapRequest &request = ctx.request;
    const qint64 ticket = requireOpenTicket(ctx, request.query());
    const CompanyInfo company = loadCompany(m_db, ctx.company);

    QSqlQuery ticketQuery = m_db.exec(QStringLiteral("SELECT table_no, kind, entity_code, customer_nif, customer_name, "
                                                     "customer_email FROM ticket WHERE id = ?"),
                                      {ticket});
    ticketQuery.next();
    const int tableNo = ticketQuery.value(0).toInt();
    const QString kind = ticketQuery.value(1).toString();
    const QVariant ticketEntity = ticketQuery.value(2);
    const QString ticketNif = ticketQuery.value(3).toString();
    const QString ticketName = ticketQuery.value(4).toString();
    const QString ticketEmail = ticketQuery.value(5).toString();

    QList<LineRecord> lines = loadLines(m_db, LineScope::ticket(ticket));
    // Lines with a zero or negative quantity are left out of the document, and a ticket with none
    // left is refused.
    lines.removeIf([](const LineRecord &line) { return line.qtyMilli <= 0; });
    if (lines.isEmpty())
        throw refuse("talao_sem_linhas", QStringLiteral("O talão não tem linhas."));

    const QString requestedType = request.value(QStringLiteral("Doc_Type")).trimmed().toUpper();
    const QString paymentType = request.value(QStringLiteral("Payment_Type")).trimmed();
    // A blank Amount reads as 0; text that parseCents rejects, or a negative amount, is refused.
    const auto amount = parseCents(request.value(QStringLiteral("Amount")).trimmed().isEmpty()
                                       ? QStringLiteral("0")
                                       : request.value(QStringLiteral("Amount")));
    if (!amount || *amount < 0)
        throw refuse("valor_invalido", QStringLiteral("Valor de pagamento inválido."));
    // The table-view marker: the ticket's own type, account payment, no amount, and no payment
    // registered before (a real account payment registers its part first).
    const bool hasPayments =
        m_db.scalar(QStringLiteral("SELECT 1 FROM ticket_payment WHERE ticket_id = ?"), {ticket}).isValid();
    // For example, the company's ticket type requested with payment CC, Amount 0 and no
    // ticket_payment row is a table view. The same request after a payment was registered is a
    // real account sale.
    const bool tableView = paymentType == QLatin1String("CC") && *amount == 0 && !hasPayments &&
                           requestedType == company.ticketType.toUpper();
    // A table view is always issued as type VM in series A, whatever the request names.
    const auto docType = loadDocType(m_db, ctx.company, tableView ? QStringLiteral("VM") : requestedType);
    if (!docType)
        throw refuse("tipo_documento_desconhecido", QStringLiteral("Tipo de documento desconhecido."));
    // Lower level numbers carry more rights: a user at level 3 cannot issue a type whose min_level
    // is 2.
    if (ctx.user.level > docType->minLevel)
        throw refuse("acesso_negado", QStringLiteral("Sem permissão para emitir este tipo de documento."));

    const QString seriesCode = tableView ? QStringLiteral("A") : request.value(QStringLiteral("Serie")).trimmed();
    QSqlQuery seriesQuery =
        m_db.exec(QStringLiteral("SELECT next_number, validation_code, last_hash FROM doc_series "
                                 "WHERE company_code = ? AND doc_type = ? AND series = ? AND active = 1"),
                  {ctx.company, docType->reported, seriesCode});
    if (!seriesQuery.next())
        throw refuse("erro_talao_serie_nula", QStringLiteral("A série indicada não existe para este documento."));
    // These values come from the series as it stands before this document; the update below
    // advances it.
    const int number = seriesQuery.value(0).toInt();
    const QString validationCode = seriesQuery.value(1).toString();
    const QString previousHash = seriesQuery.value(2).toString();
    const bool fiscalIdentity = !docType->saftType.isEmpty();
    // A fiscal document cannot be numbered without the series' validation code, because the ATCUD
    // is built from it.
    if (fiscalIdentity && validationCode.isEmpty())
        throw refuse("erro_alterar_documento_erro_numeracao",
                     QStringLiteral("A série não tem código de validação: a numeração não pode ser atribuída."));

    // Customer: the request's tax number, else the ticket's, else the final consumer.
    QString country = company.country;
    // The customer's country decides how tax numbers are normalised and whether the Portuguese
    // check applies.
    qint64 entityCode = ticketEntity.isNull() ? 0 : ticketEntity.toLongLong();
    if (entityCode > 0)
        country = m_db.scalar(QStringLiteral("SELECT country FROM entity WHERE company_code = ? AND code = ?"),
                              {ctx.company, entityCode})
                      .toString();
    // Precedence runs from the request's Contribuinte, to the number stored on the ticket, to the
    // final-consumer number set below.
    QString nif = normaliseTaxNumber(request.value(QStringLiteral("Contribuinte")), country);
    if (nif.isEmpty())
        nif = ticketNif;
    if (docType->requiresTaxId && isPlaceholderTaxNumber(nif))
        throw refuse("erro_talao_contribuinte_obrigatorio", QStringLiteral("Este documento exige o NIF do cliente."));
    if (!isPlaceholderTaxNumber(nif) && country == QLatin1String("PT") && !isValidPortugueseNif(nif))
        throw refuse("erro_talao_contribuinte_obrigatorio", QStringLiteral("O NIF do cliente é inválido."));
    if (nif.isEmpty())
        nif = QStringLiteral("999999990");
    if (docType->requiresCustomer && entityCode < 1)
        throw refuse("erro_talao_cliente_obrigatorio", QStringLiteral("Este documento exige um cliente identificado."));
    QString name = request.value(QStringLiteral("Nome")).trimmed();
    if (name.isEmpty())
        name = ticketName.isEmpty() ? QStringLiteral("Consumidor final") : ticketName;
    QString email = request.value(QStringLiteral("Email")).trimmed();
    if (email.isEmpty())
        email = ticketEmail;

    // Totals and VAT by rate; prices include VAT.
    qint64 gross = 0, listGross = 0;
    QList<VatInputLine> vatInput;
    for (const LineRecord &line : lines) {
        // gross adds every line, child lines included. listGross prices only top-level lines at
        // their undiscounted unit price, so the stored discount is listGross minus gross: 2 units
        // at 500 cents sold for 900 give a list of 1000 and a discount of 100. Child lines with a
        // zero gross are left out of the VAT groups.
        gross += line.grossCents;
        if (!line.parentDocLineNo)
            listGross += lineGross(line.qtyMilli, line.unitCents, 0);
        if (line.grossCents != 0 || !line.parentDocLineNo)
            vatInput.append({line.rateBp, line.saftClass, line.law, line.grossCents});
    }
    const QList<VatSummaryLine> vat = summariseVat(vatInput);
    qint64 vatTotal = 0;
    for (const VatSummaryLine &group : vat)
        vatTotal += group.vatCents;
    // gross is in cents, so 100000 is 1000.00: a simplified invoice above that needs a real tax
    // number.
    if (docType->saftType == QLatin1String("FS") && isPlaceholderTaxNumber(nif) && gross > 100000)
        throw refuse("erro_talao_contribuinte_obrigatorio",
                     QStringLiteral("Fatura simplificada acima de 1000 EUR exige o NIF do cliente."));

    // Credit notes: the origin must exist and cover the returned quantities.
    qint64 originId = 0;
    QString originUniqueId;
    const QString reason = request.value(QStringLiteral("Raison")).trimmed();
    // For a credit note, the origin is found by its type's reported code, the request's Serial and
    // Number, and status N. For each reference, the quantity that may be returned is what the
    // origin sold minus what earlier credit notes pointing at it already returned, counting
    // top-level lines only. Example: with 3000 sold and 1000 already returned, a return of 2500 is
    // refused because only 2000 remain.
    if (docType->isCredit) {
        const QString originType = request.value(QStringLiteral("Original_Doc_Type")).trimmed().toUpper();
        const auto origin = loadDocType(m_db, ctx.company, originType);
        bool ok = false;
        const int originNumber = request.value(QStringLiteral("Number")).trimmed().toInt(&ok);
        // An unknown origin type still binds the raw code, and the refusal below catches it
        // through origin.
        QSqlQuery originQuery = m_db.exec(
            QStringLiteral(
                "SELECT id, unique_id FROM document WHERE company_code = ? AND reported_type = ? AND series = ? "
                "AND number = ? AND status = 'N'"),
            {ctx.company, origin ? origin->reported : originType, request.value(QStringLiteral("Serial")).trimmed(),
             ok ? originNumber : -1});
        if (!origin || !ok || !originQuery.next())
            throw refuse("erro_nota_credito_referencia_obrigatoria",
                         QStringLiteral("O documento de origem não existe."));
        originId = originQuery.value(0).toLongLong();
        originUniqueId = originQuery.value(1).toString();
        QMap<QString, qint64> available;
        QSqlQuery sold =
            m_db.exec(QStringLiteral("SELECT reference, SUM(qty_milli) FROM document_line WHERE document_id = ? "
                                     "AND parent_doc_line_no IS NULL GROUP BY reference"),
                      {originId});
        while (sold.next())
            available[sold.value(0).toString()] = sold.value(1).toLongLong();
        QSqlQuery returned = m_db.exec(
            QStringLiteral(
                "SELECT l.reference, SUM(l.qty_milli) FROM document_line l JOIN document d ON d.id = l.document_id "
                "WHERE d.origin_document_id = ? AND l.parent_doc_line_no IS NULL GROUP BY l.reference"),
            {originId});
        while (returned.next())
            available[returned.value(0).toString()] -= returned.value(1).toLongLong();
        QMap<QString, qint64> wanted;
        for (const LineRecord &line : lines)
            if (!line.parentDocLineNo)
                wanted[line.reference] += line.qtyMilli;
        // A reference the origin never sold has 0 available, so any positive return of it is
        // refused.
        for (auto it = wanted.cbegin(); it != wanted.cend(); ++it)
            if (it.value() > available.value(it.key(), 0))
                throw refuse("erro_nota_credito_referencia_obrigatoria",
                             QStringLiteral("A devolução excede o documento de origem."));
    }

    // Payments: the registered parts, or the amount of the request as one part.
    struct Part
    {
        QString type, method;
        qint64 cents;
        bool cash;
    };
    QList<Part> parts;
    // Table views and types with payment mode none record no payments.
    if (!tableView && docType->paymentMode != QLatin1String("none")) {
        QSqlQuery registered =
            m_db.exec(QStringLiteral("SELECT p.payment_type, p.method_name, p.amount_cents, "
                                     "COALESCE(t.is_cash, 0) FROM ticket_payment p LEFT JOIN "
                                     "payment_type t ON t.company_code = ? AND t.code = p.payment_type "
                                     "WHERE p.ticket_id = ? ORDER BY p.seq"),
                      {ctx.company, ticket});
        while (registered.next())
            parts.append({registered.value(0).toString(), registered.value(1).toString(),
                          registered.value(2).toLongLong(), registered.value(3).toInt() != 0});
        // Registered parts take precedence. The request's Amount and Payment_Type form a single
        // part only when none were registered and the amount is positive.
        if (parts.isEmpty() && *amount > 0) {
            const QVariant cash = m_db.scalar(
                QStringLiteral("SELECT is_cash FROM payment_type WHERE company_code = ? AND code = ? AND active = 1"),
                {ctx.company, paymentType});
            if (!cash.isValid())
                throw refuse("tipo_pagamento_invalido", QStringLiteral("Forma de pagamento desconhecida."));
            parts.append({paymentType, QString(), *amount, cash.toInt() != 0});
        }
    }
    qint64 paid = 0, cashPaid = 0;
    for (const Part &part : parts) {
        paid += part.cents;
        if (part.cash)
            cashPaid += part.cents;
    }
    // Only mode required refuses an underpayment; other modes issue the document with paid below
    // gross.
    if (docType->paymentMode == QLatin1String("required") && paid < gross)
        throw refuse("pagamento_insuficiente", QStringLiteral("Os pagamentos não cobrem o total do documento."));
    // Change is the overpayment capped by the cash paid. Gross 1000 with 2000 in cash gives change
    // 1000. Gross 1000 with 1200 by card gives change 0, so paid minus change is 1200, which
    // exceeds gross, and the close is refused.
    const qint64 change = paid > gross ? qMin(paid - gross, cashPaid) : 0;
    if (paid - change > gross)
        throw refuse("pagamento_excessivo", QStringLiteral("Só o numerário pode exceder o total."));

    // Numbering, ATCUD, signature chain and QR code.
    const QString uniqueId =
        docType->reported + QLatin1Char(' ') + seriesCode + QLatin1Char('/') + QString::number(number);
    const QString atcud = fiscalIdentity ? validationCode + QLatin1Char('-') + QString::number(number) : QString();
    QString signature, hash4, qr;
    if (fiscalIdentity) {
        // The signed message covers the issue time, the unique id, gross and the series' previous
        // hash. The new signature becomes the series' last hash below, chaining each document of
        // the series to the one before it.
        signature = m_signer.sign(hashMessage(ctx.now, ctx.now, uniqueId, gross, previousHash));
        hash4 = hashCharacters(signature);
        QrInput input;
        input.issuerNif = company.nif;
        input.customerNif = nif;
        input.customerCountry = country;
        input.saftType = docType->saftType;
        input.date = ctx.now.date();
        input.uniqueId = uniqueId;
        input.atcud = atcud;
        input.taxRegion = company.taxRegion;
        input.vat = vat;
        input.totalVatCents = vatTotal;
        input.grossCents = gross;
        input.hash4 = hash4;
        input.certificateNumber = m_options.certificateNumber;
        qr = fiscalQrPayload(input);
    }
    // The series advances even for documents without fiscal identity, which leave the previous
    // hash unchanged.
    m_db.exec(
        QStringLiteral("UPDATE doc_series SET next_number = next_number + 1, last_hash = ? WHERE company_code = ? "
                       "AND doc_type = ? AND series = ?"),
        {fiscalIdentity ? signature : previousHash, ctx.company, docType->reported, seriesCode});

    const QString issued = localTimestamp(ctx.now);
    // Stored totals: net is gross minus VAT, the discount is listGross minus gross, and change is
    // as computed above. The type of the first payment part stands for the document's payment
    // type.
    m_db.exec(
        QStringLiteral(
            "INSERT INTO document (id, company_code, doc_type, reported_type, saft_type, series, number, unique_id, "
            "atcud, hash, hash4, qr_code, issued_at, user_id, ticket_id, table_no, entity_code, customer_nif, "
            "customer_name, customer_email, customer_country, net_cents, vat_cents, discount_cents, gross_cents, "
            "paid_cents, change_cents, payment_type, origin_unique_id, origin_document_id, reason, comid) VALUES "
            "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        {ticket,
         ctx.company,
         docType->code,
         docType->reported,
         docType->saftType.isEmpty() ? QVariant() : QVariant(docType->saftType),
         seriesCode,
         number,
         uniqueId,
         atcud,
         signature,
         hash4,
         qr,
         issued,
         ctx.user.userId,
         ticket,
         tableNo,
         entityCode > 0 ? QVariant(entityCode) : QVariant(),
         nif,
         name,
         email,
         country,
         gross - vatTotal,
         vatTotal,
         listGross - gross,
         gross,
         paid,
         change,
         parts.isEmpty() ? QString() : parts.first().type,
         originUniqueId,
         originId > 0 ? QVariant(originId) : QVariant(),
         reason,
         request.comId});
    for (const LineRecord &line : lines) {
        // Each line's VAT is its gross minus its net, so net plus VAT always equals the line's
        // gross.
        const qint64 net = netOfGross(line.grossCents, line.rateBp);
        m_db.exec(
            QStringLiteral("INSERT INTO document_line (document_id, doc_line_no, line_no, parent_doc_line_no, "
                           "reference, description, flavours, qty_milli, unit_cents, discount_mp, rate_bp, law, "
                           "net_cents, vat_cents, gross_cents) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {ticket, line.docLineNo, line.lineNo, line.parentDocLineNo ? QVariant(*line.parentDocLineNo) : QVariant(),
             line.reference, line.description, line.flavours, line.qtyMilli, line.unitCents, line.discountMp,
             line.rateBp, line.law, net, line.grossCents - net, line.grossCents});
    }
    for (const VatSummaryLine &group : vat)
        m_db.exec(QStringLiteral("INSERT INTO document_vat (document_id, rate_bp, law, base_cents, vat_cents) VALUES "
                                 "(?, ?, ?, ?, ?)"),
                  {ticket, group.rateBp, group.law, group.baseCents, group.vatCents});
    for (qsizetype i = 0; i < parts.size(); ++i)
        m_db.exec(
            QStringLiteral("INSERT INTO document_payment (document_id, seq, payment_type, method_name, amount_cents) "
                           "VALUES (?, ?, ?, ?, ?)"),
            {ticket, int(i + 1), parts[i].type, parts[i].method, parts[i].cents});

    // This runs after the insert because it updates the document row just written.
    recordSurroundings(m_db, ctx.company, ticket, tableView, entityCode, nif);

    // Stock moves per article line with stock control, in the default warehouse.
    if (docType->stockSign != 0) {
        for (const LineRecord &line : lines) {
            if (!line.stockControl)
                continue;
            // Each stock-controlled line moves stockSign × quantity in the company's default
            // warehouse, so sign -1 and 2000 thousandths lower the level by 2.000. The upsert
            // creates the stock row at the delta when none exists, and every move is also logged.
            const qint64 delta = docType->stockSign * line.qtyMilli;
            m_db.exec(QStringLiteral("INSERT INTO stock_level (company_code, warehouse, reference, qty_milli) VALUES "
                                     "(?, ?, ?, ?) ON CONFLICT (company_code, warehouse, reference) DO UPDATE SET "
                                     "qty_milli = qty_milli + excluded.qty_milli"),
                      {ctx.company, company.warehouse, line.reference, delta});
            m_db.exec(
                QStringLiteral("INSERT INTO stock_movement (company_code, warehouse, reference, qty_delta_milli, "
                               "source, source_id, user_id, created_at) VALUES (?, ?, ?, ?, 'document', ?, ?, ?)"),
                {ctx.company, company.warehouse, line.reference, delta, ticket, ctx.user.userId, issued});
        }
    }

    // The ticket is marked F and closed, and it points at the document that shares its id.
    m_db.exec(QStringLiteral("UPDATE ticket SET state = 'F', closed = 1, closed_at = ?, document_id = ? WHERE id = ?"),
              {issued, ticket, ticket});
    m_db.exec(QStringLiteral("INSERT INTO audit (company_code, user_id, what, subject, created_at) VALUES (?, ?, "
                             "'document_issued', ?, ?)"),
              {ctx.company, ctx.user.userId, uniqueId, issued});

    if (tableView) {
        // The view leaves the table occupied: a copy of the ticket stays open under a new number.
        const qint64 copy = openTicket(ctx.company, tableNo, kind, ctx.user.userId, ctx.now);
        m_db.exec(
            QStringLiteral("UPDATE ticket SET reopened_from = ?, entity_code = ?, customer_nif = ?, "
                           "customer_name = ?, customer_email = ? WHERE id = ?"),
            {ticket, entityCode > 0 ? QVariant(entityCode) : QVariant(), ticketNif, ticketName, ticketEmail, copy});
        // Lines are reloaded from the closed ticket, so the copy gets all of them, including those
        // left out of the document for a non-positive quantity.
        appendRecords(m_db, LineScope::ticket(copy), loadLines(m_db, LineScope::ticket(ticket)), ctx.user.userId,
                      ctx.now);
    }
    return statusOk(ctx, QString::number(ticket));
}

// Returns the company's 50 most recent documents, newest first, with ties broken by id; the
// service fee field is always zero.
QList<Row> Service::historyRows(const QString &company) const
{
    QSqlQuery query = m_db.exec(
        QStringLiteral(
            "SELECT id, reported_type, series, number, unique_id, issued_at, gross_cents, net_cents, vat_cents, "
            "discount_cents, paid_cents, payment_type, customer_name, customer_nif, table_no, "
            "origin_unique_id, reason, order_unique_id FROM document WHERE company_code = ? ORDER BY issued_at "
            "DESC, id DESC LIMIT 50"),
        {company});
    QList<Row> rows;
    while (query.next())
        rows.append({{QStringLiteral("Talao"), QString::number(query.value(0).toLongLong())},
                     {QStringLiteral("Tipo_Documento"), query.value(1).toString()},
                     {QStringLiteral("Serie"), query.value(2).toString()},
                     {QStringLiteral("Numero_Documento"), QString::number(query.value(3).toInt())},
                     {QStringLiteral("uNike"), query.value(4).toString()},
                     {QStringLiteral("Data_Talao"), query.value(5).toString()},
                     {QStringLiteral("Valor_Total"), formatCents(query.value(6).toLongLong())},
                     {QStringLiteral("Valor_Liquido"), formatCents(query.value(7).toLongLong())},
                     {QStringLiteral("Valor_Impostos"), formatCents(query.value(8).toLongLong())},
                     {QStringLiteral("Valor_Descontos"), formatCents(query.value(9).toLongLong())},
                     {QStringLiteral("Valor_Pago"), formatCents(query.value(10).toLongLong())},
                     {QStringLiteral("Payment_Type"), query.value(11).toString()},
                     {QStringLiteral("Taxa_Servico"), formatCents(0)},
                     {QStringLiteral("Nome"), query.value(12).toString()},
                     {QStringLiteral("Contribuinte"), query.value(13).toString()},
                     {QStringLiteral("Mesa"), QString::number(query.value(14).toInt())},
                     {QStringLiteral("Documento_Origem"), query.value(15).toString()},
                     {QStringLiteral("Motivo"), query.value(16).toString()},
                     {QStringLiteral("OriginatingON"), query.value(17).toString()}});
    return rows;
}

// Renders an issued document as XML: a Doc element with header fields and a Linhas element with
// one Table per line. With withholdFiscal, the number, series, date, QR code, hash, unique id and
// certification line are left out, and ATCUD is sent as "0". A document of another company is
// refused as unknown.
QString Service::closedDocument(const QString &companyCode, qint64 documentId, bool withholdFiscal) const
{
    QSqlQuery doc = m_db.exec(
        QStringLiteral(
            "SELECT reported_type, series, number, unique_id, atcud, hash4, qr_code, issued_at, customer_name, "
            "customer_nif, entity_code, customer_email, net_cents, vat_cents, discount_cents, gross_cents, "
            "payment_type, paid_cents, origin_unique_id, reason, table_no, customer_address, order_unique_id "
            "FROM document WHERE id = ? AND company_code = ?"),
        {documentId, companyCode});
    if (!doc.next())
        throw refuse("documento_inexistente", QStringLiteral("Documento desconhecido."));
    const CompanyInfo company = loadCompany(m_db, companyCode);
    Row header;
    const auto add = [&header](const char *name, const QString &value) {
        header.append({QString::fromLatin1(name), value});
    };
    add("Documento_Id", QString::number(documentId));
    add("Talao", QString::number(documentId));
    add("Tipo_Documento", doc.value(0).toString());
    if (withholdFiscal) {
        add("ATCUD", QStringLiteral("0"));
    } else {
        add("Numero_Documento", QString::number(doc.value(2).toInt()));
        add("Serie", doc.value(1).toString());
        add("Data_Documento", doc.value(7).toString());
        add("ATCUD", doc.value(4).toString());
        add("QRCode", doc.value(6).toString());
        add("Hash", doc.value(5).toString());
        add("uNike", doc.value(3).toString());
    }
    add("Empresa_Nome", company.name);
    add("Empresa_Morada", company.address);
    add("NIF_Empresa", company.nif);
    add("Empresa_Telefone", company.phone);
    add("Cabecalho", company.header);
    // A document without a customer shows entity 0.
    add("Entidade", doc.value(10).isNull() ? QStringLiteral("0") : QString::number(doc.value(10).toLongLong()));
    add("Nome", doc.value(8).toString());
    add("Contribuinte", doc.value(9).toString());
    if (!doc.value(21).toString().isEmpty())
        add("Morada_Cliente", doc.value(21).toString());
    add("Email", doc.value(11).toString());
    add("Mesa", QString::number(doc.value(20).toInt()));
    add("Valor_Liquido", formatCents(doc.value(12).toLongLong()));
    add("Valor_Impostos", formatCents(doc.value(13).toLongLong()));
    add("Valor_Descontos", formatCents(doc.value(14).toLongLong()));
    add("Valor_Total", formatCents(doc.value(15).toLongLong()));
    add("Payment_Type", doc.value(16).toString());
    add("Valor_Pago", formatCents(doc.value(17).toLongLong()));
    const QString certification = certificationLine(doc.value(5).toString(), doc.value(6).toString());
    if (!withholdFiscal && !certification.isEmpty())
        add("Certificacao", certification);
    if (!doc.value(18).toString().isEmpty()) {
        add("Documento_Origem", doc.value(18).toString());
        add("Motivo", doc.value(19).toString());
    }
    // The working document (table view) this document was issued from, as SAF-T's OrderReferences name it.
    if (!doc.value(22).toString().isEmpty())
        add("OriginatingON", doc.value(22).toString());

    QList<Row> lines;
    QSqlQuery lineQuery = m_db.exec(QStringLiteral("SELECT line_no, doc_line_no, reference, description, qty_milli, "
                                                   "unit_cents, net_cents, gross_cents, rate_bp, flavours, law, "
                                                   "parent_doc_line_no FROM document_line WHERE document_id = ? "
                                                   "ORDER BY line_no, doc_line_no"),
                                    {documentId});
    while (lineQuery.next())
        lines.append(
            {{QStringLiteral("Numero_Linha"), QString::number(lineQuery.value(0).toInt())},
             {QStringLiteral("Numero_Linha_Documento"), QString::number(lineQuery.value(1).toInt())},
             {QStringLiteral("Referencia"), lineQuery.value(2).toString()},
             {QStringLiteral("Descricao"), lineQuery.value(3).toString()},
             {QStringLiteral("Quantidade"), formatQuantity(lineQuery.value(4).toLongLong())},
             {QStringLiteral("Valor"), formatCents(lineQuery.value(11).isNull() ? lineQuery.value(5).toLongLong() : 0)},
             {QStringLiteral("Valor_Linha"), formatCents(lineQuery.value(6).toLongLong())},
             {QStringLiteral("Valor_Linha_Total"), formatCents(lineQuery.value(7).toLongLong())},
             {QStringLiteral("Taxa_Imposto"), formatRate(lineQuery.value(8).toInt())},
             {QStringLiteral("Flavours"), lineQuery.value(9).toString()},
             {QStringLiteral("Lei"), lineQuery.value(10).toString()}});
    QString linesXml = QStringLiteral("<Linhas>");
    for (const Row &row : lines)
        linesXml += QStringLiteral("<Table>") + rowChildren(row) + QStringLiteral("</Table>");
    linesXml += QStringLiteral("</Linhas>");
    return QStringLiteral("<Doc>") + rowChildren(header) + QStringLiteral("</Doc>") + linesXml;
}

// Returns the VAT groups of a document of the request's company, highest rate first. An id that
// does not parse, or that belongs to another company, is refused. A document without VAT groups
// answers with one zero row, so the reply is never empty.
QString Service::posIva(ActionContext &ctx)
{
    bool ok = false;
    const qint64 id = ctx.request.query().trimmed().toLongLong(&ok);
    if (!ok ||
        !m_db.scalar(QStringLiteral("SELECT 1 FROM document WHERE id = ? AND company_code = ?"), {id, ctx.company})
             .isValid())
        throw refuse("documento_inexistente", QStringLiteral("Documento desconhecido."));
    QSqlQuery query = m_db.exec(QStringLiteral("SELECT rate_bp, law, base_cents, vat_cents FROM document_vat WHERE "
                                               "document_id = ? ORDER BY rate_bp DESC, law"),
                                {id});
    QList<Row> rows;
    while (query.next())
        rows.append({{QStringLiteral("Imposto"), QStringLiteral("IVA")},
                     {QStringLiteral("Incidencia"), formatCents(query.value(2).toLongLong())},
                     {QStringLiteral("Taxa"), formatRate(query.value(0).toInt())},
                     {QStringLiteral("Lei"), query.value(1).toString()},
                     {QStringLiteral("Valor"), formatCents(query.value(3).toLongLong())}});
    if (rows.isEmpty())
        rows.append({{QStringLiteral("Imposto"), QStringLiteral("IVA")},
                     {QStringLiteral("Incidencia"), formatCents(0)},
                     {QStringLiteral("Taxa"), QStringLiteral("0")},
                     {QStringLiteral("Lei"), QString()},
                     {QStringLiteral("Valor"), formatCents(0)}});
    return dataSet(rows);
}

} // namespace backoffice
