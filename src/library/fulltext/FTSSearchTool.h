#pragma once

// The agent's library full-text search ("search_content"): a ranked search
// over the text of every document, one entry per matching chunk, with the
// item's title, cite key, authors, year, type and length, score, journal,
// DOI, best-matching page and an excerpt, as plain text for the model.
//
// Items in the Bin are never searched. A failing catalogue or index query
// comes back as an error result, never as "nothing found". The execution
// context is not used. execute() runs on the caller's thread (which needs an
// event loop) and awaits the catalogue and index on worker threads.

#include "VeskAgent/AgentTool.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vesk {

class FTSIndexService;

class FTSSearchTool final : public agent::AgentTool
{
public:
    // A passage handed to the research tool for its list of sources.
    struct CitedPassage
    {
        std::optional<QString> citeKey;
        QString title;                 // "Unknown" when the item was not found
        std::optional<QString> author; // absent when the item was not found
        std::optional<int> page;       // counted from 1; absent for chunks without pages
        QString snippet;
        bool operator==(const CitedPassage &) const = default;
    };
    // Called once per successful search, before the answer is returned, on
    // the thread that runs execute().
    using ResultsCallback = std::function<void(const std::vector<CitedPassage> &)>;

    static inline const QString kName = QStringLiteral("search_content");
    static constexpr int kDefaultResults = 10;
    static constexpr int kMaxResults = 50;
    static constexpr qsizetype kMaxAnswerCharacters = 30000;
    static constexpr qsizetype kMaxExcerptCharacters = 200;

    // The description both creators give the model.
    [[nodiscard]] static QString defaultDescription();

    FTSSearchTool(QString name, QString description, std::shared_ptr<const FTSIndexService> service,
                  ResultsCallback onResults = {});

    [[nodiscard]] QString name() const override { return m_name; }
    [[nodiscard]] QString description() const override { return m_description; }
    [[nodiscard]] QJsonObject inputSchema() const override;
    [[nodiscard]] agent::ToolCategory category() const override { return agent::ToolCategory::readOnly; }
    [[nodiscard]] QCoro::Task<agent::ToolOutput> execute(ai::ToolInput input,
                                                         agent::ToolExecutionContext context) const override;

    // "max_results" as given: missing, empty or not a decimal integer gives
    // 10; the number is then kept within 1...50.
    [[nodiscard]] static int resultLimit(const std::optional<QString> &maxResults);

private:
    QString m_name;
    QString m_description;
    std::shared_ptr<const FTSIndexService> m_service;
    ResultsCallback m_onResults;
};

} // namespace vesk
