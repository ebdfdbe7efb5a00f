// The scheduler wrapper: stored card in, scheduling result out, with the
// settings' fallbacks.
#include "library/support/Preferences.h"
#include "quiz/QuizScheduler.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QHash>
#include <QTemporaryDir>

#include <cmath>

using namespace vesk;

namespace {

// Fixed and in UTC, so a day from here has exactly 86400 seconds and addDays() meets no clock
// change. The checks in days and seconds below rely on that.
const QDateTime reviewStart(QDate(2025, 3, 1), QTime(9, 0), Qt::UTC);
// Switches fuzz off for tests that expect exact days or times. Tests that leave this argument out
// accept a range or an upper bound instead.
const QuizScheduler::FuzzOptions noFuzz{false, std::nullopt};

// Leaves state, stability, difficulty, counters and lastReviewAt at QuizCard's own defaults, so
// the scheduler sees a card without any review history. It is due at reviewStart and can be
// reviewed at once.
QuizCard newCard()
{
    QuizCard card;
    card.id = QUuid::createUuid();
    card.itemId = QStringLiteral("ITEM");
    card.content = FlashcardContent{QStringLiteral("Q"), QStringLiteral("A")};
    card.dueAt = reviewStart;
    card.createdAt = reviewStart;
    card.updatedAt = reviewStart;
    return card;
}

// What the card service stores after a review: the result plus the review time.
QuizCard stored(QuizCard card, const QuizScheduler::SchedulingResult &r, const QDateTime &now)
{
    // The card is a by-value copy, so a caller has to assign the return value to carry a review
    // forward, as in card = stored(card, *r, now).
    card.state = r.state;
    card.dueAt = r.dueAt;
    card.stability = r.stability;
    card.difficulty = r.difficulty;
    card.elapsedDays = r.elapsedDays;
    card.scheduledDays = r.scheduledDays;
    card.reps = r.reps;
    card.lapses = r.lapses;
    // Must be the same time that schedule() got for r. A learning step is recovered from the last
    // wait, and another time here would distort that wait.
    card.lastReviewAt = now;
    return card;
}

// ---- settings fallbacks ----------------------------------------------------

struct SettingsCase
{
    // Becomes the last part of the test's name, so it must be unique in the table and consist of
    // letters, digits and underscores.
    const char *name;
    // Raw values by settings key, in different types on purpose: numbers, text, even a list.
    QHash<QString, QVariant> stored;
    QuizSettings expected;
};

// Starts from the defaults and lets the caller change single fields, so a row names just what
// differs and stays right when another default changes.
QuizSettings with(std::function<void(QuizSettings &)> change)
{
    QuizSettings s;
    change(s);
    return s;
}

class QuizSettingsTest : public testing::TestWithParam<SettingsCase>
{
};

TEST_P(QuizSettingsTest, FallsBackLikeEveryReader)
{
    const auto &stored = GetParam().stored;
    // QHash::value() returns an invalid QVariant for a missing key, so each key a row leaves out
    // also tests the fallback for an absent setting.
    const QuizSettings s = QuizSettings::fromStored([&](const QString &key) { return stored.value(key); });
    EXPECT_EQ(s, GetParam().expected);
}

const SettingsCase settingsCases[] = {
    {"NothingStored", {}, QuizSettings{}},
    {"StoredValues",
     {{QuizSettings::targetRetentionKey, 0.85}, {QuizSettings::maxIntervalKey, 400},
      {QuizSettings::dailyNewLimitKey, 7}, {QuizSettings::ratingButtonCountKey, 4},
      {QuizSettings::leechThresholdKey, 3}, {QuizSettings::autoSuspendLeechKey, false}},
     QuizSettings{0.85, 400, 7, 4, 3, false}},
    {"TextAsTheSettingsFileKeepsIt",
     {{QuizSettings::targetRetentionKey, QStringLiteral("0.8")}, {QuizSettings::maxIntervalKey, QStringLiteral("30")},
      {QuizSettings::autoSuspendLeechKey, QStringLiteral("false")}},
     with([](QuizSettings &s) { s.targetRetention = 0.8; s.maxInterval = 30; s.autoSuspendLeech = false; })},
    {"ZeroAndNegativeFallBack",
     {{QuizSettings::targetRetentionKey, 0.0}, {QuizSettings::maxIntervalKey, 0},
      {QuizSettings::leechThresholdKey, -2}, {QuizSettings::dailyNewLimitKey, 0}},
     QuizSettings{}},
    {"NegativeRetention", {{QuizSettings::targetRetentionKey, -0.5}}, QuizSettings{}},
    {"NotANumber",
     {{QuizSettings::targetRetentionKey, QStringLiteral("high")}, {QuizSettings::maxIntervalKey, QStringLiteral("x")},
      {QuizSettings::leechThresholdKey, QStringList{QStringLiteral("6")}}},
     QuizSettings{}},
    {"NaNRetention", {{QuizSettings::targetRetentionKey, std::nan("")}}, QuizSettings{}},
    {"RetentionAboveOneIsKept", {{QuizSettings::targetRetentionKey, 1.5}},
     with([](QuizSettings &s) { s.targetRetention = 1.5; })},
    {"MaxIntervalOne", {{QuizSettings::maxIntervalKey, 1}}, with([](QuizSettings &s) { s.maxInterval = 1; })},
    {"FractionalIntegerIsCut", {{QuizSettings::leechThresholdKey, 3.9}},
     with([](QuizSettings &s) { s.leechThreshold = 3; })},
    {"RatingButtonsOtherThanFourAreTwo", {{QuizSettings::ratingButtonCountKey, 3}}, QuizSettings{}},
    {"AutoSuspendUnreadableStaysOn", {{QuizSettings::autoSuspendLeechKey, QStringLiteral("maybe")}}, QuizSettings{}},
};

INSTANTIATE_TEST_SUITE_P(Cases, QuizSettingsTest, testing::ValuesIn(settingsCases),
                         [](const testing::TestParamInfo<SettingsCase> &info) { return info.param.name; });

// The settings file keeps every value as text; the readers see through it.
TEST(QuizSettingsFile, ReadsWhatThePreferencesFileHolds)
{
    // A directory of its own keeps the test away from real settings; it is deleted when dir goes
    // out of scope.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Vesklore.conf"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // leechThreshold holds no number and the daily new limit is absent, so both must come out as
    // defaults. The other four lines are readable and must win over theirs.
    file.write("[General]\n"
               "quizCard_targetRetention=0.82\n"
               "quizCard_maxInterval=120\n"
               "quizCard_ratingButtonCount=4\n"
               "quizCard_leechThreshold=many\n"
               "quizCard_autoSuspendLeech=false\n");
    // Closing flushes the buffered text; Preferences opened earlier could find an empty file.
    file.close();
    Preferences preferences(path);
    QuizSettings expected;
    expected.targetRetention = 0.82;
    expected.maxInterval = 120;
    expected.ratingButtonCount = 4;
    expected.autoSuspendLeech = false;
    EXPECT_EQ(QuizSettings::from(preferences), expected);

    // What the store writes reads back the same way.
    preferences.setValue(QuizSettings::leechThresholdKey, 9);
    preferences.setValue(QuizSettings::autoSuspendLeechKey, true);
    preferences.sync();
    Preferences reopened(path);
    // The other expectations carry over from the first read, so this also proves that writing two
    // keys left 0.82, 120 and 4 as they were.
    expected.leechThreshold = 9;
    expected.autoSuspendLeech = true;
    EXPECT_EQ(QuizSettings::from(reopened), expected);
}

// ---- wrapper rules ---------------------------------------------------------

TEST(QuizScheduler, WithNothingStoredTheDefaultsApply)
{
    // The process's preferences file holds no quiz setting: retention 0.9
    // (Easy on a new card: 16 days, fuzzed within 13 ... 19).
    const auto r = QuizScheduler::schedule(newCard(), ReviewRating::easy, reviewStart);
    // Stops the test before an empty result is dereferenced. The range below also shows which
    // retention was used: 0.8 would give 38 days before fuzz, far outside 13 to 19.
    ASSERT_TRUE(r);
    EXPECT_GE(r->scheduledDays, 13);
    EXPECT_LE(r->scheduledDays, 19);
}

// Again, Hard and Good leave a new card in learning with a wait of less than a day, which is why
// scheduledDays is 0 although dueAt lies ahead. Easy skips the steps and gets whole days at once.
TEST(QuizScheduler, ANewCardLearnsUnlessRatedEasy)
{
    for (ReviewRating rating : {ReviewRating::again, ReviewRating::hard, ReviewRating::good}) {
        const auto r = QuizScheduler::schedule(newCard(), rating, reviewStart, QuizSettings{}, noFuzz);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->state, QuizCardState::learning);
        EXPECT_EQ(r->scheduledDays, 0);
        EXPECT_GT(r->dueAt, reviewStart);
        EXPECT_LT(reviewStart.secsTo(r->dueAt), 86400);
        EXPECT_EQ(r->reps, 1);
    }
    const auto easy = QuizScheduler::schedule(newCard(), ReviewRating::easy, reviewStart, QuizSettings{}, noFuzz);
    ASSERT_TRUE(easy);
    EXPECT_EQ(easy->state, QuizCardState::review);
    EXPECT_GE(easy->scheduledDays, 1);
    EXPECT_EQ(easy->dueAt, reviewStart.addDays(easy->scheduledDays));
}

