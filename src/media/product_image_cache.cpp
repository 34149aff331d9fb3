/*
 * Loads product pictures by server key and address through three layers. Decoded QImages are kept
 * in memory under a byte budget, and the raw bytes of recent pictures are kept in memory. Files
 * are kept in FileImageStore, and a picture is fetched over HTTP(S) only when no layer holds its
 * key. Concurrent requests for one key share one QPromise, registered in m_inFlight for bytes or
 * m_decoding for images, so each key is read or decoded once at a time. The settling coroutines
 * check a QPointer and compare the registered promise before they unregister, because the cache
 * may be destroyed or cleared meanwhile.
 */
#include "media/product_image_cache.h"

#include "locale/pos_text.h"
#include "soap/pos_error.h"
#include "soap/pos_network.h"
#include "soap/shared_functions.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThreadPool>
#include <QTimer>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroNetworkReply>

namespace pos {

namespace {

bool isAcceptableAddress(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"http" || scheme == u"https") && !url.host().isEmpty() &&
           url.userInfo().isEmpty();
}

} // namespace

QString ProductImageCache::invalidAddressText()
{
    return uiText("invalidImageAddress");
}

QString ProductImageCache::invalidAnswerText()
{
    return uiText("invalidImageAnswer");
}

ProductImageCache &ProductImageCache::shared()
{
    // Owned by the application object, so it goes away with it rather than after it.
    static QPointer<ProductImageCache> instance;
    // The QPointer is cleared when the application object deletes the cache, so a later call
    // creates a new one.
    if (!instance) {
        instance = new ProductImageCache(FileImageStore(), nullptr, QCoreApplication::instance());
    }
    return *instance;
}

ProductImageCache::ProductImageCache(FileImageStore store, QNetworkAccessManager *network, QObject *parent)
    : QObject(parent)
    , m_store(std::move(store))
    , m_givenNetwork(network)
{}

ProductImageCache::~ProductImageCache()
{
    // Anyone still waiting learns that the load ended without a picture (a late outcome changes nothing).
    for (const Pending &pending : std::as_const(m_inFlight)) {
        // Each promise gets an exception before it finishes, so a coroutine waiting on it throws
        // PosError instead of waiting forever.
        pending->setException(std::make_exception_ptr(PosError(invalidAnswerText())));
        pending->finish();
    }
    for (const PendingPicture &pending : std::as_const(m_decoding)) {
        pending->setException(std::make_exception_ptr(PosError(invalidAnswerText())));
        pending->finish();
    }
}

QString ProductImageCache::keyFor(const QString &serverKey, const QString &address)
{
    // The JSON array escapes and separates both parts, so ("a", "b c") and ("a b", "c") give
    // different keys. The SHA-256 hex is the 64 lower-case digits that FileImageStore accepts.
    const QByteArray json = QJsonDocument(QJsonArray{serverKey, address}).toJson(QJsonDocument::Compact);
    return QString::fromLatin1(QCryptographicHash::hash(json, QCryptographicHash::Sha256).toHex());
}

QCoro::Task<QByteArray> ProductImageCache::load(QString serverKey, QString address)
{
    const QUrl url(address);
    if (!isAcceptableAddress(url)) {
        throw PosError(invalidAddressText());
    }
    const QString key = keyFor(serverKey, address);
    // A hit in memory needs neither disk nor network, and it makes the key the most recent.
    if (const QByteArray *held = recall(key)) {
        co_return *held;
    }
    // A load already running for the key is joined rather than started again.
    Pending pending = m_inFlight.value(key);
    if (!pending) {
        pending = start(key, url);
    }
    const QFuture<QByteArray> future = pending->future();
    co_return co_await future;
}

ProductImageCache::Pending ProductImageCache::start(const QString &key, const QUrl &url)
{
    auto pending = std::make_shared<QPromise<QByteArray>>();
    pending->start();
    // Registered before the read runs: a read served from disk ends (and unregisters) at once.
    m_inFlight.insert(key, pending);
    // settle is not awaited here; it runs by itself and finishes the promise.
    settle(key, url, pending);
    return pending;
}

QCoro::Task<void> ProductImageCache::settle(QString key, QUrl url, Pending pending)
{
    const QPointer<ProductImageCache> self(this);
    try {
        const QByteArray bytes = co_await read(key, url);
        pending->addResult(bytes);
    } catch (...) {
        // The exception is stored once, so every waiter gets the same error rethrown.
        pending->setException(std::current_exception());
    }
    // clearAll may have dropped this load and another may have started for the key since.
    if (self && m_inFlight.value(key) == pending) {
        m_inFlight.remove(key);
    }
    pending->finish();
}

