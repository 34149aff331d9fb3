#include "app/pos_application.h"
#include "config/config_service.h"
#include "config/pos_settings.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(Quenda_AppPlugin)
Q_IMPORT_QML_PLUGIN(Quenda_LocalePlugin)
Q_IMPORT_QML_PLUGIN(Quenda_SignInPlugin)
Q_IMPORT_QML_PLUGIN(Quenda_SettingsPlugin)
Q_IMPORT_QML_PLUGIN(Quenda_MediaPlugin)
Q_IMPORT_QML_PLUGIN(Quenda_WorkspacePlugin)
Q_IMPORT_QML_PLUGIN(Quenda_PreviewPlugin)
Q_IMPORT_QML_PLUGIN(Quenda_PaymentPlugin)


int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QGuiApplication::setOrganizationName(QStringLiteral("Quenda"));
    QGuiApplication::setApplicationName(QStringLiteral("quenda"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Quenda"));
    QGuiApplication::setApplicationVersion(QStringLiteral("1.2.64+106"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Quenda point of sale"));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption backoffice(QStringLiteral("backoffice"),
                                        QStringLiteral("Default and demo back-office host (host[:port]); stored."),
                                        QStringLiteral("host"));
    const QCommandLineOption extraCa(QStringLiteral("extra-ca"),
                                     QStringLiteral("Extra CA certificate file trusted for back-office TLS; stored."),
                                     QStringLiteral("file"));
    const QCommandLineOption screenshot(QStringLiteral("screenshot"),
                                        QStringLiteral("Save the window to this PNG once the start-up screen shows, then quit."),
                                        QStringLiteral("file"));
    parser.addOptions({backoffice, extraCa, screenshot});
    parser.process(app);

    if (parser.isSet(backoffice)) {
        const QString host = parser.value(backoffice);
        pos::PosSettings::setValue(pos::PosSettings::kDefaultHostKey, host);
        pos::PosSettings::setValue(pos::PosSettings::kDemoHostKey, host);
        // A terminal without a configuration starts out working against that back office.
        if (!pos::ConfigService::load()) {
            pos::AppConfig config;
            config.apiConfigurations = {pos::ApiConfiguration{QStringLiteral("api_1"), QStringLiteral("Local"), host, true}};
            config.activeApiId = QStringLiteral("api_1");
            config.server = host;
            pos::ConfigService::save(config);
        }
    }
    if (parser.isSet(extraCa)) {
        pos::PosSettings::setValue(pos::PosSettings::kExtraCaFileKey,
                                   QFileInfo(parser.value(extraCa)).absoluteFilePath());
    }

    pos::PosApplication::loadBundledFonts();
    QQuickStyle::setStyle(QStringLiteral("Material"));

    QQmlApplicationEngine engine;
    // Modules compiled into the program keep their qmldir files under the resource root.
    engine.addImportPath(QStringLiteral("qrc:/"));
    QObject::connect(&engine, &QQmlApplicationEngine::objectCreationFailed, &app,
                     [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
    engine.load(QUrl(QStringLiteral("qrc:/Quenda/App/Main.qml")));
    if (engine.rootObjects().isEmpty()) {
        return 1;
    }

    if (parser.isSet(screenshot)) {
        auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
        const QString path = parser.value(screenshot);
        auto *application = window->property("application").value<QObject *>();
        QTimer *poll = new QTimer(&app);
        QObject::connect(poll, &QTimer::timeout, &app, [window, application, path, poll] {
            if (application->property("ready").toBool()) {
                poll->stop();
                QTimer::singleShot(800, window, [window, path] {
                    window->grabWindow().save(path);
                    QCoreApplication::quit();
                });
            }
        });
        poll->start(100);
    }
    return app.exec();
}
