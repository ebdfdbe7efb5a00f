// The FSRS-5 scheduler against values of the published algorithm.
//
// Sources of the expected values (fuzz off, default weights):
//  [F]  the FSRS-5 formulas as given in the open-spaced-repetition "The
//       Algorithm" page (FSRS-5 section) and implemented by py-fsrs 4.x/5.x,
//       computed independently by tests/quiz/fsrs5_reference.py.
//  [T]  the same numbers printed by ts-fsrs 4.7.1 (FSRS-5, 19 weights,
//       enable_short_term, fuzz off), which agree with [F] to 8 decimals.
//  [S]  sequences use the py-fsrs learning steps (1 and 10 minutes) and
//       relearning step (10 minutes), each review at the card's due time;
//       values from [F] only (ts-fsrs 4 has no learning steps).
#include "quiz/FsrsScheduler.h"

#include <gtest/gtest.h>


#include <cmath>
#include <vector>

using namespace vesk::fsrs;

namespace {

// A fixed UTC start keeps each day at exactly 86400 seconds, so no daylight-saving change can
// shift the waits compared below.
const QDateTime t0(QDate(2025, 1, 1), QTime(0, 0), Qt::UTC);

// Fuzz is off so that intervals can be compared to the exact second. The retention goes in
// unchecked, which lets a later test pass 0 and see the scheduler refuse it.
Scheduler exactScheduler(double retention)
{
    Configuration configuration;
    configuration.requestedRetention = retention;
    configuration.enableFuzz = false;
    return Scheduler(configuration);
}

// What both rating helpers return, so that one test body can check learning steps and day-long
// intervals alike. The wait is in seconds because a learning step can be as short as 60.
struct Outcome
{
    Card card;
    qint64 waitSeconds = 0; // from the last review to the next due time
};

// Rates a new card with each grade in turn, each review at the due time.
Outcome rateInSequence(double retention, const std::vector<Grade> &grades)
{
    // One scheduler serves the whole sequence, and the card returned by one review is the input of
    // the next, so stability, difficulty and step build up from rating to rating.
    Scheduler scheduler = exactScheduler(retention);
    Card card;
    card.due = t0;
    QDateTime now = t0;
    for (Grade g : grades) {
        auto result = scheduler.review(card, g, now);
        // EXPECT and not ASSERT, because GoogleTest's ASSERT macros work only in functions that
        // return void.
        EXPECT_TRUE(result.ok());
        card = result.value();
        // Moving the clock to the due time makes the spacing depend on the retention. A sequence
        // at 0.8 waits longer between long-term reviews than one at 0.9 and so ends with a
        // different stability.
        now = card.due;
    }
    // The sequence needs at least one grade, since the wait is counted from the last review that a
    // rating sets. Rows with an empty sequence go to rateReviewCard instead.
    return {card, card.lastReview->secsTo(card.due)};
}

// A review card: stability 10, difficulty 5, two lapses, last seen at t0.
Outcome rateReviewCard(double retention, int daysLater, Grade grade)
{
    // The card was due 10 days after t0, so daysLater 10 is a review on time and 30 is one that
    // comes 20 days late. The state is written by hand to keep the result independent of the
    // learning steps.
    Scheduler scheduler = exactScheduler(retention);
    Card card;
    card.state = State::Review;
    card.stability = 10;
    card.difficulty = 5;
    card.reps = 5;
    card.lapses = 2;
    card.lastReview = t0;
    card.due = t0.addDays(10);
    card.scheduledDays = 10;
    const QDateTime now = t0.addDays(daysLater);
    auto result = scheduler.review(card, grade, now);
    EXPECT_TRUE(result.ok());
    // The wait counts from the moment of this review, not from t0, so a late review does not add
    // its delay to the interval.
    return {result.value(), now.secsTo(result.value().due)};
}

// A row describes one of two set-ups, chosen by whether sequence is empty. Rows with a sequence
// still fill reviewAfterDays and reviewGrade, with 0 and Again, but these are not read.
struct Anchor
{
    const char *name;
    double retention;
    std::vector<Grade> sequence; // from a new card; empty: the review card below
    int reviewAfterDays;         // for the review card
    Grade reviewGrade;
    double stability;
    double difficulty;
    State state;
    qint64 waitSeconds;
    const char *source;
};

class FsrsAnchorTest : public testing::TestWithParam<Anchor>
{
};

// Runs one row through the matching helper and compares memory state, card state and wait. The
// row's source goes into the trace, so a failure names where the expected number comes from.
TEST_P(FsrsAnchorTest, MatchesThePublishedAlgorithm)
{
    const Anchor &a = GetParam();
    SCOPED_TRACE(a.source);
    const Outcome out = a.sequence.empty() ? rateReviewCard(a.retention, a.reviewAfterDays, a.reviewGrade)
                                           : rateInSequence(a.retention, a.sequence);
    // The tolerance is relative above a stability of 1 and absolute below it: 182.16586 may be off
    // by about 0.00018, while 0.40255 may be off by 0.000001. Difficulty stays within 1 to 10, so
    // a plain absolute limit is enough there.
    EXPECT_NEAR(out.card.stability, a.stability, 1e-6 * std::max(1.0, a.stability));
    EXPECT_NEAR(out.card.difficulty, a.difficulty, 1e-6);
    EXPECT_EQ(out.card.state, a.state);
    EXPECT_EQ(out.waitSeconds, a.waitSeconds);
}

// Seconds in a day, typed as qint64 to match waitSeconds, so that a row can state its interval as
// a number of days.
constexpr qint64 Day = 86400;
using G = Grade;

const Anchor anchors[] = {
    // First rating of a new card: S0 = w[G-1], D0 = w4 - e^(w5 (G-1)) + 1.
    {"R90_FirstAgain", 0.9, {G::Again}, 0, G::Again, 0.40255, 7.1949, State::Learning, 60, "[F][T] S0(1)=w0, D0(1)=w4; step 1 min"},
    {"R90_FirstHard", 0.9, {G::Hard}, 0, G::Again, 1.18385, 6.4883052685, State::Learning, 330, "[F][T] S0(2)=w1; mean of steps 1 and 10 min"},
    {"R90_FirstGood", 0.9, {G::Good}, 0, G::Again, 3.173, 5.2824344223, State::Learning, 600, "[F][T] S0(3)=w2; second step 10 min"},
    {"R90_FirstEasy", 0.9, {G::Easy}, 0, G::Again, 15.69105, 3.2245015894, State::Review, 16 * Day, "[F][T] S0(4)=w3; I(0.9,S)=round(S)=16"},
    {"R80_FirstAgain", 0.8, {G::Again}, 0, G::Again, 0.40255, 7.1949, State::Learning, 60, "[F][T]"},
    {"R80_FirstHard", 0.8, {G::Hard}, 0, G::Again, 1.18385, 6.4883052685, State::Learning, 330, "[F][T]"},
    {"R80_FirstGood", 0.8, {G::Good}, 0, G::Again, 3.173, 5.2824344223, State::Learning, 600, "[F][T]"},
    {"R80_FirstEasy", 0.8, {G::Easy}, 0, G::Again, 15.69105, 3.2245015894, State::Review, 38 * Day, "[F][T] I(0.8,15.69105)=round(37.63)=38"},

    // Sequences from a new card, each review at its due time.
    {"R90_AgainGoodGoodEasy", 0.9, {G::Again, G::Good, G::Good, G::Easy}, 0, G::Again, 6.5901055877, 6.6813933438, State::Review, 7 * Day, "[F][S] two same-day short-term steps, graduation, then long-term recall"},
    {"R90_GoodGoodGoodGood", 0.9, {G::Good, G::Good, G::Good, G::Good}, 0, G::Again, 43.7250940622, 5.2541653865, State::Review, 44 * Day, "[F][S]"},
    {"R80_AgainGoodGoodEasy", 0.8, {G::Again, G::Good, G::Good, G::Easy}, 0, G::Again, 11.1409850772, 6.6813933438, State::Review, 27 * Day, "[F][S]"},
    {"R80_GoodGoodGoodGood", 0.8, {G::Good, G::Good, G::Good, G::Good}, 0, G::Again, 140.5130471421, 5.2541653865, State::Review, 337 * Day, "[F][S]"},

    // A review card (S 10, D 5) rated after 10 and 30 days.
    {"R90_Review10dAgain", 0.9, {}, 10, G::Again, 2.1076962577, 6.6070351073, State::Relearning, 600, "[F][T] S'f; relearning step 10 min"},
    {"R90_Review10dHard", 0.9, {}, 10, G::Hard, 15.3139121143, 5.7994339073, State::Review, 15 * Day, "[F][T] S'r with w15"},
    {"R90_Review10dGood", 0.9, {}, 10, G::Good, 32.9542639925, 4.9918327073, State::Review, 33 * Day, "[F][T]"},
    {"R90_Review10dEasy", 0.9, {}, 10, G::Easy, 78.6286584846, 4.1842315073, State::Review, 79 * Day, "[F][T] S'r with w16"},
    {"R90_Review30dAgain", 0.9, {}, 30, G::Again, 2.8560845942, 6.6070351073, State::Relearning, 600, "[F][T]"},
    {"R90_Review30dHard", 0.9, {}, 30, G::Hard, 23.3307902234, 5.7994339073, State::Review, 23 * Day, "[F][T]"},
    {"R90_Review30dGood", 0.9, {}, 30, G::Good, 67.5844070125, 4.9918327073, State::Review, 68 * Day, "[F][T]"},
    {"R90_Review30dEasy", 0.9, {}, 30, G::Easy, 182.1658600860, 4.1842315073, State::Review, 182 * Day, "[F][T]"},
    {"R80_Review10dAgain", 0.8, {}, 10, G::Again, 2.1076962577, 6.6070351073, State::Relearning, 600, "[F][T]"},
    {"R80_Review10dHard", 0.8, {}, 10, G::Hard, 15.3139121143, 5.7994339073, State::Review, 37 * Day, "[F][T]"},
    {"R80_Review10dGood", 0.8, {}, 10, G::Good, 32.9542639925, 4.9918327073, State::Review, 79 * Day, "[F][T]"},
    {"R80_Review10dEasy", 0.8, {}, 10, G::Easy, 78.6286584846, 4.1842315073, State::Review, 189 * Day, "[F][T]"},
    {"R80_Review30dAgain", 0.8, {}, 30, G::Again, 2.8560845942, 6.6070351073, State::Relearning, 600, "[F][T]"},
    {"R80_Review30dHard", 0.8, {}, 30, G::Hard, 23.3307902234, 5.7994339073, State::Review, 56 * Day, "[F][T]"},
    {"R80_Review30dGood", 0.8, {}, 30, G::Good, 67.5844070125, 4.9918327073, State::Review, 162 * Day, "[F][T]"},
    {"R80_Review30dEasy", 0.8, {}, 30, G::Easy, 182.1658600860, 4.1842315073, State::Review, 437 * Day, "[F][T]"},
};

// The name of each row becomes part of the test's name, so it must be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Fsrs5, FsrsAnchorTest, testing::ValuesIn(anchors),
                         [](const testing::TestParamInfo<Anchor> &info) { return info.param.name; });

