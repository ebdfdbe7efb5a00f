/*
 * Puts one editor in a shown, focused window and drives it with synthetic keys and cursor moves,
 * with popup animations off from construction to destruction.
 */
#pragma once

// The Markdown editor in a shown window on the offscreen platform, with
// instant fades.

#include "ui/controls/PopupControls.h"
#include "documents/editor/MarkdownTextView.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <memory>

namespace vesk::editor_test {

struct EditorWindow
{
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    // The window owns the editor as its Qt parent, and must be declared first because this
    // initialiser uses it.
    MarkdownTextView *editor = new MarkdownTextView(window.get());

    explicit EditorWindow(int width = 800, int height = 500)
    {
        setPopupAnimationsEnabled(false);
        window->resize(width, height);
        editor->setGeometry(0, 0, width, height);
        window->show();
        window->activateWindow();
        editor->textView()->setFocus();
        // Lets the queued show and focus events run before a test sends keys.
        QApplication::processEvents();
    }
    ~EditorWindow() { setPopupAnimationsEnabled(true); }

    [[nodiscard]] MarkdownSourceEditor *view() const { return editor->textView(); }
    [[nodiscard]] int caret() const { return view()->textCursor().position(); }
    void select(int start, int end) const
    {
        QTextCursor c = view()->textCursor();
        c.setPosition(start);
        // The caret ends up at end, so select(4, 8) leaves the anchor at 4 and the position at 8.
        c.setPosition(end, QTextCursor::KeepAnchor);
        view()->setTextCursor(c);
    }
    void placeCaret(int position) const { select(position, position); }
    void type(const QString &text) const { QTest::keyClicks(view(), text); }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) const
    {
        QTest::keyClick(view(), key, modifiers);
    }
};

} // namespace vesk::editor_test
