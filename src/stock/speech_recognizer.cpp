/*
 * Keeps one process-wide factory in a function-local static and builds each recogniser from it,
 * giving the unavailable recogniser while no factory is set.
 */
#include "stock/speech_recognizer.h"

namespace pos {

namespace {

SpeechRecognizer::Factory &factory()
{
    static SpeechRecognizer::Factory current;
    return current;
}

} // namespace

std::unique_ptr<SpeechRecognizer> SpeechRecognizer::create()
{
    if (factory()) {
        return factory()();
    }
    return std::make_unique<UnavailableSpeechRecognizer>();
}

void SpeechRecognizer::setFactory(Factory factory_)
{
    factory() = std::move(factory_);
}

} // namespace pos
