// Duplicate detection: title folding, links by DOI and by title with the
// pair test, groups joined through a third item, Markdown items left out,
// and the parsing of author texts.

#include "library/model/DuplicateService.h"
#include "library/model/LibraryItem.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace vesk;

namespace {

// The reference data of a test item. A member left at nullopt is not written at all, so a test can
// tell a missing value from an empty one.
struct Ref
{
    std::optional<QString> doi;
    std::optional<qint64> year;
    // A list that is present replaces the item's author text as the source of creators, even if no
    // usable name is in it.
    std::optional<QList<CSLName>> authors;
};

// Builds an item with one attachment and a new random id, so two calls never give the same item.
// Without a Ref the item has no reference metadata, and its creators come from the author text.
LibraryItem item(const QString &name, const QString &title, const QString &author = QString(),
                 std::optional<Ref> ref = std::nullopt, ContentType type = ContentType::pdf)
{
    LibraryItem i;
    i.id = QUuid::createUuid();
    i.storageKey = name; // names the item in the assertions
    i.title = title;
    i.author = author;
    // The attachment's type is what makes an item a Markdown one, and so keeps it out of the
    // search.
    Attachment a;
    a.contentType = type;
    i.attachments = {a};
    if (ref) {
        CSLItem csl(QStringLiteral("article-journal"));
        if (ref->doi)
            csl.fields[CSLFieldKey::DOI] = *ref->doi; // stored as given, empty text too
        // Only the year is given; the pair test needs no more of the date.
        if (ref->year)
            csl.issued = CSLDate::fromParts(*ref->year);
        if (ref->authors)
            csl.creators[CSLCreatorRole::author] = *ref->authors;
        i.referenceMetadata = ReferenceMetadata{csl};
    }
    return i;
}

CSLName family(const char *family, const char *given = nullptr)
{
    CSLName n;
    n.family = QString::fromUtf8(family);
    // A null pointer leaves the given name unset, which gives a name without an initial, one that
    // matches any initial.
    if (given)
        n.given = QString::fromUtf8(given);
    return n;
}

// Groups as sorted lists of names, sorted, so the undefined orders do not matter.
QList<QStringList> groupsOf(const QList<LibraryItem> &items)
{
    QList<QStringList> out;
    for (const QList<LibraryItem> &group : DuplicateService::findDuplicates(items)) {
        QStringList names;
        // Ids are random and could not be written into an expectation, so the groups are reported
        // by the names kept in storageKey.
        for (const LibraryItem &i : group)
            names << i.storageKey;
        names.sort();
        out << names;
    }
    std::sort(out.begin(), out.end());
    return out;
}

// --- Title folding

struct FoldCase
{
    const char *name;
    QString title;
    QString folded;
};

class NormalizeTitle : public testing::TestWithParam<FoldCase>
{
};

TEST_P(NormalizeTitle, Folds)
{
    EXPECT_EQ(DuplicateService::normalizeTitle(GetParam().title), GetParam().folded);
}

// In the first case the umlaut loses its dots, capitals become small, and the hyphen, colon and
// spaces each end a word, with runs of them giving one space: uber modelle a study. Spaces at
// either end vanish. Letters and digits of other scripts stay, and so does a spacing vowel sign,
// since only nonspacing marks are dropped. An emoji separates words like punctuation does.
INSTANTIATE_TEST_SUITE_P(
    Cases, NormalizeTitle,
    testing::Values(FoldCase{"Example", QStringLiteral("\u00DCber-Modelle: A Study"), "uber modelle a study"},
                    FoldCase{"DecomposedAccent", QStringLiteral("Cafe\u0301 au lait"), "cafe au lait"},
                    FoldCase{"SpacingAndPunctuation", "  Deep\t\tLearning,  (2nd ed.)\n", "deep learning 2nd ed"},
                    FoldCase{"PunctuationOnly", "?!  -- ...", ""}, FoldCase{"Empty", "", ""},
                    FoldCase{"DigitsAndOtherScripts", QStringLiteral("\u0395\u03BB\u03BB\u03AC\u03B4\u03B1 \u0968\u0966"),
                             QStringLiteral("\u03B5\u03BB\u03BB\u03B1\u03B4\u03B1 \u0968\u0966")},
                    FoldCase{"SpacingMarkKept", QStringLiteral("\u0915\u093E"), QStringLiteral("\u0915\u093E")},
                    FoldCase{"EmojiSeparates", QStringLiteral("AI\U0001F916Agents"), "ai agents"}),
    [](const auto &info) { return std::string(info.param.name); });

// --- Groups

TEST(FindDuplicates, TooFewCandidatesGiveNothing)
{
    EXPECT_TRUE(groupsOf({}).isEmpty());
    EXPECT_TRUE(groupsOf({item("a", "Same")}).isEmpty());
    // The Markdown item is left out before anything is compared, so one candidate remains and a
    // group needs two.
    EXPECT_TRUE(groupsOf({item("a", "Same"), item("b", "Same", {}, {}, ContentType::markdown)}).isEmpty());
}

// The Markdown item shares both title and DOI with a, so either pass would link it if it were let
// in. Items a and c have different titles and meet through the DOI only.
TEST(FindDuplicates, MarkdownItemsNeverTakePart)
{
    const Ref doi{QStringLiteral("10.1/x"), {}, {}};
    EXPECT_EQ(groupsOf({item("a", "Same", {}, doi), item("md", "Same", {}, doi, ContentType::markdown),
                        item("c", "Other", {}, doi)}),
              (QList<QStringList>{{"a", "c"}}));
}

TEST(FindDuplicates, ItemsWithoutAttachmentsAreCandidates)
{
    LibraryItem a = item("a", "Same");
    LibraryItem b = item("b", "Same");
    // Only a Markdown attachment excludes an item, so having none at all does not. The list is
    // emptied here because item() always adds an attachment.
    a.attachments.clear();
    b.attachments.clear();
    EXPECT_EQ(groupsOf({a, b}), (QList<QStringList>{{"a", "b"}}));
}

// The DOI pass applies no pair test: the titles differ, the years are 30 apart and the families do
// not match, yet the items are grouped. Both DOIs are first trimmed and compared without case, so
// each becomes 10.1000/abc.
TEST(FindDuplicates, SameDoiGroupsWhateverElseDiffers)
{
    const Ref first{QStringLiteral(" 10.1000/ABC\t"), 1990, QList<CSLName>{family("Smith")}};
    const Ref second{QStringLiteral("10.1000/abc"), 2020, QList<CSLName>{family("Jones")}};
    EXPECT_EQ(groupsOf({item("a", "One title", {}, first), item("b", "Another", {}, second)}),
              (QList<QStringList>{{"a", "b"}}));
}

TEST(FindDuplicates, DoiCheckOfThePairTest)
{
    // Every item gets the same title and neither year nor authors, so the title pass always
    // compares the pair and the DOI alone decides.
    const auto withDoi = [](const char *name, std::optional<QString> doi) {
        return item(name, "Same Title", {}, Ref{doi, {}, {}});
    };
    // Case only: passes; different DOIs: no link by title.
    EXPECT_EQ(groupsOf({withDoi("a", "10.1000/ABC"), withDoi("b", "10.1000/abc")}), (QList<QStringList>{{"a", "b"}}));
    // With equal titles, two different DOIs are evidence of two works and block the link.
    EXPECT_TRUE(groupsOf({withDoi("a", "10.1000/abc"), withDoi("b", "10.1000/abd")}).isEmpty());
    // One side without a DOI, or with an empty one: the check is skipped.
    EXPECT_EQ(groupsOf({withDoi("a", "10.1000/abc"), withDoi("b", std::nullopt)}), (QList<QStringList>{{"a", "b"}}));
    // An empty DOI is stored as a present value but must act like a missing one. Otherwise it
    // would differ from every real DOI and block the link.
    EXPECT_EQ(groupsOf({withDoi("a", "10.1000/abc"), withDoi("b", QString())}), (QList<QStringList>{{"a", "b"}}));
    // Spaces count in the pair test (no trimming there), but the DOI pass
    // trims, so the two still end in one group.
    EXPECT_EQ(groupsOf({withDoi("a", "10.1000/abc "), withDoi("b", "10.1000/ABC")}), (QList<QStringList>{{"a", "b"}}));
}

// Two years for items that are otherwise alike; nullopt leaves the issued date out.
struct YearCase
{
    const char *name;
    std::optional<qint64> a;
    std::optional<qint64> b;
    bool linked;
};

class YearCheck : public testing::TestWithParam<YearCase>
{
};

TEST_P(YearCheck, AtMostOneApart)
{
    const YearCase &c = GetParam();
    // The titles are equal and there are no DOIs or creators, so the year check is the only one
    // that can part the two.
    const QList<LibraryItem> items{item("a", "Same", {}, Ref{{}, c.a, {}}), item("b", "Same", {}, Ref{{}, c.b, {}})};
    // Two items can form one group at most, so the number of groups says whether they were linked.
    EXPECT_EQ(groupsOf(items).size(), c.linked ? 1 : 0);
}

// 2019 and 2020 pass, 2019 and 2021 do not, and a missing year skips the check. The Extremes case
// needs care: the distance between the smallest and largest qint64 does not fit in a qint64, so
// plain subtraction would overflow and might look like a small gap.
INSTANTIATE_TEST_SUITE_P(Cases, YearCheck,
                         testing::Values(YearCase{"Same", 2019, 2019, true}, YearCase{"OneApart", 2019, 2020, true},
                                         YearCase{"TwoApart", 2019, 2021, false},
                                         YearCase{"MissingOne", 2019, std::nullopt, true},
                                         YearCase{"Extremes", std::numeric_limits<qint64>::min(),
                                                  std::numeric_limits<qint64>::max(), false}),
                         [](const auto &info) { return std::string(info.param.name); });

// Two author texts in the free form a person may type, each parsed into family names and initials.
struct CreatorCase
{
    const char *name;
    QString authorA;
    QString authorB;
    bool linked;
};

class CreatorCheck : public testing::TestWithParam<CreatorCase>
{
};

// One shared creator is enough. The families must agree without regard to case, and the initials
// must be equal unless one side has none.
TEST_P(CreatorCheck, FamilyAndCompatibleInitial)
{
    const CreatorCase &c = GetParam();
    EXPECT_EQ(groupsOf({item("a", "Same", c.authorA), item("b", "Same", c.authorB)}).size(), c.linked ? 1 : 0);
}

// Creators on one side only block the link, unlike a missing year or DOI. Without a comma the last
// word is the family, so John Smith and Smith, J. both give smith with j. A capital AND does not
// separate, so Jane Doe AND R. Roe is one person, Roe with initial J. An empty family gives no
// creator. Accents count here, though not in titles: composed and decomposed forms of one letter
// are equal, but Zola with É does not match Zola with E.
INSTANTIATE_TEST_SUITE_P(
    Cases, CreatorCheck,
    testing::Values(CreatorCase{"NeitherHasCreators", "", "", true},
                    CreatorCase{"OnlyOneHasCreators", "Smith, J.", "", false},
                    CreatorCase{"OnlySecondHasCreators", "", "Smith", false},
                    CreatorCase{"CommaAndNaturalOrder", "Smith, J.", "John Smith", true},
                    CreatorCase{"FamilyAloneMatchesAnyInitial", "Smith", "Smith, K.", true},
                    CreatorCase{"DifferentInitials", "Smith, J.", "Smith, K.", false},
                    CreatorCase{"FamilyCase", "SMITH, John", "smith, j", true},
                    CreatorCase{"OneSharedAmongMany", "Doe, Jane; Roe, R.", "Richard Roe & Max Mustermann", true},
                    CreatorCase{"AndSeparator", "Jane Doe and R. Roe", "Roe, Richard", true},
                    CreatorCase{"CapitalAndIsNoSeparator", "Jane Doe AND R. Roe", "Roe, Jane", true},
                    CreatorCase{"CapitalAndKeepsOneName", "Jane Doe AND R. Roe", "Doe, Jane", false},
                    CreatorCase{"EmptyFamilyBeforeComma", ", John", "John Smith", false},
                    CreatorCase{"DecomposedInitialMatches", QStringLiteral("\u00C9mile Zola"),
                                QStringLiteral("Zola, E\u0301."), true},
                    CreatorCase{"AccentCountsInInitial", QStringLiteral("\u00C9mile Zola"), "Zola, E.", false},
                    CreatorCase{"AccentInFamilyCounts", QStringLiteral("Jos\u00E9 Ortega"),
                                QStringLiteral("J. Orte\u0301ga"), false},
                    CreatorCase{"CanonicalFamily", QStringLiteral("Ana Mu\u00F1oz"),
                                QStringLiteral("Mun\u0303oz, A."), true},
                    CreatorCase{"AccentedInitialMatches", QStringLiteral("\u00C9mile Zola"),
                                QStringLiteral("Zola, \u00E9."), true}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(FindDuplicates, CslAuthorsStandEvenWithoutKeys)
{
    CSLName nameless;
    // A given name alone gives no key, since a key needs a family.
    nameless.given = QStringLiteral("John");
    // CSL authors that give no key: no creators, and the author text is not used.
    const LibraryItem a = item("a", "Same", "Smith, John", Ref{{}, {}, QList<CSLName>{nameless}});
    // Here the author text does count, giving smith with j. Item a has no creators, so only one
    // side has them and the link fails.
    const LibraryItem b = item("b", "Same", "Smith, John");
    EXPECT_TRUE(groupsOf({a, b}).isEmpty());
    const LibraryItem c = item("c", "Same", "Someone Else", Ref{{}, {}, QList<CSLName>{nameless}});
    // Neither side has creators now, so the check passes even though the author texts name
    // different people.
    EXPECT_EQ(groupsOf({a, c}), (QList<QStringList>{{"a", "c"}}));

    // Literal names count as the family; an empty family does not fall back.
    CSLName literal;
    // The spaces around the name and its case must not matter for the match with the second
    // spelling.
    literal.literal = QStringLiteral("  World Health Organization ");
    CSLName emptyFamily;
    // The family is present but empty, and that is enough to keep the literal from being used.
    emptyFamily.family = QString();
    emptyFamily.literal = QStringLiteral("World Health Organization");
    const LibraryItem who = item("who", "Report", {}, Ref{{}, {}, QList<CSLName>{literal}});
    CSLName literal2;
    literal2.literal = QStringLiteral("WORLD HEALTH ORGANIZATION");
    const LibraryItem who2 = item("who2", "report", {}, Ref{{}, {}, QList<CSLName>{literal2}});
    // This item ends up without creators, because its CSL author gives no key and the text x is
    // ignored. It therefore fails against both others, which have one.
    const LibraryItem who3 = item("who3", "REPORT", "x", Ref{{}, {}, QList<CSLName>{emptyFamily}});
    EXPECT_EQ(groupsOf({who, who2, who3}), (QList<QStringList>{{"who", "who2"}}));

    // CSL names: family with given initial.
    const LibraryItem d = item("d", "Paper", {}, Ref{{}, {}, QList<CSLName>{family("Smith", "Jane")}});
    const LibraryItem e = item("e", "Paper", "J. Smith");
    const LibraryItem f = item("f", "Paper", {}, Ref{{}, {}, QList<CSLName>{family("Smith", "Kate")}});
    EXPECT_EQ(groupsOf({d, e, f}), (QList<QStringList>{{"d", "e"}}));
}

// The first three titles fold to uber modelle a study. The fourth has another where the rest have
// a, and a title must match in full, so it stays alone.
TEST(FindDuplicates, TitlesThatDifferOnlyInAccentsPunctuationCaseOrSpacing)
{
    EXPECT_EQ(groupsOf({item("a", QStringLiteral("\u00DCber-Modelle: A Study")),
                        item("b", QStringLiteral("uber modelle   a STUDY")), item("c", "Uber Modelle: A Study?"),
                        item("d", "Uber Modelle: Another Study")}),
              (QList<QStringList>{{"a", "b", "c"}}));
}

TEST(FindDuplicates, PunctuationTitlesGroupOnlyByDoi)
{
    const Ref doi{QStringLiteral("10.5/q"), {}, {}};
    // Both titles fold to an empty text, which is not used to link. If it were, all titles made up
    // of symbols would fall into one group.
    EXPECT_TRUE(groupsOf({item("a", "???"), item("b", "???")}).isEmpty());
    EXPECT_EQ(groupsOf({item("a", "???", {}, doi), item("b", "!!!", {}, doi)}), (QList<QStringList>{{"a", "b"}}));
}

TEST(FindDuplicates, GroupsJoinThroughAThirdItem)
{
    // A and B fail with each other (years two apart), each passes with C.
    const LibraryItem a = item("a", "Same", {}, Ref{{}, 2019, {}});
    const LibraryItem b = item("b", "Same", {}, Ref{{}, 2021, {}});
    const LibraryItem c = item("c", "Same", {}, Ref{{}, 2020, {}});
    EXPECT_EQ(groupsOf({a, b, c}), (QList<QStringList>{{"a", "b", "c"}}));
    // Shows that the group above depends on c: without it the two stay apart.
    EXPECT_TRUE(groupsOf({a, b}).isEmpty());

    // And across the two passes: linked by DOI to one, by title to another.
    const LibraryItem x = item("x", "First", {}, Ref{QStringLiteral("10.9/z"), {}, {}});
    const LibraryItem y = item("y", "Second", {}, Ref{QStringLiteral("10.9/Z"), {}, {}});
    const LibraryItem z = item("z", "second");
    EXPECT_EQ(groupsOf({x, y, z, item("lone", "Lone")}), (QList<QStringList>{{"x", "y", "z"}}));
}

TEST(FindDuplicates, GroupsHoldCopiesOfTheInput)
{
    LibraryItem a = item("a", "Same");
    // A member that none of the other tests set, used to see whether it comes through to the
    // result.
    a.extra = QStringLiteral("kept");
    // Calls the service directly, because groupsOf keeps only the names and would lose the member
    // being checked.
    const auto groups = DuplicateService::findDuplicates({a, item("b", "Same")});
    ASSERT_EQ(groups.size(), 1);
    // The order inside a group is not fixed, so the item is looked up by its id.
    const auto it = std::find_if(groups[0].begin(), groups[0].end(), [&](const LibraryItem &i) { return i.id == a.id; });
    ASSERT_NE(it, groups[0].end());
    EXPECT_EQ(it->extra, a.extra);
}

TEST(FindDuplicates, RepeatedIdsDoNotFail)
{
    // The id is drawn once, so the three entries in the list below are the same item and not three
    // items that look alike.
    const LibraryItem a = item("a", "Same");
    const auto groups = DuplicateService::findDuplicates({a, a, a});
    // One id: no group of two distinct items, and no crash.
    EXPECT_TRUE(groups.isEmpty());
}

} // namespace
