// The speech clients the settings name, with keys from the real keyring of
// scripts/test-env: defaults, ttsKey forms, empty values, the legacy keys
// moving out of the settings file.
#include "VoiceTestSupport.h"

#include "VeskAI/KeychainService.h"
#include "VeskAI/SecretStore.h"
#include "VeskVoice/ElevenLabsSTTProvider.h"
#include "VeskVoice/FishAudioTTSProvider.h"
#include "VeskVoice/OpenAISTTProvider.h"
#include "VeskVoice/OpenAITTSProvider.h"
#include "library/support/Preferences.h"
#include "voice/VoiceProviderSelection.h"

#include "support/TestServices.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace voice_selection_test {

using vesk::Preferences;
using vesk::ai::KeychainService;
using namespace vesk::voice;
namespace prefkeys = vesk::prefkeys;

// Refuses every write and holds nothing: a keyring that is locked.
class RefusingStore final : public vesk::ai::SecretStore
{
public:
    // The default result stands for a keyring that yields no item, so a lookup has to go on to the
    // legacy key in the settings.
    vesk::ai::SecretReadResult read(const QString &) override { return {}; }
    vesk::ai::SecretStatus write(const QString &, const QByteArray &) override
    {
        // Denied is what separates this store from an empty keyring: a key that is moved here has
        // not been saved anywhere.
        return vesk::ai::SecretStatus::Denied;
    }
    vesk::ai::SecretStatus remove(const QString &) override { return vesk::ai::SecretStatus::NotFound; }
};

// Every test gets its own settings file in a temporary directory, but the keyring is shared by all
// of them. That is why both items are deleted before and after each test.
class VoiceSelection : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VESK_REQUIRE_SERVICE(vesk::test::keyringAvailable(), "the Secret Service keyring");
        // Deleted at the start as well, since a run that was cut off may have left items behind,
        // and the tests for missing keys would then find them.
        KeychainService::deleteAPIKey(elevenLabsKeyId);
        KeychainService::deleteAPIKey(fishAudioKeyId);
        prefs = std::make_unique<Preferences>(dir.path() + QStringLiteral("/prefs.conf"));
        // A plain pointer that does not own the settings. A test that replaces prefs has to set it
        // again.
        env.preferences = prefs.get();
        env.resolveCredential = [this](const QString &id) -> std::optional<QString> {
            // Noted before the lookup, so that an id without a credential is recorded too. One
            // test relies on this to see which id was asked for.
            resolvedIds.append(id);
            if (auto it = credentials.find(id); it != credentials.end())
                return *it;
            return std::nullopt;
        };
    }
    void TearDown() override
    {
        // Comes first because a test may have left another store in place. The deletions below
        // must reach the real keyring, not that store.
        KeychainService::setStore(nullptr);
        KeychainService::deleteAPIKey(elevenLabsKeyId);
        KeychainService::deleteAPIKey(fishAudioKeyId);
    }

    QTemporaryDir dir;
    std::unique_ptr<Preferences> prefs;
    VoiceSelectionEnvironment env;
    // An id that is absent here means no credential, while an id with an empty text is a
    // credential that happens to be empty. The tests treat the two differently.
    QMap<QString, QString> credentials;
    QStringList resolvedIds;
};

TEST_F(VoiceSelection, NothingWithoutSettingsOrKeys)
{
    EXPECT_EQ(makeSTTProvider(env), nullptr);
    EXPECT_FALSE(makeTTSProvider(env));
    EXPECT_FALSE(voiceProviderAPIKey(VoiceProviderType::elevenLabs, env));
    // The write of an empty key succeeds and leaves an item behind, so the lookup has to check the
    // content and not just whether an item exists.
    ASSERT_TRUE(KeychainService::setAPIKey(QString(), elevenLabsKeyId));
    EXPECT_FALSE(voiceProviderAPIKey(VoiceProviderType::elevenLabs, env)) << "an empty item is no key";
}

