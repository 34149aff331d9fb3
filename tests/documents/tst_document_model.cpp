// The printable document's records: change in cash, header lines, customer names, internal ids, fiscal
// identity and the money texts every renderer relies on.
#include "documents/pos_certification.h"
#include "documents/pos_document_reference.h"
#include "documents/pos_fiscal_data.h"
#include "documents/pos_invoice.h"
#include "documents/pos_iva_summary.h"

#include <QTest>

using namespace pos;

using PartList = QList<PosInvoicePaymentPart>;
using OptionalText = std::optional<QString>;
// `QTest` columns and `QFETCH` need the optional text registered as a metatype. `PartList` is used
// as a column without such a line here.
Q_DECLARE_METATYPE(OptionalText)

class TestDocumentModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Money travels as text. A comma or a point can be the decimal mark, so "12.5" is read as
    // 12.50. Change comes out as comma text with two decimals.
    void cashChange_data()
    {
        QTest::addColumn<QString>("total");
        QTest::addColumn<QString>("methodCode");
        QTest::addColumn<QString>("methodName");
        QTest::addColumn<QString>("paid");
        QTest::addColumn<PartList>("parts");
        QTest::addColumn<OptionalText>("change");
        const PartList none;
        // Cash is recognised by the code "N". Paying 20,00 on a total of 10,00 gives 10,00 change.
        QTest::newRow("single cash payment") << "10,00"
                                             << "N"
                                             << "Dinheiro"
                                             << "20,00" << none << OptionalText("10,00");
        // An unknown code "Z" still counts as cash by the name "Numerário": 12.50 - 10,00 = 2,50.
        QTest::newRow("cash by name only") << "10,00"
                                           << "Z"
                                           << "Numerário"
                                           << "12.5" << none << OptionalText("2,50");
        // A card payment above the total gives no change, however large the excess.
        QTest::newRow("card overpayment") << "10,00"
                                          << "V"
                                          << "Cartao credito"
                                          << "15,00" << none << OptionalText();
        // Change exists only when more than the total was paid. An exact payment and an
        // underpayment both give none.
        QTest::newRow("exact payment") << "10,00"
                                       << "N"
                                       << "Dinheiro"
                                       << "10,00" << none << OptionalText();
        QTest::newRow("underpayment") << "10,00"
                                      << "N"
                                      << "Dinheiro"
                                      << "9,99" << none << OptionalText();
        // With several parts, the change is the excess capped by the cash part. Here 15 - 10 = 5
        // excess, and the cash part is 5,00, so the change is 5,00.
        QTest::newRow("cash part caps the change")
            << "10,00"
            << "X"
            << "Multiplos"
            << "15,00" << PartList{{"N", "Dinheiro", "5,00"}, {"V", "Visa", "10,00"}} << OptionalText("5,00");
        // The cash part is found by the code "CASH" even with an empty name. The excess 13 - 10 =
        // 3 is below the 8.00 in cash, so all 3,00 is change.
        QTest::newRow("cash part gives all the excess")
            << "10,00"
            << "X"
            << "Multiplos"
            << "13,00" << PartList{{"CASH", "", "8.00"}, {"M", "Multibanco", "5,00"}} << OptionalText("3,00");
        // Here the cash part holds 0,00, so the 5,00 excess gives no change.
        QTest::newRow("card part over, no cash")
            << "10,00"
            << "X"
            << "Multiplos"
            << "15,00" << PartList{{"V", "Visa", "15,00"}, {"N", "Dinheiro", "0,00"}} << OptionalText();
    }
    void cashChange()
    {
        QFETCH(QString, total);
        QFETCH(QString, methodCode);
        QFETCH(QString, methodName);
        QFETCH(QString, paid);
        QFETCH(PartList, parts);
        QFETCH(OptionalText, change);
        PosInvoice invoice;
        invoice.total = total;
        // The fields in order are method code, method name, amount paid, payment status and split
        // parts.
        invoice.payment = PosInvoicePayment{methodCode, methodName, paid, "Totalmente pago", parts};
        QCOMPARE(invoice.cashChange(), change);
        // Without any payment there is never change.
        invoice.payment.reset();
        QCOMPARE(invoice.cashChange(), OptionalText());
    }

    // The HTML header wins over name, address and tax number. They are used only when the HTML
    // yields no line.
    void headerLines_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("nif");
        QTest::addColumn<QStringList>("lines");
        // Each paragraph, with any attributes and in any case of the tag, becomes one line. The
        // tags are stripped.
        QTest::newRow("two paragraphs") << "<p class=\"x\">Restaurante Sol, Lda</p><P>NIF: 501964843</P>"
                                        << "Sol"
                                        << "Rua A"
                                        << "999" << QStringList{"Restaurante Sol, Lda", "NIF: 501964843"};
        // Every form of `<br>` ends a line and inline tags are removed. Runs of spaces and
        // `&nbsp;` collapse to one space, and empty lines are dropped. `&amp;`, `&lt;` and `&gt;`
        // are decoded once, so "&amp;lt;" becomes "&lt;", while `&eacute;` is left as it is.
        QTest::newRow("breaks, tags and entities")
            << "Caf&eacute; <b>Lua</b> &amp; Filhos<br>Rua&nbsp;da   Praia, 2<BR />\r\n<br/>Tel &lt;21&gt;&amp;lt;"
            << ""
            << ""
            << "" << QStringList{"Caf&eacute; Lua & Filhos", "Rua da Praia, 2", "Tel <21>&lt;"};
        // A header holding only blanks and breaks falls back to the name and "NIF: " plus the tax
        // number. A blank address is skipped.
        QTest::newRow("no header: name and tax number") << "  <br> "
                                                        << "Loja Azul"
                                                        << " "
                                                        << "502011378" << QStringList{"Loja Azul", "NIF: 502011378"};
        // When the name already contains the tax number, no "NIF:" line is added, and the address
        // follows the name.
        QTest::newRow("tax number already shown") << ""
                                                  << "Loja 502011378"
                                                  << "Rua B"
                                                  << "502011378" << QStringList{"Loja 502011378", "Rua B"};
        QTest::newRow("nothing") << ""
                                 << ""
                                 << ""
                                 << "" << QStringList{};
    }
    void headerLines()
    {
        QFETCH(QString, html);
        QFETCH(QString, name);
        QFETCH(QString, address);
        QFETCH(QString, nif);
        QFETCH(QStringList, lines);
        QCOMPARE((PosInvoiceCompany{name, address, nif, html}.displayHeaderLines()), lines);
    }

    // Normalisation rules for the customer name:
    void customerName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("nif");
        QTest::addColumn<QString>("expected");
        // A blank name becomes "Consumidor final" only with the final-consumer number, and spaces
        // inside that number are ignored.
        QTest::newRow("blank name, final consumer number") << "  "
                                                           << "999 999 990"
                                                           << "Consumidor final";
        // "Cliente 0" and "null" are treated like a blank name.
        QTest::newRow("placeholder name, no number") << "Cliente 0"
                                                     << ""
                                                     << "";
        QTest::newRow("placeholder none, final consumer") << "null"
                                                          << "999999990"
                                                          << "Consumidor final";
        // Any spelling of "consumidor final", in any case and with a trailing full stop, gives the
        // canonical form, whatever the tax number.
        QTest::newRow("upper-case final consumer") << "CONSUMIDOR FINAL"
                                                   << "123456789"
                                                   << "Consumidor final";
        QTest::newRow("final consumer with full stop") << "consumidor final."
                                                       << ""
                                                       << "Consumidor final";
        // A real name is kept, trimmed, even with the final-consumer number.
        QTest::newRow("real name trimmed") << "  Maria Silva "
                                           << "999999990"
                                           << "Maria Silva";
        // A blank name with any other number stays empty.
        QTest::newRow("blank name, other number") << ""
                                                  << "123456789"
                                                  << "";
    }
    void customerName()
    {
        QFETCH(QString, name);
        QFETCH(QString, nif);
        QFETCH(QString, expected);
        QCOMPARE(PosInvoiceCustomer::normalizeName(name, nif), expected);
        // `displayName` must agree with the static `normalizeName` for the same name and number.
        QCOMPARE((PosInvoiceCustomer{name, nif}.displayName()), expected);
    }

    // A valid id is ASCII digits only, after trimming. Leading zeros are stripped, and an id that
    // is zero after stripping is rejected.
    void internalId_data()
    {
        QTest::addColumn<OptionalText>("text");
        QTest::addColumn<OptionalText>("expected");
        QTest::newRow("leading zeros") << OptionalText("000123") << OptionalText("123");
        QTest::newRow("blanks around") << OptionalText(" 42 ") << OptionalText("42");
        QTest::newRow("zero") << OptionalText("0") << OptionalText();
        QTest::newRow("zeros") << OptionalText("0000") << OptionalText();
        QTest::newRow("negative") << OptionalText("-5") << OptionalText();
        QTest::newRow("letters") << OptionalText("12a") << OptionalText();
        QTest::newRow("empty") << OptionalText("") << OptionalText();
        QTest::newRow("absent") << OptionalText() << OptionalText();
        // Digits from other scripts do not count, even though Unicode classes them as digits.
        QTest::newRow("non-ASCII digits") << OptionalText(QStringLiteral("١٢")) << OptionalText();
        // Thirty digits come back whole, so the id is kept as text, with no integer range limit.
        QTest::newRow("thirty digits") << OptionalText("123456789012345678901234567890")
                                       << OptionalText("123456789012345678901234567890");
    }
    void internalId()
    {
        QFETCH(OptionalText, text);
        QFETCH(OptionalText, expected);
        QCOMPARE(PosDocumentReference::normalizeInternalId(text), expected);
        // A valid candidate wins over any fallback; an invalid one leaves the fallback.
        QCOMPARE(PosDocumentReference::resolveInternalId(OptionalText("0077"), text),
                 OptionalText(expected.value_or("77")));
    }

    // A non-blank document number alone gives a fiscal identity. An ATCUD of "0" or "ATCUD:0",
    // even with blanks around it, does not count, and neither does a QR code of "0".
    void fiscalIdentity_data()
    {
        QTest::addColumn<OptionalText>("number");
        QTest::addColumn<OptionalText>("atcud");
        QTest::addColumn<OptionalText>("qr");
        QTest::addColumn<bool>("identity");
        QTest::newRow("nothing") << OptionalText() << OptionalText() << OptionalText() << false;
        QTest::newRow("number") << OptionalText("12") << OptionalText() << OptionalText() << true;
        QTest::newRow("blank number") << OptionalText("  ") << OptionalText() << OptionalText() << false;
        QTest::newRow("ATCUD:0 only") << OptionalText() << OptionalText("ATCUD:0") << OptionalText() << false;
        QTest::newRow("0 only") << OptionalText() << OptionalText(" 0 ") << OptionalText("0") << false;
        // A real ATCUD counts on its own, and so does a real QR payload next to a "0" ATCUD.
        QTest::newRow("real ATCUD") << OptionalText() << OptionalText("ATCUD:CDF7T5HD-12") << OptionalText() << true;
        QTest::newRow("QR payload") << OptionalText() << OptionalText("0") << OptionalText("A:123456789*B:9") << true;
    }
    void fiscalIdentity()
    {
        QFETCH(OptionalText, number);
        QFETCH(OptionalText, atcud);
        QFETCH(OptionalText, qr);
        QFETCH(bool, identity);
        PosFiscalData data;
        data.documentNumber = number;
        data.atcud = atcud;
        data.qrCode = qr;
        QCOMPARE(data.hasFiscalIdentity(), identity);
    }

    // What a certification line or a QR payload holds of the certification: four hash characters of the
    // signature's alphabet and a number of up to four digits, or nothing.
    void certificationParts_data()
    {
        QTest::addColumn<bool>("qr");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QStringList>("parts"); // hash characters, certificate number
        // The hash is optional before a hyphen. The phrase is matched ignoring case, with "n.º" or
        // "n." and loose spacing, and a trailing full stop is allowed. "0000" is kept as text, so
        // leading zeros survive.
        QTest::newRow("full line") << false << "YhGV-Processado por programa certificado n.º 4710/AT"
                                   << QStringList{"YhGV", "4710"};
        QTest::newRow("line without hash")
            << false << "Processado por programa certificado n.º 0000/AT" << QStringList{"", "0000"};
        QTest::newRow("loose spacing") << false << " a+/= -  processado por programa certificado n. 12 /AT."
                                       << QStringList{"a+/=", "12"};
        // Without a number the hash is still kept. A different phrase gives both parts empty.
        QTest::newRow("no number") << false << "YhGV-Processado por programa certificado n.º /AT"
                                   << QStringList{"YhGV", ""};
        QTest::newRow("other text") << false << "Programa n.º 1/AT" << QStringList{"", ""};
        // In a QR payload the hash comes from the Q field and the number from the R field, among
        // fields separated by "*".
        QTest::newRow("QR payload") << true << "A:501964843*B:999999990*O:12.30*Q:YhGV*R:4710"
                                    << QStringList{"YhGV", "4710"};
        // "Yh" is too short for a hash and 47101 has five digits, so neither field is taken.
        QTest::newRow("QR payload with bad fields") << true << "A:501964843*Q:Yh*R:47101" << QStringList{"", ""};
        // A space in the hash and a letter in the number also reject both fields.
        QTest::newRow("QR payload with odd characters") << true << "Q:Yh G*R:12a" << QStringList{"", ""};
    }
    void certificationParts()
    {
        QFETCH(bool, qr);
        QFETCH(QString, input);
        QFETCH(QStringList, parts);
        const PosCertification found = qr ? PosCertification::fromQrCode(input) : PosCertification::fromText(input);
        QCOMPARE((QStringList{found.hashCharacters, found.certificateNumber}), parts);
        // `line()` must be empty exactly when the certification is not complete, as in the rows
        // above that have only one part or none.
        QCOMPARE(found.line().isEmpty(), !found.isComplete());
    }

    // `toString` lists the five fields in order under their Portuguese names. `hasAnyValue`
    // ignores fields made only of spaces or tabs. A single non-blank field, even only the law code
    // "M07", makes it true.
    void ivaSummaryText()
    {
        const PosIvaSummary row{"IVA", "10,00", "23", "", "2,30"};
        QCOMPARE(row.toString(),
                 QStringLiteral("PosIvaSummary(imposto=IVA, incidencia=10,00, taxa=23, lei=, valor=2,30)"));
        QVERIFY(row.hasAnyValue());
        QVERIFY(!(PosIvaSummary{" ", "", "\t", "", " "}.hasAnyValue()));
        QVERIFY((PosIvaSummary{"", "", "", "M07", ""}.hasAnyValue()));
    }
};

QTEST_GUILESS_MAIN(TestDocumentModel)
#include "tst_document_model.moc"
