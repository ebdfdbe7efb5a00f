/*
 * Turns stored preferences and provider entries into the values, page kinds and result texts that
 * AI provider settings pages show, and writes edited values back. A load fills an
 * AISettingsValues; the save takes that loaded copy and the edited one and writes the differences,
 * so the two must come from the same kind of load. Sign-in client ids take another path, from
 * preferences into the built-in provider settings and then into the shared registry. The
 * connection test sends one short question and reduces the streamed answer, or the error, to a
 * single line of text that the success checks here recognise by its wording.
 */
#include "settings/AIProviderSettings.h"

#include "VeskAI/BuiltInProviders.h"
#include "VeskAI/CredentialResolver.h"
#include "VeskAI/KeychainService.h"
#include "VeskAI/LLMProviderError.h"
#include "VeskAI/OneShotCompletion.h"
#include "VeskAI/ProviderConfig.h"
#include "VeskAI/ProviderRegistry.h"
#include "VeskVoice/VoiceProviderType.h"
#include "library/support/Preferences.h"
#include "voice/VoiceProviderSelection.h"


#include <algorithm>

namespace vesk::ai_settings {

namespace {
// The services' stop reasons for an answer that reached its output limit.
bool endedAtTheOutputCap(const ai::StreamChunk &chunk)
{
    // The match is exact and case-sensitive, which is why both spellings of max_tokens are listed.
    static const QStringList atCap{QStringLiteral("max_tokens"), QStringLiteral("length"), QStringLiteral("MAX_TOKENS"),
                                   QStringLiteral("incomplete")};
    // stopReason is tested before it is dereferenced, since a finishing chunk may carry none.
    return chunk.kind == ai::StreamChunk::Kind::Finished && chunk.stopReason && atCap.contains(*chunk.stopReason);
}
} // namespace

// Integer division cuts off and never rounds up: 128000 gives "128K", 999999 gives "999K" and
// 1999999 gives "1M". Counts below 1000, zero and negatives included, are printed as they are.
QString formatTokenCount(qint64 count)
{
    if (count >= 1000000)
        return QString::number(count / 1000000) + u'M';
    if (count >= 1000)
        return QString::number(count / 1000) + u'K';
    return QString::number(count);
}

// The ElevenLabs id is tested first, so its page is chosen whether or not a registry entry was
// passed in. For other ids a missing entry wins over isConfigured.
PageKind pageKind(const QString &providerId, const std::optional<ai::ProviderInfo> &provider, bool isConfigured)
{
    if (providerId == elevenLabsPageId)
        return PageKind::elevenLabs;
    if (!provider)
        return PageKind::unknown;
    return isConfigured ? PageKind::configured : PageKind::unconfigured;
}

bool usesSignIn(const ai::ProviderInfo &provider)
{
    const auto kind = provider.authStrategy.kind;
    return kind == ai::AuthStrategy::Kind::OAuthPKCE || kind == ai::AuthStrategy::Kind::OAuthDeviceCode;
}

// Tells whether a sign-in could be started with the client id now in the entry. Providers that use
// neither sign-in flow answer false.
bool signInAvailable(const ai::ProviderInfo &provider)
{
    QString clientId;
    switch (provider.authStrategy.kind) {
    case ai::AuthStrategy::Kind::OAuthPKCE: clientId = provider.authStrategy.pkce.clientId; break;
    case ai::AuthStrategy::Kind::OAuthDeviceCode: clientId = provider.authStrategy.deviceCode.clientId; break;
    default: return false;
    }
    // The empty case needs its own test, because all_of is true for an empty range. What passes is
    // 1 to 255 characters from 0x21 to 0x7e, so a space, a line break or a non-ASCII letter makes
    // the sign-in unavailable.
    if (clientId.isEmpty() || clientId.size() > 255)
        return false;
    return std::all_of(clientId.cbegin(), clientId.cend(), [](QChar c) { return c.unicode() > 0x20 && c.unicode() < 0x7f; });
}

// A default-constructed ProviderSettings carries the shipped ids. They are registered as defaults,
// not stored, so a value the user has stored is left alone.
void registerSignInClientIdDefaults()
{
    const ai::ProviderSettings shipped;
    Preferences::registerDefaults({{prefkeys::chatGPTClientId, shipped.chatGPTClientId},
                                   {prefkeys::copilotClientIdBase64, shipped.copilotClientIdBase64}});
}

ai::ProviderSettings withSignInClientIds(ai::ProviderSettings settings, const Preferences &preferences)
{
    // Must come before the two reads below, which rely on the registered defaults when nothing is
    // stored.
    registerSignInClientIdDefaults();
    // A value that is not text reads as the shipped one.
    settings.chatGPTClientId = preferences.stringValue(prefkeys::chatGPTClientId);
    settings.copilotClientIdBase64 = preferences.stringValue(prefkeys::copilotClientIdBase64);
    return settings;
}

void applySignInClientIds(const Preferences &preferences)
{
    // Starts from the settings in force, so fields other than the two client ids keep their
    // values.
    const ai::ProviderSettings settings = withSignInClientIds(ai::BuiltInProviders::settings(), preferences);
    ai::BuiltInProviders::setSettings(settings);
    // The registry was filled from the settings of its first use: its two
    // sign-in entries are replaced.
    for (const QString &id : {QStringLiteral("openai-codex"), QStringLiteral("github-copilot")})
        if (const std::optional<ai::ProviderInfo> entry = ai::BuiltInProviders::build(id, settings))
            ai::ProviderRegistry::shared().registerProvider(*entry);
}

bool isSignInClientIdKey(const QString &key)
{
    return key == prefkeys::chatGPTClientId || key == prefkeys::copilotClientIdBase64;
}

// Being local is tested first, so a local provider gets the server section whatever its sign-in
// strategy is.
CredentialSection configuredCredentialSection(const ai::ProviderInfo &provider)
{
    if (provider.isLocal)
        return CredentialSection::server;
    if (usesSignIn(provider))
        return CredentialSection::none;
    return CredentialSection::apiKey;
}

bool isConnectionResultSuccess(const QString &text)
{
    // "Key updated" is a success too, though the test's word is not in it.
    return text.contains(QLatin1String("Success")) || text == keyUpdatedText;
}

// Tied to the first word of foundModelsText(): change the wording there and this must follow.
// "Found 0 models" counts as a success too.
bool isDiscoveryResultSuccess(const QString &text) { return text.startsWith(QLatin1String("Found")); }

// Only a count of exactly 1 drops the plural: 0 gives "Found 0 models", 1 gives "Found 1 model".
QString foundModelsText(qsizetype count)
{
    return QStringLiteral("Found %1 model%2").arg(count).arg(count == 1 ? QString() : QStringLiteral("s"));
}

ServerAddress checkServerAddress(const QString &typed)
{
    ServerAddress address;
    address.trimmed = typed.trimmed();
    const QUrl url(address.trimmed, QUrl::StrictMode);
    // Text without a scheme, such as "localhost", stops here with the invalid-URL message. Only
    // trimmed and message are filled in then; url and verdict keep their initial values.
    if (address.trimmed.isEmpty() || !url.isValid() || url.scheme().isEmpty()) {
        address.message = invalidURLText;
        return address;
    }
    address.url = url;
    const ai::LocalEndpointCheck check = ai::LocalEndpointCheck::check(url);
    switch (check.verdict) {
    case ai::LocalEndpointCheck::Verdict::Accepted: address.verdict = ServerAddress::Verdict::accepted; break;
    case ai::LocalEndpointCheck::Verdict::NeedsConsent: address.verdict = ServerAddress::Verdict::needsConsent; break;
    case ai::LocalEndpointCheck::Verdict::Invalid: address.verdict = ServerAddress::Verdict::refused; break;
    }
    // The check's text is passed on for each verdict, so callers should go by verdict, not by
    // whether message is empty.
    address.message = check.warning;
    return address;
}

// The arguments are taken by value because the coroutine can outlive the caller's own variables
// while it waits. A registry passed in options is held by pointer and must live until the task
// ends. Failures thrown inside come back as "Error: " texts.
QCoro::Task<QString> runConnectionTest(QString providerId, std::optional<QString> key, ConnectionTestOptions options)
{
    ai::ProviderRegistry &registry = options.registry ? *options.registry : ai::ProviderRegistry::shared();
    try {
        const std::optional<ai::ProviderInfo> provider = registry.provider(providerId);
        const QString model = provider ? provider->defaultModelId : QString();
        const ai::ProviderConfig config{providerId, model, std::nullopt, std::nullopt};
        std::optional<QString> credential = std::move(key);
        // Only an absent key is looked up. A key that was passed in, even an empty one, is tested
        // as given, so a newly typed key is never silently swapped for the stored one.
        if (!credential)
            credential = options.resolveCredential ? options.resolveCredential(providerId)
                                                   : ai::CredentialResolver::resolve(providerId);
        if (!credential)
            throw ai::LLMProviderError::missingAPIKey();
        // A key goes out in a request header, where a line break would
        // end the header early.
        if (credential->contains(u'\n') || credential->contains(u'\r'))
            co_return QStringLiteral("Error: The API key contains a line break.");
        ai::OneShotRequest ask;
        ask.config = config;
        ask.userMessage = QStringLiteral("Say 'OK' and nothing else.");
        ask.maxTokens = 50;
        ai::OneShotServices services;
        services.clientOptions = options.client;
        services.registry = &registry;
        services.credential = std::move(credential);
        QCoro::Task<ai::OneShotAnswer> answering =
            ai::completeOnce(std::move(ask), std::move(services), [](const ai::StreamChunk &chunk) {
                // Model text, even empty, proves the round trip; so does a
                // thinking model's thought, or its end at the output cap: 50
                // tokens can all go to thinking and leave no visible text.
                const bool answered = chunk.kind == ai::StreamChunk::Kind::Delta
                    || chunk.kind == ai::StreamChunk::Kind::Thinking || chunk.kind == ai::StreamChunk::Kind::Reasoning
                    || endedAtTheOutputCap(chunk);
                // Reading ends at the first proof, so the test does not wait for the rest of the
                // answer.
                return answered ? ai::ChunkAnswer::stop : ai::ChunkAnswer::keepReading;
            });
        const ai::OneShotAnswer answer = co_await answering;
        // A stream that ends without any of the chunks accepted above, for example one that
        // finishes normally with no text, gives noResponseText rather than an error.
        co_return answer.stopped ? successText : noResponseText;
    } catch (const VeskError &error) {
        co_return QStringLiteral("Error: ") + error.userMessage();
    } catch (const std::exception &error) {
        co_return QStringLiteral("Error: ") + QString::fromUtf8(error.what());
    }
}

const QStringList &openAIVoices()
{
    static const QStringList voices{
        QStringLiteral("alloy"), QStringLiteral("ash"),  QStringLiteral("ballad"), QStringLiteral("coral"),
        QStringLiteral("echo"),  QStringLiteral("fable"), QStringLiteral("nova"),  QStringLiteral("onyx"),
        QStringLiteral("sage"),  QStringLiteral("shimmer"), QStringLiteral("verse")};
    return voices;
}

const QStringList &geminiVoices()
{
    static const QStringList voices{QStringLiteral("Kore"),   QStringLiteral("Puck"),  QStringLiteral("Zephyr"),
                                    QStringLiteral("Charon"), QStringLiteral("Fenrir"), QStringLiteral("Aoede"),
                                    QStringLiteral("Leda"),   QStringLiteral("Orus")};
    return voices;
}

// Each pair is the label to show, then the model id to store.
const QList<QPair<QString, QString>> &elevenLabsModels()
{
    static const QList<QPair<QString, QString>> models{
        {QStringLiteral("Turbo v2.5 (fastest)"), QStringLiteral("eleven_turbo_v2_5")},
        {QStringLiteral("Flash v2.5 (fast)"), QStringLiteral("eleven_flash_v2_5")},
        {QStringLiteral("Multilingual v2 (quality)"), QStringLiteral("eleven_multilingual_v2")}};
    return models;
}

// Changes the first character only: "openai" becomes "Openai", and capitals further on stay.
QString capitalised(const QString &name)
{
    if (name.isEmpty())
        return name;
    return name.left(1).toUpper() + name.mid(1);
}

// The first match in list order wins, so when two configured providers list the same model id, the
// order of the list decides.
std::optional<QString> providerIdForModel(const QList<ai::ProviderInfo> &configured, const QString &modelId)
{
    for (const ai::ProviderInfo &provider : configured)
        for (const ai::ModelInfo &model : provider.models)
            if (model.id == modelId)
                return provider.id;
    return std::nullopt;
}

namespace {

// The voice conversation's model; the empty text means the chat's.
const QString voiceLLMModelKey = QStringLiteral("voiceLLMModel");

QString storedText(const Preferences &prefs, const QString &key, const QString &fallback)
{
    // Asks for a stored value first, so the caller's fallback applies even where a default is
    // registered. A stored empty text is returned as empty, not replaced by the fallback.
    if (!prefs.hasStoredValue(key))
        return fallback;
    const QVariant value = prefs.value(key);
    return value.canConvert<QString>() ? value.toString() : fallback;
}

QString defaultModelOf(ai::ProviderRegistry &registry, const QString &providerId)
{
    const std::optional<ai::ProviderInfo> provider = registry.provider(providerId);
    return provider ? provider->defaultModelId : QString();
}

} // namespace

// Adds the Fish Audio key to what loadAISettingsWithoutKeys() reads; no key becomes empty text.
// Use this load for both sides of a save that may touch the key.
AISettingsValues loadAISettings(Preferences &prefs, const QList<ai::ProviderInfo> &configured,
                                ai::ProviderRegistry &registry)
{
    AISettingsValues v = loadAISettingsWithoutKeys(prefs, configured, registry);
    voice::VoiceSelectionEnvironment env;
    env.preferences = &prefs;
    v.fishAudioAPIKey = voice::voiceProviderAPIKey(voice::VoiceProviderType::fishAudio, env).value_or(QString());
    return v;
}

// Leaves fishAudioAPIKey unfilled. Saving such values against a copy loaded with a key would look
// like the user had cleared the field, and saveAISettings() would delete the stored key.
AISettingsValues loadAISettingsWithoutKeys(Preferences &prefs, const QList<ai::ProviderInfo> &configured,
                                           ai::ProviderRegistry &registry)
{
    AISettingsValues v;
    v.chatProviderId = storedText(prefs, prefkeys::aiProvider, Preferences::defaultAIProvider());
    const QString chatDefault = defaultModelOf(registry, v.chatProviderId);
    const QString storedModel = storedText(prefs, prefkeys::aiModel, {});
    v.chatModel = storedModel.isEmpty() ? chatDefault : storedModel;
    // Not a whole number above zero: the default. Not clamped to the
    // stepper's range.
    bool ok = false;
    // Goes through text so that numbers and numeric strings are read alike: "8000" gives 8000,
    // while "12.5", "abc" and "-5" end up as 10000. With nothing stored, ok stays false and the
    // default is used.
    const qint64 budget = prefs.hasStoredValue(prefkeys::thinkingBudget)
                              ? prefs.value(prefkeys::thinkingBudget).toString().toLongLong(&ok)
                              : 0;
    v.thinkingBudget = ok && budget > 0 ? budget : 10000;

    const QString storedVoiceModel = storedText(prefs, voiceLLMModelKey, {});
    v.voiceLLMUseChatDefault = storedVoiceModel.isEmpty();
    v.voiceLLMModel = storedVoiceModel.isEmpty() ? chatDefault : storedVoiceModel;
    // The provider is found from the model id: the voice model if one is stored, else the stored
    // chat model, else the chat provider's default. If no configured provider lists that id, the
    // chat provider is taken.
    const QString lookup = !storedVoiceModel.isEmpty() ? storedVoiceModel
                           : !storedModel.isEmpty()    ? storedModel
                                                       : chatDefault;
    v.voiceLLMProviderId = providerIdForModel(configured, lookup).value_or(v.chatProviderId);
    v.ttsProvider = storedText(prefs, prefkeys::voiceTTSProvider, QStringLiteral("elevenlabs"));
    v.sttProvider = storedText(prefs, prefkeys::voiceSTTProvider, QStringLiteral("elevenlabs"));
    v.elevenLabsVoiceId = storedText(prefs, prefkeys::elevenLabsVoiceId, {});
    v.elevenLabsTTSModelId = prefs.elevenLabsTTSModelId();
    v.openAITTSVoice = storedText(prefs, prefkeys::openAITTSVoice, QStringLiteral("alloy"));
    v.geminiTTSVoice = storedText(prefs, prefkeys::geminiTTSVoice, QStringLiteral("Kore"));
    v.fishAudioReferenceId = storedText(prefs, prefkeys::fishAudioReferenceId, {});
    return v;
}

AISaveOutcome saveAISettings(Preferences &prefs, const AISettingsValues &loaded, const AISettingsValues &current)
{
    AISaveOutcome outcome;
    const auto write = [&](const QString &key, const QVariant &before, const QVariant &now) {
        // Skips a value only if it is unchanged and already stored. A setting that was never
        // stored is therefore written on the first save even when untouched: a speech provider
        // loaded as the fallback "elevenlabs" becomes a stored "elevenlabs".
        if (before == now && prefs.hasStoredValue(key))
            return;
        prefs.setValue(key, now);
        outcome.writtenKeys.append(key);
    };
    // Following the chat model is stored as empty text, whatever voiceLLMModel holds, so a
    // different model left in that field while the default is in use causes no change.
    const auto voiceModel = [](const AISettingsValues &v) {
        return v.voiceLLMUseChatDefault ? QString() : v.voiceLLMModel;
    };
    write(prefkeys::aiProvider, loaded.chatProviderId, current.chatProviderId);
    write(prefkeys::aiModel, loaded.chatModel, current.chatModel);
    write(voiceLLMModelKey, voiceModel(loaded), voiceModel(current));
    write(prefkeys::voiceTTSProvider, loaded.ttsProvider, current.ttsProvider);
    write(prefkeys::voiceSTTProvider, loaded.sttProvider, current.sttProvider);
    write(prefkeys::elevenLabsVoiceId, loaded.elevenLabsVoiceId, current.elevenLabsVoiceId);
    write(prefkeys::elevenLabsTTSModelId, loaded.elevenLabsTTSModelId, current.elevenLabsTTSModelId);
    write(prefkeys::openAITTSVoice, loaded.openAITTSVoice, current.openAITTSVoice);
    write(prefkeys::geminiTTSVoice, loaded.geminiTTSVoice, current.geminiTTSVoice);

    const QString fishKey = current.fishAudioAPIKey.trimmed();
    // The untrimmed comparison makes a change in surrounding spaces count as an edit too; what
    // gets stored is the trimmed key. A field holding only spaces takes the removal branch.
    if (fishKey != loaded.fishAudioAPIKey.trimmed() || current.fishAudioAPIKey != loaded.fishAudioAPIKey) {
        if (fishKey.isEmpty()) {
            ai::KeychainService::deleteAPIKey(voice::fishAudioKeyId);
            prefs.remove(prefkeys::fishAudioAPIKey);
        } else if (ai::KeychainService::setAPIKey(fishKey, voice::fishAudioKeyId)) {
            // The copy in the preferences goes only once the keyring has accepted the new key. If
            // the keyring refuses, that copy stays, fishKeyRefused is set, and the remaining
            // settings are still written.
            prefs.remove(prefkeys::fishAudioAPIKey);
        } else {
            outcome.fishKeyRefused = true;
        }
    }
    // Both sides are trimmed, so added or removed outer spaces alone do not rewrite a stored id.
    write(prefkeys::fishAudioReferenceId, loaded.fishAudioReferenceId.trimmed(), current.fishAudioReferenceId.trimmed());
    write(prefkeys::thinkingBudget, loaded.thinkingBudget, current.thinkingBudget);
    return outcome;
}

} // namespace vesk::ai_settings
