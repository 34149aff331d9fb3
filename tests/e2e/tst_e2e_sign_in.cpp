// Sign-in end to end against the reference back office over TLS, and an expired session on a later
// request bringing the whole application back to the sign-in screen with one warning.
#include "backoffice_process.h"
#include "locale/pos_text.h"
#include "platform/secure_storage.h"
#include "qml_test_support.h"
#include "sign_in_probe.h"
#include "soap/pos_error.h"
#include "soap/pos_service.h"
#include "soap/pos_session_navigation.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSettings>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(Quenda_AppPlugin)
Q_IMPORT_QML_PLUGIN(Quenda_LocalePlugin)
Q_IMPORT_QML_PLUGIN(Quenda_SignInPlugin)
Q_IMPORT_QML_PLUGIN(Quenda_MediaPlugin)
Q_IMPORT_QML_PLUGIN(Quenda_WorkspacePlugin)
Q_IMPORT_QML_PLUGIN(Quenda_PreviewPlugin)
Q_IMPORT_QML_PLUGIN(Quenda_PaymentPlugin)

using namespace pos;

namespace {
// Returns the Portuguese text for a key. Expected failure messages are compared with what the
// client shows, not with hard-coded strings.
QString text(const char *key)
{
    return PosText::fromCode(QStringLiteral("pt-PT")).value(QLatin1String(key));
}

} // namespace

// The back office is created in initTestCase and deleted in cleanupTestCase.
// stoppedServerIsAConnectionError is declared last, so it can stop the server after every other
// case has used it.
class TestE2eSignIn : public QObject
{
    Q_OBJECT

    BackofficeProcess *m_backoffice = nullptr;
    // Kept so the tests can inspect what a sign-in stored. onlyRealUsersAreRemembered replaces it
    // with a fresh one.
    std::shared_ptr<MemorySecureStorage> m_storage = std::make_shared<MemorySecureStorage>();

    using Outcome = test::SignInOutcome;
    // Thin wrapper over the shared probe, so each case signs in on its own and no session is kept
    // in the test object.
    static Outcome signIn(const QString &user, const QString &password) { return test::signIn(user, password); }

private Q_SLOTS:
    // Unlike the other suites, no session is made here, because each case's sign-in is the thing
    // under test.
    void initTestCase()
    {
        QSettings().clear();
        SecureStorage::setInstance(m_storage);
        m_backoffice = new BackofficeProcess();
        QVERIFY2(m_backoffice->start(), qPrintable(m_backoffice->output()));
        m_backoffice->configureClient();
    }

    void cleanupTestCase() { delete m_backoffice; }

