#include "ChatToolsTestSupport.h"

#include "VeskAgent/AgentSession.h"
#include "VeskAgent/ScriptedProvider.h"
#include "chat/tools/VeskCLITool.h"
#include "VeskAgent/LocalOperations.h"
#include "platform/net/CancellationToken.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cerrno>
#include <csignal>

namespace vesk::vesk_cli_tool_test {

using namespace vesk::chattools_test;
using chat::VeskCLITool;
using agent::ToolCategory;

// --- the command text as the program will see it

struct AdjustCase
{
    const char *name;
    QString command;
    QString adjusted;
};

class AdjustCommand : public ::testing::TestWithParam<AdjustCase>
{
};

TEST_P(AdjustCommand, FixesLimitsAsTheToolPromises)
{
    EXPECT_EQ(VeskCLITool::adjustCommand(GetParam().command), GetParam().adjusted);
}

INSTANTIATE_TEST_SUITE_P(
    Table, AdjustCommand,
    ::testing::Values(
        AdjustCase{"ItemsListGetsFive", QStringLiteral("items list"), QStringLiteral("items list --limit 5")},
        AdjustCase{"GivenLimitReplaced", QStringLiteral("items list --limit 50 --collection Papers"),
                   QStringLiteral("items list  --collection Papers --limit 5")},
        AdjustCase{"EqualsFormStays", QStringLiteral("items list --limit=50"),
                   QStringLiteral("items list --limit=50 --limit 5")},
        AdjustCase{"SearchGetsTwenty", QStringLiteral("search attention"), QStringLiteral("search attention --limit 20")},
        AdjustCase{"SearchKeepsItsOwn", QStringLiteral("search x --limit 3"), QStringLiteral("search x --limit 3")},
        AdjustCase{"AnyTextStartingWithSearch", QStringLiteral("searchable"), QStringLiteral("searchable --limit 20")},
        AdjustCase{"OtherCommandsUnchanged", QStringLiteral("tags list"), QStringLiteral("tags list")},
        AdjustCase{"CaseSensitive", QStringLiteral("Items list"), QStringLiteral("Items list")}),
    [](const auto &info) { return std::string(info.param.name); });

// --- argument splitting, checked against what a real program receives

struct ArgvCase
{
    const char *name;
    QString command;
    QStringList argv; // what the program gets, "--json" included
};

class ProgramArguments : public ::testing::TestWithParam<ArgvCase>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        program = folder.filePath(QStringLiteral("vesk"));
        // One line per argument, bracketed so blanks show.
        writeScript(program, "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done\n");
    }
    QTemporaryDir folder;
    QString program;
};

