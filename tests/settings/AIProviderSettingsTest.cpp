// The AI settings' logic: compact token counts, the server address check,
// the page's values as read from stored settings (bad ones included) and
// the save that keeps what another writer stored.
#include "AISettingsTestSupport.h"

#include "settings/AIProviderSettings.h"
#include "support/TempHome.h"

using namespace vesk;
using namespace vesk::ai_settings;
using vesk::ai_settings_test::AIWorld;

namespace {

// One row of the compact-count table: the number handed to formatTokenCount and the exact text
// expected back. The label only names the test instance.
struct CountCase
{
    const char *label;
    qint64 count;
    const char *text;
};

class TokenCounts : public ::testing::TestWithParam<CountCase>
{
};

// The comparison is on the whole text, so a changed suffix, an added space or a decimal place
// fails here.
TEST_P(TokenCounts, AreCompact)
{
    EXPECT_EQ(formatTokenCount(GetParam().count), QString::fromLatin1(GetParam().text));
}

// The rows sit on both sides of the two steps, 1000 and 1000000. Counts are cut down, not rounded:
// 1999 gives 1K, and 999999 gives 999K instead of 1000K or 1M. The units are decimal, so 2097152
// gives 2M. Zero and negative numbers come out as plain digits.
INSTANTIATE_TEST_SUITE_P(Counts, TokenCounts,
                         ::testing::Values(CountCase{"n999", 999, "999"}, CountCase{"n1000", 1000, "1K"},
                                           CountCase{"n1999", 1999, "1K"}, CountCase{"n128000", 128000, "128K"},
                                           CountCase{"n999999", 999999, "999K"}, CountCase{"n1000000", 1000000, "1M"},
                                           CountCase{"n2097152", 2097152, "2M"}, CountCase{"zero", 0, "0"},
                                           CountCase{"minusFive", -5, "-5"}),
                         [](const auto &info) { return std::string(info.param.label); });

// One typed address with the verdict it must get. The message is an optional extra check for rows
// where the user is shown a fixed text.
struct AddressCase
{
    const char *label;
    QString typed;
    ServerAddress::Verdict verdict;
    const char *message; // empty: not checked
};

class ServerAddresses : public ::testing::TestWithParam<AddressCase>
{
};

TEST_P(ServerAddresses, AreCheckedBeforeAnythingGoesOut)
{
    const ServerAddress address = checkServerAddress(GetParam().typed);
    // The message is streamed into the failure output, so a wrong verdict also shows what the user
    // would have been told.
    EXPECT_EQ(address.verdict, GetParam().verdict) << address.message.toStdString();
    // Tests the first character, which is the terminating zero when a row expects no text. Those
    // rows are judged by their verdict alone.
    if (*GetParam().message)
        EXPECT_EQ(address.message, QString::fromUtf8(GetParam().message));
}

// Shared by the rows whose scheme is neither http nor https. It must match the text from
// checkServerAddress character for character.
const char *kSchemeText = "Enter a server address starting with http:// or https://.";

// Surrounding blanks and a line break are trimmed before the check. A host and port without a
// scheme is refused rather than invalid, because the part before the colon reads as a scheme.
// Blank text, a bare bracketed host and 2048 letters are invalid. Plain http is accepted for the
// loopback address but needs consent for another host, while https to another host is accepted
// outright.
INSTANTIATE_TEST_SUITE_P(
    Addresses, ServerAddresses,
    ::testing::Values(
        AddressCase{"loopbackTrimmed", QStringLiteral(" http://127.0.0.1:8080/v1 \n"), ServerAddress::Verdict::accepted, ""},
        AddressCase{"https", QStringLiteral("https://models.example.org/v1"), ServerAddress::Verdict::accepted, ""},
        AddressCase{"blanks", QStringLiteral("   "), ServerAddress::Verdict::invalid, "Invalid URL"},
        AddressCase{"noScheme", QStringLiteral("[::1]"), ServerAddress::Verdict::invalid, "Invalid URL"},
        AddressCase{"hostPortOnly", QStringLiteral("localhost:11434"), ServerAddress::Verdict::refused, kSchemeText},
        AddressCase{"ftp", QStringLiteral("ftp://127.0.0.1/models"), ServerAddress::Verdict::refused, kSchemeText},
        AddressCase{"file", QStringLiteral("file:///etc"), ServerAddress::Verdict::refused, kSchemeText},
        AddressCase{"longText", QString(2048, u'x'), ServerAddress::Verdict::invalid, "Invalid URL"},
        AddressCase{"plainHttpElsewhere", QStringLiteral("http://192.0.2.7:11434/v1"),
                    ServerAddress::Verdict::needsConsent, ""}),
    [](const auto &info) { return std::string(info.param.label); });

// Success is worked out from the text of the result line itself, so rewording one of these texts
// can change how it is classed. These checks tie the wording and the classification together.
TEST(ResultLines, ColourByTheirWords)
{
    EXPECT_TRUE(isConnectionResultSuccess(successText));
    EXPECT_TRUE(isConnectionResultSuccess(keyUpdatedText));
    EXPECT_FALSE(isConnectionResultSuccess(noResponseText));
    // A failed key save counts as a failure for the whole line, even though the text also speaks
    // of the test that went before it.
    EXPECT_FALSE(isConnectionResultSuccess(keySaveFailedAfterTestText));
    // One model takes the singular. The plural form is passed on to isDiscoveryResultSuccess
    // below, which has to recognise it.
    EXPECT_EQ(foundModelsText(1), QStringLiteral("Found 1 model"));
    EXPECT_EQ(foundModelsText(3), QStringLiteral("Found 3 models"));
    EXPECT_TRUE(isDiscoveryResultSuccess(foundModelsText(3)));
    EXPECT_FALSE(isDiscoveryResultSuccess(QStringLiteral("Server returned HTTP 404")));
}

// --- stored values --------------------------------------------------------

class StoredValues : public AIWorld
{
protected:
    // Reads everything afresh at each call, so a test sees what is stored at that moment. Loading
    // can also change storage: an old Fish Audio key is moved into the keyring on the way, which
    // makes the place of this call in a test matter.
    AISettingsValues load() { return loadAISettings(Preferences::shared(), store->configuredProviders(), ai::ProviderRegistry::shared()); }
};

struct BudgetCase
{
    const char *label;
    // A QVariant, so that a row can store text where a number belongs.
    QVariant stored;
    qint64 read;
};

// StoredValues already brings the test base class, so the parameter comes in through
// WithParamInterface. TestWithParam would add a second test base.
class StoredBudgets : public StoredValues, public ::testing::WithParamInterface<BudgetCase>
{
};

TEST_P(StoredBudgets, ReadAsTheDefaultUnlessAboveZero)
{
    Preferences::shared().setValue(QStringLiteral("thinkingBudget"), GetParam().stored);
    EXPECT_EQ(load().thinkingBudget, GetParam().read);
}

// Zero, -5 and text that is no number all read as 10000. Values above zero come back unchanged,
// from 500 up to 1000000000, so neither a small nor a huge budget is pulled into a range.
INSTANTIATE_TEST_SUITE_P(Budgets, StoredBudgets,
                         ::testing::Values(BudgetCase{"zero", 0, 10000}, BudgetCase{"negative", -5, 10000},
                                           BudgetCase{"text", QStringLiteral("abc"), 10000},
                                           BudgetCase{"huge", qint64(1000000000), 1000000000},
                                           BudgetCase{"small", 500, 500}),
                         [](const auto &info) { return std::string(info.param.label); });

TEST_F(StoredValues, DefaultsWhenNothingIsStored)
{
    const AISettingsValues v = load();
    EXPECT_EQ(v.chatProviderId, QStringLiteral("anthropic"));
    // The expected model is taken from the registry instead of being spelled out, so a new default
    // model does not break the test. The lookup is dereferenced directly and needs the provider to
    // be registered.
    EXPECT_EQ(v.chatModel, ai::ProviderRegistry::shared().provider(QStringLiteral("anthropic"))->defaultModelId);
    EXPECT_TRUE(v.voiceLLMUseChatDefault);
    // While voice follows the chat default, the loaded voice model is filled with the chat model.
    // What gets stored for it is different, as the first-save test shows.
    EXPECT_EQ(v.voiceLLMModel, v.chatModel);
    EXPECT_EQ(v.voiceLLMProviderId, QStringLiteral("anthropic"));
    EXPECT_EQ(v.ttsProvider, QStringLiteral("elevenlabs"));
    EXPECT_EQ(v.sttProvider, QStringLiteral("elevenlabs"));
    EXPECT_EQ(v.elevenLabsTTSModelId, QStringLiteral("eleven_turbo_v2_5"));
    EXPECT_EQ(v.openAITTSVoice, QStringLiteral("alloy"));
    EXPECT_EQ(v.geminiTTSVoice, QStringLiteral("Kore"));
    EXPECT_EQ(v.thinkingBudget, 10000);
}

TEST_F(StoredValues, UnknownProviderAndServiceAreKeptAsTheyAre)
{
    Preferences &prefs = Preferences::shared();
    prefs.setValue(QStringLiteral("aiProvider"), QStringLiteral("no-such-provider"));
    // Differs from a known service name only in its capitals. It has to come back exactly as
    // stored, neither lowercased nor replaced by the default service.
    prefs.setValue(QStringLiteral("voiceTTSProvider"), QStringLiteral("OpenAI"));
    prefs.setValue(QStringLiteral("openAITTSVoice"), QStringLiteral("robot"));
    const AISettingsValues v = load();
    EXPECT_EQ(v.chatProviderId, QStringLiteral("no-such-provider"));
    // An unknown provider has no default model to fall back on, so the model is left empty instead
    // of being borrowed from another provider.
    EXPECT_EQ(v.chatModel, QString());
    EXPECT_EQ(v.ttsProvider, QStringLiteral("OpenAI"));
    EXPECT_EQ(v.openAITTSVoice, QStringLiteral("robot"));
}

TEST_F(StoredValues, FirstSaveWritesEveryAbsentKey)
{
    const AISettingsValues v = load();
    // The same values serve as loaded and edited, so nothing counts as a user's change. The keys
    // below are written only because they are absent from storage.
    const AISaveOutcome outcome = saveAISettings(Preferences::shared(), v, v);
    // List equality includes order, so the sequence in which the save writes its keys is checked
    // as well as the set. Adding a setting to the save means adding it here in its place.
    EXPECT_EQ(outcome.writtenKeys,
              (QStringList{QStringLiteral("aiProvider"), QStringLiteral("aiModel"), QStringLiteral("voiceLLMModel"),
                           QStringLiteral("voiceTTSProvider"), QStringLiteral("voiceSTTProvider"),
                           QStringLiteral("elevenLabsVoiceId"), QStringLiteral("elevenLabsTTSModelId"),
                           QStringLiteral("openAITTSVoice"), QStringLiteral("geminiTTSVoice"),
                           QStringLiteral("fishAudioReferenceId"), QStringLiteral("thinkingBudget")}));
    // The fallback "x" tells a stored empty text from a missing key: a missing key would return
    // "x". Empty is what is stored while voice follows the chat model, even though the loaded
    // value holds that model's name.
    EXPECT_EQ(Preferences::shared().stringValue(QStringLiteral("voiceLLMModel"), QStringLiteral("x")), QString());
    // A second save with nothing changed writes nothing.
    EXPECT_TRUE(saveAISettings(Preferences::shared(), v, v).writtenKeys.isEmpty());
}

TEST_F(StoredValues, AValueStoredElsewhereMeanwhileSurvives)
{
    // The save that follows fills in the absent keys first. Without it the later save would write
    // them all, and the list of written keys would no longer show just the edit.
    const AISettingsValues loaded = load();
    (void)saveAISettings(Preferences::shared(), loaded, loaded);
    AISettingsValues edited = loaded;
    edited.thinkingBudget = 20000;
    // The chat panel picks another model while the page is shown.
    Preferences::shared().setValue(QStringLiteral("aiModel"), QStringLiteral("chosen-in-chat"));
    // At this point edited still holds the old chat model, which differs from storage but equals
    // loaded. The save goes by the difference between loaded and edited, so only the budget is
    // written and the other writer's model stays.
    const AISaveOutcome outcome = saveAISettings(Preferences::shared(), loaded, edited);
    EXPECT_EQ(outcome.writtenKeys, QStringList{QStringLiteral("thinkingBudget")});
    EXPECT_EQ(Preferences::shared().stringValue(QStringLiteral("aiModel")), QStringLiteral("chosen-in-chat"));
    EXPECT_EQ(Preferences::shared().intValue(QStringLiteral("thinkingBudget")), 20000);
}

TEST_F(StoredValues, FishAudioKeyIsTrimmedIntoTheKeyringAndDeletedWhenEmptied)
{
    AISettingsValues loaded = load();
    AISettingsValues edited = loaded;
    // The trailing line break, as a pasted key may carry, must not reach the keyring. The
    // reference below is trimmed on both sides, but goes to the preferences.
    edited.fishAudioAPIKey = QStringLiteral("fish-key\n");
    edited.fishAudioReferenceId = QStringLiteral("  ref-1 ");
    EXPECT_FALSE(saveAISettings(Preferences::shared(), loaded, edited).fishKeyRefused);
    EXPECT_EQ(ai::KeychainService::apiKey(QStringLiteral("fishaudio")), QStringLiteral("fish-key"));
    EXPECT_EQ(Preferences::shared().stringValue(QStringLiteral("fishAudioReferenceId")), QStringLiteral("ref-1"));
    // Loading again makes the stored key part of the baseline. Only then does the emptied field
    // below differ from what was loaded and count as a deletion.
    loaded = load();
    EXPECT_EQ(loaded.fishAudioAPIKey, QStringLiteral("fish-key"));
    edited = loaded;
    edited.fishAudioAPIKey.clear();
    (void)saveAISettings(Preferences::shared(), loaded, edited);
    // No value at all is expected, not an empty key: the item itself must be gone from the
    // keyring.
    EXPECT_EQ(ai::KeychainService::apiKey(QStringLiteral("fishaudio")), std::nullopt);
}

TEST_F(StoredValues, LegacyFishAudioKeyMovesIntoTheKeyring)
{
    Preferences::shared().setValue(QStringLiteral("fishAudioAPIKey"), QStringLiteral("legacy-fish"));
    // The load does the move, so it has to come before the two checks below. They confirm that the
    // key arrived in the keyring and that the plain entry left the preferences.
    EXPECT_EQ(load().fishAudioAPIKey, QStringLiteral("legacy-fish"));
    EXPECT_EQ(ai::KeychainService::apiKey(QStringLiteral("fishaudio")), QStringLiteral("legacy-fish"));
    EXPECT_FALSE(Preferences::shared().hasStoredValue(QStringLiteral("fishAudioAPIKey")));
}

TEST_F(StoredValues, RefusedFishAudioKeyKeepsTheLegacyEntry)
{
    // Loaded before the old entry is planted, because loading afterwards would move that entry
    // into the keyring and leave nothing to keep.
    const AISettingsValues loaded = load();
    Preferences::shared().setValue(QStringLiteral("fishAudioAPIKey"), QStringLiteral("legacy"));
    AISettingsValues edited = loaded;
    edited.fishAudioAPIKey = QStringLiteral("new-fish");
    // From here on key writes are refused, so the save must report it and leave the old entry
    // alone. Dropping that entry would lose the only stored copy of a key.
    ai::KeychainService::setStore(std::make_shared<ai_settings_test::RefusingWrites>());
    EXPECT_TRUE(saveAISettings(Preferences::shared(), loaded, edited).fishKeyRefused);
    // Takes the refusing store out again before the test ends. The check above is an EXPECT, so
    // this line is reached even when it fails.
    ai::KeychainService::setStore(nullptr);
    EXPECT_EQ(Preferences::shared().stringValue(QStringLiteral("fishAudioAPIKey")), QStringLiteral("legacy"));
}

} // namespace

