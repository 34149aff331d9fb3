/*
 * A local HTTPS server for SOAP client tests that answers each request from a script. Listener
 * hands each incoming TCP descriptor to accept, which wraps it in TLS with one of the test
 * certificates. readFrom buffers bytes per socket until a whole request and its body have arrived,
 * parses it into a Request, records it, and picks a Reply from the responder, the per-action queue
 * or the default. answer then writes the HTTP response and closes, aborts or leaves the connection
 * open, either at once or after the reply's delay. Static helpers trust the test CA and save a
 * client configuration profile.
 */
#include "scripted_soap_server.h"

#include "config/api_configuration.h"
#include "config/app_config.h"
#include "config/config_service.h"
#include "config/pos_settings.h"

#include <QFile>
#include <QSslSocket>
#include <QTimer>

#include <pugixml.hpp>

namespace pos {

class ScriptedSoapServer::Listener : public QTcpServer
{
public:
    explicit Listener(ScriptedSoapServer *owner)
        : QTcpServer(owner)
        , m_owner(owner)
    {}

protected:
    // Builds a QSslSocket from the descriptor instead of the plain socket QTcpServer would make,
    // so that TLS can be started on it. The socket is a child of the listener.
    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        m_owner->accept(socket);
    }

private:
    ScriptedSoapServer *m_owner;
};

namespace {

QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // qFatal ends the test program, because a server without its certificate cannot run any
        // test.
        qFatal("cannot read test certificate file %s", qPrintable(path));
    }
    return file.readAll();
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        // Unknown statuses still get text, since the HTTP status line needs a reason phrase.
        return "Status";
    }
}

// Prefers an element named Action in any namespace inside the body. Otherwise it uses the last
// path segment of the SOAPAction header: "urn:pos/Get" gives "Get". A header without a slash is
// used whole, because lastIndexOf returns -1 and mid starts at 0.
QString actionOf(const QByteArray &body, const QByteArray &soapAction)
{
    pugi::xml_document doc;
    if (doc.load_buffer(body.constData(), static_cast<size_t>(body.size()))) {
        const pugi::xpath_node node = doc.select_node("//*[local-name()='Action']");
        if (node) {
            return QString::fromUtf8(node.node().text().get()).trimmed();
        }
    }
    const QByteArray trimmed = soapAction.trimmed();
    return QString::fromUtf8(trimmed.mid(trimmed.lastIndexOf('/') + 1));
}

} // namespace

ScriptedSoapServer::Reply ScriptedSoapServer::Reply::ok(const QByteArray &body)
{
    Reply reply;
    reply.body = body;
    return reply;
}

ScriptedSoapServer::Reply ScriptedSoapServer::Reply::withStatus(int status, const QByteArray &body)
{
    Reply reply;
    reply.status = status;
    reply.body = body;
    return reply;
}

ScriptedSoapServer::Reply ScriptedSoapServer::Reply::dropped()
{
    Reply reply;
    reply.mode = Mode::Drop;
    return reply;
}

ScriptedSoapServer::Reply ScriptedSoapServer::Reply::stalled()
{
    Reply reply;
    reply.mode = Mode::Stall;
    return reply;
}

QByteArray ScriptedSoapServer::Request::header(const QByteArray &name) const
{
    // Returns the first header matching case-insensitively, or an empty array when there is none.
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) {
            return h.second;
        }
    }
    return {};
}

// Counting repeats lets a test check that a header was sent exactly once.
int ScriptedSoapServer::Request::headerCount(const QByteArray &name) const
{
    int count = 0;
    for (const auto &h : headers) {
        count += h.first.compare(name, Qt::CaseInsensitive) == 0 ? 1 : 0;
    }
    return count;
}

ScriptedSoapServer::ScriptedSoapServer(Certificate certificate, QObject *parent)
    : QObject(parent)
    , m_listener(new Listener(this))
{
    // Any value other than the first three uses the "untrusted" files.
    const QString base = certificate == Certificate::Trusted     ? QStringLiteral("server")
                         : certificate == Certificate::WrongHost ? QStringLiteral("wrong-host")
                         : certificate == Certificate::Expired   ? QStringLiteral("expired")
                                                                 : QStringLiteral("untrusted");
    const QString dir = certificateDirectory();
    m_certificate = QSslCertificate(readFile(dir + u'/' + base + QStringLiteral(".pem")), QSsl::Pem);
    // The key is read as an elliptic-curve key in PEM form.
    m_key = QSslKey(readFile(dir + u'/' + base + QStringLiteral(".key")), QSsl::Ec, QSsl::Pem);
    if (m_certificate.isNull() || m_key.isNull()) {
        qFatal("the test certificate %s could not be loaded", qPrintable(base));
    }
    // Actions with no script get a 500 with an empty body unless setDefaultReply replaces it.
    m_defaultReply = Reply::withStatus(500, {});
}

ScriptedSoapServer::~ScriptedSoapServer() = default;

bool ScriptedSoapServer::listen()
{
    // Port 0 lets the system pick a free port; port() reads the chosen one afterwards.
    return m_listener->listen(QHostAddress::LocalHost, 0);
}

quint16 ScriptedSoapServer::port() const
{
    return m_listener->serverPort();
}

QString ScriptedSoapServer::url(const QString &path) const
{
    return QStringLiteral("https://127.0.0.1:%1").arg(port()) + path;
}

void ScriptedSoapServer::script(const QString &action, const Reply &reply)
{
    // Replies for an action queue up in the order they are scripted.
    m_scripts[action].push_back(reply);
}

