// The VIES checkVat exchange against a scripted HTTPS server on loopback.
#include "config/pos_settings.h"
#include "entities/entity_tax_id_service.h"
#include "scripted_soap_server.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTest>

using namespace pos;
using Reply = ScriptedSoapServer::Reply;

namespace {

const QByteArray kNs = "urn:ec.europa.eu:taxud:vies:services:checkVat:types";

QByteArray answer(const QByteArray &country, const QByteArray &number, const QByteArray &valid,
                  const QByteArray &extra = {})
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
           "<env:Envelope xmlns:env=\"http://schemas.xmlsoap.org/soap/envelope/\"><env:Header/><env:Body>"
           "<ns2:checkVatResponse xmlns:ns2=\"" + kNs + "\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
           "<ns2:countryCode>" + country + "</ns2:countryCode><ns2:vatNumber>" + number + "</ns2:vatNumber>"
           "<ns2:requestDate>2026-12-14+01:00</ns2:requestDate><ns2:valid>" + valid + "</ns2:valid>" + extra +
           "</ns2:checkVatResponse></env:Body></env:Envelope>";
}

// Blocks on the coroutine through QCoro::waitFor, which runs the event loop so that the loopback
// server in the same thread can answer.
EntityTaxIdResult run(EntityTaxIdService &service, const QString &country, const QString &number)
{
    return QCoro::waitFor(service.validate(country, number));
}

} // namespace

class TestTaxIdVies : public QObject
{
    Q_OBJECT

    ScriptedSoapServer *m_server = nullptr;

private Q_SLOTS:
    void initTestCase()
    {
        // Empties the settings store that main names, so no endpoint or value from an earlier run
        // is picked up.
        QSettings().clear();
        // The service checks the server's certificate; trusting the test CA here is what lets the
        // Trusted server succeed and the Untrusted one fail.
        ScriptedSoapServer::trustTestCa();
        m_server = new ScriptedSoapServer(ScriptedSoapServer::Certificate::Trusted, this);
        QVERIFY(m_server->listen());
        // The service takes its endpoint from this settings key, so every validate in this class
        // goes to /vies on loopback.
        PosSettings::setValue(EntityTaxIdService::kViesEndpointKey, m_server->url(QStringLiteral("/vies")));
    }

    // The server keeps recording requests across test functions; clearing them here makes each
    // request count local to one test.
    void init() { m_server->clearRequests(); }