TEST_F(VoiceSelection, ElevenLabsNeedsAVoiceIdAndNamesTheModel)
{
    ASSERT_TRUE(KeychainService::setAPIKey(QStringLiteral("el-secret"), elevenLabsKeyId));
    // The key is already there, so the missing voice id is the only reason for getting no client.
    EXPECT_FALSE(makeTTSProvider(env)) << "no voice id";
    prefs->setValue(prefkeys::elevenLabsVoiceId, QString());
    EXPECT_FALSE(makeTTSProvider(env)) << "an empty voice id counts as none";
    prefs->setValue(prefkeys::elevenLabsVoiceId, QStringLiteral("v1"));
    std::optional<TTSClient> client = makeTTSProvider(env);
    ASSERT_TRUE(client);
    // The ttsKey is made of provider, voice and model, here "elevenlabs", "v1" and the default
    // model. A change to the voice or the model therefore gives a different ttsKey.
    EXPECT_EQ(client->ttsKey, QStringLiteral("elevenlabs:v1:eleven_turbo_v2_5"));
    auto *provider = dynamic_cast<ElevenLabsTTSProvider *>(client->client.get());
    ASSERT_NE(provider, nullptr);
    // Compares the whole configuration, so a changed default for the model, the output format or
    // one of the numbers fails here.
    EXPECT_EQ(provider->config(), (ElevenLabsTTSConfig{QStringLiteral("el-secret"), QStringLiteral("v1"),
                                                       QStringLiteral("eleven_turbo_v2_5"), QStringLiteral("pcm_24000"),
                                                       0.5f, 0.75f, 1.0f}));
    EXPECT_FALSE(provider->isConnected()) << "no connection before the first synthesis";
    // The ttsKey identifies the choice of voice and must not carry the API key along.
    EXPECT_FALSE(client->ttsKey.contains(QStringLiteral("el-secret")));

    prefs->setValue(prefkeys::elevenLabsTTSModelId, QStringLiteral("eleven_multilingual_v2"));
    // The client is made anew from the current settings on each call, so the new model shows
    // without any reset.
    EXPECT_EQ(makeTTSProvider(env)->ttsKey, QStringLiteral("elevenlabs:v1:eleven_multilingual_v2"));

    auto stt = std::dynamic_pointer_cast<const ElevenLabsSTTProvider>(makeSTTProvider(env));
    ASSERT_NE(stt, nullptr);
    // Transcription reads the same keyring item as speech output and needs no voice id.
    EXPECT_EQ(stt->apiKey(), QStringLiteral("el-secret"));
}

struct ProviderRow
{
    const char *label;
    const char *ttsSetting; // stored "voiceTTSProvider"
    const char *voiceKey;   // setting holding the voice, or null
    // Absent and empty are separate cases: null writes nothing to the settings, while "" stores an
    // empty text.
    const char *voiceValue; // stored value, or null for absent
    const char *ttsKey;
};

// An empty OpenAI voice is kept and gives "openai:", whereas an absent one falls back to
// "openai:alloy". The last three rows show that a provider text which is not matched exactly ends
// at ElevenLabs.
const ProviderRow kProviders[] = {
    {"openai default voice", "openai", nullptr, nullptr, "openai:alloy"},
    {"openai empty voice", "openai", "openAITTSVoice", "", "openai:"},
    {"openai chosen voice", "openai", "openAITTSVoice", "nova", "openai:nova"},
    {"gemini default voice", "gemini", nullptr, nullptr, "gemini:Kore"},
    {"gemini chosen voice", "gemini", "geminiTTSVoice", "Puck", "gemini:Puck"},
    {"fish audio no reference", "fishaudio", nullptr, nullptr, "fishaudio:"},
    {"fish audio reference", "fishaudio", "fishAudioReferenceId", "ref-9", "fishaudio:ref-9"},
    {"letter case selects elevenlabs", "OpenAI", nullptr, nullptr, "elevenlabs:v1:eleven_turbo_v2_5"},
    {"unknown selects elevenlabs", "whisper", nullptr, nullptr, "elevenlabs:v1:eleven_turbo_v2_5"},
    {"empty selects elevenlabs", "", nullptr, nullptr, "elevenlabs:v1:eleven_turbo_v2_5"},
};

class VoiceSelectionRows : public VoiceSelection, public ::testing::WithParamInterface<ProviderRow>
{
};

