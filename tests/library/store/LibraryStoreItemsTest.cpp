// Item reads, lookups, insertion (and its undo when the files cannot be
// put in place), covers and the cover cache.

#include "StoreTestSupport.h"

#include <QDir>
#include <QFile>

#include <sqlite3.h>

namespace vesk::test {
namespace {

// Checks how the store reads, finds and inserts items, and how it reads and replaces their covers.
// Rows mostly go in through the fixture behind the store's back, so a test adds them before the
// first read, or after it when it wants a cached list that is out of date. Bulk reads, one-item
// reads and lookups must agree on what an item is, whether the answer comes from the cache or from
// the catalogue. Insertion is judged by what is left in the tables, the revision and the log, and
// cover reads by the cache's count of file reads.
const QString kCsl = QStringLiteral(R"({"id":"x","type":"article-journal","title":"Ref title","DOI":"10.1/abc"})");

class StoreItemsTest : public StoreFixture
{
protected:
    // Compares parsed UUIDs rather than text, so the spelling of the id does not matter. The item
    // is returned as a copy and stays valid after a temporary list is gone.
    std::optional<LibraryItem> find(const QList<LibraryItem> &list, const QString &id)
    {
        for (const LibraryItem &item : list) {
            if (item.id == QUuid::fromString(id))
                return item;
        }
        return std::nullopt;
    }
};

// Builds one item with every kind of part, some of them pointing at rows that do not exist, and
// puts the bulk read and the one-item read through the same checks.
TEST_F(StoreItemsTest, BulkAndSingleReadsDeliverTheWholeItem)
{
    const QString tag = addOption(PropertyDefinition::tagsId, QStringLiteral("tag"), 0);
    const QString folder = addCollection(QStringLiteral("Folder"));
    // The first attachment is not the primary one and the two covers differ, so a read that picks
    // by position instead of by the flag gives the wrong bytes.
    const AddedItem item = addItem({.title = QStringLiteral("Whole"),
                                    .citeKey = QStringLiteral("whole2026"),
                                    .cslJson = kCsl,
                                    .attachments = {NewAttachment{.fileName = QStringLiteral("first.pdf"),
                                                                   .isPrimary = false,
                                                                   .cover = QByteArray("first cover")},
                                                    NewAttachment{.fileName = QStringLiteral("second.pdf"),
                                                                   .cover = QByteArray("primary cover")}}});
    addMembership(item.id, folder);
    // Goes through execUnchecked because the row names a collection that does not exist. Both
    // reads must drop it, leaving Folder as the item's one collection.
    execUnchecked(QStringLiteral("INSERT INTO collection_items (item_id, collection_id, created_at) VALUES (?, ?, ?)"),
                  {item.id, CatalogDatabase::newIdText(), QStringLiteral("2026-01-01T00:00:00.000Z")}); // collection gone
    addValue(item.id, PropertyDefinition::tagsId, tag);
    addValue(item.id, PropertyDefinition::ratingId, std::nullopt, QStringLiteral("4"));
    // Crafted rows: a value whose option row is missing, one whose property is.
    const QString valueSql = QStringLiteral(
        "INSERT INTO item_property_values (id, item_id, property_id, option_id, text_value) VALUES (?, ?, ?, ?, ?)");
    execUnchecked(valueSql, {CatalogDatabase::newIdText(), item.id, CatalogDatabase::uuidText(PropertyDefinition::statusId),
                             CatalogDatabase::newIdText(), QVariant()});
    execUnchecked(valueSql, {CatalogDatabase::newIdText(), item.id, CatalogDatabase::newIdText(), QVariant(),
                             QStringLiteral("gone")});

    LibraryStore &s = store();
    const auto bulk = find(s.items(), item.id);
    ASSERT_TRUE(bulk.has_value());
    // The caller supplies the SQL condition and its bound values, and the rest of the query
    // belongs to the store.
    const auto single = s.fetchItem(QStringLiteral("id = ?"), {item.id});
    ASSERT_TRUE(single.has_value());
    for (const LibraryItem &read : {*bulk, *single}) {
        EXPECT_EQ(read.title, QStringLiteral("Whole"));
        EXPECT_EQ(read.citeKey, QStringLiteral("whole2026"));
        EXPECT_EQ(read.attachments.size(), 2);
        EXPECT_EQ(s.readCover(read), QByteArray("primary cover")) << "the flagged attachment's folder, not the first";
        ASSERT_EQ(read.collections.size(), 1);
        EXPECT_EQ(read.collections.front().name, QStringLiteral("Folder"));
        // Four values were stored: tag, rating, a status without its option row and one without
        // its property. Only the last is dropped, which gives 3.
        EXPECT_EQ(read.propertyValues.size(), 3) << "the value whose property is gone is dropped";
        int withOption = 0;
        for (const PropertyValue &v : read.propertyValues)
            withOption += v.option ? 1 : 0;
        // Just the tag has an option. The rating holds text, and the status value is kept although
        // its option is missing.
        EXPECT_EQ(withOption, 1) << "the value whose option row is gone has no option";
        ASSERT_TRUE(read.referenceMetadata.has_value());
        EXPECT_EQ(read.referenceMetadata->cslItem.title(), QStringLiteral("Ref title"));
    }
    // The full read gives each part as the one-item read does, owner's
    // folder of every attachment included.
    EXPECT_EQ(bulk->attachments, single->attachments);
    EXPECT_EQ(bulk->propertyValues, single->propertyValues);
    EXPECT_EQ(bulk->collections, single->collections);
    EXPECT_TRUE(bulk->referenceMetadata == single->referenceMetadata);
}

// One damaged or sparse row must not cost the others. Broken CSL gives no reference metadata, an
// unknown content type reads as PDF, and all three items are still returned.
TEST_F(StoreItemsTest, BadRowsGiveDefaultsAndDoNotStopTheBulkRead)
{
    const AddedItem bad = addItem({.title = QStringLiteral("bad csl"), .cslJson = QStringLiteral("[not an object")});
    const AddedItem bare = addItem({.title = QStringLiteral("bare"), .attachments = {}});
    exec(QStringLiteral("UPDATE attachments SET content_type = 'video' WHERE item_id = ?"), {bad.id});
    const AddedItem noCover = addItem({.title = QStringLiteral("nocover")});
    const QList<LibraryItem> all = store().items();
    ASSERT_EQ(all.size(), 3);
    EXPECT_FALSE(find(all, bad.id)->referenceMetadata.has_value());
    EXPECT_EQ(find(all, bad.id)->attachments.front().contentType, ContentType::pdf);
    EXPECT_TRUE(find(all, bare.id)->attachments.isEmpty());
    // Two different ways to have no cover: this item has no attachment at all, while the next has
    // an attachment but no cover file. Both give no value instead of an error.
    EXPECT_FALSE(store().readCover(*find(all, bare.id)).has_value());
    EXPECT_FALSE(store().readCover(*find(all, noCover.id)).has_value());
}

TEST_F(StoreItemsTest, NeitherReadReturnsAnItemInTheBin)
{
    const AddedItem trashed = addItem({.deletedAt = QStringLiteral("2026-02-01T00:00:00.000Z")});
    LibraryStore &s = store();
    // This read also fills the cache, so the next lookup is answered by a current list that lacks
    // the item. After invalidateCaches the same lookup has to ask the catalogue, and both routes
    // must leave out deleted items.
    EXPECT_TRUE(s.items().isEmpty());
    EXPECT_FALSE(s.item(trashed.uuid()).has_value()) << "current cache";
    s.invalidateCaches();
    EXPECT_FALSE(s.item(trashed.uuid()).has_value()) << "catalogue read";
    ASSERT_EQ(s.trashedItems().size(), 1);
    EXPECT_TRUE(s.trashedItems().front().deletedAt.has_value());
}

TEST_F(StoreItemsTest, ABinLargerThanOneStatementsBoundValuesIsStillRead)
{
    // More items than one statement may bind (the limit lowered to that of
    // older SQLite builds, so the test stays small).
    catalog->dbQueue().inDatabase([](db::Database &db) { sqlite3_limit(db.handle(), SQLITE_LIMIT_VARIABLE_NUMBER, 999); });
    // Above the limit of 999, so a read that binds one value per item in a single statement could
    // not succeed.
    const int n = 1200;
    catalog->dbQueue().write([&](db::Database &db) {
        // The storage key is the letter B and the index padded to seven digits, so i = 42 gives
        // B0000042 and no two rows share a key.
        for (int i = 0; i < n; ++i)
            db.execute(QStringLiteral("INSERT INTO items (id, user_id, storage_key, title, author, deleted_at, created_at, "
                                      "updated_at) VALUES (?, 'local', ?, 't', '', ?, ?, ?)"),
                       {CatalogDatabase::newIdText(), QStringLiteral("B%1").arg(i, 7, 10, QLatin1Char('0')),
                        QStringLiteral("2026-02-01T00:00:00.000Z"), QStringLiteral("2026-01-01T00:00:00.000Z"),
                        QStringLiteral("2026-01-01T00:00:00.000Z")});
    });
    EXPECT_EQ(store().trashedItems().size(), n);
}

// A syntax error must not escape as an exception. The caller gets no item, and the log line
// carries the condition, which tells a maintainer which call was wrong.
TEST_F(StoreItemsTest, AConditionThatIsNotSQLIsLoggedWithItsTextAndGivesNone)
{
    EXPECT_FALSE(store().fetchItem(QStringLiteral("id = = ?"), {QStringLiteral("x")}).has_value());
    const QStringList lines = log.linesStartingWith(QStringLiteral("error: fetchItem(id = = ?) failed: "));
    EXPECT_EQ(lines.size(), 1);
}

TEST_F(StoreItemsTest, LookupsAnswerFromACurrentCacheWithoutSQLAndReadTheCatalogueOtherwise)
{
    const AddedItem a = addItem({.title = QStringLiteral("a"), .citeKey = QStringLiteral("key"), .source = QStringLiteral("zotero"),
                                 .sourceKey = QStringLiteral("Z1")});
    LibraryStore &s = store();
    // Fills the cache; without this read the lookups below would have to go to the catalogue and
    // the statement count would not be 0.
    ASSERT_EQ(s.items().size(), 1);
    // Clears the count after the list was read, so that only the lookups are measured.
    resetStatements();
    EXPECT_EQ(s.item(a.uuid())->title, QStringLiteral("a"));
    EXPECT_EQ(s.itemByCiteKey(QStringLiteral("key"))->title, QStringLiteral("a"));
    EXPECT_EQ(s.itemByStorageKey(a.storageKey)->title, QStringLiteral("a"));
    EXPECT_EQ(s.itemByFileName(QStringLiteral("paper.pdf"))->title, QStringLiteral("a"));
    EXPECT_EQ(s.itemBySource(QStringLiteral("zotero"), QStringLiteral("Z1"))->title, QStringLiteral("a"));
    EXPECT_EQ(statements(), 0);

    // Added behind the store's back, so the cached list is still taken as current but lacks this
    // item. A miss there must fall through to the catalogue rather than count as the answer.
    const AddedItem b = addItem({.title = QStringLiteral("b")}); // not in the cached list
    EXPECT_EQ(s.item(b.uuid())->title, QStringLiteral("b"));
    EXPECT_GT(statements(), 0);
    // Item b was added without a cite key. An empty search text must not be treated as a match for
    // it.
    EXPECT_FALSE(s.itemByCiteKey(QStringLiteral("")).has_value()) << "an item without a key is never found by key";
}

// The address belongs to the second, non-primary attachment. It is matched as text: the same
// address with a slash at the end is a different one and finds nothing.
TEST_F(StoreItemsTest, SourceURLIsFoundOnASecondaryAttachmentThroughTheCatalogueByItsExactText)
{
    const AddedItem item = addItem({.attachments = {NewAttachment{.fileName = QStringLiteral("a.pdf")},
                                                    NewAttachment{.fileName = QStringLiteral("b.html"),
                                                                   .contentType = QStringLiteral("html"),
                                                                   .isPrimary = false,
                                                                   .sourceURL = QStringLiteral("https://example.org/page")}}});
    LibraryStore &s = store();
    ASSERT_EQ(s.items().size(), 1);
    const auto found = s.itemBySourceURL(QUrl(QStringLiteral("https://example.org/page")));
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->id, item.uuid());
    EXPECT_FALSE(s.itemBySourceURL(QUrl(QStringLiteral("https://example.org/page/"))).has_value());
}

// Adds a builder for rows that are not yet in the database, since insertItem takes records rather
// than a finished item.
class InsertItemTest : public StoreItemsTest
{
protected:
    // The caller chooses the item's storage key, so a test can make it collide or prepare files
    // under it beforehand. Without a cite key argument the field stays empty, which is what makes
    // the store assign one.
    std::pair<ItemRecord, AttachmentRecord> rows(const QString &storageKey, std::optional<QString> citeKey = {})
    {
        ItemRecord item;
        item.id = CatalogDatabase::newIdText();
        item.userId = QStringLiteral("local");
        item.storageKey = storageKey;
        item.title = QStringLiteral("Attention Is Enough");
        item.author = QStringLiteral("Vaswani, Ashish");
        item.syncStatus = QStringLiteral("local");
        item.createdAt = CatalogDatabase::nowText();
        item.updatedAt = item.createdAt;
        item.citeKey = citeKey;
        item.processingStatus = QStringLiteral("none");
        AttachmentRecord attachment;
        attachment.id = CatalogDatabase::newIdText();
        // Ties the two records together; the attachment row must name the item it is inserted
        // with.
        attachment.itemId = item.id;
        attachment.storageKey = CatalogDatabase::generateStorageKey();
        attachment.fileName = QStringLiteral("paper.pdf");
        attachment.contentType = QStringLiteral("pdf");
        attachment.linkMode = QStringLiteral("importedFile");
        attachment.isPrimary = true;
        attachment.createdAt = item.createdAt;
        attachment.updatedAt = item.createdAt;
        return {item, attachment};
    }
};

TEST_F(InsertItemTest, InsertedItemCarriesOneAttachmentAnAssignedCiteKeyAndTheCoverAlreadyOnDisk)
{
    auto [item, attachment] = rows(QStringLiteral("NEWITEM1"));
    // The cover is on disk before the insert, in the folder formed from both storage keys, so the
    // inserted item must find it there without a separate update.
    writeFile(CatalogDatabase::attachmentDirectory(item.storageKey, attachment.storageKey) + QStringLiteral("/cover.webp"),
              QByteArray("cover bytes"));
    LibraryStore &s = store();
    const auto inserted = s.insertItem(item, attachment);
    ASSERT_TRUE(inserted.has_value());
    // The two rows and the assigned key count as one change, not three.
    EXPECT_EQ(s.revision(), 1);
    EXPECT_EQ(inserted->attachments.size(), 1);
    EXPECT_TRUE(inserted->propertyValues.isEmpty());
    EXPECT_TRUE(inserted->collections.isEmpty());
    EXPECT_FALSE(inserted->referenceMetadata.has_value());
    EXPECT_EQ(s.readCover(*inserted), QByteArray("cover bytes"));
    ASSERT_TRUE(inserted->citeKey.has_value());
    EXPECT_FALSE(inserted->citeKey->isEmpty());
    // The returned item must carry the key that was stored, so it has to reflect the rows as they
    // are after the key step.
    EXPECT_EQ(scalar(QStringLiteral("SELECT cite_key FROM items WHERE id = ?"), {item.id})->toString(), *inserted->citeKey);
}

TEST_F(InsertItemTest, AnExistingCiteKeyIsKeptAndNoCoverFileGivesNoCover)
{
    auto [item, attachment] = rows(QStringLiteral("NEWITEM2"), QStringLiteral("mine"));
    const auto inserted = store().insertItem(item, attachment);
    ASSERT_TRUE(inserted.has_value());
    EXPECT_EQ(inserted->citeKey, QStringLiteral("mine"));
    EXPECT_FALSE(store().readCover(*inserted).has_value());
}

// The key step may fail without taking the item with it. Its own write has to be undone
// separately, while both inserted rows stay.
TEST_F(InsertItemTest, ACiteKeyThatCannotBeMadeLeavesTheItemInWithoutOne)
{
    // A key step that writes and then fails: its write goes, the item stays.
    struct FailingKeys final : CiteKeyService
    {
        void assignCiteKeyIfMissing(db::Database &db, const QString &itemId) override
        {
            // Writes before it throws. If the store merely caught the exception, 'half' would
            // remain as the item's key.
            db.execute(QStringLiteral("UPDATE items SET cite_key = 'half' WHERE id = ?"), {itemId});
            throw std::runtime_error("no key");
        }
    };
    LibraryStore::Options options;
    // A plain pointer: the fixture keeps ownership of the preferences, so they must outlive the
    // store built below.
    options.preferences = preferences.get();
    options.citeKeys = std::make_shared<FailingKeys>();
    LibraryStore s(*catalog, std::move(options));
    auto [item, attachment] = rows(QStringLiteral("NOKEY001"));
    const auto inserted = s.insertItem(item, attachment);
    ASSERT_TRUE(inserted.has_value());
    EXPECT_FALSE(inserted->citeKey.has_value());
    // Asking for NULL in SQL checks that the half-made key is gone from the table, not just from
    // the returned value.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM items WHERE id = ? AND cite_key IS NULL"), {item.id}), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM attachments WHERE id = ?"), {attachment.id}), 1);
}

// The item's storage key is already taken, so the insert fails as a unit: neither row may remain,
// the revision stays at 0 and one error is logged.
TEST_F(InsertItemTest, AStorageKeyInUseFailsBothRowsAndLogs)
{
    const AddedItem existing = addItem();
    auto [item, attachment] = rows(existing.storageKey);
    LibraryStore &s = store();
    EXPECT_FALSE(s.insertItem(item, attachment).has_value());
    EXPECT_EQ(s.revision(), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM items WHERE id = ?"), {item.id}), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM attachments WHERE id = ?"), {attachment.id}), 0);
    EXPECT_EQ(log.linesStartingWith(QStringLiteral("error: insertItem failed: ")).size(), 1);
}

