#pragma once

// A real clipper server on 127.0.0.1 and a free port, over the import
// service, store and catalogue of a temporary HOME (its own TMPDIR, so a
// test sees every temporary file a clip leaves), raw QTcpSocket clients,
// and a capture of the "server" log.

#include "../import/PipelineTestSupport.h"

#include "clipper/VeskServer.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTimer>

#include <functional>
#include <mutex>

namespace clipper_test_support {

// "error: ..." and "info: ..." lines of the server category; other lines
// go on to the handler before.
class ServerLogCapture final
{
public:
    ServerLogCapture()
    {
        s_current = this;
        m_previous = qInstallMessageHandler(&ServerLogCapture::handler);
    }
    ~ServerLogCapture()
    {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    [[nodiscard]] QStringList lines() const
    {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }
    [[nodiscard]] QStringList linesStartingWith(const QString &prefix) const
    {
        QStringList out;
        for (const QString &line : lines())
            if (line.startsWith(prefix))
                out << line;
        return out;
    }
    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_lines.clear();
    }

private:
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        ServerLogCapture *self = s_current;
        const QByteArray category = context.category ? QByteArray(context.category) : QByteArray();
        if (!self || !category.endsWith(".server")) {
            if (self && self->m_previous)
                self->m_previous(type, context, message);
            return;
        }
        const QString level = type == QtInfoMsg ? QStringLiteral("info") : QStringLiteral("error");
        std::lock_guard lock(self->m_mutex);
        self->m_lines << level + QStringLiteral(": ") + message;
    }
    static inline ServerLogCapture *s_current = nullptr;
    QtMessageHandler m_previous = nullptr;
    mutable std::mutex m_mutex;
    QStringList m_lines;
};

struct Reply
{
    QByteArray raw;
    bool closed = false; // the server closed the connection
    [[nodiscard]] QByteArray head() const { return raw.left(raw.indexOf("\r\n\r\n") + 4); }
    [[nodiscard]] QByteArray body() const
    {
        const qsizetype end = raw.indexOf("\r\n\r\n");
        return end < 0 ? QByteArray() : raw.mid(end + 4);
    }
    [[nodiscard]] int status() const { return raw.mid(9, 3).toInt(); }
    [[nodiscard]] QJsonDocument json() const { return QJsonDocument::fromJson(body()); }
    [[nodiscard]] QString message() const { return json().object().value(QStringLiteral("message")).toString(); }
};

// Waits on the main thread's event loop (which runs the server's library
// steps) until `done` holds or the time is up.
inline bool waitUntil(const std::function<bool()> &done, int ms = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms)
            return false;
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// "POST /clip" with a JSON body and its Content-Length.
inline QByteArray clipRequest(const QByteArray &json, const QByteArray &extraHeaders = {})
{
    return "POST /clip HTTP/1.1\r\nContent-Type: application/json\r\n" + extraHeaders
           + "Content-Length: " + QByteArray::number(json.size()) + "\r\n\r\n" + json;
}
inline QByteArray clipRequest(const QJsonObject &object, const QByteArray &extraHeaders = {})
{
    return clipRequest(QJsonDocument(object).toJson(QJsonDocument::Compact), extraHeaders);
}

class ClipperFixture : public pipeline_test_support::PipelineFixture
{
protected:
    void SetUp() override
    {
        PipelineFixture::SetUp();
        startServer();
    }
    void TearDown() override
    {
        server.reset();
        PipelineFixture::TearDown();
    }
    void startServer(qint64 maxPayload = vesk::VeskServer::kDefaultMaxPayload)
    {
        server.reset();
        server = std::make_unique<vesk::VeskServer>(*service, 0, maxPayload, limits);
        server->start();
        ASSERT_TRUE(server->isListening());
    }

    // Sends `request` (in pieces of `segment` bytes when given) and reads
    // until the server closes or `ms` pass.
    Reply exchange(const QByteArray &request, int segment = 0, int ms = 10000)
    {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, server->serverPort());
        if (!socket.waitForConnected(3000))
            return {};
        if (segment <= 0) {
            socket.write(request);
        } else {
            for (qsizetype at = 0; at < request.size(); at += segment) {
                socket.write(request.mid(at, segment));
                socket.flush();
                waitUntil([&] { return socket.bytesToWrite() == 0; }, 1000);
            }
        }
        Reply reply;
        QObject::connect(&socket, &QTcpSocket::readyRead, [&] { reply.raw += socket.readAll(); });
        QObject::connect(&socket, &QTcpSocket::disconnected, [&] { reply.closed = true; });
        waitUntil([&] { return reply.closed || socket.state() == QAbstractSocket::UnconnectedState; }, ms);
        reply.raw += socket.readAll();
        if (socket.state() == QAbstractSocket::UnconnectedState)
            reply.closed = true;
        return reply;
    }
    Reply clip(const QJsonObject &object) { return exchange(clipRequest(object)); }

    // The files a clip left in the temporary folder, at any depth (clips
    // wait in a private folder of their own there).
    [[nodiscard]] QStringList temporaryEntries() const
    {
        QStringList files;
        QDirIterator it(tmp(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << QDir(tmp()).relativeFilePath(it.next());
        return files;
    }

    vesk::VeskServerLimits limits;
    std::unique_ptr<vesk::VeskServer> server;
    ServerLogCapture serverLog;
};

} // namespace clipper_test_support
