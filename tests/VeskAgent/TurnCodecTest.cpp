// The JSON form of turns, attachments and tool-use records, on fixture
// lines as an older writer or a hand edit may have left them.
#include "QtPrinters.h"
#include "VeskAgent/Turn.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace vesk::agent;
using vesk::ai::JSONValue;

namespace {

// The closing brace is left off on purpose: read() adds further keys and then the brace, and the
// Truncated case uses the text as it stands to get an unfinished line.
const QByteArray BaseTurn =
    R"({"id":"5B1C4E0A-3F4D-4C39-9A51-0D3E2A1B7C11","role":"user","content":"hi","timestamp":700000000.5,"isStreaming":false)";

// Because the base ends right after a value, rest must be empty or begin with a comma, as in
// `,"skill":"s"`.
std::optional<Turn> read(const QByteArray &rest)
{
    return Turn::fromJsonLine(BaseTurn + rest + "}");
}

Turn sampleTurn()
{
    // The accent, dash, emoji and slash are needed by the test of the written line, which searches
    // the output for their exact bytes.
    Turn turn = Turn::make(Turn::Role::assistant, QStringLiteral("Voilà: see a/b — 🙂"));
    // The fraction makes the round trip depend on milliseconds: a codec that kept whole seconds
    // would fail the equality check.
    turn.timestamp = fromReferenceSeconds(712345678.123);
    turn.metadata = {{QStringLiteral("skill"), QStringLiteral("summarize")}};
    turn.error = QStringLiteral("cut off");
    turn.thinking = QStringLiteral("thinking…");
    TurnAttachment image;
    image.id = QUuid::createUuid();
    image.type = TurnAttachment::AttachmentType::imageCapture;
    image.label = QStringLiteral("Region");
    // The explicit length is needed because the data holds a zero byte, where the constructor
    // without a length would stop after eight of the ten bytes. The last byte, 0xff, is never
    // valid UTF-8, so the bytes cannot pass through JSON as plain text.
    image.imageData = QByteArray("\x89PNG\r\n\x1a\n\x00\xff", 10);
    image.pageIndex = 4;
    TurnAttachment text;
    text.id = QUuid::createUuid();
    // The type is not assigned here, so this attachment also checks that the default type is
    // written in a form the reader accepts.
    text.label = QStringLiteral("Selection");
    text.textContent = QStringLiteral("quoted \"text\"\nline two");
    turn.attachments = {image, text};
    ToolUseRecord record;
    record.id = QStringLiteral("toolu_01");
    record.name = QStringLiteral("read");
    // Integer and fractional numbers, a boolean, a null and a list sit beside the plain string, so
    // that a value changing its kind on the way through JSON shows up as an inequality.
    record.input = {{QStringLiteral("path"), JSONValue::string(QStringLiteral("/tmp/x"))},
                    {QStringLiteral("limit"), JSONValue::integer(5)},
                    {QStringLiteral("ratio"), JSONValue::number(0.5)},
                    {QStringLiteral("flag"), JSONValue::boolean(true)},
                    {QStringLiteral("none"), JSONValue::null()},
                    {QStringLiteral("list"), JSONValue::array({JSONValue::string(QStringLiteral("a"))})}};
    record.result = QStringLiteral("1\tline");
    record.status = ToolUseStatus::completed;
    turn.toolUses = {record};
    return turn;
}

TEST(TurnCodecTest, RoundTripKeepsEveryField)
{
    const Turn turn = sampleTurn();
    const auto back = Turn::fromJsonLine(turn.toJsonLine());
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, turn);
    // Compares the image bytes directly, so their survival is checked whatever the equality of
    // whole turns takes into account.
    EXPECT_EQ(back->attachments[0].imageData, turn.attachments[0].imageData);
}

