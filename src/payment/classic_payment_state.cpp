/*
 * Backs the classic payment screen as a QObject that QML drives. open() seeds the draft from the
 * ticket and customer. start() fires the seller, warehouse and series lookups. Keypad,
 * document-type and part actions then edit the draft. Discount, table joins and customer lookup
 * run through callbacks injected by the caller, guarded by the busy flags and by QPointer checks
 * after every co_await. finish() validates everything and builds a ClassicPaymentRequest.
 * complete() then hands it, or nothing on back(), to whoever awaits result().
 */
#include "payment/classic_payment_state.h"

#include "documents/pos_document_types.h"
#include "entities/entity_tax_id_service.h"
#include "entities/final_consumer.h"
#include "locale/pos_text.h"
#include "payment/customer_document_policy.h"
#include "soap/pos_error.h"
#include "workspace/ticket_utils.h"

#include <QCoreApplication>
#include <QPointer>
#include <QQmlEngine>

#include <algorithm>
#include <cmath>

namespace pos {

namespace {

QString required(const char *key)
{
    // For example, required("customer") gives the customer label, a colon, and the localized word
    // for required.
    return uiText(key) + QStringLiteral(": ") + uiText("required");
}

QString failureText(const std::exception &error)
{
    // A PosError carries its own message. Any other exception falls back to what(), read as UTF-8.
    if (const auto *posError = dynamic_cast<const PosError *>(&error)) {
        return posError->message();
    }
    return QString::fromUtf8(error.what());
}

QString upToAt(const QString &text)
{
    // "ana@shop" gives "ana", a text without '@' is returned whole, and "@x" gives an empty label.
    const qsizetype at = text.indexOf(QLatin1Char('@'));
    return at < 0 ? text : text.left(at);
}

} // namespace

QString ClassicPaymentState::discountRefusedText()
{
    return uiText("discountRefused");
}

ClassicPaymentState::ClassicPaymentState(QObject *parent)
    : QObject(parent)
{
    // Owned by the close, never by the screen that shows it.
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
}

ClassicPaymentState::~ClassicPaymentState()
{
    // Whoever waits for the screen learns, from the event loop, that it is gone.
    if (!m_result.isSet()) {
        // The lambda captures a copy of the answer, never this, because the object is gone when
        // the queued call runs on the application instance.
        PendingAnswer<std::optional<ClassicPaymentRequest>> result = m_result;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [result]() mutable { result.set(std::nullopt); }, Qt::QueuedConnection);
    }
}

void ClassicPaymentState::open(const ClassicPaymentInputs &inputs, DiscountAction discount,
                               CustomerLookup customerLookup)
{
    m_inputs = inputs;
    m_discount = std::move(discount);
    m_customerLookup = std::move(customerLookup);
    m_currentTotal = inputs.total;
    m_currentLines = inputs.lines;
    // The draft is rebuilt from scratch, so parts, keypad state and credit-note fields from an
    // earlier opening are dropped before the document type is set.
    m_draft = ClassicPaymentDraft();
    m_draft.documentType = companyDocumentType();

    const QString code = inputs.customerCode.trimmed();
    const bool finalConsumerName = finalConsumer::isName(inputs.customerName);
    // A code counts as a real customer unless it is a whole number below 1, such as "0" or "-5".
    // Non-numeric codes like "ABC" stay real.
    bool real = !code.isEmpty();
    bool whole = false;
    const qlonglong number = code.toLongLong(&whole);
    if (whole && number < 1) {
        real = false;
    }
    // The final-consumer entity code only counts as anonymous when the name is also the
    // final-consumer name.
    if (code == finalConsumer::entityCode && finalConsumerName) {
        real = false;
    }
    m_found.reset();
    m_validatedTaxId.clear();
    // A real, selected customer is taken as already found. Its tax label is marked validated, so
    // validateCustomerVat returns true for it without a lookup.
    if (real && inputs.customerSelected) {
        m_found = PosEntitySearchResult{inputs.customerCode, inputs.customerName, inputs.customerTaxLabel,
                                        inputs.customerEmail};
        m_validatedTaxId = inputs.customerTaxLabel;
    }
    // The tax field starts empty only for an anonymous final consumer. Otherwise it shows the
    // ticket's tax label.
    m_draft.taxId = !real && finalConsumerName ? QString() : inputs.customerTaxLabel;
    if (m_found) {
        m_draft.name = m_found->name;
    } else {
        m_draft.name = finalConsumerName ? QString() : inputs.customerName;
    }
    m_draft.email = m_found ? m_found->email : inputs.customerEmail;
    m_draft.seller = inputs.defaultSeller.trimmed();
    m_draft.warehouse = inputs.defaultWarehouse.trimmed();
    // The keypad starts at the full total and is fresh, so the first digit replaces it instead of
    // appending.
    m_draft.amountText = inputs.total.toText();
    m_draft.fresh = true;
    m_partialLines.clear();
    m_candidates.clear();
    emit changed();
}

