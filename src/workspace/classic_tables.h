#pragma once

#include "config/app_config.h"
#include "money/money.h"
#include "soap/pos_soap_row.h"

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace pos {

// What a terminal kind means for the workspace.
struct ClassicTerminalFlags
{
    bool mesaZero = false;  // always position "0", no selector
    bool isCard = false;    // order cards typed in the workspace
    bool entryOnly = false; // lines go to a temporary entry (POS.Entry) and are never closed here

    static ClassicTerminalFlags of(PosTerminal terminal);

    // Position and POS.Insert version sent with every line mutation.
    QString entryPosition() const { return isCard ? QStringLiteral("-1") : QStringLiteral("00"); }
    QString insertVersion() const { return isCard ? QStringLiteral("2.0") : QStringLiteral("1.0"); }
};

// The label of a table terminal in the selector title ("POS 1", "POS 2"); empty for the others.
QString classicTerminalLabel(PosTerminal terminal);

// The open ticket of a table as the selector shows it.
struct ClassicTableStatus
{
    Money total;
    bool open = true;

    friend bool operator==(const ClassicTableStatus &, const ClassicTableStatus &) = default;
};

// Table numbers of a POS.Tables answer: numeric, above 0, without leading zeros, distinct,
// ascending. Throws what the rows reader throws.
QStringList classicTableNumbers(const QString &body);
// "0", "1", ..., count (count clamped to 1..999).
QStringList classicDefaultTableNumbers(int count);
// The open ticket of each table found in a POS.Get answer of open tickets, with its amount.
QMap<QString, ClassicTableStatus> classicOpenTableStatuses(const QString &body, const QString &documentType);
// An order-card code: one to six digits after trimming, without leading zeros ("007" is card 7);
// nothing otherwise.
std::optional<QString> classicCommandCode(const QString &text);
// Two-digit display form of a table ("5" shows as "05").
QString classicTableLabel(const QString &table);

// The open ticket of a position among ticket rows: same two-digit padded table, same document type,
// neither cancelled nor closed, with a ticket number; the latest Data_Talao wins.
std::optional<PosSoapRow> classicOpenTicket(const PosSoapRows &rows, const QString &position,
                                            const QString &documentType);

// The tables whose open tickets can be joined into the current one: the distinct whole-number tables of
// the open-ticket rows, each with its open ticket of that document type, leaving out the current
// ticket; sorted by table number.
PosSoapRows classicJoinTableCandidates(const PosSoapRows &rows, const QString &documentType,
                                       const QString &currentTicket);

// The first of the rows' ticket date columns that parses, as local time.
std::optional<QDateTime> classicTicketDateFromRows(const PosSoapRows &rows);

// The company's ticket settings, read from the first row of POS.Config.
struct ClassicCompanySettings
{
    QString documentType; // upper case; empty when not configured
    int tableCount = 10;
    std::optional<QDateTime> accessTime;

    static ClassicCompanySettings fromConfigRow(const PosSoapRow &row);
};

// The table count of a POS.Config row: the first key whose value is a whole number above 0, at most
// 999; 10 when none is.
int classicReadNumeroMesas(const PosSoapRow &row);

} // namespace pos
