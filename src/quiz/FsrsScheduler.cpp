/*
 * Turns one rating of a card into its next memory values and due date. review() checks its input,
 * updates stability and difficulty with the weight formulas, then walks the learning steps to pick
 * either a wait in seconds or a number of whole days. The formula methods read nothing but the
 * configuration, while fuzzedInterval() also advances the random generator, so its results depend
 * on the calls before it. Stability must be clamped before an interval is derived from it, and
 * review() keeps that order.
 */
#include "quiz/FsrsScheduler.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vesk::fsrs {

namespace {

constexpr double MinStability = 0.01;
// Far beyond any real memory; only keeps an overflowing value finite.
constexpr double MaxStability = 1e12;
constexpr qint64 MsecsPerDay = 86'400'000;

double clampDifficulty(double d) { return std::clamp(d, 1.0, 10.0); }

// Holds stability within the two limits, so later divisions and negative powers never meet zero.
double clampStability(double s)
{
    // NaN compares false with both limits and would pass through std::clamp unchanged, so it is
    // caught first.
    if (std::isnan(s))
        return MinStability;
    return std::clamp(s, MinStability, MaxStability);
}

int gradeValue(Grade g) { return static_cast<int>(g); }

// The interval fuzz of the published schedulers: a band that widens with the
// interval, 15% of the part between 2.5 and 7 days, 10% up to 20 days, 5%
// beyond, plus one day.
struct FuzzRange { double start; double end; double factor; };
// The ranges adjoin, so an interval collects a share from each range it reaches into. The last one
// is open-ended.
constexpr FuzzRange FuzzRanges[] = {
    {2.5, 7.0, 0.15},
    {7.0, 20.0, 0.10},
    {20.0, std::numeric_limits<double>::infinity(), 0.05},
};

} // namespace

Scheduler::Scheduler(Configuration configuration)
    : m_configuration(std::move(configuration))
{
    if (m_configuration.fuzzSeed) {
        m_random.seed(*m_configuration.fuzzSeed);
    } else {
        std::random_device device;
        // One draw of the device gives 32 bits; two of them fill the 64-bit seed.
        m_random.seed((quint64(device()) << 32) ^ device());
    }
    // A limit below 1 would put the upper bound of the clamp in nextInterval() under its lower
    // bound, which std::clamp does not allow.
    m_configuration.maximumInterval = std::max<qint64>(1, m_configuration.maximumInterval);
}

double Scheduler::initialStability(Grade grade) const
{
    // The first four weights are the starting stabilities for Again to Easy: Good has value 3 and
    // reads w(2), 3.173 days by default. The floor of 0.1 covers tiny or negative custom weights.
    return std::max(w(gradeValue(grade) - 1), 0.1);
}

double Scheduler::initialDifficulty(Grade grade) const
{
    // For Again the exponent is 0, so the result is w(4) itself. With the default weights Good
    // gives 7.1949 - e^1.069 + 1, about 5.28, and Easy about 3.22.
    return clampDifficulty(w(4) - std::exp(w(5) * (gradeValue(grade) - 1)) + 1);
}

double Scheduler::nextDifficulty(double difficulty, Grade grade) const
{
    // Good leaves difficulty alone, Again and Hard raise it, Easy lowers it. Again at difficulty 5
    // with the default weights: delta 2.92, damped to 5 + 2.92 * 5 / 9 = 6.62, then pulled
    // slightly towards the Easy start value, giving about 6.61. At difficulty 10 the damping
    // factor is 0.
    const double delta = -w(6) * (gradeValue(grade) - 3);
    const double damped = difficulty + delta * (10.0 - difficulty) / 9.0; // linear damping
    const double reverted = w(7) * initialDifficulty(Grade::Easy) + (1 - w(7)) * damped; // mean reversion
    return clampDifficulty(reverted);
}

double Scheduler::retrievability(double elapsedDays, double stability) const
{
    // With elapsed time equal to the stability the base is 100/81, and its power of -0.5 is 0.9.
    // The stability must be above 0; review() passes a clamped one.
    return std::pow(1 + Factor * std::max(0.0, elapsedDays) / stability, Decay);
}

double Scheduler::shortTermStability(double stability, Grade grade) const
{
    // With the default weights Again multiplies stability by about 0.50, Hard by 0.84 and Good by
    // 1.41.
    return stability * std::exp(w(17) * (gradeValue(grade) - 3 + w(18)));
}

