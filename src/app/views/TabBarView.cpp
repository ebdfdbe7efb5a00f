/*
 * Lays out the tab bar and keeps it in step with AppState. Clicks write to AppState or to the
 * front tab's DocumentState and do not restyle the button themselves; AppState's signals call the
 * methods that bring the widgets up to date. rebuildStrip() settles which tabs exist,
 * refreshStripState() which one is active and how wide the strip may be, and rebuildRightButtons()
 * which panel buttons suit the layer in front. Tab views and buttons are kept where they still
 * fit, so a refresh can run often.
 */
#include "app/views/TabBarView.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include "ui/SymbolMap.h"
#include "app/AppState.h"
#include "library/support/Preferences.h"
#include "ui/VeskStyle.h"
#include "ui/ViewEnumerations.h"
#include "app/views/DocumentTabView.h"
#include "app/views/TabBarButtons.h"
#include "app/views/TabStripView.h"

namespace vesk {
namespace {

// Reads both plugin lists from Preferences on each call and caches nothing, so callers see a
// change as soon as it is stored.
QList<RightPanelMode> currentVisiblePanelModes()
{
    const Preferences &s = Preferences::shared();
    return visiblePanelModes(s.stringListValue(prefkeys::explicitlyToggledPlugins),
                             s.stringListValue(prefkeys::disabledPlugins));
}

} // namespace

TabBarView::TabBarView(AppState *appState, QWidget *parent) : QWidget(parent), m_appState(appState)
{
    setFixedHeight(40);
    setAttribute(Qt::WA_StyledBackground, false);

    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(kTrafficLightPadding, 0, 6, 0);
    m_row->setSpacing(0);

    m_sidebarButton = new SymbolButton(namedSymbol(u"sidebar.leading"), QStringLiteral("Toggle Sidebar"), this);
    m_row->addWidget(m_sidebarButton, 0, Qt::AlignVCenter);
    m_row->addSpacing(4);

    m_libraryTab = new LibraryTabButton(this);
    m_row->addWidget(m_libraryTab, 0, Qt::AlignVCenter);
    m_row->addSpacing(8);

    m_strip = new TabStripView;
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The strip keeps its own size and may be wider than the viewport, which is what gives the
    // hidden scroll bar a range to move in.
    m_scroll->setWidgetResizable(false);
    m_scroll->setFixedHeight(40);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    // The strip was made without a parent; the scroll area takes ownership of it here.
    m_scroll->setWidget(m_strip);
    // The scroll area turns on the strip's own fill, painted with the
    // palette it was made under: in dark appearance that covered the
    // inactive tabs with a light band. The bar paints the backdrop.
    m_strip->setAutoFillBackground(false);
    // Wheel events reach the viewport, not the scroll area itself, so the filter has to sit there.
    m_scroll->viewport()->installEventFilter(this);
    m_scroll->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_scroll->setMinimumWidth(0);
    m_row->addWidget(m_scroll, 1, Qt::AlignVCenter);

    m_row->addStretch(0);

    m_rightBox = new QWidget(this);
    m_rightLayout = new QHBoxLayout(m_rightBox);
    m_rightLayout->setContentsMargins(0, 0, 0, 0);
    m_rightLayout->setSpacing(4);
    m_row->addWidget(m_rightBox, 0, Qt::AlignVCenter);

    connect(m_sidebarButton, &QAbstractButton::clicked, this, [this] {
        if (!m_appState)
            return;
        // With a document tab in front the button toggles that document's own sidebar, otherwise
        // the library's. refreshSidebarButton() makes the same choice and must stay in step, or
        // the highlight would describe a different sidebar from the one a click toggles.
        if (DocumentTab *front = m_appState->activeTab()) {
            DocumentState *state = front->viewModel()->state();
            state->setSidebarVisible(!state->isSidebarVisible());
        } else {
            m_appState->setLibrarySidebarVisible(!m_appState->isLibrarySidebarVisible());
        }
    });
    connect(m_libraryTab, &QAbstractButton::clicked, this, [this] {
        if (!m_appState)
            return;
        m_appState->setActiveTabID(std::nullopt);
        // The window is handed over as a QObject, so its title is cleared through the Qt property
        // name instead of a QWidget call.
        if (QObject *window = m_appState->window())
            window->setProperty("windowTitle", QString());
    });

    // The bar can be built without an AppState: nothing is connected here, and the calls at the
    // end of the constructor return early or leave the right-hand row empty.
    if (appState) {
        connect(appState, &AppState::tabsChanged, this, &TabBarView::rebuildStrip);
        connect(appState, &AppState::quizReviewChanged, this, &TabBarView::rebuildStrip);
        connect(appState, &AppState::activeTabChanged, this, [this] {
            refreshStripState();
            rebuildRightButtons();
            refreshLibraryTab();
            refreshSidebarButton();
        });
        connect(appState, &AppState::libraryChanged, this, [this] {
            refreshLibraryTab();
            refreshSidebarButton();
            rebuildRightButtons();
        });
        connect(appState, &AppState::tabContentChanged, this, [this](DocumentTab *tab) {
            m_strip->relayout();
            // A change in a background tab may alter the strip, but the panel and sidebar buttons
            // show the front tab alone.
            if (tab == m_appState->activeTab()) {
                rebuildRightButtons();
                refreshSidebarButton();
            }
        });
    }
    connect(&Preferences::shared(), &Preferences::changed, this, &TabBarView::settingsChanged);

    rebuildStrip();
    rebuildRightButtons();
    refreshLibraryTab();
    refreshSidebarButton();
}

int TabBarView::leadingPadding() const { return m_fullScreen ? kFullScreenPadding : kTrafficLightPadding; }

QSize TabBarView::sizeHint() const { return QSize(QWidget::sizeHint().width(), 40); }

// isVisible() would be false whenever the bar or its window is hidden. This asks whether the strip
// would show if the bar did.
bool TabBarView::isStripVisible() const { return m_scroll->isVisibleTo(const_cast<TabBarView *>(this)); }

void TabBarView::rebuildStrip()
{
    if (!m_appState)
        return;
    QList<TabStripTab *> tabs;
    QHash<QUuid, DocumentTabView *> kept;
    for (DocumentTab *tab : m_appState->openTabs()) {
        // take() moves the views of tabs that are still open out of the old map. If A and B were
        // open and now A and C are, A's view is reused, C gets a new one, and B's stays behind in
        // the old map, which is then overwritten.
        DocumentTabView *view = m_tabViews.take(tab->id());
        if (!view) {
            view = new DocumentTabView(tab);
            // The callbacks hold the tab's id, not its pointer, so they do not depend on the
            // DocumentTab still existing when they run.
            const QUuid id = tab->id();
            view->onSelect = [this, id] { if (m_appState) m_appState->selectTab(id); };
            view->onClose = [this, id] { if (m_appState) m_appState->closeTab(id); };
        }
        kept.insert(tab->id(), view);
        tabs.append(view);
    }
    // Views of closed tabs are released by the strip.
    m_tabViews = kept;

    if (m_appState->quizReviewSession()) {
        if (!m_quizView) {
            m_quizView = new QuizTabView;
            // The session is looked up at the time of the click, not captured, because this view
            // is reused if another session takes the place of the first.
            m_quizView->onSelect = [this] {
                if (m_appState && m_appState->quizReviewSession())
                    m_appState->setActiveTabID(m_appState->quizReviewSession()->tabID);
            };
            m_quizView->onClose = [this] { if (m_appState) m_appState->endQuizReview(); };
        }
        tabs.append(m_quizView);
    } else if (m_quizView) {
        m_quizView = nullptr; // the strip deletes it
    }
    // By now m_tabViews and m_quizView have let go of the views that the strip is about to delete,
    // so refreshStripState() below cannot reach a deleted one.
    m_strip->setTabs(tabs);
    m_scroll->setVisible(!tabs.isEmpty());
    refreshStripState();
    rebuildRightButtons();
}

void TabBarView::refreshStripState()
{
    if (!m_appState)
        return;
    const auto active = m_appState->activeTabID();
    // Also switches off the tab that was active before. With no active id, every view is set
    // inactive.
    for (auto it = m_tabViews.cbegin(); it != m_tabViews.cend(); ++it)
        it.value()->setActive(active && *active == it.key());
    // The quiz tab is not in m_tabViews, so it is matched by its session's tab id.
    if (m_quizView)
        m_quizView->setActive(active && m_appState->quizReviewSession()
                              && *active == m_appState->quizReviewSession()->tabID);
    // Runs before the width is read below, so that the limit fits the tabs as they are now. A
    // strip needing 300 with 500 free is held to 300; one needing 900 gets the 500 and scrolls.
    m_strip->relayout();
    // The strip takes the room its tabs need; the flexible space the rest.
    m_scroll->setMaximumWidth(m_strip->sizeHint().width());
    if (active) {
        // Gives null when the active id belongs to the quiz review; the quiz view then stands in,
        // its active flag having been set above.
        QWidget *front = m_tabViews.value(*active);
        if (!front && m_quizView && m_quizView->isActive())
            front = m_quizView;
        if (front)
            m_scroll->ensureWidgetVisible(front, 0, 0);
    }
}

void TabBarView::rebuildRightButtons()
{
    DocumentTab *front = m_appState ? m_appState->activeTab() : nullptr;
    // A front tab without a storage key or in zen mode gets no panel buttons. The library's
    // buttons need isLibraryActive() as well, so the row can be empty.
    const bool forTab = front && front->viewModel()->itemStorageKey() && !front->viewModel()->state()->isZenMode();
    const bool forLibrary = !forTab && m_appState && m_appState->isLibraryActive();
    DocumentState *state = forTab ? front->viewModel()->state() : nullptr;
    // Both enumerations are stored as plain ints so one list can be compared with the last one
    // built. The same number can occur in both, which is why m_rightButtonsForLibrary is compared
    // too.
    QList<int> kinds;
    if (forTab) {
        for (RightPanelMode mode : currentVisiblePanelModes())
            kinds.append(int(mode));
    } else if (forLibrary) {
        for (LibraryDetailTab tab : allCases<LibraryDetailTab>())
            kinds.append(int(tab));
    }
    // The same buttons for the same owner only change which one is on:
    // opening or switching tabs does not remake the row.
    if (!m_rightButtons.isEmpty() && m_rightButtonsOwner == static_cast<QObject *>(state)
        && m_rightButtonsForLibrary == forLibrary && m_rightButtonKinds == kinds
        && m_rightButtons.size() == kinds.size()) {
        for (int i = 0; i < kinds.size(); ++i) {
            // The current panel is optional and an empty one equals no mode, so with the panel
            // closed all buttons end up off.
            m_rightButtons[i]->setSelected(forTab ? state->rightPanelMode() == RightPanelMode(kinds[i])
                                                  : m_appState->libraryDetailTab() == LibraryDetailTab(kinds[i]));
        }
        return;
    }
    // Later, not now: this may run inside one of these buttons' own click.
    for (CapsuleButton *old : std::as_const(m_rightButtons)) {
        // deleteLater() waits for the event loop, so without hide() the old buttons would stay
        // visible beside the new ones until then.
        old->hide();
        old->deleteLater();
    }
    m_rightButtons.clear();
    // Click handlers for a document are bound to its DocumentState, so a tab with another state
    // needs new buttons even when the kinds are equal. The owner is null for the library and for
    // an empty row.
    m_rightButtonsOwner = state;
    m_rightButtonsForLibrary = forLibrary;
    m_rightButtonKinds = kinds;
    if (!m_appState)
        return;

    if (forTab) {
        for (const int kind : std::as_const(kinds)) {
            const auto mode = RightPanelMode(kind);
            auto *button = new CapsuleButton(icon(mode), title(mode), m_rightBox);
            button->setSelected(state->rightPanelMode() == mode);
            // Becomes null if the document's state is destroyed before the button is, and a click
            // then does nothing.
            QPointer<DocumentState> guard(state);
            connect(button, &QAbstractButton::clicked, this, [guard, mode] {
                if (!guard)
                    return;
                // Clicking the button of the open panel closes it; clicking another switches to
                // that one. The mode is read at the click, so changes made elsewhere count.
                guard->setRightPanelMode(guard->rightPanelMode() == mode ? std::nullopt
                                                                         : std::optional<RightPanelMode>(mode));
            });
            m_rightLayout->addWidget(button);
            m_rightButtons.append(button);
        }
    } else if (forLibrary) {
        for (LibraryDetailTab tab : allCases<LibraryDetailTab>()) {
            auto *button = new CapsuleButton(icon(tab), title(tab), m_rightBox);
            button->setSelected(m_appState->libraryDetailTab() == tab);
            connect(button, &QAbstractButton::clicked, this, [this, tab] {
                if (!m_appState)
                    return;
                m_appState->setLibraryDetailTab(m_appState->libraryDetailTab() == tab
                                                    ? std::nullopt
                                                    : std::optional<LibraryDetailTab>(tab));
            });
            m_rightLayout->addWidget(button);
            m_rightButtons.append(button);
        }
    }
    // 4 points after the row when it holds buttons.
    m_rightLayout->setContentsMargins(0, 0, m_rightButtons.isEmpty() ? 0 : 4, 0);
}

void TabBarView::refreshLibraryTab()
{
    if (!m_appState)
        return;
    const auto collection = m_appState->selectedCollection();
    // Without a selected collection both strings are empty, which setCollection() turns into its
    // default symbol and name.
    m_libraryTab->setCollection(collection ? collection->icon : QString(), collection ? collection->name : QString());
    m_libraryTab->setLibraryActive(m_appState->isLibraryActive());
}

void TabBarView::refreshSidebarButton()
{
    if (!m_appState)
        return;
    DocumentTab *front = m_appState->activeTab();
    m_sidebarButton->setHighlighted(front ? front->viewModel()->state()->isSidebarVisible()
                                          : m_appState->isLibrarySidebarVisible());
}

void TabBarView::settingsChanged(const QString &key)
{
    // Only the panels shown and the interface font change the bar; other
    // settings (the recent files an open writes) leave it as it is.
    if (!m_appState
        || (key != prefkeys::explicitlyToggledPlugins && key != prefkeys::disabledPlugins
            && key != prefkeys::globalFontSize && key != prefkeys::globalFontFamily))
        return;
    const QList<RightPanelMode> visible = currentVisiblePanelModes();
    if (DocumentTab *front = m_appState->activeTab()) {
        DocumentState *state = front->viewModel()->state();
        // Turning off a plugin can remove the button of the panel now open, and the bar would then
        // offer nothing to close it with, so the panel is closed here. This comes before the
        // rebuild so the buttons are marked from the final mode.
        if (state->rightPanelMode() && !visible.contains(*state->rightPanelMode()))
            state->setRightPanelMode(std::nullopt);
    }
    rebuildRightButtons();
    // Fonts follow the settings: titles may have changed width.
    m_strip->relayout();
    // Goes through setCollection(), which measures the name again in the current font and resets
    // the fixed width.
    refreshLibraryTab();
}

void TabBarView::setFullScreen(bool fullScreen)
{
    if (fullScreen == m_fullScreen)
        return;
    // Must be stored first, since leadingPadding() reads it to choose the margin.
    m_fullScreen = fullScreen;
    m_row->setContentsMargins(leadingPadding(), 0, 6, 0);
}

void TabBarView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    QWidget *w = window();
    // The bar's top-level window may not be known at construction and can change if the bar is
    // moved to another parent, so it is checked on each show. The filter leaves the old window,
    // and the full-screen state is read at once because a change made earlier would not have been
    // seen.
    if (w != m_watchedWindow) {
        if (m_watchedWindow)
            m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = w;
        w->installEventFilter(this);
        setFullScreen(w->isFullScreen());
    }
    refreshStripState();
}

