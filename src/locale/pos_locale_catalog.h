#pragma once

#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <optional>

namespace pos {

// A locale as the catalogue describes it: language code with an optional script or country code.
struct PosLocale
{
    QString languageCode;
    QString scriptCode;  // "Hans", "Hant" or empty
    QString countryCode; // upper case, e.g. "PT", "MX", or empty

    QLocale toQLocale() const;
    bool operator==(const PosLocale &) const = default;
};

// One language of the catalogue.
struct PosSupportedLanguage
{
    QString code;
    QString nativeName;
    QString speechCode;
    bool rtl = false;

    PosLocale locale() const;
};

struct PosLocaleDefinition
{
    QString code;
    QString speechCode;
    QString privacyCode;
    QString nativeName;
    PosLocale locale;
    bool rtl = false;
    QStringList aliases;

    // Language code, "_", then the script code or the upper-cased country code; the language alone otherwise.
    QString localeKey() const;
};

class PosLocaleCatalog
{
public:
    static const QList<PosSupportedLanguage> &supportedLanguages();
    static const QList<PosLocaleDefinition> &options();
    static const QList<PosLocaleDefinition> &visibleOptions();
    static const PosLocaleDefinition &ptPt();

    // Trimmed, "_" replaced by "-", lower-cased.
    static QString normalizeCode(const QString &code);

    static std::optional<PosLocaleDefinition> tryResolve(const QString &code);
    static PosLocaleDefinition resolve(const QString &code);
    static QString normalizeConfiguredCode(const QString &code);
    static QString normalizeVisibleConfiguredCode(const QString &code);
    static QString normalizeSpeechCode(const QString &code);
    static QString translationCode(const QString &code);
    static QString privacyCode(const QString &code);

    static std::optional<PosLocaleDefinition> tryResolveLocale(const PosLocale &locale);
    static PosLocaleDefinition resolveLocale(const PosLocale &locale);
    // The locale the platform reports, split into the catalogue's parts.
    static PosLocale fromQLocale(const QLocale &locale);

    static PosLocale materialLocale(const QString &code);
    static QList<PosLocale> supportedLocales();
    static QString normalizeLookupLanguageCode(const QString &code);
};

} // namespace pos