namespace connection_test_answers {

// A thinking model under the test's 50-token cap may spend them all on
// thinking: its thought, or its end at the cap, is still an answer. The
// streams follow each service's own reference ("Streaming" of the chat
// completions API with a local server's reasoning_content, Gemini's
// "Generate content" with thoughtsTokenCount, the Responses API's
// response.incomplete).
struct AnswerCase
{
    const char *label;
    ai::APIFormat format;
    // Appended to the replay server's address to form the provider's base URL.
    const char *path;
    // Raw server-sent events, each including the blank line that ends it. They are replayed as
    // they stand, so a missing blank line would leave an event unfinished.
    QList<QByteArray> events;
    QString expected;
};

class ConnectionTestAnswer : public ::testing::TestWithParam<AnswerCase>
{
};

TEST_P(ConnectionTestAnswer, CountsAThinkingModelsAnswer)
{
    const AnswerCase &c = GetParam();
    test::ReplayServer server;
    server.enqueue(test::ReplayServer::Response::sse(c.events));
    // A registry of the test's own, handed over through the options, keeps the made-up provider
    // out of the shared one. The options hold only a pointer to it, so it has to outlive the run;
    // waitFor returns only once the run has finished.
    ai::ProviderRegistry registry;
    ai::ProviderInfo info;
    info.id = QStringLiteral("thinker");
    info.displayName = QStringLiteral("Thinker");
    info.apiFormat = c.format;
    info.baseURL = server.url(QString::fromLatin1(c.path));
    info.defaultModelId = QStringLiteral("thinking-model");
    registry.registerProvider(info);
    ConnectionTestOptions options;
    options.registry = &registry;
    const QString result = QCoro::waitFor(runConnectionTest(QStringLiteral("thinker"), QStringLiteral("sk"), options));
    EXPECT_EQ(result, c.expected);
    // Exactly one request, also for the row that ends without an answer: an empty answer is not
    // tried again.
    EXPECT_EQ(server.requestCount(), 1);
}

// The first row has thought text but no content. The second has neither, yet its end by length
// with 50 of 50 tokens spent on reasoning counts. In the Gemini row 9 prompt and 49 thought tokens
// make up the total of 58, leaving none for visible text, and its event ends with CRLF pairs. The
// last row differs from the second in its finish reason, stop instead of length, and that turns
// success into no response.
INSTANTIATE_TEST_SUITE_P(
    Services, ConnectionTestAnswer,
    ::testing::Values(
        AnswerCase{"LocalReasoningContentOnly",
                   ai::APIFormat::OpenAICompletions,
                   "/v1/chat/completions",
                   {R"(data: {"id":"c","object":"chat.completion.chunk","choices":[{"index":0,"delta":{"role":"assistant","content":null,"reasoning_content":"The user wants OK."},"finish_reason":null}]})"
                    "\n\n",
                    R"(data: {"id":"c","object":"chat.completion.chunk","choices":[{"index":0,"delta":{},"finish_reason":"length"}]})"
                    "\n\n",
                    "data: [DONE]\n\n"},
                   successText},
        AnswerCase{"CompletionsCapReachedWithoutText",
                   ai::APIFormat::OpenAICompletions,
                   "/v1/chat/completions",
                   {R"(data: {"id":"c","object":"chat.completion.chunk","choices":[{"index":0,"delta":{"role":"assistant"},"finish_reason":null}]})"
                    "\n\n",
                    R"(data: {"id":"c","object":"chat.completion.chunk","choices":[{"index":0,"delta":{},"finish_reason":"length"}],"usage":{"completion_tokens":50,"completion_tokens_details":{"reasoning_tokens":50}}})"
                    "\n\n",
                    "data: [DONE]\n\n"},
                   successText},
        AnswerCase{"GeminiThoughtsTookTheCap",
                   ai::APIFormat::GoogleGenerativeAI,
                   "/v1beta/models/",
                   {R"(data: {"candidates":[{"content":{"role":"model"},"finishReason":"MAX_TOKENS","index":0}],"usageMetadata":{"promptTokenCount":9,"totalTokenCount":58,"thoughtsTokenCount":49},"modelVersion":"gemini-2.5-pro"})"
                    "\r\n\r\n"},
                   successText},
        AnswerCase{"ResponsesReasoningThenIncomplete",
                   ai::APIFormat::OpenAIResponses,
                   "/v1/responses",
                   {"event: response.created\n"
                    R"(data: {"type":"response.created","response":{"id":"resp_1","status":"in_progress"}})"
                    "\n\n",
                    "event: response.incomplete\n"
                    R"(data: {"type":"response.incomplete","response":{"id":"resp_1","status":"incomplete","incomplete_details":{"reason":"max_output_tokens"},"output":[{"id":"rs_1","type":"reasoning","summary":[]}]}})"
                    "\n\n"},
                   successText},
        // A service that ends an answer with nothing in it has not answered.
        AnswerCase{"CompletionsStopWithoutAnything",
                   ai::APIFormat::OpenAICompletions,
                   "/v1/chat/completions",
                   {R"(data: {"id":"c","object":"chat.completion.chunk","choices":[{"index":0,"delta":{},"finish_reason":"stop"}]})"
                    "\n\n",
                    "data: [DONE]\n\n"},
                   noResponseText}),
    [](const auto &info) { return std::string(info.param.label); });

} // namespace connection_test_answers

