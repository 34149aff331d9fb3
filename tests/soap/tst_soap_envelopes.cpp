// Request texts: the four families byte for byte, compaction, escaping, request ids, SX names.

#include "soap/pos_error.h"
#include "soap/pos_service.h"
#include "soap/pos_sx_entity_service.h"
#include "soap/shared_functions.h"
#include "soap/soap_envelope.h"
#include "soap/xml_escape.h"
#include "soap/xml_fragment.h"

#include <QRegularExpression>
#include <QtTest>

#include <pugixml.hpp>

using namespace pos;

namespace {
// Namespace passed to every builder below; each expected text shows it as the xmlns of the
// operation element (Mob, SX or Access).
const QString ns = QStringLiteral("https://ns.test/");
}

class TestSoapEnvelopes : public QObject
{
    Q_OBJECT

private slots:
    void mobFamily_data();
    void mobFamily();
    void compactFamily_data();
    void compactFamily();
    void sxFamily();
    void accessFamily();
    void compaction_data();
    void compaction();
    void fiveEntityEscaping_data();
    void fiveEntityEscaping();
    void textNodeEscaping_data();
    void textNodeEscaping();
    void hostileValuesStayText_data();
    void hostileValuesStayText();
    void elementNamesAreChecked_data();
    void elementNamesAreChecked();
    void comIdSessionPart_data();
    void comIdSessionPart();
    void comIdTimeStamp();
    void comIdSequenceWraps();
    void sxAction_data();
    void sxAction();
};

// Both rows share the indented head and tail. They differ only in the optional Version line
// between Action and Query, so a missing version leaves the element out entirely rather than
// writing it empty.
void TestSoapEnvelopes::mobFamily_data()
{
    QTest::addColumn<bool>("withVersion");
    QTest::addColumn<QString>("expected");
    const QString head = QStringLiteral(R"(<?xml version="1.0" encoding="utf-8"?>
<soap:Envelope xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"
               xmlns:xsd="http://www.w3.org/2001/XMLSchema"
               xmlns:soap="http://schemas.xmlsoap.org/soap/envelope/">
  <soap:Body>
    <Mob xmlns="https://ns.test/">
      <Session>S3ss10n</Session>
      <job>
        <xml ComId="S3ss10n20250305140309000250001">
          <Action>POS.Lines</Action>
)");
    // Query is escaped with all five entities here: "M&M <5>" becomes M&amp;M &lt;5&gt;, with >
    // escaped too. The extra elements follow Query, one top-level element per line, with nested
    // children written without indentation.
    const QString tail = QStringLiteral(R"(          <Query>M&amp;M &lt;5&gt;</Query>
          <Table>5</Table>
          <Linhas><Linha><Numero_Linha>2</Numero_Linha></Linha></Linhas>
        </xml>
      </job>
    </Mob>
  </soap:Body>
</soap:Envelope>
)");
    QTest::newRow("with version") << true << head + QStringLiteral("          <Version>1.0</Version>\n") + tail;
    QTest::newRow("without version") << false << head + tail;
}

// The builder must reproduce the pretty-printed text byte for byte, including the two-space
// indentation and the final line feed.
void TestSoapEnvelopes::mobFamily()
{
    QFETCH(bool, withVersion);
    QFETCH(QString, expected);
    SoapEnvelope::Mob request;
    request.session = QStringLiteral("S3ss10n");
    request.comId = QStringLiteral("S3ss10n20250305140309000250001");
    request.action = QStringLiteral("POS.Lines");
    request.version = withVersion ? std::optional<QString>(QStringLiteral("1.0")) : std::nullopt;
    request.query = QStringLiteral("M&M <5>");
    request.elements = {
        XmlFragment::element(u"Table", u"5"),
        XmlFragment::element(u"Linhas",
                             {XmlFragment::element(u"Linha", {XmlFragment::element(u"Numero_Linha", u"2")})}),
    };
    QCOMPARE(SoapEnvelope::mob(request, ns), expected);
}

