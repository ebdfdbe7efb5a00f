// The provider pages against local servers and the test keyring: which
// page an id gets, the model switches, the connection test with its key
// save, the reset, the local server's discovery with its checks, the two
// sign-ins through a fake browser, and the ElevenLabs page.
#include "AISettingsTestSupport.h"

#include "settings/AIProviderSettings.h"
#include "settings/views/ProviderDetailView.h"
#include "ui/VeskStyle.h"
#include "platform/core/WorkerPool.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QComboBox>
#include <QJsonObject>
#include <QSemaphore>
#include <QTcpSocket>
#include <QThreadPool>
#include <QTimer>
#include <QUrlQuery>

#include <atomic>
#include <memory>
#include <optional>

using namespace vesk;
using vesk::ai_settings_test::AIWorld;
using vesk::ai_settings_test::waitUntil;
using vesk::test::ReplayServer;

namespace {

// The first event of an Anthropic stream. The JSON is a raw string, while the line ends are in
// ordinary literals because \n would stay two characters in a raw one. The blank line closes the
// event.
const QByteArray kAnthropicText = "event: message_start\n"
                                  R"(data: {"type":"message_start","message":{"id":"m","role":"assistant","content":[]}})"
                                  "\n\n";

// Wraps one JSON object as a server-sent event. The event name is the same "e" for every kind, so
// the kind has to be read from the "type" inside the JSON.
QByteArray anthropicEvent(const char *json) { return QByteArray("event: e\ndata: ") + json + "\n\n"; }

class ProviderPage : public AIWorld
{
protected:
    // Builds and shows a page and runs the event loop until its note about reading the key is
    // gone. Tests can then use the fields at once. On a timeout the failure is recorded and the
    // page is still returned.
    std::unique_ptr<ProviderDetailView> page(const QString &id)
    {
        auto view = std::make_unique<ProviderDetailView>(id, services());
        view->resize(600, 800);
        view->show();
        // The ElevenLabs key comes from the keyring without waiting.
        EXPECT_TRUE(waitUntil([&] { return !child<QLabel>(view.get(), QStringLiteral("keyReadState")); }));
        return view;
    }

    // Lists the section names in the order in which the boxes are found, so comparisons also check
    // the order. isVisibleTo asks whether a box would show inside the view, which leaves out boxes
    // hidden by the page.
    static QStringList sections(const QWidget *view)
    {
        QStringList names;
        for (const QGroupBox *box : view->findChildren<QGroupBox *>())
            if (box->isVisibleTo(const_cast<QWidget *>(view)))
                names << box->objectName();
        return names;
    }

    // Replaces the whole content of the field. The ASSERT leaves only this helper when the field
    // is missing; the calling test runs on with the failure recorded.
    static void type(const QWidget *view, const QString &field, const QString &text)
    {
        QLineEdit *edit = child<QLineEdit>(view, field);
        ASSERT_TRUE(edit) << field.toStdString();
        edit->setText(text);
    }

    // The enabled check matters because Qt's click() silently does nothing on a disabled button.
    // Without it, a test would go on and fail later for a less clear reason.
    static void click(const QWidget *view, const QString &name)
    {
        QPushButton *button = child<QPushButton>(view, name);
        ASSERT_TRUE(button) << name.toStdString();
        ASSERT_TRUE(button->isEnabled()) << name.toStdString();
        button->click();
    }

    // Configures the local server "ollama" at the test server with models.
    void configureOllama(const QStringList &models)
    {
        // Writes the server straight into the store, without going through discovery. The models
        // keep the given order, and the first one becomes the default. The refresh afterwards
        // makes the provider count as configured.
        ASSERT_EQ(local->setConfig(QStringLiteral("ollama"), server.url(QStringLiteral("/v1")).toString(), models),
                  ai::LocalProviderStore::SetResult::Stored);
        store->refresh();
    }

    // Takes the bare entries separated by commas, such as {"id":"zeta"},{"id":"alpha"}, and puts
    // them into the list object that a models request is answered with.
    static ReplayServer::Response modelList(const char *ids)
    {
        return ReplayServer::Response::body(200, QByteArray(R"({"object":"list","data":[)") + ids + "]}");
    }

