/*
 * Lays out plain text in fixed columns of characters by cutting, padding, centring and greedy word
 * wrapping. It also builds two-column and amount lines from left() and right() at the 32-column
 * width.
 */
#include "printing/pos_fixed_width_text.h"

#include <QRegularExpression>

namespace pos {

QString PosFixedWidthText::center(const QString &text, int width)
{
    const QString cut = text.left(width);
    // Half the free room, rounded down: "TOTAL" in 32 columns gets 13 blanks before it. Trailing
    // blanks of the cut text are then removed.
    QString line = QString((width - cut.size()) / 2, QLatin1Char(' ')) + cut;
    while (line.endsWith(QLatin1Char(' '))) {
        line.chop(1);
    }
    return line;
}

QString PosFixedWidthText::left(const QString &text, int width)
{
    return text.left(width).leftJustified(width, QLatin1Char(' '));
}

QString PosFixedWidthText::right(const QString &text, int width)
{
    return text.left(width).rightJustified(width, QLatin1Char(' '));
}

QStringList PosFixedWidthText::wrap(const QString &text, int width)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    // A run of any whitespace counts as one separator; a text of only blanks gives one empty line.
    const QStringList words = text.trimmed().split(blanks, Qt::SkipEmptyParts);
    if (words.isEmpty()) {
        return {QString()};
    }
    QStringList lines;
    QString current;
    for (const QString &word : words) {
        if (word.size() > width) {
            if (!current.isEmpty()) {
                lines.append(current);
            }
            qsizetype from = 0;
            // A long word first flushes the line in progress, then emits full pieces; the
            // remainder becomes the current line, and later words may join it. Width 5 and
            // "abcdefghijk" give "abcde" and "fghij", with "k" left as the current line.
            while (word.size() - from > width) {
                lines.append(word.mid(from, width));
                from += width;
            }
            current = word.mid(from);
            continue;
        }
        if (current.isEmpty()) {
            current = word;
        } else if (current.size() + 1 + word.size() <= width) {
            current += QLatin1Char(' ') + word;
        } else {
            lines.append(current);
            current = word;
        }
    }
    if (!current.isEmpty()) {
        lines.append(current);
    }
    return lines;
}

QStringList PosFixedWidthText::wrapCenter(const QString &text, int width)
{
    QStringList lines;
    for (const QString &line : wrap(text, width)) {
        lines.append(center(line, width));
    }
    return lines;
}

QString PosFixedWidthText::pair(const QString &leftText, const QString &rightText)
{
    constexpr int half = kWidth / 2;
    return left(leftText, half) + right(rightText, half);
}

QString PosFixedWidthText::amountLine(const QString &label, const QString &value, bool currency)
{
    // Example: "12,50" with the currency gives "12,50 EUR", right-aligned in the 14 columns after
    // the 18-column label; a longer amount is cut to 14 characters.
    QString amount = value.trimmed().isEmpty() ? QStringLiteral("0,00") : value.trimmed();
    if (currency) {
        amount += QStringLiteral(" EUR");
    }
    return left(label, kLabelWidth) + right(amount, kWidth - kLabelWidth);
}

bool PosFixedWidthText::isRule(const QString &line)
{
    // The line is trimmed first, so an indented rule still counts, and a mix of dashes and equals
    // signs also matches.
    static const QRegularExpression rule(QStringLiteral("^[-=]{6,}$"));
    return rule.match(line.trimmed()).hasMatch();
}

} // namespace pos
