/*
 * Converts between texts, doubles and whole cents for Money, and reads and formats the plain
 * numbers of the number namespace. Every reader removes or trims blanks, maps the decimal comma to
 * a point and goes through finite(), so an unreadable, infinite or NaN text gives no value.
 */
#include "money/money.h"

#include <cmath>
#include <limits>

namespace pos {

namespace {

QString withoutBlanks(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (!c.isSpace()) {
            out.append(c);
        }
    }
    return out;
}

std::optional<double> finite(const QString &text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// Cents beyond this cannot be held; such amounts are not amounts of a till.
constexpr double centsLimit = 9.0e15;

} // namespace

Money Money::fromDouble(double value)
{
    // std::round rounds halves away from zero: 0.125 is 12.5 cents, rounded to 13; -0.125 gives
    // -13.
    const double cents = std::round(value * 100.0);
    if (!std::isfinite(cents) || std::abs(cents) > centsLimit) {
        return Money();
    }
    return Money(static_cast<qint64>(cents));
}

std::optional<Money> Money::tryRead(const QString &text)
{
    const std::optional<double> value = number::tryReadDecimal(text);
    // Checked here too, so an out-of-range text is absent instead of becoming a zero Money in
    // fromDouble.
    if (!value || std::abs(*value * 100.0) > centsLimit) {
        return std::nullopt;
    }
    return fromDouble(*value);
}

Money Money::read(const QString &text)
{
    return tryRead(text).value_or(Money());
}

QString Money::toText() const
{
    QString text = toWireText();
    text.replace(QLatin1Char('.'), QLatin1Char(','));
    return text;
}

QString Money::toWireText() const
{
    // Sign and magnitude are written apart: -5 cents gives "-0.05", which -5 / 100 alone would
    // write as "0".
    const qint64 magnitude = m_cents < 0 ? -m_cents : m_cents;
    QString text = m_cents < 0 ? QStringLiteral("-") : QString();
    text += QString::number(magnitude / 100);
    text += QLatin1Char('.');
    text += QStringLiteral("%1").arg(magnitude % 100, 2, 10, QLatin1Char('0'));
    return text;
}

Money Money::times(double factor) const
{
    return fromDouble(static_cast<double>(m_cents) * factor / 100.0);
}

namespace number {

std::optional<double> tryReadDecimal(const QString &text)
{
    QString compact = withoutBlanks(text);
    if (compact.isEmpty()) {
        return std::nullopt;
    }
    // "1.234,50" becomes "1234,50" and then "1234.50"; "1.5" with no comma keeps its point as the
    // decimal mark.
    if (compact.contains(QLatin1Char(',')) && compact.contains(QLatin1Char('.'))) {
        compact.remove(QLatin1Char('.'));
    }
    compact.replace(QLatin1Char(','), QLatin1Char('.'));
    return finite(compact);
}

double readDecimal(const QString &text)
{
    return tryReadDecimal(text).value_or(0.0);
}

double readPlain(const QString &text)
{
    return finite(withoutBlanks(text).replace(QLatin1Char(','), QLatin1Char('.'))).value_or(0.0);
}

std::optional<double> readTyped(const QString &text)
{
    return finite(text.trimmed().replace(QLatin1Char(','), QLatin1Char('.')));
}

QString decimalText(double value)
{
    if (!std::isfinite(value)) {
        value = 0.0;
    }
    QString text = QString::number(value, 'f', 2);
    // Small negatives such as -0.001 print as "-0.00"; replaced so zero never shows a sign.
    if (text == QLatin1String("-0.00")) {
        text = QStringLiteral("0.00");
    }
    return text.replace(QLatin1Char('.'), QLatin1Char(','));
}

QString quantityText(double value)
{
    const double whole = std::round(value);
    // The tolerance absorbs float error: 2.0000000001 shows as "2", while 1.5 shows as "1,500".
    if (std::abs(value - whole) < 0.0000001) {
        return QString::number(static_cast<qint64>(whole));
    }
    return QString::number(value, 'f', 3).replace(QLatin1Char('.'), QLatin1Char(','));
}

} // namespace number

} // namespace pos
