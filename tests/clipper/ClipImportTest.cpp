// The GET routes on a seeded catalogue, and clips of pages, embeds and
// PDFs (sent as Base64 or downloaded from tests/support/ReplayServer)
// through a real server into the real library, with their collection,
// tags and reference metadata.
#include "ClipperTestSupport.h"

#include "platform/pdf/TestPDFBuilder.h"
#include "library/catalog/CatalogDatabase.h"
#include "library/catalog/SystemIds.h"
#include "support/QtWaits.h"
#include "support/ReplayServer.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

namespace clip_import_test {

using namespace vesk;
using namespace vesk::test;
using namespace clipper_test_support;

// Sends requests to a running clip server over loopback, then reads the library's rows, stored
// files, temporary folder and log to see what each one left behind. The usual path is to seed rows
// through the fixture's helpers, call seeded() so that the store reads them afresh, send a request
// with clip() or exchange(), and compare both the reply and the stored item. Reference metadata is
// written after the reply, so the cases that read it wait for clipMetadataFinished first. Derived
// fixtures add a replay server for outgoing fetches or a table of parameters.
const QUuid kTags = systemids::tagsPropertyId;

// Builds a one-page PDF in memory. With no title given, the document carries none, which lets a
// case check that the clip's own title reaches the item.
QByteArray smallPDF(const QString &text, std::optional<QString> title = std::nullopt)
{
    pdf::test::TestPDF spec;
    spec.pages.push_back(pdf::test::textPage({text}));
    spec.title = std::move(title);
    return pdf::test::buildPDF(spec);
}

QByteArray pngBytes()
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The format is named because a buffer has no file suffix to take it from.
    image.save(&buffer, "PNG");
    return bytes;
}

// A missing title and an empty one are different requests: nullopt leaves the key out, so the
// page's own title is used, while an empty string is sent as "" and stays empty.
QJsonObject htmlClip(std::optional<QString> title = QStringLiteral("Page"))
{
    QJsonObject clip{{"type", "html"}, {"url", "https://site.example/a/page?x=1"},
                     {"html", "<html><head><title>From Page</title></head><body>Hi</body></html>"}};
    if (title)
        clip.insert("title", *title);
    return clip;
}

class ClipImportTest : public ClipperFixture
{
protected:
    void SetUp() override
    {
        ClipperFixture::SetUp();
        store(); // the store the server reads through the import service
    }
    // Uses EXPECT because a function that returns a value cannot use ASSERT. After a wrong status
    // the case goes on with whatever the body parses to. The path is put into the request line as
    // it stands, so it must already be encoded.
    [[nodiscard]] QJsonDocument get(const QByteArray &path)
    {
        const Reply reply = exchange("GET " + path + " HTTP/1.1\r\n\r\n");
        EXPECT_EQ(reply.status(), 200);
        return reply.json();
    }
    [[nodiscard]] QList<LibraryItem> items() { return store().items(); }
    // Any count but one is reported as a failure, yet the first item is still returned if there is
    // one. An empty library gives nullopt, so test the result before using it.
    [[nodiscard]] std::optional<LibraryItem> onlyItem()
    {
        const QList<LibraryItem> all = items();
        EXPECT_EQ(all.size(), 1);
        return all.isEmpty() ? std::nullopt : std::optional<LibraryItem>(all.first());
    }
    // Reads the item again by id, so the answer shows what is stored now and not what the caller's
    // copy held. Sorting makes the result independent of the order of assignment, with capitals
    // before small letters ("AI" before "ai"). Repeats are kept, so a tag assigned twice would
    // show up twice.
    [[nodiscard]] QStringList tagNamesOf(const LibraryItem &item)
    {
        QStringList names;
        // A named local: the loop would outlive a temporary's member.
        const std::optional<LibraryItem> stored = store().item(item.id);
        if (!stored)
            return names;
        for (const PropertyValue &value : stored->propertyValues)
            if (value.propertyId == kTags && value.option)
                names << value.option->name;
        names.sort();
        return names;
    }
    // Reads the saved citation straight from its table. With no row the result is an empty object,
    // so a missing citation shows as failed field comparisons and not as a crash.
    [[nodiscard]] QJsonObject cslOf(const LibraryItem &item)
    {
        const auto json = scalar(QStringLiteral("SELECT csl_json FROM citations WHERE item_id = ?"),
                                 {CatalogDatabase::uuidText(item.id)});
        return json ? QJsonDocument::fromJson(json->toString().toUtf8()).object() : QJsonObject();
    }
    [[nodiscard]] QString base64PDF(const QString &text) { return QString::fromLatin1(smallPDF(text).toBase64()); }
    // Drops what the store has cached. Call it after the last seeding step and before the first
    // request that depends on the new rows.
    void seeded() { store().invalidateCaches(); }
};

// --- Routes ---------------------------------------------------------------------------

