// Counting and cutting text by grapheme clusters.
#include "platform/core/Text.h"

#include <gtest/gtest.h>

namespace {

struct ClusterCase
{
    const char *name;
    QString text;
    qsizetype count;
    qsizetype cut;        // clusters kept by leftGraphemes
    QString left;
};

class GraphemeTest : public ::testing::TestWithParam<ClusterCase>
{
};

TEST_P(GraphemeTest, CountsAndCuts)
{
    const ClusterCase &c = GetParam();
    EXPECT_EQ(vesk::text::graphemeCount(c.text), c.count);
    EXPECT_EQ(vesk::text::leftGraphemes(c.text, c.cut), c.left);
    EXPECT_EQ(vesk::text::graphemeOffset(c.text, c.cut), c.left.size());
}

INSTANTIATE_TEST_SUITE_P(
    Texts, GraphemeTest,
    ::testing::Values(
        ClusterCase{"Empty", QString(), 0, 3, QString()},
        ClusterCase{"Ascii", QStringLiteral("abc"), 3, 2, QStringLiteral("ab")},
        ClusterCase{"CombiningMark", QStringLiteral("e\u0301x"), 2, 1, QStringLiteral("e\u0301")},
        ClusterCase{"SurrogatePair", QStringLiteral("𝄞a"), 2, 1, QStringLiteral("𝄞")},
        ClusterCase{"Flag", QStringLiteral("🇩🇪🇫🇷"), 2, 1, QStringLiteral("🇩🇪")},
        ClusterCase{"SkinTone", QStringLiteral("👍🏽!"), 2, 1, QStringLiteral("👍🏽")},
        ClusterCase{"ZwjFamily", QStringLiteral("👨‍👩‍👧x"), 2, 1, QStringLiteral("👨‍👩‍👧")},
        ClusterCase{"CrLf", QStringLiteral("a\r\nb"), 3, 2, QStringLiteral("a\r\n")},
        ClusterCase{"RightToLeft", QStringLiteral("שלום"), 4, 2, QStringLiteral("של")},
        ClusterCase{"CutBeyondTheEnd", QStringLiteral("ab"), 2, 10, QStringLiteral("ab")},
        ClusterCase{"NegativeCut", QStringLiteral("ab"), 2, -1, QString()}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
