#pragma once

#include <QWebEnginePage>

#include <functional>

namespace vesk::web {

// A page that goes nowhere on its own: every navigation and every new
// window is refused unless the owner's hook allows it. A refused link click
// is reported as linkRefused, so the owner can route it itself. Main thread.
class VeskWebPage final : public QWebEnginePage
{
    Q_OBJECT
public:
    // Whether the page may load url (main frame or not).
    using NavigationHook = std::function<bool(const QUrl &url, NavigationType type, bool isMainFrame)>;

    explicit VeskWebPage(QWebEngineProfile *profile, QObject *parent = nullptr);

    void setNavigationHook(NavigationHook hook) { m_hook = std::move(hook); }
    // Allows new windows (none by default); the hook still decides what
    // they load.
    void setAllowsNewWindows(bool allows) { m_allowsNewWindows = allows; }

signals:
    void linkRefused(const QUrl &url);

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage *createWindow(WebWindowType type) override;

private:
    NavigationHook m_hook;
    bool m_allowsNewWindows = false;
};

} // namespace vesk::web
