#pragma once

// The one observable library store over the catalogue. Every view, importer
// and service reads and changes the library through it.
//
// Thread: the store lives on the main thread and every member is called
// there (folder import included: its awaits come back to the store's
// thread). Reads and writes run synchronously on the catalogue's serial
// queue, but for two reads on the queue's worker: the prefetch of the item
// list and the re-read of the items a write touched (the patch read, one
// at a time; invalidating starts it and never waits for the queue, and a
// burst's notice waits for it, so the views read a list at hand). The store
// has no locks of its own.
//
// Revision and caches: `revision` starts at 0 and only invalidateCaches()
// (and invalidateItems()) changes it, by one. The four cached lists (items, collections, property
// definitions, duplicate groups) are each kept with the revision they were
// read at and are returned only while it equals `revision`. A read that
// fails caches the empty list under the current revision, so it stands until
// the next write. Collections, property definitions and the tag counts,
// which come from catalogue tables alone, are also kept across revisions
// while no one has written their tables since they were read (the
// catalogue connection counts its writes per table; another connection's
// commit or a schema change makes them stale). filteredItems() is kept likewise, and also dropped when
// any observed field or the locale changes; the Bin, the quiz-card list and
// smart collections with date rules are worked out on every call. Where
// the item list was patched, the filtered list is patched too: each of the
// table's edits is recorded, the items it names are taken out and placed
// again by binary search in the list's total order (key, then table
// order), so it equals a fresh filter and sort.
//
// Writes: every operation that changes the catalogue runs all its
// statements in one write transaction. On success it calls
// invalidateCaches() exactly once; on failure it logs "<operation> failed:
// <description>" in the "store" category, keeps caches and revision, and
// returns as after success (callers are never told).
//
// Another program's lock (the `vesk` tool writing the same file): with
// LockedWrites::keep (the application) a write never waits on this thread.
// It is tried at once; when the write lock is held elsewhere it is kept and
// run on the catalogue's worker, which waits for the lock there, and the
// call returns as after success. Kept writes land in the order they were
// asked for (a write asked for while one is kept queues behind it), each
// invalidating the caches when it lands, as any write. When the lock
// outlasts lockPatience, every kept write is given up and writeNotMade()
// says so in words, once per change: nothing is dropped silently.
// LockedWrites::wait (a command-line tool) waits up to the busy timeout
// and fails as any failed write.
//
// Outside changes: another connection's commit (seen by the patch read,
// after a write of ours or the library-change notice) does not drop the
// item list. Our own writes are still patched into it, and the whole list
// is read again on the catalogue's worker, at most one such read at a time
// and spaced out; when it lands it replaces the list and the views hear of
// it as of a write.
//
// Observation: each observed field emits changed(field) when an assignment
// changes its value; an equal value is stored silently. Two exceptions:
// fullTextSearchResults notifies on every assignment, and the hidden system
// collections are written to the preferences on every assignment.
//
// Full-text search: scheduleFullTextSearch() cancels any earlier search
// (it can no longer touch the store), then either clears (mode off, empty
// text, no index) or waits 0.3 s on the injectable delay timer and runs
// one index search of at most 50 results, one per item. A search that was
// superseded or cleared meanwhile is dropped when it returns.

#include "library/catalog/CatalogDatabase.h"
#include "library/catalog/CatalogRecords.h"
#include "library/fulltext/FTSIndexService.h"
#include "library/model/FilterRuleSet.h"
#include "library/model/LibraryItem.h"
#include "library/model/LibraryItemList.h"
#include "library/model/PDFCollection.h"
#include "library/model/PropertyDefinition.h"
#include "library/store/CoverCache.h"
#include "library/store/StoreServices.h"

#include <QCoro/QCoroTask>

#include <QDateTime>
#include <QElapsedTimer>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <QVariantList>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vesk {

class Preferences;

// What a store write does when another program holds the catalogue's lock
// (see LibraryStore's head).
enum class LockedWrites : quint8 { keep, wait };

// What the application (or a test) may put in place of the defaults.
struct LibraryStoreOptions
{
    LockedWrites lockedWrites = LockedWrites::keep;
    // How long kept writes wait for another program's lock before they
    // are given up (and writeNotMade() tells).
    std::chrono::milliseconds lockPatience{20000};
    // Default: a single-shot QTimer.
    std::unique_ptr<SearchDelayTimer> searchDelay;
    // Default: the library model's cite keys.
    std::shared_ptr<CiteKeyService> citeKeys;
    // Default: Preferences::shared().
    Preferences *preferences = nullptr;
};

// How insertItem places a new item beyond its two rows.
struct ItemInsertOptions
{
    // A collection the item joins in the same transaction as its rows, so
    // no crash can leave it in the library but outside that collection.
    std::optional<QUuid> collectionId;
    // Runs once the rows are committed, before the caches are dropped and
    // anyone can read the item: an importer moves the item's staged folder
    // into place here (see StagedItemFolder). False undoes the insert: the
    // rows are deleted again and no item is returned. (Should that delete
    // fail too, the rows stay: the caller keeps its staged folder for the
    // next start, which then moves it into place.)
    std::function<bool()> afterCommit;
};

