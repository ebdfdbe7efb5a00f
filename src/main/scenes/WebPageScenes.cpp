// Screenshot scenes of the web-page tab: a saved article with two stored
// highlights (one underlined), a third passage selected with its popup and
// the popup's colour row open; an area of the page captured with its
// popup; and the fixture's two media items, one with its embed page and
// one shown as a card.
#include "../ScreenshotScenes.h"

#include "app/AppState.h"
#include "app/DocumentTab.h"
#include "app/views/AppDelegate.h"
#include "app/views/MainWindow.h"
#include "documents/MediaDocument.h"
#include "documents/views/HTMLSelectionPopupPanel.h"
#include "documents/views/WebAreaPopupPanel.h"
#include "viewer/DocumentState.h"
#include "viewer/DocumentViewModel.h"
#include "documents/views/HTMLTabHost.h"
#include "documents/views/VeskWebView.h"
#include "documents/views/WebViewCoordinator.h"
#include "web/views/ScriptBridge.h"

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QTimer>
#include <QWebEnginePage>

namespace vesk {
namespace web_page_scenes {

// Replaces the page's whole body. The spans a, b and c each hold one plain text node, which
// select() relies on; markup nested inside a span would cut the selection short.
const QString kArticle = QStringLiteral(R"JS(document.body.innerHTML = `
<article style="max-width: 680px; margin: 32px auto; font: 17px/1.6 Georgia, serif; color: #222;">
<h1 style="font: 600 30px/1.25 sans-serif;">The Illustrated Transformer</h1>
<p>The Transformer was proposed in the paper Attention is All You Need. In this post we look at
<span id="a">a model that uses attention to boost the speed with which these models can be trained</span>.
It outperforms the Google Neural Machine Translation model in specific tasks.</p>
<p>The biggest benefit comes from how the Transformer lends itself to parallelization.
<span id="b">Self-attention lets each position look at every other position</span> in the input sequence
for clues that can help lead to a better encoding for this word.</p>
<p>As we encode the word "it", <span id="c">one attention head is focusing most on "the animal"</span>,
while another is focusing on "tired" &mdash; in a sense, the model's representation of the word "it"
bakes in some of the representation of both.</p>
</article>`;)JS");

// Builds a script that selects the text of the element with the given id and drops any earlier
// selection. The function wrapper keeps `r` and `s` out of the page's globals, so the script can
// run repeatedly. It ends with a semicolon so that more script can be appended, as highlights()
// does. The id goes in unescaped and must be a plain name.
QString select(const QString &id)
{
    return QStringLiteral("(function () { var r = document.createRange(); r.selectNodeContents(document.getElementById('%1').firstChild);"
                          " var s = getSelection(); s.removeAllRanges(); s.addRange(r); })();")
        .arg(id);
}

// Selects each HTML tab in turn, so the last one stays active, then waits for the page to report
// its highlights restored before putting the sample article in.
void highlights(AppDelegate &delegate)
{
    AppState *state = delegate.appState();
    if (!state)
        return;
    for (DocumentTab *tab : state->openTabs())
        if (tab->content() == TabContentKind::html)
            state->selectTab(tab->id());
    auto *viewer = delegate.mainWindow()->findChild<HTMLTabHost *>();
    if (!viewer)
        return;
    // The handler needs its own connection to disconnect it, but that handle exists only once
    // connect() has returned. The shared pointer gives the lambda a place where it can find it
    // later.
    auto once = std::make_shared<QMetaObject::Connection>();
    *once = QObject::connect(viewer->coordinator(), &WebViewCoordinator::highlightsRestored, viewer, [viewer, once] {
        // Disconnecting first makes this a one-time step: a later restore would otherwise replace
        // the article and mark it again.
        QObject::disconnect(*once);
        QWebEnginePage *page = viewer->webView()->page();
        web::ScriptBridge *bridge = viewer->bridge();
        page->runJavaScript(kArticle);
        // Each highlight call works on the current selection, so every select() has to come right
        // before its own highlightSelection(). Swapping them would mark the wrong passage.
        page->runJavaScript(select(QStringLiteral("a")));
        bridge->runInPage(QStringLiteral("VeskHighlighter.highlightSelection('rgba(255,212,0,0.35)', 'highlight');"));
        page->runJavaScript(select(QStringLiteral("b")));
        bridge->runInPage(QStringLiteral("VeskHighlighter.highlightSelection('rgba(46,168,230,0.35)', 'underline');"));
        // A selection made by script brings no mouse event with it, so a mouseup is dispatched by
        // hand after the passage is selected.
        page->runJavaScript(select(QStringLiteral("c")) + QStringLiteral(
                                "document.dispatchEvent(new MouseEvent('mouseup', { bubbles: true }));"));
        // The popup is looked up after the delay and may not be there, in which case the colour
        // row stays closed.
        QTimer::singleShot(700, viewer, [] {
            if (HTMLSelectionPopupPanel *popup = HTMLSelectionPopupPanel::current())
                popup->toggleColorPanel();
        });
    });
}

// Plays a left-button drag on a widget by sending the events directly, so all four are handled
// before it returns. Points are in the widget's own coordinates.
void sendDrag(QWidget *target, QPointF from, QPointF to)
{
    // `button` is the one that changed and `buttons` those held after the event: a move changes
    // none but still holds the left one, and the release leaves none held.
    const auto send = [target](QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, target->mapToGlobal(at), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    // The halfway move gives the target a drag in steps: from (120, 90) to (520, 250) it lands on
    // (320, 170).
    send(QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

// Takes the last HTML tab if there are several, and does nothing without one.
void areaCapture(AppDelegate &delegate)
{
    AppState *state = delegate.appState();
    if (!state)
        return;
    DocumentTab *web = nullptr;
    for (DocumentTab *tab : state->openTabs())
        if (tab->content() == TabContentKind::html)
            web = tab;
    if (!web)
        return;
    state->selectTab(web->id());
    auto *viewer = delegate.mainWindow()->findChild<HTMLTabHost *>();
    if (!viewer)
        return;
    auto once = std::make_shared<QMetaObject::Connection>();
    *once = QObject::connect(viewer->coordinator(), &WebViewCoordinator::highlightsRestored, viewer,
                             [viewer, web, once] {
        QObject::disconnect(*once);
        viewer->webView()->page()->runJavaScript(kArticle);
        // Once the article is painted: snapshot mode and a drag over its
        // first paragraph.
        QTimer::singleShot(900, viewer, [viewer, web] {
            // The mode is switched first and the drag follows 300 ms later, so the events meet a
            // view that has had time to take the mode up. The drag spans 400 by 160 pixels.
            web->viewModel()->state()->setEditorMode(EditorMode::snapshot);
            QTimer::singleShot(300, viewer, [viewer] { sendDrag(viewer->webView(), {120, 90}, {520, 250}); });
        });
    });
}

// The fixture's media folders (scripts/screenshot writes them).
void openMedia(AppDelegate &delegate, const QString &storageKey)
{
    AppState *state = delegate.appState();
    // For the key V8MD1E2A this is the folder Vesklore/storage/V8MD1E2A/media under the home
    // directory. If it is missing, no tab is opened.
    const QString folder = QDir::homePath() + QStringLiteral("/Vesklore/storage/") + storageKey
                           + QStringLiteral("/media");
    if (!state || !QDir(folder).exists())
        return;
    try {
        // The document is built before the tab, so when reading the folder throws, no tab has been
        // made and the scene goes on without one.
        auto media = std::make_shared<MediaDocument>(QUrl::fromLocalFile(folder));
        auto *tab = new DocumentTab(media, storageKey);
        tab->setTitle(media->metadata().title);
        state->addTab(tab);
    } catch (const std::exception &) {
    }
}

// Both media scenes take the same path; whether an embed page or a card shows depends on the
// folder, not on this code.
void mediaEmbed(AppDelegate &delegate) { openMedia(delegate, QStringLiteral("V8MD1E2A")); }
void mediaCard(AppDelegate &delegate) { openMedia(delegate, QStringLiteral("W4MD3C6B")); }

// The delays leave room for the steps above: the area drag starts 1200 ms after the highlights are
// restored, the colour row opens after 700 ms.
const ScreenshotSceneRegistration registration{{
    {.name = QStringLiteral("web-page-highlights"), .apply = highlights, .grabDelayMs = 3500},
    {.name = QStringLiteral("web-area-capture"), .apply = areaCapture, .grabDelayMs = 4000},
    {.name = QStringLiteral("media-embed-page"), .apply = mediaEmbed, .grabDelayMs = 3000},
    {.name = QStringLiteral("media-card"), .apply = mediaCard, .grabDelayMs = 1500},
}};

} // namespace web_page_scenes
} // namespace vesk
