/*
 * Keeps the record as one JSON string in QSettings under kKey and parses it again on each load.
 * selectApi is a load, modify and save of that same entry.
 */
#include "config/config_service.h"

#include <QJsonDocument>
#include <QSettings>

namespace pos {

std::optional<AppConfig> ConfigService::load()
{
    const QString text = QSettings().value(QLatin1String(kKey)).toString();
    if (text.trimmed().isEmpty()) {
        return std::nullopt;
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    // Malformed text or a top-level value that is not an object reads as no record.
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    return AppConfig::fromJson(document.object());
}

void ConfigService::save(const AppConfig &config)
{
    QSettings settings;
    settings.setValue(QLatin1String(kKey), QString::fromUtf8(config.toJsonText()));
    // Flushed at once rather than when settings is destroyed.
    settings.sync();
}

void ConfigService::selectApi(const QString &id)
{
    if (const auto config = load()) {
        save(config->useApi(id));
    }
}

} // namespace pos
