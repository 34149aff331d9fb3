// The transport against the scripted HTTPS server on loopback: wire texts, headers, endpoints,
// status handling, TLS verification, failures, expired sessions and the single retry.

#include "config/pos_settings.h"
#include "scripted_soap_server.h"
#include "soap/classic_pos_repository.h"
#include "soap/pos_error.h"
#include "soap/pos_service.h"
#include "soap/pos_session_navigation.h"
#include "soap/pos_sx_entity_service.h"
#include "soap/pos_temporary_service.h"
#include "soap/shared_functions.h"
#include "soap/soap_envelope.h"
#include "soap/soap_settings.h"

#include <QCoro/QCoroTask>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

using namespace pos;
using Reply = ScriptedSoapServer::Reply;
using namespace std::chrono_literals;

namespace {

// A 200 answer for cases that only need some well-formed body.
const QByteArray okBody = "<MobResponse><MobResult>ok</MobResult></MobResponse>";
// A SOAP fault as it comes with status 500, used to tell which calls keep error bodies.
const QByteArray faultBody = "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
                             "<soap:Fault><faultcode>soap:Server</faultcode><faultstring>Mesa inexistente</faultstring>"
                             "</soap:Fault></soap:Body></soap:Envelope>";

// The endpoint goes into apiOverride, which requests use instead of the saved configuration. The
// token's ASCII letters and digits end in 23456789abcd.
GlobalData sessionFor(const std::optional<QString> &endpoint)
{
    GlobalData session;
    session.sessao = QStringLiteral("TOKEN-0123456789abcd");
    session.empresa = QStringLiteral("1");
    session.apiOverride = endpoint;
    return session;
}

// What a request ended with, as one comparable text.
QCoro::Task<QString> outcomeOf(QCoro::Task<std::optional<QString>> request)
{
    // The task is taken by value, so it lives in this coroutine's frame while it is awaited. The
    // expired-session clause comes before PosError, so an expiry keeps its own prefix.
    try {
        const std::optional<QString> body = co_await std::move(request);
        co_return body ? QStringLiteral("body:") + *body : QStringLiteral("nothing");
    } catch (const PosSessionExpiredException &e) {
        co_return QStringLiteral("expired:") + e.message();
    } catch (const PosError &e) {
        co_return QStringLiteral("error:") + e.message();
    }
}

QString post(const std::optional<QString> &endpoint, bool returnBodyOnError = true,
             std::chrono::milliseconds timeout = 25s)
{
    // QCoro::waitFor runs an event loop until the task ends, which lets the scripted server in the
    // same thread answer.
    return QCoro::waitFor(outcomeOf(SharedFunctions::soapPost(SoapSettings::namespaceUri() + QStringLiteral("Mob"),
                                                              QStringLiteral("<a>\n  <b>1</b>\n</a>"), endpoint,
                                                              returnBodyOnError, timeout)));
}

QString comIdOf(const QByteArray &body)
{
    // Takes the text between ComId=" and the next quote, so the expected envelope can be rebuilt
    // with the id actually generated.
    const QByteArray marker = "ComId=\"";
    const qsizetype start = body.indexOf(marker) + marker.size();
    return QString::fromLatin1(body.mid(start, body.indexOf('"', start) - start));
}

} // namespace

class TestSoapTransport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void wireOfEachFamily_data();
    void wireOfEachFamily();
    void normalizeApiUri_data();
    void normalizeApiUri();
    void endpointChoice_data();
    void endpointChoice();
    void configurationIsReadForEveryRequest();
    void statusHandling_data();
    void statusHandling();
    void faultReachesMobButNotAccess();
    void charsetDecoding_data();
    void charsetDecoding();
    void transportFailuresGiveNothing_data();
    void transportFailuresGiveNothing();
    void sharedClientFollowsTrust();
    void expiredSession_data();
    void expiredSession();
    void simultaneousExpiriesShowOneWarning();
    void expiryWithoutNavigator();
    void expiredSessionDetection_data();
    void expiredSessionDetection();
    void singleRetry_data();
    void singleRetry();
    void compactReader_data();
    void compactReader();
};

void TestSoapTransport::initTestCase()
{
    // These names select the settings store that init clears and that the configuration helpers
    // write to.
    QCoreApplication::setOrganizationName(QStringLiteral("Quenda"));
    QCoreApplication::setApplicationName(QStringLiteral("quenda"));
}

void TestSoapTransport::init()
{
    // Each test starts from empty settings. Clearing also drops the extra authority setting that
    // some tests remove, so the test authority is trusted again right after.
    QSettings().clear();
    ScriptedSoapServer::trustTestCa();
}