    void checkedWithNameAndAddress()
    {
        m_server->setDefaultReply(Reply::ok(answer("DE", "123456789", "true",
            "<ns2:name>Muster GmbH</ns2:name><ns2:address>Hauptstr. 1\n10115 Berlin</ns2:address>")));
        EntityTaxIdService service;
        // Lower-case country and a spaced number with a prefix go out as DE and 123456789, as the
        // exact body below shows.
        const EntityTaxIdResult result = run(service, "de", "DE 123 456 789");
        QCOMPARE(result.status, EntityTaxIdStatus::checked);
        QCOMPARE(result.name, QStringLiteral("Muster GmbH"));
        QCOMPARE(result.address, QStringLiteral("Hauptstr. 1\n10115 Berlin"));

        QCOMPARE(m_server->requests().size(), 1);
        const auto &request = m_server->requests().first();
        QCOMPARE(request.method, QByteArray("POST"));
        // The request is compared byte for byte: a SOAP 1.1 envelope with checkVat in the types
        // namespace as the default namespace.
        QCOMPARE(request.body, QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                                          "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">"
                                          "<soap:Body><checkVat xmlns=\"" + kNs + "\"><countryCode>DE</countryCode>"
                                          "<vatNumber>123456789</vatNumber></checkVat></soap:Body></soap:Envelope>"));
        QCOMPARE(request.header("Content-Type"), QByteArray("text/xml; charset=utf-8"));
        QCOMPARE(request.header("Accept"), QByteArray("text/xml"));
        // SOAPAction is an empty quoted string; Connection is compared lower-cased because header
        // case may vary.
        QCOMPARE(request.header("SOAPAction"), QByteArray("\"\""));
        QCOMPARE(request.header("Connection").toLower(), QByteArray("close"));
    }

    void answers_data()
    {
        QTest::addColumn<QString>("country");
        QTest::addColumn<QString>("number");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("expected");
        // Every answer that cannot be trusted maps to unavailable, never to invalid, so a VIES
        // outage does not reject a customer.
        const int unavailable = int(EntityTaxIdStatus::unavailable);
        QTest::newRow("not registered") << "DE" << "123456789" << 200 << answer("DE", "123456789", "false")
                                        << int(EntityTaxIdStatus::notRegistered);
        // The valid element accepts "1" as true, but not arbitrary text such as "maybe".
        QTest::newRow("valid as 1") << "DE" << "123456789" << 200 << answer("DE", "123456789", "1")
                                    << int(EntityTaxIdStatus::checked);
        // The answer must echo the same country and number that were sent; a mismatch on either
        // makes the result unavailable.
        QTest::newRow("other number in answer") << "DE" << "123456789" << 200 << answer("DE", "123456780", "true")
                                                << unavailable;
        QTest::newRow("other country in answer") << "DE" << "123456789" << 200 << answer("AT", "123456789", "true")
                                                 << unavailable;
        QTest::newRow("valid unreadable") << "DE" << "123456789" << 200 << answer("DE", "123456789", "maybe")
                                          << unavailable;
        // An HTTP 500 is unavailable even when its body holds a well-formed positive answer.
        QTest::newRow("http 500") << "DE" << "123456789" << 500 << answer("DE", "123456789", "true") << unavailable;
        QTest::newRow("fault") << "DE" << "123456789" << 200
                               << QByteArray("<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>"
                                             "<s:Fault><faultstring>MS_UNAVAILABLE</faultstring></s:Fault>"
                                             "</s:Body></s:Envelope>")
                               << unavailable;
        QTest::newRow("not xml") << "DE" << "123456789" << 200 << QByteArray("<html>busy") << unavailable;
        // Only the SOAP 1.1 envelope namespace is read; the same answer under the 1.2 namespace is
        // rejected.
        QTest::newRow("soap 1.2 envelope") << "DE" << "123456789" << 200
                                           << QByteArray(answer("DE", "123456789", "true"))
                                                  .replace("http://schemas.xmlsoap.org/soap/envelope/",
                                                           "http://www.w3.org/2003/05/soap-envelope")
                                           << unavailable;
        QTest::newRow("response in another namespace") << "DE" << "123456789" << 200
                                                       << QByteArray(answer("DE", "123456789", "true"))
                                                              .replace(kNs, "urn:other")
                                                       << unavailable;
        // Greece typed as GR is sent as EL, so an answer echoing EL matches.
        QTest::newRow("greece sent as EL") << "GR" << "GR 123456789" << 200 << answer("EL", "123456789", "true")
                                           << int(EntityTaxIdStatus::checked);
        // Austria's number gets the U added before sending, and the echo with U counts as the same
        // number.
        QTest::newRow("austria gets U") << "AT" << "12345678" << 200 << answer("AT", "U12345678", "true")
                                        << int(EntityTaxIdStatus::checked);
    }
    void answers()
    {
        QFETCH(QString, country);
        QFETCH(QString, number);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, expected);
        m_server->setDefaultReply(Reply::withStatus(status, body));
        EntityTaxIdService service;
        QCOMPARE(int(run(service, country, number).status), expected);
        // Exactly one request per validate, including failures: the service does not retry.
        QCOMPARE(m_server->requests().size(), 1);
    }

    void nilAndPlaceholderFieldsReadEmpty()
    {
        // An element marked xsi:nil reads as empty whatever text it holds, and the " --- "
        // placeholder reads as empty too.
        m_server->setDefaultReply(Reply::ok(answer("PT", "501964843", "true",
            "<ns2:name xsi:nil=\"true\">ignored</ns2:name><ns2:address> --- </ns2:address>")));
        EntityTaxIdService service;
        const EntityTaxIdResult result = run(service, "PT", "501964843");
        QCOMPARE(result.status, EntityTaxIdStatus::checked);
        QVERIFY(result.name.isEmpty());
        QVERIFY(result.address.isEmpty());
    }

    void decidedWithoutRequest_data()
    {
        QTest::addColumn<QString>("country");
        QTest::addColumn<QString>("number");
        QTest::addColumn<int>("expected");
        // These are decided locally. Blank gives empty, a failing local rule gives invalid, and
        // the PT final-consumer number is checked without asking VIES. Countries outside VIES,
        // such as CH and BR, give unchecked.
        QTest::newRow("blank") << "PT" << "  " << int(EntityTaxIdStatus::empty);
        QTest::newRow("bad check digit") << "PT" << "501964844" << int(EntityTaxIdStatus::invalid);
        QTest::newRow("final consumer") << "PT" << "999999990" << int(EntityTaxIdStatus::checked);
        QTest::newRow("swiss") << "CH" << "CHE123456789" << int(EntityTaxIdStatus::unchecked);
        QTest::newRow("brazil") << "BR" << "12345678000199" << int(EntityTaxIdStatus::unchecked);
    }
    void decidedWithoutRequest()
    {
        QFETCH(QString, country);
        QFETCH(QString, number);
        QFETCH(int, expected);
        // The default reply is an answer that would not match any request, and the count of zero
        // below catches any request that does go out.
        m_server->setDefaultReply(Reply::ok(answer("XX", "0", "true")));
        EntityTaxIdService service;
        QCOMPARE(int(run(service, country, number).status), expected);
        QCOMPARE(m_server->requests().size(), 0);
    }

    // Two checks of the same number at once share one request and both get its answer.
    void simultaneousChecksShareOneRequest()
    {
        // The delay keeps the first request in flight while the second validate starts.
        Reply slow = Reply::ok(answer("ES", "B12345678", "true", "<ns2:name>Tienda SL</ns2:name>"));
        slow.delayMs = 300;
        m_server->setDefaultReply(slow);
        EntityTaxIdService service;
        auto first = service.validate("ES", "B12345678");
        // This spelling normalizes to the same country and number, so it joins the pending check
        // instead of sending a second request.
        auto second = service.validate("es", "ES-B1234567/8");
        QCOMPARE(service.pendingChecks(), 1);
        const EntityTaxIdResult a = QCoro::waitFor(std::move(first));
        const EntityTaxIdResult b = QCoro::waitFor(std::move(second));
        QCOMPARE(a.status, EntityTaxIdStatus::checked);
        // The whole result is compared, so the joined caller also gets the name from the shared
        // answer.
        QCOMPARE(b, a);
        QCOMPARE(m_server->requests().size(), 1);
        QCOMPARE(service.pendingChecks(), 0);
        // finished checks are not cached
        QCOMPARE(run(service, "ES", "B12345678").status, EntityTaxIdStatus::checked);
        QCOMPARE(m_server->requests().size(), 2);
    }

    void dropsAndTimeOutsAreUnavailable()
    {
        // The connection is closed without an answer, which must end as unavailable and not hang.
        m_server->setDefaultReply(Reply::dropped());
        EntityTaxIdService service;
        QCOMPARE(run(service, "FR", "40303265045").status, EntityTaxIdStatus::unavailable);

        // The server never answers, so only the service's own time limit ends the check; the
        // elapsed bound shows it waited about nine seconds or more.
        m_server->setDefaultReply(Reply::stalled());
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(run(service, "FR", "40303265045").status, EntityTaxIdStatus::unavailable);
        QVERIFY(clock.elapsed() >= 9000);
        // A timed-out check is removed from the pending set, so a later call starts a new request.
        QCOMPARE(service.pendingChecks(), 0);
    }

    void untrustedServerIsUnavailable()
    {
        // A server whose certificate chain is not trusted gives unavailable even though its answer
        // would otherwise be accepted.
        ScriptedSoapServer untrusted(ScriptedSoapServer::Certificate::Untrusted);
        QVERIFY(untrusted.listen());
        untrusted.setDefaultReply(Reply::ok(answer("DE", "123456789", "true")));
        PosSettings::setValue(EntityTaxIdService::kViesEndpointKey, untrusted.url(QStringLiteral("/vies")));
        EntityTaxIdService service;
        QCOMPARE(run(service, "DE", "123456789").status, EntityTaxIdStatus::unavailable);
        // Points the endpoint back at the trusted server so the tests that follow reach it.
        PosSettings::setValue(EntityTaxIdService::kViesEndpointKey, m_server->url(QStringLiteral("/vies")));
    }
};

// A custom main sets the organization and application names before qExec, so the QSettings used in
// initTestCase and by PosSettings has a defined store.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Quenda"));
    QCoreApplication::setApplicationName(QStringLiteral("quenda"));
    TestTaxIdVies test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_tax_id_vies.moc"
