// The whole till under the faults of restaurant Wi-Fi, against the reference back office over TLS on
// loopback: a burst of taps with slow and lost answers, server errors and broken answers, a back
// office restarted in the middle of a sale, an expired session, two terminals on one table, and
// hostile text on the wire. Each scenario ends by reading the back office's own database: no lost
// tap, no document issued twice, and the sale can always be finished.
#include "backoffice_process.h"
#include "fake_close_screens.h"
#include "locale/pos_locale_controller.h"
#include "locale/pos_text.h"
#include "payment/classic_close_sequence.h"
#include "payment/pos_close_attempt_store.h"
#include "payment/pos_close_record_file.h"
#include "payment/pos_close_service.h"
#include "payment/pos_partial_close.h"
#include "platform/secure_storage.h"
#include "sign_in_probe.h"
#include "soap/pos_error.h"
#include "soap/pos_service.h"
#include "soap/pos_session_navigation.h"

#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

using namespace pos;

namespace {

const QStringList kMenu{QStringLiteral("AGUA"), QStringLiteral("COLA"), QStringLiteral("CAFE"),
                        QStringLiteral("LARANJ")};

ClassicArticle article(const QString &reference)
{
    return ClassicArticle{reference, {}, {}, std::nullopt};
}

} // namespace

class TestFaultSuite : public QObject
{
    Q_OBJECT

    std::unique_ptr<BackofficeProcess> m_backoffice;
    GlobalData m_session;
    QString m_company;

    // The back office's database, read as it is now (a connection of its own, read-only).
    QSqlQuery query(const QString &sql, const QVariantList &values = {}) const
    {
        const QString name = QStringLiteral("faults-db");
        QSqlDatabase db = QSqlDatabase::contains(name) ? QSqlDatabase::database(name)
                                                       : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        if (!db.isOpen()) {
            db.setDatabaseName(m_backoffice->dataDir() + QStringLiteral("/backoffice.sqlite"));
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000"));
            db.open();
        }
        QSqlQuery q(db);
        q.prepare(sql);
        for (const QVariant &value : values) {
            q.addBindValue(value);
        }
        if (!q.exec()) {
            qWarning() << "query failed:" << sql;
        }
        return q;
    }

    // The references of the open ticket at a table, in the order they were booked.
    QStringList openLines(int table) const
    {
        QSqlQuery q = query(QStringLiteral("SELECT l.reference FROM ticket_line l JOIN ticket t ON t.id = l.ticket_id "
                                           "WHERE t.company_code = ? AND t.table_no = ? AND t.state = 'A' AND "
                                           "t.cancelled = 0 AND l.parent_doc_line_no IS NULL ORDER BY l.line_no"),
                            {m_company, table});
        QStringList out;
        while (q.next()) {
            out << q.value(0).toString();
        }
        return out;
    }

    // The references of every document issued for tickets of a table since a document id.
    QStringList documentLines(int table, qint64 afterDocument) const
    {
        QSqlQuery q = query(QStringLiteral("SELECT dl.reference FROM document_line dl JOIN document d ON d.id = "
                                           "dl.document_id WHERE d.company_code = ? AND d.table_no = ? AND d.id > ? "
                                           "AND dl.parent_doc_line_no IS NULL ORDER BY d.id, dl.line_no"),
                            {m_company, table, afterDocument});
        QStringList out;
        while (q.next()) {
            out << q.value(0).toString();
        }
        return out;
    }

    qint64 lastDocument() const
    {
        QSqlQuery q = query(QStringLiteral("SELECT COALESCE(MAX(id), 0) FROM document"));
        return q.next() ? q.value(0).toLongLong() : -1;
    }

    int documentsOfTicket(const QString &ticket) const
    {
        QSqlQuery q = query(QStringLiteral("SELECT COUNT(*) FROM document WHERE ticket_id = ?"), {ticket.toLongLong()});
        return q.next() ? q.value(0).toInt() : -1;
    }

    std::unique_ptr<ClassicWorkspaceState> workspaceAt(const QString &table) const
    {
        return workspaceAtTable(m_session, table, {});
    }

    // Waits until every tap has had its answer (or its failure), then reads the ticket again.
    static void settle(ClassicWorkspaceState &workspace, int timeoutMs = 90000)
    {
        QTRY_VERIFY_WITH_TIMEOUT(workspace.pendingMutations() == 0, timeoutMs);
        QCoro::waitFor(workspace.ticket());
    }

