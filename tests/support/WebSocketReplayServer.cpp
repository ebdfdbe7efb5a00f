/*
 * A plain TCP server takes each connection first, and the upgrade mode in force at that moment
 * decides its path. In accept mode the socket goes on to the WebSocket server, which listens on no
 * port of its own; upgraded() then records the request and connects the client's signals. In the
 * other modes accepted() reads and records the raw request itself, with no upgrade. Both paths
 * fill the same handshake list. The event loop drives all of this, so set the mode before the
 * client connects and the responder before it sends.
 */
#include "support/WebSocketReplayServer.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QNetworkRequest>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocket>
#include <QWebSocketServer>

namespace vesk::test {

namespace {

WebSocketReplayServer::Handshake parseRequest(const QByteArray &head)
{
    // For "GET /v1/x?a=b HTTP/1.1" the raw target is "/v1/x?a=b"; a first line with fewer than two
    // parts leaves it empty.
    WebSocketReplayServer::Handshake handshake;
    const QList<QByteArray> lines = head.split('\n');
    if (!lines.isEmpty()) {
        const QList<QByteArray> parts = lines.front().trimmed().split(' ');
        if (parts.size() >= 2)
            handshake.rawTarget = parts[1];
    }
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            handshake.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    // The scheme and host are only there to make the target parse as a full URL; just the path and
    // query are taken from it.
    const QUrl url(QString::fromLatin1("ws://127.0.0.1") + QString::fromLatin1(handshake.rawTarget));
    handshake.path = url.path();
    handshake.query = QUrlQuery(url);
    return handshake;
}

} // namespace

QByteArray WebSocketReplayServer::Handshake::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

QJsonObject WebSocketReplayServer::Frame::json() const
{
    if (binary)
        return {};
    return QJsonDocument::fromJson(data).object();
}

WebSocketReplayServer::WebSocketReplayServer(QObject *parent)
    : QObject(parent)
    , m_tcp(new QTcpServer(this))
    , m_ws(new QWebSocketServer(QStringLiteral("replay"), QWebSocketServer::NonSecureMode, this))
{
    connect(m_tcp, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_tcp->nextPendingConnection())
            accepted(socket);
    });
    connect(m_ws, &QWebSocketServer::newConnection, this, &WebSocketReplayServer::upgraded);
    // Port 0 lets the system pick a free port, which port() reads back.
    m_tcp->listen(QHostAddress::LocalHost, 0);
}

WebSocketReplayServer::~WebSocketReplayServer() = default;

quint16 WebSocketReplayServer::port() const
{
    return m_tcp->serverPort();
}

QUrl WebSocketReplayServer::origin() const
{
    return QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(port()));
}

void WebSocketReplayServer::accepted(QTcpSocket *socket)
{
    ++m_tcpConnections;
    if (m_upgrade == Upgrade::accept) {
        socket->setParent(this);
        m_ws->handleConnection(socket);
        return;
    }
    socket->setParent(this);
    // Copied, so a later setUpgrade() does not change how a connection already waiting here ends.
    const Upgrade mode = m_upgrade;
    // The request may arrive in several reads. The buffer is shared with the slot, so it outlives
    // this call and grows until the blank line that ends the headers.
    auto head = std::make_shared<QByteArray>();
    connect(socket, &QTcpSocket::readyRead, this, [this, socket, head, mode] {
        head->append(socket->readAll());
        const qsizetype end = head->indexOf("\r\n\r\n");
        if (end < 0)
            return;
        m_handshakes.append(parseRequest(head->left(end)));
        // Emptied so that bytes arriving later do not record the same request again.
        head->clear();
        if (mode == Upgrade::refuse) {
            socket->write("HTTP/1.1 401 Unauthorized\r\nContent-Type: application/json\r\nContent-Length: 27\r\n"
                          "Connection: close\r\n\r\n{\"detail\":\"invalid_api_key\"}");
            socket->disconnectFromHost();
        }
    });
}

