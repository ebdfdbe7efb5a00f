/*
 * Turns a list of library items into panels and swaps them as the library changes. The sidebar
 * panel gathers store and window signals into one zero-delay timer, whose timeout reads the detail
 * tab and the store's filtered items and builds a panel from them. The statistics and notes panels
 * work on the items given at construction, so a changed list needs a new panel. A click on a note
 * travels the other way, through selectRow to the window's selection.
 */
#include "browser/views/CollectionPanels.h"

#include "ui/LibraryWindowLink.h"
#include "ui/VeskStyle.h"
#include "ui/controls/StyledLabel.h"
#include "ui/controls/Symbols.h"
#include "browser/CollectionStatistics.h"
#include "browser/LibraryRows.h"
#include "library/catalog/CatalogDatabase.h"
#include "library/store/LibraryStore.h"
#include "quiz/views/CollectionQuizCardsPanelView.h"

#include <QGridLayout>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace vesk {

namespace {

// The fixed width keeps the text beside the symbols aligned, however wide each glyph is. The
// parent supplies the pixel ratio, so it must not be null.
QLabel *symbolLabel(const QString &symbol, QWidget *parent)
{
    auto *l = new QLabel(parent);
    l->setFixedWidth(20);
    l->setAlignment(Qt::AlignCenter);
    l->setPixmap(symbols::pixmap(symbol, style::secondaryText(), 13, parent->devicePixelRatioF()));
    return l;
}

// The count bar: a faint capsule with the share filled in.
class ShareBar final : public QWidget
{
public:
    // The share is expected to lie between 0 and 1, as paintEvent multiplies it by the width
    // without clamping.
    ShareBar(double share, QWidget *parent) : QWidget(parent), m_share(share) { setFixedSize(48, 4); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(style::primary(0.12));
        p.drawRoundedRect(QRectF(rect()), 2, 2);
        p.setBrush(style::primary(0.35));
        // The filled part is drawn over the track from the left edge: a share of 0.25 covers 12 of
        // the 48 pixels.
        p.drawRoundedRect(QRectF(0, 0, 48 * m_share, 4), 2, 2);
    }

private:
    double m_share;
};

// One note of the notes panel; the whole rectangle is the click target.
class NoteRowView final : public QWidget
{
public:
    NoteRowView(const CollectionNoteRow &row, std::function<void()> onClick, QWidget *parent)
        : QWidget(parent), m_onClick(std::move(onClick))
    {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(8, 8, 8, 8);
        column->setSpacing(5);
        auto *line = new QHBoxLayout;
        line->setSpacing(5);
        if (row.note.isPinned) {
            auto *pin = new QLabel(this);
            pin->setPixmap(symbols::pixmap(QStringLiteral("pin.fill"), QColor(0xFF, 0x95, 0x00), 10, devicePixelRatioF()));
            line->addWidget(pin);
        }
        line->addWidget(styledLabel(noteDisplayTitle(row.note), style::systemFont(13, QFont::DemiBold), style::primary(), this), 1);
        column->addLayout(line);
        column->addWidget(styledLabel(row.item.title, style::systemFont(12), style::secondaryText(), this));
        column->addWidget(styledLabel(noteDateText(row.note.updatedAt), style::systemFont(11), style::tertiaryText(), this));
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The release must fall inside the row, so dragging off it before letting go cancels the
        // click.
        if (rect().contains(event->position().toPoint()) && m_onClick)
            m_onClick();
    }

private:
    std::function<void()> m_onClick;
};

// Gives null without a window link, so callers have one pointer to test for both a missing link
// and a missing store.
LibraryStore *panelStore(LibraryWindowLink *state)
{
    return state ? state->libraryItemStore() : nullptr;
}

} // namespace

