#include "library/store/LibraryStore.h"

#include "library/model/CiteKeys.h"
#include "library/model/DuplicateService.h"
#include "library/model/ItemOrdering.h"
#include "library/model/ModelValues.h"
#include "library/model/RuleEvaluation.h"
#include "library/store/StoreSupport.h"
#include "library/support/LogCategory.h"
#include "library/support/Preferences.h"
#include "platform/core/FutureWatch.h"
#include "platform/db/DatabaseError.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <QFutureWatcher>
#include <QLocale>
#include <QPointer>
#include <QStringList>
#include <QStringMatcher>
#include <QTimer>

#include <sqlite3.h>

#include <algorithm>
#include <limits>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace vesk {

using storesupport::idText;

namespace storesupport {

QString describe(const std::exception &error)
{
    if (const auto *dbError = dynamic_cast<const db::DatabaseError *>(&error))
        return dbError->description();
    if (const auto *appError = dynamic_cast<const VeskError *>(&error))
        return appError->userMessage();
    return QString::fromUtf8(error.what());
}

void logFailure(const QString &operation, const std::exception &error)
{
    logError(LogCategory::store, operation + QStringLiteral(" failed: ") + describe(error));
}

} // namespace storesupport

namespace {

class TimerSearchDelay final : public SearchDelayTimer
{
public:
    TimerSearchDelay() { m_timer.setSingleShot(true); }
    void start(std::chrono::milliseconds delay, std::function<void()> fire) override
    {
        m_timer.stop();
        QObject::disconnect(m_connection);
        m_connection = QObject::connect(&m_timer, &QTimer::timeout, &m_timer, std::move(fire));
        m_timer.start(delay);
    }
    void stop() override
    {
        m_timer.stop();
        QObject::disconnect(m_connection);
    }

private:
    QTimer m_timer;
    QMetaObject::Connection m_connection;
};

class ModelCiteKeyService final : public CiteKeyService
{
public:
    void assignCiteKeyIfMissing(db::Database &db, const QString &itemId) override
    {
        vesk::assignCiteKeyIfMissing(db, itemId);
    }
};

} // namespace

std::shared_ptr<CiteKeyService> CiteKeyService::makeDefault()
{
    return std::make_shared<ModelCiteKeyService>();
}

const QSet<QString> &FileImportService::audioExtensions()
{
    static const QSet<QString> extensions{QStringLiteral("m4a"), QStringLiteral("mp3"), QStringLiteral("wav"),
                                          QStringLiteral("aac"), QStringLiteral("aiff"), QStringLiteral("aif"),
                                          QStringLiteral("caf"), QStringLiteral("flac"), QStringLiteral("ogg")};
    return extensions;
}

FileImportResult FileImportService::importFileReporting(const QString &filePath,
                                                        const std::optional<QUuid> &collectionId)
{
    return FileImportResult{importFile(filePath, collectionId), false, std::nullopt};
}

QCoro::Task<FileImportResult> FileImportService::importFileAsync(QString filePath, std::optional<QUuid> collectionId)
{
    co_return importFileReporting(filePath, collectionId);
}

LibraryStore::LibraryStore(CatalogDatabase &database, Options options, QObject *parent)
    : QObject(parent),
      m_database(database),
      m_searchDelay(options.searchDelay ? std::move(options.searchDelay) : std::make_unique<TimerSearchDelay>()),
      m_citeKeys(options.citeKeys ? std::move(options.citeKeys) : CiteKeyService::makeDefault()),
      m_preferences(options.preferences ? options.preferences : &Preferences::shared())
{
    m_lockedWrites = options.lockedWrites;
    m_lockPatience = options.lockPatience;
    m_hiddenSystemCollectionIds = m_preferences->hiddenSystemCollectionIds();
}

struct LibraryStore::ListKeys
{
    // Made for the item table of this epoch after this many of its edits.
    quint64 editsEpoch = 0;
    std::size_t edits = 0;
    QString locale;
    bool hasSearchTexts = false;
    // Lower-cased title, author and primary file name, joined by NUL so a
    // needle without NUL is found in one pass and never across two of them.
    std::vector<QString> searchText;
    std::vector<std::optional<QCollatorSortKey>> titleKey, authorKey;
    std::optional<QCollator> collator;

    static QString searchTextOf(const LibraryItem &item)
    {
        const Attachment *primary = item.primaryAttachment();
        return item.title.toLower() + QChar(0) + item.author.toLower() + QChar(0)
               + (primary ? primary->fileName.toLower() : QString());
    }
    void searchTexts(const LibraryItemTable &items)
    {
        if (hasSearchTexts)
            return;
        searchText.resize(std::size_t(items.size()));
        std::size_t i = 0;
        for (const LibraryItem &item : items)
            searchText[i++] = searchTextOf(item);
        hasSearchTexts = true;
    }
    // The same ordering localizedCompare gives (case ignored, current
    // locale), as keys made once per item.
    const QCollatorSortKey &sortKey(const LibraryItemTable &items, int index, bool byTitle)
    {
        auto &slot = byTitle ? titleKey[std::size_t(index)] : authorKey[std::size_t(index)];
        if (!slot) {
            const LibraryItem &item = items[index];
            // Folded first: in some locales the collator's keys keep case
            // apart even when its comparison ignores it.
            slot.emplace(collator->sortKey((byTitle ? item.title : item.author).toCaseFolded()));
        }
        return *slot;
    }
    // Follows the table's edits: slots move with their items, and the
    // items changed or added get theirs made again. False when the slots
    // no longer line up with the table.
    template <class IndexOf>
    bool follow(const TableEdit *edit, const TableEdit *end, const LibraryItemTable &items, IndexOf indexOf)
    {
        std::vector<QUuid> touched;
        for (; edit != end; ++edit) {
            const auto at = std::ptrdiff_t(edit->index);
            if (edit->kind == TableEdit::Kind::removed) {
                if (std::size_t(at) >= titleKey.size())
                    return false;
                titleKey.erase(titleKey.begin() + at);
                authorKey.erase(authorKey.begin() + at);
                if (hasSearchTexts)
                    searchText.erase(searchText.begin() + at);
                continue;
            }
            if (edit->kind == TableEdit::Kind::inserted) {
                if (std::size_t(at) > titleKey.size())
                    return false;
                titleKey.emplace(titleKey.begin() + at);
                authorKey.emplace(authorKey.begin() + at);
                if (hasSearchTexts)
                    searchText.emplace(searchText.begin() + at);
            }
            touched.push_back(edit->id);
        }
        if (qsizetype(titleKey.size()) != items.size())
            return false;
        for (const QUuid &id : touched) {
            const std::optional<qsizetype> index = indexOf(id);
            if (!index)
                continue;
            titleKey[std::size_t(*index)].reset();
            authorKey[std::size_t(*index)].reset();
            if (hasSearchTexts)
                searchText[std::size_t(*index)] = searchTextOf(items[*index]);
        }
        return true;
    }
};

LibraryStore::ListKeys &LibraryStore::listKeys(const LibraryItemTable &cached)
{
    const QString locale = QLocale().name();
    if (m_listKeys && m_listKeys->editsEpoch == m_tableEditsEpoch && m_listKeys->locale == locale
        && m_listKeys->edits <= m_tableEdits.size() && m_tableEdits.size() - m_listKeys->edits <= kListPatchLimit
        && m_listKeys->follow(m_tableEdits.data() + m_listKeys->edits, m_tableEdits.data() + m_tableEdits.size(),
                              cached, [this](const QUuid &id) { return tableIndexOf(id); })) {
        m_listKeys->edits = m_tableEdits.size();
        return *m_listKeys;
    }
    m_listKeys = std::make_unique<ListKeys>();
    m_listKeys->editsEpoch = m_tableEditsEpoch;
    m_listKeys->edits = m_tableEdits.size();
    m_listKeys->locale = locale;
    m_listKeys->titleKey.resize(std::size_t(cached.size()));
    m_listKeys->authorKey.resize(std::size_t(cached.size()));
    m_listKeys->collator.emplace(QLocale());
    m_listKeys->collator->setCaseSensitivity(Qt::CaseInsensitive);
    return *m_listKeys;
}

void LibraryStore::recordTableEdit(TableEdit::Kind kind, qsizetype index, const QUuid &id)
{
    if (m_tableEdits.size() >= kTableEditsKept)
        resetTableEdits(); // the lists made before are made again, once
    m_tableEdits.push_back({kind, int(index), id});
}

void LibraryStore::resetTableEdits()
{
    m_tableEdits.clear();
    ++m_tableEditsEpoch;
}

std::optional<qsizetype> LibraryStore::tableIndexOf(const QUuid &id) const
{
    if (!m_itemsCache || !m_itemsPatchable)
        return std::nullopt;
    const auto listed = m_itemRowidById.constFind(id);
    if (listed == m_itemRowidById.cend())
        return std::nullopt;
    const auto at = std::lower_bound(m_itemRowids.begin(), m_itemRowids.end(), *listed);
    const qsizetype index = qsizetype(at - m_itemRowids.begin());
    const LibraryItemTable &table = *m_itemsCache->value;
    if (index < table.size() && table.at(index).id == id)
        return index;
    return std::nullopt;
}

void LibraryStore::watchItemWrites(db::Database &db)
{
    if (m_itemWrites || !db.isCountingTableWrites())
        return;
    auto watch = std::make_unique<db::Database::KeyWatch>();
    // The tables the item read takes its rows from, each by its item id;
    // rows of these others reach many items at once.
    watch->keyColumns = {{QStringLiteral("items"), QStringLiteral("id")},
                         {QStringLiteral("attachments"), QStringLiteral("item_id")},
                         {QStringLiteral("collection_items"), QStringLiteral("item_id")},
                         {QStringLiteral("item_property_values"), QStringLiteral("item_id")},
                         {QStringLiteral("citations"), QStringLiteral("item_id")}};
    watch->wholeTables = {QStringLiteral("collections"), QStringLiteral("properties"),
                          QStringLiteral("property_options")};
    watch->limit = kPatchLimit;
    try {
        db.addKeyWatch(watch.get());
        m_itemWrites = std::move(watch);
    } catch (const std::exception &error) {
        storesupport::logFailure(QStringLiteral("watchItemWrites"), error);
    }
}

