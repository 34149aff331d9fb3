// Formats the back office produces and accepts: amounts, tax numbers, the fiscal QR text, the
// signature characters, VAT summaries, request parsing and fault rules.
#include "amounts.h"
#include "backoffice_test_client.h"
#include "fault_plan.h"
#include "fiscal.h"
#include "fiscal_signer.h"
#include "password_hash.h"
#include "soap_request.h"
#include "soap_writer.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace backoffice;

// Calls the formatting, fiscal, password, parsing and fault-plan functions directly, with no
// server. The envelope builders from the test client supply the request bodies.
class TestBackofficeFormats : public QObject
{
    Q_OBJECT

private slots:
    void amountsRoundTrip_data();
    void amountsRoundTrip();
    void portugueseNif_data();
    void portugueseNif();
    void vatSummaryRoundsPerRate_data();
    void vatSummaryRoundsPerRate();
    void qrPayloadFieldsInOrder();
    void signatureChainVerifiesWithPublicKey();
    void passwordsAreSaltedAndVerified();
    void parsesEveryEnvelopeFamily_data();
    void parsesEveryEnvelopeFamily();
    void canonicalRequestIgnoresSession();
    void refusesDeclarations_data();
    void refusesDeclarations();
    void refusesEveryTruncatedRequest();
    void escapesWrittenText();
    void faultRules_data();
    void faultRules();
    void faultChanceAndRange();
};

void TestBackofficeFormats::amountsRoundTrip_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<qint64>("value");
    QTest::addColumn<QString>("formatted");
    // clang-format off
    QTest::newRow("money") << "12.50" << 2 << true << qint64(1250) << "12.50";
    // A comma decimal is accepted, and the missing second decimal becomes a zero.
    QTest::newRow("money comma") << "12,5" << 2 << true << qint64(1250) << "12.50";
    QTest::newRow("whole") << "3" << 2 << true << qint64(300) << "3.00";
    // 0.125 at two decimals becomes 13, so a half rounds up.
    QTest::newRow("rounded") << "0.125" << 2 << true << qint64(13) << "0.13";
    QTest::newRow("negative") << "-0.30" << 2 << true << qint64(-30) << "-0.30";
    // Grouping separators are refused, unlike a lone comma decimal.
    QTest::newRow("grouping refused") << "1.234,50" << 2 << false << qint64(0) << "";
    QTest::newRow("text refused") << "abc" << 2 << false << qint64(0) << "";
    QTest::newRow("quantity") << "1.500" << 3 << true << qint64(1500) << "1.500";
    // formatQuantity drops a zero fraction entirely, so 2000 thousandths prints as "2".
    QTest::newRow("whole quantity") << "2.000" << 3 << true << qint64(2000) << "2";
    // Extra decimals that are all zeros are accepted at three decimals: 10.00000 becomes 10000 and
    // prints "10".
    QTest::newRow("discount five decimals") << "10.00000" << 3 << true << qint64(10000) << "10";
    // clang-format on
}

void TestBackofficeFormats::amountsRoundTrip()
{
    QFETCH(QString, text);
    QFETCH(int, decimals);
    QFETCH(bool, valid);
    QFETCH(qint64, value);
    QFETCH(QString, formatted);
    const auto parsed = parseScaled(text, decimals);
    QCOMPARE(parsed.has_value(), valid);
    // Refused rows check only the outcome, so their value and text columns are left unused.
    if (!valid)
        return;
    QCOMPARE(*parsed, value);
    // Two decimals are formatted as money and the rest as quantities, so rows may use only 2 or 3
    // decimals.
    QCOMPARE(decimals == 2 ? formatCents(*parsed) : formatQuantity(*parsed), formatted);
}

void TestBackofficeFormats::portugueseNif_data()
{
    QTest::addColumn<QString>("nif");
    QTest::addColumn<bool>("valid");
    // clang-format off
    QTest::newRow("company") << "501964843" << true;
    QTest::newRow("person") << "123456789" << true;
    QTest::newRow("final consumer") << "999999990" << true;
    // A number whose check digit computes to zero must still be accepted.
    QTest::newRow("check digit zero") << "502011378" << true;
    QTest::newRow("wrong check digit") << "501964842" << false;
    QTest::newRow("wrong check digit 2") << "123456780" << false;
    QTest::newRow("too short") << "12345678" << false;
    QTest::newRow("letters") << "50196484A" << false;
    // clang-format on
}