// What commitItem() did, for itemCommitted() on the store's thread.
struct ItemCommit
{
    // The rows are committed and options.afterCommit held.
    bool committed = false;
    // Refused after the commit and the undo failed too: the rows stay until
    // the next start (the caches must learn of them all the same).
    bool rowsRemain = false;
    // The item's row as stored, its attachment and its collection.
    ItemRecord row;
    AttachmentRecord attachment;
    QList<PDFCollection> collections;
};

namespace storedetail {
// What an item list was read from: the connection and the versions that
// another connection's commit or a schema change moves.
struct ItemsSource
{
    quint64 connection = 0;
    qint64 dataVersion = 0;
    qint64 schemaVersion = 0;
};
// A full read of the items, with each one's rowid in the same order.
struct FullItemRead
{
    std::shared_ptr<LibraryItemTable> items;
    std::vector<qint64> rowids;
    ItemsSource source;
};
// An item read again for a patch: none when it left the list.
struct PatchedItem
{
    QUuid id;
    std::optional<LibraryItem> item;
    qint64 rowid = 0;
};
// The items written since the list was read, read again; not patchable
// when the list must be read whole.
struct PatchRead
{
    bool patchable = false;
    std::vector<PatchedItem> items;
    // Another connection committed since the list was read: the items
    // above are ours; the list must also be read again whole (later).
    bool outsideChanged = false;
};
// Another connection's commits read again: the items that differ from the
// list compared with, or the whole list when many do.
struct OutsideRead
{
    // The catalogue connection's versions taken just before the read's
    // snapshot began: every commit they count is in the read.
    ItemsSource source;
    std::vector<PatchedItem> changed;
    std::optional<FullItemRead> whole;
};
} // namespace storedetail

class LibraryStore final : public QObject
{
    Q_OBJECT

public:
    enum class Field {
        ftsIndexService,
        searchText,
        currentSort,
        sortAscending,
        selectedCollectionId,
        selectedTagOptionId,
        isFullTextSearchActive,
        fullTextSearchResults,
        fullTextSearchOrder,
        isFullTextSearching,
        selectedTypes,
        selectedTagOptionIds,
        selectedStatusOptionIds,
        hiddenSystemCollectionIds,
        revision,
    };
    Q_ENUM(Field)

    using SearchResult = FTSIndexService::SearchResult;
    // One index search: query, limit, item ids to restrict to, one result
    // per item. Must not throw; failures give an empty list.
    using FullTextSearch = std::function<QCoro::Task<std::vector<SearchResult>>(
        QString query, int limit, std::optional<QStringList> itemIds, bool bestPerItem)>;

    struct TagCount
    {
        PropertyOption option;
        qint64 count = 0;
        bool operator==(const TagCount &) const = default;
    };

    using Options = LibraryStoreOptions;

    static constexpr std::chrono::milliseconds kFullTextSearchDelay{300};
    static constexpr int kFullTextSearchLimit = 50;

    // Reads the hidden system collections from the preferences; no
    // catalogue read. `database` must outlive the store.
    explicit LibraryStore(CatalogDatabase &database, Options options = {}, QObject *parent = nullptr);
    ~LibraryStore() override;

    [[nodiscard]] CatalogDatabase &database() const { return m_database; }

    // --- Observed state -----------------------------------------------------
    [[nodiscard]] const std::shared_ptr<FTSIndexService> &ftsIndexService() const { return m_ftsIndexService; }
    // Also makes the service's search the one full-text searches use.
    void setFtsIndexService(std::shared_ptr<FTSIndexService> service);
    // Replaces the search the scheduler runs (none: no index, searches
    // clear instead). setFtsIndexService() sets it to the service's search.
    void setFullTextSearch(FullTextSearch search);
    [[nodiscard]] bool hasFullTextSearch() const { return bool(m_search); }

    [[nodiscard]] const QString &searchText() const { return m_searchText; }
    void setSearchText(const QString &text);
    [[nodiscard]] LibrarySortOrder currentSort() const { return m_currentSort; }
    void setCurrentSort(LibrarySortOrder order);
    [[nodiscard]] bool sortAscending() const { return m_sortAscending; }
    void setSortAscending(bool ascending);
    [[nodiscard]] const std::optional<QUuid> &selectedCollectionId() const { return m_selectedCollectionId; }
    void setSelectedCollectionId(const std::optional<QUuid> &id);
    [[nodiscard]] const std::optional<QUuid> &selectedTagOptionId() const { return m_selectedTagOptionId; }
    void setSelectedTagOptionId(const std::optional<QUuid> &id);
    [[nodiscard]] bool isFullTextSearchActive() const { return m_isFullTextSearchActive; }
    void setFullTextSearchActive(bool active);
    [[nodiscard]] const std::optional<QHash<QUuid, SearchResult>> &fullTextSearchResults() const { return m_fullTextSearchResults; }
    // Notifies on every assignment.
    void setFullTextSearchResults(std::optional<QHash<QUuid, SearchResult>> results);
    [[nodiscard]] const std::optional<QList<QUuid>> &fullTextSearchOrder() const { return m_fullTextSearchOrder; }
    void setFullTextSearchOrder(std::optional<QList<QUuid>> order);
    [[nodiscard]] bool isFullTextSearching() const { return m_isFullTextSearching; }
    [[nodiscard]] const QSet<QString> &selectedTypes() const { return m_selectedTypes; }
    void setSelectedTypes(const QSet<QString> &types);
    [[nodiscard]] const QSet<QUuid> &selectedTagOptionIds() const { return m_selectedTagOptionIds; }
    void setSelectedTagOptionIds(const QSet<QUuid> &ids);
    [[nodiscard]] const QSet<QUuid> &selectedStatusOptionIds() const { return m_selectedStatusOptionIds; }
    void setSelectedStatusOptionIds(const QSet<QUuid> &ids);
    [[nodiscard]] const QSet<QUuid> &hiddenSystemCollectionIds() const { return m_hiddenSystemCollectionIds; }
    // Stores (notifying when different) and always persists the set.
    void setHiddenSystemCollectionIds(const QSet<QUuid> &ids);
    [[nodiscard]] qint64 revision() const { return m_revision; }

