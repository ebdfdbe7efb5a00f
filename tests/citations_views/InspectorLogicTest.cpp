// The inspectors' pure logic: which duplicate set a selection shows, the
// keeper, the comparison rows, Skip and Merge; the single-select writes,
// the editors offered, the file facts and which cover bytes show.

#include "browser/DuplicateMerge.h"
#include "browser/ItemInspector.h"
#include "library/model/CSLItemJson.h"

#include <gtest/gtest.h>

namespace inspector_logic_test {

using namespace vesk;

// Builds an item in memory, without a catalogue. The id is random, so items of the same title stay
// distinct, and tests must compare ids or titles and not rely on fixed ones.
LibraryItem item(const char *title, const char *added, const char *author = "", std::optional<const char *> csl = {},
                 int attachments = 1)
{
    LibraryItem i;
    i.id = QUuid::createUuid();
    i.title = QString::fromUtf8(title);
    i.author = QString::fromUtf8(author);
    i.dateAdded = QDateTime::fromString(QString::fromUtf8(added), Qt::ISODate);
    for (int n = 0; n < attachments; ++n)
        i.attachments.append(Attachment{});
    // The text has to be a record that parses, as value() throws when there is none. A broken
    // literal thus fails the test at once instead of passing as an item without a record.
    if (csl)
        i.referenceMetadata = ReferenceMetadata{cslItemFromJsonText(QByteArray(*csl)).value()};
    return i;
}

// Reduces a list to its titles, so that an order can be compared at a glance and a failure prints
// readable names.
QStringList titles(const QList<LibraryItem> &items)
{
    QStringList out;
    for (const LibraryItem &i : items)
        out << i.title;
    return out;
}

// Set A is listed with the later date first on purpose. That separates the two orders in play:
// selection and Skip follow the list as given, while the keeper follows the dates.
TEST(DuplicateMerge, SelectedSetSkipAndMergeFollowTheListOrder)
{
    const LibraryItem a1 = item("A", "2024-03-02T00:00:00Z"), a2 = item("A", "2024-03-01T00:00:00Z");
    const LibraryItem b1 = item("B", "2024-01-01T00:00:00Z"), b2 = item("B", "2024-01-02T00:00:00Z");
    const QList<QList<LibraryItem>> groups{{a1, a2}, {b1, b2}};

    EXPECT_FALSE(selectedDuplicateGroup(groups, {}));
    // An id that is in no set is treated like an empty selection.
    EXPECT_FALSE(selectedDuplicateGroup(groups, {QUuid::createUuid()}));
    // The selection is a set of ids and has no order of its own. With one id from each group
    // selected, the order of the groups has to decide.
    EXPECT_EQ(selectedDuplicateGroup(groups, {b2.id, a1.id})->front().id, a1.id) << "the earlier set wins";

    // Skip goes to the first item of the next set as listed. From a2 in the first set that is b1.
    EXPECT_EQ(selectionAfterSkip(groups, {a2.id}), QSet<QUuid>{b1.id});
    EXPECT_TRUE(selectionAfterSkip(groups, {b1.id}).isEmpty()) << "the last set clears, no wrap";
    EXPECT_TRUE(selectionAfterSkip(groups, {}).isEmpty());

    const QList<LibraryItem> sorted = sortedDuplicateSet(groups[0]);
    // a1 was added on 2 March and a2 on 1 March, so sorting turns the listed order around and a2
    // becomes the default keeper.
    EXPECT_EQ(sorted.front().id, a2.id) << "earliest added first";
    EXPECT_EQ(effectiveKeeperId(sorted, std::nullopt), a2.id);
    const QUuid stranger = QUuid::createUuid();
    EXPECT_EQ(effectiveKeeperId(sorted, stranger), stranger) << "a chosen keeper holds even outside the set";
    EXPECT_FALSE(mergePlan(sorted, stranger)) << "and Merge then does nothing";
    // Even an empty set gives an id that is not null, so a caller cannot tell from the result that
    // the set had no members.
    EXPECT_NE(effectiveKeeperId({}, std::nullopt), QUuid());
}

// The sort has to be stable. X and Y share a date and must stay in the order given, or the default
// keeper could change between two looks at the same set.
TEST(DuplicateMerge, EqualDatesKeepTheSetOrderAndMergeHandsOverEarliestFirst)
{
    const LibraryItem x = item("X", "2024-05-01T00:00:00Z"), y = item("Y", "2024-05-01T00:00:00Z");
    const LibraryItem z = item("Z", "2023-01-01T00:00:00Z");
    const QList<LibraryItem> sorted = sortedDuplicateSet({x, y, z});
    EXPECT_EQ(titles(sorted), (QStringList{"Z", "X", "Y"}));
    const auto plan = mergePlan(sorted, y.id);
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->keeper.id, y.id);
    // The others keep the sorted order with the keeper taken out: Z, X, Y without Y is Z, X. The
    // merge view's test shows why it matters, as the first of them hands over its record.
    EXPECT_EQ(titles(plan->others), (QStringList{"Z", "X"}));
}

