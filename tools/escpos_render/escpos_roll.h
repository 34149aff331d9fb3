#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <stdexcept>

namespace pos::escpos {

// One character on the paper, at its final horizontal position in dots from the left edge of the
// printable line.
struct RollGlyph
{
    int x = 0;
    char32_t character = U' ';
    bool bold = false;
    bool fontB = false;
    int widthScale = 1;
    int heightScale = 1;

    int cellWidth() const { return (fontB ? 9 : 12) * widthScale; }
    int cellHeight() const { return (fontB ? 17 : 24) * heightScale; }
};

// One printed line of the roll: text, a QR code or the cut.
struct RollLine
{
    enum class Kind { text, qrCode, cut };

    Kind kind = Kind::text;
    QList<RollGlyph> glyphs;
    // Height of the printed content in dots (a text line's tallest cell, a QR code's side).
    int height = 0;
    // A QR code: its payload as stored, module size, error correction ('L', 'M', 'Q', 'H'), left edge.
    QByteArray qrData;
    int moduleSize = 0;
    char errorCorrection = 'L';
    int x = 0;
};

// The paper roll an ESC/POS stream prints.
struct Roll
{
    int paperMillimetres = 80;
    int lineDots = 576;
    QList<RollLine> lines;

    // Each line as text: characters set in the columns of their font, a QR code as "[QR]", the cut as
    // "[CUT]".
    QStringList transcript() const;
    // The payloads of the QR codes, in order.
    QList<QByteArray> qrPayloads() const;
};

// A stream the printer would not print as intended.
class DecodeError : public std::runtime_error
{
public:
    DecodeError(const QString &message, qint64 offset);

    QString message() const { return m_message; }
    qint64 offset() const { return m_offset; }

private:
    QString m_message;
    qint64 m_offset;
};

// Interprets the commands the receipt composer uses: ESC @ (initialise), ESC $ (absolute position),
// ESC a (alignment), ESC E (bold), ESC M (font A or B), GS ! (character size), ESC t (code table:
// 0 PC437 for ASCII, 16 Windows-1252), FS . (Kanji off), text, LF, ESC d (feed), GS V (cut) and
// GS ( k (QR code: model, module size, error correction, store, print). Anything else is refused with
// a DecodeError naming the command and its offset.
class EscPosDecoder
{
public:
    // A 58 mm roll prints 384 dots a line, an 80 mm roll 576.
    static Roll decode(const QByteArray &stream, int paperMillimetres);
    static int lineDots(int paperMillimetres);
};

} // namespace pos::escpos
