/*
 * Answers text lookups for one language state. The three text groups are read lazily from JSON
 * tables under a replaceable root, and each group is cached behind a mutex; group() builds every
 * table already merged over the pt_PT texts. PosText fixes a translation code when it is
 * constructed. Each lookup tries the loaded translation assets first, then the built-in tables
 * from regional down to Portuguese, and finally returns the key itself. ui and config texts then
 * get their {name} placeholders filled.
 */
#include "locale/pos_text.h"

#include "locale/pos_locale_controller.h"
#include "locale/pos_translation_assets.h"

#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QFileInfo>
#include <QMutex>

namespace pos {

namespace {

using Table = QHash<QString, QString>;

// One parsed file: its texts, and its keys in the order QJsonObject::keys gives them. The keys
// become the group's key list when the file is pt_PT.
struct LoadedTable
{
    Table texts;
    QStringList order;
};

// A file that cannot be opened gives no table. A file that opens but is not a JSON object gives an
// empty table, and values that are not strings become empty texts.
std::optional<LoadedTable> readTable(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
    LoadedTable table;
    for (auto it = object.begin(); it != object.end(); ++it) {
        table.texts.insert(it.key(), it.value().toString());
    }
    table.order = object.keys();
    return table;
}

// Tables of one group by name. A translation starts from the Portuguese (Portugal) table and replaces
// the keys it translates; a regional table (de_CH) starts from its language table (de) when there is one.
struct Group
{
    QHash<QString, Table> tables;
    QStringList keys;
};

// Process-wide. The mutex guards both root and groups, so setTableRoot and group() never
// interleave.
struct GroupCache
{
    QMutex mutex;
    QString root = QStringLiteral(":/texts");
    QHash<QString, Group> groups;
};

GroupCache &cache()
{
    static GroupCache instance;
    return instance;
}

// A group is built once per name and kept until setTableRoot clears the cache; the returned
// reference points into that cache.
const Group &group(const QString &name)
{
    GroupCache &c = cache();
    const QMutexLocker lock(&c.mutex);
    auto &groups = c.groups;
    auto found = groups.constFind(name);
    if (found != groups.constEnd()) {
        return *found;
    }
    Group result;
    const QString folder = c.root + QLatin1Char('/') + name;
    QHash<QString, LoadedTable> files;
    QDirIterator it(folder, {QStringLiteral("*.json")}, QDir::Files);
    while (it.hasNext()) {
        const QString path = it.next();
        if (auto table = readTable(path)) {
            files.insert(QFileInfo(path).completeBaseName(), *table);
        }
    }
    // Without a pt_PT file the base is empty: the group has no keys and no pt table, and each
    // table holds only its own texts.
    const LoadedTable base = files.value(QStringLiteral("pt_PT"));
    result.keys = base.order;
    for (auto file = files.constBegin(); file != files.constEnd(); ++file) {
        Table merged = base.texts;
        // For de_CH the language is de, so the table is pt_PT, then de, then de_CH, each later one
        // overwriting shared keys. pt_BR gets no middle step, and neither does a name without an
        // underscore.
        const QString language = file.key().section(QLatin1Char('_'), 0, 0);
        if (file.key().contains(QLatin1Char('_')) && language != QLatin1String("pt") && files.contains(language)) {
            merged.insert(files.value(language).texts);
        }
        merged.insert(file->texts);
        result.tables.insert(file.key(), merged);
    }
    // The pt name is an alias holding exactly the pt_PT texts, and the english-step lookup ends on
    // it.
    if (files.contains(QStringLiteral("pt_PT"))) {
        result.tables.insert(QStringLiteral("pt"), base.texts);
    }
    return *groups.insert(name, result);
}

// Cuts at the first hyphen, then at the first underscore, so zh-Hant-TW gives zh and de_CH gives
// de.
QString languagePart(const QString &code)
{
    return code.section(QLatin1Char('-'), 0, 0).section(QLatin1Char('_'), 0, 0);
}

// Every {name} of each parameter is replaced, and a null value empties it. Placeholders with no
// parameter stay in the text; for example, {count} articles with count 3 gives 3 articles.
QString substitute(QString text, const QVariantMap &params)
{
    for (auto it = params.constBegin(); it != params.constEnd(); ++it) {
        text.replace(QLatin1Char('{') + it.key() + QLatin1Char('}'), it.value().isNull() ? QString() : it.value().toString());
    }
    return text;
}

} // namespace

// The configured code wins unless it is blank. Otherwise a code is built from the locale, adding
// the script in preference to the country: zh with script Hant gives zh-Hant, and de with country
// CH gives de-CH.
PosText::PosText(PosLocale locale, QString configuredCode)
    : m_locale(std::move(locale))
    , m_configuredCode(std::move(configuredCode))
{
    if (!m_configuredCode.trimmed().isEmpty()) {
        m_translationCode = PosLocaleCatalog::translationCode(m_configuredCode);
    } else {
        QString code = m_locale.languageCode;
        if (!m_locale.scriptCode.isEmpty()) {
            code += QLatin1Char('-') + m_locale.scriptCode;
        } else if (!m_locale.countryCode.isEmpty()) {
            code += QLatin1Char('-') + m_locale.countryCode;
        }
        m_translationCode = PosLocaleCatalog::translationCode(code);
    }
}

PosText PosText::fromCode(const QString &code)
{
    const PosLocaleDefinition definition = PosLocaleCatalog::resolve(code);
    return PosText(definition.locale, definition.code);
}

PosText PosText::current()
{
    // Dereferences the controller singleton and builds a fresh PosText on every call, so the
    // result follows language changes.
    const PosLocaleController &controller = *PosLocaleController::instance();
    return PosText(controller.activeLocale(), controller.configuredCode());
}

// The returned pointer stays valid only until setTableRoot clears the cache.
const QHash<QString, QString> *PosText::builtInTable(const QString &groupName, const QString &name)
{
    const Group &g = group(groupName);
    const auto found = g.tables.constFind(name);
    return found == g.tables.constEnd() ? nullptr : &*found;
}

void PosText::setTableRoot(const QString &root)
{
    GroupCache &c = cache();
    const QMutexLocker lock(&c.mutex);
    c.root = root;
    c.groups.clear();
}

QStringList PosText::keys(const QString &groupName)
{
    return group(groupName).keys;
}

const QHash<QString, QString> *PosText::regionalTable(const QString &groupName) const
{
    // Built-in tables use underscores, so de-CH is looked up as de_CH, and then as de when there
    // is no such table.
    QString name = m_translationCode;
    name.replace(QLatin1Char('-'), QLatin1Char('_'));
    if (const auto *table = builtInTable(groupName, name)) {
        return table;
    }
    return builtInTable(groupName, languagePart(m_translationCode));
}

// Translation assets win over built-in tables. Every built-in table already holds the pt_PT texts,
// so the en table is reached only when there is no regional table or the key is not in pt_PT.
// Missing tables are skipped, and a key found nowhere is returned unchanged, so the screen shows
// the key.
QString PosText::lookup(const QString &groupName, const QString &key, bool englishStep) const
{
    if (auto text = PosTranslationAssets::text(m_translationCode, groupName, key)) {
        return *text;
    }
    QList<const Table *> tables{regionalTable(groupName)};
    if (englishStep) {
        tables.append(builtInTable(groupName, QStringLiteral("en")));
        tables.append(builtInTable(groupName, QStringLiteral("pt")));
    } else {
        tables.append(builtInTable(groupName, QStringLiteral("pt_PT")));
    }
    for (const Table *table : tables) {
        if (table) {
            const auto found = table->constFind(key);
            if (found != table->constEnd()) {
                return *found;
            }
        }
    }
    return key;
}

QString PosText::value(const QString &key) const
{
    return lookup(QStringLiteral("login"), key, false);
}

QString PosText::ui(const QString &key, const QVariantMap &params) const
{
    return substitute(lookup(QStringLiteral("ui"), key, true), params);
}

QString PosText::config(const QString &key, const QVariantMap &params) const
{
    return substitute(lookup(QStringLiteral("config"), key, true), params);
}

// A label comes first from the assets' language names when it is non-blank. Next come the labels
// tables of the current locale, by language_country and then by language. Last is the catalogue's
// native name.
QString PosText::localeLabel(const QString &optionCode) const
{
    const QString normalized = PosLocaleCatalog::normalizeConfiguredCode(optionCode);
    if (auto label = PosTranslationAssets::languageName(m_translationCode, normalized);
        label && !label->trimmed().isEmpty()) {
        return *label;
    }
    // The labels tables key these codes by another name. Every other code is looked up in lower
    // case, so pt-BR becomes pt-br.
    static const QHash<QString, QString> legacyCodes = {
        {"gl-ES", "es-ga"}, {"ca-ES", "es-ca"}, {"en-GB", "en-uk"},
        {"nl-NL", "nl-nk"}, {"ga-IE", "ei-ie"}, {"de-AT", "de-au"},
    };
    const QString legacy = legacyCodes.value(normalized, normalized.toLower());
    const QString language = m_locale.languageCode;
    QStringList names;
    if (!m_locale.countryCode.isEmpty()) {
        names.append(language + QLatin1Char('_') + m_locale.countryCode);
    }
    names.append(language);
    for (const QString &name : names) {
        if (const auto *table = builtInTable(QStringLiteral("labels"), name)) {
            const QString label = table->value(legacy);
            if (!label.trimmed().isEmpty()) {
                return label;
            }
        }
    }
    return PosLocaleCatalog::resolve(normalized).nativeName;
}

// Builds a PosText from the controller's current state on every call.
QString uiText(const char *key, const QVariantMap &params)
{
    return PosText::current().ui(QString::fromLatin1(key), params);
}

} // namespace pos