TEST_P(VoiceSelectionRows, GivesTheClientAndItsKey)
{
    const ProviderRow &row = GetParam();
    ASSERT_TRUE(KeychainService::setAPIKey(QStringLiteral("el-secret"), elevenLabsKeyId));
    ASSERT_TRUE(KeychainService::setAPIKey(QStringLiteral("fish-secret"), fishAudioKeyId));
    credentials.insert(QStringLiteral("openai"), QString()); // an empty credential still gives a client
    credentials.insert(QStringLiteral("google"), QStringLiteral("g-secret"));
    // Set for every row, since the rows that fall back to ElevenLabs would otherwise get no client
    // for lack of a voice id.
    prefs->setValue(prefkeys::elevenLabsVoiceId, QStringLiteral("v1"));
    prefs->setValue(prefkeys::voiceTTSProvider, QString::fromUtf8(row.ttsSetting));
    if (row.voiceKey && row.voiceValue)
        prefs->setValue(QString::fromUtf8(row.voiceKey), QString::fromUtf8(row.voiceValue));
    std::optional<TTSClient> client = makeTTSProvider(env);
    ASSERT_TRUE(client);
    EXPECT_EQ(client->ttsKey, QString::fromUtf8(row.ttsKey));
    // The cast gives null for rows of another provider, so this check applies to the Fish Audio
    // rows alone and the next one to those of OpenAI.
    if (auto *fish = dynamic_cast<FishAudioTTSProvider *>(client->client.get())) {
        EXPECT_EQ(QStringLiteral("fishaudio:") + fish->referenceId(), client->ttsKey);
    }
    if (auto *openai = dynamic_cast<OpenAITTSProvider *>(client->client.get())) {
        // The resolver's empty credential reaches the client unchanged instead of being taken for
        // a missing one.
        EXPECT_EQ(openai->apiKey(), QString());
        EXPECT_EQ(openai->model(), QStringLiteral("gpt-4o-mini-tts"));
    }
}

