// The payment screen offscreen: it loads without warnings on a stack, its keys, document types and
// customer fields drive the state, inactive functions are visibly off, and finishing closes it. The
// close flow then takes it from "Fechar" through the payment screen to the document preview.
#include "app/pos_application.h"
#include "fake_close_office.h"
#include "locale/pos_locale_controller.h"
#include "payment/classic_close_controller.h"
#include "platform/secure_storage.h"
#include "qml_test_support.h"

#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

// Pulls in the statically linked QML modules so the engine can resolve the screens' Quenda
// imports.
Q_IMPORT_QML_PLUGIN(Quenda_PaymentPlugin)
Q_IMPORT_QML_PLUGIN(Quenda_WorkspacePlugin)
Q_IMPORT_QML_PLUGIN(Quenda_AppPlugin)
Q_IMPORT_QML_PLUGIN(Quenda_LocalePlugin)
Q_IMPORT_QML_PLUGIN(Quenda_PreviewPlugin)

using namespace pos;

namespace {

// The stack stands in for the root window: it registers the one route the close flow asks for.
const char *kStackQml = "import QtQuick\n"
                        "import QtQuick.Controls\n"
                        "import Quenda.Ui\n"
                        "StackView {\n"
                        "    Component.onCompleted: Navigator.routes = {\n"
                        "        \"/preview\": \"qrc:/Quenda/Preview/PosInvoicePreviewScreen.qml\" }\n"
                        "    function pushScreen(url, properties) { push(url, properties) }\n"
                        "    function popScreen() { pop() }\n"
                        "    initialItem: Rectangle { objectName: \"salesScreen\"; color: \"#445566\" }\n"
                        "}\n";

} // namespace

// Every test gets fresh storage, a scripted server, a fake back office, a QML engine, a window and
// a stack from init(). cleanup() tears them down and fails the test if any Qt warning was logged.
class TestPaymentScreen : public QObject
{
    Q_OBJECT

    std::shared_ptr<MemorySecureStorage> m_storage;
    // The server is created in init() and listens on a local URL, which session() hands out.
    std::unique_ptr<ScriptedSoapServer> m_server;
    // Built on a reference to m_server, so cleanup() destroys it before the server.
    std::unique_ptr<FakeCloseOffice> m_office;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    std::unique_ptr<QQuickWindow> m_window;
    // Created from kStackQml and deleted by hand in cleanup(), before the window and engine it
    // depends on.
    QQuickItem *m_stack = nullptr;

    // A logged-in session whose apiOverride is the scripted server's URL; the workspace tests take
    // it from here.
    GlobalData session() const
    {
        GlobalData data;
        data.sessao = QStringLiteral("SESS-screen");
        data.empresa = QStringLiteral("01");
        data.utilizador = QStringLiteral("caixa");
        data.pais = QStringLiteral("PT");
        data.apiOverride = m_server->url();
        return data;
    }

    // Looks an item up by name in the window's content tree. The result may be null, which text()
    // and the QVERIFY(!item(...)) checks rely on.
    QQuickItem *item(const QString &name) const { return test::findItem(m_window->contentItem(), name); }

    // A real tap in the middle of the item, wherever the scaled canvas put it.
    void tap(const QString &name)
    {
        // Fails before clicking if the item is absent, hidden or disabled. Otherwise a click at a
        // wrong position would do nothing, and the failure would only show later.
        QQuickItem *target = item(name);
        QVERIFY2(target, qPrintable(name));
        QVERIFY2(target->isVisible() && target->isEnabled(), qPrintable(name));
        test::clickCentre(m_window.get(), target);
    }

    QString text(const QString &name) const
    {
        QQuickItem *target = item(name);
        // A missing item yields "<missing name>", so a failed comparison names the absent item
        // instead of dereferencing null.
        return target ? target->property("text").toString() : QStringLiteral("<missing %1>").arg(name);
    }

    // Waits for both the depth and the end of the transition, so later taps and lookups hit a
    // settled screen.
    void waitForStack(int depth)
    {
        QTRY_COMPARE(m_stack->property("depth").toInt(), depth);
        QTRY_VERIFY(!m_stack->property("busy").toBool());
    }

