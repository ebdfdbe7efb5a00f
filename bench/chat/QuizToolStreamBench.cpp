// A "quiz_cards" call streaming 200 cards (about 400 KB of arguments) into
// an answer, in deltas of 64 characters.
//
// BM_QuizDeckUpdate: the bubble's work per update for the call's deck (the
// partial text read on from where the last update stopped, the cards that
// closed decoded and made ready for the page, the deck handed out) against
// the bare work of scanning only the characters that arrived with the
// update and parsing each object that closed with QJsonDocument
// ("bare_us"); "vs_bare" at or below 1.5 is the target.
//
// "bare_scan_us" is the bare brace scan without the parse, "scan_us" the
// resuming scan alone (with each card's decoding), "rescan_us" a scan of
// the whole partial text as a full re-read would cost, sampled every 200
// updates.
//
// BM_QuizRowUpdate: the same stream through the whole transcript model
// (turn comparison, the row rebuilt and compared), for reference.

#include "BenchGoals.h"
#include "BenchSupport.h"
#include "IdleTicker.h"

#include "chat/ChatTranscriptModel.h"
#include "chat/QuizCardJson.h"
#include "chat/StreamRevealController.h"

#include <benchmark/benchmark.h>

#include <QJsonDocument>

#include <ctime>
#include <memory>

namespace {

using vesk::ChatTranscriptModel;
using vesk::StreamRevealController;


// About 2 KB per card: a choice card with a long explanation.
QString arguments(int cards)
{
    QString s = QStringLiteral(R"({"title":"Attention","cards":[)");
    for (int i = 0; i < cards; ++i) {
        if (i)
            s += QLatin1Char(',');
        s += QStringLiteral(R"({"type":"choice","data":{"question":"Question %1: which layer has the shortest path?",)"
                            R"("choices":["Recurrent","Convolutional","Self-attention \"all\" {pairs}"],"correctIndex":2,)"
                            R"("explanation":"%2"}})")
                 .arg(i)
                 .arg(QStringLiteral("Every position attends to every other in one step, so paths are short. ").repeated(26));
    }
    return s + QStringLiteral("]}");
}

// Nanoseconds of this thread's CPU time: on a busy machine a preemption
// inside a microsecond's work would otherwise outweigh it.
qint64 cpuNow()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// The bare work: the characters of one delta through the brace scan, and
// each object that closes parsed by Qt.
struct BareScanner
{
    int depth = 0;
    bool inString = false, escaped = false;
    qsizetype objectStart = -1;
    int parsed = 0;
    bool parse = true;
    void feed(const QString &text, qsizetype from)
    {
        for (qsizetype i = from; i < text.size(); ++i) {
            const QChar c = text[i];
            if (escaped) { escaped = false; continue; }
            if (c == u'\\') { escaped = true; continue; }
            if (c == u'"') { inString = !inString; continue; }
            if (inString) continue;
            if (c == u'{') { if (depth++ == 1) objectStart = i; continue; }
            if (c == u'}' && --depth == 1 && parse) {
                const QJsonDocument doc = QJsonDocument::fromJson(QStringView(text).sliced(objectStart, i + 1 - objectStart).toUtf8());
                parsed += doc.isObject();
            }
        }
    }
};

vesk::agent::ToolUseRecord quizCall(const QString &partial)
{
    vesk::agent::ToolUseRecord use;
    use.id = QStringLiteral("toolu_bench");
    use.name = QStringLiteral("quiz_cards");
    use.status = vesk::agent::ToolUseStatus::executing;
    use.input = {{"_partial", vesk::ai::JSONValue::string(partial)}};
    return use;
}

