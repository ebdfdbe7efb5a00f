/*
 * Prepares what the web-search suites feed into a provider and waits for what comes out. Settings
 * aim at one replay server, fixtures and built pages supply the bodies it answers with, and a
 * coroutine wrapper sorts the end of a search into hits, failure or refusal. The two scoped
 * helpers change state shared by the whole process, the KeychainService store and the environment,
 * and undo it in their destructors, so they have to outlive the searches that rely on them.
 */
#include "WebSearchTestSupport.h"

#include "VeskAI/KeychainService.h"

#include "support/TempHome.h"

#include <QCoro/QCoroTask>

#include <QFile>

namespace vesk {

void PrintTo(const WebSearchResult &hit, std::ostream *out)
{
    *out << "{title \"" << hit.title.toStdString() << "\", url \"" << hit.url.toStdString() << "\", snippet \""
         << hit.snippet.toStdString() << "\", source \"" << hit.source.toStdString() << "\"}";
}

} // namespace vesk

namespace vesk::test {

WebSearchSettings webSettingsAt(const ReplayServer &server)
{
    WebSearchSettings settings;
    const QUrl origin(server.origin());
    settings.duckDuckGoOrigin = origin;
    settings.braveOrigin = origin;
    settings.tavilyOrigin = origin;
    settings.exaOrigin = origin;
    settings.serperOrigin = origin;
    return settings;
}

QByteArray webFixture(const QString &name)
{
    QFile file(sourceDir() + QStringLiteral("/tests/search/fixtures/web/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

namespace {

// The query and options are taken by value so that the coroutine owns them across the co_await.
// The provider is only referenced, which holds because runWebSearchOutcome waits for the end
// before it returns.
QCoro::Task<WebSearchOutcome> outcomeOf(const WebSearchProvider &provider, QString query, int count,
                                        WebSearchOptions options)
{
    WebSearchOutcome outcome;
    try {
        auto task = provider.search(std::move(query), count, std::move(options));
        outcome.hits = co_await task;
    } catch (const WebSearchFailed &failure) {
        outcome.failure = failure.userMessage();
    } catch (const WebSearchRefused &refusal) {
        outcome.refusal = refusal.userMessage();
    }
    co_return outcome;
}

} // namespace

WebSearchOutcome runWebSearchOutcome(const WebSearchProvider &provider, const QString &query, int count,
                                     WebSearchOptions options)
{
    auto task = outcomeOf(provider, query, count, std::move(options));
    return QCoro::waitFor(task);
}

QList<WebSearchResult> runWebSearch(const WebSearchProvider &provider, const QString &query, int count,
                                    WebSearchOptions options)
{
    return runWebSearchOutcome(provider, query, count, std::move(options)).hits;
}

ai::SecretReadResult MemorySecretStore::read(const QString &name)
{
    QMutexLocker lock(&m_mutex);
    const auto it = m_items.constFind(name);
    if (it == m_items.cend())
        return {ai::SecretStatus::NotFound, {}};
    return {ai::SecretStatus::Ok, *it};
}

ai::SecretStatus MemorySecretStore::write(const QString &name, const QByteArray &data)
{
    QMutexLocker lock(&m_mutex);
    // A refused write leaves an item already stored under that name as it was; read and remove
    // ignore the flag.
    if (m_refuseWrites)
        return ai::SecretStatus::Denied;
    m_items.insert(name, data);
    return ai::SecretStatus::Ok;
}

ai::SecretStatus MemorySecretStore::remove(const QString &name)
{
    QMutexLocker lock(&m_mutex);
    return m_items.remove(name) ? ai::SecretStatus::Ok : ai::SecretStatus::NotFound;
}

void MemorySecretStore::refuseWrites(bool refuse)
{
    QMutexLocker lock(&m_mutex);
    m_refuseWrites = refuse;
}

ScopedSecretStore::ScopedSecretStore(std::shared_ptr<ai::SecretStore> store)
{
    ai::KeychainService::setStore(std::move(store));
}

ScopedSecretStore::ScopedSecretStore()
{
    auto store = std::make_shared<MemorySecretStore>();
    // Taken before the move, which leaves the local pointer empty. m_memory owns nothing and is
    // valid only while the store is kept alive elsewhere.
    m_memory = store.get();
    ai::KeychainService::setStore(std::move(store));
}

ScopedSecretStore::~ScopedSecretStore()
{
    ai::KeychainService::setStore(nullptr);
}

ScopedEnvironment::~ScopedEnvironment()
{
    // Undone newest first. When a name was set twice, say unset at the start and then given a key,
    // the oldest entry holds the value from before the test and must be written last.
    for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
        if (it->wasSet)
            qputenv(it->name.constData(), it->value);
        else
            qunsetenv(it->name.constData());
    }
}

void ScopedEnvironment::set(const char *name, const std::optional<QByteArray> &value)
{
    // Records the state before changing it. The flag is needed because an unset variable and one
    // set to an empty text both read as empty.
    m_saved.push_back({QByteArray(name), qgetenv(name), qEnvironmentVariableIsSet(name)});
    if (value)
        qputenv(name, *value);
    else
        qunsetenv(name);
}

void unsetWebSearchKeyVariables(ScopedEnvironment &environment)
{
    for (const char *name : kWebSearchKeyVariables)
        environment.set(name, std::nullopt);
}

QByteArray duckDuckGoPage(const QList<QPair<QString, QString>> &links, const QStringList &snippets)
{
    QByteArray page = "<!DOCTYPE html><html><body><div class=\"serp__results\">\n";
    for (qsizetype i = 0; i < links.size(); ++i) {
        // Address and title go in without HTML escaping, so a caller who wants a literal & or < in
        // a title passes it already escaped.
        page += "<div class=\"result results_links web-result\"><h2 class=\"result__title\">"
                "<a rel=\"nofollow\" class=\"result__a\" href=\""
                + links[i].first.toUtf8() + "\">" + links[i].second.toUtf8() + "</a></h2>\n";
        if (i < snippets.size() && !snippets[i].isNull()) // a null text: no snippet at all
            page += "<a class=\"result__snippet\" href=\"" + links[i].first.toUtf8() + "\">" + snippets[i].toUtf8()
                    + "</a>\n";
        page += "</div>\n";
    }
    page += "</div></body></html>\n";
    return page;
}

} // namespace vesk::test
