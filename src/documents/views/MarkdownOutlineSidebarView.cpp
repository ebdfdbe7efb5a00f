/*
 * Fills the sidebar of a Markdown document with either its headings or the items that share its
 * collections. Text flows from the model through a pause timer to a parse on the worker pool, then
 * into applyHeadings(), which updates the row model and picks the pane. m_readGeneration decides
 * which parse may still apply, and m_parsedText says which text the headings belong to. One pane
 * exists at a time; showPane() replaces it, and m_paneKind records what it is. Activating a row
 * first brings the headings up to date and then posts the heading through MarkdownOutlineNotices.
 */
#include "documents/views/MarkdownOutlineSidebarView.h"

#include "ui/AppStateLink.h"
#include "ui/DocumentAction.h"
#include "ui/SymbolMap.h"
#include "ui/VeskStyle.h"
#include "ui/controls/SegmentSelection.h"
#include "ui/controls/Symbols.h"
#include "documents/MarkdownPreviewRenderer.h"
#include "library/model/TextComparison.h"
#include "library/store/LibraryStore.h"
#include "viewer/DocumentViewModel.h"
#include "platform/core/WorkerPool.h"

#include <QAbstractListModel>
#include <QFrame>
#include <QFutureWatcher>
#include <QKeyEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>
#include <QVariantAnimation>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <functional>

namespace vesk {

// The inverse of fromRawValue() below, so both must change together. The tab buttons' object names
// are built from it as well.
QString toRawValue(MarkdownSidebarTab tab)
{
    return tab == MarkdownSidebarTab::collection ? QStringLiteral("collection") : QStringLiteral("outline");
}

// The match is exact and case-sensitive; any other string gives nullopt, and the caller chooses
// the fallback.
template<> std::optional<MarkdownSidebarTab> fromRawValue<MarkdownSidebarTab>(const QString &raw)
{
    if (raw == QLatin1String("outline"))
        return MarkdownSidebarTab::outline;
    if (raw == QLatin1String("collection"))
        return MarkdownSidebarTab::collection;
    return std::nullopt;
}

// The order is relied on: index 0 is the outline and 1 the collection in m_tabButtons,
// activeButton() and styleTabButtons().
template<> QList<MarkdownSidebarTab> allCases<MarkdownSidebarTab>()
{
    return {MarkdownSidebarTab::outline, MarkdownSidebarTab::collection};
}

namespace {

QColor faded(const QWidget *w, QPalette::ColorRole role, qreal alpha)
{
    QColor c = w->palette().color(role);
    // Replaces the palette colour's alpha instead of scaling it, so 0.55 means 55% opacity
    // whatever the palette held.
    c.setAlphaF(float(alpha));
    return c;
}

QLabel *textLabel(const QString &text, qreal size, QFont::Weight weight, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QFont font = style::systemFont(size, weight);
    label->setFont(font);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
    return label;
}

// A flat, full-width row that acts as a button.
class RowButton final : public QPushButton
{
public:
    explicit RowButton(QWidget *parent) : QPushButton(parent)
    {
        setFlat(true);
        setCursor(Qt::PointingHandCursor);
        setStyleSheet(QStringLiteral("QPushButton { border: none; text-align: left; background: transparent; }"
                                     "QPushButton:hover { background: rgba(127,127,127,0.10); border-radius: 5px; }"));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
};

} // namespace

// One titled heading as the list shows it. The measured fields are a cache, mutable so that the
// delegate can fill them through the const reference it gets from row(). The initial width of -1
// equals no real text width, so a new row is measured when first asked for.
struct OutlineRow
{
    int level = 1;
    QString title;
    int heading = 0; // position among all headings, empty titles counted
    // The row's height for the text width it was measured at.
    mutable int measuredWidth = -1;
    mutable int measuredHeight = 0;
};

namespace {

// The three row fonts, made once: the style reads the settings for them.
struct OutlineFonts
{
    OutlineFonts()
        : fonts{style::systemFont(13, QFont::DemiBold), style::systemFont(13, QFont::Normal),
                style::systemFont(12, QFont::Normal)},
          metrics{QFontMetrics(fonts[0]), QFontMetrics(fonts[1]), QFontMetrics(fonts[2])}
    {
    }
    // Level 1 takes the bold font, level 2 the normal one, and level 3 and deeper share the
    // smaller one.
    [[nodiscard]] static int slot(int level) { return level <= 1 ? 0 : level == 2 ? 1 : 2; }
    [[nodiscard]] const QFont &font(int level) const { return fonts[slot(level)]; }
    [[nodiscard]] const QFontMetrics &metricsOf(int level) const { return metrics[slot(level)]; }
    // Must stay declared before `metrics`: members are initialised in order of declaration, and
    // the metrics are built from these fonts.
    QFont fonts[3];
    QFontMetrics metrics[3];
};

constexpr int kRowTrailing = 10;
constexpr int kRowVertical = 4;

// Each level adds 14 to a base of 10: level 1 gives 10, level 3 gives 38, level 6 gives 80. Levels
// outside 1 to 6 are clamped.
int rowLeading(int level) { return 10 + (std::clamp(level, 1, 6) - 1) * 14; }

// A row's height when its text is `textWidth` wide: one or two lines.
int measureRow(const OutlineRow &row, int textWidth, const OutlineFonts &fonts)
{
    const QFontMetrics &metrics = fonts.metricsOf(row.level);
    int lines = 1;
    // Only a title too wide for one line pays for a wrapped layout. With a line spacing of 16, a
    // wrapped box 48 high counts as 3 lines, is cut to 2, and the row becomes 2 * 16 + 8 = 40
    // high. The inner max() prevents a division by zero.
    if (metrics.horizontalAdvance(row.title) > textWidth)
        lines = std::clamp(metrics.boundingRect(QRect(0, 0, textWidth, 1 << 20), Qt::TextWordWrap, row.title).height()
                               / std::max(1, metrics.lineSpacing()),
                           1, 2);
    return lines * metrics.lineSpacing() + 2 * kRowVertical;
}

// The list's margins and the gap between rows.
constexpr int kListHorizontal = 4;
constexpr int kListVertical = 6;
// QListView puts its spacing around each row, so the list sets half of this and takes the same
// half off its vertical margins: 5 + 1 gives the 6 above the first row. Keep it even, as the half
// is an integer division.
constexpr int kRowGap = 2;

} // namespace

// The outline's rows: titled headings only, each with its position among
// all headings (so the preview's numbering holds).
class MarkdownOutlineRows final : public QAbstractListModel
{
public:
    using QAbstractListModel::QAbstractListModel;

