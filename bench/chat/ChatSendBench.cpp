// Sending a message with a library of 100,000 items (all in the selected
// collection), a 1,000-page PDF in front at its middle page, and memory
// files of 1 MB each (profile, cognitive map, today's log).
//
// BM_SendMainThread: from Return (send()) until the provider has the
// request, the time the main thread spends working: send() itself
// ("send_ms") plus the event loop's waking stretches until the request
// leaves ("main_ms"; the target is under 30 ms). "wall_ms" is the whole
// wait, the worker's reads included.
//
// BM_PromptBuild: what the worker does for a message (page text, memory
// block, voice profile, system prompt) against reading the same files with
// QFile and the same page's text with bare MuPDF, inside the media box as
// ours reads it ("bare_ms"); "vs_bare"
// at or below 1.5 is the target. Ours reads the page of the tab's open
// document, which keeps a page's text once read; bare MuPDF loads and
// extracts the page each round. The two sides take turns round by round.
// "bare_files_ms" is the bare reads' share without the page.

#include "BenchGoals.h"
#include "BenchSupport.h"
#include "TestPDFBuilder.h"

#include "ui/AppStateLink.h"
#include "chat/ChatViewModel.h"
#include "chat/LLMContextProvider.h"
#include "library/catalog/CatalogDatabase.h"
#include "library/store/LibraryStore.h"
#include "library/support/Preferences.h"
#include "platform/db/Database.h"
#include "viewer/DocumentState.h"
#include "viewer/DocumentViewModel.h"
#include "viewer/VeskloreDocument.h"
#include "VeskAgent/ProviderClientFactory.h"

#include <benchmark/benchmark.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <mupdf/fitz.h>

#include <atomic>
#include <memory>

namespace chat_send_bench {

using namespace vesk;

// The request leaving: the client records the moment it is asked.
struct Arrivals
{
    std::atomic<int> requests{0};
};

class RecordingClient final : public ai::LLMProviderService
{
public:
    explicit RecordingClient(std::shared_ptr<Arrivals> arrivals) : m_arrivals(std::move(arrivals)) {}

protected:
    QCoro::AsyncGenerator<ai::StreamChunk> stream(ai::ChatRequest) override
    {
        ++m_arrivals->requests;
        return answer();
    }

private:
    static QCoro::AsyncGenerator<ai::StreamChunk> answer()
    {
        co_yield ai::StreamChunk::delta(QStringLiteral("ok"));
        co_yield ai::StreamChunk::finished();
    }
    std::shared_ptr<Arrivals> m_arrivals;
};

class RecordingFactory final : public agent::ProviderClientFactory
{
public:
    explicit RecordingFactory(std::shared_ptr<Arrivals> arrivals) : m_arrivals(std::move(arrivals)) {}
    std::optional<QString> resolveCredential(const QString &) override { return QStringLiteral("key"); }
    std::unique_ptr<ai::LLMProviderService> makeClient(const ai::ProviderConfig &, const QString &) override
    {
        return std::make_unique<RecordingClient>(m_arrivals);
    }

private:
    std::shared_ptr<Arrivals> m_arrivals;
};

class BenchAppState final : public AppStateLink
{
public:
    BenchAppState(LibraryStore *store, DocumentViewModel *model) : m_store(store), m_model(model) {}
    QObject *window() const override { return nullptr; }
    void startQuizReview(QuizCardsViewModel *) override {}
    QList<OpenTabLink> openTabLinks() const override { return {OpenTabLink{m_id, m_model->title(), m_model}}; }
    std::optional<OpenTabLink> activeTabLink() const override { return OpenTabLink{m_id, m_model->title(), m_model}; }
    LibraryStore *libraryItemStore() const override { return m_store; }
    FTSIndexService *ftsIndexService() const override { return nullptr; }
    QObject *openLibraryItem(const LibraryItem &) override { return nullptr; }

private:
    LibraryStore *m_store;
    DocumentViewModel *m_model;
    QUuid m_id = QUuid::createUuid();
};

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

QByteArray markdownOf(qint64 bytes)
{
    QByteArray out;
    for (int i = 0; out.size() < bytes; ++i)
        out += "- [2026-12-17] Observation " + QByteArray::number(i) + " about attention heads and scaling.\n";
    return out;
}

QByteArray logOf(qint64 bytes)
{
    QByteArray out;
    for (int i = 0; out.size() < bytes; ++i)
        out += R"({"timestamp":"2026-12-17T10:)" + QByteArray::number(10 + i % 50) +
               R"(:00Z","type":"insight","subject":"ml","entry":"entry )" + QByteArray::number(i) +
               R"( on heads","document":"Attention"})" + "\n";
    return out;
}

