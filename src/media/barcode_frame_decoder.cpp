/*
 * Turns frame images into barcode text with zxing-cpp. The constructor keeps the chosen display
 * names as ZXing format bits. Each decode converts the image to 8-bit grey, reads at most one
 * symbol of those formats, and returns its trimmed text.
 */
#include "media/barcode_frame_decoder.h"

#include <QVideoFrame>

// Result::text() as UTF-8.
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

#include <utility>

namespace pos {

namespace {

// Display names paired with ZXing formats; knownFormats lists them in this order.
const std::pair<const char *, ZXing::BarcodeFormat> formatNames[] = {
    {"EAN-13", ZXing::BarcodeFormat::EAN13},   {"EAN-8", ZXing::BarcodeFormat::EAN8},
    {"Code 39", ZXing::BarcodeFormat::Code39}, {"Code 128", ZXing::BarcodeFormat::Code128},
    {"UPC-A", ZXing::BarcodeFormat::UPCA},     {"UPC-E", ZXing::BarcodeFormat::UPCE},
    {"QR", ZXing::BarcodeFormat::QRCode},
};

} // namespace

BarcodeFrameDecoder::BarcodeFrameDecoder(const QStringList &formats)
{
    // Names not in the table are ignored. When no name is known, m_formats stays 0 and decode
    // always returns an empty string.
    for (const auto &[name, format] : formatNames) {
        if (formats.contains(QLatin1String(name))) {
            m_formats |= static_cast<int>(format);
        }
    }
}

QStringList BarcodeFrameDecoder::knownFormats()
{
    QStringList names;
    for (const auto &entry : formatNames) {
        names.append(QLatin1String(entry.first));
    }
    return names;
}

QString BarcodeFrameDecoder::decode(const QImage &image) const
{
    if (image.isNull() || m_formats == 0) {
        return QString();
    }
    // ZXing reads luminance only. The stride passed below is bytesPerLine because rows can be
    // padded beyond the width.
    const QImage grey =
        image.format() == QImage::Format_Grayscale8 ? image : image.convertToFormat(QImage::Format_Grayscale8);
    const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(), ZXing::ImageFormat::Lum,
                                static_cast<int>(grey.bytesPerLine()));
    ZXing::DecodeHints hints;
    ZXing::BarcodeFormats wanted;
    for (const auto &entry : formatNames) {
        if (m_formats & static_cast<int>(entry.second)) {
            wanted |= entry.second;
        }
    }
    hints.setFormats(wanted);
    // Tries harder and also tries rotated images, at the cost of decode time.
    hints.setTryHarder(true);
    hints.setTryRotate(true);
    // One symbol per frame: asking zxing-cpp 1.4 for several makes it compare partial linear results,
    // which its Debian build asserts on.
    hints.setMaxNumberOfSymbols(1);
    const ZXing::Result result = ZXing::ReadBarcode(view, hints);
    return result.isValid() ? QString::fromStdString(result.text()).trimmed() : QString();
}

QImage BarcodeFrameDecoder::frameImage(const QVideoFrame &frame)
{
    if (!frame.isValid()) {
        return QImage();
    }
    return frame.toImage();
}

QString BarcodeFrameDecoder::decode(const QVideoFrame &frame) const
{
    return decode(frameImage(frame));
}

} // namespace pos
