// After a write the store's item list equals a full read of the catalogue,
// whether it was patched with the items the write touched or read again
// whole; and a burst of writes tells the views once.

#include "StoreTestSupport.h"
#include "support/QtWaits.h"

#include "library/model/PDFCollection.h"
#include "library/model/PropertyDefinition.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QThread>

#include <sqlite3.h>

#include <atomic>
#include <future>
#include <mutex>
#include <thread>

using namespace vesk;
using namespace vesk::test;

namespace {

// The statement texts the connection runs while it is installed.
class StatementLog
{
public:
    // The trace callback keeps a raw pointer to this object, so the log must stay where it was
    // built until its destructor has run. SQLite holds one trace callback per connection: a second
    // log on the same catalogue would replace the first, and whichever is destroyed first would
    // switch tracing off for both.
    explicit StatementLog(CatalogDatabase &catalog) : m_catalog(catalog)
    {
        m_catalog.dbQueue().inDatabase(
            [this](db::Database &db) { sqlite3_trace_v2(db.handle(), SQLITE_TRACE_STMT, &StatementLog::trace, this); });
    }
    ~StatementLog()
    {
        // A zero mask with a null callback ends tracing. Without it the connection would call back
        // into a destroyed object at its next statement.
        m_catalog.dbQueue().inDatabase([](db::Database &db) { sqlite3_trace_v2(db.handle(), 0, nullptr, nullptr); });
    }
    // The match is on the whole text, case and placeholders included, so the SQL asked for has to
    // be letter for letter what was prepared.
    [[nodiscard]] bool ran(const QString &sql) const
    {
        std::lock_guard lock(m_mutex);
        return m_texts.contains(sql);
    }
    // Whether it ran on the thread the test runs on.
    [[nodiscard]] bool ranHere(const QString &sql) const
    {
        std::lock_guard lock(m_mutex);
        return m_here.contains(sql);
    }

private:
    // SQLite calls this as each statement starts, on whatever thread runs it. The third argument
    // is the prepared statement for this event kind, and the context is the pointer given in the
    // constructor.
    static int trace(unsigned, void *context, void *statement, void *)
    {
        auto *self = static_cast<StatementLog *>(context);
        std::lock_guard lock(self->m_mutex);
        // sqlite3_sql gives the text as prepared, with question marks left in place of the bound
        // values. That is why one constant can match a read of whichever item.
        const QString text = QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt *>(statement)));
        self->m_texts << text;
        // The application object lives on the thread the test body runs on, so a text from the
        // catalogue's worker goes into m_texts only.
        if (QThread::currentThread() == QCoreApplication::instance()->thread())
            self->m_here << text;
        return 0;
    }
    CatalogDatabase &m_catalog;
    // Guards both lists, since the worker can add a text while the test asks. It is mutable so
    // that the const queries can lock it.
    mutable std::mutex m_mutex;
    QStringList m_texts;
    QStringList m_here;
};

// The yardstick of these tests: it reads through the database directly and takes nothing from the
// list the store keeps, so a stale or badly patched list shows up as a difference.
QList<LibraryItem> fullReadOf(CatalogDatabase &catalog)
{
    return catalog.dbQueue().read([&](db::Database &db) { return LibraryStore::fetchAllItems(db); });
}

// What the cases work on: three items, a collection, a tag.
struct Library
{
    // The first item has a reference and a cover, and is in no collection and untagged; the second
    // is in the collection and has the tag; the third is in the bin. The cases pick the item for
    // which their write really changes something.
    AddedItem first, second, binned;
    QString collection;
    QString tag;
};

struct WriteCase
{
    const char *name;
    // Takes the fixture by its base type, so a case that needs the members StoreRefreshTest makes
    // public casts it down first. An ASSERT in such a function leaves that function only, and the
    // test body goes on after it.
    std::function<void(StoreFixture &, LibraryStore &, const Library &)> write;
    // Whether the list is patched (no full item read) rather than read again.
    bool patched;
    // Another program's commit: the list at hand stands, and the whole
    // list read again on the catalogue's worker replaces it a moment later.
    bool readLater = false;
};

