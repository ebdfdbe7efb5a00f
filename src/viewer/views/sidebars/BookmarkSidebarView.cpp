/*
 * Flattens a bookmark tree into a list of rows, then paints, scrolls and hit-tests that list by
 * hand. rebuildRows stores each row's top and height in content coordinates, and rowRect takes off
 * the scroll position to give the viewport geometry. Rows point into the item list owned by the
 * sidebar view, so that list must be handed to setItems again whenever it is replaced. A click on
 * a label leaves as itemActivated, which the sidebar turns into a selection and a page move; a
 * click on a chevron is handled inside the tree.
 */
#include "viewer/views/sidebars/BookmarkSidebarView.h"

#include "ui/SymbolMap.h"
#include "ui/VeskStyle.h"
#include "ui/controls/Symbols.h"
#include "platform/pdf/PDFDocument.h"
#include "viewer/DocumentViewModel.h"
#include "viewer/VeskloreDocument.h"
#include "viewer/ViewerViewModel.h"
#include "viewer/views/sidebars/SidebarEmptyState.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vesk {

namespace outline_sidebar_detail {

QFont outlineLabelFont() { return style::systemFont(12); }
QFont outlinePageFont() { return style::systemFont(10); }

// Each break or tab becomes exactly one space, so the length stays the same and a CR LF pair
// leaves two spaces.
QString oneRun(const QString &label)
{
    QString text = label;
    for (QChar &c : text)
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar(0x2028) || c == QChar(0x2029)
            || c == QLatin1Char('\t') || c == QChar(0x0B) || c == QChar(0x0C) || c == QChar(0x85))
            c = QLatin1Char(' ');
    return text;
}

// At most two lines; the second elided when the label goes on.
QStringList twoLines(const QString &text, double width)
{
    const QFont font = outlineLabelFont();
    const QFontMetricsF metrics(font);
    // A label that fits skips the costlier text layout below.
    if (metrics.horizontalAdvance(text) <= width)
        return {text};
    QTextLayout layout(text, font);
    QTextOption option;
    // Breaks between words where possible, and inside a word that is too wide for a line of its
    // own.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    QTextLine first = layout.createLine();
    if (first.isValid()) {
        // Deep nesting can bring the width to zero or below, so the layout gets at least one
        // pixel.
        first.setLineWidth(std::max(1.0, width));
        lines << text.mid(first.textStart(), first.textLength()).trimmed();
        // Everything after the first line goes into one elided string, so a third line cannot
        // arise.
        const QString rest = text.mid(first.textStart() + first.textLength());
        if (!rest.isEmpty())
            lines << metrics.elidedText(rest.trimmed(), Qt::ElideRight, std::max(1.0, width));
    }
    layout.endLayout();
    return lines.isEmpty() ? QStringList{QString()} : lines;
}

} // namespace outline_sidebar_detail
using namespace outline_sidebar_detail;

// --- OutlineTreeView ---------------------------------------------------------

