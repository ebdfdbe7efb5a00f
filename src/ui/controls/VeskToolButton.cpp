/*
 * Draws a flat icon button whose look follows two flags, selected and hovering. The setters and
 * the enter and leave events change a flag and ask for a repaint; paintEvent() then takes fill and
 * symbol colour from backgroundFill() and foregroundColor(), so what those report is what is
 * drawn.
 */
#include "ui/controls/VeskToolButton.h"

#include <QPainter>
#include <QPainterPath>

#include "ui/VeskStyle.h"
#include "ui/controls/Symbols.h"
#include "ui/controls/TooltipTrigger.h"

namespace vesk {

// The trigger is made as a child of the button, so it needs no delete.
VeskToolButton::VeskToolButton(const QString &systemImage, const QString &tooltip, QWidget *parent)
    : QAbstractButton(parent), m_systemImage(systemImage), m_tooltip(new TooltipTrigger(this, tooltip))
{
    setFixedSize(28, 28);
    setCursor(Qt::ArrowCursor);
    // A click leaves the keyboard focus where it was, for instance in the document.
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(tooltip);
}

void VeskToolButton::setSystemImage(const QString &name)
{
    m_systemImage = name;
    update();
}

void VeskToolButton::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
}

void VeskToolButton::setTooltipText(const QString &text)
{
    m_tooltip->setText(text);
    // The tooltip and the accessible name are set together here and in the constructor; changing
    // one alone would let them drift apart.
    setAccessibleName(text);
}

QColor VeskToolButton::backgroundFill() const
{
    if (m_selected)
        return style::selectedFill();
    if (m_hovering)
        return style::hoverFill();
    return Qt::transparent;
}

QColor VeskToolButton::foregroundColor() const { return m_selected ? style::accent() : style::primary(); }

void VeskToolButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor fill = backgroundFill();
    if (fill.alpha() > 0) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 9, 9);
        p.fillPath(shape, fill);
    }
    // A 16-point symbol centred in the 28-point square leaves 6 points on each side.
    symbols::paint(p, QRectF(rect()), m_systemImage, foregroundColor(), 16);
}

void VeskToolButton::enterEvent(QEnterEvent *event)
{
    m_hovering = true;
    update();
    QAbstractButton::enterEvent(event);
}

void VeskToolButton::leaveEvent(QEvent *event)
{
    m_hovering = false;
    update();
    QAbstractButton::leaveEvent(event);
}

} // namespace vesk
