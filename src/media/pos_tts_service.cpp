#include "media/pos_tts_service.h"

#include "locale/pos_text.h"

#include <QDebug>
#include <QHash>
#include <QLocale>
#include <QPointer>
#include <QTextToSpeech>
#include <QTimer>
#include <QVoice>

#include <QCoro/QCoroSignal>

#include <algorithm>

namespace pos {

namespace {

QString normalized(QString locale)
{
    return locale.trimmed().replace(QLatin1Char('_'), QLatin1Char('-')).toLower();
}

QString languagePart(const QString &locale)
{
    return normalized(locale).section(QLatin1Char('-'), 0, 0);
}

// Qt Text-to-Speech (speech-dispatcher on Linux), made on first use.
class QtSpeechEngine : public SpeechEngine
{
public:
    QCoro::Task<QList<PosVoice>> voices() override
    {
        QTextToSpeech *tts = engine();
        QList<PosVoice> out;
        if (!tts || tts->state() == QTextToSpeech::Error) {
            co_return out;
        }
        const QLocale before = tts->locale();
        for (const QLocale &locale : tts->availableLocales()) {
            tts->setLocale(locale);
            for (const QVoice &voice : tts->availableVoices()) {
                out.append(PosVoice{voice.name(), voice.locale().bcp47Name()});
            }
        }
        tts->setLocale(before);
        co_return out;
    }

    QCoro::Task<void> speak(QString text, QString speechCode, std::optional<PosVoice> voice) override
    {
        QTextToSpeech *tts = engine();
        if (!tts || tts->state() == QTextToSpeech::Error) {
            throw SpeechFailed("no speech service");
        }
        tts->setLocale(QLocale(speechCode));
        if (voice) {
            for (const QVoice &offered : tts->availableVoices()) {
                if (offered.name() == voice->name) {
                    tts->setVoice(offered);
                }
            }
        }
        QPointer<QTextToSpeech> guard(tts);
        tts->say(text);
        // Speaking starts and ends with state changes; a service without audio may never send them.
        const auto bound = std::chrono::milliseconds(4000 + 120 * text.size());
        bool spoke = false;
        QTimer deadline;
        deadline.setSingleShot(true);
        deadline.start(bound);
        while (guard && deadline.isActive()) {
            const auto state = co_await qCoro(guard.data(), &QTextToSpeech::stateChanged, deadline.remainingTimeAsDuration());
            if (!state) {
                break;
            }
            if (*state == QTextToSpeech::Speaking) {
                spoke = true;
            } else if (*state == QTextToSpeech::Error) {
                throw SpeechFailed("the speech service failed");
            } else if (*state == QTextToSpeech::Ready && spoke) {
                co_return;
            }
        }
        if (guard) {
            guard->stop();
        }
        throw SpeechFailed("the speech service did not speak in time");
    }

private:
    QTextToSpeech *engine()
    {
        if (!m_tts && !QTextToSpeech::availableEngines().isEmpty()) {
            m_tts = std::make_unique<QTextToSpeech>();
        }
        return m_tts.get();
    }

    std::unique_ptr<QTextToSpeech> m_tts;
};

std::shared_ptr<SpeechEngine> &current()
{
    static std::shared_ptr<SpeechEngine> engine;
    return engine;
}

} // namespace

SpeechEngine &SpeechEngine::instance()
{
    if (!current()) {
        current() = std::make_shared<QtSpeechEngine>();
    }
    return *current();
}

void SpeechEngine::setInstance(std::shared_ptr<SpeechEngine> engine)
{
    current() = std::move(engine);
}

QCoro::Task<QList<PosVoice>> FakeSpeechEngine::voices()
{
    co_return offered;
}

QCoro::Task<void> FakeSpeechEngine::speak(QString text, QString speechCode, std::optional<PosVoice> voice)
{
    if (fails) {
        throw SpeechFailed("fake engine fails");
    }
    spoken.append(speechCode + QLatin1Char('|') + (voice ? voice->id() : QString()) + QLatin1Char('|') + text);
    co_return;
}

QList<PosVoice> PosTtsService::voicesFor(const QList<PosVoice> &all, const QString &speechCode)
{
    const QString wanted = normalized(speechCode);
    const QString language = languagePart(speechCode);
    QList<PosVoice> sameLanguage;
    QList<PosVoice> preferred;
    for (const PosVoice &voice : all) {
        if (voice.name.trimmed().isEmpty() || voice.locale.trimmed().isEmpty() || languagePart(voice.locale) != language) {
            continue;
        }
        sameLanguage.append(voice);
        const QString locale = normalized(voice.locale);
        if (locale == wanted || locale.startsWith(wanted + QLatin1Char('-'))) {
            preferred.append(voice);
        }
    }
    QList<PosVoice> out = preferred.isEmpty() ? sameLanguage : preferred;
    std::sort(out.begin(), out.end(), [](const PosVoice &a, const PosVoice &b) { return a.id() < b.id(); });
    return out;
}

QString PosTtsService::sampleSentence(const QString &speechCode)
{
    // Each language's table holds its sentence; a language without a table of its own speaks the
    // Portuguese one (not the English the interface would fall back to).
    const QString key = QStringLiteral("voiceSample");
    const QHash<QString, QString> *own = PosText::builtInTable(QStringLiteral("config"), languagePart(speechCode));
    if (own && own->contains(key)) {
        return own->value(key);
    }
    return PosText::fromCode(QStringLiteral("pt-PT")).config(key);
}

} // namespace pos
