#pragma once

// A WebSocket server on 127.0.0.1 and an ephemeral port for clients that
// keep a connection: it records every upgrade request (path, query,
// headers) and every frame it receives, answers each text frame through a
// responder the test sets (a reply per context), and can refuse the upgrade
// with 401, leave it unanswered, or drop its clients. Lives on the thread
// that made it (the test's), which must run the event loop while the
// client works (QTRY_*, QSignalSpy::wait, QCoro::waitFor).

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>
#include <QUrlQuery>

#include <functional>

class QTcpServer;
class QTcpSocket;
class QWebSocket;
class QWebSocketServer;

namespace vesk::test {

class WebSocketReplayServer final : public QObject
{
    Q_OBJECT

public:
    enum class Upgrade {
        accept, // a normal WebSocket upgrade
        refuse, // answers "HTTP/1.1 401 Unauthorized" and closes
        stall,  // reads the request and never answers
    };

    struct Handshake
    {
        QString path;        // decoded
        QByteArray rawTarget; // path and query as sent
        QUrlQuery query;
        QList<QPair<QByteArray, QByteArray>> headers;
        [[nodiscard]] QByteArray header(const QByteArray &name) const;
    };

    struct Frame
    {
        bool binary = false;
        QByteArray data;
        [[nodiscard]] QJsonObject json() const; // empty for anything but a JSON object
    };

    // The frames to send back for one received text frame, in order. Text
    // frames unless prefixed by binaryPrefix.
    using Responder = std::function<QList<QByteArray>(const QJsonObject &message)>;
    static inline const QByteArray binaryPrefix = QByteArrayLiteral("\x01BINARY:");

    explicit WebSocketReplayServer(QObject *parent = nullptr);
    ~WebSocketReplayServer() override;

    [[nodiscard]] quint16 port() const;
    [[nodiscard]] QUrl origin() const; // ws://127.0.0.1:port

    void setUpgrade(Upgrade upgrade) { m_upgrade = upgrade; }
    void setResponder(Responder responder) { m_responder = std::move(responder); }

    [[nodiscard]] const QList<Handshake> &handshakes() const { return m_handshakes; }
    [[nodiscard]] const QList<Frame> &frames() const { return m_frames; }
    // The received text frames that are JSON objects.
    [[nodiscard]] QList<QJsonObject> messages() const;
    [[nodiscard]] int tcpConnections() const { return m_tcpConnections; }
    [[nodiscard]] int openClients() const;

    // To every open client.
    void sendText(const QByteArray &frame);
    void sendBinary(const QByteArray &frame);
    // Drops every client without a closing handshake (a network loss).
    void dropClients();
    // Stops listening: later connections are refused.
    void closePort();

    // A server audio message for the context: "audio" the Base64 of pcm,
    // plus "isFinal": true when final.
    [[nodiscard]] static QByteArray audioMessage(const QString &contextId, const QByteArray &pcm, bool final = false);
    [[nodiscard]] static QByteArray finalMessage(const QString &contextId);

Q_SIGNALS:
    void frameReceived();

private:
    void accepted(QTcpSocket *socket);
    void upgraded();

    QTcpServer *m_tcp = nullptr;
    QWebSocketServer *m_ws = nullptr;
    QList<QWebSocket *> m_clients;
    QList<Handshake> m_handshakes;
    QList<Frame> m_frames;
    Responder m_responder;
    Upgrade m_upgrade = Upgrade::accept;
    int m_tcpConnections = 0;
};

} // namespace vesk::test
