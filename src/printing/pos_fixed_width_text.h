#pragma once

#include <QString>
#include <QStringList>

namespace pos {

// Line tools for receipts of a fixed number of columns (32 on a 58 mm roll).
class PosFixedWidthText
{
public:
    static constexpr int kWidth = 32;
    // Columns of an amount line's label: floor(32 × 0.58).
    static constexpr int kLabelWidth = 18;

    // Cut to the width and preceded by half the free room; no trailing blanks.
    static QString center(const QString &text, int width = kWidth);
    // Cut to the width and padded with blanks on the right.
    static QString left(const QString &text, int width = kWidth);
    // Cut to the width and padded with blanks on the left.
    static QString right(const QString &text, int width = kWidth);
    // Words filled greedily into lines of the width; a longer word starts a new line and is cut into
    // pieces of the width. An empty text gives one empty line.
    static QStringList wrap(const QString &text, int width = kWidth);
    static QStringList wrapCenter(const QString &text, int width = kWidth);
    // Two halves of 16 columns: the left one padded on the right, the right one on the left.
    static QString pair(const QString &leftText, const QString &rightText);
    // Label in 18 columns and value right-aligned in the other 14 ("0,00" when blank); with the currency
    // the value carries " EUR" inside its column.
    static QString amountLine(const QString &label, const QString &value, bool currency = false);
    // A line of dashes or equals signs of at least 6 characters.
    static bool isRule(const QString &line);
};

} // namespace pos
