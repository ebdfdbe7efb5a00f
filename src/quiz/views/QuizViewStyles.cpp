/*
 * Builds fonts, colours, panels and labels for the card views and runs their timed effects.
 * Delayed tasks pass through one process-wide scheduler slot, which falls back to a QTimer while
 * it is empty. Eased animations take their length from springTimeScale and leave a pointer to
 * themselves in a dynamic property of the target, through which the next call on the same property
 * finds and replaces them.
 */
#include "quiz/views/QuizViewStyles.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPropertyAnimation>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace vesk {

namespace {

QuizDelayScheduler &delayScheduler()
{
    // Starts empty, which quizAfterDelay takes as "use the real timer".
    static QuizDelayScheduler scheduler;
    return scheduler;
}

// Prefix of the bookkeeping property in animateEased: animating "opacity" stores its animation
// under "_vesk_eased_opacity".
constexpr const char *runningEased = "_vesk_eased_";

} // namespace

// Keeps the application font's family. The size is rounded and held at 1 or more, since Qt refuses
// a pixel size of 0: 12.4 gives 12, 0.3 gives 1.
QFont quizFont(qreal size, QFont::Weight weight)
{
    QFont font = QGuiApplication::font();
    // Points are device-independent pixels here.
    font.setPixelSize(std::max(1, qRound(size)));
    font.setWeight(weight);
    return font;
}

// Function-local statics: built once, the first read guarded by the language.
const QFont &quizBadgeFont()
{
    // Copies the application font at the first call; a later change of that font does not reach
    // the cached ones.
    static const QFont font = quizFont(11, QFont::DemiBold);
    return font;
}

const QFont &clozeHintFont()
{
    static const QFont font = quizFont(12);
    return font;
}

const QFont &deckCounterFont()
{
    static const QFont font = [] {
        QFont f = quizFont(11, QFont::DemiBold);
        f.setStyleHint(QFont::SansSerif);
        return f;
    }();
    return font;
}

QColor quizAccent(QuizType type)
{
    const QuizAccentColor c = accentColor(type);
    return QColor::fromRgbF(float(c.red), float(c.green), float(c.blue));
}

QColor clozeAccent() { return quizAccent(QuizType::cloze); }
QColor flashcardAccent() { return quizAccent(QuizType::flashcard); }

QColor quizSystemBlue() { return QColor(0, 122, 255); }

QColor withOpacity(QColor color, qreal opacity)
{
    // Scales the alpha the colour already has instead of replacing it: 0.5 at opacity 0.4 gives
    // 0.2.
    color.setAlphaF(float(std::clamp(color.alphaF() * opacity, 0.0, 1.0)));
    return color;
}

QColor controlBackground(const QWidget *widget, qreal opacity)
{
    // Without a widget the application palette serves.
    const QPalette p = widget ? widget->palette() : QGuiApplication::palette();
    return withOpacity(p.color(QPalette::Button), opacity);
}

QColor textBackground(const QWidget *widget)
{
    const QPalette p = widget ? widget->palette() : QGuiApplication::palette();
    return p.color(QPalette::Base);
}

void paintQuizPanel(QPainter &p, const QRectF &rect, qreal radius, const QColor &fill, const QColor &stroke,
                    qreal strokeWidth)
{
    QPainterPath shape;
    shape.addRoundedRect(rect, radius, radius);
    p.fillPath(shape, fill);
    if (strokeWidth <= 0 || stroke.alpha() == 0)
        return;
    // Qt centres a stroke on its path, so the path moves in by half the width. A 2 px stroke on
    // radius 8 is drawn 1 px inside with radius 7, and its outer edge meets the edge of the fill.
    const qreal half = strokeWidth / 2;
    const qreal inner = std::max(0.0, radius - half);
    p.setPen(QPen(stroke, strokeWidth));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(rect.adjusted(half, half, -half, -half), inner, inner);
}

QLabel *quizLabel(const QString &text, qreal size, QFont::Weight weight, const QColor &color, QWidget *parent,
                  bool wordWrap)
{
    auto *label = new QLabel(parent);
    // Card text that looks like markup is shown literally instead of being rendered.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setWordWrap(wordWrap);
    label->setFont(quizFont(size, weight));
    if (color.isValid()) {
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, color);
        label->setPalette(p);
    }
    return label;
}

void setQuizDelayScheduler(QuizDelayScheduler scheduler) { delayScheduler() = std::move(scheduler); }

void quizAfterDelay(QObject *context, int ms, std::function<void()> task)
{
    if (!context || !task)
        return;
    if (const QuizDelayScheduler &scheduler = delayScheduler()) {
        scheduler(context, ms, std::move(task));
        return;
    }
    // The timer is bound to the context, so the task is dropped if that object is destroyed first.
    QTimer::singleShot(ms, context, std::move(task));
}

void animateEased(QObject *target, const QByteArray &property, const QVariant &to, int ms, QEasingCurve::Type curve)
{
    if (!target)
        return;
    const QByteArray key = QByteArray(runningEased) + property;
    if (auto *running = qvariant_cast<QObject *>(target->property(key.constData()))) {
        // Stopping before the end does not emit finished, so the cleanup is done here by hand.
        if (auto *animation = qobject_cast<QPropertyAnimation *>(running))
            animation->stop();
        running->deleteLater();
        target->setProperty(key.constData(), QVariant());
    }
    const double scale = springTimeScale();
    // Read after the old animation has stopped, so the new one sets out from the value on screen.
    // An invalid value means there is no such property yet to animate from, and the target value
    // is set directly.
    const QVariant from = target->property(property.constData());
    if (scale <= 0 || ms <= 0 || !from.isValid() || from == to) {
        target->setProperty(property.constData(), to);
        return;
    }
    auto *animation = new QPropertyAnimation(target, property, target);
    // 200 ms at scale 0.5 runs for 100 ms; a tiny scale still leaves 1 ms.
    animation->setDuration(std::max(1, int(std::lround(ms * scale))));
    animation->setEasingCurve(curve);
    animation->setStartValue(from);
    animation->setEndValue(to);
    target->setProperty(key.constData(), QVariant::fromValue<QObject *>(animation));
    QPointer<QObject> guard(target);
    QObject::connect(animation, &QPropertyAnimation::finished, target, [guard, key, animation] {
        // The stored pointer is cleared before its animation is deleted, and only if it still
        // names this one, so a late finish cannot erase the entry of a successor.
        if (guard && qvariant_cast<QObject *>(guard->property(key.constData())) == animation)
            guard->setProperty(key.constData(), QVariant());
        animation->deleteLater();
    });
    animation->start();
}

} // namespace vesk
