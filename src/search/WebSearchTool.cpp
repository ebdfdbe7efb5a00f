/*
 * Runs one web search for the agent and words the outcome as text. execute() checks the input,
 * asks the registry for a provider, awaits its search and passes the hits to formatResults(). The
 * exceptions caught around the search become error results naming the query and the provider,
 * while an empty list is a success with its own sentence, so the model can tell a failed search
 * from one without hits.
 */
#include "search/WebSearchTool.h"

#include "VeskAI/ToolInput.h"
#include "platform/core/Text.h"

#include <algorithm>
#include <exception>

namespace vesk {

namespace {

QString quotedWebQuery(const QString &query)
{
    return QLatin1Char('"') + query + QLatin1Char('"');
}

} // namespace

WebSearchTool::WebSearchTool(QString name, QString description, const WebSearchProviderRegistry *registry)
    : m_name(std::move(name)), m_description(std::move(description)), m_registry(registry)
{
}

// The default and the maximum stand here as plain text for the model, so they have to be changed
// together with kDefaultCount and kMaxCount.
QJsonObject WebSearchTool::inputSchema() const
{
    return agent::makeObjectSchema({
        {QStringLiteral("query"), QStringLiteral("Search query"), true},
        {QStringLiteral("count"), QStringLiteral("Number of results (default: 5, max: 10)")},
        {QStringLiteral("freshness"), QStringLiteral("Recency filter: day, week, month, year")},
    });
}

int WebSearchTool::resultCount(const std::optional<QString> &count)
{
    std::int64_t requested = kDefaultCount;
    if (count && !count->isEmpty())
        requested = ai::parseDecimalInteger(*count).value_or(kDefaultCount);
    // Clamped while still 64 bits wide, before the narrowing to int: "5000000000" gives 10, "0"
    // and "-3" give 1, and "abc" has already become 5.
    return int(std::clamp<std::int64_t>(requested, 1, kMaxCount));
}

QString WebSearchTool::formatResults(const QList<WebSearchResult> &hits, const QString &providerName,
                                     const QString &query)
{
    QString out = QStringLiteral("Results from ") + providerName + QStringLiteral(" for ") + quotedWebQuery(query)
                  + QStringLiteral(":\n");
    int number = 0;
    for (const WebSearchResult &hit : hits) {
        out += QLatin1Char('\n') + QString::number(++number) + QStringLiteral(". ") + hit.title;
        out += QStringLiteral("\n   URL: ") + hit.url;
        if (!hit.snippet.isEmpty())
            out += QStringLiteral("\n   ") + hit.snippet;
        // This line break and the one that opens the next entry together leave a blank line
        // between hits.
        out += QLatin1Char('\n');
    }
    // The cut counts the heading line too and may fall in the middle of a hit.
    return text::leftGraphemes(out, kMaxAnswerCharacters);
}

QCoro::Task<agent::ToolOutput> WebSearchTool::execute(ai::ToolInput input, agent::ToolExecutionContext) const
{
    const std::optional<QString> query = input.string(QStringLiteral("query"));
    if (!query || query->isEmpty())
        co_return agent::ToolOutput::error(QStringLiteral("Missing required parameter: query"));
    const int count = resultCount(input.string(QStringLiteral("count")));
    WebSearchOptions options;
    // Text that names no filter parses to null, so "hour" searches without a filter instead of
    // failing the call.
    if (const std::optional<QString> freshness = input.string(QStringLiteral("freshness")))
        options.freshness = fromRawValue<WebSearchFreshness>(*freshness);

    const WebSearchProviderRegistry &registry = m_registry ? *m_registry : WebSearchProviderRegistry::shared();
    // Held for the whole search, whatever happens to the tool meanwhile.
    const WebSearchProviderPtr provider = registry.currentProvider();
    // Taken before the try block because the handlers and the final answer need it as well.
    const QString providerName = provider->displayName();
    QList<WebSearchResult> hits;
    // The order of the handlers matters: WebSearchRefused and WebSearchFailed derive from
    // VeskError, so a VeskError handler placed first would take them both and their own advice
    // would be lost.
    try {
        auto pending = provider->search(*query, count, options);
        hits = co_await pending;
    } catch (const WebSearchRefused &refusal) {
        co_return agent::ToolOutput::error(providerName + QStringLiteral(" did not search for ")
                                           + quotedWebQuery(*query) + QStringLiteral(": ") + refusal.userMessage()
                                           + QStringLiteral(" Try again later, or choose another web search "
                                                            "provider in Settings."));
    } catch (const WebSearchFailed &failure) {
        co_return agent::ToolOutput::error(QStringLiteral("The web search for ") + quotedWebQuery(*query)
                                           + QStringLiteral(" failed (provider: ") + providerName
                                           + QStringLiteral("): ") + failure.userMessage()
                                           + QStringLiteral(". Nothing is known about what the web holds."));
    } catch (const VeskError &error) {
        co_return agent::ToolOutput::error(QStringLiteral("The web search for ") + quotedWebQuery(*query)
                                           + QStringLiteral(" failed (provider: ") + providerName
                                           + QStringLiteral("): ") + error.userMessage());
    } catch (const std::exception &error) {
        co_return agent::ToolOutput::error(QStringLiteral("The web search for ") + quotedWebQuery(*query)
                                           + QStringLiteral(" failed (provider: ") + providerName
                                           + QStringLiteral("): ") + QString::fromUtf8(error.what()));
    }
    if (hits.isEmpty())
        co_return agent::ToolOutput::success(QStringLiteral("No web results found for ") + quotedWebQuery(*query)
                                             + QStringLiteral(" (provider: ") + providerName + QStringLiteral(")."));
    co_return agent::ToolOutput::success(formatResults(hits, providerName, *query));
}

} // namespace vesk
