/*
 * Implements the settings screen's draft: fromConfig loads a stored record or builds a first-run
 * default, the profile methods merge the typed fields into the profile list, and toConfig produces
 * the record to save. Every profile operation begins with updatedProfiles(). That folds whatever
 * was typed for the current profile into the list before the selection changes, so switching,
 * adding or deleting keeps those edits. Validation and the URL preview only read the fields and
 * never change the draft.
 */
#include "config/config_draft.h"

#include "config/pos_settings.h"
#include "locale/pos_locale_catalog.h"

#include <algorithm>

namespace pos {

namespace {

// Used for the first-run profile and whenever selectedId is empty, so an untouched draft always
// edits this id.
QString defaultId()
{
    return QStringLiteral("api_1");
}

// Shared by first-run loading and addProfile: every new profile starts on the normalised default
// host with HTTPS on.
ApiConfiguration defaultProfile(const QString &id, const QString &description)
{
    ApiConfiguration profile;
    profile.id = id;
    profile.description = description;
    profile.server = ApiConfiguration::normalizeServer(PosSettings::defaultBackofficeHost());
    profile.useHttps = true;
    return profile;
}

} // namespace

ConfigDraft ConfigDraft::fromConfig(const std::optional<AppConfig> &config, const QString &deviceRegion)
{
    ConfigDraft draft;
    if (!config) {
        // Only the region BR (trimmed, any case) gives brazil; any other region, empty included,
        // gives portugal. Only a stored record can carry automatic.
        draft.testCountry =
            deviceRegion.trimmed().compare(u"BR", Qt::CaseInsensitive) == 0 ? TestCountry::brazil : TestCountry::portugal;
        const ApiConfiguration profile = defaultProfile(defaultId(), QStringLiteral("POS"));
        draft.profiles = {profile};
        draft.selectedId = profile.id;
        draft.descriptionField = profile.description;
        draft.serverField = profile.server;
        return draft;
    }
    const AppConfig &c = *config;
    draft.profiles = c.normalizedApiConfigurations();
    draft.showUpdates = c.showUpdates;
    draft.allowBiometricLogin = c.allowBiometricLogin;
    draft.biometricLoginMode = c.biometricLoginMode;
    draft.testCountry = c.testCountry;
    draft.printerType = c.printerType;
    draft.printerPaperSize = c.printerPaperSize;
    draft.printerIpField = c.printerIp.value_or(QString());
    draft.bluetoothAddress = c.bluetoothPrinterMac.value_or(QString());
    draft.terminal = c.terminal;
    draft.aiMode = c.aiMode;
    draft.aiModelProfile = c.aiModelProfile;
    // The stored locale passes through the configured-code normalisation first, then through the
    // visible-code one.
    draft.languageCode = PosLocaleCatalog::normalizeVisibleConfiguredCode(
        PosLocaleCatalog::normalizeConfiguredCode(c.speechLocale));
    draft.aiResource = c.aiResource;
    draft.inputMode = c.inputMode;
    draft.responseMode = c.responseMode;
    draft.scalePortField = c.scaleComPort;
    // Kept as text for the form; toConfig parses it back.
    draft.scaleBaudField = QString::number(c.scaleBaudRate);
    draft.scaleParity = c.scaleParity;
    draft.scaleProtocol = c.scaleProtocol;
    draft.voiceName = c.ttsVoiceName;
    draft.voiceLocale = c.ttsVoiceLocale;
    // All three fields come from the same active profile, which becomes the selection.
    draft.selectedId = c.activeApi().id;
    draft.descriptionField = c.activeApi().description;
    draft.serverField = c.activeApi().server;
    return draft;
}

QList<ApiConfiguration> ConfigDraft::updatedProfiles() const
{
    ApiConfiguration edited;
    // An empty selection edits the default id, so the edited profile always has an id.
    edited.id = selectedId.isEmpty() ? defaultId() : selectedId;
    // A blank description becomes POS. The server is only trimmed here; the whole profile then
    // goes through normalized with its own id.
    edited.description = descriptionField.trimmed().isEmpty() ? QStringLiteral("POS") : descriptionField.trimmed();
    edited.server = serverField.trimmed();
    // The edited profile is rebuilt from the fields with HTTPS on, so any flag it held before is
    // not carried over.
    edited.useHttps = true;
    edited = edited.normalized(edited.id);
    QList<ApiConfiguration> out;
    bool replaced = false;
    for (qsizetype i = 0; i < profiles.size(); ++i) {
        // Each stored profile is normalised with api_N for its position (N from 1). A match keeps
        // the edited profile at that position. Example: api_1, api_2 with api_2 selected gives
        // api_1, then the rebuilt api_2.
        const ApiConfiguration profile = profiles.at(i).normalized(QStringLiteral("api_%1").arg(i + 1));
        // Every entry with the edited id is replaced, so an id present twice yields the edited
        // profile twice.
        if (profile.id == edited.id) {
            out.append(edited);
            replaced = true;
        } else {
            out.append(profile);
        }
    }
    // A selected id that is not in the list is appended last. On an empty list this yields one
    // profile, so the result is never empty.
    if (!replaced) {
        out.append(edited);
    }
    return out;
}

void ConfigDraft::selectProfile(const QString &id)
{
    // Folding first keeps the edits of the profile being left.
    profiles = updatedProfiles();
    for (const ApiConfiguration &profile : profiles) {
        if (profile.id == id) {
            selectedId = profile.id;
            descriptionField = profile.description;
            serverField = profile.server;
            return;
        }
    }
}

void ConfigDraft::addProfile()
{
    profiles = updatedProfiles();
    // Starts at count + 1 and skips taken ids. Example: api_1, api_3 gives n = 3, which is taken,
    // so api_4 named API 4 is added.
    int n = static_cast<int>(profiles.size()) + 1;
    const auto taken = [this](const QString &id) {
        return std::any_of(profiles.cbegin(), profiles.cend(),
                           [&id](const ApiConfiguration &profile) { return profile.id == id; });
    };
    while (taken(QStringLiteral("api_%1").arg(n))) {
        ++n;
    }
    const ApiConfiguration added = defaultProfile(QStringLiteral("api_%1").arg(n), QStringLiteral("API %1").arg(n));
    profiles.append(added);
    // The added profile is already in the list, so selectProfile finds it and loads its fields.
    selectProfile(added.id);
}

void ConfigDraft::deleteProfile()
{
    profiles = updatedProfiles();
    // Checked after folding, so a list that holds a single entry (including one updatedProfiles
    // just appended) is left unchanged.
    if (profiles.size() < 2) {
        return;
    }
    profiles.erase(std::remove_if(profiles.begin(), profiles.end(),
                                  [this](const ApiConfiguration &profile) { return profile.id == selectedId; }),
                   profiles.end());
    const ApiConfiguration first = profiles.constFirst();
    selectedId = first.id;
    descriptionField = first.description;
    serverField = first.server;
}

QString ConfigDraft::descriptionError() const
{
    const QString text = descriptionField.trimmed();
    if (text.isEmpty()) {
        return QStringLiteral("descriptionRequired");
    }
    // Counted in UTF-16 code units of the trimmed text: 15 passes, 16 gives maxCharacters.
    if (text.size() > kDescriptionMax) {
        return QStringLiteral("maxCharacters");
    }
    return {};
}

QString ConfigDraft::serverError() const
{
    const QString server = ApiConfiguration::normalizeServer(serverField);
    if (server.isEmpty()) {
        return QStringLiteral("serverRequired");
    }
    if (server.contains(QStringLiteral("://"))) {
        return QStringLiteral("serverOnly");
    }
    return {};
}

QString ConfigDraft::willUseUrl() const
{
    QString server = ApiConfiguration::normalizeServer(serverField);
    if (server.isEmpty()) {
        // An empty field previews the default host; serverError still reports it as missing.
        server = ApiConfiguration::normalizeServer(PosSettings::defaultBackofficeHost());
    }
    // Always https, whatever any profile's useHttps flag holds.
    return QStringLiteral("https://") + server + QStringLiteral("/service.asmx");
}

AiResource ConfigDraft::effectiveResource() const
{
    return responseMode == ResponseMode::textOnly ? AiResource::iar : aiResource;
}

VoiceInputMode ConfigDraft::effectiveInputMode() const
{
    // Button input is forced for textOnly answers and for the iar resource even with voice
    // answers; conversation input survives only with other resources.
    return responseMode == ResponseMode::textOnly || effectiveResource() == AiResource::iar ? VoiceInputMode::button
                                                                                           : inputMode;
}

AppConfig ConfigDraft::toConfig(const QList<PairedPrinter> &pairedPrinters) const
{
    // Computed once so the active profile comes from the very list that is saved. The list is
    // never empty, so constFirst has an entry.
    const QList<ApiConfiguration> list = updatedProfiles();
    ApiConfiguration active = list.constFirst();
    // The last entry with the selected id wins; if none has it, the first profile stays active.
    for (const ApiConfiguration &profile : list) {
        if (profile.id == selectedId) {
            active = profile;
        }
    }
    AppConfig config;
    config.apiConfigurations = list;
    config.activeApiId = active.id;
    config.server = active.server;
    config.useHttps = active.useHttps;
    config.showUpdates = showUpdates;
    config.allowBiometricLogin = allowBiometricLogin;
    config.biometricLoginMode = biometricLoginMode;
    config.testCountry = testCountry;
    config.printerType = printerType;
    config.printerPaperSize = printerPaperSize;
    const QString address = bluetoothAddress.trimmed();
    // A blank address leaves both MAC and name unset. The name comes from the last paired printer
    // with exactly this address.
    if (!address.isEmpty()) {
        config.bluetoothPrinterMac = address;
        for (const PairedPrinter &printer : pairedPrinters) {
            if (printer.address == address) {
                config.bluetoothPrinterName = printer.name;
            }
        }
    }
    const QString ip = printerIpField.trimmed();
    // A blank IP stays absent rather than empty.
    if (!ip.isEmpty()) {
        config.printerIp = ip;
    }
    config.terminal = terminal;
    config.aiMode = aiMode;
    config.aiModelProfile = aiModelProfile;
    config.speechLocale = languageCode;
    config.aiResource = effectiveResource();
    config.inputMode = effectiveInputMode();
    config.responseMode = responseMode;
    config.ttsVoiceName = voiceName;
    config.ttsVoiceLocale = voiceLocale;
    config.scaleComPort = scalePortField.trimmed();
    bool ok = false;
    const int baud = scaleBaudField.trimmed().toInt(&ok);
    // Example: "19200" gives 19200; "" or "abc" gives 9600; a parsed "0" or "-1" is kept as
    // parsed.
    config.scaleBaudRate = ok ? baud : 9600;
    config.scaleParity = scaleParity;
    config.scaleProtocol = scaleProtocol;
    return config;
}

} // namespace pos