// The using declarations make the fixture's helpers public here, because the cases are lambdas
// outside the class and could not otherwise count on reaching them.
class StoreRefreshTest : public StoreFixture, public ::testing::WithParamInterface<WriteCase>
{
public:
    using StoreFixture::addItem;
    using StoreFixture::addMembership;
    using StoreFixture::addValue;
    using StoreFixture::exec;

    // The cases dereference the result without a check, so ask only for an item the store can
    // return.
    static std::optional<LibraryItem> find(LibraryStore &s, const QString &id)
    {
        return s.item(QUuid::fromString(id));
    }

protected:
    Library makeLibrary()
    {
        Library lib;
        lib.first = addItem({.title = QStringLiteral("Alpha"), .author = QStringLiteral("Ames"),
                             .cslJson = QStringLiteral(R"({"type":"article-journal","title":"Alpha"})"),
                             .attachments = {NewAttachment{.cover = QByteArray("c1")}}});
        lib.second = addItem({.title = QStringLiteral("Beta")});
        // The deletion time keeps this item out of items(), so it is what RestoreFromTheBin finds
        // through trashedItems().
        lib.binned = addItem({.title = QStringLiteral("Gamma"), .deletedAt = QStringLiteral("2026-02-01T00:00:00.000Z")});
        lib.collection = addCollection(QStringLiteral("Reading"));
        addMembership(lib.second.id, lib.collection);
        lib.tag = addOption(PropertyDefinition::tagsId, QStringLiteral("ml"), 0);
        addValue(lib.second.id, PropertyDefinition::tagsId, lib.tag);
        return lib;
    }

    QList<LibraryItem> fullRead() { return fullReadOf(*catalog); }

};

// Stands for a read of the whole list, since it takes the attachments of every item with no WHERE.
// It has to follow the text the store runs: if the two drifted apart, ran() would be false
// throughout, the patched cases would pass without proving anything and the others would fail.
const QString kFullItemRead = QStringLiteral("SELECT * FROM attachments");

// Each case runs in the same order: load the list, start the log, write, read the list again,
// compare. A second write then shows that the list left behind can still be built on.
TEST_P(StoreRefreshTest, TheListAfterTheWriteIsWhatAFullReadGives)
{
    const Library lib = makeLibrary();
    LibraryStore &s = store();
    // This read also puts a list in the store before the write, so there is something to patch.
    // Three items are made and one is binned, which leaves 2.
    ASSERT_EQ(s.items().size(), 2);
    const qint64 before = s.revision();
    {
        // Started after the first items(), whose own full read would otherwise count against the
        // patched cases.
        StatementLog statements(*catalog);
        GetParam().write(*this, s, lib);
        ASSERT_GT(s.revision(), before) << "the case must write through the store or invalidate";
        // With readLater this first answer may still be the old list. The loop below asks again,
        // letting events run in between, until the list equals the full read.
        QList<LibraryItem> listed = s.items();
        if (GetParam().readLater)
            QTRY_VERIFY_WITH_TIMEOUT((listed = s.items()) == fullRead(), 10000);
        // A patched case expects false here and the others true. For a patched case the question
        // must come before the fullRead() below, whose statements go through the same traced
        // queue.
        EXPECT_EQ(statements.ran(kFullItemRead), !GetParam().patched);
        EXPECT_EQ(listed, fullRead());
    }
    // And again: a second write on the patched list (when the write left
    // an item to rename).
    const QList<LibraryItem> left = s.items();
    // TrashTwo leaves no live item, and front() on an empty list is not allowed.
    if (!left.isEmpty())
        s.updateTitle(left.front(), QStringLiteral("Renamed again"));
    EXPECT_EQ(s.items(), fullRead());
}

// Builds a record with fresh ids and keys at each call, so it cannot collide with the rows of
// makeLibrary().
ItemRecord newItemRecord()
{
    ItemRecord item;
    item.id = CatalogDatabase::newIdText();
    item.userId = QStringLiteral("local");
    item.storageKey = CatalogDatabase::generateStorageKey();
    item.title = QStringLiteral("Inserted");
    item.author = QStringLiteral("Ives");
    item.syncStatus = QStringLiteral("local");
    item.createdAt = CatalogDatabase::nowText();
    // Copied rather than asked for again, so both times are the same text even when the clock
    // moves on between the lines.
    item.updatedAt = item.createdAt;
    item.processingStatus = QStringLiteral("none");
    return item;
}

