#pragma once

// The logic of the AI settings page and its provider pages, apart from the
// widgets: compact token counts, which page an id gets, the result lines
// and their colour, the check of a local server address, the connection
// test, and the page's settings as read when it is built and written when
// it leaves.
//
// Everything here runs on the main thread.

#include "VeskAI/ClientOptions.h"
#include "VeskAI/LocalProviderStore.h"
#include "VeskAI/ProviderInfo.h"
#include "VeskAI/ProviderSettings.h"

#include <QCoro/QCoroTask>

#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

namespace vesk {

class Preferences;

namespace ai {
class ProviderRegistry;
}

namespace ai_settings {

// The pseudo provider id of the ElevenLabs speech service.
inline const QString elevenLabsPageId = QStringLiteral("__elevenlabs__");

// 999 -> "999", 1500 -> "1K", 2097152 -> "2M"; negative numbers as they are.
[[nodiscard]] QString formatTokenCount(qint64 count);

// Which page a provider id shows.
enum class PageKind { elevenLabs, configured, unconfigured, unknown };
[[nodiscard]] PageKind pageKind(const QString &providerId, const std::optional<ai::ProviderInfo> &provider,
                                bool isConfigured);

// The credential section of a page, by the provider's kind.
enum class CredentialSection { server, apiKey, signIn, none };
// Configured pages: server (local), apiKey (neither local nor sign-in) or
// none (sign-in providers keep their tokens). Unconfigured pages: server or
// the "Authentication" content of the strategy.
[[nodiscard]] CredentialSection configuredCredentialSection(const ai::ProviderInfo &provider);
[[nodiscard]] bool usesSignIn(const ai::ProviderInfo &provider);
// Whether a sign-in provider's client identifier setting can start a
// sign-in: set, and printable ASCII without blanks (what OAuth allows of a
// client_id). A provider without sign-in has none to check: false.
[[nodiscard]] bool signInAvailable(const ai::ProviderInfo &provider);
inline const QString signInUnavailableText = QStringLiteral("Sign-in is not available");

// The two sign-in client identifiers are user settings
// (prefkeys::chatGPTClientId, prefkeys::copilotClientIdBase64) whose
// registered defaults are the values the application ships.
// Registers those defaults; once per process is enough, more is harmless.
void registerSignInClientIdDefaults();
// `settings` with the identifiers `preferences` holds.
[[nodiscard]] ai::ProviderSettings withSignInClientIds(ai::ProviderSettings settings, const Preferences &preferences);
// Puts the identifiers `preferences` holds into the catalogue's settings
// and into the shared registry's two sign-in entries, so their pages and
// sign-ins use them. An unset or unusable one is not logged: its page says
// sign-in is not available.
void applySignInClientIds(const Preferences &preferences);
// Whether a change of `key` calls for applySignInClientIds.
[[nodiscard]] bool isSignInClientIdKey(const QString &key);
// Under Text-to-Speech: no reference recording ships, so read-aloud has
// none unless one is chosen.
inline const QString referenceVoiceNoteText =
    QStringLiteral("No reference voice recording comes with Vesklore: read-aloud uses the voice chosen here.");

// Result lines: the connection test's is green when it says "Success"; the
// discovery's when it starts with "Found".
inline const QString successText = QStringLiteral("Success!");
inline const QString noResponseText = QStringLiteral("No response received");
inline const QString keySaveFailedAfterTestText = QStringLiteral("Connection OK but failed to save key to Keychain");
inline const QString keyUpdatedText = QStringLiteral("Key updated");
inline const QString keySaveFailedText = QStringLiteral("Failed to save key to Keychain");
inline const QString credentialsSaveFailedText = QStringLiteral("Failed to save credentials to Keychain");
inline const QString invalidURLText = QStringLiteral("Invalid URL");
[[nodiscard]] bool isConnectionResultSuccess(const QString &text);
[[nodiscard]] bool isDiscoveryResultSuccess(const QString &text);
// "Found 1 model", "Found 3 models".
[[nodiscard]] QString foundModelsText(qsizetype count);

// A typed server address: trimmed, parsed, then checked. Only http and
// https go out; plain http to another machine asks first.
struct ServerAddress
{
    enum class Verdict { invalid, refused, needsConsent, accepted };
    Verdict verdict = Verdict::invalid;
    QString trimmed;
    QUrl url;
    QString message; // invalid: "Invalid URL"; refused and needsConsent: the check's text
};
[[nodiscard]] ServerAddress checkServerAddress(const QString &typed);

// One short real chat request with the provider's default model: the
// result line it gives ("Success!", "No response received" or "Error: " and
// the error's text). key absent: the resolver's credential. Never throws.
struct ConnectionTestOptions
{
    ai::ClientOptions client;
    ai::ProviderRegistry *registry = nullptr; // null: the shared one
    std::function<std::optional<QString>(const QString &providerId)> resolveCredential; // empty: the resolver
};
[[nodiscard]] QCoro::Task<QString> runConnectionTest(QString providerId, std::optional<QString> key,
                                                     ConnectionTestOptions options);

// The speech services' choices.
[[nodiscard]] const QStringList &openAIVoices();
[[nodiscard]] const QStringList &geminiVoices();
// (label, id) of the ElevenLabs speech models, in menu order.
[[nodiscard]] const QList<QPair<QString, QString>> &elevenLabsModels();
// "alloy" -> "Alloy".
[[nodiscard]] QString capitalised(const QString &name);

// The values the AI page edits, as it read them.
struct AISettingsValues
{
    QString chatProviderId;
    QString chatModel;
    bool voiceLLMUseChatDefault = true;
    QString voiceLLMProviderId;
    QString voiceLLMModel;
    QString ttsProvider;
    QString sttProvider;
    QString elevenLabsVoiceId;
    QString elevenLabsTTSModelId;
    QString openAITTSVoice;
    QString geminiTTSVoice;
    QString fishAudioAPIKey;
    QString fishAudioReferenceId;
    qint64 thinkingBudget = 10000;

