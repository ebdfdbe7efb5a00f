// Screenshot scene of a PDF tab's sidebar halfway through a mode switch:
// the selected fill between the thumbnails and search buttons, the search
// view already below.
#include "../ScreenshotScenes.h"

#include "app/DocumentTab.h"
#include "app/views/AppDelegate.h"
#include "app/views/MainWindow.h"
#include "viewer/DocumentViewModel.h"
#include "viewer/views/sidebars/SidebarView.h"

#include <QTimer>
#include <QVariantAnimation>

namespace vesk {
namespace document_sidebar_scenes {

void modeSwitch(AppDelegate &delegate)
{
    DocumentTab *tab = showFirstTab(delegate, ContentType::pdf);
    if (!tab)
        return;
    DocumentViewModel *model = tab->viewModel();
    model->state()->setRightPanelMode(std::nullopt);
    model->state()->setSidebarVisible(true);
    model->state()->setSidebarMode(SidebarMode::thumbnails);
    // Once the window shows: a hidden sidebar switches without animating.
    QTimer::singleShot(1200, delegate.mainWindow(), [&delegate] {
        for (SidebarView *sidebar : delegate.mainWindow()->findChildren<SidebarView *>()) {
            if (!sidebar->isVisible())
                continue;
            sidebar->choose(SidebarMode::search);
            QVariantAnimation *animation = sidebar->modeAnimation();
            animation->pause();
            animation->setCurrentTime(animation->duration() / 2);
        }
    });
}

const ScreenshotSceneRegistration registration({
    {QStringLiteral("document-sidebar-switch"), true, modeSwitch, {}, 2400},
});

} // namespace document_sidebar_scenes
} // namespace vesk