    // --- Cached lists (blocking catalogue reads when stale) -----------------
    [[nodiscard]] QList<LibraryItem> items();
    // The same list without copying an item: the store's own, shared.
    [[nodiscard]] LibraryItemList itemList();
    // Collections come without their member counts unless asked for: the
    // count reads every membership, and nothing the window first shows
    // needs it. The counted list joins the same tree with counts kept on
    // their own (read again only after a write to the memberships).
    enum class Counts : quint8 { omitted, included };
    [[nodiscard]] QList<PDFCollection> collections(Counts counts = Counts::omitted);
    [[nodiscard]] QList<PropertyDefinition> properties();
    [[nodiscard]] QList<QList<LibraryItem>> duplicateGroups();
    // Drops the caches, then increments revision. Cannot fail; never waits
    // for the catalogue. The item list is not read again in full when what
    // changed is known: the rows this connection wrote since the list was
    // read name the items, and just those are read again on the
    // catalogue's worker and put in place when that read ends (or at the
    // next items(), which waits for it), so the list equals a full read. A
    // commit by another connection or process, a change of the schema, a
    // write to the collections (but a new one's row) or property tables,
    // or many items at once: the next read is a full one. A change outside
    // the catalogue (a cover file) names its item with invalidateItem().
    // Listeners of changed(revision) are told at once; listsChanged()
    // follows once per burst.
    void invalidateCaches();
    // invalidateCaches() for these items alone: their rows were written
    // (through any thread's access of the catalogue's queue), or their
    // files the catalogue does not see (a cover: its views ask for it
    // again). They are read again on the catalogue's worker with whatever
    // else was written meanwhile. Main thread; never waits.
    void invalidateItems(const QList<QUuid> &itemIds);
    void invalidateItem(const QUuid &itemId);
    // Another program says it changed the catalogue (the library-change
    // notice). With a list at hand, what it changed is found by reading the
    // catalogue again on the catalogue's worker, on a snapshot connection,
    // and only the items that differ are put in place; the revision moves
    // once that read lands (notices that come close together are taken up
    // by one read). Without a list: invalidateCaches(). Main thread; never
    // waits.
    void takeUpOutsideChange();
    // Starts the full item read on the catalogue's worker thread, so it
    // runs while the main thread does other work (building the window at
    // start-up); the next items() takes its result, waiting for it when it
    // is still under way, instead of reading again. Dropped when a write
    // comes first. No effect while the list is at hand or a read runs.
    // itemsLoaded() follows once the read has ended and been taken up.
    void prefetchItems();
    // True while a read started by prefetchItems() runs: a view that must
    // not wait for it shows what it has and fills on itemsLoaded().
    [[nodiscard]] bool itemsLoading() const { return m_prefetch.has_value(); }

    // --- Selection ------------------------------------------------------------
    [[nodiscard]] std::optional<PDFCollection> selectedCollection(Counts counts = Counts::omitted);
    [[nodiscard]] bool isSystemCollectionSelected(const QUuid &fixedId) const;
    [[nodiscard]] bool isReadingListSelected() const;
    [[nodiscard]] bool isRecentlyReadSelected() const;
    [[nodiscard]] bool isDuplicatesSelected() const;
    [[nodiscard]] bool isQuizCardsSelected() const;
    [[nodiscard]] bool isBinSelected() const;
    [[nodiscard]] bool hasActiveFilters() const;
    void scheduleFullTextSearch();
    void clearFullTextSearch();

    // --- Properties -------------------------------------------------------------
    [[nodiscard]] std::optional<PropertyDefinition> tagsProperty();
    [[nodiscard]] QList<TagCount> tagOptionsWithCounts();
    // What tagOptionsWithCounts() holds while no tag table was written since
    // it counted; none when the counts must be read again.
    [[nodiscard]] std::optional<QList<TagCount>> heldTagOptionsWithCounts();
    // Counts on the catalogue's worker thread and calls `done` on this
    // store's thread with what tagOptionsWithCounts() would give (every count
    // 0 when the read fails), keeping it as that call's answer. Never calls
    // back inside this call, nor once `context` is gone.
    void countTagOptionsLater(QObject *context, std::function<void(const QList<TagCount> &)> done);
    // The option made (its position one above the property's highest), or
    // none when the write failed (logged).
    std::optional<PropertyOption> addPropertyOption(const QUuid &propertyId, const QString &name,
                                                    const QString &colorHex);
    void renamePropertyOption(const QUuid &optionId, const QString &name);
    void updatePropertyOptionColor(const QUuid &optionId, const QString &colorHex);
    void removePropertyOption(const QUuid &optionId);
    void setItemSelectValue(const QUuid &itemId, const PropertyDefinition &property, const QUuid &optionId);
    void removeItemSelectValue(const QUuid &itemId, const QUuid &propertyId, const QUuid &optionId);
    // The property read; throws the database's errors.
    [[nodiscard]] static QList<PropertyDefinition> fetchProperties(db::Database &db);

