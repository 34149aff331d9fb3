/*
 * Helpers for QML screen tests. They provide a process-wide message handler that keeps warnings,
 * searches of the visual item tree by object name, screenshots, a wait until transitions and
 * loading have finished, real mouse clicks, and loading and driving the application's main window.
 * The collected messages and the previous handler are globals, shared by every test in the process
 * and guarded by one mutex.
 */
#include "qml_test_support.h"

#include "app/pos_application.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSet>
#include <QTest>

#include <algorithm>

namespace pos::test {

namespace {
// Guards collected, because Qt may call the handler from any thread.
QMutex mutex;
QStringList collected;
QtMessageHandler previous = nullptr;

// Keeps warning, critical and fatal texts, then forwards every message to the previous handler so
// it still shows in the usual output.
void collect(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if ((type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg)
        && !message.contains(QLatin1String("XDG_RUNTIME_DIR"))) {
        const QMutexLocker lock(&mutex);
        collected.append(message);
    }
    if (previous) {
        previous(type, context, message);
    }
}
} // namespace

void MessageCollector::install()
{
    // Once previous is set, later calls leave the handler chain unchanged.
    if (!previous) {
        previous = qInstallMessageHandler(collect);
    }
}

QStringList MessageCollector::warnings()
{
    const QMutexLocker lock(&mutex);
    // Returns a copy, so messages logged later do not change a list already returned.
    return collected;
}

// Walks depth-first: each matching child comes before its own descendants, and root itself is
// never tested. The result is empty for a null root.
QList<QQuickItem *> findItems(QQuickItem *root, const QString &name)
{
    QList<QQuickItem *> found;
    if (!root) {
        return found;
    }
    for (QQuickItem *child : root->childItems()) {
        if (child->objectName() == name) {
            found.append(child);
        }
        found.append(findItems(child, name));
    }
    return found;
}

QQuickItem *findItem(QQuickItem *root, const QString &name)
{
    // value(0) gives nullptr when nothing matches.
    return findItems(root, name).value(0);
}

bool saveScreenshot(QQuickWindow *window, const QString &name)
{
    const QString path = QStringLiteral(QUENDA_BINARY_DIR "/screenshots/") + name + QStringLiteral(".png");
    // Creates any folders that name contains, such as "payment" in "payment/screen".
    QDir().mkpath(QFileInfo(path).absolutePath());
    return window->grabWindow().save(path);
}

namespace {

// Every object of the window: the object tree and the visual tree (pushed screens and popup items
// need not be object children of what shows them).
void collectObjects(QObject *object, QSet<QObject *> &seen)
{
    // seen stops revisits, because an item can be reached both as an object child and as a visual
    // child.
    if (!object || seen.contains(object)) {
        return;
    }
    seen.insert(object);
    for (QObject *child : object->children()) {
        collectObjects(child, seen);
    }
    if (auto *item = qobject_cast<QQuickItem *>(object)) {
        for (QQuickItem *child : item->childItems()) {
            collectObjects(child, seen);
        }
    }
}

bool stillMoving(QObject *object)
{
    constexpr int loading = 2; // Loader.Loading and Image.Loading
    if (object->inherits("QQuickStackView")) {
        return object->property("busy").toBool();
    }
    if (object->inherits("QQuickPopup")) {
        // A popup in transition has visible and opened out of step, whether it is opening or
        // closing.
        return object->property("visible").toBool() != object->property("opened").toBool();
    }
    if (object->inherits("QQuickLoader") || object->inherits("QQuickImageBase")) {
        return object->property("status").toInt() == loading;
    }
    return false;
}

} // namespace

bool waitUntilSettled(QQuickWindow *window, int timeoutMs)
{
    // qWaitFor processes events between checks and re-runs the lambda, so the object set is
    // collected anew each time and includes anything created during the wait.
    return QTest::qWaitFor(
        [window] {
            QSet<QObject *> objects;
            collectObjects(window, objects);
            // The content item is walked separately, since items under it need not be object
            // children of the window.
            collectObjects(window->contentItem(), objects);
            return std::none_of(objects.cbegin(), objects.cend(), stillMoving);
        },
        timeoutMs);
}

void clickCentre(QQuickWindow *window, QQuickItem *item)
{
    // Maps to scene coordinates, so the click lands where the item is drawn whatever its parents'
    // positions.
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
}

std::unique_ptr<QQmlApplicationEngine> loadMainWindow()
{
    PosApplication::loadBundledFonts();
    QQuickStyle::setStyle(QStringLiteral("Material"));
    auto engine = std::make_unique<QQmlApplicationEngine>();
    engine->addImportPath(QStringLiteral("qrc:/"));
    engine->load(QUrl(QStringLiteral("qrc:/Quenda/App/Main.qml")));
    return engine;
}

QQuickItem *currentScreen(QQuickWindow *window)
{
    const QObject *navigator = window->findChild<QObject *>(QStringLiteral("navigator"));
    // Null when no object named navigator exists in the window's object tree.
    return navigator ? navigator->property("currentItem").value<QQuickItem *>() : nullptr;
}

void pushRoute(QQuickWindow *window, const QString &route, const QVariantMap &properties)
{
    QObject *navigation = window->property("navigation").value<QObject *>();
    // Both arguments go as QVariant, which matches a QML function with untyped parameters. The
    // call's result is not checked.
    QMetaObject::invokeMethod(navigation, "push", Q_ARG(QVariant, route), Q_ARG(QVariant, properties));
}

} // namespace pos::test
