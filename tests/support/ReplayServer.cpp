/*
 * Runs a small HTTP server on its own thread that answers requests from a script of prepared
 * responses and can break them off in chosen ways. The test thread queues responses and releases
 * chunks, while the worker owns the sockets and takes each request through reading, choosing a
 * response, sending the head and sending the chunks. The two sides meet in one shared structure
 * guarded by a mutex. Calls that must touch sockets are posted to the worker's event loop.
 * Responses go out in the order requests are completed, not the order connections are opened.
 */
#include "support/ReplayServer.h"

#include <QHostAddress>
#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <deque>
#include <optional>
#include <map>

#include <sys/socket.h>

namespace vesk::test {

// Held jointly by the server object and its worker, and read or changed only with the lock taken.
struct ReplayServer::Shared
{
    mutable QMutex lock;
    std::deque<Response> script;
    ReplayServer::Gate gate;
    // A reset's data may be dropped unread by the client's system, and Qt
    // then sends the request again: the retry meets the same reset.
    std::optional<Response> lastReset;
    QList<Request> requests;
    QList<std::chrono::steady_clock::time_point> writeTimes;
    int released = 0;      // stepwise chunks the test has let go, not yet sent
    // Set by releaseAll() and spent by one stepwise response once its chunks are out. Until then
    // such a response stays open after its last chunk, so release() alone never ends it.
    bool finishHeld = false;
    int openConnections = 0;
};

namespace {

// An unlisted code still gets a word, so the status line keeps its usual three parts.
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

} // namespace

class ReplayServer::Worker final : public QObject
{
public:
    explicit Worker(std::shared_ptr<Shared> shared) : m_shared(std::move(shared)) {}

    // Must run on the worker's thread, so that the server and its sockets belong to that thread's
    // event loop. Port 0 asks the system for a free one, and a return of 0 means listening failed.
    quint16 listen()
    {
        m_server = new QTcpServer(this);
        QObject::connect(m_server, &QTcpServer::newConnection, this, [this] { accept(); });
        if (!m_server->listen(QHostAddress::LocalHost, 0))
            return 0;
        return m_server->serverPort();
    }

    void shutdown()
    {
        for (auto &[socket, state] : m_connections) {
            // Disconnected first, because abort() can emit disconnected(), and drop() would then
            // erase from the map being walked.
            socket->disconnect(this);
            socket->abort();
            socket->deleteLater();
        }
        m_connections.clear();
        if (m_server)
            m_server->close();
    }

    // Sends whatever stepwise chunks have been released.
    void pump()
    {
        // advance() may drop a connection, so walk a snapshot.
        QList<QTcpSocket *> sockets;
        // A connection still in its delay is left out, as its chunks would otherwise go out ahead
        // of the head.
        for (const auto &[socket, state] : m_connections)
            if (state->started && state->response.stepwise)
                sockets.append(socket);
        for (QTcpSocket *socket : sockets) {
            auto it = m_connections.find(socket);
            if (it != m_connections.end()) {
                // The extra reference keeps the connection's state alive if drop() erases the map
                // entry during advance().
                const std::shared_ptr<Connection> held = it->second;
                advance(socket, *held);
            }
        }
    }

private:
    struct Connection
    {
        QByteArray buffer;
        bool headersDone = false;
        Request request;
        qsizetype contentLength = 0;
        bool active = false; // answering
        bool started = false; // past its delay: the head is out (or never will be)
        Response response;
        int next = 0;        // next chunk index
        bool done = false;
    };

    void accept()
    {
        while (QTcpSocket *socket = m_server->nextPendingConnection()) {
            m_connections.emplace(socket, std::make_shared<Connection>());
            {
                QMutexLocker guard(&m_shared->lock);
                ++m_shared->openConnections;
            }
            QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
            QObject::connect(socket, &QTcpSocket::disconnected, this, [this, socket] { drop(socket); });
            // Bytes may have arrived before readyRead was connected, and no further signal need
            // come for them.
            read(socket);
        }
    }

    // Only the call that really erases the entry lowers the count, so a second call for the same
    // socket does nothing. Deletion is deferred because this can run inside one of the socket's
    // own signals.
    void drop(QTcpSocket *socket)
    {
        if (m_connections.erase(socket) == 0)
            return;
        {
            QMutexLocker guard(&m_shared->lock);
            --m_shared->openConnections;
        }
        socket->disconnect(this);
        socket->deleteLater();
    }

