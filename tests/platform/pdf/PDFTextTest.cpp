// Page text, character bounds in page space, selections and find.
#include "PDFTestSupport.h"

#include "platform/pdf/PDFPageText.h"

#include <atomic>
#include <thread>

namespace vesk::pdf::test {
namespace {

// The offsets used throughout the file count into these strings. Page 0 has "World" at 6, the line
// break at 11, "Line" at 12, "two" at 17 and "here" at 21, 25 units in all. Page 1 has "hello" at
// 17, the line break at 22, "HELLO" at 23 and "again" at 29. Rewording a line moves the expected
// ranges of most tests below.
TestPDF twoPageDocument()
{
    TestPDF spec;
    spec.pages.push_back(textPage({QStringLiteral("Hello World"), QStringLiteral("Line two here")}));
    spec.pages.push_back(textPage({QStringLiteral("Second page says hello"), QStringLiteral("HELLO again")}));
    return spec;
}

TEST(PDFPageTextTest, StringJoinsLinesWithNewlines)
{
    auto doc = openSpec(twoPageDocument());
    ASSERT_EQ(doc->pageCount(), 2);
    EXPECT_EQ(doc->page(0)->string(), QStringLiteral("Hello World\nLine two here"));
    EXPECT_EQ(doc->page(1)->string(), QStringLiteral("Second page says hello\nHELLO again"));
    // Pages are joined by a single line break, the same way as lines within a page.
    EXPECT_EQ(doc->string(), doc->page(0)->string() + u'\n' + doc->page(1)->string());
    EXPECT_TRUE(doc->page(0)->hasText());
}

TEST(PDFPageTextTest, PageWithoutTextHasNoText)
{
    TestPDF spec;
    TestPage blank;
    // Paints a filled rectangle, so the page has content and still no text.
    blank.extraContent = "0 0 1 rg 100 100 200 200 re f\n";
    spec.pages.push_back(blank);
    auto doc = openSpec(spec);
    EXPECT_TRUE(doc->page(0)->string().isEmpty());
    EXPECT_FALSE(doc->page(0)->hasText());
    EXPECT_TRUE(doc->page(0)->selection(QRectF(0, 0, 612, 792)).isEmpty());
}

// The same text must come out at the same page-space bounds whatever the
// page's rotation: the rotation belongs to display, not to page space.
class CharacterBoundsTest : public ::testing::TestWithParam<int>
{
};

TEST_P(CharacterBoundsTest, FirstCharacterSitsOnItsBaselineInPageSpace)
{
    TestPDF spec;
    TestPage page = textPage({QStringLiteral("Hello")});
    page.rotate = GetParam();
    spec.pages.push_back(page);
    auto doc = openSpec(spec);
    auto p = doc->page(0);
    ASSERT_EQ(p->rotation(), GetParam());
    // Page space has y growing upwards, so top() is the smaller y, the underside of the glyph box,
    // and bottom() is the larger one.
    const QRectF h = p->characterBounds(0);
    ASSERT_FALSE(h.isEmpty());
    // Baseline at y = 720 (origin bottom-left): the glyph box straddles it
    // and lies at the top of the page, not mirrored near y = 72.
    EXPECT_NEAR(h.left(), 72.0, 1.0);
    EXPECT_LT(h.top(), 720.0);
    EXPECT_GT(h.bottom(), 727.0);
    EXPECT_LT(h.bottom(), 735.0);
    EXPECT_NEAR(h.width(), 8.67, 1.0); // Helvetica "H" advance at 12 pt
    // Characters advance to the right along the line.
    EXPECT_GT(p->characterBounds(1).left(), h.left());
    // Goes from index to box and back again. A point with no character under it gives -1.
    EXPECT_EQ(p->characterIndexAt(h.center()), 0);
    EXPECT_EQ(p->characterIndexAt(QPointF(500, 100)), -1);
}

INSTANTIATE_TEST_SUITE_P(Rotations, CharacterBoundsTest, ::testing::Values(0, 90, 180, 270),
                         [](const auto &info) { return "rotate" + std::to_string(info.param); });

// Characters beyond the first plane take two units that share the box;
// invalid code points become U+FFFD; lines are joined by "\n" and bounded
// by their characters that have bounds.
TEST(PDFPageTextTest, BuilderKeepsOneBoxPerUnitAndBoundsEachLine)
{
    // The units come out as: "a" at 0, the surrogate pair at 1 and 2, the replacement character at
    // 3, the line break at 4 and the last character at 5. That is why the first line has length 4
    // and the second starts at 5.
    PDFPageText::Builder builder(3);
    builder.addCharacter(U'a', 10, 20, 15, 30);
    builder.addCharacter(U'\U0001D400', 15, 18, 25, 32); // mathematical bold A
    builder.addCharacter(0xD800, 0, 0, 0, 0);             // a lone surrogate, no bounds
    builder.endLine();
    builder.endLine(); // an empty line leaves nothing
    builder.addCharacter(U'\uE000', 40, 50, 45, 60);
    // build() is called on an rvalue and uses the builder up. It also closes the last line, for
    // which endLine() was never called.
    const PDFPageText text = std::move(builder).build();
    EXPECT_EQ(text.pageIndex(), 3);
    EXPECT_EQ(text.string(), QStringLiteral("a\U0001D400\uFFFD\n\uE000"));
    ASSERT_EQ(text.lines().size(), 2u);
    EXPECT_EQ(text.lines()[0].start, 0);
    EXPECT_EQ(text.lines()[0].length, 4);
    // The union of the first two boxes: x from 10 to 25, y from 18 to 32. The replacement
    // character's empty box is left out; counting it would pull the corner to (0, 0).
    EXPECT_EQ(text.lines()[0].bounds, QRectF(QPointF(10, 18), QPointF(25, 32)));
    EXPECT_EQ(text.lines()[1].start, 5);
    EXPECT_EQ(text.lines()[1].length, 1);
    EXPECT_EQ(text.lines()[1].bounds, QRectF(QPointF(40, 50), QPointF(45, 60)));
    EXPECT_EQ(text.characterBounds(1), QRectF(QPointF(15, 18), QPointF(25, 32)));
    EXPECT_EQ(text.characterBounds(2), text.characterBounds(1)) << "the low surrogate shares the box";
    EXPECT_TRUE(text.characterBounds(3).isEmpty());
    EXPECT_TRUE(text.characterBounds(4).isEmpty()) << "the line break";
}

TEST(PDFPageTextTest, LineBreakHasNoBounds)
{
    auto doc = openSpec(twoPageDocument());
    auto p = doc->page(0);
    const int newline = int(p->string().indexOf(u'\n'));
    ASSERT_GT(newline, 0);
    EXPECT_TRUE(p->characterBounds(newline).isEmpty());
    // Positions outside the text give an empty rectangle: one before the first character here, one
    // past the last below.
    EXPECT_TRUE(p->characterBounds(-1).isEmpty());
    EXPECT_TRUE(p->characterBounds(p->numberOfCharacters()).isEmpty());
}

TEST(PDFSelectionTest, RangeGivesTextBoundsAndPage)
{
    auto doc = openSpec(twoPageDocument());
    auto p = doc->page(0);
    // The arguments are start and length, so this covers units 6 to 10 and the right edge below is
    // that of unit 10.
    const PDFSelection sel = p->selection(6, 5); // "World"
    EXPECT_EQ(sel.string(), QStringLiteral("World"));
    ASSERT_EQ(sel.pages(), std::vector<int>{0});
    const QRectF b = sel.bounds(0);
    EXPECT_NEAR(b.left(), p->characterBounds(6).left(), 0.01);
    EXPECT_NEAR(b.right(), p->characterBounds(10).right(), 0.01);
    EXPECT_TRUE(sel.bounds(1).isEmpty());
}

TEST(PDFSelectionTest, RangeIsClampedToThePage)
{
    auto doc = openSpec(twoPageDocument());
    auto p = doc->page(0);
    // The part before the page is cut off, not shifted: -5 with length 10 ends before unit 5,
    // which leaves "Hello". The next line starts at unit 20, the space before "here", and stops at
    // the end of the page.
    EXPECT_EQ(p->selection(-5, 10).string(), QStringLiteral("Hello"));
    EXPECT_EQ(p->selection(20, 1000).string(), QStringLiteral(" here"));
    EXPECT_TRUE(p->selection(1000, 5).isEmpty());
    EXPECT_TRUE(p->selection(3, 0).isEmpty());
}

TEST(PDFSelectionTest, SelectionsByLineSplitAtLineBreaks)
{
    auto doc = openSpec(twoPageDocument());
    auto p = doc->page(0);
    const PDFSelection sel = p->selection(6, 10); // "World\nLine"
    EXPECT_EQ(sel.string(), QStringLiteral("World\nLine"));
    // The line break at unit 11 belongs to neither part, so 6 to 15 splits into 6 to 10 and 12 to
    // 15.
    const std::vector<PDFSelection> lines = sel.selectionsByLine();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].string(), QStringLiteral("World"));
    EXPECT_EQ(lines[1].string(), QStringLiteral("Line"));
    // The second line lies below the first (smaller y in page space).
    EXPECT_NEAR(lines[0].bounds(0).center().y() - lines[1].bounds(0).center().y(), 14.0, 0.5);
}

