// Screenshot scenes of the settings window, one per pane of its own and the
// Audio tab, and the AI tab with its provider pages, the add-provider
// sheet and a sign-in in progress.
#include "../ScreenshotScenes.h"

#include "VeskAI/ConfiguredProviderStore.h"
#include "VeskAI/CredentialResolver.h"
#include "VeskAI/LocalProviderStore.h"
#include "VeskAI/OAuthService.h"
#include "app/views/AppDelegate.h"
#include "settings/views/AISettingsView.h"
#include "settings/views/AIProviderConfigView.h"
#include "settings/views/AddProviderSheet.h"
#include "settings/views/ProviderDetailView.h"
#include "settings/views/SettingsWindow.h"

#include <QScrollArea>
#include <QScrollBar>

namespace vesk {
namespace settings_scenes {

// Opens the settings window on one tab and names the widget to capture. Plain panes go through
// scene(), while the AI pages go through aiScene(), which sets up two providers, shows the tab and
// then runs a step of its own on the page. That order matters, since the page should find the
// providers when it appears. The lambdas run long after the registration is built, so they hold
// copies of their arguments and look up the window and page each time.
void showTab(AppDelegate &delegate, const QString &tab)
{
    delegate.showSettingsWindow();
    if (SettingsWindow *window = delegate.settingsWindow())
        window->selectTab(tab);
}

// Serves as the window function of the scenes, so the window is asked for at the time of the call,
// after apply has opened it.
QWidget *settingsWindow(AppDelegate &delegate) { return delegate.settingsWindow(); }

ScreenshotScene scene(const QString &name, const QString &tab)
{
    return {.name = name,
            .withDocuments = false,
            .apply = [tab](AppDelegate &d) { showTab(d, tab); },
            .window = settingsWindow};
}

// Two configured providers without touching the keyring or the network: a
// local server with two models, and DeepSeek with a key from its
// environment variable.
void configureTwoProviders(AppDelegate &delegate)
{
    // Starts from the options in force, so only the environment lookup changes. They are set for
    // the whole resolver and not restored here.
    ai::CredentialResolver::Options options = ai::CredentialResolver::options();
    options.environment = [](const QString &name) -> std::optional<QString> {
        if (name == QLatin1String("DEEPSEEK_API_KEY"))
            return QStringLiteral("sk-screenshot");
        // Other variables read as unset, which keeps keys from the machine's real environment out
        // of the pictures.
        return std::nullopt;
    };
    ai::CredentialResolver::setOptions(options);
    (void)delegate.localProviderStore().setConfig(QStringLiteral("ollama"), QStringLiteral("http://localhost:11434/v1"),
                                                  {QStringLiteral("llama3.2:3b"), QStringLiteral("qwen3:8b")});
    // Comes last, so the refresh sees both the replaced lookup and the local server's entry.
    delegate.configuredProviderStore().refresh();
}

// Null while there is no settings window or it holds no AI page; callers test for that.
AISettingsView *aiPage(AppDelegate &delegate)
{
    return delegate.settingsWindow() ? delegate.settingsWindow()->findChild<AISettingsView *>() : nullptr;
}

ScreenshotScene aiScene(const QString &name, std::function<void(AISettingsView &)> then)
{
    return {.name = name,
            .withDocuments = false,
            .apply =
                [then](AppDelegate &d) {
                    configureTwoProviders(d);
                    showTab(d, QStringLiteral("ai"));
                    // The step may be empty, as for the plain AI tab, and calling an empty
                    // std::function would throw.
                    if (AISettingsView *page = aiPage(d); page && then)
                        then(*page);
                },
            .window = settingsWindow};
}

QWidget *addProviderSheet(AppDelegate &delegate)
{
    AISettingsView *page = aiPage(delegate);
    // Falls back to the settings window when no sheet is open. The cast gives both branches a
    // common type, which the conditional operator needs.
    return page && page->addProviderSheet() ? static_cast<QWidget *>(page->addProviderSheet())
                                            : delegate.settingsWindow();
}

const ScreenshotSceneRegistration registration{{
    scene(QStringLiteral("settings-general"), QStringLiteral("general")),
    scene(QStringLiteral("settings-library"), QStringLiteral("library")),
    scene(QStringLiteral("settings-agent"), QStringLiteral("agent")),
    scene(QStringLiteral("settings-extensions"), QStringLiteral("extensions")),
    scene(QStringLiteral("settings-audio"), QStringLiteral("audio")),
    aiScene(QStringLiteral("settings-ai"), {}),
    aiScene(QStringLiteral("settings-ai-configured"),
            [](AISettingsView &page) { page.push(QStringLiteral("deepseek")); }),
    aiScene(QStringLiteral("settings-ai-unconfigured"),
            [](AISettingsView &page) { page.push(QStringLiteral("openai")); }),
    aiScene(QStringLiteral("settings-ai-local"), [](AISettingsView &page) { page.push(QStringLiteral("ollama")); }),
    aiScene(QStringLiteral("settings-ai-elevenlabs"),
            [](AISettingsView &page) { page.push(QStringLiteral("__elevenlabs__")); }),
    // The browser is not opened; the page waits with its paste field.
    aiScene(QStringLiteral("settings-ai-sign-in"),
            [](AISettingsView &page) {
                // Replaced before the page is pushed and the sign-in started, so the service they
                // use has a browser hook that does nothing.
                page.services().makeOAuthService = [](QObject *parent) {
                    ai::OAuthService::Options options;
                    options.openBrowser = [](const QUrl &) {};
                    return new ai::OAuthService(options, parent);
                };
                page.push(QStringLiteral("openai-codex"));
                // After the push, the top page is the provider's own page, whose detail view
                // starts the sign-in.
                if (AIProviderConfigView *top = page.topPage())
                    top->detail()->startPKCESignIn();
            }),
    // The speech sections at the foot of the page, with the reference note.
    aiScene(QStringLiteral("settings-ai-voice"),
            [](AISettingsView &page) {
                // Styles are applied first and the content then takes its full size, because the
                // scroll bar's maximum depends on that height. Read earlier, the maximum could
                // stop short of the foot of the page.
                page.ensurePolished();
                if (auto *area = page.findChild<QScrollArea *>()) {
                    area->widget()->adjustSize();
                    area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
                }
            }),
    // The shipped code-assistant identifier is not usable: the button says so.
    aiScene(QStringLiteral("settings-ai-sign-in-unavailable"),
            [](AISettingsView &page) { page.push(QStringLiteral("github-copilot")); }),
    {.name = QStringLiteral("settings-ai-add-provider"),
     .withDocuments = false,
     .apply =
         [](AppDelegate &d) {
             // The same steps as in aiScene, written out because this scene captures the sheet and
             // not the settings window.
             configureTwoProviders(d);
             showTab(d, QStringLiteral("ai"));
             if (AISettingsView *page = aiPage(d))
                 page->showAddProviderSheet();
         },
     .window = addProviderSheet},
}};

} // namespace settings_scenes
} // namespace vesk
