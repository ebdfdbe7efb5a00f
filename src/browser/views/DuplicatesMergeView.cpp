/*
 * Shows the duplicate set that the selection points to and merges it into one chosen keeper. The
 * sync method reads the store's groups and the window's selection, records the set and which of
 * three contents applies, then calls rebuild, which recreates the body from that record. Choosing
 * a keeper changes only the record, so it goes straight to rebuild. Skipping and merging act on
 * the selection and the store and do not redraw; sync runs on the library and list signals. Clicks
 * are queued to the event loop, because a rebuild deletes the widget that was clicked.
 */
#include "browser/views/DuplicatesMergeView.h"

#include "ui/LibraryWindowLink.h"
#include "ui/VeskStyle.h"
#include "ui/controls/Symbols.h"
#include "browser/DuplicateMerge.h"
#include "browser/ItemInspector.h"
#include "library/store/LibraryStore.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>

namespace vesk {

namespace duplicates_merge_view {

const QColor kBlue(0, 122, 255);

// The colour is set through WindowText, the palette role a label draws its text with; the other
// roles are left as they were.
QLabel *label(const QString &text, qreal size, QFont::Weight weight, const QColor &colour, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setFont(style::systemFont(size, weight));
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, colour);
    l->setPalette(p);
    return l;
}

// The fixed square gives the filled and the plain circle the same space, so a row's text does not
// shift when the keeper changes. The parent must not be null, as its pixel ratio is read.
QLabel *symbolLabel(const QString &symbol, int size, const QColor &colour, QWidget *parent)
{
    auto *l = new QLabel(parent);
    l->setPixmap(symbols::pixmap(symbol, colour, size, parent->devicePixelRatioF()));
    l->setFixedSize(size, size);
    return l;
}

// One item of the set: the whole row takes the click.
class KeeperRow final : public QWidget
{
public:
    // The keeper flag is fixed for the row's life; another choice leads to new rows instead of an
    // update.
    KeeperRow(bool keeper, std::function<void()> onClick, QWidget *parent)
        : QWidget(parent), m_keeper(keeper), m_onClick(std::move(onClick))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!m_keeper)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        QColor tint = kBlue;
        tint.setAlphaF(0.05);
        p.setBrush(tint);
        // The tint stops 8 pixels short of each side, so a row 300 wide gets a band of 284.
        p.drawRoundedRect(QRectF(rect()).adjusted(8, 0, -8, 0), 6, 6);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Only a left-button release inside the row counts. The queued call holds its own copy of
        // the callback and is tied to the parent, so it outlives this row but is dropped if the
        // parent is deleted first.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onClick)
            // The click rebuilds the rows this one is part of.
            QTimer::singleShot(0, parentWidget(), m_onClick);
    }

private:
    bool m_keeper;
    std::function<void()> m_onClick;
};

class Divider final : public QWidget
{
public:
    Divider(int inset, QWidget *parent) : QWidget(parent), m_inset(inset) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The inset applies to the left end only; the line always runs to the right edge.
        QPainter(this).fillRect(QRect(m_inset, 0, width() - m_inset, 1), style::primary(0.1));
    }

private:
    int m_inset;
};

// The fill is painted before the child widgets, so it lies behind the table's labels.
class TableBackground final : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(style::primary(0.03));
        p.drawRoundedRect(QRectF(rect()), 6, 6);
    }
};

} // namespace duplicates_merge_view

using namespace duplicates_merge_view;

