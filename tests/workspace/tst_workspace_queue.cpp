// The workspace against a back office over HTTPS: starting, loading a table's ticket, taps sent one
// after another in tap order, the refresh after a burst, failures, draining, remove-all and the
// temporary entry of entry-only terminals.
#include "fake_ticket_office.h"
#include "scripted_soap_server.h"
#include "soap/pos_error.h"
#include "soap/shared_functions.h"
#include "soap_texts.h"
#include "workspace/classic_workspace_state.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <QCoro/QCoroSignal>

#include <memory>

using namespace pos;

namespace {

// Gives every workspace in these tests the same session; the sessao value is what
// insertRequestText expects verbatim inside the Session element of the request body.
GlobalData demoSession()
{
    GlobalData session;
    session.sessao = QStringLiteral("sessao-teste-01");
    session.empresa = QStringLiteral("E1");
    session.utilizador = QStringLiteral("ana");
    session.pais = QStringLiteral("PT");
    return session;
}

// Flattens the displayed lines so a whole ticket compares as one list, e.g. a line with reference
// CAFE and quantity "2" becomes "CAFEx2"; hidden lines do not appear because only displayLines()
// is read.
QStringList references(const ClassicWorkspaceState &state)
{
    QStringList out;
    for (const ClassicTicketLine &line : state.displayLines()) {
        out << line.reference + u'x' + line.quantity;
    }
    return out;
}

} // namespace

// Each test gets a fresh loopback HTTPS server and fake office from init(), builds its workspace
// through open(), and releases all three in cleanup().
class TestWorkspaceQueue : public QObject
{
    Q_OBJECT

    std::unique_ptr<ScriptedSoapServer> m_server;
    // Built on top of m_server, so it must not outlive it; cleanup() releases it before the
    // server.
    std::unique_ptr<FakeTicketOffice> m_office;
    std::unique_ptr<ClassicWorkspaceState> m_state;

    // A started workspace of that terminal kind, on table 5 unless it is a counter.
    void open(PosTerminal terminal, const QString &position = QStringLiteral("5"))
    {
        // Replaces any earlier workspace, so a test can call open() again with another terminal
        // kind.
        m_state = std::make_unique<ClassicWorkspaceState>();
        m_state->setSession(demoSession());
        m_state->setTerminal(terminal);
        // Starting must finish before a position is applied; an empty status and document type TL
        // are the signs that the start succeeded.
        QCoro::waitFor(m_state->startTask());
        QVERIFY(m_state->statusText().isEmpty());
        QCOMPARE(m_state->documentType(), QStringLiteral("TL"));
        // Terminals whose flags set mesaZero skip the position step, so the position argument is
        // ignored for them.
        if (!ClassicTerminalFlags::of(terminal).mesaZero) {
            QCoro::waitFor(m_state->applyPositionTask(position));
            QVERIFY2(m_state->statusText().isEmpty(), qPrintable(m_state->statusText()));
        }
        // Drops the start and ticket-load requests so that requests() and actions() show only what
        // the test itself causes.
        m_server->clearRequests();
    }

    // Uses the reference as both of the first two article fields; the command, quantity, price and
    // discount come from the workspace's current entry command and keypad.
    void tap(const QString &reference) { m_state->insert(ClassicArticle{reference, reference, {}, std::nullopt}); }

    // Waits until the taps are answered and the ticket read after them has come back.
    void settle()
    {
        // The spy is created before waiting, so it catches the next refresh after the taps; if
        // that refresh does not end within 10 s, the test fails.
        QSignalSpy finished(m_state.get(), &ClassicWorkspaceState::ticketRefreshFinished);
        QVERIFY(finished.wait(10000));
        QCOMPARE(m_state->pendingMutations(), 0);
    }

    // Action names in arrival order since the last clearRequests(), e.g. five POS.Insert followed
    // by POS.Get.
    QStringList actions() const
    {
        QStringList out;
        for (const auto &request : m_server->requests()) {
            out << request.action;
        }
        return out;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Clears stored settings so that configuration left by earlier runs cannot reach these
        // tests; this runs before any test builds a server.
        QSettings().clear();
        ScriptedSoapServer::trustTestCa();
    }

