#pragma once

// MarkdownTextView: the Markdown source editor as hosts embed it (the
// Markdown document viewer, the note editor). It holds the text widget
// (MarkdownSourceEditor), its highlighter and a Ctrl+F find bar, and binds
// the text both ways without echo:
//
//   auto *editor = new MarkdownTextView(parent);
//   editor->setText(note.body);                  // outside text in
//   connect(editor, &MarkdownTextView::textEdited, this, &X::save);  // edits out
//   editor->setImagePasteHandler([](const QByteArray &bytes, const QString &ext) { ... return path; });
//   connect(editor, &MarkdownTextView::referenceClicked, ...);       // "[[Page 5]]" -> "Page 5"
//   connect(editor, &MarkdownTextView::selectionPopupRequested, ...); // open the popup
//
// setText() replaces the text only when it differs from the last text the
// editor exchanged, so a host that writes each edit back does not reload
// the view. text() and textEdited() give the text with the line ending it
// was given and never the rendered inline diff (an accepted rewrite is
// reported once). Style: font, line metrics and the accent colour
// (default from the setting "noteEditorAccentColor", followed while it
// changes); a changed style restyles the whole text.
//
// Main thread only.

#include "documents/editor/MarkdownSourceEditor.h"

#include <QColor>
#include <QWidget>

class QLineEdit;

namespace vesk {

class MarkdownHighlighter;

class MarkdownTextView final : public QWidget
{
    Q_OBJECT
public:
    struct Metrics
    {
        qreal lineHeight = 1.3;
        qreal lineSpacing = 3.0;
        qreal letterSpacing = 0.5;
        bool operator==(const Metrics &) const = default;
    };

    explicit MarkdownTextView(QWidget *parent = nullptr);
    ~MarkdownTextView() override;

    void setText(const QString &text);
    [[nodiscard]] QString text() const;

    void setEditorFont(const QFont &font);
    [[nodiscard]] QFont editorFont() const;
    void setMetrics(const Metrics &metrics);
    [[nodiscard]] const Metrics &metrics() const { return m_metrics; }
    // "#RRGGBB" in either case; a text that is no colour keeps the accent.
    void setAccentColorHex(const QString &hex);
    [[nodiscard]] QColor accentColor() const;

    void setImagePasteHandler(MarkdownSourceEditor::ImagePasteHandler handler);

    [[nodiscard]] MarkdownSourceEditor *textView() const { return m_textView; }
    [[nodiscard]] MarkdownHighlighter *highlighter() const { return m_highlighter; }

    // The find bar.
    void showFindBar();
    void hideFindBar();
    [[nodiscard]] bool isFindBarVisible() const;
    // Selects the next (or previous) match of `text`, wrapping around; false
    // when there is none.
    bool findNext(const QString &text, bool backwards = false);
    [[nodiscard]] QLineEdit *findField() const { return m_findField; }

signals:
    // The user's edits (and an accepted rewrite), once per change.
    void textEdited(const QString &text);
    void referenceClicked(const QString &reference);
    // A mouse selection ended: its top centre in window coordinates, the
    // selected text and its document range.
    void selectionPopupRequested(QPoint windowPoint, const QString &text, int start, int length);

private:
    void textViewChanged();
    void applyStyle();

    MarkdownSourceEditor *m_textView;
    MarkdownHighlighter *m_highlighter;
    QWidget *m_findBar;
    QLineEdit *m_findField;
    Metrics m_metrics;
    QString m_lastKnownText;
    bool m_isUpdating = false;
};

} // namespace vesk
