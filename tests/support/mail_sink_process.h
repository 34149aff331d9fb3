#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace pos {

// The mail sink of tools/mail_sink (aiosmtpd) as a separate program: every message it accepts becomes an
// .eml file in a folder of its own, with envelopes.log and auth-attempts.log beside them. Stopped with the
// object.
class MailSinkProcess
{
public:
    // mode: extra arguments such as "--implicit-tls" or "--no-tls"; certificate and key: PEM files (unused
    // with --no-tls); port 0 picks a free one.
    MailSinkProcess(QStringList mode, QString certificate, QString key, QString user, QString password, int port = 0);
    ~MailSinkProcess();

    // The port it listens on; 0 when it did not start.
    int port() const { return m_port; }
    QString output() const { return m_output; }
    QStringList messages() const;
    QString path(const QString &name) const { return m_dir.filePath(name); }
    QString log(const QString &name) const;

    // What a test needs of an .eml file, as JSON text (see tests/support/eml_summary.py).
    static QByteArray summary(const QString &emlPath);

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_output;
    int m_port = 0;
};

} // namespace pos
