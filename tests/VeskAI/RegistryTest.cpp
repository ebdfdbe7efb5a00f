// The catalogue, the registry and the router: which providers exist, in
// which order, with which endpoints, and which client each gets.
#include "StreamTestSupport.h"

#include "VeskAI/BuiltInProviders.h"
#include "VeskAI/CredentialResolver.h"
#include "VeskAI/ProviderRegistry.h"
#include "VeskAI/ProviderRouter.h"
#include "support/Golden.h"

#include <gtest/gtest.h>

#include <QSet>

#include <thread>

using namespace vesk::ai;
using vesk::test::ReplayServer;

// One expected entry, written out in full, so a change to one of these values in the catalogue
// must be made here as well. An empty defaultModel goes with a modelCount of 0: the two local
// providers list no models of their own.
struct CatalogueCase
{
    const char *id;
    APIFormat format;
    const char *url;
    const char *defaultModel;
    AuthStrategy::Kind auth;
    const char *envVar; // null: none
    int displayOrder;
    bool isLocal;
    int modelCount;
};

class Catalogue : public ::testing::TestWithParam<CatalogueCase> {};

TEST_P(Catalogue, EntryIsRegisteredAsListed)
{
    const CatalogueCase &c = GetParam();
    // Looked up in the shared registry, so a row proves that the entry was registered, not just
    // that it can be built.
    const auto p = ProviderRegistry::shared().provider(c.id);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->apiFormat, c.format);
    EXPECT_EQ(p->baseURL.toString(), QString::fromUtf8(c.url));
    EXPECT_EQ(p->defaultModelId, QString::fromUtf8(c.defaultModel));
    EXPECT_EQ(p->authStrategy.kind, c.auth);
    // A null envVar stands for a strategy with no variable at all; an empty name in the entry
    // would not match it.
    EXPECT_EQ(p->authStrategy.envVar, c.envVar ? std::optional<QString>(c.envVar) : std::nullopt);
    EXPECT_EQ(p->displayOrder, c.displayOrder);
    EXPECT_EQ(p->isLocal, c.isLocal);
    EXPECT_EQ(p->models.size(), c.modelCount);
    EXPECT_TRUE(p->customHeaders.isEmpty());
    // A set drops repeats: 15 models with one id listed twice would leave 14 and miss the count.
    QSet<QString> ids;
    for (const ModelInfo &m : p->models) {
        EXPECT_EQ(m.providerId, p->id);
        ids.insert(m.id);
    }
    EXPECT_EQ(ids.size(), c.modelCount) << "duplicate model ids";
    if (c.modelCount > 0) {
        EXPECT_TRUE(ids.contains(p->defaultModelId));
    }
}

