// The sales screen offscreen against the reference back office: the canvas keeps its proportions at
// any window size, the keypad's entries go with an inserted reference, "Eliminar" applies to the
// next insert only, entry-only and order-card terminals show what they must, and the busy overlay.
#include "backoffice_process.h"
#include "documents/pos_invoice.h"
#include "locale/pos_locale_controller.h"
#include "locale/pos_text.h"
#include "platform/secure_storage.h"
#include "qml_test_support.h"
#include "sign_in_probe.h"
#include "workspace/classic_pos_screen_state.h"
#include "workspace/classic_workspace_state.h"

#include <QImage>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Quenda_AppPlugin)
Q_IMPORT_QML_PLUGIN(Quenda_LocalePlugin)
Q_IMPORT_QML_PLUGIN(Quenda_SignInPlugin)
Q_IMPORT_QML_PLUGIN(Quenda_MediaPlugin)
Q_IMPORT_QML_PLUGIN(Quenda_WorkspacePlugin)
Q_IMPORT_QML_PLUGIN(Quenda_PreviewPlugin)
Q_IMPORT_QML_PLUGIN(Quenda_PaymentPlugin)

using namespace pos;

class TestSalesScreen : public QObject
{
    Q_OBJECT

    std::unique_ptr<BackofficeProcess> m_backoffice;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow *m_window = nullptr;
    GlobalData m_session;

    QObject *navigator() const { return m_window->findChild<QObject *>(QStringLiteral("navigator")); }
    QQuickItem *page() const { return navigator()->property("currentItem").value<QQuickItem *>(); }
    ClassicWorkspaceState *workspace() const { return page()->property("workspace").value<ClassicWorkspaceState *>(); }
    QQuickItem *item(const QString &name) const { return test::findItem(page(), name); }

    // Opens a workspace of that terminal kind and waits for it to have started.
    void open(const QString &terminal)
    {
        const QVariantMap properties{{QStringLiteral("session"), QVariant::fromValue(m_session)},
                                     {QStringLiteral("terminal"), terminal}};
        auto *navigation = m_window->property("navigation").value<QObject *>();
        QVERIFY(navigation);
        QMetaObject::invokeMethod(navigation, "resetTo",
                                  Q_ARG(QVariant, QStringLiteral("qrc:/Quenda/Workspace/ClassicWorkspace.qml")),
                                  Q_ARG(QVariant, properties));
        QTRY_VERIFY(!navigator()->property("busy").toBool());
        QTRY_COMPARE(page()->objectName(), QStringLiteral("classicWorkspace"));
        // The start runs as a job: nothing else runs before it has finished.
        QTRY_VERIFY_WITH_TIMEOUT(!workspace()->documentType().isEmpty() && !workspace()->busy(), 15000);
        QVERIFY2(workspace()->statusText().isEmpty(), qPrintable(workspace()->statusText()));
        QTRY_VERIFY(!navigator()->property("busy").toBool());
    }

    void click(const QString &name)
    {
        QQuickItem *target = item(name);
        QVERIFY2(target, qPrintable(name));
        QVERIFY2(target->isVisible() && target->isEnabled(), qPrintable(name));
        test::clickCentre(m_window, target);
    }

    void clickItem(QQuickItem *target)
    {
        QVERIFY(target && target->isVisible());
        test::clickCentre(m_window, target);
    }

    QQuickItem *articleButton(const QString &reference) const
    {
        for (QQuickItem *button : test::findItems(page(), QStringLiteral("articleSlot"))) {
            if (button->isVisible() &&
                button->property("article").toMap().value(QStringLiteral("reference")) == reference) {
                return button;
            }
        }
        return nullptr;
    }

    // Waits until the workspace has sent every tap and read the ticket after them.
    void settle()
    {
        QSignalSpy refreshed(workspace(), &ClassicWorkspaceState::ticketRefreshFinished);
        QVERIFY(refreshed.wait(20000));
        QTRY_COMPARE(workspace()->pendingMutations(), 0);
    }

