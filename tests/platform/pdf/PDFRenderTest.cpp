// Rendering: pixel sizes, regions, rotation, thumbnails, display lists on
// worker threads, private copies with a MuPDF context of their own.
#include "PDFTestSupport.h"

#include "platform/pdf/PDFDisplayList.h"
#include "platform/pdf/PDFMemory.h"

#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>
#include <thread>

namespace vesk::pdf::test {
namespace {

// Renders small PDFs built in memory or in a temporary directory and compares the resulting images
// by size, format and pixel. Parameter tables feed the size, tile and private-copy tests, so a new
// case is a new row. Three drawing paths are held against one another: rendering a page directly,
// replaying its display list, and doing either in a document opened with readOnlyPrivate. The
// threaded tests compute their expected images first, on the main thread, and the workers then
// compare or store results in slots of their own. Lists are also used after their documents have
// been released, so lifetime is under test as well as pixels.
struct SizeCase
{
    const char *name;
    QRectF mediaBox;
    int rotate;
    // Pixels are points times dpi / 72 with the fraction dropped. At 100 dpi the A4 width gives
    // 595.28 * 100 / 72 = 826.8, expected as 826 where rounding would give 827.
    double dpi;
    QSize expected;
};

class RenderSizeTest : public ::testing::TestWithParam<SizeCase>
{
};

TEST_P(RenderSizeTest, PixelSizesAreTruncatedScaledSizes)
{
    const SizeCase &c = GetParam();
    TestPDF spec;
    TestPage page;
    page.mediaBox = c.mediaBox;
    page.rotate = c.rotate;
    spec.pages.push_back(page);
    const QImage image = openSpec(spec)->page(0)->renderAtDPI(c.dpi);
    EXPECT_EQ(image.size(), c.expected);
    EXPECT_EQ(image.format(), QImage::Format_ARGB32_Premultiplied);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, RenderSizeTest,
    ::testing::Values(SizeCase{"letter150", QRectF(0, 0, 612, 792), 0, 150, QSize(1275, 1650)},
                      SizeCase{"letter72", QRectF(0, 0, 612, 792), 0, 72, QSize(612, 792)},
                      SizeCase{"letter144", QRectF(0, 0, 612, 792), 0, 144, QSize(1224, 1584)},
                      SizeCase{"a4At100", QRectF(0, 0, 595.28, 841.89), 0, 100, QSize(826, 1169)},
                      SizeCase{"rotated", QRectF(0, 0, 612, 792), 90, 72, QSize(792, 612)},
                      SizeCase{"offsetOrigin", QRectF(100, 200, 300, 400), 0, 144, QSize(600, 800)}),
    [](const auto &info) { return std::string(info.param.name); });

TestPDF letterWithText()
{
    TestPDF spec;
    TestPage page = textPage({QStringLiteral("Ink here")});
    page.extraContent = "0 0 0 rg 300 100 50 50 re f\n"; // black square at (300,100)-(350,150)
    spec.pages.push_back(page);
    return spec;
}

bool isWhite(QRgb p)
{
    return qRed(p) == 255 && qGreen(p) == 255 && qBlue(p) == 255 && qAlpha(p) == 255;
}

TEST(PDFRenderTest, BackgroundIsOpaqueWhiteAndInkLandsWherePageSpaceSays)
{
    const QImage image = openSpec(letterWithText())->page(0)->renderAtDPI(72);
    ASSERT_FALSE(image.isNull());
    EXPECT_TRUE(isWhite(image.pixel(10, 10)));
    // Page y = 125 is image row 792 - 125 = 667.
    EXPECT_EQ(image.pixel(325, 667) & 0xffffff, 0u);
    EXPECT_TRUE(isWhite(image.pixel(325, 125)));
}

TEST(PDFRenderTest, OpaqueRenderHasNoAlphaAndTheSamePixels)
{
    auto page = openSpec(letterWithText())->page(0);
    PDFRenderOptions options;
    // At this scale a 612-point row is 918 pixels or 2754 bytes, which QImage pads to 2756 to
    // reach a multiple of four. Copying rows as if they were packed would shear the picture.
    options.scale = 1.5; // an odd row length: RGB888 rows are padded
    const QImage withAlpha = page->render(options);
    options.opaque = true;
    const QImage opaque = page->render(options);
    ASSERT_EQ(opaque.format(), QImage::Format_RGB888);
    ASSERT_EQ(opaque.size(), withAlpha.size());
    EXPECT_FALSE(opaque.hasAlphaChannel());
    // Both sides become RGB32 so that the comparison is about colour alone and not about the
    // differing formats.
    EXPECT_EQ(opaque.convertToFormat(QImage::Format_RGB32), withAlpha.convertToFormat(QImage::Format_RGB32));
}

TEST(PDFRenderTest, RegionRendersOnlyThatRectangle)
{
    auto page = openSpec(letterWithText())->page(0);
    PDFRenderOptions options;
    options.scale = 2.0;
    // The region is in page space, with y upwards: 70 points at scale 2 give 140 pixels. The
    // square spans x 300 to 350, so it covers image columns 20 to 120, and the same rows. Pixel
    // (70, 70) is its centre and (5, 5) lies in the white margin.
    options.region = QRectF(290, 90, 70, 70); // around the black square
    const QImage image = page->render(options);
    ASSERT_EQ(image.size(), QSize(140, 140));
    EXPECT_EQ(image.pixel(70, 70) & 0xffffff, 0u);
    EXPECT_TRUE(isWhite(image.pixel(5, 5)));

    // A region without width is not an error: it yields a null image.
    options.region = QRectF(10, 10, 0, 50);
    EXPECT_TRUE(page->render(options).isNull());
}

TEST(PDFRenderTest, ThumbnailFitsTheLargestSideAtDoubleDensity)
{
    TestPDF spec;
    spec.pages.push_back(TestPage{});
    // The argument counts logical pixels, and the bitmap has two per logical pixel. The longest
    // side is therefore 480, and a 612 by 792 shape gives 612 * 480 / 792 = 370.9, cut to 370.
    const QImage thumb = openSpec(spec)->page(0)->thumbnail(240);
    EXPECT_EQ(thumb.size(), QSize(370, 480));
    EXPECT_DOUBLE_EQ(thumb.devicePixelRatio(), 2.0);
    EXPECT_TRUE(openSpec(spec)->page(0)->thumbnail(0).isNull());
}

TEST(PDFRenderTest, AbsurdPageSizeIsRefusedNotAllocated)
{
    TestPDF spec;
    TestPage huge;
    // 14400 points at 600 dpi come to 120000 pixels a side, about 57 GB at four bytes a pixel. The
    // refusal has to come before the bitmap is allocated.
    huge.mediaBox = QRectF(0, 0, 14400, 14400);
    spec.pages.push_back(huge);
    auto page = openSpec(spec)->page(0);
    try {
        (void)page->renderAtDPI(600);
        FAIL() << "rendered a 120000-pixel square";
    } catch (const PDFError &e) {
        EXPECT_EQ(e.code(), PDFErrorCode::imageTooLarge);
    }
    // The limit concerns the output and not the page: the same page object still draws at a small
    // size after the throw.
    EXPECT_EQ(page->thumbnail(100).size(), QSize(200, 200));
}

TEST(PDFDisplayListTest, RendersLikeThePageOnManyThreadsAtOnce)
{
    TestPDF spec;
    for (int i = 0; i < 4; ++i) {
        TestPage page = textPage({QStringLiteral("Tile %1").arg(i), QStringLiteral("more text on the page")});
        page.extraContent = "0.2 0.4 0.8 rg 100 100 300 200 re f\n";
        spec.pages.push_back(page);
    }
    auto doc = openSpec(spec);
    std::vector<std::shared_ptr<PDFDisplayList>> lists;
    std::vector<QImage> expected;
    PDFRenderOptions options;
    // Pages and lists must be drawn with the same options, since the images are compared for exact
    // equality.
    options.scale = 0.75;
    for (int i = 0; i < 4; ++i) {
        lists.push_back(doc->page(i)->displayList());
        expected.push_back(doc->page(i)->render(options));
    }
    doc.reset(); // lists keep what they need

    // Sized before the threads start, so each thread writes to its own element and the vector
    // never reallocates under them. Eight threads share four lists, so threads t and t + 4 replay
    // the same one.
    std::vector<QImage> got(8);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] { got[std::size_t(t)] = lists[std::size_t(t % 4)]->render(options); });
    for (auto &t : threads)
        t.join();
    for (int t = 0; t < 8; ++t)
        EXPECT_EQ(got[std::size_t(t)], expected[std::size_t(t % 4)]) << "thread " << t;
}