namespace sign_in_client_ids {

// The two sign-in client identifiers as user settings: what the stored
// values (or none) make of the registry's entries and their sign-in.
struct ClientIdCase
{
    const char *label;
    // No value leaves the key unset, so the shipped identifier applies. An empty text is stored as
    // such and replaces the shipped one, which makes that sign-in unavailable.
    std::optional<QString> browserStored;
    std::optional<QString> deviceStored; // Base64 text, as stored
    QString browserId;
    QString deviceId;
    bool browserAvailable;
    bool deviceAvailable;
};

class SignInClientIds : public ::testing::TestWithParam<ClientIdCase>
{
protected:
    void TearDown() override
    {
        // The catalogue as it ships, for the tests after this one.
        ai::BuiltInProviders::setSettings(ai::ProviderSettings::defaults());
        // Applying the identifiers changes entries in the shared registry, so restoring the
        // settings is paired with building and registering both entries again.
        for (const QString &id : {QStringLiteral("openai-codex"), QStringLiteral("github-copilot")})
            ai::ProviderRegistry::shared().registerProvider(
                *ai::BuiltInProviders::build(id, ai::ProviderSettings::defaults()));
    }
    // Returns a copy, so the checks keep working on the entry as it was when fetched. The provider
    // has to be registered, as the lookup is dereferenced unchecked.
    static ai::ProviderInfo entry(const char *id)
    {
        return *ai::ProviderRegistry::shared().provider(QString::fromLatin1(id));
    }