    [[nodiscard]] const OutlineFonts &fonts() const { return m_fonts; }

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override
    {
        // A flat list: a valid parent is itself a row and has no children.
        return parent.isValid() ? 0 : int(m_rows.size());
    }
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_rows.size())
            return {};
        const OutlineRow &row = m_rows[index.row()];
        switch (role) {
        case Qt::DisplayRole:
            return row.title;
        case Qt::UserRole:
            return row.level;
        case Qt::UserRole + 1:
            return row.heading;
        default:
            return {};
        }
    }
    // Does not check the index; callers pass a row of this model or test it against rowCount()
    // first.
    [[nodiscard]] const OutlineRow &row(int i) const { return m_rows[i]; }

    // Takes `rows`, announcing only the block between the unchanged start
    // and end, so the view keeps its place: as changed when it holds as
    // many rows of the same heights as before (a title typed into: nothing
    // moves, the view lays nothing out again), otherwise as removed and
    // inserted.
    void update(QList<OutlineRow> rows)
    {
        // The heading position is left out on purpose: a row whose position alone shifted counts
        // as unchanged and is refreshed further down.
        const auto same = [](const OutlineRow &a, const OutlineRow &b) {
            return a.level == b.level && a.title == b.title;
        };
        const qsizetype oldCount = m_rows.size();
        const qsizetype newCount = rows.size();
        qsizetype prefix = 0;
        while (prefix < oldCount && prefix < newCount && same(m_rows[prefix], rows[prefix]))
            ++prefix;
        qsizetype suffix = 0;
        // The bounds keep the suffix from running into the prefix. Going from A, A to A, A, A, the
        // prefix takes 2, the suffix is held at 0, and one row counts as added.
        while (suffix < oldCount - prefix && suffix < newCount - prefix
               && same(m_rows[oldCount - 1 - suffix], rows[newCount - 1 - suffix]))
            ++suffix;
        // Kept rows may count from another position (a heading without a
        // title came or went); nothing shows it.
        for (qsizetype i = 0; i < prefix; ++i)
            m_rows[i].heading = rows[i].heading;
        for (qsizetype i = 0; i < suffix; ++i)
            m_rows[oldCount - 1 - i].heading = rows[newCount - 1 - i].heading;
        // What lies between the kept ends. From A, B, C, D to A, X, C, D the prefix is 1 and the
        // suffix 2, so one row is removed and one added, both at index 1.
        const qsizetype removed = oldCount - prefix - suffix;
        const qsizetype added = newCount - prefix - suffix;
        if (removed == added && removed > 0) {
            bool sameHeights = true;
            for (qsizetype i = prefix; i < prefix + added && sameHeights; ++i) {
                const OutlineRow &old = m_rows[i];
                OutlineRow &next = rows[i];
                // A row never measured has no height to compare, and another level means another
                // font and indent, so both cases take the remove-and-insert path.
                if (old.measuredWidth < 0 || old.level != next.level) {
                    sameHeights = false;
                    break;
                }
                // The new title is measured at the old row's width, which also fills its cache;
                // sizeHint() measures again only if the width has changed since.
                next.measuredWidth = old.measuredWidth;
                next.measuredHeight = measureRow(next, old.measuredWidth, m_fonts);
                sameHeights = next.measuredHeight == old.measuredHeight;
            }
            if (sameHeights) {
                std::move(rows.begin() + prefix, rows.begin() + prefix + added, m_rows.begin() + prefix);
                emit dataChanged(index(int(prefix)), index(int(prefix + added - 1)));
                return;
            }
        }
        // Each change needs its own begin and end pair, with the list altered between them, or the
        // view's idea of the rows would drift from the model. Both blocks start at `prefix`,
        // because the removal has already closed the gap.
        if (removed > 0) {
            beginRemoveRows({}, int(prefix), int(prefix + removed - 1));
            m_rows.remove(prefix, removed);
            endRemoveRows();
        }
        if (added > 0) {
            beginInsertRows({}, int(prefix), int(prefix + added - 1));
            // Blank rows make the room and are overwritten before endInsertRows(), so the view
            // never asks for an unfilled one.
            m_rows.insert(prefix, added, OutlineRow{});
            std::move(rows.begin() + prefix, rows.begin() + prefix + added, m_rows.begin() + prefix);
            endInsertRows();
        }
    }

private:
    QList<OutlineRow> m_rows;
    OutlineFonts m_fonts;
};

