/*
 * Decodes an ESC/POS byte stream into a Roll of text lines, QR code lines and cuts, positioned in
 * printer dots. Decoder walks the stream once. Printable bytes become glyphs in a pending line. LF
 * (0x0A), ESC d and a wrap at the right edge flush that pending line into a RollLine. ESC (0x1B),
 * GS (0x1D) and FS (0x1C) go to handlers that change the print state or append cut and QR lines.
 * Every byte or command outside the handled set throws DecodeError at the offset of the command's
 * first byte, so no partial roll comes back. EscPosDecoder::decode is the entry point;
 * Roll::transcript and Roll::qrPayloads read the finished roll.
 */
#include "escpos_roll.h"

#include <qrencode.h>

#include <QMap>

#include <algorithm>
#include <array>

namespace pos::escpos {

namespace {

// Windows-1252 bytes 0x80 to 0x9F; 0 where the table leaves the byte undefined.
constexpr std::array<char32_t, 32> kCp1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The two ESC t values the decoder accepts; any other code table is refused.
constexpr int kCodeTablePc437 = 0;
constexpr int kCodeTableCp1252 = 16;

// Low eight bits as two uppercase hex digits, e.g. 27 gives "1B" and 10 gives "0A", for error
// messages.
QString hexByte(int byte)
{
    return QStringLiteral("%1").arg(byte & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
}

// A single-use pass over one stream. It holds only a reference to the bytes, so the stream must
// outlive it; decode() builds and runs it within one expression.
class Decoder
{
public:
    Decoder(const QByteArray &stream, int paper)
        : m_stream(stream)
    {
        m_roll.paperMillimetres = paper;
        // Every horizontal limit used below (ESC $, wrapping, alignment, QR fit) is measured
        // against this dot count.
        m_roll.lineDots = EscPosDecoder::lineDots(paper);
    }

    // Consumes the stream from m_at to the end. A trailing line without LF is still flushed, so
    // "ABC" alone yields one text line.
    Roll run()
    {
        while (m_at < m_stream.size()) {
            // Kept so that every error inside this command reports the offset of its first byte,
            // not the byte where the decoder stopped.
            const qint64 start = m_at;
            const int byte = next(start, QStringLiteral("text"));
            switch (byte) {
            case 0x0A:
                newLine();
                break;
            case 0x1B:
                escape(start);
                break;
            case 0x1D:
                groupSeparator(start);
                break;
            case 0x1C:
                fileSeparator(start);
                break;
            default:
                // Other C0 control bytes and DEL are refused; all remaining bytes, including 0x80
                // and above, go to character().
                if (byte < 0x20 || byte == 0x7F) {
                    throw DecodeError(QStringLiteral("unsupported control byte 0x%1").arg(hexByte(byte)), start);
                }
                character(byte, start);
            }
        }
        if (!m_pending.isEmpty()) {
            newLine();
        }
        return m_roll;
    }

private:
    // Returns the next byte as 0 to 255 and advances. At the end of the stream it throws, naming
    // the command, e.g. a stream ending right after ESC gives "stream ends inside ESC" at the
    // ESC's offset.
    int next(qint64 commandStart, const QString &command)
    {
        if (m_at >= m_stream.size()) {
            throw DecodeError(QStringLiteral("stream ends inside %1").arg(command), commandStart);
        }
        return static_cast<unsigned char>(m_stream.at(m_at++));
    }

    // ESC @ restores the print state to its defaults and discards any pending glyphs without
    // emitting them. Lines already in the roll, the read position and m_lineAlign are left as they
    // are.
    void reset()
    {
        m_pending.clear();
        m_x = 0;
        m_align = 0;
        m_bold = false;
        m_fontB = false;
        m_widthScale = 1;
        m_heightScale = 1;
        m_codeTable = kCodeTablePc437;
        m_moduleSize = 3;
        m_errorCorrection = 'L';
        m_qrData.clear();
        m_qrStored = false;
    }

    void escape(qint64 start)
    {
        const int command = next(start, QStringLiteral("ESC"));
        const QString name = QStringLiteral("ESC %1").arg(QChar(command));
        switch (command) {
        case '@':
            reset();
            return;
        case '$': {
            const int low = next(start, name);
            const int high = next(start, name);
            // Little-endian dot position, e.g. bytes 0x40 0x01 give 64 + 256 = 320; it must lie
            // inside the line and sets where the next glyph starts.
            const int position = low + high * 256;
            if (position >= m_roll.lineDots) {
                throw DecodeError(
                    QStringLiteral("ESC $ position %1 is beyond the %2-dot line").arg(position).arg(m_roll.lineDots),
                    start);
            }
            m_x = position;
            return;
        }
        case 'a': {
            const int n = next(start, name);
            // Accepts 0 to 2 or the characters '0' to '2'; '1' and 1 both mean centred, and
            // anything else throws.
            if (n > 2 && (n < '0' || n > '2')) {
                throw DecodeError(QStringLiteral("ESC a with unknown alignment %1").arg(n), start);
            }
            const int align = n >= '0' ? n - '0' : n;
            // A line takes the alignment in force when its first glyph is placed; a change in the
            // middle of a line applies from the next line on, through newLine().
            if (m_pending.isEmpty()) {
                m_lineAlign = align;
            }
            m_align = align;
            return;
        }
        case 'E':
            // Only the lowest bit of the parameter counts, so 0x01 and 0xFF both turn bold on.
            m_bold = (next(start, name) & 1) != 0;
            return;
        case 'M': {
            const int n = next(start, name);
            if (n != 0 && n != 1 && n != '0' && n != '1') {
                throw DecodeError(QStringLiteral("ESC M with unknown font %1").arg(n), start);
            }
            m_fontB = n == 1 || n == '1';
            return;
        }
        case 't': {
            const int n = next(start, name);
            if (n != kCodeTablePc437 && n != kCodeTableCp1252) {
                throw DecodeError(QStringLiteral("ESC t selects code table %1, which is not supported "
                                                 "(0 PC437 and 16 Windows-1252 are)")
                                      .arg(n),
                                  start);
            }
            m_codeTable = n;
            return;
        }
        case 'd': {
            // ESC d n emits n lines, the empty ones at the current font's height; n = 0 emits
            // none.
            const int lines = next(start, name);
            for (int i = 0; i < lines; ++i) {
                newLine();
            }
            return;
        }
        default:
            throw DecodeError(QStringLiteral("unsupported command ESC 0x%1").arg(hexByte(command)), start);
        }
    }

    void groupSeparator(qint64 start)
    {
        const int command = next(start, QStringLiteral("GS"));
        const QString name = QStringLiteral("GS %1").arg(QChar(command));
        switch (command) {
        case '!': {
            const int n = next(start, name);
            // Bits 4 to 6 give the width and bits 0 to 2 the height, each plus one, so 1 to 8;
            // bits 3 and 7 must be clear, e.g. 0x11 gives width 2 and height 2.
            if ((n & 0x88) != 0) {
                throw DecodeError(QStringLiteral("GS ! with unknown size 0x%1").arg(hexByte(n)), start);
            }
            m_widthScale = ((n >> 4) & 0x07) + 1;
            m_heightScale = (n & 0x07) + 1;
            return;
        }
        case 'V': {
            const int m = next(start, name);
            // Modes 65 and 66 carry one more byte, which is read and ignored; modes 0, 1, 48 and
            // 49 carry none.
            if (m == 65 || m == 66) {
                next(start, name);
            } else if (m != 0 && m != 1 && m != 48 && m != 49) {
                throw DecodeError(QStringLiteral("GS V with unknown cut mode %1").arg(m), start);
            }
            // Pending text is flushed first, so the cut follows it in the roll.
            if (!m_pending.isEmpty()) {
                newLine();
            }
            RollLine line;
            line.kind = RollLine::Kind::cut;
            m_roll.lines.append(line);
            return;
        }
        case '(': {
            const int function = next(start, name);
            if (function != 'k') {
                throw DecodeError(QStringLiteral("unsupported command GS ( 0x%1").arg(hexByte(function)), start);
            }
            symbol(start);
            return;
        }
        default:
            throw DecodeError(QStringLiteral("unsupported command GS 0x%1").arg(hexByte(command)), start);
        }
    }

    void fileSeparator(qint64 start)
    {
        // FS . is accepted and changes nothing; every other FS command is refused.
        const int command = next(start, QStringLiteral("FS"));
        if (command != '.') {
            throw DecodeError(QStringLiteral("unsupported command FS 0x%1").arg(hexByte(command)), start);
        }
    }

    // GS ( k pL pH cn fn [parameters]: the 2D symbol functions, of which the QR code (cn 49) is known.
    void symbol(qint64 start)
    {
        const QString name = QStringLiteral("GS ( k");
        const int low = next(start, name);
        const int high = next(start, name);
        // The announced length counts cn and fn as well, so it must be at least 2. The whole block
        // is checked against the stream end before it is consumed.
        const int length = low + high * 256;
        if (length < 2) {
            throw DecodeError(QStringLiteral("GS ( k with a parameter length of %1").arg(length), start);
        }
        if (m_at + length > m_stream.size()) {
            throw DecodeError(QStringLiteral("stream ends inside GS ( k (%1 parameter bytes announced)").arg(length),
                              start);
        }
        const QByteArray parameters = m_stream.mid(m_at, length);
        m_at += length;
        const int symbolKind = static_cast<unsigned char>(parameters.at(0));
        const int function = static_cast<unsigned char>(parameters.at(1));
        if (symbolKind != 49) {
            throw DecodeError(QStringLiteral("GS ( k for symbol %1 is not supported (only QR codes, 49)").arg(symbolKind),
                              start);
        }
        const QByteArray rest = parameters.mid(2);
        // Requires exactly one byte after fn and returns it as 0 to 255.
        const auto single = [&](const char *what) {
            if (rest.size() != 1) {
                throw DecodeError(QStringLiteral("GS ( k %1 with %2 parameter bytes").arg(QLatin1String(what)).arg(rest.size()),
                                  start);
            }
            return static_cast<int>(static_cast<unsigned char>(rest.at(0)));
        };
        switch (function) {
        case 65: // model
            // The model byte is checked but not kept; it does not change how the code is drawn.
            if (rest.size() != 2 || (rest.at(0) != 49 && rest.at(0) != 50)) {
                throw DecodeError(QStringLiteral("GS ( k QR model with unknown parameters"), start);
            }
            return;
        case 67: { // module size
            const int size = single("module size");
            if (size < 1 || size > 16) {
                throw DecodeError(QStringLiteral("GS ( k QR module size %1 is outside 1 to 16").arg(size), start);
            }
            m_moduleSize = size;
            return;
        }
        case 69: { // error correction
            const int level = single("error correction");
            if (level < 48 || level > 51) {
                throw DecodeError(QStringLiteral("GS ( k QR error correction %1 is outside 48 to 51").arg(level), start);
            }
            // 48 to 51 index into "LMQH", e.g. 50 selects 'Q'.
            m_errorCorrection = "LMQH"[level - 48];
            return;
        }
        case 80: // store
            if (rest.isEmpty() || rest.at(0) != 48) {
                throw DecodeError(QStringLiteral("GS ( k QR store without m = 48"), start);
            }
            // Replaces any earlier payload; it stays stored for later prints until ESC @.
            m_qrData = rest.mid(1);
            m_qrStored = true;
            return;
        case 81: // print
            if (single("print") != 48) {
                throw DecodeError(QStringLiteral("GS ( k QR print without m = 48"), start);
            }
            printQr(start);
            return;
        default:
            throw DecodeError(QStringLiteral("GS ( k QR function %1 is not supported").arg(function), start);
        }
    }

    // Needs a stored, non-empty payload. libqrencode is called with version 0, which lets it
    // choose the smallest version that fits. The code's width times the module size gives the side
    // in dots, e.g. 25 modules at size 3 make 75 dots. The line keeps the payload rather than the
    // matrix, and centring on a 576-dot line puts it at (576 − 75) / 2 = 250.
    void printQr(qint64 start)
    {
        if (!m_qrStored || m_qrData.isEmpty()) {
            throw DecodeError(QStringLiteral("GS ( k QR print with no data stored"), start);
        }
        // Pending text is emitted first so that the QR code comes after it in the roll.
        if (!m_pending.isEmpty()) {
            newLine();
        }
        static const QMap<char, QRecLevel> levels = {
            {'L', QR_ECLEVEL_L}, {'M', QR_ECLEVEL_M}, {'Q', QR_ECLEVEL_Q}, {'H', QR_ECLEVEL_H}};
        QRcode *code = QRcode_encodeData(static_cast<int>(m_qrData.size()),
                                         reinterpret_cast<const unsigned char *>(m_qrData.constData()), 0,
                                         levels.value(m_errorCorrection));
        if (!code) {
            throw DecodeError(QStringLiteral("QR payload of %1 bytes cannot be encoded").arg(m_qrData.size()), start);
        }
        const int side = code->width * m_moduleSize;
        QRcode_free(code);
        if (side > m_roll.lineDots) {
            throw DecodeError(QStringLiteral("QR code of %1 dots does not fit the %2-dot line")
                                  .arg(side)
                                  .arg(m_roll.lineDots),
                              start);
        }
        RollLine line;
        line.kind = RollLine::Kind::qrCode;
        line.qrData = m_qrData;
        line.moduleSize = m_moduleSize;
        line.errorCorrection = m_errorCorrection;
        line.height = side;
        line.x = m_align == 1 ? (m_roll.lineDots - side) / 2 : m_align == 2 ? m_roll.lineDots - side : 0;
        m_roll.lines.append(line);
        m_x = 0;
        // The next text starts a fresh line at x 0 with the alignment now in force.
        m_lineAlign = m_align;
    }

    // Bytes from 0xA0 up keep their own value as the code point. Bytes 0x80 to 0x9F are looked up
    // in the table, and its zero entries throw. Any byte of 0x80 or above throws under the PC437
    // table.
    void character(int byte, qint64 start)
    {
        char32_t c = static_cast<char32_t>(byte);
        if (byte >= 0x80) {
            if (m_codeTable != kCodeTableCp1252) {
                throw DecodeError(
                    QStringLiteral("byte 0x%1 in code table %2, where only ASCII is supported").arg(hexByte(byte)).arg(m_codeTable),
                    start);
            }
            if (byte < 0xA0) {
                c = kCp1252High[byte - 0x80];
                if (c == 0) {
                    throw DecodeError(QStringLiteral("byte 0x%1 is not a Windows-1252 character").arg(hexByte(byte)),
                                      start);
                }
            }
        }
        RollGlyph glyph;
        glyph.character = c;
        glyph.bold = m_bold;
        glyph.fontB = m_fontB;
        glyph.widthScale = m_widthScale;
        glyph.heightScale = m_heightScale;
        // Wraps before placing: a glyph that would pass the right edge starts a new line at x 0,
        // so no glyph extends beyond lineDots unless it is wider than the line.
        if (m_x + glyph.cellWidth() > m_roll.lineDots) {
            newLine(); // the printer wraps a line that runs past the right edge
        }
        // The first glyph of a line fixes that line's alignment.
        if (m_pending.isEmpty()) {
            m_lineAlign = m_align;
        }
        glyph.x = m_x;
        m_pending.append(glyph);
        m_x += glyph.cellWidth();
    }

    // An empty line is as tall as a normal-size space in the current font. A line with glyphs
    // takes the tallest glyph's height and shifts every glyph by the free space: all of it for
    // right alignment, half for centred, e.g. 576 dots with text ending at 120 shifts centred
    // glyphs by 228.
    void newLine()
    {
        RollLine line;
        line.kind = RollLine::Kind::text;
        line.height = RollGlyph{0, U' ', false, m_fontB, 1, 1}.cellHeight();
        if (!m_pending.isEmpty()) {
            int extent = 0;
            int height = 0;
            for (const RollGlyph &glyph : m_pending) {
                extent = std::max(extent, glyph.x + glyph.cellWidth());
                height = std::max(height, glyph.cellHeight());
            }
            // Clamped at zero so that text ending past the edge, after ESC $, is never shifted
            // left.
            const int free = std::max(0, m_roll.lineDots - extent);
            const int shift = m_lineAlign == 1 ? free / 2 : m_lineAlign == 2 ? free : 0;
            for (RollGlyph &glyph : m_pending) {
                glyph.x += shift;
            }
            line.glyphs = m_pending;
            line.height = height;
        }
        m_roll.lines.append(line);
        m_pending.clear();
        m_x = 0;
        m_lineAlign = m_align;
    }

    const QByteArray &m_stream;
    // Offset of the next unread byte in m_stream.
    qint64 m_at = 0;
    Roll m_roll;
    // Glyphs of the line being built, already at their unshifted x positions; alignment is applied
    // only when the line is flushed.
    QList<RollGlyph> m_pending;
    int m_x = 0;
    // m_align is the alignment in force; m_lineAlign is the one fixed for the line being built.
    int m_align = 0;
    int m_lineAlign = 0;
    bool m_bold = false;
    bool m_fontB = false;
    int m_widthScale = 1;
    int m_heightScale = 1;
    int m_codeTable = kCodeTablePc437;
    int m_moduleSize = 3;
    char m_errorCorrection = 'L';
    QByteArray m_qrData;
    // Set by a QR store and cleared only by ESC @, so a payload can be printed more than once.
    bool m_qrStored = false;
};

} // namespace

// what() joins message and offset, e.g. "... at byte 12", while message() and offset() keep them
// apart for callers that need either one.
DecodeError::DecodeError(const QString &message, qint64 offset)
    : std::runtime_error(QStringLiteral("%1 at byte %2").arg(message).arg(offset).toStdString())
    , m_message(message)
    , m_offset(offset)
{}

// 58 mm paper gives a 384-dot line; every other width, 80 included, gives 576.
int EscPosDecoder::lineDots(int paperMillimetres)
{
    return paperMillimetres == 58 ? 384 : 576;
}

Roll EscPosDecoder::decode(const QByteArray &stream, int paperMillimetres)
{
    // Either returns the complete roll or throws DecodeError at the first unsupported input.
    return Decoder(stream, paperMillimetres).run();
}

// One string per roll line, with "[QR]" and "[CUT]" as markers. A text glyph's column is its x
// divided by its own cell width, so a glyph at x 240 with 12-dot cells lands in column 20 and the
// gap before it is filled with spaces.
QStringList Roll::transcript() const
{
    QStringList lines;
    for (const RollLine &line : this->lines) {
        if (line.kind == RollLine::Kind::qrCode) {
            lines.append(QStringLiteral("[QR]"));
            continue;
        }
        if (line.kind == RollLine::Kind::cut) {
            lines.append(QStringLiteral("[CUT]"));
            continue;
        }
        QString text;
        for (const RollGlyph &glyph : line.glyphs) {
            qsizetype column = glyph.x / glyph.cellWidth();
            if (column < text.size()) {
                // A glyph whose column is already used, e.g. after ESC $ moved back, is appended
                // after the text instead of overwriting it.
                column = text.size(); // overprinted cells keep the order of the stream
            }
            text = text.leftJustified(column, QLatin1Char(' '));
            text += QString::fromUcs4(&glyph.character, 1);
        }
        // Trailing spaces are dropped, so an empty line gives "".
        while (text.endsWith(QLatin1Char(' '))) {
            text.chop(1);
        }
        lines.append(text);
    }
    return lines;
}

// Payloads of the QR lines in roll order, one per printed code, repeats included.
QList<QByteArray> Roll::qrPayloads() const
{
    QList<QByteArray> payloads;
    for (const RollLine &line : lines) {
        if (line.kind == RollLine::Kind::qrCode) {
            payloads.append(line.qrData);
        }
    }
    return payloads;
}

} // namespace pos::escpos
