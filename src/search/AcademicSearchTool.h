#pragma once

// The agent tool "search_academic": asks the five scholarly services at
// once for five papers each, merges the duplicates, ranks the rest and
// answers with a numbered list (titles, authors, years, citation counts,
// identifiers, sources and abstracts cut to 250 characters; the whole cut
// to 30,000 characters, characters as a reader counts them).
//
// execute() runs on the caller's thread (the agent session's, which needs
// an event loop) and starts the five searches there together; each appends
// its (name, papers) pair as it finishes, and the pairs are merged in that
// finishing order, which decides which record of a duplicate is the base and
// the order of equal scores. It only reads: it writes nothing but log lines
// ("search" category). The execution context is not used. Only a missing
// query is an error result; failing services give fewer papers.

#include "VeskAgent/AgentTool.h"
#include "search/AcademicSearchProvider.h"
#include "search/ScholarlySearchSettings.h"

#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace vesk {

class AcademicSearchTool final : public agent::AgentTool
{
public:
    using ProviderList = std::vector<std::shared_ptr<const AcademicSearchProvider>>;

    static inline const QString kName = QStringLiteral("search_academic");
    static constexpr int kPerProviderLimit = 5;
    static constexpr int kDefaultResults = 10;
    static constexpr int kMaxResults = 20;
    static constexpr qsizetype kMaxAbstractCharacters = 250;
    static constexpr qsizetype kMaxAnswerCharacters = 30000;

    // The five services at their usual hosts.
    AcademicSearchTool();
    // The five services at the hosts the settings name.
    explicit AcademicSearchTool(const ScholarlySearchSettings &settings);
    // Any providers, in this order (tests).
    explicit AcademicSearchTool(ProviderList providers);

    [[nodiscard]] QString name() const override { return kName; }
    [[nodiscard]] QString description() const override;
    [[nodiscard]] QJsonObject inputSchema() const override;
    [[nodiscard]] agent::ToolCategory category() const override { return agent::ToolCategory::readOnly; }
    [[nodiscard]] QCoro::Task<agent::ToolOutput> execute(ai::ToolInput input,
                                                         agent::ToolExecutionContext context) const override;

    [[nodiscard]] const ProviderList &providers() const { return m_providers; }

    // "max_results" as given: absent, empty or not a decimal integer gives
    // 10; then at most 20, and a negative number gives 0.
    [[nodiscard]] static int resultLimit(const std::optional<QString> &maxResults);
    // The answer text for ranked papers, cut to 30,000 characters.
    [[nodiscard]] static QString formatResults(const QList<AcademicPaper> &papers, const QString &query,
                                               const QStringList &providerNames);

private:
    ProviderList m_providers;
};

} // namespace vesk
