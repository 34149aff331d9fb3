/*
 * Turns rows of the back office's answers into what the table selector and the workspace use:
 * sorted table numbers, each table's open ticket and amount, join candidates, ticket dates and
 * company settings. classicOpenTicket is the shared rule; rows match on the two-digit padded table
 * and the upper-cased document type, cancelled or closed rows are skipped, and the latest
 * Data_Talao wins. classicOpenTableStatuses and classicJoinTableCandidates call it once per
 * distinct table. A terminal kind maps to three flags: position fixed at zero, order cards typed,
 * or lines kept in a temporary entry.
 */
#include "workspace/classic_tables.h"

#include "soap/classic_pos_repository.h"
#include "workspace/ticket_utils.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace pos {

namespace {

const QRegularExpression &allDigits()
{
    // Compiled once and reused by every call.
    static const QRegularExpression pattern(QStringLiteral("^\\d+$"));
    return pattern;
}

// A numeric table text as its integer value in decimal; nothing when it is not digits or too long
// to be a table.
std::optional<qulonglong> tableValue(const QString &text)
{
    // The digits check comes first, so signs and spaces are refused; toULongLong then fails for
    // values too large for 64 bits.
    if (!allDigits().match(text).hasMatch()) {
        return std::nullopt;
    }
    bool ok = false;
    const qulonglong value = text.toULongLong(&ok);
    if (!ok) {
        return std::nullopt;
    }
    return value;
}

QString padded(const QString &text)
{
    // Trims, then pads on the left to two characters: "5" gives "05", " 12 " gives "12", "123"
    // stays.
    return text.trimmed().rightJustified(2, QLatin1Char('0'));
}

QDateTime ticketDate(const PosSoapRow &row)
{
    // A row whose Data_Talao does not parse counts as 1900-01-01, so any dated row beats it.
    static const QDateTime oldest(QDate(1900, 1, 1), QTime(0, 0));
    return parseLocalDateTime(row.value(u"Data_Talao")).value_or(oldest);
}

} // namespace

ClassicTerminalFlags ClassicTerminalFlags::of(PosTerminal terminal)
{
    switch (terminal) {
    case PosTerminal::restaurante:
        return {false, false, false};
    case PosTerminal::restaurante2:
        return {false, false, true};
    case PosTerminal::balcao:
        return {false, true, false};
    case PosTerminal::varejo:
        return {false, true, true};
    case PosTerminal::mesaZero:
    case PosTerminal::stock:
    case PosTerminal::vendedor:
        break;
    }
    // mesaZero, stock, vendedor and any value outside the switch get only mesaZero set.
    return {true, false, false};
}

QString classicTerminalLabel(PosTerminal terminal)
{
    switch (terminal) {
    case PosTerminal::restaurante:
        return QStringLiteral("POS 1");
    case PosTerminal::restaurante2:
        return QStringLiteral("POS 2");
    default:
        return {};
    }
}

QStringList classicTableNumbers(const QString &body)
{
    QList<qulonglong> values;
    QSet<qulonglong> seen;
    for (const PosSoapRow &row : ClassicPosRepository::rows(body)) {
        const std::optional<qulonglong> value = tableValue(row.value(u"Mesa").trimmed());
        // Zero is left out and "7" and "007" are one value, kept once; sorting the numbers puts
        // "10" after "9".
        if (value && *value > 0 && !seen.contains(*value)) {
            seen.insert(*value);
            values.append(*value);
        }
    }
    std::sort(values.begin(), values.end());
    QStringList out;
    out.reserve(values.size());
    for (const qulonglong value : values) {
        out.append(QString::number(value));
    }
    return out;
}

QStringList classicDefaultTableNumbers(int count)
{
    // A count of 0 still gives "0" and "1"; a count of 5 gives six entries, 0 to 5.
    const int last = std::clamp(count, 1, 999);
    QStringList out;
    out.reserve(last + 1);
    for (int i = 0; i <= last; ++i) {
        out.append(QString::number(i));
    }
    return out;
}

QMap<QString, ClassicTableStatus> classicOpenTableStatuses(const QString &body, const QString &documentType)
{
    const PosSoapRows rows = ClassicPosRepository::rows(body);
    QStringList tables;
    for (const PosSoapRow &row : rows) {
        // Unlike classicTableNumbers, table 0 is kept here; "007" is keyed as "7".
        const std::optional<qulonglong> value = tableValue(row.value(u"Mesa").trimmed());
        if (value) {
            const QString table = QString::number(*value);
            if (!tables.contains(table)) {
                tables.append(table);
            }
        }
    }
    QMap<QString, ClassicTableStatus> out;
    for (const QString &table : tables) {
        const std::optional<PosSoapRow> ticket = classicOpenTicket(rows, table, documentType);
        if (!ticket) {
            continue;
        }
        // The amount comes from firstValue over these columns in this order; an empty result
        // counts as 0.
        QString amount = ticket->firstValue({QStringLiteral("Total"), QStringLiteral("Valor_Total"),
                                             QStringLiteral("Valor_Linha_Total"), QStringLiteral("Valor")});
        if (amount.isEmpty()) {
            amount = QStringLiteral("0");
        }
        out.insert(table, ClassicTableStatus{Money::read(amount), true});
    }
    return out;
}

