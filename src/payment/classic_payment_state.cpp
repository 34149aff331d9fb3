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
    return uiText(key) + QStringLiteral(": ") + uiText("required");
}

QString failureText(const std::exception &error)
{
    if (const auto *posError = dynamic_cast<const PosError *>(&error)) {
        return posError->message();
    }
    return QString::fromUtf8(error.what());
}

QString upToAt(const QString &text)
{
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
    m_documentType = companyDocumentType();
    m_originType.clear();

    const QString code = inputs.customerCode.trimmed();
    const bool finalConsumerName = inputs.customerName.trimmed().toLower() == u"consumidor final";
    bool real = !code.isEmpty();
    bool whole = false;
    const qlonglong number = code.toLongLong(&whole);
    if (whole && number < 1) {
        real = false;
    }
    if (code == finalConsumer::entityCode && finalConsumerName) {
        real = false;
    }
    m_found.reset();
    m_validatedTaxId.clear();
    if (real && inputs.customerSelected) {
        m_found = PosEntitySearchResult{inputs.customerCode, inputs.customerName, inputs.customerTaxLabel,
                                        inputs.customerEmail};
        m_validatedTaxId = inputs.customerTaxLabel;
    }
    m_taxId = !real && finalConsumerName ? QString() : inputs.customerTaxLabel;
    if (m_found) {
        m_name = m_found->name;
    } else {
        m_name = finalConsumerName ? QString() : inputs.customerName;
    }
    m_email = m_found ? m_found->email : inputs.customerEmail;
    m_seller = inputs.defaultSeller.trimmed();
    m_warehouse = inputs.defaultWarehouse.trimmed();
    m_amountText = inputs.total.toText();
    m_fresh = true;
    emit changed();
}

void ClassicPaymentState::start()
{
    loadSellers();
    loadWarehouses();
    loadSeries();
}

// ---- amounts -------------------------------------------------------------------------------------

bool ClassicPaymentState::noPaymentDocument() const
{
    return PosDocumentTypes::noPayment(m_documentType);
}

bool ClassicPaymentState::creditNote() const
{
    return PosDocumentTypes::creditNote(m_documentType);
}

QString ClassicPaymentState::amountDisplay() const
{
    return noPaymentDocument() ? QStringLiteral("0,00") : m_amountText;
}

Money ClassicPaymentState::payableTotal() const
{
    return m_currentTotal;
}

Money ClassicPaymentState::partsTotal() const
{
    Money sum;
    for (const PosInvoicePaymentPart &part : m_parts) {
        sum += Money::read(part.amount);
    }
    return sum;
}

Money ClassicPaymentState::typedAmount() const
{
    return Money::read(m_amountText);
}

Money ClassicPaymentState::remainingBeforeTyping() const
{
    const Money payable = payableTotal();
    return std::max(Money(), std::min(payable - partsTotal(), payable));
}

Money ClassicPaymentState::remaining() const
{
    const Money payable = payableTotal();
    return std::max(Money(), std::min(payable - partsTotal() - typedAmount(), payable));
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
        const Money list = Money::read(line.valor).times(number::readDecimal(line.quantidade));
        discounts += std::max(Money(), list - Money::read(line.valorLinhaTotal));
    }
    return discounts.toText();
}

QVariantList ClassicPaymentState::documentTypeChoices() const
{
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
    for (const PosInvoicePaymentPart &part : m_parts) {
        out.append(QVariantMap{{QStringLiteral("code"), part.methodCode},
                               {QStringLiteral("label"), part.methodName},
                               {QStringLiteral("amount"), Money::read(part.amount).toText()}});
    }
    return out;
}

