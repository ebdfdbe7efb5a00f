// Output limits the services accept, for the models of the catalogue:
// OpenAI's own endpoint takes "max_completion_tokens" (its chat-completions
// reference marks "max_tokens" deprecated and refused by the o-series and
// GPT-5 reasoning models); a compatible server gets "max_tokens" only when
// its record asks for it; no limit leaves too little of the context window
// for the prompt.
#include "StreamTestSupport.h"

#include "VeskAI/BuiltInProviders.h"
#include "VeskAI/OpenAIProvider.h"
#include "VeskAI/OutputLimit.h"
#include "VeskAI/ProviderRegistry.h"
#include "VeskAI/ProviderRouter.h"

#include <gtest/gtest.h>

namespace request_limits {

using namespace vesk::ai;
using vesk::test::ReplayServer;

struct KeyCase
{
    const char *name;
    const char *endpoint;
    const char *recordKey;
    const char *sent; // empty: no limit key at all
};

class OutputLimitKey : public ::testing::TestWithParam<KeyCase> {};

TEST_P(OutputLimitKey, FollowsTheEndpointAndItsRecord)
{
    const KeyCase &c = GetParam();
    const QString key = OpenAIProvider::outputLimitKeyFor(QUrl(QString::fromUtf8(c.endpoint)), QString::fromUtf8(c.recordKey));
    EXPECT_EQ(key, QString::fromUtf8(c.sent));
    ChatRequest request;
    request.model = QStringLiteral("m");
    request.maxTokens = 321;
    const QJsonObject body = OpenAIProvider::buildBody(request, key);
    for (const char *field : {"max_tokens", "max_completion_tokens"})
        EXPECT_EQ(body.contains(QLatin1String(field)), QByteArray(field) == c.sent) << field;
    if (*c.sent)
        EXPECT_EQ(body.value(QLatin1String(c.sent)).toInt(), 321);
}

INSTANTIATE_TEST_SUITE_P(
    Endpoints, OutputLimitKey,
    ::testing::Values(KeyCase{"OpenAIsOwnHost", "https://api.openai.com/v1/chat/completions", "max_tokens", "max_completion_tokens"},
                      KeyCase{"OpenAIsHostWhatEverTheRecord", "https://API.openai.com/v1/chat/completions", "", "max_completion_tokens"},
                      KeyCase{"CompatibleServerThatAsks", "http://127.0.0.1:11434/v1/chat/completions", "max_tokens", "max_tokens"},
                      KeyCase{"CompatibleServerThatDoesNot", "http://127.0.0.1:11434/v1/chat/completions", "", ""}),
    [](const auto &info) { return std::string(info.param.name); });

// Every OpenAI model of the catalogue is asked with the key its reference
// documents, on the wire, through the router and the provider's record.
TEST(OutputLimitKey, EveryOpenAIModelOfTheCatalogueGetsMaxCompletionTokens)
{
    const QList<ProviderInfo> all = BuiltInProviders::all();
    const auto openai = std::find_if(all.begin(), all.end(), [](const ProviderInfo &p) { return p.id == QLatin1String("openai"); });
    ASSERT_NE(openai, all.end());
    ASSERT_FALSE(openai->models.isEmpty());
    EXPECT_EQ(OpenAIProvider::outputLimitKeyFor(openai->baseURL, openai->outputLimitKey), QStringLiteral("max_completion_tokens"));

    ReplayServer server;
    ProviderInfo local = *openai;
    local.baseURL = server.url(QStringLiteral("/v1/chat/completions"));
    ProviderRegistry registry;
    registry.registerProvider(local);
    const ProviderRouter router(vesk::test::testOptions(), &registry);
    for (const ModelInfo &model : openai->models) {
        server.enqueue(ReplayServer::Response::sse(vesk::test::fixtureChunks("completions/text.sse")));
        auto client = router.provider(ProviderConfig{local.id, model.id, {}, {}}, QStringLiteral("sk"));
        const auto drained = vesk::test::drain(client->sendMessage({LLMMessage(LLMMessage::Role::User, "q")}, model.id,
                                                                   std::nullopt, model.maxTokens));
        ASSERT_FALSE(drained.error) << drained.error->userMessage().toStdString();
        const QJsonObject body = server.requests().last().json().object();
        EXPECT_FALSE(body.contains(QLatin1String("max_tokens"))) << model.id.toStdString();
        EXPECT_EQ(body.value(QLatin1String("max_completion_tokens")).toInt(), model.maxTokens) << model.id.toStdString();
    }
}

// The limit asked for and the prompt fit the window, for every model of the
// catalogue (some records give a limit as large as the whole window).
TEST(OutputTokenLimit, NeverExceedsTheWindowLessThePrompt)
{
    for (const ProviderInfo &provider : BuiltInProviders::all()) {
        for (const ModelInfo &model : provider.models) {
            for (const qint64 prompt : {qint64(0), qint64(1200), qint64(model.contextWindow / 2), qint64(model.contextWindow - 10)}) {
                const int limit = outputTokenLimit(model.maxTokens, model.contextWindow, prompt);
                EXPECT_GE(limit, 1);
                EXPECT_LE(limit, model.maxTokens) << model.id.toStdString();
                if (model.contextWindow > 0)
                    EXPECT_LE(prompt + limit, model.contextWindow) << provider.id.toStdString() << " " << model.id.toStdString();
            }
        }
    }
}

struct LimitCase
{
    const char *name;
    int modelMax;
    int window;
    qint64 prompt;
    int expected;
};

class OutputTokenLimitCases : public ::testing::TestWithParam<LimitCase> {};

TEST_P(OutputTokenLimitCases, Gives)
{
    const LimitCase &c = GetParam();
    EXPECT_EQ(outputTokenLimit(c.modelMax, c.window, c.prompt), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OutputTokenLimitCases,
    ::testing::Values(LimitCase{"RoomForAll", 8192, 200000, 5000, 8192},
                      LimitCase{"LimitAsLargeAsTheWindow", 128000, 128000, 30000, 98000},
                      LimitCase{"PromptFillsTheWindow", 4096, 8192, 9000, 1},
                      LimitCase{"UnknownWindow", 4096, 0, 1000000, 4096}),
    [](const auto &info) { return std::string(info.param.name); });

// The estimate counts what the request carries, at three characters a token.
TEST(OutputTokenLimit, PromptEstimateCountsTextToolsAndResults)
{
    const QList<LLMMessage> messages{
        LLMMessage(LLMMessage::Role::User, QString(300, u'a')),
        LLMMessage(LLMMessage::Role::User, {LLMMessage::ContentPart::makeToolResult(ToolResult{"t", "n", QString(600, u'b'), false})})};
    EXPECT_EQ(estimatePromptTokens(messages, QString(90, u's'), std::nullopt), (300 + 600 + 90 + 2) / 3);
    const QList<ToolDefinition> tools{ToolDefinition{"f", QString(297, u'd'), QJsonObject{}}};
    EXPECT_GT(estimatePromptTokens({}, std::nullopt, tools), 99);
}

} // namespace request_limits
