/*
 * Drives the reference form's model from loaded record to catalogue row and checks what each step
 * keeps, drops or refuses. Tests load a CSL record into the editor, change its public state as the
 * form would, then build or save and read the row back from the database. The fixture shares one
 * catalogue item, one service and one editor, and counts the editor's invalidation callbacks in
 * order to tell a completed write from a refused one. Date texts run as a parameterized suite over
 * the same fixture, and DOI lookups run against a local replay server whose answers are queued
 * before each request.
 */
#include "citations/ReferenceEditor.h"

#include "CatalogFixture.h"
#include "citations/CrossRefClient.h"
#include "citations/ReferenceService.h"
#include "library/model/CSLItemJson.h"
#include "support/ReplayServer.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QNetworkAccessManager>

using namespace vesk;
using Field = ReferenceEditorField;

namespace {

// A stored record with more than the journal-article form shows.
CSLItem storedRecord()
{
    // Each unusual member has a job: publisher, call number and director have no place on the
    // article form, the second author has only a literal name, and the access date is raw text
    // without date parts. A save that rebuilt the record from the form alone would lose them. The
    // call to value() throws if the JSON does not parse, so a broken literal stops the test at
    // once.
    return cslItemFromJsonText(R"({
        "id": "roe2021", "type": "article-journal",
        "title": "Quiet Rivers", "container-title": "Hydrology", "volume": "12",
        "publisher": "Not on the article form", "call-number": "QH 541",
        "author": [{"family": "Roe", "given": "Ann"}, {"literal": "Quiet Rivers Institute"}],
        "editor": [{"family": "Ed", "given": "E"}],
        "director": [{"family": "Dir"}],
        "issued": {"date-parts": [[2021, 3, 15]]},
        "accessed": {"raw": "last spring"},
        "original-date": {"date-parts": [[1901, 2]]}
    })").value();
}

class ReferenceEditorTest : public vesk::test::CatalogFixture
{
protected:
    // The base set-up comes first because the item needs an open catalogue, and the item comes
    // before the editor because the editor is built with its id. The callback captures the
    // fixture, not the editor, so it can still count after a test destroys the editor.
    void SetUp() override
    {
        CatalogFixture::SetUp();
        itemId = addItem(QStringLiteral("Quiet Rivers"));
        service = std::make_unique<ReferenceService>(queue());
        editor = std::make_unique<ReferenceEditor>(*service, itemId, [this] { ++invalidations; });
    }

    // Reads the database afresh on each call, so it shows what was written and not what the editor
    // holds. It is empty until a citation row exists; tests that dereference it directly must have
    // saved first.
    std::optional<CSLItem> storedItem()
    {
        const auto row = citationRow(itemId);
        return row ? cslItemFromJsonText(row->text(QStringLiteral("csl_json")).toUtf8()) : std::nullopt;
    }

    QString itemId;
    // Declared before the editor, which is built on a reference to it: members are destroyed in
    // reverse order, so the service goes last.
    std::unique_ptr<ReferenceService> service;
    std::unique_ptr<ReferenceEditor> editor;
    int invalidations = 0;
};

} // namespace

TEST_F(ReferenceEditorTest, LoadFillsOnlyWhatTheTypeShows)
{
    editor->loadFromItem(storedRecord(), QStringLiteral("roe2021"), QStringLiteral("PMID: 1"));
    const auto &s = editor->state;
    EXPECT_EQ(s.cslType, CSLItemType::articleJournal);
    EXPECT_EQ(s.citeKeyText, QStringLiteral("roe2021"));
    EXPECT_EQ(s.extraText, QStringLiteral("PMID: 1"));
    // Comparing the whole map also proves absence: publisher and call number are in the record but
    // must not appear among the form's values.
    EXPECT_EQ(s.fieldValues, (std::map<QString, QString>{{QStringLiteral("title"), QStringLiteral("Quiet Rivers")},
                                                         {QStringLiteral("containerTitle"), QStringLiteral("Hydrology")},
                                                         {QStringLiteral("volume"), QStringLiteral("12")}}));
    EXPECT_EQ(s.creatorValues.size(), 2u); // author and editor; the director is not on this form
    EXPECT_EQ(s.dateString, QStringLiteral("2021-03-15")) << "the whole date, not its year alone";
    // The stored access date is only the raw text "last spring", which gives the form no date to
    // show.
    EXPECT_EQ(s.accessedString, QString());
    EXPECT_EQ(s.contextualDateStrings, (std::map<QString, QString>{{QStringLiteral("originalDate"), QStringLiteral("1901-02")}}));
    EXPECT_EQ(invalidations, 0);
    EXPECT_FALSE(citationRow(itemId)); // loading writes nothing

    // An editor can be made without a callback. Loading no record ignores the cite key and extra
    // text passed along with it, so the state stays blank.
    ReferenceEditor fresh(*service, itemId);
    fresh.loadFromItem(std::nullopt, QStringLiteral("x"), QStringLiteral("y"));
    EXPECT_EQ(fresh.state.citeKeyText, QString());
}