void TestBackofficeFormats::portugueseNif()
{
    QFETCH(QString, nif);
    QFETCH(bool, valid);
    QCOMPARE(isValidPortugueseNif(nif), valid);
    // Re-checks each number after normalising it with a "PT " prefix and a point after the third
    // digit. For example, "501964843" is sent as "PT 501.964843", and the verdict must not change.
    QCOMPARE(
        isValidPortugueseNif(normaliseTaxNumber(QStringLiteral("PT ") + nif.left(3) + QLatin1Char('.') + nif.mid(3))),
        valid);
}

void TestBackofficeFormats::vatSummaryRoundsPerRate_data()
{
    QTest::addColumn<QList<qint64>>("grossPerLine");
    QTest::addColumn<int>("rateBp");
    QTest::addColumn<qint64>("base");
    QTest::addColumn<qint64>("vat");
    // Base is rounded once over the sum of the rate, not per line.
    // clang-format off
    QTest::newRow("one line 23%") << QList<qint64>{1230} << 2300 << qint64(1000) << qint64(230);
    // The sum is 240, and 240 / 1.23 = 195.12 → 195, so the VAT is 240 − 195 = 45.
    QTest::newRow("three coffees 23%") << QList<qint64>{80, 80, 80} << 2300 << qint64(195) << qint64(45);
    // 2500 / 1.13 = 2212.39 → 2212, leaving 288 of VAT.
    QTest::newRow("13% menu") << QList<qint64>{2500} << 1300 << qint64(2212) << qint64(288);
    // The sum is 190, and 190 / 1.06 = 179.25 → 179, leaving 11 of VAT.
    QTest::newRow("6% water") << QList<qint64>{90, 100} << 600 << qint64(179) << qint64(11);
    // At rate zero the whole gross is base.
    QTest::newRow("exempt") << QList<qint64>{2000} << 0 << qint64(2000) << qint64(0);
    // clang-format on
}

void TestBackofficeFormats::vatSummaryRoundsPerRate()
{
    QFETCH(QList<qint64>, grossPerLine);
    QFETCH(int, rateBp);
    QFETCH(qint64, base);
    QFETCH(qint64, vat);
    QList<VatInputLine> lines;
    qint64 total = 0;
    for (const qint64 gross : grossPerLine) {
        // Every line gets the NOR code at the row's rate. The third member is left empty, and the
        // last one is the gross in cents.
        lines.append({rateBp, QStringLiteral("NOR"), {}, gross});
        total += gross;
    }
    lines.append({600, QStringLiteral("RED"), {}, 106}); // another rate stays apart
    const QList<VatSummaryLine> summary = summariseVat(lines);
    // When the row's rate is also 600, its lines merge with the RED line into one summary, so
    // lines are grouped by rate whatever their code.
    QCOMPARE(summary.size(), rateBp == 600 ? 1 : 2);
    for (const VatSummaryLine &line : summary) {
        // Base plus VAT must equal the gross in every summary line, including the extra 6% one.
        QCOMPARE(line.baseCents + line.vatCents, line.grossCents);
        // The 600 row is skipped because its merged totals include the extra 106.
        if (line.rateBp == rateBp && rateBp != 600) {
            QCOMPARE(line.grossCents, total);
            QCOMPARE(line.baseCents, base);
            QCOMPARE(line.vatCents, vat);
        }
    }
}

