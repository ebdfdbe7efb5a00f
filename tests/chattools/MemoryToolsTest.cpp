/*
 * Checks the tools that keep the assistant's memory and the user's profile, which are Markdown
 * files of headings with bullets below them. The functions of memoryfiles work on text alone and
 * are tested mostly with tables. The update tools read a file, or take a starting text if there is
 * none, put one bullet into a section, trim the result to its limits and write it back, so the
 * tests run a tool and then look at the file. Bad parameters are answered with a sentence in a
 * success result, while a file that cannot be decoded throws.
 */
#include "ChatToolsTestSupport.h"

#include "chat/tools/MemoryTools.h"
#include "platform/core/Text.h"
#include "support/Golden.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <thread>

namespace vesk::memory_tools_test {

using namespace vesk::chattools_test;
using namespace vesk::chat;

// AgentFiles is made from the folder on each call, so tool and test agree on the paths without
// sharing an object.
class MemoryToolsTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }
    [[nodiscard]] AgentFiles files() const { return AgentFiles{folder.path()}; }
    // A missing file reads as empty text, so a test that expects content fails in its comparison
    // and not before.
    [[nodiscard]] QString memoryText() const { return QString::fromUtf8(readBytes(files().memoryFile())); }
    [[nodiscard]] QString profileText() const { return QString::fromUtf8(readBytes(files().userProfile())); }

    QTemporaryDir folder;
};

// These are the texts a new file begins with, so a change to one of them has to be made in its
// golden file as well.
TEST_F(MemoryToolsTest, StartingTextsAreTheirGoldenFiles)
{
    test::expectGolden(QStringLiteral("chattools/golden/memory-starting-text.md"), memoryfiles::memoryStartingText());
    test::expectGolden(QStringLiteral("chattools/golden/user-profile-starting-text.md"),
                       memoryfiles::userProfileStartingText());
    test::expectGolden(QStringLiteral("chattools/golden/promoted-memory-starting-text.md"),
                       memoryfiles::promotedMemoryStartingText());
}

// There is no file yet, so the first call begins with the starting text. The first bullet goes
// after the empty line below the heading and the second after the first, and no empty line is
// added before the next heading.
TEST_F(MemoryToolsTest, FirstEntryLandsAfterTheEmptyLineOfItsSectionAndTheNextAfterIt)
{
    const UpdateMemoryTool tool(files());
    const auto first = tool.run(toolArgs({{QStringLiteral("section"), QStringLiteral("Current Mental Models")},
                                 {QStringLiteral("entry"), QStringLiteral("one")}}));
    // The 212 counts the whole file after the change, headings included, and not the entry, which
    // has three letters.
    EXPECT_EQ(first.content, QStringLiteral("Memory updated [212/20000 chars]: added to \"Current Mental Models\"."));
    (void)tool.run(toolArgs({{QStringLiteral("section"), QStringLiteral("Current Mental Models")},
                    {QStringLiteral("entry"), QStringLiteral("two")}}));
    EXPECT_TRUE(memoryText().startsWith(
        QStringLiteral("# Cognitive Map\n\n## Current Mental Models\n\n- one\n- two\n## Active Edges (learning frontier)\n")))
        << qPrintable(memoryText());
    (void)tool.run(toolArgs({{QStringLiteral("section"), QStringLiteral("Growth Trajectory")},
                    {QStringLiteral("entry"), QStringLiteral("last")}}));
    // The last section has no empty line to pass over, so here the bullet follows its heading
    // directly.
    EXPECT_TRUE(memoryText().endsWith(QStringLiteral("## Growth Trajectory\n- last")));
}

// A memory file as an install left it, then the first entry the model
// writes into it: under the tool's own heading, once, with no heading of
// the template left empty beside it.
struct TemplateCase
{
    const char *name;
    // Chooses both the file and the tool: true for the profile, false for the memory.
    bool profile;
    // The bytes on the disk before the tool runs for the first time.
    QByteArray installed;
    QString section;
    QString absentHeading; // a template heading that must be gone
};

// MemoryToolsTest is already a testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class TemplatesTakeEntries : public MemoryToolsTest, public ::testing::WithParamInterface<TemplateCase>
{
};

