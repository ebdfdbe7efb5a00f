// CredentialResolver over the real keyring, a registry of its own and an
// environment and clock the test controls; the code assistant's token
// exchange against a local server.
#include "VeskAI/BuiltInProviders.h"
#include "VeskAI/ConfiguredProviderStore.h"
#include "VeskAI/CredentialResolver.h"
#include "VeskAI/LocalProviderStore.h"
#include "VeskAI/SettingsStore.h"
#include "VeskAI/KeychainService.h"
#include "VeskAI/OAuthTokenStore.h"
#include "VeskAI/ProviderRegistry.h"
#include "VeskAI/SyncWait.h"

#include "WaitUntil.h"
#include "support/ReplayServer.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QPromise>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <atomic>
#include <optional>
#include <thread>
#include "support/TestServices.h"
#include "platform/core/WorkerPool.h"

using namespace vesk::ai;
using vesk::test::ReplayServer;
using TokenSet = OAuthTokenStore::TokenSet;

namespace {

const QString kCopilot = QStringLiteral("github-copilot");

// The synchronous calls wait on the main thread without stopping it: a
// result that only the main thread's own timer delivers still arrives.
TEST(SyncWait, MainThreadKeepsRunningEventsWhileItWaits)
{
    // The promise lives on this stack frame and the timer's lambda refers to it. That holds
    // because waitForResult does not return before finish() has run.
    QPromise<int> promise;
    promise.start();
    QTimer::singleShot(10, [&promise] {
        promise.addResult(7);
        promise.finish();
    });
    EXPECT_EQ(waitForResult(promise.future()), 7);
}

// Work dropped without a result (a keyring job cut off while the
// application quits) gives the caller's fallback, on the main thread and
// on a worker, instead of reading a result that is not there.
TEST(SyncWait, WorkDroppedWithoutAResultGivesTheFallback)
{
    // Makes a future whose work ends without a result. Destroying a QPromise that was started but
    // not finished cancels its future and marks it finished, so the future is over while it holds
    // nothing to read.
    auto dropped = [] {
        auto promise = std::make_unique<QPromise<int>>();
        promise->start();
        QFuture<int> future = promise->future();
        // Ownership moves from the unique_ptr to the timer's lambda, and the delete there is the
        // very event under test. The timer belongs to the main thread, so it fires only while that
        // thread runs events.
        QTimer::singleShot(10, [p = promise.release()] { delete p; });
        return future;
    };
    EXPECT_EQ(waitForResult(dropped(), -1), -1);

    QFuture<int> onWorker = dropped();
    std::optional<int> got;
    std::thread worker([&] { got = waitForResult(onWorker, -2); });
    // The timer that drops the promise needs this thread's events. Joining straight away would
    // stop them, and the worker would wait for an end that cannot come.
    while (!onWorker.isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // The join comes before got is read: it makes the worker's write visible here and rules out a
    // data race.
    worker.join();
    EXPECT_EQ(got, -2);
}

// Sets up the process-wide CredentialResolver for one test at a time. The options point into this
// fixture, at its registry, server, clock and environment, so SetUp installs them and TearDown
// takes them out again before the fixture is destroyed. Keys and tokens go into the real keyring,
// which is why most ids carry a random suffix.
class Resolver : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VESK_REQUIRE_SERVICE(vesk::test::keyringAvailable(), "the Secret Service keyring");
        // Id128 writes the UUID as bare hex digits without braces or hyphens, so a piece of it
        // also fits into an environment variable name.
        suffix = QUuid::createUuid().toString(QUuid::Id128).left(10);
        keyed = QStringLiteral("keyed-") + suffix;
        keyless = QStringLiteral("keyless-") + suffix;
        signIn = QStringLiteral("signin-") + suffix;
        unregistered = QStringLiteral("stray-") + suffix;
        envName = QStringLiteral("VESK_TEST_KEY_") + suffix.toUpper();

        // One provider for each way to sign in that the tests need. The unregistered id is
        // deliberately not added, so that a test can resolve an id the registry does not know.
        registry.registerProvider(provider(keyed, AuthStrategy::apiKey(envName)));
        registry.registerProvider(provider(keyless, AuthStrategy::none()));
        registry.registerProvider(provider(signIn, AuthStrategy::oauthPKCE({})));
        registry.registerProvider(provider(kCopilot, AuthStrategy::oauthDeviceCode({})));

        CredentialResolver::Options o;
        o.registry = &registry;
        o.copilotAPIOrigin = server.origin();
        // The lambda reads the member at each call, so a test moves the clock by assigning to now,
        // without setting the options again.
        o.now = [this] { return now; };
        o.environment = [this](const QString &name) -> std::optional<QString> {
            const auto it = environment.constFind(name);
            // Keeps an unset variable (nullopt) apart from one that is set but empty. The resolver
            // has to deal with the second case itself, and a test below relies on receiving it.
            return it == environment.cend() ? std::nullopt : std::optional<QString>(*it);
        };
        CredentialResolver::setOptions(o);
        // The service token cache outlives a single test. Left filled, it could answer from an
        // earlier test's exchange and throw off the request counts.
        CredentialResolver::resetCache();
    }

