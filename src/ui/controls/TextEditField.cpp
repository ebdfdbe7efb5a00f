/*
 * Keeps a one-line editor and an outside text in step: typing goes out through callbacks, outside
 * changes come in through setBoundText().
 */
#include "ui/controls/TextEditField.h"

#include <QKeyEvent>

#include "ui/VeskStyle.h"

namespace vesk {

TextEditField::TextEditField(const QString &text, qreal fontSize, QWidget *parent) : QLineEdit(text, parent)
{
    setFont(style::textFont(fontSize));
    setFrame(false);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
    // textEdited fires for the user's edits but not for setText(), so an outside change is not
    // echoed back.
    connect(this, &QLineEdit::textEdited, this, [this](const QString &t) {
        if (onTextChanged)
            onTextChanged(t);
    });
}

void TextEditField::setBoundText(const QString &text)
{
    // setText() would move the caret to the end, so text that merely comes back from typing must
    // not reach it.
    if (text != this->text())
        setText(text);
}

void TextEditField::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // The base class does not see this key, so QLineEdit's returnPressed is not emitted for
        // it.
        if (onCommit)
            onCommit();
        event->accept();
        return;
    case Qt::Key_Escape:
        if (onCancel)
            onCancel();
        event->accept();
        return;
    default:
        QLineEdit::keyPressEvent(event);
    }
}

void TextEditField::showEvent(QShowEvent *event)
{
    QLineEdit::showEvent(event);
    setFocus(Qt::OtherFocusReason);
}

} // namespace vesk