// Both rows build the same request and differ only in how Nota is escaped. Text-node escaping
// leaves quotes and a lone > alone, turns the > of ]]> into &gt; and writes 0x1F as &#x1F;.
// Five-entity escaping escapes the quotes and every > but passes 0x1F through raw. Session is
// escaped the same way in both.
void TestSoapEnvelopes::compactFamily_data()
{
    QTest::addColumn<int>("escaping");
    QTest::addColumn<QString>("expected");
    QTest::newRow("text-node escaping")
        << int(ValueEscaping::TextNode)
        << QStringLiteral("<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
                          "<Mob xmlns=\"https://ns.test/\"><Session>a&lt;b</Session><job><xml ComId=\"X1\">"
                          "<Action>POS.Entry</Action><Version>1.0</Version><Query>Read</Query>"
                          "<Nota>\"1 > 0\" &amp; ]]&gt;\t&#x1F;</Nota></xml></job></Mob></soap:Body></soap:Envelope>");
    QTest::newRow("five-entity escaping")
        << int(ValueEscaping::FiveEntity)
        << QStringLiteral("<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
                          "<Mob xmlns=\"https://ns.test/\"><Session>a&lt;b</Session><job><xml ComId=\"X1\">"
                          "<Action>POS.Entry</Action><Version>1.0</Version><Query>Read</Query>"
                          "<Nota>&quot;1 &gt; 0&quot; &amp; ]]&gt;\t\x1F</Nota></xml></job></Mob></soap:Body>"
                          "</soap:Envelope>");
}

// The second comparison shows the compact text is already in wire form: compactXml leaves it
// unchanged.
void TestSoapEnvelopes::compactFamily()
{
    QFETCH(int, escaping);
    QFETCH(QString, expected);
    // Arguments in order are session, request id, action, name/value pairs written in order after
    // Action and Version, namespace and escaping mode. Version 1.0 appears in the output although
    // no version is passed.
    const QString text =
        SoapEnvelope::compactMob(QStringLiteral("a<b"), QStringLiteral("X1"), QStringLiteral("POS.Entry"),
                                 {{QStringLiteral("Query"), QStringLiteral("Read")},
                                  {QStringLiteral("Nota"), QStringLiteral("\"1 > 0\" & ]]>\t\x1F")}},
                                 ns, static_cast<ValueEscaping>(escaping));
    QCOMPARE(text, expected);
    QCOMPARE(SharedFunctions::compactXml(text), expected);
}

// The SX form indents with tabs and puts xmlns="" on the inner xml element, so its children leave
// the operation's namespace. It trims the query, so "  O'Neill \n" becomes O'Neill and then
// O&apos;Neill, and it writes Page 0 before the extra fragment.
void TestSoapEnvelopes::sxFamily()
{
    const QString expected = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                                            "<soap:Envelope xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"\n"
                                            "\t\t\t\txmlns:xsd=\"http://www.w3.org/2001/XMLSchema\"\n"
                                            "\t\t\t\txmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">\n"
                                            "\t<soap:Body>\n"
                                            "\t\t<SX xmlns=\"https://ns.test/\">\n"
                                            "\t\t\t<Session>tok&amp;en</Session>\n"
                                            "\t\t\t<job>\n"
                                            "\t\t\t\t<xml xmlns=\"\" ComId=\"C9\">\n"
                                            "\t\t\t\t\t<Action>Entity.Query</Action>\n"
                                            "\t\t\t\t\t<Version>1.0</Version>\n"
                                            "\t\t\t\t\t<Query>O&apos;Neill</Query>\n"
                                            "\t\t\t\t\t<Page>0</Page>\n"
                                            "\t\t\t\t\t<EntidadeFicha><Nome>A &amp; B</Nome></EntidadeFicha>\n"
                                            "\t\t\t\t</xml>\n"
                                            "\t\t\t</job>\n"
                                            "\t\t</SX>\n"
                                            "\t</soap:Body>\n"
                                            "</soap:Envelope>\n");
    // The extra fragment is written on one line after Page, with its & escaped as in any other
    // value.
    const XmlFragment extra = XmlFragment::element(u"EntidadeFicha", {XmlFragment::element(u"Nome", u"A & B")});
    QCOMPARE(SoapEnvelope::sx(QStringLiteral("tok&en"), QStringLiteral("C9"), QStringLiteral("Entity.Query"),
                              QStringLiteral("  O'Neill \n"), extra, ns),
             expected);
    // The attribute line breaks and tabs are inside the start tag and survive compaction.
    QVERIFY(SharedFunctions::compactXml(expected).startsWith(
        QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
                       "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"\n"
                       "\t\t\t\txmlns:xsd=\"http://www.w3.org/2001/XMLSchema\"\n\t\t\t\txmlns:soap=")));
}

