// Bad input: truncated, corrupted, garbage and mutated files, broken fonts.
// Each must give a typed error or an empty result, never a crash or a hang.
#include "PDFTestSupport.h"

#include "platform/pdf/PDFAnnotation.h"
#include "platform/pdf/PDFMemory.h"

#include <QElapsedTimer>

#include <random>

namespace vesk::pdf::test {
namespace {

TestPDF richDocument()
{
    TestPDF spec;
    TestPage first = textPage({QStringLiteral("First page of text"), QStringLiteral("with two lines")});
    first.links.push_back(TestLink{QRectF(72, 600, 100, 20), QStringLiteral("https://example.org"), {}, {}});
    first.links.push_back(TestLink{QRectF(72, 500, 100, 20), {}, 1, QPointF(10, 10)});
    TestAnnotation note;
    note.rect = QRectF(70, 700, 50, 20);
    note.quadPoints = {{70, 720}, {120, 720}, {70, 700}, {120, 700}};
    note.color = QColor(Qt::yellow);
    note.contents = QStringLiteral("note");
    first.annotations.push_back(note);
    first.extraContent = "0 0 1 rg 100 100 50 50 re f\n";
    spec.pages.push_back(first);
    spec.pages.push_back(textPage({QStringLiteral("Second page")}));
    spec.outline = {TestOutlineItem{QStringLiteral("Start"), 0, QPointF(0, 792), true, {}},
                    TestOutlineItem{QStringLiteral("Next"), 1, QPointF(0, 792), true, {}}};
    spec.title = QStringLiteral("Rich");
    spec.pageLabels = {{0, QStringLiteral("r"), {}, 1}};
    return spec;
}

// Everything a caller might do with an opened document. Only PDFError may
// come out.
void exercise(const std::shared_ptr<PDFDocument> &doc)
{
    (void)doc->attributes();
    (void)doc->catalogInfo();
    (void)doc->outline();
    const int pages = std::min(doc->pageCount(), 3);
    for (int i = 0; i < pages; ++i) {
        auto page = doc->page(i);
        if (!page)
            continue;
        (void)page->string();
        (void)page->label();
        (void)page->annotations();
        (void)page->links();
        (void)page->selection(page->bounds(PDFDisplayBox::mediaBox));
        try {
            PDFRenderOptions options;
            options.scale = 0.25;
            (void)page->render(options);
        } catch (const PDFError &) {
        }
    }
    (void)doc->findString(QStringLiteral("page"));
}

void openAndExercise(const QByteArray &bytes)
{
    std::shared_ptr<PDFDocument> doc;
    try {
        doc = PDFDocument::fromData(bytes);
    } catch (const PDFError &e) {
        EXPECT_EQ(e.code(), PDFErrorCode::cannotOpen);
        return;
    }
    exercise(doc);
}

struct BadInput
{
    const char *name;
    QByteArray (*make)();
};

class BadInputTest : public ::testing::TestWithParam<BadInput>
{
};

TEST_P(BadInputTest, GivesTypedErrorOrEmptyResult)
{
    openAndExercise(GetParam().make());
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, BadInputTest,
    ::testing::Values(
        BadInput{"empty", [] { return QByteArray(); }},
        BadInput{"garbage", [] { return QByteArray("This is plainly not a PDF file at all.\n"); }},
        BadInput{"headerOnly", [] { return QByteArray("%PDF-1.7\n"); }},
        BadInput{"truncatedHalf", [] { QByteArray b = buildPDF(richDocument()); return b.left(b.size() / 2); }},
        BadInput{"truncatedTail", [] { QByteArray b = buildPDF(richDocument()); return b.left(b.size() - 40); }},
        BadInput{"xrefZeroed",
                 [] {
                     QByteArray b = buildPDF(richDocument());
                     const qsizetype at = b.lastIndexOf("xref");
                     for (qsizetype i = at; i >= 0 && i < b.size(); ++i)
                         if (b[i] >= '0' && b[i] <= '9')
                             b[i] = '0';
                     return b;
                 }},
        BadInput{"pagesCountLies",
                 [] {
                     QByteArray b = buildPDF(richDocument());
                     b.replace("/Count 2", "/Count 9999999");
                     return b;
                 }}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(PDFRobustnessTest, EncryptedWithoutPasswordStaysLockedAndEmpty)
{
    TestPDF spec = richDocument();
    spec.userPassword = QStringLiteral("pw");
    auto doc = openSpec(spec);
    EXPECT_TRUE(doc->isLocked());
    exercise(doc);
    EXPECT_FALSE(doc->outline().has_value());
    EXPECT_EQ(doc->page(0), nullptr);
}

TEST(PDFRobustnessTest, BrokenFontStillRendersAndReads)
{
    TestPDF spec;
    TestPage page = textPage({QStringLiteral("Unreadable glyphs")});
    page.brokenFont = true;
    spec.pages.push_back(page);
    auto doc = openSpec(spec);
    exercise(doc);
    EXPECT_EQ(doc->page(0)->renderAtDPI(36).size(), QSize(306, 396));
}

TEST(PDFRobustnessTest, MemoryLimitFailsCleanlyAndRecovers)
{
    const QByteArray bytes = buildPDF(richDocument());
    const std::size_t saved = pdfMemoryLimit();
    setPDFMemoryLimit(pdfMemoryInUse() + 16 * 1024);
    bool failedCleanly = false;
    try {
        auto doc = PDFDocument::fromData(bytes);
        exercise(doc);
        auto page = doc->page(0);
        failedCleanly = !page || page->string().isEmpty() || page->renderAtDPI(300).isNull();
    } catch (const PDFError &e) {
        failedCleanly = e.code() == PDFErrorCode::outOfMemory || e.code() == PDFErrorCode::cannotOpen
                        || e.code() == PDFErrorCode::renderFailed;
    }
    setPDFMemoryLimit(saved);
    EXPECT_TRUE(failedCleanly);
    auto doc = PDFDocument::fromData(bytes);
    EXPECT_EQ(doc->page(0)->string(), QStringLiteral("First page of text\nwith two lines"));
}

TEST(PDFRobustnessTest, MutatedFilesNeverCrash)
{
    const QByteArray original = buildPDF(richDocument());
    std::mt19937 rng(20240601u); // fixed seed: failures reproduce
    QElapsedTimer clock;
    clock.start();
    int runs = 0;
    // Bounded by count and, on slow machines, by time.
    for (; runs < 400 && clock.elapsed() < 20000; ++runs) {
        QByteArray bytes = original;
        const int edits = 1 + int(rng() % 8);
        for (int e = 0; e < edits; ++e) {
            const auto at = qsizetype(rng() % std::uint32_t(bytes.size()));
            switch (rng() % 4) {
            case 0: bytes[at] = char(rng() & 0xff); break;
            case 1: bytes[at] = "0123456789<>[]()/ \nRobj"[rng() % 23]; break;
            case 2: bytes.remove(at, qsizetype(1 + rng() % 16)); break;
            case 3: bytes.insert(at, bytes.mid(qsizetype(rng() % std::uint32_t(bytes.size())), 12)); break;
            }
            if (bytes.isEmpty())
                bytes = original;
        }
        SCOPED_TRACE(runs);
        openAndExercise(bytes);
    }
    EXPECT_GT(runs, 50);
    std::printf("mutated runs: %d in %lld ms\n", runs, static_cast<long long>(clock.elapsed()));
}

} // namespace
} // namespace vesk::pdf::test
