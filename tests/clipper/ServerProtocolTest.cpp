// The receive rule, the router, the reply head, the peer check and the
// limits, against a real server with raw socket clients.
#include "ClipperTestSupport.h"

#include <algorithm>

#include "clipper/protocol/ClipperProtocol.h"

#include <QNetworkInterface>
#include <QTcpServer>

#include <sys/socket.h>

#include <gtest/gtest.h>

namespace server_protocol_test {

using namespace vesk;
using namespace clipper_test_support;

// Talks to a running server through raw loopback sockets and checks its replies, then tests the
// naming and address helpers without a socket. A table of single exchanges covers routing, body
// errors and the peer check; the socket tests after it decide when bytes are sent, to reach the
// waiting, cap and timeout rules. Pauses go through waitUntil, because the main thread's event
// loop has to keep turning for the server's library steps. A test that changes limits calls
// startServer again, since SetUp has already started a server with the default ones.
QByteArray head(int status, const char *phrase, qsizetype length)
{
    // Header order and spelling are part of the expectation, because the table test compares whole
    // heads as bytes. Refusals such as 403 carry the same Access-Control lines as successes.
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + phrase + "\r\nContent-Type: application/json\r\nContent-Length: "
           + QByteArray::number(length)
           + "\r\nAccess-Control-Allow-Origin: *\r\nAccess-Control-Allow-Methods: GET, POST, OPTIONS\r\n"
             "Access-Control-Allow-Headers: Content-Type\r\nConnection: close\r\n\r\n";
}

struct ExchangeCase
{
    const char *name;
    QByteArray request;
    int status;
    QByteArray body; // exact; empty: any body
    // A positive value makes exchange() write the request in pieces of that many bytes. With 1,
    // even the blank line that ends the head is spread over four writes, so the server has to find
    // it across reads.
    int segment = 0;
};

// Takes WithParamInterface rather than TestWithParam because ClipperFixture already brings the
// gtest base class, and a second one would be ambiguous. SetUp runs for each row, so a row meets a
// fresh server.
class RequestTableTest : public ClipperFixture, public ::testing::WithParamInterface<ExchangeCase>
{
};

TEST_P(RequestTableTest, AnswersWithTheExactHeadAndBody)
{
    const ExchangeCase &c = GetParam();
    const Reply reply = exchange(c.request, c.segment);
    // Stops here when the connection is still open, as the reply may then be incomplete and the
    // comparisons below would mean little.
    ASSERT_TRUE(reply.closed) << "every reply closes its connection";
    ASSERT_EQ(reply.status(), c.status) << reply.raw.toStdString();
    // Kept in a variable because head() receives a pointer into it. The phrase comes from the
    // server's own table, so a changed wording would not fail this test.
    const QByteArray phrase = clipper::reasonPhrase(c.status).toUtf8();
    // The expected Content-Length is the size of the body that really arrived, so a server that
    // announces another length fails here.
    EXPECT_EQ(reply.head(), head(c.status, phrase.constData(), reply.body().size()));
    if (!c.body.isEmpty())
        EXPECT_EQ(reply.body(), c.body);
    // A 204 has no body to parse, and the 413 row is already held to its exact text.
    if (c.status == 200 || c.status == 400 || c.status == 404 || c.status == 500 || c.status == 403)
        EXPECT_FALSE(reply.json().isNull()) << "the body is JSON";
}

// These are compared as text, not as parsed JSON, so key order and the absence of spaces matter.
const QByteArray kNotFound = R"({"status":"error","message":"Not found"})";
const QByteArray kMalformed = R"({"status":"error","message":"Malformed request"})";
const QByteArray kForbidden = R"({"status":"error","message":"Forbidden"})";

// The peer check comes before routing: OPTIONS gets 204 on any path, but 403 from a web page's
// origin. Requests without Origin or Host pass. A later Origin line counts as well, whereas for
// Content-Length the first line wins. In an error message a double quote turns into an apostrophe,
// while backslashes and line breaks are escaped. NulInPath passes its length, 23, to keep the
// bytes after the NUL. 104857601 is 100 MiB plus one, and a single body byte follows it, so that
// 413 rests on the announced length.
INSTANTIATE_TEST_SUITE_P(
    Router, RequestTableTest,
    ::testing::Values(
        ExchangeCase{"OptionsAnyPath", "OPTIONS /anything/at/all HTTP/1.1\r\n\r\n", 204, {}},
        ExchangeCase{"QueryStringMatchesNoRoute", "GET /collections?x=1 HTTP/1.1\r\n\r\n", 404, kNotFound},
        ExchangeCase{"LowerCaseMethod", "get /tags HTTP/1.1\r\n\r\n", 404, kNotFound},
        ExchangeCase{"HeadOfTags", "HEAD /tags HTTP/1.1\r\n\r\n", 404, kNotFound},
        ExchangeCase{"GetOfClip", "GET /clip HTTP/1.1\r\n\r\n", 404, kNotFound},
        ExchangeCase{"MethodOnly", "GET\r\n\r\n", 400, kMalformed},
        ExchangeCase{"EmptyHead", "\r\n\r\n", 400, kMalformed},
        ExchangeCase{"TwoSpacesBeforePath", "GET  /selected-collection HTTP/1.1\r\n\r\n", 200, {}},
        ExchangeCase{"NoProtocolVersion", "GET /selected-collection\r\n\r\n", 200, {}},
        ExchangeCase{"NulInPath", QByteArray("GET /tags\0 HTTP/1.1\r\n\r\n", 23), 404, kNotFound},
        ExchangeCase{"InvalidUtf8Head", "GET /t\xC3\x28gs HTTP/1.1\r\n\r\n", 400,
                     R"({"status":"error","message":"Invalid header encoding"})"},
        ExchangeCase{"OneByteSegments", "GET /selected-collection HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 200, {}, 1},
        ExchangeCase{"EmptyClipBody", "POST /clip HTTP/1.1\r\nContent-Length: 0\r\n\r\n", 400,
                     R"({"status":"error","message":"Empty body"})"},
        ExchangeCase{"BodyWithoutContentLengthIsWhatCameWithTheHead", "POST /clip HTTP/1.1\r\n\r\n{\"type\":1}", 400,
                     R"({"status":"error","message":"Invalid JSON"})"},
        ExchangeCase{"EmptyObjectLacksTypeAndUrl", "POST /clip HTTP/1.1\r\nContent-Length: 2\r\n\r\n{}", 400,
                     R"({"status":"error","message":"Invalid JSON"})"},
        ExchangeCase{"CapitalType", clipRequest(QByteArray(R"({"type":"HTML","url":"x"})")), 500,
                     R"({"status":"error","message":"Server error: Unknown type: HTML"})"},
        ExchangeCase{"TypeWithQuote", clipRequest(QByteArray(R"({"type":"a\"b","url":"x"})")), 500,
                     R"({"status":"error","message":"Server error: Unknown type: a'b"})"},
        ExchangeCase{"TypeWithBackslashAndLineBreak", clipRequest(QByteArray(R"({"type":"a\\b\nc","url":"x"})")), 500,
                     R"({"status":"error","message":"Server error: Unknown type: a\\b\nc"})"},
        ExchangeCase{"RecognisedContentLengthInAnyCase",
                     "POST /clip HTTP/1.1\r\ncontent-LENGTH:   2\r\n\r\n{}", 400,
                     R"({"status":"error","message":"Invalid JSON"})", 3},
        ExchangeCase{"TwoContentLengthLinesFirstCounts",
                     "POST /clip HTTP/1.1\r\nContent-Length: 2\r\nContent-Length: 900\r\n\r\n{}", 400,
                     R"({"status":"error","message":"Invalid JSON"})"},
        ExchangeCase{"WebPageOrigin", "GET /tags HTTP/1.1\r\nOrigin: https://evil.example\r\n\r\n", 403, kForbidden},
        ExchangeCase{"NullOrigin", "GET /tags HTTP/1.1\r\nOrigin: null\r\n\r\n", 403, kForbidden},
        ExchangeCase{"WebPagePreflight",
                     "OPTIONS /clip HTTP/1.1\r\nOrigin: http://127.0.0.1:8000\r\nAccess-Control-Request-Method: POST\r\n\r\n",
                     403, kForbidden},
        ExchangeCase{"RebindingHost", "GET /tags HTTP/1.1\r\nHost: attacker.example:23119\r\n\r\n", 403, kForbidden},
        ExchangeCase{"EmptyHost", "GET /tags HTTP/1.1\r\nHost:\r\n\r\n", 403, kForbidden},
        ExchangeCase{"SecondOriginFromAPage",
                     "GET /tags HTTP/1.1\r\nOrigin: chrome-extension://abc\r\nOrigin: https://evil.example\r\n\r\n", 403,
                     kForbidden},
        ExchangeCase{"ChromeExtension", "GET /tags HTTP/1.1\r\nOrigin: chrome-extension://abcdef\r\nHost: 127.0.0.1:23119\r\n\r\n",
                     200, {}},
        ExchangeCase{"FirefoxExtension", "GET /tags HTTP/1.1\r\norigin: moz-extension://1234-5678\r\nHost: localhost\r\n\r\n",
                     200, {}},
        ExchangeCase{"SafariExtensionOverIPv6Name",
                     "GET /tags HTTP/1.1\r\nOrigin: safari-web-extension://x\r\nHost: [::1]:23119\r\n\r\n", 200, {}},
        ExchangeCase{"ExtensionPreflight", "OPTIONS /clip HTTP/1.1\r\nOrigin: chrome-extension://abc\r\n\r\n", 204, {}},
        ExchangeCase{"ContentLengthAboveThePayloadLimit",
                     "POST /clip HTTP/1.1\r\nContent-Length: 104857601\r\n\r\n{", 413,
                     R"({"status":"error","message":"Payload too large"})"}),
    [](const auto &info) { return std::string(info.param.name); });

// Serves tests that must pause, split or drop a connection midway, which exchange() cannot do
// because it sends the whole request and then waits for the close.
class ServerProtocolTest : public ClipperFixture
{
protected:
    // Connects and keeps the socket; the caller drives it.
    std::unique_ptr<QTcpSocket> connectRaw()
    {
        // The caller owns the socket. As a local of the test body it is destroyed before TearDown
        // resets the server.
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QHostAddress::LocalHost, server->serverPort());
        // An ASSERT would not compile in a function that returns a value, so after a failed
        // connection the test goes on with an unconnected socket.
        EXPECT_TRUE(socket->waitForConnected(3000));
        return socket;
    }
    // Returns whether the connection ended within ms. Bytes are appended to received, so what a
    // test collected before stays; with a null pointer they remain in the socket's buffer.
    static bool waitClosed(QTcpSocket &socket, QByteArray *received = nullptr, int ms = 5000)
    {
        const bool closed = waitUntil(
            [&] {
                if (received)
                    *received += socket.readAll();
                return socket.state() == QAbstractSocket::UnconnectedState;
            },
            ms);
        // Picks up whatever was still buffered when the wait ended, including after a timeout.
        if (received)
            *received += socket.readAll();
        return closed;
    }
};

TEST_F(ServerProtocolTest, ARequestWithoutContentLengthIsRoutedAtItsBlankLineAndLaterBytesAreNeverRead)
{
    auto socket = connectRaw();
    socket->write("POST /clip HTTP/1.1\r\nContent-Length : 5\r\n\r\n");
    socket->flush();
    QByteArray received;
    // The spaced name is no Content-Length: the request ends at its blank
    // line with an empty body, before any body byte is sent.
    ASSERT_TRUE(waitClosed(*socket, &received));
    EXPECT_TRUE(received.endsWith(R"({"status":"error","message":"Empty body"})")) << received.toStdString();
}

TEST_F(ServerProtocolTest, ABodyIsWaitedForUntilContentLengthBytesHaveCome)
{
    auto socket = connectRaw();
    // Valid JSON with an unknown type. The reply naming that type shows the two parts were joined
    // correctly, since a body cut short would be answered with "Invalid JSON".
    const QByteArray body = R"({"type":"nope","url":"x"})";
    socket->write("POST /clip HTTP/1.1\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n"
                  + body.left(10));
    socket->flush();
    // A condition that never holds makes this a pause of 200 ms that keeps the event loop running.
    // A plain sleep would stop the server's main-thread steps, and the checks below would prove
    // nothing.
    waitUntil([] { return false; }, 200);
    EXPECT_EQ(socket->state(), QAbstractSocket::ConnectedState) << "nothing is routed before the body is whole";
    // An early reply would already be waiting here.
    EXPECT_EQ(socket->bytesAvailable(), 0);
    socket->write(body.mid(10));
    QByteArray received;
    ASSERT_TRUE(waitClosed(*socket, &received));
    EXPECT_TRUE(received.endsWith(R"({"status":"error","message":"Server error: Unknown type: nope"})"));
}

TEST_F(ServerProtocolTest, InvalidOrNegativeContentLengthsCountAsSatisfied)
{
    // The three values fail in different ways: not a number, too large for 64 bits, and a number
    // below zero. In each case the request ends at its blank line with an empty body, so the huge
    // value brings neither a 413 nor a wait.
    for (const QByteArray value : {QByteArray("abc"), QByteArray("99999999999999999999999"), QByteArray("-1")}) {
        const Reply reply = exchange("POST /clip HTTP/1.1\r\nContent-Length: " + value + "\r\n\r\n");
        EXPECT_EQ(reply.body(), R"({"status":"error","message":"Empty body"})") << value.toStdString();
    }
}

TEST_F(ServerProtocolTest, OnlyTheFirstRequestOfAConnectionIsServed)
{
    const Reply reply = exchange("GET /selected-collection HTTP/1.1\r\n\r\nGET /tags HTTP/1.1\r\n\r\n");
    // Both requests leave in one write, so the second is there to be found. Serving it would add a
    // second status line to the raw reply.
    EXPECT_EQ(reply.raw.count("HTTP/1.1 "), 1);
    EXPECT_TRUE(reply.closed);
}

TEST_F(ServerProtocolTest, APeerThatClosesWithoutSendingGetsNothingAndTheServerGoesOn)
{
    {
        auto socket = connectRaw();
        // Nothing was written, so the server sees the connection end before any head begins. The
        // block below does the same with a reset.
        socket->close();
    }
    {
        auto socket = connectRaw();
        socket->abort(); // a reset
    }
    // A normal exchange afterwards shows that neither ending stopped the server.
    const Reply reply = exchange("GET /selected-collection HTTP/1.1\r\n\r\n");
    EXPECT_EQ(reply.status(), 200);
}

TEST_F(ServerProtocolTest, APeerThatHalfClosesAnIncompleteRequestGetsAReplyOrAClosedConnection)
{
    auto socket = connectRaw();
    socket->write("GET /tags");
    socket->flush();
    // Qt buffers writes, so the bytes must have left the socket object before the sending side is
    // shut down below; otherwise "GET /tags" might never go out.
    waitUntil([&] { return socket->bytesToWrite() == 0; }, 1000);
    ::shutdown(int(socket->socketDescriptor()), SHUT_WR);
    QByteArray received;
    ASSERT_TRUE(waitClosed(*socket, &received));
    // Two outcomes are accepted: a close without a word, or the 400 for a malformed request. Any
    // other reply fails.
    if (!received.isEmpty())
        EXPECT_TRUE(received.endsWith(R"({"status":"error","message":"Malformed request"})"));
    EXPECT_EQ(exchange("GET /selected-collection HTTP/1.1\r\n\r\n").status(), 200);
}

TEST_F(ServerProtocolTest, AHeadWithoutItsEndWithin64KiBIsAnswered413)
{
    // The first line takes 20 bytes and the header name 10, so with the filler the request has
    // 70,030 bytes, past the 65,536 of 64 KiB, and no blank line anywhere.
    QByteArray request = "GET /tags HTTP/1.1\r\nX-Filler: ";
    request += QByteArray(70000, 'a');
    const Reply reply = exchange(request);
    EXPECT_EQ(reply.status(), 413);
    EXPECT_EQ(reply.body(), R"({"status":"error","message":"Payload too large"})");
}

TEST_F(ServerProtocolTest, TheBytesHeldByAllConnectionsAreCapped)
{
    // Each request respects the payload limit of 3,000, so a 413 can come only from the sum: 2,500
    // + 2,000 body bytes are more than 4,000.
    limits.maxHeldBytes = 4000;
    startServer(3000);
    // One connection holds 2,500 bytes of a promised 3,000 and waits.
    auto first = connectRaw();
    first->write("POST /clip HTTP/1.1\r\nContent-Length: 3000\r\n\r\n" + QByteArray(2500, ' '));
    first->flush();
    // Gives the server time to read the first body. Without the pause the second request might
    // arrive while little is held and be accepted.
    waitUntil([] { return false; }, 200);
    // The second would take the total past the cap.
    const Reply second = exchange("POST /clip HTTP/1.1\r\nContent-Length: 2000\r\n\r\n" + QByteArray(2000, ' '));
    EXPECT_EQ(second.status(), 413);
    // Once the first connection is gone, its bytes are free again.
    first->abort();
    // The bytes are freed once the server has noticed the reset, so the third request has to wait
    // for that.
    waitUntil([] { return false; }, 200);
    const Reply third = exchange("POST /clip HTTP/1.1\r\nContent-Length: 2000\r\n\r\n" + QByteArray(2000, ' '));
    EXPECT_EQ(third.status(), 400) << "routed (and refused as JSON), not 413";
}

TEST_F(ServerProtocolTest, ConnectionsPastTheLimitAreToldTheServerIsBusy)
{
    limits.maxConnections = 2;
    startServer();
    auto a = connectRaw();
    auto b = connectRaw();
    // Lets both connections be counted before the third one comes; neither sends anything, so an
    // idle connection takes a slot too.
    waitUntil([] { return false; }, 100);
    const Reply refused = exchange("GET /selected-collection HTTP/1.1\r\n\r\n");
    EXPECT_EQ(refused.status(), 503);
    // This head has an extra line, so it is searched for Retry-After and not compared with head().
    EXPECT_TRUE(refused.head().contains("\r\nRetry-After: 1\r\n")) << refused.head().constData();
    EXPECT_EQ(refused.message(), "Server is busy");
    a->abort();
    // The slot of the dropped connection must be free again before the next exchange, which would
    // otherwise get 503 as well.
    waitUntil([] { return false; }, 100);
    EXPECT_EQ(exchange("GET /selected-collection HTTP/1.1\r\n\r\n").status(), 200);
}

// Many clients at once: each is served or told to come back, none is cut
// off without a word.
TEST_F(ServerProtocolTest, TwoHundredConnectionsAtOnceAreAllAnswered)
{
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    // Starts all the connections before waiting for any of them, so that they reach the server
    // together.
    for (int i = 0; i < 200; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QHostAddress::LocalHost, server->serverPort());
        sockets.push_back(std::move(socket));
    }
    for (auto &socket : sockets) {
        ASSERT_TRUE(socket->waitForConnected(5000));
        socket->write("GET /selected-collection HTTP/1.1\r\n\r\n");
    }
    // Has its full size from the start, because the handlers below write to answers[i] by index.
    std::vector<QByteArray> answers(sockets.size());
    // The index is captured by value; by reference, the handlers would use a loop variable that no
    // longer exists when they run.
    for (size_t i = 0; i < sockets.size(); ++i)
        QObject::connect(sockets[i].get(), &QTcpSocket::readyRead, [&, i] { answers[i] += sockets[i]->readAll(); });
    // A complete head is enough, as the counts below look at the status line and Retry-After, not
    // at the body.
    const auto allAnswered = [&] {
        return std::all_of(answers.begin(), answers.end(), [](const QByteArray &a) { return a.contains("\r\n\r\n"); });
    };
    EXPECT_TRUE(waitUntil(allAnswered, 20000));
    int served = 0;
    int busy = 0;
    for (const QByteArray &answer : answers) {
        if (answer.startsWith("HTTP/1.1 200 "))
            ++served;
        else if (answer.startsWith("HTTP/1.1 503 ") && answer.contains("\r\nRetry-After: "))
            ++busy;
    }
    // A sum of 200 leaves no room for another status or for a 503 without Retry-After.
    EXPECT_EQ(served + busy, 200);
    // Without this, a server that turned everyone away would pass.
    EXPECT_GE(served, 1);
}

// A client that sends its body a little at a time loses its slot at the
// rate check, and another client is served meanwhile.
TEST_F(ServerProtocolTest, ATrickledBodyIsDroppedWhileAnotherClientIsServed)
{
    // With a single slot, the last exchange can succeed only if the slow client has lost its
    // place.
    limits.maxConnections = 1;
    limits.rateWindow = std::chrono::milliseconds(200);
    // The client sends one byte about every 50 ms, so roughly 4 bytes per window of 200 ms against
    // the 1,024 required.
    limits.minimumBytesPerWindow = 1024;
    startServer();
    auto trickle = connectRaw();
    // The head is complete, so the limit on the time for a head is no longer what ends this
    // connection.
    trickle->write("POST /clip HTTP/1.1\r\nContent-Length: 100000\r\n\r\n{");
    QElapsedTimer timer;
    timer.start();
    QByteArray received;
    while (trickle->state() == QAbstractSocket::ConnectedState && timer.elapsed() < 5000) {
        trickle->write("a");
        waitUntil([] { return false; }, 50);
        received += trickle->readAll();
    }
    EXPECT_NE(trickle->state(), QAbstractSocket::ConnectedState) << "the trickle keeps its slot";
    EXPECT_LT(timer.elapsed(), 2000);
    // The connection is dropped without a reply.
    EXPECT_TRUE(received.isEmpty());
    EXPECT_EQ(exchange("GET /selected-collection HTTP/1.1\r\n\r\n").status(), 200);
}

// However fast it sends, a request has a deadline for its whole.
TEST_F(ServerProtocolTest, ARequestPastItsDeadlineIsDropped)
{
    limits.requestDeadline = std::chrono::milliseconds(500);
    limits.rateWindow = std::chrono::milliseconds(100);
    // Keeps the rate check out of the way: 16 bytes about every 20 ms make some 80 per window of
    // 100 ms, where 1 is enough. At that pace the 100,000 bytes would take about two minutes, so
    // the body cannot be complete before the deadline of 500 ms.
    limits.minimumBytesPerWindow = 1;
    startServer();
    auto steady = connectRaw();
    steady->write("POST /clip HTTP/1.1\r\nContent-Length: 100000\r\n\r\n{");
    QElapsedTimer timer;
    timer.start();
    while (steady->state() == QAbstractSocket::ConnectedState && timer.elapsed() < 5000) {
        steady->write(QByteArray(16, 'a'));
        waitUntil([] { return false; }, 20);
    }
    EXPECT_NE(steady->state(), QAbstractSocket::ConnectedState);
    // The lower bound shows that the connection was not dropped at an earlier check. It lies below
    // 500 because the timer starts after the connection was made.
    EXPECT_GE(timer.elapsed(), 400);
    EXPECT_LT(timer.elapsed(), 2000);
}

// A web page's request is refused on its head: its body is never read, and
// does not take the bytes a real clip needs.
TEST_F(ServerProtocolTest, AWebPagesRequestIsRefusedBeforeItsBodyIsRead)
{
    limits.maxHeldBytes = 4096;
    startServer(2000);
    auto page = connectRaw();
    // Sends the head alone. The announced 1,900 bytes are within the payload limit of 2,000, so
    // size is no ground for refusal, and a server that waited for the body would still be silent
    // when waitClosed gives up.
    page->write("POST /clip HTTP/1.1\r\nHost: 127.0.0.1\r\nOrigin: https://evil.example\r\n"
                "Content-Type: application/json\r\nContent-Length: 1900\r\n\r\n");
    QByteArray answer;
    ASSERT_TRUE(waitClosed(*page, &answer, 3000)) << "answered without waiting for the body";
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 403 ")) << answer.constData();
    const Reply clip = exchange("POST /clip HTTP/1.1\r\nContent-Length: 1500\r\n\r\n" + QByteArray(1500, ' '));
    EXPECT_EQ(clip.status(), 400) << "routed (and refused as JSON), not 413";
}

TEST_F(ServerProtocolTest, SlowPeersAreClosedUnanswered)
{
    // The two limits are told apart by their clients. The first sends a byte about every 50 ms and
    // so is never idle for 600 ms, which leaves the header limit to end it.
    limits.headerTimeout = std::chrono::milliseconds(300);
    limits.idleTimeout = std::chrono::milliseconds(600);
    startServer();
    // Trickles bytes (never silent for long) but never ends its head.
    auto trickle = connectRaw();
    QElapsedTimer timer;
    timer.start();
    QByteArray received;
    while (trickle->state() == QAbstractSocket::ConnectedState && timer.elapsed() < 3000) {
        trickle->write("a");
        waitUntil([] { return false; }, 50);
        received += trickle->readAll();
    }
    EXPECT_NE(trickle->state(), QAbstractSocket::ConnectedState);
    EXPECT_LT(timer.elapsed(), 2000);
    EXPECT_TRUE(received.isEmpty());

    // Sends its head, promises a body and goes silent.
    auto silent = connectRaw();
    silent->write("POST /clip HTTP/1.1\r\nContent-Length: 10\r\n\r\n{");
    timer.restart();
    QByteArray silentReceived;
    ASSERT_TRUE(waitClosed(*silent, &silentReceived, 3000));
    // 400 ms is more than the header limit of 300, so that limit did not close this connection;
    // its head was complete, and silence ended it.
    EXPECT_GE(timer.elapsed(), 400);
    EXPECT_TRUE(silentReceived.isEmpty());
}

TEST_F(ServerProtocolTest, StopClosesTheListenerAndLogsStopped)
{
    // Read while the server still listens, for the connection attempt after the stop.
    const quint16 port = server->serverPort();
    server->stop();
    EXPECT_FALSE(server->isListening());
    EXPECT_TRUE(serverLog.lines().contains(QStringLiteral("info: Stopped")));
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    EXPECT_FALSE(socket.waitForConnected(1000) && socket.waitForReadyRead(300));
}

TEST_F(ServerProtocolTest, APortInUseIsLoggedAndLeavesTheServerIdle)
{
    QTcpServer holder;
    // Port 0 lets the system pick a free port, which then stays taken for as long as holder lives.
    ASSERT_TRUE(holder.listen(QHostAddress::LocalHost, 0));
    VeskServer second(*service, holder.serverPort(), VeskServer::kDefaultMaxPayload);
    second.start();
    EXPECT_FALSE(second.isListening());
    // Exactly one line: the failure is logged once and not retried with more errors.
    EXPECT_EQ(serverLog.linesStartingWith(QStringLiteral("error: Failed to create listener: ")).size(), 1);
    // This line comes from the fixture's own server, which started in SetUp while the log capture
    // was already in place.
    EXPECT_TRUE(serverLog.linesStartingWith(QStringLiteral("info: Listening on 127.0.0.1:")).size() >= 1);
}

TEST_F(ServerProtocolTest, ListensOnLoopbackOnly)
{
    std::optional<QHostAddress> outside;
    // Keeps the last match, as any IPv4 address besides loopback will do.
    for (const QHostAddress &address : QNetworkInterface::allAddresses())
        if (!address.isLoopback() && address.protocol() == QAbstractSocket::IPv4Protocol)
            outside = address;
    if (!outside)
        GTEST_SKIP() << "this host has no address besides loopback";
    QTcpSocket socket;
    socket.connectToHost(*outside, server->serverPort());
    // The port is the one the server really uses, so a failed connection is due to the address.
    EXPECT_FALSE(socket.waitForConnected(2000));
}

// --- Pure pieces ----------------------------------------------------------------------

struct NameCase
{
    const char *name;
    QString title;
    QString expected;
};
class SanitizeFilenameTest : public ::testing::TestWithParam<NameCase>
{
};
TEST_P(SanitizeFilenameTest, ReplacesCutsAndTrims)
{
    EXPECT_EQ(VeskServer::sanitizeFilename(GetParam().title), GetParam().expected);
}
// A forbidden character becomes one underscore, so the length stays the same. Line break, \x01 and
// NUL are replaced, but a tab inside the name stays; at the ends, tabs, spaces and no-break spaces
// are trimmed. The cut counts what a reader sees as one character: 120 letters with a combining
// accent are 240 code units, and 100 pairs, or 200 units, remain.
INSTANTIATE_TEST_SUITE_P(
    Names, SanitizeFilenameTest,
    ::testing::Values(NameCase{"EachForbiddenCharacter", QStringLiteral("a/b\\c:d*e?f\"g<h>i|j"),
                               QStringLiteral("a_b_c_d_e_f_g_h_i_j")},
                      NameCase{"SlashOnly", QStringLiteral("/"), QStringLiteral("_")},
                      NameCase{"ControlCharacters", QStringLiteral("a\nb\x01" "c\0d\te"), QStringLiteral("a_b_c_d\te")},
                      NameCase{"TrimmedAfterTheCut", QStringLiteral("  \tTitle \u00A0"), QStringLiteral("Title")},
                      NameCase{"Empty", QString(), QString()},
                      NameCase{"HundredClustersNotCodeUnits",
                               QString(120, QChar(u'e')).replace(QStringLiteral("e"), QStringLiteral("e\u0301")),
                               QString(100, QChar(u'e')).replace(QStringLiteral("e"), QStringLiteral("e\u0301"))}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ClipperNamesTest, ALongTitleGivesATemporaryNameOf255BytesWithItsExtension)
{
    const QString uuid = QStringLiteral("01234567-89AB-CDEF-0123-456789ABCDEF");
    // This character takes 3 bytes in UTF-8, so even the 100 that the sanitizer keeps make 300
    // bytes, too many for the name before anything is added.
    const QString cjk = clipper::sanitizeFilename(QString(10000, QChar(0x6F22)));
    const QString name = clipper::temporaryFileName(uuid, cjk + QStringLiteral(".html"));
    EXPECT_LE(name.toUtf8().size(), 255);
    // The UUID, the underscore and ".html" take 36 + 1 + 5 = 42 bytes, which leaves 213, or 71
    // whole characters. A cut between characters wastes at most 2 bytes, so a result of 250 or
    // less would mean that too much was removed.
    EXPECT_GT(name.toUtf8().size(), 250);
    EXPECT_TRUE(name.startsWith(uuid + u'_'));
    EXPECT_TRUE(name.endsWith(QStringLiteral(".html")));
    // The underscore stays even when there is no title before the extension.
    EXPECT_EQ(clipper::temporaryFileName(uuid, QStringLiteral(".pdf")), uuid + QStringLiteral("_.pdf"));
}

struct DownloadNameCase
{
    const char *name;
    QString address;
    std::optional<QString> title;
    QString expected;
};
class DownloadNameTest : public ::testing::TestWithParam<DownloadNameCase>
{
};
TEST_P(DownloadNameTest, TakesTheDecodedFileNameOrTheTitle)
{
    const DownloadNameCase &c = GetParam();
    EXPECT_EQ(clipper::downloadNamePart(QUrl(c.address), c.title), c.expected);
}
// The name is taken after percent-decoding and keeps the case of its extension. An address ending
// in "view" gives way to the title, made fit for a file name and given .pdf, or to "download" when
// there is none. An encoded slash also leads to "download", so no path separator reaches the name,
// while an encoded NUL becomes an underscore.
INSTANTIATE_TEST_SUITE_P(
    Downloads, DownloadNameTest,
    ::testing::Values(
        DownloadNameCase{"Decoded", QStringLiteral("http://h/a/paper%20one.PDF"), std::nullopt, QStringLiteral("paper one.PDF")},
        DownloadNameCase{"ViewUsesTitle", QStringLiteral("http://h/a/view"), QStringLiteral("A: B"), QStringLiteral("A_ B.pdf")},
        DownloadNameCase{"ViewWithoutTitle", QStringLiteral("http://h/view"), std::nullopt, QStringLiteral("download.pdf")},
        DownloadNameCase{"EncodedSlash", QStringLiteral("http://h/a%2F..%2Fx.pdf"), std::nullopt, QStringLiteral("download.pdf")},
        DownloadNameCase{"EncodedNul", QStringLiteral("http://h/a%00b.pdf"), std::nullopt, QStringLiteral("a_b.pdf")}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ClipperNamesTest, LoggedAddressesLoseQueryFragmentAndUserInfo)
{
    // The mark "?…" shows that a query was there without giving its content. The second address
    // has just a fragment, which goes without a mark.
    EXPECT_EQ(clipper::loggableAddress(QStringLiteral("https://u:p@h.example/a.pdf?token=s3cret#frag")),
              QStringLiteral("https://h.example/a.pdf?…"));
    EXPECT_EQ(clipper::loggableAddress(QStringLiteral("https://h.example/a.pdf#x")), QStringLiteral("https://h.example/a.pdf"));
}

} // namespace server_protocol_test
