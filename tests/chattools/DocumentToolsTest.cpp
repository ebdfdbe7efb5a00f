/*
 * Checks how document text is selected, searched and reported, first through the free functions of
 * documenttext and then through the read and search tools. The free functions take strings and
 * need no files; the tool tests write their own PDF, HTML or Markdown files into a temporary
 * folder and run a tool to its end with runTool. Failures are compared as whole messages, so a
 * change of wording in a tool shows up here. A page that does not exist is an error result, while
 * a page without text is a success with a sentence that says so.
 */
#include "ChatToolsTestSupport.h"

#include "chat/tools/DocumentTools.h"
#include "platform/pdf/TestPDFBuilder.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace vesk::document_tools_test {

using namespace vesk::chattools_test;
using namespace vesk::chat;
using documenttext::parsePageRange;

// One row of the page range table. The text counts pages from one and the expected indices from
// zero, so "3,1,3" on five pages expects 2, 0, 2.
struct RangeCase
{
    // Becomes the last part of the test name, so it has to be unique in the table and made of
    // letters, digits or underscores.
    const char *name;
    QString rangeText;
    int pageCount;
    // An empty list is the expectation both for pages beyond the end and for text that cannot be
    // read as pages.
    std::vector<int> indices;
};

class PageRange : public ::testing::TestWithParam<RangeCase>
{
};

TEST_P(PageRange, SelectsZeroBasedPages)
{
    EXPECT_EQ(parsePageRange(GetParam().rangeText, GetParam().pageCount), GetParam().indices);
}

// Pieces are split at commas and keep their order and repeats. A range is clipped to the pages
// that exist, so "2-100" of five pages gives indices 1 to 4, while "5-2" gives nothing rather than
// counting down. A number too large for an integer has to end as no page instead of wrapping round
// to a valid one.
INSTANTIATE_TEST_SUITE_P(
    Table, PageRange,
    ::testing::Values(RangeCase{"RepeatsAndOrderKept", QStringLiteral("3,1,3"), 5, {2, 0, 2}},
                      RangeCase{"RangeClippedAtTheEnd", QStringLiteral("2-100"), 5, {1, 2, 3, 4}},
                      RangeCase{"RangeBeyondTheEnd", QStringLiteral("7-9"), 5, {}},
                      RangeCase{"Zero", QStringLiteral("0"), 5, {}},
                      RangeCase{"NotANumber", QStringLiteral("x"), 5, {}},
                      RangeCase{"NoEnd", QStringLiteral("3-"), 5, {}},
                      RangeCase{"NoStart", QStringLiteral("-3"), 5, {}},
                      RangeCase{"ThreeNumbers", QStringLiteral("1-2-3"), 5, {}},
                      RangeCase{"Descending", QStringLiteral("5-2"), 5, {}},
                      RangeCase{"PlusSign", QStringLiteral("+2"), 5, {1}},
                      RangeCase{"BlanksAroundPieces", QStringLiteral(" 4 , 1-2 "), 5, {3, 0, 1}},
                      RangeCase{"HugeNumberIsNoPage", QStringLiteral("99999999999999999999"), 5, {}},
                      RangeCase{"EmptyPiecesSkipped", QStringLiteral(",,2,"), 5, {1}}),
    [](const auto &info) { return std::string(info.param.name); });

// The word stands at offsets 0, 11 and 168. The match at 11 lies in text the first snippet already
// covers, and as snippets do not overlap, the second one is left for the match at 168.
TEST(ContextSnippets, NonOverlappingAndMarkedWhereCut)
{
    const QString text = QStringLiteral("alpha beta\nalpha ") + QString(150, QLatin1Char('x')) + QStringLiteral(" alpha");
    const QStringList snippets = documenttext::contextSnippets(text, QStringLiteral("ALPHA"), 2);
    // Fatal on purpose, because the next lines index into the list.
    ASSERT_EQ(snippets.size(), 2);
    // The first snippet begins where the text begins, so nothing is cut there; its end comes
    // before the end of the text and gets the dots.
    EXPECT_FALSE(snippets[0].startsWith(QStringLiteral("...")));
    EXPECT_TRUE(snippets[0].endsWith(QStringLiteral("...")));
    EXPECT_TRUE(snippets[0].startsWith(QStringLiteral("alpha beta alpha "))); // the line feed became a space
    EXPECT_TRUE(documenttext::contextSnippets(text, QStringLiteral("alpha"), 0).isEmpty());
}

