#pragma once

#include "config/global_data.h"
#include "money/money.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace pos {

// The back-office operations of the table-service workspace. Each posts one Mob request and returns
// the answer body (also on an HTTP error status) or nothing when the transport failed; the caller
// reads it.
class PosWorkspaceService
{
public:
    // The position as sent: one to six digits, written as their integer value. Throws PosError
    // "Mesa/comanda inválida. Use um número entre 0 e 999999." otherwise.
    static QString formatMesa(const QString &position);

    // POS.Tables: the list of tables.
    static QCoro::Task<std::optional<QString>> duvUdoTables(GlobalData session);
    // POS.Config: ticket document type, table count and access time.
    static QCoro::Task<std::optional<QString>> duvUdoConfig(GlobalData session);

    // POS.Get 0.1 "%": every open ticket.
    static QCoro::Task<std::optional<QString>> getMesasAbertas(GlobalData session);
    // POS.Get 0.1 (tables) or 0.3 (order cards) for one position.
    static QCoro::Task<std::optional<QString>> getMesaTalao(GlobalData session, QString position, bool card);
    // POS.Get 1.0 (the ticket's lines) or 2.0 (the closed document) for a ticket number.
    static QCoro::Task<std::optional<QString>> getTalaoCompleto(GlobalData session, QString ticket,
                                                                QString version = QStringLiteral("1.0"));
    // POS.Get 0.2 "%": the last 50 documents.
    static QCoro::Task<std::optional<QString>> getHistoricoUltimos50(GlobalData session);
    // POS.Lines: the position's lines.
    static QCoro::Task<std::optional<QString>> getMesaLinhas(GlobalData session, QString position);

    // POS.Discount and POS.Copy (single-line request): percent with five decimals, amount with two.
    // Any other action is refused with PosError before anything is sent.
    static QCoro::Task<std::optional<QString>> editTicket(QString action, QString comId, GlobalData session,
                                                          QString position, QString ticket, double percent,
                                                          Money discountAmount, QString documentType = {},
                                                          QString series = {}, QString number = {});
    // Accepts the reply of an edit (Status OK, the request id sent, the ticket sent; for a copy onto
    // position ticket "0" any ticket number above 0) or throws PosError with the reply's faultstring,
    // else its Error, else "Não foi possível confirmar <action>. Atualize o talão antes de repetir.".
    static void requireEditAccepted(const std::optional<QString> &reply, const QString &action, const QString &comId,
                                    const QString &ticket);

    // POS.JoinTables (single-line request): the source tickets' lines move into the destination ticket.
    // Throws PosError "Invalid tickets" before sending unless the destination and every source are whole
    // numbers, there is a source, and no source is the destination.
    static QCoro::Task<std::optional<QString>> joinTables(QString comId, GlobalData session, QString destination,
                                                          QStringList sources);
    // Accepts a join's reply (OK "Ok" and Talao_Destino the destination) or throws PosError with its
    // faultstring, else its Error, else "POS.JoinTables: no confirmation".
    static void requireJoinAccepted(const std::optional<QString> &reply, const QString &destination);

    // POS.Insert: command "I" (insert), "E" (remove) or "R" (remove every line) on a position's ticket.
    static QCoro::Task<std::optional<QString>> insertPOS(QString command, GlobalData session, QString table,
                                                         QString position, int quantity, QString reference,
                                                         QString version, QString price = QStringLiteral("0"),
                                                         QString discount = QStringLiteral("0"));
};

} // namespace pos