LibraryStore::~LibraryStore()
{
    // A read under way uses the watch.
    if (m_prefetch)
        m_prefetch->waitForFinished();
    if (m_patchRead)
        m_patchRead->waitForFinished();
    if (m_reload)
        m_reload->waitForFinished();
    // Changes still kept for another program's lock get one more try each;
    // what cannot be written now is named in the log, not dropped unsaid.
    if (m_keptRun) {
        m_keptRun->waitForFinished();
        if (!m_keptWrites.empty() && m_keptRun->resultCount() > 0 && m_keptRun->result().ok())
            m_keptWrites.pop_front();
    }
    for (const KeptWrite &kept : m_keptWrites) {
        try {
            if (m_database.dbQueue().tryWrite(kept.body) == db::DatabaseQueue::TryOutcome::busy)
                logError(LogCategory::store, kept.operation + QStringLiteral(" failed: the library is busy: another "
                                                                             "program holds its lock"));
        } catch (const std::exception &error) {
            storesupport::logFailure(kept.operation, error);
        }
    }
    if (!m_itemWrites)
        return;
    try {
        m_database.dbQueue().inDatabase([&](db::Database &db) { db.removeKeyWatch(m_itemWrites.get()); });
    } catch (const std::exception &) {
        // Only a use of the queue from inside its own access throws here.
    }
}

// --- Observed state -------------------------------------------------------------

void LibraryStore::setFullTextSearch(FullTextSearch search)
{
    m_search = std::move(search);
}

void LibraryStore::setSearchText(const QString &text) { assign(m_searchText, text, Field::searchText); }
void LibraryStore::setCurrentSort(LibrarySortOrder order) { assign(m_currentSort, order, Field::currentSort); }
void LibraryStore::setSortAscending(bool ascending) { assign(m_sortAscending, ascending, Field::sortAscending); }
void LibraryStore::setSelectedCollectionId(const std::optional<QUuid> &id)
{
    assign(m_selectedCollectionId, id, Field::selectedCollectionId);
}
void LibraryStore::setSelectedTagOptionId(const std::optional<QUuid> &id)
{
    assign(m_selectedTagOptionId, id, Field::selectedTagOptionId);
}
void LibraryStore::setFullTextSearchActive(bool active)
{
    assign(m_isFullTextSearchActive, active, Field::isFullTextSearchActive);
}
void LibraryStore::setFullTextSearchResults(std::optional<QHash<QUuid, SearchResult>> results)
{
    m_fullTextSearchResults = std::move(results);
    ++m_listInputs;
    emit changed(Field::fullTextSearchResults);
}
void LibraryStore::setFullTextSearchOrder(std::optional<QList<QUuid>> order)
{
    assign(m_fullTextSearchOrder, order, Field::fullTextSearchOrder);
}
void LibraryStore::setFullTextSearching(bool searching)
{
    assign(m_isFullTextSearching, searching, Field::isFullTextSearching);
}
void LibraryStore::setSelectedTypes(const QSet<QString> &types) { assign(m_selectedTypes, types, Field::selectedTypes); }
void LibraryStore::setSelectedTagOptionIds(const QSet<QUuid> &ids)
{
    assign(m_selectedTagOptionIds, ids, Field::selectedTagOptionIds);
}
void LibraryStore::setSelectedStatusOptionIds(const QSet<QUuid> &ids)
{
    assign(m_selectedStatusOptionIds, ids, Field::selectedStatusOptionIds);
}
void LibraryStore::setHiddenSystemCollectionIds(const QSet<QUuid> &ids)
{
    assign(m_hiddenSystemCollectionIds, ids, Field::hiddenSystemCollectionIds);
    saveHiddenSystemCollectionIds();
}

void LibraryStore::saveHiddenSystemCollectionIds()
{
    QStringList texts;
    for (const QUuid &id : m_hiddenSystemCollectionIds)
        texts << idText(id);
    m_preferences->setValue(prefkeys::hiddenSystemCollectionIds, texts);
}

// --- Caches -------------------------------------------------------------------------

LibraryItemTable *LibraryStore::currentItemsCache()
{
    if (m_itemsCache && m_itemsCache->revision == m_revision)
        return m_itemsCache->value.get();
    return nullptr;
}

LibraryItemTable &LibraryStore::ownItemTable()
{
    ++m_itemTableChanges;
    m_flatItems.reset();
    std::shared_ptr<LibraryItemTable> &table = m_itemsCache->value;
    if (table.use_count() > 1)
        table = std::make_shared<LibraryItemTable>(*table); // shares every run until one changes
    return *table;
}

QList<LibraryItem> LibraryStore::items()
{
    const LibraryItemTable &table = itemTable();
    if (!m_flatItems || m_flatItems->changes != m_itemTableChanges)
        m_flatItems = FlatItems{m_itemTableChanges, table.toList()};
    return m_flatItems->list;
}

LibraryItemList LibraryStore::itemList()
{
    (void)itemTable();
    return LibraryItemList(std::shared_ptr<const LibraryItemTable>(m_itemsCache->value));
}

const LibraryItemTable &LibraryStore::itemTable()
{
    if (LibraryItemTable *cached = currentItemsCache())
        return *cached;
    if (m_reload && m_itemsCache) {
        // Read again on the worker after an outside commit: the list at hand
        // stands until then (our writes since are patched in after it).
        m_itemsCache->revision = m_revision;
        return *m_itemsCache->value;
    }
    if (m_prefetch) {
        QFuture<Result<FullItemRead, db::DatabaseError>> pending = *m_prefetch;
        m_prefetch.reset();
        pending.waitForFinished();
        if (m_prefetchRevision == m_revision && pending.resultCount() > 0 && pending.result().ok()) {
            installItems(pending.result().value());
            return *m_itemsCache->value;
        }
    }
    if (m_itemsCache && patchItemsCache()) {
        m_itemsCache->revision = m_revision;
        return *m_itemsCache->value;
    }
    try {
        FullItemRead read = m_database.dbQueue().read([&](db::Database &db) {
            watchItemWrites(db);
            return readAllItems(db, m_itemWrites.get());
        });
        installItems(std::move(read));
    } catch (const std::exception &error) {
        storesupport::logFailure(QStringLiteral("fetchAllItems"), error);
        // A failed read is not patched: the next write reads again.
        m_itemsCache = Cached<std::shared_ptr<LibraryItemTable>>{m_revision, std::make_shared<LibraryItemTable>()};
        ++m_itemTableChanges;
        m_flatItems.reset();
        ++m_itemsGeneration;
        m_itemRowids.clear();
        m_itemRowidById.clear();
        m_itemsPatchable = false;
        resetTableEdits();
    }
    return *m_itemsCache->value;
}

LibraryStore::FullItemRead LibraryStore::readAllItems(db::Database &db, db::Database::KeyWatch *watch)
{
    FullItemRead read;
    read.items = std::make_shared<LibraryItemTable>(fetchAllItems(db));
#ifdef __GLIBC__
    // The read's rows and groups are freed by now; hand their pages back,
    // or the process keeps the read's peak as its size for good.
    malloc_trim(0);
#endif
    if (watch) {
        db.forEachRow(QStringLiteral("SELECT rowid FROM items WHERE deleted_at IS NULL ORDER BY rowid"), {},
                      [&](const db::RowReader &row) { read.rowids.push_back(row.int64(0)); });
        read.source = {db.serial(), db.dataVersion(), db.schemaVersion()};
        // All written so far is in this read.
        watch->keys.clear();
        watch->wholeWritten = false;
        watch->overflowed = false;
        watch->rows = 0;
    }
    return read;
}

void LibraryStore::installItems(FullItemRead read)
{
    const bool patchable = m_itemWrites && qsizetype(read.rowids.size()) == read.items->size();
    m_itemsSource = read.source;
    m_itemRowids = patchable ? std::move(read.rowids) : std::vector<qint64>{};
    m_itemRowidById.clear();
    if (patchable) {
        m_itemRowidById.reserve(read.items->size());
        qsizetype i = 0;
        for (const LibraryItem &item : *read.items)
            m_itemRowidById.insert(item.id, m_itemRowids[std::size_t(i++)]);
    }
    m_itemsPatchable = patchable;
    m_namedItems.clear(); // the read took them from the disk
    m_patchWanted = false;
    m_itemsCache = Cached<std::shared_ptr<LibraryItemTable>>{m_revision, std::move(read.items)};
    ++m_itemTableChanges;
    m_flatItems.reset();
    ++m_itemsGeneration;
    resetTableEdits();
}

void LibraryStore::prefetchItems()
{
    if (m_prefetch || currentItemsCache())
        return;
    // The read empties the watch: a list kept for patching cannot stay.
    m_itemsCache.reset();
    try {
        // The watch starts here, on this thread, so the worker only fills it.
        m_database.dbQueue().inDatabase([&](db::Database &db) { watchItemWrites(db); });
    } catch (const std::exception &) {
        return;
    }
    m_prefetchRevision = m_revision;
    db::Database::KeyWatch *watch = m_itemWrites.get();
    m_prefetch = m_database.dbQueue().asyncRead([watch](db::Database &db) { return readAllItems(db, watch); });
    // Taken up when it ends with nothing asking for it yet. A watcher, not
    // a continuation: one attached to a read that has already ended can
    // hang under Qt 6.4.
    auto *watcher = new QFutureWatcher<Result<FullItemRead, db::DatabaseError>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        watcher->deleteLater();
        if (m_prefetch && m_prefetch->isFinished())
            (void)itemTable();
        emit itemsLoaded();
    });
    watcher->setFuture(*m_prefetch);
}

