// Documents: opening, passwords, attributes, catalogue, outline, labels,
// links and annotations, scripts.
#include "PDFTestSupport.h"

#include "platform/pdf/PDFAnnotation.h"

#include <QTemporaryDir>

namespace vesk::pdf::test {
namespace {

// The name ends in .download rather than .pdf, so the file has to be recognised by its content.
// The path is also expected back unchanged.
TEST(PDFDocumentOpenTest, OpensAFileWhateverItsName)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("paper.download"));
    TestPDF spec;
    spec.pages.push_back(textPage({QStringLiteral("On disk")}));
    writePDF(path, spec);
    auto doc = PDFDocument::open(path);
    EXPECT_EQ(doc->filePath(), path);
    EXPECT_EQ(doc->pageCount(), 1);
    EXPECT_EQ(doc->page(0)->string(), QStringLiteral("On disk"));
}

// A failure to open is thrown as PDFError with a code callers can branch on and a message fit to
// show. Another exception type would escape the catch and fail the test as well.
TEST(PDFDocumentOpenTest, MissingFileIsATypedError)
{
    try {
        (void)PDFDocument::open(QStringLiteral("/nonexistent/none.pdf"));
        FAIL() << "opened a missing file";
    } catch (const PDFError &e) {
        EXPECT_EQ(e.code(), PDFErrorCode::cannotOpen);
        EXPECT_FALSE(e.userMessage().isEmpty());
    }
}

// No pages is a valid state, not an error: a page out of range is a null pointer, and searching or
// reading the whole text gives empty results instead of throwing.
TEST(PDFDocumentOpenTest, DocumentWithoutPagesOpensEmpty)
{
    auto doc = openSpec(TestPDF{});
    EXPECT_EQ(doc->pageCount(), 0);
    EXPECT_TRUE(doc->allPages().empty());
    EXPECT_EQ(doc->page(0), nullptr);
    EXPECT_TRUE(doc->findString(QStringLiteral("x")).matches.empty());
    EXPECT_TRUE(doc->string().isEmpty());
}

// A locked document still opens without an exception, but shows no pages until a password fits. A
// wrong password changes nothing, so the same object can be asked again.
TEST(PDFDocumentPasswordTest, UserPasswordLocksUntilUnlocked)
{
    TestPDF spec;
    spec.pages.push_back(textPage({QStringLiteral("Secret text")}));
    spec.userPassword = QStringLiteral("s3cret");
    spec.ownerPassword = QStringLiteral("owner-pw");
    spec.title = QStringLiteral("Hidden title");
    auto doc = openSpec(spec);
    EXPECT_TRUE(doc->isEncrypted());
    EXPECT_TRUE(doc->isLocked());
    // While locked, the count is 0 and page 0 is null although the file has one page. Code that
    // holds a locked document has to expect both.
    EXPECT_EQ(doc->pageCount(), 0);
    EXPECT_EQ(doc->page(0), nullptr);
    EXPECT_FALSE(doc->unlock(QStringLiteral("wrong")));
    EXPECT_TRUE(doc->isLocked());
    EXPECT_TRUE(doc->unlock(QStringLiteral("s3cret")));
    EXPECT_FALSE(doc->isLocked());
    // Asserted rather than expected because the next line dereferences the page, which would be
    // null if unlocking had not refreshed the count.
    ASSERT_EQ(doc->pageCount(), 1);
    EXPECT_EQ(doc->page(0)->string(), QStringLiteral("Secret text"));
    // The title is read after unlocking, through the same object, so nothing read while locked may
    // stand in for it.
    EXPECT_EQ(doc->attributes().title, QStringLiteral("Hidden title"));
}

// Either of the two passwords opens the document for reading; unlock does not need to be told
// which kind it is given.
TEST(PDFDocumentPasswordTest, OwnerPasswordUnlocksToo)
{
    TestPDF spec;
    spec.pages.push_back(textPage({QStringLiteral("Secret text")}));
    spec.userPassword = QStringLiteral("user");
    spec.ownerPassword = QStringLiteral("owner");
    auto doc = openSpec(spec);
    EXPECT_TRUE(doc->unlock(QStringLiteral("owner")));
    EXPECT_EQ(doc->pageCount(), 1);
}