TEST(DuplicateMerge, ComparisonRowsAndTheirAgreement)
{
    // One item per kind of date: a full one, a record whose first date part is empty, and no
    // record at all. The attachment counts 2, 0 and 1 differ so that a mixed-up column would show.
    const QList<LibraryItem> sorted{
        item("Same", "2024-01-01T10:00:00Z", "", R"({"type":"book","issued":{"date-parts":[[2020]]}})", 2),
        item("Same", "2024-01-02T10:00:00Z", "Ann Roe", R"({"type":"book","issued":{"date-parts":[[]]}})", 0),
        item("Same", "2024-01-03T10:00:00Z", "", std::nullopt, 1)};
    // The locale is fixed because the rows hold formatted text, which would otherwise depend on
    // the machine running the test.
    const QList<ComparisonRow> rows = comparisonRows(sorted, QLocale(QLocale::English, QLocale::UnitedStates));
    QStringList labels;
    for (const ComparisonRow &r : rows)
        labels << r.label;
    EXPECT_EQ(labels, (QStringList{"Title", "Author", "Year", "DOI", "Attachments", "Date Added"}));
    EXPECT_TRUE(rows[0].agrees());
    // A missing author shows as an empty cell, whereas a missing year or DOI shows as a dash.
    EXPECT_EQ(rows[1].values, (QStringList{"", "Ann Roe", ""}));
    EXPECT_FALSE(rows[1].agrees());
    EXPECT_EQ(rows[2].values, (QStringList{"2020", "-", "-"})) << "an empty first date part counts as none";
    // A dash counts as a value when agreement is judged, so 2020 beside two dashes disagrees,
    // while three dashes in the DOI row agree.
    EXPECT_FALSE(rows[2].agrees());
    EXPECT_EQ(rows[3].values, (QStringList{"-", "-", "-"}));
    EXPECT_TRUE(rows[3].agrees()) << "no DOI anywhere agrees";
    EXPECT_EQ(rows[4].values, (QStringList{"2", "0", "1"}));
}

// Options are named by index because their ids are random on each run. For a removal, written is
// the option to take off, which is the current one.
struct SingleSelectCase
{
    const char *name;
    std::optional<int> current; // index into the options
    std::optional<int> chosen;  // none: the "None" entry
    SingleSelectWrite::Kind kind;
    std::optional<int> written;
};

class SingleSelect : public ::testing::TestWithParam<SingleSelectCase>
{
};

TEST_P(SingleSelect, IsOneWriteOrNone)
{
    const SingleSelectCase &c = GetParam();
    const QList<PropertyOption> options{PropertyOption{QUuid::createUuid(), QUuid(), QStringLiteral("Read"), QStringLiteral("00FF00"), 0},
                                        PropertyOption{QUuid::createUuid(), QUuid(), QStringLiteral("Unread"), QStringLiteral("FF0000"), 1}};
    // Turns an index into the option itself, and no index into no option, so all three columns of
    // a case go through the same step.
    const auto pick = [&](std::optional<int> i) { return i ? std::optional<PropertyOption>(options[*i]) : std::nullopt; };
    const SingleSelectWrite write = singleSelectWrite(pick(c.current), pick(c.chosen));
    EXPECT_EQ(write.kind, c.kind);
    EXPECT_EQ(write.option, pick(c.written));
}