    void TearDown() override
    {
        // Clears both kinds of entry for each id, whichever of them the test wrote, so nothing
        // stays behind in the keyring.
        for (const QString &id : {keyed, keyless, signIn, unregistered, kCopilot}) {
            KeychainService::deleteAPIKey(id);
            OAuthTokenStore::deleteTokenSet(id);
        }
        // The installed lambdas hold this fixture's address and the options hold its registry's;
        // default options remove both before the fixture goes away.
        CredentialResolver::setOptions({});
        CredentialResolver::resetCache();
    }

    static ProviderInfo provider(const QString &id, AuthStrategy auth)
    {
        ProviderInfo p;
        p.id = id;
        p.displayName = id;
        p.authStrategy = std::move(auth);
        return p;
    }

    // Stores an account token for the id, by default without an expiry. The ASSERT leaves only
    // this helper: a failed write is reported, but the calling test runs on.
    void storeToken(const QString &id, const QString &access, std::optional<QDateTime> expiresAt = std::nullopt)
    {
        ASSERT_TRUE(OAuthTokenStore::store(TokenSet{access, std::nullopt, expiresAt, QStringLiteral("Bearer")}, id));
    }

    // Builds the token endpoint's successful reply. The expiry is in whole seconds since the
    // epoch, and with nullopt the field is left out entirely instead of being sent as null.
    static ReplayServer::Response serviceToken(const QString &token, std::optional<qint64> expiresAt)
    {
        QJsonObject o{{QStringLiteral("token"), token}};
        if (expiresAt)
            o.insert(QStringLiteral("expires_at"), *expiresAt);
        return ReplayServer::Response::body(200, QJsonDocument(o).toJson());
    }

    QString suffix, keyed, keyless, signIn, unregistered, envName;
    ProviderRegistry registry;
    ReplayServer server;
    QHash<QString, QString> environment;
    // A fixed moment in UTC, so that expiry checks depend neither on the machine's clock nor on
    // its time zone.
    QDateTime now = QDateTime(QDate(2030, 6, 1), QTime(12, 0), Qt::UTC);
};

TEST_F(Resolver, StoredKeyWinsOverTheEnvironment)
{
    // Both sources are filled, so the answer shows which one is asked first.
    environment.insert(envName, QStringLiteral("from-env"));
    ASSERT_TRUE(KeychainService::setAPIKey(QStringLiteral("stored"), keyed));
    EXPECT_EQ(CredentialResolver::resolve(keyed), QStringLiteral("stored"));
}

TEST_F(Resolver, EnvironmentVariableWhenNoKeyIsStored)
{
    environment.insert(envName, QStringLiteral("from-env"));
    EXPECT_EQ(CredentialResolver::resolve(keyed), QStringLiteral("from-env"));
}

TEST_F(Resolver, EmptyVariableFallsThroughToTheSignInToken)
{
    // The variable exists but holds nothing. It must neither count as a credential nor end the
    // search: without a token the result is nullopt, and once a token is stored the same call
    // finds it.
    environment.insert(envName, QString());
    EXPECT_EQ(CredentialResolver::resolve(keyed), std::nullopt);
    EXPECT_FALSE(CredentialResolver::hasCredentials(keyed));
    storeToken(keyed, QStringLiteral("tok"));
    EXPECT_EQ(CredentialResolver::resolve(keyed), QStringLiteral("tok"));
}

