/*
 * Shows one settings pane at a time beside a sidebar of tabs. Sidebar clicks, selectTab() and
 * navigate() all end in showPane(), which retires the old pane, builds the new one through
 * makePane() and then brings the sidebar's highlight into line. m_selected is the truth about the
 * selection and the sidebar only mirrors it, so code that changes the list or its current row
 * blocks the sidebar's signals. m_tabs must match the sidebar row for row, because a row number is
 * used directly as an index into it.
 */
#include "settings/views/SettingsView.h"

#include "ui/DocumentAction.h"
#include "ui/VeskStyle.h"
#include "ui/controls/Symbols.h"
#include "library/support/AppExtension.h"
#include "library/support/Preferences.h"
#include "settings/views/AgentSettingsView.h"
#include "settings/views/AppExtensionSettingsView.h"
#include "settings/views/GeneralSettingsView.h"
#include "settings/views/LibrarySettingsView.h"
#include "settings/views/SettingsPane.h"
#include "settings/views/SettingsPaneRegistry.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace vesk {

namespace {

// Maps a tab to the extension that switches it on and off; nullopt means no extension switch
// governs the tab.
std::optional<AppExtension> extensionOf(SettingsTab tab)
{
    switch (tab) {
    case SettingsTab::extensionNotes: return AppExtension::notes;
    case SettingsTab::extensionTranslation: return AppExtension::translation;
    case SettingsTab::extensionQuizCards: return AppExtension::quizCards;
    default: return std::nullopt;
    }
}

} // namespace

SettingsView::SettingsView(LibraryStore *store, QWidget *parent)
    : QWidget(parent), m_store(store), m_tabs(computeVisibleTabs())
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    // The list sits inset in its column, which is the fixed sidebar.
    auto *sidebarColumn = new QWidget(this);
    sidebarColumn->setObjectName(QStringLiteral("settingsSidebarColumn"));
    sidebarColumn->setMinimumWidth(kSidebarMinWidth);
    sidebarColumn->setMaximumWidth(kSidebarMaxWidth);
    sidebarColumn->setFixedWidth(kSidebarIdealWidth);
    sidebarColumn->setAutoFillBackground(true);
    sidebarColumn->setBackgroundRole(QPalette::Base);
    auto *sidebarLayout = new QVBoxLayout(sidebarColumn);
    sidebarLayout->setContentsMargins(8, 10, 8, 10);
    m_sidebar = new QListWidget(sidebarColumn);
    m_sidebar->setObjectName(QStringLiteral("settingsSidebar"));
    m_sidebar->setIconSize(QSize(16, 16));
    m_sidebar->setFrameShape(QFrame::NoFrame);
    m_sidebar->setSelectionMode(QAbstractItemView::SingleSelection);
    m_sidebar->setSpacing(1);
    sidebarLayout->addWidget(m_sidebar);
    row->addWidget(sidebarColumn);

    auto *detail = new QWidget(this);
    detail->setObjectName(QStringLiteral("settingsDetail"));
    m_detail = new QVBoxLayout(detail);
    m_detail->setContentsMargins(0, 14, 0, 0);
    m_detail->setSpacing(6);
    m_title = new QLabel(detail);
    m_title->setObjectName(QStringLiteral("settingsDetailTitle"));
    m_title->setFont(style::systemFont(18, QFont::DemiBold));
    m_title->setContentsMargins(20, 0, 20, 0);
    m_detail->addWidget(m_title);
    row->addWidget(detail, 1);

    // The rows are filled before the signal is connected, and the first pane is built last, once
    // the title and the detail layout it writes to exist.
    fillSidebar();
    connect(m_sidebar, &QListWidget::currentRowChanged, this, [this](int row) {
        // The row is -1 when the list has no current item. A click on the tab already shown is
        // dropped, so its pane is not rebuilt and keeps its unsaved state.
        if (row >= 0 && row < m_tabs.size() && m_tabs.at(row) != m_selected)
            showPane(m_tabs.at(row));
    });
    connect(&Preferences::shared(), &Preferences::pluginToggled, this, &SettingsView::handlePluginToggled);
    connect(&DocumentNotifications::shared(), &DocumentNotifications::settingsNavigateToTab, this,
            &SettingsView::navigate);
    showPane(Tab::general);
}

SettingsView::~SettingsView()
{
    // The pane is a descendant widget that QWidget's destructor deletes later, so here it is still
    // whole and its override can run.
    endCurrentPane();
}

QString SettingsView::detailTitle() const { return m_title->text(); }

void SettingsView::selectTab(Tab tab)
{
    if (m_tabs.contains(tab) && tab != m_selected)
        showPane(tab);
}

