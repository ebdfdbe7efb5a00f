/*
 * Turns the voice settings and their keys into ready speech clients. makeSTTProvider() and
 * makeTTSProvider() follow the same path: read the chosen provider, get its key from
 * voiceProviderAPIKey(), then build the matching client with the hosts and options of the
 * environment. ElevenLabs and Fish Audio keys come from the keyring, with a move out of the
 * settings file on the way, so merely asking for a key can change both stores. The OpenAI and
 * Gemini keys come from the credential resolver. readVoiceKeyLater() applies the keyring rule
 * again without blocking, so a change to that rule belongs in both places.
 */
#include "voice/VoiceProviderSelection.h"

#include "VeskAI/CredentialResolver.h"
#include "VeskAI/KeychainService.h"
#include "VeskVoice/ElevenLabsSTTProvider.h"
#include "VeskVoice/FishAudioSTTProvider.h"
#include "VeskVoice/FishAudioTTSProvider.h"
#include "VeskVoice/GeminiSTTProvider.h"
#include "VeskVoice/GeminiTTSProvider.h"
#include "VeskVoice/OpenAISTTProvider.h"
#include "VeskVoice/OpenAITTSProvider.h"
#include "platform/core/WorkerPool.h"
#include "library/support/Preferences.h"

#include <QPointer>
#include <QThread>
#include <QtConcurrent>

