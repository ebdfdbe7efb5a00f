/*
 * Checks the CSL item model in four steps: the vocabularies, the written forms of a name, dates,
 * and reading and writing an item's fields and creators. The vocabulary tests write each table out
 * as rows, compare them with a golden file, then look each entry up again by its own text. kebab
 * derives the expected CSL names separately from the code under test, and nameOf builds the names
 * that both the name table and the item tests use. The order of the vocabularies is checked too,
 * so adding or moving an entry changes the golden files and may change the index bounds in the
 * loops.
 */
#include "library/model/CSLItem.h"
#include "support/Golden.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>

using namespace vesk;

namespace {

// "containerTitle" -> "container-title"; the CSL names of the multi-word
// cases are exactly the kebab-case of their raw values.
QString kebab(const QString &camel)
{
    // Each capital becomes a hyphen and its small letter: "numberOfPages" gives "number-of-pages".
    // Runs of capitals do not survive this, as "DOI" would give "-d-o-i".
    QString out;
    for (QChar c : camel)
        out += c.isUpper() ? QStringLiteral("-") + c.toLower() : QString(c);
    return out;
}

// Builds a name from pairs of part and text. A part that is not listed keeps its default, and an
// empty text is still assigned, which the emptyPartsAreUnset case needs. A key outside the six
// known ones is skipped without an error, so a misspelt key shows up as a missing part.
CSLName nameOf(std::initializer_list<std::pair<const char *, const char *>> parts)
{
    CSLName n;
    for (const auto &[k, v] : parts) {
        const QString key = QLatin1String(k);
        const QString value = QString::fromUtf8(v);
        if (key == QLatin1String("family")) n.family = value;
        else if (key == QLatin1String("given")) n.given = value;
        else if (key == QLatin1String("literal")) n.literal = value;
        else if (key == QLatin1String("dropping")) n.droppingParticle = value;
        else if (key == QLatin1String("nonDropping")) n.nonDroppingParticle = value;
        else if (key == QLatin1String("suffix")) n.suffix = value;
    }
    return n;
}

} // namespace

// --- vocabularies

TEST(CSLVocabulary, FieldKeysRoundTripAndUseKebabCaseNames)
{
    const auto &all = allCSLFieldKeys();
    QStringList rows;
    for (const CSLFieldKey key : all)
        rows << toRawValue(key) + u'\t' + cslName(key);
    test::expectGolden(QStringLiteral("library/model/golden/csl-field-keys.tsv"), test::lines(rows));
    QSet<QString> csl;
    for (qsizetype i = 0; i < all.size(); ++i) {
        const CSLFieldKey key = all[i];
        // A key's enum value is its index in the list, and allCases gives the same order, so the
        // enum and the table must be changed together.
        EXPECT_EQ(static_cast<qsizetype>(key), i);
        EXPECT_EQ(allCases<CSLFieldKey>()[i], key);
        EXPECT_EQ(fromRawValue<CSLFieldKey>(toRawValue(key)), key);
        EXPECT_EQ(cslFieldKeyByCSLName(cslName(key)), key);
        const bool differs = toRawValue(key) != cslName(key);
        // The keys whose raw value already is the CSL name fill indexes 0 to 24. A new key of that
        // sort belongs before the others and moves this bound up by one.
        EXPECT_EQ(differs, i >= 25) << toRawValue(key).toStdString();
        // The comparison with kebab is limited to keys that differ, because "DOI" keeps its
        // capitals in both forms.
        if (differs) {
            EXPECT_EQ(cslName(key), kebab(toRawValue(key)));
        }
        csl.insert(cslName(key));
    }
    // Two keys with one CSL name would make the lookup by that name ambiguous; the set would then
    // be smaller than the list.
    EXPECT_EQ(csl.size(), all.size()) << "no CSL name twice";
    EXPECT_EQ(cslName(CSLFieldKey::DOI), QStringLiteral("DOI"));
    EXPECT_EQ(cslName(CSLFieldKey::numberOfPages), QStringLiteral("number-of-pages"));
}

