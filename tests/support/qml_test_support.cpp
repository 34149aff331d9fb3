#include "qml_test_support.h"

#include "pos_application.h"

#include <QDir>
#include <QMutex>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>

namespace pos::test {

namespace {
QMutex mutex;
QStringList collected;
QtMessageHandler previous = nullptr;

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
    if (!previous) {
        previous = qInstallMessageHandler(collect);
    }
}

QStringList MessageCollector::warnings()
{
    const QMutexLocker lock(&mutex);
    return collected;
}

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
    return findItems(root, name).value(0);
}

bool saveScreenshot(QQuickWindow *window, const QString &name)
{
    const QString dir = QStringLiteral(QUENDA_BINARY_DIR "/screenshots");
    QDir().mkpath(dir);
    return window->grabWindow().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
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

} // namespace pos::test