// The card starts with 5 reviews and 2 lapses. Again raises both counters by one, to 6 and 3,
// while Hard on the same card leaves the lapses at 2.
TEST(FsrsScheduler, AReviewAgainCountsALapse)
{
    const Outcome out = rateReviewCard(0.9, 10, Grade::Again);
    EXPECT_EQ(out.card.lapses, 3);
    EXPECT_EQ(out.card.reps, 6);
    EXPECT_EQ(rateReviewCard(0.9, 10, Grade::Hard).card.lapses, 2);
}

TEST(FsrsScheduler, FuzzStaysInItsBandAndRepeatsWithTheSameSeed)
{
    Configuration configuration;
    // enableFuzz is left at its default, unlike in exactScheduler. The last expectation of this
    // test depends on that default being on.
    configuration.fuzzSeed = 42;
    Card card;
    card.state = State::Review;
    card.stability = 30;
    card.difficulty = 5;
    card.lastReview = t0;
    const QDateTime now = t0.addDays(30);
    std::vector<qint64> first;
    for (int run = 0; run < 2; ++run) {
        // A new scheduler for each run makes both start from the seed; the second run must then
        // repeat the first, draw by draw.
        Scheduler scheduler(configuration);
        std::vector<qint64> days;
        // The result is not stored back in card, so all 50 reviews start from the same memory
        // state and any spread in the days comes from the fuzz.
        for (int i = 0; i < 50; ++i)
            days.push_back(qint64(scheduler.review(card, Grade::Good, now).value().scheduledDays));
        if (run == 0)
            first = days;
        else
            EXPECT_EQ(days, first);
    }
    // Good after 30 days of S 30 gives 90 days exact ([F]); the band there is
    // 90 +- (1 + 0.15*4.5 + 0.1*13 + 0.05*70) = 90 +- 6.475, so 84 ... 96.
    const qint64 exact = exactScheduler(0.9).review(card, Grade::Good, now).value().scheduledDays;
    EXPECT_EQ(exact, 90);
    // Without this check a scheduler that ignored the fuzz would pass, because the exact 90 lies
    // inside the band and also repeats in both runs.
    bool varied = false;
    for (qint64 d : first) {
        EXPECT_GE(d, 84);
        EXPECT_LE(d, 96);
        varied = varied || d != exact;
    }
    EXPECT_TRUE(varied);
}

