// The ESC/POS receipts of documents and reports: whole byte streams against golden files, and the rules
// that matter on paper checked by reading the stream back with the virtual printer's decoder.

#include "escpos_roll.h"
#include "golden_file.h"
#include "printing/pos_escpos_generator.h"
#include "printing/pos_invoice_portugal_text_formatter.h"
#include "printing/thermal_printer_service.h"
#include "printing_samples.h"
#include "soap/pos_error.h"

#include <QFile>
#include <QtTest>

#include <QCoroTask>

using namespace pos;
using pos::escpos::EscPosDecoder;
using pos::escpos::Roll;

namespace {

// QUENDA_SOURCE_DIR is pasted in as a string literal, so the golden files are read from the source
// tree, not the build directory.
QString goldenPath(const QString &name)
{
    return QStringLiteral(QUENDA_SOURCE_DIR "/tests/data/printing/") + name;
}

// The decoder takes the roll width in millimetres: 80 for mm80 and 58 for anything else.
Roll readBack(const QByteArray &bytes, PrinterPaperSize paper)
{
    return EscPosDecoder::decode(bytes, paper == PrinterPaperSize::mm80 ? 80 : 58);
}

// Builds the receipt's ESC/POS bytes and returns the decoder's transcript: one string per printed
// line, with "[QR]" and "[CUT]" where a QR code or a cut is printed.
QStringList transcript(const PosInvoice &invoice, PrinterPaperSize paper,
                       PosDocumentLanguage language = PosDocumentLanguage::none)
{
    return readBack(ThermalPrinterService::invoiceReceipt(invoice, language, paper), paper).transcript();
}

// Collapses runs of blanks so padded columns compare as single-spaced text, e.g. "Total s/ IVA
// 10,84" becomes "Total s/ IVA 10,84".
QStringList simplified(const QStringList &lines)
{
    QStringList result;
    for (const QString &line : lines) {
        result.append(line.simplified());
    }
    return result;
}

// Each int is narrowed to one char, so command sequences holding 0 or values above 127 can be
// written as numbers.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray result;
    for (int value : values) {
        result.append(static_cast<char>(value));
    }
    return result;
}

// The operator's message of a print that fails, or nothing when it succeeds.
std::optional<QString> failureOf(QCoro::Task<void> task)
{
    std::optional<QString> failure;
    auto run = [&]() -> QCoro::Task<void> {
        try {
            co_await std::move(task);
        } catch (const PosError &error) {
            failure = error.message();
        }
    };
    QCoro::waitFor(run());
    return failure;
}

} // namespace

