#pragma once

#include "VeskVoice/STTService.h"
#include "VeskVoice/SpeechServiceHosts.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace vesk::voice {

// Speech-to-text through Gemini generateContent: the recording as inline
// WAV beside a fixed instruction, the key in "x-goog-api-key", the model id
// one percent-encoded path segment of
// <host>/v1beta/models/<model>:generateContent. No language is sent or
// reported. An immutable value.
class GeminiSTTProvider final : public STTService
{
public:
    GeminiSTTProvider(QString apiKey, QString model, SpeechServiceHosts hosts = {}, SpeechClientOptions options = {});

    static inline const QString instruction =
        QStringLiteral("Transcribe this audio verbatim. Return only the transcript text, with no commentary.");

    [[nodiscard]] QString apiKey() const { return m_apiKey; }
    [[nodiscard]] QString model() const { return m_model; }

    [[nodiscard]] QCoro::Task<TranscriptionResult> transcribe(PCMBuffer buffer) const override;

    // The generateContent address for a model (its id percent-encoded as
    // one segment), or an invalid URL.
    [[nodiscard]] static QUrl endpoint(const QUrl &host, const QString &model);

    // The text parts of the first candidate, joined without a separator.
    // Throws SpeechRequestError for a body that is not JSON, VoiceAgentError
    // (sttFailed) when candidates, content or parts are missing or mistyped.
    [[nodiscard]] static TranscriptionResult readTranscript(const QByteArray &body);

private:
    [[nodiscard]] static QCoro::Task<TranscriptionResult> run(GeminiSTTProvider self, PCMBuffer buffer);

    QString m_apiKey;
    QString m_model;
    QUrl m_host;
    SpeechClientOptions m_options;
};

} // namespace vesk::voice