TEST_F(ClipImportTest, CollectionsNestUnderTheirParentsOnly)
{
    // Taken before anything is seeded: a collection without subcollections leaves the "children"
    // key out and does not send an empty array.
    const QJsonArray empty = get("/collections").array();
    ASSERT_FALSE(empty.isEmpty()) << "the built-in collections";
    for (const QJsonValue &c : empty)
        EXPECT_FALSE(c.toObject().contains("children"));

    // The quotes and the backslash have to be escaped in the reply. If they were not, the body
    // would not parse and reply.json() would be null.
    const QString a = addCollection(QStringLiteral("Papers \"2024\" \\ draft"));
    // The tree is a with B and C below it, and D below B. B is given 0 and C 1 as the last
    // argument, and the reply must list B first.
    const QString b = addCollection(QStringLiteral("B"), a, false, {}, 0);
    addCollection(QStringLiteral("C"), a, false, {}, 1);
    const QString d = addCollection(QStringLiteral("D"), b);
    seeded();
    const Reply reply = exchange("GET /collections HTTP/1.1\r\n\r\n");
    const QJsonArray top = reply.json().array();
    ASSERT_FALSE(reply.json().isNull()) << "escaped names keep the body JSON";
    QJsonObject papers;
    // The built-in collections share the top level, so the seeded one is found by its id and not
    // by its position. If it is missing, papers stays empty and the checks below fail.
    for (const QJsonValue &c : top) {
        EXPECT_NE(c.toObject().value("id").toString(), b) << "a subcollection is not at the top";
        EXPECT_NE(c.toObject().value("id").toString(), d);
        if (c.toObject().value("id").toString() == a)
            papers = c.toObject();
    }
    EXPECT_EQ(papers.value("name").toString(), QStringLiteral("Papers \"2024\" \\ draft"));
    EXPECT_EQ(papers.value("icon").toString(), "folder");
    const QJsonArray children = papers.value("children").toArray();
    ASSERT_EQ(children.size(), 2);
    EXPECT_EQ(children[0].toObject().value("name").toString(), "B");
    // D sits two levels down, which shows that nesting goes on below the first level of children.
    EXPECT_EQ(children[0].toObject().value("children").toArray().at(0).toObject().value("id").toString(), d);
    EXPECT_FALSE(children[1].toObject().contains("children"));
}

TEST_F(ClipImportTest, TagsFormATreeOfPathsWithCountsAndColours)
{
    // Names are split at the slash. "a/b" and "a/c" share the group "a", which is no tag itself,
    // while "x" is a tag and also the parent of "x/y". Four options therefore give two roots.
    const QString ab = addOption(kTags, QStringLiteral("a/b"), 0);
    addOption(kTags, QStringLiteral("a/c"), 1);
    const QString x = addOption(kTags, QStringLiteral("x"), 2);
    const QString xy = addOption(kTags, QStringLiteral("x/y"), 3);
    // The item carries "a/b" and "x" only, so those two count 1 and "a/c" counts 0.
    const AddedItem item = addItem();
    addValue(item.id, kTags, ab);
    addValue(item.id, kTags, x);
    seeded();
    const QJsonArray roots = get("/tags").array();
    ASSERT_EQ(roots.size(), 2);
    const QJsonObject a = roots[0].toObject();
    EXPECT_EQ(a.value("name").toString(), "a");
    // The default of -1 tells a missing count from a real 0. The group stays at 0 although its
    // child "a/b" counts 1: counts are not added up towards the root.
    EXPECT_EQ(a.value("count").toInt(-1), 0);
    EXPECT_FALSE(a.contains("isTag"));
    EXPECT_FALSE(a.contains("colorHex"));
    const QJsonArray children = a.value("children").toArray();
    ASSERT_EQ(children.size(), 2);
    EXPECT_EQ(children[0].toObject().value("id").toString(), ab);
    EXPECT_EQ(children[0].toObject().value("fullPath").toString(), "a/b");
    EXPECT_EQ(children[0].toObject().value("count").toInt(), 1);
    EXPECT_TRUE(children[0].toObject().value("isTag").toBool());
    EXPECT_EQ(children[0].toObject().value("colorHex").toString(), "FF0000");
    EXPECT_EQ(children[1].toObject().value("count").toInt(-1), 0);
    EXPECT_FALSE(children[1].toObject().contains("children"));
    // A tag that is also a path carries its own tag and its child.
    const QJsonObject xNode = roots[1].toObject();
    EXPECT_EQ(xNode.value("id").toString(), x);
    EXPECT_TRUE(xNode.value("isTag").toBool());
    EXPECT_EQ(xNode.value("count").toInt(), 1);
    EXPECT_EQ(xNode.value("children").toArray().at(0).toObject().value("id").toString(), xy);
    // A node that only groups a path gets a fresh id each time.
    EXPECT_NE(get("/tags").array().at(0).toObject().value("id").toString(), a.value("id").toString());
}

TEST_F(ClipImportTest, WithoutATagsPropertyTheTagsRouteAnswersAnEmptyArray)
{
    exec(QStringLiteral("DELETE FROM properties WHERE id = ?"), {CatalogDatabase::uuidText(kTags)});
    seeded();
    // The raw body is compared because array() on a parsed null or object would also give an empty
    // array and hide the difference.
    EXPECT_EQ(exchange("GET /tags HTTP/1.1\r\n\r\n").body(), "[]");
}

TEST_F(ClipImportTest, TheSelectedCollectionIsItsIdOrNull)
{
    // Nothing has been selected here, so the reading list is what a fresh store reports.
    EXPECT_EQ(exchange("GET /selected-collection HTTP/1.1\r\n\r\n").body(),
              "{\"id\":\"" + CatalogDatabase::uuidText(systemids::readingListId).toUtf8() + "\"}");
    // With the selection cleared the route still answers, with the id key present and null.
    store().setSelectedCollectionId(std::nullopt);
    EXPECT_EQ(exchange("GET /selected-collection HTTP/1.1\r\n\r\n").body(), R"({"id":null})");
}

// --- HTML clips -------------------------------------------------------------------------

