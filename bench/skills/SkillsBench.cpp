// The two skill loaders against Qt's own listing and reading of the same
// files, side by side. The chat loads the agent's skills on every message
// and the program resolver on every lookup, so the walk's overhead over the
// bare file work (front matter, manifest decoding, ignore rules, real
// paths) is what these pairs show, each side timed in turn (figures
// "ours_ms", "bare_ms" and "vs_bare", the median of the pairs' ratios):
//   - SkillLoader::loadSkills over 200 skills three folders deep, with an
//     ignore file on every level, against a recursive listing that reads
//     the same ignore files and SKILL.md files (target: within 2x);
//   - BuiltInSkillLoader::load over 200 skill folders against a listing
//     that reads each SKILL.md and skill.json (target: within 1.5x).
#include "BenchGoals.h"
#include "BenchSupport.h"

#include "VeskAgent/skills/BuiltInSkillLoader.h"
#include "VeskAgent/skills/SkillLoader.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

using namespace vesk::agent;

namespace {

const int kSkills = int(vesk::bench::size(200, 8));

void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(path.left(path.lastIndexOf(QLatin1Char('/'))));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
}

QByteArray skillFile(int index)
{
    QByteArray text = "---\nname: skill-" + QByteArray::number(index) +
                      "\ndescription: Helps with task number " + QByteArray::number(index) +
                      " when the user asks for it\ntitle: Skill " + QByteArray::number(index) +
                      "\norder: " + QByteArray::number(index % 7) + "\n---\n# Instructions\n\n";
    for (int line = 0; line < 20; ++line)
        text += "Step " + QByteArray::number(line) + ": do the next thing carefully and check the result.\n";
    return text;
}

const QByteArray kManifest =
    R"({"version": "1.0", "icon": {"type": "symbol", "value": "doc.text"},
        "requires": {"bins": [{"name": "tool", "searchPaths": ["~/bin/tool"]}], "env": [{"name": "KEY"}]}})";
const QByteArray kIgnore = "*.tmp\nbuild/\n# comment\n!keep.tmp\ndrafts/\n";

// 10 groups of 4 subgroups of 5 skills (fewer in a smoke run), an ignore
// file in the top folder and in every group and subgroup, a manifest beside
// every other skill.
struct DeepTree
{
    DeepTree()
    {
        writeFile(root() + "/.gitignore", kIgnore);
        for (int i = 0; i < kSkills; ++i) {
            const QString group = root() + QStringLiteral("/group-%1").arg(i / 20);
            const QString sub = group + QStringLiteral("/sub-%1").arg((i / 5) % 4);
            writeFile(group + "/.gitignore", kIgnore);
            writeFile(sub + "/.gitignore", kIgnore);
            writeFile(sub + QStringLiteral("/skill-%1/SKILL.md").arg(i), skillFile(i));
            if (i % 2 == 0)
                writeFile(sub + QStringLiteral("/skill-%1/skill.json").arg(i), kManifest);
        }
    }
    QString root() const { return dir.path() + QStringLiteral("/skills"); }
    QTemporaryDir dir;
};

struct FlatTree
{
    FlatTree()
    {
        for (int i = 0; i < kSkills; ++i) {
            writeFile(root() + QStringLiteral("/skill-%1/SKILL.md").arg(i), skillFile(i));
            if (i % 2 == 0)
                writeFile(root() + QStringLiteral("/skill-%1/skill.json").arg(i), kManifest);
        }
    }
    QString root() const { return dir.path() + QStringLiteral("/skills"); }
    QTemporaryDir dir;
};

qint64 readWhole(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return file.readAll().size();
}

// The same folders listed and the same files read: the ignore files of
// every folder and each SKILL.md, nothing parsed.
int bareWalk(const QString &top, qint64 &bytes)
{
    int skills = 0;
    std::vector<QString> folders{top};
    while (!folders.empty()) {
        const QString folder = folders.back();
        folders.pop_back();
        bytes += readWhole(folder + "/.gitignore");
        if (QFile::exists(folder + "/SKILL.md")) {
            bytes += readWhole(folder + "/SKILL.md");
            ++skills;
            continue;
        }
        QDirIterator entries(folder, QDir::Dirs | QDir::NoDotAndDotDot);
        while (entries.hasNext())
            folders.push_back(entries.next());
    }
    return skills;
}

// Each skill folder listed, its SKILL.md and skill.json read, nothing parsed.
int bareRead(const QString &top, qint64 &bytes)
{
    int skills = 0;
    QDirIterator entries(top, QDir::Dirs | QDir::NoDotAndDotDot);
    while (entries.hasNext()) {
        const QString folder = entries.next();
        bytes += readWhole(folder + "/SKILL.md");
        bytes += readWhole(folder + "/skill.json");
        ++skills;
    }
    return skills;
}

// Ours and the bare work timed in turn, each going first in every other
// round, so a busy machine weighs on both sides alike: the medians of each
// side and of the pairs' ratios.
template <typename Ours, typename Bare>
void timePairs(benchmark::State &state, Ours ours, Bare bare)
{
    std::vector<double> mine, theirs, ratios;
    bool oursFirst = true;
    for (auto _ : state) {
        double a = 0, b = 0;
        for (int side = 0; side < 2; ++side) {
            QElapsedTimer timer;
            timer.start();
            if ((side == 0) == oursFirst) {
                if (!ours())
                    state.SkipWithError("not every skill loaded");
                a = double(timer.nsecsElapsed()) / 1e6;
            } else {
                if (!bare())
                    state.SkipWithError("not every skill read");
                b = double(timer.nsecsElapsed()) / 1e6;
            }
        }
        oursFirst = !oursFirst;
        mine.push_back(a);
        theirs.push_back(b);
        ratios.push_back(b > 0 ? a / b : 0);
        state.SetIterationTime(a / 1e3);
    }
    state.counters["ours_ms"] = vesk::bench::median(mine);
    state.counters["bare_ms"] = vesk::bench::median(theirs);
    state.counters["vs_bare"] = vesk::bench::median(ratios);
}

void BM_LoadSkills(benchmark::State &state)
{
    const DeepTree tree;
    timePairs(
        state,
        [&] {
            const SkillLoadResult result = SkillLoader::loadSkills({tree.root()}, SkillSource::user);
            benchmark::DoNotOptimize(result);
            return result.skills.size() == size_t(kSkills);
        },
        [&] {
            qint64 bytes = 0;
            const int skills = bareWalk(tree.root(), bytes);
            benchmark::DoNotOptimize(bytes);
            return skills == kSkills;
        });
}
BENCHMARK(BM_LoadSkills)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_BuiltInSkillLoader(benchmark::State &state)
{
    const FlatTree tree;
    timePairs(
        state,
        [&] {
            const std::vector<Skill> skills = BuiltInSkillLoader::load(tree.root());
            benchmark::DoNotOptimize(skills);
            return skills.size() == size_t(kSkills);
        },
        [&] {
            qint64 bytes = 0;
            const int skills = bareRead(tree.root(), bytes);
            benchmark::DoNotOptimize(bytes);
            return skills == kSkills;
        });
}
BENCHMARK(BM_BuiltInSkillLoader)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace

// The goals judged beside the figures.
// Judged on the two sides' medians (the table also shows the median of
// the pairs' ratios).
VESK_BENCH_GOAL(ratio("BM_LoadSkills", "vs_bare", 2.0, "ours_ms", "bare_ms"));
VESK_BENCH_GOAL(ratio("BM_BuiltInSkillLoader", "vs_bare", 1.5, "ours_ms", "bare_ms"));
