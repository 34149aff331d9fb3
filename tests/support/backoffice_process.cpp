#include "backoffice_process.h"

#include "pos_settings.h"
#include "scripted_soap_server.h"

#include <QDeadlineTimer>
#include <QRegularExpression>

namespace pos {

BackofficeProcess::BackofficeProcess(QStringList extraArguments)
    : m_extraArguments(std::move(extraArguments))
{
    m_process.setProcessChannelMode(QProcess::MergedChannels);
}

BackofficeProcess::~BackofficeProcess()
{
    stop();
}

bool BackofficeProcess::start(int timeoutMs)
{
    QStringList arguments = {QStringLiteral("--data-dir"), m_dataDir.path(), QStringLiteral("--port"),
                             QStringLiteral("0"),          QStringLiteral("--listen"), QStringLiteral("127.0.0.1"),
                             QStringLiteral("--seed"),     QStringLiteral("demo")};
    arguments += m_extraArguments;
    m_process.start(QStringLiteral(QUENDA_BACKOFFICE_EXE), arguments);
    if (!m_process.waitForStarted(timeoutMs)) {
        return false;
    }
    static const QRegularExpression listening(QStringLiteral("Listening on https://[^:]+:(\\d+)/"));
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired() && m_process.state() == QProcess::Running) {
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
    if (m_process.state() != QProcess::NotRunning) {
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
    PosSettings::setValue(PosSettings::kExtraCaFileKey, caFile());
    PosSettings::setValue(PosSettings::kDefaultHostKey, host());
    PosSettings::setValue(PosSettings::kDemoHostKey, host());
    ScriptedSoapServer::saveConfiguration(host(), true);
}

} // namespace pos