OutlineTreeView::OutlineTreeView(QWidget *parent) : QAbstractScrollArea(parent)
{
    setObjectName(QStringLiteral("outlineTree"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(true);
    viewport()->setBackgroundRole(QPalette::Base);
    verticalScrollBar()->setSingleStep(20);
}

// Keeps the pointer, not a copy: the caller owns the list and must not change it while rows point
// into it. Folding and selection are dropped because they refer to entries of the previous list.
void OutlineTreeView::setItems(const QList<BookmarkModel> *items)
{
    m_items = items;
    m_collapsed.clear();
    m_selected.reset();
    rebuildRows();
}

void OutlineTreeView::setSelectedItemId(const std::optional<QUuid> &id)
{
    if (id == m_selected)
        return;
    m_selected = id;
    viewport()->update();
}

double OutlineTreeView::labelWidth(int depth) const
{
    // Padding, indent, chevron, spacing, a gap for the number (up to five
    // digits at 10 points).
    const double number = QFontMetricsF(outlinePageFont()).horizontalAdvance(QStringLiteral("00000"));
    // A viewport 250 wide, depth 2 and a number 30 wide give 250 - 16 - 28 - 16 - 4 - 30 = 156.
    // Very deep rows can go negative; twoLines and labelRect clamp that.
    return viewport()->width() - 2 * paddingX - depth * indentWidth - chevronSize - 2 - 2 - number;
}

// Appends the node and, if it is unfolded, its descendants depth first, with `y` carried through
// the calls as the next free top. Tops therefore ascend without gaps, which the binary searches in
// rowAt and paintEvent depend on.
void OutlineTreeView::addRows(const BookmarkModel &node, int depth, double &y)
{
    const int lines = int(twoLines(oneRun(node.label), labelWidth(depth)).size());
    const double labelHeight = lines * QFontMetricsF(outlineLabelFont()).lineSpacing();
    // Never lower than the chevron: with a line spacing of 15, one line gives 6 + 16 = 22 and two
    // lines give 6 + 30 = 36.
    const double height = 2 * paddingY + std::max(chevronSize, labelHeight);
    m_rows.push_back(Row{&node, depth, y, height});
    y += height;
    if (!isExpanded(node))
        return;
    for (const BookmarkModel &child : node.children)
        addRows(child, depth + 1, y);
}

void OutlineTreeView::rebuildRows()
{
    m_rows.clear();
    double y = 4; // the stack's own padding above
    if (m_items)
        for (const BookmarkModel &node : *m_items)
            addRows(node, 0, y);
    m_height = y + 4;
    verticalScrollBar()->setPageStep(viewport()->height());
    // Three rows of 22 end at 4 + 66 = 70, so the content is 74 high, and in a viewport of 50 the
    // bar runs from 0 to 24. Content that fits gets an empty range.
    verticalScrollBar()->setRange(0, std::max(0, int(std::ceil(m_height)) - viewport()->height()));
    viewport()->update();
}

void OutlineTreeView::toggle(const BookmarkModel &node)
{
    if (node.children.isEmpty())
        return;
    // remove tells whether the node was folded, so one call both tests and unfolds it.
    if (m_collapsed.remove(node.id)) {
        // Unfolded again: every descendant shows unfolded.
        std::vector<const BookmarkModel *> stack{&node};
        while (!stack.empty()) {
            const BookmarkModel *n = stack.back();
            stack.pop_back();
            for (const BookmarkModel &child : n->children) {
                m_collapsed.remove(child.id);
                stack.push_back(&child);
            }
        }
    } else {
        m_collapsed.insert(node.id);
    }
    rebuildRows();
}

// A row out of range gives a null rectangle, which chevronRect and labelRect test for. With the
// bar at 30, a row whose top is 48 lies at 18 in the viewport.
QRectF OutlineTreeView::rowRect(int row) const
{
    if (row < 0 || size_t(row) >= m_rows.size())
        return {};
    const Row &r = m_rows[size_t(row)];
    return QRectF(0, r.top - verticalScrollBar()->value(), viewport()->width(), r.height);
}

QRectF OutlineTreeView::chevronRect(int row) const
{
    const QRectF line = rowRect(row);
    if (line.isNull())
        return {};
    const Row &r = m_rows[size_t(row)];
    const double x = paddingX + r.depth * indentWidth;
    return QRectF(x, line.center().y() - chevronSize / 2, chevronSize, chevronSize);
}

QRectF OutlineTreeView::labelRect(int row) const
{
    const QRectF line = rowRect(row);
    if (line.isNull())
        return {};
    const Row &r = m_rows[size_t(row)];
    // A leaf reserves 14 instead of the chevron's 16, so its label starts two pixels further left
    // than a parent's at the same depth. The label width is the same for both.
    const double lead = r.node->children.isEmpty() ? leafSpace : chevronSize;
    const double x = paddingX + r.depth * indentWidth + lead + 2;
    return QRectF(x, line.top() + paddingY, std::max(0.0, labelWidth(r.depth)), line.height() - 2 * paddingY);
}

QStringList OutlineTreeView::labelLines(int row) const
{
    if (row < 0 || size_t(row) >= m_rows.size())
        return {};
    const Row &r = m_rows[size_t(row)];
    return twoLines(oneRun(r.node->label), labelWidth(r.depth));
}

std::optional<int> OutlineTreeView::rowAt(QPoint viewportPoint) const
{
    const double y = viewportPoint.y() + verticalScrollBar()->value();
    // Finds the first row that starts below the point; the one before it is the candidate. With
    // tops at 4, 26 and 48, y = 30 stops at 48 and yields row 1, while y = 3 lies in the padding
    // above and yields none.
    const auto it = std::upper_bound(m_rows.begin(), m_rows.end(), y,
                                     [](double value, const Row &r) { return value < r.top; });
    if (it == m_rows.begin())
        return std::nullopt;
    const auto &row = *(it - 1);
    // Only the last row can fail this test, as rows have no gaps between them: the point is then
    // in the empty space below the list.
    if (y >= row.top + row.height)
        return std::nullopt;
    return int(it - m_rows.begin()) - 1;
}

void OutlineTreeView::paintEvent(QPaintEvent *)
{
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    const double top = verticalScrollBar()->value();
    const double bottom = top + viewport()->height();
    // Finds the first row starting below the top edge, then steps back one, since the row before
    // it may still be partly in view.
    auto it = std::upper_bound(m_rows.begin(), m_rows.end(), top,
                               [](double value, const Row &r) { return value < r.top; });
    if (it != m_rows.begin())
        --it;
    const double lineSpacing = QFontMetricsF(outlineLabelFont()).lineSpacing();
    for (; it != m_rows.end() && it->top < bottom; ++it) {
        const int row = int(it - m_rows.begin());
        const QRectF line = rowRect(row);
        if (m_selected && it->node->id == *m_selected) {
            QPainterPath path;
            path.addRoundedRect(line.adjusted(4, 0, -4, 0), 4, 4);
            p.fillPath(path, style::accent(0.15));
        }
        if (!it->node->children.isEmpty()) {
            symbols::paint(p, chevronRect(row),
                           isExpanded(*it->node) ? namedSymbol(u"chevron.down") : namedSymbol(u"chevron.right"),
                           style::secondaryText(), 10);
        }
        const QRectF label = labelRect(row);
        p.setFont(outlineLabelFont());
        p.setPen(style::primaryText());
        const QStringList lines = labelLines(row);
        // Centres the block of lines on the row: with a spacing of 15, two lines start 15 above
        // the middle and one line starts 7.5 above it.
        double y = label.center().y() - lines.size() * lineSpacing / 2;
        for (const QString &text : lines) {
            p.drawText(QRectF(label.left(), y, label.width(), lineSpacing), Qt::AlignLeft | Qt::AlignVCenter, text);
            y += lineSpacing;
        }
        const QString number = it->node->pageNumberText();
        if (!number.isEmpty()) {
            p.setFont(outlinePageFont());
            p.setPen(style::tertiaryText());
            // Uses the room labelWidth held back, from the label's right edge to the padding, so a
            // number of up to five digits does not run into the text.
            p.drawText(QRectF(label.right(), line.top(), viewport()->width() - paddingX - label.right(), line.height()),
                       Qt::AlignRight | Qt::AlignVCenter, number);
        }
    }
}

void OutlineTreeView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // A new width can change which labels need two lines, and with that the tops of the rows below
    // them.
    rebuildRows();
}

void OutlineTreeView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const std::optional<int> row = rowAt(event->position().toPoint());
    if (!row)
        return;
    const BookmarkModel &node = *m_rows[size_t(*row)].node;
    // The chevron is tested first, and only for a node with children. On a leaf the same spot
    // counts as part of the row and activates it.
    if (!node.children.isEmpty() && chevronRect(*row).contains(event->position())) {
        // `node` lives in the item list, not in m_rows, so it stays valid while toggle rebuilds
        // the rows; the row number may not.
        toggle(node);
        return;
    }
    emit itemActivated(node);
}