// Saving an edit keeps every variable, name and date part the form did not show.
TEST_F(ReferenceEditorTest, SaveKeepsWhatTheFormDoesNotShow)
{
    const CSLItem stored = storedRecord();
    editor->loadFromItem(stored, std::nullopt, std::nullopt);
    // The padding and line break must be gone from the stored value, which is compared with plain
    // "13" below.
    editor->state.fieldValues[QStringLiteral("volume")] = QStringLiteral(" 13 \n");
    ASSERT_TRUE(editor->save());
    EXPECT_EQ(invalidations, 1);

    const auto saved = storedItem();
    ASSERT_TRUE(saved);
    CSLItem expected = stored;
    expected.setField(QStringLiteral("13"), CSLFieldKey::volume);
    // Equality over the whole item catches a loss in any variable; the checks after it name the
    // likeliest ones so that a failure is easier to read.
    EXPECT_EQ(*saved, expected);
    // In particular:
    EXPECT_EQ(saved->issued->dateParts, (QList<QList<qint64>>{{2021, 3, 15}}));
    EXPECT_EQ(saved->authors()->at(1).literal, QStringLiteral("Quiet Rivers Institute"));
    EXPECT_EQ(saved->field(CSLFieldKey::callNumber), QStringLiteral("QH 541"));
    EXPECT_EQ(saved->accessed->raw, QStringLiteral("last spring"));
    EXPECT_EQ(saved->otherMembers.value(QStringLiteral("id")).toString(), QStringLiteral("roe2021"));
}

// Covers the ways a form value can change a stored one: whitespace only removes the variable,
// padded text is trimmed, an unknown key is not written, and a missing date entry clears that
// date. Typing 2022 over 2021-03-15 replaces the whole date, so the old month and day must not
// linger behind the new year.
TEST_F(ReferenceEditorTest, ClearedFieldsAndChangedYearsAreSaved)
{
    editor->loadFromItem(storedRecord(), std::nullopt, std::nullopt);
    editor->state.fieldValues[QStringLiteral("containerTitle")] = QStringLiteral(" \n\t");
    editor->state.fieldValues[QStringLiteral("DOI")] = QStringLiteral(" 10.1/x ");
    editor->state.fieldValues[QStringLiteral("notAKey")] = QStringLiteral("dropped");
    editor->state.dateString = QStringLiteral("2022");
    editor->state.contextualDateStrings.erase(QStringLiteral("originalDate"));
    ASSERT_TRUE(editor->save());
    const CSLItem saved = *storedItem();
    EXPECT_FALSE(saved.containerTitle());
    EXPECT_EQ(saved.doi(), QStringLiteral("10.1/x"));
    EXPECT_EQ(saved.issued->dateParts, (QList<QList<qint64>>{{2022}}));
    EXPECT_FALSE(saved.originalDate);
    EXPECT_FALSE(saved.otherMembers.contains(QStringLiteral("notAKey")));
}

// One typed text and the date it should give. An empty date covers two outcomes, a blank text and
// a refused one, which the test tells apart by the text itself.
struct DateCase
{
    const char *name;
    const char *text;
    std::optional<CSLDate> date;
};

