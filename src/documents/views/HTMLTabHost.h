#pragma once

// Holds the web view of a web-page tab: builds it once (the page on the
// web documents' profile, the script bridge with our five page scripts,
// the coordinator wired in) and loads the tab's live address or stored
// file; afterwards keeps the coordinator's model, the tab's front state
// ("isTabActive" on an ancestor) and the page zoom in step with the tab.
// Main thread.

#include "viewer/DocumentViewModel.h"

#include <QPointer>
#include <QStringList>
#include <QProgressBar>
#include <QWidget>

namespace vesk {

class VeskWebView;
class WebViewCoordinator;

namespace web {
class ScriptBridge;
}

class HTMLTabHost final : public QWidget
{
    Q_OBJECT
public:
    // The page scripts in injection order, from ":/Preview.bundle/js".
    static const QStringList &pageScriptNames();
    // The message names the page scripts post.
    static const QStringList &messageNames();

    // `loadTimeoutMs` limits a live page's load (tests shorten it).
    explicit HTMLTabHost(DocumentViewModel *model, QWidget *parent = nullptr, int loadTimeoutMs = -1);
    ~HTMLTabHost() override;

    [[nodiscard]] VeskWebView *webView() const { return m_webView; }
    [[nodiscard]] WebViewCoordinator *coordinator() const { return m_coordinator; }
    [[nodiscard]] web::ScriptBridge *bridge() const { return m_bridge; }

    void updateView();
    // A media item's live page shows a thin accent bar along its top edge
    // while the page loads (0 < progress < 1); a web-page tab shows none.
    void setShowsProgressBar(bool shows);
    // A media tab's live page: the bar with "Area Selection" above the page.
    void setShowsMediaToolbar(bool shows);
    [[nodiscard]] QWidget *mediaToolbar() const { return m_mediaToolbar; }
    [[nodiscard]] QProgressBar *progressBar() const { return m_progress; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QPointer<DocumentViewModel> m_model;
    WebViewCoordinator *m_coordinator;
    VeskWebView *m_webView;
    web::ScriptBridge *m_bridge;
    QProgressBar *m_progress = nullptr;
    QWidget *m_mediaToolbar = nullptr;
};

} // namespace vesk
