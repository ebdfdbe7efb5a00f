#pragma once

#include "VeskAI/ClientOptions.h"
#include "VeskAI/LLMProviderError.h"
#include "VeskAI/StreamChunk.h"

#include <QCoro/QCoroAsyncGenerator>

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QNetworkRequest>
#include <QPointer>
#include <QNetworkReply>

#include <coroutine>
#include <memory>

class QTimer;

namespace vesk::ai {

// One streamed POST and the loop that turns its event stream into chunks,
// shared by the four clients.
//
// States: sent -> head received -> body streaming -> ended (normally, by
// error, by time-out, by cancellation). The request is sent in the
// constructor, on the calling thread, through that thread's network access
// manager; everything after runs on that thread. Destroying the object (the
// consumer dropped the stream) aborts the reply at once and disconnects
// everything, so nothing more is delivered. The idle timer restarts on every
// byte of the head and body.
class StreamingRequest final
{
public:
    // Headers are applied in order; a later entry replaces an earlier one of
    // the same name (case-insensitive), so custom headers go last.
    StreamingRequest(const QUrl &url, const QList<QPair<QByteArray, QByteArray>> &headers, QByteArray body,
                     const ClientOptions &options, QPointer<net::CancellationToken> cancellation);
    ~StreamingRequest();
    StreamingRequest(const StreamingRequest &) = delete;
    StreamingRequest &operator=(const StreamingRequest &) = delete;

    // Resumes the awaiting coroutine when there are new bytes, the reply
    // finished, the idle time-out passed or the token was cancelled.
    class Activity
    {
    public:
        explicit Activity(StreamingRequest *request) : m_request(request), m_alive(std::make_shared<bool>(true)) {}
        ~Activity() { disconnect(); }
        Activity(const Activity &) = delete;
        Activity &operator=(const Activity &) = delete;
        [[nodiscard]] bool await_ready() const;
        void await_suspend(std::coroutine_handle<> handle);
        void await_resume() { disconnect(); }

    private:
        void disconnect();
        StreamingRequest *m_request;
        QList<QMetaObject::Connection> m_connections;
        std::shared_ptr<bool> m_alive;
        std::coroutine_handle<> m_handle;
        bool m_resumed = false;
    };
    [[nodiscard]] Activity activity() { return Activity(this); }

    [[nodiscard]] bool headReceived() const;
    [[nodiscard]] int status() const;
    [[nodiscard]] QByteArray contentType() const;
    [[nodiscard]] QByteArray rawHeader(const QByteArray &name) const;
    [[nodiscard]] bool finished() const;
    [[nodiscard]] QByteArray readAvailable();
    [[nodiscard]] qsizetype bytesAvailable() const;

    // Throws cancelled() when the token was cancelled, a network error when
    // the idle time passed, and the transport's failure once the reply has
    // finished with one. Never mentions the URL.
    void throwIfFailed() const;
    // What throwIfFailed() would throw, or nothing.
    [[nodiscard]] std::optional<LLMProviderError> failure() const;
    void throwIfCancelled() const;

    const ClientOptions &options() const { return m_options; }

private:
    // The manager owns the reply; should it go first, the reply goes with it.
    QPointer<QNetworkReply> m_reply;
    QTimer *m_idle = nullptr;
    ClientOptions m_options;
    QPointer<net::CancellationToken> m_cancellation;
    bool m_timedOut = false;
    QList<QMetaObject::Connection> m_own;
};

// How an unsuccessful status's body becomes the error message. Both take
// the provider's own message first, whole: "error"."message" of a JSON
// body (also of a body that is a list of such objects, as Gemini sends),
// else a top-level "message" or "detail" text.
enum class ErrorBodyStyle {
    ErrorMessageField, // else "status <code>"
    JoinedLines,       // else the body's lines joined with no separator, none if empty
};

// The error for an unsuccessful status and its body; retryAfter is the
// answer's Retry-After header (seconds or an HTTP date), if any.
[[nodiscard]] LLMProviderError errorForStatus(int status, const QByteArray &body, const QByteArray &contentType,
                                              ErrorBodyStyle style, const QByteArray &retryAfter = {});

// Seconds a Retry-After value asks to wait: a number of seconds or an HTTP
// date (measured from now); nothing for anything else.
[[nodiscard]] std::optional<qint64> retryAfterSeconds(const QByteArray &value);

// What a client's event parser does with each payload.
class StreamParser
{
public:
    enum class Step { Continue, Stop };
    virtual ~StreamParser() = default;
    // One "data: " payload. Appends the chunks it yields; Stop ends the
    // stream normally. Throws LLMProviderError for errors in the stream.
    virtual Step onPayload(QByteArrayView payload, QList<StreamChunk> &out) = 0;
    // The body ended cleanly before any Stop. Appends final chunks or throws
    // (streamEndedEarly() for a format whose end event is never left out).
    virtual void onEnd(QList<StreamChunk> &out) { Q_UNUSED(out); }
    // Whether an event this parser understands has arrived; a body without
    // one is not a stream of this format.
    bool sawEvent = false;
};

// The error of a body that ended before the stream did: a connection
// closed or broken early (a cut-off answer, which may be retried).
[[nodiscard]] LLMProviderError streamEndedEarly();
// A body that ended cleanly without the format's end event ("[DONE]",
// "message_stop", a finish reason): also a cut-off answer.
[[nodiscard]] LLMProviderError streamEndedWithoutEndEvent();

// Parses a payload as a JSON object. Returns nothing for "[DONE]" and for
// JSON that is not an object; throws decodingError for text that is not
// JSON at all.
[[nodiscard]] std::optional<QJsonObject> parseEventObject(QByteArrayView payload);

// The common loop: waits for the head, turns an unsuccessful status into
// invalidResponse, then feeds the body's payloads to the parser and yields
// its chunks. Ends with an LLMProviderError for every failure.
[[nodiscard]] QCoro::AsyncGenerator<StreamChunk> runEventStream(std::unique_ptr<StreamingRequest> request,
                                                               std::unique_ptr<StreamParser> parser,
                                                               ErrorBodyStyle style);

// Header list helpers: fixed headers, then the provider's custom ones.
using HeaderList = QList<QPair<QByteArray, QByteArray>>;
void appendCustomHeaders(HeaderList &headers, const QMap<QString, QString> &custom);

// A random UUID in upper-case 8-4-4-4-12 form, for tool calls without an id.
[[nodiscard]] QString newCallId();

// "data:" + media type + ";base64," + data.
[[nodiscard]] QString imageDataURL(const QString &mediaType, const QString &base64);

} // namespace vesk::ai
