#pragma once

// The six "quizCard_" settings. None has a registered default, so every
// reader goes through here and falls back the same way: an absent key, a
// value of the wrong type, or an out-of-range number reads as the default of
// the settings page.

#include <QString>
#include <QVariant>

#include <functional>

namespace vesk {

class Preferences;

struct QuizSettings
{
    static inline const QString targetRetentionKey = QStringLiteral("quizCard_targetRetention");
    static inline const QString maxIntervalKey = QStringLiteral("quizCard_maxInterval");
    static inline const QString dailyNewLimitKey = QStringLiteral("quizCard_dailyNewLimit");
    static inline const QString ratingButtonCountKey = QStringLiteral("quizCard_ratingButtonCount");
    static inline const QString leechThresholdKey = QStringLiteral("quizCard_leechThreshold");
    static inline const QString autoSuspendLeechKey = QStringLiteral("quizCard_autoSuspendLeech");

    static constexpr double defaultTargetRetention = 0.9;
    static constexpr qint64 defaultMaxInterval = 36500;
    static constexpr qint64 defaultDailyNewLimit = 20;
    static constexpr qint64 defaultRatingButtonCount = 2;
    static constexpr qint64 defaultLeechThreshold = 6;
    static constexpr bool defaultAutoSuspendLeech = true;

    double targetRetention = defaultTargetRetention; // > 0 (0 or less, or absent: 0.9)
    qint64 maxInterval = defaultMaxInterval;         // days, >= 1 (below 1: 36500)
    qint64 dailyNewLimit = defaultDailyNewLimit;
    qint64 ratingButtonCount = defaultRatingButtonCount; // 2 or 4
    qint64 leechThreshold = defaultLeechThreshold;   // >= 1 (below 1: 6)
    bool autoSuspendLeech = defaultAutoSuspendLeech;

    bool operator==(const QuizSettings &) const = default;

    // Returns the stored value of a key, or an invalid QVariant when none.
    using Lookup = std::function<QVariant(const QString &key)>;

    // The settings as read through `lookup`, with the fallbacks applied.
    [[nodiscard]] static QuizSettings fromStored(const Lookup &lookup);

    // The settings as stored in `preferences` now.
    [[nodiscard]] static QuizSettings from(const Preferences &preferences);

    // The settings as stored now in the application's preferences store. Blocks briefly on
    // the settings file; callable from any thread.
    [[nodiscard]] static QuizSettings current();
};

} // namespace vesk
