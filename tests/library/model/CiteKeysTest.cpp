/*
 * Checks how an item gets its cite key, from single texts up to the stored row. Name, title words
 * and year are first reduced and joined into a base; a base that is taken then gets a letter
 * suffix, and the first free candidate is written to the item. The pure steps run from tables of
 * examples, while the database tests put rows in with plain SQL, so that keys can be set
 * beforehand without the code under test. Each database test starts from the state its own inserts
 * make, and the order of its assign calls decides who gets which suffix.
 */
#include "library/model/CiteKeys.h"

#include "citations/CatalogFixture.h"

#include "library/model/CSLItemJson.h"
#include "library/support/PersonNames.h"
#include "platform/db/DatabaseQueue.h"
#include "support/Golden.h"

#include <gtest/gtest.h>


#include <functional>
#include <memory>

using namespace vesk;

// --- pure pieces

struct TextCase
{
    // Part of the test's name: unique within its table, and made of ASCII letters, digits and
    // underscores only.
    const char *name;
    const char *input;
    const char *expected;
};

class NormalizeCiteKeyName : public ::testing::TestWithParam<TextCase> {};

TEST_P(NormalizeCiteKeyName, Examples)
{
    EXPECT_EQ(normalizeCiteKeyName(QString::fromUtf8(GetParam().input)), QString::fromUtf8(GetParam().expected));
}

// The name is split at spaces, particles are dropped, and the rest is transliterated, lower-cased
// and joined without its punctuation. A line break does not split, so "de\nla" is one word that
// matches no particle and stays as "dela". A name of nothing but particles gives an empty text,
// which callers must expect.
INSTANTIATE_TEST_SUITE_P(
    Names, NormalizeCiteKeyName,
    ::testing::Values(TextCase{"particlesDropped", "van der Berg", "berg"}, TextCase{"umlaut", "Müller", "muller"},
                      TextCase{"cyrillic", "Иванов", "ivanov"}, TextCase{"greek", "Παπαδόπουλος", "papadopoulos"},
                      TextCase{"han", "山田", "shantian"}, TextCase{"institution", "Quiet Rivers Institute", "quietriversinstitute"},
                      TextCase{"apostropheAndHyphen", "O'Neil-Smith", "oneilsmith"},
                      TextCase{"lineBreakDoesNotSplitParticles", "de\nla Cruz", "delacruz"},
                      TextCase{"onlyParticles", "van de", ""}, TextCase{"empty", "", ""}),
    [](const auto &info) { return std::string(info.param.name); });

class CiteKeyTitleWords : public ::testing::TestWithParam<TextCase> {};

TEST_P(CiteKeyTitleWords, Examples)
{
    EXPECT_EQ(citeKeyTitleWords(QString::fromUtf8(GetParam().input)), QString::fromUtf8(GetParam().expected));
}

// Words are split at spaces and punctuation, stop words go, and the first three left are
// capitalised and joined. "Self-organised river-beds" has four words, so "Beds" is left off. The
// stop words are not those of every language: "die" and the Cyrillic "и" both count as words and
// use up one of the three places.
INSTANTIATE_TEST_SUITE_P(
    Titles, CiteKeyTitleWords,
    ::testing::Values(TextCase{"stopWordsAndPunctuation", "The Structure of Quiet Rivers: A Survey", "StructureQuietRivers"},
                      TextCase{"onlyStopWords", "The And Of", ""},
                      TextCase{"caseFolded", "DEEP learning FOR rivers", "DeepLearningRivers"},
                      TextCase{"accentsStrippedNotAscii", "Über die Flüsse", "UberDieFlusse"},
                      TextCase{"cyrillicTransliterated", "Реки и озёра", "RekiIOzera"},
                      TextCase{"splitAtPunctuation", "Self-organised river-beds", "SelfOrganisedRiver"},
                      TextCase{"digitsKept", "2020 vision", "2020Vision"}),
    [](const auto &info) { return std::string(info.param.name); });