// Ties the attachment to the item through itemId, so the same record has to be passed to this
// function and to insertItem(). The attachment has a storage key of its own.
AttachmentRecord attachmentFor(const ItemRecord &item)
{
    AttachmentRecord attachment;
    attachment.id = CatalogDatabase::newIdText();
    attachment.itemId = item.id;
    attachment.storageKey = CatalogDatabase::generateStorageKey();
    attachment.fileName = QStringLiteral("paper.pdf");
    attachment.contentType = QStringLiteral("pdf");
    attachment.linkMode = QStringLiteral("importedFile");
    attachment.isPrimary = true;
    attachment.createdAt = item.createdAt;
    attachment.updatedAt = item.createdAt;
    return attachment;
}

// Gives the store's own definition of the tags property, which setItemSelectValue() takes whole,
// not by id. The Tag case dereferences it unchecked.
std::optional<PropertyDefinition> tags(LibraryStore &s)
{
    for (const PropertyDefinition &p : s.properties()) {
        if (p.id == PropertyDefinition::tagsId)
            return p;
    }
    return std::nullopt;
}

// Compares parsed ids rather than texts, so letter case or braces in the id make no difference.
std::optional<PDFCollection> collection(LibraryStore &s, const QString &id)
{
    for (const PDFCollection &c : s.collections()) {
        if (c.id == QUuid::fromString(id))
            return c;
    }
    return std::nullopt;
}

using F = StoreRefreshTest;

