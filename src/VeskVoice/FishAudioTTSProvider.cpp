/*
 * Posts text as JSON and turns the raw PCM in the reply into one buffer. Both synthesize and
 * synthesizeStream start the static coroutine run, which takes its body from requestBody, awaits
 * the reply and then the conversion, and throws ttsFailed for an error status or missing audio.
 */
#include "VeskVoice/FishAudioTTSProvider.h"

#include "VeskVoice/SpeechRequest.h"
#include "VeskVoice/VoiceAgentError.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace vesk::voice {

FishAudioTTSProvider::FishAudioTTSProvider(QString apiKey, QString model, QString referenceId,
                                           SpeechServiceHosts hosts, SpeechClientOptions options)
    : m_apiKey(std::move(apiKey)),
      m_model(std::move(model)),
      m_referenceId(std::move(referenceId)),
      m_baseURL(SpeechServiceHosts::endpoint(hosts.fishAudio, QStringLiteral("/v1/tts"))),
      m_options(options)
{
}

QByteArray FishAudioTTSProvider::requestBody(const QString &text, const std::optional<QString> &voice) const
{
    // A voice given for this call wins over the configured reference; a null or empty one falls
    // back to it. If both are empty, the field is left out below.
    const QString reference = voice && !voice->isEmpty() ? *voice : m_referenceId;
    QJsonObject body{{QStringLiteral("text"), text},
                     {QStringLiteral("format"), QStringLiteral("pcm")},
                     {QStringLiteral("sample_rate"), qint64(m_sampleRate)}};
    if (!reference.isEmpty())
        body.insert(QStringLiteral("reference_id"), reference);
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

QCoro::Task<PCMBuffer> FishAudioTTSProvider::synthesize(QString text, std::optional<QString> voice,
                                                        std::optional<QUrl> /*referenceAudio*/,
                                                        std::optional<QString> /*referenceText*/) const
{
    return run(*this, std::move(text), std::move(voice));
}

PCMStream FishAudioTTSProvider::synthesizeStream(QString text, std::optional<QString> voice,
                                                 std::optional<QUrl> /*referenceAudio*/,
                                                 std::optional<QString> /*referenceText*/) const
{
    // run yields one buffer for the whole text, so the stream has no audio until the full reply
    // has been received and converted.
    return streamOf(run(*this, std::move(text), std::move(voice)));
}

QCoro::Task<PCMBuffer> FishAudioTTSProvider::run(FishAudioTTSProvider self, QString text,
                                                 std::optional<QString> voice)
{
    auto pending = postSpeechRequest(self.m_baseURL,
                                     {{"Authorization", "Bearer " + self.m_apiKey.toUtf8()},
                                      {"Content-Type", "application/json"},
                                      {"model", self.m_model.toUtf8()}},
                                     self.requestBody(text, voice), self.m_options);
    const SpeechReply reply = co_await pending;
    if (!reply.isSuccess())
        throw VoiceAgentError::ttsFailed(reply.statusMessage(QStringLiteral("Fish Audio TTS")));
    // reply lives in the coroutine's frame, so it stays valid while the conversion is awaited.
    std::optional<PCMBuffer> buffer = co_await rawSpeechOnWorker(reply, self.m_sampleRate);
    // A success status alone is not enough: a body that gives no buffer is reported as a failure.
    if (!buffer)
        throw VoiceAgentError::ttsFailed(QStringLiteral("Fish Audio TTS returned no audio"));
    co_return std::move(*buffer);
}

} // namespace vesk::voice