// The two word tables, one word a line in sorted order, against their golden
// files; every entry is one lower-case word, as keys are compared lower-cased.
TEST(CiteKeyTables, StopWordsAndParticles)
{
    // The tables are sets without a fixed order, so they are sorted before the comparison.
    test::expectGolden(QStringLiteral("library/model/golden/cite-key-stop-words.txt"), test::sortedLines(citeKeyStopWords()));
    test::expectGolden(QStringLiteral("library/model/golden/cite-key-name-particles.txt"),
                       test::sortedLines(citeKeyNameParticles()));
    for (const QSet<QString> *table : {&citeKeyStopWords(), &citeKeyNameParticles()})
        for (const QString &word : *table) {
            // Words are lower-cased and split before they are looked up, so an entry with a
            // capital or a space could never match.
            EXPECT_FALSE(word.isEmpty());
            EXPECT_EQ(word, word.toLower()) << word.toStdString();
            EXPECT_FALSE(word.contains(QLatin1Char(' '))) << word.toStdString();
        }
    for (const char *w : {"a", "toward", "whom", "being", "its"})
        EXPECT_TRUE(citeKeyStopWords().contains(QLatin1String(w))) << w;
    for (const char *w : {"von", "della", "het", "av"})
        EXPECT_TRUE(citeKeyNameParticles().contains(QLatin1String(w))) << w;
    EXPECT_FALSE(citeKeyStopWords().contains(QStringLiteral("The"))); // compared lower-cased
}

TEST(CiteKeyPieces, AsciiAlphanumerics)
{
    // Here characters outside ASCII are dropped, not transliterated, and case is kept. The last
    // character is a digit in Unicode but not in ASCII, so a general digit test would wrongly let
    // it through.
    EXPECT_EQ(asciiAlphanumerics(QStringLiteral("a-B_9 ü٣")), QStringLiteral("aB9"));
}

struct BaseCase
{
    const char *name;
    // Parsed as a whole CSL record, so these cases also depend on the JSON decoder; it accepts a
    // record without a type, even "{}".
    const char *json;
    const char *expected;
};

class CiteKeyBaseFromItem : public ::testing::TestWithParam<BaseCase> {};

TEST_P(CiteKeyBaseFromItem, Examples)
{
    const auto item = cslItemFromJsonText(QByteArray(GetParam().json));
    // Stops the case here, as the next line dereferences the item.
    ASSERT_TRUE(item);
    EXPECT_EQ(citeKeyBase(*item), QString::fromUtf8(GetParam().expected));
}

// The base is the first author's name, up to three title words and the year, and a missing part is
// simply left out. Without an author the title begins in lower case: "quietRivers2021". A separate
// non-dropping particle is kept ("vandam"), but particles inside the family name are not ("berg").
// With "Kensington" the two long names would reach 38 and 34 characters, past the limit, so the
// whole word goes. A short title is passed over at six words, yet one of stop words alone still
// replaces the title and leaves just "roe". Editors never stand in for authors.
INSTANTIATE_TEST_SUITE_P(
    Items, CiteKeyBaseFromItem,
    ::testing::Values(
        BaseCase{"authorTitleYear",
                 R"({"author":[{"family":"Roe","given":"Ann"}],"title":"The Structure of Quiet Rivers: A Survey","issued":{"date-parts":[[2021]]}})",
                 "roeStructureQuietRivers2021"},
        BaseCase{"noAuthor", R"({"title":"On Quiet Rivers","issued":{"date-parts":[[2021]]}})", "quietRivers2021"},
        BaseCase{"yearOnly", R"({"issued":{"date-parts":[[2021]]}})", "2021"},
        BaseCase{"nothing", R"({})", ""},
        BaseCase{"negativeYear", R"({"author":[{"family":"Caesar"}],"issued":{"date-parts":[[-44]]}})", "caesar-44"},
        BaseCase{"nonDroppingParticleKept", R"({"author":[{"family":"Dam","non-dropping-particle":"van"}]})", "vandam"},
        BaseCase{"particlesInFamilyDropped", R"({"author":[{"family":"van der Berg"}]})", "berg"},
        // An organisation gives its first word, as a person the family name.
        BaseCase{"literalAuthor", R"({"author":[{"literal":"Quiet Rivers Institute"}],"issued":{"date-parts":[[2020]]}})",
                 "quiet2020"},
        BaseCase{"literalFirstWord",
                 R"({"author":[{"literal":"World Health Organization"}],"title":"Global Report","issued":{"date-parts":[[2020]]}})",
                 "worldGlobalReport2020"},
        BaseCase{"literalSkipsStopWords", R"({"author":[{"literal":"The LaTeX3 Project Team"}],"title":"Expl3"})",
                 "latex3Expl3"},
        BaseCase{"literalPersonWithAffiliation",
                 R"({"author":[{"literal":"Robert Marík Dpt. of Mathematics Mendel University"}],"title":"Conjugacy Criteria for Half-Linear Equations"})",
                 "robertConjugacyCriteriaHalf"},
        BaseCase{"literalCopyrightLine",
                 R"({"author":[{"literal":"Copyright 1992 by Leslie Lamport"}],"title":"Standard Document Classes"})",
                 "copyrightStandardDocumentClasses"},
        // Long names are cut at a word, never inside one.
        BaseCase{"longFamilyCutAtAWord", R"({"author":[{"family":"Montgomery Fitzwilliam Ashbury Kensington"}]})",
                 "montgomeryfitzwilliamashbury"},
        BaseCase{"longParticleNameCutAtAWord",
                 R"({"author":[{"family":"Fitzwilliam Ashbury Kensington","non-dropping-particle":"van der"}]})",
                 "vanderfitzwilliamashbury"},
        BaseCase{"oneWordLongerThanTheLimit", R"({"author":[{"family":"Xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"}]})",
                 "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"},
        BaseCase{"emptyFamilyWinsOverLiteral", R"({"author":[{"family":"","literal":"Org"}],"title":"Rivers"})", "rivers"},
        BaseCase{"onlyEditors", R"({"editor":[{"family":"Roe"}],"title":"Rivers"})", "rivers"},
        BaseCase{"shortTitleUsed", R"({"author":[{"family":"Roe"}],"title":"A Long Title About Rivers","short-title":"Rivers"})",
                 "roeRivers"},
        BaseCase{"longShortTitleIgnored",
                 R"({"author":[{"family":"Roe"}],"title":"Quiet Rivers","short-title":"one two three four five six"})",
                 "roeQuietRivers"},
        BaseCase{"stopWordShortTitleStillWins", R"({"author":[{"family":"Roe"}],"title":"Quiet Rivers","short-title":"The Of"})",
                 "roe"},
        BaseCase{"stopWordTitle", R"({"author":[{"family":"Roe"}],"title":"The And Of","issued":{"date-parts":[[1999]]}})",
                 "roe1999"}),
    [](const auto &info) { return std::string(info.param.name); });

