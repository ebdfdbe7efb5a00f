// Annotations written into the file: every kind round-trips through a save
// and a reopen, carries an appearance stream other readers draw, keeps its
// name as its identity, and changes or goes away by that name.
#include "PDFTestSupport.h"

#include "platform/pdf/PDFAnnotation.h"

#include <QRegularExpression>
#include <QTemporaryDir>

#include <atomic>
#include <thread>
#include "support/TestServices.h"

namespace vesk::pdf::test {
namespace {

// Adds, changes and removes annotations on small generated PDFs, then saves, reopens and reads
// them back to see what the file really holds. Most tests go through Fixture, which owns the
// temporary file and the open document, and find an annotation again by the name that
// addAnnotation() or updateAnnotation() returned. Parameter tables cover the annotation kinds and
// the values that must be refused. Other tests look at rendered pixels, and one edits while a
// second thread draws.
TestPDF twoTextPages()
{
    TestPDF spec;
    spec.pages.push_back(textPage({QStringLiteral("The first line of page one"), QStringLiteral("A second line")}));
    spec.pages.push_back(textPage({QStringLiteral("Page two text")}));
    return spec;
}

// The document is declared after the directory, so it is released first and the file is no longer
// held by this fixture when the directory is removed.
struct Fixture
{
    QTemporaryDir dir;
    QString path;
    std::shared_ptr<PDFDocument> doc;

    explicit Fixture(const TestPDF &spec = twoTextPages())
    {
        path = dir.filePath(QStringLiteral("paper.pdf"));
        writePDF(path, spec);
        doc = PDFDocument::open(path);
    }

