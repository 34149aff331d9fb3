/*
 * Stands in for the back-office SOAP service in tests: the constructor makes answer the scripted
 * server's responder, and answer routes each request by action name to a reply built from
 * in-memory state. Open tickets sit in m_tables by table; close and partialClose move them into
 * m_closed, with a document number in m_issued and a type in m_types, which the fiscal and tax
 * reads then render. Ticket numbers and document numbers each come from one increasing counter.
 * Counters and flags let a test script lost answers, refusals, withheld or garbled reads and
 * ignored tax ids for coming requests.
 */
#include "fake_close_office.h"

#include "soap_texts.h"

#include <QRegularExpression>

#include <cmath>

namespace pos {

namespace {

// Prefix of every issued document's ATCUD; the document number is appended after a hyphen.
constexpr auto kValidation = "AAJFJ7KZ";

// Wraps inner text in a SOAP envelope whose response and result elements are named after
// operation, e.g. "Mob" gives MobResponse and MobResult.
QString envelope(const QString &operation, const QString &inner)
{
    return QStringLiteral(
               "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><%1Response>"
               "<%1Result>%2</%1Result></%1Response></soap:Body></soap:Envelope>")
        .arg(operation, inner);
}

QString dataSet(const QString &rows)
{
    return QStringLiteral("<NewDataSet>") + rows + QStringLiteral("</NewDataSet>");
}

ScriptedSoapServer::Reply ok(const QString &operation, const QString &inner)
{
    return ScriptedSoapServer::Reply::ok(envelope(operation, inner).toUtf8());
}

// Fails the request with HTTP status 500 and a SOAP fault whose faultstring is the given text.
ScriptedSoapServer::Reply fault(const QString &text)
{
    return ScriptedSoapServer::Reply::withStatus(
        500, QStringLiteral("<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
                            "<soap:Fault><faultcode>soap:Server</faultcode><faultstring>%1</faultstring></soap:Fault>"
                            "</soap:Body></soap:Envelope>")
                 .arg(text)
                 .toUtf8());
}

QString money(double value)
{
    return QString::number(value, 'f', 2);
}

// Builds one XML element; the value is escaped, the name is inserted as given.
QString cell(const char *name, const QString &value)
{
    return QStringLiteral("<%1>%2</%1>").arg(QLatin1String(name), test::escapeText(value));
}

// Line total after the percent discount, rounded to hundredths: quantity 2 at 1.15 with 10 percent
// off gives round(2 × 1.15 × 90) / 100 = 2.07.
double lineTotal(const FakeCloseOffice::Line &line, double discountPercent)
{
    return std::round(line.quantity * line.price * (100.0 - discountPercent)) / 100.0;
}

// Net amount at a 23 percent rate, rounded to hundredths: 12.30 gives 10.00, leaving 2.30 as tax.
double netOf(double total)
{
    return std::round(total / 1.23 * 100.0) / 100.0;
}

} // namespace

FakeCloseOffice::FakeCloseOffice(ScriptedSoapServer &server)
    : m_server(server)
{
    // The responder captures this object, so every later request on the server is answered by
    // answer.
    m_server.setResponder([this](const ScriptedSoapServer::Request &request) { return answer(request); });
}

QString FakeCloseOffice::open(const QString &table, const QList<Line> &lines)
{
    // The ticket number comes from the shared ticket counter; inserting replaces any ticket
    // already open at the table.
    Ticket ticket;
    ticket.number = QString::number(++m_nextTicket);
    ticket.lines = lines;
    m_tables.insert(table, ticket);
    return ticket.number;
}

void FakeCloseOffice::addLine(const QString &table, const Line &line)
{
    // If the table has no ticket, operator[] creates an empty one with no number, which then holds
    // this line.
    m_tables[table].lines.append(line);
}

const FakeCloseOffice::Ticket *FakeCloseOffice::ticketAt(const QString &table) const
{
    // The returned pointer points into m_tables and is only usable until the map next changes.
    const auto found = m_tables.constFind(table);
    return found == m_tables.cend() ? nullptr : &found.value();
}

QString FakeCloseOffice::comId(const QByteArray &body)
{
    // Compiled once; yields the first ComId attribute value, or an empty string when the body has
    // none.
    static const QRegularExpression pattern(QStringLiteral("ComId=\"([^\"]*)\""));
    return pattern.match(QString::fromUtf8(body)).captured(1);
}

// Filters the server's recorded requests, in arrival order, down to one action.
QList<ScriptedSoapServer::Request> FakeCloseOffice::requests(const QString &action) const
{
    QList<ScriptedSoapServer::Request> out;
    for (const ScriptedSoapServer::Request &request : m_server.requests()) {
        if (request.action == action) {
            out.append(request);
        }
    }
    return out;
}

QStringList FakeCloseOffice::actions() const
{
    QStringList out;
    for (const ScriptedSoapServer::Request &request : m_server.requests()) {
        out.append(request.action);
    }
    return out;
}

// Sums the rounded line totals, so the ticket total matches the line rows shown to the client.
double FakeCloseOffice::total(const Ticket &ticket)
{
    double sum = 0;
    for (const Line &line : ticket.lines) {
        sum += lineTotal(line, ticket.discountPercent);
    }
    return sum;
}

// Linear search over open tickets; closed tickets are no longer in m_tables, so their numbers
// yield an empty table name.
QString FakeCloseOffice::tableOf(const QString &ticket) const
{
    for (auto it = m_tables.cbegin(); it != m_tables.cend(); ++it) {
        if (it->number == ticket) {
            return it.key();
        }
    }
    return {};
}

// Ticket header row: state, closed, cancelled and date cells are fixed, while total and buyer
// fields come from the ticket.
QString FakeCloseOffice::ticketRow(const QString &table, const Ticket &ticket) const
{
    return QStringLiteral("<Table>") + cell("Talao", ticket.number) + cell("Mesa", table) +
           cell("Tipo_Documento", companyDocumentType) + cell("Estado", QStringLiteral("A")) +
           cell("Fechado", QStringLiteral("0")) + cell("Anulado", QStringLiteral("0")) +
           cell("Data_Talao", QStringLiteral("2025-03-05 12:30:00")) + cell("Total", money(total(ticket))) +
           cell("Entidade", ticket.entity) + cell("Contribuinte", ticket.taxId) + cell("Nome", ticket.name) +
           cell("Email", ticket.email) + QStringLiteral("</Table>");
}

QString FakeCloseOffice::lineRows(const Ticket &ticket) const
{
    QString rows;
    // Lines are numbered from 1 in ticket order, the same numbering partialClose reads back.
    int number = 0;
    for (const Line &line : ticket.lines) {
        const double gross = lineTotal(line, ticket.discountPercent);
        const double net = netOf(gross);
        ++number;
        rows += QStringLiteral("<Table>") + cell("Talao", ticket.number) +
                cell("Numero_Linha", QString::number(number)) +
                cell("Numero_Linha_Documento", QString::number(number)) + cell("Referencia", line.reference) +
                cell("Descricao", line.description) + cell("Quantidade", QString::number(line.quantity)) +
                cell("Valor", money(line.price)) + cell("Valor_Linha", money(net)) +
                cell("Valor_Imposto", money(gross - net)) + cell("Valor_Linha_Total", money(gross)) +
                cell("Iva", QStringLiteral("23")) + QStringLiteral("</Table>");
    }
    return rows;
}

QString FakeCloseOffice::closedDocument(const QString &ticketNumber, bool withheld) const
{
    // An unknown ticket number yields a default ticket, document number 0 and an empty type.
    const Ticket ticket = m_closed.value(ticketNumber);
    const int number = m_issued.value(ticketNumber);
    const double gross = total(ticket);
    const double net = netOf(gross);
    const QString type = m_types.value(ticketNumber);
    // Unique reference such as "FS A/3" for type FS and document 3, always in series A.
    const QString unique = type + QStringLiteral(" A/") + QString::number(number);
    const QString atcud = QLatin1String(kValidation) + QLatin1Char('-') + QString::number(number);
    // A ticket with no tax id is issued to a fixed fallback tax id.
    const QString buyer = ticket.taxId.isEmpty() ? QStringLiteral("999999990") : ticket.taxId;
    QString doc = cell("Documento_Id", ticketNumber) + cell("Talao", ticketNumber) + cell("Tipo_Documento", type);
    // A withheld read returns the document without number, series, date, QR code or hash, and with
    // ATCUD 0.
    if (withheld) {
        doc += cell("ATCUD", QStringLiteral("0"));
    } else {
        doc += cell("Numero_Documento", QString::number(number)) + cell("Serie", QStringLiteral("A")) +
               cell("Data_Documento", QStringLiteral("2025-03-05T12:40:00")) + cell("ATCUD", atcud) +
               cell("QRCode", QStringLiteral("A:501964843*B:%1*C:PT*D:FS*E:N*F:20250305*G:%2*H:%3*I1:PT*I7:%4*I8:%5*"
                                             "N:%5*O:%6*Q:hY7x*R:9999")
                                  .arg(buyer, unique, atcud, money(net), money(gross - net), money(gross))) +
               cell("Hash", QStringLiteral("hY7x")) + cell("uNike", unique);
    }
    doc += cell("Empresa_Nome", QStringLiteral("Tasca do Rio, Lda.")) +
           cell("NIF_Empresa", QStringLiteral("501964843")) + cell("Nome", ticket.name) + cell("Contribuinte", buyer) +
           cell("Valor_Liquido", money(net)) + cell("Valor_Impostos", money(gross - net)) +
           cell("Valor_Total", money(gross));
    return QStringLiteral("<Doc>") + doc + QStringLiteral("</Doc>");
}

// Returns the scripted mode while closeModeUses is positive, consuming one use per call; after
// that every close issues normally. With 2 uses, the next two closes see closeMode and the third
// issues.
FakeCloseOffice::CloseMode FakeCloseOffice::takeCloseMode()
{
    if (closeModeUses <= 0) {
        return CloseMode::Issue;
    }
    --closeModeUses;
    return closeMode;
}

ScriptedSoapServer::Reply FakeCloseOffice::close(const ScriptedSoapServer::Request &request)
{
    const QString ticket = test::requestField(request.body, "Query");
    const QString table = tableOf(ticket);
    // Closing a ticket that is open at no table fails without consuming a close mode.
    if (table.isEmpty()) {
        return fault(QStringLiteral("talao_inexistente: O talão não está aberto."));
    }
    const CloseMode mode = takeCloseMode();
    // The answer is dropped before anything changes, so the ticket stays open.
    if (mode == CloseMode::LoseAnswer) {
        return ScriptedSoapServer::Reply::dropped();
    }
    if (mode == CloseMode::Refuse) {
        return fault(closeRefusal);
    }
    const QString answerText =
        cell("Status", QStringLiteral("OK")) + cell("ComId", comId(request.body)) + cell("Talao", ticket);
    // Reports success but leaves the ticket open at its table.
    if (mode == CloseMode::KeepOpen) {
        return ok(QStringLiteral("Mob"), answerText);
    }
    // Moves the ticket out of the open tables and records its document number and the requested
    // type.
    const Ticket closed = m_tables.take(table);
    m_closed.insert(ticket, closed);
    m_issued.insert(ticket, ++m_nextDocument);
    m_types.insert(ticket, test::requestField(request.body, "Doc_Type"));
    // A table view (account payment, no amount) leaves a copy of the ticket open at the table.
    if (test::requestField(request.body, "Payment_Type") == u"CC" &&
        test::requestField(request.body, "Amount") == u"0") {
        // The table view is recorded as type VM whatever type was requested, and the reopened copy
        // gets a new ticket number.
        m_types.insert(ticket, QStringLiteral("VM"));
        Ticket copy = closed;
        copy.number = QString::number(++m_nextTicket);
        m_tables.insert(table, copy);
    }
    // By now the document is issued and the tables updated; only the answer is lost.
    if (mode == CloseMode::IssueAndLoseAnswer) {
        return ScriptedSoapServer::Reply::dropped();
    }
    return ok(QStringLiteral("Mob"), answerText);
}

ScriptedSoapServer::Reply FakeCloseOffice::partialClose(const ScriptedSoapServer::Request &request)
{
    const QString ticket = test::requestField(request.body, "Query");
    const QString table = tableOf(ticket);
    if (table.isEmpty()) {
        return fault(QStringLiteral("talao_inexistente: O talão não está aberto."));
    }
    // The mode is consumed before the quantities are checked, so a later quantity fault still uses
    // up one scripted mode.
    const CloseMode mode = takeCloseMode();
    if (mode == CloseMode::LoseAnswer) {
        return ScriptedSoapServer::Reply::dropped();
    }
    if (mode == CloseMode::Refuse) {
        return fault(closeRefusal);
    }
    // Picked quantities by line number (lines are numbered from 1 in ticket order).
    static const QRegularExpression picked(
        QStringLiteral("<Linha><Numero_Linha>(\\d+)</Numero_Linha>.*?<Quantity>([0-9.]+)</Quantity></Linha>"));
    // Works on copies: issued collects the picked lines and rest keeps what remains; m_tables is
    // untouched until every pick passes, so a fault leaves the ticket as it was.
    const Ticket open = m_tables.value(table);
    Ticket issued = open;
    issued.lines.clear();
    Ticket rest = open;
    for (QRegularExpressionMatchIterator it = picked.globalMatch(QString::fromUtf8(request.body)); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const int index = match.captured(1).toInt() - 1;
        // Quantities are rounded to whole units; a repeated pick of one line is checked against
        // what earlier picks left, so 3 units picked as 2 and then 2 fails.
        const int quantity = qRound(match.captured(2).toDouble());
        if (index < 0 || index >= open.lines.size() || quantity > rest.lines[index].quantity) {
            return fault(QStringLiteral("quantidade_excessiva: Quantidade acima da linha."));
        }
        Line line = open.lines[index];
        line.quantity = quantity;
        issued.lines.append(line);
        rest.lines[index].quantity -= quantity;
    }
    // Lines picked in full drop out of the remainder, which reopens at the same table under a new
    // ticket number.
    rest.lines.removeIf([](const Line &line) { return line.quantity <= 0; });
    rest.number = QString::number(++m_nextTicket);
    m_closed.insert(ticket, issued);
    m_issued.insert(ticket, ++m_nextDocument);
    m_types.insert(ticket, test::requestField(request.body, "Doc_Type"));
    // Overwrites the open ticket; the old number now lives only in m_closed.
    m_tables.insert(table, rest);
    if (mode == CloseMode::IssueAndLoseAnswer) {
        return ScriptedSoapServer::Reply::dropped();
    }
    return ok(QStringLiteral("Mob"), cell("Status", QStringLiteral("OK")) + cell("ComId", comId(request.body)) +
                                         cell("Talao_Emitido", ticket) + cell("Talao_Restante", rest.number));
}

ScriptedSoapServer::Reply FakeCloseOffice::answer(const ScriptedSoapServer::Request &request)
{
    // The test hook sees every request before it is routed, including ones that will fail.
    if (onRequest) {
        onRequest(request);
    }
    const QString action = request.action;
    const QString query = test::requestField(request.body, "Query");
    const QString version = test::requestField(request.body, "Version");
    const QString mob = QStringLiteral("Mob");
    const QString statusOk = cell("Status", QStringLiteral("OK"));

    if (action == u"POS.Config") {
        return ok(mob, dataSet(QStringLiteral("<Table>") + cell("Tipo_Documento", companyDocumentType) +
                               cell("Numero_Mesas", QStringLiteral("20")) + QStringLiteral("</Table>")));
    }
    // Ticket headers: query "%" lists every open table; otherwise the query without its first
    // character must equal the table name.
    if (action == u"POS.Get" && (version == u"0.1" || version == u"0.3")) {
        QString rows;
        for (auto it = m_tables.cbegin(); it != m_tables.cend(); ++it) {
            if (query == u"%" || query.mid(1) == it.key()) {
                rows += ticketRow(it.key(), it.value());
            }
        }
        return ok(mob, dataSet(rows));
    }
    // Version 1.0 returns the lines of the open ticket whose number is the query, or no rows.
    if (action == u"POS.Get" && version == u"1.0") {
        const QString table = tableOf(query);
        return ok(mob, dataSet(table.isEmpty() ? QString() : lineRows(m_tables.value(table))));
    }
    if (action == u"POS.Get" && version == u"2.0") {
        if (!m_closed.contains(query)) {
            return fault(QStringLiteral("documento_inexistente: Documento desconhecido."));
        }
        // A withheld read takes priority over a garbled one, and each read consumes one unit of
        // its counter.
        const bool withheld = fiscalReadsWithheld > 0;
        if (withheld) {
            --fiscalReadsWithheld;
        } else if (fiscalReadsGarbled > 0) {
            --fiscalReadsGarbled;
            // Succeeds at the HTTP level but carries an HTML body instead of a SOAP envelope.
            return ScriptedSoapServer::Reply::ok(QByteArrayLiteral("<html><body>502 Bad Gateway"));
        }
        return ok(mob, closedDocument(query, withheld));
    }
    if (action == u"POS.Lines") {
        const Ticket *ticket = ticketAt(test::requestField(request.body, "Table"));
        return ok(mob, dataSet(ticket ? lineRows(*ticket) : QString()));
    }
    if (action == u"Pos.Vat") {
        const QString table = tableOf(query);
        if (table.isEmpty()) {
            return fault(QStringLiteral("talao_inexistente: O talão não está aberto."));
        }
        // With vatIgnored the request still succeeds, but the ticket keeps its entity and tax id.
        if (!vatIgnored) {
            Ticket &ticket = m_tables[table];
            ticket.entity = test::requestField(request.body, "Entity");
            if (finalConsumerCodeDropped && (ticket.entity == u"0" || ticket.entity == u"99999990")) {
                ticket.entity.clear();
            }
            ticket.taxId = test::requestField(request.body, "VatNumber");
            ticket.name.clear();
            ticket.email.clear();
            // Name and email were cleared first and come from the last customer matching by tax id
            // or, when an entity is set, by entity.
            for (const Customer &customer : std::as_const(customers)) {
                if (customer.taxId == ticket.taxId || (!ticket.entity.isEmpty() && customer.entity == ticket.entity)) {
                    ticket.name = customer.name;
                    ticket.email = customer.email;
                }
            }
        }
        return ok(mob, statusOk);
    }
    if (action == u"POS.Payment.Clear") {
        // Payments are kept per ticket number taken from the Talao field.
        m_payments.remove(test::requestField(request.body, "Talao"));
        return ok(mob, statusOk);
    }
    if (action == u"POS.Payment.Add") {
        if (paymentAddRefused) {
            return fault(QStringLiteral("tipo_pagamento_invalido: Forma de pagamento desconhecida."));
        }
        m_payments[test::requestField(request.body, "Talao")].append(
            Payment{test::requestField(request.body, "Payment_Type"), test::requestField(request.body, "Amount"),
                    test::requestField(request.body, "Method")});
        return ok(mob, statusOk);
    }
    if (action == u"POS.Close") {
        return close(request);
    }
    if (action == u"POS.PartialClose") {
        return partialClose(request);
    }
    if (action == u"Pos.IVA") {
        // An unknown ticket gives a default ticket, so every amount reads 0.00.
        const Ticket ticket = m_closed.value(query);
        const double gross = total(ticket);
        const double net = netOf(gross);
        return ok(mob,
                  dataSet(QStringLiteral("<Table>") + cell("Imposto", QStringLiteral("IVA")) +
                          cell("Incidencia", money(net)) + cell("Taxa", QStringLiteral("23.00")) +
                          cell("Lei", QString()) + cell("Valor", money(gross - net)) + QStringLiteral("</Table>")));
    }
    if (action == u"POS.Discount") {
        const QString table = tableOf(query);
        if (table.isEmpty()) {
            return fault(QStringLiteral("talao_inexistente: O talão não está aberto."));
        }
        Ticket &ticket = m_tables[table];
        const double percent = test::requestField(request.body, "Discount").toDouble();
        const double amount = test::requestField(request.body, "Amount").toDouble();
        double list = 0;
        for (const Line &line : std::as_const(ticket.lines)) {
            list += line.quantity * line.price;
        }
        // An amount becomes a percent of the undiscounted list total: 2 off a list total of 20
        // gives 10 percent. Otherwise the Discount field is used as it stands.
        ticket.discountPercent = amount > 0 ? amount / list * 100.0 : percent;
        return ok(mob, statusOk + cell("ComId", comId(request.body)) + cell("Talao", ticket.number));
    }
    if (action == u"ReadEntity") {
        QString rows;
        for (const Customer &customer : std::as_const(customers)) {
            if (customer.taxId == query) {
                rows += QStringLiteral("<Table>") + cell("Entidade", customer.entity) + cell("Nome", customer.name) +
                        cell("Contribuinte", customer.taxId) + cell("Email", customer.email) +
                        QStringLiteral("</Table>");
            }
        }
        return ok(mob, dataSet(rows));
    }
    if (action == u"Lookup.DocumentSeries") {
        QString rows = QStringLiteral("<Table><Serie>A</Serie></Table>");
        // Type FS offers series A and B; every other type offers only A.
        if (query == u"FS") {
            rows += QStringLiteral("<Table><Serie>B</Serie></Table>");
        }
        return ok(QStringLiteral("SX"), dataSet(rows));
    }
    if (action == u"Lookup.Warehouse") {
        return ok(QStringLiteral("SX"), dataSet(QStringLiteral("<Table><Codigo>1</Codigo><Descricao>Loja</Descricao>"
                                                               "</Table>")));
    }
    if (action == u"Lookup.Seller") {
        return ok(QStringLiteral("SX"), dataSet(QStringLiteral("<Table><Utilizador>caixa@tasca</Utilizador></Table>")));
    }
    // Anything else (layout reads of the workspace) has nothing to show.
    return ok(mob, dataSet(QString()));
}

} // namespace pos
