/*
 * Exercises the helpers behind the quiz views: spring curves and their animations, Markdown turned
 * into HTML and laid out in a label, cloze text, choice states, mask rectangles and rating rows.
 * Most tests run a small table of inputs through one function and compare whole results, so a new
 * rule usually means a new row. Widgets are created along the way, so a QApplication must exist
 * before the tests start. The spring time scale outlives the call that sets it, and the test that
 * changes it has to put it back.
 */
#include "quiz/views/QuizCardFaceView.h"
#include "quiz/views/QuizMarkdownLabel.h"
#include "quiz/views/QuizReviewControls.h"
#include "quiz/views/QuizSpring.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTextDocument>
#include <QWidget>

#include <cmath>
#include <limits>

using namespace vesk;

namespace quiz_view_helpers_test {

TEST(QuizSprings, SettleAtTheTargetAndOvershootOnlyWhenUnderdamped)
{
    // Three named springs and one literal pair go through the same checks. The branch at the end
    // is picked from dampingFraction at run time, so retuning a named spring moves it to the other
    // expectation.
    for (const SpringParameters &spring : {quiz_springs::reveal, quiz_springs::choicePick, quiz_springs::progressFill,
                                           SpringParameters{0.3, 2.0}}) {
        SCOPED_TRACE(spring.dampingFraction);
        EXPECT_EQ(springPosition(spring, 0), 0.0);
        const double settle = springSettlingTime(spring);
        EXPECT_GT(settle, 0.05);
        EXPECT_LT(settle, 3.0);
        // The settling time must be a moment at which the curve is within 0.002 of its target,
        // that is between 0.998 and 1.002.
        EXPECT_NEAR(springPosition(spring, settle), 1.0, 0.002);
        double peak = 0;
        // The peak is found by sampling every 0.005, so a settling time of 0.5 gives about a
        // hundred samples.
        for (double t = 0; t <= settle; t += 0.005)
            peak = std::max(peak, springPosition(spring, t));
        // From a damping of 1 upwards a spring nears its target from one side without crossing it;
        // the 1e-9 only absorbs rounding.
        if (spring.dampingFraction >= 1.0)
            EXPECT_LE(peak, 1.0 + 1e-9);
        else
            EXPECT_GT(peak, 1.0);
    }
}

TEST(QuizSprings, AtZeroTimeScaleASpringJumpsToItsTarget)
{
    setSpringTimeScale(0);
    QWidget target;
    // QWidget declares no such property, so this creates a dynamic one that already holds a
    // double.
    target.setProperty("amount", 0.0);
    animateSpring(&target, "amount", 0.75, quiz_springs::reveal);
    // No event loop has run since the call, so the value must be in place when animateSpring()
    // returns.
    EXPECT_DOUBLE_EQ(target.property("amount").toDouble(), 0.75);
    // Later animations would jump too if the scale stayed at 0. The check above is an EXPECT,
    // which lets the test reach this line even when it fails.
    setSpringTimeScale(1);
    // A running spring is replaced, not stacked.
    animateSpring(&target, "amount", 0.0, quiz_springs::reveal);
    // The two springs head for different ends, so an end value of 1 shows that the second one
    // survived.
    animateSpring(&target, "amount", 1.0, quiz_springs::reveal);
    // An object released with deleteLater() remains a child until its event is delivered. No event
    // loop runs here, so the event is sent by hand before the children are counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const QList<SpringAnimation *> running = target.findChildren<SpringAnimation *>();
    ASSERT_EQ(running.size(), 1);
    EXPECT_EQ(running.first()->endValue().toDouble(), 1.0);
    EXPECT_EQ(running.first()->state(), QAbstractAnimation::Running);
}

TEST(QuizMarkdown, RendersCardTextWithoutRawHtmlOrScriptLinks)
{
    const QString html = quizMarkdownToHtml(
        QStringLiteral("**bold** `code` ~~gone~~\n\n<script>alert(1)</script><img src=x onerror=y>\n\n"
                       "[link](javascript:alert(1))\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n- [x] done"));
    EXPECT_TRUE(html.contains(QStringLiteral("<strong>bold</strong>")));
    EXPECT_TRUE(html.contains(QStringLiteral("<code>code</code>")));
    EXPECT_TRUE(html.contains(QStringLiteral("<del>gone</del>")));
    EXPECT_TRUE(html.contains(QStringLiteral("<table>")));
    EXPECT_TRUE(html.contains(QStringLiteral("checkbox")));
    // Leaving the closing bracket out of the search also catches a tag that carries attributes.
    EXPECT_FALSE(html.contains(QStringLiteral("<script")));
    EXPECT_FALSE(html.contains(QStringLiteral("<img")));
    EXPECT_FALSE(html.contains(QStringLiteral("javascript:")));
}

TEST(QuizMarkdown, MathKeepsItsBackslashesAndIsSetAsMath)
{
    // The C++ literal doubles each backslash, so the text holds \cdot and \, as written in TeX.
    // Markdown reads a backslash before punctuation as an escape and would reduce \, to a bare
    // comma if it reached the formula first.
    const QString html = quizMarkdownToHtml(QStringLiteral("Cost $O(n^2 \\cdot d)$ and $a\\,b$, not `$x\\,y$`; $$\\frac{1}{\\sqrt{d_k}}$$"));
    EXPECT_TRUE(html.contains(QStringLiteral("O(n<sup>2</sup> · d)"))) << html.toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("a\u2009b"))) << "a thin space, not an escaped comma";
    EXPECT_TRUE(html.contains(QStringLiteral("<code>$x\\,y$</code>"))) << "code keeps its dollars";
    // A fraction is written on one line as (top)/(bottom): the top is 1 and the bottom is the root
    // of d with subscript k.
    EXPECT_TRUE(html.contains(QStringLiteral("(1)/(√d<sub>k</sub>)"))) << html.toStdString();
    EXPECT_FALSE(html.contains(QStringLiteral("vk-math")));
}

