// The salesperson screen offscreen against the reference back office: a salesperson terminal opens it
// after sign-in; each section is clicked through (search, customer card, order with a line and its
// close, history), and a user without the salesperson flag sees the lock. Every QML warning fails;
// screenshots go to the build folder.
#include "backoffice_process.h"
#include "config/config_service.h"
#include "entities/entity_tax_id_service.h"
#include "locale/pos_locale_controller.h"
#include "locale/pos_text.h"
#include "platform/secure_storage.h"
#include "qml_test_support.h"
#include "salesperson/pos_vendedor_screen_state.h"
#include "sign_in_probe.h"

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSettings>
#include <QTest>

using namespace pos;

// Drives the salesperson screen end to end against a real back office process. initTestCase starts
// that process, signs in on a salesperson terminal and loads the main window; every later slot
// shares the window, engine and session it leaves behind. QtTest runs the private slots in
// declaration order, and each depends on the previous one: sections expects the screen that
// opensAfterSignIn opened, and locked replaces it. The helpers find items by objectName under the
// current screen, scroll them into view, click them and wait for the window to settle, so checks
// can read state through vendor() after each step.
class TestSalespersonScreen : public QObject
{
    Q_OBJECT

    std::unique_ptr<BackofficeProcess> m_backoffice;
    // Session returned by sign-in, pushed with the session-start route and copied, with access
    // removed, in locked.
    GlobalData m_session;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    // First root object of the engine; every helper searches from the screen test::currentScreen
    // returns for this window.
    QQuickWindow *m_window = nullptr;

