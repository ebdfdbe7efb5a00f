// What "fetch_web" makes of bodies that are not plain HTML pages: a PDF read
// as text with page marks within the budget (damaged and locked PDFs
// refused plainly), other binary bodies refused as not a page, and a page
// with headings, links, a list and a table converted by the real pandoc.
#include "WebFetchTestSupport.h"

#include "../platform/pdf/TestPDFBuilder.h"

#include <QStandardPaths>

namespace web_fetch_body_test {

using namespace vesk;
using namespace vesk::test;
using ai::JSONValue;

// Makes one page per string, each with a single text at the same spot. An empty string still makes
// a page, which keeps the page count and numbering. Without a title the document is built
// untitled, and without a password it is not locked.
QByteArray pdfWithPages(const QStringList &pageTexts, const std::optional<QString> &title = std::nullopt,
                        const std::optional<QString> &password = std::nullopt)
{
    pdf::test::TestPDF spec;
    spec.title = title;
    spec.userPassword = password;
    // The owner password differs from the user password, so that the two cannot be mixed up: "open
    // sesame" goes with "open sesame-owner".
    if (password)
        spec.ownerPassword = *password + QStringLiteral("-owner");
    for (const QString &text : pageTexts)
        spec.pages.push_back(pdf::test::TestPage{.texts = {pdf::test::TestText{QPointF(72, 700), text}}});
    return pdf::test::buildPDF(spec);
}

class WebFetchBodyTest : public WebFetchFixture
{
protected:
    // Queues the body and fetches it from the same server in one step, with the given content type
    // sent as it is, even when empty or wrong for the body.
    agent::ToolOutput fetchBody(const QByteArray &body, const QByteArray &type, const QString &path = "/doc",
                                std::optional<int> maxChars = std::nullopt)
    {
        // Must come before the fetch, which takes its reply from this queue.
        server.enqueue(ReplayServer::Response::body(200, body, type));
        ai::ToolInput input{{"url", JSONValue::string(server.url(path).toString())}};
        // The key is left out when no budget is given, so the tool uses its own default. The
        // number is sent as a JSON string, not a JSON number.
        if (maxChars)
            input.values.insert({"max_chars", JSONValue::string(QString::number(*maxChars))});
        return fetch(input);
    }
};

// Served as a PDF, or as something else but with a PDF's bytes.
struct PDFRow
{
    // Becomes part of the test name, so it must be unique in its suite and hold only letters,
    // digits and underscores.
    const char *label;
    const char *contentType;
};

class PDFBodies : public WebFetchBodyTest, public ::testing::WithParamInterface<PDFRow>
{
};

// The second page is empty: it gets no mark, yet it still counts in "Pages: 3" and the next mark
// says 3, not 2. All rows expect the same text, so the content type must not decide whether the
// body is read as a PDF.
TEST_P(PDFBodies, ReadAsTextWithPageMarks)
{
    const QByteArray pdf = pdfWithPages({"Rivers are quiet.", "", "Floods remember."}, "Quiet Rivers");
    const agent::ToolOutput out = fetchBody(pdf, GetParam().contentType, "/papers/rivers.pdf");
    ASSERT_FALSE(out.isError) << out.content.toStdString();
    const QString url = server.url("/papers/rivers.pdf").toString();
    EXPECT_EQ(out.content, "# Quiet Rivers\nURL: " + url + "\nPages: 3\n\n---\n\n"
                           "--- Page 1 ---\nRivers are quiet.\n\n--- Page 3 ---\nFloods remember.");
    EXPECT_FALSE(out.content.contains("%PDF"));
}

INSTANTIATE_TEST_SUITE_P(WebFetchBody, PDFBodies,
                         ::testing::Values(PDFRow{"DeclaredPDF", "application/pdf"},
                                           PDFRow{"DeclaredAsHTML", "text/html"},
                                           PDFRow{"OctetStream", "application/octet-stream"}),
                         [](const ::testing::TestParamInfo<PDFRow> &info) { return std::string(info.param.label); });

// The pages hold 9 texts of 76 characters and 31 of 80, 3164 in all, so a budget of 1000 surely
// cuts. The result must be exactly 1000 long with the heading and page marks included. The heading
// comes from the last part of the path, "/a/b/long.pdf".
TEST_F(WebFetchBodyTest, APDFWithoutATitleIsNamedByItsFileAndKeepsToTheBudget)
{
    QStringList pages;
    for (int i = 1; i <= 40; ++i)
        pages << QStringLiteral("Page text number %1 ").arg(i).repeated(4);
    const agent::ToolOutput out = fetchBody(pdfWithPages(pages), "application/pdf", "/a/b/long.pdf", 1000);
    ASSERT_FALSE(out.isError) << out.content.toStdString();
    EXPECT_TRUE(out.content.startsWith("# long.pdf\n")) << out.content.toStdString();
    EXPECT_EQ(out.content.size(), 1000);
    EXPECT_TRUE(out.content.contains("--- Page 2 ---"));
    EXPECT_FALSE(out.content.contains("--- Page 40 ---"));
}

// Covers three bodies: a PDF header followed by filler, a real PDF cut after 60 bytes, and a whole
// one that needs a password. Damaged and locked files have different message prefixes, so the
// reader can tell them apart.
TEST_F(WebFetchBodyTest, ADamagedOrLockedPDFIsRefusedPlainly)
{
    const QByteArray cut = pdfWithPages({"Some text."}).left(60);
    const agent::ToolOutput damaged = fetchBody("%PDF-1.7\n" + QByteArray(2000, 'x'), "application/pdf");
    ASSERT_TRUE(damaged.isError);
    EXPECT_TRUE(damaged.content.startsWith(WebFetchTool::kUnreadablePDFPrefix)) << damaged.content.toStdString();
    // Only the error is required here, not its wording, unlike for the filler body above.
    const agent::ToolOutput shortened = fetchBody(cut, "application/pdf");
    EXPECT_TRUE(shortened.isError) << shortened.content.toStdString();

    const QByteArray locked = pdfWithPages({"Secret text."}, std::nullopt, QStringLiteral("open sesame"));
    const agent::ToolOutput out = fetchBody(locked, "application/pdf");
    ASSERT_TRUE(out.isError);
    EXPECT_TRUE(out.content.startsWith(WebFetchTool::kLockedPDFPrefix)) << out.content.toStdString();
    // Makes sure that no page text slips into the error message.
    EXPECT_FALSE(out.content.contains("Secret"));
}

struct OtherRow
{
    const char *label;
    const char *contentType;
    // A QByteArray rather than a C string, because some bodies contain zero bytes.
    QByteArray body;
    bool refused;
};

class OtherBodies : public WebFetchBodyTest, public ::testing::WithParamInterface<OtherRow>
{
};

// Checks both ways: a refused row must be an error with the not-a-page prefix, and any other row
// must be neither, so a text body that fails for a different reason also fails the test.
TEST_P(OtherBodies, AreRefusedUnlessTheyAreText)
{
    const agent::ToolOutput out = fetchBody(GetParam().body, GetParam().contentType);
    EXPECT_EQ(out.isError, GetParam().refused) << out.content.toStdString();
    EXPECT_EQ(out.content.startsWith(WebFetchTool::kNotAPagePrefix), GetParam().refused) << out.content.toStdString();
}

// The binary bodies state their length because a QByteArray made from a bare literal ends at the
// first zero byte; the image would shrink from 16 bytes to 8. The two rows with an empty content
// type leave only the bytes to tell binary from text.
INSTANTIATE_TEST_SUITE_P(
    WebFetchBody, OtherBodies,
    ::testing::Values(OtherRow{"Image", "image/png", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), true},
                      OtherRow{"Zip", "application/zip", QByteArray("PK\x03\x04\0\0", 6), true},
                      OtherRow{"UntypedBinary", "", QByteArray("\x01\x02\0\x03", 4), true},
                      OtherRow{"PlainText", "text/plain; charset=utf-8", "Just text.", false},
                      OtherRow{"XHTML", "application/xhtml+xml", "<html><title>X</title><p>x</p></html>", false},
                      OtherRow{"UntypedText", "", "<p>untyped page</p>", false}),
    [](const ::testing::TestParamInfo<OtherRow> &info) { return std::string(info.param.label); });

