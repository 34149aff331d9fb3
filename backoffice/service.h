#pragma once

#include "database.h"
#include "fault_plan.h"
#include "fiscal_signer.h"
#include "options.h"
#include "session_store.h"
#include "soap_request.h"
#include "soap_writer.h"
#include "ticket_lines.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QHostAddress>
#include <QString>

#include <functional>
#include <optional>

namespace backoffice {

// A refusal with a fixed code (the fault's Status) and an operator text.
struct ActionError
{
    QString code;
    QString text;
};

// What the transport must do with one request.
struct ServiceAnswer
{
    int status = 200;
    QByteArray body;
    int delayMs = 0;
    bool drop = false;     // close the connection without answering
    bool truncate = false; // close the connection halfway through the answer
};

// One record object of the entity editor's tabs (defined in entity_tab_actions.cpp).
struct EntityTab;

// Per-request state handed to the actions.
struct ActionContext
{
    const SoapRequest &request;
    SessionUser user;
    QString company; // effective company of this request
    QDateTime now;   // local time of the request
};

// The SOAP service: parses requests, checks sessions and access, replays repeated requests,
// runs the actions over the database and writes the answers.
class Service
{
public:
    Service(Database &db, FiscalSigner &signer, const ServerOptions &options);

    ServiceAnswer handle(const QByteArray &body);

    FaultPlan &faults() { return m_faults; }
    SessionStore &sessions() { return m_sessions; }
    void setPublicUrl(const QString &url) { m_publicUrl = url; }
    QString publicUrl() const { return m_publicUrl; }

    // Shared with the demo seed: ticket operations without a request around them.
    std::optional<ArticleInfo> findArticle(const QString &company, const QString &referenceOrBarcode) const;
    qint64 openTicket(const QString &company, int tableNo, const QString &kind, qint64 userId, const QDateTime &now);
    void addArticleLines(qint64 ticketId, const ArticleInfo &article, qint64 qtyMilli, qint64 unitCents,
                         qint64 discountMp, qint64 userId, const QDateTime &now);

private:
    using Handler = std::function<QString(Service *, ActionContext &)>;
    enum class Access { Sale, Read, Stock, Seller, Any };
    struct ActionEntry
    {
        Handler handler;
        Access access = Access::Sale;
        bool mutating = false;
    };

    QString accessAnswer(const SoapRequest &request);
    ServiceAnswer runAction(const SoapRequest &request, const ActionEntry &entry, const QString &actionKey);
    void checkAccess(const SessionUser &user, Access access) const;

    // Actions (catalogue, tickets, close, lookups), one per wire action.
    QString posConfig(ActionContext &ctx);
    QString posTables(ActionContext &ctx);
    QString posGet(ActionContext &ctx);
    QString posLines(ActionContext &ctx);
    QString posInsert(ActionContext &ctx);
    QString posEntry(ActionContext &ctx);
    QString posXml(ActionContext &ctx);
    QString posCatalog(ActionContext &ctx);
    QString posReadProduct(ActionContext &ctx);
    QString paymentClear(ActionContext &ctx);
    QString paymentAdd(ActionContext &ctx);
    QString posVat(ActionContext &ctx);
    QString posClose(ActionContext &ctx);
    QString posIva(ActionContext &ctx);
    QString posDiscount(ActionContext &ctx);
    // Split bills, joined tables and copies of issued documents (split_actions.cpp).
    QString posPartialClose(ActionContext &ctx);
    QString posJoinTables(ActionContext &ctx);
    QString posCopy(ActionContext &ctx);
    // The reports screen (report_actions.cpp): the current day's sales by document type, payment, category or
    // product, by the report id in the Query.
    QString posReport(ActionContext &ctx);
    QString readDocumentEmailPayload(ActionContext &ctx);
    QString emailCandidates(ActionContext &ctx);
    QString documentSaftXml(const QString &company, qint64 documentId) const;
    QString lookupDocumentType(ActionContext &ctx);
    QString lookupDocumentSeries(ActionContext &ctx);
    QString lookupWarehouse(ActionContext &ctx);
    QString lookupSeller(ActionContext &ctx);
    QString readEntity(ActionContext &ctx);
    QString readSupplier(ActionContext &ctx);
    QString entityQuery(ActionContext &ctx);
    QString entityRead(ActionContext &ctx);
    QString entityCreate(ActionContext &ctx);
    QString entityUpdate(ActionContext &ctx);
    QString lookupCountry(ActionContext &ctx);
    QString lookupActivity(ActionContext &ctx);
    QString lookupState(ActionContext &ctx);
    QString lookupCity(ActionContext &ctx);
    QString lookupVat(ActionContext &ctx);
    QString lookupEntityType(ActionContext &ctx);
    QString lookupPaymentTerm(ActionContext &ctx);
    QString lookupContactType(ActionContext &ctx);
    QString lookupPriceType(ActionContext &ctx);
    QString lookupBrand(ActionContext &ctx);
    QString lookupModel(ActionContext &ctx);
    QString lookupVariable(ActionContext &ctx);
    // The salesperson screen's city lookup (Mob `ReadCity`): the country in the Query, the state by code or name.
    QString readCity(ActionContext &ctx);

