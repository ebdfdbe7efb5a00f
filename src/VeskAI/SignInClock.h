#pragma once

#include "platform/net/CancellationToken.h"

#include <QCoro/QCoroTask>

#include <QDateTime>
#include <QPointer>

#include <chrono>

namespace vesk::ai {

// The time source of the device-code polling: the present moment and a
// wait. Tests put in a clock whose waits pass at once and move its time.
class SignInClock
{
public:
    virtual ~SignInClock() = default;
    [[nodiscard]] virtual QDateTime now() const = 0;
    // Waits on the calling thread's event loop; false when the token was
    // cancelled before the time passed.
    [[nodiscard]] virtual QCoro::Task<bool> sleep(std::chrono::milliseconds duration,
                                                  QPointer<net::CancellationToken> cancellation) = 0;

    // The wall clock and timer waits.
    [[nodiscard]] static SignInClock &system();
};

} // namespace vesk::ai