    // Writes to the same path and loads it again, so later checks see the file's content and not
    // values kept in memory. A page fetched earlier belongs to the old document, so callers must
    // ask `doc` for its pages again after this.
    std::shared_ptr<PDFDocument> saveAndReopen(const PDFWriteOptions &options = {})
    {
        try {
            doc->write(path, options);
        } catch (const PDFError &e) {
            // The detail is recorded before the rethrow, which then ends the test instead of
            // letting it go on with an unsaved file.
            ADD_FAILURE() << "write failed: " << e.detail().toStdString();
            throw;
        }
        // Lets go of the old document before the same path is opened, so the two are not held here
        // side by side.
        doc.reset();
        doc = PDFDocument::open(path);
        return doc;
    }
};

// Returns a copy of the first match, or nothing. An annotation without a name never matches, not
// even an empty `name`.
std::optional<PDFAnnotation> byName(const std::vector<PDFAnnotation> &all, const QString &name)
{
    for (const PDFAnnotation &a : all)
        if (a.name == name)
            return a;
    return std::nullopt;
}

// Colours are compared with a tolerance because they may be rounded on the way through the file.
// One step of an 8-bit channel is about 0.004, so two steps pass and three fail.
void expectSameColor(const std::optional<QColor> &actual, const QColor &expected)
{
    // A failed assertion leaves only this helper. The calling test is marked as failed but runs
    // on.
    ASSERT_TRUE(actual.has_value());
    EXPECT_NEAR(actual->redF(), expected.redF(), 0.01);
    EXPECT_NEAR(actual->greenF(), expected.greenF(), 0.01);
    EXPECT_NEAR(actual->blueF(), expected.blueF(), 0.01);
    EXPECT_NEAR(actual->alphaF(), expected.alphaF(), 0.01);
}

struct KindCase
{
    const char *name;
    PDFAnnotation annotation;
    // False for the two link cases, whose dictionary is then not searched for an appearance entry.
    bool hasAppearance = true;
    // Markup, ink and notes get the bounds of their drawn appearance;
    // shapes, text boxes, redactions and links keep theirs exactly.
    bool exactBounds = true;
};

// Fills the fields that the markup, shape, note and redaction cases share. The alpha of 0.5 makes
// opacity part of the round trip, the contents go beyond ASCII, and the times are whole seconds
// because a PDF date holds nothing finer.
PDFAnnotation base(const char *type, QRectF bounds)
{
    PDFAnnotation a;
    a.type = QString::fromLatin1(type);
    a.bounds = bounds;
    a.color = QColor::fromRgbF(0.9f, 0.2f, 0.1f, 0.5f);
    a.contents = QStringLiteral("A note, with ünïcödé");
    a.author = QStringLiteral("Ada");
    a.created = QDateTime(QDate(2025, 3, 4), QTime(9, 15, 2), Qt::UTC);
    a.modified = QDateTime(QDate(2025, 3, 5), QTime(10, 0, 0), Qt::UTC);
    return a;
}

// Builds one case per kind, plus a second for links, since a link can lead to an address or to a
// place in the document. Rectangles are in page space, where y runs up, so (72, 706) with height
// 14 reaches up to 720.
std::vector<KindCase> kindCases()
{
    std::vector<KindCase> out;
    {
        // These bounds cover only the upper line, y 706 to 720, while the second quad reaches down
        // to 692. The bounds read back can therefore differ, and the case asks only for an
        // overlap.
        PDFAnnotation a = base("Highlight", QRectF(72, 706, 150, 14));
        // Two lines, four points each, in the order the viewer writes them.
        a.quadPoints = {{72, 706}, {222, 706}, {72, 720}, {222, 720}, {72, 692}, {150, 692}, {72, 706}, {150, 706}};
        out.push_back({"Highlight", a, true, false});
    }
    {
        PDFAnnotation a = base("StrikeOut", QRectF(72, 706, 100, 14));
        // The upper points come first here and the lower ones first in the highlight. Both lists
        // must come back in the order given.
        a.quadPoints = {{72, 720}, {172, 720}, {72, 706}, {172, 706}};
        out.push_back({"StrikeOut", a, true, false});
    }
    {
        PDFAnnotation a = base("Square", QRectF(100, 300, 200, 100));
        a.interiorColor = QColor(0, 128, 255);
        // The only dashed border in the table, so it is the case that shows the dash pattern
        // surviving.
        a.border = PDFBorder{2.5, PDFBorderStyle::dashed, {4, 2}};
        out.push_back({"Square", a});
    }
    {
        PDFAnnotation a = base("Circle", QRectF(50, 50, 80, 80));
        a.border = PDFBorder{3.0, PDFBorderStyle::solid, {}};
        out.push_back({"Circle", a});
    }
    {
        PDFAnnotation a = base("Ink", QRectF(100, 100, 120, 60));
        // Two strokes of different length, three points and two, show that the strokes are kept
        // apart and not joined.
        a.inkList = {{{100, 100}, {150, 140}, {200, 110}}, {{110, 150}, {210, 150}}};
        a.border = PDFBorder{1.5, PDFBorderStyle::solid, {}};
        out.push_back({"Ink", a, true, false});
    }
    {
        PDFAnnotation a = base("FreeText", QRectF(300, 500, 200, 40));
        a.fontName = QStringLiteral("Helv");
        a.fontSize = 14;
        a.fontColor = QColor(0, 0, 255);
        // Replaces the half-transparent colour from base() with an opaque one.
        a.color = QColor(255, 255, 200);
        out.push_back({"FreeText", a});
    }
    {
        PDFAnnotation a = base("Text", QRectF(500, 700, 20, 20));
        a.iconName = QStringLiteral("Comment");
        out.push_back({"TextNote", a, true, false});
    }
    {
        PDFAnnotation a = base("Redact", QRectF(72, 690, 120, 20));
        a.interiorColor = QColor(0, 0, 0);
        a.overlayText = QStringLiteral("Withheld");
        out.push_back({"Redact", a});
    }
    {
        // Links are built without base(), so they have no contents, author, colour or dates, and
        // the test expects the missing contents and author to stay missing.
        PDFAnnotation a;
        a.type = QStringLiteral("Link");
        a.bounds = QRectF(72, 600, 100, 20);
        a.url = QStringLiteral("https://example.org/paper?id=7");
        out.push_back({"LinkOut", a, false});
    }
    {
        PDFAnnotation a;
        a.type = QStringLiteral("Link");
        a.bounds = QRectF(72, 570, 100, 20);
        a.destination = PDFDestination{1, QPointF(72, 720)};
        out.push_back({"LinkInside", a, false});
    }
    return out;
}

// Lets GoogleTest name the case in its messages instead of dumping the struct's bytes.
void PrintTo(const KindCase &c, std::ostream *os)
{
    *os << c.name;
}

class PDFAnnotationKindTest : public ::testing::TestWithParam<KindCase>
{
};

TEST_P(PDFAnnotationKindTest, RoundTripsThroughSaveAndReopenWithAppearance)
{
    const PDFAnnotation &want = GetParam().annotation;
    Fixture fx;
    // The value returned carries the name given on adding, which `want` lacks. That name is the
    // only link to the annotation after the reopen.
    const PDFAnnotation written = fx.doc->page(0)->addAnnotation(want);
    ASSERT_TRUE(written.name.has_value());
    EXPECT_FALSE(written.name->isEmpty());
    fx.saveAndReopen();

    const std::optional<PDFAnnotation> got = byName(fx.doc->page(0)->annotations(), *written.name);
    ASSERT_TRUE(got.has_value()) << "annotation lost on reopen";
    EXPECT_EQ(got->type, want.type);
    if (GetParam().exactBounds)
        expectNear(got->bounds, want.bounds, 0.01);
    else
        EXPECT_TRUE(got->bounds.intersects(want.bounds));
    // Fields behind an `if` are compared only where the case sets them, so a value filled in by
    // the writer is no failure. Those without one, such as contents and url, must also come back
    // absent when they went in absent.
    if (want.color)
        expectSameColor(got->color, *want.color);
    EXPECT_EQ(got->contents, want.contents);
    EXPECT_EQ(got->author, want.author);
    if (want.created) {
        EXPECT_EQ(got->created, want.created);
    }
    if (want.modified) {
        EXPECT_EQ(got->modified, want.modified);
    }
    if (want.interiorColor)
        expectSameColor(got->interiorColor, *want.interiorColor);
    if (want.border) {
        ASSERT_TRUE(got->border.has_value());
        EXPECT_NEAR(got->border->width, want.border->width, 0.001);
        EXPECT_EQ(got->border->style, want.border->style);
        EXPECT_EQ(got->border->dashPattern, want.border->dashPattern);
    }
    if (!want.quadPoints.empty()) {
        EXPECT_EQ(got->quadPoints, want.quadPoints);
    }
    // Compared for every kind, so an annotation that is not ink must come back with no strokes.
    EXPECT_EQ(got->inkList, want.inkList);
    if (want.fontName) {
        EXPECT_EQ(got->fontName, want.fontName);
        EXPECT_EQ(got->fontSize, want.fontSize);
        expectSameColor(got->fontColor, *want.fontColor);
    }
    if (want.iconName) {
        EXPECT_EQ(got->iconName, want.iconName);
    }
    EXPECT_EQ(got->overlayText, want.overlayText);
    EXPECT_EQ(got->url, want.url);
    EXPECT_EQ(got->destination, want.destination);
    // The value 4 is the Print bit of the PDF annotation flags. No case sets it, so it has to come
    // from the writer.
    EXPECT_TRUE(got->flags & 4) << "printable";

    // From here on another program reads the file, so the library's reader is not the sole judge
    // of what its writer produced. The checks above do not need the tool.
    VESK_REQUIRE_SERVICE(hasMutool(), "mutool");
    const QString dict = runMutool({QStringLiteral("show"), fx.path, QString::number(got->objectNumber)});
    EXPECT_TRUE(dict.contains(QStringLiteral("/Subtype /") + *want.type)) << dict.toStdString();
    EXPECT_TRUE(dict.contains(QStringLiteral("/NM"))) << dict.toStdString();
    // An appearance stream is what lets a reader draw the annotation without working out its look
    // from the other fields.
    if (GetParam().hasAppearance) {
        EXPECT_TRUE(dict.contains(QStringLiteral("/AP"))) << "no appearance stream: " << dict.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, PDFAnnotationKindTest, ::testing::ValuesIn(kindCases()),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(PDFAnnotationWriteTest, AppearanceIsDrawnByTheRenderer)
{
    Fixture fx;
    PDFAnnotation square = base("Square", QRectF(200, 200, 100, 100));
    // Opaque colours replace the half-transparent one from base(), so the pixels can be compared
    // exactly and not as a blend with the page.
    square.color = QColor(0, 0, 0);
    square.interiorColor = QColor(255, 0, 0);
    (void)fx.doc->page(0)->addAnnotation(square);
    fx.saveAndReopen();
    PDFRenderOptions options;
    const QImage withAnnots = fx.doc->page(0)->render(options);
    // The same page is drawn again with only this option changed, so a difference at the chosen
    // pixel must come from the annotation.
    options.annotations = false;
    const QImage without = fx.doc->page(0)->render(options);
    // Image y runs down: page y 250 is row 792 - 250.
    EXPECT_EQ(QColor(withAnnots.pixel(250, 792 - 250)), QColor(255, 0, 0));
    // The point (250, 250) is the middle of the square, well away from its border. White here
    // shows that no page content lies under it.
    EXPECT_EQ(QColor(without.pixel(250, 792 - 250)), QColor(255, 255, 255));
}

// An underline given only its bounds must gain one quad of four points. The test compares the box
// around those points, so it does not depend on their order.
TEST(PDFAnnotationWriteTest, TextMarkupWithoutQuadPointsCoversItsBounds)
{
    Fixture fx;
    PDFAnnotation underline;
    underline.type = QStringLiteral("Underline");
    underline.bounds = QRectF(72, 716, 120, 14);
    underline.color = QColor(255, 0, 0);
    const PDFAnnotation written = fx.doc->page(0)->addAnnotation(underline);
    ASSERT_EQ(written.quadPoints.size(), 4u);
    // The minima start very high and the maxima very low, so the first point replaces all four.
    double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
    for (const QPointF &p : written.quadPoints) {
        x0 = std::min(x0, p.x());
        y0 = std::min(y0, p.y());
        x1 = std::max(x1, p.x());
        y1 = std::max(y1, p.y());
    }
    expectNear(QRectF(QPointF(x0, y0), QPointF(x1, y1)), underline.bounds, 0.01);
    // The line is drawn: some pixel inside the bounds is no longer white.
    const QImage image = fx.doc->page(0)->render({});
    // Page y 730 down to 716 becomes image rows 62 to 76. A pixel counts only if it is strongly
    // red and low in green, so neither white paper nor black text can pass for the line.
    bool inked = false;
    for (int y = 792 - 730; y <= 792 - 716 && !inked; ++y)
        for (int x = 72; x < 192 && !inked; ++x)
            inked = QColor(image.pixel(x, y)).red() > 200 && QColor(image.pixel(x, y)).green() < 100;
    EXPECT_TRUE(inked);
}

TEST(PDFAnnotationWriteTest, UpdateFindsTheAnnotationByNameAfterReopen)
{
    Fixture fx;
    // This page belongs to the document as first opened. After the save below, pages are fetched
    // from `fx.doc` again.
    auto page = fx.doc->page(0);
    const PDFAnnotation first = page->addAnnotation(base("Highlight", QRectF(72, 706, 100, 14)));
    const PDFAnnotation second = page->addAnnotation(base("Highlight", QRectF(72, 692, 100, 14)));
    // Both have the same kind and contents, so distinct names are what keep the update from
    // reaching the wrong one.
    ASSERT_NE(first.name, second.name);
    fx.saveAndReopen();

    // After the reopen only the name ties the value to the file.
    PDFAnnotation change;
    // The value is built from nothing and not copied from `second`, so no hidden link to the old
    // document can help the lookup.
    change.type = QStringLiteral("Highlight");
    change.name = second.name;
    change.bounds = second.bounds;
    change.color = QColor::fromRgbF(0, 0.5f, 1, 0.3f);
    change.contents = QStringLiteral("edited");
    change.created = second.created;
    // Passing the stored date back unchanged is what makes the update set a new one, as checked
    // below.
    change.modified = second.modified;
    change.quadPoints = second.quadPoints;
    // Two seconds of slack, because a stored date may lose its fraction: an update at 10:00:05.7
    // kept as 10:00:05 would otherwise seem older than the moment before it.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-2);
    const PDFAnnotation updated = fx.doc->page(0)->updateAnnotation(change);
    EXPECT_EQ(updated.contents, QStringLiteral("edited"));
    ASSERT_TRUE(updated.modified.has_value());
    EXPECT_GE(*updated.modified, before) << "an unchanged modification date moves to now";
    EXPECT_EQ(updated.created, second.created);
    fx.saveAndReopen();

    const auto all = fx.doc->page(0)->annotations();
    // Still two, so the update changed the existing annotation and did not add another beside it.
    ASSERT_EQ(all.size(), 2u);
    const auto gotFirst = byName(all, *first.name);
    const auto gotSecond = byName(all, *second.name);
    ASSERT_TRUE(gotFirst && gotSecond);
    EXPECT_EQ(gotFirst->contents, first.contents) << "the other annotation is untouched";
    EXPECT_EQ(gotSecond->contents, QStringLiteral("edited"));
    expectSameColor(gotSecond->color, QColor::fromRgbF(0, 0.5f, 1, 0.3f));
}

// An annotation already in the file may have no name. The first update must still find it and give
// it one, and that name must last through the save.
TEST(PDFAnnotationWriteTest, AnnotationFromTheFileGetsANameOnItsFirstChange)
{
    TestPDF spec = twoTextPages();
    TestAnnotation old;
    old.subtype = QStringLiteral("Underline");
    old.rect = QRectF(72, 706, 100, 14);
    old.quadPoints = {{72, 720}, {172, 720}, {72, 706}, {172, 706}};
    old.color = QColor(0, 0, 255);
    spec.pages[0].annotations.push_back(old);
    Fixture fx(spec);
    // Taken by position, since there is no name to search for yet and it is the only annotation on
    // the page.
    PDFAnnotation fromFile = fx.doc->page(0)->annotations().at(0);
    EXPECT_FALSE(fromFile.name.has_value());
    fromFile.contents = QStringLiteral("my comment");
    fromFile.border = PDFBorder{2.0, PDFBorderStyle::solid, {}}; // a border on markup, as the line width tool sets
    const PDFAnnotation updated = fx.doc->page(0)->updateAnnotation(fromFile);
    ASSERT_TRUE(updated.name.has_value());
    fx.saveAndReopen();
    const auto again = byName(fx.doc->page(0)->annotations(), *updated.name);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->contents, QStringLiteral("my comment"));
    ASSERT_TRUE(again->border.has_value());
    EXPECT_DOUBLE_EQ(again->border->width, 2.0);
}

// Extra strings are keys of the caller's own choosing, kept beside the standard fields. The second
// value holds a character outside ASCII, so its encoding is tested as well.
TEST(PDFAnnotationWriteTest, ExtraStringsRoundTripAndRemove)
{
    Fixture fx;
    PDFAnnotation a = base("Square", QRectF(10, 10, 50, 50));
    a.extraStrings[QStringLiteral("Subj")] = QStringLiteral("Marked for review");
    a.extraStrings[QStringLiteral("VeskloreRow")] = QStringLiteral("5E1B…-row");
    const PDFAnnotation written = fx.doc->page(0)->addAnnotation(a);
    fx.saveAndReopen();
    auto got = byName(fx.doc->page(0)->annotations(), *written.name);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->extraStrings, a.extraStrings);

    // Leaving a key out of the updated value removes it from the file: the map given replaces the
    // stored one and is not merged into it.
    got->extraStrings.erase(QStringLiteral("Subj"));
    (void)fx.doc->page(0)->updateAnnotation(*got);
    fx.saveAndReopen();
    got = byName(fx.doc->page(0)->annotations(), *written.name);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->extraStrings.count(QStringLiteral("Subj")), 0u);
    EXPECT_EQ(got->extraStrings.count(QStringLiteral("VeskloreRow")), 1u);
}

TEST(PDFAnnotationWriteTest, RemoveTakesOnlyThatAnnotation)
{
    Fixture fx;
    auto page = fx.doc->page(0);
    const PDFAnnotation keep = page->addAnnotation(base("Square", QRectF(10, 10, 50, 50)));
    const PDFAnnotation drop = page->addAnnotation(base("Circle", QRectF(100, 10, 50, 50)));
    PDFAnnotation link;
    link.type = QStringLiteral("Link");
    link.bounds = QRectF(72, 600, 100, 20);
    link.url = QStringLiteral("https://example.org");
    const PDFAnnotation droppedLink = page->addAnnotation(link);
    // links() follows additions and removals at once, before anything is saved.
    EXPECT_EQ(page->links().size(), 1u);
    page->removeAnnotation(drop);
    page->removeAnnotation(droppedLink);
    EXPECT_TRUE(page->links().empty());
    fx.saveAndReopen();
    const auto all = fx.doc->page(0)->annotations();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].name, keep.name);
    // Removing the same annotation a second time reports that it was not found, and does not pass
    // quietly.
    EXPECT_EQ(errorCodeOf([&] { fx.doc->page(0)->removeAnnotation(drop); }), PDFErrorCode::annotationNotFound);
}

