/*
 * Qt Test cases for application start-up. A SessionStartState gets a config loader, and the test
 * checks its status, module and terminal for configured terminals, for no configuration, for a
 * loader slower than its limit and for a loader that throws. Other cases check three things: the
 * stored speech locale becomes the configured language code at start, the footer's session line is
 * built from the session fields, and the privacy address follows the configured or device
 * language. The run helper starts a load and spins the event loop until the state leaves Loading.
 * The settings store and the locale controller are process-wide, so the cases that change them
 * reset what they rely on.
 */
#include "app/pos_application.h"
#include "ui/pos_footers.h"
#include "app/session_start_state.h"
#include "config/config_service.h"
#include "config/pos_settings.h"
#include "locale/pos_locale_controller.h"

#include <QSettings>

#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include <memory>

using namespace pos;

// Each private slot is one test case; a slot ending in _data feeds the case of the same name one
// row at a time through QFETCH.
class TestSessionStart : public QObject
{
    Q_OBJECT

    static void run(SessionStartState &state)
    {
        // load() returns before the result is known, so the status is polled instead of read at
        // once.
        state.load();
        // QTRY_VERIFY_WITH_TIMEOUT processes events between checks, so a result delivered as an
        // event can arrive. It fails the case if the state is still Loading after 5000 ms.
        QTRY_VERIFY_WITH_TIMEOUT(state.status() != SessionStartState::Status::Loading, 5000);
    }

private Q_SLOTS:
    void moduleByTerminal_data()
    {
        QTest::addColumn<QString>("terminal");
        QTest::addColumn<QString>("module");
        QTest::newRow("stock") << "stock" << "stock";
        QTest::newRow("salesperson") << "vendedor" << "vendedor";
        // Every other terminal name in this list is expected to open the shared workspace module.
        // Only stock and vendedor keep a module of their own name.
        for (const char *workspace : {"mesaZero", "restaurante", "restaurante2", "balcao", "varejo"}) {
            QTest::newRow(workspace) << workspace << "workspace";
        }
    }
    void moduleByTerminal()
    {
        QFETCH(QString, terminal);
        QFETCH(QString, module);
        SessionStartState state;
        AppConfig config;
        // posTerminalFromName turns the row's text into the terminal value, and terminal() must
        // give the same text back.
        config.terminal = posTerminalFromName(terminal);
        // The lambda captures the config by value, so the loader holds its own copy whenever it is
        // called.
        state.setConfigLoader([config] { return std::optional<AppConfig>(config); });
        run(state);
        QCOMPARE(state.status(), SessionStartState::Status::Ready);
        QCOMPARE(state.module(), module);
        QCOMPARE(state.terminal(), terminal);
    }

    void noConfigurationOpensCounterWorkspace()
    {
        SessionStartState state;
        // An empty optional stands for no stored configuration. The expected fallback is the
        // workspace module on the mesaZero terminal.
        state.setConfigLoader([] { return std::optional<AppConfig>(); });
        run(state);
        QCOMPARE(state.module(), QStringLiteral("workspace"));
        QCOMPARE(state.terminal(), QStringLiteral("mesaZero"));
    }

    void slowReadCountsAsNoConfiguration()
    {
        // The read answers only when the test lets it, after the limit has decided.
        const auto answer = std::make_shared<QSemaphore>();
        // Releases the semaphore on every exit, including a failed QCOMPARE, so the blocked loader
        // can always finish.
        const auto letAnswer = qScopeGuard([answer] { answer->release(); });
        SessionStartState state;
        AppConfig stock;
        stock.terminal = PosTerminal::stock;
        // The second argument, 50, is the limit the loader must beat. The loader blocks on acquire
        // until the test releases it, so the limit always runs out first.
        state.setConfigLoader(
            [stock, answer] {
                answer->acquire();
                return std::optional<AppConfig>(stock);
            },
            50);
        run(state);
        // Running out of time still counts as Ready, with the mesaZero fallback, and not as
        // Failed.
        QCOMPARE(state.status(), SessionStartState::Status::Ready);
        QCOMPARE(state.terminal(), QStringLiteral("mesaZero"));
        // Only now can the loader return its stock configuration.
        answer->release();
        QVERIFY(QThreadPool::globalInstance()->waitForDone(5000)); // the read has answered
        QCoreApplication::processEvents();                         // and its answer has been delivered
        // The late answer changes nothing.
        QCOMPARE(state.terminal(), QStringLiteral("mesaZero"));
    }

