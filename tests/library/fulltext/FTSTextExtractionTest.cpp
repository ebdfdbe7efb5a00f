// Text extraction per content type on real files: PDFs made by the test,
// the converted "content.md" beside them, web pages, Markdown files and the
// files of a link folder.

#include "FulltextTestSupport.h"

#include "../../platform/pdf/TestPDFBuilder.h"
#include "platform/core/WorkerPool.h"

#include <QFuture>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>

namespace fts_text_extraction_test_suite {

using namespace vesk;
using namespace vesk::test;
using Chunk = ContentChunker::Chunk;

namespace {

// Drops the type and page range of each chunk, so a test using this compares only the wording and
// the order of the chunks.
QStringList texts(const std::vector<Chunk> &chunks)
{
    QStringList out;
    for (const Chunk &c : chunks)
        out << c.text;
    return out;
}

// gtest builds a new fixture for each test, so every test starts with an empty folder and an empty
// log. The folder stands in for an attachment folder: the tests put "content.md" there and pass
// dir.path() to the service, which looks for the converted copy in it.
class FTSTextExtractionTest : public ::testing::Test
{
protected:
    QString path(const QString &name) const { return dir.filePath(name); }
    void write(const QString &name, const QByteArray &bytes) { writeFileBytes(path(name), bytes); }