    // Declared before the preferences because members are built in this order and the preferences
    // file lies inside this folder. On the way out the preferences go first.
    test::TempHome home;
    Preferences preferences{home.path() + QStringLiteral("/prefs.conf")};
};

TEST_P(SignInClientIds, ReachTheRegistryAndItsSignInWithoutALogLine)
{
    const ClientIdCase &c = GetParam();
    if (c.browserStored)
        preferences.setValue(prefkeys::chatGPTClientId, *c.browserStored);
    if (c.deviceStored)
        preferences.setValue(prefkeys::copilotClientIdBase64, *c.deviceStored);
    // Qt takes a plain function pointer as message handler, so the lambda cannot capture and needs
    // a static list. The list lives on between the table's rows, hence the clear.
    static QStringList messages;
    messages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext &, const QString &text) { messages.append(text); });
    applySignInClientIds(preferences);
    // The earlier handler is put back before the checks, so only what applySignInClientIds logs is
    // collected. The list must stay empty even for identifiers that do not decode.
    qInstallMessageHandler(previous);
    EXPECT_EQ(messages, QStringList());

    const ai::ProviderInfo browser = entry("openai-codex");
    const ai::ProviderInfo device = entry("github-copilot");
    EXPECT_EQ(browser.authStrategy.pkce.clientId, c.browserId);
    EXPECT_EQ(device.authStrategy.deviceCode.clientId, c.deviceId);
    EXPECT_EQ(signInAvailable(browser), c.browserAvailable);
    EXPECT_EQ(signInAvailable(device), c.deviceAvailable);
    // What is built afterwards is built from the same settings.
    EXPECT_EQ(ai::BuiltInProviders::settings().chatGPTClientId, c.browserId);
}

