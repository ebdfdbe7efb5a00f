#pragma once

// The speech clients the user's voice settings name. Every call reads the
// settings and keys afresh and builds a new client; nothing is cached.
// Synchronous; may wait for the keyring (without freezing the main thread,
// see KeychainService). Call on the main thread: the ElevenLabs client is a
// QObject that lives on the calling thread.

#include "VeskAI/KeychainService.h"
#include "VeskVoice/ElevenLabsTTSProvider.h"
#include "VeskVoice/STTService.h"
#include "VeskVoice/SpeechServiceHosts.h"
#include "VeskVoice/TTSService.h"
#include "VeskVoice/VoiceProviderType.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace vesk {
class Preferences;
}

namespace vesk::voice {

// Where the clients send and what they read; the defaults are the
// application's (Preferences::shared(), the vendors' hosts, the keyring
// and the credential resolver).
struct VoiceSelectionEnvironment
{
    Preferences *preferences = nullptr; // null: Preferences::shared()
    SpeechServiceHosts hosts;
    SpeechClientOptions clientOptions;
    ElevenLabsTTSOptions streamingOptions;
    // The credential resolver for "openai" and "google" (default
    // ai::CredentialResolver::resolve).
    std::function<std::optional<QString>(const QString &providerId)> resolveCredential;
};

struct TTSClient
{
    // Shared by the holder; dropping the last reference disconnects an
    // ElevenLabs client.
    std::shared_ptr<TTSService> client;
    QString ttsKey; // "elevenlabs:<voice>:<model>", "openai:<voice>", "gemini:<voice>", "fishaudio:<reference>"
};

// The keyring's item ids of the two voice-only keys (KeychainService API
// keys), and the settings keys a legacy value may still sit under.
inline const QString elevenLabsKeyId = QStringLiteral("elevenlabs");
inline const QString fishAudioKeyId = QStringLiteral("fishaudio");

// The key of one provider, or nothing. ElevenLabs and Fish Audio: the
// keyring (an empty item is no key), which wins over a legacy value in the
// settings (that copy is then removed); without a keyring key a non-empty
// legacy value is used, written to the keyring and removed from the
// settings once the keyring has taken it. OpenAI and Gemini: the credential
// resolver for "openai" and "google" (an empty credential is used).
[[nodiscard]] std::optional<QString> voiceProviderAPIKey(VoiceProviderType provider,
                                                         const VoiceSelectionEnvironment &env = {});

// The key of ElevenLabs or Fish Audio by the same rule, read without
// waiting (for views being opened): `done` runs on the main thread once the
// keyring answers, unless `context` is gone by then. A keyring that cannot
// be read gives `unreadable` (never a legacy value, never "no key"); a
// legacy value found is used and moved to the keyring on a worker. Other
// providers give `none` at once: their keys are the provider store's.
// Main thread.
using VoiceKeyReading = ai::KeychainService::KeyReading;
void readVoiceKeyLater(VoiceProviderType provider, QObject *context, std::function<void(const VoiceKeyReading &)> done,
                       Preferences *preferences = nullptr);

// The provider "voiceSTTProvider" names ("elevenlabs" when absent or
// unknown), and whether it has a key: what the library table asks before it
// offers "Transcribe".
[[nodiscard]] VoiceProviderType chosenSTTProvider(const VoiceSelectionEnvironment &env = {});
[[nodiscard]] bool canTranscribe(const VoiceSelectionEnvironment &env = {});

// The client of "voiceSTTProvider" ("elevenlabs" when absent or unknown), or
// nothing without a key.
[[nodiscard]] std::shared_ptr<const STTService> makeSTTProvider(const VoiceSelectionEnvironment &env = {});

// The client of "voiceTTSProvider" and its ttsKey, or nothing without a key
// (and for ElevenLabs without a voice id).
[[nodiscard]] std::optional<TTSClient> makeTTSProvider(const VoiceSelectionEnvironment &env = {});

} // namespace vesk::voice
