/*
 * Simulates a ticket back office on a ScriptedSoapServer: the constructor installs a responder, so
 * answer() handles every request by its action. POS.Insert changes the per-table ticket lines in
 * m_tickets, which POS.Get and POS.Lines read back as data sets, while POS.Entry keeps its own
 * per-table lines in m_entries. mutations() reads the server's recorded requests rather than this
 * state, so it also lists inserts answered with a failure.
 */
#include "fake_ticket_office.h"

#include "soap_texts.h"

#include <QLocale>
#include <QRegularExpression>

namespace pos {

namespace {

// Wraps rows in the envelope and NewDataSet elements of every data-set answer; empty rows give an
// empty data set, as for POS.Catalog.
QString dataSet(const QString &rows)
{
    return QStringLiteral("<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
                          "<MobResponse><MobResult><NewDataSet>") +
           rows + QStringLiteral("</NewDataSet></MobResult></MobResponse></soap:Body></soap:Envelope>");
}

QString money(double value, bool grouped = false)
{
    if (!grouped) {
        return QString::number(value, 'f', 2);
    }
    // As some back offices write amounts: "1.234,50".
    QLocale portuguese(QLocale::Portuguese, QLocale::Portugal);
    portuguese.setNumberOptions(QLocale::DefaultNumberOptions);
    // Ungrouped gives two decimals with a dot, e.g. 1.5 gives "1.50"; grouped uses the Portuguese
    // locale and turns any U+00A0 in its output into a dot, giving the form above.
    return portuguese.toString(value, 'f', 2).replace(QChar(0xa0), QLatin1Char('.'));
}

} // namespace

FakeTicketOffice::FakeTicketOffice(ScriptedSoapServer &server)
    : m_server(server)
{
    // The lambda keeps this, so the office must outlive every request the server still handles;
    // answer always returns a reply, so scripts are never reached.
    m_server.setResponder([this](const ScriptedSoapServer::Request &request) { return answer(request); });
}

QStringList FakeTicketOffice::mutations() const
{
    QStringList out;
    for (const ScriptedSoapServer::Request &request : m_server.requests()) {
        const bool insert = request.action == u"POS.Insert";
        // Entry requests count only when their Query is Insert; each item reads Command:Reference,
        // e.g. E:AGUA.
        const bool entry = request.action == u"POS.Entry" && test::requestField(request.body, "Query") == u"Insert";
        if (insert || entry) {
            out << test::requestField(request.body, "Command") + u':' + test::requestField(request.body, "Reference");
        }
    }
    return out;
}

QString FakeTicketOffice::ticketRows(const QString &table) const
{
    const QList<Line> lines = m_tickets.value(table);
    // A table with no lines yields no row, so it is absent from the all-tables listing.
    if (lines.isEmpty()) {
        return {};
    }
    // The total is the signed sum of quantity × price: 2 × 1 plus -1 × 1 gives 1, written 1.00,
    // always without grouping.
    double total = 0;
    for (const Line &line : lines) {
        total += line.quantity * line.price;
    }
    return QStringLiteral("<Table><Mesa>%1</Mesa><Tipo_Documento>TL</Tipo_Documento><Talao>T%1</Talao>"
                          "<Data_Talao>2025-03-05 12:30:00</Data_Talao><Estado>A</Estado><Total>%2</Total></Table>")
        .arg(table, money(total));
}

QString FakeTicketOffice::lineRows(const QString &table) const
{
    QString rows;
    int number = 0;
    for (const Line &line : m_tickets.value(table)) {
        const double total = line.quantity * line.price;
        // Net is total / 1.23 and tax the rest: a total of 2 gives 1.63 and 0.37 after rounding to
        // two places.
        const double net = total / 1.23;
        rows += QStringLiteral("<Table><Talao>T%1</Talao><Numero_Linha>%2</Numero_Linha><Referencia>%3</Referencia>"
                               "<Descricao>Artigo %3</Descricao><Quantidade>%4</Quantidade><Valor>%5</Valor>"
                               "<Valor_Linha>%6</Valor_Linha><Valor_Imposto>%7</Valor_Imposto>"
                               "<Valor_Linha_Total>%8</Valor_Linha_Total></Table>")
                    .arg(table, QString::number(++number), test::escapeText(line.reference), QString::number(line.quantity),
                         money(line.price, m_grouped), money(net, m_grouped), money(total - net, m_grouped),
                         money(total, m_grouped));
    }
    return rows;
}

QString FakeTicketOffice::entryAnswer(const QByteArray &body, const QString &table)
{
    const QString operation = test::requestField(body, "Query");
    QList<Line> &lines = m_entries[table];
    // shown keeps the lines from before this request, so a Commit answers with the lines it just
    // cleared; operations other than Insert and Commit change nothing.
    QList<Line> shown = lines;
    if (operation == u"Insert") {
        const QString command = test::requestField(body, "Command");
        // Command R empties the table's entry lines; E adds a negative quantity, any other command
        // a positive one, each at price 1.
        if (command == u"R") {
            lines.clear();
        } else {
            // The quantity is parsed as a number and truncated, so "2.0" gives 2 and "2.7" gives
            // 2.
            const int quantity = static_cast<int>(test::requestField(body, "Quantity").toDouble());
            lines.append(Line{test::requestField(body, "Reference"), command == u"E" ? -quantity : quantity, 1});
        }
        shown = lines;
    } else if (operation == u"Commit") {
        lines.clear();
    }
    QString xml;
    int number = 0;
    for (const Line &line : shown) {
        ++number;
        xml += QStringLiteral("<Line><Numero_Linha>%1</Numero_Linha><Numero_Linha_Documento>%1</Numero_Linha_Documento>"
                              "<Referencia>%2</Referencia><Descricao>Artigo %2</Descricao><Quantidade>%3</Quantidade>"
                              "<Valor>1.00</Valor><Valor_Linha_Total>%4</Valor_Linha_Total></Line>")
                   .arg(QString::number(number), test::escapeText(line.reference), QString::number(line.quantity),
                        money(line.quantity));
    }
    // ComId echoes the request's RequestId and Entry_Operation repeats its Query; lines use price
    // 1, so each line total equals its quantity.
    return QStringLiteral("<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
                          "<MobResponse><PosEntry><Entry_Contract>1</Entry_Contract><Status>OK</Status>"
                          "<ComId>%1</ComId><Entry_Operation>%2</Entry_Operation><Table>%3</Table>"
                          "<Lines>%4</Lines></PosEntry></MobResponse></soap:Body></soap:Envelope>")
        .arg(test::requestField(body, "RequestId"), operation, table, xml);
}

ScriptedSoapServer::Reply FakeTicketOffice::answer(const ScriptedSoapServer::Request &request)
{
    // The onRequest hook sees each request before it is answered, including ones later answered
    // with 500.
    if (onRequest) {
        onRequest(request);
    }
    const QString action = request.action;
    const QString query = test::requestField(request.body, "Query");
    QString body;
    int status = 200;
    if (action == u"POS.Config") {
        body = dataSet(QStringLiteral("<Table><Tipo_Documento>tl</Tipo_Documento><Numero_Mesas>20</Numero_Mesas>"
                                      "<Data_Acesso>2025-03-05 09:00:00</Data_Acesso></Table>"));
    } else if (action == u"POS.XML") {
        // The button layout: one family of the articles the tests tap.
        body = QStringLiteral("<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
                              "<MobResponse><MobResult><Familias><Codigo_Familia Codigo=\"01\" Descricao=\"Bebidas\">"
                              "<Produto Codigo_Produto=\"AGUA\" Descricao_Produto=\"Água\"/>"
                              "</Codigo_Familia></Familias></MobResult></MobResponse></soap:Body></soap:Envelope>");
    } else if (action == u"POS.Catalog") {
        body = dataSet(QString());
    } else if (action == u"POS.Tables") {
        QString rows;
        for (int i = 1; i <= 20; ++i) {
            rows += QStringLiteral("<Table><Mesa>%1</Mesa></Table>").arg(i);
        }
        body = dataSet(rows);
    } else if (action == u"POS.Get") {
        const QString version = test::requestField(request.body, "Version");
        // Version 0.1 with Query % lists the ticket of every table that has lines; version 0.1
        // with another query drops its first character to get the table name.
        if (version == u"0.1" && query == u"%") {
            QString rows;
            for (auto it = m_tickets.cbegin(); it != m_tickets.cend(); ++it) {
                rows += ticketRows(it.key());
            }
            body = dataSet(rows);
        } else if (version == u"0.1") {
            body = dataSet(ticketRows(query.mid(1)));
        } else {
            // Any other version returns lines only for a query starting with T, e.g. T5 for table
            // 5; other queries look up the empty table name.
            body = dataSet(lineRows(query.startsWith(u'T') ? query.mid(1) : QString()));
        }
    } else if (action == u"POS.Lines") {
        body = dataSet(lineRows(test::requestField(request.body, "Table")));
    } else if (action == u"POS.Insert") {
        // While m_failInserts is positive, each insert gets a 500 fault, uses up one failure and
        // leaves the tickets unchanged.
        if (m_failInserts > 0) {
            --m_failInserts;
            status = 500;
            body = QStringLiteral("<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
                                  "<soap:Fault><faultstring>recusado</faultstring></soap:Fault></soap:Body>"
                                  "</soap:Envelope>");
        } else {
            const QString table = test::requestField(request.body, "Table");
            const QString command = test::requestField(request.body, "Command");
            QList<Line> &lines = m_tickets[table];
            if (command == u"R") {
                lines.clear();
            } else {
                // Unlike POS.Entry, the quantity is read with toInt, so a value such as "2.0"
                // gives 0.
                const int quantity = test::requestField(request.body, "Quantity").toInt();
                lines.append(Line{test::requestField(request.body, "Reference"), command == u"E" ? -quantity : quantity, 1});
            }
            body = dataSet(QStringLiteral("<Table><Status>OK</Status></Table>"));
        }
    } else if (action == u"POS.Entry") {
        body = entryAnswer(request.body, test::requestField(request.body, "Table"));
    } else {
        // Any other action gets 500 with an empty body.
        status = 500;
    }
    ScriptedSoapServer::Reply reply = ScriptedSoapServer::Reply::withStatus(status, body.toUtf8());
    // The per-action delay from m_delays, 0 when the action has none.
    reply.delayMs = m_delays.value(action);
    return reply;
}

} // namespace pos
