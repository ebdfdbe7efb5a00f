/*
 * Runs completeOnce against a local replay server and checks both what it returns and what reached
 * the server. The fixture registers one OpenAI-format provider whose address is that server, and
 * its helpers build a request and a set of services that fit it. Each test changes one of these,
 * then waits for the coroutine. An answer, complete or stopped early, comes back as a
 * OneShotAnswer, whereas a missing credential or an unknown provider ends the task with an
 * LLMProviderError.
 */
#include "VeskAI/OneShotCompletion.h"

#include "VeskAI/LLMProviderError.h"
#include "VeskAI/ProviderInfo.h"
#include "VeskAI/ProviderRegistry.h"

#include "AwaitTask.h"
#include "StreamTestSupport.h"
#include "support/ReplayServer.h"

#include <QCoro/QCoroTask>

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace vesk::ai {
namespace {

// An OpenAI-style stream of three deltas, then its end.
QList<QByteArray> threeDeltas()
{
    // The text is pasted into the JSON as it stands, so it must hold nothing that needs escaping,
    // such as a quote or a backslash. The blank line at the end closes the server-sent event.
    auto delta = [](const char *text) {
        return QByteArray(R"(data: {"id":"c","object":"chat.completion.chunk","choices":[{"index":0,"delta":{"content":")")
            + text + QByteArray(R"("},"finish_reason":null}]})") + "\n\n";
    };
    return {delta("Bonjour"), delta(" le "), delta("monde"),
            R"(data: {"id":"c","object":"chat.completion.chunk","choices":[{"index":0,"delta":{},"finish_reason":"stop"}]})"
            "\n\n",
            "data: [DONE]\n\n"};
}

class OneShotCompletionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ProviderInfo info;
        info.id = QStringLiteral("local");
        info.displayName = QStringLiteral("Local");
        info.apiFormat = APIFormat::OpenAICompletions;
        info.baseURL = server.url(QStringLiteral("/v1/chat/completions"));
        info.defaultModelId = QStringLiteral("small");
        // request() names this provider by the same id, "local"; a different id there ends in
        // UnknownProvider.
        registry.registerProvider(info);
    }

    [[nodiscard]] OneShotRequest request() const
    {
        OneShotRequest ask;
        ask.config = ProviderConfig{QStringLiteral("local"), QStringLiteral("small"), std::nullopt, std::nullopt};
        ask.systemPrompt = QStringLiteral("Translate into French.");
        ask.userMessage = QStringLiteral("Hello world");
        ask.maxTokens = 300;
        return ask;
    }

    // The result points at the fixture's registry, so it must not outlive the test. Passing
    // std::nullopt leaves the credential unset, and a resolver may then be asked for it.
    [[nodiscard]] OneShotServices services(std::optional<QString> credential = QStringLiteral("sk-test"))
    {
        OneShotServices s;
        s.clientOptions = test::testOptions();
        s.registry = &registry;
        s.credential = std::move(credential);
        return s;
    }

    test::ReplayServer server;
    ProviderRegistry registry;
};

TEST_F(OneShotCompletionTest, JoinsTheDeltasOfOneRequest)
{
    server.enqueue(test::ReplayServer::Response::sse(threeDeltas()));
    const OneShotAnswer answer = QCoro::waitFor(completeOnce(request(), services()));
    EXPECT_EQ(answer.text, QStringLiteral("Bonjour le monde"));
    EXPECT_FALSE(answer.stopped);
    EXPECT_FALSE(answer.error);
    ASSERT_EQ(server.requestCount(), 1);
    const QJsonObject body = QJsonDocument::fromJson(server.requests().at(0).body).object();
    EXPECT_EQ(body.value(QStringLiteral("model")).toString(), QStringLiteral("small"));
    // The body is searched as text, so the check holds wherever the two prompts are placed in it.
    const QString sent = QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact));
    EXPECT_TRUE(sent.contains(QStringLiteral("Translate into French.")));
    EXPECT_TRUE(sent.contains(QStringLiteral("Hello world")));
    EXPECT_FALSE(body.contains(QStringLiteral("tools")));
}

TEST_F(OneShotCompletionTest, TheChunkCallbackSeesEachChunkAndMayStop)
{
    server.enqueue(test::ReplayServer::Response::sse(threeDeltas()));
    QStringList seen;
    const OneShotAnswer answer = QCoro::waitFor(completeOnce(request(), services(), [&](const StreamChunk &chunk) {
        if (chunk.kind == StreamChunk::Kind::Delta)
            seen << chunk.text;
        // The count reaches 2 at " le ", the chunk that asks for the stop. Its text still belongs
        // to the answer, and "monde" does not.
        return seen.size() == 2 ? ChunkAnswer::stop : ChunkAnswer::keepReading;
    }));
    EXPECT_EQ(seen, (QStringList{QStringLiteral("Bonjour"), QStringLiteral(" le ")}));
    EXPECT_EQ(answer.text, QStringLiteral("Bonjour le "));
    EXPECT_TRUE(answer.stopped);
}

TEST_F(OneShotCompletionTest, ARequestNoLongerWantedIsNotSent)
{
    server.enqueue(test::ReplayServer::Response::sse(threeDeltas()));
    OneShotRequest ask = request();
    // A reply is queued all the same, so the request count of 0 comes from the refusal and not
    // from an idle server.
    ask.wanted = [] { return false; };
    const OneShotAnswer answer = QCoro::waitFor(completeOnce(std::move(ask), services()));
    EXPECT_TRUE(answer.stopped);
    EXPECT_TRUE(answer.text.isEmpty());
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(OneShotCompletionTest, WithoutACredentialNothingIsSent)
{
    OneShotServices none = services(std::nullopt);
    // Both sources must come up empty: the credential is unset and the resolver finds none.
    none.resolveCredential = [](const QString &) { return std::optional<QString>(); };
    // The failure leaves the task as an exception, not through OneShotAnswer::error, so awaitTask
    // collects it and errorAs picks it out by type.
    const auto awaited = test::awaitTask(completeOnce(request(), std::move(none)));
    ASSERT_TRUE(awaited.finished);
    const std::optional<LLMProviderError> error = awaited.errorAs<LLMProviderError>();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), LLMProviderError::Code::MissingAPIKey);
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(OneShotCompletionTest, AnUnknownProviderIsRefused)
{
    OneShotRequest ask = request();
    ask.config.providerId = QStringLiteral("nowhere");
    const auto awaited = test::awaitTask(completeOnce(std::move(ask), services()));
    ASSERT_TRUE(awaited.finished);
    const std::optional<LLMProviderError> error = awaited.errorAs<LLMProviderError>();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), LLMProviderError::Code::UnknownProvider);
}

} // namespace
} // namespace vesk::ai