void TestBackofficeFormats::qrPayloadFieldsInOrder()
{
    QrInput input;
    input.issuerNif = QStringLiteral("500000000");
    input.customerNif = QStringLiteral("999999990");
    input.customerCountry = QStringLiteral("PT");
    input.saftType = QStringLiteral("FS");
    input.date = QDate(2025, 3, 5);
    input.uniqueId = QStringLiteral("FS A/12");
    input.atcud = QStringLiteral("CSDF7T5H-12");
    // One 23% line of 1230 summarises to base 1000 and VAT 230, which appear as I7:10.00 and
    // I8:2.30.
    input.vat = summariseVat({{2300, QStringLiteral("NOR"), {}, 1230}});
    input.totalVatCents = 230;
    input.grossCents = 1230;
    input.hash4 = QStringLiteral("bBRm");
    input.certificateNumber = QStringLiteral("0000");
    QCOMPARE(fiscalQrPayload(input),
             QStringLiteral("A:500000000*B:999999990*C:PT*D:FS*E:N*F:20250305*G:FS A/12*"
                            "H:CSDF7T5H-12*I1:PT*I7:10.00*I8:2.30*N:2.30*O:12.30*Q:bBRm*R:0000"));

    // Several rates and an exemption fill their own fields; nothing outside Latin-1 survives.
    input.vat = summariseVat({{600, QStringLiteral("RED"), {}, 106},
                              {1300, QStringLiteral("INT"), {}, 113},
                              {0, QStringLiteral("ISE"), QStringLiteral("M07"), 50}});
    // The euro sign lies outside Latin-1 and must not reach the payload.
    input.uniqueId = QStringLiteral("FS A/12\u20AC");
    const QString payload = fiscalQrPayload(input);
    // RED 106 at 6% gives base 1.00 and VAT 0.06, INT 113 at 13% gives 1.00 and 0.13, and the
    // exempt 50 fills I2 with 0.50.
    QVERIFY(payload.contains(QLatin1String("*I1:PT*I2:0.50*I3:1.00*I4:0.06*I5:1.00*I6:0.13*N:")));
    for (const QChar c : payload)
        QVERIFY(c.unicode() <= 0xFF);
}

void TestBackofficeFormats::signatureChainVerifiesWithPublicKey()
{
    // The temporary directory holds the key files, so every run starts with none and creates them.
    QTemporaryDir dir;
    FiscalSigner signer;
    QString error;
    QVERIFY2(signer.loadOrCreate(dir.path(), &error), qPrintable(error));
    const QDateTime when(QDate(2025, 3, 5), QTime(14, 3, 9));
    // The message joins date, timestamp, document id, gross in units and the previous signature
    // with semicolons. The first one ends empty.
    const QString first = hashMessage(when, when, QStringLiteral("FS A/1"), 1230, QString());
    QCOMPARE(first, QStringLiteral("2025-03-05;2025-03-05T14:03:09;FS A/1;12.30;"));
    const QString signature1 = signer.sign(first);
    // The chain links each message to the last signature, since the second message ends with
    // signature1.
    const QString second = hashMessage(when, when, QStringLiteral("FS A/2"), 80, signature1);
    const QString signature2 = signer.sign(second);
    QFile key(signer.publicKeyPath());
    QVERIFY(key.open(QIODevice::ReadOnly));
    const QByteArray pem = key.readAll();
    QVERIFY(FiscalSigner::verify(pem, first, signature1));
    QVERIFY(FiscalSigner::verify(pem, second, signature2));
    // A signature made for one message must not verify against another.
    QVERIFY(!FiscalSigner::verify(pem, second, signature1));
    // The four characters are taken at positions 0, 10, 20 and 30 of the signature.
    QCOMPARE(hashCharacters(signature1),
             QString(signature1.at(0)) + signature1.at(10) + signature1.at(20) + signature1.at(30));

    // The same key is used again after a restart.
    FiscalSigner again;
    QVERIFY(again.loadOrCreate(dir.path(), &error));
    // A second signer over the same directory signs in a way that the first public key verifies,
    // so the key was loaded, not regenerated.
    QVERIFY(FiscalSigner::verify(pem, first, again.sign(first)));
}

void TestBackofficeFormats::passwordsAreSaltedAndVerified()
{
    const QString a = hashPassword(QStringLiteral("vexa"), 2000);
    const QString b = hashPassword(QStringLiteral("vexa"), 2000);
    // Two hashes of the same password differ, so each hash carries its own salt.
    QVERIFY(a != b);
    QVERIFY(!a.contains(QLatin1String("vexa")));
    QVERIFY(verifyPassword(QStringLiteral("vexa"), a));
    QVERIFY(verifyPassword(QStringLiteral("vexa"), b));
    // Verification is case-sensitive.
    QVERIFY(!verifyPassword(QStringLiteral("Vexa"), a));
    // The plain password stored as if it were a hash does not verify.
    QVERIFY(!verifyPassword(QStringLiteral("vexa"), QStringLiteral("vexa")));
}

