/*
 * Starts the point-of-sale program. --help and --version are answered by a plain core application
 * with no display; any other start builds the GUI application, stores the back-office host and the
 * extra CA given on the command line, and loads the main QML scene from the modules compiled into
 * the program. Two optional modes then watch the loaded window with timers: one saves a picture of
 * it once the application object reports ready, the other quits after the first frame that shows
 * the sign-in screen. Settings are stored before the QML engine is created.
 */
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

// The QML modules are linked in statically, so each plugin is imported here for the engine to
// resolve the imports of Main.qml.
Q_IMPORT_QML_PLUGIN(Quenda_AppPlugin)
Q_IMPORT_QML_PLUGIN(Quenda_LocalePlugin)
Q_IMPORT_QML_PLUGIN(Quenda_SignInPlugin)
Q_IMPORT_QML_PLUGIN(Quenda_SettingsPlugin)
Q_IMPORT_QML_PLUGIN(Quenda_MediaPlugin)
Q_IMPORT_QML_PLUGIN(Quenda_WorkspacePlugin)
Q_IMPORT_QML_PLUGIN(Quenda_PreviewPlugin)
Q_IMPORT_QML_PLUGIN(Quenda_PaymentPlugin)

namespace {

// One set of options serves both the information-only path and the GUI path, so help text and
// parsing never differ between them.
struct CommandLine
{
    QCommandLineOption backoffice{QStringLiteral("backoffice"),
                                  QStringLiteral("Default and demo back-office host (host[:port]); stored."),
                                  QStringLiteral("host")};
    QCommandLineOption extraCa{QStringLiteral("extra-ca"),
                               QStringLiteral("Extra CA certificate file trusted for back-office TLS; stored."),
                               QStringLiteral("file")};
    QCommandLineOption screenshot{
        QStringLiteral("screenshot"),
        QStringLiteral("Save the window to this PNG once the start-up screen shows, then quit."),
        QStringLiteral("file")};

    // For the start-up benchmark: quit once the sign-in screen's first frame is on the screen.
    QCommandLineOption startupProbe{QStringLiteral("quit-when-ready")};

    CommandLine() { startupProbe.setFlags(QCommandLineOption::HiddenFromHelp); }

    void describe(QCommandLineParser &parser) const
    {
        parser.setApplicationDescription(QStringLiteral("Quenda point of sale"));
        parser.addHelpOption();
        parser.addVersionOption();
        parser.addOptions({backoffice, extraCa, screenshot, startupProbe});
    }
};

void setIdentity()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Quenda"));
    QCoreApplication::setApplicationName(QStringLiteral("quenda"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QUENDA_VERSION));
}

// --help and --version answer without a display, so they work from a terminal without a desktop session.
bool asksForInformationOnly(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "-h" || arg == "--help" || arg == "-?" || arg == "--help-all" || arg == "-v" || arg == "--version") {
            return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char *argv[])
{
    const CommandLine options;
    // The check reads the raw arguments before any application object exists, because a
    // QGuiApplication needs a display platform to start.
    if (asksForInformationOnly(argc, argv)) {
        QCoreApplication app(argc, argv);
        setIdentity();
        QCommandLineParser parser;
        options.describe(parser);
        parser.process(app); // prints the help or the version and leaves
        return 0;
    }

    QGuiApplication app(argc, argv);
    setIdentity();
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Quenda"));
    // Matches the installed desktop entry, so the desktop shows the program's icon and name.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.quenda.Quenda"));

    QCommandLineParser parser;
    options.describe(parser);
    parser.process(app);
    const QCommandLineOption &backoffice = options.backoffice;
    const QCommandLineOption &extraCa = options.extraCa;
    const QCommandLineOption &screenshot = options.screenshot;

    // The same host becomes both the default and the demo host.
    if (parser.isSet(backoffice)) {
        const QString host = parser.value(backoffice);
        pos::PosSettings::setValue(pos::PosSettings::kDefaultHostKey, host);
        pos::PosSettings::setValue(pos::PosSettings::kDemoHostKey, host);
        // A terminal without a configuration starts out working against that back office.
        if (!pos::ConfigService::load()) {
            pos::AppConfig config;
            // A single entry, made active, whose host is also the configured server.
            config.apiConfigurations = {pos::ApiConfiguration{QStringLiteral("api_1"), QStringLiteral("Local"), host, true}};
            config.activeApiId = QStringLiteral("api_1");
            config.server = host;
            pos::ConfigService::save(config);
        }
    }
    if (parser.isSet(extraCa)) {
        // The path is made absolute, so the stored setting still points at the file when the
        // program later starts from another working directory.
        pos::PosSettings::setValue(pos::PosSettings::kExtraCaFileKey,
                                   QFileInfo(parser.value(extraCa)).absoluteFilePath());
    }

    pos::PosApplication::loadBundledFonts();
    QQuickStyle::setStyle(QStringLiteral("Material"));

    QQmlApplicationEngine engine;
    // Modules compiled into the program keep their qmldir files under the resource root.
    engine.addImportPath(QStringLiteral("qrc:/"));
    // QCoreApplication::exit takes effect only inside a running event loop, so the call is queued;
    // a failure during the load itself is caught by the empty-root check below.
    QObject::connect(&engine, &QQmlApplicationEngine::objectCreationFailed, &app,
                     [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
    engine.load(QUrl(QStringLiteral("qrc:/Quenda/App/Main.qml")));
    if (engine.rootObjects().isEmpty()) {
        return 1;
    }

    if (parser.isSet(screenshot)) {
        auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
        const QString path = parser.value(screenshot);
        // The root window's application property gives the object whose ready property the poll
        // reads every 100 ms.
        auto *application = window->property("application").value<QObject *>();
        QTimer *poll = new QTimer(&app);
        QObject::connect(poll, &QTimer::timeout, &app, [window, application, path, poll] {
            if (application->property("ready").toBool()) {
                // The poll stops before the single shot is scheduled, so only one grab happens;
                // the shot is bound to the window and fires 800 ms after ready is first seen.
                poll->stop();
                QTimer::singleShot(800, window, [window, path] {
                    window->grabWindow().save(path);
                    QCoreApplication::quit();
                });
            }
        });
        poll->start(100);
    }
    // Polls every millisecond until an object named loginScreen exists under the window.
    if (parser.isSet(options.startupProbe)) {
        auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
        QTimer *poll = new QTimer(&app);
        QObject::connect(poll, &QTimer::timeout, &app, [window, poll] {
            if (window->findChild<QObject *>(QStringLiteral("loginScreen")) != nullptr) {
                poll->stop();
                // Quit waits for the next swapped frame, and update() asks for a new frame so that
                // one is drawn even when nothing else changes; the queued connection lets the swap
                // finish before the program quits.
                QObject::connect(window, &QQuickWindow::frameSwapped, qApp, &QCoreApplication::quit,
                                 Qt::QueuedConnection);
                window->update();
            }
        });
        poll->start(1);
    }
    return app.exec();
}
