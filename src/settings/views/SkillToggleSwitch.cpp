/*
 * Paints a pill-shaped track with a round knob, at the right end when checked and at the left when
 * not. A click is only passed on as flipRequested(), so the picture changes when the owner calls
 * setChecked().
 */
#include "settings/views/SkillToggleSwitch.h"

#include "ui/VeskStyle.h"

#include <QPainter>

namespace vesk {

SkillToggleSwitch::SkillToggleSwitch(QWidget *parent, bool small) : QAbstractButton(parent), m_small(small)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
    connect(this, &QAbstractButton::clicked, this, &SkillToggleSwitch::flipRequested);
}

QSize SkillToggleSwitch::sizeHint() const { return m_small ? QSize(26, 15) : QSize(32, 18); }

void SkillToggleSwitch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = track.height() / 2;
    const QColor on = style::accent();
    painter.setPen(Qt::NoPen);
    painter.setBrush(isChecked() ? on : style::primary(0.16));
    painter.drawRoundedRect(track, radius, radius);
    // The small switch has a 25 by 14 track, so the knob is 11 wide and starts at x = 13 when on
    // and x = 2 when off.
    const qreal knob = track.height() - 3;
    const qreal x = isChecked() ? track.right() - 1.5 - knob : track.left() + 1.5;
    painter.setBrush(Qt::white);
    painter.setPen(QPen(QColor(0, 0, 0, 40), 0.5));
    painter.drawEllipse(QRectF(x, track.top() + 1.5, knob, knob));
}

} // namespace vesk
