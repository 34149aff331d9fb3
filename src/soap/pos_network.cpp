/*
 * Hands out network clients through leases. On the application thread, one client is shared per
 * TLS configuration, and a count of running leases is kept for it. When the configuration changes,
 * the old client is retired and deleted once its last lease ends. On other threads, each lease
 * gets its own client, which is deleted when the lease goes. A post routine deletes the clients
 * that remain before the application object is destroyed.
 */
#include "soap/pos_network.h"

#include <QCoreApplication>
#include <QHash>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QThread>

#include <utility>

namespace pos {

namespace {

struct SharedClients
{
    QPointer<QNetworkAccessManager> current;
    QSslConfiguration currentTls;
    // Requests running per client; a client replaced while requests run is deleted after the last.
    QHash<QNetworkAccessManager *, int> running;
    QList<QNetworkAccessManager *> retired;
    bool releaseRegistered = false;
};

SharedClients &sharedClients()
{
    static SharedClients clients;
    return clients;
}

// Run by the application object before it goes: the shared clients close their connections while the
// application's network state is still there.
void releaseSharedClients()
{
    SharedClients &clients = sharedClients();
    delete clients.current.data();
    qDeleteAll(clients.retired);
    clients = SharedClients();
}

bool onApplicationThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && app->thread() == QThread::currentThread();
}

} // namespace

PosNetwork::Lease::Lease(QNetworkAccessManager *manager, bool ownsManager)
    : m_manager(manager)
    , m_ownsManager(ownsManager)
{
}

// The moved-from lease is left without a client, so its destructor does nothing.
PosNetwork::Lease::Lease(Lease &&other) noexcept
    : m_manager(std::exchange(other.m_manager, nullptr))
    , m_ownsManager(other.m_ownsManager)
{
}

PosNetwork::Lease::~Lease()
{
    if (!m_manager) {
        return;
    }
    if (m_ownsManager) {
        m_manager->deleteLater();
        return;
    }
    SharedClients &clients = sharedClients();
    // A current client whose count falls to zero stays alive for the next acquire; only a retired
    // one is deleted here.
    if (--clients.running[m_manager] > 0) {
        return;
    }
    clients.running.remove(m_manager);
    if (clients.retired.removeOne(m_manager)) {
        m_manager->deleteLater();
    }
}

PosNetwork::Lease PosNetwork::acquire(const QSslConfiguration &tls)
{
    // The shared state has no lock, so a lease taken on any other thread gets a client of its own.
    if (!onApplicationThread()) {
        return Lease(new QNetworkAccessManager(), true);
    }
    SharedClients &clients = sharedClients();
    if (!clients.current || clients.currentTls != tls) {
        if (clients.current) {
            // A client with requests still running is not deleted; it is put on the retired list
            // until ~Lease brings its count to zero.
            if (clients.running.value(clients.current) > 0) {
                clients.retired.append(clients.current);
            } else {
                clients.current->deleteLater();
            }
        }
        // Registered once per process, on the first client created.
        if (!clients.releaseRegistered) {
            qAddPostRoutine(releaseSharedClients);
            clients.releaseRegistered = true;
        }
        clients.current = new QNetworkAccessManager();
        clients.currentTls = tls;
    }
    ++clients.running[clients.current];
    return Lease(clients.current, false);
}

} // namespace pos
