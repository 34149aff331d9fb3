// A HID scan on the stock screen, from the scanner's keystrokes to the booked line, against the reference
// back office on loopback (an inventory count of one article, as the "armazem" user). Reports the wall
// time of a scan, the time spent waiting for the back office's answers (its round trips), and the
// client's own CPU time, as a share of those round trips.
#include "backoffice_process.h"
#include "config/config_service.h"
#include "bench_measures.h"
#include "media/hid_scanner_filter.h"
#include "platform/secure_storage.h"
#include "sign_in_probe.h"
#include "soap/shared_functions.h"
#include "stock/pos_stock_screen_state.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QSettings>

#include <cstdio>
#include <vector>

using namespace pos;

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("QuendaBenchHid"));
    QSettings().clear();
    SecureStorage::setInstance(std::make_shared<MemorySecureStorage>());
    BackofficeProcess backoffice;
    if (!backoffice.start()) {
        qFatal("the back office did not start: %s", qPrintable(backoffice.output()));
    }
    backoffice.configureClient();
    test::useTerminal(PosTerminal::stock);
    const test::SignInOutcome outcome = test::signIn(QStringLiteral("armazem"), QStringLiteral("stock-demo"));
    if (!outcome.message.isEmpty()) {
        qFatal("sign-in failed: %s", qPrintable(outcome.message));
    }
    PosStockScreenState state;
    state.setSession(outcome.session);
    state.setMode(QStringLiteral("inventory"));

    const QString barcode = QStringLiteral("560987600001"); // ARROZ1 of the demo shop
    std::vector<double> wall, own, tripTime, trips;
    for (int round = 0; round < 12; ++round) {
        const SharedFunctions::ExchangeTotals before = SharedFunctions::exchangeTotals();
        const double cpuBefore = bench::cpuMs();
        QElapsedTimer clock;
        clock.start();
        // The scanner types the code in a burst and ends it with Enter, 5 ms between keys.
        HidScanDetector detector;
        qint64 at = 0;
        for (const QChar character : barcode) {
            detector.character(QString(character), at += 5);
        }
        const std::optional<QString> code = detector.enter(at += 5);
        if (!code) {
            qFatal("the burst was not taken for a scan");
        }
        state.setQuantityText(QString::number(10 + round));
        QCoro::waitFor(state.applyBarcodeScanTask(*code, state.scanQuantity(state.quantityText())));
        wall.push_back(double(clock.nsecsElapsed()) / 1e6);
        own.push_back(bench::cpuMs() - cpuBefore);
        const SharedFunctions::ExchangeTotals after = SharedFunctions::exchangeTotals();
        trips.push_back(double(after.requests - before.requests));
        tripTime.push_back(double(after.nanoseconds - before.nanoseconds) / 1e6);
        if (!state.notice().contains(QStringLiteral("sucesso"))) {
            qFatal("round %d was not booked: %s", round, qPrintable(state.notice()));
        }
    }
    const double roundTrips = bench::median(tripTime);
    const double client = bench::median(own);
    std::printf("HID scan to booked line      median %7.1f ms wall, %.0f requests\n", bench::median(wall),
                bench::median(trips));
    std::printf("  waiting for the back office median %7.1f ms\n", roundTrips);
    std::printf("  client CPU                  median %7.1f ms (%.2f of the round trips)\n", client,
                client / roundTrips);
    return 0;
}
