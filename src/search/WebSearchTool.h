#pragma once

// The agent tool "search_web": one search through the provider the
// registry selects at the time of the call, answered with a numbered list
// of titles, addresses and snippets (the whole cut to 15,000 characters,
// characters as a reader counts them).
//
// execute() runs on the caller's thread (the agent session's, which needs
// an event loop). It only reads: nothing is written, nothing logged. The
// execution context is not used. Only a missing or empty query is an error
// result; a failing service, a missing key or no hits all give the
// no-results text.

#include "VeskAgent/AgentTool.h"
#include "search/WebSearchProviderRegistry.h"

#include <optional>

namespace vesk {

class WebSearchTool final : public agent::AgentTool
{
public:
    static inline const QString kName = QStringLiteral("search_web");
    static inline const QString kDescription = QStringLiteral(
        "Search the web for current information on any topic. Returns titles, URLs, and snippets from web pages. "
        "Use for non-academic queries: news, documentation, tutorials, product info, current events. "
        "For academic papers, use search_academic instead.");
    static constexpr int kDefaultCount = 5;
    static constexpr int kMaxCount = 10;
    static constexpr qsizetype kMaxAnswerCharacters = 15000;

    // Name and description as the creator gives them; the registry (the
    // shared one when null) must outlive the tool.
    explicit WebSearchTool(QString name = kName, QString description = kDescription,
                           const WebSearchProviderRegistry *registry = nullptr);

    [[nodiscard]] QString name() const override { return m_name; }
    [[nodiscard]] QString description() const override { return m_description; }
    [[nodiscard]] QJsonObject inputSchema() const override;
    [[nodiscard]] agent::ToolCategory category() const override { return agent::ToolCategory::readOnly; }
    [[nodiscard]] QCoro::Task<agent::ToolOutput> execute(ai::ToolInput input,
                                                         agent::ToolExecutionContext context) const override;

    // "count" as given: absent, empty or not a decimal integer (an optional
    // sign and digits only, within 64 bits) gives 5; then clamped to 1..10.
    [[nodiscard]] static int resultCount(const std::optional<QString> &count);
    // "Results from <provider> for "<query>":" and one entry per hit, cut
    // to 15,000 characters.
    [[nodiscard]] static QString formatResults(const QList<WebSearchResult> &hits, const QString &providerName,
                                               const QString &query);

private:
    QString m_name;
    QString m_description;
    const WebSearchProviderRegistry *m_registry;
};

} // namespace vesk