LibraryStore::PatchRead LibraryStore::readPatch(db::Database &db, db::Database::KeyWatch &watch,
                                                const ItemsSource &source, const QSet<QString> &named)
{
    PatchRead read;
    // Another connection's commit moves the data version alone: what we
    // wrote is still patched in, and the caller reads the rest later.
    const bool sameSource = db.serial() == source.connection && db.schemaVersion() == source.schemaVersion;
    read.outsideChanged = db.dataVersion() != source.dataVersion;
    QSet<QString> keys = std::exchange(watch.keys, {});
    keys.unite(named);
    const bool whole = std::exchange(watch.wholeWritten, false) || std::exchange(watch.overflowed, false);
    if (!sameSource || whole)
        return read;
    for (const QString &key : keys) {
        PatchedItem entry{QUuid::fromString(key), loadItem(db, QStringLiteral("id = ?"), {key}), 0};
        if (entry.item) {
            entry.rowid =
                db.fetchScalar(QStringLiteral("SELECT rowid FROM items WHERE id = ?"), {key}).value_or(0).toLongLong();
        }
        read.items.push_back(std::move(entry));
    }
    read.patchable = true;
    return read;
}

void LibraryStore::startPatchRead()
{
    if (!m_patchWanted || m_patchRead || m_prefetch || m_reload || !m_itemsCache || !m_itemsPatchable || !m_itemWrites)
        return;
    m_patchWanted = false;
    m_patchGeneration = m_itemsGeneration;
    db::Database::KeyWatch *watch = m_itemWrites.get();
    m_patchRead = m_database.dbQueue().asyncRead(
        [watch, source = m_itemsSource, named = std::exchange(m_namedItems, {})](db::Database &db) {
            return readPatch(db, *watch, source, named);
        });
    // A watcher, not a continuation (see prefetchItems).
    const quint64 serial = ++m_patchSerial;
    auto *watcher = new QFutureWatcher<Result<PatchRead, db::DatabaseError>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, serial] {
        watcher->deleteLater();
        if (serial != m_patchSerial)
            return; // taken up by items(), and a later read runs: its end tells
        if (m_patchRead)
            (void)takePatchRead();
        // What was written while it ran is read next. A notice held back
        // for the read goes out unless more writes keep coming, for at
        // most the batch spacing, so the views still follow a long burst.
        const bool held = m_noticeWaitsForPatch && m_listsNoticePending;
        if (held && !m_patchWanted) {
            emitListsChanged();
            return;
        }
        startPatchRead();
        if (held && (!m_patchRead || m_noticeHeldBack.elapsed() >= kBatchNoticeSpacingMs))
            emitListsChanged();
    });
    watcher->setFuture(*m_patchRead);
}

bool LibraryStore::takePatchRead()
{
    QFuture<Result<PatchRead, db::DatabaseError>> pending = *m_patchRead;
    m_patchRead.reset();
    pending.waitForFinished(); // short: a few items, and only when asked for before it ended
    if (m_patchGeneration != m_itemsGeneration || !m_itemsCache)
        return false; // the list it was for is gone; the next read is whole
    if (pending.resultCount() == 0 || !pending.result().ok()) {
        if (pending.resultCount() > 0)
            logError(LogCategory::store, QStringLiteral("patchItems failed: ") + pending.result().error().description());
        m_itemsCache.reset();
        return false;
    }
    PatchRead read = pending.result().value();
    if (!read.patchable) {
        m_itemsCache.reset();
        return false;
    }
    if (!spliceItems(std::move(read.items))) {
        m_itemsCache.reset();
        return false;
    }
    if (read.outsideChanged)
        reloadItemsLater();
    return true;
}

void LibraryStore::reloadItemsLater()
{
    m_outsideStale = true;
    if (m_reload || m_reloadWanted) {
        m_reloadWanted = true;
        return;
    }
    m_reloadWanted = true;
    // Spaced out, so another program writing often costs the catalogue's
    // worker (and the import beside it) a small share of its time.
    const qint64 spacing = std::max<qint64>(500, 4 * m_lastReloadMs);
    const qint64 since = m_sinceReload.isValid() ? m_sinceReload.elapsed() : spacing;
    QTimer::singleShot(std::chrono::milliseconds(std::max<qint64>(0, spacing - since)), this, [this] { startReload(); });
}

namespace {

// Every field the catalogue gives an item (the model's own equality
// compares what the views show).
bool sameStored(const LibraryItem &a, const LibraryItem &b)
{
    return a == b && a.storageKey == b.storageKey && a.dateAdded == b.dateAdded && a.lastOpenedAt == b.lastOpenedAt
        && a.syncStatus == b.syncStatus && a.lastPosition == b.lastPosition && a.source == b.source
        && a.sourceKey == b.sourceKey && a.extra == b.extra && a.deletedAt == b.deletedAt
        && a.attachments == b.attachments && a.referenceMetadata == b.referenceMetadata;
}

} // namespace

LibraryStore::OutsideRead LibraryStore::readOutside(db::DatabaseQueue &queue, db::Database &db,
                                                    const ItemsSource &held,
                                                    const std::shared_ptr<const LibraryItemTable> &list,
                                                    const std::vector<qint64> &rowids)
{
    OutsideRead read;
    // The versions first, the snapshot after (it begins at the first read
    // below): a commit between the two is in the read and is only taken
    // up once more later, never missed.
    if (db.serial() == held.connection) {
        read.source = {db.serial(), db.dataVersion(), db.schemaVersion()}; // no snapshot connection here
    } else {
        read.source = queue.read([](db::Database &writer) {
            return ItemsSource{writer.serial(), writer.dataVersion(), writer.schemaVersion()};
        });
    }
    FullItemRead now;
    now.items = std::make_shared<LibraryItemTable>(fetchAllItems(db));
#ifdef __GLIBC__
    malloc_trim(0); // see readAllItems
#endif
    db.forEachRow(QStringLiteral("SELECT rowid FROM items WHERE deleted_at IS NULL ORDER BY rowid"), {},
                  [&](const db::RowReader &row) { now.rowids.push_back(row.int64(0)); });
    now.source = read.source;
    if (qsizetype(now.rowids.size()) != now.items->size() || rowids.size() != std::size_t(list->size())) {
        read.whole = std::move(now);
        return read;
    }
    // Both in rowid order: one walk finds what came, went or changed.
    std::size_t i = 0, j = 0;
    const LibraryItemTable &before = *list;
    const LibraryItemTable &after = *now.items;
    auto changed = [&](PatchedItem entry) {
        read.changed.push_back(std::move(entry));
        return qsizetype(read.changed.size()) <= kPatchLimit;
    };
    bool few = true;
    while (few && (i < rowids.size() || j < now.rowids.size())) {
        if (j == now.rowids.size() || (i < rowids.size() && rowids[i] < now.rowids[j])) {
            few = changed(PatchedItem{before.at(qsizetype(i)).id, std::nullopt, 0});
            ++i;
        } else if (i == rowids.size() || now.rowids[j] < rowids[i]) {
            few = changed(PatchedItem{after.at(qsizetype(j)).id, after.at(qsizetype(j)), now.rowids[j]});
            ++j;
        } else {
            const LibraryItem &old = before.at(qsizetype(i));
            const LibraryItem &fresh = after.at(qsizetype(j));
            if (old.id != fresh.id) {
                few = changed(PatchedItem{old.id, std::nullopt, 0})
                    && changed(PatchedItem{fresh.id, fresh, now.rowids[j]});
            } else if (!sameStored(old, fresh)) {
                few = changed(PatchedItem{fresh.id, fresh, now.rowids[j]});
            }
            ++i;
            ++j;
        }
    }
    if (!few) {
        read.changed.clear();
        read.whole = std::move(now);
    }
    return read;
}

void LibraryStore::takeUpOutsideChange()
{
    if (!m_itemsCache || !m_itemsPatchable || !m_itemWrites || m_prefetch) {
        invalidateCaches();
        return;
    }
    reloadItemsLater();
}

void LibraryStore::startReload()
{
    if (!m_reloadWanted || m_reload)
        return;
    if (m_prefetch || !m_itemWrites || !m_itemsCache || !m_itemsPatchable) {
        // The full read under way (or the next items()) takes it all in.
        m_reloadWanted = false;
        m_outsideStale = false;
        invalidate();
        return;
    }
    m_reloadWanted = false;
    m_patchedDuringReload.clear();
    m_sinceReload.start();
    // Compared on the worker with the list as it is now; never under the
    // catalogue's mutex, so commits and this thread's reads go on meanwhile.
    std::shared_ptr<const LibraryItemTable> list = m_itemsCache->value;
    db::DatabaseQueue &queue = m_database.dbQueue();
    m_reload = queue.asyncSnapshotRead(
        [&queue, held = m_itemsSource, list, rowids = m_itemRowids](db::Database &db) {
            return readOutside(queue, db, held, list, rowids);
        });
    const quint64 generation = m_itemsGeneration;
    whenFinished(*m_reload, this, [this, generation](const Result<OutsideRead, db::DatabaseError> &result) {
        reloadEnded(result, generation);
    });
}

void LibraryStore::reloadEnded(const Result<OutsideRead, db::DatabaseError> &result, quint64 generation)
{
    m_reload.reset();
    m_lastReloadMs = m_sinceReload.elapsed();
    m_sinceReload.start();
    QSet<QUuid> patched = std::exchange(m_patchedDuringReload, {});
    if (!result.ok()) {
        logError(LogCategory::store, QStringLiteral("fetchAllItems failed: ") + result.error().description());
        m_itemsCache.reset();
    } else if (generation != m_itemsGeneration || !m_itemsCache || !m_itemsPatchable) {
        // The list it was compared with is gone: read what is there now.
        m_reloadWanted = true;
    } else {
        OutsideRead read = result.value();
        if (read.whole) {
            // Named or written after its snapshot began: still to be read.
            QSet<QString> named = m_namedItems;
            const bool wanted = m_patchWanted;
            installItems(std::move(*read.whole));
            m_namedItems = std::move(named);
            m_patchWanted = wanted;
        } else {
            std::vector<PatchedItem> changed;
            changed.reserve(read.changed.size());
            for (PatchedItem &entry : read.changed)
                if (!patched.contains(entry.id))
                    changed.push_back(std::move(entry));
            if (!changed.empty() && !spliceItems(std::move(changed)))
                m_itemsCache.reset();
            else
                m_itemsSource = read.source;
        }
        // Newer than the read where they were patched meanwhile: read again.
        for (const QUuid &id : std::as_const(patched))
            m_namedItems.insert(idText(id));
    }
    m_outsideStale = m_reloadWanted;
    // The views hear of it as of a write (collections and tags are known
    // stale by their stamps); what we wrote while it ran is patched in next.
    invalidate();
    if (m_reloadWanted) {
        m_reloadWanted = false;
        reloadItemsLater();
    }
}