    // Called for each batch of bytes. It returns early while the head or body is incomplete and
    // picks up from the buffer next time, so a request may arrive in pieces of any size.
    void read(QTcpSocket *socket)
    {
        auto it = m_connections.find(socket);
        if (it == m_connections.end())
            return;
        // Held, not borrowed from the map: a write below can report the peer
        // gone at once, and drop() then erases the entry.
        const std::shared_ptr<Connection> held = it->second;
        Connection &c = *held;
        c.buffer += socket->readAll();
        if (c.active)
            return; // one request per connection
        if (!c.headersDone) {
            const qsizetype end = c.buffer.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            // Splitting on the newline leaves a carriage return on each line, which trimmed()
            // removes.
            const QList<QByteArray> lines = c.buffer.left(end).split('\n');
            c.buffer.remove(0, end + 4);
            const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
            c.request.method = requestLine.value(0);
            c.request.target = requestLine.value(1);
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const QByteArray line = lines[i].trimmed();
                const qsizetype colon = line.indexOf(':');
                // Skips lines with no colon or with nothing before it.
                if (colon <= 0)
                    continue;
                c.request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
            }
            // A missing or unreadable length converts to 0, so the request is answered as soon as
            // its head is complete.
            c.contentLength = c.request.header("content-length").toLongLong();
            c.headersDone = true;
        }
        if (c.buffer.size() < c.contentLength)
            return;
        c.request.body = c.buffer.left(c.contentLength);
        c.buffer.remove(0, c.contentLength);
        respond(socket, c);
    }

    // Records the request, then picks its response: the gate's refusal comes first, then the
    // repeated reset, then the next in the script. A refusal leaves the script untouched, so the
    // queued response still waits for the next request that passes.
    void respond(QTcpSocket *socket, Connection &c)
    {
        {
            QMutexLocker guard(&m_shared->lock);
            m_shared->requests.append(c.request);
            // The gate runs on the worker's thread with the lock held, so it must not call back
            // into methods of the server that take the same lock.
            std::optional<Response> refused = m_shared->gate ? m_shared->gate(c.request) : std::nullopt;
            if (refused) {
                c.response = std::move(*refused);
            } else if (m_shared->script.empty() && m_shared->lastReset) {
                c.response = *m_shared->lastReset;
            } else if (m_shared->script.empty()) {
                // With nothing queued the client gets a plain 500 rather than a silent hang.
                c.response = Response::body(500, "no scripted response", "text/plain");
            } else {
                c.response = std::move(m_shared->script.front());
                m_shared->script.pop_front();
                // Any newly scripted response ends the repeating of an earlier reset.
                m_shared->lastReset.reset();
                if (c.response.ending == Response::Ending::Reset)
                    m_shared->lastReset = c.response;
            }
        }
        c.active = true;
        // The broken size line only means something in a chunked body, so this overrides what the
        // response asked for.
        if (c.response.ending == Response::Ending::CorruptChunkSize)
            c.response.chunked = true;
        if (c.response.delay.count() > 0) {
            // The socket is the timer's context, so the timer dies with it. The lookup covers the
            // time between drop() and the deferred deletion.
            QTimer::singleShot(c.response.delay, socket, [this, socket] {
                auto it = m_connections.find(socket);
                if (it == m_connections.end())
                    return; // the client gave up first
                const std::shared_ptr<Connection> held = it->second;
                answer(socket, *held);
            });
            return;
        }
        answer(socket, c);
    }

    void answer(QTcpSocket *socket, Connection &c)
    {
        c.started = true;
        const Response &r = c.response;
        if (r.sendHead) {
            QByteArray head = "HTTP/1.1 " + QByteArray::number(r.status) + ' ' + reasonPhrase(r.status) + "\r\n";
            for (const auto &[name, value] : r.headers)
                head += name + ": " + value + "\r\n";
            if (r.chunked) {
                head += "Transfer-Encoding: chunked\r\n";
            } else {
                qsizetype total = 0;
                for (const auto &chunk : r.chunks)
                    total += chunk.size();
                // These endings need a length that is never reached, so the client can tell the
                // body is incomplete: 10 bytes of chunks are announced as 1034.
                if (r.ending == Response::Ending::CutMidBody || r.ending == Response::Ending::Reset
                    || r.ending == Response::Ending::Stall)
                    total += 1024; // promise more than will come
                head += "Content-Length: " + QByteArray::number(total) + "\r\n";
            }
            head += "Connection: close\r\n\r\n";
            socket->write(head);
            socket->flush();
            if (!m_connections.count(socket))
                return; // the peer went away during the write
        }
        advance(socket, c);
    }