// Unlike Mob and SX, the Access text has no line feed after the closing envelope tag. Programa is
// written as POS although no argument supplies it. The password is escaped with all five entities.
void TestSoapEnvelopes::accessFamily()
{
    const QString expected = QStringLiteral(R"(<?xml version="1.0" encoding="utf-8"?>
<soap:Envelope xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"
               xmlns:xsd="http://www.w3.org/2001/XMLSchema"
               xmlns:soap="http://schemas.xmlsoap.org/soap/envelope/">
  <soap:Body>
    <Access xmlns="https://ns.test/">
      <Username>ana</Username>
      <Password>p&lt;&amp;&gt;&quot;&apos;w</Password>
      <IP>10.0.0.7</IP>
      <Programa>POS</Programa>
    </Access>
  </soap:Body>
</soap:Envelope>)");
    QCOMPARE(SoapEnvelope::access(QStringLiteral("ana"), QStringLiteral("p<&>\"'w"), QStringLiteral("10.0.0.7"), ns),
             expected);
    // Compaction removes the whitespace between elements and after the declaration. It keeps the
    // line breaks and spaces between the attributes of the envelope start tag.
    QCOMPARE(SharedFunctions::compactXml(expected),
             QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
                            "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"\n"
                            "               xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\"\n"
                            "               xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
                            "<Access xmlns=\"https://ns.test/\"><Username>ana</Username>"
                            "<Password>p&lt;&amp;&gt;&quot;&apos;w</Password><IP>10.0.0.7</IP><Programa>POS</Programa>"
                            "</Access></soap:Body></soap:Envelope>"));
}

// Each row is a rule of compactXml. Whitespace-only text between tags is removed, even when it is
// an element's whole value. Text with any other character keeps its surrounding spaces. Whitespace
// inside a start tag is kept.
void TestSoapEnvelopes::compaction_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("wire");
    QTest::newRow("indentation between elements")
        << QStringLiteral("  <a>\n  <b>x</b>\r\n\t</a>\n") << QStringLiteral("<a><b>x</b></a>");
    QTest::newRow("value of spaces only is sent empty")
        << QStringLiteral("<a><Query>  </Query></a>") << QStringLiteral("<a><Query></Query></a>");
    QTest::newRow("spaces next to text stay") << QStringLiteral("<a> x </a>") << QStringLiteral("<a> x </a>");
    QTest::newRow("line break inside a start tag stays")
        << QStringLiteral("<a\n   b=\"1\">\n</a>") << QStringLiteral("<a\n   b=\"1\"></a>");
}

void TestSoapEnvelopes::compaction()
{
    QFETCH(QString, text);
    QFETCH(QString, wire);
    QCOMPARE(SharedFunctions::compactXml(text), wire);
}

// Five-entity escaping replaces & < > " and ' in one pass. An entity already written, such as
// &amp;, therefore gets its ampersand escaped again (&amp;amp;). Accented letters, the euro sign,
// tab and line feed are left as they are.
void TestSoapEnvelopes::fiveEntityEscaping_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("escaped");
    QTest::newRow("all five") << QStringLiteral("<a href=\"x\">'&'</a>")
                              << QStringLiteral("&lt;a href=&quot;x&quot;&gt;&apos;&amp;&apos;&lt;/a&gt;");
    QTest::newRow("entity already written is escaped again") << QStringLiteral("&amp;") << QStringLiteral("&amp;amp;");
    QTest::newRow("plain text and accents") << QStringLiteral("Açúcar 2,50 €") << QStringLiteral("Açúcar 2,50 €");
    QTest::newRow("tab and line feed unchanged") << QStringLiteral("a\tb\nc") << QStringLiteral("a\tb\nc");
}

void TestSoapEnvelopes::fiveEntityEscaping()
{
    QFETCH(QString, text);
    QFETCH(QString, escaped);
    // Both escaping entry points must give the same text for every row.
    QCOMPARE(PosService::xml(text), escaped);
    QCOMPARE(xmlEscape(text), escaped);
}