    void push(const QString &url, const QVariantMap &properties)
    {
        // Calls the stack's QML pushScreen with QVariant arguments, because QML functions take
        // untyped parameters.
        QMetaObject::invokeMethod(m_stack, "pushScreen", Q_ARG(QVariant, url), Q_ARG(QVariant, properties));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Installed first so that warnings from the whole run are collected and checked after each
        // test.
        test::MessageCollector::install();
        // Clears stored settings so values left by an earlier run cannot change what the screens
        // show.
        QSettings().clear();
        PosLocaleController::instance()->useConfiguredCode(QStringLiteral("pt_PT"));
        PosApplication::loadBundledFonts();
        // The style must be chosen before any control is created.
        QQuickStyle::setStyle(QStringLiteral("Material"));
        ScriptedSoapServer::trustTestCa();
    }

    void init()
    {
        // The in-memory storage becomes the global instance before any code in this test reads
        // from it.
        m_storage = std::make_shared<MemorySecureStorage>();
        SecureStorage::setInstance(m_storage);
        m_server = std::make_unique<ScriptedSoapServer>();
        QVERIFY(m_server->listen());
        m_office = std::make_unique<FakeCloseOffice>(*m_server);
        m_engine = std::make_unique<QQmlApplicationEngine>();
        // Lets the engine resolve Quenda modules from the resources.
        m_engine->addImportPath(QStringLiteral("qrc:/"));
        m_window = std::make_unique<QQuickWindow>();
        m_window->resize(1164, 720); // the canvas at 1.2
        m_window->setColor(QColor("#1d2733"));
        QQmlComponent component(m_engine.get());
        // Creates the stack from inline QML and sizes it to the window. The window must be exposed
        // before taps and screenshots work.
        component.setData(kStackQml, QUrl());
        m_stack = qobject_cast<QQuickItem *>(component.create());
        QVERIFY2(m_stack, qPrintable(component.errorString()));
        m_stack->setParentItem(m_window->contentItem());
        m_stack->setSize(m_window->size());
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    // Tears down in dependency order: the stack, then the window, the engine, the office and
    // finally the server. The warning check runs last, so warnings logged during teardown also
    // fail the test.
    void cleanup()
    {
        delete m_stack;
        m_stack = nullptr;
        m_window.reset();
        m_engine.reset();
        m_office.reset();
        m_server.reset();
        QVERIFY2(test::MessageCollector::warnings().isEmpty(),
                 qPrintable(test::MessageCollector::warnings().join(u'\n')));
    }

    // A ticket of two waters and a steak at table 05 of a restaurant terminal.
    ClassicPaymentInputs screenInputs() const
    {
        // The total of 1450 cents is 2 × 1.00 for the waters plus 12.50 for the steak.
        ClassicPaymentInputs inputs;
        inputs.session = session();
        inputs.ticketNumber = QStringLiteral("501");
        inputs.total = Money::fromCents(1450);
        // The tuples give reference, quantity, unit price and line total, in that order.
        for (const auto &[reference, quantity, price, total] :
             {std::tuple{"AGUA", "2", "1.00", "2.00"}, std::tuple{"BIFE", "1", "12.50", "12.50"}}) {
            LinhaPos line;
            line.referencia = QString::fromLatin1(reference);
            line.descricao = QString::fromLatin1(reference) == u"AGUA" ? QStringLiteral("Água 0,5 l")
                                                                       : QStringLiteral("Bife grelhado");
            line.quantidade = QString::fromLatin1(quantity);
            line.valor = QString::fromLatin1(price);
            line.valorLinhaTotal = QString::fromLatin1(total);
            line.percentagemImposto = QStringLiteral("23");
            inputs.lines.append(line);
        }
        inputs.position = QStringLiteral("05");
        inputs.positionLabel = QStringLiteral("Posição");
        inputs.defaultSeller = QStringLiteral("caixa@tasca");
        inputs.defaultWarehouse = QStringLiteral("1");
        inputs.companyDocumentType = QStringLiteral("VB");
        inputs.companyCountry = QStringLiteral("PT");
        inputs.brand = QStringLiteral("tolvek");
        // Asks for "Juntar mesas" to be shown. The screen test still expects it hidden because it
        // sets no join actions.
        inputs.joinTablesShown = true;
        inputs.userName = QStringLiteral("caixa");
        return inputs;
    }

    void screenDrivesItsState()
    {
        const ClassicPaymentInputs inputs = screenInputs();
        ClassicPaymentState state;
        // Series are loaded before the screen is pushed, so it opens with them in place.
        state.open(inputs, {}, {});
        state.start();
        QTRY_VERIFY(!state.seriesLoading());

        // The screen gets a pointer to a state that lives on this function's stack; the test
        // returns only after the screen is popped.
        push(QStringLiteral("qrc:/Quenda/Payment/ClassicPaymentScreen.qml"),
             {{QStringLiteral("paymentState"), QVariant::fromValue(&state)}});
        waitForStack(2);
        QTRY_COMPARE(item("payment-warehouse")->property("count").toInt(), 1);
        QCOMPARE(text("payment-amount-display"), QStringLiteral("14,50"));
        QCOMPARE(text("payment-total"), QStringLiteral("14,50 €"));
        QVERIFY(item("documentType-simplified")->property("selected").toBool());
        QVERIFY(item("payment-N")->property("selected").toBool());
        QVERIFY(item("payment-position")->isVisible());
        // Without a join action (a counter, an order card) only "Parcial" is offered.
        QVERIFY(item("partialButton")->isVisible() && item("partialButton")->isEnabled());
        QVERIFY(!item("joinTablesButton")->isVisible());
        QVERIFY(test::saveScreenshot(m_window.get(), QStringLiteral("payment/payment_screen")));

        // The keypad and a payment part.
        tap("key-5");
        // Typing 5 leaves 14,50 − 5 = 9,50 still to pay.
        QCOMPARE(text("payment-amount-display"), QStringLiteral("5"));
        QCOMPARE(text("payment-missing"), QStringLiteral("9,50 €"));
        // Confirming less than the total adds a payment part and puts the remaining 9,50 back on
        // the display.
        tap("insertClose");
        QTRY_VERIFY(item("payment-part-0"));
        QCOMPARE(text("payment-amount-display"), QStringLiteral("9,50"));
        QCOMPARE(state.paymentParts().size(), 1);
        tap("payment-V");
        QVERIFY(item("payment-V")->property("selected").toBool());
        QVERIFY(test::saveScreenshot(m_window.get(), QStringLiteral("payment/payment_screen_part")));

        // A delivery note: no keypad, nothing to pay.
        tap("documentType-deliveryNote");
        // Switching to a delivery note hides the keypad, shows 0,00 and drops the payment part
        // added above.
        QVERIFY(!item("paymentKeypad")->isVisible());
        QCOMPARE(text("payment-amount-display"), QStringLiteral("0,00"));
        QVERIFY(!item("payment-part-0"));

        // A credit note shows its origin fields instead of notes and discount.
        tap("documentType-creditNote");
        QTRY_VERIFY(item("creditNoteBox")->isVisible());
        QVERIFY(!item("notesBox")->isVisible());
        QVERIFY(!item("discount-percent")->isVisible());
        QVERIFY(item("credit-note-original-series")->isVisible());
        QCOMPARE(item("credit-note-original-type")->property("displayText").toString(),
                 QStringLiteral("Selecione o tipo de documento"));
        // Focuses the origin series field so the key click below types into it and reaches the
        // state.
        tap("credit-note-original-series");
        QTest::keyClick(m_window.get(), 'A');
        QCOMPARE(state.originSeries(), QStringLiteral("A"));
        QVERIFY(test::saveScreenshot(m_window.get(), QStringLiteral("payment/payment_screen_credit_note")));

        // Back to a simplified invoice paid by card: finishing closes the screen with the request.
        tap("documentType-simplified");
        // Changing the document type reloads the series; paying before that finishes would race
        // it.
        QTRY_VERIFY(!state.seriesLoading());
        tap("payment-V");
        tap("insertClose");
        waitForStack(1);
        // The request carries the amount as "14.50" with a dot, while the screen shows "14,50".
        const std::optional<ClassicPaymentRequest> request = QCoro::waitFor(state.result());
        QVERIFY(request);
        QCOMPARE(request->documentType, QStringLiteral("VB"));
        QCOMPARE(request->paymentType, QStringLiteral("V"));
        QCOMPARE(request->amount, QStringLiteral("14.50"));
    }

    // "Parcial" opens the line picker over the payment screen; the picked water is what is paid, and
    // "Parcial" shows selected. "Juntar mesas" lists the other table with its amount; ticking it and
    // joining makes its ticket part of this one.
    void partialAndJoinOnScreen()
    {
        ClassicPaymentState state;
        state.open(screenInputs(), {}, {});
        QStringList joined;
        // Offers one other table: ticket 602 at position 6 with 4,50 open.
        ClassicPaymentState::JoinCandidatesLoader candidates = []() -> QCoro::Task<QList<ClassicJoinCandidate>> {
            co_return QList<ClassicJoinCandidate>{{QStringLiteral("602"), QStringLiteral("6"), Money::fromCents(450)}};
        };
        // Records the tickets asked for and returns the current lines plus a 4.50 wine. The new
        // total is 1450 + 450 = 1900 cents.
        ClassicPaymentState::JoinAction join = [&joined, &state](QStringList tickets) -> QCoro::Task<ClassicTicketAmounts> {
            joined = tickets;
            QList<LinhaPos> lines = state.currentLines();
            LinhaPos wine = lines.constLast();
            wine.referencia = QStringLiteral("VINHO");
            wine.descricao = QStringLiteral("Vinho da casa");
            wine.valor = QStringLiteral("4.50");
            wine.valorLinhaTotal = QStringLiteral("4.50");
            lines.append(wine);
            co_return ClassicTicketAmounts{Money::fromCents(1900), lines};
        };
        state.setJoinActions(candidates, join);
        state.start();
        QTRY_VERIFY(!state.seriesLoading());
        push(QStringLiteral("qrc:/Quenda/Payment/ClassicPaymentScreen.qml"),
             {{QStringLiteral("paymentState"), QVariant::fromValue(&state)}});
        waitForStack(2);

        tap("partialButton");
        waitForStack(3);
        QVERIFY(item("partialCloseScreen"));
        QCOMPARE(text("partialTitle"), QStringLiteral("Emissão parcial do talão 501"));
        // "Continuar pagamento" stays disabled until something is picked.
        QVERIFY(!item("continuePayment")->isEnabled());
        QQuickItem *lines = item("partialLines");
        QTRY_VERIFY(test::findItem(lines, QStringLiteral("partialPlus")));
        // The first plus button belongs to the first line, the water: one unit at 1,00 leaves
        // 14,50 − 1,00 = 13,50 open.
        test::clickCentre(m_window.get(), test::findItem(lines, QStringLiteral("partialPlus")));
        QCOMPARE(text("partialPicked"), QStringLiteral("1 de 2"));
        QCOMPARE(text("partialSelectedAmount"), QStringLiteral("1,00 €"));
        QCOMPARE(text("partialRemainsOpen"), QStringLiteral("13,50 €"));
        QVERIFY(test::saveScreenshot(m_window.get(), QStringLiteral("payment/partial_close_picker")));
        // Continuing pops the picker and returns to the payment screen, now priced at the picked
        // 1,00.
        tap("continuePayment");
        waitForStack(2);
        QCOMPARE(text("payment-total"), QStringLiteral("1,00 €"));
        QCOMPARE(text("payment-amount-display"), QStringLiteral("1,00"));
        QVERIFY(item("partialButton")->property("selected").toBool());
        QCOMPARE(state.lineList().size(), 1); // the summary lists what is paid now

        tap("joinTablesButton");
        // The dialog is looked up as a QObject child of the payment screen rather than through
        // item().
        QObject *dialog = item("classicPaymentScreen")->findChild<QObject *>(QStringLiteral("joinDialog"));
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->property("opened").toBool());
        QTRY_VERIFY(test::findItem(item("joinCandidates"), QStringLiteral("joinCandidate")));
        // Joining stays disabled until a candidate is ticked.
        QVERIFY(!item("joinConfirm")->isEnabled());
        QVERIFY(test::saveScreenshot(m_window.get(), QStringLiteral("payment/join_tables_dialog")));
        test::clickCentre(m_window.get(), test::findItem(item("joinCandidates"), QStringLiteral("joinCandidate")));
        QTRY_VERIFY(item("joinConfirm")->isEnabled());
        tap("joinConfirm");
        QTRY_COMPARE(joined, QStringList{QStringLiteral("602")});
        // After the join the total is 14,50 + 4,50 = 19,00, and the earlier partial pick is no
        // longer selected.
        QTRY_COMPARE(text("payment-total"), QStringLiteral("19,00 €"));
        QCOMPARE(text("payment-amount-display"), QStringLiteral("19,00"));
        QVERIFY(!item("partialButton")->property("selected").toBool());
        state.back();
        waitForStack(1);
        // The screens are gone before the state they show.
        QTRY_VERIFY(!item("classicPaymentScreen") && !item("partialCloseScreen"));
    }

