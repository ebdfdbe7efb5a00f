/*
 * Checks the style functions for fonts, palette colours, PNG encoding and the tab-activity lookup.
 * The font tests write a preference and read the font back at once, so they work on the shared
 * preference store, while the palette test works on the palette of the whole application. The
 * image and tab-activity tests use only local objects and need no fixture.
 */
#include <gtest/gtest.h>

#include <QFontInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPalette>

#include "library/support/Preferences.h"
#include "ui/VeskStyle.h"
#include "support/Golden.h"

namespace vesk {
namespace {

// Clears both font keys before and after each test, because a size or family left in the store
// would change the defaults that the next test expects.
class StyleFonts : public ::testing::Test
{
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset()
    {
        Preferences::shared().remove(prefkeys::globalFontSize);
        Preferences::shared().remove(prefkeys::globalFontFamily);
    }
    // The tests pass the key as a literal while reset() removes it through prefkeys, so both must
    // spell the same key for the cleanup to work.
    void set(const char *key, const QVariant &v) { Preferences::shared().setValue(QString::fromUtf8(key), v); }
};

TEST_F(StyleFonts, DefaultsAreTwelveThirteenFifteen)
{
    EXPECT_EQ(style::secondaryFont().pixelSize(), 12);
    EXPECT_EQ(style::bodyFont().pixelSize(), 13);
    EXPECT_EQ(style::messageFont().pixelSize(), 15);
    EXPECT_EQ(style::labelFont().pixelSize(), 13);
    EXPECT_EQ(style::labelFont().weight(), QFont::Medium);
    EXPECT_EQ(style::smallLabelFont().pixelSize(), 12);
    EXPECT_EQ(style::bodyFont().weight(), QFont::Normal);
    EXPECT_FALSE(style::usesSerifDesign());
}

TEST_F(StyleFonts, SizesFollowTheSettingAtEachCall)
{
    set("globalFontSize", 20);
    // The font is one pixel below the setting, so 20 gives 19. A setting of 12 would give 11,
    // which message text lifts to 15 and body text keeps.
    EXPECT_EQ(style::messageFont().pixelSize(), 19);
    set("globalFontSize", 12);
    EXPECT_EQ(style::messageFont().pixelSize(), 15) << "message text is at least 15";
    EXPECT_EQ(style::bodyFont().pixelSize(), 11);
    set("globalFontSize", QStringLiteral("large"));
    EXPECT_EQ(style::bodyFont().pixelSize(), 13) << "a value that is not a number reads as the default";
}

TEST_F(StyleFonts, OnlyExactlySerifGivesTheSerifDesign)
{
    // "Serif" differs only in case and "sans-serif" only contains the word, so a looser comparison
    // would fail here.
    for (const char *family : {"sans-serif", "Serif", "system", "fancy"}) {
        set("globalFontFamily", QString::fromUtf8(family));
        EXPECT_FALSE(style::usesSerifDesign()) << family;
    }
    set("globalFontFamily", QStringLiteral("serif"));
    EXPECT_TRUE(style::usesSerifDesign());
    EXPECT_EQ(style::bodyFont().styleHint(), QFont::Serif);
    EXPECT_EQ(style::textFont(12, QFont::Bold).pixelSize(), 12);
}

TEST(StylePalette, NineAnnotationColoursInOrder)
{
    // Held by reference because its address is compared further down; a copy would have another
    // address.
    const auto &colors = style::annotationColors();
    QStringList names;
    for (const auto &c : colors)
        names << c.name;
    EXPECT_EQ(names, (QStringList{"Yellow", "Red", "Green", "Blue", "Purple", "Magenta", "Orange", "Gray", "Black"}));
    EXPECT_EQ(colors[0].color, QColor(0xFF, 0xD4, 0x00));
    // 0xD4 / 255 is about 0.8314, which misses 0.831 by more than the tolerance, so the two
    // sources can be told apart.
    EXPECT_NEAR(colors[0].componentColor.greenF(), 0.831, 1e-4) << "the listed components, not the hex value";
    EXPECT_NEAR(colors[3].componentColor.redF(), 0.18, 1e-4);
    for (const auto &c : colors)
        EXPECT_EQ(c.componentColor.alpha(), 255);
    EXPECT_EQ(&style::annotationColors(), &colors) << "built once";
    QStringList presets;
    for (const QColor &c : style::presetColors())
        presets << c.name(QColor::HexArgb);
    // The names include alpha, so a change of opacity alone also breaks the golden file.
    test::expectGolden(QStringLiteral("app/golden/preset-colors.txt"), test::lines(presets));
    EXPECT_FLOAT_EQ(style::currentSearchResultColor().alphaF(), 0.4f);
}

TEST(StylePalette, SharedColoursFollowTheAppearance)
{
    const QPalette light = style::lightPalette();
    const QPalette dark = style::darkPalette();
    EXPECT_LT(light.color(QPalette::WindowText).lightness(), 80);
    EXPECT_GT(dark.color(QPalette::WindowText).lightness(), 200);
    EXPECT_GT(light.color(QPalette::Base).lightness(), dark.color(QPalette::Base).lightness());
    QGuiApplication::setPalette(dark);
    EXPECT_EQ(style::tabBackground(), dark.color(QPalette::Base));
    EXPECT_FLOAT_EQ(style::secondaryText().alphaF(), 0.6f);
    // rgb() leaves alpha out, so the opacity needs its own check above.
    EXPECT_EQ(style::secondaryText().rgb(), dark.color(QPalette::WindowText).rgb());
    // The palette set last stays in force for later tests in the same process.
    QGuiApplication::setPalette(light);
    EXPECT_EQ(style::primaryText().rgb(), light.color(QPalette::WindowText).rgb());
}

TEST(StyleImages, PngDataOfEmptyImageIsNone)
{
    EXPECT_FALSE(style::pngData(QImage()));
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(Qt::red);
    const auto png = style::pngData(image);
    // Stops the test when there is no data, since the next line dereferences the result.
    ASSERT_TRUE(png);
    EXPECT_TRUE(png->startsWith("\x89PNG"));
}

TEST(StyleTabActivity, NearestMarkedAncestorDecidesDefaultTrue)
{
    QObject outside;
    EXPECT_TRUE(style::isTabActive(&outside));
    // Parents are declared before children so that the children are destroyed first; otherwise a
    // parent would delete an object on the stack.
    QObject tab;
    tab.setProperty(style::kIsTabActiveProperty, false);
    QObject child(&tab);
    QObject grandChild(&child);
    EXPECT_FALSE(style::isTabActive(&grandChild));
    child.setProperty(style::kIsTabActiveProperty, true);
    // The walk upwards meets the child's true before the tab's false and stops there.
    EXPECT_TRUE(style::isTabActive(&grandChild));
}

} // namespace
} // namespace vesk
