/*
 * Builds the library sidebar: system rows on top, and below them either the collection tree or the
 * tag tree, chosen by two mode buttons. The store's signals lead to a rebuild or a repaint, while
 * clicks, drops and menu commands write to the store, whose signals bring the result back.
 * Collection rows keep a copy of their collection, but read selection and open state from the
 * store and the sidebar as they paint. A rebuild deletes the row widgets, so handlers that may
 * cause one are queued with later() and capture copies, not the row. The area not on show is
 * marked stale and made when its mode is chosen. Tag counts can arrive later, and a serial number
 * drops answers no longer wanted.
 */
#include "browser/views/LibrarySidebarView.h"

#include "ui/LibraryWindowLink.h"
#include "ui/VeskStyle.h"
#include "ui/controls/Symbols.h"
#include "browser/BrowserImports.h"
#include "browser/views/SidebarSheets.h"
#include "library/fulltext/FTSIndexService.h"
#include "library/model/DuplicateService.h"
#include "library/store/LibraryStore.h"
#include "library/support/LogCategory.h"

#include <QContextMenuEvent>
#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include <utility>

namespace vesk {

namespace sidebar_view {

// Shared by the row widgets and the painted tag lines, so both trees keep the same rhythm.
constexpr int rowHeight = 28;
// How long a drag must rest on a closed collection before it opens.
constexpr int autoExpandMs = 800;
constexpr int pulseMs = 400;

// Row handlers that may rebuild the tree (and so delete the row) run after
// the event that started them has returned.
void later(LibrarySidebarView *sidebar, std::function<void()> call)
{
    // The sidebar is the timer's context object, so a call still queued when the sidebar is
    // destroyed is dropped. That is why some callers can capture a plain sidebar pointer.
    QTimer::singleShot(0, sidebar, std::move(call));
}

// Draws two kinds of icon by name. Names with the icon- prefix come from the image resources, keep
// their own colors and fill the rect, so color and size do not affect them; other names are
// symbols drawn in the given color and size.
void paintIcon(QPainter &p, const QRectF &rect, const QString &icon, const QColor &color, qreal size)
{
    if (icon.startsWith(QLatin1String("icon-"))) {
        const QIcon image(QStringLiteral(":/images/") + icon + QStringLiteral(".png"));
        if (!image.isNull()) {
            image.paint(&p, rect.toAlignedRect());
            return;
        }
    }
    symbols::paint(p, rect, icon, color, size);
}

// The color and size are fixed here so that collection rows and tag lines show the same chevron.
void paintChevron(QPainter &p, const QRectF &rect, bool open)
{
    symbols::paint(p, rect, open ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"),
                   style::secondaryText(), 9);
}

// Turns the menu description into Qt actions, calling itself for submenus with the same run
// handler, so a nested choice arrives at the caller just like a top-level one.
void populate(QMenu *menu, const QList<sidebar::MenuItem> &items, const std::function<void(const sidebar::MenuItem &)> &run)
{
    for (const sidebar::MenuItem &item : items) {
        if (item.isDivider) {
            menu->addSeparator();
            continue;
        }
        // The hex text carries no leading number sign, so it is added here; an item without a tint
        // takes the normal text color.
        const QColor tint = item.tintHex.isEmpty() ? style::primaryText() : QColor(QLatin1Char('#') + item.tintHex);
        const QIcon icon = item.symbol.isEmpty() ? QIcon() : symbols::icon(item.symbol, tint, 16);
        if (item.isSubmenu) {
            // The submenu is a child of the menu and goes away with it, together with the
            // connections made for its actions.
            QMenu *sub = menu->addMenu(icon, item.label);
            populate(sub, item.children, run);
            continue;
        }
        QAction *action = menu->addAction(icon, item.label);
        action->setEnabled(item.enabled);
        // The item is captured by copy because the loop variable refers into a list that callers
        // may pass as a temporary. The handler has to own what it will read when the action fires.
        QObject::connect(action, &QAction::triggered, menu, [run, item] { run(item); });
    }
}

// Takes hex digits without the number sign: 43A047 becomes #43A047. Text that does not parse,
// including an empty one, gives an invalid QColor and falls back to the gray below, so a tag dot
// is painted in any case.
QColor tagColor(const QString &hex)
{
    QColor c(QLatin1Char('#') + hex);
    return c.isValid() ? c : QColor(QStringLiteral("#90A4AE"));
}

// A row of the system section.
class SystemRow final : public QWidget
{
public:
    // Keeps its own copy of the collection, so a change in the store shows up only when
    // rebuildSystemRows() makes a new row. The object name must keep the sidebar_ prefix, by which
    // repaintRows() finds what to repaint.
    SystemRow(LibrarySidebarView *sidebar, PDFCollection collection, QWidget *parent)
        : QWidget(parent), m_sidebar(sidebar), m_collection(std::move(collection))
    {
        setObjectName(QStringLiteral("sidebar_system_") + m_collection.id.toString(QUuid::WithoutBraces));
        setFixedHeight(rowHeight);
        setToolTip(m_collection.name);
        setCursor(Qt::PointingHandCursor);
    }
    // Asked on each paint and not stored, so a selection change needs a repaint and no rebuild. A
    // selected tag or an active document tab takes the highlight away even while the collection id
    // still matches.
    [[nodiscard]] bool isSelected() const
    {
        LibraryStore *store = m_sidebar->store();
        return store && store->selectedCollectionId() == m_collection.id && !store->selectedTagOptionId()
               && m_sidebar->appState()->isLibraryActive();
    }
    const PDFCollection &collection() const { return m_collection; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The highlight is inset from the widget while the whole widget stays clickable.
        const QRectF line = QRectF(rect()).adjusted(10, 2, -10, -2);
        const bool selected = isSelected();
        if (selected) {
            QPainterPath path;
            path.addRoundedRect(line, 6, 6);
            p.fillPath(path, style::primary(0.08));
        }
        paintIcon(p, QRectF(line.left() + 8, line.center().y() - 9, 18, 18), m_collection.icon, style::primaryText(), 14);
        QFont f = font();
        f.setPixelSize(14);
        f.setWeight(selected ? QFont::Medium : QFont::Normal);
        p.setFont(f);
        p.setPen(style::primaryText());
        const QRectF text(line.left() + 32, line.top(), line.width() - 40, line.height());
        p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                   p.fontMetrics().elidedText(m_collection.name, Qt::ElideRight, int(text.width())));
    }
    void mousePressEvent(QMouseEvent *e) override
    {
        // Called directly, without later(): the sidebar answers changes of the selection fields
        // with repaintRows(), which keeps this row.
        if (e->button() == Qt::LeftButton)
            m_sidebar->selectSystemCollection(m_collection.id);
    }
    void contextMenuEvent(QContextMenuEvent *e) override
    {
        LibraryStore *store = m_sidebar->store();
        if (!store)
            return;
        const bool isDup = m_collection.id == PDFCollection::duplicatesId;
        const bool isBin = m_collection.id == PDFCollection::binId;
        // The id is tested first in both flags, so the store is asked for duplicate groups or
        // trashed items just on the row that needs them.
        const auto items = sidebar::systemCollectionMenu(m_collection, isDup && !store->duplicateGroups().isEmpty(),
                                                         isBin && !store->trashedItems().isEmpty());
        if (items.isEmpty())
            return;
        QMenu menu(this);
        QPointer<LibrarySidebarView> sidebar(m_sidebar);
        // The handler gets this copy and a guarded sidebar pointer. By the time the queued command
        // runs, a rebuild may have replaced the row.
        const PDFCollection c = m_collection;
        populate(&menu, items, [sidebar, c](const sidebar::MenuItem &item) {
            if (sidebar)
                later(sidebar, [sidebar, item, c] { sidebar->runCommand(item, c, std::nullopt); });
        });
        menu.exec(e->globalPos());
    }

private:
    LibrarySidebarView *m_sidebar;
    PDFCollection m_collection;
};

// A user collection's row: selection, chevron, menu and drops.
class CollectionRow final : public QWidget
{
public:
    // The depth only sets the indent; the nesting itself is worked out by addCollectionRows(),
    // which puts the rows of all levels into one flat column.
    CollectionRow(LibrarySidebarView *sidebar, PDFCollection collection, int depth, QWidget *parent)
        : QWidget(parent), m_sidebar(sidebar), m_collection(std::move(collection)), m_depth(depth)
    {
        setObjectName(QStringLiteral("sidebar_collection_") + m_collection.id.toString(QUuid::WithoutBraces));
        setFixedHeight(rowHeight);
        setAcceptDrops(true);
        // Steps of 30 degrees at 80 ms make a full turn in 12 ticks, about one second.
        m_spin.setInterval(80);
        connect(&m_spin, &QTimer::timeout, this, [this] {
            // The row ends its own spinner by asking the sidebar on each tick. The last tick still
            // reaches update(), which repaints the row without the arc.
            if (!m_sidebar->isIndexing(m_collection.id))
                m_spin.stop();
            m_angle = (m_angle + 30) % 360;
            update();
        });
        // A row made by a rebuild while its collection is being indexed must start spinning by
        // itself, since startSpinner() was called on the row it replaced.
        if (m_sidebar->isIndexing(m_collection.id))
            m_spin.start();
    }
    ~CollectionRow() override
    {
        // The delayed open is tied to the sidebar and not to the row, so the row has to cancel its
        // own ticket. Zero means that none was scheduled.
        if (m_expandTicket)
            m_sidebar->delays().cancel(m_expandTicket);
    }