class EditorDates : public ReferenceEditorTest, public ::testing::WithParamInterface<DateCase> {};

// Nothing is loaded first, so there is no stored date to fall back on and the result depends on
// the text alone. The same text goes into the issued date and a contextual date, since both must
// follow the same rules.
TEST_P(EditorDates, DateTextsWithoutAStoredDate)
{
    editor->state.fieldValues[QStringLiteral("title")] = QStringLiteral("T");
    editor->state.dateString = QString::fromUtf8(GetParam().text);
    editor->state.contextualDateStrings[QStringLiteral("submitted")] = QString::fromUtf8(GetParam().text);
    const CSLItem built = editor->buildCSLItem();
    EXPECT_EQ(built.issued, GetParam().date);
    EXPECT_EQ(built.submitted, GetParam().date);
    // A refused date does not fail the save: the rest of the record is written and the problem is
    // reported through dateErrors.
    EXPECT_TRUE(editor->save());
    // For "2017-02-30" there is no date but there is text, so one error is expected under each
    // key. For "" there is no date either, yet a blank row is a valid way to have none, so no
    // error is expected.
    const bool refused = GetParam().date == std::nullopt && !QString::fromUtf8(GetParam().text).trimmed().isEmpty();
    EXPECT_EQ(editor->state.dateErrors.count(QStringLiteral("issued")), refused ? 1u : 0u);
    EXPECT_EQ(editor->state.dateErrors.count(QStringLiteral("submitted")), refused ? 1u : 0u);
}

CSLDate ymd(qint64 y, std::optional<qint64> m = {}, std::optional<qint64> d = {}) { return CSLDate::fromParts(y, m, d); }

// The accepted texts keep the precision typed: "2017-04" gives year and month with no day. The
// refused ones include dates that look well formed but do not exist, and a run of twenty nines,
// which is beyond the range of a 64-bit year and must be refused, not wrapped.
INSTANTIATE_TEST_SUITE_P(Texts, EditorDates,
                         ::testing::Values(DateCase{"plainYear", "2019", ymd(2019)}, DateCase{"negative", "-44", ymd(-44)},
                                           DateCase{"plusSign", "+7", ymd(7)}, DateCase{"spacesAround", " 2019 ", ymd(2019)},
                                           DateCase{"fullDate", "2017-04-25", ymd(2017, 4, 25)},
                                           DateCase{"yearAndMonth", "2017-04", ymd(2017, 4)},
                                           DateCase{"slashesAndOneDigit", "2017/4/5", ymd(2017, 4, 5)},
                                           DateCase{"dayMonthYear", "25 April 2017", ymd(2017, 4, 25)},
                                           DateCase{"monthDayYear", "April 25, 2017", ymd(2017, 4, 25)},
                                           DateCase{"abbreviatedMonthYear", "Apr. 2017", ymd(2017, 4)},
                                           DateCase{"septAndOrdinal", "Sept 3rd, 2001", ymd(2001, 9, 3)},
                                           DateCase{"noSuchDay", "2017-02-30", std::nullopt},
                                           DateCase{"noSuchMonth", "2017-13", std::nullopt},
                                           DateCase{"noSuchMonthName", "25 Smarch 2017", std::nullopt},
                                           DateCase{"letters", "n.d.", std::nullopt}, DateCase{"loneSign", "-", std::nullopt},
                                           DateCase{"overflow", "99999999999999999999", std::nullopt},
                                           DateCase{"empty", "", std::nullopt}),
                         [](const auto &info) { return std::string(info.param.name); });