TEST_F(StoreItemsTest, UpdateCoverReplacesTheFileAndTheNextReadShowsIt)
{
    const AddedItem item = addItem({.attachments = {NewAttachment{.cover = QByteArray("old")}}});
    LibraryStore &s = store();
    const LibraryItem read = s.items().front();
    // Reads the old cover first, so it has had the chance to be cached; the last check would then
    // catch a stale copy.
    EXPECT_EQ(s.readCover(read), QByteArray("old"));
    s.updateCover(read, QByteArray("new cover"));
    EXPECT_EQ(s.revision(), 1);
    // Read straight from disk, which shows that the file itself was replaced and not just the copy
    // in memory.
    EXPECT_EQ(readFile(item.attachmentFolder() + QStringLiteral("/cover.webp")), QByteArray("new cover"));
    EXPECT_EQ(s.readCover(s.items().front()), QByteArray("new cover"));
}

// Two reasons for not writing a cover, treated differently. An item without attachments has no
// place for one and is passed over silently; a missing storage folder is an error and is logged.
TEST_F(StoreItemsTest, UpdateCoverWithoutAttachmentsDoesNothingAndWithoutAFolderLogs)
{
    addItem({.title = QStringLiteral("bare"), .attachments = {}});
    const AddedItem missing = addItem({.title = QStringLiteral("missing")});
    // Removes the whole storage folder while the rows stay, so the item still has an attachment
    // but its directory is gone.
    QDir(CatalogDatabase::storageDirectory(missing.storageKey)).removeRecursively();
    LibraryStore &s = store();
    s.setSortAscending(true);
    const QList<LibraryItem> all = s.items();
    for (const LibraryItem &i : all)
        s.updateCover(i, QByteArray("x"));
    EXPECT_EQ(s.revision(), 0);
    // One line for two calls: the missing folder is logged and the bare item is not.
    EXPECT_EQ(log.linesStartingWith(QStringLiteral("error: updateCover failed: ")).size(), 1);
    // The failed update must not bring the removed folder back.
    EXPECT_FALSE(QFile::exists(missing.attachmentFolder() + QStringLiteral("/cover.webp")));
}

