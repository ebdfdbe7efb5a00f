// Trash, restore, removal with files and index entries, emptying the Bin,
// and merging duplicates.

#include "StoreTestSupport.h"

#include "library/fulltext/FTSDatabase.h"
#include "library/fulltext/FTSIndexService.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

namespace vesk::test {
namespace {

// Tests pass the store hand-built LibraryItem values, then check rows by SQL and files on disk. An
// assertion made that way does not depend on what the store has cached.
class RemovalTest : public StoreFixture
{
protected:
    // The column name goes into the statement through arg(), because an SQL placeholder can stand
    // for a value but not for an identifier. A NULL column comes back as no value, which the trash
    // test uses to tell that deleted_at was never set.
    std::optional<QString> column(const QString &column, const QString &itemId)
    {
        const auto v = scalar(QStringLiteral("SELECT %1 FROM items WHERE id = ?").arg(column), {itemId});
        return v ? std::optional<QString>(v->toString()) : std::nullopt;
    }
    // Only the id and the storage key are filled in. Whatever else a removal or merge needs, such
    // as attachments or collections, the store has to find for itself.
    LibraryItem itemValue(const AddedItem &added)
    {
        LibraryItem item;
        item.id = added.uuid();
        item.storageKey = added.storageKey;
        return item;
    }
    // Blocks one statement on one row, to fail a write part-way through.
    void blockUpdateOf(const QString &itemId)
    {
        // RAISE(ABORT) undoes the failing statement but leaves the transaction open, so rows
        // written earlier in the same operation go back only if the caller rolls back. The id is
        // pasted in because SQLite allows no bound parameters inside a trigger.
        exec(QStringLiteral("CREATE TRIGGER block_update BEFORE UPDATE ON items WHEN old.id = '%1' "
                            "BEGIN SELECT RAISE(ABORT, 'blocked'); END").arg(itemId));
    }
    void blockDeleteOf(const QString &itemId)
    {
        // Updates of the row still pass; only its DELETE aborts. A merge can therefore get through
        // other writes before it fails on this one.
        exec(QStringLiteral("CREATE TRIGGER block_delete BEFORE DELETE ON items WHEN old.id = '%1' "
                            "BEGIN SELECT RAISE(ABORT, 'blocked'); END").arg(itemId));
    }
    // The service writes and deletes chunks while the tests count them through the database
    // handle, so the handle is kept in the fixture and the service is returned.
    std::shared_ptr<FTSIndexService> attachIndex()
    {
        fts = std::make_shared<FTSDatabase>();
        auto service = std::make_shared<FTSIndexService>(fts, catalog->dbQueue());
        store().setFtsIndexService(service);
        return service;
    }
    // Needs attachIndex first, since fts is null until then. A failed ASSERT leaves only this
    // helper and not the calling test, so the test body carries on after it.
    void indexChunk(const std::shared_ptr<FTSIndexService> &service, const QString &itemId)
    {
        service->saveChunks(itemId, {ContentChunker::Chunk{QStringLiteral("some indexed text"), QStringLiteral("page"), 0, 0}});
        ASSERT_EQ(fts->chunkCount(itemId), 1);
    }
    std::shared_ptr<FTSDatabase> fts;
};

// The revision counts successful calls, not changed rows: trashing two items gives 1, restoring
// them 2, restoring an item that is not in the Bin 3, and trashing an empty list 4. The blocked
// call at the end leaves it at 4.
TEST_F(RemovalTest, TrashAndRestoreStampTheTimesAndAFailureChangesNoItemOfTheList)
{
    const AddedItem a = addItem(), b = addItem();
    LibraryStore &s = store();
    s.trashItems({itemValue(a), itemValue(b)});
    EXPECT_EQ(s.revision(), 1);
    // Two missing values compare equal, so the comparison on the next line proves something only
    // once deleted_at is known to be set.
    ASSERT_TRUE(column(QStringLiteral("deleted_at"), a.id).has_value());
    EXPECT_EQ(column(QStringLiteral("deleted_at"), a.id), column(QStringLiteral("updated_at"), a.id));
    EXPECT_TRUE(s.items().isEmpty());
    s.restoreItems({itemValue(a), itemValue(b)});
    EXPECT_EQ(s.items().size(), 2);
    s.restoreItem(itemValue(a)); // not in the Bin: still a success
    EXPECT_EQ(s.revision(), 3);
    s.trashItems({});
    EXPECT_EQ(s.revision(), 4);

    // Blocking the second item rather than the first means that, when rows are written in list
    // order, a has already been changed when the abort comes and must be rolled back.
    blockUpdateOf(b.id);
    s.trashItems({itemValue(a), itemValue(b)});
    EXPECT_EQ(s.revision(), 4);
    EXPECT_FALSE(column(QStringLiteral("deleted_at"), a.id).has_value()) << "all or nothing";
    // One line for the whole call, not one for each item in the list.
    EXPECT_EQ(log.linesStartingWith(QStringLiteral("error: trashItems failed: ")).size(), 1);
}

TEST_F(RemovalTest, TitleAndProcessingStatusAreStoredAsGiven)
{
    const AddedItem a = addItem();
    LibraryStore &s = store();
    s.updateTitle(itemValue(a), QString());
    s.updateProcessingStatus(itemValue(a), ProcessingStatus::transcribing);
    // A null QString equals an empty one, but an optional without a value equals neither. The
    // check therefore demands a stored text of length zero and would fail on a NULL title.
    EXPECT_EQ(column(QStringLiteral("title"), a.id), QString());
    EXPECT_EQ(column(QStringLiteral("processing_status"), a.id), QStringLiteral("transcribing"));
    EXPECT_EQ(s.revision(), 2);
}

// The item owns files in places outside its storage folder: a note, a chat session and an
// attachment folder for each. The second item has its own folder and chunk and acts as the
// control, showing that the removal stays within one item.
TEST_F(RemovalTest, RemovalDeletesRowsNoteAndChatFilesTheStorageFolderAndIndexEntries)
{
    auto service = attachIndex();
    const AddedItem item = addItem({.attachments = {NewAttachment{.content = QByteArray("%PDF")}}});
    const AddedItem other = addItem();
    const QString note = CatalogDatabase::newIdText();
    const QString chat = CatalogDatabase::newIdText();
    exec(QStringLiteral("INSERT INTO notes (id, user_id, item_id, title, created_at, updated_at) VALUES (?, 'local', ?, 'n', ?, ?)"),
         {note, item.id, QStringLiteral("2026-01-01T00:00:00.000Z"), QStringLiteral("2026-01-01T00:00:00.000Z")});
    exec(QStringLiteral("INSERT INTO conversations (id, user_id, item_id, title, created_at, updated_at) VALUES (?, 'local', ?, 'c', ?, ?)"),
         {chat, item.id, QStringLiteral("2026-01-01T00:00:00.000Z"), QStringLiteral("2026-01-01T00:00:00.000Z")});
    addQuizCard(item.id);
    writeFile(CatalogDatabase::noteFilePath(QUuid::fromString(note)), "note");
    writeFile(CatalogDatabase::noteAttachmentsDirectory() + QLatin1Char('/') + note + QStringLiteral("/img.png"), "png");
    writeFile(CatalogDatabase::chatSessionPath(QUuid::fromString(chat)), "{}");
    writeFile(CatalogDatabase::chatAttachmentsDirectory() + QLatin1Char('/') + chat + QStringLiteral("/a.txt"), "a");
    indexChunk(service, item.id);
    indexChunk(service, other.id);

    LibraryStore &s = store();
    // The spy has to exist before the removal, because the signal may already arrive while
    // removeItem runs.
    QSignalSpy deleted(&s, &LibraryStore::indexEntriesDeleted);
    s.removeItem(itemValue(item));
    EXPECT_EQ(s.revision(), 1);
    // qstrcmp returns 0 for equal strings, so "items" is looked up by id and the other tables by
    // item_id. For "notes" the result is non-zero and the condition becomes item_id = ?.
    for (const char *table : {"items", "attachments", "notes", "conversations", "quiz_cards"})
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = ?")
                            .arg(QLatin1String(table), QLatin1String(qstrcmp(table, "items") ? "item_id" : "id")),
                        {item.id}),
                  0)
            << table;
    EXPECT_FALSE(QFile::exists(CatalogDatabase::noteFilePath(QUuid::fromString(note))));
    EXPECT_FALSE(QDir(CatalogDatabase::noteAttachmentsDirectory() + QLatin1Char('/') + note).exists());
    EXPECT_FALSE(QFile::exists(CatalogDatabase::chatSessionPath(QUuid::fromString(chat))));
    EXPECT_FALSE(QDir(CatalogDatabase::chatAttachmentsDirectory() + QLatin1Char('/') + chat).exists());
    EXPECT_FALSE(QDir(CatalogDatabase::storageDirectory(item.storageKey)).exists());
    EXPECT_TRUE(QDir(CatalogDatabase::storageDirectory(other.storageKey)).exists());
    // The index cleanup may finish before or after this point. wait() notices only signals sent
    // after it starts, so the count is looked at first; otherwise a signal already recorded would
    // lead to a five-second wait and a failure.
    ASSERT_TRUE(deleted.count() > 0 || deleted.wait(5000));
    EXPECT_EQ(fts->chunkCount(item.id), 0);
    EXPECT_EQ(fts->chunkCount(other.id), 1);
}

