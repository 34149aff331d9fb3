#pragma once

#include "config/app_config.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace pos {

enum class EscPosAlign { left, center, right };
enum class EscPosFont { a, b };

// How a piece of receipt text prints. Width is always normal; a style without a font keeps the printer's
// current one, and a style with the code table selects Windows-1252 before its text.
struct EscPosStyle
{
    bool bold = false;
    EscPosAlign align = EscPosAlign::left;
    std::optional<EscPosFont> font;
    int height = 1;
    bool codeTable = false;

    static EscPosStyle plain();
    static EscPosStyle titleCenter();
    static EscPosStyle center();
    static EscPosStyle smallCenter();
    static EscPosStyle left();
    static EscPosStyle boldLeft();
    static EscPosStyle right();
    static EscPosStyle boldRight();
    static EscPosStyle smallLeft();
    static EscPosStyle smallBoldLeft();
    static EscPosStyle totalLabel();
    static EscPosStyle totalAmount();
};

// One column of a row: its width in twelfths of the printable line.
struct EscPosColumn
{
    QString text;
    int width = 6;
    EscPosStyle style;
};

// Composes the ESC/POS byte stream of a receipt. It remembers what the printer has been told (alignment,
// bold, font, height), so each text sends only the changes. Every command is built from explicit bytes:
// lengths and positions may contain zero bytes.
class EscPosGenerator
{
public:
    // Windows-1252 in the code-page table of Epson-compatible printers.
    static constexpr int kCp1252Table = 16;
    // Room left between a right-aligned column and the next one.
    static constexpr int kColumnGap = 5;
    static constexpr int kFontAWidth = 12;
    static constexpr int kFontBWidth = 9;

    explicit EscPosGenerator(PrinterPaperSize paper);

    PrinterPaperSize paper() const { return m_paper; }
    // Printable dots of a line: 384 on 58 mm, 576 on 80 mm.
    int lineDots() const;
    // Characters of a line in a font: 32 or 48 in font A, 42 or 64 in font B.
    int lineColumns(EscPosFont font) const;

    // ESC @, then Windows-1252 as the code table, so that even text in the plain style prints the
    // letters it was encoded for.
    void initialize();
    // Full-width text: words wrapped to the line of the style's font, each line sent on its own.
    void text(const QString &text, const EscPosStyle &style);
    // A line of columns whose widths add up to 12; text that does not fit its column continues in a
    // following row. With wrap false the text is never cut (the total row).
    void row(const QList<EscPosColumn> &columns, bool wrap = true);
    // Dashes across the line in the plain style and the current font.
    void rule();
    // 24 dashes, centred in font B.
    void shortRule();
    // ESC a 1 and the QR code (GS ( k): module size, error correction L, the payload stored and printed.
    // The module size shrinks when the symbol would be wider than the line.
    void qrCode(const QString &payload, int moduleSize);
    // ESC d n.
    void feed(int lines);
    // Five line feeds and a full cut.
    void cut();

    QByteArray bytes() const { return m_bytes; }

    // The module size at which a payload's symbol fits a line of so many dots (at most the one asked for).
    static int fittingModuleSize(const QByteArray &payload, int moduleSize, int lineDots);

private:
    struct Segment
    {
        int position;
        QString text;
        EscPosStyle style;
    };

    int charWidth(const EscPosStyle &style) const;
    int columnStart(int unit) const;
    void applyStyle(const EscPosStyle &style);
    void setAlign(EscPosAlign align);
    void put(const Segment &segment);
    void append(std::initializer_list<int> bytes);

    PrinterPaperSize m_paper;
    QByteArray m_bytes;
    EscPosAlign m_align = EscPosAlign::left;
    bool m_bold = false;
    EscPosFont m_font = EscPosFont::a;
    int m_height = 1;
};

} // namespace pos
