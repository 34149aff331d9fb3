// The picture cache against real servers on loopback: one request per picture however many ask at once,
// answers that are not pictures refused and never stored, addresses refused before anything is sent,
// memory bounded to the most recently used pictures with the disk behind it, clearing, and a picture
// of the reference back office fetched over verified TLS.
#include "backoffice_process.h"
#include "config/pos_settings.h"
#include "media/file_image_store.h"
#include "media/product_image_cache.h"
#include "picture_server.h"
#include "soap/pos_error.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QNetworkAccessManager>
#include <QSemaphore>
#include <QSettings>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest>

#include <QCoro/QCoroTask>

using namespace pos;
using test::PictureServer;

namespace {

// Result of one load: the bytes on success, or the PosError message with empty bytes.
struct Outcome
{
    QByteArray bytes;
    QString error;
};

// Turns a thrown PosError into a value the test can compare. Any other exception still propagates.
QCoro::Task<Outcome> outcomeOf(QCoro::Task<QByteArray> load)
{
    try {
        const QByteArray bytes = co_await std::move(load);
        co_return Outcome{bytes, QString()};
    } catch (const PosError &e) {
        co_return Outcome{QByteArray(), e.message()};
    }
}

// The message a picture load fails with, or "" when it gives a picture (or a null image).
QCoro::Task<QString> failureOf(QCoro::Task<QImage> load)
{
    try {
        co_await std::move(load);
        co_return QString();
    } catch (const PosError &e) {
        co_return e.message();
    }
}

// A cache over a store of its own, asking a picture server of its own.
struct Fixture
{
    // Temporary folder, removed with the fixture. The default store directory lives inside it.
    QTemporaryDir home;
    PictureServer server;
    QNetworkAccessManager network;
    // Declared after network, so it is destroyed before the network manager it was handed.
    std::unique_ptr<ProductImageCache> cache;

    explicit Fixture(const QString &storeDirectory = {})
    {
        server.listen();
        // An empty argument means a pictures folder in the temporary home. Passing a path lets a
        // test place the store somewhere it cannot be created.
        const QString directory = storeDirectory.isEmpty() ? home.filePath(QStringLiteral("pictures")) : storeDirectory;
        cache = std::make_unique<ProductImageCache>(FileImageStore(directory), &network);
    }

    // Runs the load to completion on this thread. The default server key matches the one onDisk
    // uses.
    Outcome load(const QString &address, const QString &serverKey = QStringLiteral("https://bo.example/|1"))
    {
        return QCoro::waitFor(outcomeOf(cache->load(serverKey, address)));
    }

    // Reads the store directly under the cache's key, without going through memory, to show what
    // was written to disk.
    std::optional<QByteArray> onDisk(const QString &address,
                                     const QString &serverKey = QStringLiteral("https://bo.example/|1")) const
    {
        return cache->store().read(ProductImageCache::keyFor(serverKey, address));
    }

    // Only file names are listed. An empty list means nothing was stored.
    QStringList filesOnDisk() const { return QDir(cache->store().directory()).entryList(QDir::Files); }
};

} // namespace

