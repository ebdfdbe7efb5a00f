#pragma once

// The assistant's two memory files and the tools that write them, one
// bullet line at a time: "update_memory" (MEMORY.md, the cognitive map),
// "update_user_profile" (USER.md) and "promote_memory" (the monthly and
// yearly summaries beside the daily logs, or MEMORY.md's "Growth
// Trajectory"). Sections keep a bounded number of bullets, oldest first
// out, and each file stays under its character budget by dropping the
// oldest bullet of its fullest section.
//
// Each call holds its file's lock (ToolFiles) for the whole
// read-modify-write, and a rewrite replaces the file atomically, so two
// chats never lose each other's line and a reader never sees half a file.
// A file that is not UTF-8 fails the call and is left untouched.
//
// Parameter errors are ordinary results starting "Error: " and write
// nothing; file-system failures throw AgentFileError to the agent loop.
// execute() does its file work on a worker thread.

#include "VeskAgent/AgentTool.h"
#include "chat/tools/ToolFiles.h"

#include <QString>
#include <QStringList>

namespace vesk::chat {

namespace memoryfiles {

// The starting texts used when a tool finds no file.
[[nodiscard]] QString memoryStartingText();        // 206 characters
[[nodiscard]] QString userProfileStartingText();   // 253 characters
[[nodiscard]] QString promotedMemoryStartingText(); // 38 characters

// A memory file nobody has written to: one of the starting texts or a
// template as installed (also an earlier version of them), whitespace at
// either end ignored. Such a file says nothing about the user, so it stays
// out of the prompt, and a tool writes into its starting text instead.
[[nodiscard]] bool isUntouchedTemplate(QStringView text);

[[nodiscard]] const QStringList &memorySections();
[[nodiscard]] const QStringList &userProfileSections();

// Adds "- entry" to the section (a new section at the end when missing),
// keeping at most bulletLimit bullets in it by dropping the topmost.
[[nodiscard]] QString appendToSection(const QString &text, const QString &section, const QString &entry,
                                      int bulletLimit);
// Drops whole bullets, the oldest of the fullest section first, until the
// text has at most budget characters; a text without bullets stays.
[[nodiscard]] QString enforceSizeCap(const QString &text, qsizetype budget);

// "Error: '<name>' must be a single line." when value holds a line break.
[[nodiscard]] std::optional<QString> singleLineError(const QString &name, const QString &value);

} // namespace memoryfiles

// One of the two bullet-file tools; which one is fixed by its kind.
class UpdateMemoryFileTool : public agent::AgentTool
{
public:
    enum class Kind { memory, userProfile };

    UpdateMemoryFileTool(Kind kind, AgentFiles files);

    [[nodiscard]] QString name() const override;
    [[nodiscard]] QString description() const override;
    [[nodiscard]] QJsonObject inputSchema() const override;
    [[nodiscard]] agent::ToolCategory category() const override { return agent::ToolCategory::write; }
    [[nodiscard]] QCoro::Task<agent::ToolOutput> execute(ai::ToolInput input,
                                                         agent::ToolExecutionContext context) const override;

    // The whole call, blocking (what execute() runs on a worker).
    [[nodiscard]] agent::ToolOutput run(const ai::ToolInput &input) const;

private:
    Kind m_kind;
    AgentFiles m_files;
};

class UpdateMemoryTool final : public UpdateMemoryFileTool
{
public:
    static inline const QString kName = QStringLiteral("update_memory");
    explicit UpdateMemoryTool(AgentFiles files = AgentFiles::standard())
        : UpdateMemoryFileTool(Kind::memory, std::move(files))
    {
    }
};

class UpdateUserProfileTool final : public UpdateMemoryFileTool
{
public:
    static inline const QString kName = QStringLiteral("update_user_profile");
    explicit UpdateUserProfileTool(AgentFiles files = AgentFiles::standard())
        : UpdateMemoryFileTool(Kind::userProfile, std::move(files))
    {
    }
};

class PromoteMemoryTool final : public agent::AgentTool
{
public:
    static inline const QString kName = QStringLiteral("promote_memory");

    explicit PromoteMemoryTool(AgentFiles files = AgentFiles::standard(), ToolClock clock = systemToolClock());

    [[nodiscard]] QString name() const override { return kName; }
    [[nodiscard]] QString description() const override;
    [[nodiscard]] QJsonObject inputSchema() const override;
    [[nodiscard]] agent::ToolCategory category() const override { return agent::ToolCategory::write; }
    [[nodiscard]] QCoro::Task<agent::ToolOutput> execute(ai::ToolInput input,
                                                         agent::ToolExecutionContext context) const override;

    [[nodiscard]] agent::ToolOutput run(const ai::ToolInput &input) const;

    // "# 2026-03 (March)\n\n", the month's name in the user's language.
    [[nodiscard]] static QString monthlyStartingText(const QDateTime &date);
    [[nodiscard]] static QString yearlyStartingText(const QDateTime &date);

private:
    AgentFiles m_files;
    ToolClock m_clock;
};

// Runs a blocking tool body on a worker thread; what it throws comes back
// here as AgentFileError (never across the thread itself).
[[nodiscard]] QCoro::Task<agent::ToolOutput> runToolOnWorker(std::function<agent::ToolOutput()> body);

} // namespace vesk::chat
