#pragma once

#include <QString>

#include <optional>

// Money travels as integer cents, quantities as thousandths, VAT rates as basis points
// (2300 = 23 %), discounts as thousandths of a percent (12500 = 12.5 %).
namespace backoffice {

// Division rounded half away from zero.
qint64 roundedDivision(qint64 numerator, qint64 denominator);

// "12.50", "-0.30": decimal point, no grouping.
QString formatCents(qint64 cents);
// "2" for whole quantities, "1.500" otherwise.
QString formatQuantity(qint64 milli);
// "1.000": always three decimals.
QString formatQuantity3(qint64 milli);
// "23" for whole rates, "13.50" otherwise.
QString formatRate(int rateBp);

// Parses "12.50", "12.5", "12", "12,50". Rejects grouping and anything else.
std::optional<qint64> parseScaled(const QString &text, int decimals);
inline std::optional<qint64> parseCents(const QString &text)
{
    return parseScaled(text, 2);
}
inline std::optional<qint64> parseMilli(const QString &text)
{
    return parseScaled(text, 3);
}

// Gross amount of a line: quantity × unit price, less a percentage discount.
qint64 lineGross(qint64 qtyMilli, qint64 unitCents, qint64 discountMilliPercent);
// Net part of a gross amount that includes VAT at the given rate.
qint64 netOfGross(qint64 grossCents, int rateBp);

} // namespace backoffice