void TestSoapTransport::wireOfEachFamily_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<QString>("operation");
    QTest::newRow("Mob") << QStringLiteral("mob") << QStringLiteral("Mob");
    QTest::newRow("compact Mob") << QStringLiteral("compact") << QStringLiteral("Mob");
    QTest::newRow("SX") << QStringLiteral("sx") << QStringLiteral("SX");
    QTest::newRow("Access") << QStringLiteral("access") << QStringLiteral("Access");
}

// Each family is sent through its own entry point. Its builder then runs again with the request id
// read off the wire, to predict the exact bytes.
void TestSoapTransport::wireOfEachFamily()
{
    QFETCH(QString, family);
    QFETCH(QString, operation);
    ScriptedSoapServer server;
    QVERIFY(server.listen());
    server.setDefaultReply(Reply::ok(okBody));
    const GlobalData session = sessionFor(server.url());
    const QString ns = SoapSettings::namespaceUri();

    QString result;
    if (family == u"mob") {
        result =
            QCoro::waitFor(outcomeOf(PosService::postMob(session, QStringLiteral("POS.Lines"), QStringLiteral("1.0"),
                                                         QString(), {XmlFragment::element(u"Table", u"  ")})));
    } else if (family == u"compact") {
        // read gives the body itself rather than an optional, so the prefix is added here to match
        // the other branches.
        result = QStringLiteral("body:") +
                 QCoro::waitFor(ClassicPosRepository::read(session, QStringLiteral("POS.XML"),
                                                           {{QStringLiteral("Layout"), QStringLiteral("a<b")}}));
    } else if (family == u"sx") {
        // The old name goes in and the query has spaces; the expected envelope below shows
        // Lookup.Country and PT trimmed.
        result = QCoro::waitFor(
            outcomeOf(PosSxEntityService::post(session, QStringLiteral("Soap_Sx.Ver_Paises"), QStringLiteral(" PT "))));
    } else {
        // Access is posted directly, with error bodies not wanted.
        result = QCoro::waitFor(outcomeOf(SharedFunctions::soapPost(
            ns + QStringLiteral("Access"),
            SoapEnvelope::access(QStringLiteral("ana"), QStringLiteral("s&cret"), QStringLiteral("10.1.2.3"), ns),
            server.url(), false)));
    }
    QCOMPARE(result, QStringLiteral("body:") + QString::fromUtf8(okBody));
    // Exactly one request arrives for each family.
    QCOMPARE(server.requests().size(), 1);
    const ScriptedSoapServer::Request &request = server.requests().constFirst();

    // The body is the family's text, compacted, byte for byte.
    const QString comId = comIdOf(request.body);
    QString expected;
    if (family == u"mob") {
        SoapEnvelope::Mob mob;
        mob.session = session.sessao;
        mob.comId = comId;
        mob.action = QStringLiteral("POS.Lines");
        mob.elements = {XmlFragment::element(u"Table", u"  ")};
        expected = SoapEnvelope::mob(mob, ns);
    } else if (family == u"compact") {
        expected = SoapEnvelope::compactMob(session.sessao, comId, QStringLiteral("POS.XML"),
                                            {{QStringLiteral("Layout"), QStringLiteral("a<b")}}, ns);
    } else if (family == u"sx") {
        // An empty fragment {} stands for no extra element.
        expected =
            SoapEnvelope::sx(session.sessao, comId, QStringLiteral("Lookup.Country"), QStringLiteral("PT"), {}, ns);
    } else {
        expected =
            SoapEnvelope::access(QStringLiteral("ana"), QStringLiteral("s&cret"), QStringLiteral("10.1.2.3"), ns);
    }
    // The wire body is the compacted envelope in UTF-8, which is why the spaces of Table
    // disappear.
    QCOMPARE(request.body, SharedFunctions::compactXml(expected).toUtf8());
    if (family != u"access") {
        // The session token's ASCII letters and digits end in 23456789abcd, the twelve the id must
        // begin with. Access carries no request id.
        QVERIFY2(comId.startsWith(QStringLiteral("0123456789abcd").right(12)), qPrintable(comId));
    }
    if (family == u"mob") {
        QVERIFY(request.body.contains("<Table></Table>")); // a value of spaces only is sent empty
    }

    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.target, QByteArray("/service.asmx"));
    QCOMPARE(request.header("SOAPAction"), (ns + operation).toUtf8());
    QCOMPARE(request.header("Content-Type"), QByteArray("text/xml; charset=utf-8"));
    QCOMPARE(request.header("Connection"), QByteArray("close"));
    // Content-Length must equal the body size in bytes.
    QCOMPARE(request.header("Content-Length").toLongLong(), request.body.size());
    // The three headers the client sets, each once; the others are what any HTTP/1.1 client sends.
    const QSet<QByteArray> allowed{"host",       "content-length",  "soapaction",      "content-type",
                                   "connection", "accept-encoding", "accept-language", "user-agent"};
    // Any header outside the allowed set, or any header sent twice, fails the test.
    for (const auto &[name, value] : request.headers) {
        QVERIFY2(allowed.contains(name.toLower()), name.constData());
        QCOMPARE(request.headerCount(name), 1);
    }
}