struct TileCase
{
    const char *name;
    QRectF mediaBox;
    int rotate;
    double scale;
};

class DisplayListTileTest : public ::testing::TestWithParam<TileCase>
{
};

// Page-space rectangle of the square tile whose top-left corner is (dx, dy)
// in unscaled device space, for the rotations the cases use.
QRectF tileRegion(const TileCase &c, double dx, double dy, double side)
{
    // QRectF calls the smaller y "top", but page y grows upwards, so box.bottom() is the upper
    // edge of the page. On an unrotated letter page the tile at (100, 200) with side 100 starts at
    // y = 792 - 200 - 100 = 492.
    const QRectF &box = c.mediaBox;
    // With a quarter turn, device x runs along page y and device y along page x, both from the
    // box's lowest corner. The tile at (100, 200) is then the page rectangle starting at (200,
    // 100).
    if (c.rotate == 90)
        return {box.left() + dy, box.top() + dx, side, side};
    return {box.left() + dx, box.bottom() - dy - side, side, side};
}

// Largest difference of one channel between two images of one size.
int largestDifference(const QImage &a, const QImage &b)
{
    // Both images must have the same size, because the loops follow the first and read the second
    // at the same coordinates. The result is 0 for equal images and at most 255.
    int most = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            most = std::max({most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                             std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    }
    return most;
}

// Tiles skip the drawing commands outside them; every tile must still hold
// its part of the whole page, for ink crossing tile edges, strokes and clips.
TEST_P(DisplayListTileTest, EveryTileEqualsItsPartOfTheWholePage)
{
    const TileCase &c = GetParam();
    TestPDF spec;
    TestPage page = textPage({QStringLiteral("Text running across the tile edges"),
                              QStringLiteral("a second line of the same page")});
    page.mediaBox = c.mediaBox;
    page.rotate = c.rotate;
    // topLeft() holds the smallest x and y of the box, which is the lower left corner of the page.
    // The cm operator moves the extra drawing there, so a box with an offset origin shows the same
    // figure.
    const QPointF o = c.mediaBox.topLeft();
    // The rectangle runs from 90 to 320 and so crosses several tile edges. The line is thin and
    // slightly sloped, which gives it a bounding box much larger than its ink. The last fill
    // covers the page but shows only inside the clip triangle, so a tile that skipped the clip
    // would turn red.
    page.extraContent = QStringLiteral("1 0 0 1 %1 %2 cm\n"
                                       "0.2 0.4 0.8 rg 90 90 230 230 re f\n"
                                       "0 g 3 w 20 400 m 590 431 l S\n"
                                       "q 50 50 m 550 700 l 560 60 l h W n 0.9 0.1 0.1 rg 0 0 612 792 re f Q\n")
                            .arg(o.x())
                            .arg(o.y())
                            .toLatin1();
    spec.pages.push_back(page);
    auto doc = openSpec(spec);
    const auto list = doc->page(0)->displayList();

    PDFRenderOptions whole;
    whole.scale = c.scale;
    const QImage full = list->render(whole);
    // The list must first match the page itself, otherwise the tiles below would be measured
    // against a wrong picture.
    ASSERT_EQ(full, doc->page(0)->render(whole));

    const double side = 100;
    const bool turned = c.rotate == 90;
    const double deviceW = turned ? c.mediaBox.height() : c.mediaBox.width();
    const double deviceH = turned ? c.mediaBox.width() : c.mediaBox.height();
    int tiles = 0;
    // Just the tiles that fit completely are drawn; the strips left over at the right and bottom
    // edges are passed by.
    for (double dy = 0; dy + side <= deviceH; dy += side) {
        for (double dx = 0; dx + side <= deviceW; dx += side) {
            PDFRenderOptions options;
            options.scale = c.scale;
            options.region = tileRegion(c, dx, dy, side);
            const QImage tile = list->render(options);
            // Tile corners are multiples of 100 and the scales in the table are whole numbers, so
            // these products are exact. A fractional scale could truncate here and shift the part
            // being compared.
            const int px = int(dx * c.scale);
            const int py = int(dy * c.scale);
            ASSERT_EQ(tile.size(), QSize(int(side * c.scale), int(side * c.scale)));
            const QImage part = full.copy(px, py, tile.width(), tile.height());
            // MuPDF's anti-aliasing of an edge depends a little on where the
            // bitmap starts, with or without a scissor: ink must all be there.
            EXPECT_LE(largestDifference(tile, part), 24) << "tile at " << px << "," << py;
            // Exactly what the same region drawn without skipping anything gives.
            EXPECT_EQ(tile, doc->page(0)->render(options)) << "tile at " << px << "," << py;
            ++tiles;
        }
    }
    // Guards against loops that compared nothing. A 612 by 792 page holds 6 by 7 = 42 tiles,
    // turned or not.
    EXPECT_GE(tiles, 30);
}

INSTANTIATE_TEST_SUITE_P(
    Tiles, DisplayListTileTest,
    ::testing::Values(TileCase{"letterAt2", QRectF(0, 0, 612, 792), 0, 2.0},
                      TileCase{"offsetAt1", QRectF(100, 200, 612, 792), 0, 1.0},
                      TileCase{"rotatedAt3", QRectF(0, 0, 612, 792), 90, 3.0}),
    [](const auto &info) { return std::string(info.param.name); });

// Private copies: a read-only copy in a MuPDF context of its own must draw
// and read exactly what the shared context does, from any thread.

TestPDF privateCopySpec(int pages)
{
    TestPDF spec;
    for (int i = 0; i < pages; ++i) {
        // The page number is part of the text, so drawing the wrong page changes the pixels and
        // cannot pass unnoticed.
        TestPage page = textPage({QStringLiteral("Page %1 of the private copy").arg(i),
                                  QStringLiteral("glyphs, figures and a second line of text")});
        page.extraContent = "0.2 0.4 0.8 rg 100 100 300 200 re f 0 0 0 RG 2 w 72 90 m 540 90 l S\n";
        spec.pages.push_back(page);
    }
    return spec;
}

// Gives each test a three-page file on disk and a readOnly document opened from it as the
// reference. Tests open private copies from the same path.
class PrivateCopyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("copy.pdf"));
        writePDF(path, privateCopySpec(3));
        shared = PDFDocument::open(path, PDFOpenMode::readOnly);
    }

    // Declared first and so destroyed last: the shared document lets go of the file's path before
    // the directory is removed.
    QTemporaryDir dir;
    QString path;
    std::shared_ptr<PDFDocument> shared;
};