TEST_F(StoreItemsTest, TheItemListReadsNoCoverAndACoverIsReadWhenAskedFor)
{
    const AddedItem a = addItem({.attachments = {NewAttachment{.cover = QByteArray("a1")}}});
    const AddedItem b = addItem({.attachments = {NewAttachment{.cover = QByteArray("b1")}}});
    LibraryStore &s = store();
    ASSERT_EQ(s.items().size(), 2);
    EXPECT_EQ(s.coverCache().fileReads(), 0) << "the list holds no cover bytes";

    const auto coverOf = [&](const AddedItem &added) {
        // The cover comes as a future, so the helper blocks until it is done. The item is looked
        // up anew on each call, which leaves the cover cache as the only thing carried over
        // between calls.
        QFuture<std::optional<QByteArray>> pending = s.cover(*find(s.items(), added.id));
        pending.waitForFinished();
        return pending.result();
    };
    EXPECT_EQ(coverOf(a), QByteArray("a1"));
    EXPECT_EQ(coverOf(b), QByteArray("b1"));
    EXPECT_EQ(coverOf(a), QByteArray("a1"));
    // Three requests, two files read: the second request for a was answered from memory.
    EXPECT_EQ(s.coverCache().fileReads(), 2) << "an unchanged cover is not read again";
    // Rewritten in place with the same size: the change time still differs.
    writeFile(a.attachmentFolder() + QStringLiteral("/cover.webp"), QByteArray("a2"));
    EXPECT_EQ(coverOf(a), QByteArray("a2"));
    EXPECT_EQ(s.coverCache().fileReads(), 3);
    QFile::remove(a.attachmentFolder() + QStringLiteral("/cover.webp"));
    // The bytes are still the last ones read, but with the file gone the cache must not hand them
    // out.
    EXPECT_FALSE(coverOf(a).has_value());
}

