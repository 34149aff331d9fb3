/*
 * Converts between the scaled integers the back office keeps (cents, thousandths, basis points)
 * and decimal text, and does the rounded arithmetic for line totals and for the net part of
 * VAT-inclusive amounts. Every formatter goes through formatScaled, which splits a value into
 * whole and fractional digits. parseScaled reverses that and rounds surplus digits on the first
 * dropped one. lineGross and netOfGross each round once, half away from zero, so no intermediate
 * rounding builds up.
 */
#include "amounts.h"

#include <QRegularExpression>

namespace backoffice {

qint64 roundedDivision(qint64 numerator, qint64 denominator)
{
    if (denominator < 0) {
        numerator = -numerator;
        denominator = -denominator;
    }
    const qint64 half = denominator / 2;
    // Rounding the magnitude and then restoring the sign gives half away from zero: 7/2 = (7+1)/2
    // = 4 and -7/2 = -((7+1)/2) = -4, where plain integer division would truncate to 3 and -3.
    return numerator >= 0 ? (numerator + half) / denominator : -((-numerator + half) / denominator);
}

static QString formatScaled(qint64 value, int decimals)
{
    qint64 scale = 1;
    for (int i = 0; i < decimals; ++i)
        scale *= 10;
    const bool negative = value < 0;
    // The sign is added back after the magnitude is formatted, so -30 with two decimals has whole
    // part 0 and fraction 30 and gives "-0.30" without losing the minus.
    const qint64 magnitude = negative ? -value : value;
    QString text = QString::number(magnitude / scale);
    if (decimals > 0)
        text += QLatin1Char('.') + QString::number(magnitude % scale).rightJustified(decimals, QLatin1Char('0'));
    return negative ? QLatin1Char('-') + text : text;
}

QString formatCents(qint64 cents)
{
    return formatScaled(cents, 2);
}

QString formatQuantity(qint64 milli)
{
    return milli % 1000 == 0 ? QString::number(milli / 1000) : formatScaled(milli, 3);
}

QString formatQuantity3(qint64 milli)
{
    return formatScaled(milli, 3);
}

QString formatRate(int rateBp)
{
    return rateBp % 100 == 0 ? QString::number(rateBp / 100) : formatScaled(rateBp, 2);
}

std::optional<qint64> parseScaled(const QString &text, int decimals)
{
    static const QRegularExpression pattern(QStringLiteral("^(-?)(\\d{1,12})(?:[.,](\\d{1,9}))?$"));
    const auto match = pattern.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    qint64 scale = 1;
    for (int i = 0; i < decimals; ++i)
        scale *= 10;
    qint64 value = match.captured(2).toLongLong() * scale;
    QString fraction = match.captured(3);
    // Surplus digits round half up on the magnitude: "1.005" with two decimals keeps "00", finds 5
    // at the dropped position and returns 101.
    if (fraction.size() > decimals) {
        // Round on the first dropped digit.
        const bool up = fraction.at(decimals).digitValue() >= 5;
        fraction.truncate(decimals);
        value += fraction.isEmpty() ? 0 : fraction.leftJustified(decimals, QLatin1Char('0')).toLongLong();
        if (up)
            value += 1;
    } else if (!fraction.isEmpty()) {
        value += fraction.leftJustified(decimals, QLatin1Char('0')).toLongLong();
    }
    return match.captured(1).isEmpty() ? value : -value;
}

qint64 lineGross(qint64 qtyMilli, qint64 unitCents, qint64 discountMilliPercent)
{
    // qty/1000 × unit × (100000 − d)/100000, rounded once.
    const __int128 numerator = static_cast<__int128>(qtyMilli) * unitCents * (100000 - discountMilliPercent);
    const __int128 denominator = static_cast<__int128>(1000) * 100000;
    const __int128 half = denominator / 2;
    // Qty 1500, unit 200 and discount 10000 (10 %) give 1500 × 200 × 90000 = 27 000 000 000;
    // adding half and dividing by 100 000 000 gives 270 cents. The 128-bit product keeps large
    // values from overflowing before the one division.
    const __int128 result = numerator >= 0 ? (numerator + half) / denominator : -((-numerator + half) / denominator);
    return static_cast<qint64>(result);
}

qint64 netOfGross(qint64 grossCents, int rateBp)
{
    // Gross 123 at 2300 bp gives 1 230 000 / 12 300 = 100 cents net, and the remaining 23 cents
    // are the VAT.
    return roundedDivision(grossCents * 10000, 10000 + rateBp);
}

} // namespace backoffice
