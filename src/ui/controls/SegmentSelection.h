#pragma once

// SegmentSelection: the rounded fill behind the chosen button of a
// segmented bar (the system text background, radius 6, a soft shadow of
// black at 12% one point down). When the choice changes it slides from
// where it is to the new button, eased in and out over 0.2 s; the owner
// swaps its content at once, so nothing shown waits on the slide. A new
// choice halfway through starts from where the fill is. It keeps to its
// button when the bar's layout moves it. Main thread.

#include <QEasingCurve>
#include <QPointer>
#include <QRect>
#include <QWidget>

class QVariantAnimation;

namespace vesk {

class SegmentSelection final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kSlideMs = 200;
    // The cubic curve through (0.42, 0) and (0.58, 1).
    [[nodiscard]] static QEasingCurve easeInOut();

    // A child of `bar`, under its buttons, letting clicks through.
    explicit SegmentSelection(QWidget *bar);

    // Moves the fill to `button` (a child of the bar). It slides when
    // `animate` and the fill is shown with a duration above 0; else it is
    // placed at once. The same button again changes nothing.
    void select(QWidget *button, bool animate);
    [[nodiscard]] QWidget *selected() const { return m_button; }

    // 0 places the fill at once; a running slide ends where it goes.
    void setDuration(int milliseconds);
    [[nodiscard]] int duration() const { return m_durationMs; }
    // Progress 0 -> 1 of the running slide, ease-in-out.
    [[nodiscard]] QVariantAnimation *animation() const { return m_animation; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place(qreal progress);

    QPointer<QWidget> m_button;
    QVariantAnimation *m_animation;
    int m_durationMs = kSlideMs;
    QRect m_from;
};

} // namespace vesk
