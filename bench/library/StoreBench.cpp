// The library store's two hot paths on a large library: re-reading the
// item list after one write, set against the SQLite C API running the same
// six statements and keeping every value in plain structs (the ratio is the
// store's overhead: decoding, grouping, model values, covers through the
// cache), with the same loop through db::Row beside it; and the item list
// with a title search and a title sort.
#include "BenchGoals.h"
#include "BenchLibrary.h"
#include "BenchSupport.h"

#include "library/catalog/CatalogDatabase.h"
#include "library/store/LibraryStore.h"
#include "library/support/Preferences.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>

#include <cstdio>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

using namespace vesk;

namespace {

// One generated library with everything needed to use it. Members are destroyed in reverse order
// of declaration, so the store goes first, then the catalogue it was built on, then the
// preferences it was given as a raw pointer. Keep that order when adding a member.
struct Library
{
    std::unique_ptr<Preferences> preferences;
    std::unique_ptr<CatalogDatabase> catalog;
    std::unique_ptr<LibraryStore> store;
    // The item that the edit benchmarks open, tag, rename and move; its id comes back from the
    // generator as text and is parsed to a QUuid where the store needs one.
    QString firstId;
};

// One library per size for the whole run (a library of no items gets one,
// to have something to edit).
Library &library(std::int64_t count)
{
    // The map lives as long as the process, so benchmarks asking for the same size share one
    // library and see the edits earlier ones made in it. The returned reference stays good when
    // other sizes are added, since each library sits behind its own pointer.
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
    // CatalogDatabase is constructed below without a path, so the folder has to be in HOME before
    // that line. The variable is process-wide and keeps the value of the size made last; a library
    // found in the map returns above without touching it.
    qputenv("HOME", QFile::encodeName(home));
    lib.preferences = std::make_unique<Preferences>(home + QStringLiteral("/prefs.conf"));
    lib.catalog = std::make_unique<CatalogDatabase>();
    lib.firstId = bench::writeGeneratedLibrary(*lib.catalog, count, bench::GeneratedCovers::placeholder);
    LibraryStore::Options options;
    // The options carry a bare pointer; the preferences stay owned by the Library.
    options.preferences = lib.preferences.get();
    lib.store = std::make_unique<LibraryStore>(*lib.catalog, std::move(options));
    (void)lib.store->items(); // warm file cache and cover cache
    return lib;
}

// The six statements the store runs, read into plain structs: every column,
// every row, as strings and numbers.
struct PlainItem
{
    // Both loops fill this struct by position with a braced list, as they do the other plain
    // structs. Field order here must match the order of values in cAPILoop and rowLoop: swapping
    // two neighbouring QString fields in one place still compiles and puts the text in the wrong
    // field. Optional fields keep SQL NULL apart from an empty string.
    QString id, userId, storageKey, title, author;
    std::optional<QString> lastOpenedAt;
    QString syncStatus, createdAt, updatedAt;
    std::optional<QString> citeKey;
    std::optional<double> lastPosition;
    std::optional<QString> source, sourceKey, extra;
    QString processingStatus;
    std::optional<QString> deletedAt;
};
struct PlainAttachment
{
    QString id, itemId, storageKey, fileName, contentType, linkMode;
    std::optional<QString> sourceURL;
    // SQLite has no boolean type, so isPrimary below is read as an integer and compared with zero,
    // while these two stay 64-bit as sqlite3_column_int64 returns them.
    qint64 fileSize = 0, pageCount = 0;
    bool isPrimary = false;
    QString createdAt, updatedAt;
};
struct PlainMembership
{
    QString itemId, collectionId, createdAt;
};
struct PlainCollection
{
    QString id, userId, name, icon;
    qint64 sortOrder = 0;
    std::optional<QString> parentId;
    bool isSmart = false, isSystem = false;
    std::optional<QString> filterRules;
    QString createdAt, updatedAt;
    std::optional<QString> source, sourceKey;
};
struct PlainCitation
{
    // A citation has no id of its own here; itemId ties it to its item. The year is the one number
    // among the optional columns and stays empty when the column is NULL, rather than becoming
    // year 0.
    QString itemId, cslJson, cslType;
    std::optional<QString> doi;
    std::optional<qint64> year;
    std::optional<QString> containerTitle, abstract, pmid, arxivId, isbn, issn;
    QString createdAt, updatedAt;
};
struct PlainValue
{
    // A value joined with its property and, where there is one, its option. optionId is what the
    // value row itself stores, optionRowId is the id found in property_options; when no option row
    // matches, optionRowId and the option fields after it are empty even if optionId is set.
    QString id, itemId, propertyId;
    std::optional<QString> optionId, text;
    QString propertyName, propertyType;
    std::optional<QString> optionRowId, optionName, optionColor;
    std::optional<qint64> optionPosition;
};
struct PlainTables
{
    std::vector<PlainItem> items;
    std::vector<PlainAttachment> attachments;
    std::vector<PlainMembership> memberships;
    std::vector<PlainCollection> collections;
    std::vector<PlainCitation> citations;
    std::vector<PlainValue> values;
    // Rows over all six tables, not items: 60 items with 60 attachments and nothing else give 120.
    // BM_ItemsRereadAfterOneWrite uses it to check that the C API loop and the db::Row loop read
    // the same amount.
    [[nodiscard]] std::size_t size() const
    {
        return items.size() + attachments.size() + memberships.size() + collections.size() + citations.size()
               + values.size();
    }
};

// Only this statement leaves out deleted items; the next four read their tables whole. Both loops
// use the same constants, so a change here alters both sides of the comparison. With SELECT * the
// column order does not matter, because values are looked up by column name.
const QString kItemsSQL = QStringLiteral("SELECT * FROM items WHERE deleted_at IS NULL");
const QString kAttachmentsSQL = QStringLiteral("SELECT * FROM attachments");
const QString kMembershipsSQL = QStringLiteral("SELECT * FROM collection_items");
const QString kCollectionsSQL = QStringLiteral("SELECT * FROM collections");
const QString kCitationsSQL = QStringLiteral("SELECT * FROM citations");
// The inner join drops a value whose property row is gone, while the left join keeps values
// without an option, such as plain text ones. The aliases are needed because three tables each
// have an id and two have a name; both loops look columns up under these aliases.
const QString kValuesSQL = QStringLiteral(
    "    SELECT\n        ipv.id AS value_id,\n        ipv.item_id,\n        ipv.property_id,\n"
    "        ipv.option_id,\n        ipv.text_value,\n        p.name AS property_name,\n"
    "        p.type AS property_type,\n        po.id AS po_id,\n        po.name AS option_name,\n"
    "        po.color_hex AS option_color_hex,\n        po.position AS option_position\n"
    "    FROM item_property_values ipv\n    JOIN properties p ON p.id = ipv.property_id\n"
    "    LEFT JOIN property_options po ON po.id = ipv.option_id");

// The baseline: the SQLite C API, one prepared statement per table, each
// column found by name once and then read by index.
class CStatement
{
public:
    // The UTF-8 text need only live through the prepare call, as SQLite keeps what it needs. When
    // preparing fails the constructor throws and the destructor does not run, but nothing leaks:
    // SQLite leaves the statement pointer null on error.
    CStatement(sqlite3 *db, const QString &sql)
    {
        const QByteArray text = sql.toUtf8();
        if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &m_stmt, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db));
    }
    ~CStatement() { sqlite3_finalize(m_stmt); }
    // The object owns its statement, and a copy would finalize the same pointer a second time.
    CStatement(const CStatement &) = delete;
    CStatement &operator=(const CStatement &) = delete;

    // True means a row is ready, false means the result is finished. Other codes throw, so a lock
    // or read error cannot pass for a shorter table and make the baseline look faster than it is.
    bool step()
    {
        const int rc = sqlite3_step(m_stmt);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            throw std::runtime_error(sqlite3_errstr(rc));
        return rc == SQLITE_ROW;
    }
    // Searches the column names from the left and throws when the name is absent, so a renamed
    // column stops the run instead of reading another one. It is a linear search with string
    // compares, which is why callers do it once per column before the first step and keep the
    // index.
    [[nodiscard]] int at(const char *name) const
    {
        for (int c = 0; c < sqlite3_column_count(m_stmt); ++c) {
            if (std::strcmp(sqlite3_column_name(m_stmt, c), name) == 0)
                return c;
        }
        throw std::runtime_error(name);
    }
    [[nodiscard]] QString text(int c) const
    {
        // The text has to be fetched before its length, since fetching may convert the stored
        // value and change the byte count. For NULL the pointer is null and the length 0, which
        // gives a null QString. fromUtf8 copies, so the result outlives the next step, which
        // invalidates SQLite's buffer.
        const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, c));
        return QString::fromUtf8(data, sqlite3_column_bytes(m_stmt, c));
    }
    [[nodiscard]] std::optional<QString> optText(int c) const
    {
        // The type is asked before the value is read, because SQLite does not define the reported
        // type after a conversion. The numeric variants below check in the same order.
        if (sqlite3_column_type(m_stmt, c) == SQLITE_NULL)
            return std::nullopt;
        return text(c);
    }
    // NULL reads as 0 here; use optInt64 where the two must differ.
    [[nodiscard]] qint64 int64(int c) const { return sqlite3_column_int64(m_stmt, c); }
    [[nodiscard]] std::optional<qint64> optInt64(int c) const
    {
        if (sqlite3_column_type(m_stmt, c) == SQLITE_NULL)
            return std::nullopt;
        return int64(c);
    }
    [[nodiscard]] std::optional<double> optReal(int c) const
    {
        if (sqlite3_column_type(m_stmt, c) == SQLITE_NULL)
            return std::nullopt;
        return sqlite3_column_double(m_stmt, c);
    }

