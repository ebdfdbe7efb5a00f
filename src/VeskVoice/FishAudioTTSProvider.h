#pragma once

#include "VeskVoice/SpeechServiceHosts.h"
#include "VeskVoice/TTSService.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace vesk::voice {

// Text-to-speech through the Fish Audio TTS endpoint (<host>/v1/tts) in a
// reference voice: a JSON request for raw 16-bit PCM at 24000 Hz, the model
// in the "model" header, the key as a bearer token. voice is a reference
// id; the reference audio and text are not used. An immutable value.
class FishAudioTTSProvider final : public TTSService
{
public:
    FishAudioTTSProvider(QString apiKey, QString model, QString referenceId, SpeechServiceHosts hosts = {},
                         SpeechClientOptions options = {});

    using TTSService::synthesize;
    using TTSService::synthesizeStream;

    [[nodiscard]] QString apiKey() const { return m_apiKey; }
    [[nodiscard]] QString model() const { return m_model; }
    [[nodiscard]] QString referenceId() const { return m_referenceId; }
    [[nodiscard]] QUrl baseURL() const { return m_baseURL; }
    [[nodiscard]] double sampleRate() const override { return m_sampleRate; }

    [[nodiscard]] QCoro::Task<PCMBuffer> synthesize(QString text, std::optional<QString> voice,
                                                    std::optional<QUrl> referenceAudio,
                                                    std::optional<QString> referenceText) const override;
    // One buffer, then the end; or the failure.
    [[nodiscard]] PCMStream synthesizeStream(QString text, std::optional<QString> voice,
                                             std::optional<QUrl> referenceAudio,
                                             std::optional<QString> referenceText) const override;

    // The request body: "text", "format" "pcm", "sample_rate" the integer
    // 24000, and "reference_id" (voice when given and not empty, else the
    // client's id; left out when that is empty).
    [[nodiscard]] QByteArray requestBody(const QString &text, const std::optional<QString> &voice) const;

private:
    [[nodiscard]] static QCoro::Task<PCMBuffer> run(FishAudioTTSProvider self, QString text,
                                                    std::optional<QString> voice);

    QString m_apiKey;
    QString m_model;
    QString m_referenceId;
    QUrl m_baseURL;
    double m_sampleRate = 24000;
    SpeechClientOptions m_options;
};

} // namespace vesk::voice