// Has to stay a text that isUntouchedTemplate accepts, which the test checks before it runs the
// tool. The bare hyphens are empty places and not entries, and the section the test asks for is
// not among these headings.
const QByteArray kEarlierMemory = R"(# Memory

Durable notes the assistant keeps across conversations: facts, decisions and
ongoing work worth remembering. One entry per line, newest last. Remove any
entry that is no longer true.

## Ongoing projects

-

## Facts and decisions

-

## Open questions

-
)";
// Labels such as "Name:" with nothing after them count as unfilled too, so this is still an
// untouched template although not every bullet is bare.
const QByteArray kEarlierProfile = R"(# User Profile

What the assistant has learned about you. Edit freely; the assistant reads
this file at the start of every conversation and adds to it as it learns.

## About

- Name:
- Field or role:
- Languages:

## Research interests

-

## Reading and study habits

-

## Preferences for answers

- Length and level of detail:
- Citation style:
- Things to avoid:
)";

// For the two earlier layouts the heading in absentHeading must be gone afterwards, so the tool
// has to exchange the whole template instead of adding its own section to it.
TEST_P(TemplatesTakeEntries, UnderTheToolsHeadingOnce)
{
    const TemplateCase &c = GetParam();
    const QString path = c.profile ? files().userProfile() : files().memoryFile();
    // Opening a file for writing does not create its folder.
    QDir().mkpath(files().agentFolder());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(c.installed);
    // QFile buffers what is written. Closing brings it to the disk before the tool opens the file
    // by itself.
    file.close();
    EXPECT_TRUE(memoryfiles::isUntouchedTemplate(QString::fromUtf8(c.installed)));

    const ai::ToolInput input = toolArgs({{QStringLiteral("section"), c.section}, {QStringLiteral("entry"), QStringLiteral("likes proofs")}});
    const agent::ToolOutput output = c.profile ? UpdateUserProfileTool(files()).run(input) : UpdateMemoryTool(files()).run(input);
    EXPECT_FALSE(output.content.startsWith(QStringLiteral("Error"))) << qPrintable(output.content);
    const QString text = c.profile ? profileText() : memoryText();
    // The line feed is part of the searched text, so a longer heading with the same beginning is
    // not counted.
    const QString heading = QStringLiteral("## ") + c.section + QLatin1Char('\n');
    EXPECT_EQ(text.count(heading), 1) << qPrintable(text);
    // Accepts the bullet with or without an empty line below the heading, since the templates
    // differ in that.
    EXPECT_TRUE(text.contains(heading + QStringLiteral("\n- likes proofs")) || text.contains(heading + QStringLiteral("- likes proofs")))
        << qPrintable(text);
    if (!c.absentHeading.isEmpty())
        EXPECT_FALSE(text.contains(c.absentHeading)) << qPrintable(text);
    // With an entry in it the file must no longer count as a template, or a later call could
    // exchange it and lose the entry.
    EXPECT_FALSE(memoryfiles::isUntouchedTemplate(text));
}

// The present templates get a line feed at the end, which must not make them look edited. Their
// absentHeading is empty, which skips that check, because their headings are meant to stay.
INSTANTIATE_TEST_SUITE_P(
    Installs, TemplatesTakeEntries,
    ::testing::Values(
        TemplateCase{"TheMemoryTemplate", false, (memoryfiles::memoryStartingText() + QLatin1Char('\n')).toUtf8(),
                     QStringLiteral("Cognitive Patterns"), {}},
        TemplateCase{"AnEarlierMemoryTemplate", false, kEarlierMemory, QStringLiteral("Current Mental Models"),
                     QStringLiteral("## Ongoing projects")},
        TemplateCase{"TheProfileTemplate", true, (memoryfiles::userProfileStartingText() + QLatin1Char('\n')).toUtf8(),
                     QStringLiteral("Background"), {}},
        TemplateCase{"AnEarlierProfileTemplate", true, kEarlierProfile, QStringLiteral("Domains & Interests"),
                     QStringLiteral("## Research interests")}),
    [](const auto &info) { return std::string(info.param.name); });

