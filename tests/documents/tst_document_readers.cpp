// The fiscal and VAT readers over golden replies of every shape, their failures, and the Pos.IVA request.
#include "documents/pos_document_service.h"
#include "documents/pos_fiscal_parser.h"
#include "documents/pos_iva_parser.h"
#include "golden_file.h"
#include "scripted_soap_server.h"
#include "soap/pos_error.h"
#include "test_data.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QTest>

using namespace pos;

namespace {

// Adjacent string literals join at compile time, so the golden replies and their .expected files
// are read from the source tree rather than the build directory.
const QString kDataDir = QStringLiteral(QUENDA_SOURCE_DIR "/tests/data/documents");

// Turns each line feed into the two characters backslash and n, so a multi-line value such as
// "a\nb" stays on one line of the golden dump; other control characters pass through as they are.
QString oneLine(const QString &value)
{
    QString text = value;
    return text.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
}

// The parsed record as "name=value" lines; absent values are left out, the field map follows in order.
QString dump(const PosFiscalData &data)
{
    // Lines are appended in one fixed order, so an .expected file changes only when a parsed value
    // changes.
    QStringList lines;
    // Only a disengaged optional is skipped; an engaged empty string still prints as "name=", so
    // the golden files tell absent values from empty ones.
    auto add = [&lines](const char *name, const std::optional<QString> &value) {
        if (value) {
            lines.append(QString::fromLatin1(name) + QLatin1Char('=') + oneLine(*value));
        }
    };
    add("documentNumber", data.documentNumber);
    add("documentId", data.documentId);
    add("documentType", data.documentType);
    add("series", data.series);
    // The date is the one member that is not text and is printed in ISO 8601, e.g.
    // 2024-03-07T09:05:02.
    if (data.date) {
        lines.append(QStringLiteral("date=") + data.date->toString(Qt::ISODate));
    }
    add("atcud", data.atcud);
    add("qrCode", data.qrCode);
    add("hash", data.hash);
    add("uniqueId", data.uniqueId);
    add("companyName", data.companyName);
    add("companyAddress", data.companyAddress);
    add("companyNif", data.companyNif);
    add("companyPhone", data.companyPhone);
    add("companyHeader", data.companyHeader);
    add("customerName", data.customerName);
    add("customerNif", data.customerNif);
    add("customerAddress", data.customerAddress);
    add("notes", data.notes);
    add("netTotal", data.netTotal);
    add("vatTotal", data.vatTotal);
    add("discountTotal", data.discountTotal);
    add("total", data.total);
    add("certificationText", data.certificationText);
    add("atSubmissionText", data.atSubmissionText);
    // Raw field map entries follow the named members, each as "fields.<name>=<value>", in the
    // order entries() yields them.
    for (const PosFieldMap::Entry &entry : data.fields.entries()) {
        lines.append(QStringLiteral("fields.") + entry.name + QLatin1Char('=') + oneLine(entry.value));
    }
    // Every line, the last included, ends in a newline; a record with nothing set dumps as a
    // single "\n".
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString dump(const QList<PosIvaSummary> &rows)
{
    // Each VAT row is printed through its own toString; an empty list gives an empty string, so a
    // reply with no rows matches an empty .expected file.
    QString text;
    for (const PosIvaSummary &row : rows) {
        text += row.toString() + QLatin1Char('\n');
    }
    return text;
}

QStringList goldenNames(const QString &dir)
{
    // Lists the *.xml files of one data subdirectory sorted by name and drops the four-character
    // ".xml" suffix, so "flat.xml" yields the row name "flat", which also locates "flat.expected".
    QStringList names;
    for (const QString &file : QDir(kDataDir + "/" + dir).entryList({"*.xml"}, QDir::Files, QDir::Name)) {
        names.append(file.chopped(4));
    }
    return names;
}

} // namespace

// Tests both readers and the VAT request; the one scripted server is shared by every test and
// lives for the whole run as a child of this object.
class TestDocumentReaders : public QObject
{
    Q_OBJECT

    ScriptedSoapServer *m_server = nullptr;

private Q_SLOTS:
    void initTestCase()
    {
        // The test CA must be trusted before the server starts with its trusted certificate;
        // saveConfiguration then points the client at the port the server picked on 127.0.0.1.
        ScriptedSoapServer::trustTestCa();
        m_server = new ScriptedSoapServer(ScriptedSoapServer::Certificate::Trusted, this);
        QVERIFY(m_server->listen());
        ScriptedSoapServer::saveConfiguration(QStringLiteral("127.0.0.1:%1").arg(m_server->port()), true);
    }

