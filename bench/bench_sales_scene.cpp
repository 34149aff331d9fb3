// The sales screen in a QML scene with a large layout: 5,000 articles in 50 families, each showing one of
// 64 pictures served on loopback and loaded into the picture cache beforehand, and as many articles in
// 50 more families without pictures. What switching category and turning the article page cost, as
// frames of a 60 Hz display, measured from the tap until the scene has been rendered again: with
// pictures against the same with text-only buttons, and against an empty frame, all in the same run.
// Every wait is on the window's signal in an event loop. Also the process's resident memory after
// loading the layout, after caching the pictures, with the scene shown and after every picture page
// has been shown once, with the decoded pictures the cache holds (beside its 64 picture files in memory).
#include "bench_measures.h"
#include "media/product_image_cache.h"
#include "picture_server.h"
#include "workspace/classic_catalog_state.h"
#include "workspace/classic_layout_repository.h"
#include "workspace/classic_workspace_state.h"

#include <QBuffer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QElapsedTimer>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cstdio>
#include <vector>

Q_IMPORT_QML_PLUGIN(Quenda_AppPlugin)
Q_IMPORT_QML_PLUGIN(Quenda_LocalePlugin)
Q_IMPORT_QML_PLUGIN(Quenda_MediaPlugin)
Q_IMPORT_QML_PLUGIN(Quenda_WorkspacePlugin)

using namespace pos;
using pos::test::PictureServer;

namespace {

constexpr int families = 50; // with pictures; as many again without
constexpr int articlesPerFamily = 100;
constexpr double frameMs = 1000.0 / 60.0;

QString familyCode(int family)
{
    return QStringLiteral("%1").arg(family, 3, 10, QLatin1Char('0'));
}

// Families 0 to 49: every article shows one of the given pictures, in turn. Families 50 to 99: the same
// articles without pictures.
ClassicLayout bigLayout(const QStringList &pictures)
{
    ClassicLayout layout;
    for (int f = 0; f < 2 * families; ++f) {
        const QString code = familyCode(f);
        layout.categories.append(ClassicCategory{code, QStringLiteral("Família %1").arg(f)});
        for (int a = 0; a < articlesPerFamily; ++a) {
            const QString reference = QStringLiteral("A%1_%2").arg(f).arg(a);
            std::optional<QUrl> picture;
            if (f < families) {
                picture = QUrl(pictures.at((f * articlesPerFamily + a) % pictures.size()));
            }
            layout.articles.append(
                ClassicArticle{reference, QStringLiteral("Artigo %1 da família %2").arg(a).arg(f), code, picture});
        }
    }
    return layout;
}

double residentMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
        }
    }
    return -1;
}

// Runs an event loop until the signal or two seconds; false on the time-out.
template<typename Sender, typename Signal>
bool waitFor(Sender *sender, Signal signal)
{
    QEventLoop loop;
    bool arrived = false;
    QObject::connect(sender, signal, &loop, [&] {
        arrived = true;
        loop.quit();
    });
    QTimer::singleShot(2000, &loop, &QEventLoop::quit);
    loop.exec();
    return arrived;
}

// Milliseconds from the change until the window has rendered a frame after it.
template<typename Change>
double renderAfter(QQuickWindow *window, Change change)
{
    QElapsedTimer clock;
    clock.start();
    change();
    window->requestUpdate();
    if (!waitFor(window, &QQuickWindow::afterRendering)) {
        qFatal("no frame rendered");
    }
    return double(clock.nsecsElapsed()) / 1e6;
}