using A = AuthStrategy::Kind;
// Where displayOrder is equal, as in the many rows at 100, the registry sorts by display name. The
// model counts add up to 128, the number in the name of the test below; adding a model means
// changing its row here and the golden list.
INSTANTIATE_TEST_SUITE_P(
    BuiltIn, Catalogue,
    ::testing::Values(
        CatalogueCase{"anthropic", APIFormat::AnthropicMessages, "https://api.anthropic.com/v1/messages", "claude-sonnet-4-6", A::ApiKey, "ANTHROPIC_API_KEY", 1, false, 15},
        CatalogueCase{"openai", APIFormat::OpenAICompletions, "https://api.openai.com/v1/chat/completions", "gpt-4.1", A::ApiKey, "OPENAI_API_KEY", 0, false, 24},
        CatalogueCase{"google", APIFormat::GoogleGenerativeAI, "https://generativelanguage.googleapis.com/v1beta/models/", "gemini-2.5-flash", A::ApiKey, "GEMINI_API_KEY", 100, false, 5},
        CatalogueCase{"deepseek", APIFormat::OpenAICompletions, "https://api.deepseek.com/v1/chat/completions", "deepseek-v4-pro", A::ApiKey, "DEEPSEEK_API_KEY", 100, false, 2},
        CatalogueCase{"groq", APIFormat::OpenAICompletions, "https://api.groq.com/openai/v1/chat/completions", "llama-3.3-70b-versatile", A::ApiKey, "GROQ_API_KEY", 100, false, 6},
        CatalogueCase{"xai", APIFormat::OpenAICompletions, "https://api.x.ai/v1/chat/completions", "grok-2", A::ApiKey, "XAI_API_KEY", 100, false, 6},
        CatalogueCase{"openrouter", APIFormat::OpenAICompletions, "https://openrouter.ai/api/v1/chat/completions", "anthropic/claude-sonnet-4", A::ApiKey, "OPENROUTER_API_KEY", 100, false, 6},
        CatalogueCase{"mistral", APIFormat::OpenAICompletions, "https://api.mistral.ai/v1/chat/completions", "mistral-large-latest", A::ApiKey, "MISTRAL_API_KEY", 100, false, 9},
        CatalogueCase{"kimi", APIFormat::OpenAICompletions, "https://api.moonshot.ai/v1/chat/completions", "kimi-k2-thinking", A::ApiKey, "MOONSHOT_API_KEY", 100, false, 6},
        CatalogueCase{"fireworks", APIFormat::AnthropicMessages, "https://api.fireworks.ai/inference/v1/messages", "accounts/fireworks/models/glm-4p5", A::ApiKey, "FIREWORKS_API_KEY", 100, false, 6},
        CatalogueCase{"cerebras", APIFormat::OpenAICompletions, "https://api.cerebras.ai/v1/chat/completions", "gpt-oss-120b", A::ApiKey, "CEREBRAS_API_KEY", 100, false, 3},
        CatalogueCase{"huggingface", APIFormat::OpenAICompletions, "https://router.huggingface.co/v1/chat/completions", "MiniMaxAI/MiniMax-M2.1", A::ApiKey, "HF_TOKEN", 100, false, 5},
        CatalogueCase{"together", APIFormat::OpenAICompletions, "https://api.together.xyz/v1/chat/completions", "Qwen/Qwen3-235B-A22B-Instruct-2507-tput", A::ApiKey, "TOGETHER_API_KEY", 100, false, 5},
        CatalogueCase{"minimax", APIFormat::AnthropicMessages, "https://api.minimax.io/anthropic/v1/messages", "MiniMax-M2.7", A::ApiKey, "MINIMAX_API_KEY", 100, false, 2},
        CatalogueCase{"zai", APIFormat::OpenAICompletions, "https://api.z.ai/api/coding/paas/v4/chat/completions", "glm-4.7", A::ApiKey, "ZAI_API_KEY", 100, false, 5},
        CatalogueCase{"xiaomi", APIFormat::AnthropicMessages, "https://api.xiaomimimo.com/anthropic/v1/messages", "mimo-v2-omni", A::ApiKey, "XIAOMI_API_KEY", 100, false, 5},
        CatalogueCase{"ollama", APIFormat::OpenAICompletions, "http://127.0.0.1:11434/v1/chat/completions", "", A::None, nullptr, 50, true, 0},
        CatalogueCase{"lmstudio", APIFormat::OpenAICompletions, "http://127.0.0.1:1234/v1/chat/completions", "", A::None, nullptr, 51, true, 0},
        CatalogueCase{"openai-codex", APIFormat::OpenAIResponses, "https://chatgpt.com/backend-api", "gpt-5.4", A::OAuthPKCE, nullptr, 0, false, 9},
        CatalogueCase{"github-copilot", APIFormat::OpenAICompletions, "https://api.githubcopilot.com/chat/completions", "claude-opus-4.6", A::OAuthDeviceCode, nullptr, 100, false, 9}),
    [](const auto &info) {
        // gtest accepts only letters, digits and underscores in these names, so openai-codex
        // becomes openai_codex.
        std::string name = info.param.id;
        for (char &ch : name)
            if (ch == '-')
                ch = '_';
        return name;
    });