void TestSoapTransport::normalizeApiUri_data()
{
    // normalizeApiUri trims the text, takes the scheme in any case, turns http into https, drops
    // the fragment and keeps the query. It appends service.asmx unless the path already ends with
    // it in any case. User information (even empty), another scheme, no host or invalid syntax
    // give nothing.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("url"); // empty: rejected
    QTest::newRow("http becomes https") << QStringLiteral(" http://pos.example:8080/svc ")
                                        << QStringLiteral("https://pos.example:8080/svc/service.asmx");
    QTest::newRow("path with trailing slash")
        << QStringLiteral("https://h/api/") << QStringLiteral("https://h/api/service.asmx");
    QTest::newRow("mixed-case service path unchanged")
        << QStringLiteral("https://h/x/Service.ASMX") << QStringLiteral("https://h/x/Service.ASMX");
    QTest::newRow("no path") << QStringLiteral("HTTP://h") << QStringLiteral("https://h/service.asmx");
    QTest::newRow("query kept") << QStringLiteral("http://h/a?x=1") << QStringLiteral("https://h/a/service.asmx?x=1");
    QTest::newRow("fragment dropped") << QStringLiteral("https://h/service.asmx#top")
                                      << QStringLiteral("https://h/service.asmx");
    // Only one trailing slash is removed before /service.asmx is added: /a// becomes /a/ and then
    // /a//service.asmx.
    QTest::newRow("only one slash removed")
        << QStringLiteral("https://h/a//") << QStringLiteral("https://h/a//service.asmx");
    QTest::newRow("user name") << QStringLiteral("https://ana@h/") << QString();
    QTest::newRow("user and password") << QStringLiteral("https://ana:pw@h/") << QString();
    QTest::newRow("empty user information") << QStringLiteral("https://@h/") << QString();
    QTest::newRow("other scheme") << QStringLiteral("ftp://h/") << QString();
    // h:8443 parses with h as the scheme, so it is refused as another scheme.
    QTest::newRow("no scheme") << QStringLiteral("h:8443") << QString();
    QTest::newRow("no host") << QStringLiteral("https:///service.asmx") << QString();
    QTest::newRow("blank") << QStringLiteral("   ") << QString();
    QTest::newRow("not a URI") << QStringLiteral("https://h h/") << QString();
}

void TestSoapTransport::normalizeApiUri()
{
    QFETCH(QString, text);
    QFETCH(QString, url);
    const std::optional<QUrl> normalized = SharedFunctions::normalizeApiUri(text);
    QCOMPARE(normalized ? normalized->toString() : QString(), url);
}

void TestSoapTransport::endpointChoice_data()
{
    QTest::addColumn<QString>("configuredServer"); // empty: no configuration saved; "%1" is the port
    QTest::addColumn<bool>("configuredHttps");
    QTest::addColumn<QString>("endpoint"); // empty: none passed
    QTest::addColumn<QString>("target");   // empty: nothing may be sent
    QTest::newRow("configured http is posted over https")
        << QStringLiteral("127.0.0.1:%1") << false << QString() << QStringLiteral("/service.asmx");
    QTest::newRow("configured path") << QStringLiteral("localhost:%1/api") << false << QString()
                                     << QStringLiteral("/api/service.asmx");
    QTest::newRow("endpoint wins over configuration")
        << QStringLiteral("127.0.0.1:1/elsewhere") << true << QStringLiteral("http://127.0.0.1:%1/api/")
        << QStringLiteral("/api/service.asmx");
    QTest::newRow("endpoint with upper-case service path")
        << QString() << true << QStringLiteral("https://127.0.0.1:%1/x/Service.ASMX")
        << QStringLiteral("/x/Service.ASMX");
    QTest::newRow("no configuration") << QString() << true << QString() << QString();
    QTest::newRow("endpoint with user information")
        << QStringLiteral("127.0.0.1:%1") << true << QStringLiteral("https://u:p@127.0.0.1:%1/") << QString();
    QTest::newRow("endpoint with another scheme")
        << QStringLiteral("127.0.0.1:%1") << true << QStringLiteral("ftp://127.0.0.1:%1/") << QString();
}