    QTemporaryDir dir;
    LogCapture log;
};

// Page numbers count from 0 and an empty page still takes up its number, so the third page is
// reported as 2 although its chunk is the second one.
TEST_F(FTSTextExtractionTest, PDFPagesBecomePageChunksAndEmptyPagesAreSkipped)
{
    pdf::test::TestPDF layout;
    layout.pages.push_back(pdf::test::textPage({"First page sentence."}));
    layout.pages.push_back(pdf::test::TestPage{}); // no text layer
    layout.pages.push_back(pdf::test::textPage({"Third page, first line.", "Second line."}));
    pdf::test::writePDF(path("doc.pdf"), layout);

    const auto chunks = FTSIndexService::extractPDFChunks(path("doc.pdf"), dir.path());
    ASSERT_EQ(chunks.size(), 2u);
    // The Chunk members are, in order, text, type, first page and last page.
    EXPECT_EQ(chunks[0], (Chunk{"First page sentence.", "page", 0, 0}));
    EXPECT_EQ(chunks[1].type, "page");
    EXPECT_EQ(chunks[1].pageStart, 2);
    EXPECT_EQ(chunks[1].pageEnd, 2);
    EXPECT_TRUE(chunks[1].text.contains("Third page, first line."));
    EXPECT_TRUE(chunks[1].text.contains("Second line."));
    // A page without a text layer is an ordinary case and must not leave a log line.
    EXPECT_TRUE(log.lines().isEmpty());
}

// A chunk stays within its page, so a long page is split and each piece carries the same page
// number.
TEST_F(FTSTextExtractionTest, LongPDFPageGivesSeveralChunksOfThatPage)
{
    std::vector<QString> lines;
    // Each line has 56 or 57 characters, about 2270 in all. That has to be more than one chunk can
    // hold, or the size check below would fail.
    for (int i = 0; i < 40; ++i)
        lines.push_back(QString("Line %1 holds a sentence of some length for packing here.").arg(i));
    pdf::test::TestPDF layout;
    layout.pages.push_back(pdf::test::textPage(lines));
    pdf::test::writePDF(path("long.pdf"), layout);

    const auto chunks = FTSIndexService::extractPDFChunks(path("long.pdf"), dir.path());
    ASSERT_GE(chunks.size(), 2u);
    for (const Chunk &c : chunks) {
        EXPECT_EQ(c.pageStart, 0);
        // 500 is the upper limit for a chunk, measured with the chunker's own estimate rather than
        // a real token count.
        EXPECT_LE(ContentChunker::estimateTokens(c.text), 500);
    }
}

TEST_F(FTSTextExtractionTest, FilesReadOnManyThreadsAtOnceEachGiveTheirOwnText)
{
    // Imports index several files at once, each read in a MuPDF context of
    // its own.
    constexpr int kFiles = 8;
    // All files are written before the first read starts, so the threads share nothing but
    // finished files.
    for (int i = 0; i < kFiles; ++i) {
        pdf::test::TestPDF layout;
        for (int page = 0; page < 3; ++page)
            layout.pages.push_back(pdf::test::textPage({QString("File %1 page %2 text.").arg(i).arg(page)}));
        pdf::test::writePDF(path(QString("file-%1.pdf").arg(i)), layout);
    }
    // Four rounds over eight files give 32 reads, so the same file may also be open on several
    // threads at once.
    std::vector<QFuture<std::vector<Chunk>>> reads;
    for (int round = 0; round < 4; ++round)
        for (int i = 0; i < kFiles; ++i)
            reads.push_back(QtConcurrent::run(vesk::workerPool(), [this, i] {
                return FTSIndexService::extractPDFChunks(path(QString("file-%1.pdf").arg(i)), dir.path());
            }));
    // result() blocks until its read is done. EXPECT, unlike ASSERT, does not leave the loop on a
    // mismatch, so the remaining reads are still waited for before the fixture they use through
    // "this" goes away.
    for (size_t n = 0; n < reads.size(); ++n) {
        // The reads were queued round by round, so the remainder gives the file: read 10 belongs
        // to file 2.
        const int i = int(n % kFiles);
        EXPECT_EQ(texts(reads[n].result()), (QStringList{QString("File %1 page 0 text.").arg(i),
                                                        QString("File %1 page 1 text.").arg(i),
                                                        QString("File %1 page 2 text.").arg(i)}))
            << "file " << i;
    }
    EXPECT_TRUE(log.lines().isEmpty());
}

// Having no text is told apart from being unreadable: the result is empty in both cases, but only
// an unreadable file is logged.
TEST_F(FTSTextExtractionTest, ScannedPDFWithoutTextGivesNothingAndNoError)
{
    pdf::test::TestPDF layout;
    layout.pages = {pdf::test::TestPage{}, pdf::test::TestPage{}};
    pdf::test::writePDF(path("scan.pdf"), layout);
    EXPECT_TRUE(FTSIndexService::extractPDFChunks(path("scan.pdf"), dir.path()).empty());
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST_F(FTSTextExtractionTest, ConvertedMarkdownWinsUnlessEmpty)
{
    pdf::test::TestPDF layout;
    layout.pages.push_back(pdf::test::textPage({"Text of the PDF itself."}));
    pdf::test::writePDF(path("doc.pdf"), layout);

    // The converted copy replaces the text of the PDF instead of adding to it. Its chunks are
    // sections without page numbers, since Markdown has no pages.
    write("content.md", "# Converted\n\nFrom the converter.");
    EXPECT_EQ(FTSIndexService::extractPDFChunks(path("doc.pdf"), dir.path()),
              (std::vector<Chunk>{{"# Converted\n\nFrom the converter.", "section", {}, {}}}));

    // write() truncates the file, so each step replaces the previous "content.md". An empty copy
    // counts as none and the PDF is read again.
    write("content.md", "");
    EXPECT_EQ(texts(FTSIndexService::extractPDFChunks(path("doc.pdf"), dir.path())),
              (QStringList{"Text of the PDF itself."}));

    // In UTF-8 the byte 0xE9 must be followed by continuation bytes; here a space follows, so
    // decoding fails.
    write("content.md", "caf\xe9 in Latin-1"); // not UTF-8: read as empty
    EXPECT_EQ(texts(FTSIndexService::extractPDFChunks(path("doc.pdf"), dir.path())),
              (QStringList{"Text of the PDF itself."}));
}

TEST_F(FTSTextExtractionTest, UnreadablePDFIsLoggedByName)
{
    // The header looks right but no PDF structure follows, so opening fails just as it does for a
    // file that does not exist.
    write("broken.pdf", "%PDF-1.7 this is not really a PDF");
    EXPECT_TRUE(FTSIndexService::extractPDFChunks(path("broken.pdf"), dir.path()).empty());
    EXPECT_TRUE(FTSIndexService::extractPDFChunks(path("missing.pdf"), dir.path()).empty());
    // The log names the file without its folder. Comparing the whole list also shows that each
    // failure gives exactly one line.
    EXPECT_EQ(log.lines(), (QStringList{"error: Cannot open PDF: broken.pdf", "error: Cannot open PDF: missing.pdf"}));
}

// The argument order differs from extractPDFChunks: here the folder comes first and the file
// second.
TEST_F(FTSTextExtractionTest, WebPagesGiveTheirPlainTextAsSections)
{
    write("page.html", "<html><head><style>.x{}</style></head><body><h1>Head</h1><p>One. Two.</p></body></html>");
    // The style content is gone, the heading and the paragraph are separated by an empty line, and
    // both fit into one section without page numbers.
    EXPECT_EQ(FTSIndexService::extractHTMLChunks(dir.path(), path("page.html")),
              (std::vector<Chunk>{{"Head\n\nOne. Two.", "section", {}, {}}}));

    EXPECT_TRUE(FTSIndexService::extractHTMLChunks(dir.path(), path("absent.html")).empty());
    // A page whose only content is a script has no readable text and so gives no chunk, not an
    // empty one.
    write("empty.html", "<html><body><script>only()</script></body></html>");
    EXPECT_TRUE(FTSIndexService::extractHTMLChunks(dir.path(), path("empty.html")).empty());

    // As with PDFs, the converted copy wins even though "page.html" is still there and readable.
    write("content.md", "Converted web page.");
    EXPECT_EQ(texts(FTSIndexService::extractHTMLChunks(dir.path(), path("page.html"))),
              (QStringList{"Converted web page."}));
}

TEST_F(FTSTextExtractionTest, MarkdownFilesAreChunkedBySectionAndInvalidUtf8IsSkipped)
{
    write("note.md", "Intro.\n\n## Part\n\nBody.");
    // Text before the first heading is a chunk of its own, and a heading stays in the same chunk
    // as its body.
    EXPECT_EQ(texts(FTSIndexService::chunkTextFile(path("note.md"))), (QStringList{"Intro.", "## Part\n\nBody."}));
    write("latin1.md", "caf\xe9");
    EXPECT_TRUE(FTSIndexService::chunkTextFile(path("latin1.md")).empty());
    write("empty.md", "");
    EXPECT_TRUE(FTSIndexService::chunkTextFile(path("empty.md")).empty());
    EXPECT_TRUE(FTSIndexService::chunkTextFile(path("absent.md")).empty());
    // The converted copy is not consulted for Markdown files.
    write("content.md", "Should not be used.");
    EXPECT_EQ(texts(FTSIndexService::chunkTextFile(path("note.md"))), (QStringList{"Intro.", "## Part\n\nBody."}));
}

// In a link folder "content.md" is one file among others: it takes its place in the name order and
// does not replace the rest.
TEST_F(FTSTextExtractionTest, LinkFolderReadsMdAndTxtFilesInNameOrder)
{
    write("content.md", "Converted content.");
    write("a.txt", "Plain text file. Second sentence.");
    write("B.md", "# From B");
    // The extension is compared without regard to case, so this file is read.
    write("NOTES.MD", "Capital extension.");
    write("x.markdown", "Ignored extension.");
    write("bad.md", "caf\xe9");
    write("empty.txt", "");
    write("metadata.json", "{\"title\": \"ignored\"}");
    // The leading dot makes this a hidden name with nothing before it, and the file is left out
    // although its name ends in ".md".
    write(".md", "A hidden file without extension.");
    // A folder with a matching name must not be taken for a file.
    QDir(dir.path()).mkdir("folder.md");

    // Code-unit order: "B.md", "NOTES.MD", "a.txt", "bad.md", "content.md".
    EXPECT_EQ(FTSIndexService::extractMarkdownChunks(dir.path()),
              (std::vector<Chunk>{{"# From B", "section", {}, {}},
                                  {"Capital extension.", "section", {}, {}},
                                  {"Plain text file. Second sentence.", "section", {}, {}},
                                  {"Converted content.", "section", {}, {}}}));
    EXPECT_TRUE(FTSIndexService::extractMarkdownChunks(path("no-such-folder")).empty());
}

} // namespace

} // namespace fts_text_extraction_test_suite