namespace {

// Paints a row as the sidebar draws its rows: indented by level, at most
// two lines, a rounded fill under the pointer. Heights are measured once
// per row and width.
class OutlineRowDelegate final : public QStyledItemDelegate
{
public:
    // The view is the parent, so the delegate goes with the list when showPane() deletes it; the
    // rows belong to the sidebar and carry over to the next list.
    OutlineRowDelegate(const MarkdownOutlineRows *rows, QListView *view)
        : QStyledItemDelegate(view), m_rows(rows), m_view(view)
    {
    }

    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        const OutlineRow &row = m_rows->row(index.row());
        const int rowWidth = std::max(1, m_view->viewport()->width() - kRowGap);
        // For a viewport 250 wide and a level 2 heading, the row is 248 and the text 248 - 24 - 10
        // = 214. The max() calls keep both at 1 or more while the view is very narrow.
        const int textWidth = std::max(1, rowWidth - rowLeading(row.level) - kRowTrailing);
        if (row.measuredWidth != textWidth) {
            row.measuredWidth = textWidth;
            row.measuredHeight = measureRow(row, textWidth, m_rows->fonts());
        }
        return {rowWidth, row.measuredHeight};
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const OutlineRow &row = m_rows->row(index.row());
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // The row under the pointer, and the keyboard's row while the list
        // has the focus.
        const bool keyboardRow = m_view->hasFocus() && m_view->currentIndex() == index;
        if ((option.state & QStyle::State_MouseOver) || keyboardRow) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(QColor(127, 127, 127, 26));
            painter->drawRoundedRect(QRectF(option.rect), 5, 5);
        }
        QColor colour = m_view->palette().color(QPalette::WindowText);
        // Level 3 and deeper are drawn paler, which sets them apart beyond the smaller font.
        if (row.level > 2)
            colour.setAlphaF(0.55f);
        painter->setPen(colour);
        painter->setFont(m_rows->fonts().font(row.level));
        const QFontMetrics &metrics = m_rows->fonts().metricsOf(row.level);
        QRect text = option.rect.adjusted(rowLeading(row.level), kRowVertical, -kRowTrailing, -kRowVertical);
        text.setHeight(std::min(text.height(), 2 * metrics.lineSpacing()));
        painter->setClipRect(text);
        painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, row.title);
        painter->restore();
    }

private:
    const MarkdownOutlineRows *m_rows;
    QListView *m_view;
};

