/*
 * Uploads one recording as a WAV file inside a multipart form and turns the JSON answer into a
 * TranscriptionResult. transcribe passes a copy of the provider to the static coroutine run, which
 * builds the form, awaits the reply and gives a success body to readTranscript. An encoding
 * failure, an error status and a reply without text all leave through the task as sttFailed.
 */
#include "VeskVoice/ElevenLabsSTTProvider.h"

#include "VeskVoice/AudioEncoding.h"
#include "VeskVoice/MultipartFormData.h"
#include "VeskVoice/SpeechRequest.h"
#include "VeskVoice/VoiceAgentError.h"

#include <QJsonObject>

namespace vesk::voice {

ElevenLabsSTTProvider::ElevenLabsSTTProvider(QString apiKey, QString model, std::optional<QString> languageCode,
                                             SpeechServiceHosts hosts, SpeechClientOptions options)
    : m_apiKey(std::move(apiKey)),
      m_model(std::move(model)),
      m_languageCode(std::move(languageCode)),
      m_baseURL(SpeechServiceHosts::endpoint(hosts.elevenLabs, QStringLiteral("/v1/speech-to-text"))),
      m_options(options)
{
}

QCoro::Task<TranscriptionResult> ElevenLabsSTTProvider::transcribe(PCMBuffer buffer) const
{
    // The coroutine keeps its own copy of the provider in its frame, so the task can finish even
    // if this object is destroyed before the reply arrives.
    return run(*this, std::move(buffer));
}

QCoro::Task<TranscriptionResult> ElevenLabsSTTProvider::run(ElevenLabsSTTProvider self, PCMBuffer buffer)
{
    MultipartFormData form;
    form.addField(QStringLiteral("model_id"), self.m_model);
    if (self.m_languageCode)
        form.addField(QStringLiteral("language_code"), *self.m_languageCode);
    {
        // Encoded straight into the body, and the samples let go here: only
        // the body is held while it is sent.
        const PCMBuffer samples = std::move(buffer);
        // The size is worked out first because beginFile takes it before a byte of the WAV is
        // written.
        const std::optional<qsizetype> size = encodedWAVSize(samples);
        if (!size)
            throw VoiceAgentError::sttFailed(QStringLiteral("Failed to encode audio for ElevenLabs Scribe"));
        form.beginFile(QStringLiteral("file"), QStringLiteral("audio.wav"), QStringLiteral("audio/wav"), *size);
        appendWAV(samples, form.body);
        form.endFile();
    }
    // Read before finalize, which consumes the form. The header has to name the boundary the body
    // was built with.
    const QByteArray contentType = form.contentType();
    auto pending = postSpeechRequest(self.m_baseURL,
                                     {{"xi-api-key", self.m_apiKey.toUtf8()}, {"Content-Type", contentType}},
                                     std::move(form).finalize(), self.m_options);
    const SpeechReply reply = co_await pending;
    if (!reply.isSuccess())
        throw VoiceAgentError::sttFailed(reply.statusMessage(QStringLiteral("ElevenLabs Scribe")));
    co_return readTranscript(reply.body);
}

TranscriptionResult ElevenLabsSTTProvider::readTranscript(const QByteArray &body)
{
    const QJsonDocument document = parseSpeechJSON(body);
    const QJsonObject object = document.object();
    // An empty text is accepted as a transcript. A JSON array gives an empty object here and so
    // ends in the same error.
    if (!document.isObject() || !object.value(QLatin1String("text")).isString())
        throw VoiceAgentError::sttFailed(QStringLiteral("ElevenLabs Scribe returned no transcript"));
    const QJsonValue language = object.value(QLatin1String("language_code"));
    return TranscriptionResult{object.value(QLatin1String("text")).toString(), true,
                               language.isString() ? std::optional<QString>(language.toString()) : std::nullopt,
                               std::nullopt};
}

} // namespace vesk::voice
