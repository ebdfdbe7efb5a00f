/*
 * Sends one recording to a speech recognition endpoint and reads the text out of the JSON answer.
 * transcribe starts the static coroutine run, which fills the multipart form, awaits the reply and
 * hands a success body to readTranscript along with the configured language.
 */
#include "VeskVoice/FishAudioSTTProvider.h"

#include "VeskVoice/AudioEncoding.h"
#include "VeskVoice/MultipartFormData.h"
#include "VeskVoice/SpeechRequest.h"
#include "VeskVoice/VoiceAgentError.h"

#include <QJsonObject>

namespace vesk::voice {

FishAudioSTTProvider::FishAudioSTTProvider(QString apiKey, std::optional<QString> language, SpeechServiceHosts hosts,
                                           SpeechClientOptions options)
    : m_apiKey(std::move(apiKey)),
      m_language(std::move(language)),
      m_baseURL(SpeechServiceHosts::endpoint(hosts.fishAudio, QStringLiteral("/v1/asr"))),
      m_options(options)
{
}

QCoro::Task<TranscriptionResult> FishAudioSTTProvider::transcribe(PCMBuffer buffer) const
{
    // Passing the provider by value lets the upload outlive this object.
    return run(*this, std::move(buffer));
}

QCoro::Task<TranscriptionResult> FishAudioSTTProvider::run(FishAudioSTTProvider self, PCMBuffer buffer)
{
    MultipartFormData form;
    // With no language set the field is left out altogether, not sent empty.
    if (self.m_language)
        form.addField(QStringLiteral("language"), *self.m_language);
    {
        // Encoded straight into the body, and the samples let go here: only
        // the body is held while it is sent.
        const PCMBuffer samples = std::move(buffer);
        const std::optional<qsizetype> size = encodedWAVSize(samples);
        if (!size)
            throw VoiceAgentError::sttFailed(QStringLiteral("Failed to encode audio for Fish Audio ASR"));
        // These three calls belong together in this order, since appendWAV writes straight into
        // the form's body between the start and the end of the file part.
        form.beginFile(QStringLiteral("audio"), QStringLiteral("audio.wav"), QStringLiteral("audio/wav"), *size);
        appendWAV(samples, form.body);
        form.endFile();
    }
    const QByteArray contentType = form.contentType();
    auto pending = postSpeechRequest(
        self.m_baseURL, {{"Authorization", "Bearer " + self.m_apiKey.toUtf8()}, {"Content-Type", contentType}},
        std::move(form).finalize(), self.m_options);
    const SpeechReply reply = co_await pending;
    if (!reply.isSuccess())
        throw VoiceAgentError::sttFailed(reply.statusMessage(QStringLiteral("Fish Audio ASR")));
    co_return readTranscript(reply.body, self.m_language);
}

TranscriptionResult FishAudioSTTProvider::readTranscript(const QByteArray &body, const std::optional<QString> &language)
{
    const QJsonDocument document = parseSpeechJSON(body);
    const QJsonValue text = document.object().value(QLatin1String("text"));
    // For a reply that is an array, object() is empty and text undefined, so it fails here too.
    if (!document.isObject() || !text.isString())
        throw VoiceAgentError::sttFailed(QStringLiteral("Fish Audio ASR returned no transcript"));
    // The reply is not searched for a language, so with none configured the result has none
    // either.
    return TranscriptionResult{text.toString(), true, language, std::nullopt};
}

} // namespace vesk::voice
