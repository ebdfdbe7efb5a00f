// Collections, custom properties and smart-collection rules: conversions
// from rows with their fallbacks, equality, and the rules' JSON form.

#include "library/catalog/CatalogRecords.h"
#include "library/model/PDFCollection.h"
#include "library/model/PropertyDefinition.h"
#include "platform/db/Row.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

using namespace vesk;

namespace {

// Baseline row that the collection tests alter column by column. It sets no parentId, filterRules,
// source or flags, so converting it unchanged gives a top-level collection without rules.
CollectionRecord collectionRow()
{
    CollectionRecord row;
    row.id = QStringLiteral("6B1C0F4E-9D2A-4C3B-8E7F-0A1B2C3D4E5F");
    row.userId = QStringLiteral("local");
    row.name = QStringLiteral("Thesis");
    row.icon = QStringLiteral("folder");
    row.sortOrder = 3;
    row.createdAt = row.updatedAt = QStringLiteral("2024-01-02T03:04:05.678Z");
    return row;
}

// --- Collections

TEST(CollectionFromRow, ParentIdParsesOrMakesATopLevelCollection)
{
    CollectionRecord row = collectionRow();
    // A missing parent and an unreadable one end the same way: the collection moves to the top
    // level and the conversion goes on. A damaged parent column therefore never makes a collection
    // unreadable.
    EXPECT_EQ(PDFCollection::fromRecord(row).parentId, std::nullopt);
    row.parentId = QStringLiteral("not a uuid");
    EXPECT_EQ(PDFCollection::fromRecord(row).parentId, std::nullopt);
    // A well-formed text is parsed to a QUuid before it is compared, so the match with the
    // constant is by value and not by spelling.
    row.parentId = QStringLiteral("00000000-0000-0000-0000-00000000000e");
    EXPECT_EQ(PDFCollection::fromRecord(row).parentId, PDFCollection::readingListId);
}

TEST(CollectionFromRow, FieldsAndArguments)
{
    CollectionRecord row = collectionRow();
    row.isSmart = true;
    row.source = QStringLiteral("zotero");
    row.sourceKey = QStringLiteral("ABCD1234");
    row.filterRules = QStringLiteral(R"({"match":"any","conditions":[]})");
    // The child comes from the same base row and so carries the same id as its parent. That does
    // no harm here, because the conversion takes the list as handed over and only its size is
    // checked.
    PDFCollection child = PDFCollection::fromRecord(collectionRow());
    // Subcollections and item count are not columns of the row. The caller works them out and
    // passes them in, and the one-argument form used elsewhere leaves them at their defaults.
    const PDFCollection c = PDFCollection::fromRecord(row, {child}, 12);
    EXPECT_EQ(c.id, QUuid::fromString(row.id));
    EXPECT_EQ(c.name, "Thesis");
    EXPECT_EQ(c.icon, "folder");
    EXPECT_EQ(c.sortOrder, 3);
    EXPECT_TRUE(c.isSmart);
    // The row never set this flag, so the check shows that isSmart does not spill over into
    // isSystem.
    EXPECT_FALSE(c.isSystem);
    EXPECT_EQ(c.source, "zotero");
    EXPECT_EQ(c.sourceKey, "ABCD1234");
    ASSERT_TRUE(c.filterRules);
    EXPECT_EQ(c.filterRules->match, FilterRuleSet::MatchMode::any);
    EXPECT_EQ(c.subcollections.size(), 1);
    EXPECT_EQ(c.itemCount, 12);

    // Unlike an unreadable parent, an unreadable own id cannot become empty. Each conversion draws
    // a random one, so two reads of the same row give two different collections, and such an id
    // cannot be used to find the row again.
    row.id = QStringLiteral("x");
    EXPECT_NE(PDFCollection::fromRecord(row).id, PDFCollection::fromRecord(row).id);
}

// Stored rules that fail to decode cost the collection its rules but nothing else; the conversion
// itself still succeeds.
TEST(CollectionFromRow, RulesThatDoNotDecodeLeaveNoRules)
{
    CollectionRecord row = collectionRow();
    // In turn: an unknown match word, no match word, an empty text, broken JSON, and a condition
    // with an unknown operator. The last one shows that a single bad condition discards the whole
    // set, because keeping the rest would change which items the collection selects.
    for (const char *bad : {R"({"match":"some","conditions":[]})", R"({"conditions":[]})", "", "{",
                            R"({"match":"all","conditions":[{"field":"title","op":"like","value":"x"}]})"}) {
        row.filterRules = QString::fromUtf8(bad);
        EXPECT_EQ(PDFCollection::fromRecord(row).filterRules, std::nullopt) << bad;
    }
    // A valid set with no conditions is still a set. It must stay distinct from nullopt, which is
    // what the failures above give.
    row.filterRules = QStringLiteral(R"({"match":"all","conditions":[]})");
    EXPECT_EQ(PDFCollection::fromRecord(row).filterRules, (FilterRuleSet{FilterRuleSet::MatchMode::all, {}}));
}

// Two collections compare equal even when their source, source key or children differ, so a
// comparison cannot be used to notice a change in those members.
TEST(CollectionEquality, SourceKeyAndTreeTakeNoPart)
{
    // The count of 4 gives the itemCount change further down, to 5, something to differ from.
    const PDFCollection a = PDFCollection::fromRecord(collectionRow(), {}, 4);
    PDFCollection b = a;
    b.source = QStringLiteral("zotero");
    b.sourceKey = QStringLiteral("K");
    b.subcollections = {PDFCollection::fromRecord(collectionRow())};
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));

    // The lambdas capture nothing, so they convert to one function pointer type and fit in a
    // single list. The last one sets an empty rule set where there was none, which already counts
    // as a difference.
    for (auto change : std::initializer_list<void (*)(PDFCollection &)>{
             [](PDFCollection &c) { c.itemCount = 5; },
             [](PDFCollection &c) { c.name = QStringLiteral("thesis"); },
             [](PDFCollection &c) { c.parentId = QUuid::createUuid(); },
             [](PDFCollection &c) { c.isSystem = true; },
             [](PDFCollection &c) { c.filterRules = FilterRuleSet{}; },
         }) {
        // Every round starts from a new copy, so each change has to break equality on its own.
        PDFCollection c = a;
        change(c);
        EXPECT_NE(a, c);
        // Equal objects must hash alike, but unequal ones may share a hash. Adding a member to the
        // hash that equality ignores would break the first rule.
        EXPECT_EQ(qHash(a), qHash(c)); // the id's hash alone
    }
}

