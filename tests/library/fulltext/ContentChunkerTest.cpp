// Cutting text into index chunks: the token estimate over grapheme clusters,
// sentence ends, Markdown sections and the packing within the budget.

#include "library/fulltext/ContentChunker.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

using namespace vesk;
using Chunk = ContentChunker::Chunk;
using Section = ContentChunker::MarkdownSection;

namespace {

// A count of zero or less skips the loop and gives an empty string. The count is in units, not
// characters, so a unit may be one letter, a cluster of several code points or a whole sentence.
QString repeated(const QString &unit, int times)
{
    QString out;
    for (int i = 0; i < times; ++i)
        out += unit;
    return out;
}

// Keeps the chunk order, so one comparison against a list checks the number of chunks, their order
// and their text together. Type and pages are dropped here and need their own checks.
QStringList texts(const std::vector<Chunk> &chunks)
{
    QStringList out;
    for (const Chunk &c : chunks)
        out << c.text;
    return out;
}

// --- Token estimate ------------------------------------------------------------

struct TokenCase
{
    const char *name;
    QString text;
    int tokens;
};

class EstimateTokensTest : public ::testing::TestWithParam<TokenCase>
{
};

TEST_P(EstimateTokensTest, CountsGraphemeClustersTimesThreeQuarters)
{
    EXPECT_EQ(ContentChunker::estimateTokens(GetParam().text), GetParam().tokens);
}

// The closing lambda turns each case's name into the test's name, so names must be unique and hold
// nothing but ASCII letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Chunker, EstimateTokensTest,
    ::testing::Values(
        TokenCase{"Empty", QString(), 1}, TokenCase{"OneChar", "a", 1}, TokenCase{"FourChars", "abcd", 3},
        TokenCase{"Boundary667", repeated("a", 667), 500}, TokenCase{"Boundary668", repeated("a", 668), 501},
        // A family emoji (seven code points, eleven UTF-16 units) is one character.
        TokenCase{"EmojiFamilies", repeated(QString::fromUtf8("👨‍👩‍👧‍👦"), 4), 3},
        // A letter and its combining accent form one character.
        TokenCase{"CombiningMarks", repeated(QString::fromUtf8("e\u0301"), 4), 3},
        TokenCase{"CrLfIsOne", repeated("\r\n", 4), 3},
        TokenCase{"Hebrew", QString::fromUtf8("שלום"), 3}),
    [](const auto &info) { return std::string(info.param.name); });

// --- Sentences -----------------------------------------------------------------

struct SentenceCase
{
    const char *name;
    QString text;
    QStringList sentences;
};

class SplitSentencesTest : public ::testing::TestWithParam<SentenceCase>
{
};

// The expected pieces, joined again, give back the input exactly: whitespace after a mark opens
// the next sentence instead of being lost. In "Wait... what" each further full stop becomes a
// sentence of its own.
TEST_P(SplitSentencesTest, EndsAfterFullStopQuestionAndExclamationOnly)
{
    EXPECT_EQ(ContentChunker::splitSentences(GetParam().text), GetParam().sentences);
}

INSTANTIATE_TEST_SUITE_P(
    Chunker, SplitSentencesTest,
    ::testing::Values(
        SentenceCase{"Empty", QString(), {}},
        SentenceCase{"KeepsLeadingWhitespace", "One. Two? Three! four", {"One.", " Two?", " Three!", " four"}},
        SentenceCase{"DecimalNumberSplits", "Pi is 3.14 here.", {"Pi is 3.", "14 here."}},
        SentenceCase{"IdeographicStopDoesNotEnd", QString::fromUtf8("一。二。"), {QString::fromUtf8("一。二。")}},
        // A full stop carrying an accent is not a full stop.
        SentenceCase{"AccentedMarkDoesNotEnd", QString::fromUtf8("a.\u0301b. c"),
                     {QString::fromUtf8("a.\u0301b."), " c"}},
        SentenceCase{"EmojiAfterMark", QString::fromUtf8("Hi!😀 ok"), {"Hi!", QString::fromUtf8("😀 ok")}},
        SentenceCase{"RunOfMarks", "Wait... what", {"Wait.", ".", ".", " what"}}),
    [](const auto &info) { return std::string(info.param.name); });

// --- Sections ------------------------------------------------------------------

