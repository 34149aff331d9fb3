#pragma once

#include <QByteArray>
#include <QString>

namespace pos {

// Receipt text for the printer's code table. The receipt selects Windows-1252 (the table that holds every
// Portuguese letter and "€"), so text is encoded for that table. A character the table cannot hold is
// replaced by a close equivalent (letters lose their accents, dashes and quotes become plain ones) or, when
// there is none, by "?": a receipt never fails because of a character in an article name.
// Control characters never reach the printer: line breaks and tabs become blanks, anything else "?", so
// outside text cannot smuggle printer commands into the stream.
class PosEscPosText
{
public:
    // The text as it will print: every character of the result is one byte of the code table.
    static QString printable(const QString &text);
    // printable(text) as Windows-1252 bytes.
    static QByteArray toCp1252(const QString &text);
    // ISO-8859-1 bytes with the same replacements (the payload of a QR code); never fails.
    static QByteArray toLatin1(const QString &text);
    // The Windows-1252 byte of a character, or -1 when the table has none.
    static int cp1252Byte(char32_t codePoint);
    // The character of a Windows-1252 byte; nothing (0) for the five bytes the table leaves undefined.
    static char32_t cp1252Char(unsigned char byte);
};

} // namespace pos
