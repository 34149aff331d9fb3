/*
 * Converts amounts between the back office's text and the printed form, which uses a comma decimal
 * separator and two places. parse accepts either separator and reads bad input as zero, cents
 * rounds its result to whole cents, and format and formatCents produce the printed text.
 */
#include "pos_document_money.h"

#include <cmath>

namespace pos {

double PosDocumentMoney::parse(const QString &text)
{
    QString compact;
    compact.reserve(text.size());
    for (const QChar c : text) {
        if (!c.isSpace()) {
            compact.append(c);
        }
    }
    if (compact.isEmpty()) {
        return 0.0;
    }
    // With both separators present, dots are taken as thousands separators: "1.234,56" becomes
    // "1234,56", then 1234.56. A lone "," or "." is the decimal point.
    if (compact.contains(QLatin1Char(',')) && compact.contains(QLatin1Char('.'))) {
        compact.remove(QLatin1Char('.'));
    }
    compact.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = compact.toDouble(&ok);
    // Unparsable or infinite text reads as 0.
    if (!ok || !std::isfinite(value)) {
        return 0.0;
    }
    return value;
}

QString PosDocumentMoney::format(double value)
{
    if (!std::isfinite(value)) {
        value = 0.0;
    }
    QString text = QString::number(value, 'f', 2);
    // Small negatives that round to zero, such as -0.004, print as "0,00" instead of "-0,00".
    if (text == QLatin1String("-0.00")) {
        text = QStringLiteral("0.00");
    }
    text.replace(QLatin1Char('.'), QLatin1Char(','));
    return text;
}

QString PosDocumentMoney::display(const QString &text)
{
    if (text.trimmed().isEmpty()) {
        return QStringLiteral("0,00");
    }
    return format(parse(text));
}

qint64 PosDocumentMoney::cents(const QString &text)
{
    // Rounded half away from zero: "0,125" gives 12.5, then 13.
    return static_cast<qint64>(std::llround(parse(text) * 100.0));
}

QString PosDocumentMoney::formatCents(qint64 cents)
{
    const QString sign = cents < 0 ? QStringLiteral("-") : QString();
    const qint64 magnitude = cents < 0 ? -cents : cents;
    // Integer arithmetic on the magnitude: -1205 gives "-" + "12" + "," + "05", i.e. "-12,05".
    return sign + QString::number(magnitude / 100) + QLatin1Char(',') +
           QStringLiteral("%1").arg(magnitude % 100, 2, 10, QLatin1Char('0'));
}

} // namespace pos