TEST(ContentChunkerSections, TextBeforeFirstHeadingAndDeepHeadingsStayInBody)
{
    // Levels one to three open a section; the level-four heading loses its marks and joins the
    // body of "# Title" as a paragraph. Closing hashes vanish from "## Second ##", and a soft
    // break stays a newline.
    const auto sections = ContentChunker::parseSections("Intro *text*.\n\n"
                                                        "# Title\n\n"
                                                        "Para [link](http://x.example) `code`.\n\n"
                                                        "#### Deep\n\n"
                                                        "## Second ##\n"
                                                        "### Third\n\n"
                                                        "last line\nsoft break\n");
    const std::vector<Section> expected{
        {"", "Intro text."},
        {"# Title", "Para link code.\n\nDeep"},
        {"## Second", ""},
        {"### Third", "last line\nsoft break"},
    };
    EXPECT_EQ(sections, expected);
}

TEST(ContentChunkerSections, ListsRunTogetherAndTablesStayPlainText)
{
    // List items are joined without a separator, hence "alphabeta". Table and strikethrough marks
    // survive literally, the code block keeps its content without the fences, and the raw HTML
    // block leaves nothing behind.
    const auto sections = ContentChunker::parseSections("- alpha\n- beta\n\n"
                                                        "| a | b |\n|---|---|\n| 1 | 2 |\n\n"
                                                        "~~gone~~ www.example.com\n\n"
                                                        "```cpp\nint x;\n```\n\n"
                                                        "<div>raw</div>\n");
    // Must be an ASSERT, since the next lines index into the vector and would read out of range if
    // it were empty.
    ASSERT_EQ(sections.size(), 1u);
    EXPECT_EQ(sections[0].heading, "");
    EXPECT_EQ(sections[0].body, "alphabeta\n\n"
                                "| a | b |\n|---|---|\n| 1 | 2 |\n\n"
                                "~~gone~~ www.example.com\n\n"
                                "int x;");
}

TEST(ContentChunkerSections, EmptyAndWhitespaceGiveNoSections)
{
    EXPECT_TRUE(ContentChunker::parseSections("").empty());
    EXPECT_TRUE(ContentChunker::parseSections("  \n\n\t\n").empty());
    EXPECT_TRUE(ContentChunker::chunkMarkdown("  \n\n\t\n").empty());
}

// --- Markdown chunks -----------------------------------------------------------

TEST(ContentChunkerMarkdown, HeadingOnlySectionsBecomeHeadingChunks)
{
    // "# One" has no body and yields its bare heading line, with no trailing blank line. "## Two"
    // shows the full form: heading, blank line, body.
    const auto chunks = ContentChunker::chunkMarkdown("# One\n## Two\n\nbody of two\n");
    EXPECT_EQ(texts(chunks), (QStringList{"# One", "## Two\n\nbody of two"}));
    for (const Chunk &c : chunks) {
        EXPECT_EQ(c.type, "section");
        EXPECT_FALSE(c.pageStart);
        EXPECT_FALSE(c.pageEnd);
    }
}

TEST(ContentChunkerMarkdown, WithoutHeadingsNoChunkCarriesAHeadingLine)
{
    // The text falls in a section whose heading is empty, so the chunk must not start with the
    // blank line that otherwise separates heading and body.
    const auto chunks = ContentChunker::chunkMarkdown("Plain paragraph.\n\n#### Small heading\n\nMore.");
    EXPECT_EQ(texts(chunks), (QStringList{"Plain paragraph.\n\nSmall heading\n\nMore."}));
}