// Neither an empty text nor a single word of the user's own is a template, while blank space
// around a template does not make it a written file. Taking a written file for a template would
// cost the user its content.
TEST(MemoryTemplates, WrittenFilesAreNotTemplates)
{
    EXPECT_FALSE(memoryfiles::isUntouchedTemplate(QStringLiteral("# Cognitive Map\n\n## Growth Trajectory\n- learnt it")));
    EXPECT_FALSE(memoryfiles::isUntouchedTemplate(QString()));
    EXPECT_FALSE(memoryfiles::isUntouchedTemplate(QStringLiteral("Reader")));
    EXPECT_TRUE(memoryfiles::isUntouchedTemplate(QStringLiteral("\n\n") + memoryfiles::userProfileStartingText() + QStringLiteral("\n  ")));
}

struct AppendCase
{
    const char *name;
    QString text;
    QString section;
    // How many bullets the section may hold once the new one is in.
    int limit;
    QString expected;
};

class AppendToSection : public ::testing::TestWithParam<AppendCase>
{
};

TEST_P(AppendToSection, PlacesAndEvicts)
{
    EXPECT_EQ(memoryfiles::appendToSection(GetParam().text, GetParam().section, QStringLiteral("new"), GetParam().limit),
              GetParam().expected);
}

// The new bullet goes after the last bullet even if plain text stands between bullets. Without
// bullets it goes after the comment and the empty line below it, but before the first plain text.
// At a limit of 2, a and b plus the new one make three, so a leaves, and z in the next section is
// not counted. In the last row the final line feed leaves an empty last line, which is passed
// over, hence the two line feeds before the bullet.
INSTANTIATE_TEST_SUITE_P(
    Table, AppendToSection,
    ::testing::Values(
        AppendCase{"MissingSectionAddedAtTheEnd", QStringLiteral("# T\n## A\n- a"), QStringLiteral("B"), 3,
                   QStringLiteral("# T\n## A\n- a\n\n## B\n- new")},
        AppendCase{"AfterTheLastBullet", QStringLiteral("## A\n- a\ntext\n- b\n\n## B"), QStringLiteral("A"), 5,
                   QStringLiteral("## A\n- a\ntext\n- b\n- new\n\n## B")},
        AppendCase{"AfterACommentWithoutBullets", QStringLiteral("## A\n<!-- hint\n  -->\n\nx\n## B"), QStringLiteral("A"), 5,
                   QStringLiteral("## A\n<!-- hint\n  -->\n\n- new\nx\n## B")},
        AppendCase{"OldestLeavesAtTheLimit", QStringLiteral("## A\n- a\n- b\n## B\n- z"), QStringLiteral("A"), 2,
                   QStringLiteral("## A\n- b\n- new\n## B\n- z")},
        AppendCase{"HeaderMatchedTrimmedAndExactly", QStringLiteral("  ## a\n  ## A  \n"), QStringLiteral("A"), 5,
                   QStringLiteral("  ## a\n  ## A  \n\n- new")}),
    [](const auto &info) { return std::string(info.param.name); });

// A memory section holds 30 bullets and a profile section 10, so each loop writes one more than
// fits and the first entry leaves.
TEST_F(MemoryToolsTest, TheThirtyFirstAndEleventhBulletsEvictTheOldest)
{
    const UpdateMemoryTool memory(files());
    const UpdateUserProfileTool profile(files());
    for (int i = 1; i <= 31; ++i)
        (void)memory.run(toolArgs({{QStringLiteral("section"), QStringLiteral("Cognitive Patterns")},
                          {QStringLiteral("entry"), QStringLiteral("m%1").arg(i)}}));
    for (int i = 1; i <= 11; ++i)
        (void)profile.run(toolArgs({{QStringLiteral("section"), QStringLiteral("Background")},
                           {QStringLiteral("entry"), QStringLiteral("p%1").arg(i)}}));
    // The line feed ends the number; without it "- m1" would also be found in m10 to m19.
    EXPECT_FALSE(memoryText().contains(QStringLiteral("- m1\n")));
    EXPECT_TRUE(memoryText().contains(QStringLiteral("- m2\n")));
    EXPECT_TRUE(memoryText().contains(QStringLiteral("- m31")));
    EXPECT_FALSE(profileText().contains(QStringLiteral("- p1\n")));
    EXPECT_TRUE(profileText().contains(QStringLiteral("- p2\n")));
    // The entries p2 to p11 remain, which makes ten.
    EXPECT_EQ(profileText().count(QStringLiteral("\n- p")), 10);
}

