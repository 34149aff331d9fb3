#pragma once

#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>

namespace pos {

// A voice of the speech engine.
struct PosVoice
{
    QString name;
    QString locale; // BCP-47 as the engine names it ("pt-PT", "pt_BR")

    // How a chosen voice is stored and listed: locale + "::" + name.
    QString id() const { return locale + QStringLiteral("::") + name; }
    friend bool operator==(const PosVoice &, const PosVoice &) = default;
};

// The engine could not speak (no speech service, an error, or no end within the time allowed).
class SpeechFailed : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Speech output. The desktop engine is created on first use, never at start-up: a speech service
// without an audio device may never answer, so every wait on it is bounded.
class SpeechEngine
{
public:
    virtual ~SpeechEngine() = default;
    // Every voice the engine offers; empty without a speech service.
    virtual QCoro::Task<QList<PosVoice>> voices() = 0;
    // Speaks the text in the language (and voice when given); returns when it has been spoken.
    // Throws SpeechFailed.
    virtual QCoro::Task<void> speak(QString text, QString speechCode, std::optional<PosVoice> voice) = 0;

    // The engine the program uses (Qt Text-to-Speech unless replaced, e.g. by tests).
    static SpeechEngine &instance();
    static void setInstance(std::shared_ptr<SpeechEngine> engine);
};

// An engine for tests: offers the voices given and records what it was asked to say.
class FakeSpeechEngine : public SpeechEngine
{
public:
    QList<PosVoice> offered;
    bool fails = false;
    QStringList spoken; // "speechCode|voice id|text"

    QCoro::Task<QList<PosVoice>> voices() override;
    QCoro::Task<void> speak(QString text, QString speechCode, std::optional<PosVoice> voice) override;
};

// The rules of the voice list and the voice sample.
class PosTtsService
{
public:
    // The voices for a language: a name and a locale, the language part equal to the speech code's;
    // when some have exactly the speech code (or it followed by "-"), only those; sorted.
    static QList<PosVoice> voicesFor(const QList<PosVoice> &all, const QString &speechCode);
    // The sentence the settings screen speaks to let the operator hear a voice.
    static QString sampleSentence(const QString &speechCode);
};

} // namespace pos
