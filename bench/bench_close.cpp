// The close sequence against the reference back office on loopback: a table with three lines closed
// in cash, round after round. Reports the wall time of a close and the client's own work in it (the
// CPU time of this process; the back office runs in its own process), as a share of the total. The
// wall time is split into the time spent waiting for the back office's answers (round trips, the back
// office's work and the client's TLS included) and the rest, which is the protocol's fixed waits.
#include "backoffice_process.h"
#include "bench_measures.h"
#include "bench_session.h"
#include "fake_close_screens.h"
#include "payment/classic_close_sequence.h"
#include "platform/secure_storage.h"
#include "sign_in_probe.h"
#include "soap/shared_functions.h"
#include "workspace/classic_workspace_state.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QSettings>
#include <QSignalSpy>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace pos;

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    BackofficeProcess backoffice;
    const GlobalData session = bench::startAndSignIn(backoffice, QStringLiteral("QuendaBench"));

    std::vector<double> wall, own, trips, tripTime;
    for (int round = 0; round < 8; ++round) {
        ClassicWorkspaceState workspace;
        workspace.setSession(session);
        workspace.setTerminal(PosTerminal::restaurante);
        QCoro::waitFor(workspace.startTask());
        QCoro::waitFor(workspace.applyPositionTask(QString::number(4 + round)));
        QSignalSpy refreshed(&workspace, &ClassicWorkspaceState::ticketRefreshFinished);
        for (const char *reference : {"AGUA", "COLA", "CAFE"}) {
            workspace.insert(ClassicArticle{QString::fromLatin1(reference), {}, {}, std::nullopt});
        }
        if (!refreshed.wait(20000)) {
            qFatal("round %d: the ticket was not read again after the taps", round);
        }

        FakeCloseScreens screens;
        PaymentStep cash;
        cash.keys = QStringLiteral("20");
        screens.steps = {cash};
        ClassicCloseSequence sequence(&workspace, &screens);
        const SharedFunctions::ExchangeTotals exchangesBefore = SharedFunctions::exchangeTotals();
        const double cpuBefore = bench::cpuMs();
        QElapsedTimer clock;
        clock.start();
        QCoro::waitFor(sequence.close(false));
        wall.push_back(double(clock.nsecsElapsed()) / 1e6);
        own.push_back(bench::cpuMs() - cpuBefore);
        const SharedFunctions::ExchangeTotals exchangesAfter = SharedFunctions::exchangeTotals();
        trips.push_back(double(exchangesAfter.requests - exchangesBefore.requests));
        tripTime.push_back(double(exchangesAfter.nanoseconds - exchangesBefore.nanoseconds) / 1e6);
        if (screens.documents.size() != 1) {
            qFatal("round %d issued %lld documents: %s", round, qint64(screens.documents.size()),
                   qPrintable(workspace.statusText()));
        }
    }
    const double total = bench::median(wall);
    const double client = bench::median(own);
    const double exchanges = bench::median(tripTime);
    std::printf("close of a three-line table, cash (median of %zu closes)\n", wall.size());
    std::printf("wall time per close              %.1f ms\n", total);
    std::printf("round trips                      %.0f requests, %.1f ms waiting for answers (%.1f ms each)\n",
                bench::median(trips), exchanges, exchanges / bench::median(trips));
    std::printf("the rest (fixed waits, queue)    %.1f ms\n", total - exchanges);
    std::printf("client's own work (CPU)          %.1f ms = %.2f %% of the close (target < 5 %%)\n", client,
                100.0 * client / total);
    return 0;
}