void ClassicPaymentState::setJoinActions(JoinCandidatesLoader candidates, JoinAction join)
{
    m_joinCandidates = std::move(candidates);
    m_join = std::move(join);
    emit changed();
}

void ClassicPaymentState::start()
{
    // The three lookups are started and not awaited here. Each stores its list and emits changed
    // when its reply arrives, in whatever order they finish.
    loadSellers();
    loadWarehouses();
    loadSeries();
}

// ---- amounts -------------------------------------------------------------------------------------

bool ClassicPaymentState::noPaymentDocument() const
{
    return m_draft.noPayment();
}

bool ClassicPaymentState::creditNote() const
{
    return m_draft.creditNote();
}

QString ClassicPaymentState::amountDisplay() const
{
    // A document issued without payment always shows zero, whatever text the keypad still holds.
    return noPaymentDocument() ? QStringLiteral("0,00") : m_draft.amountText;
}

Money ClassicPaymentState::payableTotal() const
{
    // For example, picked lines worth 3.50 and 2.00 make the payable 5.50, whatever the ticket's
    // full total is.
    if (m_partialLines.isEmpty()) {
        return m_currentTotal;
    }
    // A partial close pays the picked share of its lines, as the document will show them.
    Money total;
    for (const PosPartialCloseLine &line : m_partialLines) {
        total += Money::read(line.toLinhaPos().valorLinhaTotal);
    }
    return total;
}

Money ClassicPaymentState::partsTotal() const
{
    return m_draft.partsTotal();
}

Money ClassicPaymentState::typedAmount() const
{
    return m_draft.typedAmount();
}

Money ClassicPaymentState::remainingBeforeTyping() const
{
    return m_draft.remainingBeforeTyping(payableTotal());
}

Money ClassicPaymentState::remaining() const
{
    return m_draft.remaining(payableTotal());
}

QString ClassicPaymentState::remainingText() const
{
    return remaining().toText();
}

QString ClassicPaymentState::payableTotalText() const
{
    return payableTotal().toText();
}

QString ClassicPaymentState::discountsText() const
{
    // What the lines were sold below their list price.
    Money discounts;
    for (const LinhaPos &line : m_currentLines) {
        // List price 2.00 times quantity 3 makes 6.00. A line total of 5.40 adds 0.60. A line sold
        // above list adds zero, never a negative amount.
        const Money list = Money::read(line.valor).times(number::readDecimal(line.quantidade));
        discounts += std::max(Money(), list - Money::read(line.valorLinhaTotal));
    }
    return discounts.toText();
}

QVariantList ClassicPaymentState::documentTypeChoices() const
{
    // The simplified invoice always comes first and uses the company's document type as its code.
    // The remaining choices follow in PosDocumentTypes' order.
    QVariantList out{QVariantMap{{QStringLiteral("name"), QStringLiteral("simplified")},
                                 {QStringLiteral("key"), QStringLiteral("simplifiedInvoiceShort")},
                                 {QStringLiteral("code"), companyDocumentType()}}};
    for (const PosDocumentType *type : PosDocumentTypes::paymentScreenTypes()) {
        out.append(QVariantMap{{QStringLiteral("name"), QString::fromLatin1(type->button)},
                               {QStringLiteral("key"), QString::fromLatin1(type->labelKey)},
                               {QStringLiteral("code"), QString::fromLatin1(type->code)}});
    }
    return out;
}

QVariantList ClassicPaymentState::creditOriginChoices() const
{
    QVariantList out;
    for (const PosDocumentType *type : PosDocumentTypes::creditOriginTypes()) {
        out.append(QVariantMap{{QStringLiteral("code"), QString::fromLatin1(type->code)},
                               {QStringLiteral("key"), QString::fromLatin1(type->creditOriginKey)}});
    }
    return out;
}

QString ClassicPaymentState::tableViewType()
{
    return QString(PosDocumentTypes::tableView);
}

QVariantList ClassicPaymentState::partList() const
{
    QVariantList out;
    for (const PosInvoicePaymentPart &part : m_draft.parts) {
        // Stored amounts are wire texts and are re-read here so the list shows them in display
        // form.
        out.append(QVariantMap{{QStringLiteral("code"), part.methodCode},
                               {QStringLiteral("label"), part.methodName},
                               {QStringLiteral("amount"), Money::read(part.amount).toText()}});
    }
    return out;
}

