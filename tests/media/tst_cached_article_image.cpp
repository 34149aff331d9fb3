// The picture view of an article button, offscreen: loading, shown, refused and unreadable pictures side
// by side (a screenshot goes to the build folder), a new address or server key loading again, and the
// late answer of a replaced address never shown.
#include "app/pos_application.h"
#include "media/cached_article_image_state.h"
#include "media/product_image_cache.h"
#include "picture_server.h"
#include "qml_test_support.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSettings>
#include <QtQml/QQmlExtensionPlugin>
#include <QtTest>

#include <QCoro/QCoroTask>

// Links the statically built media QML module, so the component's types resolve.
Q_IMPORT_QML_PLUGIN(Quenda_MediaPlugin)

using namespace pos;
using test::PictureServer;

namespace {

// Given to every view. The cache keeps pictures per server key and address, so a different key
// means a separate fetch.
const QString serverKey = QStringLiteral("https://bo.example/|1");

// Reads the view's status property as an int, to compare with CachedArticleImageState values.
int statusOf(QQuickItem *view)
{
    return view->property("status").toInt();
}

} // namespace

class TestCachedArticleImage : public QObject
{
    Q_OBJECT

    PictureServer m_server;
    QQmlEngine m_engine;
    std::unique_ptr<QQmlComponent> m_component;

    // Sets the properties before the component completes, so the view's first load already uses
    // the server address. Columns are 150 pixels apart, e.g. column 2 sits at x = 312. Returns
    // null if creation fails, which the caller checks.
    QQuickItem *createView(QQuickWindow &window, int column, const QString &path, const QString &description)
    {
        const QVariantMap properties = {{QStringLiteral("serverKey"), serverKey},
                                        {QStringLiteral("address"), m_server.address(path)},
                                        {QStringLiteral("description"), description},
                                        {QStringLiteral("x"), 12 + column * 150},
                                        {QStringLiteral("y"), 12},
                                        {QStringLiteral("width"), 138},
                                        {QStringLiteral("height"), 130}};
        auto *view = qobject_cast<QQuickItem *>(m_component->createWithInitialProperties(properties));
        if (view) {
            view->setParentItem(window.contentItem());
        }
        return view;
    }

private Q_SLOTS:
    // The order matters. The collector goes in first, so later warnings are caught. Settings and
    // the shared cache are emptied, so no earlier picture is served from memory or disk. Every
    // path is scripted before any view asks for it.
    void initTestCase()
    {
        test::MessageCollector::install();
        QSettings().clear();
        PosApplication::loadBundledFonts();
        ProductImageCache::shared().clearAll();
        QVERIFY(m_server.listen());
        // The 60 s delay keeps /slow.png loading for the whole test. /cafe.png answers after 200
        // ms and /late.png after 400 ms. /page.png has a non-image type, and /broken.png has bytes
        // that don't decode.
        m_server.serve(QStringLiteral("/slow.png"), {200, "image/png", test::pngPicture(QColor("#ef6c00")), 60000});
        m_server.serve(QStringLiteral("/cafe.png"), {200, "image/png", test::pngPicture(QColor("#00897b")), 200});
        m_server.serve(QStringLiteral("/page.png"), {200, "text/html", "<html></html>", 0});
        m_server.serve(QStringLiteral("/broken.png"), {200, "image/png", "not a picture", 0});
        m_server.serve(QStringLiteral("/late.png"), {200, "image/png", test::pngPicture(QColor("#5e35b1")), 400});
        m_engine.addImportPath(QStringLiteral("qrc:/"));
        m_component = std::make_unique<QQmlComponent>(&m_engine,
                                                      QUrl(QStringLiteral("qrc:/Quenda/Media/CachedArticleImage.qml")));
        // Prints the QML errors if the component could not be loaded.
        QVERIFY2(m_component->isReady(), qPrintable(m_component->errorString()));
    }

    // Any warning the collector gathered during the run fails the test, with all of them listed.
    void cleanupTestCase()
    {
        const QStringList warnings = test::MessageCollector::warnings();
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
    }

