#pragma once

#include <QCoro/QCoroTask>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

namespace vesk {

// Cancellation of an indexing pass. Copies share one flag; whoever started
// the pass keeps a copy and calls cancel() (any thread). The pass looks at
// it at each item boundary, so an item in progress, with its write, is
// always finished first.
class IndexCancellation final
{
public:
    IndexCancellation() : m_flag(std::make_shared<std::atomic_bool>(false)) {}

    void cancel() const { m_flag->store(true); }
    [[nodiscard]] bool isCancelled() const { return m_flag->load(); }

private:
    std::shared_ptr<std::atomic_bool> m_flag;
};

// The pause between items of a pass. Injectable so tests decide when a
// pause ends instead of sleeping. A pause may end early when the pass is
// cancelled; the pass then stops at its next item boundary.
using IndexPause = std::function<QCoro::Task<void>(std::chrono::milliseconds, IndexCancellation)>;

// A timer on the calling thread's event loop.
[[nodiscard]] IndexPause timerIndexPause();

} // namespace vesk
