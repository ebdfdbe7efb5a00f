// The skills tab on the offscreen platform with 200 built-in skills, 100 of
// them added, each needing a program and a value from a keyring that takes
// 5 ms per read (20/10 in a smoke run):
//   sections_ms   the pane created, shown and loaded until its sections are
//                 laid out (target under 150), beside a bare QWidget grid of
//                 the same number of label pairs ("bare_grid_ms");
//   rebuild_ms    the worst main-thread stall of one rebuild after a search
//                 keystroke or a filter change: the change and the turn of
//                 the event loop that lays out and paints it (target under
//                 16); "rebuild_cpu_ms" is the main thread's own processor
//                 time in that stall, which a loaded machine does not stretch;
//   scroll_ms     the worst stall of one scroll step of a page, down the
//                 whole list and back (rows coming into view get items);
//   items         the item widgets made at the end (the rows in view);
//   probe_ms      the needs-setup pass on its worker until its answer is
//                 shown (off the main thread; no target).
#include "BenchGoals.h"
#include "BenchSupport.h"

#include "VeskAI/KeychainService.h"
#include "VeskAI/SecretStore.h"
#include "VeskAgent/skills/SkillPaths.h"
#include "settings/views/SkillCatalogGrid.h"
#include "settings/views/SkillManagementView.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <ctime>

using namespace vesk;