QMenu *OutlineTreeView::makeContextMenu(int row)
{
    // A child of the tree, so it would live as long as the tree; contextMenuEvent sets it to
    // delete itself on closing. An invalid row gives a menu without actions.
    auto *menu = new QMenu(this);
    if (row < 0 || size_t(row) >= m_rows.size())
        return menu;
    // Rows are rebuilt by folding; the menu keeps the node's identity.
    const QUuid id = m_rows[size_t(row)].node->id;
    menu->addAction(symbols::icon(namedSymbol(u"arrow.right.doc.on.clipboard"), palette().color(QPalette::WindowText)),
                    QStringLiteral("Go to Page"), this, [this, id] {
                        // If the node has been folded out of sight since the menu was made, no row
                        // matches and nothing is emitted.
                        for (const Row &r : m_rows)
                            if (r.node->id == id) {
                                emit itemActivated(*r.node);
                                return;
                            }
                    });
    return menu;
}

void OutlineTreeView::contextMenuEvent(QContextMenuEvent *event)
{
    const std::optional<int> row = rowAt(event->pos());
    if (!row)
        return;
    QMenu *menu = makeContextMenu(*row);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

// --- BookmarkSidebarView -----------------------------------------------------

BookmarkSidebarView::BookmarkSidebarView(DocumentViewModel *model, QWidget *parent)
    : QWidget(parent), m_model(model), m_tree(new OutlineTreeView(this)),
      m_empty(new SidebarEmptyState(namedSymbol(u"list.bullet.indent"), QStringLiteral("No Outline"),
                                    QStringLiteral("This document has no table of contents."), this))
{
    setObjectName(QStringLiteral("outlineSidebar"));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_tree);
    column->addWidget(m_empty);
    connect(m_tree, &OutlineTreeView::itemActivated, this, &BookmarkSidebarView::selectItem);
    loadOutline();
}

void BookmarkSidebarView::loadOutline()
{
    VeskloreDocument *document = m_model ? m_model->document() : nullptr;
    const std::shared_ptr<pdf::PDFDocument> pdf = document ? document->pdfDocument() : nullptr;
    if (pdf) {
        // The tree's rows point into the old list until setItems rebuilds them, so nothing that
        // uses the tree may come between these two statements.
        m_items = BookmarkModel::buildTree(*pdf);
        m_tree->setItems(&m_items);
    }
    // Runs without a PDF too, so the placeholder shows whenever there are no items.
    m_tree->setVisible(!m_items.isEmpty());
    m_empty->setVisible(m_items.isEmpty());
}

void BookmarkSidebarView::selectItem(const BookmarkModel &node)
{
    m_tree->setSelectedItemId(node.id);
    // Tests that a page index is present, not its value, so index 0 is a valid target. An entry
    // without one is still highlighted.
    if (m_model && node.pageIndex)
        m_model->viewer()->goToPage(*node.pageIndex);
}

} // namespace vesk
