#pragma once

#include "VeskAI/StreamChunk.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <QCoro/QCoroAsyncGenerator>
#include <QCoro/QCoroTask>

#include <coroutine>
#include <memory>
#include <optional>

namespace vesk::agent {

namespace detail {

// Wraps an iterator awaitable of an AsyncGenerator so that the waiting
// coroutine is known, and so that it can be woken without a value.
template <class Inner>
struct InterruptibleAwait
{
    using Value = std::remove_cvref_t<decltype(std::declval<Inner &>().await_resume())>;

    Inner inner;
    std::coroutine_handle<> *waitingSlot;
    const bool *interrupted;

    bool await_ready() const noexcept { return false; }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<> waiting) noexcept
    {
        *waitingSlot = waiting;
        return inner.await_suspend(waiting);
    }
    // Empty when woken by an interrupt.
    std::optional<Value> await_resume()
    {
        *waitingSlot = {};
        if (*interrupted)
            return std::nullopt;
        return Value(inner.await_resume());
    }
};

} // namespace detail

// Reads a provider's chunk stream one chunk at a time, and lets a stop cut
// short the wait for the next chunk.
//
// An AsyncGenerator cannot be woken from outside: a reader waiting in
// "co_await ++it" stays suspended until the provider yields. interrupt()
// drops the generator (which aborts the request at once) and resumes the
// waiting reader itself, from the event loop, which then sees the end of
// the stream. One thread only: the one reading.
class ChunkReader final
{
public:
    explicit ChunkReader(QCoro::AsyncGenerator<ai::StreamChunk> stream)
        : m_stream(std::make_unique<QCoro::AsyncGenerator<ai::StreamChunk>>(std::move(stream))),
          m_context(std::make_unique<QObject>())
    {
    }
    ChunkReader(const ChunkReader &) = delete;
    ChunkReader &operator=(const ChunkReader &) = delete;

    // The next chunk; none at the end of the stream or after interrupt().
    // Throws what the provider's stream throws.
    [[nodiscard]] QCoro::Task<std::optional<ai::StreamChunk>> next()
    {
        if (m_interrupted || m_finished || !m_stream)
            co_return std::nullopt;
        // Set again below while the stream still has chunks; an exception
        // out of the provider leaves it set, so the stream is not touched
        // again.
        m_finished = true;
        if (!m_started) {
            m_started = true;
            auto iterator =
                co_await detail::InterruptibleAwait<decltype(m_stream->begin())>{m_stream->begin(), &m_waiting, &m_interrupted};
            if (!iterator)
                co_return std::nullopt;
            m_iterator = *iterator;
        } else {
            auto advanced =
                co_await detail::InterruptibleAwait<decltype(++m_iterator)>{++m_iterator, &m_waiting, &m_interrupted};
            if (!advanced)
                co_return std::nullopt;
        }
        if (m_iterator == m_stream->end())
            co_return std::nullopt;
        m_finished = false;
        co_return *m_iterator;
    }

    // Stops reading: aborts the provider's request and wakes a waiting
    // next(), which then gives none.
    void interrupt()
    {
        if (m_interrupted)
            return;
        m_interrupted = true;
        const std::coroutine_handle<> waiting = m_waiting;
        m_waiting = {};
        m_iterator = QCoro::AsyncGeneratorIterator<ai::StreamChunk>{nullptr};
        m_stream.reset();
        if (waiting) {
            // Resume from the event loop, not from inside the caller.
            QTimer::singleShot(0, m_context.get(), [waiting] { waiting.resume(); });
        }
    }

    [[nodiscard]] bool isInterrupted() const { return m_interrupted; }

private:
    std::unique_ptr<QCoro::AsyncGenerator<ai::StreamChunk>> m_stream;
    QCoro::AsyncGeneratorIterator<ai::StreamChunk> m_iterator{nullptr};
    std::coroutine_handle<> m_waiting;
    bool m_started = false;
    bool m_finished = false;
    bool m_interrupted = false;
    // Lifetime guard of the queued resume.
    std::unique_ptr<QObject> m_context;
};

} // namespace vesk::agent
