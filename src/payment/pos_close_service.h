#pragma once

#include "config/global_data.h"
#include "documents/pos_invoice.h"
#include "money/money.h"
#include "soap/xml_fragment.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>

#include <optional>

namespace pos {

// The values of a POS.Close request.
struct PosCloseFields
{
    QString ticket;
    QString documentType;
    QString series;
    QString paymentType;
    QString amount; // two decimals, decimal point
    QString taxId;
    QString name;
    QString email;
    // Credit notes (DB, NC): the document they correct and why.
    QString originType;
    QString originSeries;
    QString originNumber;
    QString reason;

    bool isCreditNote() const;
};

// The back-office operations of the close: payments, the customer on the ticket, the close itself
// and the ticket edits of the payment screen; and the readings of their replies. Each request
// returns the reply body (also on an HTTP error status) or nothing when the transport failed.
class PosCloseService
{
public:
    // Pos.Vat is answered within this limit.
    static constexpr std::chrono::milliseconds vatTimeout{std::chrono::seconds(15)};

    // POS.Payment.Clear: forgets the payments registered on the ticket.
    static QCoro::Task<std::optional<QString>> clearTalaoPaymentsPOS(GlobalData session, QString ticket);
    // POS.Payment.Add: registers one payment part on the ticket.
    static QCoro::Task<std::optional<QString>> addTalaoPaymentPOS(GlobalData session, PosInvoicePaymentPart part,
                                                                  QString ticket);
    // Pos.Vat 2.0: puts the customer (entity code and tax number) on the ticket. The position code is
    // "-1" on order-card terminals and "00" otherwise ("00" when blank).
    static QCoro::Task<std::optional<QString>> posVat(GlobalData session, QString entity, QString position,
                                                      QString positionCode, QString ticket, QString taxNumber);

    // Refuses a close that cannot be issued, before anything is sent: PosError "TAX_ID_REQUIRED" for a
    // document that needs a tax number without one, "CREDIT_NOTE_REFERENCE_REQUIRED" for a credit note
    // without its origin (type VB or RC, series, number) and reason.
    static void checkClose(const PosCloseFields &fields);
    // What a close says of the document, in the wire's order: Doc_Type, Serie, Payment_Type, Amount,
    // Contribuinte, Nome, Telefone (empty), Email, and for credit notes their origin and reason.
    // POS.PartialClose sends the same after its position and ticket.
    static QList<XmlFragment> closeElements(const PosCloseFields &fields);
    // The POS.Close request text for a request id (every value escaped).
    static QString closeEnvelope(const GlobalData &session, const QString &comId, const PosCloseFields &fields);
    // Posts a POS.Close request text with the close's 120-second limit.
    static QCoro::Task<std::optional<QString>> postClose(GlobalData session, QString envelope);
    // The seed and request of a close (without request id and session token) decide its fingerprint in
    // the pending-close record.
    static QString closeFingerprint(const GlobalData &session, const PosCloseFields &fields, const QString &seed);
    // Checks the close, then sends it through the pending-close record (PosCloseAttemptStore): a
    // repeated attempt of the same close goes out with the same request id. Returns the reply; throws
    // PosCloseUncertainException when no reply came or another close of the ticket may have happened.
    static QCoro::Task<QString> closePOS(GlobalData session, PosCloseFields fields, QString fingerprintSeed);

    // A reply that reports success: no "nok", "fault", "error" or "exception"; an OK element, a Mob
    // answer, or the word "ok" on its own.
    static bool soapOk(const QString &reply);
    // A close reply that reports a failure ("fault", "error", "erro_" or "exception").
    static bool temErroFecho(const QString &reply);
    // The operator's message for a failed close reply.
    static QString mensagemErroFecho(const QString &reply);
};

} // namespace pos
