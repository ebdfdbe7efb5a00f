/*
 * Tests the transcript model at three depths: static rules that decide from a plain turn what it
 * shows, a live model fed whole turn lists through setTurns, and the routing of clicked links. The
 * static rules take everything as arguments and need no model. The live tests send a list, change
 * the same turn objects and send the list again, then read the outcome from the row JSON, the
 * signals and the row's reveal controller. The cursor and link rules are tables of cases, with the
 * expected answer beside each input.
 */
#include "chat/ChatTranscriptModel.h"
#include "chat/StreamRevealController.h"
#include "IdleTicker.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace transcript_model_test {

using namespace vesk;
using agent::Turn;

// The returned turn is meant to be kept and altered by the test, because rows are found by its id;
// building a second turn with the same text would not stand for the same row.
Turn turn(Turn::Role role, const QString &content, bool streaming = false)
{
    Turn t = Turn::make(role, content);
    t.isStreaming = streaming;
    return t;
}

// Both records in a turn with two tools carry the id t1, so status is the one thing that tells
// them apart here.
agent::ToolUseRecord toolUse(agent::ToolUseStatus status)
{
    agent::ToolUseRecord record;
    record.id = QStringLiteral("t1");
    record.name = QStringLiteral("read");
    record.status = status;
    return record;
}

// The seven steps of the list cursor, in order.
struct CursorCase
{
    const char *name;
    bool chatStreaming;
    // A function rather than a list, so that the turns are built inside the running test and not
    // while the suite is being registered at program start.
    std::function<QList<Turn>()> turns;
    bool shows;
};

class StreamingCursorRule : public ::testing::TestWithParam<CursorCase>
{};

TEST_P(StreamingCursorRule, Decides)
{
    EXPECT_EQ(ChatTranscriptModel::showsStreamingCursor(GetParam().chatStreaming, GetParam().turns()), GetParam().shows);
}

