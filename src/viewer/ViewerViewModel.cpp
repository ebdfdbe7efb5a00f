#include "viewer/ViewerViewModel.h"

#include "app/common/VeskStyle.h"
#include "platform/pdf/PDFDocument.h"
#include "viewer/DocumentViewModel.h"
#include "viewer/VeskloreDocument.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QElapsedTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

namespace vesk {

ViewerViewModel::ViewerViewModel(DocumentViewModel *parent) : QObject(parent), m_parent(parent) {}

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

void ViewerViewModel::setCurrentSearchIndex(int index) { assign(m_currentSearchIndex, index); }

QString ViewerViewModel::searchStatusText() const
{
    if (m_searchResults.isEmpty())
        return {};
    return QStringLiteral("%1 of %2").arg(m_currentSearchIndex + 1).arg(m_searchResults.size());
}

QString ViewerViewModel::zoomPercentText() const
{
    const double percent = std::trunc(zoomLevel() * 100.0);
    return QString::number(std::isfinite(percent) ? qint64(percent) : 0) + QLatin1Char('%');
}

std::optional<pdf::PDFSelection> ViewerViewModel::currentSearchSelection() const
{
    if (m_currentSearchIndex < 0 || m_currentSearchIndex >= m_searchResults.size())
        return std::nullopt;
    pdf::PDFSelection selection = m_searchResults.at(m_currentSearchIndex);
    selection.color = style::currentSearchResultColor();
    return selection;
}

void ViewerViewModel::goToPage(int index)
{
    const std::shared_ptr<pdf::PDFDocument> document = pdfDocument();
    if (!document || index < 0 || index >= document->pageCount())
        return;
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
    const int entry = m_pageHistory.takeLast();
    emit changed();
    const std::shared_ptr<pdf::PDFDocument> document = pdfDocument();
    if (document && entry >= 0 && entry < document->pageCount())
        setCurrentPageIndex(entry);
}

void ViewerViewModel::cancelRunningSearch()
{
    m_generation->fetch_add(1);
    m_runningSearch = 0;
}

QCoro::Task<void> ViewerViewModel::search(QString query)
{
    const QString trimmed = query.trimmed();
    const std::shared_ptr<pdf::PDFDocument> document = pdfDocument();
    if (trimmed.isEmpty() || !document) {
        clearSearch();
        co_return;
    }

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
    // model: batches reach it through a queued call that checks it still
    // exists on the main thread.
    const QPointer<ViewerViewModel> self(this);
    const std::shared_ptr<std::atomic<quint64>> counter = m_generation;
    QCoreApplication *mainContext = QCoreApplication::instance();
    QFuture<pdf::PDFFindResult> finding = QtConcurrent::run([document, trimmed, counter, generation, self,
                                                             mainContext]() {
        std::vector<pdf::PDFSelection> batch;
        qsizetype delivered = 0;
        QElapsedTimer sinceLastBatch;
        sinceLastBatch.start();
        const auto flush = [&] {
            if (batch.empty() || !mainContext)
                return;
            const qsizetype offset = delivered;
            delivered += qsizetype(batch.size());
            QMetaObject::invokeMethod(
                mainContext,
                [self, generation, offset, matches = std::move(batch)]() mutable {
                    if (self)
                        self->receiveBatch(generation, offset, std::move(matches));
                },
                Qt::QueuedConnection);
            batch.clear();
            sinceLastBatch.restart();
        };
        pdf::PDFFindOptions options;
        options.caseSensitivity = Qt::CaseInsensitive;
        options.isCancelled = [&counter, generation] { return counter->load() != generation; };
        options.onMatch = [&](const pdf::PDFSelection &match) {
            batch.push_back(match);
            if (qsizetype(batch.size()) >= batchMatches || sinceLastBatch.elapsed() >= batchIntervalMs)
                flush();
        };
        return document->findString(trimmed, options);
    });
    const pdf::PDFFindResult result = co_await finding;
    if (!self || self->m_runningSearch != generation)
        co_return; // overtaken or cleared: its matches are not listed

    ViewerViewModel *viewer = self.data();
    viewer->m_runningSearch = 0;
    // The batches normally add up to the list already; the complete list
    // wins where they do not.
    if (viewer->m_searchResults.size() != qsizetype(result.matches.size()))
        viewer->assign(viewer->m_searchResults, QList<pdf::PDFSelection>(result.matches.begin(), result.matches.end()));
    viewer->assign(viewer->m_currentSearchIndex, 0);
    viewer->assign(viewer->m_isSearching, false);
    viewer->syncSearchState();
    if (!viewer->m_searchResults.isEmpty()) {
        if (const std::optional<int> page = viewer->m_searchResults.first().firstPage())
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
        m_searchResults.reserve(offset + qsizetype(batch.size()));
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
    assign(m_currentSearchIndex, (m_currentSearchIndex - 1 + count) % count);
    showCurrentSearchResult();
    syncSearchState();
}

void ViewerViewModel::clearSearch()
{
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
