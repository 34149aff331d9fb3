/*
 * Builds a receipt as raw ESC/POS bytes in m_bytes. initialize() must come first: it resets the
 * printer and the remembered state (alignment, bold, font, height) that applyStyle compares
 * against so that it sends only settings that change. text() and row() both end in put(), which
 * places each piece at an absolute dot position, applies its style and appends its text as
 * Windows-1252. qrCode, feed and cut append their commands directly. Geometry comes from the paper
 * size alone: 384 or 576 dots a line, split into twelfths for row columns, and the caller collects
 * the result with bytes().
 */
#include "printing/pos_escpos_generator.h"

#include "locale/pos_text.h"
#include "printing/pos_escpos_text.h"
#include "printing/pos_fixed_width_text.h"
#include "soap/pos_error.h"

#include <qrencode.h>

#include <algorithm>

namespace pos {

namespace {

constexpr int ESC = 0x1B;
constexpr int GS = 0x1D;
constexpr int FS = 0x1C;
constexpr int LF = 0x0A;

EscPosStyle makeStyle(bool bold, EscPosAlign align, std::optional<EscPosFont> font, int height, bool codeTable)
{
    EscPosStyle style;
    style.bold = bold;
    style.align = align;
    style.font = font;
    style.height = height;
    style.codeTable = codeTable;
    return style;
}

} // namespace

// plain() leaves the font unset and the code table off, so it prints in whatever font is current;
// every other preset selects font A or B and re-sends the code table.
EscPosStyle EscPosStyle::plain()
{
    return makeStyle(false, EscPosAlign::left, std::nullopt, 1, false);
}
EscPosStyle EscPosStyle::titleCenter()
{
    return makeStyle(true, EscPosAlign::center, EscPosFont::a, 1, true);
}
EscPosStyle EscPosStyle::center()
{
    return makeStyle(false, EscPosAlign::center, EscPosFont::a, 1, true);
}
EscPosStyle EscPosStyle::smallCenter()
{
    return makeStyle(false, EscPosAlign::center, EscPosFont::b, 1, true);
}
EscPosStyle EscPosStyle::left()
{
    return makeStyle(false, EscPosAlign::left, EscPosFont::a, 1, true);
}
EscPosStyle EscPosStyle::boldLeft()
{
    return makeStyle(true, EscPosAlign::left, EscPosFont::a, 1, true);
}
EscPosStyle EscPosStyle::right()
{
    return makeStyle(false, EscPosAlign::right, EscPosFont::a, 1, true);
}
EscPosStyle EscPosStyle::boldRight()
{
    return makeStyle(true, EscPosAlign::right, EscPosFont::a, 1, true);
}
EscPosStyle EscPosStyle::smallLeft()
{
    return makeStyle(false, EscPosAlign::left, EscPosFont::b, 1, true);
}
EscPosStyle EscPosStyle::smallBoldLeft()
{
    return makeStyle(true, EscPosAlign::left, EscPosFont::b, 1, true);
}
// Height 2 becomes GS ! 1 in applyStyle, doubling the height of the total line while its width
// stays normal.
EscPosStyle EscPosStyle::totalLabel()
{
    return makeStyle(true, EscPosAlign::left, EscPosFont::a, 2, true);
}
EscPosStyle EscPosStyle::totalAmount()
{
    return makeStyle(true, EscPosAlign::right, EscPosFont::a, 2, true);
}

EscPosGenerator::EscPosGenerator(PrinterPaperSize paper)
    : m_paper(paper)
{}

int EscPosGenerator::lineDots() const
{
    return m_paper == PrinterPaperSize::mm80 ? 576 : 384;
}

int EscPosGenerator::lineColumns(EscPosFont font) const
{
    if (m_paper == PrinterPaperSize::mm80) {
        return font == EscPosFont::a ? 48 : 64;
    }
    return font == EscPosFont::a ? 32 : 42;
}

int EscPosGenerator::charWidth(const EscPosStyle &style) const
{
    // A style without a font is measured in the current font, which is the one applyStyle leaves
    // selected for it.
    return style.font.value_or(m_font) == EscPosFont::a ? kFontAWidth : kFontBWidth;
}

int EscPosGenerator::columnStart(int unit) const
{
    // A column boundary lies one dot before the exact twelfth, so the end of the last column stays
    // on the line. On 58 mm, unit 6 gives 384·6/12−1 = 191 and unit 12 gives 383, the last dot.
    return unit == 0 ? 0 : lineDots() * unit / 12 - 1;
}

void EscPosGenerator::append(std::initializer_list<int> bytes)
{
    for (int byte : bytes) {
        // Only the low byte of each value is kept; callers that need larger numbers pass low and
        // high bytes separately, as put and qrCode do.
        m_bytes.append(static_cast<char>(byte & 0xFF));
    }
}

void EscPosGenerator::initialize()
{
    append({ESC, '@'});
    // ESC @ restores the printer's defaults, so the remembered state is reset to the same values;
    // otherwise a later style change could be skipped as already in effect.
    m_align = EscPosAlign::left;
    m_bold = false;
    m_font = EscPosFont::a;
    m_height = 1;
    append({ESC, 't', kCp1252Table});
}

void EscPosGenerator::setAlign(EscPosAlign align)
{
    if (align != m_align) {
        append({ESC, 'a', static_cast<int>(align)});
        m_align = align;
    }
}

void EscPosGenerator::applyStyle(const EscPosStyle &style)
{
    setAlign(style.align);
    if (style.bold != m_bold) {
        append({ESC, 'E', style.bold ? 1 : 0});
        m_bold = style.bold;
    }
    // ESC M 1 selects font B and 0 selects font A; a style without a font leaves both the printer
    // and m_font unchanged.
    if (style.font && *style.font != m_font) {
        append({ESC, 'M', *style.font == EscPosFont::b ? 1 : 0});
        m_font = *style.font;
    }
    // Heights outside 1 to 8 are clamped. GS ! takes the height minus one with zero in the width
    // bits, so width stays normal.
    const int height = std::clamp(style.height, 1, 8);
    if (height != m_height) {
        append({GS, '!', height - 1});
        m_height = height;
    }
}

void EscPosGenerator::put(const Segment &segment)
{
    // ESC $ sets the absolute print position in dots from the start of the line, low byte first.
    // Clamping keeps it on the line; for example, 384 on 58 mm becomes 383.
    const int position = std::clamp(segment.position, 0, lineDots() - 1);
    append({ESC, '$', position & 0xFF, (position >> 8) & 0xFF});
    applyStyle(segment.style);
    // FS . cancels Kanji character mode, so each following byte prints as one single-byte
    // character; the code table is then selected again when the style asks for it.
    append({FS, '.'});
    if (segment.style.codeTable) {
        append({ESC, 't', kCp1252Table});
    }
    m_bytes.append(PosEscPosText::toCp1252(segment.text));
}

void EscPosGenerator::text(const QString &text, const EscPosStyle &style)
{
    const QString ready = PosEscPosText::printable(text);
    const int columns = lineColumns(style.font.value_or(m_font));
    // Text that fits is sent as a single line unchanged; only longer text is word-wrapped,
    // measured in the columns of the style's font or, without one, the current font.
    const QStringList lines = ready.size() <= columns ? QStringList{ready} : PosFixedWidthText::wrap(ready, columns);
    for (const QString &line : lines) {
        put({0, line, style});
        append({LF});
    }
}

void EscPosGenerator::row(const QList<EscPosColumn> &columns, bool wrap)
{
    QList<EscPosColumn> rest;
    bool more = false;
    int unit = 0;
    for (const EscPosColumn &column : columns) {
        const int from = columnStart(unit);
        // Each column ends kColumnGap dots before the next one starts. On 58 mm a first column of
        // width 6 spans dots 0 to 186, which holds 186/12 = 15 characters of font A.
        const int to = columnStart(std::min(12, unit + column.width)) - kColumnGap;
        unit += column.width;

        QString text = PosEscPosText::printable(column.text);
        const int width = charWidth(column.style);
        const int fits = std::max(1, (to - from) / width);
        EscPosColumn next = column;
        next.text.clear();
        if (wrap && text.size() > fits) {
            // Breaks at the last blank at or before index fits; with no blank, or one only at
            // index 0, the text is cut hard at fits characters. For example, "Agua mineral sem
            // gas" with 15 fitting prints "Agua mineral" and carries "sem gas" to the next row.
            qsizetype cut = text.lastIndexOf(QLatin1Char(' '), fits);
            if (cut <= 0) {
                cut = fits;
            }
            next.text = text.mid(cut).trimmed();
            text = text.left(cut).trimmed();
            // Every column is carried to the next row, emptied when it has nothing left, so the
            // remaining pieces keep their column positions; recursion stops once no column has
            // text left over.
            more = more || !next.text.isEmpty();
        }
        rest.append(next);
        if (text.isEmpty()) {
            continue;
        }
        const int textDots = static_cast<int>(text.size()) * width;
        int position = from;
        if (column.style.align == EscPosAlign::right) {
            // Right and centre alignment are computed here in dots, not with ESC a. "12,50" in
            // font A is 60 dots wide, so in the column above it starts at 186 − 60 = 126; text
            // wider than its column would start before zero and is clamped to 0 below.
            position = to - textDots;
        } else if (column.style.align == EscPosAlign::center) {
            position = from + (to - from - textDots) / 2;
        }
        put({std::max(0, position), text, column.style});
    }
    append({LF});
    if (more) {
        row(rest, wrap);
    }
}

void EscPosGenerator::rule()
{
    const EscPosStyle style = EscPosStyle::plain();
    text(QString(lineColumns(m_font), QLatin1Char('-')), style);
}

void EscPosGenerator::shortRule()
{
    text(QString(24, QLatin1Char('-')), EscPosStyle::smallCenter());
}

int EscPosGenerator::fittingModuleSize(const QByteArray &payload, int moduleSize, int lineDots)
{
    QRcode *symbol = QRcode_encodeData(static_cast<int>(payload.size()),
                                       reinterpret_cast<const unsigned char *>(payload.constData()), 0, QR_ECLEVEL_L);
    if (!symbol) {
        return moduleSize;
    }
    const int modules = symbol->width;
    QRcode_free(symbol);
    int size = moduleSize;
    // Example: a symbol 25 modules wide at size 16 needs 400 dots, more than 384, so size 15 (375
    // dots) is returned. The size never drops below 1, even if the symbol is still wider than the
    // line.
    while (size > 1 && modules * size > lineDots) {
        --size;
    }
    return size;
}

void EscPosGenerator::qrCode(const QString &payload, int moduleSize)
{
    const QByteArray data = PosEscPosText::toLatin1(payload);
    // The stored length counts the payload plus the three bytes that follow pL pH in the store
    // command, and it must fit that two-byte length field.
    const int stored = static_cast<int>(data.size()) + 3;
    if (stored > 0xFFFF) {
        throw PosError(uiText("qrTooLongToPrint"));
    }
    const int size = fittingModuleSize(data, std::clamp(moduleSize, 1, 16), lineDots());
    append({ESC, 'a', 1});
    // ESC a 1 is sent unconditionally and the remembered alignment is updated to match, so the
    // next styled text re-sends its own alignment when it differs.
    m_align = EscPosAlign::center;
    append({GS, '(', 'k', 3, 0, 49, 67, size});
    append({GS, '(', 'k', 3, 0, 49, 69, 48});
    append({GS, '(', 'k', stored & 0xFF, (stored >> 8) & 0xFF, 49, 80, 48});
    m_bytes.append(data);
    append({GS, '(', 'k', 3, 0, 49, 81, 48});
}

void EscPosGenerator::feed(int lines)
{
    // ESC d takes a single byte, so the count is clamped to 0–255.
    append({ESC, 'd', std::clamp(lines, 0, 255)});
}

void EscPosGenerator::cut()
{
    append({LF, LF, LF, LF, LF, GS, 'V', 0});
}

} // namespace pos
