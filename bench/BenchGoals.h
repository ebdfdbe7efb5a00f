#pragma once

// Goals beside the figures: each benchmark states its goal with the figure
// it measured, and the program ends with one line saying whether every
// goal was met.

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

namespace vesk::bench {

class Goals
{
public:
    static Goals &shared()
    {
        static Goals goals;
        return goals;
    }
    // "goal <what>: <figure> <unit> (goal <= <limit> <unit>) met|missed"
    void check(const std::string &what, double figure, double limit, const char *unit)
    {
        const bool met = figure <= limit;
        std::lock_guard lock(m_mutex);
        std::printf("goal %s: %.2f %s (goal <= %.2f %s) %s\n", what.c_str(), figure, unit, limit, unit,
                    met ? "met" : "missed");
        std::fflush(stdout);
        ++m_checked;
        if (!met)
            ++m_missed;
    }

private:
    Goals()
    {
        std::atexit([] {
            Goals &g = shared();
            if (g.m_checked == 0)
                return;
            if (g.m_missed == 0)
                std::printf("goals: all %d met\n", g.m_checked);
            else
                std::printf("goals: %d of %d missed\n", g.m_missed, g.m_checked);
        });
    }
    std::mutex m_mutex;
    int m_checked = 0;
    int m_missed = 0;
};

} // namespace vesk::bench