TEST(CSLVocabulary, CreatorRolesRoundTripAndUseKebabCaseNames)
{
    const auto &all = allCSLCreatorRoles();
    QStringList rows;
    for (const CSLCreatorRole role : all)
        rows << toRawValue(role) + u'\t' + cslName(role);
    test::expectGolden(QStringLiteral("library/model/golden/csl-creator-roles.tsv"), test::lines(rows));
    for (qsizetype i = 0; i < all.size(); ++i) {
        const CSLCreatorRole role = all[i];
        EXPECT_EQ(fromRawValue<CSLCreatorRole>(toRawValue(role)), role);
        EXPECT_EQ(cslCreatorRoleByCSLName(cslName(role)), role);
        const bool differs = toRawValue(role) != cslName(role);
        // Indexes 0 to 16 hold the roles whose raw value and CSL name agree; the multi-word roles
        // follow.
        EXPECT_EQ(differs, i >= 17) << toRawValue(role).toStdString();
        // Unlike the field keys, every role can go through kebab: a raw value without capitals
        // comes out unchanged.
        EXPECT_EQ(cslName(role), kebab(toRawValue(role)));
    }
}

TEST(CSLVocabulary, ItemTypesKeepTheirExactSpelling)
{
    const auto &all = allCSLItemTypes();
    QStringList rows;
    for (const CSLItemType t : all)
        rows << toRawValue(t) + u'\t' + displayName(t) + u'\t' + symbolName(t);
    test::expectGolden(QStringLiteral("library/model/golden/csl-item-types.tsv"), test::lines(rows));
    QSet<QString> labels;
    QStringList underscored;
    // Lower-case ASCII words joined by single hyphens; digits, capitals and doubled hyphens do not
    // match.
    static const QRegularExpression hyphenated(QStringLiteral("^[a-z]+(-[a-z]+)*$"));
    for (CSLItemType t : all) {
        EXPECT_EQ(fromRawValue<CSLItemType>(toRawValue(t)), t);
        labels.insert(displayName(t));
        // Types may share a symbol, so it need only be present, while labels must differ.
        EXPECT_FALSE(symbolName(t).isEmpty());
        if (toRawValue(t).contains(QLatin1Char('_'))) {
            underscored << toRawValue(t);
        } else {
            EXPECT_TRUE(hyphenated.match(toRawValue(t)).hasMatch()) << toRawValue(t).toStdString();
        }
    }
    EXPECT_EQ(labels.size(), all.size()) << "no label twice";
    // The list is compared in vocabulary order, so another type spelt with an underscore fails
    // here until it is added at its place.
    EXPECT_EQ(underscored, (QStringList{QStringLiteral("motion_picture"), QStringLiteral("personal_communication"),
                                        QStringLiteral("legal_case")}));
    // A label need not resemble its raw value, so it cannot be derived from it.
    EXPECT_EQ(displayName(CSLItemType::article), QStringLiteral("Preprint"));
    EXPECT_EQ(symbolName(CSLItemType::motionPicture), QStringLiteral("film"));
    EXPECT_EQ(displayName(CSLItemType::personalCommunication), QStringLiteral("Letter / Email"));
}

// One text tried against three lookups. The expectations are separate because a text may be known
// to one lookup and unknown to the others, as "containerTitle" is a raw value but no CSL name.
struct RawLookupCase
{
    // Becomes part of the test's name, so it must be unique in its table and hold only ASCII
    // letters, digits and underscores.
    const char *name;
    const char *text;
    bool asFieldKey;
    bool asFieldCSLName;
    bool asItemType;
};

class CSLRawLookup : public ::testing::TestWithParam<RawLookupCase> {};

TEST_P(CSLRawLookup, MatchesExactlyAndCaseSensitively)
{
    const auto &c = GetParam();
    const QString text = QString::fromUtf8(c.text);
    // Only whether something is found is compared here; that the right entry is found is left to
    // the round trips above.
    EXPECT_EQ(fromRawValue<CSLFieldKey>(text).has_value(), c.asFieldKey);
    EXPECT_EQ(cslFieldKeyByCSLName(text).has_value(), c.asFieldCSLName);
    EXPECT_EQ(fromRawValue<CSLItemType>(text).has_value(), c.asItemType);
}

