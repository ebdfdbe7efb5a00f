#pragma once

// Goals beside the figures: each benchmark states its goal with the figure
// it measured and the bare baseline measured in the same run, and the
// program ends with one line saying whether every goal was met.
//
// Figures a benchmark leaves in its counters are judged by the reporter
// the entries install: a file declares them once at namespace scope,
//
//   VESK_BENCH_GOAL(ratio("BM_Open", "vs_bare", 1.3, "ours_ms", "bare_ms", "ms"));
//   VESK_BENCH_GOAL(limit("BM_Scroll", "p95_ms", 16, "ms", "a frame at 60 Hz"));
//   VESK_BENCH_GOAL(pair("BM_Insert_Layer", "BM_Insert_RawSQLite", 1.5));
//
// and figures computed outside the benchmark library call compare() or
// check() directly.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include <unistd.h>

namespace vesk::bench {

class Goals
{
public:
    static Goals &shared()
    {
        static Goals goals;
        return goals;
    }

    // "goal <what>: <figure> <unit> against bare <baseline> <unit> = <ratio>x (goal <= <limit>x) met|missed"
    void compare(const std::string &what, double figure, double baseline, const char *unit, double limit)
    {
        const double ratio = baseline > 0 ? figure / baseline : 0;
        const bool met = baseline > 0 && ratio <= limit;
        std::lock_guard lock(m_mutex);
        std::printf("goal %s: %.3f %s against bare %.3f %s = %.2fx (goal <= %.2fx) %s\n", what.c_str(), figure, unit,
                    baseline, unit, ratio, limit, met ? "met" : "missed");
        count(met);
    }

    // A ratio whose two sides are not kept apart (or were printed above).
    void ratio(const std::string &what, double ratio, double limit)
    {
        const bool met = ratio > 0 && ratio <= limit;
        std::lock_guard lock(m_mutex);
        std::printf("goal %s: %.2fx the bare work (goal <= %.2fx) %s\n", what.c_str(), ratio, limit,
                    met ? "met" : "missed");
        count(met);
    }

    // An absolute budget: the bare baseline is the budget itself (a frame,
    // a key press), named in `against`.
    void check(const std::string &what, double figure, double limit, const char *unit,
               const char *against = "the budget")
    {
        const bool met = figure <= limit;
        std::lock_guard lock(m_mutex);
        std::printf("goal %s: %.2f %s against %s %.2f %s = %.2fx (goal <= 1.00x) %s\n", what.c_str(), figure, unit,
                    against, limit, unit, limit > 0 ? figure / limit : 0, met ? "met" : "missed");
        count(met);
    }

