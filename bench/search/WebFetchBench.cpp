// "fetch_web" over a local server, against the bare steps it is made of:
// - a 5 MiB page through the plain-text fallback and the 50,000-character
//   cut, beside one GET with a plain QNetworkAccessManager,
//   plainTextFromHTML and leftGraphemes (target: median within 1.5 times);
// - a 200 MiB body, which the tool stops at its 10 MiB cap (target:
//   resident growth under 64 MiB).
#include "BenchGoals.h"
#include "BenchSupport.h"

#include "library/fulltext/HTMLPlainText.h"
#include "platform/core/Text.h"
#include "search/fetch/WebFetchTool.h"
#include "support/ReplayServer.h"

#include <benchmark/benchmark.h>

#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroTask>

#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace vesk;
using namespace vesk::test;

namespace {

// Takes its argument by value because the sort reorders it; the caller's samples keep their order.
// An even count gives the upper of the two middle values: nine samples give index 4, two give
// index 1, the slower one. No samples give 0.
double fetchMedian(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// An article of paragraphs, about `bytes` long.
QByteArray articlePage(qint64 bytes)
{
    QByteArray page = "<html><head><title>Long article</title><meta name=\"author\" content=\"Ann Roe\"></head><body>";
    const QByteArray paragraph =
        "<p>Rivers are quiet and slow; we measure how quiet they are over many seasons, and what the "
        "measurements say about the land around them.</p>\n";
    // The length is checked before each append and the closing tags come after, so the page runs
    // over `bytes` by less than one paragraph plus those tags.
    while (page.size() < bytes)
        page += paragraph;
    return page + "</body></html>";
}

// `hostPort` must carry the port as well as the address, so the server has to be listening before
// the settings are built.
WebFetchSettings benchSettings(const QString &hostPort)
{
    WebFetchSettings s;
    s.allowedLocalHosts = {hostPort};
    // Finds no program whatever name is asked for, which keeps the run on the plain-text path that
    // is being measured.
    s.resolveProgram = [](const QString &) { return std::optional<QString>(); };
    return s;
}

// `url` is taken by value so that it lives in the coroutine frame: the caller passes a temporary
// that is gone while the reply is still awaited. `network` is only referenced and must outlive the
// task.
QCoro::Task<QByteArray> bareGet(QNetworkAccessManager &network, QUrl url)
{
    std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(url)));
    co_await reply.get();
    co_return reply->readAll();
}

void BM_FallbackVersusBareSteps(benchmark::State &state)
{
    const QByteArray page = articlePage(vesk::bench::size(5 << 20, 64 << 10));
    std::vector<double> toolMs;
    std::vector<double> bareMs;
    qsizetype characters = 0;
    ReplayServer server;
    const QString hostPort = QStringLiteral("127.0.0.1:") + QString::number(server.port());
    const WebFetchTool tool(WebFetchTool::kName, WebFetchTool::kDescription, benchSettings(hostPort));
    QNetworkAccessManager network;
    for (auto _ : state) {
        {
            // Each half queues exactly one response for its one request, before its timer starts,
            // so neither copying the page nor a leftover answer affects the other half.
            server.enqueue(ReplayServer::Response::body(200, page, "text/html"));
            QElapsedTimer timer;
            timer.start();
            auto run = tool.execute({{"url", ai::JSONValue::string(server.url("/article").toString())},
                                     {"max_chars", ai::JSONValue::integer(50000)}},
                                    agent::ToolExecutionContext{});
            const agent::ToolOutput out = QCoro::waitFor(run);
            toolMs.push_back(double(timer.nsecsElapsed()) / 1e6);
            // Counted after the time is taken, so walking the text is not charged to the tool.
            characters = text::graphemeCount(out.content);
        }
        {
            server.enqueue(ReplayServer::Response::body(200, page, "text/html"));
            QElapsedTimer timer;
            timer.start();
            auto get = bareGet(network, server.url("/article"));
            const QByteArray body = QCoro::waitFor(get);
            // The same 50000 limit as the tool's max_chars, so both halves cut the same amount of
            // text.
            benchmark::DoNotOptimize(text::leftGraphemes(plainTextFromHTML(body), 50000));
            bareMs.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
    }
    state.counters["tool_median_ms"] = fetchMedian(toolMs);
    state.counters["bare_median_ms"] = fetchMedian(bareMs);
    state.counters["ratio"] = fetchMedian(toolMs) / fetchMedian(bareMs); // target: at most 1.5
    state.counters["characters"] = double(characters);                // 50000 at full size
}
BENCHMARK(BM_FallbackVersusBareSteps)->Iterations(vesk::bench::size(9, 2))->Unit(benchmark::kMillisecond);

// Serves one endless-looking page of `total` bytes from a thread of its
// own, writing as the client reads, so the server holds only one piece.
class StreamingServer
{
public:
    explicit StreamingServer(qint64 total) : m_total(total)
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        // Zeroed, so the port is 0 and the system picks a free one at bind; getsockname reads it
        // back below.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address);
        ::listen(m_listener, 1);
        socklen_t length = sizeof address;
        ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length);
        m_port = ntohs(address.sin_port);
        // Started last: serve() uses the listener, which by now is already listening, so a client
        // may connect before the thread reaches accept.
        m_thread = std::thread([this] { serve(); });
    }
    ~StreamingServer()
    {
        ::shutdown(m_listener, SHUT_RDWR);
        ::close(m_listener);
        // The shutdown above wakes a thread still waiting in accept. One that is already sending
        // ends only once its client hangs up or has taken the whole body, so the client must be
        // finished before this runs.
        m_thread.join();
    }
    [[nodiscard]] quint16 port() const { return m_port; }
    // Body bytes handed to the socket, without the header and opening tags. Some may still sit in
    // socket buffers, so this can exceed what the client read.
    [[nodiscard]] qint64 sent() const { return m_sent.load(); }

