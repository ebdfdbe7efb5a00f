#include "VeskAI/EphemeralHTTPServer.h"

#include "platform/core/Files.h"

#include <QCoro/QCoroSignal>

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <limits>
#include <memory>

namespace vesk::ai {

namespace {

constexpr int kConnectionIdleMs = 10000;

QString statusText(int status)
{
    switch (status) {
    case 200:
        return QStringLiteral("200 OK");
    case 400:
        return QStringLiteral("400 Bad Request");
    case 404:
        return QStringLiteral("404 Not Found");
    case 405:
        return QStringLiteral("405 Method Not Allowed");
    }
    return QString::number(status);
}

QByteArray message(int status, const QString &body)
{
    return (QStringLiteral("HTTP/1.1 ") + statusText(status)
            + QStringLiteral("\r\nContent-Type: text/html\r\nConnection: close\r\n\r\n") + body)
        .toUtf8();
}

const QString kBodyStyle = QStringLiteral("<html><body style=\"font-family:system-ui;text-align:center;padding-top:60px;\">");

} // namespace

EphemeralHTTPServer::EphemeralHTTPServer(QString callbackPath, std::optional<QString> expectedState, QObject *parent)
    : QObject(parent), m_callbackPath(std::move(callbackPath)), m_expectedState(std::move(expectedState))
{
}

EphemeralHTTPServer::~EphemeralHTTPServer() = default;

QByteArray EphemeralHTTPServer::reply(int status, const QString &text)
{
    return message(status, kBodyStyle + QStringLiteral("<p>") + text.toHtmlEscaped() + QStringLiteral("</p></body></html>"));
}

QByteArray EphemeralHTTPServer::successReply()
{
    return message(200, kBodyStyle + QStringLiteral("\n<h2>Authorization Successful</h2>\n"
                                                    "<p>You can close this window and return to Vesklore.</p>\n"
                                                    "</body></html>"));
}

std::optional<EphemeralHTTPServer::Request> EphemeralHTTPServer::parseRequest(const QString &text)
{
    const QStringList lines = text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    if (lines.isEmpty())
        return std::nullopt;
    const QStringList pieces = lines.first().split(u' ', Qt::SkipEmptyParts);
    if (pieces.size() < 2)
        return std::nullopt;
    const QUrl target(pieces.at(1), QUrl::StrictMode);
    if (!target.isValid())
        return std::nullopt;
    Request request{pieces.at(0), target.path(QUrl::FullyDecoded), std::nullopt};
    if (target.hasQuery()) {
        QHash<QString, QString> query;
        for (const QString &item : target.query(QUrl::FullyEncoded).split(u'&')) {
            const qsizetype eq = item.indexOf(u'=');
            if (eq < 0)
                continue;
            query.insert(QUrl::fromPercentEncoding(item.left(eq).toUtf8()),
                         QUrl::fromPercentEncoding(item.mid(eq + 1).toUtf8()));
        }
        request.query = std::move(query);
    }
    return request;
}

std::optional<OAuthError> EphemeralHTTPServer::startListening(quint16 port)
{
    auto *v4 = new QTcpServer(this);
    if (!v4->listen(QHostAddress::LocalHost, port)) {
        const QString error = v4->errorString();
        delete v4;
        return OAuthError::network(error);
    }
    m_port = v4->serverPort();
    m_listeners.append(v4);
    // The redirect names the host "localhost", which may resolve to ::1.
    // Another program holding the port there would receive the code, so a
    // taken port counts as failure; a host without IPv6 loopback does not.
    auto *v6 = new QTcpServer(this);
    if (v6->listen(QHostAddress::LocalHostIPv6, m_port)) {
        m_listeners.append(v6);
    } else {
        const bool taken = v6->serverError() == QAbstractSocket::AddressInUseError;
        const QString error = v6->errorString();
        delete v6;
        if (taken) {
            stopListening();
            return OAuthError::network(error);
        }
    }
    for (QTcpServer *listener : std::as_const(m_listeners))
        connect(listener, &QTcpServer::newConnection, this, [this, listener] { accept(listener); });
    return std::nullopt;
}

void EphemeralHTTPServer::stopListening()
{
    for (QTcpServer *listener : std::as_const(m_listeners)) {
        listener->close();
        listener->deleteLater();
    }
    m_listeners.clear();
    if (m_timeout)
        m_timeout->stop();
}

QCoro::Task<EphemeralHTTPServer::CallbackResult> EphemeralHTTPServer::waitForCallback(quint16 port, int timeoutSeconds)
{
    if (m_waiting || m_outcome)
        throw OAuthError::invalidCallback(); // one server, one sign-in
    if (auto error = startListening(port))
        throw *error;
    m_waiting = true;
    if (!m_timeout) {
        m_timeout = new QTimer(this);
        m_timeout->setSingleShot(true);
        connect(m_timeout, &QTimer::timeout, this, [this] { finish(OAuthError::timeout()); });
    }
    const qint64 ms = qint64(qMax(0, timeoutSeconds)) * 1000;
    m_timeout->start(int(qMin<qint64>(ms, std::numeric_limits<int>::max())));

    if (!m_outcome)
        co_await qCoro(this, &EphemeralHTTPServer::ended);
    Outcome outcome = std::move(*m_outcome);
    if (auto *error = std::get_if<OAuthError>(&outcome))
        throw *error;
    co_return std::get<CallbackResult>(std::move(outcome));
}

bool EphemeralHTTPServer::finish(Outcome outcome)
{
    stopListening();
    if (!m_waiting)
        return false;
    m_waiting = false;
    m_outcome = std::move(outcome);
    // Resume the waiter from the event loop, not from inside a socket's or
    // timer's signal, so it may destroy this object.
    QMetaObject::invokeMethod(this, [this] { Q_EMIT ended(); }, Qt::QueuedConnection);
    return true;
}

bool EphemeralHTTPServer::provideManualResult(const QString &code, const std::optional<QString> &state)
{
    return finish(CallbackResult{code, state});
}

void EphemeralHTTPServer::cancel()
{
    finish(OAuthError::cancelled());
}

void EphemeralHTTPServer::accept(QTcpServer *listener)
{
    while (QTcpSocket *socket = listener->nextPendingConnection()) {
        // Owned by the server object, not the listener: a reply in flight
        // outlives the end of listening.
        socket->setParent(this);
        if (!socket->peerAddress().isLoopback()) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto buffer = std::make_shared<QByteArray>();
        auto judged = std::make_shared<bool>(false);
        auto *idle = new QTimer(socket);
        idle->setSingleShot(true);
        idle->start(kConnectionIdleMs);
        connect(idle, &QTimer::timeout, socket, [socket] { socket->abort(); });
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer, judged, idle] {
            if (*judged) {
                socket->readAll();
                return;
            }
            buffer->append(socket->read(MaxRequestBytes - buffer->size()));
            idle->start(kConnectionIdleMs);
            if (buffer->contains("\r\n\r\n") || buffer->size() >= MaxRequestBytes) {
                *judged = true;
                judge(socket, *buffer);
            }
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::errorOccurred, socket, [socket, judged](QAbstractSocket::SocketError) {
            // The peer went away before its request was complete: there is
            // nobody to answer.
            if (!*judged)
                socket->abort();
        });
    }
}

