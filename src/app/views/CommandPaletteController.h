#pragma once

// The command palette's controller: which commands fit what is in front,
// their ranking against the typed text, and what choosing one does, by
// its action: a delegate command, a document action for the tab in front
// (handed to it, then posted whether or not a tab is there), a settings
// tab (posted, then the settings window opens on that tab), an appearance
// mode (stored under "appearanceMode"), or the index rebuild notice. Every
// choice closes the panel first. Made by the delegate on first use; the
// panel is made over the main window when first shown. Main thread.

#include "ui/PaletteCommand.h"
#include "app/views/CommandPalettePanel.h"

#include <QObject>
#include <QPointer>

namespace vesk {

class AppDelegate;

class CommandPaletteController final : public QObject, public CommandPalettePanelDelegate
{
    Q_OBJECT
public:
    explicit CommandPaletteController(AppDelegate *delegate);

    // Shows the palette over the main window, or closes it when shown;
    // nothing without a main window.
    void toggle();
    [[nodiscard]] QList<PaletteCommand> availableCommands() const;
    void filterCommands(const QString &query) override;
    void chooseCommand(int index) override;
    void perform(const PaletteCommand &command);

    [[nodiscard]] static int matchScore(const PaletteCommand &command, const QString &query)
    {
        return paletteMatchScore(command, query);
    }
    [[nodiscard]] const QList<PaletteCommand> &filteredCommands() const { return m_filtered; }
    // None until first shown (and after its window went away).
    [[nodiscard]] CommandPalettePanel *panel() const { return m_panel.data(); }
    [[nodiscard]] bool isVisible() const { return m_panel && m_panel->isShown(); }

private:
    QPointer<AppDelegate> m_delegate;
    QPointer<CommandPalettePanel> m_panel;
    QList<PaletteCommand> m_filtered;
};

} // namespace vesk
