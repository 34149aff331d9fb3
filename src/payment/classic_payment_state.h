#pragma once

#include "config/global_data.h"
#include "documents/linha_pos.h"
#include "money/money.h"
#include "entities/entity_records.h"
#include "payment/classic_payment_draft.h"
#include "payment/classic_payment_lookups.h"
#include "payment/classic_payment_request.h"
#include "payment/pending_answer.h"
#include "payment/pos_partial_close.h"
#include "payment/pos_partial_close_screen_state.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQmlIntegration>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace pos {

// The ticket as the payment screen pays it: its total and lines.
struct ClassicTicketAmounts
{
    Money total;
    QList<LinhaPos> lines;
};

// A table whose open ticket can be joined into the one being paid.
struct ClassicJoinCandidate
{
    QString ticket;
    QString table;
    Money amount;
};

// What the workspace hands to the payment screen when it opens it.
struct ClassicPaymentInputs
{
    GlobalData session;
    QString ticketNumber;
    Money total;
    QList<LinhaPos> lines;
    QString position;
    QString positionLabel; // "Comanda" on order-card terminals, else "Posição"
    QString defaultSeller;
    QString defaultWarehouse;
    QString companyDocumentType;
    QString customerTaxLabel;
    QString customerName;
    QString customerEmail;
    QString customerCode;
    bool customerSelected = false;
    QString brand; // tolvek, brisana or quorvel
    bool mesaZero = false;
    bool joinTablesShown = false; // tables can be joined from this terminal (not on counters or order cards)
    QString userName;
    QString companyCountry; // upper case, "PT" when the session has none
};

// The behaviour of the payment screen: document type, payment type and amount, payment parts,
// customer by tax number, discount, series, seller and warehouse, credit-note details, the lines of a
// partial close and the tables joined in. It changes nothing on the server except through the discount
// and join actions it is given; finishing hands one payment request to the close, going back hands
// nothing.
class ClassicPaymentState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("opened by the close")

    Q_PROPERTY(QString brand READ brand CONSTANT)
    Q_PROPERTY(QString userName READ userName CONSTANT)
    Q_PROPERTY(QString positionLabel READ positionLabel CONSTANT)
    Q_PROPERTY(QString position READ position CONSTANT)
    Q_PROPERTY(bool positionShown READ positionShown CONSTANT)
    Q_PROPERTY(bool joinTablesShown READ joinTablesShown CONSTANT)
    Q_PROPERTY(QString companyDocumentType READ companyDocumentType CONSTANT)
    // The document-type buttons: {name, key, code}, the company's own type first.
    Q_PROPERTY(QVariantList documentTypeChoices READ documentTypeChoices CONSTANT)
    // The types a credit note may name as its original: {code, key} (key: the text key of its name).
    Q_PROPERTY(QVariantList creditOriginChoices READ creditOriginChoices CONSTANT)
    // The table view's code (its button sits among the payment types).
    Q_PROPERTY(QString tableViewType READ tableViewType CONSTANT)

    Q_PROPERTY(QString documentType READ documentType NOTIFY changed)
    Q_PROPERTY(QString paymentType READ paymentType NOTIFY changed)
    Q_PROPERTY(bool noPaymentDocument READ noPaymentDocument NOTIFY changed)
    Q_PROPERTY(bool creditNote READ creditNote NOTIFY changed)
    Q_PROPERTY(QString amountText READ amountDisplay NOTIFY changed)
    Q_PROPERTY(QString remainingText READ remainingText NOTIFY changed)
    Q_PROPERTY(QString payableTotalText READ payableTotalText NOTIFY changed)
    Q_PROPERTY(QString discountsText READ discountsText NOTIFY changed)
    Q_PROPERTY(QVariantList parts READ partList NOTIFY changed)
    Q_PROPERTY(QVariantList lines READ lineList NOTIFY changed)

    Q_PROPERTY(bool customerFound READ customerFound NOTIFY changed)
    Q_PROPERTY(QString foundName READ foundName NOTIFY changed)
    Q_PROPERTY(QString foundTaxId READ foundTaxId NOTIFY changed)
    Q_PROPERTY(QString foundEmail READ foundEmail NOTIFY changed)
    Q_PROPERTY(QString taxId READ taxId NOTIFY changed)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY changed)
    Q_PROPERTY(bool validating READ validating NOTIFY changed)

    Q_PROPERTY(QString discountPercent READ discountPercent WRITE setDiscountPercent NOTIFY changed)
    Q_PROPERTY(QString discountValue READ discountValue WRITE setDiscountValue NOTIFY changed)
    Q_PROPERTY(bool discountBusy READ discountBusy NOTIFY changed)
    Q_PROPERTY(bool joinBusy READ joinBusy NOTIFY changed)
    // Lines are picked for a partial close ("Parcial" shows selected).
    Q_PROPERTY(bool partialSelected READ partialSelected NOTIFY changed)
    // The tables offered by the join dialog: {ticket, label, amount}.
    Q_PROPERTY(QVariantList joinCandidates READ joinCandidateList NOTIFY changed)

    Q_PROPERTY(QStringList seriesList READ seriesList NOTIFY changed)
    Q_PROPERTY(QString series READ series WRITE setSeries NOTIFY changed)
    Q_PROPERTY(int seriesIndex READ seriesIndex NOTIFY changed)
    Q_PROPERTY(bool seriesLoading READ seriesLoading NOTIFY changed)
    Q_PROPERTY(bool seriesFailed READ seriesFailed NOTIFY changed)
    Q_PROPERTY(QStringList sellers READ sellers NOTIFY changed)
    Q_PROPERTY(QStringList sellerLabels READ sellerLabels NOTIFY changed)
    Q_PROPERTY(QString seller READ seller WRITE setSeller NOTIFY changed)
    Q_PROPERTY(int sellerIndex READ sellerIndex NOTIFY changed)
    Q_PROPERTY(QString defaultSellerLabel READ defaultSellerLabel CONSTANT)
    Q_PROPERTY(QVariantList warehouses READ warehouseList NOTIFY changed)
    Q_PROPERTY(QString warehouse READ warehouse WRITE setWarehouse NOTIFY changed)

    Q_PROPERTY(QString originType READ originType WRITE setOriginType NOTIFY changed)
    Q_PROPERTY(QString originSeries READ originSeries WRITE setOriginSeries NOTIFY changed)
    Q_PROPERTY(QString originNumber READ originNumber WRITE setOriginNumber NOTIFY changed)
    Q_PROPERTY(QString reason READ reason WRITE setReason NOTIFY changed)