struct BadKeyCase
{
    // Becomes the last part of the test's name, so it must be unique in the suite and hold only
    // letters, digits and underscores, as GoogleTest requires.
    const char *name;
    QString storageKey;
};

class BadStorageKeyTest : public RemovalTest, public ::testing::WithParamInterface<BadKeyCase>
{
};

TEST_P(BadStorageKeyTest, AMalformedStorageKeyRemovesTheRowsButNoFolder)
{
    // The item starts with a well-formed key and only its row is changed afterwards, so addItem
    // builds the real folder under GOODKEY1 and never works with the malformed key.
    const AddedItem item = addItem({.storageKey = QStringLiteral("GOODKEY1")});
    exec(QStringLiteral("UPDATE items SET storage_key = ? WHERE id = ?"), {GetParam().storageKey, item.id});
    // Lies directly in storage, so it would vanish if a bad key made the removal take storage
    // itself or a folder above it.
    const QString bystander = CatalogDatabase::dataDirectory() + QStringLiteral("/storage/keepme.txt");
    writeFile(bystander, "keep");
    const QString outside = home.path() + QStringLiteral("/precious/file.txt");
    writeFile(outside, "keep");
    LibraryStore &s = store();
    // Read back through the store so that the value carries the malformed key from the row.
    // itemValue would carry the good key, and the case would not be tested.
    const LibraryItem value = s.item(item.uuid()).value();
    s.removeItem(value);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM items WHERE id = ?"), {item.id}), 0);
    EXPECT_TRUE(QFile::exists(bystander));
    EXPECT_TRUE(QFile::exists(outside));
    EXPECT_TRUE(QDir(CatalogDatabase::dataDirectory() + QStringLiteral("/storage")).exists());
    // The refused folder is reported once, but the removal still counts as a success: the rows are
    // gone and the revision moves to 1.
    EXPECT_EQ(log.linesStartingWith(QStringLiteral("error: removeItem: storage key")).size(), 1);
    EXPECT_EQ(s.revision(), 1);
}