    void fiscalGolden_data()
    {
        QTest::addColumn<QString>("name");
        const QStringList names = goldenNames("fiscal");
        // The four named replies must exist, so a deleted golden file fails the run instead of
        // silently dropping a case; any further .xml file in the directory becomes an extra row.
        QVERIFY(names.contains("flat") && names.contains("nested") && names.contains("escaped") &&
                names.contains("alternative"));
        for (const QString &name : names) {
            QTest::newRow(qPrintable(name)) << name;
        }
    }
    void fiscalGolden()
    {
        QFETCH(QString, name);
        const QString reply = test::readText(kDataDir + "/fiscal/" + name + ".xml");
        // The reply and its expected dump share a base name; the dump is compared as UTF-8 bytes.
        QUENDA_COMPARE_GOLDEN(kDataDir + "/fiscal/" + name + ".expected", dump(PosFiscalParser::parse(reply)).toUtf8());
    }

    // An escaped payload is read exactly as the same document sent plainly.
    void escapedEqualsPlain()
    {
        // The name already holds one escaped ampersand, so after the whole document is escaped
        // again it reaches the parser as "&amp;amp;" inside Result and must still come out as a
        // single "&".
        const QString plain = QStringLiteral("<R><Numero_Documento>5</Numero_Documento><ATCUD>AB-5</ATCUD>"
                                             "<Nome>Rui &amp; Ana</Nome></R>");
        QString escaped = plain;
        // The ampersand is replaced first; doing it after the angle brackets would re-escape the
        // "&" of every "&lt;" and "&gt;".
        escaped.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;");
        const PosFiscalData direct = PosFiscalParser::parse(plain);
        const PosFiscalData wrapped = PosFiscalParser::parse("<Envelope><Result>" + escaped + "</Result></Envelope>");
        QCOMPARE(wrapped.documentNumber, direct.documentNumber);
        QCOMPARE(wrapped.atcud, direct.atcud);
        QCOMPARE(wrapped.customerName, std::optional<QString>("Rui & Ana"));
        // The number and ATCUD were found only inside the escaped payload, yet the record must
        // count as having a fiscal identity.
        QVERIFY(wrapped.hasFiscalIdentity());
    }

    // Payloads are read two levels deep, no further.
    void nestingStopsAtTwoLevels()
    {
        // Root holds level1 escaped once, level1 holds level2, level2 holds level3; the Atcud sits
        // one payload deep, the Hash two deep and the Serie three deep, so only the first two are
        // expected.
        QString level3 = QStringLiteral("<C><Serie>Z</Serie></C>");
        // The lambda takes its argument by value, so replace() changes its own copy and the text
        // passed in stays as it was.
        auto escape = [](QString text) { return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;"); };
        const QString level2 = "<B><Hash>H2</Hash><P>" + escape(level3) + "</P></B>";
        const QString level1 = "<A><Atcud>A1</Atcud><P>" + escape(level2) + "</P></A>";
        const PosFiscalData data = PosFiscalParser::parse("<Root><P>" + escape(level1) + "</P></Root>");
        QCOMPARE(data.atcud, std::optional<QString>("A1"));
        QCOMPARE(data.hash, std::optional<QString>("H2"));
        QCOMPARE(data.series, std::optional<QString>());
    }

    void ivaGolden_data()
    {
        QTest::addColumn<QString>("name");
        const QStringList names = goldenNames("iva");
        // Like the fiscal set, the three named VAT replies must be present; "none" covers a reply
        // that yields no rows.
        QVERIFY(names.contains("rows") && names.contains("escaped") && names.contains("none"));
        for (const QString &name : names) {
            QTest::newRow(qPrintable(name)) << name;
        }
    }
    void ivaGolden()
    {
        QFETCH(QString, name);
        const QString reply = test::readText(kDataDir + "/iva/" + name + ".xml");
        QUENDA_COMPARE_GOLDEN(kDataDir + "/iva/" + name + ".expected", dump(PosIvaParser::parse(reply)).toUtf8());
    }

    void notXml_data()
    {
        QTest::addColumn<QString>("reply");
        // Three kinds of text that is not XML: bare words, mismatched tags, and HTML whose
        // paragraph is never closed.
        QTest::newRow("plain text") << "Erro interno do servidor";
        QTest::newRow("unclosed") << "<Talao><ATCUD>1</Talao>";
        QTest::newRow("html error page") << "<html><body><p>Bad gateway</body></html>";
    }
    // Text that is not XML at the top fails every reader; blank text is simply empty.
    void notXml()
    {
        QFETCH(QString, reply);
        // Each reader throws PosXmlParseError for malformed text rather than returning an empty
        // result.
        QVERIFY_THROWS_EXCEPTION(PosXmlParseError, PosFiscalParser::parseFields(reply));
        QVERIFY_THROWS_EXCEPTION(PosXmlParseError, PosFiscalParser::parse(reply));
        QVERIFY_THROWS_EXCEPTION(PosXmlParseError, PosIvaParser::parse(reply));
        // Whitespace-only and empty input are treated as no reply and return empty results without
        // throwing.
        QVERIFY(PosFiscalParser::parseFields("  \n").isEmpty());
        QVERIFY(PosIvaParser::parse("").isEmpty());
        // A blank reply still yields engaged but empty customerName and customerNif with every
        // other member absent; the comparison pins that exact shape.
        PosFiscalData nothing;
        nothing.customerName = QString();
        nothing.customerNif = QString();
        QCOMPARE(PosFiscalParser::parse(" "), nothing);
    }

    // A DOCTYPE never defines entities that the readers would expand, and nothing is fetched.
    void noEntityExpansion()
    {
        // The DOCTYPE declares one entity pointing at a local file and one with inline text; the
        // parser may reject the reply, but if it accepts it no value may hold the inline text or
        // the file's content.
        const QString reply = QStringLiteral("<!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/passwd\"><!ENTITY y "
                                             "\"expanded\">]><r><Nome>&y;</Nome><Obs>&x;</Obs><ATCUD>K-1</ATCUD></r>");
        PosFieldMap fields;
        try {
            fields = PosFiscalParser::parseFields(reply);
        } catch (const PosXmlParseError &) {
            return; // refusing the reply is as safe as ignoring the declarations
        }
        for (const PosFieldMap::Entry &entry : fields.entries()) {
            QVERIFY2(!entry.value.contains("expanded") && !entry.value.contains("root:"), qPrintable(entry.value));
        }
    }

    void zeroLike_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("zero");
        // Empty text, zero written with a comma or a dot, and a zero behind an "ATCUD:" prefix in
        // either case, with or without a space, count as zero-like; a real code, one cent or a
        // thousands-grouped amount do not.
        QTest::newRow("empty") << "" << true;
        QTest::newRow("0") << "0" << true;
        QTest::newRow("0,00") << "0,00" << true;
        QTest::newRow("ATCUD:0") << "ATCUD:0" << true;
        QTest::newRow("atcud: 0.0") << "atcud: 0.0" << true;
        QTest::newRow("code") << "ATCUD:AB12-3" << false;
        QTest::newRow("amount") << "0,01" << false;
        QTest::newRow("thousands") << "1.000,00" << false;
    }
    void zeroLike()
    {
        QFETCH(QString, value);
        QFETCH(bool, zero);
        QCOMPARE(PosFiscalParser::isZeroLike(value), zero);
    }