private:
    sqlite3_stmt *m_stmt = nullptr;
};

// Each table is read in its own block so that its statement is finalized before the next one is
// prepared. Rows are stepped straight into the plain structs without a row object in between. The
// callers pass the handle of the store's own database queue, so the loop works on the same
// connection as db::Row does.
PlainTables cAPILoop(sqlite3 *db)
{
    PlainTables t;
    {
        CStatement s(db, kItemsSQL);
        // The indices are looked up while the statement is prepared but not yet stepped, which
        // works on an empty table too. They hold for this statement only and must not be carried
        // into another block.
        const int id = s.at("id"), userId = s.at("user_id"), storageKey = s.at("storage_key"), title = s.at("title"),
                  author = s.at("author"), lastOpenedAt = s.at("last_opened_at"), syncStatus = s.at("sync_status"),
                  createdAt = s.at("created_at"), updatedAt = s.at("updated_at"), citeKey = s.at("cite_key"),
                  lastPosition = s.at("last_position"), source = s.at("source"), sourceKey = s.at("source_key"),
                  extra = s.at("extra"), processingStatus = s.at("processing_status"), deletedAt = s.at("deleted_at");
        while (s.step())
            t.items.push_back({s.text(id), s.text(userId), s.text(storageKey), s.text(title), s.text(author),
                               s.optText(lastOpenedAt), s.text(syncStatus), s.text(createdAt), s.text(updatedAt),
                               s.optText(citeKey), s.optReal(lastPosition), s.optText(source), s.optText(sourceKey),
                               s.optText(extra), s.text(processingStatus), s.optText(deletedAt)});
    }
    {
        CStatement s(db, kAttachmentsSQL);
        const int id = s.at("id"), itemId = s.at("item_id"), storageKey = s.at("storage_key"),
                  fileName = s.at("file_name"), contentType = s.at("content_type"), linkMode = s.at("link_mode"),
                  sourceURL = s.at("source_url"), fileSize = s.at("file_size"), pageCount = s.at("page_count"),
                  isPrimary = s.at("is_primary"), createdAt = s.at("created_at"), updatedAt = s.at("updated_at");
        while (s.step())
            t.attachments.push_back({s.text(id), s.text(itemId), s.text(storageKey), s.text(fileName),
                                     s.text(contentType), s.text(linkMode), s.optText(sourceURL), s.int64(fileSize),
                                     s.int64(pageCount), s.int64(isPrimary) != 0, s.text(createdAt),
                                     s.text(updatedAt)});
    }
    {
        CStatement s(db, kMembershipsSQL);
        const int itemId = s.at("item_id"), collectionId = s.at("collection_id"), createdAt = s.at("created_at");
        while (s.step())
            t.memberships.push_back({s.text(itemId), s.text(collectionId), s.text(createdAt)});
    }
    {
        CStatement s(db, kCollectionsSQL);
        const int id = s.at("id"), userId = s.at("user_id"), name = s.at("name"), icon = s.at("icon"),
                  sortOrder = s.at("sort_order"), parentId = s.at("parent_id"), isSmart = s.at("is_smart"),
                  isSystem = s.at("is_system"), filterRules = s.at("filter_rules"), createdAt = s.at("created_at"),
                  updatedAt = s.at("updated_at"), source = s.at("source"), sourceKey = s.at("source_key");
        while (s.step())
            t.collections.push_back({s.text(id), s.text(userId), s.text(name), s.text(icon), s.int64(sortOrder),
                                     s.optText(parentId), s.int64(isSmart) != 0, s.int64(isSystem) != 0,
                                     s.optText(filterRules), s.text(createdAt), s.text(updatedAt), s.optText(source),
                                     s.optText(sourceKey)});
    }
    {
        CStatement s(db, kCitationsSQL);
        const int itemId = s.at("item_id"), cslJson = s.at("csl_json"), cslType = s.at("csl_type"), doi = s.at("doi"),
                  year = s.at("year"), containerTitle = s.at("container_title"), abstract = s.at("abstract"),
                  pmid = s.at("pmid"), arxivId = s.at("arxiv_id"), isbn = s.at("isbn"), issn = s.at("issn"),
                  createdAt = s.at("created_at"), updatedAt = s.at("updated_at");
        while (s.step())
            t.citations.push_back({s.text(itemId), s.text(cslJson), s.text(cslType), s.optText(doi), s.optInt64(year),
                                   s.optText(containerTitle), s.optText(abstract), s.optText(pmid),
                                   s.optText(arxivId), s.optText(isbn), s.optText(issn), s.text(createdAt),
                                   s.text(updatedAt)});
    }
    {
        // The names are the aliases from kValuesSQL, not the columns of the tables. The local
        // called text is a column index, while s.text is the method that reads it.
        CStatement s(db, kValuesSQL);
        const int id = s.at("value_id"), itemId = s.at("item_id"), propertyId = s.at("property_id"),
                  optionId = s.at("option_id"), text = s.at("text_value"), propertyName = s.at("property_name"),
                  propertyType = s.at("property_type"), optionRowId = s.at("po_id"), optionName = s.at("option_name"),
                  optionColor = s.at("option_color_hex"), optionPosition = s.at("option_position");
        while (s.step())
            t.values.push_back({s.text(id), s.text(itemId), s.text(propertyId), s.optText(optionId), s.optText(text),
                                s.text(propertyName), s.text(propertyType), s.optText(optionRowId),
                                s.optText(optionName), s.optText(optionColor), s.optInt64(optionPosition)});
    }
    return t;
}

