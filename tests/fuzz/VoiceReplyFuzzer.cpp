// Fuzz target for what the speech clients read from a service: the JSON
// answers of the four speech-to-text services and of Gemini speech, raw
// 16-bit speech, and the quoted detail of an error reply. Readers may only
// fail with the voice module's own errors; a buffer has one float sample
// per two bytes, each in [-1, 1); a quoted detail is valid text of at most
// 4 KiB. Anything else is a finding.
#include "VeskVoice/AudioEncoding.h"
#include "VeskVoice/ElevenLabsSTTProvider.h"
#include "VeskVoice/FishAudioSTTProvider.h"
#include "VeskVoice/GeminiSTTProvider.h"
#include "VeskVoice/GeminiTTSProvider.h"
#include "VeskVoice/OpenAISTTProvider.h"
#include "VeskVoice/SpeechRequest.h"
#include "VeskVoice/VoiceAgentError.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace vesk::voice;

namespace {

template <class Read>
void readOrFailCleanly(Read read)
{
    try {
        read();
    } catch (const VoiceAgentError &) {
    } catch (const SpeechRequestError &) {
    } catch (...) {
        std::abort();
    }
}

void checkSpeech(const std::optional<PCMBuffer> &buffer, qsizetype bytes)
{
    if (!buffer) {
        if (bytes >= 2)
            std::abort();
        return;
    }
    if (buffer->frameLength() != std::uint64_t(bytes / 2) || buffer->channelCount() != 1)
        std::abort();
    for (const float sample : buffer->floatSamples()) {
        if (!(sample >= -1.0f && sample < 1.0f))
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));

    readOrFailCleanly([&] { (void)ElevenLabsSTTProvider::readTranscript(bytes); });
    readOrFailCleanly([&] { (void)OpenAISTTProvider::readTranscript(bytes, std::nullopt); });
    readOrFailCleanly([&] { (void)FishAudioSTTProvider::readTranscript(bytes, QStringLiteral("en")); });
    readOrFailCleanly([&] { (void)GeminiSTTProvider::readTranscript(bytes); });
    readOrFailCleanly([&] {
        const PCMBuffer audio = GeminiTTSProvider::readAudio(bytes, 24000);
        if (audio.frameLength() == 0 || audio.sampleRate() != 24000)
            std::abort();
    });

    checkSpeech(pcm16ToBuffer(bytes, 24000), bytes.size());
    const SpeechReply raw{200, bytes, "application/octet-stream"};
    checkSpeech(raw.rawSpeech(24000), bytes.size());

    const SpeechReply failed{500, bytes, "text/html"};
    const QString detail = failed.detail();
    if (detail.toUtf8().size() > SpeechReply::maxQuotedBytes)
        std::abort();
    if (detail != QStringLiteral("HTTP 500") && !bytes.startsWith(detail.toUtf8()))
        std::abort();
    return 0;
}