TEST(PDFSelectionTest, AddMergesOverlappingRangesAndSpansPages)
{
    auto doc = openSpec(twoPageDocument());
    PDFSelection sel = doc->page(0)->selection(0, 5);
    sel.add(doc->page(0)->selection(3, 5)); // overlaps: "Hello Wo"
    sel.add(doc->page(1)->selection(0, 6)); // "Second"
    // Units 0 to 4 and 3 to 7 of page 0 merge into one range, 0 to 7. Page 1 keeps its own, which
    // makes two.
    ASSERT_EQ(sel.ranges().size(), 2u);
    EXPECT_EQ(sel.string(), QStringLiteral("Hello Wo\nSecond"));
    EXPECT_EQ(sel.pages(), (std::vector<int>{0, 1}));
    EXPECT_EQ(sel.firstPage(), 0);

    PDFSelection disjoint = doc->page(0)->selection(0, 2);
    disjoint.add(doc->page(0)->selection(6, 2));
    EXPECT_EQ(disjoint.ranges().size(), 2u);
    // Separate ranges on one page are joined without a separator, while text from different pages
    // gets a line break, as in the case above.
    EXPECT_EQ(disjoint.string(), QStringLiteral("HeWo"));
}

TEST(PDFSelectionTest, ExtendStopsAtPageEnds)
{
    auto doc = openSpec(twoPageDocument());
    PDFSelection sel = doc->page(0)->selection(6, 1);
    sel.extendAtEnd(4);
    EXPECT_EQ(sel.string(), QStringLiteral("World"));
    sel.extendAtStart(2);
    EXPECT_EQ(sel.string(), QStringLiteral("o World"));
    // Asking for more than the page has stops at its first and last character, so the selection
    // never runs on to a neighbouring page.
    sel.extendAtStart(100);
    sel.extendAtEnd(1000);
    EXPECT_EQ(sel.string(), doc->page(0)->string());
}

