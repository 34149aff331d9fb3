/*
 * Runs the classic close of the active ticket. close() drains the server queue, reloads the
 * ticket, records a snapshot of it and asks the screens for a payment unless quick, then runs
 * closeBody inside the workspace's run(). closeBody checks the ticket against the snapshot,
 * settles document type, series, customer and payments, and claims the close in
 * PosCloseAttemptStore under a fingerprint. It then sends customer, payments and close, confirms
 * the ticket left the position, reads back fiscal data and VAT and shows the document. Discount
 * and table join, called from the payment screen, refresh m_snapshot so the ticket that was paid
 * stays the one compared.
 */
#include "payment/classic_close_sequence.h"

#include "documents/pos_document_service.h"
#include "documents/pos_document_types.h"
#include "documents/pos_fiscal_parser.h"
#include "documents/pos_invoice_builder.h"
#include "documents/pos_iva_parser.h"
#include "entities/entity_tax_id_service.h"
#include "entities/final_consumer.h"
#include "locale/pos_text.h"
#include "payment/customer_document_policy.h"
#include "payment/pos_close_attempt_store.h"
#include "payment/pos_close_service.h"
#include "payment/pos_table_preview_contract.h"
#include "soap/classic_pos_repository.h"
#include "soap/entity_search_response.h"
#include "soap/pos_error.h"
#include "soap/pos_service.h"
#include "payment/pos_partial_close.h"
#include "workspace/classic_brand.h"
#include "workspace/classic_tables.h"
#include "workspace/pos_workspace_service.h"
#include "workspace/ticket_utils.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>

#include <QCoro/QCoroTimer>

#include <chrono>