double Scheduler::recallStability(double difficulty, double stability, double r, Grade grade) const
{
    const double hardPenalty = grade == Grade::Hard ? w(15) : 1.0;
    const double easyBonus = grade == Grade::Easy ? w(16) : 1.0;
    // The growth term is zero at r = 1 and rises as recall gets less likely, so a late success
    // gains more than an early one. The factor 11 - difficulty runs from 10 for the easiest card
    // to 1 for the hardest.
    return stability
        * (1 + std::exp(w(8)) * (11 - difficulty) * std::pow(stability, -w(9))
                   * (std::exp((1 - r) * w(10)) - 1) * hardPenalty * easyBonus);
}

double Scheduler::forgetStability(double difficulty, double stability, double r) const
{
    const double longTerm = w(11) * std::pow(difficulty, -w(12)) * (std::pow(stability + 1, w(13)) - 1)
        * std::exp((1 - r) * w(14));
    // With short-term steps a lapse may not leave the card more stable than
    // the same-day steps would.
    const double shortTerm = stability / std::exp(w(17) * w(18));
    // The cap is applied last and so wins over the lower limit. With the default weights it is
    // stability / 1.41: a lapse at stability 10 leaves at most about 7.1.
    return std::min(std::max(longTerm, MinStability), shortTerm);
}

qint64 Scheduler::nextInterval(double stability) const
{
    const double r = m_configuration.requestedRetention;
    // At a retention of 0.9 the two factors cancel and the interval is the rounded stability: 5.6
    // gives 6 days. At 0.8 the same card gets 5.6 * 2.4, so 13 days.
    const double raw = stability / Factor * (std::pow(r, 1.0 / Decay) - 1);
    const double maxDays = double(m_configuration.maximumInterval);
    if (std::isnan(raw))
        return 1;
    // The clamp works on the double because converting an out-of-range double to an integer is
    // undefined. An infinite value becomes the maximum interval.
    const double days = std::clamp(std::round(raw), 1.0, maxDays);
    return qint64(days);
}

qint64 Scheduler::fuzzedInterval(qint64 days)
{
    // Intervals of one or two days stay exact, and the generator is not advanced for them.
    if (double(days) < 2.5)
        return days;
    // For 10 days: 1 + 0.15 * 4.5 + 0.10 * 3 = 1.975, so the pick lies between 8 and 12 days.
    double delta = 1.0;
    for (const FuzzRange &range : FuzzRanges)
        delta += range.factor * std::max(std::min(double(days), range.end) - range.start, 0.0);
    qint64 minDays = std::max<qint64>(2, qint64(std::llround(double(days) - delta)));
    const qint64 maxDays = std::min<qint64>(qint64(std::llround(double(days) + delta)),
                                            m_configuration.maximumInterval);
    // The distribution needs its lower bound not above its upper one. A caller passing 100 days
    // under a maximum of 10 would otherwise give 93 and 10; now both are 10.
    minDays = std::min(minDays, maxDays);
    std::uniform_int_distribution<qint64> pick(minDays, maxDays);
    return pick(m_random);
}

