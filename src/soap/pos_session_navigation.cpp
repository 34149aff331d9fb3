#include "soap/pos_session_navigation.h"

#include <QCoro/QCoroSignal>
#include <QMetaMethod>

namespace pos {

PosSessionNavigation::PosSessionNavigation(QObject *parent)
    : QObject(parent)
{}

PosSessionNavigation *PosSessionNavigation::instance()
{
    // Lives until the process ends; the views only connect to it.
    static PosSessionNavigation *const navigation = new PosSessionNavigation();
    return navigation;
}

bool PosSessionNavigation::hasNavigator() const
{
    return isSignalConnected(QMetaMethod::fromSignal(&PosSessionNavigation::expiredWarningRequested));
}

QCoro::Task<void> PosSessionNavigation::warnAndReturnToLogin()
{
    if (!m_pending) {
        if (!hasNavigator()) {
            co_return;
        }
        m_pending = true;
        emit warningPendingChanged();
        emit expiredWarningRequested(warningTitle(), warningMessage(), warningButton());
        if (!m_pending) {
            // The listener acknowledged while handling the signal.
            co_return;
        }
    }
    ++m_waiting;
    co_await qCoro(this, &PosSessionNavigation::warningFinished);
    --m_waiting;
}

void PosSessionNavigation::acknowledgeExpiredWarning()
{
    if (!m_pending) {
        return;
    }
    emit resetNavigation(loginRoute());
    // Forget the warning before the waiting requests resume, so a later expiry shows a new one.
    m_pending = false;
    emit warningPendingChanged();
    emit warningFinished();
}

} // namespace pos
