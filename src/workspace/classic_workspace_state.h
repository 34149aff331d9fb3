#pragma once

#include "config/app_config.h"
#include "config/global_data.h"
#include "workspace/classic_article.h"
#include "workspace/classic_brand.h"
#include "workspace/classic_catalog_state.h"
#include "workspace/classic_keypad.h"
#include "workspace/classic_mutation_queue.h"
#include "workspace/classic_tables.h"
#include "workspace/classic_ticket_reader.h"
#include "workspace/classic_workspace_action.h"
#include "workspace/classic_ticket_line.h"
#include "workspace/classic_ticket_panel.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QtQmlIntegration>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace pos {

// The customer chosen for the ticket's close: code, name, tax number and e-mail.
struct ClassicTicketCustomer
{
    QString code;
    QString name;
    QString vat;
    QString email;

    friend bool operator==(const ClassicTicketCustomer &, const ClassicTicketCustomer &) = default;
};

// The behaviour of the table-service workspace: the active position, its ticket and the line
// mutations that change it. Taps are acknowledged at once and sent to the back office one after
// another; the ticket is read again 450 ms after the last of a burst. Every other server operation
// runs as a job: one at a time, busy while it runs, its failure shown as a snack bar.
//
// The screens bind to it; it draws nothing. The position choice and the entry review are screens of
// their own: the state asks for them with positionChoiceRequested and entryReviewRequested and is
// told the outcome through applyPosition and finishEntryReview.
class ClassicWorkspaceState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(pos::GlobalData session READ session WRITE setSession NOTIFY sessionChanged)
    // The signed-in user as the sales screen names it ("POS" when the session names nobody).
    Q_PROPERTY(QString userName READ userName NOTIFY sessionChanged)
    Q_PROPERTY(QString terminal READ terminalName WRITE setTerminalName NOTIFY terminalChanged)
    Q_PROPERTY(bool mesaZero READ mesaZero NOTIFY terminalChanged)
    Q_PROPERTY(bool card READ isCard NOTIFY terminalChanged)
    Q_PROPERTY(bool entryOnly READ entryOnly NOTIFY terminalChanged)
    Q_PROPERTY(QString terminalLabel READ terminalLabel NOTIFY terminalChanged)
    Q_PROPERTY(QString position READ position NOTIFY positionChanged)
    Q_PROPERTY(QString activePosition READ activePosition NOTIFY positionChanged)
    Q_PROPERTY(QString ticketNumber READ ticketNumber NOTIFY ticketNumberChanged)
    Q_PROPERTY(QString entryCommand READ entryCommand NOTIFY entryCommandChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY statusTextChanged)
    Q_PROPERTY(int pendingMutations READ pendingMutations NOTIFY pendingMutationsChanged)
    Q_PROPERTY(QString customerTaxLabel READ customerTaxLabel NOTIFY customerChanged)
    Q_PROPERTY(QString customerName READ customerName NOTIFY customerChanged)
    Q_PROPERTY(QString documentType READ documentType NOTIFY companySettingsChanged)
    Q_PROPERTY(int tableCount READ tableCount NOTIFY companySettingsChanged)
    Q_PROPERTY(QDateTime accessTime READ accessTimeValue NOTIFY companySettingsChanged)
    Q_PROPERTY(QDateTime ticketOpenedAt READ ticketOpenedAtValue NOTIFY ticketOpenedAtChanged)
    Q_PROPERTY(pos::ClassicTicketPanel *ticketPanel READ ticketPanel CONSTANT)
    Q_PROPERTY(pos::ClassicKeypad *keypad READ keypad CONSTANT)
    Q_PROPERTY(pos::ClassicCatalogState *catalog READ catalog CONSTANT)
    Q_PROPERTY(QString serverKey READ serverKey NOTIFY sessionChanged)
    Q_PROPERTY(QString brand READ brand NOTIFY sessionChanged)

