#pragma once

#include "config/global_data.h"
#include "documents/linha_pos.h"
#include "documents/pos_invoice.h"
#include "money/money.h"
#include "payment/pos_close_service.h"

#include <QList>
#include <QString>

namespace pos {

// One line picked for a partial close: the ticket line and how much of it is paid now.
struct PosPartialCloseLine
{
    QString numeroLinha;
    QString numeroLinhaDocumento;
    QString referencia;
    QString descricao;
    double selectedQuantity = 0;
    double ticketQuantity = 0;
    QString valor;
    QString valorLinhaTotal;
    QString percentagemImposto;
    QString flavours;
    QString lei;

    static PosPartialCloseLine fromLinha(const LinhaPos &line, double quantity);
    // The ticket line again with the selected quantity ("2", "1,5") and its share of the total.
    LinhaPos toLinhaPos() const;
    // The line total × selected quantity / ticket quantity (0 for a line without quantity).
    Money selectedAmount() const;
    // How a picked line is known: its document line number, else its line number, else reference,
    // description and unit price.
    static QString key(const LinhaPos &line);

    bool operator==(const PosPartialCloseLine &) const = default;
};

// What the back office answered to a partial close.
struct PosPartialCloseAck
{
    QString issuedTicket;    // Talao_Emitido
    QString remainingTicket; // Talao_Restante
    QString reply;
};

// The POS.PartialClose request and the reading of its answer.
class PosPartialCloseContract
{
public:
    // The request text: the close's fields (Table = the position as POS.Get takes it, Talao = the ticket),
    // a Linha per picked line (quantity with three decimals) and a Pagamento per payment part (or one of
    // the payment type and amount). Throws PosError before building for no lines, a line without its
    // numbers or quantity, and what the whole close refuses (tax number, credit-note reference).
    static QString buildSoapEnvelope(const GlobalData &session, const QString &comId, const PosCloseFields &fields,
                                     const QString &position, const QList<PosPartialCloseLine> &lines,
                                     const QList<PosInvoicePaymentPart> &payments);
    // What names this partial close in the pending-close record (request id and session token left out).
    static QString fingerprint(const GlobalData &session, const PosCloseFields &fields, const QString &position,
                               const QList<PosPartialCloseLine> &lines, const QList<PosInvoicePaymentPart> &payments,
                               const QString &seed);
    // Accepts an answer with Status OK, the request id sent, the issued and the remaining ticket;
    // throws PosError with the reason otherwise.
    static PosPartialCloseAck parseAck(const QString &reply, const QString &comId);

    // Sends a partial close through the pending-close record, as a whole close is sent: a repeated
    // attempt goes out with the same request id, a kept record of another request is refused as
    // uncertain. The acknowledgement, once accepted; the record is then settled, since the ticket that
    // stays open at the position is another one. Throws PosError (refusals, a refused answer) or
    // PosCloseUncertainException.
    static QCoro::Task<PosPartialCloseAck> partialClosePOS(GlobalData session, PosCloseFields fields,
                                                           QString position, QList<PosPartialCloseLine> lines,
                                                           QList<PosInvoicePaymentPart> payments,
                                                           QString fingerprintSeed);
};

} // namespace pos