    [[nodiscard]] bool isSelected() const
    {
        LibraryStore *store = m_sidebar->store();
        return store && store->selectedCollectionId() == m_collection.id && !store->selectedTagOptionId()
               && m_sidebar->appState()->isLibraryActive();
    }
    [[nodiscard]] bool dropHighlight() const { return m_dropTargeted && !m_collection.isSmart; }
    [[nodiscard]] bool pulse() const { return m_pulse; }
    [[nodiscard]] const PDFCollection &collection() const { return m_collection; }
    // Used both for painting and for the click test, so the two cannot drift apart. In a row 280
    // wide and 28 high it starts at x 236 and y 7.
    [[nodiscard]] QRectF chevronRect() const { return QRectF(width() - 18 - 12 - 14, (height() - 14) / 2.0, 14, 14); }

    // Single entry for the drag state: true on enter, false on leave and on drop. Smart
    // collections are forced to false, so they neither light up nor open.
    void setDropTargeted(bool targeted)
    {
        if (m_collection.isSmart)
            targeted = false;
        m_dropTargeted = targeted;
        // An earlier ticket is cancelled before a new one may be made, so a row has at most one
        // open pending and leaving it in time stops the open.
        if (m_expandTicket) {
            m_sidebar->delays().cancel(m_expandTicket);
            m_expandTicket = 0;
        }
        // Only a closed row with children has something to open; for other rows the drag changes
        // just the highlight.
        if (targeted && !m_collection.subcollections.isEmpty()
            && !m_sidebar->expandedCollections().contains(m_collection.id)) {
            // The sidebar outlives the row; the open still happens after a
            // rebuild replaced this row.
            QPointer<LibrarySidebarView> sidebar(m_sidebar);
            // The id is copied out so that the callback reads nothing from the row.
            const QUuid id = m_collection.id;
            m_expandTicket = m_sidebar->delays().schedule(autoExpandMs, m_sidebar, [sidebar, id] {
                if (sidebar)
                    sidebar->expandCollection(id);
            });
        }
        update();
    }
    void startPulse()
    {
        m_pulse = true;
        update();
        // The context here is this row, unlike the delayed open, because the callback writes the
        // row's own fields.
        m_sidebar->delays().schedule(pulseMs, this, [this] {
            m_pulse = false;
            update();
        });
    }
    // The first tick stops the timer again unless isIndexing() is already true, so the run has to
    // be registered before this is called.
    void startSpinner() { m_spin.start(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF shape = QRectF(rect()).adjusted(12, 1, -12, -1);
        const bool selected = isSelected();
        // The drop highlight takes the place of the selection fill, so the two backgrounds are not
        // mixed while a drag is over the selected row.
        if (dropHighlight()) {
            QPainterPath path;
            path.addRoundedRect(shape, 8, 8);
            p.fillPath(path, style::accent(0.06));
            p.setPen(QPen(style::accent(0.35), 1));
            p.drawPath(path);
        } else if (selected) {
            QPainterPath path;
            path.addRoundedRect(shape, 6, 6);
            p.fillPath(path, style::primary(0.08));
        }
        // Painted over whichever background was chosen above, so a selected row shows the pulse
        // too.
        if (m_pulse) {
            QPainterPath path;
            path.addRoundedRect(shape, 8, 8);
            p.fillPath(path, style::accent(0.22));
        }
        // Left edge of the icon. At depth 2 it is 18 + 36 = 54, and after the icon and its gap the
        // name starts at 77.
        qreal x = 18 + m_depth * 18;
        paintIcon(p, QRectF(x, (height() - 18) / 2.0, 18, 18), sidebar::collectionRowIcon(m_collection.icon),
                  selected ? style::primaryText() : style::secondaryText(), 14);
        x += 18 + 5;
        // The right edge moves inwards as the chevron and the spinner take their room, and the
        // name gets what is left. In a row 280 wide it is 262, then 232 with a chevron, then 214
        // with a spinner as well.
        qreal right = width() - 18;
        if (!m_collection.subcollections.isEmpty()) {
            paintChevron(p, chevronRect(), m_sidebar->expandedCollections().contains(m_collection.id));
            right = chevronRect().left() - 4;
        }
        if (m_sidebar->isIndexing(m_collection.id)) {
            const QRectF spin(right - 14, (height() - 12) / 2.0, 12, 12);
            p.setPen(QPen(style::secondaryText(), 1.6, Qt::SolidLine, Qt::RoundCap));
            // Qt counts arc angles in sixteenths of a degree, counter-clockwise. The minus sign
            // turns the spinner clockwise, and the span of 270 degrees leaves a quarter open so
            // that the turning can be seen.
            p.drawArc(spin, -m_angle * 16, 270 * 16);
            right = spin.left() - 4;
        }
        QFont f = font();
        f.setPixelSize(14);
        f.setWeight(selected ? QFont::Medium : QFont::Normal);
        p.setFont(f);
        p.setPen(style::primaryText());
        // Deep nesting can push the left edge past the right one; the width is then held at zero
        // instead of going negative.
        const QRectF text(x, 0, std::max<qreal>(0, right - x), height());
        p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                   p.fontMetrics().elidedText(m_collection.name.simplified(), Qt::ElideRight, int(text.width())));
    }
    void mousePressEvent(QMouseEvent *e) override
    {
        if (e->button() != Qt::LeftButton)
            return;
        // The chevron area counts only when there are children, that is when a chevron is painted.
        // Without them a click there selects the row like a click elsewhere.
        if (!m_collection.subcollections.isEmpty() && chevronRect().contains(e->position())) {
            const QUuid id = m_collection.id;
            LibrarySidebarView *sidebar = m_sidebar;
            // Toggling rebuilds the tree and deletes this row, so it must wait until the press
            // handler has returned.
            later(sidebar, [sidebar, id] { sidebar->toggleCollection(id); });
            return;
        }
        m_sidebar->selectCollection(m_collection.id);
    }
    void contextMenuEvent(QContextMenuEvent *e) override
    {
        LibraryStore *store = m_sidebar->store();
        if (!store)
            return;
        QMenu menu(this);
        QPointer<LibrarySidebarView> sidebar(m_sidebar);
        // As in the system row, the queued command works on this copy and never reads the row,
        // which may be gone by then.
        const PDFCollection c = m_collection;
        populate(&menu, sidebar::collectionMenu(c, m_sidebar->hasIndexService(), store->topLevelCollections()),
                 [sidebar, c](const sidebar::MenuItem &item) {
                     if (sidebar)
                         later(sidebar, [sidebar, item, c] { sidebar->runCommand(item, c, std::nullopt); });
                 });
        menu.exec(e->globalPos());
    }
    void dragEnterEvent(QDragEnterEvent *e) override
    {
        // Only the presence of text is tested here. Whether its lines name library items is found
        // out in dropText(), so text without an item id is accepted as a drag and then adds
        // nothing.
        if (m_collection.isSmart || !e->mimeData()->hasText()) {
            e->ignore();
            return;
        }
        e->acceptProposedAction();
        setDropTargeted(true);
    }
    void dragMoveEvent(QDragMoveEvent *e) override
    {
        // Qt asks again on each move, so the test of the enter event has to be repeated here or
        // the answer would change while the drag is over the row.
        if (m_collection.isSmart || !e->mimeData()->hasText())
            e->ignore();
        else
            e->acceptProposedAction();
    }
    void dragLeaveEvent(QDragLeaveEvent *) override { setDropTargeted(false); }
    void dropEvent(QDropEvent *e) override
    {
        // A drop arrives instead of a leave event, so the highlight and a pending open have to be
        // cleared here.
        setDropTargeted(false);
        if (m_collection.isSmart || !e->mimeData()->hasText()) {
            e->ignore();
            return;
        }
        e->acceptProposedAction();
        // The add raises the revision, which replaces this row; the sidebar
        // pulses the new one.
        LibrarySidebarView *sidebar = m_sidebar;
        // The collection and the text are copied because the add runs after this event, when
        // neither the row nor the event's mime data may be relied on.
        const PDFCollection c = m_collection;
        const QString text = e->mimeData()->text();
        later(sidebar, [sidebar, c, text] { sidebar->dropText(c, text); });
    }

private:
    // Not owned. Rows live inside the sidebar's own widget tree.
    LibrarySidebarView *m_sidebar;
    PDFCollection m_collection;
    int m_depth;
    bool m_dropTargeted = false;
    bool m_pulse = false;
    // Zero stands for no scheduled open.
    quint64 m_expandTicket = 0;
    QTimer m_spin;
    // Degrees, kept in 0 to 359 by the timer handler.
    int m_angle = 0;
};

// The open tag tree as one widget painting only the lines in view: a
// large tag list costs one widget, not one per tag. Lines point into the
// sidebar's forest, which is replaced only together with this widget.
struct TagLine
{
    // Borrowed from the sidebar's forest and not owned.
    const TagNode *node = nullptr;
    int depth = 0;
    // Filled by addTagLines() with the node's count plus those below it. Painting just reads it,
    // so it does no summing over the tree.
    qint64 total = 0;
    QString color;
};

class TagTreeCanvas final : public QWidget
{
public:
    TagTreeCanvas(LibrarySidebarView *sidebar, std::vector<TagLine> lines, QWidget *parent)
        : QWidget(parent), m_sidebar(sidebar), m_lines(std::move(lines))
    {
        setObjectName(QStringLiteral("sidebar_tag_tree"));
        // The fixed height is what gives the scroll area its range: 100 lines make 2900 pixels,
        // although there is only one widget.
        setFixedHeight(int(m_lines.size()) * pitch);
    }
    // One pixel more than the row, matching the spacing of 1 between the rows of the collection
    // column. Painting, hit testing and the total height have to use this same step.
    static constexpr int pitch = rowHeight + 1;
    [[nodiscard]] QStringList paths() const
    {
        QStringList out;
        for (const TagLine &l : m_lines)
            out << l.node->fullPath;
        return out;
    }
    [[nodiscard]] const std::vector<TagLine> &lines() const { return m_lines; }

protected:
    // A node without an option is a mere path level with no id to compare, so it never shows as
    // selected.
    [[nodiscard]] bool isSelected(const TagNode &node) const
    {
        LibraryStore *store = m_sidebar->store();
        return node.option && store && store->selectedTagOptionId() == node.option->id
               && m_sidebar->appState()->isLibraryActive();
    }
    // Same rect for painting and for clicks, in canvas coordinates, so the line's index is part of
    // the vertical position.
    [[nodiscard]] QRectF chevronRect(int index) const
    {
        return QRectF(width() - 18 - 14, index * pitch + (rowHeight - 14) / 2.0, 14, 14);
    }
    [[nodiscard]] int lineAt(const QPointF &pos) const
    {
        const int index = int(pos.y()) / pitch;
        return index >= 0 && index < int(m_lines.size()) ? index : -1;
    }
    void paintEvent(QPaintEvent *e) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const int first = std::max(0, e->rect().top() / pitch);
        const int last = std::min(int(m_lines.size()) - 1, e->rect().bottom() / pitch);
        QFont nameFont = font();
        nameFont.setPixelSize(14);
        QFont countFont = font();
        countFont.setPixelSize(12);
        countFont.setWeight(QFont::Medium);
        for (int i = first; i <= last; ++i) {
            const TagLine &line = m_lines[size_t(i)];
            const TagNode &node = *line.node;
            const qreal top = i * pitch;
            const bool selected = isSelected(node);
            if (selected) {
                QPainterPath path;
                path.addRoundedRect(QRectF(12, top + 1, width() - 24, rowHeight - 2), 6, 6);
                p.fillPath(path, style::primary(0.08));
            }
            // Tags indent by 16 per level, from the same left edge of 18 as collections.
            qreal x = 18 + line.depth * 16;
            QPainterPath dot;
            dot.addRoundedRect(QRectF(x, top + (rowHeight - 11) / 2.0, 11, 11), 3, 3);
            p.fillPath(dot, tagColor(line.color));
            x += 11 + 8;
            // Room is taken from the right: the chevron first, then the count, and the name is
            // elided into the rest.
            qreal right = width() - 18;
            if (!node.children.empty()) {
                paintChevron(p, chevronRect(i), m_sidebar->expandedTagNodes().contains(node.id));
                right = chevronRect(i).left() - 4;
            }
            // A total of zero is not drawn, and the name then keeps that room.
            if (line.total >= 1) {
                p.setFont(countFont);
                p.setPen(style::secondaryText());
                const QString n = QString::number(line.total);
                // Measured with the count font set just above. The name font has to be set again
                // before the name is measured and drawn.
                const qreal w = p.fontMetrics().horizontalAdvance(n);
                p.drawText(QRectF(right - w, top, w, rowHeight), Qt::AlignVCenter | Qt::AlignRight, n);
                right -= w + 6;
            }
            nameFont.setWeight(selected ? QFont::Medium : QFont::Normal);
            p.setFont(nameFont);
            p.setPen(style::primaryText());
            const QRectF text(x, top, std::max<qreal>(0, right - x), rowHeight);
            p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                       p.fontMetrics().elidedText(node.name.simplified(), Qt::ElideRight, int(text.width())));
        }
    }
    void mousePressEvent(QMouseEvent *e) override
    {
        const int i = lineAt(e->position());
        if (e->button() != Qt::LeftButton || i < 0)
            return;
        // This reference ends with the next rebuild, so the queued calls below capture the id and
        // not the node.
        const TagNode &node = *m_lines[size_t(i)].node;
        LibrarySidebarView *sidebar = m_sidebar;
        const QUuid id = node.id;
        const bool hasChildren = !node.children.empty();
        if (hasChildren && chevronRect(i).contains(e->position())) {
            later(sidebar, [sidebar, id] { sidebar->toggleTagNode(id); });
            return;
        }
        // A real tag is selected. A path level has nothing to select, so a click anywhere on its
        // line opens or closes it, as the chevron does.
        if (node.option)
            m_sidebar->selectTagNode(node);
        else if (hasChildren)
            later(sidebar, [sidebar, id] { sidebar->toggleTagNode(id); });
    }
    void contextMenuEvent(QContextMenuEvent *e) override
    {
        const int i = lineAt(e->pos());
        if (i < 0) {
            e->ignore(); // the area's own menu
            return;
        }
        // The command outlives the line, so it gets its own copy of the node. The children are
        // dropped because runCommand() reads the option alone.
        TagNode node = *m_lines[size_t(i)].node;
        node.children.clear();
        const auto items = sidebar::tagMenu(node);
        if (items.isEmpty())
            return;
        QMenu menu(this);
        QPointer<LibrarySidebarView> sidebar(m_sidebar);
        populate(&menu, items, [sidebar, node](const sidebar::MenuItem &item) {
            if (sidebar)
                later(sidebar, [sidebar, item, node] { sidebar->runCommand(item, std::nullopt, node); });
        });
        menu.exec(e->globalPos());
    }

