/*
 * Runs the built vesk program as a child process against a small library seeded in a temporary
 * home, and checks its exit codes, its output and the state of the files it leaves. A shared
 * fixture fills the catalogue and the search index, one helper runs the program and collects its
 * streams, and another parses the JSON answer. Results are then compared with golden files, with
 * tables of expected codes, or with rows read back through the fixture's own connection. Tests
 * about files left alone hash them before and after the run. The document reader table differs: it
 * runs the program object inside the test process.
 */
#include "chat/tools/VeskCLITool.h"
#include "cli/VeskProgram.h"
#include "library/catalog/SystemIds.h"
#include "library/fulltext/FulltextTestSupport.h"
#include "library/support/LibraryChangeNotice.h"
#include "platform/pdf/TestPDFBuilder.h"
#include "support/TestServices.h"

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>

#include <QCryptographicHash>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QFileInfo>
#include <QDir>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <sqlite3.h>

namespace vesk::vesk_program_test {

using test::ItemRow;

// The fixture inserts rows under these ids, and tests and golden arguments name the same ones, so
// changing an id means changing the golden answers that print it.
const QString kAttention = QStringLiteral("00000000-0000-0000-0000-0000000000A1");
const QString kResidual = QStringLiteral("00000000-0000-0000-0000-0000000000A2");
const QString kBinned = QStringLiteral("00000000-0000-0000-0000-0000000000A3");
const QString kPapers = QStringLiteral("00000000-0000-0000-0000-0000000000C1");
const QString kTag = QStringLiteral("00000000-0000-0000-0000-0000000000D1");
// A fixed time rather than the clock, so that rows stamped with it are the same on each run.
const QString kNow = QStringLiteral("2026-01-01T00:00:00.000Z");

struct VeskRun
{
    // Stays -1 until a run fills it in, a value that matches none of the exit codes expected in
    // these tests.
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Blocks until the program ends, for at most 30 seconds, and does not run this thread's event loop
// meanwhile. A test that needs a timer to fire while the program runs has to drive its own
// QProcess instead. The child inherits this process's environment, as QProcess does by default.
VeskRun runVesk(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral(VESK_PROGRAM), arguments);
    // A timeout is recorded but does not stop the test, because the function still has to return a
    // value; gtest's ASSERT macros work only in functions returning void.
    EXPECT_TRUE(process.waitForFinished(30000)) << "vesk did not finish";
    return VeskRun{process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

// Parses standard output alone; standard error appears just in the failure message. If the output
// is no JSON object the result is an empty object, so later lookups give empty strings or zeros
// instead of crashing.
QJsonObject jsonOf(const VeskRun &ran)
{
    const QJsonDocument document = QJsonDocument::fromJson(ran.out);
    EXPECT_TRUE(document.isObject()) << ran.out.constData() << ran.err.constData();
    return document.object();
}

QByteArray sha256(const QString &path)
{
    QFile file(path);
    // A file that can't be opened gives an empty array, so two hashes of a missing file compare
    // equal. A test that relies on the file being there has to check for an empty hash itself.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// A catalogue and index with three items (one in the Bin), a collection,
// two same-named collections, a tag and a status.
class VeskProgramTest : public test::FulltextFixture
{
protected:
    void SetUp() override
    {
        // The base goes first: addItem, exec, catalog and fts used below all come from it.
        FulltextFixture::SetUp();
        ItemRow attention;
        attention.id = kAttention;
        attention.title = QStringLiteral("Attention Is All You Need");
        attention.author = QStringLiteral("Vaswani");
        attention.citeKey = QStringLiteral("vaswani2017");
        attention.pageCount = 2;
        attention.citation = true;
        // Stored in lower case, while the search_doi case asks for 10.1000/XYZ, so that lookup has
        // to match across letter case.
        attention.doi = QStringLiteral("10.1000/xyz");
        // Two pages with different text, so that reading page 2 can be told apart from reading
        // page 1 or the whole document.
        attention.files[QStringLiteral("file.pdf")] = pdf::test::buildPDF(pdf::test::TestPDF{
            {pdf::test::textPage({QStringLiteral("Transformers use attention.")}),
             pdf::test::textPage({QStringLiteral("Second page on heads.")})}});
        addItem(attention);

        // Neither the title, the author nor the file of this item contains the word "attention";
        // only its index chunk below does. A search for that word can therefore reach it through
        // the index alone.
        ItemRow residual;
        residual.id = kResidual;
        residual.title = QStringLiteral("Deep Residual Learning");
        residual.author = QStringLiteral("He");
        residual.citeKey = QStringLiteral("he2016");
        residual.contentType = QStringLiteral("markdown");
        residual.fileName = QStringLiteral("notes.md");
        residual.createdAt = QStringLiteral("2026-02-01T00:00:00.000Z");
        residual.files[QStringLiteral("notes.md")] = "Residual notes.\n";
        addItem(residual);

        // Matches "attention" both by title and by an index chunk, so it would show up in searches
        // if items in the Bin were not left out. Asking for it by its cite key is expected to end
        // in not_found.
        ItemRow binned;
        binned.id = kBinned;
        binned.title = QStringLiteral("Binned attention study");
        binned.citeKey = QStringLiteral("binned");
        binned.deletedAt = kNow;
        addItem(binned);

        // The two collections named Twin make a lookup by name ambiguous, which the exit code
        // table expects as code 4. All three rows get sort_order 0, which the write test below
        // depends on.
        for (const auto &[id, name] : {std::pair{kPapers, QStringLiteral("Papers")},
                                       std::pair{QStringLiteral("00000000-0000-0000-0000-0000000000C2"), QStringLiteral("Twin")},
                                       std::pair{QStringLiteral("00000000-0000-0000-0000-0000000000C3"), QStringLiteral("Twin")}})
            exec(QStringLiteral("INSERT INTO collections (id, user_id, name, icon, sort_order, created_at, updated_at) "
                                "VALUES (?, 'local', ?, 'folder.fill', 0, ?, ?)"),
                 {id, name, kNow, kNow});
        exec(QStringLiteral("INSERT INTO collection_items (item_id, collection_id, created_at) VALUES (?, ?, ?)"),
             {kAttention, kPapers, kNow});
        // A tag is an option of the tags property. Its name is lower case here, and the
        // ExistingTag case tries to create "ML", which must be refused as the same tag.
        exec(QStringLiteral("INSERT INTO property_options (id, property_id, name, color_hex, position) VALUES (?, ?, 'ml', "
                            "'2EA8E5', 0)"),
             {kTag, CatalogDatabase::uuidText(systemids::tagsPropertyId)});
        exec(QStringLiteral("INSERT INTO item_property_values (id, item_id, property_id, option_id) VALUES ('V1', ?, ?, ?)"),
             {kAttention, CatalogDatabase::uuidText(systemids::tagsPropertyId), kTag});
        // A status is stored in the same way as a tag, as a property value pointing to an option,
        // but under the status property.
        exec(QStringLiteral("INSERT INTO item_property_values (id, item_id, property_id, option_id) VALUES ('V2', ?, ?, ?)"),
             {kResidual, CatalogDatabase::uuidText(systemids::statusPropertyId),
              CatalogDatabase::uuidText(systemids::readingOptionId)});

        // Three chunks contain "attention", yet just the first belongs to an item that may be
        // shown. The second belongs to the item in the Bin and the third to an id with no
        // catalogue row, so an answer built from index hits alone would list too much.
        std::vector<FTSChunk> chunks{
            FTSChunk{std::nullopt, kResidual, QStringLiteral("section"), std::nullopt, std::nullopt,
                     QStringLiteral("skip connections help attention layers train"), 6, kNow},
            FTSChunk{std::nullopt, kBinned, QStringLiteral("page"), 0, 0, QStringLiteral("attention in the bin"), 4, kNow},
            FTSChunk{std::nullopt, QStringLiteral("00000000-0000-0000-0000-0000000000FF"), QStringLiteral("page"), 0, 0,
                     QStringLiteral("attention of an item that is gone"), 6, kNow},
        };
        (void)fts->insertChunks(chunks);
    }

    // The temporary home has a different path on each run. Putting a fixed marker in its place
    // lets output that mentions files be compared with a stored golden file.
    [[nodiscard]] QString normalised(const QByteArray &out) const
    {
        return QString::fromUtf8(out).replace(home.path(), QStringLiteral("<home>"));
    }
    // Reads the tags through the fixture's connection rather than by running the program, so a
    // write is checked without trusting the program's own account of it.
    [[nodiscard]] QStringList tagNames()
    {
        QStringList names;
        catalog->dbQueue().read([&](db::Database &db) {
            for (const db::Row &row : db.fetchAll(QStringLiteral("SELECT name FROM property_options WHERE property_id = ? ORDER BY name"),
                                                  {CatalogDatabase::uuidText(systemids::tagsPropertyId)}))
                names.append(row.text(QStringLiteral("name")));
        });
        return names;
    }
};

// --- answers against golden files (VESK_UPDATE_GOLDEN=1 rewrites them)

struct GoldenCase
{
    // Serves both as the golden file's base name and as gtest's name for the case, so it must be
    // unique in the table and hold just letters, digits and underscores.
    const char *name;
    // Passed on unchanged, so a case that wants a JSON answer has to include --json itself;
    // plain_search leaves it out.
    QStringList arguments;
    int exitCode;
};

// gtest builds a new fixture for each parameter, so each case starts from a freshly seeded library
// and can't see what another one did.
class GoldenAnswers : public VeskProgramTest, public ::testing::WithParamInterface<GoldenCase>
{
};

TEST_P(GoldenAnswers, MatchTheirFiles)
{
    const VeskRun ran = runVesk(GetParam().arguments);
    // Checked before the rewrite branch, so a wrong exit code is still reported while golden files
    // are being rewritten.
    EXPECT_EQ(ran.exitCode, GetParam().exitCode) << ran.err.constData();
    const QString actual = normalised(ran.out);
    // The .json ending is used for each case, the plain text one included.
    const QString path = QStringLiteral(VESK_CLI_GOLDEN_DIR "/") + QString::fromLatin1(GetParam().name) + QStringLiteral(".json");
    // Only the presence of the variable counts, not its value: setting it to 0 rewrites the files
    // too. The skip then leaves the test before any comparison.
    if (qEnvironmentVariableIsSet("VESK_UPDATE_GOLDEN")) {
        test::writeFileBytes(path, actual.toUtf8());
        GTEST_SKIP() << "rewrote " << qPrintable(path);
    }
    QFile golden(path);
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly)) << qPrintable(path) << " (ran with VESK_UPDATE_GOLDEN=1 to write it)";
    // An exact text comparison, so spacing, key order and the final line break all count.
    EXPECT_EQ(actual, QString::fromUtf8(golden.readAll()));
}

// Besides the commands themselves, the table covers --json both before the command and at the end
// (search_doi), a collection asked for as "papers" but stored as "Papers", and an error answer,
// which goes to standard output like any other JSON answer.
INSTANTIATE_TEST_SUITE_P(
    Table, GoldenAnswers,
    ::testing::Values(
        GoldenCase{"search_attention", {QStringLiteral("--json"), QStringLiteral("search"), QStringLiteral("attention")}, 0},
        GoldenCase{"search_doi", {QStringLiteral("search"), QStringLiteral("10.1000/XYZ"), QStringLiteral("--json")}, 0},
        GoldenCase{"search_limited",
                   {QStringLiteral("--json"), QStringLiteral("search"), QStringLiteral("attention"), QStringLiteral("--limit"),
                    QStringLiteral("1")},
                   0},
        GoldenCase{"items_list_by_title",
                   {QStringLiteral("--json"), QStringLiteral("items"), QStringLiteral("list"), QStringLiteral("--sort"),
                    QStringLiteral("title")},
                   0},
        GoldenCase{"items_list_collection_and_tag",
                   {QStringLiteral("--json"), QStringLiteral("items"), QStringLiteral("list"), QStringLiteral("--collection"),
                    QStringLiteral("papers"), QStringLiteral("--tag"), QStringLiteral("ml"), QStringLiteral("--limit"),
                    QStringLiteral("5")},
                   0},
        GoldenCase{"items_show", {QStringLiteral("--json"), QStringLiteral("items"), QStringLiteral("show"), kAttention}, 0},
        GoldenCase{"items_read_page",
                   {QStringLiteral("--json"), QStringLiteral("items"), QStringLiteral("read"), QStringLiteral("vaswani2017"),
                    QStringLiteral("--pages"), QStringLiteral("2")},
                   0},
        GoldenCase{"items_read_markdown",
                   {QStringLiteral("--json"), QStringLiteral("items"), QStringLiteral("read"), QStringLiteral("I0000002")}, 0},
        GoldenCase{"collections_list", {QStringLiteral("--json"), QStringLiteral("collections"), QStringLiteral("list")}, 0},
        GoldenCase{"tags_list", {QStringLiteral("--json"), QStringLiteral("tags"), QStringLiteral("list")}, 0},
        GoldenCase{"status_asked", {QStringLiteral("--json"), QStringLiteral("status"), QStringLiteral("he2016")}, 0},
        GoldenCase{"error_not_found", {QStringLiteral("--json"), QStringLiteral("items"), QStringLiteral("show"), QStringLiteral("binned")}, 3},
        GoldenCase{"plain_search", {QStringLiteral("search"), QStringLiteral("attention")}, 0}),
    [](const auto &info) { return std::string(info.param.name); });

// --- exit codes

struct ExitCase
{
    const char *name;
    QStringList arguments;
    int exitCode;
    // The value expected at error.code in the JSON answer, a finer check than the number alone.
    QString errorCode;
};

class ExitCodes : public VeskProgramTest, public ::testing::WithParamInterface<ExitCase>
{
};

TEST_P(ExitCodes, NameWhatWentWrong)
{
    // Hashing the catalogue around the run shows that a refused command left the file as it was.
    // That matters most for cases such as NoSuchCollection or ExistingTag, whose commands would
    // write if they were accepted.
    const QByteArray before = sha256(CatalogDatabase::databasePath());
    // --json is put in front here, so the table rows leave it out.
    const VeskRun ran = runVesk(QStringList{QStringLiteral("--json")} + QStringList(GetParam().arguments));
    EXPECT_EQ(ran.exitCode, GetParam().exitCode) << ran.out.constData();
    EXPECT_EQ(jsonOf(ran).value(QStringLiteral("error")).toObject().value(QStringLiteral("code")).toString(), GetParam().errorCode);
    EXPECT_EQ(sha256(CatalogDatabase::databasePath()), before);
}

// The codes group by cause: 2 for a command line that can't be accepted, 3 for something not
// found, 4 for a name that fits more than one thing, 1 for other failures. Codes 5 and 6, for a
// catalogue that can't be used and for a busy one, need special set-ups and are tested further
// down.
INSTANTIATE_TEST_SUITE_P(
    Table, ExitCodes,
    ::testing::Values(
        ExitCase{"LimitZero", {QStringLiteral("items"), QStringLiteral("list"), QStringLiteral("--limit"), QStringLiteral("0")}, 2,
                 QStringLiteral("usage")},
        ExitCase{"SearchLimitOverTwenty",
                 {QStringLiteral("search"), QStringLiteral("x"), QStringLiteral("--limit"), QStringLiteral("21")}, 2,
                 QStringLiteral("usage")},
        ExitCase{"UnknownOption", {QStringLiteral("tags"), QStringLiteral("list"), QStringLiteral("--force"), QStringLiteral("x")}, 2,
                 QStringLiteral("usage")},
        ExitCase{"OptionWithoutValue", {QStringLiteral("items"), QStringLiteral("read"), QStringLiteral("he2016"), QStringLiteral("--pages")},
                 2, QStringLiteral("usage")},
        ExitCase{"UnknownCommand", {QStringLiteral("items"), QStringLiteral("delete"), QStringLiteral("he2016")}, 2,
                 QStringLiteral("usage")},
        ExitCase{"UnknownStatus", {QStringLiteral("status"), QStringLiteral("he2016"), QStringLiteral("done")}, 2,
                 QStringLiteral("usage")},
        ExitCase{"NoSuchItem", {QStringLiteral("items"), QStringLiteral("show"), QStringLiteral("nosuch")}, 3,
                 QStringLiteral("not_found")},
        ExitCase{"NoSuchCollection", {QStringLiteral("collections"), QStringLiteral("add"), QStringLiteral("Nope"), QStringLiteral("he2016")},
                 3, QStringLiteral("not_found")},
        ExitCase{"TwoCollectionsOfThatName",
                 {QStringLiteral("collections"), QStringLiteral("add"), QStringLiteral("Twin"), QStringLiteral("he2016")}, 4,
                 QStringLiteral("ambiguous")},
        ExitCase{"ExistingTag", {QStringLiteral("tags"), QStringLiteral("create"), QStringLiteral("ML")}, 1,
                 QStringLiteral("failure")}),
    [](const auto &info) { return std::string(info.param.name); });

// --- writes

TEST_F(VeskProgramTest, WritesGoThroughTheStoreAndShowInLaterReads)
{
    // The name is given as two arguments, and the program is expected to join them with a space.
    // The add command below passes it as one argument, since there the item follows the
    // collection's name.
    VeskRun ran = runVesk({QStringLiteral("--json"), QStringLiteral("collections"), QStringLiteral("create"), QStringLiteral("Reading"),
                       QStringLiteral("Group")});
    ASSERT_EQ(ran.exitCode, 0) << ran.out.constData();
    EXPECT_EQ(jsonOf(ran).value(QStringLiteral("data")).toObject().value(QStringLiteral("name")).toString(),
              QStringLiteral("Reading Group"));
    ran = runVesk({QStringLiteral("collections"), QStringLiteral("add"), QStringLiteral("Reading Group"), QStringLiteral("he2016")});
    EXPECT_EQ(ran.exitCode, 0) << ran.err.constData();
    ran = runVesk({QStringLiteral("tags"), QStringLiteral("create"), QStringLiteral("vision")});
    EXPECT_EQ(ran.exitCode, 0) << ran.err.constData();
    ran = runVesk({QStringLiteral("tags"), QStringLiteral("add"), QStringLiteral("vision"), QStringLiteral("he2016")});
    EXPECT_EQ(ran.exitCode, 0) << ran.err.constData();
    // Set twice on purpose: the second run must succeed although nothing changes, and must reuse
    // the option. The count of options named Archived, checked below, would be 2 if each run made
    // its own.
    for (int i = 0; i < 2; ++i) {
        ran = runVesk({QStringLiteral("status"), QStringLiteral("he2016"), QStringLiteral("archived")});
        EXPECT_EQ(ran.exitCode, 0) << ran.err.constData();
    }

    // A new process answers this, so the values must have reached the database and can't come from
    // memory of the earlier runs.
    const QJsonObject shown = jsonOf(runVesk({QStringLiteral("--json"), QStringLiteral("items"), QStringLiteral("show"),
                                              QStringLiteral("he2016")}))
                                  .value(QStringLiteral("data")).toObject();
    EXPECT_EQ(shown.value(QStringLiteral("collections")).toArray(), QJsonArray{QStringLiteral("Reading Group")});
    EXPECT_EQ(shown.value(QStringLiteral("tags")).toArray(), QJsonArray{QStringLiteral("vision")});
    EXPECT_EQ(shown.value(QStringLiteral("status")).toString(), QStringLiteral("Archived"));
    const int archivedOptions = catalog->dbQueue().read([](db::Database &db) {
        return int(db.fetchScalar(QStringLiteral("SELECT COUNT(*) FROM property_options WHERE name = 'Archived'"))->toLongLong());
    });
    EXPECT_EQ(archivedOptions, 1);
    // The new collection comes after the user collections there were.
    const qint64 sortOrder = catalog->dbQueue().read([](db::Database &db) {
        return db.fetchScalar(QStringLiteral("SELECT sort_order FROM collections WHERE name = 'Reading Group'"))->toLongLong();
    });
    // The fixture's three collections all have sort_order 0, so the expected 3 matches how many
    // there are; the highest order among them plus one would give 1.
    EXPECT_EQ(sortOrder, 3);
}

TEST_F(VeskProgramTest, AWriteWaitsForAnotherConnectionsLock)
{
    sqlite3 *other = nullptr;
    // A plain SQLite connection, separate from the fixture's, plays the part of another program
    // holding the lock.
    ASSERT_EQ(sqlite3_open(QFile::encodeName(CatalogDatabase::databasePath()).constData(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

    QProcess process;
    QStringList events;
    // Both handlers run on this thread's event loop, so the list needs no lock and its order is
    // the order in which the events were handled.
    QObject::connect(&process, &QProcess::finished, [&] { events.append(QStringLiteral("finished")); });
    process.start(QStringLiteral(VESK_PROGRAM), {QStringLiteral("tags"), QStringLiteral("create"), QStringLiteral("waited")});
    ASSERT_TRUE(process.waitForStarted());
    // The timer can fire only while the event loop runs, which happens inside finished.wait below.
    // The child is therefore kept waiting for about a second.
    QTimer::singleShot(1000, [&] {
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        events.append(QStringLiteral("released"));
    });
    QSignalSpy finished(&process, &QProcess::finished);
    ASSERT_TRUE(finished.wait(20000));
    sqlite3_close(other);
    // "released" coming first proves that the program was still running when the lock was let go.
    // Had it given up or ignored the lock, "finished" would lead the list.
    EXPECT_EQ(events, (QStringList{QStringLiteral("released"), QStringLiteral("finished")}));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().constData();
    EXPECT_TRUE(tagNames().contains(QStringLiteral("waited")));
}

// Whether the process has the catalogue open.
bool holdsCatalogue(qint64 pid)
{
    // The links under /proc show resolved paths, so the database path has to be resolved too
    // before the two can match.
    const QString database = QFileInfo(CatalogDatabase::databasePath()).canonicalFilePath();
    // Works on Linux, where /proc lists a process's open descriptors as links. For a process that
    // has ended the folder is gone, the list is empty and the answer is false.
    QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QFileInfo &fd : fds.entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot))
        if (fd.symLinkTarget() == database)
            return true;
    return false;
}

// Two programs add the same item to the same collection at once: both are
// started while another connection holds the write lock and both have the
// catalogue open before it is let go, so both read the item as not yet in
// the collection. One adds it, the other says it is already there; neither
// fails, and the row is there once.
TEST_F(VeskProgramTest, TwoAddsOfTheSameItemAtOnceBothSucceedPlainly)
{
    constexpr int rounds = 6;
    // A separate collection for each round, because after one round the item is already in that
    // round's collection. The round number is padded to two digits to keep the id at full length:
    // round 3 gives an id ending in 000000000103 and the name "Race 3".
    for (int round = 0; round < rounds; ++round)
        exec(QStringLiteral("INSERT INTO collections (id, user_id, name, icon, sort_order, created_at, updated_at) "
                            "VALUES (?, 'local', ?, 'folder.fill', 0, ?, ?)"),
             {QStringLiteral("00000000-0000-0000-0000-0000000001%1").arg(round, 2, 10, QLatin1Char('0')),
              QStringLiteral("Race %1").arg(round), kNow, kNow});
    for (int round = 0; round < rounds; ++round) {
        const QString name = QStringLiteral("Race %1").arg(round);
        sqlite3 *other = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(CatalogDatabase::databasePath()).constData(), &other), SQLITE_OK);
        // Taken before either program starts, so neither can finish its write ahead of the other.
        ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
        QProcess first;
        QProcess second;
        for (QProcess *p : {&first, &second})
            p->start(QStringLiteral(VESK_PROGRAM), {QStringLiteral("collections"), QStringLiteral("add"), name,
                                                    QStringLiteral("he2016")});
        ASSERT_TRUE(first.waitForStarted() && second.waitForStarted());
        // Both wait on the held lock with the catalogue open.
        (void)QTest::qWaitFor([&] { return holdsCatalogue(first.processId()) && holdsCatalogue(second.processId()); },
                              20000);
        // From here both programs compete for the write lock, and which of them gets it first is
        // left open.
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(other);
        // QProcess returns false here for a process it already knows to be finished. The event
        // loop does not run between the release above and this line, so an exit in that gap is
        // still picked up by the wait.
        ASSERT_TRUE(first.waitForFinished(30000) && second.waitForFinished(30000));
        // The outputs are joined because either program may be the one that adds the item. Exactly
        // one "Added" and one "Already in" must appear, whoever wins.
        const QString outputs = QString::fromUtf8(first.readAllStandardOutput() + second.readAllStandardOutput());
        const QString errors = QString::fromUtf8(first.readAllStandardError() + second.readAllStandardError());
        EXPECT_EQ(first.exitCode(), 0) << errors.toStdString();
        EXPECT_EQ(second.exitCode(), 0) << errors.toStdString();
        EXPECT_EQ(errors, QString()) << "round " << round;
        EXPECT_EQ(outputs.count(QStringLiteral("Added to \"") + name + QStringLiteral("\": Deep Residual Learning")), 1)
            << outputs.toStdString();
        EXPECT_EQ(outputs.count(QStringLiteral("Already in \"") + name + QStringLiteral("\": Deep Residual Learning")), 1)
            << outputs.toStdString();
        const qint64 rows = catalog->dbQueue().read([&](db::Database &db) {
            return db.fetchScalar(QStringLiteral("SELECT COUNT(*) FROM collection_items ci JOIN collections c "
                                                 "ON c.id = ci.collection_id WHERE c.name = ?"),
                                  {name})
                ->toLongLong();
        });
        EXPECT_EQ(rows, 1);
    }
}

// An item already in the collection: said so, success, nothing written.
TEST_F(VeskProgramTest, AddingAnItemAlreadyThereSaysSo)
{
    const VeskRun ran = runVesk({QStringLiteral("--json"), QStringLiteral("collections"), QStringLiteral("add"),
                                 QStringLiteral("Papers"), QStringLiteral("vaswani2017")});
    EXPECT_EQ(ran.exitCode, 0) << ran.err.constData();
    // The default of true makes a missing "added" field fail the check, so the field has to be
    // there and be false.
    EXPECT_FALSE(jsonOf(ran).value(QStringLiteral("data")).toObject().value(QStringLiteral("added")).toBool(true));
    const VeskRun plain = runVesk({QStringLiteral("collections"), QStringLiteral("add"), QStringLiteral("Papers"),
                                   QStringLiteral("vaswani2017")});
    EXPECT_EQ(plain.exitCode, 0);
    EXPECT_EQ(plain.out, QByteArray("Already in \"Papers\": Attention Is All You Need\n"));
}

TEST_F(VeskProgramTest, ALockHeldPastTheTimeoutIsBusyAndWritesNothing)
{
    sqlite3 *other = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(CatalogDatabase::databasePath()).constData(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    // The lock stays held for the whole run, since runVesk returns only when the program has
    // ended. The program must therefore give up by itself within runVesk's 30 seconds.
    const VeskRun ran = runVesk({QStringLiteral("--json"), QStringLiteral("tags"), QStringLiteral("create"), QStringLiteral("never")});
    // The lock has to go before tagNames is called below, as the fixture's connection needs to
    // read the same database.
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_EQ(ran.exitCode, 6) << ran.out.constData();
    EXPECT_EQ(jsonOf(ran).value(QStringLiteral("error")).toObject().value(QStringLiteral("code")).toString(), QStringLiteral("busy"));
    EXPECT_FALSE(tagNames().contains(QStringLiteral("never")));
}

TEST_F(VeskProgramTest, TheNoticeReachesTheSessionBus)
{
    // The observer and the spy are set up before the program runs; a notice sent earlier would not
    // be recorded.
    LibraryChangeObserver observer;
    VESK_REQUIRE_SERVICE(observer.start(), "a D-Bus session bus");
    QSignalSpy notices(&observer, &LibraryChangeObserver::noticeReceived);
    const VeskRun ran = runVesk({QStringLiteral("tags"), QStringLiteral("create"), QStringLiteral("noticed")});
    ASSERT_EQ(ran.exitCode, 0) << ran.err.constData();
    // The bus is shared with tests running beside this one, whose own
    // notices may arrive too: look for this run's.
    const auto ours = [&]() -> std::optional<QVariantMap> {
        // The constant view keeps the loop from detaching the spy's list. Each entry holds one
        // signal's arguments, the first being the notice's map.
        for (const QList<QVariant> &notice : std::as_const(notices)) {
            const QVariantMap info = notice.first().toMap();
            if (info.value(QStringLiteral("operation")).toString() == QLatin1String("createTag")
                && info.value(QStringLiteral("message")).toString().contains(QLatin1String("noticed")))
                return info;
        }
        return std::nullopt;
    };
    // Waiting this way runs the event loop, without which no notice could be delivered. It ends as
    // soon as the notice is found, or after 5 seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ours().has_value(); }, 5000));
    const QVariantMap userInfo = *ours();
    EXPECT_EQ(userInfo.value(QStringLiteral("source")).toString(), QStringLiteral("vesk-cli"));
    EXPECT_EQ(userInfo.value(QStringLiteral("operation")).toString(), QStringLiteral("createTag"));
    EXPECT_EQ(interpretLibraryChange(userInfo)->message, QStringLiteral("Created tag \"noticed\""));
}

// --- the index is only read

TEST_F(VeskProgramTest, SearchLeavesTheIndexByteIdentical)
{
    // The fixture's own index objects are dropped first, so that a changed hash points to the
    // program and not to this process.
    fts.reset();
    service.reset();
    const QString index = home.dataFolder() + QStringLiteral("/search.sqlite");
    const QByteArray before = sha256(index);
    // sha256 gives an empty result for a missing file, and without this check a missing index
    // would pass as unchanged.
    ASSERT_FALSE(before.isEmpty());
    EXPECT_EQ(runVesk({QStringLiteral("--json"), QStringLiteral("search"), QStringLiteral("attention")}).exitCode, 0);
    EXPECT_EQ(sha256(index), before);
}

TEST_F(VeskProgramTest, ADamagedIndexLeavesMetadataAnswersAndIsNotTouched)
{
    fts.reset();
    service.reset();
    const QString index = home.dataFolder() + QStringLiteral("/search.sqlite");
    db::DatabaseQueue::removeDatabaseFiles(index);
    // SQLite recognises a database by a fixed text at its start, so a file made of one repeated
    // letter is refused as not a database.
    test::writeFileBytes(index, QByteArray(8192, 'g'));
    const QByteArray before = sha256(index);
    const VeskRun ran = runVesk({QStringLiteral("--json"), QStringLiteral("search"), QStringLiteral("attention")});
    EXPECT_EQ(ran.exitCode, 0) << ran.out.constData();
    const QJsonObject answer = jsonOf(ran);
    // A damaged index is not an error: the exit code stays 0 and the answer says in meta that the
    // index was not used.
    EXPECT_EQ(answer.value(QStringLiteral("meta")).toObject().value(QStringLiteral("index")).toString(), QStringLiteral("unavailable"));
    const QJsonArray data = answer.value(QStringLiteral("data")).toArray();
    // Without the index, only the item with "attention" in its title is left. The residual item
    // drops out because just its chunk held the word, and the binned one stays hidden.
    ASSERT_EQ(data.size(), 1);
    EXPECT_EQ(data.at(0).toObject().value(QStringLiteral("citeKey")).toString(), QStringLiteral("vaswani2017"));
    EXPECT_EQ(sha256(index), before);
}

TEST_F(VeskProgramTest, AnIndexOfAnotherSchemaIsNeitherUsedNorErased)
{
    fts.reset();
    service.reset();
    const QString index = home.dataFolder() + QStringLiteral("/search.sqlite");
    db::DatabaseQueue::removeDatabaseFiles(index);
    sqlite3 *other = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(index).constData(), &other), SQLITE_OK);
    // Unlike the garbage in the test above, this is a readable SQLite database with tables for
    // chunks, so it can be turned down only by looking at what it records about its schema.
    ASSERT_EQ(sqlite3_exec(other,
                           "CREATE TABLE vesk_migrations (identifier TEXT PRIMARY KEY);"
                           "INSERT INTO vesk_migrations VALUES ('v1-chunks'), ('v2-from-the-future');"
                           "CREATE TABLE chunks (id INTEGER PRIMARY KEY, item_id TEXT, chunk_text TEXT);"
                           "CREATE VIRTUAL TABLE chunks_fts USING fts5(chunk_text);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(other);
    const QByteArray before = sha256(index);
    // "residual" occurs in the title Deep Residual Learning, so the catalogue alone can give the
    // one result expected below.
    const VeskRun ran = runVesk({QStringLiteral("--json"), QStringLiteral("search"), QStringLiteral("residual")});
    EXPECT_EQ(ran.exitCode, 0) << ran.out.constData();
    const QJsonObject answer = jsonOf(ran);
    EXPECT_EQ(answer.value(QStringLiteral("meta")).toObject().value(QStringLiteral("index")).toString(), QStringLiteral("unavailable"));
    EXPECT_EQ(answer.value(QStringLiteral("meta")).toObject().value(QStringLiteral("count")).toInt(), 1);
    EXPECT_EQ(sha256(index), before);
}

// --- catalogues the program must not open

TEST_F(VeskProgramTest, NewerAndOlderCataloguesAreRefusedUntouched)
{
    // An identifier that the program does not know makes the catalogue look as if a later version
    // had written it.
    exec(QStringLiteral("INSERT INTO vesk_migrations (identifier) VALUES ('v99-from-the-future')"));
    QByteArray before = sha256(CatalogDatabase::databasePath());
    // A command that writes, so the unchanged hash below shows that the refusal comes before any
    // change.
    VeskRun ran = runVesk({QStringLiteral("--json"), QStringLiteral("tags"), QStringLiteral("create"), QStringLiteral("x")});
    EXPECT_EQ(ran.exitCode, 5);
    EXPECT_TRUE(jsonOf(ran).value(QStringLiteral("error")).toObject().value(QStringLiteral("message")).toString().contains(
        QStringLiteral("newer version")));
    EXPECT_EQ(sha256(CatalogDatabase::databasePath()), before);

    exec(QStringLiteral("DELETE FROM vesk_migrations WHERE identifier = 'v99-from-the-future'"));
    // With the unknown entry gone, removing the last known migration makes the catalogue look
    // older than the program expects.
    exec(QStringLiteral("DELETE FROM vesk_migrations WHERE identifier = ?"), {CatalogDatabase::migrationIdentifiers().last()});
    // The hash is taken again because the two deletions changed the file.
    before = sha256(CatalogDatabase::databasePath());
    // Even a command that only reads is refused, and the program must not bring the catalogue up
    // to date on its own.
    ran = runVesk({QStringLiteral("--json"), QStringLiteral("tags"), QStringLiteral("list")});
    EXPECT_EQ(ran.exitCode, 5);
    EXPECT_TRUE(jsonOf(ran).value(QStringLiteral("error")).toObject().value(QStringLiteral("message")).toString().contains(
        QStringLiteral("open Vesklore once")));
    EXPECT_EQ(sha256(CatalogDatabase::databasePath()), before);
}

TEST(VeskProgramWithoutLibrary, CreatesNoFolderOrFile)
{
    // Just a temporary home, without the fixture that would create a library in it.
    test::TempHome home;
    // One command that reads and one that writes: neither may create a library where there is
    // none.
    for (const QStringList &arguments : {QStringList{QStringLiteral("--json"), QStringLiteral("search"), QStringLiteral("x")},
                                         QStringList{QStringLiteral("tags"), QStringLiteral("create"), QStringLiteral("x")}}) {
        const VeskRun ran = runVesk(arguments);
        EXPECT_EQ(ran.exitCode, 5);
    }
    // Hidden entries are included and subfolders searched, so that a folder created below a dot
    // folder is found too.
    QDirIterator entries(home.path(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    QStringList found;
    while (entries.hasNext())
        found.append(entries.next());
    // Only paths containing the application's name count, so unrelated files in the home do not
    // fail the test.
    EXPECT_TRUE(std::none_of(found.cbegin(), found.cend(), [](const QString &p) { return p.contains(QStringLiteral("Vesklore")); }))
        << qPrintable(found.join(QLatin1Char('\n')));
}

// --- the agent tool runs the real program

TEST_F(VeskProgramTest, TheAgentToolRunsTheProgramOnce)
{
    const chat::VeskCLITool tool(chat::VeskCLITool::kName, chat::VeskCLITool::defaultDescription(),
                                 chat::VeskCLITool::Options{QStringLiteral(VESK_PROGRAM), false});
    // The command is given without the program's name, as the tool adds that itself. waitFor runs
    // an event loop until the coroutine has finished, which lets the test stay an ordinary
    // function.
    const agent::ToolOutput output =
        QCoro::waitFor(tool.execute(ai::ToolInput{{QStringLiteral("command"), ai::JSONValue::string(QStringLiteral("items list --sort title"))}},
                                    agent::ToolExecutionContext::local(home.path())));
    ASSERT_FALSE(output.isError) << qPrintable(output.content);
    // The command did not ask for --json, yet the content must parse as a JSON answer.
    const QJsonObject answer = QJsonDocument::fromJson(output.content.toUtf8()).object();
    // Three items were added and one is in the Bin, which leaves 2. By title, "Attention Is All
    // You Need" sorts ahead of "Deep Residual Learning".
    EXPECT_EQ(answer.value(QStringLiteral("meta")).toObject().value(QStringLiteral("count")).toInt(), 2);
    EXPECT_EQ(answer.value(QStringLiteral("data")).toArray().at(0).toObject().value(QStringLiteral("title")).toString(),
              QStringLiteral("Attention Is All You Need"));
}

// --- the document reader beside the program

struct ReaderCase
{
    const char *name;
    QByteArray script; // the reader's body; empty: no reader there
    int exitCode;
    QString expected;  // the JSON's text or error message, "<file>" for the item's file
};

class DocumentReaders : public VeskProgramTest, public ::testing::WithParamInterface<ReaderCase>
{
};

TEST_P(DocumentReaders, AnswerItemsReadOrFailClearly)
{
    const QString reader = home.path() + QStringLiteral("/reader.sh");
    if (!GetParam().script.isEmpty()) {
        // The table holds just the body; the first line added here makes the file a shell script,
        // and the owner's execute permission set next lets it be started directly.
        test::writeFileBytes(reader, "#!/bin/sh\n" + GetParam().script);
        QFile::setPermissions(reader, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    bool noticed = false;
    // Run inside this process so that the test can pass in the reader's path and a callback for
    // notices. A read must leave the callback uncalled.
    cli::VeskProgram program(cli::VeskProgram::Options{[&](const QVariantMap &) { noticed = true; }, reader});
    QByteArray out, err;
    const int code = program.run({QStringLiteral("--json"), QStringLiteral("items"), QStringLiteral("read"),
                                  QStringLiteral("he2016"), QStringLiteral("--pages"), QStringLiteral("1-2")},
                                 out, err);
    EXPECT_EQ(code, GetParam().exitCode) << out.constData();
    const QJsonObject answer = QJsonDocument::fromJson(out).object();
    const QString file = attachmentFolder(kResidual) + QStringLiteral("/notes.md");
    QString expected = GetParam().expected;
    // Both paths lie in the temporary home and are known only now, so the table carries markers
    // for them.
    expected.replace(QStringLiteral("<file>"), file).replace(QStringLiteral("<reader>"), reader);
    if (code == 0)
        EXPECT_EQ(answer.value(QStringLiteral("data")).toObject().value(QStringLiteral("text")).toString(), expected);
    else
        EXPECT_EQ(answer.value(QStringLiteral("error")).toObject().value(QStringLiteral("message")).toString(), expected);
    EXPECT_FALSE(noticed) << "a read posts no notice";
}

// The first script prints each argument followed by a bar, so a wrongly split or extra argument
// would show as another bar. Exit code 1 from the reader means that its output is the error
// message to pass on. A crash or another code, such as 3, means there is no answer, and partial
// output like "half" must not appear. The program itself ends with 1 in all four failing cases.
INSTANTIATE_TEST_SUITE_P(
    Table, DocumentReaders,
    ::testing::Values(
        // The file, the content type's raw value and the page list, one argument each.
        ReaderCase{"GetsFileTypeAndPages", "printf '%s|' \"$@\"\n", 0, QStringLiteral("<file>|markdown|1-2|")},
        ReaderCase{"AnErrorResultIsAFailure", "printf 'Invalid page range'\nexit 1\n", 1, QStringLiteral("Invalid page range")},
        ReaderCase{"ACrashedReaderIsAFailure", "printf 'half'\nkill -SEGV $$\n", 1,
                   QStringLiteral("The document reader \"<reader>\" stopped without an answer.")},
        ReaderCase{"AnotherExitIsAFailure", "exit 3\n", 1,
                   QStringLiteral("The document reader \"<reader>\" stopped without an answer.")},
        ReaderCase{"AMissingReader", "", 1, QStringLiteral("The document reader \"<reader>\" is missing: reinstall Vesklore.")}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace vesk::vesk_program_test