    // Anthropic's stream with a thinking delta, then an empty text delta.
    static ReplayServer::Response thinkingThenEmptyText()
    {
        // The reply consists of four pieces: start, thinking, empty text and stop. The test that
        // releases a stepwise reply counts on this number.
        return ReplayServer::Response::sse(
            {kAnthropicText,
             anthropicEvent(R"({"type":"content_block_delta","index":0,"delta":{"type":"thinking_delta","thinking":"hm"}})"),
             anthropicEvent(R"({"type":"content_block_delta","index":1,"delta":{"type":"text_delta","text":""}})"),
             anthropicEvent(R"({"type":"message_stop"})")});
    }
};

// --- which page --------------------------------------------------------------

struct PageCase
{
    const char *label;
    const char *id;
    // Used twice: it asks the test to store what the provider needs, and it is the expected
    // presence of the connected label. For "none-remote" nothing is stored, as a provider without
    // authentication counts as configured by itself.
    bool configure;
    // The full list in order, so an extra section fails the case just as a missing one does.
    QStringList sections;
    const char *discoverTitle; // "" when there is no server section
};

class PageChoice : public ProviderPage, public ::testing::WithParamInterface<PageCase>
{
};

TEST_P(PageChoice, ShowsTheSectionsOfItsKind)
{
    const QString id = QString::fromLatin1(GetParam().id);
    // The test's own provider leaves the shared table with the test.
    struct Unregister
    {
        QString id;
        // The registry is shared by the process. Doing this in a destructor also covers the case
        // where an ASSERT leaves the test early.
        ~Unregister() { ai::ProviderRegistry::shared().unregisterProvider(id); }
    };
    // Declared before the page, so the page is destroyed first and never outlives the provider it
    // shows.
    std::optional<Unregister> ownProvider;
    if (id == QLatin1String("none-remote")) {
        ai::ProviderInfo free;
        free.id = id;
        free.displayName = QStringLiteral("Open Gateway");
        free.authStrategy = ai::AuthStrategy::none();
        ai::ProviderRegistry::shared().registerProvider(free);
        // Built in place on purpose. Assigning a temporary guard would run that temporary's
        // destructor at once and take the provider out again before the page is made.
        ownProvider.emplace(id);
    }
    if (GetParam().configure) {
        if (id == QLatin1String("ollama"))
            configureOllama({QStringLiteral("m1")});
        else if (id == QLatin1String("openai-codex"))
            ASSERT_TRUE(ai::OAuthTokenStore::store({QStringLiteral("at"), std::nullopt, std::nullopt, QStringLiteral("Bearer")}, id));
        // The credentials were stored behind the provider store's back, so it has to read them
        // again before the page is built.
        store->refresh();
    }
    auto view = page(id);
    EXPECT_EQ(sections(view.get()), GetParam().sections);
    if (*GetParam().discoverTitle)
        EXPECT_EQ(child<QPushButton>(view.get(), QStringLiteral("discoverButton"))->text(),
                  QString::fromLatin1(GetParam().discoverTitle));
    EXPECT_EQ(child<QLabel>(view.get(), QStringLiteral("connectedLabel")) != nullptr, GetParam().configure);
}

const QString kHeader = QStringLiteral("headerSection");

// An unconfigured provider shows just the one section that gets it going: the server for a local
// one, authentication for a hosted one. A remote provider that needs no sign-in still gets the key
// section, not the server section. The server button changes from "Connect" to "Refresh Models"
// once configured.
INSTANTIATE_TEST_SUITE_P(
    Kinds, PageChoice,
    ::testing::Values(
        PageCase{"configuredLocal", "ollama", true,
                 {kHeader, QStringLiteral("serverSection"), QStringLiteral("modelsSection"),
                  QStringLiteral("connectionSection"), QStringLiteral("resetSection")},
                 "Refresh Models"},
        PageCase{"signInProvider", "openai-codex", true,
                 {kHeader, QStringLiteral("modelsSection"), QStringLiteral("connectionSection"), QStringLiteral("resetSection")},
                 ""},
        PageCase{"noneButRemote", "none-remote", true,
                 {kHeader, QStringLiteral("apiKeySection"), QStringLiteral("modelsSection"),
                  QStringLiteral("connectionSection"), QStringLiteral("resetSection")},
                 ""},
        PageCase{"unconfiguredLocal", "lmstudio", false, {kHeader, QStringLiteral("serverSection")}, "Connect"},
        PageCase{"hosted", "deepseek", false, {kHeader, QStringLiteral("authenticationSection")}, ""}),
    [](const auto &info) { return std::string(info.param.label); });

TEST_F(ProviderPage, ElevenLabsAndUnknownIds)
{
    // This id selects a page of its own. The key on that page is kept in the keyring under
    // "elevenlabs", without the underscores.
    auto eleven = page(QStringLiteral("__elevenlabs__"));
    EXPECT_EQ(eleven->displayName(), QStringLiteral("ElevenLabs"));
    EXPECT_EQ(sections(eleven.get()), (QStringList{kHeader, QStringLiteral("apiKeySection")}));
    auto unknown = page(QStringLiteral("no-such-provider"));
    EXPECT_EQ(unknown->displayName(), QStringLiteral("Provider"));
    EXPECT_EQ(text(unknown.get(), QStringLiteral("unknownProvider")), QStringLiteral("Unknown Provider"));
    // For an unknown id not even the header section is there, only the label.
    EXPECT_TRUE(sections(unknown.get()).isEmpty());
}

// A keyring that answers only when the test lets it go (as a locked
// collection waits for the user, or a sign-in token is exchanged).
class HeldKeyring final : public ai::SecretStore
{
public:
    // Meant to be called on a worker. While held, it reports that it is waiting and then blocks
    // until the test releases the semaphore. When not held, the read goes straight to the normal
    // keyring.
    ai::SecretReadResult read(const QString &name) override
    {
        if (held.load()) {
            waiting.store(true);
            // If the read ran on the main thread, the test could never get to its release, and
            // this wait would run out after 3 seconds. The flag set then tells that case from a
            // read that was merely slow.
            if (!letGo.tryAcquire(1, 3000)) {
                timedOut.store(true);
                held.store(false); // one wait shows the fault; the rest pass
            } else
                letGo.release(); // the reads after this one pass at once
        }
        return ai::QtKeychainStore::shared().read(name);
    }
    ai::SecretStatus write(const QString &name, const QByteArray &data) override
    {
        return ai::QtKeychainStore::shared().write(name, data);
    }
    ai::SecretStatus remove(const QString &name) override { return ai::QtKeychainStore::shared().remove(name); }