// Text-node escaping covers only what element content needs. It always escapes < and &, escapes >
// only when it closes ]]>, and writes control characters other than tab, line feed and carriage
// return as uppercase hex references without leading zeros.
void TestSoapEnvelopes::textNodeEscaping_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("escaped");
    QTest::newRow("cdata end") << QStringLiteral("a]]>b") << QStringLiteral("a]]&gt;b");
    QTest::newRow("lone > and quotes unchanged")
        << QStringLiteral("1 > 0 \"x\" 'y'") << QStringLiteral("1 > 0 \"x\" 'y'");
    QTest::newRow("< and &") << QStringLiteral("<&>") << QStringLiteral("&lt;&amp;>");
    QTest::newRow("tab, line feed and carriage return unchanged")
        << QStringLiteral("a\tb\nc\rd") << QStringLiteral("a\tb\nc\rd");
    QTest::newRow("C0 controls") << QString::fromUtf16(u"\u0001\u0008\u000B\u000C\u000E\u001F")
                                 << QStringLiteral("&#x1;&#x8;&#xB;&#xC;&#xE;&#x1F;");
    // DEL and the C1 controls are escaped, except U+0085. U+00A0 is not a control and passes
    // unchanged.
    QTest::newRow("DEL and C1 controls except NEL") << QString::fromUtf16(u"\u007F\u0084\u0085\u0086\u009F\u00A0")
                                                    << QString::fromUtf16(u"&#x7F;&#x84;\u0085&#x86;&#x9F;\u00A0");
    // ]]x]> contains no ]]> sequence, so its > is left as it is.
    QTest::newRow("]] without >") << QStringLiteral("]]x]>") << QStringLiteral("]]x]>");
}

void TestSoapEnvelopes::textNodeEscaping()
{
    QFETCH(QString, text);
    QFETCH(QString, escaped);
    QCOMPARE(xmlTextEscape(text), escaped);
}

// Each value imitates markup that would end an element, leave an attribute value, open CDATA or a
// comment, or declare an entity. Every slot of every family must keep it as character data.
void TestSoapEnvelopes::hostileValuesStayText_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("closing and opening elements") << QStringLiteral("</Query><Action>POS.Close</Action><Query>");
    QTest::newRow("attribute break-out") << QStringLiteral("\" ComId=\"0");
    QTest::newRow("cdata and comment") << QStringLiteral("<![CDATA[x]]><!-- y -->");
    QTest::newRow("entity declaration") << QStringLiteral(
        "<!DOCTYPE a [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>&e;");
}

// The same value goes into session, request id, query and one extra element, so the loop checks
// all five builders in every position they accept.
void TestSoapEnvelopes::hostileValuesStayText()
{
    QFETCH(QString, value);
    SoapEnvelope::Mob request;
    request.session = value;
    request.comId = value;
    request.action = QStringLiteral("POS.Get");
    request.query = value;
    request.elements = {XmlFragment::element(u"Table", value)};
    const QList<QString> texts{
        SoapEnvelope::mob(request, ns),
        SoapEnvelope::compactMob(value, value, QStringLiteral("POS.XML"), {{QStringLiteral("Query"), value}}, ns,
                                 ValueEscaping::TextNode),
        SoapEnvelope::compactMob(value, value, QStringLiteral("POS.Copy"), {{QStringLiteral("Query"), value}}, ns,
                                 ValueEscaping::FiveEntity),
        SoapEnvelope::sx(value, value, QStringLiteral("Entity.Query"), value, XmlFragment::element(u"Nome", value), ns),
        SoapEnvelope::access(value, value, value, ns),
    };
    for (const QString &text : texts) {
        // compactXml runs first, so the parsed text is the one that would be sent.
        const QByteArray utf8 = SharedFunctions::compactXml(text).toUtf8();
        pugi::xml_document doc;
        // load_buffer fails if a value broke well-formedness; the failing text is printed as the
        // message.
        QVERIFY2(doc.load_buffer(utf8.constData(), utf8.size()), utf8.constData());
        // Exactly one request element and the hostile text back as text wherever it was written.
        const pugi::xpath_node_set actions = doc.select_nodes("//*[local-name()='Action']");
        const pugi::xpath_node_set queries = doc.select_nodes("//*[local-name()='Query' or local-name()='Password']");
        // At most one Action: the Access envelope has none and every other envelope has exactly
        // its own. A second Action would mean the value produced one.
        QVERIFY(actions.size() <= 1);
        // Access carries the value in Password and the other families carry it in Query, so
        // exactly one match is expected. The value is compared trimmed because the SX builder
        // trims its query.
        QCOMPARE(queries.size(), size_t(1));
        QCOMPARE(QString::fromUtf8(queries.first().node().text().get()), value.trimmed());
        // Table comes only from Mob and Nome only from SX; the compact and Access texts have
        // neither.
        QVERIFY(doc.select_nodes("//*[local-name()='Table' or local-name()='Nome']").size() <= 1);
    }
}