struct DrawCase
{
    const char *name;
    // A plain function pointer is enough because the lambdas in the table capture nothing. Each
    // row draws one page by a different path.
    QImage (*draw)(const PDFPage &page);
};

class PrivateCopyDrawTest : public PrivateCopyTest, public ::testing::WithParamInterface<DrawCase>
{
};

TEST_P(PrivateCopyDrawTest, DrawsTheSamePixelsAsTheSharedContext)
{
    const auto copy = PDFDocument::open(path, PDFOpenMode::readOnlyPrivate);
    // An assertion, because the loop uses the shared page count to index pages of the copy.
    ASSERT_EQ(copy->pageCount(), shared->pageCount());
    for (int i = 0; i < shared->pageCount(); ++i) {
        const QImage expected = GetParam().draw(*shared->page(i));
        ASSERT_FALSE(expected.isNull());
        EXPECT_EQ(GetParam().draw(*copy->page(i)), expected) << "page " << i;
        EXPECT_EQ(copy->page(i)->string(), shared->page(i)->string()) << "page " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, PrivateCopyDrawTest,
    ::testing::Values(
        DrawCase{"render", [](const PDFPage &p) {
                     PDFRenderOptions o;
                     o.scale = 0.8;
                     return p.render(o);
                 }},
        DrawCase{"thumbnail", [](const PDFPage &p) { return p.thumbnail(120); }},
        DrawCase{"displayList", [](const PDFPage &p) {
                     PDFRenderOptions o;
                     o.scale = 0.6;
                     return p.displayList()->render(o);
                 }}),
    [](const auto &info) { return std::string(info.param.name); });

// The way thumbnail workers use them: several copies drawn at once next to
// threads drawing the shared document, each copy passed from thread to
// thread between pages, and its last page and list dropped on yet another.
TEST_F(PrivateCopyTest, ManyCopiesDrawAtOnceBesideTheSharedContext)
{
    PDFRenderOptions options;
    options.scale = 0.5;
    std::vector<QImage> expected;
    for (int i = 0; i < shared->pageCount(); ++i)
        expected.push_back(shared->page(i)->render(options));

    constexpr int copies = 4;
    constexpr int rounds = 6;
    // Slots start out null and are filled in the first round. Slot c is touched by just one thread
    // per round, and the joins at the end of a round order it before the next, so no lock is
    // needed.
    std::vector<std::shared_ptr<PDFDocument>> pool(copies);
    std::vector<std::shared_ptr<PDFDisplayList>> kept(copies);
    // The first half counts for the threads drawing copies, the second half for those drawing the
    // shared document.
    std::vector<int> mismatches(2 * copies, 0);
    for (int round = 0; round < rounds; ++round) {
        std::vector<std::thread> threads;
        for (int c = 0; c < copies; ++c) {
            // Each round draws a copy on a new thread.
            threads.emplace_back([&, c, round] {
                if (!pool[std::size_t(c)])
                    pool[std::size_t(c)] = PDFDocument::open(path, PDFOpenMode::readOnlyPrivate);
                const auto &copy = pool[std::size_t(c)];
                for (int i = 0; i < copy->pageCount(); ++i) {
                    // Staggers the pages so that copies are at different ones at the same time.
                    // With three pages, copy 1 in round 1 draws 2, 0, 1 while copy 2 draws 0, 1,
                    // 2.
                    const int page = (i + c + round) % copy->pageCount();
                    if (copy->page(page)->render(options) != expected[std::size_t(page)])
                        ++mismatches[std::size_t(c)];
                }
                // Replacing the list kept from the round before destroys it here, on a different
                // thread from the one that made it.
                kept[std::size_t(c)] = copy->page(c % copy->pageCount())->displayList();
            });
            threads.emplace_back([&, c] {
                const int page = c % shared->pageCount();
                if (shared->page(page)->render(options) != expected[std::size_t(page)])
                    ++mismatches[std::size_t(copies + c)];
            });
        }
        for (auto &t : threads)
            t.join();
    }
    for (int c = 0; c < 2 * copies; ++c)
        EXPECT_EQ(mismatches[std::size_t(c)], 0) << "thread " << c;

    // The documents go first; their lists still draw, then go on other threads.
    pool.clear();
    std::vector<std::thread> threads;
    for (int c = 0; c < copies; ++c)
        threads.emplace_back([&, c] {
            // Moving the list out of its slot makes this thread the one that releases it when the
            // lambda ends. Copy c kept page c modulo the page count, which is why the expected
            // image uses the same remainder.
            auto list = std::move(kept[std::size_t(c)]);
            if (list->render(options) != expected[std::size_t(c % int(expected.size()))])
                ++mismatches[std::size_t(c)];
        });
    for (auto &t : threads)
        t.join();
    for (int c = 0; c < copies; ++c)
        EXPECT_EQ(mismatches[std::size_t(c)], 0) << "list " << c;
}

// A copy's context has no locks of its own: one list drawn from many
// threads at once must still give every thread the whole page.
TEST_F(PrivateCopyTest, OneListOfACopyDrawsOnManyThreadsAtOnce)
{
    PDFRenderOptions options;
    options.scale = 1.5;
    const QImage expected = shared->page(1)->render(options);
    // The document and page are temporaries that are gone after this statement, so the list alone
    // must keep the private context alive through all the drawing below.
    const auto list = PDFDocument::open(path, PDFOpenMode::readOnlyPrivate)->page(1)->displayList();
    std::vector<int> wrong(8, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            // Sixteen draws per thread keep the eight threads overlapping for longer than their
            // start-up times, which a single draw might not.
            for (int round = 0; round < 16; ++round)
                if (list->render(options) != expected)
                    ++wrong[std::size_t(t)];
        });
    for (auto &t : threads)
        t.join();
    for (int t = 0; t < 8; ++t)
        EXPECT_EQ(wrong[std::size_t(t)], 0) << "thread " << t;
}

