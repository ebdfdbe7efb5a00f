#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <QFuture>
#include <QFutureWatcher>
#include <QThread>

namespace vesk::ai {

// Waits for a future that another thread completes, for the synchronous
// calls of the credential layer (keyring reads and writes, the code
// assistant's token exchange).
//
// On the application's main thread it runs a local event loop that leaves
// out user input until the future is done: the window keeps painting and
// timers and network replies keep running, but no click starts new work
// in the middle of the call. Any other thread simply blocks; the work runs
// on its own thread, so the blocked one is never needed to finish it.
//
// A future that ends without a result (its work was dropped, as when the
// application quits under a waiting worker) gives `abandoned`.
template <class T>
[[nodiscard]] T waitForResult(QFuture<T> future, T abandoned = T{})
{
    auto *app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread() && !future.isFinished()) {
        QEventLoop loop;
        QFutureWatcher<T> watcher;
        QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
        watcher.setFuture(future);
        if (!future.isFinished())
            loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    future.waitForFinished();
    return future.resultCount() > 0 ? future.result() : abandoned;
}

} // namespace vesk::ai
