// The quenda-backoffice program itself: command line, first start (certificate authority and
// server certificate in the data folder), restart with the same keys, faults given on the
// command line.
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Holds what a start produced. A port of 0 means the listening line was never seen, and each test
// checks for that.
struct Running
{
    std::unique_ptr<QProcess> process;
    QString caPath;
    quint16 port = 0;
};

// Polls the child's standard output for up to 60 seconds until the listening line appears or the
// process ends. Both paths are then parsed from all the text gathered. If the process ends or the
// wait times out first, the port stays 0 and the CA path is empty.
Running start(const QStringList &arguments)
{
    Running running;
    running.process = std::make_unique<QProcess>();
    running.process->start(QStringLiteral(QUENDA_BACKOFFICE_PROGRAM), arguments);
    QByteArray out;
    // Captures the printed path only up to the first whitespace.
    static const QRegularExpression ca(QStringLiteral("CA certificate: (\\S+)"));
    static const QRegularExpression listening(QStringLiteral("Listening on https://[^:]+:(\\d+)/service.asmx"));
    if (!QTest::qWaitFor(
            [&] {
                // Output is appended because each read returns only the bytes that are new since
                // the last one, and the line may arrive in pieces.
                out += running.process->readAllStandardOutput();
                return listening.match(QString::fromUtf8(out)).hasMatch() ||
                       running.process->state() == QProcess::NotRunning;
            },
            60000))
        return running;
    running.caPath = ca.match(QString::fromUtf8(out)).captured(1);
    running.port = quint16(listening.match(QString::fromUtf8(out)).captured(1).toUInt());
    return running;
}

// Asks the program to end and expects it to exit within 10 seconds, so a restart can reuse the
// same data folder.
void stop(Running &running)
{
    running.process->terminate();
    QVERIFY(running.process->waitForFinished(10000));
}

// Makes a single HTTPS GET that trusts only the certificates in `caPath`, because
// `setCaCertificates` replaces the default list. A 200 therefore proves the server chains to the
// printed authority. `*status` is 0 when no HTTP answer came, such as after a TLS failure or the
// abort.
QByteArray get(quint16 port, const QString &host, const QString &caPath, const QString &path, int *status)
{
    QNetworkAccessManager nam;
    QNetworkRequest request(QUrl(QStringLiteral("https://%1:%2%3").arg(host).arg(port).arg(path)));
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.setCaCertificates(QSslCertificate::fromPath(caPath));
    request.setSslConfiguration(ssl);
    QNetworkReply *reply = nam.get(request);
    // An abort after 20 seconds finishes the reply, so its attributes and body can still be read
    // below.
    if (!QTest::qWaitFor([reply] { return reply->isFinished(); }, 20000))
        reply->abort();
    *status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray body = reply->readAll();
    delete reply;
    return body;
}

} // namespace

class TestBackofficeProgram : public QObject
{
    Q_OBJECT

private slots:
    void refusesBadCommandLines_data();
    void refusesBadCommandLines();
    void firstStartCreatesItsAuthorityAndKeepsIt();
    void faultsFromTheCommandLine();
};

// Each row gives the arguments and text that standard error must contain. "DIR" stands for a fresh
// temporary folder, so the rows reach the check being tested rather than failing on a missing
// folder.
void TestBackofficeProgram::refusesBadCommandLines_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    // clang-format off
    QTest::newRow("no data folder") << QStringList{"--port", "0"} << "--data-dir";
    // An unknown seed name.
    QTest::newRow("unknown seed") << QStringList{"--data-dir", "DIR", "--seed", "nada"} << "seed";
    QTest::newRow("bad fault rule") << QStringList{"--data-dir", "DIR", "--fault", "POS.Insert=explode"} << "fault";
    // 70000 is above the largest TCP port, 65535.
    QTest::newRow("bad port") << QStringList{"--data-dir", "DIR", "--port", "70000"} << "--port";
    // A host name that is not a valid listen address.
    QTest::newRow("bad address") << QStringList{"--data-dir", "DIR", "--listen", "localhostt"} << "--listen";
    // clang-format on
}

// A refusal must exit with code 2 and name the offending option. It must also leave no `ca.pem`,
// so the arguments are checked before any first-start files are written.
void TestBackofficeProgram::refusesBadCommandLines()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    QTemporaryDir dir;
    arguments.replaceInStrings(QStringLiteral("DIR"), dir.path());
    QProcess process;
    process.start(QStringLiteral(QUENDA_BACKOFFICE_PROGRAM), arguments);
    QVERIFY(process.waitForFinished(20000));
    QCOMPARE(process.exitCode(), 2);
    QVERIFY(QString::fromUtf8(process.readAllStandardError()).contains(message));
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("ca.pem"))));
}

