#pragma once

#include "config/config_draft.h"
#include "config/configuration_pin_service.h"
#include "media/pos_tts_service.h"

#include <QObject>
#include <QVariantList>
#include <QtQmlIntegration>

#include <QCoro/QCoroTask>

namespace pos {

// The settings screen: loads the configuration into a ConfigDraft, edits it through its properties,
// keeps the screen locked while a settings PIN protects it, lists the paired Bluetooth printers and
// saves the whole record. Choice values travel as the names the record stores ("ip", "mm80",
// "balcao"...).
class ConfigScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool saving READ saving NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)

    Q_PROPERTY(bool locked READ locked NOTIFY changed)
    Q_PROPERTY(bool pinEnabled READ pinEnabled NOTIFY changed)
    Q_PROPERTY(bool pinAvailable READ pinAvailable NOTIFY changed)
    Q_PROPERTY(bool pinBusy READ pinBusy NOTIFY changed)

    Q_PROPERTY(QVariantList profiles READ profiles NOTIFY changed)
    Q_PROPERTY(QString selectedId READ selectedId WRITE selectProfile NOTIFY changed)
    Q_PROPERTY(QString description READ description WRITE setDescription NOTIFY changed)
    Q_PROPERTY(QString server READ server WRITE setServer NOTIFY changed)
    Q_PROPERTY(QString descriptionError READ descriptionError NOTIFY changed)
    Q_PROPERTY(QString serverError READ serverError NOTIFY changed)
    Q_PROPERTY(QString willUseUrl READ willUseUrl NOTIFY changed)
    Q_PROPERTY(int descriptionMax READ descriptionMax CONSTANT)

    Q_PROPERTY(QString testCountry READ testCountry WRITE setTestCountry NOTIFY changed)
    Q_PROPERTY(QString printerType READ printerType WRITE setPrinterType NOTIFY changed)
    Q_PROPERTY(QString paperSize READ paperSize WRITE setPaperSize NOTIFY changed)
    Q_PROPERTY(QString printerIp READ printerIp WRITE setPrinterIp NOTIFY changed)
    Q_PROPERTY(QString bluetoothAddress READ bluetoothAddress WRITE setBluetoothAddress NOTIFY changed)
    Q_PROPERTY(QVariantList pairedPrinters READ pairedPrinterList NOTIFY changed)
    Q_PROPERTY(bool printersLoading READ printersLoading NOTIFY changed)
    Q_PROPERTY(bool bluetoothMissing READ bluetoothMissing NOTIFY changed)
    // The test page: running, and what came of the last one (shown beside the printer settings).
    Q_PROPERTY(bool testPrinting READ testPrinting NOTIFY changed)
    Q_PROPERTY(QString testPrintText READ testPrintText NOTIFY changed)
    Q_PROPERTY(bool testPrintOk READ testPrintOk NOTIFY changed)

    Q_PROPERTY(QString terminal READ terminal WRITE setTerminal NOTIFY changed)
    Q_PROPERTY(QString languageCode READ languageCode WRITE setLanguageCode NOTIFY changed)
    // The languages offered: {code, label}, labelled in the interface language.
    Q_PROPERTY(QVariantList languages READ languages NOTIFY changed)
    Q_PROPERTY(QString responseMode READ responseMode WRITE setResponseMode NOTIFY changed)
    Q_PROPERTY(QString aiResource READ aiResource WRITE setAiResource NOTIFY changed)
    Q_PROPERTY(QString inputMode READ inputMode WRITE setInputMode NOTIFY changed)
    Q_PROPERTY(QString speed READ speed WRITE setSpeed NOTIFY changed)
    // The voices of the language ({id, label}), the chosen one ("" for the device's), the sample.
    Q_PROPERTY(QVariantList voices READ voiceList NOTIFY changed)
    Q_PROPERTY(QString voiceId READ voiceId WRITE setVoiceId NOTIFY changed)
    Q_PROPERTY(bool voicesLoading READ voicesLoading NOTIFY changed)
    Q_PROPERTY(bool voiceReading READ voiceReading NOTIFY changed)
    Q_PROPERTY(bool playing READ playing NOTIFY changed)
    Q_PROPERTY(QString voiceNotice READ voiceNotice NOTIFY changed)
    Q_PROPERTY(bool allowBiometricLogin READ allowBiometricLogin WRITE setAllowBiometricLogin NOTIFY changed)
    Q_PROPERTY(QString biometricMode READ biometricMode WRITE setBiometricMode NOTIFY changed)
    Q_PROPERTY(bool showUpdates READ showUpdates WRITE setShowUpdates NOTIFY changed)

