#pragma once

#include <QtGlobal>

#include <cstdint>

namespace vesk::bench {

// True when the test command runs the benchmark as a smoke test.
inline bool smoke()
{
    return qEnvironmentVariableIsSet("VESK_BENCH_SMOKE");
}

// `full` normally, `tiny` in a smoke run.
inline std::int64_t size(std::int64_t full, std::int64_t tiny)
{
    return smoke() ? tiny : full;
}

} // namespace vesk::bench
