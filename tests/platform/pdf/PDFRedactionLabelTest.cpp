// Redaction labels in any script: drawn with a font fontconfig finds,
// embedded, and read back as their text from the saved page; white only on
// opaque black; odd labels (right to left, emoji, characters no font has,
// 10,000 characters) draw what they can and never fail.
#include "PDFTestSupport.h"

#include "platform/pdf/PDFLabelFonts.h"

#include "support/TestServices.h"

#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

namespace vesk::pdf::test {
namespace {

// Whether a font on this machine has the character (fontconfig's own tool).
bool hasFontFor(char32_t c)
{
    QProcess fcList;
    fcList.start(QStringLiteral("fc-list"), {QStringLiteral(":charset=%1").arg(uint(c), 0, 16)});
    return fcList.waitForFinished(30000) && !fcList.readAllStandardOutput().trimmed().isEmpty();
}

const QRectF kLabelBox(72, 600, 300, 20);

PDFRedaction labelled(int page, const QString &label, QColor fill = QColor(0, 0, 0))
{
    PDFRedaction r;
    r.pageIndex = page;
    r.bounds = kLabelBox;
    r.fill = fill;
    r.label = label;
    return r;
}

std::shared_ptr<PDFDocument> redactedAndReopened(const QString &path, const std::vector<PDFRedaction> &areas,
                                                int pages = 1)
{
    TestPDF spec;
    for (int i = 0; i < pages; ++i)
        spec.pages.push_back(textPage({QStringLiteral("Some text above the box")}));
    auto doc = openSpec(spec);
    doc->applyRedactions(areas);
    doc->write(path);
    return PDFDocument::open(path);
}

TEST(PDFRedactionLabelTest, ACyrillicLabelReadsBackAfterSaveAndReopen)
{
    VESK_REQUIRE_SERVICE(hasFontFor(U'Ж') && hasMutool(), "a font with Cyrillic and mutool");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cyrillic.pdf"));
    const QString label = QStringLiteral("Скрыто по закону");
    auto reopened = redactedAndReopened(path, {labelled(0, label), labelled(1, label)}, 2);
    EXPECT_TRUE(reopened->page(0)->string().contains(label)) << reopened->page(0)->string().toStdString();
    EXPECT_TRUE(reopened->page(1)->string().contains(label));
    EXPECT_TRUE(mutoolText(path, 1).contains(label)) << mutoolText(path, 1).toStdString();
    // One embedded font serves both pages.
    const QString fonts = runMutool({QStringLiteral("info"), QStringLiteral("-F"), path});
    EXPECT_EQ(fonts.count(QStringLiteral("Identity-H")), 1) << fonts.toStdString();
    // Cut down to the label's glyphs: the whole font is some 400 KB here,
    // the file with its subset under 10 KB.
    EXPECT_LT(QFileInfo(path).size(), 100 * 1024) << QFileInfo(path).size();
}

// A second redaction of the same page embeds its own cut-down font; the
// first label keeps the font it was drawn with.
TEST(PDFRedactionLabelTest, ALaterRedactionLeavesEarlierLabelsTheirFont)
{
    VESK_REQUIRE_SERVICE(hasFontFor(U'Ж'), "a font with Cyrillic");
    TestPDF spec;
    spec.pages.push_back(textPage({QStringLiteral("Some text above the box")}));
    auto doc = openSpec(spec);
    doc->applyRedactions({labelled(0, QStringLiteral("Первый"))});
    PDFRedaction second = labelled(0, QStringLiteral("Зюйд"));
    second.bounds = QRectF(72, 400, 300, 20);
    doc->applyRedactions({second});
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("twice.pdf"));
    doc->write(path);
    const QString text = PDFDocument::open(path)->page(0)->string();
    EXPECT_TRUE(text.contains(QStringLiteral("Первый"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Зюйд"))) << text.toStdString();
}

// The label's ink: white on the standard opaque black, black on anything
// else, in the simple font and in an embedded one.
struct InkCase
{
    const char *name;
    QString label;
    QColor fill;
    QColor ink;
};

void PrintTo(const InkCase &c, std::ostream *os)
{
    *os << c.name;
}

class PDFRedactionLabelInkTest : public ::testing::TestWithParam<InkCase>
{
};

TEST_P(PDFRedactionLabelInkTest, InkFollowsTheFill)
{
    const InkCase &c = GetParam();
    if (!detail::isLatinLabel(c.label))
        VESK_REQUIRE_SERVICE(hasFontFor(c.label.at(0).unicode()), "a font for the label");
    QTemporaryDir dir;
    auto reopened = redactedAndReopened(dir.filePath(QStringLiteral("ink.pdf")), {labelled(0, c.label, c.fill)});
    // The label's 8 points in the box's lower left, four pixels a point.
    PDFRenderOptions options;
    options.scale = 4;
    options.region = QRectF(kLabelBox.x(), kLabelBox.y(), 60, 10);
    const QImage image = reopened->page(0)->render(options);
    auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40
               && std::abs(a.blue() - b.blue()) < 40;
    };
    int ink = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (near(QColor(image.pixel(x, y)), c.ink))
                ++ink;
    EXPECT_GT(ink, 50) << "the label is drawn in its ink";
    const QImage whole = reopened->page(0)->render({});
    EXPECT_EQ(QColor(whole.pixel(int(kLabelBox.right() - 2), int(792 - kLabelBox.bottom() + 2))), c.fill);
}

INSTANTIATE_TEST_SUITE_P(
    Labels, PDFRedactionLabelInkTest,
    ::testing::Values(InkCase{"LatinOnBlack", QStringLiteral("WITHHELD"), QColor(0, 0, 0), QColor(255, 255, 255)},
                      InkCase{"LatinOnRed", QStringLiteral("WITHHELD"), QColor(255, 0, 0), QColor(0, 0, 0)},
                      InkCase{"CyrillicOnBlack", QStringLiteral("ЖЖЖЖЖЖ"), QColor(0, 0, 0), QColor(255, 255, 255)},
                      InkCase{"CyrillicOnGrey", QStringLiteral("ЖЖЖЖЖЖ"), QColor(128, 128, 128), QColor(0, 0, 0)}),
    [](const auto &info) { return std::string(info.param.name); });

// Labels that are hard to draw: each is applied and saved without error, the
// page keeps its other text, and what a font here has reads back.
struct HardLabelCase
{
    const char *name;
    QString label;
    QString readsBack; // a part of the label that must be extractable ("" for none)
};

void PrintTo(const HardLabelCase &c, std::ostream *os)
{
    *os << c.name;
}

class PDFHardLabelTest : public ::testing::TestWithParam<HardLabelCase>
{
};

TEST_P(PDFHardLabelTest, DrawsWhatCanBeDrawnAndNeverFails)
{
    const HardLabelCase &c = GetParam();
    QTemporaryDir dir;
    std::shared_ptr<PDFDocument> reopened;
    ASSERT_NO_THROW(reopened = redactedAndReopened(dir.filePath(QStringLiteral("hard.pdf")), {labelled(0, c.label)}));
    const QString text = reopened->page(0)->string();
    EXPECT_TRUE(text.contains(QStringLiteral("Some text above the box")));
    if (!c.readsBack.isEmpty() && hasFontFor(c.readsBack.toUcs4().front()))
        EXPECT_TRUE(text.contains(c.readsBack)) << text.toStdString();
    // The box is drawn whatever became of the label.
    const QImage image = reopened->page(0)->render({});
    EXPECT_EQ(QColor(image.pixel(int(kLabelBox.right() - 2), int(792 - kLabelBox.bottom() + 2))), QColor(0, 0, 0));
}

INSTANTIATE_TEST_SUITE_P(
    Labels, PDFHardLabelTest,
    ::testing::Values(
        HardLabelCase{"Hebrew", QStringLiteral("סודי ביותר 2024"), QStringLiteral("2024")},
        HardLabelCase{"Arabic", QStringLiteral("سري للغاية"), QString()},
        HardLabelCase{"MixedDirections", QStringLiteral("Case שלום 42 closed"), QStringLiteral("closed")},
        HardLabelCase{"Emoji", QStringLiteral("🔒 sealed 😀"), QStringLiteral("sealed")},
        // Past U+FFFF: read back as itself where a font here has it.
        HardLabelCase{"EmojiAFontHas", QStringLiteral("😀😂"), QStringLiteral("😀")},
        // Private use and an unassigned code point: no font has them.
        HardLabelCase{"NoFontHasIt", QString::fromUcs4(U"\U0010FFFD\uE000\U000E0001"), QString()},
        HardLabelCase{"ControlCharacters", QStringLiteral("tab\there\u0007bell"), QString()},
        HardLabelCase{"TenThousandCharacters", QString(10000, QChar(0x0416)), QStringLiteral("ЖЖЖЖ")}),
    [](const auto &info) { return std::string(info.param.name); });

// Right-to-left runs come out in visual order; numbers and left-to-right
// runs inside them keep their own order.
struct OrderCase
{
    const char *name;
    QString logical;
    QString visual;
};

void PrintTo(const OrderCase &c, std::ostream *os)
{
    *os << c.name;
}

class PDFLabelOrderTest : public ::testing::TestWithParam<OrderCase>
{
};

TEST_P(PDFLabelOrderTest, VisualOrder)
{
    const std::vector<char32_t> visual = detail::visualOrder(GetParam().logical);
    EXPECT_EQ(QString::fromUcs4(visual.data(), qsizetype(visual.size())), GetParam().visual);
}

INSTANTIATE_TEST_SUITE_P(
    Labels, PDFLabelOrderTest,
    ::testing::Values(OrderCase{"LatinUnchanged", QStringLiteral("abc def"), QStringLiteral("abc def")},
                      OrderCase{"HebrewReversed", QStringLiteral("אבג"), QStringLiteral("גבא")},
                      OrderCase{"NumberInHebrewKeepsItsOrder", QStringLiteral("אב 12"), QStringLiteral("12 בא")},
                      OrderCase{"HebrewInsideLatin", QStringLiteral("x אב y"), QStringLiteral("x בא y")},
                      OrderCase{"LatinInsideHebrew", QStringLiteral("א xy ב"), QStringLiteral("ב xy א")},
                      OrderCase{"Empty", QString(), QString()}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace vesk::pdf::test
