/*
 * Checks how Zotero item types, fields, creators and date texts are turned into CSL data, without
 * building a library or running an import. Rows are made by small helpers and passed straight to
 * buildCSLItem() or parseZoteroDate(). The complete lookup tables are held against golden files,
 * so adding or changing a pair means updating those files as well. The remaining tests cover what
 * the tables cannot show: precedence, ordering, fallbacks and partial dates.
 */
#include "import/zotero/ZoteroCSLMapping.h"
#include "support/Golden.h"

#include <gtest/gtest.h>

namespace zotero_mapping_test {

using namespace vesk;
using namespace vesk::zotero;

// The three helpers here all put 1 in the first position, so an item, its fields and its creators
// carry the same number.
ZoteroItem itemOfType(const QString &type)
{
    return ZoteroItem{1, QStringLiteral("KEY"), type};
}

ZoteroField field(const QString &name, const QString &value)
{
    return ZoteroField{1, name, value};
}

// The last argument decides a creator's place in the result; the position in the list passed to
// buildCSLItem() does not.
ZoteroCreator creator(const QString &type, const QString &first, const QString &last, qint64 order)
{
    return ZoteroCreator{1, type, first, last, order};
}

// The tables are sorted before the comparison, so the golden files do not depend on iteration
// order. The loops after it catch a misspelt CSL name, which a golden file would accept once it
// had been recorded.
TEST(ZoteroMapping, TablesHoldEveryPair)
{
    test::expectGolden(QStringLiteral("zotero/golden/item-types.tsv"), test::sortedTable(zoteroItemTypeToCSL()));
    test::expectGolden(QStringLiteral("zotero/golden/fields.tsv"), test::sortedTable(zoteroFieldToCSL()));
    test::expectGolden(QStringLiteral("zotero/golden/creator-types.tsv"), test::sortedTable(zoteroCreatorTypeToCSL()));
    // Every CSL name of the field and role tables is one the model knows,
    // apart from the two date slots and the note gathered by hand.
    for (auto it = zoteroFieldToCSL().cbegin(); it != zoteroFieldToCSL().cend(); ++it) {
        // Dereferencing a Qt map iterator gives the value, here the CSL name, and not the Zotero
        // key.
        if (*it != QLatin1String("issued") && *it != QLatin1String("accessed"))
            EXPECT_TRUE(cslFieldKeyByCSLName(*it).has_value()) << qPrintable(*it);
    }
    for (auto it = zoteroCreatorTypeToCSL().cbegin(); it != zoteroCreatorTypeToCSL().cend(); ++it)
        EXPECT_TRUE(cslCreatorRoleByCSLName(*it).has_value()) << qPrintable(*it);
}

struct TypeCase
{
    const char *zotero;
    const char *csl;
};

class ZoteroTypes : public ::testing::TestWithParam<TypeCase>
{
};

// Types without an entry of their own, such as "dataset", and the empty type both come out as
// "document".
TEST_P(ZoteroTypes, MapToCSLTypesWithDocumentForOthers)
{
    EXPECT_EQ(buildCSLItem(itemOfType(QString::fromUtf8(GetParam().zotero)), {}, {}).item.type,
              QString::fromUtf8(GetParam().csl));
}

INSTANTIATE_TEST_SUITE_P(Zotero, ZoteroTypes,
                         ::testing::Values(TypeCase{"preprint", "article"}, TypeCase{"journalArticle", "article-journal"},
                                           TypeCase{"videoRecording", "motion_picture"},
                                           TypeCase{"instantMessage", "personal_communication"},
                                           TypeCase{"podcast", "song"}, TypeCase{"dataset", "document"},
                                           TypeCase{"", "document"}),
                         [](const auto &info) {
                             // The returned text becomes part of the test's name, which must not
                             // be empty, so the case with the empty type is given a name of its
                             // own.
                             return std::string(*info.param.zotero ? info.param.zotero : "empty");
                         });

// publicationTitle and bookTitle feed the same CSL variable, and the later one in the list wins,
// which makes the order of the rows part of the input.
TEST(ZoteroMapping, FieldsFeedTheirVariablesLastOneWinning)
{
    const CSLItem item = buildCSLItem(itemOfType(QStringLiteral("bookSection")),
                                      {field(QStringLiteral("title"), QStringLiteral("Chapter")),
                                       field(QStringLiteral("publicationTitle"), QStringLiteral("Journal")),
                                       field(QStringLiteral("bookTitle"), QStringLiteral("The Book")),
                                       field(QStringLiteral("madeUpField"), QStringLiteral("lost")),
                                       field(QStringLiteral("volume"), QString()),
                                       field(QStringLiteral("rights"), QStringLiteral("CC BY")),
                                       field(QStringLiteral("pages"), QStringLiteral("3-9"))},
                                      {})
                             .item;
    EXPECT_EQ(item.title(), QStringLiteral("Chapter"));
    EXPECT_EQ(item.containerTitle(), QStringLiteral("The Book"));
    EXPECT_EQ(item.volume(), std::nullopt);
    EXPECT_EQ(item.note(), QStringLiteral("CC BY"));
    EXPECT_EQ(item.page(), QStringLiteral("3-9"));
    // Seven rows leave four variables: title, container title, note and page. One of the two
    // container titles is overwritten, the empty volume is not stored, and madeUpField has no
    // mapping.
    EXPECT_EQ(item.fields.size(), 4u); // nothing of the unknown field anywhere
    EXPECT_TRUE(item.otherMembers.isEmpty());
}

// The DOI line fills a gap, while the ISSN line loses to the ISSN field: 1234-5678 stays and
// 9999-9999 is ignored. The extra text itself is handed back whole, including the lines that were
// used, and is nullopt when there is no such field.
TEST(ZoteroMapping, ExtraFillsOnlyWhatFieldsLeftEmpty)
{
    const BuiltCSLItem built = buildCSLItem(itemOfType(QStringLiteral("journalArticle")),
                                            {field(QStringLiteral("ISSN"), QStringLiteral("1234-5678")),
                                             field(QStringLiteral("extra"), QStringLiteral("DOI: 10.1/x\nISSN: 9999-9999"))},
                                            {});
    EXPECT_EQ(built.extra, QStringLiteral("DOI: 10.1/x\nISSN: 9999-9999"));
    EXPECT_EQ(built.item.doi(), QStringLiteral("10.1/x"));
    EXPECT_EQ(built.item.issn(), QStringLiteral("1234-5678"));
    EXPECT_EQ(buildCSLItem(itemOfType(QStringLiteral("book")), {}, {}).extra, std::nullopt);
}

// The rows are given with the order indexes 2, 0, 1, 3, 4. Author, contributor and the unknown
// role all end up as authors, so sorting by index has to happen across roles to give First,
// Second, Third.
TEST(ZoteroMapping, CreatorsJoinTheirRolesInOrderIndexOrder)
{
    const BuiltCSLItem built =
        buildCSLItem(itemOfType(QStringLiteral("film")),
                     {},
                     {creator(QStringLiteral("author"), QStringLiteral("Cara"), QStringLiteral("Third"), 2),
                      creator(QStringLiteral("contributor"), QStringLiteral("Abe"), QStringLiteral("First"), 0),
                      creator(QStringLiteral("unknownRole"), QString(), QStringLiteral("Second"), 1),
                      creator(QStringLiteral("castMember"), QStringLiteral("Pat"), QStringLiteral("Player"), 3),
                      creator(QStringLiteral("podcaster"), QStringLiteral("Hal"), QStringLiteral("Host"), 4)});
    const QList<CSLName> authors = built.item.authors().value_or(QList<CSLName>{});
    // The lines below index into the list, so a wrong size has to end the test here.
    ASSERT_EQ(authors.size(), 3);
    EXPECT_EQ(authors[0].family, QStringLiteral("First"));
    EXPECT_EQ(authors[1].family, QStringLiteral("Second"));
    EXPECT_EQ(authors[1].given, QString()); // empty, not absent
    EXPECT_EQ(authors[1].literal, std::nullopt);
    EXPECT_EQ(authors[2].family, QStringLiteral("Third"));
    EXPECT_EQ(built.item.names(CSLCreatorRole::performer).value_or(QList<CSLName>{}).size(), 1);
    EXPECT_EQ(built.item.names(CSLCreatorRole::host).value_or(QList<CSLName>{}).size(), 1);
    // A creator without a given name adds the bare family name, so "Second" stands between two
    // names with initials and no stray comma or dot follows it.
    EXPECT_EQ(built.authorText, QStringLiteral("First, A., Second, Third, C."));
    EXPECT_EQ(buildCSLItem(itemOfType(QStringLiteral("book")), {}, {}).authorText, QString());
}

// `parts` holds the numbers of a single date; the test wraps them in the outer list that CSL uses.
// For `raw`, nullopt and an empty text are different expectations: the case "empty" wants a raw
// text that is present but empty.
struct DateCase
{
    const char *name;
    const char *text;
    std::optional<QList<qint64>> parts;
    std::optional<QString> raw;
};

class ZoteroDates : public ::testing::TestWithParam<DateCase>
{
};

TEST_P(ZoteroDates, BecomeCSLDates)
{
    const DateCase &c = GetParam();
    const CSLDate date = parseZoteroDate(QString::fromUtf8(c.text));
    if (c.parts) {
        ASSERT_TRUE(date.dateParts.has_value());
        EXPECT_EQ(*date.dateParts, (QList<QList<qint64>>{*c.parts}));
    } else {
        EXPECT_FALSE(date.dateParts.has_value());
    }
    // Compared in both branches: a text that yields date parts must not keep a raw text as well.
    EXPECT_EQ(date.raw, c.raw);
}

// Zero stands for an unknown part, and parts are taken from the left until one is missing:
// 2020-00-15 gives 2020 alone, because a day means nothing without its month. A text with no
// usable year is kept as raw, without the stored 0000-00-00 prefix. A one-digit day does not fit
// the SQL form, so "2019-05-7 10:20:30" stops at the month. The names must be unique and
// alphanumeric, since they become test names.
INSTANTIATE_TEST_SUITE_P(
    Zotero, ZoteroDates,
    ::testing::Values(
        // As Zotero stores them: the SQL date, a space, the typed text.
        DateCase{"storedYear", "2019-00-00 2019", QList<qint64>{2019}, std::nullopt},
        DateCase{"storedFullDate", "2021-03-04 March 4, 2021", QList<qint64>{2021, 3, 4}, std::nullopt},
        DateCase{"storedMonth", "2021-07-00 July 2021", QList<qint64>{2021, 7}, std::nullopt},
        DateCase{"storedDayWithoutMonth", "2020-00-15 the 15th", QList<qint64>{2020}, std::nullopt},
        DateCase{"storedWithoutYear", "0000-00-00 Spring", std::nullopt, QStringLiteral("Spring")},
        DateCase{"accessDate", "2021-03-16 08:41:24", QList<qint64>{2021, 3, 16}, std::nullopt},
        DateCase{"sqlDateAlone", "2021-03-04", QList<qint64>{2021, 3, 4}, std::nullopt},
        // Typed texts follow the plain rule.
        DateCase{"yearAlone", "2021", QList<qint64>{2021}, std::nullopt},
        DateCase{"yearMonth", "2021-07", QList<qint64>{2021, 7}, std::nullopt},
        DateCase{"trimmed", "  2021-07 ", QList<qint64>{2021, 7}, std::nullopt},
        DateCase{"zeroYear", "0000", std::nullopt, QStringLiteral("0000")},
        DateCase{"notADate", "n.d.", std::nullopt, QStringLiteral("n.d.")},
        DateCase{"timeAfterShortDay", "2019-05-7 10:20:30", QList<qint64>{2019, 5}, std::nullopt},
        DateCase{"empty", "", std::nullopt, QString()}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace zotero_mapping_test