    // --- List steps and system-collection lists ---------------------------------
    [[nodiscard]] bool matchesFilters(const LibraryItem &item) const;
    void applySearch(QList<LibraryItem> &list) const;
    void applySort(QList<LibraryItem> &list) const;
    [[nodiscard]] QSet<QUuid> unfiledItemIds();
    [[nodiscard]] QList<LibraryItem> readingListItems();
    [[nodiscard]] QList<LibraryItem> duplicateItems();
    [[nodiscard]] QSet<QUuid> quizCardItemIds();
    [[nodiscard]] QList<LibraryItem> quizCardItems();
    // Not cached: every call reads the catalogue; empty on failure.
    [[nodiscard]] QList<LibraryItem> trashedItems();
    [[nodiscard]] QHash<QUuid, int> duplicateGroupIndexByItemId();
    // What the library table shows for the current selection, filters,
    // search and sort, as positions into the item list (no item copied).
    // Kept until the catalogue or an observed field changes, so asking
    // again (the table, a chat's context) costs a shared copy.
    [[nodiscard]] LibraryItemList filteredItemList();
    // The same as a list of copies: for small lists or code that keeps one.
    [[nodiscard]] QList<LibraryItem> filteredItems();

    // --- Item reads ----------------------------------------------------------------
    // Every item not in the Bin with attachments, property values,
    // collections and reference data. Throws the first error.
    [[nodiscard]] static QList<LibraryItem> fetchAllItems(db::Database &db);
    // The first item not in the Bin matching `condition` (a fixed SQL
    // expression over items with "?" placeholders; values only through
    // `arguments`). Throws.
    [[nodiscard]] static std::optional<LibraryItem> loadItem(db::Database &db, const QString &condition,
                                                             const QVariantList &arguments);
    // loadItem in one read; a failure is logged and gives none.
    [[nodiscard]] std::optional<LibraryItem> fetchItem(const QString &condition, const QVariantList &arguments);
    // The Bin's items (attachments and reference data, no property values
    // or collections). Throws.
    [[nodiscard]] static QList<LibraryItem> fetchTrashedItems(db::Database &db);

    // --- Lookups (cache first, else one catalogue read) --------------------------
    [[nodiscard]] std::optional<LibraryItem> item(const QUuid &id);
    [[nodiscard]] std::optional<LibraryItem> itemByCiteKey(const QString &citeKey);
    [[nodiscard]] std::optional<LibraryItem> itemByStorageKey(const QString &storageKey);
    [[nodiscard]] std::optional<LibraryItem> itemBySourceURL(const QUrl &url);
    [[nodiscard]] std::optional<LibraryItem> itemByFileName(const QString &fileName);
    [[nodiscard]] std::optional<LibraryItem> itemBySource(const QString &source, const QString &sourceKey);

    // --- Item writes -------------------------------------------------------------------
    void markOpened(const QUuid &itemId);
    // Inserts both rows (and the membership of options.collectionId) in one
    // write (none when that fails), in which the item also gets a cite key
    // when it has none (a key that cannot be made is left out), runs
    // options.afterCommit, and returns the new item with its one attachment
    // and its collection (a cover already in the attachment's folder is
    // there for cover()).
    [[nodiscard]] std::optional<LibraryItem> insertItem(const ItemRecord &item, const AttachmentRecord &attachment,
                                                        const ItemInsertOptions &options = {});
    // insertItem() in its two halves, for an importer that commits on its
    // own worker so the main thread never waits behind another commit:
    // commitItem() writes and commits the rows and runs options.afterCommit
    // (undoing the rows when it fails); it blocks on the catalogue, runs on
    // any thread (never inside one of the catalogue's own accesses) and
    // touches nothing of the store but the catalogue. itemCommitted() then
    // runs on the store's thread: the caches learn of the write, and it
    // returns what insertItem() returns.
    [[nodiscard]] ItemCommit commitItem(const ItemRecord &item, const AttachmentRecord &attachment,
                                        const ItemInsertOptions &options = {});
    [[nodiscard]] std::optional<LibraryItem> itemCommitted(const ItemCommit &commit);
    // Writes "cover.webp" atomically into the primary attachment's folder
    // (which must exist). No effect for an item without attachments.
    void updateCover(const LibraryItem &item, const QByteArray &imageData);
    // The file half of updateCover(), for any thread: writes the item's
    // cover file atomically and logs a failure; the caller invalidates the
    // caches on the main thread when it returns true.
    [[nodiscard]] static bool writeCoverFile(const LibraryItem &item, const QByteArray &imageData);
    // The item's cover bytes ("cover.webp" in its primary attachment's
    // folder), read on a pool thread through the store's small cache; none
    // when it has no cover or the file cannot be read. The read outlives
    // the store. Any thread; never waits.
    [[nodiscard]] QFuture<std::optional<QByteArray>> cover(const LibraryItem &item);
    // The same read on the calling thread: blocks on the file.
    [[nodiscard]] std::optional<QByteArray> readCover(const LibraryItem &item);

