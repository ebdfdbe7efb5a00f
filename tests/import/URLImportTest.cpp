/*
 * Checks how a web address becomes a library item, from the small text helpers up to whole imports
 * against a scripted local HTTP server. The helper tests call free functions on fixed inputs. The
 * import tests share a fixture: they enqueue the server's answers in the order the import will ask
 * for them, usually a HEAD and then a GET, run the import coroutine to its end and inspect the
 * item, the stored files, the catalogue and the request log. Since answers are matched to requests
 * by order alone, a changed number of requests shifts the answers that follow.
 */
#include "PipelineTestSupport.h"

#include "../platform/pdf/TestPDFBuilder.h"

#include "library/catalog/CatalogDatabase.h"
#include "platform/db/FaultInjector.h"

#include "support/ReplayServer.h"

#include <QCoro/QCoroTask>

#include <QFileInfo>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>
#include "support/QtWaits.h"
#include "support/Golden.h"

namespace url_import_test {

using namespace vesk;
using namespace vesk::test;
using namespace pipeline_test_support;
using Response = ReplayServer::Response;

// Without a title the PDF has none of its own, and the import then takes the text drawn here as
// the item's title.
QByteArray onePagePDF(const QString &text, std::optional<QString> title = {})
{
    vesk::pdf::test::TestPDF spec;
    spec.pages.push_back(vesk::pdf::test::TestPage{.texts = {vesk::pdf::test::TestText{QPointF(72, 700), text}}});
    spec.title = std::move(title);
    return vesk::pdf::test::buildPDF(spec);
}

// An answer without a body, meant for the HEAD's place in the queue. Nothing ties it to that
// method: it goes to whichever request comes next.
Response headOf(QByteArray contentType, int status = 200)
{
    return Response::body(status, QByteArray(), std::move(contentType));
}

// Takes and returns the response by value, so it can wrap another maker inside an enqueue call.
// The header is appended and those already there stay.
Response withHeader(Response response, QByteArray name, QByteArray value)
{
    response.headers.append({std::move(name), std::move(value)});
    return response;
}

// The target is written out in full, with host and port, so a redirect may also lead from one test
// server to another, as the https test needs.
Response redirectTo(const QUrl &target)
{
    Response response;
    response.status = 302;
    response.chunked = false;
    response.headers = {{"Location", target.toString(QUrl::FullyEncoded).toUtf8()}};
    return response;
}

// What one import came to. At most one member is filled; an import that returns no item and throws
// nothing leaves all three empty, so a test has to assert the member it expects and cannot infer
// it from the others.
struct Outcome
{
    std::optional<LibraryItem> item;
    std::optional<URLImportError> error;
    // Text of an exception of another type. Tests stream it into their assertions, so an
    // unexpected failure explains itself.
    QString otherError;
};

class URLImportTest : public PipelineFixture
{
protected:
    void SetUp() override
    {
        // Has to come first, because it creates the service that receives the settings below.
        PipelineFixture::SetUp();
        URLImportSettings settings;
        // With these limits an unanswered request holds a test up for three seconds at most; the
        // timeout test sets shorter ones.
        settings.headTimeout = std::chrono::milliseconds(3000);
        settings.getTimeout = std::chrono::milliseconds(3000);
        settings.downloadTimeout = std::chrono::milliseconds(3000);
        service->setURLImportSettings(settings);
    }
    void TearDown() override
    {
        // Whatever happened, no import leaves anything in the temporary folder.
        EXPECT_EQ(temporaryEntries(), QStringList());
        // Follows the check above because it destroys the service: the check sees what the import
        // itself left, before destructors could tidy up.
        PipelineFixture::TearDown();
    }

    // Caught inside a coroutine: QCoro::waitFor never returns from a task
    // that throws.
    static QCoro::Task<Outcome> capture(QCoro::Task<std::optional<LibraryItem>> task)
    {
        Outcome outcome;
        try {
            // The task was taken by value, so it lives in this coroutine's frame for as long as
            // the await is suspended.
            outcome.item = co_await task;
        } catch (const URLImportError &e) {
            // Comes before the handler for std::exception so that the error keeps its kind and is
            // not reduced to text.
            outcome.error = e;
        } catch (const std::exception &e) {
            outcome.otherError = QString::fromUtf8(e.what());
        }
        co_return outcome;
    }
    // Blocks until the import has finished while running an event loop, which is what lets servers
    // living in this same thread, such as the TLS one below, accept and answer.
    Outcome run(const QUrl &address, URLImportProgress progress = {})
    {
        return QCoro::waitFor(capture(service->importURL(address, std::move(progress))));
    }
    // Not wrapped in capture: use it only for a probe that is expected to succeed, since a
    // throwing task would leave waitFor hanging.
    RemoteInfo probe(const QUrl &address)
    {
        return QCoro::waitFor(service->fetchRemoteInfo(address));
    }
    // Looks at the whole catalogue and the whole storage folder, so it fits only a test that has
    // not imported an item yet. Tests with an earlier success compare the count with 1 instead.
    void expectNothingImported()
    {
        EXPECT_EQ(itemCount(), 0);
        EXPECT_EQ(storageEntries(), QStringList());
    }
    // The text version lies beside the stored file, in the same folder, under a fixed name.
    [[nodiscard]] QString markdownOf(const LibraryItem &item)
    {
        return QString::fromUtf8(readFile(QFileInfo(storedPath(item)).absolutePath() + QStringLiteral("/content.md")));
    }

