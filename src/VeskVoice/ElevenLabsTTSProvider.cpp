/*
 * Turns text into float PCM by running many syntheses over one WebSocket. synthesizeStream makes a
 * stream and hands its writer to enqueue on the provider's thread, which sends the text at once or
 * parks it until attemptOpened drains the queue. handleMessage routes each answer back by context
 * id, writing audio to the matching writer and finishing it on the final or error message.
 * attemptFailed drives the retries, while handleDisconnect and disconnect empty m_contexts before
 * they finish its writers.
 */
#include "VeskVoice/ElevenLabsTTSProvider.h"

#include "VeskVoice/VoiceAgentLog.h"

#include <QJsonDocument>
#include <QJsonValue>
#include <QNetworkRequest>
#include <QThread>
#include <QUrlQuery>
#include <QUuid>
#include <QWebSocket>

#include <cstring>

namespace vesk::voice {

namespace {

// Counts the tries since enqueue last began connecting, not over the provider's life. disconnect
// also stores it in m_attempt to mark that no further try may start.
constexpr int maxElevenLabsAttempts = 3;

// A fresh id for each synthesis keeps two requests with the same text apart in m_contexts.
QString newElevenLabsContextId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// The whole utterance, from the chunks of one context in arrival order.
PCMBuffer joinUtteranceChunks(const QList<PCMBuffer> &buffers)
{
    // The list must not be empty, as front() is read unchecked; collectUtteranceChunks throws
    // before that can happen. Summing first lets the result be allocated once: chunks of 2400,
    // 2400 and 1200 frames need 6000 and land at offsets 0, 2400 and 4800.
    std::uint64_t total = 0;
    for (const PCMBuffer &b : buffers)
        total += b.frameLength();
    const PCMBuffer &first = buffers.front();
    std::optional<PCMBuffer> joined = PCMBuffer::make(first.format(), first.sampleRate(), 1, total);
    if (!joined || !joined->mutableFloatChannelData(0))
        return first;
    float *out = joined->mutableFloatChannelData(0);
    std::uint64_t at = 0;
    for (const PCMBuffer &b : buffers) {
        const float *in = b.floatChannelData(0);
        if (!in)
            continue;
        std::memcpy(out + at, in, sizeof(float) * b.frameLength());
        at += b.frameLength();
    }
    return *joined;
}

// Takes the stream by value so that the coroutine frame owns it until the end. An empty optional
// marks the normal end; a stream that failed throws out of the co_await, and the chunks gathered
// so far go with the frame.
QCoro::Task<PCMBuffer> collectUtteranceChunks(PCMStream stream)
{
    QList<PCMBuffer> buffers;
    for (;;) {
        auto next = stream.next();
        std::optional<PCMBuffer> buffer = co_await next;
        if (!buffer)
            break;
        buffers.append(std::move(*buffer));
    }
    if (buffers.isEmpty())
        throw VoiceAgentError::ttsFailed(QStringLiteral("No audio received from ElevenLabs TTS"));
    co_return joinUtteranceChunks(buffers);
}

} // namespace

ElevenLabsTTSProvider::ElevenLabsTTSProvider(ElevenLabsTTSConfig config, SpeechServiceHosts hosts,
                                             ElevenLabsTTSOptions options, QObject *parent)
    : QObject(parent)
    , m_config(std::move(config))
    , m_hosts(std::move(hosts))
    , m_options(std::move(options))
    , m_sampleRate(sampleRateOf(m_config.outputFormat))
    , m_keepAlive(this)
    , m_handshakeTimer(this)
    , m_retryTimer(this)
{
    m_keepAlive.setInterval(m_options.keepAliveInterval);
    // The result is dropped on purpose: a lost connection is reported by the socket's disconnected
    // signal, and sendJSON does nothing while no socket is open.
    connect(&m_keepAlive, &QTimer::timeout, this, [this] {
        (void)sendJSON(QJsonObject{{QStringLiteral("text"), QString()}});
    });
    m_handshakeTimer.setSingleShot(true);
    connect(&m_handshakeTimer, &QTimer::timeout, this,
            [this] { attemptFailed(QStringLiteral("The WebSocket handshake timed out")); });
    m_retryTimer.setSingleShot(true);
    connect(&m_retryTimer, &QTimer::timeout, this, [this] {
        // disconnect raises m_attempt to the limit, so a retry that still fires after it opens no
        // socket.
        if (m_attempt >= maxElevenLabsAttempts)
            return;
        startAttempt();
    });
}

ElevenLabsTTSProvider::~ElevenLabsTTSProvider()
{
    // This is the class's own disconnect, which hides QObject::disconnect. It runs while the
    // timers and maps still exist, and it finishes the open streams so that their readers are not
    // left waiting.
    disconnect();
}

double ElevenLabsTTSProvider::sampleRateOf(const QString &outputFormat)
{
    // For example, pcm_16000 splits into pcm and 16000 and gives 16000. A plain pcm has no number
    // in its last piece, and a lone underscore has no pieces, so both give 24000.
    const QStringList pieces = outputFormat.split(QLatin1Char('_'), Qt::SkipEmptyParts);
    if (pieces.isEmpty())
        return 24000;
    bool ok = false;
    const double rate = pieces.last().toDouble(&ok);
    return ok ? rate : 24000;
}

QUrl ElevenLabsTTSProvider::endpointURL() const
{
    // The encoding covers the slash too: an id a/b becomes a%2Fb and cannot add a path segment.
    const QString voice = QString::fromLatin1(QUrl::toPercentEncoding(m_config.voiceId));
    QUrl url = SpeechServiceHosts::endpoint(m_hosts.elevenLabsWebSocket,
                                            QStringLiteral("/v1/text-to-speech/") + voice +
                                                QStringLiteral("/multi-stream-input"));
    if (!url.isValid())
        return QUrl();
    QUrlQuery query;
    // addQueryItem expects values that are already percent-encoded and leaves a plus sign alone,
    // so a+b has to be turned into a%2Bb first.
    query.addQueryItem(QStringLiteral("model_id"), QString::fromLatin1(QUrl::toPercentEncoding(m_config.modelId)));
    query.addQueryItem(QStringLiteral("output_format"),
                       QString::fromLatin1(QUrl::toPercentEncoding(m_config.outputFormat)));
    query.addQueryItem(QStringLiteral("auto_mode"), QStringLiteral("true"));
    url.setQuery(query);
    return url.isValid() ? url : QUrl();
}

QCoro::Task<PCMBuffer> ElevenLabsTTSProvider::synthesize(QString text, std::optional<QString> voice,
                                                         std::optional<QUrl> referenceAudio,
                                                         std::optional<QString> referenceText) const
{
    // synthesizeStream runs as the argument, so the text is handed over before this returns. The
    // coroutine then holds only the stream, not the provider.
    return collectUtteranceChunks(synthesizeStream(std::move(text), std::move(voice), std::move(referenceAudio),
                                    std::move(referenceText)));
}

PCMStream ElevenLabsTTSProvider::synthesizeStream(QString text, std::optional<QString>, std::optional<QUrl>,
                                                  std::optional<QString>) const
{
    StreamPair<PCMBuffer> pair = makeStream<PCMBuffer>();
    Pending pending{std::move(text), newElevenLabsContextId(), pair.writer};
    // Starting a synthesis changes the connection state although the interface method is const,
    // hence the cast. The QPointer turns null if the provider is destroyed before a queued call
    // runs.
    QPointer<ElevenLabsTTSProvider> self(const_cast<ElevenLabsTTSProvider *>(this));
    // On the provider's own thread the work runs before the stream is returned. From any other
    // thread it is posted, which keeps the socket, m_waiting and m_contexts on one thread and
    // needs no lock.
    if (QThread::currentThread() == thread()) {
        self->enqueue(std::move(pending));
    } else {
        QMetaObject::invokeMethod(
            self.data(),
            [self, pending]() mutable {
                if (self)
                    self->enqueue(std::move(pending));
            },
            Qt::QueuedConnection);
    }
    return std::move(pair.stream);
}

void ElevenLabsTTSProvider::enqueue(Pending pending)
{
    if (m_connected) {
        startContext(std::move(pending));
        return;
    }
    m_waiting.append(std::move(pending));
    // m_connecting stays set during the waits between attempts as well, so later requests only
    // join the queue. Setting m_attempt back to 0 gives a synthesis that follows a total failure
    // its full number of tries.
    if (!m_connecting) {
        m_connecting = true;
        m_attempt = 0;
        startAttempt();
    }
}

void ElevenLabsTTSProvider::startAttempt()
{
    const QUrl url = endpointURL();
    // An unusable or refused URL takes the same path as a failed connection, waits included, so
    // the queued syntheses get their error from one place.
    if (!url.isValid()) {
        attemptFailed(VoiceAgentError::ttsFailed(QStringLiteral("Invalid TTS WebSocket URL")).userMessage());
        return;
    }
    if (const std::optional<QString> refusal = SpeechServiceHosts::refusal(url)) {
        attemptFailed(*refusal);
        return;
    }
    QNetworkRequest request(url);
    request.setRawHeader("xi-api-key", m_config.apiKey.toUtf8());

    m_opened = false;
    m_socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    m_socket->setMaxAllowedIncomingMessageSize(quint64(m_options.maxMessageBytes));
    m_socket->setMaxAllowedIncomingFrameSize(quint64(m_options.maxMessageBytes));
    // Each handler compares this captured pointer with m_socket, so a late signal from an earlier
    // attempt's socket cannot act on the current one.
    QWebSocket *socket = m_socket;
    connect(socket, &QWebSocket::connected, this, [this, socket] {
        if (socket == m_socket)
            attemptOpened();
    });
    connect(socket, &QWebSocket::disconnected, this, [this, socket] {
        if (socket != m_socket)
            return;
        const QString description = socket->errorString().isEmpty()
                                        ? QStringLiteral("The connection was closed")
                                        : socket->errorString();
        // A drop before the open state is a failed attempt and may be retried. After it, the
        // running contexts fail and nothing reconnects until the next synthesis.
        if (m_opened)
            handleDisconnect(description);
        else
            attemptFailed(description);
    });
    // One failure can raise both error and disconnected. The first to arrive calls attemptFailed,
    // whose dropSocket clears m_socket, so the second fails the check and the attempt is counted
    // once.
    connect(socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this, [this, socket] {
        if (socket == m_socket && !m_opened)
            attemptFailed(socket->errorString());
    });
    connect(socket, &QWebSocket::textMessageReceived, this, [this, socket](const QString &message) {
        if (socket == m_socket && m_connected)
            handleMessage(message);
    });
    // Binary frames carry nothing of ours: ignored.
    m_handshakeTimer.start(m_options.handshakeTimeout);
    // Opened last, when the handlers are connected and the timer is running, so that no early
    // signal is missed.
    socket->open(request);
}

void ElevenLabsTTSProvider::attemptOpened()
{
    m_handshakeTimer.stop();
    // Must be set before the send below, because sendJSON refuses while m_opened is false.
    m_opened = true;
    m_connected = true;
    const QJsonObject settings{{QStringLiteral("stability"), double(m_config.stability)},
                               {QStringLiteral("similarity_boost"), double(m_config.similarityBoost)},
                               {QStringLiteral("speed"), double(m_config.speed)}};
    // The voice settings go out once per connection, ahead of any context; the messages of
    // startContext do not carry them.
    if (const std::optional<QString> error =
            sendJSON(QJsonObject{{QStringLiteral("text"), QStringLiteral(" ")}, {QStringLiteral("voice_settings"), settings}})) {
        m_connected = false;
        attemptFailed(*error);
        return;
    }
    // Cleared only after the first send has worked. attemptFailed returns at once when this is
    // false, so clearing it earlier would lose a send failure and leave the queue waiting.
    m_connecting = false;
    m_keepAlive.start();
    VoiceAgentLog::ttsInfo(QStringLiteral("TTS WebSocket connected for voice ") + m_config.voiceId);
    // Swapped out first because enqueue, called in the loop, may append to m_waiting again.
    const QList<Pending> waiting = std::exchange(m_waiting, {});
    for (const Pending &pending : waiting) {
        if (!m_connected) { // dropped while starting the earlier ones
            enqueue(pending);
            continue;
        }
        startContext(pending);
    }
}

void ElevenLabsTTSProvider::attemptFailed(const QString &description)
{
    if (!m_connecting)
        return;
    m_handshakeTimer.stop();
    dropSocket();
    // n is the number of earlier failures. At the third one n is 2 and m_attempt becomes 3, so the
    // log says 3, the wait asked for is 2000 ms and the retry branch is skipped.
    const int n = m_attempt++;
    VoiceAgentLog::ttsWarning(QStringLiteral("TTS WebSocket connect attempt ") + QString::number(n + 1) +
                              QStringLiteral(" failed: ") + description + QStringLiteral(", retrying..."));
    const std::chrono::milliseconds asked(500 << n);
    const std::chrono::milliseconds wait = m_options.retryWait ? m_options.retryWait(asked) : asked;
    if (m_attempt < maxElevenLabsAttempts) {
        m_retryTimer.start(wait);
        return;
    }
    // The wait follows the third failure too, before the error.
    const QString message = QStringLiteral("Failed to connect after ") + QString::number(maxElevenLabsAttempts) +
                            QStringLiteral(" attempts: ") + description;
    // m_connecting is still true during this last wait, so a synthesis arriving in it joins the
    // queue and receives the same error.
    QTimer::singleShot(wait, this, [this, message] {
        m_connecting = false;
        const QList<Pending> waiting = std::exchange(m_waiting, {});
        for (const Pending &pending : waiting)
            pending.writer.finish(VoiceAgentError::ttsFailed(message));
    });
}

void ElevenLabsTTSProvider::dropSocket()
{
    m_connected = false;
    m_opened = false;
    m_keepAlive.stop();
    // m_socket is cleared and the signals are cut before abort, which can emit disconnected at
    // once and would lead back into the failure handling. deleteLater is needed because this may
    // run inside one of the socket's own signals.
    if (QWebSocket *socket = std::exchange(m_socket, nullptr)) {
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
}

void ElevenLabsTTSProvider::startContext(Pending pending)
{
    // Registered before anything is sent, since handleMessage drops audio whose id is not in the
    // map.
    m_contexts.insert_or_assign(pending.contextId, pending.writer);
    // The order matters: the text has to be in the context before it is flushed, and closing comes
    // last. The whole text is known up front, so the context can be closed without waiting for its
    // audio.
    const QList<QJsonObject> messages{
        {{QStringLiteral("text"), pending.text}, {QStringLiteral("context_id"), pending.contextId}},
        {{QStringLiteral("text"), QString()},
         {QStringLiteral("context_id"), pending.contextId},
         {QStringLiteral("flush"), true}},
        {{QStringLiteral("text"), QString()},
         {QStringLiteral("context_id"), pending.contextId},
         {QStringLiteral("close_context"), true}},
    };
    for (const QJsonObject &message : messages) {
        if (const std::optional<QString> error = sendJSON(message)) {
            // A failed send ends this synthesis alone. The other contexts stay until the socket
            // reports that the connection is gone.
            m_contexts.erase(pending.contextId);
            pending.writer.finish(VoiceAgentError::ttsFailed(*error));
            return;
        }
    }
}

void ElevenLabsTTSProvider::handleMessage(const QString &text)
{
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return;
    const QJsonObject message = document.object();
    const QJsonValue idValue = message.value(QStringLiteral("contextId"));
    const std::optional<QString> contextId = idValue.isString() ? std::optional(idValue.toString()) : std::nullopt;

    const QJsonValue audio = message.value(QStringLiteral("audio"));
    // The lookup drops audio for a context that has already ended, and it keeps at() below from
    // throwing.
    if (audio.isString() && !audio.toString().isEmpty() && contextId && m_contexts.count(*contextId)) {
        // Decoding stops at the first bad character, so a damaged chunk is skipped whole and the
        // context stays open for the next one.
        const QByteArray::FromBase64Result decoded =
            QByteArray::fromBase64Encoding(audio.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (decoded) {
            if (std::optional<PCMBuffer> buffer = makePCMBuffer(*decoded, m_sampleRate))
                m_contexts.at(*contextId).write(std::move(*buffer));
        }
    }
    // Checked after the audio because one message may carry both; finishing first would lose its
    // last chunk.
    const QJsonValue isFinal = message.value(QStringLiteral("isFinal"));
    if (isFinal.isBool() && isFinal.toBool() && contextId) {
        if (auto it = m_contexts.find(*contextId); it != m_contexts.end()) {
            it->second.finish();
            m_contexts.erase(it);
        }
    }
    if (!message.contains(QStringLiteral("error")))
        return;
    const QJsonValue error = message.value(QStringLiteral("error"));
    if (!error.isString())
        return;
    VoiceAgentLog::ttsError(QStringLiteral("TTS server error: ") + error.toString());
    // An error without a context id is only logged, as is one for a context that isFinal has just
    // removed.
    if (contextId) {
        if (auto it = m_contexts.find(*contextId); it != m_contexts.end()) {
            it->second.finish(VoiceAgentError::ttsFailed(error.toString()));
            m_contexts.erase(it);
        }
    }
}

void ElevenLabsTTSProvider::handleDisconnect(const QString &description)
{
    VoiceAgentLog::ttsError(QStringLiteral("TTS receive error: ") + description);
    dropSocket();
    // The map is emptied before any writer is finished, so a synthesis started in response
    // registers in a fresh map and is not failed by this loop.
    const std::map<QString, PCMStreamWriter> contexts = std::exchange(m_contexts, {});
    for (const auto &[id, writer] : contexts)
        writer.finish(VoiceAgentError::ttsFailed(QStringLiteral("WebSocket disconnected")));
}

void ElevenLabsTTSProvider::disconnect()
{
    const bool hadSocket = m_socket != nullptr;
    m_connecting = false;
    m_attempt = maxElevenLabsAttempts;
    m_retryTimer.stop();
    m_handshakeTimer.stop();
    m_keepAlive.stop();
    // m_opened is left as it is until the end, because it decides below between a closing
    // handshake and an abort.
    m_connected = false;
    const std::map<QString, PCMStreamWriter> contexts = std::exchange(m_contexts, {});
    // Readers see an ordinary end. A waiting synthesize therefore returns the chunks it has, or
    // throws its no-audio error if there are none.
    for (const auto &[id, writer] : contexts)
        writer.finish();
    // Syntheses still waiting for a connection end the same way.
    const QList<Pending> waiting = std::exchange(m_waiting, {});
    for (const Pending &pending : waiting)
        pending.writer.finish();
    if (QWebSocket *socket = std::exchange(m_socket, nullptr)) {
        // Cutting the signals keeps this deliberate close from reaching handleDisconnect as a lost
        // connection.
        socket->disconnect(this);
        if (m_opened) {
            socket->sendTextMessage(QString::fromUtf8(
                QJsonDocument(QJsonObject{{QStringLiteral("close_socket"), true}}).toJson(QJsonDocument::Compact)));
            socket->close(QWebSocketProtocol::CloseCodeNormal);
        } else {
            socket->abort();
        }
        socket->deleteLater();
    }
    m_opened = false;
    if (hadSocket)
        VoiceAgentLog::ttsInfo(QStringLiteral("TTS WebSocket disconnected"));
}

// Returns the error text, or nothing when the frame was accepted whole.
std::optional<QString> ElevenLabsTTSProvider::sendJSON(const QJsonObject &message)
{
    if (!m_socket || !m_opened)
        return QStringLiteral("WebSocket not connected");
    const QString frame = QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact));
    const qint64 sent = m_socket->sendTextMessage(frame);
    // The socket counts UTF-8 bytes, not QChars: a frame holding one é is a byte longer than its
    // QString, so comparing with frame.size() would report a false failure.
    if (sent != frame.toUtf8().size())
        return m_socket->errorString().isEmpty() ? QStringLiteral("The WebSocket send failed") : m_socket->errorString();
    return std::nullopt;
}

std::optional<PCMBuffer> ElevenLabsTTSProvider::makePCMBuffer(QByteArrayView bytes, double rate)
{
    if (bytes.size() < 2)
        return std::nullopt;
    // The division drops an odd last byte: 5 bytes give 2 frames.
    const qsizetype frames = bytes.size() / 2;
    std::optional<PCMBuffer> buffer = PCMBuffer::make(PCMFormat::float32, rate, 1, std::uint64_t(frames));
    if (!buffer || !buffer->mutableFloatChannelData(0))
        return std::nullopt;
    float *out = buffer->mutableFloatChannelData(0);
    const auto *in = reinterpret_cast<const unsigned char *>(bytes.data());
    for (qsizetype i = 0; i < frames; ++i) {
        // Built from single bytes, so neither the host's byte order nor alignment matters. The
        // bytes 00 80 give -32768, which scales to -1.0, and FF 7F give 32767, just below 1.0.
        const auto sample = qint16(quint16(in[2 * i]) | quint16(quint16(in[2 * i + 1]) << 8));
        out[i] = float(sample) * 3.0517578125e-5f;
    }
    return buffer;
}

} // namespace vesk::voice
