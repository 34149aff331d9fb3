/*
 * Declares the terminal's saved configuration record, the enumerations it holds, and the
 * conversions between each enumeration and its persisted name. ConfigDraft::fromConfig turns a
 * record into an editable draft, and ConfigDraft::toConfig builds a new record from it.
 * ConfigService stores that record as one JSON text and reads it back through fromJson. Readers
 * reach the selected back-office profile through activeApi() or apiUrl().
 */
#pragma once

#include "config/api_configuration.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

namespace pos {

// PosAccessPolicy::allows has its own rules for stock and vendedor; every other terminal value
// shares one default rule.
enum class PosTerminal { mesaZero, restaurante, restaurante2, balcao, varejo, stock, vendedor };
enum class PrinterType { bluetooth, ip };
enum class PrinterPaperSize { mm58, mm80 };
enum class AiMode { disabled, app7 };
enum class AiResource { openai, googleSpeech, iar };
enum class AiModelProfile { rapido, medio, lento };
enum class VoiceInputMode { button, conversation };
enum class ResponseMode { voiceAndText, textOnly };
enum class ScaleProtocol {
    genericAsciiStable,
    genericAsciiRequest,
    toledoPrix,
    urano,
    filizola,
    cas,
    epelsa,
    dibal,
    bizerba,
    mettlerToledo,
    averyBerkel
};
enum class ScaleParity { none, odd, even };
enum class TestCountry { automatic, portugal, brazil };
enum class BiometricLoginMode { automatic, button };

// Persisted value names of the enumerations (exactly as stored in "app_config").
QString enumName(PosTerminal value);
QString enumName(PrinterType value);
QString enumName(PrinterPaperSize value);
QString enumName(AiMode value);
QString enumName(AiResource value);
QString enumName(AiModelProfile value);
QString enumName(VoiceInputMode value);
QString enumName(ResponseMode value);
QString enumName(ScaleProtocol value);
QString enumName(ScaleParity value);
QString enumName(TestCountry value);
QString enumName(BiometricLoginMode value);

// The value of a persisted name (exact, case-sensitive); fallback when unknown.
PrinterType enumFromName(const QString &name, PrinterType fallback);
PrinterPaperSize enumFromName(const QString &name, PrinterPaperSize fallback);
AiResource enumFromName(const QString &name, AiResource fallback);
AiModelProfile enumFromName(const QString &name, AiModelProfile fallback);
VoiceInputMode enumFromName(const QString &name, VoiceInputMode fallback);
ResponseMode enumFromName(const QString &name, ResponseMode fallback);
TestCountry enumFromName(const QString &name, TestCountry fallback);
BiometricLoginMode enumFromName(const QString &name, BiometricLoginMode fallback);

// Exact, case-sensitive match of a persisted name; the default when unknown.
PosTerminal posTerminalFromName(const QString &name, PosTerminal fallback = PosTerminal::restaurante);

// The terminal's configuration record. Immutable: changes build a new record that is saved whole.
struct AppConfig
{
    // ConfigDraft::toConfig copies server and useHttps from the active profile, so they mirror the
    // entry that activeApiId names in apiConfigurations.
    QString server;
    bool useHttps = true;
    bool showUpdates = true;
    bool allowBiometricLogin = true;
    BiometricLoginMode biometricLoginMode = BiometricLoginMode::button;
    TestCountry testCountry = TestCountry::automatic;
    QList<ApiConfiguration> apiConfigurations;
    QString activeApiId;
    PrinterType printerType = PrinterType::bluetooth;
    PrinterPaperSize printerPaperSize = PrinterPaperSize::mm58;
    // ConfigDraft::toConfig sets the name only when the MAC matches a paired printer, so a record
    // can hold a MAC with no name.
    std::optional<QString> bluetoothPrinterName;
    std::optional<QString> bluetoothPrinterMac;
    std::optional<QString> printerIp;
    PosTerminal terminal = PosTerminal::restaurante;
    AiMode aiMode = AiMode::app7;
    AiModelProfile aiModelProfile = AiModelProfile::rapido;
    // ConfigDraft reads this through the PosLocaleCatalog normalisations and writes its language
    // code back unchanged.
    QString speechLocale = QStringLiteral("pt-PT");
    // A draft with textOnly responses saves iar here and button in inputMode, whatever the draft
    // held.
    AiResource aiResource = AiResource::googleSpeech;
    VoiceInputMode inputMode = VoiceInputMode::button;
    ResponseMode responseMode = ResponseMode::voiceAndText;
    std::optional<QString> ttsVoiceName;
    std::optional<QString> ttsVoiceLocale;
    QString scaleComPort;
    // The draft falls back to this value when its baud text does not parse as an integer.
    int scaleBaudRate = 9600;
    ScaleParity scaleParity = ScaleParity::none;
    ScaleProtocol scaleProtocol = ScaleProtocol::genericAsciiStable;

    QList<ApiConfiguration> normalizedApiConfigurations() const;
    ApiConfiguration activeApi() const;
    // Resolves the active profile on every call; nothing is cached.
    QString apiUrl() const { return activeApi().apiUrl(); }
    bool isComplete() const;
    bool isPrinterConfigured() const;
    QString normalizedConfiguredLocale() const;

    // ConfigService::selectApi loads the stored record, calls this and saves the result.
    AppConfig useApi(const QString &id) const;
    AppConfig copyWith(std::optional<QString> activeApiId, std::optional<QList<ApiConfiguration>> apiConfigurations,
                       std::optional<QString> server, std::optional<bool> useHttps) const;

    static AppConfig fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    // The stored text: toJson() with its keys in the documented order.
    QByteArray toJsonText() const;

    // The defaulted comparison checks every member, optional ones included, so records differing
    // only in a printer name are unequal.
    bool operator==(const AppConfig &) const = default;
};

} // namespace pos
