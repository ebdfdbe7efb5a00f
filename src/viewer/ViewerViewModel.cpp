/*
 * Moves a tab between pages and finds text without holding up the main thread. Page, zoom and
 * display mode live in the parent's view state, while the query, matches, current index and page
 * history are kept here. A search fills the list through receiveBatch(), and its last step copies
 * the result out with syncSearchState() and opens the first match through goToPage(). Two numbers
 * guard this: the shared m_generation tells a worker to stop, and m_runningSearch, used only on
 * the main thread, decides which results are still accepted.
 */
#include "viewer/ViewerViewModel.h"

#include "ui/VeskStyle.h"
#include "platform/core/WorkerPool.h"
#include "platform/pdf/PDFDocument.h"
#include "viewer/DocumentViewModel.h"
#include "viewer/VeskloreDocument.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

namespace vesk {

ViewerViewModel::ViewerViewModel(DocumentViewModel *parent) : QObject(parent), m_parent(parent) {}

// Does not wait for the worker. The worker shares ownership of the counter, so it can still read
// the new value after this model is gone.
ViewerViewModel::~ViewerViewModel() { m_generation->fetch_add(1); }

DocumentViewModel *ViewerViewModel::parentModel() const { return m_parent.data(); }

DocumentState *ViewerViewModel::parentState() const { return m_parent ? m_parent->state() : nullptr; }

std::shared_ptr<pdf::PDFDocument> ViewerViewModel::pdfDocument() const
{
    VeskloreDocument *document = m_parent ? m_parent->document() : nullptr;
    return document ? document->pdfDocument() : nullptr;
}

int ViewerViewModel::currentPageIndex() const
{
    const DocumentState *state = parentState();
    return state ? state->currentPageIndex() : 0;
}

// Writes straight to the view state, with no range check here and no history entry; goToPage()
// adds both.
void ViewerViewModel::setCurrentPageIndex(int index)
{
    if (DocumentState *state = parentState())
        state->setCurrentPageIndex(index);
}

double ViewerViewModel::zoomLevel() const
{
    const DocumentState *state = parentState();
    return state ? state->zoomLevel() : 1.0;
}

void ViewerViewModel::setZoomLevel(double zoom)
{
    if (DocumentState *state = parentState())
        state->setZoomLevel(zoom);
}

void ViewerViewModel::setDisplayMode(PDFDisplayMode mode)
{
    if (DocumentState *state = parentState())
        state->setDisplayMode(mode);
}

// Stores any index unchecked; currentSearchSelection() and showCurrentSearchResult() test the
// range. The page and the view state stay as they are until the caller also calls
// showCurrentSearchResult() and syncSearchState().
void ViewerViewModel::setCurrentSearchIndex(int index) { assign(m_currentSearchIndex, index); }

QString ViewerViewModel::searchStatusText() const
{
    if (m_searchResults.isEmpty())
        return {};
    return QStringLiteral("%1 of %2").arg(m_currentSearchIndex + 1).arg(m_searchResults.size());
}

QString ViewerViewModel::zoomPercentText() const
{
    // A zoom of 1.259 shows as 125%. An infinite or NaN zoom shows as 0%, because converting such
    // a value to an integer is undefined.
    const double percent = std::trunc(zoomLevel() * 100.0);
    return QString::number(std::isfinite(percent) ? qint64(percent) : 0) + QLatin1Char('%');
}

std::optional<pdf::PDFSelection> ViewerViewModel::currentSearchSelection() const
{
    if (m_currentSearchIndex < 0 || m_currentSearchIndex >= m_searchResults.size())
        return std::nullopt;
    // A copy, so the highlight colour does not end up in the stored match.
    pdf::PDFSelection selection = m_searchResults.at(m_currentSearchIndex);
    selection.color = style::currentSearchResultColor();
    return selection;
}

void ViewerViewModel::goToPage(int index)
{
    const std::shared_ptr<pdf::PDFDocument> document = pdfDocument();
    if (!document || index < 0 || index >= document->pageCount())
        return;
    // Read before the move, which overwrites it in the view state.
    const int left = currentPageIndex();
    setCurrentPageIndex(index);
    if (left == index)
        return;
    m_pageHistory.append(left);
    while (m_pageHistory.size() > maxHistory)
        m_pageHistory.removeFirst();
    emit changed();
}

void ViewerViewModel::navigateBack()
{
    if (m_pageHistory.isEmpty())
        return;
    // The entry is removed before it is checked, so a page that no longer exists uses up one step
    // back. The move bypasses goToPage(), which would record the page being left and make repeated
    // calls swing between two pages. After visiting 2, 7 and 4 the history is [2, 7]; going back
    // opens 7 and leaves [2].
    const int entry = m_pageHistory.takeLast();
    emit changed();
    const std::shared_ptr<pdf::PDFDocument> document = pdfDocument();
    if (document && entry >= 0 && entry < document->pageCount())
        setCurrentPageIndex(entry);
}

void ViewerViewModel::cancelRunningSearch()
{
    // The new generation stops the worker; the zero below makes receiveBatch() drop batches
    // already queued on the main thread.
    m_generation->fetch_add(1);
    m_runningSearch = 0;
}

QCoro::Task<void> ViewerViewModel::search(QString query)
{
    const QString trimmed = query.trimmed();
    std::shared_ptr<pdf::PDFDocument> document = pdfDocument();
    if (trimmed.isEmpty() || !document) {
        clearSearch();
        co_return;
    }

    // fetch_add returns the old value, so adding 1 gives the number just stored. The first search
    // gets 1, which leaves 0 free to mean that none is running.
    const quint64 generation = m_generation->fetch_add(1) + 1;
    m_runningSearch = generation;
    if (trimmed != m_searchQuery) {
        // The earlier query's matches would be listed under this one.
        assign(m_searchResults, {});
        assign(m_currentSearchIndex, 0);
    }
    assign(m_searchQuery, trimmed);
    assign(m_isSearching, true);

    // The worker holds the document and the generation counter, never this
    // model: batches reach it through queued calls on the application
    // object (which outlives every model) that check it still exists. The
    // matches travel only in batches, so the main thread never copies or
    // frees the whole list at once; the worker hands back the last partial
    // batch and the total.
    struct Outcome
    {
        qsizetype total = 0;
        std::vector<pdf::PDFSelection> remainder;
    };
    const QPointer<ViewerViewModel> self(this);
    const std::shared_ptr<std::atomic<quint64>> counter = m_generation;
    QCoreApplication *mainContext = QCoreApplication::instance();
    // Moved, not copied: this frame resumes on the main thread, and a tab
    // closed meanwhile must not leave the document's last reference here.
    QFuture<Outcome> finding =
        QtConcurrent::run(workerPool(), [document = std::move(document), trimmed, counter, generation, self,
                                                  mainContext]() {
        Outcome outcome;
        std::vector<pdf::PDFSelection> batch;
        qsizetype delivered = 0;
        QElapsedTimer sinceLastBatch;
        sinceLastBatch.start();
        pdf::PDFFindOptions options;
        options.caseSensitivity = Qt::CaseInsensitive;
        options.isCancelled = [&counter, generation] { return counter->load() != generation; };
        options.onMatch = [&](const pdf::PDFSelection &match) {
            batch.push_back(match);
            ++outcome.total;
            // The time limit is tested only when a match arrives, so matches found before a long
            // stretch without any wait for the next match or for the remainder.
            if (!mainContext ||
                (qsizetype(batch.size()) < batchMatches && sinceLastBatch.elapsed() < batchIntervalMs))
                return;
            // Counts the matches sent in earlier batches, which is the position in the list where
            // this batch belongs.
            const qsizetype offset = delivered;
            delivered += qsizetype(batch.size());
            QMetaObject::invokeMethod(
                mainContext,
                [self, generation, offset, matches = std::move(batch)]() mutable {
                    if (self)
                        self->receiveBatch(generation, offset, std::move(matches));
                },
                Qt::QueuedConnection);
            // A moved-from vector has unspecified contents, so it is emptied before reuse.
            batch.clear();
            sinceLastBatch.restart();
        };
        // The layer's own list of every match is dropped here, on the worker.
        (void)document->findString(trimmed, options);
        outcome.remainder = std::move(batch);
        return outcome;
    });
    Outcome outcome = co_await finding;
    if (!self || self->m_runningSearch != generation)
        co_return; // overtaken or cleared: its matches are not listed

    // With 600 matches sent in two batches of 256, the remainder holds 88 and this is 512: the
    // list length needed before the remainder fits.
    const qsizetype beforeRemainder = outcome.total - qsizetype(outcome.remainder.size());
    // A find that ends before this coroutine first waits leaves its batches
    // queued behind it: let the event loop deliver them first.
    for (int turn = 0; turn < 100 && self && self->m_runningSearch == generation &&
                       self->m_searchResults.size() < beforeRemainder;
         ++turn) {
        QCoro::Task<> delivered = QCoro::sleepFor(std::chrono::milliseconds(0));
        co_await delivered;
    }
    // Checked again because the event loop ran during the waits, and may have deleted the model or
    // started another search.
    if (!self || self->m_runningSearch != generation)
        co_return;
    ViewerViewModel *viewer = self.data();
    // Must come before the two resets below, since receiveBatch() refuses everything once
    // m_runningSearch is 0 or m_isSearching is false.
    if (!outcome.remainder.empty())
        viewer->receiveBatch(generation, beforeRemainder, std::move(outcome.remainder));
    viewer->m_runningSearch = 0;
    // The user may have stepped through a partial list while the search ran.
    viewer->assign(viewer->m_currentSearchIndex, 0);
    viewer->assign(viewer->m_isSearching, false);
    viewer->syncSearchState();
    if (!viewer->m_searchResults.isEmpty()) {
        // Read-only: the list is shared with the view state now, and a
        // writable access would copy all of it.
        if (const std::optional<int> page = viewer->m_searchResults.constFirst().firstPage())
            viewer->goToPage(*page);
    }
}

void ViewerViewModel::receiveBatch(quint64 generation, qsizetype offset, std::vector<pdf::PDFSelection> batch)
{
    if (generation != m_runningSearch || !m_isSearching)
        return;
    if (offset == 0) {
        m_searchResults = QList<pdf::PDFSelection>(std::make_move_iterator(batch.begin()),
                                                   std::make_move_iterator(batch.end()));
    } else if (offset == m_searchResults.size()) {
        // With 256 matches listed, a batch at offset 256 is appended, while one at 512 is dropped
        // because it would leave a gap.
        for (pdf::PDFSelection &match : batch)
            m_searchResults.append(std::move(match));
    } else {
        return;
    }
    emit changed();
}

void ViewerViewModel::nextSearchResult()
{
    if (m_searchResults.isEmpty())
        return;
    const int count = int(m_searchResults.size());
    assign(m_currentSearchIndex, (m_currentSearchIndex + 1) % count);
    showCurrentSearchResult();
    syncSearchState();
}

void ViewerViewModel::previousSearchResult()
{
    if (m_searchResults.isEmpty())
        return;
    const int count = int(m_searchResults.size());
    // Adding count keeps the left side from going negative, as C++ would then give a negative
    // remainder. From index 0 of 5 matches: (0 - 1 + 5) % 5 = 4, the last one.
    assign(m_currentSearchIndex, (m_currentSearchIndex - 1 + count) % count);
    showCurrentSearchResult();
    syncSearchState();
}

void ViewerViewModel::clearSearch()
{
    // Cancelling comes first, so no queued batch can refill the list cleared below.
    cancelRunningSearch();
    assign(m_searchQuery, QString());
    assign(m_searchResults, {});
    assign(m_currentSearchIndex, 0);
    assign(m_isSearching, false);
    syncSearchState();
}

void ViewerViewModel::showCurrentSearchResult()
{
    if (m_currentSearchIndex < 0 || m_currentSearchIndex >= m_searchResults.size() || !pdfDocument())
        return;
    if (const std::optional<int> page = m_searchResults.at(m_currentSearchIndex).firstPage())
        goToPage(*page);
}

// Incoming batches change only this model's list. The view state receives it here, when a search
// ends, is stepped through or is cleared.
void ViewerViewModel::syncSearchState()
{
    DocumentState *state = parentState();
    if (!state)
        return;
    state->setSearchQuery(m_searchQuery);
    state->setSearchResults(m_searchResults);
    state->setCurrentSearchIndex(m_currentSearchIndex);
}

} // namespace vesk