QVariantList ClassicPaymentState::lineList() const
{
    // A partial close shows what it pays: the picked share of each picked line.
    QList<LinhaPos> shown = m_currentLines;
    if (!m_partialLines.isEmpty()) {
        shown.clear();
        for (const PosPartialCloseLine &line : m_partialLines) {
            shown.append(line.toLinhaPos());
        }
    }
    QVariantList out;
    for (const LinhaPos &line : std::as_const(shown)) {
        const double quantity = number::readDecimal(line.quantidade);
        // Lines with a zero or negative quantity are left out of the shown list. They still count
        // in payableTotal and discountsText.
        if (quantity <= 0) {
            continue;
        }
        out.append(
            QVariantMap{{QStringLiteral("quantity"), number::quantityText(quantity)},
                        {QStringLiteral("description"), line.descricao},
                        {QStringLiteral("rate"), line.percentagemImposto},
                        {QStringLiteral("total"), Money::read(line.valorLinhaTotal).toText()}});
    }
    return out;
}

void ClassicPaymentState::takeTicket(const ClassicTicketAmounts &amounts)
{
    // Another ticket to pay: what was picked or split for the old one no longer applies.
    m_currentTotal = amounts.total;
    m_currentLines = amounts.lines;
    m_partialLines.clear();
    m_draft.parts.clear();
    // setAmount emits nothing. Every caller of takeTicket emits changed afterwards.
    setAmount(amounts.total);
}

void ClassicPaymentState::setAmount(Money value)
{
    // The new amount is fresh, so the next digit typed replaces it.
    m_draft.amountText = value.toText();
    m_draft.fresh = true;
}

// ---- text fields ---------------------------------------------------------------------------------

#define POS_PAYMENT_SETTER(setter, member)                                                                             \
    void ClassicPaymentState::setter(const QString &value)                                                             \
    {                                                                                                                  \
        if (member != value) {                                                                                         \
            member = value;                                                                                            \
            emit changed();                                                                                            \
        }                                                                                                              \
    }

// Each generated setter emits changed only when the text really differs, so writing the same value
// back is silent.
POS_PAYMENT_SETTER(setName, m_draft.name)
POS_PAYMENT_SETTER(setEmail, m_draft.email)
POS_PAYMENT_SETTER(setDiscountPercent, m_draft.discountPercent)
POS_PAYMENT_SETTER(setDiscountValue, m_draft.discountValue)
POS_PAYMENT_SETTER(setSeries, m_draft.series)
POS_PAYMENT_SETTER(setSeller, m_draft.seller)
POS_PAYMENT_SETTER(setWarehouse, m_draft.warehouse)
POS_PAYMENT_SETTER(setOriginType, m_draft.originType)
POS_PAYMENT_SETTER(setOriginSeries, m_draft.originSeries)
POS_PAYMENT_SETTER(setOriginNumber, m_draft.originNumber)
POS_PAYMENT_SETTER(setReason, m_draft.reason)

#undef POS_PAYMENT_SETTER

QStringList ClassicPaymentState::sellerLabels() const
{
    // Labels match m_sellers by index. Only the part before '@' is shown, while the full value
    // stays the one stored in the draft.
    QStringList out;
    for (const QString &seller : m_sellers) {
        out.append(upToAt(seller));
    }
    return out;
}

QString ClassicPaymentState::defaultSellerLabel() const
{
    return upToAt(m_inputs.defaultSeller.trimmed());
}

QVariantList ClassicPaymentState::warehouseList() const
{
    QVariantList out;
    for (const auto &[code, description] : m_warehouses) {
        out.append(QVariantMap{{QStringLiteral("code"), code}, {QStringLiteral("description"), description}});
    }
    return out;
}

void ClassicPaymentState::showSnack(const QString &message, int durationMs)
{
    emit snackRequested(message, durationMs);
}

void ClassicPaymentState::setValidating(bool validating)
{
    if (m_validating != validating) {
        m_validating = validating;
        emit changed();
    }
}

// ---- document and payment type, keypad, parts ------------------------------------------------------

void ClassicPaymentState::selectDocumentType(const QString &code)
{
    // Changing the type invalidates the series, so the list is cleared and the series goes back to
    // A until loadSeries answers.
    m_draft.documentType = code.trimmed().toUpper();
    m_seriesList.clear();
    m_draft.series = QStringLiteral("A");
    // A no-payment document forces cash, drops any split, and shows zero. Otherwise the keypad
    // offers what is left after the parts, for example payable 20,00 with parts of 5,00 gives
    // 15,00.
    if (noPaymentDocument()) {
        m_draft.paymentType = QStringLiteral("N");
        m_draft.parts.clear();
        m_draft.amountText = QStringLiteral("0,00");
        m_draft.fresh = true;
    } else {
        setAmount(remainingBeforeTyping());
    }
    emit changed();
    // loadSeries reads the new type from the draft, so it must run after the type is stored.
    loadSeries();
}

