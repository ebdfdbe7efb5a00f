// Our page text and pixels against mutool's on the same file: the same
// words in the same order, and the same colours at every pixel within a
// rounding step. Skipped when mutool is not installed.
#include "PDFTestSupport.h"

#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include "support/TestServices.h"

namespace vesk::pdf::test {
namespace {

// Splits on runs of whitespace and drops empty parts, so line breaks, indents and blank lines that
// the two extractors place differently don't count. What remains to compare is the words and their
// order.
QStringList words(const QString &text)
{
    static const QRegularExpression space(QStringLiteral("\\s+"));
    return text.split(space, Qt::SkipEmptyParts);
}

TEST(PDFCrossCheckTest, PageTextMatchesMutoolWordForWord)
{
    VESK_REQUIRE_SERVICE(vesk::test::programAvailable("mutool"), "mutool");
    TestPDF spec;
    for (int p = 0; p < 3; ++p) {
        TestPage page = textPage({QStringLiteral("Page %1 starts (with parentheses) here").arg(p + 1),
                                  QStringLiteral("office affluent fjord - a second line"),
                                  QStringLiteral("third line: 3.14, 42%, done.")});
        // The three pages are turned by 0, 90 and 180 degrees, so the reading order is also
        // compared on pages that aren't upright.
        page.rotate = p * 90;
        // A smaller piece of text well away from the three lines gives each page a second place to
        // read from, which the order of words has to fit in.
        page.texts.push_back(TestText{QPointF(300, 100), QStringLiteral("far corner"), 9});
        spec.pages.push_back(page);
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cross.pdf"));
    writePDF(path, spec);

    auto doc = PDFDocument::open(path);
    for (int p = 0; p < doc->pageCount(); ++p) {
        QProcess mutool;
        // The lone dash after -o sends the text to standard output, where it is read back below.
        // Mutool counts pages from one, hence p + 1.
        mutool.start(QStringLiteral("mutool"), {QStringLiteral("draw"), QStringLiteral("-q"), QStringLiteral("-F"),
                                                QStringLiteral("txt"), QStringLiteral("-o"), QStringLiteral("-"), path,
                                                QString::number(p + 1)});
        // False after 30 seconds or when the program did not start; the test then ends here rather
        // than compare against partial output.
        ASSERT_TRUE(mutool.waitForFinished(30000));
        const QString theirs = QString::fromUtf8(mutool.readAllStandardOutput());
        EXPECT_EQ(words(doc->page(p)->string()), words(theirs)) << "page " << p + 1;
    }
}

// A binary RGB PNM ("P6", maximum 255) as an image; null when it is not one.
QImage readPPM(const QByteArray &bytes)
{
    // Exactly one whitespace byte is taken after 255. The pixels start right there, and a first
    // sample such as 10 or 32 would be swallowed by a greedy match.
    static const QRegularExpression header(QStringLiteral("^P6\\s+(\\d+)\\s+(\\d+)\\s+255\\s"));
    // Latin-1 turns each byte into one character, so the length of the match is also the byte
    // offset of the pixels. The header fits well within 64 bytes.
    const QRegularExpressionMatch m = header.match(QString::fromLatin1(bytes.left(64)));
    if (!m.hasMatch())
        return {};
    const int w = m.captured(1).toInt();
    const int h = m.captured(2).toInt();
    const qsizetype start = m.capturedLength(0);
    // The size must match exactly, so truncated or trailing data gives a null image. A 2 by 2
    // image needs 12 bytes after the header. Widening w first keeps the product out of int
    // arithmetic.
    if (bytes.size() - start != qsizetype(w) * h * 3)
        return {};
    QImage image(w, h, QImage::Format_RGB888);
    // Copied row by row because QImage pads each scan line to a multiple of four bytes: a row 3
    // pixels wide holds 9 bytes of colour but takes 12, while the PNM rows are packed.
    for (int y = 0; y < h; ++y)
        std::memcpy(image.scanLine(y), bytes.constData() + start + qsizetype(y) * w * 3, std::size_t(w) * 3);
    return image;
}

// One page to draw both ways: its rotation in degrees, the resolution, and raw content stream
// operators added to the text.
struct MutoolPixelCase
{
    const char *name;
    int rotate;
    double dpi;
    QByteArray extraContent;
};

class PixelCrossCheckTest : public ::testing::TestWithParam<MutoolPixelCase>
{
};

TEST_P(PixelCrossCheckTest, PageDrawsTheColoursMutoolDraws)
{
    VESK_REQUIRE_SERVICE(vesk::test::programAvailable("mutool"), "mutool");
    const MutoolPixelCase &c = GetParam();
    TestPDF spec;
    TestPage page;
    page.rotate = c.rotate;
    // The lines run from y = 760 down to 760 - 39 * 13 = 253, which leaves the bottom of the page
    // free for the extra content.
    for (int line = 0; line < 40; ++line)
        page.texts.push_back(TestText{QPointF(40, 760 - line * 13.0),
                                      QStringLiteral("%1 lorem ipsum dolor sit amet, consectetur adipiscing elit").arg(line), 10});
    page.extraContent = c.extraContent;
    spec.pages.push_back(page);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pixels.pdf"));
    writePDF(path, spec);

    QProcess mutool;
    mutool.start(QStringLiteral("mutool"), {QStringLiteral("draw"), QStringLiteral("-q"), QStringLiteral("-r"),
                                            QString::number(c.dpi), QStringLiteral("-c"), QStringLiteral("rgb"),
                                            QStringLiteral("-F"), QStringLiteral("pnm"), QStringLiteral("-o"),
                                            QStringLiteral("-"), path, QStringLiteral("1")});
    ASSERT_TRUE(mutool.waitForFinished(30000));
    const QImage theirs = readPPM(mutool.readAllStandardOutput());
    ASSERT_FALSE(theirs.isNull()) << "mutool gave no RGB PNM";

    const QImage ours = PDFDocument::open(path)->page(0)->renderAtDPI(c.dpi);
    // Must hold before the loops, which index both images by one set of bounds. A 612 by 792 point
    // page at 144 dpi is 1224 by 1584 pixels.
    ASSERT_EQ(ours.size(), theirs.size());
    // Brings our image to three bytes a pixel in the order of the PNM, so that byte x of a row
    // means the same channel in both.
    const QImage rgb = ours.convertToFormat(QImage::Format_RGB888);
    int worst = 0;
    qint64 inked = 0;
    for (int y = 0; y < rgb.height(); ++y) {
        const uchar *a = rgb.constScanLine(y);
        const uchar *b = theirs.constScanLine(y);
        // Counts the colour bytes of a row, not its stride, so the padding at the end of the scan
        // lines is left out.
        for (int x = 0; x < rgb.width() * 3; ++x) {
            worst = std::max(worst, std::abs(int(a[x]) - int(b[x])));
            // Counts dark channel samples in mutool's image, so a black pixel adds three. Without
            // this, two blank pages would agree perfectly and pass.
            inked += b[x] < 128;
        }
    }
    EXPECT_GT(inked, 1000) << "the page drew next to nothing";
    EXPECT_LE(worst, 2) << "largest difference in a colour channel";
}

INSTANTIATE_TEST_SUITE_P(
    Pages, PixelCrossCheckTest,
    ::testing::Values(MutoolPixelCase{"blackTextAt144", 0, 144, {}},
                      MutoolPixelCase{"colouredTextAndFillsRotatedAt100", 90, 100,
                               "0.8 0.1 0.1 rg BT /F1 18 Tf 60 120 Td (Red words) Tj ET\n"
                               "0.1 0.5 0.9 rg 300 60 120 40 re f 0 0.6 0 RG 2 w 40 40 m 500 200 l S\n"}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace vesk::pdf::test