TEST_F(WebFetchBodyTest, APageReachesTheModelAsMarkdownThroughPandoc)
{
    const QString pandoc = QStandardPaths::findExecutable(WebFetchTool::kConverterName);
    // A machine without pandoc on its PATH fails this test rather than skipping it.
    ASSERT_FALSE(pandoc.isEmpty()) << "pandoc is installed by the install script";
    WebFetchSettings s = settings();
    s.resolveProgram = nullptr; // the real resolver: PATH
    server.enqueue(htmlAnswer(
        "<html><head><title>Rivers</title></head><body><div class=\"wrap\"><h2>Flow</h2>"
        "<p>See <a href=\"https://example.org/flow\">the flow page</a>.</p>"
        "<ul><li>slow</li><li>quiet</li></ul>"
        "<table><tr><th>River</th><th>Speed</th></tr><tr><td>Ouse</td><td>1</td></tr></table>"
        "<script>document.write('never')</script></div></body></html>"));
    const QString url = server.url("/rivers").toString();
    const agent::ToolOutput out = fetch({{"url", JSONValue::string(url)}}, s);
    ASSERT_FALSE(out.isError) << out.content.toStdString();
    // The three spaces after each list dash and the padded table columns are pandoc's own layout,
    // so a pandoc that formats Markdown differently would fail here even with the right content.
    EXPECT_EQ(out.content, answer("Rivers", url,
                                  "## Flow\n\nSee [the flow page](https://example.org/flow).\n\n-   slow\n-   quiet\n\n"
                                  "| River | Speed |\n|-------|-------|\n| Ouse  | 1     |\n"))
        << out.content.toStdString();
}

} // namespace web_fetch_body_test
