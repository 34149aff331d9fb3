#include "backoffice_app.h"
#include "options.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Quenda"));
    QCoreApplication::setApplicationName(QStringLiteral("quenda-backoffice"));

    QString message;
    const auto options = backoffice::parseServerOptions(app.arguments(), &message);
    QTextStream out(stdout);
    QTextStream err(stderr);
    if (!options) {
        (message.startsWith(QLatin1String("Usage")) ? out : err) << message << Qt::endl;
        return message.startsWith(QLatin1String("Usage")) ? 0 : 2;
    }
    backoffice::Backoffice backoffice;
    if (!backoffice.start(*options, &message)) {
        err << "quenda-backoffice: " << message << Qt::endl;
        return 1;
    }
    out << "CA certificate: " << backoffice.caPath() << Qt::endl;
    out << "Listening on https://" << options->listenAddress.toString() << ':' << backoffice.port() << "/service.asmx"
        << Qt::endl;
    return app.exec();
}
