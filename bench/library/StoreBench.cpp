// The library store's two hot paths on a large library: re-reading the
// item list after one write, set against a bare loop that runs the same six
// statements and reads the same columns into plain structs (the ratio is
// the store's overhead: grouping, model values, covers through the cache);
// and the item list with a title search and a title sort.
#include "BenchSupport.h"

#include "library/catalog/CatalogDatabase.h"
#include "library/store/LibraryStore.h"
#include "library/support/Preferences.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <map>
#include <memory>
#include <vector>

using namespace vesk;

namespace {

struct Library
{
    std::unique_ptr<Preferences> preferences;
    std::unique_ptr<CatalogDatabase> catalog;
    std::unique_ptr<LibraryStore> store;
    QString firstId;
};

// One library per size for the whole run.
Library &library(std::int64_t count)
{
    static std::map<std::int64_t, std::unique_ptr<Library>> libraries;
    auto &slot = libraries[count];
    if (slot)
        return *slot;
    slot = std::make_unique<Library>();
    Library &lib = *slot;
    // Each size gets its own data folder.
    static QTemporaryDir root;
    const QString home = root.filePath(QString::number(count));
    QDir().mkpath(home);
    qputenv("HOME", QFile::encodeName(home));
    lib.preferences = std::make_unique<Preferences>(home + QStringLiteral("/prefs.conf"));
    lib.catalog = std::make_unique<CatalogDatabase>();
    const QString folder = CatalogDatabase::newIdText();
    const QString tag = CatalogDatabase::newIdText();
    const QString now = CatalogDatabase::nowText();
    const char *words[] = {"Neural", "Quantum", "Protein", "Climate", "Graph", "Sparse", "Bayesian", "Ocean"};
    lib.catalog->dbQueue().write([&](db::Database &db) {
        db.execute(QStringLiteral("INSERT INTO collections (id, user_id, name, icon, sort_order, is_smart, is_system, "
                                  "created_at, updated_at) VALUES (?, 'local', 'Folder', 'folder', 20, 0, 0, ?, ?)"),
                   {folder, now, now});
        db.execute(QStringLiteral("INSERT INTO property_options (id, property_id, name, color_hex, position) "
                                  "VALUES (?, '00000000-0000-0000-0001-000000000001', 'tag', 'FF0000', 0)"),
                   {tag});
        for (std::int64_t i = 0; i < count; ++i) {
            const QString id = CatalogDatabase::newIdText();
            if (i == 0)
                lib.firstId = id;
            const QString itemKey = QStringLiteral("I%1").arg(i, 7, 10, QLatin1Char('0'));
            const QString attKey = QStringLiteral("A%1").arg(i, 7, 10, QLatin1Char('0'));
            const QString title = QStringLiteral("%1 %2 methods, part %3")
                                      .arg(QLatin1String(words[i % 8]), QLatin1String(words[(i / 8) % 8]))
                                      .arg(i);
            db.execute(QStringLiteral("INSERT INTO items (id, user_id, storage_key, title, author, created_at, updated_at) "
                                      "VALUES (?, 'local', ?, ?, ?, ?, ?)"),
                       {id, itemKey, title, QStringLiteral("Author %1").arg(i % 977), now, now});
            db.execute(QStringLiteral("INSERT INTO attachments (id, item_id, storage_key, file_name, content_type, "
                                      "file_size, is_primary, created_at, updated_at) VALUES (?, ?, ?, ?, 'pdf', ?, 1, ?, ?)"),
                       {CatalogDatabase::newIdText(), id, attKey, QStringLiteral("paper%1.pdf").arg(i), qint64(i * 37), now, now});
            db.execute(QStringLiteral("INSERT INTO item_property_values (id, item_id, property_id, option_id) "
                                      "VALUES (?, ?, '00000000-0000-0000-0001-000000000001', ?)"),
                       {CatalogDatabase::newIdText(), id, tag});
            db.execute(QStringLiteral("INSERT INTO item_property_values (id, item_id, property_id, text_value) "
                                      "VALUES (?, ?, '00000000-0000-0000-0001-000000000003', '4')"),
                       {CatalogDatabase::newIdText(), id});
            if (i % 2 == 0)
                db.execute(QStringLiteral("INSERT INTO collection_items (item_id, collection_id, created_at) VALUES (?, ?, ?)"),
                           {id, folder, now});
            const QString attFolder = CatalogDatabase::attachmentDirectory(itemKey, attKey);
            QDir().mkpath(attFolder);
            QFile cover(attFolder + QStringLiteral("/cover.webp"));
            if (cover.open(QIODevice::WriteOnly))
                cover.write(QByteArray(512, char(i % 251)));
        }
    });
    LibraryStore::Options options;
    options.preferences = lib.preferences.get();
    lib.store = std::make_unique<LibraryStore>(*lib.catalog, std::move(options));
    (void)lib.store->items(); // warm file cache and cover cache
    return lib;
}

// The same six statements, the same columns, plain structs.
struct PlainItem
{
    QString id, storageKey, title, author, createdAt;
    std::optional<QString> lastOpenedAt, citeKey, source, sourceKey, extra, deletedAt;
    QString syncStatus, processingStatus, userId, updatedAt;
    std::optional<double> lastPosition;
};
struct PlainAttachment
{
    QString id, itemId, storageKey, fileName, contentType, linkMode, createdAt, updatedAt;
    std::optional<QString> sourceURL;
    qint64 fileSize, pageCount;
    bool isPrimary;
};

std::size_t bareLoop(db::Database &db)
{
    std::vector<PlainItem> items;
    for (const db::Row &r : db.fetchAll(QStringLiteral("SELECT * FROM items WHERE deleted_at IS NULL")))
        items.push_back({r.text(QStringLiteral("id")), r.text(QStringLiteral("storage_key")), r.text(QStringLiteral("title")),
                         r.text(QStringLiteral("author")), r.text(QStringLiteral("created_at")),
                         r.optText(QStringLiteral("last_opened_at")), r.optText(QStringLiteral("cite_key")),
                         r.optText(QStringLiteral("source")), r.optText(QStringLiteral("source_key")),
                         r.optText(QStringLiteral("extra")), r.optText(QStringLiteral("deleted_at")),
                         r.text(QStringLiteral("sync_status")), r.text(QStringLiteral("processing_status")),
                         r.text(QStringLiteral("user_id")), r.text(QStringLiteral("updated_at")),
                         r.optReal(QStringLiteral("last_position"))});
    std::vector<PlainAttachment> attachments;
    for (const db::Row &r : db.fetchAll(QStringLiteral("SELECT * FROM attachments")))
        attachments.push_back({r.text(QStringLiteral("id")), r.text(QStringLiteral("item_id")),
                               r.text(QStringLiteral("storage_key")), r.text(QStringLiteral("file_name")),
                               r.text(QStringLiteral("content_type")), r.text(QStringLiteral("link_mode")),
                               r.text(QStringLiteral("created_at")), r.text(QStringLiteral("updated_at")),
                               r.optText(QStringLiteral("source_url")), r.int64(QStringLiteral("file_size")),
                               r.int64(QStringLiteral("page_count")), r.flag(QStringLiteral("is_primary"))});
    std::vector<std::pair<QString, QString>> memberships;
    for (const db::Row &r : db.fetchAll(QStringLiteral("SELECT * FROM collection_items")))
        memberships.emplace_back(r.text(QStringLiteral("item_id")), r.text(QStringLiteral("collection_id")));
    std::vector<std::pair<QString, QString>> collections;
    for (const db::Row &r : db.fetchAll(QStringLiteral("SELECT * FROM collections")))
        collections.emplace_back(r.text(QStringLiteral("id")), r.text(QStringLiteral("name")));
    std::vector<std::pair<QString, QString>> citations;
    for (const db::Row &r : db.fetchAll(QStringLiteral("SELECT * FROM citations")))
        citations.emplace_back(r.text(QStringLiteral("item_id")), r.text(QStringLiteral("csl_json")));
    struct PlainValue
    {
        QString id, itemId, propertyId, name, type;
        std::optional<QString> optionId, text, optionName;
    };
    std::vector<PlainValue> values;
    for (const db::Row &r : db.fetchAll(QStringLiteral(
             "    SELECT\n        ipv.id AS value_id,\n        ipv.item_id,\n        ipv.property_id,\n"
             "        ipv.option_id,\n        ipv.text_value,\n        p.name AS property_name,\n"
             "        p.type AS property_type,\n        po.id AS po_id,\n        po.name AS option_name,\n"
             "        po.color_hex AS option_color_hex,\n        po.position AS option_position\n"
             "    FROM item_property_values ipv\n    JOIN properties p ON p.id = ipv.property_id\n"
             "    LEFT JOIN property_options po ON po.id = ipv.option_id")))
        values.push_back({r.text(QStringLiteral("value_id")), r.text(QStringLiteral("item_id")),
                          r.text(QStringLiteral("property_id")), r.text(QStringLiteral("property_name")),
                          r.text(QStringLiteral("property_type")), r.optText(QStringLiteral("po_id")),
                          r.optText(QStringLiteral("text_value")), r.optText(QStringLiteral("option_name"))});
    return items.size() + attachments.size() + memberships.size() + collections.size() + citations.size() + values.size();
}

void BM_ItemsRereadAfterOneWrite(benchmark::State &state)
{
    Library &lib = library(state.range(0));
    double storeSeconds = 0, bareSeconds = 0;
    // Iteration time is the store's re-read; the bare loop is timed beside it.
    for (auto _ : state) {
        lib.store->markOpened(QUuid::fromString(lib.firstId));
        QElapsedTimer timer;
        timer.start();
        benchmark::DoNotOptimize(lib.store->items().size());
        const double reread = double(timer.nsecsElapsed()) / 1e9;
        storeSeconds += reread;
        timer.restart();
        benchmark::DoNotOptimize(lib.catalog->dbQueue().read([](db::Database &db) { return bareLoop(db); }));
        const double bare = double(timer.nsecsElapsed()) / 1e9;
        bareSeconds += bare;
        state.SetIterationTime(reread);
    }
    state.counters["store_ms"] = benchmark::Counter(storeSeconds * 1000, benchmark::Counter::kAvgIterations);
    state.counters["bare_ms"] = benchmark::Counter(bareSeconds * 1000, benchmark::Counter::kAvgIterations);
    state.counters["ratio"] = bareSeconds > 0 ? storeSeconds / bareSeconds : 0;
}

void BM_FilteredItemsTitleSearchAndSort(benchmark::State &state)
{
    Library &lib = library(state.range(0));
    LibraryStore &store = *lib.store;
    store.setSelectedCollectionId(std::nullopt);
    store.setCurrentSort(LibrarySortOrder::title);
    store.setSortAscending(true);
    store.setSearchText(QStringLiteral("quantum"));
    // The first read in a revision also builds the search texts and sort
    // keys; the views read the list again on every refresh, so the warm read
    // is the one measured.
    (void)store.filteredItems();
    std::size_t shown = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(shown = std::size_t(store.filteredItems().size()));
    state.counters["shown"] = double(shown);
    store.setSearchText(QString());
    store.setSelectedCollectionId(PDFCollection::readingListId);
}

const std::int64_t kSmall = vesk::bench::size(10000, 60);
const std::int64_t kLarge = vesk::bench::size(100000, 120);

} // namespace

BENCHMARK(BM_ItemsRereadAfterOneWrite)->Arg(kSmall)->Arg(kLarge)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilteredItemsTitleSearchAndSort)->Arg(kLarge)->Unit(benchmark::kMillisecond);