// The near misses show that lookups neither fold case nor swap hyphens and underscores: "doi" is
// not "DOI", and "motion-picture" is not "motion_picture".
INSTANTIATE_TEST_SUITE_P(
    Texts, CSLRawLookup,
    ::testing::Values(RawLookupCase{"rawContainerTitle", "containerTitle", true, false, false},
                      RawLookupCase{"cslContainerTitle", "container-title", false, true, false},
                      RawLookupCase{"capitalisedTitle", "Title", false, false, false},
                      RawLookupCase{"lowerDoi", "doi", false, false, false},
                      RawLookupCase{"motionPictureHyphen", "motion-picture", false, false, false},
                      RawLookupCase{"motionPictureUnderscore", "motion_picture", false, false, true},
                      RawLookupCase{"empty", "", false, false, false}),
    [](const auto &info) { return std::string(info.param.name); });

// --- names

struct NameFormCase
{
    const char *name;
    CSLName value;
    // Family name first, then initials and suffix. The non-dropping particle stays before the
    // family name, while the dropping one is left out: "Lune, A." for Ada de Lune.
    const char *citation;
    // Given name first, with either particle before the family name and the suffix after a comma.
    const char *full;
};

class CSLNameForms : public ::testing::TestWithParam<NameFormCase> {};

TEST_P(CSLNameForms, CitationAndFullName)
{
    const auto &c = GetParam();
    EXPECT_EQ(c.value.citationName(), QString::fromUtf8(c.citation));
    EXPECT_EQ(c.value.fullName(), QString::fromUtf8(c.full));
}

// A literal that is not empty replaces all other parts, while an empty one is passed over. In the
// accent case the hex escape ends at the "m"; a letter from a to f right after it would be read as
// part of the escape, so such a text needs a split literal.
INSTANTIATE_TEST_SUITE_P(
    Names, CSLNameForms,
    ::testing::Values(
        NameFormCase{"particleAndSuffix", nameOf({{"nonDropping", "van"}, {"family", "Dam"}, {"given", "Ada"}, {"suffix", "Jr."}}),
                     "van Dam, A., Jr.", "Ada van Dam, Jr."},
        NameFormCase{"plain", nameOf({{"family", "Roe"}, {"given", "Ann"}}), "Roe, A.", "Ann Roe"},
        NameFormCase{"droppingParticle", nameOf({{"given", "Ada"}, {"dropping", "de"}, {"family", "Lune"}}), "Lune, A.",
                     "Ada de Lune"},
        NameFormCase{"literalOnly", nameOf({{"literal", "Ministry of Rivers"}}), "Ministry of Rivers", "Ministry of Rivers"},
        NameFormCase{"literalWins", nameOf({{"literal", "Quiet Rivers Institute"}, {"family", "X"}}), "Quiet Rivers Institute",
                     "Quiet Rivers Institute"},
        NameFormCase{"givenOnly", nameOf({{"given", "Ada"}}), "A.", "Ada"},
        NameFormCase{"emptyPartsAreUnset", nameOf({{"family", "Roe"}, {"given", ""}, {"literal", ""}}), "Roe", "Roe"},
        // One user-perceived character: a decomposed accent stays with its letter.
        NameFormCase{"combiningAccentInitial", nameOf({{"family", "Roe"}, {"given", "E\xCC\x81mile"}}), "Roe, E\xCC\x81.",
                     "E\xCC\x81mile Roe"},
        NameFormCase{"nothing", CSLName{}, "", ""}),
    [](const auto &info) { return std::string(info.param.name); });

// --- dates

TEST(CSLDateTest, FromPartsAndYear)
{
    // The outer list holds dates, the inner one year, month and day. Parts not given are left out
    // rather than filled with zeros.
    EXPECT_EQ(CSLDate::fromParts(2020).dateParts, (QList<QList<qint64>>{{2020}}));
    EXPECT_EQ(CSLDate::fromParts(2020).year(), 2020);
    EXPECT_FALSE(CSLDate::fromParts(2020).raw.has_value());
    EXPECT_EQ(CSLDate::fromParts(2021, 3, 15).dateParts, (QList<QList<qint64>>{{2021, 3, 15}}));
    // A day without a month lands in the second place.
    EXPECT_EQ(CSLDate::fromParts(2021, std::nullopt, 15).dateParts, (QList<QList<qint64>>{{2021, 15}}));

    CSLDate rawOnly;
    // The raw text is not parsed, even when it is a plain year.
    rawOnly.raw = QStringLiteral("2019");
    EXPECT_FALSE(rawOnly.year().has_value());
    CSLDate emptyFirst;
    // The year comes from the first inner list alone; an empty one is not skipped in favour of the
    // 2020 after it.
    emptyFirst.dateParts = QList<QList<qint64>>{{}, {2020}};
    EXPECT_FALSE(emptyFirst.year().has_value());
    CSLDate none;
    // A list without any date must be handled as well, so the first entry cannot be read
    // unchecked.
    none.dateParts = QList<QList<qint64>>{};
    EXPECT_FALSE(none.year().has_value());
}