struct RejectCase
{
    const char *name;
    // Breaks one thing in an otherwise valid square, so the error can come only from that change.
    std::function<void(PDFAnnotation &)> spoil;
};

class PDFAnnotationRejectTest : public ::testing::TestWithParam<RejectCase>
{
};

TEST_P(PDFAnnotationRejectTest, InvalidValueIsATypedErrorAndWritesNothing)
{
    Fixture fx;
    PDFAnnotation a = base("Square", QRectF(10, 10, 50, 50));
    GetParam().spoil(a);
    EXPECT_EQ(errorCodeOf([&] { (void)fx.doc->page(0)->addAnnotation(a); }), PDFErrorCode::invalidArgument);
    // The refusal must come before the page is touched, leaving no half-built annotation behind.
    EXPECT_TRUE(fx.doc->page(0)->annotations().empty());
}

// Three points fail because quads come in fours. "Subtype" is refused as an extra key since the
// annotation's own kind is stored under it, and a space or slash would end a PDF name early.
INSTANTIATE_TEST_SUITE_P(
    Values, PDFAnnotationRejectTest,
    ::testing::Values(
        RejectCase{"UnknownKind", [](PDFAnnotation &a) { a.type = QStringLiteral("Widget"); }},
        RejectCase{"NoKind", [](PDFAnnotation &a) { a.type.reset(); }},
        RejectCase{"KeyWithSpace", [](PDFAnnotation &a) { a.extraStrings[QStringLiteral("My Key")] = QStringLiteral("x"); }},
        RejectCase{"KeyWithSlash", [](PDFAnnotation &a) { a.extraStrings[QStringLiteral("A/B")] = QStringLiteral("x"); }},
        RejectCase{"ReservedKey", [](PDFAnnotation &a) { a.extraStrings[QStringLiteral("Subtype")] = QStringLiteral("Link"); }},
        RejectCase{"IncompleteQuad", [](PDFAnnotation &a) { a.quadPoints = {{1, 1}, {2, 2}, {3, 3}}; }}),
    [](const auto &info) { return std::string(info.param.name); });