void TestSoapTransport::endpointChoice()
{
    // A configured server text may hold %1 for the scripted server's port. The first row shows a
    // configuration saved as plain http still reaching the TLS server.
    QFETCH(QString, configuredServer);
    QFETCH(bool, configuredHttps);
    QFETCH(QString, endpoint);
    QFETCH(QString, target);
    ScriptedSoapServer server;
    QVERIFY(server.listen());
    server.setDefaultReply(Reply::ok(okBody));
    if (!configuredServer.isEmpty()) {
        const QString text =
            configuredServer.contains(QLatin1StringView("%1")) ? configuredServer.arg(server.port()) : configuredServer;
        ScriptedSoapServer::saveConfiguration(text, configuredHttps);
    }
    const QString result = QCoro::waitFor(outcomeOf(SharedFunctions::soapPost(
        QStringLiteral("urn:x"), QStringLiteral("<a/>"),
        endpoint.isEmpty() ? std::nullopt : std::optional<QString>(endpoint.arg(server.port())))));
    // A refused endpoint gives nothing even though a usable configuration exists. In those rows
    // the configuration points at this server, so a fallback would show up as a request.
    if (target.isEmpty()) {
        QCOMPARE(result, QStringLiteral("nothing"));
        QVERIFY(server.requests().isEmpty());
    } else {
        QCOMPARE(result, QStringLiteral("body:") + QString::fromUtf8(okBody));
        QCOMPARE(server.requests().size(), 1);
        QCOMPARE(QString::fromUtf8(server.requests().constFirst().target), target);
    }
}

// The configuration is read again for each request: changing the saved server between two posts
// sends the second post to the other server.
void TestSoapTransport::configurationIsReadForEveryRequest()
{
    ScriptedSoapServer first;
    ScriptedSoapServer second;
    QVERIFY(first.listen() && second.listen());
    first.setDefaultReply(Reply::ok("<r>first</r>"));
    second.setDefaultReply(Reply::ok("<r>second</r>"));
    ScriptedSoapServer::saveConfiguration(QStringLiteral("127.0.0.1:%1").arg(first.port()), true);
    QCOMPARE(post({}), QStringLiteral("body:<r>first</r>"));
    ScriptedSoapServer::saveConfiguration(QStringLiteral("127.0.0.1:%1").arg(second.port()), true);
    QCOMPARE(post({}), QStringLiteral("body:<r>second</r>"));
}

void TestSoapTransport::statusHandling_data()
{
    // A 200 returns its body even when empty. Any other status returns the body only when
    // returnBodyOnError is set and the body is not blank. A 302 is neither followed nor returned.
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("returnBodyOnError");
    QTest::addColumn<QString>("result");
    QTest::newRow("200") << 200 << okBody << false << QStringLiteral("body:") + QString::fromUtf8(okBody);
    QTest::newRow("200 with an empty body") << 200 << QByteArray() << false << QStringLiteral("body:");
    QTest::newRow("500 fault, body wanted")
        << 500 << faultBody << true << QStringLiteral("body:") + QString::fromUtf8(faultBody);
    QTest::newRow("500 fault, body not wanted") << 500 << faultBody << false << QStringLiteral("nothing");
    QTest::newRow("500 blank body") << 500 << QByteArray(" \r\n ") << true << QStringLiteral("nothing");
    QTest::newRow("404 body wanted") << 404 << QByteArray("<e/>") << true << QStringLiteral("body:<e/>");
    QTest::newRow("302 is not followed") << 302 << QByteArray() << true << QStringLiteral("nothing");
}

void TestSoapTransport::statusHandling()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, returnBodyOnError);
    QFETCH(QString, result);
    ScriptedSoapServer server;
    QVERIFY(server.listen());
    server.setDefaultReply(Reply::withStatus(status, body));
    QCOMPARE(post(server.url(), returnBodyOnError), result);
}

void TestSoapTransport::faultReachesMobButNotAccess()
{
    ScriptedSoapServer server;
    QVERIFY(server.listen());
    // postMob keeps the fault body of a 500 so its caller can read the fault. The Access post
    // leaves returnBodyOnError unset and gets nothing for the same answer. Both requests still
    // reach the server.
    server.setDefaultReply(Reply::withStatus(500, faultBody));
    const QString ns = SoapSettings::namespaceUri();
    const QString mob = QCoro::waitFor(outcomeOf(
        PosService::postMob(sessionFor(server.url()), QStringLiteral("POS.Get"), QStringLiteral("0.1"), {}, {})));
    const QString access = QCoro::waitFor(outcomeOf(SharedFunctions::soapPost(
        ns + QStringLiteral("Access"),
        SoapEnvelope::access(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), ns), server.url())));
    QCOMPARE(mob, QStringLiteral("body:") + QString::fromUtf8(faultBody));
    QCOMPARE(access, QStringLiteral("nothing"));
    QCOMPARE(server.requests().size(), 2);
}