TEST(Catalogue, HoldsTwentyEntriesAnd128Models)
{
    const auto all = BuiltInProviders::all();
    // Every provider with its models, one a line.
    QStringList rows;
    QSet<QString> ids;
    for (const auto &p : all) {
        rows << p.id;
        EXPECT_FALSE(ids.contains(p.id)) << "one entry per provider: " << p.id.toStdString();
        ids.insert(p.id);
        for (const auto &m : p.models) {
            rows << u'\t' + m.id;
            EXPECT_EQ(m.providerId, p.id) << m.id.toStdString();
        }
    }
    // The golden file holds the ids in catalogue order, each model indented by a tab under its
    // provider, so an added, removed, renamed or moved entry shows up as a difference.
    vesk::test::expectGolden(QStringLiteral("VeskAI/golden/built-in-providers.txt"), vesk::test::lines(rows));
}

TEST(Catalogue, SharedModelsAreLookedUpWithinTheirProvider)
{
    // Searches a single provider, since the same id can stand in several. An id that isn't listed
    // gives a default ModelInfo rather than an error.
    const auto find = [](const ProviderInfo &p, const QString &id) {
        for (const auto &m : p.models)
            if (m.id == id)
                return m;
        return ModelInfo{};
    };
    ModelInfo openai = find(BuiltInProviders::openai(), "gpt-5.4");
    ModelInfo codex = find(BuiltInProviders::openaiCodex(), "gpt-5.4");
    // Both providers list this model and their entries may differ only in the owner, so the owner
    // is made equal before the two are compared.
    openai.providerId = codex.providerId;
    EXPECT_EQ(openai, codex);
    // The two ids differ only in a dash against a dot, and each provider has its own limit, 128000
    // against 64000, so neither entry can stand in for the other.
    EXPECT_EQ(find(BuiltInProviders::anthropic(), "claude-opus-4-6").maxTokens, 128000);
    EXPECT_EQ(find(BuiltInProviders::githubCopilot(), "claude-opus-4.6").maxTokens, 64000);
    EXPECT_EQ(find(BuiltInProviders::huggingFace(), "Qwen/Qwen3-Coder-480B-A35B-Instruct").maxTokens, 66536);
    EXPECT_FALSE(find(BuiltInProviders::openai(), "o3-mini").supportsVision);
    EXPECT_FALSE(find(BuiltInProviders::openai(), "gpt-4.1-nano").reasoning);
}

TEST(Catalogue, SignInSettingsAreFilledIn)
{
    const auto codex = BuiltInProviders::openaiCodex().authStrategy.pkce;
    // The identifier is compared with the settings and checked for its prefix, not against a full
    // literal, so a new one needs a change in the settings alone.
    EXPECT_EQ(codex.clientId, ProviderSettings::defaults().chatGPTClientId) << "the settings' identifier";
    EXPECT_TRUE(codex.clientId.startsWith(QStringLiteral("app_"))) << codex.clientId.toStdString();
    EXPECT_EQ(codex.authorizationURL.toString(), "https://auth.openai.com/oauth/authorize");
    EXPECT_EQ(codex.tokenURL.toString(), "https://auth.openai.com/oauth/token");
    EXPECT_EQ(codex.scopes, (QStringList{"openid", "profile", "email", "offline_access"}));
    EXPECT_EQ(codex.callbackPort, 1455);
    EXPECT_EQ(codex.callbackPath, "/auth/callback");
    EXPECT_EQ(codex.additionalAuthParams.value("originator"), "vesklore");
    const auto copilot = BuiltInProviders::githubCopilot().authStrategy.deviceCode;
    EXPECT_EQ(copilot.deviceAuthURL.toString(), "https://github.com/login/device/code");
    EXPECT_EQ(copilot.tokenURL.toString(), "https://github.com/login/oauth/access_token");
    EXPECT_EQ(copilot.scopes, QStringList{"read:user"});
}