// The name in each case becomes the last part of the test's name, so it must be unique in the list
// and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Writes, StoreRefreshTest,
    ::testing::Values(
        WriteCase{"InsertThroughTheStore",
                  [](StoreFixture &, LibraryStore &s, const Library &lib) {
                      // Held in a variable because the attachment needs the id of this very
                      // record.
                      const ItemRecord item = newItemRecord();
                      ASSERT_TRUE(s.insertItem(item, attachmentFor(item), {.collectionId = QUuid::fromString(lib.collection)}));
                  },
                  true},
        WriteCase{"RowsWrittenBesideTheStoreOnItsConnection",
                  [](StoreFixture &f, LibraryStore &s, const Library &) {
                      // The row goes in through the fixture, and invalidateCaches() names no item.
                      // A patch is still expected, so the store has to find out by itself which
                      // item is new.
                      static_cast<F &>(f).addItem({.title = QStringLiteral("Beside")});
                      s.invalidateCaches();
                  },
                  true},
        WriteCase{"Rename",
                  [](StoreFixture &, LibraryStore &s, const Library &lib) {
                      s.updateTitle(*F::find(s, lib.first.id), QStringLiteral("Alpha, revised"));
                  },
                  true},
        WriteCase{"MarkOpened", [](StoreFixture &, LibraryStore &s, const Library &lib) { s.markOpened(lib.first.uuid()); },
                  true},
        WriteCase{"MoveIntoACollection",
                  [](StoreFixture &, LibraryStore &s, const Library &lib) {
                      // This is the store's addItem(), which puts an existing item into a
                      // collection, not the fixture's helper that creates one.
                      s.addItem(*F::find(s, lib.first.id), QUuid::fromString(lib.collection));
                  },
                  true},
        WriteCase{"Tag",
                  [](StoreFixture &, LibraryStore &s, const Library &lib) {
                      s.setItemSelectValue(lib.first.uuid(), *tags(s), QUuid::fromString(lib.tag));
                  },
                  true},
        WriteCase{"Untag",
                  [](StoreFixture &, LibraryStore &s, const Library &lib) {
                      // Works on the second item because makeLibrary() gave it the tag; on the
                      // first there would be nothing to take away.
                      s.removeItemSelectValue(lib.second.uuid(), PropertyDefinition::tagsId, QUuid::fromString(lib.tag));
                  },
                  true},
        WriteCase{"TrashTwo",
                  [](StoreFixture &, LibraryStore &s, const Library &) { s.trashItems(s.items()); }, true},
        WriteCase{"RestoreFromTheBin",
                  [](StoreFixture &, LibraryStore &s, const Library &) { s.restoreItems(s.trashedItems()); }, true},
        WriteCase{"RemoveForGood",
                  [](StoreFixture &, LibraryStore &s, const Library &lib) { s.removeItem(*F::find(s, lib.second.id)); },
                  true},
        WriteCase{"Merge",
                  [](StoreFixture &, LibraryStore &s, const Library &lib) {
                      s.mergeItems(*F::find(s, lib.first.id), {*F::find(s, lib.second.id)});
                  },
                  true},
        WriteCase{"ReferenceSaved",
                  [](StoreFixture &f, LibraryStore &s, const Library &lib) {
                      // Changes a row of citations and none of items, so the patch depends on
                      // tracing the reference back to the item it belongs to.
                      static_cast<F &>(f).exec(QStringLiteral("UPDATE citations SET csl_json = ? WHERE item_id = ?"),
                                               {QStringLiteral(R"({"type":"book","title":"Alpha","DOI":"10.1/x"})"),
                                                lib.first.id});
                      s.invalidateCaches();
                  },
                  true},
        WriteCase{"CoverThroughTheStore",
                  [](StoreFixture &, LibraryStore &s, const Library &lib) {
                      s.updateCover(*F::find(s, lib.second.id), QByteArray("new cover"));
                  },
                  true},
        WriteCase{"CoverFileChangedThenInvalidated",
                  [](StoreFixture &, LibraryStore &s, const Library &lib) {
                      // Only a file changes here, no row. The new bytes differ from the old in
                      // length too, 10 against 2, so the change does not hang on the file's time
                      // stamp alone.
                      writeFile(lib.first.attachmentFolder() + QStringLiteral("/cover.webp"), QByteArray("c2, longer"));
                      s.invalidateCaches();
                  },
                  true},
        // A new collection has no members: no item changes.
        WriteCase{"CollectionCreated",
                  [](StoreFixture &, LibraryStore &s, const Library &) {
                      ASSERT_TRUE(s.createCollection(QStringLiteral("Unread")));
                  },
                  true},
        WriteCase{"SubcollectionCreated",
                  [](StoreFixture &, LibraryStore &s, const Library &lib) {
                      ASSERT_TRUE(s.createSubcollection(QStringLiteral("Chapter one"), *collection(s, lib.collection)));
                  },
                  true},
        WriteCase{"SmartCollectionCreated",
                  [](StoreFixture &, LibraryStore &s, const Library &) {
                      (void)s.createSmartCollection(QStringLiteral("Recent"), QStringLiteral("gearshape"), FilterRuleSet{});
                  },
                  true},
        // Made in the same burst as a rename of a collection the items
        // show: the list is still read again.
        WriteCase{"CollectionCreatedAfterARename",
                  [](StoreFixture &, LibraryStore &s, const Library &lib) {
                      // The order matters: creating a collection alone is a patched case, and here
                      // it comes last. It must not cancel the whole read that the rename before it
                      // calls for.
                      s.renameCollection(*collection(s, lib.collection), QStringLiteral("Read next"));
                      ASSERT_TRUE(s.createCollection(QStringLiteral("Unread")));
                  },
                  false},
        WriteCase{"CollectionRenamed",
                  [](StoreFixture &, LibraryStore &s, const Library &lib) {
                      // One collection row changes, but its members carry the collection's name,
                      // so the expected outcome is a read of the whole list.
                      s.renameCollection(*collection(s, lib.collection), QStringLiteral("Read next"));
                  },
                  false},
        WriteCase{"TagRenamed",
                  [](StoreFixture &, LibraryStore &s, const Library &lib) {
                      s.renamePropertyOption(QUuid::fromString(lib.tag), QStringLiteral("machine learning"));
                  },
                  false},
        WriteCase{"AnotherProgramWrote",
                  [](StoreFixture &, LibraryStore &s, const Library &lib) {
                      // A connection of its own plays the other program. SQLite's change hooks
                      // report only what their own connection writes, so this commit does not
                      // reach the store's connection that way.
                      sqlite3 *other = nullptr;
                      ASSERT_EQ(sqlite3_open(QFile::encodeName(CatalogDatabase::databasePath()).constData(), &other),
                                SQLITE_OK);
                      // The id is put into the text because sqlite3_exec takes no bound values.
                      const QString sql = QStringLiteral("UPDATE items SET title = 'Changed by vesk' WHERE id = '%1'")
                                              .arg(lib.second.id);
                      EXPECT_EQ(sqlite3_exec(other, sql.toUtf8().constData(), nullptr, nullptr, nullptr), SQLITE_OK);
                      sqlite3_close(other);
                      // The update was committed when sqlite3_exec returned, since no transaction
                      // was open, so the store is told of a change that is already in the file.
                      s.invalidateCaches();
                  },
                  false, true}),
    [](const auto &info) { return std::string(info.param.name); });