private:
    LibrarySidebarView *m_sidebar;
    std::vector<TagLine> m_lines;
};

// The content of a tree area; its empty part opens the area menu.
class AreaContent final : public QWidget
{
public:
    // The menu handler is passed in, so both areas share this class. Right-clicks get here
    // directly, or from a child that ignores them, as the tag canvas does outside its lines.
    AreaContent(std::function<void(const QPoint &)> menu, QWidget *parent) : QWidget(parent), m_menu(std::move(menu))
    {
        setAutoFillBackground(false);
    }

protected:
    void contextMenuEvent(QContextMenuEvent *e) override { m_menu(e->globalPos()); }

private:
    std::function<void(const QPoint &)> m_menu;
};

// Painted, so no style sheet of the window changes its look.
class SectionHeader final : public QWidget
{
public:
    SectionHeader(const QString &title, QWidget *parent) : QWidget(parent), m_title(title)
    {
        setObjectName(QStringLiteral("sidebar_header"));
        setFixedHeight(30);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        QFont f = font();
        f.setPixelSize(11);
        f.setBold(true);
        f.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
        p.setFont(f);
        p.setPen(style::primary(0.55));
        p.drawText(QRectF(20, 10, width() - 32, height() - 12), Qt::AlignLeft | Qt::AlignVCenter, m_title);
    }

private:
    QString m_title;
};

