#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QList>
#include <QPointer>

namespace vesk {

class ColorPickerPopover;

// A swatch with a caption that opens a popover of sixteen preset colours and
// a custom colour chooser. The colour belongs to the presenting view: it is
// read with color() and written back through colorChanged. The popover is an
// overlay inside the window; choosing does not close it, a click outside or
// on the button again does. Main thread.
class ColorPickerButton final : public QAbstractButton
{
    Q_OBJECT
public:
    ColorPickerButton(const QString &title, const QColor &color, QWidget *parent = nullptr);

    [[nodiscard]] QColor color() const { return m_color; }
    void setColor(const QColor &color);
    [[nodiscard]] QString title() const { return m_title; }
    [[nodiscard]] bool isPopoverShown() const { return m_popover != nullptr; }
    [[nodiscard]] ColorPickerPopover *popover() const { return m_popover.data(); }
    void setPopoverShown(bool shown);

    [[nodiscard]] QSize sizeHint() const override;

signals:
    void colorChanged(const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QString m_title;
    QColor m_color;
    QPointer<ColorPickerPopover> m_popover;
};

// The popover's content: "Color", a 4 x 4 grid of 28-point swatches (the one
// equal to the colour marked with a 2-point accent border), a divider and
// "Custom Color".
class ColorPickerPopover final : public QWidget
{
    Q_OBJECT
public:
    ColorPickerPopover(ColorPickerButton *owner, QWidget *parent);

    [[nodiscard]] const QList<QColor> &presetColors() const { return m_presets; }
    // The swatch marked as chosen, or -1.
    [[nodiscard]] int markedSwatch() const;
    // Picks preset i, as a click on its swatch does.
    void choosePreset(int index);
    [[nodiscard]] QRect swatchRect(int index) const;
    [[nodiscard]] QRect customColorRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void openCustomColor();

    QPointer<ColorPickerButton> m_owner;
    QList<QColor> m_presets;
};

} // namespace vesk
