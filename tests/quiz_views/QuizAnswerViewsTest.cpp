// The six answering views: what each shows before and after it is answered,
// with every view's bad input.
#include "QuizCardViewsFixture.h"

#include "ui/VeskStyle.h"
#include "ui/controls/FlowLayout.h"
#include "quiz/views/ChoiceQuizView.h"
#include "quiz/views/ClozeQuizView.h"
#include "quiz/views/FlashcardQuizView.h"
#include "quiz/views/MatchingQuizView.h"
#include "quiz/views/OcclusionQuizView.h"
#include "quiz/views/OrderingQuizView.h"
#include "quiz/views/QuizViewStyles.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>
// After <QTest>: waits that time out fail the test.
#include "support/QtWaits.h"
#include <QToolButton>

#include <cmath>
#include <limits>

namespace quiz_card_views_test {

// --- choice

// Per row: symbol, then fill and border as "none", "green", "red" or "accent".
struct ChoiceRowExpect
{
    const char *symbol;
    const char *fill;
    const char *border;
};

// One row of the choice table. `correct` may lie outside `choices`, and `explanation` keeps "no
// explanation" (nullopt) apart from an empty one, because the two are expected to behave
// differently once submitted.
struct ChoiceCase
{
    std::string name;
    QStringList choices;
    qint64 correct;
    std::optional<QString> explanation;
    // Indices passed to `choose()` in turn before the optional submit, so a later pick replaces an
    // earlier one.
    QList<int> picks;
    bool submit;
    std::vector<ChoiceRowExpect> rows;
    bool submitShown;
    bool explanationShown;
};

// A name other than the three colours, "none" among them, ends up transparent. The table test
// reads alpha 0 as "expect no tint" or "expect no border", so a misspelt name would silently
// weaken a row's check.
QColor namedColor(const char *name)
{
    const QString n = QString::fromLatin1(name);
    if (n == u"green")
        return style::systemGreen();
    if (n == u"red")
        return style::systemRed();
    if (n == u"accent")
        return style::accent();
    return Qt::transparent;
}

using ChoiceViewTable = QuizCardViewsTable<ChoiceCase>;

TEST_P(ChoiceViewTable, ShowsEachRowsSymbolTintAndBorder)
{
    const ChoiceCase &c = GetParam();
    // The view is driven through its methods and is not shown, so no window or event loop is
    // needed here.
    ChoiceQuizView view(ChoiceContent{QStringLiteral("Which?"), c.choices, c.correct, c.explanation});
    for (int pick : c.picks)
        view.choose(pick);
    if (c.submit)
        view.submit();
    // Fatal on mismatch, because the loop below indexes the view's rows by the expected count.
    ASSERT_EQ(view.rows().size(), qsizetype(c.rows.size()));
    for (size_t i = 0; i < c.rows.size(); ++i) {
        SCOPED_TRACE(i);
        const QuizTile::Look &look = view.rows().at(qsizetype(i))->look();
        EXPECT_EQ(look.symbol, QString::fromLatin1(c.rows[i].symbol));
        const QColor fill = namedColor(c.rows[i].fill);
        // With no tint expected only the alpha is compared, since the colour channels of a fully
        // transparent fill do not matter. A tinted row must match the named colour at a tenth of
        // its opacity.
        if (fill.alpha() == 0)
            EXPECT_EQ(look.fill.alpha(), 0);
        else
            EXPECT_EQ(look.fill, withOpacity(fill, 0.1));
        const QColor border = namedColor(c.rows[i].border);
        if (border.alpha() == 0) {
            // An absent border is recognised by its zero width. The colour left in the look is not
            // checked.
            EXPECT_EQ(look.borderWidth, 0);
        } else {
            EXPECT_EQ(look.border, border);
            EXPECT_EQ(look.borderWidth, 1.5);
        }
    }
    // `isHidden()` reports whether the widget itself was hidden. `isVisible()` would be false for
    // both widgets here, as the view is not on screen.
    EXPECT_EQ(!view.submitButton()->isHidden(), c.submitShown);
    EXPECT_EQ(!view.explanationLabel()->isHidden(), c.explanationShown);
    if (c.explanationShown)
        EXPECT_EQ(view.explanationLabel()->text(), *c.explanation);
}

// Shared by the choice tests. Expected rows and picks refer to these by position, so adding or
// reordering entries changes what the cases mean.
const QStringList abc{QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Gamma")};
const std::optional<QString> why = QStringLiteral("Because.");

// In "WrongAnswer" the right index is 1 and the pick is 2: row 1 turns green without a border, and
// only the picked row 2 gets a border, in red. A right index of 7 or -1 matches no row, so the
// pick is red and nothing is green. With no choices, `choose(0)` selects nothing and the submit is
// ignored, which is why the explanation stays hidden.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChoiceViewTable,
    ::testing::Values(
        ChoiceCase{"Unanswered", abc, 1, why, {}, false,
                   {{"circle", "none", "none"}, {"circle", "none", "none"}, {"circle", "none", "none"}}, false, false},
        ChoiceCase{"SubmitBeforeAChoiceDoesNothing", abc, 1, why, {}, true,
                   {{"circle", "none", "none"}, {"circle", "none", "none"}, {"circle", "none", "none"}}, false, false},
        ChoiceCase{"ChosenThenMoved", abc, 1, why, {0, 2}, false,
                   {{"circle", "none", "none"}, {"circle", "none", "none"}, {"circle.inset.filled", "none", "accent"}},
                   true, false},
        ChoiceCase{"RightAnswer", abc, 1, why, {1}, true,
                   {{"circle", "none", "none"}, {"checkmark.circle.fill", "green", "green"}, {"circle", "none", "none"}},
                   false, true},
        ChoiceCase{"WrongAnswer", abc, 1, why, {2}, true,
                   {{"circle", "none", "none"}, {"checkmark.circle.fill", "green", "none"},
                    {"xmark.circle.fill", "red", "red"}},
                   false, true},
        ChoiceCase{"CorrectIndexOutOfRange", abc, 7, why, {0}, true,
                   {{"xmark.circle.fill", "red", "red"}, {"circle", "none", "none"}, {"circle", "none", "none"}}, false,
                   true},
        ChoiceCase{"NegativeCorrectIndex", abc, -1, std::nullopt, {2}, true,
                   {{"circle", "none", "none"}, {"circle", "none", "none"}, {"xmark.circle.fill", "red", "red"}}, false,
                   false},
        ChoiceCase{"NoChoicesCanNeverBeSubmitted", {}, 0, why, {0}, true, {}, false, false},
        ChoiceCase{"EmptyExplanationIsShown", abc, 0, QString(), {0}, true,
                   {{"checkmark.circle.fill", "green", "green"}, {"circle", "none", "none"}, {"circle", "none", "none"}},
                   false, true}),
    CaseName{});

// Goes through real mouse events, unlike the table, to show that the rows and the button are wired
// to the same state and that a click after submitting leaves the selection at 2.
TEST_F(QuizCardViewsFixture, AChoiceIsFinalOnceSubmitted)
{
    ChoiceQuizView view(ChoiceContent{QStringLiteral("Q"), abc, 0, std::nullopt});
    view.resize(400, 300);
    view.show();
    // The clicks are delivered by widget position, so the window has to be laid out and exposed
    // first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QTest::mouseClick(view.rows().at(2), Qt::LeftButton);
    EXPECT_EQ(view.selectedIndex(), 2);
    QTest::mouseClick(view.submitButton(), Qt::LeftButton);
    EXPECT_TRUE(view.isSubmitted());
    QTest::mouseClick(view.rows().at(0), Qt::LeftButton);
    EXPECT_EQ(view.selectedIndex(), 2);
    EXPECT_FALSE(view.submitButton()->isVisible());
}

// --- cloze

struct ClozeParseCase
{
    std::string name;
    QString text;
    QList<ClozeSegment> segments;
};

using T = ClozeSegment::Kind;
using ClozeParseTable = QuizCardViewsTable<ClozeParseCase>;

// Checks the parser by itself, then the widgets built from the same text: one widget per segment,
// in order, a label for text and a gap view for a cloze.
TEST_P(ClozeParseTable, CutsTheTextAtItsGaps)
{
    const ClozeParseCase &c = GetParam();
    EXPECT_EQ(ClozeQuizView::parseSegments(c.text), c.segments);
    ClozeQuizView view(ClozeContent{c.text, std::nullopt}, {}, clozeAccent());
    // Has to hold before the loop, which uses one index for both lists.
    ASSERT_EQ(view.segmentViews().size(), c.segments.size());
    for (int i = 0; i < c.segments.size(); ++i) {
        if (c.segments.at(i).kind == T::text) {
            auto *label = qobject_cast<QLabel *>(view.segmentViews().at(i));
            ASSERT_NE(label, nullptr);
            EXPECT_FALSE(label->wordWrap()); // one item of the flow
            EXPECT_EQ(label->text(), c.segments.at(i).text);
        } else {
            auto *gap = qobject_cast<ClozeGapView *>(view.segmentViews().at(i));
            ASSERT_NE(gap, nullptr);
            // A covered gap shows three full-width question marks whatever its answer is, so the
            // "EmptyAnswer" gap looks like the others and the length of an answer is not given
            // away.
            EXPECT_EQ(gap->shownText(), QStringLiteral("\uFF1F\uFF1F\uFF1F"));
        }
    }
}

// The nested case follows from reading left to right. After `{{c1::` the answer runs to the next
// `::`, giving `{{c2`; then `x` is taken as the gap hint up to the first `}}`, and the leftover
// `}}` becomes text. The emoji case guards the offsets: that character takes two UTF-16 units, so
// counting it as one would cut the string in the wrong place.
INSTANTIATE_TEST_SUITE_P(
    Cases, ClozeParseTable,
    ::testing::Values(
        ClozeParseCase{"WordsGapFullStop",
                       QStringLiteral("The capital of it is {{c1::France}}."),
                       {{T::text, QStringLiteral("The capital of it is "), {}},
                        {T::cloze, QStringLiteral("France"), QStringLiteral("c1")},
                        {T::text, QStringLiteral("."), {}}}},
        ClozeParseCase{"NoGaps", QStringLiteral("Plain text"), {{T::text, QStringLiteral("Plain text"), {}}}},
        ClozeParseCase{"EmptyText", QString(), {}},
        ClozeParseCase{"GapHintIsDropped",
                       QStringLiteral("{{c1::Paris::a city}}"),
                       {{T::cloze, QStringLiteral("Paris"), QStringLiteral("c1")}}},
        ClozeParseCase{"EmptyAnswer", QStringLiteral("{{c2::}}"), {{T::cloze, QString(), QStringLiteral("c2")}}},
        ClozeParseCase{"UnclosedStaysText",
                       QStringLiteral("a {{c1::Paris b"),
                       {{T::text, QStringLiteral("a {{c1::Paris b"), {}}}},
        ClozeParseCase{"IdThatIsNotCDigitsStaysText",
                       QStringLiteral("{{cx::a}}"),
                       {{T::text, QStringLiteral("{{cx::a}}"), {}}}},
        ClozeParseCase{"NestedReadsTheInnerColonsAsAGapHint",
                       QStringLiteral("{{c1::{{c2::x}}}}"),
                       {{T::cloze, QStringLiteral("{{c2"), QStringLiteral("c1")}, {T::text, QStringLiteral("}}"), {}}}},
        ClozeParseCase{"PositionsInUtf16",
                       QStringLiteral("\U0001F600{{c1::\u00E9}}\U0001F600"),
                       {{T::text, QStringLiteral("\U0001F600"), {}},
                        {T::cloze, QStringLiteral("\u00E9"), QStringLiteral("c1")},
                        {T::text, QStringLiteral("\U0001F600"), {}}}}),
    CaseName{});

// `hint` is the hint of the whole card, separate from a gap hint written inside the braces, which
// the parser drops.
struct ClozeHintCase
{
    std::string name;
    QString text;
    std::optional<QString> hint;
    // Gap ids, not positions: one entry uncovers each gap that carries that id.
    QStringList reveals;
    bool hintShown;
    QStringList shown; // per gap, after the reveals
};

using ClozeHintTable = QuizCardViewsTable<ClozeHintCase>;

// The hint rows fit a count of cloze openings set against the distinct ids revealed. `{{c1::a}}
// and {{c1::b}}` has two openings but one id, so the hint stays although both answers show.
// `{{c2::open` yields no gap view but still counts as an opening, so revealing c1 does not remove
// the hint either. An empty hint behaves like none.
TEST_P(ClozeHintTable, RevealsByIdAndKeepsTheHintWhileGapsRemain)
{
    const ClozeHintCase &c = GetParam();
    ClozeQuizView view(ClozeContent{c.text, c.hint}, {}, clozeAccent());
    for (const QString &id : c.reveals)
        view.reveal(id);
    EXPECT_EQ(view.isHintShown(), c.hintShown);
    // The flag and the widget are compared separately, so neither can drift from the other.
    EXPECT_EQ(!view.hintRow()->isHidden(), c.hintShown);
    QStringList shown;
    // Text labels fail the cast and are skipped, which leaves one entry per gap in reading order.
    for (QWidget *w : view.segmentViews())
        if (auto *gap = qobject_cast<ClozeGapView *>(w))
            shown.append(gap->shownText());
    EXPECT_EQ(shown, c.shown);
}

const QString q3 = QStringLiteral("\uFF1F\uFF1F\uFF1F");

INSTANTIATE_TEST_SUITE_P(
    Cases, ClozeHintTable,
    ::testing::Values(
        ClozeHintCase{"NoHint", QStringLiteral("{{c1::a}} {{c2::b}}"), std::nullopt, {}, false, {q3, q3}},
        ClozeHintCase{"EmptyHint", QStringLiteral("{{c1::a}}"), QString(), {}, false, {q3}},
        ClozeHintCase{"HiddenGapsKeepTheHint", QStringLiteral("{{c1::a}} {{c2::b}}"), QStringLiteral("h"),
                      {QStringLiteral("c1")}, true, {QStringLiteral("a"), q3}},
        ClozeHintCase{"LastRevealRemovesIt", QStringLiteral("{{c1::a}} {{c2::b}}"), QStringLiteral("h"),
                      {QStringLiteral("c2"), QStringLiteral("c1")}, false, {QStringLiteral("a"), QStringLiteral("b")}},
        ClozeHintCase{"OneIdTwiceKeepsTheHint", QStringLiteral("{{c1::a}} and {{c1::b}}"), QStringLiteral("h"),
                      {QStringLiteral("c1")}, true, {QStringLiteral("a"), QStringLiteral("b")}},
        ClozeHintCase{"C1IsNotC01", QStringLiteral("{{c1::a}} {{c01::b}}"), QStringLiteral("h"),
                      {QStringLiteral("c1")}, true, {QStringLiteral("a"), q3}},
        ClozeHintCase{"NoGapsNoHint", QStringLiteral("plain"), QStringLiteral("h"), {}, false, {}},
        ClozeHintCase{"MalformedOpeningStillCounts", QStringLiteral("{{c1::a}} {{c2::open"), QStringLiteral("h"),
                      {QStringLiteral("c1")}, true, {QStringLiteral("a")}}),
    CaseName{});

TEST_F(QuizCardViewsFixture, ClozeFlowsItsSegmentsThreeApartAndAClickReveals)
{
    ClozeQuizView view(ClozeContent{QStringLiteral("Capital: {{c1::Paris}} is {{c1::Paris}}."), std::nullopt}, {},
                       clozeAccent());
    // The segment widgets share one parent, and it is that parent's layout which flows them. The
    // cast fails if it is replaced by another kind of layout.
    auto *flow = qobject_cast<FlowLayout *>(view.segmentViews().first()->parentWidget()->layout());
    ASSERT_NE(flow, nullptr);
    EXPECT_EQ(flow->flowSpacing(), 3);
    view.resize(500, 200);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // The text splits into five segments: "Capital: ", gap, " is ", gap, ".". The gaps are
    // therefore at 1 and 3.
    auto *first = qobject_cast<ClozeGapView *>(view.segmentViews().at(1));
    auto *second = qobject_cast<ClozeGapView *>(view.segmentViews().at(3));
    // A gap is at least 60 wide however short its text is.
    EXPECT_GE(first->width(), 46 + 14);
    QTest::mouseClick(first, Qt::LeftButton);
    // Only the first gap was clicked. The second opens because it has the same id, and the
    // revealed set holds that id once.
    EXPECT_TRUE(second->isRevealed());
    EXPECT_EQ(view.revealed(), QSet<QString>{QStringLiteral("c1")});
}

// The run has no spaces to break at and text segments do not wrap, so its natural width is many
// thousands of pixels. If that reached the view's minimum size, the card would be forced as wide.
// The limit of 1000 is loose on purpose, so that it does not depend on the font.
TEST_F(QuizCardViewsFixture, AVeryLongClozeRunDoesNotWidenTheCard)
{
    ClozeQuizView view(ClozeContent{QString(10000, QLatin1Char('x')) + QStringLiteral("{{c1::y}}"), QStringLiteral("h")},
                       {}, clozeAccent());
    EXPECT_LT(view.minimumSizeHint().width(), 1000);
}

// --- matching

struct MatchingCase
{
    std::string name;
    QList<MatchingContent::Pair> pairs;
    // "L<i>" clicks left item i, "R<text>" the first right item with that
    // text that is not matched, "T<ms>" lets time pass.
    QStringList steps;
    // Left indices, which are also the positions in `pairs`. Right items are shuffled, so their
    // positions would not be stable.
    QSet<int> matched;
    bool wrongShown;
    // The left item still selected after the last step. During a wrong flash the selection is
    // kept, so it is 0 at 599 ms and empty at 600 ms.
    std::optional<int> selectedLeft;
    bool complete;
};

using MatchingViewTable = QuizCardViewsTable<MatchingCase>;

TEST_P(MatchingViewTable, MatchesByTextAndFlashesAWrongPair)
{
    const MatchingCase &c = GetParam();
    // A fixed seed makes a failure repeatable. The steps name right items by text, so the cases do
    // not depend on the order this seed gives.
    QRandomGenerator random(7);
    MatchingQuizView view(MatchingContent{c.pairs}, &random);
    view.shuffleIfNeeded();
    for (const QString &step : c.steps) {
        const QString arg = step.mid(1);
        if (step.startsWith(u'L')) {
            view.clickLeft(arg.toInt());
        } else if (step.startsWith(u'R')) {
            int position = -1;
            // Looks for the text among items still at full opacity, since a matched item is
            // dimmed. With two right items reading "same", the second `Rsame` step must land on
            // the one that is left, not on the first again.
            for (int j = 0; j < view.shuffledRight().size(); ++j)
                if (view.shuffledRight().at(j) == arg && view.rightItems().at(j)->look().opacity == 1) {
                    position = j;
                    break;
                }
            // Stops here if the text is absent or already used up, as position -1 must not be
            // clicked.
            ASSERT_GE(position, 0) << step.toStdString();
            view.clickRight(position);
        } else {
            // Moves the fixture's clock forward by that many milliseconds instead of sleeping, so
            // the cases can stand exactly on either side of the 600 ms limit.
            delays.advance(arg.toInt());
        }
    }
    EXPECT_EQ(view.matchedPairs(), c.matched);
    EXPECT_EQ(view.wrongPair().has_value(), c.wrongShown);
    EXPECT_EQ(view.selectedLeft(), c.selectedLeft);
    EXPECT_EQ(view.isComplete(), c.complete);
    EXPECT_EQ(!view.completeLabel()->isHidden(), c.complete);
    for (int i = 0; i < view.leftItems().size(); ++i) {
        const QuizTile::Look &look = view.leftItems().at(i)->look();
        // `wrongPair()` holds the left index first, so only that left item is expected to be red.
        const bool wrong = view.wrongPair() && view.wrongPair()->first == i;
        if (wrong)
            EXPECT_EQ(look.fill, withOpacity(style::systemRed(), 0.15));
        // A matched left item stays in the list, dimmed and with a faint green border, rather than
        // being removed.
        if (c.matched.contains(i)) {
            EXPECT_EQ(look.opacity, 0.5);
            EXPECT_EQ(look.border, withOpacity(style::systemGreen(), 0.3));
        }
    }
}

using Pair = MatchingContent::Pair;
const QList<Pair> twoPairs{{QStringLiteral("a"), QStringLiteral("1")}, {QStringLiteral("b"), QStringLiteral("2")}};

// The two flash cases depend on the first wrong pair's clearing not being cancelled. In the first,
// L0 and R2 fail at 0 ms; L1 at 300 ms is checked against the still selected "2" and matches; the
// clearing at 600 ms leaves that match alone. In the second, R3 at 300 ms is checked against the
// still selected left 0 and fails too, yet the clearing at 600 ms wipes it after only half its own
// time.
INSTANTIATE_TEST_SUITE_P(
    Cases, MatchingViewTable,
    ::testing::Values(
        MatchingCase{"LeftThenRight", twoPairs, {"L0", "R1"}, {0}, false, std::nullopt, false},
        MatchingCase{"RightSideFirst", twoPairs, {"R2", "L1"}, {1}, false, std::nullopt, false},
        MatchingCase{"WrongPairStaysRedAndSelected", twoPairs, {"L0", "R2", "T599"}, {}, true, 0, false},
        MatchingCase{"WrongPairClearsAfterSixTenths", twoPairs, {"L0", "R2", "T600"}, {}, false, std::nullopt, false},
        MatchingCase{"ThirdClickInsideTheFlashChecksAndTheClearingStillRuns", twoPairs,
                     {"L0", "R2", "T300", "L1", "T300"}, {1}, false, std::nullopt, false},
        MatchingCase{"FirstClearingAlsoClearsALaterAttempt",
                     {{QStringLiteral("a"), QStringLiteral("1")}, {QStringLiteral("b"), QStringLiteral("2")},
                      {QStringLiteral("c"), QStringLiteral("3")}},
                     {"L0", "R2", "T300", "R3", "T300"}, {}, false, std::nullopt, false},
        MatchingCase{"AllMatched", twoPairs, {"L0", "R1", "R2", "L1"}, {0, 1}, false, std::nullopt, true},
        MatchingCase{"OnePair", {{QStringLiteral("x"), QStringLiteral("y")}}, {"L0", "Ry"}, {0}, false, std::nullopt,
                     true},
        MatchingCase{"SharedRightTextCompletes",
                     {{QStringLiteral("a"), QStringLiteral("same")}, {QStringLiteral("b"), QStringLiteral("same")}},
                     {"L0", "Rsame", "L1", "Rsame"}, {0, 1}, false, std::nullopt, true},
        MatchingCase{"AMatchedItemIgnoresClicks", twoPairs, {"L0", "R1", "L0"}, {0}, false, std::nullopt, false},
        MatchingCase{"NoPairsNeverCompletes", {}, {}, {}, false, std::nullopt, false}),
    CaseName{});

TEST_F(QuizCardViewsFixture, MatchingShufflesOnceAndKeepsTheOrderWhenShownAgain)
{
    QList<Pair> pairs;
    for (int i = 0; i < 50; ++i)
        pairs.append({QStringLiteral("l%1").arg(i), QStringLiteral("r%1").arg(i)});
    // Two generators with one seed, because a shuffle advances its generator. Sharing one would
    // give the second view a different order.
    QRandomGenerator a(99), b(99);
    MatchingQuizView view(MatchingContent{pairs}, &a);
    MatchingQuizView twin(MatchingContent{pairs}, &b);
    // Showing the view must shuffle by itself; the twin is shuffled by a direct call. Equal
    // results show that both ways use the same shuffle and draw the same numbers.
    view.show();
    twin.shuffleIfNeeded();
    const QStringList first = view.shuffledRight();
    EXPECT_EQ(first, twin.shuffledRight()); // the same seed, the same shuffle
    // Comparing sorted copies shows that the shuffle lost and repeated nothing. Both sides need
    // the sort, because text order puts "r10" before "r2".
    QStringList sorted = first;
    sorted.sort();
    QStringList expected;
    for (const Pair &p : pairs)
        expected.append(p.right);
    expected.sort();
    EXPECT_EQ(sorted, expected);
    EXPECT_NE(first.first(), QStringLiteral("r0") + QString()) << "50 pairs should not stay in order";
    // Hiding and showing again must not reshuffle, or the items would move under a user who comes
    // back to the card.
    view.hide();
    view.show();
    EXPECT_EQ(view.shuffledRight(), first);
    EXPECT_EQ(view.rightItems().size(), 50);
}

TEST_F(QuizCardViewsFixture, AMatchingViewGoneBeforeItsFlashEndsIsNotTouched)
{
    // Held by pointer so that the view can be destroyed in the middle of the test, while its
    // delayed clearing is still waiting.
    auto view = std::make_unique<MatchingQuizView>(MatchingContent{twoPairs});
    view->shuffleIfNeeded();
    view->clickLeft(0);
    // Left 0 belongs to "1", so picking "2" is a wrong pair and starts the flash. The index is
    // looked up because the right side is shuffled.
    view->clickRight(view->shuffledRight().indexOf(QStringLiteral("2")));
    // Makes sure there is a clearing outstanding. Without it the rest of the test would pass
    // without testing anything.
    ASSERT_EQ(delays.pending(), 1u);
    view.reset();
    // Reaches the moment the clearing is due, with the view already gone. It must neither touch
    // the dead view nor remain queued.
    delays.advance(600);
    EXPECT_EQ(delays.pending(), 0u);
}

// --- flashcard

struct FlashcardCase
{
    std::string name;
    QString front;
    QString back;
    int clicks;
    bool flipped;
    QString hint;
};

using FlashcardViewTable = QuizCardViewsTable<FlashcardCase>;

// The card keeps one height for both faces, so turning it does not shift the content around it.
// The height is read once before the first click and again after the last one.
TEST_P(FlashcardViewTable, TurnsAndIsAsTallAsTheTallerFace)
{
    const FlashcardCase &c = GetParam();
    FlashcardQuizView view(FlashcardContent{c.front, c.back}, false, flashcardAccent());
    view.resize(320, 200);
    // The flag chooses the face: false is the front, true the back.
    const int tallest = std::max(view.faceHeight(false, 320), view.faceHeight(true, 320));
    const int before = view.heightForWidth(320);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // Clicks near the top left corner, so the turn must work away from the text in the middle.
    for (int i = 0; i < c.clicks; ++i)
        QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(view.isFlipped(), c.flipped);
    EXPECT_EQ(view.hintText(), c.hint);
    EXPECT_EQ(view.faceOpacity(true), c.flipped ? 1.0 : 0.0);
    // The two angles stay 180 degrees apart: front 0 and back -180 before the turn, front 180 and
    // back 0 after it. One face is therefore turned away whenever the other faces the reader.
    EXPECT_EQ(view.faceAngle(false), c.flipped ? 180.0 : 0.0);
    EXPECT_EQ(view.faceAngle(true), c.flipped ? 0.0 : -180.0);
    EXPECT_EQ(view.heightForWidth(320), before); // turning never resizes it
    // At least as tall, not equal, which leaves the card room for more than the face itself.
    EXPECT_GE(before, tallest);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FlashcardViewTable,
    ::testing::Values(
        FlashcardCase{"Question", QStringLiteral("Q"), QStringLiteral("A"), 0, false, "Tap to reveal answer"},
        FlashcardCase{"OneClickShowsTheAnswer", QStringLiteral("Q"), QStringLiteral("A"), 1, true,
                      "Tap to see question"},
        FlashcardCase{"SecondClickTurnsBack", QStringLiteral("Q"), QStringLiteral("A"), 2, false,
                      "Tap to reveal answer"},
        FlashcardCase{"EmptyFacesStillTurn", QString(), QString(), 1, true, "Tap to see question"},
        FlashcardCase{"HugeAnswer", QStringLiteral("Q"), QString(10000, QLatin1Char('w')), 1, true,
                      "Tap to see question"}),
    CaseName{});

TEST_F(QuizCardViewsFixture, AFlashcardIsAsTallAsItsLongAnswerWhileTheQuestionShows)
{
    // The replace turns 40 single letters into 40 words, 200 characters in all, so the last
    // paragraph has to wrap at a width of 300.
    const QString longAnswer = QStringLiteral("First line.\n\n- one\n- two\n- three\n\nA *long* paragraph ") +
                               QString(40, QLatin1Char('x')).replace(QLatin1Char('x'), QStringLiteral("word "));
    FlashcardQuizView view(FlashcardContent{QStringLiteral("Short?"), longAnswer}, false, flashcardAccent());
    // Confirms that the faces really differ in height; otherwise the swapped comparison below
    // would prove little.
    EXPECT_GT(view.faceHeight(true, 300), view.faceHeight(false, 300));
    // The same height with the long text on either face.
    FlashcardQuizView swapped(FlashcardContent{longAnswer, QStringLiteral("Short?")}, false, flashcardAccent());
    EXPECT_EQ(view.heightForWidth(300), swapped.heightForWidth(300));
    // Markdown is rendered, not shown raw.
    FlashcardQuizView md(FlashcardContent{QStringLiteral("**bold** and `code`"), QStringLiteral("- item")}, false,
                         flashcardAccent());
    EXPECT_EQ(md.frontText(), QStringLiteral("bold and code"));
    // The list marker must have become a list item, so no literal hyphen is left in the text.
    EXPECT_FALSE(md.backText().contains(u'-'));
}

// --- ordering

struct OrderingCase
{
    std::string name;
    QStringList items;
    QStringList arrangeTo; // the order the user brings them into
    bool correct;
    QList<bool> green;     // per row after checking
};

// Brings the view's rows into `target` with the move buttons.
void arrange(OrderingQuizView &view, const QStringList &target)
{
    for (int i = 0; i < target.size(); ++i) {
        // The search starts at `i`, so the rows already placed are left alone and a repeated item
        // finds its next copy instead of the one above.
        int at = int(view.userOrder().indexOf(target.at(i), i));
        ASSERT_GE(at, i);
        while (at > i)
            view.moveUp(at--);
    }
    ASSERT_EQ(view.userOrder(), target);
}

using OrderingViewTable = QuizCardViewsTable<OrderingCase>;

TEST_P(OrderingViewTable, ChecksTheOrderAndColoursEachRow)
{
    const OrderingCase &c = GetParam();
    // Seeded for repeatable runs. The expected results do not depend on the shuffle, since
    // `arrange()` sets the order afterwards.
    QRandomGenerator random(3);
    OrderingQuizView view(OrderingContent{QStringLiteral("Sort these"), c.items}, &random);
    view.shuffleIfNeeded();
    ASSERT_EQ(view.rows().size(), c.items.size());
    // `first()` and `last()` need a non-empty list. With a single item both are the same row,
    // whose two buttons are then disabled.
    if (!view.rows().isEmpty()) {
        EXPECT_FALSE(view.rows().first().up->isEnabled());
        EXPECT_FALSE(view.rows().last().down->isEnabled());
    }
    arrange(view, c.arrangeTo);
    // Rows have the plain control colour until checked. The empty case runs this as well, so
    // `rowBackground(0)` has to cope with there being no row 0.
    EXPECT_EQ(view.rowBackground(0), controlBackground(&view));
    view.checkOrder();
    EXPECT_EQ(view.isCorrect(), c.correct);
    EXPECT_EQ(view.resultLabel()->text(),
              c.correct ? QStringLiteral("Correct!") : QStringLiteral("Not quite. The correct order is shown above."));
    EXPECT_TRUE(view.checkButton()->isHidden());
    // The block with the right order appears only after a wrong answer.
    EXPECT_EQ(!view.correctOrderBlock()->isHidden(), !c.correct);
    for (int i = 0; i < c.green.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(view.rowBackground(i),
                  withOpacity(c.green.at(i) ? style::systemGreen() : style::systemRed(), 0.1));
        // The colour the view reports and the one its tile is given are compared, so the two
        // cannot differ unnoticed.
        EXPECT_EQ(view.rows().at(i).item->look().fill, view.rowBackground(i));
        EXPECT_TRUE(view.rows().at(i).up->isHidden());
    }
    // Moves do nothing once checked.
    const QStringList order = view.userOrder();
    view.moveDown(0);
    EXPECT_EQ(view.userOrder(), order);
}

const QStringList abcd{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")};

// Each row is judged against the item due at its own position: b, a, c, d gives red, red, green,
// green, not red throughout. The repeated "x" case shows that the comparison is by text, so it
// does not matter which copy stands first.
INSTANTIATE_TEST_SUITE_P(
    Cases, OrderingViewTable,
    ::testing::Values(
        OrderingCase{"EmptyListIsCorrect", {}, {}, true, {}},
        OrderingCase{"OneItem", {QStringLiteral("only")}, {QStringLiteral("only")}, true, {true}},
        OrderingCase{"RightOrder", abcd, abcd, true, {true, true, true, true}},
        OrderingCase{"EachRowByItsOwnPosition", abcd,
                     {QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("d")}, false,
                     {false, false, true, true}},
        OrderingCase{"RepeatedItemsAreInterchangeable",
                     {QStringLiteral("x"), QStringLiteral("x"), QStringLiteral("y")},
                     {QStringLiteral("x"), QStringLiteral("x"), QStringLiteral("y")}, true, {true, true, true}}),
    CaseName{});

TEST_F(QuizCardViewsFixture, OrderingShowsTheCorrectOrderAfterAWrongAnswer)
{
    QRandomGenerator random(11);
    QStringList items;
    for (int i = 0; i < 50; ++i)
        items.append(QStringLiteral("step %1").arg(i));
    OrderingQuizView view(OrderingContent{QStringLiteral("Order"), items}, &random);
    view.show();
    // Showing the view has shuffled the rows. The generator is seeded, so this does not fail now
    // and then by chance.
    EXPECT_NE(view.userOrder(), items);
    view.moveUp(0);               // bounds are checked in the actions too
    view.moveDown(49);
    // The two moves above have no neighbour to swap with, so the order is still the shuffled one
    // and the check must fail.
    view.checkOrder();
    EXPECT_FALSE(view.isCorrect());
    // One line per item in the original order, numbered from 1.
    ASSERT_EQ(view.correctOrderLines().size(), 50);
    EXPECT_EQ(view.correctOrderLines().first(), QStringLiteral("1. step 0"));
    EXPECT_EQ(view.correctOrderLines().last(), QStringLiteral("50. step 49"));
}

// --- occlusion

enum class ImageKind { valid, tall, missing, notAnImage, hugeHeader, emptyPath };

// Creates the file for the given kind and returns its path. `missing` returns a path without
// creating anything there, and `emptyPath` returns an empty string. The names are fixed, so a
// second call for a kind overwrites its earlier file.
QString occlusionImage(ImageKind kind)
{
    const QString dir = QDir::homePath();
    switch (kind) {
    case ImageKind::valid: {
        const QString path = dir + QStringLiteral("/occlusion-wide.png");
        QImage image(400, 200, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        image.save(path);
        return path;
    }
    case ImageKind::tall: {
        const QString path = dir + QStringLiteral("/occlusion-tall.png");
        QImage image(200, 800, QImage::Format_RGB32);
        image.fill(Qt::darkBlue);
        image.save(path);
        return path;
    }
    case ImageKind::missing: return dir + QStringLiteral("/no-such-image.png");
    case ImageKind::notAnImage: {
        const QString path = dir + QStringLiteral("/not-an-image.png");
        // Closed and flushed by its destructor on return, so the text is on disk before the view
        // is built. The `.png` ending is there to show that the name alone does not make it an
        // image.
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("this is text, not a picture");
        return path;
    }
    case ImageKind::hugeHeader: {
        // A PNG whose header claims 100000 x 0 pixels.
        const QString path = dir + QStringLiteral("/huge-header.png");
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(Qt::red);
        image.save(path);
        QFile f(path);
        f.open(QIODevice::ReadWrite);
        QByteArray bytes = f.readAll();
        // Width and height as big-endian 32-bit numbers: 00 01 86 A0 is 100000, then zero. The two
        // casts are needed where `char` is signed, because values above 127 would be narrowing in
        // a braced list.
        const char dims[8] = {0, 1, char(0x86), char(0xA0), 0, 0, 0, 0};
        // In a PNG the width starts at byte 16, after the 8-byte signature and the header chunk's
        // 4-byte length and 4-byte type. Eight bytes replace eight, so the file keeps its length.
        bytes.replace(16, 8, QByteArray(dims, 8));
        // Reading moved the position to the end. Without going back, the changed bytes would be
        // appended after the original image.
        f.seek(0);
        f.write(bytes);
        return path;
    }
    case ImageKind::emptyPath: return {};
    }
    return {};
}

// Values are fractions of the shown image, not pixels.
QMap<QString, double> mask(double x, double y, double w, double h)
{
    return {{QStringLiteral("x"), x}, {QStringLiteral("y"), y}, {QStringLiteral("w"), w}, {QStringLiteral("h"), h}};
}

struct OcclusionCase
{
    std::string name;
    ImageKind image;
    QList<QMap<QString, double>> masks;
    QStringList labels;
    // Indices to uncover, in this order. They may go past the last mask.
    QList<int> clicks;
    // Leaving this empty skips the check of the mask texts.
    QStringList maskTexts;
    // The number shown on the mask, counted from 1, with its label.
    QList<QPair<int, QString>> legend;
};

using OcclusionViewTable = QuizCardViewsTable<OcclusionCase>;

TEST_P(OcclusionViewTable, UncoversMasksAndListsTheirLabelsInOrder)
{
    const OcclusionCase &c = GetParam();
    OcclusionQuizView view(OcclusionContent{occlusionImage(c.image), c.masks, c.labels}, {});
    view.resize(600, 400);
    QSignalSpy ready(&view, &OcclusionQuizView::imageReady);
    // The signal is awaited after construction, so loading has to finish from the event loop. It
    // is expected for images that fail to load as well; otherwise those cases would time out here.
    ASSERT_TRUE(ready.wait(5000));
    const bool missing = c.image != ImageKind::valid && c.image != ImageKind::tall;
    EXPECT_EQ(view.isImageMissing(), missing);
    EXPECT_EQ(!view.missingLabel()->isHidden(), missing);
    // Without a usable image there is no image area at all, so callers must check the pointer.
    EXPECT_EQ(view.imageArea() == nullptr, missing);
    for (int i = 0; i < c.maskTexts.size(); ++i)
        EXPECT_EQ(view.maskText(i), c.maskTexts.at(i));
    for (int click : c.clicks) {
        OcclusionImageArea *area = view.imageArea();
        // Goes through a real click where there is a mask to hit. An index beyond the masks, such
        // as 1 and 2 in "ExtraLabelsAreNeverListed", has nothing to click and is passed to
        // `reveal()`, which must ignore it.
        if (area && click < c.masks.size()) {
            const QRectF r = area->maskRect(click).normalized();
            // Checks first that the centre belongs to this mask, so a failing click is not
            // confused with overlapping masks.
            ASSERT_EQ(area->maskAt(r.center()), click);
            QTest::mouseClick(area, Qt::LeftButton, {}, r.center().toPoint());
            EXPECT_EQ(area->maskOpacity(click), 0.0);
        } else {
            view.reveal(click);
        }
    }
    EXPECT_EQ(view.legendEntries(), c.legend);
}

// Set along the diagonal without overlapping (0.05 to 0.25, 0.4 to 0.6, 0.7 to 0.9), so the centre
// of each hits that mask alone.
const QList<QMap<QString, double>> threeMasks{mask(0.05, 0.05, 0.2, 0.2), mask(0.4, 0.4, 0.2, 0.2),
                                               mask(0.7, 0.7, 0.2, 0.2)};

// A legend entry needs an uncovered mask and a non-empty label at the same index. Clicking 2 and
// then 0 still lists 1 before 3, and the numbers keep their gap instead of being closed up to 1
// and 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, OcclusionViewTable,
    ::testing::Values(
        OcclusionCase{"LegendInLabelOrderNotClickOrder", ImageKind::valid, threeMasks,
                      {QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")}, {2, 0},
                      {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")},
                      {{1, QStringLiteral("one")}, {3, QStringLiteral("three")}}},
        OcclusionCase{"ExtraMasksShowTheirNumberAndAreNeverListed", ImageKind::valid, threeMasks,
                      {QStringLiteral("one")}, {0, 1, 2}, {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")},
                      {{1, QStringLiteral("one")}}},
        OcclusionCase{"ExtraLabelsAreNeverListed", ImageKind::valid, {mask(0.1, 0.1, 0.3, 0.3)},
                      {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, {0, 1, 2}, {QStringLiteral("1")},
                      {{1, QStringLiteral("a")}}},
        OcclusionCase{"EmptyLabelIsLeftOut", ImageKind::valid, threeMasks,
                      {QStringLiteral("one"), QString(), QStringLiteral("three")}, {0, 1}, {},
                      {{1, QStringLiteral("one")}}},
        OcclusionCase{"TallImage", ImageKind::tall, threeMasks, {QStringLiteral("x")}, {0}, {},
                      {{1, QStringLiteral("x")}}},
        OcclusionCase{"MissingFile", ImageKind::missing, threeMasks, {QStringLiteral("x")}, {}, {}, {}},
        OcclusionCase{"NotAnImage", ImageKind::notAnImage, threeMasks, {QStringLiteral("x")}, {}, {}, {}},
        OcclusionCase{"HeaderOfAHugeOrZeroHighImage", ImageKind::hugeHeader, threeMasks, {}, {}, {}, {}},
        OcclusionCase{"EmptyPath", ImageKind::emptyPath, {}, {}, {}, {}, {}}),
    CaseName{});

TEST_F(QuizCardViewsFixture, OcclusionFitsTheImageAtMost300HighAndTakesMasksAsGiven)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // An ordinary mask, one with no keys, and one mixing NaN with values above 1.
    QList<QMap<QString, double>> masks{mask(0.5, 0.5, 0.25, 0.25), {}, mask(nan, 2.0, 1.5, nan)};
    OcclusionQuizView view(OcclusionContent{occlusionImage(ImageKind::tall), masks, {}}, {});
    QSignalSpy ready(&view, &OcclusionQuizView::imageReady);
    ASSERT_TRUE(ready.wait(5000));
    OcclusionImageArea *area = view.imageArea();
    ASSERT_NE(area, nullptr);
    // Sized by hand, since the view is not shown and the geometry below needs exactly this width.
    area->resize(600, area->heightForWidth(600));
    // The image is 200 by 800, so filling a width of 600 would take a height of 2400. The limit of
    // 300 applies, which scales the width to 200 * 300 / 800 = 75, placed at the left edge.
    EXPECT_EQ(area->heightForWidth(600), 300);
    EXPECT_EQ(area->imageRect(), QRectF(0, 0, 75, 300));
    // x is 0.5 * 75 = 37.5, y is 0.5 * 300 = 150, and the size is a quarter of 75 by 300.
    EXPECT_EQ(area->maskRect(0), QRectF(37.5, 150, 18.75, 75));
    EXPECT_EQ(area->maskRect(1), QRectF(0, 0, 0, 0)); // no keys: at the corner, no size
    // y is 2.0 * 300 = 600 and the width 1.5 * 75 = 112.5, both outside the image.
    EXPECT_EQ(area->maskRect(2), QRectF(0, 600, 112.5, 0)); // not finite as 0, the rest unclamped
    // This mask has no area to click, so it is uncovered by index.
    view.reveal(1);
    EXPECT_EQ(area->maskOpacity(1), 0.0);
    view.reveal(7); // no such mask
    EXPECT_EQ(view.revealedMasks(), QSet<int>{1});
}

// What the reader sees: a covered mask hides the image beneath it and
// names no label; uncovered, the image shows again.
TEST_F(QuizCardViewsFixture, ACoveredMaskHidesWhatLiesBeneathIt)
{
    OcclusionQuizView view(OcclusionContent{occlusionImage(ImageKind::valid), {mask(0.1, 0.1, 0.5, 0.5)},
                                            {QStringLiteral("nucleus")}},
                           {});
    view.resize(600, 400);
    QSignalSpy ready(&view, &OcclusionQuizView::imageReady);
    ASSERT_TRUE(ready.wait(5000));
    OcclusionImageArea *area = view.imageArea();
    ASSERT_NE(area, nullptr);
    area->resize(600, area->heightForWidth(600));
    const QRectF r = area->maskRect(0).normalized();
    const QPoint inside = (r.topLeft() + QPointF(6, r.height() / 2)).toPoint(); // beside the centred number
    const QImage before = area->grab().toImage();
    // `rgb()` leaves the alpha out, so only the colour channels are compared.
    EXPECT_EQ(before.pixelColor(inside).rgb(), quizSystemBlue().rgb()) << "no image through the cover";
    EXPECT_EQ(view.maskText(0), QStringLiteral("1"));
    view.reveal(0);
    // Waits until the cover is fully gone before the second picture is taken, as a half-faded one
    // would prove nothing.
    QTRY_COMPARE(area->maskOpacity(0), 0.0);
    const QImage after = area->grab().toImage();
    EXPECT_NE(after.pixelColor(inside).rgb(), quizSystemBlue().rgb());
}

} // namespace quiz_card_views_test