void TestSoapTransport::charsetDecoding_data()
{
    // The charset parameter of Content-Type decides decoding, whether quoted or in any case;
    // without one the body is read as UTF-8. Bytes invalid in that charset, or an unknown charset,
    // give nothing rather than altered text.
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("result");
    const QString cafe = QStringLiteral("<r>Café Ç</r>");
    QTest::newRow("utf-8 declared") << QByteArray("text/xml; charset=utf-8") << cafe.toUtf8()
                                    << QStringLiteral("body:") + cafe;
    QTest::newRow("latin-1 declared") << QByteArray("text/xml; charset=ISO-8859-1") << cafe.toLatin1()
                                      << QStringLiteral("body:") + cafe;
    QTest::newRow("quoted charset") << QByteArray("text/xml; charset=\"iso-8859-1\"") << cafe.toLatin1()
                                    << QStringLiteral("body:") + cafe;
    QTest::newRow("none declared reads utf-8")
        << QByteArray("text/xml") << cafe.toUtf8() << QStringLiteral("body:") + cafe;
    // In Latin-1, Café ends in a lone 0xE9 byte, which is not valid UTF-8.
    QTest::newRow("invalid utf-8") << QByteArray("text/xml; charset=utf-8") << cafe.toLatin1()
                                   << QStringLiteral("nothing");
    QTest::newRow("unknown charset") << QByteArray("text/xml; charset=x-no-such") << cafe.toUtf8()
                                     << QStringLiteral("nothing");
}

void TestSoapTransport::charsetDecoding()
{
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(QString, result);
    ScriptedSoapServer server;
    QVERIFY(server.listen());
    Reply reply = Reply::ok(body);
    reply.contentType = contentType;
    server.setDefaultReply(reply);
    QCOMPARE(post(server.url()), result);
}

void TestSoapTransport::transportFailuresGiveNothing_data()
{
    using F = SharedFunctions::TransportFailure;
    QTest::addColumn<int>("certificate");
    QTest::addColumn<bool>("trustTestCa");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("requestArrives");
    QTest::addColumn<int>("failure");
    // Drop and Stall fail after the request has reached the server. The certificate rows fail
    // during the handshake, so no request arrives.
    QTest::newRow("dropped connection") << int(ScriptedSoapServer::Certificate::Trusted) << true
                                        << int(Reply::Mode::Drop) << true << int(F::connection);
    QTest::newRow("time-out") << int(ScriptedSoapServer::Certificate::Trusted) << true << int(Reply::Mode::Stall)
                              << true << int(F::timeout);
    QTest::newRow("untrusted authority") << int(ScriptedSoapServer::Certificate::Untrusted) << true
                                         << int(Reply::Mode::Answer) << false << int(F::tlsUntrusted);
    QTest::newRow("certificate for another host") << int(ScriptedSoapServer::Certificate::WrongHost) << true
                                                  << int(Reply::Mode::Answer) << false << int(F::tlsHostMismatch);
    QTest::newRow("expired certificate") << int(ScriptedSoapServer::Certificate::Expired) << true
                                         << int(Reply::Mode::Answer) << false << int(F::tlsExpired);
    QTest::newRow("test authority not trusted") << int(ScriptedSoapServer::Certificate::Trusted) << false
                                                << int(Reply::Mode::Answer) << false << int(F::tlsUntrusted);
}

// Nothing is returned, nothing falls back to ignoring the certificate, and the reason is kept for the
// operator's message (cleared by the next request that is answered).
void TestSoapTransport::transportFailuresGiveNothing()
{
    QFETCH(int, certificate);
    QFETCH(bool, trustTestCa);
    QFETCH(int, mode);
    QFETCH(bool, requestArrives);
    QFETCH(int, failure);
    // Without the extra authority setting, even the test server's normal certificate is untrusted.
    if (!trustTestCa) {
        QSettings().remove(QLatin1StringView(PosSettings::kExtraCaFileKey));
    }
    ScriptedSoapServer server(static_cast<ScriptedSoapServer::Certificate>(certificate));
    QVERIFY(server.listen());
    Reply reply = Reply::ok(okBody);
    reply.mode = static_cast<Reply::Mode>(mode);
    server.setDefaultReply(reply);
    // The 400 ms timeout makes Stall end quickly as a timeout.
    QCOMPARE(post(server.url(), true, 400ms), QStringLiteral("nothing"));
    QCOMPARE(server.requests().size(), requestArrives ? 1 : 0);
    const auto kind = static_cast<SharedFunctions::TransportFailure>(failure);
    QCOMPARE(SharedFunctions::lastTransportFailure(), kind);
    // Only TLS failures have an operator text; a dropped connection or a timeout gives an empty
    // one.
    const bool tls = certificate != int(ScriptedSoapServer::Certificate::Trusted) || !trustTestCa;
    QCOMPARE(SharedFunctions::transportFailureText(kind).isEmpty(), !tls);

    // Trust is restored and a good request is made; an answered request resets the recorded
    // failure to none.
    ScriptedSoapServer::trustTestCa();
    ScriptedSoapServer good;
    QVERIFY(good.listen());
    good.setDefaultReply(Reply::ok(okBody));
    QCOMPARE(post(good.url()), QStringLiteral("body:") + QString::fromUtf8(okBody));
    QCOMPARE(SharedFunctions::lastTransportFailure(), SharedFunctions::TransportFailure::none);
}

