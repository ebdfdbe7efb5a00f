/*
 * Lays out the library window as a sidebar, a table pane and a detail pane, and keeps the detail
 * pane in step with the window state. State signals and store changes both end in sync, which asks
 * decideDetail what belongs there and then updates the inspector in place, leaves the current
 * content alone or builds a new one. The table's own rows serve as the source for the selected
 * item, so choosing the detail content depends on the table being current. Widths are worked out
 * separately, after a change of content and on every resize.
 */
#include "browser/views/LibraryRootView.h"

#include "ui/LibraryWindowLink.h"
#include "ui/VeskStyle.h"
#include "ui/controls/PlaceholderPanel.h"
#include "browser/views/BrowserStyle.h"
#include "browser/views/CollectionPanels.h"
#include "browser/views/DuplicatesMergeView.h"
#include "browser/views/LibraryItemInspector.h"
#include "browser/views/LibraryTableModel.h"
#include "browser/views/LibraryTableToolbar.h"
#include "browser/views/LibraryTableView.h"
#include "browser/views/LibrarySidebarView.h"
#include "chat/ChatViewModel.h"
#include "chat/views/AIChatView.h"
#include "library/store/LibraryStore.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace vesk {

namespace {

// A pane that paints its own uneven rounded shape.
class RoundedPane final : public QWidget
{
public:
    RoundedPane(bool detail, QWidget *parent) : QWidget(parent), m_detail(detail) {}
    // Set by sync while the detail pane is open, so the table's corner is square where the two
    // panes meet. A plain field: changing it repaints nothing by itself.
    bool squareTopRight = false;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // The whole rectangle is filled first, because the rounded shape drawn next leaves its
        // corners uncovered.
        p.fillRect(rect(), style::contentBackground());
        const QColor fill = m_detail ? palette().color(QPalette::Base) : style::contentBackground();
        if (m_detail)
            browserstyle::fillUnevenRoundedRect(p, QRectF(rect()), 0, 9, 0, 0, fill);
        else
            browserstyle::fillUnevenRoundedRect(p, QRectF(rect()), 9, squareTopRight ? 0 : 9, 0, 0, fill);
    }

private:
    bool m_detail;
};

// A one-point line in the current appearance's faint colour.
class Hairline final : public QWidget
{
public:
    Hairline(Qt::Orientation orientation, QWidget *parent) : QWidget(parent)
    {
        if (orientation == Qt::Horizontal)
            setFixedHeight(1);
        else
            setFixedWidth(1);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), style::primary(0.1));
    }
};

QWidget *divider(Qt::Orientation orientation, QWidget *parent) { return new Hairline(orientation, parent); }

LibraryStore *rootStore(LibraryWindowLink *state)
{
    return state ? state->libraryItemStore() : nullptr;
}

} // namespace

LibraryRootView::LibraryRootView(LibraryWindowLink *appState, BrowserImports *imports, QWidget *parent)
    : QWidget(parent), m_appState(appState)
{
    // Without imports from the caller, the view makes its own and keeps them in m_imports. Either
    // way the toolbar and the table get the same object.
    if (!imports) {
        m_imports = appState ? appState->makeLibraryImports() : nullptr;
        imports = m_imports.get();
    }
    setObjectName(QStringLiteral("vesk_library_layer"));
    setCursor(Qt::ArrowCursor);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto *sidebar = new LibrarySidebarView(appState, this);
    m_sidebar = sidebar;
    row->addWidget(m_sidebar);
    m_sidebarDivider = divider(Qt::Vertical, this);
    row->addWidget(m_sidebarDivider);

    m_splitter = new QSplitter(Qt::Horizontal, this);
    // Dragging the handle stops at the minimum widths set in applyWidths instead of folding a pane
    // away.
    m_splitter->setChildrenCollapsible(false);
    m_splitter->setHandleWidth(1);
    auto *tablePane = new RoundedPane(false, m_splitter);
    m_tablePane = tablePane;
    auto *tableColumn = new QVBoxLayout(tablePane);
    tableColumn->setContentsMargins(0, 4, 0, 0);
    tableColumn->setSpacing(0);
    m_toolbar = new LibraryTableToolbar(appState, imports, tablePane);
    tableColumn->addWidget(m_toolbar);
    tableColumn->addWidget(divider(Qt::Horizontal, tablePane));
    m_table = new LibraryTableView(appState, imports, tablePane);
    tableColumn->addWidget(m_table, 1);
    m_splitter->addWidget(tablePane);

    m_detailPane = new RoundedPane(true, m_splitter);
    auto *detailColumn = new QVBoxLayout(m_detailPane);
    detailColumn->setContentsMargins(0, 4, 0, 0);
    detailColumn->setSpacing(0);
    m_splitter->addWidget(m_detailPane);
    // Hidden explicitly, so that sync sees a closed pane on its first run and treats showing it as
    // an opening.
    m_detailPane->hide();
    row->addWidget(m_splitter, 1);

    auto *timer = new QTimer(this);
    // A zero-interval single shot gathers a burst of store changes: ten signals in one pass of the
    // event loop restart the same timer and lead to one sync. Changes of the window state skip it
    // and sync at once.
    timer->setSingleShot(true);
    timer->setInterval(0);
    connect(timer, &QTimer::timeout, this, &LibraryRootView::sync);
    if (appState)
        connect(appState, &LibraryWindowLink::libraryChanged, this, &LibraryRootView::sync);
    if (LibraryStore *s = rootStore(appState))
        connect(s, &LibraryStore::changed, timer, [timer] { timer->start(); });
    // Comes last, since sync reaches into the sidebar, the table and both panes.
    sync();
}

LibraryRootView::~LibraryRootView() = default;

