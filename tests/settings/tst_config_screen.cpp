// The settings screen offscreen, reached through the root window's route: a first start filled in and
// saved, the PIN lock, a language chosen on the screen, and a form that is refused. Every QML warning
// fails the test; screenshots go to the build folder.
#include "config/config_service.h"
#include "config/configuration_pin_service.h"
#include "locale/pos_locale_controller.h"
#include "media/pos_tts_service.h"
#include "platform/bluetooth_serial_port.h"
#include "platform/secure_storage.h"
#include "qml_test_support.h"
#include "settings/config_screen_state.h"

#include <QCoro/QCoroTask>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSettings>
#include <QTest>

using namespace pos;

// Drives the real main window through QML. The engine and window are built once in initTestCase
// and shared by every test, so init and cleanup reset the stored configuration, the PIN, the route
// and the language between tests.
class TestConfigScreen : public QObject
{
    Q_OBJECT

    std::unique_ptr<QQmlApplicationEngine> m_engine;
    // The engine's first root object. Every lookup helper below starts from it, so none of them
    // may run before initTestCase has set it.
    QQuickWindow *m_window = nullptr;
    // Installed as the SecureStorage instance. Kept here so a test can make the keyring unreadable
    // and init can make it readable again.
    std::shared_ptr<MemorySecureStorage> m_storage;
    // The fake has exactly one paired device, which is why the first-start test expects the paired
    // printer list to count 1.
    std::shared_ptr<FakeBluetoothSerialPort> m_bluetooth;

