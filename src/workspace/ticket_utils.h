#pragma once

#include "classic_ticket_line.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace pos {

// Money and quantity texts of the ticket.
namespace ticket {

// Amount text as the back office writes it: blanks removed; with both "." and "," the points are
// thousands separators; a lone "," is the decimal mark; empty or unparsable gives 0.
double parseMoney(const QString &text);
// Two decimals with a decimal comma and no thousands separator ("12,50"); never "-0,00".
QString formatMoney(double value);
// A whole quantity as that number ("2"); anything else with three decimals ("1,500").
QString formatQtd(double value);

// Detail text: trimmed; "" and "-" give ""; else the parts between line breaks and ";", trimmed,
// without empty parts and "-", joined by line feeds.
QString cleanDetail(const QString &text);
// The detail a line stands for when it is folded into another: its description (or reference)
// followed by its own details.
QString linhaFlavorText(const LinhaPos &line);

// Folds detail rows (menu components, rows without line number and without amounts) into the line
// they belong to and writes the rest as display lines; lines with a quantity of 0 or less are left
// out (their amounts still count in the totals, which are summed elsewhere).
QList<LinhaUI> agruparLinhas(const QList<LinhaPos> &lines);

// A line that a partial close can take: positive quantity and a price or a total.
bool linhaContaParaParcial(const LinhaPos &line);

} // namespace ticket

// The plain number reading of the back office's texts: blanks removed, every "," read as ".";
// unparsable (also "1.234,50") gives 0.
double classicNumber(const QString &text);

// A date-time text of the back office ("2025-03-05 14:03:09", "2025-03-05T14:03:09.250", a date
// alone) read as local time; blanks become "T". Absent when it does not parse.
std::optional<QDateTime> parseLocalDateTime(const QString &text);

} // namespace pos