// A row left as it was keeps the stored date whole; a text that is no date
// changes nothing stored.
TEST_F(ReferenceEditorTest, StoredDatesOutliveUnchangedAndRefusedRows)
{
    CSLItem record(QStringLiteral("book"));
    record.setField(QStringLiteral("T"), CSLFieldKey::title);
    CSLDate range;
    // A range has two date parts, but the form shows only the first, 2017-04-25. Parsing that text
    // again would lose the end, 2017-05-02, so an untouched row has to give back the stored date
    // itself.
    range.dateParts = QList<QList<qint64>>{{2017, 4, 25}, {2017, 5, 2}};
    record.issued = range;
    editor->loadFromItem(record, std::nullopt, std::nullopt);
    EXPECT_EQ(editor->state.dateString, QStringLiteral("2017-04-25"));
    EXPECT_EQ(editor->buildCSLItem().issued, range);
    editor->state.dateString = QStringLiteral("next spring");
    EXPECT_TRUE(editor->save());
    EXPECT_EQ(editor->state.dateErrors.at(QStringLiteral("issued")), ReferenceEditor::kDateError);
    // Checked after the save, so the record the editor now works from must still hold the full
    // range for the next save.
    EXPECT_EQ(editor->loadedRecord()->issued, range);
}

TEST_F(ReferenceEditorTest, CreatorRules)
{
    editor->loadFromItem(storedRecord(), std::nullopt, std::nullopt);
    // A blank new row is dropped; a given-only name is kept with its empty family.
    editor->addCreator(QStringLiteral("translator"));
    // Two translator rows now exist. Row 0 stays blank and row 1 gets a given name, so the built
    // list has one entry and Ada moves from index 1 to the front.
    editor->addCreator(QStringLiteral("translator"));
    editor->setGivenNameAt(QStringLiteral("translator"), 1, QStringLiteral("Ada"));
    editor->setFamilyNameAt(QStringLiteral("missing-role"), 0, QStringLiteral("x")); // no effect
    editor->setFamilyNameAt(QStringLiteral("translator"), 5, QStringLiteral("x"));    // no effect
    EXPECT_EQ(editor->givenNameAt(QStringLiteral("translator"), 1), QStringLiteral("Ada"));
    EXPECT_EQ(editor->familyNameAt(QStringLiteral("translator"), 9), QString());
    EXPECT_EQ(editor->familyNameAt(QStringLiteral("nobody"), 0), QString());
    // A name of spaces only is a name.
    editor->addCreator(QStringLiteral("recipient"));
    editor->setFamilyNameAt(QStringLiteral("recipient"), 0, QStringLiteral("  "));

    const CSLItem built = editor->buildCSLItem();
    ASSERT_TRUE(built.translators());
    ASSERT_EQ(built.translators()->size(), 1);
    EXPECT_EQ(built.translators()->first().family, QString());
    EXPECT_EQ(built.translators()->first().given, QStringLiteral("Ada"));
    EXPECT_EQ(built.names(CSLCreatorRole::recipient)->first().family, QStringLiteral("  "));
    EXPECT_EQ(built.authors()->size(), 2); // the institution stays

    // With no record loaded and one blank row, the role is absent altogether and not present as an
    // empty list.
    ReferenceEditor blank(*service, itemId);
    blank.addCreator(QStringLiteral("author"));
    EXPECT_FALSE(blank.buildCSLItem().authors());
}

// Removal saves by itself, without a call to save(), which is why the callback count rises after
// each one. The role's key must leave the state along with its last name, and the later explicit
// save shows that the editor is not merged back in from the previously loaded record.
TEST_F(ReferenceEditorTest, RemovingTheLastNameDropsTheRoleAndSaves)
{
    editor->loadFromItem(storedRecord(), std::nullopt, std::nullopt);
    editor->removeCreator(QStringLiteral("editor"), 3); // outside: nothing removed, still saves
    EXPECT_EQ(invalidations, 1);
    EXPECT_TRUE(storedItem()->editors());
    editor->removeCreator(QStringLiteral("editor"), 0);
    EXPECT_EQ(editor->state.creatorValues.count(QStringLiteral("editor")), 0u);
    EXPECT_EQ(invalidations, 2);
    EXPECT_FALSE(storedItem()->editors());
    EXPECT_TRUE(storedItem()->directors()); // not on the form: kept
    // The next save does not bring it back.
    ASSERT_TRUE(editor->save());
    EXPECT_FALSE(storedItem()->editors());
}

