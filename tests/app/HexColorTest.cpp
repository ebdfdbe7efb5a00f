/*
 * Holds the two hex colour readers and the writer to tables of texts and byte values. Each text
 * goes through both readers: colorFromHex answers opaque black where it cannot use the text, while
 * optionalColorFromHex answers nothing when the number of characters is wrong. The writer has its
 * own table, and a last test sends written text back through both readers.
 */
#include <gtest/gtest.h>

#include "ui/HexColor.h"

namespace vesk {
namespace {

struct Rgba { int r, g, b, a; };

void PrintTo(const Rgba &c, std::ostream *os) { *os << c.r << "," << c.g << "," << c.b << "," << c.a; }

struct ReadCase
{
    const char *name;
    const char *text;
    Rgba fromHex;                  // colorFromHex
    std::optional<Rgba> optional;  // optionalColorFromHex
};

Rgba rgba(const QColor &c) { return {c.red(), c.green(), c.blue(), c.alpha()}; }

class HexReadTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(HexReadTest, ReadsAsBothReadersSpecify)
{
    const ReadCase &c = GetParam();
    const Rgba got = rgba(colorFromHex(QString::fromUtf8(c.text)));
    EXPECT_EQ(got.r, c.fromHex.r);
    EXPECT_EQ(got.g, c.fromHex.g);
    EXPECT_EQ(got.b, c.fromHex.b);
    EXPECT_EQ(got.a, c.fromHex.a);
    const auto opt = optionalColorFromHex(QString::fromUtf8(c.text));
    // The presence must agree before the branch below reads both optionals; a mismatch ends the
    // test here.
    ASSERT_EQ(opt.has_value(), c.optional.has_value());
    if (opt) {
        const Rgba o = rgba(*opt);
        EXPECT_EQ(o.r, c.optional->r);
        EXPECT_EQ(o.g, c.optional->g);
        EXPECT_EQ(o.b, c.optional->b);
        EXPECT_EQ(o.a, 255) << "the optional reader is always opaque";
    }
}

// Spaces, the hash and the semicolon around the digits are dropped before the length counts. Eight
// digits start with alpha, 0x80 = 128, which the optional reader ignores. "12345g" has a valid
// length of six, but reading stops at the g, and 0x12345 fills the channels as 01, 23, 45.
// "zzzzzz" also has six characters, so even the optional reader returns a colour, black.
INSTANTIATE_TEST_SUITE_P(Texts, HexReadTest, ::testing::Values(
    ReadCase{"hashLower", "#ffd400", {255, 212, 0, 255}, Rgba{255, 212, 0, 255}},
    ReadCase{"bareLower", "ffd400", {255, 212, 0, 255}, Rgba{255, 212, 0, 255}},
    ReadCase{"bareUpper", "FFD400", {255, 212, 0, 255}, Rgba{255, 212, 0, 255}},
    ReadCase{"padded", "  #0CA69A; ", {0x0C, 0xA6, 0x9A, 255}, Rgba{0x0C, 0xA6, 0x9A, 255}},
    ReadCase{"alphaFirst", "80FF0000", {255, 0, 0, 128}, Rgba{255, 0, 0, 255}},
    ReadCase{"threeDigits", "#FFF", {0, 0, 0, 255}, std::nullopt},
    ReadCase{"empty", "", {0, 0, 0, 255}, std::nullopt},
    ReadCase{"onlyHash", "#", {0, 0, 0, 255}, std::nullopt},
    ReadCase{"stopsAtNonHex", "12345g", {0x01, 0x23, 0x45, 255}, Rgba{0x01, 0x23, 0x45, 255}},
    ReadCase{"noLeadingDigit", "zzzzzz", {0, 0, 0, 255}, Rgba{0, 0, 0, 255}},
    ReadCase{"sevenDigits", "1234567", {0, 0, 0, 255}, std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

struct WriteCase { const char *name; QColor color; const char *hex; };

class HexWriteTest : public ::testing::TestWithParam<WriteCase> {};

TEST_P(HexWriteTest, WritesSixUpperCaseDigits)
{
    EXPECT_EQ(hexString(GetParam().color), QString::fromUtf8(GetParam().hex));
}

// Half intensity is 127.5 of 255 and is written as 128, hex 80. An invalid QColor is written as
// black and not as an empty text.
INSTANTIATE_TEST_SUITE_P(Colours, HexWriteTest, ::testing::Values(
    WriteCase{"pureRed", QColor::fromRgbF(1, 0, 0), "#FF0000"},
    WriteCase{"halfGreyRoundsUp", QColor::fromRgbF(0.5f, 0.5f, 0.5f), "#808080"},
    WriteCase{"alphaDropped", QColor(0x12, 0xAB, 0xCD, 10), "#12ABCD"},
    WriteCase{"fromHsv", QColor::fromHsv(120, 255, 255), "#00FF00"},
    WriteCase{"invalid", QColor(), "#000000"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(HexRoundTrip, WrittenTextReadsBackToTheSameBytes)
{
    // Steps of 17 reach both ends, 0 and 255, in 16 rounds. Blue wraps to stay a byte: for v = 51
    // it is 357 - 256 = 101, beside red 51 and green 204, so swapped channels would show.
    for (int v = 0; v < 256; v += 17) {
        const QColor c(v, 255 - v, (v * 7) % 256);
        const QString hex = hexString(c);
        EXPECT_EQ(rgba(colorFromHex(hex)).r, v);
        EXPECT_EQ(rgba(colorFromHex(hex)).g, 255 - v);
        ASSERT_TRUE(optionalColorFromHex(hex));
        EXPECT_EQ(optionalColorFromHex(hex)->blue(), (v * 7) % 256);
    }
}

} // namespace
} // namespace vesk