TEST(PDFSelectionTest, RectangleSelectsCharactersWhoseCentreIsInside)
{
    auto doc = openSpec(twoPageDocument());
    auto p = doc->page(0);
    const QRectF firstLine = p->selection(0, 11).bounds(0);
    EXPECT_EQ(p->selection(firstLine.adjusted(-1, -1, 1, 1)).string(), QStringLiteral("Hello World"));
    const QRectF hello = p->selection(0, 5).bounds(0);
    // The exact box of "Hello" touches the space after it, but the centre of that space lies
    // outside, so the space is not selected.
    EXPECT_EQ(p->selection(hello).string(), QStringLiteral("Hello"));
}

TEST(PDFSelectionTest, PointsSelectInReadingOrder)
{
    auto doc = openSpec(twoPageDocument());
    auto p = doc->page(0);
    const QPointF inW = p->characterBounds(6).center();
    const QPointF inTwo = p->characterBounds(17).center(); // "t" of "two"
    // Both characters under the points are included: units 6 to 17 make 12 units, the line break
    // among them.
    EXPECT_EQ(p->selection(inW, inTwo).string(), QStringLiteral("World\nLine t"));
    // Backwards drags select the same text.
    EXPECT_EQ(p->selection(inTwo, inW).string(), QStringLiteral("World\nLine t"));
    // Across pages, through the document.
    const QPointF onSecond = doc->page(1)->characterBounds(5).center();
    // Takes page 0 from the first point to its end, a line break, then page 1 up to and including
    // unit 5.
    EXPECT_EQ(doc->selection(0, inW, 1, onSecond).string(), QStringLiteral("World\nLine two here\nSecond"));
    EXPECT_EQ(p->wordSelection(inW).string(), QStringLiteral("World"));
    EXPECT_EQ(p->lineSelection(inTwo).string(), QStringLiteral("Line two here"));
}