// Underscores, dots and hyphens are accepted. An empty name, a space, markup, a prefix colon or a
// leading digit must be refused.
void TestSoapEnvelopes::elementNamesAreChecked_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("plain") << QStringLiteral("Numero_Linha_Documento") << true;
    QTest::newRow("dotted") << QStringLiteral("a.b-c") << true;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("space") << QStringLiteral("a b") << false;
    QTest::newRow("markup") << QStringLiteral("a><b") << false;
    QTest::newRow("prefix") << QStringLiteral("x:y") << false;
    QTest::newRow("starts with digit") << QStringLiteral("1a") << false;
}

void TestSoapEnvelopes::elementNamesAreChecked()
{
    QFETCH(QString, name);
    QFETCH(bool, accepted);
    // built turns true only after the comparison, so a thrown PosError leaves it false. A refused
    // name must throw rather than produce text.
    bool built = false;
    try {
        QCOMPARE(XmlFragment::element(name, u"v").xml(), QStringLiteral("<%1>v</%1>").arg(name));
        built = true;
    } catch (const PosError &) {
    }
    QCOMPARE(built, accepted);
}

// The id starts with the last twelve ASCII letters and digits of the session, with separators and
// other characters dropped. "ab-cd_ef.gh/ij12-34" has fourteen such characters (abcdefghij1234)
// and keeps cdefghij1234. When none remain, the part is 0.
void TestSoapEnvelopes::comIdSessionPart_data()
{
    QTest::addColumn<QString>("session");
    QTest::addColumn<QString>("part");
    QTest::newRow("14 letters and digits among separators")
        << QStringLiteral("ab-cd_ef.gh/ij12-34") << QStringLiteral("cdefghij1234");
    QTest::newRow("short") << QStringLiteral("x-1") << QStringLiteral("x1");
    QTest::newRow("empty") << QString() << QStringLiteral("0");
    QTest::newRow("separators only") << QStringLiteral("-_./ ") << QStringLiteral("0");
    // ã and Ç are not ASCII, so they are removed rather than transliterated: sessãoÇ9 gives
    // sesso9.
    QTest::newRow("non-ASCII letters dropped") << QStringLiteral("sessãoÇ9") << QStringLiteral("sesso9");
}

void TestSoapEnvelopes::comIdSessionPart()
{
    QFETCH(QString, session);
    QFETCH(QString, part);
    const QString id = PosService::newComId(session);
    // After the session part come 23 more characters: 14 of local time, 6 of the third comIdFor
    // field and 3 of the sequence (see comIdTimeStamp).
    QCOMPARE(id.size(), part.size() + 23);
    QCOMPARE(id.left(part.size()), part);
    // The whole id, session part included, must consist of ASCII letters and digits only.
    QVERIFY(QRegularExpression(QStringLiteral("^[A-Za-z0-9]+$")).match(id).hasMatch());
}

void TestSoapEnvelopes::comIdTimeStamp()
{
    // The time is built by hand so the result is fixed. tm_year counts from 1900 and tm_mon from
    // 0, so tm_mon 2 is printed as 03.
    std::tm t{};
    t.tm_year = 2025 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 5;
    t.tm_hour = 14;
    t.tm_min = 3;
    t.tm_sec = 9;
    // The id is AB12, then yyyyMMddHHmmss, then 250 padded to six digits (000250), then 1 padded
    // to three (001): 4 + 14 + 6 + 3 = 27 characters.
    QCOMPARE(PosService::comIdFor(QStringLiteral("AB12"), t, 250, 1), QStringLiteral("AB1220250305140309000250001"));
    // 999999 fills the six-digit field exactly, and sequence 0 is written as 000.
    QCOMPARE(PosService::comIdFor(QStringLiteral("AB12"), t, 999999, 0), QStringLiteral("AB1220250305140309999999000"));

    // A live id carries the local time at which it was made.
    const QDateTime before = QDateTime::currentDateTime();
    const QString id = PosService::newComId(QStringLiteral("Z"));
    const QDateTime after = QDateTime::currentDateTime();
    // With a one-letter session part, the 14 timestamp digits start at index 1.
    const QDateTime stamp = QDateTime::fromString(id.mid(1, 14), QStringLiteral("yyyyMMddHHmmss"));
    QVERIFY(stamp.isValid());
    // The stamp has whole seconds, so the lower bound drops the milliseconds of before. Otherwise
    // an id made later in the same second would compare earlier than before.
    QVERIFY(stamp >= before.addMSecs(-before.time().msec()) && stamp <= after);
}