    void views()
    {
        QQuickWindow window;
        window.resize(624, 154);
        window.setColor(Qt::white);
        QQuickItem *loading = createView(window, 0, QStringLiteral("/slow.png"), QStringLiteral("Bica"));
        QQuickItem *ready = createView(window, 1, QStringLiteral("/cafe.png"),
                                       QStringLiteral("Tosta mista com queijo, fiambre, tomate e orégãos"));
        QQuickItem *refused = createView(window, 2, QStringLiteral("/page.png"), QStringLiteral("Água"));
        QQuickItem *unreadable = createView(window, 3, QStringLiteral("/broken.png"), QStringLiteral("Bolo"));
        // Every view is already Loading straight after creation, before the window is even shown.
        const QList<QQuickItem *> all = {loading, ready, refused, unreadable};
        for (QQuickItem *view : all) {
            QVERIFY(view);
            QCOMPARE(statusOf(view), int(CachedArticleImageState::Loading));
        }
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // QTRY polls until the default timeout, which covers the 200 ms delay and the decoding.
        QTRY_COMPARE(statusOf(ready), int(CachedArticleImageState::Ready));
        QTRY_COMPARE(statusOf(refused), int(CachedArticleImageState::Failed));
        QTRY_COMPARE(statusOf(unreadable), int(CachedArticleImageState::Failed));
        // Checked only after the others have settled: the 60 s delay keeps this view loading.
        QCOMPARE(statusOf(loading), int(CachedArticleImageState::Loading));

        // True only if a child with that object name exists and is visible.
        const auto shows = [](QQuickItem *view, const char *name) {
            QQuickItem *item = test::findItem(view, QLatin1String(name));
            return item && item->isVisible();
        };
        // The crossed flag tells a refused or unreadable picture from one still loading.
        const auto crossed = [](QQuickItem *view) {
            return test::findItem(view, QStringLiteral("pictureSign"))->property("crossed").toBool();
        };
        // Loading shows an uncrossed sign, failure shows a crossed one, and success shows the
        // picture alone.
        QVERIFY(shows(loading, "pictureSign") && !crossed(loading) && !shows(loading, "picture"));
        QVERIFY(shows(ready, "picture") && !shows(ready, "pictureSign"));
        QVERIFY(shows(refused, "pictureSign") && crossed(refused) && !shows(refused, "picture"));
        QVERIFY(shows(unreadable, "pictureSign") && crossed(unreadable));
        // The long description must wrap to two lines and be elided within the 138 pixel wide
        // view.
        QQuickItem *longText = test::findItem(ready, QStringLiteral("description"));
        QVERIFY(longText->property("truncated").toBool());
        QCOMPARE(longText->property("lineCount").toInt(), 2);
        QVERIFY(test::saveScreenshot(&window, QStringLiteral("media_cached_article_image")));

        // A picture already in memory is shown at once (decoded already, without waiting for a turn of
        // the event loop); another server key is a picture of its own.
        refused->setProperty("address", m_server.address(QStringLiteral("/cafe.png")));
        // Compared without QTRY: the bytes of /cafe.png are already held under the same server
        // key.
        QCOMPARE(statusOf(refused), int(CachedArticleImageState::Ready));
        // Still one request, so the cache supplied the picture, not the server.
        QCOMPARE(m_server.requests().count(QStringLiteral("/cafe.png")), 1);
        // The same address under another key is not held, so the view goes back to Loading.
        refused->setProperty("serverKey", QStringLiteral("https://bo.example/|2"));
        QCOMPARE(statusOf(refused), int(CachedArticleImageState::Loading));
        QTRY_COMPARE(statusOf(refused), int(CachedArticleImageState::Ready));
        // A second request, made for the new key.
        QCOMPARE(m_server.requests().count(QStringLiteral("/cafe.png")), 2);

        // Replaced while loading: the late picture arrives but the view keeps the outcome of its new address.
        ready->setProperty("address", m_server.address(QStringLiteral("/late.png")));
        // /late.png is not held yet, so a request with a 400 ms delay starts.
        QCOMPARE(statusOf(ready), int(CachedArticleImageState::Loading));
        // Switched before that answer arrives. /page.png is refused because of its text/html type.
        ready->setProperty("address", m_server.address(QStringLiteral("/page.png")));
        QTRY_COMPARE(statusOf(ready), int(CachedArticleImageState::Failed));
        // The cache joins this wait to the load already running, so the server still sees
        // /late.png only once.
        const QByteArray late =
            QCoro::waitFor(ProductImageCache::shared().load(serverKey, m_server.address(QStringLiteral("/late.png"))));
        QVERIFY(!late.isEmpty());
        QCOMPARE(m_server.requests().count(QStringLiteral("/late.png")), 1);
        // The view waited on the same load and was told when this wait was: deliver that to it.
        QCoreApplication::sendPostedEvents();
        // The stale result has now been delivered, yet the view keeps its /page.png failure.
        QCOMPARE(statusOf(ready), int(CachedArticleImageState::Failed));
        QVERIFY(test::saveScreenshot(&window, QStringLiteral("media_cached_article_image_changed")));
    }
};

QTEST_MAIN(TestCachedArticleImage)
#include "tst_cached_article_image.moc"
