// The one-shot redirect listener on the loopback interface, driven by a
// raw client: what each request is answered, when the wait ends, requests
// split over several segments, the state check, time-out, cancellation and
// a taken port.
#include "VeskAI/EphemeralHTTPServer.h"

#include "AwaitTask.h"
#include "RawHttpClient.h"

#include <gtest/gtest.h>

#include <QTcpServer>

using namespace vesk::ai;
using vesk::test::RawHttpClient;
using Result = EphemeralHTTPServer::CallbackResult;

namespace {

// Matched as a whole: the table below expects 404 for the same path with a trailing slash.
const QString kPath = QStringLiteral("/auth/callback");

// Sends one request and collects the whole reply. The client's blocking socket lives on a thread
// of its own, so the listener can be served here during the wait. EXPECT rather than ASSERT,
// because a gtest ASSERT can't be used in a function that returns a value.
RawHttpClient::Result exchange(quint16 port, QList<QByteArray> pieces, int pauseMs = 0)
{
    RawHttpClient client(port, std::move(pieces), pauseMs);
    EXPECT_TRUE(vesk::test::waitUntil([&] { return client.done(); }, 15000));
    return client.result();
}

QByteArray errorBody(const char *message)
{
    return QByteArray("<html><body style=\"font-family:system-ui;text-align:center;padding-top:60px;\"><p>") + message
        + "</p></body></html>";
}

// One request and its outcome. In the table, message and delivered go in step: a null message
// comes with a result and a 200, an error text with nullopt and a listener that keeps waiting.
struct RequestCase
{
    const char *label;
    QByteArray request;
    QByteArray statusLine;
    const char *message; // error page text; null for the success page
    std::optional<Result> delivered;
};

class ListenerRequests : public ::testing::TestWithParam<RequestCase>
{
};

TEST_P(ListenerRequests, AnswerAndEndTheWaitOnlyForACode)
{
    const RequestCase &c = GetParam();
    EphemeralHTTPServer server(kPath);
    // Port 0 lets the system pick a free port, so serverPort() is of use only after the started
    // task has begun to listen.
    auto wait = vesk::test::startTask(server.waitForCallback(0, 30));
    ASSERT_TRUE(server.isListening());
    const quint16 port = server.serverPort();

    const auto reply = exchange(port, {c.request});
    ASSERT_TRUE(reply.connected);
    EXPECT_EQ(reply.statusLine(), c.statusLine);
    // An error reply is checked by status line and body, the success reply as a whole, headers
    // included.
    if (c.message)
        EXPECT_EQ(reply.body(), errorBody(c.message));
    else
        EXPECT_EQ(reply.reply, EphemeralHTTPServer::successReply());

    if (c.delivered) {
        const auto result = wait.wait();
        ASSERT_TRUE(result.value) << "wait did not end with a result";
        EXPECT_EQ(*result.value, *c.delivered);
        // The listener is gone: the next connection is refused.
        EXPECT_FALSE(exchange(port, {"GET / HTTP/1.1\r\n\r\n"}).connected);
    } else {
        // A refused request, such as a browser's call for /favicon.ico, must not end the wait. The
        // task is still pending here, so the test has to cancel it, and the outcome is the
        // cancellation, not an error from the earlier request.
        EXPECT_FALSE(wait.finished());
        EXPECT_TRUE(server.isListening());
        server.cancel();
        const auto result = wait.wait();
        EXPECT_EQ(result.errorAs<OAuthError>(), OAuthError::cancelled());
    }
}

// nullopt means the request had no state parameter, which is not equal to a state that is present
// but empty.
Result got(const char *code, std::optional<QString> state = std::nullopt)
{
    return Result{QString::fromUtf8(code), std::move(state)};
}

// A parameter counts only if it has an equals sign: code= delivers an empty code, while a bare
// code is answered as missing. Of two codes the last wins. Percent escapes are decoded but a plus
// sign stays a plus, so a%2Fb%20c+d becomes a/b c+d. The method is matched by case, hence 405 for
// get. A broken escape such as %zz makes the request malformed, not one without a code.
INSTANTIATE_TEST_SUITE_P(
    Requests, ListenerRequests,
    ::testing::Values(
        RequestCase{"codeAndState", "GET /auth/callback?code=abc&state=xyz HTTP/1.1\r\nHost: localhost\r\n\r\n",
                    "HTTP/1.1 200 OK", nullptr, got("abc", QStringLiteral("xyz"))},
        RequestCase{"codeOnly", "GET /auth/callback?code=abc HTTP/1.1\r\n\r\n", "HTTP/1.1 200 OK", nullptr, got("abc")},
        RequestCase{"emptyCode", "GET /auth/callback?code= HTTP/1.1\r\n\r\n", "HTTP/1.1 200 OK", nullptr, got("")},
        RequestCase{"laterCodeWins", "GET /auth/callback?code=one&code=two HTTP/1.1\r\n\r\n", "HTTP/1.1 200 OK",
                    nullptr, got("two")},
        RequestCase{"percentDecoded", "GET /auth/callback?code=a%2Fb%20c+d&state=s%3D1 HTTP/1.1\r\n\r\n",
                    "HTTP/1.1 200 OK", nullptr, got("a/b c+d", QStringLiteral("s=1"))},
        RequestCase{"refusedInBrowser", "GET /auth/callback?error=access_denied HTTP/1.1\r\n\r\n",
                    "HTTP/1.1 400 Bad Request", "Missing authorization code.", std::nullopt},
        RequestCase{"codeWithoutEquals", "GET /auth/callback?code HTTP/1.1\r\n\r\n", "HTTP/1.1 400 Bad Request",
                    "Missing authorization code.", std::nullopt},
        RequestCase{"noQuery", "GET /auth/callback HTTP/1.1\r\n\r\n", "HTTP/1.1 400 Bad Request",
                    "Missing authorization code.", std::nullopt},
        RequestCase{"lowerCaseMethod", "get /auth/callback?code=abc HTTP/1.1\r\n\r\n",
                    "HTTP/1.1 405 Method Not Allowed", "Only GET is supported.", std::nullopt},
        RequestCase{"post", "POST /auth/callback?code=abc HTTP/1.1\r\n\r\n", "HTTP/1.1 405 Method Not Allowed",
                    "Only GET is supported.", std::nullopt},
        RequestCase{"trailingSlash", "GET /auth/callback/?code=abc HTTP/1.1\r\n\r\n", "HTTP/1.1 404 Not Found",
                    "Not found.", std::nullopt},
        RequestCase{"favicon", "GET /favicon.ico HTTP/1.1\r\n\r\n", "HTTP/1.1 404 Not Found", "Not found.",
                    std::nullopt},
        RequestCase{"oneWord", "GET\r\n\r\n", "HTTP/1.1 400 Bad Request", "Malformed request.", std::nullopt},
        RequestCase{"noLine", "\r\n\r\n", "HTTP/1.1 400 Bad Request", "Malformed request.", std::nullopt},
        RequestCase{"badTarget", "GET /auth/callback?code=%zz HTTP/1.1\r\n\r\n", "HTTP/1.1 400 Bad Request",
                    "Malformed request.", std::nullopt}),
    [](const auto &info) { return std::string(info.param.label); });

// The bytes 0xff and 0xfe occur in no UTF-8 text. The expected answer is a closed connection with
// no bytes at all, not the 400 page, and the wait goes on until it is cancelled.
TEST(Listener, BytesThatAreNotUTF8CloseTheConnectionWithoutReply)
{
    EphemeralHTTPServer server(kPath);
    auto wait = vesk::test::startTask(server.waitForCallback(0, 30));
    const auto reply = exchange(server.serverPort(), {QByteArray("GET /auth/callback?code=\xff\xfe HTTP/1.1\r\n\r\n")});
    EXPECT_TRUE(reply.connected);
    EXPECT_TRUE(reply.reply.isEmpty());
    EXPECT_TRUE(server.isListening());
    server.cancel();
    EXPECT_TRUE(wait.wait().error);
}

TEST(Listener, ReadsARequestSplitAcrossSegments)
{
    EphemeralHTTPServer server(kPath);
    auto wait = vesk::test::startTask(server.waitForCallback(0, 30));
    // The cuts fall inside the path, inside the name state and before the closing blank line.
    // After the third piece the request line is complete, yet no reply may come during the 150 ms
    // pause: the listener has to wait for the blank line.
    const auto reply = exchange(server.serverPort(),
                                {"GET /auth/call", "back?code=split-code&sta", "te=s1 HTTP/1.1\r\nHost: localhost\r\n",
                                 "\r\n"},
                                150);
    EXPECT_FALSE(reply.answeredEarly);
    EXPECT_EQ(reply.statusLine(), "HTTP/1.1 200 OK");
    const auto result = wait.wait();
    ASSERT_TRUE(result.value);
    EXPECT_EQ(*result.value, got("split-code", QStringLiteral("s1")));
}

TEST(Listener, JudgesOnlyTheFirst8192Bytes)
{
    EphemeralHTTPServer server(kPath);
    auto wait = vesk::test::startTask(server.waitForCallback(0, 30));
    // The head is 24 bytes, so with a limit of 8192 the code is cut to 8192 - 24 = 8168 of its
    // 9000 letters. The HTTP version and the blank line lie beyond the limit, and the request is
    // still answered with 200.
    const QByteArray head = "GET /auth/callback?code=";
    const QByteArray request = head + QByteArray(9000, 'a') + " HTTP/1.1\r\n\r\n";
    const auto reply = exchange(server.serverPort(), {request});
    EXPECT_EQ(reply.statusLine(), "HTTP/1.1 200 OK");
    const auto result = wait.wait();
    ASSERT_TRUE(result.value);
    EXPECT_EQ(result.value->code.size(), EphemeralHTTPServer::MaxRequestBytes - head.size());
}

struct StateCase
{
    const char *label;
    QByteArray query;
    bool accepted;
};

class ListenerStateCheck : public ::testing::TestWithParam<StateCase>
{
};

TEST_P(ListenerStateCheck, SuccessPageOnlyForTheStateThatWasSent)
{
    // The second argument is the state to expect. The servers built without it accept a request
    // with some state or none, as the requests table shows.
    EphemeralHTTPServer server(kPath, QStringLiteral("STATE-1"));
    auto wait = vesk::test::startTask(server.waitForCallback(0, 30));
    const auto reply = exchange(server.serverPort(), {"GET /auth/callback?" + GetParam().query + " HTTP/1.1\r\n\r\n"});
    // Both outcomes end the wait, so no cancel is needed. A code with a wrong, empty or missing
    // state is final, unlike a request without a code, which leaves the listener up.
    const auto result = wait.wait();
    if (GetParam().accepted) {
        EXPECT_EQ(reply.statusLine(), "HTTP/1.1 200 OK");
        ASSERT_TRUE(result.value);
    } else {
        EXPECT_EQ(reply.statusLine(), "HTTP/1.1 400 Bad Request");
        EXPECT_EQ(reply.body(), errorBody("Invalid OAuth callback received."));
        EXPECT_EQ(result.errorAs<OAuthError>(), OAuthError::invalidCallback());
    }
}

INSTANTIATE_TEST_SUITE_P(States, ListenerStateCheck,
                         ::testing::Values(StateCase{"same", "code=c&state=STATE-1", true},
                                           StateCase{"foreign", "code=c&state=STATE-2", false},
                                           StateCase{"missing", "code=c", false},
                                           StateCase{"empty", "code=c&state=", false}),
                         [](const auto &info) { return std::string(info.param.label); });

TEST(Listener, ZeroTimeoutEndsWithTimeout)
{
    EphemeralHTTPServer server(kPath);
    // Zero is a time-out that is due at once, not a request to wait for ever.
    const auto result = vesk::test::awaitTask(server.waitForCallback(0, 0));
    EXPECT_EQ(result.errorAs<OAuthError>(), OAuthError::timeout());
    EXPECT_EQ(result.errorAs<OAuthError>()->userMessage(), QStringLiteral("OAuth callback timed out"));
    EXPECT_FALSE(server.isListening());
}

TEST(Listener, TakenPortEndsWithTheListenerError)
{
    // Stays open until the end of the test, so the port is taken when the listener asks for it.
    QTcpServer other;
    ASSERT_TRUE(other.listen(QHostAddress::LocalHost, 0));
    EphemeralHTTPServer server(kPath);
    const auto result = vesk::test::awaitTask(server.waitForCallback(other.serverPort(), 30));
    const auto error = result.errorAs<OAuthError>();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), OAuthError::Code::Network);
    EXPECT_FALSE(error->userMessage().isEmpty());
}