// The document's lock serialises writers and readers: a viewer thread keeps
// drawing and reading while another thread adds annotations and moves pages.
TEST(PDFAnnotationWriteTest, EditsWhileAnotherThreadDraws)
{
    TestPDF spec = twoTextPages();
    // A third page makes i % 3 a valid index on every round of the loop below.
    spec.pages.push_back(textPage({QStringLiteral("Third")}));
    auto doc = openSpec(spec);
    std::atomic<bool> done{false};
    // Counts the viewer's finished rounds. The editing thread reads it to pace itself, so both
    // flags shared by the threads are atomic.
    std::atomic<int> drawn{0};
    std::thread viewer([&] {
        while (!done.load()) {
            for (int i = 0; i < doc->pageCount(); ++i) {
                if (auto page = doc->page(i)) {
                    (void)page->thumbnail(64);
                    (void)page->annotations();
                    (void)page->string();
                }
            }
            ++drawn;
        }
    });
    // A PDFError is caught here so that the code reaches the join below. Destroying a thread that
    // is still joinable would end the whole program.
    try {
        // Edit i waits until the viewer has finished i / 4 rounds, so the last one, 39, needs 9.
        // Without that wait all the edits could be over before the viewer had drawn much.
        for (int i = 0; i < 40; ++i) {
            (void)doc->page(i % 3)->addAnnotation(base("Square", QRectF(10 + i, 10, 20, 20)));
            // Moves the first page to the end each time, so the viewer meets a changing page order
            // and the same index stands for different pages.
            doc->movePage(0, 2);
            // Interleave: let the viewer finish a round every few edits.
            while (drawn.load() < i / 4)
                std::this_thread::yield();
        }
    } catch (const PDFError &e) {
        ADD_FAILURE() << e.userMessage().toStdString() << " " << e.detail().toStdString();
    }
    // Must come before the join, as the viewer loops until it sees this flag.
    done = true;
    viewer.join();
    EXPECT_GT(drawn.load(), 0);
    // Summed over all pages, because the moves make the number on any single page hard to
    // foretell. 40 edits must leave 40 annotations, none lost or doubled.
    std::size_t total = 0;
    for (int i = 0; i < doc->pageCount(); ++i)
        total += doc->page(i)->annotations().size();
    EXPECT_EQ(total, 40u);
}

TEST(PDFAnnotationWriteTest, TypeCannotChangeOnUpdate)
{
    Fixture fx;
    // The returned value carries its name, so the update can find the annotation, and the error is
    // about the changed kind and not about a failed lookup.
    PDFAnnotation a = fx.doc->page(0)->addAnnotation(base("Square", QRectF(10, 10, 50, 50)));
    a.type = QStringLiteral("Circle");
    EXPECT_EQ(errorCodeOf([&] { (void)fx.doc->page(0)->updateAnnotation(a); }), PDFErrorCode::invalidArgument);
    // The stored annotation keeps its kind, so the refused update left it as it was.
    EXPECT_EQ(fx.doc->page(0)->annotations().at(0).type, QStringLiteral("Square"));
}

} // namespace
} // namespace vesk::pdf::test
