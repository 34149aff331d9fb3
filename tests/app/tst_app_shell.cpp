// The application shell on the offscreen platform: splash, start-up screen, routes, language switch,
// with every QML warning treated as a failure. Screenshots go to the build folder for a human look.
#include "app/pos_application.h"
#include "locale/pos_locale_controller.h"
#include "media/pos_tts_service.h"
#include "platform/secure_storage.h"
#include "qml_test_support.h"
#include "soap/pos_session_navigation.h"

#include <QCoro/QCoroTask>
#include <QSignalSpy>
#include "locale/pos_text.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSettings>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

#include <memory>

// These plugins are imported statically so their QML modules resolve without loading plugins at
// run time.
Q_IMPORT_QML_PLUGIN(Quenda_AppPlugin)
Q_IMPORT_QML_PLUGIN(Quenda_LocalePlugin)
Q_IMPORT_QML_PLUGIN(Quenda_SignInPlugin)

using namespace pos;


// The test functions share one window and run in declaration order, so each starts where the last
// one stopped. initTestCase ends on the start-up screen, routesOpenAndReturn leaves the manual
// open, resetReplacesWholeStack ends on sign-in, and the later tests push from there.
class TestAppShell : public QObject
{
    Q_OBJECT

    std::unique_ptr<QQmlApplicationEngine> m_engine;
    // Set in initTestCase; the helpers below dereference it, so they assume it is set.
    QQuickWindow *m_window = nullptr;

    // Looked up by object name on every call, so the helpers never hold a stale pointer.
    QObject *navigator() const { return m_window->findChild<QObject *>(QStringLiteral("navigator")); }
    QQuickItem *currentItem() const { return navigator()->property("currentItem").value<QQuickItem *>(); }
    void save(const QString &name)
    {
        QTRY_VERIFY(!navigator()->property("busy").toBool()); // transitions finished
        QVERIFY(test::waitUntilSettled(m_window));
        QVERIFY(test::saveScreenshot(m_window, name));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The settings screen lists voices: a scripted engine, never the desktop speech service.
        SpeechEngine::setInstance(std::make_shared<FakeSpeechEngine>());
        // Installed before the engine loads, so warnings raised while loading are collected too.
        test::MessageCollector::install();
        // Starts from empty settings, so no value from an earlier run reaches the screens.
        QSettings().clear();
        SecureStorage::setInstance(std::make_shared<MemorySecureStorage>()); // no desktop keyring to wait for
        // Started before loading, so the time it measures is never shorter than the splash's own
        // count.
        QElapsedTimer clock;
        clock.start();
        m_engine = test::loadMainWindow();
        QVERIFY(!m_engine->rootObjects().isEmpty());
        m_window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().constFirst());
        QVERIFY(m_window);
        QCOMPARE(m_window->title(), QStringLiteral("Quenda"));