TEST_F(Resolver, KeylessProviderResolvesToTheEmptyText)
{
    const auto c = CredentialResolver::resolve(keyless);
    // An empty string here means "no key needed" and nullopt means "no credential". Callers have
    // to test has_value(); a check for empty text would turn keyless providers away.
    ASSERT_TRUE(c.has_value());
    EXPECT_TRUE(c->isEmpty());
    EXPECT_TRUE(CredentialResolver::hasCredentials(keyless));
}

TEST_F(Resolver, SignInTokensByExpiry)
{
    storeToken(signIn, QStringLiteral("fresh"), now.addSecs(1));
    EXPECT_EQ(CredentialResolver::resolve(signIn), QStringLiteral("fresh"));
    // The expiry moment itself no longer counts as valid: a token that ends one second from now is
    // accepted, one that ends exactly now is not. Storing again under the same id replaces the
    // earlier token.
    storeToken(signIn, QStringLiteral("stale"), now);
    EXPECT_EQ(CredentialResolver::resolve(signIn), std::nullopt);
    storeToken(signIn, QStringLiteral("forever"));
    EXPECT_EQ(CredentialResolver::resolve(signIn), QStringLiteral("forever"));
    // Unregistered ids reach the token store too.
    storeToken(unregistered, QStringLiteral("stray-token"));
    EXPECT_EQ(CredentialResolver::resolve(unregistered), QStringLiteral("stray-token"));
    EXPECT_EQ(CredentialResolver::resolve(QStringLiteral("nothing-") + suffix), std::nullopt);
}

TEST_F(Resolver, CopilotExchangeIsCachedUntilItsExpiry)
{
    storeToken(kCopilot, QStringLiteral("gho_account"));
    server.enqueue(serviceToken(QStringLiteral("svc-1"), now.toSecsSinceEpoch() + 3600));

    EXPECT_EQ(CredentialResolver::resolve(kCopilot), QStringLiteral("svc-1"));
    // Stops the test here if no request came in, since reading the first one below would go out of
    // range.
    ASSERT_EQ(server.requestCount(), 1);
    const auto request = server.requests().at(0);
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.target, "/copilot_internal/v2/token");
    EXPECT_EQ(request.header("authorization"), "Bearer gho_account");
    EXPECT_EQ(request.header("accept"), "application/json");

    // The token was issued for 3600 seconds. At 3599 it is still served from the cache, and the
    // unchanged request count proves that no second exchange took place.
    now = now.addSecs(3599);
    EXPECT_EQ(CredentialResolver::resolve(kCopilot), QStringLiteral("svc-1"));
    EXPECT_EQ(server.requestCount(), 1);

    // At the expiry itself a new exchange is made.
    now = now.addSecs(1);
    // Now exactly 3600 seconds have passed. The reply is queued before resolve() is called,
    // because the exchange happens inside that call.
    server.enqueue(serviceToken(QStringLiteral("svc-2"), now.toSecsSinceEpoch() + 3600));
    EXPECT_EQ(CredentialResolver::resolve(kCopilot), QStringLiteral("svc-2"));
    EXPECT_EQ(server.requestCount(), 2);
}

TEST_F(Resolver, CopilotTokenWithoutExpiryIsNotReused)
{
    storeToken(kCopilot, QStringLiteral("gho_account"));
    // Without an expiry there is no telling how long the token lasts, so it serves the call that
    // fetched it and is not kept. Two resolves therefore use up both queued replies.
    server.enqueue(serviceToken(QStringLiteral("svc-a"), std::nullopt));
    server.enqueue(serviceToken(QStringLiteral("svc-b"), std::nullopt));
    EXPECT_EQ(CredentialResolver::resolve(kCopilot), QStringLiteral("svc-a"));
    EXPECT_EQ(CredentialResolver::resolve(kCopilot), QStringLiteral("svc-b"));
    EXPECT_EQ(server.requestCount(), 2);
}

// One reply that must not yield a token, given by its HTTP status and raw body.
struct FailedExchange
{
    const char *label;
    int status;
    const char *body;
};

// Resolver already derives from testing::Test, so the parameter comes in through
// WithParamInterface. TestWithParam would bring in a second Test base.
class CopilotFailures : public Resolver, public ::testing::WithParamInterface<FailedExchange>
{
};