void ClassicPaymentState::selectPayment(const QString &code)
{
    if (code == m_draft.paymentType) {
        return;
    }
    m_draft.paymentType = code;
    // Only the document type is checked here, and it is still the old one. While a no-payment
    // document is chosen, picking any payment switches back to the company's type at the full
    // payable amount.
    if (!noPaymentDocument()) {
        emit changed();
        return;
    }
    m_draft.documentType = companyDocumentType();
    setAmount(payableTotal());
    m_seriesList.clear();
    m_draft.series = QStringLiteral("A");
    emit changed();
    loadSeries();
}

void ClassicPaymentState::press(const QString &key)
{
    // The keypad is inert while the document takes no payment.
    if (noPaymentDocument()) {
        return;
    }
    if (key == u"C") {
        m_draft.amountText.clear();
    } else if (key == u",") {
        // A comma on a fresh amount starts "0,". A second comma is ignored. A comma on an empty
        // text also gives "0,".
        if (m_draft.fresh) {
            m_draft.amountText = QStringLiteral("0,");
        } else if (!m_draft.amountText.contains(QLatin1Char(','))) {
            m_draft.amountText = m_draft.amountText.isEmpty() ? QStringLiteral("0,") : m_draft.amountText + QLatin1Char(',');
        }
    } else if (key.size() == 1 && key.at(0).isDigit() && key.at(0).unicode() < 128) {
        if (m_draft.fresh) {
            m_draft.amountText = key;
        } else {
            const qsizetype comma = m_draft.amountText.indexOf(QLatin1Char(','));
            // This counts the digits after the comma: "12,3" has one, so "12,34" is accepted. Then
            // "12,345" is refused.
            const bool roomForDecimal = comma < 0 || m_draft.amountText.size() - comma - 1 < 2;
            // The text is also capped at 12 characters.
            if (m_draft.amountText.size() < 12 && roomForDecimal) {
                m_draft.amountText += key;
            }
        }
    } else {
        // Unknown keys leave fresh untouched. Every handled key, including C, clears it so later
        // digits append.
        return;
    }
    m_draft.fresh = false;
    emit changed();
}

void ClassicPaymentState::addPaymentPart()
{
    const Money typed = typedAmount();
    // A part must be above zero and no larger than what remains before typing.
    if (typed <= Money()) {
        showSnack(uiText("paymentValueRequired"));
        return;
    }
    if (typed > remainingBeforeTyping()) {
        showSnack(uiText("paymentValueTooHigh"));
        return;
    }
    // The part is stored in wire form and labelled with the current payment type. For example,
    // payable 20,00 with 8,00 typed adds a part of 8.00 and the keypad then shows 12,00.
    m_draft.parts.append(
        PosInvoicePaymentPart{m_draft.paymentType, classicPaymentLabel(m_draft.paymentType), typed.toWireText()});
    setAmount(remainingBeforeTyping());
    emit changed();
}

void ClassicPaymentState::removePaymentPart(int index)
{
    if (index < 0 || index >= m_draft.parts.size()) {
        return;
    }
    m_draft.parts.removeAt(index);
    emit changed();
}

// ---- discount ------------------------------------------------------------------------------------

void ClassicPaymentState::applyDiscount()
{
    // QML calls the plain method. The coroutine runs on its own and reports through changed and
    // snackRequested.
    applyDiscountTask();
}

QCoro::Task<void> ClassicPaymentState::applyDiscountTask()
{
    // A second tap while a discount runs is ignored rather than queued.
    if (m_discountBusy) {
        co_return;
    }
    const std::optional<double> percent = number::readTyped(m_draft.discountPercent);
    const std::optional<Money> amount = Money::tryRead(m_draft.discountValue);
    // Exactly one of percent and value must be positive. Percent must be within 0–100, the value
    // must be within zero and the ticket total, and a discount action must exist. Percent 10 with
    // value 0 passes; 10 with 5, or 0 with 0, is refused.
    const bool valid = percent && amount && *percent >= 0 && *percent <= 100 && *amount >= Money() &&
                       *amount <= m_currentTotal && ((*percent > 0) != (*amount > Money())) && m_discount;
    if (!valid) {
        showSnack(discountRefusedText(), discountRefusedMs);
        co_return;
    }
    // The screen may be destroyed while the discount runs. After resuming, members are touched
    // only if self still points at it.
    QPointer<ClassicPaymentState> self(this);
    m_discountBusy = true;
    emit changed();
    std::optional<ClassicTicketAmounts> amounts;
    QString failure;
    try {
        amounts = co_await m_discount(*percent, *amount);
    } catch (const std::exception &error) {
        failure = failureText(error);
    }
    if (!self) {
        co_return;
    }
    m_discountBusy = false;
    // A successful discount replaces the ticket, which drops parts and partial picks, and zeroes
    // both discount fields for the next use.
    if (amounts) {
        takeTicket(*amounts);
        m_draft.discountPercent = QStringLiteral("0");
        m_draft.discountValue = QStringLiteral("0");
    } else {
        showSnack(failure);
    }
    emit changed();
}