    // Looked up by objectName on every call rather than cached, so it always follows the live QML
    // tree.
    QObject *navigator() const { return m_window->findChild<QObject *>(QStringLiteral("navigator")); }
    // Dereferences navigator() without a null check, so the window must already hold an item named
    // "navigator".
    QQuickItem *currentItem() const { return navigator()->property("currentItem").value<QQuickItem *>(); }
    // Searches the visible content tree first and only falls back to a search of the window's
    // children.
    QQuickItem *item(const QString &name) const
    {
        QQuickItem *found = test::findItem(m_window->contentItem(), name);
        // Items of dialogs live in the window's overlay.
        return found ? found : m_window->findChild<QQuickItem *>(name);
    }
    // Returns false both when no pinDialog exists yet and when it exists but is closed, so
    // QTRY_VERIFY(dialogOpen()) waits for whichever of the two comes last.
    bool dialogOpen() const
    {
        const QObject *dialog = m_window->findChild<QObject *>(QStringLiteral("pinDialog"));
        return dialog && dialog->property("opened").toBool();
    }
    // Null while there is no current item or while its "settings" property holds no
    // ConfigScreenState. That is why callers poll with state() && ... before they use it.
    ConfigScreenState *state() const
    {
        return currentItem() ? currentItem()->property("settings").value<ConfigScreenState *>() : nullptr;
    }
    // Pushes /config on the window's navigation object, then waits in three stages: the settings
    // screen is current, its state has finished loading, and the navigator is no longer busy.
    // Later steps therefore act on a loaded form that is no longer moving.
    void openSettings()
    {
        QObject *navigation = m_window->property("navigation").value<QObject *>();
        // A QML function is called through the meta-object with QVariant arguments: the route and
        // an empty map of route parameters.
        QMetaObject::invokeMethod(navigation, "push", Q_ARG(QVariant, QStringLiteral("/config")),
                                  Q_ARG(QVariant, QVariantMap()));
        QTRY_COMPARE(currentItem()->objectName(), QStringLiteral("configScreen"));
        QTRY_VERIFY(state() && !state()->loading());
        QTRY_VERIFY(!navigator()->property("busy").toBool());
    }
    // Waits for any page transition to end first, so the picture is not taken mid-animation. A
    // failing QVERIFY here only returns from this helper: the test is marked failed, but the
    // caller carries on.
    void save(const QString &name)
    {
        QTRY_VERIFY(!navigator()->property("busy").toBool());
        QVERIFY(test::saveScreenshot(m_window, QStringLiteral("settings/") + name));
    }
    // Sets the field's text property directly instead of typing, then clicks the confirm button.
    // The field must be visible, meaning the dialog is open.
    void enterPin(const QString &pin)
    {
        QQuickItem *field = item(QStringLiteral("pinField"));
        QVERIFY(field && field->isVisible());
        field->setProperty("text", pin);
        test::clickCentre(m_window, item(QStringLiteral("pinConfirm")));
    }

private Q_SLOTS:
    // The order matters. The message collector is installed first so warnings raised while the
    // window loads are caught. The settings are cleared, and the fake keyring, Bluetooth port and
    // speech engine are installed before the main window is loaded.
    void initTestCase()
    {
        test::MessageCollector::install();
        QSettings().clear();
        m_storage = std::make_shared<MemorySecureStorage>();
        SecureStorage::setInstance(m_storage);
        m_bluetooth = std::make_shared<FakeBluetoothSerialPort>();
        // The single paired entry is what pairedPrinter later counts.
        m_bluetooth->paired = {QStringLiteral("Balcão#00:11:22:33:44:55")};
        BluetoothSerialPort::setInstance(m_bluetooth);
        // Never the desktop speech service in a test: without audio it may never answer.
        SpeechEngine::setInstance(std::make_shared<FakeSpeechEngine>());
        m_engine = test::loadMainWindow();
        QVERIFY(!m_engine->rootObjects().isEmpty());
        m_window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().constFirst());
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        // The startup screen gets 8000 ms, longer than QTRY's default 5000 ms timeout.
        QTRY_COMPARE_WITH_TIMEOUT(currentItem()->objectName(), QStringLiteral("appStartupScreen"), 8000);
    }
    // Runs before every test. Removing the configuration key means each test starts unconfigured:
    // the first-start test needs load() to be empty, and the refused-form test checks that it
    // stays empty. Making the keyring readable again and turning the PIN off leaves the lock only
    // to the tests that set one.
    void init()
    {
        QSettings().remove(QString::fromLatin1(ConfigService::kKey));
        m_storage->setUnreadable(false);
        // waitFor spins the event loop until the coroutine finishes.
        QCoro::waitFor(ConfigurationPinService().disable());
    }
    // Resets the stack to /login and waits for depth 1, so the next test's push starts from a
    // single page. The locale goes back to pt-PT because languageAppliesAtOnce switches to en-GB,
    // and other tests compare Portuguese texts such as "PIN incorreto." and "Vai usar:".
    void cleanup()
    {
        QObject *navigation = m_window->property("navigation").value<QObject *>();
        QMetaObject::invokeMethod(navigation, "resetTo", Q_ARG(QVariant, QStringLiteral("/login")),
                                  Q_ARG(QVariant, QVariantMap()));
        QTRY_COMPARE(navigator()->property("depth").toInt(), 1);
        PosLocaleController::instance()->useConfiguredCode(QStringLiteral("pt-PT"));
    }
    // Fails the whole run at the end if any warning was collected, printing all of them one per
    // line.
    void cleanupTestCase() { QVERIFY2(test::MessageCollector::warnings().isEmpty(), qPrintable(test::MessageCollector::warnings().join('\n'))); }

    // No configuration: the defaults, a server and a network printer filled in, Save, and sign-in.
    void firstStartFilledInAndSaved()
    {
        // Empty because init removed the stored configuration.
        QVERIFY(!ConfigService::load());
        openSettings();
        QVERIFY(item(QStringLiteral("apiServer"))->isVisible());
        QCOMPARE(item(QStringLiteral("pairedPrinter"))->property("count").toInt(), 1);
        save(QStringLiteral("first_start"));

        // Trace: "Caixa principal do balcão" has 25 characters, and the saved description checked
        // below is its first 15, "Caixa principal".
        state()->setDescription(QStringLiteral("Caixa principal do balcão")); // cut at 15
        // The server is given with a scheme, a port and a path. The "willUse" label echoes it
        // whole, but only host:port is stored (see the check on saved->server).
        state()->setServer(QStringLiteral("https://pos.example.pt:8443/service.asmx"));
        // Choosing the IP printer kind is what reveals the printerIp field, hence the wait that
        // follows.
        test::clickCentre(m_window, item(QStringLiteral("printerIpChoice")));
        QTRY_VERIFY(item(QStringLiteral("printerIp"))->isVisible());
        // The printer kind and the paper width are separate choices on one line.
        QVERIFY(item(QStringLiteral("paper58"))->property("checked").toBool());
        state()->setPrinterIp(QStringLiteral("127.0.0.1:9100"));
        state()->setTerminal(QStringLiteral("balcao"));
        QCOMPARE(item(QStringLiteral("willUse"))->property("text").toString(),
                 QStringLiteral("Vai usar: https://pos.example.pt:8443/service.asmx"));
        save(QStringLiteral("filled_in"));
        // The clicked signal is invoked directly instead of clicking at a position, so it fires
        // whatever the button's place on screen.
        QMetaObject::invokeMethod(item(QStringLiteral("saveEnter")), "clicked");
        QTRY_COMPARE(currentItem()->objectName(), QStringLiteral("loginScreen"));
        // Depth 1 after saving shows the login screen replaced the stack rather than being pushed
        // on top of settings.
        QCOMPARE(navigator()->property("depth").toInt(), 1);

        const std::optional<AppConfig> saved = ConfigService::load();
        QVERIFY(saved);
        QCOMPARE(saved->activeApi().description, QStringLiteral("Caixa principal"));
        QCOMPARE(saved->server, QStringLiteral("pos.example.pt:8443"));
        QCOMPARE(saved->printerType, PrinterType::ip);
        QCOMPARE(saved->printerIp, std::optional<QString>(QStringLiteral("127.0.0.1:9100")));
        QCOMPARE(saved->terminal, PosTerminal::balcao);
        QVERIFY(saved->isComplete());
    }

    // Opened in place of sign-in, the screen's back leads to sign-in: never a dead end.
    void backWhenOpenedInPlaceOfSignIn()
    {
        // replace rather than push leaves settings as the only page (depth 1), so its back button
        // has nothing beneath it to return to.
        QObject *navigation = m_window->property("navigation").value<QObject *>();
        QMetaObject::invokeMethod(navigation, "replace", Q_ARG(QVariant, QStringLiteral("/config")),
                                  Q_ARG(QVariant, QVariantMap()));
        QTRY_COMPARE(currentItem()->objectName(), QStringLiteral("configScreen"));
        QCOMPARE(navigator()->property("depth").toInt(), 1);
        QTRY_VERIFY(!navigator()->property("busy").toBool());
        test::clickCentre(m_window, item(QStringLiteral("configBack")));
        QTRY_COMPARE(currentItem()->objectName(), QStringLiteral("loginScreen"));
    }

    // A blank server is refused in place and nothing is saved.
    void blankServerIsRefused()
    {
        openSettings();
        // Two spaces are refused as blank, so the server is trimmed before it is checked.
        state()->setServer(QStringLiteral("  "));
        QMetaObject::invokeMethod(item(QStringLiteral("saveEnter")), "clicked");
        QTRY_VERIFY(item(QStringLiteral("serverError"))->isVisible());
        // Only checks that the error text is not empty, so the test does not depend on its
        // wording.
        QVERIFY(!item(QStringLiteral("serverError"))->property("text").toString().isEmpty());
        QCOMPARE(currentItem()->objectName(), QStringLiteral("configScreen"));
        QVERIFY(!ConfigService::load());
    }

    // A PIN-protected screen opens locked with the PIN dialog; a wrong PIN says so, the right one
    // unlocks; hiding the window locks it again.
    void pinLocksTheScreen()
    {
        // The PIN is set before the screen opens so the screen loads locked. init turns the PIN
        // off again for the next test.
        QCoro::waitFor(ConfigurationPinService().setPin(QStringLiteral("2580")));
        openSettings();
        QVERIFY(state()->locked());
        QVERIFY(item(QStringLiteral("configLocked"))->isVisible());
        // The dialog opens after the screen does, hence the wait.
        QTRY_VERIFY(dialogOpen());
        save(QStringLiteral("locked"));
        enterPin(QStringLiteral("1111"));
        // The Portuguese text is expected because cleanup restores pt-PT after every test.
        QTRY_COMPARE(item(QStringLiteral("pinError"))->property("text").toString(), QStringLiteral("PIN incorreto."));
        enterPin(QStringLiteral("2580"));
        QTRY_VERIFY(!state()->locked());
        QTRY_VERIFY(!dialogOpen());
        // The change-PIN control only shows once the screen is unlocked.
        QVERIFY(item(QStringLiteral("changePin"))->isVisible());
        // relock takes effect at once, so locked() is checked without waiting.
        state()->relock();
        QVERIFY(state()->locked());
    }

    // A keyring that cannot be read keeps the screen locked and the dialog says why.
    void unreadablePinStaysLocked()
    {
        QCoro::waitFor(ConfigurationPinService().setPin(QStringLiteral("2580")));
        // Made unreadable after the PIN was stored, so a PIN exists but cannot be read back. Even
        // the right PIN then fails.
        m_storage->setUnreadable(true);
        openSettings();
        QVERIFY(state()->locked());
        QTRY_VERIFY(dialogOpen());
        enterPin(QStringLiteral("2580"));
        QTRY_VERIFY(!item(QStringLiteral("pinError"))->property("text").toString().isEmpty());
        QVERIFY(state()->locked());
        // The test ends by cancelling the dialog while the screen is still locked.
        test::clickCentre(m_window, item(QStringLiteral("pinCancel")));
    }

    // Choosing a language changes the screen's texts at once.
    void languageAppliesAtOnce()
    {
        openSettings();
        // The Portuguese label is captured first. The check afterwards only needs the text to
        // differ, so the English wording is not fixed by this test.
        const QString portuguese = item(QStringLiteral("saveEnter"))->property("text").toString();
        state()->setLanguageCode(QStringLiteral("en-GB"));
        QTRY_VERIFY(item(QStringLiteral("saveEnter"))->property("text").toString() != portuguese);
        // Choosing a language on the screen sets the locale controller's configured code directly,
        // with no Save.
        QCOMPARE(PosLocaleController::instance()->configuredCode(), QStringLiteral("en-GB"));
        save(QStringLiteral("english"));
    }
};

// QTEST_MAIN creates a GUI application, which the QML window needs.
QTEST_MAIN(TestConfigScreen)
#include "tst_config_screen.moc"