// The first cases need no assistant turn: a quiet chat shows no cursor, while a streaming chat
// with no turns, or with the user's turn last, does. A last answer that has already finished also
// gets the cursor as long as the chat itself streams, since more is still to come.
INSTANTIATE_TEST_SUITE_P(
    Steps, StreamingCursorRule,
    ::testing::Values(
        CursorCase{"not_streaming", false, [] { return QList<Turn>{turn(Turn::Role::user, QStringLiteral("q"))}; }, false},
        CursorCase{"no_turns", true, [] { return QList<Turn>{}; }, true},
        CursorCase{"last_is_user", true, [] { return QList<Turn>{turn(Turn::Role::user, QStringLiteral("q"))}; }, true},
        CursorCase{"tool_executing", true,
                   [] {
                       // Empty and streaming, this turn would get the cursor, as the
                       // empty_thinking case shows; the executing call alone turns the answer to
                       // false. It stands second, so a rule that looked at just the first call
                       // would fail.
                       Turn a = turn(Turn::Role::assistant, QString(), true);
                       a.toolUses = {toolUse(agent::ToolUseStatus::completed), toolUse(agent::ToolUseStatus::executing)};
                       return QList<Turn>{a};
                   },
                   false},
        CursorCase{"last_not_streaming", true,
                   [] { return QList<Turn>{turn(Turn::Role::assistant, QStringLiteral("done"), false)}; }, true},
        CursorCase{"has_content", true,
                   [] { return QList<Turn>{turn(Turn::Role::assistant, QStringLiteral("partial"), true)}; }, false},
        CursorCase{"thinking", true,
                   [] {
                       // The text is still empty here, so it is the thinking text that takes the
                       // cursor away.
                       Turn a = turn(Turn::Role::assistant, QString(), true);
                       a.thinking = QStringLiteral("hmm");
                       return QList<Turn>{a};
                   },
                   false},
        CursorCase{"empty_thinking", true,
                   [] {
                       // Thinking that is set but empty counts as no thinking, and the cursor
                       // stays.
                       Turn a = turn(Turn::Role::assistant, QString(), true);
                       a.thinking = QString();
                       return QList<Turn>{a};
                   },
                   true}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(TranscriptDerivedValues, UserTurnsShowChipsAndText)
{
    const std::vector<agent::Skill> skills = {[] {
        agent::Skill s;
        s.id = QStringLiteral("summarize");
        s.name = QStringLiteral("Summarise");
        s.icon = QStringLiteral("text.quote");
        return s;
    }()};
    // Both the marker and the lone slash vanish from the text, yet the turn still counts as
    // visible because its skill chip remains. The chip keeps the spelling of the marker, capitals
    // included.
    const Turn onlyMarkers = turn(Turn::Role::user, QStringLiteral("[[skill:SUMMARIZE]] /"));
    EXPECT_EQ(ChatTranscriptModel::displayText(onlyMarkers, {}, false), QString());
    EXPECT_EQ(ChatTranscriptModel::skillNames(onlyMarkers), QStringList{QStringLiteral("SUMMARIZE")});
    EXPECT_TRUE(ChatTranscriptModel::hasVisibleContent(onlyMarkers, {}, false));
    // Lookup ignores case and tries both fields: SUMMARIZE matches the id summarize, while
    // summarise, spelled with an s, can match only the name. An unknown skill falls back to
    // sparkles.
    EXPECT_EQ(ChatTranscriptModel::skillIcon(QStringLiteral("SUMMARIZE"), skills), QStringLiteral("text.quote"));
    EXPECT_EQ(ChatTranscriptModel::skillIcon(QStringLiteral("summarise"), skills), QStringLiteral("text.quote"));
    EXPECT_EQ(ChatTranscriptModel::skillIcon(QStringLiteral("other"), skills), QStringLiteral("sparkles"));

    Turn withMetadata = turn(Turn::Role::user, QStringLiteral("hello"));
    // A skill recorded in the metadata gives a chip even though the text holds no marker.
    withMetadata.metadata.insert(QStringLiteral("skill"), QStringLiteral("web-import"));
    EXPECT_EQ(ChatTranscriptModel::skillNames(withMetadata), QStringList{QStringLiteral("web-import")});

    const Turn empty = turn(Turn::Role::user, QStringLiteral("  "));
    EXPECT_FALSE(ChatTranscriptModel::hasVisibleContent(empty, ChatTranscriptModel::displayText(empty, {}, false), false));
}

TEST(TranscriptDerivedValues, AssistantStages)
{
    Turn waiting = turn(Turn::Role::assistant, QString(), true);
    EXPECT_TRUE(ChatTranscriptModel::hasVisibleContent(waiting, QString(), true)); // empty block + cursor
    waiting.toolUses = {toolUse(agent::ToolUseStatus::executing)};
    EXPECT_FALSE(ChatTranscriptModel::hasVisibleContent(waiting, QString(), true)); // tool block stands in
    // Open markers are closed only while live.
    const Turn streaming = turn(Turn::Role::assistant, QStringLiteral("**bold"), true);
    // The closing asterisks exist only in the displayed text, so half-arrived bold already renders
    // as bold; the turn's own content is not touched.
    EXPECT_EQ(ChatTranscriptModel::displayText(streaming, QStringLiteral("**bold"), true), QStringLiteral("**bold**"));
    // An error by itself is neither visible content nor a reason for the action row; both need
    // text.
    Turn done = turn(Turn::Role::assistant, QString(), false);
    done.error = QStringLiteral("Network down");
    EXPECT_FALSE(ChatTranscriptModel::showsActionRow(done, false, QString()));
    EXPECT_FALSE(ChatTranscriptModel::hasVisibleContent(done, QString(), false));
    EXPECT_TRUE(ChatTranscriptModel::showsActionRow(turn(Turn::Role::assistant, QStringLiteral("x")), false, QStringLiteral("x")));
    EXPECT_FALSE(ChatTranscriptModel::showsActionRow(turn(Turn::Role::assistant, QStringLiteral("x")), true, QStringLiteral("x")));
}

// Controllers on a frozen clock whose ticker never fires: a row's reveal
// moves only when the test says so.
ChatTranscriptModel makeModel()
{
    // Returned without a named local, so the model is built straight in the caller's variable; a
    // QObject can be neither copied nor moved. The first argument makes the reveal controllers,
    // the second supplies an empty skill list.
    return ChatTranscriptModel([] { return std::make_unique<StreamRevealController>([] { return 100.0; }, std::make_unique<vesk::test::IdleTicker>()); },
                               [] { return std::vector<agent::Skill>{}; });
}

TEST(TranscriptRows, OrderSkipsSystemTurnsAndLoadedTurnsShowWhole)
{
    ChatTranscriptModel model = makeModel();
    const Turn user = turn(Turn::Role::user, QStringLiteral("Question"));
    const Turn system = turn(Turn::Role::system, QStringLiteral("hidden"));
    const Turn answer = turn(Turn::Role::assistant, QStringLiteral("# Heading\n\nA long finished answer."));
    // The spy must exist before the first setTurns, or the one orderChanged it counts would be
    // missed.
    QSignalSpy order(&model, &ChatTranscriptModel::orderChanged);
    model.setTurns({user, system, answer});
    ASSERT_EQ(order.count(), 1);
    EXPECT_EQ(model.order(), (QStringList{agent::uuidText(user.id), agent::uuidText(answer.id)}));
    const QJsonObject row = model.row(agent::uuidText(answer.id));
    EXPECT_FALSE(row.value(QStringLiteral("live")).toBool());
    EXPECT_TRUE(row.value(QStringLiteral("actions")).toBool());
    ASSERT_EQ(row.value(QStringLiteral("blocks")).toArray().size(), 2);
    // An answer that is already finished when first seen has nothing to reveal, so its controller
    // is at rest from the start.
    EXPECT_FALSE(model.controller(agent::uuidText(answer.id))->isAnimating());
    // The same turns again change nothing.
    QSignalSpy rows(&model, &ChatTranscriptModel::rowChanged);
    model.setTurns({user, system, answer});
    EXPECT_EQ(rows.count(), 0);
    EXPECT_EQ(order.count(), 1);
}

TEST(TranscriptRows, StreamEndingWithNewContentFinishesInsteadOfJumping)
{
    ChatTranscriptModel model = makeModel();
    // The turn is first sent empty and streaming so that its row exists before any text does; the
    // 100 letters sent next then count as new and start the reveal.
    Turn answer = turn(Turn::Role::assistant, QString(), true);
    model.setTurns({answer});
    const QString id = agent::uuidText(answer.id);
    answer.content = QString(100, QLatin1Char('a'));
    model.setTurns({answer});
    StreamRevealController *reveal = model.controller(id);
    ASSERT_TRUE(reveal->isAnimating());
    EXPECT_TRUE(model.row(id).value(QStringLiteral("live")).toBool());
    // Content and the end of the stream in one update.
    answer.content += QStringLiteral(" and the end");
    answer.isStreaming = false;
    model.setTurns({answer});
    EXPECT_FALSE(reveal->isStreaming());
    EXPECT_TRUE(reveal->isAnimating()); // runs out, not shown at once
    EXPECT_EQ(reveal->targetContent(), answer.content);
    // The content is now 100 + 12 = 112 characters long, and with the clock standing still the
    // reveal cannot have caught up.
    EXPECT_LT(reveal->displayedCount(), reveal->targetCount());
    // The row's live flag follows the reveal and not just the stream, so the action row is held
    // back until the text has run out.
    EXPECT_TRUE(model.row(id).value(QStringLiteral("live")).toBool());
    EXPECT_FALSE(model.row(id).value(QStringLiteral("actions")).toBool());
}

TEST(TranscriptRows, ThousandTurnsAndRemovals)
{
    ChatTranscriptModel model = makeModel();
    QList<Turn> turns;
    // Both %1 markers take the same number, so turn 7 reads "Turn 7 with $x_7$". Even numbers are
    // user turns, odd ones answers.
    for (int i = 0; i < 1000; ++i)
        turns.append(turn(i % 2 ? Turn::Role::assistant : Turn::Role::user, QStringLiteral("Turn %1 with $x_%1$").arg(i)));
    model.setTurns(turns);
    EXPECT_EQ(model.rows().size(), 1000);
    // The copies keep their ids, so the first ten rows survive and 990 go. A removed row takes its
    // controller along, and looking it up gives null.
    model.setTurns(turns.mid(0, 10));
    EXPECT_EQ(model.rows().size(), 10);
    EXPECT_EQ(model.controller(agent::uuidText(turns[500].id)), nullptr);
}

struct LinkCase
{
    const char *name;
    QString url;
    bool inAnswer;
    ChatTranscriptModel::LinkOutcome outcome;
    QString citeKey;
    // Compared, like citeKey, only when the outcome is a citation; other cases leave both empty.
    CitationAnchor anchor;
};

class LinkRouting : public ::testing::TestWithParam<LinkCase>
{};

TEST_P(LinkRouting, RoutesOrRefuses)
{
    // Empty optionals record that a callback was not called, which lets one check cover both the
    // call and its absence: a refused link must reach neither callback.
    std::optional<std::pair<QString, CitationAnchor>> opened;
    std::optional<QUrl> external;
    const auto outcome = ChatTranscriptModel::handleCitationLink(
        GetParam().url, GetParam().inAnswer, [&](const QString &key, const CitationAnchor &a) { opened = {key, a}; },
        [&](const QUrl &url) { external = url; });
    EXPECT_EQ(outcome, GetParam().outcome);
    using O = ChatTranscriptModel::LinkOutcome;
    EXPECT_EQ(opened.has_value(), GetParam().outcome == O::citation);
    EXPECT_EQ(external.has_value(), GetParam().outcome == O::external);
    if (opened) {
        EXPECT_EQ(opened->first, GetParam().citeKey);
        EXPECT_EQ(opened->second, GetParam().anchor);
    }
}

using O = ChatTranscriptModel::LinkOutcome;
// Pages in links count from 1 and anchors from 0, so page=3 gives 2 and page/7 gives 6; %20 in the
// text is decoded to a space. Citations are honoured only in answers, web links in user text too.
// The import case has a scheme that merely begins with vesk, so matching by prefix would let it
// through. Schemes outside the accepted ones are refused even in an answer.
INSTANTIATE_TEST_SUITE_P(
    Links, LinkRouting,
    ::testing::Values(
        LinkCase{"four_anchors", QStringLiteral("vesk://cite/smith2020?page=3&heading=Intro&time=75.5&text=key%20idea"), true,
                 O::citation, QStringLiteral("smith2020"),
                 CitationAnchor{2, QStringLiteral("Intro"), 75.5, QStringLiteral("key idea")}},
        LinkCase{"page_link", QStringLiteral("vesk://page/7"), true, O::citation, QString(), CitationAnchor{6, {}, {}, {}}},
        LinkCase{"web", QStringLiteral("https://example.org/a"), true, O::external, {}, {}},
        LinkCase{"mail", QStringLiteral("mailto:a@example.org"), true, O::external, {}, {}},
        LinkCase{"citation_in_user_text", QStringLiteral("vesk://cite/smith2020"), false, O::refused, {}, {}},
        LinkCase{"web_in_user_text", QStringLiteral("http://example.org"), false, O::external, {}, {}},
        LinkCase{"unknown_vesk_host", QStringLiteral("vesk://other/x"), true, O::refused, {}, {}},
        LinkCase{"import_scheme", QStringLiteral("vesklore://import?url=http://x"), true, O::refused, {}, {}},
        LinkCase{"file", QStringLiteral("file:///etc/passwd"), true, O::refused, {}, {}},
        LinkCase{"javascript", QStringLiteral("javascript:alert(1)"), true, O::refused, {}, {}},
        LinkCase{"data", QStringLiteral("data:text/html,<b>x</b>"), true, O::refused, {}, {}},
        LinkCase{"ftp", QStringLiteral("ftp://example.org/x"), true, O::refused, {}, {}}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace transcript_model_test