// Read from default settings, so the table follows the shipped identifier when it changes.
const QString kShippedBrowserId = ai::ProviderSettings().chatGPTClientId;
QString base64(const char *text) { return QString::fromLatin1(QByteArray(text).toBase64()); }

// A device identifier that is not Base64, or whose bytes are not UTF-8, ends up empty. An
// identifier that is readable but contains a blank or a tab reaches the registry unchanged, and
// only its sign-in is switched off. The two sign-ins are judged separately: an empty browser
// identifier leaves the device one available.
INSTANTIATE_TEST_SUITE_P(
    Stored, SignInClientIds,
    ::testing::Values(
        // The shipped device identifier does not decode: its sign-in is not available.
        ClientIdCase{"NothingStored", std::nullopt, std::nullopt, kShippedBrowserId, "", true, false},
        ClientIdCase{"OwnIdentifiers", "app_Own0123456789", base64("Iv1.own0001"), "app_Own0123456789",
                     "Iv1.own0001", true, true},
        ClientIdCase{"BrowserIdEmpty", "", base64("Iv1.own0001"), "", "Iv1.own0001", false, true},
        ClientIdCase{"BrowserIdWithABlank", "app_a b", std::nullopt, "app_a b", "", false, false},
        ClientIdCase{"DeviceIdNotBase64", std::nullopt, "not base64!", kShippedBrowserId, "", true, false},
        ClientIdCase{"DeviceIdNotUTF8", std::nullopt, "//79", kShippedBrowserId, "", true, false},
        ClientIdCase{"DeviceIdWithATab", std::nullopt, base64("Iv1.\tabc"), kShippedBrowserId, "Iv1.\tabc", true,
                     false}),
    [](const auto &info) { return std::string(info.param.label); });