void WebSocketReplayServer::upgraded()
{
    while (QWebSocket *client = m_ws->nextPendingConnection()) {
        client->setParent(this);
        const QNetworkRequest request = client->request();
        Handshake handshake;
        const QUrl url = request.url();
        handshake.path = url.path();
        // Without scheme and authority the URL has the form parseRequest() gives: path and query.
        handshake.rawTarget = url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority);
        handshake.query = QUrlQuery(url);
        for (const QByteArray &name : request.rawHeaderList())
            handshake.headers.append({name, request.rawHeader(name)});
        m_handshakes.append(handshake);
        m_clients.append(client);
        connect(client, &QWebSocket::textMessageReceived, this, [this, client](const QString &text) {
            Frame frame{false, text.toUtf8()};
            // Stored before the responder runs and before frameReceived, so a slot on that signal
            // already finds the frame in frames(). Text that is no JSON object reaches the
            // responder as an empty object. Replies go only to the client that sent the frame.
            m_frames.append(frame);
            if (m_responder) {
                const QJsonObject message = frame.json();
                for (const QByteArray &reply : m_responder(message)) {
                    if (reply.startsWith(binaryPrefix))
                        client->sendBinaryMessage(reply.mid(binaryPrefix.size()));
                    else
                        client->sendTextMessage(QString::fromUtf8(reply));
                }
            }
            Q_EMIT frameReceived();
        });
        connect(client, &QWebSocket::binaryMessageReceived, this, [this](const QByteArray &data) {
            m_frames.append(Frame{true, data});
            Q_EMIT frameReceived();
        });
        connect(client, &QWebSocket::disconnected, this, [this, client] {
            // Taken out of the list before deletion, or sendText() would later use a dangling
            // pointer.
            m_clients.removeAll(client);
            client->deleteLater();
        });
    }
}

QList<QJsonObject> WebSocketReplayServer::messages() const
{
    // Text that is no JSON object is left out here, while Frame::json() turns it into an empty
    // object.
    QList<QJsonObject> out;
    for (const Frame &frame : m_frames) {
        if (frame.binary)
            continue;
        const QJsonDocument document = QJsonDocument::fromJson(frame.data);
        if (document.isObject())
            out.append(document.object());
    }
    return out;
}

int WebSocketReplayServer::openClients() const
{
    return int(m_clients.size());
}

void WebSocketReplayServer::sendText(const QByteArray &frame)
{
    for (QWebSocket *client : m_clients)
        client->sendTextMessage(QString::fromUtf8(frame));
}

void WebSocketReplayServer::sendBinary(const QByteArray &frame)
{
    for (QWebSocket *client : m_clients)
        client->sendBinaryMessage(frame);
}

void WebSocketReplayServer::dropClients()
{
    // The list is emptied first because abort() can emit disconnected at once, and that slot edits
    // m_clients, which must not happen to a list being looped over.
    const QList<QWebSocket *> clients = std::exchange(m_clients, {});
    for (QWebSocket *client : clients) {
        client->abort();
        client->deleteLater();
    }
}

void WebSocketReplayServer::closePort()
{
    // Clients already connected stay open, but port() and origin() give port 0 from here on.
    m_tcp->close();
}

QByteArray WebSocketReplayServer::audioMessage(const QString &contextId, const QByteArray &pcm, bool final)
{
    QJsonObject message{{QStringLiteral("contextId"), contextId},
                        {QStringLiteral("audio"), QString::fromLatin1(pcm.toBase64())}};
    // The key is absent, not false, in a message that is not final.
    if (final)
        message.insert(QStringLiteral("isFinal"), true);
    return QJsonDocument(message).toJson(QJsonDocument::Compact);
}

QByteArray WebSocketReplayServer::finalMessage(const QString &contextId)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("contextId"), contextId}, {QStringLiteral("isFinal"), true}})
        .toJson(QJsonDocument::Compact);
}

} // namespace vesk::test
