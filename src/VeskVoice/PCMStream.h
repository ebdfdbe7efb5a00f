#pragma once

// Asynchronous streams that may end with an error, standing in for the
// platform's throwing streams: a ThrowingStream<T> read by one consumer and
// a ThrowingStreamWriter<T> that any number of producers share.
//
//   auto [stream, writer] = makeStream<PCMBuffer>();
//   writer.write(buffer);                 // any thread
//   writer.finish(VoiceAgentError::ttsFailed(u"..."_s));
//   auto n = stream.next();               // on the reader's thread
//   std::optional<PCMBuffer> b = co_await n;
//
// States: open -> ended, once. The writer ends it normally (finish()) or
// with an error (finish(failure)); the reader ends it early by cancel() or
// by dropping the stream. When the last copy of the writer goes without
// finishing, the stream finishes normally, so a reader never waits on a
// producer that is gone.
//
// Invariants and threads:
// - The buffer is unbounded; write() never blocks and may be called from
//   any thread (audio callbacks included). Elements written after the end
//   are dropped (write() says so).
// - One reader awaits next() on one thread, which must run a Qt event loop:
//   the reader is always resumed there through a queued call, never inside
//   write(). Elements queued before a normal or failed finish are still
//   delivered; then the failure is rethrown once, on the reader's thread (it
//   crosses threads as a VoiceFailure value), and next() gives nothing
//   from then on.
// - A reader that cancels or drops the stream discards what is queued and
//   runs the writer's termination hook once, on the reader's thread, unless
//   the writer had already finished. A hook set after such an end runs at
//   once.

#include "VeskVoice/PCMBuffer.h"
#include "VeskVoice/VoiceAgentError.h"

#include <QCoro/QCoroTask>

#include <coroutine>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

class QObject;

namespace vesk::voice {

namespace stream_detail {

// An object on the calling thread through which waiting readers are resumed.
[[nodiscard]] QObject *makeReaderContext();
// Queues handle.resume() on the thread of context; callable from any thread.
void resumeOn(QObject *context, std::coroutine_handle<> handle);
// Deletes the context on its own thread (at once when that is this one).
void releaseReaderContext(QObject *context);

template <class T>
struct State
{
    std::mutex mutex;
    std::deque<T> items;
    bool writerEnded = false; // finish(), with or without a failure
    bool readerEnded = false; // cancel() or the stream dropped
    std::optional<VoiceFailure> failure;
    std::function<void()> onTermination;
    std::coroutine_handle<> waiting;
    QObject *readerContext = nullptr;

    ~State() { releaseReaderContext(readerContext); }

    [[nodiscard]] bool endedLocked() const { return writerEnded || readerEnded; }
    void wakeLocked()
    {
        if (waiting)
            resumeOn(readerContext, std::exchange(waiting, {}));
    }
    void finishLocked(std::optional<VoiceFailure> error)
    {
        if (endedLocked())
            return;
        writerEnded = true;
        failure = std::move(error);
        onTermination = nullptr;
        wakeLocked();
    }
};

// Finishes the stream when the last writer copy goes.
template <class T>
struct WriterLife
{
    explicit WriterLife(std::shared_ptr<State<T>> s) : state(std::move(s)) {}
    WriterLife(const WriterLife &) = delete;
    WriterLife &operator=(const WriterLife &) = delete;
    ~WriterLife()
    {
        const std::lock_guard lock(state->mutex);
        state->finishLocked(std::nullopt);
    }

    const std::shared_ptr<State<T>> state;
};

template <class T>
struct ReaderWait
{
    State<T> *state;
    [[nodiscard]] bool await_ready() const noexcept { return false; }
    bool await_suspend(std::coroutine_handle<> handle)
    {
        const std::lock_guard lock(state->mutex);
        if (!state->items.empty() || state->endedLocked())
            return false;
        if (!state->readerContext)
            state->readerContext = makeReaderContext();
        state->waiting = handle;
        return true;
    }
    void await_resume() const noexcept {}
};

} // namespace stream_detail

template <class T>
class ThrowingStreamWriter;

template <class T>
class ThrowingStream final
{
public:
    ThrowingStream() = default; // an ended stream without elements
    ThrowingStream(ThrowingStream &&other) noexcept : m_state(std::move(other.m_state)) {}
    ThrowingStream &operator=(ThrowingStream &&other) noexcept
    {
        if (this != &other) {
            cancel();
            m_state = std::move(other.m_state);
        }
        return *this;
    }
    ThrowingStream(const ThrowingStream &) = delete;
    ThrowingStream &operator=(const ThrowingStream &) = delete;
    ~ThrowingStream() { cancel(); }

