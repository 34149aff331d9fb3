#pragma once

#include "config/app_config.h"

#include <QList>
#include <QString>

#include <optional>

namespace pos {

// A paired Bluetooth printer as the platform lists it.
struct PairedPrinter
{
    QString name;
    QString address;

    friend bool operator==(const PairedPrinter &, const PairedPrinter &) = default;
};

// What the settings screen edits: every value of the configuration record plus the fields being
// typed for the selected server profile. A value: the screen's state keeps one and changes it; the
// profile list, the form's checks and the record saved are computed here.
struct ConfigDraft
{
    static constexpr int kDescriptionMax = 15;

    QList<ApiConfiguration> profiles;
    QString selectedId;
    QString descriptionField;
    QString serverField;

    bool showUpdates = true;
    bool allowBiometricLogin = true;
    BiometricLoginMode biometricLoginMode = BiometricLoginMode::button;
    TestCountry testCountry = TestCountry::automatic;
    PrinterType printerType = PrinterType::bluetooth;
    PrinterPaperSize printerPaperSize = PrinterPaperSize::mm58;
    QString printerIpField;
    QString bluetoothAddress;
    PosTerminal terminal = PosTerminal::restaurante;
    AiMode aiMode = AiMode::app7;
    AiModelProfile aiModelProfile = AiModelProfile::rapido;
    QString languageCode = QStringLiteral("pt-PT");
    AiResource aiResource = AiResource::googleSpeech;
    VoiceInputMode inputMode = VoiceInputMode::button;
    ResponseMode responseMode = ResponseMode::voiceAndText;
    QString scalePortField;
    QString scaleBaudField = QStringLiteral("9600");
    ScaleParity scaleParity = ScaleParity::none;
    ScaleProtocol scaleProtocol = ScaleProtocol::genericAsciiStable;
    std::optional<QString> voiceName;
    std::optional<QString> voiceLocale;

    // The draft of a stored record; without one, one profile "api_1" named "POS" on the default
    // back-office host and the test country resolved for the device region (brazil for "BR").
    static ConfigDraft fromConfig(const std::optional<AppConfig> &config, const QString &deviceRegion);

    // The stored profiles, each normalised, with the selected one rebuilt from the fields (appended
    // when its id is not in the list).
    QList<ApiConfiguration> updatedProfiles() const;
    // Selects a profile of the updated list (an unknown id keeps the current one) and loads its fields.
    void selectProfile(const QString &id);
    // Appends "api_N" named "API N" on the default host, N the first free number from count + 1.
    void addProfile();
    // Removes the selected profile (never the last one) and selects the first remaining.
    void deleteProfile();

    // The form's problems as config text keys, "" when the field is right.
    QString descriptionError() const;
    QString serverError() const;
    bool isValid() const { return descriptionError().isEmpty() && serverError().isEmpty(); }
    // "https://<server or default host>/service.asmx".
    QString willUseUrl() const;

    // The resource and input mode that are saved: text-only answers take the iar resource and the
    // button input.
    AiResource effectiveResource() const;
    VoiceInputMode effectiveInputMode() const;

    // The record to save (the active profile is the selected one, else the first); the printer's name
    // is the paired printer's with the chosen address.
    AppConfig toConfig(const QList<PairedPrinter> &pairedPrinters) const;

    friend bool operator==(const ConfigDraft &, const ConfigDraft &) = default;
};

} // namespace pos
