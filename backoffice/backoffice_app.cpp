/*
 * Runs one back office over a data folder. start creates the folder and loads or creates the
 * fiscal signing key on a worker thread while the TLS material is prepared on the calling thread.
 * It then opens the SQLite database, builds the service and the HTTPS server on top of them,
 * listens, tunes new TLS sockets, loads an optional seed and schedules session purging. The
 * destructor drops the server, then the service, then the database, releasing each before the
 * object it was built from.
 */
#include "backoffice_app.h"

#include "database.h"
#include "demo_seed.h"
#include "fiscal_signer.h"
#include "http_server.h"
#include "service.h"
#include "tls_material.h"

#include <QDir>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTimer>
#include <future>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace backoffice {

Backoffice::Backoffice(QObject *parent)
    : QObject(parent)
{}

Backoffice::~Backoffice()
{
    m_http.reset();
    m_service.reset();
    m_db.reset();
}

QString Backoffice::fiscalPublicKeyPath() const
{
    return m_signer ? m_signer->publicKeyPath() : QString();
}

bool Backoffice::start(const ServerOptions &options, QString *error)
{
    const QString dir = QDir(options.dataDir).absolutePath();
    if (!QDir().mkpath(dir)) {
        *error = QStringLiteral("cannot create %1").arg(dir);
        return false;
    }
    // The signing key is made (or read) while the TLS material is.
    m_signer = std::make_unique<FiscalSigner>();
    FiscalSigner *signer = m_signer.get();
    // The task holds a raw pointer to the signer; get() below runs before any later return, so the
    // task has finished before the signer could go away.
    auto signerReady = std::async(std::launch::async, [signer, dir] {
        QString message;
        const bool ok = signer->loadOrCreate(dir, &message);
        return std::make_pair(ok, message);
    });
    TlsMaterial tls;
    const bool tlsReady = loadOrCreateTlsMaterial(dir, &tls, error);
    // Waiting before the TLS result is checked means the worker is done even when TLS failed, and
    // a TLS error takes precedence over a signer error.
    const auto [signerOk, signerError] = signerReady.get();
    if (!tlsReady)
        return false;
    if (!signerOk) {
        *error = signerError;
        return false;
    }
    m_caPath = tls.caPath;
    m_db = std::make_unique<Database>();
    if (!m_db->open(dir + QStringLiteral("/backoffice.sqlite"), error))
        return false;

    // The listener comes first so that the public address can carry the real port.
    m_http.reset();
    ServerOptions effective = options;
    m_service = std::make_unique<Service>(*m_db, *m_signer, effective);
    m_http = std::make_unique<HttpServer>(*m_service, dir + QStringLiteral("/images"), options.maxBodyBytes);
    m_http->sslSetup(tls.configuration);
    // listen returns the bound port, with 0 meaning failure.
    m_port = m_http->listen(options.listenAddress, options.port);
    if (m_port == 0) {
        *error = QStringLiteral("cannot listen on %1:%2").arg(options.listenAddress.toString()).arg(options.port);
        return false;
    }
    // One request per connection: acknowledge at once and send without delay, so a client that
    // writes headers and body separately is not held back by delayed acknowledgements.
    for (QTcpServer *server : m_http->servers()) {
        // Only TLS servers get the hook; the options are set on each socket as its handshake
        // starts, and the result of setsockopt is ignored.
        if (auto *ssl = qobject_cast<QSslServer *>(server))
            connect(ssl, &QSslServer::startedEncryptionHandshake, this, [](QSslSocket *socket) {
                socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
                const int one = 1;
                ::setsockopt(int(socket->socketDescriptor()), IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
            });
    }
    if (options.publicUrl.isEmpty())
        m_service->setPublicUrl(QStringLiteral("https://localhost:%1/").arg(m_port));

    if (!options.seed.isEmpty() && !loadSeed(options.seed, *m_db, *m_service, dir, error))
        return false;

    auto *purge = new QTimer(this);
    purge->setInterval(10 * 60 * 1000);
    // A DatabaseError from the purge is swallowed, so a failed purge neither escapes into the
    // event loop nor stops the timer, which tries again ten minutes later.
    connect(purge, &QTimer::timeout, this, [this] {
        try {
            m_service->sessions().purgeExpired();
        } catch (const DatabaseError &) {
        }
    });
    purge->start();
    return true;
}

} // namespace backoffice