    static QStringList displayed(const ClassicWorkspaceState &workspace)
    {
        QStringList out;
        for (const LinhaPos &line : workspace.rawLines()) {
            out << line.referencia;
        }
        return out;
    }

    static QMap<QString, int> counted(const QStringList &references)
    {
        QMap<QString, int> out;
        for (const QString &reference : references) {
            ++out[reference];
        }
        return out;
    }

    // Closes the workspace's ticket in cash with the whole amount; true when a document was shown.
    static bool closeInCash(ClassicWorkspaceState &workspace, FakeCloseScreens &screens)
    {
        PaymentStep cash;
        screens.steps = {cash, cash};
        ClassicCloseSequence sequence(&workspace, &screens);
        QCoro::waitFor(sequence.close(false));
        return !screens.documents.isEmpty();
    }

    void signIn()
    {
        const test::SignInOutcome outcome = test::signIn(QStringLiteral("caixa"), QStringLiteral("caixa-demo"));
        QVERIFY2(outcome.message.isEmpty(), qPrintable(outcome.message));
        m_session = outcome.session;
        m_company = m_session.empresa;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QSettings().clear();
        PosLocaleController::instance()->useConfiguredCode(QStringLiteral("pt_PT"));
        SecureStorage::setInstance(std::make_shared<MemorySecureStorage>());
        QFile::remove(PosCloseRecordFile::path());
        m_backoffice = std::make_unique<BackofficeProcess>();
        QVERIFY2(m_backoffice->start(), qPrintable(m_backoffice->output()));
        m_backoffice->configureClient();
        signIn();
    }

    void cleanup() { QVERIFY(m_backoffice->clearFaults()); }

    void cleanupTestCase() { m_backoffice.reset(); }

    // Fifty taps at once while every answer takes 0 to 500 ms and about one in ten is lost after the
    // server booked it: the server holds exactly the taps, in order; the screen shows what the server
    // holds; the operator was told that answers were missing.
    void tapBurstWithSlowAndLostAnswers()
    {
        QVERIFY(m_backoffice->addFaults(QStringLiteral("POS.Insert=latency:0-500\nPOS.Insert=drop%10")));
        auto workspace = workspaceAt(QStringLiteral("41"));
        QSignalSpy told(workspace.get(), &ClassicWorkspaceState::snackRequested);
        QStringList taps;
        for (int i = 0; i < 50; ++i) {
            taps << kMenu.at((i * 7 + i / 3) % kMenu.size());
            workspace->insert(article(taps.constLast()));
        }
        settle(*workspace);
        QCOMPARE(openLines(41), taps);
        QCOMPARE(counted(displayed(*workspace)), counted(taps));
        QVERIFY2(!told.isEmpty(), "no lost answer was reported");
        QCOMPARE(told.constFirst().constFirst().toString(),
                 QStringLiteral("Sem confirmação do Soap_Mob. Atualize o talão antes de repetir."));

        // And the table closes into one document holding all of them.
        QVERIFY(m_backoffice->clearFaults());
        const qint64 before = lastDocument();
        FakeCloseScreens screens;
        QVERIFY2(closeInCash(*workspace, screens), qPrintable(workspace->statusText()));
        QCOMPARE(documentLines(41, before), taps);
    }

