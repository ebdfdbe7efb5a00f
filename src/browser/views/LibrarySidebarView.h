#pragma once

// The library window's left column: "MY LIBRARY" with the system rows, the
// Collections/Tags switch and, below it, the collection tree or the tag
// tree, each in its own scroll area with an area menu.
//
// State: the sidebar owns the mode, the open collections and tag nodes and
// the sheet triggers; the tree areas are rebuilt from the store on every
// revision while that state survives. On each rebuild of the tags area
// (and each switch to Tags) every parent tag node is opened again. Rows
// keep only their drag and pulse state and die with each rebuild; their
// delayed calls are guarded by the row. Main thread only.

#include "browser/DelayedCalls.h"
#include "browser/SidebarModel.h"
#include "browser/TagNode.h"

#include "ui/ViewEnumerations.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QDialog>
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace vesk {

namespace sidebar_view {
struct TagLine;
}
class LibraryWindowLink;
class LibraryStore;

class LibrarySidebarView final : public QWidget
{
    Q_OBJECT

public:
    // Asked for a new name: gives nothing for "Cancel".
    using RenamePrompt = std::function<std::optional<QString>(QWidget *parent, const QString &title,
                                                              const QString &current)>;
    // Asked to confirm a destructive action.
    using ConfirmPrompt = std::function<bool(QWidget *parent, const QString &title, const QString &message,
                                             const QString &confirmLabel)>;
    // Indexes the listed item ids; the default goes to the application's
    // full-text index.
    using Indexer = std::function<QCoro::Task<void>(QStringList ids)>;
    using FolderPrompt = std::function<std::optional<QString>(QWidget *parent)>;

    explicit LibrarySidebarView(LibraryWindowLink *appState, QWidget *parent = nullptr, DelayedCalls *delays = nullptr);
    ~LibrarySidebarView() override;

    [[nodiscard]] LibrarySidebarMode sidebarMode() const { return m_mode; }
    void setSidebarMode(LibrarySidebarMode mode);
    [[nodiscard]] const QSet<QUuid> &expandedCollections() const { return m_expandedCollections; }
    [[nodiscard]] const QSet<QUuid> &expandedTagNodes() const { return m_expandedTagNodes; }
    void toggleCollection(const QUuid &id);
    void toggleTagNode(const QUuid &id);
    void expandCollection(const QUuid &id);

    // Sheet triggers; each opens its window-modal sheet.
    void showNewCollection();
    void showNewSmartCollection();
    void showNewTag();
    void showNewSubcollection(const PDFCollection &parent);
    void editSmartCollection(const PDFCollection &collection);
    void showEmptyBinConfirmation();
    [[nodiscard]] QDialog *currentSheet() const { return m_sheet; }

    // Row actions (the rows and menus call these).
    void selectSystemCollection(const QUuid &id);
    void selectCollection(const QUuid &id);
    void selectTagNode(const TagNode &node);
    void runCommand(const sidebar::MenuItem &item, const std::optional<PDFCollection> &collection,
                    const std::optional<TagNode> &node);
    // Adds the items a dropped text names; false when nothing was taken.
    bool dropText(const PDFCollection &collection, const QString &text);
    // What a drag of items entering (true) or leaving (false) a collection
    // row does: the highlight and the delayed open. False when the row
    // takes no drops (smart) or is not shown.
    bool setDragOver(const QUuid &collectionId, bool over);
    // Whether the row shows the drop highlight or the pulse.
    [[nodiscard]] bool showsDropHighlight(const QUuid &collectionId) const;
    [[nodiscard]] bool showsPulse(const QUuid &collectionId) const;
    void mergeAllDuplicates();
    void removeDuplicates(const PDFCollection &collection);
    void indexAllContent(const PDFCollection &collection);
    [[nodiscard]] bool isIndexing(const QUuid &collectionId) const { return m_indexRuns.isRunning(collectionId); }
    void importFolderAsCollection();

    void setRenamePrompt(RenamePrompt prompt) { m_renamePrompt = std::move(prompt); }
    void setConfirmPrompt(ConfirmPrompt prompt) { m_confirmPrompt = std::move(prompt); }
    void setIndexer(Indexer indexer) { m_indexer = std::move(indexer); }
    void setFolderPrompt(FolderPrompt prompt) { m_folderPrompt = std::move(prompt); }

    [[nodiscard]] bool hasIndexService() const;
    [[nodiscard]] DelayedCalls &delays() { return *m_delays; }
    [[nodiscard]] LibraryStore *store() const;
    [[nodiscard]] LibraryWindowLink *appState() const { return m_appState; }
    [[nodiscard]] const std::vector<TagNode> &tagForest() const { return m_forest; }
    // The full paths of the tag lines shown, top to bottom.
    [[nodiscard]] QStringList shownTagPaths() const;

    // Rebuilds both tree areas and the system rows from the store.
    void rebuild();

signals:
    void sheetOpened(QDialog *sheet);

protected:
    void changeEvent(QEvent *event) override;

private:
    void rebuildSystemRows();
    void rebuildCollections();
    // With `openParents`, the tags are counted afresh: at once when the
    // store still holds its counts, else off the main thread while the lines
    // shown keep the previous counts.
    void rebuildTags(bool openParents);
    void countTags();
    void showTagForest(std::vector<TagNode> forest);
    void addCollectionRows(QVBoxLayout *column, const PDFCollection &collection, int depth, QSet<QUuid> &path);
    // Appends the shown lines of the node and returns its total count.
    qint64 addTagLines(std::vector<sidebar_view::TagLine> &lines, const TagNode &node, int depth);
    void openSheet(QDialog *sheet);
    void updateModeButtons();
    void repaintRows();
    QCoro::Task<void> runIndex(QUuid collectionId, QStringList ids);
    QCoro::Task<void> runFolderImport(QString path);

    LibraryWindowLink *m_appState;
    std::unique_ptr<TimerDelayedCalls> m_ownDelays;
    DelayedCalls *m_delays;
    LibrarySidebarMode m_mode = LibrarySidebarMode::collections;
    QSet<QUuid> m_expandedCollections;
    QSet<QUuid> m_expandedTagNodes;
    std::vector<TagNode> m_forest;
    sidebar::IndexRuns m_indexRuns;
    QPointer<QDialog> m_sheet;
    bool m_collectionsStale = false;
    bool m_tagsStale = false;
    // The store counting the tags for this view, and whether another count
    // was asked for meanwhile; the serial names the count that is wanted.
    QPointer<LibraryStore> m_tagCounting;
    bool m_tagCountsAgain = false;
    quint64 m_tagCountSerial = 0;
    RenamePrompt m_renamePrompt;
    ConfirmPrompt m_confirmPrompt;
    Indexer m_indexer;
    FolderPrompt m_folderPrompt;

    QWidget *m_systemRows = nullptr;
    QToolButton *m_modeButtons[2] = {nullptr, nullptr};
    QStackedWidget *m_stack = nullptr;
    QScrollArea *m_collectionsArea = nullptr;
    QScrollArea *m_tagsArea = nullptr;
};

} // namespace vesk
