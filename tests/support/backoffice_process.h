#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace pos {

// The reference back office as a separate program for end-to-end tests: started on a free loopback
// port with the demo data in a folder of its own, stopped with the object.
class BackofficeProcess
{
public:
    explicit BackofficeProcess(QStringList extraArguments = {});
    ~BackofficeProcess();

    // Starts the program and waits until it listens (false when it did not within the limit).
    bool start(int timeoutMs = 20000);
    void stop();
    bool isRunning() const { return m_process.state() == QProcess::Running; }

    quint16 port() const { return m_port; }
    // "127.0.0.1:<port>", the server text of a configuration profile.
    QString host() const;
    QString caFile() const;
    QString dataDir() const { return m_dataDir.path(); }
    // What the program printed so far (for failure messages).
    QString output() const { return m_output; }

    // Trusts the back office's CA and makes it the configured server (and the default/demo host).
    void configureClient() const;
    // Adds fault rules ("POS.Get=latency:1500") or clears them, through the admin address, while the
    // program runs. False when the program refused or did not answer.
    bool addFaults(const QString &rules) const;
    bool clearFaults() const;

private:
    QTemporaryDir m_dataDir;
    QStringList m_extraArguments;
    QProcess m_process;
    quint16 m_port = 0;
    QString m_output;
};

} // namespace pos