    // Refusals, broken answers, a server that does not answer in time and one that restarts in the
    // middle of the sale: each failure is told in words, nothing crashes, nothing is booked twice, and
    // the sale is finished once the server is back.
    void serverFailuresDuringASale()
    {
        auto workspace = workspaceAt(QStringLiteral("42"));
        QStringList booked;

        QVERIFY(m_backoffice->addFaults(QStringLiteral("POS.Insert=http500*1")));
        workspace->insert(article(QStringLiteral("AGUA")));
        settle(*workspace);
        QCOMPARE(workspace->statusText(), QStringLiteral("O Soap_Mob devolveu um erro."));
        QCOMPARE(openLines(42), booked);

        QVERIFY(m_backoffice->addFaults(QStringLiteral("POS.Insert=malformed*1")));
        workspace->insert(article(QStringLiteral("COLA")));
        booked << QStringLiteral("COLA"); // applied, its answer broken
        QTRY_VERIFY_WITH_TIMEOUT(workspace->pendingMutations() == 0, 30000);
        QVERIFY(!workspace->statusText().isEmpty());

        // An answer cut short on the wire (the whole length announced, half of it sent): applied, and
        // the operator is told the answer is missing.
        QVERIFY(m_backoffice->addFaults(QStringLiteral("POS.Insert=truncated*1")));
        workspace->insert(article(QStringLiteral("CAFE")));
        booked << QStringLiteral("CAFE");
        QTRY_VERIFY_WITH_TIMEOUT(workspace->pendingMutations() == 0, 30000);
        QCOMPARE(workspace->statusText(), QStringLiteral("Sem confirmação do Soap_Mob. Atualize o talão antes de repetir."));

        // The ticket read with a broken answer: told, and the next read is right.
        QVERIFY(m_backoffice->addFaults(QStringLiteral("POS.Get=malformed*1\nPOS.Lines=malformed*1")));
        QCoro::waitFor(workspace->run([ws = workspace.get()]() -> QCoro::Task<void> { co_await ws->ticket(); }));
        QVERIFY(!workspace->statusText().isEmpty());
        QCoro::waitFor(workspace->ticket());
        QCOMPARE(displayed(*workspace), booked);

        // No answer within the time limit: the tap is reported, and it was booked (the server was slow,
        // not down).
        QVERIFY(m_backoffice->addFaults(QStringLiteral("POS.Insert=latency:26000*1")));
        workspace->insert(article(QStringLiteral("CAFE")));
        booked << QStringLiteral("CAFE");
        QTRY_VERIFY_WITH_TIMEOUT(workspace->pendingMutations() == 0, 40000);
        QCOMPARE(workspace->statusText(), QStringLiteral("Sem confirmação do Soap_Mob. Atualize o talão antes de repetir."));

        // The back office restarts: the taps in between fail with a message, the session is gone with
        // the old process, and after signing in again the sale goes on and closes.
        m_backoffice->stop();
        workspace->insert(article(QStringLiteral("LARANJ")));
        QTRY_VERIFY_WITH_TIMEOUT(workspace->pendingMutations() == 0, 30000);
        QVERIFY(!workspace->statusText().isEmpty());
        QVERIFY2(m_backoffice->start(), qPrintable(m_backoffice->output()));
        m_backoffice->configureClient();
        signIn();
        workspace = workspaceAt(QStringLiteral("42"));
        QCOMPARE(displayed(*workspace), booked);
        workspace->insert(article(QStringLiteral("AGUA")));
        booked << QStringLiteral("AGUA");
        settle(*workspace);
        QCOMPARE(openLines(42), booked);
        const qint64 before = lastDocument();
        FakeCloseScreens screens;
        QVERIFY2(closeInCash(*workspace, screens), qPrintable(workspace->statusText()));
        QCOMPARE(documentLines(42, before), booked);
    }

    // The session expires in the middle of a burst: one warning for the whole burst, the way back to
    // sign-in (the sales screen goes away), and after signing in again nothing is booked twice.
    void sessionExpiresDuringABurst()
    {
        auto workspace = workspaceAt(QStringLiteral("43"));
        workspace->insert(article(QStringLiteral("AGUA")));
        settle(*workspace);
        PosSessionNavigation *navigation = PosSessionNavigation::instance();
        QSignalSpy warnings(navigation, &PosSessionNavigation::expiredWarningRequested);
        QSignalSpy resets(navigation, &PosSessionNavigation::resetNavigation);
        // The root view's part: the operator taps OK on the warning, and the sales screen is left.
        const QMetaObject::Connection acknowledge = connect(
            navigation, &PosSessionNavigation::expiredWarningRequested, navigation,
            [navigation] { QTimer::singleShot(100, navigation, &PosSessionNavigation::acknowledgeExpiredWarning); },
            Qt::QueuedConnection);
        ClassicWorkspaceState *screen = workspace.release();
        const QMetaObject::Connection leave = connect(navigation, &PosSessionNavigation::resetNavigation, screen,
                                                      &QObject::deleteLater);
        QVERIFY(m_backoffice->addFaults(QStringLiteral("POS.Insert=latency:100\nPOS.Insert=expired\nPOS.Get=expired\n"
                                                       "POS.Lines=expired")));
        for (int i = 0; i < 6; ++i) {
            screen->insert(article(kMenu.at(i % kMenu.size())));
        }
        QTRY_VERIFY_WITH_TIMEOUT(!resets.isEmpty(), 30000);
        QTest::qWait(1500); // anything still on its way would warn again now
        disconnect(acknowledge);
        disconnect(leave);
        QCOMPARE(warnings.size(), 1);
        QCOMPARE(resets.size(), 1);
        QCOMPARE(resets.constFirst().constFirst().toString(), PosSessionNavigation::loginRoute());

        QVERIFY(m_backoffice->clearFaults());
        QCOMPARE(openLines(43), QStringList{QStringLiteral("AGUA")});
        signIn();
        workspace = workspaceAt(QStringLiteral("43"));
        QCOMPARE(displayed(*workspace), QStringList{QStringLiteral("AGUA")});
        workspace->insert(article(QStringLiteral("CAFE")));
        settle(*workspace);
        QCOMPARE(openLines(43), (QStringList{QStringLiteral("AGUA"), QStringLiteral("CAFE")}));
    }

