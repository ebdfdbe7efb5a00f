/*
 * Puts each navigation request to the owner's hook and refuses it when no hook is set or the hook
 * says no.
 */
#include "web/views/VeskWebPage.h"

namespace vesk::web {

VeskWebPage::VeskWebPage(QWebEngineProfile *profile, QObject *parent) : QWebEnginePage(profile, parent) {}

bool VeskWebPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    if (m_hook && m_hook(url, type, isMainFrame))
        return true;
    if (type == NavigationTypeLinkClicked)
        emit linkRefused(url);
    return false;
}

QWebEnginePage *VeskWebPage::createWindow(WebWindowType)
{
    if (!m_allowsNewWindows)
        return nullptr;
    auto *page = new VeskWebPage(profile(), this);
    // Copied once, so replacing the opener's hook later leaves this page with the old one.
    page->setNavigationHook(m_hook);
    return page;
}

} // namespace vesk::web
