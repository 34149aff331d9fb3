// What the paper says must be true: every rendering of the back office's own documents (the 32-column text,
// the 58 and 80 mm receipts read back with the virtual printer's decoder, the preview's paper) against the
// back office's answers for them: the certification line with the document's hash characters and
// certificate number, the ATCUD, the totals and the VAT summary, the customer's address, Portuguese payment
// names, the table view's marks, and nothing the back office did not say.
#include "money/money.h"
#include "escpos_roll.h"
#include "preview/pos_document_paper.h"
#include "printing/pos_invoice_portugal_text_formatter.h"
#include "printing/pos_receipt_text.h"
#include "printing/thermal_printer_service.h"
#include "printing_samples.h"

#include <QRegularExpression>
#include <QtTest>

using namespace pos;

namespace {

QString qrField(const QString &payload, const QString &code)
{
    for (const QString &field : payload.split(QLatin1Char('*'))) {
        if (field.startsWith(code + QLatin1Char(':'))) {
            return field.mid(code.size() + 1);
        }
    }
    return {};
}

QString money(const std::optional<QString> &text)
{
    return Money::read(text.value_or(QString())).toText();
}

// The lines of one rendering, each with its blanks collapsed.
QStringList rendering(const QString &kind, const PosInvoice &invoice)
{
    QStringList lines;
    if (kind == QLatin1String("text")) {
        lines = PosInvoicePortugalTextFormatter::format(invoice);
    } else if (kind == QLatin1String("preview")) {
        lines = PosDocumentPaper(invoice, PosDocumentLanguage::none,
                                 PosDocumentPaperMetrics::screen(PosInvoicePdfPaperSize::mm58))
                    .texts();
    } else {
        const PrinterPaperSize paper = kind == QLatin1String("58") ? PrinterPaperSize::mm58 : PrinterPaperSize::mm80;
        lines = escpos::EscPosDecoder::decode(
                    ThermalPrinterService::invoiceReceipt(invoice, PosDocumentLanguage::none, paper),
                    paper == PrinterPaperSize::mm80 ? 80 : 58)
                    .transcript();
    }
    for (QString &line : lines) {
        line = line.simplified();
    }
    return lines;
}

// The amount printed after a label at the start of a line ("Total s/ IVA 1,68", "TOTAL EUR 2,07 €"); empty
// when no line starts with the label, "several" when more than one does.
QString amountAfter(const QStringList &lines, const QString &label)
{
    const QRegularExpression pattern(QStringLiteral("^") + QRegularExpression::escape(label) +
                                     QStringLiteral("(?: EUR)? (-?\\d+,\\d\\d)(?: €| EUR)?$"));
    QStringList found;
    for (const QString &line : lines) {
        const QRegularExpressionMatch match = pattern.match(line);
        if (match.hasMatch()) {
            found.append(match.captured(1));
        }
    }
    return found.size() > 1 ? QStringLiteral("several") : found.value(0);
}

} // namespace

