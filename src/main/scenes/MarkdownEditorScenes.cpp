// Screenshot scenes of the Markdown source editor in a window of its own:
// Markdown with coloured fenced code, the slash panel under a typed "/",
// and an inline AI diff with the selection popup's Accept and Reject.
#include "../ScreenshotScenes.h"

#include "app/views/AppDelegate.h"
#include "app/views/MainWindow.h"
#include "documents/editor/MarkdownTextView.h"
#include "documents/views/popups/MarkdownSelectionPopupPanel.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QTextBlock>
#include <QVBoxLayout>

namespace vesk {
namespace markdown_scenes {

QPointer<QWidget> shown;
QPointer<MarkdownTextView> editor;

const char *sample = R"(# Reading notes

A **bold** claim, an *aside* and ~~a retraction~~, with `inline code`.
- [x] read chapter 2 #reading
- [ ] check [[Page 5]] and https://example.org/paper
> Quoted passage from the source.

```python
# Fit the model
def fit(data, rate=0.01):
    return sum(x * rate for x in data)  # weighted
```

```js
const total = items.filter(i => i.done).length;
```
)";

void open(AppDelegate &delegate)
{
    auto *window = new QWidget(delegate.mainWindow(), Qt::Window);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->resize(900, 600);
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    editor = new MarkdownTextView(window);
    layout->addWidget(editor);
    editor->setText(QString::fromUtf8(sample));
    window->show();
    editor->textView()->setFocus();
    shown = window;
}

void typeSlash()
{
    MarkdownSourceEditor *view = editor->textView();
    // The empty line under the quote, so the panel has room below.
    QTextCursor c = view->textCursor();
    c.setPosition(view->document()->findBlockByNumber(6).position());
    view->setTextCursor(c);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Slash, Qt::NoModifier, QStringLiteral("/"));
    QApplication::sendEvent(view, &press);
}

void showDiff()
{
    MarkdownSourceEditor *view = editor->textView();
    const QString text = view->toPlainText();
    const QString passage = QStringLiteral("Quoted passage from the source.");
    const int start = int(text.indexOf(passage));
    const QString rewrite = QStringLiteral("A passage quoted from the original source.");
    // The popup as it stands once the rewrite has streamed in.
    QTextCursor at(view->document());
    at.setPosition(start);
    const QPoint anchor = view->viewport()->mapTo(view->window(), view->cursorRect(at).topLeft() + QPoint(160, 0));
    MarkdownSelectionPopupPanel *popup =
        MarkdownSelectionPopupPanel::present(passage, start, int(passage.size()), view, nullptr, anchor);
    view->showDiff(start, int(passage.size()), rewrite);
    if (popup)
        popup->showDiffActions();
}

const ScreenshotSceneRegistration registration({
    {QStringLiteral("markdown-editor-code"), false, [](AppDelegate &d) { open(d); },
     [](AppDelegate &) -> QWidget * { return shown.data(); }},
    {QStringLiteral("markdown-editor-slash"), false,
     [](AppDelegate &d) {
         open(d);
         typeSlash();
     },
     [](AppDelegate &) -> QWidget * { return shown.data(); }},
    {QStringLiteral("markdown-editor-diff"), false,
     [](AppDelegate &d) {
         open(d);
         showDiff();
     },
     [](AppDelegate &) -> QWidget * { return shown.data(); }},
});

} // namespace markdown_scenes
} // namespace vesk