    // --- Collections -------------------------------------------------------------------
    [[nodiscard]] QList<PDFCollection> topLevelCollections();
    [[nodiscard]] QList<PDFCollection> smartSystemCollections();
    [[nodiscard]] QList<PDFCollection> userCollections(Counts counts = Counts::omitted);
    // Makes the item a member unless its collections already hold it.
    void addItem(const LibraryItem &item, const QUuid &collectionId);
    // Imports the folder's supported files (hidden files and symbolic links
    // skipped, subfolders entered) into a new collection named after it,
    // selects that collection and gives the number of items imported. The
    // importer writes each new item's membership with its rows; an item it
    // reuses joins afterwards. Runs
    // on the store's thread; the folder walk runs on a worker. `importer`
    // must outlive the task; a store destroyed meanwhile ends it quietly.
    // `progress`, when given, hears (files done, files found) once the walk
    // has counted them and after each file. Between files it returns to the
    // event loop; `cancelled`, when given, is asked there, and true ends the
    // batch with every file imported so far complete (the collection is
    // selected all the same).
    [[nodiscard]] QCoro::Task<int> importFolder(QString folderPath, FileImportService &importer,
                                                std::function<void(int done, int total)> progress = {},
                                                std::function<bool()> cancelled = {});
    // The same with every file it skipped and why. Links to files are
    // followed; links to folders (a loop, or a way out of the folder) and
    // links to nothing are skipped. Each skip is also a warning line in the
    // "import" log.
    [[nodiscard]] QCoro::Task<FolderImportSummary> importFolderReporting(
        QString folderPath, FileImportService &importer, std::function<void(int done, int total)> progress = {},
        std::function<bool()> cancelled = {});
    // A plain top-level collection, placed after the user collections, with
    // the source it was taken from (an importer's name and its key there).
    // Nothing when the write failed (logged "createCollection failed: ").
    // (An overload, not a default argument: clang 14 cannot compile a
    // QStringLiteral default argument here.)
    [[nodiscard]] std::optional<PDFCollection> createCollection(const QString &name);
    [[nodiscard]] std::optional<PDFCollection> createCollection(const QString &name, const QString &icon,
                                                                const std::optional<QString> &source = std::nullopt,
                                                                const std::optional<QString> &sourceKey = std::nullopt);
    // --- Subcollections -----------------------------------------------------------------
    // A plain collection under `parent`, last among its children (sort order
    // = the parent's subcollection count). Nothing when the write failed
    // (logged "createSubcollection failed: ").
    std::optional<PDFCollection> createSubcollection(const QString &name, const PDFCollection &parent);
    // The same with an icon and the source it was taken from.
    std::optional<PDFCollection> createSubcollection(const QString &name, const QString &icon, const PDFCollection &parent,
                                                     const std::optional<QString> &source,
                                                     const std::optional<QString> &sourceKey);
    [[nodiscard]] PDFCollection createSmartCollection(const QString &name, const QString &icon, const FilterRuleSet &rules);
    void renameCollection(const PDFCollection &collection, const QString &name);
    void updateSmartCollectionRules(const PDFCollection &collection, const FilterRuleSet &rules);
    // Refused (logged, nothing written) when the new parent is the
    // collection itself or one of its descendants.
    void moveCollection(const PDFCollection &collection, const std::optional<PDFCollection> &newParent);
    void deleteCollection(const PDFCollection &collection);
    // The one insert of a collection row; inside a write. Throws.
    static void insertCollectionRecord(db::Database &db, const CollectionRecord &record);
    // The flat collection list with subtrees, without counts. Throws.
    [[nodiscard]] static QList<PDFCollection> fetchCollections(db::Database &db);
    // The membership count of every collection that has members. Throws.
    [[nodiscard]] static QHash<QUuid, qint64> fetchCollectionCounts(db::Database &db);
    // "pdf", "html", "htm", "md", "markdown" and the audio extensions.
    [[nodiscard]] static const QSet<QString> &folderImportExtensions();

    // --- Standing of items --------------------------------------------------------------
    void updateTitle(const LibraryItem &item, const QString &title);
    void updateProcessingStatus(const LibraryItem &item, ProcessingStatus status);
    void trashItems(const QList<LibraryItem> &items);
    void restoreItem(const LibraryItem &item);
    void restoreItems(const QList<LibraryItem> &items);
    // Deletes the row (rows referring to it cascade), then the item's note
    // and conversation files and its storage folder, then (later, in the
    // background) its index entries.
    void removeItem(const LibraryItem &item);
    void emptyBin();
    // Folds the other items into `kept`: attachments with their folders,
    // memberships, property values, notes, conversations, annotations, quiz
    // cards, the reference record when kept has none. One transaction;
    // folders moved during a failed one are moved back.
    void mergeItems(const LibraryItem &kept, const QList<LibraryItem> &items);