// Follows the cache through a budget of 1000 bytes. Two covers of 400 fit (800); a third would
// make 1200, so the least recently used one has to go.
TEST(CoverCache, HoldsNoMoreThanItsBudgetAndReadsAnEvictedCoverAgain)
{
    test::TempHome home;
    const QString folder = home.path() + QStringLiteral("/covers");
    ASSERT_TRUE(QDir().mkpath(folder));
    // Returns the full path. The file object is destroyed on return, which flushes and closes it,
    // so the bytes are on disk before the cache reads them.
    const auto write = [&](const QString &name, qsizetype size) {
        QFile f(folder + QLatin1Char('/') + name);
        // EXPECT rather than ASSERT, because ASSERT returns without a value and the lambda has to
        // return a path.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(size, 'x'));
        return f.fileName();
    };
    CoverCache cache(1000);
    const QString first = write(QStringLiteral("first"), 400);
    const QString second = write(QStringLiteral("second"), 400);
    const QString third = write(QStringLiteral("third"), 400);
    const QString huge = write(QStringLiteral("huge"), 5000);
    EXPECT_EQ(cache.read(first)->size(), 400);
    EXPECT_EQ(cache.read(second)->size(), 400);
    // A hit leaves the read count alone but renews the entry, so second becomes the oldest.
    // Without this line first would be the one evicted.
    EXPECT_EQ(cache.read(first)->size(), 400); // the most recent now
    EXPECT_EQ(cache.read(third)->size(), 400); // evicts the second
    EXPECT_LE(cache.heldBytes(), 1000);
    // Four requests and three file reads, since the repeat of first was a hit.
    EXPECT_EQ(cache.fileReads(), 3);
    EXPECT_EQ(cache.read(first)->size(), 400);
    EXPECT_EQ(cache.fileReads(), 3) << "the recently used one stays";
    EXPECT_EQ(cache.read(second)->size(), 400);
    EXPECT_EQ(cache.fileReads(), 4) << "the evicted one is read again";
    EXPECT_EQ(cache.read(huge)->size(), 5000) << "too large to keep, still given";
    // The 5000 bytes were passed through without being kept, so the held amount stays within the
    // budget.
    EXPECT_LE(cache.heldBytes(), 1000);
    EXPECT_FALSE(cache.read(folder + QStringLiteral("/missing")).has_value());
    EXPECT_FALSE(cache.read(folder).has_value()) << "a folder is no cover";
}

