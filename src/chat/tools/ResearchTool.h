#pragma once

// "research": hands a broad question about the library to a subagent of
// its own and returns the subagent's answer followed by the sources it
// drew on.
//
// One execution: makes a "vesk-research-<UUID>" folder in the temporary
// folder, runs one AgentSession over it (its conversation file lands
// there) with two tools, "search_content" over the library's index and a
// "vesk" that only reads (the subagent runs without confirmation, so
// nobody could be asked before a write), at most 8 iterations; reports
// progress texts through onActivity; then builds the sources block from
// the passages the searches found and the citation links of the answer.
// The folder is removed on every way out. execute() never throws; it runs
// on the caller's thread (which needs an event loop) like the session.

#include "VeskAgent/AgentTool.h"
#include "VeskAgent/ProviderClientFactory.h"
#include "VeskAI/ProviderConfig.h"
#include "library/fulltext/FTSSearchTool.h"

#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace vesk {
class FTSIndexService;
}

namespace vesk::chat {

class ResearchTool final : public agent::AgentTool
{
public:
    static inline const QString kName = QStringLiteral("research");
    static constexpr int kMaxIterations = 8;

    // The passages the subagent's searches found, in order.
    class RetrievalLog final
    {
    public:
        void record(const std::vector<FTSSearchTool::CitedPassage> &passages);
        [[nodiscard]] std::vector<FTSSearchTool::CitedPassage> passages() const;

    private:
        mutable std::mutex m_mutex;
        std::vector<FTSSearchTool::CitedPassage> m_passages;
    };

    struct Options
    {
        // Default: the provider router with the keychain-and-environment
        // credentials.
        std::shared_ptr<agent::ProviderClientFactory> clients;
        // Where the session folder is made; default the system's temporary folder.
        QString temporaryFolder;
        // The `vesk` program the subagent runs; default as VeskCLITool's.
        QString veskProgram;
        // The subagent's allowed paths; default the data folder.
        QString dataFolder;
    };

    [[nodiscard]] static QString defaultDescription();
    [[nodiscard]] static QString subagentSystemPrompt();
    [[nodiscard]] static QString searchToolDescription();

    ResearchTool(QString name, agent::ToolCategory category, QString description,
                 std::shared_ptr<const FTSIndexService> searchService, ai::ProviderConfig config,
                 std::function<void(const QString &)> onActivity);
    ResearchTool(QString name, agent::ToolCategory category, QString description,
                 std::shared_ptr<const FTSIndexService> searchService, ai::ProviderConfig config,
                 std::function<void(const QString &)> onActivity, Options options);

    [[nodiscard]] QString name() const override { return m_name; }
    [[nodiscard]] QString description() const override { return m_description; }
    [[nodiscard]] QJsonObject inputSchema() const override;
    [[nodiscard]] agent::ToolCategory category() const override { return m_category; }
    [[nodiscard]] QCoro::Task<agent::ToolOutput> execute(ai::ToolInput input,
                                                         agent::ToolExecutionContext context) const override;

    // The keys of every "vesk://cite/<key>" link in text.
    [[nodiscard]] static QSet<QString> citedKeys(const QString &text);
    // "\n\n### Sources\n- [key] Title — p.3, p.5\n" and so on; empty when
    // no passage has a cite key.
    [[nodiscard]] static QString sourcesSection(const QString &answer,
                                                const std::vector<FTSSearchTool::CitedPassage> &passages);

private:
    QString m_name;
    agent::ToolCategory m_category;
    QString m_description;
    std::shared_ptr<const FTSIndexService> m_searchService;
    ai::ProviderConfig m_config;
    std::function<void(const QString &)> m_onActivity;
    Options m_options;
};

} // namespace vesk::chat
