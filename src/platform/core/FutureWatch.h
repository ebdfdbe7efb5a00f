#pragma once

// Continuing on a context object once a future has finished, through a
// QFutureWatcher. Not QFuture::then(context, …): under Qt 6.4 attaching
// such a continuation to a future that has just finished can hang.

#include <QFuture>
#include <QFutureWatcher>
#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <type_traits>
#include <utility>

namespace vesk {

// Calls `continuation` on `context`'s thread once `future` has finished:
// with its result (none for QFuture<void>). Not called when `context` is
// gone first (or null), nor when the future was cancelled or ended with an
// exception, as a continuation of QFuture::then would not be. Never called
// inside this call. Any thread.
template <class T, class F>
void whenFinished(const QFuture<T> &future, QObject *context, F &&continuation)
{
    if (!context)
        return;
    auto watch = [future, context, continuation = std::forward<F>(continuation)]() mutable {
        // A child of the context: it goes, unanswered, when the context goes.
        auto *watcher = new QFutureWatcher<T>(context);
        QObject::connect(watcher, &QFutureWatcherBase::finished, context,
                         [watcher, continuation = std::move(continuation)]() mutable {
                             watcher->deleteLater();
                             const QFuture<T> done = watcher->future();
                             if (done.isCanceled()) // cancelled, or an exception
                                 return;
                             if constexpr (std::is_void_v<T>)
                                 continuation();
                             else
                                 continuation(done.result());
                         });
        watcher->setFuture(future);
    };
    if (QThread::currentThread() == context->thread())
        watch();
    else // the watcher must live on the context's thread
        QMetaObject::invokeMethod(context, std::move(watch), Qt::QueuedConnection);
}

} // namespace vesk
