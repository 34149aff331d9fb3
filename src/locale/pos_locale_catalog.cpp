/*
 * Holds the fixed catalogue of languages and builds from it, once, the locale definitions with
 * their speech code, privacy code, parsed locale and aliases. Resolution normalizes a code and
 * first looks for an exact catalogue code, then for a matching speech code, locale key or alias;
 * anything unresolved falls back to pt-PT. The visible options hide bare codes that have a
 * regional twin. Further functions map a code to its translation, privacy and lookup codes, and a
 * platform locale to a catalogue entry after replacing deprecated language and region codes.
 */
#include "locale/pos_locale_catalog.h"

#include <QHash>

namespace pos {

namespace {

// Catalogue order: languages by their English names, a bare language code before its regional variants.
const QList<PosSupportedLanguage> kLanguages = {
    {"az", QStringLiteral(u"Azərbaycanca"), "az-AZ"},
    {"sq", QStringLiteral(u"Shqip"), "sq-AL"},
    {"ar", QStringLiteral(u"العربية"), "ar-SA", true},
    {"hy", QStringLiteral(u"Հայերեն"), "hy-AM"},
    {"eu", QStringLiteral(u"Euskara"), "eu-ES"},
    {"eu-ES", QStringLiteral(u"Euskara (Espainia)"), "eu-ES"},
    {"be", QStringLiteral(u"Беларуская"), "be-BY"},
    {"bs", QStringLiteral(u"Bosanski"), "bs-BA"},
    {"bg", QStringLiteral(u"Български"), "bg-BG"},
    {"ca", QStringLiteral(u"Català"), "ca-ES"},
    {"ca-ES", QStringLiteral(u"Català (Espanya)"), "ca-ES"},
    {"zh-Hans", QStringLiteral(u"简体中文"), "zh-CN"},
    {"zh-Hant", QStringLiteral(u"繁體中文"), "zh-TW"},
    {"hr", QStringLiteral(u"Hrvatski"), "hr-HR"},
    {"cs", QStringLiteral(u"Čeština"), "cs-CZ"},
    {"da", QStringLiteral(u"Dansk"), "da-DK"},
    {"nl", QStringLiteral(u"Nederlands"), "nl-NL"},
    {"nl-NL", QStringLiteral(u"Nederlands (Nederland)"), "nl-NL"},
    {"nl-BE", QStringLiteral(u"Nederlands (België)"), "nl-BE"},
    {"en", QStringLiteral(u"English"), "en-GB"},
    {"en-GB", QStringLiteral(u"English (United Kingdom)"), "en-GB"},
    {"en-US", QStringLiteral(u"English (United States)"), "en-US"},
    {"et", QStringLiteral(u"Eesti"), "et-EE"},
    {"fo", QStringLiteral(u"Føroyskt"), "fo-FO"},
    {"fi", QStringLiteral(u"Suomi"), "fi-FI"},
    {"fr", QStringLiteral(u"Français"), "fr-FR"},
    {"fr-FR", QStringLiteral(u"Français (France)"), "fr-FR"},
    {"fr-BE", QStringLiteral(u"Français (Belgique)"), "fr-BE"},
    {"fr-CH", QStringLiteral(u"Français (Suisse)"), "fr-CH"},
    {"gl", QStringLiteral(u"Galego"), "gl-ES"},
    {"gl-ES", QStringLiteral(u"Galego (España)"), "gl-ES"},
    {"ka", QStringLiteral(u"ქართული"), "ka-GE"},
    {"de", QStringLiteral(u"Deutsch"), "de-DE"},
    {"de-DE", QStringLiteral(u"Deutsch (Deutschland)"), "de-DE"},
    {"de-AT", QStringLiteral(u"Deutsch (Österreich)"), "de-AT"},
    {"de-CH", QStringLiteral(u"Deutsch (Schweiz)"), "de-CH"},
    {"el", QStringLiteral(u"Ελληνικά"), "el-GR"},
    {"he", QStringLiteral(u"עברית"), "he-IL", true},
    {"hi", QStringLiteral(u"हिन्दी"), "hi-IN"},
    {"hu", QStringLiteral(u"Magyar"), "hu-HU"},
    {"is", QStringLiteral(u"Íslenska"), "is-IS"},
    {"ga", QStringLiteral(u"Gaeilge"), "ga-IE"},
    {"ga-IE", QStringLiteral(u"Gaeilge (Éire)"), "ga-IE"},
    {"it", QStringLiteral(u"Italiano"), "it-IT"},
    {"it-IT", QStringLiteral(u"Italiano (Italia)"), "it-IT"},
    {"it-CH", QStringLiteral(u"Italiano (Svizzera)"), "it-CH"},
    {"ja", QStringLiteral(u"日本語"), "ja-JP"},
    {"ko", QStringLiteral(u"한국어"), "ko-KR"},
    {"lv", QStringLiteral(u"Latviešu"), "lv-LV"},
    {"lt", QStringLiteral(u"Lietuvių"), "lt-LT"},
    {"lb", QStringLiteral(u"Lëtzebuergesch"), "lb-LU"},
    {"mk", QStringLiteral(u"Македонски"), "mk-MK"},
    {"mt", QStringLiteral(u"Malti"), "mt-MT"},
    {"nb", QStringLiteral(u"Norsk bokmål"), "nb-NO"},
    {"fa", QStringLiteral(u"فارسی"), "fa-IR", true},
    {"pl", QStringLiteral(u"Polski"), "pl-PL"},
    {"pt", QStringLiteral(u"Português"), "pt-PT"},
    {"pt-PT", QStringLiteral(u"Português (Portugal)"), "pt-PT"},
    {"pt-BR", QStringLiteral(u"Português (Brasil)"), "pt-BR"},
    {"ro", QStringLiteral(u"Română"), "ro-RO"},
    {"ru", QStringLiteral(u"Русский"), "ru-RU"},
    {"sr", QStringLiteral(u"Српски"), "sr-RS"},
    {"sk", QStringLiteral(u"Slovenčina"), "sk-SK"},
    {"sl", QStringLiteral(u"Slovenščina"), "sl-SI"},
    {"es", QStringLiteral(u"Español"), "es-ES"},
    {"es-ES", QStringLiteral(u"Español (España)"), "es-ES"},
    {"es-419", QStringLiteral(u"Español (Latinoamérica)"), "es-419"},
    {"sv", QStringLiteral(u"Svenska"), "sv-SE"},
    {"tr", QStringLiteral(u"Türkçe"), "tr-TR"},
    {"uk", QStringLiteral(u"Українська"), "uk-UA"},
    {"ur", QStringLiteral(u"اردو"), "ur-PK", true},
    {"cy", QStringLiteral(u"Cymraeg"), "cy-GB"},
};

// Extra codes a catalogue code accepts in tryResolve's second pass, e.g. "es_LA" normalizes to
// "es-la" and resolves to es-419.
const QHash<QString, QStringList> kAliases = {
    {"gl-ES", {"es-ga"}},     {"ca-ES", {"es-ca"}}, {"en-GB", {"en-uk"}},
    {"nl-NL", {"nl-nk"}},     {"ga-IE", {"ei-ie"}}, {"de-AT", {"de-au"}},
    {"es-419", {"es-la", "es-latam"}},
};

// Keyed by exact catalogue code; a code not listed uses its own lower case in privacyCode.
const QHash<QString, QString> kPrivacyCodes = {
    {"pt", "pt-pt"},    {"pt-PT", "pt-pt"}, {"pt-BR", "pt-br"}, {"es", "es-es"},    {"es-ES", "es-es"},
    {"es-419", "es-419"}, {"gl", "es-ga"},  {"gl-ES", "es-ga"}, {"ca", "es-ca"},    {"ca-ES", "es-ca"},
    {"eu", "eu-es"},    {"eu-ES", "eu-es"}, {"fr", "fr-fr"},    {"fr-FR", "fr-fr"}, {"it", "it-it"},
    {"it-IT", "it-it"}, {"de", "de-de"},    {"de-DE", "de-de"}, {"en", "en-uk"},    {"en-GB", "en-uk"},
    {"en-US", "en-us"}, {"nl", "nl-nk"},    {"nl-NL", "nl-nk"}, {"ga", "ei-ie"},    {"ga-IE", "ei-ie"},
    {"de-AT", "de-au"},
};

// Bare codes left out of visibleOptions, each mapped to the regional entry shown instead, e.g.
// "fr" to "fr-FR".
const QHash<QString, QString> kHiddenBareCodes = {
    {"eu", "eu-ES"}, {"ca", "ca-ES"}, {"nl", "nl-NL"}, {"en", "en-GB"}, {"fr", "fr-FR"}, {"gl", "gl-ES"},
    {"de", "de-DE"}, {"ga", "ga-IE"}, {"it", "it-IT"}, {"pt", "pt-PT"}, {"es", "es-ES"},
};

// Standard replacements for deprecated language and region codes.
const QHash<QString, QString> kDeprecatedLanguages = {
    {"in", "id"}, {"iw", "he"}, {"ji", "yi"}, {"jw", "jv"}, {"mo", "ro"}, {"tl", "fil"}, {"no", "nb"},
};
// Keys are upper case, so tryResolveLocale upper-cases the country before looking it up.
const QHash<QString, QString> kDeprecatedRegions = {
    {"BU", "MM"}, {"DD", "DE"}, {"FX", "FR"}, {"TP", "TL"}, {"YD", "YE"}, {"ZR", "CD"},
};

// Compares already normalized input with the speech code, the locale key (its "_" becomes "-") and
// each alias; es-419's locale is es with MX, so its key "es_MX" makes "es-mx" resolve to es-419.
bool acceptsNormalized(const PosLocaleDefinition &definition, const QString &normalized)
{
    if (PosLocaleCatalog::normalizeCode(definition.speechCode) == normalized
        || PosLocaleCatalog::normalizeCode(definition.localeKey()) == normalized) {
        return true;
    }
    for (const QString &alias : definition.aliases) {
        if (PosLocaleCatalog::normalizeCode(alias) == normalized) {
            return true;
        }
    }
    return false;
}

} // namespace

QLocale PosLocale::toQLocale() const
{
    // Builds "zh-Hans" or "pt-PT" style names, which QLocale accepts with "-" separators.
    QString name = languageCode;
    if (!scriptCode.isEmpty()) {
        name += QLatin1Char('-') + scriptCode;
    }
    if (!countryCode.isEmpty()) {
        name += QLatin1Char('-') + countryCode;
    }
    return QLocale(name);
}

PosLocale PosSupportedLanguage::locale() const
{
    // The first part is the language; a second part is a script for Hans or Hant, becomes language
    // es with country MX for "419", and is otherwise upper-cased as the country.
    const QStringList parts = code.split(QLatin1Char('-'));
    PosLocale result{parts.value(0), {}, {}};
    if (parts.size() > 1) {
        const QString second = parts.at(1);
        if (second == QLatin1String("Hans") || second == QLatin1String("Hant")) {
            result.scriptCode = second;
        } else if (second == QLatin1String("419")) {
            result.languageCode = QStringLiteral("es");
            result.countryCode = QStringLiteral("MX");
        } else {
            result.countryCode = second.toUpper();
        }
    }
    return result;
}

QString PosLocaleDefinition::localeKey() const
{
    // A script takes precedence over a country, so zh-Hans gives "zh_Hans".
    if (!locale.scriptCode.isEmpty()) {
        return locale.languageCode + QLatin1Char('_') + locale.scriptCode;
    }
    if (!locale.countryCode.isEmpty()) {
        return locale.languageCode + QLatin1Char('_') + locale.countryCode.toUpper();
    }
    return locale.languageCode;
}

const QList<PosSupportedLanguage> &PosLocaleCatalog::supportedLanguages()
{
    return kLanguages;
}

const QList<PosLocaleDefinition> &PosLocaleCatalog::options()
{
    // Built on first call and kept; entries without aliases get an empty list.
    static const QList<PosLocaleDefinition> definitions = [] {
        QList<PosLocaleDefinition> list;
        list.reserve(kLanguages.size());
        for (const PosSupportedLanguage &language : kLanguages) {
            list.append({language.code, language.speechCode, privacyCode(language.code), language.nativeName,
                         language.locale(), language.rtl, kAliases.value(language.code)});
        }
        return list;
    }();
    return definitions;
}

const QList<PosLocaleDefinition> &PosLocaleCatalog::visibleOptions()
{
    static const QList<PosLocaleDefinition> visible = [] {
        QList<PosLocaleDefinition> list;
        for (const PosLocaleDefinition &definition : options()) {
            if (!kHiddenBareCodes.contains(definition.code)) {
                list.append(definition);
            }
        }
        return list;
    }();
    return visible;
}

const PosLocaleDefinition &PosLocaleCatalog::ptPt()
{
    // pt-PT is in the catalogue, so the dereference finds a value; it is resolved once and kept.
    static const PosLocaleDefinition pt = *tryResolve(QStringLiteral("pt-PT"));
    return pt;
}

QString PosLocaleCatalog::normalizeCode(const QString &code)
{
    // E.g. " PT_br " becomes "pt-br".
    return code.trimmed().replace(QLatin1Char('_'), QLatin1Char('-')).toLower();
}

std::optional<PosLocaleDefinition> PosLocaleCatalog::tryResolve(const QString &code)
{
    const QString normalized = normalizeCode(code);
    // Blank input resolves to nothing, so resolve gives pt-PT.
    if (normalized.isEmpty()) {
        return std::nullopt;
    }
    // Two passes make an exact code win over an earlier entry's speech code: "en" comes first and
    // has speech code "en-GB", yet "en_gb" resolves to "en-GB" here.
    for (const PosLocaleDefinition &definition : options()) {
        if (normalizeCode(definition.code) == normalized) {
            return definition;
        }
    }
    for (const PosLocaleDefinition &definition : options()) {
        if (acceptsNormalized(definition, normalized)) {
            return definition;
        }
    }
    return std::nullopt;
}

PosLocaleDefinition PosLocaleCatalog::resolve(const QString &code)
{
    return tryResolve(code).value_or(ptPt());
}

QString PosLocaleCatalog::normalizeConfiguredCode(const QString &code)
{
    return resolve(code).code;
}

QString PosLocaleCatalog::normalizeVisibleConfiguredCode(const QString &code)
{
    const QString normalized = normalizeConfiguredCode(code);
    // E.g. "fr" resolves to "fr" and is then shown as "fr-FR"; an unknown code becomes "pt-PT".
    return kHiddenBareCodes.value(normalized, normalized);
}

QString PosLocaleCatalog::normalizeSpeechCode(const QString &code)
{
    return resolve(code).speechCode;
}

QString PosLocaleCatalog::translationCode(const QString &code)
{
    // These four keep their script or region; every other code is cut to its language, e.g.
    // "en-US" gives "en" and an unknown code gives "pt" through pt-PT.
    const QString resolved = resolve(code).code;
    if (resolved == QLatin1String("zh-Hans") || resolved == QLatin1String("zh-Hant")
        || resolved == QLatin1String("pt-BR") || resolved == QLatin1String("es-419")) {
        return resolved;
    }
    return resolved.section(QLatin1Char('-'), 0, 0);
}

QString PosLocaleCatalog::privacyCode(const QString &code)
{
    // Looks up the exact code, e.g. "gl" gives "es-ga" while "pl" gives "pl" and "zh-Hans" gives
    // "zh-hans".
    return kPrivacyCodes.value(code, code.toLower());
}

std::optional<PosLocaleDefinition> PosLocaleCatalog::tryResolveLocale(const PosLocale &locale)
{
    // Tries the script, then the country, then the language alone: {iw, IL} becomes "he-IL", which
    // matches he's speech code, and {de, LI} misses "de-LI" and falls back to "de".
    const QString language = kDeprecatedLanguages.value(locale.languageCode, locale.languageCode);
    if (!locale.scriptCode.isEmpty()) {
        if (auto found = tryResolve(language + QLatin1Char('-') + locale.scriptCode)) {
            return found;
        }
    }
    if (!locale.countryCode.isEmpty()) {
        // A country without a replacement is passed on as given; tryResolve lower-cases it anyway.
        const QString country = kDeprecatedRegions.value(locale.countryCode.toUpper(), locale.countryCode);
        if (auto found = tryResolve(language + QLatin1Char('-') + country)) {
            return found;
        }
    }
    return tryResolve(language);
}

PosLocaleDefinition PosLocaleCatalog::resolveLocale(const PosLocale &locale)
{
    return tryResolveLocale(locale).value_or(ptPt());
}

PosLocale PosLocaleCatalog::fromQLocale(const QLocale &locale)
{
    // The C locale becomes "und", which no catalogue entry matches, so resolveLocale gives pt-PT.
    if (locale.language() == QLocale::C) {
        return PosLocale{QStringLiteral("und"), {}, {}};
    }
    // bcp47Name() keeps a script only where the platform locale names one (zh-Hant-TW, sr-Latn).
    const QStringList parts = locale.bcp47Name().split(QLatin1Char('-'));
    PosLocale result{parts.value(0), {}, {}};
    // A four-letter part is a script, any other a country: "zh-Hant-TW" gives zh, Hant and TW.
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QString &part = parts.at(i);
        if (part.size() == 4) {
            result.scriptCode = part;
        } else {
            result.countryCode = part.toUpper();
        }
    }
    // When bcp47Name left no country part, the territory of the locale supplies one.
    if (result.countryCode.isEmpty() && locale.territory() != QLocale::AnyTerritory) {
        result.countryCode = QLocale::territoryToCode(locale.territory());
    }
    return result;
}

