// The sales workspace end to end against the reference back office: open table 5, tap articles,
// read back the server's ticket, remove one, and find the table open with its amount in the table
// selector.
#include "backoffice_process.h"
#include "platform/secure_storage.h"
#include "sign_in_probe.h"
#include "workspace/classic_terminal_selector_state.h"
#include "workspace/classic_workspace_state.h"

#include <QMap>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

using namespace pos;

namespace {

// Quantity per reference over the display lines.
QMap<QString, int> quantities(const ClassicWorkspaceState &state)
{
    // Sums quantity per reference across the display lines, so two AGUA lines of 1 and one AGUA
    // line of 2 compare the same.
    QMap<QString, int> out;
    for (const ClassicTicketLine &line : state.displayLines()) {
        out[line.reference] += line.quantity.toInt();
    }
    return out;
}

} // namespace

// The back office and the session are set up once. The single table case leaves table 5 empty
// again at its end.
class TestE2eWorkspace : public QObject
{
    Q_OBJECT

    std::unique_ptr<BackofficeProcess> m_backoffice;
    GlobalData m_session;

    // Waits for the taps to be answered and the ticket read after them.
    static void settle(ClassicWorkspaceState &state)
    {
        // Waits up to 20 seconds for ticketRefreshFinished with a true first argument. It then
        // requires no pending mutations and an empty status text, so the check fails while taps
        // are still queued.
        QSignalSpy refreshed(&state, &ClassicWorkspaceState::ticketRefreshFinished);
        QVERIFY(refreshed.wait(20000));
        QVERIFY(refreshed.constFirst().constFirst().toBool());
        QCOMPARE(state.pendingMutations(), 0);
        QVERIFY2(state.statusText().isEmpty(), qPrintable(state.statusText()));
    }

private Q_SLOTS:
    // The sign-in must succeed here, and its message is printed if it does not.
    void initTestCase()
    {
        QSettings().clear();
        SecureStorage::setInstance(std::make_shared<MemorySecureStorage>());
        m_backoffice = std::make_unique<BackofficeProcess>();
        QVERIFY2(m_backoffice->start(), qPrintable(m_backoffice->output()));
        m_backoffice->configureClient();
        const test::SignInOutcome outcome = test::signIn(QStringLiteral("caixa"), QStringLiteral("caixa-demo"));
        QVERIFY2(outcome.message.isEmpty(), qPrintable(outcome.message));
        m_session = outcome.session;
    }

    // The reset is explicit so the back office process ends in cleanup rather than when the test
    // object is destroyed.
    void cleanupTestCase() { m_backoffice.reset(); }

