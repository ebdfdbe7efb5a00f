#pragma once

#include "VeskVoice/SpeechServiceHosts.h"
#include "VeskVoice/TTSService.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace vesk::voice {

// Text-to-speech through the OpenAI speech endpoint (<host>/v1/audio/speech):
// a JSON request for raw 16-bit PCM at 24000 Hz, one buffer per utterance,
// the key as a bearer token. The reference arguments are not used. An
// immutable value.
class OpenAITTSProvider final : public TTSService
{
public:
    OpenAITTSProvider(QString apiKey, QString model, QString defaultVoice, SpeechServiceHosts hosts = {},
                      SpeechClientOptions options = {});

    using TTSService::synthesize;
    using TTSService::synthesizeStream;

    [[nodiscard]] QString apiKey() const { return m_apiKey; }
    [[nodiscard]] QString model() const { return m_model; }
    [[nodiscard]] QString defaultVoice() const { return m_defaultVoice; }
    [[nodiscard]] QUrl baseURL() const { return m_baseURL; }
    [[nodiscard]] double sampleRate() const override { return m_sampleRate; }

    [[nodiscard]] QCoro::Task<PCMBuffer> synthesize(QString text, std::optional<QString> voice,
                                                    std::optional<QUrl> referenceAudio,
                                                    std::optional<QString> referenceText) const override;
    // One buffer, then the end; or the failure.
    [[nodiscard]] PCMStream synthesizeStream(QString text, std::optional<QString> voice,
                                             std::optional<QUrl> referenceAudio,
                                             std::optional<QString> referenceText) const override;

    // The request body: "model", "input", "voice" (voice when given, an
    // empty one included, else the default) and "response_format" "pcm".
    [[nodiscard]] QByteArray requestBody(const QString &text, const std::optional<QString> &voice) const;

private:
    [[nodiscard]] static QCoro::Task<PCMBuffer> run(OpenAITTSProvider self, QString text,
                                                    std::optional<QString> voice);

    QString m_apiKey;
    QString m_model;
    QString m_defaultVoice;
    QUrl m_baseURL;
    double m_sampleRate = 24000;
    SpeechClientOptions m_options;
};

} // namespace vesk::voice
