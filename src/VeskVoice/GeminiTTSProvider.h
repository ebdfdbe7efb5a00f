#pragma once

#include "VeskVoice/SpeechServiceHosts.h"
#include "VeskVoice/TTSService.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace vesk::voice {

// Text-to-speech through Gemini generateContent with an audio-only answer:
// a prebuilt voice by name, the speech back as inline Base64 16-bit PCM at
// 24000 Hz. The reference arguments are not used. An immutable value.
class GeminiTTSProvider final : public TTSService
{
public:
    GeminiTTSProvider(QString apiKey, QString model, QString defaultVoice, SpeechServiceHosts hosts = {},
                      SpeechClientOptions options = {});

    using TTSService::synthesize;
    using TTSService::synthesizeStream;

    [[nodiscard]] QString apiKey() const { return m_apiKey; }
    [[nodiscard]] QString model() const { return m_model; }
    [[nodiscard]] QString defaultVoice() const { return m_defaultVoice; }
    [[nodiscard]] double sampleRate() const override { return m_sampleRate; }

    [[nodiscard]] QCoro::Task<PCMBuffer> synthesize(QString text, std::optional<QString> voice,
                                                    std::optional<QUrl> referenceAudio,
                                                    std::optional<QString> referenceText) const override;
    // One buffer, then the end; or the failure.
    [[nodiscard]] PCMStream synthesizeStream(QString text, std::optional<QString> voice,
                                             std::optional<QUrl> referenceAudio,
                                             std::optional<QString> referenceText) const override;

    // The request body; "voiceName" is voice when given (an empty one
    // included), else the default.
    [[nodiscard]] QByteArray requestBody(const QString &text, const std::optional<QString> &voice) const;

    // The audio of the first part with an "inlineData" object. Throws
    // SpeechRequestError for a body that is not JSON, VoiceAgentError
    // (ttsFailed) "Gemini TTS returned no audio" for anything else amiss.
    [[nodiscard]] static PCMBuffer readAudio(const QByteArray &body, double sampleRate);

private:
    [[nodiscard]] static QCoro::Task<PCMBuffer> run(GeminiTTSProvider self, QString text,
                                                    std::optional<QString> voice);

    QString m_apiKey;
    QString m_model;
    QString m_defaultVoice;
    QUrl m_host;
    double m_sampleRate = 24000;
    SpeechClientOptions m_options;
};

} // namespace vesk::voice
