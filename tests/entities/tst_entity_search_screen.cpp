// The customer and supplier search screens offscreen against the reference back office, reached through
// the root window's routes, in Portuguese and in English: typing finds the seeded customer, choosing it
// closes the screen; the supplier search lists by code. Every QML warning fails; screenshots go to the
// build folder.
#include "backoffice_process.h"
#include "entities/entity_form_state.h"
#include "entities/pos_entity_search_state.h"
#include "locale/pos_locale_controller.h"
#include "locale/pos_text.h"
#include "platform/secure_storage.h"
#include "qml_test_support.h"
#include "sign_in_probe.h"

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

using namespace pos;

// One back office, one signed-in session and one main window serve all the tests. Each test pushes
// a route onto the root window and returns to the startup screen at the end.
class TestEntitySearchScreen : public QObject
{
    Q_OBJECT

    std::unique_ptr<BackofficeProcess> m_backoffice;
    GlobalData m_session;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow *m_window = nullptr;

    // The screen currently on top of the root window's stack.
    QQuickItem *currentItem() const { return test::currentScreen(m_window); }
    // An item of the current screen (a screen on its way out may still hold one of the same name).
    QQuickItem *item(const QString &name) const { return test::findItem(currentItem(), name); }
    void push(const QString &route)
    {
        // The signed-in session is handed to the new screen as its "session" property.
        test::pushRoute(m_window, route, {{QStringLiteral("session"), QVariant::fromValue(m_session)}});
    }
    // Typing on the window, key by key, into the item that has the focus.
    void type(const QString &text)
    {
        for (const QChar c : text) {
            // Each character is sent as a Latin-1 key, so only such characters can be typed. The
            // texts used here are plain ASCII.
            QTest::keyClick(m_window, c.toLatin1());
        }
    }
    void screenshot(const QString &name)
    {
        // Waits until the window has settled, so the picture shows the final state. A failed save
        // of the screenshot fails the test.
        QVERIFY(test::waitUntilSettled(m_window));
        QVERIFY(test::saveScreenshot(m_window, QStringLiteral("entities/") + name));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The collector is installed before anything loads, so the check at the end of
        // supplierSearch covers the warnings from every test.
        test::MessageCollector::install();
        QSettings().clear();
        SecureStorage::setInstance(std::make_shared<MemorySecureStorage>());
        // Nothing leaves the machine: the VIES service is a closed local port ("not checked").
        QSettings().setValue(QString::fromLatin1(EntityTaxIdService::kViesEndpointKey), QStringLiteral("http://127.0.0.1:9/"));
        m_backoffice = std::make_unique<BackofficeProcess>();
        QVERIFY2(m_backoffice->start(), qPrintable(m_backoffice->output()));
        m_backoffice->configureClient();
        const test::SignInOutcome outcome = test::signIn(QStringLiteral("caixa"), QStringLiteral("caixa-demo"));
        QVERIFY2(outcome.message.isEmpty(), qPrintable(outcome.message));
        m_session = outcome.session;
        // The root QML window is loaded only after sign-in, and must reach the startup screen
        // within 8 s.
        m_engine = test::loadMainWindow();
        QVERIFY(!m_engine->rootObjects().isEmpty());
        m_window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().constFirst());
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        QTRY_COMPARE_WITH_TIMEOUT(currentItem()->objectName(), QStringLiteral("appStartupScreen"), 8000);
    }

    void cleanupTestCase()
    {
        // The window and engine are destroyed first, and the back office is stopped after them.
        m_engine.reset();
        m_backoffice.reset();
    }

    void customerSearch_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("pt_PT") << "pt_PT";
        QTest::newRow("en") << "en";
    }
    void customerSearch()
    {
        QFETCH(QString, language);
        // The language is set before the screen is pushed, so the screen is built in that
        // language.
        PosLocaleController::instance()->useConfiguredCode(language);
        push(QStringLiteral("/entities/search"));
        QTRY_COMPARE(currentItem()->objectName(), QStringLiteral("entitySearchScreen"));
        QVERIFY(test::waitUntilSettled(m_window));
        // The screen exposes its search state as the "search" property, and the test drives and
        // inspects it through that.
        auto *search = currentItem()->property("search").value<PosEntitySearchScreenState *>();
        QVERIFY(search);
        QQuickItem *field = item(QStringLiteral("entitySearchField"));
        QVERIFY(field);
        // The field takes the focus, so the keys typed on the window reach it.
        field->forceActiveFocus();
        type(QStringLiteral("Maria"));
        QCOMPARE(search->query(), QStringLiteral("Maria"));
        // There is no searchNow here: typing alone starts the search after its pause.
        QTRY_VERIFY_WITH_TIMEOUT(search->searched() && !search->loading(), 10000);
        QVERIFY2(search->errorText().isEmpty(), qPrintable(search->errorText()));
        QTRY_VERIFY(item(QStringLiteral("entityResult_0")));
        screenshot(QStringLiteral("customer_search_") + language);

        // A search that finds nothing says so.
        search->setQuery(QStringLiteral("zzzzzz"));
        // searchNow runs at once, without waiting for the pause.
        search->searchNow();
        QTRY_VERIFY_WITH_TIMEOUT(!search->loading() && search->results().isEmpty(), 10000);
        QTRY_VERIFY(item(QStringLiteral("entitySearchNoResults"))->isVisible());
        screenshot(QStringLiteral("customer_search_none_") + language);

        search->setQuery(QStringLiteral("Maria"));
        search->searchNow();
        QTRY_VERIFY_WITH_TIMEOUT(!search->loading() && !search->results().isEmpty(), 10000);
        QTRY_VERIFY(item(QStringLiteral("entitySelect_0")));
        // Choosing a result closes the search screen, which returns to the startup screen.
        test::clickCentre(m_window, item(QStringLiteral("entitySelect_0")));
        QTRY_COMPARE(currentItem()->objectName(), QStringLiteral("appStartupScreen"));
        // Portuguese is restored, so later tests start from the same language.
        PosLocaleController::instance()->useConfiguredCode(QStringLiteral("pt_PT"));
    }

    // The editor on a found customer, each of its tabs, then a new customer refused twice: a blank
    // required field, then a tax number another customer has; what was typed stays.
    void editor_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("pt_PT") << "pt_PT";
        QTest::newRow("en") << "en";
    }
    void editor()
    {
        QFETCH(QString, language);
        PosLocaleController::instance()->useConfiguredCode(language);
        push(QStringLiteral("/entities/search"));
        QTRY_COMPARE(currentItem()->objectName(), QStringLiteral("entitySearchScreen"));
        QVERIFY(test::waitUntilSettled(m_window));
        auto *search = currentItem()->property("search").value<PosEntitySearchScreenState *>();
        search->setQuery(QStringLiteral("Maria"));
        search->searchNow();
        QTRY_VERIFY_WITH_TIMEOUT(!search->loading() && !search->results().isEmpty(), 10000);
        QTRY_VERIFY(item(QStringLiteral("entityEdit_0")));
        test::clickCentre(m_window, item(QStringLiteral("entityEdit_0")));
        QTRY_VERIFY_WITH_TIMEOUT(item(QStringLiteral("entityForm")), 10000);
        auto *form = item(QStringLiteral("entityForm"))->property("form").value<EntityFormState *>();
        QVERIFY(form);
        // The lookups have to finish loading before the fields are read and the screenshot is
        // taken.
        QTRY_VERIFY_WITH_TIMEOUT(!form->lookupsLoading(), 10000);
        QCOMPARE(form->field(QStringLiteral("Nome")), QStringLiteral("Maria Fernandes"));
        screenshot(QStringLiteral("editor_record_") + language);
        // Each of these tabs is opened by clicking it and must load without an error.
        for (const int tab : {1, 2, 3, 8, 9}) {
            test::clickCentre(m_window, item(QStringLiteral("entityTab_%1").arg(tab)));
            QTRY_VERIFY_WITH_TIMEOUT(form->tab() == tab && !form->tabLoading(), 10000);
            QVERIFY2(form->tabError().isEmpty(), qPrintable(form->tabError()));
            screenshot(QStringLiteral("editor_tab_%1_").arg(tab) + language);
        }
        // The seeded contact in its dialog.
        test::clickCentre(m_window, item(QStringLiteral("entityTab_1")));
        QTRY_VERIFY(form->tab() == 1 && !form->tabLoading());
        QVERIFY(!form->tabCells().isEmpty());
        QTRY_VERIFY(item(QStringLiteral("entityTabRow_0")));
        test::clickCentre(m_window, item(QStringLiteral("entityTabRow_0")));
        // The dialog is filled once the detail of the contact row has loaded.
        QTRY_VERIFY_WITH_TIMEOUT(!form->tabDialog().isEmpty(), 10000);
        screenshot(QStringLiteral("editor_contact_dialog_") + language);
        form->closeTabDialog();
        QVERIFY(test::waitUntilSettled(m_window));
        test::clickCentre(m_window, item(QStringLiteral("entityFormBack")));
        QTRY_VERIFY(!search->formOpen());

        test::clickCentre(m_window, item(QStringLiteral("entityNew")));
        QTRY_VERIFY_WITH_TIMEOUT(item(QStringLiteral("entityForm")), 10000);
        form = item(QStringLiteral("entityForm"))->property("form").value<EntityFormState *>();
        QTRY_VERIFY_WITH_TIMEOUT(!form->lookupsLoading(), 10000);
        form->setField(QStringLiteral("Nome"), QStringLiteral("Cliente Repetido"));
        test::clickCentre(m_window, item(QStringLiteral("entityFormSave")));
        // With Morada1 left blank, the save stops and a problem is shown on that field.
        QTRY_VERIFY(item(QStringLiteral("problem_Morada1"))->isVisible());
        screenshot(QStringLiteral("editor_required_") + language);

        form->setField(QStringLiteral("Contribuinte"), QStringLiteral("234567813")); // Maria Fernandes's
        // The required address fields are filled in, so the only thing that can refuse the save is
        // the repeated tax number. The back office is given up to 20 s to answer.
        form->setField(QStringLiteral("Morada1"), QStringLiteral("Rua Nova"));
        form->setField(QStringLiteral("Localidade"), QStringLiteral("Porto"));
        form->setField(QStringLiteral("Codigo_Postal"), QStringLiteral("4000-001"));
        form->setField(QStringLiteral("Descricao_Postal"), QStringLiteral("Porto"));
        QSignalSpy failed(form, &EntityFormState::failed);
        test::clickCentre(m_window, item(QStringLiteral("entityFormSave")));
        QTRY_VERIFY_WITH_TIMEOUT(!failed.isEmpty(), 20000);
        // The message is compared with the text of the current language, so the check holds in
        // both rows.
        QCOMPARE(failed.constLast().constFirst().toString(), PosText::current().ui(QStringLiteral("entitySaveFailed")));
        QVERIFY(search->formOpen());
        QCOMPARE(form->field(QStringLiteral("Morada1")), QStringLiteral("Rua Nova"));
        screenshot(QStringLiteral("editor_save_refused_") + language);
        test::clickCentre(m_window, item(QStringLiteral("entityFormBack")));
        QTRY_VERIFY(!search->formOpen());
        test::clickCentre(m_window, item(QStringLiteral("entitySearchBack")));
        QTRY_COMPARE(currentItem()->objectName(), QStringLiteral("appStartupScreen"));
        PosLocaleController::instance()->useConfiguredCode(QStringLiteral("pt_PT"));
    }

    void supplierSearch()
    {
        // This test has no language rows, so it runs in the Portuguese that the previous tests
        // restored.
        push(QStringLiteral("/entities/suppliers"));
        QTRY_COMPARE(currentItem()->objectName(), QStringLiteral("supplierSearchScreen"));
        QVERIFY(test::waitUntilSettled(m_window));
        auto *search = currentItem()->property("search").value<PosSupplierSearchScreenState *>();
        QVERIFY(search);
        item(QStringLiteral("supplierSearchField"))->forceActiveFocus();
        type(QStringLiteral("Lda"));
        // Return starts the search with the three characters typed.
        QTest::keyClick(m_window, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(search->searched() && !search->loading(), 10000);
        QVERIFY(!search->failed());
        QVERIFY(!search->results().isEmpty());
        screenshot(QStringLiteral("supplier_search"));
        test::clickCentre(m_window, item(QStringLiteral("supplierSearchBack")));
        QTRY_COMPARE(currentItem()->objectName(), QStringLiteral("appStartupScreen"));
        // This is the last test to run, so this check covers the QML warnings collected since
        // initTestCase.
        QVERIFY2(test::MessageCollector::warnings().isEmpty(),
                 qPrintable(test::MessageCollector::warnings().join(u'\n')));
    }
};

QTEST_MAIN(TestEntitySearchScreen)
#include "tst_entity_search_screen.moc"