TEST_P(ProgramArguments, ReachTheProgramOneByOne)
{
    const VeskCLITool tool(VeskCLITool::kName, VeskCLITool::defaultDescription(), VeskCLITool::Options{program, false});
    const agent::ToolOutput output =
        runTool(tool, toolArgs({{QStringLiteral("command"), GetParam().command}}),
                agent::ToolExecutionContext::local(folder.path()));
    ASSERT_FALSE(output.isError) << qPrintable(output.content);
    QStringList expected;
    for (const QString &argument : GetParam().argv)
        expected.append(QLatin1Char('[') + argument + QLatin1Char(']'));
    EXPECT_EQ(output.content, expected.join(QLatin1Char('\n')) + QLatin1Char('\n')) << qPrintable(output.content);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ProgramArguments,
    ::testing::Values(
        ArgvCase{"ItemsList", QStringLiteral("items list"),
                 {QStringLiteral("items"), QStringLiteral("list"), QStringLiteral("--limit"), QStringLiteral("5"),
                  QStringLiteral("--json")}},
        ArgvCase{"QuotedWordsStayWhole", QStringLiteral("collections create 'My Papers' \"Deep Work\""),
                 {QStringLiteral("collections"), QStringLiteral("create"), QStringLiteral("My Papers"),
                  QStringLiteral("Deep Work"), QStringLiteral("--json")}},
        ArgvCase{"JsonNotAddedTwice", QStringLiteral("tags list --json"),
                 {QStringLiteral("tags"), QStringLiteral("list"), QStringLiteral("--json")}},
        ArgvCase{"SemicolonPipeAndDollarAreText", QStringLiteral("search a;b|c $(touch pwned) `id` && x > y"),
                 {QStringLiteral("search"), QStringLiteral("a;b|c"), QStringLiteral("$(touch"), QStringLiteral("pwned)"),
                  QStringLiteral("`id`"), QStringLiteral("&&"), QStringLiteral("x"), QStringLiteral(">"),
                  QStringLiteral("y"), QStringLiteral("--limit"), QStringLiteral("20"), QStringLiteral("--json")}},
        ArgvCase{"SingleQuoteInsideDoubleQuotes", QStringLiteral("tags create \"it's\""),
                 {QStringLiteral("tags"), QStringLiteral("create"), QStringLiteral("it's"), QStringLiteral("--json")}},
        ArgvCase{"BackslashMakesLiteral", QStringLiteral("tags create a\\ b \\'c"),
                 {QStringLiteral("tags"), QStringLiteral("create"), QStringLiteral("a b"), QStringLiteral("'c"),
                  QStringLiteral("--json")}},
        ArgvCase{"BackslashInsideSingleQuotesKept", QStringLiteral("tags create 'a\\b'"),
                 {QStringLiteral("tags"), QStringLiteral("create"), QStringLiteral("a\\b"), QStringLiteral("--json")}},
        ArgvCase{"EmptyQuotesGiveAnEmptyArgument", QStringLiteral("tags create ''"),
                 {QStringLiteral("tags"), QStringLiteral("create"), QString(), QStringLiteral("--json")}},
        ArgvCase{"OnlySpacesRunsWithJsonAlone", QStringLiteral("   "), {QStringLiteral("--json")}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(VeskCLITool, ShellSyntaxInAnArgumentRunsNoOtherProgram)
{
    QTemporaryDir folder;
    const QString program = folder.filePath(QStringLiteral("vesk"));
    writeScript(program, "printf '%s\\n' \"$#\"\n");
    const VeskCLITool tool(VeskCLITool::kName, VeskCLITool::defaultDescription(), VeskCLITool::Options{program, false});
    const QString marker = folder.filePath(QStringLiteral("pwned"));
    const agent::ToolOutput output =
        runTool(tool, toolArgs({{QStringLiteral("command"), QStringLiteral("search '$(touch ") + marker
                                                                    + QStringLiteral(")'; touch ") + marker}}),
                agent::ToolExecutionContext::local(folder.path()));
    EXPECT_FALSE(output.isError);
    EXPECT_FALSE(QFileInfo::exists(marker));
    // search, "$(touch <marker>);", touch, <marker>, --limit, 20, --json
    EXPECT_EQ(output.content, QStringLiteral("7\n")) << qPrintable(output.content);
}

TEST(VeskCLITool, AVeryLongArgumentArrivesWhole)
{
    QTemporaryDir folder;
    const QString program = folder.filePath(QStringLiteral("vesk"));
    writeScript(program, "printf '%s' \"$1\" | wc -c\n");
    const VeskCLITool tool(VeskCLITool::kName, VeskCLITool::defaultDescription(), VeskCLITool::Options{program, false});
    const QString word(100000, QLatin1Char('x'));
    const agent::ToolOutput output = runTool(tool, toolArgs({{QStringLiteral("command"), QStringLiteral("searchx") + word}}),
                                             agent::ToolExecutionContext::local(folder.path()));
    ASSERT_FALSE(output.isError) << qPrintable(output.content.left(200));
    EXPECT_EQ(output.content.trimmed(), QString::number(100007));
}

// --- results

struct ResultCase
{
    const char *name;
    QByteArray script;
    QString content;
    bool isError;
};

class ProgramResults : public ::testing::TestWithParam<ResultCase>
{
};

TEST_P(ProgramResults, BecomeTheToolAnswer)
{
    QTemporaryDir folder;
    const QString program = folder.filePath(QStringLiteral("vesk"));
    writeScript(program, GetParam().script);
    const VeskCLITool tool(VeskCLITool::kName, VeskCLITool::defaultDescription(), VeskCLITool::Options{program, false});
    const agent::ToolOutput output = runTool(tool, toolArgs({{QStringLiteral("command"), QStringLiteral("tags list")}}),
                                             agent::ToolExecutionContext::local(folder.path()));
    EXPECT_EQ(output.content, GetParam().content) << qPrintable(output.content);
    EXPECT_EQ(output.isError, GetParam().isError);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ProgramResults,
    ::testing::Values(
        ResultCase{"StdoutThenStderr", "printf A; printf B >&2\n", QStringLiteral("A\nB"), false},
        ResultCase{"StderrAlone", "printf B >&2\n", QStringLiteral("B"), false},
        ResultCase{"NoOutput", "exit 0\n", QStringLiteral("Command completed successfully."), false},
        ResultCase{"FailingStatus", "echo '{\"error\":1}'; exit 3\n",
                   QStringLiteral("vesk command failed (exit 3):\n{\"error\":1}\n"), true},
        ResultCase{"UndecodableOutputIsDropped", "printf '\\377\\376'\n", QStringLiteral("Command completed successfully."),
                   false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(VeskCLITool, LongOutputIsCutAtEightThousandCharacters)
{
    QTemporaryDir folder;
    const QString program = folder.filePath(QStringLiteral("vesk"));
    writeScript(program, "head -c 20000 /dev/zero | tr '\\0' 'a'\n");
    const VeskCLITool tool(VeskCLITool::kName, VeskCLITool::defaultDescription(), VeskCLITool::Options{program, false});
    const agent::ToolOutput output = runTool(tool, toolArgs({{QStringLiteral("command"), QStringLiteral("tags list")}}),
                                             agent::ToolExecutionContext::local(folder.path()));
    EXPECT_FALSE(output.isError);
    EXPECT_EQ(output.content, QString(8000, QLatin1Char('a')) + QStringLiteral("\n\n[Truncated at 8000 characters]"));
}

// A search answer as the program prints it (indented), with `records`
// results the size of real ones (twenty are some 12,800 characters
// indented, 7,300 compact), and the model's view of it.
struct JSONCase
{
    const char *name;
    int records;
    int count; // meta.count as the program says it
    bool cut;  // some records left out
};

class JSONAnswers : public ::testing::TestWithParam<JSONCase>
{
};

QJsonObject searchRecord(int i)
{
    return QJsonObject{
        {QStringLiteral("author"), QStringLiteral("Vaswani")},
        {QStringLiteral("citeKey"), QStringLiteral("vaswani2017-%1").arg(i)},
        {QStringLiteral("collections"), QJsonArray{QStringLiteral("Papers")}},
        {QStringLiteral("dateAdded"), QStringLiteral("2026-01-01T00:00:00.000Z")},
        {QStringLiteral("id"), QStringLiteral("00000000-0000-0000-0000-%1").arg(i, 12, 10, QLatin1Char('0'))},
        {QStringLiteral("match"), QStringLiteral("content")},
        {QStringLiteral("page"), 3},
        {QStringLiteral("snippet"), QStringLiteral("… relying entirely on an attention mechanism …")},
        {QStringLiteral("status"), QJsonValue()},
        {QStringLiteral("storageKey"), QStringLiteral("I%1").arg(i, 7, 10, QLatin1Char('0'))},
        {QStringLiteral("tags"), QJsonArray{QStringLiteral("ml")}},
        {QStringLiteral("title"), QStringLiteral("Attention Is All You Need, part %1").arg(i)},
        {QStringLiteral("type"), QStringLiteral("pdf")},
        {QStringLiteral("year"), 2017}};
}

TEST_P(JSONAnswers, KeepEveryRecordWholeAndTheCount)
{
    const JSONCase &c = GetParam();
    QTemporaryDir folder;
    QJsonArray records;
    for (int i = 0; i < c.records; ++i)
        records.append(searchRecord(i));
    const QJsonObject printed{{QStringLiteral("data"), records},
                              {QStringLiteral("meta"), QJsonObject{{QStringLiteral("count"), c.count},
                                                                   {QStringLiteral("index"), QStringLiteral("used")}}}};
    QFile answer(folder.filePath(QStringLiteral("answer.json")));
    ASSERT_TRUE(answer.open(QIODevice::WriteOnly));
    answer.write(QJsonDocument(printed).toJson(QJsonDocument::Indented));
    answer.close();
    const QString program = folder.filePath(QStringLiteral("vesk"));
    writeScript(program, "cat \"$(dirname \"$0\")/answer.json\"\n");
    const VeskCLITool tool(VeskCLITool::kName, VeskCLITool::defaultDescription(), VeskCLITool::Options{program, false});
    const agent::ToolOutput output = runTool(
        tool, toolArgs({{QStringLiteral("command"), QStringLiteral("search attention")}}),
        agent::ToolExecutionContext::local(folder.path()));

    ASSERT_FALSE(output.isError);
    EXPECT_LE(output.content.size(), VeskCLITool::kOutputCap);
    QJsonParseError error;
    const QJsonDocument read = QJsonDocument::fromJson(output.content.toUtf8(), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << "not cut inside a record: " << qPrintable(output.content.right(80));
    const QJsonObject seen = read.object();
    const QJsonArray shown = seen.value(QStringLiteral("data")).toArray();
    const QJsonObject meta = seen.value(QStringLiteral("meta")).toObject();
    EXPECT_EQ(meta.value(QStringLiteral("count")).toInt(), c.count);
    EXPECT_EQ(meta.value(QStringLiteral("index")).toString(), QStringLiteral("used"));
    for (int i = 0; i < shown.size(); ++i)
        EXPECT_EQ(shown.at(i).toObject(), searchRecord(i)) << "record " << i << " whole and in order";
    if (c.cut) {
        EXPECT_LT(shown.size(), c.records);
        EXPECT_GT(shown.size(), 0);
        EXPECT_TRUE(meta.value(QStringLiteral("truncated")).toBool());
        EXPECT_EQ(meta.value(QStringLiteral("shown")).toInt(), shown.size());
        // One more record would not have fitted.
        QJsonArray more = shown;
        more.append(searchRecord(int(shown.size())));
        QJsonObject bigger = seen;
        bigger.insert(QStringLiteral("data"), more);
        EXPECT_GT(QJsonDocument(bigger).toJson(QJsonDocument::Compact).size(), VeskCLITool::kOutputCap);
    } else {
        EXPECT_EQ(shown.size(), c.records);
        EXPECT_FALSE(meta.contains(QStringLiteral("truncated")));
        EXPECT_FALSE(output.content.contains(QLatin1Char('\n'))) << "compact";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, JSONAnswers,
    ::testing::Values(JSONCase{"TwentyResultsFitWhole", 20, 20, false},
                      JSONCase{"TwentyOfMoreMatchesKeepTheTotal", 20, 137, false},
                      JSONCase{"FiftyResultsLoseWholeRecords", 50, 50, true}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(VeskCLITool, AHungProgramIsEndedAndReportedAsFailed)
{
    QTemporaryDir folder;
    const QString program = folder.filePath(QStringLiteral("vesk"));
    writeScript(program, "printf started; exec sleep 600\n");
    const VeskCLITool tool(VeskCLITool::kName, VeskCLITool::defaultDescription(), VeskCLITool::Options{program, false});
    agent::ToolExecutionContext context = agent::ToolExecutionContext::local(folder.path());
    context.bashOperations = shortTimeoutShell(300);
    const agent::ToolOutput output =
        runTool(tool, toolArgs({{QStringLiteral("command"), QStringLiteral("tags list")}}), context);
    EXPECT_TRUE(output.isError);
    EXPECT_TRUE(output.content.startsWith(QStringLiteral("vesk command failed (exit "))) << qPrintable(output.content);
}

// A stop of the run ends the program and whatever it left running in its
// group, at once, not at the time-out.
TEST(VeskCLITool, AStopEndsTheProgramAndItsChildren)
{
    QTemporaryDir folder;
    const QString program = folder.filePath(QStringLiteral("vesk"));
    const QString pidFile = folder.filePath(QStringLiteral("child.pid"));
    writeScript(program, "sleep 600 & echo $! > \"$(dirname \"$0\")/child.pid\"; wait\n");
    const VeskCLITool tool(VeskCLITool::kName, VeskCLITool::defaultDescription(), VeskCLITool::Options{program, false});
    auto timedOut = std::make_shared<bool>(false);
    agent::ToolExecutionContext context = agent::ToolExecutionContext::local(folder.path());
    context.bashOperations = std::make_shared<agent::LocalBashOperations>(
        QStringList{}, [timedOut](QTimer &timer, std::chrono::milliseconds) {
            QObject::connect(&timer, &QTimer::timeout, [timedOut] { *timedOut = true; });
            timer.start(20000);
        });
    net::CancellationToken stop;
    context.cancellation = &stop;

    pid_t child = 0;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QFile file(pidFile);
        if (child != 0 || !file.open(QIODevice::ReadOnly))
            return;
        child = pid_t(file.readAll().trimmed().toLongLong());
        if (child > 0)
            stop.cancel();
    });
    watch.start(10);
    const agent::ToolOutput output =
        runTool(tool, toolArgs({{QStringLiteral("command"), QStringLiteral("tags list")}}), context);
    watch.stop();

    ASSERT_GT(child, 0) << "the program never started its child";
    EXPECT_FALSE(*timedOut) << "only the time-out ended the program";
    EXPECT_TRUE(output.isError) << qPrintable(output.content);
    // Its reaping by init may lag a moment behind the end of the group.
    EXPECT_TRUE(QTest::qWaitFor([&] { return ::kill(child, 0) != 0 && errno == ESRCH; }, 10000))
        << "the program's child outlived the stop";
}

struct RefusalCase
{
    const char *name;
    ai::ToolInput input;
    QString content;
};

class RefusedBeforeRunning : public ::testing::TestWithParam<RefusalCase>
{
};

TEST_P(RefusedBeforeRunning, WithAnErrorResult)
{
    QTemporaryDir folder;
    const QString program = folder.filePath(QStringLiteral("vesk"));
    const QString ran = folder.filePath(QStringLiteral("ran"));
    writeScript(program, QByteArray("touch '") + ran.toUtf8() + "'\n");
    const VeskCLITool tool(VeskCLITool::kName, VeskCLITool::defaultDescription(), VeskCLITool::Options{program, false});
    const agent::ToolOutput output = runTool(tool, GetParam().input, agent::ToolExecutionContext::local(folder.path()));
    EXPECT_TRUE(output.isError);
    EXPECT_EQ(output.content, GetParam().content);
    EXPECT_FALSE(QFileInfo::exists(ran));
}

INSTANTIATE_TEST_SUITE_P(
    Table, RefusedBeforeRunning,
    ::testing::Values(
        RefusalCase{"Missing", ai::ToolInput(), QStringLiteral("Missing required parameter: command")},
        RefusalCase{"Empty", toolArgs({{QStringLiteral("command"), QString()}}),
                    QStringLiteral("Missing required parameter: command")},
        RefusalCase{"UnclosedQuote", toolArgs({{QStringLiteral("command"), QStringLiteral("tags create 'open")}}),
                    QStringLiteral("Invalid vesk command: a quotation mark is not closed or a backslash ends it.")},
        RefusalCase{"NulByte",
                    toolArgs({{QStringLiteral("command"), QStringLiteral("tags create a") + QChar(0) + QStringLiteral("b")}}),
                    QStringLiteral("Invalid vesk command: it contains a NUL character.")}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(VeskCLITool, AShellThatCannotStartIsReported)
{
    class NoShell final : public agent::BashOperations
    {
    public:
        QCoro::Task<agent::BashResult> runCommand(QString, QString, double, QPointer<net::CancellationToken>) const override
        {
            throw agent::OperationError(QStringLiteral("no shell here"));
            co_return agent::BashResult{};
        }
    };
    const VeskCLITool tool(VeskCLITool::kName, VeskCLITool::defaultDescription(),
                           VeskCLITool::Options{QStringLiteral("/nonexistent/vesk"), false});
    agent::ToolExecutionContext context = agent::ToolExecutionContext::local(QDir::tempPath());
    context.bashOperations = std::make_shared<NoShell>();
    const agent::ToolOutput output =
        runTool(tool, toolArgs({{QStringLiteral("command"), QStringLiteral("tags list")}}), context);
    EXPECT_EQ(output, agent::ToolOutput::error(QStringLiteral("Failed to execute vesk command: no shell here")));
}

// --- categories per call

struct CategoryCase
{
    const char *name;
    QString command;
    ToolCategory category;
};

class CallCategory : public ::testing::TestWithParam<CategoryCase>
{
};

TEST_P(CallCategory, FollowsTheSubcommand)
{
    const VeskCLITool tool;
    EXPECT_EQ(tool.category(), ToolCategory::readOnly);
    EXPECT_EQ(tool.categoryFor(toolArgs({{QStringLiteral("command"), GetParam().command}})), GetParam().category);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CallCategory,
    ::testing::Values(CategoryCase{"CollectionsList", QStringLiteral("collections list"), ToolCategory::readOnly},
                      CategoryCase{"ItemsList", QStringLiteral("items list --collection Papers"), ToolCategory::readOnly},
                      CategoryCase{"ItemsShow", QStringLiteral("items show smith2020"), ToolCategory::readOnly},
                      CategoryCase{"ItemsRead", QStringLiteral("items read smith2020 --pages 1-3"), ToolCategory::readOnly},
                      CategoryCase{"TagsList", QStringLiteral("tags list"), ToolCategory::readOnly},
                      CategoryCase{"Search", QStringLiteral("search attention"), ToolCategory::readOnly},
                      CategoryCase{"StatusAsked", QStringLiteral("status smith2020"), ToolCategory::readOnly},
                      CategoryCase{"Help", QStringLiteral("--help"), ToolCategory::readOnly},
                      CategoryCase{"JsonFirst", QStringLiteral("--json tags list"), ToolCategory::readOnly},
                      CategoryCase{"CollectionsCreate", QStringLiteral("collections create Papers"), ToolCategory::write},
                      CategoryCase{"CollectionsAdd", QStringLiteral("collections add Papers smith2020"), ToolCategory::write},
                      CategoryCase{"TagsCreate", QStringLiteral("tags create ml"), ToolCategory::write},
                      CategoryCase{"TagsAdd", QStringLiteral("tags add ml smith2020"), ToolCategory::write},
                      CategoryCase{"StatusSet", QStringLiteral("status smith2020 reading"), ToolCategory::write},
                      CategoryCase{"Unknown", QStringLiteral("items delete smith2020"), ToolCategory::write},
                      CategoryCase{"QuotedWriteIsStillAWrite", QStringLiteral("'tags' \"add\" ml x"), ToolCategory::write},
                      CategoryCase{"Nothing", QStringLiteral("  "), ToolCategory::write}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(VeskCLITool, ASubagentCopyRefusesWritesButReads)
{
    QTemporaryDir folder;
    const QString program = folder.filePath(QStringLiteral("vesk"));
    writeScript(program, "echo ran\n");
    const VeskCLITool tool(VeskCLITool::kName, VeskCLITool::defaultDescription(), VeskCLITool::Options{program, true});
    const auto context = agent::ToolExecutionContext::local(folder.path());
    EXPECT_EQ(runTool(tool, toolArgs({{QStringLiteral("command"), QStringLiteral("tags add ml x")}}), context),
              agent::ToolOutput::error(VeskCLITool::kReadOnlyRefusal));
    EXPECT_EQ(runTool(tool, toolArgs({{QStringLiteral("command"), QStringLiteral("search x")}}), context),
              agent::ToolOutput::success(QStringLiteral("ran\n")));
}

TEST(VeskCLITool, TextsAreTheOnesTheModelIsPromised)
{
    const VeskCLITool tool;
    EXPECT_EQ(tool.name(), QStringLiteral("vesk"));
    EXPECT_TRUE(tool.description().startsWith(QStringLiteral("Run a vesk CLI command to interact with the user's library.")));
    EXPECT_TRUE(tool.description().endsWith(QStringLiteral("use --limit (max 20) to control result size.")));
    const QJsonObject schema = tool.inputSchema();
    EXPECT_EQ(schema.value(QStringLiteral("required")).toArray(), QJsonArray{QStringLiteral("command")});
    EXPECT_TRUE(schema.value(QStringLiteral("properties")).toObject().value(QStringLiteral("command")).toObject()
                    .value(QStringLiteral("description")).toString()
                    .startsWith(QStringLiteral("The vesk subcommand and arguments (e.g. \"collections list\"")));
}

// --- a session at the "smart" level asks before writes only

TEST(VeskCLITool, ASessionAsksBeforeTaggingButNotBeforeSearching)
{
    QTemporaryDir folder;
    const QString program = folder.filePath(QStringLiteral("vesk"));
    writeScript(program, "echo ok\n");
    auto state = std::make_shared<agent::test::ScriptState>();
    const auto call = [](const QString &id, const QString &command) {
        return ai::StreamChunk::toolUse(ai::ToolCall{id, QStringLiteral("vesk"),
                                                         toolArgs({{QStringLiteral("command"), command}})});
    };
    state->rounds = {agent::test::ScriptedRound{{call(QStringLiteral("c1"), QStringLiteral("search attention")),
                                                 call(QStringLiteral("c2"), QStringLiteral("tags add ml smith2020"))}},
                     agent::test::ScriptedRound{{ai::StreamChunk::delta(QStringLiteral("done"))}}};
    agent::AgentSession session(folder.filePath(QStringLiteral("chats")),
                                std::make_shared<agent::test::ScriptedFactory>(state));

    std::vector<std::pair<QString, ToolCategory>> asked;
    agent::SessionRunRequest request;
    request.message = QStringLiteral("tag it");
    request.sessionId = QUuid::createUuid();
    request.config = ai::ProviderConfig{QStringLiteral("scripted"), QStringLiteral("model-x"), {}, {}};
    request.tools = agent::AgentToolList{std::make_shared<VeskCLITool>(
        VeskCLITool::kName, VeskCLITool::defaultDescription(), VeskCLITool::Options{program, false})};
    request.context = agent::ToolExecutionContext::local(folder.path());
    // The chat's rule at "smart": read-only calls run unasked; the user is
    // asked (here: answers yes) for anything else.
    request.confirmToolUse = [&asked](ai::ToolCall toolCall, ToolCategory category) -> QCoro::Task<bool> {
        if (category != ToolCategory::readOnly)
            asked.emplace_back(toolCall.input.string(QStringLiteral("command")).value_or(QString()), category);
        co_return true;
    };
    auto events = session.run(std::move(request));
    const auto collected = QCoro::waitFor(events.collect());
    ASSERT_FALSE(events.failure());
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].first, QStringLiteral("tags add ml smith2020"));
    EXPECT_EQ(asked[0].second, ToolCategory::write);
    int completed = 0;
    for (const agent::SessionEvent &event : collected) {
        if (event.kind == agent::SessionEvent::Kind::toolUseCompleted) {
            ++completed;
            EXPECT_EQ(event.record.result, QStringLiteral("ok\n"));
        }
    }
    EXPECT_EQ(completed, 2);
}

} // namespace vesk::vesk_cli_tool_test
