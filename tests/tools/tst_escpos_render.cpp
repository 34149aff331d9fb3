// The virtual printer: what it refuses, and the receipts of every kind printed to it over a loopback port,
// read back from its PNGs (the QR codes) and transcripts (the text lines).

#include "escpos_roll.h"
#include "golden_file.h"
#include "printing/pos_invoice_portugal_text_formatter.h"
#include "printing/pos_network_printer.h"
#include "printing/thermal_printer_service.h"
#include "printing_samples.h"
#include "soap/pos_error.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <QCoroTask>

#include <ZXing/ReadBarcode.h>

using namespace pos;
using pos::escpos::DecodeError;
using pos::escpos::EscPosDecoder;

namespace {

const QString kProgram = QStringLiteral(QUENDA_BINARY_DIR "/tools/escpos_render/escpos-render");

QString readQr(const QImage &image)
{
    // Converts to 8-bit gray so the pixel bytes can be handed to ZXing as a luminance view;
    // bytesPerLine is passed because rows may be padded past the width.
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    const ZXing::ImageView view(gray.constBits(), gray.width(), gray.height(), ZXing::ImageFormat::Lum,
                                static_cast<int>(gray.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    const ZXing::Result result = ZXing::ReadBarcode(view, hints);
    // Empty when no QR code is found, which matches the value_or(QString()) expected for receipts
    // without one.
    return result.isValid() ? QString::fromStdWString(result.text()) : QString();
}

// Lets command bytes and characters be mixed in one list; each value is stored as its low byte, so
// 0xE9 becomes that single byte.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray result;
    for (int value : values) {
        result.append(static_cast<char>(value));
    }
    return result;
}

QStringList readLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    // A final newline leaves an empty last element; dropping it keeps the list equal to the
    // printed lines, which the tail check in receiptsOverLoopback counts on.
    if (!lines.isEmpty() && lines.constLast().isEmpty()) {
        lines.removeLast();
    }
    return lines;
}

// The program listening on a free loopback port, writing into a folder of its own.
struct VirtualPrinter
{
    QTemporaryDir folder;
    QProcess process;
    quint16 port = 0;

    bool start(int millimetres, int jobs)
    {
        // Asks the tool for port 0 and learns the real port from its first output line; jobs is
        // the number of receipts the test will send, and the test later waits for the program to
        // exit.
        process.start(kProgram, {QStringLiteral("--listen"), QStringLiteral("0"), QStringLiteral("--paper"),
                                 QString::number(millimetres), QStringLiteral("--output-dir"), folder.path(),
                                 QStringLiteral("--count"), QString::number(jobs)});
        // Waits up to ten seconds for that first line; without it there is no port to connect to.
        if (!process.waitForStarted() || !process.waitForReadyRead(10000)) {
            return false;
        }
        const QString line = QString::fromUtf8(process.readLine());
        const auto match = QRegularExpression(QStringLiteral("listening on 127\\.0\\.0\\.1:(\\d+)")).match(line);
        port = match.hasMatch() ? match.captured(1).toUShort() : 0;
        return port != 0;
    }

    QString receipt(int job, const char *suffix) const
    {
        // Zero-pads the job to three digits: job 7 with ".png" gives receipt-007.png inside the
        // folder.
        return folder.filePath(QStringLiteral("receipt-%1%2").arg(job, 3, 10, QLatin1Char('0')).arg(QLatin1String(suffix)));
    }
};

} // namespace