    void ivaRequest_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("ticket");
        // The 500 row expects the body to be returned as the answer anyway; the last row puts
        // markup in the ticket to check that it is escaped.
        QTest::newRow("answer") << 200 << "4711";
        QTest::newRow("answer on an error status") << 500 << "4711";
        QTest::newRow("hostile ticket stays text") << 200 << "1</Query><Action>POS.Close</Action>";
    }
    // Pos.IVA 1.0 carries the ticket in Query; the reply comes back as text also on an error status.
    void ivaRequest()
    {
        QFETCH(int, status);
        QFETCH(QString, ticket);
        const QByteArray body = test::readText(kDataDir + "/iva/rows.xml").toUtf8();
        // Requests from earlier rows are cleared so the count of one checked below belongs to this
        // row alone.
        m_server->clearRequests();
        m_server->script("Pos.IVA", ScriptedSoapServer::Reply::withStatus(status, body));
        GlobalData session;
        session.sessao = QStringLiteral("TOKEN123");
        // QCoro::waitFor runs the coroutine to completion on a local event loop, so the scripted
        // reply has arrived by the next line.
        const auto reply = QCoro::waitFor(PosDocumentService::getIvaResumo(session, ticket));
        QVERIFY(reply.has_value());
        // The three rows come from rows.xml, showing the body came back as the answer even under
        // status 500.
        QCOMPARE(PosIvaParser::parse(*reply).size(), 3);
        QCOMPARE(m_server->requests().size(), 1);
        const auto &request = m_server->requests().constFirst();
        QCOMPARE(request.action, QStringLiteral("Pos.IVA"));
        const QString sent = QString::fromUtf8(request.body);
        QVERIFY2(sent.contains("<Action>Pos.IVA</Action><Version>1.0</Version><Query>"), qPrintable(sent));
        QString escaped = ticket;
        // Escaped ampersand first, as in the tests above, to build the text the request must
        // contain.
        escaped.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;");
        QVERIFY2(sent.contains("<Query>" + escaped + "</Query>"), qPrintable(sent));
        // A single Action element shows the ticket's markup did not add a second one to the
        // request.
        QCOMPARE(sent.count("<Action>"), 1);
    }
};

// Runs the tests under a QCoreApplication, since no widgets are needed.
QTEST_GUILESS_MAIN(TestDocumentReaders)
#include "tst_document_readers.moc"
