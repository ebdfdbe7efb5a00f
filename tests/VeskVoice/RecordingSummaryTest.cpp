// The recording summary against a replayed Anthropic stream: the request
// (prompt, message, 2048), fenced and broken JSON, error chunks, a failing
// stream, no key; and the free-text and keyword readings on their own.
#include "VoiceTestSupport.h"

#include "VeskAI/ProviderRegistry.h"
#include "library/support/Preferences.h"
#include "support/Golden.h"
#include "voice/RecordingSummaryService.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vesk::voice {
// Runs the recording summary service against a local replay server and calls its two text readings
// directly. A transcript goes out as a Messages request, the replayed text deltas are joined, and
// the answer is read as JSON or, failing that, as free text. Without a key or a known provider, or
// when the stream fails, the result comes from keywords in the transcript itself. The fixture's
// preferences, registry and credential steer which path is taken, and the printer here makes
// failed comparisons readable.
void PrintTo(const RecordingSummaryService::MeetingSummary &summary, std::ostream *os)
{
    *os << "highlights " << summary.highlights.join(QStringLiteral(" | ")).toStdString() << "; actions "
        << summary.actionItems.join(QStringLiteral(" | ")).toStdString();
}
} // namespace vesk::voice

namespace recording_summary_test {

using vesk::Preferences;
using vesk::test::ReplayServer;
using vesk::voice::RecordingSummaryService;
using Summary = RecordingSummaryService::MeetingSummary;

// Builds one server-sent event. The blank line at the end closes it, so events that are joined
// together still arrive as separate ones.
QByteArray event(const QByteArray &type, const QByteArray &data)
{
    return "event: " + type + "\ndata: " + data + "\n\n";
}

// An Anthropic Messages stream whose text deltas are the pieces.
QList<QByteArray> anthropicStream(const QStringList &pieces, bool withErrorEvent = false)
{
    QList<QByteArray> chunks{
        event("message_start", R"({"type":"message_start","message":{"id":"m1","type":"message","role":"assistant","content":[],"model":"claude","usage":{"input_tokens":1,"output_tokens":1}}})"),
        event("content_block_start", R"({"type":"content_block_start","index":0,"content_block":{"type":"text","text":""}})"),
    };
    for (const QString &piece : pieces) {
        // Building the delta as JSON escapes quotes and line breaks inside a piece. Together with
        // the compact form this keeps the whole object on one data line, which the event framing
        // above relies on.
        const QJsonObject delta{{"type", "content_block_delta"},
                                {"index", 0},
                                {"delta", QJsonObject{{"type", "text_delta"}, {"text", piece}}}};
        chunks.append(event("content_block_delta", QJsonDocument(delta).toJson(QJsonDocument::Compact)));
    }
    // The error comes after all the text deltas and before the stop events, so the client already
    // holds text when it arrives.
    if (withErrorEvent)
        chunks.append(event("error", R"({"type":"error","error":{"type":"overloaded_error","message":"Overloaded"}})"));
    chunks.append(event("content_block_stop", R"({"type":"content_block_stop","index":0})"));
    chunks.append(event("message_stop", R"({"type":"message_stop"})"));
    return chunks;
}

// Wires the service to the replay server. The environment holds plain pointers to the preferences
// and the registry, so both have to outlive every service made from it; as fixture members they
// do.
class Summaries : public ::testing::Test
{
protected:
    void SetUp() override
    {
        prefs = std::make_unique<Preferences>(dir.path() + QStringLiteral("/prefs.conf"));
        vesk::ai::ProviderInfo anthropic;
        anthropic.id = QStringLiteral("anthropic");
        anthropic.displayName = QStringLiteral("Anthropic");
        anthropic.apiFormat = vesk::ai::APIFormat::AnthropicMessages;
        // The provider's address is the replay server, so each request is recorded there and
        // answered from its queue.
        anthropic.baseURL = server.url(QStringLiteral("/v1/messages"));
        anthropic.defaultModelId = QStringLiteral("claude-default");
        registry.registerProvider(anthropic);
        env.preferences = prefs.get();
        env.registry = &registry;
        // The credential is read when the service asks for it, not here, so a test can still clear
        // it after SetUp.
        env.resolveCredential = [this](const QString &) { return credential; };
    }
    // Each call builds a new service, so only the preferences, the credential and the server's
    // queue carry over from one call to the next. The result is taken while that service still
    // exists.
    Summary summarize(const QString &transcript)
    {
        RecordingSummaryService service(env);
        QFuture<Summary> future = service.summarize(transcript);
        future.waitForFinished(); // the work runs on the service's own thread
        return future.result();
    }