    // Start-up applies the configured language, or follows the device without a configuration.
    void configuredLanguageAtStart()
    {
        // Clearing the settings first means the empty code below comes from a missing
        // configuration and not from an earlier case.
        QSettings().clear();
        PosApplication::loadConfiguredLocale();
        QVERIFY(PosLocaleController::instance()->configuredCode().isEmpty());
        AppConfig config;
        // The stored speech locale es_la is expected to load as the language tag es-419.
        config.speechLocale = QStringLiteral("es_la");
        ConfigService::save(config);
        PosApplication::loadConfiguredLocale();
        QCOMPARE(PosLocaleController::instance()->configuredCode(), QStringLiteral("es-419"));
        // A value under app_config that is not JSON must count as no configuration, so the es-419
        // from the step before is dropped.
        QSettings().setValue(QStringLiteral("app_config"), QStringLiteral("not json"));
        PosApplication::loadConfiguredLocale();
        QVERIFY(PosLocaleController::instance()->configuredCode().isEmpty());
    }

    void sessionLine_data()
    {
        QTest::addColumn<QString>("empresa");
        QTest::addColumn<QString>("utilizador");
        QTest::addColumn<QString>("userId");
        QTest::addColumn<QString>("nivel");
        QTest::addColumn<QString>("expected");
        // The company and user come out trimmed, so " R1 " prints as R1. All three rows end with
        // the same version suffix.
        QTest::newRow("full") << " R1 " << "Ana" << "7" << "1" << QString::fromUtf8("Empresa R1  •  Ana  •  Nível 1  •  v1.2.64+106");
        // A blank user name falls back to the user id 7, and an empty level drops the level part.
        QTest::newRow("user id") << "R1" << " " << "7" << "" << QString::fromUtf8("Empresa R1  •  7  •  v1.2.64+106");
        // With no company the line says the company is not defined and keeps only the version.
        QTest::newRow("empty") << "" << "" << "" << "" << QString::fromUtf8("Empresa não definida  •  v1.2.64+106");
    }
    void sessionLine()
    {
        QFETCH(QString, empresa);
        QFETCH(QString, utilizador);
        QFETCH(QString, userId);
        QFETCH(QString, nivel);
        QFETCH(QString, expected);
        GlobalData session;
        session.empresa = empresa;
        session.utilizador = utilizador;
        session.userId = userId;
        session.nivel = nivel;
        QCOMPARE(PosFooters::sessionLine(session), expected);
    }

    void privacyAddressFollowsLanguage()
    {
        // Only the base address is stored; privacyUrl appends the language segment and a trailing
        // slash.
        PosSettings::setValue(PosFooters::kPrivacyBaseKey, QStringLiteral("https://example.pt/rgpd"));
        // The configured code gl is expected to map to the es-ga segment.
        PosLocaleController::instance()->useConfiguredCode(QStringLiteral("gl"));
        QCOMPARE(PosFooters::privacyUrl(), QStringLiteral("https://example.pt/rgpd/es-ga/"));
        PosLocaleController::setDeviceLocaleForTesting(PosLocale{"de", {}, "AT"});
        // followDevice drops the configured code, so the device locale de with region AT now picks
        // the segment de-au.
        PosLocaleController::instance()->followDevice();
        QCOMPARE(PosFooters::privacyUrl(), QStringLiteral("https://example.pt/rgpd/de-au/"));
        // A device language with no segment of its own falls back to pt-pt.
        PosLocaleController::setDeviceLocaleForTesting(PosLocale{"xx", {}, "YY"});
        QCOMPARE(PosFooters::privacyUrl(), QStringLiteral("https://example.pt/rgpd/pt-pt/"));
        // Restores the real device locale so later cases do not see the test locale.
        PosLocaleController::setDeviceLocaleForTesting(std::nullopt);
    }

    void failedReadShowsFailure()
    {
        SessionStartState state;
        // The spy is connected before load so it counts every status change from the start.
        QSignalSpy changed(&state, &SessionStartState::statusChanged);
        // A throwing loader stands for an unreadable store. The exception must end in the Failed
        // status instead of leaving run().
        state.setConfigLoader([]() -> std::optional<AppConfig> { throw std::runtime_error("store unreadable"); });
        run(state);
        QCOMPARE(state.status(), SessionStartState::Status::Failed);
        QVERIFY(state.module().isEmpty());
        QCOMPARE(changed.size(), 2); // loading, failed
    }
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // These names choose where QSettings keeps its values, so the settings cases use one store.
    QCoreApplication::setOrganizationName(QStringLiteral("Quenda"));
    QCoreApplication::setApplicationName(QStringLiteral("quenda"));
    TestSessionStart test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_session_start.moc"