TEST_F(ReferenceEditorTest, TypeChoice)
{
    CSLItem odd = storedRecord();
    odd.type = QStringLiteral("musical_score");
    editor->loadFromItem(odd, std::nullopt, std::nullopt);
    EXPECT_EQ(editor->state.cslType, CSLItemType::document);
    EXPECT_EQ(editor->buildCSLItem().type, QStringLiteral("musical_score")); // shown as Document, kept
    // The unknown type is kept only while the choice stays where loading put it. Picking another
    // type is a real edit and replaces it.
    editor->state.cslType = CSLItemType::book;
    EXPECT_EQ(editor->buildCSLItem().type, QStringLiteral("book"));
}

// The arguments are the row's own field, the field that had focus and the field that gets it. A
// row saves only when it is the one losing focus, so moving from date to accessed saves the date
// row and not the accessed one.
TEST(ReferenceEditorFocus, DateFieldsSaveWhenFocusLeavesThem)
{
    const Field date = Field::of(Field::Kind::date);
    const Field accessed = Field::of(Field::Kind::accessed);
    EXPECT_TRUE(savesOnFocusChange(date, date, std::nullopt));
    EXPECT_TRUE(savesOnFocusChange(date, date, accessed));
    EXPECT_FALSE(savesOnFocusChange(accessed, date, accessed)); // gaining focus saves nothing
    EXPECT_FALSE(savesOnFocusChange(date, std::nullopt, date));
    EXPECT_FALSE(savesOnFocusChange(date, accessed, std::nullopt));
    const Field event = Field::of(Field::Kind::contextualDate, QStringLiteral("eventDate"));
    // Both fields are contextual dates and differ only in their key, so the key must count in the
    // comparison or moving between two such rows would not save. The index counts likewise for two
    // authors' family names.
    EXPECT_TRUE(savesOnFocusChange(event, event, Field::of(Field::Kind::contextualDate, QStringLiteral("submitted"))));
    EXPECT_NE(Field::of(Field::Kind::creatorFamily, QStringLiteral("author"), 0),
              Field::of(Field::Kind::creatorFamily, QStringLiteral("author"), 1));
}

TEST_F(ReferenceEditorTest, CiteKeyCommit)
{
    const QString other = addItem(QStringLiteral("Other"));
    // Another item takes the key directly in the table, so that the commit below meets a real
    // duplicate.
    queue().write([&](db::Database &d) {
        d.execute(QStringLiteral("UPDATE items SET cite_key = 'taken' WHERE id = ?"), {other});
    });
    editor->state.citeKeyText = QStringLiteral(" \t ");
    EXPECT_FALSE(editor->commitCiteKey());
    editor->state.citeKeyText = QStringLiteral(" taken\t");
    // The key is trimmed before it is compared: " taken\t" clashes with 'taken', and the message
    // quotes the trimmed form. Neither refusal calls the callback, and the successful commit that
    // follows clears the error.
    EXPECT_FALSE(editor->commitCiteKey());
    EXPECT_EQ(editor->state.citeKeyError, QStringLiteral("Cite key 'taken' is already in use."));
    EXPECT_EQ(invalidations, 0);
    editor->state.citeKeyText = QStringLiteral("  mine ");
    EXPECT_TRUE(editor->commitCiteKey());
    EXPECT_FALSE(editor->state.citeKeyError);
    EXPECT_EQ(editor->state.citeKeyText, QStringLiteral("  mine ")); // kept as typed
    EXPECT_EQ(itemRow(itemId).text(QStringLiteral("cite_key")), QStringLiteral("mine"));
    EXPECT_EQ(invalidations, 1);
}

TEST_F(ReferenceEditorTest, ExtraFieldIsTrimmedAndEmptyIsNull)
{
    editor->state.extraText = QStringLiteral("  PMID: 5 \n");
    ASSERT_TRUE(editor->saveExtraField());
    EXPECT_EQ(itemRow(itemId).text(QStringLiteral("extra")), QStringLiteral("PMID: 5"));
    // Saving the extra text must also move the item's modification time on from the fixture's old
    // stamp.
    EXPECT_NE(itemRow(itemId).text(QStringLiteral("updated_at")), kOldStamp);
    editor->state.extraText = QStringLiteral(" \n ");
    ASSERT_TRUE(editor->saveExtraField());
    EXPECT_TRUE(itemRow(itemId).isNull(QStringLiteral("extra")));
    EXPECT_EQ(invalidations, 2);
}

