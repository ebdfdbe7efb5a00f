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
// application quits under a waiting worker) gives `abandoned`, and so does
// one still running once the application is closing: quitting drops the
// host lookups of a transfer in its first steps, which then never ends, and
// the application waits for its pool's workers before it exits.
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
    // Qt 6.4 has no timed wait on a future: look in short steps, short at
    // first since most answers come in a few milliseconds.
    for (unsigned long step = 1; !future.isFinished(); step = qMin(step * 2, 10UL)) {
        if (!QCoreApplication::instance() || QCoreApplication::closingDown())
            return abandoned;
        QThread::msleep(step);
    }
    return future.resultCount() > 0 ? future.result() : abandoned;
}

} // namespace vesk::ai
