#pragma once

// The server thread's side of the clipper: the listener, the connections
// with their receive rule and limits, the router, the replies, and the
// outgoing GETs (PDF downloads, thumbnails). Lives on the server thread
// and is only called there; other threads reach it through its Gate.

#include "clipper/VeskServer.h"

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>

class QTcpServer;
class QTcpSocket;
class QNetworkReply;

namespace vesk::clipper {

// A weak way to run code on an object's own thread from any thread: posts
// while the object lives, and does nothing once it has closed the gate.
template <class T>
class Gate
{
public:
    explicit Gate(T *target) : m_target(target) {}
    void close()
    {
        std::lock_guard lock(m_mutex);
        m_target = nullptr;
    }
    // False when the target is gone (`work` is then dropped on this thread).
    bool post(std::function<void(T &)> work)
    {
        std::lock_guard lock(m_mutex);
        if (!m_target)
            return false;
        T *target = m_target;
        // The target is the context: an event still queued when it is
        // destroyed is dropped with it.
        QMetaObject::invokeMethod(
            target, [target, work = std::move(work)] { work(*target); }, Qt::QueuedConnection);
        return true;
    }

private:
    std::mutex m_mutex;
    T *m_target;
};

// One accepted connection, as the steps after routing see it.
struct ClipConnection
{
    std::shared_ptr<Gate<ClipperConnections>> gate;
    quint64 id = 0;
};

// An outgoing GET and what came back.
struct FetchRequest
{
    QUrl url;
    std::optional<QByteArray> cookie; // sent only to the clip's own scheme, host and port
    std::chrono::milliseconds timeout{60000};
    qint64 maxBytes = 0;
    int maxRedirects = 10;
};
struct FetchResult
{
    QByteArray body;
    std::optional<QString> error; // a transfer failure, not an HTTP status
    int status = 0;
};

class ClipperConnections final : public QObject
{
    Q_OBJECT
public:
    ClipperConnections(std::shared_ptr<Gate<VeskServer>> server, QThreadPool *jobs, qint64 maxPayload,
                       VeskServerLimits limits);
    ~ClipperConnections() override;

    [[nodiscard]] const std::shared_ptr<Gate<ClipperConnections>> &gate() const { return m_gate; }

    // The bound port, or the listener's error text.
    [[nodiscard]] std::variant<quint16, QString> listen(quint16 port);
    void stopListening();

    // Writes the reply and closes the connection once it is sent; nothing
    // when the connection is gone or already answered.
    void reply(quint64 id, const QByteArray &bytes);

    // `done` runs on this thread, once.
    void fetch(FetchRequest request, std::function<void(FetchResult)> done);

private:
    struct Connection;
    void accept();
    void receive(Connection &connection);
    void endOfStream(Connection &connection);
    void route(Connection &connection);
    void replyNow(Connection &connection, int status, const QString &body);
    void dropUnanswered(Connection &connection);
    // Answers 503 with Retry-After to a connection past the limit.
    void refuseBusy(QTcpSocket *socket);
    void forget(quint64 id);
    void fetchHop(std::shared_ptr<struct FetchState> state);

    std::shared_ptr<Gate<VeskServer>> m_server;
    std::shared_ptr<Gate<ClipperConnections>> m_gate;
    QThreadPool *m_jobs;
    qint64 m_maxPayload;
    VeskServerLimits m_limits;
    qint64 m_maxHeld;
    qint64 m_held = 0;
    quint64 m_nextId = 1;
    QTcpServer *m_listener = nullptr;
    std::map<quint64, std::unique_ptr<Connection>> m_open;
    std::unique_ptr<QNetworkAccessManager> m_network;
};

// The clip steps after routing (ClipImport.cpp): decoding on the pool,
// then by type.
void startClip(const std::shared_ptr<Gate<VeskServer>> &server, QThreadPool *jobs, ClipConnection connection,
               QByteArray buffer, qsizetype bodyOffset, qint64 maxPayload, const VeskServerLimits &limits);

} // namespace vesk::clipper
