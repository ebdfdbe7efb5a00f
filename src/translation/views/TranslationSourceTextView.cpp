/*
 * Implements a plain text editor that reports user edits and single selected words to its owner,
 * and draws its own placeholder. Text passes both ways under one flag, m_isUpdating, which stops
 * an edit and the owner's answer to it from chasing each other. Selections from keyboard and mouse
 * meet in reportSelection(), where m_lastSelectionWasEmpty lets one report through until the
 * selection has been empty again. Mouse drags are held back by m_mouseSelecting until the button
 * is released.
 */
#include "translation/views/TranslationSourceTextView.h"

#include "platform/core/Text.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>

namespace vesk {

namespace {

// Compared with the grapheme count, not UTF-16 units; a word of exactly 30 still passes.
constexpr qsizetype kMaxWordCharacters = 30;

// The line feed matches because callers pass toPlainText(); the U+2029 found in a cursor's
// selected text would not be recognised.
bool isSentenceMark(QChar c)
{
    return c == u'.' || c == u'!' || c == u'?' || c == u'\n';
}

} // namespace

TranslationSourceTextView::TranslationSourceTextView(QWidget *parent) : QPlainTextEdit(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setUndoRedoEnabled(true);
    setTabChangesFocus(false);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; }"));
    // The inset around the text area, the padding inside it.
    setViewportMargins(kInsetWidth, kInsetHeight - kPadding, kInsetWidth, kInsetHeight - kPadding);
    document()->setDocumentMargin(kPadding);
    applyLineHeight();
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (m_isUpdating)
            return;
        // Stays set while textEdited() is delivered, so a setText() the owner makes in response
        // returns at once and cannot move the caret under the user's typing.
        m_isUpdating = true;
        emit textEdited(toPlainText());
        updatePlaceholder();
        m_isUpdating = false;
    });
    // A selection dragged with the mouse is reported when the button is
    // released, not at its first letters.
    connect(this, &QPlainTextEdit::selectionChanged, this, [this] {
        if (!m_mouseSelecting)
            reportSelection();
    });
    // A caret placed by a click is an empty selection too; selectionChanged
    // does not fire for it when nothing was selected before.
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, [this] {
        if (!textCursor().hasSelection())
            m_lastSelectionWasEmpty = true;
    });
}

void TranslationSourceTextView::applyLineHeight()
{
    // Outside the undo history: this is layout, not an edit.
    const bool undo = document()->isUndoRedoEnabled();
    document()->setUndoRedoEnabled(false);
    QTextCursor cursor(document());
    cursor.select(QTextCursor::Document);
    QTextBlockFormat format;
    format.setLineHeight(kLineHeightPercent, QTextBlockFormat::ProportionalHeight);
    cursor.mergeBlockFormat(format);
    document()->setUndoRedoEnabled(undo);
    // New blocks take the format of the block they are split from.
    QTextCursor typing = textCursor();
    typing.mergeBlockFormat(format);
}

void TranslationSourceTextView::setText(const QString &text)
{
    // Equal text is skipped because setPlainText() would clear the undo history and the selection
    // for nothing.
    if (m_isUpdating || text == toPlainText())
        return;
    // Both the replacement and the block format change make Qt emit textChanged; the flag keeps
    // either from being reported as a user edit.
    m_isUpdating = true;
    setPlainText(text);
    applyLineHeight();
    moveCursor(QTextCursor::End);
    updatePlaceholder();
    m_isUpdating = false;
}

void TranslationSourceTextView::setPlaceholder(const QString &placeholder)
{
    m_placeholder = placeholder;
    updatePlaceholder();
}

void TranslationSourceTextView::updatePlaceholder()
{
    m_showPlaceholder = document()->isEmpty();
    // The placeholder is painted on the viewport, so that is the widget to repaint.
    viewport()->update();
}

QPoint TranslationSourceTextView::placeholderOrigin() const
{
    // Both coordinates come to 8. Across it is 4 + 4; down it is the inset alone, since the top
    // viewport margin is 8 - 4 and the document margin adds the 4 back.
    return QPoint(kInsetWidth + kPadding, kInsetHeight);
}