// The row keeps no learning step. Without recovering it from the last wait,
// a learning card rated Good would restart at step 0 and never graduate.
TEST(QuizScheduler, ALearningCardGraduatesAfterItsSteps)
{
    QuizCard card = newCard();
    QDateTime now = reviewStart;
    std::vector<QuizCardState> states;
    for (int i = 0; i < 2; ++i) {
        const auto r = QuizScheduler::schedule(card, ReviewRating::good, now, QuizSettings{}, noFuzz);
        ASSERT_TRUE(r);
        card = stored(card, *r, now);
        states.push_back(r->state);
        // Each review takes place exactly when the card falls due, so the stored wait equals the
        // learning step that has to be recovered.
        now = r->dueAt;
    }
    EXPECT_EQ(states, (std::vector{QuizCardState::learning, QuizCardState::review}));
    // And the stored values are those of the core with the step carried
    // along ([F]: Good, Good from new = short-term S of 3.173).
    EXPECT_NEAR(card.stability, 3.173 * std::exp(0.51655 * 0.6621), 1e-9);
    // The stability above is 3.173 * e^0.342, about 4.467, which gives 4 whole days at the default
    // retention with fuzz off.
    EXPECT_EQ(card.scheduledDays, 4);
}

// A lapse is counted once, when Again is given: lapses goes from 1 to 2 and stays 2 when Good ends
// the relearning, while reps grows with the second review too.
TEST(QuizScheduler, ARelearningCardReturnsToReviewOnGood)
{
    QuizCard card = newCard();
    card.state = QuizCardState::review;
    card.stability = 10;
    card.difficulty = 5;
    card.lapses = 1;
    card.lastReviewAt = reviewStart.addDays(-10);
    card.dueAt = reviewStart;
    const auto lapse = QuizScheduler::schedule(card, ReviewRating::again, reviewStart, QuizSettings{}, noFuzz);
    ASSERT_TRUE(lapse);
    EXPECT_EQ(lapse->state, QuizCardState::relearning);
    EXPECT_EQ(lapse->lapses, 2);
    card = stored(card, *lapse, reviewStart);
    const auto good = QuizScheduler::schedule(card, ReviewRating::good, lapse->dueAt, QuizSettings{}, noFuzz);
    ASSERT_TRUE(good);
    EXPECT_EQ(good->state, QuizCardState::review);
    EXPECT_EQ(good->lapses, 2);
    EXPECT_EQ(good->reps, card.reps + 1);
}