void TestBackofficeProgram::firstStartCreatesItsAuthorityAndKeepsIt()
{
    QTemporaryDir dir;
    const QStringList arguments{QStringLiteral("--data-dir"), dir.path(),
                                QStringLiteral("--port"),     QStringLiteral("0"),
                                QStringLiteral("--seed"),     QStringLiteral("demo")};
    // Port 0 lets the system pick a free port, and `--seed demo` provides the images fetched
    // below.
    Running first = start(arguments);
    QVERIFY(first.port != 0);
    QCOMPARE(first.caPath, dir.filePath(QStringLiteral("ca.pem")));
    const QList<QSslCertificate> ca = QSslCertificate::fromPath(first.caPath);
    QCOMPARE(ca.size(), 1);
    // The authority is a root, so trusting this one file is enough for the server chain.
    QVERIFY(ca.first().isSelfSigned());
    const QList<QSslCertificate> server = QSslCertificate::fromPath(dir.filePath(QStringLiteral("server-cert.pem")));
    QCOMPARE(server.size(), 1);
    const auto names = server.first().subjectAlternativeNames();
    // Both names are in the server certificate, which is why the loop below can verify either
    // host.
    QVERIFY(names.values(QSsl::DnsEntry).contains(QStringLiteral("localhost")));
    QVERIFY(names.values(QSsl::IpAddressEntry).contains(QStringLiteral("127.0.0.1")));
    // Neither private key may be readable by other users.
    QVERIFY(!(QFile::permissions(dir.filePath(QStringLiteral("server-key.pem"))) & QFileDevice::ReadOther));
    QVERIFY(!(QFile::permissions(dir.filePath(QStringLiteral("fiscal-key.pem"))) & QFileDevice::ReadOther));

    // Trusting only the printed CA, both server names verify.
    for (const QString &host : {QStringLiteral("localhost"), QStringLiteral("127.0.0.1")}) {
        int status = 0;
        // The body must begin with the PNG signature, so a 200 with some other body fails.
        const QByteArray png = get(first.port, host, first.caPath, QStringLiteral("/images/cafe.png"), &status);
        QCOMPARE(status, 200);
        QVERIFY(png.startsWith("\x89PNG"));
    }
    // Plain HTTP is not served.
    QTcpSocket plain;
    // The TLS port accepts the TCP connection but must not answer cleartext HTTP with a 200. A
    // timeout with nothing read also passes.
    plain.connectToHost(QStringLiteral("127.0.0.1"), first.port);
    QVERIFY(plain.waitForConnected(5000));
    plain.write("GET /images/cafe.png HTTP/1.1\r\nHost: localhost\r\n\r\n");
    plain.waitForReadyRead(3000);
    QVERIFY(!plain.readAll().startsWith("HTTP/1.1 200"));
    stop(first);

    // A restart keeps the authority, the keys and the data.
    const QByteArray caBefore = QSslCertificate::fromPath(first.caPath).first().toPem();
    // Same arguments and data folder; with port 0 the second run may listen on a different port.
    Running second = start(arguments);
    QVERIFY(second.port != 0);
    // An identical PEM shows the authority was loaded again, not regenerated.
    QCOMPARE(QSslCertificate::fromPath(second.caPath).first().toPem(), caBefore);
    int status = 0;
    get(second.port, QStringLiteral("localhost"), second.caPath, QStringLiteral("/images/bitoq.png"), &status);
    QCOMPARE(status, 200);
    stop(second);
}

void TestBackofficeProgram::faultsFromTheCommandLine()
{
    QTemporaryDir dir;
    // Two rules: POS.Config answers HTTP 500 three times, and every action gets `latency:20`.
    Running running = start({QStringLiteral("--data-dir"), dir.path(), QStringLiteral("--port"), QStringLiteral("0"),
                             QStringLiteral("--fault"), QStringLiteral("POS.Config=http500*3"),
                             QStringLiteral("--fault"), QStringLiteral("*=latency:20")});
    QVERIFY(running.port != 0);
    int status = 0;
    const QByteArray rules =
        get(running.port, QStringLiteral("localhost"), running.caPath, QStringLiteral("/admin/faults"), &status);
    QCOMPARE(status, 200);
    // `/admin/faults` lists the rules one per line, in command-line order, each ending with a
    // newline.
    QCOMPARE(rules, QByteArray("POS.Config=http500*3\n*=latency:20\n"));
    stop(running);
}

QTEST_GUILESS_MAIN(TestBackofficeProgram)
#include "tst_backoffice_program.moc"