TEST_P(CopilotFailures, GiveNothingAndLeaveTheOldCacheUnused)
{
    storeToken(kCopilot, QStringLiteral("gho_account"));
    // A cached token that has already expired.
    server.enqueue(serviceToken(QStringLiteral("svc-old"), now.toSecsSinceEpoch() - 10));
    // A freshly fetched token is handed out even though its stated expiry is ten seconds in the
    // past. The expiry matters only when a later call thinks of using it again.
    EXPECT_EQ(CredentialResolver::resolve(kCopilot), QStringLiteral("svc-old"));

    server.enqueue(ReplayServer::Response::body(GetParam().status, GetParam().body));
    // The failed exchange gives nothing. Falling back to svc-old would hide the failure behind a
    // token that is already out of date.
    EXPECT_EQ(CredentialResolver::resolve(kCopilot), std::nullopt);
    // The next resolve tries again.
    server.enqueue(serviceToken(QStringLiteral("svc-new"), now.toSecsSinceEpoch() + 60));
    EXPECT_EQ(CredentialResolver::resolve(kCopilot), QStringLiteral("svc-new"));
    // Three resolves and three requests: neither the expired token nor the failure was remembered.
    EXPECT_EQ(server.requestCount(), 3);
}

// The 401 carries a well-formed token, so the status has to be judged before the body. The last
// row has a number where text belongs, and 7 must not be turned into "7".
INSTANTIATE_TEST_SUITE_P(Replies, CopilotFailures,
                         ::testing::Values(FailedExchange{"unauthorized", 401, R"({"token":"svc-x"})"},
                                           FailedExchange{"notJson", 200, "<html>oops</html>"},
                                           FailedExchange{"noToken", 200, R"({"expires_at":1})"},
                                           FailedExchange{"numericToken", 200, R"({"token":7})"}),
                         [](const auto &info) { return std::string(info.param.label); });

// A service token that comes whole and then breaks off is no token: a cut
// transfer is never taken for a complete reply, and nothing is cached.
struct BrokenExchange
{
    const char *label;
    ReplayServer::Response::Ending ending;
};

class CopilotBrokenTransfers : public Resolver, public ::testing::WithParamInterface<BrokenExchange>
{
};

TEST_P(CopilotBrokenTransfers, GiveNothingAndAreNotCached)
{
    storeToken(kCopilot, QStringLiteral("gho_account"));
    ReplayServer::Response whole = serviceToken(QStringLiteral("svc-cut"), now.toSecsSinceEpoch() + 60);
    // The chunk sent is the full JSON text and would parse without complaint. What has to rule it
    // out is the way the transfer ends, not its content.
    server.enqueue(ReplayServer::Response::brokenAfter(200, whole.chunks.first(), GetParam().ending));
    EXPECT_EQ(CredentialResolver::resolve(kCopilot), std::nullopt);
    server.enqueue(serviceToken(QStringLiteral("svc-new"), now.toSecsSinceEpoch() + 60));
    EXPECT_EQ(CredentialResolver::resolve(kCopilot), QStringLiteral("svc-new"));
    // The second request shows that svc-cut was not kept, though its stated expiry lies a minute
    // ahead.
    EXPECT_EQ(server.requestCount(), 2);
}

INSTANTIATE_TEST_SUITE_P(Transfers, CopilotBrokenTransfers,
                         ::testing::Values(BrokenExchange{"cutShort", ReplayServer::Response::Ending::CutMidBody},
                                           BrokenExchange{"reset", ReplayServer::Response::Ending::Reset}),
                         [](const auto &info) { return std::string(info.param.label); });

TEST_F(Resolver, CopilotClosedPortGivesNothing)
{
    storeToken(kCopilot, QStringLiteral("gho_account"));
    // Starts from the options already in place and changes the origin alone, so the registry,
    // clock and environment stay those of the fixture.
    auto o = CredentialResolver::options();
    o.copilotAPIOrigin = QStringLiteral("http://127.0.0.1:1");
    CredentialResolver::setOptions(o);
    EXPECT_EQ(CredentialResolver::resolve(kCopilot), std::nullopt);
}

