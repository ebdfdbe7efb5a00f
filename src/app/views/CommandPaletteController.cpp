/*
 * Links the palette panel to the delegate: it works out the commands that fit the active tab,
 * gives them to the panel as rows and carries out the one chosen. The list last given to the panel
 * is kept in m_filtered, and an index coming back from the panel is looked up there, so list and
 * rows must change together. toggle() fills both before the panel appears; typing then arrives at
 * filterCommands(), and a click or Return at chooseCommand(), which ends in perform().
 */
#include "app/views/CommandPaletteController.h"

#include "app/views/AppDelegate.h"
#include "app/views/MainWindow.h"
#include "settings/views/SettingsWindow.h"
#include "library/support/Preferences.h"

namespace vesk {

CommandPaletteController::CommandPaletteController(AppDelegate *delegate) : QObject(delegate), m_delegate(delegate) {}

QList<PaletteCommand> CommandPaletteController::availableCommands() const
{
    // Two fallbacks: noDelegate once the delegate is gone, library while it lives but has no
    // active tab.
    PaletteFront front = PaletteFront::noDelegate;
    if (m_delegate) {
        front = PaletteFront::library;
        if (DocumentTab *tab = m_delegate->appState()->activeTab()) {
            switch (tab->content()) {
            case TabContentKind::pdf: front = PaletteFront::pdf; break;
            case TabContentKind::html: front = PaletteFront::html; break;
            case TabContentKind::media: front = PaletteFront::media; break;
            case TabContentKind::markdown: front = PaletteFront::markdown; break;
            }
        }
    }
    return availablePaletteCommands(currentCommandContext(front));
}

void CommandPaletteController::toggle()
{
    if (!m_delegate)
        return;
    auto *window = qobject_cast<QWidget *>(m_delegate->appState()->window());
    if (!window)
        return;
    if (m_panel && m_panel->parentWidget() != window) {
        delete m_panel.data(); // the window it was made over is gone
    }
    if (!m_panel) {
        m_panel = new CommandPalettePanel(window);
        m_panel->setPaletteDelegate(this);
    }
    if (m_panel->isShown()) {
        m_panel->dismiss();
        return;
    }
    // Refilled at each opening, since another tab may be in front by now. present() comes last
    // because it takes the selection and the height from the rows already loaded.
    m_filtered = availableCommands();
    m_panel->reloadRows(m_filtered);
    m_panel->present();
}

void CommandPaletteController::filterCommands(const QString &query)
{
    // Starts from the full list again, so deleting a character brings commands back.
    m_filtered = filterPaletteCommands(availableCommands(), query);
    if (m_panel)
        m_panel->reloadRows(m_filtered);
}

void CommandPaletteController::chooseCommand(int index)
{
    if (index < 0 || index >= m_filtered.size())
        return;
    // A copy, so the command stays valid if m_filtered is replaced while it runs. The panel closes
    // before the command does its work because dismiss() gives the focus to the main window, which
    // would otherwise take it from whatever the command opens.
    const PaletteCommand command = m_filtered.at(index);
    if (m_panel)
        m_panel->dismiss();
    perform(command);
}

void CommandPaletteController::perform(const PaletteCommand &command)
{
    if (!m_delegate)
        return;
    AppDelegate *delegate = m_delegate;
    if (const auto *action = std::get_if<DocumentAction>(&command.action)) {
        if (DocumentTab *tab = delegate->appState()->activeTab())
            tab->viewModel()->handleAction(*action);
        DocumentNotifications::shared().postDocumentAction(*action);
    } else if (const auto *selector = std::get_if<AppCommand>(&command.action)) {
        delegate->perform(*selector);
    } else if (const auto *settings = std::get_if<SettingsTabChoice>(&command.action)) {
        const QString raw = toRawValue(settings->tab);
        DocumentNotifications::shared().postSettingsNavigateToTab(raw);
        delegate->showSettingsWindow();
        // A window made just now starts on its first tab: select it here.
        if (SettingsWindow *window = delegate->settingsWindow())
            window->selectTab(raw);
    } else if (const auto *mode = std::get_if<AppearanceModeChoice>(&command.action)) {
        Preferences::shared().setValue(prefkeys::appearanceMode, mode->mode);
    } else if (std::holds_alternative<RebuildSearchIndex>(command.action)) {
        DocumentNotifications::shared().postSearchIndexRebuildRequested();
    }
}

} // namespace vesk
