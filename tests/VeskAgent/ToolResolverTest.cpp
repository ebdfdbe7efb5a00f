/*
 * Checks how a program name becomes a path and how a program's version line is read, against real
 * files in a temporary home folder. Lookups are tried at three levels: findBinary with search
 * paths given by the test, which with the command search alone, and resolve, which also takes in
 * the paths that skill manifests declare. The programs are small shell scripts that have to be
 * written before the lookup, as the resolver is handed names and paths and looks at the disk
 * itself. Two suites are tables, where a row holds the setup and the expected answer and one test
 * body serves all rows.
 */
#include "VeskAgent/skills/ToolResolver.h"

#include "SkillTree.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace tool_resolver_test_suite {

using namespace vesk;

// A failed ASSERT in here returns from this helper alone: the calling test is marked as failed but
// still runs on.
void writeProgram(const QString &path, QFileDevice::Permissions permissions)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\nexit 0\n");
    file.close();
    // Set last, so that the mode is exactly the one asked for, whatever the file was created with.
    ASSERT_TRUE(file.setPermissions(permissions));
}

class ToolResolverTest : public ::testing::Test
{
protected:
    // Built anew for each test, so files made by one cannot decide another. Expected paths start
    // from home.path(), which is also what "~" has to stand for.
    vesk::test::TempHome home;
};

TEST_F(ToolResolverTest, SearchPathsComeFirstWithTheTildeExpanded)
{
    // Opening a file for writing does not make its folder, so the folder comes first.
    QDir(home.path()).mkpath("tools");
    // Readable and writable but without an execute bit: the file exists, and that alone must not
    // make it a match.
    writeProgram(home.path() + "/tools/locked", QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    writeProgram(home.path() + "/tools/runnable", QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // The file without execute permission is passed over.
    const std::optional<QString> found =
        ToolResolver::findBinary("runnable", {"~/tools/missing", "~/tools/locked", "~/tools/runnable"});
    // Stops here on an empty result, since the next line dereferences it.
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, home.path() + "/tools/runnable");
}

TEST_F(ToolResolverTest, FallsBackToTheCommandSearch)
{
    // "sh" is on every system's search path.
    const std::optional<QString> found = ToolResolver::findBinary("sh", {"~/nowhere/sh"});
    ASSERT_TRUE(found);
    // Only the ending is compared, because the folder differs between systems, such as /bin/sh and
    // /usr/bin/sh.
    EXPECT_TRUE(found->endsWith("/sh")) << found->toStdString();
    EXPECT_EQ(ToolResolver::resolve("sh"), ToolResolver::which("sh"));
}

TEST_F(ToolResolverTest, UnknownNamesAndNamesWithShellTextGiveNone)
{
    EXPECT_FALSE(ToolResolver::which("vesk-no-such-program-here"));
    // The name is one argument, never a command line.
    EXPECT_FALSE(ToolResolver::which("sh; echo /bin/sh"));
    EXPECT_FALSE(ToolResolver::resolve("pdf-oxide-not-installed"));
}

} // namespace tool_resolver_test_suite

// --- Search paths, skills and version output ------------------------------------