struct TitleCase
{
    // Becomes the last part of the test's name through the lambda in the instantiation, so it must
    // be unique within the table and hold only characters allowed in a test name.
    const char *name;
    std::optional<QString> title;
    // Compared as an ending only, because the stored name starts with a part that this table does
    // not fix.
    QString fileNameEnd;
    QString itemTitle;
};
// The fixture already derives from the test base class, so only the parameter interface is added.
// TestWithParam would bring in that base a second time.
class HTMLTitleTest : public ClipImportTest, public ::testing::WithParamInterface<TitleCase>
{
};
TEST_P(HTMLTitleTest, NamesTheFileAndTheItem)
{
    const TitleCase &c = GetParam();
    const Reply reply = clip(htmlClip(c.title));
    ASSERT_EQ(reply.body(), R"({"status":"ok"})") << reply.raw.toStdString();
    const auto item = onlyItem();
    ASSERT_TRUE(item);
    EXPECT_TRUE(attachmentColumn(*item, "file_name").toString().endsWith(c.fileNameEnd))
        << attachmentColumn(*item, "file_name").toString().toStdString();
    EXPECT_EQ(item->title, c.itemTitle);
    EXPECT_EQ(attachmentColumn(*item, "source_url").toString(), "https://site.example/a/page?x=1");
    // The file that carries the clip to the import must be gone by the time the reply is here.
    EXPECT_TRUE(temporaryEntries().isEmpty()) << temporaryEntries().join(u',').toStdString();
}
// The file name is cleaned but the item title is not: "a/b:c" ends the file name as "_a_b_c.html"
// while the item keeps "a/b:c". A lone "/" becomes "_" after the joining underscore, hence
// "__.html". With no title the file is called snapshot and the item takes the page's <title>. Ten
// thousand characters are more than common file systems accept in a name, so that row checks only
// the suffix, while the item must keep the whole title.
INSTANTIATE_TEST_SUITE_P(
    Titles, HTMLTitleTest,
    ::testing::Values(TitleCase{"None", std::nullopt, "_snapshot.html", "From Page"},
                      TitleCase{"Empty", QString(), "_.html", ""},
                      TitleCase{"SlashAndColon", QStringLiteral("a/b:c"), "_a_b_c.html", "a/b:c"},
                      TitleCase{"SlashOnly", QStringLiteral("/"), "__.html", "/"},
                      TitleCase{"VeryLong", QString(10000, QChar(0x6F22)), ".html", QString(10000, QChar(0x6F22))}),
    [](const auto &info) { return std::string(info.param.name); });

// A clip passes through a temporary file before it is imported, so a refused one is checked in
// both places: no item in the library and no file left waiting.
TEST_F(ClipImportTest, AnHTMLClipWithoutHtmlFailsAndWritesNothing)
{
    QJsonObject body = htmlClip();
    body.remove("html");
    const Reply reply = clip(body);
    EXPECT_EQ(reply.status(), 500);
    EXPECT_EQ(reply.message(), "Server error: Missing html field");
    EXPECT_TRUE(items().isEmpty());
    EXPECT_TRUE(temporaryEntries().isEmpty());
}

TEST_F(ClipImportTest, APageAddressThatDoesNotParseIsImportedWithoutOne)
{
    QJsonObject body = htmlClip();
    // The space in the host keeps this from parsing. For a page that is no error and source_url
    // stays null, whereas an embed with an empty address is refused further down.
    body.insert("url", "http://exa mple.com/%zz");
    ASSERT_EQ(clip(body).status(), 200);
    const auto item = onlyItem();
    ASSERT_TRUE(item);
    EXPECT_TRUE(attachmentColumn(*item, "source_url").isNull());
}

TEST_F(ClipImportTest, AnEmptyBiblioIsAnsweredFirstThenSavedAsAWebpageReference)
{
    QJsonObject body = htmlClip(QStringLiteral("Clip Title"));
    // An empty block still asks for a reference. Its fields then come from the clip: the type is
    // "webpage", and the title and URL are those sent with the page.
    body.insert("biblio", QJsonObject{});
    // The spy has to exist before the request, since the signal may already be emitted while
    // clip() waits for its reply.
    QSignalSpy finished(server.get(), &VeskServer::clipMetadataFinished);
    ASSERT_EQ(clip(body).status(), 200);
    // wait() sees only emissions that come after it is called. Without the count check, a signal
    // that had already arrived would leave this waiting until the timeout.
    ASSERT_TRUE(finished.count() > 0 || finished.wait(10000));
    EXPECT_TRUE(finished.at(0).at(1).toBool());
    const auto item = onlyItem();
    const QJsonObject csl = cslOf(*item);
    EXPECT_EQ(csl.value("type").toString(), "webpage");
    EXPECT_EQ(csl.value("title").toString(), "Clip Title");
    EXPECT_EQ(csl.value("URL").toString(), "https://site.example/a/page?x=1");
}