    // "Fechar" on the sales screen: the payment screen opens on the stack, finishing it closes the ticket,
    // and the issued document's preview follows; the close ends when the preview is left.
    void closeFlowOnAStack()
    {
        // The fake office opens a ticket at table 5 with the same two waters and steak as
        // screenInputs().
        m_office->open(QStringLiteral("5"), {{QStringLiteral("AGUA"), QStringLiteral("Água 0,5 l"), 2, 1.00},
                                             {QStringLiteral("BIFE"), QStringLiteral("Bife grelhado"), 1, 12.50}});
        ClassicWorkspaceState workspace;
        workspace.setSession(session());
        workspace.setTerminal(PosTerminal::restaurante);
        // Start-up and opening position 5 are awaited synchronously, so the workspace holds the
        // ticket before the flow starts.
        QCoro::waitFor(workspace.startTask());
        QCoro::waitFor(workspace.applyPositionTask(QStringLiteral("5")));

        QQmlComponent component(m_engine.get());
        // The flow is built from inline QML with the workspace and the test's stack as its initial
        // properties.
        component.setData("import Quenda.Payment\nClassicCloseFlow {}", QUrl());
        std::unique_ptr<QObject> flow(
            component.createWithInitialProperties({{QStringLiteral("workspace"), QVariant::fromValue(&workspace)},
                                                   {QStringLiteral("stack"), QVariant::fromValue(m_stack)}}));
        QVERIFY2(flow, qPrintable(component.errorString()));
        QSignalSpy issued(flow.get(), SIGNAL(documentIssued(QVariant)));

        // Starting the flow pushes the payment screen onto the stack.
        QMetaObject::invokeMethod(flow.get(), "close");
        waitForStack(2);
        QVERIFY(item("classicPaymentScreen"));
        QTRY_VERIFY(item("insertClose")->isEnabled());
        // Waits until the screen is usable and its series are loaded before finishing the payment.
        QTRY_COMPARE(item("payment-series")->property("count").toInt(), 1);
        tap("insertClose");

        // Waits longer than the default five seconds of QTRY for the preview to appear.
        QTRY_VERIFY_WITH_TIMEOUT(item("invoicePreviewScreen"), 15000);
        // The preview sits at depth 2, so it has taken the payment screen's place.
        waitForStack(2);
        QCOMPARE(issued.size(), 1);
        const PosInvoice invoice = issued.constFirst().constFirst().value<PosInvoice>();
        QCOMPARE(invoice.atcud.value_or(QString()), QStringLiteral("AAJFJ7KZ-41"));
        // The flow keeps running while the preview is shown, and the workspace no longer holds a
        // ticket.
        QVERIFY(flow->property("running").toBool());
        QVERIFY(workspace.ticketNumber().isEmpty());
        QVERIFY(test::saveScreenshot(m_window.get(), QStringLiteral("payment/close_flow_preview")));

        // Leaving the preview ends the flow and leaves the workspace idle.
        QMetaObject::invokeMethod(m_stack, "popScreen");
        waitForStack(1);
        QTRY_VERIFY(!flow->property("running").toBool());
        QVERIFY(!workspace.busy());
    }