// The same six statements through our own db::Row (a column-name list per
// row, a QVariant per value), for comparison.
PlainTables rowLoop(db::Database &db)
{
    PlainTables t;
    // Values must be listed in the same order as in cAPILoop, since both fill the structs by
    // position. Here the column is found by name again for each row, which the C loop does once
    // per statement; that difference is part of what row/capi shows.
    for (const db::Row &r : db.fetchAll(kItemsSQL))
        t.items.push_back({r.text(QStringLiteral("id")), r.text(QStringLiteral("user_id")),
                           r.text(QStringLiteral("storage_key")), r.text(QStringLiteral("title")),
                           r.text(QStringLiteral("author")), r.optText(QStringLiteral("last_opened_at")),
                           r.text(QStringLiteral("sync_status")), r.text(QStringLiteral("created_at")),
                           r.text(QStringLiteral("updated_at")), r.optText(QStringLiteral("cite_key")),
                           r.optReal(QStringLiteral("last_position")), r.optText(QStringLiteral("source")),
                           r.optText(QStringLiteral("source_key")), r.optText(QStringLiteral("extra")),
                           r.text(QStringLiteral("processing_status")), r.optText(QStringLiteral("deleted_at"))});
    for (const db::Row &r : db.fetchAll(kAttachmentsSQL))
        t.attachments.push_back({r.text(QStringLiteral("id")), r.text(QStringLiteral("item_id")),
                                 r.text(QStringLiteral("storage_key")), r.text(QStringLiteral("file_name")),
                                 r.text(QStringLiteral("content_type")), r.text(QStringLiteral("link_mode")),
                                 r.optText(QStringLiteral("source_url")), r.int64(QStringLiteral("file_size")),
                                 r.int64(QStringLiteral("page_count")), r.flag(QStringLiteral("is_primary")),
                                 r.text(QStringLiteral("created_at")), r.text(QStringLiteral("updated_at"))});
    for (const db::Row &r : db.fetchAll(kMembershipsSQL))
        t.memberships.push_back({r.text(QStringLiteral("item_id")), r.text(QStringLiteral("collection_id")),
                                 r.text(QStringLiteral("created_at"))});
    for (const db::Row &r : db.fetchAll(kCollectionsSQL))
        t.collections.push_back({r.text(QStringLiteral("id")), r.text(QStringLiteral("user_id")),
                                 r.text(QStringLiteral("name")), r.text(QStringLiteral("icon")),
                                 r.int64(QStringLiteral("sort_order")), r.optText(QStringLiteral("parent_id")),
                                 r.flag(QStringLiteral("is_smart")), r.flag(QStringLiteral("is_system")),
                                 r.optText(QStringLiteral("filter_rules")), r.text(QStringLiteral("created_at")),
                                 r.text(QStringLiteral("updated_at")), r.optText(QStringLiteral("source")),
                                 r.optText(QStringLiteral("source_key"))});
    for (const db::Row &r : db.fetchAll(kCitationsSQL))
        t.citations.push_back({r.text(QStringLiteral("item_id")), r.text(QStringLiteral("csl_json")),
                               r.text(QStringLiteral("csl_type")), r.optText(QStringLiteral("doi")),
                               r.optInt64(QStringLiteral("year")), r.optText(QStringLiteral("container_title")),
                               r.optText(QStringLiteral("abstract")), r.optText(QStringLiteral("pmid")),
                               r.optText(QStringLiteral("arxiv_id")), r.optText(QStringLiteral("isbn")),
                               r.optText(QStringLiteral("issn")), r.text(QStringLiteral("created_at")),
                               r.text(QStringLiteral("updated_at"))});
    for (const db::Row &r : db.fetchAll(kValuesSQL))
        t.values.push_back({r.text(QStringLiteral("value_id")), r.text(QStringLiteral("item_id")),
                            r.text(QStringLiteral("property_id")), r.optText(QStringLiteral("option_id")),
                            r.optText(QStringLiteral("text_value")), r.text(QStringLiteral("property_name")),
                            r.text(QStringLiteral("property_type")), r.optText(QStringLiteral("po_id")),
                            r.optText(QStringLiteral("option_name")), r.optText(QStringLiteral("option_color_hex")),
                            r.optInt64(QStringLiteral("option_position"))});
    return t;
}

