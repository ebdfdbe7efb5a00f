// Answers streamed in very many small events: each client's framing and
// decoding of 100,000 one-character text events against the bare parse of
// the same payloads, and the same at a tenth of the events, so a client
// whose cost grows faster than the events shows it.
#include "BenchGoals.h"
#include "BenchSupport.h"

#include "VeskAI/AnthropicProvider.h"
#include "VeskAI/GoogleProvider.h"
#include "VeskAI/OpenAIProvider.h"
#include "VeskAI/OpenAIResponsesProvider.h"
#include "VeskAI/SSEReader.h"
#include "VeskAI/StreamingRequest.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QJsonDocument>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace many_events {

using namespace vesk::ai;

// Builds a synthetic event stream for one provider, then times two ways through it: parsing each
// payload with QJsonDocument alone, and feeding the framed body through SSEReader into that
// provider's parser. record() makes both forms from the same payloads, so the two sides read the
// same JSON. measure() repeats the pair and keeps the lowest times, and the benchmark does this at
// two sizes and hands the figures straight to Goals. The enumerators also travel as integer
// benchmark arguments and are cast back, so the registration must pass valid ones.
enum class Client { anthropic, completions, responses, gemini };

const char *clientName(Client client)
{
    switch (client) {
    case Client::anthropic: return "Anthropic";
    case Client::completions: return "OpenAIChatCompletions";
    case Client::responses: return "OpenAIResponses";
    case Client::gemini: return "Gemini";
    }
    return "";
}

// Gives a new parser on each call, so no decoding state passes from one timed run to the next. A
// client added to the enum needs a case here, since clientPath uses the result without a null
// check.
std::unique_ptr<StreamParser> parserFor(Client client)
{
    switch (client) {
    case Client::anthropic: return AnthropicProvider::makeParser();
    case Client::completions: return OpenAIProvider::makeParser();
    case Client::responses: return OpenAIResponsesProvider::makeParser();
    case Client::gemini: return GoogleProvider::makeParser();
    }
    return nullptr;
}

// One answer as the provider streams it, in the provider's documented
// event shapes: a start, `events` text events of one character each, an end.
struct Recording
{
    // The payloads in wire form, joined in the same order; clientPath reads this while parseOnly
    // reads the list.
    QByteArray body;
    QList<QByteArray> payloads;
};

Recording record(Client client, int events)
{
    QList<QByteArray> payloads;
    // Cycles through a to z, so event 26 is 'a' again. A lower-case letter needs no JSON escaping
    // and can be spliced straight into the payload text.
    const auto letter = [](int i) { return QByteArray(1, char('a' + i % 26)); };
    switch (client) {
    case Client::anthropic:
        payloads << R"({"type":"message_start","message":{"id":"msg_1","type":"message","role":"assistant","content":[],"model":"claude-sonnet-4-6","stop_reason":null,"usage":{"input_tokens":10,"output_tokens":1}}})"
                 << R"({"type":"content_block_start","index":0,"content_block":{"type":"text","text":""}})";
        for (int i = 0; i < events; ++i)
            payloads << R"({"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":")" + letter(i) + R"("}})";
        payloads << R"({"type":"content_block_stop","index":0})"
                 << R"({"type":"message_delta","delta":{"stop_reason":"end_turn","stop_sequence":null},"usage":{"output_tokens":12}})"
                 << R"({"type":"message_stop"})";
        break;
    case Client::completions:
        for (int i = 0; i < events; ++i)
            payloads << R"({"id":"chatcmpl-1","object":"chat.completion.chunk","created":1736000000,"model":"gpt-4.1","choices":[{"index":0,"delta":{"content":")" + letter(i) + R"("},"logprobs":null,"finish_reason":null}]})";
        // The closing marker is not JSON, so parseOnly parses it without counting it: 2,000 events
        // give 2,002 payloads but 2,001 objects.
        payloads << R"({"id":"chatcmpl-1","object":"chat.completion.chunk","created":1736000000,"model":"gpt-4.1","choices":[{"index":0,"delta":{},"logprobs":null,"finish_reason":"stop"}]})"
                 << "[DONE]";
        break;
    case Client::responses:
        payloads << R"({"type":"response.created","sequence_number":0,"response":{"id":"resp_1","status":"in_progress"}})";
        // Number 0 belongs to the opening event, so the deltas take 1 to `events` and the closing
        // event `events` + 1.
        for (int i = 0; i < events; ++i)
            payloads << R"({"type":"response.output_text.delta","sequence_number":)" + QByteArray::number(i + 1)
                            + R"(,"item_id":"msg_1","output_index":0,"content_index":0,"delta":")" + letter(i) + R"("})";
        payloads << R"({"type":"response.completed","sequence_number":)" + QByteArray::number(events + 1)
                        + R"(,"response":{"id":"resp_1","status":"completed"}})";
        break;
    case Client::gemini:
        for (int i = 0; i < events; ++i)
            payloads << R"({"candidates":[{"content":{"parts":[{"text":")" + letter(i) + R"("}],"role":"model"},"index":0}],"modelVersion":"gemini-2.5-flash"})";
        payloads << R"({"candidates":[{"content":{"parts":[{"text":""}],"role":"model"},"finishReason":"STOP","index":0}]})";
        break;
    }
    Recording r;
    r.payloads = payloads;
    // The blank line ends each event. No payload contains a line break, so one data line holds it
    // whole.
    for (const QByteArray &p : payloads)
        r.body += "data: " + p + "\n\n";
    return r;
}