// Lengths just at the limit of each tool and one above it.
struct EntryCapCase
{
    const char *name;
    bool memory;
    int length;
    // Counts the letters that are kept, without the dots.
    int storedLength;
    bool ellipsis;
};

class EntryCap : public ::testing::TestWithParam<EntryCapCase>
{
};

// The dots count towards the limit: 121 letters become 117 and three dots, which is 120 again, and
// 81 become 77 and three dots, which is 80. An entry exactly at the limit stays whole.
TEST_P(EntryCap, CutsLongEntriesWithAnEllipsis)
{
    QTemporaryDir folder;
    const AgentFiles files{folder.path()};
    const QString entry(GetParam().length, QLatin1Char('e'));
    if (GetParam().memory)
        (void)UpdateMemoryTool(files).run(toolArgs({{QStringLiteral("section"), QStringLiteral("Cognitive Patterns")},
                                           {QStringLiteral("entry"), entry}}));
    else
        (void)UpdateUserProfileTool(files).run(toolArgs({{QStringLiteral("section"), QStringLiteral("Background")},
                                                {QStringLiteral("entry"), entry}}));
    const QString text = QString::fromUtf8(readBytes(GetParam().memory ? files.memoryFile() : files.userProfile()));
    const QString stored = QString(GetParam().storedLength, QLatin1Char('e')) + (GetParam().ellipsis ? QStringLiteral("...") : QString());
    // A line feed or the end of the text has to follow the entry, otherwise one that was stored
    // too long would pass as well.
    EXPECT_TRUE(text.contains(QStringLiteral("- ") + stored + QLatin1Char('\n')) || text.endsWith(QStringLiteral("- ") + stored))
        << qPrintable(text);
}

INSTANTIATE_TEST_SUITE_P(Table, EntryCap,
                         ::testing::Values(EntryCapCase{"Memory121", true, 121, 117, true},
                                           EntryCapCase{"Memory120", true, 120, 120, false},
                                           EntryCapCase{"Profile81", false, 81, 77, true},
                                           EntryCapCase{"Profile80", false, 80, 80, false}),
                         [](const auto &info) { return std::string(info.param.name); });

// A text exactly at the cap is accepted: the first result has 29 characters at a cap of 29. The
// fullest section is looked up again after each bullet that goes, which is why the second one
// comes from A.
TEST_F(MemoryToolsTest, TheSizeCapDropsTheOldestBulletOfTheFullestSection)
{
    const QString text = QStringLiteral("## A\n- a1\n- a2\n## B\n- b1\n- b2\n- b3");
    // 34 characters; one bullet off the fullest (B) gives 29, two give 24
    // (then A and B tie and A, the earlier, loses).
    EXPECT_EQ(memoryfiles::enforceSizeCap(text, 29), QStringLiteral("## A\n- a1\n- a2\n## B\n- b2\n- b3"));
    EXPECT_EQ(memoryfiles::enforceSizeCap(text, 24), QStringLiteral("## A\n- a2\n## B\n- b2\n- b3"));
    // There is no bullet to drop, so the text comes back longer than its cap. Headings and plain
    // text are not cut to reach it, and the search for bullets has to end by itself.
    EXPECT_EQ(memoryfiles::enforceSizeCap(QStringLiteral("## A\nno bullets at all"), 3),
              QStringLiteral("## A\nno bullets at all"));
}

// The 120 facts take 50 to 52 characters each with their line feeds, 6130 in all, which is over
// the cap of 5000. Background is the fullest section, so it pays with its oldest bullets although
// the new entry goes into Preferences.
TEST_F(MemoryToolsTest, AProfileOverItsBudgetShrinksUntilItFits)
{
    QString big = QStringLiteral("# User Profile\n\n## Background\n");
    for (int i = 0; i < 120; ++i)
        big += QStringLiteral("- background fact number %1 with some padding text\n").arg(i);
    big += QStringLiteral("## Preferences\n- keep me");
    writeBytes(files().userProfile(), big.toUtf8());
    const auto output = UpdateUserProfileTool(files()).run(toolArgs(
        {{QStringLiteral("section"), QStringLiteral("Preferences")}, {QStringLiteral("entry"), QStringLiteral("new one")}}));
    const QString text = profileText();
    // The cap is measured in graphemes, not in bytes or QChars.
    EXPECT_LE(text::graphemeCount(text), 5000);
    // The older short bullet stays too, because age counts only within the section that has to
    // shrink.
    EXPECT_TRUE(text.contains(QStringLiteral("- keep me\n- new one")));
    EXPECT_FALSE(text.contains(QStringLiteral("number 0 ")));
    // The last fact stays, since bullets leave from the top of their section.
    EXPECT_TRUE(text.contains(QStringLiteral("number 119 ")));
    EXPECT_TRUE(output.content.startsWith(QStringLiteral("Profile updated [")));
}