class TestThermalReceipt : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // One row per sample receipt, named by the receipt's file name, which also names its golden
    // .bin file.
    void goldenStreams_data()
    {
        QTest::addColumn<int>("index");
        const auto receipts = printing_samples::receipts();
        for (int i = 0; i < receipts.size(); ++i) {
            QTest::newRow(qPrintable(receipts.at(i).fileName())) << i;
        }
    }

    void goldenStreams()
    {
        QFETCH(int, index);
        const auto receipt = printing_samples::receipts().at(index);
        const QByteArray actual = ThermalPrinterService::invoiceReceipt(receipt.invoice, receipt.language, receipt.paper);
        // The comparison is byte for byte against the stored stream.
        QUENDA_COMPARE_GOLDEN(goldenPath(receipt.fileName() + QStringLiteral(".bin")), actual, test::GoldenKind::binary);
    }

    // The 58 mm receipt is the fixed-width layout, line for line, with the two markers replaced.
    void narrowReceiptIsTheFixedWidthLayout_data()
    {
        // The same rows as goldenStreams; the 80 mm ones are skipped in the test itself.
        goldenStreams_data();
    }

    void narrowReceiptIsTheFixedWidthLayout()
    {
        QFETCH(int, index);
        const auto receipt = printing_samples::receipts().at(index);
        if (receipt.paper != PrinterPaperSize::mm58) {
            QSKIP("80 mm receipts are composed element by element");
        }
        const auto layout = PosInvoicePortugalTextFormatter::layout(receipt.invoice, receipt.language);
        const QStringList printed = transcript(receipt.invoice, receipt.paper, receipt.language);
        // at walks the transcript in step with the layout: each layout line must use up exactly
        // one printed line.
        qsizetype at = 0;
        for (qsizetype i = 0; i < layout.lines.size(); ++i) {
            const QString &line = layout.lines.at(i);
            QVERIFY2(at < printed.size(), qPrintable(line));
            if (line == QLatin1String(PosInvoicePortugalTextFormatter::kQrCodeMarker)) {
                QCOMPARE(printed.at(at++), QStringLiteral("[QR]"));
            } else if (i == layout.totalLine) {
                QCOMPARE(printed.at(at++).simplified(),
                         QStringLiteral("TOTAL ") + receipt.invoice.total + QStringLiteral(" EUR"));
            } else {
                QString expected = line;
                // Trailing blanks are dropped because the transcript's lines carry none.
                while (expected.endsWith(QLatin1Char(' '))) {
                    expected.chop(1);
                }
                QCOMPARE(printed.at(at++), expected);
            }
        }
        // Then three feeds, five more before the cut, and the cut.
        QCOMPARE(printed.mid(at), QStringList(8, QString()) << QStringLiteral("[CUT]"));
    }

    // The total row is the layout's total line, whatever other lines say: a customer called "Total …" is
    // printed as a name and the document has one total.
    void narrowTotalRowByPlace()
    {
        PosInvoice invoice = samples::invoiceReceipt();
        invoice.customer.name = QStringLiteral("Total Energias, SA");
        invoice.items[1].description = QStringLiteral("TOTAL 99,99 EUR");
        const QStringList printed = simplified(transcript(invoice, PrinterPaperSize::mm58));
        // The customer's name is printed in upper case, and stays a name line although it starts
        // with "Total".
        QVERIFY(printed.contains(QStringLiteral("TOTAL ENERGIAS, SA")));
        // The item line is prefixed with the article code, "CAF - ".
        QVERIFY(printed.contains(QStringLiteral("CAF - TOTAL 99,99 EUR")));
        // Exactly one line starts with "TOTAL" followed by a digit, and it carries the invoice
        // total 12,30.
        QCOMPARE(printed.filter(QRegularExpression(QStringLiteral("^TOTAL \\d"))),
                 QStringList{QStringLiteral("TOTAL 12,30 EUR")});
    }

    void tableViewIsMarkedAndItsQrCodeSmaller()
    {
        const PosInvoice invoice = printing_samples::tableViewWithQr();
        for (PrinterPaperSize paper : {PrinterPaperSize::mm58, PrinterPaperSize::mm80}) {
            const QByteArray stream = ThermalPrinterService::invoiceReceipt(invoice, PosDocumentLanguage::none, paper);
            // GS ( k with function 67 sets the QR module size. The table view uses 6 on both
            // papers, while the simplified invoice further down uses 8.
            QVERIFY(stream.contains(bytes({0x1D, '(', 'k', 3, 0, 49, 67, 6})));
            const Roll roll = readBack(stream, paper);
            QVERIFY(roll.transcript().filter(QStringLiteral("NAO E DOCUMENTO FISCAL")).size() == 1);
            // The decoded QR payload must be the document's qrCode as Latin-1 bytes, and it
            // appears once.
            QCOMPARE(roll.qrPayloads(), QList<QByteArray>{invoice.qrCode->toLatin1()});
        }
        const QByteArray invoiceStream = ThermalPrinterService::invoiceReceipt(
            samples::simplifiedInvoice(), PosDocumentLanguage::none, PrinterPaperSize::mm80);
        QVERIFY(invoiceStream.contains(bytes({0x1D, '(', 'k', 3, 0, 49, 67, 8})));
        QVERIFY(!invoiceStream.contains(bytes({0x1D, '(', 'k', 3, 0, 49, 67, 6})));
    }

    void deliveryNoteHasQuantitiesButNoTotalsOrPayment()
    {
        // A delivery note keeps article lines and quantities but has no price, TOTAL or PAGAMENTO
        // lines, while the ATCUD and closing line still print.
        const QStringList printed = simplified(transcript(samples::deliveryNote(), PrinterPaperSize::mm80));
        QVERIFY(printed.contains(QStringLiteral("BIT01 - Bitoque da casa")));
        QVERIFY(printed.contains(QStringLiteral("Qtd. 1,00")));
        QVERIFY(printed.filter(QStringLiteral("Preco")).isEmpty());
        QVERIFY(printed.filter(QStringLiteral("TOTAL")).isEmpty());
        QVERIFY(printed.filter(QStringLiteral("PAGAMENTO")).isEmpty());
        QVERIFY(printed.contains(QStringLiteral("ATCUD: KLM4455P-3")));
        QVERIFY(printed.contains(QStringLiteral("Obrigado pela sua visita")));
    }

    void itemRowsAndTotals80()
    {
        PosInvoice invoice = samples::simplifiedInvoice();
        // Setting one item's rate to 0 shows a zero rate as "IVA 0,00%".
        invoice.items[2].vatRate = QStringLiteral("0");
        const QStringList printed = simplified(transcript(invoice, PrinterPaperSize::mm80));
        QVERIFY(printed.contains(QStringLiteral("Qtd. 2,00 Preco 0,80")));
        QVERIFY(printed.contains(QStringLiteral("IVA 0,00% Valor 1,20")));
        QVERIFY(printed.contains(QStringLiteral("Total s/ IVA 10,84")));
        QVERIFY(printed.contains(QStringLiteral("IVA 1,46")));
        QVERIFY(printed.contains(QStringLiteral("TOTAL 12,30 EUR")));
        // No " / " appears anywhere, since without a second language no label is doubled.
        QVERIFY(printed.filter(QStringLiteral(" / ")).isEmpty());
    }

    void invoiceReceiptPaymentParts80()
    {
        const QStringList printed = simplified(transcript(samples::invoiceReceipt(), PrinterPaperSize::mm80));
        // The card line is found first and must come after the first line of the receipt.
        const qsizetype card = printed.indexOf(QStringLiteral("Cartao credito 10,00"));
        QVERIFY(card > 0);
        // The five lines follow one another: the parts in the invoice's order, the amount paid
        // 15,00 (10,00 + 5,00), change 2,70 (15,00 - 12,30), and the payment state.
        QCOMPARE(printed.mid(card, 5),
                 (QStringList{QStringLiteral("Cartao credito 10,00"), QStringLiteral("Dinheiro 5,00"),
                              QStringLiteral("Valor pago 15,00"), QStringLiteral("Troco 2,70"),
                              QStringLiteral("Estado: Totalmente pago")}));
    }

    void secondLanguage80()
    {
        const QStringList printed =
            simplified(transcript(samples::simplifiedInvoice(), PrinterPaperSize::mm80, PosDocumentLanguage::deDe));
        // With German as the second language, labels are printed as "Portuguese / German", and the
        // total label is in the second language.
        QVERIFY(printed.contains(QStringLiteral("GESAMT EUR")));
        QVERIFY(printed.contains(QStringLiteral("Data / Datum: 05/03/2025")));
        // A label too long for its half of the row continues on the next line.
        const qsizetype subtotal = printed.indexOf(QStringLiteral("Total s/ IVA / Summe 10,84"));
        QVERIFY(subtotal > 0);
        QCOMPARE(printed.at(subtotal + 1), QStringLiteral("netto"));
        QVERIFY(printed.contains(QStringLiteral("Dinheiro / Bar 20,00")));
    }

    // An article name may hold anything; what the printer cannot show is replaced, never refused, and
    // nothing in it can act as a printer command.
    void outsideTextNeverFailsNorCommands()
    {
        PosInvoice invoice = samples::simplifiedInvoice();
        invoice.items[0].description = QStringLiteral("Menu “especial” 5€ — ½ łosoś 🍕");
        invoice.items[1].description = QStringLiteral("Bica\x1b@\x1dV\nCheia");
        for (PrinterPaperSize paper : {PrinterPaperSize::mm58, PrinterPaperSize::mm80}) {
            const QByteArray stream = ThermalPrinterService::invoiceReceipt(invoice, PosDocumentLanguage::none, paper);
            // Characters the printer's code page holds are kept as single bytes, so the quotes,
            // euro sign, dash and one-half survive.
            QVERIFY(stream.contains("Menu \x93" "especial\x94 5\x80 \x97 \xbd"));
            // Characters the code page lacks lose their marks or become "?": "łosoś" prints as
            // "losos" and the emoji as "?".
            QVERIFY(stream.contains("losos ?\n"));
            const QStringList printed = readBack(stream, paper).transcript();
            // The ESC, GS and newline inside the description print as text ("?" and a space), so
            // the roll still holds a single cut.
            QCOMPARE(printed.filter(QStringLiteral("[CUT]")).size(), 1);
            QVERIFY(!printed.filter(QStringLiteral("CAF - Bica?@?V Cheia")).isEmpty());
        }
    }

    void textReceiptFitsTheRoll_data()
    {
        QTest::addColumn<PrinterPaperSize>("paper");
        QTest::addColumn<int>("width");
        QTest::newRow("58") << PrinterPaperSize::mm58 << 42;
        QTest::newRow("80") << PrinterPaperSize::mm80 << 48;
    }

    void textReceiptFitsTheRoll()
    {
        QFETCH(PrinterPaperSize, paper);
        QFETCH(int, width);
        // Each line is at most the roll's width, including a full row of '=' and an amount ending
        // at the last column, so nothing should wrap.
        const QStringList lines = {QStringLiteral("RELATÓRIO DE VENDAS"), QString(width, QLatin1Char('=')),
                                   QStringLiteral("Café").leftJustified(width - 4) + QStringLiteral("1,60"), QString()};
        const QStringList printed = readBack(ThermalPrinterService::textReceipt(lines, paper), paper).transcript();
        // The four lines come back unchanged, accents included, followed by the eight feed lines
        // and the cut.
        QCOMPARE(printed.mid(0, 4), (QStringList{lines.at(0), lines.at(1), lines.at(2), QString()}));
        QCOMPARE(printed.mid(4), QStringList(8, QString()) << QStringLiteral("[CUT]"));
    }

    void blockedDocumentIsNotPrinted()
    {
        PosInvoice invoice = samples::simplifiedInvoice();
        // With the company's NIF, header, name and address all cleared, printInvoice refuses to
        // print. The message lists what is missing, starting with the header and the issuer's NIF.
        invoice.company.nif.clear();
        invoice.company.headerHtml.clear();
        invoice.company.name.clear();
        invoice.company.address.clear();
        const auto failure = failureOf(ThermalPrinterService::printInvoice(invoice, PosDocumentLanguage::none));
        QVERIFY(failure.has_value());
        QVERIFY2(failure->startsWith(QStringLiteral("Impressao fiscal bloqueada: faltam cabecalho da empresa, NIF do "
                                                    "emitente")),
                 qPrintable(*failure));
    }
};

QTEST_MAIN(TestThermalReceipt)
#include "tst_thermal_receipt.moc"
