#pragma once

// ReplayServer: a small HTTP/1.1 server on 127.0.0.1 and an ephemeral port,
// running on its own thread, for tests of code that talks to web services.
//
//   vesk::test::ReplayServer server;
//   server.enqueue(ReplayServer::Response::sse({"data: {\"a\":1}\n\n"}));
//   QUrl url = server.url("/v1/messages");       // http://127.0.0.1:<port>/v1/messages
//   ... run the client against url ...
//   auto req = server.requests().at(0);          // method, target, headers, body
//   EXPECT_EQ(req.header("x-api-key"), "k");
//
// Each incoming request is recorded and answered with the next scripted
// response, in order (a request with none left gets a 500 with the body
// "no scripted response"). A response is a status, headers and a body given
// as a list of chunks; each chunk goes out in its own write (and, by
// default, its own HTTP chunk of a chunked body) so tests control where a
// body is split. A response can also stop short of completing: stall with
// the connection open, reset the connection, or close it in the middle of
// the body; or it can hold its chunks until the test releases them one by
// one (stepwise), which makes cancellation and latency tests deterministic.
// Every connection is closed after its response ("Connection: close").
// Note: Qt's HTTP client does not always report a chunked body that is reset
// or cut between two chunks as an error, and never one whose chunk size is
// garbled (CorruptChunkSize); a test that needs the transport to see the cut
// should cut inside a line of the body (the last chunk without its line end)
// or use a whole body (chunked = false), whose Content-Length tells.
//
// Thread-safety: every public function may be called from the test thread
// while the server thread serves. The destructor stops the thread and drops
// any open connections.

#include <QByteArray>
#include <QJsonDocument>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <QUrlQuery>

#include <chrono>
#include <functional>
#include <optional>
#include <memory>

namespace vesk::test {

class ReplayServer final
{
public:
    using Header = QPair<QByteArray, QByteArray>;

    struct Request
    {
        QByteArray method;
        QByteArray target; // path and query, as sent
        QList<Header> headers;
        QByteArray body;

        // The first header of that name (case-insensitive), or empty.
        [[nodiscard]] QByteArray header(const QByteArray &name) const;
        [[nodiscard]] bool hasHeader(const QByteArray &name) const;
        [[nodiscard]] QString path() const;
        [[nodiscard]] QUrlQuery query() const;
        [[nodiscard]] QJsonDocument json() const { return QJsonDocument::fromJson(body); }
    };

    struct Response
    {
        // How the response ends once its chunks are written.
        enum class Ending {
            Complete,   // the terminating chunk (or the full length), then close
            Stall,      // keep the connection open, send nothing more
            Reset,      // abort the connection (TCP reset); with the script
                        // empty, a retry of the request is reset again
            CutMidBody, // close cleanly without the rest of the body
            // A chunk header whose size is not hexadecimal, the rest of the
            // body, the terminating chunk, then close; always chunked. Qt 6.4
            // takes the bad size for the last chunk and ends the reply there
            // without an error, the rest unread.
            CorruptChunkSize,
        };

        int status = 200;
        QList<Header> headers;
        QList<QByteArray> chunks;
        Ending ending = Ending::Complete;
        // Send nothing at all, not even the status line (with Ending::Stall:
        // a server that accepts and never answers).
        bool sendHead = true;
        // Chunked transfer encoding; otherwise a Content-Length of the full
        // body (a Stall, Reset or CutMidBody response then promises more
        // than it sends, so the client knows the body stopped short).
        bool chunked = true;
        // Hold the chunks until release() lets them go.
        bool stepwise = false;
        // Wait this long after the request has come before answering at all
        // (a slow service); the wait runs on the server's thread.
        std::chrono::milliseconds delay{0};

        // text/event-stream, 200, the given chunks.
        [[nodiscard]] static Response sse(QList<QByteArray> chunks);
        // A whole body with a content type, not chunked.
        [[nodiscard]] static Response body(int status, QByteArray body,
                                           QByteArray contentType = "application/json");
        // Accepts the connection and the request and never answers.
        [[nodiscard]] static Response noAnswer();
        // A whole body (not chunked) that arrives complete, after which the
        // transfer fails as `ending` says (Stall, Reset or CutMidBody) short
        // of the length it promised. A client that trusts the status line
        // takes it for a good reply.
        [[nodiscard]] static Response brokenAfter(int status, QByteArray body, Ending ending,
                                                  QByteArray contentType = "application/json");
    };

    ReplayServer();
    ~ReplayServer();
    ReplayServer(const ReplayServer &) = delete;
    ReplayServer &operator=(const ReplayServer &) = delete;

    [[nodiscard]] quint16 port() const;
    // http://127.0.0.1:<port> followed by path (which should start with "/").
    [[nodiscard]] QUrl url(const QString &path = QStringLiteral("/")) const;
    [[nodiscard]] QString origin() const;

    void enqueue(Response response);

    // Checks each request before the script answers it, as a service checks
    // what it is sent: a response returned here goes out instead (the
    // scripted one stays queued for the next request). Runs on the server's
    // thread, so it must only read its argument and what it owns.
    using Gate = std::function<std::optional<Response>(const Request &request)>;
    void setGate(Gate gate);

    // Lets the next n held chunks of the current stepwise response go out.
    // Chunks released before the request arrives go out as soon as it does.
    void release(int n = 1);
    // After the last chunk has been released: finish the stepwise response
    // as its Ending says.
    void releaseAll();

    [[nodiscard]] QList<Request> requests() const;
    [[nodiscard]] int requestCount() const;
    // Number of open connections (a client that aborted closes its own).
    [[nodiscard]] int openConnections() const;

    // The steady-clock time at which each body chunk was handed to the
    // socket, across all responses, in order.
    [[nodiscard]] QList<std::chrono::steady_clock::time_point> chunkWriteTimes() const;

private:
    class Worker;
    struct Shared;
    std::shared_ptr<Shared> m_shared;
    class QThread *m_thread = nullptr;
    Worker *m_worker = nullptr;
    quint16 m_port = 0;
};

} // namespace vesk::test