PosLocale PosLocaleCatalog::materialLocale(const QString &code)
{
    // Qt carries locale data for every language of the catalogue; fall back to the language, then English.
    const PosLocale locale = resolve(code).locale;
    // A QLocale whose language comes out as C counts as unknown; then the language alone is tried,
    // and English last.
    if (locale.toQLocale().language() != QLocale::C) {
        return locale;
    }
    const PosLocale languageOnly{locale.languageCode, {}, {}};
    if (languageOnly.toQLocale().language() != QLocale::C) {
        return languageOnly;
    }
    return PosLocale{QStringLiteral("en"), {}, {}};
}

QList<PosLocale> PosLocaleCatalog::supportedLocales()
{
    QList<PosLocale> result;
    for (const PosLocaleDefinition &definition : options()) {
        // Each recognized locale is listed once, in catalogue order.
        if (definition.locale.toQLocale().language() != QLocale::C && !result.contains(definition.locale)) {
            result.append(definition.locale);
        }
    }
    return result;
}

QString PosLocaleCatalog::normalizeLookupLanguageCode(const QString &code)
{
    QString compact = code;
    // Drops "-", "_" and spaces and upper-cases, so "pt_br" becomes "PTBR" and gives "BR".
    compact.remove(QLatin1Char('-')).remove(QLatin1Char('_'));
    compact = compact.simplified().remove(QLatin1Char(' ')).toUpper();
    if (compact == QLatin1String("BR") || compact == QLatin1String("PTBR")) {
        return QStringLiteral("BR");
    }
    static const QStringList spanish = {"ES", "ESES", "ESG", "ESC", "ESEK", "ESGA", "ESCA", "ES419", "GLES",
                                        "CAES", "EUES"};
    if (spanish.contains(compact)) {
        return QStringLiteral("ES");
    }
    // Resolves the code as given, not the compact form: "es-la" is not in the list above but
    // reaches es-419 through its alias and gives "ES".
    const auto resolved = tryResolve(code);
    if (!resolved) {
        return QStringLiteral("PT");
    }
    if (resolved->code == QLatin1String("pt-BR")) {
        return QStringLiteral("BR");
    }
    const QString language = resolved->locale.languageCode;
    if (language == QLatin1String("pt")) {
        return QStringLiteral("PT");
    }
    if (language == QLatin1String("es") || language == QLatin1String("gl") || language == QLatin1String("ca")
        || language == QLatin1String("eu")) {
        return QStringLiteral("ES");
    }
    // French, Italian and German give their upper-cased language; every other resolved language,
    // English included, gives "GB".
    if (language == QLatin1String("fr") || language == QLatin1String("it") || language == QLatin1String("de")) {
        return language.toUpper();
    }
    return QStringLiteral("GB");
}

} // namespace pos