public:
    explicit ConfigScreenState(QObject *parent = nullptr);

    // Reads the configuration and the PIN state; lists the paired printers for a Bluetooth printer.
    Q_INVOKABLE void load();
    QCoro::Task<void> loadTask();

    Q_INVOKABLE void addProfile();
    Q_INVOKABLE void deleteProfile();
    Q_INVOKABLE void refreshPrinters();
    Q_INVOKABLE void loadVoices();
    QCoro::Task<void> loadVoicesTask();
    // Speaks the language's sample sentence with the chosen voice; voiceError when it cannot.
    Q_INVOKABLE void playSample();
    QCoro::Task<void> playSampleTask();
    // Sends a short test page to the printer as the screen has it now (saved or not).
    Q_INVOKABLE void testPrint();
    QCoro::Task<void> testPrintTask();
    // The test page's lines.
    static QStringList testPage(const AppConfig &config, const QDateTime &now);
    QCoro::Task<void> refreshPrintersTask();

    // Checks the form, builds the record and saves it; on success the language is applied and saved()
    // is emitted. An incomplete record shows requiredConfig and saves nothing.
    Q_INVOKABLE bool save();

    // The PIN flows: each answers through pinAnswer(ok, message) with message a shown text.
    Q_INVOKABLE void checkPin(const QString &pin);
    Q_INVOKABLE void createPin(const QString &pin, const QString &confirmation);
    // After a successful check.
    Q_INVOKABLE void unlock();
    Q_INVOKABLE void disablePin();
    // The screen locks again (the window was hidden or minimised) while a PIN protects it.
    Q_INVOKABLE void relock();
    QCoro::Task<void> checkPinTask(QString pin);
    QCoro::Task<void> createPinTask(QString pin, QString confirmation);
    QCoro::Task<void> disablePinTask();

    bool loading() const { return m_loading; }
    bool saving() const { return m_saving; }
    QString message() const { return m_message; }
    bool locked() const { return m_pinEnabled && !m_unlocked; }
    bool pinEnabled() const { return m_pinEnabled; }
    bool pinAvailable() const { return m_pinAvailable; }
    bool pinBusy() const { return m_pinBusy; }

    QVariantList profiles() const;
    QString selectedId() const { return m_draft.selectedId; }
    void selectProfile(const QString &id);
    QString description() const { return m_draft.descriptionField; }
    void setDescription(const QString &text);
    QString server() const { return m_draft.serverField; }
    void setServer(const QString &text);
    QString descriptionError() const;
    QString serverError() const;
    QString willUseUrl() const { return m_draft.willUseUrl(); }
    static int descriptionMax() { return ConfigDraft::kDescriptionMax; }

    QString testCountry() const { return enumName(m_draft.testCountry); }
    void setTestCountry(const QString &name);
    QString printerType() const { return enumName(m_draft.printerType); }
    void setPrinterType(const QString &name);
    QString paperSize() const { return enumName(m_draft.printerPaperSize); }
    void setPaperSize(const QString &name);
    QString printerIp() const { return m_draft.printerIpField; }
    void setPrinterIp(const QString &text);
    QString bluetoothAddress() const { return m_draft.bluetoothAddress; }
    void setBluetoothAddress(const QString &address);
    QVariantList pairedPrinterList() const;
    const QList<PairedPrinter> &pairedPrinters() const { return m_printers; }
    bool printersLoading() const { return m_printersLoading; }
    bool bluetoothMissing() const { return m_bluetoothMissing; }
    bool testPrinting() const { return m_testPrinting; }
    QString testPrintText() const { return m_testPrintText; }
    bool testPrintOk() const { return m_testPrintOk; }

    QString terminal() const { return enumName(m_draft.terminal); }
    void setTerminal(const QString &name);
    QString languageCode() const { return m_draft.languageCode; }
    QVariantList languages() const;
    // Applies the language to the whole interface at once (kept even when the screen is left).
    void setLanguageCode(const QString &code);
    QString responseMode() const { return enumName(m_draft.responseMode); }
    void setResponseMode(const QString &name);
    // The resource and input shown: the effective ones.
    QString aiResource() const { return enumName(m_draft.effectiveResource()); }
    void setAiResource(const QString &name);
    QString inputMode() const { return enumName(m_draft.effectiveInputMode()); }
    void setInputMode(const QString &name);
    QString speed() const { return enumName(m_draft.aiModelProfile); }
    QVariantList voiceList() const;
    const QList<PosVoice> &voices() const { return m_voices; }
    QString voiceId() const;
    void setVoiceId(const QString &id);
    bool voicesLoading() const { return m_voicesLoading; }
    // Voices are read aloud with voice and text answers from a resource other than OpenAI.
    bool voiceReading() const;
    bool playing() const { return m_playing; }
    QString voiceNotice() const { return m_voiceNotice; }
    // The speech code of the language being edited ("pt-PT").
    QString speechCode() const;
    void setSpeed(const QString &name);
    bool allowBiometricLogin() const { return m_draft.allowBiometricLogin; }
    void setAllowBiometricLogin(bool allow);
    QString biometricMode() const { return enumName(m_draft.biometricLoginMode); }
    void setBiometricMode(const QString &name);
    bool showUpdates() const { return m_draft.showUpdates; }
    void setShowUpdates(bool show);

    const ConfigDraft &draft() const { return m_draft; }
    // The PIN service the screen uses (tests give it a clock).
    void setPinService(ConfigurationPinService service) { m_pin = std::move(service); }

signals:
    void changed();
    // The record was saved: the screen gives way to sign-in.
    void saved();
    void pinAnswer(bool ok, const QString &message);

private:
    template<typename Change> void edit(Change change)
    {
        change(m_draft);
        emit changed();
    }
    void setMessage(const QString &message);

    ConfigDraft m_draft;
    ConfigurationPinService m_pin;
    QList<PairedPrinter> m_printers;
    QString m_message;
    bool m_loading = true;
    bool m_saving = false;
    bool m_validated = false;
    bool m_pinEnabled = false;
    bool m_pinAvailable = true;
    bool m_unlocked = false;
    bool m_pinBusy = false;
    bool m_printersLoading = false;
    bool m_bluetoothMissing = false;
    bool m_testPrinting = false;
    QList<PosVoice> m_voices;
    bool m_voicesLoading = false;
    bool m_playing = false;
    QString m_voiceNotice;
    bool m_testPrintOk = false;
    QString m_testPrintText;
};

} // namespace pos
