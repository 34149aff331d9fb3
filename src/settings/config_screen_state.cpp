/*
 * Holds the state of the settings screen: an editable ConfigDraft, the lists of voices, profiles
 * and paired printers, and the PIN lock. Each setter changes the draft through edit, and changes
 * are announced with the changed signal. Slow work runs in coroutines started by a plain method
 * and not awaited. Each coroutine keeps a QPointer to the object and stops without touching
 * members if the object is gone after an await. Busy flags make a second start return while one
 * runs. save validates the draft, stores it and emits saved; the PIN methods answer through
 * pinAnswer.
 */
#include "settings/config_screen_state.h"

#include "config/config_service.h"
#include "locale/pos_locale_catalog.h"
#include "locale/pos_locale_controller.h"
#include "locale/pos_text.h"
#include "platform/bluetooth_serial_port.h"
#include "platform/secure_storage.h"
#include "printing/thermal_printer_service.h"
#include "soap/pos_error.h"

#include <QLocale>
#include <QPointer>

namespace pos {

namespace {

// Texts of the config section in the current language, with optional parameters such as a seconds
// count or a reason.
QString configText(const QString &key, const QVariantMap &params = {})
{
    return PosText::current().config(key, params);
}

// PIN storage failures are reported with the generic server error text.
QString storageFailureText()
{
    return PosText::current().serverError();
}

} // namespace

// Starts from defaults, with no stored configuration and no territory, so the screen has a draft
// before load has read anything.
ConfigScreenState::ConfigScreenState(QObject *parent)
    : QObject(parent)
    , m_draft(ConfigDraft::fromConfig(std::nullopt, QString()))
{}

void ConfigScreenState::load()
{
    // The returned task is dropped and the work goes on inside the coroutine; the other plain
    // methods that start a task work the same way.
    loadTask();
}

QCoro::Task<void> ConfigScreenState::loadTask()
{
    QPointer<ConfigScreenState> self(this);
    const std::optional<AppConfig> config = ConfigService::load();
    // The territory code of the system locale is passed along with the stored configuration.
    m_draft = ConfigDraft::fromConfig(config, QLocale::territoryToCode(QLocale::system().territory()));
    // These are the values used if reading does not throw: available and not enabled. When
    // isAvailable is false, isEnabled is not asked and the screen opens unlocked.
    bool available = true;
    bool enabled = false;
    try {
        available = co_await m_pin.isAvailable();
        if (available) {
            enabled = co_await m_pin.isEnabled();
        }
    } catch (const std::exception &) {
        // A PIN that cannot be read keeps the screen locked until one is verified.
        enabled = true;
    }
    // The object can be destroyed while the PIN is read; the pointer is then null and nothing is
    // touched.
    if (!self) {
        co_return;
    }
    m_pinAvailable = available;
    m_pinEnabled = enabled;
    // The screen starts unlocked only when no PIN is enabled.
    m_unlocked = !enabled;
    m_loading = false;
    emit changed();
    co_await loadVoicesTask();
    // Printers are listed only for a Bluetooth printer, and only if the object outlived the voice
    // load.
    if (self && m_draft.printerType == PrinterType::bluetooth) {
        co_await refreshPrintersTask();
    }
}

QString ConfigScreenState::speechCode() const
{
    // Maps the draft's language to its speech code through the visible options; a code not among
    // them is used as it is.
    for (const PosLocaleDefinition &option : PosLocaleCatalog::visibleOptions()) {
        if (option.code == m_draft.languageCode) {
            return option.speechCode;
        }
    }
    return m_draft.languageCode;
}

void ConfigScreenState::loadVoices()
{
    loadVoicesTask();
}

QCoro::Task<void> ConfigScreenState::loadVoicesTask()
{
    QPointer<ConfigScreenState> self(this);
    m_voicesLoading = true;
    emit changed();
    // The code is taken before awaiting so that a late answer can be checked against the language
    // still chosen.
    const QString code = speechCode();
    QList<PosVoice> all;
    try {
        all = co_await SpeechEngine::instance().voices();
    } catch (const std::exception &) {
        // No voices: the list offers the device's voice only.
    }
    if (!self) {
        co_return;
    }
    // If the language changed during the wait, the list is left to the load that change started;
    // the loading flag is cleared either way. On failure the empty list goes to voicesFor.
    if (code == speechCode()) {
        m_voices = PosTtsService::voicesFor(all, code);
    }
    m_voicesLoading = false;
    emit changed();
}

QVariantList ConfigScreenState::voiceList() const
{
    QVariantList out;
    for (const PosVoice &voice : m_voices) {
        // Example: a voice named "Ana" with locale "pt-PT" is shown as "Ana (pt-PT)".
        out.append(QVariantMap{{QStringLiteral("id"), voice.id()},
                               {QStringLiteral("label"), voice.name + QStringLiteral(" (") + voice.locale + QLatin1Char(')')}});
    }
    return out;
}

QString ConfigScreenState::voiceId() const
{
    if (!m_draft.voiceName) {
        return {};
    }
    // A voice without a stored locale gets an empty locale for its id.
    return PosVoice{*m_draft.voiceName, m_draft.voiceLocale.value_or(QString())}.id();
}

void ConfigScreenState::setVoiceId(const QString &id)
{
    std::optional<PosVoice> chosen;
    // The last voice whose id matches is taken; an id not in the list clears both the name and the
    // locale.
    for (const PosVoice &voice : m_voices) {
        if (voice.id() == id) {
            chosen = voice;
        }
    }
    edit([&chosen](ConfigDraft &d) {
        d.voiceName = chosen ? std::optional(chosen->name) : std::nullopt;
        d.voiceLocale = chosen ? std::optional(chosen->locale) : std::nullopt;
    });
}

bool ConfigScreenState::voiceReading() const
{
    return m_draft.responseMode == ResponseMode::voiceAndText && m_draft.effectiveResource() != AiResource::openai;
}

void ConfigScreenState::playSample()
{
    playSampleTask();
}

QCoro::Task<void> ConfigScreenState::playSampleTask()
{
    // A second press while a sample plays does nothing.
    if (m_playing) {
        co_return;
    }
    QPointer<ConfigScreenState> self(this);
    m_playing = true;
    m_voiceNotice.clear();
    emit changed();
    const QString code = speechCode();
    std::optional<PosVoice> voice;
    if (m_draft.voiceName) {
        // Without a stored locale the voice uses the speech code; without a chosen voice, none is
        // passed to speak.
        voice = PosVoice{*m_draft.voiceName, m_draft.voiceLocale.value_or(code)};
    }
    const QString sentence = PosTtsService::sampleSentence(code);
    bool ok = true;
    try {
        co_await SpeechEngine::instance().speak(sentence, code, voice);
    } catch (const std::exception &) {
        ok = false;
    }
    if (!self) {
        co_return;
    }
    m_playing = false;
    // A success clears the notice; a failure sets the voiceError text.
    m_voiceNotice = ok ? QString() : configText(QStringLiteral("voiceError"));
    emit changed();
}

QVariantList ConfigScreenState::profiles() const
{
    QVariantList out;
    // Built from the draft's updatedProfiles, each entry an id and a label.
    for (const ApiConfiguration &profile : m_draft.updatedProfiles()) {
        out.append(QVariantMap{{QStringLiteral("id"), profile.id}, {QStringLiteral("label"), profile.label()}});
    }
    return out;
}

void ConfigScreenState::selectProfile(const QString &id)
{
    edit([&id](ConfigDraft &d) { d.selectProfile(id); });
}

void ConfigScreenState::addProfile()
{
    edit([](ConfigDraft &d) { d.addProfile(); });
}

void ConfigScreenState::deleteProfile()
{
    edit([](ConfigDraft &d) { d.deleteProfile(); });
}

void ConfigScreenState::setDescription(const QString &text)
{
    // Typing stops at the limit.
    edit([&text](ConfigDraft &d) { d.descriptionField = text.left(ConfigDraft::kDescriptionMax); });
}

void ConfigScreenState::setServer(const QString &text)
{
    edit([&text](ConfigDraft &d) { d.serverField = text; });
}

QString ConfigScreenState::descriptionError() const
{
    const QString key = m_draft.descriptionError();
    // Field errors stay hidden until save has been tried once, which sets m_validated.
    return m_validated && !key.isEmpty() ? configText(key) : QString();
}

QString ConfigScreenState::serverError() const
{
    const QString key = m_draft.serverError();
    return m_validated && !key.isEmpty() ? configText(key) : QString();
}

void ConfigScreenState::setTestCountry(const QString &name)
{
    edit([&name](ConfigDraft &d) { d.testCountry = enumFromName(name, d.testCountry); });
}

void ConfigScreenState::setPrinterType(const QString &name)
{
    // The type is resolved before the edit, so the Bluetooth check below uses the same value.
    const PrinterType type = enumFromName(name, m_draft.printerType);
    edit([type](ConfigDraft &d) { d.printerType = type; });
    // Picking Bluetooth refreshes the paired list at once.
    if (type == PrinterType::bluetooth) {
        refreshPrinters();
    }
}

void ConfigScreenState::setPaperSize(const QString &name)
{
    edit([&name](ConfigDraft &d) { d.printerPaperSize = enumFromName(name, d.printerPaperSize); });
}

void ConfigScreenState::setPrinterIp(const QString &text)
{
    edit([&text](ConfigDraft &d) { d.printerIpField = text; });
}

void ConfigScreenState::setBluetoothAddress(const QString &address)
{
    edit([&address](ConfigDraft &d) { d.bluetoothAddress = address; });
}

QVariantList ConfigScreenState::pairedPrinterList() const
{
    QVariantList out;
    for (const PairedPrinter &printer : m_printers) {
        out.append(QVariantMap{{QStringLiteral("address"), printer.address},
                               {QStringLiteral("label"), printer.name + QStringLiteral(" (") + printer.address +
                                                             QLatin1Char(')')}});
    }
    return out;
}

void ConfigScreenState::refreshPrinters()
{
    refreshPrintersTask();
}

QCoro::Task<void> ConfigScreenState::refreshPrintersTask()
{
    // A refresh that is already running makes this one return.
    if (m_printersLoading) {
        co_return;
    }
    QPointer<ConfigScreenState> self(this);
    m_printersLoading = true;
    emit changed();
    QList<PairedPrinter> printers;
    bool missing = false;
    try {
        const QStringList devices = co_await BluetoothSerialPort::instance().pairedDevices();
        for (const QString &device : devices) {
            // Each device string is split at its last '#', so "A#B" gives "A" and "B". Strings
            // with no '#', or starting with one, are skipped.
            const qsizetype hash = device.lastIndexOf(QLatin1Char('#'));
            if (hash > 0) {
                printers.append(PairedPrinter{device.left(hash), device.mid(hash + 1)});
            }
        }
    } catch (const BluetoothComponentMissing &) {
        // A missing Bluetooth component is flagged separately from other failures, which only
        // leave the list empty.
        missing = true;
    } catch (const std::exception &) {
        // The list stays empty; the screen says there are no paired printers.
    }
    if (!self) {
        co_return;
    }
    // The list is replaced whatever happened, so a failure clears printers found earlier.
    m_printers = printers;
    m_bluetoothMissing = missing;
    m_printersLoading = false;
    emit changed();
}

QStringList ConfigScreenState::testPage(const AppConfig &config, const QDateTime &now)
{
    const bool bluetooth = config.printerType == PrinterType::bluetooth;
    // For Bluetooth this is the name, a space and the address, trimmed when shown, so a missing
    // name leaves only the address; otherwise it is the IP, or empty.
    const QString where = bluetooth ? config.bluetoothPrinterName.value_or(QString()) + QStringLiteral(" ") +
                                          config.bluetoothPrinterMac.value_or(QString())
                                    : config.printerIp.value_or(QString());
    // 80 mm paper gives 48 columns; any other size gives 32.
    const int width = config.printerPaperSize == PrinterPaperSize::mm80 ? 48 : 32;
    QString ruler;
    // One digit per column, cycling 1 to 9 then 0, so a width of 32 ends in "...9012".
    for (int i = 1; i <= width; ++i) {
        ruler += QString::number(i % 10);
    }
    // The title and end lines come from the config texts; the paper line drops the first two
    // characters of the paper size's enum name and adds " mm".
    return {configText(QStringLiteral("testPageTitle")),
            now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
            (bluetooth ? QStringLiteral("Bluetooth ") : QStringLiteral("IP ")) + where.trimmed(),
            enumName(config.printerPaperSize).mid(2) + QStringLiteral(" mm"),
            ruler,
            configText(QStringLiteral("testPageEnd"))};
}

void ConfigScreenState::testPrint()
{
    testPrintTask();
}

QCoro::Task<void> ConfigScreenState::testPrintTask()
{
    if (m_testPrinting) {
        co_return;
    }
    QPointer<ConfigScreenState> self(this);
    m_testPrinting = true;
    m_testPrintText.clear();
    emit changed();
    // The test uses the draft as it stands, with the listed printers, not the saved configuration.
    const AppConfig config = m_draft.toConfig(m_printers);
    QString failure;
    try {
        const PosPrinterConfig printer = ThermalPrinterService::printerConfig(config);
        co_await ThermalPrinterService::connectAndWrite(
            ThermalPrinterService::textReceipt(testPage(config, QDateTime::currentDateTime()), printer.paperSize),
            printer);
    } catch (const PosError &error) {
        // A PosError gives its own message; any other std::exception gives its what() text.
        failure = error.message();
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!self) {
        co_return;
    }
    m_testPrinting = false;
    m_testPrintOk = failure.isEmpty();
    // An empty failure means success and shows the sent text; otherwise the failed text is shown
    // with the reason filled in.
    m_testPrintText = failure.isEmpty() ? configText(QStringLiteral("testPrintSent"))
                                        : configText(QStringLiteral("testPrintFailed"), {{QStringLiteral("reason"), failure}});
    emit changed();
}

void ConfigScreenState::setTerminal(const QString &name)
{
    edit([&name](ConfigDraft &d) { d.terminal = posTerminalFromName(name, d.terminal); });
}

QVariantList ConfigScreenState::languages() const
{
    const PosText texts = PosText::current();
    QVariantList out;
    for (const PosLocaleDefinition &option : PosLocaleCatalog::visibleOptions()) {
        out.append(QVariantMap{{QStringLiteral("code"), option.code},
                               {QStringLiteral("label"), texts.localeLabel(option.code)}});
    }
    return out;
}

void ConfigScreenState::setLanguageCode(const QString &code)
{
    // The code is normalised, then mapped to a visible one, before it is stored.
    const QString normalized =
        PosLocaleCatalog::normalizeVisibleConfiguredCode(PosLocaleCatalog::normalizeConfiguredCode(code));
    edit([&normalized](ConfigDraft &d) {
        // The chosen voice belongs to the old language, so it is cleared.
        d.languageCode = normalized;
        d.voiceName.reset();
        d.voiceLocale.reset();
    });
    // The locale switches now, before any save, and then the voices of the new language are
    // loaded.
    PosLocaleController::instance()->useConfiguredCode(normalized);
    loadVoices();
}

void ConfigScreenState::setResponseMode(const QString &name)
{
    edit([&name](ConfigDraft &d) { d.responseMode = enumFromName(name, d.responseMode); });
}

void ConfigScreenState::setAiResource(const QString &name)
{
    edit([&name](ConfigDraft &d) { d.aiResource = enumFromName(name, d.aiResource); });
}

void ConfigScreenState::setInputMode(const QString &name)
{
    edit([&name](ConfigDraft &d) { d.inputMode = enumFromName(name, d.inputMode); });
}

void ConfigScreenState::setSpeed(const QString &name)
{
    edit([&name](ConfigDraft &d) { d.aiModelProfile = enumFromName(name, d.aiModelProfile); });
}

void ConfigScreenState::setAllowBiometricLogin(bool allow)
{
    edit([allow](ConfigDraft &d) { d.allowBiometricLogin = allow; });
}

void ConfigScreenState::setBiometricMode(const QString &name)
{
    edit([&name](ConfigDraft &d) { d.biometricLoginMode = enumFromName(name, d.biometricLoginMode); });
}

void ConfigScreenState::setShowUpdates(bool show)
{
    edit([show](ConfigDraft &d) { d.showUpdates = show; });
}

bool ConfigScreenState::save()
{
    // Nothing is saved while a save runs or while the PIN keeps the screen locked.
    if (m_saving || locked()) {
        return false;
    }
    // From here on field errors are shown, even if this attempt fails.
    m_validated = true;
    if (!m_draft.isValid()) {
        // An invalid draft shows its errors on the fields and clears the general message.
        setMessage(QString());
        return false;
    }
    const AppConfig config = m_draft.toConfig(m_printers);
    // A draft that passes the field checks can still lack what a complete configuration needs;
    // that case gives the requiredConfig message.
    if (!config.isComplete()) {
        setMessage(configText(QStringLiteral("requiredConfig")));
        return false;
    }
    m_saving = true;
    emit changed();
    // The save runs synchronously, with a changed signal on each side of it; saved is emitted
    // after the message is cleared.
    ConfigService::save(config);
    // The stored speech locale is applied again after saving.
    PosLocaleController::instance()->useConfiguredCode(config.speechLocale);
    m_saving = false;
    m_message.clear();
    emit changed();
    emit saved();
    return true;
}

void ConfigScreenState::setMessage(const QString &message)
{
    m_message = message;
    emit changed();
}

// ---- the PIN ---------------------------------------------------------------------------------------

void ConfigScreenState::checkPin(const QString &pin)
{
    checkPinTask(pin);
}

QCoro::Task<void> ConfigScreenState::checkPinTask(QString pin)
{
    if (m_pinBusy) {
        co_return;
    }
    // The format is checked before the busy flag, so a malformed PIN is answered without any
    // storage call.
    if (!ConfigurationPinService::isValidPin(pin)) {
        emit pinAnswer(false, configText(QStringLiteral("pinFourDigits")));
        co_return;
    }
    QPointer<ConfigScreenState> self(this);
    m_pinBusy = true;
    emit changed();
    std::optional<ConfigurationPinResult> result;
    try {
        result = co_await m_pin.verify(pin);
    } catch (const std::exception &) {
    }
    if (!self) {
        co_return;
    }
    m_pinBusy = false;
    emit changed();
    // Any exception while verifying leaves result empty, which is reported here as a storage
    // failure.
    if (!result) {
        emit pinAnswer(false, storageFailureText());
    } else if (result->status == ConfigurationPinStatus::valid) {
        // A valid PIN only answers true; unlocking is left to unlock.
        emit pinAnswer(true, QString());
    } else if (result->status == ConfigurationPinStatus::locked) {
        // The remaining count is divided by 1000, rounding up, then kept between 1 and 30: 1500
        // gives 2, 0 gives 1, and 45000 gives 30.
        const qint64 seconds = std::clamp<qint64>((result->remaining.count() + 999) / 1000, 1, 30);
        emit pinAnswer(false, configText(QStringLiteral("pinLocked"), {{QStringLiteral("seconds"), seconds}}));
    } else {
        emit pinAnswer(false, configText(QStringLiteral("pinInvalid")));
    }
}

void ConfigScreenState::createPin(const QString &pin, const QString &confirmation)
{
    createPinTask(pin, confirmation);
}

QCoro::Task<void> ConfigScreenState::createPinTask(QString pin, QString confirmation)
{
    if (m_pinBusy) {
        co_return;
    }
    if (!ConfigurationPinService::isValidPin(pin)) {
        emit pinAnswer(false, configText(QStringLiteral("pinFourDigits")));
        co_return;
    }
    if (pin != confirmation) {
        emit pinAnswer(false, configText(QStringLiteral("pinMismatch")));
        co_return;
    }
    QPointer<ConfigScreenState> self(this);
    m_pinBusy = true;
    emit changed();
    bool ok = true;
    try {
        co_await m_pin.setPin(pin);
    } catch (const std::exception &) {
        ok = false;
    }
    if (!self) {
        co_return;
    }
    m_pinBusy = false;
    // A new PIN turns the lock on and leaves the screen unlocked; on failure both flags are kept.
    if (ok) {
        m_pinEnabled = true;
        m_unlocked = true;
    }
    emit changed();
    emit pinAnswer(ok, ok ? QString() : storageFailureText());
}

void ConfigScreenState::unlock()
{
    m_unlocked = true;
    emit changed();
}

void ConfigScreenState::disablePin()
{
    disablePinTask();
}

QCoro::Task<void> ConfigScreenState::disablePinTask()
{
    if (m_pinBusy) {
        co_return;
    }
    QPointer<ConfigScreenState> self(this);
    m_pinBusy = true;
    emit changed();
    bool ok = true;
    try {
        co_await m_pin.disable();
    } catch (const std::exception &) {
        ok = false;
    }
    if (!self) {
        co_return;
    }
    m_pinBusy = false;
    if (ok) {
        // Disabling clears only the enabled flag; the unlocked state is left as is.
        m_pinEnabled = false;
    }
    emit changed();
    emit pinAnswer(ok, ok ? QString() : storageFailureText());
}

void ConfigScreenState::relock()
{
    // Locks only when a PIN is enabled and the screen is open, so nothing is emitted otherwise.
    if (m_pinEnabled && m_unlocked) {
        m_unlocked = false;
        emit changed();
    }
}

} // namespace pos