namespace pos {

namespace {

// Compact output keeps the snapshot and fingerprint texts free of layout whitespace, so equal
// values always give equal text.
QString compactJson(const QJsonArray &array)
{
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

bool replyOk(const std::optional<QString> &reply)
{
    // An absent, blank or not-ok answer all count as failure to the callers.
    return reply && !reply->trimmed().isEmpty() && PosCloseService::soapOk(*reply);
}

// The payment parts as they weigh in a close's fingerprint.
QString partsText(const QList<PosInvoicePaymentPart> &parts)
{
    QJsonArray array;
    for (const PosInvoicePaymentPart &part : parts) {
        // Order matters: the same parts in another order give another text, and so another
        // fingerprint.
        array.append(QJsonArray{part.methodCode, part.methodName, part.amount});
    }
    return compactJson(array);
}

// Drops the ticket's pending-close record once the close is settled: issued, or refused by the server
// (a refusal issued nothing, and a corrected close must be possible).
QCoro::Task<void> forgetCloseRecord(GlobalData session, QString ticket)
{
    try {
        co_await PosCloseAttemptStore::confirm(std::move(session), std::move(ticket));
    } catch (const PosError &error) {
        // The record stays: a later close of this ticket must then be the same request, or wait until
        // the record has expired.
        qDebug() << "pending-close record not removed:" << error.what();
    }
}

} // namespace

ClassicCloseSequence::ClassicCloseSequence(ClassicWorkspaceState *workspace, ClassicCloseScreens *screens,
                                           QObject *parent)
    : QObject(parent)
    , m_workspace(workspace)
    , m_screens(screens)
{}

ClassicCloseSequence::~ClassicCloseSequence() = default;

QString ClassicCloseSequence::companyCountry(const GlobalData &session)
{
    // An empty country in the session defaults to "PT", so tax numbers are then validated and
    // normalized as Portuguese.
    const QString country = session.pais.trimmed().toUpper();
    return country.isEmpty() ? QStringLiteral("PT") : country;
}

QString ClassicCloseSequence::taxNumberProblem(const GlobalData &session, const QString &taxNumber)
{
    const QString tax = taxNumber.trimmed();
    // Only a definite false from local validation is a problem; an unknown result (nullopt) or an
    // empty number passes, leaving the decision to the server.
    if (!tax.isEmpty() &&
        EntityTaxIdService::locallyValid(companyCountry(session), tax) == std::optional<bool>(false)) {
        return uiText("taxIdInvalid");
    }
    return {};
}

QString ClassicCloseSequence::paymentTicketSnapshot() const
{
    if (!m_workspace) {
        return {};
    }
    QStringList lines;
    // Each line becomes one JSON array and the list is sorted, so the snapshot depends on the
    // lines' content and not on the order they arrive in.
    for (const LinhaPos &line : m_workspace->rawLines()) {
        lines.append(compactJson(
            QJsonArray{line.numeroLinha, line.referencia, line.quantidade, line.valor, line.valorLinhaTotal}));
    }
    lines.sort();
    const std::optional<Money> total = m_workspace->ticketPanel()->data().total;
    // Position, ticket number, total in cents (null when unknown) and lines: a change in any of
    // them gives another snapshot, which closeBody reports as a changed ticket.
    return compactJson(QJsonArray{m_workspace->activePosition(), m_workspace->ticketNumber(),
                                  total ? QJsonValue(total->cents()) : QJsonValue(QJsonValue::Null),
                                  QJsonArray::fromStringList(lines)});
}

// ---- the close -----------------------------------------------------------------------------------

QCoro::Task<void> ClassicCloseSequence::close(bool quick)
{
    // A second close while one runs is ignored; the flag is reset at the end only if this object
    // still exists.
    if (m_running || !m_workspace) {
        co_return;
    }
    // Both guards are checked after every await: destruction of the sequence or the workspace ends
    // the loop without touching members.
    QPointer<ClassicCloseSequence> self(this);
    QPointer<ClassicWorkspaceState> workspace = m_workspace;
    m_running = true;
    // The payment screens of the previous close are long gone.
    qDeleteAll(m_payments);
    m_payments.clear();
    bool again = true;
    // Each pass is a whole close; again is set only for a ticket that changed and still has lines.
    while (again) {
        again = false;
        // A false result stops the close before the ticket is even read.
        const bool drained = co_await workspace->drainServerQueueForClose();
        if (!self || !workspace || !drained) {
            break;
        }
        if (workspace->entryOnly()) {
            // An entry-only terminal closes nothing: the close key ends the line entry.
            if (!quick) {
                co_await workspace->finishEntryTask();
            }
            break;
        }

        bool loaded = false;
        // loaded becomes true only when ticket() completes without throwing; otherwise the loop
        // stops once run() has returned.
        std::function<QCoro::Task<void>()> reload = [workspace, &loaded]() -> QCoro::Task<void> {
            co_await workspace->ticket();
            loaded = true;
        };
        co_await workspace->run(std::move(reload));
        if (!self || !workspace || !loaded) {
            break;
        }
        // Without a ticket number, lines or a total there is nothing to pay, and the operator is
        // told so.
        if (workspace->ticketNumber().isEmpty() || workspace->rawLines().isEmpty() ||
            !workspace->ticketPanel()->data().total) {
            m_screens->showNotice(uiText("document"), uiText("selectTicketWithItems"));
            break;
        }
        // Taken before the payment screen opens, so closeBody can tell whether the ticket changed
        // while the operator was paying.
        m_snapshot = paymentTicketSnapshot();

        std::optional<ClassicPaymentRequest> request;
        if (!quick) {
            ClassicPaymentState *payment = openPayment();
            request = co_await m_screens->pay(payment);
            // A missing request ends the close without anything sent to the server.
            if (!self || !workspace || !request) {
                break;
            }
        }

        BodyOutcome outcome = BodyOutcome::finished;
        // outcome is captured by reference and read only after run() has been awaited, while this
        // frame still holds it.
        std::function<QCoro::Task<void>()> body = [this, quick, request, &outcome]() -> QCoro::Task<void> {
            outcome = co_await closeBody(quick, request);
        };
        co_await workspace->run(std::move(body));
        if (!self || !workspace) {
            break;
        }
        // Example: the ticket changed elsewhere and still has lines, so the loop runs again as a
        // full close with the payment screen and the new total; a quick close thus becomes a
        // normal one.
        if (outcome == BodyOutcome::ticketChanged && !workspace->ticketNumber().isEmpty() &&
            !workspace->rawLines().isEmpty()) {
            // Paid again, with the new total.
            quick = false;
            again = true;
        }
    }
    if (self) {
        m_running = false;
    }
}

ClassicPaymentInputs ClassicCloseSequence::paymentInputs() const
{
    const ClassicWorkspaceState &workspace = *m_workspace;
    const GlobalData session = workspace.session();
    const std::optional<ClassicTicketCustomer> &customer = workspace.selectedCustomer();
    ClassicPaymentInputs inputs;
    inputs.session = session;
    inputs.ticketNumber = workspace.ticketNumber();
    inputs.total = workspace.ticketPanel()->data().total.value_or(Money());
    inputs.lines = workspace.rawLines();
    inputs.position = workspace.activePosition();
    // The label key depends on whether the position is a card.
    inputs.positionLabel = uiText(workspace.isCard() ? "command" : "position");
    inputs.defaultSeller = session.vendedorAccess;
    inputs.defaultWarehouse = session.stockAccess;
    inputs.companyDocumentType = workspace.documentType();
    inputs.customerTaxLabel = workspace.customerTaxLabel();
    if (customer) {
        inputs.customerName = customer->name;
        inputs.customerEmail = customer->email;
        inputs.customerCode = customer->code;
    }
    inputs.customerSelected = customer.has_value();
    inputs.brand = classicBrandName(classicBrandForSession(session));
    inputs.mesaZero = workspace.mesaZero();
    // Joining tables is offered only on a real table: neither on table zero nor on a card.
    inputs.joinTablesShown = !workspace.mesaZero() && !workspace.isCard();
    inputs.userName = session.utilizador;
    inputs.companyCountry = companyCountry(session);
    return inputs;
}

ClassicPaymentState *ClassicCloseSequence::openPayment()
{
    // Kept until the next close: a screen of this one may still be leaving the stack.
    auto *payment = new ClassicPaymentState(this);
    m_payments.append(payment);
    // The screen's actions capture this; the payment state is a child of this sequence, so it is
    // destroyed with it and never calls into a dead sequence.
    ClassicPaymentState::DiscountAction discountAction = [this](double percent, Money amount) {
        return discount(percent, amount);
    };
    ClassicPaymentState::CustomerLookup lookup = [this](QString taxNumber) {
        return findEntityByVat(std::move(taxNumber));
    };
    payment->open(paymentInputs(), std::move(discountAction), std::move(lookup));
    ClassicPaymentState::JoinCandidatesLoader candidates = [this]() { return joinTableCandidates(); };
    ClassicPaymentState::JoinAction join = [this](QStringList tickets) { return joinTables(std::move(tickets)); };
    payment->setJoinActions(std::move(candidates), std::move(join));
    payment->start();
    return payment;
}

QCoro::Task<ClassicCloseSequence::BodyOutcome>
ClassicCloseSequence::closeBody(bool quick, std::optional<ClassicPaymentRequest> request)
{
    QPointer<ClassicCloseSequence> self(this);
    QPointer<ClassicWorkspaceState> workspace = m_workspace;
    // The session is copied now; every later step uses this copy, even after the workspace
    // reloads.
    const GlobalData session = workspace->session();

    // 1. The ticket must be the one the operator paid.
    co_await workspace->ticket();
    if (!self || !workspace) {
        co_return BodyOutcome::finished;
    }
    // Any difference from the snapshot taken at payment (or refreshed by discount or join) means
    // the operator paid another ticket; nothing is sent and close() may pay again.
    if (paymentTicketSnapshot() != m_snapshot) {
        const Money total = workspace->ticketPanel()->data().total.value_or(Money());
        emit workspace->snackRequested(
            uiText("ticketChangedElsewhere", {{QStringLiteral("total"), total.toText()}}));
        co_return BodyOutcome::ticketChanged;
    }

    // 2. What is issued, to whom, how it is paid.
    const std::optional<ClassicTicketCustomer> customer = workspace->selectedCustomer();
    const QString companyType = workspace->documentType().trimmed().toUpper();
    // Each request field is read trimmed, or empty when there is no request, as in a quick close.
    const auto requested = [&request](QString ClassicPaymentRequest::*field) {
        return request ? ((*request).*field).trimmed() : QString();
    };
    // Example: a quick close always uses the company type; a requested "fr" becomes "FR"; a blank
    // request falls back to the company type.
    QString type = quick ? companyType : requested(&ClassicPaymentRequest::documentType).toUpper();
    if (type.isEmpty()) {
        type = companyType;
    }
    const bool tableView = PosDocumentTypes::isTableView(type);
    // A table view is sent under the source type derived from the company type, not under its own
    // type.
    const QString sourceType = tableView ? PosTablePreviewContract::sourceDocumentType(companyType) : QString();
    QString series = quick ? QString() : requested(&ClassicPaymentRequest::series);
    if (series.isEmpty()) {
        series = QStringLiteral("A");
    }
    // The payment screen's tax number wins; without one, the number shown in the customer box is
    // used.
    QString taxNumber = requested(&ClassicPaymentRequest::taxId);
    if (taxNumber.isEmpty()) {
        taxNumber = workspace->customerTaxLabel();
    }
    // The selected customer stands in for what the request leaves blank only when the document is
    // issued to its tax number: a number typed on the payment screen that belongs to nobody is not
    // issued under the selected customer's code and name.
    const QString country = companyCountry(session);
    // Example: with customer A selected and the request typing B's number, the normalized numbers
    // differ, so selected is empty and A's code, name and e-mail are not used.
    const bool customerOfTaxNumber =
        customer && (taxNumber.trimmed().isEmpty() || EntityTaxIdService::normalize(country, taxNumber) ==
                                                          EntityTaxIdService::normalize(country, customer->vat));
    const std::optional<ClassicTicketCustomer> selected = customerOfTaxNumber ? customer : std::nullopt;
    QString entity = requested(&ClassicPaymentRequest::entity);
    if (entity.isEmpty() && selected) {
        entity = selected->code.trimmed();
    }
    // Amounts go as wire text with a decimal point: 1234 cents becomes "12.34".
    const QString wholeTotal = workspace->ticketPanel()->data().total.value_or(Money()).toWireText();
    QString amount = quick ? QString() : requested(&ClassicPaymentRequest::amount);
    if (amount.isEmpty()) {
        amount = wholeTotal;
    }
    QString name = requested(&ClassicPaymentRequest::name);
    if (name.isEmpty() && selected) {
        name = selected->name.trimmed();
    }
    QString email = requested(&ClassicPaymentRequest::email);
    if (email.isEmpty() && selected) {
        email = selected->email.trimmed();
    }
    QString paymentType = quick ? QString() : requested(&ClassicPaymentRequest::paymentType);
    if (paymentType.isEmpty()) {
        paymentType = QStringLiteral("N");
    }
    // Parts only come from a payment screen; a quick close registers one payment of the whole
    // amount under type N.
    const QList<PosInvoicePaymentPart> parts = request ? request->parts : QList<PosInvoicePaymentPart>();

    // 3, 4. Documents that need a taxpayer or a registered customer.
    if (!CustomerDocumentPolicy::canIssue(type, taxNumber)) {
        throw PosError(uiText("documentNeedsTaxNumber"));
    }
    if (CustomerDocumentPolicy::requiresCustomer(type) && !CustomerDocumentPolicy::hasCustomer(entity)) {
        throw PosError(PosDocumentTypes::creditNote(type) ? uiText("creditNoteNeedsCustomer")
                                                                 : uiText("invoiceReceiptNeedsCustomer"));
    }

    // 5. A partial close issues the picked lines only; a table view shows the whole ticket.
    const QList<PosPartialCloseLine> partialLines = request ? request->partialLines : QList<PosPartialCloseLine>();
    const bool partial = !partialLines.isEmpty();
    if (partial && tableView) {
        throw PosError(uiText("tableViewNeedsWholeTicket"));
    }

    // The close request is settled before anything is sent: if another close of this ticket may
    // already have happened, nothing at all goes out (no customer, no payments).
    const QString ticket = workspace->ticketNumber();
    const QString position = workspace->activePosition();
    // A partial close carries its payments itself, as TL and VM carry their amount.
    const bool registersPayments = !partial && !PosDocumentTypes::noPayment(type);
    PosCloseFields fields;
    fields.ticket = ticket;
    fields.taxId = taxNumber;
    fields.name = name;
    fields.email = email;
    // For a table view the request's series, payment type, amount and origin fields are all
    // ignored.
    if (tableView) {
        fields.documentType = sourceType;
        fields.series = QStringLiteral("A");
        fields.paymentType = QStringLiteral("CC");
        fields.amount = QStringLiteral("0");
    } else {
        fields.documentType = type;
        fields.series = series;
        // When payments are registered apart, the first part's method names the payment type and
        // the close carries amount "0"; otherwise the amount itself goes with the close.
        fields.paymentType = registersPayments && !parts.isEmpty() ? parts.constFirst().methodCode : paymentType;
        fields.amount = registersPayments ? QStringLiteral("0") : amount;
        fields.originType = requested(&ClassicPaymentRequest::originType);
        fields.originSeries = requested(&ClassicPaymentRequest::originSeries);
        fields.originNumber = requested(&ClassicPaymentRequest::originNumber);
        fields.reason = requested(&ClassicPaymentRequest::reason);
    }
    // The seed folds in the snapshot and, for a whole close, the parts and entity: retrying the
    // same paid ticket gives the same fingerprint, another payment or customer another one.
    const QString seed =
        partial ? QStringLiteral("classic-partial|") + m_snapshot
                : QStringLiteral("classic-close|") + m_snapshot + QLatin1Char('|') + partsText(parts) + QLatin1Char('|') +
                      entity;
    PosCloseService::checkClose(fields);
    const QString fingerprint =
        partial ? PosPartialCloseContract::fingerprint(session, fields, position, partialLines, parts, seed)
                : PosCloseService::closeFingerprint(session, fields, seed);
    // The ticket was just read open at the position: a close of it that was sent long enough ago did
    // not happen, and its record must not keep the ticket from ever being closed.
    co_await PosCloseAttemptStore::requireSameOrNone(session, ticket, fingerprint, pendingCloseExpiry);
    if (!self || !workspace) {
        co_return BodyOutcome::finished;
    }

    // 6. The customer on the ticket, confirmed by the server.
    if (!tableView && (!taxNumber.trimmed().isEmpty() || (selected && !selected->code.trimmed().isEmpty()))) {
        const QString positionCode = workspace->isCard() ? QStringLiteral("-1") : QStringLiteral("00");
        const std::optional<QString> reply =
            co_await PosCloseService::posVat(session, entity, position, positionCode, ticket, taxNumber);
        if (!self || !workspace) {
            co_return BodyOutcome::finished;
        }
        if (!replyOk(reply)) {
            // The server's answer, or the no-answer text, is put in the message the operator sees.
            throw PosError(uiText("vatAnswerError", {{QStringLiteral("answer"), reply ? *reply : uiText("noAnswer")}}));
        }
        // Read again so requireSelectedTicketIdentity compares against what the server stored, not
        // against what was sent.
        co_await workspace->ticket();
        if (!self || !workspace) {
            co_return BodyOutcome::finished;
        }
        requireSelectedTicketIdentity(entity, taxNumber);
    }

    // 7. The payments, unless the close carries them itself.
    if (registersPayments) {
        if (!parts.isEmpty()) {
            // The first part's method code replaces paymentType, so the document shows the payment
            // the server got.
            co_await prepareTicketPayments(parts, ticket);
            paymentType = parts.constFirst().methodCode;
        } else {
            co_await prepareTicketPayment(amount, paymentType, ticket);
        }
        if (!self || !workspace) {
            co_return BodyOutcome::finished;
        }
    }

    PosInvoiceBuilderOptions options;
    options.paymentParts = parts;
    if (!name.isEmpty()) {
        options.clienteNome = name;
    }

    // 8-9, partial: the picked lines become a document of their own and the rest of the ticket stays
    // open at the position (the back office moves it to a new ticket).
    if (partial) {
        PosPartialCloseAck ack;
        // answerLost marks a partial close that was sent but got no answer; one that never went
        // out is rethrown as it came.
        bool answerLost = false;
        try {
            ack = co_await PosPartialCloseContract::partialClosePOS(session, fields, position, partialLines, parts, seed);
        } catch (const PosCloseUncertainException &uncertain) {
            if (!uncertain.requestSent()) {
                throw;
            }
            answerLost = true;
        }
        if (!self || !workspace) {
            co_return BodyOutcome::finished;
        }
        if (answerLost) {
            // It went out and no answer came back. The position tells: a partial close that was applied
            // left the rest of the ticket there under another ticket, and issued this one.
            co_await workspace->ticket();
            if (!self || !workspace) {
                co_return BodyOutcome::finished;
            }
            // Example: ticket 100 was partly closed; if the position now shows ticket 101 with
            // lines, the rest moved and 100 was issued. Ticket 100 still there, or an empty
            // position, proves nothing, and the close stays uncertain.
            const bool applied = !workspace->ticketNumber().isEmpty() && workspace->ticketNumber() != ticket &&
                                 !workspace->rawLines().isEmpty();
            if (!applied) {
                throw PosCloseUncertainException(true);
            }
            // With no acknowledgement, the issued ticket is taken to be the one that was open
            // before the close.
            ack.issuedTicket = ticket;
            co_await forgetCloseRecord(session, ticket);
            if (!self || !workspace) {
                co_return BodyOutcome::finished;
            }
        }
        const QString issued = ack.issuedTicket;
        // Fiscal data is read for the issued ticket, which a partial close names in its
        // acknowledgement.
        const PosFiscalData fiscal = co_await buscarDadosFiscaisAposFecho(issued);
        if (!self || !workspace) {
            co_return BodyOutcome::finished;
        }
        if (!fiscal.hasFiscalIdentity()) {
            throw PosError(uiText("closedFiscalDataPending", {{QStringLiteral("ticket"), issued}}));
        }
        const QList<PosIvaSummary> vat = co_await buscarResumoIvaAposFecho(issued);
        if (!self || !workspace) {
            co_return BodyOutcome::finished;
        }
        QList<LinhaPos> documentLines;
        Money documentTotal;
        // The document total is the sum of the picked lines in cents, not the ticket's total:
        // lines "2,50" and "1,25" give "3.75".
        for (const PosPartialCloseLine &line : partialLines) {
            documentLines.append(line.toLinhaPos());
            documentTotal += Money::read(documentLines.constLast().valorLinhaTotal);
        }
        const PosInvoice invoice = PosInvoiceBuilder::fromPedido(
            taxNumber, session, QStringLiteral("0"), type, fiscal, fiscal.vatTotal.value_or(QStringLiteral("0")), vat,
            documentLines, position, amount, paymentType, fiscal.netTotal.value_or(QStringLiteral("0")), issued,
            QStringLiteral("0"), documentTotal.toWireText(), options);
        try {
            co_await workspace->ticket();
        } catch (const std::exception &error) {
            // The document is issued and must be shown; the position shows the rest once read again.
            qDebug() << "ticket not read again after a partial close:" << error.what();
        }
        if (!self || !workspace) {
            co_return BodyOutcome::finished;
        }
        emit documentIssued(invoice);
        // closeBody, and so close(), returns only after showDocument completes.
        co_await m_screens->showDocument(invoice, session);
        co_return BodyOutcome::finished;
    }

    // What the document shows of the ticket, before the close empties the position.
    const QList<LinhaPos> lines = workspace->rawLines();
    const ClassicTicketPanelData amounts = workspace->ticketPanel()->data();

    // 8. The close. When it went out and no answer came back, the ticket tells: if it has left the
    // position, the server issued the document and the close goes on as if the answer had come.
    std::optional<QString> answer;
    try {
        answer = co_await PosCloseService::closePOS(session, fields, seed);
    } catch (const PosCloseUncertainException &uncertain) {
        if (!uncertain.requestSent()) {
            throw;
        }
    }
    if (!self || !workspace) {
        co_return BodyOutcome::finished;
    }
    // A close sent with no answer leaves reply empty and goes on to the position check; only a
    // real answer can carry an error.
    const QString reply = answer.value_or(QString());
    if (answer && PosCloseService::temErroFecho(reply)) {
        qDebug().noquote() << QStringLiteral("Classic POS.Close erro: ") + reply;
        co_await forgetCloseRecord(session, ticket);
        throw PosError(PosCloseService::mensagemErroFecho(reply));
    }

    // 9a. The ticket has left the position (a table view leaves a copy open there).
    bool left = false;
    // Up to confirmAttempts reads, each after waiting confirmDelayMs, until the ticket number
    // changes or the position has no lines.
    for (int attempt = 0; attempt < confirmAttempts && !left; ++attempt) {
        co_await QCoro::sleepFor(std::chrono::milliseconds(confirmDelayMs));
        if (!self || !workspace) {
            co_return BodyOutcome::finished;
        }
        co_await workspace->ticket();
        if (!self || !workspace) {
            co_return BodyOutcome::finished;
        }
        left = workspace->ticketNumber() != ticket || workspace->rawLines().isEmpty();
    }
    // Not left and no answer: nothing shows the close happened, so it is uncertain with the
    // request sent. Not left but answered without error: the operator is sent to the history.
    if (!left && !answer) {
        throw PosCloseUncertainException(true);
    }
    if (!left) {
        throw PosError(uiText("closePendingSeeHistory"));
    }
    // A table view must leave its copy open at the position; an empty position means that copy was
    // not confirmed.
    if (tableView && (workspace->ticketNumber().isEmpty() || workspace->rawLines().isEmpty())) {
        throw PosError(uiText("tableViewCopyUnconfirmed"));
    }

    // 9b-d. The document's fiscal identity and VAT summary.
    const PosFiscalData fiscal = co_await buscarDadosFiscaisAposFecho(ticket);
    if (!self || !workspace) {
        co_return BodyOutcome::finished;
    }
    if (!fiscal.hasFiscalIdentity()) {
        // Issued all the same: the operator is told which ticket, so that it is found and printed later.
        throw PosError(uiText("closedFiscalDataPending", {{QStringLiteral("ticket"), ticket}}));
    }
    const QList<PosIvaSummary> vat = co_await buscarResumoIvaAposFecho(ticket);
    if (!self || !workspace) {
        co_return BodyOutcome::finished;
    }

    // 9e-g. The document, the ticket forgotten, the preview.
    const PosInvoice invoice = PosInvoiceBuilder::fromPedido(
        taxNumber, session, QStringLiteral("0"), type, fiscal, amounts.tax.value_or(Money()).toWireText(), vat, lines,
        position, amount, paymentType, amounts.net.value_or(Money()).toWireText(), ticket, QStringLiteral("0"),
        amounts.total.value_or(Money()).toWireText(), options);
    co_await forgetCloseRecord(session, ticket);
    if (!self || !workspace) {
        co_return BodyOutcome::finished;
    }
    // A table view keeps its open copy, so the ticket state is cleared only after a real close.
    if (!tableView) {
        workspace->clearTicketState();
    }
    emit documentIssued(invoice);
    co_await m_screens->showDocument(invoice, session);
    co_return BodyOutcome::finished;
}

// ---- the parts of the close ----------------------------------------------------------------------

void ClassicCloseSequence::requireSelectedTicketIdentity(const QString &entity, const QString &taxNumber) const
{
    if (!m_workspace) {
        return;
    }
    // The final consumer is one customer whichever of its codes the server writes back ("0" sent, none
    // kept on the ticket, or the other way round).
    const QString onTicket = m_workspace->ticketEntityCode().trimmed();
    const bool sameEntity = finalConsumer::isEntityCode(entity)
                                ? finalConsumer::isEntityCode(onTicket)
                                : onTicket.compare(entity.trimmed(), Qt::CaseInsensitive) == 0;
    // An empty entity or tax number checks nothing; only what was actually sent must come back.
    if (!entity.trimmed().isEmpty() && !sameEntity) {
        throw PosError(uiText("entityNotConfirmed"));
    }
    const QString country = companyCountry(m_workspace->session());
    // Both numbers are normalized for the company country before comparing.
    if (!taxNumber.trimmed().isEmpty() && EntityTaxIdService::normalize(country, taxNumber) !=
                                              EntityTaxIdService::normalize(country, m_workspace->ticketVat())) {
        throw PosError(uiText("taxNumberNotConfirmed"));
    }
}

QCoro::Task<void> ClassicCloseSequence::prepareTicketPayments(QList<PosInvoicePaymentPart> parts, QString ticket)
{
    if (parts.isEmpty() || !m_workspace) {
        co_return;
    }
    const GlobalData session = m_workspace->session();
    // All payments on the ticket are cleared first, so it ends with exactly these parts even when
    // an earlier attempt added some.
    const std::optional<QString> cleared = co_await PosCloseService::clearTalaoPaymentsPOS(session, ticket);
    if (!replyOk(cleared)) {
        throw PosError(
            uiText("clearTicketPaymentsFailed", {{QStringLiteral("response"), cleared.value_or(QString())}}));
    }
    // Parts are added one by one in order; the first refused part throws, and those added before
    // it stay on the ticket.
    for (const PosInvoicePaymentPart &part : parts) {
        const std::optional<QString> added = co_await PosCloseService::addTalaoPaymentPOS(session, part, ticket);
        if (!replyOk(added)) {
            throw PosError(uiText("addTicketPaymentFailed", {{QStringLiteral("payment"), part.methodName},
                                                             {QStringLiteral("response"), added.value_or(QString())}}));
        }
    }
}

QCoro::Task<void> ClassicCloseSequence::prepareTicketPayment(QString amount, QString code, QString ticket)
{
    // A single payment is sent as one part, labelled by classicPaymentLabel for its code.
    QList<PosInvoicePaymentPart> parts{PosInvoicePaymentPart{code, classicPaymentLabel(code), amount}};
    co_await prepareTicketPayments(std::move(parts), std::move(ticket));
}

QCoro::Task<PosFiscalData> ClassicCloseSequence::buscarDadosFiscaisAposFecho(QString ticket)
{
    QPointer<ClassicCloseSequence> self(this);
    const GlobalData session = m_workspace ? m_workspace->session() : GlobalData();
    PosFiscalData last;
    // Up to fiscalAttempts reads, fiscalDelayMs apart; the first answer with a fiscal identity
    // wins, otherwise the last answer with any fields is returned and the caller reports the data
    // as pending.
    for (int attempt = 0; attempt < fiscalAttempts; ++attempt) {
        if (attempt > 0) {
            co_await QCoro::sleepFor(std::chrono::milliseconds(fiscalDelayMs));
            // If the sequence goes away between attempts, the best answer so far is returned.
            if (!self) {
                co_return last;
            }
        }
        const std::optional<QString> reply =
            co_await PosWorkspaceService::getTalaoCompleto(session, ticket, QStringLiteral("2.0"));
        if (!self) {
            co_return last;
        }
        // An empty answer spends one attempt.
        if (!reply || reply->trimmed().isEmpty()) {
            continue;
        }
        PosFiscalData data;
        try {
            data = PosFiscalParser::parse(*reply);
        } catch (const PosError &error) {
            // The document is issued: an answer that cannot be read is one attempt, not a failure.
            qDebug() << "fiscal read-back of ticket" << ticket << "not readable:" << error.what();
            continue;
        }
        if (data.hasFiscalIdentity()) {
            co_return data;
        }
        // An answer with no fields does not overwrite an earlier partial one.
        if (!data.fields.isEmpty()) {
            last = std::move(data);
        }
    }
    co_return last;
}

QCoro::Task<QList<PosIvaSummary>> ClassicCloseSequence::buscarResumoIvaAposFecho(QString ticket)
{
    const GlobalData session = m_workspace ? m_workspace->session() : GlobalData();
    // A single read: a missing or unreadable summary gives an empty list, never an error.
    const std::optional<QString> reply = co_await PosDocumentService::getIvaResumo(session, std::move(ticket));
    if (!reply || reply->trimmed().isEmpty()) {
        co_return QList<PosIvaSummary>();
    }
    try {
        co_return PosIvaParser::parse(*reply);
    } catch (const PosError &error) {
        // The document is issued: a summary that cannot be read is left out, not a failed close.
        qDebug() << "VAT summary not readable:" << error.what();
    }
    co_return QList<PosIvaSummary>();
}

QCoro::Task<ClassicTicketAmounts> ClassicCloseSequence::discount(double percent, Money amount)
{
    QPointer<ClassicCloseSequence> self(this);
    QPointer<ClassicWorkspaceState> workspace = m_workspace;
    if (!workspace) {
        throw PosError(uiText("ticketChangedDuringDiscount"));
    }
    const GlobalData session = workspace->session();
    const QString ticket = workspace->ticketNumber();
    const QString comId = PosService::newComId(session);
    const QString action = QStringLiteral("POS.Discount");
    const std::optional<QString> reply = co_await PosWorkspaceService::editTicket(
        action, comId, session, workspace->activePosition(), ticket, percent, amount);
    // The reply is checked before the liveness guard, so a refused discount throws its own error
    // even if the sequence is gone.
    PosWorkspaceService::requireEditAccepted(reply, action, comId, ticket);
    if (!self || !workspace) {
        throw PosError(uiText("ticketChangedDuringDiscount"));
    }
    co_await workspace->ticket();
    // After reloading, the same ticket must still be open with a total; otherwise the discount is
    // reported as disturbed.
    if (!self || !workspace || workspace->ticketNumber() != ticket || !workspace->ticketPanel()->data().total) {
        throw PosError(uiText("ticketChangedDuringDiscount"));
    }
    // Refreshed so the discounted ticket is the one closeBody expects to be paid.
    m_snapshot = paymentTicketSnapshot();
    co_return ClassicTicketAmounts{*workspace->ticketPanel()->data().total, workspace->rawLines()};
}

QCoro::Task<QList<ClassicJoinCandidate>> ClassicCloseSequence::joinTableCandidates()
{
    QPointer<ClassicWorkspaceState> workspace = m_workspace;
    if (!workspace) {
        co_return QList<ClassicJoinCandidate>();
    }
    const QString current = workspace->ticketNumber();
    const QString documentType = workspace->documentType();
    const std::optional<QString> reply = co_await PosWorkspaceService::getMesasAbertas(workspace->session());
    if (!reply || reply->trimmed().isEmpty()) {
        throw PosError(uiText("serverNoResponse"));
    }
    QList<ClassicJoinCandidate> candidates;
    for (const PosSoapRow &row : classicJoinTableCandidates(ClassicPosRepository::rows(*reply), documentType, current)) {
        QString amount;
        // The amount is the first non-empty of Total, Valor_Total and Valor; an unreadable amount
        // shows as zero.
        for (const char16_t *field : {u"Total", u"Valor_Total", u"Valor"}) {
            amount = row.value(QStringView(field)).trimmed();
            if (!amount.isEmpty()) {
                break;
            }
        }
        candidates.append(ClassicJoinCandidate{row.value(u"Talao").trimmed(),
                                               QString::number(row.value(u"Mesa").trimmed().toInt()),
                                               Money::tryRead(amount).value_or(Money())});
    }
    co_return candidates;
}

QCoro::Task<ClassicTicketAmounts> ClassicCloseSequence::joinTables(QStringList tickets)
{
    QPointer<ClassicCloseSequence> self(this);
    QPointer<ClassicWorkspaceState> workspace = m_workspace;
    if (!workspace) {
        throw PosError(uiText("joinTicketChanged"));
    }
    // After the join the ticket must still have a total; otherwise the join is reported as having
    // changed the ticket.
    co_await workspace->joinTablesTask(std::move(tickets));
    if (!self || !workspace || !workspace->ticketPanel()->data().total) {
        throw PosError(uiText("joinTicketChanged"));
    }
    // The joined ticket is the one now paid.
    m_snapshot = paymentTicketSnapshot();
    co_return ClassicTicketAmounts{*workspace->ticketPanel()->data().total, workspace->rawLines()};
}

QCoro::Task<std::optional<PosEntitySearchResult>> ClassicCloseSequence::findEntityByVat(QString taxNumber)
{
    const GlobalData session = m_workspace ? m_workspace->session() : GlobalData();
    const QString country = companyCountry(session);
    // Normalized once; a row matches only when it has a name and its normalized number is equal.
    const QString wanted = EntityTaxIdService::normalize(country, taxNumber);
    const std::optional<QString> reply = co_await PosService::searchEntities(session, wanted);
    if (!reply || reply->trimmed().isEmpty()) {
        co_return std::nullopt;
    }
    try {
        // The first matching row is returned.
        for (const PosSoapElement &row : entitySearchRows(*reply)) {
            const QString code = row.firstChildText({"Entidade", "Entity", "Codigo", "Code"});
            const QString name = row.firstChildText({"Nome", "Name", "Descricao", "Description"});
            const QString vat = row.firstChildText({"Contribuinte", "VatNumber", "NIF", "Nif"});
            const QString email = row.firstChildText(entityEmailFields());
            if (!name.isEmpty() && EntityTaxIdService::normalize(country, vat) == wanted) {
                co_return PosEntitySearchResult{code, name, vat, email};
            }
        }
    } catch (const std::exception &) {
        // An answer that cannot be read names nobody.
    }
    co_return std::nullopt;
}

QCoro::Task<void> ClassicCloseSequence::applyCustomerVat(QString taxNumber,
                                                         std::optional<ClassicTicketCustomer> customer)
{
    // Nothing happens while the workspace is busy, so a typed number is never applied in the
    // middle of another job.
    if (!m_workspace || m_workspace->entryOnly() || m_workspace->busy()) {
        co_return;
    }
    QPointer<ClassicCloseSequence> self(this);
    QPointer<ClassicWorkspaceState> workspace = m_workspace;
    const QString tax = taxNumber.trimmed();
    if (const QString problem = taxNumberProblem(workspace->session(), tax); !problem.isEmpty()) {
        m_screens->showNotice(uiText("taxId"), problem);
        co_return;
    }
    // A number typed without a chosen customer is looked up; a number nobody has falls through to
    // the final consumer below.
    if (!customer && !tax.isEmpty()) {
        const std::optional<PosEntitySearchResult> found = co_await findEntityByVat(tax);
        if (!self || !workspace) {
            co_return;
        }
        if (found) {
            customer = ClassicTicketCustomer{found->entity, found->name, found->vat, found->email};
        }
    }
    // A customer without e-mail is replaced by what loadEntityEmail returns for it.
    if (customer && customer->email.trimmed().isEmpty()) {
        const GlobalData session = workspace->session();
        ClassicTicketCustomer current = *customer;
        customer = co_await ClassicWorkspaceState::loadEntityEmail(session, current);
        if (!self || !workspace) {
            co_return;
        }
    }
    // Example: a valid number unknown to the server selects the final consumer's name with that
    // number in the box; an empty box selects no one.
    if (!customer && !tax.isEmpty()) {
        customer = ClassicTicketCustomer{QString(), QStringView(finalConsumer::name).toString(), QString(), QString()};
    }
    // The label and customer are kept on the workspace even with no active position; only saving
    // them to a ticket needs one.
    workspace->setCustomerTaxLabel(tax);
    workspace->setSelectedCustomer(customer);
    if (workspace->activePosition().isEmpty()) {
        co_return;
    }
    // Saved on the open ticket as a workspace job.
    std::function<QCoro::Task<void>()> job = [self, workspace]() -> QCoro::Task<void> {
        // The job reads everything again when it runs, since the workspace may have changed while
        // it waited.
        if (!self || !workspace || workspace->ticketNumber().isEmpty()) {
            co_return;
        }
        const GlobalData session = workspace->session();
        const std::optional<ClassicTicketCustomer> selected = workspace->selectedCustomer();
        QString entity = selected ? selected->code : QString();
        QString position = workspace->activePosition();
        QString positionCode = workspace->flags().entryPosition();
        QString ticket = workspace->ticketNumber();
        QString label = workspace->customerTaxLabel();
        const std::optional<QString> reply =
            co_await PosCloseService::posVat(session, entity, position, positionCode, ticket, label);
        // A server fault throws here, before the ticket is read again.
        ClassicPosRepository::requireNoFault(reply);
        if (!workspace) {
            co_return;
        }
        co_await workspace->ticket();
        if (self && workspace) {
            // Throws when the server did not store the entity and number that were sent.
            self->requireSelectedTicketIdentity(entity, label);
        }
    };
    co_await workspace->run(std::move(job));
}

} // namespace pos