// The page's own meta tags say little (a web page, no date); the clip's
// record says more. The import saves the tags' record a moment after the
// reply: the clip's record is what stays once everything has settled.
TEST_F(ClipImportTest, AClipsFullCitationOutlivesTheImportsOwnRecord)
{
    QJsonObject body = htmlClip(QStringLiteral("Quiet Rivers"));
    body.insert("html", "<html><head><title>Quiet Rivers | Journal site</title>"
                        "<meta property=\"og:type\" content=\"website\">"
                        "<meta name=\"description\" content=\"From the page\"></head><body>Hi</body></html>");
    // Several fields are stored under other names: cslType becomes type, journal becomes
    // container-title, pages becomes page and issn becomes ISSN. The year 2019 ends up as
    // date-parts [[2019]].
    body.insert("biblio", QJsonObject{{"cslType", "article-journal"}, {"journal", "Journal of Rivers"}, {"volume", "12"},
                                      {"issue", "3"}, {"pages", "45-67"}, {"issn", "1234-5678"}, {"year", 2019},
                                      {"authors", QJsonArray{QJsonObject{{"family", "Roe"}, {"given", "Jane"}},
                                                             QJsonObject{{"family", "Poe"}, {"given", "Al"}}}}});
    // The import's own record of the page, once written.
    auto ownSaves = std::make_shared<QStringList>();
    service->onReferenceSaved = [ownSaves](const QString &itemId) { *ownSaves << itemId; };
    QSignalSpy finished(server.get(), &VeskServer::clipMetadataFinished);
    ASSERT_EQ(clip(body).status(), 200);
    ASSERT_TRUE(finished.count() > 0 || finished.wait(10000));
    ASSERT_TRUE(finished.at(0).at(1).toBool());
    // Two records are written for the same item. Only when both writes have happened does the
    // citation read below show which of them stayed.
    QTRY_VERIFY_WITH_TIMEOUT(!ownSaves->isEmpty(), 10000);
    const auto item = onlyItem();
    ASSERT_TRUE(item);
    // Exactly one save by the import, and for this item. A second one would make the list longer.
    EXPECT_EQ(*ownSaves, QStringList{CatalogDatabase::uuidText(item->id)});
    const QJsonObject csl = cslOf(*item);
    EXPECT_EQ(csl.value("type").toString(), "article-journal") << QJsonDocument(csl).toJson().toStdString();
    EXPECT_EQ(csl.value("container-title").toString(), "Journal of Rivers");
    EXPECT_EQ(csl.value("volume").toString(), "12");
    EXPECT_EQ(csl.value("page").toString(), "45-67");
    EXPECT_EQ(csl.value("ISSN").toString(), "1234-5678");
    EXPECT_EQ(csl.value("issued").toObject().value("date-parts").toArray().at(0).toArray().at(0).toInt(), 2019);
    EXPECT_EQ(csl.value("author").toArray().size(), 2);
}

// Points the service's CrossRef lookups at a local replay server, so the cases choose the answer
// and no request goes to the public service.
class CrossRefClipTest : public ClipImportTest
{
protected:
    void SetUp() override
    {
        // Must come first: the service that receives the settings below belongs to the base
        // fixture.
        ClipImportTest::SetUp();
        CrossRefSettings settings;
        settings.baseUrl = crossRef.url(QStringLiteral("/"));
        // The path is emptied so that the lookup's own path starts at the root; the first case
        // sees the request as "/works/10.1234/abc".
        settings.baseUrl.setPath(QString());
        service->setCrossRefSettings(settings);
    }
    // A member and not a local, since the lookup runs after the clip has been answered.
    ReplayServer crossRef;
};

TEST_F(CrossRefClipTest, AKnownDOIGivesCrossRefsRecordAfterTheReply)
{
    ReplayServer::Response work = ReplayServer::Response::body(
        200, R"({"status":"ok","message":{"type":"journal-article","title":["From CrossRef"],"DOI":"10.1234/abc",
                 "author":[{"given":"Ada","family":"Lovelace"}]}})");
    // Long enough for the clip's reply to arrive while the lookup is still open. Without the
    // delay, the check that nothing has finished yet could fail by chance.
    work.delay = std::chrono::milliseconds(600);
    crossRef.enqueue(work);
    QJsonObject body = htmlClip();
    // The journal and the author differ from CrossRef's on purpose. The missing container-title
    // below shows that the found record replaces this block and is not merged with it.
    body.insert("biblio", QJsonObject{{"doi", "10.1234/abc"}, {"journal", "Not Used"},
                                      {"authors", QJsonArray{QJsonObject{{"family", "Other"}}}}});
    QSignalSpy finished(server.get(), &VeskServer::clipMetadataFinished);
    ASSERT_EQ(clip(body).status(), 200);
    EXPECT_EQ(finished.count(), 0) << "the reply does not wait for the lookup";
    // A plain wait is enough here: the count was 0 a line earlier and no events have been
    // processed since.
    ASSERT_TRUE(finished.wait(10000));
    const auto item = store().items().value(0);
    const QJsonObject csl = cslOf(item);
    EXPECT_EQ(csl.value("title").toString(), "From CrossRef");
    EXPECT_FALSE(csl.contains("container-title"));
    // The item itself follows the record too: its title changes from "Page", and "Ada Lovelace" is
    // shown as "Lovelace, A."
    EXPECT_EQ(item.title, "From CrossRef");
    EXPECT_EQ(item.author, "Lovelace, A.");
    EXPECT_EQ(crossRef.requests().value(0).path(), "/works/10.1234/abc");
}

TEST_F(CrossRefClipTest, AnUnknownDOIIsLoggedAndTheBlockIsSaved)
{
    // A failed lookup costs one log line and nothing more. The clip's own block is then saved,
    // with the DOI that was not found still in it.
    crossRef.enqueue(ReplayServer::Response::body(404, "Resource not found.", "text/plain"));
    QJsonObject body = htmlClip();
    body.insert("biblio", QJsonObject{{"doi", "10.9/none"}, {"cslType", "article-journal"}, {"year", 2021},
                                      {"journal", "J"}, {"authors", QJsonArray{QJsonObject{{"family", "Curie"}}}}});
    QSignalSpy finished(server.get(), &VeskServer::clipMetadataFinished);
    ASSERT_EQ(clip(body).status(), 200);
    ASSERT_TRUE(finished.count() > 0 || finished.wait(10000));
    EXPECT_EQ(serverLog.linesStartingWith(QStringLiteral("error: CrossRef lookup failed for DOI 10.9/none: ")).size(), 1);
    const QJsonObject csl = cslOf(store().items().value(0));
    EXPECT_EQ(csl.value("type").toString(), "article-journal");
    EXPECT_EQ(csl.value("DOI").toString(), "10.9/none");
    EXPECT_EQ(csl.value("container-title").toString(), "J");
    // A year alone gives a date with one part, without an invented month or day.
    EXPECT_EQ(csl.value("issued").toObject().value("date-parts").toArray(), (QJsonArray{QJsonArray{2021}}));
    // The extra parentheses keep the commas inside the braces from being read as separate macro
    // arguments.
    EXPECT_EQ(csl.value("author").toArray(), (QJsonArray{QJsonObject{{"family", "Curie"}}}));
}