namespace tool_resolver_rows_suite {

using namespace vesk;
using namespace vesk::agent::test;

// Read is needed besides execute: the shell named in the #! line opens the script to read it.
constexpr auto kRunnable = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

// A shell script at path (made with its folders).
void script(const QString &path, const QByteArray &body, QFileDevice::Permissions permissions = kRunnable)
{
    // The folder part of the path is made first: for HOME/bin/tool that is HOME/bin. A folder that
    // exists already counts as success.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("#!/bin/sh\n" + body);
    file.close();
    ASSERT_TRUE(file.setPermissions(permissions));
}

// A skill folder declaring one bin.
QByteArray skillDeclaring(const QString &bin, const QStringList &searchPaths, bool enabled = true)
{
    // The paths go in as given, with "~" unexpanded, so expanding it is left to the resolver. For
    // "sh" the manifest reads
    // {"requires":{"bins":[{"name":"sh","searchPaths":["~/missing/sh"]}]}}.
    QJsonArray paths;
    for (const QString &p : searchPaths)
        paths.append(p);
    QJsonObject manifest{
        {"requires", QJsonObject{{"bins", QJsonArray{QJsonObject{{"name", bin}, {"searchPaths", paths}}}}}}};
    // The key is written only when false, so the other manifests rely on a skill without it being
    // accepted.
    if (!enabled)
        manifest.insert("enabled", false);
    return QJsonDocument(manifest).toJson();
}

struct SearchPathRow
{
    // Becomes part of the test's name, so it has to be unique in the table and made of letters,
    // digits or underscores.
    const char *label;
    // Made under HOME before the lookup: "file" runnable, "plain" not
    // runnable, "folder" a folder, "link" a link to tools/run.
    const char *made;
    const char *kind;
    // "~" is handed on for the resolver to expand, while "$HOME" is replaced by the test, since
    // the temporary folder is not known when the table is written.
    const char *searchPath;
    // Expected, relative to HOME; empty for none.
    const char *found;
};

class SearchPathRows : public ::testing::TestWithParam<SearchPathRow>
{
protected:
    vesk::test::TempHome home;
};

TEST_P(SearchPathRows, AreTriedAsTheRowSays)
{
    const SearchPathRow &row = GetParam();
    const QString made = home.path() + QLatin1Char('/') + QString::fromUtf8(row.made);
    const QString kind = QString::fromUtf8(row.kind);
    if (kind == "file")
        script(made, "exit 0\n");
    else if (kind == "plain")
        script(made, "exit 0\n", QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    else if (kind == "folder")
        ASSERT_TRUE(QDir().mkpath(made));
    else if (kind == "link") {
        // The target comes first, then the link's folder, as making a link does not make folders.
        // The row expects the path of the link itself, not that of tools/run.
        script(home.path() + "/tools/run", "exit 0\n");
        ASSERT_TRUE(QDir().mkpath(QFileInfo(made).path()));
        ASSERT_TRUE(QFile::link(home.path() + "/tools/run", made));
    }
    // A name the command search does not know, so only the path decides.
    const QString searchPath = QString::fromUtf8(row.searchPath).replace("$HOME", home.path());
    const std::optional<QString> found = ToolResolver::findBinary("vesk-row-tool", {searchPath});
    // An empty string in the row means that no program may be found. Otherwise the optional is
    // compared as a whole, so an empty result fails without being dereferenced.
    if (*row.found == '\0')
        EXPECT_FALSE(found) << found->toStdString();
    else
        EXPECT_EQ(found, home.path() + QLatin1Char('/') + QString::fromUtf8(row.found));
}

// The last row puts a runnable file at HOME/user/tool. An expansion that swapped any leading "~"
// for HOME and a slash would turn "~user/tool" into just that path and find it, so the row fails
// if the character after "~" is ignored.
INSTANTIATE_TEST_SUITE_P(
    ToolResolver, SearchPathRows,
    ::testing::Values(SearchPathRow{"TildeExpanded", "bin/tool", "file", "~/bin/tool", "bin/tool"},
                      SearchPathRow{"AbsolutePath", "bin/tool", "file", "$HOME/bin/tool", "bin/tool"},
                      SearchPathRow{"NotExecutable", "bin/tool", "plain", "~/bin/tool", ""},
                      SearchPathRow{"AFolderIsNoProgram", "bin/tool", "folder", "~/bin/tool", ""},
                      SearchPathRow{"ALinkToAProgramIsOne", "bin/tool", "link", "~/bin/tool", "bin/tool"},
                      // "~user" names another user's home, never ours.
                      SearchPathRow{"OtherUsersTildeIsLiteral", "user/tool", "file", "~user/tool", ""}),
    [](const ::testing::TestParamInfo<SearchPathRow> &info) { return std::string(info.param.label); });

class ResolverSkills : public ::testing::Test
{
protected:
    SkillTree tree;
};

TEST_F(ResolverSkills, TheFirstDeclaringSkillsPathsComeBeforeTheCommandSearch)
{
    // Both copies exist and can run, so the order of the skills decides the first answer and not
    // which file is there.
    script(tree.home() + "/first/vesk-fake-tool", "exit 0\n");
    script(tree.home() + "/second/vesk-fake-tool", "exit 0\n");
    tree.file("a-first/SKILL.md", namedSkill("a-first"));
    tree.file("a-first/skill.json", skillDeclaring("vesk-fake-tool", {"~/first/vesk-fake-tool"}));
    tree.file("b-second/SKILL.md", namedSkill("b-second"));
    tree.file("b-second/skill.json", skillDeclaring("vesk-fake-tool", {"~/second/vesk-fake-tool"}));
    EXPECT_EQ(ToolResolver::resolve("vesk-fake-tool"), tree.home() + "/first/vesk-fake-tool");

    // The first skill's path gone, and the command search knowing nothing:
    // the second skill's path.
    ASSERT_TRUE(QFile::remove(tree.home() + "/first/vesk-fake-tool"));
    // The same name is asked twice with a file removed in between, so an answer remembered from
    // the first call would fail here.
    EXPECT_EQ(ToolResolver::resolve("vesk-fake-tool"), tree.home() + "/second/vesk-fake-tool");
}

// Together with the test above this fixes the order: the first declaring skill's paths, then the
// command search, then the paths of later skills.
TEST_F(ResolverSkills, TheCommandSearchComesBeforeTheSecondSkill)
{
    // "sh" is on every search path; the second skill's copy is never asked.
    script(tree.home() + "/second/sh", "exit 0\n");
    tree.file("a-first/SKILL.md", namedSkill("a-first"));
    tree.file("a-first/skill.json", skillDeclaring("sh", {"~/missing/sh"}));
    tree.file("b-second/SKILL.md", namedSkill("b-second"));
    tree.file("b-second/skill.json", skillDeclaring("sh", {"~/second/sh"}));
    EXPECT_EQ(ToolResolver::resolve("sh"), ToolResolver::which("sh"));
}

TEST_F(ResolverSkills, DisabledSkillsCountAndLetterCaseMatters)
{
    script(tree.home() + "/tools/vesk-fake-tool", "exit 0\n");
    script(tree.home() + "/tools/Vesk-Upper", "exit 0\n");
    tree.file("off/SKILL.md", namedSkill("off"));
    tree.file("off/skill.json", skillDeclaring("vesk-fake-tool", {"~/tools/vesk-fake-tool"}, false));
    tree.file("upper/SKILL.md", namedSkill("upper"));
    tree.file("upper/skill.json", skillDeclaring("Vesk-Upper", {"~/tools/Vesk-Upper"}));
    EXPECT_EQ(ToolResolver::resolve("vesk-fake-tool"), tree.home() + "/tools/vesk-fake-tool");
    // Differs from the declared name in its first letters' case only, and must not match that
    // skill's entry.
    EXPECT_FALSE(ToolResolver::resolve("vesk-upper"));
}

TEST_F(ResolverSkills, NamesThatAreNotOnePlainComponentGiveNone)
{
    // A real program at the place the joined name would reach.
    script(tree.home() + "/.bashrc", "exit 0\n");
    tree.file("evil/SKILL.md", namedSkill("evil"));
    tree.file("evil/skill.json", skillDeclaring("../../.bashrc", {"~/.bashrc"}));
    // Covers steps upwards, an inner slash, the empty name, the two dot names and an absolute
    // path. findBinary is given a search path that exists and can run, so a result of none has to
    // come from refusing the name.
    for (const QString &name : QStringList{"../../.bashrc", "a/b", "", ".", "..", "/bin/sh"}) {
        EXPECT_FALSE(ToolResolver::isPlainProgramName(name)) << name.toStdString();
        EXPECT_FALSE(ToolResolver::resolve(name)) << name.toStdString();
        EXPECT_FALSE(ToolResolver::findBinary(name, {"~/.bashrc"})) << name.toStdString();
    }
    // A leading dot alone is no reason to refuse: only the names "." and ".." are special.
    EXPECT_TRUE(ToolResolver::isPlainProgramName(".hidden-tool"));
}

struct VersionRow
{
    const char *label;
    const char *body; // the script after its #! line
    // None and an empty string are different answers: a program that succeeds and prints nothing
    // gives "", one that fails gives none.
    std::optional<QString> expected;
    // Rows that are stopped by the limit need not wait out the full one.
    std::chrono::milliseconds timeLimit = ToolResolver::kVersionTimeLimit;
};

class VersionRows : public ::testing::TestWithParam<VersionRow>
{
protected:
    vesk::test::TempHome home;
};

TEST_P(VersionRows, GiveTheFirstLineOrNone)
{
    const QString path = home.path() + "/tool";
    script(path, GetParam().body);
    // The scripts ignore the "--version" argument. It is passed because an empty argument list
    // would keep the program from being run.
    EXPECT_EQ(ToolResolver::versionOutput(path, {"--version"}, GetParam().timeLimit), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    ToolResolver, VersionRows,
    ::testing::Values(VersionRow{"StandardOutput", "echo 'tool 1.2.3'\n", QString("tool 1.2.3")},
                      VersionRow{"StandardErrorOnly", "echo 'tool 2.0' >&2\n", QString("tool 2.0")},
                      // Trimmed as a whole, then the first line as it is.
                      VersionRow{"SeveralLines", "printf '\\n  tool 3.0 \\r\\nbuilt today\\n'\n", QString("tool 3.0 ")},
                      VersionRow{"EmptyOutput", "exit 0\n", QString("")},
                      VersionRow{"NonZeroExit", "echo 'tool 1.0'; exit 1\n", std::nullopt},
                      VersionRow{"InvalidUtf8", "printf 'tool \\377\\376\\n'\n", std::nullopt},
                      // Far past the 64 KiB read: the first line still comes.
                      VersionRow{"MegabytesOfOutput", "yes 'tool 4.0' | head -c 8388608\n", QString("tool 4.0")},
                      // Printing without end: killed at the limit, with nothing
                      // kept past the cap meanwhile.
                      VersionRow{"EndlessOutput", "exec yes 'tool 5.0'\n", std::nullopt, std::chrono::milliseconds(500)},
                      VersionRow{"Hangs", "trap '' TERM; sleep 60\n", std::nullopt, std::chrono::milliseconds(500)}),
    [](const ::testing::TestParamInfo<VersionRow> &info) { return std::string(info.param.label); });

TEST(ToolResolverVersion, NoArgumentsRunsNothingAndAMissingProgramGivesNone)
{
    vesk::test::TempHome home;
    const QString path = home.path() + "/tool";
    // Leaves a file behind when it runs, so the missing file below shows that the script was never
    // started, which an empty result alone would not.
    script(path, "touch \"$HOME/ran\"; echo 'tool 1.0'\n");
    EXPECT_FALSE(ToolResolver::versionOutput(path, {}));
    EXPECT_FALSE(QFile::exists(home.path() + "/ran"));
    EXPECT_FALSE(ToolResolver::versionOutput(home.path() + "/missing", {"--version"}));
}

} // namespace tool_resolver_rows_suite
