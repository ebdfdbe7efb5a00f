/*
 * Builds one process-wide thread pool on first use and returns it.
 */
#include "platform/core/WorkerPool.h"

#include <QThreadPool>

namespace vesk {

Q_GLOBAL_STATIC(QThreadPool, sharedWorkers)

QThreadPool *workerPool()
{
    return sharedWorkers();
}

} // namespace vesk