// Drives the undo path of insertItem: the step meant for the files reports failure, and neither of
// the rows nor the collection membership may be left.
TEST_F(StoreItemsTest, FilesThatCannotBePutInPlaceUndoTheRows)
{
    // Built in a lambda that is called at once, so the attachment can take the item's id and time
    // before both are unpacked together. The optional fields are left out because no item is meant
    // to remain.
    auto [item, attachment] = [] {
        ItemRecord i;
        i.id = CatalogDatabase::newIdText();
        i.userId = QStringLiteral("local");
        i.storageKey = QStringLiteral("UNDONE01");
        i.title = QStringLiteral("Undone");
        i.createdAt = i.updatedAt = CatalogDatabase::nowText();
        AttachmentRecord a;
        a.id = CatalogDatabase::newIdText();
        a.itemId = i.id;
        a.storageKey = QStringLiteral("UNDONE02");
        a.fileName = QStringLiteral("paper.pdf");
        a.createdAt = a.updatedAt = i.createdAt;
        return std::make_pair(i, a);
    }();
    const QString collection = addCollection(QStringLiteral("Papers"));
    LibraryStore &s = store();
    ItemInsertOptions options;
    // Asks for a membership as well, so that the undo has a third row to deal with; without it the
    // check on collection_items would prove nothing.
    options.collectionId = QUuid::fromString(collection);
    // Returning false is how the hook says that the files could not be put in place.
    options.afterCommit = [] { return false; };
    EXPECT_FALSE(s.insertItem(item, attachment, options).has_value());
    // The table held no items before, so 0 means that the inserted row is gone, not merely hidden
    // as an item in the Bin would be.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM items")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM attachments")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM collection_items")), 0);
    EXPECT_EQ(log.linesStartingWith(QStringLiteral("error: insertItem failed: ")).size(), 1);
}

} // namespace
} // namespace vesk::test
