#pragma once

#include "VeskAI/OAuthError.h"

#include <QCoro/QCoroTask>

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>
#include <variant>

class QTcpServer;
class QTcpSocket;
class QTimer;

namespace vesk::ai {

// The one-shot HTTP server that catches a browser sign-in's redirect.
//
// States: created -> listening (from waitForCallback) -> ended. It ends at
// the first of: a GET of the callback path with a "code" item (and, when an
// expected state was given, that state), a listener failure, the time-out,
// cancel(), or provideManualResult(). Ending closes the listeners, so later
// connections are refused; connections already open finish their reply.
// The outcome is delivered once; later completions are dropped.
//
// It listens on 127.0.0.1 and ::1 (when the host has IPv6 loopback) on the
// same port, and accepts only loopback peers. A request is read until its
// header block ends, the first 8192 bytes are in, or the peer goes away, so
// a request split over several TCP segments is read whole. The browser is
// told of success only after the state check has passed.
//
// Lives on one thread (the caller's, in practice the main thread): sockets
// are event-driven, nothing blocks. The waiting coroutine is resumed from a
// queued call, never inside a socket's signal. The owner keeps the object
// alive until waitForCallback() has returned.
class EphemeralHTTPServer final : public QObject
{
    Q_OBJECT
public:
    struct CallbackResult
    {
        QString code;
        std::optional<QString> state;
        friend bool operator==(const CallbackResult &, const CallbackResult &) = default;
    };

    struct Request
    {
        QString method;
        QString path; // percent-decoded
        std::optional<QHash<QString, QString>> query;
    };

    static constexpr qsizetype MaxRequestBytes = 8192;

    // expectedState: when set, a redirect must carry exactly this state;
    // one with another or none is answered 400 and ends the wait with
    // OAuthError::invalidCallback().
    explicit EphemeralHTTPServer(QString callbackPath, std::optional<QString> expectedState = std::nullopt,
                                 QObject *parent = nullptr);
    ~EphemeralHTTPServer() override;

    // Starts listening before its first suspension (so the caller may open
    // the browser after calling it and before awaiting), then waits. Port 0
    // picks a free port (serverPort()). Throws OAuthError: network (the
    // listener's description) when it cannot listen, timeout, cancelled,
    // invalidCallback.
    [[nodiscard]] QCoro::Task<CallbackResult> waitForCallback(quint16 port, int timeoutSeconds);

    // Ends the wait with this result, as a caught redirect would; no state
    // check (the caller checks). False when nobody was waiting any more.
    bool provideManualResult(const QString &code, const std::optional<QString> &state);
    // Ends the wait with OAuthError::cancelled().
    void cancel();

    [[nodiscard]] bool isListening() const { return !m_listeners.isEmpty(); }
    [[nodiscard]] quint16 serverPort() const { return m_port; }

    // The request line of a request's text; nothing when malformed.
    [[nodiscard]] static std::optional<Request> parseRequest(const QString &text);
    // The bytes of one whole reply.
    [[nodiscard]] static QByteArray reply(int status, const QString &message);
    [[nodiscard]] static QByteArray successReply();

Q_SIGNALS:
    void ended();

private:
    using Outcome = std::variant<CallbackResult, OAuthError>;
    std::optional<OAuthError> startListening(quint16 port);
    void stopListening();
    bool finish(Outcome outcome);
    void accept(QTcpServer *listener);
    void judge(QTcpSocket *socket, const QByteArray &bytes);
    void send(QTcpSocket *socket, const QByteArray &bytes);

    QString m_callbackPath;
    std::optional<QString> m_expectedState;
    QList<QTcpServer *> m_listeners;
    QTimer *m_timeout = nullptr;
    quint16 m_port = 0;
    bool m_waiting = false;
    std::optional<Outcome> m_outcome;
};

} // namespace vesk::ai