    friend bool operator==(const AISettingsValues &, const AISettingsValues &) = default;
};

// The first configured provider (in the list's order) offering the model.
[[nodiscard]] std::optional<QString> providerIdForModel(const QList<ai::ProviderInfo> &configured,
                                                        const QString &modelId);

// Reads the settings and the Fish Audio key (moving a legacy value into
// the keyring). May wait for the keyring.
[[nodiscard]] AISettingsValues loadAISettings(Preferences &prefs, const QList<ai::ProviderInfo> &configured,
                                              ai::ProviderRegistry &registry);
// The same without the Fish Audio key (left empty), for a page that reads
// it without waiting (voice::readVoiceKeyLater). Never waits.
[[nodiscard]] AISettingsValues loadAISettingsWithoutKeys(Preferences &prefs, const QList<ai::ProviderInfo> &configured,
                                                         ai::ProviderRegistry &registry);

// What the page says of a key the keyring has not given (yet).
inline const QString keyReadingText = QStringLiteral("Reading the key from the keyring…");
inline const QString keyUnreadableText =
    QStringLiteral("The key could not be read from the keyring. The stored key is kept as it is; open this page "
                   "again to try once more.");
inline const QString providersReadingText = QStringLiteral("Reading the keys from the keyring…");

// What a save did besides the settings.
struct AISaveOutcome
{
    bool fishKeyRefused = false;
    QStringList writtenKeys; // in the order written
};

// Writes the keys whose value the page changed since `loaded`, and the
// keys that are still not stored, so a value another writer stored
// meanwhile survives. The order is that of the page: provider, model, the
// voice keys, the budget. The Fish Audio key (trimmed) goes to the keyring
// when it changed; an emptied one is deleted.
AISaveOutcome saveAISettings(Preferences &prefs, const AISettingsValues &loaded, const AISettingsValues &current);

} // namespace ai_settings
} // namespace vesk
