// The sales screen in a QML scene with a large layout (5,000 articles in 50 families, each showing one of
// 64 pictures served on loopback and loaded into the picture cache beforehand): what switching category
// and turning the article page cost, as frames of a 60 Hz display, measured from the tap until the scene
// has been rendered again, against an empty frame rendered in the same run. Also the process's resident
// memory after loading the layout, after caching the pictures and with the scene shown.
#include "bench_measures.h"
#include "media/product_image_cache.h"
#include "picture_server.h"
#include "workspace/classic_catalog_state.h"
#include "workspace/classic_layout_repository.h"
#include "workspace/classic_workspace_state.h"

#include <QBuffer>

#include <QFile>
#include <QGuiApplication>
#include <QElapsedTimer>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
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

constexpr int families = 50;
constexpr int articlesPerFamily = 100;
constexpr double frameMs = 1000.0 / 60.0;

// Every article shows one of the given pictures, in turn.
ClassicLayout bigLayout(const QStringList &pictures)
{
    ClassicLayout layout;
    for (int f = 0; f < families; ++f) {
        const QString code = QStringLiteral("%1").arg(f, 2, 10, QLatin1Char('0'));
        layout.categories.append(ClassicCategory{code, QStringLiteral("Família %1").arg(f)});
        for (int a = 0; a < articlesPerFamily; ++a) {
            const QString reference = QStringLiteral("A%1_%2").arg(f).arg(a);
            layout.articles.append(ClassicArticle{reference, QStringLiteral("Artigo %1 da família %2").arg(a).arg(f), code,
                                                  pictures.at((f * articlesPerFamily + a) % pictures.size())});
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

// Milliseconds from the change until the window has rendered a frame after it.
template<typename Change>
double renderAfter(QQuickWindow *window, Change change)
{
    QElapsedTimer clock;
    clock.start();
    change();
    window->requestUpdate();
    bool rendered = false;
    const auto connection = QObject::connect(window, &QQuickWindow::afterRendering, window, [&rendered] { rendered = true; });
    while (!rendered && clock.elapsed() < 2000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    QObject::disconnect(connection);
    return double(clock.nsecsElapsed()) / 1e6;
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
    QTest::qWait(300);
    const double sceneMiB = residentMiB();


    std::vector<double> idle, category, page;
    for (int round = 0; round < 40; ++round) {
        idle.push_back(renderAfter(window, [] {}));
        const QString code = QStringLiteral("%1").arg((round * 7) % families, 2, 10, QLatin1Char('0'));
        category.push_back(renderAfter(window, [&] { workspace.catalog()->selectCategory(code); }));
        // The second slot pages forward while there is more than one page.
        page.push_back(renderAfter(window, [&] { workspace.catalog()->activateArticleSlot(1); }));
    }

    const double base = bench::median(idle);
    std::printf("layout                          %d families x %d articles\n", families, articlesPerFamily);
    std::printf("empty frame (baseline)          %.2f ms\n", base);
    std::printf("switch category                 %.2f ms = %.2f frames, %.2f x baseline\n", bench::median(category),
                bench::median(category) / frameMs, bench::median(category) / base);
    std::printf("turn article page               %.2f ms = %.2f frames, %.2f x baseline\n", bench::median(page),
                bench::median(page) / frameMs, bench::median(page) / base);
    std::printf("resident memory                 start %.1f MiB, layout loaded %.1f MiB, 64 cached pictures "
                "%.1f MiB, scene shown %.1f MiB\n",
                startMiB, layoutMiB, picturesMiB, sceneMiB);
    return 0;
}
