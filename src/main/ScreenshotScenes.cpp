#include "ScreenshotScenes.h"

#include "app/AppState.h"
#include "app/DocumentTab.h"
#include "app/views/AppDelegate.h"
#include "app/views/MainWindow.h"
#include "app/views/SettingsWindow.h"
#include "search/views/WebSearchSettingsView.h"
#include "viewer/DocumentViewModel.h"
#include "viewer/ViewerViewModel.h"

#include <QCoro/QCoroTask>

#include <QToolButton>

#include <functional>
#include <utility>
#include <vector>

namespace vesk {

namespace {

DocumentTab *frontPDFTab(AppDelegate &delegate)
{
    AppState *state = delegate.appState();
    for (DocumentTab *tab : state->openTabs()) {
        if (tab->content() == TabContentKind::pdf) {
            state->setActiveTabID(tab->id());
            return tab;
        }
    }
    return nullptr;
}

// The PDF tab in front in a display mode, with a find match shown.
void showPDFScene(AppDelegate &delegate, PDFDisplayMode mode)
{
    DocumentTab *tab = frontPDFTab(delegate);
    if (!tab)
        return;
    DocumentViewModel *model = tab->viewModel();
    model->state()->setDisplayMode(mode);
    model->state()->setRightPanelMode(std::nullopt);
    QCoro::Task<void> find = model->viewer()->search(QStringLiteral("attention"));
    Q_UNUSED(find); // finishes on its own; the grab comes later
}

// The settings window open on one tab.
SettingsWindow *showSettingsScene(AppDelegate &delegate, const QString &tab)
{
    delegate.showSettingsWindow();
    SettingsWindow *window = delegate.settingsWindow();
    if (window)
        window->selectTab(tab);
    return window;
}

// The web-search page with Brave's key group open.
void showWebSearchScene(AppDelegate &delegate)
{
    SettingsWindow *window = showSettingsScene(delegate, QStringLiteral("webSearch"));
    if (!window)
        return;
    if (auto *toggle = window->findChild<QToolButton *>(WebSearchSettingsView::kGroupToggleName
                                                        + QStringLiteral("web-search-brave")))
        toggle->setChecked(true);
}

const std::vector<std::pair<QString, std::function<void(AppDelegate &)>>> &screenshotScenes()
{
    static const std::vector<std::pair<QString, std::function<void(AppDelegate &)>>> scenes{
        {QStringLiteral("pdf-continuous"),
         [](AppDelegate &d) { showPDFScene(d, PDFDisplayMode::singlePageContinuous); }},
        {QStringLiteral("pdf-two-up"), [](AppDelegate &d) { showPDFScene(d, PDFDisplayMode::twoUpContinuous); }},
        {QStringLiteral("settings-web-search"), &showWebSearchScene},
    };
    return scenes;
}

} // namespace

bool applyScreenshotScene(AppDelegate &delegate, const QString &name)
{
    for (const auto &[sceneName, apply] : screenshotScenes()) {
        if (sceneName == name) {
            apply(delegate);
            return true;
        }
    }
    return false;
}

QWidget *screenshotWindow(AppDelegate &delegate, const QString &name)
{
    if (name.startsWith(QLatin1String("settings-")) && delegate.settingsWindow())
        return delegate.settingsWindow();
    return delegate.mainWindow();
}

} // namespace vesk