    // A split bill on the screens: "Parcial", the steak picked, "Continuar pagamento", paid; the
    // document's preview shows the steak alone, and the table stays open with the waters.
    void partialCloseFlowOnAStack()
    {
        m_office->open(QStringLiteral("5"), {{QStringLiteral("AGUA"), QStringLiteral("Água 0,5 l"), 2, 1.00},
                                             {QStringLiteral("BIFE"), QStringLiteral("Bife grelhado"), 1, 12.50}});
        ClassicWorkspaceState workspace;
        workspace.setSession(session());
        workspace.setTerminal(PosTerminal::restaurante);
        QCoro::waitFor(workspace.startTask());
        QCoro::waitFor(workspace.applyPositionTask(QStringLiteral("5")));
        // Kept so the test can check that a different ticket holds what stays open.
        const QString ticket = workspace.ticketNumber();

        QQmlComponent component(m_engine.get());
        component.setData("import Quenda.Payment\nClassicCloseFlow {}", QUrl());
        std::unique_ptr<QObject> flow(
            component.createWithInitialProperties({{QStringLiteral("workspace"), QVariant::fromValue(&workspace)},
                                                   {QStringLiteral("stack"), QVariant::fromValue(m_stack)}}));
        QVERIFY2(flow, qPrintable(component.errorString()));
        QSignalSpy issued(flow.get(), SIGNAL(documentIssued(QVariant)));

        QMetaObject::invokeMethod(flow.get(), "close");
        waitForStack(2);
        QTRY_COMPARE(item("payment-series")->property("count").toInt(), 1);
        tap("partialButton");
        waitForStack(3);
        // There is one plus button for each line, in ticket order: the waters, then the steak.
        const QList<QQuickItem *> plus = test::findItems(item("partialLines"), QStringLiteral("partialPlus"));
        QCOMPARE(plus.size(), 2);
        test::clickCentre(m_window.get(), plus.constLast()); // the steak
        tap("continuePayment");
        waitForStack(2);
        // Only the picked steak is charged on the payment screen.
        QCOMPARE(text("payment-total"), QStringLiteral("12,50 €"));
        QVERIFY(test::saveScreenshot(m_window.get(), QStringLiteral("payment/partial_close_payment")));
        tap("insertClose");

        QTRY_VERIFY_WITH_TIMEOUT(item("invoicePreviewScreen"), 15000);
        waitForStack(2);
        QCOMPARE(issued.size(), 1);
        const PosInvoice invoice = issued.constFirst().constFirst().value<PosInvoice>();
        // The issued document holds only the steak, for 12,50.
        QCOMPARE(invoice.items.size(), 1);
        QCOMPARE(invoice.items.constFirst().reference, QStringLiteral("BIFE"));
        QCOMPARE(invoice.total, QStringLiteral("12,50"));
        QVERIFY(test::saveScreenshot(m_window.get(), QStringLiteral("payment/partial_close_preview")));
        // The waters stay open at the table, under the ticket that now holds them.
        QVERIFY(!workspace.ticketNumber().isEmpty() && workspace.ticketNumber() != ticket);
        // The two waters at 1,00 each stay open: 2,00.
        QCOMPARE(workspace.ticketPanel()->total().toText(), QStringLiteral("2,00"));

        // Popping the preview ends the flow.
        QMetaObject::invokeMethod(m_stack, "popScreen");
        waitForStack(1);
        QTRY_VERIFY(!flow->property("running").toBool());
    }
};

// Runs the tests under a GUI application, which the windows need.
QTEST_MAIN(TestPaymentScreen)
#include "tst_payment_screen.moc"
