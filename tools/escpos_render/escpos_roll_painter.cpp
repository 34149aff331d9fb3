/*
 * Draws a decoded roll onto a white image whose coordinates are printer dots, multiplied by the
 * scale. `paint` sizes the image by summing each line's `pitch`, then walks the lines in the same
 * order and advances the same amount per line. Each line goes to a text, QR or cut painter, all
 * sharing one `QPainter`. Text uses a bundled monospace font, loaded once.
 */
#include "escpos_roll_painter.h"

#include <qrencode.h>

#include <QFont>
#include <QMap>
#include <QFontDatabase>
#include <QPainter>
#include <QPen>

#include <algorithm>

namespace pos::escpos {

namespace {

// Blank paper above the first line and below the last, in dots; both are part of the image height.
constexpr int kTopMargin = 24;
constexpr int kBottomMargin = 32;
// Space a line feed adds below a line's characters (a 24-dot font A line advances 30 dots).
constexpr int kLineGap = 6;
// Vertical space a cut line takes; the dashed line is drawn at its middle.
constexpr int kCutHeight = 28;

// Vertical advance of a line, used both to size the image and to place the next line, so the two
// loops must agree. A text or QR line of height h advances h + 6, so a double-height font A line
// (48) advances 54. A cut always advances 28, whatever its height field holds.
int pitch(const RollLine &line)
{
    switch (line.kind) {
    case RollLine::Kind::qrCode:
        return line.height + kLineGap;
    case RollLine::Kind::cut:
        return kCutHeight;
    case RollLine::Kind::text:
        break;
    }
    return line.height + kLineGap;
}

QString monospaceFamily()
{
    // The lambda runs once for the process, so the fonts are registered only on first use. The
    // family comes from the first of the two files that loads; if neither loads, the generic
    // "monospace" family is used instead.
    static const QString family = [] {
        QString name;
        for (const char *file : {":/escpos_render/DejaVuSansMono.ttf", ":/escpos_render/DejaVuSansMono-Bold.ttf"}) {
            const int id = QFontDatabase::addApplicationFont(QLatin1String(file));
            if (id >= 0 && name.isEmpty()) {
                name = QFontDatabase::applicationFontFamilies(id).value(0);
            }
        }
        return name.isEmpty() ? QStringLiteral("monospace") : name;
    }();
    return family;
}

void paintText(QPainter &painter, const RollLine &line, int left, int top)
{
    const QString family = monospaceFamily();
    for (const RollGlyph &glyph : line.glyphs) {
        QFont font(family);
        // Pixel sizes of 20 and 15 sit inside the 24 and 17 dot cells of fonts A and B, leaving
        // room above and below the glyph.
        font.setPixelSize(glyph.fontB ? 15 : 20);
        font.setBold(glyph.bold);
        font.setStyleStrategy(QFont::PreferAntialias);
        const int baseWidth = glyph.fontB ? 9 : 12;
        const int baseHeight = glyph.fontB ? 17 : 24;
        painter.save();
        // Glyphs are bottom-aligned in the line: with a line height of 48 and a normal 24-dot
        // glyph, the glyph starts 24 dots below the line's top. Scaling after translating
        // stretches the glyph from its own cell corner, so double width fills the doubled cell.
        painter.translate(left + glyph.x, top + line.height - glyph.cellHeight());
        painter.scale(glyph.widthScale, glyph.heightScale);
        painter.setFont(font);
        // The rectangle is the unscaled cell widened by 2 dots on each side and not clipped, so a
        // glyph slightly wider than its cell still draws whole, centred on the cell.
        painter.drawText(QRectF(-2, 0, baseWidth + 4, baseHeight), Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextDontClip,
                         QString::fromUcs4(&glyph.character, 1));
        painter.restore();
    }
}

void paintQr(QPainter &painter, const RollLine &line, int left, int top)
{
    // Maps the decoder's error-correction letter to the libqrencode level.
    static const QMap<char, QRecLevel> levels = {
        {'L', QR_ECLEVEL_L}, {'M', QR_ECLEVEL_M}, {'Q', QR_ECLEVEL_Q}, {'H', QR_ECLEVEL_H}};
    // Version 0 lets libqrencode pick the smallest symbol that holds the payload in 8-bit mode.
    // The result is owned here and released with `QRcode_free` after drawing.
    QRcode *code = QRcode_encodeData(static_cast<int>(line.qrData.size()),
                                     reinterpret_cast<const unsigned char *>(line.qrData.constData()), 0,
                                     levels.value(line.errorCorrection));
    if (!code) {
        return; // the decoder has already checked the payload encodes
    }
    for (int y = 0; y < code->width; ++y) {
        for (int x = 0; x < code->width; ++x) {
            // Bit 0 of each module byte marks a dark module; each one fills a moduleSize ×
            // moduleSize square, offset by the line's left edge within the printable area.
            if (code->data[y * code->width + x] & 1) {
                painter.fillRect(left + line.x + x * line.moduleSize, top + y * line.moduleSize, line.moduleSize,
                                 line.moduleSize, Qt::black);
            }
        }
    }
    QRcode_free(code);
}

} // namespace

int RollPainter::paperDots(int paperMillimetres)
{
    // Any width other than 58 is treated as 80 mm.
    return paperMillimetres == 58 ? 464 : 640;
}

QImage RollPainter::paint(const Roll &roll, int scale)
{
    // Limits the image to 1–8 pixels per dot, whatever the caller passes.
    scale = std::clamp(scale, 1, 8);
    const int width = paperDots(roll.paperMillimetres);
    int height = kTopMargin + kBottomMargin;
    for (const RollLine &line : roll.lines) {
        height += pitch(line);
    }
    QImage image(width * scale, height * scale, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Everything below is drawn in dots; the painter's scale turns them into pixels.
    painter.scale(scale, scale);
    painter.setPen(Qt::black);

    // Centres the printable line on the paper: (640 − 576) / 2 = 32 dots at 80 mm, (464 − 384) / 2
    // = 40 at 58 mm.
    const int left = (width - roll.lineDots) / 2;
    int top = kTopMargin;
    for (const RollLine &line : roll.lines) {
        switch (line.kind) {
        case RollLine::Kind::text:
            paintText(painter, line, left, top);
            break;
        case RollLine::Kind::qrCode:
            paintQr(painter, line, left, top);
            break;
        case RollLine::Kind::cut: {
            QPen pen(QColor(150, 150, 150));
            pen.setStyle(Qt::DashLine);
            painter.setPen(pen);
            // The dashed line spans the full paper width, margins included, and the pen goes back
            // to black so the text that follows is drawn in black.
            painter.drawLine(0, top + kCutHeight / 2, width, top + kCutHeight / 2);
            painter.setPen(Qt::black);
            break;
        }
        }
        top += pitch(line);
    }
    // Ends painting so everything is drawn into the image before it is returned.
    painter.end();
    return image;
}

} // namespace pos::escpos
