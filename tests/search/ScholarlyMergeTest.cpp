// Merging the providers' lists and ranking the result: title keys, how a
// later record completes a kept one, which papers join, and the score.
#include "SearchTestSupport.h"

#include "search/ScholarlyMerge.h"

#include <gtest/gtest.h>

namespace scholarly_merge_test_suite {

using namespace vesk;
using namespace vesk::test;

// Fields not named here keep their defaults. The DOI has three states that the tests tell apart:
// left out it is absent, QString() makes it present but empty, and a text makes it a key for
// merging.
AcademicPaper bare(QString title, QString source, std::optional<QString> doi = std::nullopt)
{
    AcademicPaper p;
    p.title = std::move(title);
    p.source = std::move(source);
    p.doi = std::move(doi);
    return p;
}

// --- title keys

struct KeyRow
{
    const char *name;
    QString title;
    // Empty when nothing of the title survives, as for a title of punctuation only.
    // MergeDuplicates checks that such a key matches nothing.
    QString key;
};

class TitleKey : public ::testing::TestWithParam<KeyRow>
{};

TEST_P(TitleKey, KeepsLowerCaseLettersMarksAndDigits)
{
    EXPECT_EQ(titleKey(GetParam().title), GetParam().key);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, TitleKey,
    ::testing::Values(
        KeyRow{"PunctuationAndSpaces", "Attention Is All You Need!", "attentionisallyouneed"},
        KeyRow{"AlreadyLower", "attention is all you need", "attentionisallyouneed"},
        KeyRow{"OnlyPunctuation", "?!  -- ...", ""},
        KeyRow{"Digits", "GPT-4 & 3.5: 100% (v2)", "gpt435100v2"},
        // Full case mapping: one capital may become two code points.
        KeyRow{"DottedCapitalI", QStringLiteral("\u0130stanbul"), QStringLiteral("i\u0307stanbul")},
        KeyRow{"CombiningMarkKept", QStringLiteral("Cafe\u0301 Culture"), QStringLiteral("cafe\u0301culture")},
        KeyRow{"OtherScripts", QStringLiteral("\u0394\u03B9\u03BA\u03C4\u03C5\u03B1 \u7F51\u7EDC\u3001\u5B66\u4E60"),
               QStringLiteral("\u03B4\u03B9\u03BA\u03C4\u03C5\u03B1\u7F51\u7EDC\u5B66\u4E60")},
        KeyRow{"AstralLetterKeptEmojiDropped", QStringLiteral("\U0001D400 \U0001F600 x"), QStringLiteral("\U0001D400x")},
        KeyRow{"ControlsAndSymbols", QStringLiteral("a\tb\u00A9c\u2122"), "abc"}),
    [](const auto &info) { return std::string(info.param.name); });

// --- one record completed from another

TEST(MergePaper, LaterFillsOnlyGaps)
{
    AcademicPaper kept = bare("Kept Title", "OpenAlex");
    kept.authors = QString();
    // The abstract and the venue are both present but empty here, and are treated differently: the
    // empty abstract counts as a gap and is replaced, while the empty venue counts as given and
    // stays.
    kept.abstract = QString();
    kept.venue = QStringLiteral("");
    AcademicPaper later = bare("Later Title", "CrossRef", QStringLiteral("10.1/x"));
    later.authors = QStringLiteral("Ann Roe");
    // Each field that kept lacks is set here, so the checks below show for each one whether it was
    // filled.
    later.year = 2020;
    later.abstract = QStringLiteral("Later abstract");
    later.arxivId = QStringLiteral("2001.00001");
    later.url = QStringLiteral("https://later");
    later.venue = QStringLiteral("Later Venue");

    // The order of the arguments decides: the first record wins wherever it has a value, the
    // second only fills in.
    const AcademicPaper merged = mergePaper(kept, later);
    EXPECT_EQ(merged.title, QStringLiteral("Kept Title"));
    EXPECT_EQ(merged.authors, QStringLiteral("Ann Roe"));           // kept was empty
    EXPECT_EQ(merged.year, 2020);
    EXPECT_EQ(merged.abstract, QStringLiteral("Later abstract"));   // kept was empty text
    EXPECT_EQ(merged.doi, QStringLiteral("10.1/x"));
    EXPECT_EQ(merged.arxivId, QStringLiteral("2001.00001"));
    EXPECT_EQ(merged.url, QStringLiteral("https://later"));
    EXPECT_EQ(merged.venue, QStringLiteral(""));                    // present, even empty
    // The source is the one text that is joined and not chosen, with the kept record's name first.
    EXPECT_EQ(merged.source, QStringLiteral("OpenAlex, CrossRef"));

    // A kept value stays; an empty abstract may give way to none.
    AcademicPaper full = later;
    // A record with its fields filled, set against one that differs in authors, year and DOI: none
    // of the three may change.
    full.source = QStringLiteral("Semantic Scholar");
    AcademicPaper other = bare("T", "arXiv", QStringLiteral("10.9/other"));
    other.authors = QStringLiteral("Someone Else");
    other.year = 1999;
    EXPECT_EQ(mergePaper(full, other).authors, QStringLiteral("Ann Roe"));
    EXPECT_EQ(mergePaper(full, other).year, 2020);
    EXPECT_EQ(mergePaper(full, other).doi, QStringLiteral("10.1/x"));
    AcademicPaper emptyAbstract = bare("T", "A");
    emptyAbstract.abstract = QString();
    // An empty abstract is replaced by whatever the later record has, even by nothing, so the
    // result is absent and no longer an empty text.
    EXPECT_EQ(mergePaper(emptyAbstract, bare("T", "B")).abstract, std::nullopt);
}

// In all three counts nullopt means that the provider gave none, which is not the same as zero
// citations.
struct CitationRow
{
    const char *name;
    std::optional<qint64> kept;
    std::optional<qint64> later;
    std::optional<qint64> merged;
};

class MergeCitations : public ::testing::TestWithParam<CitationRow>
{};

TEST_P(MergeCitations, TakesTheLarger)
{
    AcademicPaper kept = bare("T", "A");
    kept.citationCount = GetParam().kept;
    AcademicPaper later = bare("T", "B");
    later.citationCount = GetParam().later;
    EXPECT_EQ(mergePaper(kept, later).citationCount, GetParam().merged);
}

// The larger count wins whichever side it is on: 10 and 250 give 250, 300 and 250 give 300. A
// missing count gives way to a present one, and two missing counts stay missing and do not turn
// into 0.
INSTANTIATE_TEST_SUITE_P(Rows, MergeCitations,
                         ::testing::Values(CitationRow{"LaterLarger", 10, 250, 250},
                                           CitationRow{"KeptLarger", 300, 250, 300},
                                           CitationRow{"LaterWithout", 300, std::nullopt, 300},
                                           CitationRow{"KeptWithout", std::nullopt, 250, 250},
                                           CitationRow{"Neither", std::nullopt, std::nullopt, std::nullopt}),
                         [](const auto &info) { return std::string(info.param.name); });

// Kept and later are source texts as records carry them; the kept one may already list several
// providers, separated by commas.
struct SourceRow
{
    const char *name;
    QString kept;
    QString later;
    QString merged;
};

class MergeSources : public ::testing::TestWithParam<SourceRow>
{};

TEST_P(MergeSources, NamesEachProviderOnce)
{
    EXPECT_EQ(mergePaper(bare("T", GetParam().kept), bare("T", GetParam().later)).source, GetParam().merged);
}

// Names are compared without the white space around them, but a kept text that already has the
// name is returned unchanged, tab and trailing space included. Only a name that is added gets
// trimmed: "  PubMed " joins arXiv as "arXiv, PubMed".
INSTANTIATE_TEST_SUITE_P(
    Rows, MergeSources,
    ::testing::Values(SourceRow{"Appended", "OpenAlex", "CrossRef", "OpenAlex, CrossRef"},
                      SourceRow{"ThreeInMergeOrder", "OpenAlex, Semantic Scholar", "CrossRef",
                                "OpenAlex, Semantic Scholar, CrossRef"},
                      SourceRow{"AlreadyNamed", "OpenAlex, CrossRef", "CrossRef", "OpenAlex, CrossRef"},
                      SourceRow{"AlreadyNamedWithSpaces", "OpenAlex,\tCrossRef ", " CrossRef\t", "OpenAlex,\tCrossRef "},
                      SourceRow{"LaterTrimmed", "arXiv", "  PubMed ", "arXiv, PubMed"}),
    [](const auto &info) { return std::string(info.param.name); });

// --- which papers join

struct MergeRow
{
    const char *name;
    // The order matters: an earlier list's paper is the kept record, and later ones are merged
    // into it.
    QList<ProviderPapers> pairs;
    QStringList titles;  // of the merged list, in order
    QStringList sources; // of the merged list, in order
};

class MergeDuplicates : public ::testing::TestWithParam<MergeRow>
{};

// Only titles and sources are compared. The title shows which record was kept, and the source
// shows which records were joined into it.
TEST_P(MergeDuplicates, JoinsByDOIThenTitle)
{
    const QList<AcademicPaper> merged = mergeDuplicatePapers(GetParam().pairs);
    QStringList titles;
    QStringList sources;
    for (const AcademicPaper &p : merged) {
        titles << p.title;
        sources << p.source;
    }
    EXPECT_EQ(titles, GetParam().titles);
    EXPECT_EQ(sources, GetParam().sources);
}

// In these rows the provider's name is also the source of each of its papers, so the merged source
// text reads as a list of the providers that took part.
ProviderPapers from(const QString &provider, QList<AcademicPaper> papers)
{
    return {provider, std::move(papers)};
}

// A DOI is looked up first and without regard to case, then the title key. A title match is
// refused when both records have DOIs and these differ. In the Editorial row A and B therefore
// stay apart, and C, whose 10.1/E1 equals A's DOI but for case, joins A. In the last row B's "one"
// joins the first paper and leaves its place alone, so "Three" comes third.
INSTANTIATE_TEST_SUITE_P(
    Rows, MergeDuplicates,
    ::testing::Values(
        MergeRow{"DOIIgnoresCase",
                 {from("A", {bare("One", "A", "10.1000/ABC")}), from("B", {bare("Other Title", "B", "10.1000/abc")})},
                 {"One"},
                 {"A, B"}},
        MergeRow{"TitleWithoutDOI",
                 {from("A", {bare("Deep Learning.", "A")}), from("B", {bare("deep learning", "B")}),
                  from("C", {bare("Deep Learning 2", "C")})},
                 {"Deep Learning.", "Deep Learning 2"},
                 {"A, B", "C"}},
        // A title match enters its DOI, so a third record finds it by DOI alone.
        MergeRow{"TitleMatchEntersItsDOI",
                 {from("A", {bare("Rivers", "A")}), from("B", {bare("RIVERS", "B", "10.5/r")}),
                  from("C", {bare("Quiet Rivers (preprint)", "C", "10.5/R")})},
                 {"Rivers"},
                 {"A, B, C"}},
        // A DOI match enters its title key for later title matches.
        MergeRow{"DOIMatchEntersItsTitle",
                 {from("A", {bare("Rivers", "A", "10.5/r")}), from("B", {bare("Lakes", "B", "10.5/r")}),
                  from("C", {bare("lakes!", "C")})},
                 {"Rivers"},
                 {"A, B, C"}},
        MergeRow{"SameProviderTwice",
                 {from("A", {bare("Rivers", "A", "10.5/r"), bare("Rivers", "A", "10.5/r")})},
                 {"Rivers"},
                 {"A"}},
        MergeRow{"PunctuationTitlesNeverMatch",
                 {from("A", {bare("???", "A")}), from("B", {bare("!!!", "B")})},
                 {"???", "!!!"},
                 {"A", "B"}},
        // An empty DOI is no key: two of them are two papers.
        MergeRow{"EmptyDOIsStayApart",
                 {from("A", {bare("Rivers", "A", QString())}), from("B", {bare("Lakes", "B", QString())})},
                 {"Rivers", "Lakes"},
                 {"A", "B"}},
        MergeRow{"EmptyDOIStillJoinsByTitle",
                 {from("A", {bare("Rivers", "A", QString())}), from("B", {bare("rivers", "B", "10.5/r")})},
                 {"Rivers"},
                 {"A, B"}},
        // Two "Editorial"s with their own DOIs are two papers.
        MergeRow{"SameTitleDifferentDOIsStayApart",
                 {from("A", {bare("Editorial", "A", "10.1/e1")}), from("B", {bare("Editorial", "B", "10.1/e2")}),
                  from("C", {bare("editorial", "C", "10.1/E1")})},
                 {"Editorial", "Editorial"},
                 {"A, C", "B"}},
        MergeRow{"SameTitleOneDOIJoins",
                 {from("A", {bare("Editorial", "A", "10.1/e1")}), from("B", {bare("Editorial", "B")})},
                 {"Editorial"},
                 {"A, B"}},
        MergeRow{"OrderOfFirstAppearance",
                 {from("A", {bare("One", "A"), bare("Two", "A")}), from("B", {bare("Three", "B"), bare("one", "B")})},
                 {"One", "Two", "Three"},
                 {"A, B", "A", "B"}}),
    [](const auto &info) { return std::string(info.param.name); });

// The empty DOI still prints: it is present, only no key.
TEST(MergeDuplicatesEmptyDOI, KeepsTheEmptyDOI)
{
    const auto merged = mergeDuplicatePapers({from("A", {bare("Rivers", "A", QString())})});
    ASSERT_EQ(merged.size(), 1);
    // An absent DOI would not equal QString(), so this also checks that the DOI is still present.
    EXPECT_EQ(merged[0].doi, QString());
}

// --- score and order

struct ScoreRow
{
    const char *name;
    AcademicPaper paper;
    double score;
};

AcademicPaper scored(std::optional<qint64> citations, QString source, bool abstract, bool doi, std::optional<qint64> year,
                     bool venue)
{
    AcademicPaper p = bare("T", std::move(source));
    p.citationCount = citations;
    // Present but empty, as is the venue below: presence alone earns the points, which the
    // EmptyTextsCount row relies on.
    if (abstract)
        p.abstract = QString();
    if (doi)
        p.doi = QStringLiteral("10.1/x");
    p.year = year;
    if (venue)
        p.venue = QString();
    return p;
}

// A fixed year, so that the rows about recent papers do not depend on the clock.
constexpr int kThisYear = 2025;

class PaperScore : public ::testing::TestWithParam<ScoreRow>
{};

TEST_P(PaperScore, AddsItsParts)
{
    // The parts are decimal fractions without an exact binary form, so their sum is compared with
    // a tolerance.
    EXPECT_NEAR(paperScore(GetParam().paper, kThisYear), GetParam().score, 1e-12);
}

// The scores fit this sum: log2(1 + citations) / 10 up to 1.0, 0.3 for each source piece after the
// first, 0.15 each for abstract and DOI, 0.1 for a venue, 0.1 for a year and 0.2 more if it is at
// most two years back. The first row is 0.2 + 0.3 + 0.15 + 0.15 = 0.8, the last 1.0 + 1.2 + 0.3 +
// 0.1 + 0.3 = 2.9. The huge negative year must not be subtracted from 2025, as the difference does
// not fit into 64 bits.
INSTANTIATE_TEST_SUITE_P(
    Rows, PaperScore,
    ::testing::Values(
        ScoreRow{"ThreeCitationsTwoSourcesAbstractDOI", scored(3, "A, B", true, true, std::nullopt, false), 0.8},
        ScoreRow{"CitationsCapAt1023", scored(5000, "A", false, false, std::nullopt, false), 1.0},
        ScoreRow{"ZeroAndNegativeCitations", scored(0, "A", false, false, std::nullopt, false), 0.0},
        ScoreRow{"EmptyTextsCount", scored(std::nullopt, "A", true, false, 1990, true), 0.35},
        ScoreRow{"BlankSourcePieceCounts", scored(std::nullopt, "A, ,B", false, false, std::nullopt, false), 0.6},
        ScoreRow{"TwoYearsAgoIsRecent", scored(std::nullopt, "A", false, false, kThisYear - 2, false), 0.3},
        ScoreRow{"ThreeYearsAgoIsNot", scored(std::nullopt, "A", false, false, kThisYear - 3, false), 0.1},
        ScoreRow{"FutureYearIsRecent", scored(std::nullopt, "A", false, false, kThisYear + 5, false), 0.3},
        ScoreRow{"HugeYearsDoNotOverflow", scored(std::nullopt, "A", false, false, -9223372036854775807LL, false), 0.1},
        ScoreRow{"Everything", scored(1023, "A, B, C, D, E", true, true, kThisYear, true), 2.9}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(RankPapers, HighestFirstEqualScoresKeepTheirOrder)
{
    // The scored paper has 0.8 and stands second; the three bare ones have 0 and differ only in
    // title, so their order in the result shows whether the sort is stable.
    const QList<AcademicPaper> papers{bare("Low1", "A"), scored(3, "A, B", true, true, std::nullopt, false),
                                      bare("Low2", "A"), bare("Low3", "A")};
    // Gives the scored paper, whose title is T, a readable name in the expected lists.
    auto titles = [](const QList<AcademicPaper> &list) {
        QStringList out;
        for (const auto &p : list)
            out << (p.title == QLatin1String("T") ? QStringLiteral("High") : p.title);
        return out;
    };
    EXPECT_EQ(titles(rankPapers(papers, 10, kThisYear)), (QStringList{"High", "Low1", "Low2", "Low3"}));
    // The limit is applied after sorting: cutting first would give the same two papers here, but
    // in general it could lose the best one.
    EXPECT_EQ(titles(rankPapers(papers, 2, kThisYear)), (QStringList{"High", "Low1"}));
    EXPECT_TRUE(rankPapers(papers, 0, kThisYear).isEmpty());
    // A negative limit counts as zero and must not reach the list as a length.
    EXPECT_TRUE(rankPapers(papers, -3, kThisYear).isEmpty());
    EXPECT_TRUE(rankPapers({}, 5, kThisYear).isEmpty());
}

} // namespace scholarly_merge_test_suite
