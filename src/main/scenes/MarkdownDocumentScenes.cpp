// Screenshot scenes of the Markdown tab: the source editor with the
// outline, the rendered preview with the collection pane, zen mode, and the
// sidebar halfway through a switch from the outline to the collection tab.
#include "../ScreenshotScenes.h"

#include "app/AppState.h"
#include "app/DocumentTab.h"
#include "app/views/AppDelegate.h"
#include "app/views/MainWindow.h"
#include "documents/views/MarkdownOutlineSidebarView.h"
#include "documents/editor/MarkdownTextView.h"
#include "documents/views/MarkdownViewerView.h"
#include "library/support/Preferences.h"
#include "viewer/DocumentViewModel.h"

#include <QTimer>
#include <QVariantAnimation>

namespace vesk {
namespace markdown_document_scenes {

const char *sample = R"(# Reading notes

Self-attention relates every position of a sequence to every other one, so the
model sees the whole context at once. See [[Page 5]] and #transformers.

## Key ideas

- [x] scaled dot-product attention
- [ ] positional encodings, $PE_{(pos, 2i)} = \sin(pos / 10000^{2i/d})$
- multi-head attention

$$
\mathrm{Attention}(Q, K, V) = \mathrm{softmax}\left(\frac{QK^T}{\sqrt{d_k}}\right) V
$$

## Code

```python
def attention(q, k, v):
    scores = q @ k.T / math.sqrt(k.shape[-1])
    return softmax(scores) @ v
```

### Open questions

> Does the model need recurrence at all?
)";

DocumentTab *markdownTab(AppDelegate &delegate, const QString &mode)
{
    Preferences::shared().setValue(QStringLiteral("noteEditorMode"), mode);
    AppState *state = delegate.appState();
    if (!state)
        return nullptr;
    for (DocumentTab *tab : state->openTabs())
        if (tab->content() == TabContentKind::markdown) {
            state->selectTab(tab->id());
            if (auto *viewer = delegate.mainWindow()->findChild<MarkdownViewerView *>()) {
                emit viewer->editor()->textEdited(QString::fromUtf8(sample));
                viewer->editor()->setText(QString::fromUtf8(sample));
            }
            return tab;
        }
    return nullptr;
}

void edit(AppDelegate &delegate) { markdownTab(delegate, QStringLiteral("edit")); }

void preview(AppDelegate &delegate)
{
    markdownTab(delegate, QStringLiteral("preview"));
    if (auto *sidebar = delegate.mainWindow()->findChild<MarkdownOutlineSidebarView *>())
        sidebar->setActiveTab(MarkdownSidebarTab::collection);
}

// The switch held at its midpoint: the selection between the two tab
// buttons, the collection pane half faded in.
void sidebarSwitch(AppDelegate &delegate)
{
    markdownTab(delegate, QStringLiteral("edit"));
    // Once the window shows: a hidden sidebar switches without animating.
    if (auto *sidebar = delegate.mainWindow()->findChild<MarkdownOutlineSidebarView *>())
        QTimer::singleShot(1200, sidebar, [sidebar] {
            sidebar->setActiveTab(MarkdownSidebarTab::collection);
            QVariantAnimation *animation = sidebar->tabAnimation();
            animation->pause();
            animation->setCurrentTime(animation->duration() / 2);
        });
}

void zen(AppDelegate &delegate)
{
    if (DocumentTab *tab = markdownTab(delegate, QStringLiteral("edit")))
        tab->viewModel()->handleAction(DocumentAction::toggleZenMode);
}

const ScreenshotSceneRegistration registration({
    {QStringLiteral("markdown-edit"), true, edit},
    {QStringLiteral("markdown-preview"), true, preview, {}, 2400},
    {QStringLiteral("markdown-zen"), true, zen, {}, 2400},
    {QStringLiteral("markdown-sidebar-switch"), true, sidebarSwitch, {}, 2400},
});

} // namespace markdown_document_scenes
} // namespace vesk
