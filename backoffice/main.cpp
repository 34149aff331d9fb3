/*
 * Program entry: parses the command line into ServerOptions, starts the Backoffice with them,
 * prints the CA certificate path and the listening URL, then runs the Qt event loop. The exit code
 * is 0 for help or version, 2 for bad options, and 1 when the start fails.
 */
#include "backoffice_app.h"
#include "options.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // Name and version are set before parsing, because the --version answer is built from them and
    // compared below.
    QCoreApplication::setOrganizationName(QStringLiteral("Quenda"));
    QCoreApplication::setApplicationName(QStringLiteral("quenda-backoffice"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QUENDA_VERSION));

    QString message;
    const auto options = backoffice::parseServerOptions(app.arguments(), &message);
    QTextStream out(stdout);
    QTextStream err(stderr);
    if (!options) {
        // The help text and the version are answers, not faults.
        const QString version = app.applicationName() + QLatin1Char(' ') + app.applicationVersion();
        // A nullopt from the parser carries help, version or an error. Help text starts with
        // "Usage" and the version text equals "name version"; those two go to stdout with exit
        // code 0.
        const bool asked = message.startsWith(QLatin1String("Usage")) || message == version;
        (asked ? out : err) << message << Qt::endl;
        return asked ? 0 : 2;
    }
    backoffice::Backoffice backoffice;
    if (!backoffice.start(*options, &message)) {
        err << "quenda-backoffice: " << message << Qt::endl;
        return 1;
    }
    out << "CA certificate: " << backoffice.caPath() << Qt::endl;
    // backoffice.port() is printed rather than the option, because --port 0 lets any free port be
    // chosen.
    out << "Listening on https://" << options->listenAddress.toString() << ':' << backoffice.port() << "/service.asmx"
        << Qt::endl;
    return app.exec();
}