// One call with a parameter that is missing or breaks a rule, and the whole answer expected for
// it.
struct ParameterCase
{
    const char *name;
    bool memory;
    ToolArguments input;
    QString answer;
};

class MemoryParameters : public ::testing::TestWithParam<ParameterCase>
{
};

TEST_P(MemoryParameters, AreAnsweredWithoutWriting)
{
    QTemporaryDir folder;
    const AgentFiles files{folder.path()};
    const agent::ToolOutput output = GetParam().memory ? UpdateMemoryTool(files).run(toolArgs(GetParam().input))
                                                       : UpdateUserProfileTool(files).run(toolArgs(GetParam().input));
    // The refusal is a success result that begins with "Error:". It comes before anything is
    // written, so not even the starting text reaches the disk.
    EXPECT_EQ(output, agent::ToolOutput::success(GetParam().answer));
    EXPECT_FALSE(QFileInfo::exists(files.memoryFile()));
    EXPECT_FALSE(QFileInfo::exists(files.userProfile()));
}

// Section names are compared as a whole, so "Background\n## Evil" does not pass because of its
// beginning. A line break in an entry would start a line of its own in the file, which could
// become a heading and with it a new section. The paragraph separator U+2029 is refused under the
// same rule.
INSTANTIATE_TEST_SUITE_P(
    Table, MemoryParameters,
    ::testing::Values(
        ParameterCase{"NoSection", true, {{QStringLiteral("entry"), QStringLiteral("x")}},
                      QStringLiteral("Error: 'section' parameter is required.")},
        ParameterCase{"NoEntry", false, {{QStringLiteral("section"), QStringLiteral("Background")}},
                      QStringLiteral("Error: 'entry' parameter is required.")},
        ParameterCase{"SectionOfTheOtherFile", true,
                      {{QStringLiteral("section"), QStringLiteral("Identity")}, {QStringLiteral("entry"), QStringLiteral("x")}},
                      QStringLiteral("Error: 'section' must be one of the sections listed in the tool's schema.")},
        ParameterCase{"SectionWithLineBreak", false,
                      {{QStringLiteral("section"), QStringLiteral("Background\n## Evil")},
                       {QStringLiteral("entry"), QStringLiteral("x")}},
                      QStringLiteral("Error: 'section' must be one of the sections listed in the tool's schema.")},
        ParameterCase{"EntryOverTwoLines", true,
                      {{QStringLiteral("section"), QStringLiteral("Cognitive Patterns")},
                       {QStringLiteral("entry"), QStringLiteral("one\n## Injected")}},
                      QStringLiteral("Error: 'entry' must be a single line.")},
        ParameterCase{"EntryWithParagraphSeparator", false,
                      {{QStringLiteral("section"), QStringLiteral("Background")},
                       {QStringLiteral("entry"), QStringLiteral("a") + QChar(0x2029) + QStringLiteral("b")}},
                      QStringLiteral("Error: 'entry' must be a single line.")}),
    [](const auto &info) { return std::string(info.param.name); });

// The file already holds an entry, so it is not exchanged for the template. The missing section is
// added at the end with an empty line before its heading, and the text above it stays as it was.
TEST_F(MemoryToolsTest, AListedSectionMissingFromTheFileIsAppended)
{
    writeBytes(files().memoryFile(), "# Cognitive Map\n\n## Current Mental Models\n- old");
    (void)UpdateMemoryTool(files()).run(toolArgs({{QStringLiteral("section"), QStringLiteral("Cognitive Patterns")},
                                         {QStringLiteral("entry"), QStringLiteral("new")}}));
    EXPECT_EQ(memoryText(), QStringLiteral("# Cognitive Map\n\n## Current Mental Models\n- old\n\n## Cognitive Patterns\n- new"));
}

