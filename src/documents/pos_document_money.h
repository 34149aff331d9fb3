#pragma once

#include <QString>

namespace pos {

// Amounts on documents travel as text. These helpers read them with either decimal separator and
// write them in display form: two decimals, decimal comma, no thousands separator ("1234,50").
class PosDocumentMoney
{
public:
    // Every blank removed (spaces of any kind, tabs, line breaks); with both "," and "." the points are thousands separators; a lone ","
    // is the decimal separator. Text that does not parse, or parses to infinity or NaN, counts as 0.
    static double parse(const QString &text);
    // Two decimals with a decimal comma; never "-0,00".
    static QString format(double value);
    // Empty (after trimming) gives "0,00"; anything else is parsed and formatted.
    static QString display(const QString &text);
    // The amount in whole cents, rounded.
    static qint64 cents(const QString &text);
    // Whole cents in display form ("-1,05", "10,00").
    static QString formatCents(qint64 cents);
};

} // namespace pos
