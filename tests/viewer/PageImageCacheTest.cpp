// The tab's one cache of rendered pages: one budget and one least-recently-
// used order over tiles and thumbnails, documents known by id, and the two
// invalidations. Images are plain bitmaps here; the renderers that fill the
// cache are tested with it in PDFViewTest.
#include "ViewerTestSupport.h"

#include "platform/pdf/PDFDocument.h"
#include "viewer/PageImageCache.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace vesk {
namespace {

QImage bitmap(int side)
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    return image;
}

PageImageKey tileKey(quint64 document, int page, int column = 0)
{
    PageImageKey key;
    key.document = document;
    key.kind = PageImageKind::tile;
    key.page = page;
    key.scaleKey = 10000;
    key.column = column;
    return key;
}

PageImageKey thumbnailKey(quint64 document, int page, int side = 120)
{
    PageImageKey key;
    key.document = document;
    key.kind = PageImageKind::thumbnail;
    key.page = page;
    key.scaleKey = side;
    key.ratioKey = 100;
    return key;
}

std::shared_ptr<pdf::PDFDocument> document(int pages)
{
    pdf::test::TestPDF spec;
    for (int i = 0; i < pages; ++i)
        spec.pages.push_back(pdf::test::textPage({QStringLiteral("Page %1").arg(i + 1)}));
    return pdf::PDFDocument::fromData(pdf::test::buildPDF(spec));
}

class PageImageCacheTest : public test::ViewerFixture
{
};

TEST_F(PageImageCacheTest, TheLeastRecentlyUsedImageLeavesFirstWhateverItsKind)
{
    PageImageCache cache;
    const qint64 one = PageImageCache::bytesOf(bitmap(64));
    cache.setBudgetBytes(3 * one);
    const PageImageKey thumb = thumbnailKey(1, 0), a = tileKey(1, 0, 0), b = tileKey(1, 0, 1), c = tileKey(1, 1);
    cache.insert(thumb, bitmap(64));
    cache.insert(a, bitmap(64));
    cache.insert(b, bitmap(64));
    EXPECT_EQ(cache.cachedBytes(), 3 * one);
    EXPECT_EQ(cache.cachedBytes(PageImageKind::thumbnail), one);
    EXPECT_EQ(cache.cachedBytes(PageImageKind::tile), 2 * one);

    // The thumbnail, used last, outlives the tile stored after it.
    ASSERT_NE(cache.use(thumb), nullptr);
    cache.insert(c, bitmap(64));
    EXPECT_EQ(cache.peek(a), nullptr);
    EXPECT_NE(cache.peek(thumb), nullptr);
    EXPECT_NE(cache.peek(b), nullptr);
    EXPECT_NE(cache.peek(c), nullptr);
    EXPECT_EQ(cache.cachedBytes(), 3 * one);

    // Replacing an entry counts it once.
    cache.insert(c, bitmap(64));
    EXPECT_EQ(cache.cachedBytes(), 3 * one);
    EXPECT_LE(cache.peakCachedBytes(), cache.budgetBytes());

    // A smaller budget evicts at once, oldest first: b, then the thumbnail.
    cache.setBudgetBytes(one);
    EXPECT_EQ(cache.peek(b), nullptr);
    EXPECT_EQ(cache.peek(thumb), nullptr);
    EXPECT_NE(cache.peek(c), nullptr);
    EXPECT_EQ(cache.cachedBytes(PageImageKind::thumbnail), 0);

    // An image alone over the budget stays (its user would ask again in a
    // loop otherwise) and goes with the next.
    const PageImageKey big = thumbnailKey(1, 2, 240);
    cache.insert(big, bitmap(128));
    EXPECT_NE(cache.peek(big), nullptr);
    EXPECT_EQ(cache.peek(c), nullptr);
    cache.insert(a, bitmap(64));
    EXPECT_EQ(cache.peek(big), nullptr);
    EXPECT_EQ(cache.cachedBytes(), one);
}

TEST_F(PageImageCacheTest, AnEditMarksItsPagesStaleInBothKindsAndTurnedPagesDropTheDocument)
{
    PageImageCache cache;
    const auto first = document(2), second = document(1);
    const quint64 one = cache.documentId(first), other = cache.documentId(second);
    for (const PageImageKey &key : {tileKey(one, 0), thumbnailKey(one, 0), tileKey(one, 1), thumbnailKey(one, 1),
                                    tileKey(other, 0), thumbnailKey(other, 0)})
        cache.insert(key, bitmap(16));
    QSignalSpy edited(&cache, &PageImageCache::pagesInvalidated);
    QSignalSpy turned(&cache, &PageImageCache::documentInvalidated);

    cache.pagesChanged(one, {0});
    ASSERT_EQ(edited.count(), 1);
    EXPECT_EQ(edited.at(0).at(0).toULongLong(), one);
    EXPECT_TRUE(cache.peek(tileKey(one, 0))->stale);
    EXPECT_TRUE(cache.peek(thumbnailKey(one, 0))->stale);
    EXPECT_FALSE(cache.peek(tileKey(one, 1))->stale);
    EXPECT_FALSE(cache.peek(thumbnailKey(one, 1))->stale);
    // Page 0 of another document is another page.
    EXPECT_FALSE(cache.peek(tileKey(other, 0))->stale);
    EXPECT_FALSE(cache.peek(thumbnailKey(other, 0))->stale);
    // A replacement is current again.
    cache.insert(tileKey(one, 0), bitmap(16));
    EXPECT_FALSE(cache.peek(tileKey(one, 0))->stale);

    cache.documentChanged(one);
    ASSERT_EQ(turned.count(), 1);
    EXPECT_EQ(turned.at(0).at(0).toULongLong(), one);
    EXPECT_EQ(cache.count(one, PageImageKind::tile), 0);
    EXPECT_EQ(cache.count(one, PageImageKind::thumbnail), 0);
    EXPECT_EQ(cache.count(other, PageImageKind::tile), 1);
    EXPECT_EQ(cache.count(other, PageImageKind::thumbnail), 1);
    EXPECT_EQ(cache.cachedBytes(), 2 * PageImageCache::bytesOf(bitmap(16)));
}

TEST_F(PageImageCacheTest, ADocumentKeepsItsIdWhileItLivesAndTakesItsImagesWhenItGoes)
{
    PageImageCache cache;
    EXPECT_EQ(cache.documentId(nullptr), 0u);
    auto first = document(1);
    const auto second = document(1);
    const quint64 one = cache.documentId(first);
    EXPECT_NE(one, 0u);
    EXPECT_EQ(cache.documentId(first), one);
    const quint64 two = cache.documentId(second);
    EXPECT_NE(two, one);
    cache.insert(tileKey(one, 0), bitmap(16));
    cache.insert(thumbnailKey(one, 0), bitmap(16));
    cache.insert(tileKey(two, 0), bitmap(16));

    // A document made where the gone one was must not find its pages.
    first.reset();
    const auto third = document(1);
    const quint64 three = cache.documentId(third);
    EXPECT_NE(three, one);
    EXPECT_EQ(cache.peek(tileKey(one, 0)), nullptr);
    EXPECT_EQ(cache.peek(thumbnailKey(one, 0)), nullptr);
    EXPECT_NE(cache.peek(tileKey(two, 0)), nullptr);
    EXPECT_EQ(cache.cachedBytes(), PageImageCache::bytesOf(bitmap(16)));
}

} // namespace
} // namespace vesk
