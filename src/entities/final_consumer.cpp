/*
 * Answers, by plain string comparison, whether a tax number, name or entity code denotes the final
 * consumer or a registered customer.
 */
#include "entities/final_consumer.h"

#include <QStringList>

namespace pos::finalConsumer {

namespace {

QString digitsOf(const QString &text)
{
    QString digits;
    for (const QChar c : text) {
        if (c.isDigit()) {
            digits.append(c);
        }
    }
    return digits;
}

} // namespace

bool isPortugueseNumber(const QString &digits)
{
    return digits == officialNumber || digits == u"999999999";
}

bool isTypedNumber(const QString &normalized)
{
    return isPortugueseNumber(normalized) || normalized == entityCode;
}

bool isPlaceholderNumber(const QString &text)
{
    QString compact = text.toUpper();
    compact.removeIf([](QChar c) { return c.isSpace() || c == u'.' || c == u'-' || c == u'/'; });
    // With a PT prefix only the two Portuguese numbers count, so PT99999990 is not a placeholder,
    // though 99999990 is.
    if (compact.startsWith(u"PT")) {
        return isPortugueseNumber(compact.mid(2));
    }
    return isTypedNumber(compact) || compact == u"11111111111";
}

bool hasPlaceholderDigits(const QString &text)
{
    // Every non-digit is dropped first, so "PT 999 999 990" reduces to 999999990.
    const QString digits = digitsOf(text);
    return isTypedNumber(digits) || digits == u"11111111111";
}

bool hasOfficialDigits(const QString &text)
{
    return digitsOf(text) == officialNumber;
}

bool isName(const QString &text)
{
    return text.trimmed().compare(QStringView(name), Qt::CaseInsensitive) == 0;
}

bool isEntityCode(const QString &code)
{
    const QString trimmed = code.trimmed();
    return trimmed.isEmpty() || trimmed == u"0" || trimmed == entityCode;
}

bool isRegisteredCustomerCode(const QString &code)
{
    bool ok = false;
    const qlonglong value = code.trimmed().toLongLong(&ok);
    // Compares the parsed value's canonical text, so 099999990 also counts as the final consumer
    // and is refused. Zero, negatives and non-numbers are rejected too.
    return ok && value >= 1 && QString::number(value) != entityCode;
}

} // namespace pos::finalConsumer
