#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QTcpServer>

#include <deque>
#include <functional>
#include <optional>

class QSslSocket;

namespace pos {

// A scripted HTTPS SOAP server for tests: listens on 127.0.0.1 (free port) with a TEST-ONLY
// certificate, answers each request by the script of its action and records every request exactly
// as it arrived (request line, headers in order, body).
//
// The action of a request is the text of its Action element (POS.Get, Entity.Query, ...) or, when
// it has none, the operation named by the last part of its SOAPAction header (Access).
class ScriptedSoapServer : public QObject
{
    Q_OBJECT

public:
    enum class Certificate {
        Trusted,   // for localhost/127.0.0.1, signed by the test authority
        WrongHost, // signed by the test authority for another host name
        Untrusted, // for localhost/127.0.0.1, signed by an authority nobody trusts
        Expired,   // for localhost/127.0.0.1, signed by the test authority, no longer valid
    };

    struct Reply
    {
        enum class Mode {
            Answer, // send status and body after the delay
            Drop,   // close the connection without answering
            Stall,  // never answer (the client has to give up)
        };
        Mode mode = Mode::Answer;
        int status = 200;
        QByteArray body;
        QByteArray contentType = "text/xml; charset=utf-8";
        int delayMs = 0;

        static Reply ok(const QByteArray &body);
        static Reply withStatus(int status, const QByteArray &body);
        static Reply dropped();
        static Reply stalled();
    };

    struct Request
    {
        QByteArray method;
        QByteArray target;
        QByteArray httpVersion;
        QList<QPair<QByteArray, QByteArray>> headers; // as received, in order
        QByteArray body;
        QString action;

        // The value of the first header with that name (compared without case); empty when none.
        QByteArray header(const QByteArray &name) const;
        // How many headers carry that name.
        int headerCount(const QByteArray &name) const;
    };

    explicit ScriptedSoapServer(Certificate certificate = Certificate::Trusted, QObject *parent = nullptr);
    ~ScriptedSoapServer() override;

    // Starts listening on 127.0.0.1 on a free port.
    bool listen();
    quint16 port() const;
    // "https://127.0.0.1:<port>" + path.
    QString url(const QString &path = QStringLiteral("/service.asmx")) const;

    // Adds a reply for an action. Replies of one action are used in order; the last one is kept and
    // used for every later request of that action.
    void script(const QString &action, const Reply &reply);
    // Forgets every script (the default reply stays).
    void clearScripts() { m_scripts.clear(); }
    // The reply for actions without a script (default: 500 with an empty body).
    void setDefaultReply(const Reply &reply);
    // Answers computed from the request itself (for example echoing its request id); a responder
    // that gives nothing leaves the request to the scripts. Pass an empty function to remove it.
    using Responder = std::function<std::optional<Reply>(const Request &request)>;
    void setResponder(Responder responder) { m_responder = std::move(responder); }

    const QList<Request> &requests() const { return m_requests; }
    // Connections accepted since the start (whether or not their TLS handshake succeeded).
    int connectionsAccepted() const { return m_connectionsAccepted; }
    void clearRequests() { m_requests.clear(); }

    // The TEST-ONLY certificate authority file and the directory of the test certificates.
    static QString testCaFile();
    static QString certificateDirectory();
    // Makes the client trust the test authority (the "pos.tls.extra_ca_file" setting).
    static void trustTestCa();
    // Saves a configuration whose active profile is that server text (host[:port][/path]).
    static void saveConfiguration(const QString &server, bool useHttps);

signals:
    void requestReceived(int index);

private:
    class Listener;

    void accept(QSslSocket *socket);
    void readFrom(QSslSocket *socket);
    Reply takeReply(const QString &action);
    void answer(QSslSocket *socket, const Reply &reply);

    Listener *m_listener = nullptr;
    QSslCertificate m_certificate;
    QSslKey m_key;
    QHash<QString, std::deque<Reply>> m_scripts;
    Reply m_defaultReply;
    Responder m_responder;
    QList<Request> m_requests;
    QHash<QSslSocket *, QByteArray> m_buffers;
    int m_connectionsAccepted = 0;
};

} // namespace pos
