// Camera decoding: barcodes drawn with zxing-cpp's writer, then placed in a 1280 × 720 frame scaled,
// rotated and with noise, go through the scanner's frame path (a QVideoFrame as the camera sink hands
// it over) and come out as the code; the formats a page does not list are not read. Without a camera
// the scanner says so.
#include "locale/pos_text.h"
#include "media/barcode_frame_decoder.h"
#include "media/barcode_scanner_state.h"

#include <QGuiApplication>
#include <QPainter>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>
#include <QVideoFrame>
#include <QVideoFrameFormat>

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <cstring>

using namespace pos;

namespace {

// Formats passed to the scanner in readsFrames and to the decoder in some
// unlistedFormatsAreNotRead rows; it has QR but not EAN-8, so those two formats tell it apart from
// generalFormats.
const QStringList stockFormats{"EAN-13", "Code 39", "Code 128", "UPC-A", "UPC-E", "QR"};
// The other format set: EAN-8 but no QR, the reverse of stockFormats.
const QStringList generalFormats{"EAN-13", "EAN-8", "Code 39", "Code 128", "UPC-A", "UPC-E"};

ZXing::BarcodeFormat zxingFormat(const QString &name)
{
    // Maps the page-facing format names to zxing-cpp formats; a name not in the table makes
    // QHash::value return a default-constructed BarcodeFormat.
    static const QHash<QString, ZXing::BarcodeFormat> formats{
        {"EAN-13", ZXing::BarcodeFormat::EAN13},   {"EAN-8", ZXing::BarcodeFormat::EAN8},
        {"Code 39", ZXing::BarcodeFormat::Code39}, {"Code 128", ZXing::BarcodeFormat::Code128},
        {"UPC-A", ZXing::BarcodeFormat::UPCA},     {"UPC-E", ZXing::BarcodeFormat::UPCE},
        {"QR", ZXing::BarcodeFormat::QRCode}};
    return formats.value(name);
}

// The symbol as the writer draws it, black on white.
QImage drawSymbol(const QString &format, const QString &text)
{
    // QR gets a 200 × 200 request, linear codes a wide 300 × 120 one; the matrix size the writer
    // returns, not the request, sets the image size.
    const bool square = format == u"QR";
    const ZXing::BitMatrix matrix = ZXing::MultiFormatWriter(zxingFormat(format))
                                        .setMargin(10)
                                        .encode(text.toStdString(), square ? 200 : 300, square ? 200 : 120);
    QImage image(matrix.width(), matrix.height(), QImage::Format_RGB32);
    for (int y = 0; y < matrix.height(); ++y) {
        for (int x = 0; x < matrix.width(); ++x) {
            // Each set module becomes a black pixel, every other pixel white.
            image.setPixel(x, y, matrix.get(x, y) ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
        }
    }
    return image;
}

// A camera picture: a grey 1280 × 720 scene with the symbol scaled and turned in it, and noise.
QImage scene(const QImage &symbol, double scale, double degrees, int noise)
{
    QImage frame(1280, 720, QImage::Format_RGB32);
    frame.fill(qRgb(150, 150, 145));
    QPainter painter(&frame);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Transforms apply in reverse to drawn points: the symbol is scaled, then rotated about the
    // origin, then moved to the frame centre. Drawing at minus half its size therefore centres it
    // at (640, 360), e.g. a 300 × 120 symbol at scale 2.5 spans 750 × 300 before turning.
    painter.translate(640, 360);
    painter.rotate(degrees);
    painter.scale(scale, scale);
    painter.drawImage(QPointF(-symbol.width() / 2.0, -symbol.height() / 2.0), symbol);
    painter.end();
    // A fixed seed gives the same noise on every run, so a failing row stays reproducible.
    QRandomGenerator random(42);
    for (int y = 0; y < frame.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(frame.scanLine(y));
        for (int x = 0; x < frame.width(); ++x) {
            // bounded(-noise, noise + 1) has an exclusive upper end, so noise 30 adds a value from
            // -30 to 30; noise 0 skips the generator.
            const int delta = noise ? random.bounded(-noise, noise + 1) : 0;
            // Pixels are reduced to grey before noise and clamped, so a black module at -30 stays
            // 0 and white at +30 stays 255.
            const int value = std::clamp(qGray(line[x]) + delta, 0, 255);
            line[x] = qRgb(value, value, value);
        }
    }
    return frame;
}

// The picture as the camera's sink hands it over: a mapped BGRX frame.
QVideoFrame videoFrame(const QImage &image)
{
    // On little-endian machines an RGB32 pixel sits in memory as B, G, R, X bytes, which is the
    // BGRX8888 layout, so rows copy byte for byte.
    QVideoFrame frame(QVideoFrameFormat(image.size(), QVideoFrameFormat::Format_BGRX8888));
    if (!frame.map(QVideoFrame::WriteOnly)) {
        // A frame that cannot be mapped comes back invalid; readsFrames checks isValid before
        // using it.
        return QVideoFrame();
    }
    for (int y = 0; y < image.height(); ++y) {
        // Copied row by row because the frame's bytesPerLine may include padding past width × 4
        // bytes.
        std::memcpy(frame.bits(0) + y * frame.bytesPerLine(0), image.constScanLine(y), size_t(image.width()) * 4);
    }
    frame.unmap();
    return frame;
}

} // namespace

// Runs each camera-path case: the scanner's signal path, the decoder's format filter, inactivity,
// and the missing-camera state.
class TestBarcodeFrames : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once before every test, so noCamera can expect cameraAvailable to be false.
    void initTestCase() { BarcodeScannerState::setCamerasHidden(true); }

