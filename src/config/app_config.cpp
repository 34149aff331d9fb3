/*
 * Reads and writes the terminal's stored configuration. EnumNames tables map each enum to its
 * stored name by position. fromJson parses tolerantly, using a default for any missing or unknown
 * value, and rebuilds the profile list so that the top-level server, useHttps and activeApiId
 * mirror one profile. toJson and toJsonText write the configuration back, toJsonText with keys in
 * a fixed order. The profile accessors all go through normalizedApiConfigurations, which never
 * returns an empty list.
 */
#include "config/app_config.h"

#include "config/pos_settings.h"
#include "locale/json_text.h"
#include "locale/pos_locale_catalog.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <array>

namespace pos {

namespace {

// Maps an enum to names by position: element i names the value i, so each enum's values must run
// from 0 in the array's order. For example, "stock" is element 5 of kTerminals, so parse returns
// PosTerminal value 5.
template<typename E, std::size_t N>
struct EnumNames
{
    std::array<const char *, N> names;

    // at() throws std::out_of_range for a value outside the table instead of reading past the
    // array.
    QString name(E value) const { return QLatin1String(names.at(static_cast<std::size_t>(value))); }
    // A linear search that is case-sensitive unless told otherwise. Text matching no name, empty
    // text included, returns fallback.
    E parse(const QString &text, E fallback, Qt::CaseSensitivity cs = Qt::CaseSensitive) const
    {
        for (std::size_t i = 0; i < N; ++i) {
            if (QString::compare(text, QLatin1String(names[i]), cs) == 0) {
                return static_cast<E>(i);
            }
        }
        return fallback;
    }
};

constexpr EnumNames<PosTerminal, 7> kTerminals{
    {"mesaZero", "restaurante", "restaurante2", "balcao", "varejo", "stock", "vendedor"}};
constexpr EnumNames<PrinterType, 2> kPrinterTypes{{"bluetooth", "ip"}};
constexpr EnumNames<PrinterPaperSize, 2> kPaperSizes{{"mm58", "mm80"}};
constexpr EnumNames<AiMode, 2> kAiModes{{"disabled", "app7"}};
constexpr EnumNames<AiResource, 3> kAiResources{{"openai", "googleSpeech", "iar"}};
constexpr EnumNames<AiModelProfile, 3> kAiProfiles{{"rapido", "medio", "lento"}};
constexpr EnumNames<VoiceInputMode, 2> kInputModes{{"button", "conversation"}};
constexpr EnumNames<ResponseMode, 2> kResponseModes{{"voiceAndText", "textOnly"}};
constexpr EnumNames<ScaleProtocol, 11> kScaleProtocols{{"genericAsciiStable", "genericAsciiRequest", "toledoPrix",
                                                        "urano", "filizola", "cas", "epelsa", "dibal", "bizerba",
                                                        "mettlerToledo", "averyBerkel"}};
constexpr EnumNames<ScaleParity, 3> kScaleParities{{"none", "odd", "even"}};
constexpr EnumNames<TestCountry, 3> kTestCountries{{"automatic", "portugal", "brazil"}};
constexpr EnumNames<BiometricLoginMode, 2> kBiometricModes{{"automatic", "button"}};

// Any non-boolean value, including the strings "true" and "false", gives fallback.
bool boolOr(const QJsonValue &value, bool fallback)
{
    return value.isBool() ? value.toBool() : fallback;
}

// A null or absent key gives no value. With trimBlank, surrounding space is removed and blank text
// also gives no value; without it, an empty string is kept as a value.
std::optional<QString> optionalText(const QJsonValue &value, bool trimBlank)
{
    if (value.isNull() || value.isUndefined()) {
        return std::nullopt;
    }
    QString text = jsonText(value);
    if (trimBlank) {
        text = text.trimmed();
        if (text.isEmpty()) {
            return std::nullopt;
        }
    }
    return text;
}

// Reverses optionalText: no value is written as an explicit JSON null, so the key is still
// present.
QJsonValue optionalJson(const std::optional<QString> &value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

// Accepts a whole number or a numeric string such as 19200 or " 19200 ". A fractional number like
// 9600.5, text that does not parse, or any other type gives 9600.
int baudRate(const QJsonValue &value)
{
    if (value.isDouble()) {
        const double number = value.toDouble();
        if (number == static_cast<double>(static_cast<int>(number))) {
            return static_cast<int>(number);
        }
        return 9600;
    }
    if (value.isString()) {
        bool ok = false;
        const int parsed = value.toString().trimmed().toInt(&ok);
        return ok ? parsed : 9600;
    }
    return 9600;
}

} // namespace

// Each name comes from the tables above, so these are the same names that fromJson accepts.
QString enumName(PosTerminal value) { return kTerminals.name(value); }
QString enumName(PrinterType value) { return kPrinterTypes.name(value); }
QString enumName(PrinterPaperSize value) { return kPaperSizes.name(value); }
QString enumName(AiMode value) { return kAiModes.name(value); }
QString enumName(AiResource value) { return kAiResources.name(value); }
QString enumName(AiModelProfile value) { return kAiProfiles.name(value); }
QString enumName(VoiceInputMode value) { return kInputModes.name(value); }
QString enumName(ResponseMode value) { return kResponseModes.name(value); }
QString enumName(ScaleProtocol value) { return kScaleProtocols.name(value); }
QString enumName(ScaleParity value) { return kScaleParities.name(value); }
QString enumName(TestCountry value) { return kTestCountries.name(value); }
QString enumName(BiometricLoginMode value) { return kBiometricModes.name(value); }

// Each overload returns fallback for text that matches no name, and matching is exact, case
// included.
PrinterType enumFromName(const QString &name, PrinterType fallback) { return kPrinterTypes.parse(name, fallback); }
PrinterPaperSize enumFromName(const QString &name, PrinterPaperSize fallback) { return kPaperSizes.parse(name, fallback); }
AiResource enumFromName(const QString &name, AiResource fallback) { return kAiResources.parse(name, fallback); }
AiModelProfile enumFromName(const QString &name, AiModelProfile fallback) { return kAiProfiles.parse(name, fallback); }
VoiceInputMode enumFromName(const QString &name, VoiceInputMode fallback) { return kInputModes.parse(name, fallback); }
ResponseMode enumFromName(const QString &name, ResponseMode fallback) { return kResponseModes.parse(name, fallback); }
TestCountry enumFromName(const QString &name, TestCountry fallback) { return kTestCountries.parse(name, fallback); }
BiometricLoginMode enumFromName(const QString &name, BiometricLoginMode fallback)
{
    return kBiometricModes.parse(name, fallback);
}

PosTerminal posTerminalFromName(const QString &name, PosTerminal fallback)
{
    return kTerminals.parse(name, fallback);
}

// Keeps each stored profile whose server survives normalization and normalizes it with "api_1" as
// the fallback id. When none remain, one "api_1" profile named "POS" is built from the top-level
// server and useHttps, so callers can take first() without checking.
QList<ApiConfiguration> AppConfig::normalizedApiConfigurations() const
{
    QList<ApiConfiguration> result;
    for (const ApiConfiguration &profile : apiConfigurations) {
        if (!ApiConfiguration::normalizeServer(profile.server).isEmpty()) {
            result.append(profile.normalized(QStringLiteral("api_1")));
        }
    }
    if (result.isEmpty()) {
        result.append(ApiConfiguration{QStringLiteral("api_1"), QStringLiteral("POS"), server, useHttps}.normalized());
    }
    return result;
}

ApiConfiguration AppConfig::activeApi() const
{
    const QList<ApiConfiguration> profiles = normalizedApiConfigurations();
    // A blank or unmatched activeApiId selects the first profile.
    const QString wanted = activeApiId.trimmed();
    if (!wanted.isEmpty()) {
        for (const ApiConfiguration &profile : profiles) {
            if (profile.id == wanted) {
                return profile;
            }
        }
    }
    return profiles.first();
}

bool AppConfig::isComplete() const
{
    // Relies on activeApi, so an unmatched activeApiId is judged by the first profile's server.
    return !activeApi().server.trimmed().isEmpty();
}

bool AppConfig::isPrinterConfigured() const
{
    // Bluetooth needs a MAC and every other type needs an IP; an absent or blank value counts as
    // not configured.
    if (printerType == PrinterType::bluetooth) {
        return !bluetoothPrinterMac.value_or(QString()).trimmed().isEmpty();
    }
    return !printerIp.value_or(QString()).trimmed().isEmpty();
}

QString AppConfig::normalizedConfiguredLocale() const
{
    return PosLocaleCatalog::normalizeConfiguredCode(speechLocale);
}

// An id that matches no profile keeps the current active one. Either way, the copy gets the
// normalized profile list, plus a top-level server and useHttps taken from the chosen profile.
AppConfig AppConfig::useApi(const QString &id) const
{
    const QList<ApiConfiguration> profiles = normalizedApiConfigurations();
    ApiConfiguration chosen = activeApi();
    for (const ApiConfiguration &profile : profiles) {
        if (profile.id == id) {
            chosen = profile;
            break;
        }
    }
    return copyWith(chosen.id, profiles, chosen.server, chosen.useHttps);
}

AppConfig AppConfig::copyWith(std::optional<QString> newActiveApiId,
                              std::optional<QList<ApiConfiguration>> newApiConfigurations,
                              std::optional<QString> newServer, std::optional<bool> newUseHttps) const
{
    // Only the fields passed are replaced, but speechLocale is normalized on every copy, even when
    // nothing else changes.
    AppConfig copy = *this;
    if (newActiveApiId) {
        copy.activeApiId = *newActiveApiId;
    }
    if (newApiConfigurations) {
        copy.apiConfigurations = *newApiConfigurations;
    }
    if (newServer) {
        copy.server = *newServer;
    }
    if (newUseHttps) {
        copy.useHttps = *newUseHttps;
    }
    copy.speechLocale = PosLocaleCatalog::normalizeConfiguredCode(speechLocale);
    return copy;
}

AppConfig AppConfig::fromJson(const QJsonObject &json)
{
    AppConfig config;

    QList<ApiConfiguration> profiles;
    const QJsonValue list = json.value(QLatin1String("apiConfigurations"));
    if (list.isArray()) {
        const QJsonArray array = list.toArray();
        // A non-object entry is skipped, yet the numbering still counts it, so a third array
        // element without an id of its own gets "api_3". Entries whose server ends up empty are
        // dropped.
        for (qsizetype i = 0; i < array.size(); ++i) {
            if (!array.at(i).isObject()) {
                continue;
            }
            const QString fallbackId = QStringLiteral("api_%1").arg(i + 1);
            const ApiConfiguration profile =
                ApiConfiguration::fromJson(array.at(i).toObject(), fallbackId).normalized(fallbackId);
            if (!profile.server.isEmpty()) {
                profiles.append(profile);
            }
        }
    }
    // When no usable profile exists, one server is read from the top level, under "server" or else
    // "apiUrl". Without either, the default back-office host is used, and useHttps defaults to
    // true.
    if (profiles.isEmpty()) {
        QString serverText;
        if (json.contains(QLatin1String("server"))) {
            serverText = jsonText(json.value(QLatin1String("server")));
        } else if (json.contains(QLatin1String("apiUrl"))) {
            serverText = jsonText(json.value(QLatin1String("apiUrl")));
        }
        if (serverText.isEmpty()) {
            serverText = PosSettings::defaultBackofficeHost();
        }
        profiles.append(ApiConfiguration::fromUrl(serverText, QStringLiteral("POS"),
                                                  boolOr(json.value(QLatin1String("useHttps")), true),
                                                  QStringLiteral("api_1")));
    }
    // The stored activeApiId picks the active profile, and a missing or unknown id falls back to
    // the first. The top-level fields are then copied from that profile.
    const QString wantedId = jsonText(json.value(QLatin1String("activeApiId")));
    ApiConfiguration active = profiles.first();
    for (const ApiConfiguration &profile : profiles) {
        if (profile.id == wantedId) {
            active = profile;
            break;
        }
    }
    config.apiConfigurations = profiles;
    config.activeApiId = active.id;
    config.server = active.server;
    config.useHttps = active.useHttps;

    auto text = [&json](const char *key) { return jsonText(json.value(QLatin1String(key))); };
    // Every value below uses its own default when the key is missing or holds an unknown name:
    // both flags on, biometric mode button, terminal restaurante, aiMode app7, printer bluetooth
    // at mm58, and the scale at 9600 baud with no parity.
    config.showUpdates = boolOr(json.value(QLatin1String("showUpdates")), true);
    config.allowBiometricLogin = boolOr(json.value(QLatin1String("allowBiometricLogin")), true);
    config.biometricLoginMode = kBiometricModes.parse(text("biometricLoginMode"), BiometricLoginMode::button);
    config.testCountry = kTestCountries.parse(text("testCountry"), TestCountry::automatic);
    config.printerType = kPrinterTypes.parse(text("printerType"), PrinterType::bluetooth);
    config.printerPaperSize = kPaperSizes.parse(text("printerPaperSize"), PrinterPaperSize::mm58);
    config.bluetoothPrinterName = optionalText(json.value(QLatin1String("bluetoothPrinterName")), false);
    config.bluetoothPrinterMac = optionalText(json.value(QLatin1String("bluetoothPrinterMac")), false);
    config.printerIp = optionalText(json.value(QLatin1String("printerIp")), false);
    config.terminal = kTerminals.parse(text("terminal"), PosTerminal::restaurante);
    config.aiMode = kAiModes.parse(text("aiMode"), AiMode::app7);
    config.aiModelProfile = kAiProfiles.parse(text("aiModelProfile"), AiModelProfile::rapido);
    config.speechLocale = PosLocaleCatalog::normalizeConfiguredCode(text("speechLocale"));
    // Only aiResource is trimmed and compared ignoring case, so " GoogleSpeech " is accepted.
    // Every other enum name must match exactly.
    config.aiResource = kAiResources.parse(text("aiResource").trimmed(), AiResource::googleSpeech, Qt::CaseInsensitive);
    config.inputMode = kInputModes.parse(text("inputMode"), VoiceInputMode::button);
    config.responseMode = kResponseModes.parse(text("responseMode"), ResponseMode::voiceAndText);
    config.ttsVoiceName = optionalText(json.value(QLatin1String("ttsVoiceName")), true);
    config.ttsVoiceLocale = optionalText(json.value(QLatin1String("ttsVoiceLocale")), true);
    config.scaleComPort = text("scaleComPort");
    config.scaleBaudRate = baudRate(json.value(QLatin1String("scaleBaudRate")));
    config.scaleParity = kScaleParities.parse(text("scaleParity"), ScaleParity::none);
    config.scaleProtocol = kScaleProtocols.parse(text("scaleProtocol"), ScaleProtocol::genericAsciiStable);
    return config;
}

QJsonObject AppConfig::toJson() const
{
    // Profiles are written normalized. The top-level apiUrl, server, useHttps and activeApiId come
    // from the active profile, so an unmatched activeApiId is saved as the first profile's id.
    const ApiConfiguration active = activeApi();
    QJsonArray profiles;
    for (const ApiConfiguration &profile : normalizedApiConfigurations()) {
        profiles.append(profile.toJson());
    }
    // QJsonObject keeps keys sorted; ConfigService writes them in the documented order.
    QJsonObject json;
    json.insert(QStringLiteral("apiUrl"), active.apiUrl());
    json.insert(QStringLiteral("server"), active.server);
    json.insert(QStringLiteral("useHttps"), active.useHttps);
    json.insert(QStringLiteral("showUpdates"), showUpdates);
    json.insert(QStringLiteral("allowBiometricLogin"), allowBiometricLogin);
    json.insert(QStringLiteral("biometricLoginMode"), enumName(biometricLoginMode));
    json.insert(QStringLiteral("testCountry"), enumName(testCountry));
    json.insert(QStringLiteral("apiConfigurations"), profiles);
    json.insert(QStringLiteral("activeApiId"), active.id);
    json.insert(QStringLiteral("printerType"), enumName(printerType));
    json.insert(QStringLiteral("printerPaperSize"), enumName(printerPaperSize));
    json.insert(QStringLiteral("bluetoothPrinterName"), optionalJson(bluetoothPrinterName));
    json.insert(QStringLiteral("bluetoothPrinterMac"), optionalJson(bluetoothPrinterMac));
    json.insert(QStringLiteral("printerIp"), optionalJson(printerIp));
    json.insert(QStringLiteral("terminal"), enumName(terminal));
    json.insert(QStringLiteral("aiMode"), enumName(aiMode));
    json.insert(QStringLiteral("aiModelProfile"), enumName(aiModelProfile));
    // speechLocale is written in its normalized form, whatever value was assigned.
    json.insert(QStringLiteral("speechLocale"), normalizedConfiguredLocale());
    json.insert(QStringLiteral("aiResource"), enumName(aiResource));
    json.insert(QStringLiteral("inputMode"), enumName(inputMode));
    json.insert(QStringLiteral("responseMode"), enumName(responseMode));
    json.insert(QStringLiteral("ttsVoiceName"), optionalJson(ttsVoiceName));
    json.insert(QStringLiteral("ttsVoiceLocale"), optionalJson(ttsVoiceLocale));
    json.insert(QStringLiteral("scaleComPort"), scaleComPort);
    json.insert(QStringLiteral("scaleBaudRate"), scaleBaudRate);
    json.insert(QStringLiteral("scaleParity"), enumName(scaleParity));
    json.insert(QStringLiteral("scaleProtocol"), enumName(scaleProtocol));
    return json;
}

} // namespace pos

namespace pos {

// Writes the same values as toJson as compact text, with keys in this fixed order instead of the
// sorted order QJsonObject produces.
QByteArray AppConfig::toJsonText() const
{
    static const char *const order[] = {
        "apiUrl", "server", "useHttps", "showUpdates", "allowBiometricLogin", "biometricLoginMode", "testCountry",
        "apiConfigurations", "activeApiId", "printerType", "printerPaperSize", "bluetoothPrinterName",
        "bluetoothPrinterMac", "printerIp", "terminal", "aiMode", "aiModelProfile", "speechLocale", "aiResource",
        "inputMode", "responseMode", "ttsVoiceName", "ttsVoiceLocale", "scaleComPort", "scaleBaudRate",
        "scaleParity", "scaleProtocol"};
    const QJsonObject json = toJson();
    QByteArray text = "{";
    for (const char *key : order) {
        // Only the opening brace is in the text before the first key, so a size of 1 means no
        // comma is needed yet.
        if (text.size() > 1) {
            text += ',';
        }
        // A one-element array is the simplest way to have Qt encode a lone value.
        const QByteArray value = QJsonDocument(QJsonArray{json.value(QLatin1String(key))}).toJson(QJsonDocument::Compact);
        // The compact array has the form [value], and cutting its first and last byte leaves the
        // encoded value. For example, [true] becomes true and ["POS"] becomes "POS".
        text += '"' + QByteArray(key) + "\":" + value.mid(1, value.size() - 2);
    }
    return text + '}';
}

} // namespace pos