    // The program's last line.
    void summary()
    {
        std::lock_guard lock(m_mutex);
        if (m_summarised)
            return;
        m_summarised = true;
        if (m_checked == 0)
            std::printf("goals: none judged in this run\n");
        else if (m_missed == 0)
            std::printf("goals: all %d met\n", m_checked);
        else
            std::printf("goals: %d of %d missed\n", m_missed, m_checked);
        std::fflush(stdout);
    }

private:
    Goals()
    {
        std::atexit([] { shared().summary(); });
    }
    void count(bool met)
    {
        std::fflush(stdout);
        ++m_checked;
        if (!met)
            ++m_missed;
    }
    std::mutex m_mutex;
    int m_checked = 0;
    int m_missed = 0;
    bool m_summarised = false;
};

// A goal over a benchmark's counters (or its time beside another's).
struct Goal
{
    enum class Kind { ratio, limit, pair };
    Kind kind;
    std::string function;  // the benchmark's function name
    std::string counter;   // ratio or limit counter; for pair, the bare benchmark
    double limit;
    std::string figure;    // counter holding our figure (ratio)
    std::string baseline;  // counter holding the bare figure (ratio)
    std::string unit;
    std::string against;   // limit: what the budget is
};

inline Goal ratio(const char *function, const char *ratioCounter, double limit, const char *figure = "",
                  const char *baseline = "", const char *unit = "ms")
{
    return {Goal::Kind::ratio, function, ratioCounter, limit, figure, baseline, unit, {}};
}
inline Goal limit(const char *function, const char *counter, double limit, const char *unit,
                  const char *against = "the budget")
{
    return {Goal::Kind::limit, function, counter, limit, {}, {}, unit, against};
}
// Our benchmark's time per iteration against the bare one's at the same
// arguments.
inline Goal pair(const char *function, const char *bareFunction, double limit)
{
    return {Goal::Kind::pair, function, bareFunction, limit, {}, {}, "ms", {}};
}

inline std::vector<Goal> &declaredGoals()
{
    static std::vector<Goal> goals;
    return goals;
}
inline bool declare(Goal goal)
{
    declaredGoals().push_back(std::move(goal));
    return true;
}

#define VESK_BENCH_GOAL_CAT2(a, b) a##b
#define VESK_BENCH_GOAL_CAT(a, b) VESK_BENCH_GOAL_CAT2(a, b)
#define VESK_BENCH_GOAL(g)                                                                                             \
    [[maybe_unused]] static const bool VESK_BENCH_GOAL_CAT(vesk_bench_goal_, __LINE__) =                               \
        ::vesk::bench::declare(::vesk::bench::g)

// The console table, then each declared goal of each run judged under it.
class GoalReporter : public benchmark::ConsoleReporter
{
public:
    // Colours only on a terminal, so each goal line starts its own line.
    GoalReporter()
        : ConsoleReporter(isatty(fileno(stdout)) ? OO_ColorTabular : OO_Tabular)
    {
    }

    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        GetOutputStream().flush();
        for (const Run &run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred)
                continue;
            const std::string function = run.run_name.function_name;
            const std::string args = run.run_name.args;
            const std::string name = run.benchmark_name();
            const double seconds = run.iterations > 0 ? run.real_accumulated_time / double(run.iterations) : 0;
            m_seconds[function + "/" + args] = seconds;
            for (const Goal &goal : declaredGoals()) {
                // BENCHMARK_CAPTURE names its cases "function/case".
                if (goal.function != function && function.rfind(goal.function + "/", 0) != 0)
                    continue;
                switch (goal.kind) {
                case Goal::Kind::ratio: {
                    const double figure = counter(run, goal.figure), baseline = counter(run, goal.baseline);
                    if (!goal.figure.empty() && !goal.baseline.empty() && baseline > 0)
                        Goals::shared().compare(name + " " + goal.counter, figure, baseline, goal.unit.c_str(),
                                                goal.limit);
                    else
                        Goals::shared().ratio(name + " " + goal.counter, counter(run, goal.counter), goal.limit);
                    break;
                }
                case Goal::Kind::limit:
                    Goals::shared().check(name + " " + goal.counter, counter(run, goal.counter), goal.limit,
                                          goal.unit.c_str(), goal.against.c_str());
                    break;
                case Goal::Kind::pair:
                    m_pending.push_back({goal, name, args, seconds});
                    break;
                }
            }
            // A pair is judged once both sides have run, in either order.
            for (auto it = m_pending.begin(); it != m_pending.end();) {
                const auto bare = m_seconds.find(it->goal.counter + "/" + it->args);
                if (bare == m_seconds.end()) {
                    ++it;
                    continue;
                }
                Goals::shared().compare(it->name + " against " + it->goal.counter, it->seconds * 1e3,
                                        bare->second * 1e3, "ms", it->goal.limit);
                it = m_pending.erase(it);
            }
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        for (const Pending &p : m_pending)
            std::printf("goal %s against %s: the bare benchmark did not run\n", p.name.c_str(),
                        p.goal.counter.c_str());
        m_pending.clear();
    }

private:
    struct Pending
    {
        Goal goal;
        std::string name;
        std::string args;
        double seconds;
    };
    static double counter(const Run &run, const std::string &name)
    {
        const auto it = run.counters.find(name);
        return it == run.counters.end() ? 0 : double(it->second.value);
    }
    std::map<std::string, double> m_seconds;
    std::vector<Pending> m_pending;
};

// The entries' run: the benchmarks through the goal reporter, then the
// summary line.
inline void runWithGoals()
{
    GoalReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::fflush(stdout);
    Goals::shared().summary();
}

} // namespace vesk::bench