// The window link stays unnamed because the figures come from the items alone. Everything is
// computed once here, and nothing in the panel updates later.
CollectionMetadataPanelView::CollectionMetadataPanelView(LibraryWindowLink *, const QString &title,
                                                         const QList<LibraryItem> &items, QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_header = collectionPanelHeader(title, itemCountSubtitle(items.size()), this);
    column->addWidget(m_header);
    // Returning here leaves the statistics and breakdown empty, and also keeps the item count used
    // as a divisor further down above zero.
    if (items.isEmpty()) {
        m_empty = collectionPanelEmptyState(QStringLiteral("tray"), QStringLiteral("No Items"),
                                                QStringLiteral("This collection is empty."), this);
        column->addWidget(m_empty, 1);
        return;
    }
    m_stats = {{QStringLiteral("Items"), QString::number(items.size())},
               {QStringLiteral("Pages"), QString::number(totalPages(items))},
               {QStringLiteral("Total Size"), formatByteCount(totalFileSize(items))},
               {QStringLiteral("Date Range"), dateRangeText(items, QLocale())}};
    // These symbols match m_stats by position. A statistic added there needs its symbol at the
    // same index here, or the lookup in the loop runs past the end.
    static const QStringList statSymbols{QStringLiteral("doc.on.doc"), QStringLiteral("book.pages"),
                                         QStringLiteral("internaldrive"), QStringLiteral("calendar")};
    auto *list = new QWidget(this);
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(16, 8, 16, 8);
    rows->setSpacing(10);
    const QFont body = style::systemFont(13);
    QFont value = style::mediumFont(13);
    for (qsizetype i = 0; i < m_stats.size(); ++i) {
        auto *row = new QHBoxLayout;
        row->setSpacing(10);
        row->addWidget(symbolLabel(statSymbols.at(i), list));
        row->addWidget(styledLabel(m_stats.at(i).first, body, style::primary(), list));
        row->addStretch(1);
        row->addWidget(styledLabel(m_stats.at(i).second, value, style::secondaryText(), list));
        rows->addLayout(row);
    }
    const QList<ContentTypeCount> counts = contentTypeBreakdown(items);
    // With fewer than two types the section is left out and m_breakdown stays empty.
    if (counts.size() >= 2) {
        rows->addSpacing(8);
        rows->addWidget(styledLabel(QStringLiteral("Content Types"), style::systemFont(11, QFont::DemiBold), style::secondaryText(), list));
        for (const ContentTypeCount &c : counts) {
            m_breakdown.append({typeLabel(c.type), c.count});
            auto *row = new QHBoxLayout;
            row->setSpacing(8);
            row->addWidget(symbolLabel(contentTypeSymbol(c.type), list));
            row->addWidget(styledLabel(typeLabel(c.type), body, style::primary(), list));
            row->addStretch(1);
            row->addWidget(styledLabel(QString::number(c.count), value, style::secondaryText(), list));
            // The bar shows the share of all items, not of the largest type: 3 PDFs among 12 items
            // give 0.25. Both sides are converted to double, since integer division would give 0.
            row->addWidget(new ShareBar(double(c.count) / double(items.size()), list));
            rows->addLayout(row);
        }
    }
    rows->addStretch(1);
    column->addWidget(list, 1);
}

CollectionNotesPanelView::CollectionNotesPanelView(LibraryWindowLink *appState, const QString &title,
                                                   const QList<LibraryItem> &items, QWidget *parent)
    : QWidget(parent), m_appState(appState), m_title(title), m_items(items)
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    loadNotes();
}

// Reads the notes again for the same items and redraws. Without a store or items the row list
// becomes empty, but the content is still rebuilt so that the header and message agree with it.
void CollectionNotesPanelView::loadNotes()
{
    LibraryStore *s = panelStore(m_appState);
    m_rows = (s && !m_items.isEmpty()) ? loadNoteRows(s->database(), m_items) : QList<CollectionNoteRow>{};
    rebuildContent();
}

// Selects the item the note belongs to, replacing the whole selection. An index outside the
// current rows is ignored.
void CollectionNotesPanelView::selectRow(int index)
{
    if (index < 0 || index >= m_rows.size() || !m_appState)
        return;
    m_appState->setSelectedLibraryItemIDs({m_rows.at(index).item.id});
}