// With no user password set, the file is encrypted and yet readable at once. Encrypted and locked
// are therefore separate questions, and a caller should ask for a password on isLocked, not on
// isEncrypted.
TEST(PDFDocumentPasswordTest, OwnerOnlyEncryptionOpensUnlocked)
{
    TestPDF spec;
    spec.pages.push_back(textPage({QStringLiteral("Readable")}));
    spec.ownerPassword = QStringLiteral("owner");
    auto doc = openSpec(spec);
    EXPECT_TRUE(doc->isEncrypted());
    EXPECT_FALSE(doc->isLocked());
    EXPECT_EQ(doc->page(0)->string(), QStringLiteral("Readable"));
}

TEST(PDFDocumentPasswordTest, PermissionsFollowTheEncryptionDictionary)
{
    TestPDF spec;
    spec.pages.push_back(textPage({QStringLiteral("Readable")}));
    spec.ownerPassword = QStringLiteral("owner");
    // The mask clears the bits worth 4 and 16 and leaves the rest set: ~20 is -21. Editing and
    // annotating have bits of their own, so they must stay allowed.
    spec.permissions = ~(4 | 16); // no printing, no copying
    const PDFPermissions p = openSpec(spec)->permissions();
    EXPECT_FALSE(p.printing);
    EXPECT_FALSE(p.copying);
    EXPECT_TRUE(p.editing);
    EXPECT_TRUE(p.annotating);

    TestPDF open;
    open.pages.push_back(textPage({QStringLiteral("x")}));
    // A file without encryption reports the default-constructed permissions, so that default has
    // to mean what an unrestricted document allows.
    EXPECT_EQ(openSpec(open)->permissions(), PDFPermissions{});
}

TEST(PDFDocumentAttributesTest, ReadsTheInformationDictionary)
{
    TestPDF spec;
    spec.pages.push_back(textPage({QStringLiteral("x")}));
    // The umlaut and the en dash take the title beyond ASCII, and the dash beyond Latin-1 too, so
    // a reader that treats the string as single bytes fails here.
    spec.title = QStringLiteral("Über Titel – ein Test");
    spec.author = QStringLiteral("Ada Lovelace");
    spec.subject = QStringLiteral("Engines");
    spec.keywords = QStringLiteral("analytical, engine");
    spec.creator = QStringLiteral("Mozilla/5.0 HeadlessChrome");
    spec.producer = QStringLiteral("Skia/PDF");
    auto a = openSpec(spec)->attributes();
    EXPECT_TRUE(a.hasInfoDictionary);
    EXPECT_EQ(a.title, spec.title);
    EXPECT_EQ(a.author, spec.author);
    EXPECT_EQ(a.subject, spec.subject);
    EXPECT_EQ(a.keywords, spec.keywords);
    EXPECT_EQ(a.creator, spec.creator);
    EXPECT_EQ(a.producer, spec.producer);
}

// Absent entries are empty optionals, not empty strings or null dates, so a caller can tell "not
// given" from "given but blank".
TEST(PDFDocumentAttributesTest, MissingDictionaryGivesAbsentValues)
{
    TestPDF spec;
    spec.pages.push_back(textPage({QStringLiteral("x")}));
    auto a = openSpec(spec)->attributes();
    EXPECT_FALSE(a.title.has_value());
    EXPECT_FALSE(a.author.has_value());
    EXPECT_FALSE(a.creationDate.has_value());
}

// A raw date string as it stands in the file and the moment it should give; nullopt where the
// string must be refused.
struct DateCase
{
    const char *name;
    QString raw;
    std::optional<QDateTime> expected;
};

class PDFDateTest : public ::testing::TestWithParam<DateCase>
{
};