// ---- partial close and table joins ---------------------------------------------------------------

void ClassicPaymentState::selectPartial()
{
    // The picker isn't opened while another action runs or after the screen has finished.
    if (m_discountBusy || m_joinBusy || m_done) {
        return;
    }
    // Owned by this state: its screen may still be leaving the stack after it is done.
    auto *picker = new PosPartialCloseScreenState(this);
    picker->setTicket(m_inputs.ticketNumber);
    picker->setLines(m_currentLines);
    // The lines already picked stay picked when the picker opens again.
    for (const PosPartialCloseLine &line : std::as_const(m_partialLines)) {
        const QString key = PosPartialCloseLine::key(line.toLinhaPos());
        // Earlier picks are replayed one unit per plus. A quantity of 2 gives two presses and 2.5
        // gives three. The 1e-9 keeps a value a hair above a whole number from getting an extra
        // press.
        for (double picked = 0; picked + 1e-9 < line.selectedQuantity; picked += 1) {
            picker->plus(key);
        }
    }
    connect(picker, &PosPartialCloseScreenState::finished, this,
            [this](const QList<PosPartialCloseLine> &selection) { setPartialLines(selection); });
    emit partialPickerRequested(picker);
}

void ClassicPaymentState::setPartialLines(const QList<PosPartialCloseLine> &lines)
{
    // An empty selection leaves the earlier picks and amount as they were.
    if (lines.isEmpty()) {
        return;
    }
    m_partialLines = lines;
    // Parts were split against the old payable, so they are dropped and the keypad shows the new
    // payable.
    m_draft.parts.clear();
    setAmount(payableTotal());
    emit changed();
}

QVariantList ClassicPaymentState::joinCandidateList() const
{
    QVariantList list;
    const PosText text = PosText::current();
    for (const ClassicJoinCandidate &candidate : m_candidates) {
        list.append(QVariantMap{{QStringLiteral("ticket"), candidate.ticket},
                                {QStringLiteral("label"), text.ui(QStringLiteral("table")) + QLatin1Char(' ') +
                                                              candidate.table},
                                {QStringLiteral("amount"), candidate.amount.toText()}});
    }
    return list;
}

void ClassicPaymentState::openJoin()
{
    openJoinTask();
}

QCoro::Task<void> ClassicPaymentState::openJoinTask()
{
    // joinTablesShown also gates the request, so the join list is only fetched when the screen
    // offers it.
    if (m_joinBusy || m_discountBusy || m_done || !joinTablesShown()) {
        co_return;
    }
    QPointer<ClassicPaymentState> self(this);
    m_joinBusy = true;
    emit changed();
    std::optional<QList<ClassicJoinCandidate>> candidates;
    QString failure;
    try {
        candidates = co_await m_joinCandidates();
    } catch (const std::exception &error) {
        failure = failureText(error);
    }
    if (!self) {
        co_return;
    }
    m_joinBusy = false;
    // A failure leaves the candidate list empty rather than showing the previous one.
    m_candidates = candidates.value_or(QList<ClassicJoinCandidate>());
    emit changed();
    if (candidates) {
        emit joinCandidatesReady();
    } else {
        emit joinFailed(failure);
    }
}

void ClassicPaymentState::joinTables(const QStringList &tickets)
{
    joinTablesTask(tickets);
}

// The tickets are taken by value because the coroutine outlives the caller's reference across the
// co_await.
QCoro::Task<void> ClassicPaymentState::joinTablesTask(QStringList tickets)
{
    if (m_joinBusy || m_discountBusy || m_done || tickets.isEmpty() || !m_join) {
        co_return;
    }
    QPointer<ClassicPaymentState> self(this);
    m_joinBusy = true;
    emit changed();
    std::optional<ClassicTicketAmounts> amounts;
    QString failure;
    try {
        amounts = co_await m_join(std::move(tickets));
    } catch (const std::exception &error) {
        failure = failureText(error);
    }
    if (!self) {
        co_return;
    }
    m_joinBusy = false;
    if (amounts) {
        // Joined tables become the ticket being paid, with the same reset of parts and picks as a
        // discount.
        takeTicket(*amounts);
    }
    emit changed();
    if (!amounts) {
        emit joinFailed(failure);
    }
}

// ---- customer by tax number ----------------------------------------------------------------------