    [[nodiscard]] CoverCache &coverCache() { return *m_covers; }

    // Writes kept for another program's lock, not yet landed.
    [[nodiscard]] int keptWrites() const { return int(m_keptWrites.size()); }
    void setLockPatience(std::chrono::milliseconds patience) { m_lockPatience = patience; }

    struct ListKeys;

signals:
    void changed(vesk::LibraryStore::Field field);
    // Once per burst of writes: at the next turn of the event loop after
    // the first invalidation, however many followed it. Views that read
    // the cached lists again listen to this, not to each revision.
    void listsChanged();
    // The read prefetchItems() started has ended and items() holds it.
    void itemsLoaded();
    // A removed or merged item's index entries are gone (or could not be
    // removed; the index logs that).
    void indexEntriesDeleted(const QString &itemId);
    // A change kept for another program's lock was given up: `operation`
    // names it ("createCollection"), `message` tells the user in words what
    // was not made and why.
    void writeNotMade(const QString &operation, const QString &message);
    // Whether changes are waiting for another program's lock.
    void writesWaitingChanged(bool waiting);

private:
    template <class T>
    bool assign(T &field, const T &value, Field which)
    {
        if (field == value)
            return false;
        field = value;
        ++m_listInputs;
        emit changed(which);
        return true;
    }
    void setFullTextSearching(bool searching);
    void cancelFullTextSearchTask();
    void startFullTextSearch(quint64 generation, const QString &query);
    void finishFullTextSearch(const std::vector<SearchResult> &results);
    void saveHiddenSystemCollectionIds();
    // Runs body in one write; on success invalidates, on failure logs
    // "<operation> failed: ...". Returns whether it committed, or was kept
    // for another program's lock (see the head). `body` may run later on
    // the catalogue's worker: it holds copies, never references to the
    // caller's locals. `what` names the change for the user ("Creating the
    // collection “A”"); `landed` runs on this thread once it committed.
    bool writeAndInvalidate(const QString &operation, std::function<void(db::Database &)> body,
                            const QString &what = {}, std::function<void()> landed = {});
    struct KeptWrite
    {
        QString operation;
        QString what;
        std::function<void(db::Database &)> body;
        std::function<void()> landed;
    };
    std::deque<KeptWrite> m_keptWrites; // the first one runs on the worker
    QElapsedTimer m_lockMet;            // since the first kept write met the lock
    LockedWrites m_lockedWrites = LockedWrites::keep;
    std::chrono::milliseconds m_lockPatience{20000};
    std::optional<QFuture<Result<void, db::DatabaseError>>> m_keptRun; // the first one's, under way
    void runKeptWrite();
    void keptWriteEnded(const Result<void, db::DatabaseError> &result);
    // The whole item list read again on the worker after another
    // connection's commit; the list at hand is shown meanwhile.
    void reloadItemsLater();
    void startReload();
    void reloadEnded(const Result<storedetail::OutsideRead, db::DatabaseError> &result, quint64 generation);
    // The whole list read on a snapshot connection and compared, on the
    // worker, with the list it is to bring up to date (rowids in order).
    [[nodiscard]] static storedetail::OutsideRead readOutside(db::DatabaseQueue &queue, db::Database &db,
                                                              const storedetail::ItemsSource &held,
                                                              const std::shared_ptr<const LibraryItemTable> &list,
                                                              const std::vector<qint64> &rowids);
    std::optional<QFuture<Result<storedetail::OutsideRead, db::DatabaseError>>> m_reload;
    // Items patched in while the reload ran: its older copies of them are
    // not put in place, they are read again instead.
    QSet<QUuid> m_patchedDuringReload;
    bool m_reloadWanted = false;
    QElapsedTimer m_sinceReload;
    qint64 m_lastReloadMs = 0;
    // Whether the list at hand misses another connection's commits (its
    // reload is due or under way).
    bool m_outsideStale = false;
    // writeAndInvalidate() of a new collection's row, which keeps the item
    // list patchable.
    // `mayKeep`: kept for another program's lock like any write; else
    // written now, waiting for the lock.
    bool insertNewCollection(const QString &operation, const CollectionRecord &record, bool mayKeep = false);
    [[nodiscard]] LibraryItemTable *currentItemsCache();
    // The item list of this revision (read or patched now when stale).
    [[nodiscard]] const LibraryItemTable &itemTable();
    // The cached list, made the store's own first (a view may hold it).
    [[nodiscard]] LibraryItemTable &ownItemTable();
    // The tag options and their counts read now; `complete` is cleared when
    // a read failed (the counts are then zero).
    [[nodiscard]] QList<TagCount> readTagCounts(bool &complete);
    // Whether the current selection's list depends only on the catalogue
    // (as cached) and the observed fields.
    [[nodiscard]] bool filteredItemsCacheable();
    template <class Match>
    std::optional<LibraryItem> lookup(Match match, const QString &condition, const QVariant &argument);
    void deleteIndexEntriesLater(const QString &itemId);
    void removeFilesOf(const QString &storageKey, const QList<QUuid> &noteIds, const QList<QUuid> &conversationIds);