// Everything the benchmarks share, built once.
struct World
{
    std::unique_ptr<CatalogDatabase> catalog;
    std::unique_ptr<LibraryStore> store;
    std::unique_ptr<VeskloreDocument> document;
    std::unique_ptr<BenchAppState> state;
    std::shared_ptr<Arrivals> arrivals = std::make_shared<Arrivals>();
    QString pdfPath;
    int page = 0;

    World()
    {
        const int items = int(bench::size(100000, 200));
        const int pages = int(bench::size(1000, 6));
        const qint64 memoryBytes = bench::size(1 << 20, 4096);

        catalog = std::make_unique<CatalogDatabase>();
        const QString collection = CatalogDatabase::newIdText();
        const QString now = CatalogDatabase::nowText();
        catalog->dbQueue().write([&](db::Database &db) {
            db.execute(QStringLiteral("INSERT INTO collections (id, user_id, name, icon, sort_order, is_smart, is_system, "
                                      "created_at, updated_at) VALUES (?, 'local', 'Everything', 'folder', 0, 0, 0, ?, ?)"),
                       {collection, now, now});
            for (int i = 0; i < items; ++i) {
                const QString id = CatalogDatabase::newIdText();
                db.execute(QStringLiteral("INSERT INTO items (id, user_id, storage_key, title, author, cite_key, created_at, "
                                          "updated_at) VALUES (?, 'local', ?, ?, 'Author', ?, ?, ?)"),
                           {id, QStringLiteral("B%1").arg(i, 7, 10, QLatin1Char('0')), QStringLiteral("Paper %1").arg(i),
                            QStringLiteral("key%1").arg(i), now, now});
                db.execute(QStringLiteral("INSERT INTO collection_items (item_id, collection_id, created_at) VALUES (?, ?, ?)"),
                           {id, collection, now});
            }
        });
        store = std::make_unique<LibraryStore>(*catalog);
        store->setSelectedCollectionId(QUuid::fromString(collection));
        (void)store->filteredItemList(); // the cached lists the window has shown

        pdf::test::TestPDF file;
        for (int p = 0; p < pages; ++p) {
            pdf::test::TestPage page;
            for (int line = 0; line < 55; ++line)
                page.texts.push_back({QPointF(40, 760 - line * 13.0),
                                      QStringLiteral("%1.%2 lorem ipsum dolor sit amet consectetur adipiscing elit sed do")
                                          .arg(p)
                                          .arg(line),
                                      10});
            file.pages.push_back(page);
        }
        pdfPath = QDir::homePath() + QStringLiteral("/big.pdf");
        pdf::test::writePDF(pdfPath, file);
        document = std::make_unique<VeskloreDocument>();
        document->readFromFile(pdfPath);
        page = pages / 2;
        document->documentViewModel()->state()->setCurrentPageIndex(page);
        state = std::make_unique<BenchAppState>(store.get(), document->documentViewModel());

        writeFile(CatalogDatabase::userProfilePath(), markdownOf(memoryBytes));
        writeFile(CatalogDatabase::memoryFilePath(), markdownOf(memoryBytes));
        writeFile(CatalogDatabase::voiceProfilePath(), "Write plainly.\n");
        writeFile(CatalogDatabase::dailyLogPath(QDateTime::currentDateTime()), logOf(memoryBytes));

        Preferences::shared().setValue(prefkeys::agentPermissionLevel, QStringLiteral("full"));
        ChatViewModel::setClientFactory(std::make_shared<RecordingFactory>(arrivals));
    }
};

