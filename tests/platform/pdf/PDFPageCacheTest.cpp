// What a page keeps between uses: its object in the page tree (found once,
// forgotten when the tree changes), its text across marks that draw no
// words, and its loaded page across link edits. Every lookup must still
// name the right page after the tree changes under it.
#include "PDFTestSupport.h"

#include "platform/pdf/PDFAnnotation.h"
#include "platform/pdf/PDFPageText.h"

#include <QTemporaryDir>

#include <functional>

namespace vesk::pdf::test {
namespace {

constexpr int kPages = 6;

// Page n (1-based) is 300 + 10 n points wide, says "Page number n" and
// carries a square whose note is "mark n": three ways to tell pages apart
// that take three different roads into the page's object.
TestPDF distinctPages()
{
    TestPDF spec;
    for (int i = 0; i < kPages; ++i) {
        TestPage page = textPage({QStringLiteral("Page number %1").arg(i + 1)});
        page.mediaBox = QRectF(0, 0, 300 + 10 * (i + 1), 792);
        TestAnnotation square;
        square.subtype = QStringLiteral("Square");
        square.rect = QRectF(20, 20, 40, 40);
        square.contents = QStringLiteral("mark %1").arg(i + 1);
        page.annotations.push_back(square);
        spec.pages.push_back(page);
    }
    return spec;
}

// What each road says page `index` is: 0 for a page without it (a blank
// page), -1 when two roads disagree.
struct Seen
{
    int byText = 0;
    int byWidth = 0;
    int byMark = 0;
    int renderedWidth = 0; // pixels at 0.1 pixels per point
    int rotation = 0;
};

Seen look(const PDFDocument &doc, int index)
{
    Seen seen;
    const auto page = doc.page(index);
    if (!page)
        return seen;
    const QString text = page->string().trimmed();
    if (text.startsWith(QStringLiteral("Page number ")))
        seen.byText = text.mid(12).toInt();
    const int width = int(page->bounds().width());
    seen.byWidth = width > 300 && (width - 300) % 10 == 0 ? (width - 300) / 10 : 0;
    for (const PDFAnnotation &a : page->annotations())
        if (a.contents && a.contents->startsWith(QStringLiteral("mark ")))
            seen.byMark = a.contents->mid(5).toInt();
    PDFRenderOptions options;
    options.scale = 0.1;
    seen.renderedWidth = page->render(options).width();
    seen.rotation = page->rotation();
    return seen;
}

struct LookupCase
{
    const char *name;
    std::function<void(PDFDocument &)> edit;
    std::vector<int> expected; // the original page each index shows; 0 for a blank one
    int rotatedIndex = -1;     // turned by 90 degrees
    // A revert leaves live objects at their index, reading what is there
    // now; a tree edit moves them with their pages.
    bool followsItsPage = true;
};

void PrintTo(const LookupCase &c, std::ostream *os)
{
    *os << c.name;
}

class PDFPageLookupTest : public ::testing::TestWithParam<LookupCase>
{
};

// Every page read once before the change (so each lookup is remembered),
// two of them held through it: afterwards every road into every page
// names the page the tree now holds there.
TEST_P(PDFPageLookupTest, EveryRoadIntoAPageFollowsTheTree)
{
    const LookupCase &c = GetParam();
    const auto doc = openSpec(distinctPages());
    for (int i = 0; i < kPages; ++i)
        ASSERT_EQ(look(*doc, i).byText, i + 1);
    const auto heldSecond = doc->page(1);
    const auto heldFifth = doc->page(4);

    c.edit(*doc);

    ASSERT_EQ(doc->pageCount(), int(c.expected.size()));
    for (int i = 0; i < doc->pageCount(); ++i) {
        const Seen seen = look(*doc, i);
        const int original = c.expected[std::size_t(i)];
        EXPECT_EQ(seen.byText, original) << "text of index " << i;
        EXPECT_EQ(seen.byMark, original) << "marks of index " << i;
        const bool turned = i == c.rotatedIndex;
        EXPECT_EQ(seen.rotation, turned ? 90 : 0) << "index " << i;
        const int width = original > 0 ? 300 + 10 * original : 200;
        EXPECT_EQ(seen.byWidth, original) << "boxes of index " << i;
        EXPECT_EQ(seen.renderedWidth, turned ? 79 : width / 10) << "render of index " << i;
    }
    // The held objects read the page at their index.
    const auto at = [&](int original) {
        const auto it = std::find(c.expected.begin(), c.expected.end(), original);
        return it == c.expected.end() ? -1 : int(it - c.expected.begin());
    };
    for (const auto &[held, original] : {std::pair{heldSecond, 2}, std::pair{heldFifth, 5}}) {
        if (c.followsItsPage)
            EXPECT_EQ(held->index(), at(original));
        if (held->index() < 0)
            continue;
        const int shown = c.expected[std::size_t(held->index())];
        EXPECT_EQ(held->string().trimmed(), QStringLiteral("Page number %1").arg(shown));
        EXPECT_EQ(int(held->bounds().width()), shown > 0 ? 300 + 10 * shown : 200);
    }
}

void recordThenRevert(PDFDocument &doc, const std::function<void(PDFDocument &)> &edit)
{
    doc.beginRecordingChanges();
    edit(doc);
    // Read between the change and the revert, so what is remembered is
    // the changed tree's.
    for (int i = 0; i < doc.pageCount(); ++i)
        (void)look(doc, i);
    doc.revertRecordedChanges();
}

INSTANTIATE_TEST_SUITE_P(
    Changes, PDFPageLookupTest,
    ::testing::Values(
        LookupCase{"InsertBlank", [](PDFDocument &d) { d.insertBlankPage(QSizeF(200, 792), 2); },
                   {1, 2, 0, 3, 4, 5, 6}},
        LookupCase{"Remove", [](PDFDocument &d) { d.removePage(1); }, {1, 3, 4, 5, 6}},
        LookupCase{"MoveForward", [](PDFDocument &d) { d.movePage(0, 4); }, {2, 3, 4, 5, 1, 6}},
        LookupCase{"MoveBack", [](PDFDocument &d) { d.movePage(5, 1); }, {1, 6, 2, 3, 4, 5}},
        LookupCase{"Exchange", [](PDFDocument &d) { d.exchangePages(1, 4); }, {1, 5, 3, 4, 2, 6}},
        LookupCase{"Rotate", [](PDFDocument &d) { d.setPageRotation(3, 90); }, {1, 2, 3, 4, 5, 6}, 3},
        LookupCase{"InsertCopyOfAnother",
                   [](PDFDocument &d) {
                       const auto other = openSpec(distinctPages());
                       d.insertPage(*other->page(5), 0);
                   },
                   {6, 1, 2, 3, 4, 5, 6}},
        LookupCase{"RevertARemove",
                   [](PDFDocument &d) { recordThenRevert(d, [](PDFDocument &e) { e.removePage(2); }); },
                   {1, 2, 3, 4, 5, 6}, -1, false},
        LookupCase{"RevertAnInsert",
                   [](PDFDocument &d) {
                       recordThenRevert(d, [](PDFDocument &e) { e.insertBlankPage(QSizeF(200, 792), 0); });
                   },
                   {1, 2, 3, 4, 5, 6}, -1, false},
        LookupCase{"RevertAMoveAfterAnEdit",
                   [](PDFDocument &d) {
                       d.removePage(0);
                       recordThenRevert(d, [](PDFDocument &e) { e.movePage(0, 4); });
                   },
                   {2, 3, 4, 5, 6}, -1, false}),
    [](const ::testing::TestParamInfo<LookupCase> &info) { return std::string(info.param.name); });

TEST(PDFPageCacheTest, APageLetGoForAMomentIsNotReadAgain)
{
    const auto doc = openSpec(distinctPages());
    const std::shared_ptr<const PDFPageText> first = doc->page(3)->text();
    // The page object was let go at the end of that statement.
    EXPECT_EQ(doc->page(3)->text().get(), first.get());
}

// A highlight draws no words: the page's text stays as read through its
// making, recolouring and removal.
TEST(PDFPageCacheTest, AHighlightLeavesThePagesTextAsRead)
{
    const auto doc = openSpec(distinctPages());
    const auto page = doc->page(2);
    const std::shared_ptr<const PDFPageText> read = page->text();

    PDFAnnotation highlight;
    highlight.type = QStringLiteral("Highlight");
    highlight.bounds = QRectF(72, 300, 80, 14);
    highlight.color = QColor(255, 212, 0);
    const PDFAnnotation written = page->addAnnotation(highlight);
    EXPECT_EQ(page->text().get(), read.get());
    PDFAnnotation recoloured = written;
    recoloured.color = QColor(0, 122, 255);
    (void)page->updateAnnotation(recoloured);
    page->removeAnnotation(written);
    EXPECT_EQ(page->text().get(), read.get());

    EXPECT_TRUE(page->string().contains(QStringLiteral("Page number 3")));
}

// Links live in MuPDF's loaded page; an edit reads them again there.
TEST(PDFPageCacheTest, ALinkAddedAndRemovedShowsInTheLoadedPage)
{
    const auto doc = openSpec(distinctPages());
    const auto page = doc->page(4);
    ASSERT_TRUE(page->links().empty());
    PDFAnnotation link;
    link.type = QStringLiteral("Link");
    link.bounds = QRectF(100, 100, 60, 20);
    link.url = QStringLiteral("https://example.org/a");
    const PDFAnnotation written = page->addAnnotation(link);
    std::vector<PDFLink> links = page->links();
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].url, QStringLiteral("https://example.org/a"));
    page->removeAnnotation(written);
    EXPECT_TRUE(page->links().empty());
    EXPECT_TRUE(page->string().contains(QStringLiteral("Page number 5")));
}