TEST(SearchLines, ContextOfTheLinesAround)
{
    const QString text = QStringLiteral("one match\ntwo\nthree\nlast match");
    EXPECT_EQ(documenttext::searchLines(text, QStringLiteral("MATCH"), 10),
              QStringLiteral("Found 2 match(es) for \"MATCH\":\n\nLine 1:\n  one match\ntwo\n\nLine 4:\n  three\nlast match"));
    // A limit of zero gives the same sentence as a search without matches, though the text holds
    // two.
    EXPECT_EQ(documenttext::searchLines(text, QStringLiteral("match"), 0), QStringLiteral("No matches found for \"match\"."));
}

// Gives each test a three-page PDF whose second page has no text, to tell an empty page from one
// that does not exist.
class DocumentToolsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test works in a folder
        // that could not be made.
        ASSERT_TRUE(folder.isValid());
        pdf = folder.filePath(QStringLiteral("doc.pdf"));
        // The member pdf and the namespace pdf share a name. Before :: only namespaces, types and
        // templates are looked up, so pdf::test still finds the namespace.
        pdf::test::TestPDF spec;
        spec.pages = {pdf::test::textPage({QStringLiteral("First page about attention.")}),
                      pdf::test::TestPage{},
                      pdf::test::textPage({QStringLiteral("Third page: attention attention attention.")})};
        pdf::test::writePDF(pdf, spec);
    }
    // Without a value the argument is left out of the input altogether, while an empty string is
    // passed on as an argument that is present. Both have to mean the whole document.
    [[nodiscard]] agent::ToolOutput read(const std::optional<QString> &pages) const
    {
        ai::ToolInput input;
        if (pages)
            input = toolArgs({{QStringLiteral("pages"), *pages}});
        return runTool(ReadDocumentTool(pdf, ContentType::pdf), input);
    }

    QTemporaryDir folder;
    QString pdf;
};

// Page 2 has no text, so its header is left out as well, and page 3 follows after one empty line,
// still under its own number.
TEST_F(DocumentToolsTest, ReadsEveryPageWithTextUnderItsHeader)
{
    const agent::ToolOutput all = read(std::nullopt);
    ASSERT_FALSE(all.isError) << qPrintable(all.content);
    EXPECT_TRUE(all.content.startsWith(QStringLiteral("--- Page 1 ---\nFirst page about attention.")));
    EXPECT_TRUE(all.content.contains(QStringLiteral("\n\n--- Page 3 ---\nThird page")));
    EXPECT_FALSE(all.content.contains(QStringLiteral("--- Page 2 ---")));
    EXPECT_EQ(read(QString()).content, all.content);
}

TEST_F(DocumentToolsTest, PageSpecificationsAndTheirErrors)
{
    EXPECT_TRUE(read(QStringLiteral("3")).content.startsWith(QStringLiteral("--- Page 3 ---")));
    EXPECT_EQ(read(QStringLiteral("2")), agent::ToolOutput::success(QStringLiteral("No text content found on the requested pages.")));
    EXPECT_EQ(read(QStringLiteral("7-9")),
              agent::ToolOutput::error(QStringLiteral(
                  "Invalid page range: \"7-9\". Use formats like \"1-5\" or \"3,7,12\". Document has 3 pages.")));
}

TEST_F(DocumentToolsTest, PdfSearchShowsTwoSnippetsPerPage)
{
    const agent::ToolOutput found =
        runTool(SearchDocumentTool(pdf, ContentType::pdf), toolArgs({{QStringLiteral("query"), QStringLiteral("Attention")}}));
    ASSERT_FALSE(found.isError);
    EXPECT_TRUE(found.content.startsWith(QStringLiteral("Found 2 page(s) matching \"Attention\":\n\nPage 1:\n  ")))
        << qPrintable(found.content);
    // Dots alone on a line separate two snippets of one page. One such line in the whole answer
    // means that page 1 has a single snippet.
    EXPECT_EQ(found.content.count(QStringLiteral("\n  ...\n")), 1); // page 3 has three matches, shows two
    // The limit arrives as text, like every value made by toolArgs, and "0" is honoured as a limit
    // instead of being taken for no limit.
    const agent::ToolOutput limited = runTool(SearchDocumentTool(pdf, ContentType::pdf),
                                              toolArgs({{QStringLiteral("query"), QStringLiteral("attention")},
                                                            {QStringLiteral("max_results"), QStringLiteral("0")}}));
    EXPECT_EQ(limited.content, QStringLiteral("No matches found for \"attention\" in the document."));
}