namespace {

class SlowStore final : public ai::SecretStore
{
public:
    ai::SecretReadResult read(const QString &) override
    {
        QThread::msleep(5);
        return {};
    }
    ai::SecretStatus write(const QString &, const QByteArray &) override { return ai::SecretStatus::Ok; }
    ai::SecretStatus remove(const QString &) override { return ai::SecretStatus::Ok; }
};

void writeSkill(const QString &folder, const QString &name, const QString &version)
{
    QDir().mkpath(folder);
    QFile md(folder + "/SKILL.md");
    md.open(QIODevice::WriteOnly);
    md.write(("---\nname: " + name + "\ndescription: Skill number " + name + " for the benchmark\n---\nBody\n").toUtf8());
    QFile json(folder + "/skill.json");
    json.open(QIODevice::WriteOnly);
    json.write(("{\"version\": \"" + version +
                "\", \"icon\": {\"type\": \"symbol\", \"value\": \"globe\"}, \"requires\": {\"bins\": [{\"name\": \"sh\", "
                "\"searchPaths\": [\"/bin/sh\"]}], \"env\": [{\"name\": \"TOKEN\"}]}}")
                   .toUtf8());
}

double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

struct Stall
{
    double wall = 0;
    double cpu = 0;
};

// The longest block of the main thread: a change with the turn of the
// event loop after it, or the turn after that (anything left over).
template<typename Change> Stall measure(Change &&change)
{
    QElapsedTimer wall;
    wall.start();
    double cpu = threadCpuMs();
    change();
    QApplication::processEvents();
    Stall worst{wall.nsecsElapsed() / 1e6, threadCpuMs() - cpu};
    wall.restart();
    cpu = threadCpuMs();
    QApplication::processEvents();
    worst.wall = std::max(worst.wall, wall.nsecsElapsed() / 1e6);
    worst.cpu = std::max(worst.cpu, threadCpuMs() - cpu);
    return worst;
}

void BM_SkillsPage(benchmark::State &state)
{
    const int catalogue = int(bench::size(200, 20));
    const int installed = int(bench::size(100, 10));
    QTemporaryDir dir;
    const QString builtIn = dir.path() + "/builtin";
    const QString user = dir.path() + "/skills";
    for (int i = 0; i < catalogue; ++i) {
        const QString name = QStringLiteral("skill-%1").arg(i, 3, 10, QLatin1Char('0'));
        writeSkill(builtIn + "/" + name, name, "1.0");
        if (i < installed)
            writeSkill(user + "/" + name, name, i % 2 ? "1.0" : "0.9");
    }
    agent::SkillPaths::setUserSkillsDirectory(user);
    ai::KeychainService::setStore(std::make_shared<SlowStore>());

    std::vector<double> sections, bare, rebuilds, rebuildCpu, probes, scrolls;
    int made = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        auto page = std::make_unique<SkillManagementView>(nullptr, builtIn);
        page->resize(900, 700);
        QSignalSpy probed(&page->model(), &SkillsPageModel::setupChanged);
        page->show();
        page->appear();
        QApplication::processEvents();
        sections.push_back(t.nsecsElapsed() / 1e6);
        QElapsedTimer p;
        p.start();
        if (probed.isEmpty())
            probed.wait(60000);
        probes.push_back(p.nsecsElapsed() / 1e6 + sections.back());

        Stall worst;
        const auto note = [&worst](const char *what, const QString &which, Stall stall) {
            worst.wall = std::max(worst.wall, stall.wall);
            worst.cpu = std::max(worst.cpu, stall.cpu);
            if (qEnvironmentVariableIsSet("VESK_BENCH_TRACE"))
                qInfo("%s %s: %.1f ms (cpu %.1f)", what, qPrintable(which), stall.wall, stall.cpu);
        };
        const QStringList queries{"s", "sk", "skill-0", "skill-01", "", "1", ""};
        for (const QString &query : queries)
            note("search", query, measure([&] { page->model().setSearchText(query); }));
        for (auto filter : skills_page::allFilters())
            note("filter", skills_page::toRawValue(filter), measure([&] { page->model().setFilter(filter); }));
        rebuilds.push_back(worst.wall);
        rebuildCpu.push_back(worst.cpu);

        page->model().setFilter(skills_page::SkillListFilter::all);
        QApplication::processEvents();
        QScrollBar *bar = page->scrollArea()->verticalScrollBar();
        const int step = std::max(1, bar->pageStep());
        double worstStep = 0;
        for (int value = step; value < bar->maximum() + step; value += step)
            worstStep = std::max(worstStep, measure([&] { bar->setValue(std::min(value, bar->maximum())); }).wall);
        for (int value = bar->maximum() - step; value > -step; value -= step)
            worstStep = std::max(worstStep, measure([&] { bar->setValue(std::max(value, 0)); }).wall);
        scrolls.push_back(worstStep);
        made = page->grid()->madeItemCount();
        page.reset();

        QElapsedTimer b;
        b.start();
        QWidget grid;
        grid.resize(900, 700);
        auto *layout = new QGridLayout(&grid);
        for (int i = 0; i < catalogue; ++i) {
            auto *cell = new QWidget(&grid);
            auto *column = new QVBoxLayout(cell);
            column->addWidget(new QLabel(QStringLiteral("Skill %1").arg(i), cell));
            column->addWidget(new QLabel(QStringLiteral("Skill number %1 for the benchmark").arg(i), cell));
            layout->addWidget(cell, i / 2, i % 2);
        }
        grid.show();
        QApplication::processEvents();
        bare.push_back(b.nsecsElapsed() / 1e6);
    }
    state.counters["sections_ms"] = bench::median(sections);
    state.counters["bare_grid_ms"] = bench::median(bare);
    state.counters["rebuild_ms"] = bench::median(rebuilds);
    state.counters["rebuild_cpu_ms"] = bench::median(rebuildCpu);
    state.counters["probe_ms"] = bench::median(probes);
    state.counters["scroll_ms"] = bench::median(scrolls);
    state.counters["items"] = made;
    ai::KeychainService::setStore(nullptr);
    agent::SkillPaths::setUserSkillsDirectory({});
}

} // namespace

BENCHMARK(BM_SkillsPage)->Iterations(3)->Unit(benchmark::kMillisecond);

// The goals judged beside the figures.
VESK_BENCH_GOAL(limit("BM_SkillsPage", "sections_ms", 150, "ms", "the pane's budget"));
VESK_BENCH_GOAL(limit("BM_SkillsPage", "rebuild_ms", 16, "ms", "a frame at 60 Hz"));