public:
    static constexpr int refreshDelayMs = 450;

    explicit ClassicWorkspaceState(QObject *parent = nullptr);
    ~ClassicWorkspaceState() override;

    GlobalData session() const { return m_session; }
    void setSession(const GlobalData &session);
    QString terminalName() const { return enumName(m_terminal); }
    void setTerminalName(const QString &name);
    PosTerminal terminal() const { return m_terminal; }
    void setTerminal(PosTerminal terminal);
    ClassicTerminalFlags flags() const { return m_flags; }
    bool mesaZero() const { return m_flags.mesaZero; }
    bool isCard() const { return m_flags.isCard; }
    bool entryOnly() const { return m_flags.entryOnly; }
    QString terminalLabel() const { return classicTerminalLabel(m_terminal); }

    QString position() const { return m_position; }
    // "0" on a counter terminal, else the stored position trimmed.
    QString activePosition() const;
    QString ticketNumber() const { return m_ticketNumber; }
    QString entryCommand() const { return m_entryCommand; }
    bool busy() const { return m_busy; }
    QString statusText() const { return m_statusText; }
    int pendingMutations() const { return m_queue->pending(); }
    QString customerTaxLabel() const { return m_customerTaxLabel; }
    QString customerName() const { return m_customer ? m_customer->name : QString(); }
    const std::optional<ClassicTicketCustomer> &selectedCustomer() const { return m_customer; }
    void setSelectedCustomer(std::optional<ClassicTicketCustomer> customer);
    // The tax number shown in the customer box (what the operator typed, not normalised).
    void setCustomerTaxLabel(const QString &label);
    QString ticketEntityCode() const { return m_ticketEntityCode; }
    QString ticketVat() const { return m_ticketVat; }
    QString documentType() const { return m_company.documentType; }
    int tableCount() const { return m_company.tableCount; }
    std::optional<QDateTime> accessTime() const { return m_company.accessTime; }
    QDateTime accessTimeValue() const { return m_company.accessTime.value_or(QDateTime()); }
    std::optional<QDateTime> ticketOpenedAt() const { return m_ticketOpenedAt; }
    QDateTime ticketOpenedAtValue() const { return m_ticketOpenedAt.value_or(QDateTime()); }
    const QList<LinhaPos> &rawLines() const { return m_rawLines; }
    const QList<ClassicTicketLine> &displayLines() const { return m_ticketPanel->data().lines; }
    ClassicTicketPanel *ticketPanel() const { return m_ticketPanel; }
    ClassicKeypad *keypad() const { return m_keypad; }
    // The article layout; loaded by the start.
    ClassicCatalogState *catalog() const { return m_catalog; }

    // Screen actions; each runs on its own and reports through the signals below.
    Q_INVOKABLE void start();
    Q_INVOKABLE void choosePosition();
    Q_INVOKABLE void applyPosition(const QString &number);
    // An article tap; false (and a snack bar) when it is refused.
    Q_INVOKABLE bool tapArticle(const QString &reference, const QString &description,
                                const QString &typedPosition = QString());
    // The next tapped article is removed instead of added.
    Q_INVOKABLE void selectRemoveEntry();
    Q_INVOKABLE void removeAll();
    Q_INVOKABLE void finishEntry();
    Q_INVOKABLE void finishEntryReview();
    Q_INVOKABLE void refreshTicket();
    // A key of the sales screen's menu or keypad ("Inserir", "Fechar", …) with the order card typed
    // so far. Screens of other areas are asked for with the signals below.
    Q_INVOKABLE void action(pos::ClassicAction::Action action, const QString &typedPosition = QString());
    // An entry of the other-actions menu: "Atualizar talão", "Renovar imagens", "Configuração", "Sair".
    Q_INVOKABLE void others(pos::ClassicAction::Action option);
    // A code from a barcode scanner: looked up with POS.ReadProduct for the selected customer; exactly one
    // article is inserted as a tapped one, none or several give a notice.
    Q_INVOKABLE void insertBarcode(const QString &code, const QString &typedPosition = QString());
    QCoro::Task<void> insertBarcodeTask(QString code, QString typedPosition);
    // Copies an issued document's lines onto the position's ticket (POS.Copy), then reads the ticket.
    Q_INVOKABLE void copyDocument(const QString &documentType, const QString &series, const QString &number);
    QCoro::Task<void> copyDocumentTask(QString documentType, QString series, QString number);
    // Joins the source tickets into this position's ticket (POS.JoinTables) and reads the ticket again;
    // throws PosError when the join is refused or not confirmed, or the ticket changed meanwhile.
    QCoro::Task<void> joinTablesTask(QStringList sourceTickets);

    // The session's server path and company: pictures of two servers or companies are kept apart.
    QString serverKey() const;
    // "tolvek", "brisana" or "quorvel".
    QString brand() const;
    QString userName() const;

    // The behaviour behind the actions, for the screens of this area and for tests.
    QCoro::Task<void> startTask();
    // Reloads the active position's ticket. Throws PosError with the operator's message.
    QCoro::Task<void> ticket();
    // Turns a tap into a queued mutation; throws PosError when the tap is refused (nothing queued,
    // keypad untouched).
    void insert(const ClassicArticle &article, const QString &typedPosition = QString());
    void scheduleTicketRefresh();
    // Waits for the mutations queued so far. False when the workspace went away, or when taps came
    // in meanwhile: the caller then does nothing.
    QCoro::Task<bool> drainServerQueueForClose();
    // Runs a job unless one is running: busy meanwhile, its failure shown.
    QCoro::Task<void> run(std::function<QCoro::Task<void>()> job);
    QCoro::Task<void> removeAllTask();
    QCoro::Task<void> finishEntryTask();
    QCoro::Task<void> applyPositionTask(QString number);
    QCoro::Task<void> actionTask(ClassicAction::Action action, QString typedPosition);
    // The customer with a blank e-mail completed from its detail on the back office; unchanged when
    // there is none or it cannot be read.
    static QCoro::Task<ClassicTicketCustomer> loadEntityEmail(GlobalData session, ClassicTicketCustomer customer);
    // Folds the lines of a confirmed temporary entry into the ticket.
    void applyTemporaryLines(const QList<LinhaPos> &lines);
    // Takes the customer of the ticket rows (the ticket row first, then the line rows).
    void applyTicket(const ClassicTicketRecord &record);
    void applyTicketCustomerInfo(const ClassicTicketEntity &entity);
    void updateTicketPanel(QList<ClassicTicketLine> lines, std::optional<Money> net, std::optional<Money> tax,
                           std::optional<Money> total);
    // Forgets the position's ticket once it is closed: no lines, no ticket number, no customer, totals 0.
    void clearTicketState();

    // The message of a failure as the operator sees it.
    static QString failureText(const std::exception &error);