// --- item access

TEST(CSLItemTest, NewItemIsEmpty)
{
    // The type is kept as plain text: "musical_score" is not among the vocabulary's underscored
    // types, yet it is stored as given.
    const CSLItem item(QStringLiteral("musical_score"));
    EXPECT_EQ(item.type, QStringLiteral("musical_score"));
    EXPECT_TRUE(item.fields.empty());
    EXPECT_TRUE(item.creators.empty());
    EXPECT_FALSE(item.issued || item.accessed || item.submitted || item.originalDate || item.eventDate);
    const CSLItem copy = item;
    EXPECT_EQ(copy, item);
}

TEST(CSLItemTest, SettersKeepTablesFreeOfEmptyEntries)
{
    CSLItem item(QStringLiteral("book"));
    item.setField(QStringLiteral("On Quiet Rivers"), CSLFieldKey::title);
    EXPECT_EQ(item.title(), QStringLiteral("On Quiet Rivers"));
    item.setField(QStringLiteral("  "), CSLFieldKey::note); // spaces are stored
    EXPECT_EQ(item.note(), QStringLiteral("  "));
    // A null string removes the entry just as std::nullopt does below, so that an item whose
    // fields were all cleared has an empty table again.
    item.setField(QString(), CSLFieldKey::title);
    EXPECT_FALSE(item.title().has_value());
    item.setField(std::nullopt, CSLFieldKey::note);
    EXPECT_TRUE(item.fields.empty());

    item.setCreators(QList<CSLName>{nameOf({{"family", "Roe"}})}, CSLCreatorRole::author);
    ASSERT_TRUE(item.authors().has_value());
    EXPECT_EQ(item.authors()->size(), 1);
    // An empty list removes the role instead of storing it with no names, so authors() gives no
    // value rather than an empty list.
    item.setCreators(QList<CSLName>{}, CSLCreatorRole::author);
    EXPECT_FALSE(item.authors().has_value());
    EXPECT_TRUE(item.creators.empty());
}

TEST(CSLItemTest, ByNameAccessKnowsOnlyCSLNames)
{
    CSLItem item(QStringLiteral("chapter"));
    item.setFieldNamed(QStringLiteral("Book"), QStringLiteral("container-title"));
    EXPECT_EQ(item.containerTitle(), QStringLiteral("Book"));
    EXPECT_EQ(item.fieldNamed(QStringLiteral("container-title")), QStringLiteral("Book"));
    EXPECT_FALSE(item.fieldNamed(QStringLiteral("containerTitle")).has_value());

    // An unknown name is ignored without an error, and case counts: "Title" does not reach the
    // title field.
    item.setFieldNamed(QStringLiteral("T"), QStringLiteral("Title"));
    EXPECT_FALSE(item.title().has_value());
    // Had the raw value been accepted, "T" would have replaced "Book".
    item.setFieldNamed(QStringLiteral("T"), QStringLiteral("containerTitle"));
    EXPECT_EQ(item.containerTitle(), QStringLiteral("Book"));

    item.setCreatorsNamed(QList<CSLName>{nameOf({{"family", "Ed"}})}, QStringLiteral("collection-editor"));
    EXPECT_TRUE(item.names(CSLCreatorRole::collectionEditor).has_value());
    item.setCreatorsNamed(QList<CSLName>{nameOf({{"family", "Ed"}})}, QStringLiteral("collectionEditor"));
    // Still the one entry from "collection-editor"; the raw spelling added no second role.
    EXPECT_EQ(item.creators.size(), 1u);
}