// Constructing the layout with the widget installs it there, so the widget owns it and callers
// must not delete it. Margins are zero because the rows paint their own insets.
QVBoxLayout *column(QWidget *w, int spacing)
{
    auto *c = new QVBoxLayout(w);
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(spacing);
    return c;
}

// Asks before a destructive step and returns true only for the confirming button.
bool defaultConfirm(QWidget *parent, const QString &title, const QString &message, const QString &confirmLabel)
{
    QMessageBox box(QMessageBox::Warning, title, title, QMessageBox::NoButton, parent);
    box.setInformativeText(message);
    QPushButton *ok = box.addButton(confirmLabel, QMessageBox::DestructiveRole);
    QPushButton *cancel = box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    // Cancel is both the default and the escape button, so neither Enter nor Escape alone starts
    // the deletion.
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    box.exec();
    // With custom buttons the result of exec() is an opaque value, so the clicked button itself is
    // compared.
    return box.clickedButton() == ok;
}

} // namespace sidebar_view

using namespace sidebar_view;

LibrarySidebarView::LibrarySidebarView(LibraryWindowLink *appState, QWidget *parent, DelayedCalls *delays)
    : QWidget(parent), m_appState(appState)
{
    // Without delays from the caller the sidebar makes and owns timer-based ones. Delays passed in
    // stay the caller's and have to live as long as the sidebar uses them.
    if (!delays) {
        m_ownDelays = std::make_unique<TimerDelayedCalls>();
        delays = m_ownDelays.get();
    }
    m_delays = delays;
    // The prompts are kept as callable members, so runCommand() and the folder import ask through
    // them without knowing which dialog answers.
    m_renamePrompt = [](QWidget *p, const QString &title, const QString &current) {
        return RenameAlert::run(p, title, current);
    };
    m_confirmPrompt = defaultConfirm;
    m_folderPrompt = [](QWidget *p) -> std::optional<QString> {
        QFileDialog dialog(p, QStringLiteral("Select a folder to import as a collection"));
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Import"));
        // Cancelling and accepting without a selection both come out as no folder, so the caller
        // has one case to test.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        return dialog.selectedFiles().constFirst();
    };

    setObjectName(QStringLiteral("vesk_library_sidebar"));
    setFixedWidth(280);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, style::windowBackground());
    setPalette(pal);

    QVBoxLayout *main = column(this, 0);
    main->addWidget(new SectionHeader(QStringLiteral("MY LIBRARY"), this));
    m_systemRows = new QWidget(this);
    column(m_systemRows, 0);
    main->addWidget(m_systemRows);
    main->addSpacing(14);

    auto *switchRow = new QWidget(this);
    switchRow->setObjectName(QStringLiteral("sidebar_mode_switch"));
    auto *switchLayout = new QHBoxLayout(switchRow);
    switchLayout->setContentsMargins(14, 0, 14, 6);
    switchLayout->setSpacing(2);
    // updateModeButtons() pairs the same order with m_modeButtons by index, so both arrays have to
    // be changed together.
    const LibrarySidebarMode modes[2] = {LibrarySidebarMode::collections, LibrarySidebarMode::tags};
    for (int i = 0; i < 2; ++i) {
        auto *b = new QToolButton(switchRow);
        b->setText(title(modes[i]));
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        b->setCheckable(true);
        b->setAutoRaise(true);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        b->setObjectName(QStringLiteral("sidebar_mode_") + toRawValue(modes[i]));
        // A copy for the lambda, since the array and the index are gone when the button is
        // clicked.
        const LibrarySidebarMode mode = modes[i];
        connect(b, &QToolButton::clicked, this, [this, mode] { setSidebarMode(mode); });
        switchLayout->addWidget(b, 1);
        m_modeButtons[i] = b;
    }
    main->addWidget(switchRow);

    m_stack = new QStackedWidget(this);
    // The loop works on the addresses of the two members, so it sets the members themselves. The
    // collections area is added first and is thus the page the stack shows at the start.
    for (QScrollArea **area : {&m_collectionsArea, &m_tagsArea}) {
        *area = new QScrollArea(m_stack);
        (*area)->setWidgetResizable(true);
        (*area)->setFrameShape(QFrame::NoFrame);
        (*area)->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        (*area)->viewport()->setAutoFillBackground(false);
        m_stack->addWidget(*area);
    }
    m_collectionsArea->setObjectName(QStringLiteral("sidebar_collections_area"));
    m_tagsArea->setObjectName(QStringLiteral("sidebar_tags_area"));
    main->addWidget(m_stack, 1);

    if (LibraryStore *s = store()) {
        // Once per burst of writes, not once per write.
        connect(s, &LibraryStore::listsChanged, this, &LibrarySidebarView::rebuild);
        // Hidden ids change which system rows exist, so they need a rebuild. Rows look up the
        // selection as they paint, so for the selection fields a repaint is enough and the scroll
        // position is not touched.
        connect(s, &LibraryStore::changed, this, [this](LibraryStore::Field field) {
            if (field == LibraryStore::Field::hiddenSystemCollectionIds)
                rebuild();
            else if (field == LibraryStore::Field::selectedCollectionId
                     || field == LibraryStore::Field::selectedTagOptionId)
                repaintRows();
        });
    }
    if (m_appState) {
        // The highlight also depends on isLibraryActive(), so a tab change has to repaint the rows
        // although the selection fields stay the same.
        connect(m_appState, &LibraryWindowLink::activeTabChanged, this, &LibrarySidebarView::repaintRows);
        connect(m_appState, &LibraryWindowLink::ftsIndexServiceChanged, this, [this] { update(); });
    }
    // Both calls use the buttons and scroll areas made above, so they have to come last.
    updateModeButtons();
    rebuild();
}