    // Stock bookings of the stock terminal (stock_actions.cpp).
    QString saveStock(ActionContext &ctx);

    // The salesperson screen (salesperson_actions.cpp): its customer card, the customer's delivery addresses, and
    // the order taken line by line and closed into an order document.
    QString saveEntity(ActionContext &ctx);
    QString readAddress(ActionContext &ctx);
    QString saveRequest(ActionContext &ctx);
    QString closeRequest(ActionContext &ctx);
    // The delivery addresses of an active customer of the company: code 0 is the record's own address (listed when
    // it has one), then the addresses of its tab, as (code, one-line text).
    QList<QPair<int, QString>> customerAddresses(const QString &company, qint64 entityCode) const;

    // The entity editor's tabs (entity_tab_actions.cpp): the lists of one entity's records and
    // the Criar_/Alterar_/Eliminar_ actions over them, one `EntityTab` per record object.
    void addEntityTabActions();
    QString contactQuery(ActionContext &ctx);
    QString addressQuery(ActionContext &ctx);
    QString fileQuery(ActionContext &ctx);
    QString brandModelQuery(ActionContext &ctx);
    QString priceQuery(ActionContext &ctx);
    QString mapQuery(ActionContext &ctx);
    QString tabCreate(ActionContext &ctx, const EntityTab &kind);
    QString tabUpdate(ActionContext &ctx, const EntityTab &kind);
    QString tabDelete(ActionContext &ctx, const EntityTab &kind);
    // The active entity (customer or supplier) of the request's company named by the Query, else
    // by the record's `Entidade`; refused with `entidade_inexistente` when there is none.
    qint64 requireEntity(const ActionContext &ctx, const QHash<QString, QString> &values = {}) const;

    // Free-text entity search (code, tax number or words of the name) over the kinds listed
    // ("C" customers, "S" suppliers), at most 50 rows in the short row shape.
    QList<Row> searchEntities(const ActionContext &ctx, const QString &text, const QString &kinds) const;
    // Checks and writes the record's fields given by their Portuguese names (English ones are read when the
    // Portuguese name is absent); `code` is the entity being written.
    void writeEntityFields(const ActionContext &ctx, qint64 code, bool isNew, QHash<QString, QString> values);
    // Every field of one entity of the company (inactive ones too) in the detail row shape.
    std::optional<Row> entityRecord(const QString &company, qint64 code) const;

    // Ticket helpers.
    std::optional<qint64> openTicketAt(const QString &company, int tableNo) const;
    QList<Row> ticketRows(const QString &company, std::optional<int> tableNo) const;
    QList<Row> lineRows(qint64 ticketId) const;
    QList<ArticleInfo> menuComponents(const QString &company, const QString &menuReference) const;
    void insertArticle(const ActionContext &ctx, const LineScope &scope, bool allowPrice);
    QList<Row> historyRows(const QString &company) const;
    QString closedDocument(const QString &company, qint64 documentId, bool withholdFiscal) const;
    qint64 requireOpenTicket(const ActionContext &ctx, const QString &ticketText) const;
    QString statusOk(const ActionContext &ctx, const QString &talao = {}) const;
    QString pictureAddress(const QString &stored, bool absolute) const;
    // The price of an article for a customer (its price list, else the retail price) and the
    // customer's own discount in thousandths of a percent.
    QPair<qint64, qint64> customerPrice(const QString &company, const QString &reference, qint64 retailCents,
                                        qint64 entityCode) const;

    Database &m_db;
    FiscalSigner &m_signer;
    ServerOptions m_options;
    SessionStore m_sessions;
    FaultPlan m_faults;
    QString m_publicUrl;
    QHash<QString, ActionEntry> m_actions; // keyed by lower-case action name
};

// The values of the request's `EntidadeFicha` by element name, trimmed; "Email" is taken as "E_Mail".
QHash<QString, QString> fichaValues(const SoapRequest &request);

// Parses a position the client normalised ("5", "005" → 5); nullopt when not 0..999999.
std::optional<int> parsePosition(const QString &text);
QString localTimestamp(const QDateTime &time);

} // namespace backoffice
