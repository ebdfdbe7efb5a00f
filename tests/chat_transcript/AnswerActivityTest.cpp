// What an answer shows besides its text, without a page: the tool group's
// texts, the confirmation bar's look, quiz cards from tool calls and
// markup, the speech text, the thinking seconds and the cursor's dots.
#include "chat/AnswerActivity.h"
#include "chat/AnswerQuizCards.h"
#include "chat/ChatTranscriptModel.h"
#include "chat/StreamRevealController.h"
#include "chat/ToolActivityText.h"
#include "ui/SymbolMap.h"
#include "IdleTicker.h"
#include "ManualDelays.h"
#include "platform/markdown/MarkdownRenderer.h"
#include "quiz/QuizXMLParser.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace answer_activity_test {

using namespace vesk;
using agent::ToolUseRecord;
using agent::ToolUseStatus;
using agent::Turn;

// Builds a call record from the few fields the tests vary. The static counter gives each record a
// new id for the whole run of the program, so the ids depend on which tests ran before; a test
// that needs one call to persist sets the id itself or reuses the record.
ToolUseRecord use(const QString &name, ToolUseStatus status = ToolUseStatus::completed, ai::ToolInput input = {},
                  bool isError = false)
{
    static int counter = 0;
    ToolUseRecord r;
    r.id = QStringLiteral("call-%1").arg(++counter);
    r.name = name;
    r.status = status;
    r.input = std::move(input);
    r.isError = isError;
    return r;
}

ai::JSONValue str(const QString &s) { return ai::JSONValue::string(s); }

// --- Tool group --------------------------------------------------------------

struct SummaryCase
{
    const char *name;
    QStringList tools;
    QString summary;
};

class ToolGroupSummary : public ::testing::TestWithParam<SummaryCase>
{};

// The records are made in the order of the row's tools, while the expected text follows a fixed
// order of categories. Each name becomes one completed call, since that is the default status.
TEST_P(ToolGroupSummary, CountsCallsByCategoryInCategoryOrder)
{
    QList<ToolUseRecord> records;
    for (const QString &name : GetParam().tools)
        records.append(use(name));
    EXPECT_EQ(toolgroup::summaryText(records), GetParam().summary);
}