namespace vesk::voice {

namespace {

Preferences &selectionPrefs(const VoiceSelectionEnvironment &env)
{
    return env.preferences ? *env.preferences : Preferences::shared();
}

// The stored string, or nothing when the key is absent.
std::optional<QString> selectionStored(const VoiceSelectionEnvironment &env, const QString &key)
{
    Preferences &prefs = selectionPrefs(env);
    if (!prefs.hasStoredValue(key))
        return std::nullopt;
    return prefs.stringValue(key);
}

// Absent and unrecognised values both end at ElevenLabs, so callers always get a provider to work
// with, though perhaps one without a key.
VoiceProviderType selectionChosen(const VoiceSelectionEnvironment &env, const QString &key)
{
    return fromRawValue<VoiceProviderType>(selectionStored(env, key).value_or(QString())).value_or(VoiceProviderType::elevenLabs);
}

// Waits for the keyring. When the keyring does not take the legacy key, the key is still returned
// and stays in the settings, so the next call tries the move again.
std::optional<QString> selectionKeyringKey(const VoiceSelectionEnvironment &env, const QString &itemId, const QString &legacyKey)
{
    Preferences &prefs = selectionPrefs(env);
    std::optional<QString> key = ai::KeychainService::apiKey(itemId);
    if (key && !key->isEmpty()) {
        // The keyring's key is the one the user last saved; a plain-text
        // copy left in the settings file is stale and must not stay there.
        if (prefs.hasStoredValue(legacyKey))
            prefs.remove(legacyKey);
        return key;
    }
    const QString legacy = prefs.stringValue(legacyKey);
    if (legacy.isEmpty())
        return std::nullopt;
    // The settings file is plain text: the key moves to the keyring and
    // leaves the settings only once the keyring holds it.
    if (ai::KeychainService::setAPIKey(legacy, itemId))
        prefs.remove(legacyKey);
    return legacy;
}

// An injected resolver replaces the application's entirely; when it returns nothing, there is no
// second try with the default one.
std::optional<QString> selectionResolved(const VoiceSelectionEnvironment &env, const QString &providerId)
{
    if (env.resolveCredential)
        return env.resolveCredential(providerId);
    return ai::CredentialResolver::resolve(providerId);
}

} // namespace

// `context` must not be null: it decides the thread of the callbacks and cancels them when it is
// destroyed. The work is split into an asynchronous keyring read, a decision on the context's
// thread and, for a legacy key, a write on a worker.
void readVoiceKeyLater(VoiceProviderType provider, QObject *context, std::function<void(const VoiceKeyReading &)> done,
                       Preferences *preferences)
{
    QString itemId;
    QString legacyKey;
    switch (provider) {
    case VoiceProviderType::elevenLabs:
        itemId = elevenLabsKeyId;
        legacyKey = prefkeys::elevenLabsAPIKey;
        break;
    case VoiceProviderType::fishAudio:
        itemId = fishAudioKeyId;
        legacyKey = prefkeys::fishAudioAPIKey;
        break;
    case VoiceProviderType::openAI:
    case VoiceProviderType::gemini:
        break;
    }
    if (itemId.isEmpty()) {
        // Queued rather than called directly, so `done` does not run inside this call and the
        // caller can finish its own setup first.
        QMetaObject::invokeMethod(context, [done] { done(VoiceKeyReading{}); }, Qt::QueuedConnection);
        return;
    }
    Preferences &prefs = preferences ? *preferences : Preferences::shared();
    QPointer<Preferences> prefsGuard(&prefs);
    QPointer<QObject> guard(context);
    (void)ai::KeychainService::apiKeyAsync(itemId).then(
        context, [guard, prefsGuard, itemId, legacyKey, done](const VoiceKeyReading &read) {
            // The preferences can go away separately from the context; in that case `done` is not
            // called either.
            if (!guard || !prefsGuard)
                return;
            using Outcome = VoiceKeyReading::Outcome;
            if (read.outcome == Outcome::found && !read.text.isEmpty()) {
                // The keyring's key wins; a plain-text copy must not stay.
                if (prefsGuard->hasStoredValue(legacyKey))
                    prefsGuard->remove(legacyKey);
                done(read);
                return;
            }
            // With an unreadable keyring the settings are not consulted, since a copy there may be
            // older than the key the keyring holds. A found but empty item counts as no key and
            // does fall back to the legacy value.
            const QString legacy = read.outcome == Outcome::unreadable ? QString() : prefsGuard->stringValue(legacyKey);
            if (legacy.isEmpty()) {
                done(read.outcome == Outcome::unreadable ? read : VoiceKeyReading{});
                return;
            }
            // Moved off the settings file only once the keyring holds it.
            (void)QtConcurrent::run(workerPool(), [legacy, itemId] { return ai::KeychainService::setAPIKey(legacy, itemId); })
                .then(prefsGuard.data(), [prefsGuard, legacyKey, legacy](bool stored) {
                    // The setting may have changed while the worker was writing. Only the very
                    // value that was moved is removed; a newer one stays for a later read to move.
                    if (stored && prefsGuard && prefsGuard->stringValue(legacyKey) == legacy)
                        prefsGuard->remove(legacyKey);
                });
            // Reported without waiting for the move, so a slow or failing keyring write does not
            // hold back a usable key.
            done(VoiceKeyReading{Outcome::found, legacy});
        });
}

std::optional<QString> voiceProviderAPIKey(VoiceProviderType provider, const VoiceSelectionEnvironment &env)
{
    switch (provider) {
    case VoiceProviderType::elevenLabs:
        return selectionKeyringKey(env, elevenLabsKeyId, prefkeys::elevenLabsAPIKey);
    case VoiceProviderType::fishAudio:
        return selectionKeyringKey(env, fishAudioKeyId, prefkeys::fishAudioAPIKey);
    case VoiceProviderType::openAI:
        return selectionResolved(env, QStringLiteral("openai"));
    case VoiceProviderType::gemini:
        return selectionResolved(env, QStringLiteral("google"));
    }
    // Reached only for a value that none of the cases names.
    return std::nullopt;
}

VoiceProviderType chosenSTTProvider(const VoiceSelectionEnvironment &env)
{
    return selectionChosen(env, prefkeys::voiceSTTProvider);
}

// Goes through the full key lookup, so it may wait for the keyring and move a legacy key. Any
// present value counts, even an empty credential from the resolver.
bool canTranscribe(const VoiceSelectionEnvironment &env)
{
    return voiceProviderAPIKey(chosenSTTProvider(env), env).has_value();
}

// The provider is read once and used for both the key and the switch, so a key cannot end up with
// another provider's client.
std::shared_ptr<const STTService> makeSTTProvider(const VoiceSelectionEnvironment &env)
{
    const VoiceProviderType provider = selectionChosen(env, prefkeys::voiceSTTProvider);
    const std::optional<QString> key = voiceProviderAPIKey(provider, env);
    if (!key)
        return nullptr;
    switch (provider) {
    case VoiceProviderType::elevenLabs:
        return std::make_shared<ElevenLabsSTTProvider>(*key, QStringLiteral("scribe_v1"), std::nullopt, env.hosts,
                                                       env.clientOptions);
    case VoiceProviderType::openAI:
        return std::make_shared<OpenAISTTProvider>(*key, QStringLiteral("gpt-4o-transcribe"), std::nullopt, env.hosts,
                                                   env.clientOptions);
    case VoiceProviderType::gemini:
        return std::make_shared<GeminiSTTProvider>(*key, QStringLiteral("gemini-2.5-flash"), env.hosts,
                                                   env.clientOptions);
    case VoiceProviderType::fishAudio:
        return std::make_shared<FishAudioSTTProvider>(*key, std::nullopt, env.hosts, env.clientOptions);
    }
    return nullptr;
}

std::optional<TTSClient> makeTTSProvider(const VoiceSelectionEnvironment &env)
{
    const VoiceProviderType provider = selectionChosen(env, prefkeys::voiceTTSProvider);
    const std::optional<QString> key = voiceProviderAPIKey(provider, env);
    if (!key)
        return std::nullopt;
    switch (provider) {
    case VoiceProviderType::elevenLabs: {
        // ElevenLabs has no default voice here: an absent or empty id gives no client even though
        // a key was found.
        const QString voiceId = selectionStored(env, prefkeys::elevenLabsVoiceId).value_or(QString());
        if (voiceId.isEmpty())
            return std::nullopt;
        const QString model = selectionPrefs(env).elevenLabsTTSModelId();
        ElevenLabsTTSConfig config{*key, voiceId, model, QStringLiteral("pcm_24000"), 0.5f, 0.75f, 1.0f};
        auto *raw = new ElevenLabsTTSProvider(std::move(config), env.hosts, env.streamingOptions);
        // The owner lets go on any thread; the provider ends on its own.
        std::shared_ptr<TTSService> client(raw, [](TTSService *service) {
            // The deleter receives the service interface, so it casts back to reach the QObject
            // members thread() and deleteLater().
            auto *p = static_cast<ElevenLabsTTSProvider *>(service);
            // A QObject should be destroyed on the thread it lives on. From another thread
            // deleteLater() passes the deletion to that thread's event loop, which must be running
            // for it to happen.
            if (QThread::currentThread() == p->thread())
                delete p;
            else
                p->deleteLater();
        });
        // Voice and model both come from the settings and both change the sound, so both are in
        // the key: voice "abc" with model "m1" gives "elevenlabs:abc:m1".
        return TTSClient{client, QStringLiteral("elevenlabs:") + voiceId + QLatin1Char(':') + model};
    }
    case VoiceProviderType::openAI: {
        // The default applies only to an absent setting; a stored empty string is passed on as it
        // is. The model is fixed here and not part of the ttsKey, so audio cached under that key
        // would still match after a change of this literal.
        const QString voice = selectionStored(env, prefkeys::openAITTSVoice).value_or(QStringLiteral("alloy"));
        return TTSClient{std::make_shared<OpenAITTSProvider>(*key, QStringLiteral("gpt-4o-mini-tts"), voice, env.hosts,
                                                             env.clientOptions),
                         QStringLiteral("openai:") + voice};
    }
    case VoiceProviderType::gemini: {
        const QString voice = selectionStored(env, prefkeys::geminiTTSVoice).value_or(QStringLiteral("Kore"));
        return TTSClient{std::make_shared<GeminiTTSProvider>(*key, QStringLiteral("gemini-2.5-flash-preview-tts"), voice,
                                                             env.hosts, env.clientOptions),
                         QStringLiteral("gemini:") + voice};
    }
    case VoiceProviderType::fishAudio: {
        // Unlike the ElevenLabs voice id, the reference may be empty: the client is still built,
        // and its ttsKey is then just "fishaudio:".
        const QString reference = selectionStored(env, prefkeys::fishAudioReferenceId).value_or(QString());
        return TTSClient{std::make_shared<FishAudioTTSProvider>(*key, QStringLiteral("s1"), reference, env.hosts,
                                                                env.clientOptions),
                         QStringLiteral("fishaudio:") + reference};
    }
    }
    return std::nullopt;
}

} // namespace vesk::voice
