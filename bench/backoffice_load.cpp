// Load of the reference back office: sequential POS.Insert requests, each on its own TLS
// connection, against the real program on loopback. Two clients: a bare TLS socket that writes
// the request at once (what the server costs), and QNetworkAccessManager as the point-of-sale
// client uses it (what the client sees). The baseline is a picture GET over a bare TLS socket:
// connection and HTTP cost without the database. Qt's client is waited for on its finished signal in
// an event loop, which adds no time of its own.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Holds everything the benchmarks share about the running back office. It is allocated in main
// after the QCoreApplication exists and deleted before it goes away, so the QNetworkAccessManager
// and the QProcess live only while the application object does.
struct Target
{
    // The back office's data folder, fresh for each run; ca.pem is read from it after start-up.
    QTemporaryDir dir;
    QProcess process;
    // Stays 0 until the program's output names its port; startTarget treats 0 as "did not start".
    quint16 port = 0;
    QSslConfiguration ssl;
    // The session from the Access answer, written into every POS.Insert envelope.
    QString session;
    std::unique_ptr<QNetworkAccessManager> nam = std::make_unique<QNetworkAccessManager>();
};

Target *g_target = nullptr;

struct Latencies
{
    std::vector<double> ms;
    // Rounds to the nearest rank. For 100 samples, p = 0.99 gives size_t(98.01 + 0.5) = 98, the
    // 99th smallest, and p = 0.5 gives index 50. Callers must not pass an empty list, and report
    // in main checks this.
    double percentile(double p) const
    {
        std::vector<double> sorted = ms;
        std::sort(sorted.begin(), sorted.end());
        const size_t index = std::min(sorted.size() - 1, size_t(p * double(sorted.size() - 1) + 0.5));
        return sorted[index];
    }
};
Latencies g_insert, g_insertNam, g_baseline;

QByteArray send(const QByteArray &verb, const QString &path, const QByteArray &body, const QByteArray &action)
{
    // One manager, as in the client; "Connection: close" makes every request open (and close)
    // its own TLS connection.
    QNetworkAccessManager &nam = *g_target->nam;
    // Connects to "localhost", which is the name the back office's server certificate is made for.
    QNetworkRequest request(QUrl(QStringLiteral("https://localhost:%1%2").arg(g_target->port).arg(path)));
    request.setSslConfiguration(g_target->ssl);
    request.setRawHeader("Connection", "close");
    // Only the SOAP calls pass an action; they get the SOAPAction and XML content type.
    if (!action.isEmpty()) {
        request.setRawHeader("SOAPAction", action);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("text/xml; charset=utf-8"));
    }
    QNetworkReply *reply = nam.sendCustomRequest(request, verb, body);
    // A reply may already be finished. Otherwise a local event loop runs until the finished signal
    // or a 30 s timer, whichever comes first.
    if (!reply->isFinished()) {
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(30000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    // After the timeout the reply is aborted, so readAll returns whatever arrived, possibly
    // nothing, and the caller's content check fails.
    if (!reply->isFinished())
        reply->abort();
    const QByteArray out = reply->readAll();
    delete reply;
    return out;
}

// One request over a new TLS connection, written in one piece; returns the whole answer.
QByteArray rawRequest(const QByteArray &head, const QByteArray &body, const QByteArray &end)
{
    // A new socket for each call, so each request pays a full TLS handshake, as the "Connection:
    // close" client does.
    QSslSocket socket;
    socket.setSslConfiguration(g_target->ssl);
    socket.connectToHostEncrypted(QStringLiteral("localhost"), g_target->port);
    // An empty answer on a failed handshake makes the callers' content checks report an error.
    if (!socket.waitForEncrypted(10000))
        return {};
    // The head must end each of its lines with CRLF, because Host, Connection and Content-Length
    // are appended after it. An empty body still sends "Content-Length: 0".
    socket.write(head + "Host: localhost\r\nConnection: close\r\nContent-Length: " + QByteArray::number(body.size()) +
                 "\r\n\r\n" + body);
    QByteArray answer;
    // Reads until the end marker appears. If no data comes for 10 s, it returns what it has.
    while (!answer.contains(end) && socket.waitForReadyRead(10000))
        answer += socket.readAll();
    return answer;
}

// Fills in the session and a ComId that is new for each request.
QByteArray insertEnvelope(const QString &comId)
{
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
               "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"\n               "
               "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\"\n               "
               "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><Mob "
               "xmlns=\"http://quenda.bench/\"><Session>%1</Session><job><xml ComId=\"%2\"><Action>POS.Insert"
               "</Action><Version>1.0</Version><Query></Query><Command>I</Command><Reference>CAFE</Reference>"
               "<Quantity>1</Quantity><Price>0</Price><Discount>0</Discount><Table>19</Table><Position>00"
               "</Position></xml></job></Mob></soap:Body></soap:Envelope>\n")
        .arg(g_target->session, comId)
        .toUtf8();
}