TEST(TurnCodecTest, WrittenLineIsCompactUtf8WithEscapedSlashes)
{
    const QByteArray line = sampleTurn().toJsonLine();
    // The sample has a line break inside an attachment's text, so this holds only if the writer
    // escapes it. It also means the returned line carries no line break at its end.
    EXPECT_FALSE(line.contains('\n'));
    // A quote, colon and space would come from indented output. The colon in the sample's content
    // does not match, since no quote stands before it.
    EXPECT_FALSE(line.contains("\": "));
    EXPECT_TRUE(line.contains("a\\/b"));
    EXPECT_TRUE(line.contains(QStringLiteral("Voilà").toUtf8())); // not \u escapes
    EXPECT_TRUE(line.contains(QStringLiteral("🙂").toUtf8()));
    // As the only entry in metadata, the skill is followed by a closing brace. A comma and another
    // key after it would mean it had also been written at the top level.
    EXPECT_FALSE(line.contains("\"skill\":\"summarize\",\"")); // only inside metadata
    const QJsonObject object = QJsonDocument::fromJson(line).object();
    EXPECT_FALSE(object.contains(QStringLiteral("skill")));
    EXPECT_TRUE(object.value(QStringLiteral("metadata")).toObject().contains(QStringLiteral("skill")));
    EXPECT_EQ(object.value(QStringLiteral("toolUses")).toArray()[0].toObject().value(QStringLiteral("status")).toString(),
              QStringLiteral("completed"));
}

TEST(TurnCodecTest, EmptyTurnWritesEmptyContainersAndNoOptionalKeys)
{
    // The content is a null string, yet the turn must still read back below. A line without the
    // content key is rejected, so the writer has to put the key in even when there is no text.
    Turn turn = Turn::make(Turn::Role::user, QString());
    const QJsonObject object = turn.toJson();
    EXPECT_EQ(object.value(QStringLiteral("metadata")).toObject(), QJsonObject());
    EXPECT_TRUE(object.value(QStringLiteral("attachments")).toArray().isEmpty());
    EXPECT_TRUE(object.value(QStringLiteral("toolUses")).toArray().isEmpty());
    EXPECT_FALSE(object.contains(QStringLiteral("error")));
    EXPECT_FALSE(object.contains(QStringLiteral("thinking")));
    EXPECT_FALSE(object.contains(QStringLiteral("skill")));
    // Comparing the id with its own upper-case form pins the letter case without knowing the
    // random value. QUuid's own text form is lower case.
    EXPECT_EQ(object.value(QStringLiteral("id")).toString(), object.value(QStringLiteral("id")).toString().toUpper());
    const auto back = Turn::fromJson(object);
    ASSERT_TRUE(back);
    EXPECT_FALSE(back->error);
    EXPECT_FALSE(back->thinking);
}

TEST(TurnCodecTest, TimestampIsSecondsSince2001)
{
    const auto turn = read("");
    ASSERT_TRUE(turn);
    // 700000000.5 seconds are 8101 whole days and 73600.5 seconds. Counted from the start of 2001
    // in UTC, the days lead to 8 March 2023 and the rest to 20:26:40.500.
    EXPECT_EQ(turn->timestamp, QDateTime(QDate(2023, 3, 8), QTime(20, 26, 40, 500), Qt::UTC));
    EXPECT_DOUBLE_EQ(toReferenceSeconds(turn->timestamp), 700000000.5);
}

// The name becomes part of the test's name, so it must be unique within the suite and made of
// letters, digits or underscores. The rest is what read() appends to the base turn.
struct MetadataCase
{
    const char *name;
    QByteArray rest;
    QMap<QString, QString> expected;
};

class TurnMetadataTest : public ::testing::TestWithParam<MetadataCase>
{
};

// A metadata object decides the result, even an empty one. Only when it is absent or null does a
// top-level skill string become a single "skill" entry. In none of these cases does the turn
// become unreadable.
TEST_P(TurnMetadataTest, ReadsMetadataAndTheOlderSkillKey)
{
    const auto turn = read(GetParam().rest);
    ASSERT_TRUE(turn);
    EXPECT_EQ(turn->metadata, GetParam().expected);
}