TEST_F(MemoryToolsTest, AFileThatIsNotUtf8FailsTheCallAndStaysAsItWas)
{
    // The byte 0xE9 would need two more bytes after it to be valid UTF-8, and a line feed follows
    // instead.
    const QByteArray latin1("# Cognitive Map\n\n## Cognitive Patterns\n- caf\xe9\n");
    writeBytes(files().memoryFile(), latin1);
    const UpdateMemoryTool tool(files());
    const ai::ToolInput input = toolArgs({{QStringLiteral("section"), QStringLiteral("Cognitive Patterns")},
                                          {QStringLiteral("entry"), QStringLiteral("new")}});
    // Reading the byte as a replacement character and writing the text back would lose the letter
    // for good, so the call has to throw before it writes.
    EXPECT_THROW((void)tool.run(input), AgentFileError);
    // This lambda is a coroutine that reaches tool and input through its closure. The closure is a
    // temporary that lives until the end of the statement, and waitFor() does not return before
    // the coroutine is done.
    const bool thrown = QCoro::waitFor([&]() -> QCoro::Task<bool> {
        try {
            // The exception may leave the call itself or come out at co_await, so both stand
            // inside the try block.
            auto task = tool.execute(input, agent::ToolExecutionContext::local(QDir::tempPath()));
            (void)co_await task;
        } catch (const AgentFileError &) {
            co_return true;
        }
        // Reached only if execute() ended normally; an exception of another type would leave
        // through waitFor() and fail the test.
        co_return false;
    }());
    EXPECT_TRUE(thrown);
    EXPECT_EQ(readBytes(files().memoryFile()), latin1);
}

// A run reads a whole file, changes it and writes it back, so two runs that overlap on one file
// would lose an entry unless they take turns. Both threads use the same two tool objects.
TEST_F(MemoryToolsTest, TwoThreadsWritingOneFileLoseNothing)
{
    const UpdateMemoryTool tool(files());
    const PromoteMemoryTool promote(files());
    const auto writer = [&](const QString &prefix) {
        // Fifteen entries from each of two threads make 30, just the number a memory section
        // holds. One more would evict a bullet and look like a lost write.
        for (int i = 0; i < 15; ++i) {
            (void)tool.run(toolArgs({{QStringLiteral("section"), QStringLiteral("Cognitive Patterns")},
                            {QStringLiteral("entry"), prefix + QString::number(i)}}));
            (void)promote.run(toolArgs({{QStringLiteral("target"), QStringLiteral("monthly")},
                               {QStringLiteral("summary"), prefix + QString::number(i)}}));
        }
    };
    std::thread a(writer, QStringLiteral("a"));
    std::thread b(writer, QStringLiteral("b"));
    // The files are read only after both threads have ended. The threads also use locals of this
    // test by reference, so they must not outlive it.
    a.join();
    b.join();
    const QString memory = memoryText();
    // No clock was passed to promote, so its entries are looked for in the file of the current
    // month.
    const QString monthly = QString::fromUtf8(readBytes(files().monthlySummary(QDateTime::currentDateTime())));
    for (const QString prefix : {QStringLiteral("a"), QStringLiteral("b")}) {
        for (int i = 0; i < 15; ++i) {
            const QString bullet = QStringLiteral("- ") + prefix + QString::number(i);
            // The end of the bullet is checked because "- a1" is also the beginning of "- a10".
            // The memory file may end in a bullet without a line feed.
            EXPECT_TRUE(memory.contains(bullet + QLatin1Char('\n')) || memory.endsWith(bullet)) << qPrintable(bullet);
            // In the monthly file a line feed follows the last bullet too, so one form is enough.
            EXPECT_TRUE(monthly.contains(bullet + QLatin1Char('\n'))) << qPrintable(bullet);
        }
    }
}

// --- promote_memory

class PromoteMemoryTest : public MemoryToolsTest
{
protected:
    // 2026-03-09 12:00 local time.
    [[nodiscard]] PromoteMemoryTool tool() const
    {
        // With the clock fixed, the file names 2026-03.md and 2026.md and the headers inside them
        // are known in advance.
        return PromoteMemoryTool(files(), [] { return QDateTime(QDate(2026, 3, 9), QTime(12, 0)); });
    }
};

