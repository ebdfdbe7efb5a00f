/*
 * Carries a waiting reader back to its own thread through a QObject living there; the queued call
 * keeps the reader from resuming inside a caller that holds the stream's mutex.
 */
#include "VeskVoice/PCMStream.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>

namespace vesk::voice::stream_detail {

QObject *makeReaderContext()
{
    return new QObject;
}

void resumeOn(QObject *context, std::coroutine_handle<> handle)
{
    QMetaObject::invokeMethod(context, [handle] { handle.resume(); }, Qt::QueuedConnection);
}

void releaseReaderContext(QObject *context)
{
    if (!context)
        return;
    if (context->thread() == QThread::currentThread())
        delete context;
    else
        context->deleteLater();
}

} // namespace vesk::voice::stream_detail
