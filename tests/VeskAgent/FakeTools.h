/*
 * Stands in for real tools in tests: one class gives back a preset output and remembers how it was
 * called, the other two fail by throwing. Each implements the AgentTool interface with an empty
 * input schema, so a test can offer it like a real tool. `execute` is const, so the recorder keeps
 * its changing state behind a pointer and in a mutable member.
 */
#pragma once

#include "VeskAgent/AgentTool.h"

#include <memory>
#include <stdexcept>

namespace vesk::agent::test {

// A tool that answers a fixed output and counts its calls.
class RecordingTool final : public AgentTool
{
public:
    RecordingTool(QString name, ToolCategory category, ToolOutput output = ToolOutput::success(QStringLiteral("ok")))
        : m_name(std::move(name)), m_category(category), m_output(std::move(output)), m_calls(std::make_shared<int>(0))
    {
    }
    QString name() const override { return m_name; }
    QString description() const override { return QStringLiteral("A test tool."); }
    QJsonObject inputSchema() const override { return makeObjectSchema({}); }
    ToolCategory category() const override { return m_category; }
    QCoro::Task<ToolOutput> execute(ai::ToolInput input, ToolExecutionContext) const override
    {
        ++*m_calls;
        m_lastInput = input;
        co_return m_output;
    }
    // Counts calls begun, as `execute` raises it before returning the output.
    int calls() const { return *m_calls; }
    ai::ToolInput lastInput() const { return m_lastInput; }

private:
    QString m_name;
    ToolCategory m_category;
    ToolOutput m_output;
    std::shared_ptr<int> m_calls;
    // Holds the latest input only; each call overwrites the one before.
    mutable ai::ToolInput m_lastInput;
};

// A tool whose execute throws, as a misbehaving application tool might.
class ThrowingTool final : public AgentTool
{
public:
    QString name() const override { return QStringLiteral("explode"); }
    QString description() const override { return QStringLiteral("Throws."); }
    QJsonObject inputSchema() const override { return makeObjectSchema({}); }
    ToolCategory category() const override { return ToolCategory::readOnly; }
    QCoro::Task<ToolOutput> execute(ai::ToolInput, ToolExecutionContext) const override
    {
        throw std::runtime_error("the index is closed");
        // Never reached, but its presence makes the function a coroutine: the exception is then
        // kept in the task and rethrown when awaited, instead of leaving the call directly.
        co_return ToolOutput{};
    }
};

// A tool that throws something that is no exception class at all.
class OddlyThrowingTool final : public AgentTool
{
public:
    QString name() const override { return QStringLiteral("odd"); }
    QString description() const override { return QStringLiteral("Throws a number."); }
    QJsonObject inputSchema() const override { return makeObjectSchema({}); }
    ToolCategory category() const override { return ToolCategory::readOnly; }
    QCoro::Task<ToolOutput> execute(ai::ToolInput, ToolExecutionContext) const override
    {
        // An int slips past `catch (const std::exception &)`; a caller needs `catch (...)` to stop
        // it.
        throw 42;
        co_return ToolOutput{};
    }
};

} // namespace vesk::agent::test