class TestPaperDocuments : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void againstTheBackOffice_data()
    {
        QTest::addColumn<int>("sale");
        QTest::addColumn<QString>("kind");
        const auto sales = samples::backOfficeSales();
        for (int i = 0; i < sales.size(); ++i) {
            for (const char *kind : {"text", "58", "80", "preview"}) {
                QTest::addRow("%s %s", qPrintable(sales.at(i).name), kind) << i << QString::fromLatin1(kind);
            }
        }
    }

    void againstTheBackOffice()
    {
        QFETCH(int, sale);
        QFETCH(QString, kind);
        const samples::BackOfficeSale bo = samples::backOfficeSales().at(sale);
        const QStringList lines = rendering(kind, bo.invoice);
        const QString paper = lines.join(QLatin1Char(' '));
        const QString qr = bo.fiscal.qrCode.value_or(QString());
        const bool tableView = bo.fiscal.documentType == QStringLiteral("VM");

        // The document's own identity: number, ATCUD, and the certification line of its QR code's hash
        // characters and certificate number; no other certificate number, no submission the back office did
        // not report.
        QVERIFY(paper.contains(*bo.fiscal.uniqueId));
        QVERIFY(lines.contains(QStringLiteral("ATCUD: ") + *bo.fiscal.atcud));
        const QString hash = qrField(qr, QStringLiteral("Q"));
        const QString certificate = qrField(qr, QStringLiteral("R"));
        QCOMPARE(hash.size(), 4);
        QVERIFY(!certificate.isEmpty());
        QVERIFY2(paper.contains(hash + QStringLiteral("-Processado por programa certificado n.º ") + certificate +
                                QStringLiteral("/AT")),
                 qPrintable(paper));
        const QRegularExpression anyCertificate(QStringLiteral("n\\.º (\\d+)/AT"));
        for (auto it = anyCertificate.globalMatch(paper); it.hasNext();) {
            QCOMPARE(it.next().captured(1), certificate);
        }
        QCOMPARE(paper.count(QStringLiteral("Processado por programa")), 1);
        QVERIFY(!paper.contains(QStringLiteral("Enviado para a AT"), Qt::CaseInsensitive));
        PosInvoicePortugalTextFormatter::validateFiscalPrint(bo.invoice);

        // Totals equal to the back office's, on the same base, and adding up.
        const QString total = money(bo.fiscal.total);
        const QString net = money(bo.fiscal.netTotal);
        const QString vat = money(bo.fiscal.vatTotal);
        const QString discount = money(bo.fiscal.discountTotal);
        QCOMPARE(amountAfter(lines, QStringLiteral("TOTAL")), total);
        QCOMPARE(amountAfter(lines, QStringLiteral("Total s/ IVA")), net);
        QCOMPARE(
            amountAfter(lines, kind == QLatin1String("preview") ? QStringLiteral("Impostos") : QStringLiteral("IVA")),
            vat);
        QCOMPARE(Money::read(net).cents() + Money::read(vat).cents(), Money::read(total).cents());
        if (Money::read(discount).cents() > 0) {
            const QString gross = amountAfter(lines, QStringLiteral("Total bruto c/ IVA"));
            QCOMPARE(amountAfter(lines, QStringLiteral("Desconto c/ IVA")), discount);
            QCOMPARE(Money::read(gross).cents() - Money::read(discount).cents(),
                     Money::read(total).cents());
        } else {
            QVERIFY(!paper.contains(QStringLiteral("Desconto")));
        }
        QVERIFY(!bo.vat.isEmpty());
        for (const PosIvaSummary &row : bo.vat) {
            const QString base = Money::read(row.incidencia).toText();
            const QString tax = Money::read(row.valor).toText();
            const QString rate = number::decimalText(number::readDecimal(row.taxa));
            const bool shown = std::any_of(lines.cbegin(), lines.cend(), [&](const QString &line) {
                return line.contains(base) && line.contains(rate) && line.contains(tax) &&
                       line.indexOf(base) < line.lastIndexOf(tax);
            });
            QVERIFY2(shown, qPrintable(row.toString()));
        }

        // The customer's address from the customer's record; the final consumer has none.
        if (bo.fiscal.customerAddress) {
            QVERIFY2(paper.contains(*bo.fiscal.customerAddress), qPrintable(paper));
        }

        // A table view: marked, the working-document phrase, no QR code, no payment.
        QCOMPARE(paper.contains(QStringLiteral("NAO E DOCUMENTO FISCAL")), tableView);
        QCOMPARE(paper.contains(QStringLiteral("Este documento não serve de fatura")), tableView);
        QCOMPARE(lines.contains(QStringLiteral("[QR]")), !tableView && kind != QLatin1String("text"));
        QCOMPARE(paper.contains(QStringLiteral("PAGAMENTO")), !tableView);
        QCOMPARE(lines.contains(QLatin1String(PosInvoicePortugalTextFormatter::kQrCodeMarker)),
                 !tableView && kind == QLatin1String("text"));

        // Payment names are Portuguese whatever the operator's interface said.
        for (const PosInvoicePaymentPart &part :
             bo.invoice.payment ? bo.invoice.payment->paymentParts : QList<PosInvoicePaymentPart>()) {
            const QString name =
                part.methodCode == QLatin1String("N") ? QStringLiteral("Dinheiro") : QStringLiteral("Cartao credito");
            QCOMPARE(amountAfter(lines, name), Money::read(part.amount).toText());
        }
        for (const char *label : {"Cash", "Visa", "Numerário"}) {
            QVERIFY2(!paper.contains(QString::fromUtf8(label)), label);
        }
    }
};

QTEST_MAIN(TestPaperDocuments)
#include "tst_paper_documents.moc"
