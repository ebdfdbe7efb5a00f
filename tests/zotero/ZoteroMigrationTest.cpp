/*
 * Drives the whole migration, from finding the Zotero folder to the final summary, and checks the
 * result counters, the sequence of progress reports, the log lines and the catalog rows together.
 * A test builds a source library, may prepare the catalog with options or triggers, calls
 * runImport() and then looks at `reports` as well as the returned result. Several tests run the
 * import twice, since a repeated run has to reuse what the first one created. Failures are
 * provoked with SQL triggers, locks or damaged files, which shows how far a run continues after
 * each of them.
 */
#include "ZoteroTestSupport.h"
#include "support/Golden.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

namespace zotero_migration_test {

using namespace vesk;
using namespace vesk::test;

using Phase = ZoteroMigrationPhase;

// Builds an expected report. Without a title it stands for a report that names no item, such as
// the one that opens the reading phase.
ZoteroMigrationProgress progress(Phase phase, qint64 current, qint64 total, const QString &title = QString())
{
    return ZoteroMigrationProgress{phase, current, total, title};
}

class ZoteroMigration : public ZoteroRunFixture
{
protected:
    QStringList phasesOf(const QList<ZoteroMigrationProgress> &list)
    {
        QStringList out;
        for (const auto &p : list)
            out << toRawValue(p.phase);
        return out;
    }
    // Returns the first collection with that name, so names have to be unique within a test. A
    // missing one is recorded as a failure and a default collection returned, since ASSERT cannot
    // be used in a function with a return value.
    PDFCollection collectionNamed(const QString &name)
    {
        for (const PDFCollection &c : store().collections()) {
            if (c.name == name)
                return c;
        }
        ADD_FAILURE() << "no collection " << qPrintable(name);
        return {};
    }
};

// The raw value of a phase is the text shown to the user, so changing the wording also changes
// what can be parsed back. Parsing is exact, case included: "done" is not "Done".
TEST(ZoteroMigrationPhases, RawTextsAreTheSheetsTextsBothWays)
{
    EXPECT_EQ(toRawValue(Phase::reading), QStringLiteral("Reading Zotero database..."));
    EXPECT_EQ(toRawValue(Phase::collectionAssignments), QStringLiteral("Assigning items to collections..."));
    EXPECT_EQ(zoteroMigrationPhaseFromRawValue(QStringLiteral("Copying files...")), Phase::attachments);
    EXPECT_EQ(zoteroMigrationPhaseFromRawValue(QStringLiteral("Done")), Phase::done);
    EXPECT_EQ(zoteroMigrationPhaseFromRawValue(QStringLiteral("done")), std::nullopt);
    test::expectGolden(QStringLiteral("zotero/golden/tag-color-palette.txt"), test::lines(zoteroTagColorPalette()));
    for (const QString &color : zoteroTagColorPalette())
        EXPECT_TRUE(QColor::isValidColorName(u'#' + color)) << color.toStdString(); // six hex digits, no "#"
    // A set drops repeated entries, so equal sizes mean that all colours differ.
    EXPECT_EQ(QSet<QString>(zoteroTagColorPalette().cbegin(), zoteroTagColorPalette().cend()).size(),
              zoteroTagColorPalette().size())
        << "no colour twice";
}

// Goes through three states in order: no folder, an empty folder, and a folder holding a file of
// the right name. The last file is not a database, so detection goes by the name and leaves a bad
// file for the import to report.
TEST_F(ZoteroMigration, DataFolderIsDetectedByItsDatabaseFile)
{
    EXPECT_EQ(ZoteroMigrationService::detectDataDirectory(), std::nullopt);
    QDir().mkpath(zoteroFolder());
    EXPECT_EQ(ZoteroMigrationService::detectDataDirectory(), std::nullopt);
    writeFile(zoteroFolder() + QStringLiteral("/zotero.sqlite"), "anything");
    EXPECT_EQ(ZoteroMigrationService::detectDataDirectory(), zoteroFolder());
}

TEST_F(ZoteroMigration, MissingDatabaseEndsAfterTheReadingReport)
{
    QDir().mkpath(zoteroFolder());
    const ZoteroMigrationResult result = runImport();
    EXPECT_EQ(reports, (QList<ZoteroMigrationProgress>{progress(Phase::reading, 0, 0)}));
    ZoteroMigrationResult expected;
    // The expected result has this one error and default values everywhere else, so comparing
    // whole results also proves that all counters stayed at zero.
    expected.errors << QStringLiteral("Failed to open Zotero database at ") + zoteroFolder() + QStringLiteral("/zotero.sqlite");
    EXPECT_EQ(result, expected);
    // SQLite creates a missing file when it is opened with the default flags. The import must not
    // leave a new empty database in the user's Zotero folder.
    EXPECT_FALSE(QFileInfo::exists(zoteroFolder() + QStringLiteral("/zotero.sqlite")));
    EXPECT_TRUE(zoteroLog->lines().filter(QStringLiteral("Migration complete")).isEmpty());
}

TEST_F(ZoteroMigration, UnreadableOrLockedDatabaseIsAFailureNotAnEmptyLibrary)
{
    // Not a database.
    writeFile(zoteroFolder() + QStringLiteral("/zotero.sqlite"), QByteArray(4096, 'x'));
    ZoteroMigrationResult result = runImport();
    EXPECT_EQ(reports.size(), 1);
    EXPECT_EQ(result.errors, QStringList{QStringLiteral("Failed to read Zotero database: file is not a database")});
    // The junk file has to go before the builder can set up a real database under the same name.
    QFile::remove(zoteroFolder() + QStringLiteral("/zotero.sqlite"));

    // Locked by a running Zotero.
    zotero().addItem(QStringLiteral("book"), {{QStringLiteral("title"), QStringLiteral("Held")}});
    // The builder's own connection is closed first, otherwise it could get in the way of the
    // exclusive lock taken next.
    zotero().close();
    sqlite3 *holder = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(zotero().databasePath()).constData(), &holder), SQLITE_OK);
    // The open transaction with a pending change keeps the file locked for readers until the
    // ROLLBACK below, so the import meets the lock for its whole run.
    ASSERT_EQ(sqlite3_exec(holder, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; UPDATE items SET version = 2;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    const auto before = snapshotFolder(zoteroFolder());
    // The short timeout keeps the test quick: SQLite waits this long for the lock before it
    // reports that the database is locked.
    result = runImport(/*busyTimeoutMs=*/100);
    // Compared before the holder lets go: its own rollback leaves a journal.
    EXPECT_EQ(snapshotFolder(zoteroFolder()), before);
    sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    // One report again, although this is the second run of the test: the list covers the latest
    // run and does not add up.
    EXPECT_EQ(reports.size(), 1);
    EXPECT_EQ(result.itemCount, 0);
    EXPECT_EQ(result.errors, QStringList{QStringLiteral("Failed to read Zotero database: database is locked")});
    EXPECT_TRUE(store().items().isEmpty());
}

TEST_F(ZoteroMigration, EmptyDatabaseGoesThroughEveryPhaseAndLogsTheSummary)
{
    // The bare call is enough to create an empty library; the reference it returns is not needed.
    zotero();
    const auto before = snapshotFolder(zoteroFolder());
    const ZoteroMigrationResult result = runImport();
    // Seven reports, one for each phase that is announced even with nothing to do.
    // Phase::attachments is not among them. A later test relies on the same opening reports with a
    // current count of 0.
    EXPECT_EQ(reports, (QList<ZoteroMigrationProgress>{progress(Phase::reading, 0, 0), progress(Phase::collections, 0, 0),
                                                       progress(Phase::items, 0, 0), progress(Phase::tags, 0, 0),
                                                       progress(Phase::notes, 0, 0),
                                                       progress(Phase::collectionAssignments, 0, 0),
                                                       progress(Phase::done, 0, 0)}));
    EXPECT_EQ(result, ZoteroMigrationResult{});
    EXPECT_EQ(snapshotFolder(zoteroFolder()), before);
    const QStringList lines = zoteroLog->lines();
    EXPECT_TRUE(lines.contains(QStringLiteral("info: Read 0 items, 0 collections, 0 tags, 0 attachments, 0 notes")));
    EXPECT_TRUE(lines.contains(
        QStringLiteral("info: Migration complete: 0 items, 0 PDFs, 0 web pages, 0 collections, 0 tags, 0 notes, 0 errors")));
}

TEST_F(ZoteroMigration, CollectionsAreCreatedParentsFirstAndReusedOnASecondRun)
{
    // Read as: child B (parent A), A, grandchild C (parent B); then D under a
    // trashed parent, and E and F naming each other.
    zotero().exec(QStringLiteral(
        "INSERT INTO collections (collectionID, collectionName, parentCollectionID, libraryID, key) VALUES "
        "(1, 'B/with slash', 2, 1, 'KB'), (2, 'A', NULL, 1, 'KA'), (3, 'C \"quoted\"', 1, 1, 'KC'), "
        "(4, 'Trashed', NULL, 1, 'KT'), (5, 'D', 4, 1, 'KD'), (6, 'E', 7, 1, 'KE'), (7, 'F', 6, 1, 'KF')"));
    // Done after the insert because the trash refers to the collection by its id. D stays outside
    // the trash and merely loses its parent.
    zotero().trashCollection(4);
    const qint64 item = zotero().addItem(QStringLiteral("book"), {{QStringLiteral("title"), QStringLiteral("In A")}});
    zotero().addToCollection(2, item);

    const ZoteroMigrationResult first = runImport();
    // Seven rows were inserted and the trashed one is left out.
    EXPECT_EQ(first.collectionCount, 6);
    EXPECT_TRUE(first.errors.isEmpty()) << qPrintable(first.errors.join(u'\n'));
    QStringList created;
    for (const auto &r : reports) {
        // The report that opens the phase has a count of 0 and names no collection, so it is
        // skipped.
        if (r.phase == Phase::collections && r.current > 0)
            created << r.currentItemTitle;
    }
    // B is read first but has to wait for A, since a child needs the id of a parent that already
    // exists. C follows B for the same reason.
    EXPECT_EQ(created, (QStringList{QStringLiteral("A"), QStringLiteral("B/with slash"), QStringLiteral("C \"quoted\""),
                                    QStringLiteral("D"), QStringLiteral("E"), QStringLiteral("F")}));
    const PDFCollection ca = collectionNamed(QStringLiteral("A"));
    const PDFCollection cb = collectionNamed(QStringLiteral("B/with slash"));
    const PDFCollection cc = collectionNamed(QStringLiteral("C \"quoted\""));
    EXPECT_EQ(ca.parentId, std::nullopt);
    EXPECT_EQ(cb.parentId, ca.id);
    EXPECT_EQ(cc.parentId, cb.id);
    EXPECT_EQ(collectionNamed(QStringLiteral("D")).parentId, std::nullopt); // its parent is in the trash
    EXPECT_EQ(collectionNamed(QStringLiteral("E")).parentId, std::nullopt); // on a cycle
    // E and F name each other, so neither could ever wait for its parent. E, read first, is made a
    // top-level collection, and F can then be placed under it.
    EXPECT_EQ(collectionNamed(QStringLiteral("F")).parentId, collectionNamed(QStringLiteral("E")).id);
    EXPECT_EQ(ca.source, QStringLiteral("zotero"));
    // B and C are each the first child of their parent, so both get position 0: the order is
    // counted per parent and not over the whole library.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM collections WHERE id = ? AND sort_order = 0"),
                    {CatalogDatabase::uuidText(cb.id)}),
              1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM collections WHERE id = ? AND sort_order = 0"),
                    {CatalogDatabase::uuidText(cc.id)}),
              1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM collection_items")), 1);

    const qint64 rows = count(QStringLiteral("SELECT COUNT(*) FROM collections"));
    const ZoteroMigrationResult second = runImport();
    EXPECT_EQ(second.collectionCount, 0);
    // The one duplicate is the book. Reused collections show up neither here nor in
    // collectionCount.
    EXPECT_EQ(second.skippedDuplicates, 1);
    EXPECT_EQ(second.itemCount, 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM collections")), rows);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM collection_items")), 1);
}