// --- Embeds ---------------------------------------------------------------------------------

TEST_F(ClipImportTest, AnEmbedWithoutDetailsGetsTheDefaults)
{
    const Reply reply = clip(QJsonObject{{"type", "embed"}, {"url", "https://video.example/watch?v=1"}});
    ASSERT_EQ(reply.status(), 200) << reply.raw.toStdString();
    const auto item = onlyItem();
    ASSERT_TRUE(item);
    EXPECT_EQ(item->title, "Untitled");
    EXPECT_EQ(item->author, "");
    // The embed's other files lie in the same folder as its stored file, so the folder is taken
    // from that path.
    const QString folder = QFileInfo(storedPath(*item)).absolutePath();
    const QJsonObject metadata = QJsonDocument::fromJson(readFile(folder + "/metadata.json")).object();
    EXPECT_EQ(metadata.value("embedType").toString(), "link");
}

TEST_F(ClipImportTest, AnEmbedWhoseAddressDoesNotParseFails)
{
    // An embed is nothing without its address, so an empty one fails the clip, and no item is
    // made.
    const Reply reply = clip(QJsonObject{{"type", "embed"}, {"url", ""}});
    EXPECT_EQ(reply.message(), "Server error: Invalid URL");
    EXPECT_TRUE(items().isEmpty());
}

struct ThumbnailCase
{
    const char *name;
    // Not read when stall is set, which is why that row holds 0.
    int status;
    bool image;
    bool stall;
    bool cover;
};
class ThumbnailTest : public ClipImportTest, public ::testing::WithParamInterface<ThumbnailCase>
{
};
TEST_P(ThumbnailTest, OnlyAnImageBecomesTheCover)
{
    const ThumbnailCase &c = GetParam();
    // The limit is set before the server is started with it. It ends the stalled row after about
    // half a second, so the reply does not hang on an image that never comes.
    limits.thumbnailTimeout = std::chrono::milliseconds(500);
    startServer();
    ReplayServer images;
    if (c.stall)
        images.enqueue(ReplayServer::Response::noAnswer());
    else
        images.enqueue(ReplayServer::Response::body(c.status, c.image ? pngBytes() : QByteArray("<html>404</html>"),
                                                    c.image ? "image/png" : "text/html"));
    const Reply reply = clip(QJsonObject{{"type", "embed"},
                                         {"url", "https://video.example/watch?v=2"},
                                         {"thumbnailURL", images.url("/t.png").toString()}});
    // All three rows expect success: a thumbnail that cannot be had leaves the embed without a
    // cover but does not fail the clip.
    ASSERT_EQ(reply.status(), 200) << reply.raw.toStdString();
    const auto item = onlyItem();
    ASSERT_TRUE(item);
    const QString folder = QFileInfo(storedPath(*item)).absolutePath();
    // The cover is stored as WebP although the server sent a PNG.
    EXPECT_EQ(QFileInfo::exists(folder + "/cover.webp"), c.cover);
    // Shows that the image was really asked for, so a missing cover comes from the answer and not
    // from a skipped fetch. It also shows that a failed fetch is not repeated.
    EXPECT_EQ(images.requestCount(), 1);
}
INSTANTIATE_TEST_SUITE_P(Thumbnails, ThumbnailTest,
                         ::testing::Values(ThumbnailCase{"Png", 200, true, false, true},
                                           ThumbnailCase{"NotFoundPage", 404, false, false, false},
                                           ThumbnailCase{"Stall", 0, false, true, false}),
                         [](const auto &info) { return std::string(info.param.name); });

// --- PDFs from Base64 --------------------------------------------------------------------