void TestSoapTransport::sharedClientFollowsTrust()
{
    // Requests share a client (and its TLS context) yet each opens a connection of its own, and a change
    // of the trusted authorities applies from the next request on, while an earlier one is still running.
    ScriptedSoapServer server;
    QVERIFY(server.listen());
    server.setDefaultReply(Reply::ok(okBody));
    const QString ok = QStringLiteral("body:") + QString::fromUtf8(okBody);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(post(server.url()), ok);
    }
    // Three posts open three connections, matching the Connection: close header.
    QCOMPARE(server.connectionsAccepted(), 3);

    Reply slow = Reply::ok(okBody);
    // The delay keeps the first request open while trust changes.
    slow.delayMs = 400;
    server.setDefaultReply(slow);
    QSignalSpy received(&server, &ScriptedSoapServer::requestReceived);
    QCoro::Task<QString> running = outcomeOf(SharedFunctions::soapPost(
        SoapSettings::namespaceUri() + QStringLiteral("Mob"), QStringLiteral("<a/>"), server.url()));
    // The test waits until the server holds the request, so the running post's handshake is over
    // before trust is removed.
    QVERIFY(received.wait(5000));
    QSettings().remove(QLatin1StringView(PosSettings::kExtraCaFileKey));
    // A new request meets the changed trust, fails its handshake and never reaches the server. The
    // running post still ends with the body.
    QCOMPARE(post(server.url()), QStringLiteral("nothing"));
    QCOMPARE(QCoro::waitFor(std::move(running)), ok);
    // Four requests arrive: the three earlier ones and the slow one. The refused post is not among
    // them.
    QCOMPARE(server.requests().size(), 4);

    server.setDefaultReply(Reply::ok(okBody));
    ScriptedSoapServer::trustTestCa();
    // With trust restored the next request passes again, making five.
    QCOMPARE(post(server.url()), ok);
    QCOMPARE(server.requests().size(), 5);
}

void TestSoapTransport::expiredSession_data()
{
    // A marker in the body makes the request fail as expired whatever the status, even when the
    // error body would otherwise be dropped.
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("returnBodyOnError");
    QTest::newRow("Sessão Expirada with 200") << 200 << QStringLiteral("<r>Sessão Expirada</r>").toUtf8() << true;
    QTest::newRow("SESSION INVALID with 500") << 500 << QByteArray("<r>SESSION INVALID</r>") << true;
    QTest::newRow("fault marker on a request that discards error bodies")
        << 500 << QByteArray("<Fault><faultstring>POS_SESSION_EXPIRED</faultstring></Fault>") << false;
}

void TestSoapTransport::expiredSession()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, returnBodyOnError);
    ScriptedSoapServer server;
    QVERIFY(server.listen());
    server.setDefaultReply(Reply::withStatus(status, body));

    PosSessionNavigation *navigation = PosSessionNavigation::instance();
    QSignalSpy warnings(navigation, &PosSessionNavigation::expiredWarningRequested);
    QSignalSpy resets(navigation, &PosSessionNavigation::resetNavigation);
    // The operator taps OK once the dialog is up.
    const QMetaObject::Connection tap =
        connect(navigation, &PosSessionNavigation::expiredWarningRequested, this,
                [navigation] { QTimer::singleShot(0, navigation, &PosSessionNavigation::acknowledgeExpiredWarning); });
    const QString result = post(server.url(), returnBodyOnError);
    // Disconnecting keeps later tests from being acknowledged automatically.
    disconnect(tap);

    QCOMPARE(result, QStringLiteral("expired:A sessão terminou. Volte a entrar."));
    QCOMPARE(warnings.size(), 1);
    // The warning's arguments are the title, the text and the button label.
    QCOMPARE(warnings.constFirst(),
             (QVariantList{QStringLiteral("Sessão terminada"), QStringLiteral("A sessão terminou. Volte a entrar."),
                           QStringLiteral("OK")}));
    QCOMPARE(resets.size(), 1);
    // The reset is emitted once and sends navigation to /login.
    QCOMPARE(resets.constFirst().constFirst().toString(), QStringLiteral("/login"));
    QVERIFY(!navigation->isWarningPending());
}