void ScriptedSoapServer::setDefaultReply(const Reply &reply)
{
    m_defaultReply = reply;
}

QString ScriptedSoapServer::certificateDirectory()
{
    return QStringLiteral(QUENDA_TEST_CERT_DIR);
}

QString ScriptedSoapServer::testCaFile()
{
    return certificateDirectory() + QStringLiteral("/test-ca.pem");
}

void ScriptedSoapServer::trustTestCa()
{
    PosSettings::setValue(PosSettings::kExtraCaFileKey, testCaFile());
}

void ScriptedSoapServer::saveConfiguration(const QString &server, bool useHttps)
{
    AppConfig config;
    ApiConfiguration profile;
    profile.id = QStringLiteral("api_1");
    profile.description = QStringLiteral("Testes");
    profile.server = server;
    profile.useHttps = useHttps;
    config.apiConfigurations = {profile};
    config.activeApiId = profile.id;
    config.server = server;
    config.useHttps = useHttps;
    ConfigService::save(config);
}

void ScriptedSoapServer::accept(QSslSocket *socket)
{
    // Counts every TCP connection, including those whose handshake later fails.
    ++m_connectionsAccepted;
    socket->setLocalCertificate(m_certificate);
    socket->setPrivateKey(m_key);
    socket->setPeerVerifyMode(QSslSocket::VerifyNone); // the client is not asked for a certificate
    // Each socket gets its own buffer, removed on disconnect, so readFrom ignores sockets that
    // have already gone.
    m_buffers.insert(socket, {});
    connect(socket, &QSslSocket::readyRead, this, [this, socket] { readFrom(socket); });
    connect(socket, &QSslSocket::disconnected, this, [this, socket] {
        m_buffers.remove(socket);
        socket->deleteLater();
    });
    // A client that refuses the certificate ends the handshake; the socket just goes away.
    connect(socket, &QSslSocket::errorOccurred, this, [socket](QAbstractSocket::SocketError) { socket->abort(); });
    // The handshake starts here; readyRead delivers decrypted data only after it completes.
    socket->startServerEncryption();
}

void ScriptedSoapServer::readFrom(QSslSocket *socket)
{
    auto it = m_buffers.find(socket);
    if (it == m_buffers.end()) {
        return;
    }
    QByteArray &buffer = it.value();
    buffer += socket->readAll();
    // Nothing is parsed until the blank line ending the headers has arrived.
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0) {
        return;
    }
    // Lines are split on \n; each header line's trailing \r is removed below, and the request line
    // is trimmed.
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    Request request;
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    request.httpVersion = requestLine.value(2);
    qsizetype contentLength = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        if (line.endsWith('\r')) {
            line.chop(1);
        }
        const qsizetype colon = line.indexOf(':');
        // Lines without a name before a colon are skipped.
        if (colon <= 0) {
            continue;
        }
        const QByteArray name = line.left(colon);
        const QByteArray value = line.mid(colon + 1).trimmed();
        request.headers.append({name, value});
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0) {
            // The last Content-Length wins; without one the body is taken as empty.
            contentLength = value.toLongLong();
        }
    }
    // Example: headerEnd 100 and Content-Length 50 need at least 154 bytes in the buffer.
    if (buffer.size() - (headerEnd + 4) < contentLength) {
        return; // the rest of the body is still on its way
    }
    request.body = buffer.mid(headerEnd + 4, contentLength);
    // Each connection is closed after one answer, so the whole buffer is cleared here.
    buffer.clear();
    request.action = actionOf(request.body, request.header("SOAPAction"));
    m_requests.append(request);
    // A responder takes precedence; when it returns nullopt, the scripts and the default apply.
    std::optional<Reply> computed = m_responder ? m_responder(request) : std::nullopt;
    const Reply reply = computed ? *computed : takeReply(request.action);
    // Emits the index of the request just recorded before any reply is written.
    emit requestReceived(static_cast<int>(m_requests.size() - 1));

    // QPointer lets a delayed reply be skipped when the socket has been deleted in the meantime.
    QPointer<QSslSocket> guard(socket);
    auto respond = [this, guard, reply] {
        if (guard) {
            answer(guard, reply);
        }
    };
    if (reply.delayMs > 0) {
        QTimer::singleShot(reply.delayMs, this, respond);
    } else {
        respond();
    }
}

// Takes the front of the action's queue but never removes the last entry, so it repeats. Example:
// two scripted replies and three calls give the first, the second, then the second again.
ScriptedSoapServer::Reply ScriptedSoapServer::takeReply(const QString &action)
{
    auto it = m_scripts.find(action);
    if (it == m_scripts.end() || it->empty()) {
        return m_defaultReply;
    }
    Reply reply = it->front();
    if (it->size() > 1) {
        it->pop_front();
    }
    return reply;
}

void ScriptedSoapServer::answer(QSslSocket *socket, const Reply &reply)
{
    switch (reply.mode) {
    case Reply::Mode::Stall:
        // Stall writes nothing and leaves the connection open.
        return;
    case Reply::Mode::Drop:
        socket->abort();
        return;
    case Reply::Mode::Answer:
        break;
    }
    QByteArray response = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    if (!reply.contentType.isEmpty()) {
        response += "Content-Type: " + reply.contentType + "\r\n";
    }
    response += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    // The server closes after each answer, and disconnectFromHost still sends the pending response
    // before closing.
    response += "Connection: close\r\n\r\n";
    response += reply.body;
    socket->write(response);
    socket->disconnectFromHost();
}

} // namespace pos
