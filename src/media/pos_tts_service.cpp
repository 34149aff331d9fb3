/*
 * Speaks through Qt Text-to-Speech on a dedicated thread, and holds the rules for the voice list
 * and the voice sample. QtSpeechEngine posts each request to a SpeechWorker that lives on that
 * thread, then waits on a QPromise/QFuture pair for a bounded time. A late or missing answer
 * becomes an empty voice list or a SpeechFailed. SpeechEngine::instance hands out one engine for
 * the whole process, which setInstance can replace. voicesFor and sampleSentence only read their
 * inputs and the built-in text tables.
 */
#include "media/pos_tts_service.h"

#include "locale/pos_text.h"

#include <QDebug>
#include <QHash>
#include <QLocale>
#include <QFuture>
#include <QFutureWatcher>
#include <QPromise>
#include <QThread>
#include <QTextToSpeech>
#include <QVoice>

#include <QCoro/QCoroSignal>

#include <algorithm>
#include <functional>

namespace pos {

namespace {

QString normalized(QString locale)
{
    // " pt_BR " becomes "pt-br", so case, spaces and the separator do not affect comparisons.
    return locale.trimmed().replace(QLatin1Char('_'), QLatin1Char('-')).toLower();
}

QString languagePart(const QString &locale)
{
    // "pt_BR" gives "pt"; a code without a separator is returned whole.
    return normalized(locale).section(QLatin1Char('-'), 0, 0);
}

// Lives on the speech thread and owns the Qt engine there, so a speech service that blocks (while
// starting, listing voices or speaking) never blocks the screens.
class SpeechWorker : public QObject
{
public:
    QList<PosVoice> voices()
    {
        QList<PosVoice> out;
        QTextToSpeech *tts = engine();
        if (!tts || tts->state() == QTextToSpeech::Error) {
            return out;
        }
        // availableVoices covers only the current locale, so each locale is set in turn; the
        // earlier locale is restored afterwards.
        const QLocale before = tts->locale();
        for (const QLocale &locale : tts->availableLocales()) {
            tts->setLocale(locale);
            for (const QVoice &voice : tts->availableVoices()) {
                out.append(PosVoice{voice.name(), voice.locale().bcp47Name()});
            }
        }
        tts->setLocale(before);
        return out;
    }

    // Starts speaking; `done` gets an empty text when spoken, else the failure.
    void speak(const QString &text, const QString &speechCode, const std::optional<PosVoice> &voice,
               std::function<void(QString)> done)
    {
        QTextToSpeech *tts = engine();
        if (!tts || tts->state() == QTextToSpeech::Error) {
            done(QStringLiteral("no speech service"));
            return;
        }
        // The watcher of an earlier utterance is dropped, so this utterance's state changes never
        // call that utterance's `done`.
        disconnect(m_stateConnection);
        tts->setLocale(QLocale(speechCode));
        // Voices are matched by name only; if no offered voice has the name, the engine keeps its
        // voice for the locale.
        if (voice) {
            for (const QVoice &offered : tts->availableVoices()) {
                if (offered.name() == voice->name) {
                    tts->setVoice(offered);
                }
            }
        }
        // The flag tells the Ready that follows speech from a Ready reported before speech began:
        // the sequence Ready, Speaking, Ready calls done with an empty text only at the second
        // Ready.
        auto spoke = std::make_shared<bool>(false);
        m_stateConnection = connect(tts, &QTextToSpeech::stateChanged, this, [this, spoke, done](QTextToSpeech::State state) {
            if (state == QTextToSpeech::Speaking) {
                *spoke = true;
            } else if (state == QTextToSpeech::Error) {
                // Disconnecting before calling `done` means each utterance reports at most once.
                disconnect(m_stateConnection);
                done(QStringLiteral("the speech service failed"));
            } else if (state == QTextToSpeech::Ready && *spoke) {
                disconnect(m_stateConnection);
                done(QString());
            }
        });
        tts->say(text);
    }

    void stop()
    {
        // Stopping also disconnects the watcher, so a speak that timed out never calls its `done`
        // later.
        disconnect(m_stateConnection);
        if (m_tts) {
            m_tts->stop();
        }
    }

private:
    QTextToSpeech *engine()
    {
        // The engine is made lazily by calls that run on the worker's thread, and it is parented
        // to the worker so it lives there too; with no engine available it stays null.
        if (!m_tts && !QTextToSpeech::availableEngines().isEmpty()) {
            m_tts = new QTextToSpeech(this);
        }
        return m_tts;
    }

