#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

class QVideoFrame;

namespace pos {

// Reads barcodes from camera frames with zxing-cpp. Formats are named as the scanner pages list them:
// "EAN-13", "EAN-8", "Code 39", "Code 128", "UPC-A", "UPC-E", "QR".
class BarcodeFrameDecoder
{
public:
    explicit BarcodeFrameDecoder(const QStringList &formats);

    // The format names this decoder knows.
    static QStringList knownFormats();

    // The first code of a non-blank text found in the picture (trimmed), or "" when there is none.
    QString decode(const QImage &image) const;
    // The frame's picture, as the camera hands it over; "" when it cannot be read.
    QString decode(const QVideoFrame &frame) const;
    // A frame's picture; null when the frame cannot be read.
    static QImage frameImage(const QVideoFrame &frame);

private:
    int m_formats = 0; // ZXing::BarcodeFormats as bits
};

} // namespace pos
