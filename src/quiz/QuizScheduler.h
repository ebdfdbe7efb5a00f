#pragma once

#include "quiz/FsrsScheduler.h"
#include "quiz/QuizCard.h"
#include "quiz/QuizSettings.h"

#include <QDateTime>

#include <optional>

namespace vesk {

// The user's answer to one review; the scheduler grade and the review log's
// rating are the position plus one.
enum class ReviewRating { again = 0, hard = 1, good = 2, easy = 3 };

[[nodiscard]] inline int ratingNumber(ReviewRating rating) { return int(rating) + 1; }

// How the scheduler's fuzz runs. The application keeps the default (on,
// seeded by the system); tests switch it off or seed it.
struct QuizFuzzOptions
{
    bool enabled = true;
    std::optional<quint64> seed;
};

// One review of a stored card through the FSRS-5 scheduler. Stateless; each
// call builds its own scheduler, so it may run on any thread at once.
class QuizScheduler final
{
public:
    struct SchedulingResult
    {
        QuizCardState state = QuizCardState::newCard;
        QDateTime dueAt;
        double stability = 0;
        double difficulty = 0;
        qint64 scheduledDays = 0; // 0 for a step within the same day
        qint64 elapsedDays = 0;
        qint64 reps = 0;
        qint64 lapses = 0;
        bool operator==(const SchedulingResult &) const = default;
    };

    using FuzzOptions = QuizFuzzOptions;

    // A scheduler for the given settings: their retention and maximum
    // interval, the default weights, learning steps 1 and 10 minutes,
    // relearning step 10 minutes.
    [[nodiscard]] static fsrs::Scheduler makeScheduler(const QuizSettings &settings,
                                                       const QuizFuzzOptions &fuzz = QuizFuzzOptions());
    // The same with the settings as stored now.
    [[nodiscard]] static fsrs::Scheduler makeScheduler();

    // The card's next state after `rating` at `now`; nothing when the
    // scheduler refuses. Writes nothing.
    [[nodiscard]] static std::optional<SchedulingResult> schedule(const QuizCard &card, ReviewRating rating,
                                                                  const QDateTime &now,
                                                                  const QuizSettings &settings,
                                                                  const QuizFuzzOptions &fuzz = QuizFuzzOptions());
    [[nodiscard]] static std::optional<SchedulingResult> schedule(const QuizCard &card, ReviewRating rating,
                                                                  const QDateTime &now);

    // Where a learning or relearning card stands within its steps. The row
    // keeps no step, but the last wait it was given (due minus last review)
    // names it: the last step no longer than that wait.
    [[nodiscard]] static int recoverLearningStep(const QuizCard &card, const fsrs::Configuration &configuration);
};

} // namespace vesk