    void readsFrames_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("scale");
        QTest::addColumn<double>("degrees");
        QTest::addColumn<int>("noise");
        QTest::newRow("EAN-13 plain") << "EAN-13"
                                      << "4006381333931" << 1.0 << 0.0 << 0;
        QTest::newRow("EAN-13 large, tilted, noisy") << "EAN-13"
                                                     << "5601234999990" << 2.5 << 8.0 << 30;
        QTest::newRow("EAN-13 upside down") << "EAN-13"
                                            << "4006381333931" << 1.5 << 180.0 << 10;
        QTest::newRow("UPC-A turned a quarter") << "UPC-A"
                                                << "036000291452" << 2.0 << 90.0 << 10;
        QTest::newRow("UPC-E small") << "UPC-E"
                                     << "04252614" << 0.9 << 0.0 << 10;
        QTest::newRow("Code 39") << "Code 39"
                                 << "QUENDA-39" << 1.8 << -5.0 << 20;
        QTest::newRow("Code 128") << "Code 128"
                                  << "ARROZ1/560987" << 2.0 << 3.0 << 20;
        QTest::newRow("QR turned") << "QR"
                                   << "560987600001" << 2.0 << 30.0 << 25;
    }

    // Builds the frame first, then a fresh active scanner restricted to stockFormats, and feeds it
    // one frame.
    void readsFrames()
    {
        QFETCH(QString, format);
        QFETCH(QString, text);
        QFETCH(double, scale);
        QFETCH(double, degrees);
        QFETCH(int, noise);
        const QVideoFrame frame = videoFrame(scene(drawSymbol(format, text), scale, degrees, noise));
        QVERIFY(frame.isValid());

        BarcodeScannerState scanner;
        scanner.setFormats(stockFormats);
        scanner.setActive(true);
        // The spy must exist before processFrame, or an emission during that call would go
        // unrecorded.
        QSignalSpy detected(&scanner, &BarcodeScannerState::detected);
        scanner.processFrame(frame);
        // Waits up to 10 s in the event loop, allowing the detected signal to arrive after
        // processFrame returns.
        QVERIFY(detected.wait(10000));
        // The first argument of the first emission must be exactly the encoded text.
        QCOMPARE(detected.constFirst().constFirst().toString(), text);
        QVERIFY(!scanner.preview().isNull());
    }

    void unlistedFormatsAreNotRead_data()
    {
        QTest::addColumn<QStringList>("formats");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("read");
        QTest::newRow("QR on the general scanner") << generalFormats << "QR"
                                                   << "560987600001" << false;
        QTest::newRow("EAN-8 on the stock scanner") << stockFormats << "EAN-8"
                                                    << "96385074" << false;
        QTest::newRow("EAN-8 on the general scanner") << generalFormats << "EAN-8"
                                                      << "96385074" << true;
    }

    void unlistedFormatsAreNotRead()
    {
        QFETCH(QStringList, formats);
        QFETCH(QString, format);
        QFETCH(QString, text);
        QFETCH(bool, read);
        const QVideoFrame frame = videoFrame(scene(drawSymbol(format, text), 1.5, 0.0, 5));
        // Calls the decoder directly, with no scanner or signal; an empty QString is the expected
        // result when the format is not listed.
        QCOMPARE(BarcodeFrameDecoder(formats).decode(frame), read ? text : QString());
    }

    void inactiveScannerIgnoresFrames()
    {
        BarcodeScannerState scanner;
        scanner.setFormats(stockFormats);
        QSignalSpy detected(&scanner, &BarcodeScannerState::detected);
        scanner.processFrame(videoFrame(scene(drawSymbol("EAN-13", "4006381333931"), 1.0, 0.0, 0)));
        // setActive is never called, so no detected signal may arrive within 500 ms.
        QVERIFY(!detected.wait(500));
    }

    void noCamera()
    {
        BarcodeScannerState scanner;
        scanner.setActive(true);
        QVERIFY(!scanner.cameraAvailable());
        QVERIFY(!scanner.torchAvailable());
        QVERIFY(!scanner.canSwitchCamera());
        // The message must equal the localized noCamera text; the next check guards against that
        // lookup itself yielding an empty string.
        QCOMPARE(scanner.message(), PosText::current().ui(QStringLiteral("noCamera")));
        QVERIFY(!scanner.message().isEmpty());
    }
};

int main(int argc, char **argv)
{
    // QSignalSpy::wait runs an event loop, which needs this application object to exist.
    QGuiApplication app(argc, argv);
    TestBarcodeFrames test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_barcode_frames.moc"
