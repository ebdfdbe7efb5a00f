#pragma once

// One tool call waiting for the user's decision, and the one-shot
// continuation that carries the decision back to the waiting session task.
//
// The continuation is resumed at most once: the first resume() stores the
// answer, later ones are ignored. A waiter is woken from the event loop,
// never inside resume() itself, so the caller (the chat clearing its bar,
// or the chat being destroyed) finishes before the session task goes on.
// Main thread: made, resumed and awaited there.

#include "VeskAgent/ToolCategory.h"
#include "VeskAI/ToolCall.h"

#include <QObject>

#include <coroutine>
#include <memory>
#include <optional>

namespace vesk {

class ToolConfirmationContinuation final : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Stores the answer (the first one only) and wakes the waiter.
    void resume(bool approved);
    [[nodiscard]] bool isResumed() const { return m_answer.has_value(); }

    struct Awaiter
    {
        ToolConfirmationContinuation *continuation;
        [[nodiscard]] bool await_ready() const noexcept { return continuation->m_answer.has_value(); }
        void await_suspend(std::coroutine_handle<> waiting) noexcept { continuation->m_waiter = waiting; }
        [[nodiscard]] bool await_resume() const noexcept { return continuation->m_answer.value_or(false); }
    };
    // The answer; the awaiting coroutine must keep this object alive.
    [[nodiscard]] Awaiter operator co_await() { return Awaiter{this}; }

private:
    std::optional<bool> m_answer;
    std::coroutine_handle<> m_waiter;
};

struct PendingConfirmation
{
    ai::ToolCall toolCall;
    agent::ToolCategory category = agent::ToolCategory::readOnly;
    std::shared_ptr<ToolConfirmationContinuation> continuation;

    friend bool operator==(const PendingConfirmation &, const PendingConfirmation &) = default;
};

} // namespace vesk
