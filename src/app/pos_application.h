#pragma once

#include <QObject>
#include <QtQmlIntegration>

namespace pos {

// The root application's state: start-up work behind the splash, then the ready flag that swaps the
// splash for the start-up screen. The splash stays at least kMinimumSplashMs.
class PosApplication : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)
    Q_PROPERTY(QString version READ version CONSTANT)
    // The process-wide expired-session reaction; the root view shows its warning and resets the stack.
    Q_PROPERTY(QObject *sessionNavigation READ sessionNavigation CONSTANT)

public:
    static constexpr int kMinimumSplashMs = 3000;

    explicit PosApplication(QObject *parent = nullptr);

    bool ready() const { return m_ready; }
    QString version() const;
    QObject *sessionNavigation() const;

    // Loads the translation assets and the configured language (or follows the device when either fails),
    // then waits for the splash time and sets ready. Runs once.
    Q_INVOKABLE void start();

    // The language the configuration names, or the device's when there is none.
    static void loadConfiguredLocale();
    // Roboto Regular and Medium from the program's resources, as the application font.
    static void loadBundledFonts();

Q_SIGNALS:
    void readyChanged();

private:
    bool m_started = false;
    bool m_ready = false;
    int m_splashMs = kMinimumSplashMs;
};

} // namespace pos
