/*
 * Turns text into speech with one web request per utterance. Both entry points hand their
 * arguments to the static coroutine run(), which builds the JSON body, waits for the reply, has
 * its raw bytes converted to a PCMBuffer and throws a VoiceAgentError when either step fails.
 * synthesize() returns that task as it is, while synthesizeStream() wraps the same task as a
 * stream, so both share one request path and one set of errors.
 */
#include "VeskVoice/OpenAITTSProvider.h"

#include "VeskVoice/SpeechRequest.h"
#include "VeskVoice/VoiceAgentError.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace vesk::voice {

OpenAITTSProvider::OpenAITTSProvider(QString apiKey, QString model, QString defaultVoice, SpeechServiceHosts hosts,
                                     SpeechClientOptions options)
    : m_apiKey(std::move(apiKey)),
      m_model(std::move(model)),
      m_defaultVoice(std::move(defaultVoice)),
      m_baseURL(SpeechServiceHosts::endpoint(hosts.openAI, QStringLiteral("/v1/audio/speech"))),
      m_options(options)
{
}

QByteArray OpenAITTSProvider::requestBody(const QString &text, const std::optional<QString> &voice) const
{
    const QJsonObject body{{QStringLiteral("model"), m_model},
                           {QStringLiteral("input"), text},
                           {QStringLiteral("voice"), voice.value_or(m_defaultVoice)},
                           {QStringLiteral("response_format"), QStringLiteral("pcm")}};
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

QCoro::Task<PCMBuffer> OpenAITTSProvider::synthesize(QString text, std::optional<QString> voice,
                                                     std::optional<QUrl> /*referenceAudio*/,
                                                     std::optional<QString> /*referenceText*/) const
{
    return run(*this, std::move(text), std::move(voice));
}

PCMStream OpenAITTSProvider::synthesizeStream(QString text, std::optional<QString> voice,
                                              std::optional<QUrl> /*referenceAudio*/,
                                              std::optional<QString> /*referenceText*/) const
{
    return streamOf(run(*this, std::move(text), std::move(voice)));
}

// Static, with the provider taken by value: the coroutine frame owns its copies of the key, the
// options, the text and the voice, so the provider may be destroyed while the request is still in
// flight.
QCoro::Task<PCMBuffer> OpenAITTSProvider::run(OpenAITTSProvider self, QString text, std::optional<QString> voice)
{
    auto pending = postSpeechRequest(
        self.m_baseURL, {{"Authorization", "Bearer " + self.m_apiKey.toUtf8()}, {"Content-Type", "application/json"}},
        self.requestBody(text, voice), self.m_options);
    const SpeechReply reply = co_await pending;
    // Checked before the conversion, so that the body of an error reply is not turned into
    // samples.
    if (!reply.isSuccess())
        throw VoiceAgentError::ttsFailed(reply.statusMessage(QStringLiteral("OpenAI TTS")));
    std::optional<PCMBuffer> buffer = co_await rawSpeechOnWorker(reply, self.m_sampleRate);
    if (!buffer)
        throw VoiceAgentError::ttsFailed(QStringLiteral("OpenAI TTS returned no audio"));
    co_return std::move(*buffer);
}

} // namespace vesk::voice
