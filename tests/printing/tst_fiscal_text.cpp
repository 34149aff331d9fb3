// The 32-column fiscal text: whole documents against golden files, the line tools, the footer lines and
// the print check.
#include "golden_file.h"
#include "printing/pos_fixed_width_text.h"
#include "printing/pos_invoice_portugal_text_formatter.h"
#include "sample_invoices.h"
#include "soap/pos_error.h"

#include <QFile>
#include <QTest>

using namespace pos;

namespace {

// Golden files are read from the source tree, not the build folder.
const QString kGoldenDir = QStringLiteral(QUENDA_SOURCE_DIR "/tests/data/documents/text");

} // namespace

class TestFiscalText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void documents_data()
    {
        QTest::addColumn<PosInvoice>("invoice");
        QTest::addColumn<PosDocumentLanguage>("language");
        QTest::addColumn<QString>("file");
        for (const samples::Sample &sample : samples::all()) {
            QTest::newRow(qPrintable(sample.name)) << sample.invoice << sample.language << sample.name + ".txt";
        }
    }
    void documents()
    {
        QFETCH(PosInvoice, invoice);
        QFETCH(PosDocumentLanguage, language);
        QFETCH(QString, file);
        const QStringList lines = PosInvoicePortugalTextFormatter::format(invoice, language);
        for (const QString &line : lines) {
            // Every line fits 32 columns, except the QR marker line, which is exempt from the
            // limit.
            QVERIFY2(line.size() <= 32 || line == PosInvoicePortugalTextFormatter::kQrCodeMarker, qPrintable(line));
            // A line may end in a blank only when it is exactly 32 wide.
            QVERIFY2(!line.endsWith(' ') || line.size() == 32, qPrintable("trailing blanks: [" + line + "]"));
        }
        // Lines are joined by newlines, with a final one added, and compared as UTF-8, so accents
        // and line ends must match the golden file byte for byte.
        QUENDA_COMPARE_GOLDEN(kGoldenDir + "/" + file, (lines.join('\n') + '\n').toUtf8());
    }

    void wrap_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines");
        const QString forty(40, 'x');
        // Blank-only text still yields one empty line, not an empty list.
        QTest::newRow("empty") << "  " << QStringList{""};
        QTest::newRow("long word") << forty << QStringList{QString(32, 'x'), QString(8, 'x')};
        QTest::newRow("words fill greedily") << "Bitoque da casa com batata frita e ovo estrelado"
                                             << QStringList{"Bitoque da casa com batata frita", "e ovo estrelado"};
        // A long word starts its own line even when the previous line has room, and its
        // 8-character remainder shares a line with the next word.
        QTest::newRow("long word ends the line")
            << "Sopa " + forty + " fria" << QStringList{"Sopa", QString(32, 'x'), QString(8, 'x') + " fria"};
        // A full first line swallows the blanks after it instead of starting the next line with
        // them.
        QTest::newRow("exactly 32") << QString(32, 'y') + "  z" << QStringList{QString(32, 'y'), "z"};
    }
    void wrap()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, lines);
        QCOMPARE(PosFixedWidthText::wrap(text), lines);
    }

    void lineTools()
    {
        // Centring pads only on the left: 23 characters leave 9 of 32 columns, and 9 / 2 = 4
        // blanks go in front.
        QCOMPARE(PosFixedWidthText::center("Processado por programa"), QStringLiteral("    Processado por programa"));
        QCOMPARE(PosFixedWidthText::center(QString(40, 'c')), QString(32, 'c'));
        // A too-long right side is cut to 16, half the line, and the left side is padded to the
        // other half: 6 + 10 + 16 = 32.
        QCOMPARE(PosFixedWidthText::pair("Qtd. 1", QString(20, '9')),
                 QStringLiteral("Qtd. 1          ") + QString(16, '9'));
        // A blank amount prints as 0,00, right-aligned: 9 + 19 + 4 = 32.
        QCOMPARE(PosFixedWidthText::amountLine("Sub Total", " "), "Sub Total" + QString(19, ' ') + "0,00");
        QCOMPARE(PosFixedWidthText::amountLine("TOTAL", "12,30", true), "TOTAL" + QString(18, ' ') + "12,30 EUR");
        // When both sides are too long, the label is cut to 18 and the amount to 14, making 32.
        QCOMPARE(PosFixedWidthText::amountLine(QString(20, 'L'), QString(15, '9')),
                 QString(18, 'L') + QString(14, '9'));
        // A rule is a run of '=' with optional blanks around it. Dashes and mixed characters are
        // not.
        QVERIFY(PosFixedWidthText::isRule("  ======  "));
        QVERIFY(!PosFixedWidthText::isRule("-----"));
        QVERIFY(!PosFixedWidthText::isRule("--=-a-"));
    }

    // Two rule requests in a row give one rule.
    void noDoubleRules()
    {
        const QStringList lines = PosInvoicePortugalTextFormatter::format(samples::deliveryNote());
        for (qsizetype i = 1; i < lines.size(); ++i) {
            QVERIFY2(!(PosFixedWidthText::isRule(lines.at(i)) && PosFixedWidthText::isRule(lines.at(i - 1))),
                     qPrintable(QString::number(i)));
        }
    }

    void footerLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("singleLine");
        QTest::addColumn<QStringList>("lines");
        // The timestamp moves to a second line and its final full stop is dropped. Both lines are
        // centred: (32 − 20) / 2 = 6 blanks before the 20-character phrase.
        QTest::newRow("year first") << "Enviado para a AT às 2024-03-07 09:05:02." << false
                                    << QStringList{"      Enviado para a AT às", "      2024-03-07 09:05:02"};
        // With singleLine, the input's wording is replaced by the fixed phrase, and only the date
        // follows it; the time is dropped.
        QTest::newRow("day first, one line")
            << "Comunicado 07/03/2024  9:05:02" << true << QStringList{"Enviado para a AT às 07/03/2024"};
        QTest::newRow("broken characters") << "Enviado para a AT \u00C3\u00A0s ontem" << false
                                           << QStringList{"      Enviado para a AT às", "             ontem"};
        // Case, extra blanks and a missing accent are ignored. With nothing after the phrase,
        // there is one line.
        QTest::newRow("phrase only") << " ENVIADO   PARA A at as " << false
                                     << QStringList{"      Enviado para a AT às"};
    }
    void footerLines()
    {
        QFETCH(QString, text);
        QFETCH(bool, singleLine);
        QFETCH(QStringList, lines);
        QCOMPARE(PosInvoicePortugalTextFormatter::footerAtSubmissionLines(text, 32, singleLine), lines);
    }

    // The certification line on one line where it fits, else cut before "certificado"; never a number
    // of its own.
    void certificationLines_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QStringList>("lines");
        // At 32 columns, the 28- and 23-character halves get (32 − 28) / 2 = 2 and (32 − 23) / 2 =
        // 4 blanks. At 48 columns they get 10 and 12.
        QTest::newRow("58 mm") << 32 << QStringList{"  Ab+9-Processado por programa", "    certificado n.º 0007/AT"};
        QTest::newRow("80 mm") << 48
                               << QStringList{"          Ab+9-Processado por programa",
                                              "            certificado n.º 0007/AT"};
        // The whole 52-character text fits in 80 columns, with (80 − 52) / 2 = 14 blanks in front.
        QTest::newRow("preview") << 80
                                 << QStringList{"              Ab+9-Processado por programa certificado n.º 0007/AT"};
    }
    void certificationLines()
    {
        QFETCH(int, width);
        QFETCH(QStringList, lines);
        QCOMPARE(PosInvoicePortugalTextFormatter::footerCertificationLines(
                     " Ab+9-Processado por programa certificado n.º 0007/AT ", width),
                 lines);
    }

    void printCheck_data()
    {
        QTest::addColumn<PosInvoice>("invoice");
        QTest::addColumn<QString>("message");
        PosInvoice complete = samples::simplifiedInvoice();
        QTest::newRow("complete") << complete << "";
        PosInvoice missingTwo = complete;
        // A tax number of only a dash and blanks counts as missing, and the customer "Cliente 0"
        // counts as having no name.
        missingTwo.company.nif = " - ";
        missingTwo.customer = {"Cliente 0", "123456789"};
        QTest::newRow("tax number and customer")
            << missingTwo
            << "Impressao fiscal bloqueada: faltam NIF do emitente, nome do cliente. Atualize os dados no back "
               "office antes de imprimir.";
        PosInvoice missingAll = missingTwo;
        missingAll.documentUniqueId = ";";
        // A header whose HTML holds only a blank paragraph, together with a cleared name, tax
        // number and address, counts as no company header.
        missingAll.company.headerHtml = "<p> </p>";
        missingAll.company.name.clear();
        missingAll.company.nif.clear();
        missingAll.company.address.clear();
        QTest::newRow("everything")
            << missingAll
            << "Impressao fiscal bloqueada: faltam uNike, cabecalho da empresa, NIF do emitente, nome do cliente. "
               "Atualize os dados no back office antes de imprimir.";
        PosInvoice uncertified = complete;
        // A certification text without the hash characters before it blocks the print. With no
        // text at all, the certificate number is missing too.
        uncertified.certificationText = "Processado por programa certificado n.º 4710/AT";
        QTest::newRow("no hash characters")
            << uncertified
            << "Impressao fiscal bloqueada: faltam caracteres do hash. Atualize os dados no back office antes de "
               "imprimir.";
        uncertified.certificationText.clear();
        QTest::newRow("no certification")
            << uncertified
            << "Impressao fiscal bloqueada: faltam caracteres do hash, n.º do certificado. Atualize os dados no "
               "back office antes de imprimir.";
        PosInvoice view = missingAll;
        view.certificationText.clear();
        // Document type VM passes although every item above is missing.
        view.documentType = "VM";
        QTest::newRow("table view passes") << view << "";
        PosInvoice foreign = missingAll;
        // A QR payload of another kind lets the print through despite the missing fields.
        foreign.qrCode = " 00020101021226";
        QTest::newRow("no Portuguese fiscal QR") << foreign << "";
    }
    void printCheck()
    {
        QFETCH(PosInvoice, invoice);
        QFETCH(QString, message);
        // fiscalPrintProblem gives no value when printing is allowed, and value_or turns that into
        // the empty expected message.
        QCOMPARE(PosInvoicePortugalTextFormatter::fiscalPrintProblem(invoice).value_or(QString()), message);
        if (message.isEmpty()) {
            // Allowed documents must validate without throwing; an exception here fails the test.
            PosInvoicePortugalTextFormatter::validateFiscalPrint(invoice);
            return;
        }
        // Blocked documents must throw a PosError with the same message that fiscalPrintProblem
        // returns.
        try {
            PosInvoicePortugalTextFormatter::validateFiscalPrint(invoice);
            QFAIL("the print was not blocked");
        } catch (const PosError &error) {
            QCOMPARE(error.message(), message);
        }
    }
};

QTEST_GUILESS_MAIN(TestFiscalText)
#include "tst_fiscal_text.moc"