// Joined to the storage path, each key leads astray in its own way: the empty one names storage
// itself, ".." the directory above it, "../../precious" a folder outside the data directory, and
// "/tmp" is a path from the root.
INSTANTIATE_TEST_SUITE_P(Cases, BadStorageKeyTest,
                         ::testing::Values(BadKeyCase{"Empty", QString()}, BadKeyCase{"DotDot", QStringLiteral("..")},
                                           BadKeyCase{"Climbing", QStringLiteral("../../precious")},
                                           BadKeyCase{"Absolute", QStringLiteral("/tmp")}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(RemovalTest, RemovingAnItemWhoseRowIsGoneStillRemovesItsFolder)
{
    const AddedItem item = addItem();
    // Deleting by SQL goes round the store, so the folder stays behind. With no row left, its key
    // can come only from the value passed to removeItem.
    exec(QStringLiteral("DELETE FROM items WHERE id = ?"), {item.id});
    LibraryStore &s = store();
    s.removeItem(itemValue(item));
    EXPECT_FALSE(QDir(CatalogDatabase::storageDirectory(item.storageKey)).exists());
    // A DELETE that matches no row is not a failure, so the revision still advances.
    EXPECT_EQ(s.revision(), 1);
}

// A transaction can bring rows back but not deleted files, so the files may go only once the rows
// are gone for good. In the other order, an aborted DELETE would leave an item whose folder no
// longer exists.
TEST_F(RemovalTest, AFailedRemovalTouchesNoFile)
{
    const AddedItem item = addItem();
    blockDeleteOf(item.id);
    LibraryStore &s = store();
    s.removeItem(itemValue(item));
    EXPECT_TRUE(QDir(CatalogDatabase::storageDirectory(item.storageKey)).exists());
    EXPECT_EQ(s.revision(), 0);
    EXPECT_EQ(log.linesStartingWith(QStringLiteral("error: removeItem failed: ")).size(), 1);
}

// Emptying moves the revision by 2 for two items and by 0 for an empty Bin, unlike trashItems,
// which moves it by 1 for a whole list, even an empty one.
TEST_F(RemovalTest, EmptyingTheBinRemovesOnlyBinItemsAndAnEmptyBinInvalidatesNothing)
{
    LibraryStore &s = store();
    s.emptyBin();
    EXPECT_EQ(s.revision(), 0);
    // These rows are added behind the store, with the revision still 0. A Bin list kept from the
    // first emptyBin would still be empty, so the second call has to look at the current rows.
    const AddedItem a = addItem({.deletedAt = QStringLiteral("2026-02-01T00:00:00.000Z")});
    const AddedItem b = addItem({.deletedAt = QStringLiteral("2026-02-02T00:00:00.000Z")});
    const AddedItem live = addItem();
    s.emptyBin();
    EXPECT_EQ(s.revision(), 2);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM items")), 1);
    EXPECT_FALSE(QDir(CatalogDatabase::storageDirectory(a.storageKey)).exists());
    EXPECT_FALSE(QDir(CatalogDatabase::storageDirectory(b.storageKey)).exists());
    EXPECT_TRUE(QDir(CatalogDatabase::storageDirectory(live.storageKey)).exists());
}

// --- Merging -------------------------------------------------------------------------

class MergeTest : public RemovalTest
{
protected:
    // The data overlaps on purpose: c1 and t1 belong to both kept and m1, while c2 and t2 belong
    // to m1 alone. Re-pointing each row blindly to the kept item would give it the shared ones
    // twice.
    void SetUp() override
    {
        RemovalTest::SetUp();
        c1 = addCollection(QStringLiteral("C1"));
        c2 = addCollection(QStringLiteral("C2"));
        t1 = addOption(PropertyDefinition::tagsId, QStringLiteral("t1"), 0);
        t2 = addOption(PropertyDefinition::tagsId, QStringLiteral("t2"), 1);
        // No file name is given, so the attachment gets the helper's default, which the merge test
        // later expects to be paper.pdf.
        kept = addItem({.title = QStringLiteral("Kept"), .attachments = {NewAttachment{.content = QByteArray("kept pdf")}}});
        m1 = addItem({.title = QStringLiteral("M1"),
                      .cslJson = QStringLiteral(R"({"type":"book","title":"From M1"})"),
                      .attachments = {NewAttachment{.fileName = QStringLiteral("m1.pdf"), .content = QByteArray("m1 pdf")}}});
        m2 = addItem({.title = QStringLiteral("M2"),
                      .cslJson = QStringLiteral(R"({"type":"book","title":"From M2"})"),
                      .attachments = {NewAttachment{.fileName = QStringLiteral("m2.pdf"), .content = QByteArray("m2 pdf"),
                                                     .storageKey = QStringLiteral("SHARED01")}}});
        // A leftover folder under the kept item already takes that name.
        writeFile(CatalogDatabase::storageDirectory(kept.storageKey) + QStringLiteral("/attachments/SHARED01/old.txt"), "old");
        // A file without an attachment row. A merge that moved only the folders named by rows
        // would lose it when m1's folder is deleted.
        writeFile(CatalogDatabase::storageDirectory(m1.storageKey) + QStringLiteral("/attachments/stray.txt"), "stray");
        // The old date marks this membership, so a test can tell whether the kept item's own row
        // for c1 survived or was replaced by m1's.
        addMembership(kept.id, c1, QStringLiteral("2020-01-01T00:00:00.000Z"));
        addMembership(m1.id, c1);
        addMembership(m1.id, c2);
        addValue(kept.id, PropertyDefinition::tagsId, t1);
        addValue(m1.id, PropertyDefinition::tagsId, t1);
        addValue(m1.id, PropertyDefinition::tagsId, t2);
        // Has neither an option nor a text. In SQL, NULL = NULL is not true, so this value needs
        // care in any duplicate check, and the merge must still carry it over.
        addValue(m2.id, PropertyDefinition::ratingId, std::nullopt, std::nullopt);
        for (const AddedItem *item : {&m1, &m2}) {
            exec(QStringLiteral("INSERT INTO notes (id, user_id, item_id, title, created_at, updated_at) VALUES (?, 'local', ?, 'n', ?, ?)"),
                 {CatalogDatabase::newIdText(), item->id, QStringLiteral("2026-01-01T00:00:00.000Z"),
                  QStringLiteral("2026-01-01T00:00:00.000Z")});
            // The review row inserted next names the card and not the item, so the history follows
            // a merge only if the card moves with its id unchanged.
            const QString card = addQuizCard(item->id);
            exec(QStringLiteral("INSERT INTO quiz_review_log (id, card_id, rating, state, scheduled_days, elapsed_days, reviewed_at) "
                                "VALUES (?, ?, 3, 'review', 1, 0, ?)"),
                 {CatalogDatabase::newIdText(), card, QStringLiteral("2026-01-02T00:00:00.000Z")});
        }
        // Refers to both the item and one of its attachments, so the merge has to move the
        // annotation and keep that attachment's row.
        exec(QStringLiteral("INSERT INTO annotations (id, user_id, item_id, attachment_id, key, type, color, sort_index, "
                            "position_kind, position_json, source, created_at, updated_at) VALUES (?, 'local', ?, ?, 'K', "
                            "'highlight', 'FFFF00', '0', 'pdf', '{}', 'local', ?, ?)"),
             {CatalogDatabase::newIdText(), m1.id, m1.attachmentIds.front(), QStringLiteral("2026-01-01T00:00:00.000Z"),
              QStringLiteral("2026-01-01T00:00:00.000Z")});
    }
    // Works for tables with an item_id column, so the items table itself has to be counted by id
    // instead.
    qint64 rowsOf(const char *table, const QString &itemId)
    {
        return count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE item_id = ?").arg(QLatin1String(table)), {itemId});
    }
    QString c1, c2, t1, t2;
    // Where a list holds both, m1 stands before m2, and the merge is expected to take m1's
    // citation.
    AddedItem kept, m1, m2;
};

TEST_F(MergeTest, ThreeItemsFoldIntoTheKeptOneWithFilesCardsAndHistory)
{
    auto service = attachIndex();
    indexChunk(service, m1.id);
    indexChunk(service, kept.id);
    LibraryStore &s = store();
    QSignalSpy deleted(&s, &LibraryStore::indexEntriesDeleted);
    // The kept item is in its own list and must be passed over. Folded in like the others, it
    // would end with its own row and folder deleted.
    s.mergeItems(itemValue(kept), {itemValue(kept), itemValue(m1), itemValue(m2)});
    EXPECT_EQ(s.revision(), 1);

    const std::optional<LibraryItem> merged = s.item(kept.uuid());
    ASSERT_TRUE(merged.has_value());
    ASSERT_EQ(merged->attachments.size(), 3);
    // Each source item can bring a primary attachment of its own. Exactly one may be left
    // afterwards, and it has to be the kept item's.
    int primaries = 0;
    for (const Attachment &a : merged->attachments) {
        primaries += a.isPrimary ? 1 : 0;
        ASSERT_TRUE(a.filePath().has_value());
        EXPECT_TRUE(QFile::exists(*a.filePath())) << qPrintable(a.fileName) << " must sit under the kept item";
    }
    EXPECT_EQ(primaries, 1);
    EXPECT_EQ(merged->primaryAttachment()->fileName, QStringLiteral("paper.pdf"));
    // The kept item's own attachment still has its own file.
    EXPECT_EQ(readFile(*merged->primaryAttachment()->filePath()), QByteArray("kept pdf"));
    EXPECT_TRUE(QFile::exists(CatalogDatabase::storageDirectory(kept.storageKey) + QStringLiteral("/attachments/stray.txt")));
    // m2.pdf was found through its row above and yet is not in this folder, so the new key must
    // have reached both the row and the folder on disk.
    EXPECT_EQ(QDir(CatalogDatabase::storageDirectory(kept.storageKey) + QStringLiteral("/attachments/SHARED01"))
                  .entryList(QDir::Files),
              QStringList{QStringLiteral("old.txt")})
        << "the attachment whose folder name was taken moved under a new key";

    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM items WHERE id IN (?, ?)"), {m1.id, m2.id}), 0);
    EXPECT_FALSE(QDir(CatalogDatabase::storageDirectory(m1.storageKey)).exists());
    EXPECT_FALSE(QDir(CatalogDatabase::storageDirectory(m2.storageKey)).exists());
    // c1 is counted once although both items were in it, plus c2 from m1. The 2020 date below
    // shows that the kept item's own c1 row is the one that stayed.
    EXPECT_EQ(rowsOf("collection_items", kept.id), 2);
    EXPECT_EQ(scalar(QStringLiteral("SELECT created_at FROM collection_items WHERE item_id = ? AND collection_id = ?"), {kept.id, c1})
                  ->toString(),
              QStringLiteral("2020-01-01T00:00:00.000Z"));
    EXPECT_EQ(rowsOf("item_property_values", kept.id), 3) << "t1 once, t2, and the empty rating value";
    EXPECT_EQ(rowsOf("notes", kept.id), 2);
    EXPECT_EQ(rowsOf("annotations", kept.id), 1);
    EXPECT_EQ(rowsOf("quiz_cards", kept.id), 2);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM quiz_review_log l JOIN quiz_cards c ON c.id = l.card_id WHERE c.item_id = ?"),
                    {kept.id}),
              2);
    // The kept item was given no reference record, so it takes the first one in list order, m1's.
    // m2's record is dropped, as an item holds only one.
    ASSERT_TRUE(merged->referenceMetadata.has_value());
    EXPECT_EQ(merged->referenceMetadata->cslItem.title(), QStringLiteral("From M1"));
    EXPECT_EQ(rowsOf("citations", m2.id), 0);

    // Two signals are awaited, one for each merged item, although m2 never had a chunk. The kept
    // item's chunk must outlast both deletions.
    while (deleted.count() < 2)
        ASSERT_TRUE(deleted.wait(5000));
    EXPECT_EQ(fts->chunkCount(m1.id), 0);
    EXPECT_EQ(fts->chunkCount(kept.id), 1);
}

