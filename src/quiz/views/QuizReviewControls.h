#pragma once

// The controls of the review screen's action areas: the progress bar, the
// Show Answer button, the rating buttons, the leech notice's buttons and the
// completion screen's Done button. None takes the keyboard focus: the keys
// belong to the screen's root. Main thread.

#include "quiz/QuizScheduler.h"

#include <QAbstractButton>
#include <QColor>
#include <QString>
#include <QWidget>

namespace vesk {

// One row of a rating table.
struct RatingButtonSpec
{
    QString title;
    QString colorHex;
    QString key;
    ReviewRating rating;
    bool operator==(const RatingButtonSpec &) const = default;
};

// The two-button row unless `buttonCount` is exactly 4.
[[nodiscard]] const QList<RatingButtonSpec> &ratingButtons(qint64 buttonCount);
// Spacing of the row: 8 between four buttons, 10 between two.
[[nodiscard]] int ratingRowSpacing(qint64 buttonCount);

// A 3-point capsule track with the done share filled.
class QuizProgressBar final : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(qreal fraction READ fraction WRITE setFraction)
public:
    explicit QuizProgressBar(QWidget *parent = nullptr);
    [[nodiscard]] qreal fraction() const { return m_fraction; }
    void setFraction(qreal fraction);
    // The fill's target; the spring carries `fraction` there.
    void animateTo(qreal fraction);
    [[nodiscard]] qreal targetFraction() const { return m_target; }
    // Width of the fill as painted now.
    [[nodiscard]] qreal fillWidth() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_fraction = 0;
    qreal m_target = 0;
};

// Base of the review's painted buttons: no focus, a pointing hand.
class QuizPaintedButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit QuizPaintedButton(QWidget *parent = nullptr);

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    bool m_hovered = false;
};

class QuizShowAnswerButton final : public QuizPaintedButton
{
    Q_OBJECT
public:
    explicit QuizShowAnswerButton(QWidget *parent = nullptr);
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

class QuizRatingButton final : public QuizPaintedButton
{
    Q_OBJECT
    Q_PROPERTY(qreal appearance READ appearance WRITE setAppearance)
public:
    QuizRatingButton(RatingButtonSpec spec, QWidget *parent = nullptr);
    [[nodiscard]] const RatingButtonSpec &spec() const { return m_spec; }
    [[nodiscard]] QSize sizeHint() const override;
    // 0 while sliding in from below, 1 in place.
    [[nodiscard]] qreal appearance() const { return m_appearance; }
    void setAppearance(qreal value);
    // When the card comes back after this rating ("10 m", "4d"), beside the title.
    void setInterval(const QString &interval);
    [[nodiscard]] const QString &interval() const { return m_interval; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    RatingButtonSpec m_spec;
    qreal m_appearance = 1;
    QString m_interval;
};

// A title on a rounded fill of one tint: the leech notice's buttons.
class QuizTintButton final : public QuizPaintedButton
{
    Q_OBJECT
public:
    QuizTintButton(const QString &title, QColor tint, qreal fillOpacity, QWidget *parent = nullptr);
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_tint;
    qreal m_fillOpacity;
};

// "Done" on an accent capsule.
class QuizCapsuleButton final : public QuizPaintedButton
{
    Q_OBJECT
public:
    QuizCapsuleButton(const QString &title, QWidget *parent = nullptr);
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// Fixed system colours of the review.
[[nodiscard]] QColor quizOrange();
[[nodiscard]] QColor quizBlue();

} // namespace vesk