bool LibraryStore::patchItemsCache()
{
    if (!m_itemWrites || !m_itemsCache || !m_itemsPatchable)
        return false;
    if (m_patchRead && !takePatchRead())
        return false;
    if (m_patchWanted || !m_namedItems.isEmpty()) {
        // Written since the last read on the worker began: read here.
        m_patchWanted = false;
        PatchRead read;
        try {
            read = m_database.dbQueue().read([&](db::Database &db) {
                return readPatch(db, *m_itemWrites, m_itemsSource, std::exchange(m_namedItems, {}));
            });
        } catch (const std::exception &error) {
            storesupport::logFailure(QStringLiteral("patchItems"), error);
            return false;
        }
        if (!read.patchable || !spliceItems(std::move(read.items)))
            return false;
        if (read.outsideChanged)
            reloadItemsLater();
    }
    return true;
}

bool LibraryStore::spliceItems(std::vector<PatchedItem> patched)
{
    // Each item is found by its rowid (kept by id), so a patch costs what
    // it touches, not the length of the list.
    LibraryItemTable &list = ownItemTable();
    auto positionOf = [this](qint64 rowid) {
        return qsizetype(std::lower_bound(m_itemRowids.begin(), m_itemRowids.end(), rowid) - m_itemRowids.begin());
    };
    std::vector<PatchedItem *> toInsert;
    for (PatchedItem &entry : patched) {
        const auto listed = m_itemRowidById.constFind(entry.id);
        if (listed != m_itemRowidById.cend()) {
            const qsizetype index = positionOf(*listed);
            if (index >= list.size() || m_itemRowids[std::size_t(index)] != *listed || list.at(index).id != entry.id) {
                logError(LogCategory::store, QStringLiteral("patchItems failed: the list lost its order; reading it again"));
                return false;
            }
            if (m_reload)
                m_patchedDuringReload.insert(entry.id);
            if (entry.item && entry.rowid == *listed) {
                list.replace(index, std::move(*entry.item));
                recordTableEdit(TableEdit::Kind::replaced, index, entry.id);
                continue;
            }
            list.removeAt(index);
            recordTableEdit(TableEdit::Kind::removed, index, entry.id);
            m_itemRowids.erase(m_itemRowids.begin() + index);
            m_itemRowidById.erase(listed);
        }
        if (entry.item) {
            if (m_reload)
                m_patchedDuringReload.insert(entry.id);
            toInsert.push_back(&entry);
        }
    }
    for (PatchedItem *entry : toInsert) {
        const qsizetype index = positionOf(entry->rowid);
        m_itemRowids.insert(m_itemRowids.begin() + index, entry->rowid);
        m_itemRowidById.insert(entry->id, entry->rowid);
        list.insert(index, std::move(*entry->item));
        recordTableEdit(TableEdit::Kind::inserted, index, entry->id);
    }
    return true;
}

void LibraryStore::invalidateItem(const QUuid &itemId)
{
    invalidateItems({itemId});
}

void LibraryStore::invalidateItems(const QList<QUuid> &itemIds)
{
    if (itemIds.isEmpty())
        return;
    if (m_itemWrites) {
        for (const QUuid &id : itemIds)
            m_namedItems.insert(idText(id));
    } else {
        m_itemsCache.reset();
    }
    invalidate();
}

void LibraryStore::noticeListsChanged()
{
    if (m_listsNoticePending)
        return;
    m_listsNoticePending = true;
    qint64 delay = 0;
    if (m_batchDepth > 0 && m_sinceListsNotice.isValid())
        delay = std::max<qint64>(0, kBatchNoticeSpacingMs - m_sinceListsNotice.elapsed());
    const quint64 generation = m_listsNoticeGeneration;
    QTimer::singleShot(std::chrono::milliseconds(delay), this, [this, generation] {
        if (generation != m_listsNoticeGeneration || !m_listsNoticePending)
            return; // told already, at the end of a batch
        if (m_patchRead && !std::exchange(m_noticeAtOnce, false)) {
            // Told once the read is in place, so no view waits for it.
            m_noticeWaitsForPatch = true;
            m_noticeHeldBack.start();
            return;
        }
        emitListsChanged();
    });
}

void LibraryStore::emitListsChanged()
{
    m_listsNoticePending = false;
    m_noticeAtOnce = false;
    m_noticeWaitsForPatch = false;
    m_sinceListsNotice.start();
    emit listsChanged();
}

void LibraryStore::beginBatch()
{
    ++m_batchDepth;
}

void LibraryStore::endBatch()
{
    if (m_batchDepth > 0)
        --m_batchDepth;
    if (m_batchDepth > 0 || !m_listsNoticePending)
        return;
    // A notice held back by the spacing goes out now, on a turn of its own.
    ++m_listsNoticeGeneration;
    m_listsNoticePending = false;
    m_noticeWaitsForPatch = false;
    m_noticeAtOnce = true; // the batch's end is told on the next turn
    noticeListsChanged();
}

namespace {
const QStringList &collectionTables()
{
    static const QStringList tables{QStringLiteral("collections")};
    return tables;
}
// A deleted collection takes its memberships along without writing their table.
const QStringList &collectionCountTables()
{
    static const QStringList tables{QStringLiteral("collections"), QStringLiteral("collection_items")};
    return tables;
}
void fillCounts(QList<PDFCollection> &collections, const QHash<QUuid, qint64> &counts)
{
    for (PDFCollection &collection : collections) {
        collection.itemCount = counts.value(collection.id, 0);
        fillCounts(collection.subcollections, counts);
    }
}
// The system property "Tags" among the definitions.
std::optional<PropertyDefinition> systemTags(const QList<PropertyDefinition> &definitions)
{
    for (const PropertyDefinition &definition : definitions) {
        if (definition.name == QLatin1String("Tags") && definition.isSystem)
            return definition;
    }
    return std::nullopt;
}

const QStringList &propertyTables()
{
    static const QStringList tables{QStringLiteral("properties"), QStringLiteral("property_options")};
    return tables;
}
const QStringList &tagCountTables()
{
    static const QStringList tables{QStringLiteral("properties"), QStringLiteral("property_options"),
                                    QStringLiteral("item_property_values"), QStringLiteral("items")};
    return tables;
}
} // namespace

std::optional<LibraryStore::TableStamp> LibraryStore::stampOf(db::Database &db, const QStringList &tables)
{
    if (!db.isCountingTableWrites())
        return std::nullopt;
    TableStamp stamp{.connection = db.serial(), .dataVersion = db.dataVersion(), .schemaVersion = db.schemaVersion()};
    stamp.writes.reserve(std::size_t(tables.size()));
    for (const QString &table : tables)
        stamp.writes.push_back(db.tableWrites(table));
    return stamp;
}

bool LibraryStore::stampHolds(const std::optional<TableStamp> &stamp, const QStringList &tables)
{
    if (!stamp)
        return false;
    try {
        return m_database.dbQueue().read([&](db::Database &db) { return stampOf(db, tables); }) == stamp;
    } catch (const std::exception &) {
        return false;
    }
}

template <class T>
T *LibraryStore::heldCache(std::optional<Cached<T>> &cache, const QStringList &tables)
{
    if (!cache)
        return nullptr;
    if (cache->revision != m_revision) {
        if (!stampHolds(cache->stamp, tables))
            return nullptr;
        cache->revision = m_revision;
    }
    return &cache->value;
}

template <class T, class Fetch>
const T &LibraryStore::heldOrRead(std::optional<Cached<T>> &cache, const QStringList &tables, Fetch fetch)
{
    if (const T *held = heldCache(cache, tables))
        return *held;
    T value;
    std::optional<TableStamp> stamp;
    try {
        value = m_database.dbQueue().read([&](db::Database &db) {
            stamp = stampOf(db, tables);
            return T(fetch(db));
        });
    } catch (const std::exception &) {
        value = T();
        stamp.reset();
    }
    cache = Cached<T>{m_revision, std::move(value), stamp};
    return cache->value;
}

QList<PDFCollection> LibraryStore::collections(Counts counts)
{
    QList<PDFCollection> list = heldOrRead(m_collectionsCache, collectionTables(), &LibraryStore::fetchCollections);
    if (counts == Counts::omitted || list.isEmpty())
        return list;
    // None when the count read failed: the list then carries no counts.
    if (const auto &held = heldOrRead(m_collectionCountsCache, collectionCountTables(), &LibraryStore::fetchCollectionCounts))
        fillCounts(list, *held);
    return list;
}

QList<PropertyDefinition> LibraryStore::properties()
{
    return heldOrRead(m_propertiesCache, propertyTables(), &LibraryStore::fetchProperties);
}

QList<QList<LibraryItem>> LibraryStore::duplicateGroups()
{
    if (m_duplicateGroupsCache && m_duplicateGroupsCache->revision == m_revision)
        return m_duplicateGroupsCache->value;
    QList<QList<LibraryItem>> groups = DuplicateService::findDuplicates(itemList());
    m_duplicateGroupsCache = Cached<QList<QList<LibraryItem>>>{m_revision, groups};
    return groups;
}

void LibraryStore::invalidateCaches()
{
    invalidate();
}

void LibraryStore::invalidate()
{
    // Collections, properties and tag counts stay: at the next read their
    // stamps tell whether their tables were written.
    // The item list stays and is patched: the items written are read again
    // on the catalogue's worker (a burst of writes, few reads) and put in
    // place when that read ends, or at the next read of the list, unless
    // it cannot be. Nothing here waits for the catalogue, which may be busy
    // committing (an import).
    const bool keep = m_itemsCache && m_itemsPatchable && m_itemWrites;
    if (keep) {
        m_patchWanted = true;
    } else {
        m_itemsCache.reset();
    }
    m_duplicateGroupsCache.reset();
    // The filtered list stays too: at the next read it is patched for the
    // items the table's edits name, or made again.
    ++m_revision;
    emit changed(Field::revision);
    noticeListsChanged();
    startPatchRead();
}

