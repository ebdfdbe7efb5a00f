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

using vesk::test::ReplayServer;

namespace {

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
    request.setTransferTimeout(timeoutMs);
    QNetworkReply *reply = nam.post(request, body);
    QSignalSpy finished(reply, &QNetworkReply::finished);
    if (!reply->isFinished()) {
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
    server.enqueue(ReplayServer::Response::sse({"data: one\n", "\ndata: two\n\n"}));
    QNetworkAccessManager nam;
    const Outcome out = post(nam, server.url("/v1/x?k=v%20w"), R"({"a":1})");
    EXPECT_EQ(out.error, QNetworkReply::NoError);
    EXPECT_EQ(out.status, 200);
    EXPECT_EQ(out.body, "data: one\n\ndata: two\n\n");
    ASSERT_EQ(server.requestCount(), 1);
    const auto req = server.requests().at(0);
    EXPECT_EQ(req.method, "POST");
    EXPECT_EQ(req.path(), "/v1/x");
    EXPECT_EQ(req.query().queryItemValue("k", QUrl::FullyDecoded), "v w");
    EXPECT_EQ(req.header("X-TEST"), "yes");
    EXPECT_EQ(req.json().object().value("a").toInt(), 1);
    EXPECT_EQ(server.chunkWriteTimes().size(), 2);
}

TEST(ReplayServer, UnscriptedRequestGets500)
{
    ReplayServer server;
    QNetworkAccessManager nam;
    const Outcome out = post(nam, server.url("/"), "{}");
    EXPECT_EQ(out.status, 500);
    EXPECT_EQ(out.body, "no scripted response");
}

struct FailureCase
{
    const char *name;
    ReplayServer::Response response;
    QNetworkReply::NetworkError expected;
};

class ReplayServerFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ReplayServerFailure, ClientSeesTheFailure)
{
    ReplayServer server;
    server.enqueue(GetParam().response);
    QNetworkAccessManager nam;
    const Outcome out = post(nam, server.url("/"), "{}", 500);
    EXPECT_EQ(out.error, GetParam().expected);
}

ReplayServer::Response withEnding(ReplayServer::Response r, ReplayServer::Response::Ending e)
{
    r.ending = e;
    return r;
}

INSTANTIATE_TEST_SUITE_P(
    Endings, ReplayServerFailure,
    ::testing::Values(
        FailureCase{"NoAnswer", ReplayServer::Response::noAnswer(), QNetworkReply::OperationCanceledError},
        FailureCase{"Stall", withEnding(ReplayServer::Response::sse({"data: x\n"}), ReplayServer::Response::Ending::Stall),
                    QNetworkReply::OperationCanceledError},
        FailureCase{"Reset", withEnding(ReplayServer::Response::sse({"data: x\n"}), ReplayServer::Response::Ending::Reset),
                    QNetworkReply::RemoteHostClosedError},
        FailureCase{"CutMidBody", withEnding(ReplayServer::Response::sse({"data: x\n"}), ReplayServer::Response::Ending::CutMidBody),
                    QNetworkReply::RemoteHostClosedError}),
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
    server.release();
    ASSERT_TRUE(vesk::test::waitUntil([&] { return !got.isEmpty(); }));
    EXPECT_EQ(got, "a");
    EXPECT_FALSE(reply->isFinished());
    server.releaseAll();
    QSignalSpy finished(reply, &QNetworkReply::finished);
    ASSERT_TRUE(reply->isFinished() || finished.wait(5000));
    got += reply->readAll();
    EXPECT_EQ(got, "abc");
    EXPECT_EQ(reply->error(), QNetworkReply::NoError);
    delete reply;
}