public:
    using DiscountAction = std::function<QCoro::Task<ClassicTicketAmounts>(double percent, Money amount)>;
    using CustomerLookup = std::function<QCoro::Task<std::optional<PosEntitySearchResult>>(QString taxNumber)>;
    // The tables whose tickets may be joined in, and the join of the ticked tickets (the new total and
    // lines). Both throw PosError with the operator's message.
    using JoinCandidatesLoader = std::function<QCoro::Task<QList<ClassicJoinCandidate>>()>;
    using JoinAction = std::function<QCoro::Task<ClassicTicketAmounts>(QStringList tickets)>;

    // Shown when a discount is not one percentage or one amount.
    static QString discountRefusedText();
    static constexpr int discountRefusedMs = 4000;

    explicit ClassicPaymentState(QObject *parent = nullptr);
    ~ClassicPaymentState() override;

    // Takes the workspace's values and actions (the opening of the screen). The lists are asked for
    // with start().
    void open(const ClassicPaymentInputs &inputs, DiscountAction discount, CustomerLookup customerLookup);
    // Offers "Juntar mesas" (only where the inputs allow joins).
    void setJoinActions(JoinCandidatesLoader candidates, JoinAction join);
    // Asks for sellers, warehouses and series.
    Q_INVOKABLE void start();

    // What the operator has filled in so far.
    const ClassicPaymentDraft &draft() const { return m_draft; }

    // Constant inputs.
    QString brand() const { return m_inputs.brand; }
    QString userName() const { return m_inputs.userName; }
    QString positionLabel() const { return m_inputs.positionLabel; }
    QString position() const { return m_inputs.position; }
    bool positionShown() const { return !m_inputs.mesaZero; }
    bool joinTablesShown() const { return m_inputs.joinTablesShown && m_join && m_joinCandidates; }
    QString companyDocumentType() const { return m_inputs.companyDocumentType.trimmed().toUpper(); }
    QString ticketNumber() const { return m_inputs.ticketNumber; }

    QString documentType() const { return m_draft.documentType; }
    QString paymentType() const { return m_draft.paymentType; }
    // TL and VM are issued without payment; NC and DB are credit notes.
    bool noPaymentDocument() const;
    bool creditNote() const;
    // The keypad's text ("0,00" shown for documents without payment).
    QString amountText() const { return m_draft.amountText; }
    QString amountDisplay() const;
    bool fresh() const { return m_draft.fresh; }

    Money currentTotal() const { return m_currentTotal; }
    const QList<LinhaPos> &currentLines() const { return m_currentLines; }
    Money payableTotal() const;
    Money partsTotal() const;
    Money typedAmount() const;
    // Payable − parts − typed, within [0, payable].
    Money remaining() const;
    QString remainingText() const;
    QString payableTotalText() const;
    QString discountsText() const;
    const QList<PosInvoicePaymentPart> &paymentParts() const { return m_draft.parts; }
    QVariantList documentTypeChoices() const;
    QVariantList creditOriginChoices() const;
    static QString tableViewType();
    QVariantList partList() const;
    QVariantList lineList() const;

    const std::optional<PosEntitySearchResult> &foundCustomer() const { return m_found; }
    bool customerFound() const { return m_found.has_value(); }
    QString foundName() const { return m_found ? m_found->name : QString(); }
    QString foundTaxId() const { return m_found ? m_found->vat : QString(); }
    QString foundEmail() const { return m_found ? m_found->email : QString(); }
    QString validatedTaxId() const { return m_validatedTaxId; }
    QString taxId() const { return m_draft.taxId; }
    QString name() const { return m_draft.name; }
    void setName(const QString &name);
    QString email() const { return m_draft.email; }
    void setEmail(const QString &email);
    bool validating() const { return m_validating; }

    QString discountPercent() const { return m_draft.discountPercent; }
    void setDiscountPercent(const QString &text);
    QString discountValue() const { return m_draft.discountValue; }
    void setDiscountValue(const QString &text);
    bool discountBusy() const { return m_discountBusy; }
    bool joinBusy() const { return m_joinBusy; }
    const QList<PosPartialCloseLine> &partialLines() const { return m_partialLines; }
    bool partialSelected() const { return !m_partialLines.isEmpty(); }
    // The picker's answer: picked lines become the partial close (parts cleared, their total as the
    // amount); an empty answer changes nothing.
    void setPartialLines(const QList<PosPartialCloseLine> &lines);
    const QList<ClassicJoinCandidate> &joinCandidates() const { return m_candidates; }
    QVariantList joinCandidateList() const;

    QStringList seriesList() const { return m_seriesList; }
    QString series() const { return m_draft.series; }
    void setSeries(const QString &series);
    bool seriesLoading() const { return m_seriesLoading; }
    // The last request for the document type's series got no readable answer.
    bool seriesFailed() const { return m_seriesFailed; }
    // Asks for the series of the chosen document type again.
    Q_INVOKABLE void retrySeries();
    // The chosen series and seller in their lists; -1 when not listed.
    int seriesIndex() const { return int(m_seriesList.indexOf(m_draft.series)); }
    int sellerIndex() const { return int(m_sellers.indexOf(m_draft.seller)); }
    QStringList sellers() const { return m_sellers; }
    // The sellers as shown: each up to its first "@".
    QStringList sellerLabels() const;
    QString seller() const { return m_draft.seller; }
    void setSeller(const QString &seller);
    QString defaultSellerLabel() const;
    const ClassicPaymentLookups::Warehouses &warehouses() const { return m_warehouses; }
    QVariantList warehouseList() const;
    QString warehouse() const { return m_draft.warehouse; }
    void setWarehouse(const QString &warehouse);

    QString originType() const { return m_draft.originType; }
    void setOriginType(const QString &type);
    QString originSeries() const { return m_draft.originSeries; }
    void setOriginSeries(const QString &text);
    QString originNumber() const { return m_draft.originNumber; }
    void setOriginNumber(const QString &text);
    QString reason() const { return m_draft.reason; }
    void setReason(const QString &text);

    // Screen actions.
    Q_INVOKABLE void selectDocumentType(const QString &code);
    Q_INVOKABLE void selectPayment(const QString &code);
    Q_INVOKABLE void press(const QString &key);
    Q_INVOKABLE void addPaymentPart();
    Q_INVOKABLE void removePaymentPart(int index);
    Q_INVOKABLE void applyDiscount();
    // "Parcial": a line picker over the current lines, handed out with partialPickerRequested.
    Q_INVOKABLE void selectPartial();
    // "Juntar mesas": reads the tables that can be joined (joinCandidatesReady, or joinFailed), then
    // joins the ticked tickets (joinTables).
    Q_INVOKABLE void openJoin();
    Q_INVOKABLE void joinTables(const QStringList &tickets);
    Q_INVOKABLE void finish();
    Q_INVOKABLE void back();
    // The tax-number field changed by the operator, and lost its focus.
    Q_INVOKABLE void taxIdEdited(const QString &text);
    Q_INVOKABLE void taxIdLeft();

    // The behaviour behind the actions, for the close and for tests.
    QCoro::Task<void> applyDiscountTask();
    QCoro::Task<void> openJoinTask();
    QCoro::Task<void> joinTablesTask(QStringList tickets);
    // The payment request when every check passes (the screen is then done); nothing otherwise (a
    // message was shown, or a payment part was added instead).
    QCoro::Task<std::optional<ClassicPaymentRequest>> finishTask();
    // True when the tax number may be used: blank, a final-consumer number, already validated, or
    // valid and looked up. Concurrent calls share one validation.
    QCoro::Task<bool> validateCustomerVat();
    QCoro::Task<void> loadSeries();
    QCoro::Task<void> loadWarehouses();
    QCoro::Task<void> loadSellers();
    // Completes when the screen is done: the request, or nothing when the operator went back.
    QCoro::Task<std::optional<ClassicPaymentRequest>> result();
    // Finished or gone back.
    bool isDone() const { return m_done; }

