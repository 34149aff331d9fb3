/*
 * Maps each PosDocumentLanguage value to its name, language code, country code and title code
 * through one table, kEntries, which every lookup scans. locale builds a PosLocale from a row;
 * localeKey and emailLanguageCode derive from it, the first through the platform's QLocale and the
 * second through PosLocaleCatalog. For none both give nothing, while name gives "none" and
 * titleCode an empty code.
 */
#include "documents/pos_document_language.h"

namespace pos {

namespace {

// One table row: the enum value, its name as stored and parsed, the language and country codes,
// and the code that selects the document title.
struct LanguageEntry
{
    PosDocumentLanguage value;
    const char *name;
    const char *language;
    const char *country;
    const char *titleCode;
};

// English for the United States takes the English title; the Swiss, Belgian and Austrian variants take the
// title of their language.
constexpr LanguageEntry kEntries[] = {
    {PosDocumentLanguage::none, "none", "", "", ""},       {PosDocumentLanguage::ptPt, "ptPt", "pt", "PT", "PT"},
    {PosDocumentLanguage::ptBr, "ptBr", "pt", "BR", "BR"}, {PosDocumentLanguage::esEs, "esEs", "es", "ES", "ES"},
    {PosDocumentLanguage::glEs, "glEs", "gl", "ES", "GL"}, {PosDocumentLanguage::caEs, "caEs", "ca", "ES", "CA"},
    {PosDocumentLanguage::euEs, "euEs", "eu", "ES", "EU"}, {PosDocumentLanguage::frFr, "frFr", "fr", "FR", "FR"},
    {PosDocumentLanguage::itIt, "itIt", "it", "IT", "IT"}, {PosDocumentLanguage::deDe, "deDe", "de", "DE", "DE"},
    {PosDocumentLanguage::enGb, "enGb", "en", "GB", "GB"}, {PosDocumentLanguage::enUs, "enUs", "en", "US", "GB"},
    {PosDocumentLanguage::itCh, "itCh", "it", "CH", "IT"}, {PosDocumentLanguage::deCh, "deCh", "de", "CH", "DE"},
    {PosDocumentLanguage::frCh, "frCh", "fr", "CH", "FR"}, {PosDocumentLanguage::nlNl, "nlNl", "nl", "NL", "NL"},
    {PosDocumentLanguage::frBe, "frBe", "fr", "BE", "FR"}, {PosDocumentLanguage::nlBe, "nlBe", "nl", "BE", "NL"},
    {PosDocumentLanguage::gaIe, "gaIe", "ga", "IE", "GA"}, {PosDocumentLanguage::deAt, "deAt", "de", "AT", "DE"},
};

// Linear scan; a value absent from the table falls back to the none row, so name gives "none" and
// titleCode empty.
const LanguageEntry &entry(PosDocumentLanguage language)
{
    for (const LanguageEntry &candidate : kEntries) {
        if (candidate.value == language) {
            return candidate;
        }
    }
    return kEntries[0];
}

} // namespace

const QList<PosDocumentLanguage> &PosDocumentLanguages::all()
{
    // Built once, on the first call, from kEntries, so the list keeps the table's order.
    static const QList<PosDocumentLanguage> values = [] {
        QList<PosDocumentLanguage> list;
        for (const LanguageEntry &candidate : kEntries) {
            list.append(candidate.value);
        }
        return list;
    }();
    return values;
}

QString PosDocumentLanguages::name(PosDocumentLanguage language)
{
    return QString::fromLatin1(entry(language).name);
}

std::optional<PosDocumentLanguage> PosDocumentLanguages::fromName(const QString &name)
{
    for (const LanguageEntry &candidate : kEntries) {
        // Exact, case-sensitive match on the stored name: "ptpt" or " ptPt" gives nothing.
        if (name == QLatin1String(candidate.name)) {
            return candidate.value;
        }
    }
    return std::nullopt;
}

std::optional<PosLocale> PosDocumentLanguages::locale(PosDocumentLanguage language)
{
    if (language == PosDocumentLanguage::none) {
        return std::nullopt;
    }
    const LanguageEntry &found = entry(language);
    // Built straight from the table row; enUs gives language "en" and country "US".
    return PosLocale{QString::fromLatin1(found.language), QString(), QString::fromLatin1(found.country)};
}

std::optional<QString> PosDocumentLanguages::localeKey(PosDocumentLanguage language)
{
    const auto value = locale(language);
    if (!value) {
        return std::nullopt;
    }
    // The platform's locale brings withdrawn language and country codes to their current form.
    const QLocale platform(value->languageCode + QLatin1Char('_') + value->countryCode);
    // When QLocale does not recognise the language or the territory, the table's own code is kept.
    const QString languageCode =
        platform.language() == QLocale::C ? value->languageCode : QLocale::languageToCode(platform.language());
    const QString countryCode = platform.territory() == QLocale::AnyTerritory
                                    ? value->countryCode
                                    : QLocale::territoryToCode(platform.territory());
    if (countryCode.isEmpty()) {
        return languageCode;
    }
    // The country is upper-cased: for deAt, QLocale("de_AT") gives "de" and "AT", so the key is
    // "de_AT".
    return languageCode + QLatin1Char('_') + countryCode.toUpper();
}

QString PosDocumentLanguages::titleCode(PosDocumentLanguage language)
{
    return QString::fromLatin1(entry(language).titleCode);
}

std::optional<QString> PosDocumentLanguages::emailLanguageCode(PosDocumentLanguage language)
{
    const auto value = locale(language);
    if (!value) {
        return std::nullopt;
    }
    // The catalogue resolves the table's locale to one of its own definitions, and that
    // definition's code is normalised into the back office's lookup code.
    const PosLocaleDefinition resolved = PosLocaleCatalog::resolveLocale(*value);
    return PosLocaleCatalog::normalizeLookupLanguageCode(resolved.code);
}

QString PosDocumentLanguages::resolveEmailLanguageCode(PosDocumentLanguage language, const QString &sessionCode)
{
    // For none, the session code is used, trimmed.
    return emailLanguageCode(language).value_or(sessionCode.trimmed());
}

} // namespace pos