    // What a list read from catalogue tables alone was read from: its
    // connection, the versions that other connections' commits and schema
    // changes move, and this connection's row writes to each table. The
    // list still holds at a later revision while its stamp is the same.
    struct TableStamp
    {
        quint64 connection = 0;
        qint64 dataVersion = 0;
        qint64 schemaVersion = 0;
        std::vector<quint64> writes;
        bool operator==(const TableStamp &) const = default;
    };
    // None when the connection does not count its writes.
    [[nodiscard]] static std::optional<TableStamp> stampOf(db::Database &db, const QStringList &tables);
    [[nodiscard]] bool stampHolds(const std::optional<TableStamp> &stamp, const QStringList &tables);

    template <class T>
    struct Cached
    {
        qint64 revision = 0;
        T value;
        std::optional<TableStamp> stamp; // none: stale at the next revision
    };
    // The cache when it is current, or read at an earlier revision from
    // tables that no one has written since (then it is made current).
    template <class T>
    [[nodiscard]] T *heldCache(std::optional<Cached<T>> &cache, const QStringList &tables);
    // The held cache, or `fetch` run on the queue and kept with the tables'
    // stamp; a read that fails keeps an empty value until the next revision.
    template <class T, class Fetch>
    const T &heldOrRead(std::optional<Cached<T>> &cache, const QStringList &tables, Fetch fetch);