TEST_F(PromoteMemoryTest, MonthlyTwiceGivesOneHeaderAndTwoBullets)
{
    // A QLocale made without arguments is a copy of the current default, which is put back below.
    const QLocale saved;
    // The header holds the name of the month, so the language is fixed to make "March" certain.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(tool().run(toolArgs({{QStringLiteral("target"), QStringLiteral("monthly")}, {QStringLiteral("summary"), QStringLiteral("one")}})).content,
              QStringLiteral("Promoted to monthly summary."));
    (void)tool().run(toolArgs({{QStringLiteral("target"), QStringLiteral("monthly")}, {QStringLiteral("summary"), QStringLiteral("two")}}));
    // Only EXPECT checks stand between the change and this line. A failed ASSERT would return
    // early and leave the changed locale to the tests that follow.
    QLocale::setDefault(saved);
    EXPECT_EQ(QString::fromUtf8(readBytes(folder.path() + QStringLiteral("/agent/memory/2026-03.md"))),
              QStringLiteral("# 2026-03 (March)\n\n- one\n- two\n"));
}

TEST_F(PromoteMemoryTest, YearlyAndMemoryTargets)
{
    EXPECT_EQ(tool().run(toolArgs({{QStringLiteral("target"), QStringLiteral("yearly")}, {QStringLiteral("summary"), QStringLiteral("y")}})).content,
              QStringLiteral("Promoted to yearly trajectory."));
    EXPECT_EQ(QString::fromUtf8(readBytes(folder.path() + QStringLiteral("/agent/memory/2026.md"))),
              QStringLiteral("# 2026 — Learning Trajectory\n\n- y\n"));
    // There is no memory file yet. Promotion begins it with a short text that has the Growth
    // Trajectory section alone, and not with the longer text that UpdateMemoryTool starts from.
    EXPECT_EQ(tool().run(toolArgs({{QStringLiteral("target"), QStringLiteral("memory")}, {QStringLiteral("summary"), QStringLiteral("m")}})).content,
              QStringLiteral("Promoted to cognitive map (Growth Trajectory)."));
    // The empty last line after the header is passed over, as any empty line.
    EXPECT_EQ(memoryText(), QStringLiteral("# Cognitive Map\n\n## Growth Trajectory\n\n- m"));
}

// One capital letter is enough for a target to be refused.
TEST_F(PromoteMemoryTest, TargetsAreComparedExactly)
{
    const auto output =
        tool().run(toolArgs({{QStringLiteral("target"), QStringLiteral("Monthly")}, {QStringLiteral("summary"), QStringLiteral("x")}}));
    EXPECT_EQ(output.content, QStringLiteral("Error: target must be 'monthly', 'yearly', or 'memory'."));
    // The folder is made before the target is checked, so a refused call leaves it behind, but
    // empty. This check has to accompany the next one, since QDir::isEmpty() is also true for a
    // folder that does not exist.
    EXPECT_TRUE(QFileInfo(files().memoryLogDirectory()).isDir());
    EXPECT_TRUE(QDir(files().memoryLogDirectory()).isEmpty());
}

// The Persian locale brings its own digits and month names. File names must not follow it, because
// a file written under one locale has to be found again under another.
TEST_F(PromoteMemoryTest, ANonGregorianLocaleStillNamesFilesWithGregorianAsciiDates)
{
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::Persian, QLocale::Iran));
    (void)tool().run(toolArgs({{QStringLiteral("target"), QStringLiteral("monthly")}, {QStringLiteral("summary"), QStringLiteral("x")}}));
    // Asked for while the Persian locale is still the default; after the restore this would prove
    // nothing.
    const QString path = files().dailyLog(QDateTime(QDate(2026, 3, 9), QTime(12, 0)));
    QLocale::setDefault(saved);
    EXPECT_TRUE(path.endsWith(QStringLiteral("/agent/memory/2026-03-09.jsonl"))) << qPrintable(path);
    const QString monthly = QString::fromUtf8(readBytes(folder.path() + QStringLiteral("/agent/memory/2026-03.md")));
    // Only the beginning is compared, which leaves the name of the month in the brackets open.
    EXPECT_TRUE(monthly.startsWith(QStringLiteral("# 2026-03 ("))) << qPrintable(monthly);
}

} // namespace vesk::memory_tools_test
