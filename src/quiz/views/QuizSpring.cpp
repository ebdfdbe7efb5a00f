/*
 * Drives a QObject property along a damped spring instead of an easing curve. animateSpring()
 * stops the spring already running on that property, reads the value reached and starts a
 * SpringAnimation from there, whose duration comes from springSettlingTime() and whose steps come
 * from springPosition(). A process-wide time scale stretches the durations, and at 0 values are
 * set at once.
 */
#include "quiz/views/QuizSpring.h"

#include <QHash>
#include <QPair>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vesk {

namespace {

double g_timeScale = 1.0;

constexpr double settleTolerance = 0.001;
constexpr char runningProperty[] = "_veskSpringRunning";

double angularFrequency(const SpringParameters &spring)
{
    return 2 * std::numbers::pi / std::max(spring.response, 0.01);
}

} // namespace

double springPosition(const SpringParameters &spring, double t)
{
    if (t <= 0)
        return 0;
    const double omega = angularFrequency(spring);
    const double zeta = std::clamp(spring.dampingFraction, 0.01, 4.0);
    if (zeta < 1.0) {
        const double wd = omega * std::sqrt(1 - zeta * zeta);
        return 1 - std::exp(-zeta * omega * t) * (std::cos(wd * t) + zeta * omega / wd * std::sin(wd * t));
    }
    // Needs its own formula: at exactly 1 the other two would divide by zero.
    if (zeta == 1.0)
        return 1 - std::exp(-omega * t) * (1 + omega * t);
    // Overdamped: the sum of two decaying exponentials.
    const double s = omega * std::sqrt(zeta * zeta - 1);
    const double r1 = -zeta * omega + s;
    const double r2 = -zeta * omega - s;
    return 1 - (r2 * std::exp(r1 * t) - r1 * std::exp(r2 * t)) / (r2 - r1);
}

double springSettlingTime(const SpringParameters &spring)
{
    const double omega = angularFrequency(spring);
    const double zeta = std::clamp(spring.dampingFraction, 0.01, 4.0);
    // The envelope's decay rate; the slow root for an overdamped spring.
    const double rate = zeta <= 1.0 ? zeta * omega : omega * (zeta - std::sqrt(zeta * zeta - 1));
    // A critically damped spring carries a (1 + wt) factor: give it more room.
    const double extra = zeta >= 1.0 ? 1.6 : 1.0;
    // Time for the remaining distance to shrink to about 0.001: a response of 0.5 s with damping
    // 0.8 gives 6.91 / 10.05, about 0.69 s. The result is capped at 3 s.
    return std::min(3.0, extra * -std::log(settleTolerance) / rate);
}

void setSpringTimeScale(double scale) { g_timeScale = std::max(0.0, scale); }
double springTimeScale() { return g_timeScale; }

SpringAnimation::SpringAnimation(QObject *target, QByteArray property, SpringParameters spring, QObject *parent)
    : QVariantAnimation(parent), m_target(target), m_property(std::move(property)), m_spring(spring)
{
    setDuration(std::max(1, int(std::lround(springSettlingTime(spring) * 1000 * g_timeScale))));
}

QVariant SpringAnimation::interpolated(const QVariant &from, const QVariant &to, qreal progress) const
{
    // Undoes the time scale, so the curve keeps its shape and only its pace changes.
    const double seconds = progress * duration() / 1000.0 / std::max(g_timeScale, 1e-6);
    // The curve is still slightly off at the end; the last step is set to exactly 1 to land on the
    // target.
    const double x = progress >= 1.0 ? 1.0 : springPosition(m_spring, seconds);
    return QVariantAnimation::interpolated(from, to, x);
}

void SpringAnimation::updateCurrentValue(const QVariant &value)
{
    if (m_target && value.isValid())
        m_target->setProperty(m_property.constData(), value);
}

void animateSpring(QObject *target, const QByteArray &property, const QVariant &to, const SpringParameters &spring)
{
    if (!target)
        return;
    // One running spring per property of the target.
    const QByteArray key = QByteArray(runningProperty) + property;
    // stop() does not emit finished(), so the old animation is deleted here.
    if (auto *running = qvariant_cast<QObject *>(target->property(key.constData()))) {
        if (auto *animation = qobject_cast<SpringAnimation *>(running))
            animation->stop();
        running->deleteLater();
        target->setProperty(key.constData(), QVariant());
    }
    // Read after the stop, so a retargeted property goes on from where it is without a jump.
    const QVariant from = target->property(property.constData());
    if (g_timeScale <= 0 || !from.isValid() || from == to) {
        target->setProperty(property.constData(), to);
        return;
    }
    auto *animation = new SpringAnimation(target, property, spring, target);
    animation->setStartValue(from);
    animation->setEndValue(to);
    target->setProperty(key.constData(), QVariant::fromValue<QObject *>(animation));
    QObject::connect(animation, &QAbstractAnimation::finished, target, [target, key, animation] {
        // The entry is cleared only while it still names this animation, so a newer spring's entry
        // survives.
        if (qvariant_cast<QObject *>(target->property(key.constData())) == animation)
            target->setProperty(key.constData(), QVariant());
        animation->deleteLater();
    });
    animation->start();
}

} // namespace vesk
