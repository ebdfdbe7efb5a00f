/*
 * Checks the Zotero database reader and the helpers that work on its rows. The reader tests build
 * a small database in a temporary home, close the builder, open the file by path and compare the
 * returned lists, the failure kind or the captured log. The remaining tests call plain functions
 * with hand-made values and need no database: one table of cases covers attachment paths and
 * another covers dates, while single tests cover orderings and indexes. The path cases do need
 * real files and links on disk, because links are followed before a path is accepted.
 */
#include "ZoteroTestSupport.h"

#include "import/zotero/ZoteroSQLiteReader.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sqlite3.h>

namespace zotero_reader_test {

using namespace vesk;
using namespace vesk::zotero;
using namespace vesk::test;

class ZoteroReader : public ::testing::Test
{
protected:
    // Must stay above folder, whose initialiser calls home.path(): members are initialised in the
    // order they are declared.
    TempHome home;
    ZoteroLogCapture log;
    QString folder = home.path() + QStringLiteral("/Zotero");
};

// The folder is made first, so that the missing file alone causes the failure. A plain
// sqlite3_open would create an absent database; the checks on the path and on the whole folder,
// hidden entries included, fail if the reader opens in such a mode or leaves a side file behind.
TEST_F(ZoteroReader, MissingFileIsNotOpenedAndNotCreated)
{
    QDir().mkpath(folder);
    ZoteroSQLiteReader::OpenFailure failure{};
    QString error;
    EXPECT_EQ(ZoteroSQLiteReader::open(folder + QStringLiteral("/zotero.sqlite"), &failure, &error), nullptr);
    EXPECT_EQ(failure, ZoteroSQLiteReader::OpenFailure::cannotOpen);
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/zotero.sqlite")));
    EXPECT_TRUE(QDir(folder).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

TEST_F(ZoteroReader, FileThatIsNoDatabaseFailsWhenOpening)
{
    // The second input has the right 16-byte header followed by 200 bytes of junk, so looking at
    // the header alone would let it through. The explicit length 16 keeps the zero byte that ends
    // the header, which a plain C string would lose.
    for (const QByteArray &bytes : {QByteArray("this is not a database, just text\n"),
                                    QByteArray("SQLite format 3\0", 16) + QByteArray(200, '\x7f')}) {
        writeFile(folder + QStringLiteral("/zotero.sqlite"), bytes);
        ZoteroSQLiteReader::OpenFailure failure{};
        QString error;
        EXPECT_EQ(ZoteroSQLiteReader::open(folder + QStringLiteral("/zotero.sqlite"), &failure, &error), nullptr);
        // The result is cannotRead and not cannotOpen because the file itself opens: SQLite looks
        // at the content only when the first statement needs it. So open() has to read something
        // before it can report success.
        EXPECT_EQ(failure, ZoteroSQLiteReader::OpenFailure::cannotRead);
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(readFile(folder + QStringLiteral("/zotero.sqlite")), bytes);
    }
}

TEST_F(ZoteroReader, DatabaseUnderAnotherConnectionsExclusiveLockFailsWithSQLitesMessage)
{
    ZoteroLibraryBuilder zotero(folder);
    zotero.addItem(QStringLiteral("book"), {{QStringLiteral("title"), QStringLiteral("Held")}});
    zotero.close();
    // As a running Zotero does: its connection keeps the file locked.
    sqlite3 *holder = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(zotero.databasePath()).constData(), &holder), SQLITE_OK);
    // BEGIN EXCLUSIVE takes the lock at once, and the uncommitted UPDATE leaves a write pending.
    // The transaction stays open until the ROLLBACK below, which therefore has to come after the
    // reader's attempt.
    ASSERT_EQ(sqlite3_exec(holder, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; UPDATE items SET version = 1;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    ZoteroSQLiteReader::OpenFailure failure{};
    QString error;
    EXPECT_EQ(ZoteroSQLiteReader::open(zotero.databasePath(), &failure, &error, 100), nullptr);
    // A locked database counts as unreadable, like one with broken content, so the failure kind
    // alone doesn't tell the two apart; the message does.
    EXPECT_EQ(failure, ZoteroSQLiteReader::OpenFailure::cannotRead);
    EXPECT_EQ(error, QStringLiteral("database is locked"));
    sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
}

// The items, attachments and notes come back empty when the deletedItems table is absent, since
// their statements can't be prepared. Each of the other lists is read on its own and isn't held
// back by those failures.
TEST_F(ZoteroReader, WithoutDeletedItemsThreeQueriesLogAndGiveNothingTheOthersRead)
{
    ZoteroLibraryBuilder zotero(folder, /*withDeletedItems=*/false);
    const qint64 book = zotero.addItem(QStringLiteral("book"), {{QStringLiteral("title"), QStringLiteral("A")}},
                                       {{QStringLiteral("author"), QStringLiteral("Ada"), QStringLiteral("Lune"), 0}});
    zotero.addTag(book, QStringLiteral("t"));
    zotero.addCollection(QStringLiteral("C"));
    zotero.addAttachment(book, QStringLiteral("application/pdf"), QStringLiteral("storage:a.pdf"));
    zotero.addNote(book, QStringLiteral("<p>n</p>"));
    zotero.close();

    auto reader = ZoteroSQLiteReader::open(zotero.databasePath());
    ASSERT_NE(reader, nullptr);
    const ZoteroLibrary library = reader->readAll();
    EXPECT_TRUE(library.items.isEmpty());
    EXPECT_TRUE(library.attachments.isEmpty());
    EXPECT_TRUE(library.notes.isEmpty());
    // These rows still name the book although library.items is empty, so code that uses the result
    // can't count on finding an item for each itemID.
    EXPECT_EQ(library.fields.size(), 1);
    EXPECT_EQ(library.creators.size(), 1);
    EXPECT_EQ(library.collections.size(), 1);
    EXPECT_EQ(library.tags.size(), 1);
    EXPECT_EQ(library.itemTags.size(), 1);
    // A statement that can't be prepared is only logged; it adds nothing to readErrors.
    EXPECT_TRUE(library.readErrors.isEmpty());

    const QStringList prepareLines = log.lines().filter(QStringLiteral("SQL prepare failed: "));
    // One line for each of the three failed statements. The items statement has to be the first of
    // them to run, as index 0 is compared with it below.
    ASSERT_EQ(prepareLines.size(), 3);
    // The statement's first 80 characters, its leading spaces and line feeds kept.
    EXPECT_EQ(prepareLines[0], QStringLiteral("error: SQL prepare failed: no such table: deletedItems — ")
                                   + ZoteroSQLiteReader::kReadItems.left(80));
    // Five spaces follow the dash: one from the message and four from the statement's own indent.
    // The two lines spelled out here take 40 and 17 characters, so these 57 fit within the 80
    // kept. Unlike the check above, this one doesn't draw on kReadItems and so also notices a
    // change to the start of that statement.
    EXPECT_TRUE(prepareLines[0].contains(QStringLiteral(" —     SELECT i.itemID, i.key, it.typeName\n    FROM items i\n")));
}

// One database holds both rows that must come back and rows that must be left out, so the list
// sizes below check the filters and the indexes rely on them.
TEST_F(ZoteroReader, RowsComeBackWithTheirColumnsAndNullsAsEmptyOrAbsent)
{
    ZoteroLibraryBuilder zotero(folder);
    const qint64 book = zotero.addItem(QStringLiteral("book"), {{QStringLiteral("title"), std::nullopt}},
                                       {{QStringLiteral("editor"), std::nullopt, QStringLiteral("Solo"), 3}},
                                       QStringLiteral("BOOKKEY1"));
    const qint64 trashed = zotero.addItem(QStringLiteral("journalArticle"));
    zotero.trashItem(trashed);
    zotero.addItem(QStringLiteral("note"));
    const qint64 pdf = zotero.addAttachment(book, QStringLiteral("application/pdf"), std::nullopt);
    zotero.addAttachment(book, QStringLiteral("image/png"), QStringLiteral("storage:x.png"));
    const qint64 top = zotero.addCollection(QStringLiteral("Top"));
    const qint64 child = zotero.addCollection(QStringLiteral("Child"), top);
    const qint64 gone = zotero.addCollection(QStringLiteral("Gone"));
    zotero.trashCollection(gone);
    zotero.addToCollection(gone, book);
    zotero.close();

    auto reader = ZoteroSQLiteReader::open(zotero.databasePath());
    ASSERT_NE(reader, nullptr);
    const ZoteroLibrary library = reader->readAll();
    // Only the book is left: the trashed article and the item of type note are both filtered out.
    ASSERT_EQ(library.items.size(), 1);
    EXPECT_EQ(library.items[0], (ZoteroItem{book, QStringLiteral("BOOKKEY1"), QStringLiteral("book")}));
    ASSERT_EQ(library.fields.size(), 1);
    // QString compares null and empty as equal, so this accepts either for a NULL value. The
    // optional columns checked below keep NULL apart, as nullopt.
    EXPECT_EQ(library.fields[0].value, QString());
    ASSERT_EQ(library.creators.size(), 1);
    EXPECT_EQ(library.creators[0],
              (ZoteroCreator{book, QStringLiteral("editor"), QString(), QStringLiteral("Solo"), 3}));
    // The PNG is left out by its content type, while the PDF stays even though its path is NULL.
    // Such an attachment is listed but has no file location.
    ASSERT_EQ(library.attachments.size(), 1);
    EXPECT_EQ(library.attachments[0].itemID, pdf);
    EXPECT_EQ(library.attachments[0].parentItemID, book);
    EXPECT_EQ(library.attachments[0].path, std::nullopt);
    EXPECT_EQ(attachmentFileURL(library.attachments[0], folder), std::nullopt);
    // The trashed collection is missing, and the other two come in the order they were added,
    // which the indexes below depend on.
    ASSERT_EQ(library.collections.size(), 2);
    EXPECT_EQ(library.collections[0].parentCollectionID, std::nullopt);
    EXPECT_EQ(library.collections[1].collectionID, child);
    EXPECT_EQ(library.collections[1].name, QStringLiteral("Child"));
    EXPECT_EQ(library.collections[1].parentCollectionID, top);
    // Links of trashed collections come back too.
    ASSERT_EQ(library.collectionItems.size(), 1);
    // The collection named here isn't in library.collections, so code that joins the two lists
    // must cope with a link whose collection isn't found.
    EXPECT_EQ(library.collectionItems[0], (ZoteroCollectionItem{gone, book}));
}

TEST_F(ZoteroReader, CreatorsAreOrderedByItemThenOrderIndex)
{
    ZoteroLibraryBuilder zotero(folder);
    // Added with order indexes 2, 0, 1, so that rows returned in insertion order would give Third,
    // First, Second and fail.
    const qint64 a = zotero.addItem(QStringLiteral("book"), {},
                                    {{QStringLiteral("author"), QStringLiteral("C"), QStringLiteral("Third"), 2},
                                     {QStringLiteral("author"), QStringLiteral("A"), QStringLiteral("First"), 0},
                                     {QStringLiteral("author"), QStringLiteral("B"), QStringLiteral("Second"), 1}});
    zotero.close();
    auto reader = ZoteroSQLiteReader::open(zotero.databasePath());
    ASSERT_NE(reader, nullptr);
    QStringList names;
    for (const ZoteroCreator &c : reader->readCreators()) {
        EXPECT_EQ(c.itemID, a);
        names << c.lastName;
    }
    EXPECT_EQ(names, (QStringList{QStringLiteral("First"), QStringLiteral("Second"), QStringLiteral("Third")}));
}

// --- Attachment paths -------------------------------------------------------------

struct PathCase
{
    // Becomes the last part of the test's name, so it must be unique within the table and made of
    // letters and digits.
    const char *name;
    const char *key;
    const char *path; // nullptr: NULL
    const char *expected; // relative to the data folder ("@" prefix: absolute); nullptr: none
};

// Gives each path case a fresh data folder with real files, plus one file outside it that no case
// may reach.
class AttachmentPaths : public ::testing::TestWithParam<PathCase>
{
protected:
    void SetUp() override
    {
        // What exists matters: links inside storage are resolved.
        writeFile(data + QStringLiteral("/storage/K/paper.pdf"), "pdf");
        writeFile(data + QStringLiteral("/storage/K/sub/a.pdf"), "pdf");
        writeFile(data + QStringLiteral("/sub/a.pdf"), "pdf");
        writeFile(home.path() + QStringLiteral("/.ssh/id_rsa"), "secret");
        // By its name link.pdf lies in K's folder, but its target is outside the data folder;
        // inner.pdf points back into K. Comparing path text alone can't tell these two apart.
        QFile::link(home.path() + QStringLiteral("/.ssh/id_rsa"), data + QStringLiteral("/storage/K/link.pdf"));
        QFile::link(data + QStringLiteral("/storage/K/paper.pdf"), data + QStringLiteral("/storage/K/inner.pdf"));
    }
    TempHome home;
    QString data = home.path() + QStringLiteral("/Zotero");
};

TEST_P(AttachmentPaths, ResolveInsideTheirFolderOrNotAtAll)
{
    const PathCase &c = GetParam();
    ZoteroAttachment attachment;
    attachment.key = QString::fromUtf8(c.key);
    if (c.path)
        attachment.path = QString::fromUtf8(c.path);
    const std::optional<QString> location = attachmentFileURL(attachment, data);
    if (!c.expected) {
        EXPECT_EQ(location, std::nullopt);
        return;
    }
    const QString expected = QString::fromUtf8(c.expected);
    ASSERT_TRUE(location.has_value());
    // An "@" path is compared as text, without the data folder. For an existing file both sides
    // are made canonical, since links, even in the path of the temporary home, can spell one file
    // in two ways. canonicalFilePath() gives an empty string for a missing file, which would make
    // any two missing paths equal, so those are compared as cleaned text.
    if (expected.startsWith(QLatin1Char('@')))
        EXPECT_EQ(*location, expected.mid(1));
    else if (QFileInfo::exists(*location))
        EXPECT_EQ(QFileInfo(*location).canonicalFilePath(), QFileInfo(data + QLatin1Char('/') + expected).canonicalFilePath());
    else
        EXPECT_EQ(QDir::cleanPath(*location), QDir::cleanPath(data + QLatin1Char('/') + expected));
}

// A storage path must stay in its own key's folder, not just in the data folder:
// "storage:../../nothing.pdf" with key K leads to nothing.pdf directly in the data folder and is
// refused, though no such file exists. The key is checked too: "../.." would turn storage/<key>
// into the home folder, and .ssh/id_rsa would then lie inside it. Absolute paths come back
// unchanged, existing or not. Only "storage:" is a special prefix here; "attachments:a.pdf" is
// taken as a plain file name relative to the data folder.
INSTANTIATE_TEST_SUITE_P(
    Zotero, AttachmentPaths,
    ::testing::Values(PathCase{"storagePrefix", "K", "storage:paper.pdf", "storage/K/paper.pdf"},
                      PathCase{"storageSubfolder", "K", "storage:sub/a.pdf", "storage/K/sub/a.pdf"},
                      PathCase{"absolute", "K", "/x/a.pdf", "@/x/a.pdf"},
                      PathCase{"relativeInsideData", "K", "sub/a.pdf", "sub/a.pdf"},
                      PathCase{"linkInsideItsFolder", "K", "storage:inner.pdf", "storage/K/paper.pdf"},
                      PathCase{"noPath", "K", nullptr, nullptr},
                      PathCase{"storageEscape", "K", "storage:../../.ssh/id_rsa", nullptr},
                      PathCase{"storageEscapeToMissing", "K", "storage:../../nothing.pdf", nullptr},
                      PathCase{"storageLinkLeadingOut", "K", "storage:link.pdf", nullptr},
                      PathCase{"keyThatIsAPath", "../..", "storage:.ssh/id_rsa", nullptr},
                      PathCase{"emptyRest", "K", "storage:", nullptr},
                      PathCase{"relativeEscape", "K", "../.ssh/id_rsa", nullptr},
                      PathCase{"otherPrefixKeptInsideData", "K", "attachments:a.pdf", "attachments:a.pdf"}),
    [](const auto &info) { return std::string(info.param.name); });

// --- Orderings and dates --------------------------------------------------------------

ZoteroCollection collection(qint64 id, std::optional<qint64> parent)
{
    // Key and name are derived from the id, so id 2 gives K2 and C2. An empty parent marks a
    // top-level collection.
    return ZoteroCollection{id, QStringLiteral("K%1").arg(id), QStringLiteral("C%1").arg(id), parent};
}

QList<qint64> ids(const QList<ZoteroCollection> &list)
{
    QList<qint64> out;
    for (const auto &c : list)
        out << c.collectionID;
    return out;
}

// No collection may be dropped: a walk down from the top-level ones alone would never reach 9,
// whose parent is absent, nor 5 and 6, which name each other, nor 4, which names itself. Each
// still comes out exactly once.
TEST(ZoteroOrderings, CollectionsComeParentsFirstLevelByLevelWithOrphansAndCyclesLast)
{
    // B (parent A), A, C (parent B), X (parent 99, not read)
    EXPECT_EQ(ids(orderCollectionsParentsFirst({collection(2, 1), collection(1, {}), collection(3, 2), collection(9, 99)})),
              (QList<qint64>{1, 2, 3, 9}));
    // P and Q name each other: they follow R, in reading order.
    EXPECT_EQ(ids(orderCollectionsParentsFirst({collection(5, 6), collection(6, 5), collection(7, {}), collection(8, 7)})),
              (QList<qint64>{7, 8, 5, 6}));
    EXPECT_TRUE(orderCollectionsParentsFirst({}).isEmpty());
    // A collection that is its own parent.
    EXPECT_EQ(ids(orderCollectionsParentsFirst({collection(4, 4)})), (QList<qint64>{4}));
}

// The input types are HTML, PDF, none, PDF, giving 2, 4, 1, 3. A missing type counts as not PDF,
// and a sort that isn't stable could swap entries within either group.
TEST(ZoteroOrderings, AttachmentsPutPDFsFirstKeepingOrderWithinEachGroup)
{
    const auto attachment = [](qint64 id, std::optional<QString> type) {
        return ZoteroAttachment{id, 1, QStringLiteral("K"), std::nullopt, std::move(type)};
    };
    const QList<ZoteroAttachment> ordered =
        orderAttachmentsPDFFirst({attachment(1, QStringLiteral("text/html")), attachment(2, QStringLiteral("application/pdf")),
                                  attachment(3, std::nullopt), attachment(4, QStringLiteral("application/pdf"))});
    QList<qint64> order;
    for (const auto &a : ordered)
        order << a.itemID;
    EXPECT_EQ(order, (QList<qint64>{2, 4, 1, 3}));
}

TEST(ZoteroOrderings, IndexesGroupByTheirKeyInListOrder)
{
    const QList<ZoteroField> fields{{1, QStringLiteral("title"), QStringLiteral("a")},
                                    {2, QStringLiteral("title"), QStringLiteral("b")},
                                    {1, QStringLiteral("date"), QStringLiteral("c")}};
    const auto byItem = fieldsByItem(fields);
    // Item 1 has the first and third rows; the row of item 2 between them must neither end the
    // group nor join it.
    ASSERT_EQ(byItem.value(1).size(), 2);
    EXPECT_EQ(byItem.value(1)[1].value, QStringLiteral("c"));
    EXPECT_FALSE(byItem.contains(3));
    // With a repeated id the first name wins. Filling the index by plain insertion would let
    // "second" replace it.
    const auto names = tagNamesByID({{1, QStringLiteral("first")}, {1, QStringLiteral("second")}});
    EXPECT_EQ(names.value(1), QStringLiteral("first"));
}

struct IsoCase
{
    const char *name;
    std::optional<CSLDate> date;
    std::optional<QString> expected;
};

// Holds no state; it only ties the parameter type to the tests.
class IsoDates : public ::testing::TestWithParam<IsoCase>
{
};

TEST_P(IsoDates, FormatPartsOrGiveTheRawText)
{
    EXPECT_EQ(isoDateString(GetParam().date), GetParam().expected);
}

CSLDate rawDate(const QString &raw)
{
    CSLDate date;
    date.raw = raw;
    return date;
}

// Builds one date from any count of numbers, so the table can also hold an empty list or more than
// three parts.
CSLDate partsDate(QList<qint64> parts)
{
    CSLDate date;
    date.dateParts = QList<QList<qint64>>{parts};
    return date;
}

// A missing month or day becomes 1, so 2020 alone gives 2020-01-01, but a month that is present is
// printed as it stands: {2020, 0} gives 2020-00-01, not January. Numbers after the third are
// dropped, and the time is midnight UTC. Raw text is returned unchanged, so callers can't assume
// that a result has the ISO form. An empty parts list gives no value, just like an absent date.
INSTANTIATE_TEST_SUITE_P(
    Zotero, IsoDates,
    ::testing::Values(IsoCase{"yearOnly", CSLDate::fromParts(2020), QStringLiteral("2020-01-01T00:00:00Z")},
                      IsoCase{"fullDate", CSLDate::fromParts(2020, 5, 17), QStringLiteral("2020-05-17T00:00:00Z")},
                      IsoCase{"monthZeroAsItStands", partsDate({2020, 0}), QStringLiteral("2020-00-01T00:00:00Z")},
                      IsoCase{"furtherNumbersIgnored", partsDate({2020, 1, 2, 3}), QStringLiteral("2020-01-02T00:00:00Z")},
                      IsoCase{"rawText", rawDate(QStringLiteral("Spring 2020")), QStringLiteral("Spring 2020")},
                      IsoCase{"emptyParts", partsDate({}), std::nullopt},
                      IsoCase{"noDate", std::nullopt, std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace zotero_reader_test
