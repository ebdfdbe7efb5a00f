// The quiz markup scanner on long answers, well-formed and hostile: its time
// must grow linearly with the answer. And one FSRS review, for scale.
#include "BenchGoals.h"
#include "BenchSupport.h"

#include "quiz/QuizScheduler.h"
#include "quiz/QuizXMLParser.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <string>

namespace {

QString repeated(const QString &unit, qint64 length)
{
    QString text;
    text.reserve(length + unit.size());
    while (text.size() < length)
        text += unit;
    return text;
}

const QString units[] = {
    QStringLiteral("Some text. <quiz type=\"flashcard\"><front>Q</front><back>A</back></quiz>\n"),
    QStringLiteral("<quiz type=\"flashcard\">"),          // never closed
    QStringLiteral("<deck title=\"<deck>"),               // titles holding deck tags
    QStringLiteral("<pair><left>a</left> <right>"),        // pairs that never close
    QStringLiteral("< <<"),
};

void BM_ParseAnswer(benchmark::State &state)
{
    const QString unit = units[state.range(0)];
    const QString text = repeated(unit, state.range(1));
    const QString matching = QStringLiteral("<quiz type=\"matching\">") + text + QStringLiteral("</quiz>");
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        benchmark::DoNotOptimize(vesk::QuizXMLParser::parse(text));
        benchmark::DoNotOptimize(vesk::QuizXMLParser::parseQuiz(matching));
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetBytesProcessed(state.iterations() * (text.size() + matching.size()) * 2);
    // Linear growth: a character of the long answer costs what one of the
    // answer a quarter as long does (run just before it).
    static std::map<std::int64_t, double> quarterNsPerChar;
    const double nsPerChar = seconds * 1e9 / double(state.iterations()) / double(text.size() + matching.size());
    if (state.range(1) == vesk::bench::size(1'000'000, 10'000) / 4)
        quarterNsPerChar[state.range(0)] = nsPerChar;
    else if (quarterNsPerChar.count(state.range(0)))
        vesk::bench::Goals::shared().compare("answer shape " + std::to_string(state.range(0)) +
                                                 " per character at 4x the length, against a quarter",
                                             nsPerChar, quarterNsPerChar[state.range(0)], "ns", 1.5);
}

void parseArguments(benchmark::internal::Benchmark *b)
{
    const qint64 big = vesk::bench::size(1'000'000, 10'000);
    for (int unit = 0; unit < 5; ++unit) {
        b->Args({unit, big / 4});
        b->Args({unit, big});
    }
}
BENCHMARK(BM_ParseAnswer)->Apply(parseArguments)->Unit(benchmark::kMillisecond);

void BM_ScheduleReview(benchmark::State &state)
{
    vesk::QuizCard card;
    card.state = vesk::QuizCardState::review;
    card.stability = 12;
    card.difficulty = 5;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    card.lastReviewAt = now.addDays(-12);
    card.dueAt = now;
    const vesk::QuizSettings settings;
    for (auto _ : state)
        benchmark::DoNotOptimize(vesk::QuizScheduler::schedule(card, vesk::ReviewRating::good, now, settings));
}
BENCHMARK(BM_ScheduleReview);

} // namespace