// Both documents are built from the same description, so their text and ranges agree and only the
// document they belong to differs.
TEST(PDFSelectionTest, EqualityNeedsTheSameDocument)
{
    auto a = openSpec(twoPageDocument());
    auto b = openSpec(twoPageDocument());
    EXPECT_EQ(a->page(0)->selection(0, 5), a->page(0)->selection(0, 5));
    EXPECT_FALSE(a->page(0)->selection(0, 5) == b->page(0)->selection(0, 5));
}

TEST(PDFSelectionTest, OutlivesItsDocument)
{
    PDFSelection sel;
    {
        // The only lasting reference to the document ends with this block, so the selection has to
        // hold the text and the boxes it needs by itself.
        auto doc = openSpec(twoPageDocument());
        sel = doc->page(1)->selection(0, 6);
    }
    EXPECT_EQ(sel.string(), QStringLiteral("Second"));
    EXPECT_FALSE(sel.bounds(1).isEmpty());
}

struct FindCase
{
    const char *name;
    QString query;
    Qt::CaseSensitivity cs;
    // Each range is page index, start and length, counted in the strings of twoPageDocument().
    std::vector<PDFSelection::Range> expected;
};

class FindTest : public ::testing::TestWithParam<FindCase>
{
};

TEST_P(FindTest, FindsMatchesInPageOrder)
{
    const FindCase &c = GetParam();
    auto doc = openSpec(twoPageDocument());
    PDFFindOptions options;
    options.caseSensitivity = c.cs;
    const PDFFindResult result = doc->findString(c.query, options);
    EXPECT_FALSE(result.cancelled);
    std::vector<PDFSelection::Range> ranges;
    // Flattens the matches into one list, so the comparison covers the order of pages and of
    // matches within a page.
    for (const PDFSelection &m : result.matches)
        for (const auto &r : m.ranges())
            ranges.push_back(r);
    EXPECT_EQ(ranges, c.expected);
}