// A stability of 500 asks for an interval far beyond the limit of 3 days. The pass with fuzz
// checks that the random part cannot push the result over the limit either.
TEST(FsrsScheduler, NoIntervalPassesTheMaximum)
{
    for (bool fuzz : {false, true}) {
        Configuration configuration;
        configuration.maximumInterval = 3;
        configuration.enableFuzz = fuzz;
        Scheduler scheduler(configuration);
        Card card;
        card.state = State::Review;
        card.stability = 500;
        card.difficulty = 2;
        card.lastReview = t0;
        const auto out = scheduler.review(card, Grade::Easy, t0.addDays(400)).value();
        EXPECT_LE(out.scheduledDays, 3);
        // The due date is checked as well as scheduledDays, because the two are separate values on
        // the card and both must respect the limit.
        EXPECT_LE(t0.addDays(400).daysTo(out.due), 3);
    }
}

struct BadMemoryCase
{
    const char *name;
    double stability;
    double difficulty;
    int lastReviewOffsetDays; // relative to now; positive: after now
};

class FsrsBadMemoryTest : public testing::TestWithParam<BadMemoryCase>
{
};

// Tries each broken memory state with 4 grades and 3 card states, 12 reviews per row. The
// scheduler must accept such a card and return usable numbers instead of an error.
TEST_P(FsrsBadMemoryTest, GivesFiniteValues)
{
    const BadMemoryCase &c = GetParam();
    const QDateTime now = t0.addDays(40);
    for (Grade g : {Grade::Again, Grade::Hard, Grade::Good, Grade::Easy}) {
        for (State s : {State::Learning, State::Review, State::Relearning}) {
            Card card;
            card.state = s;
            card.stability = c.stability;
            card.difficulty = c.difficulty;
            card.lastReview = now.addDays(c.lastReviewOffsetDays);
            card.due = now;
            auto result = exactScheduler(0.9).review(card, g, now);
            // ASSERT stops the test here, since value() below is meaningful only after a
            // successful review.
            ASSERT_TRUE(result.ok());
            const Card &out = result.value();
            EXPECT_TRUE(std::isfinite(out.stability) && out.stability > 0);
            // A NaN difficulty fails this range check too, because comparisons with NaN are false,
            // so no separate finiteness test is needed.
            EXPECT_TRUE(out.difficulty >= 1 && out.difficulty <= 10);
            // For the row whose last review lies 7 days ahead, a plain subtraction would give -7
            // elapsed days.
            EXPECT_GE(out.elapsedDays, 0);
            EXPECT_GE(out.due, now);
        }
    }
}