// Never destroyed: at exit the application and the temporary home are
// already gone, and the catalogue and documents must not outlive them.
World &world()
{
    static World *instance = new World;
    return *instance;
}

void BM_SendMainThread(benchmark::State &state)
{
    World &w = world();
    DocumentViewModel *model = w.document->documentViewModel();
    std::unique_ptr<ChatViewModel> chat(ChatViewModel::init(model, std::nullopt));
    model->setAppState(w.state.get());
    double mainTotal = 0;
    double wallTotal = 0;
    double worst = 0;
    double sendTotal = 0;
    for (auto _ : state) {
        const int before = w.arrivals->requests;
        chat->startNewChat(); // a fresh conversation: no history to load
        chat->setInputText(QStringLiteral("What does this page say about attention?"));
        QElapsedTimer wall;
        wall.start();
        QElapsedTimer busy;
        busy.start();
        chat->send();
        qint64 mainNs = busy.nsecsElapsed();
        sendTotal += double(mainNs) / 1e6;
        // Only the stretches between waking and going back to sleep count:
        // while the worker reads, the main thread sleeps.
        bool running = true;
        busy.restart();
        QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
        QObject guard;
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, &guard, [&] {
            if (running)
                mainNs += busy.nsecsElapsed();
            running = false;
        });
        QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, &guard, [&] {
            if (!running)
                busy.restart();
            running = true;
        });
        while (w.arrivals->requests == before)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (running)
            mainNs += busy.nsecsElapsed();
        const double wallMs = double(wall.nsecsElapsed()) / 1e6;
        state.SetIterationTime(double(mainNs) / 1e9);
        mainTotal += double(mainNs) / 1e6;
        wallTotal += wallMs;
        worst = std::max(worst, double(mainNs) / 1e6);
        while (chat->isStreaming())
            QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    state.counters["main_ms"] = mainTotal / double(state.iterations());
    state.counters["main_worst_ms"] = worst;
    state.counters["send_ms"] = sendTotal / double(state.iterations());
    state.counters["wall_ms"] = wallTotal / double(state.iterations());
}
BENCHMARK(BM_SendMainThread)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// The main thread's part of the snapshot, and what of it is the store's
// list of the selection ("store_list_ms": LibraryStore::filteredItemList).
void BM_SnapshotCapture(benchmark::State &state)
{
    World &w = world();
    DocumentViewModel *model = w.document->documentViewModel();
    double storeTotal = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        const LLMContextProvider::CapturedSnapshot captured = LLMContextProvider::captureSnapshot(model, w.state.get());
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        benchmark::DoNotOptimize(captured);
        clock.restart();
        const LibraryItemList list = w.store->filteredItemList();
        storeTotal += double(clock.nsecsElapsed()) / 1e6;
        benchmark::DoNotOptimize(list);
    }
    state.counters["store_list_ms"] = storeTotal / double(state.iterations());
}
BENCHMARK(BM_SnapshotCapture)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The page's text inside its media box: the app's page text (the page
// object's, and the chat's when no page object is live) leaves out what
// lies off the page, and clipping costs MuPDF a glyph bound per character.
QString bareMuPDFPageText(fz_context *ctx, fz_document *doc, int index)
{
    QString text;
    fz_page *page = nullptr;
    fz_stext_page *stext = nullptr;
    fz_buffer *buffer = nullptr;
    fz_var(page);
    fz_var(stext);
    fz_var(buffer);
    fz_stext_options options{};
    options.flags = FZ_STEXT_MEDIABOX_CLIP;
    fz_try(ctx)
    {
        page = fz_load_page(ctx, doc, index);
        stext = fz_new_stext_page_from_page(ctx, page, &options);
        buffer = fz_new_buffer_from_stext_page(ctx, stext);
        text = QString::fromUtf8(fz_string_from_buffer(ctx, buffer));
    }
    fz_always(ctx)
    {
        fz_drop_buffer(ctx, buffer);
        fz_drop_stext_page(ctx, stext);
        fz_drop_page(ctx, page);
    }
    fz_catch(ctx)
    {
    }
    return text;
}

void BM_PromptBuild(benchmark::State &state)
{
    World &w = world();
    DocumentViewModel *model = w.document->documentViewModel();
    const LLMContextProvider::CapturedSnapshot captured = LLMContextProvider::captureSnapshot(model, w.state.get());
    const LLMContextProvider provider;
    fz_context *ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    fz_register_document_handlers(ctx);
    fz_document *doc = fz_open_document(ctx, QFile::encodeName(w.pdfPath).constData());
    const QStringList files{CatalogDatabase::userProfilePath(), CatalogDatabase::memoryFilePath(),
                            CatalogDatabase::voiceProfilePath(),
                            CatalogDatabase::dailyLogPath(QDateTime::currentDateTime().addDays(-1)),
                            CatalogDatabase::dailyLogPath(QDateTime::currentDateTime())};

    // The tab's open document, as a message reads it (its page keeps the
    // text once read); the bare side loads the page every time.
    const auto ours = [&] {
        LLMContextProvider::CapturedSnapshot copy = captured;
        LLMContextProvider::completeSnapshot(copy);
        return provider.buildSystemPrompt(copy.snapshot, std::nullopt);
    };
    // Returns the share of the files (without the page) in `filesMs`.
    const auto bare = [&](double &filesMs) {
        QElapsedTimer clock;
        clock.start();
        qsizetype chars = 0;
        for (const QString &path : files) {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly))
                chars += QString::fromUtf8(file.readAll()).size();
        }
        filesMs = double(clock.nsecsElapsed()) / 1e6;
        return chars + bareMuPDFPageText(ctx, doc, w.page).size();
    };

    // One untimed round on each side first: the first build of a process
    // pays for loading the page's fonts, the file cache and the heap's
    // growth, which the side that runs second would otherwise inherit.
    {
        benchmark::DoNotOptimize(ours());
        double ignored = 0;
        benchmark::DoNotOptimize(bare(ignored));
    }
    // The two sides take turns, round by round, so that a change in the
    // machine's load while the benchmark runs falls on both alike.
    double oursTotal = 0;
    double bareTotal = 0;
    double bareFiles = 0;
    qsizetype length = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        const QString prompt = ours();
        const double s = double(clock.nsecsElapsed()) / 1e9;
        state.SetIterationTime(s);
        oursTotal += s;
        length = prompt.size();
        benchmark::DoNotOptimize(prompt);

        double filesMs = 0;
        clock.restart();
        benchmark::DoNotOptimize(bare(filesMs));
        bareTotal += double(clock.nsecsElapsed()) / 1e9;
        bareFiles += filesMs;
    }

    // Ours by its parts: the page text and notes, the memory block.
    double snapshotTotal = 0;
    double memoryTotal = 0;
    for (int i = 0; i < int(state.iterations()); ++i) {
        QElapsedTimer clock;
        clock.start();
        LLMContextProvider::CapturedSnapshot copy = captured;
        LLMContextProvider::completeSnapshot(copy);
        snapshotTotal += double(clock.nsecsElapsed()) / 1e6;
        clock.restart();
        const QString memory = provider.memoryBlock();
        memoryTotal += double(clock.nsecsElapsed()) / 1e6;
        benchmark::DoNotOptimize(memory);
    }
    fz_drop_document(ctx, doc);
    fz_drop_context(ctx);
    const double rounds = double(state.iterations());
    state.counters["page_ms"] = snapshotTotal / rounds;
    state.counters["memory_ms"] = memoryTotal / rounds;
    state.counters["ours_ms"] = oursTotal * 1000 / rounds;
    state.counters["bare_ms"] = bareTotal * 1000 / rounds;
    state.counters["bare_files_ms"] = bareFiles / rounds;
    state.counters["vs_bare"] = bareTotal > 0 ? oursTotal / bareTotal : 0;
    state.counters["prompt_chars"] = double(length);
}
BENCHMARK(BM_PromptBuild)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace chat_send_bench

// The goals judged beside the figures.
VESK_BENCH_GOAL(limit("BM_SendMainThread", "main_ms", 30, "ms", "the send budget"));
VESK_BENCH_GOAL(ratio("BM_PromptBuild", "vs_bare", 1.5, "ours_ms", "bare_ms"));
