#pragma once

// Navigation and find of one PDF tab: the page back-history, the find
// state, and the page, zoom and display mode forwarded to the tab's view
// state. Made by DocumentViewModel::viewer() with the model as parent; holds
// it weakly. Without a parent the forwarded values read as page 0 and zoom
// 1.0 and writes are ignored.
//
// Find states: idle (no query, no matches, not searching) -> searching
// (query set, isSearching) -> showing matches (current index 0, then
// stepped). search() with an empty query, or clearSearch(), returns to idle.
//
// The find runs PDFDocument::findString on a worker of the global thread
// pool and hands the matches to the main thread in batches as they come;
// the last step publishes the complete list. Every search takes a new
// generation: starting another search or clearing cancels the running find
// (it stops at the next page) and drops whatever it still delivers, so the
// matches listed always belong to the query shown. A new query clears the
// earlier query's matches at once.
//
// Main thread only, apart from the worker, which touches nothing here.

#include "viewer/DocumentState.h"

#include <QCoro/QCoroTask>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

namespace vesk {

namespace pdf {
class PDFDocument;
}

class DocumentViewModel;

class ViewerViewModel final : public QObject
{
    Q_OBJECT
public:
    static constexpr double minZoom = 0.1;
    static constexpr double maxZoom = 10.0;
    static constexpr double zoomStep = 0.25;
    static constexpr int maxHistory = 50;
    // A batch goes to the main thread once it holds this many matches or
    // this much time has passed since the last one.
    static constexpr int batchMatches = 256;
    static constexpr int batchIntervalMs = 50;

    // `parent` owns this model (QObject parent) and is held weakly.
    explicit ViewerViewModel(DocumentViewModel *parent);
    // Cancels a running find.
    ~ViewerViewModel() override;

    [[nodiscard]] DocumentViewModel *parentModel() const;
    // The parent's loaded PDF; none without a parent, document or PDF.
    [[nodiscard]] std::shared_ptr<pdf::PDFDocument> pdfDocument() const;

    [[nodiscard]] int currentPageIndex() const;
    void setCurrentPageIndex(int index);
    [[nodiscard]] double zoomLevel() const;
    void setZoomLevel(double zoom);
    void setDisplayMode(PDFDisplayMode mode);

    [[nodiscard]] const QString &searchQuery() const { return m_searchQuery; }
    [[nodiscard]] const QList<pdf::PDFSelection> &searchResults() const { return m_searchResults; }
    [[nodiscard]] int currentSearchIndex() const { return m_currentSearchIndex; }
    // The find sidebar picks a match.
    void setCurrentSearchIndex(int index);
    [[nodiscard]] bool isSearching() const { return m_isSearching; }
    // Pages left by goToPage, oldest first; at most 50.
    [[nodiscard]] const QList<int> &pageHistory() const { return m_pageHistory; }

    // "" without matches, else "<current + 1> of <count>".
    [[nodiscard]] QString searchStatusText() const;
    // The zoom times 100 truncated, then "%".
    [[nodiscard]] QString zoomPercentText() const;
    // The current match in the search highlight colour; none when the
    // index is past the matches.
    [[nodiscard]] std::optional<pdf::PDFSelection> currentSearchSelection() const;

    // Moves to an existing page and records the page left (a move to the
    // current page records nothing).
    void goToPage(int index);
    // Returns to the page recorded last, without recording; an entry past
    // the document's end is dropped without a move.
    void navigateBack();
    // Finds every match of the trimmed query, letter case ignored, and
    // goes to the first match's page. Completes when this search has
    // published or has been overtaken.
    QCoro::Task<void> search(QString query);
    // Step the current match, wrapping around, and show its page.
    void nextSearchResult();
    void previousSearchResult();
    void clearSearch();
    void showCurrentSearchResult();
    // Copies query, matches and current index into the view state.
    void syncSearchState();

signals:
    void changed();

private:
    template<typename T> void assign(T &field, const T &value)
    {
        if (field == value)
            return;
        field = value;
        emit changed();
    }
    [[nodiscard]] DocumentState *parentState() const;
    // The worker's batches; dropped unless they belong to the running
    // search and continue what is listed.
    void receiveBatch(quint64 generation, qsizetype offset, std::vector<pdf::PDFSelection> batch);
    void cancelRunningSearch();

    QPointer<DocumentViewModel> m_parent;
    QString m_searchQuery;
    QList<pdf::PDFSelection> m_searchResults;
    int m_currentSearchIndex = 0;
    bool m_isSearching = false;
    QList<int> m_pageHistory;

    // Bumped by every search and clear; the worker stops when it changes.
    std::shared_ptr<std::atomic<quint64>> m_generation = std::make_shared<std::atomic<quint64>>(0);
    quint64 m_runningSearch = 0; // 0: none
};

} // namespace vesk
