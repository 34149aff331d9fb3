#include "app/pos_application.h"

#include "config/config_service.h"
#include "locale/pos_locale_controller.h"
#include "locale/pos_translation_assets.h"
#include "soap/pos_session_navigation.h"

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <QDebug>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>

namespace pos {

PosApplication::PosApplication(QObject *parent)
    : QObject(parent)
{
    // Developers and tests may shorten the splash; it never drops below what the operator sees normally
    // unless explicitly asked for through the environment.
    bool ok = false;
    const int override = qEnvironmentVariableIntValue("QUENDA_SPLASH_MS", &ok);
    if (ok && override >= 0) {
        m_splashMs = override;
    }
}

QString PosApplication::version() const
{
    return QStringLiteral("v1.2.64+106");
}

QObject *PosApplication::sessionNavigation() const
{
    return PosSessionNavigation::instance();
}

void PosApplication::loadBundledFonts()
{
    for (const char *font : {":/assets/Roboto-Regular.ttf", ":/assets/Roboto-Medium.ttf"}) {
        if (QFontDatabase::addApplicationFont(QLatin1String(font)) < 0) {
            qWarning("font %s could not be loaded", font);
        }
    }
    QGuiApplication::setFont(QFont(QStringLiteral("Roboto")));
}

void PosApplication::loadConfiguredLocale()
{
    if (const auto config = ConfigService::load()) {
        PosLocaleController::instance()->useConfiguredCode(config->speechLocale);
    } else {
        PosLocaleController::instance()->followDevice();
    }
}

void PosApplication::start()
{
    if (m_started) {
        return;
    }
    m_started = true;
    QPointer<PosApplication> self(this);
    [](QPointer<PosApplication> self) -> QCoro::Task<void> {
        try {
            if (!PosTranslationAssets::load()) {
                qDebug() << "translation assets missing or unreadable; built-in texts only";
                PosLocaleController::instance()->followDevice();
            } else {
                loadConfiguredLocale();
            }
        } catch (const std::exception &error) {
            qDebug() << "configured language not applied:" << error.what();
            PosLocaleController::instance()->followDevice();
        }
        if (!self) {
            co_return;
        }
        // Let the splash's first frame reach the screen before counting its time.
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        if (!self) {
            co_return;
        }
        {
            // Coarse timers may fire up to 5 % early; the splash's minimum is a promise, so use a precise one.
            QTimer splashTimer;
            splashTimer.setTimerType(Qt::PreciseTimer);
            splashTimer.setSingleShot(true);
            splashTimer.setInterval(self->m_splashMs);
            splashTimer.start();
            co_await splashTimer;
        }
        if (self && !self->m_ready) {
            self->m_ready = true;
            Q_EMIT self->readyChanged();
        }
    }(self);
}

} // namespace pos
