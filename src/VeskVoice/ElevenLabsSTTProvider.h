#pragma once

#include "VeskVoice/STTService.h"
#include "VeskVoice/SpeechServiceHosts.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

namespace vesk::voice {

// Speech-to-text through ElevenLabs Scribe: one multipart upload of the
// recording as WAV to <host>/v1/speech-to-text, the key in "xi-api-key".
// An immutable value; copies are independent.
class ElevenLabsSTTProvider final : public STTService
{
public:
    ElevenLabsSTTProvider(QString apiKey, QString model, std::optional<QString> languageCode,
                          SpeechServiceHosts hosts = {}, SpeechClientOptions options = {});

    [[nodiscard]] QString apiKey() const { return m_apiKey; }
    [[nodiscard]] QString model() const { return m_model; }
    [[nodiscard]] std::optional<QString> languageCode() const { return m_languageCode; }
    [[nodiscard]] QUrl baseURL() const { return m_baseURL; }

    [[nodiscard]] QCoro::Task<TranscriptionResult> transcribe(PCMBuffer buffer) const override;

    // The result in a success body: "text" (a string) and "language_code"
    // when it is a string. Throws SpeechRequestError for a body that is not
    // JSON, VoiceAgentError (sttFailed) for one without a string "text".
    [[nodiscard]] static TranscriptionResult readTranscript(const QByteArray &body);

private:
    [[nodiscard]] static QCoro::Task<TranscriptionResult> run(ElevenLabsSTTProvider self, PCMBuffer buffer);

    QString m_apiKey;
    QString m_model;
    std::optional<QString> m_languageCode;
    QUrl m_baseURL;
    SpeechClientOptions m_options;
};

} // namespace vesk::voice
