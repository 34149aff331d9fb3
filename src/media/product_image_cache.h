#pragma once

#include "media/file_image_store.h"

#include <QByteArray>
#include <QFuture>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <list>
#include <memory>

class QNetworkAccessManager;

namespace pos {

// Article pictures from the back office's web server, fetched once and shared by every button that
// shows them. Lookups go memory (the 64 most recently used pictures), then a load already running for
// the same picture, then disk, then the network. Beside the picture bytes, the decoded pictures the
// buttons show are kept too, shared by every button and bounded in bytes, so that turning a page or
// switching category draws pictures decoded before at once. Decoding runs on a worker thread; the rest
// runs on the user-interface thread.
class ProductImageCache : public QObject
{
    Q_OBJECT

public:
    static constexpr int memoryCapacity = 64;
    static constexpr qint64 maxPictureBytes = 10485760;
    static constexpr std::chrono::milliseconds requestTimeout{std::chrono::seconds(20)};
    // What the decoded pictures may take together (QImage::sizeInBytes), unless set otherwise.
    static constexpr qint64 defaultDecodedBudget = 64 * 1024 * 1024;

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

    // The picture at address decoded: the picture held decoded when there is one, else the bytes as
    // load() gives them (and with its failures), decoded on a worker thread; a null image when the bytes
    // are not a picture that can be read. A decoded picture is kept while it fits the budget, beside
    // the most recently used ones; concurrent requests for one picture share one decoding.
    QCoro::Task<QImage> loadPicture(QString serverKey, QString address);
    // The picture held decoded for the server key and address (it becomes the most recently used,
    // and so do its bytes), or a null image. Never decodes nor waits.
    QImage heldPicture(const QString &serverKey, const QString &address);

    // The decoded pictures held: how many and their size in bytes together (never over the budget).
    qsizetype heldPictureCount() const { return m_pictures.size(); }
    qint64 heldPictureBytes() const { return m_pictureBytes; }
    qint64 decodedBudget() const { return m_decodedBudget; }
    // Drops the least recently used decoded pictures until the rest fit.
    void setDecodedBudget(qint64 bytes);

    // Forgets the pictures in memory (bytes and decoded) and the running loads, and empties the disk store.
    void clearAll();

    const FileImageStore &store() const { return m_store; }

    static QString invalidAddressText();
    static QString invalidAnswerText();

private:
    using Pending = std::shared_ptr<QPromise<QByteArray>>;
    using PendingPicture = std::shared_ptr<QPromise<QImage>>;

    struct HeldPicture
    {
        QImage image;
        std::list<QString>::iterator recent;
    };

    Pending start(const QString &key, const QUrl &url);
    QCoro::Task<void> settle(QString key, QUrl url, Pending pending);
    QCoro::Task<QByteArray> read(QString key, QUrl url);
    QCoro::Task<QByteArray> fetch(QUrl url);

    const QByteArray *recall(const QString &key);
    void remember(const QString &key, const QByteArray &bytes);

    QImage recallPicture(const QString &key);
    PendingPicture startDecoding(const QString &key, const QByteArray &bytes);
    QCoro::Task<void> settleDecoding(QString key, QFuture<QImage> decoded, PendingPicture pending);
    void keepPicture(const QString &key, const QImage &image);
    void dropPicturesOver(qint64 budget);

    FileImageStore m_store;
    QPointer<QNetworkAccessManager> m_givenNetwork;
    QHash<QString, Pending> m_inFlight;
    QHash<QString, QByteArray> m_memory;
    // Keys of m_memory, least recently used first.
    QStringList m_recent;
    QHash<QString, PendingPicture> m_decoding;
    QHash<QString, HeldPicture> m_pictures;
    // Keys of m_pictures, least recently used first.
    std::list<QString> m_pictureOrder;
    qint64 m_pictureBytes = 0;
    qint64 m_decodedBudget = defaultDecodedBudget;
};

} // namespace pos