// --- Properties

TEST(PropertyTypeRaw, ExactRawValuesOnly)
{
    // Only the stored spelling is accepted. The enumerator's own name and a capitalised form both
    // give nullopt, and the caller decides on a fallback.
    EXPECT_EQ(fromRawValue<PropertyType>(QStringLiteral("single_select")), PropertyType::singleSelect);
    EXPECT_EQ(fromRawValue<PropertyType>(QStringLiteral("singleSelect")), std::nullopt);
    EXPECT_EQ(fromRawValue<PropertyType>(QStringLiteral("Number")), std::nullopt);
    // Collects the raw values in the order of allCases, so adding, renaming or reordering a type
    // makes this test fail. The raw values are what rows hold, so renaming one would make existing
    // rows read as text.
    QStringList raws;
    for (PropertyType t : allCases<PropertyType>())
        raws << toRawValue(t);
    EXPECT_EQ(raws, (QStringList{"multi_select", "single_select", "number", "text"}));
}

// Converting a property is lenient about its type and strict about which options belong to it.
TEST(PropertyFromRow, UnknownTypeReadsAsTextAndOptionsAreMatchedByExactId)
{
    PropertyRecord row{QStringLiteral("6B1C0F4E-9D2A-4C3B-8E7F-0A1B2C3D4E5F"), QStringLiteral("Stage"),
                       QStringLiteral("single_select"), QStringLiteral("circle"), 1, true};
    // The second option names the same property in lower case. As a UUID it would be equal, but
    // the ids are compared as text, so it is left out. All three are passed in to show that the
    // conversion does this filtering itself.
    const QList<PropertyOptionRecord> options{
        {QStringLiteral("00000000-0000-0000-0002-000000000001"), row.id, QStringLiteral("To Read"),
         QStringLiteral("2EA8E5"), 0},
        {QStringLiteral("00000000-0000-0000-0002-000000000009"), row.id.toLower(), QStringLiteral("Lower"),
         QStringLiteral("000000"), 1},
        {QStringLiteral("00000000-0000-0000-0002-000000000002"), row.id, QStringLiteral("Reading"),
         QStringLiteral("FFAA00"), 2},
    };
    const PropertyDefinition status = PropertyDefinition::fromRecord(row, options);
    EXPECT_EQ(status.id, QUuid::fromString(row.id));
    EXPECT_EQ(status.type, PropertyType::singleSelect);
    EXPECT_TRUE(status.isSystem);
    // Two of the three options remain, in input order. This is an ASSERT because the indexing
    // below would run past the end of a shorter list.
    ASSERT_EQ(status.options.size(), 2);
    EXPECT_EQ(status.options[0].id, PropertyOption::toReadId);
    EXPECT_EQ(status.options[1].id, PropertyOption::readingId);
    EXPECT_EQ(status.options[1].colorHex, "FFAA00");
    // The position is the stored one. Dropping the option at position 1 leaves a gap, 0 then 2,
    // and the rest are not renumbered.
    EXPECT_EQ(status.options[1].position, 2);

    // An unknown type becomes text instead of failing. SINGLE_SELECT shows that case matters,
    // since a comparison that ignored case would have given singleSelect.
    for (const char *type : {"SINGLE_SELECT", "Text", "date", ""}) {
        row.type = QString::fromLatin1(type);
        EXPECT_EQ(PropertyDefinition::fromRecord(row, {}).type, PropertyType::text) << type;
    }
}

