// The expired-session warning without any view: the signals a root view listens to and the
// acknowledgement it sends back.

#include "soap/pos_session_navigation.h"

#include <QCoro/QCoroTask>
#include <QSignalSpy>
#include <QtTest>

using namespace pos;

namespace {

// The coroutine reaches co_return only after warnAndReturnToLogin resumes it, so a "finished"
// result proves it ran to the end.
QCoro::Task<QString> warn(PosSessionNavigation *navigation)
{
    co_await navigation->warnAndReturnToLogin();
    co_return QStringLiteral("finished");
}

} // namespace

// All tests use the process-wide instance, so each must leave no warning pending and no extra
// connection behind.
class TestPosSessionNavigation : public QObject
{
    Q_OBJECT

private slots:
    void acknowledgementEndsTheWarning();
    void acknowledgingInsideTheSignal();
    void acknowledgingWithoutWarningDoesNothing();
};

// Two waiting requests share one warning. The signal fires once, the waiting count is 2, and
// neither request completes before the acknowledgement.
void TestPosSessionNavigation::acknowledgementEndsTheWarning()
{
    PosSessionNavigation *navigation = PosSessionNavigation::instance();
    QSignalSpy warnings(navigation, &PosSessionNavigation::expiredWarningRequested);
    QSignalSpy resets(navigation, &PosSessionNavigation::resetNavigation);
    QSignalSpy pending(navigation, &PosSessionNavigation::warningPendingChanged);

    QCoro::Task<QString> first = warn(navigation);
    QCoro::Task<QString> second = warn(navigation);
    QVERIFY(navigation->isWarningPending());
    QCOMPARE(navigation->waitingRequests(), 2);
    QCOMPARE(warnings.size(), 1);
    QVERIFY(!first.isReady() && !second.isReady());

    // One acknowledgement resumes both requests and sends a single reset to /login.
    navigation->acknowledgeExpiredWarning();
    QCOMPARE(QCoro::waitFor(first), QStringLiteral("finished"));
    QCOMPARE(QCoro::waitFor(second), QStringLiteral("finished"));
    QCOMPARE(resets.size(), 1);
    QCOMPARE(resets.constFirst().constFirst().toString(), QStringLiteral("/login"));
    QVERIFY(!navigation->isWarningPending());
    QCOMPARE(pending.size(), 2); // on, then off
}

// Acknowledges from inside the warning signal. Both objects live in the same thread, so the
// connection is direct and the acknowledgement runs during the emission. The request is therefore
// already complete when warn returns.
void TestPosSessionNavigation::acknowledgingInsideTheSignal()
{
    PosSessionNavigation *navigation = PosSessionNavigation::instance();
    QSignalSpy resets(navigation, &PosSessionNavigation::resetNavigation);
    const QMetaObject::Connection tap = connect(navigation, &PosSessionNavigation::expiredWarningRequested, navigation,
                                                &PosSessionNavigation::acknowledgeExpiredWarning);
    QCoro::Task<QString> request = warn(navigation);
    QVERIFY(request.isReady());
    QCOMPARE(QCoro::waitFor(request), QStringLiteral("finished"));
    // Disconnected so warnings in later tests are not acknowledged automatically.
    disconnect(tap);
    QCOMPARE(resets.size(), 1);
    QCOMPARE(navigation->waitingRequests(), 0);
}

// An acknowledgement with nothing pending emits neither a reset nor warningFinished.
void TestPosSessionNavigation::acknowledgingWithoutWarningDoesNothing()
{
    PosSessionNavigation *navigation = PosSessionNavigation::instance();
    QSignalSpy resets(navigation, &PosSessionNavigation::resetNavigation);
    QSignalSpy finished(navigation, &PosSessionNavigation::warningFinished);
    navigation->acknowledgeExpiredWarning();
    QCOMPARE(resets.size(), 0);
    QCOMPARE(finished.size(), 0);
    QVERIFY(!navigation->isWarningPending());
}

// No window is needed, so a QCoreApplication runs the tests.
QTEST_GUILESS_MAIN(TestPosSessionNavigation)
#include "tst_pos_session_navigation.moc"
