// Loading the collection quiz-card panel for a listing of many items against
// the bare card read it makes: the panel's own work (the id list, pairing
// titles, the rows, the deck) must stay within 1.5 times the read of the
// same ids.
#include "BenchLibrary.h"
#include "BenchGoals.h"
#include "BenchSupport.h"

#include "ui/AppStateLink.h"
#include "library/catalog/CatalogDatabase.h"
#include "platform/db/Database.h"
#include "platform/db/DatabaseQueue.h"
#include "quiz/QuizCardService.h"
#include "quiz/QuizContent.h"
#include "quiz/views/CollectionQuizCardsPanelView.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>


namespace {

using namespace vesk;

class PanelAppState final : public AppStateLink
{
public:
    explicit PanelAppState(LibraryStore *store) : m_store(store) {}
    QObject *window() const override { return nullptr; }
    void startQuizReview(QuizCardsViewModel *) override {}
    QList<OpenTabLink> openTabLinks() const override { return {}; }
    std::optional<OpenTabLink> activeTabLink() const override { return std::nullopt; }
    LibraryStore *libraryItemStore() const override { return m_store; }
    FTSIndexService *ftsIndexService() const override { return nullptr; }
    QObject *openLibraryItem(const LibraryItem &) override { return nullptr; }

private:
    LibraryStore *m_store;
};

// A library of `items` items holding two cards each, all items listed.
struct CardLibrary
{
    explicit CardLibrary(qint64 items) : library(home.path() + QStringLiteral("/home"), false)
    {
        const QString now = CatalogDatabase::nowText();
        const QString content =
            QString::fromUtf8(QuizContent(FlashcardContent{QStringLiteral("What is attention?"), QStringLiteral("A")}).toJson());
        library.catalog->dbQueue().write([&](db::Database &db) {
            for (qint64 i = 0; i < items; ++i) {
                const QString id = CatalogDatabase::newIdText();
                db.execute(QStringLiteral("INSERT INTO items (id, user_id, storage_key, title, processing_status, "
                                          "created_at, updated_at) VALUES (?, 'local', ?, ?, 'none', ?, ?)"),
                           {id, CatalogDatabase::generateStorageKey(), QStringLiteral("Paper %1").arg(i), now, now});
                for (int c = 0; c < 2; ++c)
                    db.execute(QStringLiteral("INSERT INTO quiz_cards (id, item_id, type, content_json, state, due_at, "
                                              "stability, difficulty, elapsed_days, scheduled_days, reps, lapses, "
                                              "is_suspended, is_pending, created_at, updated_at) VALUES "
                                              "(?, ?, 'flashcard', ?, 'new', ?, 0, 0, 0, 0, 0, 0, 0, 0, ?, ?)"),
                               {CatalogDatabase::newIdText(), id, content, now, now, now});
            }
        });
        library.store->setSelectedCollectionId(PDFCollection::allItemsId);
        library.store->invalidateCaches();
        for (const LibraryItem &item : library.store->filteredItemList())
            ids << CatalogDatabase::uuidText(item.id);
    }
    QTemporaryDir home;
    bench::ImportLibrary library;
    QStringList ids;
};

CardLibrary &cardLibrary()
{
    static CardLibrary lib(bench::size(10'000, 200));
    return lib;
}

void BM_CollectionPanelLoad(benchmark::State &state)
{
    CardLibrary &lib = cardLibrary();
    PanelAppState appState(lib.library.store.get());
    CollectionQuizCardsPanelView panel(&appState, QStringLiteral("All Items"));
    panel.resize(320, 600);
    for (auto _ : state) {
        panel.loadCards();
        benchmark::DoNotOptimize(panel.cardRows().size());
        // The replaced deck goes on the event loop's next turn, as in the
        // application, not inside the measured load.
        state.PauseTiming();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.counters["cards"] = double(panel.cardRows().size());
    state.counters["items"] = double(lib.ids.size());
}
BENCHMARK(BM_CollectionPanelLoad)->Unit(benchmark::kMillisecond);

// The baseline: the one read the panel makes, over the same ids.
void BM_BareFetchCardsForItems(benchmark::State &state)
{
    CardLibrary &lib = cardLibrary();
    const QuizCardService service(*lib.library.catalog);
    qsizetype count = 0;
    for (auto _ : state) {
        const QList<QuizCard> cards = lib.library.catalog->dbQueue().read(
            [&](db::Database &db) { return service.fetchCardsForItems(db, lib.ids); });
        count = cards.size();
        benchmark::DoNotOptimize(count);
    }
    state.counters["cards"] = double(count);
}
BENCHMARK(BM_BareFetchCardsForItems)->Unit(benchmark::kMillisecond);

} // namespace

// The goals judged beside the figures.
VESK_BENCH_GOAL(pair("BM_CollectionPanelLoad", "BM_BareFetchCardsForItems", 1.5));
