// Redaction: the text under an area is gone from the page (in memory, after
// a save and for mutool), the rest of the page stays, and only the areas and
// marks given are applied.
#include "PDFTestSupport.h"

#include "platform/pdf/PDFAnnotation.h"

#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include "support/TestServices.h"

namespace vesk::pdf::test {
namespace {

TestPDF secretDocument()
{
    TestPDF spec;
    spec.pages.push_back(textPage({QStringLiteral("Account number 987654 is private"),
                                   QStringLiteral("Public line stays here"), QStringLiteral("Another public line")}));
    spec.pages.push_back(textPage({QStringLiteral("Second page 987654 untouched")}));
    spec.pages.push_back(textPage({QStringLiteral("Third page with 555-0100 phone")}));
    return spec;
}

// The word's extent across, and from just under its baseline to its cap
// height: glyph boxes reach into the neighbouring lines, and redaction takes
// every glyph whose box meets the area.
QRectF boundsOf(const PDFDocument &doc, int page, const QString &text)
{
    const PDFFindResult found = doc.findString(text);
    for (const PDFSelection &s : found.matches) {
        if (s.firstPage() != page)
            continue;
        const QRectF b = s.bounds(page);
        const double baseline = std::round(b.y() + 0.25 * b.height()); // lines sit on whole points here
        return QRectF(b.x() - 0.5, baseline - 1, b.width() + 1, 10);
    }
    ADD_FAILURE() << "no " << text.toStdString() << " on page " << page;
    return {};
}

PDFAnnotation square(QRectF bounds, const QString &contents)
{
    PDFAnnotation a;
    a.type = QStringLiteral("Square");
    a.bounds = bounds;
    a.color = QColor(255, 0, 0);
    a.contents = contents;
    return a;
}

TEST(PDFRedactionTest, RemovesTheTextUnderTheAreaAndKeepsTheRest)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("secret.pdf"));
    writePDF(path, secretDocument());
    auto doc = PDFDocument::open(path);
    const QRectF area = boundsOf(*doc, 0, QStringLiteral("987654"));
    auto page = doc->page(0);
    const QString before = page->string();

    PDFRedaction r;
    r.pageIndex = 0;
    r.bounds = area;
    r.fill = QColor(0, 0, 0);
    r.label = QStringLiteral("REDACTED");
    doc->applyRedactions({r});

    const QString after = page->string();
    EXPECT_FALSE(after.contains(QStringLiteral("987654"))) << after.toStdString();
    EXPECT_TRUE(after.contains(QStringLiteral("Account number")));
    EXPECT_TRUE(after.contains(QStringLiteral("is private")));
    EXPECT_TRUE(after.contains(QStringLiteral("Public line stays here")));
    EXPECT_TRUE(after.contains(QStringLiteral("REDACTED"))) << "the label is drawn on the box";
    EXPECT_TRUE(doc->findString(QStringLiteral("987654")).matches.size() == 1u) << "only page two's copy is left";
    // Under the area only the label is left (it may run past the box).
    const QString under = page->selection(area).string();
    EXPECT_TRUE(QStringLiteral("REDACTED").startsWith(under.trimmed())) << under.toStdString();
    EXPECT_FALSE(doc->canSaveIncrementally());

    // The box covers the area in black (checked by its top right, clear of
    // the label in its lower left).
    const QImage image = page->render({});
    EXPECT_EQ(QColor(image.pixel(int(area.right() - 2), int(792 - area.bottom() + 1))), QColor(0, 0, 0));

    doc->write(path);
    auto reopened = PDFDocument::open(path);
    EXPECT_FALSE(reopened->page(0)->string().contains(QStringLiteral("987654")));
    EXPECT_TRUE(reopened->page(0)->string().contains(QStringLiteral("Public line stays here")));
    EXPECT_TRUE(reopened->page(1)->string().contains(QStringLiteral("987654")));
    if (hasMutool()) {
        const QString theirs = mutoolText(path, 1);
        EXPECT_FALSE(theirs.contains(QStringLiteral("987654"))) << theirs.toStdString();
        EXPECT_TRUE(theirs.contains(QStringLiteral("Public line stays here")));
        // The page's content is a list of streams: its own, then the boxes.
        const QString contents = runMutool({QStringLiteral("show"), path, QStringLiteral("pages/1/Contents")});
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\[\\s*(\\d+ 0 R\\s*)+\\]\\s*$")).match(contents).hasMatch())
            << contents.toStdString();
    }
}

TEST(PDFRedactionTest, AppliesOnlyTheGivenAreasAndRemovesOnlyTheirMarks)
{
    auto doc = openSpec(secretDocument());
    auto first = doc->page(0);
    const QRectF secret = boundsOf(*doc, 0, QStringLiteral("987654"));
    const QRectF publicWord = boundsOf(*doc, 0, QStringLiteral("Public"));
    const PDFAnnotation mark = first->addAnnotation(square(secret, QStringLiteral("Marked for Redaction")));
    // Another mark on the same page, for an area not applied now.
    const PDFAnnotation otherMark = first->addAnnotation(square(publicWord, QStringLiteral("Marked for Redaction")));
    // A pending redaction annotation of the file's own.
    PDFAnnotation pending;
    pending.type = QStringLiteral("Redact");
    pending.bounds = boundsOf(*doc, 0, QStringLiteral("Another"));
    const PDFAnnotation pendingWritten = first->addAnnotation(pending);
    const PDFAnnotation elsewhere = doc->page(1)->addAnnotation(square(QRectF(10, 10, 20, 20), QStringLiteral("keep")));

    PDFRedaction r;
    r.pageIndex = 0;
    r.bounds = secret;
    r.markName = mark.name;
    doc->applyRedactions({r});

    const auto annots = first->annotations();
    auto has = [&](const std::optional<QString> &name) {
        return std::any_of(annots.begin(), annots.end(), [&](const PDFAnnotation &a) { return a.name == name; });
    };
    EXPECT_FALSE(has(mark.name)) << "the applied area's mark goes";
    EXPECT_TRUE(has(otherMark.name)) << "another mark stays";
    EXPECT_TRUE(has(pendingWritten.name)) << "a pending redaction stays pending";
    for (const PDFAnnotation &a : annots) {
        if (a.name == pendingWritten.name) {
            EXPECT_EQ(a.type, QStringLiteral("Redact"));
        }
    }
    EXPECT_EQ(doc->page(1)->annotations().size(), 1u);
    EXPECT_EQ(doc->page(1)->annotations().front().name, elsewhere.name);
    const QString text = first->string();
    EXPECT_FALSE(text.contains(QStringLiteral("987654")));
    EXPECT_TRUE(text.contains(QStringLiteral("Another public line"))) << "the pending area was not applied";
    EXPECT_TRUE(text.contains(QStringLiteral("Public line stays here")));
}