// Reads the timer without restarting it, so callers can take several readings and subtract them.
// 2,500,000 ns gives 0.0025 s.
double secondsOf(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e9;
}

// Iteration time is the store's re-read after one write; the C API loop and
// the db::Row loop are timed beside it in the same iteration, on the same
// connection, so the ratios hold under whatever load the machine has. The
// three reads take turns going first; each loop's tables are freed after its
// timing and before the next read, as the store frees its old list in the
// write before it reads again.
void BM_ItemsRereadAfterOneWrite(benchmark::State &state)
{
    Library &lib = library(state.range(0));
    double writeSeconds = 0, storeSeconds = 0, cAPISeconds = 0, rowSeconds = 0;
    std::size_t storeCount = 0, cAPICount = 0, rowCount = 0;
    // Rotates the order of the reads. With turn 0 the order is store, C API, db::Row; with turn 1
    // it is C API, db::Row, store; with turn 2 db::Row goes first. Over a multiple of three
    // iterations each read therefore leads equally often.
    int turn = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        lib.store->markOpened(QUuid::fromString(lib.firstId));
        writeSeconds += secondsOf(timer);
        // Set in the store's case, which runs exactly once per iteration because turn + k passes
        // through all three remainders as k goes from 0 to 2.
        double reread = 0;
        for (int k = 0; k < 3; ++k) {
            timer.restart();
            switch ((turn + k) % 3) {
            case 0:
                storeCount = std::size_t(lib.store->items().size());
                reread = secondsOf(timer);
                storeSeconds += reread;
                break;
            case 1: {
                const PlainTables tables =
                    lib.catalog->dbQueue().read([](db::Database &db) { return cAPILoop(db.handle()); });
                cAPISeconds += secondsOf(timer);
                // Counted after the time is taken, and the tables are freed at the closing brace
                // of the case, so neither falls into this read or, because of the restart at the
                // top of the loop, into the next.
                cAPICount = tables.size();
                break;
            }
            default: {
                const PlainTables tables = lib.catalog->dbQueue().read([](db::Database &db) { return rowLoop(db); });
                rowSeconds += secondsOf(timer);
                rowCount = tables.size();
                break;
            }
            }
        }
        ++turn;
        benchmark::DoNotOptimize(storeCount + cAPICount + rowCount);
        state.SetIterationTime(reread);
    }
    // The store's count is items only, while the other two count rows of six tables, so it is
    // checked against the requested size and they against each other. The counts are those of the
    // last iteration.
    if (storeCount != std::size_t(state.range(0)) || cAPICount != rowCount)
        state.SkipWithError("the three reads did not read the same library");
    // The library divides such a counter by the number of iterations: 0.6 s summed over 12
    // iterations becomes 600 / 12 = 50 ms. The two ratios below are plain numbers made from the
    // sums and must not be averaged again.
    const auto perIteration = [&](double seconds) {
        return benchmark::Counter(seconds * 1000, benchmark::Counter::kAvgIterations);
    };
    state.counters["write_ms"] = perIteration(writeSeconds);
    state.counters["store_ms"] = perIteration(storeSeconds);
    state.counters["capi_ms"] = perIteration(cAPISeconds);
    state.counters["store/capi"] = cAPISeconds > 0 ? storeSeconds / cAPISeconds : 0;
    state.counters["row_ms"] = perIteration(rowSeconds);
    state.counters["row/capi"] = cAPISeconds > 0 ? rowSeconds / cAPISeconds : 0;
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
    // keys (first_ms, with the item list already read); the views read the
    // list again on every refresh, so the warm read is the one measured.
    (void)store.items();
    QElapsedTimer first;
    first.start();
    (void)store.filteredItemList();
    state.counters["first_ms"] = double(first.nsecsElapsed()) / 1e6;
    // Assigned inside the loop so that the number of matches can be reported; a search that
    // matches nothing would show up as 0 beside its time.
    std::size_t shown = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(shown = std::size_t(store.filteredItemList().size()));
    state.counters["shown"] = double(shown);
    // The library is shared with the other benchmarks of this size, so the search and the
    // collection choice made above must not stay behind and narrow the lists they read.
    store.setSearchText(QString());
    store.setSelectedCollectionId(PDFCollection::readingListId);
}

