// The whole-reply exchange against a ReplayServer: the size cap, redirects
// that stay where they were sent, failed transfers and the reply headers.
#include "VeskAI/AwaitTask.h"
#include "platform/net/CancellationToken.h"
#include "platform/net/HttpExchange.h"
#include "support/ReplayServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>

namespace http_exchange_test_suite {

using vesk::net::HttpExchange;
using vesk::test::ReplayServer;
using namespace std::chrono_literals;

// Sends requests to a local ReplayServer and checks how each exchange ends: with a response, too
// large, as a transport error or cancelled. Replies are queued before the request that uses them
// and are handed out in order, one per request. This helper fills in the arguments most tests
// share and waits for the result, while the cancellation test starts its task itself so that it
// can act while the task runs. A separate table checks which host names count as this computer.
vesk::test::Awaited<HttpExchange> exchange(const QUrl &url, qsizetype maxBodyBytes = HttpExchange::kDefaultMaxBodyBytes,
                                           HttpExchange::Redirects redirects = HttpExchange::Redirects::Returned,
                                           std::chrono::milliseconds timeout = 5000ms)
{
    return vesk::test::awaitTask(HttpExchange::send(url, {{"X-Key", "secret"}}, true, "body", timeout, nullptr, {},
                                                    maxBodyBytes, redirects));
}

TEST(HttpExchange, AReplyUpToTheCapIsReadWholeAndOnePastItIsStopped)
{
    ReplayServer server;
    // The two replies sit on either side of the limit: 1024 bytes must pass a cap of 1024, and
    // 1025 must not.
    server.enqueue(ReplayServer::Response::body(200, QByteArray(1024, 'a'), "Audio/PCM; rate=24000"));
    server.enqueue(ReplayServer::Response::body(200, QByteArray(1025, 'a')));
    const auto atCap = exchange(server.url("/speech"), 1024);
    // The result is tested before it is used, because the lines below read through it and a
    // missing one has to end the test here.
    ASSERT_TRUE(atCap.value);
    EXPECT_EQ(atCap.value->outcome, HttpExchange::Outcome::Response);
    EXPECT_EQ(atCap.value->body.size(), 1024);
    EXPECT_EQ(atCap.value->header("content-type"), "Audio/PCM; rate=24000") << "looked up case-insensitively";
    const auto pastCap = exchange(server.url("/speech"), 1024);
    ASSERT_TRUE(pastCap.value);
    EXPECT_EQ(pastCap.value->outcome, HttpExchange::Outcome::TooLarge);
    // The bytes that did arrive are dropped, so a caller cannot take a cut body for a full one.
    EXPECT_TRUE(pastCap.value->body.isEmpty());
    EXPECT_EQ(pastCap.value->errorText, "The response is larger than the 1024 bytes limit");
}

TEST(HttpExchange, ARedirectComesBackUnlessFollowingIsAskedFor)
{
    // A second server makes the redirect lead to a different origin, and its request count shows
    // whether anything was sent there.
    ReplayServer elsewhere;
    elsewhere.enqueue(ReplayServer::Response::body(200, "moved here"));
    ReplayServer server;
    // Two redirects are queued because the same address is requested twice, first with redirects
    // returned and then with them followed.
    for (int i = 0; i < 2; ++i) {
        ReplayServer::Response redirect = ReplayServer::Response::body(302, QByteArray(), "text/plain");
        redirect.headers.append({"Location", elsewhere.url("/collect").toEncoded()});
        server.enqueue(redirect);
    }
    const auto returned = exchange(server.url("/v1/asr"));
    ASSERT_TRUE(returned.value);
    EXPECT_EQ(returned.value->outcome, HttpExchange::Outcome::Response);
    EXPECT_EQ(returned.value->status, 302);
    EXPECT_EQ(elsewhere.requestCount(), 0) << "the header with the key went nowhere else";

    const auto followed = exchange(server.url("/v1/asr"), HttpExchange::kDefaultMaxBodyBytes,
                                   HttpExchange::Redirects::Followed);
    ASSERT_TRUE(followed.value);
    EXPECT_EQ(followed.value->status, 200);
    EXPECT_EQ(followed.value->body, "moved here");
    EXPECT_EQ(elsewhere.requestCount(), 1);
}

TEST(HttpExchange, ABrokenOrSilentTransferIsATransportError)
{
    ReplayServer server;
    // The status 200 and part of the body are sent before the connection is reset, so a good
    // status alone must not make this a response.
    server.enqueue(ReplayServer::Response::brokenAfter(200, "partial", ReplayServer::Response::Ending::Reset));
    server.enqueue(ReplayServer::Response::noAnswer());
    const auto reset = exchange(server.url("/a"));
    ASSERT_TRUE(reset.value);
    EXPECT_EQ(reset.value->outcome, HttpExchange::Outcome::TransportError);
    EXPECT_TRUE(reset.value->body.isEmpty()) << "a cut body is never a response";
    // The server accepts the request and stays silent, so the timeout has to end it. 200 ms
    // replaces the helper's 5 seconds to keep the test short.
    const auto silent = exchange(server.url("/b"), HttpExchange::kDefaultMaxBodyBytes,
                                 HttpExchange::Redirects::Returned, 200ms);
    ASSERT_TRUE(silent.value);
    EXPECT_EQ(silent.value->outcome, HttpExchange::Outcome::TransportError);
    EXPECT_EQ(silent.value->errorText, "The request timed out") << "not \"cancelled\": nobody cancelled it";
}

TEST(HttpExchange, ACancelledTokenEndsTheExchangeAsCancelled)
{
    ReplayServer server;
    server.enqueue(ReplayServer::Response::noAnswer());
    // Declared before the running task, which is given its address, so the token is destroyed
    // after it.
    vesk::net::CancellationToken token;
    // The 10 second timeout is far longer than the test should take, which leaves the cancel as
    // the thing that ends the exchange.
    auto running = vesk::test::startTask(HttpExchange::send(server.url("/c"), {}, false, QByteArray(), 10s, nullptr,
                                                            &token));
    // Waits until the request has reached the server, so the cancel meets an exchange in flight
    // and not one still to be sent.
    ASSERT_TRUE(vesk::test::waitUntil([&server] { return server.requestCount() == 1; }));
    token.cancel();
    auto &done = running.wait();
    ASSERT_TRUE(done.value);
    EXPECT_EQ(done.value->outcome, HttpExchange::Outcome::Cancelled);
}

struct LoopbackCase
{
    const char *label;
    QString host;
    bool loopback;
};

// GoogleTest finds this by its name and signature and prints the label in a failure message in
// place of the raw bytes of the struct.
void PrintTo(const LoopbackCase &c, std::ostream *os)
{
    *os << c.label;
}

class LoopbackHostTest : public testing::TestWithParam<LoopbackCase>
{
};

TEST_P(LoopbackHostTest, OnlyThisComputer)
{
    EXPECT_EQ(vesk::net::isLoopbackHost(GetParam().host), GetParam().loopback);
}

INSTANTIATE_TEST_SUITE_P(Table, LoopbackHostTest,
                         testing::Values(LoopbackCase{"localhost", "localhost", true},
                                         LoopbackCase{"upperCaseLocalhost", "LOCALHOST", true},
                                         LoopbackCase{"underLocalhost", "speech.localhost", true},
                                         LoopbackCase{"ipv4", "127.0.0.1", true},
                                         LoopbackCase{"ipv4Range", "127.8.9.10", true},
                                         LoopbackCase{"ipv6", "::1", true},
                                         LoopbackCase{"lookalikeName", "127.0.0.1.example.com", false},
                                         LoopbackCase{"localhostSuffix", "notlocalhost", false},
                                         LoopbackCase{"lan", "192.168.1.5", false},
                                         LoopbackCase{"empty", "", false}),
                         [](const auto &info) { return std::string(info.param.label); });

} // namespace http_exchange_test_suite