    CatalogDatabase &m_database;
    std::shared_ptr<FTSIndexService> m_ftsIndexService;
    FullTextSearch m_search;
    // The service's deletion of an item's chunks; set with the service (see
    // LibraryStoreIndex.cpp), so the rest of the store never calls it.
    std::function<QCoro::Task<void>(QString itemId)> m_deleteIndexEntries;
    QString m_searchText;
    LibrarySortOrder m_currentSort = LibrarySortOrder::dateAdded;
    bool m_sortAscending = false;
    std::optional<QUuid> m_selectedCollectionId = PDFCollection::readingListId;
    std::optional<QUuid> m_selectedTagOptionId;
    bool m_isFullTextSearchActive = false;
    std::optional<QHash<QUuid, SearchResult>> m_fullTextSearchResults;
    std::optional<QList<QUuid>> m_fullTextSearchOrder;
    bool m_isFullTextSearching = false;
    QSet<QString> m_selectedTypes;
    QSet<QUuid> m_selectedTagOptionIds;
    QSet<QUuid> m_selectedStatusOptionIds;
    QSet<QUuid> m_hiddenSystemCollectionIds;
    qint64 m_revision = 0;
    // Never null when set.
    std::optional<Cached<std::shared_ptr<LibraryItemTable>>> m_itemsCache;
    // items() as one list, made when first asked for and kept until the
    // table is replaced or changed (each change counted here).
    quint64 m_itemTableChanges = 0;
    struct FlatItems
    {
        quint64 changes = 0;
        QList<LibraryItem> list;
    };
    std::optional<FlatItems> m_flatItems;
    // Beside the item list, in its order: each item's rowid (the order of
    // the catalogue's item read), and what the list was read from.
    std::vector<qint64> m_itemRowids;
    // The same rowids by item id, for a patch to find its items.
    QHash<QUuid, qint64> m_itemRowidById;
    using ItemsSource = storedetail::ItemsSource;
    ItemsSource m_itemsSource;
    // The item ids the connection wrote since the list was read; none when
    // the connection does not count its writes (then every write drops it).
    std::unique_ptr<db::Database::KeyWatch> m_itemWrites;
    // Patches the item list in place, taking up the patch read under way
    // and reading what was written after it began; false when the list
    // must be read in full.
    bool patchItemsCache();
    using PatchedItem = storedetail::PatchedItem;
    using PatchRead = storedetail::PatchRead;
    // The written items read again, inside one access of the queue (any
    // thread); it empties the watch's keys.
    [[nodiscard]] static PatchRead readPatch(db::Database &db, db::Database::KeyWatch &watch, const ItemsSource &source,
                                             const QSet<QString> &named);
    // Starts the patch read on the catalogue's worker when one is wanted
    // and none runs; its end puts it in place.
    void startPatchRead();
    // Takes up the patch read under way (waiting for it); false when the
    // list is dropped instead.
    bool takePatchRead();
    // False when the list's bookkeeping is off (logged): read it whole.
    [[nodiscard]] bool spliceItems(std::vector<PatchedItem> patched);
    void invalidate();
    std::optional<QFuture<Result<PatchRead, db::DatabaseError>>> m_patchRead;
    // Bumped each time a list is put in place: a patch read started for an
    // earlier list is dropped.
    quint64 m_itemsGeneration = 0;
    quint64 m_patchGeneration = 0;
    quint64 m_patchSerial = 0; // of the patch read last started
    // An invalidation came after the last patch read began.
    bool m_patchWanted = false;
    // Items named by invalidateItems() since the last read began.
    QSet<QString> m_namedItems;
    using FullItemRead = storedetail::FullItemRead;
    using OutsideRead = storedetail::OutsideRead;
    // The full item read inside one access of the queue (any thread); it
    // also empties the key watch, whose writes it includes.
    [[nodiscard]] static FullItemRead readAllItems(db::Database &db, db::Database::KeyWatch *watch);
    void installItems(FullItemRead read);
    std::optional<QFuture<Result<FullItemRead, db::DatabaseError>>> m_prefetch;
    qint64 m_prefetchRevision = -1;
    // More items written at once than this: one full read is cheaper.
    static constexpr qsizetype kPatchLimit = 400;
    bool m_itemsPatchable = false;
    // Starts the watch (inside an access of the queue), once.
    void watchItemWrites(db::Database &db);
    void noticeListsChanged();
    void emitListsChanged();
    bool m_listsNoticePending = false;
    // The notice is due but waits for the patch read under way.
    bool m_noticeWaitsForPatch = false;
    QElapsedTimer m_noticeHeldBack;
    bool m_noticeAtOnce = false;
    // While a batch runs, the views hear of its writes at most once per
    // spacing: each refresh re-reads the lists, which grows with the
    // library. The batch's end tells them at once.
    static constexpr qint64 kBatchNoticeSpacingMs = 250;
    int m_batchDepth = 0;
    quint64 m_listsNoticeGeneration = 0;
    QElapsedTimer m_sinceListsNotice;
    void beginBatch();
    void endBatch();
    // A batch for as long as it lives, unless the store goes first.
    struct BatchScope
    {
        explicit BatchScope(LibraryStore *store) : store(store) { store->beginBatch(); }
        ~BatchScope()
        {
            if (store)
                store->endBatch();
        }
        BatchScope(const BatchScope &) = delete;
        BatchScope &operator=(const BatchScope &) = delete;
        QPointer<LibraryStore> store;
    };
    std::optional<Cached<QList<PDFCollection>>> m_collectionsCache;
    // None when the count read failed.
    std::optional<Cached<std::optional<QHash<QUuid, qint64>>>> m_collectionCountsCache;
    std::optional<Cached<QList<PropertyDefinition>>> m_propertiesCache;
    std::optional<Cached<QList<QList<LibraryItem>>>> m_duplicateGroupsCache;
    std::optional<Cached<QList<TagCount>>> m_tagCountsCache;
    // Bumped on every change of an observed field (what filteredItems reads
    // besides the catalogue).
    quint64 m_listInputs = 0;
    // What the general list was narrowed to: kept with it, so a list
    // patched at a later revision is known to mean the same selection.
    struct ListSelection
    {
        std::optional<QUuid> collectionId;
        std::optional<FilterRuleSet> rules;
        bool operator==(const ListSelection &) const = default;
    };
    struct FilteredCache
    {
        qint64 revision = 0;
        quint64 inputs = 0;
        QString locale;
        LibraryItemList value;
        // Positions into the item table in list order, patchable with the
        // table's edits from `edits` on (of the edits' epoch).
        bool positional = false;
        quint64 editsEpoch = 0;
        std::size_t edits = 0;
        ListSelection selection;
    };
    std::optional<FilteredCache> m_filteredCache;
    // Each change spliceItems() makes to the item table, in order, so the
    // filtered list and the list keys made from an earlier state of it are
    // brought up to date for what changed rather than made again. Cleared
    // (a new epoch) whenever the table is replaced, or when it grows long.
    struct TableEdit
    {
        enum class Kind : quint8 { replaced, removed, inserted };
        Kind kind;
        int index;
        QUuid id;
    };
    std::vector<TableEdit> m_tableEdits;
    quint64 m_tableEditsEpoch = 0;
    static constexpr std::size_t kTableEditsKept = 8192;
    // More edits than this since a list was made: it is made again whole.
    static constexpr std::size_t kListPatchLimit = 256;
    void recordTableEdit(TableEdit::Kind kind, qsizetype index, const QUuid &id);
    void resetTableEdits();
    // Where the item with this id sits in the item table, found by its
    // rowid; none when not listed or the list is not patchable.
    [[nodiscard]] std::optional<qsizetype> tableIndexOf(const QUuid &id) const;
    struct ListRule;
    [[nodiscard]] ListRule listRule(const LibraryItemTable &all, ListKeys &keys, const QString &needle);
    // The previous list brought up to date with the table's edits since it
    // was made; none when it cannot be.
    [[nodiscard]] std::optional<std::vector<int>> patchedPositions(const FilteredCache &previous,
                                                                   const LibraryItemTable &all, ListRule &rule);
    // The list for the current state; the previous one (same inputs, an
    // earlier revision) is patched where only some items changed.
    [[nodiscard]] FilteredCache computeFilteredItems(const FilteredCache *previous);

    // The pending or running search; a new schedule or a clear bumps the
    // generation, which is how a superseded search knows to drop its result.
    quint64 m_searchGeneration = 0;
    std::unique_ptr<SearchDelayTimer> m_searchDelay;
    std::shared_ptr<CiteKeyService> m_citeKeys;
    Preferences *m_preferences;
    std::shared_ptr<CoverCache> m_covers = std::make_shared<CoverCache>(); // shared with the reads under way
    // Lower-cased search texts and collation keys of the cached items, kept
    // with the revision (and locale) they were made for, so the item list's
    // title search and title or author sort do not redo that work per read.
    std::unique_ptr<ListKeys> m_listKeys;
    ListKeys &listKeys(const LibraryItemTable &cached);
};

} // namespace vesk
