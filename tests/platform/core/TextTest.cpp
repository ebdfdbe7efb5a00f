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

// Outside text put into a sentence: what would break, reorder or hide the
// sentence is written out, everything else stays as it is.
struct EscapeCase
{
    const char *name;
    QString text;
    QString shown;
};

class EscapeControlsTest : public ::testing::TestWithParam<EscapeCase>
{
};

TEST_P(EscapeControlsTest, ShowsWhatTheTextHolds)
{
    EXPECT_EQ(vesk::text::escapeControlCharacters(GetParam().text), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, EscapeControlsTest,
    ::testing::Values(
        EscapeCase{"PlainPathUnchanged", QStringLiteral("/home/me/Papers/a b.pdf"), QStringLiteral("/home/me/Papers/a b.pdf")},
        EscapeCase{"LineBreaksAndTab", QStringLiteral("a\nb\r\nc\td"), QStringLiteral("a\\nb\\r\\nc\\td")},
        EscapeCase{"Nul", QString(QStringLiteral("a")) + QChar(0) + QStringLiteral("b"), QStringLiteral("a\\0b")},
        EscapeCase{"OtherControls", QStringLiteral("\x1b[31m\x7f\u0085"), QStringLiteral("<U+001B>[31m<U+007F><U+0085>")},
        EscapeCase{"RightToLeftOverride", QStringLiteral("invoice\u202Efdp.exe"), QStringLiteral("invoice<U+202E>fdp.exe")},
        EscapeCase{"IsolatesAndMarks", QStringLiteral("\u2066x\u2069\u200E\u061C"), QStringLiteral("<U+2066>x<U+2069><U+200E><U+061C>")},
        EscapeCase{"LineAndParagraphSeparators", QStringLiteral("a\u2028b\u2029c"), QStringLiteral("a<U+2028>b<U+2029>c")},
        EscapeCase{"InvisibleCharacters", QStringLiteral("pa\u200Bper\u00AD\uFEFF"), QStringLiteral("pa<U+200B>per<U+00AD><U+FEFF>")},
        EscapeCase{"TagCharacterOutsideTheBasicPlane", QStringLiteral("a\U000E0041b"), QStringLiteral("a<U+E0041>b")},
        EscapeCase{"UnpairedSurrogate", QString(QStringLiteral("a")) + QChar(0xD800) + QStringLiteral("b"), QStringLiteral("a<U+D800>b")},
        EscapeCase{"LettersOfEveryScriptAndEmojiKept", QStringLiteral("שלום 𝄞 🇩🇪 e\u0301 \\n"), QStringLiteral("שלום 𝄞 🇩🇪 e\u0301 \\n")}),
    [](const auto &info) { return std::string(info.param.name); });
