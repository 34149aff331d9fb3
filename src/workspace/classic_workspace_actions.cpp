// The workspace's menu: the keys of the sales screen, the other-actions menu, and completing a
// customer's e-mail. Screens that belong elsewhere (payment, search, scanners) are asked for with
// signals; the page that shows this workspace opens them.
#include "classic_workspace_state.h"

#include "classic_tables.h"
#include "entity_search_response.h"
#include "pos_error.h"
#include "pos_sx_entity_service.h"
#include "pos_text.h"
#include "product_image_cache.h"

#include <QPointer>

namespace pos {

namespace {

QString ui(const char *key)
{
    return PosText::current().ui(QString::fromLatin1(key));
}

// Keys an entry-only terminal does not offer.
bool hiddenOnEntryOnly(const QString &key)
{
    static const QStringList keys{QStringLiteral("Entidades"), QStringLiteral("Histórico"),
                                  QStringLiteral("Relatórios"), QStringLiteral("Copiar"), QStringLiteral("Quick")};
    return keys.contains(key);
}

} // namespace

QString ClassicWorkspaceState::serverKey() const
{
    return m_session.caminho + u'|' + m_session.empresa;
}

QString ClassicWorkspaceState::brand() const
{
    return classicBrandName(classicBrandForSession(m_session));
}

void ClassicWorkspaceState::action(const QString &key, const QString &typedPosition)
{
    actionTask(key, typedPosition);
}

QCoro::Task<void> ClassicWorkspaceState::actionTask(QString key, QString typedPosition)
{
    if (m_busy || (m_flags.entryOnly && hiddenOnEntryOnly(key))) {
        co_return;
    }
    QPointer<ClassicWorkspaceState> self(this);
    if (key.startsWith(QStringLiteral("Selecionar:"))) {
        co_return;
    }
    if (key == u"Artigos") {
        emit productSearchRequested(m_customer ? m_customer->code : QString());
    } else if (key == u"Inserir referência") {
        insertTypedReference(typedPosition);
    } else if (key == u"Inserir" || key == u"Eliminar") {
        setEntryCommand(key == u"Inserir" ? QStringLiteral("I") : QStringLiteral("E"));
        insertTypedReference(typedPosition);
    } else if (key == u"Outros") {
        emit othersRequested();
    } else if (key == u"Elim. tudo") {
        if (!activePosition().isEmpty() && !displayLines().isEmpty()) {
            emit deleteAllConfirmationRequested();
        }
    } else if (key == u"Copiar") {
        const bool drained = co_await drainServerQueueForClose();
        if (!drained || !self) {
            co_return;
        }
        if (activePosition().isEmpty()) {
            emit noticeRequested(QStringLiteral("Copiar documento"), QStringLiteral("Selecione primeiro um talão aberto."));
        } else {
            emit unavailableActionRequested(key);
        }
    } else if (key == u"Fechar" || key == u"Quick") {
        if (m_flags.isCard && activePosition().isEmpty()) {
            // The order card typed so far becomes the position, with its ticket loaded for the close.
            if (const std::optional<QString> code = classicCommandCode(typedPosition)) {
                co_await applyPositionTask(*code);
                if (!self) {
                    co_return;
                }
            }
        }
        if (m_flags.entryOnly) {
            co_await finishEntryTask();
        } else {
            emit closeRequested(typedPosition, key == u"Quick");
        }
    } else if (key == u"Entidades" || key == u"Histórico" || key == u"Relatórios" ||
               key == u"Ler código de barras") {
        emit unavailableActionRequested(key);
    }
}

void ClassicWorkspaceState::insertTypedReference(const QString &typedPosition)
{
    const QString reference = m_keypad->reference().trimmed();
    if (reference.isEmpty()) {
        return;
    }
    // The reference goes to the server exactly as typed: "_" is a character of many article codes.
    tapArticle(reference, reference, typedPosition);
}

void ClassicWorkspaceState::others(const QString &option)
{
    if (m_busy) {
        return;
    }
    if (option == u"Atualizar talão") {
        std::function<QCoro::Task<void>()> job = [this]() -> QCoro::Task<void> { co_await ticket(); };
        run(std::move(job));
    } else if (option == u"Renovar imagens") {
        ProductImageCache::shared().clearAll();
        emit picturesRenewed();
        emit snackRequested(ui("imagesRenewed"));
    } else if (option == u"Configuração") {
        emit settingsRequested();
    } else if (option == u"Sair") {
        emit exitRequested();
    }
}

QCoro::Task<ClassicTicketCustomer> ClassicWorkspaceState::loadEntityEmail(GlobalData session,
                                                                          ClassicTicketCustomer customer)
{
    const QString code = customer.code.trimmed();
    if (code.isEmpty()) {
        co_return customer;
    }
    try {
        const std::optional<QString> answer = co_await PosSxEntityService::readEntityDetail(session, code);
        if (!answer) {
            co_return customer;
        }
        const QString lower = answer->toLower();
        if (lower.contains(u"<fault") || lower.contains(u"exception") || lower.contains(u"sqlexception")) {
            co_return customer;
        }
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
    co_return customer;
}

} // namespace pos