    // An empty message means a successful sign-in. The failing rows expect the localized text for
    // a bad login or for denied access.
    void outcomes_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("message");
        QTest::newRow("demo") << "Test" << "vexa" << QString();
        QTest::newRow("cashier") << "caixa" << "caixa-demo" << QString();
        QTest::newRow("wrong password") << "caixa" << "caixa-errada" << text("badLogin");
        QTest::newRow("unknown user") << "ninguem" << "x" << text("badLogin");
        QTest::newRow("level 3 on a restaurant") << "consulta" << "consulta-demo" << text("posAccessDenied");
    }
    // A successful sign-in must target the session screen and carry a 32-character session token,
    // a company and a non-empty company list.
    void outcomes()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, message);
        const Outcome outcome = signIn(user, password);
        QCOMPARE(outcome.message, message);
        if (message.isEmpty()) {
            QCOMPARE(outcome.target, QStringLiteral("session"));
            QCOMPARE(outcome.session.sessao.size(), 32);
            QVERIFY(!outcome.session.empresa.isEmpty());
            QVERIFY(!outcome.session.companies.isEmpty());
        }
    }

    // A fresh storage is installed first, because the outcomes cases have already stored
    // credentials. The demo user must leave the storage empty, and the cashier adds exactly one
    // entry whose value is the password.
    void onlyRealUsersAreRemembered()
    {
        m_storage = std::make_shared<MemorySecureStorage>();
        SecureStorage::setInstance(m_storage);
        signIn(QStringLiteral("Test"), QStringLiteral("vexa"));
        QVERIFY(m_storage->entries().isEmpty());
        signIn(QStringLiteral("caixa"), QStringLiteral("caixa-demo"));
        QCOMPARE(m_storage->entries().size(), 1);
        QCOMPARE(m_storage->entries().constBegin().value(), QStringLiteral("caixa-demo"));
    }

    // Two later requests of a session the back office no longer knows: one warning, then sign-in.
    void expiredSessionReturnsToSignIn()
    {
        // The variable is set before the main window is loaded. The login screen is then awaited
        // with QTRY, because it appears asynchronously.
        qputenv("QUENDA_SPLASH_MS", "0");
        const auto engine = test::loadMainWindow();
        auto *window = qobject_cast<QQuickWindow *>(engine->rootObjects().value(0));
        QVERIFY(window);
        QTRY_VERIFY(test::findItem(window->contentItem(), QStringLiteral("loginScreen")));

        // A real session is pushed into the loaded window's navigation as SessionStartScreen's
        // session property. Waiting for classicWorkspace makes sure the window is past sign-in
        // before the expiry begins.
        GlobalData session = signIn(QStringLiteral("caixa"), QStringLiteral("caixa-demo")).session;
        QVERIFY(session.isValid());
        QObject *navigation = window->property("navigation").value<QObject *>();
        QVariantMap properties;
        properties.insert(QStringLiteral("session"), QVariant::fromValue(session));
        QMetaObject::invokeMethod(navigation, "replace",
                                  Q_ARG(QVariant, QStringLiteral("qrc:/Quenda/App/SessionStartScreen.qml")),
                                  Q_ARG(QVariant, properties));
        QTRY_VERIFY(test::findItem(window->contentItem(), QStringLiteral("classicWorkspace")));

        // Only the local copy's token changes, and the window keeps its valid session.
        session.sessao = QStringLiteral("ffffffffffffffffffffffffffffffff"); // a token the back office never issued
        int expired = 0;
        // Each task catches PosSessionExpiredException and counts it. Both tasks start before any
        // wait, so both requests are in flight while the single warning is shown.
        auto ask = [&expired](GlobalData s) -> QCoro::Task<void> {
            try {
                co_await PosService::searchEntities(s, QStringLiteral("a"));
            } catch (const PosSessionExpiredException &) {
                ++expired;
            }
        };
        auto first = ask(session);
        auto second = ask(session);
        // The ten-second timeouts allow for the server round trips. waitingRequests reaching 2
        // shows the second answer joined the same warning instead of opening another one.
        QTRY_VERIFY_WITH_TIMEOUT(test::findItem(window->contentItem(), QStringLiteral("expiredSessionOk")), 10000);
        QQuickItem *ok = test::findItem(window->contentItem(), QStringLiteral("expiredSessionOk"));
        QTRY_VERIFY(ok->isVisible());
        // both answers are in and waiting on the one warning
        QTRY_COMPARE_WITH_TIMEOUT(PosSessionNavigation::instance()->waitingRequests(), 2, 10000);
        // Clicking OK must release both waiting requests with the expiry exception, making the
        // count 2. It must also leave the sign-in screen up with no module page left behind.
        QMetaObject::invokeMethod(ok, "clicked");
        QTRY_COMPARE(expired, 2);
        QTRY_VERIFY(test::findItem(window->contentItem(), QStringLiteral("loginScreen")));
        QTRY_VERIFY(!test::findItem(window->contentItem(), QStringLiteral("modulePage")));
    }

    // The server is stopped for good here. signIn must then return the connection-error text as
    // its message.
    void stoppedServerIsAConnectionError()
    {
        m_backoffice->stop();
        QCOMPARE(signIn(QStringLiteral("caixa"), QStringLiteral("caixa-demo")).message, text("connectionError"));
    }
};

// A GUI application is needed because expiredSessionReturnsToSignIn loads the QML main window.
int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QGuiApplication::setOrganizationName(QStringLiteral("Quenda"));
    QGuiApplication::setApplicationName(QStringLiteral("quenda"));
    TestE2eSignIn test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_e2e_sign_in.moc"
