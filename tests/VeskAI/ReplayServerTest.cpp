// The replay server other suites rely on: it records what the client sent
// and answers as scripted, including the ways a response can fail.
#include "support/ReplayServer.h"
#include "WaitUntil.h"

#include <gtest/gtest.h>

#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QHostAddress>

using vesk::test::ReplayServer;

namespace {

// What remains of a reply after post() has let it go: the values are copied out first, so a test
// holds no QNetworkReply. The status is 0 when no HTTP status came, since the missing attribute
// converts to 0.
struct Outcome
{
    QNetworkReply::NetworkError error;
    int status;
    QByteArray body;
};

Outcome post(QNetworkAccessManager &nam, const QUrl &url, const QByteArray &body, int timeoutMs = 5000)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    request.setRawHeader("x-test", "yes");
    // When this runs out Qt aborts the reply and reports OperationCanceledError, the error the
    // hanging and the delayed tests look for.
    request.setTransferTimeout(timeoutMs);
    QNetworkReply *reply = nam.post(request, body);
    // The spy sees only signals sent after it is attached, so a reply that is already finished
    // must skip the wait below.
    QSignalSpy finished(reply, &QNetworkReply::finished);
    if (!reply->isFinished()) {
        // Two seconds longer than the client's own time-out, so that one strikes first: with 300
        // ms the spy waits up to 2300 ms.
        EXPECT_TRUE(finished.wait(timeoutMs + 2000));
    }
    Outcome out{reply->error(), reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
    reply->deleteLater();
    return out;
}

} // namespace

TEST(ReplayServer, RecordsRequestAndReplaysChunkedBody)
{
    ReplayServer server;
    // The split falls inside the blank line between the events: the first chunk ends after one
    // newline and the second opens with the other. Joined, they must give the plain body checked
    // below.
    server.enqueue(ReplayServer::Response::sse({"data: one\n", "\ndata: two\n\n"}));
    QNetworkAccessManager nam;
    const Outcome out = post(nam, server.url("/v1/x?k=v%20w"), R"({"a":1})");
    EXPECT_EQ(out.error, QNetworkReply::NoError);
    EXPECT_EQ(out.status, 200);
    EXPECT_EQ(out.body, "data: one\n\ndata: two\n\n");
    // Stops the test here if nothing was recorded, because at(0) needs an entry.
    ASSERT_EQ(server.requestCount(), 1);
    const auto req = server.requests().at(0);
    EXPECT_EQ(req.method, "POST");
    EXPECT_EQ(req.path(), "/v1/x");
    EXPECT_EQ(req.query().queryItemValue("k", QUrl::FullyDecoded), "v w");
    // Sent as "x-test" and looked up in capitals: header names match whatever their case.
    EXPECT_EQ(req.header("X-TEST"), "yes");
    EXPECT_EQ(req.json().object().value("a").toInt(), 1);
    // Counted on the server's side, because the client may receive both chunks merged into one
    // read.
    EXPECT_EQ(server.chunkWriteTimes().size(), 2);
}

TEST(ReplayServer, UnscriptedRequestGets500)
{
    // Nothing is enqueued, so the request gets an error answer at once instead of waiting for a
    // script.
    ReplayServer server;
    QNetworkAccessManager nam;
    const Outcome out = post(nam, server.url("/"), "{}");
    EXPECT_EQ(out.status, 500);
    EXPECT_EQ(out.body, "no scripted response");
}

// A server that accepts and never answers, or stalls mid-body: the client
// gives up at its own time-out.
class ReplayServerHang : public ::testing::TestWithParam<ReplayServer::Response> {};

TEST_P(ReplayServerHang, ClientTimesOut)
{
    ReplayServer server;
    server.enqueue(GetParam());
    QNetworkAccessManager nam;
    const Outcome out = post(nam, server.url("/"), "{}", 300);
    EXPECT_EQ(out.error, QNetworkReply::OperationCanceledError);
}

// Works on its own copy, so a response can be given an ending inside a single expression, as in
// the parameter lists below.
ReplayServer::Response withEnding(ReplayServer::Response r, ReplayServer::Response::Ending e)
{
    r.ending = e;
    return r;
}