namespace {

// Uses EXPECT because ASSERT needs a function returning void. A missing fixture is therefore
// recorded as a failure, but the test goes on with an empty body.
QByteArray crossRefFixture(const char *name)
{
    QFile f(vesk::test::sourceDir() + QStringLiteral("/tests/citations/fixtures/crossref/") + QLatin1String(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

} // namespace

TEST_F(ReferenceEditorTest, DOILookupReplacesTheRecordOrLeavesItAlone)
{
    QNetworkAccessManager network;
    vesk::test::ReplayServer server;
    CrossRefSettings settings;
    settings.baseUrl = server.url();
    const CrossRefClient client(&network, settings);

    editor->loadFromItem(storedRecord(), std::nullopt, std::nullopt);
    // Saving first gives the failed lookup a stored row to leave untouched and accounts for the
    // first of the counted invalidations.
    ASSERT_TRUE(editor->save());
    const CSLItem before = *storedItem();

    // Rate-limited: nothing changes, the flag goes back down.
    server.enqueue(vesk::test::ReplayServer::Response::body(429, crossRefFixture("rate-limited.json")));
    editor->state.fieldValues[QStringLiteral("DOI")] = QStringLiteral("10.1234/jh.2021.0042");
    // The task runs up to its first wait as soon as it is called, so the flag is already up on the
    // next line. The answer arrives only while waitFor runs the event loop.
    auto task = editor->lookupDOI(client);
    EXPECT_TRUE(editor->state.isLookingUp);
    EXPECT_FALSE(QCoro::waitFor(task));
    EXPECT_FALSE(editor->state.isLookingUp);
    EXPECT_EQ(*storedItem(), before);
    EXPECT_EQ(invalidations, 1);

    // Found: the fetched record replaces the stored one.
    server.enqueue(vesk::test::ReplayServer::Response::body(200, crossRefFixture("work-journal-article.json")));
    EXPECT_TRUE(QCoro::waitFor(editor->lookupDOI(client)));
    EXPECT_FALSE(editor->state.isLookingUp);
    EXPECT_EQ(invalidations, 2);
    const CSLItem after = *storedItem();
    EXPECT_EQ(after.title(), QStringLiteral("The Structure of Quiet Rivers"));
    EXPECT_EQ(after.field(CSLFieldKey::source), QStringLiteral("CrossRef"));
    // The stored record had a director and the fetched one has none, which shows that the lookup
    // replaces the record and does not merge into it.
    EXPECT_FALSE(after.directors());
    EXPECT_EQ(server.requestCount(), 2);

    // No DOI typed: no request.
    editor->state.fieldValues.erase(QStringLiteral("DOI"));
    // The request count stays at 2, so the lookup ended before reaching the network.
    EXPECT_FALSE(QCoro::waitFor(editor->lookupDOI(client)));
    EXPECT_EQ(server.requestCount(), 2);
}

TEST_F(ReferenceEditorTest, LookupOutlivingTheEditorStillStores)
{
    QNetworkAccessManager network;
    vesk::test::ReplayServer server;
    CrossRefSettings settings;
    settings.baseUrl = server.url();
    server.enqueue(vesk::test::ReplayServer::Response::body(200, crossRefFixture("work-journal-article.json")));
    // The client is a temporary that is gone after this statement, and the editor is destroyed on
    // the next one, so the waiting task can depend on neither object. The DOI is passed as an
    // argument here instead of being typed into the form state. The network manager, server,
    // service and callback target all outlive the wait, so the record is still stored and the
    // callback still counted once.
    auto task = editor->lookupDOI(CrossRefClient(&network, settings), QStringLiteral("10.1234/jh.2021.0042"));
    editor.reset(); // the form closes while CrossRef answers
    EXPECT_TRUE(QCoro::waitFor(task));
    EXPECT_EQ(storedItem()->title(), QStringLiteral("The Structure of Quiet Rivers"));
    EXPECT_EQ(invalidations, 1);
}
