#pragma once

#include "media/file_image_store.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>

class QNetworkAccessManager;

namespace pos {

// Article pictures from the back office's web server, fetched once and shared by every button that
// shows them. Lookups go memory (the 64 most recently used pictures), then a load already running for
// the same picture, then disk, then the network. Everything runs on the user-interface thread.
class ProductImageCache : public QObject
{
    Q_OBJECT

public:
    static constexpr int memoryCapacity = 64;
    static constexpr qint64 maxPictureBytes = 10485760;
    static constexpr std::chrono::milliseconds requestTimeout{std::chrono::seconds(20)};

    // The process-wide cache, created on first use (its store in the application's data location).
    static ProductImageCache &shared();

    // A cache over the given store. Requests go through network when given (it must outlive the cache),
    // otherwise through the application's shared client (PosNetwork), which follows TLS set-up changes.
    explicit ProductImageCache(FileImageStore store, QNetworkAccessManager *network = nullptr,
                               QObject *parent = nullptr);
    ~ProductImageCache() override;

    // The name of a picture in memory and on disk: the lower-case hexadecimal SHA-256 digest of the UTF-8
    // compact JSON array [serverKey, address]. The server key ("caminho|empresa") keeps the same address
    // of two servers or companies apart.
    static QString keyFor(const QString &serverKey, const QString &address);

    // The picture bytes at address. Throws PosError with "URL de imagem inválida" when the address is not
    // an http(s) URL with a host and without user information (nothing is sent), with "Resposta de imagem
    // inválida" when the server's answer is not a picture (not 200, not "image/…", empty or over
    // maxPictureBytes), or with the network's error text (time-out included). Failures are not cached.
    QCoro::Task<QByteArray> load(QString serverKey, QString address);

    // Forgets the pictures in memory and the running loads, and empties the disk store.
    void clearAll();

    const FileImageStore &store() const { return m_store; }

    static QString invalidAddressText();
    static QString invalidAnswerText();

private:
    using Pending = std::shared_ptr<QPromise<QByteArray>>;

    Pending start(const QString &key, const QUrl &url);
    QCoro::Task<void> settle(QString key, QUrl url, Pending pending);
    QCoro::Task<QByteArray> read(QString key, QUrl url);
    QCoro::Task<QByteArray> fetch(QUrl url);

    const QByteArray *recall(const QString &key);
    void remember(const QString &key, const QByteArray &bytes);

    FileImageStore m_store;
    QPointer<QNetworkAccessManager> m_givenNetwork;
    QHash<QString, Pending> m_inFlight;
    QHash<QString, QByteArray> m_memory;
    // Keys of m_memory, least recently used first.
    QStringList m_recent;
};

} // namespace pos