// The first Good puts the card on the 10-minute step. Hard repeats that step, counted from the
// second review, so the new due time is 600 seconds after the old one.
TEST(QuizScheduler, HardKeepsALearningCardOnItsStep)
{
    QuizCard card = newCard();
    const auto first = QuizScheduler::schedule(card, ReviewRating::good, reviewStart, QuizSettings{}, noFuzz);
    card = stored(card, *first, reviewStart); // on step 2 (10 minutes)
    const auto hard = QuizScheduler::schedule(card, ReviewRating::hard, first->dueAt, QuizSettings{}, noFuzz);
    ASSERT_TRUE(hard);
    EXPECT_EQ(hard->state, QuizCardState::learning);
    EXPECT_EQ(first->dueAt.secsTo(hard->dueAt), 600);
}

// A stability of 200 after a 200-day wait would give long intervals, so the cap of 1 is what
// decides. With fuzz on, the test also proves that fuzz cannot push a result past the cap. Again
// is left out because it sends the card to relearning.
TEST(QuizScheduler, TheMaximumIntervalBoundsEveryResult)
{
    QuizSettings settings;
    settings.maxInterval = 1;
    QuizCard card = newCard();
    card.state = QuizCardState::review;
    card.stability = 200;
    card.difficulty = 3;
    card.lastReviewAt = reviewStart.addDays(-200);
    for (ReviewRating rating : {ReviewRating::hard, ReviewRating::good, ReviewRating::easy}) {
        const auto r = QuizScheduler::schedule(card, rating, reviewStart, settings); // fuzz on, as in the app
        ASSERT_TRUE(r);
        EXPECT_LE(r->scheduledDays, 1);
    }
}

