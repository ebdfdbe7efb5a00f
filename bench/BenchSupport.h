#pragma once

#include <QByteArray>
#include <QFile>
#include <QtGlobal>

#include <algorithm>
#include <cstdint>
#include <vector>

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

// The value at fraction `p` (0..1) of the sorted values, nearest rank; 0
// for none.
inline double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5))];
}

// The upper median; 0 for none.
inline double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// A line of /proc/self/status in bytes ("VmRSS:" now, "VmHWM:" the peak).
inline qint64 memoryLine(const char *name)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(name))
            return line.mid(qstrlen(name)).trimmed().split(' ').value(0).toLongLong() * 1024;
    return 0;
}

// Starts a new peak at the current resident size.
inline void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

} // namespace vesk::bench
