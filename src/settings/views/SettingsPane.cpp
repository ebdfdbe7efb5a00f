/*
 * Turns the several ways a pane can leave into one call of its hook, with two flags that are set
 * once and not cleared.
 */
#include "settings/views/SettingsPane.h"

#include <QCoreApplication>

namespace vesk {

SettingsPane::SettingsPane(QWidget *parent) : QWidget(parent)
{
    // Quitting may leave the windows standing until the process ends.
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &SettingsPane::disappear);
}

SettingsPane::~SettingsPane()
{
    disappear();
}

void SettingsPane::appear()
{
    if (m_appeared || m_disappeared)
        return;
    m_appeared = true;
    paneDidAppear();
}

void SettingsPane::disappear()
{
    if (m_disappeared)
        return;
    // Recorded before the hook runs, so a nested call returns at once and a later appear() is
    // refused.
    m_disappeared = true;
    if (m_appeared)
        paneWillDisappear();
}

} // namespace vesk
