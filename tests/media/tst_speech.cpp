// The voice list and the voice sample: which voices a language offers, the sentence of each
// language, and the settings screen's sample through a scripted engine (with a failing one).
#include "media/pos_tts_service.h"
#include "platform/secure_storage.h"
#include "settings/config_screen_state.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSettings>
#include <QTest>

#include <QCoro/QCoroTask>

using namespace pos;

class TestSpeech : public QObject
{
    Q_OBJECT

    static QList<PosVoice> offered()
    {
        return {{"Joana", "pt-PT"}, {"Ana", "pt_PT"}, {"Felipe", "pt-BR"}, {"Emma", "en-GB"},
                {"", "pt-PT"},      {"Sem", ""},      {"Rui", "pt-PT-x-lisboa"}};
    }

private Q_SLOTS:
    void initTestCase()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Quenda"));
        QCoreApplication::setApplicationName(QStringLiteral("quenda"));
        QSettings().clear();
        SecureStorage::setInstance(std::make_shared<MemorySecureStorage>());
    }

    void voicesOfALanguage_data()
    {
        QTest::addColumn<QString>("speechCode");
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("exact locale preferred") << "pt-PT" << QStringList{"pt-PT-x-lisboa::Rui", "pt-PT::Joana", "pt_PT::Ana"};
        QTest::newRow("only the region") << "pt-BR" << QStringList{"pt-BR::Felipe"};
        QTest::newRow("same language when no region matches")
            << "pt-AO" << QStringList{"pt-BR::Felipe", "pt-PT-x-lisboa::Rui", "pt-PT::Joana", "pt_PT::Ana"};
        QTest::newRow("no voice of the language") << "de-DE" << QStringList{};
    }
    void voicesOfALanguage()
    {
        QFETCH(QString, speechCode);
        QStringList ids;
        for (const PosVoice &voice : PosTtsService::voicesFor(offered(), speechCode)) {
            ids << voice.id();
        }
        QTEST(ids, "ids");
    }

    void sampleSentences_data()
    {
        QTest::addColumn<QString>("speechCode");
        QTest::addColumn<QString>("sentence");
        QTest::newRow("pt-PT") << "pt-PT" << QStringLiteral(u"Olá. Esta é a voz escolhida para o assistente.");
        QTest::newRow("pt-BR") << "pt-BR" << QStringLiteral(u"Olá. Esta é a voz escolhida para o assistente.");
        QTest::newRow("es-419") << "es-419" << QStringLiteral(u"Hola. Esta es la voz elegida para el asistente.");
        QTest::newRow("ca-ES") << "ca-ES" << QStringLiteral(u"Hola. Aquesta és la veu escollida per a l’assistent.");
        QTest::newRow("eu-ES") << "eu-ES" << QStringLiteral(u"Kaixo. Hau da laguntzailearentzat aukeratutako ahotsa.");
        QTest::newRow("fr-BE") << "fr-BE" << QStringLiteral(u"Bonjour. Voici la voix choisie pour l’assistant.");
        QTest::newRow("de-AT") << "de-AT" << QStringLiteral(u"Hallo. Dies ist die ausgewählte Stimme für den Assistenten.");
        QTest::newRow("ga-IE") << "ga-IE" << QStringLiteral(u"Dia duit. Seo é an guth roghnaithe don chúntóir.");
        QTest::newRow("nl-BE") << "nl-BE" << QStringLiteral(u"Hallo. Dit is de gekozen stem voor de assistent.");
        QTest::newRow("a code not listed") << "ja-JP" << QStringLiteral(u"Olá. Esta é a voz escolhida para o assistente.");
    }
    void sampleSentences()
    {
        QFETCH(QString, speechCode);
        QTEST(PosTtsService::sampleSentence(speechCode), "sentence");
    }

    // The settings screen lists the language's voices, speaks the sample with the chosen one, and
    // says voiceError when the engine cannot speak.
    void settingsSample()
    {
        auto engine = std::make_shared<FakeSpeechEngine>();
        engine->offered = offered();
        SpeechEngine::setInstance(engine);
        ConfigScreenState state;
        QCoro::waitFor(state.loadTask());
        QCOMPARE(state.voices().size(), 3);
        state.setVoiceId(QStringLiteral("pt-PT::Joana"));
        QCoro::waitFor(state.playSampleTask());
        QCOMPARE(engine->spoken,
                 QStringList{QStringLiteral(u"pt-PT|pt-PT::Joana|Olá. Esta é a voz escolhida para o assistente.")});
        QVERIFY(state.voiceNotice().isEmpty());
        QCOMPARE(state.draft().toConfig({}).ttsVoiceName, std::optional<QString>(QStringLiteral("Joana")));

        engine->fails = true;
        QCoro::waitFor(state.playSampleTask());
        QCOMPARE(state.voiceNotice(), QStringLiteral(u"Não foi possível reproduzir a voz."));
        QVERIFY(!state.playing());
        SpeechEngine::setInstance(nullptr);
    }

    // The desktop engine, whatever this machine's speech service does (absent, without audio,
    // never answering): the voice list and the sample come back within their bounds, and a sample
    // that cannot be spoken is a SpeechFailed, never a hang or another exception.
    void desktopEngineAnswersInBoundedTime()
    {
        SpeechEngine::setInstance(nullptr);
        QElapsedTimer clock;
        clock.start();
        const QList<PosVoice> voices = QCoro::waitFor(SpeechEngine::instance().voices());
        QVERIFY2(clock.elapsed() < 7000, qPrintable(QString::number(clock.elapsed())));
        clock.restart();
        // (QCoro::waitFor never returns from a task that throws, so the failure is caught inside.)
        const QString outcome = QCoro::waitFor([]() -> QCoro::Task<QString> {
            try {
                co_await SpeechEngine::instance().speak(QStringLiteral("Olá"), QStringLiteral("pt-PT"), std::nullopt);
                co_return QStringLiteral("spoken");
            } catch (const SpeechFailed &failure) {
                co_return QString::fromStdString(failure.what());
            }
        }());
        QVERIFY2(clock.elapsed() < 7000, qPrintable(QString::number(clock.elapsed())));
        qInfo() << "voices:" << voices.size() << "sample:" << outcome;
    }
};

QTEST_GUILESS_MAIN(TestSpeech)
#include "tst_speech.moc"