void TranslationSourceTextView::paintEvent(QPaintEvent *event)
{
    QPlainTextEdit::paintEvent(event);
    // The document is checked as well as the flag, because the flag is updated only after
    // textEdited() has been delivered and may lag behind the text.
    if (!m_showPlaceholder || !document()->isEmpty())
        return;
    QPainter painter(viewport());
    painter.setFont(font());
    QColor color = palette().color(QPalette::PlaceholderText);
    painter.setPen(color);
    // The viewport starts at the inset; the placeholder sits on the first
    // line, after the padding.
    const QPoint origin = placeholderOrigin() - viewport()->geometry().topLeft();
    const QFontMetrics metrics(font());
    // With these margins the viewport begins at (4, 4), so the origin works out to (4, 4) inside
    // it, matching the document margin.
    painter.drawText(QRect(origin, QSize(viewport()->width() - origin.x(), metrics.height())),
                     Qt::AlignLeft | Qt::AlignTop, m_placeholder);
}

QString TranslationSourceTextView::sentenceAroundSelection(const QString &text, qsizetype start, qsizetype length)
{
    // Out-of-range input is clamped: a start past the end becomes the end, and a negative length
    // an empty selection.
    start = std::clamp<qsizetype>(start, 0, text.size());
    const qsizetype end = std::clamp<qsizetype>(start + length, start, text.size());
    qsizetype from = 0;
    for (qsizetype i = start - 1; i >= 0; --i) {
        if (isSentenceMark(text.at(i))) {
            from = i + 1;
            break;
        }
    }
    qsizetype to = text.size();
    for (qsizetype j = end; j < text.size(); ++j) {
        if (isSentenceMark(text.at(j))) {
            to = j + 1;
            break;
        }
    }
    // In "Hi. How are you? Fine." with "are" selected (start 8, length 3), the mark at 2 gives
    // from = 3 and the one at 15 gives to = 16, so the result is "How are you?".
    return text.mid(from, to - from).trimmed();
}

void TranslationSourceTextView::mousePressEvent(QMouseEvent *event)
{
    // Set before the base class runs, since the press itself can change the selection, as a
    // Shift-click does. A double click arrives as a separate event, so its word is reported
    // straight from selectionChanged.
    if (event->button() == Qt::LeftButton)
        m_mouseSelecting = true;
    QPlainTextEdit::mousePressEvent(event);
}

void TranslationSourceTextView::mouseReleaseEvent(QMouseEvent *event)
{
    // The base class goes first so that the cursor is final: releasing after a click inside a
    // selection can still clear it.
    QPlainTextEdit::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || !m_mouseSelecting)
        return;
    m_mouseSelecting = false;
    reportSelection();
}

void TranslationSourceTextView::reportSelection()
{
    const QTextCursor cursor = textCursor();
    if (!cursor.hasSelection()) {
        m_lastSelectionWasEmpty = true;
        return;
    }
    if (!m_lastSelectionWasEmpty)
        return;
    // Cleared before the word is checked, so a rejected selection uses up the turn too. Extending
    // a selection with the keyboard therefore reports at most its first step.
    m_lastSelectionWasEmpty = false;
    // The selection's own text has U+2029 for line breaks; the document's
    // plain text has line feeds.
    const QString all = toPlainText();
    // Cursor positions and indexes into the plain text agree, because a line break takes one
    // position in both.
    const qsizetype start = cursor.selectionStart();
    const qsizetype length = cursor.selectionEnd() - start;
    const QString word = all.mid(start, length).trimmed();
    if (word.isEmpty() || word.contains(u' ') || text::graphemeCount(word) > kMaxWordCharacters)
        return;
    const QString sentence = sentenceAroundSelection(all, start, length);
    QTextCursor first(document());
    first.setPosition(int(start));
    QTextCursor last(document());
    last.setPosition(int(start + length));
    const QRect a = cursorRect(first);
    const QRect b = cursorRect(last);
    const QRect bounds = a.united(b);
    // Halfway between the two caret positions: left edges at 20 and 60 give 40. The rectangles are
    // in viewport coordinates, hence the mapping through the viewport.
    const QPoint local((a.left() + b.left()) / 2, bounds.top());
    emit wordSelected(word, sentence, viewport()->mapToGlobal(local));
}

} // namespace vesk
