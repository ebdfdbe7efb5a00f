#pragma once

// The library window's inspector of one item. What it shows follows the
// application state's library detail tab: "metadata" shows a pill tab bar
// (Info, Reference) over a scrolling column; "notes" the item's notes;
// anything else nothing.
//   Info: the cover (the item's cover card, or a placeholder card with the
//   item's symbol and title), one editor per select property (chips and a
//   "+" menu for multi-select, a pop-up menu for single-select), the
//   collections that hold the item and the primary file's facts.
//   Reference: the reference editor (ReferenceMetadataView), or "No
//   reference data" with "Add" for an item without a record.
//
// State: the chosen tab (kept across items), the notes model (built when
// the notes tab shows first, and for every new item), the item's stored
// cover (asked of the store for every item handed in, read off the main
// thread: the placeholder shows until it comes) and the cover it generated
// for a web page without one, once the read found none. A generated cover
// is shown only for the item it was made for; the store gets it either way.
//
// The host hands the store's fresh copy of the item after every store
// change (setItem); the same id keeps the Reference tab's edit state.
// Main thread; the writes block on the catalogue.

#include "ui/ViewEnumerations.h"
#include "library/model/LibraryItem.h"

#include <QByteArray>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QScrollArea;
class QStackedLayout;
class QToolButton;
class QVBoxLayout;

namespace vesk {

class LibraryWindowLink;
class LibraryStore;
class NotePanelView;
class NotesViewModel;
class ReferenceMetadataView;

class LibraryItemInspector final : public QWidget
{
    Q_OBJECT
public:
    LibraryItemInspector(const LibraryItem &item, LibraryWindowLink *appState, QWidget *parent = nullptr);
    ~LibraryItemInspector() override;

    // By value: a store signal may hand another copy while this runs.
    void setItem(LibraryItem item);
    [[nodiscard]] const LibraryItem &item() const { return m_item; }

    [[nodiscard]] MetadataInspectorTab metadataTab() const { return m_tab; }
    void setMetadataTab(MetadataInspectorTab tab);

    // What is on screen now.
    enum class Shown { nothing, metadata, notes };
    [[nodiscard]] Shown shown() const { return m_shown; }
    [[nodiscard]] NotesViewModel *notesVM() const { return m_notesVM.get(); }
    [[nodiscard]] NotePanelView *notePanel() const { return m_notePanel; }
    [[nodiscard]] ReferenceMetadataView *referenceView() const { return m_reference; }
    [[nodiscard]] QPushButton *addReferenceButton() const { return m_addReference; }
    // The cover bytes shown (none: the placeholder card).
    [[nodiscard]] std::optional<QByteArray> shownCover() const;
    [[nodiscard]] bool showsCoverImage() const;
    // Whether the store has answered the read of the shown item's cover.
    [[nodiscard]] bool coverReadAnswered() const { return m_storedCoverFor == m_item.id; }
    // The Info tab's property editors by property name, and the section titles.
    [[nodiscard]] QStringList propertyEditorNames() const { return m_editorNames; }
    [[nodiscard]] QStringList infoSectionTitles() const { return m_sectionTitles; }
    // The single-select menu of a property; the "+" button of a multi-select one.
    [[nodiscard]] QToolButton *singleSelectButton(const QString &propertyName) const;
    [[nodiscard]] QToolButton *addOptionButton(const QString &propertyName) const;
    // Chip texts of a multi-select property, in order.
    [[nodiscard]] QStringList chipNames(const QString &propertyName) const;
    // Collection names listed ("None" when none).
    [[nodiscard]] QStringList collectionNames() const { return m_collectionNames; }
    // (label, value) of the File rows.
    [[nodiscard]] QList<QPair<QString, QString>> fileRows() const { return m_fileRows; }

    // "Add": stores a "document" record of the title and author while the
    // item has none.
    void createEmptyMetadata();
    // A chip's "Remove".
    void removeOption(const QUuid &propertyId, const QUuid &optionId);
    // A single-select menu's choice; none is "None".
    void chooseSingleSelect(const QUuid &propertyId, const std::optional<QUuid> &optionId);

protected:
    void showEvent(QShowEvent *event) override;

private:
    [[nodiscard]] LibraryStore *store() const;
    void evaluate();
    void rebuildColumn();
    QWidget *buildInfo(QWidget *parent);
    QWidget *buildReference(QWidget *parent);
    QWidget *buildPropertyEditor(const struct PropertyDefinition &property, QWidget *parent);
    void setupNotesViewModel();
    void loadGeneratedCover();
    // Asks the store for the item's cover; its answer replaces the last.
    void readStoredCover();
    void updateTabBar();

    LibraryItem m_item;
    QPointer<LibraryWindowLink> m_appState;
    std::shared_ptr<NotesViewModel> m_notesVM; // shared with a tab of the item
    MetadataInspectorTab m_tab = MetadataInspectorTab::info;
    std::optional<QByteArray> m_storedCover;
    std::optional<QUuid> m_storedCoverFor; // the item whose read has answered
    quint64 m_coverReadSerial = 0;        // of the read last asked for
    std::optional<QByteArray> m_generatedCover;
    std::optional<QUuid> m_generatedFor;
    std::optional<QUuid> m_coverRunningFor;
    std::optional<LibraryDetailTab> m_lastDetailTab;
    bool m_firstEvaluation = true;
    bool m_inRebuild = false;
    bool m_rebuildPending = false;
    Shown m_shown = Shown::nothing;

    QStackedLayout *m_pages = nullptr;
    QWidget *m_empty = nullptr;
    QWidget *m_metadataPage = nullptr;
    QWidget *m_tabBar = nullptr;
    QList<QToolButton *> m_tabButtons;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_column = nullptr;
    QWidget *m_cover = nullptr;
    NotePanelView *m_notePanel = nullptr;
    ReferenceMetadataView *m_reference = nullptr;
    QPushButton *m_addReference = nullptr;
    QStringList m_editorNames;
    QStringList m_sectionTitles;
    QStringList m_collectionNames;
    QList<QPair<QString, QString>> m_fileRows;
    QHash<QString, QToolButton *> m_singleSelects;
    QHash<QString, QToolButton *> m_addButtons;
    QHash<QString, QStringList> m_chips;
};

} // namespace vesk
