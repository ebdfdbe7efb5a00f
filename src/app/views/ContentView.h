#pragma once

#include <QPointer>
#include <QWidget>

#include "app/DocumentTab.h"
#include "app/views/PlaceholderPanel.h"
#include "app/views/ProgressOverlay.h"

namespace vesk {

class RightPanelContentView;

// The view of one document tab: left sidebar (240), the reader in the
// middle, the right panel (520) while its mode is set, and the progress
// overlay ("Processing...") while the document loads. The sidebar and reader
// are stand-ins until the document viewers exist. Main thread.
class ContentView final : public QWidget
{
    Q_OBJECT
public:
    explicit ContentView(DocumentTab *tab, QWidget *parent = nullptr);

    [[nodiscard]] DocumentTab *tab() const { return m_tab.data(); }
    [[nodiscard]] RightPanelContentView *rightPanel() const { return m_right; }
    [[nodiscard]] QWidget *rightColumn() const { return m_rightColumn; }
    [[nodiscard]] QWidget *sidebar() const { return m_sidebar; }
    // The loading overlay while shown, else none.
    [[nodiscard]] ProgressOverlay *progressOverlay() const { return m_overlay.data(); }

private:
    void refresh();

    QPointer<DocumentTab> m_tab;
    PlaceholderPanel *m_sidebar;
    PlaceholderPanel *m_reader;
    QWidget *m_rightColumn;
    RightPanelContentView *m_right;
    QPointer<ProgressOverlay> m_overlay;
};

} // namespace vesk
