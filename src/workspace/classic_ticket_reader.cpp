/*
 * Builds a ClassicTicketRecord for a position from back-office answers. read fetches the
 * position's ticket and falls back to the open tables when that answer has no rows. It then picks
 * the open ticket for the position and document type and fetches its full lines, falling back to
 * the table's lines. fromRows totals the line rows and finds the customer they name. Only two
 * missing answers throw: the ticket read and the table-lines read. Empty answers lead to the
 * fallbacks or to an empty record.
 */
#include "workspace/classic_ticket_reader.h"

#include "documents/linha_pos_reader.h"
#include "locale/pos_text.h"
#include "soap/classic_pos_repository.h"
#include "soap/entity_search_response.h"
#include "soap/pos_error.h"
#include "workspace/classic_tables.h"
#include "workspace/pos_workspace_service.h"

namespace pos {

namespace {

// Returns the first value that is not blank after trimming, in key order, so earlier keys win. A
// row with none of the keys gives an empty string.
QString firstOf(const PosSoapRow &row, const QStringList &keys)
{
    for (const QString &key : keys) {
        const QString value = row.value(key).trimmed();
        if (!value.isEmpty()) {
            return value;
        }
    }
    return {};
}

ClassicTicketEntity entityOf(const std::optional<PosSoapRow> &ticketRow, const PosSoapRows &lineRows)
{
    static const QStringList vatKeys{QStringLiteral("Contribuinte"), QStringLiteral("VatNumber"),
                                     QStringLiteral("NIF"),          QStringLiteral("Nif"),
                                     QStringLiteral("NIF_Cliente"),  QStringLiteral("Cliente_Contribuinte")};
    static const QStringList codeKeys{QStringLiteral("Entidade"), QStringLiteral("Cliente"),
                                      QStringLiteral("Codigo_Entidade"), QStringLiteral("Entity")};
    static const QStringList nameKeys{QStringLiteral("Nome"), QStringLiteral("Nome_Cliente"),
                                      QStringLiteral("Cliente_Nome"), QStringLiteral("Descricao_Entidade"),
                                      QStringLiteral("Description")};
    // The ticket's own row is tried before any line row.
    PosSoapRows candidates;
    if (ticketRow) {
        candidates.append(*ticketRow);
    }
    candidates.append(lineRows);
    ClassicTicketEntity entity;
    // The first row that gives a tax number, code or name wins, and its e-mail comes from that
    // same row even when it is empty. An e-mail alone does not end the search. When no row
    // qualifies, the last row's values remain, which may hold only an e-mail.
    for (const PosSoapRow &row : candidates) {
        entity = ClassicTicketEntity{firstOf(row, vatKeys), firstOf(row, codeKeys), firstOf(row, nameKeys),
                                     firstOf(row, entityEmailFields())};
        if (!entity.vat.isEmpty() || !entity.code.isEmpty() || !entity.name.isEmpty()) {
            break;
        }
    }
    return entity;
}

} // namespace

ClassicTicketRecord ClassicTicketReader::fromRows(const std::optional<PosSoapRow> &ticketRow,
                                                  const PosSoapRows &lineRows)
{
    ClassicTicketRecord record;
    // This number can still be replaced below by any line row's Talao.
    record.ticketNumber = ticketRow ? ticketRow->value(u"Talao") : QString();
    // The opening date comes from the ticket row when it has one, and otherwise from the line
    // rows.
    record.openedAt = ticketRow ? classicTicketDateFromRows({*ticketRow}) : std::nullopt;
    if (!record.openedAt) {
        record.openedAt = classicTicketDateFromRows(lineRows);
    }
    for (const PosSoapRow &row : lineRows) {
        const QString reference = row.value(u"Referencia");
        QString description = row.value(u"Descricao");
        if (description.isEmpty()) {
            description = reference;
        }
        const QString flavours =
            row.firstValue({QStringLiteral("Flavours"), QStringLiteral("Flavour"), QStringLiteral("Flavor")});
        // A line row with a non-empty Talao replaces the number, so the last such row wins. This
        // runs before the skip below, so even a skipped row can set it.
        const QString rowTicket = row.value(u"Talao");
        if (!rowTicket.isEmpty()) {
            record.ticketNumber = rowTicket;
        }
        // Because the description defaults to the reference, this skips rows that have no
        // reference, no description and no flavours. Such rows add nothing to the lines or the
        // totals.
        if (reference.isEmpty() && description.isEmpty() && flavours.isEmpty()) {
            continue;
        }
        // The three totals are sums of each kept line's own values, read as Money; the ticket
        // row's amounts are not used.
        record.net += Money::read(row.value(u"Valor_Linha"));
        record.tax += Money::read(row.value(u"Valor_Imposto"));
        record.total += Money::read(row.value(u"Valor_Linha_Total"));
        record.lines.append(LinhaPosReader::fromRow(row));
    }
    record.entity = entityOf(ticketRow, lineRows);
    return record;
}

QCoro::Task<ClassicTicketRecord> ClassicTicketReader::read(GlobalData session, QString position, bool card,
                                                           QString documentType)
{
    const std::optional<QString> ticketBody = co_await PosWorkspaceService::getMesaTalao(session, position, card);
    if (!ticketBody) {
        throw PosError(uiText("ticketConfirmFailed"));
    }
    // An answer with no rows, not a missing answer, makes the open tables be read instead. If that
    // read gets no answer, the rows stay empty and no ticket row is found.
    PosSoapRows ticketRows = ClassicPosRepository::rows(*ticketBody);
    if (ticketRows.isEmpty()) {
        const std::optional<QString> open = co_await PosWorkspaceService::getMesasAbertas(session);
        if (open) {
            ticketRows = ClassicPosRepository::rows(*open);
        }
    }
    const std::optional<PosSoapRow> ticketRow = classicOpenTicket(ticketRows, position, documentType);
    const QString ticketNumber = ticketRow ? ticketRow->value(u"Talao") : QString();

    PosSoapRows lineRows;
    // Without a ticket number the full-ticket read is skipped and the table's lines are used.
    if (!ticketNumber.isEmpty()) {
        const std::optional<QString> lines = co_await PosWorkspaceService::getTalaoCompleto(session, ticketNumber);
        if (lines) {
            lineRows = ClassicPosRepository::rows(*lines);
        }
    }
    // Reached both when the full ticket gave no rows and when it got no answer.
    if (lineRows.isEmpty()) {
        const std::optional<QString> lines = co_await PosWorkspaceService::getMesaLinhas(session, position);
        if (!lines) {
            throw PosError(uiText("ticketLinesConfirmFailed"));
        }
        lineRows = ClassicPosRepository::rows(*lines);
    }
    co_return fromRows(ticketRow, lineRows);
}

} // namespace pos