struct FailureCase
{
    const char *name;
    ContentType type;
    bool search;
    // A name inside the temporary folder. The test writes only bad.pdf and latin1.md, so the other
    // names are missing files.
    QString file;
    // The mark <path> is filled in by the test, because the full path is known only once the
    // temporary folder exists.
    QString content;
};

class DocumentFailures : public ::testing::TestWithParam<FailureCase>
{
};

TEST_P(DocumentFailures, AreErrorResults)
{
    QTemporaryDir folder;
    writeBytes(folder.filePath(QStringLiteral("bad.pdf")), "not a pdf");
    // In UTF-8 the byte 0xE9 opens a sequence of three bytes, and nothing follows it here, so the
    // file cannot be decoded.
    writeBytes(folder.filePath(QStringLiteral("latin1.md")), "caf\xe9");
    const QString path = folder.filePath(GetParam().file);
    const agent::ToolOutput output =
        GetParam().search ? runTool(SearchDocumentTool(path, GetParam().type), toolArgs({{QStringLiteral("query"), QStringLiteral("q")}}))
                          : runTool(ReadDocumentTool(path, GetParam().type), ai::ToolInput());
    EXPECT_TRUE(output.isError);
    // replace() changes the string it is called on, so it works on a copy of the constant
    // parameter.
    EXPECT_EQ(output.content, QString(GetParam().content).replace(QStringLiteral("<path>"), path));
}

// The audio rows name a file that does not exist and still expect the sentence about audio, so the
// type has to be judged before the file is opened.
INSTANTIATE_TEST_SUITE_P(
    Table, DocumentFailures,
    ::testing::Values(
        FailureCase{"BrokenPdf", ContentType::pdf, false, QStringLiteral("bad.pdf"), QStringLiteral("Failed to open PDF at <path>")},
        FailureCase{"BrokenPdfSearch", ContentType::pdf, true, QStringLiteral("bad.pdf"), QStringLiteral("Failed to open PDF at <path>")},
        FailureCase{"MissingPage", ContentType::html, false, QStringLiteral("none.html"),
                    QStringLiteral("Failed to read web page at <path>")},
        FailureCase{"NotUtf8Markdown", ContentType::markdown, false, QStringLiteral("latin1.md"),
                    QStringLiteral("Failed to read file at <path>")},
        FailureCase{"AudioRead", ContentType::audio, false, QStringLiteral("a.m4a"),
                    QStringLiteral("Audio documents do not support text reading.")},
        FailureCase{"AudioSearch", ContentType::audio, true, QStringLiteral("a.m4a"),
                    QStringLiteral("Audio documents do not support text search.")}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(DocumentTools, WebPagesPreferTheirMarkdownCopyAndLongTextIsCut)
{
    QTemporaryDir folder;
    const QString page = folder.filePath(QStringLiteral("index.html"));
    writeBytes(page, "<html><body><p>From HTML</p><script>no</script></body></html>");
    EXPECT_EQ(runTool(ReadDocumentTool(page, ContentType::html), {}), agent::ToolOutput::success(QStringLiteral("From HTML")));
    // Written only after the first read, which needs a folder without a Markdown copy. From here
    // on the same page path gives the text of content.md, and of its 60000 characters the first
    // 50000 come back with no mark at the cut.
    writeBytes(folder.filePath(QStringLiteral("content.md")), QByteArray(60000, 'm'));
    EXPECT_EQ(runTool(ReadDocumentTool(page, ContentType::html), {}).content, QString(50000, QLatin1Char('m')));
    EXPECT_EQ(runTool(SearchDocumentTool(page, ContentType::html), ai::ToolInput()),
              agent::ToolOutput::error(QStringLiteral("Missing required parameter: query")));
}

} // namespace vesk::document_tools_test
