// Stock bookings end to end against the reference back office, read back from its database: an
// entrance of three articles from supplier 100 and an inventory count through the stock screen's
// state, refusals shown as notices, a repeated request id booked once; and the workspace's barcode
// entry (one article inserted, none or several announced).
#include "backoffice_process.h"
#include "config/config_service.h"
#include "locale/pos_text.h"
#include "platform/secure_storage.h"
#include "sign_in_probe.h"
#include "soap/pos_service.h"
#include "stock/pos_stock_screen_state.h"
#include "stock/pos_stock_service.h"
#include "workspace/classic_workspace_state.h"

#include <QSettings>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

using namespace pos;

// Starts one back office for the whole run and signs in once as the stock user. It also opens a
// read-only SQLite connection named "readback" onto the back office's database file. Each slot
// then books through the client and reads the resulting rows back. QtTest runs the slots in
// declaration order.
class TestStockE2e : public QObject
{
    Q_OBJECT

    std::unique_ptr<BackofficeProcess> m_backoffice;
    // The session from the stock sign-in in initTestCase. Every slot except workspaceBarcode books
    // with it, and its company code filters the readback queries.
    GlobalData m_session;

    // One value of the back office's database.
    // The terminal kind the next sign-in is for.
    QVariant scalar(const QString &sql, const QVariantList &values = {})
    {
        // Looks up the connection opened in initTestCase by name, so this only reads data once
        // that slot has run.
        QSqlDatabase db = QSqlDatabase::database(QStringLiteral("readback"));
        QSqlQuery query(db);
        query.prepare(sql);
        // Values bind positionally to the ? placeholders, in the order given.
        for (const QVariant &value : values) {
            query.addBindValue(value);
        }
        // A failed query, or one with no row, gives an invalid QVariant. Callers then read 0 from
        // toLongLong or toInt, and isValid reports false.
        if (!query.exec() || !query.next()) {
            return {};
        }
        return query.value(0);
    }

    // Stock level of the reference in the session's company, in thousandths, so 1.5 units reads as
    // 1500. A missing stock_level row reads as 0.
    qint64 stockMilli(const QString &reference)
    {
        return scalar(QStringLiteral("SELECT qty_milli FROM stock_level WHERE company_code = ? AND reference = ?"),
                      {m_session.empresa, reference})
            .toLongLong();
    }

    // Finds the article as the screen does and books the first one found.
    void book(PosStockScreenState &state, const QString &reference)
    {
        // Blocks in a nested event loop until the same search the screen runs has answered.
        const QList<ProdutoPos> found = QCoro::waitFor(state.fetchProducts(reference));
        // If this check fails, only this helper returns. The test is marked failed, but the caller
        // carries on.
        QVERIFY2(!found.isEmpty(), qPrintable(reference));
        QCOMPARE(found.first().code, reference);
        // A refusal does not come back from this call. Callers check state.notice() and the stock
        // level instead.
        QCoro::waitFor(state.sendProductTask(found.first(), true));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Settings and secure storage start empty, in memory, before anything reads them. Stored
        // values from other runs therefore do not reach this session.
        QSettings().clear();
        SecureStorage::setInstance(std::make_shared<MemorySecureStorage>());
        m_backoffice = std::make_unique<BackofficeProcess>();
        // If the back office fails to start, its own output becomes the failure message.
        QVERIFY2(m_backoffice->start(), qPrintable(m_backoffice->output()));
        m_backoffice->configureClient();
        // The terminal kind is set before signing in. workspaceBarcode switches it to restaurante
        // and signs in again; it is the last slot, so no stock slot runs after that change.
        test::useTerminal(PosTerminal::stock);
        const test::SignInOutcome outcome = test::signIn(QStringLiteral("armazem"), QStringLiteral("stock-demo"));
        // An empty message means the sign-in succeeded.
        QVERIFY2(outcome.message.isEmpty(), qPrintable(outcome.message));
        m_session = outcome.session;
        // The demo user must pass the same level and flag rules that tst_stock_rules checks in its
        // access test.
        QVERIFY(stock::canUseStock(m_session));
        // The connection is opened read-only, so the checks cannot write to the back office's
        // data. Its name is the one scalar looks up.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("readback"));
        db.setDatabaseName(m_backoffice->dataDir() + QStringLiteral("/backoffice.sqlite"));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        QVERIFY(db.open());
    }