void TestBackofficeFormats::parsesEveryEnvelopeFamily_data()
{
    namespace env = backoffice::test::envelope;
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("session");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    // clang-format off
    QTest::newRow("mob") << env::mob(QStringLiteral("abc"), QStringLiteral("c1"), QStringLiteral("POS.Insert"), QStringLiteral("1.0"), QString(), {{QStringLiteral("Reference"), env::escape5(QStringLiteral("A&B <x>"))}}) << "Mob" << "abc" << "POS.Insert" << "Reference" << "A&B <x>";
    // With no version, the query text is exposed as the field named Query.
    QTest::newRow("mob without version") << env::mob(QStringLiteral("abc"), QStringLiteral("c1"), QStringLiteral("ReadCountry"), QString(), QStringLiteral("%")) << "Mob" << "abc" << "ReadCountry" << "Query" << "%";
    // The compact form reports the Mob operation, and it keeps a session holding & and a value
    // holding ]]> and a control character.
    QTest::newRow("compact") << env::compact(QStringLiteral("s&1"), QStringLiteral("c2"), QStringLiteral("POS.Entry"), {{QStringLiteral("Reference"), QStringLiteral("a]]>b\x01")}}) << "Mob" << "s&1" << "POS.Entry" << "Reference" << "a]]>b\x01";
    // The SX query " VB " is read back trimmed.
    QTest::newRow("sx") << env::sx(QStringLiteral("s1"), QStringLiteral("c3"), QStringLiteral("Lookup.DocumentSeries"), QStringLiteral(" VB "), QStringLiteral("<EntidadeFicha><Nome>x</Nome></EntidadeFicha>")) << "SX" << "s1" << "Lookup.DocumentSeries" << "Query" << "VB";
    // Access requests carry neither session nor action, and their password keeps every markup
    // character.
    QTest::newRow("access") << env::access(QStringLiteral("Jo\"ão"), QStringLiteral("p<&>'")) << "Access" << "" << "" << "Password" << "p<&>'";
    // clang-format on
}

void TestBackofficeFormats::parsesEveryEnvelopeFamily()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, operation);
    QFETCH(QString, session);
    QFETCH(QString, action);
    QFETCH(QString, field);
    QFETCH(QString, value);
    SoapParseError error;
    const auto request = parseSoapRequest(body, &error);
    QVERIFY2(request.has_value(), qPrintable(error.text));
    QCOMPARE(request->operation, operation);
    QCOMPARE(request->session, session);
    QCOMPARE(request->action, action);
    QCOMPARE(request->value(field), value);
    // Every parsed family must report the namespace the test envelopes are written with.
    QCOMPARE(request->namespaceUri, backoffice::test::envelope::kNamespace);
}

void TestBackofficeFormats::canonicalRequestIgnoresSession()
{
    namespace env = backoffice::test::envelope;
    const backoffice::test::Fields fields{{QStringLiteral("Table"), QStringLiteral("5")}};
    const auto a = parseSoapRequest(env::mob(QStringLiteral("one"), QStringLiteral("c"), QStringLiteral("POS.Insert"),
                                             QStringLiteral("1.0"), QString(), fields),
                                    nullptr);
    const auto b = parseSoapRequest(env::mob(QStringLiteral("two"), QStringLiteral("c"), QStringLiteral("POS.Insert"),
                                             QStringLiteral("1.0"), QString(), fields),
                                    nullptr);
    const auto c =
        parseSoapRequest(env::mob(QStringLiteral("one"), QStringLiteral("c"), QStringLiteral("POS.Insert"),
                                  QStringLiteral("1.0"), QString(), {{QStringLiteral("Table"), QStringLiteral("6")}}),
                         nullptr);
    QVERIFY(a && b && c);
    // a and b differ only in session, so their canonical forms must match; c differs in one field
    // value and must not.
    QCOMPARE(a->canonical, b->canonical);
    QVERIFY(a->canonical != c->canonical);
}