// The option's own id is readable and stays stable, but its property id is the word tags, which is
// no UUID and is replaced by a random one.
TEST(PropertyOptionFromRow, UnparsablePropertyIdIsRandomAtEveryRead)
{
    const PropertyOptionRecord row{QStringLiteral("00000000-0000-0000-0002-000000000003"), QStringLiteral("tags"),
                                   QStringLiteral("Finished"), QStringLiteral("00FF00"), 2};
    const PropertyOption first = PropertyOption::fromRecord(row);
    const PropertyOption second = PropertyOption::fromRecord(row);
    EXPECT_EQ(first.id, PropertyOption::finishedId);
    EXPECT_NE(first.propertyId, second.propertyId);
    // Equality covers propertyId, so two reads of one unchanged row compare unequal. Code that
    // compares options across reads would see a change where there is none.
    EXPECT_NE(first, second);
}

TEST(PropertyValueEquality, MemberWise)
{
    const PropertyOption option{PropertyOption::readingId, PropertyDefinition::statusId, QStringLiteral("Reading"),
                                QStringLiteral("FFAA00"), 1};
    // The random id is drawn once and copied into b with the rest, so the two start out equal.
    const PropertyValue a{QUuid::createUuid(), PropertyDefinition::statusId, QStringLiteral("Status"),
                          PropertyType::singleSelect, option, std::nullopt};
    PropertyValue b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    // The option is compared by its contents, so a different colour inside it is enough to make
    // the values differ.
    b.option->colorHex = QStringLiteral("FFAA01");
    EXPECT_NE(a, b);
    // Undoes the colour change, so the next inequality can come from the text alone.
    b = a;
    b.textValue = QString();
    EXPECT_NE(a, b); // an empty text is not an absent one
    // Without a text the option's name is shown. As soon as a text is present it wins over the
    // option, even when it is empty, which is why b shows nothing although it still holds the
    // Reading option.
    EXPECT_EQ(a.displayText(), "Reading");
    EXPECT_EQ(b.displayText(), "");
}

