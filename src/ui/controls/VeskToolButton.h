#pragma once

#include <QAbstractButton>
#include <QString>

namespace vesk {

class TooltipTrigger;

// The square icon button of the toolbars: a symbol in a 28-point square with
// a rounded hover or selection fill (selection wins) and our delayed tooltip.
// The tooltip text is also the accessibility label. Main thread.
class VeskToolButton final : public QAbstractButton
{
    Q_OBJECT
public:
    VeskToolButton(const QString &systemImage, const QString &tooltip, QWidget *parent = nullptr);

    [[nodiscard]] QString systemImage() const { return m_systemImage; }
    void setSystemImage(const QString &name);
    [[nodiscard]] bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    [[nodiscard]] bool isHovering() const { return m_hovering; }
    void setTooltipText(const QString &text);
    [[nodiscard]] TooltipTrigger *tooltipTrigger() const { return m_tooltip; }

    // The fill the button paints now (transparent when none).
    [[nodiscard]] QColor backgroundFill() const;
    [[nodiscard]] QColor foregroundColor() const;

    [[nodiscard]] QSize sizeHint() const override { return {28, 28}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QString m_systemImage;
    bool m_selected = false;
    bool m_hovering = false;
    TooltipTrigger *m_tooltip;
};

} // namespace vesk