// This form starts from an item's plain author and title texts, so the author text must first be
// split into persons.
TEST(CiteKeyBaseFromTexts, UsesTheFirstPersonsFamilyName)
{
    // A comma followed by an initial belongs to one person, with the family name first.
    EXPECT_EQ(citeKeyBase(QStringLiteral("Roe, A."), QStringLiteral("Quiet Rivers"), 2021), QStringLiteral("roeQuietRivers2021"));
    // Here the commas part whole names, so the first person's last word is the family name; no
    // year adds nothing at the end.
    EXPECT_EQ(citeKeyBase(QStringLiteral("Lidia Rio, Christian Gogolin, Marcus Huber"),
                          QStringLiteral("A Template Demonstrating Quantum"), std::nullopt),
              QStringLiteral("rioTemplateDemonstratingQuantum"))
        << "never the whole list run together";
    EXPECT_EQ(citeKeyBase(QString(), QStringLiteral("Markdown Notes on Rivers"), std::nullopt), QStringLiteral("markdownNotesRivers"));
    EXPECT_EQ(citeKeyBase(QStringLiteral("Copyright 1992 by Leslie Lamport"), QStringLiteral("Standard Document Classes"),
                          std::nullopt),
              QStringLiteral("copyrightStandardDocumentClasses"))
        << "a name not read as a person gives its first word";
    // With nothing to build from, the base is empty, which is not an error.
    EXPECT_EQ(citeKeyBase(QString(), QString(), std::nullopt), QString());
}

// --- database operations

namespace {

// Writes and reads rows directly, apart from assign, which runs the code under test. Its addItem
// takes an id chosen by the test and hides the inherited one of the same name.
class CiteKeyDatabase : public vesk::test::CatalogFixture
{
protected:
    // Without a key the column is NULL, which is what lets assignCiteKeyIfMissing fill it; an item
    // in the bin differs just in having deleted_at set. Both stamps start at kOldStamp, so that a
    // later change of the row can be seen.
    void addItem(const QString &id, const QString &title = {}, const QString &author = {},
                 const std::optional<QString> &key = std::nullopt, bool inBin = false)
    {
        queue().write([&](db::Database &d) {
            d.execute(QStringLiteral("INSERT INTO items (id, user_id, storage_key, title, author, cite_key, deleted_at, "
                                     "created_at, updated_at) VALUES (?, 'local', ?, ?, ?, ?, ?, ?, ?)"),
                      {id, CatalogDatabase::generateStorageKey(), title, author, key ? QVariant(*key) : QVariant(),
                       inBin ? QVariant(kOldStamp) : QVariant(), kOldStamp, kOldStamp});
        });
    }

