/*
 * Turns a stored card and one rating into the card's next scheduling state. schedule() caps the
 * maximum interval so that the new due date stays storable, builds a scheduler from the capped
 * settings, copies the card into the scheduler's own type, runs one review and copies the answer
 * back. The learning step is not stored with the card, so it is worked out from the card's dates
 * before the review. The overloads without settings read the current ones and pass them on.
 */
#include "quiz/QuizScheduler.h"

#include <algorithm>
#include <cmath>

namespace vesk {

namespace {

// The stored date text has a four-digit year, and due-date queries compare
// those texts; no due date may pass the last day that form can hold.
qint64 daysLeftInStoredRange(const QDateTime &now)
{
    static const QDateTime lastStorable(QDate(9999, 12, 31), QTime(0, 0), Qt::UTC);
    // The floor of 1 matters when `now` is on or past the last day: a maximum interval below 1
    // counts as unset in makeScheduler() and would come back as the 36500-day default.
    return std::max<qint64>(1, now.daysTo(lastStorable));
}

qint64 truncatedDays(double days)
{
    // Converting NaN, infinity or a double beyond the range of qint64 is undefined behaviour,
    // hence the zero here and the clamp just inside that range. In between, 3.9 gives 3 and 0.4
    // gives 0.
    if (!std::isfinite(days))
        return 0;
    return qint64(std::clamp(std::trunc(days), -9.0e18, 9.0e18));
}

} // namespace

fsrs::Scheduler QuizScheduler::makeScheduler(const QuizSettings &settings, const FuzzOptions &fuzz)
{
    fsrs::Configuration configuration;
    // A NaN retention fails this comparison too and gets the default.
    configuration.requestedRetention = settings.targetRetention > 0 ? settings.targetRetention
                                                                    : QuizSettings::defaultTargetRetention;
    configuration.maximumInterval = settings.maxInterval >= 1 ? settings.maxInterval
                                                              : QuizSettings::defaultMaxInterval;
    configuration.enableFuzz = fuzz.enabled;
    configuration.fuzzSeed = fuzz.seed;
    return fsrs::Scheduler(configuration);
}

fsrs::Scheduler QuizScheduler::makeScheduler()
{
    return makeScheduler(QuizSettings::current());
}

int QuizScheduler::recoverLearningStep(const QuizCard &card, const fsrs::Configuration &configuration)
{
    if (card.state != QuizCardState::learning && card.state != QuizCardState::relearning)
        return 0;
    if (!card.lastReviewAt || !card.lastReviewAt->isValid() || !card.dueAt.isValid())
        return 0;
    const auto &steps = card.state == QuizCardState::relearning ? configuration.relearningSteps
                                                                : configuration.learningSteps;
    // Dates are stored to the millisecond; allow a second of slack.
    const qint64 waited = card.lastReviewAt->msecsTo(card.dueAt) + 1000;
    int step = 0;
    // The steps count in seconds, the wait in milliseconds. With steps of 1 and 10 minutes, a wait
    // of 10 minutes (601000 with the slack) reaches 600000 and gives step 1; a wait of 6 minutes
    // gives step 0, as does one shorter than the first step.
    for (int i = 0; i < int(steps.size()); ++i) {
        if (qint64(steps[size_t(i)].count()) * 1000 <= waited)
            step = i;
    }
    return step;
}

std::optional<QuizScheduler::SchedulingResult> QuizScheduler::schedule(const QuizCard &card, ReviewRating rating,
                                                                       const QDateTime &now,
                                                                       const QuizSettings &settings,
                                                                       const FuzzOptions &fuzz)
{
    QuizSettings bounded = settings;
    // Works on a copy, so the caller's settings keep their value. Ten days before the last
    // storable day, a maximum of 36500 becomes 10.
    bounded.maxInterval = std::min(settings.maxInterval >= 1 ? settings.maxInterval
                                                            : QuizSettings::defaultMaxInterval,
                                   daysLeftInStoredRange(now));
    fsrs::Scheduler scheduler = makeScheduler(bounded, fuzz);

    fsrs::Card input;
    input.due = card.dueAt;
    input.stability = card.stability;
    input.difficulty = card.difficulty;
    input.elapsedDays = double(card.elapsedDays);
    input.scheduledDays = double(card.scheduledDays);
    // Uses the configuration of the scheduler that runs the review, so the step index refers to
    // the same step list.
    input.learningStep = recoverLearningStep(card, scheduler.configuration());
    input.reps = card.reps;
    input.lapses = card.lapses;
    input.state = static_cast<fsrs::State>(static_cast<int>(card.state));
    input.lastReview = card.lastReviewAt;

    const auto reviewed = scheduler.review(input, static_cast<fsrs::Grade>(ratingNumber(rating)), now);
    if (!reviewed.ok())
        return std::nullopt;
    const fsrs::Card &out = reviewed.value();

    SchedulingResult result;
    result.state = static_cast<QuizCardState>(static_cast<int>(out.state));
    result.dueAt = out.due;
    result.stability = out.stability;
    result.difficulty = out.difficulty;
    result.scheduledDays = truncatedDays(out.scheduledDays);
    result.elapsedDays = truncatedDays(out.elapsedDays);
    result.reps = out.reps;
    result.lapses = out.lapses;
    return result;
}

std::optional<QuizScheduler::SchedulingResult> QuizScheduler::schedule(const QuizCard &card, ReviewRating rating,
                                                                       const QDateTime &now)
{
    return schedule(card, rating, now, QuizSettings::current());
}

} // namespace vesk
