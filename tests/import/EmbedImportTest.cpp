/*
 * Imports links to videos and web pages through the service's importEmbed and checks what each
 * leaves behind: a catalogue row, a folder of files and a citation record. The row and the files
 * are there when the call returns, while the citation and the full-text index follow in the
 * background, so tests poll for those two. Failures are forced by blocking the storage folder or
 * refusing a database statement, and must leave nothing behind. The last tests need no catalogue:
 * they check the HTML card and the JSON form of the metadata directly.
 */
#include "PipelineTestSupport.h"

#include "../library/store/CatalogueHold.h"

#include "documents/MediaDocument.h"
#include "library/catalog/CatalogDatabase.h"
#include "library/fulltext/FTSDatabase.h"
#include "library/fulltext/FTSIndexService.h"
#include "platform/db/FaultInjector.h"

#include "support/TempHome.h"

#include <QCoro/QCoroTask>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>
#include <QThread>

#include <sqlite3.h>

#include <mutex>

#include <gtest/gtest.h>
#include "support/QtWaits.h"

namespace embed_import_test {

using namespace vesk;
using namespace vesk::test;
using namespace pipeline_test_support;

// Builds the input the import tests start from. Two calls with the same address count as the same
// link for the import, so tests that need a new item must pass a new address.
ImportService::EmbedImportInput clip(const QString &address, const QString &embedType)
{
    ImportService::EmbedImportInput input;
    input.title = QStringLiteral("A Talk");
    input.author = QStringLiteral("Grace Hopper");
    input.sourceURL = QUrl(address);
    input.duration = 125;
    input.embedType = embedType;
    // The metadata repeats the input's own fields. A test that changes one side alone, such as the
    // title, leaves the other as it was.
    input.metadata.title = input.title;
    input.metadata.author = input.author;
    input.metadata.sourceURL = input.sourceURL;
    input.metadata.duration = input.duration;
    input.metadata.thumbnailURL = QUrl(QStringLiteral("https://img.example.org/t.jpg"));
    input.metadata.description = QStringLiteral("On compilers");
    input.metadata.embedType = embedType;
    return input;
}

class EmbedImportTest : public PipelineFixture
{
protected:
    std::optional<LibraryItem> importEmbed(const ImportService::EmbedImportInput &input)
    {
        return QCoro::waitFor(service->importEmbed(input));
    }
    // Derived from the stored path of the item's attachment, which is metadata.json, so it relies
    // on that file lying directly in the item's folder.
    [[nodiscard]] QString folderOf(const LibraryItem &item) { return QFileInfo(storedPath(item)).absolutePath(); }
    [[nodiscard]] QStringList filesOf(const LibraryItem &item)
    {
        // Lists plain files only: folders and hidden files are left out, so a hidden leftover
        // would not show here.
        QStringList files = QDir(folderOf(item)).entryList(QDir::Files);
        files.sort();
        return files;
    }
    // Gives an empty object both when no value is found and when the text is not a JSON object,
    // which lets tests poll until the record is there.
    [[nodiscard]] QJsonObject cslOf(const LibraryItem &item)
    {
        const auto json = scalar(QStringLiteral("SELECT csl_json FROM citations WHERE item_id = ?"),
                                 {CatalogDatabase::uuidText(item.id)});
        return json ? QJsonDocument::fromJson(json->toString().toUtf8()).object() : QJsonObject();
    }
};

// One row of the table below. The files must be listed in sorted order, because they are compared
// with the sorted listing from filesOf.
struct EmbedCase
{
    const char *name;
    QString embedType;
    bool thumbnail;
    std::optional<QString> markdown;
    QStringList files;
    QString cslType;
};

class EmbedRowsTest : public EmbedImportTest, public ::testing::WithParamInterface<EmbedCase>
{
};

TEST_P(EmbedRowsTest, MakesALinkItemWithItsFiles)
{
    const EmbedCase &c = GetParam();
    ImportService::EmbedImportInput input = clip(QStringLiteral("https://video.example.org/watch?v=1"), c.embedType);
    if (c.thumbnail)
        input.thumbnailData = QByteArray("\x89PNG\r\n\x1A\n-not-decoded", 20);
    input.contentMarkdown = c.markdown;
    const std::optional<LibraryItem> item = importEmbed(input);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->title, "A Talk");
    EXPECT_EQ(item->author, "Grace Hopper");
    EXPECT_EQ(attachmentColumn(*item, "file_name").toString(), "metadata.json");
    EXPECT_EQ(attachmentColumn(*item, "content_type").toString(), "link");
    EXPECT_EQ(attachmentColumn(*item, "link_mode").toString(), "linkedURL");
    EXPECT_EQ(attachmentColumn(*item, "source_url").toString(), "https://video.example.org/watch?v=1");
    // As with audio, page_count carries the length in seconds, here the 125 set by clip. The file
    // size stays 0 although the folder does hold files.
    EXPECT_EQ(attachmentColumn(*item, "page_count").toInt(), 125);
    EXPECT_EQ(attachmentColumn(*item, "file_size").toInt(), 0);
    EXPECT_EQ(filesOf(*item), c.files);
    if (c.thumbnail)
        EXPECT_EQ(readFile(folderOf(*item) + "/cover.webp"), QByteArray("\x89PNG\r\n\x1A\n-not-decoded", 20));
    // The text is stored as it came: the two line breaks before "Transcript" must survive. Blank
    // text is the exception and gets no content.md at all.
    if (c.files.contains("content.md"))
        EXPECT_EQ(QString::fromUtf8(readFile(folderOf(*item) + "/content.md")), *c.markdown) << "untrimmed";