    QQuickItem *currentItem() const { return test::currentScreen(m_window); }
    QQuickItem *item(const QString &name) const { return test::findItem(currentItem(), name); }
    PosVendedorScreenState *vendor() const
    {
        // Returns null when the current screen has no vendor property or holds another type, so
        // callers check the screen name first where it may differ.
        return currentItem()->property("vendor").value<PosVendedorScreenState *>();
    }
    void type(const QString &text)
    {
        for (const QChar c : text) {
            // Sends each character as one key click via toLatin1, so only Latin-1 text types
            // correctly; "Maria" is five clicks into the focused field.
            QTest::keyClick(m_window, c.toLatin1());
        }
    }
    // Scrolls the page so that the item is in view.
    void reveal(QQuickItem *target)
    {
        QQuickItem *flick = item(QStringLiteral("vendorFlick"));
        // With no flickable on the screen, or a hidden target, the page stays where it is.
        if (!flick || !target->isVisible()) {
            return;
        }
        auto *content = flick->property("contentItem").value<QQuickItem *>();
        // Target's top edge in the flickable's content coordinates.
        const qreal y = content->mapFromItem(target, QPointF(0, 0)).y();
        const qreal most = std::max<qreal>(0, flick->property("contentHeight").toReal() - flick->height());
        // Centres the target, clamped to the scroll range: with contentHeight 2000 and height 600
        // the limit is 1400, so a target at 900 gives contentY 600, and one at 100 gives -200,
        // which is clamped to 0.
        flick->setProperty("contentY", std::clamp<qreal>(y - flick->height() / 2, 0, most));
    }
    void click(const QString &name)
    {
        QQuickItem *target = item(name);
        // A failed QVERIFY here only returns from this helper; the calling slot carries on and
        // fails at its next check.
        QVERIFY2(target && target->isVisible(), qPrintable(name));
        reveal(target);
        // Waits after scrolling so the click lands where the item now is, not where it was.
        QVERIFY(test::waitUntilSettled(m_window));
        test::clickCentre(m_window, target);
    }
    void screenshot(const QString &name)
    {
        QVERIFY(test::waitUntilSettled(m_window));
        QVERIFY(test::saveScreenshot(m_window, QStringLiteral("salesperson/") + name));
    }
    void noWarnings()
    {
        // Fails on any warning the collector installed in initTestCase has gathered, printing them
        // all on one message.
        QVERIFY2(test::MessageCollector::warnings().isEmpty(),
                 qPrintable(test::MessageCollector::warnings().join(u'\n')));
    }

private Q_SLOTS:
    void initTestCase()
    {
        test::MessageCollector::install();
        // Clears settings so values from earlier runs cannot change the flow.
        QSettings().clear();
        // Secrets go to memory instead of the platform store.
        SecureStorage::setInstance(std::make_shared<MemorySecureStorage>());
        // Nothing leaves the machine: VIES is a closed local port ("unavailable").
        QSettings().setValue(QString::fromLatin1(EntityTaxIdService::kViesEndpointKey),
                             QStringLiteral("https://127.0.0.1:9/"));
        m_backoffice = std::make_unique<BackofficeProcess>();
        // On failure the back office's own output becomes the message.
        QVERIFY2(m_backoffice->start(), qPrintable(m_backoffice->output()));
        m_backoffice->configureClient();
        test::useTerminal(PosTerminal::vendedor);
        const test::SignInOutcome outcome = test::signIn(QStringLiteral("vendedor"), QStringLiteral("vendas-demo"));
        QVERIFY2(outcome.message.isEmpty(), qPrintable(outcome.message));
        m_session = outcome.session;
        m_engine = test::loadMainWindow();
        QVERIFY(!m_engine->rootObjects().isEmpty());
        m_window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().constFirst());
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        // The window must reach the startup screen within 8 seconds before any slot pushes a
        // route.
        QTRY_COMPARE_WITH_TIMEOUT(currentItem()->objectName(), QStringLiteral("appStartupScreen"), 8000);
        // Portuguese is the locale the notice comparisons and screenshots are taken in; sections
        // switches away and back.
        PosLocaleController::instance()->useConfiguredCode(QStringLiteral("pt_PT"));
    }

    void cleanupTestCase()
    {
        // The UI goes first, while the back office it talks to is still running.
        m_engine.reset();
        m_backoffice.reset();
    }

    // A salesperson terminal: after sign-in the session start opens the salesperson screen.
    void opensAfterSignIn()
    {
        test::pushRoute(m_window, QStringLiteral("/sessionStart"),
                        {{QStringLiteral("session"), QVariant::fromValue(m_session)}});
        QTRY_COMPARE_WITH_TIMEOUT(currentItem()->objectName(), QStringLiteral("vendedorScreen"), 10000);
        QVERIFY(vendor());
        // Customer searches and the menu need the lookup and state lists loaded, which may take up
        // to 15 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(!vendor()->lookupsLoading() && !vendor()->statesLoading(), 15000);
        QCOMPARE(vendor()->sectionName(), QStringLiteral("menu"));
        QVERIFY(!item(QStringLiteral("vendorLocked"))->isVisible());
        screenshot(QStringLiteral("menu"));
        noWarnings();
    }

    void sections()
    {
        // Relies on opensAfterSignIn having left the salesperson screen open.
        QTRY_COMPARE(currentItem()->objectName(), QStringLiteral("vendedorScreen"));
        PosVendedorScreenState *state = vendor();

        // Search: typing finds the seeded customer.
        click(QStringLiteral("menuSearchEntity"));
        QCOMPARE(state->sectionName(), QStringLiteral("pesquisarEntidade"));
        item(QStringLiteral("vendorSearchField"))->forceActiveFocus();
        type(QStringLiteral("Maria"));
        QTRY_VERIFY_WITH_TIMEOUT(!state->customerSearching() && !state->customers().isEmpty(), 10000);
        QTRY_VERIFY(item(QStringLiteral("customerRow")));
        screenshot(QStringLiteral("search"));

        // The customer card, filled from the full record, with its addresses.
        click(QStringLiteral("customerRow"));
        // The notice is the signal that the full customer record has arrived and the card is
        // editable.
        QTRY_COMPARE_WITH_TIMEOUT(state->notice(), uiText("vendorCustomerEditable"), 10000);
        QCOMPARE(state->sectionName(), QStringLiteral("criarEntidade"));
        QTRY_VERIFY_WITH_TIMEOUT(!state->addresses().isEmpty() && !state->citiesLoading() && !state->statesLoading(),
                                 10000);
        QCOMPARE(item(QStringLiteral("field_name"))->property("text").toString(), state->selectedName());
        QVERIFY(item(QStringLiteral("vendorAddress"))->isVisible());
        screenshot(QStringLiteral("customer"));

        reveal(item(QStringLiteral("vendor-create-order")));
        screenshot(QStringLiteral("customer_actions"));

        // The order: a line, then the close.
        click(QStringLiteral("vendor-create-order"));
        QCOMPARE(state->sectionName(), QStringLiteral("encomenda"));
        // With no lines the order cannot be closed; after a line is saved the same button must be
        // enabled.
        QVERIFY(!item(QStringLiteral("closeOrder"))->isEnabled());
        item(QStringLiteral("productSearchField"))->forceActiveFocus();
        type(QStringLiteral("ARROZ1"));
        QTRY_VERIFY_WITH_TIMEOUT(!state->productSearching() && !state->products().isEmpty(), 10000);
        QTRY_VERIFY(item(QStringLiteral("productAdd")));
        screenshot(QStringLiteral("order_products"));
        click(QStringLiteral("productAdd"));
        QTRY_COMPARE_WITH_TIMEOUT(state->notice(), uiText("vendorLineSaved"), 10000);
        QTRY_VERIFY(item(QStringLiteral("orderLine")));
        QVERIFY(item(QStringLiteral("closeOrder"))->isEnabled());
        screenshot(QStringLiteral("order_line"));
        click(QStringLiteral("closeOrder"));
        QTRY_COMPARE_WITH_TIMEOUT(state->notice(), uiText("vendorOrderClosed"), 15000);
        QVERIFY(item(QStringLiteral("closeSummary"))->isVisible());
        // The close summary must carry the " · NE · " segment.
        QVERIFY(state->closeSummary().contains(QStringLiteral(" · NE · ")));
        screenshot(QStringLiteral("order_closed"));

        // Back to the card, back to the menu, the history's notice.
        click(QStringLiteral("vendorBack"));
        QCOMPARE(state->sectionName(), QStringLiteral("criarEntidade"));
        click(QStringLiteral("vendorBack"));
        QCOMPARE(state->sectionName(), QStringLiteral("menu"));
        click(QStringLiteral("menuHistory"));
        QCOMPARE(state->sectionName(), QStringLiteral("historico"));
        screenshot(QStringLiteral("history"));
        click(QStringLiteral("vendorBack"));

        // A new customer in English: an invalid tax number is shown as such and blocks the save.
        PosLocaleController::instance()->useConfiguredCode(QStringLiteral("en"));
        click(QStringLiteral("menuCreateEntity"));
        QCOMPARE(state->sectionName(), QStringLiteral("criarEntidade"));
        item(QStringLiteral("vendor-tax-id"))->forceActiveFocus();
        // Typed into the tax field, then focus moves to the name field before the error is
        // awaited.
        type(QStringLiteral("501964844"));
        item(QStringLiteral("field_name"))->forceActiveFocus();
        QTRY_VERIFY(item(QStringLiteral("vatError"))->isVisible());
        // An invalid tax number must keep the save disabled.
        QVERIFY(!item(QStringLiteral("vendorSave"))->isEnabled());
        screenshot(QStringLiteral("new_customer_en"));
        PosLocaleController::instance()->useConfiguredCode(QStringLiteral("pt_PT"));
        noWarnings();
    }

    // A level-2 user without the salesperson flag sees the lock and can only leave.
    void locked()
    {
        GlobalData refused = m_session;
        // Copy of the real session with only the salesperson flag turned off.
        refused.vendedorAccess = QStringLiteral("0");
        test::pushRoute(m_window, QStringLiteral("/salesperson"),
                        {{QStringLiteral("session"), QVariant::fromValue(refused)}});
        // The name is checked first so vendor() is only called once the salesperson screen is
        // current; the && stops a null dereference while the old screen is still shown.
        QTRY_VERIFY(currentItem()->objectName() == QStringLiteral("vendedorScreen") && !vendor()->canUse());
        QVERIFY(item(QStringLiteral("vendorLocked"))->isVisible());
        QVERIFY(!item(QStringLiteral("menuSearchEntity"))->isVisible());
        screenshot(QStringLiteral("locked"));
        // The lock's only way out returns to the login screen.
        click(QStringLiteral("vendorLockedExit"));
        QTRY_COMPARE_WITH_TIMEOUT(currentItem()->objectName(), QStringLiteral("loginScreen"), 10000);
        noWarnings();
    }
};

// Creates the application object and runs the private slots in order.
QTEST_MAIN(TestSalespersonScreen)
#include "tst_salesperson_screen.moc"