// The outline list: the sidebar's background, no frame, no selection, the
// pointing hand over rows.
class OutlineListView final : public QListView
{
public:
    explicit OutlineListView(QWidget *parent) : QListView(parent)
    {
        setObjectName(QStringLiteral("outlineList"));
        setFrameShape(QFrame::NoFrame);
        setSelectionMode(QAbstractItemView::NoSelection);
        // Reached with Tab (arrows move, Return opens), never by a click,
        // which leaves the focus in the editor.
        setFocusPolicy(Qt::TabFocus);
        setEditTriggers(QAbstractItemView::NoEditTriggers);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        // Adjust lays the rows out again when the list is resized, and that is how sizeHint() gets
        // to see the new width. Item sizes cannot be uniform, since a row takes one or two lines.
        setResizeMode(QListView::Adjust);
        setUniformItemSizes(false);
        setSpacing(kRowGap / 2);
        setMouseTracking(true);
        setAutoFillBackground(false);
        viewport()->setAutoFillBackground(false);
        // Together with mouse tracking, this makes the row under the pointer repaint with
        // State_MouseOver, which the delegate uses for its fill.
        viewport()->setAttribute(Qt::WA_Hover);
        viewport()->setCursor(Qt::PointingHandCursor);
        setViewportMargins(kListHorizontal, kListVertical - kRowGap / 2, kListHorizontal, kListVertical - kRowGap / 2);
    }

    // Return, Enter or Space on the keyboard's row.
    std::function<void(int row)> onKeyActivated;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        const int key = event->key();
        // Without a current row or a callback the key goes to the base class, as do the arrows and
        // everything else.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) && currentIndex().isValid()
            && onKeyActivated) {
            onKeyActivated(currentIndex().row());
            event->accept();
            return;
        }
        QListView::keyPressEvent(event);
    }
};

} // namespace

// Smart collections are left out, so an item that is in no other kind yields an empty list, just
// as no item does.
QList<PDFCollection> MarkdownOutlineSidebarView::itemCollections(const std::optional<LibraryItem> &item)
{
    QList<PDFCollection> out;
    if (!item)
        return out;
    for (const PDFCollection &collection : item->collections)
        if (!collection.isSmart)
            out << collection;
    return out;
}

QList<MarkdownCollectionGroup> MarkdownOutlineSidebarView::collectionGroups(const std::optional<LibraryItem> &item,
                                                                             const LibraryItemList &allItems)
{
    QList<MarkdownCollectionGroup> groups;
    for (const PDFCollection &collection : itemCollections(item)) {
        MarkdownCollectionGroup group{collection, {}};
        for (const LibraryItem &other : allItems) {
            // Dereferencing `item` is sound here: without an item, itemCollections() is empty and
            // the outer loop has no turn.
            if (other.id == item->id)
                continue;
            // Tested for each collection separately, so an item that shares two collections with
            // this one appears in both groups.
            if (std::any_of(other.collections.cbegin(), other.collections.cend(),
                            [&](const PDFCollection &c) { return c.id == collection.id; }))
                group.items << other;
        }
        // Stable, so titles that compare equal keep their library order.
        std::stable_sort(group.items.begin(), group.items.end(), [](const LibraryItem &a, const LibraryItem &b) {
            return localizedCompare(a.title, b.title) < 0;
        });
        // Added even with no other items in it; the pane then shows the group with "No other
        // items".
        groups << group;
    }
    return groups;
}

QList<PDFCollection> MarkdownOutlineSidebarView::itemCollections() const
{
    return m_model ? itemCollections(m_model->libraryItem()) : QList<PDFCollection>();
}

QList<MarkdownCollectionGroup> MarkdownOutlineSidebarView::collectionGroups() const
{
    // The store is needed for the other items, so without it there are no groups, even if the item
    // has collections.
    if (!m_model || !m_model->libraryStore())
        return {};
    return collectionGroups(m_model->libraryItem(), m_model->libraryStore()->itemList());
}

