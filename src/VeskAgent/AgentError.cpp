/*
 * Builds the agent runtime's errors, pairing each code with a complete message for the user. The
 * constructor is private, so other code gets its errors from these factories and throws them
 * itself.
 */
#include "VeskAgent/AgentError.h"

namespace vesk::agent {

AgentError AgentError::maxIterationsExceeded(int limit)
{
    return {Code::maxIterationsExceeded,
            QStringLiteral("Agent exceeded maximum iterations (") + QString::number(limit) + QStringLiteral(").")};
}

AgentError AgentError::toolNotFound(const QString &name)
{
    return {Code::toolNotFound, QStringLiteral("Unknown tool: ") + name};
}

AgentError AgentError::toolExecutionFailed(const QString &name, const QString &underlyingDescription)
{
    // Joining with + keeps a name or description containing %1 as it is, where chained arg() calls
    // could replace it.
    return {Code::toolExecutionFailed, QStringLiteral("Tool '") + name + QStringLiteral("' failed: ") + underlyingDescription};
}

AgentError AgentError::noProvider()
{
    return {Code::noProvider, QStringLiteral("No LLM provider configured.")};
}

AgentError AgentError::cancelled()
{
    return {Code::cancelled, QStringLiteral("Agent run was cancelled.")};
}

AgentError AgentError::conversationBusy()
{
    return {Code::conversationBusy,
            QStringLiteral("A reply is still being written in this conversation. Wait for it to finish, or stop it, "
                           "before sending another message.")};
}

AgentError AgentError::unreadableReasoning()
{
    // A session run throws this when the last answer has tool calls and its reasoning is marked
    // unreadable, before it makes a provider client.
    return {Code::unreadableReasoning,
            QStringLiteral("The reasoning stored with the last answer's tool calls cannot be read, and the provider "
                           "needs it to go on. Start a new chat to continue; this conversation stays as it is.")};
}

} // namespace vesk::agent