void SettingsView::navigate(const QString &raw)
{
    const std::optional<Tab> tab = fromRawValue<Tab>(raw);
    if (!tab)
        return;
    // Unlike selectTab(), this does not consult m_tabs, so a tab without a sidebar row can become
    // the selection.
    if (*tab != m_selected)
        showPane(*tab);
}

void SettingsView::endCurrentPane()
{
    // m_pane is a QPointer and the cast yields null for a pane of another type, so this does
    // nothing when there is no pane or it is not a SettingsPane. Repeated calls are harmless, as
    // disappear() acts once.
    if (auto *pane = qobject_cast<SettingsPane *>(m_pane.data()))
        pane->disappear();
}

// The old pane is told it disappears before the new one is built, so whatever it stores on leaving
// is there for the new pane to read. The new pane hears appear() only after it is in the layout
// and shown, and the signal goes out last, when selection, title and pane agree.
void SettingsView::showPane(Tab tab)
{
    if (QWidget *old = m_pane.data()) {
        if (auto *pane = qobject_cast<SettingsPane *>(old))
            pane->disappear();
        // Deletion waits for the event loop, so the old pane is hidden and taken out of the layout
        // now; otherwise both panes would share the space until then.
        old->hide();
        m_detail->removeWidget(old);
        // Not at once: the selection may come from inside the old pane.
        old->deleteLater();
    }
    m_selected = tab;
    m_title->setText(settingsTabLabel(tab));
    QWidget *pane = makePane(tab);
    m_pane = pane;
    m_detail->addWidget(pane, 1);
    pane->show();
    highlightSelection();
    if (auto *settingsPane = qobject_cast<SettingsPane *>(pane))
        settingsPane->appear();
    emit selectedTabChanged();
}

QWidget *SettingsView::makePane(Tab tab)
{
    QWidget *parent = m_detail->parentWidget();
    switch (tab) {
    case Tab::general: return new GeneralSettingsView(parent);
    case Tab::library: return new LibrarySettingsView(m_store, parent);
    case Tab::agent: return new AgentSettingsView(parent);
    case Tab::extensions: return new AppExtensionSettingsView(parent);
    default: break;
    }
    // Tabs without a case above go to the registry. The placeholder also covers a factory that
    // returned null, so showPane() gets a widget either way.
    SettingsPaneContext context;
    context.store = m_store;
    if (tab == Tab::extensionQuizCards)
        context.quizCardBindings = quizCardSettingBindings();
    if (QWidget *pane = SettingsPaneRegistry::shared().makePane(tab, context, parent))
        return pane;
    return SettingsPaneRegistry::makePlaceholder(tab, context, parent);
}

void SettingsView::handlePluginToggled()
{
    const QList<Tab> tabs = computeVisibleTabs();
    if (tabs == m_tabs)
        return;
    // The selection falls back before the list changes, so the sidebar
    // never shows a selection outside its rows.
    if (const std::optional<AppExtension> extension = extensionOf(m_selected);
        extension && !Preferences::shared().isPluginEnabled(*extension))
        showPane(Tab::extensions);
    // The fallback above still highlighted its row in the old list; fillSidebar() finds the row
    // again in the new one. For instance, when one extension tab above the selected tab goes away,
    // the selected row moves up by one.
    m_tabs = tabs;
    fillSidebar();
    emit visibleTabsChanged();
}

void SettingsView::fillSidebar()
{
    // Clearing and refilling changes the current row. Without the blocker those changes would
    // reach the handler as if the user had picked a tab, and would build panes.
    const QSignalBlocker blocker(m_sidebar);
    m_sidebar->clear();
    const QColor colour = style::primaryText();
    for (Tab tab : std::as_const(m_tabs)) {
        auto *item = new QListWidgetItem(symbols::icon(settingsTabIcon(tab), colour, 16), settingsTabLabel(tab));
        item->setData(Qt::UserRole, toRawValue(tab));
        // The width comes to 180 - 24 = 156, which fits in the 164 that the column's side margins
        // of 8 leave.
        item->setSizeHint(QSize(kSidebarIdealWidth - 24, 28));
        m_sidebar->addItem(item);
    }
    highlightSelection();
}

void SettingsView::highlightSelection()
{
    const QSignalBlocker blocker(m_sidebar);
    const qsizetype row = m_tabs.indexOf(m_selected);
    // A selected tab that is not in the sidebar gives row -1, which leaves the list without a
    // current item.
    m_sidebar->setCurrentRow(int(row));
    if (row < 0)
        m_sidebar->clearSelection();
}

void SettingsView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The icons were drawn in the text colour of the moment, so a new palette needs them drawn
    // again.
    if (event->type() == QEvent::PaletteChange)
        fillSidebar();
}

} // namespace vesk