TEST_F(Resolver, AnotherAccountNeverGetsThePreviousServiceToken)
{
    storeToken(kCopilot, QStringLiteral("gho_alice"));
    server.enqueue(serviceToken(QStringLiteral("svc-alice"), now.toSecsSinceEpoch() + 3600));
    EXPECT_EQ(CredentialResolver::resolve(kCopilot), QStringLiteral("svc-alice"));

    // The clock has not moved, so the first service token still has its full hour left. Only the
    // changed account token can force a new exchange, which means a cached service token must be
    // tied to the account token it was obtained with.
    storeToken(kCopilot, QStringLiteral("gho_bob"));
    server.enqueue(serviceToken(QStringLiteral("svc-bob"), now.toSecsSinceEpoch() + 3600));
    EXPECT_EQ(CredentialResolver::resolve(kCopilot), QStringLiteral("svc-bob"));
    ASSERT_EQ(server.requestCount(), 2);
    EXPECT_EQ(server.requests().at(1).header("authorization"), "Bearer gho_bob");
}

TEST_F(Resolver, ExpiredCopilotSignInSendsNoExchange)
{
    storeToken(kCopilot, QStringLiteral("gho_account"), now);
    EXPECT_EQ(CredentialResolver::resolve(kCopilot), std::nullopt);
    // No request at all: the account token's own expiry is checked before anything goes out on the
    // network.
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(Resolver, ResolvesFromAThreadWithoutAnEventLoop)
{
    storeToken(kCopilot, QStringLiteral("gho_account"));
    server.enqueue(serviceToken(QStringLiteral("svc-thread"), now.toSecsSinceEpoch() + 3600));
    std::optional<QString> result;
    std::thread worker([&] { result = CredentialResolver::resolve(kCopilot); });
    // While it waits in join(), the main thread runs no events. The exchange therefore has to
    // finish without any help from the main event loop, or this line would not return.
    worker.join();
    EXPECT_EQ(result, QStringLiteral("svc-thread"));
}

// The configured-provider store over the real resolver and the built-in
// catalogue: a stored key makes its provider count, and nothing else does
// while the environment is empty and no local server is configured.
TEST_F(Resolver, StoredKeyAloneConfiguresItsCatalogueProvider)
{
    // The options keep a bare pointer to this registry, so it has to stay alive for as long as the
    // test resolves through it.
    ProviderRegistry catalogue;
    for (const ProviderInfo &p : BuiltInProviders::all())
        catalogue.registerProvider(p);
    auto o = CredentialResolver::options();
    o.registry = &catalogue;
    CredentialResolver::setOptions(o);
    // The catalogue's id is fixed and carries no random suffix, so this entry may already exist in
    // the keyring of whoever runs the test. Its value is remembered here and written back at the
    // end.
    const auto before = KeychainService::apiKey(QStringLiteral("openai"));
    ASSERT_TRUE(KeychainService::setAPIKey(QStringLiteral("sk-only"), QStringLiteral("openai")));

    InMemorySettingsStore settings;
    LocalProviderStore local(settings, &catalogue);
    ConfiguredProviderStore store(settings, local, &catalogue);
    EXPECT_EQ(store.configuredLLMProviderIds(), QSet<QString>{QStringLiteral("openai")});

    KeychainService::deleteAPIKey(QStringLiteral("openai"));
    // With the key gone, refresh() makes the store ask the resolver again, and the provider drops
    // out of the set.
    store.refresh();
    EXPECT_TRUE(store.configuredLLMProviderIds().isEmpty());
    if (before)
        (void)KeychainService::setAPIKey(*before, QStringLiteral("openai"));
}

// The same store reading in the background, as the first chat panel has
// it: nothing is known (and nothing shown as unconfigured) until the
// keyring's answer lands on the main thread.
TEST_F(Resolver, BackgroundFirstReadLandsLaterWithTheStoredKey)
{
    ASSERT_TRUE(KeychainService::setAPIKey(QStringLiteral("sk-later"), keyed));
    InMemorySettingsStore settings;
    LocalProviderStore local(settings, &registry);
    // The empty argument stands where GatedStore's tests pass a resolver of their own; without
    // one, the store finds the key just put into the keyring.
    ConfiguredProviderStore store(settings, local, &registry, {}, nullptr,
                                  ConfiguredProviderStore::FirstRead::inBackground);
    // Attaching the spy after construction is early enough, because the signal comes from an event
    // this thread has not run yet.
    QSignalSpy changed(&store, &ConfiguredProviderStore::changed);
    // The answer comes queued: not before this thread runs its events.
    EXPECT_FALSE(store.hasRead());
    // The set is empty both when nothing is configured and when nothing has been read yet.
    // hasRead() is what tells the two apart.
    EXPECT_TRUE(store.configuredLLMProviderIds().isEmpty());
    ASSERT_TRUE(vesk::test::waitUntil([&] { return store.hasRead(); }, 15000));
    EXPECT_EQ(changed.count(), 1);
    // The provider with a stored key and the one that needs none are listed. The two sign-in
    // providers have no token here and stay out.
    EXPECT_EQ(store.configuredLLMProviderIds(), (QSet<QString>{keyed, keyless}));
}

} // namespace