// Categories join several tool names: read and read_file count as one, as do write and write_file.
// Searched files and Queried library stay without a number however many calls there were. Names
// are compared with case, so Bash and READ land among the unknown tools. The row every_category
// lists its tools in the reverse of the expected order, so the order in the text cannot come from
// the calls.
INSTANTIATE_TEST_SUITE_P(
    Cases, ToolGroupSummary,
    ::testing::Values(
        SummaryCase{"searches_before_commands", {"search_document", "bash", "search_document"}, "Searched 2 pages, Ran 1 command"},
        SummaryCase{"read_then_bash", {"bash", "read"}, "Read 1 file, Ran 1 command"},
        SummaryCase{"read_and_read_file_together", {"read", "read_file"}, "Read 2 files"},
        SummaryCase{"search_files_has_no_count", {"search_files", "search_files", "search_files", "search_files", "search_files"}, "Searched files"},
        SummaryCase{"vesk_has_no_count", {"vesk", "vesk"}, "Queried library"},
        SummaryCase{"unknown_tool", {"search_web"}, "Used 1 tool"},
        SummaryCase{"case_sensitive_names", {"Bash", "READ"}, "Used 2 tools"},
        SummaryCase{"every_category",
                    {"other", "vesk", "bash", "edit", "write_file", "write", "read", "search_files", "read_document", "search_document"},
                    "Searched 1 page, Read 1 page, Searched files, Read 1 file, Wrote 2 files, Edited 1 file, Ran 1 command, "
                    "Queried library, Used 1 tool"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ToolGroup, RunningPhraseIsTheLastExecutingCall)
{
    // Calls 0 and 2 are both executing; the phrase belongs to the later one. The pending call
    // after them does not take over while something runs. The same list is then changed status by
    // status, so each expectation below builds on the ones before it.
    QList<ToolUseRecord> records{use("bash", ToolUseStatus::executing), use("read", ToolUseStatus::completed),
                                 use("search_document", ToolUseStatus::executing), use("write", ToolUseStatus::pending)};
    EXPECT_TRUE(toolgroup::isRunning(records));
    EXPECT_EQ(toolgroup::currentRunningText(records), QStringLiteral("Searching documents..."));
    records[0].status = ToolUseStatus::completed;
    records[2].status = ToolUseStatus::denied;
    EXPECT_FALSE(toolgroup::isRunning(records)); // pending and denied do not run
    // A call waiting for approval says so, and is not counted as run; a
    // denied one reads as denied.
    EXPECT_TRUE(toolgroup::isAwaitingApproval(records));
    EXPECT_EQ(toolgroup::currentRunningText(records), QStringLiteral("Waiting for approval"));
    // The summary shows once the answer is over: the call that waited was
    // stopped.
    EXPECT_EQ(toolgroup::summaryText(records), QStringLiteral("Read 1 file, Ran 1 command, Denied 1 tool call, Stopped"));
    // Now the read alone has run, bash and the search are denied and the write still waits: one
    // file read, two denials and Stopped for the call without an end.
    records[0].status = ToolUseStatus::denied;
    EXPECT_EQ(toolgroup::summaryText(records), QStringLiteral("Read 1 file, Denied 2 tool calls, Stopped"));
    records[3].status = ToolUseStatus::denied;
    // With three calls denied and one completed, nothing executes or waits, so the neutral phrase
    // is left.
    EXPECT_EQ(toolgroup::currentRunningText(records), QStringLiteral("Working..."));
    records = {use("bash", ToolUseStatus::denied)};
    EXPECT_EQ(toolgroup::summaryText(records), QStringLiteral("Denied 1 tool call")) << "not \"Ran 1 command\"";
}

// The header of a turn's calls as the page draws it: while the answer goes,
// a waiting call reads "Waiting for approval" and a running one its phrase;
// once the answer is over (stopped, or read back after a restart) a call
// that never got its result reads "Stopped", with a stop mark and no
// spinner; the count is of what ran.
struct GroupCase
{
    const char *name;
    std::vector<ToolUseStatus> statuses; // of "bash" calls, without results unless completed
    bool live;
    bool running;
    const char *header; // the phrase while running, else the summary
    bool stopMark;      // the last call's row shows the stop mark
};

class ToolGroupHeader : public ::testing::TestWithParam<GroupCase>
{};

// Goes through the JSON the page receives. The group holds its header under phrase while it runs
// and under summary afterwards, so the row's running flag also picks the key to read.
TEST_P(ToolGroupHeader, SaysWhatHappened)
{
    const GroupCase &c = GetParam();
    QList<ToolUseRecord> records;
    for (ToolUseStatus status : c.statuses) {
        ToolUseRecord record = use("bash", status);
        record.id = QStringLiteral("call-%1").arg(records.size());
        // The other statuses must have no result: a call that was cut short is known by the result
        // it never got.
        if (status == ToolUseStatus::completed)
            record.result = QStringLiteral("done");
        else
            record.result.reset();
        records.append(record);
    }
    const QJsonObject group = ChatTranscriptModel::toolGroupJson(records, true, c.live).toObject();
    EXPECT_EQ(group.value("running").toBool(), c.running);
    EXPECT_EQ(group.value(c.running ? "phrase" : "summary").toString(), QString::fromLatin1(c.header));
    const QJsonObject last = group.value("records").toArray().last().toObject();
    // Compares in both directions: the stop mark has to be there when expected and absent
    // otherwise. The check on an empty icon adds that the mark resolves to a real image, since two
    // empty strings would be equal as well and an empty icon stands for the spinner.
    EXPECT_EQ(last.value("icon").toString() == ChatTranscriptModel::symbolUrl(namedSymbol(u"stop.fill")), c.stopMark)
        << last.value("icon").toString().toStdString();
    if (c.stopMark)
        EXPECT_FALSE(last.value("icon").toString().isEmpty()) << "a stopped call still spins";
}

// The same status reads differently by the live flag: an executing call is Running command... in a
// live answer and Stopped in one that is over. In StoppedAfterOneRan the unfinished call is not
// counted, so two calls still give Ran 1 command. DeniedThenWaiting shows the waiting call
// deciding the header while the answer is live.
INSTANTIATE_TEST_SUITE_P(
    Cases, ToolGroupHeader,
    ::testing::Values(
        GroupCase{"WaitingForApproval", {ToolUseStatus::pending}, true, true, "Waiting for approval", false},
        GroupCase{"RunningAfterApproval", {ToolUseStatus::executing}, true, true, "Running command...", false},
        GroupCase{"RanAfterApproval", {ToolUseStatus::completed}, true, false, "Ran 1 command", false},
        GroupCase{"StoppedWhileRunning", {ToolUseStatus::executing}, false, false, "Stopped", true},
        GroupCase{"StoppedWhileWaiting", {ToolUseStatus::pending}, false, false, "Stopped", true},
        GroupCase{"StoppedAfterOneRan", {ToolUseStatus::completed, ToolUseStatus::executing}, false, false,
                  "Ran 1 command, Stopped", true},
        GroupCase{"DeniedThenWaiting", {ToolUseStatus::denied, ToolUseStatus::pending}, true, true,
                  "Waiting for approval", false}),
    [](const auto &info) { return std::string(info.param.name); });

struct RowCase
{
    const char *name;
    QString tool;
    // A function and not a value, so the input is built inside the test that uses it and not along
    // with the table.
    std::function<ai::ToolInput()> input;
    QString text;
};

class ToolGroupRow : public ::testing::TestWithParam<RowCase>
{};

TEST_P(ToolGroupRow, Text)
{
    EXPECT_EQ(toolgroup::detailText(use(GetParam().tool, ToolUseStatus::completed, GetParam().input())), GetParam().text);
}

// A path keeps its last two components, and the dots appear only if something was cut:
// papers/summary.md has two and stays whole. A path goes before a query, but a JSON null counts as
// missing and lets the command through. Queries are cut after 40 characters as a reader sees them:
// the emoji with its skin tone takes four UTF-16 units, so counting units would keep 10 of the 41
// instead of 40.
INSTANTIATE_TEST_SUITE_P(
    Cases, ToolGroupRow,
    ::testing::Values(
        RowCase{"long_path", "read", [] { return ai::ToolInput{{"path", str("/data/projects/papers/summary.md")}}; }, "Read .../papers/summary.md"},
        RowCase{"two_components", "write", [] { return ai::ToolInput{{"path", str("papers/summary.md")}}; }, "Write papers/summary.md"},
        RowCase{"one_component_leading_slash", "edit", [] { return ai::ToolInput{{"path", str("/summary.md")}}; }, "Edit /summary.md"},
        RowCase{"path_over_query", "search_document",
                [] { return ai::ToolInput{{"path", str("a/b/c")}, {"query", str("q")}}; }, "Search .../b/c"},
        RowCase{"query_40", "search_document", [] { return ai::ToolInput{{"query", str(QString(40, 'q'))}}; },
                "Search \"" + QString(40, 'q') + "\""},
        RowCase{"query_41", "search_document", [] { return ai::ToolInput{{"query", str(QString(41, 'q'))}}; },
                "Search \"" + QString(40, 'q') + "...\""},
        RowCase{"query_counts_graphemes", "search_document",
                [] { return ai::ToolInput{{"query", str(QString::fromUtf8("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD").repeated(41))}}; },
                "Search \"" + QString::fromUtf8("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD").repeated(40) + "...\""},
        RowCase{"command", "bash", [] { return ai::ToolInput{{"command", str("ls -la")}}; }, "Bash \"ls -la\""},
        RowCase{"number_path", "read", [] { return ai::ToolInput{{"path", ai::JSONValue::integer(42)}}; }, "Read 42"},
        RowCase{"null_path_falls_through", "bash",
                [] { return ai::ToolInput{{"path", ai::JSONValue::null()}, {"command", str("pwd")}}; }, "Bash \"pwd\""},
        RowCase{"no_keys", "read_document", [] { return ai::ToolInput{}; }, "Read"},
        RowCase{"unknown_tool_verb", "search_web", [] { return ai::ToolInput{{"query", str("x")}}; }, "search_web \"x\""}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ToolGroup, StatusLooks)
{
    EXPECT_EQ(toolgroup::statusLook(use("a", ToolUseStatus::pending)).symbol, QStringLiteral("clock"));
    EXPECT_TRUE(toolgroup::statusLook(use("a", ToolUseStatus::executing)).symbol.isEmpty()); // the spinner
    const auto done = toolgroup::statusLook(use("a", ToolUseStatus::completed));
    EXPECT_EQ(done.symbol, QStringLiteral("checkmark"));
    EXPECT_TRUE(done.bold);
    // A failed call has the status completed too; the error flag turns its check mark into a
    // cross.
    EXPECT_EQ(toolgroup::statusLook(use("a", ToolUseStatus::completed, {}, true)).symbol, QStringLiteral("xmark"));
    EXPECT_EQ(toolgroup::statusLook(use("a", ToolUseStatus::denied)).symbol, QStringLiteral("hand.raised.fill"));
}

TEST(ToolGroup, HostileInputsGiveOneLineTexts)
{
    // A 10 KB path, a query with line breaks and right-to-left text.
    const QString longPath = QStringLiteral("/dir").repeated(2500) + QStringLiteral("/file.md");
    EXPECT_EQ(toolgroup::detailText(use("read", ToolUseStatus::completed, {{"path", str(longPath)}})),
              QStringLiteral("Read .../dir/file.md"));
    // The Hebrew word, the line feed and the rest make 13 characters, below the limit of 40, so
    // the query is expected back exactly as it was given.
    const QString query = QString::fromUtf8("\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D\nline two");
    EXPECT_EQ(toolgroup::detailText(use("search_document", ToolUseStatus::completed, {{"query", str(query)}})),
              QStringLiteral("Search \"") + query + QLatin1Char('"'));
    QList<ToolUseRecord> many;
    for (int i = 0; i < 200; ++i)
        many.append(use(i % 2 ? "bash" : "read"));
    EXPECT_EQ(toolgroup::summaryText(many), QStringLiteral("Read 100 files, Ran 100 commands"));
}

// --- Confirmation bar --------------------------------------------------------

struct BarCase
{
    const char *name;
    QString tool;
    agent::ToolCategory category;
    std::function<ai::ToolInput()> input;
    QString title, icon;
    QColor tint;
    QString line; // empty: no second line
    bool monospaced;
};

class ConfirmationBarLook : public ::testing::TestWithParam<BarCase>
{};

// The title depends on the tool's name, the symbol and the tint on its category, and the second
// line on the input alone. An empty line in the row means that detailLine returns nothing, not an
// empty text.
TEST_P(ConfirmationBarLook, TitleSymbolTintAndLine)
{
    const BarCase &c = GetParam();
    EXPECT_EQ(toolconfirmation::toolLabel(c.tool), c.title);
    EXPECT_EQ(toolconfirmation::iconName(c.category), c.icon);
    EXPECT_EQ(toolconfirmation::tint(c.category), c.tint);
    const auto line = toolconfirmation::detailLine(c.input());
    EXPECT_EQ(line.has_value(), !c.line.isEmpty());
    if (line) {
        EXPECT_EQ(line->text, c.line);
        EXPECT_EQ(line->monospaced, c.monospaced);
    }
}

// A command is shown in monospace with its line break turned into a space; a path is shortened as
// in the tool rows and set in the normal face. A tool without a title of its own shows its raw
// name, so read is Read File but read_file stays as it is. Without arguments, or with a null path,
// the bar has no second line.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConfirmationBarLook,
    ::testing::Values(
        BarCase{"bash_shows_its_command", "bash", agent::ToolCategory::dangerous,
                [] { return ai::ToolInput{{"command", str("rm -rf build\necho done")}}; }, "Run Command",
                "exclamationmark.triangle", QColor(0xFF, 0x3B, 0x30), "rm -rf build echo done", true},
        BarCase{"write_path_shortened", "write", agent::ToolCategory::write,
                [] { return ai::ToolInput{{"path", str("/home/u/notes/ch1/draft.md")}}; }, "Write File", "square.and.pencil",
                QColor(255, 149, 0), ".../ch1/draft.md", false},
        BarCase{"read_file_raw_title", "read_file", agent::ToolCategory::readOnly, [] { return ai::ToolInput{}; },
                "read_file", "eye", QColor(0, 122, 255), "", false},
        BarCase{"vesk_command", "vesk", agent::ToolCategory::readOnly,
                [] { return ai::ToolInput{{"command", str("items list")}}; }, "vesk", "eye", QColor(0, 122, 255),
                "items list", true},
        BarCase{"number_path", "edit", agent::ToolCategory::write,
                [] { return ai::ToolInput{{"path", ai::JSONValue::integer(7)}}; }, "Edit File", "square.and.pencil",
                QColor(255, 149, 0), "7", false},
        BarCase{"null_path", "read", agent::ToolCategory::readOnly,
                [] { return ai::ToolInput{{"path", ai::JSONValue::null()}}; }, "Read File", "eye", QColor(0, 122, 255), "", false},
        BarCase{"document_tools", "search_document", agent::ToolCategory::readOnly, [] { return ai::ToolInput{}; },
                "Search Document", "eye", QColor(0, 122, 255), "", false},
        BarCase{"other_tools_show_their_arguments", "update_memory", agent::ToolCategory::write,
                [] {
                    // Tools without a command or a path list their arguments as key and value. The
                    // row gives section before entry and expects entry first, so the order is that
                    // of the keys. The line feed becomes a space, and _partial is left out because
                    // it holds unfinished input, not an argument.
                    return ai::ToolInput{{"section", str("Cognitive Patterns")},
                                         {"entry", str("learns by\nexamples")},
                                         {"_partial", str("{")}};
                },
                "update_memory", "square.and.pencil", QColor(255, 149, 0),
                "entry: learns by examples  section: Cognitive Patterns", false},
        BarCase{"numbers_and_lists_as_json", "quiz_cards", agent::ToolCategory::readOnly,
                [] {
                    // Values that are not text appear as compact JSON, and the null argument is
                    // dropped together with its key.
                    return ai::ToolInput{{"count", ai::JSONValue::integer(3)},
                                         {"topics", ai::JSONValue::array({str("a"), str("b")})},
                                         {"skip", ai::JSONValue::null()}};
                },
                "quiz_cards", "eye", QColor(0, 122, 255), "count: 3  topics: [\"a\",\"b\"]", false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ConfirmationBarLook, CommandTooltipIsWhole)
{
    // Each tab or line feed becomes one space in the visible text, while the tooltip keeps the
    // command unchanged so that its real line structure can still be read.
    const auto line = toolconfirmation::detailLine({{"command", str("a\tb\nc")}});
    ASSERT_TRUE(line);
    EXPECT_EQ(line->text, QStringLiteral("a b c"));
    EXPECT_EQ(line->tooltip, QStringLiteral("a\tb\nc"));
}

// --- Quiz cards from tool calls ----------------------------------------------

const char *kChoice = R"({"type":"choice","data":{"question":"Which } and ] and \" here?","choices":["a]","b"],"correctIndex":1}})";
// The plain counterpart of kChoice. That card has braces, brackets and an escaped quote inside its
// strings, so a scanner that counted brackets without tracking strings would end it too early;
// this one has none of them.
const char *kFlash = R"({"type":"flashcard","data":{"front":"F","back":"B"}})";