void TestBackofficeFormats::refusesDeclarations_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("code");
    // clang-format off
    QTest::newRow("doctype") << QByteArray("<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY e \"boom\">]>" "<soap:Envelope xmlns:soap=\"s\"><soap:Body><Access><Username>&e;</Username>" "</Access></soap:Body></soap:Envelope>") << "dtd_recusado";
    // The declaration is matched in lower case too, external identifier included.
    QTest::newRow("lower-case doctype") << QByteArray("<!doctype x SYSTEM \"file:///etc/passwd\"><Envelope/>") << "dtd_recusado";
    QTest::newRow("not xml") << QByteArray("<Envelope><Body>") << "xml_invalido";
    // A nesting of 200000 levels is refused by the depth check, not by a general parse error.
    QTest::newRow("deeply nested") << QByteArray("<Envelope><Body><Mob><job><xml>").append(QByteArray("<a>").repeated(200000)).append(QByteArray("</a>").repeated(200000)).append("</xml></job></Mob></Body></Envelope>") << "xml_demasiado_aninhado";
    QTest::newRow("no envelope") << QByteArray("<Body/>") << "envelope_invalido";
    // A Mob element without its job element is not a valid envelope.
    QTest::newRow("mob without job") << QByteArray("<Envelope><Body><Mob><Session>x</Session></Mob></Body></Envelope>") << "envelope_invalido";
    // clang-format on
}

void TestBackofficeFormats::refusesDeclarations()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, code);
    SoapParseError error;
    QVERIFY(!parseSoapRequest(body, &error).has_value());
    QCOMPARE(error.code, code);
}

void TestBackofficeFormats::refusesEveryTruncatedRequest()
{
    namespace env = backoffice::test::envelope;
    // A full request holding escaped text in one field, used to cut prefixes from.
    const QByteArray whole = env::mob(QStringLiteral("0123456789abcdef0123456789abcdef"), QStringLiteral("c1"),
                                      QStringLiteral("POS.Close"), QStringLiteral("1.0"), QStringLiteral("12"),
                                      {{QStringLiteral("Doc_Type"), QStringLiteral("VB")},
                                       {QStringLiteral("Nome"), env::escape5(QStringLiteral("Café & Cª"))}});
    QVERIFY(parseSoapRequest(whole, nullptr).has_value());
    // Every strict prefix must be refused with a code, from the empty body up to one byte short.
    // The size in the message names the cut that passed, and the loop parses one prefix per byte
    // of the request.
    for (qsizetype size = 0; size < whole.size(); ++size) {
        SoapParseError error;
        const auto parsed = parseSoapRequest(whole.left(size), &error);
        QVERIFY2(!parsed.has_value(), qPrintable(QString::number(size)));
        QVERIFY(!error.code.isEmpty());
    }
}

void TestBackofficeFormats::escapesWrittenText()
{
    // Five markup characters are escaped, and the \x01 control character does not appear in the
    // output.
    QCOMPARE(xmlEscape(QStringLiteral("a<b>&\"c'\x01")), QStringLiteral("a&lt;b&gt;&amp;&quot;c&apos;"));
    const QString set = dataSet({{{QStringLiteral("Nome"), QStringLiteral("A & B")}, {QStringLiteral("Vazio"), {}}}});
    // An empty value is written as a self-closing element.
    QCOMPARE(set, QStringLiteral("<NewDataSet><Table><Nome>A &amp; B</Nome><Vazio/></Table></NewDataSet>"));
    // The arguments are the fault code, its text and the ComId to echo back.
    const QByteArray fault =
        faultEnvelope(QStringLiteral("comid_reutilizado"), QStringLiteral("x<y"), QStringLiteral("c9"));
    // The faultstring joins code and text as "code: text", and the < comes back unescaped.
    QCOMPARE(backoffice::test::answer::first(fault, QStringLiteral("faultstring")),
             QStringLiteral("comid_reutilizado: x<y"));
    QCOMPARE(backoffice::test::answer::first(fault, QStringLiteral("Status")), QStringLiteral("comid_reutilizado"));
    QCOMPARE(backoffice::test::answer::first(fault, QStringLiteral("ComId")), QStringLiteral("c9"));
}

