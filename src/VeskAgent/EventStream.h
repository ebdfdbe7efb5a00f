#pragma once

#include "VeskAgent/RunFailure.h"

#include <QObject>

#include <QCoro/QCoroTask>

#include <coroutine>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace vesk::agent {

// Wakes waiting readers of an event stream.
class StreamNotifier final : public QObject
{
    Q_OBJECT
signals:
    void changed();
};

// The shared buffer between a run (the producer) and its reader.
//
// Unbounded: the producer never waits for the reader. The stream ends
// exactly once: normally, with a failure, or because the reader cancelled
// (then it ends normally at once and later events are dropped). Used on one
// thread: the one the run was started on.
template <class Event>
class StreamChannel final
{
public:
    void push(Event event)
    {
        if (m_ended)
            return;
        m_buffer.push_back(std::move(event));
        wakeReader();
        emit m_notifier.changed();
    }
    void finish(std::optional<RunFailure> failure = std::nullopt)
    {
        if (m_ended)
            return;
        m_ended = true;
        m_failure = std::move(failure);
        wakeReader();
        emit m_notifier.changed();
    }
    // The reader's stop: ends the stream normally and asks the producer to
    // stop at its next check (and to cut short what it is waiting on).
    void cancel()
    {
        if (m_cancelled)
            return;
        m_cancelled = true;
        finish();
        if (m_onCancel) {
            auto hook = std::move(m_onCancel);
            m_onCancel = nullptr;
            hook();
        }
    }
    [[nodiscard]] bool isCancelled() const { return m_cancelled; }
    [[nodiscard]] bool isEnded() const { return m_ended; }
    // The producer's hook, called once by cancel().
    void setOnCancel(std::function<void()> hook) { m_onCancel = std::move(hook); }

    // Resumes a waiting reader from the event loop (never inside the
    // producer's own call), at most once per wait.
    void wakeReader()
    {
        if (!m_reader || m_wakeQueued)
            return;
        m_wakeQueued = true;
        QMetaObject::invokeMethod(
            &m_notifier,
            [this] {
                m_wakeQueued = false;
                const std::coroutine_handle<> reader = m_reader;
                m_reader = {};
                if (reader)
                    reader.resume();
            },
            Qt::QueuedConnection);
    }

    // Awaits "an event or the end".
    struct ReadyAwaiter
    {
        StreamChannel *channel;
        std::coroutine_handle<> self;
        bool await_ready() const noexcept { return !channel->m_buffer.empty() || channel->m_ended; }
        void await_suspend(std::coroutine_handle<> waiting) noexcept
        {
            self = waiting;
            channel->m_reader = waiting;
        }
        void await_resume() noexcept { self = {}; }
        ~ReadyAwaiter()
        {
            // A reader destroyed while waiting must not be resumed later.
            if (self && channel->m_reader == self)
                channel->m_reader = {};
        }
    };

    std::deque<Event> m_buffer;
    std::coroutine_handle<> m_reader;
    bool m_wakeQueued = false;
    bool m_ended = false;
    bool m_cancelled = false;
    std::optional<RunFailure> m_failure;
    std::function<void()> m_onCancel;
    StreamNotifier m_notifier;
};

// The reader's end of a run's events. Move-only; destroying it (or calling
// cancel()) stops the run, as a reader that stops listening should. One
// reader at a time, on the run's thread: a second next() while one waits
// would take its place.
template <class Event>
class EventStream final
{
public:
    EventStream() = default;
    explicit EventStream(std::shared_ptr<StreamChannel<Event>> channel) : m_channel(std::move(channel)) {}
    EventStream(EventStream &&) noexcept = default;
    EventStream &operator=(EventStream &&other) noexcept
    {
        if (this != &other) {
            cancel();
            m_channel = std::move(other.m_channel);
        }
        return *this;
    }
    EventStream(const EventStream &) = delete;
    EventStream &operator=(const EventStream &) = delete;
    ~EventStream() { cancel(); }

    // The next event, waiting for it; none once the stream has ended and
    // every buffered event was read (then see failure()).
    [[nodiscard]] QCoro::Task<std::optional<Event>> next()
    {
        auto channel = m_channel;
        if (!channel)
            co_return std::nullopt;
        while (channel->m_buffer.empty() && !channel->m_ended)
            co_await typename StreamChannel<Event>::ReadyAwaiter{channel.get(), {}};
        co_return takeFrom(*channel);
    }

    // The next buffered event without waiting.
    [[nodiscard]] std::optional<Event> tryNext() { return m_channel ? takeFrom(*m_channel) : std::nullopt; }

    // Every event up to the end, waiting as needed.
    [[nodiscard]] QCoro::Task<std::vector<Event>> collect()
    {
        std::vector<Event> events;
        while (auto event = co_await next())
            events.push_back(std::move(*event));
        co_return events;
    }

    [[nodiscard]] bool isEnded() const { return !m_channel || m_channel->m_ended; }
    [[nodiscard]] bool atEnd() const { return isEnded() && (!m_channel || m_channel->m_buffer.empty()); }
    // The failure the stream ended with; none while running, after a normal
    // end and after a cancellation.
    [[nodiscard]] std::optional<RunFailure> failure() const
    {
        return m_channel ? m_channel->m_failure : std::nullopt;
    }
    void cancel()
    {
        if (m_channel)
            m_channel->cancel();
    }
    // Emits changed() for every event and at the end (for QSignalSpy).
    [[nodiscard]] QObject *notifier() const { return m_channel ? &m_channel->m_notifier : nullptr; }

private:
    static std::optional<Event> takeFrom(StreamChannel<Event> &channel)
    {
        if (channel.m_buffer.empty())
            return std::nullopt;
        Event event = std::move(channel.m_buffer.front());
        channel.m_buffer.pop_front();
        return event;
    }

    std::shared_ptr<StreamChannel<Event>> m_channel;
};

} // namespace vesk::agent