// One edit as the user makes it, on the main thread from the write to the
// lists the views read again (the table's list, the sidebar's collections
// and tag counts), against the bare SQLite C API committing the same
// statement on a connection of its own. Kinds: 0 a tag set or taken off,
// 1 a rename, 2 a move into another collection.
void BM_OneEditMainThread(benchmark::State &state)
{
    const std::int64_t size = state.range(0);
    const int kind = int(state.range(1));
    // Size 0 runs on the library of one item, as the edit needs an item to work on; the items
    // counter still reports 0.
    Library &lib = library(std::max<std::int64_t>(size, 1));
    LibraryStore &store = *lib.store;
    const QUuid itemId = QUuid::fromString(lib.firstId);
    // Looked up before the timing starts. The tag edit dereferences both without a check, so it
    // relies on the generated library having a tags property with at least one option; the other
    // two kinds do not use them.
    std::optional<PropertyDefinition> tags = store.tagsProperty();
    std::optional<PropertyOption> option;
    if (tags && !tags->options.isEmpty())
        option = tags->options.front();
    sqlite3 *bare = nullptr;
    sqlite3_open(QFile::encodeName(lib.catalog->dbQueue().path()).constData(), &bare);
    sqlite3_busy_timeout(bare, 5000);
    sqlite3_exec(bare, "PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr);
    // The table holds the list it shows while the edit is written.
    LibraryItemList shown = store.filteredItemList();
    (void)store.collections();
    (void)store.tagOptionsWithCounts();
    std::vector<double> edits, bares, writes, lists, sidebars;
    // Moves go into collections made beforehand: making one is an edit of
    // its own (and rewrites every item's collection list).
    QList<PDFCollection> targets;
    if (kind == 2) {
        // One target per round, so targets[round] stays in range and each move goes to a
        // collection the item has not been moved to before. The lists are read again afterwards to
        // keep the cost of making the collections out of the first round.
        for (int i = 0; i < int(state.max_iterations); ++i)
            targets << *store.createCollection(QStringLiteral("Target %1").arg(i));
        shown = store.filteredItemList();
        (void)store.collections();
        (void)store.tagOptionsWithCounts();
    }
    int round = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        QString bareSQL;
        const QString id = lib.firstId;
        if (kind == 0) {
            // Setting and removing alternate so that each round has something to change: nine
            // rounds make five sets and four removals.
            if (round % 2 == 0)
                store.setItemSelectValue(itemId, *tags, option->id);
            else
                store.removeItemSelectValue(itemId, tags->id, option->id);
            bareSQL = QStringLiteral("UPDATE item_property_values SET text_value = NULL WHERE item_id = '%1'").arg(id);
        } else if (kind == 1) {
            // The bare statement below writes another title, so each rename finds a different one
            // to replace: "Renamed 1" goes over "Bare 0". Fetching the item is inside the timing,
            // as it is for a move.
            store.updateTitle(*store.item(itemId), QStringLiteral("Renamed %1").arg(round));
            bareSQL = QStringLiteral("UPDATE items SET title = 'Bare %1', updated_at = updated_at WHERE id = '%2'")
                          .arg(round)
                          .arg(id);
        } else {
            const PDFCollection *target = &targets[round];
            store.addItem(*store.item(itemId), target->id);
            bareSQL = QStringLiteral("INSERT OR IGNORE INTO collection_items (item_id, collection_id, created_at) "
                                     "VALUES ('%1', '%2', 'x')")
                          .arg(id, CatalogDatabase::uuidText(target->id));
        }
        const double write = secondsOf(timer);
        // What the views read once the burst is over.
        shown = store.filteredItemList();
        benchmark::DoNotOptimize(shown.size());
        // One timer runs through the whole edit and the parts are differences. Readings of 4, 10
        // and 12 ms give a write of 4, a list of 6, a sidebar of 2 and an edit of 12.
        const double list = secondsOf(timer) - write;
        benchmark::DoNotOptimize(store.collections().size());
        benchmark::DoNotOptimize(store.tagOptionsWithCounts().size());
        const double edit = secondsOf(timer);
        writes.push_back(write);
        lists.push_back(list);
        sidebars.push_back(edit - write - list);
        edits.push_back(edit);
        timer.restart();
        // BEGIN IMMEDIATE takes the write lock at the start, so waiting for it happens there and
        // not halfway through the transaction.
        const QByteArray sql = (QStringLiteral("BEGIN IMMEDIATE; ") + bareSQL + QStringLiteral("; COMMIT;")).toUtf8();
        sqlite3_exec(bare, sql.constData(), nullptr, nullptr, nullptr);
        bares.push_back(secondsOf(timer));
        // The bare write is another connection's: let the store see it now,
        // outside the timing, as it would after the command-line tool.
        store.invalidateCaches();
        // Loads the list again here so that the next round's timing does not pay for the
        // invalidation in its list read.
        shown = store.filteredItemList();
        ++round;
        state.SetIterationTime(edit);
    }
    sqlite3_close(bare);
    // Medians keep one slow round, such as one that hits a checkpoint, from deciding the figure.
    // The samples are in seconds, hence the factor of 1000.
    const double editMs = vesk::bench::median(edits) * 1000, bareMs = vesk::bench::median(bares) * 1000;
    state.counters["items"] = double(size);
    state.counters["edit_ms"] = editMs;
    state.counters["bare_ms"] = bareMs;
    state.counters["edit/bare"] = bareMs > 0 ? editMs / bareMs : 0;
    state.counters["write_ms"] = vesk::bench::median(writes) * 1000;
    state.counters["list_ms"] = vesk::bench::median(lists) * 1000;
    state.counters["sidebar_ms"] = vesk::bench::median(sidebars) * 1000;
    static const char *const kinds[] = {"tag", "rename", "move"};
    // Only the two largest sizes of a full run are judged: 50 ms at 20,000 items and 200 ms at
    // 100,000. The kind indexes the array above, so a fourth kind needs a name there as well as a
    // branch in the loop.
    if (size >= 20000 && !vesk::bench::smoke()) {
        vesk::bench::Goals::shared().check(std::string("one edit (") + kinds[kind] + ") main thread at "
                                               + std::to_string(size) + " items",
                                           editMs, size >= 100000 ? 200 : 50, "ms", "the edit budget");
        std::printf("one edit (%s) at %lld items: %.2f ms, the bare write and read %.2f ms\n", kinds[kind],
                    static_cast<long long>(size), editMs, bareMs);
    }
}

