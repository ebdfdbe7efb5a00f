// Screenshot scenes of the Markdown tab: the source editor with the
// outline, the rendered preview with the collection pane, zen mode, the
// sidebar halfway through a switch from the outline to the collection tab,
// a long document with its outline clicked far down (edit mode), and a
// preview with a web image's note, math with a thin space and setext and
// quoted headings in its outline.
#include "../ScreenshotScenes.h"

#include "app/AppState.h"
#include "app/DocumentTab.h"
#include "app/views/AppDelegate.h"
#include "app/views/MainWindow.h"
#include "documents/views/MarkdownOutlineSidebarView.h"
#include "documents/editor/MarkdownTextView.h"
#include "documents/views/MarkdownViewerView.h"
#include "documents/views/NotePreviewView.h"
#include "library/support/Preferences.h"
#include "viewer/DocumentViewModel.h"

#include <QListView>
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

const char *figures = R"(Figures and math
================

![Attention map](https://example.org/figures/attention-map.png)

A thin space stays: $a\,b$ next to $ab$, and $\int_0^1 f(x)\,dx$ with $x_1 + y_2$.

> ## A quoted heading
> The outline lists it, where the preview shows it.

Setext section
--------------

    # indented code, not a heading

~~~
# fenced, not a heading
~~~

## Last section
)";

QString longDocument()
{
    QString text;
    for (int i = 1; i <= 400; ++i) {
        text += QStringLiteral("## Section %1\n\nNotes on part %1 of the reading, long enough to wrap once in the "
                               "editor at its usual width, with *emphasis* and `code`.\n\n")
                    .arg(i);
        if (i % 10 == 0)
            text += QStringLiteral("### Detail %1\n\nA smaller point.\n\n").arg(i);
    }
    return text;
}

DocumentTab *markdownTab(AppDelegate &delegate, const QString &mode, const QString &text = QString::fromUtf8(sample))
{
    Preferences::shared().setValue(QStringLiteral("noteEditorMode"), mode);
    AppState *state = delegate.appState();
    if (!state)
        return nullptr;
    for (DocumentTab *tab : state->openTabs())
        if (tab->content() == TabContentKind::markdown) {
            state->selectTab(tab->id());
            if (auto *viewer = delegate.mainWindow()->findChild<MarkdownViewerView *>(); viewer && !text.isEmpty()) {
                emit viewer->editor()->textEdited(text);
                viewer->editor()->setText(text);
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

// Shows `text` in the tab without saving it, so the fixture file stays as
// the other scenes expect it.
void showUnsaved(AppDelegate &delegate, const QString &mode, const QString &text)
{
    DocumentTab *tab = markdownTab(delegate, mode, QString());
    auto *viewer = delegate.mainWindow()->findChild<MarkdownViewerView *>();
    if (!tab || !viewer)
        return;
    if (viewer->autosave())
        viewer->autosave()->setOverwriteQuestion([](const QString &) { return false; });
    tab->viewModel()->setMarkdownContent(text);
    viewer->editor()->setText(text);
    viewer->preview()->setContent(text);
}

// A long document, its outline scrolled down and a heading clicked: the
// editor shows that heading at its top.
void longOutline(AppDelegate &delegate)
{
    showUnsaved(delegate, QStringLiteral("edit"), longDocument());
    if (auto *sidebar = delegate.mainWindow()->findChild<MarkdownOutlineSidebarView *>())
        QTimer::singleShot(1200, sidebar, [sidebar] {
            sidebar->setActiveTab(MarkdownSidebarTab::outline);
            if (QListView *list = sidebar->outlineList(); list && list->model()->rowCount() > 250) {
                sidebar->activateRow(250);
                list->scrollTo(list->model()->index(250, 0), QAbstractItemView::PositionAtCenter);
            }
        });
}

void figuresPreview(AppDelegate &delegate)
{
    showUnsaved(delegate, QStringLiteral("preview"), QString::fromUtf8(figures));
    if (auto *sidebar = delegate.mainWindow()->findChild<MarkdownOutlineSidebarView *>())
        sidebar->setActiveTab(MarkdownSidebarTab::outline);
}

const ScreenshotSceneRegistration registration({
    {QStringLiteral("markdown-long-outline"), true, longOutline, {}, 2600},
    {QStringLiteral("markdown-preview-figures"), true, figuresPreview, {}, 2600},
    {QStringLiteral("markdown-edit"), true, edit},
    {QStringLiteral("markdown-preview"), true, preview, {}, 2400},
    {QStringLiteral("markdown-zen"), true, zen, {}, 2400},
    {QStringLiteral("markdown-sidebar-switch"), true, sidebarSwitch, {}, 2400},
});

} // namespace markdown_document_scenes
} // namespace vesk
