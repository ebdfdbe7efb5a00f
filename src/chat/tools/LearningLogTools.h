#pragma once

// The learning log: one JSON record per learning event, appended to the
// day's file in the memory folder ("log_learning"), and a search across
// every day's file, newest day first ("search_learning_log").
//
// Daily files are named by the local date (Gregorian, ASCII digits); the
// timestamp inside each record is UTC with "Z". An append holds the file's
// lock and writes one whole line. Parameter errors are ordinary results
// starting "Error: "; file-system failures while logging throw
// AgentFileError. execute() does its file work on a worker thread.

#include "VeskAgent/AgentTool.h"
#include "chat/tools/ToolFiles.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace vesk::chat {

struct LearningLogEntry
{
    QString timestamp; // "yyyy-MM-ddTHH:mm:ssZ", UTC
    QString type;
    QString subject;
    QString entry;
    std::optional<QString> document;

    [[nodiscard]] QJsonObject toJson() const;
    // Needs the four text keys; "document" may be missing.
    [[nodiscard]] static std::optional<LearningLogEntry> fromJson(const QJsonObject &object);
    // The internet date-time form of the moment in UTC.
    [[nodiscard]] static QString formatTimestamp(const QDateTime &moment);

    bool operator==(const LearningLogEntry &) const = default;
};

// The six kinds offered to the model, in order.
[[nodiscard]] const QStringList &learningEventTypes();

class LogLearningTool final : public agent::AgentTool
{
public:
    static inline const QString kName = QStringLiteral("log_learning");

    explicit LogLearningTool(AgentFiles files = AgentFiles::standard(), ToolClock clock = systemToolClock());

    [[nodiscard]] QString name() const override { return kName; }
    [[nodiscard]] QString description() const override;
    [[nodiscard]] QJsonObject inputSchema() const override;
    [[nodiscard]] agent::ToolCategory category() const override { return agent::ToolCategory::write; }
    [[nodiscard]] QCoro::Task<agent::ToolOutput> execute(ai::ToolInput input,
                                                         agent::ToolExecutionContext context) const override;

    [[nodiscard]] agent::ToolOutput run(const ai::ToolInput &input) const;

private:
    AgentFiles m_files;
    ToolClock m_clock;
};

class SearchLearningLogTool final : public agent::AgentTool
{
public:
    static inline const QString kName = QStringLiteral("search_learning_log");

    explicit SearchLearningLogTool(AgentFiles files = AgentFiles::standard());

    [[nodiscard]] QString name() const override { return kName; }
    [[nodiscard]] QString description() const override;
    [[nodiscard]] QJsonObject inputSchema() const override;
    [[nodiscard]] agent::ToolCategory category() const override { return agent::ToolCategory::readOnly; }
    [[nodiscard]] QCoro::Task<agent::ToolOutput> execute(ai::ToolInput input,
                                                         agent::ToolExecutionContext context) const override;

    [[nodiscard]] agent::ToolOutput run(const ai::ToolInput &input) const;

private:
    AgentFiles m_files;
};

} // namespace vesk::chat
