#pragma once

#include <QString>
#include <QtGlobal>

#include <compare>
#include <optional>

namespace pos {

// An amount of money in whole cents. Amounts are read from the back office's texts, added and
// shown as Money, so a sum of many lines never drifts by a cent.
class Money
{
public:
    constexpr Money() = default;
    static constexpr Money fromCents(qint64 cents) { return Money(cents); }
    // Rounded to the nearest cent, halves away from zero; not finite counts as 0.
    static Money fromDouble(double value);

    // An amount text as the back office and the documents write it: every blank removed (spaces of
    // any kind, tabs, line breaks); with both "," and "." the points are thousands separators
    // ("1.234,50"); a lone "," is the decimal mark. Absent when the text is empty or not a finite
    // number.
    static std::optional<Money> tryRead(const QString &text);
    // The same reading where unreadable text counts as 0.
    static Money read(const QString &text);

    constexpr qint64 cents() const { return m_cents; }
    double toDouble() const { return static_cast<double>(m_cents) / 100.0; }
    constexpr bool isZero() const { return m_cents == 0; }

    // Two decimals with a decimal comma and no thousands separator ("1234,50", "-0,05"); never "-0,00".
    QString toText() const;
    // Two decimals with a decimal point ("1234.50"), as amounts are sent to the back office.
    QString toWireText() const;
    // The amount times a quantity or a rate, rounded to the nearest cent.
    Money times(double factor) const;

    constexpr Money operator-() const { return Money(-m_cents); }
    constexpr Money operator+(Money other) const { return Money(m_cents + other.m_cents); }
    constexpr Money operator-(Money other) const { return Money(m_cents - other.m_cents); }
    constexpr Money &operator+=(Money other)
    {
        m_cents += other.m_cents;
        return *this;
    }
    constexpr Money &operator-=(Money other)
    {
        m_cents -= other.m_cents;
        return *this;
    }
    friend constexpr auto operator<=>(Money, Money) = default;

private:
    constexpr explicit Money(qint64 cents)
        : m_cents(cents)
    {}
    qint64 m_cents = 0;
};

// Numbers that are not money: quantities, percentages and the plain numbers of answers.
namespace number {

// A decimal number with the reading of amount texts (see Money::tryRead): blanks removed, points
// before a "," are thousands separators, a lone "," is the decimal mark. Absent when the text is
// empty or not a finite number.
std::optional<double> tryReadDecimal(const QString &text);
// The same reading where unreadable text counts as 0 (quantities of ticket lines).
double readDecimal(const QString &text);
// The plain reading of a number in an answer or typed on the keypad: blanks removed, every ","
// read as "."; empty or unreadable (also "1.234,50") gives 0. Used for quantities; amounts are
// read as Money.
double readPlain(const QString &text);
// A typed number (a discount percentage, a quantity): trimmed, a decimal comma accepted; absent
// when it is not one finite number.
std::optional<double> readTyped(const QString &text);
// Two decimals with a decimal comma ("23,00", "6,50"); never "-0,00". For rates and other numbers
// that are not amounts.
QString decimalText(double value);
// A quantity as shown on tickets: a whole quantity as that number ("2"), anything else with three
// decimals and a decimal comma ("1,500").
QString quantityText(double value);

} // namespace number

} // namespace pos