struct Base64Case
{
    const char *name;
    QString pdfData;
    int status;
    QString message;
};
class Base64ClipTest : public ClipImportTest, public ::testing::WithParamInterface<Base64Case>
{
};
TEST_P(Base64ClipTest, RefusesEveryShapeButRfc4648)
{
    const Base64Case &c = GetParam();
    const Reply reply = clip(QJsonObject{{"type", "pdf"}, {"url", "https://x.example/p.pdf"}, {"pdfData", c.pdfData}});
    EXPECT_EQ(reply.status(), c.status);
    EXPECT_EQ(reply.message(), c.message);
    // Ties the library to the status: an item exists exactly when the clip was accepted.
    EXPECT_EQ(items().isEmpty(), c.status != 200);
    EXPECT_TRUE(temporaryEntries().isEmpty());
}
// One character holds only six bits and cannot make a byte. The unpadded text has six characters
// where a multiple of four is needed. The wrapped one is valid until a line break goes in: 60
// bytes give 80 characters, and the break lands after the fortieth. None of the three is repaired;
// each is refused as a whole.
INSTANTIATE_TEST_SUITE_P(
    Shapes, Base64ClipTest,
    ::testing::Values(
        Base64Case{"OneCharacter", "Q", 500, "Server error: Invalid base64 PDF data"},
        Base64Case{"Unpadded", "JVBERg", 500, "Server error: Invalid base64 PDF data"},
        Base64Case{"Wrapped", QString::fromLatin1(QByteArray(60, 'A').toBase64(QByteArray::Base64Encoding).insert(40, '\n')), 500,
                   "Server error: Invalid base64 PDF data"},
        // No PDF check on this road: the import service decides, and
        // refuses text that is no PDF with its reason.
        Base64Case{"TextFile", QString::fromLatin1(QByteArray("just some text\n").toBase64()), 500,
                   "Server error: PDF import failed: The file is not a valid PDF document."}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ClipImportTest, ABase64PDFWithMarkdownKeepsItBesideTheStoredFile)
{
    const Reply reply = clip(QJsonObject{{"type", "pdf"},
                                         {"url", "https://x.example/p.pdf"},
                                         {"title", "Paper: One"},
                                         {"pdfData", base64PDF("Base64 body")},
                                         {"markdown", "# Paper\n\nText"}});
    ASSERT_EQ(reply.status(), 200) << reply.raw.toStdString();
    const auto item = onlyItem();
    ASSERT_TRUE(item);
    // The colon becomes an underscore in the file name only; the item keeps "Paper: One".
    EXPECT_TRUE(attachmentColumn(*item, "file_name").toString().endsWith("_Paper_ One.pdf"));
    EXPECT_EQ(item->title, "Paper: One") << "the PDF has no title of its own: the clip's, not its file's or page's";
    EXPECT_TRUE(attachmentColumn(*item, "source_url").isNull()) << "a PDF clip keeps no address";
    const QString folder = QFileInfo(storedPath(*item)).absolutePath();
    // The Markdown is stored byte for byte beside the PDF. This holds for PDFs sent as Base64; the
    // downloaded one further down keeps no such file.
    EXPECT_EQ(readFile(folder + "/content.md"), "# Paper\n\nText");
    EXPECT_TRUE(temporaryEntries().isEmpty());
    EXPECT_EQ(serverLog.linesStartingWith("info: handlePDFSnapshot: url=https://x.example/p.pdf, pdfData=").size(), 1);
}

// --- Downloaded PDFs ---------------------------------------------------------------------

class DownloadClipTest : public ClipImportTest
{
protected:
    // Sends a PDF clip with empty pdfData, which makes the server fetch the address itself.
    // Cookies and title are left out of the request when they are not given. The path is joined to
    // the origin as text, so percent escapes reach the server unchanged.
    Reply download(const QString &path, std::optional<QString> cookies = std::nullopt,
                   std::optional<QString> title = std::nullopt)
    {
        QJsonObject body{{"type", "pdf"}, {"url", web.origin() + path}, {"pdfData", ""}};
        if (cookies)
            body.insert("cookies", *cookies);
        if (title)
            body.insert("title", *title);
        return clip(body);
    }
    ReplayServer web;
};

TEST_F(DownloadClipTest, SendsTheCookieExactlyAndNamesTheFileAfterTheAddress)
{
    web.enqueue(ReplayServer::Response::body(200, smallPDF("Downloaded"), "application/pdf"));
    const Reply reply = download("/files/paper%20one.PDF?sig=secret", QStringLiteral("session=a1; theme=dark"));
    ASSERT_EQ(reply.status(), 200) << reply.raw.toStdString();
    EXPECT_EQ(web.requests().value(0).header("Cookie"), "session=a1; theme=dark");
    const auto item = onlyItem();
    ASSERT_TRUE(item);
    // The name is the last part of the path with %20 decoded to a space. The capital suffix is
    // kept, and the query does not become part of the name.
    EXPECT_TRUE(attachmentColumn(*item, "file_name").toString().endsWith("_paper one.PDF"));
    // The query is logged as "?…" only. The %20 in the address is not taken for a placeholder,
    // because a single arg() call does not look again at the text it puts in.
    EXPECT_EQ(serverLog.linesStartingWith("info: handlePDFSnapshot: url=").value(0),
              QStringLiteral("info: handlePDFSnapshot: url=%1?…, pdfData=0 chars, cookies=yes")
                  .arg(web.origin() + "/files/paper%20one.PDF"));
    EXPECT_FALSE(serverLog.lines().join(u'\n').contains("secret")) << "signed-link tokens are not logged";
    EXPECT_TRUE(temporaryEntries().isEmpty());
}

TEST_F(DownloadClipTest, AViewAddressIsNamedAfterTheTitleAndMarkdownIsNotKept)
{
    web.enqueue(ReplayServer::Response::body(200, smallPDF("Viewed"), "application/pdf"));
    QJsonObject body{{"type", "pdf"}, {"url", web.url("/doc/view").toString()}, {"title", "A/B"}, {"markdown", "# M"}};
    ASSERT_EQ(clip(body).status(), 200);
    const auto item = onlyItem();
    // The last part of the path is "view", which is no PDF name, so the title is used, with its
    // slash replaced.
    EXPECT_TRUE(attachmentColumn(*item, "file_name").toString().endsWith("_A_B.pdf"));
    EXPECT_FALSE(web.requests().value(0).hasHeader("Cookie"));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(storedPath(*item)).absolutePath() + "/content.md"));
}

TEST_F(DownloadClipTest, AnErrorPageIsNotAPDF)
{
    web.enqueue(ReplayServer::Response::body(403, "<html>Forbidden</html>", "text/html"));
    // The error status is not what is reported. The body is examined, and an HTML page fails as
    // content that is no PDF.
    EXPECT_EQ(download("/p.pdf").message(), "Server error: Downloaded content is not a valid PDF");
    web.enqueue(ReplayServer::Response::body(200, "", "application/pdf"));
    // An empty body has a message of its own, although its content type says PDF.
    EXPECT_EQ(download("/p.pdf").message(), "Server error: PDF download returned empty data");
    EXPECT_TRUE(items().isEmpty());
    EXPECT_TRUE(temporaryEntries().isEmpty());
}

