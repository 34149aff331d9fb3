#pragma once

#include "locale/pos_text.h"

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

namespace pos {

// The application's reaction to an expired session, shared by every request.
//
// The root view listens to expiredWarningRequested and shows a modal dialog (title, message, one
// button) that a tap outside does not close; when the operator taps the button it calls
// acknowledgeExpiredWarning(). The object then emits resetNavigation("/login"), on which the root
// view replaces its whole navigation stack by that route, and every request that was waiting
// resumes. Requests that expire while a warning is open wait for that same warning: one dialog,
// however many requests expire together. Without a listener (no view yet) nothing is shown and the
// requests go on at once.
class PosSessionNavigation : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool warningPending READ isWarningPending NOTIFY warningPendingChanged)

public:
    static PosSessionNavigation *instance();

    static QString loginRoute() { return QStringLiteral("/login"); }
    static QString warningTitle() { return uiText("sessionEndedTitle"); }
    static QString warningMessage() { return uiText("sessionEnded"); }
    static QString warningButton() { return QStringLiteral("OK"); }

    // Shows the warning (or joins the one already shown) and completes once the operator has
    // acknowledged it and the navigation has been reset.
    QCoro::Task<void> warnAndReturnToLogin();

    // Called by the view when the operator taps the dialog's button. Does nothing without a warning.
    Q_INVOKABLE void acknowledgeExpiredWarning();

    bool isWarningPending() const noexcept { return m_pending; }
    // How many requests are waiting for the warning to be acknowledged.
    int waitingRequests() const noexcept { return m_waiting; }

signals:
    void expiredWarningRequested(const QString &title, const QString &message, const QString &button);
    void resetNavigation(const QString &route);
    void warningPendingChanged();
    // Emitted after resetNavigation, when the waiting requests may go on.
    void warningFinished();

private:
    explicit PosSessionNavigation(QObject *parent = nullptr);
    bool hasNavigator() const;

    bool m_pending = false;
    int m_waiting = 0;
};

} // namespace pos
