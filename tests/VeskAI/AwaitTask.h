#pragma once

// Runs a task to its end on the event loop and keeps its value or its
// exception (QCoro::waitFor never returns when the task throws).
#include "WaitUntil.h"

#include <QCoro/QCoroTask>

#include <exception>
#include <optional>

namespace vesk::test {

template <class T>
struct Awaited
{
    std::optional<T> value;
    std::exception_ptr error;
    bool finished = false;

    // The thrown error as E, or nothing.
    template <class E>
    [[nodiscard]] std::optional<E> errorAs() const
    {
        if (!error)
            return std::nullopt;
        try {
            std::rethrow_exception(error);
        } catch (const E &e) {
            return e;
        } catch (...) {
        }
        return std::nullopt;
    }
};

namespace detail {
template <class T>
QCoro::Task<> capture(QCoro::Task<T> task, Awaited<T> *out)
{
    try {
        out->value.emplace(co_await std::move(task));
    } catch (...) {
        out->error = std::current_exception();
    }
    out->finished = true;
}
} // namespace detail

// Starts the capture, then runs the event loop until it finished or the
// time passed. The result lives on the heap so a task that outlives a
// failed wait writes somewhere valid.
template <class T>
Awaited<T> awaitTask(QCoro::Task<T> task, int timeoutMs = 10000)
{
    auto *out = new Awaited<T>;
    auto running = detail::capture(std::move(task), out);
    waitUntil([out] { return out->finished; }, timeoutMs);
    if (!out->finished)
        return Awaited<T>{}; // leaked on purpose: the task still holds it
    Awaited<T> result = std::move(*out);
    delete out;
    return result;
}

// A task started now and awaited later (servers that listen on start).
template <class T>
struct Started
{
    Awaited<T> *state;
    QCoro::Task<> task;
    // Runs the event loop until the task ended (or the time passed).
    Awaited<T> &wait(int timeoutMs = 10000)
    {
        waitUntil([this] { return state->finished; }, timeoutMs);
        return *state;
    }
    [[nodiscard]] bool finished() const { return state->finished; }
};

template <class T>
Started<T> startTask(QCoro::Task<T> task)
{
    auto *out = new Awaited<T>; // leaked: tests are short-lived processes
    auto running = detail::capture(std::move(task), out);
    return Started<T>{out, std::move(running)};
}

} // namespace vesk::test