MarkdownOutlineSidebarView::MarkdownOutlineSidebarView(DocumentViewModel *model, QWidget *parent)
    : QWidget(parent), m_model(model)
{
    setObjectName(QStringLiteral("markdownOutlineSidebar"));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *barHolder = new QWidget(this);
    auto *holder = new QHBoxLayout(barHolder);
    holder->setContentsMargins(10, 6, 10, 6);
    auto *bar = new QFrame(barHolder);
    bar->setObjectName(QStringLiteral("sidebarTabBar"));
    bar->setStyleSheet(QStringLiteral("#sidebarTabBar { border-radius: 8px; background: rgba(127,127,127,0.10); }"));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(3, 4, 3, 4);
    row->setSpacing(2);
    // Not in the row's layout: it sits under the active button and slides.
    m_selection = new SegmentSelection(bar);
    m_selection->setObjectName(QStringLiteral("sidebarTabSelection"));
    const QList<MarkdownSidebarTab> tabs = allCases<MarkdownSidebarTab>();
    for (int i = 0; i < 2; ++i) {
        const MarkdownSidebarTab tab = tabs[i];
        auto *button = new QToolButton(bar);
        button->setObjectName(QStringLiteral("sidebarTab_") + toRawValue(tab));
        button->setToolTip(tab == MarkdownSidebarTab::outline ? QStringLiteral("Outline") : QStringLiteral("Collection"));
        button->setCheckable(true);
        button->setAutoRaise(true);
        button->setFixedHeight(22);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
        // Clicking the tab that is already active unchecks its button; setActiveTab() rebuilds in
        // that case too, and styleTabButtons() checks it again.
        connect(button, &QToolButton::clicked, this, [this, tab] { setActiveTab(tab); });
        row->addWidget(button);
        m_tabButtons[i] = button;
    }
    // activeButton() reads m_tabButtons, so this has to wait until the loop has filled them.
    m_selection->select(activeButton(), false);
    // The new pane fades in with the slide; the effect goes once it is done.
    connect(m_selection->animation(), &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        if (m_paneFade)
            m_paneFade->setOpacity(value.toReal());
    });
    connect(m_selection->animation(), &QVariantAnimation::finished, this, [this] {
        // The pane may have been replaced during the slide, taking its effect with it, so the
        // effect is removed only if it is still the one on the current pane.
        if (m_paneFade && m_pane && m_pane->graphicsEffect() == m_paneFade)
            m_pane->setGraphicsEffect(nullptr); // deletes it
        m_paneFade.clear();
    });
    holder->addWidget(bar);
    column->addWidget(barHolder);

    m_rows = new MarkdownOutlineRows(this);
    // Without a model there is no timer either, which is why m_textPause is tested for null in
    // methods that can run without one.
    if (model) {
        m_textPause = new QTimer(this);
        m_textPause->setSingleShot(true);
        m_textPause->setInterval(kOutlineDelayMs);
        connect(m_textPause, &QTimer::timeout, this, &MarkdownOutlineSidebarView::readTextLater);
        connect(model, &DocumentViewModel::changed, this, &MarkdownOutlineSidebarView::modelChanged);
        // A store change rebuilds: the collection pane is made anew, while an outline already
        // showing just looks for changed text.
        if (LibraryStore *store = model->libraryStore())
            connect(store, &LibraryStore::changed, this, &MarkdownOutlineSidebarView::rebuild);
    }
    // The row model must exist by now, since this first call fills it and shows the first pane.
    rebuild();
}

QWidget *MarkdownOutlineSidebarView::selectionIndicator() const { return m_selection; }

QVariantAnimation *MarkdownOutlineSidebarView::tabAnimation() const { return m_selection->animation(); }

void MarkdownOutlineSidebarView::setTabAnimationDuration(int milliseconds) { m_selection->setDuration(milliseconds); }

QToolButton *MarkdownOutlineSidebarView::activeButton() const
{
    return m_tabButtons[m_activeTab == MarkdownSidebarTab::outline ? 0 : 1];
}

// Rebuilds first, so that the new pane exists when the fade is put on it. Choosing the active tab
// again only refreshes its content.
void MarkdownOutlineSidebarView::setActiveTab(MarkdownSidebarTab tab)
{
    const bool switched = tab != m_activeTab;
    m_activeTab = tab;
    rebuild();
    if (!switched)
        return;
    m_selection->select(activeButton(), isVisible());
    // The fade's opacity is raised by the running slide alone. With no slide, a pane set to 0.0
    // would stay invisible, so no effect is made.
    if (m_selection->animation()->state() != QAbstractAnimation::Running)
        return;
    m_paneFade = new QGraphicsOpacityEffect(m_pane);
    m_paneFade->setOpacity(0.0);
    // The pane takes ownership of the effect, so deleting the pane in the middle of the fade
    // deletes the effect too.
    m_pane->setGraphicsEffect(m_paneFade);
}

void MarkdownOutlineSidebarView::styleTabButtons()
{
    for (int i = 0; i < 2; ++i) {
        // The button index and the position in allCases() are the same number here, and the icons
        // below follow it as well.
        const bool active = allCases<MarkdownSidebarTab>()[i] == m_activeTab;
        QToolButton *button = m_tabButtons[i];
        button->setChecked(active);
        const QString symbol = i == 0 ? namedSymbol(u"list.bullet") : namedSymbol(u"folder");
        button->setIcon(symbols::icon(symbol, active ? palette().color(QPalette::WindowText)
                                                     : faded(this, QPalette::WindowText, 0.55),
                                      13));
    }
}

