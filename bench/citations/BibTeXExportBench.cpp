// The BibTeX export of 20,000 items (200 in a smoke run), against a plain
// loop that writes the same fields in the same layout without escaping
// anything: what making the file compile costs. Goal: at most 1.5x.
// The items are ordinary references: three authors (one with a particle),
// a title, a journal, volume, issue, pages, DOI, URL and an abstract; one
// title in four holds a character LaTeX reads as a command.
#include "BenchGoals.h"
#include "BenchSupport.h"

#include "citations/InterchangeFormats.h"

#include <benchmark/benchmark.h>

#include <QList>
#include <QString>

using namespace vesk;

namespace {

// Without a particle the field stays unset, which is what plainExport tests before writing one.
CSLName person(const QString &family, const QString &given, const char *particle = nullptr)
{
    CSLName n;
    n.family = family;
    n.given = given;
    if (particle)
        n.nonDroppingParticle = QString::fromLatin1(particle);
    return n;
}

// Built once, on the first call, and shared by both benchmarks, so they export identical entries.
// Each calls it ahead of its timing loop, which keeps the building out of the figures.
const QList<ExportEntry> &library()
{
    static const QList<ExportEntry> entries = [] {
        const auto count = qsizetype(bench::size(20000, 200));
        const QString specials[] = {QStringLiteral(" & Practice"), QStringLiteral(": 100% of Cases"),
                                    QStringLiteral(" of snake_case Names"), QStringLiteral(" for $1")};
        QList<ExportEntry> out;
        out.reserve(count);
        for (qsizetype i = 0; i < count; ++i) {
            CSLItem item(QStringLiteral("article-journal"));
            QString title = QStringLiteral("The Structure of Quiet Rivers, Part %1").arg(i);
            // Dividing by 4 before taking the remainder makes the endings rotate: items 0, 4, 8
            // and 12 get the four in turn and item 16 starts again. A plain i % 4 would be 0 at
            // each of these items and pick the first ending every time.
            if (i % 4 == 0)
                title += specials[(i / 4) % 4];
            item.setField(title, CSLFieldKey::title);
            item.setField(QStringLiteral("Journal of Hydrology and River Science"), CSLFieldKey::containerTitle);
            item.setField(QString::number(1 + i % 60), CSLFieldKey::volume);
            item.setField(QString::number(1 + i % 12), CSLFieldKey::issue);
            // Item 7 gets "107-127". The single hyphen is deliberate input: plainExport has to
            // double it.
            item.setField(QStringLiteral("%1-%2").arg(100 + i % 50).arg(120 + i % 50), CSLFieldKey::page);
            item.setField(QStringLiteral("10.1234/jh.%1").arg(i), CSLFieldKey::DOI);
            item.setField(QStringLiteral("https://example.org/articles/%1?ref=list").arg(i), CSLFieldKey::URL);
            item.setField(QStringLiteral("Rivers that flow slowly keep their sediment longer than fast ones. This "
                                         "study measures the sediment of %1 lowland streams over three years and "
                                         "compares it with the flow recorded at each gauge.")
                              .arg(i % 90),
                          CSLFieldKey::abstract);
            item.setCreators(QList<CSLName>{person(QStringLiteral("Roe%1").arg(i % 97), QStringLiteral("Ann")),
                                            person(QStringLiteral("Dam"), QStringLiteral("Ada"), "van"),
                                            person(QStringLiteral("Okafor"), QStringLiteral("Chidi"))},
                             CSLCreatorRole::author);
            item.issued = CSLDate::fromParts(1990 + i % 35);
            // The key ends in the item's index, so no two entries share one, although the family
            // names repeat after 97 items.
            out.append({item, QStringLiteral("roe%1StructureQuiet%2").arg(i % 97).arg(i), std::nullopt});
        }
        return out;
    }();
    return entries;
}

// The same fields in the same layout, written as they are.
QString plainExport(const QList<ExportEntry> &entries)
{
    QString out;
    bool firstEntry = true;
    for (const ExportEntry &e : entries) {
        // The optional values below are dereferenced without a test. That holds because library()
        // sets every one of them on each item; an entry lacking, say, a volume must not be passed
        // in.
        const CSLItem &item = *e.cslItem;
        if (!firstEntry)
            out += QLatin1String("\n\n");
        firstEntry = false;
        out += QLatin1Char('@') + bibTeXEntryType(item.type) + QLatin1Char('{') + *e.citeKey + QLatin1String(",\n");
        bool first = true;
        // Writes the comma ahead of each field except the first, so the last field has none and
        // the closing brace can follow directly. A volume of 1 adds "  volume = {1}" after that
        // comma. With twice set, the value gets a second pair of braces, which in BibTeX protects
        // its capitals from a style that changes case.
        auto field = [&](const char *name, const QString &value, bool twice = false) {
            if (!first)
                out += QLatin1String(",\n");
            first = false;
            out += QLatin1String("  ") + QLatin1String(name) + QLatin1String(" = {");
            if (twice)
                out += QLatin1Char('{');
            out += value;
            out += twice ? QLatin1String("}}") : QLatin1String("}");
        };
        QString names;
        // BibTeX separates names with " and " and takes the particle in front of the family name,
        // so item 0 gives "Roe0, Ann and van Dam, Ada and Okafor, Chidi".
        for (const CSLName &n : *item.authors()) {
            if (!names.isEmpty())
                names += QLatin1String(" and ");
            if (n.nonDroppingParticle)
                names += *n.nonDroppingParticle + QLatin1Char(' ');
            names += *n.family + QLatin1String(", ") + *n.given;
        }
        // A field added to the items in library() needs a line here too, or the two exports no
        // longer do comparable work.
        field("author", names);
        field("title", *item.title(), true);
        field("journal", *item.containerTitle());
        field("year", QString::number(*item.year()));
        field("volume", *item.volume());
        field("number", *item.issue());
        // replace() edits in place, so it works on a copy and the shared item keeps its single
        // hyphen: "107-127" is written as "107--127".
        field("pages", QString(*item.page()).replace(QLatin1Char('-'), QLatin1String("--")));
        field("doi", *item.doi());
        field("url", *item.url());
        field("abstract", *item.abstract(), true);
        out += QLatin1String("\n}");
    }
    return out;
}

void BM_BibTeXExport(benchmark::State &state)
{
    const QList<ExportEntry> &entries = library();
    for (auto _ : state) {
        const QString text = exportBibTeX(entries);
        // Using the size keeps the compiler from discarding the export as unused work. The string
        // is also freed inside the timed loop, in both benchmarks alike.
        benchmark::DoNotOptimize(text.size());
    }
    state.SetItemsProcessed(state.iterations() * entries.size());
}

void BM_BibTeXExport_Plain(benchmark::State &state)
{
    const QList<ExportEntry> &entries = library();
    for (auto _ : state) {
        const QString text = plainExport(entries);
        benchmark::DoNotOptimize(text.size());
    }
    state.SetItemsProcessed(state.iterations() * entries.size());
}

} // namespace

// No iteration count is fixed, so the benchmark library repeats each export until its time is
// steady enough to report.
BENCHMARK(BM_BibTeXExport)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BibTeXExport_Plain)->Unit(benchmark::kMillisecond);

// The benchmarks are named by string here, so renaming either function means changing this line as
// well.
VESK_BENCH_GOAL(pair("BM_BibTeXExport", "BM_BibTeXExport_Plain", 1.5));
