#pragma once

// Carries progress values from a worker to the main thread, keeping only the
// newest. A copy reports every file, thousands a second; the view needs the
// latest one a frame or so, not one queued event and one relayout each.
//
// push (any thread) stores the value and posts one queued call when none is
// on its way. On the main thread that call applies the newest value, or,
// when the last one was applied less than `interval` ago, waits on a timer
// for the rest of it. Values are applied in the order they were pushed
// (later ones replace waiting ones, never the other way round). flush (main
// thread) applies a waiting value at once: call it before the operation's
// result, so the final report always lands and lands first.
//
// Made on the main thread; the worker's callback may keep it alive past the
// receiver: queued calls reach it through a weak reference, and its timer's
// object is deleted on the main thread.

#include <QElapsedTimer>
#include <QMetaObject>
#include <QMutex>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace vesk::backup {

template <class Value>
class CoalescingRelay final : public std::enable_shared_from_this<CoalescingRelay<Value>>
{
    struct Private
    {
    };

public:
    using Apply = std::function<void(const Value &)>;
    static constexpr std::chrono::milliseconds kDefaultInterval{33};

    static std::shared_ptr<CoalescingRelay> create(Apply apply, std::chrono::milliseconds interval = kDefaultInterval)
    {
        auto relay = std::make_shared<CoalescingRelay>(Private{}, std::move(apply), interval);
        QObject::connect(relay->m_timer, &QTimer::timeout, relay->m_context.get(),
                         [weak = std::weak_ptr<CoalescingRelay>(relay)] {
                             if (const auto self = weak.lock())
                                 self->take();
                         });
        return relay;
    }

    CoalescingRelay(Private, Apply apply, std::chrono::milliseconds interval)
        : m_apply(std::move(apply)), m_interval(interval), m_context(new QObject)
    {
        m_timer = new QTimer(m_context.get());
        m_timer->setSingleShot(true);
    }

    ~CoalescingRelay() = default;
    CoalescingRelay(const CoalescingRelay &) = delete;
    CoalescingRelay &operator=(const CoalescingRelay &) = delete;

    void push(Value value)
    {
        bool post = false;
        {
            const QMutexLocker lock(&m_mutex);
            m_latest = std::move(value);
            post = !m_posted;
            m_posted = true;
        }
        if (post)
            QMetaObject::invokeMethod(
                m_context.get(),
                [weak = this->weak_from_this()] {
                    if (const auto self = weak.lock())
                        self->arrived();
                },
                Qt::QueuedConnection);
    }

    void flush()
    {
        m_timer->stop();
        take();
    }

private:
    struct DeleteLater
    {
        void operator()(QObject *object) const { object->deleteLater(); }
    };

    void arrived()
    {
        if (m_timer->isActive())
            return;
        const auto since = std::chrono::milliseconds(m_sinceApply.isValid() ? m_sinceApply.elapsed() : m_interval.count());
        if (since >= m_interval)
            take();
        else
            m_timer->start(m_interval - since);
    }

    void take()
    {
        std::optional<Value> value;
        {
            const QMutexLocker lock(&m_mutex);
            value.swap(m_latest);
            m_posted = false;
        }
        if (!value)
            return;
        m_sinceApply.start();
        if (m_apply)
            m_apply(*value);
    }

    Apply m_apply;
    const std::chrono::milliseconds m_interval;
    std::unique_ptr<QObject, DeleteLater> m_context;
    QTimer *m_timer = nullptr;
    QElapsedTimer m_sinceApply;
    QMutex m_mutex;
    std::optional<Value> m_latest;
    bool m_posted = false;
};

} // namespace vesk::backup