bool LibraryStore::writeAndInvalidate(const QString &operation, std::function<void(db::Database &)> body,
                                      const QString &what, std::function<void()> landed)
{
    if (!m_keptWrites.empty()) {
        // Behind a kept write: in the order asked for (it may need that one).
        m_keptWrites.push_back(KeptWrite{operation, what, std::move(body), std::move(landed)});
        return true;
    }
    try {
        if (m_lockedWrites == LockedWrites::wait) {
            m_database.dbQueue().write(body);
        } else if (m_database.dbQueue().tryWrite(body) == db::DatabaseQueue::TryOutcome::busy) {
            logInfo(LogCategory::store, operation + QStringLiteral(" waits for another program's lock on the library"));
            m_keptWrites.push_back(KeptWrite{operation, what, std::move(body), std::move(landed)});
            m_lockMet.start();
            emit writesWaitingChanged(true);
            runKeptWrite();
            return true;
        }
    } catch (const std::exception &error) {
        storesupport::logFailure(operation, error);
        return false;
    }
    if (landed)
        landed();
    invalidateCaches();
    return true;
}

void LibraryStore::runKeptWrite()
{
    // The worker waits for the lock (up to the busy timeout) without
    // holding the catalogue, so reads on this thread go on meanwhile.
    m_keptRun = m_database.dbQueue().asyncWrite(m_keptWrites.front().body);
    whenFinished(*m_keptRun, this, [this](const Result<void, db::DatabaseError> &result) { keptWriteEnded(result); });
}

void LibraryStore::keptWriteEnded(const Result<void, db::DatabaseError> &result)
{
    m_keptRun.reset();
    if (m_keptWrites.empty())
        return;
    const bool busy = !result.ok() && (result.error().code() == SQLITE_BUSY || result.error().code() == SQLITE_LOCKED);
    if (busy && m_lockMet.elapsed() < m_lockPatience.count()) {
        runKeptWrite(); // kept: try again
        return;
    }
    if (busy) {
        // The lock outlasted the patience: give up every kept change (the
        // later ones may need the first), each one named to the user.
        const qint64 seconds = std::max<qint64>(1, m_lockMet.elapsed() / 1000);
        std::deque<KeptWrite> given = std::exchange(m_keptWrites, {});
        for (const KeptWrite &kept : given) {
            logError(LogCategory::store, kept.operation + QStringLiteral(" failed: ") + result.error().description());
            const QString what = kept.what.isEmpty() ? QStringLiteral("A change to the library") : kept.what;
            emit writeNotMade(kept.operation,
                              what + QStringLiteral(" was not saved: another program (such as vesk) kept the library "
                                                    "locked for %1 seconds. Nothing else was changed; try again once it "
                                                    "has finished.")
                                         .arg(seconds));
        }
        emit writesWaitingChanged(false);
        return;
    }
    KeptWrite done = std::move(m_keptWrites.front());
    m_keptWrites.pop_front();
    if (result.ok()) {
        if (done.landed)
            done.landed();
        invalidateCaches();
    } else {
        logError(LogCategory::store, done.operation + QStringLiteral(" failed: ") + result.error().description());
    }
    if (m_keptWrites.empty()) {
        emit writesWaitingChanged(false);
        return;
    }
    m_lockMet.start(); // the lock went: the next one's patience starts now
    runKeptWrite();
}

// --- Selection ----------------------------------------------------------------------

std::optional<PDFCollection> LibraryStore::selectedCollection(Counts counts)
{
    if (!m_selectedCollectionId)
        return std::nullopt;
    for (const PDFCollection &collection : collections(counts)) {
        if (collection.id == *m_selectedCollectionId)
            return collection;
    }
    return std::nullopt;
}

bool LibraryStore::isSystemCollectionSelected(const QUuid &fixedId) const
{
    return m_selectedCollectionId && *m_selectedCollectionId == fixedId;
}
bool LibraryStore::isReadingListSelected() const { return isSystemCollectionSelected(PDFCollection::readingListId); }
bool LibraryStore::isRecentlyReadSelected() const { return isSystemCollectionSelected(PDFCollection::recentlyReadId); }
bool LibraryStore::isDuplicatesSelected() const { return isSystemCollectionSelected(PDFCollection::duplicatesId); }
bool LibraryStore::isQuizCardsSelected() const { return isSystemCollectionSelected(PDFCollection::quizCardsId); }
bool LibraryStore::isBinSelected() const { return isSystemCollectionSelected(PDFCollection::binId); }

bool LibraryStore::hasActiveFilters() const
{
    return !m_selectedTypes.isEmpty() || !m_selectedTagOptionIds.isEmpty() || !m_selectedStatusOptionIds.isEmpty();
}

void LibraryStore::cancelFullTextSearchTask()
{
    ++m_searchGeneration;
    m_searchDelay->stop();
}

void LibraryStore::scheduleFullTextSearch()
{
    cancelFullTextSearchTask();
    if (!m_isFullTextSearchActive || m_searchText.isEmpty() || !m_search) {
        clearFullTextSearch();
        return;
    }
    setFullTextSearching(true);
    const quint64 generation = m_searchGeneration;
    const QString query = m_searchText;
    QPointer<LibraryStore> self(this);
    m_searchDelay->start(kFullTextSearchDelay, [self, generation, query] {
        if (self && self->m_searchGeneration == generation)
            self->startFullTextSearch(generation, query);
    });
}

void LibraryStore::startFullTextSearch(quint64 generation, const QString &query)
{
    // The search task outlives this call; it only touches the store when the
    // store still exists and nothing superseded it.
    FullTextSearch search = m_search;
    [](QPointer<LibraryStore> self, quint64 generation,
       QCoro::Task<std::vector<SearchResult>> pending) -> QCoro::Task<void> {
        std::vector<SearchResult> results = co_await std::move(pending);
        if (!self || self->m_searchGeneration != generation)
            co_return;
        self->finishFullTextSearch(results);
    }(QPointer<LibraryStore>(this), generation, search(query, kFullTextSearchLimit, std::nullopt, true));
}

void LibraryStore::finishFullTextSearch(const std::vector<SearchResult> &results)
{
    QHash<QUuid, SearchResult> map;
    QList<QUuid> order;
    for (const SearchResult &result : results) {
        const auto id = model::parseUuid(result.itemId);
        if (!id)
            continue;
        map.insert(*id, result);
        order.append(*id);
    }
    setFullTextSearchResults(std::move(map));
    setFullTextSearchOrder(std::move(order));
    setFullTextSearching(false);
}

void LibraryStore::clearFullTextSearch()
{
    cancelFullTextSearchTask();
    setFullTextSearchResults(std::nullopt);
    if (m_fullTextSearchOrder)
        setFullTextSearchOrder(std::nullopt);
    setFullTextSearching(false);
}

// --- Properties ---------------------------------------------------------------------

QList<PropertyDefinition> LibraryStore::fetchProperties(db::Database &db)
{
    const auto propertyRows = db.fetchAll<PropertyRecord>(QStringLiteral("SELECT * FROM properties ORDER BY position ASC"));
    QList<PropertyDefinition> definitions;
    definitions.reserve(qsizetype(propertyRows.size()));
    QHash<QString, qsizetype> byId;
    byId.reserve(qsizetype(propertyRows.size()));
    // An option's property id is its definition's, read once per
    // definition (an unreadable one still gets a fresh id per option, as
    // PropertyOption::fromRecord gives it).
    std::vector<std::optional<QUuid>> ownerIds;
    ownerIds.reserve(propertyRows.size());
    for (const PropertyRecord &row : propertyRows) {
        byId.insert(row.id, definitions.size());
        definitions.append(PropertyDefinition::fromRecord(row, {}));
        ownerIds.push_back(model::parseUuid(row.id));
    }
    // The options go straight to their definitions as they are stepped, in
    // the order read: a tags property has thousands, and the list is read
    // again whenever the options change.
    db::ColumnLookup lookup;
    db.forEachRow(QStringLiteral("SELECT * FROM property_options ORDER BY position ASC"), {},
                  [&](const db::RowReader &reader) {
                      PropertyOptionRecord row = PropertyOptionRecord::fromRow(db::NamedRow(reader, lookup));
                      const qsizetype at = byId.value(row.propertyId, -1);
                      if (at < 0)
                          return;
                      const std::optional<QUuid> &propertyId = ownerIds[std::size_t(at)];
                      definitions[at].options.append(PropertyOption{
                          .id = model::uuidOrRandom(row.id),
                          .propertyId = propertyId ? *propertyId : model::uuidOrRandom(row.propertyId),
                          .name = std::move(row.name),
                          .colorHex = std::move(row.colorHex),
                          .position = row.position,
                      });
                  });
    return definitions;
}

std::optional<PropertyDefinition> LibraryStore::tagsProperty()
{
    return systemTags(properties());
}

