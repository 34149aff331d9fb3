#pragma once

#include <QObject>
#include <QPointer>
#include <QSslConfiguration>

#include <QNetworkAccessManager>

namespace pos {

// Deletes a Qt object from the event loop: a reply can finish inside a call made on it (abort), so it
// and what it uses are never deleted while that call is still on the stack.
struct DeleteLater
{
    void operator()(QObject *object) const
    {
        if (object) {
            object->deleteLater();
        }
    }
};

// The network clients of the application's requests. A client keeps the TLS context of the
// connections it opened for the next connection to the same server, which spares loading the whole
// list of authorities into a new context on every request. Requests still open one connection each
// when they ask for it ("Connection: close").
//
// A client goes on using connections made with the TLS set-up they were opened with, so a changed
// set-up gets a new client; the former one is deleted once its last request has ended.
class PosNetwork
{
public:
    // The use of a client by one request; the client stays valid while the lease lives.
    class Lease
    {
    public:
        Lease(Lease &&other) noexcept;
        Lease &operator=(Lease &&) = delete;
        Lease(const Lease &) = delete;
        Lease &operator=(const Lease &) = delete;
        ~Lease();

        QNetworkAccessManager *manager() const { return m_manager; }

    private:
        friend class PosNetwork;
        Lease(QNetworkAccessManager *manager, bool ownsManager);

        QPointer<QNetworkAccessManager> m_manager;
        bool m_ownsManager = false;
    };

    // A client for a request with the given TLS set-up. On the thread of the application object the
    // client is shared; elsewhere the lease has a client of its own.
    static Lease acquire(const QSslConfiguration &tls);
};

} // namespace pos
