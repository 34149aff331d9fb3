/*
 * Keeps the application's locale in a process-wide singleton shared with QML, either a configured
 * catalogue code or the device locale. useConfiguredCode and followDevice switch between the two
 * and call publish, which drops the cached text object, sets Qt's default locale and emits
 * configuredCodeChanged. textObject rebuilds that object lazily from the active locale. Tests can
 * replace the device locale through a static override.
 */
#include "locale/pos_locale_controller.h"

#include <QQmlEngine>

namespace pos {

namespace {
std::optional<PosLocale> &deviceOverride()
{
    // One override for the whole process, read by every controller.
    static std::optional<PosLocale> locale;
    return locale;
}
} // namespace

PosTextQml::PosTextQml(PosText text, QObject *parent)
    : QObject(parent)
    , m_text(std::move(text))
{
}

PosLocaleController::PosLocaleController(QObject *parent)
    : QObject(parent)
{
}

PosLocaleController *PosLocaleController::instance()
{
    // Created on first use with no parent and kept for the life of the process.
    static PosLocaleController *controller = new PosLocaleController();
    return controller;
}

PosLocaleController *PosLocaleController::create(QQmlEngine *, QJSEngine *)
{
    PosLocaleController *controller = instance();
    // Keeps the QML engine from deleting the shared controller.
    QQmlEngine::setObjectOwnership(controller, QQmlEngine::CppOwnership);
    return controller;
}

PosLocale PosLocaleController::deviceLocale()
{
    if (deviceOverride()) {
        return *deviceOverride();
    }
    return PosLocaleCatalog::fromQLocale(QLocale::system());
}

void PosLocaleController::setDeviceLocaleForTesting(std::optional<PosLocale> locale)
{
    deviceOverride() = std::move(locale);
}

PosLocale PosLocaleController::activeLocale() const
{
    return m_current.value_or(deviceLocale());
}

PosLocaleDefinition PosLocaleController::activeDefinition() const
{
    if (m_configuredCode) {
        return PosLocaleCatalog::resolve(*m_configuredCode);
    }
    return PosLocaleCatalog::resolveLocale(deviceLocale());
}

PosTextQml *PosLocaleController::textObject()
{
    if (!m_text) {
        m_text = new PosTextQml(PosText(activeLocale(), configuredCode()), this);
    }
    return m_text;
}

void PosLocaleController::useConfiguredCode(const QString &code)
{
    const PosLocaleDefinition definition = PosLocaleCatalog::resolve(code);
    // A code resolving to the current choice changes nothing and emits no signal.
    if (m_configuredCode == definition.code && m_current == definition.locale) {
        return;
    }
    m_current = definition.locale;
    m_configuredCode = definition.code;
    publish();
}

void PosLocaleController::followDevice()
{
    if (!m_configuredCode && !m_current) {
        return;
    }
    m_current.reset();
    m_configuredCode.reset();
    publish();
}

void PosLocaleController::publish()
{
    if (m_text) {
        // The old object is destroyed once control returns to the event loop; the next textObject
        // call builds one for the new locale.
        m_text->deleteLater();
        m_text = nullptr;
    }
    QLocale::setDefault(activeLocale().toQLocale());
    Q_EMIT configuredCodeChanged();
}

} // namespace pos
