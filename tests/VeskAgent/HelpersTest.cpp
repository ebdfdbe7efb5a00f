// Ignore-file rules, output truncation, path helpers and the skills block.
#include "QtPrinters.h"
#include "VeskAgent/GitignoreMatcher.h"
#include "VeskAgent/OutputTruncation.h"
#include "VeskAgent/PathUtils.h"
#include "VeskAgent/skills/Skill.h"
#include "VeskAgent/skills/SkillPromptFormatter.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace vesk::agent;

namespace {

// ---- ignore files ---------------------------------------------------------

struct IgnoreCase
{
    const char *name;
    QString rules;   // the ignore file's text
    // Empty for the root, otherwise a relative path ending in a slash, such as "sub/".
    QString base;    // folder holding it
    // A trailing slash marks a folder; without one the path is taken as a file.
    QString path;    // asked about
    bool ignored;
};

class GitignoreTest : public ::testing::TestWithParam<IgnoreCase>
{
};

TEST_P(GitignoreTest, Decides)
{
    // A fresh matcher for each case, so no rules carry over from another.
    GitignoreMatcher matcher;
    matcher.addRules(GetParam().rules, GetParam().base);
    EXPECT_EQ(matcher.isIgnored(GetParam().path), GetParam().ignored);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, GitignoreTest,
    ::testing::Values(
        IgnoreCase{"FolderRuleIgnoresFolder", "build/", "", "build/", true},
        IgnoreCase{"FolderRuleIgnoresContent", "build/", "", "a/build/x/y.o", true},
        IgnoreCase{"FolderRuleSparesFile", "build/", "", "build", false},
        IgnoreCase{"NameIgnoresFileAndFolder", "build", "", "build", true},
        IgnoreCase{"NameIgnoresFolderToo", "build", "", "src/build/", true},
        IgnoreCase{"NegationAfter", "*.log\n!keep.log", "", "keep.log", false},
        IgnoreCase{"NegationOtherFilesStay", "*.log\n!keep.log", "", "other.log", true},
        IgnoreCase{"NegationBeforeLoses", "!keep.log\n*.log", "", "keep.log", true},
        IgnoreCase{"BaseAppliesBelow", "*.tmp", "sub/", "sub/deep/a.tmp", true},
        IgnoreCase{"BaseAppliesDirectly", "*.tmp", "sub/", "sub/a.tmp", true},
        IgnoreCase{"BaseSparesRoot", "*.tmp", "sub/", "a.tmp", false},
        IgnoreCase{"AnchoredInBase", "/x", "sub/", "sub/x/inner", true},
        IgnoreCase{"AnchoredNotDeeper", "/x", "sub/", "sub/y/x", false},
        IgnoreCase{"DotIsLiteral", "a.c", "", "abc", false},
        IgnoreCase{"PlusIsLiteral", "a+b", "", "a+b", true},
        IgnoreCase{"QuestionNeverSlash", "a?b", "", "a/b", false},
        IgnoreCase{"QuestionOneChar", "a?b", "", "axb", true},
        IgnoreCase{"DoubleStarFolders", "a/**/b", "", "a/x/y/b", true},
        IgnoreCase{"DoubleStarNone", "a/**/b", "", "a/b", true},
        IgnoreCase{"EscapedHash", "\\#name", "", "#name", true},
        IgnoreCase{"CrLfLines", "*.a\r\n*.b\r\n", "", "x.b", true},
        IgnoreCase{"BracketsAreLiteral", "[ab].txt", "", "a.txt", false}),
    [](const auto &info) { return std::string(info.param.name); });

// Such lines give an empty optional. A lone "!" or "/" counts among them, because nothing is left
// to match once the marker is taken off.
TEST(GitignoreRuleTest, LinesThatMakeNoRule)
{
    for (const QString line : {QString(), QStringLiteral("   "), QStringLiteral("# comment"), QStringLiteral("!"),
                               QStringLiteral("/"), QStringLiteral("\t \t")})
        EXPECT_FALSE(GitignoreMatcher::globToRegex(line, QString())) << line.toStdString();
}

TEST(GitignoreRuleTest, ExpressionsOfTheExamples)
{
    EXPECT_EQ(GitignoreMatcher::globToRegex(QStringLiteral("*.log"), QString())->regex.pattern(),
              QStringLiteral("(?:^|.*/)[^/]*\\.log(?:/.*)?$"));
    // The leading slash anchors the pattern and the trailing one makes the slash compulsory:
    // "build/" and "build/x" match, a file called "build" does not.
    EXPECT_EQ(GitignoreMatcher::globToRegex(QStringLiteral("/build/"), QString())->regex.pattern(),
              QStringLiteral("^build/.*$"));
    // A slash inside the rule anchors it too. The group for the double star is optional, so "a/b"
    // matches as well as "a/x/y/b".
    EXPECT_EQ(GitignoreMatcher::globToRegex(QStringLiteral("a/**/b"), QString())->regex.pattern(),
              QStringLiteral("^a/(?:.*/)?b(?:/.*)?$"));
    EXPECT_TRUE(GitignoreMatcher::globToRegex(QStringLiteral("!x"), QString())->negated);
    EXPECT_EQ(GitignoreMatcher::translateGlob(QString()), QString());
}

// ---- truncation -----------------------------------------------------------

struct TruncationCase
{
    const char *name;
    QString text;
    // Counted in grapheme clusters, what a reader sees as one character. The appended notice is
    // not counted, so a cut text can be longer than the original.
    qsizetype limit;
    QString expected;
};

class TruncationTest : public ::testing::TestWithParam<TruncationCase>
{
};

TEST_P(TruncationTest, Cuts)
{
    EXPECT_EQ(OutputTruncation::truncate(GetParam().text, GetParam().limit), GetParam().expected);
}

// Six letters with a limit of 5 keep five and gain the notice, while text exactly at the limit
// comes back unchanged. The emoji text has three clusters but many more UTF-16 units, so a limit
// of 3 leaves it whole and a limit of 1 cuts after the complete flag, not between its two halves.
INSTANTIATE_TEST_SUITE_P(
    Texts, TruncationTest,
    ::testing::Values(
        TruncationCase{"ExactlyTheLimit", "abcde", 5, "abcde"},
        TruncationCase{"OneOver", "abcdef", 5, "abcde\n\n[Truncated at 5 characters]"},
        TruncationCase{"LimitZero", "a", 0, "\n\n[Truncated at 0 characters]"},
        TruncationCase{"EmptyText", "", 0, ""},
        // Clusters, not UTF-16 units: a flag, a skin-toned hand, e + accent.
        TruncationCase{"ClustersCountOnce", "🇫🇷👍🏽é", 3, "🇫🇷👍🏽é"},
        TruncationCase{"CutsBetweenClusters", "🇫🇷👍🏽é", 1, "🇫🇷\n\n[Truncated at 1 characters]"},
        TruncationCase{"CrLfIsOneCharacter", "a\r\nb", 3, "a\r\nb"}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- paths ----------------------------------------------------------------

TEST(PathUtilsTest, ResolvesAndNormalises)
{
    EXPECT_EQ(PathUtils::resolve(QStringLiteral("x/./y/../z"), QStringLiteral("/base")), QStringLiteral("/base/x/z"));
    // An absolute path ignores the base.
    EXPECT_EQ(PathUtils::resolve(QStringLiteral("/abs/../other"), QStringLiteral("/base")), QStringLiteral("/other"));
    EXPECT_EQ(PathUtils::normalize(QStringLiteral("/a//b/./c/")), QStringLiteral("/a/b/c"));
    // Going up from the root stays at the root.
    EXPECT_EQ(PathUtils::normalize(QStringLiteral("/..")), QStringLiteral("/"));
    // A relative path is completed from the process's current folder, so the expected value has to
    // be worked out at run time.
    EXPECT_EQ(PathUtils::normalize(QStringLiteral("rel")), QDir::currentPath() + QStringLiteral("/rel"));
}

// ---- skills ---------------------------------------------------------------

AgentSkill skill(QString name, QString description, QString path, bool hidden = false)
{
    AgentSkill s;
    s.name = std::move(name);
    s.description = std::move(description);
    s.filePath = std::move(path);
    // Derived from the file path: "/s/pdf/SKILL.md" gives "/s/pdf".
    s.baseDir = QFileInfo(s.filePath).absolutePath();
    s.disableModelInvocation = hidden;
    return s;
}

TEST(SkillPromptFormatterTest, BlockWithOneSkillIsThirteenLines)
{
    const QString block = SkillPromptFormatter::formatForPrompt({skill("pdf", "Work with PDFs", "/s/pdf/SKILL.md")});
    const QStringList lines = block.split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 13);
    EXPECT_EQ(lines[0], QString());
    EXPECT_EQ(lines[1], QString());
    EXPECT_EQ(lines[2], QStringLiteral("The following skills provide specialized instructions for specific tasks."));
    EXPECT_EQ(lines[5], QString());
    EXPECT_EQ(lines[6], QStringLiteral("<available_skills>"));
    EXPECT_EQ(lines[7], QStringLiteral("  <skill>"));
    EXPECT_EQ(lines[8], QStringLiteral("    <name>pdf</name>"));
    EXPECT_EQ(lines[9], QStringLiteral("    <description>Work with PDFs</description>"));
    EXPECT_EQ(lines[10], QStringLiteral("    <location>/s/pdf/SKILL.md</location>"));
    EXPECT_EQ(lines[11], QStringLiteral("  </skill>"));
    EXPECT_EQ(lines[12], QStringLiteral("</available_skills>"));
}

TEST(SkillPromptFormatterTest, SelectionOrderAndEscaping)
{
    // With nothing to list the result is an empty string, not a block without entries. That holds
    // for no skills, for only hidden ones, and for a second argument of false even when a skill is
    // visible.
    EXPECT_EQ(SkillPromptFormatter::formatForPrompt({}), QString());
    EXPECT_EQ(SkillPromptFormatter::formatForPrompt({skill("a", "", "/a", true)}), QString());
    EXPECT_EQ(SkillPromptFormatter::formatForPrompt({skill("a", "", "/a")}, false), QString());

    // Two skills share the name "b" to show that duplicates are both kept, in the order given.
    const QString block = SkillPromptFormatter::formatForPrompt(
        {skill("b", "x < y & \"z\" 'q' &amp;", "/b"), skill("hidden", "", "/h", true), skill("b", "again", "/b2")});
    // Text that already looks escaped is escaped again, so "&amp;" becomes "&amp;amp;" and reads
    // back as it was written.
    EXPECT_TRUE(block.contains(QStringLiteral("<description>x &lt; y &amp; &quot;z&quot; &apos;q&apos; &amp;amp;</description>")));
    EXPECT_FALSE(block.contains(QStringLiteral("hidden")));
    // The "<" of the closing tag is needed, as "/b" alone would also be found in "/b2".
    EXPECT_LT(block.indexOf(QStringLiteral("/b<")), block.indexOf(QStringLiteral("/b2<")));
    // Five lines joined by four line breaks, with none at the end.
    EXPECT_EQ(SkillPromptFormatter::formatEntry(skill("n", "d", "/p")).count(QLatin1Char('\n')), 4);
}

TEST(SkillRecordTest, JsonFormAndEquality)
{
    Skill skill{QStringLiteral("summarize"), QStringLiteral("Summarize"), QStringLiteral("Short summaries"),
                QStringLiteral("Summarize the document."), QStringLiteral("sparkles"), ContextMode::selectedText,
                std::nullopt, true};
    const QJsonObject json = skill.toJson();
    // An absent version is left out of the JSON rather than written as null, though null is
    // accepted on reading and means the same.
    EXPECT_FALSE(json.contains(QStringLiteral("version")));
    EXPECT_EQ(json.value(QStringLiteral("contextMode")).toString(), QStringLiteral("selectedText"));
    EXPECT_EQ(Skill::fromJson(json), skill);

    QJsonObject noEnabled = json;
    noEnabled.remove(QStringLiteral("isEnabled"));
    // A missing flag makes the whole record invalid; no default is filled in.
    EXPECT_FALSE(Skill::fromJson(noEnabled));
    QJsonObject badMode = json;
    badMode.insert(QStringLiteral("contextMode"), QStringLiteral("SelectedText"));
    EXPECT_FALSE(Skill::fromJson(badMode));
    QJsonObject nullVersion = json;
    nullVersion.insert(QStringLiteral("version"), QJsonValue::Null);
    EXPECT_EQ(Skill::fromJson(nullVersion)->version, std::nullopt);

    Skill disabled = skill;
    disabled.isEnabled = false;
    EXPECT_NE(disabled, skill);
    Skill versioned = skill;
    versioned.version = QStringLiteral("1.0");
    EXPECT_NE(versioned, skill);
    // Equal skills must hash alike to work as keys in QHash or QSet; the copy shows that the
    // values count, not the object's identity.
    EXPECT_EQ(qHash(Skill(skill)), qHash(skill));
    EXPECT_EQ(Skill::fromJson(versioned.toJson())->version, QStringLiteral("1.0"));
}

// Differences in case, a leading space or empty text give no value instead of falling back to a
// default.
TEST(SkillRecordTest, RawValuesAreExact)
{
    EXPECT_EQ(contextModeFromRawValue(QStringLiteral("selectedText")), ContextMode::selectedText);
    EXPECT_FALSE(contextModeFromRawValue(QStringLiteral("SelectedText")));
    EXPECT_FALSE(contextModeFromRawValue(QStringLiteral(" none")));
    EXPECT_FALSE(contextModeFromRawValue(QString()));
    EXPECT_EQ(skillSourceFromRawValue(QStringLiteral("path")), SkillSource::path);
    EXPECT_FALSE(skillSourceFromRawValue(QStringLiteral("User")));
}

} // namespace