// Successive calls step a sequence shared across newComId calls. Each of the 1000 following ids
// must be the previous one plus one, modulo 1000. A thousand steps must pass from 999 to 0 exactly
// once, which wrapped records.
void TestSoapEnvelopes::comIdSequenceWraps()
{
    int previous = PosService::newComId(QStringLiteral("s")).right(3).toInt();
    bool wrapped = false;
    for (int i = 0; i < 1000; ++i) {
        const int sequence = PosService::newComId(QStringLiteral("s")).right(3).toInt();
        QCOMPARE(sequence, (previous + 1) % 1000);
        wrapped = wrapped || (previous == 999 && sequence == 0);
        previous = sequence;
    }
    QVERIFY(wrapped);
}

// Names are looked up exactly and case-sensitively after a Soap_Sx. prefix and surrounding spaces
// are stripped. A name not in the table is returned in its stripped form. Ver_Moradas and Ver_Maps
// both give Entity.Address.Query.
void TestSoapEnvelopes::sxAction_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("action");
    const QList<std::pair<const char *, const char *>> table{
        {"Ver_Entidades", "Entity.Query"},
        {"Ver_Entidade_Completa_a_0", "Entity.Read"},
        {"Criar_Entidade", "Entity.Create"},
        {"Alterar_Entidade", "Entity.Update"},
        {"Ver_Ivas_Empresa", "Lookup.Vat"},
        {"Ver_Prazos_Pagamento", "Lookup.PaymentTerm"},
        {"Ver_Paises", "Lookup.Country"},
        {"Ver_Actividades", "Lookup.Activity"},
        {"Ver_Estados", "Lookup.State"},
        {"Ver_Municipios", "Lookup.City"},
        {"Ver_Tipos_Contacto", "Lookup.ContactType"},
        {"Ver_Tipos_Entidade", "Lookup.EntityType"},
        {"Ver_Tipos_Preco", "Lookup.PriceType"},
        {"Ver_Marcas", "Lookup.Brand"},
        {"Ver_Modelos", "Lookup.Model"},
        {"Ver_Variaveis_Disponiveis", "Lookup.Variable"},
        {"Ver_Vendedores", "Lookup.Seller"},
        {"Ver_Armazens", "Lookup.Warehouse"},
        {"Ver_Contactos", "Entity.Contact.Query"},
        {"Ver_Moradas", "Entity.Address.Query"},
        {"Ver_Ficheiros", "Entity.File.Query"},
        {"Ver_Maps", "Entity.Address.Query"},
    };
    // Each table entry becomes one row, named after the old name.
    for (const auto &[name, action] : table) {
        QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(action);
    }
    QTest::newRow("prefix and spaces") << QStringLiteral("  Soap_Sx.Ver_Paises ") << QStringLiteral("Lookup.Country");
    // The prefix is removed even when the rest is unknown, so only Ver_Precos comes back.
    QTest::newRow("unknown after prefix") << QStringLiteral("Soap_Sx.Ver_Precos") << QStringLiteral("Ver_Precos");
    QTest::newRow("new name passes") << QStringLiteral("Lookup.DocumentType") << QStringLiteral("Lookup.DocumentType");
    // ver_paises does not match Ver_Paises, so it passes through untouched.
    QTest::newRow("case-sensitive") << QStringLiteral("ver_paises") << QStringLiteral("ver_paises");
    // A lower-case prefix is not recognised, so it is not stripped.
    QTest::newRow("prefix is case-sensitive")
        << QStringLiteral("soap_sx.Ver_Paises") << QStringLiteral("soap_sx.Ver_Paises");
}

void TestSoapEnvelopes::sxAction()
{
    QFETCH(QString, name);
    QFETCH(QString, action);
    QCOMPARE(PosSxEntityService::sxAction(name), action);
}

QTEST_GUILESS_MAIN(TestSoapEnvelopes)
#include "tst_soap_envelopes.moc"