TEST(Catalogue, ClientIdentifierDecodesOnlyFromBase64OfUTF8)
{
    EXPECT_EQ(BuiltInProviders::decodeClientId(QString::fromLatin1(QByteArray("Iv1.abc").toBase64())), "Iv1.abc");
    // Bytes that are not UTF-8 give no identifier rather than a garbled one.
    EXPECT_EQ(BuiltInProviders::decodeClientId(QString::fromLatin1(QByteArray("\xff\xfe").toBase64())), "");
    // The space and the exclamation mark are outside the base64 alphabet; the whole text is
    // rejected instead of being decoded without them.
    EXPECT_EQ(BuiltInProviders::decodeClientId("not base64!"), "");
}

TEST(Catalogue, AnUnusableClientIdentifierIsNotLogged)
{
    // Every start builds the catalogue; an identifier setting that does not
    // decode is a state the sign-in page shows, not a warning each time.
    static QStringList messages;
    // A message handler is a plain function pointer, so the lambda below can't capture. The list
    // therefore has to be static, and is emptied in case the test runs more than once in a
    // process.
    messages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext &, const QString &text) { messages.append(text); });
    ProviderSettings settings = ProviderSettings::defaults();
    for (const char *base64 : {"not base64!", "//79", ""}) {
        settings.copilotClientIdBase64 = QString::fromLatin1(base64);
        // An unusable identifier doesn't stop the build: the provider is still returned, with its
        // clientId left empty.
        const std::optional<ProviderInfo> copilot = BuiltInProviders::build("github-copilot", settings);
        ASSERT_TRUE(copilot);
        EXPECT_EQ(copilot->authStrategy.deviceCode.clientId, QString()) << base64;
    }
    // The handler applies to the whole process, so the previous one goes back before other tests
    // run.
    qInstallMessageHandler(previous);
    EXPECT_EQ(messages, QStringList());
}

TEST(Catalogue, OriginsAreSettings)
{
    ProviderSettings settings = ProviderSettings::defaults();
    // An origin replaces the scheme, host and port, while the entry keeps its path, here
    // /v1/messages. The GitHub origin is a setting of its own and moves the token address of the
    // sign-in; openai, which has no override here, keeps its default.
    settings.origins["anthropic"] = "http://127.0.0.1:9";
    settings.gitHubOrigin = "https://ghe.example";
    const auto anthropic = BuiltInProviders::build("anthropic", settings);
    ASSERT_TRUE(anthropic);
    EXPECT_EQ(anthropic->baseURL.toString(), "http://127.0.0.1:9/v1/messages");
    EXPECT_EQ(BuiltInProviders::build("github-copilot", settings)->authStrategy.deviceCode.tokenURL.toString(),
              "https://ghe.example/login/oauth/access_token");
    EXPECT_EQ(BuiltInProviders::build("openai", settings)->baseURL.toString(), "https://api.openai.com/v1/chat/completions");
    EXPECT_FALSE(BuiltInProviders::build("nope", settings));
}

TEST(Catalogue, StaticEntriesAreBuiltOnceUnderConcurrentAccess)
{
    std::vector<std::thread> threads;
    // Sized before the threads start: each thread writes its own element and the vector never
    // grows, so no lock is needed. The elements are read only after the joins.
    std::vector<QString> seen(8);
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([i, &seen] { seen[i] = BuiltInProviders::together().baseURL.toString(); });
    for (auto &t : threads)
        t.join();
    for (const auto &s : seen)
        EXPECT_EQ(s, "https://api.together.xyz/v1/chat/completions");
}