    // Sends as many chunks as it may and returns; c.next marks where to resume. answer() makes the
    // first call and pump() the later ones, and c.done keeps the ending from being carried out
    // twice.
    void advance(QTcpSocket *socket, Connection &c)
    {
        const Response &r = c.response;
        if (c.done || !r.sendHead) {
            return; // a no-answer response just holds the connection
        }
        while (c.next < r.chunks.size()) {
            if (r.stepwise) {
                QMutexLocker guard(&m_shared->lock);
                // The allowance is one pool for the whole server, not one per connection. It may
                // be filled before a request arrives and is then used at once.
                if (m_shared->released == 0)
                    return;
                --m_shared->released;
            }
            const QByteArray &chunk = r.chunks[c.next++];
            if (r.chunked) {
                // In a stepwise response the skipped chunk has already used up one release.
                if (chunk.isEmpty())
                    continue; // an empty chunk would end the body
                // The size line is hexadecimal, so a chunk of 26 bytes goes out after "1a".
                socket->write(QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n");
            } else {
                socket->write(chunk);
            }
            socket->flush();
            {
                QMutexLocker guard(&m_shared->lock);
                m_shared->writeTimes.append(std::chrono::steady_clock::now());
            }
            if (!m_connections.count(socket))
                return; // the peer went away during the write
        }
        if (r.stepwise) {
            QMutexLocker guard(&m_shared->lock);
            if (!m_shared->finishHeld)
                return;
            m_shared->finishHeld = false;
        }
        c.done = true;
        switch (r.ending) {
        case Response::Ending::Complete:
            if (r.chunked)
                socket->write("0\r\n\r\n");
            socket->flush();
            socket->disconnectFromHost();
            break;
        case Response::Ending::Stall:
            // The connection stays open with the body unfinished until the client leaves or the
            // server shuts down.
            break;
        case Response::Ending::Reset: {
            socket->flush();
            // Linger with a zero time-out makes close() send a reset.
            const linger l{1, 0};
            ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &l, sizeof l);
            QTcpSocket *s = socket;
            // Taken off the map and disconnected first, so that abort() does not lead back into
            // drop(). The deferred deletion keeps the pointer usable for the call after it.
            drop(s);
            s->abort();
            break;
        }
        case Response::Ending::CutMidBody:
            // Hexadecimal 400 promises 1024 bytes and only 7 follow. Without chunking, the
            // inflated Content-Length does the same job.
            if (r.chunked)
                socket->write("400\r\npartial"); // a chunk header promising more
            socket->flush();
            socket->disconnectFromHost();
            break;
        case Response::Ending::CorruptChunkSize:
            // "zz" is not a hexadecimal number, so a client has to fail at the size line. The
            // event after it is there to show up if a client reads on regardless.
            socket->write("zz\r\n"
                          "data: {\"never\":\"read\"}\n\n"
                          "\r\n0\r\n\r\n");
            socket->flush();
            socket->disconnectFromHost();
            break;
        }
    }

    std::shared_ptr<Shared> m_shared;
    QTcpServer *m_server = nullptr;
    std::map<QTcpSocket *, std::shared_ptr<Connection>> m_connections;
};

// Names are matched without regard to case, and the first match wins. An absent header and an
// empty one both give an empty value; hasHeader() tells them apart.
QByteArray ReplayServer::Request::header(const QByteArray &name) const
{
    for (const auto &[n, v] : headers)
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return v;
    return {};
}

