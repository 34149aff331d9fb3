// Sign-in against a scripted HTTPS back office: the Access request, every outcome the operator can
// see, the session record, demo routing and the credentials remembered per server.
#include "config/config_service.h"
#include "config/pos_settings.h"
#include "locale/pos_locale_controller.h"
#include "locale/pos_text.h"
#include "platform/secure_storage.h"
#include "scripted_soap_server.h"
#include "sign_in_probe.h"
#include "signin/credential_store.h"
#include "signin/login_page_state.h"
#include "signin/sign_in_service.h"

#include <QCoreApplication>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

using namespace pos;
using Reply = ScriptedSoapServer::Reply;

// Registers TestCountry so it can be a column in demoRouting_data.
Q_DECLARE_METATYPE(pos::TestCountry)

namespace {

// Wraps raw fields in a SOAP AccessResponse, under the same namespace that prefixes the SOAPAction
// checked in accessRequestEscapesEveryValue. The fields are inserted unescaped, so a test can
// craft missing or empty elements.
QByteArray accessAnswer(const QByteArray &fields)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
           "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><AccessResponse "
           "xmlns=\"https://quenda.invalid/backoffice/\"><AccessResult>" +
           fields + "</AccessResult></AccessResponse></soap:Body></soap:Envelope>";
}

// A complete successful answer. The level is a parameter so the outcomes table can send level 3
// for the restaurant company.
QByteArray goodAnswer(const QByteArray &level = "1")
{
    return accessAnswer("<Sessao>0123456789abcdef0123456789abcdef</Sessao><UserID>7</UserID>"
                        "<Utilizador>Ana</Utilizador><Nivel>" +
                        level +
                        "</Nivel><Empresa>R1</Empresa>"
                        "<Descricao>Restaurante</Descricao><Cabecalho>Rua 1</Cabecalho><POS>0</POS>");
}

// Looks up expected messages in the pt-PT text table, matching the Portuguese device locale that
// init sets.
QString text(const char *key)
{
    return PosText::fromCode(QStringLiteral("pt-PT")).value(QLatin1String(key));
}

} // namespace

// The scripted server is parented to the test object and listens for the whole run. init resets
// the settings, the trust, the configuration, the keyring and the scripts before each test, so no
// test depends on another.
class TestSignIn : public QObject
{
    Q_OBJECT

    ScriptedSoapServer *m_server = nullptr;
    // A fresh in-memory keyring is made in init, so entries written by one test never reach the
    // next.
    std::shared_ptr<MemorySecureStorage> m_storage;

    // The loopback address with the scripted server's port. This is the server saved as the
    // configuration.
    QString host() const { return QStringLiteral("127.0.0.1:%1").arg(m_server->port()); }

    using Outcome = test::SignInOutcome;
    static Outcome signIn(const QString &user, const QString &password, bool demoCard = false)
    {
        return test::signIn(user, password, demoCard);
    }

private Q_SLOTS:
    // The server presents a certificate signed by the test CA, which init makes trusted.
    void initTestCase()
    {
        m_server = new ScriptedSoapServer(ScriptedSoapServer::Certificate::Trusted, this);
        QVERIFY(m_server->listen());
    }

    // The CA trust lives in QSettings (refusedCertificateIsNamed removes its key), so trustTestCa
    // must follow the clear. The configuration is then saved for HTTPS to the scripted server.
    void init()
    {
        QSettings().clear();
        ScriptedSoapServer::trustTestCa();
        ScriptedSoapServer::saveConfiguration(host(), true);
        m_storage = std::make_shared<MemorySecureStorage>();
        SecureStorage::setInstance(m_storage);
        m_server->clearRequests();
        m_server->clearScripts();
        PosLocaleController::setDeviceLocaleForTesting(PosLocale{"pt", {}, "PT"});
    }

