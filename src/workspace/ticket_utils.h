#pragma once

#include "workspace/classic_ticket_line.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace pos {

// The ticket's display lines.
namespace ticket {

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

// A date-time text of the back office ("2025-03-05 14:03:09", "2025-03-05T14:03:09.250", a date
// alone) read as local time; blanks become "T". Absent when it does not parse.
std::optional<QDateTime> parseLocalDateTime(const QString &text);

} // namespace pos
