#pragma once

// What the quiz card views share: their fonts and springs (each built once,
// on first use, and kept), the colour of a card type, the palette colours
// they paint with, a delayed task tied to a view, and an eased animation
// that follows the spring time scale. Main thread.

#include "quiz/QuizContent.h"
#include "quiz/views/QuizSpring.h"

#include <QColor>
#include <QEasingCurve>
#include <QFont>

#include <functional>

class QLabel;
class QObject;
class QPainter;
class QWidget;

namespace vesk {

// The owner's save action: true when the card was stored.
using QuizCardSaveCallback = std::function<bool(const QuizContent &)>;

[[nodiscard]] const QFont &quizBadgeFont();   // 11, semibold
[[nodiscard]] const QFont &clozeHintFont();   // 12, regular
[[nodiscard]] const QFont &deckCounterFont(); // 11, semibold, rounded
inline constexpr SpringParameters deckPageSpring{0.38, 0.82};
inline constexpr SpringParameters clozeRevealSpring{0.3, 0.55};
inline constexpr SpringParameters flashcardFlipSpring{0.45, 0.8};

// A plain system font of `size` points, built on each call.
[[nodiscard]] QFont quizFont(qreal size, QFont::Weight weight = QFont::Normal);

[[nodiscard]] QColor quizAccent(QuizType type);
// The cloze and flashcard accents the inline card passes on.
[[nodiscard]] QColor clozeAccent();
[[nodiscard]] QColor flashcardAccent();

[[nodiscard]] QColor quizSystemBlue();
[[nodiscard]] QColor withOpacity(QColor color, qreal opacity);
// The control and text backgrounds of the widget's palette.
[[nodiscard]] QColor controlBackground(const QWidget *widget, qreal opacity = 1);
[[nodiscard]] QColor textBackground(const QWidget *widget);

// A rounded rectangle filled, then stroked inside its edge (no stroke when
// `strokeWidth` is 0). Leaves the painter's pen and brush changed.
void paintQuizPanel(QPainter &painter, const QRectF &rect, qreal radius, const QColor &fill, const QColor &stroke,
                    qreal strokeWidth = 1);

// A plain-text label in the system font at `size`, in `color` (the
// palette's text colour when invalid).
[[nodiscard]] QLabel *quizLabel(const QString &text, qreal size, QFont::Weight weight, const QColor &color,
                                QWidget *parent, bool wordWrap = true);

// Runs `task` `ms` milliseconds from now on the main thread, unless
// `context` is gone by then. Never cancelled otherwise.
void quizAfterDelay(QObject *context, int ms, std::function<void()> task);
// Tests replace the timer with their own scheduler; an empty function puts
// the real timer back.
using QuizDelayScheduler = std::function<void(QObject *context, int ms, std::function<void()> task)>;
void setQuizDelayScheduler(QuizDelayScheduler scheduler);

// Runs `property` to `to` over `ms` milliseconds on `curve`, scaled like the
// springs (a time scale of 0 sets it at once). The animation dies with the
// target and replaces one already running on the same property.
void animateEased(QObject *target, const QByteArray &property, const QVariant &to, int ms,
                  QEasingCurve::Type curve = QEasingCurve::InOutQuad);

} // namespace vesk