// No name generator is given, so the cases are numbered: /0 never answers and /1 stalls after one
// line.
INSTANTIATE_TEST_SUITE_P(Endings, ReplayServerHang,
                         ::testing::Values(ReplayServer::Response::noAnswer(),
                                           withEnding(ReplayServer::Response::sse({"data: x\n"}),
                                                      ReplayServer::Response::Ending::Stall)));

// Reset and cut endings, seen on a raw socket (Qt's HTTP client does not
// always report a chunked body cut short, so it cannot be the judge here).
struct RawEnding
{
    const char *name;
    ReplayServer::Response::Ending ending;
    // Chooses the check in BodyStopsShortOfItsEnd: true looks at the socket error alone, because a
    // reset may discard bytes that were on their way; false looks at the bytes received.
    bool reset;
};

class ReplayServerRaw : public ::testing::TestWithParam<RawEnding> {};

TEST_P(ReplayServerRaw, BodyStopsShortOfItsEnd)
{
    ReplayServer server;
    server.enqueue(withEnding(ReplayServer::Response::sse({"data: x\n"}), GetParam().ending));
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, server.port());
    ASSERT_TRUE(socket.waitForConnected(5000));
    // A complete request written by hand: Content-Length 2 matches the two bytes of "{}".
    socket.write("POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\n\r\n{}");
    QByteArray received;
    // Keeps this value if no error is signalled, which then fails the Reset case.
    QAbstractSocket::SocketError error = QAbstractSocket::UnknownSocketError;
    QObject::connect(&socket, &QTcpSocket::errorOccurred, [&](QAbstractSocket::SocketError e) { error = e; });
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { received += socket.readAll(); });
    ASSERT_TRUE(vesk::test::waitUntil([&] { return socket.state() == QAbstractSocket::UnconnectedState; }));
    // Takes what is still in the socket's buffer after the close.
    received += socket.readAll();
    // A zero-sized chunk and a blank line end a chunked body, so their absence shows it was left
    // unfinished.
    EXPECT_FALSE(received.endsWith("0\r\n\r\n")) << received.toStdString();
    if (GetParam().reset) {
        EXPECT_EQ(error, QAbstractSocket::RemoteHostClosedError);
    } else {
        EXPECT_TRUE(received.contains("data: x")) << received.toStdString();
        EXPECT_TRUE(received.endsWith("partial")) << received.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Endings, ReplayServerRaw,
                         ::testing::Values(RawEnding{"Reset", ReplayServer::Response::Ending::Reset, true},
                                           RawEnding{"CutMidBody", ReplayServer::Response::Ending::CutMidBody, false}),
                         [](const auto &info) { return std::string(info.param.name); });

// What a raw socket receives for a response, once the server has closed.
QByteArray rawReply(ReplayServer &server)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, server.port());
    EXPECT_TRUE(socket.waitForConnected(5000));
    // Without a Content-Length the request ends at its blank line.
    socket.write("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
    QByteArray received;
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { received += socket.readAll(); });
    // Needs a response after which the server closes. EXPECT is used because ASSERT cannot return
    // from a function that has a result.
    EXPECT_TRUE(vesk::test::waitUntil([&] { return socket.state() == QAbstractSocket::UnconnectedState; }));
    return received + socket.readAll();
}

TEST(ReplayServer, CorruptChunkSizeIsFollowedByTheRestOfTheBody)
{
    ReplayServer server;
    auto whole = ReplayServer::Response::body(200, "{\"a\":");
    whole.ending = ReplayServer::Response::Ending::CorruptChunkSize; // made chunked
    server.enqueue(whole);
    const QByteArray received = rawReply(server);
    EXPECT_TRUE(received.contains("Transfer-Encoding: chunked\r\n")) << received.toStdString();
    EXPECT_FALSE(received.contains("Content-Length")) << received.toStdString();
    // Skips the four bytes of the blank line after the head. Were it missing, indexOf() would give
    // -1 and the body would start at byte 3, failing the next check.
    const QByteArray body = received.mid(received.indexOf("\r\n\r\n") + 4);
    // The five bytes of {"a": form one valid chunk, then "zz", which is no hexadecimal number,
    // stands where the next size belongs.
    EXPECT_TRUE(body.startsWith("5\r\n{\"a\":\r\nzz\r\n")) << body.toStdString();
    EXPECT_TRUE(body.endsWith("\r\n0\r\n\r\n")) << body.toStdString();
}

