#pragma once

// Small pure pieces of an answer's activity: the seconds its thinking took,
// the look of the streaming cursor's dots at each step, and the plain text
// read aloud for a Markdown answer. Any thread.

#include <QList>
#include <QString>

#include <array>

namespace vesk {

namespace thinking {

// Seconds shown for thinking that was already over when it appeared: one
// per ten characters (grapheme clusters), at least 1.
[[nodiscard]] qint64 estimatedSeconds(const QString &thinking);
// Whole seconds (truncated) between start and end, at least 1.
[[nodiscard]] qint64 elapsedSeconds(double startSeconds, double endSeconds);

} // namespace thinking

namespace cursor {

// The 3 × 3 dots: eight outer dots form a ring that a bright head runs
// round clockwise, one position per step; the centre dot pulses apart.
inline constexpr int kDotCount = 9;
inline constexpr int kCentreDot = 4;
inline constexpr int kStepsPerTurn = 8;
inline constexpr int kStepMilliseconds = 125;

struct DotLook
{
    double opacity = 0;
    double scale = 0;
    double glowOpacity = 0;
    double glowRadius = 0;
    bool operator==(const DotLook &) const = default;
};

// Ring position of a dot (index = row × 3 + column), or -1 for the centre.
[[nodiscard]] int ringPosition(int dot);
// Brightness of an outer dot at a step: 1, 0.5, 0.2 for the head and its
// two followers, else 0 (the centre is always 0).
[[nodiscard]] double brightness(int dot, qint64 step);
// The centre dot's look follows its pulse instead.
[[nodiscard]] DotLook look(int dot, qint64 step);
[[nodiscard]] DotLook centreLook(bool pulse);
// Every dot's look at each of the eight steps of a turn (row = step).
[[nodiscard]] QList<std::array<DotLook, kDotCount>> lookTable();

} // namespace cursor

// The Markdown of a turn as plain text to speak: referenced documents,
// quiz elements, code blocks and spans dropped, links as their text,
// strong marks and heading marks removed, rules emptied, runs of blank
// lines shortened, trimmed.
[[nodiscard]] QString speechText(const QString &markdown);

} // namespace vesk