namespace {

// What the collection pane shows of the tab's item: it changes far less
// often than the model (every keystroke is a change).
QString collectionKey(const std::optional<LibraryItem> &item)
{
    // A fixed mark for "no item", so that going from none to one changes the key.
    if (!item)
        return QStringLiteral("-");
    QString key = item->id.toString();
    // Names and the smart flag are part of the key, so a rename or a change of kind rebuilds the
    // pane. The separator marks where each collection starts. Other items are not in it; the
    // store's changed signal leads to rebuild() for them.
    for (const PDFCollection &collection : item->collections)
        key += u'\x1f' + collection.id.toString() + collection.name + (collection.isSmart ? u's' : u'u');
    return key;
}

} // namespace

// On the collection tab, just a changed key leads to a new pane. On the outline tab, start() on a
// running timer begins the wait again, so the text is read once the changes rest. The timer exists
// whenever this slot is connected, because the constructor makes both in the same branch.
void MarkdownOutlineSidebarView::modelChanged()
{
    if (m_activeTab != MarkdownSidebarTab::outline) {
        if (!m_model || collectionKey(m_model->libraryItem()) != m_collectionKey)
            rebuild();
        return;
    }
    // Most changes are keystrokes: wait for the pause.
    if (m_model && m_model->markdownContent() != m_parsedText)
        m_textPause->start();
}

void MarkdownOutlineSidebarView::setOutlineDelay(int milliseconds)
{
    if (m_textPause)
        m_textPause->setInterval(milliseconds);
}

// Brings the headings up to date at once by parsing on the calling thread, for callers such as
// activateRow() that cannot wait. If the text is the one last parsed, it returns without touching
// the rows or emitting outlineRead().
void MarkdownOutlineSidebarView::flushPendingText()
{
    if (m_textPause)
        m_textPause->stop();
    const QString text = m_model ? m_model->markdownContent() : QString();
    if (text == m_parsedText)
        return;
    ++m_readGeneration; // a parse still running is of an older text
    applyHeadings(text, parseMarkdownHeadings(text));
}

void MarkdownOutlineSidebarView::readTextLater()
{
    // The running parse reads again when it ends, if the text moved on.
    if (!m_model || m_parsing)
        return;
    // Allows one parse at a time; it is cleared in the finished handler, which also picks up text
    // that changed meanwhile.
    m_parsing = true;
    // The worker gets its own copy of the string and never touches the model, which belongs to the
    // main thread.
    const QString text = m_model->markdownContent();
    const quint64 generation = ++m_readGeneration;
    auto *watcher = new QFutureWatcher<QList<MarkdownHeading>>(this);
    // The sidebar is both the watcher's parent and the connection's context, so if it is deleted
    // during a parse the handler does not run.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, text, generation] {
        // Deferred, because this is the watcher's own signal and its result is still read below.
        watcher->deleteLater();
        m_parsing = false;
        // If this read began as generation 5 and flushPendingText() has since raised the count to
        // 6, the result is of an older text and is dropped.
        if (generation == m_readGeneration)
            applyHeadings(text, watcher->result());
        // An active pause timer will start the next read itself. Otherwise nothing else would, as
        // timeouts during the parse returned early.
        if (m_model && m_model->markdownContent() != m_parsedText && !m_textPause->isActive())
            readTextLater();
    });
    // Set after the connection, so that a parse that ends quickly cannot finish unnoticed.
    watcher->setFuture(QtConcurrent::run(workerPool(), [text] { return parseMarkdownHeadings(text); }));
}

void MarkdownOutlineSidebarView::applyHeadings(const QString &text, QList<MarkdownHeading> headings)
{
    m_parsedText = text;
    m_headings = std::move(headings);
    QList<OutlineRow> rows;
    rows.reserve(m_headings.size());
    // Untitled headings get no row but still count: titles "A", "" and "B" give two rows, with
    // headings 0 and 2.
    for (int i = 0; i < m_headings.size(); ++i)
        if (!m_headings[i].title.isEmpty())
            rows.append(OutlineRow{m_headings[i].level, m_headings[i].title, i});
    // Done before the pane is chosen, because the row count decides between the list and the empty
    // state.
    m_rows->update(std::move(rows));
    if (m_activeTab == MarkdownSidebarTab::outline) {
        const bool any = m_rows->rowCount() > 0;
        // The pane is replaced only when its kind changes; otherwise the existing list stays and
        // keeps its scroll position.
        if (any && m_paneKind != u"outline")
            showPane(makeOutlinePane(), QStringLiteral("outline"));
        else if (!any && m_paneKind != u"noHeadings")
            showPane(makeEmptyState(namedSymbol(u"list.bullet.rectangle"), QStringLiteral("No Headings"),
                                    QStringLiteral("Add headings with # syntax\nto build an outline.")),
                     QStringLiteral("noHeadings"));
    }
    // Sent after each applied read, whether or not the rows or the pane changed.
    emit outlineRead();
}

