#pragma once

#include <QLineEdit>

#include <functional>

namespace vesk {

// A borderless one-line field bound to a text: every keystroke writes the
// text through `onTextChanged`; Return calls onCommit and Escape onCancel,
// neither inserting anything; other keys behave as usual. Setting an equal
// text from outside leaves the field (caret, selection) untouched. Takes
// keyboard focus when shown. Main thread.
class TextEditField final : public QLineEdit
{
    Q_OBJECT
public:
    TextEditField(const QString &text, qreal fontSize, QWidget *parent = nullptr);

    // The binding's outside change: replaces the contents only when different.
    void setBoundText(const QString &text);

    std::function<void(const QString &)> onTextChanged;
    std::function<void()> onCommit;
    std::function<void()> onCancel;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
};

} // namespace vesk
