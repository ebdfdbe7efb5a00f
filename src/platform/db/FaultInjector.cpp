#include "platform/db/FaultInjector.h"

#include <atomic>
#include <mutex>

namespace vesk::db {

namespace {

// The armed flag is the only thing read on the hot path; everything else is
// guarded by the mutex and touched only while a fault is armed.
std::atomic<bool> s_armed{false};
std::atomic<bool> s_fired{false};
std::mutex s_mutex;
int s_remaining = 0;
QString s_pathSuffix;

} // namespace

void FaultInjector::failNthStatement(int n, const QString &pathSuffix)
{
    std::lock_guard lock(s_mutex);
    s_remaining = n;
    s_pathSuffix = pathSuffix;
    s_fired.store(false);
    s_armed.store(n > 0);
}

void FaultInjector::clear()
{
    std::lock_guard lock(s_mutex);
    s_armed.store(false);
    s_fired.store(false);
    s_remaining = 0;
    s_pathSuffix.clear();
}

bool FaultInjector::fired()
{
    return s_fired.load();
}

bool FaultInjector::shouldFail(const QString &databasePath)
{
    if (!s_armed.load(std::memory_order_relaxed))
        return false;
    std::lock_guard lock(s_mutex);
    if (!s_armed.load())
        return false;
    if (!s_pathSuffix.isEmpty() && !databasePath.endsWith(s_pathSuffix))
        return false;
    if (--s_remaining > 0)
        return false;
    s_armed.store(false);
    s_fired.store(true);
    return true;
}

} // namespace vesk::db