QCoro::Task<QByteArray> ProductImageCache::read(QString key, QUrl url)
{
    std::optional<QByteArray> bytes = m_store.read(key);
    // An empty file is treated like a missing one and fetched again.
    if (!bytes || bytes->isEmpty()) {
        const QPointer<ProductImageCache> self(this);
        bytes = co_await fetch(url);
        // When the cache is gone, the fetched bytes are returned without being stored or
        // remembered.
        if (!self) {
            co_return *bytes;
        }
        m_store.write(key, *bytes); // a picture that cannot be stored is kept in memory only
    }
    remember(key, *bytes);
    co_return *bytes;
}

QCoro::Task<QByteArray> ProductImageCache::fetch(QUrl url)
{
    const QSslConfiguration tls = SharedFunctions::tlsConfiguration();
    QNetworkRequest request(url);
    request.setSslConfiguration(tls);
    // The lease is declared before the reply, so the reply is released first while the leased
    // manager still exists.
    std::optional<PosNetwork::Lease> lease;
    QNetworkAccessManager *network = m_givenNetwork;
    if (!network) {
        lease.emplace(PosNetwork::acquire(tls));
        network = lease->manager();
    }
    const std::unique_ptr<QNetworkReply, DeleteLater> reply(network->get(request));

    // An own timer for the whole exchange: a transfer time-out counts idle time only and reports itself
    // like a cancellation. The timer and the marks live on the reply, because aborting it resumes this
    // coroutine (which may then end) before abort() returns.
    static constexpr const char *timedOutMark = "pos_image_timed_out";
    static constexpr const char *tooLargeMark = "pos_image_too_large";
    QNetworkReply *running = reply.get();
    auto *timer = new QTimer(running);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, running, [running] {
        running->setProperty(timedOutMark, true);
        running->abort();
    });
    QObject::connect(running, &QNetworkReply::downloadProgress, running, [running](qint64 received, qint64 total) {
        // A Content-Length above the limit aborts at the first progress report. The received count
        // covers answers of unknown length, for which total is -1.
        if (received > maxPictureBytes || total > maxPictureBytes) {
            running->setProperty(tooLargeMark, true);
            running->abort();
        }
    });
    timer->start(requestTimeout);
    // Awaiting the reply resumes when it finishes, and also after an abort.
    co_await running;
    timer->stop();

    // The marks are checked before error(), because both aborts look like a cancellation and only
    // the marks tell them apart.
    if (reply->property(timedOutMark).toBool()) {
        throw PosError(uiText("imageTimedOut", {{QStringLiteral("seconds"),
                                                 qint64(std::chrono::duration_cast<std::chrono::seconds>(requestTimeout).count())}}));
    }
    if (reply->property(tooLargeMark).toBool()) {
        throw PosError(invalidAnswerText());
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A non-HTTP reply has no status attribute and skips this check.
    if (status.isValid() && status.toInt() != 200) {
        throw PosError(invalidAnswerText());
    }
    if (reply->error() != QNetworkReply::NoError) {
        throw PosError(reply->errorString());
    }
    const QString contentType = QString::fromLatin1(reply->rawHeader("content-type")).toLower();
    const QByteArray body = reply->readAll();
    // The size is checked again, because a reply can finish before any progress report has caught
    // it.
    if (!contentType.startsWith(QLatin1StringView("image/")) || body.isEmpty() || body.size() > maxPictureBytes) {
        throw PosError(invalidAnswerText());
    }
    co_return body;
}

const QByteArray *ProductImageCache::recall(const QString &key)
{
    const auto found = m_memory.constFind(key);
    if (found == m_memory.constEnd()) {
        return nullptr;
    }
    // m_recent runs from least to most recently used.
    m_recent.removeOne(key);
    m_recent.append(key);
    return &found.value();
}

void ProductImageCache::remember(const QString &key, const QByteArray &bytes)
{
    m_memory.insert(key, bytes);
    m_recent.removeOne(key);
    m_recent.append(key);
    // The oldest key is evicted first, until memoryCapacity keys remain.
    while (m_recent.size() > memoryCapacity) {
        m_memory.remove(m_recent.takeFirst());
    }
}

