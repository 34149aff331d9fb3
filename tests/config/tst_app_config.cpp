/*
 * Checks how AppConfig reads a JSON object into API profiles and settings, how ConfigService saves
 * and loads that config as JSON text in QSettings and switches the active profile, and how
 * PosAccessPolicy decides access from a terminal, a level and two flags. fromText parses raw bytes
 * first, so malformed text reaches AppConfig::fromJson as an empty object. Every slot starts from
 * an emptied QSettings, because ConfigService keeps the config under app_config and AppConfig
 * reads a default host from the same store; the organization and application names set once choose
 * which store that is.
 */
#include "config/app_config.h"
#include "config/config_service.h"
#include "config/pos_access_policy.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QSettings>
#include <QTest>

using namespace pos;

namespace {
AppConfig fromText(const QByteArray &json)
{
    return AppConfig::fromJson(QJsonDocument::fromJson(json).object());
}
} // namespace

class TestAppConfig : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Quenda"));
        QCoreApplication::setApplicationName(QStringLiteral("quenda"));
    }
    // Clearing before each slot matters most for emptyRecordUsesDefaultHost and selectApi, which
    // expect nothing to be stored yet.
    void init() { QSettings().clear(); }

    void normalizeServer_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        // The rows fix the order of steps: trim, drop one scheme in any case, drop a trailing
        // /service.asmx in any case, then strip trailing slashes; host/service.asmx/ keeps its
        // suffix because the slash is only stripped after the suffix check.
        QTest::newRow("scheme and suffix") << " HTTPS://pos.example.pt/Service.ASMX " << "pos.example.pt";
        QTest::newRow("trailing slashes") << "pos.example.pt/erp///" << "pos.example.pt/erp";
        QTest::newRow("suffix then slash keeps suffix") << "host/service.asmx/" << "host/service.asmx";
        QTest::newRow("scheme removed once") << "http://http://host" << "http://host";
        QTest::newRow("port kept") << "localhost:8443" << "localhost:8443";
        QTest::newRow("blank") << "   " << "";
    }
    void normalizeServer()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(ApiConfiguration::normalizeServer(input), expected);
    }

    void legacyApiUrlOnly()
    {
        // A lone legacy apiUrl becomes one profile, api_1 described as POS; its http scheme makes
        // useHttps false, and apiUrl() rebuilds the same URL from the server and the scheme.
        const AppConfig config = fromText("{\"apiUrl\":\"http://erp.example.pt/service.asmx\"}");
        QCOMPARE(config.apiConfigurations.size(), 1);
        const ApiConfiguration profile = config.apiConfigurations.first();
        QCOMPARE(profile.id, QStringLiteral("api_1"));
        QCOMPARE(profile.description, QStringLiteral("POS"));
        QCOMPARE(profile.server, QStringLiteral("erp.example.pt"));
        QVERIFY(!profile.useHttps);
        QCOMPARE(config.apiUrl(), QStringLiteral("http://erp.example.pt/service.asmx"));
    }

    // A URL with an explicit port keeps it: dropping it would send requests to another service.
    void urlWithPortAndPath()
    {
        const AppConfig config =
            fromText("{\"apiConfigurations\":[{\"id\":\"a\",\"server\":\"https://erp.example.pt:8443/erp/\"}]}");
        QCOMPARE(config.activeApi().server, QStringLiteral("erp.example.pt:8443/erp"));
        QVERIFY(config.activeApi().useHttps);
        // The https scheme sets useHttps, and apiUrl() appends /service.asmx after the kept port
        // and path.
        QCOMPARE(config.apiUrl(), QStringLiteral("https://erp.example.pt:8443/erp/service.asmx"));
    }

    void profileIdsAndDescriptions()
    {
        const AppConfig config = fromText("{\"apiConfigurations\":["
            "            \"not a map\","
            "            {\"server\":\"one.example.pt\",\"description\":\"  Vinte caracteres ao todo  \"},"
            "            {\"server\":\"two.example.pt\"}],"
            "            \"activeApiId\":\"missing\"}");
        QCOMPARE(config.apiConfigurations.size(), 2);
        QCOMPARE(config.apiConfigurations.at(0).id, QStringLiteral("api_2"));
        QCOMPARE(config.apiConfigurations.at(0).description, QStringLiteral("Vinte caractere"));
        QCOMPARE(config.apiConfigurations.at(1).id, QStringLiteral("api_3"));
        QCOMPARE(config.activeApiId, QStringLiteral("api_2")); // missing id → first profile
        // server mirrors the active profile's server.
        QCOMPARE(config.server, QStringLiteral("one.example.pt"));
    }

    void twoProfilesWithoutIds()
    {
        // Without ids the profiles are numbered api_1 and api_2, and activeApiId may name a
        // generated id to choose the second.
        const AppConfig config =
            fromText("{\"apiConfigurations\":[{\"server\":\"a.pt\"},{\"server\":\"b.pt\"}],\"activeApiId\":\"api_2\"}");
        QCOMPARE(config.apiConfigurations.at(0).id, QStringLiteral("api_1"));
        QCOMPARE(config.apiConfigurations.at(1).id, QStringLiteral("api_2"));
        QCOMPARE(config.activeApi().server, QStringLiteral("b.pt"));
    }

    void emptyRecordUsesDefaultHost()
    {
        const AppConfig config = fromText("{}");
        // An empty object still yields a complete config, pointed at localhost:8443.
        QCOMPARE(config.activeApi().server, QStringLiteral("localhost:8443"));
        QVERIFY(config.isComplete());
        // The pos.backoffice.default_host setting replaces that default and is read when the
        // config is parsed, so only the second fromText call sees it.
        QSettings().setValue(QStringLiteral("pos.backoffice.default_host"), QStringLiteral("bo.example.pt"));
        QCOMPARE(fromText("{}").activeApi().server, QStringLiteral("bo.example.pt"));
    }

    void fieldParsing_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("expected");
        // The rows show parsing with fallbacks: baud as a number or numeric text, else 9600;
        // aiResource trimmed and in any case; terminal only as an exact lower-case name, else
        // restaurante; showUpdates only from a JSON bool, so the text false leaves the default
        // true; an unknown locale gives pt-PT while es_la maps to es-419; a blank voice counts as
        // absent.
        QTest::newRow("baud from text") << QByteArray("{\"scaleBaudRate\":\"19200\"}") << "baud" << "19200";
        QTest::newRow("baud not a number") << QByteArray("{\"scaleBaudRate\":\"fast\"}") << "baud" << "9600";
        QTest::newRow("baud integer") << QByteArray("{\"scaleBaudRate\":4800}") << "baud" << "4800";
        QTest::newRow("aiResource any case") << QByteArray("{\"aiResource\":\" OpenAI \"}") << "ai" << "openai";
        QTest::newRow("terminal case matters") << QByteArray("{\"terminal\":\"Stock\"}") << "terminal" << "restaurante";
        QTest::newRow("terminal exact") << QByteArray("{\"terminal\":\"varejo\"}") << "terminal" << "varejo";
        QTest::newRow("terminal number") << QByteArray("{\"terminal\":3}") << "terminal" << "restaurante";
        QTest::newRow("showUpdates text") << QByteArray("{\"showUpdates\":\"false\"}") << "updates" << "true";
        QTest::newRow("showUpdates bool") << QByteArray("{\"showUpdates\":false}") << "updates" << "false";
        QTest::newRow("locale unknown") << QByteArray("{\"speechLocale\":\"xx\"}") << "locale" << "pt-PT";
        QTest::newRow("locale alias") << QByteArray("{\"speechLocale\":\"es_la\"}") << "locale" << "es-419";
        QTest::newRow("voice blank") << QByteArray("{\"ttsVoiceName\":\"  \"}") << "voice" << "<absent>";
        QTest::newRow("voice trimmed") << QByteArray("{\"ttsVoiceName\":\" Joana \"}") << "voice" << "Joana";
        QTest::newRow("paper") << QByteArray("{\"printerPaperSize\":\"mm80\"}") << "paper" << "mm80";
    }
    void fieldParsing()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, field);
        QFETCH(QString, expected);
        const AppConfig c = fromText(json);
        // Each field is turned into text so that every row can share one expected column; an
        // absent voice shows as <absent>.
        QString actual;
        if (field == "baud") actual = QString::number(c.scaleBaudRate);
        else if (field == "ai") actual = enumName(c.aiResource);
        else if (field == "terminal") actual = enumName(c.terminal);
        else if (field == "updates") actual = c.showUpdates ? "true" : "false";
        else if (field == "locale") actual = c.speechLocale;
        else if (field == "voice") actual = c.ttsVoiceName.value_or("<absent>");
        else if (field == "paper") actual = enumName(c.printerPaperSize);
        QCOMPARE(actual, expected);
    }

    void storedTextRoundTripsInOrder()
    {
        // The second profile uses a full URL with port and path and is made active, so the saved
        // text must begin with its apiUrl and server.
        AppConfig config = fromText("{\"apiConfigurations\":[{\"id\":\"loja\",\"description\":\"Loja\",\"server\":\"a.pt\"},"
            "            {\"id\":\"bar\",\"server\":\"https://b.pt:9443/x\",\"useHttps\":true}],\"activeApiId\":\"bar\",\"terminal\":\"balcao\","
            "            \"printerType\":\"ip\",\"printerIp\":\"192.0.2.10\",\"speechLocale\":\"de_at\",\"scaleBaudRate\":\"2400\"}");
        ConfigService::save(config);
        const QString stored = QSettings().value(QStringLiteral("app_config")).toString();
        // The stored text keeps a fixed key order, apiUrl and server first and scaleParity before
        // scaleProtocol, and writes unset values such as bluetoothPrinterMac as null rather than
        // dropping them.
        QVERIFY(stored.startsWith(QStringLiteral("{\"apiUrl\":\"https://b.pt:9443/x/service.asmx\",\"server\":\"b.pt:9443/x\"")));
        QVERIFY(stored.indexOf(QStringLiteral("\"scaleParity\"")) < stored.indexOf(QStringLiteral("\"scaleProtocol\"")));
        QVERIFY(stored.contains(QStringLiteral("\"bluetoothPrinterMac\":null")));
        const auto loaded = ConfigService::load();
        QVERIFY(loaded.has_value());
        // Loading gives back an equal config; de_at was already normalized to de-AT when parsed,
        // and an ip printer with an address counts as configured.
        QCOMPARE(*loaded, config);
        QCOMPARE(loaded->speechLocale, QStringLiteral("de-AT"));
        QVERIFY(loaded->isPrinterConfigured());
    }

    void loadToleratesBadText_data()
    {
        QTest::addColumn<QString>("stored");
        // Blank, malformed and non-object texts all load as no config, not as a default one.
        QTest::newRow("blank") << "  ";
        QTest::newRow("not json") << "{apiUrl:";
        QTest::newRow("array") << "[1,2]";
        QTest::newRow("string") << "\"x\"";
    }
    void loadToleratesBadText()
    {
        QFETCH(QString, stored);
        QSettings().setValue(QStringLiteral("app_config"), stored);
        QVERIFY(!ConfigService::load().has_value());
    }

    void selectApi()
    {
        ConfigService::selectApi(QStringLiteral("x")); // nothing stored: nothing happens
        QVERIFY(!ConfigService::load().has_value());
        ConfigService::save(fromText("{\"apiConfigurations\":[{\"server\":\"a.pt\"},{\"server\":\"b.pt\"}]}"));
        // Selecting api_2 switches the stored active profile, while an unknown id leaves the
        // selection as it was.
        ConfigService::selectApi(QStringLiteral("api_2"));
        QCOMPARE(ConfigService::load()->server, QStringLiteral("b.pt"));
        ConfigService::selectApi(QStringLiteral("nope"));
        QCOMPARE(ConfigService::load()->server, QStringLiteral("b.pt"));
    }

    void accessPolicy_data()
    {
        QTest::addColumn<QString>("terminal");
        QTest::addColumn<QString>("nivel");
        QTest::addColumn<QString>("pos");
        QTest::addColumn<QString>("vendedor");
        QTest::addColumn<bool>("allowed");
        // The rows give the policy: level 1 passes except on the stock and vendedor terminals,
        // even with the pos flag; level 2 needs a yes-like pos flag (S, 1, yes with spaces) except
        // on stock, which needs none, and on vendedor, which needs the vendedor flag and no pos
        // flag; level 0 passes on varejo once trimmed; a non-numeric level passes only with the
        // pos flag.
        QTest::newRow("level 1 restaurant") << "restaurante" << "1" << "" << "" << true;
        QTest::newRow("level 1 stock with pos flag") << "stock" << "1" << "1" << "" << false;
        QTest::newRow("level 1 seller with pos flag") << "vendedor" << "1" << "sim" << "" << false;
        QTest::newRow("level 1 counter with pos flag") << "balcao" << "1" << "1" << "" << true;
        QTest::newRow("level 2 restaurant no flag") << "restaurante" << "2" << "" << "" << false;
        QTest::newRow("level 2 restaurant S") << "restaurante" << "2" << "S" << "" << true;
        QTest::newRow("level 2 restaurant yes") << "restaurante" << "2" << " yes " << "" << true;
        QTest::newRow("level 2 mesaZero 1") << "mesaZero" << "2" << "1" << "" << true;
        QTest::newRow("level 2 restaurant no") << "restaurante" << "2" << "nao" << "" << false;
        QTest::newRow("level 3 stock no flags") << "stock" << "3" << "" << "" << false;
        QTest::newRow("level 2 stock") << "stock" << "2" << "" << "" << true;
        QTest::newRow("level 0 stock seller flag") << "stock" << "0" << "" << "true" << false;
        QTest::newRow("level 2 seller with flag") << "vendedor" << "2" << "" << "1" << true;
        QTest::newRow("level 2 seller without flag") << "vendedor" << "2" << "" << "" << false;
        QTest::newRow("level 2 seller both flags") << "vendedor" << "2" << "1" << "1" << false;
        QTest::newRow("level 0 spaces") << "varejo" << " 0 " << "" << "" << true;
        QTest::newRow("level not a number") << "restaurante" << "admin" << "" << "" << false;
        QTest::newRow("level not a number, pos") << "restaurante" << "admin" << "1" << "" << true;
    }
    void accessPolicy()
    {
        QFETCH(QString, terminal);
        QFETCH(QString, nivel);
        QFETCH(QString, pos);
        QFETCH(QString, vendedor);
        QFETCH(bool, allowed);
        QCOMPARE(PosAccessPolicy::allows(posTerminalFromName(terminal), nivel, pos, vendedor), allowed);
    }
};

// QTEST_GUILESS_MAIN still creates a QCoreApplication, which QSettings needs for the names set in
// initTestCase.
QTEST_GUILESS_MAIN(TestAppConfig)
#include "tst_app_config.moc"