LibrarySidebarView::~LibrarySidebarView() = default;

// Null without an app state. The methods here ask again on use and return early on null.
LibraryStore *LibrarySidebarView::store() const
{
    return m_appState ? m_appState->libraryItemStore() : nullptr;
}

// An indexer function set on the sidebar counts as a service too; runIndex() takes it before the
// app state's one.
bool LibrarySidebarView::hasIndexService() const
{
    return (m_appState && m_appState->ftsIndexService()) || m_indexer;
}

// The mode is stored before anything else because updateModeButtons() and a later rebuild() read
// it.
void LibrarySidebarView::setSidebarMode(LibrarySidebarMode mode)
{
    if (m_mode == mode)
        return;
    m_mode = mode;
    updateModeButtons();
    m_stack->setCurrentWidget(mode == LibrarySidebarMode::tags ? m_tagsArea : m_collectionsArea);
    if (mode == LibrarySidebarMode::tags) {
        // Showing the tags asks for their counts again and reopens all parents, so folds made by
        // hand do not survive a mode switch. Collections are rebuilt only when marked stale, and
        // their open set is kept.
        rebuildTags(true);
    } else if (m_collectionsStale) {
        rebuildCollections();
    }
}

// The constructor's own setPalette() sends a palette change before the buttons exist, which is why
// the first button is tested.
void LibrarySidebarView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The mode buttons' symbols are drawn in one ink.
    if (event->type() == QEvent::PaletteChange && m_modeButtons[0])
        updateModeButtons();
}

// Derives check mark, ink and weight from m_mode. The icons are made anew because their color is
// fixed when they are drawn.
void LibrarySidebarView::updateModeButtons()
{
    const LibrarySidebarMode modes[2] = {LibrarySidebarMode::collections, LibrarySidebarMode::tags};
    for (int i = 0; i < 2; ++i) {
        const bool current = modes[i] == m_mode;
        m_modeButtons[i]->setChecked(current);
        m_modeButtons[i]->setIcon(
            symbols::icon(icon(modes[i]), current ? style::primaryText() : style::secondaryText(), 14));
        QFont f = m_modeButtons[i]->font();
        f.setWeight(current ? QFont::DemiBold : QFont::Medium);
        m_modeButtons[i]->setFont(f);
    }
}

void LibrarySidebarView::rebuild()
{
    // The system section is on show in both modes, so it is rebuilt whichever area is current.
    rebuildSystemRows();
    // Only the shown area is made now; the other is made when it is shown.
    if (m_mode == LibrarySidebarMode::collections) {
        rebuildCollections();
        m_tagsStale = true;
    } else {
        // This may just start a count and leave the old lines in place until showTagForest()
        // brings the new ones.
        rebuildTags(true);
        m_collectionsStale = true;
    }
}

// Finds what to repaint by the sidebar_ name prefix, at any depth. A new kind of row needs such a
// name, or it would keep its old highlight after a selection change.
void LibrarySidebarView::repaintRows()
{
    for (QWidget *w : findChildren<QWidget *>(QString(), Qt::FindChildrenRecursively))
        if (w->objectName().startsWith(QLatin1String("sidebar_")))
            w->update();
}

