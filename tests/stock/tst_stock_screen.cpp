// The stock screen offscreen against the reference back office, reached through the root window's
// routes: both modes with found articles, a HID scanner's burst that books an article without any
// field focused (typing into a field stays typing), the scanner page without a camera where a HID
// scan books too, the dictated-list box, and the lock screen of a user the module is not for. Every
// QML warning fails; screenshots go to the build folder.
#include "backoffice_process.h"
#include "config/config_service.h"
#include "locale/pos_text.h"
#include "media/barcode_scanner_state.h"
#include "platform/secure_storage.h"
#include "qml_test_support.h"
#include "sign_in_probe.h"
#include "stock/pos_stock_screen_state.h"

#include <QGuiApplication>
#include <QJSValue>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSettings>
#include <QTest>

using namespace pos;

// Loads the real main window once and pushes a route per slot. Each slot ends back on
// appStartupScreen, so the next one starts from there, and cleanup fails any slot that left QML
// warnings.
class TestStockScreen : public QObject
{
    Q_OBJECT

    std::unique_ptr<BackofficeProcess> m_backoffice;
    GlobalData m_session;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    // Root window of m_engine. It is used only while the engine lives and is reset first in
    // cleanupTestCase.
    QQuickWindow *m_window = nullptr;

    // Read again on every call, because pushing and popping routes changes the top item.
    QQuickItem *currentItem() const { return test::currentScreen(m_window); }
    QQuickItem *item(const QString &name) const { return test::findItem(currentItem(), name); }
    // The screen exposes its state through a "stock" property. An item without one yields null.
    PosStockScreenState *stock() const { return currentItem()->property("stock").value<PosStockScreenState *>(); }
    void screenshot(const QString &name)
    {
        QVERIFY(test::waitUntilSettled(m_window));
        QVERIFY(test::saveScreenshot(m_window, QStringLiteral("stock/") + name));
    }
    void openStock(const GlobalData &session)
    {
        // The session travels as a route argument, so lockedForOtherUsers can open the screen with
        // an altered copy.
        test::pushRoute(m_window, QStringLiteral("/stock"),
                        {{QStringLiteral("session"), QVariant::fromValue(session)}});
        QTRY_COMPARE(currentItem()->objectName(), QStringLiteral("stockScreen"));
        QVERIFY(test::waitUntilSettled(m_window));
    }
    void closeScreen()
    {
        // Pops the route through the window's navigation object.
        QMetaObject::invokeMethod(m_window->property("navigation").value<QObject *>(), "pop");
        QTRY_COMPARE(currentItem()->objectName(), QStringLiteral("appStartupScreen"));
    }
    // What a HID scanner sends: the code's keys and Enter, as fast as the event loop takes them.
    void scan(const QString &code)
    {
        for (const QChar c : code) {
            // Keys go to the window, so whichever item holds focus receives them. toLatin1
            // suffices for the digit codes scanned here.
            QTest::keyClick(m_window, c.toLatin1());
        }
        QTest::keyClick(m_window, Qt::Key_Return);
    }
    // Takes the focus away from every field.
    void unfocus()
    {
        // Clears at most five text inputs in turn, since focus can pass to another field when one
        // lets go. It then checks that no text input kept it.
        for (int i = 0;
             i < 5 && m_window->activeFocusItem() && m_window->activeFocusItem()->inherits("QQuickTextInput"); ++i) {
            m_window->activeFocusItem()->setFocus(false);
        }
        QVERIFY(!m_window->activeFocusItem() || !m_window->activeFocusItem()->inherits("QQuickTextInput"));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Installed before anything loads, so warnings raised while loading are collected too.
        test::MessageCollector::install();
        QSettings().clear();
        SecureStorage::setInstance(std::make_shared<MemorySecureStorage>());
        // Cameras are hidden before the window loads, which is why both scanner pages below show
        // the no-camera message.
        BarcodeScannerState::setCamerasHidden(true);
        m_backoffice = std::make_unique<BackofficeProcess>();
        QVERIFY2(m_backoffice->start(), qPrintable(m_backoffice->output()));
        m_backoffice->configureClient();
        test::useTerminal(PosTerminal::stock);
        const test::SignInOutcome outcome = test::signIn(QStringLiteral("armazem"), QStringLiteral("stock-demo"));
        QVERIFY2(outcome.message.isEmpty(), qPrintable(outcome.message));
        m_session = outcome.session;
        m_engine = test::loadMainWindow();
        QVERIFY(!m_engine->rootObjects().isEmpty());
        m_window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().constFirst());
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        // The startup screen must be current before any route is pushed. The first load gets up to
        // 8 seconds.
        QTRY_COMPARE_WITH_TIMEOUT(currentItem()->objectName(), QStringLiteral("appStartupScreen"), 8000);
    }

    void cleanup()
    {
        // Runs after every slot, so a QML warning fails the slot that raised it.
        QVERIFY2(test::MessageCollector::warnings().isEmpty(),
                 qPrintable(test::MessageCollector::warnings().join('\n')));
    }

    void cleanupTestCase()
    {
        // The engine and its screens go before the back office process stops.
        m_engine.reset();
        m_backoffice.reset();
    }

    void bothModesAndAHidScan()
    {
        openStock(m_session);
        PosStockScreenState *state = stock();
        QVERIFY(state);
        // A freshly opened screen is in inventory mode: the inventory notice shows and the
        // supplier field does not.
        QVERIFY(item(QStringLiteral("inventoryNotice"))->isVisible());
        QVERIFY(!item(QStringLiteral("supplierField"))->isVisible());
        QVERIFY(item(QStringLiteral("companySelector"))->isVisible());

        // Typing in the product field searches after the pause, and stays in the field.
        QQuickItem *field = item(QStringLiteral("productSearchField"));
        field->forceActiveFocus();
        for (const char c : QByteArray("arroz")) {
            QTest::keyClick(m_window, c);
        }
        // The text reaches the state at once, but the search runs only after a pause, hence the
        // wait below.
        QCOMPARE(state->searchText(), QStringLiteral("arroz"));
        QTRY_VERIFY_WITH_TIMEOUT(!state->searching() && !state->productList().isEmpty(), 10000);
        QTRY_VERIFY(item(QStringLiteral("stockProduct")));
        screenshot(QStringLiteral("inventory"));

        test::clickCentre(m_window, item(QStringLiteral("mode_entrance")));
        QCOMPARE(state->mode(), QStringLiteral("entrance"));
        QTRY_VERIFY(item(QStringLiteral("supplierField"))->isVisible());
        QVERIFY(!item(QStringLiteral("inventoryNotice"))->isVisible());
        item(QStringLiteral("supplierField"))->forceActiveFocus();
        // The "x" is dropped by the supplier field, leaving "100".
        for (const char c : QByteArray("1x00")) {
            QTest::keyClick(m_window, c);
        }
        QCOMPARE(state->supplierText(), QStringLiteral("100"));
        screenshot(QStringLiteral("entrance"));

        // A scanner's burst with no field focused books the article it names (entrance: then the
        // closing question).
        unfocus();
        state->setQuantityText(QStringLiteral("2"));
        // With no field focused, the screen treats the burst as a scan. It searches for the code,
        // which also becomes searchText, and books the match.
        scan(QStringLiteral("560987600002"));
        QTRY_VERIFY_WITH_TIMEOUT(
            state->notice() == uiText("stockSent", {{QStringLiteral("product"), QStringLiteral("Esparguete 500g")}}),
            10000);
        QCOMPARE(state->searchText(), QStringLiteral("560987600002"));
        screenshot(QStringLiteral("hid_scan_booked"));

        // The same keys typed slowly are not a scan.
        const QString notice = state->notice();
        // 90 ms between keys is too slow for a burst, like the fast typist row in tst_stock_rules.
        // The keys book nothing and the notice stays the same.
        for (const char c : QByteArray("560987600002")) {
            QTest::keyClick(m_window, c);
            QTest::qWait(90);
        }
        QTest::keyClick(m_window, Qt::Key_Return);
        // The wait gives any late booking time to change the notice before the comparison.
        QTest::qWait(300);
        QCOMPARE(state->notice(), notice);

        // A dictated list typed into its box.
        state->setVoiceText(QStringLiteral("45 do ARROZ1; 2,5 da MASSA1 pacote"));
        state->addVoiceText(true);
        QCOMPARE(state->voiceItemList().size(), 2);
        QTRY_VERIFY(item(QStringLiteral("voiceItems"))->isVisible());
        state->toggleVoice();
        // Toggling voice here gives the speechUnavailable notice rather than listening.
        QCOMPARE(state->notice(), uiText("speechUnavailable"));
        screenshot(QStringLiteral("voice_list"));
        closeScreen();
    }

    void scannerPageWithoutCamera()
    {
        openStock(m_session);
        PosStockScreenState *state = stock();
        test::clickCentre(m_window, item(QStringLiteral("scanProductButton")));
        QTRY_COMPARE(currentItem()->objectName(), QStringLiteral("stockScannerPage"));
        QVERIFY(test::waitUntilSettled(m_window));
        QQuickItem *message = item(QStringLiteral("noCameraMessage"));
        QVERIFY(message && message->isVisible());
        QCOMPARE(message->property("text").toString(), uiText("noCamera"));
        unfocus();
        // With no camera, a HID scan on the scanner page books just as it does on the stock
        // screen.
        scan(QStringLiteral("560987600003"));
        QTRY_VERIFY_WITH_TIMEOUT(state->notice() == uiText("stockSent", {{QStringLiteral("product"),
                                                                          QStringLiteral("Azeite virgem extra 75cl")}}),
                                 10000);
        // Continuous reading: the page stays and shows what it read.
        QCOMPARE(currentItem()->objectName(), QStringLiteral("stockScannerPage"));
        QTRY_VERIFY(item(QStringLiteral("lastRead"))->isVisible());
        screenshot(QStringLiteral("scanner_page"));
        // Exit returns to the stock screen, which closeScreen then pops.
        test::clickCentre(m_window, item(QStringLiteral("scannerExit")));
        QTRY_COMPARE(currentItem()->objectName(), QStringLiteral("stockScreen"));
        closeScreen();
    }

    // The one-shot scanner the workspace opens by its route: a HID scan hands the code over once and
    // closes it.
    void generalScannerClosesWithTheCode()
    {
        // A JS array in the engine's global object collects what the callback receives, so C++ can
        // count the calls.
        QJSValue codes = m_engine->newArray();
        m_engine->globalObject().setProperty(QStringLiteral("scannedCodes"), codes);
        const QJSValue callback = m_engine->evaluate(QStringLiteral("(function(code) { scannedCodes.push(code) })"));
        QVERIFY(callback.isCallable());
        test::pushRoute(m_window, QStringLiteral("/stock/scanner"),
                        {{QStringLiteral("resultCallback"), QVariant::fromValue(callback)}});
        QTRY_COMPARE(currentItem()->objectName(), QStringLiteral("barcodeScannerScreen"));
        QVERIFY(test::waitUntilSettled(m_window));
        QVERIFY(item(QStringLiteral("noCameraMessage"))->isVisible());
        screenshot(QStringLiteral("general_scanner"));
        unfocus();
        scan(QStringLiteral("5601234999990"));
        // The same code is scanned twice, yet the callback must record it only once before the
        // page closes.
        scan(QStringLiteral("5601234999990"));
        QTRY_COMPARE(currentItem()->objectName(), QStringLiteral("appStartupScreen"));
        QCOMPARE(codes.property(QStringLiteral("length")).toInt(), 1);
        QCOMPARE(codes.property(0).toString(), QStringLiteral("5601234999990"));
    }

    void lockedForOtherUsers()
    {
        GlobalData session = m_session;
        // Level 3 is refused by canUseStock, as in the access rows, so the screen shows its lock
        // instead of the search field.
        session.nivel = QStringLiteral("3");
        openStock(session);
        QVERIFY(item(QStringLiteral("stockLocked"))->isVisible());
        QVERIFY(!item(QStringLiteral("productSearchField"))->isVisible());
        screenshot(QStringLiteral("locked"));
        closeScreen();
    }
};

int main(int argc, char **argv)
{
    // A QGuiApplication is built here rather than by a QTest macro. The organisation and
    // application names are set before any test, so QSettings opens the same store as the app.
    QGuiApplication app(argc, argv);
    QGuiApplication::setOrganizationName(QStringLiteral("Quenda"));
    QGuiApplication::setApplicationName(QStringLiteral("quenda"));
    TestStockScreen test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_stock_screen.moc"