namespace {

// A resolver whose calls off the main thread wait at a gate and find every
// provider keyed, while the main thread's find only "fresh": which answer
// a store keeps shows which read it took.
struct GatedResolver
{
    // Starts without permits, so a worker stops at its first call until finish() releases it.
    QSemaphore gate;
    std::atomic<int> workerCalls{0};
    // The returned function holds this object's address, so a test must call finish() before the
    // object goes away while a worker may still be inside.
    std::function<std::optional<QString>(const QString &)> resolver()
    {
        return [this](const QString &id) -> std::optional<QString> {
            // The main thread must answer without touching the gate: it is the thread that opens
            // it later and would otherwise wait for itself.
            if (QThread::currentThread() == QCoreApplication::instance()->thread())
                return id == QLatin1String("fresh") ? std::optional<QString>(QStringLiteral("k")) : std::nullopt;
            gate.acquire();
            // Counted after the gate, so the number stands for calls that were let through and not
            // for calls that are waiting.
            ++workerCalls;
            return QStringLiteral("stale");
        };
    }
    // Lets the worker through and waits until its task is over.
    void finish()
    {
        gate.release(1000);
        vesk::workerPool()->waitForDone();
    }
};

struct GatedStore : ::testing::Test
{
    GatedStore()
    {
        for (const char *id : {"fresh", "other"}) {
            ProviderInfo p;
            p.id = QString::fromLatin1(id);
            p.displayName = p.id;
            registry.registerProvider(p);
        }
    }
    // The order of the members matters: local is built from settings and the registry, so both
    // have to come before it, and they are destroyed after it.
    ProviderRegistry registry;
    InMemorySettingsStore settings;
    LocalProviderStore local{settings, &registry};
    GatedResolver gated;
};

TEST_F(GatedStore, ReadingNowOvertakesABackgroundReadStillOnItsWay)
{
    ConfiguredProviderStore store(settings, local, &registry, gated.resolver(), nullptr,
                                  ConfiguredProviderStore::FirstRead::inBackground);
    // Reads on the main thread while the background read is held at the gate. The two answers
    // differ on purpose: this one finds "fresh" alone, the background one would report "other" as
    // well.
    store.refresh();
    EXPECT_TRUE(store.hasRead());
    EXPECT_EQ(store.configuredLLMProviderIds(), QSet<QString>{QStringLiteral("fresh")});
    gated.finish();
    QCoreApplication::processEvents();
    // Two calls, one for each registered provider, prove that the late read really ran to its end.
    // Without this check the last line would also pass if no late answer had ever been made.
    EXPECT_EQ(gated.workerCalls.load(), 2);
    EXPECT_EQ(store.configuredLLMProviderIds(), QSet<QString>{QStringLiteral("fresh")});
}

TEST_F(GatedStore, StoreGoneBeforeTheAnswerTakesNothing)
{
    auto store = std::make_unique<ConfiguredProviderStore>(settings, local, &registry, gated.resolver(), nullptr,
                                                           ConfiguredProviderStore::FirstRead::inBackground);
    // Destroys the store while its background read cannot yet have finished. The read goes on
    // afterwards, so it must not depend on the store still being there.
    store.reset();
    gated.finish();
    // Runs whatever the finished read has queued for the main thread. With the store gone, this
    // has to pass without touching it.
    QCoreApplication::processEvents();
    EXPECT_EQ(gated.workerCalls.load(), 2);
}

} // namespace
