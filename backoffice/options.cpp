/*
 * Turns the command line into a ServerOptions value, checking the options in turn and stopping at
 * the first problem with a message. Requests for help or the version also end in nullopt, with
 * their text in the message, so the caller tells them apart by that text. Option defaults are
 * given as strings and pass through the same checks as explicit values. The SMTP password comes
 * from the first line of a file.
 */
#include "options.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>

namespace backoffice {

namespace {

// "quenda-backoffice 1.2.64": the answer to --version.
QString versionText()
{
    // Must produce exactly the text that main compares with to recognise a version answer.
    return QCoreApplication::applicationName() + QLatin1Char(' ') + QCoreApplication::applicationVersion();
}

} // namespace

std::optional<ServerOptions> parseServerOptions(const QStringList &arguments, QString *message)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Reference back office: HTTPS SOAP service over SQLite."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption dataDir(QStringLiteral("data-dir"), QStringLiteral("Folder of the database and keys."),
                                     QStringLiteral("DIR"));
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("TCP port (default 8443, 0 = any)."),
                                  QStringLiteral("N"), QStringLiteral("8443"));
    const QCommandLineOption listen(QStringLiteral("listen"), QStringLiteral("Listen address (default 127.0.0.1)."),
                                    QStringLiteral("ADDR"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption seed(QStringLiteral("seed"),
                                  QStringLiteral("Seed set to load into an empty database: demo."),
                                  QStringLiteral("SET"));
    const QCommandLineOption publicUrl(
        QStringLiteral("public-url"),
        QStringLiteral("Base address given to clients (default https://localhost:PORT/)."), QStringLiteral("URL"));
    const QCommandLineOption idle(QStringLiteral("session-idle"),
                                  QStringLiteral("Idle seconds before a session expires (default 43200)."),
                                  QStringLiteral("SECONDS"), QStringLiteral("43200"));
    const QCommandLineOption maxBody(QStringLiteral("max-body"), QStringLiteral("Largest request body in bytes."),
                                     QStringLiteral("BYTES"), QStringLiteral("1048576"));
    const QCommandLineOption certificate(QStringLiteral("certificate-number"),
                                         QStringLiteral("Software certificate number (QR field R)."),
                                         QStringLiteral("NNNN"), QStringLiteral("0000"));
    const QCommandLineOption fault(QStringLiteral("fault"),
                                   QStringLiteral("Fault rule ACTION=KIND[:PARAM][*TIMES]; kinds: latency, drop, "
                                                  "http500, expired, malformed, escaped, withhold-fiscal."),
                                   QStringLiteral("RULE"));
    const QCommandLineOption smtpHost(QStringLiteral("smtp-host"),
                                      QStringLiteral("SMTP server handed to clients for e-mailing documents."),
                                      QStringLiteral("host"));
    const QCommandLineOption smtpPort(QStringLiteral("smtp-port"), QStringLiteral("Its port (default 587)."),
                                      QStringLiteral("port"), QStringLiteral("587"));
    const QCommandLineOption smtpUser(QStringLiteral("smtp-user"), QStringLiteral("Its user name."),
                                      QStringLiteral("user"));
    const QCommandLineOption smtpPasswordFile(QStringLiteral("smtp-password-file"),
                                              QStringLiteral("File whose first line is its password."),
                                              QStringLiteral("file"));
    const QCommandLineOption smtpFrom(QStringLiteral("smtp-from"), QStringLiteral("Sender address of the e-mails."),
                                      QStringLiteral("address"));
    const QCommandLineOption smtpSecurity(QStringLiteral("smtp-security"),
                                          QStringLiteral("STARTTLS (default) or SSL (TLS from the first byte)."),
                                          QStringLiteral("mode"), QStringLiteral("STARTTLS"));
    parser.addOptions({dataDir, port, listen, seed, publicUrl, idle, maxBody, certificate, fault, smtpHost, smtpPort,
                       smtpUser, smtpPasswordFile, smtpFrom, smtpSecurity});
    // parse is used rather than process, so unknown options come back as an error message instead
    // of exiting.
    if (!parser.parse(arguments)) {
        *message = parser.errorText();
        return std::nullopt;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        *message = parser.helpText();
        return std::nullopt;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        *message = versionText();
        return std::nullopt;
    }
    ServerOptions options;
    options.dataDir = parser.value(dataDir);
    if (options.dataDir.isEmpty()) {
        *message = QStringLiteral("--data-dir is required");
        return std::nullopt;
    }
    bool ok = false;
    // toUInt fails on negatives and non-numbers. 0 is accepted and means any port; values above
    // 65535 are rejected.
    const uint portValue = parser.value(port).toUInt(&ok);
    if (!ok || portValue > 65535) {
        *message = QStringLiteral("bad --port");
        return std::nullopt;
    }
    options.port = quint16(portValue);
    // setAddress takes an IPv4 or IPv6 literal; a host name fails.
    if (!options.listenAddress.setAddress(parser.value(listen))) {
        *message = QStringLiteral("bad --listen address");
        return std::nullopt;
    }
    options.seed = parser.value(seed);
    // Only an empty seed or "demo" is accepted.
    if (!options.seed.isEmpty() && options.seed != QLatin1String("demo")) {
        *message = QStringLiteral("unknown seed set \"%1\" (known: demo)").arg(options.seed);
        return std::nullopt;
    }
    // Left empty when not given; no default URL is filled in here.
    options.publicUrl = parser.value(publicUrl);
    options.sessionIdleSeconds = parser.value(idle).toInt(&ok);
    // The idle time must be a whole number of at least one second.
    if (!ok || options.sessionIdleSeconds < 1) {
        *message = QStringLiteral("bad --session-idle");
        return std::nullopt;
    }
    options.maxBodyBytes = parser.value(maxBody).toLongLong(&ok);
    // At least 1024 bytes; the default is 1048576.
    if (!ok || options.maxBodyBytes < 1024) {
        *message = QStringLiteral("bad --max-body (at least 1024)");
        return std::nullopt;
    }
    options.certificateNumber = parser.value(certificate);
    // --fault may be repeated. The first rule that fails to parse stops everything, and
    // parseRule's own text becomes the message.
    for (const QString &text : parser.values(fault)) {
        const auto rule = FaultPlan::parseRule(text, message);
        if (!rule)
            return std::nullopt;
        options.faults.append(*rule);
    }
    options.smtpHost = parser.value(smtpHost).trimmed();
    // The port is checked even without a host, since its default 587 always has a value.
    const int smtpPortValue = parser.value(smtpPort).toInt(&ok);
    if (!ok || smtpPortValue < 1 || smtpPortValue > 65535) {
        *message = QStringLiteral("bad --smtp-port");
        return std::nullopt;
    }
    options.smtpPort = smtpPortValue;
    options.smtpUser = parser.value(smtpUser);
    options.smtpFrom = parser.value(smtpFrom).trimmed();
    // Uppercased before the check, so "ssl" is accepted as SSL.
    options.smtpSecurity = parser.value(smtpSecurity).trimmed().toUpper();
    if (options.smtpSecurity != QLatin1String("STARTTLS") && options.smtpSecurity != QLatin1String("SSL")) {
        *message = QStringLiteral("bad --smtp-security (STARTTLS or SSL)");
        return std::nullopt;
    }
    if (parser.isSet(smtpPasswordFile)) {
        QFile file(parser.value(smtpPasswordFile));
        if (!file.open(QIODevice::ReadOnly)) {
            *message = QStringLiteral("cannot read --smtp-password-file");
            return std::nullopt;
        }
        // Only the first line, trimmed, becomes the password; an empty file gives an empty
        // password.
        options.smtpPassword = QString::fromUtf8(file.readLine()).trimmed();
    }
    // The SMTP account is optional. Once a host is given, user, password and sender are all
    // required; without a host these values are kept but not checked.
    if (!options.smtpHost.isEmpty() &&
        (options.smtpUser.isEmpty() || options.smtpPassword.isEmpty() || options.smtpFrom.isEmpty())) {
        *message = QStringLiteral("--smtp-host needs --smtp-user, --smtp-password-file and --smtp-from");
        return std::nullopt;
    }
    return options;
}

} // namespace backoffice