    QStringList lineTexts() const
    {
        QStringList out;
        for (const ClassicTicketLine &line : workspace()->displayLines()) {
            out << line.reference + u'x' + line.quantity;
        }
        return out;
    }

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("QUENDA_SPLASH_MS", "0");
        test::MessageCollector::install();
        QSettings().clear();
        SecureStorage::setInstance(std::make_shared<MemorySecureStorage>());
        m_backoffice = std::make_unique<BackofficeProcess>();
        QVERIFY2(m_backoffice->start(), qPrintable(m_backoffice->output()));
        m_backoffice->configureClient();
        const test::SignInOutcome outcome = test::signIn(QStringLiteral("caixa"), QStringLiteral("caixa-demo"));
        QVERIFY2(outcome.message.isEmpty(), qPrintable(outcome.message));
        m_session = outcome.session;

        m_engine = test::loadMainWindow();
        m_window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().constFirst());
        QVERIFY(m_window);
        m_window->resize(970, 600);
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        QTRY_COMPARE(page()->objectName(), QStringLiteral("appStartupScreen"));
    }

    void cleanupTestCase()
    {
        m_engine.reset();
        m_backoffice.reset();
        const QStringList warnings = test::MessageCollector::warnings();
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
    }

    void canvasKeepsItsProportions_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::newRow("design size") << QSize(970, 600);
        QTest::newRow("wide") << QSize(1600, 700);
        QTest::newRow("tall") << QSize(800, 900);
    }

    void canvasKeepsItsProportions()
    {
        QFETCH(QSize, window);
        open(QStringLiteral("restaurante"));
        m_window->resize(window);
        QTRY_COMPARE(page()->size(), QSizeF(window));
        QQuickItem *canvas = item(QStringLiteral("classicCanvas"));
        QVERIFY(canvas);
        const QRectF onScreen = canvas->mapRectToScene(QRectF(0, 0, canvas->width(), canvas->height()));
        QVERIFY(qAbs(onScreen.width() / onScreen.height() - 970.0 / 600.0) < 0.001);
        // As large as fits, and whole.
        QVERIFY(qAbs(onScreen.width() - window.width()) < 0.5 || qAbs(onScreen.height() - window.height()) < 0.5);
        QVERIFY(onScreen.left() >= -0.5 && onScreen.top() >= -0.5);
        QVERIFY(onScreen.right() <= window.width() + 0.5 && onScreen.bottom() <= window.height() + 0.5);
        m_window->resize(970, 600);
    }

    void keypadEntriesGoWithTheInsert()
    {
        open(QStringLiteral("restaurante"));
        QCoro::waitFor(workspace()->applyPositionTask(QStringLiteral("7")));
        QVERIFY(workspace()->displayLines().isEmpty());

        click(QStringLiteral("key_3")); // quantity is the active field at the start
        click(QStringLiteral("field_price"));
        QTRY_VERIFY(item(QStringLiteral("fieldHint"))->isVisible());
        for (const char *key : {"key_2", "key_,", "key_5"}) {
            click(QString::fromLatin1(key));
        }
        QCOMPARE(workspace()->keypad()->quantity(), QStringLiteral("3"));
        QCOMPARE(workspace()->keypad()->price(), QStringLiteral("2,5"));
        test::saveScreenshot(m_window, QStringLiteral("sales_keypad_entries"));

        // The first category (drinks) is shown: tap its water.
        QQuickItem *water = articleButton(QStringLiteral("AGUA"));
        QVERIFY(water);
        clickItem(water);
        // The tap shows on the button at once (its badge goes again 650 ms later).
        QVERIFY(test::findItem(water, QStringLiteral("tapBadge"))->isVisible());
        // The entries went with the tap and the keypad is empty again.
        QCOMPARE(workspace()->keypad()->quantity(), QString());
        QCOMPARE(workspace()->keypad()->price(), QString());
        settle();
        QCOMPARE(lineTexts(), QStringList{"AGUAx3"});
        QCOMPARE(workspace()->ticketPanel()->total().toText(), QStringLiteral("7,50"));
        QCOMPARE(item(QStringLiteral("ticketTotal"))->property("text").toString(), QStringLiteral("7,50"));

        // "Eliminar" with an empty reference highlights itself and applies to the next insert only.
        click(QStringLiteral("menu_delete"));
        QVERIFY(item(QStringLiteral("menu_delete"))->property("selected").toBool());
        QVERIFY(!item(QStringLiteral("menu_insert"))->property("selected").toBool());
        test::saveScreenshot(m_window, QStringLiteral("sales_restaurant_remove"));
        auto *reference = item(QStringLiteral("referenceInput"));
        reference->forceActiveFocus();
        reference->setProperty("text", QStringLiteral("AGUA"));
        QMetaObject::invokeMethod(reference, "textEdited");
        QCOMPARE(workspace()->keypad()->reference(), QStringLiteral("AGUA"));
        QMetaObject::invokeMethod(reference, "accepted");
        QCOMPARE(reference->property("text").toString(), QString());
        QVERIFY(item(QStringLiteral("menu_insert"))->property("selected").toBool());
        settle();
        QCOMPARE(lineTexts(), QStringList{"AGUAx2"});

        // A product found by the search goes in with the server's reference.
        click(QStringLiteral("menu_products"));
        QObject *search = m_window->findChild<QObject *>(QStringLiteral("articleSearchDialog"));
        QTRY_VERIFY(search->property("opened").toBool());
        auto *field = test::findItem(m_window->contentItem(), QStringLiteral("searchField"));
        QVERIFY(field);
        // The scan action opens the scanner screen (camera or HID scanner).
        QVERIFY(test::findItem(m_window->contentItem(), QStringLiteral("scanButton"))->isVisible());
        field->setProperty("text", QStringLiteral("cola"));
        QMetaObject::invokeMethod(field, "textEdited");
        QMetaObject::invokeMethod(field, "accepted");
        QTRY_VERIFY(!test::findItems(m_window->contentItem(), QStringLiteral("searchResult")).isEmpty());
        test::saveScreenshot(m_window, QStringLiteral("sales_product_search"));
        QQuickItem *cola = nullptr;
        for (QQuickItem *result : test::findItems(m_window->contentItem(), QStringLiteral("searchResult"))) {
            if (result->property("modelData").toMap().value(QStringLiteral("code")).toString() == u"COLA") {
                cola = result;
            }
        }
        clickItem(cola);
        QTRY_VERIFY(!search->property("visible").toBool());
        settle();
        QCOMPARE(lineTexts(), (QStringList{"AGUAx2", "COLAx1"}));

        // A HID barcode scanner's burst, with no input focused, inserts the article of its code.
        while (m_window->activeFocusItem() && m_window->activeFocusItem()->inherits("QQuickTextInput")) {
            m_window->activeFocusItem()->setFocus(false);
        }
        for (const char c : QByteArray("560123400003")) {
            QTest::keyClick(m_window, c);
        }
        QTest::keyClick(m_window, Qt::Key_Return);
        settle();
        QCOMPARE(lineTexts(), (QStringList{"AGUAx2", "COLAx1", "COLAx1"}));

        // Remove-all asks first; confirming empties the table.
        click(QStringLiteral("menu_deleteAllShort"));
        QObject *dialog = m_window->findChild<QObject *>(QStringLiteral("deleteAllDialog"));
        QTRY_VERIFY(dialog->property("opened").toBool());
        QMetaObject::invokeMethod(dialog, "accept");
        QTRY_VERIFY(!workspace()->busy());
        QTRY_VERIFY(workspace()->displayLines().isEmpty());
        QCOMPARE(item(QStringLiteral("ticketTotal"))->property("text").toString(), QStringLiteral("0,00"));
    }

    void tableChoiceFromThePositionValue()
    {
        open(QStringLiteral("restaurante"));
        click(QStringLiteral("positionValue"));
        QTRY_COMPARE(page()->objectName(), QStringLiteral("terminalSelectorScreen"));
        QTRY_VERIFY(!navigator()->property("busy").toBool());
        // Table 3 is open in the demo data: amber, with its amount.
        QTRY_VERIFY(test::findItem(page(), QStringLiteral("tableCaption_3")));
        QVERIFY(test::findItem(page(), QStringLiteral("tableCaption_3"))->property("text").toString().endsWith(u"€"));
        test::saveScreenshot(m_window, QStringLiteral("table_selector"));
        click(QStringLiteral("table_8"));
        QTRY_COMPARE(page()->objectName(), QStringLiteral("classicWorkspace"));
        QTRY_COMPARE(workspace()->activePosition(), QStringLiteral("8"));
        QTRY_VERIFY(!workspace()->busy());
        QCOMPARE(screenState()->paddedPosition(), QStringLiteral("08"));
    }

    void entryOnlyTerminalHidesWhatItDoesNotOffer()
    {
        open(QStringLiteral("restaurante2"));
        QCoro::waitFor(workspace()->applyPositionTask(QStringLiteral("9")));
        for (const char *hidden :
             {"menu_entities", "menu_copy", "menu_reports", "menu_history", "key_Quick", "customerTaxBox"}) {
            QVERIFY2(!item(QString::fromUtf8(hidden))->isVisible(), hidden);
        }
        for (const char *shown : {"menu_insert", "menu_products", "menu_others", "key_Fechar"}) {
            QVERIFY2(item(QString::fromUtf8(shown))->isVisible(), shown);
        }
        workspace()->keypad()->setReference(QStringLiteral("COLA"));
        screenState()->action(ClassicAction::InsertReference);
        QTRY_COMPARE(lineTexts(), QStringList{"COLAx1"});
        QTRY_COMPARE(workspace()->pendingMutations(), 0);
        // Entry-only terminals show no net and no tax.
        QCOMPARE(item(QStringLiteral("ticketNet"))->property("text").toString(), QString());
        QCOMPARE(item(QStringLiteral("ticketTax"))->property("text").toString(), QString());
        test::saveScreenshot(m_window, QStringLiteral("sales_entry_only"));

        // "Fechar" commits the entry and shows what was registered; a new entry starts at the table choice.
        click(QStringLiteral("key_Fechar"));
        QTRY_COMPARE_WITH_TIMEOUT(page()->objectName(), QStringLiteral("entryReviewScreen"), 10000);
        QTRY_VERIFY(!navigator()->property("busy").toBool());
        QCOMPARE(page()->property("lines").toList().size(), 1);
        QVERIFY(test::findItem(page(), QStringLiteral("entryReviewTitle"))->property("text").toString().contains(u"9"));
        test::saveScreenshot(m_window, QStringLiteral("entry_review"));
        click(QStringLiteral("newEntry"));
        QTRY_COMPARE(page()->objectName(), QStringLiteral("terminalSelectorScreen"));
    }

    void orderCardIsTypedOnTheKeypad()
    {
        open(QStringLiteral("balcao"));
        QVERIFY(item(QStringLiteral("orderCardInput"))->isVisible());
        QVERIFY(!item(QStringLiteral("positionValue"))->isVisible());
        for (const char *key : {"key_1", "key_2", "key_3"}) {
            click(QString::fromLatin1(key));
        }
        QCOMPARE(item(QStringLiteral("orderCardInput"))->property("text").toString(), QStringLiteral("123"));
        QCOMPARE(workspace()->keypad()->quantity(), QString()); // the keypad entries stay untouched
        for (const char *key : {"key_4", "key_5", "key_6", "key_7"}) {
            click(QString::fromLatin1(key));
        }
        QCOMPARE(item(QStringLiteral("orderCardInput"))->property("text").toString(), QStringLiteral("123456"));
        click(QStringLiteral("key_C"));
        QCOMPARE(item(QStringLiteral("orderCardInput"))->property("text").toString(), QString());
        for (const char *key : {"key_1", "key_0", "key_1"}) {
            click(QString::fromLatin1(key));
        }
        // What is typed is drawn inside the box, where the operator looks.
        QQuickItem *field = item(QStringLiteral("orderCardInput"));
        QCOMPARE(darkPixels(field->mapRectToScene(QRectF(0, 0, field->width(), field->height()))) > 40, true);
        QCOMPARE(darkPixels(field->mapRectToScene(QRectF(0, -12, field->width(), 12))), 0);
        test::saveScreenshot(m_window, QStringLiteral("sales_order_card_typed"));
        // Submitting loads the order card's ticket (101 is open in the demo data).
        screenState()->submitTypedPosition();
        QTRY_COMPARE(workspace()->activePosition(), QStringLiteral("101"));
        QTRY_VERIFY(!workspace()->busy());
        QVERIFY(!workspace()->ticketNumber().isEmpty());
        QVERIFY(!workspace()->displayLines().isEmpty());
        test::saveScreenshot(m_window, QStringLiteral("sales_order_card"));
        const QString ticket = workspace()->ticketNumber();

        // Leading zeros name the same order card: "0101" opens 101's ticket, not a second card.
        QCoro::waitFor(workspace()->applyPositionTask(QString()));
        for (const char *key : {"key_0", "key_1", "key_0", "key_1"}) {
            click(QString::fromLatin1(key));
        }
        screenState()->submitTypedPosition();
        QTRY_COMPARE(workspace()->activePosition(), QStringLiteral("101"));
        QTRY_VERIFY(!workspace()->busy());
        QCOMPARE(workspace()->ticketNumber(), ticket);
    }

    // A long ticket: the line just added and the line selected are scrolled into view.
    void ticketListFollowsTheNewLine()
    {
        open(QStringLiteral("restaurante"));
        QCoro::waitFor(workspace()->applyPositionTask(QStringLiteral("15")));
        for (int i = 0; i < 14; ++i) {
            clickItem(articleButton(QStringLiteral("AGUA")));
        }
        settle();
        clickItem(articleButton(QStringLiteral("COLA")));
        settle();
        QCOMPARE(workspace()->displayLines().size(), 15);
        auto *list = item(QStringLiteral("ticketLines"));
        const auto lastVisible = [list]() {
            return list->property("contentY").toDouble() + list->height() >=
                   list->property("contentHeight").toDouble() - 1;
        };
        QTRY_VERIFY(lastVisible());
        QVERIFY(list->property("contentY").toDouble() > 0);
        test::saveScreenshot(m_window, QStringLiteral("sales_long_ticket"));

        // Scrolled away by hand, the list comes back to a line selected out of view.
        list->setProperty("contentY", 0);
        QVERIFY(!lastVisible());
        screenState()->selectLine(QStringLiteral("COLA"));
        QTRY_VERIFY(lastVisible());
        list->setProperty("contentY", 0);
        clickItem(articleButton(QStringLiteral("AGUA")));
        settle();
        QTRY_VERIFY(lastVisible());
    }

    void busyOverlayCoversTheScreen()
    {
        open(QStringLiteral("restaurante"));
        QCoro::waitFor(workspace()->applyPositionTask(QStringLiteral("3")));
        QVERIFY(!workspace()->displayLines().isEmpty());
        test::saveScreenshot(m_window, QStringLiteral("sales_restaurant"));
        QVERIFY(m_backoffice->addFaults(QStringLiteral("POS.Get=latency:1500*1")));
        workspace()->others(ClassicAction::RefreshTicket);
        QTRY_VERIFY(workspace()->busy());
        QQuickItem *overlay = item(QStringLiteral("busyOverlay"));
        QVERIFY(overlay->isVisible());
        QVERIFY(!item(QStringLiteral("key_1"))->property("active").toBool());
        test::saveScreenshot(m_window, QStringLiteral("sales_busy"));
        QTRY_VERIFY_WITH_TIMEOUT(!workspace()->busy(), 10000);
        QVERIFY(m_backoffice->clearFaults());
        QVERIFY(!overlay->isVisible());
    }

    // A whole sale on the screens: table 11, two taps, "Fechar", cash on the payment screen, and the
    // fiscal document on screen; the table is free again afterwards.
    void wholeSaleFromTapToDocument()
    {
        open(QStringLiteral("restaurante"));
        QCoro::waitFor(workspace()->applyPositionTask(QStringLiteral("11")));
        QVERIFY(workspace()->displayLines().isEmpty());
        clickItem(articleButton(QStringLiteral("COLA")));
        clickItem(articleButton(QStringLiteral("COLA")));
        settle();
        QCOMPARE(lineTexts(), (QStringList{"COLAx1", "COLAx1"})); // one line per tap, never merged

        click(QStringLiteral("key_Fechar"));
        QTRY_COMPARE_WITH_TIMEOUT(page()->objectName(), QStringLiteral("classicPaymentScreen"), 10000);
        QTRY_VERIFY(!navigator()->property("busy").toBool());
        QTRY_VERIFY_WITH_TIMEOUT(item(QStringLiteral("insertClose"))->isEnabled(), 10000);
        test::saveScreenshot(m_window, QStringLiteral("sale_payment"));
        click(QStringLiteral("insertClose"));

        QTRY_COMPARE_WITH_TIMEOUT(page()->objectName(), QStringLiteral("invoicePreviewScreen"), 20000);
        QTRY_VERIFY(!navigator()->property("busy").toBool());
        test::saveScreenshot(m_window, QStringLiteral("sale_document"));
        QCOMPARE(navigator()->property("depth").toInt(), 2); // the workspace waits under the document

        auto *navigation = m_window->property("navigation").value<QObject *>();
        QMetaObject::invokeMethod(navigation, "pop");
        QTRY_COMPARE(page()->objectName(), QStringLiteral("classicWorkspace"));
        QTRY_VERIFY(!workspace()->busy());
        QVERIFY(workspace()->ticketNumber().isEmpty());
        QVERIFY(workspace()->displayLines().isEmpty());
    }

    // Paid in two parts on the payment screen: 1,00 in cash, the rest by card.
    void paymentInTwoParts()
    {
        open(QStringLiteral("restaurante"));
        QCoro::waitFor(workspace()->applyPositionTask(QStringLiteral("14")));
        clickItem(articleButton(QStringLiteral("LARANJ")));
        clickItem(articleButton(QStringLiteral("COLA")));
        settle();
        QCOMPARE(workspace()->ticketPanel()->total().toText(), QStringLiteral("4,30"));

        click(QStringLiteral("key_Fechar"));
        QTRY_COMPARE_WITH_TIMEOUT(page()->objectName(), QStringLiteral("classicPaymentScreen"), 10000);
        QTRY_VERIFY(!navigator()->property("busy").toBool());
        QTRY_VERIFY_WITH_TIMEOUT(item(QStringLiteral("insertClose"))->isEnabled(), 10000);
        click(QStringLiteral("key-1"));
        click(QStringLiteral("insertClose"));
        QTRY_VERIFY(item(QStringLiteral("payment-part-0")));
        QCOMPARE(item(QStringLiteral("payment-amount-display"))->property("text").toString(), QStringLiteral("3,30"));
        click(QStringLiteral("payment-V"));
        test::saveScreenshot(m_window, QStringLiteral("sale_payment_two_parts"));
        click(QStringLiteral("insertClose"));

        QTRY_COMPARE_WITH_TIMEOUT(page()->objectName(), QStringLiteral("invoicePreviewScreen"), 20000);
        const PosInvoice invoice = page()->property("invoice").value<PosInvoice>();
        QVERIFY(invoice.payment);
        QStringList parts;
        for (const PosInvoicePaymentPart &part : invoice.payment->paymentParts) {
            parts << part.methodCode + u'=' + part.amount;
        }
        QCOMPARE(parts.size(), 2);
        QVERIFY2(parts.at(0).startsWith(u"N=1") && parts.at(1).startsWith(u"V=3"), qPrintable(parts.join(u' ')));
        QVERIFY(invoice.atcud);
        auto *navigation = m_window->property("navigation").value<QObject *>();
        QMetaObject::invokeMethod(navigation, "pop");
        QTRY_COMPARE(page()->objectName(), QStringLiteral("classicWorkspace"));
        QTRY_VERIFY(!workspace()->busy());
        QVERIFY(workspace()->ticketNumber().isEmpty());
    }

    // The customer box: a tax number with a bad check digit changes nothing; a customer's number is
    // saved on the open ticket, which then carries the customer with the e-mail of its record.
    void taxNumberOnTheTicket()
    {
        open(QStringLiteral("restaurante"));
        QCoro::waitFor(workspace()->applyPositionTask(QStringLiteral("12")));
        clickItem(articleButton(QStringLiteral("AGUA")));
        settle();
        QVERIFY(!workspace()->ticketNumber().isEmpty());

        // A wrong check digit keeps the box open with what was typed and says why; the ticket is
        // unchanged. Correcting the last digit and saving applies it.
        click(QStringLiteral("customerTaxBox"));
        QObject *dialog = m_window->findChild<QObject *>(QStringLiteral("vatDialog"));
        QTRY_VERIFY(dialog->property("opened").toBool());
        auto *input = test::findItem(m_window->contentItem(), QStringLiteral("vatInput"));
        input->setProperty("text", QStringLiteral("234567810"));
        test::clickCentre(m_window, test::findItem(m_window->contentItem(), QStringLiteral("vatSave")));
        auto *error = test::findItem(m_window->contentItem(), QStringLiteral("vatError"));
        QTRY_VERIFY(error->isVisible());
        QCOMPARE(error->property("text").toString(), PosText::current().ui(QStringLiteral("taxIdInvalid")));
        QVERIFY(dialog->property("visible").toBool());
        QCOMPARE(input->property("text").toString(), QStringLiteral("234567810"));
        QCOMPARE(workspace()->customerTaxLabel(), QString());
        test::saveScreenshot(m_window, QStringLiteral("sales_tax_number_invalid"));

        input->setProperty("text", QStringLiteral("234567813"));
        test::clickCentre(m_window, test::findItem(m_window->contentItem(), QStringLiteral("vatSave")));
        QTRY_VERIFY(!dialog->property("visible").toBool());
        QTRY_COMPARE(workspace()->customerName(), QStringLiteral("Maria Fernandes"));
        QTRY_VERIFY_WITH_TIMEOUT(!workspace()->busy(), 10000);
        QVERIFY2(workspace()->statusText().isEmpty(), qPrintable(workspace()->statusText()));
        QCOMPARE(workspace()->customerTaxLabel(), QStringLiteral("234567813"));
        QCOMPARE(workspace()->selectedCustomer()->email, QStringLiteral("maria.fernandes@example.pt"));
        QCOMPARE(workspace()->ticketVat(), QStringLiteral("234567813"));
        QVERIFY(item(QStringLiteral("customerName"))->isVisible());
        test::saveScreenshot(m_window, QStringLiteral("sales_customer"));
    }

    // The sales screen in other languages: every skin button shows the language's own word, whole.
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
        open(QStringLiteral("restaurante"));
        QCoro::waitFor(workspace()->applyPositionTask(QStringLiteral("3")));
        PosLocaleController::instance()->useConfiguredCode(code);
        const PosText text = PosText::fromCode(code);
        QTRY_COMPARE(test::findItem(item(QStringLiteral("menu_others")), QStringLiteral("classicButtonLabel"))
                         ->property("text")
                         .toString(),
                     text.ui(QStringLiteral("others")));
        QVERIFY(text.ui(QStringLiteral("others")) !=
                PosText::fromCode(QStringLiteral("pt-PT")).ui(QStringLiteral("others")));
        QList<QQuickItem *> labels = test::findItems(page(), QStringLiteral("classicButtonLabel"));
        labels += test::findItems(page(), QStringLiteral("fieldLabel"));
        labels += item(QStringLiteral("positionLabel"));
        QVERIFY(item(QStringLiteral("waitingTime"))
                    ->property("text")
                    .toString()
                    .startsWith(text.ui(QStringLiteral("waitingTime"))));
        for (QQuickItem *label : labels) {
            if (label->isVisible()) {
                QVERIFY2(!label->property("truncated").toBool(), qPrintable(label->property("text").toString()));
            }
        }
        test::saveScreenshot(m_window, QStringLiteral("sales_") + code);
        PosLocaleController::instance()->followDevice();
    }

private:
    // Pixels of a scene rectangle darker than the skin's light greys (text drawn there).
    int darkPixels(const QRectF &sceneRect) const
    {
        const QImage shot = m_window->grabWindow();
        const qreal scale = shot.width() / qreal(m_window->width());
        const QRect area = QRectF(sceneRect.topLeft() * scale, sceneRect.size() * scale).toAlignedRect();
        int dark = 0;
        for (int y = qMax(0, area.top()); y <= qMin(shot.height() - 1, area.bottom()); ++y) {
            for (int x = qMax(0, area.left()); x <= qMin(shot.width() - 1, area.right()); ++x) {
                dark += qGray(shot.pixel(x, y)) < 90 ? 1 : 0;
            }
        }
        return dark;
    }

    ClassicPosScreenState *screenState() const
    {
        return item(QStringLiteral("classicPosScreen"))->property("screenState").value<ClassicPosScreenState *>();
    }
};

QTEST_MAIN(TestSalesScreen)
#include "tst_sales_screen.moc"
