/*
 * Keeps a plain text edit in step with its owner and reports what the user does in it. Text set by
 * code passes through setText, which raises a flag so the textChanged connection made in the
 * constructor stays silent; other changes go out as textEdited. Pasted images go through the
 * imagePaste hook, and left clicks are looked up by referenceAt in the plain text.
 */
#include "documents/views/NoteSourceEditorStandIn.h"

#include <QBuffer>
#include <QImage>
#include <QMimeData>
#include <QMouseEvent>
#include <QTextCursor>

namespace vesk {

NoteSourceEditorStandIn::NoteSourceEditorStandIn(QWidget *parent) : QTextEdit(parent)
{
    setAcceptRichText(false);
    setFrameShape(QFrame::NoFrame);
    setObjectName(QStringLiteral("noteSourceEditor"));
    setViewportMargins(12, 4, 12, 4);
    connect(this, &QTextEdit::textChanged, this, [this] {
        if (!m_settingText)
            emit textEdited(toPlainText());
    });
}

void NoteSourceEditorStandIn::setText(const QString &text)
{
    if (text == toPlainText())
        return;
    // Read before setPlainText, which puts the cursor back at the start. With the cursor at 10 and
    // a new text of 4 characters, it ends at 4.
    const int position = textCursor().position();
    m_settingText = true;
    setPlainText(text);
    m_settingText = false;
    QTextCursor cursor = textCursor();
    cursor.setPosition(std::min<int>(position, int(text.size())));
    setTextCursor(cursor);
}

// Takes the nearest "[[" before the position and the first "]]" after it. In "see [[abc]]",
// positions 5 to 11 give "abc", while 4, just before the brackets, gives nothing.
std::optional<QString> NoteSourceEditorStandIn::referenceAt(const QString &text, qsizetype position)
{
    const qsizetype open = text.lastIndexOf(QStringLiteral("[["), std::max<qsizetype>(0, position - 1));
    if (open < 0 || position < open)
        return std::nullopt;
    const qsizetype close = text.indexOf(QStringLiteral("]]"), open + 2);
    if (close < 0 || position > close + 2)
        return std::nullopt;
    const QString inner = text.mid(open + 2, close - open - 2);
    // A "[[" inside means the position lies in an unclosed opening before another reference, as at
    // 3 in "[[a [[b]]".
    if (inner.isEmpty() || inner.contains(u'\n') || inner.contains(QStringLiteral("[[")))
        return std::nullopt;
    return inner;
}

bool NoteSourceEditorStandIn::canInsertFromMimeData(const QMimeData *source) const
{
    return source->hasImage() || QTextEdit::canInsertFromMimeData(source);
}

void NoteSourceEditorStandIn::insertFromMimeData(const QMimeData *source)
{
    if (!source->hasImage()) {
        QTextEdit::insertPlainText(source->text());
        return;
    }
    const QImage image = qvariant_cast<QImage>(source->imageData());
    QByteArray png;
    QBuffer buffer(&png);
    // With no hook set, a pasted image inserts nothing.
    if (image.isNull() || !buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG") || !imagePaste)
        return;
    if (const std::optional<QString> path = imagePaste(png))
        textCursor().insertText(QStringLiteral("![](") + *path + u')');
}

void NoteSourceEditorStandIn::mouseReleaseEvent(QMouseEvent *event)
{
    // The base class goes first so that the selection is settled: a drag that selected text is not
    // a click.
    QTextEdit::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || textCursor().hasSelection())
        return;
    if (const std::optional<QString> reference = referenceAt(toPlainText(), cursorForPosition(event->position().toPoint()).position()))
        emit referenceClicked(*reference);
}

} // namespace vesk