    // The JSON is stored as given and need not be valid. The year has its own column, so it can be
    // there even when the JSON cannot be decoded.
    void addCitation(const QString &id, const QString &json, std::optional<qint64> year = std::nullopt)
    {
        queue().write([&](db::Database &d) {
            d.execute(QStringLiteral("INSERT INTO citations (item_id, csl_json, year, created_at, updated_at) "
                                     "VALUES (?, ?, ?, ?, ?)"),
                      {id, json, year ? QVariant(*year) : QVariant(), kOldStamp, kOldStamp});
        });
    }

    // The id must have a row, since the result of fetchOne is dereferenced unchecked. No value
    // means that the item exists but has no key.
    std::optional<QString> keyOf(const QString &id)
    {
        return queue().read([&](db::Database &d) {
            return d.fetchOne(QStringLiteral("SELECT cite_key FROM items WHERE id = ?"), {id})->optText(QStringLiteral("cite_key"));
        });
    }

    void assign(const QString &id)
    {
        // The search for a free key and its storing run inside one write call.
        queue().write([&](db::Database &d) { assignCiteKeyIfMissing(d, id); });
    }
};

// Its base is "roeStructureQuietRivers2021": "of" is a stop word, and the other three words fill
// the title part.
const QString kRivers = QStringLiteral(
    R"({"type":"book","author":[{"family":"Roe"}],"title":"Structure of Quiet Rivers","issued":{"date-parts":[[2021]]}})");

} // namespace

TEST_F(CiteKeyDatabase, SameBaseGetsLetterSuffixes)
{
    for (const char *id : {"A", "B", "C"}) {
        addItem(QLatin1String(id));
        addCitation(QLatin1String(id), kRivers);
        // Assigned inside the loop, so each item meets the keys of those before it: A takes
        // candidate 0, the bare base, B candidate 1 with "a", and C candidate 2 with "b".
        assign(QLatin1String(id));
    }
    EXPECT_EQ(keyOf(QStringLiteral("A")), QStringLiteral("roeStructureQuietRivers2021"));
    EXPECT_EQ(keyOf(QStringLiteral("B")), QStringLiteral("roeStructureQuietRivers2021a"));
    EXPECT_EQ(keyOf(QStringLiteral("C")), QStringLiteral("roeStructureQuietRivers2021b"));
    // Giving a key counts as a change of the item, so its time stamp must move on.
    EXPECT_NE(itemRow(QStringLiteral("C")).text(QStringLiteral("updated_at")), kOldStamp);
}

TEST_F(CiteKeyDatabase, ExistingKeyIsNeverReplaced)
{
    addItem(QStringLiteral("A"), QStringLiteral("T"), QString(), QStringLiteral("mine"));
    addCitation(QStringLiteral("A"), kRivers);
    assign(QStringLiteral("A"));
    EXPECT_EQ(keyOf(QStringLiteral("A")), QStringLiteral("mine"));
    assign(QStringLiteral("missing")); // no row: nothing happens, no error
}

TEST_F(CiteKeyDatabase, SourcesOfTheBase)
{
    // No citations row: the item's own author and title, no year.
    addItem(QStringLiteral("A"), QStringLiteral("Markdown Notes on Rivers"));
    // A row that does not decode: the item's texts and the row's year.
    addItem(QStringLiteral("B"), QStringLiteral("Quiet Rivers"), QStringLiteral("Poe"));
    // This text is not valid JSON, so the year can come from the column alone: "poe",
    // "QuietRivers" and 2001.
    addCitation(QStringLiteral("B"), QStringLiteral("[not an object]"), 2001);
    // A row that decodes to nothing usable: no key, even though the item has a title.
    addItem(QStringLiteral("C"), QStringLiteral("Has A Title"));
    // Once a record decodes, it is the sole source; the item's own title is not mixed in.
    addCitation(QStringLiteral("C"), QStringLiteral(R"({"type":"book"})"));
    for (const char *id : {"A", "B", "C"})
        assign(QLatin1String(id));
    EXPECT_EQ(keyOf(QStringLiteral("A")), QStringLiteral("markdownNotesRivers"));
    EXPECT_EQ(keyOf(QStringLiteral("B")), QStringLiteral("poeQuietRivers2001"));
    // An empty base leaves the key NULL. Candidates must not be tried for it, or the item would
    // end up with a bare suffix as its key.
    EXPECT_EQ(keyOf(QStringLiteral("C")), std::nullopt);
}

