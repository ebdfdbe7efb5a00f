// Local servers: model discovery against a local HTTP server (and a closed
// port), the local provider store over in-memory settings and a registry
// of its own, the address check, and the configured provider store.
#include "VeskAI/BuiltInProviders.h"
#include "VeskAI/ClientOptions.h"
#include "VeskAI/ConfiguredProviderStore.h"
#include "VeskAI/LocalModelDiscovery.h"
#include "VeskAI/LocalProviderStore.h"
#include "VeskAI/ProviderRegistry.h"
#include "VeskAI/SettingsStore.h"

#include "AwaitTask.h"
#include "support/ReplayServer.h"

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>

using namespace vesk::ai;
using vesk::test::ReplayServer;

namespace {

// The result of one discovery in plain form: on success error is empty, on failure ids stays
// empty.
struct Outcome
{
    QStringList ids;
    std::optional<DiscoveryError> error;
};

// Runs the coroutine to its end and flattens what it returned or threw into an Outcome. The
// time-out is a parameter so that tests of silent servers can keep it short.
Outcome discover(const QUrl &apiBase, std::chrono::milliseconds timeout = std::chrono::seconds(8))
{
    const auto result = vesk::test::awaitTask(LocalModelDiscovery::fetchModelIDs(apiBase, timeout));
    EXPECT_TRUE(result.finished);
    Outcome out;
    if (result.value)
        out.ids = *result.value;
    out.error = result.errorAs<DiscoveryError>();
    // errorAs() is empty when the exception has another type, so the two sides differ exactly when
    // something other than a DiscoveryError was thrown.
    EXPECT_EQ(bool(result.error), out.error.has_value()) << "a discovery error, nothing else";
    return out;
}

TEST(Discovery, AsksModelsUnderTheBaseWithOrWithoutTrailingSlash)
{
    for (const char *base : {"/v1", "/v1/"}) {
        // A new server for each base, so the request count and the recorded request belong to this
        // round alone.
        ReplayServer server;
        server.enqueue(ReplayServer::Response::body(200, R"({"data":[{"id":"m"}]})"));
        const Outcome out = discover(server.url(QString::fromLatin1(base)));
        ASSERT_FALSE(out.error) << base;
        EXPECT_EQ(out.ids, QStringList{QStringLiteral("m")});
        ASSERT_EQ(server.requestCount(), 1);
        const auto request = server.requests().at(0);
        EXPECT_EQ(request.method, "GET");
        // Both forms must lead to the same target; simply appending "/models" to "/v1/" would ask
        // for /v1//models.
        EXPECT_EQ(request.target, "/v1/models") << base;
        EXPECT_EQ(request.header("accept"), "application/json");
        // Discovery is called without any credential and must not send one.
        EXPECT_FALSE(request.hasHeader("authorization"));
    }
}

TEST(Discovery, KeepsTextIdsSortedByCodePointWithDuplicates)
{
    ReplayServer server;
    // Of the eight entries, three are dropped: the empty id, the object without an id and the
    // numeric id. The other five stay, including both copies of "b".
    server.enqueue(ReplayServer::Response::body(
        200, R"({"object":"list","data":[{"id":"b"},{"id":"A"},{"id":""},{"name":"x"},{"id":3},{"id":"b"},)"
             R"({"id":"\ud83d\ude00"},{"id":"\uffe0"}]})"));
    const Outcome out = discover(server.url(QStringLiteral("/v1")));
    ASSERT_FALSE(out.error);
    // Upper case before lower case; a character beyond the BMP after U+FFE0.
    EXPECT_EQ(out.ids, (QStringList{QStringLiteral("A"), QStringLiteral("b"), QStringLiteral("b"),
                                    QString(QChar(0xFFE0)), QStringLiteral("😀")}));
}

// One server reply with the error code and the exact user-visible text it must lead to.
struct FailingReply
{
    const char *label;
    int status;
    const char *body;
    DiscoveryError::Code code;
    const char *message;
};

class DiscoveryFailures : public ::testing::TestWithParam<FailingReply>
{
};

TEST_P(DiscoveryFailures, ReportTheirText)
{
    ReplayServer server;
    server.enqueue(ReplayServer::Response::body(GetParam().status, GetParam().body));
    const Outcome out = discover(server.url(QStringLiteral("/v1")));
    ASSERT_TRUE(out.error);
    EXPECT_EQ(out.error->code(), GetParam().code);
    // The whole text is compared, because it is what the user gets to read.
    EXPECT_EQ(out.error->userMessage(), QString::fromUtf8(GetParam().message));
}

// The 201 reply carries a valid list and still fails, so the status is judged before the body. A
// plain string among the objects of "data" spoils the whole list, whereas an object without a
// usable id is merely skipped. Bodies that cannot be read as a list count as "no models", not as a
// bad response.
INSTANTIATE_TEST_SUITE_P(
    Replies, DiscoveryFailures,
    ::testing::Values(
        FailingReply{"notFound", 404, "{}", DiscoveryError::Code::BadResponse, "Server returned HTTP 404"},
        FailingReply{"created", 201, R"({"data":[{"id":"m"}]})", DiscoveryError::Code::BadResponse,
                     "Server returned HTTP 201"},
        FailingReply{"emptyList", 200, R"({"data":[]})", DiscoveryError::Code::NoModels,
                     "Server is running but reports no models"},
        FailingReply{"nativeListing", 200, R"({"models":[{"name":"llama"}]})", DiscoveryError::Code::NoModels,
                     "Server is running but reports no models"},
        FailingReply{"notJson", 200, "<html>hello</html>", DiscoveryError::Code::NoModels,
                     "Server is running but reports no models"},
        FailingReply{"textAmongObjects", 200, R"({"data":[{"id":"a"},"b"]})", DiscoveryError::Code::NoModels,
                     "Server is running but reports no models"},
        FailingReply{"onlyEmptyIds", 200, R"({"data":[{"id":""}]})", DiscoveryError::Code::NoModels,
                     "Server is running but reports no models"}),
    [](const auto &info) { return std::string(info.param.label); });

// A whole model list after which the transfer fails (cut short of its
// length, reset, or left hanging until the time-out) is not a model list.
struct BrokenTransfer
{
    const char *label;
    // How the server ends the connection once the body has been sent.
    ReplayServer::Response::Ending ending;
};

class DiscoveryBrokenTransfers : public ::testing::TestWithParam<BrokenTransfer>
{
};

TEST_P(DiscoveryBrokenTransfers, AreUnreachableNotAModelList)
{
    ReplayServer server;
    // The body is complete, valid JSON, so the ending is the only thing that can make discovery
    // fail. Code that parsed what had arrived without looking at the transfer error would return
    // "m".
    server.enqueue(ReplayServer::Response::brokenAfter(200, R"({"data":[{"id":"m"}]})", GetParam().ending));
    // The stalled case ends only through the time-out, so it is kept short.
    const Outcome out = discover(server.url(QStringLiteral("/v1")), std::chrono::milliseconds(300));
    ASSERT_TRUE(out.error) << "a broken transfer gave the models " << out.ids.join(u',').toStdString();
    EXPECT_EQ(out.error->code(), DiscoveryError::Code::Unreachable);
    // The rest of the text differs between the three endings, so only the fixed start is checked.
    EXPECT_TRUE(out.error->userMessage().startsWith(QStringLiteral("Could not reach server: ")));
}

INSTANTIATE_TEST_SUITE_P(Transfers, DiscoveryBrokenTransfers,
                         ::testing::Values(BrokenTransfer{"cutShort", ReplayServer::Response::Ending::CutMidBody},
                                           BrokenTransfer{"reset", ReplayServer::Response::Ending::Reset},
                                           BrokenTransfer{"stalled", ReplayServer::Response::Ending::Stall}),
                         [](const auto &info) { return std::string(info.param.label); });

// A server that sends without end is stopped at the size limit, long before
// its time-out would end the request.
TEST(Discovery, ReplyPastTheSizeLimitIsStoppedThere)
{
    ReplayServer server;
    ReplayServer::Response endless;
    // 17 chunks of 1 MiB are one more than the 16 MiB limit allows.
    endless.chunks = QList<QByteArray>(17, QByteArray(1024 * 1024, ' '));
    // The server does not close the connection itself, so the request can end only through the
    // client.
    endless.ending = ReplayServer::Response::Ending::Stall;
    server.enqueue(endless);
    const Outcome out = discover(server.url(QStringLiteral("/v1")), std::chrono::seconds(20));
    ASSERT_TRUE(out.error);
    // The text names the size limit, which tells this end apart from running into the 20-second
    // time-out.
    EXPECT_EQ(out.error->userMessage(), QStringLiteral("Could not reach server: The response is larger than the 16 MiB limit"));
}

// Lets the system choose a free port by listening on port 0, then closes it again, so that a
// connection to it is refused at once.
quint16 closedPort()
{
    QTcpServer probe;
    EXPECT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    // Has to be read before close(), since a server that is not listening reports port 0.
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

TEST(Discovery, ClosedPortIsUnreachable)
{
    const QUrl base(QStringLiteral("http://127.0.0.1:%1/v1").arg(closedPort()));
    const Outcome out = discover(base);
    ASSERT_TRUE(out.error);
    EXPECT_EQ(out.error->code(), DiscoveryError::Code::Unreachable);
    EXPECT_TRUE(out.error->userMessage().startsWith(QStringLiteral("Could not reach server: ")));
    // Some reason must follow the prefix; its wording comes from the network layer and is not
    // fixed here.
    EXPECT_GT(out.error->userMessage().size(), QStringLiteral("Could not reach server: ").size());
}

// An address that is not served over HTTP (here a folder holding a model
// list) has no status to judge: the server counts as unreachable.
TEST(Discovery, ReplyThatIsNotHTTPIsUnreachable)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Named "models" because discovery appends that segment to the base, so the request finds an
    // existing, readable file.
    QFile list(dir.filePath(QStringLiteral("models")));
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    list.write(R"({"data":[{"id":"m"}]})");
    // Closing flushes the list to disk before discovery reads it.
    list.close();
    // The transfer itself succeeds and delivers a valid list, so a check for network errors alone
    // would accept it.
    const Outcome out = discover(QUrl::fromLocalFile(dir.path()));
    ASSERT_TRUE(out.error);
    EXPECT_EQ(out.error->code(), DiscoveryError::Code::Unreachable);
    EXPECT_EQ(out.error->userMessage(), QStringLiteral("Could not reach server: invalid response"));
}

TEST(Discovery, SilentServerGivesUpAfterTheTimeOut)
{
    ReplayServer server;
    server.enqueue(ReplayServer::Response::noAnswer());
    // 200 ms replaces the eight-second default, so the test waits only briefly for a server that
    // never answers.
    const Outcome out = discover(server.url(QStringLiteral("/v1")), std::chrono::milliseconds(200));
    ASSERT_TRUE(out.error);
    EXPECT_EQ(out.error->code(), DiscoveryError::Code::Unreachable);
}

TEST(Discovery, CancellingEndsAsUnreachable)
{
    ReplayServer server;
    server.enqueue(ReplayServer::Response::noAnswer());
    // Passed by pointer, so it is declared before the task and outlives it.
    vesk::net::CancellationToken token;
    auto running = vesk::test::startTask(
        LocalModelDiscovery::fetchModelIDs(server.url(QStringLiteral("/v1")), std::chrono::seconds(30), nullptr, &token));
    // Cancelling waits until the request has reached the server; otherwise the test could cancel
    // before anything was in flight. The 30-second time-out is far enough away not to end the
    // request first.
    ASSERT_TRUE(vesk::test::waitUntil([&] { return server.requestCount() == 1; }));
    token.cancel();
    const auto error = running.wait().errorAs<DiscoveryError>();
    ASSERT_TRUE(error);
    // A cancelled request goes through the same "Could not reach server" path as other transfer
    // failures and differs only in the reason.
    EXPECT_EQ(error->userMessage(), QStringLiteral("Could not reach server: Operation canceled"));
}

// --- address check -------------------------------------------------------

struct Address
{
    const char *label;
    const char *url;
    LocalEndpointCheck::Verdict verdict;
};

class EndpointCheck : public ::testing::TestWithParam<Address>
{
};

// Checks the verdict for an address and, where consent is needed, that the warning mentions the
// missing encryption.
TEST_P(EndpointCheck, PlainHttpOnlyOnLoopback)
{
    const auto check = LocalEndpointCheck::check(QUrl(QString::fromUtf8(GetParam().url)));
    EXPECT_EQ(check.verdict, GetParam().verdict);
    // The other two verdicts say nothing here about the warning text.
    if (check.verdict == LocalEndpointCheck::Verdict::NeedsConsent)
        EXPECT_TRUE(check.warning.contains(QStringLiteral("unencrypted")));
}

using V = LocalEndpointCheck::Verdict;
INSTANTIATE_TEST_SUITE_P(
    Addresses, EndpointCheck,
    ::testing::Values(Address{"ipv4Loopback", "http://127.0.0.1:11434/v1", V::Accepted},
                      Address{"otherLoopback", "http://127.1.2.3:8080/v1", V::Accepted},
                      Address{"localhostName", "http://LocalHost:1234/v1", V::Accepted},
                      Address{"ipv6Loopback", "http://[::1]:1234/v1", V::Accepted},
                      Address{"remoteHttps", "https://gpu.example.org/v1", V::Accepted},
                      Address{"remoteHttp", "http://gpu.example.org/v1", V::NeedsConsent},
                      Address{"lanHttp", "http://192.168.1.20:11434/v1", V::NeedsConsent},
                      Address{"lookalike", "http://localhost.example.org/v1", V::NeedsConsent},
                      Address{"noScheme", "127.0.0.1:11434/v1", V::Invalid},
                      Address{"ftp", "ftp://127.0.0.1/v1", V::Invalid}),
    [](const auto &info) { return std::string(info.param.label); });

// --- local provider store ------------------------------------------------

class LocalStore : public ::testing::Test
{
protected:
    // Fills the registry with the built-in catalogue, so tests can tell an adjusted entry from the
    // original and see it come back.
    void SetUp() override
    {
        for (const ProviderInfo &p : BuiltInProviders::all())
            registry.registerProvider(p);
    }