void printMeasure(const char *name, const std::vector<double> &times, double base, double textOnly)
{
    const double ms = bench::median(times);
    std::printf("%-34s %6.2f ms = %.2f frames, %6.2f x empty frame", name, ms, ms / frameMs, ms / base);
    if (textOnly > 0) {
        std::printf(", %.2f x text-only", ms / textOnly);
    }
    std::printf("\n");
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QML_DISABLE_DISK_CACHE", "1");
    QGuiApplication app(argc, argv);
    QGuiApplication::setOrganizationName(QStringLiteral("QuendaBench"));
    const double startMiB = residentMiB();

    ClassicWorkspaceState workspace;
    GlobalData session;
    session.caminho = QStringLiteral("bench.invalid");
    session.empresa = QStringLiteral("01");
    session.utilizador = QStringLiteral("bench");
    workspace.setSession(session);
    workspace.setTerminal(PosTerminal::restaurante);
    // 64 pictures (256 x 256 PNG), as many as the picture cache holds in memory; the articles show them.
    PictureServer pictures;
    if (!pictures.listen()) {
        qFatal("no picture server");
    }
    QStringList addresses;
    for (int i = 0; i < 64; ++i) {
        QImage picture(256, 256, QImage::Format_RGB32);
        picture.fill(QColor::fromHsv((i * 37) % 360, 160, 200));
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        const QString path = QStringLiteral("/p%1.png").arg(i);
        pictures.serve(path, PictureServer::Answer{200, "image/png", png, 0});
        addresses.append(pictures.address(path));
    }
    workspace.catalog()->setLayout(bigLayout(addresses));
    const double layoutMiB = residentMiB();
    for (const QString &address : std::as_const(addresses)) {
        QString key = workspace.serverKey();
        QString picture = address;
        QCoro::waitFor(ProductImageCache::shared().load(key, picture));
    }
    const double picturesMiB = residentMiB();

    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.setInitialProperties({{QStringLiteral("workspace"), QVariant::fromValue(&workspace)}});
    engine.loadData("import QtQuick\nimport QtQuick.Window\nimport Quenda.Workspace\n"
                    "Window { id: w; required property var workspace; width: 970; height: 600; visible: true\n"
                    "  ClassicPosScreen { anchors.fill: parent; workspace: w.workspace } }");
    if (engine.rootObjects().isEmpty()) {
        qFatal("the scene did not load");
    }
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    if (!QTest::qWaitForWindowExposed(window)) {
        qFatal("the scene was not shown");
    }
    renderAfter(window, [] {});
    const double sceneMiB = residentMiB();
    ProductImageCache &cache = ProductImageCache::shared();

    // Every page of the picture families once, the first visits also timed (pictures not decoded yet
    // are drawn when their decoding ends); then until every picture is held decoded.
    std::vector<double> firstCategory, firstPage;
    for (int f = 0; f < families; ++f) {
        firstCategory.push_back(renderAfter(window, [&] { workspace.catalog()->selectCategory(familyCode(f)); }));
        for (int p = 1; p < workspace.catalog()->articlePages(); ++p) {
            firstPage.push_back(renderAfter(window, [&] { workspace.catalog()->activateArticleSlot(1); }));
        }
    }
    QElapsedTimer decoding;
    decoding.start();
    while (cache.heldPictureCount() < addresses.size() && decoding.elapsed() < 10000) {
        renderAfter(window, [] {});
    }
    const double shownMiB = residentMiB();

    // Switches between picture families, then between text-only families, so that every switch of a
    // measure changes articles of the same kind; an empty frame between them.
    std::vector<double> idle, category, page, textCategory, textPage;
    for (int firstFamily : {0, families}) {
        std::vector<double> &categoryTimes = firstFamily == 0 ? category : textCategory;
        std::vector<double> &pageTimes = firstFamily == 0 ? page : textPage;
        for (int round = 0; round < 40; ++round) {
            const QString code = familyCode(firstFamily + (round * 7) % families);
            idle.push_back(renderAfter(window, [] {}));
            categoryTimes.push_back(renderAfter(window, [&] { workspace.catalog()->selectCategory(code); }));
            // The second slot pages forward while there is more than one page.
            pageTimes.push_back(renderAfter(window, [&] { workspace.catalog()->activateArticleSlot(1); }));
        }
    }

    const double base = bench::median(idle);
    const double textCategoryMs = bench::median(textCategory);
    const double textPageMs = bench::median(textPage);
    std::printf("layout                             %d families x %d articles with pictures, as many without\n",
                families, articlesPerFamily);
    std::printf("empty frame                        %6.2f ms\n", base);
    printMeasure("switch category, text-only", textCategory, base, 0);
    printMeasure("switch category, 64 pictures", category, base, textCategoryMs);
    printMeasure("turn article page, text-only", textPage, base, 0);
    printMeasure("turn article page, 64 pictures", page, base, textPageMs);
    printMeasure("first switch to a category", firstCategory, base, textCategoryMs);
    printMeasure("first turn of a page", firstPage, base, textPageMs);
    std::printf("resident memory                    start %.1f MiB, layout loaded %.1f MiB, 64 cached pictures "
                "%.1f MiB, scene shown %.1f MiB, every page shown %.1f MiB\n",
                startMiB, layoutMiB, picturesMiB, sceneMiB, shownMiB);
    std::printf("picture cache                      %d pictures in memory as files; %lld decoded, %.1f MiB "
                "(budget %.1f MiB)\n",
                int(addresses.size()), qlonglong(cache.heldPictureCount()),
                double(cache.heldPictureBytes()) / 1048576.0, double(cache.decodedBudget()) / 1048576.0);
    return 0;
}