// A skill that is not a string is dropped and the turn survives, whereas a metadata value that is
// not a string makes the whole turn unreadable, as MetadataValueNotText among the rejected lines
// shows.
INSTANTIATE_TEST_SUITE_P(
    Cases, TurnMetadataTest,
    ::testing::Values(
        MetadataCase{"SkillWithoutMetadata", R"(,"skill":"summarize")", {{QStringLiteral("skill"), QStringLiteral("summarize")}}},
        MetadataCase{"Neither", "", {}},
        MetadataCase{"EmptyMetadataWinsOverSkill", R"(,"metadata":{},"skill":"summarize")", {}},
        MetadataCase{"NullMetadataFallsBackToSkill", R"(,"metadata":null,"skill":"s")", {{QStringLiteral("skill"), QStringLiteral("s")}}},
        MetadataCase{"SkillNotAString", R"(,"skill":5)", {}},
        MetadataCase{"UnknownKeysIgnored", R"(,"future":{"x":[1,2]},"metadata":{"a":"b"})", {{QStringLiteral("a"), QStringLiteral("b")}}}),
    [](const auto &info) { return std::string(info.param.name); });

// Unlike the metadata cases, these hold the complete line, so a case built on the open base has to
// add the closing brackets itself.
struct BadLineCase
{
    const char *name;
    QByteArray line;
};

class TurnRejectsTest : public ::testing::TestWithParam<BadLineCase>
{
};

// One bad part costs the whole turn: the reader returns an empty optional rather than a turn with
// that part left out.
TEST_P(TurnRejectsTest, WholeTurnIsUnreadable)
{
    EXPECT_FALSE(Turn::fromJsonLine(GetParam().line));
}

// Open like the base turn, so a case can add one faulty key before closing the object.
const QByteArray Attachment = R"({"id":"1B1C4E0A-3F4D-4C39-9A51-0D3E2A1B7C11","type":"imageCapture","label":"x")";
// Closed with a brace alone, this is already a readable record, as NeitherIsExecuting shows. In
// PendingIsNotAStatus the status is therefore the only thing that can cause the rejection.
const QByteArray Tool = R"({"id":"t","name":"read","input":{})";

// The lines built on the base turn differ from a readable one in a single fault, which ties the
// rejection to that fault. The timestamp of -1e300 is a valid JSON number, but its milliseconds do
// not fit the 64-bit count behind QDateTime. "pending" is the enumerator's name in C++, while the
// JSON spelling is "awaitingConfirmation".
INSTANTIATE_TEST_SUITE_P(
    Lines, TurnRejectsTest,
    ::testing::Values(
        BadLineCase{"Truncated", BaseTurn},
        BadLineCase{"NotJson", "not json"},
        BadLineCase{"Array", "[1,2]"},
        BadLineCase{"UnknownRole", R"({"id":"5B1C4E0A-3F4D-4C39-9A51-0D3E2A1B7C11","role":"tool","content":"","timestamp":1,"isStreaming":false})"},
        BadLineCase{"MissingContent", R"({"id":"5B1C4E0A-3F4D-4C39-9A51-0D3E2A1B7C11","role":"user","timestamp":1,"isStreaming":false})"},
        BadLineCase{"TimestampAsText", R"({"id":"5B1C4E0A-3F4D-4C39-9A51-0D3E2A1B7C11","role":"user","content":"","timestamp":"1","isStreaming":false})"},
        BadLineCase{"TimestampBeyondAnyDate", R"({"id":"5B1C4E0A-3F4D-4C39-9A51-0D3E2A1B7C11","role":"user","content":"","timestamp":-1e300,"isStreaming":false})"},
        BadLineCase{"BadUuid", R"({"id":"not-a-uuid","role":"user","content":"","timestamp":1,"isStreaming":false})"},
        BadLineCase{"ErrorNotText", BaseTurn + R"(,"error":3})"},
        BadLineCase{"MetadataValueNotText", BaseTurn + R"(,"metadata":{"a":1}})"},
        BadLineCase{"AttachmentsNotArray", BaseTurn + R"(,"attachments":{}})"},
        BadLineCase{"UnknownAttachmentType", BaseTurn + R"(,"attachments":[{"id":"1B1C4E0A-3F4D-4C39-9A51-0D3E2A1B7C11","type":"audio","label":"x"}]})"},
        BadLineCase{"BadBase64", BaseTurn + R"(,"attachments":[)" + Attachment + R"(,"imageData":"@@@"}]})"},
        BadLineCase{"FractionalPageIndex", BaseTurn + R"(,"attachments":[)" + Attachment + R"(,"pageIndex":1.5}]})"},
        BadLineCase{"PendingIsNotAStatus", BaseTurn + R"(,"toolUses":[)" + Tool + R"(,"status":"pending"}]})"},
        BadLineCase{"ToolInputNotObject", BaseTurn + R"(,"toolUses":[{"id":"t","name":"read","input":"x"}]})"},
        BadLineCase{"ToolWithoutName", BaseTurn + R"(,"toolUses":[{"id":"t","input":{}}]})"}),
    [](const auto &info) { return std::string(info.param.name); });

