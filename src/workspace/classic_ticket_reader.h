#pragma once

#include "config/global_data.h"
#include "documents/linha_pos.h"
#include "money/money.h"
#include "soap/pos_soap_row.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace pos {

// The customer a ticket names, as its rows write it: the first row (the ticket's own, then its
// lines) that gives a tax number, an entity code or a name. Every field "" when absent.
struct ClassicTicketEntity
{
    QString vat;
    QString code;
    QString name;
    QString email;

    friend bool operator==(const ClassicTicketEntity &, const ClassicTicketEntity &) = default;
};

// The open ticket of a position as the back office holds it.
struct ClassicTicketRecord
{
    QString ticketNumber; // "" when the position has no open ticket
    std::optional<QDateTime> openedAt;
    QList<LinhaPos> lines; // every line row, in order, detail rows included
    Money net;
    Money tax;
    Money total;
    ClassicTicketEntity entity;

    friend bool operator==(const ClassicTicketRecord &, const ClassicTicketRecord &) = default;
};

// Reads a position's ticket into a ClassicTicketRecord: the position's ticket (POS.Get, then the open
// tables when that has no row), its lines (the whole ticket, then the table's lines when that has
// none), the totals summed in cents and the customer the rows name.
class ClassicTicketReader
{
public:
    // Throws PosError "ticketConfirmFailed" when the ticket read gets no answer and
    // "ticketLinesConfirmFailed" when the table's lines get none.
    static QCoro::Task<ClassicTicketRecord> read(GlobalData session, QString position, bool card,
                                                 QString documentType);

    // The record of answers already read: the ticket's row (if any) and its line rows. Rows without a
    // reference, description and flavours are left out; a line row's Talao names the ticket.
    static ClassicTicketRecord fromRows(const std::optional<PosSoapRow> &ticketRow, const PosSoapRows &lineRows);
};

} // namespace pos
