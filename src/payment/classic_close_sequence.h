#pragma once

#include "documents/pos_fiscal_data.h"
#include "documents/pos_invoice.h"
#include "documents/pos_iva_summary.h"
#include "entities/entity_records.h"
#include "payment/classic_payment_request.h"
#include "payment/classic_payment_state.h"
#include "soap/shared_functions.h"
#include "workspace/classic_workspace_state.h"

#include <QObject>
#include <QPointer>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

namespace pos {

// The screens a close opens. The close waits for each.
class ClassicCloseScreens
{
public:
    virtual ~ClassicCloseScreens() = default;
    // Shows the payment screen driven by this state; completes with its request, or nothing when the
    // operator went back.
    virtual QCoro::Task<std::optional<ClassicPaymentRequest>> pay(ClassicPaymentState *payment) = 0;
    // Shows the issued document; completes when the operator leaves it.
    virtual QCoro::Task<void> showDocument(PosInvoice invoice, GlobalData session) = 0;
    virtual void showNotice(const QString &title, const QString &text) = 0;
};

// Turns the open ticket of the workspace's active position into a document on the back office and
// ends with the document on screen. It survives what goes wrong at a till:
// - another terminal changes the ticket while the operator pays: the payment starts again with the
//   new total;
// - the answer to the close is lost: the close is kept as pending (PosCloseAttemptStore) and only
//   the same close, with the same request id, may be sent again;
// - the fiscal identity (number, ATCUD, QR code) arrives after the close: it is read again a few
//   times, and no document is shown without it.
// Failures are shown by the workspace's job wrapper; the ticket stays as the server has it.
class ClassicCloseSequence : public QObject
{
    Q_OBJECT

public:
    static constexpr int confirmAttempts = 3;
    static constexpr int confirmDelayMs = 350;
    static constexpr int fiscalAttempts = 6;
    static constexpr int fiscalDelayMs = 700;
    // A pending close older than twice the close's own time limit can no longer be under way.
    static constexpr auto pendingCloseExpiry =
        std::chrono::duration_cast<std::chrono::seconds>(2 * SharedFunctions::closeTimeout);

    ClassicCloseSequence(ClassicWorkspaceState *workspace, ClassicCloseScreens *screens, QObject *parent = nullptr);
    ~ClassicCloseSequence() override;

    // "Fechar" (quick = false: through the payment screen) and "Quick" (the company's document type,
    // series A, cash, the whole total). The sales screen makes a typed order card the position first.
    // A close already under way is not started again.
    QCoro::Task<void> close(bool quick);
    bool running() const { return m_running; }

    // The ticket as it was when the operator started paying: position, ticket number, total and the
    // sorted line texts, as one JSON text.
    QString paymentTicketSnapshot() const;

    // The payment screen's discount: POS.Discount on the ticket, then the ticket again. Throws
    // PosError when the server does not confirm it or the ticket changed meanwhile.
    QCoro::Task<ClassicTicketAmounts> discount(double percent, Money amount);
    // The payment screen's "Juntar mesas": the tables whose open tickets may be joined into this one,
    // and the join itself (POS.JoinTables, then the ticket again, which is then the one paid). Throw
    // PosError with the operator's message.
    QCoro::Task<QList<ClassicJoinCandidate>> joinTableCandidates();
    QCoro::Task<ClassicTicketAmounts> joinTables(QStringList tickets);
    // The customer registered with this tax number (normalised for the company's country), or
    // nothing.
    QCoro::Task<std::optional<PosEntitySearchResult>> findEntityByVat(QString taxNumber);
    // The customer box of the sales screen: checks the number locally (a notice when it is invalid),
    // finds its customer (or the generic one), completes a blank e-mail, and with an open ticket saves
    // it there with Pos.Vat, reloads the ticket and checks the server took it. It shares the close's
    // requests and checks, so it lives beside it.
    QCoro::Task<void> applyCustomerVat(QString taxNumber, std::optional<ClassicTicketCustomer> customer = std::nullopt);
    // Registers the payment parts on the ticket (clearing those registered before). Throws PosError.
    QCoro::Task<void> prepareTicketPayments(QList<PosInvoicePaymentPart> parts, QString ticket);
    QCoro::Task<void> prepareTicketPayment(QString amount, QString code, QString ticket);
    // Throws PosError unless the reloaded ticket carries this entity code and tax number.
    void requireSelectedTicketIdentity(const QString &entity, const QString &taxNumber) const;
    // The closed document's fiscal identity, asked up to six times 700 ms apart.
    QCoro::Task<PosFiscalData> buscarDadosFiscaisAposFecho(QString ticket);
    // The closed document's VAT summary (Pos.IVA); empty when the server sends none.
    QCoro::Task<QList<PosIvaSummary>> buscarResumoIvaAposFecho(QString ticket);

    // The company's country for tax numbers: the session's, "PT" when it has none.
    static QString companyCountry(const GlobalData &session);
    // The notice for a tax number the company's country rules out ("" when blank or possible).
    static QString taxNumberProblem(const GlobalData &session, const QString &taxNumber);

signals:
    // A document was issued and built; emitted before it is shown.
    void documentIssued(const pos::PosInvoice &invoice);

private:
    enum class BodyOutcome { finished, ticketChanged };

    QCoro::Task<BodyOutcome> closeBody(bool quick, std::optional<ClassicPaymentRequest> request);
    ClassicPaymentInputs paymentInputs() const;
    ClassicPaymentState *openPayment();

    QPointer<ClassicWorkspaceState> m_workspace;
    ClassicCloseScreens *m_screens;
    QString m_snapshot;
    QList<QPointer<ClassicPaymentState>> m_payments;
    bool m_running = false;
};

} // namespace pos