    void init()
    {
        // A new server per test, so the requests and scripted delays of one test never reach the
        // next.
        m_server = std::make_unique<ScriptedSoapServer>();
        QVERIFY(m_server->listen());
        // Points the workspace configuration at this server's port on the loopback address before
        // any workspace is built.
        ScriptedSoapServer::saveConfiguration(QStringLiteral("127.0.0.1:%1").arg(m_server->port()), true);
        m_office = std::make_unique<FakeTicketOffice>(*m_server);
    }

    void cleanup()
    {
        // The workspace is released first, then the office and server it sends to.
        m_state.reset();
        m_office.reset();
        m_server.reset();
    }

    void loadsTheTablesTicket()
    {
        // Table 6 is loaded too, so the comparison below also shows that only table 5's lines are
        // read; the total works out as 2 × 0,80 + 1 × 1,50 = 3,10.
        m_office->setLines(QStringLiteral("5"), {{"CAFE", 2, 0.8}, {"AGUA", 1, 1.5}});
        m_office->setLines(QStringLiteral("6"), {{"VINHO", 1, 9}});
        open(PosTerminal::restaurante);
        QCOMPARE(m_state->ticketNumber(), QStringLiteral("T5"));
        QCOMPARE(references(*m_state), (QStringList{"CAFEx2", "AGUAx1"}));
        QCOMPARE(m_state->ticketPanel()->total().toText(), QStringLiteral("3,10"));
        QVERIFY(m_state->ticketPanel()->hasNet() && m_state->ticketPanel()->hasTax());
        // Net and tax are reported separately, and their sum must equal the total.
        QCOMPARE((m_state->ticketPanel()->net() + m_state->ticketPanel()->tax()).toText(), QStringLiteral("3,10"));
        QCOMPARE(m_state->ticketOpenedAt(), QDateTime(QDate(2025, 3, 5), QTime(12, 30)));
        QCOMPARE(m_state->accessTime(), QDateTime(QDate(2025, 3, 5), QTime(9, 0)));

        // A free table shows an empty ticket with zero totals.
        QCoro::waitFor(m_state->applyPositionTask(QStringLiteral("7")));
        QCOMPARE(m_state->ticketNumber(), QString());
        QVERIFY(m_state->displayLines().isEmpty());
        QCOMPARE(m_state->ticketPanel()->total().toText(), QStringLiteral("0,00"));
        QVERIFY(!m_state->ticketOpenedAt());
    }

    // Amounts written with thousands separators are read as amounts, in the lines and the totals.
    void groupedAmountsAreNotZero()
    {
        // With grouped amounts the office writes amounts with thousands separators; 1234,50 + 2 ×
        // 0,80 gives 1236,10, so an amount read as zero would show here.
        m_office->setGroupedAmounts(true);
        m_office->setLines(QStringLiteral("5"), {{"VINHO", 1, 1234.5}, {"CAFE", 2, 0.8}});
        open(PosTerminal::restaurante);
        QCOMPARE(m_state->ticketPanel()->total().toText(), QStringLiteral("1236,10"));
        QCOMPARE((m_state->ticketPanel()->net() + m_state->ticketPanel()->tax()).toText(), QStringLiteral("1236,10"));
        const QVariantList lines = m_state->ticketPanel()->lines();
        // The first line's own total must also read as the full amount.
        QCOMPARE(lines.constFirst().toMap().value(QStringLiteral("total")).toString(), QStringLiteral("1234,50"));
    }