    void cleanupTestCase()
    {
        // The connection is removed before the back office process is destroyed.
        QSqlDatabase::removeDatabase(QStringLiteral("readback"));
        m_backoffice.reset();
    }

    // Entrance mode needs a supplier. Typed quantities are booked in thousandths and added to each
    // article's prior level: "12" gives 12000, "1,5" gives 1500 and "3" gives 3000.
    void entranceOfThreeArticles()
    {
        PosStockScreenState state;
        state.setSession(m_session);
        state.setMode(QStringLiteral("entrance"));
        // Counts closing questions. Each successful entrance booking raises one.
        QSignalSpy askClose(&state, &PosStockScreenState::closeDocumentsRequested);

        // Without a supplier nothing is sent.
        const qint64 arrozBefore = stockMilli(QStringLiteral("ARROZ1"));
        // The refused booking still searches and finds the article. Only the notice changes, and
        // the stock level stays where it was.
        book(state, QStringLiteral("ARROZ1"));
        QCOMPARE(state.notice(), uiText("stockSupplierRequired"));
        QCOMPARE(stockMilli(QStringLiteral("ARROZ1")), arrozBefore);

        // Spaces in the supplier text are dropped, so "1 0 0" reads back as "100". The screen test
        // types "1x00" and also reads back "100".
        state.setSupplierText(QStringLiteral("1 0 0"));
        QCOMPARE(state.supplierText(), QStringLiteral("100"));
        // Quantities are typed with the decimal comma, as a user would enter them.
        const QList<std::pair<QString, QString>> lines{{"ARROZ1", "12"}, {"MASSA1", "1,5"}, {"AZEITE", "3"}};
        QMap<QString, qint64> before;
        // Each article's level is taken just before its booking, so the final check holds whatever
        // earlier runs left in stock.
        for (const auto &[reference, quantity] : lines) {
            before[reference] = stockMilli(reference);
            state.setQuantityText(quantity);
            book(state, reference);
            QVERIFY2(state.notice().contains(QStringLiteral("sucesso")), qPrintable(state.notice()));
        }
        // Three questions, one per booking. The refused first attempt raised none; otherwise the
        // count would be 4.
        QCOMPARE(askClose.size(), 3);
        // Agreeing to close only produces the stockCloseUnavailable notice. The document is then
        // still found below with state 'A'.
        state.answerCloseDocuments(true);
        QCOMPARE(state.notice(), uiText("stockCloseUnavailable"));

        // All three lines went into one GRE document for entity 100. scalar returns the first id
        // found.
        const QVariant document = scalar(QStringLiteral("SELECT id FROM stock_document WHERE company_code = ? AND "
                                                        "doc_type = 'GRE' AND entity_code = 100 AND state = 'A'"),
                                         {m_session.empresa});
        QVERIFY(document.isValid());
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM stock_document_line WHERE document_id = ?"), {document})
                     .toInt(),
                 3);
        // Line quantities in thousandths: 12 becomes 12000, "1,5" becomes 1500 and 3 becomes 3000.
        const QMap<QString, qint64> booked{{"ARROZ1", 12000}, {"MASSA1", 1500}, {"AZEITE", 3000}};
        for (auto it = booked.cbegin(); it != booked.cend(); ++it) {
            QCOMPARE(scalar(QStringLiteral("SELECT qty_milli FROM stock_document_line WHERE document_id = ? AND "
                                           "reference = ?"),
                            {document, it.key()})
                         .toLongLong(),
                     it.value());
            // Each level rose by exactly the amount booked on its line.
            QCOMPARE(stockMilli(it.key()), before[it.key()] + it.value());
        }
    }

    void inventoryCount()
    {
        PosStockScreenState state;
        state.setSession(m_session);
        // A fresh state opens in inventory mode without any setMode call.
        QCOMPARE(state.mode(), QStringLiteral("inventory"));
        QSignalSpy askClose(&state, &PosStockScreenState::closeDocumentsRequested);
        state.setQuantityText(QStringLiteral("abc"));
        state.setGrossQuantityText(QStringLiteral("0"));
        // The chosen unit is stored on the document line and read back below as "Br".
        state.setUnit(QStringLiteral("Br"));
        book(state, QStringLiteral("LEITE"));
        // No closing question for a count: the notice says where the documents are closed.
        QCOMPARE(askClose.size(), 0);
        QCOMPARE(state.notice(), PosText::current().value(QStringLiteral("inventoryWebCloseAfterSend")));
        // An unreadable quantity counts as 1.
        QCOMPARE(stockMilli(QStringLiteral("LEITE")), 1000);
        // Count documents carry entity code 0. The line is reached through its document to filter
        // by company.
        QCOMPARE(scalar(QStringLiteral("SELECT l.unit FROM stock_document_line l JOIN stock_document d ON d.id = "
                                       "l.document_id WHERE d.company_code = ? AND d.entity_code = 0 AND l.reference = "
                                       "'LEITE'"),
                        {m_session.empresa})
                     .toString(),
                 QStringLiteral("Br"));

        // A quantity of 0 with a gross quantity of 0 is refused, unlike the unreadable "abc"
        // above. The level stays at 1000.
        state.setQuantityText(QStringLiteral("0"));
        state.setGrossQuantityText(QStringLiteral("0"));
        book(state, QStringLiteral("LEITE"));
        QCOMPARE(state.notice(), uiText("stockQuantityRequired"));
        QCOMPARE(stockMilli(QStringLiteral("LEITE")), 1000);
    }

    // Another company of the user: its articles without stock control are listed for an entrance,
    // hidden for a count, and refused when booked.
    void companySwitchAndInventoryFilter()
    {
        PosStockScreenState state;
        state.setSession(m_session);
        // The demo user has exactly two companies to choose from.
        QCOMPARE(state.companies().size(), 2);
        state.setMode(QStringLiteral("entrance"));
        state.setSupplierText(QStringLiteral("100"));
        // The supplier is both typed and chosen here, so the company switch below has something to
        // clear.
        state.chooseSupplier(QStringLiteral("100"), QStringLiteral("Distribuidora"));
        QSignalSpy searched(&state, &PosStockScreenState::searchingChanged);
        state.setSearchText(QStringLiteral("menu"));
        QTRY_COMPARE_WITH_TIMEOUT(searched.size(), 2, 5000); // after the pause: on, then off
        QVERIFY(state.productList().isEmpty());              // company 02 sells no menus
        // Switching company clears the supplier and runs the last search text again in the new
        // company.
        state.switchCompany(QStringLiteral("01"));
        QCOMPARE(state.company(), QStringLiteral("01"));
        QVERIFY(state.supplierText().isEmpty() && state.supplierName().isEmpty());
        // The switch searched again for the same text, in the new company.
        QTRY_VERIFY_WITH_TIMEOUT(!state.searching() && state.productList().size() == 3, 10000);
        // Only the notice's start is compared: activeCompany rendered with an empty company. The
        // company name that follows is left out.
        QVERIFY(state.notice().startsWith(uiText("activeCompany", {{QStringLiteral("company"), QString()}})));
        // The first result has stock control off. Entrance mode still lists it, with a subtitle
        // from stockFlagOff naming its code.
        QVERIFY(!state.productList().first().hasStockEnabled());
        QCOMPARE(state.products().first().toMap().value(QStringLiteral("subtitle")).toString(),
                 uiText("stockFlagOff", {{QStringLiteral("code"), state.productList().first().code}}));
        // sendProduct takes a list index. Booking an article without stock control ends in the
        // productNoStock notice instead of a booking.
        state.sendProduct(0);
        QVERIFY(state.notice().contains(stock::describe(state.productList().first())));
        QCOMPARE(state.notice(),
                 uiText("productNoStock", {{QStringLiteral("product"), stock::describe(state.productList().first())}}));
        // Switching to inventory empties the list at once. A new search for the same text finds
        // nothing, because counts hide articles without stock control.
        state.setMode(QStringLiteral("inventory"));
        QVERIFY(state.productList().isEmpty());
        QCoro::waitFor(state.fetchProducts(QStringLiteral("menu")));
        QVERIFY(state.productList().isEmpty());
        QCOMPARE(state.notice(), uiText("noProductsFound"));

        // A count in the company chosen lands in that company's stock.
        const QList<ProdutoPos> found = QCoro::waitFor(state.fetchProducts(QStringLiteral("COLA")));
        QCOMPARE(found.size(), 1);
        // "33" is booked as 33000 thousandths. The query names company '01' directly rather than
        // taking it from m_session.
        state.setQuantityText(QStringLiteral("33"));
        QCoro::waitFor(state.sendProductTask(found.first(), false));
        QCOMPARE(scalar(QStringLiteral("SELECT qty_milli FROM stock_level WHERE company_code = '01' AND reference = "
                                       "'COLA'"))
                     .toLongLong(),
                 33000);
    }

    void refusalIsANotice()
    {
        PosStockScreenState state;
        state.setSession(m_session);
        state.setMode(QStringLiteral("entrance"));
        // The back office refuses supplier 99999.
        state.setSupplierText(QStringLiteral("99999"));
        const qint64 before = stockMilli(QStringLiteral("ATUM"));
        // book itself passes here, because the search succeeds and only the send is refused.
        book(state, QStringLiteral("ATUM"));
        // The refusal becomes the stockSendFailed notice, naming the article by its description.
        QCOMPARE(state.notice(),
                 uiText("stockSendFailed", {{QStringLiteral("product"), QStringLiteral("Atum em óleo")}}));
        // The sending flag is cleared after a failure too.
        QVERIFY(!state.sending());
        QCOMPARE(stockMilli(QStringLiteral("ATUM")), before);
    }

    void repeatedRequestBooksOnce()
    {
        // One request id is reused for both calls.
        const QString comId = PosService::newComId(m_session);
        const qint64 before = stockMilli(QStringLiteral("FARINH"));
        for (int i = 0; i < 2; ++i) {
            // Both calls send identical arguments. "4" is booked as 4000 thousandths.
            const std::optional<QString> answer = QCoro::waitFor(PosStockService::saveStock(
                m_session, comId, QStringLiteral("100"), QStringLiteral("0"), QStringLiteral("4"),
                QStringLiteral("Entrance"), QStringLiteral("FARINH"), QStringLiteral("Un")));
            // The repeated call is not reported as a failure either.
            QVERIFY(!PosStockService::failed(answer));
        }
        // Stock rose by 4000 once, not by 8000, and only one line carries the request id.
        QCOMPARE(stockMilli(QStringLiteral("FARINH")), before + 4000);
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM stock_document_line WHERE comid = ?"), {comId}).toInt(),
                 1);
    }

    void workspaceBarcode()
    {
        // Signs in again as a restaurant cashier with its own session. m_session is left
        // untouched.
        test::useTerminal(PosTerminal::restaurante);
        const test::SignInOutcome outcome = test::signIn(QStringLiteral("caixa"), QStringLiteral("caixa-demo"));
        QVERIFY2(outcome.message.isEmpty(), qPrintable(outcome.message));
        ClassicWorkspaceState state;
        state.setSession(outcome.session);
        state.setTerminal(PosTerminal::restaurante);
        // The workspace is started and position "8" applied before the spies connect, so signals
        // from setup are not counted.
        QCoro::waitFor(state.startTask());
        QCoro::waitFor(state.applyPositionTask(QStringLiteral("8")));
        QSignalSpy notices(&state, &ClassicWorkspaceState::noticeRequested);
        QSignalSpy queued(&state, &ClassicWorkspaceState::articleQueued);

        // Surrounding spaces are trimmed. The code resolves to the single article COLA, which is
        // queued with no notice.
        QCoro::waitFor(state.insertBarcodeTask(QStringLiteral(" 560123400003 "), QString()));
        QCOMPARE(queued.size(), 1);
        // The first argument of the first articleQueued emission is the article reference.
        QCOMPARE(queued.constFirst().constFirst().toString(), QStringLiteral("COLA"));
        QVERIFY(notices.isEmpty());

        // One code matches several articles and the other matches none. Each gives a notice and
        // neither queues anything.
        QCoro::waitFor(state.insertBarcodeTask(QStringLiteral("5601234999990"), QString()));
        QCoro::waitFor(state.insertBarcodeTask(QStringLiteral("9999999999994"), QString()));
        QCOMPARE(queued.size(), 1);
        QCOMPARE(notices.size(), 2);
        // Notice arguments are title then text. The first notice belongs to the code with several
        // matches.
        QCOMPARE(notices.at(0).at(0).toString(), QStringLiteral("Código de barras"));
        QCOMPARE(notices.at(0).at(1).toString(),
                 QStringLiteral("Existe mais do que um artigo para este código de barras."));
        QCOMPARE(notices.at(1).at(1).toString(),
                 QStringLiteral("Nenhum artigo encontrado para este código de barras."));
    }
};

// The GUI-less main is enough here, because only state objects are driven.
QTEST_GUILESS_MAIN(TestStockE2e)
#include "tst_stock_e2e.moc"