    // Made anew for each test along with the fixture, so the queue of answers and the request log
    // start out empty.
    ReplayServer server;
};

// --- Helpers ---------------------------------------------------------------------

TEST(URLImportErrorTest, EveryCaseHasItsText)
{
    using Kind = URLImportError::Kind;
    EXPECT_EQ(URLImportError(Kind::downloadFailed, "HTTP 404").userMessage(), "Download failed: HTTP 404");
    // The detail is passed on as it came, line break included. The archiver's error output reaches
    // the user by this same path, as a later test shows.
    EXPECT_EQ(URLImportError(Kind::archiverFailed, "boom\n").userMessage(), "Web page failed: boom\n");
    EXPECT_EQ(URLImportError(Kind::invalidURL).userMessage(), "Invalid URL");
    EXPECT_EQ(URLImportError(Kind::invalidPDFDownload).userMessage(), "Downloaded content is not a valid PDF");
    EXPECT_EQ(URLImportError(Kind::importFailed).userMessage(), "Import failed");
    const QString hint = URLImportError(Kind::archiverUnavailable).userMessage();
    // Only fragments are compared, so the rest of the hint can be reworded without touching the
    // test.
    EXPECT_TRUE(hint.startsWith("monolith is not installed.")) << hint.toStdString();
    EXPECT_TRUE(hint.contains("cargo install monolith")) << "a Linux way to install it";
    EXPECT_FALSE(hint.contains("brew"));
    // The browser name is held in a golden file too, so changing the constant means changing that
    // file deliberately.
    test::expectGolden(QStringLiteral("import/golden/browser-user-agent.txt"), QString::fromLatin1(kBrowserUserAgent));
}

// The title comes back as written apart from the white space around it: &amp; is not decoded and
// the <b> tags inside stay. The element's name matches in either case and may carry attributes. A
// blank title counts as no title, so callers can move on to another source.
TEST(ExtractHTMLTitleTest, FirstTitleElementTrimmedWithTagsRemoved)
{
    EXPECT_EQ(extractHTMLTitle("<html><TITLE lang=\"en\">\n  A &amp; B \n</TITLE></html>"), "A &amp; B");
    EXPECT_EQ(extractHTMLTitle("<title>One</title><title>Two</title>"), "One");
    EXPECT_EQ(extractHTMLTitle("<title>a <b>bold</b> word</title>"), "a <b>bold</b> word");
    EXPECT_EQ(extractHTMLTitle("<title>  </title>"), std::nullopt);
    EXPECT_EQ(extractHTMLTitle("<p>no title</p>"), std::nullopt);
}

struct SanitizeCase
{
    // As in the other case tables here, this becomes the end of the test's name: unique, and only
    // letters, digits and underscores.
    const char *name;
    QString input;
    QString expected;
};

class SanitizeFileNameTest : public ::testing::TestWithParam<SanitizeCase>
{
};

TEST_P(SanitizeFileNameTest, GivesASafeName)
{
    EXPECT_EQ(sanitizeFileName(GetParam().input), GetParam().expected);
}

// Replacement comes before trimming. In " \n\t " the line break and the tab turn into "-" first
// and survive as "--", while the outer spaces go; the first case holds only spaces, one of them
// the wide U+3000, so nothing is left and "Untitled" steps in. Neighbouring separators are not
// merged: ten give ten hyphens. The last case shows a limit of 180 characters even where the bytes
// would fit.
INSTANTIATE_TEST_SUITE_P(
    Cases, SanitizeFileNameTest,
    ::testing::Values(SanitizeCase{"WhiteSpaceOnly", QStringLiteral("  \u3000 "), "Untitled"},
                      SanitizeCase{"TabAndLineBreakAreSeparators", " \n\t ", "--"},
                      SanitizeCase{"EverySeparator", "/\\?%*|\"<>:", "----------"},
                      SanitizeCase{"LineBreaksAndControls", QStringLiteral("a\nb\u0001c\u2028d"), "a-b-c-d"},
                      SanitizeCase{"Trimmed", "  Paper: a/b  ", "Paper- a-b"},
                      SanitizeCase{"ParentFolder", "..", "Untitled"},
                      SanitizeCase{"Long", QString(200, u'x'), QString(180, u'x')}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(SanitizeFileNameLimitsTest, ALongJapaneseTitleFitsAFileNameCutBetweenCharacters)
{
    // 200 characters of three bytes each: 600 bytes, more than a name holds.
    QString title;
    // Runs through U+3042 to U+3091, all of which take three bytes in UTF-8.
    for (int i = 0; i < 200; ++i)
        title += QChar(0x3042 + (i % 80));
    // The second argument reserves bytes for what the caller will append: 255 - 4 leaves 251, and
    // 251 / 3 gives 83 whole characters, or 249 bytes.
    const QString name = sanitizeFileName(title, 4); // room for ".pdf"
    EXPECT_LE(name.toUtf8().size(), 251);
    // A remainder would mean that a character had been cut in the middle of its three bytes.
    EXPECT_EQ(name.toUtf8().size() % 3, 0);
    EXPECT_TRUE(title.startsWith(name));
    EXPECT_EQ(name.size(), 83) << "the most whole characters that fit";

    // A letter with a combining mark is one character: never split.
    const QString combined = QString(QStringLiteral("e\u0301")).repeated(100);
    // Each pair is two UTF-16 units and three bytes, so 100 pairs make 300 bytes and at most 85
    // pairs fit into 255. An odd number of units would mean that an accent had been parted from
    // its letter.
    const QString cut = sanitizeFileName(combined, 0);
    EXPECT_EQ(cut.size() % 2, 0);
    EXPECT_LE(cut.toUtf8().size(), 255);
}

struct DispositionCase
{
    const char *name;
    QByteArray header;
    // No value means that the header offers no usable name, which includes an empty one.
    std::optional<QString> expected;
};

class ContentDispositionTest : public ::testing::TestWithParam<DispositionCase>
{
};

TEST_P(ContentDispositionTest, ReadsTheSuggestedName)
{
    EXPECT_EQ(contentDispositionFileName(GetParam().header), GetParam().expected);
}

// In "Extended" the filename* form wins over the plain one, although it comes later in the header.
// Its bytes are percent-decoded and read as UTF-8: E8 AB 96 gives U+8AD6 and E6 96 87 gives
// U+6587. An empty quoted name is reported like a missing one.
INSTANTIATE_TEST_SUITE_P(
    Cases, ContentDispositionTest,
    ::testing::Values(DispositionCase{"Quoted", "attachment; filename=\"paper one.pdf\"", "paper one.pdf"},
                      DispositionCase{"Token", "attachment; filename=paper.pdf", "paper.pdf"},
                      DispositionCase{"Extended", "attachment; filename=\"x.pdf\"; filename*=UTF-8''%E8%AB%96%E6%96%87.pdf",
                                      QStringLiteral("\u8AD6\u6587.pdf")},
                      DispositionCase{"EscapedQuote", "inline; filename=\"a\\\"b.pdf\"", "a\"b.pdf"},
                      DispositionCase{"None", "inline", std::nullopt},
                      DispositionCase{"Empty", "attachment; filename=\"\"", std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

struct DownloadNameCase
{
    const char *name;
    QString address;
    // The name the server proposes; like the title below, it may be absent.
    std::optional<QString> suggested;
    std::optional<QString> title;
    QString expected;
};

class DownloadFileNameTest : public ::testing::TestWithParam<DownloadNameCase>
{
};

TEST_P(DownloadFileNameTest, PicksAndCleansTheName)
{
    const DownloadNameCase &c = GetParam();
    // The wanted extension is "pdf" in all these cases, given without its dot.
    EXPECT_EQ(downloadFileName(QUrl(c.address), c.suggested, c.title, QStringLiteral("pdf")), c.expected);
}

// The cases fix the order of the sources: the suggestion, then a last path component that already
// has the extension, then the title, then that component with its extension exchanged, then
// "download". So "my paper.PDF" beats the title "T", but "view" loses to "A: B". The extension of
// a path component matches in either case, that of a suggestion only in lower case, hence
// "PAPER.PDF.pdf". A suggestion of ".." is dropped and the next source is asked.
INSTANTIATE_TEST_SUITE_P(
    Cases, DownloadFileNameTest,
    ::testing::Values(
        DownloadNameCase{"Suggested", "https://h/x", "paper.pdf", "T", "paper.pdf"},
        DownloadNameCase{"SuggestedGetsExtension", "https://h/x", "paper", std::nullopt, "paper.pdf"},
        DownloadNameCase{"UpperCaseSuggestionGetsASecond", "https://h/x", "PAPER.PDF", std::nullopt, "PAPER.PDF.pdf"},
        DownloadNameCase{"SuggestionNamesNoFolder", "https://h/x", "../x.pdf", std::nullopt, "x.pdf"},
        DownloadNameCase{"SuggestionOfDotsOnly", "https://h/doc.pdf", "..", std::nullopt, "doc.pdf"},
        DownloadNameCase{"PathComponentDecoded", "https://h/a/my%20paper.PDF", std::nullopt, "T", "my paper.PDF"},
        DownloadNameCase{"Title", "https://h/view?id=3", std::nullopt, "A: B", "A- B.pdf"},
        DownloadNameCase{"ComponentWithoutExtension", "https://h/files/report.html", std::nullopt, std::nullopt,
                         "report.pdf"},
        DownloadNameCase{"Download", "https://h/", std::nullopt, std::nullopt, "download.pdf"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(DownloadFileNameLimitsTest, ALongSuggestionKeepsItsExtension)
{
    // The limit of 180 characters covers the extension too: the stem is cut to 176 and ".pdf"
    // fills the remaining four.
    const QString name = downloadFileName(QUrl("https://h/x"), QString(300, u'n') + ".pdf", std::nullopt, "pdf");
    EXPECT_EQ(name, QString(176, u'n') + ".pdf");
}

TEST(LooksLikePDFTest, ByExtensionOrContentType)
{
    // Either sign is enough. The extension and the content type are compared without regard to
    // case, parameters after the semicolon are ignored, and only the last extension counts, so
    // "a.pdf.html" is not a PDF.
    EXPECT_TRUE(looksLikePDF(QUrl("https://h/a.PDF"), std::nullopt));
    EXPECT_TRUE(looksLikePDF(QUrl("https://h/a"), QStringLiteral("Application/PDF; charset=binary")));
    EXPECT_FALSE(looksLikePDF(QUrl("https://h/a.pdf.html"), QStringLiteral("text/html")));
    EXPECT_FALSE(looksLikePDF(QUrl("https://h/a"), std::nullopt));
}

struct CharsetCase
{
    const char *name;
    QByteArray bytes;
    std::optional<QString> contentType;
    QString expected;
    // True when the page's own bytes, by a meta element or a byte order mark, name the charset
    // that was used. The import depends on this to decide whether a page can be stored unchanged.
    bool declaredByPage;
};

class DecodeHTMLPageTest : public ::testing::TestWithParam<CharsetCase>
{
};

TEST_P(DecodeHTMLPageTest, ByTheDeclaredCharsetElseUTF8ElseLatin1)
{
    // Starts as the opposite of the expected answer, so a decoder that leaves the flag untouched
    // fails the check.
    bool declared = !GetParam().declaredByPage;
    EXPECT_EQ(decodeHTMLPage(GetParam().bytes, GetParam().contentType, &declared), GetParam().expected);
    EXPECT_EQ(declared, GetParam().declaredByPage);
}

// A byte order mark beats the header, and the header beats the meta element. The page counts as
// declaring its charset only if its own declaration agrees with the one used: a utf-8 meta under a
// latin1 header gives false, an ISO-8859-1 meta under it gives true. An unknown charset name is
// treated like none. Then UTF-8 is tried, and a lone E9 byte, which is not valid UTF-8, falls
// through to Latin-1.
INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeHTMLPageTest,
    ::testing::Values(
        CharsetCase{"HeaderLatin1", "caf\xE9", QStringLiteral("text/html; charset=ISO-8859-1"), QStringLiteral("caf\u00E9"),
                    false},
        CharsetCase{"MetaShiftJIS", "<meta charset=\"Shift_JIS\">\x93\xFA\x96\x7B", std::nullopt,
                    QStringLiteral("<meta charset=\"Shift_JIS\">\u65E5\u672C"), true},
        CharsetCase{"HttpEquiv", "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\">\x93q\x94",
                    std::nullopt,
                    QStringLiteral("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\">\u201Cq\u201D"),
                    true},
        CharsetCase{"HeaderBeatsMeta", "<meta charset=\"utf-8\">caf\xE9", QStringLiteral("text/html; charset=latin1"),
                    QStringLiteral("<meta charset=\"utf-8\">caf\u00E9"), false},
        CharsetCase{"HeaderAgreesWithMeta", "<meta charset=\"ISO-8859-1\">caf\xE9", QStringLiteral("text/html; charset=latin1"),
                    QStringLiteral("<meta charset=\"ISO-8859-1\">caf\u00E9"), true},
        CharsetCase{"BadNameFallsBackToUTF8", "caf\xC3\xA9", QStringLiteral("text/html; charset=no-such-charset"),
                    QStringLiteral("caf\u00E9"), false},
        CharsetCase{"NoneAndNotUTF8IsLatin1", "caf\xE9", std::nullopt, QStringLiteral("caf\u00E9"), false},
        CharsetCase{"ByteOrderMark", "\xEF\xBB\xBF\xE6\x97\xA5", QStringLiteral("text/html; charset=ISO-8859-1"),
                    QStringLiteral("\u65E5"), true}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(PlainMarkdownTest, OneParagraphPerLineApartByAnEmptyLine)
{
    const QByteArray page = "<html><head><style>p{}</style><script>var x;</script></head><body>"
                            "<h1> Heading </h1><p>First paragraph.</p>\n\n<div>  Second <b>bold</b> one. </div>"
                            "<ul><li>item</li></ul></body></html>";
    // Style and script text is left out, inline tags do not break a line, and the white space
    // around and between blocks shrinks to one empty line.
    EXPECT_EQ(plainMarkdownFromHTML(page), "Heading\n\nFirst paragraph.\n\nSecond bold one.\n\nitem");
}

// --- The import -------------------------------------------------------------------

TEST_F(URLImportTest, OnlyWebAddressesAreFetched)
{
    // Passing takes both an http or https scheme and a host: "example.org/a" has no scheme, and
    // "http:no-host" has the scheme but no host.
    for (const QString &address : {QStringLiteral("ftp://127.0.0.1/a.pdf"), QStringLiteral("example.org/a"),
                                   QStringLiteral("file:///etc/passwd"), QStringLiteral("javascript:alert(1)"),
                                   QStringLiteral("http:no-host")}) {
        const Outcome outcome = run(QUrl(address));
        ASSERT_TRUE(outcome.error) << address.toStdString();
        EXPECT_EQ(outcome.error->kind(), URLImportError::Kind::invalidURL) << address.toStdString();
    }
    EXPECT_EQ(server.requestCount(), 0);
    expectNothingImported();
}

TEST_F(URLImportTest, APageIsSavedWithItsTitleAndVisibleTextAndReusedByAddress)
{
    const QByteArray page = "<html><head><title>A Page</title>"
                            "<meta name=\"author\" content=\"Ada Lovelace\">"
                            "<meta content=\"About engines\" property=\"og:description\">"
                            "<meta property=\"og:image\" content=\"/img/cover.png\"></head>"
                            "<body><p>First paragraph.</p><p>Second paragraph.</p></body></html>";
    // Two pairs of answers: the first for the separate probe, the second for the import, which
    // probes again by itself.
    server.enqueue(headOf("text/html"));
    server.enqueue(Response::body(200, page, "text/html; charset=utf-8"));
    server.enqueue(headOf("text/html"));
    server.enqueue(Response::body(200, page, "text/html; charset=utf-8"));
    const QUrl address = server.url("/articles/engine");

    const RemoteInfo info = probe(address);
    EXPECT_EQ(info.title, "A Page");
    EXPECT_EQ(info.author, "Ada Lovelace");
    EXPECT_EQ(info.description, "About engines");
    // The page gives only a path; it is resolved against the page's own address.
    EXPECT_EQ(info.thumbnailURL, server.url("/img/cover.png"));

    const Outcome first = run(address);
    ASSERT_TRUE(first.item) << first.otherError.toStdString();
    EXPECT_EQ(first.item->title, "A Page");
    EXPECT_EQ(attachmentColumn(*first.item, "source_url").toString(), address.toString(QUrl::FullyEncoded));
    EXPECT_EQ(attachmentColumn(*first.item, "content_type").toString(), "html");
    EXPECT_EQ(QFileInfo(storedPath(*first.item)).fileName(), "A Page.html");
    EXPECT_EQ(readFile(storedPath(*first.item)), page) << "without monolith the probe's page is saved";
    // The page's title becomes the first line of the text, ahead of the body's paragraphs.
    EXPECT_EQ(markdownOf(*first.item), "A Page\n\nFirst paragraph.\n\nSecond paragraph.");
    const int requests = server.requestCount();
    EXPECT_EQ(requests, 4);
    // Requests 0 and 1 belong to the probe, so the import's own begin at 2.
    EXPECT_EQ(server.requests().at(2).method, "HEAD");
    EXPECT_EQ(server.requests().at(3).header("User-Agent"), QByteArray(kBrowserUserAgent));

    // No answers are queued for this run, so it can succeed only through the item already stored
    // for the address.
    const Outcome second = run(address);
    ASSERT_TRUE(second.item);
    EXPECT_EQ(second.item->id, first.item->id);
    EXPECT_EQ(server.requestCount(), requests) << "reused by address without a request";
    EXPECT_EQ(itemCount(), 1);
}

TEST_F(URLImportTest, APDFIsDownloadedUnderItsPlainName)
{
    const QByteArray pdf = onePagePDF("Downloaded text");
    server.enqueue(headOf("application/pdf"));
    // The address ends in "get" with a query, so the expected file name can only have come from
    // this header.
    server.enqueue(withHeader(Response::body(200, pdf, "application/pdf"), "Content-Disposition",
                              "attachment; filename=\"Survey of Engines.pdf\""));
    const Outcome outcome = run(server.url("/get?id=7"));
    ASSERT_TRUE(outcome.item) << outcome.otherError.toStdString();
    EXPECT_EQ(attachmentColumn(*outcome.item, "file_name").toString(), "Survey of Engines.pdf");
    // A PDF without a title of its own is titled by what its first page shows.
    EXPECT_EQ(outcome.item->title, "Downloaded text");
    EXPECT_EQ(attachmentColumn(*outcome.item, "page_count").toInt(), 1);
    EXPECT_EQ(readFile(storedPath(*outcome.item)), pdf);
    // The HEAD's content type settles the matter, so the GET is already the download and no page
    // probe comes before it.
    ASSERT_EQ(server.requestCount(), 2) << "a PDF the HEAD shows is fetched once";
    EXPECT_EQ(server.requests().at(0).method, "HEAD");
    EXPECT_EQ(server.requests().at(1).method, "GET");
}

TEST_F(URLImportTest, AServerRefusingHEADStillGivesAPDFByItsGET)
{
    const QByteArray pdf = onePagePDF("Refused head");
    // The refused HEAD says nothing about the type and the address has no extension. The first
    // GET, made as a page probe, reveals the PDF and the second downloads it: three requests,
    // where a working HEAD needs two.
    server.enqueue(headOf("text/plain", 405));
    server.enqueue(Response::body(200, pdf, "application/pdf"));
    server.enqueue(Response::body(200, pdf, "application/pdf"));
    const Outcome outcome = run(server.url("/paper"));
    ASSERT_TRUE(outcome.item) << outcome.otherError.toStdString();
    EXPECT_EQ(attachmentColumn(*outcome.item, "content_type").toString(), "pdf");
    EXPECT_EQ(attachmentColumn(*outcome.item, "file_name").toString(), "paper.pdf");
    EXPECT_EQ(server.requestCount(), 3);
}

struct RefusedInsertCase
{
    const char *name;
    QByteArray contentType;
    QByteArray page; // empty: a PDF made by the test
};

// Adds the parameter through WithParamInterface because the fixture already derives from
// testing::Test; TestWithParam would bring in that base a second time.
class URLImportRefusedInsertTest : public URLImportTest, public ::testing::WithParamInterface<RefusedInsertCase>
{
};

TEST_P(URLImportRefusedInsertTest, LeavesNoFolderAndNoTemporaryFileWhenTheErrorArrives)
{
    // The catalogue refuses one statement after another until the insert
    // itself is refused: an import failure, with no row, no staged folder
    // or lock and no temporary file by the time the error is delivered.
    const RefusedInsertCase &c = GetParam();
    bool refused = false;
    // An import can survive some refused statements and still yield an item; the loop then moves
    // the fault one statement further. If none of the 16 positions makes an import fail, the final
    // check reports it.
    for (int n = 1; n <= 16 && !refused; ++n) {
        // Taken afresh in each round, because earlier rounds may have left an item and its folder
        // behind.
        const qint64 itemsBefore = itemCount();
        const QStringList entriesBefore = storageEntries();
        ReplayServer site; // its own script, whether or not the import asks
        site.enqueue(headOf(c.contentType));
        site.enqueue(Response::body(200, c.page.isEmpty() ? onePagePDF("Refused insert") : c.page, c.contentType));
        // Armed after the test's own queries and cleared before the next ones, so that they
        // neither use up the count nor get refused themselves.
        db::FaultInjector::failNthStatement(n, "library.sqlite");
        // A new path per round: an address that was already imported would be answered from the
        // catalogue, without an insert to refuse.
        const Outcome outcome = run(site.url(QStringLiteral("/refused/%1").arg(n)));
        db::FaultInjector::clear();
        if (outcome.item) {
            // Its background statements would otherwise take the next
            // import's Nth.
            const QString id = CatalogDatabase::uuidText(outcome.item->id);
            QTRY_VERIFY_WITH_TIMEOUT(backgroundDone.contains(id), 20000);
            continue;
        }
        ASSERT_TRUE(outcome.error) << n << " " << outcome.otherError.toStdString();
        EXPECT_EQ(outcome.error->kind(), URLImportError::Kind::importFailed) << n;
        refused = true;
        EXPECT_EQ(itemCount(), itemsBefore) << n;
        EXPECT_EQ(storageEntries(), entriesBefore) << n;
        // Checked here as well as in TearDown, since the promise is about the moment the error
        // arrives and not about some later clean-up.
        EXPECT_EQ(temporaryEntries(), QStringList()) << n;
    }
    EXPECT_TRUE(refused);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, URLImportRefusedInsertTest,
    ::testing::Values(RefusedInsertCase{"PDF", "application/pdf", {}},
                      RefusedInsertCase{"Page", "text/html; charset=utf-8",
                                        "<html><head><title>Refused</title></head><body><p>Text.</p></body></html>"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(URLImportTest, HTMLServedAtAPDFAddressIsRefused)
{
    // The address says PDF while both answers say HTML. The address decides the route, and the
    // body then fails as a PDF instead of being saved as a web page.
    server.enqueue(headOf("text/html"));
    server.enqueue(Response::body(200, "<html><body>Sign in first</body></html>", "text/html"));
    const Outcome outcome = run(server.url("/paper.pdf"));
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->kind(), URLImportError::Kind::invalidPDFDownload);
    expectNothingImported();
}

struct HttpErrorCase
{
    const char *name;
    QString path;
    // Answers in the order of the requests, the HEAD's first.
    QList<Response> script;
    QString expected;
};

class URLImportHttpErrorTest : public URLImportTest, public ::testing::WithParamInterface<HttpErrorCase>
{
};

TEST_P(URLImportHttpErrorTest, AnErrorStatusIsAFailedDownloadAndSavesNothing)
{
    for (const Response &response : GetParam().script)
        server.enqueue(response);
    const Outcome outcome = run(server.url(GetParam().path));
    ASSERT_TRUE(outcome.error) << outcome.otherError.toStdString();
    EXPECT_EQ(outcome.error->kind(), URLImportError::Kind::downloadFailed);
    EXPECT_EQ(outcome.error->userMessage(), GetParam().expected);
    expectNothingImported();
}

// The status that counts is the GET's: a HEAD of 404 does not end the import, and a HEAD of 200
// does not hide a later 500. A body that begins with %PDF is refused all the same when its status
// is an error.
INSTANTIATE_TEST_SUITE_P(
    Cases, URLImportHttpErrorTest,
    ::testing::Values(
        HttpErrorCase{"PageNotFound", "/missing", {headOf("text/html", 404), Response::body(404, "<h1>Not Found</h1>", "text/html")},
                      "Download failed: HTTP 404"},
        HttpErrorCase{"PageServerError", "/broken", {headOf("text/html"), Response::body(500, "<h1>Oops</h1>", "text/html")},
                      "Download failed: HTTP 500"},
        HttpErrorCase{"PDFNotFound", "/gone.pdf", {headOf("text/html", 404), Response::body(404, "%PDF-1.7 fake", "application/pdf")},
                      "Download failed: HTTP 404"},
        HttpErrorCase{"PDFServerError", "/x", {headOf("application/pdf"), Response::body(503, "%PDF busy", "application/pdf")},
                      "Download failed: HTTP 503"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(URLImportTest, RedirectsAreFollowedAndALoopEnds)
{
    const QByteArray pdf = onePagePDF("Moved");
    // The HEAD and the GET both start from "/old" and follow the redirect on their own, so it has
    // to be queued twice.
    server.enqueue(redirectTo(server.url("/final.pdf")));
    server.enqueue(headOf("application/pdf"));
    server.enqueue(redirectTo(server.url("/final.pdf")));
    server.enqueue(Response::body(200, pdf, "application/pdf"));
    const Outcome moved = run(server.url("/old"));
    ASSERT_TRUE(moved.item) << moved.otherError.toStdString();
    // Named after the address that was asked for, not after "/final.pdf" where the redirect ended.
    EXPECT_EQ(attachmentColumn(*moved.item, "file_name").toString(), "old.pdf");

    for (int i = 0; i < 30; ++i)
        server.enqueue(redirectTo(server.url("/loop.pdf")));
    const int before = server.requestCount();
    const Outcome loop = run(server.url("/loop.pdf"));
    ASSERT_TRUE(loop.error) << loop.otherError.toStdString();
    EXPECT_EQ(loop.error->kind(), URLImportError::Kind::downloadFailed);
    // Ended by the redirect limit, long before the script runs out (Qt may
    // send a request again when its connection closes, so the count is not
    // exact).
    EXPECT_NE(loop.error->userMessage(), "Download failed: HTTP 500");
    EXPECT_LT(server.requestCount() - before, 30);
    // The one item is from the first half of the test; the loop added none.
    EXPECT_EQ(itemCount(), 1);
}

// An https server on 127.0.0.1 whose every answer is a redirect to `target`,
// with a certificate made for the test and trusted by this process.
class RedirectingTLSServer final
{
public:
    // Each early return leaves m_listening false, so ready() tells the caller that no server could
    // be set up here. A successful run changes the default TLS configuration of the whole process
    // until the destructor restores it.
    explicit RedirectingTLSServer(const QString &folder)
    {
        const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
        if (openssl.isEmpty() || !QSslSocket::supportsSsl())
            return;
        const QString key = folder + QStringLiteral("/key.pem");
        const QString certificate = folder + QStringLiteral("/cert.pem");
        QProcess make;
        make.start(openssl, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", certificate,
                             "-days", "1", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
        if (!make.waitForFinished(60000) || make.exitCode() != 0)
            return;
        const QList<QSslCertificate> certificates = QSslCertificate::fromPath(certificate);
        QFile keyFile(key);
        if (certificates.isEmpty() || !keyFile.open(QIODevice::ReadOnly))
            return;
        // A separate copy for the server side, holding the certificate and its key; the client's
        // configuration below gets only the certificate, as a trusted authority.
        QSslConfiguration server = QSslConfiguration::defaultConfiguration();
        server.setLocalCertificate(certificates.first());
        server.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Rsa));
        m_server.setSslConfiguration(server);
        // Saved before the change, so that the destructor can put back exactly what was there.
        m_saved = QSslConfiguration::defaultConfiguration();
        QSslConfiguration client = m_saved;
        client.addCaCertificate(certificates.first());
        QSslConfiguration::setDefaultConfiguration(client);
        // Set as soon as the default has been changed, so it is restored even if listening fails
        // afterwards.
        m_trusted = true;
        QObject::connect(&m_server, &QSslServer::pendingConnectionAvailable, &m_server, [this] {
            // One signal may stand for several waiting connections, so the queue is emptied each
            // time.
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    if (!socket->readAll().contains("\r\n\r\n"))
                        return;
                    // Counted only once the blank line that ends a request's head has been seen; a
                    // bare connection does not count.
                    ++requests;
                    socket->write("HTTP/1.1 302 Found\r\nLocation: " + target.toString(QUrl::FullyEncoded).toUtf8()
                                  + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                    // Closes only after the pending bytes have been written, so the answer above
                    // still goes out.
                    socket->disconnectFromHost();
                });
            }
        });
        // Port 0 lets the system choose a free one; url() reads it back.
        m_listening = m_server.listen(QHostAddress::LocalHost, 0);
    }
    ~RedirectingTLSServer()
    {
        if (m_trusted)
            QSslConfiguration::setDefaultConfiguration(m_saved);
    }
    [[nodiscard]] bool ready() const { return m_listening; }
    [[nodiscard]] QUrl url(const QString &path) const
    {
        return QUrl(QStringLiteral("https://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
    }

    // Read at the moment an answer is written, so it may be set after construction but must be set
    // before the first request.
    QUrl target;
    int requests = 0;

private:
    QSslServer m_server;
    QSslConfiguration m_saved;
    bool m_trusted = false;
    bool m_listening = false;
};

TEST_F(URLImportTest, AnHttpsAddressNeverFallsBackToHttp)
{
    RedirectingTLSServer secure(home.path());
    if (!secure.ready())
        GTEST_SKIP() << "no openssl program or TLS support to make a test certificate";
    secure.target = server.url("/plain.pdf");
    // A working PDF waits behind the redirect: were it followed, the import would succeed and the
    // request count below would show it.
    server.enqueue(headOf("application/pdf"));
    server.enqueue(Response::body(200, onePagePDF("Insecure"), "application/pdf"));
    const Outcome outcome = run(secure.url("/paper.pdf"));
    ASSERT_TRUE(outcome.error) << outcome.otherError.toStdString();
    EXPECT_EQ(outcome.error->kind(), URLImportError::Kind::downloadFailed);
    EXPECT_GE(secure.requests, 1) << "the https server was reached";
    EXPECT_EQ(server.requestCount(), 0) << "the redirect to http was not followed";
    expectNothingImported();
}

TEST_F(URLImportTest, AServerThatNeverAnswersTimesOut)
{
    URLImportSettings settings;
    settings.headTimeout = std::chrono::milliseconds(300);
    settings.getTimeout = std::chrono::milliseconds(300);
    settings.downloadTimeout = std::chrono::milliseconds(300);
    service->setURLImportSettings(settings);

    // One for the HEAD and one for the GET. The extension alone leads to the download, so its
    // timeout is the error the user sees.
    server.enqueue(Response::noAnswer());
    server.enqueue(Response::noAnswer());
    const Outcome pdf = run(server.url("/slow.pdf"));
    ASSERT_TRUE(pdf.error) << pdf.otherError.toStdString();
    EXPECT_EQ(pdf.error->userMessage(), "Download failed: The request timed out");

    // For a page both timeouts are passed over at first, since the archiver could still fetch it.
    // The fixture offers no archiver here, and its absence becomes the error.
    server.enqueue(Response::noAnswer());
    server.enqueue(Response::noAnswer());
    const Outcome page = run(server.url("/slow-page"));
    ASSERT_TRUE(page.error) << page.otherError.toStdString();
    EXPECT_EQ(page.error->kind(), URLImportError::Kind::archiverUnavailable) << "nothing fetched, nothing to save";
    expectNothingImported();
}

TEST_F(URLImportTest, AnEndlessBodyIsCappedWhileItArrives)
{
    // Starts from the fixture's settings, which keeps the three-second timeouts and changes only
    // the size limits.
    URLImportSettings settings = service->urlImportSettings();
    settings.maxDownloadBytes = 256 * 1024;
    settings.maxPageBytes = 256 * 1024;
    service->setURLImportSettings(settings);
    Response endless;
    endless.headers = {{"Content-Type", "application/pdf"}};
    endless.chunks = {"%PDF-1.7\n"};
    // 64 chunks of 64 KiB make 4 MiB, sixteen times the limit, and then the connection stalls. An
    // import that waited for the end would report a timeout instead of the size.
    for (int i = 0; i < 64; ++i)
        endless.chunks.append(QByteArray(64 * 1024, 'x'));
    endless.ending = Response::Ending::Stall;
    server.enqueue(headOf("application/pdf"));
    server.enqueue(endless);
    const Outcome pdf = run(server.url("/huge"));
    ASSERT_TRUE(pdf.error) << pdf.otherError.toStdString();
    EXPECT_EQ(pdf.error->userMessage(), "Download failed: the file is larger than 262144 bytes");

    // The same body as a page, now under maxPageBytes. An oversized page is dropped whole, not cut
    // short, and with no archiver to turn to the import has nothing to save.
    Response page = endless;
    page.headers = {{"Content-Type", "text/html"}};
    page.chunks[0] = "<html><title>Huge</title>";
    server.enqueue(headOf("text/html"));
    server.enqueue(page);
    const Outcome huge = run(server.url("/huge-page"));
    ASSERT_TRUE(huge.error);
    EXPECT_EQ(huge.error->kind(), URLImportError::Kind::archiverUnavailable);
    expectNothingImported();
}

TEST_F(URLImportTest, AVeryLongAddressGetsTheServersAnswer)
{
    server.enqueue(headOf("text/html", 414));
    server.enqueue(Response::body(414, "URI Too Long", "text/plain"));
    // A path of more than 100 KiB is sent as it is; the refusal comes from the server's status and
    // not from a check of the length.
    const Outcome outcome = run(server.url(QStringLiteral("/") + QString(100 * 1024, u'a')));
    ASSERT_TRUE(outcome.error) << outcome.otherError.toStdString();
    EXPECT_EQ(outcome.error->userMessage(), "Download failed: HTTP 414");
    expectNothingImported();
}

TEST_F(URLImportTest, ProgressFollowsTheDownloadInOrder)
{
    // The padding after the PDF brings it to at least five chunks of 64 KiB, enough to watch the
    // progress grow.
    const QByteArray pdf = onePagePDF("Progress") + QByteArray(300 * 1024, '\n');
    Response body;
    body.headers = {{"Content-Type", "application/pdf"}};
    body.stepwise = true; // each chunk goes out once the last one was reported
    for (qsizetype at = 0; at < pdf.size(); at += 64 * 1024)
        body.chunks.append(pdf.mid(at, 64 * 1024));
    server.enqueue(headOf("application/pdf"));
    server.enqueue(body);
    // Lets the first chunk out in advance. Later ones are released by the progress callback, which
    // cannot run before something has arrived, so without this both sides would wait for each
    // other.
    server.release(1);
    QList<QPair<qint64, qint64>> seen;
    const qsizetype total = pdf.size();
    const Outcome outcome = run(server.url("/p.pdf"), [&](qint64 received, qint64 expected) {
        seen.append({received, expected});
        // Each report frees one more chunk; once all the bytes are in, the rest of the script is
        // released so that the answer can end.
        if (received < total)
            server.release(1);
        else
            server.releaseAll();
    });
    ASSERT_TRUE(outcome.item) << outcome.otherError.toStdString()
                              << (outcome.error ? outcome.error->userMessage().toStdString() : std::string());
    // At least one report per chunk; there may be more, as a chunk can arrive in pieces and a
    // closing report follows.
    ASSERT_GE(seen.size(), body.chunks.size());
    for (qsizetype i = 1; i < seen.size(); ++i)
        EXPECT_GE(seen[i].first, seen[i - 1].first);
    EXPECT_GT(seen.first().first, 0);
    EXPECT_LE(seen.first().first, 64 * 1024);
    EXPECT_EQ(seen.first().second, -1) << "a chunked body's length is not known";
    // The last report gives the full size as the expected one too, although it was unknown until
    // then.
    EXPECT_EQ(seen.last(), (QPair<qint64, qint64>(total, total)));
}

TEST_F(URLImportTest, PagesInLatin1AndShiftJISKeepTheirText)
{
    const QByteArray latin1 = "<html><head><title>Caf\xE9 cr\xE8me</title></head><body><p>d\xE9j\xE0 vu</p></body></html>";
    server.enqueue(headOf("text/html; charset=ISO-8859-1"));
    server.enqueue(Response::body(200, latin1, "text/html; charset=ISO-8859-1"));
    const Outcome western = run(server.url("/latin"));
    ASSERT_TRUE(western.item) << western.otherError.toStdString();
    // The charset stands only in the header, which a saved file does not keep. The title is
    // decoded by it, and the file is converted so that it can be read without it.
    EXPECT_EQ(western.item->title, QStringLiteral("Caf\u00E9 cr\u00E8me"));
    // Declared only by the header: stored as UTF-8, marked so.
    EXPECT_EQ(readFile(storedPath(*western.item)), "\xEF\xBB\xBF" + QString::fromLatin1(latin1).toUtf8());
    EXPECT_TRUE(markdownOf(*western.item).contains(QStringLiteral("d\u00E9j\u00E0 vu")));

    // "日本語のページ" and "本文です" in Shift_JIS.
    const QByteArray japanese = "<html><head><meta charset=\"Shift_JIS\"><title>\x93\xFA\x96\x7B\x8C\xEA\x82\xCC"
                                "\x83\x79\x81\x5B\x83\x57</title></head><body><p>\x96\x7B\x95\xB6\x82\xC5\x82\xB7"
                                "</p></body></html>";
    // No charset in the header this time, so the page's own meta element decides.
    server.enqueue(headOf("text/html"));
    server.enqueue(Response::body(200, japanese, "text/html"));
    const Outcome sjis = run(server.url("/sjis"));
    ASSERT_TRUE(sjis.item) << sjis.otherError.toStdString();
    EXPECT_EQ(sjis.item->title, QStringLiteral("\u65E5\u672C\u8A9E\u306E\u30DA\u30FC\u30B8"));
    EXPECT_EQ(readFile(storedPath(*sjis.item)), japanese) << "its own declaration stays true";
    EXPECT_TRUE(markdownOf(*sjis.item).contains(QStringLiteral("\u672C\u6587\u3067\u3059")))
        << markdownOf(*sjis.item).toStdString();
}

TEST_F(URLImportTest, MonolithRunsWithItsTenArguments)
{
    const QString argumentsFile = home.path() + QStringLiteral("/monolith-arguments");
    // The fake program writes its arguments one to a line and then saves a page to $9, the path
    // after -o. The shell counts from 1, so that is arguments[8] below.
    writeProgram("monolith", "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + argumentsFile.toUtf8()
                                 + "'\nout=\"$9\"\nprintf '<html><title>Saved</title><p>Archived copy</p></html>' > \"$out\"\n");
    server.enqueue(headOf("text/html"));
    server.enqueue(Response::body(200, "<html><title>Probe</title><p>Probe copy</p></html>", "text/html"));
    const QUrl address = server.url("/article?x=1");
    const Outcome outcome = run(address);
    ASSERT_TRUE(outcome.item) << outcome.otherError.toStdString();
    const QString expectedOutput = QStringLiteral("Probe.html");
    const QStringList arguments = QString::fromUtf8(readFile(argumentsFile)).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(arguments.size(), 10) << arguments.join('|').toStdString();
    EXPECT_EQ(arguments.mid(0, 5), (QStringList{"-I", "-e", "-q", "-t", "60"}));
    EXPECT_EQ(arguments[5], "-u");
    EXPECT_EQ(arguments[6], QString::fromLatin1(kBrowserUserAgent));
    EXPECT_EQ(arguments[7], "-o");
    EXPECT_TRUE(arguments[8].startsWith(tmp() + "/VeskloreURLImport_")) << arguments[8].toStdString();
    // The file is named after the title the probe found, which is why the probe has to finish
    // before the archiver starts.
    EXPECT_EQ(QFileInfo(arguments[8]).fileName(), expectedOutput);
    EXPECT_EQ(arguments[9], address.toString(QUrl::FullyEncoded));
    EXPECT_EQ(readFile(storedPath(*outcome.item)), "<html><title>Saved</title><p>Archived copy</p></html>");
    // The title stays the probe's even though the archived copy has another; the file and the text
    // made from it come from the archiver.
    EXPECT_EQ(outcome.item->title, "Probe");
    EXPECT_EQ(markdownOf(*outcome.item), "Saved\n\nArchived copy");
}

TEST_F(URLImportTest, AFailingArchiverFallsBackToTheProbesPageOrReportsItsError)
{
    // Writes to both streams before failing, so the test can tell which of them ends up in the
    // message.
    writeProgram("monolith", "echo 'partial output'\necho 'cannot reach host' >&2\nexit 3\n");
    writeProgram("pandoc", "printf '# Converted\\n'\n");
    server.enqueue(headOf("text/html"));
    server.enqueue(Response::body(200, "<html><title>Kept</title><p>Body</p></html>", "text/html"));
    // The probe fetched the page in full, so the archiver's failure is covered by that copy.
    const Outcome kept = run(server.url("/kept"));
    ASSERT_TRUE(kept.item) << kept.otherError.toStdString();
    EXPECT_EQ(readFile(storedPath(*kept.item)), "<html><title>Kept</title><p>Body</p></html>");
    EXPECT_EQ(markdownOf(*kept.item), "# Converted\n") << "the converter's output, untrimmed";

    server.enqueue(headOf("text/html"));
    // This time the connection breaks off inside the page. The probe has no copy to offer, so the
    // archiver's own error is reported, with its error stream and without 'partial output'.
    server.enqueue(Response::brokenAfter(200, "<html>", Response::Ending::Reset, "text/html"));
    const Outcome failed = run(server.url("/lost"));
    ASSERT_TRUE(failed.error) << failed.otherError.toStdString();
    EXPECT_EQ(failed.error->userMessage(), "Web page failed: cannot reach host\n");
    EXPECT_EQ(itemCount(), 1);

    writeProgram("monolith", "exit 0\n"); // claims success, writes nothing
    server.enqueue(headOf("text/html"));
    server.enqueue(Response::brokenAfter(200, "<html>", Response::Ending::Reset, "text/html"));
    // An exit code of 0 is not enough: without an output file the archiver still counts as failed.
    const Outcome empty = run(server.url("/empty"));
    ASSERT_TRUE(empty.error);
    EXPECT_EQ(empty.error->kind(), URLImportError::Kind::archiverFailed);
    EXPECT_EQ(itemCount(), 1);
}

} // namespace url_import_test
