/*
 * Draws a row of coloured segments and eases it toward a target level. The setters change the
 * target, the active flag or the segment count. The animation moves the displayed level and asks
 * for a repaint on each step, and painting works out each segment's colour from the displayed
 * level alone, so the bar lags the target briefly.
 */
#include "voice/views/SegmentedLevelMeter.h"

#include "ui/VeskStyle.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace vesk {

SegmentedLevelMeter::SegmentedLevelMeter(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(8);
    m_animation.setDuration(animationMs);
    m_animation.setEasingCurve(QEasingCurve::Linear);
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_displayed = value.toFloat();
        update();
    });
}

void SegmentedLevelMeter::setLevel(float level)
{
    // Clamped before the comparison, so repeated levels above 1 count as unchanged and do not
    // restart a running animation.
    level = std::clamp(level, 0.0f, 1.0f);
    if (level == m_level)
        return;
    m_level = level;
    m_animation.stop();
    // Starts from what is on screen, not from the previous target, so a change in mid-animation
    // does not jump.
    m_animation.setStartValue(m_displayed);
    m_animation.setEndValue(level);
    m_animation.start();
}

void SegmentedLevelMeter::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    update();
}

void SegmentedLevelMeter::setSegmentCount(int count)
{
    m_segmentCount = std::max(0, count);
    update();
}

bool SegmentedLevelMeter::isLit(int index, int segmentCount, float level)
{
    // The comparison is strict, so level 0 lights nothing. With 12 segments, level 0.5 lights
    // indexes 0 to 5, as 6 / 12 is not below 0.5.
    return segmentCount > 0 && float(index) / float(segmentCount) < level;
}

int SegmentedLevelMeter::litCount(int segmentCount, float level)
{
    int lit = 0;
    for (int i = 0; i < segmentCount; ++i)
        lit += isLit(i, segmentCount, level) ? 1 : 0;
    return lit;
}

QColor SegmentedLevelMeter::segmentColor(int index, int segmentCount, bool active, bool lit)
{
    QColor color;
    if (!active) {
        color = style::secondaryLabel();
        color.setAlphaF(0.14f);
        return color;
    }
    const double position = segmentCount > 0 ? double(index) / double(segmentCount) : 0;
    // With 12 segments, 0 to 7 are green (7 / 12 = 0.58), 8 to 10 yellow and 11 red (0.92).
    color = position < 0.6 ? style::systemGreen() : position < 0.85 ? style::systemYellow() : style::systemRed();
    color.setAlphaF(lit ? 1.0f : 0.15f);
    return color;
}

void SegmentedLevelMeter::paintEvent(QPaintEvent *)
{
    if (m_segmentCount <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const qreal gap = 2;
    // The gaps lie only between segments: 12 segments in 120 points leave 98, about 8.17 each. A
    // widget too narrow for its gaps draws nothing.
    const qreal width = (qreal(this->width()) - gap * (m_segmentCount - 1)) / m_segmentCount;
    if (width <= 0)
        return;
    for (int i = 0; i < m_segmentCount; ++i) {
        const QRectF rect(i * (width + gap), 0, width, height());
        painter.setBrush(segmentColor(i, m_segmentCount, m_active, isLit(i, m_segmentCount, m_displayed)));
        painter.drawRoundedRect(rect, 1.5, 1.5);
    }
}

} // namespace vesk