TEST_F(DownloadClipTest, ARedirectToAnotherHostLosesTheCookie)
{
    ReplayServer other;
    other.enqueue(ReplayServer::Response::body(200, smallPDF("Moved"), "application/pdf"));
    ReplayServer::Response moved = ReplayServer::Response::body(302, "", "text/plain");
    // The cookie was meant for the first server. The redirect is followed and the clip succeeds,
    // but the second request must go out without it.
    moved.headers.append({"Location", other.url("/moved.pdf").toEncoded()});
    web.enqueue(moved);
    ASSERT_EQ(download("/p.pdf", QStringLiteral("s=1")).status(), 200);
    EXPECT_EQ(web.requests().value(0).header("Cookie"), "s=1");
    ASSERT_EQ(other.requestCount(), 1);
    EXPECT_FALSE(other.requests().value(0).hasHeader("Cookie"));
}

TEST_F(DownloadClipTest, OnlyWebAddressesAreFetched)
{
    // A real PDF at a real path, so a refusal can only come from the kind of address and not from
    // a missing or unreadable file.
    const QString local = home.path() + "/secret.pdf";
    writeFile(local, smallPDF("Local"));
    for (const QString &address : {QUrl::fromLocalFile(local).toString(), QStringLiteral("qrc:/x.pdf"), QStringLiteral("")}) {
        const Reply reply = clip(QJsonObject{{"type", "pdf"}, {"url", address}});
        EXPECT_EQ(reply.message(), "Server error: Invalid PDF URL") << address.toStdString();
    }
    // The same file again, this time reached through a web address that passes the first check and
    // then redirects to it. The refusal therefore has to hold for each hop and not just for the
    // address in the clip.
    ReplayServer::Response toFile = ReplayServer::Response::body(302, "", "text/plain");
    toFile.headers.append({"Location", QUrl::fromLocalFile(local).toEncoded()});
    web.enqueue(toFile);
    EXPECT_TRUE(download("/p.pdf").message().startsWith("Server error: PDF download failed: "));
    EXPECT_TRUE(items().isEmpty());
}

TEST_F(DownloadClipTest, ADownloadPastThePayloadLimitFails)
{
    startServer(4096);
    // The body has 10004 bytes against a limit of 4096. It begins like a PDF, so the size is what
    // fails it.
    web.enqueue(ReplayServer::Response::body(200, "%PDF" + QByteArray(10000, ' '), "application/pdf"));
    EXPECT_EQ(download("/big.pdf").message(), "Server error: PDF download failed: The download is larger than 4096 bytes");
    EXPECT_TRUE(temporaryEntries().isEmpty());
}

TEST_F(DownloadClipTest, ACookieWithALineBreakIsNotSent)
{
    web.enqueue(ReplayServer::Response::body(200, smallPDF("Split"), "application/pdf"));
    // Written out as it stands, this value would end the Cookie line and start a header of its
    // own. The whole cookie is dropped, not just the part after the break, and the download goes
    // on without it.
    ASSERT_EQ(download("/p.pdf", QStringLiteral("a=1\r\nX-Injected: yes")).status(), 200);
    EXPECT_FALSE(web.requests().value(0).hasHeader("X-Injected"));
    EXPECT_FALSE(web.requests().value(0).hasHeader("Cookie"));
}

// --- Filing: collection and tags -----------------------------------------------------------

