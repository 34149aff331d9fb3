/*
 * Escapes text for the request builders and checks names before they are written as tags.
 * xmlEscape replaces all five markup characters, while xmlTextEscape replaces only what a text
 * node needs and writes control characters as references; both drop NUL. isSafeXmlName accepts a
 * narrow ASCII subset, so a checked name can be written between angle brackets unchanged.
 */
#include "soap/xml_escape.h"

namespace pos {

QString xmlEscape(QStringView text)
{
    QString out;
    // Leaves room for some entities: 80 characters reserve 90, and QString grows further when
    // needed.
    out.reserve(text.size() + text.size() / 8);
    for (QChar c : text) {
        switch (c.unicode()) {
        case u'&':
            out += QLatin1StringView("&amp;");
            break;
        case u'<':
            out += QLatin1StringView("&lt;");
            break;
        case u'>':
            out += QLatin1StringView("&gt;");
            break;
        case u'"':
            out += QLatin1StringView("&quot;");
            break;
        case u'\'':
            out += QLatin1StringView("&apos;");
            break;
        case u'\0':
            // NUL cannot appear in an XML document in any form; it is dropped.
            break;
        default:
            out += c;
        }
    }
    return out;
}

namespace {

bool needsCharacterReference(char16_t u)
{
    // C0 controls except tab, line feed and carriage return, plus DEL and the C1 controls except
    // U+0085. NUL is not included, so it reaches the branch that drops it.
    if (u >= 0x01 && u <= 0x08) {
        return true;
    }
    if (u == 0x0B || u == 0x0C) {
        return true;
    }
    if (u >= 0x0E && u <= 0x1F) {
        return true;
    }
    if (u >= 0x7F && u <= 0x84) {
        return true;
    }
    return u >= 0x86 && u <= 0x9F;
}

} // namespace

QString xmlTextEscape(QStringView text)
{
    QString out;
    out.reserve(text.size() + text.size() / 8);
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = text[i].unicode();
        if (u == u'<') {
            out += QLatin1StringView("&lt;");
        } else if (u == u'&') {
            out += QLatin1StringView("&amp;");
        } else if (u == u']' && i + 2 < n && text[i + 1] == u']' && text[i + 2] == u'>') {
            out += QLatin1StringView("]]&gt;");
            i += 2;
        } else if (needsCharacterReference(u)) {
            // Uppercase hex without leading zeros; for example U+001B becomes "&#x1B;".
            out += QLatin1StringView("&#x") + QString::number(u, 16).toUpper() + QLatin1Char(';');
        } else if (u == 0) {
            // NUL cannot appear in an XML document in any form; it is dropped.
        } else {
            out += QChar(u);
        }
    }
    return out;
}

bool isSafeXmlName(QStringView name)
{
    if (name.isEmpty()) {
        return false;
    }
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t u = name[i].unicode();
        const bool letter = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || u == u'_';
        const bool other = (u >= u'0' && u <= u'9') || u == u'-' || u == u'.';
        // Digits, "-" and "." are allowed only after the first character, and a colon is never
        // allowed, so no prefix can be written.
        if (!letter && !(other && i > 0)) {
            return false;
        }
    }
    return true;
}

} // namespace pos