    void insertRequestText()
    {
        // Quantity 3, value 12,5 and discount 7,5 are typed on the keypad before the tap; the
        // request carries them as 3, 12.50 and 7.5, and the position 0042 as Table 42.
        open(PosTerminal::balcao, QStringLiteral("0042"));
        m_state->keypad()->select(ClassicField::Quantity);
        m_state->keypad()->press(QStringLiteral("3"));
        m_state->keypad()->select(ClassicField::Value);
        for (const char *key : {"1", "2", ",", "5"}) {
            m_state->keypad()->press(QString::fromLatin1(key));
        }
        m_state->keypad()->select(ClassicField::Discount);
        for (const char *key : {"7", ",", "5"}) {
            m_state->keypad()->press(QString::fromLatin1(key));
        }
        // The reference has surrounding spaces and the five XML special characters; the expected
        // body shows it trimmed and written as entities.
        tap(QStringLiteral(" A<&>\"' "));
        // The keypad quantity is cleared as soon as the tap is taken, before any answer.
        QCOMPARE(m_state->keypad()->quantity(), QString());
        settle();
        const QString body = QString::fromUtf8(m_server->requests().constFirst().body);
        // The ComId varies from run to run, so it is pulled out of the body and only its prefix is
        // checked.
        const QString comId = QRegularExpression(QStringLiteral("ComId=\"([A-Za-z0-9]+)\"")).match(body).captured(1);
        QVERIFY(comId.startsWith(QStringLiteral("essaoteste01")));
        // The Mob element's namespace is the SOAPAction header with its last three characters
        // removed.
        const QString expected =
            QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
                           "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"\n               "
                           "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\"\n               "
                           "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><Mob xmlns=\"") +
            QString::fromUtf8(m_server->requests().constFirst().header("SOAPAction")).chopped(3) +
            QStringLiteral("\"><Session>sessao-teste-01</Session><job><xml ComId=\"") + comId +
            QStringLiteral("\"><Action>POS.Insert</Action><Version>2.0</Version><Query></Query><Command>I</Command>"
                           "<Reference>A&lt;&amp;&gt;&quot;&apos;</Reference><Quantity>3</Quantity>"
                           "<Price>12.50</Price><Discount>7.5</Discount><Table>42</Table><Position>-1</Position>"
                           "</xml></job></Mob></soap:Body></soap:Envelope>");
        // The whole body is compared, so any change in element order, whitespace or number format
        // fails here.
        QCOMPARE(body, expected);
    }

    void refusedTaps_data()
    {
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<QString>("message");
        // A quantity of 1,5 and a quantity of 0 are both refused with this whole-number message;
        // the row with an empty quantity applies no position and gets the position message
        // instead.
        const QString whole = QStringLiteral("O contrato SOAP atual aceita quantidades inteiras positivas.");
        QTest::newRow("one and a half") << "1,5" << whole;
        QTest::newRow("zero") << "0" << whole;
        QTest::newRow("no position") << ""
                                     << "Selecione a mesa ou comanda.";
    }
    // insert() refuses by throwing PosError at once: nothing is queued, no request leaves, and the
    // keypad keeps what was typed.
    void refusedTaps()
    {
        QFETCH(QString, quantity);
        QFETCH(QString, message);
        // An order-card terminal starts without a position; a typed code that is not one stays unused.
        open(PosTerminal::varejo, QStringLiteral(""));
        // For the quantity rows a valid position is applied first, so the refusal can only come
        // from the quantity; clearRequests() drops the reads caused by the position change.
        if (!quantity.isEmpty()) {
            QCoro::waitFor(m_state->applyPositionTask(QStringLiteral("12")));
            m_server->clearRequests();
            for (const QChar key : quantity) {
                m_state->keypad()->press(key);
            }
        }
        QSignalSpy arrived(m_server.get(), &ScriptedSoapServer::requestReceived);
        try {
            // "12a" is passed as a typed position code.
            m_state->insert(ClassicArticle{QStringLiteral("CAFE"), {}, {}, std::nullopt}, QStringLiteral("12a"));
            QFAIL("tap accepted");
        } catch (const PosError &error) {
            QCOMPARE(error.message(), message);
        }
        // The typed quantity survives the refusal, so the operator can correct it.
        QCOMPARE(m_state->keypad()->quantity(), quantity);
        QCOMPARE(m_state->pendingMutations(), 0);
        // Nothing must arrive: a request sent by mistake would reach the loopback server well within this.
        QVERIFY(!arrived.wait(300));
        QVERIFY(m_server->requests().isEmpty());
    }

    // On this terminal a code typed with the tap becomes the position: " 031 " is trimmed and read
    // as 31, and the request goes out with Table 31 and Position -1.
    void typedOrderCardBecomesThePosition()
    {
        open(PosTerminal::varejo, QString());
        QVERIFY(m_state->activePosition().isEmpty());
        m_state->insert(ClassicArticle{QStringLiteral("PAO"), {}, {}, std::nullopt}, QStringLiteral(" 031 "));
        QCOMPARE(m_state->position(), QStringLiteral("31")); // "031" is order card 31, not a second card
        // The spy is made before waiting so the panel change caused by the answer is not missed.
        QSignalSpy panel(m_state->ticketPanel(), &ClassicTicketPanel::changed);
        QVERIFY(panel.wait(5000));
        QCOMPARE(references(*m_state), QStringList{"PAOx1"});
        const auto &request = m_server->requests().constFirst();
        QCOMPARE(test::requestField(request.body, "Table"), QStringLiteral("31"));
        QCOMPARE(test::requestField(request.body, "Position"), QStringLiteral("-1"));
    }

    // Each insert is held back 60 ms by the office, so all five taps are queued before the first
    // one is answered.
    void quickTapsAreSentInOrderAndReadOnce()
    {
        open(PosTerminal::restaurante);
        m_office->setDelay(QStringLiteral("POS.Insert"), 60);
        QList<int> pendingAtArrival;
        // Records how many mutations the workspace still counts at the moment each insert reaches
        // the server.
        m_office->onRequest = [this, &pendingAtArrival](const ScriptedSoapServer::Request &request) {
            if (request.action == u"POS.Insert") {
                pendingAtArrival << m_state->pendingMutations();
            }
        };
        // Restarted each time the count of pending mutations drops to zero, so refreshAfter
        // measures the gap from the last answer to the start of the refresh.
        QElapsedTimer sinceLastAnswer;
        connect(m_state.get(), &ClassicWorkspaceState::pendingMutationsChanged, this, [&] {
            if (m_state->pendingMutations() == 0) {
                sinceLastAnswer.start();
            }
        });
        qint64 refreshAfter = -1;
        connect(m_state.get(), &ClassicWorkspaceState::ticketRefreshStarted, this,
                [&] { refreshAfter = sinceLastAnswer.elapsed(); });

        // A2 is tapped twice; both taps are sent and shown as separate lines, not merged.
        for (const char *reference : {"A1", "A2", "A3", "A2", "A5"}) {
            tap(QString::fromLatin1(reference));
        }
        settle();
        // Nothing else is read after the one refresh: another would start refreshDelayMs after it ended.
        QSignalSpy refreshes(m_state.get(), &ClassicWorkspaceState::ticketRefreshStarted);
        QVERIFY(!refreshes.wait(ClassicWorkspaceState::refreshDelayMs + 200));

        QCOMPARE(m_office->mutations(), (QStringList{"I:A1", "I:A2", "I:A3", "I:A2", "I:A5"}));
        // One mutation in flight at a time: each arrives when the ones before it have finished.
        QCOMPARE(pendingAtArrival, (QList<int>{5, 4, 3, 2, 1}));
        // All five inserts come before any read; the ticket is read only after the burst ends.
        QCOMPARE(actions(), (QStringList{"POS.Insert", "POS.Insert", "POS.Insert", "POS.Insert", "POS.Insert",
                                         "POS.Get", "POS.Get"}));
        // The refresh waits at least refreshDelayMs after the last answer.
        QVERIFY2(refreshAfter >= ClassicWorkspaceState::refreshDelayMs, qPrintable(QString::number(refreshAfter)));
        QCOMPARE(references(*m_state), (QStringList{"A1x1", "A2x1", "A3x1", "A2x1", "A5x1"}));
        // Five single-quantity lines give a total of 5,00.
        QCOMPARE(m_state->ticketPanel()->total().toText(), QStringLiteral("5,00"));
    }

    void removeEntryAppliesToTheNextTapOnly()
    {
        m_office->setLines(QStringLiteral("5"), {{"CAFE", 2, 1}});
        open(PosTerminal::restaurante);
        m_state->selectRemoveEntry();
        QCOMPARE(m_state->entryCommand(), QStringLiteral("E"));
        tap(QStringLiteral("CAFE"));
        QCOMPARE(m_state->entryCommand(), QStringLiteral("I"));
        tap(QStringLiteral("AGUA"));
        settle();
        QCOMPARE(m_office->mutations(), (QStringList{"E:CAFE", "I:AGUA"}));
        // The removal's line is hidden, its amount still counts.
        QCOMPARE(references(*m_state), (QStringList{"CAFEx2", "AGUAx1"}));
        QCOMPARE(m_state->ticketPanel()->total().toText(), QStringLiteral("2,00"));
    }

    void failedMutationDoesNotBlockTheNext()
    {
        open(PosTerminal::restaurante);
        // Only the first insert fails; the second is still sent, and the failure shows up once as
        // a snack and in the status line.
        m_office->failNextInserts(1);
        QSignalSpy snacks(m_state.get(), &ClassicWorkspaceState::snackRequested);
        tap(QStringLiteral("B1"));
        tap(QStringLiteral("B2"));
        settle();
        QCOMPARE(m_office->mutations(), (QStringList{"I:B1", "I:B2"}));
        QCOMPARE(snacks.size(), 1);
        QCOMPARE(snacks.constFirst().constFirst().toString(), QStringLiteral("O Soap_Mob devolveu um erro."));
        QCOMPARE(m_state->statusText(), QStringLiteral("O Soap_Mob devolveu um erro."));
        // The ticket shows what the server has: only the second article.
        QCOMPARE(references(*m_state), QStringList{"B2x1"});
    }

    // Rows for a drain with no new taps and a drain during which the operator taps once more.
    void drainWaitsForPendingTaps_data()
    {
        QTest::addColumn<bool>("tapWhileWaiting");
        QTest::newRow("nothing new") << false;
        QTest::newRow("a tap meanwhile") << true;
    }
    // Two slow taps are queued, then a drain is started. A tap made while the drain waits makes
    // the drain return false and stays pending afterwards.
    void drainWaitsForPendingTaps()
    {
        QFETCH(bool, tapWhileWaiting);
        open(PosTerminal::restaurante);
        m_office->setDelay(QStringLiteral("POS.Insert"), 80);
        tap(QStringLiteral("C1"));
        tap(QStringLiteral("C2"));
        // The call alone makes the workspace busy and sets the status line, before the task is
        // awaited.
        QCoro::Task<bool> drain = m_state->drainServerQueueForClose();
        QVERIFY(m_state->busy());
        QCOMPARE(m_state->statusText(), QStringLiteral("A terminar pedidos pendentes..."));
        if (tapWhileWaiting) {
            tap(QStringLiteral("C3"));
        }
        const bool drained = QCoro::waitFor(std::move(drain));
        QCOMPARE(drained, !tapWhileWaiting);
        QVERIFY(!m_state->busy());
        QCOMPARE(m_state->pendingMutations(), tapWhileWaiting ? 1 : 0);
        // When the drain ends, only C1 and C2 have reached table 5; C3, if tapped, is still
        // pending.
        QCOMPARE(m_office->lines(QStringLiteral("5")).size(), 2);
        // The tap meanwhile cleared the status line itself; a successful drain clears it too.
        QCOMPARE(m_state->statusText(), QString());
        // Lets the remaining tap and the refresh finish before cleanup() releases the workspace.
        settle();
    }

    void drainWithNothingPendingSucceedsAtOnce()
    {
        open(PosTerminal::restaurante);
        // With nothing queued, the drain returns true at once and does not leave the workspace
        // busy.
        QVERIFY(QCoro::waitFor(m_state->drainServerQueueForClose()));
        QVERIFY(!m_state->busy());
    }

    void removeAllAfterQueuedTapsLeavesNothing()
    {
        m_office->setLines(QStringLiteral("5"), {{"OLD", 1, 4}});
        open(PosTerminal::restaurante);
        // The 60 ms delay keeps the three taps queued when remove-all is asked for.
        m_office->setDelay(QStringLiteral("POS.Insert"), 60);
        tap(QStringLiteral("D1"));
        tap(QStringLiteral("D2"));
        tap(QStringLiteral("D3"));
        QCoro::waitFor(m_state->removeAllTask());
        QVERIFY(m_state->statusText().isEmpty());
        // The taps reach the server before the removal, so none of them survives it.
        QCOMPARE(m_office->mutations(), (QStringList{"I:D1", "I:D2", "I:D3", "R:"}));
        QVERIFY(m_office->lines(QStringLiteral("5")).isEmpty());
        QVERIFY(m_state->displayLines().isEmpty());
        QCOMPARE(m_state->ticketPanel()->total().toText(), QStringLiteral("0,00"));
    }

    void tapDuringRemoveAllWaitsForIt()
    {
        m_office->setLines(QStringLiteral("5"), {{"OLD", 1, 4}});
        open(PosTerminal::restaurante);
        m_office->setDelay(QStringLiteral("POS.Insert"), 60);
        // The operator taps again while the removal is on its way: that tap belongs after it.
        m_office->onRequest = [this](const ScriptedSoapServer::Request &request) {
            if (request.action == u"POS.Insert" && test::requestField(request.body, "Command") == u"R") {
                QTimer::singleShot(0, m_state.get(), [this] { tap(QStringLiteral("D4")); });
            }
        };
        QCoro::waitFor(m_state->removeAllTask());
        // Cleared so that later requests do not trigger another tap.
        m_office->onRequest = nullptr;
        // When remove-all has finished, only the removal has reached the office; D4 has been held
        // back behind it.
        QCOMPARE(m_office->mutations(), QStringList{"R:"});
        settle();
        QCOMPARE(m_office->mutations(), (QStringList{"R:", "I:D4"}));
        QCOMPARE(references(*m_state), QStringList{"D4x1"});
    }

    void entryOnlyTerminalShowsEachConfirmation()
    {
        // On this entry-only terminal taps stay in the workspace: nothing is inserted or read on
        // the server, the lines appear at once, and the panel has a total but no net.
        open(PosTerminal::restaurante2, QStringLiteral("8"));
        QSignalSpy panel(m_state->ticketPanel(), &ClassicTicketPanel::changed);
        tap(QStringLiteral("E1"));
        tap(QStringLiteral("E2"));
        // Polls instead of calling settle(), which waits for a ticket refresh.
        QTRY_COMPARE(m_state->pendingMutations(), 0);
        QCOMPARE(references(*m_state), (QStringList{"E1x1", "E2x1"}));
        QVERIFY(!m_state->ticketPanel()->hasNet());
        QCOMPARE(m_state->ticketPanel()->total().toText(), QStringLiteral("2,00"));
        QVERIFY(!actions().contains(QStringLiteral("POS.Get")) && !actions().contains(QStringLiteral("POS.Insert")));

        QSignalSpy review(m_state.get(), &ClassicWorkspaceState::entryReviewRequested);
        QSignalSpy choice(m_state.get(), &ClassicWorkspaceState::positionChoiceRequested);
        tap(QStringLiteral("E3"));
        // Finishing the entry asks for a review of position 8 with all three lines, clears the
        // shown lines, and leaves no entry lines at the office for that position.
        QCoro::waitFor(m_state->finishEntryTask());
        QCOMPARE(review.size(), 1);
        QCOMPARE(review.constFirst().at(0).toString(), QStringLiteral("8"));
        QCOMPARE(review.constFirst().at(1).toList().size(), 3);
        QVERIFY(m_state->displayLines().isEmpty());
        QVERIFY(m_office->entryLines(QStringLiteral("8")).isEmpty());
        // Ending the review clears the position and asks once for a new one.
        m_state->finishEntryReview();
        QCOMPARE(m_state->position(), QString());
        QCOMPARE(choice.size(), 1);
    }

    void lateAnswersAfterTheWorkspaceClosedChangeNothing()
    {
        open(PosTerminal::restaurante);
        m_office->setDelay(QStringLiteral("POS.Insert"), 80);
        // Read before the taps so that the later comparison counts only these two exchanges.
        const qint64 exchanged = SharedFunctions::exchangeTotals().requests;
        tap(QStringLiteral("L1"));
        tap(QStringLiteral("L2"));
        // The workspace is destroyed while both taps are still queued.
        m_state.reset();
        // The queued taps still reach the server; no refresh follows.
        QTRY_COMPARE(m_office->mutations(), (QStringList{"I:L1", "I:L2"}));
        QTRY_COMPARE(SharedFunctions::exchangeTotals().requests, exchanged + 2); // both answers read
        // Runs any handler queued by the last answer before the wait starts.
        QCoreApplication::processEvents();
        // A refresh would be asked refreshDelayMs after the last answer: give it that long to show.
        QTest::qWait(ClassicWorkspaceState::refreshDelayMs + 150);
        QVERIFY(!actions().contains(QStringLiteral("POS.Get")));
    }
};

QTEST_GUILESS_MAIN(TestWorkspaceQueue)
#include "tst_workspace_queue.moc"