TEST(Registry, SortsByOrderThenByNameInCodeUnits)
{
    QStringList names;
    for (const auto &p : ProviderRegistry::shared().allProviders())
        names.append(p.displayName);
    // A lower bound, because the registry is shared and may hold more than the built-in entries.
    ASSERT_GE(names.size(), 20);
    // The two OpenAI entries share order 0, where the shorter name comes first as a prefix of the
    // longer. Then follow Anthropic at 1, Ollama at 50 and LM Studio at 51.
    EXPECT_EQ(names.mid(0, 5), (QStringList{"OpenAI", "OpenAI (ChatGPT Login)", "Anthropic", "Ollama", "LM Studio"}));
    EXPECT_LT(names.indexOf("MiniMax"), names.indexOf("Mistral"));
    EXPECT_LT(names.indexOf("GitHub Copilot"), names.indexOf("Google Gemini"));
    // Code units put capitals before small letters: Z is 0x5A and x is 0x78. A comparison that
    // ignores case would place xAI first.
    EXPECT_LT(names.indexOf("ZAI"), names.indexOf("xAI"));
}

TEST(Registry, RegisteringAnExistingIdReplacesIt)
{
    ProviderRegistry registry;
    ProviderInfo p = BuiltInProviders::ollama();
    registry.registerProvider(p);
    p.displayName = "My Ollama";
    p.models = {ModelInfo{"llama3", "Llama 3", "ollama", 8192, 2048, false, false}};
    // The id is the same as before, so the entry is overwritten: the count stays at 1 and the new
    // model can be found through the registry. Model ids are matched by case.
    registry.registerProvider(p);
    const auto all = registry.allProviders();
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(all[0].displayName, "My Ollama");
    EXPECT_EQ(registry.model("llama3")->maxTokens, 2048);
    EXPECT_FALSE(registry.model("LLAMA3"));
}

TEST(Registry, ConfigurationLookups)
{
    EXPECT_EQ(ProviderConfig::make("anthropic").model, "claude-sonnet-4-6");
    EXPECT_EQ(ProviderConfig::make("anthropic").maxTokens(), 64000);
    // An explicit empty model is kept; only leaving the argument out selects the provider's
    // default.
    EXPECT_EQ(ProviderConfig::make("anthropic", QString()).model, "");
    const ProviderConfig unknown = ProviderConfig::make("no-such-provider");
    EXPECT_EQ(unknown.model, "");
    // 4096 is the fallback when the model isn't found under the configured provider, be it for an
    // unknown provider, an id in the wrong case or a model of another provider.
    EXPECT_EQ(unknown.maxTokens(), 4096);
    EXPECT_EQ(ProviderConfig::make("anthropic", "CLAUDE-SONNET-4-6").maxTokens(), 4096);
    EXPECT_EQ(ProviderConfig::make("openai", "claude-sonnet-4-6").maxTokens(), 4096); // other providers are not consulted
    EXPECT_EQ(displayName(AIProvider::Google), "Google Gemini");
    EXPECT_EQ(defaultModel(AIProvider::OpenAI), "gpt-4.1");
}

TEST(Router, UnknownProviderAndMissingCredential)
{
    ProviderRegistry registry;
    // The router holds a pointer to the registry and sees later changes: ollama, registered after
    // the router was built, is found below.
    ProviderRouter router({}, &registry);
    try {
        (void)router.provider(ProviderConfig{"ghost", "m", {}, {}}, QString());
        FAIL() << "no error";
    } catch (const LLMProviderError &e) {
        EXPECT_EQ(e.code(), LLMProviderError::Code::UnknownProvider);
        EXPECT_TRUE(e.userMessage().endsWith(". Check AI Settings."));
    }
    registry.registerProvider(BuiltInProviders::ollama());
    // nullopt and an empty text mean different things. nullopt is a missing credential and raises
    // the error even for a provider whose strategy is none; an empty text counts as a credential,
    // and a client is built.
    const auto none = [](const QString &) { return std::optional<QString>(); };
    const auto empty = [](const QString &) { return std::optional<QString>(QString()); };
    EXPECT_THROW((void)router.provider(ProviderConfig{"ollama", "m", {}, {}}, ProviderRouter::CredentialSource(none)),
                 LLMProviderError);
    EXPECT_NE(router.provider(ProviderConfig{"ollama", "m", {}, {}}, ProviderRouter::CredentialSource(empty)), nullptr);
}