// Marks added, recoloured and removed deep in a book are in the written
// file, as another reader sees it.
TEST(PDFPageCacheTest, EditedMarksAreInTheSavedFile)
{
    if (!hasMutool())
        GTEST_SKIP() << "mutool is not installed";
    QTemporaryDir dir;
    const auto doc = openSpec(distinctPages());
    const auto page = doc->page(4);
    PDFAnnotation highlight;
    highlight.type = QStringLiteral("Highlight");
    highlight.bounds = QRectF(72, 300, 80, 14);
    highlight.color = QColor(255, 0, 0);
    PDFAnnotation kept = page->addAnnotation(highlight);
    kept.color = QColor(0, 0, 255);
    kept = page->updateAnnotation(kept);
    const PDFAnnotation gone = page->addAnnotation(highlight);
    page->removeAnnotation(gone);
    const QString path = qEnvironmentVariableIsSet("KEEPPDF") ? QStringLiteral("/tmp/marks2/marked.pdf") : dir.filePath(QStringLiteral("marked.pdf"));
    doc->write(path);

    // The square from the file, then the recoloured highlight; no third.
    // (mutool counts array places from 1.)
    const QString annots = runMutool({QStringLiteral("show"), path, QStringLiteral("trailer/Root/Pages/Kids/5/Annots")});
    EXPECT_EQ(annots.count(QStringLiteral(" R")), 2) << annots.toStdString();
    const QString mark = runMutool({QStringLiteral("show"), path, QStringLiteral("trailer/Root/Pages/Kids/5/Annots/2")});
    EXPECT_TRUE(mark.contains(QStringLiteral("/Subtype /Highlight"))) << mark.toStdString();
    EXPECT_TRUE(mark.contains(QStringLiteral("/C [ 0 0 1 ]"))) << mark.toStdString();
    EXPECT_TRUE(mark.contains(*kept.name)) << mark.toStdString();
    const QString other = runMutool({QStringLiteral("show"), path, QStringLiteral("trailer/Root/Pages/Kids/4/Annots")});
    EXPECT_EQ(other.count(QStringLiteral(" R")), 1) << other.toStdString();
}

} // namespace
} // namespace vesk::pdf::test