// Each row spoils one value and keeps the others ordinary (stability 10, difficulty 5, last review
// 3 days ago), so a failure points to the value that caused it.
const BadMemoryCase badMemory[] = {
    {"NaNStability", std::nan(""), 5, -3},
    {"NegativeStability", -4, 5, -3},
    {"ZeroStability", 0, 5, -3},
    {"InfiniteStability", INFINITY, 5, -3},
    {"NaNDifficulty", 10, std::nan(""), -3},
    {"DifficultyOutOfRange", 10, 42, -3},
    {"ReviewBeforeTheLastReview", 10, 5, 7},
};

INSTANTIATE_TEST_SUITE_P(Rows, FsrsBadMemoryTest, testing::ValuesIn(badMemory),
                         [](const testing::TestParamInfo<BadMemoryCase> &info) { return info.param.name; });

// A NaN weight, a retention of 0 and an invalid review time must each give a failed result. This
// differs from bad card data, which is repaired, because no sensible schedule can be computed from
// these inputs.
TEST(FsrsScheduler, ABadConfigurationIsRefused)
{
    Configuration configuration;
    configuration.weights[8] = std::nan("");
    EXPECT_FALSE(Scheduler(configuration).review(Card{}, Grade::Good, t0).ok());
    EXPECT_FALSE(exactScheduler(0).review(Card{}, Grade::Good, t0).ok());
    EXPECT_FALSE(exactScheduler(0.9).review(Card{}, Grade::Good, QDateTime()).ok());
}

} // namespace