// For these keys null means the same as absent. A value of another wrong kind is still refused: an
// object for attachments or a number for error makes the turn unreadable.
TEST(TurnCodecTest, NullListsReadAsEmpty)
{
    const auto turn = read(R"(,"attachments":null,"toolUses":null,"error":null)");
    ASSERT_TRUE(turn);
    EXPECT_TRUE(turn->attachments.isEmpty());
    EXPECT_TRUE(turn->toolUses.isEmpty());
    EXPECT_FALSE(turn->error);
}

struct StatusCase
{
    const char *name;
    QByteArray record;
    ToolUseStatus status;
    bool isError;
};

class ToolUseStatusTest : public ::testing::TestWithParam<StatusCase>
{
};

TEST_P(ToolUseStatusTest, StatusAndErrorFlagDefaults)
{
    const auto record = ToolUseRecord::fromJson(QJsonDocument::fromJson(GetParam().record).object());
    ASSERT_TRUE(record);
    EXPECT_EQ(record->status, GetParam().status);
    EXPECT_EQ(record->isError, GetParam().isError);
}

// A written status wins, so the denied record stays denied although it has a result. Without one,
// the result decides: present means completed, absent means executing. The error flag is false
// unless the record sets it.
INSTANTIATE_TEST_SUITE_P(
    Records, ToolUseStatusTest,
    ::testing::Values(
        StatusCase{"ResultWithoutStatusIsCompleted", Tool + R"(,"result":"x"})", ToolUseStatus::completed, false},
        StatusCase{"NeitherIsExecuting", Tool + "}", ToolUseStatus::executing, false},
        StatusCase{"AwaitingConfirmation", Tool + R"(,"status":"awaitingConfirmation"})", ToolUseStatus::pending, false},
        StatusCase{"DeniedWithError", Tool + R"(,"status":"denied","isError":true,"result":"no"})", ToolUseStatus::denied, true}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ToolUseRecordTest, FromToolCallAndDerivedValues)
{
    const vesk::ai::ToolCall call{QStringLiteral("c9"), QStringLiteral("edit"),
                                  {{QStringLiteral("path"), JSONValue::integer(42)}}};
    const ToolUseRecord record = ToolUseRecord::fromToolCall(call);
    EXPECT_EQ(record.id, QStringLiteral("c9"));
    EXPECT_EQ(record.name, QStringLiteral("edit"));
    EXPECT_EQ(record.input, call.input);
    EXPECT_FALSE(record.result);
    EXPECT_FALSE(record.isError);
    EXPECT_TRUE(record.isExecuting());
    // The path comes from the input's "path" entry and is given as text even when the model sent a
    // number, so integer 42 reads as "42".
    EXPECT_EQ(record.path(), QStringLiteral("42"));
    EXPECT_EQ(toRawValue(ToolUseStatus::pending), QStringLiteral("awaitingConfirmation"));
    // The reverse lookup knows only the JSON spelling, so the enumerator's own name gives nothing.
    EXPECT_FALSE(toolUseStatusFromRawValue(QStringLiteral("pending")));
    // A call without input has no "path" entry, which yields an empty optional rather than an
    // empty string.
    EXPECT_FALSE(ToolUseRecord::fromToolCall({}).path());
}

} // namespace