// The count is returned so that the caller can keep the parsing from being optimised away.
std::int64_t parseOnly(const Recording &r)
{
    std::int64_t objects = 0;
    for (const QByteArray &p : r.payloads)
        objects += QJsonDocument::fromJson(p).isObject() ? 1 : 0;
    return objects;
}

// The client's path: framing in network-sized pieces, then decoding.
std::int64_t clientPath(Client client, const Recording &r)
{
    constexpr qsizetype kPiece = 16 * 1024;
    SSEReader reader(64 * 1024 * 1024);
    auto parser = parserFor(client);
    QList<StreamChunk> out;
    std::int64_t chunks = 0;
    for (qsizetype at = 0; at < r.body.size(); at += kPiece) {
        // The last piece is cut to what remains: a body of 40,000 bytes goes in as 16,384, 16,384
        // and 7,232. Cuts ignore event borders, so an event may be completed only by the next
        // append.
        reader.append(QByteArrayView(r.body).sliced(at, std::min(kPiece, r.body.size() - at)));
        while (auto payload = reader.nextPayload()) {
            const auto step = parser->onPayload(*payload, out);
            chunks += out.size();
            // Emptied after every payload; otherwise earlier chunks would be counted again and the
            // list would grow with the stream.
            out.clear();
            if (step == StreamParser::Step::Stop)
                return chunks;
        }
    }
    return chunks;
}

struct Timing
{
    double clientMs = 0;
    double bareMs = 0;
};

// The better of a few runs of each, both measured in the same round.
Timing measure(Client client, int events)
{
    // Built before any timer starts, so the cost of making the stream is in neither figure.
    const Recording r = record(client, events);
    // Starting values above any real time, so the first round always replaces them. Each minimum
    // is kept separately, and the two may come from different rounds.
    Timing best{1e300, 1e300};
    for (int round = 0; round < 3; ++round) {
        QElapsedTimer t;
        t.start();
        benchmark::DoNotOptimize(parseOnly(r));
        best.bareMs = std::min(best.bareMs, double(t.nsecsElapsed()) / 1e6);
        t.restart();
        benchmark::DoNotOptimize(clientPath(client, r));
        best.clientMs = std::min(best.clientMs, double(t.nsecsElapsed()) / 1e6);
    }
    return best;
}

void BM_ManyOneCharacterEvents(benchmark::State &state)
{
    const Client client = Client(state.range(0));
    // A normal run compares 100,000 events with 10,000, a smoke run 2,000 with 200.
    const int events = int(vesk::bench::size(100000, 2000));
    Timing full;
    Timing tenth;
    for (auto _ : state) {
        full = measure(client, events);
        tenth = measure(client, events / 10);
    }
    state.SetLabel(clientName(client));
    state.counters["events"] = events;
    state.counters["client_ms"] = full.clientMs;
    state.counters["bare_parse_ms"] = full.bareMs;
    state.counters["tenth_client_ms"] = tenth.clientMs;
    const std::string name = std::string("many events, ") + clientName(client);
    // Both limits are inclusive: 30 ms against 20 ms is 1.5x and met. In the second goal the
    // smaller run is the baseline, so 60 ms against 5 ms just passes at 12x, while quadratic cost
    // would come out near 100x.
    vesk::bench::Goals::shared().compare(name + " vs the bare parse", full.clientMs, full.bareMs, "ms", 1.5);
    // Linear: ten times the events in at most twelve times the time.
    vesk::bench::Goals::shared().compare(name + ", 10x the events vs a tenth", full.clientMs, tenth.clientMs, "ms",
                                         12.0);
}
// The fixed single iteration matters because the goals are recorded inside the function: while
// settling on a count itself, the library may call it several times, and each call would judge
// both goals again.
BENCHMARK(BM_ManyOneCharacterEvents)
    ->Arg(int(Client::anthropic))
    ->Arg(int(Client::completions))
    ->Arg(int(Client::responses))
    ->Arg(int(Client::gemini))
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace many_events