void TestSoapTransport::simultaneousExpiriesShowOneWarning()
{
    // Three requests expire at the same time and share one warning. Each waits for OK and then
    // fails as expired, and navigation resets only once.
    ScriptedSoapServer server;
    QVERIFY(server.listen());
    server.setDefaultReply(Reply::ok("<r>POS_SESSION_EXPIRED</r>"));
    PosSessionNavigation *navigation = PosSessionNavigation::instance();
    QSignalSpy warnings(navigation, &PosSessionNavigation::expiredWarningRequested);
    QSignalSpy resets(navigation, &PosSessionNavigation::resetNavigation);

    const GlobalData session = sessionFor(server.url());
    std::vector<QCoro::Task<QString>> requests;
    for (const char *action : {"POS.Get", "POS.Lines", "POS.Tables"}) {
        requests.push_back(
            outcomeOf(PosService::postMob(session, QString::fromLatin1(action), QStringLiteral("1.0"), {}, {})));
    }
    // All three answers have been read and wait on the one warning before the operator taps OK.
    QTRY_COMPARE(navigation->waitingRequests(), 3);
    QCOMPARE(warnings.size(), 1);
    // No reset may happen before the operator acknowledges.
    QCOMPARE(resets.size(), 0);
    navigation->acknowledgeExpiredWarning();
    for (QCoro::Task<QString> &request : requests) {
        QCOMPARE(QCoro::waitFor(request), QStringLiteral("expired:A sessão terminou. Volte a entrar."));
    }
    QCOMPARE(resets.size(), 1);
    QCOMPARE(navigation->waitingRequests(), 0);

    // The warning was forgotten: a later expiry shows a new one.
    auto later = outcomeOf(PosService::postMob(session, QStringLiteral("POS.Get"), QStringLiteral("1.0"), {}, {}));
    QTRY_COMPARE(warnings.size(), 2);
    navigation->acknowledgeExpiredWarning();
    QCOMPARE(QCoro::waitFor(later), QStringLiteral("expired:A sessão terminou. Volte a entrar."));
    QCOMPARE(resets.size(), 2);
}

void TestSoapTransport::expiryWithoutNavigator()
{
    // Nothing is connected to expiredWarningRequested here, unlike in the tests above. The request
    // still fails as expired, but no reset is emitted and no warning is left pending.
    ScriptedSoapServer server;
    QVERIFY(server.listen());
    server.setDefaultReply(Reply::ok("<r>sessão inválida</r>"));
    QSignalSpy resets(PosSessionNavigation::instance(), &PosSessionNavigation::resetNavigation);
    QCOMPARE(post(server.url()), QStringLiteral("expired:A sessão terminou. Volte a entrar."));
    QCOMPARE(resets.size(), 0);
    QVERIFY(!PosSessionNavigation::instance()->isWarningPending());
}

void TestSoapTransport::expiredSessionDetection_data()
{
    // Detection ignores case and folds accented vowels (Ã, á) but not ç. The words must be next to
    // each other, so "has expired" does not count.
    QTest::addColumn<QString>("body");
    QTest::addColumn<bool>("expired");
    QTest::newRow("marker") << QStringLiteral("<x>POS_SESSION_EXPIRED</x>") << true;
    QTest::newRow("english") << QStringLiteral("Session Expired") << true;
    QTest::newRow("accents folded") << QStringLiteral("SESSÃO EXPIRADA") << true;
    QTest::newRow("terminada") << QStringLiteral("a sessão terminada") << true;
    QTest::newRow("inválida") << QStringLiteral("Sessão Inválida.") << true;
    QTest::newRow("session invalid") << QStringLiteral("session invalid") << true;
    QTest::newRow("cedilla is not folded") << QStringLiteral("sessaç expirada") << false;
    QTest::newRow("other text") << QStringLiteral("<r>Talão fechado</r>") << false;
    QTest::newRow("words apart") << QStringLiteral("session has expired") << false;
}

void TestSoapTransport::expiredSessionDetection()
{
    QFETCH(QString, body);
    QFETCH(bool, expired);
    QCOMPARE(PosError::responseHasExpiredSession(body), expired);
}

