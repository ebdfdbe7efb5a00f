#include "VeskVoice/GeminiSTTProvider.h"

#include "VeskVoice/AudioEncoding.h"
#include "VeskVoice/GeminiAnswer.h"
#include "VeskVoice/SpeechRequest.h"
#include "VeskVoice/VoiceAgentError.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace vesk::voice {

GeminiSTTProvider::GeminiSTTProvider(QString apiKey, QString model, SpeechServiceHosts hosts,
                                     SpeechClientOptions options)
    : m_apiKey(std::move(apiKey)), m_model(std::move(model)), m_host(std::move(hosts.gemini)), m_options(options)
{
}

QUrl GeminiSTTProvider::endpoint(const QUrl &host, const QString &model)
{
    // One segment: "/", "?", "#" and "%" in an id cannot change the path.
    return SpeechServiceHosts::endpoint(host, QStringLiteral("/v1beta/models/")
                                                  + QString::fromLatin1(QUrl::toPercentEncoding(model))
                                                  + QStringLiteral(":generateContent"));
}

QCoro::Task<TranscriptionResult> GeminiSTTProvider::transcribe(PCMBuffer buffer) const
{
    return run(*this, std::move(buffer));
}

QCoro::Task<TranscriptionResult> GeminiSTTProvider::run(GeminiSTTProvider self, PCMBuffer buffer)
{
    QByteArray request;
    {
        // The samples and their encodings are let go before the upload.
        const PCMBuffer samples = std::move(buffer);
        const std::optional<QByteArray> wav = encodeWAV(samples);
        if (!wav)
            throw VoiceAgentError::sttFailed(QStringLiteral("Failed to encode audio for Gemini transcription"));
        const QJsonObject inlineData{{QStringLiteral("mimeType"), QStringLiteral("audio/wav")},
                                     {QStringLiteral("data"), QString::fromLatin1(wav->toBase64())}};
        const QJsonArray parts{QJsonObject{{QStringLiteral("text"), instruction}},
                               QJsonObject{{QStringLiteral("inlineData"), inlineData}}};
        const QJsonObject body{{QStringLiteral("contents"), QJsonArray{QJsonObject{{QStringLiteral("parts"), parts}}}}};
        request = QJsonDocument(body).toJson(QJsonDocument::Compact);
    }
    auto pending = postSpeechRequest(endpoint(self.m_host, self.m_model),
                                     {{"x-goog-api-key", self.m_apiKey.toUtf8()}, {"Content-Type", "application/json"}},
                                     std::move(request), self.m_options);
    const SpeechReply reply = co_await pending;
    if (!reply.isSuccess())
        throw VoiceAgentError::sttFailed(reply.statusMessage(QStringLiteral("Gemini transcription")));
    co_return readTranscript(reply.body);
}

TranscriptionResult GeminiSTTProvider::readTranscript(const QByteArray &body)
{
    const std::optional<QJsonArray> parts = geminiFirstCandidateParts(parseSpeechJSON(body));
    if (!parts)
        throw VoiceAgentError::sttFailed(QStringLiteral("Gemini transcription returned no text"));
    QString text;
    for (const QJsonValue &part : *parts) {
        const QJsonValue piece = part.toObject().value(QLatin1String("text"));
        if (piece.isString())
            text += piece.toString();
    }
    return TranscriptionResult{text, true, std::nullopt, std::nullopt};
}

} // namespace vesk::voice