signals:
    void sessionChanged();
    void terminalChanged();
    void positionChanged();
    void ticketNumberChanged();
    void entryCommandChanged();
    void busyChanged();
    void statusTextChanged();
    void pendingMutationsChanged();
    void customerChanged();
    void companySettingsChanged();
    void ticketOpenedAtChanged();
    void snackRequested(const QString &message);
    // An article line was queued for the ticket (before the server has it).
    void articleQueued(const QString &reference);
    // Open the table selector with these values; answer with applyPosition(number).
    void positionChoiceRequested(const QString &position, const QString &documentType, int tableCount);
    // Show the committed entry; answer with finishEntryReview() when the operator closes it.
    void entryReviewRequested(const QString &position, const QVariantList &lines);
    // A background ticket refresh has started or ended (for tests and the busy hint of the panel).
    void ticketRefreshStarted();
    void ticketRefreshFinished(bool ok);
    // Menu outcomes for the page that shows the workspace.
    void productSearchRequested(const QString &customerCode);
    void othersRequested();
    void deleteAllConfirmationRequested();
    void noticeRequested(const QString &title, const QString &text);
    void closeRequested(const QString &typedPosition, bool quick);
    void settingsRequested();
    void historyRequested();
    // "Copiar" with an open position: the page asks which document (the copy-document dialog) and calls
    // copyDocument.
    void copyDocumentRequested();
    void entitiesRequested();
    void reportsRequested();
    void exitRequested();
    void picturesRenewed();
    // "Ler código de barras": the page opens the scanner and answers with insertBarcode(code, typedPosition).
    void barcodeScanRequested(const QString &typedPosition);
    // A menu entry whose screen this build does not offer yet.
    void unavailableActionRequested(pos::ClassicAction::Action action);

private:
    void setPosition(const QString &position);
    void setTicketNumber(const QString &number);
    void setEntryCommand(const QString &command);
    void setBusy(bool busy);
    void setStatusText(const QString &text);
    void setTicketOpenedAt(std::optional<QDateTime> time);
    void showFailure(const QString &message);
    void insertTypedReference(const QString &typedPosition);
    void resetTicketState();
    void onRefreshTimer();
    QCoro::Task<void> runRefresh();
    static QCoro::Task<void> sendServerMutation(QPointer<ClassicWorkspaceState> self, GlobalData session,
                                                ClassicPendingMutation mutation);

    GlobalData m_session;
    std::shared_ptr<GlobalData> m_sharedSession = std::make_shared<GlobalData>();
    PosTerminal m_terminal = PosTerminal::mesaZero;
    ClassicTerminalFlags m_flags = ClassicTerminalFlags::of(PosTerminal::mesaZero);
    QString m_position;
    QString m_ticketNumber;
    QString m_entryCommand = QStringLiteral("I");
    bool m_busy = false;
    QString m_statusText;
    std::optional<ClassicTicketCustomer> m_customer;
    QString m_customerTaxLabel;
    QString m_ticketEntityCode;
    QString m_ticketVat;
    ClassicCompanySettings m_company;
    QList<LinhaPos> m_rawLines;
    std::optional<QDateTime> m_ticketOpenedAt;
    ClassicTicketPanel *m_ticketPanel;
    ClassicKeypad *m_keypad;
    ClassicCatalogState *m_catalog;
    std::shared_ptr<ClassicMutationQueue> m_queue;
    QTimer m_refreshTimer;
    bool m_refreshing = false;
    bool m_refreshRequested = false;
};

} // namespace pos
