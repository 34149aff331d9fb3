// The document PDF read back with real tools: its page in points (pdfinfo), its embedded fonts (pdffonts),
// its text (pdftotext) and its QR code (pdftoppm, then zxing). PNG pages of each width go to the build folder
// for a human look.
#include "preview/pos_document_paper.h"
#include "preview/pos_invoice_pdf.h"
#include "sample_invoices.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

using namespace pos;

namespace {

QString screenshotDir()
{
    const QString dir = QStringLiteral(QUENDA_BINARY_DIR "/screenshots/pdf");
    QDir().mkpath(dir);
    return dir;
}

// A tool of poppler-utils on a file; its standard output.
QString tool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        qWarning("%s failed: %s", qPrintable(program), process.readAllStandardError().constData());
        return QString();
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

QString writePdf(const QTemporaryDir &dir, const QString &name, const QByteArray &pdf)
{
    const QString path = dir.filePath(name + QStringLiteral(".pdf"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size()) {
        return QString();
    }
    return path;
}

QSizeF pageSize(const QString &pdfPath, int *pages)
{
    const QString info = tool(QStringLiteral("pdfinfo"), {pdfPath});
    static const QRegularExpression size(QStringLiteral("Page size:\\s+([0-9.]+) x ([0-9.]+) pts"));
    static const QRegularExpression count(QStringLiteral("Pages:\\s+([0-9]+)"));
    *pages = count.match(info).captured(1).toInt();
    const auto match = size.match(info);
    return QSizeF(match.captured(1).toDouble(), match.captured(2).toDouble());
}

QString pdfText(const QString &pdfPath)
{
    return tool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdfPath, QStringLiteral("-")});
}

QImage renderPage(const QString &pdfPath, int dpi)
{
    const QString prefix = pdfPath.chopped(4) + QStringLiteral("_") + QString::number(dpi);
    tool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-png"),
                                      QStringLiteral("-singlefile"), pdfPath, prefix});
    return QImage(prefix + QStringLiteral(".png"));
}

