// Redaction of line art: filled and stroked paths and shadings that meet an
// area are gone from the saved page (checked with mutool's device trace and
// by pixels), whatever misses the areas stays, a form drawn on two pages
// keeps its drawing on the other page, and content that does not read
// cleanly fails before anything changes.
#include "PDFTestSupport.h"

#include "support/TestServices.h"

#include <QImage>
#include <QTemporaryDir>

namespace vesk::pdf::test {
namespace {

// Distinct colours say which drawing a trace line or pixel belongs to.
const QByteArray kRedFill = "1 0 0 rg 150 300 200 100 re f\n";           // partly under the box
const QByteArray kBlueLine = "0 0 1 RG 4 w 50 350 m 560 350 l S\n";      // crosses the box
const QByteArray kGreenFill = "0 1 0 rg 400 600 100 100 re f\n";         // far from the box
const QRectF kBox(200, 320, 100, 60);

PDFRedaction areaOn(int page, QRectF bounds)
{
    PDFRedaction r;
    r.pageIndex = page;
    r.bounds = bounds;
    r.fill = QColor(0, 0, 0);
    return r;
}

// The spec's document with the box applied on page one, saved in `dir`.
QString redactedFile(const QTemporaryDir &dir, const TestPDF &spec)
{
    const QString path = dir.filePath(QStringLiteral("redacted.pdf"));
    auto doc = openSpec(spec);
    doc->applyRedactions({areaOn(0, kBox)});
    doc->write(path);
    return path;
}

// mutool's trace of the page's drawing (1-based page number).
QString traceOf(const QString &path, int pageNumber)
{
    return runMutool({QStringLiteral("trace"), path, QString::number(pageNumber)});
}

bool traceHasColour(const QString &trace, const QString &colour)
{
    return trace.contains(QStringLiteral("color=\"") + colour + QStringLiteral("\""));
}

// The page's pixel at a point of page space (one pixel per point).
QColor pixelAt(const QImage &image, double x, double y)
{
    return QColor(image.pixel(int(x), int(792 - y)));
}

TEST(PDFVectorRedactionTest, PathsMeetingTheBoxGoAndTheRestStays)
{
    VESK_REQUIRE_SERVICE(hasMutool(), "mutool");
    TestPDF spec;
    TestPage page = textPage({QStringLiteral("Text outside the box stays readable")});
    // A clip crossing the box, then a fill inside the clip but clear of the
    // box: the clip is kept, so the fill stays cut at x = 250.
    page.extraContent = kRedFill + kBlueLine + kGreenFill
                        + "q 0 0 250 792 re W n 0 1 1 rg 100 100 300 50 re f Q\n";
    spec.pages.push_back(page);
    TestPage second;
    second.extraContent = kRedFill + kBlueLine;
    spec.pages.push_back(second);

    QTemporaryDir dir;
    const QString path = redactedFile(dir, spec);

    const QString trace = traceOf(path, 1);
    ASSERT_FALSE(trace.isEmpty());
    EXPECT_FALSE(traceHasColour(trace, QStringLiteral("1 0 0"))) << "the fill under the box is gone";
    EXPECT_FALSE(traceHasColour(trace, QStringLiteral("0 0 1"))) << "the line crossing the box is gone, whole";
    EXPECT_TRUE(traceHasColour(trace, QStringLiteral("0 1 0"))) << trace.toStdString();
    EXPECT_TRUE(traceHasColour(trace, QStringLiteral("0 1 1")));
    EXPECT_TRUE(trace.contains(QStringLiteral("clip_path")));
    const QString otherPage = traceOf(path, 2);
    EXPECT_TRUE(traceHasColour(otherPage, QStringLiteral("1 0 0")));
    EXPECT_TRUE(traceHasColour(otherPage, QStringLiteral("0 0 1")));

    auto reopened = PDFDocument::open(path);
    const QImage image = reopened->page(0)->render({});
    EXPECT_EQ(pixelAt(image, 160, 310), QColor(255, 255, 255)) << "the fill's part outside the box went too";
    EXPECT_EQ(pixelAt(image, 60, 350), QColor(255, 255, 255)) << "the line's end outside the box went too";
    EXPECT_EQ(pixelAt(image, 450, 650), QColor(0, 255, 0));
    EXPECT_EQ(pixelAt(image, 200, 125), QColor(0, 255, 255));
    EXPECT_EQ(pixelAt(image, 300, 125), QColor(255, 255, 255)) << "still clipped";
    EXPECT_EQ(pixelAt(image, 250, 350), QColor(0, 0, 0)) << "the box itself";
    EXPECT_TRUE(reopened->page(0)->string().contains(QStringLiteral("Text outside the box stays readable")));
    EXPECT_TRUE(mutoolText(path, 1).contains(QStringLiteral("Text outside the box stays readable")));
}

TEST(PDFVectorRedactionTest, AShadingUnderTheBoxGoesAndOneElsewhereStays)
{
    VESK_REQUIRE_SERVICE(hasMutool(), "mutool");
    TestPDF spec;
    TestPage page;
    page.extraContent = "q 150 300 200 100 re W n /Sh1 sh Q\n"  // under the box
                        "q 50 600 100 100 re W n /Sh1 sh Q\n"; // clear of it
    spec.pages.push_back(page);
    QTemporaryDir dir;
    const QString path = redactedFile(dir, spec);

    EXPECT_EQ(traceOf(path, 1).count(QStringLiteral("<fill_shade")), 1);
    const QImage image = PDFDocument::open(path)->page(0)->render({});
    EXPECT_EQ(pixelAt(image, 160, 310), QColor(255, 255, 255));
    EXPECT_NE(pixelAt(image, 100, 650), QColor(255, 255, 255));
}

// A form drawn on two pages: redacting the first page draws a copy there,
// and the second page keeps the original with all of its drawing. In each
// case a red fill of the form meets the box and the other colours do not.
struct SharedFormCase
{
    const char *name;
    QByteArray form;
    QByteArray inner; // a form inside the form
    QByteArray page;
    QStringList kept; // colours the first page keeps
};

void PrintTo(const SharedFormCase &c, std::ostream *os)
{
    *os << c.name;
}

class PDFSharedFormRedactionTest : public ::testing::TestWithParam<SharedFormCase>
{
};

TEST_P(PDFSharedFormRedactionTest, TheOtherPageKeepsTheWholeDrawing)
{
    VESK_REQUIRE_SERVICE(hasMutool(), "mutool");
    const SharedFormCase &c = GetParam();
    TestPDF spec;
    spec.sharedFormContent = c.form;
    spec.innerFormContent = c.inner;
    TestPage page;
    page.extraContent = c.page;
    spec.pages.push_back(page);
    spec.pages.push_back(page);
    QTemporaryDir dir;
    const QString path = redactedFile(dir, spec);

    const QString first = traceOf(path, 1);
    const QString second = traceOf(path, 2);
    EXPECT_FALSE(traceHasColour(first, QStringLiteral("1 0 0"))) << first.toStdString();
    EXPECT_TRUE(traceHasColour(second, QStringLiteral("1 0 0")));
    for (const QString &colour : c.kept) {
        EXPECT_TRUE(traceHasColour(first, colour)) << "the copy keeps " << colour.toStdString();
        EXPECT_TRUE(traceHasColour(second, colour)) << colour.toStdString();
    }
    auto reopened = PDFDocument::open(path);
    EXPECT_EQ(pixelAt(reopened->page(1)->render({}), 160, 310), QColor(255, 0, 0));
    EXPECT_EQ(pixelAt(reopened->page(0)->render({}), 160, 310), QColor(255, 255, 255));
}

INSTANTIATE_TEST_SUITE_P(
    Forms, PDFSharedFormRedactionTest,
    ::testing::Values(
        // Drawn moved up 100 points, so the transform of the use counts.
        SharedFormCase{"MovedByItsUse", "1 0 0 rg 150 200 200 100 re f\n" + kGreenFill, {},
                       "q 1 0 0 1 0 100 cm /Fm1 Do Q\n", {QStringLiteral("0 1 0")}},
        // The outer form is copied too, with resources of its own naming the
        // inner copy.
        SharedFormCase{"InsideAnotherForm", "0 0 1 rg 50 50 20 20 re f /Fm2 Do\n", kRedFill + kGreenFill,
                       "/Fm1 Do\n", {QStringLiteral("0 1 0"), QStringLiteral("0 0 1")}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(PDFVectorRedactionTest, AFormClearOfTheBoxIsLeftAsItIs)
{
    VESK_REQUIRE_SERVICE(hasMutool(), "mutool");
    TestPDF spec;
    spec.sharedFormContent = kGreenFill;
    TestPage page;
    page.extraContent = "/Fm1 Do\n" + kRedFill;
    spec.pages.push_back(page);
    QTemporaryDir dir;
    const QString path = redactedFile(dir, spec);
    const QString trace = traceOf(path, 1);
    EXPECT_TRUE(traceHasColour(trace, QStringLiteral("0 1 0")));
    EXPECT_FALSE(traceHasColour(trace, QStringLiteral("1 0 0")));
}

TEST(PDFVectorRedactionTest, APageWithNoContentTakesItsBox)
{
    auto doc = PDFDocument::create();
    doc->insertBlankPage(QSizeF(612, 792), 0);
    ASSERT_NO_THROW(doc->applyRedactions({areaOn(0, kBox)}));
    EXPECT_EQ(pixelAt(doc->page(0)->render({}), 250, 350), QColor(0, 0, 0));
}

// Content that does not read cleanly: what it draws under the box cannot be
// known, so nothing is applied, on that page or any other.
struct BrokenContentCase
{
    const char *name;
    QByteArray content;
    QByteArray form; // the shared form's content, when the page draws it
};

void PrintTo(const BrokenContentCase &c, std::ostream *os)
{
    *os << c.name;
}

class PDFBrokenContentTest : public ::testing::TestWithParam<BrokenContentCase>
{
};

TEST_P(PDFBrokenContentTest, FailsWithTheLayersErrorAndChangesNothing)
{
    TestPDF spec;
    spec.pages.push_back(textPage({QStringLiteral("Clean page 987654")}));
    TestPage broken = textPage({QStringLiteral("Broken page 987654")});
    broken.extraContent = GetParam().content;
    spec.pages.push_back(broken);
    spec.sharedFormContent = GetParam().form;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("broken.pdf"));
    writePDF(path, spec);
    auto doc = PDFDocument::open(path);
    const QString before0 = doc->page(0)->string();
    const QString before1 = doc->page(1)->string();

    EXPECT_EQ(errorCodeOf([&] { doc->applyRedactions({areaOn(0, QRectF(0, 0, 612, 792)), areaOn(1, kBox)}); }),
              PDFErrorCode::editFailed);
    EXPECT_FALSE(doc->hasChanges());
    EXPECT_TRUE(doc->canSaveIncrementally());
    EXPECT_EQ(doc->page(0)->string(), before0);
    EXPECT_EQ(doc->page(1)->string(), before1);
}

INSTANTIATE_TEST_SUITE_P(
    Streams, PDFBrokenContentTest,
    ::testing::Values(BrokenContentCase{"UnbalancedDictionary", "<< /A 1 0 0 rg 150 300 200 100 re f\n"},
                      BrokenContentCase{"UnterminatedArray", "[ 1 2 ( 3 0 0 1 rg 150 300 200 100 re f\n"},
                      BrokenContentCase{"FormDrawingItself", "/Fm1 Do\n", "/Fm1 Do\n"}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace vesk::pdf::test
