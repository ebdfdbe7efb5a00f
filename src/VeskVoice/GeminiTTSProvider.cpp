#include "VeskVoice/GeminiTTSProvider.h"

#include "VeskVoice/AudioEncoding.h"
#include "VeskVoice/GeminiAnswer.h"
#include "VeskVoice/GeminiSTTProvider.h"
#include "VeskVoice/SpeechRequest.h"
#include "VeskVoice/VoiceAgentError.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace vesk::voice {

GeminiTTSProvider::GeminiTTSProvider(QString apiKey, QString model, QString defaultVoice, SpeechServiceHosts hosts,
                                     SpeechClientOptions options)
    : m_apiKey(std::move(apiKey)),
      m_model(std::move(model)),
      m_defaultVoice(std::move(defaultVoice)),
      m_host(std::move(hosts.gemini)),
      m_options(options)
{
}

QByteArray GeminiTTSProvider::requestBody(const QString &text, const std::optional<QString> &voice) const
{
    const QJsonObject prebuilt{{QStringLiteral("voiceName"), voice.value_or(m_defaultVoice)}};
    const QJsonObject speechConfig{
        {QStringLiteral("voiceConfig"), QJsonObject{{QStringLiteral("prebuiltVoiceConfig"), prebuilt}}}};
    const QJsonObject generationConfig{{QStringLiteral("responseModalities"), QJsonArray{QStringLiteral("AUDIO")}},
                                       {QStringLiteral("speechConfig"), speechConfig}};
    const QJsonArray parts{QJsonObject{{QStringLiteral("text"), text}}};
    const QJsonObject body{{QStringLiteral("contents"), QJsonArray{QJsonObject{{QStringLiteral("parts"), parts}}}},
                           {QStringLiteral("generationConfig"), generationConfig}};
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

QCoro::Task<PCMBuffer> GeminiTTSProvider::synthesize(QString text, std::optional<QString> voice,
                                                     std::optional<QUrl> /*referenceAudio*/,
                                                     std::optional<QString> /*referenceText*/) const
{
    return run(*this, std::move(text), std::move(voice));
}

PCMStream GeminiTTSProvider::synthesizeStream(QString text, std::optional<QString> voice,
                                              std::optional<QUrl> /*referenceAudio*/,
                                              std::optional<QString> /*referenceText*/) const
{
    return streamOf(run(*this, std::move(text), std::move(voice)));
}

QCoro::Task<PCMBuffer> GeminiTTSProvider::run(GeminiTTSProvider self, QString text, std::optional<QString> voice)
{
    auto pending = postSpeechRequest(GeminiSTTProvider::endpoint(self.m_host, self.m_model),
                                     {{"x-goog-api-key", self.m_apiKey.toUtf8()}, {"Content-Type", "application/json"}},
                                     self.requestBody(text, voice), self.m_options);
    const SpeechReply reply = co_await pending;
    if (!reply.isSuccess())
        throw VoiceAgentError::ttsFailed(reply.statusMessage(QStringLiteral("Gemini TTS")));
    co_return readAudio(reply.body, self.m_sampleRate);
}

PCMBuffer GeminiTTSProvider::readAudio(const QByteArray &body, double sampleRate)
{
    const QJsonDocument document = parseSpeechJSON(body);
    const auto noAudio = [] { return VoiceAgentError::ttsFailed(QStringLiteral("Gemini TTS returned no audio")); };
    const std::optional<QJsonArray> parts = geminiFirstCandidateParts(document);
    if (!parts)
        throw noAudio();
    for (const QJsonValue &part : *parts) {
        const QJsonValue inlineData = part.toObject().value(QLatin1String("inlineData"));
        if (!inlineData.isObject())
            continue;
        // Only the first inline object counts, even when it is unusable.
        const QJsonValue data = inlineData.toObject().value(QLatin1String("data"));
        if (!data.isString())
            throw noAudio();
        const std::optional<QByteArray> pcm = decodeStandardBase64(data.toString());
        std::optional<PCMBuffer> buffer = pcm ? pcm16ToBuffer(*pcm, sampleRate) : std::nullopt;
        if (!buffer)
            throw noAudio();
        return std::move(*buffer);
    }
    throw noAudio();
}

} // namespace vesk::voice