    void tableFiveFromTapToSelector()
    {
        ClassicWorkspaceState state;
        state.setSession(m_session);
        state.setTerminal(PosTerminal::restaurante);
        // startTask must finish before a position is applied. It must give a document type, which
        // is later handed to the table selector.
        QCoro::waitFor(state.startTask());
        QVERIFY2(state.statusText().isEmpty(), qPrintable(state.statusText()));
        QVERIFY(!state.documentType().isEmpty());

        // Table 5 must start with no lines. The case empties it again at the end, so a later run
        // on the same back office finds it free.
        QCoro::waitFor(state.applyPositionTask(QStringLiteral("5")));
        QVERIFY2(state.statusText().isEmpty(), qPrintable(state.statusText()));
        QVERIFY(state.displayLines().isEmpty());

        // Three taps are queued without waiting in between, and settle then waits for the server's
        // ticket. The total is 3,80 with comma decimals, and net plus tax must equal it.
        for (const char *reference : {"AGUA", "COLA", "AGUA"}) {
            state.insert(ClassicArticle{QString::fromLatin1(reference), {}, {}, std::nullopt});
        }
        settle(state);
        QCOMPARE(quantities(state), (QMap<QString, int>{{"AGUA", 2}, {"COLA", 1}}));
        QVERIFY(!state.ticketNumber().isEmpty());
        QCOMPARE(state.ticketPanel()->total().toText(), QStringLiteral("3,80"));
        QVERIFY(state.ticketPanel()->hasNet() && state.ticketPanel()->hasTax());
        QCOMPARE((state.ticketPanel()->net() + state.ticketPanel()->tax()).toText(), QStringLiteral("3,80"));

        // selectRemoveEntry makes the next tap a removal, which takes one AGUA off. This leaves 1
        // AGUA and 1 COLA at 2,80, so AGUA counts 1,00 (3,80 − 2,80) and COLA 1,80.
        state.selectRemoveEntry();
        state.insert(ClassicArticle{QStringLiteral("AGUA"), {}, {}, std::nullopt});
        settle(state);
        QCOMPARE(quantities(state), (QMap<QString, int>{{"AGUA", 1}, {"COLA", 1}}));
        QCOMPARE(state.ticketPanel()->total().toText(), QStringLiteral("2,80"));

        // A fresh workspace reads the same ticket from the server.
        ClassicWorkspaceState again;
        // A second workspace shares no state with the first. Getting the same ticket number and
        // lines shows the ticket is kept by the server.
        again.setSession(m_session);
        again.setTerminal(PosTerminal::restaurante);
        QCoro::waitFor(again.startTask());
        QCoro::waitFor(again.applyPositionTask(QStringLiteral("5")));
        QCOMPARE(again.ticketNumber(), state.ticketNumber());
        QCOMPARE(again.displayLines(), state.displayLines());

        // The selector gets the terminal name, document type and table count from the workspace,
        // so it reads the same tables.
        ClassicTerminalSelectorState selector;
        selector.setSession(m_session);
        selector.setTerminalName(QStringLiteral("restaurante"));
        selector.setDocumentType(state.documentType());
        selector.setTableCount(state.tableCount());
        QCoro::waitFor(selector.loadTables());
        QVERIFY(selector.tables().contains(QStringLiteral("5")));
        // Table 0 comes first. Only open tables have a status, so table 5 has one with 2,80 and
        // table 6 has none.
        QCOMPARE(selector.tables().constFirst(), QStringLiteral("0"));
        QVERIFY(selector.statuses().contains(QStringLiteral("5")));
        QCOMPARE(selector.statuses().value(QStringLiteral("5")).total.toText(), QStringLiteral("2,80"));
        QVERIFY(!selector.statuses().contains(QStringLiteral("6")));
        bool found = false;
        // Each button is a map. Table 5's button must be open, show the amount with the euro sign
        // and carry the two-digit label 05.
        for (const QVariant &button : selector.tableButtons()) {
            const QVariantMap map = button.toMap();
            if (map.value(QStringLiteral("number")).toString() == u"5") {
                found = true;
                QVERIFY(map.value(QStringLiteral("open")).toBool());
                QCOMPARE(map.value(QStringLiteral("caption")).toString(), QStringLiteral("2,80 €"));
                QCOMPARE(map.value(QStringLiteral("label")).toString(), QStringLiteral("05"));
            }
        }
        QVERIFY(found);

        // Remove-all empties the table; the selector shows it free again.
        QCoro::waitFor(state.removeAllTask());
        // After removeAllTask, reloading the tables must drop table 5's status, which brings back
        // the state the case started from.
        QVERIFY2(state.statusText().isEmpty(), qPrintable(state.statusText()));
        QVERIFY(state.displayLines().isEmpty());
        QCoro::waitFor(selector.loadTables());
        QVERIFY(!selector.statuses().contains(QStringLiteral("5")));
    }

    // The customer starts with an empty e-mail, and loadEntityEmail must fill it from the entity
    // detail while keeping the name.
    void customerEmailIsCompletedFromItsDetail()
    {
        ClassicTicketCustomer customer{QStringLiteral("1"), QStringLiteral("Maria Fernandes"),
                                       QStringLiteral("234567813"), QString()};
        const ClassicTicketCustomer completed =
            QCoro::waitFor(ClassicWorkspaceState::loadEntityEmail(m_session, customer));
        QCOMPARE(completed.email, QStringLiteral("maria.fernandes@example.pt"));
        QCOMPARE(completed.name, customer.name);

        // An unknown customer and the generic one stay as they are.
        customer.code = QStringLiteral("987654");
        // An unknown code and an empty code must both come back equal to the input, e-mail still
        // empty.
        QCOMPARE(QCoro::waitFor(ClassicWorkspaceState::loadEntityEmail(m_session, customer)), customer);
        customer.code.clear();
        QCOMPARE(QCoro::waitFor(ClassicWorkspaceState::loadEntityEmail(m_session, customer)), customer);
    }
};

// Runs the slots with a core application only, since ClassicWorkspaceState is used without a
// window.
QTEST_GUILESS_MAIN(TestE2eWorkspace)
#include "tst_e2e_workspace.moc"