namespace {

// Options by the id text they would be written with; of two that read to
// the same id, the later shares the first one's count.
class OptionIndex
{
public:
    explicit OptionIndex(const QList<PropertyOption> &options) : m_sameAs(std::size_t(options.size()), -1)
    {
        m_index.reserve(options.size());
        for (qsizetype i = 0; i < options.size(); ++i) {
            const QString key = idText(options.at(i).id);
            const auto at = m_index.constFind(key);
            if (at == m_index.constEnd())
                m_index.insert(key, int(i));
            else
                m_sameAs[std::size_t(i)] = *at;
        }
    }
    // The option's index, -1 for an id no option has.
    [[nodiscard]] int of(const QString &idText) const { return m_index.value(idText, -1); }
    void shareCounts(std::vector<qint64> &counts) const
    {
        for (std::size_t i = 0; i < m_sameAs.size(); ++i) {
            if (m_sameAs[i] >= 0)
                counts[i] = counts[std::size_t(m_sameAs[i])];
        }
    }

private:
    QHash<QString, int> m_index;
    std::vector<int> m_sameAs;
};

// Each option's number of distinct items outside the Bin holding it, from
// the tag value rows and the live item ids. Throws when a read fails.
std::vector<qint64> countTagValueRows(db::Database &db, const QString &tagsId, const QList<PropertyOption> &options)
{
    std::vector<qint64> counts(std::size_t(options.size()), 0);
    // Options are matched by the id text they would be written with; two
    // that read to the same id share its count.
    const OptionIndex optionIndex(options);
    QHash<QString, int> itemIndex; // the items the tag values name
    std::vector<quint64> pairs;    // option index << 32 | item index
    std::vector<char> live;        // by item index: in the catalogue, not in the Bin
    [&] {
        // Both read as scans ("+" keeps SQLite off the index): nearly
        // every row qualifies, and a seek per row through the index
        // costs several times a sequential read of the table.
        db.forEachRow(QStringLiteral("    SELECT option_id, item_id FROM item_property_values\n"
                                     "    WHERE +property_id = ? AND option_id IS NOT NULL"),
                      {tagsId}, [&](const db::RowReader &row) {
                          const int option = optionIndex.of(row.text(0));
                          if (option < 0)
                              return;
                          const QString item = row.text(1);
                          auto at = itemIndex.constFind(item);
                          if (at == itemIndex.constEnd())
                              at = itemIndex.insert(item, int(itemIndex.size()));
                          pairs.push_back(quint64(quint32(option)) << 32 | quint32(*at));
                      });
        if (pairs.empty())
            return;
        live.assign(std::size_t(itemIndex.size()), 0);
        db.forEachRow(QStringLiteral("SELECT id FROM items WHERE +deleted_at IS NULL"), {}, [&](const db::RowReader &row) {
            const auto at = itemIndex.constFind(row.text(0));
            if (at != itemIndex.constEnd())
                live[std::size_t(*at)] = 1;
        });
    }();
    // An item holding a tag twice counts once.
    std::sort(pairs.begin(), pairs.end());
    pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
    for (const quint64 pair : pairs) {
        if (live[std::size_t(pair & 0xFFFFFFFFu)])
            ++counts[std::size_t(pair >> 32)];
    }
    optionIndex.shareCounts(counts);
    return counts;
}

// The options with their counts, most used first (position order among equals).
QList<LibraryStore::TagCount> mostUsedFirst(const QList<PropertyOption> &options, const std::vector<qint64> &counts)
{
    QList<LibraryStore::TagCount> pairs;
    pairs.reserve(options.size());
    for (qsizetype i = 0; i < options.size(); ++i)
        pairs.append(LibraryStore::TagCount{options.at(i), counts[std::size_t(i)]});
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const LibraryStore::TagCount &a, const LibraryStore::TagCount &b) { return a.count > b.count; });
    return pairs;
}

// The tags property's options in position order.
QList<PropertyOption> byPosition(const PropertyDefinition &tags)
{
    QList<PropertyOption> options = tags.options;
    // Read in position order already; sorting would copy every option.
    const auto before = [](const PropertyOption &a, const PropertyOption &b) { return a.position < b.position; };
    if (!std::is_sorted(options.cbegin(), options.cend(), before))
        std::stable_sort(options.begin(), options.end(), before);
    return options;
}

} // namespace

QList<LibraryStore::TagCount> LibraryStore::tagOptionsWithCounts()
{
    if (const QList<TagCount> *held = heldCache(m_tagCountsCache, tagCountTables()))
        return *held;
    // Stamped before the reads: a write while they run makes the next
    // stamp differ, so the counts are read again then.
    std::optional<TableStamp> stamp;
    try {
        stamp = m_database.dbQueue().read([](db::Database &db) { return stampOf(db, tagCountTables()); });
    } catch (const std::exception &) {
    }
    bool complete = true;
    QList<TagCount> counts = readTagCounts(complete);
    // A failed read of the definitions is cached without a stamp; the
    // counts made from it must not outlive it.
    if (!complete || !m_propertiesCache || !m_propertiesCache->stamp)
        stamp.reset();
    m_tagCountsCache = Cached<QList<TagCount>>{m_revision, counts, stamp};
    return counts;
}

std::optional<QList<LibraryStore::TagCount>> LibraryStore::heldTagOptionsWithCounts()
{
    if (const QList<TagCount> *held = heldCache(m_tagCountsCache, tagCountTables()))
        return *held;
    return std::nullopt;
}

void LibraryStore::countTagOptionsLater(QObject *context, std::function<void(const QList<TagCount> &)> done)
{
    if (!context || !done)
        return;
    // Stamped before the reads, as tagOptionsWithCounts() is.
    std::optional<TableStamp> stamp;
    try {
        stamp = m_database.dbQueue().read([](db::Database &db) { return stampOf(db, tagCountTables()); });
    } catch (const std::exception &) {
    }
    // The definitions as held; when they must be read again, that is done
    // beside the counting too (thousands of tags are thousands of options).
    std::optional<QList<PropertyDefinition>> held;
    if (const QList<PropertyDefinition> *definitions = heldCache(m_propertiesCache, propertyTables()))
        held = *definitions;
    const bool heldStamped = held && m_propertiesCache->stamp;
    struct Counted
    {
        std::optional<QList<PropertyDefinition>> definitions; // read here, when none were held
        std::optional<TableStamp> definitionsStamp;
        QList<PropertyOption> options;
        std::vector<qint64> counts;
    };
    auto counted = m_database.dbQueue().asyncRead([held](db::Database &db) {
        Counted out;
        if (!held) {
            out.definitionsStamp = stampOf(db, propertyTables());
            out.definitions = fetchProperties(db);
        }
        if (const std::optional<PropertyDefinition> tags = systemTags(held ? *held : *out.definitions)) {
            out.options = byPosition(*tags);
            out.counts = countTagValueRows(db, idText(tags->id), out.options);
        }
        return out;
    });
    const qint64 revision = m_revision;
    QPointer<QObject> receiver(context);
    whenFinished(counted, this,
                 [this, held, heldStamped, stamp, revision, receiver, done = std::move(done)](const auto &result) {
                     QList<TagCount> counts;
                     bool keep = false;
                     if (result.ok()) {
                         counts = mostUsedFirst(result.value().options, result.value().counts);
                         keep = heldStamped || result.value().definitionsStamp;
                     } else if (held) {
                         // A failed read gives every tag zero, as tagOptionsWithCounts() does.
                         if (const std::optional<PropertyDefinition> tags = systemTags(*held)) {
                             const QList<PropertyOption> options = byPosition(*tags);
                             counts = mostUsedFirst(options, std::vector<qint64>(std::size_t(options.size()), 0));
                         }
                     }
                     // Kept for the synchronous calls while nothing was written
                     // meanwhile; a failed read is not kept past this revision.
                     if (m_revision == revision) {
                         if (result.ok() && result.value().definitions)
                             m_propertiesCache = Cached<QList<PropertyDefinition>>{revision, *result.value().definitions,
                                                                                   result.value().definitionsStamp};
                         m_tagCountsCache = Cached<QList<TagCount>>{revision, counts, keep ? stamp : std::nullopt};
                     }
                     if (receiver)
                         done(counts);
                 });
}

QList<LibraryStore::TagCount> LibraryStore::readTagCounts(bool &complete)
{
    const auto tags = tagsProperty();
    if (!tags)
        return {};
    const QList<PropertyOption> options = byPosition(*tags);
    // Each tag counts the distinct items outside the Bin that hold it. In
    // SQL that is a grouped COUNT(DISTINCT) joined to items, which with
    // thousands of tags takes tens of milliseconds (temporary b-trees and a
    // seek per value, no index to group by); so two plain reads, the live
    // item ids and the tag values, are counted here on small integers.
    std::vector<qint64> counts(std::size_t(options.size()), 0);
    // With the item list at hand (or a patch away) the counts come from it:
    // its items are the live ones and carry their tag values already. The
    // values there name their options by parsed id, so this holds only
    // while every option's stored id is in its canonical spelling (the
    // catalogue's own); other spellings are counted from the rows below.
    const auto canonicalOptionIds = [&] {
        try {
            return m_database.dbQueue().read([&](db::Database &db) {
                return !db.fetchOne(QStringLiteral("SELECT 1 FROM property_options WHERE property_id = ? AND "
                                                   "(length(id) <> 36 OR id <> upper(id)) LIMIT 1"),
                                    {idText(tags->id)});
            });
        } catch (const std::exception &) {
            return false;
        }
    };
    if (m_itemsCache && m_itemsPatchable && m_itemWrites && canonicalOptionIds()) {
        (void)itemTable();
        if (const LibraryItemTable *all = currentItemsCache(); all && m_itemsPatchable) {
            const OptionIndex optionIndex(options);
            std::vector<int> seen;
            for (const LibraryItem &item : *all) {
                seen.clear();
                for (const PropertyValue &value : item.propertyValues) {
                    if (value.propertyId != tags->id || !value.option)
                        continue;
                    const int option = optionIndex.of(idText(value.option->id));
                    if (option < 0 || std::find(seen.begin(), seen.end(), option) != seen.end())
                        continue;
                    seen.push_back(option);
                    ++counts[std::size_t(option)];
                }
            }
            optionIndex.shareCounts(counts);
            return mostUsedFirst(options, counts);
        }
    }
    try {
        const QString tagsId = idText(tags->id);
        counts = m_database.dbQueue().read([&](db::Database &db) { return countTagValueRows(db, tagsId, options); });
    } catch (const std::exception &) {
        std::fill(counts.begin(), counts.end(), 0);
        complete = false;
    }
    return mostUsedFirst(options, counts);
}