TEST(PDFRedactionTest, ProgressCountsAppliedAreasAndSkipsMissingPages)
{
    auto doc = openSpec(secretDocument());
    std::vector<PDFRedaction> areas;
    auto add = [&](int page, QRectF bounds, QColor fill) {
        PDFRedaction r;
        r.pageIndex = page;
        r.bounds = bounds;
        r.fill = fill;
        areas.push_back(r);
    };
    add(2, boundsOf(*doc, 2, QStringLiteral("555-0100")), QColor(0, 0, 255));
    add(0, boundsOf(*doc, 0, QStringLiteral("987654")), QColor(0, 0, 0));
    add(9, QRectF(0, 0, 10, 10), QColor(0, 0, 0));   // no such page
    add(0, QRectF(72, 600, 0, 10), QColor(0, 0, 0)); // empty area
    add(0, boundsOf(*doc, 0, QStringLiteral("private")), QColor(255, 0, 0));
    std::vector<int> seen;
    doc->applyRedactions(areas, [&](int done) { seen.push_back(done); });
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
    EXPECT_FALSE(doc->page(0)->string().contains(QStringLiteral("private")));
    EXPECT_FALSE(doc->page(2)->string().contains(QStringLiteral("555-0100")));
    EXPECT_TRUE(doc->page(2)->string().contains(QStringLiteral("Third page with")));

    // A later box paints over an earlier one: blue on page three.
    const QRectF phone = areas[0].bounds;
    const QImage image = doc->page(2)->render({});
    EXPECT_EQ(QColor(image.pixel(int(phone.center().x()), int(792 - phone.center().y()))), QColor(0, 0, 255));
}

// The pixels of an image under the area are removed from the image itself,
// not only covered: the image stream in the saved file no longer holds them.
TEST(PDFRedactionTest, BlanksImagePixelsUnderTheArea)
{
    VESK_REQUIRE_SERVICE(hasMutool(), "mutool");
    QTemporaryDir dir;
    QImage red(100, 100, QImage::Format_RGB32);
    red.fill(QColor(255, 0, 0));
    red.setDotsPerMeterX(2835); // 72 DPI: one pixel per point
    red.setDotsPerMeterY(2835);
    const QString png = dir.filePath(QStringLiteral("red.png"));
    ASSERT_TRUE(red.save(png, "PNG"));
    auto doc = PDFDocument::fromImages({png});
    PDFRedaction r;
    r.pageIndex = 0;
    r.bounds = QRectF(40, 40, 20, 20);
    r.fill = QColor(0, 0, 0);
    doc->applyRedactions({r});
    const QString path = dir.filePath(QStringLiteral("redacted.pdf"));
    doc->write(path);

    // Redaction puts a new image in place of the old one, under a new name.
    const QString xobjects = runMutool({QStringLiteral("show"), path, QStringLiteral("pages/1/Resources/XObject")});
    const QRegularExpressionMatch name = QRegularExpression(QStringLiteral("/(\\w+)\\s+\\d+ 0 R")).match(xobjects);
    ASSERT_TRUE(name.hasMatch()) << xobjects.toStdString();
    QProcess mutool;
    mutool.start(QStringLiteral("mutool"), {QStringLiteral("show"), QStringLiteral("-b"), path,
                                            QStringLiteral("pages/1/Resources/XObject/") + name.captured(1)});
    ASSERT_TRUE(mutool.waitForFinished(30000));
    const QByteArray pixels = mutool.readAllStandardOutput();
    ASSERT_EQ(pixels.size(), 100 * 100 * 3) << "decoded RGB samples";
    auto rgb = [&](int x, int y) {
        const qsizetype at = (qsizetype(y) * 100 + x) * 3;
        return QColor(uchar(pixels[at]), uchar(pixels[at + 1]), uchar(pixels[at + 2]));
    };
    EXPECT_NE(rgb(50, 50), QColor(255, 0, 0)) << "pixels under the area are gone";
    EXPECT_EQ(rgb(5, 5), QColor(255, 0, 0)) << "pixels elsewhere stay";
    EXPECT_EQ(rgb(95, 50), QColor(255, 0, 0));
}

TEST(PDFRedactionTest, NothingToApplyChangesNothing)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("secret.pdf"));
    writePDF(path, secretDocument());
    auto doc = PDFDocument::open(path);
    doc->applyRedactions({});
    EXPECT_TRUE(doc->canSaveIncrementally());
    EXPECT_FALSE(doc->hasChanges());
}

} // namespace
} // namespace vesk::pdf::test