TEST_F(PrivateCopyTest, IsReadOnlyAndItsPagesStayInIt)
{
    const auto copy = PDFDocument::open(path, PDFOpenMode::readOnlyPrivate);
    EXPECT_TRUE(copy->isReadOnly());
    try {
        copy->setPageRotation(0, 90);
        FAIL() << "a private copy was edited";
    } catch (const PDFError &e) {
        EXPECT_EQ(e.code(), PDFErrorCode::readOnly);
    }
    // Its objects live in a store no other document can read.
    const auto target = PDFDocument::create();
    try {
        target->insertPage(*copy->page(0), 0);
        FAIL() << "a page of a private copy was copied across contexts";
    } catch (const PDFError &e) {
        EXPECT_EQ(e.code(), PDFErrorCode::invalidArgument);
    }
    // The refused insertion must leave the target untouched, not with a half-copied page.
    EXPECT_EQ(target->pageCount(), 0);
    // From the shared copy the same page goes in.
    target->insertPage(*shared->page(0), 0);
    EXPECT_EQ(target->pageCount(), 1);
}

TEST_F(PrivateCopyTest, CountsAgainstTheMemoryLimit)
{
    const std::size_t limit = pdfMemoryLimit();
    // Leaves 4096 bytes of headroom above current use, too little for another context, so opening
    // has to fail with outOfMemory.
    setPDFMemoryLimit(pdfMemoryInUse() + 4096);
    try {
        (void)PDFDocument::open(path, PDFOpenMode::readOnlyPrivate);
        // Records the failure without returning, unlike FAIL(). A return here would skip the line
        // that restores the limit, and later tests in the process would run short of memory.
        ADD_FAILURE() << "a private context was made past the memory limit";
    } catch (const PDFError &e) {
        EXPECT_EQ(e.code(), PDFErrorCode::outOfMemory);
    }
    setPDFMemoryLimit(limit);
    // Dropping a copy gives its context's memory back.
    const std::size_t before = pdfMemoryInUse();
    {
        const auto copy = PDFDocument::open(path, PDFOpenMode::readOnlyPrivate);
        (void)copy->page(0)->thumbnail(80);
        EXPECT_GT(pdfMemoryInUse(), before);
    }
    // Allows up to 4096 bytes to stay in use after the copy is gone, so small leftovers do not
    // fail the test.
    EXPECT_LE(pdfMemoryInUse(), before + 4096);
}

} // namespace
} // namespace vesk::pdf::test
