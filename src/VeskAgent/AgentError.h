#pragma once

#include "platform/core/Error.h"

#include <QString>

namespace vesk::agent {

// The agent runtime's errors, each with its user-facing text.
class AgentError final : public VeskError
{
public:
    enum class Code {
        maxIterationsExceeded, // "Agent exceeded maximum iterations (<n>)."
        toolNotFound,          // "Unknown tool: <name>"
        toolExecutionFailed,   // "Tool '<name>' failed: <underlying description>"
        noProvider,            // "No LLM provider configured."
        cancelled,             // "Agent run was cancelled."
        conversationBusy,      // a run is still going on the same conversation
        unreadableReasoning,   // the open tool loop's stored reasoning cannot be read
    };

    [[nodiscard]] static AgentError maxIterationsExceeded(int limit);
    [[nodiscard]] static AgentError toolNotFound(const QString &name);
    [[nodiscard]] static AgentError toolExecutionFailed(const QString &name, const QString &underlyingDescription);
    [[nodiscard]] static AgentError noProvider();
    [[nodiscard]] static AgentError cancelled();
    [[nodiscard]] static AgentError conversationBusy();
    [[nodiscard]] static AgentError unreadableReasoning();

    [[nodiscard]] Code code() const { return m_code; }
    // The user-facing text (same as userMessage()).
    [[nodiscard]] QString errorDescription() const { return userMessage(); }

private:
    AgentError(Code code, QString message) : VeskError(std::move(message)), m_code(code) {}
    Code m_code;
};

} // namespace vesk::agent
