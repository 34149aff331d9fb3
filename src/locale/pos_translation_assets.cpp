/*
 * Holds the optional translation and language-name tables in a process-wide store and answers
 * lookups from them. load replaces the store with whatever both files hold. text finds a group's
 * key for a translation code and falls back to its language. languageName finds a label, falling
 * back to the language and then to en. While a file has not been loaded, lookups that depend on it
 * give nothing.
 */
#include "locale/pos_translation_assets.h"

#include "locale/json_text.h"
#include "locale/pos_locale_catalog.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace pos {

namespace {

using Table = QHash<QString, QString>;
struct Assets
{
    QHash<QString, QHash<QString, Table>> translations; // code -> group -> key -> text
    QHash<QString, Table> languageNames;                // code -> configured code -> label
};

Assets &assets()
{
    static Assets instance;
    return instance;
}

Table textTable(const QJsonObject &object)
{
    Table table;
    for (auto it = object.begin(); it != object.end(); ++it) {
        table.insert(it.key(), jsonText(it.value()));
    }
    return table;
}

// Gives nothing when the file cannot be opened, does not parse, or holds something other than an
// object at its top level.
std::optional<QJsonObject> readObject(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    return document.object();
}

} // namespace

// Clearing first means a load never merges with an earlier one. A code whose value is not an
// object contributes nothing, and a group that is not an object becomes an empty table.
bool PosTranslationAssets::load(const QString &directory)
{
    clear();
    const auto translations = readObject(directory + QStringLiteral("/pos_translations.json"));
    const auto names = readObject(directory + QStringLiteral("/pos_language_names.json"));
    if (translations) {
        for (auto code = translations->begin(); code != translations->end(); ++code) {
            const QJsonObject groups = code.value().toObject();
            for (auto group = groups.begin(); group != groups.end(); ++group) {
                assets().translations[code.key()].insert(group.key(), textTable(group.value().toObject()));
            }
        }
    }
    if (names) {
        for (auto code = names->begin(); code != names->end(); ++code) {
            assets().languageNames.insert(code.key(), textTable(code.value().toObject()));
        }
    }
    // True only when both files were read; the texts of a single readable file stay loaded either
    // way.
    return translations && names;
}

void PosTranslationAssets::clear()
{
    assets() = Assets{};
}

std::optional<QString> PosTranslationAssets::text(const QString &code, const QString &group, const QString &key)
{
    // When the full translation code has no entry, or has no such group, the part before its first
    // hyphen is tried instead, so de-CH without ui falls back to de. There is no fallback to en
    // here.
    const QString translation = PosLocaleCatalog::translationCode(code);
    const auto &all = assets().translations;
    auto groups = all.constFind(translation);
    if (groups == all.constEnd() || !groups->contains(group)) {
        groups = all.constFind(translation.section(QLatin1Char('-'), 0, 0));
        if (groups == all.constEnd()) {
            return std::nullopt;
        }
    }
    const auto table = groups->constFind(group);
    if (table == groups->constEnd()) {
        return std::nullopt;
    }
    const auto text = table->constFind(key);
    if (text == table->constEnd()) {
        return std::nullopt;
    }
    return *text;
}

std::optional<QString> PosTranslationAssets::languageName(const QString &code, const QString &configuredCode)
{
    const QString translation = PosLocaleCatalog::translationCode(code);
    const auto &all = assets().languageNames;
    // The first of the full code, its language and en whose table holds the configured code wins,
    // even when that label is empty.
    for (const QString &candidate :
         {translation, translation.section(QLatin1Char('-'), 0, 0), QStringLiteral("en")}) {
        const auto table = all.constFind(candidate);
        if (table != all.constEnd()) {
            const auto label = table->constFind(configuredCode);
            if (label != table->constEnd()) {
                return *label;
            }
        }
    }
    return std::nullopt;
}

} // namespace pos
