// Smart-collection rules against items: every field and operator of the
// meaning table, the day-count operand, the cutoff across a daylight-saving
// change, and the match modes with the seeded rules.

#include "library/catalog/SystemIds.h"
#include "library/model/LibraryItem.h"
#include "library/model/RuleEvaluation.h"
#include "library/model/TextComparison.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <ctime>

namespace rule_evaluation_test_suite {

using namespace vesk;

namespace {

// Runs single conditions, date conditions and whole rule sets against a few built items, then
// tries the two text comparisons on their own. Tables of named rows feed one parameterized body
// for conditions and one for day counts, and fixture() builds a fresh item for each call. The
// fixtures' dates are offsets from this fixed noon in UTC, and the same instant is handed in as
// the present, so those results don't move with the clock. Text matching depends on the
// process-wide default QLocale, which the tests that set it put back to the system's.
const QDateTime kNow(QDate(2025, 6, 15), QTime(12, 0), Qt::UTC);

// No attachment is primary unless asked for, so an item's list can be without one, as in
// Fixture::web.
Attachment attachment(ContentType type, bool primary = false)
{
    Attachment a;
    a.id = QUuid::createUuid();
    a.contentType = type;
    a.isPrimary = primary;
    return a;
}

// The text sits in the option and the plain text stays nullopt, the reverse of textValue(). The
// property rows need both shapes: eq finds either one, hasOption only an option.
PropertyValue optionValue(const QUuid &propertyId, const QString &optionName)
{
    PropertyOption option{QUuid::createUuid(), propertyId, optionName, QStringLiteral("2EA8E5"), 0};
    return PropertyValue{QUuid::createUuid(), propertyId, QStringLiteral("Status"), PropertyType::singleSelect,
                         option, std::nullopt};
}

// A number is held as text with no option beside it, so the mixed item's rating is the string "5".
PropertyValue textValue(const QUuid &propertyId, const QString &text)
{
    return PropertyValue{QUuid::createUuid(), propertyId, QStringLiteral("Rating"), PropertyType::number,
                         std::nullopt, text};
}

enum class Fixture {
    mixed, // primary web page with a PDF beside it, opened 13 days ago, Status "To Read", Rating "5"
    bare,  // no attachments, never opened, added yesterday
    web,   // web page and link, from Zotero, opened 15 days ago
};

// Fields a case doesn't set keep their defaults. For bare that is the point: it has no author,
// source, attachments or opening date, and its rows test how rules treat what is absent.
LibraryItem fixture(Fixture which)
{
    LibraryItem item;
    item.id = QUuid::createUuid();
    switch (which) {
    case Fixture::mixed:
        item.title = QStringLiteral("Deep Learning");
        item.author = QStringLiteral("Ian Goodfellow");
        // The web page is primary and the PDF isn't. This tells the operators that look at all
        // attachments from the one that looks at the primary: eq "pdf" holds here and contains
        // "pdf" doesn't.
        item.attachments = {attachment(ContentType::html, true), attachment(ContentType::pdf)};
        item.dateAdded = kNow.addDays(-30);
        item.lastOpenedAt = kNow.addDays(-13);
        item.propertyValues = {optionValue(systemids::statusPropertyId, QStringLiteral("To Read")),
                               textValue(systemids::ratingPropertyId, QStringLiteral("5"))};
        break;
    case Fixture::bare:
        item.title = QStringLiteral("Deep Learning 2");
        item.dateAdded = kNow.addDays(-1);
        break;
    case Fixture::web:
        // Begins with the composed letter, a single code point, so that rows can set the bare
        // letter, the other case and the decomposed pair against it.
        item.title = QStringLiteral("\u00DCberblick");
        item.author = QStringLiteral("Doe, Jane");
        item.source = QStringLiteral("zotero");
        item.attachments = {attachment(ContentType::html), attachment(ContentType::link)};
        item.dateAdded = kNow.addDays(-15);
        // One day outside a 14-day window, as the mixed item's 13 days are one day inside it.
        item.lastOpenedAt = kNow.addDays(-15);
        break;
    }
    return item;
}

// Conditions carry a property id as text. These have to name the same properties as the systemids
// constants used in fixture(), or the property rows expecting true would find no value.
const QString kStatus = QStringLiteral("00000000-0000-0000-0001-000000000002");
const QString kRating = QStringLiteral("00000000-0000-0000-0001-000000000003");

// One row of the tables: the parts of a condition, the item it meets and the expected answer. The
// name becomes part of the test's name, so within a suite it must be unique and made of letters,
// digits and underscores.
struct ConditionCase
{
    const char *name;
    FilterField field;
    FilterOperator op;
    QString value;
    Fixture item;
    bool expected;
    // Last and defaulted, so rows on other fields can leave it out. A property row that leaves it
    // out tests a condition without an id.
    std::optional<QString> propertyId = std::nullopt;
};

class ConditionMeaning : public testing::TestWithParam<ConditionCase>
{
protected:
    // Containment follows the default locale, so every row runs under US English whatever the
    // machine is set to.
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    // Returns to the system's locale, not to a saved earlier default.
    void TearDown() override { QLocale::setDefault(QLocale::system()); }
};

TEST_P(ConditionMeaning, HoldsAsTheTableSays)
{
    const ConditionCase &c = GetParam();
    const FilterCondition condition{QUuid::createUuid(), c.field, c.op, c.value, c.propertyId};
    EXPECT_EQ(matchesCondition(condition, fixture(c.item), kNow), c.expected);
}

using F = FilterField;
using O = FilterOperator;
using I = Fixture;

// eq holds if one attachment has the type and neq if none has, so the mixed item fails neq "pdf"
// although its primary is a web page. contains reads the primary type and ignores case: "HTM" is
// found in "html". For contains an item without attachments counts as a PDF, so "Pd" holds on bare
// where eq "pdf" doesn't. withinDays and hasOption don't hold for a type.
INSTANTIATE_TEST_SUITE_P(
    ContentType, ConditionMeaning,
    testing::Values(ConditionCase{"EqAnyAttachment", F::contentType, O::eq, "pdf", I::mixed, true},
                    ConditionCase{"EqIsCaseSensitive", F::contentType, O::eq, "PDF", I::mixed, false},
                    ConditionCase{"EqWithoutAttachments", F::contentType, O::eq, "pdf", I::bare, false},
                    ConditionCase{"EqNoSuchType", F::contentType, O::eq, "pdf", I::web, false},
                    ConditionCase{"EqLink", F::contentType, O::eq, "link", I::web, true},
                    ConditionCase{"NeqExcludesAnyAttachment", F::contentType, O::neq, "pdf", I::mixed, false},
                    ConditionCase{"NeqWithoutAttachments", F::contentType, O::neq, "pdf", I::bare, true},
                    ConditionCase{"NeqAllWebPages", F::contentType, O::neq, "pdf", I::web, true},
                    ConditionCase{"ContainsLooksAtPrimary", F::contentType, O::contains, "pdf", I::mixed, false},
                    ConditionCase{"ContainsPrimaryPart", F::contentType, O::contains, "HTM", I::mixed, true},
                    ConditionCase{"ContainsPdfWithoutAttachments", F::contentType, O::contains, "Pd", I::bare, true},
                    ConditionCase{"WithinDaysNever", F::contentType, O::withinDays, "14", I::mixed, false},
                    ConditionCase{"HasOptionNever", F::contentType, O::hasOption, "pdf", I::mixed, false}),
    [](const auto &info) { return std::string(info.param.name); });

// Dates answer to withinDays alone. neq is therefore not the opposite of eq here: both are false.
// An item never opened fails even a window of 100000 days, so a missing date isn't read as a very
// old one. createdAt is matched against dateAdded, one day back for bare and 30 for mixed.
INSTANTIATE_TEST_SUITE_P(
    Dates, ConditionMeaning,
    testing::Values(ConditionCase{"OpenedWithin", F::lastOpenedAt, O::withinDays, "14", I::mixed, true},
                    ConditionCase{"OpenedBefore", F::lastOpenedAt, O::withinDays, "14", I::web, false},
                    ConditionCase{"NeverOpened", F::lastOpenedAt, O::withinDays, "100000", I::bare, false},
                    ConditionCase{"OpenedEq", F::lastOpenedAt, O::eq, "14", I::mixed, false},
                    ConditionCase{"OpenedNeq", F::lastOpenedAt, O::neq, "14", I::mixed, false},
                    ConditionCase{"OpenedContains", F::lastOpenedAt, O::contains, "1", I::mixed, false},
                    ConditionCase{"OpenedHasOption", F::lastOpenedAt, O::hasOption, "14", I::mixed, false},
                    ConditionCase{"AddedWithin", F::createdAt, O::withinDays, "14", I::bare, true},
                    ConditionCase{"AddedBefore", F::createdAt, O::withinDays, "14", I::mixed, false},
                    ConditionCase{"AddedEq", F::createdAt, O::eq, "1", I::bare, false},
                    ConditionCase{"AddedNeq", F::createdAt, O::neq, "1", I::bare, false},
                    ConditionCase{"AddedContains", F::createdAt, O::contains, "2025", I::bare, false},
                    ConditionCase{"AddedHasOption", F::createdAt, O::hasOption, "1", I::bare, false}),
    [](const auto &info) { return std::string(info.param.name); });

// eq compares the whole text and contains looks for a part, both without regard to case; neq is
// the opposite of eq, unlike for dates. Accents count, so "uber" isn't found in the web item's
// title, but a letter followed by its combining mark equals the composed letter. An absent source
// still satisfies neq "zotero". withinDays and hasOption don't hold for text.
INSTANTIATE_TEST_SUITE_P(
    Texts, ConditionMeaning,
    testing::Values(ConditionCase{"TitleEqIgnoresCase", F::title, O::eq, "deep learning", I::mixed, true},
                    ConditionCase{"TitleEqIsWhole", F::title, O::eq, "deep learning", I::bare, false},
                    ConditionCase{"TitleNeq", F::title, O::neq, "deep learning", I::bare, true},
                    ConditionCase{"TitleNeqSame", F::title, O::neq, "DEEP LEARNING", I::mixed, false},
                    ConditionCase{"TitleContains", F::title, O::contains, "LEARN", I::bare, true},
                    ConditionCase{"TitleContainsKeepsAccents", F::title, O::contains, "uber", I::web, false},
                    ConditionCase{"TitleContainsAccentOtherCase", F::title, O::contains, "\u00FCBER", I::web, true},
                    ConditionCase{"TitleEqComposedAndDecomposed", F::title, O::eq, "U\u0308berblick", I::web, true},
                    ConditionCase{"TitleWithinDays", F::title, O::withinDays, "14", I::mixed, false},
                    ConditionCase{"TitleHasOption", F::title, O::hasOption, "Deep Learning", I::mixed, false},
                    ConditionCase{"AuthorEq", F::author, O::eq, "IAN GOODFELLOW", I::mixed, true},
                    ConditionCase{"AuthorNeq", F::author, O::neq, "ian goodfellow", I::mixed, false},
                    ConditionCase{"AuthorContains", F::author, O::contains, "good", I::mixed, true},
                    ConditionCase{"AuthorEmptyEqEmpty", F::author, O::eq, "", I::bare, true},
                    ConditionCase{"AuthorWithinDays", F::author, O::withinDays, "1", I::mixed, false},
                    ConditionCase{"AuthorHasOption", F::author, O::hasOption, "x", I::mixed, false},
                    ConditionCase{"SourceAbsentEqEmpty", F::source, O::eq, "", I::bare, true},
                    ConditionCase{"SourceAbsentNeqZotero", F::source, O::neq, "zotero", I::bare, true},
                    ConditionCase{"SourceEqIgnoresCase", F::source, O::eq, "ZOTERO", I::web, true},
                    ConditionCase{"SourceNeqSame", F::source, O::neq, "zotero", I::web, false},
                    ConditionCase{"SourceContains", F::source, O::contains, "ter", I::web, true},
                    ConditionCase{"SourceAbsentContains", F::source, O::contains, "z", I::bare, false},
                    ConditionCase{"SourceWithinDays", F::source, O::withinDays, "1", I::web, false},
                    ConditionCase{"SourceHasOption", F::source, O::hasOption, "zotero", I::web, false}),
    [](const auto &info) { return std::string(info.param.name); });

// neq isn't the opposite of eq for a property: "Finished" differs from "To Read" and the condition
// still fails. It also fails without a property id and on an item that has no value for the
// property.
INSTANTIATE_TEST_SUITE_P(
    Property, ConditionMeaning,
    testing::Values(ConditionCase{"HasOptionAnyCase", F::property, O::hasOption, "TO READ", I::mixed, true, kStatus},
                    ConditionCase{"HasOptionOtherName", F::property, O::hasOption, "Reading", I::mixed, false, kStatus},
                    ConditionCase{"EqOptionName", F::property, O::eq, "to read", I::mixed, true, kStatus},
                    ConditionCase{"EqTextValue", F::property, O::eq, "5", I::mixed, true, kRating},
                    ConditionCase{"ContainsOptionName", F::property, O::contains, "READ", I::mixed, true, kStatus},
                    ConditionCase{"HasOptionOnTextValue", F::property, O::hasOption, "5", I::mixed, false, kRating},
                    ConditionCase{"NeqNever", F::property, O::neq, "Finished", I::mixed, false, kStatus},
                    ConditionCase{"WithinDaysNever", F::property, O::withinDays, "1", I::mixed, false, kStatus},
                    ConditionCase{"WithoutPropertyId", F::property, O::eq, "to read", I::mixed, false},
                    ConditionCase{"ItemWithoutValues", F::property, O::eq, "", I::bare, false, kStatus}),
    [](const auto &info) { return std::string(info.param.name); });

// The id is compared as text, in capitals and without braces. QUuid would read the lower-case and
// the braced text as the same id, so a comparison of parsed ids would break the last two checks.
// Being a plain TEST, this runs without the SetUp of the fixture of the same name.
TEST(ConditionMeaning, PropertyIdIsMatchedInCapitalsOnly)
{
    // A property id with letters, so the lower-case text really differs.
    const QUuid id = QUuid::fromString(QStringLiteral("6B1C0F4E-9D2A-4C3B-8E7F-0A1B2C3D4E5F"));
    LibraryItem item;
    item.propertyValues = {optionValue(id, QStringLiteral("To Read"))};
    FilterCondition condition{QUuid::createUuid(), FilterField::property, FilterOperator::hasOption,
                              QStringLiteral("to read"), QStringLiteral("6B1C0F4E-9D2A-4C3B-8E7F-0A1B2C3D4E5F")};
    // This match has to come first: without it the two refusals below could have some other cause.
    EXPECT_TRUE(matchesPropertyCondition(item, condition));
    condition.propertyId = condition.propertyId->toLower();
    EXPECT_FALSE(matchesPropertyCondition(item, condition));
    condition.propertyId = QStringLiteral("{6B1C0F4E-9D2A-4C3B-8E7F-0A1B2C3D4E5F}");
    EXPECT_FALSE(matchesPropertyCondition(item, condition));
}

// --- The day-count operand

struct DayCase
{
    const char *name;
    QString value;
    // Negative lies in the past, positive in the future.
    qint64 dateOffsetSeconds; // of the tested date from now
    bool expected;
};

class WithinDays : public testing::TestWithParam<DayCase>
{
};

TEST_P(WithinDays, CutoffFromTheOperand)
{
    const DayCase &c = GetParam();
    // The cutoff is the present less the operand's days, and a date holds if it isn't before the
    // cutoff. With "14" a date exactly 14 days back holds and one a second older doesn't. With
    // "-3" the cutoff lies three days ahead, so a date in four days holds and one in two days
    // fails.
    EXPECT_EQ(matchesDateCondition(kNow.addSecs(c.dateOffsetSeconds), FilterOperator::withinDays, c.value, kNow),
              c.expected);
}

// 64 bits wide because the largest offsets, 1000 * 365 * 86400 = 31,536,000,000 seconds, don't fit
// in 32.
constexpr qint64 kDay = 86400;

// An operand is one optional sign and then ASCII digits, with nothing before or after. Anything
// else fails for every date, which is why several malformed rows use offset 0, where a count read
// as zero would hold. The size limit concerns the value, not the length: a long run of zeros
// before 14 is still 14, while one more than the largest qint64 is refused. The most negative
// qint64 has no positive counterpart and must fail too. The rows with huge counts would turn round
// if the cutoff wrapped.
INSTANTIATE_TEST_SUITE_P(
    Cases, WithinDays,
    testing::Values(DayCase{"ThirteenDaysAgo", "14", -13 * kDay, true},
                    DayCase{"ExactlyAtCutoff", "14", -14 * kDay, true},
                    DayCase{"JustBeforeCutoff", "14", -14 * kDay - 1, false},
                    DayCase{"FifteenDaysAgo", "14", -15 * kDay, false},
                    DayCase{"LeadingPlus", "+14", -13 * kDay, true},
                    DayCase{"Zero", "0", 0, true}, DayCase{"ZeroPast", "0", -1, false},
                    DayCase{"NegativeFuture", "-3", 4 * kDay, true},
                    DayCase{"NegativeNotFarEnough", "-3", 2 * kDay, false},
                    DayCase{"NegativeExcludesPast", "-3", -kDay, false},
                    DayCase{"LeadingSpace", " 14", -kDay, false}, DayCase{"TrailingSpace", "14 ", -kDay, false},
                    DayCase{"Unit", "14d", -kDay, false}, DayCase{"Words", "fourteen", -kDay, false},
                    DayCase{"Fraction", "1.5", -kDay, false}, DayCase{"Empty", "", 0, false},
                    DayCase{"SignOnly", "+", 0, false}, DayCase{"DoubleSign", "--1", 10 * kDay, false},
                    DayCase{"ArabicIndicDigits", QStringLiteral("\u0661\u0664"), -kDay, false},
                    DayCase{"FullwidthDigits", QStringLiteral("\uFF11\uFF14"), -kDay, false},
                    DayCase{"TooLarge", "9223372036854775808", 0, false},
                    DayCase{"TooLargeNegative", "-9223372036854775809", 10 * kDay, false},
                    DayCase{"MostNegative", "-9223372036854775808", 10 * kDay, false},
                    // No calendar date that far back: the present is the cutoff.
                    DayCase{"HugeCountCutoffIsNow", "9223372036854775807", 0, true},
                    DayCase{"HugeCountPastMisses", "9223372036854775807", -1, false},
                    // Far beyond what QDateTime::addDays gets right.
                    DayCase{"BillionDaysBack", "1000000000", -1000 * 365 * kDay, true},
                    DayCase{"BillionDaysAhead", "-1000000000", 1000 * 365 * kDay, false},
                    DayCase{"HundredBillionDaysBack", "100000000000", -1000 * 365 * kDay, true},
                    DayCase{"HundredBillionDaysAhead", "-100000000000", 1000 * 365 * kDay, false},
                    DayCase{"LeadingZeros", "0000000000000000000000014", -13 * kDay, true}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(WithinDays, OtherOperatorsNeverHold)
{
    // The date is the present itself, which withinDays "14" would accept, so a false answer comes
    // from the operator alone.
    for (FilterOperator op : {FilterOperator::eq, FilterOperator::neq, FilterOperator::contains,
                              FilterOperator::hasOption})
        EXPECT_FALSE(matchesDateCondition(kNow, op, QStringLiteral("14"), kNow));
}

// Leaves out the last argument, so the function reads the clock itself, slightly later than the
// line below does. The dates stay a whole day clear of the cutoff on either side, so that gap
// doesn't matter.
TEST(WithinDays, DefaultsToTheClock)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    EXPECT_TRUE(matchesDateCondition(now.addDays(-13), FilterOperator::withinDays, QStringLiteral("14")));
    EXPECT_FALSE(matchesDateCondition(now.addDays(-15), FilterOperator::withinDays, QStringLiteral("14")));
}

// Switches the time zone for one scope. The destructor puts it back even when a failed ASSERT
// leaves the test early. TZ belongs to the whole process and the C library rereads it on tzset(),
// so each change is followed by that call; other threads must not be working with local time
// meanwhile.
class ScopedTimeZone
{
public:
    // The old state is read in the initializer list, before the body overwrites it.
    explicit ScopedTimeZone(const char *tz) : m_had(qEnvironmentVariableIsSet("TZ")), m_old(qgetenv("TZ"))
    {
        qputenv("TZ", tz);
        ::tzset();
    }
    ~ScopedTimeZone()
    {
        if (m_had)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        ::tzset();
    }

private:
    // Kept beside the old value because qgetenv returns an empty array both for an unset variable
    // and for one set to nothing, and the destructor has to restore the right one of the two.
    bool m_had;
    QByteArray m_old;
};

TEST(WithinDays, CalendarDaysKeepTheClockTimeAcrossDaylightSaving)
{
    // Has to stand before the local times below, which are turned into instants by the zone in
    // force.
    ScopedTimeZone tz("Europe/Berlin");
    // 1 April 12:00 summer time; 14 calendar days back is 18 March 12:00
    // winter time, one hour more than 14 times 24 hours.
    const QDateTime now(QDate(2024, 4, 1), QTime(12, 0), Qt::LocalTime);
    const QDateTime cutoff(QDate(2024, 3, 18), QTime(12, 0), Qt::LocalTime);
    // Checks the set-up itself: noon in summer time is 10:00 UTC and noon in winter time 11:00
    // UTC, so the span is 1,209,600 - 3,600 = 1,206,000 seconds. If the zone had not taken effect,
    // the checks below would prove nothing.
    ASSERT_EQ(now.toSecsSinceEpoch() - cutoff.toSecsSinceEpoch(), 14 * kDay - 3600);
    EXPECT_TRUE(matchesDateCondition(cutoff, FilterOperator::withinDays, QStringLiteral("14"), now));
    // The present is given in UTC, yet the days are counted on the local calendar. The tested date
    // is 11:30 local time, 10:30 UTC. Fourteen times 24 hours back would be 10:00 UTC and let it
    // in; the calendar cutoff at noon, 11:00 UTC, keeps it out.
    EXPECT_FALSE(matchesDateCondition(cutoff.addSecs(-30 * 60), FilterOperator::withinDays, QStringLiteral("14"),
                                      now.toUTC()));
}

// --- Rule sets

TEST(RuleSets, NoConditionsMatchEverything)
{
    // Both modes are tried because a plain search for one condition that holds finds none in an
    // empty list, so "any" needs the empty set handled apart.
    for (auto mode : {FilterRuleSet::MatchMode::all, FilterRuleSet::MatchMode::any}) {
        for (Fixture f : {Fixture::mixed, Fixture::bare, Fixture::web})
            EXPECT_TRUE(matchesRules(fixture(f), FilterRuleSet{mode, {}}, kNow));
    }
}

TEST(RuleSets, SeededRules)
{
    // Reading the rules from JSON puts the stored spellings, such as content_type and within_days,
    // under test together with the matching.
    const auto rules = [](const char *json) { return *FilterRuleSet::fromJson(QByteArray(json)); };
    // Two adjacent raw literals that the compiler joins into one JSON text.
    const FilterRuleSet web = rules(R"({"match":"any","conditions":[{"field":"content_type","op":"eq","value":"html"},)"
                                    R"({"field":"content_type","op":"eq","value":"link"}]})");
    const FilterRuleSet pdfs = rules(R"({"match":"all","conditions":[{"field":"content_type","op":"eq","value":"pdf"}]})");
    const FilterRuleSet recent =
        rules(R"({"match":"all","conditions":[{"field":"last_opened_at","op":"within_days","value":"14"}]})");
    // Has nothing but a link, so of the two web conditions only the second can hold.
    LibraryItem linkOnly;
    linkOnly.attachments = {attachment(ContentType::link)};

    EXPECT_TRUE(matchesRules(fixture(Fixture::mixed), web, kNow));
    EXPECT_TRUE(matchesRules(fixture(Fixture::web), web, kNow));
    EXPECT_TRUE(matchesRules(linkOnly, web, kNow));
    EXPECT_FALSE(matchesRules(fixture(Fixture::bare), web, kNow));
    // The mixed item is in both the web and the PDF collection, since eq asks for any attachment.
    // A rule that looked at the primary alone would drop it here.
    EXPECT_TRUE(matchesRules(fixture(Fixture::mixed), pdfs, kNow));
    EXPECT_FALSE(matchesRules(fixture(Fixture::web), pdfs, kNow));
    EXPECT_TRUE(matchesRules(fixture(Fixture::mixed), recent, kNow));
    EXPECT_FALSE(matchesRules(fixture(Fixture::web), recent, kNow));
    EXPECT_FALSE(matchesRules(fixture(Fixture::bare), recent, kNow));
}

TEST(RuleSets, AllNeedsEveryConditionAnyNeedsOne)
{
    const FilterCondition holds{QUuid::createUuid(), FilterField::title, FilterOperator::contains,
                                QStringLiteral("deep"), std::nullopt};
    // withinDays doesn't hold for a title, so this fails whatever the item is called.
    const FilterCondition fails{QUuid::createUuid(), FilterField::title, FilterOperator::withinDays,
                                QStringLiteral("1"), std::nullopt};
    const LibraryItem item = fixture(Fixture::mixed);
    using M = FilterRuleSet::MatchMode;
    EXPECT_TRUE(matchesRules(item, {M::all, {holds, holds}}, kNow));
    // Both orders are tried in each mode, so an answer taken from the first or the last condition
    // alone would show.
    EXPECT_FALSE(matchesRules(item, {M::all, {holds, fails}}, kNow));
    EXPECT_FALSE(matchesRules(item, {M::all, {fails, holds}}, kNow));
    EXPECT_TRUE(matchesRules(item, {M::any, {fails, holds}}, kNow));
    EXPECT_TRUE(matchesRules(item, {M::any, {holds, fails}}, kNow));
    EXPECT_FALSE(matchesRules(item, {M::any, {fails, fails}}, kNow));
}

// --- The text comparisons themselves

TEST(TextComparison, EqualityFoldsCaseNotAccents)
{
    // Full case folding turns the sharp s into "ss", so six characters equal seven. A comparison
    // character by character would miss this.
    EXPECT_TRUE(caselessEquals(QStringLiteral("Stra\u00DFe"), QStringLiteral("STRASSE")));
    // Composed letters against letters with combining marks: both sides have to be brought to one
    // form before they are compared.
    EXPECT_TRUE(caselessEquals(QStringLiteral("\u00C5ngstr\u00F6m"), QStringLiteral("A\u030Angstro\u0308m")));
    EXPECT_FALSE(caselessEquals(QStringLiteral("resume"), QStringLiteral("r\u00E9sum\u00E9")));
    // Blanks count: neither side is trimmed.
    EXPECT_FALSE(caselessEquals(QStringLiteral("Deep Learning"), QStringLiteral("Deep Learning ")));
}

TEST(TextComparison, ContainmentUnderTheLocale)
{
    // A plain TEST has no fixture to set the locale, so it is done here.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_TRUE(localizedContains(QStringLiteral("Deep Learning"), QStringLiteral("P LEA")));
    EXPECT_TRUE(localizedContains(QStringLiteral("Caf\u00E9 culture"), QStringLiteral("CAFE\u0301")));
    EXPECT_FALSE(localizedContains(QStringLiteral("Caf\u00E9 culture"), QStringLiteral("cafe ")));
    // A needle with no characters is found nowhere, whereas QString::contains would report a
    // match.
    EXPECT_FALSE(localizedContains(QStringLiteral("abc"), QString()));
    EXPECT_FALSE(localizedContains(QString(), QStringLiteral("a")));
    // Turkish: dotted capital I is the capital of dotted i.
    QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
    EXPECT_TRUE(localizedContains(QStringLiteral("\u0130stanbul"), QStringLiteral("istan")));
    // Keeps Turkish case rules from reaching later tests. The checks above are EXPECTs, so a
    // failure among them doesn't skip this line.
    QLocale::setDefault(QLocale::system());
}

} // namespace

} // namespace rule_evaluation_test_suite