bool TabBarView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_scroll->viewport() && event->type() == QEvent::Wheel) {
        // Without scroll bars, a vertical wheel moves along the strip.
        auto *wheel = static_cast<QWheelEvent *>(event);
        // A sideways delta wins over a vertical one. One usual wheel step is 120: turned down it
        // arrives as -120 and moves the strip 60 pixels to the right, turned up 60 to the left.
        // setValue() keeps the result within the bar's range.
        const int delta = wheel->angleDelta().x() != 0 ? wheel->angleDelta().x() : wheel->angleDelta().y();
        QScrollBar *bar = m_scroll->horizontalScrollBar();
        bar->setValue(bar->value() - delta / 2);
        // Consumes the event, so the scroll area does not handle the same wheel step again.
        return true;
    }
    // Window events are only observed: they go on to the base class and still reach the window.
    if (watched == m_watchedWindow) {
        if (event->type() == QEvent::WindowStateChange)
            setFullScreen(m_watchedWindow->isFullScreen());
    }
    return QWidget::eventFilter(watched, event);
}

void TabBarView::paintEvent(QPaintEvent *)
{
    // The bar's backdrop: the window colour, a thin line under the inactive area.
    QPainter p(this);
    // Shows through behind the tabs, since the viewport and the strip do not fill their own
    // background.
    p.fillRect(rect(), style::windowBackground());
}

} // namespace vesk