private:
    void serve()
    {
        const int client = ::accept(m_listener, nullptr, nullptr);
        if (client < 0)
            return;
        char request[4096];
        ::recv(client, request, sizeof request, 0);
        const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: "
                                + QByteArray::number(m_total) + "\r\nConnection: close\r\n\r\n<html><body><p>";
        ::send(client, head.constData(), size_t(head.size()), MSG_NOSIGNAL);
        const QByteArray piece(64 << 10, 'x');
        // The 15 bytes of "<html><body><p>" went out with the header and count towards
        // Content-Length.
        qint64 left = m_total - 15;
        while (left > 0) {
            // Blocks while the socket buffers are full, which paces the server to its reader.
            // MSG_NOSIGNAL turns a client's hang-up into an error return instead of a SIGPIPE that
            // would end the process. For 200 MiB the last piece is 65521 bytes.
            const ssize_t n = ::send(client, piece.constData(), size_t(std::min<qint64>(left, piece.size())), MSG_NOSIGNAL);
            if (n <= 0)
                break;
            left -= n;
            m_sent += n;
        }
        ::close(client);
    }

    qint64 m_total;
    int m_listener = -1;
    quint16 m_port = 0;
    // Atomic because the benchmark reads it while the serving thread may still be adding to it.
    std::atomic<qint64> m_sent{0};
    std::thread m_thread;
};

qint64 residentBytes()
{
    return bench::memoryLine("VmRSS:");
}

void BM_HugeBodyStopsAtTheCap(benchmark::State &state)
{
    // The reduced size, 24 MiB, is still above the 10 MiB cap, so a short run is cut off too.
    const qint64 total = vesk::bench::size(qint64(200) << 20, qint64(24) << 20);
    double growthMiB = 0;
    double sentMiB = 0;
    double ms = 0;
    bool fetched = false;
    for (auto _ : state) {
        StreamingServer server(total);
        const QString hostPort = QStringLiteral("127.0.0.1:") + QString::number(server.port());
        const WebFetchTool tool(WebFetchTool::kName, WebFetchTool::kDescription, benchSettings(hostPort));
        // Read once the server and tool exist, so their set-up is not counted as growth.
        const qint64 before = residentBytes();
        QElapsedTimer timer;
        timer.start();
        auto run = tool.execute({{"url", ai::JSONValue::string("http://" + hostPort + "/endless")}},
                                agent::ToolExecutionContext{});
        const agent::ToolOutput out = QCoro::waitFor(run);
        ms = double(timer.nsecsElapsed()) / 1e6;
        // `out` is still alive here, so the memory it holds is included. This is the resident size
        // now, not the peak during the fetch.
        growthMiB = double(residentBytes() - before) / (1 << 20);
        fetched = !out.isError;
        sentMiB = double(server.sent()) / (1 << 20);
    }
    state.counters["elapsed_ms"] = ms;
    state.counters["resident_growth_mib"] = growthMiB; // target: under 64
    state.counters["server_sent_mib"] = sentMiB;       // a little past the 10 MiB cap, never the whole body
    state.counters["fetched"] = fetched ? 1 : 0;
}
BENCHMARK(BM_HugeBodyStopsAtTheCap)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

// The goals judged beside the figures.
VESK_BENCH_GOAL(ratio("BM_FallbackVersusBareSteps", "ratio", 1.5, "tool_median_ms", "bare_median_ms"));
VESK_BENCH_GOAL(limit("BM_HugeBodyStopsAtTheCap", "resident_growth_mib", 64, "MiB", "the allowance"));
