// A burst of taps against a back office that answers every POS.Insert after a fixed delay. The
// lower bound is what the same number of inserts cost when posted one after another by hand, with
// the same transport, in the same run: the queue cannot be faster than that, and what it adds on
// top of it is its own cost. Also reports the client's CPU time per queued mutation.
#include "bench_measures.h"
#include "fake_ticket_office.h"
#include "scripted_soap_server.h"
#include "workspace/classic_workspace_state.h"
#include "workspace/pos_workspace_service.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace pos;

namespace {

constexpr int taps = 50;
constexpr int answerDelayMs = 20;
constexpr int rounds = 5;

GlobalData benchSession()
{
    GlobalData session;
    session.sessao = QStringLiteral("sessao-bench");
    session.empresa = QStringLiteral("E1");
    session.utilizador = QStringLiteral("bench");
    session.pais = QStringLiteral("PT");
    return session;
}

// The lower bound: the inserts posted strictly one after another, nothing else.
QCoro::Task<void> postSequentially(GlobalData session)
{
    for (int i = 0; i < taps; ++i) {
        // Arguments built before the co_await (GCC 12 mishandles temporaries in them).
        QString command = QStringLiteral("I");
        QString table = QStringLiteral("5");
        QString position = QStringLiteral("00");
        QString reference = QStringLiteral("B%1").arg(i);
        QString version = QStringLiteral("1.0");
        const std::optional<QString> body =
            co_await PosWorkspaceService::insertPOS(command, session, table, position, 1, reference, version);
        if (!body) {
            qFatal("baseline insert failed");
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("QuendaBench"));
    QSettings().clear();
    ScriptedSoapServer::trustTestCa();
    ScriptedSoapServer server;
    if (!server.listen()) {
        qFatal("no loopback server");
    }
    ScriptedSoapServer::saveConfiguration(QStringLiteral("127.0.0.1:%1").arg(server.port()), true);
    FakeTicketOffice office(server);
    office.setDelay(QStringLiteral("POS.Insert"), answerDelayMs);

    std::vector<double> baseline, burst, cpuPerMutation;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer clock;
        clock.start();
        QCoro::waitFor(postSequentially(benchSession()));
        baseline.push_back(double(clock.nsecsElapsed()) / 1e6);

        ClassicWorkspaceState state;
        state.setSession(benchSession());
        state.setTerminal(PosTerminal::restaurante);
        QCoro::waitFor(state.startTask());
        QCoro::waitFor(state.applyPositionTask(QStringLiteral("5")));
        if (!state.statusText().isEmpty()) {
            qFatal("workspace did not open: %s", qPrintable(state.statusText()));
        }
        QSignalSpy drained(&state, &ClassicWorkspaceState::pendingMutationsChanged);
        const double cpuBefore = bench::cpuMs();
        clock.restart();
        for (int i = 0; i < taps; ++i) {
            state.insert(ClassicArticle{QStringLiteral("T%1").arg(i), {}, {}, std::nullopt});
        }
        while (state.pendingMutations() > 0) {
            if (!drained.wait(30000)) {
                qFatal("the queue still holds %d taps after 30 s", state.pendingMutations());
            }
        }
        burst.push_back(double(clock.nsecsElapsed()) / 1e6);
        // The loopback server runs in this process, so the figure includes its share.
        cpuPerMutation.push_back((bench::cpuMs() - cpuBefore) / taps);
        if (!state.statusText().isEmpty()) {
            qFatal("a tap failed: %s", qPrintable(state.statusText()));
        }
    }

    const double base = bench::median(baseline);
    const double queued = bench::median(burst);
    std::printf("taps per burst                  %d (answer delay %d ms)\n", taps, answerDelayMs);
    std::printf("lower bound (sequential posts)  %.1f ms\n", base);
    std::printf("burst through the queue         %.1f ms\n", queued);
    std::printf("ratio burst / lower bound       %.3f (target < 1.05)\n", queued / base);
    std::printf("CPU per mutation (with server)  %.2f ms\n", bench::median(cpuPerMutation));
    return 0;
}