Result<Card, SchedulerError> Scheduler::review(const Card &card, Grade grade, const QDateTime &now)
{
    const int g = gradeValue(grade);
    // An enum can hold a value outside its names, and the grade serves as a weight index below, so
    // this test has to come first.
    if (g < 1 || g > 4)
        return SchedulerError(QStringLiteral("Unknown grade %1").arg(g));
    if (!now.isValid())
        return SchedulerError(QStringLiteral("The review time is not a valid date"));
    for (double weight : m_configuration.weights) {
        if (!std::isfinite(weight))
            return SchedulerError(QStringLiteral("The scheduler weights are not finite numbers"));
    }
    const double retention = m_configuration.requestedRetention;
    // The sign needs its own test: nextInterval() raises the retention to the power -2, which
    // would treat -0.9 just like 0.9.
    if (!std::isfinite(retention) || retention <= 0)
        return SchedulerError(QStringLiteral("The requested retention must be a positive number"));

    Card next = card;

    // Whole days since the last review; a review "before" the last one counts as 0.
    double elapsed = 0;
    if (card.lastReview && card.lastReview->isValid()) {
        const qint64 ms = card.lastReview->msecsTo(now);
        // The integer division drops the unfinished day, so 47 hours count as 1.
        elapsed = ms > 0 ? double(ms / MsecsPerDay) : 0.0;
    }

    // A finite difficulty outside 1 to 10 is still usable, since it is clamped below.
    const bool usableMemory = std::isfinite(card.stability) && card.stability > 0
        && std::isfinite(card.difficulty);
    // This restarts the memory values alone. The card's state still decides the steps below, so a
    // damaged Review card stays on the Review path.
    if (card.state == State::New || !usableMemory) {
        next.stability = initialStability(grade);
        next.difficulty = initialDifficulty(grade);
    } else {
        const double d = clampDifficulty(card.difficulty);
        const double s = clampStability(card.stability);
        if (elapsed < 1) {
            next.stability = shortTermStability(s, grade);
        } else {
            // Both formulas work from the values before this review; the new difficulty is stored
            // after them and affects the next review.
            const double r = retrievability(elapsed, s);
            next.stability = grade == Grade::Again ? forgetStability(d, s, r) : recallStability(d, s, r, grade);
        }
        next.difficulty = nextDifficulty(d, grade);
    }
    // Extreme weights can overflow the formulas to infinity or NaN, so the results are bounded
    // before the interval is computed.
    next.stability = clampStability(next.stability);
    next.difficulty = clampDifficulty(next.difficulty);

    // The interval: either a same-day step or whole days.
    std::optional<std::chrono::seconds> stepWait;
    qint64 days = 0;
    // Reads next.stability, so it may run only after the clamp above.
    auto graduate = [&] {
        next.state = State::Review;
        next.learningStep = 0;
        days = nextInterval(next.stability);
    };

    switch (card.state) {
    case State::New:
    case State::Learning:
    case State::Relearning: {
        const auto &steps = card.state == State::Relearning ? m_configuration.relearningSteps
                                                            : m_configuration.learningSteps;
        const int count = int(steps.size());
        const int step = card.state == State::New ? 0 : std::max(0, card.learningStep);
        next.state = card.state == State::New ? State::Learning : card.state;
        // A stored step can lie past the end when the list has become shorter. Such a card
        // graduates unless rated Again, which restarts it at the first step. With no steps at all,
        // Again graduates too.
        if (count == 0 || (step >= count && grade != Grade::Again)) {
            graduate();
            break;
        }
        switch (grade) {
        case Grade::Again:
            next.learningStep = 0;
            stepWait = steps[0];
            break;
        case Grade::Hard:
            next.learningStep = step;
            // The default learning steps of 1 and 10 minutes give 330 seconds here; the single
            // 10-minute relearning step gives 900.
            if (step == 0 && count == 1)
                stepWait = std::chrono::seconds(std::llround(steps[0].count() * 1.5));
            else if (step == 0)
                stepWait = std::chrono::seconds(std::llround((steps[0].count() + steps[1].count()) / 2.0));
            else
                stepWait = steps[size_t(step)];
            break;
        case Grade::Good:
            // With two steps, Good moves a new card to step 1 and the next Good graduates it.
            if (step + 1 >= count) {
                graduate();
            } else {
                next.learningStep = step + 1;
                stepWait = steps[size_t(step + 1)];
            }
            break;
        case Grade::Easy:
            graduate();
            break;
        }
        break;
    }
    case State::Review:
        if (grade == Grade::Again) {
            next.lapses = card.lapses + 1;
            // Without relearning steps a lapsed card stays in Review and gets whole days from its
            // reduced stability.
            if (m_configuration.relearningSteps.empty()) {
                days = nextInterval(next.stability);
            } else {
                next.state = State::Relearning;
                next.learningStep = 0;
                stepWait = m_configuration.relearningSteps.front();
            }
        } else {
            days = nextInterval(next.stability);
        }
        break;
    }

    if (stepWait) {
        next.due = now.addSecs(stepWait->count());
        next.scheduledDays = double(stepWait->count()) / 86400.0;
    } else {
        // Step waits are never fuzzed. This comes after the maximum was applied, which is why
        // fuzzedInterval() applies it again.
        if (m_configuration.enableFuzz && next.state == State::Review)
            days = fuzzedInterval(days);
        next.due = now.addMSecs(days * MsecsPerDay);
        next.scheduledDays = double(days);
    }
    next.elapsedDays = elapsed;
    next.reps = card.reps + 1;
    next.lastReview = now;
    return next;
}

} // namespace vesk::fsrs