void TestBackofficeFormats::faultRules_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("described");
    // clang-format off
    QTest::newRow("latency") << "POS.Insert=latency:300" << true << "POS.Insert=latency:300";
    QTest::newRow("drop once") << "POS.Entry=drop*1" << true << "POS.Entry=drop*1";
    // "*" stands for every action.
    QTest::newRow("every action") << "*=expired" << true << "*=expired";
    QTest::newRow("withhold") << "POS.Get=withhold-fiscal*2" << true << "POS.Get=withhold-fiscal*2";
    QTest::newRow("latency range") << "POS.Insert=latency:0-500" << true << "POS.Insert=latency:0-500";
    // A range whose upper end is lower than its lower end is refused.
    QTest::newRow("range backwards") << "POS.Insert=latency:500-100" << false << "";
    // The chance must lie between 1 and 100; 0 and 101 are both refused.
    QTest::newRow("no chance") << "POS.Insert=drop%0" << false << "";
    QTest::newRow("more than certain") << "POS.Insert=drop%101" << false << "";
    QTest::newRow("unknown kind") << "POS.Get=explode" << false << "";
    // A rule without "=kind" is refused.
    QTest::newRow("no kind") << "POS.Get" << false << "";
    // clang-format on
}

void TestBackofficeFormats::faultRules()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(QString, described);
    QString error;
    const auto rule = FaultPlan::parseRule(text, &error);
    QCOMPARE(rule.has_value(), valid);
    if (!valid) {
        // Every refusal must come with an error text.
        QVERIFY(!error.isEmpty());
        return;
    }
    FaultPlan plan;
    plan.add(*rule);
    QCOMPARE(plan.describe(), QStringList{described});
    // Limited rules are used up; unlimited ones stay.
    const int uses = rule->remaining < 0 ? 5 : rule->remaining + 1;
    int applied = 0;
    for (int i = 0; i < uses; ++i)
        applied += rule->kind == FaultKind::WithholdFiscal
                       ? int(plan.consume(QStringLiteral("POS.Get"), FaultKind::WithholdFiscal))
                       : int(plan.take(rule->action == QLatin1String("*") ? QStringLiteral("POS.Close") : rule->action)
                                 .size());
    QCOMPARE(applied, rule->remaining < 0 ? uses : rule->remaining);
    // Only limited rules are gone from the plan once used up.
    QCOMPARE(plan.isEmpty(), rule->remaining >= 0);
}

// A rule with a chance applies to about that share of the requests, and only the requests it applied
// to use up its times; a latency range draws each delay within the range.
void TestBackofficeFormats::faultChanceAndRange()
{
    QString error;
    // Parse failure aborts the whole binary, because the helper must return a rule and cannot use
    // QVERIFY.
    const auto rule = [&error](const char *text) {
        const std::optional<FaultRule> parsed = FaultPlan::parseRule(QString::fromLatin1(text), &error);
        if (!parsed)
            qFatal("%s", qPrintable(error));
        return *parsed;
    };
    FaultPlan plan;
    // A 10% chance over 2000 requests expects about 200 drops, and 120 to 280 are accepted.
    plan.add(rule("POS.Insert=drop%10"));
    int dropped = 0;
    for (int i = 0; i < 2000; ++i)
        dropped += int(plan.take(QStringLiteral("POS.Insert")).size());
    QVERIFY2(dropped > 120 && dropped < 280, qPrintable(QString::number(dropped)));

    plan.clear();
    // Three uses at a 50% chance: only the requests the rule applied to spend a use.
    plan.add(rule("POS.Close=http500*3%50"));
    int refused = 0;
    for (int i = 0; i < 200; ++i)
        refused += int(plan.take(QStringLiteral("POS.Close")).size());
    // Exactly three refusals happen in 200 requests, after which the rule is spent and removed.
    QCOMPARE(refused, 3);
    QVERIFY(plan.isEmpty());

    // This rule has no count, so it stays and matches every POS.Get.
    plan.add(rule("POS.Get=latency:100-300"));
    QSet<int> delays;
    for (int i = 0; i < 200; ++i) {
        const QList<FaultRule> rules = plan.take(QStringLiteral("POS.Get"));
        QCOMPARE(rules.size(), 1);
        // Each take carries a delay freshly drawn within the range, 100 to 300 inclusive.
        QVERIFY(rules.constFirst().parameter >= 100 && rules.constFirst().parameter <= 300);
        delays.insert(rules.constFirst().parameter);
    }
    // More than 50 distinct delays out of 200 draws shows the delay is drawn each time, not fixed
    // once.
    QVERIFY(delays.size() > 50);
}

// Runs without a GUI application object; no server or window is involved.
QTEST_GUILESS_MAIN(TestBackofficeFormats)
#include "tst_backoffice_formats.moc"