void ClassicPaymentState::taxIdEdited(const QString &text)
{
    m_draft.taxId = text;
    const QString country = m_inputs.companyCountry;
    // Numbers are compared after normalizing for the company's country. An edit that still names
    // the found customer's number keeps the customer, and any other edit drops the customer
    // together with its name and email.
    if (m_found &&
        EntityTaxIdService::normalize(country, text) != EntityTaxIdService::normalize(country, m_found->vat)) {
        m_found.reset();
        m_draft.name.clear();
        m_draft.email.clear();
    }
    // Any text other than the last validated one must be checked again before finish() can
    // proceed.
    if (text.trimmed() != m_validatedTaxId) {
        m_validatedTaxId.clear();
    }
    emit changed();
}

void ClassicPaymentState::taxIdLeft()
{
    validateCustomerVat();
}

QCoro::Task<bool> ClassicPaymentState::validateCustomerVat()
{
    // Only one check runs at a time. A second caller, such as finish() right after the field is
    // left, awaits the same answer.
    if (m_validation) {
        const PendingAnswer<bool> running = *m_validation;
        co_return co_await running;
    }
    const QString text = m_draft.taxId.trimmed();
    // An empty number or the one already validated needs no lookup and is accepted.
    if (text.isEmpty() || text == m_validatedTaxId) {
        co_return true;
    }
    QPointer<ClassicPaymentState> self(this);
    const PendingAnswer<bool> answer;
    m_validation = answer;
    const bool valid = co_await runValidation(text);
    // The pending marker is cleared only while the object lives. The answer is set through a local
    // copy, so waiters wake either way.
    if (self) {
        m_validation.reset();
    }
    PendingAnswer<bool> shared = answer;
    shared.set(valid);
    co_return valid;
}

QCoro::Task<bool> ClassicPaymentState::runValidation(QString text)
{
    const QString country = m_inputs.companyCountry;
    // A typed final-consumer number is accepted without a lookup and unbinds any found customer.
    if (finalConsumer::isTypedNumber(EntityTaxIdService::normalize(country, text))) {
        m_found.reset();
        m_validatedTaxId = text;
        emit changed();
        co_return true;
    }
    // A number the local check rejects is refused before any request is sent.
    if (EntityTaxIdService::locallyValid(country, text) == false) {
        showSnack(uiText("taxIdInvalid"));
        co_return false;
    }
    QPointer<ClassicPaymentState> self(this);
    setValidating(true);
    std::optional<PosEntitySearchResult> customer;
    // A missing lookup callback is treated like a failed lookup.
    bool failed = !m_customerLookup;
    if (m_customerLookup) {
        try {
            customer = co_await m_customerLookup(text);
        } catch (const std::exception &) {
            failed = true;
        }
    }
    if (!self) {
        co_return false;
    }
    setValidating(false);
    if (failed) {
        showSnack(uiText("entitySearchFailed"));
        co_return false;
    }
    // If the field changed while the lookup ran, the result is discarded and false is returned, so
    // finish() won't proceed on a stale check.
    if (m_draft.taxId.trimmed() != text) {
        co_return false;
    }
    m_found = customer;
    // A found customer fills name and email and, when it has one, replaces the typed number with
    // the server's form of it.
    if (customer) {
        m_draft.name = customer->name;
        m_draft.email = customer->email;
        if (!customer->vat.trimmed().isEmpty()) {
            m_draft.taxId = customer->vat.trimmed();
        }
    } else {
        // A locally valid number that matches no customer is still accepted as typed, with name
        // and email cleared and a notice shown.
        m_draft.name.clear();
        m_draft.email.clear();
        showSnack(uiText("taxIdNotValidated"));
    }
    // The stored, possibly server-corrected, number becomes the validated one, so the next check
    // of the same text returns at once.
    m_validatedTaxId = m_draft.taxId.trimmed();
    emit changed();
    co_return true;
}

// ---- series, sellers, warehouses -----------------------------------------------------------------

