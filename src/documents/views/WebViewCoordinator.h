#pragma once

// The companion of a web-page tab's web view. It decides where the page may
// navigate, follows the load (progress, failure, the 60-second limit of a
// live page), receives the page scripts' messages ("textSelected",
// "highlightEvent", "highlightContextMenu"), stores new highlights as
// annotation rows and restores them after each load, shows the selection
// popup, zooms on Ctrl + wheel and answers the chat's scroll-to-heading and
// find-text notices.
//
// A page is live when the tab has a live address; otherwise it shows the
// stored file, served through the folder scheme from its own folder. A
// stored page is inert: its own scripts do not run (ours run in their own
// world), it requests nothing but its folder and data: addresses, and it
// navigates nowhere (no meta refresh, no frame from elsewhere).
//
// Monitors: while the tab is in front the coordinator filters the
// application's wheel events (only those inside its web view are taken);
// while its popup is shown it watches mouse presses, and one outside the
// popup and its colour row closes it (the press still goes on).
//
// Rows are read and written on a worker; results come back queued with
// this object as context, so a closed tab gets none. Main thread only.

#include "documents/views/HTMLSelectionPopupPanel.h"
#include "documents/views/VeskWebView.h"
#include "documents/views/WebPageScripts.h"
#include "web/views/ScriptBridge.h"
#include "viewer/DocumentViewModel.h"

#include <QJsonObject>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <optional>

namespace vesk {

class WebViewCoordinator final : public QObject
{
    Q_OBJECT
public:
    static constexpr int kDefaultLoadTimeoutMs = 60'000;

    explicit WebViewCoordinator(DocumentViewModel *viewModel, QObject *parent = nullptr);
    ~WebViewCoordinator() override;

    [[nodiscard]] DocumentViewModel *viewModel() const { return m_viewModel.data(); }
    void setViewModel(DocumentViewModel *viewModel) { m_viewModel = viewModel; }
    [[nodiscard]] VeskWebView *webView() const { return m_webView.data(); }
    // Links the view (both ways, weakly) and takes the bridge's messages
    // and the page's navigations and load reports.
    void setWebView(VeskWebView *webView, web::ScriptBridge *bridge);

    [[nodiscard]] bool isLivePage() const;

    void installScrollMonitor();
    void setTabActive(bool active);
    [[nodiscard]] bool hasScrollMonitor() const { return m_scrollMonitor; }
    [[nodiscard]] bool hasMouseMonitor() const { return m_mouseMonitor; }
    void observeWebNotifications();
    void observeLoadProgress();
    // Loads the live address (with the time limit), else the stored file,
    // else nothing.
    void load();
    void setLoadTimeout(int ms) { m_loadTimeoutMs = ms; }

    void handleScriptMessage(const QString &name, const QJsonObject &body);
    void deleteWebHighlight(const QString &id);
    // Where "Open in Browser" and link clicks to other hosts go; the
    // desktop's handler unless a test sets one.
    void setExternalOpener(std::function<void(const QUrl &)> opener) { m_openExternal = std::move(opener); }
    void openExternally(const QUrl &url);

    [[nodiscard]] HTMLSelectionPopupPanel *popup() const { return m_popup.data(); }
    // The highlight menu while it is open.
    [[nodiscard]] QMenu *highlightMenu() const { return m_menu.data(); }

signals:
    // After each load, once the stored highlights have been handed to the
    // page (the count handed; 0 for a page outside the library).
    void highlightsRestored(int count);
    // A new highlight's row has been written (or the write failed).
    void highlightStored(const QString &id, bool ok);
    void highlightDeleted(const QString &id, bool ok);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void updateEventFilter();
    void removeMouseMonitor();
    bool navigationAllowed(const QUrl &url, bool isLinkClick, bool isMainFrame);
    bool storedNavigationAllowed(const QUrl &url, bool isMainFrame) const;
    void makeInert(bool inert);
    void didFinishLoading();
    void handleLoadFailure(const QString &error);
    void restoreHighlights();
    void saveHighlight(const QJsonObject &body);
    void showHighlightMenu(const QJsonObject &body);
    void handleTextSelected(const QJsonObject &body);
    bool handleWheel(QObject *watched, QEvent *event);
    void runInPage(const QString &script);

    QPointer<DocumentViewModel> m_viewModel;
    bool m_pageReady = false; // loaded, its scripts in place
    QMetaObject::Connection m_passageObserver;
    QPointer<VeskWebView> m_webView;
    QPointer<web::ScriptBridge> m_bridge;
    QPointer<HTMLSelectionPopupPanel> m_popup;
    QPointer<QMenu> m_menu;
    std::function<void(const QUrl &)> m_openExternal;
    QTimer m_loadTimer;
    int m_loadTimeoutMs = kDefaultLoadTimeoutMs;
    std::optional<QString> m_folderToken;
    QUrl m_storedURL; // the stored page's own address, once loaded
    bool m_timedOut = false; // until the next load, progress stays empty
    bool m_scrollMonitor = false;
    bool m_mouseMonitor = false;
    bool m_filtering = false;
    QMetaObject::Connection m_headingObserver;
    QMetaObject::Connection m_findTextObserver;
    QMetaObject::Connection m_progressObservation;
};

} // namespace vesk