    // The next element, or nothing once the stream has ended. Throws the
    // writer's failure (VoiceAgentError or SpeechRequestError) after the
    // elements queued before it. Await on the reader's thread; one next()
    // at a time.
    [[nodiscard]] QCoro::Task<std::optional<T>> next()
    {
        const std::shared_ptr<stream_detail::State<T>> state = m_state; // lives across the wait
        if (!state)
            co_return std::nullopt;
        for (;;) {
            std::optional<VoiceFailure> failure;
            {
                const std::lock_guard lock(state->mutex);
                if (state->readerEnded)
                    co_return std::nullopt;
                if (!state->items.empty()) {
                    std::optional<T> item(std::move(state->items.front()));
                    state->items.pop_front();
                    co_return item;
                }
                if (state->writerEnded) {
                    if (!state->failure)
                        co_return std::nullopt;
                    failure = std::exchange(state->failure, std::nullopt);
                }
            }
            if (failure)
                rethrow(*failure);
            stream_detail::ReaderWait<T> wait{state.get()};
            co_await wait;
        }
    }

    // Ends the stream from the reader's side: what is queued is dropped and
    // the writer's termination hook runs (once, here) unless the writer had
    // finished. Harmless on an ended stream.
    void cancel()
    {
        if (!m_state)
            return;
        std::function<void()> hook;
        {
            const std::lock_guard lock(m_state->mutex);
            if (m_state->readerEnded)
                return;
            if (!m_state->writerEnded)
                hook = std::exchange(m_state->onTermination, nullptr);
            m_state->readerEnded = true;
            m_state->items.clear();
            m_state->wakeLocked();
        }
        if (hook)
            hook();
    }

private:
    template <class U>
    friend struct StreamPair;
    explicit ThrowingStream(std::shared_ptr<stream_detail::State<T>> state) : m_state(std::move(state)) {}

    std::shared_ptr<stream_detail::State<T>> m_state;
};

template <class T>
class ThrowingStreamWriter final
{
public:
    // Queues one element; false when the stream has already ended (the
    // element is dropped).
    bool write(T value) const
    {
        const std::lock_guard lock(m_life->state->mutex);
        if (m_life->state->endedLocked())
            return false;
        m_life->state->items.push_back(std::move(value));
        m_life->state->wakeLocked();
        return true;
    }
    // Ends the stream normally; later calls and writes do nothing.
    void finish() const
    {
        const std::lock_guard lock(m_life->state->mutex);
        m_life->state->finishLocked(std::nullopt);
    }
    // Ends the stream with the failure, which the reader gets after the
    // elements queued before it.
    void finish(VoiceFailure failure) const
    {
        const std::lock_guard lock(m_life->state->mutex);
        m_life->state->finishLocked(std::move(failure));
    }
    // The hook that stops the producer when the reader cancels or drops the
    // stream before the writer finished; it replaces an earlier one. Set
    // after such an end, it runs at once, here.
    void onTermination(std::function<void()> hook) const
    {
        {
            const std::lock_guard lock(m_life->state->mutex);
            if (m_life->state->writerEnded)
                return;
            if (!m_life->state->readerEnded) {
                m_life->state->onTermination = std::move(hook);
                return;
            }
        }
        if (hook)
            hook();
    }
    // Whether the stream has ended, so further writes are dropped.
    [[nodiscard]] bool isTerminated() const
    {
        const std::lock_guard lock(m_life->state->mutex);
        return m_life->state->endedLocked();
    }

private:
    template <class U>
    friend struct StreamPair;
    explicit ThrowingStreamWriter(std::shared_ptr<stream_detail::State<T>> state)
        : m_life(std::make_shared<stream_detail::WriterLife<T>>(std::move(state)))
    {
    }

    std::shared_ptr<stream_detail::WriterLife<T>> m_life;
};

// A new open stream and its writer.
template <class T>
struct StreamPair
{
    ThrowingStream<T> stream;
    ThrowingStreamWriter<T> writer;

    static StreamPair make()
    {
        auto state = std::make_shared<stream_detail::State<T>>();
        return StreamPair{ThrowingStream<T>(state), ThrowingStreamWriter<T>(state)};
    }
};

template <class T>
[[nodiscard]] StreamPair<T> makeStream()
{
    return StreamPair<T>::make();
}

// A stream that ends with the failure before any element.
template <class T>
[[nodiscard]] ThrowingStream<T> failedStream(VoiceFailure failure)
{
    StreamPair<T> pair = makeStream<T>();
    pair.writer.finish(std::move(failure));
    return std::move(pair.stream);
}

using PCMStream = ThrowingStream<PCMBuffer>;
using PCMStreamWriter = ThrowingStreamWriter<PCMBuffer>;

} // namespace vesk::voice
