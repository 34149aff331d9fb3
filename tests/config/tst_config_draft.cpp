// The settings screen's draft: server profiles (add, select, delete), the form's checks, and the
// record built at Save.
#include "config/config_draft.h"
#include "config/pos_settings.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTest>

using namespace pos;

namespace {

// Flattens each profile to "id=description@server" so a whole list, order included, can be checked
// in one QCOMPARE. The profile's fourth field is left out of the string, so these comparisons
// never check it.
QStringList ids(const QList<ApiConfiguration> &profiles)
{
    QStringList out;
    for (const ApiConfiguration &profile : profiles) {
        out << profile.id + u'=' + profile.description + u'@' + profile.server;
    }
    return out;
}

// A stored configuration whose ids leave a gap (api_1, api_3), with api_3 active and its server
// copied into the top-level server field. Loading it shows that the stored active id is selected,
// and that a new id does not reuse a taken number.
AppConfig twoProfiles()
{
    AppConfig config;
    config.apiConfigurations = {{"api_1", "Loja", "loja.example.pt", true}, {"api_3", "Sede", "sede.example.pt:8443", true}};
    config.activeApiId = QStringLiteral("api_3");
    config.server = QStringLiteral("sede.example.pt:8443");
    return config;
}

} // namespace

class TestConfigDraft : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Fixing the organization and application names makes QSettings() point at one known store.
    // Clearing that store keeps an earlier run from leaking in. The default host stored here is
    // what firstStart expects as the only profile's server: localhost:8443.
    void initTestCase()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Quenda"));
        QCoreApplication::setApplicationName(QStringLiteral("quenda"));
        QSettings().clear();
        PosSettings::setValue(PosSettings::kDefaultHostKey, QStringLiteral("localhost:8443"));
    }

    // Maps a region code to the expected test country. The lowercase "br" still gives Brazil, so
    // case does not matter, and an empty region falls back to Portugal.
    void firstStart_data()
    {
        QTest::addColumn<QString>("region");
        QTest::addColumn<TestCountry>("country");
        QTest::newRow("Portugal") << "PT" << TestCountry::portugal;
        QTest::newRow("Brazil") << "br" << TestCountry::brazil;
        QTest::newRow("unknown") << "" << TestCountry::portugal;
    }
    void firstStart()
    {
        QFETCH(QString, region);
        const ConfigDraft draft = ConfigDraft::fromConfig(std::nullopt, region);
        QTEST(draft.testCountry, "country");
        QCOMPARE(ids(draft.updatedProfiles()), QStringList{"api_1=POS@localhost:8443"});
        QCOMPARE(draft.selectedId, QStringLiteral("api_1"));
        QVERIFY(draft.isValid());
        QCOMPARE(draft.willUseUrl(), QStringLiteral("https://localhost:8443/service.asmx"));
    }

    // Adding to api_1 gives api_2 "API 2"; ids are never reused while taken and never renumbered;
    // deleting selects the first remaining; the last profile cannot go.
    void profileOperations()
    {
        ConfigDraft draft = ConfigDraft::fromConfig(std::nullopt, "PT");
        draft.addProfile();
        QCOMPARE(draft.selectedId, QStringLiteral("api_2"));
        QCOMPARE(draft.descriptionField, QStringLiteral("API 2"));
        // The server field is typed with a scheme and a path. Selecting another profile writes the
        // field back into api_2, and updatedProfiles shows it stripped to the bare host
        // "caixa2.example.pt".
        draft.serverField = QStringLiteral("https://caixa2.example.pt/service.asmx");
        draft.selectProfile(QStringLiteral("api_1"));
        QCOMPARE(ids(draft.updatedProfiles()),
                 (QStringList{"api_1=POS@localhost:8443", "api_2=API 2@caixa2.example.pt"}));
        // Selecting an id that does not exist leaves the current selection as it was.
        draft.selectProfile(QStringLiteral("nope"));
        QCOMPARE(draft.selectedId, QStringLiteral("api_1"));

        ConfigDraft stored = ConfigDraft::fromConfig(twoProfiles(), "PT");
        QCOMPARE(stored.selectedId, QStringLiteral("api_3"));
        QCOMPARE(stored.serverField, QStringLiteral("sede.example.pt:8443"));
        stored.addProfile(); // three profiles: the first free number from 3 is 4
        QCOMPARE(stored.selectedId, QStringLiteral("api_4"));
        // Deleting api_4 selects the first profile that remains, api_1, and not the neighbour of
        // the deleted one.
        stored.deleteProfile();
        QCOMPARE(stored.selectedId, QStringLiteral("api_1"));
        stored.deleteProfile();
        QCOMPARE(ids(stored.updatedProfiles()), QStringList{"api_3=Sede@sede.example.pt:8443"});
        // Only api_3 remains at this point, so this delete does nothing and the count stays at 1.
        stored.deleteProfile();
        QCOMPARE(stored.updatedProfiles().size(), 1);
    }

    // An empty error string means the field passes; otherwise the value is the error's key. Text
    // that is blank after trimming counts as missing. The description allows 15 characters: "Caixa
    // do balcao" passes, and one more character gives maxCharacters. A full URL passes because the
    // scheme and path are removed, but a "://" further along the path gives serverOnly.
    void formChecks_data()
    {
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("descriptionError");
        QTest::addColumn<QString>("serverError");
        QTest::newRow("fine") << "Caixa 1" << "pos.example.pt" << "" << "";
        QTest::newRow("blank description") << "  " << "pos.example.pt" << "descriptionRequired" << "";
        QTest::newRow("sixteen characters") << "Caixa do balcao1" << "pos.example.pt" << "maxCharacters" << "";
        QTest::newRow("fifteen characters") << "Caixa do balcao" << "pos.example.pt" << "" << "";
        QTest::newRow("no server") << "Caixa" << " " << "" << "serverRequired";
        QTest::newRow("scheme removed") << "Caixa" << "https://pos.example.pt/service.asmx" << "" << "";
        QTest::newRow("a scheme inside the path") << "Caixa" << "pos.example.pt/a://b" << "" << "serverOnly";
    }
    void formChecks()
    {
        // Each row starts from a fresh first-start draft, so only the two fields set below differ
        // between rows.
        ConfigDraft draft = ConfigDraft::fromConfig(std::nullopt, "PT");
        QFETCH(QString, description);
        QFETCH(QString, server);
        draft.descriptionField = description;
        draft.serverField = server;
        QTEST(draft.descriptionError(), "descriptionError");
        QTEST(draft.serverError(), "serverError");
    }

    // The saved record: text-only answers force iar and the button input; an unreadable baud rate is
    // 9600; the printer's name comes from the paired list; the active profile is the selected one.
    void recordAtSave_data()
    {
        // The draft is always set to openai and conversation; these columns give what the saved
        // record must hold instead. In the text-only row the saved record has iar and the button
        // input even though the draft says otherwise. "abc" cannot be read as a number and is
        // saved as 9600.
        QTest::addColumn<ResponseMode>("response");
        QTest::addColumn<QString>("baud");
        QTest::addColumn<AiResource>("resource");
        QTest::addColumn<VoiceInputMode>("input");
        QTest::addColumn<int>("savedBaud");
        QTest::newRow("voice and text") << ResponseMode::voiceAndText << "19200" << AiResource::openai
                                        << VoiceInputMode::conversation << 19200;
        QTest::newRow("text only") << ResponseMode::textOnly << "abc" << AiResource::iar << VoiceInputMode::button
                                   << 9600;
    }
    void recordAtSave()
    {
        QFETCH(ResponseMode, response);
        QFETCH(QString, baud);
        ConfigDraft draft = ConfigDraft::fromConfig(twoProfiles(), "PT");
        draft.responseMode = response;
        draft.aiResource = AiResource::openai;
        draft.inputMode = VoiceInputMode::conversation;
        draft.scaleBaudField = baud;
        // The printer's name is looked up by address in the paired list given to toConfig. The
        // address here matches the second entry, so the saved name is "Balcão", not the first
        // entry's name.
        draft.printerType = PrinterType::bluetooth;
        draft.bluetoothAddress = QStringLiteral("00:11:22:33:44:55");
        draft.printerIpField = QStringLiteral(" 192.168.1.50 ");
        draft.terminal = PosTerminal::balcao;
        // Selecting api_1 makes it the active profile and copies its server "loja.example.pt" into
        // saved.server, although the stored record had api_3 active.
        draft.selectProfile(QStringLiteral("api_1"));
        const AppConfig saved =
            draft.toConfig({{"Cozinha", "AA:BB:CC:DD:EE:FF"}, {"Balcão", "00:11:22:33:44:55"}});
        QTEST(saved.aiResource, "resource");
        QTEST(saved.inputMode, "input");
        QTEST(saved.scaleBaudRate, "savedBaud");
        QCOMPARE(saved.activeApiId, QStringLiteral("api_1"));
        QCOMPARE(saved.server, QStringLiteral("loja.example.pt"));
        QCOMPARE(saved.apiConfigurations.size(), 2);
        QCOMPARE(saved.bluetoothPrinterName, std::optional<QString>(QStringLiteral("Balcão")));
        QCOMPARE(saved.printerIp, std::optional<QString>(QStringLiteral("192.168.1.50")));
        QCOMPARE(saved.terminal, PosTerminal::balcao);
        QVERIFY(saved.isComplete());
        // Loading what was saved gives the same draft back.
        const ConfigDraft again = ConfigDraft::fromConfig(saved, "PT");
        // The reload is given only the one matching pair and still produces an equal record, so
        // the name lookup needs nothing more than that entry.
        QCOMPARE(again.toConfig({{"Balcão", "00:11:22:33:44:55"}}), saved);
    }
};

// Runs the slots with a QCoreApplication only, so no display is needed.
QTEST_GUILESS_MAIN(TestConfigDraft)
#include "tst_config_draft.moc"
