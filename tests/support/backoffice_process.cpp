/*
 * Runs the back office program as a child process for end-to-end tests and talks to it while it
 * runs. start launches it on port 0 with a fresh data folder, then reads its merged output until
 * it prints the port it listens on. host, configureClient, addFaults and clearFaults all use that
 * port, so they only make sense after start has returned true. The data folder lives as long as
 * the object, so stop followed by start runs again on the same data. The destructor calls stop.
 */
#include "backoffice_process.h"

#include "config/pos_settings.h"
#include "scripted_soap_server.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTimer>

#include <csignal>
#include <sys/prctl.h>

namespace pos {

BackofficeProcess::BackofficeProcess(QStringList extraArguments)
    : m_extraArguments(std::move(extraArguments))
{
    // Merging stderr into stdout lets start search a single stream for the listening line,
    // whichever channel the program prints it on.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
}

BackofficeProcess::~BackofficeProcess()
{
    stop();
}

bool BackofficeProcess::start(int timeoutMs)
{
    // Port 0 leaves the choice of port to the program, so the real port is only known from the
    // line that start parses below.
    QStringList arguments = {QStringLiteral("--data-dir"), m_dataDir.path(), QStringLiteral("--port"),
                             QStringLiteral("0"),          QStringLiteral("--listen"), QStringLiteral("127.0.0.1"),
                             QStringLiteral("--seed"),     QStringLiteral("demo")};
    arguments += m_extraArguments;
    // A restart on the same data: only what this start prints tells its port.
    m_output.clear();
    // The back office ends with the test, even when the test crashes or is killed: an orphan would keep
    // its port, its data and whatever descriptors it inherited (a build lock, say).
    m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    m_process.start(QStringLiteral(QUENDA_BACKOFFICE_EXE), arguments);
    // waitForStarted only tells that the executable launched; the loop below waits until it
    // actually listens.
    if (!m_process.waitForStarted(timeoutMs)) {
        return false;
    }
    static const QRegularExpression listening(QStringLiteral("Listening on https://[^:]+:(\\d+)/"));
    const QDeadlineTimer deadline(timeoutMs);
    // The loop ends at the deadline or when the process exits. If the program exits before
    // printing the line, start returns false and output() still holds what it printed.
    while (!deadline.hasExpired() && m_process.state() == QProcess::Running) {
        // Polls in 100 ms steps so the deadline and the state are rechecked even when nothing
        // arrives. The whole accumulated output is matched each time, so a line split across two
        // reads is still found.
        m_process.waitForReadyRead(100);
        m_output += QString::fromUtf8(m_process.readAll());
        const auto match = listening.match(m_output);
        if (match.hasMatch()) {
            m_port = static_cast<quint16>(match.captured(1).toUInt());
            return true;
        }
    }
    return false;
}

void BackofficeProcess::stop()
{
    // Does nothing when no process runs, so the destructor's call after an explicit stop has no
    // effect.
    if (m_process.state() != QProcess::NotRunning) {
        // The program first gets a termination request; it is killed only if it has not exited
        // after 5 seconds, and then gets 2 more seconds.
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(2000);
        }
    }
}

QString BackofficeProcess::host() const
{
    return QStringLiteral("127.0.0.1:%1").arg(m_port);
}

QString BackofficeProcess::caFile() const
{
    return m_dataDir.filePath(QStringLiteral("ca.pem"));
}

void BackofficeProcess::configureClient() const
{
    // Points the client settings at this instance: its CA file is trusted, and its address becomes
    // both the default and the demo host. It then saves an active configuration profile with HTTPS
    // on.
    PosSettings::setValue(PosSettings::kExtraCaFileKey, caFile());
    PosSettings::setValue(PosSettings::kDefaultHostKey, host());
    PosSettings::setValue(PosSettings::kDemoHostKey, host());
    ScriptedSoapServer::saveConfiguration(host(), true);
}

namespace {

// Sends one request to the fault admin address and blocks until the reply finishes or 10 seconds
// pass. The TLS setup is the default one, with the program's own CA file as the trusted
// certificates. The result is true only for a finished reply with no network error.
bool adminRequest(const BackofficeProcess &process, const QByteArray &verb, const QByteArray &body)
{
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(QStringLiteral("https://127.0.0.1:%1/admin/faults").arg(process.port())));
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setCaCertificates(QSslCertificate::fromPath(process.caFile()));
    request.setSslConfiguration(tls);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("text/plain"));
    QNetworkReply *reply = manager.sendCustomRequest(request, verb, body);
    // The local event loop lets the asynchronous reply make progress while the caller waits
    // synchronously.
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // On timeout the loop quits anyway; isFinished is then false, so the result is false.
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    const bool ok = reply->isFinished() && reply->error() == QNetworkReply::NoError;
    reply->deleteLater();
    return ok;
}

} // namespace

bool BackofficeProcess::addFaults(const QString &rules) const
{
    // The rules travel as the UTF-8 text body of a POST.
    return adminRequest(*this, QByteArrayLiteral("POST"), rules.toUtf8());
}

bool BackofficeProcess::clearFaults() const
{
    // A DELETE with an empty body.
    return adminRequest(*this, QByteArrayLiteral("DELETE"), {});
}

} // namespace pos
