#pragma once

// The small controls of the Reference tab: the borderless one-line field,
// the text field that grows by lines, the underline under both, the busy
// indicator of the refresh button and the small circular icon buttons.
// Main thread.

#include <QLineEdit>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QWidget>

namespace vesk::referenceviews {

// A borderless one-line field; its text turns accent-coloured while it is
// not empty when `accentWhenFilled` is set (DOI and URL rows).
class PlainField final : public QLineEdit
{
    Q_OBJECT
public:
    PlainField(const QString &text, const QFont &font, const QString &placeholder, QWidget *parent = nullptr);
    void setAccentWhenFilled(bool on);

private:
    void updateColour();
    bool m_accent = false;
};

// A plain-text field `minLines` to `maxLines` high (longer text scrolls).
// Return emits returnPressed and inserts nothing; Shift+Return breaks the
// line.
class GrowingTextEdit final : public QTextEdit
{
    Q_OBJECT
public:
    GrowingTextEdit(const QString &text, const QFont &font, int minLines, int maxLines, QWidget *parent = nullptr);
    [[nodiscard]] int minLines() const { return m_min; }
    [[nodiscard]] int maxLines() const { return m_max; }
    // The height for `lines` lines of the field's font.
    [[nodiscard]] int heightForLines(int lines) const;

signals:
    void returnPressed();
    void textEdited(const QString &text);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void fitHeight();
    int m_min;
    int m_max;
};

// Paints a 1-point line in the label colour at 0.1 under its one child,
// 2 points below the child's text.
class Underline final : public QWidget
{
public:
    explicit Underline(QWidget *child, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A small turning arc: the busy state of a button.
class MiniSpinner final : public QWidget
{
public:
    explicit MiniSpinner(int size, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QTimer m_tick;
    int m_angle = 0;
};

// A borderless button whose label is the symbol at 10 points, bold, in the
// tertiary colour, centred in an 18-point circle of the label colour at 0.05.
class CircleIconButton final : public QToolButton
{
    Q_OBJECT
public:
    CircleIconButton(const QString &symbol, QWidget *parent = nullptr);
    [[nodiscard]] const QString &symbol() const { return m_symbol; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
};

} // namespace vesk::referenceviews