    // Opens the folder, not a single file, and so checks that what the import wrote can be read
    // back by the document class.
    const MediaDocument document(QUrl::fromLocalFile(folderOf(*item)));
    // An empty embed type is not written, so it reads back absent.
    MediaMetadata expected = input.metadata;
    if (expected.embedType && expected.embedType->isEmpty())
        expected.embedType.reset();
    EXPECT_EQ(document.metadata(), expected);
    EXPECT_EQ(document.hasEmbedHTML(), c.files.contains("embed.html"));

    // The citation is saved after importEmbed has returned, so reading it once here could come too
    // early.
    QTRY_VERIFY_WITH_TIMEOUT(!cslOf(*item).isEmpty(), 10000);
    const QJsonObject csl = cslOf(*item);
    EXPECT_EQ(csl.value("type").toString(), c.cslType);
    EXPECT_EQ(csl.value("title").toString(), "A Talk");
    EXPECT_EQ(csl.value("URL").toString(), "https://video.example.org/watch?v=1");
}

// The type is compared with regard to case: "link" makes a web page, while "Link" and the empty
// type make a motion picture. Of these rows only "youtube" goes without embed.html, and the last
// row shows that having content.md does not prevent that file.
INSTANTIATE_TEST_SUITE_P(
    Cases, EmbedRowsTest,
    ::testing::Values(
        EmbedCase{"YouTube", "youtube", true, QStringLiteral("\n\nTranscript"),
                  {"content.md", "cover.webp", "metadata.json"}, "motion_picture"},
        EmbedCase{"Link", "link", false, std::nullopt, {"embed.html", "metadata.json"}, "webpage"},
        EmbedCase{"CapitalLink", "Link", false, QStringLiteral(" \n\t\n"), {"embed.html", "metadata.json"},
                  "motion_picture"},
        EmbedCase{"NoType", "", true, QStringLiteral("Text"), {"content.md", "cover.webp", "embed.html", "metadata.json"},
                  "motion_picture"}),
    [](const auto &info) { return std::string(info.param.name); });

// The address alone decides. The second call's title differs, yet the first item comes back with
// its old title, so a repeated import does not update an item.
TEST_F(EmbedImportTest, TheSameAddressTwiceGivesTheFirstItem)
{
    const std::optional<LibraryItem> first = importEmbed(clip("https://example.org/post/1", "link"));
    ASSERT_TRUE(first);
    ImportService::EmbedImportInput again = clip("https://example.org/post/1", "link");
    again.title = "Another title";
    const std::optional<LibraryItem> second = importEmbed(again);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->id, first->id);
    EXPECT_EQ(second->title, "A Talk");
    EXPECT_EQ(itemCount(), 1);
}

