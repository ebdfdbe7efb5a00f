#pragma once

#include "VeskAI/ProviderRegistry.h"

#include "VeskAI/SecretStore.h"

#include <QByteArray>
#include <QFuture>
#include <QString>

#include <memory>
#include <optional>

namespace vesk::ai {

class SecretStore;

// The user's secrets that the application types in or receives: the API
// key of each AI provider and web-search service, and the environment
// values of installed skills. Stateless: every read goes to the secret
// store (QtKeychainStore unless a test put another in).
//
// Item names, all prefixed with AppIdentifier:
//   ".apikey."    + provider id
//   ".skill.env." + escaped skill id + "." + escaped variable name
//   ".oauth."     + provider id (sign-in tokens, OAuthTokenStore)
// Escaping doubles nothing and changes only "%" and "." (to "%25" and
// "%2E"), so the pairs ("a.b", "c") and ("a", "b.c") name different items,
// and names without those characters are the same as before.
//
// The operations are synchronous, never throw, may be called from any
// thread, and may wait for the keyring (on the main thread in a local event
// loop that takes no input, see QtKeychainStore: a view being opened must
// not wait so, since a keyring that does not answer holds it for the bus's
// 25 s time-out). The asynchronous reads below are for the main thread:
// they return at once and their future ends when the keyring answers.
// No secret and no item name is ever logged.
class KeychainService final
{
public:
    KeychainService() = delete;

    // The stored key, or nothing (also when the keyring is locked, absent
    // or the data is not UTF-8).
    [[nodiscard]] static std::optional<QString> apiKey(const QString &providerId);
    // True when stored, or, for the empty key, when no item remains. A
    // refused write returns false and leaves the previous key in place.
    [[nodiscard]] static bool setAPIKey(const QString &key, const QString &providerId);
    static void deleteAPIKey(const QString &providerId);

    [[nodiscard]] static std::optional<QString> apiKey(AIProvider provider);
    [[nodiscard]] static bool setAPIKey(const QString &key, AIProvider provider);
    static void deleteAPIKey(AIProvider provider);

    [[nodiscard]] static std::optional<QString> skillEnvValue(const QString &skillId, const QString &envName);
    [[nodiscard]] static bool setSkillEnvValue(const QString &value, const QString &skillId, const QString &envName);
    static void deleteSkillEnvValue(const QString &skillId, const QString &envName);

    [[nodiscard]] static QString apiKeyItemName(const QString &providerId);
    [[nodiscard]] static QString skillEnvItemName(const QString &skillId, const QString &envName);
    [[nodiscard]] static QString oauthItemName(const QString &providerId);

    // What an asynchronous read of a key found. `unreadable`: the keyring
    // refused, is absent, failed or did not answer in time; the stored key
    // (if any) is unknown, so a caller must not take it for "no key".
    struct KeyReading
    {
        enum class Outcome { found, none, unreadable };
        Outcome outcome = Outcome::none;
        QString text; // found only; may be empty (an empty item)
        friend bool operator==(const KeyReading &, const KeyReading &) = default;
    };
    // The read of apiKey(providerId) without waiting. Any thread.
    [[nodiscard]] static QFuture<KeyReading> apiKeyAsync(const QString &providerId);
    // readItem without waiting; the store's own status. Any thread.
    [[nodiscard]] static QFuture<SecretReadResult> readItemAsync(const QString &name);

    // Raw item access by name, for the token store.
    [[nodiscard]] static std::optional<QByteArray> readItem(const QString &name);
    // Replaces the item; the old one stays when the write is refused.
    [[nodiscard]] static bool writeItem(const QString &name, const QByteArray &data);
    // True when no item of that name remains (deleted or never there).
    static bool deleteItem(const QString &name);
    // The status of the last refused write on this thread, for messages.
    [[nodiscard]] static int lastWriteStatus();

    // Replaces the secret store of the process (tests inject faults with
    // it); null puts the keyring back.
    static void setStore(std::shared_ptr<SecretStore> store);
};

} // namespace vesk::ai