// A whole body that is reset or cut promises more than it sends, so the
// client can tell; a complete one promises exactly what it sends.
class ReplayServerWholeBody : public ::testing::TestWithParam<RawEnding> {};

TEST_P(ReplayServerWholeBody, ContentLengthTellsTheBodyStoppedShort)
{
    ReplayServer server;
    server.enqueue(withEnding(ReplayServer::Response::body(200, "{\"a\":1}"), GetParam().ending));
    const QByteArray received = rawReply(server);
    const qsizetype headEnd = received.indexOf("\r\n\r\n");
    ASSERT_GT(headEnd, 0) << received.toStdString();
    const QByteArray body = received.mid(headEnd + 4);
    EXPECT_EQ(body, "{\"a\":1}");
    // The body is 7 bytes long. The two endings that stop short announce 1031, which is 1024 more
    // than is sent.
    const QByteArray promised = GetParam().ending == ReplayServer::Response::Ending::Complete ? "7" : "1031";
    EXPECT_TRUE(received.contains("Content-Length: " + promised + "\r\n")) << received.toStdString();
}

// Complete is the control case: same body, but a length that matches it.
INSTANTIATE_TEST_SUITE_P(Endings, ReplayServerWholeBody,
                         ::testing::Values(RawEnding{"Complete", ReplayServer::Response::Ending::Complete, false},
                                           RawEnding{"Reset", ReplayServer::Response::Ending::Reset, true},
                                           RawEnding{"CutMidBody", ReplayServer::Response::Ending::CutMidBody, false}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(ReplayServer, StepwiseHoldsChunksUntilReleased)
{
    ReplayServer server;
    auto r = ReplayServer::Response::sse({"a", "b", "c"});
    r.stepwise = true;
    server.enqueue(r);
    QNetworkAccessManager nam;
    QNetworkReply *reply = nam.post(QNetworkRequest(server.url("/")), QByteArray("{}"));
    QByteArray got;
    QObject::connect(reply, &QNetworkReply::readyRead, [&] { got += reply->readAll(); });
    // May come before the server has seen the request, so a release has to be kept until there is
    // a chunk to send.
    server.release();
    ASSERT_TRUE(vesk::test::waitUntil([&] { return !got.isEmpty(); }));
    EXPECT_EQ(got, "a");
    // "b" and "c" are still held back, so the reply cannot be complete.
    EXPECT_FALSE(reply->isFinished());
    server.releaseAll();
    QSignalSpy finished(reply, &QNetworkReply::finished);
    ASSERT_TRUE(reply->isFinished() || finished.wait(5000));
    // Adds whatever the readyRead handler has not yet taken.
    got += reply->readAll();
    EXPECT_EQ(got, "abc");
    EXPECT_EQ(reply->error(), QNetworkReply::NoError);
    // Deleted here while `got` still exists; left to the manager, the reply and its handler would
    // outlive the buffer they write to.
    delete reply;
}

// A delayed response is recorded at once, answered whole after the wait,
// and a client that gives up during the wait leaves nothing behind.
TEST(ReplayServer, DelayedResponse)
{
    ReplayServer server;
    auto slow = ReplayServer::Response::body(200, R"({"late":true})");
    slow.delay = std::chrono::milliseconds(50);
    server.enqueue(slow);
    auto never = ReplayServer::Response::body(200, R"({"never":true})");
    // Far beyond the client's 200 ms, so the answer cannot arrive before the client gives up.
    never.delay = std::chrono::hours(1);
    // Responses are used in the order they were enqueued: /slow gets the first, /never this one.
    server.enqueue(never);
    QNetworkAccessManager nam;

    const Outcome late = post(nam, server.url("/slow"), "{}");
    EXPECT_EQ(late.error, QNetworkReply::NoError);
    EXPECT_EQ(late.body, R"({"late":true})");

    const Outcome gaveUp = post(nam, server.url("/never"), "{}", 200);
    EXPECT_EQ(gaveUp.error, QNetworkReply::OperationCanceledError);
    // The abandoned request counts too, so recording does not wait for the delay.
    EXPECT_EQ(server.requestCount(), 2);
    // The server learns of the disconnect only through later events, hence a wait and not an
    // immediate check.
    EXPECT_TRUE(vesk::test::waitUntil([&] { return server.openConnections() == 0; }));
}
