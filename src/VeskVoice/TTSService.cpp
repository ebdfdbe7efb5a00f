/*
 * Supplies the short forms of the text-to-speech calls and turns a one-buffer synthesis into a
 * stream. The short forms fill the missing reference arguments with nullopt and end in the
 * four-argument virtuals that a client implements. streamOf() gives the writing end to a coroutine
 * that awaits the synthesis, and returns the reading end.
 */
#include "VeskVoice/TTSService.h"

namespace vesk::voice {

namespace {

// Detached: the frame lives until the synthesis ends, holding the writer.
QCoro::Task<> feedOneBuffer(QCoro::Task<PCMBuffer> synthesis, PCMStreamWriter writer)
{
    // streamOf() drops this coroutine's task, so no caller could receive an exception from it;
    // failures become the end of the stream instead.
    try {
        PCMBuffer buffer = co_await synthesis;
        writer.write(std::move(buffer));
        writer.finish();
    } catch (const VoiceAgentError &error) {
        writer.finish(error);
    } catch (const SpeechRequestError &error) {
        writer.finish(error);
    } catch (const std::exception &error) {
        // Other exceptions are neither alternative of VoiceFailure, so their text is wrapped:
        // "bad" becomes "Text-to-speech failed: bad".
        writer.finish(VoiceAgentError::ttsFailed(QString::fromUtf8(error.what())));
    }
}

} // namespace

QCoro::Task<PCMBuffer> TTSService::synthesize(QString text, std::optional<QString> voice) const
{
    return synthesize(std::move(text), std::move(voice), std::nullopt, std::nullopt);
}

QCoro::Task<PCMBuffer> TTSService::synthesize(QString text, std::optional<QString> voice,
                                              std::optional<QUrl> referenceAudio) const
{
    return synthesize(std::move(text), std::move(voice), std::move(referenceAudio), std::nullopt);
}

PCMStream TTSService::synthesizeStream(QString text, std::optional<QString> voice) const
{
    return synthesizeStream(std::move(text), std::move(voice), std::nullopt, std::nullopt);
}

PCMStream TTSService::synthesizeStream(QString text, std::optional<QString> voice,
                                       std::optional<QUrl> referenceAudio) const
{
    return synthesizeStream(std::move(text), std::move(voice), std::move(referenceAudio), std::nullopt);
}

PCMStream TTSService::streamOf(QCoro::Task<PCMBuffer> synthesis)
{
    StreamPair<PCMBuffer> pair = makeStream<PCMBuffer>();
    auto feeding = feedOneBuffer(std::move(synthesis), pair.writer);
    (void)feeding; // runs on by itself
    return std::move(pair.stream);
}

} // namespace vesk::voice