void CollectionNotesPanelView::rebuildContent()
{
    // Taking an entry out of a layout does not delete its widget, so the widget and the layout
    // item are each deleted here. The old header goes too, which is why it is made again below.
    while (QLayoutItem *item = m_layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // The old empty state was just deleted, and the branch with rows makes no new one, so the
    // pointer has to be cleared.
    m_empty = nullptr;
    m_header = collectionPanelHeader(QStringLiteral("Notes"), notesSubtitle(m_rows.size(), m_title), this);
    m_layout->addWidget(m_header);
    if (m_items.isEmpty() || m_rows.isEmpty()) {
        // An empty collection also has no rows, so the items are tested first to choose the right
        // message.
        m_empty = m_items.isEmpty()
                      ? collectionPanelEmptyState(QStringLiteral("note.text"), QStringLiteral("No Items"),
                                                      QStringLiteral("This collection has no items."), this)
                      : collectionPanelEmptyState(QStringLiteral("note.text"), QStringLiteral("No Notes"),
                                                      QStringLiteral("No items in this collection have notes."), this);
        m_layout->addWidget(m_empty, 1);
        return;
    }
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *host = new QWidget(scroll);
    auto *rows = new QVBoxLayout(host);
    rows->setContentsMargins(8, 0, 8, 8);
    rows->setSpacing(0);
    // The captured index stays in step with m_rows, because loadNotes replaces the rows and then
    // rebuilds these widgets.
    for (int i = 0; i < m_rows.size(); ++i)
        rows->addWidget(new NoteRowView(m_rows.at(i), [this, i] { selectRow(i); }, host));
    rows->addStretch(1);
    scroll->setWidget(host);
    m_layout->addWidget(scroll, 1);
}

LibraryCollectionSidebarPanel::LibraryCollectionSidebarPanel(LibraryWindowLink *appState, QWidget *parent)
    : QWidget(parent), m_appState(appState)
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    // Several signals in one pass of the event loop restart the same timer and cause one rebuild.
    // The delay also means that a signal raised during a click on a note row cannot delete that
    // row while its handler is still running.
    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setInterval(0);
    connect(timer, &QTimer::timeout, this, &LibraryCollectionSidebarPanel::rebuild);
    const auto later = [timer] { timer->start(); };
    if (LibraryStore *s = panelStore(appState))
        connect(s, &LibraryStore::changed, timer, later);
    if (appState)
        connect(appState, &LibraryWindowLink::libraryChanged, timer, later);
    // The first panel is made at once, without waiting for a signal or the timer.
    rebuild();
}

void LibraryCollectionSidebarPanel::rebuild()
{
    LibraryStore *s = panelStore(m_appState);
    // A missing store counts as having no tab, so past the checks on the tab below the store
    // pointer can be dereferenced.
    const auto tab = m_appState && s ? m_appState->libraryDetailTab() : std::nullopt;
    // The quiz-card panel loads its cards itself, on its own triggers.
    if (tab == LibraryDetailTab::quizCards) {
        // The cast fails when another panel or none is shown, and control then falls through to
        // replace it with a new quiz-card panel.
        if (auto *quiz = qobject_cast<CollectionQuizCardsPanelView *>(m_panel.data())) {
            quiz->setTitle(panelTitle(*s));
            return;
        }
    }
    // Deleting the widget also removes it from the layout, so at most one panel is in place at a
    // time.
    delete m_panel;
    m_panel = nullptr;
    if (!tab || *tab == LibraryDetailTab::chat)
        return;
    const QString title = panelTitle(*s);
    switch (*tab) {
    case LibraryDetailTab::metadata:
        m_panel = new CollectionMetadataPanelView(m_appState, title, s->filteredItems(), this);
        break;
    case LibraryDetailTab::notes:
        m_panel = new CollectionNotesPanelView(m_appState, title, s->filteredItems(), this);
        break;
    case LibraryDetailTab::quizCards:
        m_panel = new CollectionQuizCardsPanelView(m_appState, title, this);
        break;
    case LibraryDetailTab::chat:
        break;
    }
    if (m_panel)
        m_layout->addWidget(m_panel);
}

} // namespace vesk