TEST_F(ZoteroMigration, CollectionWhoseWriteFailsIsReportedAndNeitherMappedNorCounted)
{
    // Refuses a single collection by name, so the effect on its child and on its member can be
    // watched while the rest of the run goes on.
    exec(QStringLiteral("CREATE TRIGGER refuse_broken BEFORE INSERT ON collections WHEN NEW.name = 'Broken' "
                        "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    const qint64 broken = zotero().addCollection(QStringLiteral("Broken"));
    zotero().addCollection(QStringLiteral("Child"), broken);
    const qint64 item = zotero().addItem(QStringLiteral("book"));
    zotero().addToCollection(broken, item);
    const ZoteroMigrationResult result = runImport();
    // Child is still created and counted, but at the top level, because there is no id to use as
    // its parent. The book's membership in the refused collection is dropped without a second
    // error.
    EXPECT_EQ(result.collectionCount, 1);
    EXPECT_EQ(result.errors, QStringList{QStringLiteral("Collection creation failed: Broken")});
    EXPECT_EQ(collectionNamed(QStringLiteral("Child")).parentId, std::nullopt);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM collection_items")), 0);
    EXPECT_EQ(reports.last().phase, Phase::done);
}

TEST_F(ZoteroMigration, NewTagsTakePaletteColoursFromTheOptionCountAndExistingOnesAreReused)
{
    const QUuid tags = PropertyDefinition::tagsId;
    // Three options exist before the run, so the first new tag takes the palette entry at index 3
    // and the next one index 4. "b" is among them and has to be found by name instead of being
    // created again.
    addOption(tags, QStringLiteral("x"), 0);
    addOption(tags, QStringLiteral("b"), 1);
    addOption(tags, QStringLiteral("y"), 2);
    const qint64 one = zotero().addItem(QStringLiteral("book"));
    const qint64 two = zotero().addItem(QStringLiteral("book"));
    zotero().addTag(one, QStringLiteral("c"));
    zotero().addTag(one, QStringLiteral("b"));
    zotero().addTag(two, QStringLiteral("a"));
    zotero().addTag(two, QStringLiteral("c"));
    const qint64 trashed = zotero().addItem(QStringLiteral("book"));
    // A tag used by nothing but a trashed item must not become an option.
    zotero().addTag(trashed, QStringLiteral("only-in-trash"));
    zotero().trashItem(trashed);

    const ZoteroMigrationResult result = runImport();
    // Counts new options only: "a" and "c". The reused "b" is not included.
    EXPECT_EQ(result.tagCount, 2);
    const auto options = tagOptions();
    ASSERT_EQ(options.size(), 5);
    // "a" comes before "c" although "c" was added to the library first, so colours do not follow
    // the order in which tags were attached.
    EXPECT_EQ(options[3], (std::pair{QStringLiteral("a"), QStringLiteral("A28AE5")}));
    EXPECT_EQ(options[4], (std::pair{QStringLiteral("c"), QStringLiteral("FF6666")}));
    // Two values for each of the two live books: c and b on the first, a and c on the second.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM item_property_values")), 4);
    // The reports of the phase: one, at the items' count.
    QList<ZoteroMigrationProgress> tagReports;
    for (const auto &r : reports) {
        if (r.phase == Phase::tags)
            tagReports << r;
    }
    ASSERT_EQ(tagReports.size(), 1);
    EXPECT_EQ(tagReports[0].current, 2);
    EXPECT_EQ(tagReports[0].total, 2);

    // Again: no new option, no value twice.
    const ZoteroMigrationResult again = runImport();
    EXPECT_EQ(again.tagCount, 0);
    EXPECT_EQ(tagOptions().size(), 5);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM item_property_values")), 4);
}

// The palette has twelve entries, so the thirteenth tag, at index 12, wraps round to 12 % 12 = 0
// and shares its colour with the first.
TEST_F(ZoteroMigration, TheThirteenthNewTagStartsThePaletteAgain)
{
    const qint64 item = zotero().addItem(QStringLiteral("book"));
    // Letters are used instead of numbers so that sorting keeps the order of creation; "tag10"
    // would sort before "tag2".
    for (int i = 0; i < 13; ++i)
        zotero().addTag(item, QStringLiteral("tag%1").arg(QChar(u'a' + i)));
    const ZoteroMigrationResult result = runImport();
    EXPECT_EQ(result.tagCount, 13);
    const auto options = tagOptions();
    ASSERT_EQ(options.size(), 13);
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ(options[i].second, zoteroTagColorPalette().at(i % 12)) << i;
    EXPECT_EQ(options[12], (std::pair{QStringLiteral("tagm"), QStringLiteral("5FB236")}));
}

// The colour follows the number of options that exist. After the refused "bad" that number is
// still 0, so "good" gets the first colour. The failure is found in the log but not in the
// result's errors.
TEST_F(ZoteroMigration, AFailedTagOptionIsSkippedAndTheNextTakesItsColour)
{
    exec(QStringLiteral("CREATE TRIGGER refuse_tag BEFORE INSERT ON property_options WHEN NEW.name = 'bad' "
                        "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    const qint64 item = zotero().addItem(QStringLiteral("book"));
    zotero().addTag(item, QStringLiteral("bad"));
    zotero().addTag(item, QStringLiteral("good"));
    const ZoteroMigrationResult result = runImport();
    EXPECT_EQ(result.tagCount, 1);
    EXPECT_TRUE(result.errors.isEmpty());
    EXPECT_EQ(tagOptions(), (QList<std::pair<QString, QString>>{{QStringLiteral("good"), QStringLiteral("5FB236")}}));
    EXPECT_FALSE(log.linesStartingWith(QStringLiteral("error: addPropertyOption failed: ")).isEmpty());
}

TEST_F(ZoteroMigration, WithoutTheTagsPropertyOnlyTheTagsAreLost)
{
    // Removes the property that holds the tags before the run. The note and the collection
    // membership that are still expected show that the later phases do not depend on it.
    exec(QStringLiteral("DELETE FROM properties WHERE id = ?"), {CatalogDatabase::uuidText(PropertyDefinition::tagsId)});
    const qint64 collection = zotero().addCollection(QStringLiteral("Shelf"));
    const qint64 item = zotero().addItem(QStringLiteral("book"), {{QStringLiteral("title"), QStringLiteral("Kept")}});
    zotero().addTag(item, QStringLiteral("lost"));
    zotero().addNote(item, QStringLiteral("<p>Still here</p>"));
    zotero().addToCollection(collection, item);
    const ZoteroMigrationResult result = runImport();
    EXPECT_EQ(result.errors, QStringList{QStringLiteral("Tags property not found in Vesklore")});
    EXPECT_EQ(result.tagCount, 0);
    EXPECT_EQ(result.noteCount, 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM collection_items")), 1);
    EXPECT_EQ(reports.last().phase, Phase::done);
    EXPECT_TRUE(zoteroLog->lines().contains(QStringLiteral("error: Tags property not found")));
}

// Two notes belong to a trashed book, two to a live one, and a fifth is itself in the trash. Notes
// have item ids of their own, which is why trashItem() works on them too.
TEST_F(ZoteroMigration, NotesOfItemsNotImportedAreSkippedSilentlyAndNotDoubledOnReimport)
{
    const qint64 kept = zotero().addItem(QStringLiteral("book"), {{QStringLiteral("title"), QStringLiteral("Kept")}});
    const qint64 trashed = zotero().addItem(QStringLiteral("book"), {{QStringLiteral("title"), QStringLiteral("Gone")}});
    zotero().trashItem(trashed);
    zotero().addNote(trashed, QStringLiteral("<p>orphan</p>"));
    zotero().addNote(trashed, QStringLiteral("<p>orphan two</p>"));
    zotero().addNote(kept, QStringLiteral("<h2>Findings</h2><p>one</p>"));
    // An empty note is imported as well and gets the title "Zotero Note", having no text to take
    // one from. "Findings" is taken from the heading of the other.
    zotero().addNote(kept, QStringLiteral(""));
    const qint64 trashedNote = zotero().addNote(kept, QStringLiteral("<p>binned note</p>"));
    zotero().trashItem(trashedNote);

    ZoteroMigrationResult result = runImport();
    EXPECT_EQ(result.noteCount, 2);
    // The opening report of the phase still shows "Kept", the title left over from the items
    // phase.
    QList<ZoteroMigrationProgress> noteReports;
    for (const auto &r : reports) {
        if (r.phase == Phase::notes)
            noteReports << r;
    }
    // Four notes read (the binned one is not); the two orphans send nothing,
    // so `current` jumps from 0 to 3.
    EXPECT_EQ(noteReports, (QList<ZoteroMigrationProgress>{progress(Phase::notes, 0, 4, QStringLiteral("Kept")),
                                                           progress(Phase::notes, 3, 4, QStringLiteral("Findings")),
                                                           progress(Phase::notes, 4, 4, QStringLiteral("Zotero Note"))}));
    const auto item = importedItem(zotero().keyOf(kept));
    ASSERT_TRUE(item.has_value());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM notes WHERE item_id = ?"), {CatalogDatabase::uuidText(item->id)}), 2);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM notes WHERE title = 'Findings'")), 1);

    // A second run finds the item again and creates only what is new.
    zotero().addNote(kept, QStringLiteral("<p>added later</p>"));
    // The two notes of the first run are recognised and not written again, so one new note brings
    // the total for this item from 2 to 3.
    result = runImport();
    EXPECT_EQ(result.skippedDuplicates, 1);
    EXPECT_EQ(result.noteCount, 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM notes WHERE item_id = ?"), {CatalogDatabase::uuidText(item->id)}), 3);
}

// Every kind of content except collections is present with a different mix of counts, so two
// swapped numbers in the summary would mostly show up.
TEST_F(ZoteroMigration, SummaryLineCountsWhatWasImported)
{
    const QByteArray pdf = smallPDF(2);
    for (int i = 0; i < 2; ++i) {
        const qint64 item = zotero().addItem(QStringLiteral("journalArticle"),
                                             {{QStringLiteral("title"), QStringLiteral("Paper %1").arg(i)}});
        zotero().addAttachment(item, QStringLiteral("application/pdf"), QStringLiteral("storage:paper.pdf"), pdf,
                               QStringLiteral("paper.pdf"));
        zotero().addTag(item, QStringLiteral("t%1").arg(i));
        // The name contains the loop index, so despite its wording it is not common to both
        // papers. That makes four tags: t0, shared0, t1 and shared1.
        zotero().addTag(item, QStringLiteral("shared%1").arg(i));
        zotero().addNote(item, QStringLiteral("<p>n%1</p>").arg(i));
        zotero().addNote(item, QStringLiteral("<p>m%1</p>").arg(i));
    }
    const qint64 page = zotero().addItem(QStringLiteral("webpage"), {{QStringLiteral("title"), QStringLiteral("Page")}});
    zotero().addAttachment(page, QStringLiteral("text/html"), QStringLiteral("storage:index.html"),
                           QByteArray("<html><title>p</title></html>"), QStringLiteral("index.html"));
    // The fifth note: two for each of the two papers and this one.
    zotero().addNote(page, QStringLiteral("<p>page note</p>"));

    const ZoteroMigrationResult result = runImport();
    EXPECT_TRUE(result.errors.isEmpty()) << qPrintable(result.errors.join(u'\n'));
    EXPECT_TRUE(zoteroLog->lines().contains(
        QStringLiteral("info: Migration complete: 3 items, 2 PDFs, 1 web pages, 0 collections, 4 tags, 5 notes, 0 errors")));
    EXPECT_TRUE(zoteroLog->lines().contains(QStringLiteral("info: Read 3 items, 0 collections, 4 tags, 3 attachments, 5 notes")));
    // The done report keeps the last counts (no collection links here) and
    // clears the title.
    EXPECT_EQ(reports.last(), progress(Phase::done, 0, 0));
    // The title of the last note is still in place when the assignment phase opens, and it is
    // cleared only by the final report.
    EXPECT_EQ(reports[reports.size() - 2], progress(Phase::collectionAssignments, 0, 0, QStringLiteral("page note")));
}

TEST_F(ZoteroMigration, ItemsAreReportedInReadOrderWithTheirTitles)
{
    zotero().addItem(QStringLiteral("book"), {{QStringLiteral("title"), QStringLiteral("First")}});
    // Has a date but no title field, which is expected to be reported as "Untitled".
    zotero().addItem(QStringLiteral("book"), {{QStringLiteral("date"), QStringLiteral("2020-00-00 2020")}});
    zotero().addItem(QStringLiteral("book"), {{QStringLiteral("title"), QStringLiteral("Third")}});
    const ZoteroMigrationResult result = runImport();
    EXPECT_EQ(result.itemCount, 3);
    QList<ZoteroMigrationProgress> itemReports;
    for (const auto &r : reports) {
        if (r.phase == Phase::items)
            itemReports << r;
    }
    // Four reports for three items: one at 0 that opens the phase, then one per item with the
    // count including that item.
    EXPECT_EQ(itemReports, (QList<ZoteroMigrationProgress>{progress(Phase::items, 0, 3), progress(Phase::items, 1, 3, QStringLiteral("First")),
                                                           progress(Phase::items, 2, 3, QStringLiteral("Untitled")),
                                                           progress(Phase::items, 3, 3, QStringLiteral("Third"))}));
}

TEST_F(ZoteroMigration, TruncatedDatabaseReportsItsReadFailureAndChangesNothing)
{
    // The long titles and notes are there to make the file large, so that cutting it removes many
    // pages of real content.
    for (int i = 0; i < 200; ++i) {
        const qint64 item = zotero().addItem(QStringLiteral("book"), {{QStringLiteral("title"), QStringLiteral("Book %1 ").arg(i) + QString(200, QLatin1Char('x'))}});
        zotero().addNote(item, QStringLiteral("<p>%1</p>").arg(QString(300, QLatin1Char('n'))));
    }
    // Closing ends the builder's use of the file before its size is changed directly on disk.
    zotero().close();
    QFile file(zotero().databasePath());
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // Guards the premise of the test: with a small file, half of it might not be enough to lose
    // table pages.
    ASSERT_GT(file.size(), 64 * 1024);
    // The first half survives, including the SQLite header, so the file still looks like a
    // database and the damage shows up when it is used.
    ASSERT_TRUE(file.resize(file.size() / 2));
    file.close();
    const auto before = snapshotFolder(zoteroFolder());
    const ZoteroMigrationResult result = runImport();
    ASSERT_FALSE(result.errors.isEmpty());
    // Only the beginning is fixed, because the reason that follows comes from SQLite and depends
    // on where the reading stops.
    EXPECT_TRUE(result.errors.first().startsWith(QStringLiteral("Failed to read Zotero database: ")))
        << qPrintable(result.errors.first());
    EXPECT_EQ(snapshotFolder(zoteroFolder()), before);
}

// Each nullopt puts NULL in a column that normally holds text: field values, a given name, a
// family name and an attachment path. The item must still be imported without an error.
TEST_F(ZoteroMigration, NullColumnsImportAsEmptyTexts)
{
    const qint64 item = zotero().addItem(QStringLiteral("book"), {{QStringLiteral("title"), std::nullopt},
                                                                  {QStringLiteral("date"), std::nullopt},
                                                                  {QStringLiteral("extra"), std::nullopt}},
                                         {{QStringLiteral("author"), std::nullopt, QStringLiteral("Solo"), 0},
                                          {QStringLiteral("editor"), QStringLiteral("Only"), std::nullopt, 1}});
    zotero().addAttachment(item, QStringLiteral("application/pdf"), std::nullopt);
    const qint64 note = zotero().addNote(item, QString());
    // Sets the column to NULL directly, so the test does not depend on how addNote() stores a null
    // QString.
    zotero().exec(QStringLiteral("UPDATE itemNotes SET note = NULL WHERE itemID = %1").arg(note));
    const ZoteroMigrationResult result = runImport();
    EXPECT_EQ(result.itemCount, 1);
    EXPECT_EQ(result.noteCount, 1);
    EXPECT_TRUE(result.errors.isEmpty()) << qPrintable(result.errors.join(u'\n'));
    const auto imported = importedItem(zotero().keyOf(item));
    ASSERT_TRUE(imported.has_value());
    // A title field holding NULL is an empty title, not a missing one.
    EXPECT_EQ(imported->title, QString());
    // The creator without a given name appears as the family name alone, and the editor does not
    // enter the author text.
    EXPECT_EQ(imported->author, QStringLiteral("Solo"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM notes WHERE title = 'Zotero Note'")), 1);
}

} // namespace zotero_migration_test
