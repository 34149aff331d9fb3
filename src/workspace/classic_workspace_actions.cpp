// The workspace's menu: the keys of the sales screen, the other-actions menu, and completing a
// customer's e-mail. Screens that belong elsewhere (payment, search, scanners) are asked for with
// signals; the page that shows this workspace opens them.
#include "workspace/classic_workspace_state.h"

#include "locale/pos_text.h"
#include "media/product_image_cache.h"
#include "soap/entity_search_response.h"
#include "soap/pos_error.h"
#include "soap/pos_service.h"
#include "soap/pos_sx_entity_service.h"
#include "workspace/classic_tables.h"
#include "workspace/pos_produto_parsers.h"
#include "workspace/pos_workspace_service.h"

#include <QPointer>

namespace pos {

namespace {

// Actions an entry-only terminal does not offer.
bool hiddenOnEntryOnly(ClassicAction::Action action)
{
    using A = ClassicAction::Action;
    // Entities, history, reports, copy and quick close; actionTask ignores these when the flags
    // mark the terminal as entry-only.
    return action == A::Entities || action == A::History || action == A::Reports || action == A::Copy ||
           action == A::QuickClose;
}

} // namespace

QString ClassicWorkspaceState::serverKey() const
{
    // Joins the session's path and company with a bar, so a path "srv" and a company "01" give
    // "srv|01".
    return m_session.caminho + u'|' + m_session.empresa;
}

QString ClassicWorkspaceState::userName() const
{
    const QString user = m_session.utilizador.trimmed();
    // A blank or whitespace-only user is shown as POS.
    return user.isEmpty() ? QStringLiteral("POS") : user;
}

QString ClassicWorkspaceState::brand() const
{
    return classicBrandName(classicBrandForSession(m_session));
}

void ClassicWorkspaceState::action(ClassicAction::Action action, const QString &typedPosition)
{
    // The returned task is not kept, so the QML call does not wait for the action to finish.
    actionTask(action, typedPosition);
}

QCoro::Task<void> ClassicWorkspaceState::actionTask(ClassicAction::Action action, QString typedPosition)
{
    using A = ClassicAction::Action;
    // While busy, every action is dropped. An entry-only terminal also drops the actions
    // hiddenOnEntryOnly names.
    if (m_busy || (m_flags.entryOnly && hiddenOnEntryOnly(action))) {
        co_return;
    }
    // self becomes null if the workspace is destroyed while an await is pending. Every branch that
    // awaits checks it before using members again.
    QPointer<ClassicWorkspaceState> self(this);
    if (action == A::Products) {
        emit productSearchRequested(m_customer ? m_customer->code : QString());
    } else if (action == A::InsertReference) {
        insertTypedReference(typedPosition);
    } else if (action == A::Insert || action == A::Delete) {
        setEntryCommand(action == A::Insert ? QStringLiteral("I") : QStringLiteral("E"));
        insertTypedReference(typedPosition);
    } else if (action == A::Others) {
        emit othersRequested();
    } else if (action == A::DeleteAll) {
        // Confirmation is asked for only when a position is open and its ticket has lines;
        // otherwise nothing happens.
        if (!activePosition().isEmpty() && !displayLines().isEmpty()) {
            emit deleteAllConfirmationRequested();
        }
    } else if (action == A::Copy) {
        // The server queue must be drained before a copy is offered. A failed drain or a destroyed
        // workspace ends the action without a notice.
        const bool drained = co_await drainServerQueueForClose();
        if (!drained || !self) {
            co_return;
        }
        if (activePosition().isEmpty()) {
            emit noticeRequested(uiText("copyDocument"), uiText("selectOpenTicketFirst"));
        } else {
            emit copyDocumentRequested();
        }
    } else if (action == A::Close || action == A::QuickClose) {
        // This applies only on card terminals that have no open position yet.
        if (m_flags.isCard && activePosition().isEmpty()) {
            // The order card typed so far becomes the position, with its ticket loaded for the close.
            if (const std::optional<QString> code = classicCommandCode(typedPosition)) {
                co_await applyPositionTask(*code);
                if (!self) {
                    co_return;
                }
            }
        }
        // An entry-only terminal finishes the entry here instead of asking the page for the close
        // screen.
        if (m_flags.entryOnly) {
            co_await finishEntryTask();
        } else {
            emit closeRequested(typedPosition, action == A::QuickClose);
        }
    } else if (action == A::History) {
        emit historyRequested();
    } else if (action == A::Reports) {
        emit reportsRequested();
    } else if (action == A::Entities) {
        emit entitiesRequested();
    } else if (action == A::ReadBarcode) {
        emit barcodeScanRequested(typedPosition);
    }
}

void ClassicWorkspaceState::insertBarcode(const QString &code, const QString &typedPosition)
{
    insertBarcodeTask(code, typedPosition);
}

QCoro::Task<void> ClassicWorkspaceState::insertBarcodeTask(QString code, QString typedPosition)
{
    QPointer<ClassicWorkspaceState> self(this);
    // A blank code does nothing.
    const QString trimmed = code.trimmed();
    if (trimmed.isEmpty()) {
        co_return;
    }
    const PosText texts = PosText::current();
    const QString title = texts.ui(QStringLiteral("barcode"));
    const QString customer = m_customer ? m_customer->code : QString();
    QList<ProdutoPos> products;
    try {
        const std::optional<QString> body = co_await PosService::searchProdutos(m_session, customer, trimmed);
        // A missing or blank answer becomes a PosError, so it is reported through the same notice
        // as a failed search.
        if (!body || body->trimmed().isEmpty()) {
            throw PosError(texts.ui(QStringLiteral("serverNoResponse")));
        }
        products = parseProdutosFromXml(*body);
    } catch (const PosError &error) {
        // No notice is shown if the workspace was destroyed during the search.
        if (self) {
            const QString message =
                texts.ui(QStringLiteral("productSearchError"), {{QStringLiteral("error"), error.message()}});
            emit noticeRequested(title, message);
        }
        co_return;
    }
    if (!self) {
        co_return;
    }
    // Exactly one match is inserted as if its article had been tapped. No match or several matches
    // only show a notice.
    if (products.size() == 1) {
        tapArticle(products.first().code, products.first().descricao, typedPosition);
    } else if (products.isEmpty()) {
        emit noticeRequested(title, texts.ui(QStringLiteral("barcodeNoProduct")));
    } else {
        emit noticeRequested(title, texts.ui(QStringLiteral("barcodeMultipleProducts")));
    }
}

void ClassicWorkspaceState::copyDocument(const QString &documentType, const QString &series, const QString &number)
{
    copyDocumentTask(documentType, series, number);
}

QCoro::Task<void> ClassicWorkspaceState::copyDocumentTask(QString documentType, QString series, QString number)
{
    // Without an open position there is nothing to copy onto.
    if (activePosition().isEmpty()) {
        co_return;
    }
    // The document's lines go onto the position's ticket (a new one when it has none), then the ticket
    // is read again.
    std::function<QCoro::Task<void>()> job = [this, documentType, series, number]() -> QCoro::Task<void> {
        QPointer<ClassicWorkspaceState> self(this);
        const QString action = QStringLiteral("POS.Copy");
        const QString comId = PosService::newComId(m_session);
        // A blank ticket number is sent as "0", which gives the new ticket described in the
        // comment above.
        const QString onTicket = ticketNumber().trimmed().isEmpty() ? QStringLiteral("0") : ticketNumber().trimmed();
        const std::optional<QString> reply = co_await PosWorkspaceService::editTicket(
            action, comId, m_session, activePosition(), onTicket, 0, Money(), documentType, series, number);
        // The reply is checked before the ticket is read again.
        PosWorkspaceService::requireEditAccepted(reply, action, comId, onTicket);
        if (self) {
            co_await ticket();
        }
    };
    // The lambda captures this, so it creates and checks its own self, because it may resume after
    // the workspace is gone.
    co_await run(std::move(job));
}

QCoro::Task<void> ClassicWorkspaceState::joinTablesTask(QStringList sourceTickets)
{
    QPointer<ClassicWorkspaceState> self(this);
    // The destination is the ticket open before the join, kept so that it can be compared with the
    // ticket read afterwards.
    const QString destination = ticketNumber().trimmed();
    const std::optional<QString> reply = co_await PosWorkspaceService::joinTables(
        PosService::newComId(m_session), m_session, destination, std::move(sourceTickets));
    PosWorkspaceService::requireJoinAccepted(reply, destination);
    if (!self) {
        co_return;
    }
    co_await ticket();
    // After the reload, the open ticket must still be the destination. A different number or a
    // destroyed workspace is reported as joinTicketChanged.
    if (!self || ticketNumber().trimmed() != destination) {
        throw PosError(uiText("joinTicketChanged"));
    }
}

void ClassicWorkspaceState::insertTypedReference(const QString &typedPosition)
{
    // The reference comes from the keypad; typedPosition is only passed on to tapArticle.
    const QString reference = m_keypad->reference().trimmed();
    if (reference.isEmpty()) {
        return;
    }
    // The reference goes to the server exactly as typed: "_" is a character of many article codes.
    tapArticle(reference, reference, typedPosition);
}

void ClassicWorkspaceState::others(ClassicAction::Action option)
{
    using A = ClassicAction::Action;
    // While busy, every option is dropped, as in actionTask.
    if (m_busy) {
        return;
    }
    if (option == A::RefreshTicket) {
        // The refresh goes through run like the other server jobs, and its task is not awaited.
        std::function<QCoro::Task<void>()> job = [this]() -> QCoro::Task<void> { co_await ticket(); };
        run(std::move(job));
    } else if (option == A::RenewPictures) {
        // Clears the shared image cache, then tells the screen to reload its pictures and shows a
        // short confirmation.
        ProductImageCache::shared().clearAll();
        emit picturesRenewed();
        emit snackRequested(uiText("imagesRenewed"));
    } else if (option == A::Settings) {
        emit settingsRequested();
    } else if (option == A::Exit) {
        emit exitRequested();
    }
}

QCoro::Task<ClassicTicketCustomer> ClassicWorkspaceState::loadEntityEmail(GlobalData session,
                                                                          ClassicTicketCustomer customer)
{
    // A customer without a code is returned unchanged.
    const QString code = customer.code.trimmed();
    if (code.isEmpty()) {
        co_return customer;
    }
    try {
        const std::optional<QString> answer = co_await PosSxEntityService::readEntityDetail(session, code);
        if (!answer) {
            co_return customer;
        }
        // An answer that contains fault or exception text, in any letter case, is treated as no
        // answer.
        const QString lower = answer->toLower();
        if (lower.contains(u"<fault") || lower.contains(u"exception") || lower.contains(u"sqlexception")) {
            co_return customer;
        }
        // The first row with a non-empty e-mail field completes a copy of the customer; the other
        // fields are kept as they were.
        for (const PosSoapElement &row : entitySearchRows(*answer)) {
            const QString email = row.firstChildText(entityEmailFields());
            if (!email.isEmpty()) {
                ClassicTicketCustomer completed = customer;
                completed.email = email;
                co_return completed;
            }
        }
    } catch (const std::exception &) {
        // An e-mail that cannot be read leaves the customer as it was.
    }
    // Reached when no row has an e-mail; the customer is returned as given.
    co_return customer;
}

} // namespace pos