class TestProductImageCache : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Clears persisted settings, so values left by earlier runs don't shape the caches built here.
    void initTestCase() { QSettings().clear(); }

    // Each row pins the exact JSON that gets hashed: an array of server key then address, with no
    // spaces, JSON escapes and UTF-8 text.
    void keyIsDigestOfCompactJson_data()
    {
        QTest::addColumn<QString>("serverKey");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("plain") << "https://bo.example/|1"
                               << "https://bo.example/images/cafe.png"
                               << QByteArray("[\"https://bo.example/|1\",\"https://bo.example/images/cafe.png\"]");
        // The quote and the backslash are each escaped with a backslash inside the JSON string.
        QTest::newRow("quote and backslash")
            << "a\"b\\c|2"
            << "http://h/x.png" << QByteArray("[\"a\\\"b\\\\c|2\",\"http://h/x.png\"]");
        // Accented letters stay as literal UTF-8 bytes in the JSON, not as escapes.
        QTest::newRow("accented, as UTF-8") << QStringLiteral("São|1") << QStringLiteral("http://h/pão.png")
                                            << QStringLiteral("[\"São|1\",\"http://h/pão.png\"]").toUtf8();
    }
    void keyIsDigestOfCompactJson()
    {
        QFETCH(QString, serverKey);
        QFETCH(QString, address);
        QFETCH(QByteArray, json);
        // SHA-256 gives 32 bytes, so the expected key is 64 lowercase hex characters.
        const QString expected =
            QString::fromLatin1(QCryptographicHash::hash(json, QCryptographicHash::Sha256).toHex());
        QCOMPARE(ProductImageCache::keyFor(serverKey, address), expected);
    }

    void concurrentLoadsShareOneRequest()
    {
        Fixture f;
        const QString address = f.server.address(QStringLiteral("/images/cafe.png"));
        // The 150 ms delay keeps the first request in flight while the second load starts.
        f.server.serve(QStringLiteral("/images/cafe.png"), {200, "image/png", "cafe", 150});

        // Both loads start before either is awaited, so the second finds the first one's request
        // still open and shares it.
        QCoro::Task<QByteArray> first = f.cache->load(QStringLiteral("s|1"), address);
        QCoro::Task<QByteArray> second = f.cache->load(QStringLiteral("s|1"), address);
        const Outcome a = QCoro::waitFor(outcomeOf(std::move(first)));
        const Outcome b = QCoro::waitFor(outcomeOf(std::move(second)));
        QCOMPARE(a.bytes, QByteArray("cafe"));
        QCOMPARE(b.bytes, QByteArray("cafe"));
        // A single request served both callers.
        QCOMPARE(f.server.requests().size(), 1);
        // The shared result was also written to disk under the s|1 key.
        QCOMPARE(f.onDisk(address, QStringLiteral("s|1")), std::optional<QByteArray>("cafe"));

        // Held now: no request. Another company's same address is a picture of its own.
        QCOMPARE(f.load(address, QStringLiteral("s|1")).bytes, QByteArray("cafe"));
        // Served from memory, with no new request.
        QCOMPARE(f.server.requests().size(), 1);
        QCOMPARE(f.load(address, QStringLiteral("s|2")).bytes, QByteArray("cafe"));
        // s|2 keys a separate entry, so the same address is fetched again.
        QCOMPARE(f.server.requests().size(), 2);
    }

    // A body is accepted only with status 200, an image content type in any letter case and 1 to
    // maxPictureBytes bytes. Each refused row breaks exactly one of these.
    void answers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("accepted");
        const qint64 max = ProductImageCache::maxPictureBytes;
        QTest::newRow("png") << 200 << QByteArray("image/png") << qint64(300) << true;
        QTest::newRow("content type in capitals") << 200 << QByteArray("IMAGE/JPEG") << qint64(300) << true;
        QTest::newRow("html") << 200 << QByteArray("text/html") << qint64(300) << false;
        QTest::newRow("no content type") << 200 << QByteArray() << qint64(300) << false;
        QTest::newRow("not found") << 404 << QByteArray("image/png") << qint64(300) << false;
        QTest::newRow("server error") << 500 << QByteArray("image/png") << qint64(300) << false;
        QTest::newRow("created, not 200") << 201 << QByteArray("image/png") << qint64(300) << false;
        QTest::newRow("empty body") << 200 << QByteArray("image/png") << qint64(0) << false;
        // The limit is inclusive: exactly maxPictureBytes passes, and one byte more is refused.
        QTest::newRow("largest allowed") << 200 << QByteArray("image/png") << max << true;
        QTest::newRow("one byte over") << 200 << QByteArray("image/png") << max + 1 << false;
    }
    void answers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, contentType);
        QFETCH(qint64, size);
        QFETCH(bool, accepted);
        Fixture f;
        // A body of size bytes, all 'p'. A size of 0 gives an empty body.
        const QByteArray body(size, 'p');
        f.server.serve(QStringLiteral("/p.png"), {status, contentType, body, 0});
        const QString address = f.server.address(QStringLiteral("/p.png"));

        const Outcome outcome = f.load(address);
        if (accepted) {
            QVERIFY2(outcome.error.isEmpty(), qPrintable(outcome.error));
            QVERIFY(outcome.bytes == body);
            QVERIFY(f.onDisk(address) == body);
        } else {
            // Every refusal gives the same message, whatever the cause.
            QCOMPARE(outcome.error, QStringLiteral("Resposta de imagem inválida"));
            QVERIFY(outcome.bytes.isEmpty());
            // A refused answer leaves nothing on disk.
            QVERIFY(f.filesOnDisk().isEmpty());
        }
        // A refused picture is not remembered either: the next use asks again.
        f.load(address);
        // When accepted, the second load comes from memory, so there is 1 request; when refused,
        // it asks again, so there are 2.
        QCOMPARE(f.server.requests().size(), accepted ? 1 : 2);
    }

    // Each row must fail before anything is sent: another scheme, a file URL, no host, user info,
    // no scheme, a relative path or an empty string.
    void invalidAddresses_data()
    {
        QTest::addColumn<QString>("address"); // %1: the picture server's host and port
        QTest::newRow("ftp") << "ftp://%1/p.png";
        QTest::newRow("file") << "file:///etc/passwd";
        QTest::newRow("no host") << "http:///p.png";
        QTest::newRow("user") << "http://user@%1/p.png";
        QTest::newRow("user and password") << "https://user:secret@%1/p.png";
        QTest::newRow("no scheme") << "//%1/p.png";
        QTest::newRow("relative") << "images/p.png";
        QTest::newRow("empty") << "";
    }
    void invalidAddresses()
    {
        QFETCH(QString, address);
        Fixture f;
        const QString authority = f.server.url(QString()).authority();
        const Outcome outcome = f.load(address.contains(QLatin1String("%1")) ? address.arg(authority) : address);
        QCOMPARE(outcome.error, QStringLiteral("URL de imagem inválida"));
        // The server saw no request, so the refusal came before sending.
        QCOMPARE(f.server.requests(), QStringList());
    }

    void networkFailureCarriesItsError()
    {
        // A port is bound and then closed, so connecting to it gets refused.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        Fixture f;
        const QString address = QStringLiteral("http://127.0.0.1:%1/p.png").arg(port);
        const Outcome outcome = f.load(address);
        // The network error's own text comes through, not a message of the cache.
        QVERIFY2(outcome.error.contains(QLatin1String("refused"), Qt::CaseInsensitive), qPrintable(outcome.error));
        // A failed fetch stores nothing.
        QVERIFY(f.filesOnDisk().isEmpty());
    }

    // Memory holds the 64 most recently used pictures; older ones come back from disk without a request.
    void memoryKeepsMostRecentlyUsed()
    {
        Fixture f;
        const auto address = [&f](int i) { return f.server.address(QStringLiteral("/p%1.png").arg(i)); };
        // Unscripted paths get the server's default body, so every picture's bytes differ.
        const auto original = [](int i) { return PictureServer::defaultBody(QStringLiteral("/p%1.png").arg(i)); };
        // Loads memoryCapacity + 1 pictures, each fetched once. p0, the least recently used, is
        // then dropped from memory.
        for (int i = 0; i <= ProductImageCache::memoryCapacity; ++i) {
            QCOMPARE(f.load(address(i)).bytes, original(i));
        }
        QCOMPARE(f.server.requests().size(), ProductImageCache::memoryCapacity + 1);
        // From here on, bytes from disk are told apart from those in memory.
        FileImageStore disk(f.cache->store().directory());
        for (int i = 0; i <= ProductImageCache::memoryCapacity; ++i) {
            disk.write(ProductImageCache::keyFor(QStringLiteral("https://bo.example/|1"), address(i)),
                       "disk " + QByteArray::number(i));
        }

        QCOMPARE(f.load(address(1)).bytes, original(1));          // still held, now the most recent
        QCOMPARE(f.load(address(0)).bytes, QByteArray("disk 0")); // dropped; p2 goes now
        QCOMPARE(f.load(address(1)).bytes, original(1));          // recently used, so kept
        QCOMPARE(f.load(address(2)).bytes, QByteArray("disk 2"));
        // Nothing after the first round reached the server: dropped pictures came back from disk.
        QCOMPARE(f.server.requests().size(), ProductImageCache::memoryCapacity + 1);
    }

    // Decoded pictures: decoded off this thread once however many ask, shared, kept for the next request
    // and bounded in bytes with the least recently used going first; bytes that are no picture give a
    // null image and are not kept; a picture larger than the whole budget is given but not kept.
    void decodedPicturesSharedAndBounded()
    {
        Fixture f;
        const QString serverKey = QStringLiteral("https://bo.example/|1");
        const QStringList colours = {QStringLiteral("#c62828"), QStringLiteral("#2e7d32"), QStringLiteral("#1565c0")};
        QStringList addresses;
        for (const QString &colour : colours) {
            const QString path = QStringLiteral("/%1.png").arg(colour.mid(1));
            f.server.serve(path, {200, "image/png", test::pngPicture(QColor(colour)), 0});
            addresses.append(f.server.address(path));
        }
        f.server.serve(QStringLiteral("/text.png"), {200, "image/png", "not a picture", 0});
        // 256 pixels square, sixteen times the pixels of a 64 pixel picture, and far over the
        // two-picture budget.
        f.server.serve(QStringLiteral("/big.png"), {200, "image/png", test::pngPicture(Qt::black, 256), 0});
        const auto picture = [&](const QString &address) {
            return QCoro::waitFor(f.cache->loadPicture(serverKey, address));
        };
        const auto held = [&](const QString &address) { return f.cache->heldPicture(serverKey, address); };
        // The decoded size of one 64 pixel picture, e.g. 16384 bytes at 4 bytes per pixel. The
        // three colours all decode to this size, so 2 * one holds exactly two of them.
        const qint64 one = QImage::fromData(test::pngPicture(QColor(colours.at(0)))).sizeInBytes();
        f.cache->setDecodedBudget(2 * one);

        // The bytes are in memory, yet the picture is not decoded on this thread: while the worker threads
        // are all held up, neither request can be done; then both get the one decoding.
        QVERIFY(f.load(addresses.at(0)).error.isEmpty());
        // The bytes are held, but no decoded picture exists until loadPicture asks for one.
        QVERIFY(held(addresses.at(0)).isNull());
        QThreadPool &workers = *QThreadPool::globalInstance();
        // Saved so the guard can restore the pool for later tests.
        const int workerCount = workers.maxThreadCount();
        QSemaphore holdUp;
        // Runs even when a check below fails and returns early, so the pool is never left blocked.
        const auto release = qScopeGuard([&] {
            holdUp.release();
            workers.setMaxThreadCount(workerCount);
        });
        // With one worker thread, busy with a task that waits on the semaphore, no decoding can
        // run until holdUp is released.
        workers.setMaxThreadCount(1);
        workers.start([&holdUp] { holdUp.acquire(); });
        QCoro::Task<QImage> first = f.cache->loadPicture(serverKey, addresses.at(0));
        QCoro::Task<QImage> second = f.cache->loadPicture(serverKey, addresses.at(0));
        // Gives both loads a chance to progress. Neither may finish, which shows the decoding is
        // not done on this thread.
        QCoreApplication::processEvents();
        QVERIFY(!first.isReady() && !second.isReady());
        holdUp.release();
        const QImage red = QCoro::waitFor(std::move(first));
        const QImage same = QCoro::waitFor(std::move(second));
        QCOMPARE(red, QImage::fromData(test::pngPicture(QColor(colours.at(0)))));
        // The same cacheKey shows both callers got one shared QImage from a single decoding.
        QCOMPARE(same.cacheKey(), red.cacheKey());
        QCOMPARE(held(addresses.at(0)).cacheKey(), red.cacheKey());
        QCOMPARE(picture(addresses.at(0)).cacheKey(), red.cacheKey());
        // The held byte count is the decoded size: one picture's worth.
        QCOMPARE(f.cache->heldPictureBytes(), one);
        QVERIFY(held(QStringLiteral("https://other.example/x.png")).isNull());
        // Another server key finds nothing for the same address.
        QVERIFY(f.cache->heldPicture(QStringLiteral("https://bo.example/|2"), addresses.at(0)).isNull());

        // Green, red used again, then blue: green was the least recently used and goes.
        QVERIFY(!picture(addresses.at(1)).isNull());
        QVERIFY(!held(addresses.at(0)).isNull());
        QVERIFY(!picture(addresses.at(2)).isNull());
        // Adding blue would have passed 2 * one, so green, the least recently used, was dropped.
        QVERIFY(held(addresses.at(1)).isNull());
        QVERIFY(!held(addresses.at(0)).isNull() && !held(addresses.at(2)).isNull());
        QCOMPARE(f.cache->heldPictureCount(), qsizetype(2));
        QCOMPARE(f.cache->heldPictureBytes(), 2 * one);
        // Green comes back from its bytes in memory, decoded anew.
        const qsizetype requests = f.server.requests().size();
        // Green's bytes are still in memory, so no request is made. Decoding it again pushes red
        // out.
        QCOMPARE(picture(addresses.at(1)), QImage::fromData(test::pngPicture(QColor(colours.at(1)))));
        QCOMPARE(f.server.requests().size(), requests);
        QVERIFY(held(addresses.at(0)).isNull()); // the least recently used by then
        // The budget holds after every insertion.
        QVERIFY(f.cache->heldPictureBytes() <= f.cache->decodedBudget());

        // Not a picture: a null image, nothing kept, nothing dropped. Larger than the budget: given whole,
        // not kept, nothing dropped for it.
        QVERIFY(picture(f.server.address(QStringLiteral("/text.png"))).isNull());
        // Given whole, at 256 by 256.
        QCOMPARE(picture(f.server.address(QStringLiteral("/big.png"))).size(), QSize(256, 256));
        QVERIFY(held(f.server.address(QStringLiteral("/big.png"))).isNull());
        // Still two entries: neither the null image nor the big picture pushed anything out.
        QCOMPARE(f.cache->heldPictureCount(), qsizetype(2));

        // Failures of the load come through.
        QCOMPARE(QCoro::waitFor(failureOf(f.cache->loadPicture(serverKey, QStringLiteral("ftp://bo.example/x.png")))),
                 ProductImageCache::invalidAddressText());
        f.server.serve(QStringLiteral("/page.png"), {200, "text/html", "<html></html>", 0});
        QCOMPARE(
            QCoro::waitFor(failureOf(f.cache->loadPicture(serverKey, f.server.address(QStringLiteral("/page.png"))))),
            ProductImageCache::invalidAnswerText());

        // A smaller budget drops the least recently used at once; clearing forgets the rest.
        f.cache->setDecodedBudget(one);
        // A lower budget evicts at once, down to the most recently used picture, green.
        QCOMPARE(f.cache->heldPictureCount(), qsizetype(1));
        QVERIFY(!held(addresses.at(1)).isNull());
        // clearAll also forgets the decoded pictures and resets their byte count to 0.
        f.cache->clearAll();
        QVERIFY(held(addresses.at(1)).isNull());
        QCOMPARE(f.cache->heldPictureBytes(), qint64(0));
    }

    void emptyFileIsFetchedAgain()
    {
        Fixture f;
        const QString address = f.server.address(QStringLiteral("/p.png"));
        // A zero-length file at the store's path for this key: the store directory plus the key as
        // the file name.
        QFile empty(f.cache->store().directory() + QLatin1Char('/') +
                    ProductImageCache::keyFor(QStringLiteral("https://bo.example/|1"), address));
        QVERIFY(empty.open(QIODevice::WriteOnly));
        empty.close();

        // The empty file counts as missing, so the picture is fetched, and the file is then
        // rewritten with the real bytes.
        QCOMPARE(f.load(address).bytes, PictureServer::defaultBody(QStringLiteral("/p.png")));
        QCOMPARE(f.server.requests().size(), 1);
        QCOMPARE(f.onDisk(address), std::optional(PictureServer::defaultBody(QStringLiteral("/p.png"))));
    }

    // The disk outlives a cache; clearing empties it and the memory, so each picture is fetched again.
    void diskOutlivesCacheUntilCleared()
    {
        Fixture f;
        const QStringList addresses = {f.server.address(QStringLiteral("/a.png")),
                                       f.server.address(QStringLiteral("/b.png"))};
        for (const QString &address : addresses) {
            QVERIFY(f.load(address).error.isEmpty());
        }
        // A second cache over the same directory starts with empty memory. The request count
        // staying at 2 shows it found both pictures on disk.
        ProductImageCache later(FileImageStore(f.cache->store().directory()), &f.network);
        for (const QString &address : addresses) {
            QVERIFY(QCoro::waitFor(outcomeOf(later.load(QStringLiteral("https://bo.example/|1"), address)))
                        .error.isEmpty());
        }
        QCOMPARE(f.server.requests().size(), 2);

        f.cache->clearAll();
        // The folder itself stays, but every entry inside it is removed.
        QVERIFY(QDir(f.cache->store().directory()).exists());
        QCOMPARE(QDir(f.cache->store().directory()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
        for (const QString &address : addresses) {
            QVERIFY(f.load(address).error.isEmpty());
        }
        // Both pictures were fetched again: 2 earlier requests plus 2.
        QCOMPARE(f.server.requests().size(), 4);
    }

    void unwritableStoreKeepsPictureInMemory()
    {
        QTemporaryDir home;
        QFile blocker(home.filePath(QStringLiteral("not-a-folder")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // The store path lies under a plain file, so its folder cannot be created and writes to it
        // fail.
        Fixture f(blocker.fileName() + QStringLiteral("/pictures"));
        const QString address = f.server.address(QStringLiteral("/p.png"));

        QCOMPARE(f.load(address).bytes, PictureServer::defaultBody(QStringLiteral("/p.png")));
        QCOMPARE(f.load(address).bytes, PictureServer::defaultBody(QStringLiteral("/p.png")));
        // The first load still succeeds and the second comes from memory, giving one request in
        // total.
        QCOMPARE(f.server.requests().size(), 1);
    }

    void storeReplacesFilesWholly()
    {
        // The default store lives in the application data folder under a fixed subfolder, and
        // constructing it creates that folder.
        QCOMPARE(FileImageStore().directory(), QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
                                                   QStringLiteral("/pos_product_images_v1"));
        QVERIFY(QDir(FileImageStore().directory()).exists());

        QTemporaryDir home;
        // The missing parent folders a/b are created along with the store folder.
        const FileImageStore store(home.filePath(QStringLiteral("a/b/pictures")));
        QVERIFY(QDir(store.directory()).exists());
        const QString key = ProductImageCache::keyFor(QStringLiteral("s|1"), QStringLiteral("http://h/p.png"));
        // An unknown key reads as an empty optional.
        QVERIFY(!store.read(key));
        QVERIFY(store.write(key, "first version, longer"));
        QVERIFY(store.write(key, "second"));
        // The shorter second write leaves no tail of the first.
        QCOMPARE(store.read(key), std::optional<QByteArray>("second"));
        // After both writes, the key's file is the folder's only entry.
        QCOMPARE(QDir(store.directory()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{key});

        // Only cache keys name files.
        QVERIFY(!store.write(QStringLiteral("../escaped"), "x"));
        // Even the uppercase hex of a valid key is refused.
        QVERIFY(!store.write(key.toUpper(), "x"));
        // Nothing was written outside the store folder.
        QVERIFY(!QFile::exists(home.filePath(QStringLiteral("a/b/escaped"))));
        QCOMPARE(QDir(store.directory()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{key});
    }

    // A picture of the reference back office over TLS, trusted only through the extra CA file setting.
    void pictureFromBackoffice()
    {
        BackofficeProcess backoffice;
        // The back office's output is shown if it fails to start.
        QVERIFY2(backoffice.start(), qPrintable(backoffice.output()));
        const QStringList pictures =
            QDir(backoffice.dataDir() + QStringLiteral("/images")).entryList({QStringLiteral("*.png")}, QDir::Files);
        QVERIFY(!pictures.isEmpty());
        const QString name = pictures.constFirst();
        const QString address = QStringLiteral("https://%1/images/%2").arg(backoffice.host(), name);
        QTemporaryDir home;
        // No network manager is passed here, unlike in the fixture.
        ProductImageCache cache(FileImageStore(home.filePath(QStringLiteral("pictures"))));

        // Before the CA file is configured, TLS verification fails. The error is the TLS one, not
        // the invalid-answer text.
        const Outcome untrusted = QCoro::waitFor(outcomeOf(cache.load(QStringLiteral("s|1"), address)));
        QVERIFY(untrusted.bytes.isEmpty());
        QVERIFY(!untrusted.error.isEmpty());
        QVERIFY(untrusted.error != ProductImageCache::invalidAnswerText());

        backoffice.configureClient();
        // The earlier failure was not remembered, so the same cache fetches again, this time
        // trusting the server.
        const Outcome trusted = QCoro::waitFor(outcomeOf(cache.load(QStringLiteral("s|1"), address)));
        QVERIFY2(trusted.error.isEmpty(), qPrintable(trusted.error));
        QFile served(backoffice.dataDir() + QStringLiteral("/images/") + name);
        QVERIFY(served.open(QIODevice::ReadOnly));
        // The bytes match the file on the back office byte for byte.
        QCOMPARE(trusted.bytes, served.readAll());
        QVERIFY(!QImage::fromData(trusted.bytes).isNull());
        QVERIFY(cache.store().read(ProductImageCache::keyFor(QStringLiteral("s|1"), address)) == trusted.bytes);
        // Clears the CA setting, so it does not carry over into later tests.
        PosSettings::setValue(PosSettings::kExtraCaFileKey, QString());
    }
};

QTEST_MAIN(TestProductImageCache)
#include "tst_product_image_cache.moc"