void BM_QuizDeckUpdate(benchmark::State &state)
{
    const QString full = arguments(static_cast<int>(vesk::bench::size(200, 20)));
    const qsizetype delta = 64;
    // Each update's text shares the whole argument text: a copy would
    // dwarf what is measured.
    const auto prefixAt = [&](qsizetype end) { return QString::fromRawData(full.constData(), std::min(end, full.size())); };
    // The records of every update, made before timing (their texts share
    // the argument text).
    std::vector<vesk::agent::ToolUseRecord> records;
    for (qsizetype end = delta; end < full.size() + delta; end += delta)
        records.push_back(quizCall(prefixAt(end)));
    qint64 ours = 0, bare = 0, scanOnly = 0, scan = 0, rescan = 0, updates = 0, rescans = 0;
    qsizetype cards = 0;
    // Each side runs the whole stream in one pass, timed as a whole on this
    // thread's CPU clock; the passes take turns to go first.
    const auto oursPass = [&] {
        ChatTranscriptModel::ToolDeckState deck;
        const qint64 start = cpuNow();
        for (const vesk::agent::ToolUseRecord &use : records) {
            const QJsonValue json = ChatTranscriptModel::updateToolDeck(deck, use);
            benchmark::DoNotOptimize(json);
        }
        ours += cpuNow() - start;
        cards = deck.cards.size();
    };
    // Each update's characters are read once: the last update brings fewer
    // than a whole delta. Without the parse, the plain loop alone (for
    // reference).
    const auto barePass = [&](bool parse, qint64 &total) {
        BareScanner scanner;
        scanner.parse = parse;
        qsizetype seen = 0;
        const qint64 start = cpuNow();
        for (const vesk::agent::ToolUseRecord &use : records) {
            const QString *text = use.input.values.begin()->second.asString();
            scanner.feed(*text, seen);
            seen = text->size();
            benchmark::DoNotOptimize(parse ? scanner.parsed : scanner.depth);
        }
        total += cpuNow() - start;
    };
    for (auto _ : state) {
        if (state.iterations() % 2) {
            oursPass();
            barePass(true, bare);
        } else {
            barePass(true, bare);
            oursPass();
        }
        barePass(false, scanOnly);
        vesk::PartialQuizCardScanner alone;
        qint64 start = cpuNow();
        for (const vesk::agent::ToolUseRecord &use : records) {
            benchmark::DoNotOptimize(alone.feed(*use.input.values.begin()->second.asString()));
            ++updates;
        }
        scan += cpuNow() - start;
        for (qsizetype end = delta; end < full.size() + delta; end += 200 * delta) {
            // For comparison: reading the whole partial text again.
            start = cpuNow();
            benchmark::DoNotOptimize(vesk::parsePartialQuizCards(prefixAt(end)));
            rescan += cpuNow() - start;
            ++rescans;
        }
    }
    state.counters["updates"] = static_cast<double>(updates) / static_cast<double>(state.iterations());
    state.counters["cards"] = static_cast<double>(cards);
    state.counters["ours_us"] = static_cast<double>(ours) / static_cast<double>(updates) / 1e3;
    state.counters["rescan_us"] = rescans ? static_cast<double>(rescan) / static_cast<double>(rescans) / 1e3 : 0;
    state.counters["scan_us"] = static_cast<double>(scan) / static_cast<double>(updates) / 1e3;
    state.counters["bare_us"] = static_cast<double>(bare) / static_cast<double>(updates) / 1e3;
    state.counters["bare_scan_us"] = static_cast<double>(scanOnly) / static_cast<double>(updates) / 1e3;
    state.counters["vs_bare"] = bare > 0 ? static_cast<double>(ours) / static_cast<double>(bare) : 0;
}
BENCHMARK(BM_QuizDeckUpdate)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_QuizRowUpdate(benchmark::State &state)
{
    const QString full = arguments(static_cast<int>(vesk::bench::size(200, 20)));
    const qsizetype delta = 64;
    qint64 total = 0, updates = 0;
    for (auto _ : state) {
        double now = 0;
        ChatTranscriptModel model([&now] { return std::make_unique<StreamRevealController>([&now] { return now; }, std::make_unique<vesk::test::IdleTicker>()); },
                                  [] { return std::vector<vesk::agent::Skill>{}; });
        vesk::agent::Turn turn = vesk::agent::Turn::make(vesk::agent::Turn::Role::assistant, QString());
        turn.isStreaming = true;
        for (qsizetype end = delta; end < full.size() + delta; end += delta) {
            turn.toolUses = {quizCall(full.left(std::min(end, full.size())))};
            const qint64 start = cpuNow();
            model.setTurns({turn});
            total += cpuNow() - start;
            ++updates;
        }
    }
    state.counters["row_update_us"] = static_cast<double>(total) / static_cast<double>(updates) / 1e3;
}
BENCHMARK(BM_QuizRowUpdate)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

namespace {

// What one closed card costs the deck: its page form, rich ("card_us", a
// finished call) and plain ("plain_card_us", a call streaming in).
void BM_QuizCardForPage(benchmark::State &state)
{
    const QList<vesk::QuizContent> cards = vesk::parsePartialQuizCards(arguments(200));
    qint64 total = 0;
    qint64 plain = 0;
    qsizetype n = 0;
    for (auto _ : state) {
        qint64 start = cpuNow();
        for (qsizetype i = 0; i < cards.size(); ++i)
            benchmark::DoNotOptimize(ChatTranscriptModel::cardJson(cards[i], QStringLiteral("tool:x:%1").arg(i)));
        total += cpuNow() - start;
        start = cpuNow();
        for (qsizetype i = 0; i < cards.size(); ++i)
            benchmark::DoNotOptimize(vesk::quizCardJson(cards[i], QStringLiteral("tool:x:%1").arg(i), vesk::TextForm::plain));
        plain += cpuNow() - start;
        n += cards.size();
    }
    state.counters["card_us"] = static_cast<double>(total) / static_cast<double>(n) / 1e3;
    state.counters["plain_card_us"] = static_cast<double>(plain) / static_cast<double>(n) / 1e3;
}
BENCHMARK(BM_QuizCardForPage)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

// The goals judged beside the figures.
VESK_BENCH_GOAL(ratio("BM_QuizDeckUpdate", "vs_bare", 1.5, "ours_us", "bare_us", "us"));