class StoreBurstTest : public StoreFixture
{
};

// All the writes happen without the event loop turning, which is what makes them one burst. The
// slot reads the list from inside the notice, as a view would.
TEST_F(StoreBurstTest, ABurstOfWritesTellsTheViewsOnceAndIsPatchedOnce)
{
    QList<AddedItem> added;
    for (int i = 0; i < 5; ++i)
        added << addItem({.title = QStringLiteral("Item %1").arg(i)});
    LibraryStore &s = store();
    // Loads the list first, so the renames have something to patch.
    ASSERT_EQ(s.items().size(), 5);
    QSignalSpy lists(&s, &LibraryStore::listsChanged);
    int reads = 0;
    QList<LibraryItem> seen;
    QObject::connect(&s, &LibraryStore::listsChanged, &s, [&] {
        ++reads;
        seen = s.items();
    });
    const qint64 before = s.revision();
    // The item is fetched anew for each rename, so every write starts from the store's current
    // state and not from a copy taken before the burst.
    for (const AddedItem &item : added)
        s.updateTitle(*s.item(item.uuid()), QStringLiteral("Renamed ") + item.id);
    // Five renames, five steps: from a revision of 12 the store must stand at 17.
    EXPECT_EQ(s.revision(), before + 5) << "each write is still a revision of its own";
    EXPECT_EQ(lists.size(), 0) << "told after the burst, not inside it";
    ASSERT_TRUE(lists.wait(5000));
    // Gives a second notice that is already queued the chance to arrive. Without this turn of the
    // loop the count of one could be taken too early.
    QCoreApplication::processEvents();
    EXPECT_EQ(lists.size(), 1);
    EXPECT_EQ(reads, 1);
    for (const LibraryItem &item : seen)
        EXPECT_TRUE(item.title.startsWith(QStringLiteral("Renamed "))) << qPrintable(item.title);
    EXPECT_EQ(seen, fullReadOf(*catalog));
}


struct PrefetchCase
{
    const char *name;
    // When true, the list being read on the worker can be out of date by the time it is taken up,
    // and items() must still show the new title.
    bool writeMeanwhile; // a rename between the prefetch and the first read
};

class StorePrefetchTest : public StoreFixture, public ::testing::WithParamInterface<PrefetchCase>
{
};

TEST_P(StorePrefetchTest, TheListReadOnTheWorkerIsWhatAFullReadGives)
{
    QList<AddedItem> added;
    for (int i = 0; i < 4; ++i)
        added << addItem({.title = QStringLiteral("Item %1").arg(i)});
    LibraryStore &s = store();
    QList<LibraryItem> listed;
    {
        // Started before the prefetch, so that the worker's read is in the log.
        StatementLog statements(*catalog);
        s.prefetchItems();
        if (GetParam().writeMeanwhile) {
            // Fetches the single row rather than calling items(), which would already be the first
            // read and leave no write before it.
            std::optional<LibraryItem> first = s.fetchItem(QStringLiteral("id = ?"), {added.first().id});
            ASSERT_TRUE(first);
            s.updateTitle(*first, QStringLiteral("Renamed meanwhile"));
        }
        // The worker may still be reading at this point. The answer must be the complete list all
        // the same, not an empty or partial one.
        listed = s.items();
        EXPECT_TRUE(statements.ran(kFullItemRead));
        // After a write in between, the test leaves open which thread does the reading and holds
        // the store to the result only.
        if (!GetParam().writeMeanwhile)
            EXPECT_FALSE(statements.ranHere(kFullItemRead)) << "read on the worker, not here";
    }
    EXPECT_EQ(listed, fullReadOf(*catalog));
    // And the list is patched on from there.
    s.updateTitle(listed.last(), QStringLiteral("Renamed after"));
    EXPECT_EQ(s.items(), fullReadOf(*catalog));
}