TEST(QuizMarkdown, TheLabelLaysOutAtItsWidthAndLoadsNothing)
{
    QuizMarkdownLabel label;
    // The 400 letters contain no space, so the layout also has to deal with a word far longer than
    // the narrow line.
    label.setMarkdown(QStringLiteral("![local](/etc/hosts) and words ") + QString(400, u'x'));
    const int narrow = label.heightForWidth(120);
    const int wide = label.heightForWidth(900);
    EXPECT_GT(narrow, wide);
    EXPECT_GT(wide, 0);
    // The image named by the text resolves to nothing.
    EXPECT_FALSE(label.document()->resource(QTextDocument::ImageResource, QUrl::fromLocalFile("/etc/hosts")).isValid());
}

TEST(QuizFaceRules, ClozeGapsBecomeBlanksOrBoldAnswers)
{
    // Three shapes: a plain gap, a gap with a hint after the second "::", and one without a
    // number. The hint "city" shows up in neither result, and the unnumbered one is not a gap, so
    // its braces stay.
    const QString text = QStringLiteral("{{c1::Paris}} and {{c2::Rome::city}} but {{c::x}}");
    EXPECT_EQ(clozeMarkdown(text, false), QStringLiteral("`___` and `___` but {{c::x}}"));
    EXPECT_EQ(clozeMarkdown(text, true), QStringLiteral("**Paris** and **Rome** but {{c::x}}"));
}

TEST(QuizFaceRules, ChoiceStatesFollowThePickAndTheCorrectIndex)
{
    using S = ChoiceOptionState;
    struct Case
    {
        // Empty means nothing has been picked yet; every option is then neutral, which keeps the
        // correct one hidden.
        std::optional<int> picked;
        // An index that matches no option, such as -1 or 99, leaves the pick wrong and marks
        // nothing as correct.
        qint64 correct;
        QList<S> states;
    };
    for (const Case &c : {Case{std::nullopt, 1, {S::neutral, S::neutral, S::neutral}},
                          Case{1, 1, {S::neutral, S::correct, S::neutral}},
                          Case{2, 1, {S::neutral, S::correct, S::wrong}},
                          Case{0, -1, {S::wrong, S::neutral, S::neutral}},
                          Case{0, 99, {S::wrong, S::neutral, S::neutral}}}) {
        QList<S> got;
        for (int i = 0; i < 3; ++i)
            got << choiceOptionState(i, c.picked, c.correct);
        EXPECT_EQ(got, c.states);
    }
}

TEST(QuizFaceRules, MaskRectanglesReadMissingAndBadNumbersAsNothing)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        const char *name;
        QMap<QString, double> mask;
        QRectF rect;
    };
    // Masks are cut to the unit square. In "past the edge" x runs from 0.8 to 1.3 and is cut at 1,
    // leaving a width of 0.2, while y runs from -0.5 to 0.5 and is cut at 0, leaving a height of
    // 0.5. A missing or non-finite number empties the whole rectangle, origin included.
    for (const Case &c : {Case{"whole", {{"x", 0.1}, {"y", 0.2}, {"w", 0.3}, {"h", 0.4}}, QRectF(0.1, 0.2, 0.3, 0.4)},
                          Case{"no keys", {}, QRectF()},
                          Case{"no height", {{"x", 0.1}, {"y", 0.2}, {"w", 0.3}}, QRectF()},
                          Case{"NaN", {{"x", nan}, {"y", 0.5}, {"w", 0.5}, {"h", inf}}, QRectF()},
                          Case{"past the edge", {{"x", 0.8}, {"y", -0.5}, {"w", 0.5}, {"h", 1.0}}, QRectF(0.8, 0, 0.2, 0.5)},
                          Case{"outside", {{"x", 2}, {"y", 2}, {"w", 1}, {"h", 1}}, QRectF()}}) {
        SCOPED_TRACE(c.name);
        const QRectF r = occlusionMaskRect(c.mask);
        EXPECT_NEAR(r.x(), c.rect.x(), 1e-9);
        EXPECT_NEAR(r.y(), c.rect.y(), 1e-9);
        EXPECT_NEAR(r.width(), c.rect.width(), 1e-9);
        EXPECT_NEAR(r.height(), c.rect.height(), 1e-9);
    }
}

TEST(QuizRatingTables, AreExactlyTheTwoRows)
{
    // Flattens each button to title, colour, key and rating number, so "Forget ff375b 1 0" is key
    // 1 giving rating 0.
    auto row = [](qint64 count) {
        QStringList out;
        for (const RatingButtonSpec &s : ratingButtons(count))
            out << QStringLiteral("%1 %2 %3 %4").arg(s.title, s.colorHex, s.key).arg(int(s.rating));
        return out;
    };
    // Key 2 gives rating 2 here but rating 1 in the row of four: the key is a position, not the
    // rating.
    const QStringList two{"Forget ff375b 1 0", "Remember 199d00 2 2"};
    // Any count tried other than 4, zero and negative ones included, falls back to the two-button
    // row.
    for (qint64 count : {0, 2, 3, 5, -4})
        EXPECT_EQ(row(count), two);
    EXPECT_EQ(row(4), (QStringList{"Again ff375b 1 0", "Hard fb5825 2 1", "Good 199d00 3 2", "Easy 009dff 4 3"}));
    EXPECT_EQ(ratingRowSpacing(4), 8);
    EXPECT_EQ(ratingRowSpacing(2), 10);
}

} // namespace quiz_view_helpers_test
