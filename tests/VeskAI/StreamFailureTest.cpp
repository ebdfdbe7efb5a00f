// Bad input and stopping, the same for all four clients: each failure ends
// as a typed provider error with a clear text, nothing hangs past its
// time-out, and a cancelled stream ends at once and yields nothing more.
#include "StreamTestSupport.h"
#include "WaitUntil.h"

#include "VeskAI/AnthropicProvider.h"
#include "VeskAI/GoogleProvider.h"
#include "VeskAI/OpenAIProvider.h"
#include "VeskAI/OpenAIResponsesProvider.h"
#include "VeskAI/StreamingRequest.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QTcpServer>
#include <QTimer>

using namespace vesk::ai;
using vesk::test::ReplayServer;

namespace {

// The test parameter that picks a client. makeClient, firstEvent and clientName each switch over
// it, so a new value needs a case in all three and an entry in kClients.
enum class Client { Anthropic, Completions, Responses, Gemini };

// `origin` comes without a trailing slash. The clients expect different kinds of URL: Anthropic
// and Completions get the complete endpoint, Responses a base path, and Gemini a prefix that ends
// in a slash.
std::unique_ptr<LLMProviderService> makeClient(Client kind, const QString &origin, ClientOptions options)
{
    switch (kind) {
    case Client::Anthropic:
        return std::make_unique<AnthropicProvider>("k", QUrl(origin + "/v1/messages"), QMap<QString, QString>{}, options);
    case Client::Completions:
        return std::make_unique<OpenAIProvider>("k", QUrl(origin + "/v1/chat/completions"), QMap<QString, QString>{}, options);
    case Client::Responses:
        return std::make_unique<OpenAIResponsesProvider>("k", QUrl(origin + "/backend-api"), QMap<QString, QString>{}, options);
    case Client::Gemini:
        return std::make_unique<GoogleProvider>("k", QUrl(origin + "/v1beta/models/"), QMap<QString, QString>{}, options);
    }
    // Reached only by a value outside the enum. With no default case, the compiler can warn when
    // an enumerator is not handled.
    return nullptr;
}

// One event each client understands and turns into a delta "x".
QByteArray firstEvent(Client kind)
{
    switch (kind) {
    case Client::Anthropic:
        // A raw string takes no escapes, so the newlines come from an ordinary literal joined to
        // it. The blank line they make closes the event.
        return R"(data: {"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":"x"}})"
               "\n\n";
    case Client::Completions:
        return R"(data: {"choices":[{"index":0,"delta":{"content":"x"}}]})"
               "\n\n";
    case Client::Responses:
        return R"(data: {"type":"response.output_text.delta","delta":"x"})"
               "\n\n";
    case Client::Gemini:
        return R"(data: {"candidates":[{"content":{"parts":[{"text":"x"}]}}]})"
               "\n\n";
    }
    return {};
}

// Goes into the generated test names, which may hold only letters, digits and underscores.
std::string clientName(Client kind)
{
    switch (kind) {
    case Client::Anthropic: return "Anthropic";
    case Client::Completions: return "Completions";
    case Client::Responses: return "Responses";
    case Client::Gemini: return "Gemini";
    }
    return {};
}

// The suites over all clients take their parameters from here; StreamFailure pairs these four with
// the ten bad inputs, giving 40 tests.
const std::vector<Client> kClients{Client::Anthropic, Client::Completions, Client::Responses, Client::Gemini};

struct BadInput
{
    const char *name;
    // The response, given the client's first event.
    std::function<ReplayServer::Response(const QByteArray &firstEvent)> response;
    // Compared as a whole with the error received, so its kind, text and status must all match.
    LLMProviderError error;
    // True where the client's first event arrives intact before the failure: the test then expects
    // exactly one chunk, and otherwise none.
    bool yieldsFirstEvent = false;
};

// Changes and returns its own copy, so a scripted response can be finished inside the lambdas
// below.
ReplayServer::Response ending(ReplayServer::Response r, ReplayServer::Response::Ending e)
{
    r.ending = e;
    return r;
}

// Each entry holds for all four clients, so the expected texts must not depend on the provider.
// Offsets in JSON errors count from the start of the payload, after "data: ": in {"type": oops}
// the "o" is at offset 9.
const std::vector<BadInput> kBadInputs{
    {"MalformedJSON",
     [](const QByteArray &) { return ReplayServer::Response::sse({"data: {\"type\": oops}\n\n"}); },
     LLMProviderError::decodingError("an event is not valid JSON (illegal number at offset 9)")},
    {"UnknownEventTypesOnly",
     [](const QByteArray &) {
         // Both events are valid JSON, but no client knows them. As nothing was understood, the
         // error is about the format; after one understood event, a missing end is reported as a
         // cut instead, as StreamEndsEarly checks.
         return ReplayServer::Response::sse({"event: mystery\ndata: {\"type\":\"mystery.event\"}\n\n", "data: {\"foo\":1}\n\n"});
     },
     LLMProviderError::decodingError("the response is not an event stream this client understands")},
    {"PlainJSONBody",
     [](const QByteArray &) { return ReplayServer::Response::body(200, R"({"id":"x","object":"chat.completion"})"); },
     LLMProviderError::decodingError("the response is not an event stream this client understands")},
    {"HTMLPageWithStatus200",
     [](const QByteArray &) {
         // The status says success, so only the content shows that this is no event stream.
         return ReplayServer::Response::body(200, "<!DOCTYPE html><html><title>Sign in</title></html>", "text/html");
     },
     LLMProviderError::decodingError("the server sent a web page instead of an event stream")},
    {"HTMLErrorPage",
     [](const QByteArray &) {
         // Here the status decides the kind of error, and the page contributes only its title, so
         // no markup reaches the user.
         return ReplayServer::Response::body(503, "<html><head><title>503 Service Temporarily Unavailable</title></head></html>",
                                             "text/html; charset=utf-8");
     },
     LLMProviderError::invalidResponse(503, "503 Service Temporarily Unavailable")},
    {"EmptyBodyWithStatus200",
     [](const QByteArray &) { return ReplayServer::Response::body(200, "", "text/event-stream"); },
     LLMProviderError::decodingError("the server sent an empty response")},
    // Reset inside the second event. (Qt can report a reset that falls
    // exactly between two events of a chunked body as a clean end, which no
    // reader can tell from the real one.)
    {"ConnectionReset",
     [](const QByteArray &first) {
         // The first event is whole and yields its delta. The second stops after 20 bytes, for
         // Gemini at data: {"candidates": and so in the middle of a line.
         return ending(ReplayServer::Response::sse({first, first.left(20)}), ReplayServer::Response::Ending::Reset);
     },
     LLMProviderError::cutOff("the server closed the connection before the response was complete"), true},
    {"NeverAnswers", [](const QByteArray &) { return ReplayServer::Response::noAnswer(); },
     LLMProviderError::networkError("The request timed out")},
    {"StallsMidStream",
     [](const QByteArray &first) {
         // The connection stays open without sending more, so only the client's time-out can end
         // the stream. That is a network error and not a cut, even though a chunk has been
         // delivered.
         return ending(ReplayServer::Response::sse({first}), ReplayServer::Response::Ending::Stall);
     },
     LLMProviderError::networkError("The request timed out"), true},
    {"OversizedEventWithoutLineEnd",
     [](const QByteArray &) {
         // Opens a JSON string that is never closed, on a line that never ends, so no event can be
         // completed.
         QList<QByteArray> chunks{"data: {\"text\":\""};
         const QByteArray block(64 * 1024, 'a');
         // The opening is 15 bytes and 16 blocks are exactly 1 MiB, so the line passes the cap
         // within the 16th block, well before the script runs out.
         for (int i = 0; i < 48; ++i) // 3 MiB against a 1 MiB cap
             chunks.append(block);
         // Stalling leaves only the cap or the time-out to end the stream, and their errors
         // differ, so the expected text proves that the cap did it.
         return ending(ReplayServer::Response::sse(chunks), ReplayServer::Response::Ending::Stall);
     },
     LLMProviderError::decodingError("an event is larger than the 1 MiB limit")},
};

class StreamFailure : public ::testing::TestWithParam<std::tuple<Client, BadInput>> {};

TEST_P(StreamFailure, EndsWithATypedError)
{
    const auto &[kind, bad] = GetParam();
    ReplayServer server;
    // The script is built here because some inputs begin with an event in this client's own
    // format.
    server.enqueue(bad.response(firstEvent(kind)));
    ClientOptions options = vesk::test::testOptions(400);
    // The oversized case expects "1 MiB" in its text, so this cap and that text must change
    // together.
    options.maxEventBytes = 1024 * 1024;
    auto client = makeClient(kind, server.origin(), options);
    const auto drained = vesk::test::drain(client->sendMessage({LLMMessage(LLMMessage::Role::User, "q")}, "m", std::nullopt, 10));
    // The error is dereferenced below, so the test has to stop here if there is none.
    ASSERT_TRUE(drained.error) << "the stream ended without an error";
    EXPECT_EQ(*drained.error, bad.error);
    // Chunks delivered before the failure are kept, and the failure itself must not add one.
    EXPECT_EQ(drained.chunks.size(), bad.yieldsFirstEvent ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(AllClients, StreamFailure, ::testing::Combine(::testing::ValuesIn(kClients), ::testing::ValuesIn(kBadInputs)),
                         [](const auto &info) {
                             // Gives names such as Anthropic_MalformedJSON, so a failing pair can
                             // be run on its own.
                             return clientName(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
                         });

// A body that ends after an answer's first event, cleanly or at a garbled
// chunk size (which Qt takes for the end of the body, without an error). The
// formats that always close an answer with an end event (Anthropic's stop,
// Responses' "response.completed") report the cut; for the other two,
// whose compatible servers differ on how they end, that is a normal end.
struct EarlyEnd
{
    const char *name;
    // Complete closes the chunked body properly, while CorruptChunkSize puts an invalid size after
    // the event.
    ReplayServer::Response::Ending ending;
};

class StreamEndsEarly : public ::testing::TestWithParam<std::tuple<Client, EarlyEnd>> {};

// Each client must hand over the delta it received and then fail with the same error, whichever
// way the body ended.
TEST_P(StreamEndsEarly, IsACutWhereTheFormatAlwaysEndsWithAnEvent)
{
    const auto &[kind, early] = GetParam();
    ReplayServer server;
    server.enqueue(ending(ReplayServer::Response::sse({firstEvent(kind)}), early.ending));
    auto client = makeClient(kind, server.origin(), vesk::test::testOptions());
    const auto drained = vesk::test::drain(client->sendMessage({LLMMessage(LLMMessage::Role::User, "q")}, "m", std::nullopt, 10));
    EXPECT_EQ(drained.chunks, QList<StreamChunk>{StreamChunk::delta("x")});
    // Every format ends an answer with its own end event ("message_stop",
    // "response.completed", a finish reason, "[DONE]"): without it the
    // answer is cut off, and says so.
    EXPECT_EQ(drained.error, LLMProviderError::cutOff("the stream ended without the provider's end of answer"));
    // The comparison above also works on an empty optional, but the next line dereferences it.
    ASSERT_TRUE(drained.error);
    // A cut answer may succeed when asked for again, so callers must be told that a retry makes
    // sense.
    EXPECT_TRUE(drained.error->isRetryable());
}

INSTANTIATE_TEST_SUITE_P(AllClients, StreamEndsEarly,
                         ::testing::Combine(::testing::ValuesIn(kClients),
                                            ::testing::Values(EarlyEnd{"BodyEndsCleanly", ReplayServer::Response::Ending::Complete},
                                                              EarlyEnd{"GarbledChunkSize",
                                                                       ReplayServer::Response::Ending::CorruptChunkSize})),
                         [](const auto &info) {
                             return clientName(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
                         });

// A zlib stream ("Content-Encoding: deflate") whose first block holds
// `payload` as stored bytes, so it decodes as soon as it arrives.
QByteArray storedDeflateBlock(const QByteArray &payload)
{
    // The length field of a stored block has 16 bits, so the payload must not exceed 65535 bytes;
    // a longer one would be announced with a wrong length.
    const auto length = quint16(payload.size());
    QByteArray out = QByteArray::fromHex("7801"); // zlib header: deflate, no dictionary
    out += char(0x00);                            // not the last block, stored
    // The length goes low byte first, followed by its complement in the same order, which the
    // decoder checks. For 80 bytes that is 50 00 af ff.
    out += char(length & 0xff);
    out += char(length >> 8);
    out += char(~length & 0xff);
    out += char((~length >> 8) & 0xff);
    // No final block or checksum follows: the stream is left open for the chunk that breaks it.
    return out + payload;
}

// Reads the stream to its end or its error and lets the server go on only after a chunk has been
// read. `stream` is taken by value and lives in the coroutine; `server` is only borrowed and must
// outlive the task.
QCoro::Task<vesk::test::Drained> readThenRelease(QCoro::AsyncGenerator<StreamChunk> stream, ReplayServer *server)
{
    vesk::test::Drained out;
    try {
        auto it = co_await stream.begin();
        while (it != stream.end()) {
            out.chunks.append(*it);
            // Released only now, so the broken bytes cannot arrive together with the first event
            // and spoil it before it is read.
            server->releaseAll();
            // The failure of the transfer surfaces here, as an exception thrown out of the wait.
            co_await ++it;
        }
    } catch (const LLMProviderError &e) {
        // The chunks read before the throw stay in `out`, so a test can check both. Exceptions of
        // other types pass through to the caller.
        out.error = e;
    }
    co_return out;
}

class StreamTransferError : public ::testing::TestWithParam<Client> {};

// Once the head has come, a failure of the transfer is always an error, also
// one Qt files among the content errors (a body that does not decompress):
// the answer so far is not a whole answer, whatever the format's rule for a
// body that just ends.
TEST_P(StreamTransferError, AfterTheHeadIsAlwaysAnError)
{
    ReplayServer server;
    // The first chunk decodes to a whole event. The second starts a new block with 0x07, binary
    // 111: the lowest bit marks the last block and the other two give type 3, which deflate
    // reserves, so decoding must fail there.
    auto response = ReplayServer::Response::sse({storedDeflateBlock(firstEvent(GetParam())),
                                                 QByteArray(1, char(0x07)) + "not deflate"}); // a reserved block type
    // Makes Qt decompress the body itself, so the bad block appears as a failure of the reply and
    // not as garbled event text.
    response.headers.append(ReplayServer::Header("Content-Encoding", "deflate"));
    response.stepwise = true;
    server.enqueue(response);
    // Lets out only the first chunk; readThenRelease lets the second go.
    server.release(1);
    auto client = makeClient(GetParam(), server.origin(), vesk::test::testOptions());
    // waitFor runs an event loop until the task is done, so the locals passed by pointer stay
    // alive throughout.
    const auto drained = QCoro::waitFor(readThenRelease(client->sendMessage({}, "m", std::nullopt, 10), &server));
    EXPECT_EQ(drained.chunks, QList<StreamChunk>{StreamChunk::delta("x")});
    EXPECT_EQ(drained.error, LLMProviderError::cutOff("the server sent a malformed response"));
}

INSTANTIATE_TEST_SUITE_P(AllClients, StreamTransferError, ::testing::ValuesIn(kClients),
                         [](const auto &info) { return clientName(info.param); });

// The parameter is only the client; each test below sets up its own way for the stream to stop.
class StreamStop : public ::testing::TestWithParam<Client> {};

TEST_P(StreamStop, RefusedConnectionIsANetworkError)
{
    // Port 0 lets the system choose a free port. Once the probe is closed nothing listens there,
    // so a connection is refused at once instead of timing out.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    // The port must be read before close(), after which serverPort() returns 0.
    const QString origin = QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort());
    probe.close();
    auto client = makeClient(GetParam(), origin, vesk::test::testOptions());
    const auto drained = vesk::test::drain(client->sendMessage({}, "m", std::nullopt, 10));
    EXPECT_EQ(drained.error, LLMProviderError::networkError("Connection refused"));
}

// Cancels from within the read loop, as soon as a chunk has been taken. The token is borrowed and
// must outlive the task.
QCoro::Task<vesk::test::Drained> readThenCancel(QCoro::AsyncGenerator<StreamChunk> stream, vesk::net::CancellationToken *token)
{
    vesk::test::Drained out;
    try {
        auto it = co_await stream.begin();
        while (it != stream.end()) {
            out.chunks.append(*it);
            token->cancel();
            // With the token already cancelled, this wait has to throw instead of waiting for the
            // next event.
            co_await ++it;
        }
    } catch (const LLMProviderError &e) {
        out.error = e;
    }
    co_return out;
}

TEST_P(StreamStop, CancellingMidStreamEndsItWithCancelled)
{
    ReplayServer server;
    // Only the first of the three events is released, so the stream still has more to come when it
    // is cancelled.
    auto response = ReplayServer::Response::sse({firstEvent(GetParam()), firstEvent(GetParam()), firstEvent(GetParam())});
    response.stepwise = true;
    server.enqueue(response);
    server.release(1);
    vesk::net::CancellationToken token;
    auto client = makeClient(GetParam(), server.origin(), vesk::test::testOptions());
    ChatRequest request;
    request.model = "m";
    // The request holds a plain pointer. The token is declared before the client, so it is
    // destroyed after it.
    request.cancellation = &token;
    const auto drained = QCoro::waitFor(readThenCancel(client->sendMessage(request), &token));
    // Exactly one chunk: nothing may be yielded once the token is cancelled.
    EXPECT_EQ(drained.chunks.size(), 1);
    EXPECT_EQ(drained.error, LLMProviderError::cancelled());
    server.releaseAll(); // too late: the client has gone
    // Cancelling must also close the connection, not just end the generator. The server notices
    // that a little later, hence the wait.
    EXPECT_TRUE(vesk::test::waitUntil([&] { return server.openConnections() == 0; }));
}

TEST_P(StreamStop, DroppingAfterTheFirstChunkClosesTheConnection)
{
    ReplayServer server;
    auto response = ReplayServer::Response::sse({firstEvent(GetParam()), firstEvent(GetParam())});
    response.stepwise = true;
    server.enqueue(response);
    server.release(1);
    auto client = makeClient(GetParam(), server.origin(), vesk::test::testOptions());
    // The last argument ends the reading after one chunk, and the generator is dropped while the
    // response is still unfinished.
    const auto drained = vesk::test::drain(client->sendMessage({}, "m", std::nullopt, 10), 1);
    EXPECT_EQ(drained.chunks, QList<StreamChunk>{StreamChunk::delta("x")});
    // Stopping early is the reader's own choice, so it is not reported as an error.
    EXPECT_FALSE(drained.error);
    EXPECT_TRUE(vesk::test::waitUntil([&] { return server.openConnections() == 0; }));
    // The second event was never released, so one write is all the server made.
    EXPECT_EQ(server.chunkWriteTimes().size(), 1);
}

// Deletes the manager while the stream is suspended. It must be called with a heap-allocated
// manager that nobody else deletes.
QCoro::Task<vesk::test::Drained> readThenDelete(QCoro::AsyncGenerator<StreamChunk> stream, QNetworkAccessManager *nam)
{
    vesk::test::Drained out;
    try {
        auto it = co_await stream.begin();
        while (it != stream.end()) {
            // The test releases a single chunk, so this loop body runs once and the manager is
            // deleted once.
            out.chunks.append(*it);
            // While the stream waits for more, the manager goes, taking its
            // replies with it.
            QTimer::singleShot(0, nam, [nam] { delete nam; });
            // The zero timer can fire only when this wait gives control back to the event loop, so
            // the reply disappears under a suspended read.
            co_await ++it;
        }
    } catch (const LLMProviderError &e) {
        out.error = e;
    }
    co_return out;
}

TEST_P(StreamStop, ManagerGoingAwayMidStreamIsANetworkError)
{
    ReplayServer server;
    auto response = ReplayServer::Response::sse({firstEvent(GetParam()), firstEvent(GetParam())});
    response.stepwise = true;
    server.enqueue(response);
    server.release(1);
    // A plain pointer because readThenDelete deletes it; an owner here would delete it a second
    // time.
    auto *nam = new QNetworkAccessManager;
    ClientOptions options = vesk::test::testOptions();
    options.network = nam;
    auto client = makeClient(GetParam(), server.origin(), options);
    const auto drained = QCoro::waitFor(readThenDelete(client->sendMessage({}, "m", std::nullopt, 10), nam));
    EXPECT_EQ(drained.chunks.size(), 1);
    // The answer had already begun, so this is reported as a cut and not as a failure to connect.
    EXPECT_EQ(drained.error, LLMProviderError::cutOff("the network connection was shut down"));
}

// The request carries the credential in its headers (or, for Gemini, its
// URL): a redirect to another origin must not take it there.
TEST_P(StreamStop, RedirectToAnotherOriginIsNotFollowed)
{
    // A second server on its own port, and therefore another origin. It has an answer ready, so a
    // followed redirect would show up as a chunk and as a recorded request.
    ReplayServer elsewhere;
    elsewhere.enqueue(ReplayServer::Response::sse({firstEvent(GetParam())}));
    ReplayServer server;
    // A 307 keeps the method and the body, so following it would send the whole POST again.
    auto redirect = ReplayServer::Response::body(307, "", "text/plain");
    redirect.headers.append({"Location", elsewhere.url("/collect").toEncoded()});
    server.enqueue(redirect);
    auto client = makeClient(GetParam(), server.origin(), vesk::test::testOptions());
    const auto drained = vesk::test::drain(client->sendMessage({}, "m", std::nullopt, 10));
    ASSERT_TRUE(drained.error);
    EXPECT_EQ(drained.error->code(), LLMProviderError::Code::InvalidResponse);
    // The redirect itself becomes the error, with its status kept.
    EXPECT_EQ(drained.error->status(), 307);
    EXPECT_TRUE(drained.chunks.isEmpty());
    EXPECT_EQ(server.requestCount(), 1);
    EXPECT_EQ(elsewhere.requestCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(AllClients, StreamStop, ::testing::ValuesIn(kClients),
                         [](const auto &info) { return clientName(info.param); });

} // namespace

// What the user reads when the service refuses: its own message, whole,
// and when to try again if it said so. The bodies are the services' own
// (Anthropic "Errors", OpenAI "Error codes", Gemini "Troubleshooting").
struct StatusTextCase
{
    const char *name;
    Client client;
    int status;
    QByteArray body;
    QByteArray retryAfter; // empty: no header
    // The complete text shown, with the "API error" prefix and, where a wait was given, the
    // sentence about it.
    QString expected;
    bool retryable;
};

class ProviderStatusText : public ::testing::TestWithParam<StatusTextCase> {};

TEST_P(ProviderStatusText, IsTheServicesOwnMessage)
{
    const StatusTextCase &c = GetParam();
    ReplayServer server;
    ReplayServer::Response response = ReplayServer::Response::body(c.status, c.body);
    // Without a value the header is left out altogether, which is not the same as sending it
    // empty.
    if (!c.retryAfter.isEmpty())
        response.headers.append({"Retry-After", c.retryAfter});
    server.enqueue(response);
    auto client = makeClient(c.client, server.origin(), vesk::test::testOptions());
    const auto drained = vesk::test::drain(client->sendMessage({LLMMessage(LLMMessage::Role::User, "q")}, "m", std::nullopt, 10));
    ASSERT_TRUE(drained.error);
    EXPECT_EQ(drained.error->userMessage(), c.expected);
    EXPECT_EQ(drained.error->isRetryable(), c.retryable);
}

// Shared by two cases that differ only in the Retry-After header, so the added sentence is the
// only difference in their texts.
const QByteArray kAnthropicRateLimit =
    R"({"type":"error","error":{"type":"rate_limit_error","message":"This request would exceed the rate limit for your organization of 50,000 input tokens per minute. For details, refer to: https://docs.claude.com/en/api/rate-limits. You can see the response headers for current usage. Please reduce the prompt length or the maximum tokens requested, or try again later."},"request_id":"req_011CW1"})";
// The message of the body above without its JSON wrapping; the two must be changed together.
const QString kAnthropicRateLimitText = QStringLiteral(
    "This request would exceed the rate limit for your organization of 50,000 input tokens per minute. For details, refer to: "
    "https://docs.claude.com/en/api/rate-limits. You can see the response headers for current usage. Please reduce the prompt "
    "length or the maximum tokens requested, or try again later.");

// The wait is put into readable units: "30" becomes 30 seconds and "600" becomes 10 minutes. It is
// added even where the service's message already advises trying later. The 429, 500 and 503 cases
// are retryable, the 400 cases are not. One Gemini body is a list around the error object, and its
// message must be found all the same.
INSTANTIATE_TEST_SUITE_P(
    Services, ProviderStatusText,
    ::testing::Values(
        StatusTextCase{"RateLimitWithRetryAfter", Client::Anthropic, 429, kAnthropicRateLimit, "30",
                      QStringLiteral("API error 429: ") + kAnthropicRateLimitText + QStringLiteral(" Try again in 30 seconds."), true},
        StatusTextCase{"RateLimitWithoutRetryAfter", Client::Anthropic, 429, kAnthropicRateLimit, {},
                      QStringLiteral("API error 429: ") + kAnthropicRateLimitText, true},
        StatusTextCase{"RateLimitRetryInMinutes", Client::Completions, 429,
                      R"({"error":{"message":"Rate limit reached for gpt-5.4 in organization org-x on tokens per min (TPM): Limit 30000, Used 29000, Requested 2000","type":"tokens","param":null,"code":"rate_limit_exceeded"}})",
                      "600",
                      QStringLiteral("API error 429: Rate limit reached for gpt-5.4 in organization org-x on tokens per min (TPM): "
                                     "Limit 30000, Used 29000, Requested 2000. Try again in 10 minutes."),
                      true},
        StatusTextCase{"ServerError", Client::Completions, 500,
                      R"({"error":{"message":"The server had an error while processing your request. Sorry about that!","type":"server_error","param":null,"code":null}})",
                      {}, QStringLiteral("API error 500: The server had an error while processing your request. Sorry about that!"), true},
        StatusTextCase{"GeminiListBody", Client::Gemini, 400,
                      R"([{"error":{"code":400,"message":"API key not valid. Please pass a valid API key.","status":"INVALID_ARGUMENT"}}])",
                      {}, QStringLiteral("API error 400: API key not valid. Please pass a valid API key."), false},
        StatusTextCase{"GeminiOverloadedWithRetry", Client::Gemini, 503,
                      R"({"error":{"code":503,"message":"The model is overloaded. Please try again later.","status":"UNAVAILABLE"}})",
                      "5", QStringLiteral("API error 503: The model is overloaded. Please try again later. Try again in 5 seconds."), true},
        StatusTextCase{"ResponsesDetail", Client::Responses, 400, R"({"detail":"Unsupported model"})", {},
                      QStringLiteral("API error 400: Unsupported model"), false},
        // A long message is shown whole, not cut at some length.
        StatusTextCase{"LongMessageWhole", Client::Anthropic, 400,
                      R"({"type":"error","error":{"type":"invalid_request_error","message":")" + QByteArray(3000, 'a') + R"("}})", {},
                      QStringLiteral("API error 400: ") + QString(3000, u'a'), false}),
    [](const auto &info) { return std::string(info.param.name); });

// Retry-After comes as seconds or as an HTTP date (RFC 9110 "Retry-After").
struct RetryAfterCase
{
    const char *name;
    // A function and not a value, so a date is computed when the test runs. Computed at
    // registration, it could be many seconds old by then.
    QByteArray (*value)();
    std::optional<qint64> atLeast; // nothing: no wait is read from it
    // Read only when atLeast is set; the rows without a wait put 0 here.
    qint64 atMost;
};

// The C locale gives English day and month names on any system, as HTTP dates require. GMT is
// quoted in the formats and so copied as plain text, which is right because the time is taken in
// UTC.
static QByteArray dateFromNow(qint64 seconds, const char *format)
{
    return QLocale::c().toString(QDateTime::currentDateTimeUtc().addSecs(seconds), QString::fromLatin1(format)).toLatin1();
}
static QByteArray httpDateFromNow(qint64 seconds) { return dateFromNow(seconds, "ddd, dd MMM yyyy HH:mm:ss 'GMT'"); }

class RetryAfterValue : public ::testing::TestWithParam<RetryAfterCase> {};

TEST_P(RetryAfterValue, IsReadAsAWait)
{
    const RetryAfterCase &c = GetParam();
    const std::optional<qint64> wait = retryAfterSeconds(c.value());
    if (!c.atLeast) {
        // The streamed *wait is evaluated only if the check fails, which means only when there is
        // a value.
        EXPECT_FALSE(wait.has_value()) << *wait;
        return;
    }
    ASSERT_TRUE(wait.has_value());
    // A range, because the date carries whole seconds and time passes before it is read: one made
    // for 3600 seconds ahead may give 3599. Ten seconds of slack cover a slow run.
    EXPECT_GE(*wait, *c.atLeast);
    EXPECT_LE(*wait, c.atMost);
}

// A date that has passed means a wait of 0, so try now, while a negative number is not a valid
// value and gives no wait. The RFC 850 form has a two-digit year, so its century must be worked
// out, and the asctime form names no zone and must be read as UTC.
INSTANTIATE_TEST_SUITE_P(
    HeaderForms, RetryAfterValue,
    ::testing::Values(RetryAfterCase{"Seconds", [] { return QByteArray("120"); }, 120, 120},
                      RetryAfterCase{"SecondsWithSpaces", [] { return QByteArray(" 7 "); }, 7, 7},
                      RetryAfterCase{"HttpDateAnHourAhead", [] { return httpDateFromNow(3600); }, 3590, 3600},
                      RetryAfterCase{"ObsoleteRfc850Date",
                                     [] { return dateFromNow(3600, "dddd, dd-MMM-yy HH:mm:ss 'GMT'"); }, 3590, 3600},
                      RetryAfterCase{"ObsoleteAsctimeDate", [] { return dateFromNow(3600, "ddd MMM d HH:mm:ss yyyy"); }, 3590,
                                     3600},
                      RetryAfterCase{"HttpDatePassedIsNow", [] { return httpDateFromNow(-600); }, 0, 0},
                      RetryAfterCase{"NegativeSeconds", [] { return QByteArray("-5"); }, std::nullopt, 0},
                      RetryAfterCase{"Words", [] { return QByteArray("soon"); }, std::nullopt, 0},
                      RetryAfterCase{"Empty", [] { return QByteArray(); }, std::nullopt, 0}),
    [](const auto &info) { return std::string(info.param.name); });
