/*
 * Serves one HTTP request per loopback connection and makes the outgoing GETs that clips ask for.
 * accept registers a socket under an id, receive gathers bytes until the head and the declared
 * body are in, and route hands the request to the library server or to startClip. The answer comes
 * back through reply, which looks the id up again because the connection may have gone meanwhile.
 * m_open holds the live connections and m_held the bytes they are charged for, so apart from the
 * destructor a connection leaves the map through forget. fetch works apart from the connections,
 * following redirects itself with one GET per hop.
 */
#include "clipper/ClipperConnections.h"

#include "clipper/protocol/ClipperProtocol.h"
#include "library/support/LogCategory.h"
#include "platform/core/Files.h"

#include <QHostAddress>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTcpServer>
#include <QTcpSocket>

#include <sys/socket.h>

namespace vesk::clipper {

// State of one accepted socket from accept to forget. Signal and timer handlers keep the id and
// look it up in m_open, since the object may be gone when they run.
struct ClipperConnections::Connection
{
    quint64 id = 0;
    QTcpSocket *socket = nullptr;
    QByteArray buffer;
    // Offset of the blank line that ends the head, -1 until it is found. The body starts four
    // bytes later, after "\r\n\r\n".
    qsizetype headerEnd = -1;
    // Set once the request is handed on, refused or dropped; from then on no input is read and the
    // end of the stream is ignored.
    bool routed = false;
    // Set by the first reply; later ones for the same id are dropped.
    bool answered = false;
    qint64 counted = 0; // bytes of this connection in m_held
    // headerTimer bounds the wait for the head, idleTimer the gap between reads and later the
    // sending of the reply, deadlineTimer the whole time up to routing. rateTimer repeats and
    // measures progress.
    QTimer headerTimer;
    QTimer idleTimer;
    QTimer deadlineTimer;
    QTimer rateTimer;
    qint64 countedAtLastCheck = 0;
    bool firstWindow = true; // the first window is the connection's start
};

// Shared by the reply handlers of all hops of one fetch, so it lives until the last handler
// holding it is destroyed.
struct FetchState
{
    FetchRequest request;
    QUrl current;
    int redirects = 0;
    QByteArray body;
    bool tooLarge = false;
    std::function<void(FetchResult)> done;
};

namespace {

constexpr qint64 kReceiveChunk = qint64(1) << 20;

std::optional<QString> strictUtf8(QByteArrayView bytes)
{
    return files::decodeUtf8(bytes);
}

// Compares scheme, host and effective port, so https without a port equals https with port 443,
// while http and https on the same host differ.
bool sameOrigin(const QUrl &a, const QUrl &b)
{
    const auto defaultPort = [](const QUrl &url) {
        return url.port(url.scheme().compare(QLatin1StringView("https"), Qt::CaseInsensitive) == 0 ? 443 : 80);
    };
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0
           && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && defaultPort(a) == defaultPort(b);
}

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

} // namespace

// Without a configured limit, all connections together may hold two requests of the largest size:
// a payload limit of 100 and a header allowance of 10 give 220 bytes.
ClipperConnections::ClipperConnections(std::shared_ptr<Gate<VeskServer>> server, QThreadPool *jobs, qint64 maxPayload,
                                       VeskServerLimits limits)
    : m_server(std::move(server)), m_gate(std::make_shared<Gate<ClipperConnections>>(this)), m_jobs(jobs),
      m_maxPayload(maxPayload), m_limits(limits),
      m_maxHeld(limits.maxHeldBytes.value_or(2 * (maxPayload + VeskServer::kHeaderAllowance)))
{
}

ClipperConnections::~ClipperConnections()
{
    // Closed first, before the connections that posted steps would look up are torn down.
    m_gate->close();
    for (auto &[id, connection] : m_open) {
        // Disconnected before the abort: abort emits disconnected, whose handler calls forget and
        // would erase from m_open while this loop walks it.
        connection->socket->disconnect(this);
        connection->socket->abort();
        delete connection->socket;
    }
    m_open.clear();
}

// Returns the port really bound, which matters when 0 was passed and the system chose one, or the
// error text. The listener is created once and reused by later calls.
std::variant<quint16, QString> ClipperConnections::listen(quint16 port)
{
    if (!m_listener) {
        m_listener = new QTcpServer(this);
        connect(m_listener, &QTcpServer::newConnection, this, &ClipperConnections::accept);
        connect(m_listener, &QTcpServer::acceptError, this, [this](QAbstractSocket::SocketError) {
            logError(LogCategory::server, QStringLiteral("Listener failed: ") + m_listener->errorString());
        });
    }
    // Loopback only; Qt sets SO_REUSEADDR on its listening sockets. A
    // burst of clients waits in the kernel instead of being turned away
    // there: past the slots each is answered 503.
    m_listener->setListenBacklogSize(512);
    if (!m_listener->listen(QHostAddress::LocalHost, port))
        return m_listener->errorString();
    return m_listener->serverPort();
}

// Only new connections stop; those already accepted run on to their reply.
void ClipperConnections::stopListening()
{
    if (m_listener)
        m_listener->close();
}

void ClipperConnections::accept()
{
    while (QTcpSocket *socket = m_listener->nextPendingConnection()) {
        // The connection is refused before it gets an entry in m_open, so it takes neither a slot
        // nor held bytes.
        if (int(m_open.size()) >= m_limits.maxConnections) {
            refuseBusy(socket);
            continue;
        }
        auto connection = std::make_unique<Connection>();
        const quint64 id = m_nextId++;
        connection->id = id;
        connection->socket = socket;
        // The listener owned the socket until here. From now on forget or the destructor deletes
        // it.
        socket->setParent(nullptr);
        // Qt reads no further ahead than this; the rest waits in the kernel.
        socket->setReadBufferSize(kReceiveChunk);
        connection->headerTimer.setSingleShot(true);
        connection->idleTimer.setSingleShot(true);
        connection->deadlineTimer.setSingleShot(true);
        connect(&connection->deadlineTimer, &QTimer::timeout, this, [this, id] {
            if (auto it = m_open.find(id); it != m_open.end() && !it->second->routed)
                dropUnanswered(*it->second);
        });
        // Drops a body that arrives too slowly. With a minimum of 1000 bytes per window, a count
        // going from 5000 to 5600 is 600 bytes, and the connection ends.
        connect(&connection->rateTimer, &QTimer::timeout, this, [this, id] {
            const auto it = m_open.find(id);
            if (it == m_open.end() || it->second->routed) {
                if (it != m_open.end())
                    it->second->rateTimer.stop();
                return;
            }
            Connection &c = *it->second;
            const qint64 sent = c.counted - c.countedAtLastCheck;
            c.countedAtLastCheck = c.counted;
            // The first window is only recorded, not judged; exchange clears the flag in the same
            // step.
            const bool first = std::exchange(c.firstWindow, false);
            // The head has its own time-out; the rate is the body's.
            if (!first && c.headerEnd >= 0 && sent < m_limits.minimumBytesPerWindow)
                dropUnanswered(c);
        });
        connect(&connection->headerTimer, &QTimer::timeout, this, [this, id] {
            if (auto it = m_open.find(id); it != m_open.end() && it->second->headerEnd < 0 && !it->second->routed)
                dropUnanswered(*it->second);
        });
        // Has no check of routed, unlike the other timers, because reply restarts this one to cut
        // off a peer that does not take its answer.
        connect(&connection->idleTimer, &QTimer::timeout, this, [this, id] {
            if (auto it = m_open.find(id); it != m_open.end())
                dropUnanswered(*it->second);
        });
        connect(socket, &QTcpSocket::readyRead, this, [this, id] {
            if (auto it = m_open.find(id); it != m_open.end())
                receive(*it->second);
        });
        connect(socket, &QTcpSocket::readChannelFinished, this, [this, id] {
            if (auto it = m_open.find(id); it != m_open.end())
                endOfStream(*it->second);
        });
        connect(socket, &QTcpSocket::errorOccurred, this, [this, id](QAbstractSocket::SocketError error) {
            // A peer ending its side is the end of the stream, not an error.
            const auto it = m_open.find(id);
            if (it != m_open.end() && !it->second->routed && error != QAbstractSocket::RemoteHostClosedError)
                logError(LogCategory::server, QStringLiteral("Receive error: ") + it->second->socket->errorString());
        });
        // A request not yet routed gets its last chance with the bytes received. forget then finds
        // nothing if the entry is already gone.
        connect(socket, &QTcpSocket::disconnected, this, [this, id] {
            if (auto it = m_open.find(id); it != m_open.end() && !it->second->routed)
                endOfStream(*it->second);
            forget(id);
        });
        connection->headerTimer.start(m_limits.headerTimeout);
        connection->idleTimer.start(m_limits.idleTimeout);
        connection->deadlineTimer.start(m_limits.requestDeadline);
        connection->rateTimer.start(m_limits.rateWindow);
        // Taken before the move into the map; the object stays at its address, only its owner
        // changes.
        Connection &c = *connection;
        m_open.emplace(id, std::move(connection));
        // Bytes that came in before readyRead was connected raise no signal here, so they are read
        // at once.
        if (socket->bytesAvailable() > 0)
            receive(c);
    }
}

// Reads what the socket has and decides after each chunk whether to refuse, route or wait.
// replyNow and dropUnanswered may destroy c, so each such branch returns immediately.
void ClipperConnections::receive(Connection &c)
{
    if (c.routed)
        return; // one request per connection: later bytes are never read
    const qint64 requestLimit = m_maxPayload + VeskServer::kHeaderAllowance;
    while (c.socket->bytesAvailable() > 0) {
        // Reads at most one byte past the limit, enough to notice the excess. With a limit of 100,
        // 90 bytes buffered and 50 waiting, 11 are read, and the 101 bytes are then refused.
        const qint64 wanted = qMin<qint64>(c.socket->bytesAvailable(), requestLimit + 1 - c.buffer.size());
        if (wanted <= 0)
            break;
        // This budget is shared: at a maximum of 300 with 280 held, a chunk of 30 is refused even
        // if its own request is small. It is checked before the buffer grows.
        if (m_held + wanted > m_maxHeld) {
            replyNow(c, 413, errorBody(QStringLiteral("Payload too large"), false));
            return;
        }
        const qsizetype old = c.buffer.size();
        c.buffer.resize(old + wanted);
        const qint64 got = c.socket->read(c.buffer.data() + old, wanted);
        if (got < 0) {
            dropUnanswered(c);
            return;
        }
        // read may deliver less than asked; the unused tail is cut so that the size equals the
        // bytes received.
        c.buffer.resize(old + got);
        m_held += got;
        c.counted += got;
        c.idleTimer.start(m_limits.idleTimeout);

        bool complete = false;
        if (c.headerEnd < 0) {
            // The old size tells the search where the new bytes begin.
            c.headerEnd = findHeaderEnd(c.buffer, old);
            if (c.headerEnd < 0) {
                if (c.buffer.size() >= m_limits.maxHeaderBytes) {
                    replyNow(c, 413, errorBody(QStringLiteral("Payload too large"), false));
                    return;
                }
                continue;
            }
            // The head is in, so from here the rate check takes over from the head's time-out.
            c.headerTimer.stop();
            // Catches a head that arrived complete in one chunk and so never met the size check
            // above. The blank line counts too: a headerEnd of 8190 makes 8194 bytes.
            if (c.headerEnd + 4 > m_limits.maxHeaderBytes) {
                replyNow(c, 413, errorBody(QStringLiteral("Payload too large"), false));
                return;
            }
            // A web page's request is refused on its head, before its body
            // takes any of the bytes real clips need.
            if (const std::optional<QString> head = strictUtf8(QByteArrayView(c.buffer.constData(), c.headerEnd));
                head && !peerAllowed(*head)) {
                replyNow(c, 403, errorBody(QStringLiteral("Forbidden"), false));
                return;
            }
        }
        const std::optional<QString> header = strictUtf8(QByteArrayView(c.buffer.constData(), c.headerEnd));
        if (!header) {
            complete = true; // the router answers it
        } else {
            // A declared length over the limit is refused now, without waiting for the body to
            // arrive.
            const std::optional<qint64> length = contentLength(*header);
            if (length && *length > m_maxPayload) {
                replyNow(c, 413, errorBody(QStringLiteral("Payload too large"), false));
                return;
            }
            const qint64 body = c.buffer.size() - (c.headerEnd + 4);
            // Without a length the request is complete as soon as the head is, with whatever body
            // came along. With headerEnd 200 and a length of 1000, it is complete at 1204 bytes.
            complete = !length || body >= *length;
            if (!complete)
                c.buffer.reserve(c.headerEnd + 4 + *length);
        }
        if (complete) {
            route(c);
            return;
        }
        if (c.buffer.size() > requestLimit) {
            replyNow(c, 413, errorBody(QStringLiteral("Payload too large"), false));
            return;
        }
    }
}

void ClipperConnections::endOfStream(Connection &c)
{
    if (c.routed)
        return;
    // The socket may still hold unread bytes, and these can complete or refuse the request.
    receive(c);
    if (c.routed)
        return;
    if (c.buffer.isEmpty()) {
        dropUnanswered(c);
        return;
    }
    // The peer ended its side: what came is routed as it stands.
    route(c);
}

void ClipperConnections::refuseBusy(QTcpSocket *socket)
{
    // A clear "busy" instead of a reset: the client may try again. What it
    // already sent is read and dropped, so that closing sends no reset
    // over the answer; a client that never closes is cut after two seconds.
    socket->setParent(this);
    // Built by hand because the extra header has to go in right after the status line, two bytes
    // past the first line break.
    QByteArray answer = responseBytes(503, errorBody(QStringLiteral("Server is busy"), false));
    answer.insert(answer.indexOf("\r\n") + 2,
                  "Retry-After: " + QByteArray::number(m_limits.busyRetryAfterSeconds) + "\r\n");
    connect(socket, &QTcpSocket::readyRead, socket, [socket] { socket->readAll(); });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    // Once the answer is written only the sending side is closed, so the client sees its end while
    // this side goes on reading.
    connect(socket, &QTcpSocket::bytesWritten, socket, [socket] {
        if (socket->bytesToWrite() == 0 && socket->state() == QAbstractSocket::ConnectedState)
            ::shutdown(int(socket->socketDescriptor()), SHUT_WR);
    });
    // The socket is the timer's context, so nothing runs if it was deleted earlier.
    QTimer::singleShot(2000, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
    socket->write(answer);
}

// Called once per connection, for a complete request or for what had come when the peer ended its
// side. It answers directly or leaves the connection open for a later reply by id.
void ClipperConnections::route(Connection &c)
{
    c.routed = true;
    c.headerTimer.stop();
    // None of the four timers runs while the server works on the request; reply starts the idle
    // one again.
    c.idleTimer.stop();
    c.deadlineTimer.stop();
    c.rateTimer.stop();
    // Still unset when the stream ended before receive found the head's end.
    if (c.headerEnd < 0)
        c.headerEnd = findHeaderEnd(c.buffer);
    if (c.headerEnd < 0) {
        replyNow(c, 400, errorBody(QStringLiteral("Malformed request"), false));
        return;
    }
    const std::optional<QString> header = strictUtf8(QByteArrayView(c.buffer.constData(), c.headerEnd));
    if (!header) {
        replyNow(c, 400, errorBody(QStringLiteral("Invalid header encoding"), false));
        return;
    }
    const std::optional<RequestLine> line = parseRequestLine(*header);
    if (!line) {
        replyNow(c, 400, errorBody(QStringLiteral("Malformed request"), false));
        return;
    }
    // Checked here as well, so that no route is reached without it, whichever way the request
    // came.
    if (!peerAllowed(*header)) {
        replyNow(c, 403, errorBody(QStringLiteral("Forbidden"), false));
        return;
    }
    // Names the connection by gate and id instead of by pointer, since the answer may come after
    // the peer has left.
    const ClipConnection connection{m_gate, c.id};
    if (line->method == QLatin1StringView("OPTIONS")) {
        replyNow(c, 204, QString());
    } else if (line->method == QLatin1StringView("GET") && line->path == QLatin1StringView("/collections")) {
        m_server->post([connection](VeskServer &server) { server.handleCollections(connection); });
    } else if (line->method == QLatin1StringView("GET") && line->path == QLatin1StringView("/tags")) {
        m_server->post([connection](VeskServer &server) { server.handleTags(connection); });
    } else if (line->method == QLatin1StringView("GET") && line->path == QLatin1StringView("/selected-collection")) {
        m_server->post([connection](VeskServer &server) { server.handleSelectedCollection(connection); });
    } else if (line->method == QLatin1StringView("POST") && line->path == QLatin1StringView("/clip")) {
        const qsizetype bodyOffset = c.headerEnd + 4;
        // Covers a POST whose bytes end exactly at the blank line, for instance one without a
        // Content-Length whose body had not yet arrived.
        if (c.buffer.size() <= bodyOffset) {
            replyNow(c, 400, errorBody(QStringLiteral("Empty body"), false));
            return;
        }
        // The bytes stay counted against the connection until it closes.
        startClip(m_server, m_jobs, connection, std::exchange(c.buffer, QByteArray()), bodyOffset, m_maxPayload,
                  m_limits);
    } else {
        replyNow(c, 404, errorBody(QStringLiteral("Not found"), false));
    }
}

// For answers made here, without the library. The buffer is freed at once, but its bytes stay
// charged in m_held until forget.
void ClipperConnections::replyNow(Connection &c, int status, const QString &body)
{
    c.routed = true;
    c.buffer = QByteArray();
    reply(c.id, responseBytes(status, body));
}

void ClipperConnections::reply(quint64 id, const QByteArray &bytes)
{
    const auto it = m_open.find(id);
    if (it == m_open.end() || it->second->answered)
        return;
    Connection &c = *it->second;
    // The deadline and rate timers may still be running after an early refusal; their handlers do
    // not drop a routed connection.
    c.answered = true;
    c.headerTimer.stop();
    // A peer that never reads its reply is dropped after the idle time.
    c.idleTimer.start(m_limits.idleTimeout);
    QTcpSocket *socket = c.socket;
    // Only queues the bytes; disconnectFromHost waits until they are written before it closes.
    socket->write(bytes);
    // May end the connection at once (and forget `c`).
    socket->disconnectFromHost();
}

void ClipperConnections::dropUnanswered(Connection &c)
{
    // Copied first, and routed is set before the abort: abort emits disconnected, whose handler
    // may already forget and destroy c. The call below then does nothing.
    const quint64 id = c.id;
    c.routed = true;
    c.socket->abort();
    forget(id);
}

// May be called twice for one id; the second call finds no entry, so the bytes are given back only
// once.
void ClipperConnections::forget(quint64 id)
{
    const auto it = m_open.find(id);
    if (it == m_open.end())
        return;
    // Moved out before the erase, because the count and the socket are still needed below.
    std::unique_ptr<Connection> connection = std::move(it->second);
    m_open.erase(it);
    m_held -= connection->counted;
    connection->socket->disconnect(this);
    // Deleted later because this often runs inside one of the socket's own signals.
    connection->socket->deleteLater();
}

// Calls done at most once, with the body or an error, from a network signal handler; nothing is
// called if this object goes first.
void ClipperConnections::fetch(FetchRequest request, std::function<void(FetchResult)> done)
{
    if (!m_network) {
        m_network = std::make_unique<QNetworkAccessManager>();
        // Redirects are checked hop by hop below; nothing is cached or kept.
        m_network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    }
    auto state = std::make_shared<FetchState>();
    // Copied before request is moved into the state. The original address stays there for the
    // cookie check.
    state->current = request.url;
    state->request = std::move(request);
    state->done = std::move(done);
    fetchHop(std::move(state));
}

// Sends one GET for state->current; the finished handler either starts the next hop or reports the
// result.
void ClipperConnections::fetchHop(std::shared_ptr<FetchState> state)
{
    QNetworkRequest request(state->current);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // No cookie jar: only the clip's own Cookie header, never a stored one.
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    // Set on each request, so every hop gets the full time anew.
    request.setTransferTimeout(int(state->request.timeout.count()));
    // Compared with the first address, not the previous hop: a redirect from host A to host B goes
    // without the cookie, and one back to A carries it again.
    if (state->request.cookie && !state->request.cookie->isEmpty() && sameOrigin(state->current, state->request.url))
        request.setRawHeader("Cookie", *state->request.cookie);
    QNetworkReply *reply = m_network->get(request);
    connect(reply, &QNetworkReply::readyRead, this, [state, reply] {
        if (state->tooLarge)
            return;
        state->body += reply->readAll();
        if (state->body.size() > state->request.maxBytes) {
            // Set before the abort, which emits finished; that handler reads the flag to report
            // the size instead of a cancelled transfer.
            state->tooLarge = true;
            state->body.clear();
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this, [this, state, reply] {
        reply->deleteLater();
        FetchResult result;
        if (state->tooLarge) {
            result.error = QStringLiteral("The download is larger than %1 bytes").arg(state->request.maxBytes);
            state->done(std::move(result));
            return;
        }
        // Not valid when no HTTP response came, as with a refused connection.
        const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        result.status = statusAttribute.toInt();
        const QByteArray location = reply->rawHeader("Location");
        // A redirect status without a Location header is treated as a final answer, with its body.
        if (statusAttribute.isValid() && isRedirect(result.status) && !location.isEmpty()) {
            // Location may be relative: "/b" keeps the scheme and host of the current hop.
            const QUrl next = state->current.resolved(QUrl::fromEncoded(location));
            // Counted before the comparison, so a limit of 3 follows three redirects and fails on
            // the fourth.
            if (++state->redirects > state->request.maxRedirects) {
                result.error = QStringLiteral("Too many redirects");
            } else if (!next.isValid() || !isWebAddress(next)) {
                result.error = QStringLiteral("Redirected to an address that is not http or https");
            } else if (state->current.scheme().compare(QLatin1StringView("https"), Qt::CaseInsensitive) == 0
                       && next.scheme().compare(QLatin1StringView("http"), Qt::CaseInsensitive) == 0) {
                result.error = QStringLiteral("Redirected from https to http");
            } else {
                state->current = next;
                // Drops the redirect page's own bytes, which would otherwise stand in front of the
                // next hop's body.
                state->body.clear();
                fetchHop(state);
                return;
            }
            state->done(std::move(result));
            return;
        }
        // Picks up bytes not yet taken by readyRead, so the size limit is tested once more. A body
        // of exactly maxBytes passes.
        state->body += reply->readAll();
        if (state->body.size() > state->request.maxBytes) {
            result.error = QStringLiteral("The download is larger than %1 bytes").arg(state->request.maxBytes);
            state->done(std::move(result));
            return;
        }
        const QNetworkReply::NetworkError error = reply->error();
        // An HTTP status is no transfer failure: the body tells (an error
        // page fails the PDF check later).
        const bool statusError = statusAttribute.isValid() && error >= QNetworkReply::ContentAccessDenied;
        // Qt's codes for HTTP statuses start at ContentAccessDenied, those for connection trouble
        // lie below. A 404 therefore passes without an error, while a transfer cut off after a 200
        // is still reported.
        if (error != QNetworkReply::NoError && !statusError)
            result.error = reply->errorString();
        result.body = std::move(state->body);
        state->done(std::move(result));
    });
}

} // namespace vesk::clipper