TEST_F(CiteKeyDatabase, ManyItemsWithOneBaseEachGetAKey)
{
    // The base and all one-letter keys taken: the next item goes on to two
    // letters rather than staying without a key.
    addItem(QStringLiteral("base"), {}, {}, QStringLiteral("roe"));
    // Starts at 1 because candidate 0 is the bare "roe", which the item above already holds; 1 to
    // 26 are "roea" to "roez".
    for (int i = 1; i <= 26; ++i)
        addItem(QStringLiteral("k%1").arg(i), {}, {}, citeKeyCandidate(QStringLiteral("roe"), i));
    addItem(QStringLiteral("new"), QString(), QStringLiteral("Roe"));
    assign(QStringLiteral("new"));
    // Candidate 27, the first with two letters.
    EXPECT_EQ(keyOf(QStringLiteral("new")), QStringLiteral("roeaa"));

    addItem(QStringLiteral("next"), QString(), QStringLiteral("Roe"));
    assign(QStringLiteral("next"));
    EXPECT_EQ(keyOf(QStringLiteral("next")), QStringLiteral("roeab"));
}

TEST_F(CiteKeyDatabase, WhenEveryCandidateIsTakenTheLastHitsTheIndex)
{
    // One write call for all rows instead of one for each, as addItem would need. They cover the
    // bare base, 26 one-letter and 676 two-letter suffixes.
    queue().write([](db::Database &d) {
        for (int i = 0; i < kCiteKeyCandidateCount; ++i)
            d.execute(QStringLiteral("INSERT INTO items (id, user_id, storage_key, title, author, cite_key, "
                                     "created_at, updated_at) VALUES (?, 'local', ?, '', '', ?, ?, ?)"),
                      {QStringLiteral("k%1").arg(i), CatalogDatabase::generateStorageKey(),
                       citeKeyCandidate(QStringLiteral("roe"), i), kOldStamp, kOldStamp});
    });
    addItem(QStringLiteral("new"), QString(), QStringLiteral("Roe"));
    // The last candidate is taken without a lookup, so the unique index is what refuses it. The
    // error reaches the caller, and the item stays without a key.
    EXPECT_THROW(assign(QStringLiteral("new")), db::DatabaseError);
    EXPECT_EQ(keyOf(QStringLiteral("new")), std::nullopt);

    // With "zz" free, the item takes it without its being looked up.
    queue().write([](db::Database &d) {
        // Frees the last candidate alone; all those before it stay taken, so the search has to run
        // to its end.
        d.execute(QStringLiteral("DELETE FROM items WHERE cite_key = 'roezz'"));
    });
    assign(QStringLiteral("new"));
    EXPECT_EQ(keyOf(QStringLiteral("new")), QStringLiteral("roezz"));
}

TEST(CiteKeyPieces, CandidatesAndTheKeysTheyMake)
{
    const QString base = QStringLiteral("roe2021");
    // Index 0 is the base itself, 1 to 26 add one letter, and from 27 on there are two. The step
    // from 26 to 27 is where a plain base-26 count would go wrong, as there is no letter that
    // stands for zero.
    EXPECT_EQ(citeKeyCandidate(base, 0), base);
    EXPECT_EQ(citeKeyCandidate(base, 1), QStringLiteral("roe2021a"));
    EXPECT_EQ(citeKeyCandidate(base, 26), QStringLiteral("roe2021z"));
    EXPECT_EQ(citeKeyCandidate(base, 27), QStringLiteral("roe2021aa"));
    EXPECT_EQ(citeKeyCandidate(base, 28), QStringLiteral("roe2021ab"));
    EXPECT_EQ(citeKeyCandidate(base, kCiteKeyCandidateCount - 1), QStringLiteral("roe2021zz"));
    // isCiteKeyOf must accept whatever citeKeyCandidate makes, so both have to change together.
    // The assertion ends the test at the first mismatch instead of reporting hundreds.
    for (int i = 0; i < kCiteKeyCandidateCount; ++i)
        ASSERT_TRUE(isCiteKeyOf(citeKeyCandidate(base, i), base)) << i;
    // Refused in turn: three letters, a capital, a digit as suffix, a shortened base, and a base
    // that does not stand at the start.
    for (const char *other : {"roe2021aaa", "roe2021A", "roe20211", "roe202", "xroe2021a"})
        EXPECT_FALSE(isCiteKeyOf(QLatin1String(other), base)) << other;
}