signals:
    void changed();
    void snackRequested(const QString &message, int durationMs);
    // Finished or gone back: the screen closes.
    void completed();
    // The partial-close picker to show; it reports to this state when it is done.
    void partialPickerRequested(pos::PosPartialCloseScreenState *picker);
    // The join dialog can open with joinCandidates.
    void joinCandidatesReady();
    // Reading or joining the tables failed: a dialog titled "Juntar mesas" with the text.
    void joinFailed(const QString &message);

private:
    QCoro::Task<bool> runValidation(QString text);
    void complete(std::optional<ClassicPaymentRequest> request);
    void setAmount(Money value);
    // The ticket after a discount or a join: its total and lines, paid as a whole.
    void takeTicket(const ClassicTicketAmounts &amounts);
    void showSnack(const QString &message, int durationMs = 3000);
    void setValidating(bool validating);
    Money remainingBeforeTyping() const;

    ClassicPaymentInputs m_inputs;
    ClassicPaymentDraft m_draft;
    DiscountAction m_discount;
    CustomerLookup m_customerLookup;

    std::optional<PosEntitySearchResult> m_found;
    QString m_validatedTaxId;
    std::optional<PendingAnswer<bool>> m_validation;
    bool m_validating = false;
    ClassicPaymentLookups::Warehouses m_warehouses;
    QStringList m_sellers;
    QStringList m_seriesList;
    bool m_seriesLoading = false;
    bool m_seriesFailed = false;
    int m_seriesRequest = 0;
    Money m_currentTotal;
    QList<LinhaPos> m_currentLines;
    bool m_discountBusy = false;
    JoinCandidatesLoader m_joinCandidates;
    JoinAction m_join;
    QList<ClassicJoinCandidate> m_candidates;
    bool m_joinBusy = false;
    QList<PosPartialCloseLine> m_partialLines;
    bool m_done = false;
    PendingAnswer<std::optional<ClassicPaymentRequest>> m_result;
};

} // namespace pos