void MarkdownOutlineSidebarView::rebuild()
{
    styleTabButtons();
    if (m_activeTab == MarkdownSidebarTab::collection) {
        // Remembered so that modelChanged() can skip the rebuild for changes that do not concern
        // this pane.
        m_collectionKey = m_model ? collectionKey(m_model->libraryItem()) : QString();
        showPane(makeCollectionPane(), QStringLiteral("collection"));
        return;
    }
    // With an outline pane already up, the parse runs in the background and the old rows stay
    // visible until it is done.
    const bool showing = m_paneKind == u"outline" || m_paneKind == u"noHeadings";
    const QString text = m_model ? m_model->markdownContent() : QString();
    if (!showing) {
        // Opening the pane: it comes with its rows.
        if (m_textPause)
            m_textPause->stop();
        // Outdates a parse still running, whose result would otherwise replace the headings
        // applied here.
        ++m_readGeneration;
        // Headings already read for this very text are used again. On the first call m_paneKind is
        // empty, so two equal empty texts do not pass for a finished read.
        applyHeadings(text, text == m_parsedText && !m_paneKind.isEmpty() ? m_headings : parseMarkdownHeadings(text));
        return;
    }
    // The pause is pointless now: either the read starts at once or the text has not changed.
    if (m_textPause)
        m_textPause->stop();
    if (text != m_parsedText)
        readTextLater();
}

void MarkdownOutlineSidebarView::showPane(QWidget *pane, const QString &kind)
{
    // Deleted immediately, together with its place in the layout. Code reacting to a signal of the
    // outline list must therefore reach this through a queued call.
    delete m_pane;
    m_pane = pane;
    m_paneKind = kind;
    layout()->addWidget(m_pane);
    static_cast<QVBoxLayout *>(layout())->setStretchFactor(m_pane, 1);
}

QListView *MarkdownOutlineSidebarView::outlineList() const
{
    // The cast relies on the kind: the "outline" pane is made by makeOutlinePane() and nothing
    // else.
    return m_paneKind == u"outline" ? static_cast<QListView *>(m_pane) : nullptr;
}

void MarkdownOutlineSidebarView::activateRow(int row)
{
    // The call arrives queued, so the rows may have become fewer since the click.
    if (row < 0 || row >= m_rows->rowCount())
        return;
    // Read before the flush, which may rewrite or remove this row.
    const int heading = m_rows->row(row).heading;
    // The heading's line as of the current text.
    flushPendingText();
    // The flushed text may have fewer headings: with heading 5 and just 5 left, the index is past
    // the end and nothing is posted.
    if (heading < m_headings.size())
        MarkdownOutlineNotices::shared().postHeading(m_model.data(), heading, m_headings[heading].line);
}

MarkdownOutlineNotices &MarkdownOutlineNotices::shared()
{
    // Made on first use and shared by the whole application, so the sidebar needs no link to
    // whoever listens.
    static MarkdownOutlineNotices notices;
    return notices;
}

QWidget *MarkdownOutlineSidebarView::makeEmptyState(const QString &symbol, const QString &title, const QString &hint)
{
    auto *pane = new QWidget(this);
    pane->setObjectName(QStringLiteral("emptyState"));
    auto *column = new QVBoxLayout(pane);
    column->setAlignment(Qt::AlignCenter);
    column->setSpacing(8);
    auto *icon = new QLabel(pane);
    // Drawn for the current device pixel ratio, so the icon stays sharp on scaled screens.
    icon->setPixmap(symbols::pixmap(symbol, faded(this, QPalette::WindowText, 0.15), 24, devicePixelRatioF()));
    icon->setAlignment(Qt::AlignCenter);
    auto *titleLabel = textLabel(title, 13, QFont::Normal, faded(this, QPalette::WindowText, 0.55), pane);
    titleLabel->setAlignment(Qt::AlignCenter);
    titleLabel->setObjectName(QStringLiteral("emptyTitle"));
    auto *hintLabel = textLabel(hint, 11, QFont::Normal, faded(this, QPalette::WindowText, 0.25), pane);
    hintLabel->setAlignment(Qt::AlignCenter);
    column->addWidget(icon);
    column->addWidget(titleLabel);
    column->addWidget(hintLabel);
    return pane;
}