TEST(Listener, ManualResultEndsTheWaitOnceAndLaterOnesAreDropped)
{
    EphemeralHTTPServer server(kPath);
    auto wait = vesk::test::startTask(server.waitForCallback(0, 30));
    const quint16 port = server.serverPort();
    // The first result claims the wait. The second is refused with false, and the cancel after it
    // comes too late to replace the value.
    EXPECT_TRUE(server.provideManualResult(QStringLiteral("pasted"), std::nullopt));
    EXPECT_FALSE(server.provideManualResult(QStringLiteral("second"), std::nullopt));
    server.cancel();
    const auto result = wait.wait();
    ASSERT_TRUE(result.value);
    EXPECT_EQ(*result.value, got("pasted"));
    EXPECT_FALSE(exchange(port, {"GET / HTTP/1.1\r\n\r\n"}).connected);
}

TEST(Listener, AnswersOnTheIPv6LoopbackToo)
{
    QTcpServer probe;
    // The probe only finds out whether this machine has an IPv6 loopback, and is closed again
    // before the server starts.
    if (!probe.listen(QHostAddress::LocalHostIPv6, 0))
        GTEST_SKIP() << "no IPv6 loopback here";
    probe.close();
    EphemeralHTTPServer server(kPath);
    auto wait = vesk::test::startTask(server.waitForCallback(0, 30));
    // exchange() connects over IPv4, the client's default, so the client is built directly here.
    // One port number has to serve both address families.
    RawHttpClient client(server.serverPort(), {"GET /auth/callback?code=v6 HTTP/1.1\r\n\r\n"}, 0,
                         QHostAddress(QHostAddress::LocalHostIPv6));
    ASSERT_TRUE(vesk::test::waitUntil([&] { return client.done(); }, 15000));
    EXPECT_EQ(client.result().statusLine(), "HTTP/1.1 200 OK");
    const auto result = wait.wait();
    ASSERT_TRUE(result.value);
    EXPECT_EQ(result.value->code, QStringLiteral("v6"));
}

TEST(Listener, ParsesTheRequestLine)
{
    // Repeated spaces between the parts count as one. The path is decoded to "/a b", the second x
    // replaces the first, and y is left out because it has no equals sign.
    const auto r = EphemeralHTTPServer::parseRequest(QStringLiteral("GET  /a%20b?x=1&y&x=2  HTTP/1.1\r\n"));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->method, QStringLiteral("GET"));
    EXPECT_EQ(r->path, QStringLiteral("/a b"));
    ASSERT_TRUE(r->query);
    EXPECT_EQ(r->query->value(QStringLiteral("x")), QStringLiteral("2"));
    EXPECT_FALSE(r->query->contains(QStringLiteral("y")));
}

} // namespace