void TestSoapTransport::singleRetry_data()
{
    // The replies scripted for one action are used in the given order.
    QTest::addColumn<QList<int>>("modes"); // replies of the server, in order
    QTest::addColumn<QString>("result");
    QTest::addColumn<int>("attempts");
    QTest::newRow("first attempt answers")
        << QList<int>{int(Reply::Mode::Answer)} << QStringLiteral("body:") + QString::fromUtf8(okBody) << 1;
    QTest::newRow("dropped, then answered") << QList<int>{int(Reply::Mode::Drop), int(Reply::Mode::Answer)}
                                            << QStringLiteral("body:") + QString::fromUtf8(okBody) << 2;
    QTest::newRow("timed out, then answered") << QList<int>{int(Reply::Mode::Stall), int(Reply::Mode::Answer)}
                                              << QStringLiteral("body:") + QString::fromUtf8(okBody) << 2;
    // After two dropped attempts no third is made and the result is nothing.
    QTest::newRow("dropped twice") << QList<int>{int(Reply::Mode::Drop)} << QStringLiteral("nothing") << 2;
}

void TestSoapTransport::singleRetry()
{
    QFETCH(QList<int>, modes);
    QFETCH(QString, result);
    QFETCH(int, attempts);
    ScriptedSoapServer server;
    QVERIFY(server.listen());
    for (int mode : modes) {
        Reply reply = Reply::ok(okBody);
        reply.mode = static_cast<Reply::Mode>(mode);
        server.script(QStringLiteral("POS.Entry"), reply);
    }
    const GlobalData session = sessionFor(server.url());
    const QString ns = SoapSettings::namespaceUri();
    // The envelope, request id included, is built once, and every attempt sends this same text.
    const QString envelope =
        SoapEnvelope::compactMob(session.sessao, PosService::newComId(session), QStringLiteral("POS.Entry"),
                                 {{QStringLiteral("Query"), QStringLiteral("Read")}}, ns);
    const QString endpoint = server.url();
    // The callback captures ns and endpoint by value. Each call posts with a 500 ms timeout, so
    // Stall ends as a timeout and the retry can follow.
    PosTemporaryService::Post send = [ns, endpoint](QString text) {
        return SharedFunctions::soapPost(ns + QStringLiteral("Mob"), text, endpoint, true, 500ms);
    };
    QCOMPARE(QCoro::waitFor(outcomeOf(PosTemporaryService::postWithSingleRetry(envelope, send))), result);
    QCOMPARE(server.requests().size(), attempts);
    // A repeat is the very same request, request id included.
    for (const ScriptedSoapServer::Request &request : server.requests()) {
        // Every attempt's body equals the envelope bytes, so a repeat carries no new request id.
        QCOMPARE(request.body, envelope.toUtf8());
    }
}

void TestSoapTransport::compactReader_data()
{
    // read returns the fault body of a 500 but turns a blank answer, or none, into an error, and
    // makes one attempt only.
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("result");
    QTest::newRow("answer") << int(Reply::Mode::Answer) << 200 << okBody
                            << QStringLiteral("body:") + QString::fromUtf8(okBody);
    QTest::newRow("fault body on 500") << int(Reply::Mode::Answer) << 500 << faultBody
                                       << QStringLiteral("body:") + QString::fromUtf8(faultBody);
    QTest::newRow("white space only") << int(Reply::Mode::Answer) << 200 << QByteArray("  \n ")
                                      << QStringLiteral("error:Sem resposta do servidor SOAP.");
    QTest::newRow("dropped") << int(Reply::Mode::Drop) << 200 << QByteArray()
                             << QStringLiteral("error:Sem resposta do servidor SOAP.");
}

void TestSoapTransport::compactReader()
{
    QFETCH(int, mode);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, result);
    ScriptedSoapServer server;
    QVERIFY(server.listen());
    Reply reply = Reply::withStatus(status, body);
    reply.mode = static_cast<Reply::Mode>(mode);
    server.script(QStringLiteral("POS.Catalog"), reply);
    // A coroutine copies its by-value parameters into its frame, so the temporary from sessionFor
    // stays alive while read is suspended.
    auto read = [](GlobalData session) -> QCoro::Task<std::optional<QString>> {
        co_return co_await ClassicPosRepository::read(session, QStringLiteral("POS.Catalog"), {});
    };
    QCOMPARE(QCoro::waitFor(outcomeOf(read(sessionFor(server.url())))), result);
    QCOMPARE(server.requests().size(), 1);
    // The server records the Action of each request, and the scripted reply was chosen by it.
    QCOMPARE(server.requests().constFirst().action, QStringLiteral("POS.Catalog"));
}

QTEST_GUILESS_MAIN(TestSoapTransport)
#include "tst_soap_transport.moc"