        // The splash stays at least three seconds.
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        QCOMPARE(currentItem()->objectName(), QStringLiteral("startupSplash"));
        save("splash");
        // The minimum is what is tested: look 300 ms before it ends (the splash counts from later than this clock).
        QTest::qWait(qMax<qint64>(0, PosApplication::kMinimumSplashMs - 300 - clock.elapsed()));
        QCOMPARE(currentItem()->objectName(), QStringLiteral("startupSplash"));
        // The 8000 ms limit covers the rest of the splash plus the screen transition.
        QTRY_COMPARE_WITH_TIMEOUT(currentItem()->objectName(), QStringLiteral("appStartupScreen"), 8000);
        QVERIFY(clock.elapsed() >= PosApplication::kMinimumSplashMs);
        QCOMPARE(navigator()->property("depth").toInt(), 1);
        // The sign-in form shows once the remembered user has been read.
        QTRY_VERIFY(test::findItem(currentItem(), QStringLiteral("usernameField"))
                    && test::findItem(currentItem(), QStringLiteral("usernameField"))->isVisible());
        save("startup");
    }

    void cleanupTestCase()
    {
        // The engine is destroyed first, so warnings raised during teardown are also reported.
        m_engine.reset();
        const QStringList warnings = test::MessageCollector::warnings();
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
    }

    void routesOpenAndReturn()
    {
        auto *openManual = m_window->findChild<QQuickItem *>(QStringLiteral("openManual"));
        QVERIFY(openManual);
        // Emits the button's clicked signal directly instead of sending a mouse event.
        QMetaObject::invokeMethod(openManual, "clicked");
        QTRY_COMPARE(navigator()->property("depth").toInt(), 2);
        QCOMPARE(currentItem()->objectName(), QStringLiteral("manualScreen"));
        QCOMPARE(currentItem()->property("title").toString(), PosText::fromCode("pt-PT").value("manualTitle"));
        const auto stepTitles = test::findItems(currentItem(), QStringLiteral("manualStepTitle"));
        QCOMPARE(stepTitles.size(), 6);
        QCOMPARE(stepTitles.last()->property("text").toString(), PosText::fromCode("pt-PT").value("manualTicketTitle"));
        save("manual");
    }

    // The language changes under the open screen: the screen stays, its texts change.
    void languageSwitchKeepsScreen()
    {
        // The test's text tables are used during the switch; the built-in ":/texts" root is
        // restored at the end for the tests that follow.
        PosText::setTableRoot(QStringLiteral(QUENDA_SOURCE_DIR "/tests/locale/data/texts"));
        PosLocaleController::instance()->useConfiguredCode(QStringLiteral("pt-PT"));
        QQuickItem *before = currentItem();
        auto backButton = [this]() -> QQuickItem * {
            const auto buttons = currentItem()->findChildren<QQuickItem *>();
            for (QQuickItem *item : buttons) {
                // The first tool button found among the screen's descendants is taken as the back
                // button.
                if (item->inherits("QQuickToolButton")) {
                    return item;
                }
            }
            return nullptr;
        };
        auto backText = [&backButton] {
            QQuickItem *button = backButton();
            return button ? button->property("text").toString() : QString();
        };
        // Which half of the window the back button's centre lies in.
        auto backOnTheRight = [this, &backButton] {
            QQuickItem *button = backButton();
            // The button's horizontal centre is mapped to scene coordinates and compared with half
            // the window width.
            return button && button->mapToScene(QPointF(button->width() / 2, 0)).x() > m_window->width() / 2.0;
        };
        QCOMPARE(backText(), QStringLiteral("Voltar"));
        PosLocaleController::instance()->useConfiguredCode(QStringLiteral("en-GB"));
        QTRY_COMPARE(backText(), QStringLiteral("Back"));
        QCOMPARE(currentItem(), before);
        QVERIFY(!backOnTheRight());
        // A right-to-left language mirrors the screen: the back button moves to the right.
        PosLocaleController::instance()->useConfiguredCode(QStringLiteral("ar"));
        QVERIFY(PosLocaleController::instance()->rightToLeft());
        QTRY_VERIFY(backOnTheRight());
        save("manual_rtl");
        PosLocaleController::instance()->followDevice();
        PosText::setTableRoot(QStringLiteral(":/texts"));
    }

    void resetReplacesWholeStack()
    {
        QObject *navigatorSingleton = m_window->property("navigation").value<QObject *>();
        QVERIFY(navigatorSingleton);
        QMetaObject::invokeMethod(navigatorSingleton, "push", Q_ARG(QVariant, QStringLiteral("/config")),
                                  Q_ARG(QVariant, QVariantMap()));
        // Depth 3 because the manual opened in routesOpenAndReturn is still on the stack.
        QTRY_COMPARE(navigator()->property("depth").toInt(), 3);
        QMetaObject::invokeMethod(navigatorSingleton, "resetTo", Q_ARG(QVariant, QStringLiteral("/login")),
                                  Q_ARG(QVariant, QVariantMap()));
        QTRY_COMPARE(navigator()->property("depth").toInt(), 1);
        QCOMPARE(currentItem()->objectName(), QStringLiteral("loginScreen"));
    }

    // Three requests expire together: one warning; OK returns the whole stack to sign-in and lets
    // every waiting request go on.
    void expiredSessionWarnsOnceAndReturnsToLogin()
    {
        QObject *navigation = m_window->property("navigation").value<QObject *>();
        QMetaObject::invokeMethod(navigation, "push", Q_ARG(QVariant, QStringLiteral("/config")),
                                  Q_ARG(QVariant, QVariantMap()));
        // Depth 2: the sign-in screen left by the reset, plus the configuration screen.
        QTRY_COMPARE(navigator()->property("depth").toInt(), 2);

        PosSessionNavigation *session = PosSessionNavigation::instance();
        QSignalSpy warnings(session, &PosSessionNavigation::expiredWarningRequested);
        int finished = 0;
        // Every call awaits the same warnAndReturnToLogin; finished counts how many calls have
        // resumed.
        auto expire = [&finished]() -> QCoro::Task<void> {
            co_await PosSessionNavigation::instance()->warnAndReturnToLogin();
            ++finished;
        };
        // The three calls are started without awaiting, so all of them are waiting when the dialog
        // opens.
        auto a = expire();
        auto b = expire();
        auto c = expire();
        auto *dialog = m_window->findChild<QObject *>(QStringLiteral("expiredSessionDialog"));
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->property("opened").toBool());
        // A single warning signal, although three requests expired.
        QCOMPARE(warnings.size(), 1);
        QCOMPARE(dialog->property("title").toString(), QStringLiteral("Sessão terminada"));
        QCOMPARE(finished, 0);
        save("expired_session");

        auto *ok = m_window->findChild<QQuickItem *>(QStringLiteral("expiredSessionOk"));
        QVERIFY(ok);
        QMetaObject::invokeMethod(ok, "clicked");
        // A single OK press resumes all three waiting calls.
        QTRY_COMPARE(finished, 3);
        QTRY_COMPARE(navigator()->property("depth").toInt(), 1);
        QCOMPARE(currentItem()->objectName(), QStringLiteral("loginScreen"));
        QTRY_VERIFY(!dialog->property("visible").toBool());
        QCOMPARE(warnings.size(), 1);
    }

    void sessionStartOpensModule()
    {
        // A configuration for the stock terminal, removed at the end so it does not reach later
        // runs.
        QSettings().setValue(QStringLiteral("app_config"), QStringLiteral(R"({"server":"a.pt","terminal":"stock"})"));
        QObject *navigatorSingleton = m_window->property("navigation").value<QObject *>();
        QMetaObject::invokeMethod(navigatorSingleton, "replace",
                                  Q_ARG(QVariant, QStringLiteral("qrc:/Quenda/App/SessionStartScreen.qml")),
                                  Q_ARG(QVariant, QVariantMap()));
        // The stock terminal's screen takes the session start's place.
        QTRY_COMPARE(currentItem()->objectName(), QStringLiteral("stockScreen"));
        // replace swaps the top screen, so the depth stays 1.
        QCOMPARE(navigator()->property("depth").toInt(), 1);
        save("session_start_stock");
        QSettings().remove(QStringLiteral("app_config"));
    }
};

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    // Set before the tests run, so each QSettings() in the tests addresses the same store.
    QGuiApplication::setOrganizationName(QStringLiteral("Quenda"));
    QGuiApplication::setApplicationName(QStringLiteral("quenda"));
    TestAppShell test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_app_shell.moc"
