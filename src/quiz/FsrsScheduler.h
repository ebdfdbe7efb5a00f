#pragma once

// FSRS-5 spaced-repetition scheduler (the published algorithm with its 19
// default weights). Pure computation: no settings, no storage.
//
// States and moves (one review with grade G at time `now`):
//   New         -> S0(G), D0(G); then as Learning at step 0.
//   Learning    -> Again: step 0. Hard: same step (a step-0 card waits the
//                  mean of the first two steps, or 1.5 x the only step).
//                  Good: next step, or Review after the last. Easy: Review.
//   Review      -> Again: Relearning at step 0 (one more lapse); else Review.
//   Relearning  -> as Learning, over the relearning steps.
// A card reviewed less than one whole day after its last review gets the
// short-term stability S * e^(w17 * (G - 3 + w18)); otherwise the long-term
// recall / forget formulas with the retrievability after the elapsed whole
// days. Review intervals are I = S / FACTOR * (r^(1/DECAY) - 1) rounded, at
// least 1 day, at most the maximum interval, then fuzzed when enabled.
//
// A card whose stored stability or difficulty is not a usable number starts
// again from the first-rating values, so no NaN ever leaves the scheduler.
// A `now` earlier than the last review counts as zero elapsed days.

#include "platform/core/Error.h"
#include "platform/core/Result.h"

#include <QDateTime>

#include <array>
#include <chrono>
#include <optional>
#include <random>
#include <vector>

namespace vesk::fsrs {

enum class State { New = 0, Learning = 1, Review = 2, Relearning = 3 };
enum class Grade { Again = 1, Hard = 2, Good = 3, Easy = 4 };

using Weights = std::array<double, 19>;

// The published FSRS-5 defaults.
inline constexpr Weights DefaultWeights = {
    0.40255, 1.18385, 3.173,  15.69105, 7.1949, 0.5345, 1.4604, 0.0046, 1.54575, 0.1192,
    1.01925, 1.9395,  0.11,   0.29605,  2.2698, 0.2315, 2.9898, 0.51655, 0.6621,
};

inline constexpr double Decay = -0.5;
inline constexpr double Factor = 19.0 / 81.0; // 0.9^(1/Decay) - 1, so R(S, S) = 0.9

struct Card
{
    QDateTime due;
    double stability = 0;
    double difficulty = 0;
    double elapsedDays = 0;   // whole days between the last two reviews
    double scheduledDays = 0; // length of the interval just scheduled, in days (fractions for steps)
    int learningStep = 0;     // position within the (re)learning steps
    qint64 reps = 0;
    qint64 lapses = 0;
    State state = State::New;
    std::optional<QDateTime> lastReview;
};

struct Configuration
{
    Weights weights = DefaultWeights;
    double requestedRetention = 0.9;
    qint64 maximumInterval = 36500; // days
    bool enableFuzz = true;
    // Seeds the fuzz; empty: seeded from the system's random source.
    std::optional<quint64> fuzzSeed;
    std::vector<std::chrono::seconds> learningSteps{std::chrono::minutes(1), std::chrono::minutes(10)};
    std::vector<std::chrono::seconds> relearningSteps{std::chrono::minutes(10)};
};

class SchedulerError final : public VeskError
{
public:
    using VeskError::VeskError;
};

class Scheduler final
{
public:
    explicit Scheduler(Configuration configuration = {});

    [[nodiscard]] const Configuration &configuration() const { return m_configuration; }

    // The card after one review. Fails only for an unusable configuration
    // (weights or retention that are not finite numbers) or a missing `now`.
    // Not thread-safe (the fuzz generator is per scheduler); make one per use.
    [[nodiscard]] Result<Card, SchedulerError> review(const Card &card, Grade grade, const QDateTime &now);

    // The formulas, for callers and tests that need one step of them.
    [[nodiscard]] double initialStability(Grade grade) const;
    [[nodiscard]] double initialDifficulty(Grade grade) const;
    [[nodiscard]] double nextDifficulty(double difficulty, Grade grade) const;
    [[nodiscard]] double retrievability(double elapsedDays, double stability) const;
    [[nodiscard]] double shortTermStability(double stability, Grade grade) const;
    [[nodiscard]] double recallStability(double difficulty, double stability, double retrievability,
                                         Grade grade) const;
    [[nodiscard]] double forgetStability(double difficulty, double stability, double retrievability) const;
    // Whole days, 1 ... maximum interval, before fuzz.
    [[nodiscard]] qint64 nextInterval(double stability) const;
    [[nodiscard]] qint64 fuzzedInterval(qint64 days);

private:
    [[nodiscard]] double w(int i) const { return m_configuration.weights[size_t(i)]; }

    Configuration m_configuration;
    std::mt19937_64 m_random;
};

} // namespace vesk::fsrs