QCoro::Task<void> ClassicPaymentState::loadSeries()
{
    QPointer<ClassicPaymentState> self(this);
    const QString type = m_draft.documentType;
    // Each load takes a new ticket number. If the type changes from one to another before the
    // first reply arrives, that reply's number is stale and is dropped.
    const int request = ++m_seriesRequest;
    m_seriesLoading = true;
    emit changed();
    std::optional<QString> reply;
    try {
        reply = co_await ClassicPaymentLookups::requestSeries(m_inputs.session, type);
    } catch (const std::exception &) {
        reply.reset();
    }
    if (!self || request != m_seriesRequest) {
        co_return;
    }
    m_seriesLoading = false;
    std::optional<QStringList> read;
    // A blank reply, a transport failure or a PosError while parsing all count as a failed read.
    if (reply && !reply->trimmed().isEmpty()) {
        try {
            read = ClassicPaymentLookups::series(*reply);
        } catch (const PosError &) {
            read.reset();
        }
    }
    // Failure is recorded only for the type still selected, so finish() can offer a retry instead
    // of refusing outright.
    m_seriesFailed = !read && type == m_draft.documentType;
    if (read && type == m_draft.documentType) {
        QStringList list = *read;
        // A no-payment document whose lookup lists no series falls back to series A.
        if (list.isEmpty() && PosDocumentTypes::noPayment(type)) {
            list = QStringList{QStringLiteral("A")};
        }
        m_seriesList = list;
        // The chosen series is kept when listed. Otherwise the first listed one is taken, and an
        // empty list leaves it as it was.
        if (!list.isEmpty() && !list.contains(m_draft.series.trimmed())) {
            m_draft.series = list.constFirst();
        }
    }
    emit changed();
}

void ClassicPaymentState::retrySeries()
{
    // A retry while a load is running is ignored. The running load's answer is the one that
    // counts.
    if (!m_seriesLoading) {
        loadSeries();
    }
}

QCoro::Task<void> ClassicPaymentState::loadWarehouses()
{
    QPointer<ClassicPaymentState> self(this);
    std::optional<QString> reply;
    try {
        reply = co_await ClassicPaymentLookups::requestWarehouses(m_inputs.session);
    } catch (const std::exception &) {
        reply.reset();
    }
    // A failed request keeps whatever list was already loaded.
    if (!self || !reply) {
        co_return;
    }
    m_warehouses = ClassicPaymentLookups::warehouses(*reply);
    const bool listed = std::any_of(m_warehouses.cbegin(), m_warehouses.cend(),
                                    [this](const auto &entry) { return entry.first == m_draft.warehouse; });
    // A default warehouse the server does not list is cleared, and so is every warehouse when the
    // list comes back empty.
    if (!listed) {
        m_draft.warehouse.clear();
    }
    emit changed();
}

QCoro::Task<void> ClassicPaymentState::loadSellers()
{
    QPointer<ClassicPaymentState> self(this);
    std::optional<QString> reply;
    try {
        reply = co_await ClassicPaymentLookups::requestSellers(m_inputs.session);
    } catch (const std::exception &) {
        reply.reset();
    }
    if (!self || !reply) {
        co_return;
    }
    m_sellers = ClassicPaymentLookups::sellers(*reply);
    // Unlike warehouses, an empty seller list keeps the default seller. The comparison uses the
    // full value, not the label shown.
    if (!m_sellers.isEmpty() && !m_sellers.contains(m_draft.seller)) {
        m_draft.seller.clear();
    }
    emit changed();
}

// ---- finishing -----------------------------------------------------------------------------------

void ClassicPaymentState::finish()
{
    finishTask();
}

void ClassicPaymentState::back()
{
    // Leaving is blocked only while a discount or join runs. A running tax validation does not
    // block it.
    if (m_discountBusy || m_joinBusy) {
        return;
    }
    complete(std::nullopt);
}

void ClassicPaymentState::complete(std::optional<ClassicPaymentRequest> request)
{
    // m_done makes completion one-shot, and finishTask, selectPartial and the join tasks also
    // check it before starting.
    if (m_done) {
        return;
    }
    m_done = true;
    emit completed();
    // The close goes on once the screen's own handler has returned.
    QMetaObject::invokeMethod(
        this,
        [this, request]() {
            // The destructor may already have set the answer to nothing. The first answer set is
            // the one kept.
            if (!m_result.isSet()) {
                m_result.set(request);
            }
        },
        Qt::QueuedConnection);
}

QCoro::Task<std::optional<ClassicPaymentRequest>> ClassicPaymentState::result()
{
    // The wait holds its own copy of the answer, so it never reads this object after resuming.
    const PendingAnswer<std::optional<ClassicPaymentRequest>> answer = m_result;
    co_return co_await answer;
}

