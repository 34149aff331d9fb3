// Open tickets: reading them, line mutations, the temporary entries of entry-only terminals.
#include "amounts.h"
#include "service.h"

namespace backoffice {

namespace {

// Builds the error instead of throwing it, so callers write throw refuse(...); code is the
// machine-readable reason and text the message shown to the operator.
ActionError refuse(const char *code, const QString &text)
{
    return ActionError{QString::fromLatin1(code), text};
}

// Discount ceilings by access level (thousandths of a percent).
qint64 discountCeiling(int level)
{
    // Level 0 or below may give up to 100000 (100%), level 1 up to 50000 (50%), and every higher
    // level up to 10000 (10%), so a larger level number means less discount authority.
    if (level <= 0)
        return 100000;
    if (level == 1)
        return 50000;
    return 10000;
}

} // namespace

// Finds the ticket open at a table of the company (state 'A' and not cancelled); nullopt when
// there is none, leaving callers to decide whether to open one.
std::optional<qint64> Service::openTicketAt(const QString &company, int tableNo) const
{
    const QVariant id = m_db.scalar(QStringLiteral("SELECT id FROM ticket WHERE company_code = ? AND table_no = ? AND "
                                                   "state = 'A' AND cancelled = 0"),
                                    {company, tableNo});
    if (!id.isValid())
        return std::nullopt;
    return id.toLongLong();
}

// Opens a new ticket at a table with the company's ticket document type and returns its id; kind
// is stored as given (callers pass "card" or "table"). It does not look for a ticket already open
// at that table, so callers ask openTicketAt first.
qint64 Service::openTicket(const QString &company, int tableNo, const QString &kind, qint64 userId,
                           const QDateTime &now)
{
    const QString docType =
        m_db.scalar(QStringLiteral("SELECT ticket_doc_type FROM company WHERE code = ?"), {company}).toString();
    return m_db
        .scalar(QStringLiteral("INSERT INTO ticket (company_code, doc_type, kind, table_no, opened_at, opened_by) "
                               "VALUES (?, ?, ?, ?, ?, ?) RETURNING id"),
                {company, docType, kind, tableNo, localTimestamp(now), userId})
        .toLongLong();
}

// Resolves a menu's components in their sort order through findArticle; a component reference that
// findArticle does not return is skipped, so the list can be shorter than the menu definition.
QList<ArticleInfo> Service::menuComponents(const QString &company, const QString &menuReference) const
{
    QList<ArticleInfo> out;
    QSqlQuery query = m_db.exec(QStringLiteral("SELECT component_reference FROM menu_component WHERE company_code = ? "
                                               "AND menu_reference = ? ORDER BY sort"),
                                {company, menuReference});
    while (query.next())
        if (const auto component = findArticle(company, query.value(0).toString()))
            out.append(*component);
    return out;
}

// Adds an article to a ticket without the price, discount or stock checks of insertArticle; the
// company is read from the ticket so that menu components resolve in the ticket's own company.
void Service::addArticleLines(qint64 ticketId, const ArticleInfo &article, qint64 qtyMilli, qint64 unitCents,
                              qint64 discountMp, qint64 userId, const QDateTime &now)
{
    const QString company =
        m_db.scalar(QStringLiteral("SELECT company_code FROM ticket WHERE id = ?"), {ticketId}).toString();
    insertLines(m_db, LineScope::ticket(ticketId), article,
                article.isMenu ? menuComponents(company, article.reference) : QList<ArticleInfo>(), qtyMilli, unitCents,
                discountMp, userId, now);
}

// One row per ticket line, each repeating the ticket header (table, opening time, customer); an
// empty list when the ticket id is unknown. Amounts start from the stored gross: net comes from
// netOfGross at the line's rate and tax is gross minus net, so the three always add up.
QList<Row> Service::lineRows(qint64 ticketId) const
{
    QSqlQuery ticket = m_db.exec(QStringLiteral("SELECT table_no, opened_at, entity_code, customer_nif, customer_name, "
                                                "customer_email FROM ticket WHERE id = ?"),
                                 {ticketId});
    if (!ticket.next())
        return {};
    const QString talao = QString::number(ticketId);
    const QString mesa = QString::number(ticket.value(0).toInt());
    const QString opened = ticket.value(1).toString();
    // A ticket without a customer has a NULL entity and shows an empty Entidade rather than 0.
    const QString entity = ticket.value(2).isNull() ? QString() : QString::number(ticket.value(2).toLongLong());
    QList<Row> rows;
    for (const LineRecord &line : loadLines(m_db, LineScope::ticket(ticketId))) {
        // Menu components carry their parent's document line; their unit price is shown as 0 while
        // their stored gross is reported unchanged.
        const bool component = line.parentDocLineNo.has_value();
        const qint64 net = netOfGross(line.grossCents, line.rateBp);
        rows.append({{QStringLiteral("Talao"), talao},
                     {QStringLiteral("Mesa"), mesa},
                     {QStringLiteral("Numero_Linha"), QString::number(line.lineNo)},
                     {QStringLiteral("Numero_Linha_Documento"), QString::number(line.docLineNo)},
                     {QStringLiteral("Referencia"), line.reference},
                     {QStringLiteral("Descricao"), line.description},
                     {QStringLiteral("Quantidade"), formatQuantity(line.qtyMilli)},
                     {QStringLiteral("Valor"), formatCents(component ? 0 : line.unitCents)},
                     {QStringLiteral("Valor_Linha"), formatCents(net)},
                     {QStringLiteral("Valor_Imposto"), formatCents(line.grossCents - net)},
                     {QStringLiteral("Valor_Linha_Total"), formatCents(line.grossCents)},
                     {QStringLiteral("Iva"), formatRate(line.rateBp)},
                     {QStringLiteral("Flavours"), line.flavours},
                     {QStringLiteral("Data_Talao"), opened},
                     {QStringLiteral("Entidade"), entity},
                     {QStringLiteral("Contribuinte"), ticket.value(3).toString()},
                     {QStringLiteral("Nome"), ticket.value(4).toString()},
                     {QStringLiteral("Email"), ticket.value(5).toString()}});
    }
    return rows;
}

// Lists open, non-cancelled tickets of a company, optionally only the one at a table, ordered by
// table number; the total is the sum of line gross amounts, 0 for a ticket without lines.
QList<Row> Service::ticketRows(const QString &company, std::optional<int> tableNo) const
{
    QString sql = QStringLiteral(
        "SELECT t.id, t.table_no, t.kind, t.doc_type, t.opened_at, t.entity_code, t.customer_nif, t.customer_name, "
        "t.customer_email, COALESCE((SELECT SUM(gross_cents) FROM ticket_line l WHERE l.ticket_id = t.id), 0) "
        "FROM ticket t WHERE t.company_code = ? AND t.state = 'A' AND t.cancelled = 0");
    QVariantList values{company};
    if (tableNo) {
        sql += QStringLiteral(" AND t.table_no = ?");
        values << *tableNo;
    }
    sql += QStringLiteral(" ORDER BY t.table_no");
    QSqlQuery query = m_db.exec(sql, values);
    QList<Row> rows;
    // Estado, Fechado and Anulado are constants because the query admits only open, non-cancelled
    // tickets; Posicao is -1 for card tickets and 00 for table tickets.
    while (query.next())
        rows.append({{QStringLiteral("Talao"), QString::number(query.value(0).toLongLong())},
                     {QStringLiteral("Mesa"), QString::number(query.value(1).toInt())},
                     {QStringLiteral("Posicao"),
                      query.value(2).toString() == QLatin1String("card") ? QStringLiteral("-1") : QStringLiteral("00")},
                     {QStringLiteral("Tipo_Documento"), query.value(3).toString()},
                     {QStringLiteral("Estado"), QStringLiteral("A")},
                     {QStringLiteral("Fechado"), QStringLiteral("0")},
                     {QStringLiteral("Anulado"), QStringLiteral("0")},
                     {QStringLiteral("Data_Talao"), query.value(4).toString()},
                     {QStringLiteral("Total"), formatCents(query.value(9).toLongLong())},
                     {QStringLiteral("Entidade"),
                      query.value(5).isNull() ? QString() : QString::number(query.value(5).toLongLong())},
                     {QStringLiteral("Contribuinte"), query.value(6).toString()},
                     {QStringLiteral("Nome"), query.value(7).toString()},
                     {QStringLiteral("Email"), query.value(8).toString()}});
    return rows;
}

// Parses a ticket number and checks that it names an open, non-cancelled ticket of the caller's
// company; blank, non-numeric, zero or negative text is refused before any lookup.
qint64 Service::requireOpenTicket(const ActionContext &ctx, const QString &ticketText) const
{
    bool ok = false;
    const qint64 id = ticketText.trimmed().toLongLong(&ok);
    if (!ok || id <= 0)
        throw refuse("talao_invalido", QStringLiteral("Talão inválido."));
    const QVariant found = m_db.scalar(QStringLiteral("SELECT id FROM ticket WHERE id = ? AND company_code = ? AND "
                                                      "state = 'A' AND cancelled = 0"),
                                       {id, ctx.company});
    if (!found.isValid())
        throw refuse("talao_inexistente", QStringLiteral("O talão não está aberto."));
    return id;
}

// Dispatches on the request version: 0.1 and 0.3 list open tickets, 0.2 the history, 1.0 the lines
// of one open ticket, 2.0 a closed document; any other version is refused.
QString Service::posGet(ActionContext &ctx)
{
    const QString version = ctx.request.version;
    const QString query = ctx.request.query().trimmed();
    if (version == QLatin1String("0.1") || version == QLatin1String("0.3")) {
        // "%" or an empty query asks for every open ticket.
        if (query == QLatin1String("%") || query.isEmpty())
            return dataSet(ticketRows(ctx.company, std::nullopt));
        // A leading minus is dropped before parsing, so "-5" selects the ticket at position 5.
        const auto position = parsePosition(query.startsWith(QLatin1Char('-')) ? query.mid(1) : query);
        if (!position)
            throw refuse("posicao_invalida", QStringLiteral("Posição inválida."));
        return dataSet(ticketRows(ctx.company, *position));
    }
    if (version == QLatin1String("0.2"))
        return dataSet(historyRows(ctx.company));
    bool ok = false;
    const qint64 id = query.toLongLong(&ok);
    // Version 1.0 answers an empty data set, not an error, for a non-numeric id or for a ticket
    // that is not open in this company.
    if (version == QLatin1String("1.0")) {
        if (!ok)
            return dataSet({});
        const QVariant open = m_db.scalar(QStringLiteral("SELECT id FROM ticket WHERE id = ? AND company_code = ? AND "
                                                         "state = 'A' AND cancelled = 0"),
                                          {id, ctx.company});
        return dataSet(open.isValid() ? lineRows(id) : QList<Row>());
    }
    if (version == QLatin1String("2.0")) {
        if (!ok)
            throw refuse("documento_inexistente", QStringLiteral("Documento desconhecido."));
        // The third argument is whatever m_faults.consume returns for POS.Get with
        // FaultKind::WithholdFiscal.
        return closedDocument(ctx.company, id, m_faults.consume(QStringLiteral("POS.Get"), FaultKind::WithholdFiscal));
    }
    throw refuse("versao_desconhecida", QStringLiteral("Versão de POS.Get desconhecida."));
}

// Lines of the ticket open at the requested table, or an empty data set when none is open; an
// unparsable table is refused.
QString Service::posLines(ActionContext &ctx)
{
    const auto position = parsePosition(ctx.request.value(QStringLiteral("Table")));
    if (!position)
        throw refuse("posicao_invalida", QStringLiteral("Posição inválida."));
    const auto ticket = openTicketAt(ctx.company, *position);
    return dataSet(ticket ? lineRows(*ticket) : QList<Row>());
}

// Validates an article request and inserts its lines into the given scope, a ticket or a terminal
// entry. Quantity is in thousandths, above 0 and at most 9999000 (9999 units). A blank price means
// the list price; a non-zero price needs allowPriceOverride or an open-price article.
void Service::insertArticle(const ActionContext &ctx, const LineScope &scope, bool allowPriceOverride)
{
    const SoapRequest &request = ctx.request;
    const auto article = findArticle(ctx.company, request.value(QStringLiteral("Reference")));
    if (!article)
        throw refuse("artigo_inexistente", QStringLiteral("Artigo inexistente ou inativo."));
    const auto qty = parseMilli(request.value(QStringLiteral("Quantity")));
    if (!qty || *qty <= 0 || *qty > 9999000)
        throw refuse("quantidade_invalida", QStringLiteral("Quantidade inválida."));
    const QString priceText = request.value(QStringLiteral("Price")).trimmed();
    const auto price = priceText.isEmpty() ? std::optional<qint64>(0) : parseCents(priceText);
    if (!price || *price < 0)
        throw refuse("preco_invalido", QStringLiteral("Preço inválido."));
    // A ticket that already names its customer sells at that customer's prices.
    qint64 entityCode = 0;
    // Only ticket scopes look up the customer; entry scopes are priced with entity 0.
    if (scope.table == QLatin1String("ticket_line"))
        entityCode = m_db.scalar(QStringLiteral("SELECT entity_code FROM ticket WHERE id = ?"), {scope.keys.first()})
                         .toLongLong();
    const auto [listPrice, customerDiscount] =
        customerPrice(ctx.company, article->reference, article->priceCents, entityCode);
    qint64 unit = listPrice;
    // A non-zero requested price replaces the customer price; 0 keeps it.
    if (*price != 0) {
        if (!allowPriceOverride && !article->openPrice)
            throw refuse("preco_nao_autorizado", QStringLiteral("Sem permissão para alterar o preço."));
        unit = *price;
    }
    const QString discountText = request.value(QStringLiteral("Discount")).trimmed();
    const auto discount = discountText.isEmpty() ? std::optional<qint64>(0) : parseMilli(discountText);
    // The discount is in thousandths of a percent, from 0 to 100000.
    if (!discount || *discount < 0 || *discount > 100000)
        throw refuse("desconto_invalido", QStringLiteral("Desconto inválido."));
    // The ceiling is checked against the requested discount only; a customer discount used when
    // none is requested is not checked.
    if (*discount > discountCeiling(ctx.user.level))
        throw refuse("desconto_nao_autorizado", QStringLiteral("Desconto acima do permitido."));
    // A requested discount replaces the customer's discount rather than adding to it.
    const qint64 lineDiscount = *discount > 0 ? *discount : customerDiscount;
    if (article->stockControl) {
        // Companies that check stock refuse to sell more than the default warehouse holds,
        // counting what the open tickets already hold.
        QSqlQuery company = m_db.exec(
            QStringLiteral("SELECT stock_check, default_warehouse FROM company WHERE code = ?"), {ctx.company});
        // There is no check when the company row is missing or stock_check is 0.
        if (company.next() && company.value(0).toInt() != 0) {
            const qint64 onHand =
                m_db.scalar(QStringLiteral("SELECT qty_milli FROM stock_level WHERE company_code = ? AND warehouse = ? "
                                           "AND reference = ?"),
                            {ctx.company, company.value(1), article->reference})
                    .toLongLong();
            const qint64 reserved =
                m_db.scalar(QStringLiteral("SELECT COALESCE(SUM(l.qty_milli), 0) FROM ticket_line l JOIN ticket t ON "
                                           "t.id = l.ticket_id WHERE t.company_code = ? AND t.state = 'A' AND "
                                           "t.cancelled = 0 AND l.reference = ?"),
                            {ctx.company, article->reference})
                    .toLongLong();
            // Example: 10000 on hand, 8000 on open tickets and a request of 3000 leave 2000 free,
            // less than 3000, so the sale is refused. Reserved counts the lines of every open
            // ticket, including the one being added to.
            if (onHand - reserved < *qty)
                throw refuse("stock_insuficiente", QStringLiteral("Stock insuficiente."));
        }
    }
    insertLines(m_db, scope, *article,
                article->isMenu ? menuComponents(ctx.company, article->reference) : QList<ArticleInfo>(), *qty, unit,
                lineDiscount, ctx.user.userId, ctx.now);
}

QString Service::posInsert(ActionContext &ctx)
{
    const SoapRequest &request = ctx.request;
    const QString command = request.value(QStringLiteral("Command")).trimmed().toUpper();
    const auto position = parsePosition(request.value(QStringLiteral("Table")));
    if (!position)
        throw refuse("posicao_invalida", QStringLiteral("Posição inválida."));
    std::optional<qint64> ticket = openTicketAt(ctx.company, *position);
    if (command == QLatin1String("I")) {
        if (!ticket) {
            const bool card = request.version == QLatin1String("2.0") ||
                              request.value(QStringLiteral("Position")).trimmed() == QLatin1String("-1");
            ticket = openTicket(ctx.company, *position, card ? QStringLiteral("card") : QStringLiteral("table"),
                                ctx.user.userId, ctx.now);
        }
        // Levels 0 and 1 may override prices.
        insertArticle(ctx, LineScope::ticket(*ticket), ctx.user.level <= 1);
    } else if (command == QLatin1String("E")) {
        if (!ticket)
            throw refuse("talao_inexistente", QStringLiteral("Não há talão aberto nesta posição."));
        const auto qty = parseMilli(request.value(QStringLiteral("Quantity")));
        if (!qty || *qty <= 0)
            throw refuse("quantidade_invalida", QStringLiteral("Quantidade inválida."));
        const QString reference = request.value(QStringLiteral("Reference")).trimmed();
        // removeQuantity returning 0 means nothing was removed, reported as the article not being
        // on the ticket.
        if (removeQuantity(m_db, LineScope::ticket(*ticket), reference, *qty) == 0)
            throw refuse("linha_inexistente", QStringLiteral("O artigo não está no talão."));
    } else if (command == QLatin1String("R")) {
        if (!ticket)
            throw refuse("talao_inexistente", QStringLiteral("Não há talão aberto nesta posição."));
        // Cancelling keeps state 'A' but sets cancelled, which hides the ticket from openTicketAt,
        // requireOpenTicket and the listings; the audit row records who cancelled it and when.
        m_db.exec(QStringLiteral("UPDATE ticket SET cancelled = 1, closed_at = ? WHERE id = ?"),
                  {localTimestamp(ctx.now), *ticket});
        m_db.exec(QStringLiteral("INSERT INTO audit (company_code, user_id, what, subject, created_at) VALUES (?, ?, "
                                 "'ticket_cancelled', ?, ?)"),
                  {ctx.company, ctx.user.userId, QString::number(*ticket), localTimestamp(ctx.now)});
    } else {
        throw refuse("comando_invalido", QStringLiteral("Comando desconhecido."));
    }
    return statusOk(ctx, QString::number(*ticket));
}

// Works on temporary lines kept per company, user and position, apart from any ticket. Read
// returns them; Insert changes them with the same I/E/R commands as posInsert and returns the
// result; Commit moves them to the ticket open at the position and empties the entry.
QString Service::posEntry(ActionContext &ctx)
{
    const SoapRequest &request = ctx.request;
    const QString operation = request.query().trimmed();
    const QString tableText = request.value(QStringLiteral("Table")).trimmed();
    const auto position = parsePosition(tableText);
    if (!position)
        throw refuse("posicao_invalida", QStringLiteral("Posição inválida."));
    const QString requestId = request.value(QStringLiteral("RequestId")).trimmed();
    // A RequestId, when sent, must equal the ComId.
    if (!requestId.isEmpty() && requestId != request.comId)
        throw refuse("pedido_invalido", QStringLiteral("RequestId não corresponde ao ComId."));
    const LineScope scope = LineScope::entry(ctx.company, ctx.user.userId, *position);
    QList<LineRecord> answerLines;

    if (operation.compare(QLatin1String("Read"), Qt::CaseInsensitive) == 0) {
        answerLines = loadLines(m_db, scope);
    } else if (operation.compare(QLatin1String("Insert"), Qt::CaseInsensitive) == 0) {
        const QString command = request.value(QStringLiteral("Command")).trimmed().toUpper();
        if (command == QLatin1String("I")) {
            insertArticle(ctx, scope, ctx.user.level <= 1);
        } else if (command == QLatin1String("E")) {
            const auto qty = parseMilli(request.value(QStringLiteral("Quantity")));
            // A non-positive or unparsable quantity is refused with the same code as a reference
            // that is not in the entry.
            if (!qty || *qty <= 0 ||
                removeQuantity(m_db, scope, request.value(QStringLiteral("Reference")).trimmed(), *qty) == 0)
                throw refuse("linha_inexistente", QStringLiteral("O artigo não está na entrada."));
        } else if (command == QLatin1String("R")) {
            // R here only clears the entry lines; no ticket is cancelled.
            clearLines(m_db, scope);
        } else {
            throw refuse("comando_invalido", QStringLiteral("Comando desconhecido."));
        }
        answerLines = loadLines(m_db, scope);
    } else if (operation.compare(QLatin1String("Commit"), Qt::CaseInsensitive) == 0) {
        answerLines = loadLines(m_db, scope);
        // Committing an empty entry opens no ticket and answers with no lines.
        if (!answerLines.isEmpty()) {
            std::optional<qint64> ticket = openTicketAt(ctx.company, *position);
            if (!ticket) {
                // Unlike posInsert, the request version does not select a card ticket here; only
                // Position -1 does.
                const bool card = request.value(QStringLiteral("Position")).trimmed() == QLatin1String("-1");
                ticket = openTicket(ctx.company, *position, card ? QStringLiteral("card") : QStringLiteral("table"),
                                    ctx.user.userId, ctx.now);
            }
            // Lines are appended before the entry is cleared, and the answer lists the entry lines
            // as loaded before the move.
            appendRecords(m_db, LineScope::ticket(*ticket), answerLines, ctx.user.userId, ctx.now);
            clearLines(m_db, scope);
        }
    } else {
        throw refuse("operacao_invalida", QStringLiteral("Operação POS.Entry desconhecida."));
    }

    // Each line becomes a Line element; component lines show a unit value of 0, as in lineRows.
    QString lines;
    for (const LineRecord &line : answerLines) {
        const bool component = line.parentDocLineNo.has_value();
        lines += QStringLiteral("<Line>") +
                 rowChildren({{QStringLiteral("Numero_Linha"), QString::number(line.lineNo)},
                              {QStringLiteral("Numero_Linha_Documento"), QString::number(line.docLineNo)},
                              {QStringLiteral("Referencia"), line.reference},
                              {QStringLiteral("Descricao"), line.description},
                              {QStringLiteral("Quantidade"), formatQuantity(line.qtyMilli)},
                              {QStringLiteral("Valor"), formatCents(component ? 0 : line.unitCents)},
                              {QStringLiteral("Valor_Linha_Total"), formatCents(line.grossCents)},
                              {QStringLiteral("Percentagem_Imposto"), formatRate(line.rateBp)},
                              {QStringLiteral("Flavours"), line.flavours},
                              {QStringLiteral("Lei"), line.law}}) +
                 QStringLiteral("</Line>");
    }
    return QStringLiteral("<PosEntry>") + element(QStringLiteral("Entry_Contract"), QStringLiteral("1")) +
           element(QStringLiteral("Status"), QStringLiteral("OK")) + element(QStringLiteral("ComId"), request.comId) +
           element(QStringLiteral("Entry_Operation"), operation) + element(QStringLiteral("Table"), tableText) +
           QStringLiteral("<Lines>") + lines + QStringLiteral("</Lines></PosEntry>");
}

// Sets a discount on the whole open ticket named by the query, as a percentage or as an amount but
// not both; a Table that parses must match the ticket's table, and one that does not parse skips
// that check.
QString Service::posDiscount(ActionContext &ctx)
{
    const SoapRequest &request = ctx.request;
    const qint64 ticket = requireOpenTicket(ctx, request.query());
    const auto position = parsePosition(request.value(QStringLiteral("Table")));
    const QVariant table = m_db.scalar(QStringLiteral("SELECT table_no FROM ticket WHERE id = ?"), {ticket});
    if (position && table.toInt() != *position)
        throw refuse("talao_outra_posicao", QStringLiteral("O talão não pertence a esta posição."));
    // Blank discount and amount fields count as 0.
    const auto percent = parseMilli(request.value(QStringLiteral("Discount")).trimmed().isEmpty()
                                        ? QStringLiteral("0")
                                        : request.value(QStringLiteral("Discount")));
    const auto amount = parseCents(request.value(QStringLiteral("Amount")).trimmed().isEmpty()
                                       ? QStringLiteral("0")
                                       : request.value(QStringLiteral("Amount")));
    if (!percent || !amount || *percent < 0 || *percent > 100000 || *amount < 0 || (*percent > 0 && *amount > 0))
        throw refuse("desconto_invalido", QStringLiteral("Indique uma percentagem ou um valor de desconto."));
    // The list total sums top-level lines at unit price times quantity with no discount, leaving
    // out menu components; an amount above it is refused.
    qint64 listTotal = 0;
    for (const LineRecord &line : loadLines(m_db, LineScope::ticket(ticket)))
        if (!line.parentDocLineNo)
            listTotal += lineGross(line.qtyMilli, line.unitCents, 0);
    if (*amount > listTotal)
        throw refuse("desconto_invalido", QStringLiteral("O desconto excede o total do talão."));
    // An amount is turned into thousandths of a percent for the ceiling check: 500 cents off a
    // 2000-cent total gives 500 * 100000 / 2000 = 25000 (25%), above the 10000 allowed from level
    // 2 up.
    const qint64 effective = *amount > 0 && listTotal > 0 ? roundedDivision(*amount * 100000, listTotal) : *percent;
    if (effective > discountCeiling(ctx.user.level))
        throw refuse("desconto_nao_autorizado", QStringLiteral("Desconto acima do permitido."));
    // Both values are passed on; at most one of them is non-zero.
    applyGlobalDiscount(m_db, LineScope::ticket(ticket), *percent, *amount);
    return statusOk(ctx, QString::number(ticket));
}

// Removes every payment recorded for the ticket, which comes from Talao or, when Talao is blank,
// from the query.
QString Service::paymentClear(ActionContext &ctx)
{
    const qint64 ticket = requireOpenTicket(ctx, ctx.request.value(QStringLiteral("Talao")).trimmed().isEmpty()
                                                     ? ctx.request.query()
                                                     : ctx.request.value(QStringLiteral("Talao")));
    m_db.exec(QStringLiteral("DELETE FROM ticket_payment WHERE ticket_id = ?"), {ticket});
    return element(QStringLiteral("Status"), QStringLiteral("OK"));
}

// Records one payment on an open ticket: the payment type must be an active type of the company
// and the amount positive, in cents.
QString Service::paymentAdd(ActionContext &ctx)
{
    const SoapRequest &request = ctx.request;
    const qint64 ticket = requireOpenTicket(ctx, request.value(QStringLiteral("Talao")).trimmed().isEmpty()
                                                     ? request.query()
                                                     : request.value(QStringLiteral("Talao")));
    const QString type = request.value(QStringLiteral("Payment_Type")).trimmed();
    const QVariant known =
        m_db.scalar(QStringLiteral("SELECT 1 FROM payment_type WHERE company_code = ? AND code = ? AND active = 1"),
                    {ctx.company, type});
    if (!known.isValid())
        throw refuse("tipo_pagamento_invalido", QStringLiteral("Forma de pagamento desconhecida."));
    const auto amount = parseCents(request.value(QStringLiteral("Amount")));
    if (!amount || *amount <= 0)
        throw refuse("valor_invalido", QStringLiteral("Valor de pagamento inválido."));
    // Payments are numbered per ticket from 1, one above the highest existing seq, so numbering
    // restarts after paymentClear.
    const int seq =
        m_db.scalar(QStringLiteral("SELECT COALESCE(MAX(seq), 0) + 1 FROM ticket_payment WHERE ticket_id = ?"),
                    {ticket})
            .toInt();
    // The method name is trimmed and cut to 60 characters.
    m_db.exec(QStringLiteral("INSERT INTO ticket_payment (ticket_id, seq, payment_type, method_name, amount_cents) "
                             "VALUES (?, ?, ?, ?, ?)"),
              {ticket, seq, type, request.value(QStringLiteral("Method")).trimmed().left(60), *amount});
    return element(QStringLiteral("Status"), QStringLiteral("OK"));
}

} // namespace backoffice