class TestEscPosRender : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void refusals_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<int>("paper");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("offset");
        // Most rows begin with these five bytes, so their expected offset 5 is the first byte
        // after them; the tab row's offset 7 adds the two letters before the tab.
        const QByteArray init = bytes({0x1B, '@', 0x1B, 't', 16});
        QTest::newRow("cash drawer") << init + bytes({0x1B, 'p', 0, 25, 250}) << 80
                                     << "unsupported command ESC 0x70" << 5;
        QTest::newRow("raster image") << init + bytes({0x1D, 'v', '0', 0}) << 80 << "unsupported command GS 0x76" << 5;
        QTest::newRow("tab") << init + QByteArray("ab\t") << 80 << "unsupported control byte 0x09" << 7;
        // Without the prefix, the code-table command itself is refused, at offset 0.
        QTest::newRow("other code table") << bytes({0x1B, 't', 2}) << 80
                                          << "ESC t selects code table 2, which is not supported (0 PC437 and 16 "
                                             "Windows-1252 are)"
                                          << 0;
        // No table is selected here, so table 0 applies; the refused byte follows the two-byte
        // prefix and three letters, at offset 5.
        QTest::newRow("accent without the table") << bytes({0x1B, '@', 'C', 'a', 'f', 0xE9}) << 58
                                                  << "byte 0xE9 in code table 0, where only ASCII is supported" << 5;
        QTest::newRow("undefined in 1252") << init + bytes({0x81}) << 58
                                           << "byte 0x81 is not a Windows-1252 character" << 5;
        // The two position bytes are low then high: 0x80 + 0x01 × 256 = 384, one past the last dot
        // of a 384-dot line.
        QTest::newRow("position past the line") << init + bytes({0x1B, '$', 0x80, 0x01}) << 58
                                                << "ESC $ position 384 is beyond the 384-dot line" << 5;
        QTest::newRow("cut short") << init + bytes({0x1B, '$', 0x10}) << 80 << "stream ends inside ESC $" << 5;
        // The length bytes announce 16 parameter bytes but only four follow, so the decoder must
        // notice the stream ending inside the command.
        QTest::newRow("symbol cut short") << init + bytes({0x1D, '(', 'k', 0x10, 0, 49, 80, 48, 'A'}) << 80
                                          << "stream ends inside GS ( k (16 parameter bytes announced)" << 5;
        QTest::newRow("barcode symbol") << init + bytes({0x1D, '(', 'k', 3, 0, 48, 67, 3}) << 80
                                        << "GS ( k for symbol 48 is not supported (only QR codes, 49)" << 5;
        QTest::newRow("print with nothing stored") << init + bytes({0x1D, '(', 'k', 3, 0, 49, 81, 48}) << 80
                                                   << "GS ( k QR print with no data stored" << 5;
        // The store command's length 103 covers its three bytes after the length pair plus the 100
        // data bytes, so the print command starts at 5 + 8 + 8 + 100 = 121, where the refusal is
        // reported.
        QByteArray wide = init + bytes({0x1D, '(', 'k', 3, 0, 49, 67, 16, 0x1D, '(', 'k', 103, 0, 49, 80, 48});
        wide.append(QByteArray(100, 'Q'));
        wide.append(bytes({0x1D, '(', 'k', 3, 0, 49, 81, 48}));
        QTest::newRow("QR wider than the roll") << wide << 58 << "QR code of 592 dots does not fit the 384-dot line"
                                                << 121;
    }

    void refusals()
    {
        QFETCH(QByteArray, stream);
        QFETCH(int, paper);
        QFETCH(QString, message);
        QFETCH(int, offset);
        // Each row must be refused with a DecodeError carrying exactly that message and byte
        // offset; decoding without an exception fails the row.
        try {
            EscPosDecoder::decode(stream, paper);
            QFAIL("the stream was accepted");
        } catch (const DecodeError &error) {
            QCOMPARE(error.message(), message);
            QCOMPARE(error.offset(), qint64(offset));
        }
    }

    void programRefusesWithoutDrawing()
    {
        QTemporaryDir folder;
        const QString input = folder.filePath(QStringLiteral("drawer.bin"));
        QFile file(input);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Offset 5 in the expected message counts the two prefix bytes, the two letters and the
        // newline before the refused command.
        file.write(bytes({0x1B, '@', 'H', 'i', 0x0A, 0x1B, 'p', 0, 25, 250}));
        file.close();
        QProcess process;
        const QString png = folder.filePath(QStringLiteral("out.png"));
        // Checks a refusal end to end through the tool: exit code 2, the decoder's message with
        // its offset as a whole line on standard error, and no PNG left behind.
        process.start(kProgram, {QStringLiteral("--paper"), QStringLiteral("58"), QStringLiteral("--output"), png, input});
        QVERIFY(process.waitForFinished(20000));
        QCOMPARE(process.exitCode(), 2);
        const QStringList errors = QString::fromUtf8(process.readAllStandardError()).split(QLatin1Char('\n'));
        QVERIFY2(errors.contains(QStringLiteral("escpos-render: refused: unsupported command ESC 0x70 at byte 5")),
                 qPrintable(errors.join(QLatin1Char('|'))));
        QVERIFY(!QFile::exists(png));
    }

    void programRendersAFile()
    {
        QTemporaryDir folder;
        const QString input = folder.filePath(QStringLiteral("report.bin"));
        QFile file(input);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The input comes from the receipt service itself, so the tool reads the same bytes the
        // service produces for 58 mm paper.
        file.write(ThermalPrinterService::textReceipt({QStringLiteral("Fecho de caixa"), QStringLiteral("Total 12,30 €")},
                                                      PrinterPaperSize::mm58));
        file.close();
        QProcess process;
        const QString png = folder.filePath(QStringLiteral("out.png"));
        const QString text = folder.filePath(QStringLiteral("out.txt"));
        process.start(kProgram, {QStringLiteral("--paper"), QStringLiteral("58"), QStringLiteral("--output"), png,
                                 QStringLiteral("--text"), text, input});
        QVERIFY(process.waitForFinished(20000));
        QCOMPARE(process.exitCode(), 0);
        const QImage image(png);
        QCOMPARE(image.width(), 464);
        // Only the first two transcript lines are compared, since the tool writes further lines
        // after the text.
        QCOMPARE(readLines(text).mid(0, 2), (QStringList{QStringLiteral("Fecho de caixa"), QStringLiteral("Total 12,30 €")}));
    }

    // Every document at both widths, printed like to a printer on the network.
    void receiptsOverLoopback_data()
    {
        QTest::addColumn<int>("millimetres");
        QTest::newRow("58") << 58;
        QTest::newRow("80") << 80;
    }

    void receiptsOverLoopback()
    {
        QFETCH(int, millimetres);
        QList<printing_samples::Receipt> receipts;
        // Keeps only the samples for this paper width, in their order, so job numbers 1, 2, …
        // match positions in the list.
        for (const auto &receipt : printing_samples::receipts()) {
            if (receipt.millimetres() == millimetres) {
                receipts.append(receipt);
            }
        }
        VirtualPrinter printer;
        // The tool is told how many receipts to expect; waitForFinished below relies on it exiting
        // after the last one.
        QVERIFY(printer.start(millimetres, static_cast<int>(receipts.size())));
        for (const auto &receipt : receipts) {
            const QByteArray stream = ThermalPrinterService::invoiceReceipt(receipt.invoice, receipt.language, receipt.paper);
            // Each write is awaited before the next starts, so the tool receives the receipts in
            // list order, matching the job numbers.
            QCoro::waitFor(PosNetworkPrinter::write(QStringLiteral("127.0.0.1:%1").arg(printer.port), stream));
        }
        QVERIFY(printer.process.waitForFinished(30000));
        QCOMPARE(printer.process.exitCode(), 0);

        for (int job = 1; job <= receipts.size(); ++job) {
            const auto &receipt = receipts.at(job - 1);
            const QImage image(printer.receipt(job, ".png"));
            QVERIFY2(!image.isNull(), qPrintable(receipt.fileName()));
            QCOMPARE(image.width(), millimetres == 58 ? 464 : 640);
            // The QR code read back from the PNG must equal the invoice's code, or be empty when
            // the invoice has none.
            QCOMPARE(readQr(image), receipt.invoice.qrCode.value_or(QString()));

            const QStringList printed = readLines(printer.receipt(job, ".txt"));
            if (millimetres == 58) {
                // At 58 mm the expected lines come from the formatter's layout: the QR marker line
                // shows as [QR], the total line is rebuilt as TOTAL <total> EUR, and other lines
                // lose trailing spaces.
                QStringList expected;
                const auto layout = PosInvoicePortugalTextFormatter::layout(receipt.invoice, receipt.language);
                for (qsizetype i = 0; i < layout.lines.size(); ++i) {
                    const QString &line = layout.lines.at(i);
                    if (line == QLatin1String(PosInvoicePortugalTextFormatter::kQrCodeMarker)) {
                        expected.append(QStringLiteral("[QR]"));
                    } else if (i == layout.totalLine) {
                        expected.append(QStringLiteral("TOTAL %1 EUR").arg(receipt.invoice.total));
                    } else {
                        expected.append(QString(line).remove(QRegularExpression(QStringLiteral(" +$"))));
                    }
                }
                QStringList actual = printed.mid(0, expected.size());
                // The printed total line is compared after collapsing its runs of spaces, so the
                // gap between label and amount does not matter; a negative totalLine leaves
                // nothing to adjust.
                if (layout.totalLine >= 0 && layout.totalLine < actual.size()) {
                    actual[layout.totalLine] = actual.at(layout.totalLine).simplified();
                }
                QCOMPARE(actual, expected);
            } else {
                QFile text(printer.receipt(job, ".txt"));
                QVERIFY(text.open(QIODevice::ReadOnly));
                // At 80 mm the whole transcript must match a stored golden file named after the
                // sample.
                QUENDA_COMPARE_GOLDEN(QStringLiteral(QUENDA_SOURCE_DIR "/tests/data/printing/") + receipt.fileName() +
                                          QStringLiteral(".txt"),
                                      text.readAll());
            }
            // Every transcript ends with eight empty lines and then [CUT]; mid takes the last nine
            // lines.
            QCOMPARE(printed.mid(printed.size() - 9), QStringList(8, QString()) << QStringLiteral("[CUT]"));
        }
    }
};

QTEST_MAIN(TestEscPosRender)
#include "tst_escpos_render.moc"