std::optional<PropertyOption> LibraryStore::addPropertyOption(const QUuid &propertyId, const QString &name,
                                                              const QString &colorHex)
{
    // Shared with the body, which may run later on the catalogue's worker.
    auto record = std::make_shared<PropertyOptionRecord>();
    record->id = CatalogDatabase::newIdText();
    record->propertyId = idText(propertyId);
    record->name = name;
    record->colorHex = colorHex;
    const bool written = writeAndInvalidate(
        QStringLiteral("addPropertyOption"),
        [record](db::Database &db) {
            const auto max = db.fetchScalar(
                QStringLiteral("    SELECT MAX(position) FROM property_options WHERE property_id = ?"), {record->propertyId});
            record->position = max && !max->isNull() ? max->toLongLong() + 1 : 0;
            db.insert(*record);
        },
        QStringLiteral("The option “") + name + QStringLiteral("”"));
    if (!written)
        return std::nullopt;
    return PropertyOption::fromRecord(*record);
}

void LibraryStore::renamePropertyOption(const QUuid &optionId, const QString &name)
{
    const QString id = idText(optionId);
    writeAndInvalidate(
        QStringLiteral("renamePropertyOption"),
        [name, id](db::Database &db) {
            db.execute(QStringLiteral("UPDATE property_options SET name = ? WHERE id = ?"), {name, id});
        },
        QStringLiteral("Renaming an option to “") + name + QStringLiteral("”"));
}

void LibraryStore::updatePropertyOptionColor(const QUuid &optionId, const QString &colorHex)
{
    const QString id = idText(optionId);
    writeAndInvalidate(
        QStringLiteral("updatePropertyOptionColor"),
        [colorHex, id](db::Database &db) {
            db.execute(QStringLiteral("UPDATE property_options SET color_hex = ? WHERE id = ?"), {colorHex, id});
        },
        QStringLiteral("An option's new colour"));
}

void LibraryStore::removePropertyOption(const QUuid &optionId)
{
    const QString id = idText(optionId);
    writeAndInvalidate(
        QStringLiteral("removePropertyOption"),
        [id](db::Database &db) { db.execute(QStringLiteral("DELETE FROM property_options WHERE id = ?"), {id}); },
        QStringLiteral("Removing an option"));
}

void LibraryStore::setItemSelectValue(const QUuid &itemId, const PropertyDefinition &property, const QUuid &optionId)
{
    const QString item = idText(itemId), prop = idText(property.id), option = idText(optionId);
    const bool single = property.type == PropertyType::singleSelect;
    writeAndInvalidate(
        QStringLiteral("setItemSelectValue"),
        [item, prop, option, single](db::Database &db) {
            if (single) {
                db.execute(QStringLiteral("DELETE FROM item_property_values WHERE item_id = ? AND property_id = ?"),
                           {item, prop});
            } else {
                const auto count = db.fetchScalar(QStringLiteral("    SELECT COUNT(*) FROM item_property_values\n"
                                                                 "    WHERE item_id = ? AND property_id = ? AND option_id = ?"),
                                                  {item, prop, option});
                if (count && count->toLongLong() > 0)
                    return;
            }
            ItemPropertyValueRecord record;
            record.id = CatalogDatabase::newIdText();
            record.itemId = item;
            record.propertyId = prop;
            record.optionId = option;
            db.insert(record);
        },
        QStringLiteral("Setting “") + property.name + QStringLiteral("” of an item"));
}

void LibraryStore::removeItemSelectValue(const QUuid &itemId, const QUuid &propertyId, const QUuid &optionId)
{
    const QString item = idText(itemId), prop = idText(propertyId), option = idText(optionId);
    writeAndInvalidate(
        QStringLiteral("removeItemSelectValue"),
        [item, prop, option](db::Database &db) {
            db.execute(
                QStringLiteral("DELETE FROM item_property_values WHERE item_id = ? AND property_id = ? AND option_id = ?"),
                {item, prop, option});
        },
        QStringLiteral("Removing a value of an item"));
}

// --- List steps -----------------------------------------------------------------------

namespace {

bool carriesAnyOption(const LibraryItem &item, const QSet<QUuid> &optionIds)
{
    for (const PropertyValue &value : item.propertyValues) {
        if (value.option && optionIds.contains(value.option->id))
            return true;
    }
    return false;
}

} // namespace

bool LibraryStore::matchesFilters(const LibraryItem &item) const
{
    if (!m_selectedTypes.isEmpty()) {
        const Attachment *primary = item.primaryAttachment();
        const QString type = primary ? toRawValue(primary->contentType) : QStringLiteral("pdf");
        if (!m_selectedTypes.contains(type))
            return false;
    }
    if (!m_selectedTagOptionIds.isEmpty() && !carriesAnyOption(item, m_selectedTagOptionIds))
        return false;
    if (!m_selectedStatusOptionIds.isEmpty() && !carriesAnyOption(item, m_selectedStatusOptionIds))
        return false;
    return true;
}

