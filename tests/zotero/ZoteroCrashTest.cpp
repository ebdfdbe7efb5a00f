// A Zotero import killed with SIGKILL in a child process at chosen points,
// then the next start and a second run: every item, note, tag and
// membership once, no note without its text, nothing left in storage or
// the notes folder without its row.
#include "ZoteroTestSupport.h"

#include "import/zotero/NoteWriting.h"
#include "library/catalog/StagedItemFolder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>

namespace zotero_crash_test {

using namespace vesk;
using namespace vesk::test;

// One place to die: the child is killed when it reaches the step for the n-th time.
struct KillCase
{
    // Becomes the last part of the test's name, so it must be unique and made of letters and
    // digits.
    const char *name;
    const char *step;
    int n;
};

class ZoteroKilled : public ZoteroRunFixture, public ::testing::WithParamInterface<KillCase>
{
};

// The kill points depend on these sizes. Six items with two notes each give 12 notes, so a kill at
// the fourth item or the seventh note text falls in the middle of the run.
constexpr int kItems = 6;
constexpr int kNotesPerItem = 2;

// The folder is built here, the child imports it and dies, and this process then does the recovery
// and the second import on what the child left on disk.
TEST_P(ZoteroKilled, ASecondRunCompletesTheLibraryWithNothingTwice)
{
    const KillCase &c = GetParam();
    const qint64 collection = zotero().addCollection(QStringLiteral("Reading"));
    QStringList expectedNotes;
    for (int i = 0; i < kItems; ++i) {
        const qint64 item = zotero().addItem(QStringLiteral("journalArticle"),
                                             {{QStringLiteral("title"), QStringLiteral("Paper %1").arg(i)},
                                              {QStringLiteral("url"), QStringLiteral("https://example.org/%1").arg(i)}});
        // Items 0, 2 and 4 get a PDF, which is the kItems / 2 = 3 counted below.
        if (i % 2 == 0)
            zotero().addAttachment(item, QStringLiteral("application/pdf"), QStringLiteral("storage:paper.pdf"), smallPDF(2),
                                   QStringLiteral("paper.pdf"));
        zotero().addToCollection(collection, item);
        // Three tags are shared by two items each, so a second run has to reuse existing options
        // and still give each item one value.
        zotero().addTag(item, QStringLiteral("tag %1").arg(i % 3));
        for (int n = 0; n < kNotesPerItem; ++n) {
            zotero().addNote(item, QStringLiteral("<p>Note %1 of paper %2</p>").arg(n).arg(i));
            // The expected text has no paragraph tags, since the import turns the note's HTML into
            // Markdown.
            expectedNotes << QStringLiteral("Note %1 of paper %2").arg(n).arg(i);
        }
    }
    // Closed before the child process opens the same folder.
    zotero().close();

    QProcess helper;
    helper.start(QStringLiteral(VESK_ZOTERO_CRASH_HELPER), {zoteroFolder(), QString::fromLatin1(c.step), QString::number(c.n)});
    ASSERT_TRUE(helper.waitForFinished(120000));
    // A child that missed its kill point ends normally, with 0 or with 64 for bad arguments. The
    // test must stop there, because the rest would then say nothing about recovery.
    ASSERT_EQ(helper.exitStatus(), QProcess::CrashExit)
        << "not killed: " << helper.readAllStandardOutput().constData() << helper.readAllStandardError().constData();

    // The next start, then the user runs the import again.
    StagedItemFolder::recoverAbandoned(catalog->dbQueue());
    const ZoteroMigrationResult again = runImport();
    EXPECT_TRUE(again.errors.isEmpty()) << again.errors.join(u'\n').toStdString();

    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM items WHERE source = 'zotero'")), kItems);
    // Together with the plain count above, this rules out an item imported twice hiding one that
    // was lost.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(DISTINCT source_key) FROM items WHERE source = 'zotero'")), kItems);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM collection_items")), kItems);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM citations c JOIN items i ON i.id = c.item_id "
                                   "WHERE i.source = 'zotero' AND i.title LIKE 'Paper %'")),
              kItems)
        << "every item keeps its reference data";
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM attachments a JOIN items i ON i.id = a.item_id "
                                   "WHERE i.source = 'zotero' AND a.content_type = 'pdf' AND a.file_size > 0")),
              kItems / 2)
        << "every copied PDF is in place";
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM collections WHERE source = 'zotero'")), 1);

    // Every note once, each with its text.
    QStringList bodies;
    const auto rows = catalog->dbQueue().read([](db::Database &db) {
        return db.fetchAll(QStringLiteral("SELECT id, title FROM notes"));
    });
    // Gathered while the texts are read, then used the other way round: a file name without its
    // ".md" must be one of these ids.
    QSet<QString> rowIds;
    for (const db::Row &row : rows) {
        const QString id = row.text(QStringLiteral("id"));
        rowIds.insert(id);
        // The file is found from the row's id alone. A file that can't be opened adds an empty
        // text, so the list comparison fails too.
        QFile body(CatalogDatabase::noteFilePath(QUuid::fromString(id)));
        EXPECT_TRUE(body.open(QIODevice::ReadOnly)) << "a note without its text: " << id.toStdString();
        bodies << QString::fromUtf8(body.readAll()).trimmed();
        EXPECT_FALSE(row.text(QStringLiteral("title")).isEmpty());
    }
    // The query has no ORDER BY, so both lists are sorted before they are compared. Duplicates
    // stay in, which makes a note imported twice show up.
    bodies.sort();
    expectedNotes.sort();
    EXPECT_EQ(bodies, expectedNotes);
    // No body without its row, no staged item folder, no folder without rows.
    for (const QString &file : QDir(NoteService::notesDirectory()).entryList({QStringLiteral("*.md")}, QDir::Files | QDir::Hidden))
        EXPECT_TRUE(rowIds.contains(file.chopped(3))) << "a note file without its row: " << file.toStdString();
    const QString storage = home.dataFolder() + QStringLiteral("/storage");
    // QDir::Hidden is needed: without it names with a leading dot would be left out and the first
    // check could not fail.
    for (const QString &folder : QDir(storage).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        EXPECT_FALSE(folder.startsWith(QLatin1Char('.'))) << folder.toStdString();
        // Exactly one row per folder: 0 means a folder left over from the killed run, 2 means two
        // items sharing one folder.
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM items WHERE storage_key = ?"), {folder}), 1) << folder.toStdString();
    }
    // Tags: each item its one option.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM item_property_values WHERE option_id IS NOT NULL")), kItems);
}

// The points cover the first batch, the items, the note texts and the end of the notes. With
// "noteBody" at 7, six texts came before and the seventh is on disk without its row when the child
// dies.
INSTANTIATE_TEST_SUITE_P(Points, ZoteroKilled,
                         ::testing::Values(KillCase{"rowsCommittedFoldersNotPlaced", "batchCommitted", 1},
                                           KillCase{"afterTheFirstItem", "itemImported", 1},
                                           KillCase{"midItems", "itemImported", 4},
                                           KillCase{"firstNoteBeforeItsRow", "noteBody", 1},
                                           KillCase{"aLaterNoteBeforeItsRow", "noteBody", 7},
                                           KillCase{"afterTheNotes", "notesImported", 1}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace zotero_crash_test
