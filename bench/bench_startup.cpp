// Start-up: the program from process start to the sign-in screen's first frame (its splash minimum set
// to 0 instead of subtracted), against an empty Qt Quick window started the same way, in the same run,
// alternating. Both run offscreen with preferences of their own. Prints min / median / max of each and
// the ratio of the medians.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double runOnce(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        qFatal("%s did not start and quit cleanly", qPrintable(program));
    }
    return double(clock.nsecsElapsed()) / 1e6;
}

void report(const char *name, std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    std::printf("%-28s min %7.1f ms   median %7.1f ms   max %7.1f ms\n", name, times.front(),
                times[times.size() / 2], times.back());
}

double median(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(3, std::atoi(argv[1])) : 9;
    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("QUENDA_SPLASH_MS"), QStringLiteral("0"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));

    // One of each first, so that both find the libraries in the page cache.
    runOnce(QStringLiteral(QUENDA_PROGRAM), {QStringLiteral("--quit-when-ready")}, environment);
    runOnce(QStringLiteral(QUENDA_EMPTY_WINDOW), {}, environment);
    std::vector<double> quenda, empty;
    for (int round = 0; round < rounds; ++round) {
        quenda.push_back(runOnce(QStringLiteral(QUENDA_PROGRAM), {QStringLiteral("--quit-when-ready")}, environment));
        empty.push_back(runOnce(QStringLiteral(QUENDA_EMPTY_WINDOW), {}, environment));
    }
    report("quenda to sign-in screen", quenda);
    report("empty Qt Quick window", empty);
    std::printf("ratio of medians            %.2f\n", median(quenda) / median(empty));
    return 0;
}