DuplicatesMergeView::DuplicatesMergeView(LibraryWindowLink *appState, QWidget *parent) : QWidget(parent), m_appState(appState)
{
    setObjectName(QStringLiteral("vesk_duplicates_merge"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *header = new QVBoxLayout;
    header->setContentsMargins(12, 8, 12, 8);
    header->setSpacing(2);
    header->addWidget(label(QStringLiteral("Duplicates"), 16, QFont::DemiBold, style::primaryText(), this));
    m_count = label(QString(), 11, QFont::Normal, style::secondaryText(), this);
    header->addWidget(m_count);
    column->addLayout(header);
    column->addWidget(new Divider(0, this));
    // The header above stays for the life of the view. Only what is inside this widget is thrown
    // away and made again.
    m_body = new QWidget(this);
    m_bodyLayout = new QVBoxLayout(m_body);
    m_bodyLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_body, 1);

    if (appState)
        connect(appState, &LibraryWindowLink::libraryChanged, this, &DuplicatesMergeView::sync);
    if (LibraryStore *s = store())
        connect(s, &LibraryStore::listsChanged, this, &DuplicatesMergeView::sync);
    // This comes last because it writes to the count label and the body layout, which must exist
    // by then.
    sync();
}

// The store is looked up on each call and not kept, so each caller has to test for null.
LibraryStore *DuplicatesMergeView::store() const
{
    return m_appState ? m_appState->libraryItemStore() : nullptr;
}

QString DuplicatesMergeView::headerCountText() const
{
    return m_count->text();
}

// Both the drawing and the merge get the keeper from here, so the row marked as kept is also the
// one the others are merged into. The stored choice may be unset.
QUuid DuplicatesMergeView::effectiveKeeper() const
{
    return effectiveKeeperId(m_sorted, m_keeperId);
}

// The id is stored unchecked; the rows pass ids from the set on show. The set itself has not
// changed, so a rebuild is enough and the store is not read again.
void DuplicatesMergeView::chooseKeeper(const QUuid &id)
{
    m_keeperId = id;
    rebuild();
}

void DuplicatesMergeView::skipGroup()
{
    LibraryStore *s = store();
    if (!s || !m_appState)
        return;
    // The groups are read from the store at this moment, not taken from the last sync. Only the
    // selection changes, and the duplicates stay as they are.
    m_appState->setSelectedLibraryItemIDs(selectionAfterSkip(s->duplicateGroups(), m_appState->selectedLibraryItemIDs()));
}

void DuplicatesMergeView::mergeGroup()
{
    LibraryStore *s = store();
    if (!s || !m_appState || m_sorted.isEmpty())
        return;
    // The plan is worked out in full before the store is touched, because a signal sent during the
    // merge can run sync and replace m_sorted. Without a plan, neither the store nor the selection
    // changes.
    const auto plan = mergePlan(m_sorted, effectiveKeeper());
    if (!plan)
        return;
    s->mergeItems(plan->keeper, plan->others);
    m_appState->setSelectedLibraryItemIDs({});
}

void DuplicatesMergeView::sync()
{
    LibraryStore *s = store();
    const QList<QList<LibraryItem>> groups = s ? s->duplicateGroups() : QList<QList<LibraryItem>>{};
    m_count->setText(QString::number(groups.size()) + QStringLiteral(" sets of duplicates found"));
    const auto group = m_appState ? selectedDuplicateGroup(groups, m_appState->selectedLibraryItemIDs()) : std::nullopt;
    QList<LibraryItem> sorted = group ? sortedDuplicateSet(*group) : QList<LibraryItem>{};
    // The ids are compared in order to tell whether the same set is still on show. If A and B are
    // shown with B chosen, moving the selection from A to B leaves the list equal and keeps the
    // choice, while a third item joining the set drops it.
    QList<QUuid> ids;
    for (const LibraryItem &item : sorted)
        ids << item.id;
    if (ids != m_shownIds)
        m_keeperId.reset(); // a keeper is chosen within one set only
    m_shownIds = ids;
    m_sorted = sorted;
    // A selected set wins. Otherwise zero groups give the empty state, and, say, three groups with
    // none selected give the hint.
    m_content = group ? Content::group : groups.isEmpty() ? Content::emptyState : Content::hint;
    // This runs even when the ids are unchanged, since titles, dates or attachments of the same
    // items may differ now.
    rebuild();
}

void DuplicatesMergeView::rebuild()
{
    QLayoutItem *child;
    // The body layout holds a single top-level widget, and deleting it takes all rows, cells and
    // buttons with it. That is why this must not run inside an event handler of one of them.
    while ((child = m_bodyLayout->takeAt(0))) {
        delete child->widget();
        delete child;
    }
    // These point at widgets deleted above. They are cleared before the early returns below, so
    // the empty state and the hint leave no rows, cells or buttons behind.
    m_rows.clear();
    m_cells.clear();
    m_merge = nullptr;
    m_skip = nullptr;

    if (m_content == Content::emptyState) {
        auto *empty = new QWidget(m_body);
        auto *v = new QVBoxLayout(empty);
        v->setSpacing(10);
        v->addStretch(1);
        v->addWidget(symbolLabel(QStringLiteral("checkmark.circle"), 36, style::tertiaryText(), empty), 0, Qt::AlignHCenter);
        v->addWidget(label(QStringLiteral("No Duplicates"), 15, QFont::DemiBold, style::secondaryText(), empty), 0,
                     Qt::AlignHCenter);
        auto *caption = label(QStringLiteral("Your library has no duplicate items."), 13, QFont::Normal,
                              style::tertiaryText(), empty);
        caption->setAlignment(Qt::AlignCenter);
        caption->setWordWrap(true);
        caption->setContentsMargins(24, 0, 24, 0);
        v->addWidget(caption);
        v->addStretch(1);
        m_bodyLayout->addWidget(empty);
        return;
    }

    auto *scroll = new QScrollArea(m_body);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto *content = new QWidget(scroll);
    auto *v = new QVBoxLayout(content);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    scroll->setWidget(content);
    m_bodyLayout->addWidget(scroll);

    if (m_content == Content::hint) {
        auto *hint = label(QStringLiteral("Select an item in the table to see its duplicate group and merge options."), 12,
                           QFont::Normal, style::secondaryText(), content);
        hint->setWordWrap(true);
        hint->setContentsMargins(12, 12, 12, 12);
        v->addWidget(hint);
        v->addStretch(1);
        return;
    }

    // Worked out once, so that the icon, title weight, badge and comparison cells all mark the
    // same item.
    const QUuid keeper = effectiveKeeper();
    const QLocale locale;
    auto *heading = new QVBoxLayout;
    heading->setContentsMargins(12, 8, 12, 4);
    heading->setSpacing(4);
    heading->addWidget(label(QString::number(m_sorted.size()) + QStringLiteral(" duplicate items"), 13, QFont::DemiBold,
                             style::primaryText(), content));
    auto *explain = label(QStringLiteral("Select which item to keep. Attachments, tags, and notes from the others will "
                                         "be transferred to it."),
                          11, QFont::Normal, style::secondaryText(), content);
    explain->setWordWrap(true);
    heading->addWidget(explain);
    v->addLayout(heading);

    for (const LibraryItem &item : m_sorted) {
        const bool isKeeper = item.id == keeper;
        // The click may come after m_sorted has been replaced, so the callback captures a copy of
        // the id and not the loop's reference.
        const QUuid id = item.id;
        auto *row = new KeeperRow(isKeeper, [this, id] { chooseKeeper(id); }, content);
        row->setObjectName(id.toString(QUuid::WithoutBraces));
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(12, 6, 12, 6);
        h->setSpacing(8);
        h->addWidget(symbolLabel(isKeeper ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"), 16,
                                 isKeeper ? kBlue : style::secondaryText(), row));
        auto *lines = new QVBoxLayout;
        lines->setSpacing(2);
        auto *first = new QHBoxLayout;
        first->setSpacing(4);
        first->addWidget(symbolLabel(item.iconName(), 11, style::secondaryText(), row));
        auto *title = label(item.title, 13, isKeeper ? QFont::DemiBold : QFont::Normal, style::primaryText(), row);
        title->setWordWrap(true);
        // Caps a wrapped title at two lines: with a line spacing of 16 the limit is 34 pixels, and
        // further text is cut off.
        title->setMaximumHeight(2 * title->fontMetrics().lineSpacing() + 2);
        first->addWidget(title, 1);
        lines->addLayout(first);
        auto *second = new QHBoxLayout;
        second->setSpacing(8);
        // An empty label would still take up the 8 pixels of spacing, so without an author the
        // date moves to the left edge.
        if (!item.author.isEmpty())
            second->addWidget(label(item.author, 11, QFont::Normal, style::secondaryText(), row));
        second->addWidget(label(abbreviatedDate(item.dateAdded, locale), 11, QFont::Normal, style::secondaryText(), row));
        second->addWidget(label(QString::number(item.attachments.size()) + QStringLiteral(" files"), 11, QFont::Normal,
                                style::secondaryText(), row));
        second->addStretch(1);
        lines->addLayout(second);
        h->addLayout(lines, 1);
        if (isKeeper) {
            auto *badge = label(QStringLiteral("Keep"), 10, QFont::Medium, kBlue, row);
            badge->setContentsMargins(6, 2, 6, 2);
            badge->setObjectName(QStringLiteral("vesk_keep_badge"));
            // The alpha is out of 255, so 26 gives a tint of about 10 per cent.
            badge->setStyleSheet(QStringLiteral("background: rgba(0,122,255,26); border-radius: 4px;"));
            h->addWidget(badge);
        }
        v->addWidget(row);
        m_rows << row;
    }

    auto *comparison = new QVBoxLayout;
    comparison->setContentsMargins(12, 12, 12, 0);
    comparison->setSpacing(6);
    comparison->addWidget(label(QStringLiteral("Comparison"), 12, QFont::DemiBold, style::secondaryText(), content));
    auto *table = new TableBackground(content);
    auto *t = new QVBoxLayout(table);
    t->setContentsMargins(8, 8, 8, 8);
    t->setSpacing(0);
    const QList<ComparisonRow> rows = comparisonRows(m_sorted, locale);
    for (qsizetype r = 0; r < rows.size(); ++r) {
        auto *line = new QHBoxLayout;
        line->setContentsMargins(0, 4, 0, 4);
        line->setSpacing(8);
        auto *name = label(rows[r].label, 11, QFont::Medium, style::secondaryText(), table);
        name->setFixedWidth(72);
        name->setAlignment(Qt::AlignRight | Qt::AlignTop);
        line->addWidget(name, 0, Qt::AlignTop);
        auto *values = new QVBoxLayout;
        values->setSpacing(2);
        QList<QLabel *> cells;
        // Values that agree are greyed and differing ones keep the primary colour, so the
        // differences stand out. The same flag is stored on each cell as a property.
        const bool agrees = rows[r].agrees();
        for (qsizetype i = 0; i < rows[r].values.size(); ++i) {
            // Value i belongs to item i of m_sorted, so a row must not have more values than the
            // set has items. The keeper's value is drawn in a heavier weight.
            auto *cell = label(rows[r].values[i], 11, m_sorted[i].id == keeper ? QFont::Medium : QFont::Normal,
                               agrees ? style::secondaryText() : style::primaryText(), table);
            cell->setProperty("agrees", agrees);
            values->addWidget(cell);
            cells << cell;
        }
        // The outer index is the comparison row and the inner one the item, in the order of
        // m_sorted.
        m_cells << cells;
        line->addLayout(values, 1);
        t->addLayout(line);
        // The inset of 80 is the name's width of 72 plus the spacing of 8, so the line starts
        // below the values. Five rows get four dividers, with none after the last.
        if (r + 1 < rows.size())
            t->addWidget(new Divider(80, table));
    }
    comparison->addWidget(table);
    v->addLayout(comparison);

    auto *actions = new QHBoxLayout;
    actions->setContentsMargins(12, 12, 12, 12);
    actions->setSpacing(8);
    m_skip = new QPushButton(QStringLiteral("Skip"), content);
    m_skip->setFlat(true);
    // The queued call is dropped if the view is destroyed first, and skipGroup reads the selection
    // when it runs.
    connect(m_skip, &QPushButton::clicked, this, [this] { QTimer::singleShot(0, this, &DuplicatesMergeView::skipGroup); });
    actions->addWidget(m_skip);
    actions->addStretch(1);
    // The number is the size of the whole set, the keeper included.
    m_merge = new QPushButton(QStringLiteral("Merge ") + QString::number(m_sorted.size()) + QStringLiteral(" Items"), content);
    m_merge->setDefault(true);
    // The keeper is resolved when the queued call runs, not when the button is pressed.
    connect(m_merge, &QPushButton::clicked, this, [this] { QTimer::singleShot(0, this, &DuplicatesMergeView::mergeGroup); });
    actions->addWidget(m_merge);
    v->addLayout(actions);
    v->addStretch(1);
}

} // namespace vesk
