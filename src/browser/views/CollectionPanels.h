#pragma once

// The detail pane's collection panels: the statistics panel, the notes
// panel, and LibraryCollectionSidebarPanel, which picks one of them or the
// quiz-card panel by the detail tab. The statistics and notes panels are
// made afresh whenever what they show changes; the notes panel reloads on a
// change of collection, tag or store revision while it is shown. The
// quiz-card panel stays while its tab does (it reloads by itself on a change
// of collection or tag, not on a search) and only takes the new title.
// Main thread.

#include "browser/CollectionNotes.h"
#include "library/model/LibraryItem.h"
#include "quiz/views/CollectionPanelFrame.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace vesk {

class LibraryWindowLink;

class CollectionMetadataPanelView final : public QWidget
{
    Q_OBJECT
public:
    CollectionMetadataPanelView(LibraryWindowLink *appState, const QString &title, const QList<LibraryItem> &items,
                                QWidget *parent = nullptr);
    [[nodiscard]] CollectionPanelHeader *header() const { return m_header; }
    // The statistic rows as shown: label and value, in order.
    [[nodiscard]] QList<QPair<QString, QString>> statistics() const { return m_stats; }
    // The breakdown rows: label and count; empty without the section.
    [[nodiscard]] QList<QPair<QString, int>> breakdown() const { return m_breakdown; }
    [[nodiscard]] CollectionPanelEmptyState *emptyState() const { return m_empty; }

private:
    CollectionPanelHeader *m_header = nullptr;
    CollectionPanelEmptyState *m_empty = nullptr;
    QList<QPair<QString, QString>> m_stats;
    QList<QPair<QString, int>> m_breakdown;
};

class CollectionNotesPanelView final : public QWidget
{
    Q_OBJECT
public:
    CollectionNotesPanelView(LibraryWindowLink *appState, const QString &title, const QList<LibraryItem> &items,
                             QWidget *parent = nullptr);
    void loadNotes();
    [[nodiscard]] const QList<CollectionNoteRow> &noteRows() const { return m_rows; }
    [[nodiscard]] CollectionPanelHeader *header() const { return m_header; }
    [[nodiscard]] CollectionPanelEmptyState *emptyState() const { return m_empty; }
    // What a click on a row does.
    void selectRow(int index);

private:
    void rebuildContent();
    QPointer<LibraryWindowLink> m_appState;
    QString m_title;
    QList<LibraryItem> m_items;
    QList<CollectionNoteRow> m_rows;
    QVBoxLayout *m_layout = nullptr;
    CollectionPanelHeader *m_header = nullptr;
    CollectionPanelEmptyState *m_empty = nullptr;
    QWidget *m_content = nullptr;
};

class LibraryCollectionSidebarPanel final : public QWidget
{
    Q_OBJECT
public:
    explicit LibraryCollectionSidebarPanel(LibraryWindowLink *appState, QWidget *parent = nullptr);
    // The panel shown now (none under the chat tab or without a tab).
    [[nodiscard]] QWidget *panel() const { return m_panel; }
    void rebuild();

private:
    QPointer<LibraryWindowLink> m_appState;
    QVBoxLayout *m_layout = nullptr;
    QPointer<QWidget> m_panel;
};

} // namespace vesk
