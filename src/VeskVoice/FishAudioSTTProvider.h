#pragma once

#include "VeskVoice/STTService.h"
#include "VeskVoice/SpeechServiceHosts.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

namespace vesk::voice {

// Speech-to-text through the Fish Audio ASR endpoint (<host>/v1/asr): one
// multipart upload of the recording as WAV, the key as a bearer token, no
// model. An immutable value.
class FishAudioSTTProvider final : public STTService
{
public:
    FishAudioSTTProvider(QString apiKey, std::optional<QString> language, SpeechServiceHosts hosts = {},
                         SpeechClientOptions options = {});

    [[nodiscard]] QString apiKey() const { return m_apiKey; }
    [[nodiscard]] std::optional<QString> language() const { return m_language; }
    [[nodiscard]] QUrl baseURL() const { return m_baseURL; }

    [[nodiscard]] QCoro::Task<TranscriptionResult> transcribe(PCMBuffer buffer) const override;

    // The result in a success body: its string "text", with the language
    // the client asked for. Throws SpeechRequestError for a body that is
    // not JSON, VoiceAgentError (sttFailed) for one without a string "text".
    [[nodiscard]] static TranscriptionResult readTranscript(const QByteArray &body,
                                                            const std::optional<QString> &language);

private:
    [[nodiscard]] static QCoro::Task<TranscriptionResult> run(FishAudioSTTProvider self, PCMBuffer buffer);

    QString m_apiKey;
    std::optional<QString> m_language;
    QUrl m_baseURL;
    SpeechClientOptions m_options;
};

} // namespace vesk::voice