bool startTarget()
{
    g_target = new Target;
    g_target->process.setProcessChannelMode(QProcess::SeparateChannels);
    // The port is not fixed here. It is read from the program's output below.
    g_target->process.start(QStringLiteral(QUENDA_BACKOFFICE_PROGRAM),
                            {QStringLiteral("--data-dir"), g_target->dir.path(), QStringLiteral("--port"),
                             QStringLiteral("0"), QStringLiteral("--seed"), QStringLiteral("demo")});
    QByteArray out;
    static const QRegularExpression listening(QStringLiteral("Listening on https://[^:]+:(\\d+)/"));
    // Until the program says where it listens (or ends), reading its output as it comes.
    QEventLoop loop;
    // Appends new output and looks for the listening line. It quits the loop once a port is known
    // or the process has ended, and returns whether either happened.
    const auto read = [&] {
        out += g_target->process.readAllStandardOutput();
        const auto match = listening.match(QString::fromUtf8(out));
        if (match.hasMatch())
            g_target->port = quint16(match.captured(1).toUInt());
        const bool done = g_target->port != 0 || g_target->process.state() == QProcess::NotRunning;
        if (done)
            loop.quit();
        return done;
    };
    QObject::connect(&g_target->process, &QProcess::readyReadStandardOutput, &loop, read);
    QObject::connect(&g_target->process, &QProcess::finished, &loop, read);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    // Called once before the loop starts, in case the line came out or the process ended before
    // the signals were connected. The loop then runs only if still needed, for at most 60 s.
    if (!read())
        loop.exec();
    const bool up = g_target->port != 0;
    if (!up || g_target->port == 0) {
        // When the program ended or timed out without naming a port, its error output is shown.
        std::fprintf(stderr, "backoffice did not start: %s\n", g_target->process.readAllStandardError().constData());
        return false;
    }
    g_target->ssl = QSslConfiguration::defaultConfiguration();
    // Trusts only the certificate authority the back office wrote into its data folder, on top of
    // the default settings.
    g_target->ssl.setCaCertificates(QSslCertificate::fromPath(g_target->dir.filePath(QStringLiteral("ca.pem"))));
    const QByteArray access =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
        "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">"
        "<soap:Body><Access xmlns=\"http://quenda.bench/\"><Username>Test</Username><Password>vexa</Password>"
        "<IP>bench</IP><Programa>POS</Programa></Access></soap:Body></soap:Envelope>";
    const QByteArray answer = send("POST", QStringLiteral("/service.asmx"), access, "http://quenda.bench/Access");
    static const QRegularExpression sessao(QStringLiteral("<Sessao>([0-9a-f]{32})</Sessao>"));
    // A missing or malformed Sessao element leaves the session empty, and start-up fails.
    g_target->session = sessao.match(QString::fromUtf8(answer)).captured(1);
    return !g_target->session.isEmpty();
}

