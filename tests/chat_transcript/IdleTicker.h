#pragma once

// A reveal ticker that never fires: a reveal moves only when the test or
// benchmark ticks it. Shared by the transcript tests and benchmarks.

#include "chat/StreamRevealController.h"

namespace vesk::test {

class IdleTicker final : public StreamRevealController::FrameTicker
{
public:
    void start(std::function<void()>) override { m_running = true; }
    void stop() override { m_running = false; }
    [[nodiscard]] bool isRunning() const override { return m_running; }

private:
    bool m_running = false;
};

} // namespace vesk::test