    QTextToSpeech *m_tts = nullptr;
    QMetaObject::Connection m_stateConnection;
};

// Qt Text-to-Speech (speech-dispatcher on Linux) on a thread of its own, made on first use. The
// screens wait for its answers with a bound; a thread stuck in the speech service is left behind
// (never joined) rather than holding up the program or its exit.
class QtSpeechEngine : public SpeechEngine
{
public:
    QCoro::Task<QList<PosVoice>> voices() override
    {
        // The promise is shared with the queued lambda, so the worker can still fulfil it after
        // this coroutine has given up waiting.
        auto promise = std::make_shared<QPromise<QList<PosVoice>>>();
        QFuture<QList<PosVoice>> future = promise->future();
        promise->start();
        SpeechWorker *w = worker();
        // The queued call runs the lambda in the event loop of the worker's thread, never on the
        // caller's.
        QMetaObject::invokeMethod(w, [w, promise] {
            promise->addResult(w->voices());
            promise->finish();
        }, Qt::QueuedConnection);
        const bool answered = co_await finishedWithin(future, std::chrono::seconds(5));
        // A finished future with no result counts as no answer as well.
        if (!answered || future.resultCount() == 0) {
            qWarning() << "speech: the speech service did not list its voices in time";
            co_return QList<PosVoice>{};
        }
        co_return future.result();
    }

    QCoro::Task<void> speak(QString text, QString speechCode, std::optional<PosVoice> voice) override
    {
        auto shared = std::make_shared<QPromise<QString>>();
        QFuture<QString> future = shared->future();
        shared->start();
        SpeechWorker *w = worker();
        QMetaObject::invokeMethod(w, [w, shared, text, speechCode, voice] {
            w->speak(text, speechCode, voice, [shared](QString failure) {
                shared->addResult(failure);
                shared->finish();
            });
        }, Qt::QueuedConnection);
        // Speaking starts and ends with state changes; a service without audio may never send them.
        const auto bound = std::chrono::milliseconds(5000 + 120 * text.size());
        const bool answered = co_await finishedWithin(future, bound);
        if (!answered || future.resultCount() == 0) {
            QMetaObject::invokeMethod(w, [w] { w->stop(); }, Qt::QueuedConnection);
            throw SpeechFailed("the speech service did not speak in time");
        }
        // An empty failure text means the text was spoken.
        if (const QString failure = future.result(); !failure.isEmpty()) {
            throw SpeechFailed(failure.toStdString());
        }
    }

private:
    template<typename T>
    static QCoro::Task<bool> finishedWithin(QFuture<T> future, std::chrono::milliseconds bound)
    {
        // finishedWithin returns isFinished after the wait, because the timed qCoro wait also
        // resumes when the bound runs out.
        QFutureWatcher<T> watcher;
        watcher.setFuture(future);
        // When the answer is already there, it is taken without waiting for a signal.
        if (!future.isFinished()) {
            co_await qCoro(&watcher, &QFutureWatcherBase::finished, bound);
        }
        co_return future.isFinished();
    }

    SpeechWorker *worker()
    {
        if (!m_worker) {
            // The worker has no parent either, so it lasts as long as the thread.
            auto *thread = new QThread; // deliberately never deleted, see the class comment
            thread->setObjectName(QStringLiteral("speech"));
            m_worker = new SpeechWorker;
            m_worker->moveToThread(thread);
            thread->start();
        }
        return m_worker;
    }

    SpeechWorker *m_worker = nullptr;
};

std::shared_ptr<SpeechEngine> &current()
{
    // This stays empty until instance() builds an engine or setInstance stores one.
    static std::shared_ptr<SpeechEngine> engine;
    return engine;
}

} // namespace

SpeechEngine &SpeechEngine::instance()
{
    if (!current()) {
        // After setInstance(nullptr), the next call builds a fresh Qt engine.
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
    // This records, for example, "pt-PT|pt-PT::voiceA|hello", with an empty middle part when no
    // voice was given.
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
        // Voices with a blank name, a blank locale or another language are skipped.
        if (voice.name.trimmed().isEmpty() || voice.locale.trimmed().isEmpty() || languagePart(voice.locale) != language) {
            continue;
        }
        sameLanguage.append(voice);
        const QString locale = normalized(voice.locale);
        // For the code "pt-PT", the voices "pt-PT" and "pt_PT-x" are preferred; "pt-BR" only joins
        // sameLanguage and is listed only when no preferred voice exists.
        if (locale == wanted || locale.startsWith(wanted + QLatin1Char('-'))) {
            preferred.append(voice);
        }
    }
    QList<PosVoice> out = preferred.isEmpty() ? sameLanguage : preferred;
    // Sorting by id orders the voices by locale text first, then by name.
    std::sort(out.begin(), out.end(), [](const PosVoice &a, const PosVoice &b) { return a.id() < b.id(); });
    return out;
}

QString PosTtsService::sampleSentence(const QString &speechCode)
{
    // Each language's table holds its sentence; a language without a table of its own speaks the
    // Portuguese one (not the English the interface would fall back to).
    const QString key = QStringLiteral("voiceSample");
    // A null table or a table without the key falls through to the Portuguese sentence.
    const QHash<QString, QString> *own = PosText::builtInTable(QStringLiteral("config"), languagePart(speechCode));
    if (own && own->contains(key)) {
        return own->value(key);
    }
    return PosText::fromCode(QStringLiteral("pt-PT")).config(key);
}

} // namespace pos