INSTANTIATE_TEST_SUITE_P(Providers, VoiceSelectionRows, ::testing::ValuesIn(kProviders), [](const auto &info) {
    std::string name;
    // Test names may not contain blanks, so "openai default voice" becomes "openai_default_voice".
    // Labels must still differ after this step.
    for (const char *c = info.param.label; *c; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
});

TEST_F(VoiceSelection, OpenAIAndGeminiKeysComeFromTheResolver)
{
    // With no setting stored the choice is ElevenLabs, so the provider is known even before there
    // is any key.
    EXPECT_EQ(chosenSTTProvider(env), VoiceProviderType::elevenLabs);
    prefs->setValue(prefkeys::voiceSTTProvider, QStringLiteral("openai"));
    EXPECT_EQ(chosenSTTProvider(env), VoiceProviderType::openAI);
    // The provider is chosen but the resolver knows no "openai" id yet, so there is no client and
    // canTranscribe says no as well.
    EXPECT_EQ(makeSTTProvider(env), nullptr);
    EXPECT_FALSE(canTranscribe(env));
    credentials.insert(QStringLiteral("openai"), QStringLiteral("sk-1"));
    auto stt = std::dynamic_pointer_cast<const OpenAISTTProvider>(makeSTTProvider(env));
    ASSERT_NE(stt, nullptr);
    EXPECT_EQ(stt->apiKey(), QStringLiteral("sk-1"));
    EXPECT_TRUE(canTranscribe(env));
    EXPECT_EQ(voiceProviderAPIKey(VoiceProviderType::gemini, env), std::nullopt);
    // Gemini's credential is filed under "google", not under the provider's raw text "gemini".
    EXPECT_TRUE(resolvedIds.contains(QStringLiteral("google")));
}

TEST_F(VoiceSelection, ALegacyKeyMovesToTheKeyring)
{
    prefs->setValue(prefkeys::elevenLabsAPIKey, QStringLiteral("legacy-el"));
    prefs->setValue(prefkeys::fishAudioAPIKey, QStringLiteral("legacy-fish"));
    // This read is also the move: it returns the legacy key, stores it in the keyring and removes
    // it from the settings, as the next two checks show.
    EXPECT_EQ(voiceProviderAPIKey(VoiceProviderType::elevenLabs, env), QStringLiteral("legacy-el"));
    EXPECT_FALSE(prefs->hasStoredValue(prefkeys::elevenLabsAPIKey));
    EXPECT_EQ(KeychainService::apiKey(elevenLabsKeyId), QStringLiteral("legacy-el"));
    // The ElevenLabs lookup has left the other provider's legacy key alone; each one moves when
    // its own provider is asked for.
    EXPECT_EQ(voiceProviderAPIKey(VoiceProviderType::fishAudio, env), QStringLiteral("legacy-fish"));
    EXPECT_FALSE(prefs->hasStoredValue(prefkeys::fishAudioAPIKey));
    // Read again, from the keyring now.
    EXPECT_EQ(voiceProviderAPIKey(VoiceProviderType::elevenLabs, env), QStringLiteral("legacy-el"));
}

TEST_F(VoiceSelection, TheKeyringKeyWinsOverAStaleLegacyKey)
{
    // The user saved new keys in the keyring while an older build's plain
    // copies were still in the settings file.
    const QString file = dir.path() + QStringLiteral("/prefs.conf");
    // Kept as a list because the settings are opened a second time below and both legacy entries
    // are checked again there.
    const std::pair<VoiceProviderType, QString> keys[] = {{VoiceProviderType::elevenLabs, prefkeys::elevenLabsAPIKey},
                                                          {VoiceProviderType::fishAudio, prefkeys::fishAudioAPIKey}};
    ASSERT_TRUE(KeychainService::setAPIKey(QStringLiteral("new-el"), elevenLabsKeyId));
    ASSERT_TRUE(KeychainService::setAPIKey(QStringLiteral("new-fish"), fishAudioKeyId));
    prefs->setValue(prefkeys::elevenLabsAPIKey, QStringLiteral("old-el-plain"));
    prefs->setValue(prefkeys::fishAudioAPIKey, QStringLiteral("old-fish-plain"));
    // Puts the old keys on disk before the lookups. Without this they might never have been in the
    // file, and the search through its bytes would prove nothing.
    prefs->sync();

    EXPECT_EQ(voiceProviderAPIKey(VoiceProviderType::elevenLabs, env), QStringLiteral("new-el"));
    EXPECT_EQ(voiceProviderAPIKey(VoiceProviderType::fishAudio, env), QStringLiteral("new-fish"));
    EXPECT_EQ(KeychainService::apiKey(elevenLabsKeyId), QStringLiteral("new-el")) << "the keyring is not overwritten";
    EXPECT_EQ(KeychainService::apiKey(fishAudioKeyId), QStringLiteral("new-fish"));
    prefs->sync();
    // Closes the settings so that the file is final before it is read. Until env.preferences is
    // set again below, env must not be used.
    prefs.reset();
    QFile stored(file);
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    const QByteArray bytes = stored.readAll();
    // Searches the raw bytes, since a settings lookup could report the entry as gone while its
    // text still stood in the file.
    EXPECT_FALSE(bytes.contains("old-el-plain")) << bytes.constData();
    EXPECT_FALSE(bytes.contains("old-fish-plain")) << bytes.constData();

    // Opens the same file afresh, so the next checks see what was stored and not what the earlier
    // object held in memory.
    prefs = std::make_unique<Preferences>(file);
    env.preferences = prefs.get();
    for (const auto &[type, legacyKey] : keys)
        EXPECT_FALSE(prefs->hasStoredValue(legacyKey)) << legacyKey.toStdString();
    auto stt = std::dynamic_pointer_cast<const ElevenLabsSTTProvider>(makeSTTProvider(env));
    ASSERT_NE(stt, nullptr);
    EXPECT_EQ(stt->apiKey(), QStringLiteral("new-el"));
}

TEST_F(VoiceSelection, ALegacyKeyStaysWhileTheKeyringRefusesIt)
{
    prefs->setValue(prefkeys::elevenLabsAPIKey, QStringLiteral("legacy-el"));
    KeychainService::setStore(std::make_shared<RefusingStore>());
    // The key is still usable when the move fails, so a locked keyring does not take the voice
    // away from the user.
    EXPECT_EQ(voiceProviderAPIKey(VoiceProviderType::elevenLabs, env), QStringLiteral("legacy-el"));
    // The settings entry may only go once the keyring has accepted the key; removing it earlier
    // would lose the only copy.
    EXPECT_EQ(prefs->stringValue(prefkeys::elevenLabsAPIKey), QStringLiteral("legacy-el"));
    // Puts the real keyring back, and the next lookup tries the move again. This time it succeeds
    // and the settings entry disappears.
    KeychainService::setStore(nullptr);
    EXPECT_EQ(voiceProviderAPIKey(VoiceProviderType::elevenLabs, env), QStringLiteral("legacy-el"));
    EXPECT_FALSE(prefs->hasStoredValue(prefkeys::elevenLabsAPIKey));
}

} // namespace voice_selection_test