TEST(PropertyValueFromRow, OptionByPoIdAloneAndFallbacks)
{
    // The names are matched to the values by position, so this list and the value list in the
    // lambda below must keep the same order.
    const QStringList columns{"value_id",  "item_id",     "property_id", "option_id",        "text_value",
                              "property_name", "property_type", "po_id", "option_name", "option_color_hex",
                              "option_position"};
    // The parameters are the five columns that vary, and their order is not the column order: poId
    // comes second here but eighth in the row, and valueId comes last but fills the first column.
    const auto row = [&](QVariant optionId, QVariant poId, QVariant type, QVariant text, QVariant valueId) {
        return db::Row(columns, {valueId, QStringLiteral("I"), QStringLiteral("00000000-0000-0000-0001-000000000002"),
                                 optionId, text, QStringLiteral("Status"), type, poId, QStringLiteral("Reading"),
                                 QStringLiteral("FFAA00"), qint64(2)});
    };
    const QString optionText = QStringLiteral("00000000-0000-0000-0002-000000000002");
    const QString valueText = QStringLiteral("6B1C0F4E-9D2A-4C3B-8E7F-0A1B2C3D4E5F");

    const PropertyValue withOption =
        PropertyValue::fromRow(row(optionText, optionText, QStringLiteral("single_select"), QVariant(), valueText));
    EXPECT_EQ(withOption.id, QUuid::fromString(valueText));
    EXPECT_EQ(withOption.propertyId, PropertyDefinition::statusId);
    EXPECT_EQ(withOption.propertyName, "Status");
    EXPECT_EQ(withOption.propertyType, PropertyType::singleSelect);
    ASSERT_TRUE(withOption.option);
    EXPECT_EQ(withOption.option->id, PropertyOption::readingId);
    // The row has no column of its own for the option's property. The option takes the property_id
    // of the value it belongs to.
    EXPECT_EQ(withOption.option->propertyId, PropertyDefinition::statusId);
    EXPECT_EQ(withOption.option->position, 2);
    // A NULL column reads as no text, not as an empty one, and displayText depends on that
    // difference.
    EXPECT_EQ(withOption.textValue, std::nullopt);

    // The option row is gone (NULL po_id) although option_id is set.
    const PropertyValue orphan =
        PropertyValue::fromRow(row(optionText, QVariant(), QStringLiteral("MULTI_SELECT"), QStringLiteral("5"), "x"));
    // Whether there is an option is decided by po_id alone. Trusting option_id would build an
    // option from a row that no longer exists.
    EXPECT_EQ(orphan.option, std::nullopt);
    // The type falls back to text just as in PropertyDefinition, because the raw value is in
    // capitals.
    EXPECT_EQ(orphan.propertyType, PropertyType::text);
    EXPECT_EQ(orphan.textValue, "5");
    // The value id x cannot be parsed, so a generated id takes its place and not a null one.
    EXPECT_FALSE(orphan.id.isNull());
}

// --- Rules: JSON form

struct RuleDecodeCase
{
    // Becomes part of the test's name, so it must be unique in the table and hold only letters,
    // digits or underscores.
    const char *name;
    const char *json;
    // Whether the text gives a rule set at all; what the set contains is checked by the RuleJson
    // tests.
    bool decodes;
};

class RuleDecoding : public testing::TestWithParam<RuleDecodeCase>
{
};

// Decoding is all or nothing: the result is a complete set or nullopt, never a set with some
// conditions missing.
TEST_P(RuleDecoding, DecodesOrFailsWhole)
{
    const RuleDecodeCase &c = GetParam();
    EXPECT_EQ(FilterRuleSet::fromJson(QByteArray(c.json)).has_value(), c.decodes) << c.json;
}