// Choosing the option already held is still a set, not a removal: case 0, 0 writes option 0. A
// removal comes from "None" while something is held, and "None" with nothing held writes nothing.
INSTANTIATE_TEST_SUITE_P(
    , SingleSelect,
    ::testing::Values(SingleSelectCase{"NoneWhileNothingIsSetWritesNothing", std::nullopt, std::nullopt,
                                       SingleSelectWrite::Kind::nothing, std::nullopt},
                      SingleSelectCase{"NoneRemovesTheCurrent", 0, std::nullopt, SingleSelectWrite::Kind::remove, 0},
                      SingleSelectCase{"AnotherOptionIsOneSet", 0, 1, SingleSelectWrite::Kind::set, 1},
                      SingleSelectCase{"TheCurrentOptionAgainIsOneSet", 0, 0, SingleSelectWrite::Kind::set, 0},
                      SingleSelectCase{"AFirstChoice", std::nullopt, 1, SingleSelectWrite::Kind::set, 1}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ItemInspector, EditorsCurrentOptionAndFileFacts)
{
    PropertyDefinition tags{.id = QUuid::createUuid(), .name = QStringLiteral("Tags"), .type = PropertyType::multiSelect};
    PropertyDefinition status{.id = QUuid::createUuid(), .name = QStringLiteral("Status"), .type = PropertyType::singleSelect};
    PropertyDefinition rating{.id = QUuid::createUuid(), .name = QStringLiteral("Rating"), .type = PropertyType::number};
    PropertyDefinition note{.id = QUuid::createUuid(), .name = QStringLiteral("Note"), .type = PropertyType::text};
    QStringList names;
    // The result keeps the input order and drops the number and text properties, as the inspector
    // has editors for the two select types alone.
    for (const PropertyDefinition &p : editableProperties({tags, status, rating, note}))
        names << p.name;
    EXPECT_EQ(names, (QStringList{"Tags", "Status"}));

    LibraryItem i = item("T", "2024-03-05T12:00:00Z", "", std::nullopt, 0);
    const PropertyOption read{QUuid::createUuid(), status.id, QStringLiteral("Read"), QStringLiteral("00FF00"), 0};
    EXPECT_FALSE(currentOption(i, status));
    // The second value does hold an option, yet the answer is none: the lookup stops at the first
    // value of the property and does not search on for one with an option.
    i.propertyValues = {PropertyValue{.id = QUuid::createUuid(), .propertyId = status.id}, PropertyValue{.id = QUuid::createUuid(), .propertyId = status.id, .option = read}};
    EXPECT_FALSE(currentOption(i, status)) << "a first value without an option counts as none";
    // The Tags value has no option here, so the set of assigned ids for Tags must come out empty
    // and not hold a null id.
    i.propertyValues = {PropertyValue{.id = QUuid::createUuid(), .propertyId = status.id, .option = read}, PropertyValue{.id = QUuid::createUuid(), .propertyId = tags.id}};
    EXPECT_EQ(currentOption(i, status)->id, read.id);
    EXPECT_EQ(assignedOptionIds(i, status), QSet<QUuid>{read.id});
    EXPECT_TRUE(assignedOptionIds(i, tags).isEmpty());

    const QLocale us(QLocale::English, QLocale::UnitedStates);
    QList<InfoRow> rows = fileInfoRows(i, us);
    // The size is asserted before the indexing below, which would otherwise run past the end of a
    // shorter list.
    ASSERT_EQ(rows.size(), 4) << "never opened: no Opened row";
    EXPECT_EQ(rows[0], (InfoRow{QStringLiteral("File Name"), QString()}));
    EXPECT_EQ(rows[1], (InfoRow{QStringLiteral("Pages"), QStringLiteral("0")}));
    EXPECT_EQ(rows[2].label, QStringLiteral("Size"));
    EXPECT_EQ(rows[2].value, us.formattedDataSize(0, 1, QLocale::DataSizeSIFormat));
    // Checks just the month, since the day and time are shown in local time. Noon UTC on 5 March
    // is in March in every time zone.
    EXPECT_TRUE(rows[3].value.contains(QLatin1String("Mar"))) << rows[3].value.toStdString();

    Attachment file;
    file.fileName = QStringLiteral("paper.pdf");
    file.pageCount = 12;
    file.fileSize = 1'500'000;
    i.attachments = {file};
    i.lastOpenedAt = QDateTime::fromString(QStringLiteral("2024-04-01T12:00:00Z"), Qt::ISODate);
    rows = fileInfoRows(i, us);
    ASSERT_EQ(rows.size(), 5);
    EXPECT_EQ(rows[0].value, QStringLiteral("paper.pdf"));
    EXPECT_EQ(rows[1].value, QStringLiteral("12"));
    // 1,500,000 bytes divided by 1000 twice is 1.5. With a base of 1024 the number would come out
    // near 1.43.
    EXPECT_EQ(rows[2].value, QStringLiteral("1.5 MB")) << "SI units";
    EXPECT_EQ(rows[4].label, QStringLiteral("Opened"));
}

// Two decisions are tested side by side: whether a cover should be generated, and which bytes to
// show. Stored bytes win in both, and generated ones count just for the id they were made for.
TEST(ItemInspector, ACoverShowsOnlyForTheItemItWasMadeFor)
{
    LibraryItem page = item("Page", "2024-01-01T00:00:00Z");
    // The html type is what makes this item a candidate for a generated cover. The items further
    // down keep the default type or have no attachment, and are refused.
    page.attachments[0].contentType = ContentType::html;
    const QByteArray made("made");
    EXPECT_TRUE(wantsGeneratedCover(page, std::nullopt));
    EXPECT_EQ(shownCoverBytes(page.id, std::nullopt, made, page.id), made);
    EXPECT_FALSE(shownCoverBytes(page.id, std::nullopt, made, QUuid::createUuid())) << "made for another item";
    const QByteArray stored("not an image");
    EXPECT_FALSE(wantsGeneratedCover(page, stored)) << "own bytes, even broken ones, stop the generation";
    // Stored bytes are handed on even though they are no image and a generated cover is at hand.
    EXPECT_EQ(shownCoverBytes(page.id, stored, made, page.id), stored);

    LibraryItem pdf = item("Paper", "2024-01-01T00:00:00Z");
    EXPECT_FALSE(wantsGeneratedCover(pdf, std::nullopt));
    EXPECT_FALSE(wantsGeneratedCover(item("None", "2024-01-01T00:00:00Z", "", std::nullopt, 0), std::nullopt));
}

} // namespace inspector_logic_test
