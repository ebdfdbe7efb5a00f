#pragma once

class QThreadPool;

namespace vesk {

// The pool our blocking jobs run on (QtConcurrent::run(workerPool(), …)),
// never QThreadPool::globalInstance(): Qt's raster engine splits every
// large fill and image blend over the global pool and makes the GUI
// thread wait for it, so a paint would queue behind a slow job of ours
// whenever that pool is full. Safe to call from any thread.
QThreadPool *workerPool();

} // namespace vesk