// White space is matched loosely. "world line" finds units 6 to 15 with the line break standing
// for the space, and the padded query finds "two here" at 17 with length 8. A query of nothing but
// spaces finds nothing, instead of matching every gap.
INSTANTIATE_TEST_SUITE_P(
    Queries, FindTest,
    ::testing::Values(
        FindCase{"caseInsensitive", QStringLiteral("hello"), Qt::CaseInsensitive,
                 {{0, 0, 5}, {1, 17, 5}, {1, 23, 5}}},
        FindCase{"caseSensitive", QStringLiteral("hello"), Qt::CaseSensitive, {{1, 17, 5}}},
        FindCase{"acrossLineBreak", QStringLiteral("world line"), Qt::CaseInsensitive, {{0, 6, 10}}},
        FindCase{"extraSpacesInQuery", QStringLiteral("  two   here "), Qt::CaseInsensitive, {{0, 17, 8}}},
        FindCase{"wordBeforeLineBreak", QStringLiteral("WORLD"), Qt::CaseInsensitive, {{0, 6, 5}}},
        FindCase{"wordAfterLineBreak", QStringLiteral("line"), Qt::CaseInsensitive, {{0, 12, 4}}},
        FindCase{"wordEndingThePage", QStringLiteral("again"), Qt::CaseSensitive, {{1, 29, 5}}},
        FindCase{"nothing", QStringLiteral("absent"), Qt::CaseInsensitive, {}},
        FindCase{"blank", QStringLiteral("   "), Qt::CaseInsensitive, {}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(PDFFindTest, MatchesCarryTheirTextAndAreDeliveredAsFound)
{
    auto doc = openSpec(twoPageDocument());
    std::vector<QString> delivered;
    PDFFindOptions options;
    options.onMatch = [&](const PDFSelection &m) { delivered.push_back(m.string()); };
    const PDFFindResult result = doc->findString(QStringLiteral("HeLLo"), options);
    ASSERT_EQ(result.matches.size(), 3u);
    // The callback receives the text as it stands on the page, not as spelled in the query, and in
    // the order in which the result lists it.
    EXPECT_EQ(delivered, (std::vector<QString>{QStringLiteral("Hello"), QStringLiteral("hello"),
                                               QStringLiteral("HELLO")}));
    EXPECT_EQ(result.matches[1].firstPage(), 1);
}

TEST(PDFFindTest, CancelStopsBetweenPages)
{
    auto doc = openSpec(twoPageDocument());
    std::atomic<int> asked{0};
    PDFFindOptions options;
    // The first question returns false (1 > 1) and the second true (2 > 1), so the test holds only
    // if the search asks once before each page.
    options.isCancelled = [&] { return ++asked > 1; }; // let page 0 through only
    const PDFFindResult result = doc->findString(QStringLiteral("hello"), options);
    EXPECT_TRUE(result.cancelled);
    // A cancelled search keeps what it found so far: the single "Hello" on page 0.
    ASSERT_EQ(result.matches.size(), 1u);
    EXPECT_EQ(result.matches[0].firstPage(), 0);
}

TEST(PDFFindTest, ReportsProgressPerPageAndStopsWhenAskedFromIt)
{
    TestPDF spec;
    for (int i = 0; i < 4; ++i)
        spec.pages.push_back(textPage({QStringLiteral("hello %1").arg(i)}));
    auto doc = openSpec(spec);

    std::vector<std::pair<int, int>> reported;
    PDFFindOptions options;
    options.onProgress = [&](int searched, int count) { reported.emplace_back(searched, count); };
    EXPECT_EQ(doc->findString(QStringLiteral("hello"), options).matches.size(), 4u);
    // The first number counts pages finished, not the index of the current page, so it runs from 1
    // up to the page count.
    EXPECT_EQ(reported, (std::vector<std::pair<int, int>>{{1, 4}, {2, 4}, {3, 4}, {4, 4}}));

    // A viewer's stop button pressed while page 2 is searched.
    reported.clear();
    // Shared by the two callbacks: the progress report sets it after the second page, and the
    // cancel question reads it before the third.
    bool stop = false;
    options.onProgress = [&](int searched, int count) {
        reported.emplace_back(searched, count);
        stop = searched == 2;
    };
    options.isCancelled = [&] { return stop; };
    const PDFFindResult stopped = doc->findString(QStringLiteral("hello"), options);
    EXPECT_TRUE(stopped.cancelled);
    // Each page holds one match, so two matches and two reports mean that page 3 was never
    // searched.
    EXPECT_EQ(stopped.matches.size(), 2u);
    EXPECT_EQ(reported, (std::vector<std::pair<int, int>>{{1, 4}, {2, 4}}));
}

TEST(PDFFindTest, WorkerFindWhileAnotherThreadReadsPages)
{
    TestPDF spec;
    for (int i = 0; i < 30; ++i)
        spec.pages.push_back(textPage({QStringLiteral("page %1 needle").arg(i), QStringLiteral("filler text")}));
    auto doc = openSpec(spec);
    // Written by the worker alone and read only after join(), so it needs no lock.
    PDFFindResult found;
    std::thread worker([&] { found = doc->findString(QStringLiteral("NEEDLE")); });
    int rendered = 0;
    for (int i = 0; i < 30; ++i) {
        PDFRenderOptions options;
        options.scale = 0.25;
        // Counts successes instead of asserting inside the loop. An ASSERT that returned from here
        // would destroy a thread that had not been joined, which ends the whole program.
        if (!doc->page(i)->render(options).isNull())
            ++rendered;
        (void)doc->page(i)->links();
    }
    worker.join();
    EXPECT_EQ(rendered, 30);
    ASSERT_EQ(found.matches.size(), 30u);
    // With one match on each page, match i must come from page i even though other pages were
    // being read at the same time.
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(found.matches[std::size_t(i)].firstPage(), i);
}

TEST(PDFPageTest, PagesKeepTheirIdentityWhileAlive)
{
    auto doc = openSpec(twoPageDocument());
    // Holding this reference keeps the page alive, which is the condition for page(0) to return
    // the same object again.
    auto first = doc->page(0);
    EXPECT_EQ(doc->page(0), first);
    EXPECT_EQ(doc->indexForPage(*first), 0);
    auto other = openSpec(twoPageDocument());
    // The other document has an equal page at index 0, but the lookup goes by identity, not by
    // content.
    EXPECT_EQ(other->indexForPage(*first), std::nullopt);
    EXPECT_EQ(doc->page(-1), nullptr);
    EXPECT_EQ(doc->page(2), nullptr);
    EXPECT_EQ(doc->allPages().size(), 2u);
}

// Glyphs lying wholly off the page are no text of it: neither in its
// string nor found, and a line running over the edge keeps its part on
// the page only.
TEST(PDFPageTextTest, GlyphsOffThePageAreNotItsText)
{
    TestPage page = textPage({QStringLiteral("Inside the page")});
    // Set explicitly because the loop at the end of the test compares every character box with it.
    page.mediaBox = QRectF(0, 0, 612, 792);
    page.texts.push_back({QPointF(700, 400), QStringLiteral("right of it"), 12});
    page.texts.push_back({QPointF(-300, 300), QStringLiteral("left of it"), 12});
    page.texts.push_back({QPointF(300, 900), QStringLiteral("above it"), 12});
    // At 12 pt the "e" of "the" begins near x = 609 and is cut by the edge at 612, so it stays.
    // "edge" begins near 619 and lies wholly outside.
    page.texts.push_back({QPointF(560, 500), QStringLiteral("across the edge"), 12});
    TestPDF spec;
    spec.pages.push_back(page);
    auto doc = openSpec(spec);
    const QString text = doc->page(0)->string();
    EXPECT_TRUE(text.contains(QStringLiteral("Inside the page"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("across the"))) << text.toStdString();
    for (const char *gone : {"right", "left", "above", "edge"})
        EXPECT_FALSE(text.contains(QLatin1String(gone))) << gone << " in " << text.toStdString();
    // Only the two lines placed right and left of the page contain "of it", so a single match
    // would mean that text off the page is searched.
    EXPECT_EQ(doc->findString(QStringLiteral("of it")).matches.size(), 0u);
    EXPECT_EQ(doc->findString(QStringLiteral("inside")).matches.size(), 1u);
    const std::shared_ptr<const PDFPageText> layer = doc->page(0)->text();
    // Line breaks have no box and are skipped. Every other box has to touch the page, if only in
    // part.
    for (int i = 0; i < layer->length(); ++i) {
        const QRectF bounds = layer->characterBounds(i);
        if (!bounds.isEmpty())
            EXPECT_TRUE(bounds.intersects(page.mediaBox)) << i;
    }
}

// pageString() reads a page without keeping it, and must give what the
// page object's text gives: lines joined by "\n", glyphs outside the media
// box left out, empty lines and pages without text giving nothing.
struct PageStringCase
{
    const char *name;
    TestPage page;
};

class PageStringTest : public ::testing::TestWithParam<PageStringCase>
{
};

TEST_P(PageStringTest, MatchesThePageObjectsString)
{
    TestPDF spec;
    // Puts the page under test at index 1, which leaves -1 and 2 as the positions just outside the
    // document.
    spec.pages.push_back(textPage({QStringLiteral("first")}));
    spec.pages.push_back(GetParam().page);
    auto doc = openSpec(spec);
    // Read before any page object exists, then through one.
    const QString bare = doc->pageString(1);
    auto page = doc->page(1);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(bare.toStdString(), page->string().toStdString());
    // Asked a second time now that a page object exists, since the answer must not depend on that.
    EXPECT_EQ(doc->pageString(1), page->string());
    EXPECT_TRUE(doc->pageString(-1).isEmpty());
    EXPECT_TRUE(doc->pageString(2).isEmpty());
}

std::vector<PageStringCase> pageStringCases()
{
    TestPage outside = textPage({QStringLiteral("Inside the page")});
    outside.texts.push_back({QPointF(700, 400), QStringLiteral("right of it"), 12});
    outside.texts.push_back({QPointF(-300, 300), QStringLiteral("left of it"), 12});
    outside.texts.push_back({QPointF(580, 500), QStringLiteral("across the edge"), 12});
    TestPage rotated = textPage({QStringLiteral("Turned"), QStringLiteral("page text")});
    rotated.rotate = 90;
    TestPage cropped = textPage({QStringLiteral("Cropped away"), QStringLiteral("kept")});
    // The first lines of a page sit near its top, far above y = 300, so this text lies outside the
    // crop box. The test does not fix what becomes of it, only that both ways of reading agree.
    cropped.cropBox = QRectF(0, 0, 300, 300);
    TestPage blank;
    blank.extraContent = "0 0 1 rg 100 100 200 200 re f\n";
    return {{"Lines", textPage({QStringLiteral("One line"), QStringLiteral("Two \u00e9l\u00e8ves"), QStringLiteral("three")})},
            {"OutsideTheMediaBox", outside},
            {"Rotated", rotated},
            {"CropBox", cropped},
            {"NoText", blank}};
}

INSTANTIATE_TEST_SUITE_P(Pages, PageStringTest, ::testing::ValuesIn(pageStringCases()),
                         [](const ::testing::TestParamInfo<PageStringCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace vesk::pdf::test
