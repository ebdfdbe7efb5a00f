#pragma once

// The web view of a web-page tab. Its context menu is the engine's own with
// "Open in Browser" (live pages only) and "Area Selection" (checked while
// the tab is in snapshot mode) appended. Main thread.

#include <QPointer>
#include <QWebEngineView>

class QMenu;

namespace vesk {

class WebViewCoordinator;

class VeskWebView final : public QWebEngineView
{
    Q_OBJECT
public:
    explicit VeskWebView(QWidget *parent = nullptr);

    [[nodiscard]] WebViewCoordinator *coordinator() const;
    void setCoordinator(WebViewCoordinator *coordinator);

    // The engine's menu for the last context click with our items appended;
    // the caller owns it.
    [[nodiscard]] QMenu *buildContextMenu();
    // Opens the page's current address, else the tab's live address, in the
    // browser (http and https only).
    void openInBrowser();
    // Snapshot mode on or off for the tab.
    void toggleAreaSelection();

public slots:
    // The Edit menu's items, done by the page as its own editing keys do.
    void undo() { triggerPageAction(QWebEnginePage::Undo); }
    void redo() { triggerPageAction(QWebEnginePage::Redo); }
    void cut() { triggerPageAction(QWebEnginePage::Cut); }
    void copy() { triggerPageAction(QWebEnginePage::Copy); }
    void paste() { triggerPageAction(QWebEnginePage::Paste); }
    void selectAll() { triggerPageAction(QWebEnginePage::SelectAll); }

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    QPointer<QObject> m_coordinator; // a WebViewCoordinator, held weakly
};

} // namespace vesk