TEST_F(EmbedImportTest, ItsRecordIsSavedOffTheCallingThreadAndTheStoreHearsOfIt)
{
    // The statements the catalogue runs on this (the main) thread.
    struct Trace
    {
        std::mutex mutex;
        QStringList here;
        // SQLite calls this through a plain C function pointer, so it is static and gets its
        // object through the context argument.
        static int step(unsigned, void *context, void *statement, void *)
        {
            auto *self = static_cast<Trace *>(context);
            // The callback runs on whichever thread executes the statement. Statements from other
            // threads are let through unrecorded, so the list holds just what the main thread ran.
            if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
                std::lock_guard lock(self->mutex);
                self->here << QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt *>(statement)));
            }
            return 0;
        }
    } trace;
    // Installed before the import, so that its first statements are seen too. It watches the
    // connection that the queue hands out here.
    catalog->dbQueue().inDatabase(
        [&](db::Database &db) { sqlite3_trace_v2(db.handle(), SQLITE_TRACE_STMT, &Trace::step, &trace); });
    const std::optional<LibraryItem> item = importEmbed(clip("https://example.org/talk/2", "link"));
    ASSERT_TRUE(item);
    // Nothing reloads the store here: the wait ends only when the saved citation has reached the
    // item by itself.
    QTRY_VERIFY_WITH_TIMEOUT(store().item(item->id) && store().item(item->id)->referenceMetadata, 10000);
    // An empty mask and a null callback end the tracing. The connection holds a bare pointer to
    // the local trace, so this has to come before the trace goes out of scope.
    catalog->dbQueue().inDatabase([](db::Database &db) { sqlite3_trace_v2(db.handle(), 0, nullptr, nullptr); });
    EXPECT_EQ(store().item(item->id)->referenceMetadata->cslItem.title(), QStringLiteral("A Talk"));
    std::lock_guard lock(trace.mutex);
    // Reading the citations on the main thread is allowed. The pattern is anchored to the start of
    // the statement, so a SELECT passes and an INSERT or UPDATE that names the table fails the
    // test.
    const QRegularExpression write(QStringLiteral("^\\s*(INSERT|UPDATE)"), QRegularExpression::CaseInsensitiveOption);
    EXPECT_TRUE(trace.here.filter(QStringLiteral("citations"), Qt::CaseInsensitive).filter(write).isEmpty())
        << trace.here.join(QLatin1Char('\n')).toStdString();
}

TEST_F(EmbedImportTest, TheMainThreadAnswersWhileAnotherCommitHoldsTheCatalogue)
{
    // Held before the call: a main thread waiting on the catalogue (the
    // look-up of the address, the rows' commit) serves no tick.
    test::CatalogueHold hold(catalog->dbQueue());
    // Earlier than in the audio test, where the hold starts once the copy is staged: here the
    // look-up of the address, which comes before any file is written, has to wait as well.
    hold.hold();
    ImportService::EmbedImportInput input = clip("https://example.org/held", "link");
    input.contentMarkdown = QStringLiteral("Held text");
    const std::optional<LibraryItem> item = importEmbed(input);
    hold.letGo();
    EXPECT_GE(hold.answersWhileHeld(), 20);
    ASSERT_TRUE(item);
    EXPECT_EQ(itemCount(), 1);
    EXPECT_EQ(filesOf(*item), QStringList({"content.md", "embed.html", "metadata.json"}));
    EXPECT_EQ(store().item(item->id)->title, "A Talk");
    // The background save of the citation must also get through after the catalogue was held.
    QTRY_VERIFY_WITH_TIMEOUT(!cslOf(*item).isEmpty(), 10000);
}

TEST_F(EmbedImportTest, ItsMarkdownIsIndexedOnceTheIndexIsOpen)
{
    // The test keeps its own reference to the index database, to count the chunks once the service
    // has filled it.
    auto ftsDB = std::make_shared<FTSDatabase>();
    auto fts = std::make_shared<FTSIndexService>(ftsDB, catalog->dbQueue());
    service->setFtsIndexService(fts);
    ImportService::EmbedImportInput input = clip("https://example.org/talk", "video");
    input.contentMarkdown = QStringLiteral("# Talk\n\nThe lecture covers compilers and linkers.");
    const std::optional<LibraryItem> item = importEmbed(input);
    ASSERT_TRUE(item);
    const QString id = CatalogDatabase::uuidText(item->id);
    // Indexing goes on after the import returns, so the chunks are counted only when the
    // background work for this id has been reported done.
    QTRY_VERIFY_WITH_TIMEOUT(backgroundDone.contains(id), 20000);
    EXPECT_GT(ftsDB->chunkCount(id), 0);
}

TEST_F(EmbedImportTest, AFailedWriteLeavesNoFolderAndNoRow)
{
    // A file where the storage folder belongs: no item folder can be made.
    const QString storage = home.dataFolder() + "/storage";
    // The folder has to go first, since a file cannot be created where a directory of that name
    // stands.
    QDir(storage).removeRecursively();
    writeFile(storage, "in the way");
    const std::optional<LibraryItem> item = importEmbed(clip("https://example.org/x", "link"));
    EXPECT_FALSE(item);
    EXPECT_EQ(itemCount(), 0);
    // The import must also leave alone what blocks it, rather than replace the file with a folder.
    EXPECT_EQ(readFile(storage), "in the way");
    QFile::remove(storage);
}