void LibrarySidebarView::rebuildSystemRows()
{
    QLayout *layout = m_systemRows->layout();
    // takeAt() hands the item over, and a layout item does not own its widget, so both are
    // deleted. The rows go at once and not through deleteLater(), which is why row handlers that
    // may lead here are queued.
    while (QLayoutItem *item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    LibraryStore *s = store();
    if (!s)
        return;
    for (const PDFCollection &c : sidebar::shownSystemCollections(s->smartSystemCollections(), s->hiddenSystemCollectionIds()))
        layout->addWidget(new SystemRow(this, c, m_systemRows));
}

// Makes the whole new column first and then swaps it for the old one, so the scroll area is never
// left with a half-built tree.
void LibrarySidebarView::rebuildCollections()
{
    m_collectionsStale = false;
    auto *content = new AreaContent(
        [this](const QPoint &at) {
            QMenu menu(this);
            populate(&menu, sidebar::collectionsAreaMenu(),
                     [this](const sidebar::MenuItem &item) {
                         // The command may rebuild the tree under the open menu, so it waits until
                         // the menu's handler has returned.
                         later(this, [this, item] { runCommand(item, std::nullopt, std::nullopt); });
                     });
            menu.exec(at);
        },
        m_collectionsArea);
    QVBoxLayout *c = column(content, 1);
    if (LibraryStore *s = store()) {
        for (const PDFCollection &top : sidebar::sortedByName(s->topLevelCollections())) {
            // Starts empty for each top collection, as it holds just the ids between the root and
            // the row being added.
            QSet<QUuid> path;
            addCollectionRows(c, top, 0, path);
        }
    }
    // Pushes the rows to the top and leaves the rest of the content empty, where a right-click
    // opens the area menu.
    c->addStretch(1);
    // Read before the old content goes and set again after the swap, so opening a row does not
    // throw the user back to the top.
    const int scroll = m_collectionsArea->verticalScrollBar() ? m_collectionsArea->verticalScrollBar()->value() : 0;
    // takeWidget() gives up the scroll area's ownership, so the old content and the rows in it
    // have to be deleted here.
    delete m_collectionsArea->takeWidget();
    m_collectionsArea->setWidget(content);
    m_collectionsArea->verticalScrollBar()->setValue(scroll);
}

// Adds the row and, while it is open, its children below it, depth first. With a loop of A, B and
// A again, the rows A and B are made and the second A is cut.
void LibrarySidebarView::addCollectionRows(QVBoxLayout *column, const PDFCollection &collection, int depth,
                                           QSet<QUuid> &path)
{
    // A stored loop would nest forever; the ids on the way down cut it.
    if (path.contains(collection.id))
        return;
    column->addWidget(new CollectionRow(this, collection, depth, column->parentWidget()));
    // A closed collection's children get no widgets at all, so the size of the column follows what
    // is open.
    if (collection.subcollections.isEmpty() || !m_expandedCollections.contains(collection.id))
        return;
    path.insert(collection.id);
    for (const PDFCollection &child : sidebar::sortedByName(collection.subcollections))
        addCollectionRows(column, child, depth + 1, path);
    // Taken out again on the way back: the set means ancestors, not rows already seen, so a
    // collection stored under two parents still appears under both.
    path.remove(collection.id);
}

namespace {
std::vector<TagNode> tagForestOf(const QList<LibraryStore::TagCount> &counts)
{
    QList<std::pair<PropertyOption, qint64>> options;
    options.reserve(counts.size());
    for (const LibraryStore::TagCount &t : counts)
        options.append({t.option, t.count});
    return TagNode::buildTree(options);
}
} // namespace

// Starts a count that reports back later, and shows its result through showTagForest(). At most
// one count per store is under way.
void LibrarySidebarView::countTags()
{
    LibraryStore *s = store();
    if (!s)
        return;
    // One count at a time: a request while one runs counts again after it.
    if (m_tagCounting == s) {
        // Further requests only set this flag, so ten writes during one count lead to a single
        // recount and not to ten.
        m_tagCountsAgain = true;
        return;
    }
    m_tagCounting = s;
    m_tagCountsAgain = false;
    // Identifies this request. Starting another count or losing the store raises the member: if
    // request 4 is waiting and the store goes away, the member becomes 5 and the answer to 4 is
    // ignored.
    const quint64 serial = ++m_tagCountSerial;
    s->countTagOptionsLater(this, [this, serial](const QList<LibraryStore::TagCount> &counts) {
        if (serial != m_tagCountSerial) // another store's count is wanted
            return;
        // Cleared before the recount below, which would otherwise take the count for still running
        // and do nothing but set the flag again.
        m_tagCounting = nullptr;
        // The result is shown even if a recount follows, so a long burst of writes does not keep
        // the lines from moving.
        showTagForest(tagForestOf(counts));
        // The flag is reset before the call, so a request that arrives during the recount is
        // noticed anew.
        if (std::exchange(m_tagCountsAgain, false))
            countTags();
    });
}

void LibrarySidebarView::showTagForest(std::vector<TagNode> forest)
{
    m_forest = std::move(forest);
    // Every parent opens again. Only this forest's parents are kept:
    // path nodes get fresh ids on each build, so adding to the old set
    // grew it by every path node on every revision.
    m_expandedTagNodes = allParentNodeIds(m_forest);
    // Passing false uses the forest just stored. Passing true would ask for the counts once more
    // and could start another count from the answer to this one.
    if (m_mode == LibrarySidebarMode::tags)
        rebuildTags(false);
    else
        m_tagsStale = true;
}

// With openParents the forest is first fetched anew and its parents opened; without it the stored
// forest and open set are laid out as they are.
void LibrarySidebarView::rebuildTags(bool openParents)
{
    m_tagsStale = false;
    if (openParents) {
        LibraryStore *s = store();
        if (!s) {
            // Without a store a pending answer is made void by the serial, and the counting mark
            // is cleared so that a later store can start its own count.
            m_tagCounting = nullptr;
            ++m_tagCountSerial;
            m_forest.clear();
            m_expandedTagNodes.clear();
        } else if (std::optional<QList<LibraryStore::TagCount>> held = s->heldTagOptionsWithCounts()) {
            // Counts the store already holds are used at once, without a round through
            // countTags().
            m_forest = tagForestOf(*held);
            m_expandedTagNodes = allParentNodeIds(m_forest);
        } else {
            // Counting thousands of tags takes longer than a frame: the
            // lines shown keep their counts until the new ones land.
            countTags();
            // Leaves before the content is touched. The second half runs when the answer calls
            // this method again with false.
            return;
        }
    }
    auto *content = new AreaContent(
        [this](const QPoint &at) {
            QMenu menu(this);
            populate(&menu, sidebar::tagsAreaMenu(),
                     [this](const sidebar::MenuItem &item) {
                         later(this, [this, item] { runCommand(item, std::nullopt, std::nullopt); });
                     });
            menu.exec(at);
        },
        m_tagsArea);
    QVBoxLayout *c = column(content, 1);
    // With no tags a hint takes the place of the canvas, so the area has no widget named
    // sidebar_tag_tree then.
    if (m_forest.empty()) {
        c->addSpacing(24);
        auto *glyph = new QLabel(content);
        // The pixmap is made for the screen's pixel ratio so that it stays sharp on scaled
        // displays.
        glyph->setPixmap(symbols::pixmap(QStringLiteral("tag"), style::primary(0.15), 24, devicePixelRatioF()));
        glyph->setAlignment(Qt::AlignCenter);
        c->addWidget(glyph);
        c->addSpacing(8);
        auto *title = new QLabel(QStringLiteral("No Tags"), content);
        title->setObjectName(QStringLiteral("sidebar_tags_empty"));
        QFont f = title->font();
        f.setPixelSize(13);
        title->setFont(f);
        title->setAlignment(Qt::AlignCenter);
        QPalette pal = title->palette();
        pal.setColor(QPalette::WindowText, style::secondaryText());
        title->setPalette(pal);
        c->addWidget(title);
        c->addSpacing(8);
        auto *hint = new QLabel(QStringLiteral("Right-click to create a tag"), content);
        // The font and palette of the title label are changed and used again here, so the order of
        // these lines matters.
        f.setPixelSize(11);
        hint->setFont(f);
        hint->setAlignment(Qt::AlignCenter);
        pal.setColor(QPalette::WindowText, style::primary(0.25));
        hint->setPalette(pal);
        c->addWidget(hint);
    } else {
        // Lines are collected parent first and then children, which is the order the canvas paints
        // them in, top to bottom.
        std::vector<TagLine> lines;
        for (const TagNode &root : m_forest)
            addTagLines(lines, root, 0);
        c->addWidget(new TagTreeCanvas(this, std::move(lines), content));
    }
    c->addStretch(1);
    const int scroll = m_tagsArea->verticalScrollBar()->value();
    // Deletes the old canvas, whose lines point into the earlier forest. The new lines were built
    // from the current one.
    delete m_tagsArea->takeWidget();
    m_tagsArea->setWidget(content);
    m_tagsArea->verticalScrollBar()->setValue(scroll);
}

// Appends the line of the node and of its open descendants, and returns the node's total to the
// level above.
qint64 LibrarySidebarView::addTagLines(std::vector<sidebar_view::TagLine> &lines, const TagNode &node, int depth)
{
    // An open node's total is summed from its children's lines, so each
    // subtree is counted once rather than once per level above it.
    const std::size_t at = lines.size();
    // The line goes in before its children with a total of 0, to be filled in below. Its index is
    // kept and not a reference, because the children's push_back calls may move the vector's
    // storage.
    lines.push_back(TagLine{&node, depth, 0, tagRowColorHex(node)});
    qint64 total = node.count;
    if (node.children.empty() || !m_expandedTagNodes.contains(node.id)) {
        // The children of a closed node have no lines to sum, so the node is asked for its total.
        // For an open node with count 2 and two leaf children of 3 and 4, the loop gives 2 + 3 + 4
        // = 9.
        total = node.totalCount();
    } else {
        for (const TagNode &child : node.children)
            total += addTagLines(lines, child, depth + 1);
    }
    lines[at].total = total;
    return total;
}

// Reads the paths from the canvas and not from the forest, so nodes inside closed parents are left
// out. Without a canvas the list is empty.
QStringList LibrarySidebarView::shownTagPaths() const
{
    const auto *canvas = findChild<TagTreeCanvas *>(QStringLiteral("sidebar_tag_tree"));
    return canvas ? canvas->paths() : QStringList{};
}

void LibrarySidebarView::toggleCollection(const QUuid &id)
{
    // remove() tells whether the id was there: if so the row is now closed, otherwise it is added
    // and the row opens.
    if (!m_expandedCollections.remove(id))
        m_expandedCollections.insert(id);
    rebuildCollections();
}

// Opens only, never closes. A delayed open from a drag must not close a row that was opened by
// click in the meantime.
void LibrarySidebarView::expandCollection(const QUuid &id)
{
    if (m_expandedCollections.contains(id))
        return;
    m_expandedCollections.insert(id);
    rebuildCollections();
}

void LibrarySidebarView::toggleTagNode(const QUuid &id)
{
    if (!m_expandedTagNodes.remove(id))
        m_expandedTagNodes.insert(id);
    // Has to pass false: true would open all parents again and undo the toggle.
    rebuildTags(false);
}

namespace sidebar_view {
// The common end of a sidebar choice: it drops the full text search, the item selection and the
// active tab, which belong to the previous view. The store must not be null here; both callers
// test it.
void afterSelection(LibraryWindowLink *appState, LibraryStore *store)
{
    store->clearFullTextSearch();
    if (!appState)
        return;
    appState->setSelectedLibraryItemIDs({});
    appState->setActiveTabID(std::nullopt);
    // The title is set through the property system, so any QObject will do as the window and its
    // type need not be known here.
    if (QObject *window = appState->window())
        window->setProperty("windowTitle", QString());
}
} // namespace sidebar_view

// Sets the collection and clears the tag, while selectTagNode() does the reverse, so after either
// call just one of the two is set. The highlight tests rely on that.
void LibrarySidebarView::selectSystemCollection(const QUuid &id)
{
    LibraryStore *s = store();
    if (!s)
        return;
    s->setSelectedCollectionId(id);
    s->setSelectedTagOptionId(std::nullopt);
    afterSelection(m_appState, s);
    repaintRows();
}

// System and user collections share the id field, so the steps are the same.
void LibrarySidebarView::selectCollection(const QUuid &id) { selectSystemCollection(id); }

void LibrarySidebarView::selectTagNode(const TagNode &node)
{
    LibraryStore *s = store();
    // Path levels have no option and thus no id to select; they leave the current selection alone.
    if (!s || !node.option)
        return;
    s->setSelectedTagOptionId(node.option->id);
    s->setSelectedCollectionId(std::nullopt);
    afterSelection(m_appState, s);
    repaintRows();
}

// Takes one item id per line and adds the items found to the collection. Lines that are no id or
// name no item are skipped: with two known ids and a word between them, both items are added and
// the result is true.
bool LibrarySidebarView::dropText(const PDFCollection &collection, const QString &text)
{
    LibraryStore *s = store();
    if (!s || collection.isSmart)
        return false;
    bool took = false;
    for (const QString &line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // Trimmed first, because a line may still end with a carriage return after the split.
        // Malformed text gives a null id.
        const QUuid id = QUuid::fromString(line.trimmed());
        if (id.isNull())
            continue;
        const std::optional<LibraryItem> item = s->item(id);
        if (!item)
            continue;
        took = true;
        s->addItem(*item, collection.id);
        // The add may have rebuilt the tree: pulse the row as it is now.
        const QString name = QStringLiteral("sidebar_collection_") + collection.id.toString(QUuid::WithoutBraces);
        // There may be no such row, for instance when a parent is closed; the item is added all
        // the same.
        if (auto *row = findChild<CollectionRow *>(name))
            row->startPulse();
    }
    return took;
}

namespace sidebar_view {
// Null when the collection has no row at the moment, as with one inside a closed parent. The
// result lasts only until the next rebuild and should not be kept.
CollectionRow *findRow(const LibrarySidebarView *sidebar, const QUuid &id)
{
    return sidebar->findChild<CollectionRow *>(QStringLiteral("sidebar_collection_") + id.toString(QUuid::WithoutBraces));
}
} // namespace sidebar_view

// Sets the drag state of a row without a drag event, by the same path as the events. False means
// there is no row or it is smart, and nothing changed.
bool LibrarySidebarView::setDragOver(const QUuid &collectionId, bool over)
{
    CollectionRow *row = findRow(this, collectionId);
    if (!row || row->collection().isSmart)
        return false;
    row->setDropTargeted(over);
    return true;
}

bool LibrarySidebarView::showsDropHighlight(const QUuid &collectionId) const
{
    const CollectionRow *row = findRow(this, collectionId);
    return row && row->dropHighlight();
}

bool LibrarySidebarView::showsPulse(const QUuid &collectionId) const
{
    const CollectionRow *row = findRow(this, collectionId);
    return row && row->pulse();
}

void LibrarySidebarView::mergeAllDuplicates()
{
    LibraryStore *s = store();
    if (!s)
        return;
    // The plan is made once before the first merge, so groups that change as items are merged do
    // not disturb the loop.
    for (const sidebar::MergeStep &step : sidebar::mergePlan(s->duplicateGroups()))
        s->mergeItems(step.kept, step.others);
}

void LibrarySidebarView::removeDuplicates(const PDFCollection &collection)
{
    LibraryStore *s = store();
    if (!s)
        return;
    // Duplicates are looked for among these members alone, so an item of the collection is not
    // merged with a match outside them.
    const QList<LibraryItem> members = sidebar::directMembers(s->itemList(), collection.id);
    for (const sidebar::MergeStep &step : sidebar::mergePlan(DuplicateService::findDuplicates(members)))
        s->mergeItems(step.kept, step.others);
}

void LibrarySidebarView::indexAllContent(const PDFCollection &collection)
{
    LibraryStore *s = store();
    if (!s || !hasIndexService())
        return;
    const QStringList ids = sidebar::memberIdTexts(sidebar::directMembers(s->itemList(), collection.id));
    // The ids are tested before start(), so an empty collection does not register a run that
    // nobody would finish. When start() refuses, no second run is begun.
    if (ids.isEmpty() || !m_indexRuns.start(collection.id))
        return;
    const QString name = QStringLiteral("sidebar_collection_") + collection.id.toString(QUuid::WithoutBraces);
    // Comes after start(), since the spinner's first tick asks whether the collection is being
    // indexed.
    if (auto *row = findChild<CollectionRow *>(name))
        row->startSpinner();
    runIndex(collection.id, ids);
}

// The id and the list are taken by value because the coroutine outlives the call; references would
// point to the caller's locals after the first suspension.
QCoro::Task<void> LibrarySidebarView::runIndex(QUuid collectionId, QStringList ids)
{
    // The sidebar may be destroyed while the indexing is awaited, so members are touched
    // afterwards only through this guarded pointer.
    QPointer<LibrarySidebarView> self(this);
    if (m_indexer) {
        QCoro::Task<void> task = m_indexer(ids);
        co_await task;
    } else if (FTSIndexService *index = m_appState ? m_appState->ftsIndexService() : nullptr) {
        QCoro::Task<void> task = index->indexCollection(ids);
        co_await task;
    }
    if (!self)
        co_return;
    // Ends the run that indexAllContent() registered, also when there was nothing to await. The
    // rows then drop their arc, and a new run for this collection can be started.
    self->m_indexRuns.finish(collectionId);
    self->repaintRows();
}

// Tests for the store link before the prompt, so the user is not asked for a folder that could not
// be imported.
void LibrarySidebarView::importFolderAsCollection()
{
    if (!m_appState || !m_appState->hasLibraryStoreLink())
        return;
    const std::optional<QString> folder = m_folderPrompt(this);
    if (!folder)
        return;
    runFolderImport(*folder);
}

// The path is taken by value so that it stays in the coroutine's frame across the wait. No member
// is read after the wait, so the import can end after the sidebar is gone.
QCoro::Task<void> LibrarySidebarView::runFolderImport(QString path)
{
    QPointer<LibraryWindowLink> state(m_appState);
    // Held by this frame until the import ends.
    const std::unique_ptr<BrowserImports> imports = m_appState->makeLibraryImports();
    QCoro::Task<int> task = imports->importFolder(path);
    const int count = co_await task;
    // Logs the folder's own name and not its full path.
    logInfo(LogCategory::ui, QStringLiteral("Imported ") + QString::number(count)
                                 + QStringLiteral(" items from folder: ") + QDir(path).dirName());
}

// The one place where the menus of rows, tags and areas turn into actions. The caller passes the
// collection or the node its menu was opened on, or neither for an area, and a command without the
// target it needs does nothing.
void LibrarySidebarView::runCommand(const sidebar::MenuItem &item, const std::optional<PDFCollection> &collection,
                                    const std::optional<TagNode> &node)
{
    using C = sidebar::MenuCommand;
    LibraryStore *s = store();
    if (!s)
        return;
    // Has no default branch, so a compiler that checks enum switches can point out a command
    // without a case.
    switch (item.command) {
    case C::none:
        return;
    case C::editSmartCollection:
        if (collection)
            editSmartCollection(*collection);
        return;
    case C::rename:
        // Collections and tags share this command, and the argument that is set decides which one
        // is meant. A cancelled prompt or a text that trimmedName() does not accept leaves the old
        // name.
        if (collection) {
            if (auto text = m_renamePrompt(this, QStringLiteral("Rename Collection"), collection->name))
                if (auto name = sidebar::trimmedName(*text))
                    s->renameCollection(*collection, *name);
        } else if (node && node->option) {
            if (auto text = m_renamePrompt(this, QStringLiteral("Rename Tag"), node->option->name))
                if (auto name = sidebar::trimmedName(*text))
                    s->renamePropertyOption(node->option->id, *name);
        }
        return;
    case C::newSubcollection:
        if (collection)
            showNewSubcollection(*collection);
        return;
    // The same store call as for a move below another collection; here the empty parent stands for
    // the top level.
    case C::moveToRoot:
        if (collection)
            s->moveCollection(*collection, std::nullopt);
        return;
    case C::moveTo:
        if (collection && item.target)
            s->moveCollection(*collection, *item.target);
        return;
    case C::removeDuplicates:
        if (collection)
            removeDuplicates(*collection);
        return;
    case C::indexAllContent:
        if (collection)
            indexAllContent(*collection);
        return;
    case C::deleteCollection:
        // The tests run left to right, so the prompt appears only when there is a collection, and
        // the deletion needs its yes.
        if (collection
            && m_confirmPrompt(this, sidebar::deleteCollectionTitle(*collection),
                               QStringLiteral("This will permanently delete this collection and all associated quiz "
                                              "cards. This action cannot be undone."),
                               QStringLiteral("Delete Collection and Quiz Cards")))
            s->deleteCollection(*collection);
        return;
    case C::mergeAllDuplicates:
        mergeAllDuplicates();
        return;
    case C::emptyBin:
        showEmptyBinConfirmation();
        return;
    case C::changeColor:
        if (node && node->option)
            s->updatePropertyOptionColor(node->option->id, item.hex);
        return;
    case C::deleteTag:
        if (node && node->option)
            s->removePropertyOption(node->option->id);
        return;
    case C::newCollection:
        showNewCollection();
        return;
    case C::newSmartCollection:
        showNewSmartCollection();
        return;
    case C::importFolder:
        importFolderAsCollection();
        return;
    case C::newTag:
        showNewTag();
        return;
    case C::showCollections:
        setSidebarMode(LibrarySidebarMode::collections);
        return;
    }
}

void LibrarySidebarView::showEmptyBinConfirmation()
{
    LibraryStore *s = store();
    // The store is tested first, so without one the question is not asked.
    if (s && m_confirmPrompt(this, QStringLiteral("Empty Bin?"),
                             QStringLiteral("All items in the Bin will be permanently deleted. This cannot be undone."),
                             QStringLiteral("Empty Bin")))
        s->emptyBin();
}

// Shows one sheet at a time: an earlier one is closed first. The sheet deletes itself on close, so
// callers hand it over and keep no pointer.
void LibrarySidebarView::openSheet(QDialog *sheet)
{
    if (m_sheet)
        m_sheet->close();
    m_sheet = sheet;
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    // open() returns at once and does not wait for the answer, so the signal below goes out while
    // the sheet is on screen.
    sheet->open();
    emit sheetOpened(sheet);
}

void LibrarySidebarView::showNewCollection()
{
    if (LibraryStore *s = store())
        openSheet(new CollectionEditorSheet(s, std::nullopt, std::nullopt, this));
}

void LibrarySidebarView::showNewSubcollection(const PDFCollection &parent)
{
    if (LibraryStore *s = store())
        openSheet(new CollectionEditorSheet(s, std::nullopt, parent, this));
}

void LibrarySidebarView::showNewSmartCollection()
{
    if (LibraryStore *s = store())
        openSheet(new SmartCollectionEditorSheet(s, std::nullopt, this));
}

// Uses the same sheet as a new smart collection, but hands in the existing one where that call
// passes an empty value.
void LibrarySidebarView::editSmartCollection(const PDFCollection &collection)
{
    if (LibraryStore *s = store())
        openSheet(new SmartCollectionEditorSheet(s, collection, this));
}

void LibrarySidebarView::showNewTag()
{
    if (LibraryStore *s = store())
        openSheet(new TagEditorSheet(s, this));
}

} // namespace vesk
