// The shared entity operations on the wire (scripted HTTPS server) and the entity records.
#include "entities/entity_records.h"
#include "scripted_soap_server.h"
#include "soap/pos_service.h"
#include "soap/pos_sx_entity_service.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTest>

using namespace pos;
using Reply = ScriptedSoapServer::Reply;

class TestEntityOperations : public QObject
{
    Q_OBJECT

    ScriptedSoapServer *m_server = nullptr;
    GlobalData m_session;

    // Returns the body of the newest request the server recorded. It needs at least one recorded
    // request, so each use follows an awaited call.
    QByteArray lastBody() const { return m_server->requests().last().body; }

private Q_SLOTS:
    void initTestCase()
    {
        // Starts from empty application settings, so values kept by an earlier run cannot change
        // where the client connects.
        QSettings().clear();
        m_server = new ScriptedSoapServer(ScriptedSoapServer::Certificate::Trusted, this);
        QVERIFY(m_server->listen());
        ScriptedSoapServer::trustTestCa();
        // Points the client at this server's port on the loopback address.
        ScriptedSoapServer::saveConfiguration(QStringLiteral("127.0.0.1:%1").arg(m_server->port()), true);
        // Any action without its own script gets this one-row answer, so every call below succeeds
        // unless a test scripts something else.
        m_server->setDefaultReply(Reply::ok("<Table><Entidade>1</Entidade></Table>"));
        // Only the session token is set; the calls under test read nothing else from the session
        // here.
        m_session.sessao = QStringLiteral("0123456789abcdef");
    }

    // Only the recorded requests are cleared between tests. Scripted replies stay until a test
    // clears them itself.
    void init() { m_server->clearRequests(); }

    void mobActions()
    {
        // The query is trimmed and XML-escaped before it goes into the body: "  Café & Cia " is
        // sent as "Café &amp; Cia". Both searches send version 2.0.
        QVERIFY(QCoro::waitFor(PosService::searchEntities(m_session, QStringLiteral("  Café & Cia "))));
        QVERIFY(lastBody().contains("<Action>ReadEntity</Action><Version>2.0</Version><Query>Café &amp; Cia</Query>"));
        QCOMPARE(m_server->requests().last().header("SOAPAction"), QByteArray("https://quenda.invalid/backoffice/Mob"));
        QVERIFY(QCoro::waitFor(PosService::searchSuppliers(m_session, QStringLiteral("<x>"))));
        QVERIFY(lastBody().contains("<Action>ReadSupplier</Action><Version>2.0</Version><Query>&lt;x&gt;</Query>"));
        // The detail read uses the same ReadEntity action as the search, but with version 1.0 and
        // the trimmed code as its query.
        QVERIFY(QCoro::waitFor(PosService::readEntityDetail(m_session, QStringLiteral(" 120 "))));
        QVERIFY(lastBody().contains("<Action>ReadEntity</Action><Version>1.0</Version><Query>120</Query>"));
    }

    void errorBodiesReachTheCaller()
    {
        // Only ReadEntity gets a 500 status with a fault body. The caller must receive that body
        // text as the answer, not an empty optional.
        m_server->script(QStringLiteral("ReadEntity"), Reply::withStatus(500, "<soap:Fault>x</soap:Fault>"));
        const auto answer = QCoro::waitFor(PosService::searchEntities(m_session, QStringLiteral("a")));
        QCOMPARE(answer.value_or(QString()), QStringLiteral("<soap:Fault>x</soap:Fault>"));
        // Cleared here because init clears only the requests, and the next tests need the default
        // reply for ReadEntity.
        m_server->clearScripts();
    }

