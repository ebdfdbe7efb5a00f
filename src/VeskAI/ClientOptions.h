#pragma once

#include <QObject>

#include <atomic>
#include <chrono>

class QNetworkAccessManager;

namespace vesk::ai {

// Transport settings shared by the four clients. The defaults are what the
// application uses; tests shorten the time-out and the caps.
struct ClientOptions
{
    // The request fails when no byte arrives for this long (the head, then
    // each part of the body).
    std::chrono::milliseconds idleTimeout{60000};
    // Longest single line of an event stream; a longer one ends the stream
    // with a decoding error.
    qsizetype maxEventBytes = 16 * 1024 * 1024;
    // Most of an error body that is read for its message.
    qsizetype maxErrorBodyBytes = 1024 * 1024;
    // The network access manager to send through; null means the calling
    // thread's shared one. It must live on the thread that iterates the
    // stream.
    QNetworkAccessManager *network = nullptr;
};

// Lets a caller stop a running stream from outside the consuming loop: the
// stream then throws LLMProviderError::cancelled() at its next wait or
// line. Dropping the stream needs no token; it aborts the request at once.
// cancel() may be called from any thread; the signal is delivered to the
// stream's thread.
class CancellationToken final : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    void cancel()
    {
        if (!m_cancelled.exchange(true))
            Q_EMIT cancelled();
    }
    [[nodiscard]] bool isCancelled() const { return m_cancelled.load(); }

Q_SIGNALS:
    void cancelled();

private:
    std::atomic_bool m_cancelled{false};
};

} // namespace vesk::ai
