#pragma once

// The base of the settings window's panes. The window builds a pane when
// its tab is selected and drops it when another is: appear() tells the
// pane it is on screen, disappear() that it is leaving, exactly once,
// whichever comes first of another selection, the window closing, the
// application quitting and the pane's destruction.
//
// A pane that keeps something when it leaves calls disappear() first thing
// in its own destructor (the base's destructor can no longer reach the
// pane's override).
//
// Main thread.

#include <QWidget>

namespace vesk {

class SettingsPane : public QWidget
{
    Q_OBJECT
public:
    explicit SettingsPane(QWidget *parent = nullptr);
    ~SettingsPane() override;

    // Once; later calls do nothing, as do calls after disappear().
    void appear();
    // Once; a pane that never appeared only records it.
    void disappear();
    [[nodiscard]] bool hasAppeared() const { return m_appeared; }
    [[nodiscard]] bool hasDisappeared() const { return m_disappeared; }

protected:
    virtual void paneDidAppear() {}
    virtual void paneWillDisappear() {}

private:
    bool m_appeared = false;
    bool m_disappeared = false;
};

} // namespace vesk