// Nobody asks while the read runs (the window is being shown): its end is
// taken up by itself and announced, and the next items() reads nothing.
TEST_F(StoreFixture, APrefetchNobodyAsksForIsTakenUpAndAnnounced)
{
    for (int i = 0; i < 3; ++i)
        addItem({.title = QStringLiteral("Item %1").arg(i)});
    LibraryStore &s = store();
    // Set up before the prefetch, so the signal cannot be missed.
    QSignalSpy loaded(&s, &LibraryStore::itemsLoaded);
    s.prefetchItems();
    EXPECT_TRUE(s.itemsLoading());
    ASSERT_TRUE(loaded.wait(10000));
    EXPECT_EQ(loaded.count(), 1);
    EXPECT_FALSE(s.itemsLoading());
    QList<LibraryItem> listed;
    {
        // Started once the load has been announced, so the prefetch's own read is not in it and a
        // full read logged on this thread would come from items().
        StatementLog statements(*catalog);
        listed = s.items();
        EXPECT_FALSE(statements.ranHere(kFullItemRead)) << "taken from the worker's read";
    }
    EXPECT_EQ(listed, fullReadOf(*catalog));
}

// Items written while the window runs (an import's rows, its reference
// records from another thread, a cover) are read again on the catalogue's
// worker: the list the views read next comes without a read here.
struct WorkerPatchCase
{
    const char *name;
    std::function<void(StoreFixture &, LibraryStore &, const AddedItem &)> write;
};

// Makes the catalogue public for the case that writes from a thread of its own.
class StoreWorkerPatchTest : public StoreFixture, public ::testing::WithParamInterface<WorkerPatchCase>
{
public:
    using StoreFixture::catalog;
};

// Read of one live item, matched as prepared with its question mark. Like the full read's text, it
// must follow the one the store runs, or the wait in the test below times out.
const QString kItemRead = QStringLiteral("SELECT * FROM items WHERE id = ? AND deleted_at IS NULL LIMIT 1");

TEST_P(StoreWorkerPatchTest, TheWrittenItemsAreReadOnTheWorker)
{
    QList<AddedItem> added;
    for (int i = 0; i < 3; ++i)
        added << addItem({.title = QStringLiteral("Item %1").arg(i)});
    LibraryStore &s = store();
    ASSERT_EQ(s.items().size(), 3);
    QList<LibraryItem> listed;
    {
        StatementLog statements(*catalog);
        GetParam().write(*this, s, added.at(1));
        // Lets events run until the worker has begun the read. The trace fires when a statement
        // starts, not when it ends, so items() may be called with the read still going on and must
        // not repeat it here.
        QTRY_VERIFY_WITH_TIMEOUT(statements.ran(kItemRead), 10000);
        listed = s.items();
        EXPECT_FALSE(statements.ranHere(kItemRead)) << "read on the worker, not here";
        // Rules out the other way to a correct list, which is reading everything again on this
        // thread.
        EXPECT_FALSE(statements.ranHere(kFullItemRead));
    }
    EXPECT_EQ(listed, fullReadOf(*catalog));
}

INSTANTIATE_TEST_SUITE_P(
    Writes, StoreWorkerPatchTest,
    ::testing::Values(
        WorkerPatchCase{"RenameThroughTheStore",
                        [](StoreFixture &, LibraryStore &s, const AddedItem &item) {
                            s.updateTitle(*s.item(item.uuid()), QStringLiteral("Renamed"));
                        }},
        WorkerPatchCase{"RecordSavedOnAnotherThreadThenNamed",
                        [](StoreFixture &f, LibraryStore &s, const AddedItem &item) {
                            CatalogDatabase &catalog = *static_cast<StoreWorkerPatchTest &>(f).catalog;
                            // The id is copied into the thread, while the catalogue is taken by
                            // reference; the join below keeps that reference good.
                            std::thread saver([&catalog, id = item.id] {
                                catalog.dbQueue().write([&](db::Database &db) {
                                    db.execute(QStringLiteral("UPDATE items SET title = 'From the record' WHERE id = ?"),
                                               {id});
                                });
                            });
                            // The commit must be finished before the store is told, or the item
                            // could be read again with its old title.
                            saver.join();
                            s.invalidateItems({item.uuid()});
                        }},
        WorkerPatchCase{"CoverFileNamed",
                        [](StoreFixture &, LibraryStore &s, const AddedItem &item) {
                            writeFile(item.attachmentFolder() + QStringLiteral("/cover.webp"), QByteArray("new cover"));
                            s.invalidateItem(item.uuid());
                        }}),
    [](const auto &info) { return std::string(info.param.name); });