QCoro::Task<std::optional<ClassicPaymentRequest>> ClassicPaymentState::finishTask()
{
    // Finishing is refused while any check or action runs, or once the screen is done.
    if (m_validating || m_discountBusy || m_joinBusy || m_done) {
        co_return std::nullopt;
    }
    QPointer<ClassicPaymentState> self(this);
    // An unchecked or changed tax number is validated first. A refusal or a lookup failure stops
    // the finish here.
    const bool taxIdUsable = co_await validateCustomerVat();
    if (!self || !taxIdUsable) {
        co_return std::nullopt;
    }

    const QString type = m_draft.documentType;
    const QString customerCode = m_found ? m_found->entity : QString();
    const bool customerKnown = CustomerDocumentPolicy::hasCustomer(customerCode);
    const bool taxIdKnown = CustomerDocumentPolicy::hasTaxId(m_draft.taxId.trimmed());
    // Document types that require a customer need both a found customer and a tax number, customer
    // first.
    if (CustomerDocumentPolicy::requiresCustomer(type)) {
        if (!customerKnown) {
            showSnack(required("customer"));
            co_return std::nullopt;
        }
        if (!taxIdKnown) {
            showSnack(required("taxId"));
            co_return std::nullopt;
        }
    }
    if (creditNote()) {
        // Credit-note checks stop at the first gap, in this order: customer, origin type, origin
        // series, origin number, reason.
        QString refusal;
        if (!customerKnown || !taxIdKnown) {
            refusal = uiText("creditNoteCustomerRequired");
        } else if (!PosDocumentTypes::isCreditOrigin(m_draft.originType)) {
            refusal = uiText("documentNumberingMissing");
        } else if (m_draft.originSeries.trimmed().isEmpty()) {
            refusal = uiText("originalSeriesRequired");
        } else if (m_draft.originNumber.trimmed().isEmpty()) {
            refusal = uiText("originalNumberRequired");
        } else if (m_draft.reason.trimmed().isEmpty()) {
            refusal = uiText("creditNoteReasonRequired");
        }
        if (!refusal.isEmpty()) {
            showSnack(refusal);
            co_return std::nullopt;
        }
    }

    const bool noPayment = noPaymentDocument();
    QList<PosInvoicePaymentPart> parts = noPayment ? QList<PosInvoicePaymentPart>() : m_draft.parts;
    const Money typed = noPayment ? Money() : typedAmount();
    // The typed amount becomes a final part only outside a partial close. For example, a part of M
    // 5.00 plus 15,00 typed in cash sends [M 5.00, N 15.00].
    const bool partial = !m_partialLines.isEmpty();
    if (typed > Money() && !partial) {
        parts.append(PosInvoicePaymentPart{m_draft.paymentType, classicPaymentLabel(m_draft.paymentType), typed.toWireText()});
    }
    const Money payable = payableTotal();
    // Paid is the sum of the parts when any exist. Otherwise it is the typed amount, unless the
    // keypad is blank, in which case the full payable is assumed paid.
    Money paid = payable;
    if (!parts.isEmpty()) {
        paid = Money();
        for (const PosInvoicePaymentPart &part : parts) {
            paid += Money::read(part.amount);
        }
    } else if (!m_draft.amountText.trimmed().isEmpty()) {
        paid = typed;
    }
    // A short payment stops the finish. A typed amount is first tried as a new part, through
    // addPaymentPart's own checks, and the operator must finish again.
    if (!noPayment && payable > paid) {
        if (typed > Money()) {
            addPaymentPart();
        } else {
            showSnack(uiText("paymentValueRequired"));
        }
        co_return std::nullopt;
    }
    if (m_seriesFailed) {
        // Not the document's fault: the series could not be read. Ask again rather than refuse for good.
        showSnack(uiText("seriesLookupFailed"));
        retrySeries();
        co_return std::nullopt;
    }
    // Finishing is also refused while series are still loading, or when the chosen series is not
    // one the server listed.
    if (m_seriesLoading || !m_seriesList.contains(m_draft.series.trimmed())) {
        showSnack(uiText("documentNumberingMissing"));
        co_return std::nullopt;
    }

    ClassicPaymentRequest request;
    if (noPayment) {
        request.paymentType = QStringLiteral("N");
    } else {
        // A split payment is reported under its first part's method.
        request.paymentType = parts.isEmpty() ? m_draft.paymentType : parts.constFirst().methodCode;
    }
    request.documentType = type;
    request.series = m_draft.series.trimmed();
    request.name = m_draft.name.trimmed();
    request.email = m_draft.email.trimmed();
    request.taxId = m_draft.taxId.trimmed();
    // Amount rules: no payment sends zero. No parts with a non-cash type sends the payable.
    // Otherwise the paid sum is sent, which can exceed the payable, for example 25,00 typed in
    // cash on 20,00.
    if (noPayment) {
        request.amount = Money().toWireText();
    } else if (parts.isEmpty() && m_draft.paymentType != u"N") {
        request.amount = payable.toWireText();
    } else {
        request.amount = paid.toWireText();
    }
    request.entity = customerCode;
    request.originType = m_draft.originType;
    request.originSeries = m_draft.originSeries.trimmed();
    request.originNumber = m_draft.originNumber.trimmed();
    request.reason = m_draft.reason.trimmed();
    request.parts = parts;
    request.partialLines = m_partialLines;
    // The screen completes before the coroutine returns, and the caller of result() receives the
    // same request on the next event-loop pass.
    complete(request);
    co_return request;
}

} // namespace pos