QString readQr(const QImage &image)
{
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    const ZXing::ImageView view(gray.constBits(), gray.width(), gray.height(), ZXing::ImageFormat::Lum,
                                static_cast<int>(gray.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    const ZXing::Result result = ZXing::ReadBarcode(view, hints);
    return result.isValid() ? QString::fromStdString(result.text()) : QString();
}

PosInvoice withLines(PosInvoice invoice, int count)
{
    const QList<PosInvoiceItem> items = invoice.items;
    invoice.items.clear();
    for (int i = 0; i < count; ++i) {
        PosInvoiceItem item = items.at(i % items.size());
        item.reference = QStringLiteral("L%1").arg(i + 1, 2, 10, QLatin1Char('0'));
        invoice.items.append(item);
    }
    return invoice;
}

} // namespace

class TestInvoicePdf : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

private Q_SLOTS:
    void initTestCase()
    {
        // QUENDA_KEEP_PDF=1 keeps the PDFs for a look.
        if (qEnvironmentVariableIsSet("QUENDA_KEEP_PDF")) {
            m_dir.setAutoRemove(false);
            qInfo("PDFs in %s", qPrintable(m_dir.path()));
        }
    }

    // The page is the roll's width in points and as tall as the document, on one page; the measures are the
    // paper routine's with the PDF's margins.
    void page_data()
    {
        QTest::addColumn<PosInvoicePdfPaperSize>("size");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("margin");
        QTest::newRow("58mm") << PosInvoicePdfPaperSize::mm58 << 164.41 << 10.0;
        QTest::newRow("80mm") << PosInvoicePdfPaperSize::mm80 << 226.77 << 14.0;
    }
    void page()
    {
        QFETCH(PosInvoicePdfPaperSize, size);
        QFETCH(double, width);
        QFETCH(double, margin);
        QCOMPARE(qRound(posInvoicePdfPageFormat(size).width * 100) / 100.0, width);
        const auto metrics = PosDocumentPaperMetrics::pdf(size);
        QCOMPARE(metrics.paddingLeft, margin);
        QCOMPARE(metrics.paddingRight, margin);

        const PosInvoice invoice = samples::simplifiedInvoice();
        const QString shortPdf = writePdf(m_dir, QTest::currentDataTag(), buildPosInvoicePdf(invoice, size, {}));
        const QString longPdf = writePdf(m_dir, QString(QTest::currentDataTag()) + QStringLiteral("_40"),
                                         buildPosInvoicePdf(withLines(invoice, 40), size, {}));
        int shortPages = 0;
        int longPages = 0;
        const QSizeF shortSize = pageSize(shortPdf, &shortPages);
        const QSizeF longSize = pageSize(longPdf, &longPages);
        QVERIFY2(qAbs(shortSize.width() - width) < 0.01, qPrintable(QString::number(shortSize.width())));
        QVERIFY2(qAbs(longSize.width() - width) < 0.01, qPrintable(QString::number(longSize.width())));
        QCOMPARE(shortPages, 1);
        QCOMPARE(longPages, 1);
        // 36 more item blocks make the page longer by at least 36 item names and rows.
        QVERIFY2(longSize.height() > shortSize.height() + 36 * 2 * metrics.smallSize,
                 qPrintable(QStringLiteral("%1 vs %2").arg(longSize.height()).arg(shortSize.height())));
    }

    // Every font is embedded, and they are the bundled Roboto faces: the regular one and the medium one drawn
    // as bold.
    void fontsEmbedded()
    {
        const QString pdf = writePdf(
            m_dir, QStringLiteral("fonts"),
            buildPosInvoicePdf(samples::invoiceReceipt(), PosInvoicePdfPaperSize::mm80, PosDocumentLanguage::enGb));
        const QStringList lines = tool(QStringLiteral("pdffonts"), {pdf}).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QVERIFY2(lines.size() >= 4, qPrintable(lines.join('\n'))); // two header lines, then one per font
        QStringList names;
        for (const QString &line : lines.mid(2)) {
            const QStringList columns = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            names.append(columns.first());
            // name, type (two words for "CID TrueType"), encoding, emb, sub, uni, object ID
            const qsizetype emb = columns.size() - 5;
            QVERIFY2(columns.at(emb) == QLatin1String("yes"), qPrintable(line));
        }
        const QString all = names.join(' ');
        QVERIFY2(all.contains(QLatin1String("Roboto-Regular")) || all.contains(QRegularExpression("Roboto[^ ]*$")),
                 qPrintable(all));
        QVERIFY2(all.contains(QLatin1String("Roboto-Medium")), qPrintable(all));
    }

    // What a reader gets from the PDF: the document's lines, ATCUD and totals, amounts without a currency
    // sign; a delivery note's quantity lines and no totals; the same texts as the paper routine shows.
    void text_data()
    {
        QTest::addColumn<PosInvoice>("invoice");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("absent");
        QTest::newRow("simplified invoice") << samples::simplifiedInvoice()
                                            << QStringList{"Fatura Simplificada",
                                                           "Documento: FS A/12",
                                                           "BIT01 - Bitoque",
                                                           "CAF - Café",
                                                           "1,60",
                                                           "ATCUD:CDF7T5HD-12",
                                                           "TOTAL EUR",
                                                           "12,30",
                                                           "Dinheiro",
                                                           "Troco",
                                                           "Emitente:",
                                                           "Obrigado pela sua visita"}
                                            << QStringList{"€"};
        QTest::newRow("delivery note") << samples::deliveryNote()
                                       << QStringList{"Qtd.: 1,00", "Qtd.: 2,00", "ATCUD:KLM4455P-3"}
                                       << QStringList{"TOTAL EUR", "RESUMO DE IMPOSTOS", "PAGAMENTO", "€"};
    }
    void text()
    {
        QFETCH(PosInvoice, invoice);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absent);
        const QString pdf = writePdf(m_dir, QStringLiteral("text_") + QTest::currentDataTag(),
                                     buildPosInvoicePdf(invoice, PosInvoicePdfPaperSize::mm80, {}));
        const QString text = pdfText(pdf);
        for (const QString &expected : present) {
            QVERIFY2(text.contains(expected), qPrintable(expected + QStringLiteral(" missing in\n") + text));
        }
        for (const QString &unexpected : absent) {
            QVERIFY2(!text.contains(unexpected), qPrintable(unexpected + QStringLiteral(" found in\n") + text));
        }
        // Each text of the paper routine appears, in order, in the PDF's text.
        const PosDocumentPaper paper(invoice, {}, PosDocumentPaperMetrics::pdf(PosInvoicePdfPaperSize::mm80));
        const QString flat = QString(text).simplified();
        qsizetype from = 0;
        for (const QString &line : paper.texts()) {
            const QString first = line.section(QLatin1Char(' '), 0, 0);
            if (first.isEmpty() || first == QLatin1String("[QR]")) {
                continue;
            }
            const qsizetype at = flat.indexOf(first, from);
            QVERIFY2(at >= 0, qPrintable(QStringLiteral("\"%1\" not found in order").arg(line)));
            from = at;
        }
    }

    // The QR code read back from the rendered page equals the document's fiscal payload, at both widths; a
    // QR text that is only dashes and blanks draws no code. Pages at both widths go to the build folder.
    void qrCode_data()
    {
        QTest::addColumn<PosInvoicePdfPaperSize>("size");
        QTest::newRow("58mm") << PosInvoicePdfPaperSize::mm58;
        QTest::newRow("80mm") << PosInvoicePdfPaperSize::mm80;
    }
    void qrCode()
    {
        QFETCH(PosInvoicePdfPaperSize, size);
        const PosInvoice invoice = samples::invoiceReceipt();
        const QString pdf =
            writePdf(m_dir, QStringLiteral("qr_") + QTest::currentDataTag(), buildPosInvoicePdf(invoice, size, {}));
        const QImage page = renderPage(pdf, 200);
        QVERIFY(!page.isNull());
        QVERIFY(page.save(screenshotDir() + QStringLiteral("/invoice_receipt_") + QTest::currentDataTag() +
                          QStringLiteral(".png")));
        QCOMPARE(readQr(page), *invoice.qrCode);

        PosInvoice noCode = invoice;
        noCode.qrCode = QStringLiteral(" - ; ");
        const QString plain =
            writePdf(m_dir, QStringLiteral("noqr_") + QTest::currentDataTag(), buildPosInvoicePdf(noCode, size, {}));
        QCOMPARE(readQr(renderPage(plain, 200)), QString());
    }

    // The other sample documents and a 40-line one as pictures, for a look.
    void pictures()
    {
        for (const auto &sample : samples::all()) {
            const QString pdf =
                writePdf(m_dir, QStringLiteral("sample_") + sample.name,
                         buildPosInvoicePdf(sample.invoice, PosInvoicePdfPaperSize::mm58, sample.language));
            QVERIFY(renderPage(pdf, 150).save(screenshotDir() + QStringLiteral("/") + sample.name +
                                              QStringLiteral("_58mm.png")));
        }
        const QString longPdf = writePdf(m_dir, QStringLiteral("forty"),
                                         buildPosInvoicePdf(withLines(samples::simplifiedInvoice(), 40),
                                                            PosInvoicePdfPaperSize::mm80, PosDocumentLanguage::frFr));
        QVERIFY(renderPage(longPdf, 110).save(screenshotDir() + QStringLiteral("/forty_lines_80mm_fr.png")));
    }
};

QTEST_MAIN(TestInvoicePdf)
#include "tst_invoice_pdf.moc"
