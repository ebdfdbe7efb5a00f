#pragma once

// Streaming text-to-speech over one kept WebSocket to ElevenLabs'
// multi-stream-input endpoint; every synthesis is a context on it.
//
// States (all on the provider's thread, the thread that made it):
//   disconnected: no socket, no contexts. The first synthesis starts an
//                 attempt.
//   connecting:   one attempt (of at most three, with waits of 0.5, 1 and
//                 2 s after each failure) is under way; syntheses that
//                 arrive meanwhile queue behind it and share its socket.
//   connected:    the socket is open, the keep-alive timer runs, syntheses
//                 register their context and send their three messages.
// A failed attempt drops its socket and leaves the provider disconnected;
// after the third the queued syntheses fail with "Failed to connect after
// 3 attempts: ...". A receive failure (the server closes, the network
// drops, a frame past the size cap) fails every registered context with
// "WebSocket disconnected" and leaves the provider disconnected, so the
// next synthesis connects again. disconnect() ends every context normally.
//
// Invariants: a context id is in m_contexts only while its stream may
// still receive audio; a context whose send failed is removed. The timers
// and socket are children of the provider and die with it, and the
// synthesis tasks hold it through a QPointer, so nothing keeps a dropped
// provider connected. Its owner (or the destructor) disconnects it.
//
// synthesize/synthesizeStream may be called from any thread: the work is
// queued onto the provider's thread, which must run an event loop.

#include "VeskVoice/SpeechServiceHosts.h"
#include "VeskVoice/TTSService.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <map>
#include <optional>

class QWebSocket;

namespace vesk::voice {

struct ElevenLabsTTSConfig
{
    QString apiKey;
    QString voiceId;
    QString modelId;
    QString outputFormat;
    float stability = 0;
    float similarityBoost = 0;
    float speed = 0;

    friend bool operator==(const ElevenLabsTTSConfig &, const ElevenLabsTTSConfig &) = default;
};

// Transport settings; the defaults are what the application uses.
struct ElevenLabsTTSOptions
{
    // Maps the wait the provider asks for after a failed attempt to the
    // wait it takes (tests record 0.5/1/2 s and wait none).
    std::function<std::chrono::milliseconds(std::chrono::milliseconds)> retryWait;
    std::chrono::milliseconds keepAliveInterval{8000};
    // An attempt whose upgrade gets no answer fails after this long.
    std::chrono::milliseconds handshakeTimeout{60000};
    // A longer incoming message or frame closes the connection (a receive
    // failure). A minute of 24 kHz speech in Base64 is about 3.9 MB.
    qint64 maxMessageBytes = 16 * 1024 * 1024;
};

class ElevenLabsTTSProvider final : public QObject, public TTSService
{
    Q_OBJECT

public:
    explicit ElevenLabsTTSProvider(ElevenLabsTTSConfig config, SpeechServiceHosts hosts = {},
                                   ElevenLabsTTSOptions options = {}, QObject *parent = nullptr);
    ~ElevenLabsTTSProvider() override;

    using TTSService::synthesize;
    using TTSService::synthesizeStream;

    [[nodiscard]] const ElevenLabsTTSConfig &config() const { return m_config; }
    [[nodiscard]] double sampleRate() const override { return m_sampleRate; }
    // The rate named by the output format's last "_" piece, else 24000.
    [[nodiscard]] static double sampleRateOf(const QString &outputFormat);

    // voice, referenceAudio and referenceText are ignored: the voice is the
    // configured one. Throws ttsFailed "No audio received from ElevenLabs
    // TTS" when the context ended without audio, or the stream's failure.
    [[nodiscard]] QCoro::Task<PCMBuffer> synthesize(QString text, std::optional<QString> voice,
                                                    std::optional<QUrl> referenceAudio,
                                                    std::optional<QString> referenceText) const override;
    // Returns at once; one buffer per audio chunk of the context.
    [[nodiscard]] PCMStream synthesizeStream(QString text, std::optional<QString> voice,
                                             std::optional<QUrl> referenceAudio,
                                             std::optional<QString> referenceText) const override;

    // The endpoint for the configured voice, or an invalid URL. The voice id
    // is one percent-encoded path segment.
    [[nodiscard]] QUrl endpointURL() const;

    // Ends every context normally and closes the socket. On the provider's
    // thread.
    void disconnect();

    [[nodiscard]] bool isConnected() const { return m_connected; }
    [[nodiscard]] int activeContextCount() const { return int(m_contexts.size()); }

    // One chunk of 16-bit little-endian PCM as a buffer at rate; nothing
    // below 2 bytes.
    [[nodiscard]] static std::optional<PCMBuffer> makePCMBuffer(QByteArrayView bytes, double rate);

private:
    struct Pending
    {
        QString text;
        QString contextId;
        PCMStreamWriter writer;
    };

    void enqueue(Pending pending);
    void startAttempt();
    void attemptOpened();
    void attemptFailed(const QString &description);
    void dropSocket();
    void startContext(Pending pending);
    void handleMessage(const QString &text);
    void handleDisconnect(const QString &description);
    [[nodiscard]] std::optional<QString> sendJSON(const QJsonObject &message);

    ElevenLabsTTSConfig m_config;
    SpeechServiceHosts m_hosts;
    ElevenLabsTTSOptions m_options;
    double m_sampleRate = 24000;

    QWebSocket *m_socket = nullptr;
    bool m_connected = false;
    bool m_connecting = false;
    bool m_opened = false; // the attempt's socket reached the open state
    int m_attempt = 0;
    QList<Pending> m_waiting;
    std::map<QString, PCMStreamWriter> m_contexts;
    QTimer m_keepAlive;
    QTimer m_handshakeTimer;
    QTimer m_retryTimer;
};

} // namespace vesk::voice
