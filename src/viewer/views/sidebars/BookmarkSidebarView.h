#pragma once

// The outline sidebar: the PDF's table of contents as an indented tree,
// taken afresh each time the sidebar appears. A click on an entry (or its
// menu's "Go to Page") selects it and moves the viewer to its page; a
// chevron folds or unfolds its children, which come back all unfolded.
// Entries that go nowhere show no number and move nowhere.
//
// The tree is drawn as one list of the rows in view, so an outline of
// thousands of entries or dozens of levels costs no more than the rows on
// screen; a label is one run of text (its line breaks as spaces) in at
// most two lines. Main thread.

#include "viewer/BookmarkModel.h"

#include <QAbstractScrollArea>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <optional>
#include <vector>

class QMenu;

namespace vesk {

class DocumentViewModel;
class SidebarEmptyState;

// The rows of the tree: every node whose ancestors are all unfolded.
class OutlineTreeView final : public QAbstractScrollArea
{
    Q_OBJECT
public:
    static constexpr double indentWidth = 14;
    static constexpr double chevronSize = 16;
    static constexpr double leafSpace = 14;
    static constexpr double paddingX = 8;
    static constexpr double paddingY = 3;

    struct Row
    {
        const BookmarkModel *node = nullptr;
        int depth = 0;
        double top = 0;
        double height = 0;
    };

    explicit OutlineTreeView(QWidget *parent = nullptr);
    void setItems(const QList<BookmarkModel> *items);
    [[nodiscard]] const std::vector<Row> &rows() const { return m_rows; }
    [[nodiscard]] std::optional<QUuid> selectedItemId() const { return m_selected; }
    void setSelectedItemId(const std::optional<QUuid> &id);

    // Where a row's parts lie, in viewport coordinates.
    [[nodiscard]] QRectF rowRect(int row) const;
    [[nodiscard]] QRectF chevronRect(int row) const;
    [[nodiscard]] QRectF labelRect(int row) const;
    [[nodiscard]] std::optional<int> rowAt(QPoint viewportPoint) const;
    // The label as drawn: line breaks as spaces, at most two lines.
    [[nodiscard]] QStringList labelLines(int row) const;

    [[nodiscard]] bool isExpanded(const BookmarkModel &node) const { return !m_collapsed.contains(node.id); }
    void toggle(const BookmarkModel &node);
    [[nodiscard]] QMenu *makeContextMenu(int row);

signals:
    void itemActivated(const vesk::BookmarkModel &node);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void rebuildRows();
    void addRows(const BookmarkModel &node, int depth, double &y);
    [[nodiscard]] double labelWidth(int depth) const;

    const QList<BookmarkModel> *m_items = nullptr;
    std::vector<Row> m_rows;
    QSet<QUuid> m_collapsed;
    std::optional<QUuid> m_selected;
    double m_height = 0;
};

class BookmarkSidebarView final : public QWidget
{
    Q_OBJECT
public:
    explicit BookmarkSidebarView(DocumentViewModel *model, QWidget *parent = nullptr);

    [[nodiscard]] const QList<BookmarkModel> &outlineItems() const { return m_items; }
    [[nodiscard]] std::optional<QUuid> selectedItemId() const { return m_tree->selectedItemId(); }
    [[nodiscard]] OutlineTreeView *tree() const { return m_tree; }
    [[nodiscard]] SidebarEmptyState *emptyState() const { return m_empty; }

    // Reads the outline from the tab's PDF; keeps what it has without one.
    void loadOutline();
    // Selects the node and moves the viewer to its page, if it has one.
    void selectItem(const BookmarkModel &node);

private:
    QPointer<DocumentViewModel> m_model;
    QList<BookmarkModel> m_items;
    OutlineTreeView *m_tree;
    SidebarEmptyState *m_empty;
};

} // namespace vesk
