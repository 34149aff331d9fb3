/*
 * Runs the Python mail sink script as a child process with an output folder of its own. The
 * constructor waits until the script reports its port. Tests can then list the .eml files it
 * wrote, read its logs by name and summarise a message through a second script. A port of 0 after
 * construction means the listening line never came; output then also holds the script's standard
 * error.
 */
#include "mail_sink_process.h"

#include <QDir>
#include <QFile>

namespace pos {

MailSinkProcess::MailSinkProcess(QStringList mode, QString certificate, QString key, QString user, QString password,
                                 int port)
{
    QStringList arguments{QStringLiteral(QUENDA_SOURCE_DIR "/tools/mail_sink/quenda-mail-sink"),
                          QStringLiteral("--out-dir"),
                          m_dir.path(),
                          QStringLiteral("--user"),
                          user,
                          QStringLiteral("--password"),
                          password,
                          QStringLiteral("--port"),
                          QString::number(port)};
    // The certificate and key are passed only when mode lacks --no-tls.
    if (!mode.contains(QStringLiteral("--no-tls"))) {
        arguments << QStringLiteral("--cert") << certificate << QStringLiteral("--key") << key;
    }
    m_process.start(QStringLiteral("/usr/bin/python3"), arguments + mode);
    while (m_process.waitForReadyRead(10000)) {
        const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
        m_output += line + QLatin1Char('\n');
        if (line.startsWith(QLatin1String("listening on "))) {
            m_port = line.section(QLatin1Char(':'), -1).toInt();
            break;
        }
    }
    if (m_port == 0) {
        m_output += QString::fromUtf8(m_process.readAllStandardError());
    }
}

MailSinkProcess::~MailSinkProcess()
{
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished();
    }
}

QStringList MailSinkProcess::messages() const
{
    // Names only, without the folder, sorted by name.
    return QDir(m_dir.path()).entryList({QStringLiteral("*.eml")}, QDir::Files, QDir::Name);
}

QString MailSinkProcess::log(const QString &name) const
{
    QFile file(m_dir.filePath(name));
    // Empty when the log does not exist.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Returns whatever the script printed within 30 seconds; empty when it printed nothing.
QByteArray MailSinkProcess::summary(const QString &emlPath)
{
    QProcess process;
    process.start(QStringLiteral("/usr/bin/python3"),
                  {QStringLiteral(QUENDA_SOURCE_DIR "/tests/support/eml_summary.py"), emlPath});
    process.waitForFinished(30000);
    return process.readAllStandardOutput();
}

} // namespace pos