TEST_F(MergeTest, AFailedMergeChangesNoRowAndMovesTheFoldersBack)
{
    // m2 is last in the list, so the failure can come after m1 has been dealt with, which leaves
    // the most to undo.
    blockDeleteOf(m2.id);
    LibraryStore &s = store();
    s.mergeItems(itemValue(kept), {itemValue(m1), itemValue(m2)});
    EXPECT_EQ(s.revision(), 0);
    EXPECT_EQ(log.linesStartingWith(QStringLiteral("error: mergeItems failed: ")).size(), 1);
    EXPECT_EQ(rowsOf("attachments", m1.id), 1);
    EXPECT_EQ(rowsOf("attachments", kept.id), 1);
    EXPECT_EQ(rowsOf("quiz_cards", m1.id), 1);
    // A rollback restores the rows but not the folders, so these files are back in place only if
    // the merge itself moves them back.
    EXPECT_EQ(readFile(m1.attachmentFolder() + QStringLiteral("/m1.pdf")), QByteArray("m1 pdf"));
    EXPECT_EQ(readFile(m2.attachmentFolder() + QStringLiteral("/m2.pdf")), QByteArray("m2 pdf"));
    EXPECT_TRUE(QFile::exists(CatalogDatabase::storageDirectory(m1.storageKey) + QStringLiteral("/attachments/stray.txt")));
    // The full listing, rather than a check for single files, shows that no moved folder or
    // renamed copy is left under the kept item.
    EXPECT_EQ(QDir(CatalogDatabase::storageDirectory(kept.storageKey) + QStringLiteral("/attachments"))
                  .entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              (QStringList{kept.attachmentKeys.front(), QStringLiteral("SHARED01")}));
}

