// The provider stream path: event framing plus JSON decoding into chunks,
// against QJsonDocument::fromJson on the same payloads alone, with the body
// handed over in small and large network pieces; and the delay from the
// replay server's write to the chunk reaching its consumer.
#include "BenchGoals.h"
#include "BenchSupport.h"

#include "VeskAI/OpenAIProvider.h"
#include "VeskAI/SSEReader.h"
#include "VeskAI/StreamingRequest.h"

#include "support/ReplayServer.h"

#include <benchmark/benchmark.h>

#include <QCoro/QCoroTask>

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QRandomGenerator>

#include <algorithm>
#include <chrono>

using namespace vesk::ai;

namespace {

// A recorded chat-completions stream of about `bytes`: text deltas of
// varied length (with escapes and non-ASCII text), and now and then a tool
// call whose arguments arrive in fragments.
struct Recording
{
    QByteArray body;
    QList<QByteArray> payloads;
};

Recording makeRecording(qsizetype bytes)
{
    static const char *words[] = {"the", "model", "streams", "a", "reply", "über", "naïve", "\\\"quoted\\\"",
                                  "line\\nbreak", "résumé", "42", "tokens", "多言語", "and", "so", "on"};
    QRandomGenerator rng(7);
    Recording r;
    int n = 0;
    while (r.body.size() < bytes) {
        QByteArray payload;
        if (++n % 50 == 0) {
            payload = R"({"id":"chatcmpl-b","object":"chat.completion.chunk","created":1736000000,"model":"gpt-4.1","choices":[{"index":0,"delta":{"tool_calls":[{"index":0,"id":"call_1","type":"function","function":{"name":"search","arguments":"{\"q\":\"x)"
                      + QByteArray::number(n) + R"(\"}"}}]},"logprobs":null,"finish_reason":null}]})";
        } else {
            QByteArray text;
            const int count = 1 + int(rng.bounded(6));
            for (int i = 0; i < count; ++i)
                text += QByteArray(" ") + words[rng.bounded(int(std::size(words)))];
            payload = R"({"id":"chatcmpl-b","object":"chat.completion.chunk","created":1736000000,"model":"gpt-4.1","system_fingerprint":"fp_1","choices":[{"index":0,"delta":{"content":")"
                      + text + R"("},"logprobs":null,"finish_reason":null}]})";
        }
        r.payloads.append(payload);
        r.body += "data: " + payload + "\n\n";
    }
    return r;
}

const Recording &recording()
{
    static const Recording r = makeRecording(vesk::bench::size(10 * 1024 * 1024, 64 * 1024));
    return r;
}

std::int64_t parseOnly(const Recording &r)
{
    std::int64_t objects = 0;
    for (const QByteArray &p : r.payloads)
        objects += QJsonDocument::fromJson(p).isObject() ? 1 : 0;
    return objects;
}

std::int64_t fullPath(const Recording &r, qsizetype piece)
{
    SSEReader reader(16 * 1024 * 1024);
    auto parser = OpenAIProvider::makeParser();
    QList<StreamChunk> out;
    std::int64_t chunks = 0;
    for (qsizetype at = 0; at < r.body.size(); at += piece) {
        reader.append(QByteArrayView(r.body).sliced(at, std::min(piece, r.body.size() - at)));
        while (auto payload = reader.nextPayload()) {
            (void)parser->onPayload(*payload, out);
            chunks += out.size();
            out.clear();
        }
    }
    return chunks;
}

// Both measured in every iteration, so the ratio compares like with like.
void BM_StreamPathVersusParseOnly(benchmark::State &state)
{
    const Recording &r = recording();
    const qsizetype piece = state.range(0);
    double baselineNs = 0;
    double pathNs = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        benchmark::DoNotOptimize(parseOnly(r));
        baselineNs += double(t.nsecsElapsed());
        t.restart();
        benchmark::DoNotOptimize(fullPath(r, piece));
        pathNs += double(t.nsecsElapsed());
    }
    const double iterations = double(state.iterations());
    state.counters["body_MB"] = double(r.body.size()) / (1024 * 1024);
    state.counters["parse_only_ms"] = baselineNs / iterations / 1e6;
    state.counters["full_path_ms"] = pathNs / iterations / 1e6;
    state.counters["ratio"] = pathNs / baselineNs; // target: at most 1.5
    state.SetBytesProcessed(std::int64_t(r.body.size()) * state.iterations());
}
BENCHMARK(BM_StreamPathVersusParseOnly)->Arg(256)->Arg(64 * 1024)->Unit(benchmark::kMillisecond);

QCoro::Task<QList<std::chrono::steady_clock::time_point>> consume(QCoro::AsyncGenerator<StreamChunk> stream,
                                                                  vesk::test::ReplayServer &server)
{
    QList<std::chrono::steady_clock::time_point> arrivals;
    auto it = co_await stream.begin();
    while (it != stream.end()) {
        if ((*it).kind == StreamChunk::Kind::Delta) {
            arrivals.append(std::chrono::steady_clock::now());
            server.release(1); // the next event goes out only now
        }
        co_await ++it;
    }
    co_return arrivals;
}

// Each event is written alone, after the previous one has been consumed,
// so the figure is the delay of one chunk through socket, HTTP, framing
// and decoding, not queueing.
void BM_ServerWriteToConsumerDelay(benchmark::State &state)
{
    const int events = int(vesk::bench::size(400, 20));
    std::vector<double> delaysUs;
    for (auto _ : state) {
        vesk::test::ReplayServer server;
        auto response = vesk::test::ReplayServer::Response::sse({});
        for (int i = 0; i < events; ++i)
            response.chunks.append("data: {\"choices\":[{\"index\":0,\"delta\":{\"content\":\"w" + QByteArray::number(i) + "\"}}]}\n\n");
        response.chunks.append("data: {\"choices\":[{\"index\":0,\"delta\":{},\"finish_reason\":\"stop\"}]}\n\n");
        response.stepwise = true;
        server.enqueue(response);
        server.release(1);
        OpenAIProvider client("", server.url("/v1/chat/completions"), {});
        const auto arrivals = QCoro::waitFor(consume(client.sendMessage({}, "m", std::nullopt, 10), server));
        const auto writes = server.chunkWriteTimes();
        for (qsizetype i = 0; i < arrivals.size() && i < writes.size(); ++i)
            delaysUs.push_back(std::chrono::duration<double, std::micro>(arrivals[i] - writes[i]).count());
    }
    std::sort(delaysUs.begin(), delaysUs.end());
    if (!delaysUs.empty()) {
        state.counters["median_us"] = delaysUs[delaysUs.size() / 2]; // target: under 1000
        state.counters["p95_us"] = delaysUs[delaysUs.size() * 95 / 100];
    }
}
BENCHMARK(BM_ServerWriteToConsumerDelay)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

// The goals judged beside the figures.
VESK_BENCH_GOAL(ratio("BM_StreamPathVersusParseOnly", "ratio", 1.5, "full_path_ms", "parse_only_ms"));
VESK_BENCH_GOAL(limit("BM_ServerWriteToConsumerDelay", "median_us", 1000, "us", "a millisecond"));
