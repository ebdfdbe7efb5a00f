#pragma once

// Damped springs for the review screen's motion, described the way a
// designer tunes them: a response (the period of the undamped spring, in
// seconds) and a damping fraction (1 is critical: no overshoot). A spring
// runs from its current value to the target until it has settled.
//
// Tests (and screenshots) set the time scale to 0: every spring then jumps
// to its target at once, inside the call that starts it. Main thread.

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QVariantAnimation>

namespace vesk {

struct SpringParameters
{
    double response = 0.35;
    double dampingFraction = 0.85;
    bool operator==(const SpringParameters &) const = default;
};

namespace quiz_springs {
inline constexpr SpringParameters reveal{0.35, 0.85};
inline constexpr SpringParameters choicePick{0.3, 1.0};
inline constexpr SpringParameters progressFill{0.4, 1.0};
} // namespace quiz_springs

// Position of a unit step response at time t (seconds): 0 at t = 0, settling
// at 1.
[[nodiscard]] double springPosition(const SpringParameters &spring, double t);
// Seconds until the spring stays within 0.1 % of its target.
[[nodiscard]] double springSettlingTime(const SpringParameters &spring);

// Multiplies every spring's duration; 0 makes springs jump. Default 1.
void setSpringTimeScale(double scale);
[[nodiscard]] double springTimeScale();

// Runs `property` of `target` (a qreal, int, QPointF, QSizeF, QRectF or
// QColor) along the spring towards `to`. A spring already running on the
// same property is replaced and the new one starts from the current value,
// so a retarget never jumps. The animation dies with the target.
void animateSpring(QObject *target, const QByteArray &property, const QVariant &to, const SpringParameters &spring);

// The animation itself: linear progress is turned into spring time.
class SpringAnimation final : public QVariantAnimation
{
    Q_OBJECT
public:
    SpringAnimation(QObject *target, QByteArray property, SpringParameters spring, QObject *parent = nullptr);

protected:
    [[nodiscard]] QVariant interpolated(const QVariant &from, const QVariant &to, qreal progress) const override;
    void updateCurrentValue(const QVariant &value) override;

private:
    QPointer<QObject> m_target;
    QByteArray m_property;
    SpringParameters m_spring;
};

} // namespace vesk
