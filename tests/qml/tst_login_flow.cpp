// The sign-in screen clicked through as an operator would: type user and password, tap "Entrar",
// land on the next screen. Against the scripted HTTPS server; QML warnings fail the test.
#include "config/config_service.h"
#include "locale/pos_locale_controller.h"
#include "locale/pos_text.h"
#include "platform/secure_storage.h"
#include "qml_test_support.h"
#include "scripted_soap_server.h"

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


class TestLoginFlow : public QObject
{
    Q_OBJECT

    ScriptedSoapServer *m_server = nullptr;
    std::shared_ptr<MemorySecureStorage> m_storage = std::make_shared<MemorySecureStorage>();
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow *m_window = nullptr;

    QQuickItem *item(const QString &name) { return test::findItem(m_window->contentItem(), name); }
    QQuickItem *current()
    {
        return item(QStringLiteral("navigator"))->property("currentItem").value<QQuickItem *>();
    }
    void tap(const QString &name)
    {
        QTRY_VERIFY(!item(QStringLiteral("navigator"))->property("busy").toBool());
        QQuickItem *target = item(name);
        QVERIFY2(target && target->isVisible(), qPrintable(name));
        test::clickCentre(m_window, target);
    }
    void typeText(const QString &text)
    {
        for (const QChar c : text) {
            QTest::keyClick(m_window, c.toLatin1());
        }
    }
    void type(const QString &field, const QString &text)
    {
        tap(field);
        QTRY_VERIFY(item(field)->hasActiveFocus());
        typeText(text);
    }
    void shot(const QString &name)
    {
        QTRY_VERIFY(!item(QStringLiteral("navigator"))->property("busy").toBool());
        QVERIFY(test::waitUntilSettled(m_window));
        QVERIFY(test::saveScreenshot(m_window, name));
    }

private Q_SLOTS:
    void initTestCase()
    {
        test::MessageCollector::install();
        QSettings().clear();
        SecureStorage::setInstance(m_storage);
        m_server = new ScriptedSoapServer(ScriptedSoapServer::Certificate::Trusted, this);
        QVERIFY(m_server->listen());
        ScriptedSoapServer::trustTestCa();
        ScriptedSoapServer::saveConfiguration(QStringLiteral("127.0.0.1:%1").arg(m_server->port()), true);
        m_engine = test::loadMainWindow();
        QVERIFY(!m_engine->rootObjects().isEmpty());
        m_window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().constFirst());
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        m_window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(m_window));
        QTRY_VERIFY_WITH_TIMEOUT(item(QStringLiteral("loginScreen")), 5000);
        QTRY_VERIFY(item(QStringLiteral("usernameField")) && item(QStringLiteral("usernameField"))->isVisible());
    }

    void cleanupTestCase()
    {
        m_engine.reset();
        const QStringList warnings = test::MessageCollector::warnings();
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
    }

    void manualAndBack()
    {
        shot(QStringLiteral("login"));
        tap(QStringLiteral("openManual"));
        QTRY_COMPARE(current()->objectName(), QStringLiteral("manualScreen"));
        shot(QStringLiteral("manual"));
        QMetaObject::invokeMethod(m_window->property("navigation").value<QObject *>(), "pop");
        QTRY_VERIFY(item(QStringLiteral("loginScreen")));
    }

    // The sign-in screen in other languages, for a look at labels that do not fit.
    void translatedScreens_data()
    {
        QTest::addColumn<QString>("code");
        QTest::newRow("Spanish") << "es-ES";
        QTest::newRow("English") << "en-GB";
        QTest::newRow("German") << "de-DE";
    }
    void translatedScreens()
    {
        QFETCH(QString, code);
        PosLocaleController::instance()->useConfiguredCode(code);
        QTRY_COMPARE(item(QStringLiteral("settingsButton"))->property("text").toString(),
                     PosText::fromCode(code).settings());
        QVERIFY(PosText::fromCode(code).settings() != PosText::fromCode(QStringLiteral("pt-PT")).settings());
        shot(QStringLiteral("login_") + code);
        PosLocaleController::instance()->followDevice();
    }

    void wrongPasswordShowsMessage()
    {
        m_server->script(QStringLiteral("Access"),
                         ScriptedSoapServer::Reply::ok("<AccessResult><Sessao></Sessao><UserID></UserID></AccessResult>"));
        type(QStringLiteral("usernameField"), QStringLiteral("ana"));
        type(QStringLiteral("passwordField"), QStringLiteral("errada"));
        tap(QStringLiteral("signInButton"));
        QTRY_VERIFY(item(QStringLiteral("loginMessage")) && item(QStringLiteral("loginMessage"))->isVisible());
        QCOMPARE(item(QStringLiteral("loginMessage"))->property("text").toString(), QStringLiteral("ID ou PIN incorretos"));
        shot(QStringLiteral("login_bad_password"));
        QTest::keyClick(m_window, Qt::Key_Escape);
        QTRY_VERIFY(!item(QStringLiteral("loginMessage")) || !item(QStringLiteral("loginMessage"))->isVisible());
    }

    // On a machine without a keyring the sign-in goes through, and the module's screen says that the
    // password is not remembered.
    void signInLandsOnModule()
    {
        m_storage->setUnavailable(true);
        m_server->clearScripts();
        m_server->script(QStringLiteral("Access"), ScriptedSoapServer::Reply::ok(
            "<AccessResult><Sessao>0123456789abcdef0123456789abcdef</Sessao><UserID>7</UserID>"
            "<Utilizador>Ana</Utilizador><Nivel>1</Nivel><Empresa>R1</Empresa></AccessResult>"));
        tap(QStringLiteral("passwordField"));
        QTest::keyClick(m_window, Qt::Key_A, Qt::ControlModifier);
        typeText(QStringLiteral("certa"));
        tap(QStringLiteral("signInButton"));
        // The session start reads the terminal's configuration and hands over to its module.
        QTRY_COMPARE_WITH_TIMEOUT(current()->objectName(), QStringLiteral("classicWorkspace"), 5000);
        QCOMPARE(item(QStringLiteral("navigator"))->property("depth").toInt(), 1); // sign-in left the stack
        const QByteArray body = m_server->requests().last().body;
        QVERIFY(body.contains("<Username>ana</Username>"));
        QVERIFY(body.contains("<Password>certa</Password>"));
        QTRY_VERIFY(item(QStringLiteral("appNotice"))->isVisible());
        QCOMPARE(item(QStringLiteral("appNoticeText"))->property("text").toString(),
                 PosText::current().value(QStringLiteral("passwordNotRemembered")));
        shot(QStringLiteral("after_sign_in"));
    }
};

int main(int argc, char **argv)
{
    qputenv("QUENDA_SPLASH_MS", "0");
    QGuiApplication app(argc, argv);
    QGuiApplication::setOrganizationName(QStringLiteral("Quenda"));
    QGuiApplication::setApplicationName(QStringLiteral("quenda"));
    TestLoginFlow test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_login_flow.moc"
