#pragma once

// The library window's item table: a QTreeView over LibraryTableModel,
// with its selection kept in step with the application's selectedLibraryItemIDs,
// opening on double click, the right-click menus (ItemMenus) and their
// actions, drops of files and folders, the Delete command and the three
// confirmations, transcription runs and citation copy and export.
//
// Rebuilds: the rows are remade once per turn of the event loop after any
// store change that filteredItems reads (revision, selection, filters,
// search, sort, full-text results); the expansion and the selection
// survive for the ids still listed.
//
// Selection: `tableSelection` holds row ids (items and attachments). A
// change of the table's selection publishes its resolved item ids when
// they differ from the application's; a change of the application's
// selection replaces the table's when it differs from the resolved one.
// Neither runs back.
//
// Confirmations: each pending list shows its dialog while not empty;
// answering or dismissing empties it. The dialog, file choosers, URL
// opener and share picker are hooks, so tests answer them in place.
//
// Main thread.

#include "browser/BrowserTexts.h"
#include "browser/ItemMenus.h"
#include "browser/Transcription.h"
#include "citations/ReferenceProcessor.h"
#include "library/fulltext/FTSIndexService.h"

#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QTreeView>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QMenu;

namespace vesk {

class LibraryWindowLink;
class BrowserImports;
class LibraryStore;
class LibraryTableModel;
class ProgressOverlay;

// The tree with the table's own keyboard and drop handling.
// A full-text hit as its row shows it: "p.12: …the passage…" (page counted
// from 1), the passage alone for a hit off the pages; empty without either.
[[nodiscard]] QString fullTextHitLine(const FTSIndexService::SearchResult &result);

class LibraryTreeView final : public QTreeView
{
    Q_OBJECT
public:
    using QTreeView::QTreeView;
    std::function<void()> onDelete;
    std::function<void(const QMimeData *)> onDrop;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
};

class LibraryTableView final : public QWidget
{
    Q_OBJECT
public:
    // `imports` (may be null: the application state's) must outlive the view.
    explicit LibraryTableView(LibraryWindowLink *appState, BrowserImports *imports = nullptr, QWidget *parent = nullptr);
    ~LibraryTableView() override;

    [[nodiscard]] LibraryTreeView *tree() const { return m_tree; }
    [[nodiscard]] LibraryTableModel *model() const { return m_model; }
    [[nodiscard]] LibraryStore *store() const;

    // Runs a pending rebuild now (tests and the benchmark).
    void flushRebuild();
    [[nodiscard]] int rebuildCount() const { return m_rebuilds; }

    [[nodiscard]] const QSet<QUuid> &tableSelection() const { return m_tableSelection; }
    // Selects these row ids in the table (as a click would).
    void setTableSelection(const QSet<QUuid> &rowIds);

    // The menu a right click on these rows gets, as entries.
    [[nodiscard]] QList<MenuEntry> menuEntriesFor(const QSet<QUuid> &rowIds);
    // The row ids a right click at this row applies to: the selection when
    // the row is in it, else the row alone (none: empty space).
    [[nodiscard]] QSet<QUuid> clickedRowIds(const QModelIndex &index) const;
    void runAction(const MenuAction &action);
    [[nodiscard]] QMenu *makeMenu(const QList<MenuEntry> &entries, QWidget *parent);

    // Opening (double click): every item of the set.
    void openRows(const QSet<QUuid> &rowIds);
    // Opens the item; a full-text hit of the search shown opens at its page
    // with the match found.
    void openItem(const LibraryItem &item);
    // The Delete command.
    void deleteSelection();

    // Drops and the "Import File..." choice.
    QCoro::Task<void> importChosenURLs(QList<QUrl> urls);
    // The "Importing n of N" overlay while a batch of two or more runs.
    [[nodiscard]] ProgressOverlay *importProgress() const;
    QCoro::Task<void> importDroppedURLs(QList<QUrl> urls);
    void handleDrop(const QMimeData *mime);

    [[nodiscard]] const QList<LibraryItem> &itemsPendingTrash() const { return m_pendingTrash; }
    [[nodiscard]] const QList<LibraryItem> &itemsPendingDelete() const { return m_pendingDelete; }
    [[nodiscard]] bool showEmptyBinConfirmation() const { return m_showEmptyBin; }
    [[nodiscard]] std::optional<QUuid> transcribingItemId() const { return m_transcribingItemId; }
    [[nodiscard]] RecordingTranscriptionService &transcriptionService() const { return *m_transcription; }
    void setTranscriptionService(std::unique_ptr<RecordingTranscriptionService> service);
    // The last transcription run's task ends with its final status.
    void startTranscription(const LibraryItem &item);

    // --- hooks --------------------------------------------------------------
    // Shows a confirmation and calls back with whether the destructive
    // button was chosen. Default: a QMessageBox opened window-modal.
    std::function<void(const ConfirmationTexts &, std::function<void(bool)>)> confirm;
    // Chooses files to import (default: a file dialog with name filters).
    std::function<void(std::function<void(QList<QUrl>)>)> chooseImportFiles;
    // Chooses the export file for the proposed name; empty for cancel.
    std::function<void(const QString &proposedName, std::function<void(QString)>)> chooseExportFile;
    // Shows an alert (title, message). Default: a QMessageBox.
    std::function<void(const QString &, const QString &)> showAlert;
    std::function<void(const QUrl &)> openExternalURL;
    std::function<void(const QUrl &)> revealInFileManager;
    std::function<void(const QList<QUrl> &)> share;
    std::function<bool()> transcriptionKeyAvailable = [] { return hasTranscriptionKey(); };

signals:
    void rebuilt();
    void transcriptionFinished(vesk::ProcessingStatus status);
    void importsFinished();

private:
    void scheduleRebuild();
    void rebuild();
    void onTreeSelectionChanged();
    void onAppSelectionChanged();
    void applySelection(const QSet<QUuid> &rowIds);
    void showContextMenu(const QPoint &pos);
    void presentPending();
    void fileIntoSelectedCollection(const LibraryItem &item);
    void addNote();
    void chooseFilesToImport();
    void exportCitations(const QList<LibraryItem> &items, ExportFormat format);
    // The items' references in the style, one per line in the given order,
    // to the clipboard as HTML and plain text once the processor answers.
    void copyFormattedCitations(const QList<LibraryItem> &items, ReferenceStyle style);
    QCoro::Task<void> runTranscriptionTask(Attachment attachment, LibraryItem item);

    QPointer<LibraryWindowLink> m_appState;
    std::unique_ptr<BrowserImports> m_ownImports;
    BrowserImports *m_imports = nullptr;
    LibraryTreeView *m_tree = nullptr;
    LibraryTableModel *m_model = nullptr;
    QTimer m_rebuildTimer;
    int m_rebuilds = 0;
    bool m_waitingForItems = false;
    bool m_applyingSelection = false;
    QSet<QUuid> m_tableSelection;
    QSet<QUuid> m_expanded;
    std::shared_ptr<RecordingTranscriptionService> m_transcription;
    std::optional<QUuid> m_transcribingItemId;
    QList<LibraryItem> m_pendingTrash;
    QList<LibraryItem> m_pendingDelete;
    bool m_showEmptyBin = false;
    bool m_dialogOpen = false;
};

} // namespace vesk