TEST(SignInClientIdDefaults, AreRegisteredWithTheShippedValues)
{
    test::TempHome home;
    registerSignInClientIdDefaults();
    Preferences preferences(home.path() + QStringLiteral("/prefs.conf"));
    const ai::ProviderSettings shipped;
    // The registered default is visible through hasValue and stringValue, but does not count as
    // stored. That keeps a shipped value apart from one the user set.
    EXPECT_FALSE(preferences.hasStoredValue(prefkeys::chatGPTClientId));
    EXPECT_TRUE(preferences.hasValue(prefkeys::chatGPTClientId));
    EXPECT_EQ(preferences.stringValue(prefkeys::chatGPTClientId), shipped.chatGPTClientId);
    EXPECT_EQ(preferences.stringValue(prefkeys::copilotClientIdBase64), shipped.copilotClientIdBase64);
    // A value that is not text reads as the shipped one.
    preferences.setValue(prefkeys::chatGPTClientId, QStringList{"a", "b"});
    // A list is stored under the key on purpose. The result must equal the shipped identifier, not
    // an empty text or the list's entries joined together.
    EXPECT_EQ(withSignInClientIds(ai::ProviderSettings::defaults(), preferences).chatGPTClientId,
              shipped.chatGPTClientId);
    // The table of the application's own defaults is not changed by them.
    EXPECT_FALSE(Preferences::registeredDefaults().contains(prefkeys::chatGPTClientId));
}

} // namespace sign_in_client_ids