// A null id or propertyId counts as absent, but one of the wrong type fails, and so does an id
// that is not a UUID. A value must always be a string: 14 days written as a number fails, while
// "14" decodes. Unknown keys are ignored, unknown words for match, field or operator are not. In
// the last case a good condition does not save the set from the bad one beside it.
INSTANTIATE_TEST_SUITE_P(
    Cases, RuleDecoding,
    testing::Values(
        RuleDecodeCase{"EmptyAll", R"({"match":"all","conditions":[]})", true},
        RuleDecodeCase{"SeededWeb",
                       R"({"match":"any","conditions":[{"field":"content_type","op":"eq","value":"html"},)"
                       R"({"field":"content_type","op":"eq","value":"link"}]})",
                       true},
        RuleDecodeCase{"NullIdAndPropertyId",
                       R"({"match":"all","conditions":[{"id":null,"field":"property","op":"has_option",)"
                       R"("value":"Reading","propertyId":null}]})",
                       true},
        RuleDecodeCase{"LowerCaseId",
                       R"({"match":"all","conditions":[{"id":"6b1c0f4e-9d2a-4c3b-8e7f-0a1b2c3d4e5f",)"
                       R"("field":"title","op":"eq","value":"x"}]})",
                       true},
        RuleDecodeCase{"UnknownKeysIgnored",
                       R"({"match":"all","extra":1,"conditions":[{"field":"title","op":"eq","value":"x","z":[]}]})",
                       true},
        RuleDecodeCase{"NotJson", "match=all", false},
        RuleDecodeCase{"Empty", "", false},
        RuleDecodeCase{"TopLevelArray", R"([{"match":"all","conditions":[]}])", false},
        RuleDecodeCase{"MissingMatch", R"({"conditions":[]})", false},
        RuleDecodeCase{"UnknownMatch", R"({"match":"none","conditions":[]})", false},
        RuleDecodeCase{"MatchInCapitals", R"({"match":"ALL","conditions":[]})", false},
        RuleDecodeCase{"MissingConditions", R"({"match":"all"})", false},
        RuleDecodeCase{"ConditionsNotArray", R"({"match":"all","conditions":{}})", false},
        RuleDecodeCase{"ConditionNotObject", R"({"match":"all","conditions":["title"]})", false},
        RuleDecodeCase{"MalformedId", R"({"match":"all","conditions":[{"id":"1","field":"title","op":"eq","value":"x"}]})",
                       false},
        RuleDecodeCase{"NumericId", R"({"match":"all","conditions":[{"id":7,"field":"title","op":"eq","value":"x"}]})",
                       false},
        RuleDecodeCase{"UnknownField", R"({"match":"all","conditions":[{"field":"year","op":"eq","value":"x"}]})", false},
        RuleDecodeCase{"UnknownOperator", R"({"match":"all","conditions":[{"field":"title","op":"gt","value":"x"}]})",
                       false},
        RuleDecodeCase{"MissingValue", R"({"match":"all","conditions":[{"field":"title","op":"eq"}]})", false},
        RuleDecodeCase{"NumericValue",
                       R"({"match":"all","conditions":[{"field":"last_opened_at","op":"within_days","value":14}]})",
                       false},
        RuleDecodeCase{"NullValue", R"({"match":"all","conditions":[{"field":"title","op":"eq","value":null}]})",
                       false},
        RuleDecodeCase{"NumericPropertyId",
                       R"({"match":"all","conditions":[{"field":"property","op":"eq","value":"x","propertyId":1}]})",
                       false},
        RuleDecodeCase{"OneBadConditionAmongGood",
                       R"({"match":"all","conditions":[{"field":"title","op":"eq","value":"x"},{"field":"title"}]})",
                       false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(RuleJson, SeededRulesGetFreshIdsAtEveryDecoding)
{
    // The condition has no id, which is allowed, so the decoder has to supply one.
    const QByteArray recentlyRead =
        R"({"match":"all","conditions":[{"field":"last_opened_at","op":"within_days","value":"14"}]})";
    const auto first = FilterRuleSet::fromJson(recentlyRead);
    const auto second = FilterRuleSet::fromJson(recentlyRead);
    // The lines below dereference both results, so the test has to stop here if either decoding
    // failed.
    ASSERT_TRUE(first && second);
    ASSERT_EQ(first->conditions.size(), 1);
    EXPECT_EQ(first->conditions[0].field, FilterField::lastOpenedAt);
    EXPECT_EQ(first->conditions[0].op, FilterOperator::withinDays);
    EXPECT_EQ(first->conditions[0].value, "14");
    EXPECT_EQ(first->conditions[0].propertyId, std::nullopt);
    EXPECT_NE(first->conditions[0].id, second->conditions[0].id);
    // Condition ids take part in equality. Two decodings of the same text without ids therefore
    // never compare equal, although field, operator and value agree.
    EXPECT_NE(*first, *second);
}

// Once rules have been written their ids are in the text, so unlike the seeded rules they come
// back equal.
TEST(RuleJson, WrittenRulesReadBackEqual)
{
    FilterRuleSet rules;
    rules.match = FilterRuleSet::MatchMode::any;
    // The two conditions cover opposite cases: one has a non-ASCII value and a property id, the
    // other an empty value and no property id.
    rules.conditions = {
        FilterCondition{QUuid::createUuid(), FilterField::property, FilterOperator::hasOption, QStringLiteral("Réading"),
                        QStringLiteral("00000000-0000-0000-0001-000000000002")},
        FilterCondition{QUuid::createUuid(), FilterField::source, FilterOperator::neq, QString(), std::nullopt},
    };
    const QByteArray json = rules.toJson();
    EXPECT_EQ(FilterRuleSet::fromJson(json), rules);
    EXPECT_EQ(qHash(*FilterRuleSet::fromJson(json)), qHash(rules));

    // Reads the text with Qt alone. The round trip above would also pass if writer and reader
    // shared the same wrong key or spelling.
    const QJsonObject object = QJsonDocument::fromJson(json).object();
    const QJsonObject first = object["conditions"][0].toObject();
    const QJsonObject second = object["conditions"][1].toObject();
    EXPECT_EQ(object["match"].toString(), "any");
    // Ids are written in capitals and without braces, the same form as the ids in the rows above.
    EXPECT_EQ(first["id"].toString(), rules.conditions[0].id.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_EQ(first["op"].toString(), "has_option");
    EXPECT_EQ(first["field"].toString(), "property");
    EXPECT_TRUE(first.contains("propertyId"));
    // An absent property id leaves the key out altogether; it is not written as null, although the
    // decoder would accept that.
    EXPECT_FALSE(second.contains("propertyId"));
    // The literal is split after the accented letter because a hex escape takes in every hex digit
    // that follows, and the a and d of the next word would be read as part of it.
    EXPECT_FALSE(json.contains(' ') && !json.contains("R\xc3\xa9" "ading")); // compact
}

TEST(RuleJson, RawValuesInDeclarationOrder)
{
    QStringList fields, ops;
    for (FilterField f : allCases<FilterField>())
        fields << toRawValue(f);
    for (FilterOperator o : allCases<FilterOperator>())
        ops << toRawValue(o);
    // These words are stored inside saved rules. Changing one would make every saved set that uses
    // it fail to decode and so lose its rules.
    EXPECT_EQ(fields, (QStringList{"content_type", "last_opened_at", "created_at", "title", "author", "property",
                                   "source"}));
    EXPECT_EQ(ops, (QStringList{"eq", "neq", "contains", "within_days", "has_option"}));
    EXPECT_EQ(fromRawValue<FilterOperator>(QStringLiteral("withinDays")), std::nullopt);
}

} // namespace