// With several items selected, the first in table order wins: rows A, B, C, D with D and B
// selected give B. A selected item that is not among the rows gives none.
std::optional<LibraryItem> LibraryRootView::selectedItem() const
{
    if (!m_appState || m_appState->selectedLibraryItemIDs().isEmpty())
        return std::nullopt;
    // The table's rows are filteredItems in table order; reading them spares
    // filtering and sorting the whole library again on every selection.
    m_table->flushRebuild();
    const QSet<QUuid> &selected = m_appState->selectedLibraryItemIDs();
    for (const LibraryItem &item : m_table->model()->items())
        if (selected.contains(item.id))
            return item;
    return std::nullopt;
}

// The order of the tests is the priority: chat wins over duplicates, and duplicates over a
// selected item. The collection panel is what remains when a tab is open but no selected item is
// in the table.
DetailPaneContent LibraryRootView::decideDetail() const
{
    if (!m_appState || !m_appState->libraryDetailTab())
        return DetailPaneContent::none;
    if (*m_appState->libraryDetailTab() == LibraryDetailTab::chat)
        return DetailPaneContent::chat;
    if (LibraryStore *s = rootStore(m_appState); s && s->isDuplicatesSelected())
        return DetailPaneContent::duplicates;
    if (selectedItem())
        return DetailPaneContent::inspector;
    return DetailPaneContent::collection;
}

void LibraryRootView::sync()
{
    if (!m_appState)
        return;
    const bool sidebarVisible = m_appState->isLibrarySidebarVisible();
    m_sidebar->setVisible(sidebarVisible);
    m_sidebarDivider->setVisible(sidebarVisible);

    const DetailPaneContent kind = decideDetail();
    // The cast holds because the constructor builds m_tablePane as a RoundedPane.
    static_cast<RoundedPane *>(m_tablePane)->squareTopRight = kind != DetailPaneContent::none;
    m_tablePane->update();
    // decideDetail answers inspector only if selectedItem found one; the dereference when building
    // the inspector relies on this lookup finding it too.
    const std::optional<LibraryItem> item = kind == DetailPaneContent::inspector ? selectedItem() : std::nullopt;
    if (kind == m_kind && kind == DetailPaneContent::inspector && m_detailContent && item) {
        // Every store revision hands the inspector the item's fresh copy
        // (another item keeps the inspector; it follows the item itself).
        static_cast<LibraryItemInspector *>(m_detailContent)->setItem(*item);
        return;
    }
    if (kind == m_kind && kind != DetailPaneContent::inspector)
        return; // each view follows its own inputs
    // The old content is destroyed before its successor is built, which also takes it out of the
    // pane's layout. On the first run the pointer may be null, which delete accepts.
    delete m_detailContent;
    m_detailContent = nullptr;
    m_kind = kind;
    QWidget *content = nullptr;
    switch (kind) {
    case DetailPaneContent::none:
        break;
    case DetailPaneContent::chat: {
        ChatViewModel *chat = m_appState->ensureLibraryChatVM();
        // The library chat: no read-aloud, no quiz-card saving.
        auto *panel = new AIChatView(chat, nullptr, {}, m_detailPane);
        panel->setProperty("chatViewModel", QVariant::fromValue<QObject *>(chat));
        content = panel;
        break;
    }
    case DetailPaneContent::duplicates:
        content = new DuplicatesMergeView(m_appState, m_detailPane);
        break;
    case DetailPaneContent::inspector:
        content = new LibraryItemInspector(*item, m_appState, m_detailPane);
        break;
    case DetailPaneContent::collection:
        content = new LibraryCollectionSidebarPanel(m_appState, m_detailPane);
        break;
    }
    m_detailContent = content;
    if (content)
        m_detailPane->layout()->addWidget(content);
    const bool showPane = kind != DetailPaneContent::none;
    // isVisibleTo ignores whether the window itself is on screen yet; isVisible would report an
    // open pane as closed until then. Clearing m_paneSized only on this change gives a reopened
    // pane its starting width, while a switch from chat to inspector keeps the width the user
    // dragged.
    if (showPane != m_detailPane->isVisibleTo(this)) {
        m_detailPane->setVisible(showPane);
        m_paneSized = false;
    }
    applyWidths();
}

// At a width of 1200 the table gets at least 458, the pane at most 741, and the pane opens at 480
// beside a table of 720. At 600 the pane's limit is 370, so it opens at 370 beside 230.
void LibraryRootView::applyWidths()
{
    const int w = m_splitter->width();
    // Before the first layout there is nothing to divide; m_paneSized stays false, so a later
    // resize still sets the opening sizes.
    if (w <= 0)
        return;
    const int tableMin = int(0.382 * w);
    const int paneMax = std::max(1, int(0.618 * w));
    const int paneStart = std::min(480, paneMax);
    m_tablePane->setMinimumWidth(tableMin);
    m_detailPane->setMinimumWidth(std::min(paneStart, std::max(1, w - tableMin)));
    m_detailPane->setMaximumWidth(paneMax);
    // Runs once per opening, otherwise each resize would undo the user's dragging.
    if (m_detailPane->isVisibleTo(this) && !m_paneSized) {
        m_splitter->setSizes({w - paneStart, paneStart});
        m_paneSized = true;
    }
}

void LibraryRootView::paintEvent(QPaintEvent *)
{
    // Read at paint time, so an appearance switch shows at once.
    QPainter p(this);
    p.fillRect(rect(), style::contentBackground());
    if (m_sidebar->isVisible())
        p.fillRect(m_sidebar->geometry(), style::windowBackground());
}

void LibraryRootView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    applyWidths();
}

} // namespace vesk
