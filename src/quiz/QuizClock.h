#pragma once

#include <QDateTime>

#include <functional>

namespace vesk {

// Where the quiz code takes "now" from; tests pass a fixed or stepped clock.
using QuizClock = std::function<QDateTime()>;

// The system clock in UTC.
[[nodiscard]] inline QuizClock systemQuizClock()
{
    return [] { return QDateTime::currentDateTimeUtc(); };
}

} // namespace vesk
