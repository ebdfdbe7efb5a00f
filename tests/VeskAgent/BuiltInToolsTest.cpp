// Each built-in tool on a fixture folder: a table of inputs and the exact
// answers the model gets, over the real local operations.
#include "QtPrinters.h"
#include "VeskAgent/LocalOperations.h"
#include "VeskAgent/tools/BuiltInTools.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <functional>

using namespace vesk::agent;
using vesk::ai::JSONValue;
using vesk::ai::ToolInput;

namespace {

// Checks the exact text and error flag the built-in tools answer with, on real files in a
// temporary folder. A table row holds a tool, its input and the expected answer; the parameterised
// test builds a new fixture for the row, runs the tool and compares. Separate tests cover what an
// answer alone does not show, such as changed files, cut output, timeouts and links. The last ones
// check the tool lists, their schemas, category names and the joining of shell output.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // The assertion returns from this helper alone, and for that the helper has to return void.
    // The caller carries on, with the failure recorded.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// root/
//   outside.txt             beside the allowed folder
//   work/                   working directory and only allowed folder
//     five.txt  trailing.txt  dup.txt  edit.txt  overlap.txt  quote.txt
//     latin1.txt  sub/deep.md  .hidden/secret.txt  empty/  sizes/...
class ToolFixture
{
public:
    // File contents are chosen for the cases that read them, so a change of one byte or line here
    // can break expected answers in the tables.
    ToolFixture()
    {
        work = root.path() + QStringLiteral("/work");
        writeFile(root.path() + QStringLiteral("/outside.txt"), "outside");
        // Five lines with no line feed at the end, so the file counts as five lines. The next file
        // ends with one and counts as three, the last being empty.
        writeFile(work + QStringLiteral("/five.txt"), "l1\nl2\nl3\nl4\nl5");
        writeFile(work + QStringLiteral("/trailing.txt"), "a\nb\n");
        writeFile(work + QStringLiteral("/dup.txt"), "x y x");
        writeFile(work + QStringLiteral("/edit.txt"), "alpha beta gamma");
        writeFile(work + QStringLiteral("/overlap.txt"), "aaa");
        writeFile(work + QStringLiteral("/quote.txt"), "it's here\n");
        // The last byte does not form valid UTF-8 by itself, which makes the read tool refuse the
        // file.
        writeFile(work + QStringLiteral("/latin1.txt"), "caf\xe9");
        writeFile(work + QStringLiteral("/sub/deep.md"), "deep text\n");
        writeFile(work + QStringLiteral("/.hidden/secret.txt"), "deep secret\n");
        QDir().mkpath(work + QStringLiteral("/empty"));
        // Sizes on both sides of the changes of unit: 512 stays in bytes, 1536 / 1024 gives 1.5
        // KB, and 1048576 is exactly 1.0 MB. One byte less is still shown in KB and rounds up to
        // 1024.0.
        writeFile(work + QStringLiteral("/sizes/s512"), QByteArray(512, 'x'));
        writeFile(work + QStringLiteral("/sizes/s1536"), QByteArray(1536, 'x'));
        writeFile(work + QStringLiteral("/sizes/s1048575"), QByteArray(1048575, 'x'));
        writeFile(work + QStringLiteral("/sizes/s1048576"), QByteArray(1048576, 'x'));
        QDir().mkpath(work + QStringLiteral("/sizes/folder"));
        // Made last, as it needs the finished path of the working folder. The folder is also the
        // single allowed one, which puts outside.txt out of reach.
        context = ToolExecutionContext::local(work, {work});
    }