    // The close's answer lost, or cut short on the wire, after the back office issued the document: the
    // operator sees that document or closes again, and either way there is exactly one document, no
    // pending close left and a free table.
    void closeAnswerLost_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("table");
        QTest::newRow("dropped") << QStringLiteral("POS.Close=drop*1") << QStringLiteral("53");
        QTest::newRow("cut short") << QStringLiteral("POS.Close=truncated*1") << QStringLiteral("54");
    }
    void closeAnswerLost()
    {
        QFETCH(QString, fault);
        QFETCH(QString, table);
        auto workspace = workspaceAt(table);
        workspace->insert(article(QStringLiteral("AGUA")));
        workspace->insert(article(QStringLiteral("COLA")));
        settle(*workspace);
        const QString ticket = workspace->ticketNumber();
        QVERIFY(!ticket.isEmpty());

        QVERIFY(m_backoffice->addFaults(fault));
        FakeCloseScreens first;
        if (!closeInCash(*workspace, first)) {
            QVERIFY(!workspace->statusText().isEmpty());
            FakeCloseScreens again;
            QVERIFY2(closeInCash(*workspace, again), qPrintable(workspace->statusText()));
        }
        QCOMPARE(documentsOfTicket(ticket), 1);
        QVERIFY(!PosCloseRecordFile::all().contains(PosCloseAttemptStore::key(m_session, ticket)));
        QVERIFY(workspaceAt(table)->ticketNumber().isEmpty());
    }

    // A terminal switched off while its close is on the way (the back office booked it and answers
    // late): started again, the table is free, there is exactly one document, and the table takes a
    // new sale that closes as usual.
    void terminalOffDuringAClose()
    {
        auto workspace = workspaceAt(QStringLiteral("51"));
        workspace->insert(article(QStringLiteral("AGUA")));
        workspace->insert(article(QStringLiteral("COLA")));
        settle(*workspace);
        const QString ticket = workspace->ticketNumber();
        workspace.reset();
        QFile::remove(PosCloseRecordFile::path());

        QVERIFY(m_backoffice->addFaults(QStringLiteral("POS.Close=latency:6000*1")));
        QProcess till;
        till.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        till.start(QStringLiteral(QUENDA_CLOSE_CLIENT), {QStringLiteral("51")});
        QVERIFY(till.waitForStarted());
        // The close is on its way once its pending record is written and the request has had time to go.
        QTRY_VERIFY_WITH_TIMEOUT(!PosCloseRecordFile::all().isEmpty(), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(documentsOfTicket(ticket), 1, 5000);
        QCOMPARE(till.state(), QProcess::Running);
        till.kill();
        QVERIFY(till.waitForFinished(5000));

        workspace = workspaceAt(QStringLiteral("51"));
        QVERIFY(workspace->ticketNumber().isEmpty());
        workspace->insert(article(QStringLiteral("CAFE")));
        settle(*workspace);
        FakeCloseScreens screens;
        QVERIFY2(closeInCash(*workspace, screens), qPrintable(workspace->statusText()));
        QCOMPARE(documentsOfTicket(ticket), 1);
        QCOMPARE(documentsOfTicket(screens.documents.constFirst().internalId.value_or(QString())), 1);
    }

    // The session expires at the close itself: one warning, nothing issued; signed in again, the same
    // close goes out with the same request id and issues one document.
    void sessionExpiresAtTheClose()
    {
        auto workspace = workspaceAt(QStringLiteral("52"));
        workspace->insert(article(QStringLiteral("LARANJ")));
        settle(*workspace);
        const QString ticket = workspace->ticketNumber();
        PosSessionNavigation *navigation = PosSessionNavigation::instance();
        QSignalSpy warnings(navigation, &PosSessionNavigation::expiredWarningRequested);
        const QMetaObject::Connection acknowledge = connect(
            navigation, &PosSessionNavigation::expiredWarningRequested, navigation,
            [navigation] { QTimer::singleShot(50, navigation, &PosSessionNavigation::acknowledgeExpiredWarning); },
            Qt::QueuedConnection);
        QVERIFY(m_backoffice->addFaults(QStringLiteral("POS.Close=expired*1")));
        FakeCloseScreens expired;
        QVERIFY(!closeInCash(*workspace, expired));
        disconnect(acknowledge);
        QCOMPARE(warnings.size(), 1);
        QCOMPARE(documentsOfTicket(ticket), 0);
        const QString sentAs = PosCloseRecordFile::all()
                                   .value(PosCloseAttemptStore::key(m_session, ticket))
                                   .toObject()
                                   .value(QStringLiteral("comId"))
                                   .toString();
        QVERIFY(!sentAs.isEmpty());

        signIn();
        workspace = workspaceAt(QStringLiteral("52"));
        QCOMPARE(workspace->ticketNumber(), ticket);
        FakeCloseScreens again;
        QVERIFY2(closeInCash(*workspace, again), qPrintable(workspace->statusText()));
        QCOMPARE(documentsOfTicket(ticket), 1);
        QVERIFY(!PosCloseRecordFile::all().contains(PosCloseAttemptStore::key(m_session, ticket)));
        QSqlQuery issued = query(QStringLiteral("SELECT comid FROM document WHERE ticket_id = ?"), {ticket.toLongLong()});
        QVERIFY(issued.next());
        QCOMPARE(issued.value(0).toString(), sentAs); // the same request, under its first id
    }

    // Two terminals on one table: both tap, then one closes while the other keeps tapping. Every tap
    // ends either in the document or on the ticket still open at the table; none is lost and none is
    // issued twice.
    void twoTerminalsOnOneTable()
    {
        auto first = workspaceAt(QStringLiteral("44"));
        auto second = workspaceAt(QStringLiteral("44"));
        QStringList taps;
        for (int i = 0; i < 8; ++i) {
            const QString reference = kMenu.at(i % kMenu.size());
            taps << reference;
            (i % 2 ? second : first)->insert(article(reference));
        }
        settle(*first);
        settle(*second);
        QCOMPARE(counted(openLines(44)), counted(taps));

        const qint64 before = lastDocument();
        FakeCloseScreens screens;
        PaymentStep pay;
        pay.meanwhile = [&second, &taps] {
            for (const char *reference : {"COLA", "AGUA", "CAFE"}) {
                taps << QString::fromLatin1(reference);
                second->insert(article(taps.constLast()));
            }
        };
        screens.steps = {pay, PaymentStep(), PaymentStep()};
        ClassicCloseSequence sequence(first.get(), &screens);
        QCoro::waitFor(sequence.close(false));
        settle(*second);
        QVERIFY2(!screens.documents.isEmpty(), qPrintable(first->statusText()));
        const QStringList issued = documentLines(44, before);
        const QStringList open = openLines(44);
        QCOMPARE(counted(issued + open), counted(taps));
        QCOMPARE(screens.documents.size(), 1);
    }

    // Two terminals split the same ticket at the same moment, each paying 2 of its 3 coffees: the back
    // office issues one of them and refuses the other, so never more is issued than the ticket held.
    void twoTerminalsSplitOneTicketAtOnce()
    {
        auto workspace = workspaceAt(QStringLiteral("53"));
        for (int i = 0; i < 3; ++i) {
            workspace->insert(article(QStringLiteral("CAFE")));
        }
        workspace->insert(article(QStringLiteral("AGUA")));
        settle(*workspace);
        const QString ticket = workspace->ticketNumber();
        QList<PosPartialCloseLine> coffees;
        for (const LinhaPos &line : workspace->rawLines()) {
            if (line.referencia == u"CAFE") {
                coffees << PosPartialCloseLine::fromLinha(line, 1);
            }
        }
        QCOMPARE(coffees.size(), 3); // one line per tap
        PosCloseFields fields;
        fields.ticket = ticket;
        fields.documentType = QStringLiteral("VB");
        fields.series = QStringLiteral("A");
        fields.paymentType = QStringLiteral("N");
        fields.amount = QStringLiteral("5.00");
        const QList<PosPartialCloseLine> first = coffees.mid(0, 2);
        const QList<PosPartialCloseLine> second = coffees.mid(1, 2);
        // Both requests are on the wire before either is answered.
        QCoro::Task<std::optional<QString>> one = PosCloseService::postClose(
            m_session, PosPartialCloseContract::buildSoapEnvelope(m_session, PosService::newComId(m_session), fields,
                                                                  QStringLiteral("53"), first, {}));
        QCoro::Task<std::optional<QString>> two = PosCloseService::postClose(
            m_session, PosPartialCloseContract::buildSoapEnvelope(m_session, PosService::newComId(m_session), fields,
                                                                  QStringLiteral("53"), second, {}));
        const std::optional<QString> answerOne = QCoro::waitFor(std::move(one));
        const std::optional<QString> answerTwo = QCoro::waitFor(std::move(two));
        QVERIFY(answerOne && answerTwo);
        const auto accepted = [](const QString &answer) { return answer.contains(QStringLiteral("<Status>OK</Status>")); };
        QCOMPARE(int(accepted(*answerOne)) + int(accepted(*answerTwo)), 1);
        QSqlQuery issued = query(QStringLiteral("SELECT COALESCE(SUM(dl.qty_milli), 0) FROM document_line dl JOIN "
                                                "document d ON d.id = dl.document_id WHERE d.ticket_id = ? AND "
                                                "dl.reference = 'CAFE'"),
                                 {ticket.toLongLong()});
        QVERIFY(issued.next());
        QCOMPARE(issued.value(0).toLongLong(), 2000);
        QCoro::waitFor(workspace->ticket());
        QCOMPARE(counted(displayed(*workspace)),
                 (QMap<QString, int>{{QStringLiteral("CAFE"), 1}, {QStringLiteral("AGUA"), 1}}));
    }

    // Text a customer or an operator may type, and worse, on the wire: XML specials, a CDATA end,
    // quotes, emoji, right-to-left text and ten thousand characters. Searches answer without harm; a
    // customer name reaches the document as typed or is refused in words; nothing crashes.
    void hostileText()
    {
        const QStringList texts{QStringLiteral("<Nome>&amp;</Nome>\"'"), QStringLiteral("]]><x/><![CDATA["),
                                QStringLiteral("Zé 🍷 \u202Eافتح\u202C"), QString(10000, QLatin1Char('A'))};
        for (const QString &text : texts) {
            const std::optional<QString> products =
                QCoro::waitFor(PosService::searchProdutos(m_session, QStringLiteral("0"), text));
            QVERIFY(products);
            QVERIFY(!products->contains(QStringLiteral("<x/>")));
            const std::optional<QString> entities = QCoro::waitFor(PosService::searchEntities(m_session, text));
            QVERIFY(entities);
        }
        int table = 45;
        for (const QString &name : texts) {
            auto workspace = workspaceAt(QString::number(table));
            workspace->insert(article(QStringLiteral("AGUA")));
            settle(*workspace);
            const QString ticket = workspace->ticketNumber();
            FakeCloseScreens screens;
            PaymentStep named;
            named.taxId = QStringLiteral("123456789");
            // The tax number is checked when its field is left; the name is typed after it.
            named.more = [name](ClassicPaymentState &payment) -> QCoro::Task<void> {
                co_await payment.validateCustomerVat();
                payment.setName(name);
            };
            screens.steps = {named};
            ClassicCloseSequence sequence(workspace.get(), &screens);
            QCoro::waitFor(sequence.close(false));
            if (screens.documents.isEmpty()) {
                // Refused: in words, and the ticket is still there to close.
                QVERIFY2(!workspace->statusText().isEmpty(), qPrintable(name.left(40)));
                QCOMPARE(documentsOfTicket(ticket), 0);
            } else {
                QSqlQuery q = query(QStringLiteral("SELECT customer_name FROM document WHERE ticket_id = ?"),
                                    {ticket.toLongLong()});
                QVERIFY(q.next());
                QCOMPARE(q.value(0).toString(), name);
                QCOMPARE(screens.documents.constFirst().customer.name, name);
            }
            ++table;
        }
    }
};

QTEST_GUILESS_MAIN(TestFaultSuite)
#include "tst_fault_suite.moc"