QCoro::Task<QImage> ProductImageCache::loadPicture(QString serverKey, QString address)
{
    const QString key = keyFor(serverKey, address);
    // A held decoded picture is returned without its bytes being loaded.
    if (QImage held = recallPicture(key); !held.isNull()) {
        co_return held;
    }
    const QPointer<ProductImageCache> self(this);
    const QByteArray bytes = co_await load(serverKey, address);
    // If the cache disappeared during the load, the request ends with PosError.
    if (!self) {
        throw PosError(invalidAnswerText());
    }
    // Another request may have decoded the picture meanwhile, or be decoding it.
    if (QImage held = recallPicture(key); !held.isNull()) {
        co_return held;
    }
    PendingPicture pending = m_decoding.value(key);
    if (!pending) {
        pending = startDecoding(key, bytes);
    }
    const QFuture<QImage> future = pending->future();
    co_return co_await future;
}

QImage ProductImageCache::heldPicture(const QString &serverKey, const QString &address)
{
    // With nothing held, the hash is not computed at all.
    if (m_pictures.isEmpty()) {
        return {};
    }
    return recallPicture(keyFor(serverKey, address));
}

ProductImageCache::PendingPicture ProductImageCache::startDecoding(const QString &key, const QByteArray &bytes)
{
    auto pending = std::make_shared<QPromise<QImage>>();
    pending->start();
    m_decoding.insert(key, pending);
    // The worker has a promise of its own: the picture is kept here before anyone waiting sees it.
    auto decoding = std::make_shared<QPromise<QImage>>();
    decoding->start();
    const QFuture<QImage> decoded = decoding->future();
    // Bytes that cannot be decoded give a null QImage, which waiters still receive but keepPicture
    // does not keep.
    QThreadPool::globalInstance()->start([decoding, bytes] {
        decoding->addResult(QImage::fromData(bytes));
        decoding->finish();
    });
    settleDecoding(key, decoded, pending);
    return pending;
}

QCoro::Task<void> ProductImageCache::settleDecoding(QString key, QFuture<QImage> decoded, PendingPicture pending)
{
    const QPointer<ProductImageCache> self(this);
    QImage image = co_await decoded;
    // clearAll may have dropped this decoding and another may have started for the key since.
    if (self && m_decoding.value(key) == pending) {
        m_decoding.remove(key);
        keepPicture(key, image);
    }
    // Finished already when the cache went away.
    if (!pending->future().isFinished()) {
        pending->addResult(std::move(image));
        pending->finish();
    }
}

QImage ProductImageCache::recallPicture(const QString &key)
{
    const auto found = m_pictures.find(key);
    if (found == m_pictures.end()) {
        return {};
    }
    // splice moves the node to the end and keeps the iterator stored in HeldPicture valid.
    m_pictureOrder.splice(m_pictureOrder.end(), m_pictureOrder, found->recent);
    recall(key); // its bytes are in use as well
    return found->image;
}

void ProductImageCache::keepPicture(const QString &key, const QImage &image)
{
    const qint64 size = image.sizeInBytes();
    // A null image, one larger than the whole budget, or a key already held is not kept.
    if (image.isNull() || size > m_decodedBudget || m_pictures.contains(key)) {
        return;
    }
    // With a budget of 10 MB, 8 MB held and a new 3 MB picture, the oldest pictures go until at
    // most 7 MB remain.
    dropPicturesOver(m_decodedBudget - size);
    m_pictureOrder.push_back(key);
    m_pictures.insert(key, HeldPicture{image, std::prev(m_pictureOrder.end())});
    m_pictureBytes += size;
}

void ProductImageCache::dropPicturesOver(qint64 budget)
{
    // The front of m_pictureOrder is the least recently used picture.
    while (m_pictureBytes > budget && !m_pictureOrder.empty()) {
        const auto found = m_pictures.find(m_pictureOrder.front());
        m_pictureBytes -= found->image.sizeInBytes();
        m_pictures.erase(found);
        m_pictureOrder.pop_front();
    }
}

void ProductImageCache::setDecodedBudget(qint64 bytes)
{
    // A negative budget is clamped to 0, which drops every held picture and refuses every later
    // one.
    m_decodedBudget = std::max<qint64>(bytes, 0);
    dropPicturesOver(m_decodedBudget);
}

void ProductImageCache::clearAll()
{
    m_memory.clear();
    m_recent.clear();
    // Forgetting the pending loads does not finish them; their settle coroutines still do, and the
    // promise comparison stops them from unregistering newer loads for the same key.
    m_inFlight.clear();
    m_pictures.clear();
    m_pictureOrder.clear();
    m_pictureBytes = 0;
    m_decoding.clear();
    m_store.clearAll();
}

} // namespace pos
