// The temporary entry of entry-only terminals (POS.Entry): the request text, the checks before
// sending, the confirmation contract and the single retry with the same request id.
#include "scripted_soap_server.h"
#include "soap/pos_error.h"
#include "soap/pos_temporary_service.h"
#include "soap/soap_settings.h"
#include "soap_texts.h"

#include <QRegularExpression>
#include <QSettings>
#include <QTest>

#include <stdexcept>

using namespace pos;
using Reply = ScriptedSoapServer::Reply;

namespace {

const QString comId = QStringLiteral("abc20250305140309000250001");

// Builds the PosEntry confirmation that a server would send. Status and contract default to the
// values that the "plain" row shows being accepted, so each mismatch row changes exactly one
// field. The lines argument is inserted raw, so passing "" leaves out the Lines element entirely;
// the "no line list" row depends on that.
QString entry(const QString &id, const QString &operation, const QString &table, const QString &lines,
              const QString &status = QStringLiteral("OK"), const QString &contract = QStringLiteral("1"))
{
    return QStringLiteral("<PosEntry><Entry_Contract>%1</Entry_Contract><Status>%2</Status><ComId>%3</ComId>"
                          "<Entry_Operation>%4</Entry_Operation><Table>%5</Table>%6</PosEntry>")
        .arg(contract, status, id, operation, table, lines);
}

// Builds one confirmed line. The first argument fills Numero_Linha_Documento while Numero_Linha
// stays 1, so an empty number gives the invalid-line case. The description goes in unescaped, so
// callers pass text that is already escaped, such as "&lt;50cl&gt;".
QString line(const QString &number, const QString &reference, const QString &description = QStringLiteral("Café"))
{
    return QStringLiteral("<Line><Numero_Linha>1</Numero_Linha><Numero_Linha_Documento>%1</Numero_Linha_Documento>"
                          "<Referencia>%2</Referencia><Descricao>%3</Descricao><Quantidade>1.000</Quantidade>"
                          "<Valor>0.80</Valor><Valor_Linha_Total>0.80</Valor_Linha_Total></Line>")
        .arg(number, reference, description);
}

// Wraps a payload in a SOAP 1.1 envelope under MobResponse without escaping it. The payload's own
// markup becomes child elements unless the caller escapes it first, as the MobResult, XML_1 and
// nested rows do.
QString envelope(const QString &inner)
{
    return QStringLiteral("<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
                          "<MobResponse>%1</MobResponse></soap:Body></soap:Envelope>")
        .arg(inner);
}

// Pulls the RequestId text out of a posted body so the scripted server can echo it back. A body
// without the element yields an empty string, because captured(1) of a failed match is empty.
QString requestId(const QByteArray &body)
{
    static const QRegularExpression id(QStringLiteral("<RequestId>([^<]*)</RequestId>"));
    return id.match(QString::fromUtf8(body)).captured(1);
}

} // namespace