    // Waits until the tool has finished, so a tool passed as a temporary lives long enough.
    ToolOutput run(const AgentTool &tool, ToolInput input)
    {
        return QCoro::waitFor(tool.execute(std::move(input), context));
    }
    QByteArray read(const QString &relative) const
    {
        QFile file(work + QLatin1Char('/') + relative);
        // The placeholder text keeps a missing file distinct from an empty one in a failed
        // comparison.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    QTemporaryDir root;
    QString work;
    // Public so that a test can change it before a run, for example to point to a folder that does
    // not exist.
    ToolExecutionContext context;
};

// Numbers in the tables are often passed through this as text, because the tools accept both text
// and JSON numbers.
JSONValue s(const char *text) { return JSONValue::string(QString::fromUtf8(text)); }

struct ToolCase
{
    const char *name;
    // A function and not a tool, so that a new tool is made when the case runs.
    std::function<AgentToolPtr()> tool;
    ToolInput input;
    QString expected; // "{W}" stands for the working folder
    bool isError = false;
    // For answers that end in a message from the system or from another program, whose wording may
    // differ; just the tool's own beginning is compared.
    bool prefixOnly = false;
};

// Gives the table a maker for tool T. The tool is returned as a shared pointer to the base type.
template <class T>
std::function<AgentToolPtr()> make()
{
    return [] { return std::make_shared<T>(); };
}

class BuiltInToolTest : public ::testing::TestWithParam<ToolCase>
{
protected:
    // Built anew for each case, so a write or an edit in one row cannot affect another.
    ToolFixture fixture;
};

TEST_P(BuiltInToolTest, Answers)
{
    const ToolCase &c = GetParam();
    const ToolOutput output = fixture.run(*c.tool(), c.input);
    // The temporary folder is not known when the table is written, so its path is filled in here,
    // on a copy of the expected text.
    QString expected = c.expected;
    expected.replace(QStringLiteral("{W}"), fixture.work);
    if (c.prefixOnly)
        EXPECT_TRUE(output.content.startsWith(expected)) << output.content.toStdString();
    else
        EXPECT_EQ(output.content, expected);
    EXPECT_EQ(output.isError, c.isError) << output.content.toStdString();
}

// Shared by the cases of several tools: a path outside gets the same answer whichever tool is
// asked, and the answer does not tell whether the path exists.
const QString AccessDenied = QStringLiteral("Access denied: path is outside allowed directories");

INSTANTIATE_TEST_SUITE_P(
    Read, BuiltInToolTest,
    ::testing::Values(
        ToolCase{"OffsetAndLimit", make<ReadTool>(), {{"path", s("five.txt")}, {"offset", s("3")}, {"limit", s("2")}}, "3\tl3\n4\tl4"},
        ToolCase{"NumbersAsJsonNumbers", make<ReadTool>(), {{"path", s("five.txt")}, {"offset", JSONValue::integer(3)}, {"limit", JSONValue::number(1.0)}}, "3\tl3"},
        ToolCase{"OffsetZeroReadsAll", make<ReadTool>(), {{"path", s("five.txt")}, {"offset", s("0")}}, "1\tl1\n2\tl2\n3\tl3\n4\tl4\n5\tl5"},
        ToolCase{"NegativeOffsetReadsAll", make<ReadTool>(), {{"path", s("five.txt")}, {"offset", s("-5")}, {"limit", s("1")}}, "1\tl1"},
        ToolCase{"TextOffsetReadsAll", make<ReadTool>(), {{"path", s("five.txt")}, {"offset", s("three")}, {"limit", s("1")}}, "1\tl1"},
        ToolCase{"OffsetPastTheEnd", make<ReadTool>(), {{"path", s("five.txt")}, {"offset", s("6")}}, "Offset 6 exceeds file length (5 lines)", true},
        ToolCase{"TrailingLineFeedCountsALine", make<ReadTool>(), {{"path", s("trailing.txt")}, {"offset", s("4")}}, "Offset 4 exceeds file length (3 lines)", true},
        ToolCase{"LimitZero", make<ReadTool>(), {{"path", s("five.txt")}, {"limit", s("0")}}, ""},
        ToolCase{"NegativeLimitReadsNothing", make<ReadTool>(), {{"path", s("five.txt")}, {"limit", s("-3")}}, ""},
        ToolCase{"HugeLimitReadsToTheEnd", make<ReadTool>(), {{"path", s("five.txt")}, {"offset", s("5")}, {"limit", s("9223372036854775807")}}, "5\tl5"},
        ToolCase{"MissingPath", make<ReadTool>(), {}, "Missing required parameter: path", true},
        ToolCase{"NullPathIsMissing", make<ReadTool>(), {{"path", JSONValue::null()}}, "Missing required parameter: path", true},
        ToolCase{"ClimbsOutOfTheFolder", make<ReadTool>(), {{"path", s("sub/../../outside.txt")}}, AccessDenied, true},
        ToolCase{"AbsoluteOutside", make<ReadTool>(), {{"path", s("/etc/passwd")}}, AccessDenied, true},
        ToolCase{"NulInPath", make<ReadTool>(), {{"path", JSONValue::string(QStringLiteral("five.txt") + QChar(u'\0') + QStringLiteral("x"))}}, "Invalid parameter: path contains a NUL character", true},
        ToolCase{"PathOfTheWrongType", make<ReadTool>(), {{"path", JSONValue::array({s("five.txt")})}}, "Failed to read file: ", true, true},
        ToolCase{"HugePath", make<ReadTool>(), {{"path", JSONValue::string(QString(100000, QLatin1Char('a')))}}, "Failed to read file: ", true, true},
        ToolCase{"MissingFile", make<ReadTool>(), {{"path", s("nope.txt")}}, "Failed to read file: ", true, true},
        ToolCase{"NotUtf8", make<ReadTool>(), {{"path", s("latin1.txt")}}, "Failed to read file: ", true, true},
        ToolCase{"AFolder", make<ReadTool>(), {{"path", s("sub")}}, "Failed to read file: ", true, true}),
    [](const auto &info) { return std::string(info.param.name); });

// Characters are counted as a reader sees them: five letters, a blank and one emoji with its skin
// tone make 7, though the emoji takes several code units. An edit needs exactly one match. Matches
// are counted without overlap, so "aa" occurs once in "aaa", and an empty old_string counts as not
// found.
INSTANTIATE_TEST_SUITE_P(
    WriteAndEdit, BuiltInToolTest,
    ::testing::Values(
        ToolCase{"WriteCountsCharacters", make<WriteTool>(), {{"path", s("new/deeper/f.txt")}, {"content", s("héllo 👍🏽")}}, "Successfully wrote 7 characters to {W}/new/deeper/f.txt"},
        ToolCase{"WriteEmptyContent", make<WriteTool>(), {{"path", s("blank.txt")}, {"content", s("")}}, "Successfully wrote 0 characters to {W}/blank.txt"},
        ToolCase{"WriteMissingContent", make<WriteTool>(), {{"path", s("x.txt")}}, "Missing required parameter: content", true},
        ToolCase{"WriteMissingPathFirst", make<WriteTool>(), {}, "Missing required parameter: path", true},
        ToolCase{"WriteOutside", make<WriteTool>(), {{"path", s("../evil.txt")}, {"content", s("x")}}, AccessDenied, true},
        ToolCase{"EditUnique", make<EditTool>(), {{"path", s("edit.txt")}, {"old_string", s("beta")}, {"new_string", s("BETA")}}, "Successfully edited {W}/edit.txt"},
        ToolCase{"EditTwice", make<EditTool>(), {{"path", s("dup.txt")}, {"old_string", s("x")}, {"new_string", s("z")}}, "old_string found 2 times. It must be unique. Add more surrounding context to make it unique.", true},
        ToolCase{"EditNotFound", make<EditTool>(), {{"path", s("edit.txt")}, {"old_string", s("delta")}, {"new_string", s("z")}}, "old_string not found in file. Make sure it matches exactly, including whitespace and indentation.", true},
        ToolCase{"EditEmptyOldNeverOccurs", make<EditTool>(), {{"path", s("edit.txt")}, {"old_string", s("")}, {"new_string", s("z")}}, "old_string not found in file. Make sure it matches exactly, including whitespace and indentation.", true},
        ToolCase{"EditCountsWithoutOverlap", make<EditTool>(), {{"path", s("overlap.txt")}, {"old_string", s("aa")}, {"new_string", s("b")}}, "Successfully edited {W}/overlap.txt"},
        ToolCase{"EditMissingNewString", make<EditTool>(), {{"path", s("edit.txt")}, {"old_string", s("beta")}}, "Missing required parameter: new_string", true},
        ToolCase{"EditMissingFile", make<EditTool>(), {{"path", s("nope.txt")}, {"old_string", s("a")}, {"new_string", s("b")}}, "Failed to edit file: ", true, true}),
    [](const auto &info) { return std::string(info.param.name); });

// Each stream keeps its own line feed and one more joins them, so "out\n" and "err\n" become
// "out\n\nerr\n". A search without a match is an ordinary answer, but a pattern grep rejects is an
// error. Hidden folders are skipped by find, yet ls shows one that is named directly. The listing
// puts s512 before s1536 and s1048575, so digits are ordered by value and not as text.
INSTANTIATE_TEST_SUITE_P(
    Shell, BuiltInToolTest,
    ::testing::Values(
        ToolCase{"BashExitCodeWithoutOutput", make<BashTool>(), {{"command", s("exit 3")}}, "Exit code: 3\n", true},
        ToolCase{"BashBothStreams", make<BashTool>(), {{"command", s("echo out; echo err >&2")}}, "out\n\nerr\n"},
        ToolCase{"BashOnlyStandardError", make<BashTool>(), {{"command", s("echo err >&2")}}, "err\n"},
        ToolCase{"BashTimeoutAsNumber", make<BashTool>(), {{"command", s("echo hi")}, {"timeout", JSONValue::integer(5)}}, "hi\n"},
        ToolCase{"BashRunsInTheWorkingFolder", make<BashTool>(), {{"command", s("pwd")}}, "{W}\n"},
        ToolCase{"BashMissingCommand", make<BashTool>(), {{"timeout", s("5")}}, "Missing required parameter: command", true},
        ToolCase{"GrepFinds", make<GrepTool>(), {{"pattern", s("l3")}}, "{W}/five.txt:3:l3\n"},
        ToolCase{"GrepNoMatch", make<GrepTool>(), {{"pattern", s("zebra")}}, "No matches found."},
        ToolCase{"GrepQuoteReachesGrep", make<GrepTool>(), {{"pattern", s("it's")}}, "{W}/quote.txt:1:it's here\n"},
        ToolCase{"GrepInclude", make<GrepTool>(), {{"pattern", s("deep")}, {"include", s("*.md")}}, "{W}/sub/deep.md:1:deep text\n"},
        ToolCase{"GrepRejectedPattern", make<GrepTool>(), {{"pattern", s("a\\{1")}}, "grep failed: grep: ", true, true},
        ToolCase{"GrepShellTextStaysText", make<GrepTool>(), {{"pattern", s("'; touch pwned; '")}}, "No matches found."},
        ToolCase{"GrepOutside", make<GrepTool>(), {{"pattern", s("x")}, {"path", s("/etc")}}, AccessDenied, true},
        ToolCase{"FindByGlob", make<FindTool>(), {{"pattern", s("*.md")}}, "{W}/sub/deep.md"},
        ToolCase{"FindSkipsHiddenFolders", make<FindTool>(), {{"pattern", s("secret.txt")}}, "No files found matching pattern: secret.txt"},
        ToolCase{"FindMissingPattern", make<FindTool>(), {}, "Missing required parameter: pattern", true},
        ToolCase{"LsSizes", make<LsTool>(), {{"path", s("sizes")}}, "d folder\n  s512 (512 B)\n  s1536 (1.5 KB)\n  s1048575 (1024.0 KB)\n  s1048576 (1.0 MB)"},
        ToolCase{"LsEmpty", make<LsTool>(), {{"path", s("empty")}}, "(empty directory)"},
        ToolCase{"LsHiddenEntries", make<LsTool>(), {{"path", s(".hidden")}}, "  secret.txt (12 B)"},
        ToolCase{"LsAFile", make<LsTool>(), {{"path", s("five.txt")}}, "Failed to list directory: ", true, true},
        ToolCase{"LsOutside", make<LsTool>(), {{"path", s("..")}}, AccessDenied, true}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(BuiltInToolEffectsTest, WriteAndEditChangeTheFileOnlyOnSuccess)
{
    ToolFixture fixture;
    (void)fixture.run(WriteTool(), {{"path", s("a/b/c.txt")}, {"content", s("line\n")}});
    EXPECT_EQ(fixture.read(QStringLiteral("a/b/c.txt")), "line\n");
    (void)fixture.run(WriteTool(), {{"path", s("a/b/c.txt")}, {"content", s("replaced")}});
    // A second write replaces the file as a whole; nothing of "line\n" is left.
    EXPECT_EQ(fixture.read(QStringLiteral("a/b/c.txt")), "replaced");

    (void)fixture.run(EditTool(), {{"path", s("edit.txt")}, {"old_string", s("beta")}, {"new_string", s("BETA")}});
    EXPECT_EQ(fixture.read(QStringLiteral("edit.txt")), "alpha BETA gamma");
    (void)fixture.run(EditTool(), {{"path", s("dup.txt")}, {"old_string", s("x")}, {"new_string", s("z")}});
    // The edit was refused because "x" occurs twice, and the file must be untouched: not even the
    // first match may be replaced.
    EXPECT_EQ(fixture.read(QStringLiteral("dup.txt")), "x y x");
    (void)fixture.run(EditTool(), {{"path", s("overlap.txt")}, {"old_string", s("aa")}, {"new_string", s("b")}});
    // The match at the start is replaced, "aa" by "b", and the remaining "a" stays.
    EXPECT_EQ(fixture.read(QStringLiteral("overlap.txt")), "ba");

    (void)fixture.run(GrepTool(), {{"pattern", s("'; touch pwned; '")}});
    // The pattern would have created this file in the working folder if a shell had taken it for a
    // command.
    EXPECT_FALSE(QFile::exists(fixture.work + QStringLiteral("/pwned")));
}

TEST(BuiltInToolEffectsTest, ReadCutsLongOutput)
{
    ToolFixture fixture;
    QByteArray big;
    // 20000 lines of 11 bytes make 220000 bytes, more than twice the limit even before line
    // numbers are added.
    for (int i = 0; i < 20000; ++i)
        big += "0123456789\n";
    writeFile(fixture.work + QStringLiteral("/big.txt"), big);
    const ToolOutput output = fixture.run(ReadTool(), {{"path", s("big.txt")}});
    EXPECT_FALSE(output.isError);
    EXPECT_TRUE(output.content.endsWith(QStringLiteral("\n\n[Truncated at 100000 characters]")));
    // The limit applies to the text alone. The note comes on top, so the whole answer is longer
    // than 100000 characters.
    EXPECT_EQ(output.content.size(), 100000 + QStringLiteral("\n\n[Truncated at 100000 characters]").size());
}

TEST(BuiltInToolEffectsTest, BashThatCannotStartIsReported)
{
    ToolFixture fixture;
    // The command itself would succeed, so the error can come only from starting it in a folder
    // that is missing.
    fixture.context.workingDirectory = fixture.work + QStringLiteral("/does-not-exist");
    const ToolOutput output = fixture.run(BashTool(), {{"command", s("true")}});
    EXPECT_TRUE(output.isError);
    EXPECT_TRUE(output.content.startsWith(QStringLiteral("Failed to execute command: "))) << output.content.toStdString();
}

TEST(BuiltInToolEffectsTest, BashTimeoutEndsTheCommandWithItsSignal)
{
    ToolFixture fixture;
    // A timeout may be given as text and as a fraction of a second. The command would need 30
    // seconds, so it is certainly still running when the time is up.
    const ToolOutput output = fixture.run(BashTool(), {{"command", s("sleep 30")}, {"timeout", s("0.2")}});
    EXPECT_TRUE(output.isError);
    // 15 is the number of SIGTERM; a command ended by a signal reports that number as its exit
    // code.
    EXPECT_EQ(output.content, QStringLiteral("Exit code: 15\n"));
}

// "link/.." is the parent of the link's target to the kernel, but only the
// link's own folder to the sandbox's lexical standardisation.
TEST(BuiltInToolEffectsTest, SearchesCannotClimbOutThroughALink)
{
    ToolFixture fixture;
    // work/jump -> root/far, so work/jump/.. is root itself, beside work.
    QDir().mkpath(fixture.root.path() + QStringLiteral("/far"));
    ASSERT_TRUE(QFile::link(fixture.root.path() + QStringLiteral("/far"), fixture.work + QStringLiteral("/jump")));
    // Taken as text this path shortens to the working folder, so it is allowed and not answered
    // with an access error. Followed through the link it would be the root folder, where
    // outside.txt lies.
    const QString climb = fixture.work + QStringLiteral("/jump/..");

    // Finding nothing shows that the search ran on the shortened path. The word looked for is in
    // outside.txt, so a search that followed the link would report it.
    const ToolOutput grep = fixture.run(GrepTool(), {{"pattern", s("outside")}, {"path", JSONValue::string(climb)}});
    EXPECT_EQ(grep.content, QStringLiteral("No matches found.")) << grep.content.toStdString();
    const ToolOutput find = fixture.run(FindTool(), {{"pattern", s("outside.txt")}, {"path", JSONValue::string(climb)}});
    EXPECT_EQ(find.content, QStringLiteral("No files found matching pattern: outside.txt")) << find.content.toStdString();
}

TEST(ToolKitTest, ListsAndSchemas)
{
    auto names = [](const AgentToolList &tools) {
        QStringList out;
        for (const auto &tool : tools)
            out << tool->name();
        return out;
    };
    // The order is part of what is checked: the definitions below are picked by their position in
    // this list.
    EXPECT_EQ(names(ToolKit::all()), QStringList({"read", "write", "edit", "bash", "search_files", "find", "ls"}));
    EXPECT_EQ(names(ToolKit::readOnly()), QStringList({"read", "search_files", "find", "ls"}));
    EXPECT_EQ(names(ToolKit::coding()), QStringList({"read", "write", "edit", "bash"}));
    EXPECT_EQ(BashTool().category(), ToolCategory::dangerous);
    EXPECT_EQ(WriteTool().category(), ToolCategory::write);
    EXPECT_EQ(GrepTool().category(), ToolCategory::readOnly);

    const auto definitions = ToolKit::definitions(ToolKit::all());
    ASSERT_EQ(definitions.size(), 7u);
    // Position 6 is ls, the last tool. It has no required parameter, and the schema still has to
    // contain the list as an empty array.
    const QJsonObject ls = definitions[6].inputSchema;
    EXPECT_EQ(ls.value("type").toString(), QStringLiteral("object"));
    EXPECT_TRUE(ls.value("required").isArray());
    EXPECT_TRUE(ls.value("required").toArray().isEmpty());
    const QJsonObject edit = definitions[2].inputSchema;
    // The comparison includes the order of the names, not just which ones are required.
    EXPECT_EQ(edit.value("required").toArray(), QJsonArray({"path", "old_string", "new_string"}));
    EXPECT_EQ(edit.value("properties").toObject().value("old_string").toObject().value("type").toString(),
              QStringLiteral("string"));
    EXPECT_EQ(definitions[0].description, ReadTool().description());
}

TEST(ToolCategoryTest, RawValuesAreExact)
{
    // The names have to match exactly, including case. "readonly" and "Write" give no category
    // instead of falling back to one.
    EXPECT_EQ(toolCategoryFromRawValue(QStringLiteral("readOnly")), ToolCategory::readOnly);
    EXPECT_EQ(toolCategoryFromRawValue(QStringLiteral("dangerous")), ToolCategory::dangerous);
    EXPECT_FALSE(toolCategoryFromRawValue(QStringLiteral("readonly")));
    EXPECT_FALSE(toolCategoryFromRawValue(QStringLiteral("read_only")));
    EXPECT_FALSE(toolCategoryFromRawValue(QStringLiteral("Write")));
    EXPECT_EQ(toRawValue(ToolCategory::write), QStringLiteral("write"));
}

TEST(BashResultTest, OutputJoinsNonEmptyStreams)
{
    // The joining line feed is added only between two streams that both have text, so a single
    // stream comes back unchanged and two empty ones give an empty string.
    EXPECT_EQ((BashResult{"out", "err", 0}.output()), QStringLiteral("out\nerr"));
    EXPECT_EQ((BashResult{"", "err", 1}.output()), QStringLiteral("err"));
    EXPECT_EQ((BashResult{"out", "", 0}.output()), QStringLiteral("out"));
    EXPECT_EQ((BashResult{"", "", 0}.output()), QString());
}

} // namespace
