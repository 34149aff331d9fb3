// Split bills (a document for part of a ticket), joined tables and copies of issued documents into a ticket.
#include "amounts.h"
#include "service.h"

#include <QMap>

namespace backoffice {

namespace {

ActionError refuse(const char *code, const QString &text)
{
    return ActionError{QString::fromLatin1(code), text};
}

// The repeated records of a nested list (`Linhas/Linha/...`) in request order. The flattened fields carry no
// record boundary: a name seen again in the current record starts the next one.
QList<QHash<QString, QString>> nestedRecords(const SoapRequest &request, const QString &prefix)
{
    QList<QHash<QString, QString>> records;
    QHash<QString, QString> current;
    for (const auto &[path, value] : request.nested) {
        if (!path.startsWith(prefix))
            continue;
        const QString name = path.mid(prefix.size());
        if (current.contains(name)) {
            records.append(current);
            current.clear();
        }
        current.insert(name, value.trimmed());
    }
    if (!current.isEmpty())
        records.append(current);
    return records;
}

struct TicketHeader
{
    int tableNo = 0;
    QString kind, openedAt;
    QVariant openedBy, entityCode, reopenedFrom;
    QString nif, name, email;
};

TicketHeader loadTicketHeader(const Database &db, qint64 ticket)
{
    QSqlQuery query = db.exec(QStringLiteral("SELECT table_no, kind, opened_at, opened_by, entity_code, reopened_from, "
                                             "customer_nif, customer_name, customer_email FROM ticket WHERE id = ?"),
                              {ticket});
    TicketHeader header;
    if (query.next()) {
        header.tableNo = query.value(0).toInt();
        header.kind = query.value(1).toString();
        header.openedAt = query.value(2).toString();
        header.openedBy = query.value(3);
        header.entityCode = query.value(4);
        header.reopenedFrom = query.value(5);
        header.nif = query.value(6).toString();
        header.name = query.value(7).toString();
        header.email = query.value(8).toString();
    }
    return header;
}

bool isZeroOrBlank(const QString &text, int decimals)
{
    if (text.trimmed().isEmpty())
        return true;
    const auto value = parseScaled(text, decimals);
    return value && *value == 0;
}

} // namespace

// A document for the picked quantities of some lines of an open ticket. The ticket itself becomes the document
// (its id is the document's, as with POS.Close); what was not picked moves into a new open ticket at the same
// position, which keeps the ticket's customer, opening time and table view.
QString Service::posPartialClose(ActionContext &ctx)
{
    const SoapRequest &request = ctx.request;
    const qint64 ticket = requireOpenTicket(ctx, request.query());
    const QString talaoText = request.value(QStringLiteral("Talao")).trimmed();
    if (!talaoText.isEmpty() && talaoText.toLongLong() != ticket)
        throw refuse("talao_invalido", QStringLiteral("O talão indicado não é o da consulta."));
    const TicketHeader header = loadTicketHeader(m_db, ticket);
    const auto position = parsePosition(request.value(QStringLiteral("Table")));
    if (position && *position != header.tableNo)
        throw refuse("talao_outra_posicao", QStringLiteral("O talão não pertence a esta posição."));

    // The picked lines: top-level lines of the ticket, by document line number (else line number), with the
    // quantity to issue.
    const QList<LineRecord> lines = loadLines(m_db, LineScope::ticket(ticket));
    QMap<int, qint64> picked; // doc line number → quantity
    for (const QHash<QString, QString> &pick : nestedRecords(request, QStringLiteral("Linhas/Linha/"))) {
        const auto qty = parseMilli(pick.value(QStringLiteral("Quantity")));
        if (!qty || *qty <= 0)
            throw refuse("quantidade_invalida", QStringLiteral("Quantidade inválida numa linha escolhida."));
        bool byDocLine = false;
        const int docLineNo = pick.value(QStringLiteral("Numero_Linha_Documento")).toInt(&byDocLine);
        bool hasLineNo = false;
        const int lineNo = pick.value(QStringLiteral("Numero_Linha")).toInt(&hasLineNo);
        const QString reference = pick.value(QStringLiteral("Reference"));
        const LineRecord *found = nullptr;
        for (const LineRecord &line : lines) {
            if (line.parentDocLineNo || line.qtyMilli <= 0)
                continue;
            if ((byDocLine && docLineNo > 0) ? line.docLineNo == docLineNo : (hasLineNo && line.lineNo == lineNo)) {
                found = &line;
                break;
            }
        }
        if (!found || (hasLineNo && found->lineNo != lineNo) || (!reference.isEmpty() && reference != found->reference))
            throw refuse("linha_inexistente", QStringLiteral("Uma das linhas escolhidas não está no talão."));
        picked[found->docLineNo] += *qty;
    }
    if (picked.isEmpty())
        throw refuse("linhas_obrigatorias", QStringLiteral("Escolha as linhas a emitir."));
    bool everything = true;
    for (const LineRecord &line : lines) {
        if (line.parentDocLineNo || line.qtyMilli <= 0)
            continue;
        const qint64 qty = picked.value(line.docLineNo, 0);
        if (qty > line.qtyMilli)
            throw refuse("quantidade_excessiva",
                         QStringLiteral("A quantidade escolhida excede a da linha %1.").arg(line.lineNo));
        everything = everything && qty == line.qtyMilli;
    }
    if (everything)
        throw refuse("fecho_total", QStringLiteral("Foi escolhido o talão inteiro: feche-o com o fecho normal."));

    // Payments: the request's parts replace whatever was registered on the ticket; without parts the close takes
    // the request's amount as one part, as POS.Close does.
    m_db.exec(QStringLiteral("DELETE FROM ticket_payment WHERE ticket_id = ?"), {ticket});
    int seq = 0;
    for (const QHash<QString, QString> &part : nestedRecords(request, QStringLiteral("Pagamentos/Pagamento/"))) {
        const QString type = part.value(QStringLiteral("Payment_Type"));
        if (!m_db.scalar(
                     QStringLiteral("SELECT 1 FROM payment_type WHERE company_code = ? AND code = ? AND active = 1"),
                     {ctx.company, type})
                 .isValid())
            throw refuse("tipo_pagamento_invalido", QStringLiteral("Forma de pagamento desconhecida."));
        const auto amount = parseCents(part.value(QStringLiteral("Amount")));
        if (!amount || *amount <= 0)
            throw refuse("valor_invalido", QStringLiteral("Valor de pagamento inválido."));
        m_db.exec(QStringLiteral("INSERT INTO ticket_payment (ticket_id, seq, payment_type, method_name, amount_cents) "
                                 "VALUES (?, ?, ?, '', ?)"),
                  {ticket, ++seq, type, *amount});
    }
    // An account payment of nothing in the ticket's own type is POS.Close's table view, which shows a whole table.
    const QString ticketType =
        m_db.scalar(QStringLiteral("SELECT ticket_doc_type FROM company WHERE code = ?"), {ctx.company}).toString();
    if (seq == 0 && request.value(QStringLiteral("Payment_Type")).trimmed() == QLatin1String("CC") &&
        isZeroOrBlank(request.value(QStringLiteral("Amount")), 2) &&
        request.value(QStringLiteral("Doc_Type")).trimmed().compare(ticketType, Qt::CaseInsensitive) == 0)
        throw refuse("fecho_parcial_invalido", QStringLiteral("A consulta de mesa mostra a mesa inteira."));

    // Split the lines: the ticket keeps the picked part of each line (a menu's components in proportion), the
    // rest goes to the new ticket. Picked units are priced as a close of those units alone would price them
    // (a spread discount in proportion); the rest keeps the remainder, so the two add up to the line.
    QList<LineRecord> remainder;
    qint64 pickedQty = 0, lineQty = 0; // of the current top-level line
    for (const LineRecord &line : lines) {
        if (!line.parentDocLineNo) {
            lineQty = line.qtyMilli;
            pickedQty = line.qtyMilli > 0 ? picked.value(line.docLineNo, 0) : 0;
        }
        if (pickedQty == lineQty && pickedQty > 0)
            continue; // wholly in the document
        if (pickedQty == 0) {
            remainder.append(line);
            m_db.exec(QStringLiteral("DELETE FROM ticket_line WHERE ticket_id = ? AND doc_line_no = ?"),
                      {ticket, line.docLineNo});
            continue;
        }
        LineRecord issued = line, rest = line;
        if (!line.parentDocLineNo) {
            const qint64 left = line.qtyMilli - pickedQty;
            issued.qtyMilli = pickedQty;
            issued.extraDiscountCents =
                line.extraDiscountCents - roundedDivision(line.extraDiscountCents * left, line.qtyMilli);
            issued.grossCents = lineGross(pickedQty, line.unitCents, line.discountMp) - issued.extraDiscountCents;
            rest.qtyMilli = left;
            rest.grossCents = line.grossCents - issued.grossCents;
            rest.extraDiscountCents = lineGross(left, line.unitCents, line.discountMp) - rest.grossCents;
        } else {
            issued.qtyMilli = roundedDivision(line.qtyMilli * pickedQty, lineQty);
            issued.grossCents = roundedDivision(line.grossCents * pickedQty, lineQty);
            issued.extraDiscountCents = roundedDivision(line.extraDiscountCents * pickedQty, lineQty);
            rest.qtyMilli = line.qtyMilli - issued.qtyMilli;
            rest.grossCents = line.grossCents - issued.grossCents;
            rest.extraDiscountCents = line.extraDiscountCents - issued.extraDiscountCents;
        }
        m_db.exec(QStringLiteral("UPDATE ticket_line SET qty_milli = ?, extra_discount_cents = ?, gross_cents = ? "
                                 "WHERE ticket_id = ? AND doc_line_no = ?"),
                  {issued.qtyMilli, issued.extraDiscountCents, issued.grossCents, ticket, line.docLineNo});
        remainder.append(rest);
    }

    // Issue with every rule of POS.Close (numbering, chain, customer, credit-note origin, payments), then open
    // the rest at the position.
    posClose(ctx);
    const qint64 rest = openTicket(ctx.company, header.tableNo, header.kind, ctx.user.userId, ctx.now);
    m_db.exec(QStringLiteral("UPDATE ticket SET opened_at = ?, opened_by = ?, reopened_from = ?, entity_code = ?, "
                             "customer_nif = ?, customer_name = ?, customer_email = ? WHERE id = ?"),
              {header.openedAt, header.openedBy, header.reopenedFrom, header.entityCode, header.nif, header.name,
               header.email, rest});
    appendRecords(m_db, LineScope::ticket(rest), remainder, ctx.user.userId, ctx.now);
    m_db.exec(QStringLiteral("INSERT INTO audit (company_code, user_id, what, subject, created_at) VALUES (?, ?, "
                             "'ticket_split', ?, ?)"),
              {ctx.company, ctx.user.userId, QStringLiteral("%1>%2").arg(ticket).arg(rest), localTimestamp(ctx.now)});
    return element(QStringLiteral("Status"), QStringLiteral("OK")) + element(QStringLiteral("ComId"), request.comId) +
           element(QStringLiteral("Talao_Emitido"), QString::number(ticket)) +
           element(QStringLiteral("Talao_Restante"), QString::number(rest));
}

// Moves every line (and registered payment) of the source tickets into the destination; the emptied sources are
// cancelled, which frees their positions.
QString Service::posJoinTables(ActionContext &ctx)
{
    const SoapRequest &request = ctx.request;
    const qint64 destination = requireOpenTicket(ctx, request.value(QStringLiteral("DestinationTicket")));
    QList<qint64> sources;
    for (const QString &text : request.value(QStringLiteral("SourceTickets")).split(QLatin1Char(','))) {
        if (text.trimmed().isEmpty())
            continue;
        const qint64 source = requireOpenTicket(ctx, text);
        if (source == destination)
            throw refuse("talao_origem_igual_destino",
                         QStringLiteral("O talão de destino não pode ser também de origem."));
        if (!sources.contains(source))
            sources.append(source);
    }
    if (sources.isEmpty())
        throw refuse("taloes_origem_obrigatorios", QStringLiteral("Indique os talões a juntar."));

    const QString now = localTimestamp(ctx.now);
    for (const qint64 source : sources) {
        appendRecords(m_db, LineScope::ticket(destination), loadLines(m_db, LineScope::ticket(source)), ctx.user.userId,
                      ctx.now);
        clearLines(m_db, LineScope::ticket(source));
        QSqlQuery payments = m_db.exec(QStringLiteral("SELECT payment_type, method_name, amount_cents FROM "
                                                      "ticket_payment WHERE ticket_id = ? ORDER BY seq"),
                                       {source});
        while (payments.next())
            m_db.exec(QStringLiteral("INSERT INTO ticket_payment (ticket_id, seq, payment_type, method_name, "
                                     "amount_cents) VALUES (?, (SELECT COALESCE(MAX(seq), 0) + 1 FROM ticket_payment "
                                     "WHERE ticket_id = ?), ?, ?, ?)"),
                      {destination, destination, payments.value(0), payments.value(1), payments.value(2)});
        m_db.exec(QStringLiteral("DELETE FROM ticket_payment WHERE ticket_id = ?"), {source});
        m_db.exec(QStringLiteral("UPDATE ticket SET cancelled = 1, closed_at = ? WHERE id = ?"), {now, source});
        m_db.exec(QStringLiteral("INSERT INTO audit (company_code, user_id, what, subject, created_at) VALUES (?, ?, "
                                 "'ticket_joined', ?, ?)"),
                  {ctx.company, ctx.user.userId, QStringLiteral("%1>%2").arg(source).arg(destination), now});
    }
    return element(QStringLiteral("OK"), QStringLiteral("Ok")) +
           element(QStringLiteral("Talao_Destino"), QString::number(destination));
}

// Copies the lines of an issued document into the position's open ticket (opening one when there is none), at the
// document's unit prices and line discounts; a discount spread over the whole document is not copied.
QString Service::posCopy(ActionContext &ctx)
{
    const SoapRequest &request = ctx.request;
    const auto position = parsePosition(request.value(QStringLiteral("Table")));
    if (!position)
        throw refuse("posicao_invalida", QStringLiteral("Posição inválida."));
    if (!isZeroOrBlank(request.value(QStringLiteral("Discount")), 3) ||
        !isZeroOrBlank(request.value(QStringLiteral("Amount")), 2))
        throw refuse("desconto_invalido", QStringLiteral("A cópia de um documento não leva desconto."));

    bool numberOk = false;
    const int number = request.value(QStringLiteral("Number")).trimmed().toInt(&numberOk);
    const QVariant reported =
        m_db.scalar(QStringLiteral("SELECT reported_code FROM doc_type WHERE company_code = ? AND upper(code) = ?"),
                    {ctx.company, request.value(QStringLiteral("Doc_Type")).trimmed().toUpper()});
    const QVariant document =
        m_db.scalar(QStringLiteral("SELECT id FROM document WHERE company_code = ? AND reported_type = ? AND "
                                   "series = ? AND number = ?"),
                    {ctx.company, reported, request.value(QStringLiteral("Serie")).trimmed(), numberOk ? number : -1});
    if (!reported.isValid() || !numberOk || !document.isValid())
        throw refuse("documento_inexistente", QStringLiteral("Documento desconhecido."));

    QList<LineRecord> records;
    QSqlQuery lines = m_db.exec(
        QStringLiteral("SELECT l.doc_line_no, l.line_no, l.parent_doc_line_no, l.reference, l.description, l.flavours, "
                       "l.qty_milli, l.unit_cents, l.discount_mp, l.rate_bp, l.law, l.gross_cents, a.vat_code, "
                       "a.stock_control FROM document_line l LEFT JOIN article a ON a.company_code = ? AND "
                       "a.reference = l.reference WHERE l.document_id = ? ORDER BY l.line_no, l.doc_line_no"),
        {ctx.company, document});
    while (lines.next()) {
        LineRecord line;
        line.docLineNo = lines.value(0).toInt();
        line.lineNo = lines.value(1).toInt();
        if (!lines.value(2).isNull())
            line.parentDocLineNo = lines.value(2).toInt();
        line.reference = lines.value(3).toString();
        line.description = lines.value(4).toString();
        line.flavours = lines.value(5).toString();
        line.qtyMilli = lines.value(6).toLongLong();
        line.unitCents = lines.value(7).toLongLong();
        line.discountMp = lines.value(8).toLongLong();
        line.rateBp = lines.value(9).toInt();
        line.law = lines.value(10).toString();
        line.grossCents = line.parentDocLineNo ? lines.value(11).toLongLong()
                                               : lineGross(line.qtyMilli, line.unitCents, line.discountMp);
        line.stockControl = lines.value(13).toInt() != 0;
        // The document's rate: the article's VAT code when it still has that rate, else a code of the company
        // with the rate (and exemption) of the document.
        QSqlQuery vat = m_db.exec(QStringLiteral("SELECT code, saft_class FROM vat_code WHERE company_code = ? AND "
                                                 "rate_bp = ? ORDER BY (code = ?) DESC, (exemption_text = ?) DESC, "
                                                 "code LIMIT 1"),
                                  {ctx.company, line.rateBp, lines.value(12).toString(), line.law});
        if (!vat.next())
            throw refuse("taxa_iva_desconhecida", QStringLiteral("A taxa de IVA do documento já não existe."));
        line.vatCode = vat.value(0).toString();
        line.saftClass = vat.value(1).toString();
        records.append(line);
    }
    if (records.isEmpty())
        throw refuse("documento_sem_linhas", QStringLiteral("O documento não tem linhas."));

    const QString query = request.query().trimmed();
    std::optional<qint64> ticket;
    if (query.isEmpty() || query == QLatin1String("0")) {
        ticket = openTicketAt(ctx.company, *position);
    } else {
        ticket = requireOpenTicket(ctx, query);
        if (loadTicketHeader(m_db, *ticket).tableNo != *position)
            throw refuse("talao_outra_posicao", QStringLiteral("O talão não pertence a esta posição."));
    }

    // Companies that check stock refuse to copy more than the default warehouse holds beyond the open tickets.
    QSqlQuery company =
        m_db.exec(QStringLiteral("SELECT stock_check, default_warehouse FROM company WHERE code = ?"), {ctx.company});
    if (company.next() && company.value(0).toInt() != 0) {
        QMap<QString, qint64> wanted;
        for (const LineRecord &line : records)
            if (!line.parentDocLineNo && line.stockControl)
                wanted[line.reference] += line.qtyMilli;
        for (auto it = wanted.cbegin(); it != wanted.cend(); ++it) {
            const qint64 onHand =
                m_db.scalar(QStringLiteral("SELECT qty_milli FROM stock_level WHERE company_code = ? AND warehouse = ? "
                                           "AND reference = ?"),
                            {ctx.company, company.value(1), it.key()})
                    .toLongLong();
            const qint64 reserved =
                m_db.scalar(QStringLiteral("SELECT COALESCE(SUM(l.qty_milli), 0) FROM ticket_line l JOIN ticket t ON "
                                           "t.id = l.ticket_id WHERE t.company_code = ? AND t.state = 'A' AND "
                                           "t.cancelled = 0 AND l.reference = ?"),
                            {ctx.company, it.key()})
                    .toLongLong();
            if (onHand - reserved < it.value())
                throw refuse("stock_insuficiente", QStringLiteral("Stock insuficiente."));
        }
    }

    if (!ticket)
        ticket = openTicket(ctx.company, *position, QStringLiteral("table"), ctx.user.userId, ctx.now);
    appendRecords(m_db, LineScope::ticket(*ticket), records, ctx.user.userId, ctx.now);
    return statusOk(ctx, QString::number(*ticket));
}

} // namespace backoffice