    // Parses the bytes actually saved instead of asking the store, so the saved format is checked
    // as well. With nothing saved the result is an empty object.
    QJsonObject storedJson() const
    {
        return QJsonDocument::fromJson(settings.value(LocalProviderStore::SettingsKey).toByteArray()).object();
    }

    // Both members belong to the fixture and so outlive the stores, which the tests create as
    // locals with references to them.
    InMemorySettingsStore settings;
    ProviderRegistry registry;
};

TEST_F(LocalStore, SetConfigRegistersTheAdjustedEntryAndSaves)
{
    LocalProviderStore store(settings, &registry);
    QSignalSpy changed(&store, &LocalProviderStore::changed);
    // Deliberately not in alphabetical order, to show that the given order is kept and that the
    // first id becomes the default.
    const QStringList ids{QStringLiteral("b"), QStringLiteral("a")};
    // With and without the trailing slash the chat address must come out the same, with no double
    // slash before "chat".
    for (const char *base : {"http://127.0.0.1:9999/v1", "http://127.0.0.1:9999/v1/"}) {
        ASSERT_EQ(store.setConfig(QStringLiteral("ollama"), QString::fromLatin1(base), ids),
                  LocalProviderStore::SetResult::Stored);
        const auto p = registry.provider(QStringLiteral("ollama"));
        ASSERT_TRUE(p);
        EXPECT_EQ(p->baseURL, QUrl(QStringLiteral("http://127.0.0.1:9999/v1/chat/completions"))) << base;
        ASSERT_EQ(p->models.size(), 2);
        // A discovered model brings nothing but its id, which fills the first two fields; the
        // remaining values are the same defaults for each model.
        EXPECT_EQ(p->models.at(0), (ModelInfo{QStringLiteral("b"), QStringLiteral("b"), QStringLiteral("ollama"),
                                              32768, 4096, false, false}));
        EXPECT_EQ(p->models.at(1).id, QStringLiteral("a"));
        EXPECT_EQ(p->defaultModelId, QStringLiteral("b"));
        EXPECT_EQ(p->authStrategy.kind, AuthStrategy::Kind::None);
        EXPECT_TRUE(p->isLocal);
        // Address and models change, but the display name still comes from the catalogue entry.
        EXPECT_EQ(p->displayName, BuiltInProviders::ollama().displayName);
    }
    // One signal for each of the two calls.
    EXPECT_EQ(changed.count(), 2);
    const QJsonObject json = storedJson();
    // The second call replaced the stored entry, and the built-in providers that were not
    // configured are not written out.
    EXPECT_EQ(json.keys(), QStringList{QStringLiteral("ollama")});
    EXPECT_EQ(json.value(QLatin1String("ollama")).toObject().keys(),
              (QStringList{QStringLiteral("apiBase"), QStringLiteral("modelIDs")}));
}

TEST_F(LocalStore, EmptyModelListRegistersWithoutModels)
{
    LocalProviderStore store(settings, &registry);
    ASSERT_EQ(store.setConfig(QStringLiteral("lmstudio"), QStringLiteral("http://localhost:1234/v1"), {}),
              LocalProviderStore::SetResult::Stored);
    const auto p = registry.provider(QStringLiteral("lmstudio"));
    EXPECT_TRUE(p->models.isEmpty());
    // With no first model to pick, the default stays empty.
    EXPECT_TRUE(p->defaultModelId.isEmpty());
}

TEST_F(LocalStore, OtherProvidersAreNotConfigurable)
{
    LocalProviderStore store(settings, &registry);
    // Remembered before the call, to show that a refused change leaves the registry entry as it
    // was.
    const QUrl before = registry.provider(QStringLiteral("openai"))->baseURL;
    EXPECT_EQ(store.setConfig(QStringLiteral("openai"), QStringLiteral("http://127.0.0.1:1/v1"), {}),
              LocalProviderStore::SetResult::NotLocalProvider);
    // The id is checked before anything is saved, so the refusal causes no write at all.
    EXPECT_EQ(settings.writeCount(), 0);
    EXPECT_EQ(registry.provider(QStringLiteral("openai"))->baseURL, before);
}

TEST_F(LocalStore, PlainHttpToAnotherMachineNeedsConsent)
{
    LocalProviderStore store(settings, &registry);
    const QString remote = QStringLiteral("http://gpu.example.org:11434/v1");
    EXPECT_EQ(store.setConfig(QStringLiteral("ollama"), remote, {QStringLiteral("m")}),
              LocalProviderStore::SetResult::UnencryptedRefused);
    EXPECT_EQ(settings.writeCount(), 0);
    // A refusal must leave both places alone: nothing is saved, and the registry still has the
    // catalogue address.
    EXPECT_EQ(registry.provider(QStringLiteral("ollama"))->baseURL, BuiltInProviders::ollama().baseURL);

    // The fourth argument is the user's consent; the same address is now stored.
    EXPECT_EQ(store.setConfig(QStringLiteral("ollama"), remote, {QStringLiteral("m")}, true),
              LocalProviderStore::SetResult::Stored);
    // HTTPS to the same machine needs no consent.
    EXPECT_EQ(store.setConfig(QStringLiteral("lmstudio"), QStringLiteral("https://gpu.example.org/v1"), {}),
              LocalProviderStore::SetResult::Stored);
}

TEST_F(LocalStore, RemoveConfigBringsTheCatalogueEntryBack)
{
    LocalProviderStore store(settings, &registry);
    ASSERT_EQ(store.setConfig(QStringLiteral("lmstudio"), QStringLiteral("http://127.0.0.1:5/v1"),
                              {QStringLiteral("m")}),
              LocalProviderStore::SetResult::Stored);
    // Drops the saved entry and also puts the built-in one back into the registry; doing only the
    // first would leave the old address in use.
    store.removeConfig(QStringLiteral("lmstudio"));
    const auto p = registry.provider(QStringLiteral("lmstudio"));
    EXPECT_EQ(p->baseURL, BuiltInProviders::lmstudio().baseURL);
    EXPECT_TRUE(p->models.isEmpty());
    EXPECT_FALSE(storedJson().contains(QLatin1String("lmstudio")));

    // A second removal finds nothing to remove and must not write the settings again.
    const int writes = settings.writeCount();
    store.removeConfig(QStringLiteral("lmstudio"));
    EXPECT_EQ(settings.writeCount(), writes);
}

TEST_F(LocalStore, ConfigGivesTheAddressInEffect)
{
    LocalProviderStore store(settings, &registry);
    // config() gives the API base as a user would enter it, without the "chat/completions" part
    // that the registry entry has.
    const QString catalogue = QStringLiteral("http://127.0.0.1:11434/v1");
    EXPECT_EQ(store.config(QStringLiteral("ollama")), catalogue);
    // An empty address is stored as a valid setting and means "use the catalogue address".
    ASSERT_EQ(store.setConfig(QStringLiteral("ollama"), QString(), {}), LocalProviderStore::SetResult::Stored);
    EXPECT_EQ(store.config(QStringLiteral("ollama")), catalogue);
    ASSERT_EQ(store.setConfig(QStringLiteral("ollama"), QStringLiteral("http://127.0.0.1:7/x"), {}),
              LocalProviderStore::SetResult::Stored);
    EXPECT_EQ(store.config(QStringLiteral("ollama")), QStringLiteral("http://127.0.0.1:7/x"));
    // A provider that is not local has no such address, so the result is empty.
    EXPECT_EQ(store.config(QStringLiteral("openai")), QString());
}

struct StoredTable
{
    const char *label;
    const char *json;
    // The ids that survive loading, in sorted order as the keys come back: lmstudio stands before
    // ollama although the JSON has them the other way round.
    QStringList loaded;
};

class LocalStoreLoading : public LocalStore, public ::testing::WithParamInterface<StoredTable>
{
};

TEST_P(LocalStoreLoading, KeepsOnlyWholeTablesOfLocalProviders)
{
    // Put into the settings before the store is created, as if an earlier run had saved it.
    settings.setValue(LocalProviderStore::SettingsKey, QByteArray(GetParam().json));
    LocalProviderStore store(settings, &registry);
    EXPECT_EQ(store.configs().keys(), GetParam().loaded);
}

// Two kinds of damage are treated differently. An id that is not a local provider is dropped and
// the rest is kept, but an entry without modelIDs rejects the whole table, so the intact ollama
// entry is lost with it. The address "x" passes, because loading does not check that it is usable.
INSTANTIATE_TEST_SUITE_P(
    Tables, LocalStoreLoading,
    ::testing::Values(
        StoredTable{"both", R"({"ollama":{"apiBase":"http://127.0.0.1:1/v1","modelIDs":["a"]},"lmstudio":{"apiBase":"http://127.0.0.1:2/v1","modelIDs":[]}})",
                    {QStringLiteral("lmstudio"), QStringLiteral("ollama")}},
        StoredTable{"foreignIdDropped", R"({"ollama":{"apiBase":"x","modelIDs":[]},"openai":{"apiBase":"y","modelIDs":[]}})",
                    {QStringLiteral("ollama")}},
        StoredTable{"missingModelIDs", R"({"ollama":{"apiBase":"x","modelIDs":[]},"lmstudio":{"apiBase":"y"}})", {}},
        StoredTable{"notJson", "ollama=1", {}}),
    [](const auto &info) { return std::string(info.param.label); });

TEST_F(LocalStore, RegisterAllSkipsAddressesThatAreNotURLs)
{
    settings.setValue(LocalProviderStore::SettingsKey,
                      QByteArray(R"({"ollama":{"apiBase":"not a url","modelIDs":["a"]},)"
                                 R"("lmstudio":{"apiBase":"http://127.0.0.1:2/v1","modelIDs":["m"]}})"));
    LocalProviderStore store(settings, &registry);
    // Registers the saved entries one by one; the bad ollama address is passed over and must not
    // stop lmstudio after it.
    store.registerAll();
    // The skipped provider keeps its catalogue entry and stays available under the built-in
    // address.
    EXPECT_EQ(registry.provider(QStringLiteral("ollama"))->baseURL, BuiltInProviders::ollama().baseURL);
    EXPECT_EQ(registry.provider(QStringLiteral("lmstudio"))->baseURL,
              QUrl(QStringLiteral("http://127.0.0.1:2/v1/chat/completions")));
    // The unusable entry stays stored.
    EXPECT_TRUE(store.configs().contains(QStringLiteral("ollama")));
}

// --- configured provider store -------------------------------------------

class Configured : public LocalStore
{
protected:
    // Stands in for the credential lookup. It captures the fixture and reads the map at call time,
    // so entries added later are seen too. contains() keeps an empty credential apart from a
    // missing one.
    ConfiguredProviderStore::Resolver resolver()
    {
        return [this](const QString &id) -> std::optional<QString> {
            if (credentials.contains(id))
                return credentials.value(id);
            return std::nullopt;
        };
    }
    // Provider id to credential, filled by each test as it needs.
    QHash<QString, QString> credentials;
};

TEST_F(Configured, CountsResolvedAndLocallyConfiguredProviders)
{
    LocalProviderStore local(settings, &registry);
    credentials.insert(QStringLiteral("openai"), QStringLiteral("sk"));
    credentials.insert(QStringLiteral("ollama"), QString()); // local: credentials do not count
    ConfiguredProviderStore store(settings, local, &registry, resolver());
    // The constructor already computes the set, without a call to refresh(). ollama is missing
    // despite its entry in the map, because a local provider counts by its saved configuration.
    EXPECT_EQ(store.configuredLLMProviderIds(), QSet<QString>{QStringLiteral("openai")});

    ASSERT_EQ(local.setConfig(QStringLiteral("ollama"), QStringLiteral("http://127.0.0.1:3/v1"),
                              {QStringLiteral("llama")}),
              LocalProviderStore::SetResult::Stored);
    // Attached after the constructor and after setConfig(), so it counts only what the refresh()
    // calls below emit.
    QSignalSpy changed(&store, &ConfiguredProviderStore::changed);
    store.refresh();
    EXPECT_EQ(store.configuredLLMProviderIds(), (QSet<QString>{QStringLiteral("openai"), QStringLiteral("ollama")}));
    EXPECT_EQ(changed.count(), 1);
    store.refresh();
    EXPECT_EQ(changed.count(), 1); // same set, no notice

    // Without its configuration ollama drops out again, although its credential is still in the
    // map.
    local.removeConfig(QStringLiteral("ollama"));
    store.refresh();
    EXPECT_EQ(store.configuredLLMProviderIds(), QSet<QString>{QStringLiteral("openai")});

    // Lists follow the registry order.
    QStringList all;
    for (const auto &p : registry.allProviders())
        all.append(p.id);
    QStringList unconfigured;
    for (const auto &p : store.unconfiguredProviders())
        unconfigured.append(p.id);
    // openai is the one provider still configured, so the full list without it is the expected
    // result, order included.
    all.removeAll(QStringLiteral("openai"));
    EXPECT_EQ(unconfigured, all);
}

TEST_F(Configured, DisabledModelIdsHideTheModelUnderEveryProvider)
{
    LocalProviderStore local(settings, &registry);
    credentials.insert(QStringLiteral("openai"), QStringLiteral("sk"));
    // A second provider with its own models, so the filter is applied across more than one list.
    credentials.insert(QStringLiteral("openrouter"), QStringLiteral("sk"));
    ConfiguredProviderStore store(settings, local, &registry, resolver());

    QList<QPair<QString, QString>> before;
    for (const auto &m : store.enabledModels())
        before.append({m.provider.id, m.model.id});
    const QString hidden = registry.provider(QStringLiteral("openai"))->models.at(0).id;
    // Changed after the store was created and without a refresh(): enabledModels() must take the
    // setting into account when it is called.
    settings.setValue(ConfiguredProviderStore::DisabledModelsKey, QStringList{hidden});

    QList<QPair<QString, QString>> after;
    for (const auto &m : store.enabledModels())
        after.append({m.provider.id, m.model.id});
    QList<QPair<QString, QString>> expected = before;
    // Compares the model id alone and ignores the provider, so the same id offered by both
    // providers disappears twice.
    expected.removeIf([&](const auto &pair) { return pair.second == hidden; });
    EXPECT_EQ(after, expected);
    // Guards the comparison above: had the hidden id not been in the list to begin with, expected
    // would equal before and the test would prove nothing.
    EXPECT_LT(after.size(), before.size());
}

// The map is empty and no local server is saved, so no provider qualifies.
TEST_F(Configured, NothingConfiguredMeansEverythingIsOffered)
{
    LocalProviderStore local(settings, &registry);
    ConfiguredProviderStore store(settings, local, &registry, resolver());
    EXPECT_TRUE(store.configuredProviders().isEmpty());
    EXPECT_TRUE(store.enabledModels().isEmpty());
    // The count includes the local servers, which are in the catalogue but do not count as
    // configured merely for being built in.
    EXPECT_EQ(store.unconfiguredProviders().size(), registry.allProviders().size());
}

} // namespace
