// Page export over PDFs the tests write: image files by page number at
// the chosen resolution and format, the mended report of pages that
// cannot be rendered, text with page headers, and the RTF read back.
#include "pdftools/PageExport.h"
#include "pdftools/PageRange.h"

#include "platform/pdf/PDFDocument.h"
#include "platform/pdf/PDFPage.h"
#include "platform/pdf/TestPDFBuilder.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vesk {
namespace page_export_test {

using pdf::PDFDocument;
namespace t = pdf::test;

// Builds small PDFs in a temporary folder, exports them through the page export functions, and
// judges the result by what lands on disk or comes back as a string. The image tests share one
// path: write a PDF, open it, pass 0-based page indexes to exportPageImages, then list the folder
// and read the images back. The text tests compare assembled text with the pages' own strings, and
// RTF is decoded again by readRTF. letterPages numbers its page texts from 1, so index 0 carries
// "Page 1 text".
std::shared_ptr<PDFDocument> letterPages(const QString &path, int count)
{
    t::TestPDF spec;
    for (int i = 0; i < count; ++i)
        spec.pages.push_back(t::textPage({QStringLiteral("Page %1 text").arg(i + 1)}));
    t::writePDF(path, spec);
    return PDFDocument::open(path);
}

// Subfolders are left out and names sort as text, not by number, so page_10.png comes before
// page_2.png in the expected lists.
QStringList filesIn(const QString &folder)
{
    QStringList names = QDir(folder).entryList(QDir::Files, QDir::Name);
    return names;
}

// GoogleTest builds a new fixture for each test, so each gets its own temporary folder and names
// such as one.pdf can be reused without clashing. The folder is removed when the fixture is
// destroyed.
class PageExportTest : public ::testing::Test
{
protected:
    // Joins the name to the temporary folder without creating anything, so a missing subfolder
    // stays missing until a test or the export makes it.
    QString path(const QString &name) const { return m_dir.filePath(name); }
    QTemporaryDir m_dir;
};

TEST_F(PageExportTest, DefaultsMakeTheFolderWithOnePNGPerPageAtTheResolution)
{
    auto doc = letterPages(path(QStringLiteral("three.pdf")), 3);
    // Neither "out" nor the folder below it exists yet, so the export has to create both levels.
    const QString folder = path(QStringLiteral("out/Exported Images"));
    const ImageExportResult result = exportPageImages(*doc, pagesToExport(PageRange::all(), 3), folder, {});
    EXPECT_FALSE(result.errorMessage());
    EXPECT_EQ(filesIn(folder), (QStringList{"page_1.png", "page_2.png", "page_3.png"}));
    for (const QString &name : filesIn(folder)) {
        QImageReader reader(QDir(folder).filePath(name));
        EXPECT_EQ(reader.format(), QByteArray("png"));
        // The empty options leave the resolution at its default, so this size pins that default to
        // 150 dpi.
        EXPECT_EQ(reader.size(), QSize(1275, 1650)) << "612 x 792 points at 150/72";
    }
}

TEST_F(PageExportTest, FilesAreNamedByPageNumberNotPosition)
{
    auto doc = letterPages(path(QStringLiteral("ten.pdf")), 10);
    const QString ranged = path(QStringLiteral("ranged"));
    // The range holds 0-based inclusive indexes: 2 to 4 become the files for pages 3 to 5. The low
    // resolution keeps the images small, at 170 x 220 pixels.
    EXPECT_FALSE(exportPageImages(*doc, pagesToExport(PageRange::range(2, 4), 10), ranged, {.dpi = 20}).errorMessage());
    EXPECT_EQ(filesIn(ranged), (QStringList{"page_3.png", "page_4.png", "page_5.png"}));
    const QString custom = path(QStringLiteral("custom"));
    // Page 40 is clamped to the last page and repeats collapse: 10, 2, 2, 40 become indexes 9, 1,
    // 1, 9, and then the list 1, 9.
    const auto pages = pagesToExport(pageRangeFromCustomText(QStringLiteral("10, 2, 2, 40"), 10), 10);
    EXPECT_FALSE(exportPageImages(*doc, pages, custom, {.dpi = 20}).errorMessage());
    EXPECT_EQ(filesIn(custom), (QStringList{"page_10.png", "page_2.png"})) << "no zero padding";
    const QString past = path(QStringLiteral("past"));
    // The indexes go in directly, without pagesToExport, so the export itself has to cope with 10
    // and 11 in a document whose last index is 9.
    EXPECT_FALSE(exportPageImages(*doc, {8, 9, 10, 11}, past, {.dpi = 20}).errorMessage())
        << "pages the document lacks are skipped without a word";
    EXPECT_EQ(filesIn(past), (QStringList{"page_10.png", "page_9.png"}));
}

TEST_F(PageExportTest, JPEGAndTIFFTakeTheirExtensionsAndEncoders)
{
    auto doc = letterPages(path(QStringLiteral("one.pdf")), 1);
    const QString jpeg = path(QStringLiteral("jpeg"));
    EXPECT_FALSE(exportPageImages(*doc, {0}, jpeg, {.dpi = 36, .format = PageImageFormat::jpeg}).errorMessage());
    EXPECT_EQ(filesIn(jpeg), QStringList{"page_1.jpg"});
    EXPECT_EQ(QImageReader(QDir(jpeg).filePath("page_1.jpg")).format(), QByteArray("jpeg"));

    // TIFF support comes from a Qt plugin. Asserting it first makes a machine without the plugin
    // fail here, with the package named, and not in the export checks below.
    ASSERT_TRUE(QImageWriter::supportedImageFormats().contains("tiff")) << "qt6-image-formats-plugins";
    const QString tiff = path(QStringLiteral("tiff"));
    EXPECT_FALSE(exportPageImages(*doc, {0}, tiff, {.dpi = 36, .format = PageImageFormat::tiff}).errorMessage());
    EXPECT_EQ(filesIn(tiff), QStringList{"page_1.tiff"});
    QImageReader reader(QDir(tiff).filePath("page_1.tiff"));
    EXPECT_EQ(reader.format(), QByteArray("tiff"));
    // At 36 dpi a point is half a pixel, so 612 x 792 becomes 306 x 396.
    EXPECT_EQ(reader.size(), QSize(306, 396));
}

TEST_F(PageExportTest, TheJPEGQualityReachesTheEncoder)
{
    auto doc = letterPages(path(QStringLiteral("one.pdf")), 1);
    // Scale 1.0 is one pixel per point, the same as the 72 dpi used for the export below. The byte
    // comparison depends on both renders having the same pixels.
    const QImage render = doc->page(0)->render({.scale = 1.0});
    auto encoded = [&](int quality) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setQuality(quality);
        // An ASSERT macro returns void and can't be used in a lambda that returns bytes, so a
        // failed write is recorded with EXPECT.
        EXPECT_TRUE(writer.write(render));
        return bytes;
    };
    const QString folder = path(QStringLiteral("q"));
    ASSERT_FALSE(exportPageImages(*doc, {0}, folder, {.dpi = 72, .format = PageImageFormat::jpeg, .jpegQuality = 0.1})
                     .errorMessage());
    QFile file(QDir(folder).filePath("page_1.jpg"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    EXPECT_EQ(written, encoded(10)) << "0.1 is quality 10";
    // A second quality must give other bytes, otherwise the match above would also hold for an
    // encoder that ignored the setting.
    EXPECT_NE(written, encoded(85));
}

TEST_F(PageExportTest, AnExistingPageFileIsReplaced)
{
    auto doc = letterPages(path(QStringLiteral("one.pdf")), 1);
    const QString folder = path(QStringLiteral("again"));
    ASSERT_TRUE(QDir().mkpath(folder));
    {
        // The inner block ends the file's life before the export runs, so the old bytes are
        // flushed and the handle is closed by then.
        QFile old(QDir(folder).filePath("page_1.png"));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("an older file");
    }
    EXPECT_FALSE(exportPageImages(*doc, {0}, folder, {.dpi = 30}).errorMessage());
    // The old content is no image and would give no valid size. 612 x 30/72 is 255 and 792 x 30/72
    // is 330, so these numbers can only come from the new file.
    EXPECT_EQ(QImageReader(QDir(folder).filePath("page_1.png")).size(), QSize(255, 330));
}

TEST_F(PageExportTest, RotatedPagesAreDrawnAsTheyShow)
{
    t::TestPDF spec;
    spec.pages.push_back(t::textPage({QStringLiteral("Turned")}));
    spec.pages.back().rotate = 90;
    t::writePDF(path(QStringLiteral("r.pdf")), spec);
    auto doc = PDFDocument::open(path(QStringLiteral("r.pdf")));
    const QString folder = path(QStringLiteral("rot"));
    EXPECT_FALSE(exportPageImages(*doc, {0}, folder, {.dpi = 72}).errorMessage());
    // At 72 dpi the unrotated page would be 612 x 792. The quarter turn swaps the sides.
    EXPECT_EQ(QImageReader(QDir(folder).filePath("page_1.png")).size(), QSize(792, 612));
}

// Mended: a page too large to render at the resolution used to vanish
// from the export without a word.
TEST_F(PageExportTest, PagesThatCannotBeRenderedAreNamedAndTheOthersWritten)
{
    t::TestPDF spec;
    spec.pages.push_back(t::textPage({QStringLiteral("small")}));
    t::TestPage huge;
    // At 600 dpi a side of 14400 points becomes 14400 x 600/72 = 120000 pixels, or 14.4 billion
    // pixels for the page.
    huge.mediaBox = QRectF(0, 0, 14400, 14400);
    spec.pages.push_back(huge);
    spec.pages.push_back(t::textPage({QStringLiteral("small")}));
    // A second huge page after a good one shows that the export carries on after a failure and
    // collects more than one failed page.
    spec.pages.push_back(huge);
    t::writePDF(path(QStringLiteral("huge.pdf")), spec);
    auto doc = PDFDocument::open(path(QStringLiteral("huge.pdf")));
    const QString folder = path(QStringLiteral("big"));
    const ImageExportResult result = exportPageImages(*doc, {0, 1, 2, 3}, folder, {.dpi = 600});
    // The list holds 0-based indexes while the message counts from 1, so 1 and 3 are reported as
    // pages 2 and 4.
    EXPECT_EQ(result.failedPages, (std::vector<qint64>{1, 3}));
    EXPECT_EQ(result.errorMessage(), QStringLiteral("Export failed: could not render page 2, 4"));
    EXPECT_EQ(filesIn(folder), (QStringList{"page_1.png", "page_3.png"})) << "the written files stay";
}

TEST_F(PageExportTest, AFolderOrFileThatCannotBeWrittenStopsWithItsReason)
{
    auto doc = letterPages(path(QStringLiteral("two.pdf")), 2);
    QFile blocker(path(QStringLiteral("plain-file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    // The empty file must exist on disk under this name, because the export below is asked to make
    // a folder beneath it, which the file system refuses.
    blocker.close();
    const ImageExportResult underFile =
        exportPageImages(*doc, {0, 1}, path(QStringLiteral("plain-file/Exported Images")), {.dpi = 20});
    ASSERT_TRUE(underFile.errorMessage());
    EXPECT_TRUE(underFile.errorMessage()->startsWith(QStringLiteral("Export failed: ")));
    // The reason depends on the system, so the test asks that some text follows the prefix and
    // leaves its wording open.
    EXPECT_GT(underFile.errorMessage()->size(), QStringLiteral("Export failed: ").size());
    EXPECT_TRUE(underFile.writtenFiles.empty());

    // A folder where page 2's file would go: page 1 stays, page 2 stops it.
    const QString folder = path(QStringLiteral("blocked"));
    // mkpath creates the parent too, so the target folder already exists and the obstacle is the
    // directory that bears the name of page 2's file.
    ASSERT_TRUE(QDir().mkpath(QDir(folder).filePath("page_2.png")));
    const ImageExportResult blocked = exportPageImages(*doc, {0, 1}, folder, {.dpi = 20});
    ASSERT_TRUE(blocked.failure);
    EXPECT_EQ(blocked.writtenFiles, std::vector<QString>{QDir(folder).filePath("page_1.png")});
    EXPECT_EQ(QImageReader(QDir(folder).filePath("page_1.png")).size(), QSize(170, 220));
    // The Files filter leaves out the blocking directory itself, and Hidden brings in dot files,
    // so a leftover temporary file named after page 2 would show up here.
    EXPECT_FALSE(QDir(folder).entryList(QDir::Files | QDir::Hidden).join(' ').contains(QStringLiteral("page_2")))
        << "nothing half-written";
}

TEST_F(PageExportTest, TextHasAHeaderPerPageAndEndsWithTwoLineFeeds)
{
    t::TestPDF spec;
    spec.pages.push_back(t::textPage({QStringLiteral("Alpha")}));
    spec.pages.push_back(t::TestPage{}); // no text
    spec.pages.push_back(t::textPage({QStringLiteral("Gamma")}));
    t::writePDF(path(QStringLiteral("t.pdf")), spec);
    auto doc = PDFDocument::open(path(QStringLiteral("t.pdf")));
    // Index 7 lies past the three pages and adds neither text nor header. The empty second page
    // still gets its header, followed by an empty string and the two line feeds.
    const QString text = assemblePageText(*doc, {0, 1, 2, 7});
    const QString first = doc->page(0)->string();
    const QString third = doc->page(2)->string();
    // The expected text is built from the pages' own strings, so this guards against a comparison
    // that would pass with both of them empty.
    ASSERT_TRUE(first.contains(QStringLiteral("Alpha")));
    EXPECT_EQ(text, QStringLiteral("--- Page 1 ---\n") + first + QStringLiteral("\n\n--- Page 2 ---\n\n\n--- Page 3 ---\n") +
                        third + QStringLiteral("\n\n"));
}

struct NameCase
{
    const char *title;
    PageExportFormat format;
    const char *proposed;
};

class ProposedName : public ::testing::TestWithParam<NameCase>
{
};

// The ending is removed wherever it occurs and not just at the end: a.pdf.b.pdf shrinks to a.b and
// then gets .txt. Matching is case-sensitive, so Report.PDF keeps its ending and becomes
// Report.PDF.txt.
TEST_P(ProposedName, DropsEveryLowerCasePdfAndAddsTheExtension)
{
    EXPECT_EQ(proposedTextFileName(QString::fromUtf8(GetParam().title), GetParam().format),
              QString::fromUtf8(GetParam().proposed));
}

INSTANTIATE_TEST_SUITE_P(Table, ProposedName,
                         ::testing::Values(NameCase{"Paper.pdf", PageExportFormat::plainText, "Paper.txt"},
                                           NameCase{"Paper.pdf", PageExportFormat::rtf, "Paper.rtf"},
                                           NameCase{"Report.PDF", PageExportFormat::plainText, "Report.PDF.txt"},
                                           NameCase{"Untitled", PageExportFormat::plainText, "Untitled.txt"},
                                           NameCase{"notes", PageExportFormat::plainText, "notes.txt"},
                                           NameCase{"a.pdf.b.pdf", PageExportFormat::plainText, "a.b.txt"}));

// A reader of the RTF we write: groups, control words with their numbers,
// \uN with its one fallback character, and escaped symbols.
QString readRTF(const QByteArray &rtf)
{
    QString out;
    int depth = 0;
    int skipGroupDepth = -1; // inside {\fonttbl ...}
    for (qsizetype i = 0; i < rtf.size(); ++i) {
        const char c = rtf[i];
        if (c == '{') {
            ++depth;
            continue;
        }
        if (c == '}') {
            // Compare before lowering the depth, since the stored value is the depth inside the
            // group. With the font table at depth 2, a nested font entry closes at 3 and skipping
            // goes on until the brace at 2.
            if (depth == skipGroupDepth)
                skipGroupDepth = -1;
            --depth;
            continue;
        }
        if (c == '\\') {
            const char n = i + 1 < rtf.size() ? rtf[i + 1] : '\0';
            // Escaped symbols are handled before control words, and the extra step past the symbol
            // keeps an escaped brace from being counted as a group.
            if (n == '\\' || n == '{' || n == '}') {
                if (skipGroupDepth < 0)
                    out += QLatin1Char(n);
                ++i;
                continue;
            }
            qsizetype j = i + 1;
            QByteArray word;
            while (j < rtf.size() && std::isalpha(uchar(rtf[j])))
                word += rtf[j++];
            QByteArray number;
            while (j < rtf.size() && (rtf[j] == '-' || std::isdigit(uchar(rtf[j]))))
                number += rtf[j++];
            // One space after a control word is its delimiter and not text. A second space would
            // be kept as content.
            if (j < rtf.size() && rtf[j] == ' ')
                ++j;
            // The loop adds one again, so stepping back here makes it resume at the first
            // character after the control word.
            i = j - 1;
            if (word == "fonttbl")
                skipGroupDepth = depth;
            // This comes after the test for fonttbl, so the word that opens the skipped group
            // takes effect at once. Other control words inside that group produce no output.
            if (skipGroupDepth >= 0)
                continue;
            if (word == "par")
                out += QLatin1Char('\n');
            else if (word == "tab")
                out += QLatin1Char('\t');
            else if (word == "u") {
                out += QChar(char16_t(quint16(number.toInt())));
                ++i; // the fallback character
            }
            continue;
        }
        // Raw line breaks in RTF source carry no text; a line feed in the result comes from \par.
        if (c == '\n' || c == '\r' || skipGroupDepth >= 0)
            continue;
        out += QLatin1Char(c);
    }
    return out;
}

TEST_F(PageExportTest, RTFIsARealDocumentThatReadsBackToTheText)
{
    // The sample mixes the characters that need special care: accents, a dash, braces, a
    // backslash, a tab, and an emoji that takes two UTF-16 units.
    const QString text = QStringLiteral("--- Page 1 ---\nCafé – {braces} \\ back\tslash 😀\n\n");
    const QByteArray rtf = rtfDocument(text);
    EXPECT_TRUE(rtf.startsWith("{\\rtf1"));
    EXPECT_TRUE(rtf.trimmed().endsWith('}'));
    // char may be signed, and a high byte would then be negative and pass the comparison, hence
    // the cast.
    for (char c : rtf)
        EXPECT_LT(uchar(c), 0x80) << "plain ASCII";
    // The count matches substrings, so a \pard in the output would be counted as well. The sample
    // has three line feeds.
    EXPECT_EQ(rtf.count("\\par"), 3) << "one per line";
    EXPECT_EQ(readRTF(rtf), text);

    const QString file = path(QStringLiteral("Paper.rtf"));
    // An empty optional means success; a value is the reason for the failure.
    EXPECT_FALSE(writeTextExport(file, text, PageExportFormat::rtf));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), rtf);
}

TEST_F(PageExportTest, PlainTextIsUTF8AndAFailedWriteSaysWhy)
{
    const QString text = QStringLiteral("Ünïcode\n");
    const QString file = path(QStringLiteral("Paper.txt"));
    EXPECT_FALSE(writeTextExport(file, text, PageExportFormat::plainText));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), text.toUtf8());
    // Unlike the image export, writing text does not create missing parent folders, so this path
    // fails.
    const std::optional<QString> failure =
        writeTextExport(path(QStringLiteral("missing/folder/x.txt")), text, PageExportFormat::plainText);
    ASSERT_TRUE(failure);
    EXPECT_FALSE(failure->isEmpty());
}

TEST(ExportEnumerations, RawValuesAreTheLabels)
{
    EXPECT_EQ(allCases<PageExportFormat>(),
              (QList<PageExportFormat>{PageExportFormat::images, PageExportFormat::rtf, PageExportFormat::plainText}));
    EXPECT_EQ(toRawValue(PageExportFormat::rtf), QStringLiteral("Rich Text (RTF)"));
    EXPECT_EQ(fromRawValue<PageExportFormat>(QStringLiteral("Plain Text")), PageExportFormat::plainText);
    EXPECT_EQ(fromRawValue<PageImageFormat>(QStringLiteral("JPEG")), PageImageFormat::jpeg);
    // The lookup is by exact label, case included. The label JPEG is also distinct from the file
    // extension jpg.
    EXPECT_EQ(fromRawValue<PageImageFormat>(QStringLiteral("jpeg")), std::nullopt);
    EXPECT_EQ(fileExtension(PageImageFormat::jpeg), QStringLiteral("jpg"));
    EXPECT_EQ(fileExtension(PageImageFormat::tiff), QStringLiteral("tiff"));
}

} // namespace page_export_test
} // namespace vesk
