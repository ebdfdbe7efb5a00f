#pragma once

// MarkdownOutlineSidebarView: the left sidebar of a Markdown tab, with two
// tabs. Outline: the headings of the tab's current text (as the preview
// renders them), indented by level; a click posts the heading's position
// and line for the tab's own document (MarkdownOutlineNotices). Typing
// never waits on the outline: the text is read again once typing pauses
// (kOutlineDelayMs), parsed on a worker (one parse at a time; a text
// changed meanwhile is read again when it ends), and only the rows whose
// heading changed are replaced, so the scroll position stays. The rows are
// items of a list view, painted only while visible; Tab reaches them
// (arrows move, Return opens) and a click leaves the focus in the editor.
// A click reads a pending text first, on the main thread, so its line is
// current.
// Collection: for every collection (not smart) the tab's item belongs to,
// the other items in it; a click opens the item. Rebuilt from the model
// and the store whenever either changes. Main thread.
//
// A tab switch is eased in and out over 0.2 s: the selection slides from
// the old tab button to the new one while the new pane fades in. The pane
// itself is swapped at once, so what it shows never waits on the
// animation.

#include "documents/MarkdownPreviewRenderer.h"
#include "library/model/LibraryItem.h"
#include "library/model/LibraryItemList.h"
#include "library/model/PDFCollection.h"
#include "library/support/RawValue.h"

#include <QPointer>
#include <QWidget>

class QGraphicsOpacityEffect;
class QListView;
class QTimer;
class QToolButton;
class QVariantAnimation;

namespace vesk {

class DocumentViewModel;
class LibraryStore;
class MarkdownOutlineRows;
class SegmentSelection;

enum class MarkdownSidebarTab { outline, collection };
[[nodiscard]] QString toRawValue(MarkdownSidebarTab tab);
template<> [[nodiscard]] std::optional<MarkdownSidebarTab> fromRawValue<MarkdownSidebarTab>(const QString &raw);
template<> [[nodiscard]] QList<MarkdownSidebarTab> allCases<MarkdownSidebarTab>();

// Outline clicks, named by the document they belong to: only that
// document's viewer follows one. Main thread.
class MarkdownOutlineNotices final : public QObject
{
    Q_OBJECT
public:
    [[nodiscard]] static MarkdownOutlineNotices &shared();
    // The `index`-th heading (0-based, in text order), starting at `line`
    // (1-based) of the text.
    void postHeading(const DocumentViewModel *model, int index, int line) { emit headingClicked(model, index, line); }

signals:
    void headingClicked(const vesk::DocumentViewModel *model, int index, int line);

private:
    MarkdownOutlineNotices() = default;
};

struct MarkdownCollectionGroup
{
    PDFCollection collection;
    QList<LibraryItem> items;
};

class MarkdownOutlineSidebarView final : public QWidget
{
    Q_OBJECT
public:
    explicit MarkdownOutlineSidebarView(DocumentViewModel *model, QWidget *parent = nullptr);

    // The item's collections that are not smart, in its order; empty
    // without an item.
    [[nodiscard]] static QList<PDFCollection> itemCollections(const std::optional<LibraryItem> &item);
    // One group per collection above: every other item of `allItems` in it,
    // by title (localized, case ignored, ties in store order).
    [[nodiscard]] static QList<MarkdownCollectionGroup> collectionGroups(const std::optional<LibraryItem> &item,
                                                                          const LibraryItemList &allItems);
    [[nodiscard]] QList<PDFCollection> itemCollections() const;
    [[nodiscard]] QList<MarkdownCollectionGroup> collectionGroups() const;

    [[nodiscard]] MarkdownSidebarTab activeTab() const { return m_activeTab; }
    void setActiveTab(MarkdownSidebarTab tab);
    // Rebuilds the shown pane.
    void rebuild();
    static constexpr int kOutlineDelayMs = 150;
    // The pause after the last change before the text is read again.
    void setOutlineDelay(int milliseconds);
    // Reads a text change still waiting for the pause or for its parse,
    // now, on the main thread.
    void flushPendingText();
    // The outline's rows (a heading's title, level in Qt::UserRole, its
    // 0-based position among all headings in Qt::UserRole + 1); none while
    // another pane shows.
    [[nodiscard]] QListView *outlineList() const;
    // Posts the heading of outline row `row`, as a click on it does.
    void activateRow(int row);

    static constexpr int kTabAnimationMs = 200;
    // 0 switches tabs without animating (tests drive the animation through
    // tabAnimation() instead, or turn it off).
    void setTabAnimationDuration(int milliseconds);
    // Progress 0 -> 1 of the running switch, ease-in-out.
    [[nodiscard]] QVariantAnimation *tabAnimation() const;
    // The rounded fill behind the active tab button.
    [[nodiscard]] QWidget *selectionIndicator() const;

signals:
    // After each read of the text, whether or not its headings changed.
    void outlineRead();

private:
    void styleTabButtons();
    void modelChanged();
    [[nodiscard]] QToolButton *activeButton() const;
    QWidget *makeEmptyState(const QString &symbol, const QString &title, const QString &hint);
    QWidget *makeOutlinePane();
    QWidget *makeCollectionPane();
    void showPane(QWidget *pane, const QString &kind);
    // Starts a parse of the model's text on a worker, or marks one to
    // follow the parse already running.
    void readTextLater();
    void applyHeadings(const QString &text, QList<MarkdownHeading> headings);

    QPointer<DocumentViewModel> m_model;
    MarkdownSidebarTab m_activeTab = MarkdownSidebarTab::outline;
    QToolButton *m_tabButtons[2];
    SegmentSelection *m_selection = nullptr;
    QPointer<QGraphicsOpacityEffect> m_paneFade;
    QWidget *m_pane = nullptr;
    QString m_paneKind;      // "outline", "noHeadings" or "collection"
    QString m_collectionKey; // the item's collections the pane shows
    QList<MarkdownHeading> m_headings; // with their current lines
    QString m_parsedText;              // the text m_headings were read from
    QTimer *m_textPause = nullptr;
    MarkdownOutlineRows *m_rows = nullptr;
    quint64 m_readGeneration = 0; // a parse of an older generation is dropped
    bool m_parsing = false;
};

} // namespace vesk