// A lower target accepts more forgetting and so allows a longer wait: 16 days at the default, 38
// at 0.8.
TEST(QuizScheduler, RetentionChangesTheInterval)
{
    QuizSettings low;
    low.targetRetention = 0.8;
    const auto at90 = QuizScheduler::schedule(newCard(), ReviewRating::easy, reviewStart, QuizSettings{}, noFuzz);
    const auto at80 = QuizScheduler::schedule(newCard(), ReviewRating::easy, reviewStart, low, noFuzz);
    EXPECT_EQ(at90->scheduledDays, 16); // [F] as in the anchor table
    EXPECT_EQ(at80->scheduledDays, 38);
}

// The largest qint64 takes the interval cap out of play, and a stability of 1e11 days is some 270
// million years, so the year limit alone has to hold the due date back. The interval must still be
// at least one day.
TEST(QuizScheduler, NoDueDatePassesTheStoredDateRange)
{
    QuizSettings settings;
    settings.maxInterval = std::numeric_limits<qint64>::max();
    QuizCard card = newCard();
    card.state = QuizCardState::review;
    card.stability = 1e11;
    card.difficulty = 1;
    card.lastReviewAt = reviewStart.addDays(-365);
    const auto r = QuizScheduler::schedule(card, ReviewRating::easy, reviewStart, settings, noFuzz);
    ASSERT_TRUE(r);
    EXPECT_LE(r->dueAt.date().year(), 9999);
    EXPECT_GE(r->scheduledDays, 1);
}

// NaN stability, a negative difficulty and a last review three days ahead must not spread into the
// result. The elapsed time is expected as 0, not -3, and the card may not fall due before the
// review.
TEST(QuizScheduler, ABrokenRowStillGivesFiniteValues)
{
    QuizCard card = newCard();
    card.state = QuizCardState::review;
    card.stability = std::nan("");
    card.difficulty = -3;
    card.lastReviewAt = reviewStart.addDays(3); // "after" the review time
    const auto r = QuizScheduler::schedule(card, ReviewRating::good, reviewStart, QuizSettings{}, noFuzz);
    ASSERT_TRUE(r);
    EXPECT_TRUE(std::isfinite(r->stability));
    EXPECT_TRUE(std::isfinite(r->difficulty));
    EXPECT_EQ(r->elapsedDays, 0);
    EXPECT_GE(r->dueAt, reviewStart);
}

} // namespace