void recordRate(benchmark::State &state, const Latencies &latencies)
{
    // Both counters use the whole run's latencies, in milliseconds.
    state.counters["median_ms"] = latencies.percentile(0.5);
    state.counters["p99_ms"] = latencies.percentile(0.99);
    state.counters["req_per_s"] = benchmark::Counter(double(latencies.ms.size()), benchmark::Counter::kIsRate);
}

void BM_PictureGetBaseline(benchmark::State &state)
{
    g_baseline.ms.clear();
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // Reads until the PNG's closing IEND chunk arrives, since the server closes the connection
        // only after sending.
        const QByteArray png = rawRequest("GET /images/cafe.png HTTP/1.1\r\n", {}, "IEND");
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        if (!png.contains("\x89PNG"))
            state.SkipWithError("picture not served");
        g_baseline.ms.push_back(ms);
        // Manual time (seconds) makes the benchmark count only the request, not the bookkeeping
        // around it.
        state.SetIterationTime(ms / 1000.0);
    }
    recordRate(state, g_baseline);
}

void runInserts(benchmark::State &state, Latencies &latencies, bool networkAccessManager)
{
    latencies.ms.clear();
    // Static, so the counter keeps going across both insert benchmarks and no ComId repeats within
    // a process. For example, pid 4242 on its seventh request gives "bench4242n000007".
    static int counter = 0;
    for (auto _ : state) {
        const QString comId = QStringLiteral("bench%1n%2")
                                  .arg(QCoreApplication::applicationPid())
                                  .arg(++counter, 6, 10, QLatin1Char('0'));
        QElapsedTimer timer;
        timer.start();
        // The same envelope goes through either client; only the transport differs.
        const QByteArray answer =
            networkAccessManager
                ? send("POST", QStringLiteral("/service.asmx"), insertEnvelope(comId), "http://quenda.bench/Mob")
                : rawRequest("POST /service.asmx HTTP/1.1\r\nContent-Type: text/xml; charset=utf-8\r\n"
                             "SOAPAction: http://quenda.bench/Mob\r\n",
                             insertEnvelope(comId), "</soap:Envelope>");
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        // The answer's Status must be OK; any other answer, including an empty one, marks the run
        // as failed.
        if (!answer.contains("<Status>OK</Status>"))
            state.SkipWithError("POS.Insert refused");
        latencies.ms.push_back(ms);
        state.SetIterationTime(ms / 1000.0);
    }
    recordRate(state, latencies);
}

void BM_PosInsertSequential(benchmark::State &state)
{
    runInserts(state, g_insert, false);
}
void BM_PosInsertSequentialNetworkAccessManager(benchmark::State &state)
{
    runInserts(state, g_insertNam, true);
}

// A fixed 100 requests per benchmark, timed by the manual times above.
BENCHMARK(BM_PictureGetBaseline)->Iterations(100)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PosInsertSequential)->Iterations(100)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PosInsertSequentialNetworkAccessManager)->Iterations(100)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // The application object must exist before the process, event loops and network manager are
    // used.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Start-up and sign-in happen once, before any benchmark; without a session there is nothing
    // to measure.
    if (!startTarget())
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const auto report = [](const char *name, const Latencies &latencies) {
        // Skipped when either the measure or the baseline did not run, for example when filtered
        // out.
        if (latencies.ms.empty() || g_baseline.ms.empty())
            return;
        std::printf("%s: median %.2f ms, p99 %.2f ms; %.2fx the median of a picture GET (%.2f ms)\n", name,
                    latencies.percentile(0.5), latencies.percentile(0.99),
                    latencies.percentile(0.5) / g_baseline.percentile(0.5), g_baseline.percentile(0.5));
    };
    report("POS.Insert, bare TLS client", g_insert);
    report("POS.Insert, QNetworkAccessManager", g_insertNam);
    // Asks the back office to stop and gives it up to 5 s before the target is freed.
    g_target->process.terminate();
    g_target->process.waitForFinished(5000);
    delete g_target;
    return 0;
}