// An import commits on other threads while the window runs: telling the
// store of a change must not wait for the catalogue to be free.
TEST_F(StoreFixture, TellingOfAChangeDoesNotWaitForTheCatalogue)
{
    // A second thread keeps a write open while the store is told of changes. The two promises fix
    // the order: inside says the write is under way, release lets it end.
    const AddedItem item = addItem({.title = QStringLiteral("Held")});
    LibraryStore &s = store();
    ASSERT_EQ(s.items().size(), 1);
    std::promise<void> inside, release;
    // Written by the holder and read here without a lock, hence atomic.
    std::atomic_bool timedOut = false;
    std::thread holder([&] {
        catalog->dbQueue().write([&](db::Database &db) {
            db.execute(QStringLiteral("UPDATE items SET title = 'Written while held' WHERE id = ?"), {item.id});
            inside.set_value();
            // Bounded, so a store that waits fails instead of hanging.
            if (release.get_future().wait_for(std::chrono::seconds(20)) != std::future_status::ready)
                timedOut = true;
        });
    });
    // Without this wait the store could be told before the catalogue is held, and the test would
    // prove nothing.
    inside.get_future().wait();
    s.invalidateItem(item.uuid());
    s.invalidateCaches();
    // Must be read before release is set. Had either call waited for the catalogue, it would have
    // come back only after the holder gave up at 20 seconds, with the flag already true.
    const bool waited = timedOut.load();
    // Has to come before the join, since the holder ends its write only on this signal or after
    // its time runs out.
    release.set_value();
    // After the join the write is over, so both the store and the full read can see the new title.
    holder.join();
    EXPECT_FALSE(waited) << "the store waited for the catalogue";
    EXPECT_EQ(s.items(), fullReadOf(*catalog));
    EXPECT_EQ(s.items().value(0).title, QStringLiteral("Written while held"));
}

// The views hear of a write once the items it touched are read again, so
// the list they then read is at hand: a catalogue busy with an import's
// commits holds the notice back, not the window.
TEST_F(StoreFixture, TheNoticeWaitsForTheReadOfTheWrittenItems)
{
    const AddedItem item = addItem({.title = QStringLiteral("Before")});
    LibraryStore &s = store();
    ASSERT_EQ(s.items().size(), 1);
    QSignalSpy lists(&s, &LibraryStore::listsChanged);
    std::promise<void> inside, release;
    std::thread holder([&] {
        catalog->dbQueue().write([&](db::Database &db) {
            db.execute(QStringLiteral("UPDATE items SET title = 'After' WHERE id = ?"), {item.id});
            inside.set_value();
            release.get_future().wait();
        });
    });
    inside.get_future().wait();
    // Told while the write is still open: the new title is not committed yet, and a read of the
    // item has to wait its turn.
    s.invalidateItem(item.uuid());
    // A zero timer made after the store's notice fires after it.
    bool turned = false;
    QTimer::singleShot(std::chrono::milliseconds(0), &s, [&turned] { turned = true; });
    QTRY_VERIFY_WITH_TIMEOUT(turned, 10000);
    // The loop has turned by now, so a notice sent without regard to the pending read would have
    // been counted.
    EXPECT_EQ(lists.count(), 0) << "told while the items were still to be read";
    release.set_value();
    holder.join();
    // wait() answers only for a signal emitted after it starts, so the count is looked at first in
    // case the notice has already come.
    ASSERT_TRUE(lists.count() > 0 || lists.wait(10000));
    EXPECT_EQ(lists.count(), 1);
    // The notice came after the commit, so the list it led to must have the new title, not the one
    // loaded at the start.
    EXPECT_EQ(s.items().value(0).title, QStringLiteral("After"));
}

INSTANTIATE_TEST_SUITE_P(Starts, StorePrefetchTest,
                         ::testing::Values(PrefetchCase{"Quiet", false}, PrefetchCase{"AWriteComesFirst", true}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