QVariantList ClassicPaymentState::lineList() const
{
    QVariantList out;
    for (const LinhaPos &line : m_currentLines) {
        const double quantity = number::readDecimal(line.quantidade);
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

void ClassicPaymentState::setAmount(Money value)
{
    m_amountText = value.toText();
    m_fresh = true;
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

POS_PAYMENT_SETTER(setName, m_name)
POS_PAYMENT_SETTER(setEmail, m_email)
POS_PAYMENT_SETTER(setDiscountPercent, m_discountPercent)
POS_PAYMENT_SETTER(setDiscountValue, m_discountValue)
POS_PAYMENT_SETTER(setSeries, m_series)
POS_PAYMENT_SETTER(setSeller, m_seller)
POS_PAYMENT_SETTER(setWarehouse, m_warehouse)
POS_PAYMENT_SETTER(setOriginType, m_originType)
POS_PAYMENT_SETTER(setOriginSeries, m_originSeries)
POS_PAYMENT_SETTER(setOriginNumber, m_originNumber)
POS_PAYMENT_SETTER(setReason, m_reason)

#undef POS_PAYMENT_SETTER

QStringList ClassicPaymentState::sellerLabels() const
{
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
    m_documentType = code.trimmed().toUpper();
    m_seriesList.clear();
    m_series = QStringLiteral("A");
    if (noPaymentDocument()) {
        m_paymentType = QStringLiteral("N");
        m_parts.clear();
        m_amountText = QStringLiteral("0,00");
        m_fresh = true;
    } else {
        setAmount(remainingBeforeTyping());
    }
    emit changed();
    loadSeries();
}

void ClassicPaymentState::selectPayment(const QString &code)
{
    if (code == m_paymentType) {
        return;
    }
    m_paymentType = code;
    if (!noPaymentDocument()) {
        emit changed();
        return;
    }
    m_documentType = companyDocumentType();
    setAmount(payableTotal());
    m_seriesList.clear();
    m_series = QStringLiteral("A");
    emit changed();
    loadSeries();
}

void ClassicPaymentState::press(const QString &key)
{
    if (noPaymentDocument()) {
        return;
    }
    if (key == u"C") {
        m_amountText.clear();
    } else if (key == u",") {
        if (m_fresh) {
            m_amountText = QStringLiteral("0,");
        } else if (!m_amountText.contains(QLatin1Char(','))) {
            m_amountText = m_amountText.isEmpty() ? QStringLiteral("0,") : m_amountText + QLatin1Char(',');
        }
    } else if (key.size() == 1 && key.at(0).isDigit() && key.at(0).unicode() < 128) {
        if (m_fresh) {
            m_amountText = key;
        } else {
            const qsizetype comma = m_amountText.indexOf(QLatin1Char(','));
            const bool roomForDecimal = comma < 0 || m_amountText.size() - comma - 1 < 2;
            if (m_amountText.size() < 12 && roomForDecimal) {
                m_amountText += key;
            }
        }
    } else {
        return;
    }
    m_fresh = false;
    emit changed();
}

void ClassicPaymentState::addPaymentPart()
{
    const Money typed = typedAmount();
    if (typed <= Money()) {
        showSnack(uiText("paymentValueRequired"));
        return;
    }
    if (typed > remainingBeforeTyping()) {
        showSnack(uiText("paymentValueTooHigh"));
        return;
    }
    m_parts.append(
        PosInvoicePaymentPart{m_paymentType, classicPaymentLabel(m_paymentType), typed.toWireText()});
    setAmount(remainingBeforeTyping());
    emit changed();
}

void ClassicPaymentState::removePaymentPart(int index)
{
    if (index < 0 || index >= m_parts.size()) {
        return;
    }
    m_parts.removeAt(index);
    emit changed();
}

// ---- discount ------------------------------------------------------------------------------------

void ClassicPaymentState::applyDiscount()
{
    applyDiscountTask();
}

QCoro::Task<void> ClassicPaymentState::applyDiscountTask()
{
    if (m_discountBusy) {
        co_return;
    }
    const std::optional<double> percent = number::readTyped(m_discountPercent);
    const std::optional<Money> amount = Money::tryRead(m_discountValue);
    const bool valid = percent && amount && *percent >= 0 && *percent <= 100 && *amount >= Money() &&
                       *amount <= m_currentTotal && ((*percent > 0) != (*amount > Money())) && m_discount;
    if (!valid) {
        showSnack(discountRefusedText(), discountRefusedMs);
        co_return;
    }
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
    if (amounts) {
        m_currentTotal = amounts->total;
        m_currentLines = amounts->lines;
        m_parts.clear();
        setAmount(amounts->total);
        m_discountPercent = QStringLiteral("0");
        m_discountValue = QStringLiteral("0");
    } else {
        showSnack(failure);
    }
    emit changed();
}

// ---- customer by tax number ----------------------------------------------------------------------

void ClassicPaymentState::taxIdEdited(const QString &text)
{
    m_taxId = text;
    const QString country = m_inputs.companyCountry;
    if (m_found &&
        EntityTaxIdService::normalize(country, text) != EntityTaxIdService::normalize(country, m_found->vat)) {
        m_found.reset();
        m_name.clear();
        m_email.clear();
    }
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
    if (m_validation) {
        const PendingAnswer<bool> running = *m_validation;
        co_return co_await running;
    }
    const QString text = m_taxId.trimmed();
    if (text.isEmpty() || text == m_validatedTaxId) {
        co_return true;
    }
    QPointer<ClassicPaymentState> self(this);
    const PendingAnswer<bool> answer;
    m_validation = answer;
    const bool valid = co_await runValidation(text);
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
    if (finalConsumer::isTypedNumber(EntityTaxIdService::normalize(country, text))) {
        m_found.reset();
        m_validatedTaxId = text;
        emit changed();
        co_return true;
    }
    if (EntityTaxIdService::locallyValid(country, text) == false) {
        showSnack(uiText("taxIdInvalid"));
        co_return false;
    }
    QPointer<ClassicPaymentState> self(this);
    setValidating(true);
    std::optional<PosEntitySearchResult> customer;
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
    if (m_taxId.trimmed() != text) {
        co_return false;
    }
    m_found = customer;
    if (customer) {
        m_name = customer->name;
        m_email = customer->email;
        if (!customer->vat.trimmed().isEmpty()) {
            m_taxId = customer->vat.trimmed();
        }
    } else {
        m_name.clear();
        m_email.clear();
        showSnack(uiText("taxIdNotValidated"));
    }
    m_validatedTaxId = m_taxId.trimmed();
    emit changed();
    co_return true;
}

// ---- series, sellers, warehouses -----------------------------------------------------------------

QCoro::Task<void> ClassicPaymentState::loadSeries()
{
    QPointer<ClassicPaymentState> self(this);
    const QString type = m_documentType;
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
    if (reply && !reply->trimmed().isEmpty()) {
        try {
            read = ClassicPaymentLookups::series(*reply);
        } catch (const PosError &) {
            read.reset();
        }
    }
    m_seriesFailed = !read && type == m_documentType;
    if (read && type == m_documentType) {
        QStringList list = *read;
        if (list.isEmpty() && PosDocumentTypes::noPayment(type)) {
            list = QStringList{QStringLiteral("A")};
        }
        m_seriesList = list;
        if (!list.isEmpty() && !list.contains(m_series.trimmed())) {
            m_series = list.constFirst();
        }
    }
    emit changed();
}

void ClassicPaymentState::retrySeries()
{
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
    if (!self || !reply) {
        co_return;
    }
    m_warehouses = ClassicPaymentLookups::warehouses(*reply);
    const bool listed = std::any_of(m_warehouses.cbegin(), m_warehouses.cend(),
                                    [this](const auto &entry) { return entry.first == m_warehouse; });
    if (!listed) {
        m_warehouse.clear();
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
    if (!m_sellers.isEmpty() && !m_sellers.contains(m_seller)) {
        m_seller.clear();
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
    if (m_discountBusy) {
        return;
    }
    complete(std::nullopt);
}

void ClassicPaymentState::complete(std::optional<ClassicPaymentRequest> request)
{
    if (m_done) {
        return;
    }
    m_done = true;
    emit completed();
    // The close goes on once the screen's own handler has returned.
    QMetaObject::invokeMethod(
        this,
        [this, request]() {
            if (!m_result.isSet()) {
                m_result.set(request);
            }
        },
        Qt::QueuedConnection);
}

QCoro::Task<std::optional<ClassicPaymentRequest>> ClassicPaymentState::result()
{
    const PendingAnswer<std::optional<ClassicPaymentRequest>> answer = m_result;
    co_return co_await answer;
}

QCoro::Task<std::optional<ClassicPaymentRequest>> ClassicPaymentState::finishTask()
{
    if (m_validating || m_discountBusy || m_done) {
        co_return std::nullopt;
    }
    QPointer<ClassicPaymentState> self(this);
    const bool taxIdUsable = co_await validateCustomerVat();
    if (!self || !taxIdUsable) {
        co_return std::nullopt;
    }

    const QString type = m_documentType;
    const QString customerCode = m_found ? m_found->entity : QString();
    const bool customerKnown = CustomerDocumentPolicy::hasCustomer(customerCode);
    const bool taxIdKnown = CustomerDocumentPolicy::hasTaxId(m_taxId.trimmed());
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
        QString refusal;
        if (!customerKnown || !taxIdKnown) {
            refusal = uiText("creditNoteCustomerRequired");
        } else if (!PosDocumentTypes::isCreditOrigin(m_originType)) {
            refusal = uiText("documentNumberingMissing");
        } else if (m_originSeries.trimmed().isEmpty()) {
            refusal = uiText("originalSeriesRequired");
        } else if (m_originNumber.trimmed().isEmpty()) {
            refusal = uiText("originalNumberRequired");
        } else if (m_reason.trimmed().isEmpty()) {
            refusal = uiText("creditNoteReasonRequired");
        }
        if (!refusal.isEmpty()) {
            showSnack(refusal);
            co_return std::nullopt;
        }
    }

    const bool noPayment = noPaymentDocument();
    QList<PosInvoicePaymentPart> parts = noPayment ? QList<PosInvoicePaymentPart>() : m_parts;
    const Money typed = noPayment ? Money() : typedAmount();
    if (typed > Money()) {
        parts.append(PosInvoicePaymentPart{m_paymentType, classicPaymentLabel(m_paymentType), typed.toWireText()});
    }
    const Money payable = payableTotal();
    Money paid = payable;
    if (!parts.isEmpty()) {
        paid = Money();
        for (const PosInvoicePaymentPart &part : parts) {
            paid += Money::read(part.amount);
        }
    } else if (!m_amountText.trimmed().isEmpty()) {
        paid = typed;
    }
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
    if (m_seriesLoading || !m_seriesList.contains(m_series.trimmed())) {
        showSnack(uiText("documentNumberingMissing"));
        co_return std::nullopt;
    }

    ClassicPaymentRequest request;
    if (noPayment) {
        request.paymentType = QStringLiteral("N");
    } else {
        request.paymentType = parts.isEmpty() ? m_paymentType : parts.constFirst().methodCode;
    }
    request.documentType = type;
    request.series = m_series.trimmed();
    request.name = m_name.trimmed();
    request.email = m_email.trimmed();
    request.taxId = m_taxId.trimmed();
    if (noPayment) {
        request.amount = Money().toWireText();
    } else if (parts.isEmpty() && m_paymentType != u"N") {
        request.amount = payable.toWireText();
    } else {
        request.amount = paid.toWireText();
    }
    request.entity = customerCode;
    request.originType = m_originType;
    request.originSeries = m_originSeries.trimmed();
    request.originNumber = m_originNumber.trimmed();
    request.reason = m_reason.trimmed();
    request.parts = parts;
    complete(request);
    co_return request;
}

} // namespace pos