    // The flags are atomic because the test sets and reads them on its thread while the reads run
    // on workers.
    std::atomic<bool> held{false};
    std::atomic<bool> waiting{false};
    std::atomic<bool> timedOut{false};
    QSemaphore letGo;
};

// The page reads every provider's credentials again after a change; the
// window takes clicks while the keyring takes its time, and the rows
// update once the read ends.
TEST_F(ProviderPage, StaysResponsiveWhileASlowKeyringIsRead)
{
    configureOllama({QStringLiteral("b-model"), QStringLiteral("a-model")});
    auto view = page(QStringLiteral("ollama"));
    // The test keeps its own pointer to the keyring that it installs, so that it can hold and
    // release the reads. It is installed after the page is built, so the page's first read is not
    // held up.
    auto held = std::make_shared<HeldKeyring>();
    HeldKeyring &keyring = *held;
    ai::KeychainService::setStore(held);
    keyring.held = true;

    QCheckBox *a = child<QCheckBox>(view.get(), QStringLiteral("modelSwitch:a-model"));
    ASSERT_TRUE(a);
    a->click(); // re-reads the credentials
    // Waiting for this flag makes sure that a read is really blocked before the second click.
    // Otherwise the click could come too early and prove nothing.
    ASSERT_TRUE(waitUntil([&] { return keyring.waiting.load(); }));
    // The read still waits; the next click is taken at once.
    QCheckBox *b = child<QCheckBox>(view.get(), QStringLiteral("modelSwitch:b-model"));
    ASSERT_TRUE(b);
    b->click();
    // Both ids are already stored although the keyring has not answered yet: the switch writes its
    // preference in the click and does not wait for the read.
    EXPECT_EQ(Preferences::shared().stringListValue(QStringLiteral("disabledModelIds")),
              (QStringList{QStringLiteral("a-model"), QStringLiteral("b-model")}));

    keyring.letGo.release();
    ASSERT_TRUE(waitUntil([&] { return store->hasRead() && view->isConfigured(); }));
    EXPECT_FALSE(keyring.timedOut.load()) << "the read waited on the main thread";
    // Let every read still on its way pass before the keyring goes.
    keyring.held = false;
    // The order matters. First new reads stop waiting, then the workers finish, and only then is
    // the normal store put back. A read still blocked at the end would otherwise use a keyring
    // that the test has let go of.
    vesk::workerPool()->waitForDone(10000);
    ai::KeychainService::setStore(nullptr);
    Preferences::shared().remove(QStringLiteral("disabledModelIds"));
}

TEST_F(ProviderPage, ModelSwitchesAndTheDefaultBadge)
{
    // "b-model" is given first although it sorts second. The badge on its row shows that the
    // default follows the stored order and not the alphabet.
    configureOllama({QStringLiteral("b-model"), QStringLiteral("a-model")});
    auto view = page(QStringLiteral("ollama"));
    // The local entry's default is its first stored model.
    const QList<QLabel *> localBadges = view->findChildren<QLabel *>(QStringLiteral("defaultBadge"));
    ASSERT_EQ(localBadges.size(), 1);
    EXPECT_EQ(localBadges.at(0)->parentWidget()->objectName(), QStringLiteral("modelRow:b-model"));
    QCheckBox *a = child<QCheckBox>(view.get(), QStringLiteral("modelSwitch:a-model"));
    ASSERT_TRUE(a);
    EXPECT_TRUE(a->isChecked());
    a->setChecked(false);
    ai::ModelInfo model;
    model.id = QStringLiteral("a-model");
    // The model is already off at this point. Turning it off again must leave a single entry in
    // the list, because a doubled id would survive one removal.
    view->setModelEnabled(model, false);
    EXPECT_EQ(Preferences::shared().stringListValue(QStringLiteral("disabledModelIds")), QStringList{QStringLiteral("a-model")});
    EXPECT_TRUE(child<QCheckBox>(view.get(), QStringLiteral("modelSwitch:b-model"))->isChecked());
    view->setModelEnabled(model, true);
    EXPECT_TRUE(Preferences::shared().stringListValue(QStringLiteral("disabledModelIds")).isEmpty());

    // A hosted provider marks exactly its default model.
    ASSERT_TRUE(ai::KeychainService::setAPIKey(QStringLiteral("sk"), QStringLiteral("deepseek")));
    store->refresh();
    auto hosted = page(QStringLiteral("deepseek"));
    // The expected id comes from the registry, so the test does not depend on which model is the
    // default.
    const QString defaultId = ai::ProviderRegistry::shared().provider(QStringLiteral("deepseek"))->defaultModelId;
    const QList<QLabel *> badges = hosted->findChildren<QLabel *>(QStringLiteral("defaultBadge"));
    ASSERT_EQ(badges.size(), 1);
    EXPECT_EQ(badges.at(0)->parentWidget()->objectName(), QStringLiteral("modelRow:") + defaultId);
}

// --- keys and the connection test -----------------------------------------

TEST_F(ProviderPage, WrongKeyShowsTheErrorInRedAndStoresNothing)
{
    server.enqueue(ReplayServer::Response::body(
        401, R"({"error":{"message":"Incorrect API key provided","type":"invalid_request_error"}})"));
    auto view = page(QStringLiteral("deepseek"));
    type(view.get(), QStringLiteral("apiKeyField"), QStringLiteral("sk-wrong"));
    click(view.get(), QStringLiteral("testAndSaveButton"));
    // The state changes in the click itself, before any event is processed. This lets the wait
    // below look for the end of the test without mistaking the time before it for the end.
    EXPECT_TRUE(view->isTesting());
    ASSERT_TRUE(waitUntil([&] { return !view->isTesting(); }));
    ASSERT_TRUE(view->testResult());
    // Only the start is compared, as the rest of the text depends on the reply.
    EXPECT_TRUE(view->testResult()->startsWith(QStringLiteral("Error: "))) << view->testResult()->toStdString();
    QLabel *line = child<QLabel>(view.get(), QStringLiteral("testResult"));
    ASSERT_TRUE(line);
    EXPECT_EQ(line->palette().color(QPalette::WindowText), style::systemRed());
    EXPECT_EQ(ai::KeychainService::apiKey(QStringLiteral("deepseek")), std::nullopt);
    EXPECT_FALSE(view->isConfigured());
    // The typed key did go out with the request, so the refusal came from the server and not from
    // a check on the page.
    EXPECT_EQ(server.requests().at(0).header("authorization"), "Bearer sk-wrong");
}

TEST_F(ProviderPage, ThinkingThenAnEmptyDeltaIsSuccessAndStoresTheTestedKey)
{
    ReplayServer::Response reply = thinkingThenEmptyText();
    // The server holds the pieces back until they are released. This gives the test time to change
    // the field between the request and the answer.
    reply.stepwise = true;
    server.enqueue(reply);
    auto view = page(QStringLiteral("anthropic"));
    type(view.get(), QStringLiteral("apiKeyField"), QStringLiteral("  sk-tested  "));
    click(view.get(), QStringLiteral("testAndSaveButton"));
    ASSERT_TRUE(waitUntil([&] { return server.requestCount() == 1; }));
    // Typed while the test runs: not what was tested, so not what is stored.
    view->findChild<QLineEdit *>(QStringLiteral("apiKeyField"))->setText(QStringLiteral("sk-typed-later"));
    server.release(4);
    server.releaseAll();
    ASSERT_TRUE(waitUntil([&] { return !view->isTesting(); }));
    // A thinking delta followed by an empty text is enough for success. A stream with only a start
    // and a stop is not, as the test for the empty stream shows.
    EXPECT_EQ(view->testResult(), QStringLiteral("Success!"));
    // The key is stored exactly as it was tested, with its blanks and without the later typing. A
    // key is not trimmed, unlike a server address.
    EXPECT_EQ(ai::KeychainService::apiKey(QStringLiteral("anthropic")), QStringLiteral("  sk-tested  "));
    // The credentials are read again on a worker; the rows follow.
    ASSERT_TRUE(waitUntil([&] { return view->isConfigured(); }));
    // The configured layout shows the same line, in green.
    QLabel *line = child<QLabel>(view.get(), QStringLiteral("testResult"));
    ASSERT_TRUE(line);
    EXPECT_EQ(line->palette().color(QPalette::WindowText), style::systemGreen());
    EXPECT_TRUE(sections(view.get()).contains(QStringLiteral("connectionSection")));
    const QJsonObject body = server.requests().at(0).json().object();
    // The connection test asks the provider's default model for at most 50 tokens.
    EXPECT_EQ(body.value(QStringLiteral("max_tokens")).toInt(), 50);
    EXPECT_EQ(body.value(QStringLiteral("model")).toString(),
              ai::ProviderRegistry::shared().provider(QStringLiteral("anthropic"))->defaultModelId);
}

TEST_F(ProviderPage, EmptyStreamIsNoResponseAndStoresNothing)
{
    // The reply is a well-formed stream with status 200 but carries no delta at all. Success is
    // judged by what arrives, not by the status.
    server.enqueue(ReplayServer::Response::sse({kAnthropicText, anthropicEvent(R"({"type":"message_stop"})")}));
    auto view = page(QStringLiteral("anthropic"));
    type(view.get(), QStringLiteral("apiKeyField"), QStringLiteral("sk"));
    click(view.get(), QStringLiteral("testAndSaveButton"));
    ASSERT_TRUE(waitUntil([&] { return !view->isTesting(); }));
    EXPECT_EQ(view->testResult(), QStringLiteral("No response received"));
    EXPECT_EQ(ai::KeychainService::apiKey(QStringLiteral("anthropic")), std::nullopt);
}

TEST_F(ProviderPage, RefusedKeyringAfterAPassedTest)
{
    server.enqueue(thinkingThenEmptyText());
    // The connection test passes and only the write to the keyring fails. The message has to name
    // both results, and the provider must stay unconfigured because there is no key to use later.
    ai::KeychainService::setStore(std::make_shared<ai_settings_test::RefusingWrites>());
    auto view = page(QStringLiteral("anthropic"));
    type(view.get(), QStringLiteral("apiKeyField"), QStringLiteral("sk"));
    click(view.get(), QStringLiteral("testAndSaveButton"));
    ASSERT_TRUE(waitUntil([&] { return !view->isTesting(); }));
    EXPECT_EQ(view->testResult(), QStringLiteral("Connection OK but failed to save key to Keychain"));
    EXPECT_FALSE(view->isConfigured());
}

TEST_F(ProviderPage, KeyWithALineBreakNeverReachesAHeader)
{
    auto view = page(QStringLiteral("deepseek"));
    type(view.get(), QStringLiteral("apiKeyField"), QStringLiteral("sk-a\r\nX-Injected: 1"));
    // Called directly, so the result does not depend on whether the button is enabled for such a
    // key. A line break inside a header value would begin a new header, so the test expects an
    // error and no request at all.
    view->testAndSave();
    ASSERT_TRUE(waitUntil([&] { return !view->isTesting(); }));
    EXPECT_TRUE(view->testResult()->startsWith(QStringLiteral("Error: ")));
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(ProviderPage, UpdateShowsKeyUpdatedInGreenOrTheRefusal)
{
    ASSERT_TRUE(ai::KeychainService::setAPIKey(QStringLiteral("sk-old"), QStringLiteral("deepseek")));
    store->refresh();
    auto view = page(QStringLiteral("deepseek"));
    EXPECT_FALSE(child<QPushButton>(view.get(), QStringLiteral("updateKeyButton"))->isEnabled());
    // 10 * 1024 = 10240 characters. Reading the same string back below shows that a long key is
    // stored whole.
    const QString big(10 * 1024, u'k');
    type(view.get(), QStringLiteral("apiKeyField"), big);
    click(view.get(), QStringLiteral("updateKeyButton"));
    // There is no wait here: an update stores the key within the click and does not test the
    // connection first.
    EXPECT_EQ(view->testResult(), QStringLiteral("Key updated"));
    EXPECT_EQ(child<QLabel>(view.get(), QStringLiteral("testResult"))->palette().color(QPalette::WindowText),
              style::systemGreen());
    EXPECT_EQ(ai::KeychainService::apiKey(QStringLiteral("deepseek")), big);

    ai::KeychainService::setStore(std::make_shared<ai_settings_test::RefusingWrites>());
    type(view.get(), QStringLiteral("apiKeyField"), QStringLiteral("sk-new"));
    click(view.get(), QStringLiteral("updateKeyButton"));
    EXPECT_EQ(view->testResult(), QStringLiteral("Failed to save key to Keychain"));
    // A null store brings back the normal keyring. The read that follows shows that the refused
    // write left the earlier key in place.
    ai::KeychainService::setStore(nullptr);
    EXPECT_EQ(ai::KeychainService::apiKey(QStringLiteral("deepseek")), big);
}

TEST_F(ProviderPage, TestConnectionOfALocalServerUsesTheEmptyCredential)
{
    configureOllama({QStringLiteral("m1")});
    // The raw string ends before "\n\n", and the compiler joins the two literals, so the line
    // breaks are real ones. The reply is one piece of text and then the end mark of the stream.
    server.enqueue(ReplayServer::Response::sse(
        {R"(data: {"choices":[{"index":0,"delta":{"content":"OK"}}]})" "\n\n", "data: [DONE]\n\n"}));
    auto view = page(QStringLiteral("ollama"));
    click(view.get(), QStringLiteral("testConnectionButton"));
    ASSERT_TRUE(waitUntil([&] { return !view->isTesting(); }));
    EXPECT_EQ(view->testResult(), QStringLiteral("Success!"));
    // The stored address already ends in /v1, and the rest of the path is appended to it without
    // repeating that part.
    EXPECT_EQ(server.requests().at(0).path(), QStringLiteral("/v1/chat/completions"));
}

TEST_F(ProviderPage, ResetRemovesWhatThePageStored)
{
    // A local provider: only its server goes.
    configureOllama({QStringLiteral("m1")});
    // A key under a local provider's id is not something its page stored. It is put here to show
    // that the reset leaves it alone, and the test removes it itself afterwards.
    ASSERT_TRUE(ai::KeychainService::setAPIKey(QStringLiteral("kept"), QStringLiteral("ollama")));
    auto localPage = page(QStringLiteral("ollama"));
    click(localPage.get(), QStringLiteral("resetProviderButton"));
    EXPECT_FALSE(local->configs().contains(QStringLiteral("ollama")));
    EXPECT_EQ(ai::KeychainService::apiKey(QStringLiteral("ollama")), QStringLiteral("kept"));
    ai::KeychainService::deleteAPIKey(QStringLiteral("ollama"));
    store->refresh();
    EXPECT_FALSE(localPage->isConfigured());
    EXPECT_EQ(child<QPushButton>(localPage.get(), QStringLiteral("discoverButton"))->text(), QStringLiteral("Connect"));

    // A hosted provider: key and tokens go; a key from the environment stays.
    ASSERT_TRUE(ai::KeychainService::setAPIKey(QStringLiteral("sk"), QStringLiteral("deepseek")));
    ASSERT_TRUE(ai::OAuthTokenStore::store({QStringLiteral("at"), std::nullopt, std::nullopt, QStringLiteral("Bearer")},
                                           QStringLiteral("deepseek")));
    // This gives the provider three sources of credentials: a key, a token and the environment.
    // The reset clears the first two, so the page has to stay configured through the third.
    environment.insert(QStringLiteral("DEEPSEEK_API_KEY"), QStringLiteral("from-env"));
    store->refresh();
    auto hosted = page(QStringLiteral("deepseek"));
    click(hosted.get(), QStringLiteral("resetProviderButton"));
    EXPECT_EQ(ai::KeychainService::apiKey(QStringLiteral("deepseek")), std::nullopt);
    EXPECT_EQ(ai::OAuthTokenStore::loadTokenSet(QStringLiteral("deepseek")), std::nullopt);
    EXPECT_TRUE(hosted->isConfigured());
    environment.clear();
    store->refresh();
    // With the variable gone as well the page turns unconfigured, which shows that nothing else
    // was left over from the reset.
    EXPECT_FALSE(hosted->isConfigured());
}

// --- local server -------------------------------------------------------------

TEST_F(ProviderPage, ConnectTrimsStoresSortedIdsAndTurnsConfigured)
{
    server.enqueue(modelList(R"({"id":"zeta"},{"id":"alpha"})"));
    auto view = page(QStringLiteral("lmstudio"));
    // The blanks around the address must not get into the stored configuration, where they would
    // become part of each later request address.
    const QString typed = QStringLiteral(" ") + server.url(QStringLiteral("/v1")).toString() + QStringLiteral(" ");
    type(view.get(), QStringLiteral("serverURLField"), typed);
    click(view.get(), QStringLiteral("discoverButton"));
    ASSERT_TRUE(waitUntil([&] { return !view->isDiscovering(); }));
    EXPECT_EQ(view->discoverResult(), QStringLiteral("Found 2 models"));
    const ai::LocalProviderStore::Config config = local->configs().value(QStringLiteral("lmstudio"));
    EXPECT_EQ(config.apiBase, typed.trimmed());
    // The server named zeta before alpha, and the stored list is sorted. As a local provider's
    // first stored model is its default, this order also settles the default.
    EXPECT_EQ(config.modelIDs, (QStringList{QStringLiteral("alpha"), QStringLiteral("zeta")}));
    ASSERT_TRUE(waitUntil([&] { return view->isConfigured(); }));
    EXPECT_EQ(server.requests().at(0).path(), QStringLiteral("/v1/models"));

    // One model, singular and green; a 404 keeps the models.
    server.enqueue(modelList(R"({"id":"only"})"));
    click(view.get(), QStringLiteral("discoverButton"));
    ASSERT_TRUE(waitUntil([&] { return !view->isDiscovering(); }));
    EXPECT_EQ(view->discoverResult(), QStringLiteral("Found 1 model"));
    EXPECT_EQ(child<QLabel>(view.get(), QStringLiteral("discoverResult"))->palette().color(QPalette::WindowText),
              style::systemGreen());
    // Only an answer with models replaces the stored list. The second search left "only", and this
    // failure must not clear it.
    server.enqueue(ReplayServer::Response::body(404, "<html>not here</html>", "text/html"));
    click(view.get(), QStringLiteral("discoverButton"));
    ASSERT_TRUE(waitUntil([&] { return !view->isDiscovering(); }));
    EXPECT_EQ(view->discoverResult(), QStringLiteral("Server returned HTTP 404"));
    EXPECT_EQ(local->configs().value(QStringLiteral("lmstudio")).modelIDs, QStringList{QStringLiteral("only")});
}

struct BadServer
{
    const char *label;
    ReplayServer::Response response;
    // The start of the expected message. Where the server cannot be reached, a reason follows that
    // is not compared.
    const char *prefix;
};

class BadServers : public ProviderPage, public ::testing::WithParamInterface<BadServer>
{
};

TEST_P(BadServers, StoreNothing)
{
    server.enqueue(GetParam().response);
    auto view = page(QStringLiteral("ollama"));
    type(view.get(), QStringLiteral("serverURLField"), server.url(QStringLiteral("/v1")).toString());
    click(view.get(), QStringLiteral("discoverButton"));
    // Longer than the usual wait, because the case with no answer ends only when the request
    // itself gives up.
    ASSERT_TRUE(waitUntil([&] { return !view->isDiscovering(); }, 8000));
    ASSERT_TRUE(view->discoverResult());
    EXPECT_TRUE(view->discoverResult()->startsWith(QString::fromLatin1(GetParam().prefix)))
        << view->discoverResult()->toStdString();
    EXPECT_FALSE(local->configs().contains(QStringLiteral("ollama")));
    EXPECT_FALSE(view->isConfigured());
}

// A page of HTML with status 200 counts as a running server without models. The 17 * 1024 * 1024
// blanks are treated as a server that cannot be reached, so a reply of that size is not taken for
// an empty list.
INSTANTIATE_TEST_SUITE_P(
    Replies, BadServers,
    ::testing::Values(BadServer{"stalls", ReplayServer::Response::noAnswer(), "Could not reach server: "},
                      BadServer{"html", ReplayServer::Response::body(200, "<html></html>", "text/html"),
                                "Server is running but reports no models"},
                      BadServer{"huge", ReplayServer::Response::body(200, QByteArray(17 * 1024 * 1024, ' ')),
                                "Could not reach server: "}),
    [](const auto &info) { return std::string(info.param.label); });

struct RefusedAddress
{
    const char *label;
    const char *typed;
    const char *result;
};

class RefusedAddresses : public ProviderPage, public ::testing::WithParamInterface<RefusedAddress>
{
};

TEST_P(RefusedAddresses, ShowTheirTextAndAskNothing)
{
    auto view = page(QStringLiteral("ollama"));
    type(view.get(), QStringLiteral("serverURLField"), QString::fromUtf8(GetParam().typed));
    click(view.get(), QStringLiteral("discoverButton"));
    // Checked right after the click without waiting, so the refusal has to happen before any
    // search starts.
    EXPECT_FALSE(view->isDiscovering());
    EXPECT_EQ(view->discoverResult(), QString::fromUtf8(GetParam().result));
    EXPECT_EQ(server.requestCount(), 0);
}

// "localhost:11434" is a trap: QUrl takes "localhost" for the scheme. Testing for the presence of
// a scheme would let it pass, so the scheme has to be http or https. Blanks alone are reported as
// an invalid URL instead.
INSTANTIATE_TEST_SUITE_P(
    Addresses, RefusedAddresses,
    ::testing::Values(RefusedAddress{"blanks", "   ", "Invalid URL"},
                      RefusedAddress{"schemeless", "localhost:11434", "Enter a server address starting with http:// or https://."},
                      RefusedAddress{"ftp", "ftp://127.0.0.1/v1", "Enter a server address starting with http:// or https://."},
                      RefusedAddress{"file", "file:///etc", "Enter a server address starting with http:// or https://."}),
    [](const auto &info) { return std::string(info.param.label); });

TEST_F(ProviderPage, PlainHttpToAnotherMachineAsksFirst)
{
    auto view = page(QStringLiteral("ollama"));
    // This address is from a block reserved for documentation, so no real machine is meant even if
    // a request were sent.
    type(view.get(), QStringLiteral("serverURLField"), QStringLiteral("http://192.0.2.7:11434/v1"));
    consentAnswer = false;
    click(view.get(), QStringLiteral("discoverButton"));
    ASSERT_EQ(consentAsked.size(), 1);
    EXPECT_TRUE(consentAsked.at(0).contains(QStringLiteral("192.0.2.7")));
    EXPECT_FALSE(view->isDiscovering());
    // Declining is not an error. The page goes back to how it was, with no message.
    EXPECT_EQ(view->discoverResult(), std::nullopt);

    // Accepted: asked and stored with the consent (0.0.0.0 reaches this
    // machine's loopback server but is not a loopback name).
    server.enqueue(modelList(R"({"id":"m"})"));
    consentAnswer = true;
    type(view.get(), QStringLiteral("serverURLField"), QStringLiteral("http://0.0.0.0:%1/v1").arg(server.port()));
    click(view.get(), QStringLiteral("discoverButton"));
    // The question is asked within the click, so the count is right before the search has ended.
    ASSERT_EQ(consentAsked.size(), 2);
    ASSERT_TRUE(waitUntil([&] { return !view->isDiscovering(); }));
    EXPECT_EQ(view->discoverResult(), QStringLiteral("Found 1 model"));
    EXPECT_TRUE(local->configs().contains(QStringLiteral("ollama")));
}

// --- sign-in -------------------------------------------------------------------

class SignIn : public ProviderPage
{
protected:
    static ReplayServer::Response tokens()
    {
        return ReplayServer::Response::body(200, R"({"access_token":"at-1","refresh_token":"rt-1","expires_in":3600,"token_type":"bearer"})");
    }
    ai::OAuthPKCEConfig pkce() const
    {
        // The port and path come from the registered provider, so the fake browser and the
        // listener cannot drift apart.
        return ai::ProviderRegistry::shared().provider(QStringLiteral("openai-codex"))->authStrategy.pkce;
    }
};

TEST_F(SignIn, BrowserSignInThroughTheRedirect)
{
    // This answers the exchange of the code for tokens, which follows the redirect.
    server.enqueue(tokens());
    std::unique_ptr<QTcpSocket> socket;
    browse = [&](const QUrl &url) {
        // The browser follows the redirect to the page's listener.
        const QString state = QUrlQuery(url).queryItemValue(QStringLiteral("state"));
        // The redirect is put off to the event loop, so it arrives after the click has been
        // handled, as from a real browser. The state is captured by value because the URL is only
        // a reference into the finished call. The socket lives outside the lambda so that it stays
        // open while the page reads it.
        QTimer::singleShot(0, [&, state] {
            socket = std::make_unique<QTcpSocket>();
            socket->connectToHost(QHostAddress::LocalHost, quint16(pkce().callbackPort));
            // Writing right after connectToHost works because QTcpSocket keeps the data until the
            // connection is up. The state is the one from the sign-in address; a foreign one is
            // rejected, as the paste test shows.
            socket->write("GET " + pkce().callbackPath.toUtf8() + "?code=the-code&state=" + state.toUtf8()
                          + " HTTP/1.1\r\nHost: localhost\r\n\r\n");
        });
    };
    auto view = page(QStringLiteral("openai-codex"));
    click(view.get(), QStringLiteral("signInButton"));
    ASSERT_TRUE(waitUntil([&] { return view->isConfigured(); }));
    // The page turned configured only through the stored token, so the token must be in the
    // keyring by now.
    EXPECT_EQ(ai::OAuthTokenStore::loadTokenSet(QStringLiteral("openai-codex"))->accessToken, QStringLiteral("at-1"));
    EXPECT_TRUE(view->oauthState().isIdle());
    EXPECT_EQ(opened.size(), 1);
}

TEST_F(SignIn, PasteFieldSubmitOnceCancelAndRetry)
{
    auto view = page(QStringLiteral("openai-codex"));
    EXPECT_EQ(child<QLineEdit>(view.get(), QStringLiteral("manualURLField")), nullptr);
    click(view.get(), QStringLiteral("signInButton"));
    EXPECT_TRUE(view->oauthState().isInProgress);
    EXPECT_FALSE(child<QPushButton>(view.get(), QStringLiteral("signInButton"))->isEnabled());
    ASSERT_TRUE(child<QLineEdit>(view.get(), QStringLiteral("manualURLField")));
    EXPECT_FALSE(child<QPushButton>(view.get(), QStringLiteral("submitManualURLButton"))->isEnabled());
    EXPECT_TRUE(child<QWidget>(view.get(), QStringLiteral("waitingRow")));

    // Cancel: idle at once, the field gone.
    click(view.get(), QStringLiteral("cancelSignInButton"));
    EXPECT_TRUE(view->oauthState().isIdle());
    EXPECT_EQ(child<QLineEdit>(view.get(), QStringLiteral("manualURLField")), nullptr);
    // A late result of the cancelled sign-in would be delivered here. It must not bring back an
    // error or a running state.
    QCoreApplication::processEvents();
    EXPECT_TRUE(view->oauthState().isIdle());

    // A pasted address with a foreign state fails; Submit works once.
    click(view.get(), QStringLiteral("signInButton"));
    // The address has the right form and carries a code, and only its state is wrong. The sign-in
    // has to fail before the code is sent anywhere, which the request count of 0 below confirms.
    type(view.get(), QStringLiteral("manualURLField"),
         QStringLiteral("http://localhost:1455/auth/callback?code=c&state=NOT-OURS"));
    click(view.get(), QStringLiteral("submitManualURLButton"));
    EXPECT_FALSE(view->oauthState().awaitsManualInput);
    // The first submit already ended the wait for input, so this call has nothing to act on and
    // must not hand the code over twice.
    view->submitManualURL(); // nothing more
    ASSERT_TRUE(waitUntil([&] { return view->oauthState().error.has_value(); }));
    EXPECT_EQ(view->oauthState().error, QStringLiteral("Invalid OAuth callback received"));
    EXPECT_FALSE(view->oauthState().isInProgress);
    EXPECT_EQ(server.requestCount(), 0);

    // Retry: a fresh service, the error row cleared.
    const int before = servicesMade;
    click(view.get(), QStringLiteral("retryButton"));
    // The failed service is not used again: one retry makes exactly one new service.
    EXPECT_EQ(servicesMade, before + 1);
    EXPECT_EQ(view->oauthState().error, std::nullopt);
    EXPECT_TRUE(view->oauthState().isInProgress);

    // Another id ends the sign-in and clears the typed values.
    type(view.get(), QStringLiteral("manualURLField"), QStringLiteral("half"));
    // The page object stays and only its provider changes. Whatever belonged to the old one has to
    // go, or a half-typed address would end up under another provider.
    view->setProviderId(QStringLiteral("deepseek"));
    EXPECT_TRUE(view->oauthState().isIdle());
    EXPECT_EQ(view->manualURL(), QString());
    EXPECT_EQ(view->testResult(), std::nullopt);
}

TEST_F(SignIn, RefusedTokenSaveIsShownWithRetry)
{
    server.enqueue(tokens());
    ai::KeychainService::setStore(std::make_shared<ai_settings_test::RefusingWrites>());
    auto view = page(QStringLiteral("openai-codex"));
    click(view.get(), QStringLiteral("signInButton"));
    // A code alone is accepted as well as a whole address. There is no state to compare then, so
    // the sign-in goes on to the token request.
    type(view.get(), QStringLiteral("manualURLField"), QStringLiteral("bare-code"));
    click(view.get(), QStringLiteral("submitManualURLButton"));
    ASSERT_TRUE(waitUntil([&] { return view->oauthState().error.has_value(); }));
    EXPECT_EQ(view->oauthState().error, QStringLiteral("Failed to save credentials to Keychain"));
    EXPECT_TRUE(child<QPushButton>(view.get(), QStringLiteral("retryButton")));
    EXPECT_FALSE(view->isConfigured());
}

TEST_F(SignIn, DeviceCodeApprovedStoresTheTokens)
{
    // The interval is in seconds, and 1 keeps the time before the first poll short. The reply
    // queued next answers that poll with the token.
    server.enqueue(ReplayServer::Response::body(
        200, R"({"device_code":"d","user_code":"ABCD-0000","verification_uri":"https://example.org/device","interval":1})"));
    server.enqueue(ReplayServer::Response::body(200, R"({"access_token":"gho_1","token_type":"bearer"})"));
    auto view = page(QStringLiteral("github-copilot"));
    click(view.get(), QStringLiteral("signInButton"));
    ASSERT_TRUE(waitUntil([&] { return ai::OAuthTokenStore::loadTokenSet(QStringLiteral("github-copilot")).has_value(); }));
    // Waited for separately, since the token may be in the keyring a little before the page has
    // finished the sign-in.
    ASSERT_TRUE(waitUntil([&] { return view->oauthState().isIdle(); }));
    EXPECT_EQ(ai::OAuthTokenStore::loadTokenSet(QStringLiteral("github-copilot"))->accessToken, QStringLiteral("gho_1"));
    EXPECT_EQ(server.requests().at(0).path(), QStringLiteral("/login/device/code"));
}

TEST_F(SignIn, LeavingThePageEndsTheSignIn)
{
    auto view = page(QStringLiteral("openai-codex"));
    click(view.get(), QStringLiteral("signInButton"));
    // A QPointer turns null when its object is deleted. It is checked before events are processed,
    // so the page has to delete the service directly and not leave it for the event loop.
    QPointer<ai::OAuthService> service = view->oauthState().task;
    ASSERT_TRUE(service);
    view.reset();
    EXPECT_FALSE(service);
    QCoreApplication::processEvents();
    // The listener is gone with it.
    QTcpSocket probe;
    // A listener left behind would keep the port, and the next browser sign-in could not listen on
    // it. The connection therefore has to fail.
    probe.connectToHost(QHostAddress::LocalHost, quint16(pkce().callbackPort));
    EXPECT_FALSE(probe.waitForConnected(1000));
}

struct UnusableClientId
{
    const char *label;
    const char *providerId;
    const char *clientId; // as the catalogue hands it to the sign-in
};

class SignInUnavailable : public SignIn, public ::testing::WithParamInterface<UnusableClientId>
{
};

TEST_P(SignInUnavailable, SaysSoAndCannotStart)
{
    const QString id = QString::fromUtf8(GetParam().providerId);
    ai::ProviderInfo provider = *ai::ProviderRegistry::shared().provider(id);
    // The identifier is kept in a different place for each of the two kinds of sign-in, so the
    // case's value goes to the one that this provider uses.
    if (provider.authStrategy.kind == ai::AuthStrategy::Kind::OAuthPKCE)
        provider.authStrategy.pkce.clientId = QString::fromUtf8(GetParam().clientId);
    else
        provider.authStrategy.deviceCode.clientId = QString::fromUtf8(GetParam().clientId);
    // The changed copy replaces the registered entry and has to be in place before the page is
    // built, as the page looks its provider up by id.
    ai::ProviderRegistry::shared().registerProvider(provider);
    auto view = page(id);
    QPushButton *button = child<QPushButton>(view.get(), QStringLiteral("signInButton"));
    ASSERT_TRUE(button);
    EXPECT_EQ(button->text(), QStringLiteral("Sign-in is not available"));
    EXPECT_FALSE(button->isEnabled());
    // A disabled Qt button ignores click(), so neither the state nor the server may show any sign
    // of a start.
    button->click();
    EXPECT_TRUE(view->oauthState().isIdle());
    EXPECT_TRUE(server.requests().isEmpty());
}

// An identifier does not have to be absent to be unusable: a blank or a control character such as
// the tab is enough. Both kinds of sign-in are covered.
INSTANTIATE_TEST_SUITE_P(
    ClientIds, SignInUnavailable,
    ::testing::Values(UnusableClientId{"browserNotSet", "openai-codex", ""},
                      UnusableClientId{"browserWithABlank", "openai-codex", "app_abc def"},
                      UnusableClientId{"deviceNotSet", "github-copilot", ""},
                      UnusableClientId{"deviceControlCharacter", "github-copilot", "Iv1.\tabc"}),
    [](const auto &info) { return std::string(info.param.label); });

TEST_F(SignIn, TheShippedIdentifiersGiveTheirButtons)
{
    // The catalogue as it ships: the browser sign-in is offered, the code
    // assistant's identifier does not decode and its button says so.
    for (const QString &id : {QStringLiteral("openai-codex"), QStringLiteral("github-copilot")}) {
        // Built from the catalogue with default settings and registered over what the registry
        // holds for these ids. The buttons then depend on the catalogue's own identifiers.
        std::optional<ai::ProviderInfo> shipped = ai::BuiltInProviders::build(id, ai::ProviderSettings::defaults());
        ASSERT_TRUE(shipped);
        ai::ProviderRegistry::shared().registerProvider(*shipped);
    }
    auto codex = page(QStringLiteral("openai-codex"));
    EXPECT_EQ(child<QPushButton>(codex.get(), QStringLiteral("signInButton"))->text(),
              QStringLiteral("Sign in with OpenAI (ChatGPT Login)..."));
    EXPECT_TRUE(child<QPushButton>(codex.get(), QStringLiteral("signInButton"))->isEnabled());
    auto copilot = page(QStringLiteral("github-copilot"));
    EXPECT_EQ(child<QPushButton>(copilot.get(), QStringLiteral("signInButton"))->text(),
              QStringLiteral("Sign-in is not available"));
    EXPECT_FALSE(child<QPushButton>(copilot.get(), QStringLiteral("signInButton"))->isEnabled());
}

struct DeviceEnd
{
    const char *label;
    QByteArray deviceReply;
    QByteArray pollReply;
    const char *error;
    // Whether the address from the reply may be shown as a link. The https address may, while the
    // one with the javascript scheme must stay plain text.
    bool linked;
};

class DeviceCodes : public SignIn, public ::testing::WithParamInterface<DeviceEnd>
{
};

TEST_P(DeviceCodes, AreShownThenClearedAfterAFailure)
{
    ReplayServer::Response device = ReplayServer::Response::body(200, GetParam().deviceReply);
    server.enqueue(device);
    ReplayServer::Response poll = ReplayServer::Response::body(400, GetParam().pollReply);
    // The poll's answer is held back until releaseAll(). Without that, the failure could clear the
    // code before the test has looked at it.
    poll.stepwise = true;
    server.enqueue(poll);
    auto view = page(QStringLiteral("github-copilot"));
    click(view.get(), QStringLiteral("signInButton"));
    ASSERT_TRUE(waitUntil([&] { return view->oauthState().deviceCode.has_value(); }));
    EXPECT_EQ(text(view.get(), QStringLiteral("deviceUserCode")), QStringLiteral("WXYZ-1234"));
    QLabel *link = child<QLabel>(view.get(), QStringLiteral("deviceLink"));
    ASSERT_TRUE(link);
    EXPECT_EQ(link->textFormat() == Qt::RichText, GetParam().linked) << link->text().toStdString();
    // While the code is on show there is no button to start a second sign-in. It comes back,
    // enabled, once the failure has cleared the code.
    EXPECT_EQ(child<QPushButton>(view.get(), QStringLiteral("signInButton")), nullptr);
    server.releaseAll();
    ASSERT_TRUE(waitUntil([&] { return view->oauthState().error.has_value(); }));
    EXPECT_EQ(view->oauthState().error, QString::fromUtf8(GetParam().error));
    EXPECT_EQ(view->oauthState().deviceCode, std::nullopt);
    EXPECT_TRUE(child<QPushButton>(view.get(), QStringLiteral("signInButton"))->isEnabled());
}

// The second case writes its raw string with the delimiter j because the JSON contains a
// parenthesis followed by a quote, in alert(1)", which would end a plain raw string early. The two
// error codes of the poll each have their own message.
INSTANTIATE_TEST_SUITE_P(
    Ends, DeviceCodes,
    ::testing::Values(
        DeviceEnd{"denied", R"({"device_code":"d","user_code":"WXYZ-1234","verification_uri":"https://example.org/device","interval":1})",
                  R"({"error":"access_denied"})", "Authorization was denied.", true},
        DeviceEnd{"expiredWithoutAddress",
                  R"j({"device_code":"d","user_code":"WXYZ-1234","verification_uri":"javascript:alert(1)","interval":1})j",
                  R"({"error":"expired_token"})", "Device code expired. Please try again.", false}),
    [](const auto &info) { return std::string(info.param.label); });

// --- ElevenLabs ------------------------------------------------------------------

TEST_F(ProviderPage, ElevenLabsKeySaveAndRemove)
{
    // Set before the page is built, because the voice field takes its text from the preferences.
    // The field itself is shown only once there is a key.
    Preferences::shared().setValue(QStringLiteral("elevenLabsVoiceId"), QStringLiteral("voice-1"));
    auto view = page(QStringLiteral("__elevenlabs__"));
    EXPECT_EQ(child<QLabel>(view.get(), QStringLiteral("connectedLabel")), nullptr);
    QPushButton *save = child<QPushButton>(view.get(), QStringLiteral("elevenLabsSaveButton"));
    EXPECT_EQ(save->text(), QStringLiteral("Save"));
    EXPECT_FALSE(save->isEnabled());
    type(view.get(), QStringLiteral("elevenLabsKeyField"), QStringLiteral(" el-key "));
    click(view.get(), QStringLiteral("elevenLabsSaveButton"));
    // Stored with its blanks, as on the other key pages. There is no connection test here, so the
    // key is in the keyring as soon as the click returns.
    EXPECT_EQ(ai::KeychainService::apiKey(QStringLiteral("elevenlabs")), QStringLiteral(" el-key "));
    // The button is looked up again instead of using the earlier pointer, so the test does not
    // rely on the widget surviving the change of layout.
    EXPECT_EQ(child<QPushButton>(view.get(), QStringLiteral("elevenLabsSaveButton"))->text(), QStringLiteral("Update"));
    EXPECT_TRUE(child<QLabel>(view.get(), QStringLiteral("connectedLabel")));
    EXPECT_TRUE(sections(view.get()).contains(QStringLiteral("voiceSettingsSection")));
    EXPECT_EQ(child<QLineEdit>(view.get(), QStringLiteral("elevenLabsVoiceIdField"))->text(), QStringLiteral("voice-1"));
    EXPECT_EQ(child<QComboBox>(view.get(), QStringLiteral("elevenLabsModelPicker"))->currentText(),
              QStringLiteral("Turbo v2.5 (fastest)"));

    click(view.get(), QStringLiteral("removeElevenLabsButton"));
    EXPECT_EQ(ai::KeychainService::apiKey(QStringLiteral("elevenlabs")), std::nullopt);
    EXPECT_FALSE(sections(view.get()).contains(QStringLiteral("voiceSettingsSection")));
    EXPECT_EQ(child<QLineEdit>(view.get(), QStringLiteral("elevenLabsKeyField"))->text(), QString());
    // Removing the key hides the voice settings but does not delete them, so they are there again
    // when a new key is saved.
    EXPECT_EQ(Preferences::shared().stringValue(QStringLiteral("elevenLabsVoiceId")), QStringLiteral("voice-1"));
}

TEST_F(ProviderPage, ElevenLabsLegacyKeyMovesAndOddModelIsKept)
{
    Preferences::shared().setValue(QStringLiteral("elevenLabsAPIKey"), QStringLiteral("legacy-el"));
    // A model id that the picker does not offer. The picker then selects nothing, and saving has
    // to tell "nothing selected" from "a new choice" so that the stored id is not overwritten.
    Preferences::shared().setValue(QStringLiteral("elevenLabsTTSModelId"), QStringLiteral("eleven_v9"));
    auto view = page(QStringLiteral("__elevenlabs__"));
    // The field is already filled from the old place, whether or not the move to the keyring has
    // ended.
    EXPECT_EQ(child<QLineEdit>(view.get(), QStringLiteral("elevenLabsKeyField"))->text(), QStringLiteral("legacy-el"));
    // Moved to the keyring on a worker; the settings file keeps it until then.
    EXPECT_TRUE(waitUntil([] { return !Preferences::shared().hasStoredValue(QStringLiteral("elevenLabsAPIKey")); }));
    EXPECT_EQ(ai::KeychainService::apiKey(QStringLiteral("elevenlabs")), QStringLiteral("legacy-el"));
    EXPECT_EQ(child<QComboBox>(view.get(), QStringLiteral("elevenLabsModelPicker"))->currentIndex(), -1);
    click(view.get(), QStringLiteral("saveVoiceSettingsButton"));
    EXPECT_EQ(Preferences::shared().stringValue(QStringLiteral("elevenLabsTTSModelId")), QStringLiteral("eleven_v9"));

    // A refused write is said in an alert.
    ai::KeychainService::setStore(std::make_shared<ai_settings_test::RefusingWrites>());
    type(view.get(), QStringLiteral("elevenLabsKeyField"), QStringLiteral("other"));
    click(view.get(), QStringLiteral("elevenLabsSaveButton"));
    // This page reports a refused write through the alert hook, while the pages with a connection
    // test show it in their result line.
    EXPECT_EQ(alerts, QStringList{QStringLiteral("Failed to save key to Keychain")});
}

} // namespace