void LibraryStore::applySearch(QList<LibraryItem> &list) const
{
    if (m_isFullTextSearchActive && !m_searchText.isEmpty()) {
        if (!m_fullTextSearchOrder || !m_fullTextSearchResults)
            return;
        const QSet<QUuid> found(m_fullTextSearchOrder->cbegin(), m_fullTextSearchOrder->cend());
        QList<std::pair<double, LibraryItem>> kept;
        for (LibraryItem &item : list) {
            if (!found.contains(item.id))
                continue;
            const auto it = m_fullTextSearchResults->constFind(item.id);
            kept.append({it == m_fullTextSearchResults->constEnd() ? 0.0 : it->score, std::move(item)});
        }
        std::stable_sort(kept.begin(), kept.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
        list.clear();
        list.reserve(kept.size());
        for (auto &entry : kept)
            list.append(std::move(entry.second));
        return;
    }
    if (m_searchText.isEmpty())
        return;
    const QString needle = m_searchText.toLower();
    list.removeIf([&needle](const LibraryItem &item) {
        if (item.title.toLower().contains(needle) || item.author.toLower().contains(needle))
            return false;
        const Attachment *primary = item.primaryAttachment();
        return !(primary && primary->fileName.toLower().contains(needle));
    });
}

void LibraryStore::applySort(QList<LibraryItem> &list) const
{
    if (m_isFullTextSearchActive && !m_searchText.isEmpty())
        return;
    if (isRecentlyReadSelected())
        sortItems(list, LibrarySortOrder::dateOpened, false);
    else
        sortItems(list, m_currentSort, m_sortAscending);
}

QSet<QUuid> LibraryStore::unfiledItemIds()
{
    QSet<QUuid> ids;
    for (const LibraryItem &item : itemTable()) {
        const bool filed = std::any_of(item.collections.cbegin(), item.collections.cend(),
                                       [](const PDFCollection &c) { return !c.isSystem; });
        if (!filed)
            ids.insert(item.id);
    }
    return ids;
}

QList<LibraryItem> LibraryStore::readingListItems()
{
    const QSet<QUuid> unfiled = unfiledItemIds();
    QList<LibraryItem> list;
    for (const LibraryItem &item : itemTable()) {
        if (unfiled.contains(item.id))
            list.append(item);
    }
    applySearch(list);
    applySort(list);
    return list;
}

QList<LibraryItem> LibraryStore::duplicateItems()
{
    QList<QList<LibraryItem>> groups = duplicateGroups();
    sortDuplicateGroups(groups);
    QList<LibraryItem> list;
    for (QList<LibraryItem> &group : groups)
        list.append(std::move(group));
    applySearch(list);
    return list;
}

QSet<QUuid> LibraryStore::quizCardItemIds()
{
    try {
        return m_database.dbQueue().read([](db::Database &db) {
            QSet<QUuid> ids;
            for (const db::Row &row : db.fetchAll(QStringLiteral("SELECT DISTINCT item_id FROM quiz_cards WHERE is_suspended = 0"))) {
                if (const auto id = model::parseUuid(row.text(QStringLiteral("item_id"))))
                    ids.insert(*id);
            }
            return ids;
        });
    } catch (const std::exception &) {
        return {};
    }
}

QList<LibraryItem> LibraryStore::quizCardItems()
{
    const QSet<QUuid> ids = quizCardItemIds();
    QList<LibraryItem> list;
    for (const LibraryItem &item : itemTable()) {
        if (ids.contains(item.id))
            list.append(item);
    }
    return list;
}

QList<LibraryItem> LibraryStore::trashedItems()
{
    try {
        return m_database.dbQueue().read([this](db::Database &db) { return fetchTrashedItems(db); });
    } catch (const std::exception &) {
        return {};
    }
}

QHash<QUuid, int> LibraryStore::duplicateGroupIndexByItemId()
{
    QHash<QUuid, int> map;
    const QList<QList<LibraryItem>> groups = duplicateGroups();
    for (int g = 0; g < groups.size(); ++g) {
        for (const LibraryItem &member : groups[g])
            map.insert(member.id, g);
    }
    return map;
}

namespace {

// A date rule ("within N days") moves with the clock, so its list cannot be
// kept between reads.
bool dependsOnClock(const FilterRuleSet &rules)
{
    return std::any_of(rules.conditions.cbegin(), rules.conditions.cend(), [](const FilterCondition &c) {
        return c.field == FilterField::lastOpenedAt || c.field == FilterField::createdAt;
    });
}

} // namespace

bool LibraryStore::filteredItemsCacheable()
{
    // The Bin and the quiz-card list read the catalogue on every call.
    if (isBinSelected() || isQuizCardsSelected())
        return false;
    if (m_selectedTagOptionId || isReadingListSelected() || isDuplicatesSelected())
        return true;
    const std::optional<PDFCollection> collection = selectedCollection();
    return !(collection && collection->isSmart && collection->filterRules && dependsOnClock(*collection->filterRules));
}

LibraryItemList LibraryStore::filteredItemList()
{
    const QString locale = QLocale().name();
    const bool sameInputs =
        m_filteredCache && m_filteredCache->inputs == m_listInputs && m_filteredCache->locale == locale;
    if (sameInputs && m_filteredCache->revision == m_revision)
        return m_filteredCache->value;
    FilteredCache list = computeFilteredItems(sameInputs ? &*m_filteredCache : nullptr);
    list.revision = m_revision;
    list.inputs = m_listInputs;
    list.locale = locale;
    if (filteredItemsCacheable())
        m_filteredCache = list;
    else
        m_filteredCache.reset();
    return list.value;
}

QList<LibraryItem> LibraryStore::filteredItems() { return filteredItemList().toList(); }

namespace {

// A date as the list sorts it: a number, a missing date before any real one.
qint64 dateSortKey(const LibraryItem &item, LibrarySortOrder order)
{
    if (order == LibrarySortOrder::dateAdded)
        return item.dateAdded.isValid() ? item.dateAdded.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min() + 1;
    if (!item.lastOpenedAt)
        return std::numeric_limits<qint64>::min();
    return item.lastOpenedAt->isValid() ? item.lastOpenedAt->toMSecsSinceEpoch() : std::numeric_limits<qint64>::min() + 1;
}

} // namespace

// Which items of the table the general list keeps, and their order: as
// sortItems() orders a list (a stable sort by key, reversed whole when
// descending), so two items of equal key stand in table order, or its
// mirror. That makes the order total, and a patch can place an item by
// binary search exactly where a full sort would put it.
struct LibraryStore::ListRule
{
    std::function<bool(const LibraryItem &)> narrow;
    bool filters = false;
    const LibraryStore *store = nullptr;
    ListKeys *keys = nullptr;
    std::optional<QStringMatcher> matcher; // over the keys' search texts
    LibrarySortOrder order = LibrarySortOrder::dateAdded;
    bool ascending = false;
    ListSelection selection;

    [[nodiscard]] bool accepts(const LibraryItem &item, int position) const
    {
        if ((narrow && !narrow(item)) || (filters && !store->matchesFilters(item)))
            return false;
        return !matcher || matcher->indexIn(keys->searchText[std::size_t(position)]) >= 0;
    }
    [[nodiscard]] int compareKeys(const LibraryItemTable &all, int a, int b) const
    {
        switch (order) {
        case LibrarySortOrder::title:
        case LibrarySortOrder::author: {
            const bool byTitle = order == LibrarySortOrder::title;
            const QCollatorSortKey &x = keys->sortKey(all, a, byTitle);
            return x.compare(keys->sortKey(all, b, byTitle));
        }
        case LibrarySortOrder::dateAdded:
        case LibrarySortOrder::dateOpened: {
            const qint64 x = dateSortKey(all[a], order), y = dateSortKey(all[b], order);
            return x < y ? -1 : x > y ? 1 : 0;
        }
        default:
            return itemPrecedes(all[a], all[b], order, true) ? -1 : itemPrecedes(all[b], all[a], order, true) ? 1 : 0;
        }
    }
    [[nodiscard]] bool before(const LibraryItemTable &all, int a, int b) const
    {
        int c = compareKeys(all, a, b);
        if (c == 0)
            c = a < b ? -1 : a > b ? 1 : 0;
        return ascending ? c < 0 : c > 0;
    }
};

LibraryStore::ListRule LibraryStore::listRule(const LibraryItemTable &all, ListKeys &keys, const QString &needle)
{
    ListRule rule;
    rule.store = this;
    rule.keys = &keys;
    // The Reading List (readingListItems(), here on positions: the items
    // in no collection of the user's) takes no type, tag or status filter.
    const bool readingList = isReadingListSelected();
    rule.filters = !readingList && hasActiveFilters();
    if (readingList) {
        rule.narrow = [](const LibraryItem &item) {
            return std::none_of(item.collections.cbegin(), item.collections.cend(),
                                [](const PDFCollection &c) { return !c.isSystem; });
        };
    } else if (m_selectedTagOptionId) {
        const QUuid tag = *m_selectedTagOptionId;
        rule.narrow = [tag](const LibraryItem &item) {
            return std::any_of(item.propertyValues.cbegin(), item.propertyValues.cend(),
                               [&tag](const PropertyValue &v) { return v.option && v.option->id == tag; });
        };
    } else if (const std::optional<PDFCollection> collection = selectedCollection()) {
        rule.selection.collectionId = collection->id;
        if (collection->isSmart) {
            if (collection->filterRules) {
                rule.selection.rules = collection->filterRules;
                rule.narrow = [rules = *collection->filterRules, now = QDateTime::currentDateTimeUtc()](
                                  const LibraryItem &item) { return matchesRules(item, rules, now); };
            }
        } else {
            const QUuid id = collection->id;
            rule.narrow = [id](const LibraryItem &item) {
                return std::any_of(item.collections.cbegin(), item.collections.cend(),
                                   [&id](const PDFCollection &c) { return c.id == id; });
            };
        }
    }
    if (!needle.isEmpty()) {
        keys.searchTexts(all);
        rule.matcher.emplace(needle, Qt::CaseSensitive);
    }
    rule.order = isRecentlyReadSelected() ? LibrarySortOrder::dateOpened : m_currentSort;
    rule.ascending = isRecentlyReadSelected() ? false : m_sortAscending;
    return rule;
}

std::optional<std::vector<int>> LibraryStore::patchedPositions(const FilteredCache &previous,
                                                               const LibraryItemTable &all, ListRule &rule)
{
    if (!previous.positional || !previous.value.positions() || previous.editsEpoch != m_tableEditsEpoch
        || previous.selection != rule.selection || previous.edits > m_tableEdits.size()
        || m_tableEdits.size() - previous.edits > kListPatchLimit)
        return std::nullopt;
    // The positions follow the table's edits; the items changed or added
    // leave the list and come back where they now belong, if anywhere.
    std::vector<int> kept = *previous.value.positions();
    std::vector<QUuid> touched;
    for (std::size_t e = previous.edits; e < m_tableEdits.size(); ++e) {
        const TableEdit &edit = m_tableEdits[e];
        if (edit.kind == TableEdit::Kind::removed) {
            std::erase(kept, edit.index);
            for (int &p : kept)
                p -= p > edit.index ? 1 : 0;
            continue;
        }
        if (edit.kind == TableEdit::Kind::inserted) {
            for (int &p : kept)
                p += p >= edit.index ? 1 : 0;
        }
        touched.push_back(edit.id);
    }
    std::vector<int> moved;
    for (const QUuid &id : touched) {
        if (const std::optional<qsizetype> index = tableIndexOf(id))
            moved.push_back(int(*index));
    }
    std::sort(moved.begin(), moved.end());
    moved.erase(std::unique(moved.begin(), moved.end()), moved.end());
    std::erase_if(kept, [&moved](int p) { return std::binary_search(moved.begin(), moved.end(), p); });
    for (int i : moved) {
        if (!rule.accepts(all[i], i))
            continue;
        const auto at = std::upper_bound(kept.begin(), kept.end(), i,
                                         [&](int a, int b) { return rule.before(all, a, b); });
        kept.insert(at, i);
    }
    return kept;
}

LibraryStore::FilteredCache LibraryStore::computeFilteredItems(const FilteredCache *previous)
{
    FilteredCache out;
    if (isBinSelected()) {
        QList<LibraryItem> list = trashedItems();
        applySearch(list);
        sortBinItems(list);
        out.value = LibraryItemList(std::move(list));
        return out;
    }
    if (isDuplicatesSelected()) {
        out.value = LibraryItemList(duplicateItems());
        return out;
    }
    if (isQuizCardsSelected()) {
        out.value = LibraryItemList(quizCardItems());
        return out;
    }

    // Fills the cache for this revision, also after a failed read.
    const std::shared_ptr<const LibraryItemTable> table = (void(itemTable()), m_itemsCache->value);
    const LibraryItemTable &all = *table;
    const bool fullText = m_isFullTextSearchActive && !m_searchText.isEmpty();
    const QString needle = m_searchText.toLower();
    if (fullText || needle.contains(QChar(0))) {
        // Copies, searched and ordered as the plain list steps do (the
        // full-text score order stands).
        QList<LibraryItem> list;
        ListKeys &keys = listKeys(all);
        ListRule rule = listRule(all, keys, QString());
        for (qsizetype i = 0; i < all.size(); ++i) {
            if (rule.accepts(all[i], int(i)))
                list.append(all[i]);
        }
        applySearch(list);
        applySort(list);
        out.value = LibraryItemList(std::move(list));
        return out;
    }
    ListKeys &keys = listKeys(all);
    ListRule rule = listRule(all, keys, needle);
    out.positional = true;
    out.editsEpoch = m_tableEditsEpoch;
    out.edits = m_tableEdits.size();
    out.selection = rule.selection;
    if (previous) {
        if (std::optional<std::vector<int>> kept = patchedPositions(*previous, all, rule)) {
            out.value = LibraryItemList(table, std::move(*kept));
            return out;
        }
    }

    // Positions in the cached list; the list shows the library's own items
    // through them, no copies.
    std::vector<int> kept;
    kept.reserve(std::size_t(all.size()));
    int position = 0;
    for (const LibraryItem &item : all) {
        const int i = position++;
        if (rule.accepts(item, i))
            kept.push_back(i);
    }
    const LibrarySortOrder order = rule.order;
    if (order == LibrarySortOrder::title || order == LibrarySortOrder::author) {
        const bool byTitle = order == LibrarySortOrder::title;
        std::vector<std::pair<const QCollatorSortKey *, int>> keyed;
        keyed.reserve(kept.size());
        for (int i : kept)
            keyed.emplace_back(&keys.sortKey(all, i, byTitle), i);
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const auto &a, const auto &b) { return a.first->compare(*b.first) < 0; });
        for (std::size_t k = 0; k < keyed.size(); ++k)
            kept[k] = keyed[k].second;
    } else if (order == LibrarySortOrder::dateAdded || order == LibrarySortOrder::dateOpened) {
        // Dates as numbers, read once per item.
        std::vector<std::pair<qint64, int>> keyed;
        keyed.reserve(kept.size());
        for (int i : kept)
            keyed.emplace_back(dateSortKey(all[i], order), i);
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
        for (std::size_t k = 0; k < keyed.size(); ++k)
            kept[k] = keyed[k].second;
    } else {
        std::stable_sort(kept.begin(), kept.end(),
                         [&all, order](int a, int b) { return itemPrecedes(all[a], all[b], order, true); });
    }
    if (!rule.ascending)
        std::reverse(kept.begin(), kept.end());
    out.value = LibraryItemList(table, std::move(kept));
    return out;
}

} // namespace vesk