void EphemeralHTTPServer::send(QTcpSocket *socket, const QByteArray &bytes)
{
    socket->write(bytes);
    socket->disconnectFromHost(); // after the bytes are written
}

void EphemeralHTTPServer::judge(QTcpSocket *socket, const QByteArray &bytes)
{
    const std::optional<QString> text = files::decodeUtf8(bytes);
    if (bytes.isEmpty() || !text) {
        socket->abort();
        return;
    }
    const auto request = parseRequest(*text);
    if (!request)
        return send(socket, reply(400, QStringLiteral("Malformed request.")));
    if (request->method != QLatin1String("GET"))
        return send(socket, reply(405, QStringLiteral("Only GET is supported.")));
    if (request->path != m_callbackPath)
        return send(socket, reply(404, QStringLiteral("Not found.")));
    if (!request->query || !request->query->contains(QStringLiteral("code")))
        return send(socket, reply(400, QStringLiteral("Missing authorization code.")));
    if (!m_waiting)
        return send(socket, reply(400, QStringLiteral("This sign-in has already ended.")));

    std::optional<QString> state;
    if (request->query->contains(QStringLiteral("state")))
        state = request->query->value(QStringLiteral("state"));
    if (m_expectedState && state != m_expectedState) {
        send(socket, reply(400, QStringLiteral("Invalid OAuth callback received.")));
        finish(OAuthError::invalidCallback());
        return;
    }
    send(socket, successReply());
    finish(CallbackResult{request->query->value(QStringLiteral("code")), state});
}

} // namespace vesk::ai