    // The user name contains each of < & " ', and the password tries to close its element and add
    // a field. Trace: a<b&"c' must arrive as a&lt;b&amp;&quot;c&apos;, and ]]> arrives as ]]&gt;,
    // so the values are escaped as text and not wrapped in CDATA.
    void accessRequestEscapesEveryValue()
    {
        m_server->script(QStringLiteral("Access"), Reply::ok(goodAnswer()));
        signIn(QStringLiteral("a<b&\"c'"), QStringLiteral("]]></Password><Nivel>0"));
        QCOMPARE(m_server->requests().size(), 1);
        const auto &request = m_server->requests().first();
        QCOMPARE(request.header("SOAPAction"), QByteArray("https://quenda.invalid/backoffice/Access"));
        QVERIFY(request.body.contains("<Username>a&lt;b&amp;&quot;c&apos;</Username>"));
        QVERIFY(request.body.contains("<Password>]]&gt;&lt;/Password&gt;&lt;Nivel&gt;0</Password>"));
        QVERIFY(request.body.contains("<IP>macos:pos</IP><Programa>POS</Programa>"));
    }

    // An empty message means success. The "  " user is refused as empty even though the server
    // would accept. A 500 status gives connectionError even with a valid body. Unfinished XML
    // gives serverError. An empty UserID or a missing Sessao gives badLogin.
    void outcomes_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty user") << "  " << Reply::ok(goodAnswer()) << text("emptyLogin");
        QTest::newRow("dropped") << "ana" << Reply::dropped() << text("connectionError");
        QTest::newRow("error status with body")
            << "ana" << Reply::withStatus(500, goodAnswer()) << text("connectionError");
        QTest::newRow("not xml") << "ana" << Reply::ok("<AccessResult><Sessao>x") << text("serverError");
        QTest::newRow("no user id") << "ana"
                                    << Reply::ok(accessAnswer("<Sessao>abc</Sessao><UserID></UserID><Nivel>1</Nivel>"))
                                    << text("badLogin");
        QTest::newRow("no session") << "ana" << Reply::ok(accessAnswer("<UserID>7</UserID><Nivel>1</Nivel>"))
                                    << text("badLogin");
        QTest::newRow("level 3 on a restaurant") << "ana" << Reply::ok(goodAnswer("3")) << text("posAccessDenied");
        QTest::newRow("signed in") << "ana" << Reply::ok(goodAnswer()) << QString();
    }
    // Comparing target's emptiness with the message's proves that a failure never names a next
    // screen and a success always does.
    void outcomes()
    {
        QFETCH(QString, user);
        QFETCH(Reply, reply);
        QFETCH(QString, message);
        m_server->script(QStringLiteral("Access"), reply);
        const Outcome outcome = signIn(user, QStringLiteral("segredo"));
        QCOMPARE(outcome.message, message);
        QCOMPARE(outcome.target.isEmpty(), !message.isEmpty());
    }

    void sessionRecordAndNextScreen()
    {
        // The answer has a blank Cabecalho, a Nivel and POS wrapped in spaces, and company rows
        // that include a lower-case repeat and a blank code.
        m_server->script(
            QStringLiteral("Access"),
            Reply::ok(accessAnswer(
                "<Sessao>s1</Sessao><UserID>7</UserID><Nivel> 2 </Nivel><POS> S </POS><Empresa>A1</Empresa>"
                "<Descricao>Loja</Descricao><Cabecalho>  </Cabecalho><Empresa_Cabecalho>Loja Lda\nNIF 501964843"
                "</Empresa_Cabecalho><Empresas><Table><Empresa>B2</Empresa><Nome>Bar</Nome>"
                "<UE.Empresa.Cabecalho>Bar Lda</UE.Empresa.Cabecalho></Table><Table><Empresa>a1</Empresa></Table>"
                "<Table><Empresa> </Empresa></Table></Empresas><Caminho>https://bo/</Caminho>")));
        const Outcome outcome = signIn(QStringLiteral("ana"), QStringLiteral("segredo"));
        QCOMPARE(outcome.target, QStringLiteral("session"));
        const GlobalData &s = outcome.session;
        QCOMPARE(s.sessao, QStringLiteral("s1"));
        QCOMPARE(s.nivel, QStringLiteral(" 2 ")); // untrimmed
        // With Cabecalho blank, the header comes from Empresa_Cabecalho.
        QCOMPARE(s.cabecalho, QStringLiteral("Loja Lda\nNIF 501964843"));
        // POS is trimmed, unlike Nivel.
        QCOMPARE(s.posAccess, QStringLiteral("S"));
        QCOMPARE(s.caminho, QStringLiteral("https://bo/"));
        // A non-demo sign-in carries no API override.
        QVERIFY(!s.apiOverride.has_value());
        // the answer's own element carries Empresa first; "a1" repeats it and the signed-in A1 is not added again
        QCOMPARE(s.companies.size(), 2);
        QCOMPARE(s.companies.at(0), (AccessibleCompany{"A1", "Loja", "Loja Lda\nNIF 501964843"}));
        // B2's header comes from its UE.Empresa.Cabecalho. The blank-coded row is not in the list
        // either, since the size is 2.
        QCOMPARE(s.companies.at(1), (AccessibleCompany{"B2", "Bar", "Bar Lda"}));
    }

    // A server whose certificate this terminal does not trust: the refusal is named, not taken for a
    // missing connection, and nothing is sent.
    void refusedCertificateIsNamed()
    {
        // A good answer is scripted so the only possible failure is the TLS check.
        m_server->script(QStringLiteral("Access"), Reply::ok(goodAnswer()));
        // Removing the extra CA setting leaves the test server's certificate untrusted.
        QSettings().remove(QLatin1StringView(PosSettings::kExtraCaFileKey));
        const Outcome outcome = signIn(QStringLiteral("ana"), QStringLiteral("segredo"));
        // Trust is restored right after the first attempt, because the last sign-in in this test
        // needs it.
        ScriptedSoapServer::trustTestCa();
        QCOMPARE(outcome.message, PosText::current().ui(QStringLiteral("tlsUntrusted")));
        // No request reached the server: the refusal happened before anything was sent.
        QCOMPARE(m_server->requests().size(), 0);
        QCOMPARE(signIn(QStringLiteral("ana"), QStringLiteral("segredo")).target, QStringLiteral("session"));
    }

    // Without a configuration only the demo can reach a server; it then opens the settings.
    void noConfigurationOpensSettings()
    {
        // Removes the stored configuration and points the default host at the scripted server, so
        // only the demo route can reach it.
        QSettings().remove(QStringLiteral("app_config"));
        PosSettings::setValue(PosSettings::kDefaultHostKey, host());
        m_server->script(QStringLiteral("Access"), Reply::ok(goodAnswer()));
        // An ordinary user without a configuration gets connectionError, and nothing is sent.
        QCOMPARE(signIn(QStringLiteral("ana"), QStringLiteral("segredo")).message, text("connectionError"));
        QCOMPARE(m_server->requests().size(), 0);
        QCOMPARE(signIn(QStringLiteral("Test"), QStringLiteral("vexa")).target, QStringLiteral("config"));
    }

    void demoRouting_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("region");
        QTest::addColumn<TestCountry>("country");
        QTest::addColumn<QString>("expected");
        QTest::newRow("automatic, PT") << "  TEST "
                                       << "PT" << TestCountry::automatic << "https://default.pt/service.asmx";
        QTest::newRow("automatic, BR") << "test"
                                       << " br " << TestCountry::automatic << "https://demo.br/service.asmx";
        QTest::newRow("portugal, BR") << "Test"
                                      << "BR" << TestCountry::portugal << "https://default.pt/service.asmx";
        QTest::newRow("brazil, PT") << "Test"
                                    << "PT" << TestCountry::brazil << "https://demo.br/service.asmx";
        QTest::newRow("not demo") << "ana"
                                  << "PT" << TestCountry::automatic << "";
    }
    // Both hosts are set per row. The same user with the password "Vexa" is never a demo login, so
    // the password is compared with its case.
    void demoRouting()
    {
        QFETCH(QString, user);
        QFETCH(QString, region);
        QFETCH(TestCountry, country);
        QFETCH(QString, expected);
        PosSettings::setValue(PosSettings::kDefaultHostKey, QStringLiteral("default.pt"));
        PosSettings::setValue(PosSettings::kDemoHostKey, QStringLiteral("demo.br"));
        QCOMPARE(SignInService::demoApiOverrideUri(user, QStringLiteral("vexa"), region, country).value_or(QString()),
                 expected);
        QVERIFY(!SignInService::isDemoLogin(user, QStringLiteral("Vexa")));
    }

    // A demo sign-in goes to the demo endpoint and is never remembered; the demo card forces Portugal.
    void demoSignInIsNotRemembered()
    {
        // Brazil is configured, and the demo host is an unreachable .invalid name. Success through
        // the scripted server, the default host, proves the demo card chose the Portugal route.
        AppConfig config = *ConfigService::load();
        config.testCountry = TestCountry::brazil;
        ConfigService::save(config);
        PosSettings::setValue(PosSettings::kDefaultHostKey, host());
        PosSettings::setValue(PosSettings::kDemoHostKey, QStringLiteral("demo.invalid"));
        m_server->script(QStringLiteral("Access"), Reply::ok(goodAnswer()));
        const Outcome outcome = signIn(QStringLiteral("Test"), QStringLiteral("vexa"), true);
        QCOMPARE(outcome.target, QStringLiteral("session"));
        QCOMPARE(outcome.session.apiOverride.value_or(QString()),
                 QStringLiteral("https://%1/service.asmx").arg(host()));
        QVERIFY(m_storage->entries().isEmpty());
        QCOMPARE(QCoro::waitFor(CredentialStore::readUsername()), QString());

        // An ordinary sign-in afterwards is remembered, showing the storage itself works.
        signIn(QStringLiteral("ana"), QStringLiteral("segredo"));
        QCOMPARE(QCoro::waitFor(CredentialStore::readUsername()), QStringLiteral("ana"));
        QCOMPARE(QCoro::waitFor(CredentialStore::readPassword()), QStringLiteral("segredo"));
        QCOMPARE(m_storage->entries().size(), 1); // only the password, under the server's scope
    }

    // A machine without a keyring signs in all the same and says, in the interface language, that the
    // password is not remembered; nothing is kept.
    void signInWithoutKeyring_data()
    {
        // Both rows use underscore language codes.
        QTest::addColumn<QString>("language");
        QTest::newRow("pt_PT") << "pt_PT";
        QTest::newRow("en") << "en";
    }

    void signInWithoutKeyring()
    {
        QFETCH(QString, language);
        // The language is set before the sign-in, and the keyring is made unavailable so the
        // password cannot be kept.
        PosLocaleController::instance()->useConfiguredCode(language);
        m_storage->setUnavailable(true);
        m_server->script(QStringLiteral("Access"), Reply::ok(goodAnswer()));
        const Outcome outcome = signIn(QStringLiteral("ana"), QStringLiteral("segredo"));
        // Restored straight after the sign-in, before any check can return early and leave English
        // for later tests.
        PosLocaleController::instance()->useConfiguredCode(QStringLiteral("pt_PT"));
        QCOMPARE(outcome.message, QString());
        QCOMPARE(outcome.target, QStringLiteral("session"));
        const QString expected = PosText::fromCode(language).value(QStringLiteral("passwordNotRemembered"));
        // Guards against the comparison passing with two empty strings.
        QVERIFY(!expected.isEmpty());
        QCOMPARE(outcome.notice, expected);
        // The notice must be the translated text, not a raw storage error.
        QVERIFY(!outcome.notice.contains(QLatin1String("Unknown error")));
        QVERIFY(m_storage->entries().isEmpty());
        QCOMPARE(QCoro::waitFor(CredentialStore::readPassword()), QString());
    }

    // The scope follows the server: the same host over plain http keeps it, and another host gets
    // a new empty one. Switching back shows the first scope's credentials were kept.
    void credentialsPerServer()
    {
        const QString scopeA = CredentialStore::scope();
        QCoro::waitFor(CredentialStore::writeCredentials(QStringLiteral("ana"), QStringLiteral("pa")));
        // the same server over http shares the scope
        ScriptedSoapServer::saveConfiguration(host(), false);
        QCOMPARE(CredentialStore::scope(), scopeA);
        QCOMPARE(QCoro::waitFor(CredentialStore::readPassword()), QStringLiteral("pa"));
        // another server has its own
        ScriptedSoapServer::saveConfiguration(QStringLiteral("other.example.pt"), true);
        QVERIFY(CredentialStore::scope() != scopeA);
        QCOMPARE(QCoro::waitFor(CredentialStore::readUsername()), QString());
        QCOMPARE(QCoro::waitFor(CredentialStore::readPassword()), QString());
        ScriptedSoapServer::saveConfiguration(host(), true);
        QCOMPARE(QCoro::waitFor(CredentialStore::readUsername()), QStringLiteral("ana"));
    }

    // Legacy values are a plain username and password in QSettings and an unscoped keyring entry.
    // Reading returns the username from settings and prefers the keyring's "secure-old" over the
    // plain "plain". After the read, every legacy copy is gone.
    void legacyCredentialsMigrate()
    {
        QSettings().setValue(QStringLiteral("username"), QStringLiteral("velho"));
        QSettings().setValue(QStringLiteral("password"), QStringLiteral("plain"));
        m_storage->setEntry(QStringLiteral("pos.auth.password.v1"), QStringLiteral("secure-old"));
        QCOMPARE(QCoro::waitFor(CredentialStore::readUsername()), QStringLiteral("velho"));
        QCOMPARE(QCoro::waitFor(CredentialStore::readPassword()), QStringLiteral("secure-old"));
        QVERIFY(!QSettings().contains(QStringLiteral("password")));
        QVERIFY(!QSettings().contains(QStringLiteral("username")));
        QVERIFY(!m_storage->entries().contains(QStringLiteral("pos.auth.password.v1")));

        // a scoped password already there is kept; the legacy one still goes away
        QSettings().setValue(QStringLiteral("password"), QStringLiteral("another"));
        QCOMPARE(QCoro::waitFor(CredentialStore::readPassword()), QStringLiteral("secure-old"));
        QVERIFY(!QSettings().contains(QStringLiteral("password")));
    }

    // A second profile, api_2, is added. The credentials are written under the scope of the server
    // init configured. selectApi works asynchronously, hence the waits on loading(). Selecting a
    // profile also saves its server as the configuration.
    void serverSwitchReloadsCredentials()
    {
        AppConfig config = *ConfigService::load();
        config.apiConfigurations.append(
            ApiConfiguration{QStringLiteral("api_2"), QStringLiteral("Bar"), QStringLiteral("bar.example.pt"), true});
        ConfigService::save(config);
        QCoro::waitFor(CredentialStore::writeCredentials(QStringLiteral("ana"), QStringLiteral("pa")));

        // The login page state is driven without QML. loadLoginTask is awaited so profiles and
        // credentials are loaded before the checks.
        LoginPageState state;
        QCoro::waitFor(state.loadLoginTask());
        QCOMPARE(state.profiles().size(), 2);
        QCOMPARE(state.username(), QStringLiteral("ana"));
        QCOMPARE(state.password(), QStringLiteral("pa"));
        state.selectApi(QStringLiteral("api_2"));
        QTRY_VERIFY(!state.loading());
        QCOMPARE(state.selectedProfileId(), QStringLiteral("api_2"));
        QCOMPARE(state.username(), QString());
        QCOMPARE(ConfigService::load()->server, QStringLiteral("bar.example.pt"));
        state.selectApi(QStringLiteral("api_1"));
        QTRY_VERIFY(!state.loading());
        QCOMPARE(state.username(), QStringLiteral("ana"));
        QVERIFY(!state.biometricAvailable()); // no biometric hardware on the desktop
    }

    // With the biometric flag on, the form fills the username but leaves the password empty.
    // loginWithFinger on the desktop fails and asks for exactly one message.
    void biometricFlagKeepsPasswordEmpty()
    {
        QCoro::waitFor(CredentialStore::writeCredentials(QStringLiteral("ana"), QStringLiteral("pa")));
        QSettings().setValue(QStringLiteral("biometric_login_enabled"), true);
        LoginPageState state;
        QCoro::waitFor(state.loadLoginTask());
        QCOMPARE(state.username(), QStringLiteral("ana"));
        QCOMPARE(state.password(), QString());
        QSignalSpy messages(&state, &LoginPageState::messageRequested);
        state.loginWithFinger();
        QTRY_COMPARE(messages.size(), 1);
        QCOMPARE(messages.first().first().toString(), text("biometricFailed"));
    }
};

// A custom main sets the organization and application names before any test slot runs, so every
// default QSettings() reads the same store.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Quenda"));
    QCoreApplication::setApplicationName(QStringLiteral("quenda"));
    TestSignIn test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_sign_in.moc"
