#pragma once

#include <QHash>
#include <QString>
#include <optional>

namespace pos {

// Optional translation files shipped with the program:
//   assets/pos_translations.json    {translation code: {group: {key: text}}}
//   assets/pos_language_names.json  {translation code: {configured code: label}}
// Both start empty and stay empty when a file is missing or not a JSON object.
class PosTranslationAssets
{
public:
    // Loads both files from the program's resources (or the given folder, for tests).
    // Returns false when a file is missing or unreadable; what could be read is kept.
    static bool load(const QString &directory = QStringLiteral(":/assets"));
    static void clear();

    static std::optional<QString> text(const QString &code, const QString &group, const QString &key);
    static std::optional<QString> languageName(const QString &code, const QString &configuredCode);
};

} // namespace pos