TEST(ContentChunkerMarkdown, BodyWithinBudgetStaysWholeAndLongerBodiesSplitUnderTheHeading)
{
    // 667 characters is 500 tokens: one chunk even though it holds two
    // sentences.
    const QString fits = repeated("a", 332) + ". " + repeated("b", 333);
    // The body alone is measured against the budget. With "## H" and its two newlines the text has
    // 673 characters, or 504 tokens, and would be split if the heading counted.
    EXPECT_EQ(texts(ContentChunker::chunkMarkdown("## H\n\n" + fits)), (QStringList{"## H\n\n" + fits}));

    // Three sentences of 250 tokens: two fill the budget, the third starts a
    // new chunk, and each piece carries the heading again.
    const QString s1 = repeated("a", 333) + ".";
    // The leading space stands in for the one that sentence splitting leaves on the following
    // sentence, so s2 and s3 have 334 characters just like s1.
    const QString s2 = " " + repeated("b", 332) + ".";
    const QString s3 = " " + repeated("c", 332) + ".";
    // The expected packing adds up the estimates per sentence: 250 + 250 = 500 still fits.
    // Measuring the joined 668 characters would give 501 and cut after s1. The third piece loses
    // its leading space because chunks are trimmed.
    EXPECT_EQ(texts(ContentChunker::chunkMarkdown("## H\n\n" + s1 + s2 + s3)),
              (QStringList{"## H\n\n" + s1 + s2, "## H\n\n" + s3.trimmed()}));
}

TEST(ContentChunkerMarkdown, LongBodyWithoutSentenceMarksIsOneChunkOverBudget)
{
    // 1,999 characters after trimming, about 1,499 tokens. With no sentence mark there is nowhere
    // to cut, so the budget gives way rather than the sentence.
    const QString body = repeated("word ", 400).trimmed();
    const auto chunks = ContentChunker::chunkMarkdown(body);
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_EQ(chunks[0].text, body);
    EXPECT_GT(ContentChunker::estimateTokens(chunks[0].text), 500);
}

// --- Plain-text chunks ---------------------------------------------------------

TEST(ContentChunkerPlainText, PacksSentencesWithinBudgetAndKeepsThePage)
{
    // Sentences of 100 characters (75 tokens): six fit in 500, the seventh
    // starts the next chunk.
    const QString sentence = repeated("x", 98) + ". ";
    // After splitting, the first sentence has 99 characters (74 tokens) and the following ones 100
    // (75), because the space moves to the next sentence. Six add up to 449; a seventh would make
    // 524. The last space is a piece of its own and disappears in the trimming.
    const auto chunks = ContentChunker::chunkPlainText(repeated(sentence, 10), "page", 4);
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_EQ(chunks[0].text, repeated(sentence, 6).trimmed());
    EXPECT_EQ(chunks[1].text, repeated(sentence, 4).trimmed());
    for (const Chunk &c : chunks) {
        EXPECT_EQ(c.type, "page");
        // The single page number passed in serves as both start and end of each chunk.
        EXPECT_EQ(c.pageStart, 4);
        EXPECT_EQ(c.pageEnd, 4);
    }
}

TEST(ContentChunkerPlainText, SingleSentenceOverBudgetIsNeverSplit)
{
    // With its leading space the long sentence has 1,001 characters, or 750 tokens. Neither
    // "Short." nor " Tail." (4 tokens each) may join it, so it stands alone between them and their
    // order is kept.
    const QString sentence = repeated("y", 999) + ".";
    const auto chunks = ContentChunker::chunkPlainText("Short. " + sentence + " Tail.", "section", std::nullopt);
    EXPECT_EQ(texts(chunks), (QStringList{"Short.", sentence, "Tail."}));
    EXPECT_FALSE(chunks[1].pageStart);
}

TEST(ContentChunkerPlainText, WhitespaceOnlyPiecesAreDropped)
{
    EXPECT_TRUE(ContentChunker::chunkPlainText(" \n\t ", "section", std::nullopt).empty());
    // A given page does not make an empty text worth a chunk.
    EXPECT_TRUE(ContentChunker::chunkPlainText("", "page", 0).empty());
}

TEST(ContentChunkerPlainText, ClustersAreNeverCutAndCountAsOneCharacter)
{
    // 600 family emoji: 450 tokens although they are 6,600 UTF-16 units, so
    // they stay in one chunk with the following sentence of 41 tokens.
    const QString emoji = repeated(QString::fromUtf8("👨‍👩‍👧‍👦"), 600) + ".";
    // 55 characters give 41 tokens, and 450 + 41 = 491 stays within 500. Counting UTF-16 units
    // instead would put the emoji sentence alone at about 4,950 tokens and force a cut between the
    // two.
    const QString next = " " + repeated("z", 53) + ".";
    const auto chunks = ContentChunker::chunkPlainText(emoji + next, "section", std::nullopt);
    EXPECT_EQ(texts(chunks), (QStringList{emoji + next}));
}

} // namespace
