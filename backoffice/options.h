#pragma once

#include "fault_plan.h"

#include <QHostAddress>
#include <QString>
#include <QStringList>

#include <optional>

namespace backoffice {

struct ServerOptions
{
    QString dataDir;
    QHostAddress listenAddress = QHostAddress::LocalHost;
    quint16 port = 8443;
    QString seed;      // "" or "demo"
    QString publicUrl; // base of picture addresses; default https://localhost:PORT/
    int sessionIdleSeconds = 12 * 3600;
    qint64 maxBodyBytes = 1024 * 1024;
    QString certificateNumber = QStringLiteral("0000"); // software certificate number printed and put in the QR (R:)
    QList<FaultRule> faults;
    // The SMTP account handed to clients for e-mailing documents, for companies without one of their own
    // (table smtp_account). The password is read from a file, never from the command line.
    QString smtpHost;
    int smtpPort = 587;
    QString smtpUser;
    QString smtpPassword;
    QString smtpFrom;
    QString smtpSecurity = QStringLiteral("STARTTLS"); // or "SSL" (TLS from the first byte)
};

// Parses the program's command line; nullopt with a message (or the help text) otherwise.
std::optional<ServerOptions> parseServerOptions(const QStringList &arguments, QString *message);

} // namespace backoffice
