// The sales screen's own rules: brand from the server address, clock, access and waiting times, the
// order-card input, and the menu keys that decide without the back office.
#include "workspace/classic_brand.h"
#include "workspace/classic_pos_screen_state.h"
#include "workspace/classic_workspace_state.h"

#include <QSignalSpy>
#include <QTest>

using namespace pos;

class TestSalesRules : public QObject
{
    Q_OBJECT

    static std::unique_ptr<ClassicWorkspaceState> workspace(PosTerminal terminal)
    {
        // Gives the workspace a session with a user name and the terminal kind under test, which
        // is the setup every test below uses before pressing keys or running actions.
        auto state = std::make_unique<ClassicWorkspaceState>();
        GlobalData session;
        session.utilizador = QStringLiteral("ana");
        state->setSession(session);
        state->setTerminal(terminal);
        return state;
    }

private Q_SLOTS:
    // Brand matching ignores case, so "POS.Quorvel" still matches. An address that names both
    // brands maps to quorvel. Any other address, including an empty one, falls back to tolvek.
    void brandFollowsTheServerAddress_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("brand");
        QTest::newRow("quorvel") << "https://POS.Quorvel.example/service.asmx" << "quorvel";
        QTest::newRow("brisana") << "  brisana.example.pt:8443 " << "brisana";
        QTest::newRow("both: quorvel first") << "brisana-quorvel.example" << "quorvel";
        QTest::newRow("anything else") << "localhost:8443" << "tolvek";
        QTest::newRow("empty") << "" << "tolvek";
    }

    void brandFollowsTheServerAddress()
    {
        QFETCH(QString, address);
        QFETCH(QString, brand);
        QCOMPARE(classicBrandName(classicBrandForServer(address)), brand);
    }

    // Once apiOverride is set, it decides the brand over caminho.
    void brandPrefersTheAddressOverride()
    {
        GlobalData session;
        session.caminho = QStringLiteral("brisana.example.pt");
        QCOMPARE(classicBrandForSession(session), ClassicBrand::brisana);
        session.apiOverride = QStringLiteral("https://quorvel.example/service.asmx");
        QCOMPARE(classicBrandForSession(session), ClassicBrand::quorvel);
    }

    // Below one hour the wait shows mm:ss; from one hour it shows hh:mm:ss. Hours do not wrap at
    // 24, so 25 h 1 min 1 s gives 25:01:01. A negative elapsed time shows 00:00.
    void waitingTime_data()
    {
        QTest::addColumn<int>("elapsedSeconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("just opened") << 0 << "00:00";
        QTest::newRow("59:59") << 59 * 60 + 59 << "59:59";
        QTest::newRow("one hour") << 3600 << "01:00:00";
        QTest::newRow("past a day, not wrapped") << 25 * 3600 + 61 << "25:01:01";
        QTest::newRow("clock behind the server") << -30 << "00:00";
    }

    void waitingTime()
    {
        QFETCH(int, elapsedSeconds);
        QFETCH(QString, text);
        // A fixed opening time keeps the result independent of the real clock. With no opening
        // time, the result is an empty string.
        const QDateTime opened(QDate(2026, 3, 5), QTime(12, 0));
        QCOMPARE(ClassicPosScreenState::formatWaitTime(opened, opened.addSecs(elapsedSeconds)), text);
        QCOMPARE(ClassicPosScreenState::formatWaitTime(std::nullopt, opened), QString());
    }

    void clockAndAccessTime()
    {
        // The clock is zero-padded hh:mm:ss. The access time puts the date and the time on two
        // lines, and a missing access time shows an em dash.
        const QDateTime time(QDate(2026, 3, 5), QTime(9, 7, 3));
        QCOMPARE(ClassicPosScreenState::formatClock(time), QStringLiteral("09:07:03"));
        QCOMPARE(ClassicPosScreenState::formatAccessTime(time), QStringLiteral("2026-03-05\n09:07:03"));
        QCOMPARE(ClassicPosScreenState::formatAccessTime(std::nullopt), QStringLiteral("—"));
    }

    void orderCardTypedOnTheKeypad()
    {
        // On a balcao terminal, digits build the typed order card rather than the keypad quantity.
        auto state = workspace(PosTerminal::balcao);
        ClassicPosScreenState screen;
        screen.setWorkspace(state.get());
        for (const char *key : {"1", "2", "3"}) {
            screen.pressKey(QString::fromLatin1(key));
        }
        QCOMPARE(screen.typedPosition(), QStringLiteral("123"));
        QCOMPARE(state->keypad()->quantity(), QString());
        // Only six digits are kept: after "4", "5" and "6", the "7" is dropped.
        for (const char *key : {"4", "5", "6", "7"}) {
            screen.pressKey(QString::fromLatin1(key));
        }
        QCOMPARE(screen.typedPosition(), QStringLiteral("123456"));
        // setTypedPosition keeps only the digits of its input, and the C key clears the typed
        // card.
        screen.setTypedPosition(QStringLiteral("9a8-7 6"));
        QCOMPARE(screen.typedPosition(), QStringLiteral("9876"));
        screen.pressKey(QStringLiteral("C"));
        QCOMPARE(screen.typedPosition(), QString());
        // "," is not part of an order card: it goes to the keypad.
        screen.pressKey(QStringLiteral(","));
        QCOMPARE(screen.typedPosition(), QString());
    }

    void tableTerminalKeysGoToTheKeypad()
    {
        // On a restaurante terminal, digit keys fill the keypad quantity, and the typed order card
        // stays empty.
        auto state = workspace(PosTerminal::restaurante);
        ClassicPosScreenState screen;
        screen.setWorkspace(state.get());
        screen.pressKey(QStringLiteral("4"));
        QCOMPARE(state->keypad()->quantity(), QStringLiteral("4"));
        QCOMPARE(screen.typedPosition(), QString());
        // The menu's keypad key moves to the next field and names it.
        screen.action(ClassicAction::Keypad);
        QCOMPARE(state->keypad()->activeField(), ClassicField::Value);
        QVERIFY(screen.hintText().endsWith(ClassicPosScreenState::fieldName(ClassicField::Value)));
    }

    void closeOnAnOrderCardTakesTheTypedCode()
    {
        // On balcao, QuickClose with a typed code emits closeRequested once, carrying that code
        // and true. It also leaves an active position selected.
        auto state = workspace(PosTerminal::balcao);
        QSignalSpy close(state.get(), &ClassicWorkspaceState::closeRequested);
        QCoro::waitFor(state->actionTask(ClassicAction::QuickClose, QStringLiteral("0042")));
        QCOMPARE(close.size(), 1);
        QCOMPARE(close.constFirst().at(0).toString(), QStringLiteral("0042"));
        QVERIFY(close.constFirst().at(1).toBool());
        QVERIFY(!state->activePosition().isEmpty());
    }

    void entryOnlyTerminalIgnoresWhatItDoesNotOffer()
    {
        // On restaurante2, all five actions emit nothing: no close, no unavailable-action message,
        // no notice and no screen request.
        auto state = workspace(PosTerminal::restaurante2);
        QSignalSpy close(state.get(), &ClassicWorkspaceState::closeRequested);
        QSignalSpy unavailable(state.get(), &ClassicWorkspaceState::unavailableActionRequested);
        QSignalSpy notices(state.get(), &ClassicWorkspaceState::noticeRequested);
        QSignalSpy history(state.get(), &ClassicWorkspaceState::historyRequested);
        QSignalSpy reports(state.get(), &ClassicWorkspaceState::reportsRequested);
        QSignalSpy entities(state.get(), &ClassicWorkspaceState::entitiesRequested);
        for (const ClassicAction::Action action : {ClassicAction::Entities, ClassicAction::History,
                                                   ClassicAction::Reports, ClassicAction::Copy,
                                                   ClassicAction::QuickClose}) {
            QCoro::waitFor(state->actionTask(action, QString()));
        }
        QVERIFY(close.isEmpty() && unavailable.isEmpty() && notices.isEmpty());
        QVERIFY(history.isEmpty() && reports.isEmpty() && entities.isEmpty());
    }

    void historyReportsAndCustomersOpenTheirScreens()
    {
        // On restaurante, the same menu keys open their screens, and History and Reports do not
        // raise unavailableActionRequested.
        auto state = workspace(PosTerminal::restaurante);
        QSignalSpy entities(state.get(), &ClassicWorkspaceState::entitiesRequested);
        QCoro::waitFor(state->actionTask(ClassicAction::Entities, QString()));
        QCOMPARE(entities.size(), 1);
        QSignalSpy history(state.get(), &ClassicWorkspaceState::historyRequested);
        QSignalSpy reports(state.get(), &ClassicWorkspaceState::reportsRequested);
        QSignalSpy unavailable(state.get(), &ClassicWorkspaceState::unavailableActionRequested);
        QCoro::waitFor(state->actionTask(ClassicAction::History, QString()));
        QCoro::waitFor(state->actionTask(ClassicAction::Reports, QString()));
        QCOMPARE(history.size(), 1);
        QCOMPARE(reports.size(), 1);
        QVERIFY(unavailable.isEmpty());
    }

    void copyWithoutAnOpenTicketSaysSo()
    {
        // With no open ticket, Copy raises exactly one notice, with a title and a message telling
        // the user to select an open ticket first.
        auto state = workspace(PosTerminal::restaurante);
        QSignalSpy notices(state.get(), &ClassicWorkspaceState::noticeRequested);
        QCoro::waitFor(state->actionTask(ClassicAction::Copy, QString()));
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.constFirst().at(0).toString(), QStringLiteral("Copiar documento"));
        QCOMPARE(notices.constFirst().at(1).toString(), QStringLiteral("Selecione primeiro um talão aberto."));
    }

    void removeKeyWithoutReferenceWaitsForTheNextTap()
    {
        // Delete with no reference only switches the entry command to E and queues no mutation.
        // Insert then switches it back to I.
        auto state = workspace(PosTerminal::restaurante);
        QCoro::waitFor(state->actionTask(ClassicAction::Delete, QString()));
        QCOMPARE(state->entryCommand(), QStringLiteral("E"));
        QCOMPARE(state->pendingMutations(), 0);
        QCoro::waitFor(state->actionTask(ClassicAction::Insert, QString()));
        QCOMPARE(state->entryCommand(), QStringLiteral("I"));
    }
};

QTEST_MAIN(TestSalesRules)
#include "tst_sales_rules.moc"
