#pragma once

#include <QDateTime>
#include <QFuture>
#include <QString>

#include <functional>
#include <optional>

namespace vesk::ai {

class ProviderRegistry;

// The one place that decides which credential a provider has now. First
// match wins:
//   1. an API key stored in the keyring for the id;
//   2. for a registered provider: its environment variable (strategy
//      apiKey, non-empty value), or the empty text (strategy none);
//   3. the stored, unexpired sign-in access token (none when expired);
//   4. for "github-copilot", that token traded for the code assistant's
//      short-lived service token (cached until its expiry).
//
// The service-token cache is keyed by the account's access token (by its
// SHA-256, the token itself is not kept twice): signing in with another
// account never reuses the previous account's service token. A token
// without an expiry is never reused. A failed exchange leaves the cache as
// it was.
//
// Threading: resolve() may be called from any thread. It is synchronous;
// for the code assistant it may wait for the exchange (a 10-second request
// on the resolver's own network thread). On the main thread the wait runs a
// local event loop without user input (SyncWait.h); elsewhere it blocks.
// The cache lock is never held while waiting. Never throws, never logs.
class CredentialResolver final
{
public:
    CredentialResolver() = delete;

    struct Options
    {
        // The code assistant's account API, where "/copilot_internal/v2/token"
        // lives.
        QString copilotAPIOrigin = QStringLiteral("https://api.github.com");
        // Null: ProviderRegistry::shared().
        ProviderRegistry *registry = nullptr;
        // The present moment (tests move it).
        std::function<QDateTime()> now;
        // Reads an environment variable; empty function: the process
        // environment.
        std::function<std::optional<QString>(const QString &)> environment;
    };
    // Replaces the options (settings at start-up, tests). Thread-safe.
    static void setOptions(Options options);
    [[nodiscard]] static Options options();
    // Empties the service-token cache (tests).
    static void resetCache();

    [[nodiscard]] static std::optional<QString> resolve(const QString &providerId);
    [[nodiscard]] static bool hasCredentials(const QString &providerId);

    // The cached service token for this access token, or a fresh exchange.
    [[nodiscard]] static std::optional<QString> copilotToken(const QString &accessToken);
    // One exchange on the resolver's network thread; fills the cache on
    // success. Any thread.
    [[nodiscard]] static QFuture<std::optional<QString>> exchangeCopilotToken(const QString &accessToken);
};

} // namespace vesk::ai
