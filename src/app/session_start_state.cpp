/*
 * Decides which module screen opens after sign-in. load() runs the configuration loader on a
 * worker thread while a single-shot timer counts the limit, and whichever ends first settles the
 * state. The status goes from Loading to Ready with terminal and module names, or to Failed when
 * the loader throws. Only one load runs at a time.
 */
#include "app/session_start_state.h"

#include "config/config_service.h"

#include <QDebug>
#include <QFutureWatcher>
#include <QTimer>
#include <QtConcurrent>

namespace pos {

SessionStartState::SessionStartState(QObject *parent)
    : QObject(parent)
    , m_loader(&ConfigService::load)
{
}

void SessionStartState::setSession(const GlobalData &session)
{
    if (m_session == session) {
        return;
    }
    m_session = session;
    Q_EMIT sessionChanged();
}

void SessionStartState::setConfigLoader(ConfigLoader loader, int limitMs)
{
    m_loader = std::move(loader);
    m_limitMs = limitMs;
}

// Only stock and vendedor have screens of their own; every other kind, mesaZero included, opens
// "workspace".
QString SessionStartState::moduleFor(PosTerminal terminal)
{
    switch (terminal) {
    case PosTerminal::stock:
        return QStringLiteral("stock");
    case PosTerminal::vendedor:
        return QStringLiteral("vendedor");
    default:
        return QStringLiteral("workspace");
    }
}

void SessionStartState::load()
{
    if (m_loading) {
        return;
    }
    m_loading = true;
    m_status = Status::Loading;
    Q_EMIT statusChanged();

    // The read runs on a worker thread so a stalled preferences store cannot freeze the screen; whichever
    // comes first, the answer or the limit, decides.
    QPointer<SessionStartState> self(this);
    auto future = QtConcurrent::run(m_loader);
    auto *watcher = new QFutureWatcher<std::optional<AppConfig>>(this);
    auto *limit = new QTimer(this);
    limit->setSingleShot(true);
    // An empty outer optional means the loader failed, so the status becomes Failed. An empty
    // inner one means there is no configuration or the limit passed, and that still ends Ready as
    // mesaZero. The first call wins: it stops the timer, then detaches and deletes both helpers,
    // so the later answer is dropped.
    auto settle = [self, watcher, limit](std::optional<std::optional<AppConfig>> outcome) {
        if (!self || !self->m_loading) {
            return;
        }
        limit->stop();
        watcher->disconnect();
        watcher->deleteLater();
        limit->deleteLater();
        if (!outcome) {
            self->m_loading = false;
            self->m_status = Status::Failed;
            Q_EMIT self->statusChanged();
            return;
        }
        self->finish(*outcome);
    };
    connect(watcher, &QFutureWatcherBase::finished, this, [watcher, settle] {
        try {
            settle(watcher->result());
        } catch (const std::exception &error) {
            qDebug() << "terminal configuration not readable:" << error.what();
            settle(std::nullopt);
        }
    });
    connect(limit, &QTimer::timeout, this, [settle] { settle(std::optional<AppConfig>()); });
    limit->start(m_limitMs);
    // The handlers are connected before the future is set, so a loader that has already finished
    // still reaches settle.
    watcher->setFuture(future);
}

void SessionStartState::finish(std::optional<AppConfig> config)
{
    m_loading = false;
    const PosTerminal terminal = config ? config->terminal : PosTerminal::mesaZero;
    m_terminal = enumName(terminal);
    m_module = moduleFor(terminal);
    m_status = Status::Ready;
    Q_EMIT statusChanged();
}

} // namespace pos
