/*
 * Keeps a painted fill under the selected button of a bar. select() records where the fill is and
 * starts the animation, whose values drive place(), which blends from that rectangle to the
 * button's current one. While no slide runs, an event filter on the button keeps the fill on it
 * instead.
 */
#include "ui/controls/SegmentSelection.h"

#include <QEvent>
#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace vesk {

QEasingCurve SegmentSelection::easeInOut()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.42, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
    return curve;
}

SegmentSelection::SegmentSelection(QWidget *bar) : QWidget(bar)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_animation = new QVariantAnimation(this);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setDuration(m_durationMs);
    m_animation->setEasingCurve(easeInOut());
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) { place(value.toReal()); });
    connect(m_animation, &QVariantAnimation::finished, this, [this] { place(1.0); });
    lower();
}

void SegmentSelection::select(QWidget *button, bool animate)
{
    if (button == m_button)
        return;
    // Only the current button is watched; otherwise filters would pile up on each button that was
    // once selected.
    if (m_button)
        m_button->removeEventFilter(this);
    // From where the fill is now, also when a slide is halfway.
    m_from = m_button ? geometry() : QRect();
    m_button = button;
    if (button)
        button->installEventFilter(this);
    m_animation->stop();
    lower();
    // With an empty start rectangle, as on the first selection, there is nothing to slide from. A
    // hidden fill is placed at once too, and place() then shows it.
    if (!animate || m_durationMs == 0 || !isVisible() || m_from.isEmpty()) {
        place(1.0);
        return;
    }
    m_animation->start();
}

void SegmentSelection::setDuration(int milliseconds)
{
    m_durationMs = std::max(milliseconds, 0);
    // Jumping to the end finishes the slide, so the fill lands on its button before the duration
    // changes.
    if (m_animation->state() == QAbstractAnimation::Running)
        m_animation->setCurrentTime(m_animation->duration());
    // The animation keeps at least 1 ms; a duration of 0 is handled in select(), which tests
    // m_durationMs.
    m_animation->setDuration(std::max(m_durationMs, 1));
}

void SegmentSelection::place(qreal progress)
{
    // Also reached when the button was deleted, since the QPointer then reads null.
    if (!m_button) {
        hide();
        return;
    }
    show();
    const QRect to = m_button->geometry();
    if (progress >= 1.0 || m_from.isEmpty()) {
        setGeometry(to);
        return;
    }
    // Linear blend of one coordinate, rounded to whole pixels: from 10 to 110 at 0.25 gives 35.
    // The easing is already in the progress value.
    const auto mix = [progress](int a, int b) { return int(std::lround(a + (b - a) * progress)); };
    setGeometry(QRect(QPoint(mix(m_from.x(), to.x()), mix(m_from.y(), to.y())),
                      QSize(mix(m_from.width(), to.width()), mix(m_from.height(), to.height()))));
}

bool SegmentSelection::eventFilter(QObject *watched, QEvent *event)
{
    // The bar's layout moves the buttons; a slide reads its target afresh
    // at every step, so only a resting fill needs to follow.
    if (watched == m_button && (event->type() == QEvent::Resize || event->type() == QEvent::Move) &&
        m_animation->state() == QAbstractAnimation::Stopped)
        setGeometry(m_button->geometry());
    return QWidget::eventFilter(watched, event);
}

void SegmentSelection::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Room for the shadow below the fill inside the button's cell.
    const QRectF cell = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -1.5);
    p.setPen(Qt::NoPen);
    // Half of the 12% for each of the two shadow shapes drawn next; where they overlap they add up
    // to nearly the full strength, and the larger one alone gives a fainter rim.
    p.setBrush(QColor(0, 0, 0, int(255 * 0.12 / 2)));
    p.drawRoundedRect(cell.translated(0, 1).adjusted(-0.5, -0.5, 0.5, 0.5), 6.5, 6.5);
    p.drawRoundedRect(cell.translated(0, 1), 6, 6);
    p.setBrush(palette().color(QPalette::Base));
    p.drawRoundedRect(cell, 6, 6);
}

} // namespace vesk