bool ReplayServer::Request::hasHeader(const QByteArray &name) const
{
    for (const auto &[n, v] : headers)
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// For "/v1/items?a=1" this gives "/v1/items" and query() gives a=1. Percent escapes stay as they
// were sent.
QString ReplayServer::Request::path() const
{
    const qsizetype q = target.indexOf('?');
    return QString::fromUtf8(q < 0 ? target : target.left(q));
}

QUrlQuery ReplayServer::Request::query() const
{
    const qsizetype q = target.indexOf('?');
    return q < 0 ? QUrlQuery() : QUrlQuery(QString::fromUtf8(target.mid(q + 1)));
}

// Chunk boundaries are kept and each chunk is flushed separately, so a test can split an event at
// any byte.
ReplayServer::Response ReplayServer::Response::sse(QList<QByteArray> chunks)
{
    Response r;
    r.headers = {{"Content-Type", "text/event-stream"}, {"Cache-Control", "no-cache"}};
    r.chunks = std::move(chunks);
    return r;
}

// Turning chunking off makes answer() send a Content-Length.
ReplayServer::Response ReplayServer::Response::body(int status, QByteArray body, QByteArray contentType)
{
    Response r;
    r.status = status;
    r.headers = {{"Content-Type", std::move(contentType)}};
    r.chunks = {std::move(body)};
    r.chunked = false;
    return r;
}

// The request is read and recorded, but not even a status line goes back and the connection stays
// open.
ReplayServer::Response ReplayServer::Response::noAnswer()
{
    Response r;
    r.sendHead = false;
    r.ending = Ending::Stall;
    return r;
}

ReplayServer::Response ReplayServer::Response::brokenAfter(int status, QByteArray body, Ending ending,
                                                           QByteArray contentType)
{
    // The parameter hides the function of the same name, hence the qualified call.
    Response r = Response::body(status, std::move(body), std::move(contentType));
    r.ending = ending;
    return r;
}

ReplayServer::ReplayServer() : m_shared(std::make_shared<Shared>())
{
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("ReplayServer"));
    m_worker = new Worker(m_shared);
    m_worker->moveToThread(m_thread);
    m_thread->start();
    // Blocks until the worker is listening, so the port is known when the constructor returns. A
    // plain queued call would let a test build its URL too early.
    QMetaObject::invokeMethod(m_worker, [this] { m_port = m_worker->listen(); }, Qt::BlockingQueuedConnection);
}

ReplayServer::~ReplayServer()
{
    // The worker must be deleted on its own thread, since its sockets and timers belong there, and
    // the thread's event loop must still be running to do it. Only then can the thread be told to
    // quit.
    QMetaObject::invokeMethod(m_worker, [this] {
        m_worker->shutdown();
        delete m_worker;
    }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
}

quint16 ReplayServer::port() const
{
    return m_port;
}

QString ReplayServer::origin() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

QUrl ReplayServer::url(const QString &path) const
{
    return QUrl(origin() + path);
}

void ReplayServer::enqueue(Response response)
{
    QMutexLocker guard(&m_shared->lock);
    m_shared->script.push_back(std::move(response));
}

void ReplayServer::setGate(Gate gate)
{
    QMutexLocker guard(&m_shared->lock);
    m_shared->gate = std::move(gate);
}

void ReplayServer::release(int n)
{
    {
        QMutexLocker guard(&m_shared->lock);
        m_shared->released += n;
    }
    // Posted rather than called, because sockets may only be used on the worker's thread. The
    // chunks may therefore not yet be sent when this returns. The lock is already let go, as
    // advance() takes it again.
    QMetaObject::invokeMethod(m_worker, [w = m_worker] { w->pump(); }, Qt::QueuedConnection);
}

void ReplayServer::releaseAll()
{
    {
        QMutexLocker guard(&m_shared->lock);
        // Adds about a million releases, which also cover stepwise responses that start later.
        m_shared->released += 1 << 20;
        m_shared->finishHeld = true;
    }
    QMetaObject::invokeMethod(m_worker, [w = m_worker] { w->pump(); }, Qt::QueuedConnection);
}

// Returns a copy, so the test can look through it while the worker goes on recording.
QList<ReplayServer::Request> ReplayServer::requests() const
{
    QMutexLocker guard(&m_shared->lock);
    return m_shared->requests;
}

int ReplayServer::requestCount() const
{
    QMutexLocker guard(&m_shared->lock);
    return int(m_shared->requests.size());
}

int ReplayServer::openConnections() const
{
    QMutexLocker guard(&m_shared->lock);
    return m_shared->openConnections;
}

// One time for each chunk written, across all connections in order of writing; skipped empty
// chunks leave none.
QList<std::chrono::steady_clock::time_point> ReplayServer::chunkWriteTimes() const
{
    QMutexLocker guard(&m_shared->lock);
    return m_shared->writeTimes;
}

} // namespace vesk::test