TEST(Router, BuildsTheClientOfTheCurrentFormatWithItsHeaders)
{
    ReplayServer server;
    ProviderRegistry registry;
    ProviderInfo p = BuiltInProviders::ollama();
    p.id = "mine";
    p.baseURL = server.url("/endpoint");
    p.customHeaders = {{"X-Custom", "1"}};
    registry.registerProvider(p);
    ProviderRouter router(vesk::test::testOptions(), &registry);

    // Queued before the request goes out, and in the format that the client about to be built can
    // read.
    server.enqueue(ReplayServer::Response::sse(vesk::test::fixtureChunks("completions/text.sse")));
    auto first = router.provider(ProviderConfig{"mine", "m", {}, {}}, QStringLiteral("key-1"));
    const auto a = vesk::test::drain(first->sendMessage({}, "m", std::nullopt, 5));
    EXPECT_FALSE(a.error);

    // Registering under the same id switches the format. The router is left as it is, so it has to
    // look the entry up again and build the other client.
    p.apiFormat = APIFormat::AnthropicMessages;
    registry.registerProvider(p);
    server.enqueue(ReplayServer::Response::sse(vesk::test::fixtureChunks("anthropic/text.sse")));
    auto second = router.provider(ProviderConfig{"mine", "m", {}, {}}, QStringLiteral("key-2"));
    const auto b = vesk::test::drain(second->sendMessage({}, "m", std::nullopt, 5));
    EXPECT_FALSE(b.error);

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2);
    // Each format sends the key in its own way: a bearer token for completions, x-api-key for
    // Anthropic messages. The absent authorization header shows that the second key goes out only
    // once, while the custom header is added in both formats.
    EXPECT_EQ(requests[0].header("authorization"), "Bearer key-1");
    EXPECT_EQ(requests[0].header("x-custom"), "1");
    EXPECT_EQ(requests[1].header("x-api-key"), "key-2");
    EXPECT_EQ(requests[1].header("x-custom"), "1");
    EXPECT_FALSE(requests[1].hasHeader("authorization"));
}

TEST(Router, ResolvesTheCredentialItselfWhenAskedTo)
{
    ProviderRegistry registry;
    registry.registerProvider(BuiltInProviders::ollama()); // strategy none: the empty text
    ProviderInfo keyed = BuiltInProviders::groq();
    keyed.id = "test-keyed";
    keyed.authStrategy = AuthStrategy::apiKey(QStringLiteral("VESK_TEST_NO_SUCH_KEY"));
    registry.registerProvider(keyed);
    // The resolver's options are shared by the whole process. They are kept here and put back at
    // the end, also because they are about to point at a registry that lives only as long as this
    // test.
    const CredentialResolver::Options saved = CredentialResolver::options();
    CredentialResolver::Options options = saved;
    options.registry = &registry;
    // An environment with no variables, so one set on the machine can't supply a key.
    options.environment = [](const QString &) { return std::optional<QString>(); };
    CredentialResolver::setOptions(options);
    ProviderRouter router({}, &registry);
    EXPECT_NE(router.provider(ProviderConfig{"ollama", "m", {}, {}}), nullptr);
    try {
        (void)router.provider(ProviderConfig{"test-keyed", "m", {}, {}});
        // ADD_FAILURE, not FAIL: FAIL would return from the test at once and leave the changed
        // options in place for the tests after it.
        ADD_FAILURE() << "no error";
    } catch (const LLMProviderError &e) {
        EXPECT_EQ(e.code(), LLMProviderError::Code::MissingAPIKey);
    }
    CredentialResolver::setOptions(saved);
}