std::optional<QString> classicCommandCode(const QString &text)
{
    // One to six ASCII digits after trimming; toInt then drops leading zeros, so "007" gives "7".
    static const QRegularExpression code(QStringLiteral("^[0-9]{1,6}$"));
    const QString trimmed = text.trimmed();
    if (!code.match(trimmed).hasMatch()) {
        return std::nullopt;
    }
    return QString::number(trimmed.toInt());
}

QString classicTableLabel(const QString &table)
{
    return padded(table);
}

std::optional<PosSoapRow> classicOpenTicket(const PosSoapRows &rows, const QString &position,
                                            const QString &documentType)
{
    // The position is padded like the rows, so "5" matches a Mesa of "05" or " 5".
    const QString key = padded(position);
    const QString type = documentType.trimmed().toUpper();
    std::optional<PosSoapRow> best;
    QDateTime bestDate;
    for (const PosSoapRow &row : rows) {
        // Talao is tested untrimmed, so a row with only spaces there still counts.
        if (padded(row.value(u"Mesa")) != key || row.value(u"Tipo_Documento").trimmed().toUpper() != type ||
            row.value(u"Anulado").trimmed() == u"1" || row.value(u"Fechado").trimmed() == u"1" ||
            row.value(u"Estado").trimmed().toUpper() == u"F" || row.value(u"Talao").isEmpty()) {
            continue;
        }
        const QDateTime date = ticketDate(row);
        // Strictly later only, so among rows of equal date the first in order stays.
        if (!best || date > bestDate) {
            best = row;
            bestDate = date;
        }
    }
    return best;
}

PosSoapRows classicJoinTableCandidates(const PosSoapRows &rows, const QString &documentType,
                                       const QString &currentTicket)
{
    QList<int> tables;
    for (const PosSoapRow &row : rows) {
        bool ok = false;
        // Read with toInt, so negative tables are skipped by the test below and tables sort
        // numerically.
        const int table = row.value(u"Mesa").trimmed().toInt(&ok);
        if (ok && table >= 0 && !tables.contains(table)) {
            tables.append(table);
        }
    }
    std::sort(tables.begin(), tables.end());
    PosSoapRows out;
    for (const int table : std::as_const(tables)) {
        const std::optional<PosSoapRow> ticket = classicOpenTicket(rows, QString::number(table), documentType);
        // Both ticket numbers are trimmed before comparing, so padding does not keep the current
        // ticket in the list.
        if (ticket && ticket->value(u"Talao").trimmed() != currentTicket.trimmed()) {
            out.append(*ticket);
        }
    }
    return out;
}

std::optional<QDateTime> classicTicketDateFromRows(const PosSoapRows &rows)
{
    static const QStringList keys{QStringLiteral("Data_Talao"), QStringLiteral("DataTalao"),
                                  QStringLiteral("Data_Abertura"), QStringLiteral("DataAbertura"),
                                  QStringLiteral("Data")};
    // Each row tries all keys before the next row is looked at.
    for (const PosSoapRow &row : rows) {
        for (const QString &key : keys) {
            if (std::optional<QDateTime> date = parseLocalDateTime(row.value(key))) {
                return date;
            }
        }
    }
    return std::nullopt;
}

int classicReadNumeroMesas(const PosSoapRow &row)
{
    static const QStringList keys{
        QStringLiteral("Numero_Mesas"), QStringLiteral("Número_Mesas"),     QStringLiteral("Mesas"),
        QStringLiteral("POS_Mesas"),    QStringLiteral("POS.Numero_Mesas"), QStringLiteral("POS.Mesas")};
    for (const QString &key : keys) {
        bool ok = false;
        const qlonglong value = row.value(key).trimmed().toLongLong(&ok);
        // Values that are not numbers or not above 0 move on to the next key; 5000 is capped to
        // 999.
        if (ok && value > 0) {
            return static_cast<int>(std::min<qlonglong>(value, 999));
        }
    }
    return 10;
}

ClassicCompanySettings ClassicCompanySettings::fromConfigRow(const PosSoapRow &row)
{
    ClassicCompanySettings settings;
    settings.documentType = row.value(u"Tipo_Documento").trimmed().toUpper();
    settings.tableCount = classicReadNumeroMesas(row);
    QString access = row.value(u"Data_Acesso").trimmed();
    // The first whitespace, as between a date and a time, becomes 'T' before parsing.
    const qsizetype blank = access.indexOf(QRegularExpression(QStringLiteral("\\s")));
    if (blank >= 0) {
        access[blank] = QLatin1Char('T');
    }
    settings.accessTime = parseLocalDateTime(access);
    return settings;
}

} // namespace pos
