#pragma once

#include "VeskAgent/AgentTool.h"

#include <cstdint>

namespace vesk::agent {

// The built-in file and shell tools. Each reaches the file system only
// through its context's operations, checks its paths with PathSandbox and
// never throws from execute(): every failure is an error result in fixed
// English words the model can act on.

class ReadTool final : public AgentTool
{
public:
    [[nodiscard]] QString name() const override { return QStringLiteral("read"); }
    [[nodiscard]] QString description() const override;
    [[nodiscard]] QJsonObject inputSchema() const override;
    [[nodiscard]] ToolCategory category() const override { return ToolCategory::readOnly; }
    [[nodiscard]] QCoro::Task<ToolOutput> execute(ai::ToolInput input, ToolExecutionContext context) const override;
};

class WriteTool final : public AgentTool
{
public:
    explicit WriteTool(ToolCategory category = ToolCategory::write) : m_category(category) {}
    [[nodiscard]] QString name() const override { return QStringLiteral("write"); }
    [[nodiscard]] QString description() const override;
    [[nodiscard]] QJsonObject inputSchema() const override;
    [[nodiscard]] ToolCategory category() const override { return m_category; }
    [[nodiscard]] QCoro::Task<ToolOutput> execute(ai::ToolInput input, ToolExecutionContext context) const override;

private:
    ToolCategory m_category;
};

class EditTool final : public AgentTool
{
public:
    explicit EditTool(ToolCategory category = ToolCategory::write) : m_category(category) {}
    [[nodiscard]] QString name() const override { return QStringLiteral("edit"); }
    [[nodiscard]] QString description() const override;
    [[nodiscard]] QJsonObject inputSchema() const override;
    [[nodiscard]] ToolCategory category() const override { return m_category; }
    [[nodiscard]] QCoro::Task<ToolOutput> execute(ai::ToolInput input, ToolExecutionContext context) const override;

private:
    ToolCategory m_category;
};

class BashTool final : public AgentTool
{
public:
    static constexpr double DefaultTimeoutSeconds = 120.0;

    explicit BashTool(ToolCategory category = ToolCategory::dangerous) : m_category(category) {}
    [[nodiscard]] QString name() const override { return QStringLiteral("bash"); }
    [[nodiscard]] QString description() const override;
    [[nodiscard]] QJsonObject inputSchema() const override;
    [[nodiscard]] ToolCategory category() const override { return m_category; }
    [[nodiscard]] QCoro::Task<ToolOutput> execute(ai::ToolInput input, ToolExecutionContext context) const override;

private:
    ToolCategory m_category;
};

class GrepTool final : public AgentTool
{
public:
    [[nodiscard]] QString name() const override { return QStringLiteral("search_files"); }
    [[nodiscard]] QString description() const override;
    [[nodiscard]] QJsonObject inputSchema() const override;
    [[nodiscard]] ToolCategory category() const override { return ToolCategory::readOnly; }
    [[nodiscard]] QCoro::Task<ToolOutput> execute(ai::ToolInput input, ToolExecutionContext context) const override;
};

class FindTool final : public AgentTool
{
public:
    [[nodiscard]] QString name() const override { return QStringLiteral("find"); }
    [[nodiscard]] QString description() const override;
    [[nodiscard]] QJsonObject inputSchema() const override;
    [[nodiscard]] ToolCategory category() const override { return ToolCategory::readOnly; }
    [[nodiscard]] QCoro::Task<ToolOutput> execute(ai::ToolInput input, ToolExecutionContext context) const override;
};

class LsTool final : public AgentTool
{
public:
    [[nodiscard]] QString name() const override { return QStringLiteral("ls"); }
    [[nodiscard]] QString description() const override;
    [[nodiscard]] QJsonObject inputSchema() const override;
    [[nodiscard]] ToolCategory category() const override { return ToolCategory::readOnly; }
    [[nodiscard]] QCoro::Task<ToolOutput> execute(ai::ToolInput input, ToolExecutionContext context) const override;

    // "512 B", "1.5 KB", "1024.0 KB", "1.0 MB", ... up to GB.
    [[nodiscard]] static QString formatSize(std::uint64_t bytes);
};

// Ready-made lists of fresh built-in tools.
namespace ToolKit {
[[nodiscard]] AgentToolList all();      // read, write, edit, bash, search_files, find, ls
[[nodiscard]] AgentToolList readOnly(); // read, search_files, find, ls
[[nodiscard]] AgentToolList coding();   // read, write, edit, bash
[[nodiscard]] std::vector<ai::ToolDefinition> definitions(const AgentToolList &tools);
} // namespace ToolKit

// Limits shared by the built-in tools.
namespace BuiltInToolLimits {
inline constexpr qsizetype MaxOutputCharacters = 100000;
inline constexpr double SearchTimeoutSeconds = 30.0;
inline constexpr int MaxFoundPaths = 200;
} // namespace BuiltInToolLimits

} // namespace vesk::agent
