#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace pos {

// Speech recognition for dictated lists. The desktop build has no recogniser: its implementation
// reports itself unavailable, and typed lists work the same way.
class SpeechRecognizer : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // True once the recogniser is ready to listen.
    virtual bool initialize() = 0;
    virtual bool listening() const = 0;
    // Starts listening in a language ("pt-PT").
    virtual void listen(const QString &localeId) = 0;
    virtual void stop() = 0;

    // The recogniser every new screen gets; tests put in their own.
    using Factory = std::function<std::unique_ptr<SpeechRecognizer>()>;
    static std::unique_ptr<SpeechRecognizer> create();
    static void setFactory(Factory factory);

Q_SIGNALS:
    // The words heard so far; final when the phrase is over.
    void recognized(const QString &text, bool final);
    void listeningChanged();
};

// The desktop's recogniser: never available.
class UnavailableSpeechRecognizer : public SpeechRecognizer
{
    Q_OBJECT

public:
    using SpeechRecognizer::SpeechRecognizer;
    bool initialize() override { return false; }
    bool listening() const override { return false; }
    void listen(const QString &) override {}
    void stop() override {}
};

} // namespace pos