TEST_P(PDFDateTest, CreationDateBecomesUtc)
{
    TestPDF spec;
    spec.pages.push_back(textPage({QStringLiteral("x")}));
    spec.creationDate = GetParam().raw;
    // Both sides are optionals: they are equal when both are empty or when both hold the same
    // moment. A refused date thus passes without a separate check.
    EXPECT_EQ(openSpec(spec)->attributes().creationDate, GetParam().expected);
}

// An offset is subtracted to reach UTC: 12:00 at +02'00' is 10:00, and 23:30 at -05'30' is 05:00
// the next day, here also the next year. Missing parts take their lowest value, so 2020 alone is 1
// January at midnight. Month 13 is refused, not carried over into 2021.
INSTANTIATE_TEST_SUITE_P(
    Dates, PDFDateTest,
    ::testing::Values(
        DateCase{"offset", QStringLiteral("D:20240131120000+02'00'"),
                 QDateTime(QDate(2024, 1, 31), QTime(10, 0), Qt::UTC)},
        DateCase{"negativeOffset", QStringLiteral("D:20231231233000-05'30'"),
                 QDateTime(QDate(2024, 1, 1), QTime(5, 0), Qt::UTC)},
        DateCase{"zulu", QStringLiteral("D:19991231235959Z"),
                 QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59), Qt::UTC)},
        DateCase{"yearOnly", QStringLiteral("D:2020"), QDateTime(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC)},
        DateCase{"badMonth", QStringLiteral("D:20201301"), std::nullopt},
        DateCase{"notADate", QStringLiteral("yesterday"), std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(PDFCatalogTest, ReadsLanguageMarkingAndStructureTree)
{
    TestPDF spec;
    spec.pages.push_back(textPage({QStringLiteral("x")}));
    spec.language = QStringLiteral("en-GB");
    spec.marked = true;
    spec.structureTree = true;
    const PDFCatalogInfo info = openSpec(spec)->catalogInfo();
    EXPECT_EQ(info.language, QStringLiteral("en-GB"));
    EXPECT_TRUE(info.isMarked);
    EXPECT_TRUE(info.hasStructureTree);

    TestPDF bare;
    bare.pages.push_back(textPage({QStringLiteral("x")}));
    // A catalogue with none of these entries equals the default value, so a field added to
    // PDFCatalogInfo needs a default that means "not present".
    EXPECT_EQ(openSpec(bare)->catalogInfo(), PDFCatalogInfo{});
}

// Three pages and a two-level outline: One and Two at the top, with Two closed and holding a
// single child. The outline tests below rely on these pages, points and open flags.
TestPDF outlinedDocument()
{
    TestPDF spec;
    for (int i = 0; i < 3; ++i)
        spec.pages.push_back(textPage({QStringLiteral("Chapter %1").arg(i + 1)}));
    TestOutlineItem one{QStringLiteral("One"), 0, QPointF(72, 700), true, {}};
    // The point (0, 792) is the top left corner of a default page, in page coordinates that start
    // at the bottom left.
    TestOutlineItem two{QStringLiteral("Two"), 1, QPointF(0, 792), false, {}};
    two.children.push_back(TestOutlineItem{QStringLiteral("Two point one"), 2, QPointF(100, 400), true, {}});
    spec.outline = {one, two};
    return spec;
}

TEST(PDFOutlineTest, ReadsTreeLabelsAndDestinations)
{
    auto doc = openSpec(outlinedDocument());
    // The outline is kept in a local so that the references taken into its children below stay
    // valid to the end of the test.
    const std::optional<PDFOutline> outline = doc->outline();
    ASSERT_TRUE(outline.has_value());
    ASSERT_EQ(outline->children.size(), 2u);
    const PDFOutlineItem &one = outline->children[0];
    EXPECT_EQ(one.label, QStringLiteral("One"));
    ASSERT_TRUE(one.destination.has_value());
    EXPECT_EQ(one.destination->pageIndex, 0);
    ASSERT_TRUE(one.destination->point.has_value());
    // Half a point of tolerance allows for rounding when the position is converted on its way
    // through the file and the reader.
    EXPECT_NEAR(one.destination->point->x(), 72.0, 0.5);
    EXPECT_NEAR(one.destination->point->y(), 700.0, 0.5);

    const PDFOutlineItem &two = outline->children[1];
    EXPECT_EQ(two.destination->pageIndex, 1);
    // Closed is a state of the item, not a reason to leave out its children: the child below is
    // still read.
    EXPECT_FALSE(two.isOpen);
    ASSERT_EQ(two.children.size(), 1u);
    EXPECT_EQ(two.children[0].label, QStringLiteral("Two point one"));
    EXPECT_EQ(two.children[0].destination->pageIndex, 2);
    EXPECT_NEAR(two.children[0].destination->point->y(), 400.0, 0.5);
}

TEST(PDFOutlineTest, DocumentWithoutOutlineHasNone)
{
    TestPDF spec;
    spec.pages.push_back(textPage({QStringLiteral("x")}));
    EXPECT_FALSE(openSpec(spec)->outline().has_value());
}

// Uses the same tree with its chain of items bent back on itself. Reaching the checks at all shows
// that the walk ended, and the counts show that no item was read twice or lost.
TEST(PDFOutlineTest, CyclicOutlineEnds)
{
    TestPDF spec = outlinedDocument();
    spec.cyclicOutline = true;
    auto doc = openSpec(spec);
    const std::optional<PDFOutline> outline = doc->outline();
    // The walk stops where the chain comes back to an item it has seen.
    ASSERT_TRUE(outline.has_value());
    ASSERT_EQ(outline->children.size(), 2u);
    EXPECT_EQ(outline->children[1].label, QStringLiteral("Two"));
    // The child of the last item must survive as well: stopping at the repeated item may not cut
    // off what hangs below the items already seen.
    EXPECT_EQ(outline->children[1].children.size(), 1u);
}

// Outline items, link annotations and page links that name their
// destination, for both places a file keeps its names.
struct NamedDestinationCase
{
    const char *name;
    bool inDictionary;
};

// Runs the same checks for both places, so the results must not depend on where a file keeps its
// names.
class PDFNamedDestinationTest : public ::testing::TestWithParam<NamedDestinationCase>
{
protected:
    // Builds four pages, five names and an outline that refers to them. The names are listed out
    // of alphabetical order, and section.3 is a prefix of section.3.1, so a lookup that compares
    // loosely would land on the wrong place.
    static TestPDF namedDocument(bool inDictionary)
    {
        TestPDF spec;
        for (int i = 0; i < 4; ++i)
            spec.pages.push_back(textPage({QStringLiteral("Section %1").arg(i + 1)}));
        // Five names make three leaves; "intro" is written as a dictionary
        // holding its array, as the format allows.
        spec.namedDestinations = {
            {QStringLiteral("section.2"), 1, QPointF(72, 500), false},
            {QStringLiteral("intro"), 0, QPointF(72, 700), true},
            {QStringLiteral("section.3"), 2, QPointF(72, 300), false},
            {QStringLiteral("appendix"), 3, QPointF(72, 100), false},
            {QStringLiteral("section.3.1"), 2, QPointF(72, 200), false},
        };
        // Chooses between the two places for the names: the catalogue's dictionary when true, the
        // name tree when false.
        spec.namedDestinationsInDictionary = inDictionary;
        auto named = [](const char *title, const char *name) {
            // Page 0 and an empty point are the same for all items. Most are expected on other
            // pages, so an item whose name is ignored shows up as a wrong page or a missing point.
            TestOutlineItem item{QString::fromLatin1(title), 0, {}, true, {}};
            item.destinationName = QString::fromLatin1(name);
            return item;
        };
        TestOutlineItem three = named("Three", "section.3");
        three.children.push_back(named("Three one", "section.3.1"));
        // The name no.such.name is not among the five, which gives the outline one item whose
        // target can't be found. It stands before Appendix, so the reading must also carry on past
        // it.
        spec.outline = {named("Intro", "intro"), named("Two", "section.2"), three,
                        named("Missing", "no.such.name"), named("Appendix", "appendix")};
        // The link has neither an address nor a page of its own, so the name set on the next line
        // is all there is to resolve.
        TestLink link{QRectF(72, 600, 100, 20), {}, {}, {}};
        link.targetName = QStringLiteral("appendix");
        spec.pages[0].links.push_back(link);
        return spec;
    }
};

TEST_P(PDFNamedDestinationTest, OutlineItemsFindTheirNamedPlace)
{
    auto doc = openSpec(namedDocument(GetParam().inDictionary));
    const std::optional<PDFOutline> outline = doc->outline();
    ASSERT_TRUE(outline.has_value());
    ASSERT_EQ(outline->children.size(), 5u);
    struct Expected
    {
        const PDFOutlineItem *item;
        int page;
        double y;
    };
    // Item 3 is left out because it has no destination; it is checked after the loop. The entries
    // point into the outline, which has to outlive this table.
    const Expected expected[] = {
        {&outline->children[0], 0, 700}, {&outline->children[1], 1, 500}, {&outline->children[2], 2, 300},
        {&outline->children[2].children.at(0), 2, 200}, {&outline->children[4], 3, 100}};
    for (const Expected &e : expected) {
        // Puts the item's label into any failure message below, since all entries share the same
        // lines.
        SCOPED_TRACE(e.item->label.value_or(QString()).toStdString());
        ASSERT_TRUE(e.item->destination.has_value());
        EXPECT_EQ(e.item->destination->pageIndex, e.page);
        ASSERT_TRUE(e.item->destination->point.has_value());
        EXPECT_NEAR(e.item->destination->point->y(), e.y, 0.5);
    }
    EXPECT_EQ(outline->children[3].label, QStringLiteral("Missing"));
    // An unknown name loses the destination but not the item: it keeps its label and its place, so
    // Appendix is still at index 4.
    EXPECT_FALSE(outline->children[3].destination.has_value());
}

// One link is read in two ways, as a page link and as an annotation. Both must resolve the name to
// the same page, index 3.
TEST_P(PDFNamedDestinationTest, LinksFindTheirNamedPlace)
{
    auto doc = openSpec(namedDocument(GetParam().inDictionary));
    const std::vector<PDFLink> links = doc->page(0)->links();
    ASSERT_EQ(links.size(), 1u);
    ASSERT_TRUE(links[0].destination.has_value());
    EXPECT_EQ(links[0].destination->pageIndex, 3);

    const std::vector<PDFAnnotation> annotations = doc->page(0)->annotations();
    ASSERT_EQ(annotations.size(), 1u);
    ASSERT_TRUE(annotations[0].destination.has_value());
    EXPECT_EQ(annotations[0].destination->pageIndex, 3);
    ASSERT_TRUE(annotations[0].destination->point.has_value());
    EXPECT_NEAR(annotations[0].destination->point->y(), 100.0, 0.5);
}

INSTANTIATE_TEST_SUITE_P(Places, PDFNamedDestinationTest,
                         ::testing::Values(NamedDestinationCase{"nameTree", false},
                                           NamedDestinationCase{"catalogDictionary", true}),
                         [](const auto &info) { return std::string(info.param.name); });

// The label ranges written to the file and the label expected for each of the five pages.
struct LabelCase
{
    const char *name;
    std::vector<TestPageLabelRange> ranges;
    std::vector<QString> expected;
};

class PDFPageLabelTest : public ::testing::TestWithParam<LabelCase>
{
};

TEST_P(PDFPageLabelTest, LabelsFollowTheRanges)
{
    TestPDF spec;
    for (int i = 0; i < 5; ++i)
        spec.pages.push_back(textPage({QStringLiteral("p")}));
    spec.pageLabels = GetParam().ranges;
    auto doc = openSpec(spec);
    std::vector<QString> labels;
    for (int i = 0; i < 5; ++i)
        labels.push_back(doc->page(i)->label());
    EXPECT_EQ(labels, GetParam().expected);
}

// A range holds its first page index, style, prefix and starting number, and runs until the next
// one. In romanThenDecimal the range at index 3 starts again at 1. Letters from 25 give Y and Z,
// then 27 and 28 double the letter: AA, BB, not AB. A range without a style shows its prefix
// alone, here Cover. With no ranges, pages count from 1.
INSTANTIATE_TEST_SUITE_P(
    Ranges, PDFPageLabelTest,
    ::testing::Values(
        LabelCase{"none", {}, {"1", "2", "3", "4", "5"}},
        LabelCase{"romanThenDecimal",
                  {{0, QStringLiteral("r"), {}, 1}, {3, QStringLiteral("D"), {}, 1}},
                  {"i", "ii", "iii", "1", "2"}},
        LabelCase{"prefixAndStart",
                  {{0, QStringLiteral("D"), QStringLiteral("A-"), 8}},
                  {"A-8", "A-9", "A-10", "A-11", "A-12"}},
        LabelCase{"lettersAndPrefixOnly",
                  {{0, QStringLiteral("A"), {}, 25}, {4, {}, QStringLiteral("Cover"), 1}},
                  {"Y", "Z", "AA", "BB", "Cover"}},
        LabelCase{"upperRoman", {{0, QStringLiteral("R"), {}, 4}}, {"IV", "V", "VI", "VII", "VIII"}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(PDFPageGeometryTest, BoxesDefaultAndClipToTheMediaBox)
{
    TestPDF spec;
    TestPage page;
    page.mediaBox = QRectF(0, 0, 595, 842);
    // The width is cut to 595 - 10 = 585 at the right edge of the media box. The height stays 500,
    // since 20 + 500 = 520 is below 842.
    page.cropBox = QRectF(10, 20, 700, 500); // reaches beyond the media box
    spec.pages.push_back(page);
    TestPage plain;
    spec.pages.push_back(plain);
    auto doc = openSpec(spec);
    auto p = doc->page(0);
    EXPECT_EQ(p->bounds(PDFDisplayBox::mediaBox), QRectF(0, 0, 595, 842));
    EXPECT_EQ(p->bounds(PDFDisplayBox::cropBox), QRectF(10, 20, 585, 500));
    // A box the file doesn't give falls back to the crop box after clipping, not to the crop box
    // as written.
    EXPECT_EQ(p->bounds(PDFDisplayBox::trimBox), p->bounds(PDFDisplayBox::cropBox));
    // A page that sets no boxes has a crop box equal to its whole media box, 612 by 792 here.
    EXPECT_EQ(doc->page(1)->bounds(PDFDisplayBox::cropBox), QRectF(0, 0, 612, 792));
}

// A link leads either to an address outside or to a place inside the document; the first link
// gives a URL and the second a page index with a point.
TEST(PDFPageLinksTest, ReadsOutsideAndInsideLinks)
{
    TestPDF spec;
    TestPage first = textPage({QStringLiteral("Links")});
    first.links.push_back(TestLink{QRectF(72, 600, 100, 20), QStringLiteral("https://example.org/a"), {}, {}});
    first.links.push_back(TestLink{QRectF(72, 500, 100, 20), {}, 1, QPointF(50, 300)});
    spec.pages.push_back(first);
    spec.pages.push_back(textPage({QStringLiteral("Target")}));
    auto doc = openSpec(spec);
    const std::vector<PDFLink> links = doc->page(0)->links();
    ASSERT_EQ(links.size(), 2u);
    // Tells the two links apart by whether they have an address, so the test does not depend on
    // the order in which they are returned.
    const PDFLink *web = links[0].url ? &links[0] : &links[1];
    const PDFLink *inside = links[0].url ? &links[1] : &links[0];
    EXPECT_EQ(web->url, QStringLiteral("https://example.org/a"));
    expectNear(web->bounds, QRectF(72, 600, 100, 20), 0.5);
    ASSERT_TRUE(inside->destination.has_value());
    EXPECT_EQ(inside->destination->pageIndex, 1);
    ASSERT_TRUE(inside->destination->point.has_value());
    EXPECT_NEAR(inside->destination->point->y(), 300.0, 0.5);
    expectNear(inside->bounds, QRectF(72, 500, 100, 20), 0.5);
}

// Covers three kinds of annotation on one page, because the same entry can mean different things
// by kind: the title is the author of a highlight but part of the name of a form field.
TEST(PDFAnnotationReadTest, ReadsKindsColoursContentsAndQuadPoints)
{
    TestPDF spec;
    TestPage page = textPage({QStringLiteral("Annotated")});
    TestAnnotation highlight;
    highlight.rect = QRectF(70, 715, 80, 14);
    // The corners go upper left, upper right, lower left, lower right, not around the edge. They
    // span the rectangle exactly: 715 + 14 = 729.
    highlight.quadPoints = {{70, 729}, {150, 729}, {70, 715}, {150, 715}};
    highlight.color = QColor::fromRgbF(1.0, 0.831, 0.0);
    highlight.opacity = 0.5;
    highlight.contents = QStringLiteral("A note");
    highlight.title = QStringLiteral("Reader");
    page.annotations.push_back(highlight);
    TestAnnotation field;
    field.subtype = QStringLiteral("Widget");
    field.rect = QRectF(72, 100, 200, 20);
    field.title = QStringLiteral("name");
    field.parentName = QStringLiteral("form");
    field.alternateName = QStringLiteral("Your name");
    page.annotations.push_back(field);
    page.links.push_back(TestLink{QRectF(0, 0, 10, 10), {}, {}, {}}); // leads nowhere
    spec.pages.push_back(page);
    auto doc = openSpec(spec);
    const std::vector<PDFAnnotation> annots = doc->page(0)->annotations();
    ASSERT_EQ(annots.size(), 3u);

    // The link is expected first although it was added last: the page's list holds links ahead of
    // the other annotations. A link without a target is still listed, with neither address nor
    // destination.
    const PDFAnnotation &link = annots[0];
    EXPECT_EQ(link.type, QStringLiteral("Link"));
    EXPECT_FALSE(link.url.has_value());
    EXPECT_FALSE(link.destination.has_value());

    const PDFAnnotation &h = annots[1];
    EXPECT_EQ(h.type, QStringLiteral("Highlight"));
    // A positive number means the annotation is an object of its own in the file, which can be
    // referred to by that number.
    EXPECT_GT(h.objectNumber, 0);
    expectNear(h.bounds, highlight.rect, 0.01);
    ASSERT_TRUE(h.color.has_value());
    EXPECT_NEAR(h.color->redF(), 1.0, 0.01);
    EXPECT_NEAR(h.color->greenF(), 0.831, 0.01);
    // The opacity has no field of its own here; it comes back as the alpha of the colour. The
    // tolerance of 0.01 covers rounding to 8 bits.
    EXPECT_NEAR(h.color->alphaF(), 0.5, 0.01);
    EXPECT_EQ(h.contents, QStringLiteral("A note"));
    EXPECT_EQ(h.author, QStringLiteral("Reader"));
    ASSERT_EQ(h.quadPoints.size(), 4u);
    EXPECT_EQ(h.quadPoints[1], QPointF(150, 729));

    const PDFAnnotation &w = annots[2];
    EXPECT_EQ(w.type, QStringLiteral("Widget"));
    // A field's full name joins the names of its ancestors with dots: parent form and own name
    // give form.name.
    EXPECT_EQ(w.fieldName, QStringLiteral("form.name"));
    EXPECT_EQ(w.alternateName, QStringLiteral("Your name"));
    // The widget's title went into the field name above, so it must not appear as an author too.
    EXPECT_FALSE(w.author.has_value());
    EXPECT_FALSE(w.contents.has_value());

    // Hit testing takes the topmost annotation under the point.
    auto page0 = doc->page(0);
    // The point (100, 720) lies within the highlight, x 70 to 150 and y 715 to 729, and (5, 5)
    // within the 10 by 10 link. The third point is outside all three rectangles and gives no
    // value.
    EXPECT_EQ(page0->annotationAt(QPointF(100, 720))->type, QStringLiteral("Highlight"));
    EXPECT_EQ(page0->annotationAt(QPointF(5, 5))->type, QStringLiteral("Link"));
    EXPECT_FALSE(page0->annotationAt(QPointF(500, 500)).has_value());
}

// An appearance string and the text colour it should give; nullopt when it sets none that can be
// read.
struct FontColorCase
{
    const char *name;
    QString appearance;
    std::optional<QColor> expected;
};

class FontColorTest : public ::testing::TestWithParam<FontColorCase>
{
};

TEST_P(FontColorTest, TextAnnotationColourComesFromItsAppearanceString)
{
    TestPDF spec;
    TestPage page;
    TestAnnotation text;
    text.subtype = QStringLiteral("FreeText");
    text.rect = QRectF(100, 100, 200, 50);
    text.defaultAppearance = GetParam().appearance;
    page.annotations.push_back(text);
    spec.pages.push_back(page);
    const std::vector<PDFAnnotation> annots = openSpec(spec)->page(0)->annotations();
    ASSERT_EQ(annots.size(), 1u);
    const std::optional<QColor> got = annots[0].fontColor;
    // Asserted so that inside the branch below both optionals hold a value and can be
    // dereferenced.
    ASSERT_EQ(got.has_value(), GetParam().expected.has_value());
    if (got) {
        // Channels are compared one by one with a tolerance, since a colour such as 0.95 may come
        // back slightly rounded.
        EXPECT_NEAR(got->redF(), GetParam().expected->redF(), 0.01);
        EXPECT_NEAR(got->greenF(), GetParam().expected->greenF(), 0.01);
        EXPECT_NEAR(got->blueF(), GetParam().expected->blueF(), 0.01);
    }
}

// The operators rg, g and k set colours from three, one and four numbers that come before them. A
// single 0.5 gives equal channels, and 0 0 0 1 is full black ink. When two colours are set the
// later one counts, so lastWins is blue. An operator whose operand is not a number gives no colour
// rather than black.
INSTANTIATE_TEST_SUITE_P(
    Appearances, FontColorTest,
    ::testing::Values(FontColorCase{"rgb", QStringLiteral("/Helv 12 Tf 0.9 0.9 0.95 rg"), QColor::fromRgbF(0.9f, 0.9f, 0.95f)},
                      FontColorCase{"gray", QStringLiteral("0.5 g /Helv 10 Tf"), QColor::fromRgbF(0.5f, 0.5f, 0.5f)},
                      FontColorCase{"lastWins", QStringLiteral("1 0 0 rg /Helv 9 Tf 0 0 1 rg"), QColor(Qt::blue)},
                      FontColorCase{"cmykBlack", QStringLiteral("0 0 0 1 k"), QColor(Qt::black)},
                      FontColorCase{"none", QStringLiteral("/Helv 12 Tf"), std::nullopt},
                      FontColorCase{"malformed", QStringLiteral("x rg"), std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

// The file carries a script to be run on opening. Scripting must be reported as off, and the
// page's text must read as it would without the script.
TEST(PDFScriptTest, OpenActionScriptNeverRuns)
{
    TestPDF spec;
    spec.pages.push_back(textPage({QStringLiteral("Scripted")}));
    spec.openActionScript = true;
    auto doc = openSpec(spec);
    EXPECT_FALSE(doc->isScriptingEnabled());
    EXPECT_EQ(doc->page(0)->string(), QStringLiteral("Scripted"));
}

} // namespace
} // namespace vesk::pdf::test
