/*
 * Keeps the state of the table-service sales screen and drives its server calls. start reads the
 * company settings, then the catalog, then the active position's ticket. Article taps are checked
 * here and turned into mutations for ClassicMutationQueue, which sends them one by one through
 * sendServerMutation. Accepted inserts and a drained queue restart a single-shot timer, and
 * runRefresh reads the ticket again only when the queue is empty and no read is in progress. Most
 * other operations go through run, which refuses to start while busy and turns exceptions into
 * status text and a snack; removeAll and finishEntry first wait for the queue to drain.
 */
#include "workspace/classic_workspace_state.h"

#include "documents/linha_pos_reader.h"
#include "entities/entity_records.h"
#include "entities/entity_tax_id_service.h"
#include "entities/final_consumer.h"
#include "locale/pos_text.h"
#include "soap/classic_pos_repository.h"
#include "soap/entity_search_response.h"
#include "soap/pos_error.h"
#include "soap/pos_temporary_service.h"
#include "workspace/classic_ticket_reader.h"
#include "workspace/pos_workspace_service.h"
#include "workspace/ticket_utils.h"

namespace pos {

namespace {

// Status text shown while drainServerQueueForClose waits for queued taps to reach the server.
QString drainingText()
{
    return uiText("finishingPendingRequests");
}

} // namespace

// The panel, keypad and catalog are Qt children of this object, so they are deleted with it.
ClassicWorkspaceState::ClassicWorkspaceState(QObject *parent)
    : QObject(parent)
    , m_ticketPanel(new ClassicTicketPanel(this))
    , m_keypad(new ClassicKeypad(this))
    , m_catalog(new ClassicCatalogState(this))
{
    QPointer<ClassicWorkspaceState> self(this);
    // Shared with the queue: a mutation queued before the workspace went away is still sent with the
    // workspace's session.
    std::shared_ptr<GlobalData> session = m_sharedSession;
    // The sender captures a guarded pointer instead of this, so sendServerMutation can still send
    // after the workspace is destroyed and skip every update of it.
    m_queue = ClassicMutationQueue::create([self, session](ClassicPendingMutation mutation) -> QCoro::Task<void> {
        return sendServerMutation(self, *session, std::move(mutation));
    });
    connect(m_queue.get(), &ClassicMutationQueue::pendingChanged, this,
            &ClassicWorkspaceState::pendingMutationsChanged);
    // A drained queue always schedules a read, so a burst of taps ends with one ticket read even
    // on the entry-only path, whose replies schedule none.
    connect(m_queue.get(), &ClassicMutationQueue::drained, this, &ClassicWorkspaceState::scheduleTicketRefresh);
    // Never earlier than the delay: a coarse timer may fire a few percent early.
    m_refreshTimer.setTimerType(Qt::PreciseTimer);
    m_refreshTimer.setSingleShot(true);
    // Each restart pushes the timeout 450 ms past the latest request: five taps 100 ms apart give
    // a single read about 450 ms after the last one.
    m_refreshTimer.setInterval(refreshDelayMs);
    connect(&m_refreshTimer, &QTimer::timeout, this, &ClassicWorkspaceState::onRefreshTimer);
}

ClassicWorkspaceState::~ClassicWorkspaceState()
{
    m_refreshTimer.stop();
}

void ClassicWorkspaceState::setSession(const GlobalData &session)
{
    // Equal sessions are ignored, so rewriting the same value neither updates the catalog nor
    // emits sessionChanged.
    if (m_session == session) {
        return;
    }
    // m_session serves this object's own calls; the shared copy is what the queue passes by value
    // to each mutation at the moment it is sent.
    m_session = session;
    *m_sharedSession = session;
    m_catalog->setSession(session);
    emit sessionChanged();
}

void ClassicWorkspaceState::setTerminalName(const QString &name)
{
    // PosTerminal::mesaZero is passed as the fallback for the name lookup.
    setTerminal(posTerminalFromName(name, PosTerminal::mesaZero));
}

void ClassicWorkspaceState::setTerminal(PosTerminal terminal)
{
    if (m_terminal == terminal) {
        return;
    }
    m_terminal = terminal;
    // Both signals fire because activePosition depends on the mesaZero flag as well as on the
    // stored position.
    m_flags = ClassicTerminalFlags::of(terminal);
    emit terminalChanged();
    emit positionChanged();
}

QString ClassicWorkspaceState::activePosition() const
{
    // On a mesaZero terminal a stored "12" still gives "0"; elsewhere " 12 " gives "12", and a
    // blank position gives an empty string, which the actions treat as no position chosen.
    return m_flags.mesaZero ? QStringLiteral("0") : m_position.trimmed();
}

void ClassicWorkspaceState::setSelectedCustomer(std::optional<ClassicTicketCustomer> customer)
{
    m_customer = std::move(customer);
    emit customerChanged();
}

void ClassicWorkspaceState::setCustomerTaxLabel(const QString &label)
{
    m_customerTaxLabel = label;
    emit customerChanged();
}

QString ClassicWorkspaceState::failureText(const std::exception &error)
{
    // Only PosError carries the operator's message; any other exception falls back to its what()
    // text read as UTF-8.
    if (const auto *posError = dynamic_cast<const PosError *>(&error)) {
        return posError->message();
    }
    return QString::fromUtf8(error.what());
}

// ---- start and ticket ----------------------------------------------------------------------------

void ClassicWorkspaceState::start()
{
    startTask();
}

QCoro::Task<void> ClassicWorkspaceState::startTask()
{
    // The work runs inside run, so it is refused while another job is busy and its thrown PosError
    // becomes status text and a snack.
    std::function<QCoro::Task<void>()> job = [this]() -> QCoro::Task<void> {
        QPointer<ClassicWorkspaceState> self(this);
        // mesaZero terminals always, and non-card terminals with no position, start on position
        // "0"; card terminals keep a blank position until a card number is typed.
        if (m_flags.mesaZero || (!m_flags.isCard && m_position.trimmed().isEmpty())) {
            setPosition(QStringLiteral("0"));
        }
        const std::optional<QString> body = co_await PosWorkspaceService::duvUdoConfig(m_session);
        // The workspace may be destroyed while the request is pending; nothing is touched after
        // that.
        if (!self) {
            co_return;
        }
        if (!body || body->trimmed().isEmpty()) {
            throw PosError(uiText("companyDocumentTypeReadFailed"));
        }
        const PosSoapRows rows = ClassicPosRepository::rows(*body);
        // With no rows a default row is handed to fromConfigRow, and an empty document type then
        // stops the start after companySettingsChanged has already been emitted.
        m_company = ClassicCompanySettings::fromConfigRow(rows.isEmpty() ? PosSoapRow() : rows.constFirst());
        emit companySettingsChanged();
        if (m_company.documentType.isEmpty()) {
            throw PosError(uiText("companyDocumentTypeNotConfigured"));
        }
        co_await m_catalog->loadTask();
        if (!self) {
            co_return;
        }
        // A card terminal with no card typed yet skips the ticket read.
        if (!activePosition().isEmpty()) {
            co_await ticket();
        }
    };
    co_await run(std::move(job));
}

QCoro::Task<void> ClassicWorkspaceState::ticket()
{
    QPointer<ClassicWorkspaceState> self(this);
    // Position and session are copied before the await, so the request uses the values current
    // when it was issued.
    const QString position = activePosition();
    if (position.isEmpty()) {
        co_return;
    }
    const GlobalData session = m_session;
    // Entry-only terminals read the temporary lines, whose totals are summed locally by
    // applyTemporaryLines.
    if (m_flags.entryOnly) {
        const PosTemporaryResult result =
            co_await PosTemporaryService::readTemporary(session, position, m_flags.entryPosition());
        if (self) {
            applyTemporaryLines(temporaryLines(result));
        }
        co_return;
    }

    const QString documentType = m_company.documentType;
    const ClassicTicketRecord record =
        co_await ClassicTicketReader::read(session, position, m_flags.isCard, documentType);
    if (self) {
        applyTicket(record);
    }
}

void ClassicWorkspaceState::applyTicket(const ClassicTicketRecord &record)
{
    QList<ClassicTicketLine> display;
    // agruparLinhas groups the raw server lines into the rows the panel shows; m_rawLines keeps
    // the ungrouped ones.
    for (const LinhaUI &line : ticket::agruparLinhas(record.lines)) {
        display.append(ClassicTicketLine::fromLinhaUi(line));
    }
    // The customer is dropped only when a known ticket number changes; on a first load, with an
    // empty number, a customer chosen beforehand survives.
    if (!m_ticketNumber.isEmpty() && m_ticketNumber != record.ticketNumber) {
        m_customer.reset();
        m_customerTaxLabel.clear();
        emit customerChanged();
    }
    applyTicketCustomerInfo(record.entity);
    m_rawLines = record.lines;
    setTicketNumber(record.ticketNumber);
    if (display.isEmpty()) {
        setTicketOpenedAt(std::nullopt);
    } else {
        // Opening time: the server's value first, then the one already shown, then now, so a
        // ticket without a server time keeps its first-seen time across refreshes.
        setTicketOpenedAt(record.openedAt  ? record.openedAt
                          : m_ticketOpenedAt ? m_ticketOpenedAt
                                             : QDateTime::currentDateTime());
    }
    updateTicketPanel(std::move(display), record.net, record.tax, record.total);
}

void ClassicWorkspaceState::applyTemporaryLines(const QList<LinhaPos> &lines)
{
    m_rawLines = lines;
    QList<ClassicTicketLine> display;
    for (const LinhaUI &line : ticket::agruparLinhas(lines)) {
        display.append(ClassicTicketLine::fromLinhaUi(line));
    }
    Money total;
    // Only the total is derived here: lines of 2.50 and 1.20 give 3.70, while net and tax are
    // passed as absent.
    for (const LinhaPos &line : lines) {
        total += Money::read(line.valorLinhaTotal);
    }
    if (display.isEmpty()) {
        setTicketOpenedAt(std::nullopt);
    } else if (!m_ticketOpenedAt) {
        setTicketOpenedAt(QDateTime::currentDateTime());
    }
    updateTicketPanel(std::move(display), std::nullopt, std::nullopt, total);
}

void ClassicWorkspaceState::applyTicketCustomerInfo(const ClassicTicketEntity &entity)
{
    // The country only serves to normalise tax numbers for comparison; PT is used when the session
    // names none.
    QString country = m_session.pais.trimmed().toUpper();
    if (country.isEmpty()) {
        country = QStringLiteral("PT");
    }
    const QString &vat = entity.vat;
    const QString &code = entity.code;
    const QString &name = entity.name;
    QString email = entity.email;
    // The ticket's rows rarely carry an e-mail: the selected customer's stays when it is the same one.
    if (email.isEmpty() && m_customer) {
        // A match needs a non-empty code or tax number, so two blank values never count as the
        // same customer.
        const bool sameCode = !code.isEmpty() && m_customer->code == code;
        const bool sameVat = !vat.isEmpty() && EntityTaxIdService::normalize(country, m_customer->vat) ==
                                                   EntityTaxIdService::normalize(country, vat);
        if (sameCode || sameVat) {
            email = m_customer->email;
        }
    }
    m_ticketEntityCode = code;
    m_ticketVat = vat;
    // A customer chosen with a code is kept while the ticket still carries the final-consumer
    // code; the ticket's code and tax number are recorded either way.
    if (m_customer && !m_customer->code.trimmed().isEmpty() && finalConsumer::isEntityCode(code)) {
        emit customerChanged();
        return;
    }
    m_customerTaxLabel = vat;
    // With no code and no name the customer is cleared; a code without a name gets the
    // final-consumer name.
    if (!code.isEmpty() || !name.isEmpty()) {
        m_customer =
            ClassicTicketCustomer{code, name.isEmpty() ? QStringView(finalConsumer::name).toString() : name, vat, email};
    } else {
        m_customer.reset();
    }
    emit customerChanged();
}

void ClassicWorkspaceState::updateTicketPanel(QList<ClassicTicketLine> lines, std::optional<Money> net,
                                              std::optional<Money> tax, std::optional<Money> total)
{
    // The panel's data is also what displayLines returns, so finishEntry's emptiness check reads
    // what was published here.
    m_ticketPanel->publish(ClassicTicketPanelData{std::move(lines), net, tax, total});
}

// ---- positions -----------------------------------------------------------------------------------

void ClassicWorkspaceState::choosePosition()
{
    // The chooser is not offered while busy, or where the position is fixed (mesaZero) or typed as
    // an order card.
    if (m_busy || m_flags.mesaZero || m_flags.isCard) {
        return;
    }
    emit positionChoiceRequested(m_position, m_company.documentType, m_company.tableCount);
}

void ClassicWorkspaceState::applyPosition(const QString &number)
{
    applyPositionTask(number);
}

QCoro::Task<void> ClassicWorkspaceState::applyPositionTask(QString number)
{
    // "007" is order card 7: leading zeros never make a second position.
    number = classicCommandCode(number).value_or(number.trimmed());
    // The number is captured by value, so the job does not depend on the caller's argument.
    std::function<QCoro::Task<void>()> job = [this, number]() -> QCoro::Task<void> {
        setPosition(number);
        // resetTicketState empties the ticket number, so applyTicket's change check cannot clear
        // the customer; it is cleared here instead.
        resetTicketState();
        m_customer.reset();
        m_customerTaxLabel.clear();
        emit customerChanged();
        co_await ticket();
    };
    co_await run(std::move(job));
}

void ClassicWorkspaceState::clearTicketState()
{
    // Unlike resetTicketState alone, this also forgets the opening time and the customer.
    resetTicketState();
    setTicketOpenedAt(std::nullopt);
    m_customer.reset();
    m_customerTaxLabel.clear();
    emit customerChanged();
}

void ClassicWorkspaceState::resetTicketState()
{
    m_rawLines.clear();
    setTicketNumber(QString());
    // "I" puts the entry mode back to adding after a removal was selected.
    setEntryCommand(QStringLiteral("I"));
    // Zero totals rather than absent ones, so the panel shows 0 for an empty ticket.
    updateTicketPanel({}, Money(), Money(), Money());
}

// ---- line entry and the queue --------------------------------------------------------------------

bool ClassicWorkspaceState::tapArticle(const QString &reference, const QString &description,
                                       const QString &typedPosition)
{
    try {
        // Only PosError is caught here; any other exception reaches the caller.
        insert(ClassicArticle{reference, description, QString(), std::nullopt}, typedPosition);
        return true;
    } catch (const PosError &error) {
        emit snackRequested(error.message());
        return false;
    }
}

void ClassicWorkspaceState::selectRemoveEntry()
{
    setEntryCommand(QStringLiteral("E"));
}

void ClassicWorkspaceState::insert(const ClassicArticle &article, const QString &typedPosition)
{
    // On a card terminal the typed card becomes the position only when none is active; a code
    // rejected by classicCommandCode leaves it blank, and the tap is refused below.
    if (m_flags.isCard && activePosition().isEmpty()) {
        if (const std::optional<QString> code = classicCommandCode(typedPosition)) {
            setPosition(*code);
        }
    }
    const QString table = activePosition();
    if (table.isEmpty()) {
        throw PosError(uiText("selectPosition"));
    }
    const QString quantityEntry = m_keypad->quantity();
    // An empty entry means 1; "2" passes, while "0", "1.5" and "1000000" are refused.
    const double quantity = quantityEntry.isEmpty() ? 1.0 : number::readPlain(quantityEntry);
    if (quantity <= 0 || quantity != std::floor(quantity) || quantity > 999999) {
        throw PosError(uiText("wholeQuantitiesOnly"));
    }
    const QString priceEntry = m_keypad->price();
    const QString discountEntry = m_keypad->discount();

    ClassicPendingMutation mutation;
    mutation.article = article;
    mutation.table = table;
    mutation.command = m_entryCommand;
    mutation.quantity = static_cast<int>(quantity);
    // The discount only has commas turned into dots: "10,5" is sent as "10.5", and an empty entry
    // as "0".
    mutation.price = priceEntry.isEmpty() ? QStringLiteral("0") : Money::read(priceEntry).toWireText();
    mutation.discount = discountEntry.isEmpty() ? QStringLiteral("0")
                                                : QString(discountEntry).replace(QLatin1Char(','), QLatin1Char('.'));
    mutation.entryPosition = m_flags.entryPosition();
    mutation.insertVersion = m_flags.insertVersion();
    mutation.entryOnly = m_flags.entryOnly;

    // Keypad and mode are reset only after every check has passed, so a refused tap leaves them as
    // typed.
    m_keypad->clear();
    setEntryCommand(QStringLiteral("I"));
    setStatusText(QString());
    // The reference is copied before the mutation is moved into the queue.
    const QString reference = mutation.article.reference;
    m_queue->enqueue(std::move(mutation));
    emit articleQueued(reference);
}

QCoro::Task<void> ClassicWorkspaceState::sendServerMutation(QPointer<ClassicWorkspaceState> self, GlobalData session,
                                                            ClassicPendingMutation mutation)
{
    try {
        // Entry-only replies carry the lines and are shown at once; the other path only reports
        // success, so a ticket read is scheduled.
        if (mutation.entryOnly) {
            const PosTemporaryResult result = co_await PosTemporaryService::insertTemporary(
                session, mutation.command, mutation.table, mutation.entryPosition, mutation.quantity,
                mutation.article.reference, mutation.price, mutation.discount);
            if (self) {
                self->applyTemporaryLines(temporaryLines(result));
            }
        } else {
            const std::optional<QString> body = co_await PosWorkspaceService::insertPOS(
                mutation.command, session, mutation.table, mutation.entryPosition, mutation.quantity,
                mutation.article.reference, mutation.insertVersion, mutation.price, mutation.discount);
            // A fault in the reply is thrown and handled by the catches below.
            ClassicPosRepository::requireNoFault(body);
            if (self) {
                self->scheduleTicketRefresh();
            }
        }
    } catch (const PosSessionExpiredException &error) {
        // The operator has been warned and sent to sign in; the queue drops what is still waiting.
        if (self) {
            self->showFailure(failureText(error));
        }
        throw;
    } catch (const std::exception &error) {
        if (self) {
            self->showFailure(failureText(error));
        }
    }
}

void ClassicWorkspaceState::scheduleTicketRefresh()
{
    // The flag records that a read is wanted, so a request made during a running read triggers one
    // more afterwards.
    m_refreshRequested = true;
    m_refreshTimer.start();
}

void ClassicWorkspaceState::refreshTicket()
{
    scheduleTicketRefresh();
}

void ClassicWorkspaceState::onRefreshTimer()
{
    // While mutations are pending or a read runs, the timer is re-armed, checking again every 450
    // ms until both are clear.
    if (m_queue->pending() > 0 || m_refreshing) {
        m_refreshTimer.start();
        return;
    }
    runRefresh();
}

QCoro::Task<void> ClassicWorkspaceState::runRefresh()
{
    QPointer<ClassicWorkspaceState> self(this);
    m_refreshing = true;
    // Cleared before the read, so only requests that arrive during it leave the flag set.
    m_refreshRequested = false;
    emit ticketRefreshStarted();
    bool ok = true;
    try {
        co_await ticket();
    } catch (const std::exception &) {
        // A background refresh fails quietly: the next mutation or the operator tries again.
        ok = false;
    }
    if (!self) {
        co_return;
    }
    m_refreshing = false;
    emit ticketRefreshFinished(ok);
    // A failed read is not repeated even when another was requested; the next mutation or
    // refreshTicket starts one.
    if (ok && m_refreshRequested) {
        scheduleTicketRefresh();
    }
}

QCoro::Task<bool> ClassicWorkspaceState::drainServerQueueForClose()
{
    // Nothing queued: true at once, without touching busy or the status text.
    if (m_queue->pending() == 0) {
        co_return true;
    }
    QPointer<ClassicWorkspaceState> self(this);
    const std::shared_ptr<ClassicMutationQueue> queue = m_queue;
    setBusy(true);
    setStatusText(drainingText());
    co_await queue->waitForTail();
    if (!self) {
        co_return false;
    }
    // Taps added while waiting keep the queue non-empty: busy is dropped and false is returned.
    if (queue->pending() > 0) {
        setBusy(false);
        co_return false;
    }
    setStatusText(QString());
    setBusy(false);
    co_return true;
}

QCoro::Task<void> ClassicWorkspaceState::run(std::function<QCoro::Task<void>()> job)
{
    // A job arriving while another runs is dropped silently, not queued.
    if (m_busy) {
        co_return;
    }
    QPointer<ClassicWorkspaceState> self(this);
    setBusy(true);
    // A previous failure message is cleared when a new job starts.
    setStatusText(QString());
    try {
        co_await job();
    } catch (const std::exception &error) {
        if (self) {
            showFailure(failureText(error));
        }
    }
    // Busy is cleared even after a failure, because failures are caught above.
    if (self) {
        setBusy(false);
    }
}

// ---- remove all and entries ----------------------------------------------------------------------

void ClassicWorkspaceState::removeAll()
{
    removeAllTask();
}

QCoro::Task<void> ClassicWorkspaceState::removeAllTask()
{
    // Taps made just before the confirmation must reach the server before the removal, or they
    // would come back on the emptied ticket: finish them first, as a close does.
    QPointer<ClassicWorkspaceState> self(this);
    if (m_busy) {
        co_return;
    }
    const bool drained = co_await drainServerQueueForClose();
    if (!drained || !self) {
        co_return;
    }
    // Taps made while the removal is on its way wait for it.
    const std::shared_ptr<ClassicMutationQueue> queue = m_queue;
    // The copy keeps the queue alive for the release below even if the workspace goes away; run
    // catches job failures, so release is also reached when the removal fails.
    queue->hold();
    std::function<QCoro::Task<void>()> job = [this, self]() -> QCoro::Task<void> {
        const QString table = activePosition();
        if (table.isEmpty()) {
            throw PosError(uiText("selectPosition"));
        }
        if (m_flags.entryOnly) {
            const PosTemporaryResult result = co_await PosTemporaryService::insertTemporary(
                m_session, QStringLiteral("R"), table, m_flags.entryPosition(), 0, QString());
            if (self) {
                applyTemporaryLines(temporaryLines(result));
            }
            co_return;
        }
        const std::optional<QString> body = co_await PosWorkspaceService::insertPOS(
            QStringLiteral("R"), m_session, table, m_flags.entryPosition(), 0, QString(), m_flags.insertVersion());
        ClassicPosRepository::requireNoFault(body);
        if (self) {
            co_await ticket();
        }
    };
    co_await run(std::move(job));
    queue->release();
}

void ClassicWorkspaceState::finishEntry()
{
    finishEntryTask();
}

QCoro::Task<void> ClassicWorkspaceState::finishEntryTask()
{
    QPointer<ClassicWorkspaceState> self(this);
    // Nothing to commit: busy, no lines shown, or no position.
    if (m_busy || displayLines().isEmpty() || activePosition().isEmpty()) {
        co_return;
    }
    const bool drained = co_await drainServerQueueForClose();
    if (!drained || !self) {
        co_return;
    }
    std::function<QCoro::Task<void>()> job = [this, self]() -> QCoro::Task<void> {
        const QString position = activePosition();
        const PosTemporaryResult result =
            co_await PosTemporaryService::commitTemporary(m_session, position, m_flags.entryPosition());
        if (!self) {
            co_return;
        }
        QVariantList lines;
        // The committed lines are grouped like the ticket and turned into variant maps for the
        // review screen.
        for (const LinhaUI &line : ticket::agruparLinhas(temporaryLines(result))) {
            lines.append(ClassicTicketLine::fromLinhaUi(line).toVariantMap());
        }
        // The ticket is forgotten locally before the review is requested.
        resetTicketState();
        setTicketOpenedAt(std::nullopt);
        emit entryReviewRequested(position, lines);
    };
    co_await run(std::move(job));
}

void ClassicWorkspaceState::finishEntryReview()
{
    setPosition(QString());
    // On a mesaZero terminal activePosition stays "0", so the chooser opens only elsewhere, and
    // not while a message is shown.
    if (activePosition().isEmpty() && m_statusText.isEmpty()) {
        choosePosition();
    }
}

// ---- small setters -------------------------------------------------------------------------------

void ClassicWorkspaceState::setPosition(const QString &position)
{
    // This and the setters below emit only on an actual change, so bindings are not re-evaluated
    // for repeated values.
    if (m_position == position) {
        return;
    }
    m_position = position;
    emit positionChanged();
}

void ClassicWorkspaceState::setTicketNumber(const QString &number)
{
    if (m_ticketNumber == number) {
        return;
    }
    m_ticketNumber = number;
    emit ticketNumberChanged();
}

void ClassicWorkspaceState::setEntryCommand(const QString &command)
{
    if (m_entryCommand == command) {
        return;
    }
    m_entryCommand = command;
    emit entryCommandChanged();
}

void ClassicWorkspaceState::setBusy(bool busy)
{
    if (m_busy == busy) {
        return;
    }
    m_busy = busy;
    emit busyChanged();
}

void ClassicWorkspaceState::setStatusText(const QString &text)
{
    if (m_statusText == text) {
        return;
    }
    m_statusText = text;
    emit statusTextChanged();
}

void ClassicWorkspaceState::setTicketOpenedAt(std::optional<QDateTime> time)
{
    // Two absent times compare equal, so clearing an already empty time emits nothing.
    if (m_ticketOpenedAt == time) {
        return;
    }
    m_ticketOpenedAt = std::move(time);
    emit ticketOpenedAtChanged();
}

void ClassicWorkspaceState::showFailure(const QString &message)
{
    // The failure stays as status text and also appears briefly as a snack.
    setStatusText(message);
    emit snackRequested(message);
}

} // namespace pos