TEST_F(EmbedImportTest, ARefusedInsertLeavesNoFolderAndNoRow)
{
    // The catalogue refuses one statement after another until the insert
    // itself is refused: no row, and neither folder nor lock once the call
    // returns.
    bool refused = false;
    // Each round fails a later statement, until the import as a whole fails. A round that still
    // gives an item hit a statement the import can do without, and the next round goes one
    // further. If no round up to 12 fails the import, the check after the loop does.
    for (int n = 1; n <= 12 && !refused; ++n) {
        const qint64 itemsBefore = itemCount();
        const QStringList entriesBefore = storageEntries();
        // A new address each round: an item left by an earlier successful round would otherwise be
        // returned as a duplicate, and the insert would not run.
        ImportService::EmbedImportInput input = clip(QStringLiteral("https://example.org/refused/%1").arg(n), "link");
        // With a thumbnail and text there are several files in the folder by the time it has to be
        // removed.
        input.thumbnailData = QByteArray("thumb");
        input.contentMarkdown = QStringLiteral("Text");
        db::FaultInjector::failNthStatement(n, "library.sqlite");
        const std::optional<LibraryItem> item = importEmbed(input);
        // Disarmed before the row count, which runs statements on the same database.
        db::FaultInjector::clear();
        if (item)
            continue;
        refused = true;
        EXPECT_EQ(itemCount(), itemsBefore) << n;
        EXPECT_EQ(storageEntries(), entriesBefore) << n;
    }
    EXPECT_TRUE(refused);
}

// The card is compared with the fixture as a whole, so a change to its markup, even of white
// space, needs the fixture changed as well.
QString golden(const QString &name)
{
    return QString::fromUtf8(readFile(sourceDir() + "/tests/import/fixtures/" + name));
}

TEST(EmbedCardTest, EveryFieldIsEscapedAndOnlyAWebAddressIsALink)
{
    MediaMetadata metadata;
    // Ends in text that already looks like an entity. It is meant literally, so its ampersand has
    // to be escaped like the first one.
    metadata.title = QStringLiteral("Tom & Jerry's \"<script>alert(1)</script>\" &amp;");
    metadata.author = QStringLiteral("<b onmouseover='x()'>Eve</b>");
    metadata.description = QStringLiteral("a \"quoted\" <i>description</i>");
    metadata.sourceURL = QUrl(QStringLiteral("https://example.org/a?q=\"x\"&b='y'"));
    EXPECT_EQ(ImportService::makeEmbedHTML(metadata), golden("embed-card.html"));

    // This address has no host, so the domain stays empty and the icon falls back to the letter W.
    MediaMetadata hostile;
    hostile.title = QStringLiteral("Click");
    hostile.sourceURL = QUrl(QStringLiteral("javascript:alert('x')//\"><img src=x>"));
    const QString page = ImportService::makeEmbedHTML(hostile);
    EXPECT_FALSE(page.contains("href")) << "a script address is shown, not linked";
    EXPECT_FALSE(page.contains("<img"));
    EXPECT_TRUE(page.contains("<div class=\"favicon\">W</div>"));
    EXPECT_TRUE(page.contains("<div class=\"domain\"></div>"));

    // A file address is well formed but not a web address, so it gets no link either. With no
    // author set, the whole author block is left out rather than shown empty.
    MediaMetadata local;
    local.title = QStringLiteral("Local");
    local.sourceURL = QUrl::fromLocalFile(QStringLiteral("/etc/passwd"));
    EXPECT_FALSE(ImportService::makeEmbedHTML(local).contains("href"));
    EXPECT_FALSE(ImportService::makeEmbedHTML(local).contains("<div class=\"author\">")) << "no author block";
}

TEST(MediaMetadataTest, JSONKeepsEveryFieldAndLeavesAbsentOnesOut)
{
    MediaMetadata full;
    full.title = "T";
    full.author = "A";
    full.sourceURL = QUrl("https://example.org/v?id=1");
    full.duration = 61;
    full.thumbnailURL = QUrl("https://example.org/t.jpg");
    full.publishedAt = "2024-05-01";
    full.description = "D";
    full.embedType = "youtube";
    // Each field has a value, so one that is lost on writing or on reading makes the two sides
    // differ.
    EXPECT_EQ(MediaMetadata::fromJSON(full.toJSON(), "metadata.json"), full);

    MediaMetadata bare;
    bare.title = "Only";
    bare.sourceURL = QUrl("https://example.org/");
    const QJsonObject object = QJsonDocument::fromJson(bare.toJSON()).object();
    // The author was not set but is written all the same, while the unset duration, thumbnail,
    // date, description and type are left out. QJsonObject gives its keys sorted, so the order of
    // this list matters.
    EXPECT_EQ(object.keys(), (QStringList{"author", "sourceURL", "title"}));
    EXPECT_FALSE(bare.toJSON().contains('\n')) << "compact";
}

} // namespace embed_import_test
