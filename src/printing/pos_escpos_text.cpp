/*
 * Turns arbitrary text into characters that a Windows-1252 or ISO-8859-1 code table can print,
 * then into bytes. printableFor normalizes to NFC and hands each code point to appendPrintable.
 * That function tries, in order, a fixed early replacement, control handling, the accepting table,
 * a list of substitutes and a compatibility decomposition stripped of combining marks, and ends in
 * "?". The entry points differ only in the accept test: cp1252Byte for printable and toCp1252,
 * inLatin1 for toLatin1.
 */
#include "printing/pos_escpos_text.h"

#include <QChar>
#include <QList>
#include <QStringView>

#include <array>

namespace pos {

namespace {

// Windows-1252 bytes 0x80 to 0x9F; 0 where the table leaves the byte undefined.
constexpr std::array<char32_t, 32> kHighBlock = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

struct Substitute
{
    char32_t codePoint;
    const char *text;
};

// Characters neither table holds and that have no decomposition into ones it does.
constexpr Substitute kSubstitutes[] = {
    {0x0110, "D"},   {0x0111, "d"},   {0x0126, "H"},   {0x0127, "h"},   {0x0131, "i"},   {0x0141, "L"},
    {0x0142, "l"},   {0x0166, "T"},   {0x0167, "t"},   {0x1E9E, "SS"},  {0x0132, "IJ"},  {0x0133, "ij"},
    {0x2010, "-"},   {0x2011, "-"},   {0x2012, "-"},   {0x2015, "-"},   {0x2212, "-"},   {0x2043, "-"},
    {0x201B, "'"},   {0x2032, "'"},   {0x201F, "\""},  {0x2033, "\""},  {0x2044, "/"},   {0x2215, "/"},
    {0x2264, "<="},  {0x2265, ">="},  {0x2260, "!="},  {0x2248, "~"},   {0x2192, "->"},  {0x2190, "<-"},
    {0x2116, "No"},  {0x00A0, " "},   {0x2007, " "},   {0x2009, " "},   {0x202F, " "},   {0x200B, ""},
    {0x200C, ""},    {0x200D, ""},    {0x2060, ""},    {0xFEFF, ""},    {0x00AD, ""},    {0x20BF, "BTC"},
    {0x20A4, "L"},   {0x2713, "v"},   {0x2714, "v"},   {0x2717, "x"},   {0x2718, "x"},   {0x25CF, "."},
};

// Replacements made before encoding, kept from the first receipts so that what prints does not change.
char32_t preReplacement(char32_t c)
{
    switch (c) {
    case 0x2019: // right single quote
    case 0x00B4: // acute accent
        return U'\'';
    case 0x00BB: // right guillemet
        return U'"';
    case 0x00A0: // no-break space
        return U' ';
    case 0x2022: // bullet
        return U'.';
    default:
        return c;
    }
}

bool isControl(char32_t c)
{
    // Both the C0 and C1 ranges count as control, so code points 0x80–0x9F never pass as Latin-1
    // characters.
    return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F);
}

bool inLatin1(char32_t c)
{
    return c < 0x100 && !isControl(c);
}

bool inCp1252(char32_t c)
{
    return PosEscPosText::cp1252Byte(c) >= 0;
}

template<typename Accept>
void appendPrintable(QString &out, char32_t c, Accept accept, int depth = 0)
{
    // These replacements run before the table test, so they apply even to characters the table
    // could encode.
    c = preReplacement(c);
    if (c == U'\n' || c == U'\r' || c == U'\t') {
        out += QLatin1Char(' ');
        return;
    }
    if (isControl(c)) {
        out += QLatin1Char('?');
        return;
    }
    if (accept(c)) {
        out += QString::fromUcs4(&c, 1);
        return;
    }
    for (const Substitute &substitute : kSubstitutes) {
        if (substitute.codePoint == c) {
            out += QLatin1String(substitute.text);
            return;
        }
    }
    // Letters with marks the table lacks, ligatures, full-width forms, super- and subscripts: their
    // compatibility decomposition without the combining marks.
    if (depth == 0) {
        const QString decomposed = QString::fromUcs4(&c, 1).normalized(QString::NormalizationForm_KD);
        // A character whose decomposition is itself has nothing to offer and goes straight to the
        // checks below.
        if (decomposed.size() > 1 || decomposed.at(0).unicode() != c) {
            QString replacement;
            bool usable = true;
            for (char32_t part : decomposed.toUcs4()) {
                if (QChar::category(part) == QChar::Mark_NonSpacing) {
                    continue;
                }
                const qsizetype before = replacement.size();
                appendPrintable(replacement, part, accept, depth + 1);
                if (replacement.size() == before + 1 && replacement.back() == QLatin1Char('?')) {
                    usable = false;
                    break;
                }
            }
            if (usable && !replacement.isEmpty()) {
                out += replacement;
                return;
            }
        }
    }
    if (QChar::category(c) == QChar::Mark_NonSpacing) {
        return; // a stray combining mark adds nothing legible
    }
    out += QLatin1Char('?');
}

template<typename Accept>
QString printableFor(const QString &text, Accept accept)
{
    QString out;
    out.reserve(text.size());
    // NFC first joins a letter and a following combining accent into one precomposed character
    // that the table may hold directly; for example, "e" followed by U+0301 becomes "é".
    for (char32_t c : text.normalized(QString::NormalizationForm_C).toUcs4()) {
        appendPrintable(out, c, accept);
    }
    return out;
}

} // namespace

int PosEscPosText::cp1252Byte(char32_t codePoint)
{
    if (codePoint < 0x80 || (codePoint >= 0xA0 && codePoint <= 0xFF)) {
        // Below 0x80 and from 0xA0 to 0xFF the byte equals the code point, except for controls.
        // Any other code point is found only by searching the 0x80–0x9F block, where zero entries
        // are skipped.
        return isControl(codePoint) ? -1 : static_cast<int>(codePoint);
    }
    for (std::size_t i = 0; i < kHighBlock.size(); ++i) {
        if (kHighBlock[i] != 0 && kHighBlock[i] == codePoint) {
            return static_cast<int>(0x80 + i);
        }
    }
    return -1;
}

char32_t PosEscPosText::cp1252Char(unsigned char byte)
{
    if (byte >= 0x80 && byte <= 0x9F) {
        // Only bytes 0x80–0x9F differ from their code point; the undefined ones come back as 0.
        return kHighBlock[byte - 0x80];
    }
    return byte;
}

QString PosEscPosText::printable(const QString &text)
{
    return printableFor(text, inCp1252);
}

QByteArray PosEscPosText::toCp1252(const QString &text)
{
    const QString ready = printable(text);
    QByteArray bytes;
    bytes.reserve(ready.size());
    for (char32_t c : ready.toUcs4()) {
        const int byte = cp1252Byte(c);
        // printable has already replaced every character the table lacks, so each one maps to a
        // byte; the "?" branch keeps the output at one byte per character regardless.
        bytes.append(static_cast<char>(byte >= 0 ? byte : '?'));
    }
    return bytes;
}

QByteArray PosEscPosText::toLatin1(const QString &text)
{
    // With inLatin1 as the test, characters that Latin-1 lacks go through the same substitutes and
    // decomposition; one with neither, such as "€", becomes "?".
    return printableFor(text, inLatin1).toLatin1();
}

} // namespace pos
