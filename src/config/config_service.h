#pragma once

#include "config/app_config.h"

#include <optional>

namespace pos {

// Loads and saves the configuration record as one JSON text under the preferences key "app_config".
// There is no cache: every reader loads it again, so a saved change applies at the next read.
class ConfigService
{
public:
    static constexpr auto kKey = "app_config";

    // Nothing when no record is stored or the stored text is not a JSON object; never an error.
    static std::optional<AppConfig> load();
    static void save(const AppConfig &config);
    static void selectApi(const QString &id);
};

} // namespace pos