TEST_F(ClipImportTest, ADuplicateClipIsFiledAgainWithoutASecondMembership)
{
    const QString parent = addCollection(QStringLiteral("Parent"));
    const QString nested = addCollection(QStringLiteral("Nested"), parent);
    seeded();
    QJsonObject body{{"type", "pdf"}, {"url", "https://x.example/p.pdf"}, {"pdfData", base64PDF("Same")},
                     {"collectionId", nested}};
    ASSERT_EQ(clip(body).status(), 200);
    // The same bytes again: the import finds the existing item, so there is still one item and one
    // row for it in the collection.
    ASSERT_EQ(clip(body).status(), 200);
    EXPECT_EQ(items().size(), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM collection_items WHERE collection_id = ?"), {nested}), 1);
    // Ids are compared with their case. The lower-case form names no collection, so this is
    // logged, but the clip itself still succeeds.
    body.insert("collectionId", nested.toLower());
    ASSERT_EQ(clip(body).status(), 200);
    EXPECT_EQ(serverLog.linesStartingWith("error: Collection not found: " + nested.toLower()).size(), 1);
}

TEST_F(ClipImportTest, ExistingAndNewTagsAreAssigned)
{
    const QString ml = addOption(kTags, QStringLiteral("machine learning"), 4);
    const QString path = addOption(kTags, QStringLiteral("p/q"), 5);
    seeded();
    // A well-formed id that belongs to no option. It is logged and skipped, and the other tags are
    // still assigned.
    const QString unknown = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    QJsonObject body = htmlClip();
    // The id given twice must lead to one assignment; tagNamesOf() would list a second one.
    body.insert("tagOptionIds", QJsonArray{path, unknown, path});
    // Names are trimmed first, and blank ones are passed over without a log line. "Machine
    // learning" matches the existing tag despite its capital, but "AI" and "ai", both new in the
    // same clip, become two tags. Together with "x/y" that makes three new options.
    body.insert("newTags", QJsonArray{"  Machine learning  ", "", "   ", "AI", "ai", "x/y"});
    ASSERT_EQ(clip(body).status(), 200);
    const auto item = onlyItem();
    EXPECT_EQ(tagNamesOf(*item), (QStringList{"AI", "ai", "machine learning", "p/q", "x/y"}));
    EXPECT_EQ(serverLog.linesStartingWith("error: Tag option not found: " + unknown).size(), 1);
    EXPECT_EQ(serverLog.linesStartingWith("error: ").size(), 1) << serverLog.lines().join(u'\n').toStdString();
    const std::optional<PropertyDefinition> tags = store().tagsProperty();
    ASSERT_TRUE(tags);
    QStringList palette;
    for (const char *hex : VeskServer::tagColorPalette)
        palette << QString::fromLatin1(hex);
    // The seeded options hold positions 4 and 5, so the new ones must get 6, 7 and 8. The counter
    // relies on the options being listed in the order of their positions.
    qint64 position = 5;
    for (const PropertyOption &option : tags->options) {
        if (option.id.toString(QUuid::WithoutBraces).toUpper() == ml)
            EXPECT_EQ(option.colorHex, "FF0000") << "a matched tag keeps its colour";
        if (option.name == "AI" || option.name == "ai" || option.name == "x/y") {
            EXPECT_TRUE(palette.contains(option.colorHex));
            EXPECT_EQ(option.position, ++position);
        }
    }
    // Two seeded options and three new ones; neither the blanks nor the matched name added any.
    EXPECT_EQ(tags->options.size(), 5);
}

TEST_F(ClipImportTest, WithoutATagsPropertyTheClipStillSucceeds)
{
    exec(QStringLiteral("DELETE FROM properties WHERE id = ?"), {CatalogDatabase::uuidText(kTags)});
    seeded();
    QJsonObject body = htmlClip();
    body.insert("tagOptionIds", QJsonArray{"X"});
    body.insert("newTags", QJsonArray{"y"});
    ASSERT_EQ(clip(body).status(), 200);
    // One line for the ids and one for the new names: each list looks for the property by itself.
    EXPECT_EQ(serverLog.linesStartingWith("error: Tags property not found").size(), 2);
    // A clip that names no tags must not look for the property at all, so it logs no error. The
    // log is cleared before it, or the lines of the first clip would be counted.
    QJsonObject plain = htmlClip(QStringLiteral("Second"));
    plain.insert("html", "<p>other</p>");
    serverLog.clear();
    ASSERT_EQ(clip(plain).status(), 200);
    EXPECT_TRUE(serverLog.linesStartingWith("error: ").isEmpty());
}

// --- Concurrency and lifetime --------------------------------------------------------------

TEST_F(ClipImportTest, TwoClipsAtOnceAreBothAnswered)
{
    // Raw sockets, because clip() waits for its reply and two such calls would run one after the
    // other.
    QTcpSocket first;
    QTcpSocket second;
    first.connectToHost(QHostAddress::LocalHost, server->serverPort());
    second.connectToHost(QHostAddress::LocalHost, server->serverPort());
    ASSERT_TRUE(first.waitForConnected(3000) && second.waitForConnected(3000));
    QJsonObject a = htmlClip(QStringLiteral("One"));
    QJsonObject b = htmlClip(QStringLiteral("Two"));
    // Different content, so that the two clips cannot be taken for the same page.
    b.insert("html", "<p>two</p>");
    first.write(clipRequest(a));
    second.write(clipRequest(b));
    QByteArray one;
    QByteArray two;
    // Both requests are written before events are processed here. The loop collects the replies as
    // they come and ends when the server has closed both connections.
    ASSERT_TRUE(waitUntil([&] {
        one += first.readAll();
        two += second.readAll();
        return first.state() == QAbstractSocket::UnconnectedState && second.state() == QAbstractSocket::UnconnectedState;
    }));
    // Bytes that are still buffered when a connection closes can be read afterwards.
    one += first.readAll();
    two += second.readAll();
    EXPECT_TRUE(one.endsWith(R"({"status":"ok"})"));
    EXPECT_TRUE(two.endsWith(R"({"status":"ok"})"));
    EXPECT_EQ(items().size(), 2);
}

TEST_F(ClipImportTest, AServerGoneBeforeTheImportLeavesNoTemporaryFileAndClosesTheConnection)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, server->serverPort());
    ASSERT_TRUE(socket.waitForConnected(3000));
    socket.write(clipRequest(htmlClip()));
    // Pushes the request out with a blocking call. waitUntil() would run the event loop and with
    // it the queued import.
    ASSERT_TRUE(socket.waitForBytesWritten(3000));
    // The pool writes the file and queues the import on this thread, which
    // does not run its event loop here.
    QElapsedTimer timer;
    timer.start();
    // Sleeps between looks and processes no events, for the same reason: the import would run and
    // take the file away. The time limit ends the wait if no file appears.
    while (temporaryEntries().isEmpty() && timer.elapsed() < 5000)
        QThread::msleep(5);
    ASSERT_EQ(temporaryEntries().size(), 1);
    // The waiting clip is this user's alone, in a folder of its own.
    const QFileInfo waiting(QDir(tmp()).filePath(temporaryEntries().first()));
    // Masks out the rights that are allowed, so anything left over is a failure; a file with mode
    // 0644 would leave the read bits of group and others. Both the Owner and the User flags are
    // listed because Qt reports the owner's rights and the current user's separately.
    EXPECT_EQ(waiting.permissions() & ~(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser),
              QFileDevice::Permissions()) << "only the owner may read or write it";
    // Only the bits of group and others are tested here, since the owner needs the execute bit to
    // enter the folder.
    EXPECT_EQ(QFileInfo(waiting.path()).permissions()
                  & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                     | QFileDevice::WriteOther | QFileDevice::ExeOther),
              QFileDevice::Permissions());
    EXPECT_NE(waiting.path(), QDir(tmp()).absolutePath());
    // Destroys the server while the import is still queued. The import can no longer clean up
    // after itself, so the file has to go with the server.
    server.reset();
    EXPECT_TRUE(temporaryEntries().isEmpty());
    // The event loop runs again from here, so a queued import that had survived the server would
    // get its chance now. The client sees the connection close without one byte of reply, and the
    // library stays empty.
    EXPECT_TRUE(waitUntil([&] { return socket.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_TRUE(socket.readAll().isEmpty());
    EXPECT_TRUE(items().isEmpty());
}

} // namespace clip_import_test
