#pragma once

// A browser stand-in for the redirect listener: sends a request in the
// given pieces from its own thread (blocking sockets), so the listener on
// the test thread keeps serving, and collects the whole reply.
#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QTcpSocket>
#include <QThread>

#include <atomic>
#include <memory>

namespace vesk::test {

class RawHttpClient final
{
public:
    struct Result
    {
        bool connected = false;
        bool answeredEarly = false; // a reply came before the last piece was sent
        QByteArray reply;

        [[nodiscard]] QByteArray statusLine() const { return reply.left(reply.indexOf("\r\n")); }
        [[nodiscard]] QByteArray body() const
        {
            const qsizetype end = reply.indexOf("\r\n\r\n");
            return end < 0 ? QByteArray() : reply.mid(end + 4);
        }
    };

    // pauseMs: between pieces, how long to watch for a premature reply.
    RawHttpClient(quint16 port, QList<QByteArray> pieces, int pauseMs = 0,
                  QHostAddress host = QHostAddress(QHostAddress::LocalHost))
        : m_state(std::make_shared<State>())
    {
        auto state = m_state;
        m_thread.reset(QThread::create([state, port, pieces, pauseMs, host] {
            QTcpSocket socket;
            socket.connectToHost(host, port);
            if (socket.waitForConnected(3000)) {
                state->result.connected = true;
                for (qsizetype i = 0; i < pieces.size(); ++i) {
                    socket.write(pieces.at(i));
                    socket.waitForBytesWritten(3000);
                    if (pauseMs > 0 && i + 1 < pieces.size() && socket.waitForReadyRead(pauseMs))
                        state->result.answeredEarly = true;
                }
                while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(5000))
                    state->result.reply += socket.readAll();
                state->result.reply += socket.readAll();
            }
            state->done = true;
        }));
        m_thread->start();
    }
    ~RawHttpClient() { m_thread->wait(); }

    [[nodiscard]] bool done() const { return m_state->done; }
    // Call after done().
    [[nodiscard]] const Result &result() const { return m_state->result; }

private:
    struct State
    {
        std::atomic_bool done{false};
        Result result;
    };
    std::shared_ptr<State> m_state;
    std::unique_ptr<QThread> m_thread;
};

} // namespace vesk::test