    QTemporaryDir dir;
    std::unique_ptr<Preferences> prefs;
    ReplayServer server;
    vesk::ai::ProviderRegistry registry;
    RecordingSummaryService::Environment env;
    std::optional<QString> credential = QStringLiteral("sk-ant");
};

TEST_F(Summaries, SendsThePromptAndDecodesFencedJSON)
{
    // The cut between the two pieces falls inside the JSON object, so it decodes only after they
    // are joined and the fence around it is removed.
    server.enqueue(ReplayServer::Response::sse(anthropicStream(
        {QStringLiteral("```json\n{\"highlights\":[],"), QStringLiteral("\"actionItems\":[\"Send it\"]}\n```")})));
    EXPECT_EQ(summarize(QStringLiteral("[00:00] hello")), (Summary{{}, {QStringLiteral("Send it")}}));
    ASSERT_EQ(server.requestCount(), 1);
    const QJsonObject body = server.requests()[0].json().object();
    EXPECT_EQ(body.value("max_tokens").toInt(), 2048);
    EXPECT_EQ(body.value("model").toString(), QStringLiteral("claude-default"));
    vesk::test::expectGolden(QStringLiteral("VeskVoice/golden/recording-summary-system-prompt.txt"),
                             RecordingSummaryService::systemPrompt);
    // The Messages API takes the system prompt as a string or as a list of text blocks, so both
    // shapes are read. A missing value reads as an empty string and fails the comparison below
    // instead of crashing.
    const QJsonValue system = body.value("system");
    const QString systemText = system.isString() ? system.toString()
                                                 : system.toArray().at(0).toObject().value("text").toString();
    EXPECT_EQ(systemText, RecordingSummaryService::systemPrompt);
    const QJsonArray messages = body.value("messages").toArray();
    ASSERT_EQ(messages.size(), 1);
    const QJsonValue content = messages[0].toObject().value("content");
    const QString text = content.isString() ? content.toString()
                                            : content.toArray().at(0).toObject().value("text").toString();
    EXPECT_EQ(text, QStringLiteral("Transcript:\n\n[00:00] hello"));
}

TEST_F(Summaries, TheChosenModelIsSent)
{
    prefs->setValue(vesk::prefkeys::aiModel, QStringLiteral("claude-chosen"));
    server.enqueue(ReplayServer::Response::sse(anthropicStream({QStringLiteral("{\"highlights\":[\"a\"],\"actionItems\":[]}")})));
    EXPECT_EQ(summarize(QStringLiteral("t")), (Summary{{QStringLiteral("a")}, {}}));
    EXPECT_EQ(server.requests()[0].json().object().value("model").toString(), QStringLiteral("claude-chosen"));
}

// One model answer and the summary it must give. The pieces become separate text deltas, and the
// label becomes part of the test's name.
struct AnswerRow
{
    const char *label;
    QStringList pieces;
    bool errorEvent;
    Summary expected;
};

// An answer counts as JSON only if both keys hold lists of strings; otherwise it is read line by
// line. In that reading a heading picks the list, markers such as "1. " and "- " are cut off, and
// the lines here that open with a brace leave nothing behind. So the answer with a missing key
// keeps just "plain line", and the one with a number in its list gives two empty lists.
const AnswerRow kAnswers[] = {
    {"ten highlights all kept",
     {QStringLiteral("{\"highlights\":[\"1\",\"2\",\"3\",\"4\",\"5\",\"6\",\"7\",\"8\",\"9\",\"10\"],\"actionItems\":[]}")},
     false,
     {{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}, {}}},
    {"free text",
     {QStringLiteral("Key points:\n1. Budget approved\nNext steps:\n- Send the report by Friday")},
     false,
     {{"Budget approved"}, {"Send the report by Friday"}}},
    {"broken fenced JSON keeps the fence line",
     {QStringLiteral("```json\n{\"highlights\": [\n```")},
     false,
     {{"```json", "```"}, {}}},
    {"empty answer", {}, false, {{}, {}}},
    {"a missing key makes it free text", {QStringLiteral("{\"highlights\":[\"x\"]}\nplain line")}, false,
     {{"plain line"}, {}}},
    {"a list of numbers makes it free text", {QStringLiteral("{\"actionItems\":[1],\"highlights\":[]}")}, false,
     {{}, {}}},
};

class SummaryAnswers : public Summaries, public ::testing::WithParamInterface<AnswerRow>
{
};

TEST_P(SummaryAnswers, ReadsTheAnswer)
{
    const AnswerRow &row = GetParam();
    server.enqueue(ReplayServer::Response::sse(anthropicStream(row.pieces, row.errorEvent)));
    EXPECT_EQ(summarize(QStringLiteral("transcript")), row.expected);
}

// GoogleTest accepts only letters, digits and underscores in these names, and they must be unique:
// "free text" becomes free_text.
INSTANTIATE_TEST_SUITE_P(Answers, SummaryAnswers, ::testing::ValuesIn(kAnswers), [](const auto &info) {
    std::string name;
    for (const char *c = info.param.label; *c; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
});

// The first sentence contains "will" and becomes an action item, the second has no such word and
// becomes a highlight, and "Ok" is too short to be kept. The full stops are cut off in both
// results.
const QString kTranscript = QStringLiteral("We will send the report tomorrow. The budget is fine for now. Ok.");
const Summary kKeywords{{QStringLiteral("The budget is fine for now")}, {QStringLiteral("We will send the report tomorrow")}};

TEST_F(Summaries, NoKeyFallsBackToKeywords)
{
    credential.reset();
    EXPECT_EQ(summarize(kTranscript), kKeywords);
    // The missing key is noticed before anything is sent.
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(Summaries, AFailingStreamFallsBackToKeywords)
{
    // Three kinds of failure follow on one server: an error status, a connection reset part-way,
    // and an error event inside a stream that is otherwise complete.
    server.enqueue(ReplayServer::Response::body(529, R"({"type":"error","error":{"type":"overloaded_error","message":"Overloaded"}})"));
    EXPECT_EQ(summarize(kTranscript), kKeywords);
    // The first three chunks are the message start, the block start and the one text delta. The
    // connection thus breaks after some text has arrived but before any stop event.
    server.enqueue(ReplayServer::Response::brokenAfter(200, anthropicStream({QStringLiteral("{\"highl")}).mid(0, 3).join(),
                                                       ReplayServer::Response::Ending::Reset, "text/event-stream"));
    EXPECT_EQ(summarize(kTranscript), kKeywords) << "text gathered before the failure is dropped";
    // The Messages client turns a server error event into a failed stream.
    server.enqueue(ReplayServer::Response::sse(anthropicStream({QStringLiteral("{}")}, /*errorEvent*/ true)));
    EXPECT_EQ(summarize(kTranscript), kKeywords);
}

TEST_F(Summaries, AnUnknownProviderFallsBackToKeywords)
{
    // The credential is still set, so the fallback here is due to the provider alone.
    prefs->setValue(vesk::prefkeys::aiProvider, QStringLiteral("nobody"));
    EXPECT_EQ(summarize(kTranscript), kKeywords);
}

TEST(SummaryReadings, HeadingsSwitchAndAreDropped)
{
    // The first line is taken as a heading although it reads like a sentence, so it is missing
    // from the highlights. "Action items:" switches the list for "Third", and "Highlights"
    // switches it back even without a colon. The blank line and the dashes give no item, and the
    // bullet and number markers are removed.
    const Summary summary = RecordingSummaryService::parsePlainTextSummary(
        QStringLiteral("The summary was approved\n  \t\n* First\n\u2022 Second\nAction items:\n12. Third\n---\nHighlights\n- Fourth"));
    EXPECT_EQ(summary, (Summary{{"First", "Second", "Fourth"}, {"Third"}}));
}

TEST(SummaryReadings, KeywordRules)
{
    QStringList sentences;
    // The number is padded to two digits, giving 00 to 11. These twelve matches exceed the limit
    // of ten, and the first ten are kept in transcript order.
    for (int i = 0; i < 12; ++i)
        sentences.append(QStringLiteral("We should do task %1").arg(i, 2, 10, QLatin1Char('0')));
    const QStringList others{"Short one here", "A much longer sentence here", "Medium sentence",
                             "Same length AAA", "Same length BBB", "Tiny words ok", "Another longer sentence here!",
                             "Final remark", "Ninth sentence"};
    sentences += others;
    sentences.append(QStringLiteral("0123456789")); // ten characters: dropped
    // This matches inside a longer word, but the action items are full by then, so it shows up in
    // neither list.
    sentences.append(QStringLiteral("He is willing")); // "will"
    const Summary summary = RecordingSummaryService::keywordSummary(sentences.join(QStringLiteral(". ")));
    ASSERT_EQ(summary.actionItems.size(), 10);
    EXPECT_EQ(summary.actionItems[0], QStringLiteral("We should do task 00"));
    EXPECT_EQ(summary.actionItems[9], QStringLiteral("We should do task 09"));
    // Seven highlights remain, longest first, with equal lengths in transcript order: 28, 27, 15,
    // 15, 15, 14 and 14 characters. "Tiny words ok" with 13 and "Final remark" with 12 fall out.
    // The exclamation mark is gone because it ends a sentence too.
    EXPECT_EQ(summary.highlights,
              (QStringList{"Another longer sentence here", "A much longer sentence here", "Medium sentence",
                           "Same length AAA", "Same length BBB", "Short one here", "Ninth sentence"}));
    // Eleven characters are just enough to be kept.
    EXPECT_EQ(RecordingSummaryService::keywordSummary(QStringLiteral("Eleven char")).highlights,
              QStringList{"Eleven char"});
}

} // namespace recording_summary_test