QWidget *MarkdownOutlineSidebarView::makeOutlinePane()
{
    auto *list = new OutlineListView(this);
    list->setItemDelegate(new OutlineRowDelegate(m_rows, list));
    // The view does not take ownership of its model, so the rows outlive this list and can serve
    // the next one.
    list->setModel(m_rows);
    // Queued: reading the text may replace this very list (its headings
    // all gone), which must not happen inside its own click.
    connect(
        list, &QListView::clicked, this, [this](const QModelIndex &index) { activateRow(index.row()); },
        Qt::QueuedConnection);
    list->onKeyActivated = [this](int row) {
        // Queued for the same reason as the click above; with the sidebar as context, the call is
        // dropped if the sidebar has gone by then.
        QMetaObject::invokeMethod(this, [this, row] { activateRow(row); }, Qt::QueuedConnection);
    };
    return list;
}

QWidget *MarkdownOutlineSidebarView::makeCollectionPane()
{
    // Tells an item without collections from one whose collections hold nothing else, which still
    // gets its group headers below.
    if (itemCollections().isEmpty())
        return makeEmptyState(namedSymbol(u"folder"), QStringLiteral("No Collection"),
                              QStringLiteral("Add this item to a collection\nto see related files here."));
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("collectionList"));
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the content follow the width of the scroll area, so rows span the sidebar.
    scroll->setWidgetResizable(true);
    auto *list = new QWidget(scroll);
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(0);
    for (const MarkdownCollectionGroup &group : collectionGroups()) {
        auto *header = new QWidget(list);
        auto *hrow = new QHBoxLayout(header);
        hrow->setContentsMargins(12, 6, 12, 6);
        hrow->setSpacing(6);
        auto *icon = new QLabel(header);
        icon->setPixmap(symbols::pixmap(namedSymbol(u"folder.fill"), faded(this, QPalette::WindowText, 0.55), 11,
                                        devicePixelRatioF()));
        hrow->addWidget(icon);
        hrow->addWidget(textLabel(group.collection.name, 12, QFont::DemiBold, faded(this, QPalette::WindowText, 0.55), header));
        hrow->addStretch(1);
        auto *count = textLabel(QLocale().toString(group.items.size()), 11, QFont::Normal,
                                faded(this, QPalette::WindowText, 0.3), header);
        count->setObjectName(QStringLiteral("groupCount"));
        hrow->addWidget(count);
        column->addWidget(header);
        if (group.items.isEmpty()) {
            auto *none = textLabel(QStringLiteral("No other items"), 12, QFont::Normal,
                                   faded(this, QPalette::WindowText, 0.3), list);
            none->setContentsMargins(12, 4, 12, 4);
            column->addWidget(none);
        }
        for (const LibraryItem &item : group.items) {
            auto *button = new RowButton(list);
            button->setObjectName(QStringLiteral("relatedItemRow"));
            auto *row = new QHBoxLayout(button);
            row->setContentsMargins(12, 4, 12, 4);
            row->setSpacing(7);
            auto *itemIcon = new QLabel(button);
            itemIcon->setFixedWidth(16);
            itemIcon->setPixmap(symbols::pixmap(item.iconName(), faded(this, QPalette::WindowText, 0.55), 12,
                                                devicePixelRatioF()));
            // The labels lie on top of the button; letting the mouse through keeps its hover and
            // click working over them.
            itemIcon->setAttribute(Qt::WA_TransparentForMouseEvents);
            row->addWidget(itemIcon);
            auto *title = textLabel(item.title, 13, QFont::Normal, palette().color(QPalette::WindowText), button);
            title->setAttribute(Qt::WA_TransparentForMouseEvents);
            row->addWidget(title, 1);
            // A push button sizes itself from its own text and icon, not from a layout placed in
            // it, and this one has no text. The height is therefore set from the title: one line
            // plus 4 above and below.
            button->setMinimumHeight(title->fontMetrics().lineSpacing() + 8);
            // The handler holds a guarded pointer and its own copy of the item, so it depends
            // neither on the model's lifetime nor on the temporary groups of this loop.
            QPointer<DocumentViewModel> model = m_model;
            connect(button, &QPushButton::clicked, this, [model, item] {
                if (model)
                    if (AppStateLink *app = model->appState())
                        app->openLibraryItem(item);
            });
            column->addWidget(button);
        }
        auto *divider = new QFrame(list);
        divider->setFrameShape(QFrame::HLine);
        divider->setStyleSheet(QStringLiteral("color: rgba(127,127,127,0.25);"));
        column->addSpacing(4);
        column->addWidget(divider);
        column->addSpacing(4);
    }
    // Takes up the spare height, so that a few groups stay at the top instead of spreading out.
    column->addStretch(1);
    scroll->setWidget(list);
    return scroll;
}

} // namespace vesk