// A full read of every item (what the store does when a write cannot be
// patched in: another program's commit, a renamed collection or tag)
// against the same rows read with the C API into plain structs.
void BM_FullItemRead(benchmark::State &state)
{
    const std::int64_t size = state.range(0);
    Library &lib = library(std::max<std::int64_t>(size, 1));
    std::vector<double> store, bare;
    int turn = 0;
    for (auto _ : state) {
        double mine = 0;
        for (int k = 0; k < 2; ++k) {
            QElapsedTimer timer;
            timer.start();
            // The two reads swap places each iteration, store first on even turns, so neither
            // always profits from pages the other has just brought into the cache.
            if ((turn + k) % 2 == 0) {
                // fetchAllItems is called on the class with just the database, so it does not go
                // through this library's store object or a list it holds. The time is taken while
                // the result is still alive, leaving out its release; the C API side does the
                // same.
                const QList<LibraryItem> all = lib.catalog->dbQueue().read(
                    [&](db::Database &db) { return LibraryStore::fetchAllItems(db); });
                benchmark::DoNotOptimize(all.size());
                mine = secondsOf(timer);
                store.push_back(mine);
            } else {
                const PlainTables tables = lib.catalog->dbQueue().read([](db::Database &db) { return cAPILoop(db.handle()); });
                benchmark::DoNotOptimize(tables.size());
                bare.push_back(secondsOf(timer));
            }
        }
        ++turn;
        state.SetIterationTime(mine);
    }
    const double storeMs = vesk::bench::median(store) * 1000, bareMs = vesk::bench::median(bare) * 1000;
    state.counters["items"] = double(size);
    state.counters["store_ms"] = storeMs;
    state.counters["capi_ms"] = bareMs;
    state.counters["store/capi"] = bareMs > 0 ? storeMs / bareMs : 0;
    // Judged at 100,000 items in a full run only: the store may take up to twice as long as the C
    // API loop.
    if (size >= 100000 && !vesk::bench::smoke())
        vesk::bench::Goals::shared().compare("full refresh at " + std::to_string(size) + " items, against the C API",
                                             storeMs, bareMs, "ms", 2.0);
}

