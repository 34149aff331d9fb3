#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>

class QQmlApplicationEngine;
class QQuickItem;
class QQuickWindow;

namespace pos::test {

// Collects every warning and critical message from the moment it is installed, so a screen test can
// fail on any QML warning. Messages about the missing XDG runtime folder are not the program's.
class MessageCollector
{
public:
    static void install();
    static QStringList warnings();
};

// Items by object name in the visual tree (delegates of views are not QObject children).
QQuickItem *findItem(QQuickItem *root, const QString &name);
QList<QQuickItem *> findItems(QQuickItem *root, const QString &name);

// Saves the window under <build>/screenshots/<name>.png (name may hold a folder: "payment/screen").
bool saveScreenshot(QQuickWindow *window, const QString &name);

// Waits until nothing on the window is still on its way: no stack view in a transition, no popup
// opening or closing, no loader or image still loading. False when that did not happen in time.
bool waitUntilSettled(QQuickWindow *window, int timeoutMs = 10000);

// A real left click in the middle of the item, wherever the scene has put it.
void clickCentre(QQuickWindow *window, QQuickItem *item);

// The screen on top of the root window's navigator.
QQuickItem *currentScreen(QQuickWindow *window);
// Asks the root window's navigator for a route, as a screen does.
void pushRoute(QQuickWindow *window, const QString &route, const QVariantMap &properties = {});

// The application's root window as the program loads it: bundled fonts, Material style, the
// compiled-in modules' import root.
std::unique_ptr<QQmlApplicationEngine> loadMainWindow();

} // namespace pos::test