    void saveEntity_data()
    {
        QTest::addColumn<bool>("isNew");
        QTest::addColumn<QByteArray>("expected");
        // A new record is created with an empty query. An existing one is updated with the code as
        // the query, as the next row shows.
        QTest::newRow("new") << true
                             << QByteArray("<Action>Entity.Create</Action><Version>1.0</Version><Query></Query>"
                                           "<Page>0</Page><EntidadeFicha><Codigo>120</Codigo><Nome>A &amp; B</Nome>"
                                           "</EntidadeFicha>");
        QTest::newRow("existing by code") << false
                                          << QByteArray("<Action>Entity.Update</Action><Version>1.0</Version>"
                                                        "<Query>120</Query><Page>0</Page><EntidadeFicha>");
    }
    void saveEntity()
    {
        QFETCH(bool, isNew);
        QFETCH(QByteArray, expected);
        // The values exercise the filters. A key with a space or markup characters is dropped. A
        // blank value such as Morada1 is dropped, so the "new" record holds only Codigo and Nome.
        // The remaining values are trimmed and escaped.
        const PosSxEntityService::Values values = {{"Codigo", " 120 "},
                                                   {"Nome Completo", "left out: not a plain name"},
                                                   {"Nome", " A & B "},
                                                   {"Morada1", "   "},
                                                   {"x><y", "left out"}};
        QVERIFY(QCoro::waitFor(PosSxEntityService::saveEntityValues(isNew, m_session, values)));
        QVERIFY2(lastBody().contains(expected), lastBody().constData());
        // Both dropped entries carry the text "left out", so this one check covers both of them.
        QVERIFY(!lastBody().contains("left out"));
        // Saves go to the SX action, while the searches above go to Mob.
        QCOMPARE(m_server->requests().last().header("SOAPAction"), QByteArray("https://quenda.invalid/backoffice/SX"));
    }

    void lookups_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QByteArray>("expected");
        // Only the city lookup joins the trimmed state to the country with "|". An empty state
        // sends the country alone.
        QTest::newRow("city with state") << "ReadCity" << " 13 " << QByteArray("<Action>Lookup.City</Action><Version>1.0</Version><Query>PT|13</Query>");
        QTest::newRow("city without state") << "ReadCity" << "" << QByteArray("<Action>Lookup.City</Action><Version>1.0</Version><Query>PT</Query>");
        QTest::newRow("country") << "ReadCountry" << "" << QByteArray("<Action>Lookup.Country</Action>");
        // An action name without a mapping passes through unchanged. Its state "9" is not sent,
        // because only cities take the state.
        QTest::newRow("warehouse unchanged") << "Lookup.Warehouse" << "9" << QByteArray("<Action>Lookup.Warehouse</Action><Version>1.0</Version><Query>PT</Query>");
    }
    void lookups()
    {
        QFETCH(QString, action);
        QFETCH(QString, state);
        QFETCH(QByteArray, expected);
        // The country is given with spaces around it; every row expects it trimmed to "PT".
        QVERIFY(QCoro::waitFor(PosSxEntityService::readLookup(action, m_session, QStringLiteral(" PT "), state)));
        QVERIFY2(lastBody().contains(expected), lastBody().constData());
    }

    void executeWithoutValuesSendsNoRecord()
    {
        // The note is blank after trimming, so no record element is written and the body closes
        // right after Page.
        QVERIFY(QCoro::waitFor(PosSxEntityService::execute(QStringLiteral("Eliminar_Morada"), m_session,
                                                           QStringLiteral("7"), {{"Nota", "  "}})));
        QVERIFY(lastBody().contains("<Action>Eliminar_Morada</Action><Version>1.0</Version><Query>7</Query><Page>0</Page></xml>"));
        QVERIFY(QCoro::waitFor(PosSxEntityService::execute(QStringLiteral("Criar_Contacto"), m_session, {},
                                                           {{"Email", "a@b.pt"}})));
        QVERIFY(lastBody().contains("<Page>0</Page><EntidadeFicha><Email>a@b.pt</Email></EntidadeFicha></xml>"));
    }

    // fromWire trims its input and matches without regard to case (" black " gives black). It
    // returns nullopt for a name that is not in the table.
    void colours()
    {
        QCOMPARE(QLatin1String(EntityColors::info(EntityColor::red).wireValue), QLatin1String("Red"));
        QCOMPARE(QLatin1String(EntityColors::info(EntityColor::yellow).editorLabel), QLatin1String("Amarelo"));
        // The editor order and the salesperson order differ: their second entries are red and
        // green.
        QCOMPARE(EntityColors::editorOrder().at(1), EntityColor::red);
        QCOMPARE(EntityColors::salespersonOrder().at(1), EntityColor::green);
        QCOMPARE(EntityColors::fromWire(QStringLiteral(" black ")), std::optional(EntityColor::black));
        QVERIFY(!EntityColors::fromWire(QStringLiteral("Purple")));
    }
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The organisation and application names are set before any test runs, because QSettings()
    // built without arguments takes its scope from them.
    QCoreApplication::setOrganizationName(QStringLiteral("Quenda"));
    QCoreApplication::setApplicationName(QStringLiteral("quenda"));
    TestEntityOperations test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_entity_operations.moc"
