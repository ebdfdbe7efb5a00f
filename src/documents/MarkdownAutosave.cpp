/*
 * Turns a stream of edits into few disk writes. Each call of schedule() starts its own wait, and
 * run() lets only the latest generation through; flush() enters run() with the current generation,
 * so timed and immediate saves share one path. There the disk is compared first, then the text is
 * written or given up for the file's, and the follow-up is called last.
 */
#include "documents/MarkdownAutosave.h"

#include <QCoreApplication>
#include <QTimer>

namespace vesk {

MarkdownAutosave::MarkdownAutosave(std::shared_ptr<MarkdownDocument> document, QObject *parent, Scheduler scheduler)
    : QObject(parent), m_document(std::move(document)), m_scheduler(std::move(scheduler))
{
    if (!m_scheduler)
        m_scheduler = [](int ms, QObject *context, std::function<void()> call) {
            QTimer::singleShot(ms, context, std::move(call));
        };
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &MarkdownAutosave::flush);
}

MarkdownAutosave::~MarkdownAutosave()
{
    // The tab is closing: the edit of the last half second is not lost.
    flush();
}

void MarkdownAutosave::schedule(const QString &text)
{
    m_pending = text;
    const quint64 generation = ++m_generation;
    m_scheduler(delayMs, this, [this, generation] { run(generation); });
}

void MarkdownAutosave::flush()
{
    if (m_pending)
        run(m_generation);
}

void MarkdownAutosave::run(quint64 generation)
{
    if (generation != m_generation || !m_pending)
        return;
    // Emptying the pending text before the callbacks makes a nested flush() do nothing, and an
    // edit scheduled meanwhile stays pending.
    QString text = *std::exchange(m_pending, std::nullopt);
    if (m_document && !m_document->isReadOnly()) {
        if (const std::optional<QString> outside = m_document->changedOnDisk()) {
            if (!m_question || !m_question(*outside)) {
                m_document->adopt(*outside);
                emit reloaded(*outside);
                if (m_afterSave)
                    m_afterSave(*outside);
                return;
            }
        }
        if (const std::optional<QString> error = m_document->write(text))
            emit failed(*error);
    }
    if (m_afterSave)
        m_afterSave(text);
}

} // namespace vesk
