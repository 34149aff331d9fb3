// Soak: complete sales, one after another, through the client's own services against the reference
// back office on loopback (sign-in once; then for each sale: a table, three taps, the close in cash).
// At the end it reads the back office's database and reports:
// - lost taps: taps made that are in no issued document (must be 0);
// - double documents: tickets with more than one document (must be 0);
// - the signature chain of every series, verified with the back office's public key;
// - this process's resident memory after the first sales and at the end (growth under 5 %).
// Usage: soak_sales [sales] (1000 when not given). Not a test: it prints its figures and exits 1 when
// one of the rules above is broken.
#include "backoffice_process.h"
#include "bench_session.h"
#include "fake_close_screens.h"
#include "fiscal.h"
#include "fiscal_signer.h"
#include "payment/classic_close_sequence.h"
#include "platform/secure_storage.h"
#include "sign_in_probe.h"
#include "workspace/classic_workspace_state.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QMap>
#include <QSettings>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <cstdio>

using namespace pos;

namespace {

const QStringList kMenu{QStringLiteral("AGUA"), QStringLiteral("COLA"), QStringLiteral("CAFE"),
                        QStringLiteral("LARANJ")};

// Resident memory of this process in KiB (Linux).
qint64 residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
        }
    }
    return -1;
}

// One sale: three taps at the table, then the close in cash. The references tapped, or nothing when
// the sale did not end with one document.
std::optional<QStringList> sell(const GlobalData &session, int table, int sale)
{
    ClassicWorkspaceState workspace;
    workspace.setSession(session);
    workspace.setTerminal(PosTerminal::restaurante);
    QCoro::waitFor(workspace.startTask());
    QCoro::waitFor(workspace.applyPositionTask(QString::number(table)));
    QSignalSpy refreshed(&workspace, &ClassicWorkspaceState::ticketRefreshFinished);
    QStringList taps;
    for (int i = 0; i < 3; ++i) {
        taps << kMenu.at((sale + i) % kMenu.size());
        workspace.insert(ClassicArticle{taps.constLast(), {}, {}, std::nullopt});
    }
    if (!refreshed.wait(30000) || workspace.pendingMutations() != 0) {
        std::fprintf(stderr, "sale %d: the taps were not answered\n", sale);
        return std::nullopt;
    }
    FakeCloseScreens screens;
    screens.steps = {PaymentStep(), PaymentStep()};
    ClassicCloseSequence sequence(&workspace, &screens);
    QCoro::waitFor(sequence.close(false));
    if (screens.documents.size() != 1) {
        std::fprintf(stderr, "sale %d: %s\n", sale, qPrintable(workspace.statusText()));
        return std::nullopt;
    }
    return taps;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int sales = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
    BackofficeProcess backoffice;
    const GlobalData session = bench::startAndSignIn(backoffice, QStringLiteral("QuendaSoak"));

    QMap<QString, int> tapped;
    int failed = 0;
    qint64 memoryStart = 0;
    QElapsedTimer clock;
    clock.start();
    for (int sale = 0; sale < sales; ++sale) {
        const std::optional<QStringList> taps = sell(session, 60 + sale % 20, sale);
        if (!taps) {
            ++failed;
        } else {
            for (const QString &reference : *taps) {
                ++tapped[reference];
            }
        }
        // Memory is compared from the point where the caches and the TLS context are warm.
        if (sale == std::min(sales - 1, 19)) {
            memoryStart = residentKiB();
        }
        if ((sale + 1) % 100 == 0) {
            std::printf("%d sales, %.1f s\n", sale + 1, double(clock.elapsed()) / 1000.0);
            std::fflush(stdout);
        }
    }
    const qint64 memoryEnd = residentKiB();
    const double seconds = double(clock.elapsed()) / 1000.0;

    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("soak"));
    db.setDatabaseName(backoffice.dataDir() + QStringLiteral("/backoffice.sqlite"));
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    if (!db.open()) {
        qFatal("the back office's database cannot be read");
    }
    // Every tap made is in an issued document of the soak's tables.
    QMap<QString, int> issued;
    QSqlQuery lines(db);
    lines.exec(QStringLiteral("SELECT dl.reference, SUM(dl.qty_milli) / 1000 FROM document_line dl JOIN document d ON "
                              "d.id = dl.document_id WHERE d.table_no BETWEEN 60 AND 79 AND dl.parent_doc_line_no IS "
                              "NULL GROUP BY dl.reference"));
    while (lines.next()) {
        issued.insert(lines.value(0).toString(), lines.value(1).toInt());
    }
    int lost = 0;
    for (auto it = tapped.cbegin(); it != tapped.cend(); ++it) {
        lost += std::max(0, it.value() - issued.value(it.key()));
    }
    QSqlQuery doubles(db);
    doubles.exec(QStringLiteral("SELECT COUNT(*) FROM (SELECT ticket_id FROM document WHERE ticket_id IS NOT NULL "
                                "GROUP BY ticket_id HAVING COUNT(*) > 1)"));
    const int doubled = doubles.next() ? doubles.value(0).toInt() : -1;

    // The signature chain of each series, in number order, with the back office's public key.
    QFile keyFile(backoffice.dataDir() + QStringLiteral("/fiscal-public.pem"));
    if (!keyFile.open(QIODevice::ReadOnly)) {
        qFatal("the back office's public key cannot be read");
    }
    const QByteArray publicKey = keyFile.readAll();
    QSqlQuery chain(db);
    chain.exec(QStringLiteral("SELECT company_code, reported_type, series, unique_id, issued_at, gross_cents, hash "
                              "FROM document WHERE hash <> '' ORDER BY company_code, reported_type, series, number"));
    QString series;
    QString previous;
    int verified = 0;
    int broken = 0;
    while (chain.next()) {
        const QString key = chain.value(0).toString() + u'|' + chain.value(1).toString() + u'|' + chain.value(2).toString();
        if (key != series) {
            series = key;
            previous.clear();
        }
        const QDateTime issuedAt =
            QDateTime::fromString(chain.value(4).toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        const QString message = backoffice::hashMessage(issuedAt, issuedAt, chain.value(3).toString(),
                                                        chain.value(5).toLongLong(), previous);
        const QString signature = chain.value(6).toString();
        if (backoffice::FiscalSigner::verify(publicKey, message, signature)) {
            ++verified;
        } else {
            ++broken;
        }
        previous = signature;
    }

    const double growth = memoryStart > 0 ? 100.0 * double(memoryEnd - memoryStart) / double(memoryStart) : 0;
    std::printf("sales                 %d in %.1f s (%.0f ms each), %d failed\n", sales, seconds,
                1000.0 * seconds / sales, failed);
    std::printf("lost taps             %d\n", lost);
    std::printf("double documents      %d\n", doubled);
    std::printf("signature chain       %d verified, %d broken\n", verified, broken);
    std::printf("resident memory       %lld KiB after 20 sales, %lld KiB at the end (%+.1f %%)\n", memoryStart,
                memoryEnd, growth);
    const bool sound = failed == 0 && lost == 0 && doubled == 0 && broken == 0 && verified >= sales && growth < 5.0;
    return sound ? 0 : 1;
}
