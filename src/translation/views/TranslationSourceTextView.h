#pragma once

// The editable source text of the translation panel: plain text with
// undo, a placeholder while empty, 140 % line height, insets of 4 x 8
// points with 4 points of padding (the text and the placeholder start 8
// points in from the left and top).
//
// The text is kept in step with the owner in both directions: setText()
// replaces the shown text without reporting it back, an edit by the user
// is reported through textEdited().
//
// A selection reports a word (wordSelected) once it is made (one dragged
// with the mouse when the button is released), only when it is the first
// non-empty selection after an empty one, and only when the selected text,
// trimmed, is a single word: no space and at most 30 characters. The
// sentence around it runs from the last ".", "!", "?" or line feed before
// the selection to the first one after it (that mark included), trimmed.
// The point is the top middle of the selection in global coordinates.
//
// Main thread only.

#include <QPlainTextEdit>

namespace vesk {

class TranslationSourceTextView final : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit TranslationSourceTextView(QWidget *parent = nullptr);

    // Replaces the text when it differs, without textEdited(); keeps the
    // caret at the end.
    void setText(const QString &text);
    [[nodiscard]] QString text() const { return toPlainText(); }
    void setPlaceholder(const QString &placeholder);
    [[nodiscard]] const QString &placeholder() const { return m_placeholder; }
    [[nodiscard]] bool showsPlaceholder() const { return m_showPlaceholder; }
    // Where the placeholder's top-left corner is drawn, in the widget.
    [[nodiscard]] QPoint placeholderOrigin() const;

    // The sentence around a selection given in UTF-16 units.
    [[nodiscard]] static QString sentenceAroundSelection(const QString &text, qsizetype start, qsizetype length);

    static constexpr int kInsetWidth = 4;
    static constexpr int kInsetHeight = 8;
    static constexpr int kPadding = 4;
    static constexpr int kLineHeightPercent = 140;

signals:
    void textEdited(const QString &text);
    void wordSelected(const QString &word, const QString &sentence, const QPoint &globalPoint);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void applyLineHeight();
    void updatePlaceholder();
    void reportSelection();

    QString m_placeholder = QStringLiteral("Enter text");
    bool m_showPlaceholder = true;
    bool m_isUpdating = false;
    bool m_lastSelectionWasEmpty = true;
    bool m_mouseSelecting = false;
};

} // namespace vesk