// Leaves both the array and the outer object open, as in the middle of a stream. The tail then
// either adds half a card or closes the text with ]}, which makes it valid JSON.
QString partialOf(const QStringList &cards, const QString &tail = QString())
{
    return QStringLiteral(R"({"title":"Deck","cards":[)") + cards.join(QLatin1Char(',')) + tail;
}

TEST(PartialQuizCards, OneCompleteCardAndHalfOfAnother)
{
    const QString text = partialOf({QString::fromUtf8(kChoice)}, QStringLiteral(R"(,{"type":"flashcard","data":{"fr)"));
    const QList<QuizContent> cards = parsePartialQuizCards(text);
    ASSERT_EQ(cards.size(), 1);
    ASSERT_TRUE(cards[0].as<ChoiceContent>());
    EXPECT_EQ(cards[0].as<ChoiceContent>()->question, QStringLiteral("Which } and ] and \" here?"));
    EXPECT_EQ(cards[0].as<ChoiceContent>()->choices, (QStringList{"a]", "b"}));

    // The same text now arrives as a tool call, where unfinished input is kept under _partial. The
    // deck contains the cards closed so far, and the half card is not an error.
    ToolUseRecord record = use("quiz_cards", ToolUseStatus::executing, {{"_partial", str(text)}});
    const auto deck = deckFromToolUse(record);
    ASSERT_TRUE(deck);
    EXPECT_EQ(deck->title, QString()); // no title while partial
    EXPECT_EQ(deck->cards.size(), 1);
}

struct PartialCase
{
    const char *name;
    QString text;
    qsizetype cards;
};

class PartialQuizCardEdges : public ::testing::TestWithParam<PartialCase>
{};

TEST_P(PartialQuizCardEdges, Count)
{
    EXPECT_EQ(parsePartialQuizCards(GetParam().text).size(), GetParam().cards);
}

// The scan starts at the array under the key cards and ends where that array closes, so the card
// under more is not counted. The escaped word cards inside the title must not pass for the key.
// Elements of a wrong shape are skipped without ending the scan: the good card after a bad one
// still counts. In cut_inside_escape the text stops right after a backslash, where the scanner
// must not read past the end.
INSTANTIATE_TEST_SUITE_P(
    Cases, PartialQuizCardEdges,
    ::testing::Values(
        PartialCase{"no_key", QStringLiteral(R"({"title":"x","items":[)") + kFlash, 0},
        PartialCase{"no_bracket", QStringLiteral(R"({"cards":)"), 0},
        PartialCase{"array_closed_stops", partialOf({kFlash}) + QStringLiteral("],\"more\":[") + kFlash, 1},
        PartialCase{"wrong_shape_skipped", partialOf({R"({"type":"nope","data":{}})", kFlash, R"({"front":"x"})"}), 1},
        PartialCase{"plain_strings_skipped", partialOf({R"("just a string with } and ]")", kFlash}), 1},
        PartialCase{"cut_inside_escape", partialOf({kFlash}) + QStringLiteral(R"(,{"type":"flashcard","data":{"front":"a\)"), 1},
        PartialCase{"word_cards_in_title", QStringLiteral(R"({"title":"my \"cards\" set","cards":[)") + kFlash, 1}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(PartialQuizCards, ResumedScanEqualsAWholeScanAtEveryCut)
{
    QStringList objects;
    for (int i = 0; i < 6; ++i)
        objects.append(i % 2 ? QString::fromUtf8(kChoice) : QString::fromUtf8(kFlash));
    const QString whole = partialOf(objects, QStringLiteral("]}"));
    PartialQuizCardScanner scanner;
    // The same reading handing each card over as it closes.
    PartialQuizCardScanner handing;
    QList<QuizContent> handed;
    // Rebuilds the list from single cards. The index says where a card belongs, so cutting the
    // list to that length first throws out anything left from an earlier text. The second resize
    // covers a text with fewer cards, or none, for which the callback may not run at all; min
    // keeps it from growing the list with empty cards.
    const auto feedEach = [&](const QString &text) {
        const qsizetype total = handing.feedEach(text, [&](qsizetype index, QuizContent &&card) {
            handed.resize(index); // from 0 again after a text read afresh
            handed.append(std::move(card));
        });
        handed.resize(std::min(handed.size(), total));
        return total;
    };
    // Steps of 7 put the cuts inside keys, strings and escapes as well as between cards. The
    // resumed scanners see a growing text, the parser starts afresh each time, and the three must
    // agree. The last step need not land on the end, so the whole text is fed once more below.
    for (qsizetype cut = 0; cut <= whole.size(); cut += 7) {
        const QString prefix = whole.left(cut);
        const QList<QuizContent> expected = parsePartialQuizCards(prefix);
        EXPECT_EQ(scanner.feed(prefix), expected) << "cut at " << cut;
        EXPECT_EQ(feedEach(prefix), expected.size()) << "cut at " << cut;
        EXPECT_EQ(handed, expected) << "cut at " << cut;
    }
    EXPECT_EQ(scanner.feed(whole).size(), 6);
    // A different text (not an extension) is read again from its start.
    const QString other = partialOf({kFlash});
    // The scanners still hold six cards here. A text that does not continue the last one has to
    // drop them, and so does the empty text that follows.
    EXPECT_EQ(scanner.feed(other), parsePartialQuizCards(other));
    EXPECT_EQ(feedEach(other), 1);
    EXPECT_EQ(handed, parsePartialQuizCards(other));
    EXPECT_EQ(scanner.feed(QString()).size(), 0);
    EXPECT_EQ(feedEach(QString()), 0);
}

TEST(PartialQuizCards, FiveMegabytesCutInsideAString)
{
    // The size is counted in bytes: 2,621,440 characters of two bytes each make 5 MiB. They all
    // belong to a string that never closes, so the scanner has to walk through them without
    // finding a second card.
    const QString big = partialOf({kFlash}, QStringLiteral(R"(,{"type":"flashcard","data":{"front":")"))
                        + QString(5 * 1024 * 1024 / 2, QLatin1Char('x'));
    EXPECT_EQ(parsePartialQuizCards(big).size(), 1);
}

// The deck of a streaming call, kept across updates, against one made
// afresh from each update: the same at every step, while a deck handed out
// earlier stays as it was (the kept one is changed in place when possible).
TEST(ToolDeckUpdates, EqualAFreshDeckAtEveryStepAndLeaveHandedOutDecksAlone)
{
    QStringList objects;
    for (int i = 0; i < 5; ++i)
        objects.append(i % 2 ? QString::fromUtf8(kChoice) : QString::fromUtf8(kFlash));
    const QString whole = partialOf(objects, QStringLiteral("]}"));
    const auto call = [](ai::ToolInput input) {
        ToolUseRecord r = use("quiz_cards", ToolUseStatus::executing, std::move(input));
        r.id = QStringLiteral("call-deck"); // one call throughout
        return r;
    };
    std::vector<ToolUseRecord> steps;
    for (qsizetype cut = 0; cut <= whole.size(); cut += 11) {
        ai::ToolInput input{{"_partial", str(whole.left(cut))}};
        // From the middle of the text on, a title stands beside the partial cards, so the kept
        // deck has to take up a changed title as well as new cards.
        if (cut > whole.size() / 2)
            input.values.emplace(QStringLiteral("title"), str("Late title")); // a title arriving while cards stream
        steps.push_back(call(std::move(input)));
    }
    steps.push_back(call({{"_partial", str(partialOf({kFlash}))}})); // a shorter text: read again
    ai::JSONValue::Array cards{*ai::JSONValue::fromJsonText(kFlash), *ai::JSONValue::fromJsonText(kChoice)};
    steps.push_back(call({{"title", str("Done")}, {"cards", ai::JSONValue::array(cards)}}));

    // The kept state passes through all steps and may reuse what it has, while the fresh one in
    // the loop knows a single step. If they differ, something was carried over that should have
    // been rebuilt.
    ChatTranscriptModel::ToolDeckState kept;
    QList<QPair<QJsonValue, QByteArray>> handedOut; // each deck and its text when handed out
    for (const ToolUseRecord &step : steps) {
        ChatTranscriptModel::ToolDeckState fresh;
        const QJsonValue expected = ChatTranscriptModel::updateToolDeck(fresh, step);
        const QJsonValue deck = ChatTranscriptModel::updateToolDeck(kept, step);
        ASSERT_EQ(deck, expected) << QJsonDocument(expected.toObject()).toJson().constData();
        handedOut.append({deck, QJsonDocument(deck.toObject()).toJson()});
    }
    // Runs after the last update on purpose. Each deck was turned into text when it was handed
    // out, so a later change in place that reached a shared copy shows up here as a difference.
    for (const auto &[deck, text] : handedOut)
        EXPECT_EQ(QJsonDocument(deck.toObject()).toJson(), text);
    EXPECT_EQ(handedOut.constLast().first[QStringLiteral("title")].toString(), QStringLiteral("Done"));
}

TEST(QuizDeckFromToolUse, CompleteCardsSkipNonObjectsAndBadShapes)
{
    // Two of the six entries survive, the third and the last. The string, the number, a choice
    // without choices and a card wrapped in an array are dropped one by one, and the order of the
    // rest is kept.
    ai::JSONValue::Array cards;
    cards.push_back(str(QStringLiteral("a plain string")));
    cards.push_back(ai::JSONValue::integer(3));
    cards.push_back(*ai::JSONValue::fromJsonText(kFlash));
    cards.push_back(*ai::JSONValue::fromJsonText(R"({"type":"choice","data":{"question":"q"}})"));
    cards.push_back(*ai::JSONValue::fromJsonText(R"([{"type":"flashcard","data":{"front":"F","back":"B"}}])"));
    cards.push_back(*ai::JSONValue::fromJsonText(kChoice));
    ToolUseRecord record = use("quiz_cards", ToolUseStatus::completed,
                               {{"title", str("Chapter 1")}, {"cards", ai::JSONValue::array(cards)}});
    const auto deck = deckFromToolUse(record);
    ASSERT_TRUE(deck);
    EXPECT_EQ(deck->title, QStringLiteral("Chapter 1"));
    ASSERT_EQ(deck->cards.size(), 2);
    EXPECT_TRUE(deck->cards[0].as<FlashcardContent>());
    EXPECT_TRUE(deck->cards[1].as<ChoiceContent>());
    // Building the deck twice from one record gives two ids, so a deck's id cannot serve to
    // recognise it across updates; the rows below use the call's id as the key instead.
    EXPECT_NE(deckFromToolUse(record)->id, deck->id); // a new id each build

    EXPECT_FALSE(deckFromToolUse(use("quiz_cards", ToolUseStatus::completed, {{"title", str("t")}})));
    EXPECT_FALSE(deckFromToolUse(use("quiz_cards", ToolUseStatus::completed, {{"cards", ai::JSONValue::array({})}})));
}

// --- Quiz markup in answers ----------------------------------------------------

const char *kQuiz = R"(<quiz type="choice"><question>Q?</question><option correct="true">A</option><option>B</option></quiz>)";

struct SegmentCase
{
    const char *name;
    QString text;
    QList<QuizXMLParser::ContentSegment::Kind> kinds;
};

class AnswerSegments : public ::testing::TestWithParam<SegmentCase>
{};

TEST_P(AnswerSegments, Kinds)
{
    QList<QuizXMLParser::ContentSegment::Kind> kinds;
    for (const auto &segment : QuizXMLParser::parse(GetParam().text))
        kinds.append(segment.kind());
    EXPECT_EQ(kinds, GetParam().kinds);
}

using K = QuizXMLParser::ContentSegment::Kind;
// Blank text between two cards makes no segment, but real words do. Cards inside a deck belong to
// it, so the deck row yields one deck segment and not an extra quiz. An opening that never closes,
// or the bare word after a bracket in prose, leaves the whole answer as a single text segment, so
// nothing the model wrote is lost.
INSTANTIATE_TEST_SUITE_P(
    Cases, AnswerSegments,
    ::testing::Values(
        SegmentCase{"text_card_text", QStringLiteral("Before\n\n") + kQuiz + QStringLiteral("\n\nAfter"), {K::text, K::quiz, K::text}},
        SegmentCase{"blank_between_cards_makes_nothing", QString::fromUtf8(kQuiz) + QStringLiteral("\n \n") + kQuiz, {K::quiz, K::quiz}},
        SegmentCase{"prose_quiz_word", QStringLiteral("  Write <quiz about it later.  "), {K::text}},
        SegmentCase{"deck_and_cards_in_order",
                    QString::fromUtf8(kQuiz) + QStringLiteral(" mid <deck title=\"D\">") + kQuiz + QStringLiteral("</deck> end ") + kQuiz,
                    {K::quiz, K::text, K::deck, K::text, K::quiz}},
        SegmentCase{"unclosed_markup_is_text", QStringLiteral("Intro <quiz type=\"choice\"><question>Q?"), {K::text}}),
    [](const auto &info) { return std::string(info.param.name); });

// --- Speech text -------------------------------------------------------------

struct SpeechCase
{
    const char *name;
    QString markdown, spoken;
};

class SpeechTextCases : public ::testing::TestWithParam<SpeechCase>
{};

TEST_P(SpeechTextCases, Spoken)
{
    EXPECT_EQ(speechText(GetParam().markdown), GetParam().spoken);
}

// Removing a part does not tidy the spaces round it, so a dropped code span leaves two. Runs of
// line feeds shrink to two, and a rule of hyphens vanishes between its line breaks. Double marks
// go and single ones stay, which is why a rule of three underscores leaves one behind. A quiz
// element is dropped when it has attributes and is read as plain text without them. An answer made
// of nothing but a code block gives an empty speech text.
INSTANTIATE_TEST_SUITE_P(
    Cases, SpeechTextCases,
    ::testing::Values(
        SpeechCase{"link_text", "See [the paper](https://x.org/a) now", "See the paper now"},
        SpeechCase{"code_span_dropped_spaces_stay", "Run `ls -la` here", "Run  here"},
        SpeechCase{"heading_marks", "## Results\nText", "Results\nText"},
        SpeechCase{"bold_marks_single_stay", "**bold** __strong__ *em* _em_ ***all***", "bold strong *em* _em_ all"},
        SpeechCase{"referenced_documents", "Question\n<referenced-documents>\n  <doc cite-key=\"a\" title=\"T\" />\n</referenced-documents>", "Question"},
        SpeechCase{"four_line_feeds", "a\n\n\n\nb", "a\n\nb"},
        SpeechCase{"hyphen_rule", "a\n---\nb", "a\n\nb"},
        SpeechCase{"underscore_rule_leaves_one", "a\n___\nb", "a\n_\nb"},
        SpeechCase{"quiz_without_attributes_stays", "<quiz>x</quiz>", "<quiz>x</quiz>"},
        SpeechCase{"quiz_element_goes", "Try: <quiz type=\"flashcard\">\n<front>F</front></quiz> done", "Try:  done"},
        SpeechCase{"only_code_block", "```swift\nlet x = 1\n```", ""},
        SpeechCase{"unicode_space_after_hashes", QString::fromUtf8("#\xE2\x80\x83Title"), "Title"}),
    [](const auto &info) { return std::string(info.param.name); });

// --- Thinking seconds and the cursor -----------------------------------------

TEST(ThinkingSeconds, EstimateFromLengthAndCountedTime)
{
    // One second per ten characters, rounded down but never below 1: 9 would give 0 and is raised
    // to 1, 125 gives 12.
    EXPECT_EQ(thinking::estimatedSeconds(QString(9, 'x')), 1);
    EXPECT_EQ(thinking::estimatedSeconds(QString(10, 'x')), 1);
    EXPECT_EQ(thinking::estimatedSeconds(QString(125, 'x')), 12);
    // Each accented letter here is an e plus a combining mark, two units but one character. The 20
    // of them give 2 seconds; counting units would give 4.
    EXPECT_EQ(thinking::estimatedSeconds(QString::fromUtf8("e\xCC\x81").repeated(20)), 2); // graphemes, not units
    // The counted time is rounded down with the same lower bound: 0.4 becomes 1 and 7.9 becomes 7.
    EXPECT_EQ(thinking::elapsedSeconds(10.0, 10.4), 1);
    EXPECT_EQ(thinking::elapsedSeconds(10.0, 17.9), 7);
    EXPECT_EQ(thinking::elapsedSeconds(10.0, 9.0), 1); // a clock that went back
}

TEST(StreamingCursorDots, LooksAtSteps)
{
    // Step 0: the top-left dot leads, middle-left and bottom-left follow.
    EXPECT_EQ(cursor::brightness(0, 0), 1.0);
    // The dots are numbered row by row from the top left, so 0, 3 and 6 form the left column and 4
    // is the centre. The light runs clockwise round the other eight and trails two dots: full at
    // the head, then 0.5, then 0.2, then nothing. One step later each of these values has moved on
    // by one dot.
    EXPECT_EQ(cursor::brightness(3, 0), 0.5);
    EXPECT_EQ(cursor::brightness(6, 0), 0.2);
    EXPECT_EQ(cursor::brightness(1, 0), 0.0);
    // Step 1: top centre leads.
    EXPECT_EQ(cursor::brightness(1, 1), 1.0);
    EXPECT_EQ(cursor::brightness(0, 1), 0.5);
    EXPECT_EQ(cursor::brightness(3, 1), 0.2);
    // Step 8: back at the top left.
    for (int dot = 0; dot < cursor::kDotCount; ++dot)
        EXPECT_EQ(cursor::look(dot, 8), cursor::look(dot, 0)) << dot;
    EXPECT_EQ(cursor::look(0, 0), (cursor::DotLook{0.62, 1.0, 0.4, 2.5}));
    EXPECT_EQ(cursor::look(2, 0), (cursor::DotLook{0.12, 0.7, 0, 0}));
    // The centre is never on the ring and never glows.
    for (int step = 0; step < 8; ++step)
        EXPECT_EQ(cursor::brightness(cursor::kCentreDot, step), 0.0);
    EXPECT_EQ(cursor::centreLook(true), (cursor::DotLook{0.4, 1.1, 0, 0}));
    // The table is the looks step by step: a row per step of the cycle.
    const auto table = cursor::lookTable();
    // An empty table would let the loop pass without a single comparison, and the wrap-around
    // check below would compare step 0 with itself.
    ASSERT_FALSE(table.isEmpty());
    for (qsizetype step = 0; step < table.size(); ++step)
        for (int dot = 0; dot < cursor::kDotCount; ++dot)
            if (dot != cursor::kCentreDot) // the centre follows its pulse instead
                EXPECT_EQ(table[step][dot], cursor::look(dot, step)) << "dot " << dot << " step " << step;
    for (int dot = 0; dot < cursor::kDotCount; ++dot)
        EXPECT_EQ(cursor::look(dot, table.size()), cursor::look(dot, 0)) << "the cycle starts again, dot " << dot;
}

// --- The row's activity --------------------------------------------------------


class ActivityRows : public ::testing::Test
{
protected:
    // The model asks the first function for a reveal controller whenever it needs one. That
    // controller reads the time from the test's own clock, so seconds pass only through advance.
    // The second function supplies an empty list of skills. The delays are attached once the model
    // exists, which has to happen before a test relies on them.
    ActivityRows()
        : model([this] { return std::make_unique<StreamRevealController>([this] { return time.clock; }, std::make_unique<vesk::test::IdleTicker>()); },
                [] { return std::vector<agent::Skill>{}; })
    {
        time.attach(model);
    }
    QJsonObject row(const Turn &t) { return model.row(agent::uuidText(t.id)); }
    void advance(double seconds) { time.advance(seconds); }

    // Declared before model and so destroyed after it: the controllers made for the model read
    // this clock through the captured pointer.
    vesk::test::ManualDelays time;
    ChatTranscriptModel model;
};

TEST_F(ActivityRows, ThinkingCountsFromItsAppearanceAndFreezesWhenTextStarts)
{
    Turn t = Turn::make(Turn::Role::assistant, QString());
    t.isStreaming = true;
    t.thinking = QStringLiteral("Let me think");
    model.setTurns({t});
    EXPECT_EQ(row(t)[QStringLiteral("thinking")][QStringLiteral("label")].toString(), QStringLiteral("Thinking..."));
    EXPECT_FALSE(row(t)[QStringLiteral("thinking")].toObject().contains(QStringLiteral("text"))); // folded
    // 2.7 seconds pass before the first text arrives, and rounding down gives the 2 in the label.
    // The 5 seconds further on come after the text has started, so they must not be added.
    advance(2.7);
    t.content = QStringLiteral("Answer");
    model.setTurns({t});
    EXPECT_EQ(row(t)[QStringLiteral("thinking")][QStringLiteral("label")].toString(), QStringLiteral("Thought for 2s"));
    advance(5);
    t.content += QStringLiteral(" more");
    model.setTurns({t});
    EXPECT_EQ(row(t)[QStringLiteral("thinking")][QStringLiteral("label")].toString(), QStringLiteral("Thought for 2s"));
    model.toggleThinking(agent::uuidText(t.id));
    EXPECT_EQ(row(t)[QStringLiteral("thinking")][QStringLiteral("text")].toString(), QStringLiteral("Let me think"));

    // This turn arrives complete, so no time was ever counted for it. The label falls back on the
    // estimate from the length: 125 characters make 12 seconds.
    Turn loaded = Turn::make(Turn::Role::assistant, QStringLiteral("Done"));
    loaded.thinking = QString(125, 'x');
    model.setTurns({t, loaded});
    EXPECT_EQ(row(loaded)[QStringLiteral("thinking")][QStringLiteral("label")].toString(), QStringLiteral("Thought for 12s"));
    // A megabyte of thinking folded sends no text.
    loaded.thinking = QString(1024 * 1024, 'y');
    model.setTurns({t, loaded});
    EXPECT_FALSE(row(loaded)[QStringLiteral("thinking")].toObject().contains(QStringLiteral("text")));
}

TEST_F(ActivityRows, CopyCheckClearsOnePointFiveSecondsAfterTheFirstClick)
{
    const Turn t = Turn::make(Turn::Role::assistant, QStringLiteral("**Raw** <quiz type=\"x\">"));
    model.setTurns({t});
    const QString id = agent::uuidText(t.id);
    EXPECT_EQ(model.copyAnswer(id), t.content);
    EXPECT_TRUE(row(t)[QStringLiteral("copied")].toBool());
    // The second click falls at 1.0 s and does not restart the delay. At 1.49 s the check is still
    // there, at 1.51 s it is gone; if the later click counted, it would stay until 2.5 s.
    advance(1.0);
    (void)model.copyAnswer(id);
    advance(0.49);
    EXPECT_TRUE(row(t)[QStringLiteral("copied")].toBool());
    advance(0.02);
    EXPECT_FALSE(row(t)[QStringLiteral("copied")].toBool());
    advance(2);
    EXPECT_FALSE(row(t)[QStringLiteral("copied")].toBool());
    EXPECT_FALSE(model.copyAnswer(QStringLiteral("unknown")));
}

TEST_F(ActivityRows, ToolDecksKeyedByCallWhileTheyStreamThenTitled)
{
    Turn t = Turn::make(Turn::Role::assistant, QString());
    t.isStreaming = true;
    ToolUseRecord call = use("quiz_cards", ToolUseStatus::executing, {{"_partial", str(partialOf({kFlash}, ","))}});
    t.toolUses = {use("search_document"), call};
    model.setTurns({t});
    QJsonObject r = row(t);
    // The quiz call appears as a deck and is left out of the tool group, so the summary counts the
    // search alone.
    EXPECT_EQ(r[QStringLiteral("tools")][QStringLiteral("summary")].toString(), QStringLiteral("Searched 1 page"));
    ASSERT_EQ(r[QStringLiteral("decks")].toArray().size(), 1);
    const QJsonObject deck = r[QStringLiteral("decks")][0].toObject();
    EXPECT_EQ(deck[QStringLiteral("key")].toString(), QStringLiteral("tool:") + call.id);
    EXPECT_EQ(deck[QStringLiteral("title")].toString(), QString());
    EXPECT_EQ(deck[QStringLiteral("cards")].toArray().size(), 1);

    // The record keeps its id while its input is replaced. The deck therefore grows under the same
    // key, both here and when the finished input with title and cards takes the place of _partial.
    t.toolUses[1].input = {{"_partial", str(partialOf({kFlash, kChoice}, ","))}};
    model.setTurns({t});
    EXPECT_EQ(row(t)[QStringLiteral("decks")][0][QStringLiteral("cards")].toArray().size(), 2);

    ai::JSONValue::Array cards{*ai::JSONValue::fromJsonText(kFlash), *ai::JSONValue::fromJsonText(kChoice)};
    t.toolUses[1].input = {{"title", str("Done deck")}, {"cards", ai::JSONValue::array(cards)}};
    t.toolUses[1].status = ToolUseStatus::completed;
    model.setTurns({t});
    r = row(t);
    EXPECT_EQ(r[QStringLiteral("decks")][0][QStringLiteral("title")].toString(), QStringLiteral("Done deck"));
    EXPECT_EQ(r[QStringLiteral("decks")][0][QStringLiteral("key")].toString(), QStringLiteral("tool:") + call.id);
    // A card's key is the deck's key plus its position counted from 0, so :1 is the second card,
    // the choice.
    const auto saved = model.quizCard(agent::uuidText(t.id), QStringLiteral("tool:%1:1").arg(call.id));
    ASSERT_TRUE(saved);
    EXPECT_TRUE(saved->as<ChoiceContent>());
}

// Rows skip comparing decks that did not change: at every step the row is
// what a fresh model makes of the same turn, and it is sent exactly when it
// differs from the one sent before.
TEST_F(ActivityRows, RowsFollowTheirDecksAndAreSentOnlyWhenTheyChange)
{
    Turn t = Turn::make(Turn::Role::assistant, QString());
    t.isStreaming = true;
    const QString id = agent::uuidText(t.id);
    QList<QJsonObject> sent;
    QObject::connect(&model, &ChatTranscriptModel::rowChanged, &model,
                     [&](const QString &rowId, const QJsonObject &r) {
                         if (rowId == id)
                             sent.append(r);
                     });
    // Replaces the id made by use with a fixed one, so that the steps below can show the same call
    // growing instead of a new call each time.
    const auto quiz = [](const QString &callId, ai::ToolInput input) {
        ToolUseRecord r = use("quiz_cards", ToolUseStatus::executing, std::move(input));
        r.id = callId;
        return r;
    };
    const QString half = QStringLiteral(R"(,{"type":"flashcard","data":{"fr)");
    const auto partial = [](const QStringList &cards, const QString &tail = QString()) {
        return ai::ToolInput{{"_partial", str(partialOf(cards, tail))}};
    };
    const QString flash = QString::fromUtf8(kFlash), choice = QString::fromUtf8(kChoice);
    const std::vector<QList<ToolUseRecord>> steps{
        {quiz("a", partial({flash}))},
        {quiz("a", partial({flash}, half))},                   // no card closed: nothing to send
        {quiz("a", partial({flash, choice}))},                 // a second card
        {quiz("a", partial({flash, choice})), use("search_document")}, // the tool group changes, not the deck
        {quiz("a", partial({flash, choice})), quiz("b", partial({choice}))}, // a second deck
        {quiz("b", partial({choice}))},                        // the first call gone
        {quiz("b", partial({choice})), quiz("b", partial({flash}))},          // one id twice
        {quiz("b", partial({choice})), quiz("b", partial({flash, choice}))},  // its second call grows
        {quiz("b", partial({choice})), quiz("b", partial({flash, choice}))},
        {quiz("b", {{"title", str("Done")}, {"cards", ai::JSONValue::array({*ai::JSONValue::fromJsonText(kFlash)})}})},
        {},                                                    // no calls
    };
    // Starts out empty, so the first step always counts as a change and has to be sent.
    QJsonObject before;
    for (size_t i = 0; i < steps.size(); ++i) {
        t.toolUses = steps[i];
        const qsizetype sentBefore = sent.size();
        model.setTurns({t});
        // A new model for every step has nothing to carry over, so its row is the measure for the
        // long-lived one. It uses the same clock, which keeps times from making a difference.
        ChatTranscriptModel fresh([this] { return std::make_unique<StreamRevealController>([this] { return time.clock; }, std::make_unique<vesk::test::IdleTicker>()); },
                                  [] { return std::vector<agent::Skill>{}; });
        fresh.setTurns({t});
        const QJsonObject now = model.row(id);
        ASSERT_EQ(now, fresh.row(id)) << "step " << i;
        // The count is read straight after setTurns, so the row has to be sent within that call.
        // Exactly one signal is allowed for a change, even when a step alters both decks and
        // tools. Of the 11 steps two change nothing, which leaves the 9 checked at the end.
        EXPECT_EQ(sent.size() - sentBefore, now != before ? 1 : 0) << "step " << i;
        if (sent.size() > sentBefore)
            EXPECT_EQ(sent.constLast(), now) << "step " << i;
        before = now;
    }
    EXPECT_EQ(sent.size(), 9); // all steps but the half card and the repeated one
}

TEST_F(ActivityRows, QuizMarkupCutOnlyOnceComplete)
{
    Turn t = Turn::make(Turn::Role::assistant, QStringLiteral("Before\n\n") + kQuiz + QStringLiteral("\n\nAfter"));
    t.isStreaming = true;
    model.setTurns({t});
    // The quiz element is already complete at this point, yet the answer is not cut into segments
    // while it streams, since more text may still change how it divides.
    EXPECT_TRUE(row(t)[QStringLiteral("segments")].isNull());
    t.isStreaming = false;
    model.setTurns({t});
    // The reveal still runs; once it is out, the segments show.
    StreamRevealController *reveal = model.controller(agent::uuidText(t.id));
    // Hands the reveal the full text at once, so the test need not wait for it to run out. The
    // segments then replace the blocks: a row shows one or the other, which is why blocks has to
    // be empty below.
    reveal->reset(t.content);
    const QJsonArray segments = row(t)[QStringLiteral("segments")].toArray();
    ASSERT_EQ(segments.size(), 3);
    EXPECT_EQ(segments[1][QStringLiteral("kind")].toString(), QStringLiteral("quiz"));
    EXPECT_EQ(segments[1][QStringLiteral("card")][QStringLiteral("label")].toString(), QStringLiteral("Choice"));
    EXPECT_TRUE(row(t)[QStringLiteral("blocks")].toArray().isEmpty());
    // The number counts all segments, text included, so the quiz between two texts is seg:1. A
    // text segment holds no card, and a number past the end gives nothing instead of reading out
    // of range.
    EXPECT_TRUE(model.quizCard(agent::uuidText(t.id), QStringLiteral("seg:1")));
    EXPECT_FALSE(model.quizCard(agent::uuidText(t.id), QStringLiteral("seg:0")));
    EXPECT_FALSE(model.quizCard(agent::uuidText(t.id), QStringLiteral("seg:99")));
}

} // namespace answer_activity_test

namespace answer_activity_test {

// Plain prompts skip the Markdown parser; what the page gets is the same.
TEST(CardPrompts, PlainLinesMatchTheRenderer)
{
    // Besides truly plain lines, the list has ones that look plain but that Markdown may change: a
    // list number, web and mail addresses in mixed case, bold and math marks, doubled or trailing
    // spaces and a tab. Near misses such as Awwwful stand beside them. The non-ASCII prompts cover
    // accents, a character outside the 16-bit range and a no-break space.
    for (const char *prompt : {"What is the cost of one self-attention layer?", "Question 12: which layer, and why?",
                               "It's short.", "Plain", "Ends with space ", "1. A list", "Visit www.example.org today",
                               "Mail a@b.org", "Bold **word**", "Math $x$ here", "A  double space", "Über größe?",
                               "Tab\there", "Use http: now", "See WwW.example.org", "Two ww and w w w", "Awwwful",
                               "\xce\xa9mega and \xf0\x9d\x90\x80", "No\xc2\xa0break", "Trailing!", "Quote \"this\""}) {
        const QuizContent card = FlashcardContent{QString::fromUtf8(prompt), QStringLiteral("b")};
        // The expected HTML comes from the renderer itself and not from a fixed text, so a prompt
        // may take the short way only if the result is identical to the last character.
        const QString expected = markdown::renderBlocks(QString::fromUtf8(prompt)).join(QString());
        EXPECT_EQ(ChatTranscriptModel::cardJson(card, QStringLiteral("k"))[QStringLiteral("data")][QStringLiteral("front")].toString(),
                  expected) << prompt;
    }
}

} // namespace answer_activity_test