TEST_F(CiteKeyDatabase, SetCiteKeyRejectsKeysOfOtherItemsOnly)
{
    addItem(QStringLiteral("A"), {}, {}, QStringLiteral("roe2021"));
    // An item in the bin still holds its key, so it blocks others just as one outside the bin
    // does.
    addItem(QStringLiteral("Binned"), {}, {}, QStringLiteral("binned"), true);
    addItem(QStringLiteral("B"));

    // Setting the key an item already has must not count as a duplicate of itself.
    queue().write([](db::Database &d) { setCiteKey(d, QStringLiteral("roe2021"), QStringLiteral("A")); });
    EXPECT_EQ(keyOf(QStringLiteral("A")), QStringLiteral("roe2021"));

    for (const char *taken : {"roe2021", "binned"}) {
        // Caught by hand rather than with EXPECT_THROW, because the kind and the message are read
        // as well.
        try {
            queue().write([&](db::Database &d) { setCiteKey(d, QLatin1String(taken), QStringLiteral("B")); });
            // Reached only when setCiteKey did not throw.
            ADD_FAILURE() << "no error for " << taken;
        } catch (const CiteKeyError &e) {
            EXPECT_EQ(e.kind(), CiteKeyError::Kind::duplicateKey);
            EXPECT_EQ(e.userMessage(), QStringLiteral("Cite key '%1' is already in use.").arg(QLatin1String(taken)));
        }
    }
    EXPECT_EQ(keyOf(QStringLiteral("B")), std::nullopt);
    // A key set by hand is stored as it is: the spaces are neither trimmed nor removed, unlike in
    // a key made from names and titles.
    queue().write([](db::Database &d) { setCiteKey(d, QStringLiteral(" spaced key "), QStringLiteral("B")); });
    EXPECT_EQ(keyOf(QStringLiteral("B")), QStringLiteral(" spaced key "));
}

// A key the rule made while an organisation's whole name was cut after its
// first characters is still a generated key, so the item's first record
// makes it again; a typed key is not.
TEST(CiteKeyBaseFromTexts, KeysCutInsideAnOrganisationsNameAreKnownAsGenerated)
{
    const QString author = QStringLiteral("The LaTeX3 Project Team of Experimental Programmers");
    const QString title = QStringLiteral("The expl3 Package");
    // These two hold the precondition of the test: the text must be read as one name in literal
    // form. Read as a person or as several names, it would take another path, and the checks below
    // would prove nothing about organisations.
    ASSERT_EQ(splitPersonNames(author).size(), 1);
    ASSERT_FALSE(splitPersonNames(author).front().literal.isEmpty());
    // "The" is skipped as a stop word, so "latex3" is the first word, followed by the title words
    // without their own "The".
    EXPECT_EQ(citeKeyBase(author, title, std::nullopt), QStringLiteral("latex3Expl3Package"));
    EXPECT_TRUE(isGeneratedFromTexts(QStringLiteral("latex3Expl3Package"), author, title));
    // The name part is the whole name run together and cut at 32 characters, which falls inside
    // "Experimental". The present rule no longer yields this key, so it has to be recognised
    // separately.
    EXPECT_TRUE(isGeneratedFromTexts(QStringLiteral("thelatex3projectteamofexperimentExpl3Package"), author, title));
    // A letter suffix does not hide a generated key; it is matched against the base without it.
    EXPECT_TRUE(isGeneratedFromTexts(QStringLiteral("thelatex3projectteamofexperimentExpl3Packagea"), author, title));
    // Sharing a title word with the generated key is not enough.
    EXPECT_FALSE(isGeneratedFromTexts(QStringLiteral("myExpl3Notes"), author, title));
}