class TestPosEntry : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Clears the default QSettings store before any test, so values saved earlier, such as the
    // server address written by the retry test, cannot affect these runs.
    void initTestCase() { QSettings().clear(); }

    // Pins the exact request text. In the session token only < and & are escaped and the > stays
    // literal. The reference is trimmed and escaped, with the > of ]]> turned into &gt; and
    // control character 0x01 written as &#x1;, while quotes stay as they are. Quantity 2 is
    // printed as 2.000, and the ComId attribute and RequestId carry the same id.
    void envelopeText()
    {
        GlobalData session;
        session.sessao = QStringLiteral("S<1>&");
        session.empresa = QStringLiteral("E1");
        session.utilizador = QStringLiteral("ana");
        PosTemporaryService::EntryRequest request;
        request.operation = QStringLiteral("Insert");
        request.command = QStringLiteral("E");
        request.table = QStringLiteral("12");
        request.position = QStringLiteral("-1");
        request.quantity = 2;
        request.reference = QStringLiteral("  A<&]]>\x01\"'  ");
        request.price = QStringLiteral("12.50");
        request.discount = QStringLiteral("5");
        const QString expected =
            QStringLiteral("<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
                           "<Mob xmlns=\"") +
            SoapSettings::namespaceUri() + QStringLiteral("\"><Session>S&lt;1>&amp;</Session><job><xml ComId=\"") +
            comId +
            QStringLiteral("\"><Action>POS.Entry</Action><Version>1.0</Version><Query>Insert</Query>"
                           "<Empresa>E1</Empresa><User>ana</User><Table>12</Table><Command>E</Command>"
                           "<Reference>A&lt;&amp;]]&gt;&#x1;\"'</Reference><Quantity>2.000</Quantity>"
                           "<Price>12.50</Price><Discount>5</Discount><Position>-1</Position><RequestId>") +
            comId + QStringLiteral("</RequestId></xml></job></Mob></soap:Body></soap:Envelope>");
        QCOMPARE(PosTemporaryService::buildEnvelope(session, comId, request), expected);

        // For Commit, the command, reference, quantity, price and discount set on the request are
        // ignored. The envelope carries fixed values instead: command I, an empty reference,
        // quantity 1.000, and price and discount 0.
        request.operation = QStringLiteral("Commit");
        const QString commit = PosTemporaryService::buildEnvelope(session, comId, request);
        QVERIFY(commit.contains(QStringLiteral("<Command>I</Command><Reference></Reference><Quantity>1.000</Quantity>"
                                               "<Price>0</Price><Discount>0</Discount>")));
        // With command R on an Insert, the reference is still sent, but quantity goes out as 0.000
        // even though request.quantity is still 2.
        request.operation = QStringLiteral("Insert");
        request.command = QStringLiteral("R");
        QVERIFY(PosTemporaryService::buildEnvelope(session, comId, request)
                    .contains(QStringLiteral("<Command>R</Command><Reference>A&lt;&amp;]]&gt;&#x1;\"'</Reference>"
                                             "<Quantity>0.000</Quantity>")));
    }

    // Each row is a request that buildEnvelope must refuse with std::invalid_argument whose what()
    // is the name of the offending field. The rows cover an unknown operation, an unknown command,
    // a zero quantity, and 1000000, which lies above the accepted quantity range.
    void refusedBeforeSending_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("quantity");
        QTest::addColumn<QString>("argument");
        QTest::newRow("operation") << "Delete"
                                   << "I" << 1 << "operation";
        QTest::newRow("command") << "Insert"
                                 << "X" << 1 << "command";
        QTest::newRow("quantity zero") << "Insert"
                                       << "I" << 0 << "quantity";
        QTest::newRow("quantity too large") << "Insert"
                                            << "E" << 1000000 << "quantity";
    }
    // The table is set to a valid "1" so that only the field under test can cause the refusal.
    // Reaching QFAIL means the envelope was built when it should not have been.
    void refusedBeforeSending()
    {
        QFETCH(QString, operation);
        QFETCH(QString, command);
        QFETCH(int, quantity);
        QFETCH(QString, argument);
        PosTemporaryService::EntryRequest request;
        request.operation = operation;
        request.command = command;
        request.quantity = quantity;
        request.table = QStringLiteral("1");
        try {
            PosTemporaryService::buildEnvelope(GlobalData(), comId, request);
            QFAIL("accepted");
        } catch (const std::invalid_argument &error) {
            QCOMPARE(QString::fromUtf8(error.what()), argument);
        }
    }

    // normalizeTable trims spaces and drops leading zeros, so " 007 " becomes "7". It accepts up
    // to six digits and refuses seven digits or a minus sign. An empty expected value marks a row
    // that must throw PosError.
    void tables_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("normalized");
        QTest::newRow("leading zeros") << " 007 "
                                       << "7";
        QTest::newRow("six digits") << "999999"
                                    << "999999";
        QTest::newRow("seven digits") << "1234567"
                                      << "";
        QTest::newRow("negative") << "-1"
                                  << "";
    }
    // A valid row that throws fails on the QVERIFY, since its expected value is not empty. An
    // invalid row passes only by throwing the fixed message, or by returning an empty string.
    void tables()
    {
        QFETCH(QString, table);
        QFETCH(QString, normalized);
        try {
            QCOMPARE(PosTemporaryService::normalizeTable(table), normalized);
        } catch (const PosError &error) {
            QVERIFY(normalized.isEmpty());
            QCOMPARE(error.message(), QStringLiteral("Mesa/comanda deve ter até 6 dígitos numéricos."));
        }
    }

    // Each row holds a response body, the expected PosError message (empty means the body must be
    // accepted) and the Referencia values expected in order. PosEntry is accepted either directly
    // under MobResponse or as escaped text inside MobResult or an XML_-prefixed element.
    void confirmation_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QStringList>("references");
        const QString lines =
            QStringLiteral("<Lines>") + line("1", "CAFE") + line("2", "AGUA") + QStringLiteral("</Lines>");
        QTest::newRow("plain") << envelope(entry(comId, "Insert", "12", lines)) << "" << QStringList{"CAFE", "AGUA"};
        QTest::newRow("escaped inside a result element")
            << envelope(QStringLiteral("<MobResult>") + test::escapeText(entry(comId, "Insert", "12", lines)) +
                        QStringLiteral("</MobResult>"))
            << "" << QStringList{"CAFE", "AGUA"};
        QTest::newRow("XML_ payload") << envelope(QStringLiteral("<XML_1>") +
                                                  test::escapeText(entry(comId, "Insert", "12", lines)) +
                                                  QStringLiteral("</XML_1>"))
                                      << "" << QStringList{"CAFE", "AGUA"};
        // A self-closing Lines element is a list that is present but empty, which is accepted.
        // Omitting Lines altogether is refused further down.
        QTest::newRow("no lines yet") << envelope(entry(comId, "Insert", "12", "<Lines/>")) << "" << QStringList{};
        // The description arrives escaped and must be read as text rather than as a nested
        // element, still giving one line.
        QTest::newRow("a description that looks like a tag")
            << envelope(entry(comId, "Insert", "12", "<Lines>" + line("1", "CERV", "&lt;50cl&gt;") + "</Lines>")) << ""
            << QStringList{"CERV"};
        // Each following row differs from the request checked in confirmation() in one field:
        // ComId, table, operation, status or contract flag. All of them share one message. Table
        // "012" is refused against "12", so the confirmation is compared as sent, not normalized.
        const QString mismatch = QStringLiteral("A confirmação POS.Entry não corresponde ao pedido.");
        QTest::newRow("another request id")
            << envelope(entry(comId + "9", "Insert", "12", lines)) << mismatch << QStringList{};
        QTest::newRow("another table") << envelope(entry(comId, "Insert", "012", lines)) << mismatch << QStringList{};
        QTest::newRow("another operation") << envelope(entry(comId, "Read", "12", lines)) << mismatch << QStringList{};
        QTest::newRow("status not OK") << envelope(entry(comId, "Insert", "12", lines, "ERRO")) << mismatch
                                       << QStringList{};
        QTest::newRow("no contract flag")
            << envelope(entry(comId, "Insert", "12", lines, "OK", "0")) << mismatch << QStringList{};
        QTest::newRow("no line list") << envelope(entry(comId, "Insert", "12", ""))
                                      << "Resposta POS.Entry sem lista de linhas." << QStringList{};
        QTest::newRow("line without document line number")
            << envelope(entry(comId, "Insert", "12", "<Lines>" + line("", "CAFE") + "</Lines>"))
            << "Resposta POS.Entry contém uma linha inválida." << QStringList{};
        // Two PosEntry elements in one response get the same message as a response with none: the
        // contract counts as unconfirmed unless exactly one entry is found.
        QTest::newRow("two entries") << envelope(entry(comId, "Insert", "12", lines) +
                                                 entry(comId, "Insert", "12", lines))
                                     << "O servidor não confirmou o contrato POS.Entry." << QStringList{};
        QTest::newRow("none") << envelope("<Status>OK</Status>") << "O servidor não confirmou o contrato POS.Entry."
                              << QStringList{};
        // A SOAP fault is reported with a fixed message, not with its faultstring.
        QTest::newRow("fault") << envelope("<soap:Fault><faultstring>x</faultstring></soap:Fault>")
                               << "O Soap_Mob devolveu um erro na entrada." << QStringList{};
        // A body that is only whitespace has its own message, separate from the
        // unconfirmed-contract case.
        QTest::newRow("blank") << "  "
                               << "Sem confirmação da entrada pelo servidor." << QStringList{};
        // Each pass escapes the previous text and wraps it in R, so after seven passes the entry
        // sits seven escaped levels deep. That exceeds the parser's nesting limit, while the
        // accepted forms above use a single level.
        QString deep = entry(comId, "Insert", "12", lines);
        for (int i = 0; i < 7; ++i) {
            deep = QStringLiteral("<R>") + test::escapeText(deep) + QStringLiteral("</R>");
        }
        QTest::newRow("too deep") << deep << "Resposta POS.Entry demasiado aninhada." << QStringList{};
    }
    // parseResponse gets the expected id, table "12" and operation "Insert". An accepted row must
    // report operation Insert and the lines in server order. A refused row must throw PosError
    // with exactly the row's message. If a refused row parses without throwing, QVERIFY2 fails
    // with "accepted".
    void confirmation()
    {
        QFETCH(QString, body);
        QFETCH(QString, failure);
        QFETCH(QStringList, references);
        try {
            const PosTemporaryResult result =
                PosTemporaryService::parseResponse(body, comId, QStringLiteral("12"), QStringLiteral("Insert"));
            QVERIFY2(failure.isEmpty(), "accepted");
            QCOMPARE(result.operation, QStringLiteral("Insert"));
            QStringList found;
            // Each line is a map keyed by element name, and only Referencia is compared here.
            for (const auto &map : result.lines) {
                found << map.value(QStringLiteral("Referencia"));
            }
            QCOMPARE(found, references);
        } catch (const PosError &error) {
            QCOMPARE(error.message(), failure);
        }
    }

    // The first post gets no reply. After the 400 ms timeout the service posts again, and the test
    // checks that the second body is byte-identical to the first, RequestId included.
    void timedOutInsertIsPostedAgain()
    {
        ScriptedSoapServer server;
        QVERIFY(server.listen());
        ScriptedSoapServer::trustTestCa();
        // Points the saved configuration at this loopback server and its port.
        ScriptedSoapServer::saveConfiguration(QStringLiteral("127.0.0.1:%1").arg(server.port()), true);
        int attempts = 0;
        server.setResponder([&attempts](const ScriptedSoapServer::Request &request) -> std::optional<Reply> {
            // Counting attempts inside the responder makes only the first request stall; every
            // later one is answered.
            if (++attempts == 1) {
                return Reply::stalled();
            }
            // The reply echoes the RequestId that was sent, so the confirmation matches the
            // request. Table "4" matches the "04" passed below, because that argument is
            // normalized by dropping its leading zero.
            const QString id = requestId(request.body);
            return Reply::ok(envelope(entry(id, "Insert", "4", "<Lines>" + line("1", "CAFE") + "</Lines>")).toUtf8());
        });
        GlobalData session;
        session.sessao = QStringLiteral("tok");
        // QCoro::waitFor drives the coroutine to completion, so the stall, the timeout and the
        // retry all happen inside this call.
        const PosTemporaryResult result = QCoro::waitFor(PosTemporaryService::insertTemporary(
            session, QStringLiteral("I"), QStringLiteral("04"), QStringLiteral("00"), 1, QStringLiteral("CAFE"),
            QStringLiteral("0"), QStringLiteral("0"), std::chrono::milliseconds(400)));
        QCOMPARE(result.lines.size(), 1);
        // Exactly two posts means one stalled attempt and one retry; a third post would mean the
        // service retried more than once.
        QCOMPARE(server.requests().size(), 2);
        QCOMPARE(server.requests().at(1).body, server.requests().at(0).body);
        // A non-empty id makes the equal-bodies check meaningful: the same id really was sent
        // again.
        QVERIFY(!requestId(server.requests().at(0).body).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestPosEntry)
#include "tst_pos_entry.moc"
