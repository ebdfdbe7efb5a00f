// The rules behind the left sidebars, over values and real PDFs the tests
// write: find passages (40 characters either side, "..." where the page
// goes on, no line feed), the outline tree (labels, entries that go
// nowhere, deep and wide outlines), the annotation list's labels, grouping
// and footer, and the thumbnail cache (images arrive off the main thread,
// stay within their budget, and a page that cannot be drawn stays failed).
#include "ViewerTestSupport.h"

#include "platform/pdf/PDFDocument.h"
#include "platform/pdf/PDFOutline.h"
#include "platform/pdf/PDFPage.h"
#include "viewer/AnnotationListing.h"
#include "viewer/AnnotationViewModel.h"
#include "viewer/BookmarkModel.h"
#include "viewer/DocumentViewModel.h"
#include "viewer/SearchPassage.h"
#include "viewer/ThumbnailCache.h"
#include "viewer/ViewerViewModel.h"

#include <QCoro/QCoroTask>
#include <QSignalSpy>
#include <QTest>
#include "support/QtWaits.h"

#include <gtest/gtest.h>

namespace vesk {
namespace sidebar_logic_test {

// --- Passages ------------------------------------------------------------------

struct PassageCase
{
    // The name generators below turn this into the test's suffix, so it has to be unique in its
    // suite and hold letters and digits only.
    const char *name;
    // The three parts are joined into one page text, and the match starts where this part ends.
    QString before;
    QString match;
    QString after;
    QString expected;
};

class PassageTest : public ::testing::TestWithParam<PassageCase>
{
};

TEST_P(PassageTest, CutsFortyCharactersEitherSide)
{
    // The expected text is written out in full in each case, so a wrong cut, a missing ellipsis
    // and a kept line feed fail the same comparison.
    const PassageCase &c = GetParam();
    const QString text = c.before + c.match + c.after;
    // Position and length are QString units, not visible characters. In the cluster case the text
    // before the match is "Q" and forty pairs of letter and mark, so the match starts at 81
    // although a reader counts 41 characters.
    EXPECT_EQ(SearchPassage::around(text, c.before.size(), c.match.size()), c.expected);
}

// Takes a QString so that the plain literals in the cases convert on the way in.
QString repeat(const QString &unit, int n) { return unit.repeated(n); }

// The cases come in pairs around the limit: 40 characters on a side stay whole without an
// ellipsis, while 41 lose the outermost one and gain "..." in its place. A side with nothing on it
// gets no ellipsis either.
INSTANTIATE_TEST_SUITE_P(
    Rules, PassageTest,
    ::testing::Values(
        PassageCase{"FortyBeforeAndAfterKeepsAll", repeat("a", 40), "KEY", repeat("b", 40),
                    repeat("a", 40) + "KEY" + repeat("b", 40)},
        PassageCase{"FortyOneBeforeCutsToTheLastForty", "X" + repeat("a", 40), "KEY", "",
                    "..." + repeat("a", 40) + "KEY"},
        PassageCase{"FortyOneAfterCutsToTheFirstForty", "", "KEY", repeat("b", 40) + "Y",
                    "KEY" + repeat("b", 40) + "..."},
        PassageCase{"LineFeedsBecomeSpaces", "line one\n", "KEY", "\nline three", "line one KEY line three"},
        // An accented letter written as letter and combining mark, and a
        // family emoji of seven code points, count as one character each.
        PassageCase{"ClustersCountAsOneCharacter", "Q" + repeat(QString::fromUtf8("e\xCC\x81"), 40), "KEY",
                    repeat(QString::fromUtf8("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7"), 40),
                    "..." + repeat(QString::fromUtf8("e\xCC\x81"), 40) + "KEY"
                        + repeat(QString::fromUtf8("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7"), 40)},
        PassageCase{"AMatchAloneOnItsPage", "", "KEY", "", "KEY"}),
    [](const ::testing::TestParamInfo<PassageCase> &info) { return std::string(info.param.name); });

TEST(PassageTest, ARangeOutsideTheTextIsClampedNotOverrun)
{
    // Position 10 lies past the end of a text of three characters. The whole text comes back, with
    // no ellipsis since nothing was cut.
    EXPECT_EQ(SearchPassage::around(QStringLiteral("abc"), 10, 5), QStringLiteral("abc"));
    // A start before the text is treated the same way and must not be read as an index from the
    // end.
    EXPECT_EQ(SearchPassage::around(QStringLiteral("abc"), -3, 2), QStringLiteral("abc"));
    // A selection made without a page has no surroundings. The comparison holds for a null and for
    // an empty string alike.
    EXPECT_EQ(SearchPassage::of(pdf::PDFSelection()), QString());
}

class PassageOfMatchTest : public test::ViewerFixture
{
};

TEST_F(PassageOfMatchTest, EachMatchShowsItsOwnSurroundingsWithoutLineFeeds)
{
    // Two matches on one page, 41 characters apart from either edge.
    const QString first = QStringLiteral("Alpha words come well before the first of the needle matches here");
    // "second" comes right before the match here and appears again in the third line, which is why
    // the lookup at the end of this test takes the first "second" it finds.
    const QString second = QStringLiteral("Later text holds the second needle with other words after it");
    const QString third = QStringLiteral("A closing line goes on long enough past the second match");
    auto document = test::readDocument(test::writeTextPDF(path("p.pdf"), 1, {first, second, third}));
    DocumentViewModel *model = document->documentViewModel();
    // The search is a coroutine. Waiting on its task runs the event loop until it is done, so the
    // results read next are complete.
    QCoro::Task<void> find = model->viewer()->search(QStringLiteral("needle"));
    QCoro::waitFor(find);
    const QList<pdf::PDFSelection> matches = model->viewer()->searchResults();
    // Fatal on purpose, since both matches are indexed below.
    ASSERT_EQ(matches.size(), 2);
    const QString a = SearchPassage::of(matches[0]);
    const QString b = SearchPassage::of(matches[1]);
    // The matched word is the same in both, so only the text around it can tell the two passages
    // apart.
    EXPECT_NE(a, b);
    for (const QString &passage : {a, b}) {
        EXPECT_FALSE(passage.contains(QLatin1Char('\n'))) << passage.toStdString();
        EXPECT_TRUE(passage.contains(QStringLiteral("needle")));
    }
    // "first of the " is 13 characters long, well inside the 40 kept before the match.
    EXPECT_TRUE(a.contains(QStringLiteral("first of the needle")));
    EXPECT_TRUE(b.contains(QStringLiteral("second needle")));
    // The page goes on on both sides of each match.
    EXPECT_TRUE(a.startsWith(QStringLiteral("..."))) << a.toStdString();
    EXPECT_TRUE(b.endsWith(QStringLiteral("..."))) << b.toStdString();
    // 40 characters of context, the ellipses left out.
    const QString page = document->pdfDocument()->page(0)->string();
    // Finds "second" first and takes the next "needle" from there. Searching for "needle" from the
    // start would give the first match instead.
    const int at = int(page.indexOf(QStringLiteral("needle"), page.indexOf(QStringLiteral("second"))));
    // The length of "needle" is 6. A passage made from a selection has to equal one cut from the
    // page's whole string at the same place.
    EXPECT_EQ(b, SearchPassage::around(page, at, 6));
}

// --- Outline -------------------------------------------------------------------

pdf::PDFOutlineItem item(std::optional<QString> label, std::optional<int> page,
                         std::vector<pdf::PDFOutlineItem> children = {})
{
    // Builds one outline entry by value. Children are handed over complete, so a tree is written
    // from the inside out.
    pdf::PDFOutlineItem i;
    i.label = std::move(label);
    // Without a page the entry has no destination at all, which is a different input from a
    // destination whose page does not exist.
    if (page)
        i.destination = pdf::PDFDestination{*page, std::nullopt};
    i.children = std::move(children);
    i.isOpen = true;
    return i;
}

TEST(OutlineTreeTest, LabelsAndEntriesThatGoNowhere)
{
    pdf::PDFOutline outline;
    // The six entries are, in order: no label, an empty label, no destination, a page past the
    // end, a negative page, and a parent with one child.
    outline.children = {item(std::nullopt, 2), item(QString(""), 0),
                        item(QStringLiteral("Linked out"), std::nullopt),
                        item(QStringLiteral("Gone"), 99), item(QStringLiteral("Negative"), -1),
                        item(QStringLiteral("Parent"), 1, {item(QStringLiteral("Child"), 4)})};
    // With 5 pages the valid indexes are 0 to 4, so 99 and -1 lead nowhere while the child's 4 is
    // the last page that still counts.
    const QList<BookmarkModel> tree = BookmarkModel::buildTree(outline, 5);
    ASSERT_EQ(tree.size(), 6);
    // Only a missing label is replaced by "Untitled". The empty label of the next entry stays
    // empty.
    EXPECT_EQ(tree[0].label, "Untitled");
    // Page indexes count from zero and the text shown from one, so index 2 reads "3".
    EXPECT_EQ(tree[0].pageNumberText(), "3");
    EXPECT_EQ(tree[1].label, "");
    EXPECT_EQ(tree[1].pageNumberText(), "1");
    // No destination, a page past the end and a negative page all end alike: the entry stays in
    // the tree, without a page and without a number.
    for (int i : {2, 3, 4}) {
        EXPECT_FALSE(tree[i].pageIndex) << i;
        EXPECT_EQ(tree[i].pageNumberText(), "") << i;
    }
    // Checked fatally because the child is indexed on the next line.
    ASSERT_EQ(tree[5].children.size(), 1);
    EXPECT_EQ(tree[5].children[0].pageIndex, 4);
    // Every build gives fresh identities.
    EXPECT_NE(BookmarkModel::buildTree(outline, 5)[0].id, tree[0].id);
}

class OutlineFromPDFTest : public test::ViewerFixture
{
};

TEST_F(OutlineFromPDFTest, DeepAndWideOutlinesAreReadWhole)
{
    // The outline is written to a file and read back, so this covers the reading of the PDF as
    // well as the building of the tree.
    pdf::test::TestPDF spec;
    for (int i = 0; i < 3; ++i)
        spec.pages.push_back(pdf::test::textPage({QStringLiteral("Page %1").arg(i + 1)}));
    // 64 levels, then 10,000 entries beside it.
    pdf::test::TestOutlineItem deep{QStringLiteral("Level 64"), 2};
    // Wraps the chain from the inside: each round makes a parent, copies the chain so far into it
    // and goes on with the parent. After 63 rounds "Level 1" is on top and "Level 64" at the
    // bottom.
    for (int level = 63; level >= 1; --level) {
        pdf::test::TestOutlineItem parent{QStringLiteral("Level %1").arg(level), 1};
        parent.children.push_back(deep);
        deep = parent;
    }
    // The chain goes in first and so becomes tree[0], which moves "Entry 0" to index 1.
    spec.outline.push_back(deep);
    for (int i = 0; i < 10000; ++i)
        spec.outline.push_back(pdf::test::TestOutlineItem{QStringLiteral("Entry %1").arg(i), i % 3});
    pdf::test::writePDF(path("outline.pdf"), spec);
    auto pdf = pdf::PDFDocument::open(path("outline.pdf"));
    const QList<BookmarkModel> tree = BookmarkModel::buildTree(*pdf);
    // One chain and 10,000 flat entries at the top level. The 63 nested levels are not counted
    // here.
    ASSERT_EQ(tree.size(), 10001);
    // Points into the tree itself, which stays unchanged until the walk is over.
    const BookmarkModel *node = &tree[0];
    // The top entry is level 1 already, so the count starts there and each step down adds one.
    int depth = 1;
    while (!node->children.isEmpty()) {
        node = &node->children[0];
        ++depth;
    }
    EXPECT_EQ(depth, 64);
    EXPECT_EQ(node->label, "Level 64");
    EXPECT_EQ(node->pageIndex, 2);
    EXPECT_EQ(tree[10000].label, "Entry 9999");
    // 9999 is divisible by 3, so the last entry points to page index 0.
    EXPECT_EQ(tree[10000].pageIndex, 0);

    // A document without an outline gives no entries.
    auto plain = pdf::PDFDocument::open(test::writeTextPDF(path("plain.pdf"), 1));
    EXPECT_TRUE(BookmarkModel::buildTree(*plain).isEmpty());
}

// --- Annotation list -------------------------------------------------------------

struct LabelCase
{
    // The subtype as a PDF names it, next to the name the list shows for it.
    const char *type;
    const char *label;
};

class AnnotationLabelTest : public ::testing::TestWithParam<LabelCase>
{
};

TEST_P(AnnotationLabelTest, SubtypesReadAsTheirDisplayNames)
{
    // Several names cross over: the subtype "Text" is a note, while "FreeText" is what the list
    // calls "Text".
    EXPECT_EQ(AnnotationListing::typeLabel(QString::fromUtf8(GetParam().type)), QString::fromUtf8(GetParam().label));
}

// The last two cases fix the fallbacks. The match is case-sensitive, so "strikeout" is an unknown
// type and shown as it came, and an empty type reads "Annotation".
INSTANTIATE_TEST_SUITE_P(Kinds, AnnotationLabelTest,
                         ::testing::Values(LabelCase{"Highlight", "Highlight"}, LabelCase{"Underline", "Underline"},
                                           LabelCase{"StrikeOut", "Strikethrough"}, LabelCase{"FreeText", "Text"},
                                           LabelCase{"Text", "Note"}, LabelCase{"Ink", "Drawing"},
                                           LabelCase{"Square", "Rectangle"}, LabelCase{"Circle", "Oval"},
                                           LabelCase{"Link", "Link"}, LabelCase{"strikeout", "strikeout"},
                                           LabelCase{"", "Annotation"}));

// Builds a model without any PDF behind it. The optional texts let a test tell a missing text from
// an empty one.
AnnotationModel annotationOn(int page, std::optional<QString> marked = std::nullopt,
                             std::optional<QString> contents = std::nullopt)
{
    AnnotationModel m;
    // A fresh id for each model, so two marks on the same page can still be told apart.
    m.id = QUuid::createUuid();
    m.type = QStringLiteral("Highlight");
    m.pageIndex = page;
    m.markedUpText = std::move(marked);
    m.contents = std::move(contents);
    return m;
}

TEST(AnnotationListingTest, GroupsByPageInOrderAndCountsWithOneForm)
{
    // Out of page order on purpose, with page index 0 at positions 1 and 3.
    const QList<AnnotationModel> models = {annotationOn(4), annotationOn(0), annotationOn(2), annotationOn(0)};
    const auto pages = AnnotationListing::groupByPage(models);
    std::vector<QString> titles;
    // Iterating the groups has to give ascending pages. The indexes 0, 2 and 4 become the titles
    // 1, 3 and 5.
    for (const auto &[page, onPage] : pages)
        titles.push_back(AnnotationListing::sectionTitle(page));
    EXPECT_EQ(titles, (std::vector<QString>{"Page 1", "Page 3", "Page 5"}));
    ASSERT_EQ(pages.at(0).size(), 2);
    // Within a page the models keep the order of the input: position 1 before position 3.
    EXPECT_EQ(pages.at(0)[0].id, models[1].id);
    EXPECT_EQ(pages.at(0)[1].id, models[3].id);
    EXPECT_EQ(AnnotationListing::footerText(0), "0 annotations");
    EXPECT_EQ(AnnotationListing::footerText(1), "1 annotation");
    EXPECT_EQ(AnnotationListing::footerText(2), "2 annotations");

    // Empty marked-up text counts as none, so the preview falls through to the contents.
    EXPECT_EQ(AnnotationListing::previewText(annotationOn(0, QString(""), QStringLiteral("check"))), "check");
    EXPECT_EQ(AnnotationListing::previewText(annotationOn(0, QStringLiteral("marked"), QStringLiteral("check"))),
              "marked");
    // With both texts empty there is no preview at all, not an empty one.
    EXPECT_FALSE(AnnotationListing::previewText(annotationOn(0, QString(""), QString(""))));
}

// The list holds the reader's marks, not the file's working parts: a
// manual's links, its form fields and the pop-ups of its notes.
struct ListedKindsCase
{
    const char *name;
    // How many links the first page carries. None of them may reach the list.
    int links;
    std::vector<const char *> annotations; // subtypes on the page
    std::vector<QString> listed;           // the list's types, in order
};

// Takes the parameter through the interface, since the fixture already brings the one test base
// class that is allowed.
class AnnotationListKinds : public test::ViewerFixture, public ::testing::WithParamInterface<ListedKindsCase>
{
};

TEST_P(AnnotationListKinds, ListsTheReadersMarksOnly)
{
    const ListedKindsCase &c = GetParam();
    pdf::test::TestPDF spec;
    spec.pages = {pdf::test::textPage({QStringLiteral("Contents")}), pdf::test::textPage({QStringLiteral("Body")})};
    for (int i = 0; i < c.links; ++i) {
        pdf::test::TestLink link;
        link.rect = QRectF(72, 700 - 20 * i, 200, 14);
        link.targetPage = 1;
        spec.pages[0].links.push_back(link);
    }
    // Each annotation is 20 high and the next starts 40 lower, so none covers another.
    double y = 400;
    for (const char *subtype : c.annotations) {
        pdf::test::TestAnnotation a;
        a.subtype = QString::fromLatin1(subtype);
        a.rect = QRectF(72, y, 120, 20);
        // Form fields get a name of their own, made from their position: "field400", then
        // "field360" when two follow each other.
        if (a.subtype == QLatin1String("Widget"))
            a.title = QStringLiteral("field") + QString::number(int(y));
        spec.pages[0].annotations.push_back(a);
        y -= 40;
    }
    const QString file = path("kinds.pdf");
    pdf::test::writePDF(file, spec);
    auto document = test::readDocument(file);
    AnnotationViewModel *annotations = document->documentViewModel()->annotation();
    // The listing may still be running when this returns, so the models are read only after
    // isListing() has turned false.
    annotations->refreshAnnotationModels();
    QTRY_VERIFY(!annotations->isListing());
    std::vector<QString> listed;
    for (const AnnotationModel &m : annotations->annotationModels())
        listed.push_back(m.type);
    // Compares types in order, so a reordering fails as well as a missing mark or a listed link.
    EXPECT_EQ(listed, c.listed);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, AnnotationListKinds,
    ::testing::Values(ListedKindsCase{"LinksOnly", 40, {}, {}},
                      ListedKindsCase{"FormFieldsOnly", 0, {"Widget", "Widget"}, {}},
                      ListedKindsCase{"MarksAmongLinksAndFields", 25, {"Highlight", "Widget", "Square", "Text"},
                                      {QStringLiteral("Highlight"), QStringLiteral("Square"), QStringLiteral("Text")}},
                      ListedKindsCase{"EveryMarkKind", 3, {"Underline", "StrikeOut", "Ink", "FreeText", "Circle"},
                                      {QStringLiteral("Underline"), QStringLiteral("StrikeOut"), QStringLiteral("Ink"),
                                       QStringLiteral("FreeText"), QStringLiteral("Circle")}}),
    [](const auto &info) { return std::string(info.param.name); });

// --- Thumbnail cache ---------------------------------------------------------------

class ThumbnailCacheTest : public test::ViewerFixture
{
protected:
    // Runs the event loop while it waits, which lets results from the workers be delivered. It
    // gives up with false after ten seconds, so callers assert on it.
    static bool waitFor(const std::function<bool()> &done) { return QTest::qWaitFor(done, 10000); }
};

TEST_F(ThumbnailCacheTest, ThumbnailsArriveInvertedOnRequestAndStayWithinTheBudget)
{
    auto pdf = pdf::PDFDocument::open(test::writeTextPDF(path("t.pdf"), 12));
    ThumbnailCache cache;
    cache.setDocument(pdf);
    // Setting the document starts the reading of the page sizes; they are not there at once.
    ASSERT_TRUE(waitFor([&] { return cache.pageSizesKnown(); }));
    EXPECT_EQ(cache.pageSize(3), QSizeF(612, 792));
    // Twelve pages have the indexes 0 to 11, so 12 has no size.
    EXPECT_FALSE(cache.pageSize(12));

    // The two keys differ in the last flag only. Normal and inverted are separate entries for the
    // same page.
    const ThumbnailKey light{0, 120, 100, false};
    const ThumbnailKey dark{0, 120, 100, true};
    EXPECT_EQ(cache.image(light), nullptr);
    // Connected before the first request, so no signal can be missed.
    QSignalSpy ready(&cache, &ThumbnailCache::thumbnailReady);
    cache.request(light);
    cache.request(light); // once queued, not again
    cache.request(dark);
    ASSERT_TRUE(waitFor([&] { return cache.image(light) && cache.image(dark); }));
    // Three requests but two signals: the repeated one was folded into the one already queued.
    EXPECT_EQ(ready.size(), 2);
    // Points into the cache, so it is used only until the budget is lowered below.
    const QImage *lightImage = cache.image(light);
    // Fitted into 120 points: 120 high, 612/792 of that wide.
    EXPECT_NEAR(lightImage->height(), 120, 1);
    // 120 * 612 / 792 is about 92.7, so a width of 92 or 93 pixels passes.
    EXPECT_NEAR(lightImage->width(), 120 * 612.0 / 792.0, 1);
    // The page's white corner is black once inverted.
    EXPECT_EQ(lightImage->pixelColor(1, 1), QColor(Qt::white));
    EXPECT_EQ(cache.image(dark)->pixelColor(1, 1), QColor(Qt::black));

    // A budget of about three thumbnails over twelve pages.
    const qint64 one = cache.image(light)->sizeInBytes();
    // The pages share one size, so three times the bytes of one image leaves room for three.
    cache.setBudgetBytes(one * 3);
    for (int page = 0; page < 12; ++page)
        cache.request(ThumbnailKey{page, 120, 100, false});
    ASSERT_TRUE(waitFor([&] { return cache.pendingCount() == 0; }));
    EXPECT_LE(cache.cachedBytes(), cache.budgetBytes());
    EXPECT_LE(cache.cachedCount(), 3);
    // The newest stay: as many as fit, each with its image.
    int kept = 0;
    for (int page = 0; page < 12; ++page)
        kept += cache.image(ThumbnailKey{page, 120, 100, false}) != nullptr;
    // The left side counts normal images only, the right side all entries. They are equal only if
    // the inverted image from above was dropped too.
    EXPECT_EQ(kept, cache.cachedCount());
    EXPECT_GE(kept, 2);
    // The peak may pass the budget by one image, which leaves room for a new image to be held
    // before older ones go.
    EXPECT_LE(cache.peakCachedBytes(), cache.budgetBytes() + one);
}

// Sizes are read for every page of a long book, across the runs the pages
// are visited in, from a private copy of the file or, once the tab's copy
// is edited, from the tab's own.
TEST_F(ThumbnailCacheTest, EveryPageHasItsOwnSizeTurnedWithItsRotation)
{
    pdf::test::TestPDF spec;
    // Pages not touched below keep the default of 612 by 792, upright.
    spec.pages.resize(300);
    spec.pages[0].mediaBox = QRectF(0, 0, 300, 400);
    spec.pages[255].mediaBox = QRectF(0, 0, 595, 842);
    // A quarter turn swaps the sides, so this default page has to report 792 by 612.
    spec.pages[256].rotate = 90;
    spec.pages[299].mediaBox = QRectF(0, 0, 842, 595);
    spec.pages[299].rotate = 270;
    pdf::test::writePDF(path("sizes.pdf"), spec);
    auto pdf = pdf::PDFDocument::open(path("sizes.pdf"));
    // The sizes as shown, after rotation. Page 299 is 842 by 595 on paper and, turned by 270
    // degrees, is expected as 595 by 842.
    const auto expect = [](int page) {
        switch (page) {
        case 0: return QSizeF(300, 400);
        case 255: return QSizeF(595, 842);
        case 256: return QSizeF(792, 612);
        case 299: return QSizeF(595, 842);
        default: return QSizeF(612, 792);
        }
    };
    ThumbnailCache cache;
    cache.setDocument(pdf);
    ASSERT_TRUE(waitFor([&] { return cache.pageSizesKnown(); }));
    // Fatal, so one mistake does not report up to 300 failures.
    for (int page = 0; page < 300; ++page)
        ASSERT_EQ(cache.pageSize(page), expect(page)) << "page " << page;
    EXPECT_FALSE(cache.pageSize(300));

    // The turn exists only in memory. The file still has page index 1 upright, so a size of 792 by
    // 612 can only come from the open document.
    pdf->setPageRotation(1, 90);
    ASSERT_TRUE(pdf->hasChanges());
    cache.invalidate();
    ASSERT_TRUE(waitFor([&] { return cache.pageSizesKnown(); }));
    // The edited page has changed while pages 256 and 299 keep their answers, so the second
    // reading covers the whole book again.
    EXPECT_EQ(cache.pageSize(1), QSizeF(792, 612));
    EXPECT_EQ(cache.pageSize(256), QSizeF(792, 612));
    EXPECT_EQ(cache.pageSize(299), QSizeF(595, 842));
}

TEST_F(ThumbnailCacheTest, CancelledAndStaleRequestsDeliverNothing)
{
    auto pdf = pdf::PDFDocument::open(test::writeTextPDF(path("t.pdf"), 30));
    ThumbnailCache cache;
    cache.setDocument(pdf);
    // Thirty requests at once, so that most are still waiting when they are withdrawn.
    for (int page = 0; page < 30; ++page)
        cache.request(ThumbnailKey{page, 200, 200, false});
    // Keeps only page 29 wanted, and the invalidation that follows has to cancel even that one.
    cache.retainPages({29});
    // Pages changed while the rest was queued: nothing of before counts.
    cache.invalidate();
    // Asked after the invalidation and therefore the only request that may still deliver.
    cache.request(ThumbnailKey{5, 200, 200, false});
    ASSERT_TRUE(waitFor([&] { return cache.pendingCount() == 0; }));
    // Checks both directions at once: page 5 must have an image and no other page may have one,
    // page 29 included.
    for (int page = 0; page < 30; ++page)
        EXPECT_EQ(cache.image(ThumbnailKey{page, 200, 200, false}) != nullptr, page == 5) << page;
}

TEST_F(ThumbnailCacheTest, APageThatCannotBeDrawnStaysFailed)
{
    auto pdf = pdf::PDFDocument::open(test::writeTextPDF(path("t.pdf"), 2));
    ThumbnailCache cache;
    cache.setDocument(pdf);
    // Page index 7 does not exist in a document of two pages.
    const ThumbnailKey missing{7, 100, 100, false};
    cache.request(missing);
    ASSERT_TRUE(waitFor([&] { return cache.pendingCount() == 0; }));
    EXPECT_EQ(cache.image(missing), nullptr);
    // A missing image alone could also mean "not drawn yet". The failure mark tells the two apart.
    EXPECT_TRUE(cache.hasFailed(missing));
    // Asked again, it is not queued again.
    cache.request(missing);
    EXPECT_EQ(cache.pendingCount(), 0);
    // Without a document nothing is asked.
    ThumbnailCache empty;
    // The request is dropped instead of being kept for a document that may come later.
    empty.request(ThumbnailKey{0, 100, 100, false});
    EXPECT_EQ(empty.pendingCount(), 0);
}

TEST_F(ThumbnailCacheTest, ACacheClosedWhileWorkersRunReceivesNothingLate)
{
    auto pdf = pdf::PDFDocument::open(test::writeTextPDF(path("t.pdf"), 20));
    // Declared outside the block so that it outlives the cache and still has work to finish.
    QThreadPool shared;
    {
        ThumbnailCache cache;
        cache.setPool(&shared);
        cache.setDocument(pdf);
        for (int page = 0; page < 20; ++page)
            cache.request(ThumbnailKey{page, 240, 200, false});
    }
    // The shared pool's workers finish after the cache went; their results
    // must find no receiver.
    shared.waitForDone();
    // Results handed over from the workers would be delivered here, after their receiver has been
    // destroyed. Getting past this line is the whole test.
    QCoreApplication::processEvents();
    SUCCEED();
}

} // namespace sidebar_logic_test
} // namespace vesk
