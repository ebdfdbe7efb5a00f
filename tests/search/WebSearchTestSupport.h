#pragma once

// Shared by the web-search suites: settings pointing every service at one
// replay server, a secret store in memory standing in for the keyring
// where a suite is not about the keyring, environment variables set for
// the length of a test, and a search run to its end.

#include "search/WebSearchProvider.h"
#include "search/WebSearchSettings.h"

#include "VeskAI/SecretStore.h"
#include "support/ReplayServer.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>

#include <memory>
#include <optional>
#include <ostream>
#include <vector>

namespace vesk {
void PrintTo(const WebSearchResult &hit, std::ostream *out);
}

namespace vesk::test {

// Every service's origin at this server; the other settings as shipped.
[[nodiscard]] WebSearchSettings webSettingsAt(const ReplayServer &server);

// A fixture file under tests/search/fixtures/web/.
[[nodiscard]] QByteArray webFixture(const QString &name);

// How one search ended: its hits, or why there are none.
struct WebSearchOutcome
{
    QList<WebSearchResult> hits;
    std::optional<QString> failure; // WebSearchFailed's message
    std::optional<QString> refusal; // WebSearchRefused's message
};

// Runs one search to its end on this thread's event loop (failures are
// caught inside a coroutine: waitFor does not hand a task's exception on).
[[nodiscard]] WebSearchOutcome runWebSearchOutcome(const WebSearchProvider &provider, const QString &query,
                                                   int count = 5, WebSearchOptions options = {});
// The hits alone; none when it failed or was refused.
[[nodiscard]] QList<WebSearchResult> runWebSearch(const WebSearchProvider &provider, const QString &query,
                                                  int count = 5, WebSearchOptions options = {});

// Holds items in memory; what a refused write would be, when asked.
class MemorySecretStore final : public ai::SecretStore
{
public:
    ai::SecretReadResult read(const QString &name) override;
    ai::SecretStatus write(const QString &name, const QByteArray &data) override;
    ai::SecretStatus remove(const QString &name) override;
    void refuseWrites(bool refuse);

private:
    QMutex m_mutex;
    QHash<QString, QByteArray> m_items;
    bool m_refuseWrites = false;
};

// Puts a store in place of the keyring for the object's lifetime.
class ScopedSecretStore final
{
public:
    explicit ScopedSecretStore(std::shared_ptr<ai::SecretStore> store);
    ScopedSecretStore();
    ~ScopedSecretStore();
    ScopedSecretStore(const ScopedSecretStore &) = delete;
    ScopedSecretStore &operator=(const ScopedSecretStore &) = delete;

    // The in-memory store (when the default constructor made one).
    [[nodiscard]] MemorySecretStore *memory() const { return m_memory; }

private:
    MemorySecretStore *m_memory = nullptr;
};

// Sets (or, for nothing, unsets) environment variables and restores them.
class ScopedEnvironment final
{
public:
    ScopedEnvironment() = default;
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment &) = delete;
    ScopedEnvironment &operator=(const ScopedEnvironment &) = delete;

    void set(const char *name, const std::optional<QByteArray> &value);

private:
    struct Saved
    {
        QByteArray name;
        QByteArray value;
        bool wasSet;
    };
    std::vector<Saved> m_saved;
};

// The four key variables of the keyed services, unset.
inline constexpr const char *kWebSearchKeyVariables[] = {"BRAVE_API_KEY", "TAVILY_API_KEY", "EXA_API_KEY",
                                                         "SERPER_API_KEY"};
void unsetWebSearchKeyVariables(ScopedEnvironment &environment);

// A results page in the keyless service's layout: one result block per
// (href, title) link, and the snippets after their links in order (fewer
// snippets than links leaves the last links without).
[[nodiscard]] QByteArray duckDuckGoPage(const QList<QPair<QString, QString>> &links, const QStringList &snippets);

} // namespace vesk::test