TEST_F(MergeTest, AMergedItemWithAMalformedStorageKeyLosesNoFileOutsideItsFolder)
{
    exec(QStringLiteral("UPDATE items SET storage_key = '..' WHERE id = ?"), {m2.id});
    const QString bystander = CatalogDatabase::dataDirectory() + QStringLiteral("/storage/keepme.txt");
    writeFile(bystander, "keep");
    // Both the row and the value carry "..", so the malformed key is met whichever of the two the
    // store reads.
    LibraryItem crafted = itemValue(m2);
    crafted.storageKey = QStringLiteral("..");
    LibraryStore &s = store();
    s.mergeItems(itemValue(kept), {itemValue(m1), crafted});
    EXPECT_EQ(s.revision(), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM items WHERE id = ?"), {m2.id}), 0);
    EXPECT_TRUE(QFile::exists(bystander));
    // From storage, ".." names the data directory itself, so following that key would delete the
    // whole catalogue.
    EXPECT_TRUE(QDir(CatalogDatabase::dataDirectory()).exists());
    // One malformed key must not stop the clean-up of the other merged item.
    EXPECT_FALSE(QDir(CatalogDatabase::storageDirectory(m1.storageKey)).exists());
    EXPECT_EQ(log.linesStartingWith(QStringLiteral("error: mergeItems: storage key")).size(), 1);
}

// Text values are matched by their text, and a kept item's own reference
// record wins: moving the merged one onto it would break the one-record key.
TEST_F(RemovalTest, MergingKeepsTheKeptCitationAndCopiesOnlyTextValuesItLacks)
{
    const AddedItem keptItem = addItem({.title = QStringLiteral("Kept"),
                                        .cslJson = QStringLiteral(R"({"type":"book","title":"Kept record"})")});
    const AddedItem other = addItem({.title = QStringLiteral("Other"),
                                     .cslJson = QStringLiteral(R"({"type":"book","title":"Other record"})")});
    // Both items have "4" and only the other has "5". The merge skips "4" as already present and
    // copies "5", so the kept item ends with one row of each.
    addValue(keptItem.id, PropertyDefinition::ratingId, std::nullopt, QStringLiteral("4"));
    addValue(other.id, PropertyDefinition::ratingId, std::nullopt, QStringLiteral("4"));
    addValue(other.id, PropertyDefinition::ratingId, std::nullopt, QStringLiteral("5"));
    LibraryStore &s = store();
    LibraryItem kept;
    kept.id = keptItem.uuid();
    kept.storageKey = keptItem.storageKey;
    LibraryItem merged;
    merged.id = other.uuid();
    merged.storageKey = other.storageKey;
    s.mergeItems(kept, {merged});
    EXPECT_EQ(s.revision(), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM items WHERE id = ?"), {other.id}), 0);
    // Counted over the whole table, so a record left behind for the deleted item would show up as
    // well.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM citations")), 1);
    const auto item = s.item(keptItem.uuid());
    ASSERT_TRUE(item && item->referenceMetadata);
    EXPECT_EQ(item->referenceMetadata->cslItem.title(), QStringLiteral("Kept record"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM item_property_values WHERE item_id = ? AND text_value = '4'"),
                    {keptItem.id}),
              1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM item_property_values WHERE item_id = ? AND text_value = '5'"),
                    {keptItem.id}),
              1);
}

// With the kept item passed over, nothing remains to merge, and the three items of the fixture
// stay. The call still counts as a successful write, so the revision goes to 1.
TEST_F(MergeTest, AListOfOnlyTheKeptItemMovesNothingButInvalidates)
{
    LibraryStore &s = store();
    s.mergeItems(itemValue(kept), {itemValue(kept)});
    EXPECT_EQ(s.revision(), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM items")), 3);
}

} // namespace
} // namespace vesk::test