// The first number is for a full run, the second for a smoke run. The registrations below read
// these constants while the program's statics are initialised, which goes from top to bottom in a
// source file, so they must stay above them.
const std::int64_t kSmall = vesk::bench::size(10000, 60);
const std::int64_t kLarge = vesk::bench::size(100000, 120);

} // namespace

// A few rounds at each size, so each of the three reads goes first in one
// (one round in a smoke run).
BENCHMARK(BM_ItemsRereadAfterOneWrite)
    ->Arg(kSmall)
    ->Iterations(vesk::bench::size(12, 1))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
// Three iterations let each read lead once on the large library. Manual time makes the reported
// figure the store's read alone; the write and the other two reads are in the counters.
BENCHMARK(BM_ItemsRereadAfterOneWrite)
    ->Arg(kLarge)
    ->Iterations(vesk::bench::size(3, 1))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilteredItemsTitleSearchAndSort)->Arg(kLarge)->Unit(benchmark::kMillisecond);

// One edit and a full read at the sizes researchers keep.
static void editSizes(benchmark::internal::Benchmark *b)
{
    // Four sizes by three kinds give twelve runs. The arguments arrive as range(0) for the size
    // and range(1) for the kind. The cast on 0 gives the list a single element type.
    for (std::int64_t size : {std::int64_t(0), vesk::bench::size(5000, 20), vesk::bench::size(20000, 40),
                              vesk::bench::size(100000, 120)})
        for (int kind = 0; kind < 3; ++kind)
            b->Args({size, kind});
}
// The iteration count also decides how many target collections a move run makes beforehand.
BENCHMARK(BM_OneEditMainThread)
    ->Apply(editSizes)
    ->Iterations(vesk::bench::size(9, 1))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
// Six iterations give each side three turns at going first. Size 0 uses the library of one item,
// as the edits do.
BENCHMARK(BM_FullItemRead)
    ->Arg(0)
    ->Arg(vesk::bench::size(5000, 20))
    ->Arg(vesk::bench::size(20000, 40))
    ->Arg(vesk::bench::size(100000, 120))
    ->Iterations(vesk::bench::size(6, 1))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
