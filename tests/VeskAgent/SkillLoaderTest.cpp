// The flat skill loader, the recursive validating loader and the skill
// manager, on skill folders written under a temporary HOME.
#include "QtPrinters.h"
#include "SkillTree.h"

#include "VeskAgent/skills/BuiltInSkillLoader.h"
#include "VeskAgent/skills/SkillLoader.h"
#include "VeskAgent/skills/SkillManager.h"
#include "VeskAgent/skills/SkillManifest.h"
#include "VeskAgent/skills/SkillFiles.h"

#include <QDirIterator>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <functional>

namespace vesk::agent {
// GoogleTest finds this printer through the argument's namespace, so it has to stay in
// vesk::agent. Compact JSON keeps a skill on one line of the failure message.
inline void PrintTo(const Skill &skill, std::ostream *out)
{
    *out << QJsonDocument(skill.toJson()).toJson(QJsonDocument::Compact).toStdString();
}
// Problem is nested in SkillLoadResult, whose namespace is the one searched, so this overload
// belongs here too. It also serves vectors of problems, which are printed element by element.
inline void PrintTo(const SkillLoadResult::Problem &problem, std::ostream *out)
{
    *out << "(" << problem.path.toStdString() << ", " << problem.message.toStdString() << ")";
}
} // namespace vesk::agent

namespace skill_loader_test_suite {

using namespace vesk::agent;
using vesk::agent::test::namedSkill;
using vesk::agent::test::SkillTree;
using vesk::agent::test::skillText;
using Problem = SkillLoadResult::Problem;

QByteArray manifestJson(const char *json)
{
    return QByteArray(json);
}

// A SKILL.md of exactly `size` bytes: valid front matter, then padding.
QByteArray skillOfSize(const QString &name, qint64 size)
{
    // The size must be at least that of the front matter, as the padding fills the difference. It
    // goes into the body, so the file stays valid and its size is the only thing a loader can
    // object to.
    QByteArray text = namedSkill(name);
    // An "x" is one byte in UTF-8, so the count of bytes is exact: with a text of 40 bytes and a
    // size of 100, 60 are added.
    text.append(QByteArray(size - text.size(), 'x'));
    return text;
}

// The folder names of a folder in the order the system lists them, which
// is the order both loaders walk in.
QStringList listingOrder(const QString &folder, const QStringList &among)
{
    QStringList names;
    // No sort flag exists here on purpose: QDirIterator hands out entries as the system lists
    // them, while QDir's own lists are sorted by name by default.
    QDirIterator entries(folder, QDir::Dirs | QDir::NoDotAndDotDot);
    while (entries.hasNext()) {
        // fileName() speaks of the entry that next() has just stepped to, so the step has to come
        // first.
        entries.next();
        // Lets a test ask about just the folders that tie, while others lie beside them.
        if (among.contains(entries.fileName()))
            names << entries.fileName();
    }
    return names;
}

// Keeps order and duplicates, because the sorting tests and the test for equal ids depend on both.
QStringList idsOf(const std::vector<Skill> &skills)
{
    QStringList ids;
    for (const Skill &skill : skills)
        ids << skill.id;
    return ids;
}

// The names come in the order of the walk, which depends on the system's listing. Tests that
// expect several skills sort this list before comparing.
QStringList namesOf(const SkillLoadResult &result)
{
    QStringList names;
    for (const AgentSkill &skill : result.skills)
        names << skill.name;
    return names;
}

// ---- the flat loader ------------------------------------------------------

class BuiltInSkillLoaderTest : public ::testing::Test
{
protected:
    // GoogleTest builds a new fixture object for each test, so no test sees the files of another.
    SkillTree tree;
};

// Equal orders must not be shuffled, so the sort has to be stable. The folders are named
// alphabetically, which makes a mere sort by name fail.
TEST_F(BuiltInSkillLoaderTest, SortsByOrderKeepingTheListingForEqualOnes)
{
    tree.file("a/SKILL.md", skillText("name: a\norder: 2"));
    // Without an order the skill counts as 99, so it comes after 10 and before 150.
    tree.file("b/SKILL.md", skillText("name: b"));
    tree.file("c/SKILL.md", skillText("name: c\norder: 1"));
    tree.file("d/SKILL.md", skillText("name: d\norder: 150"));
    // A word is no whole number and gives 99 again. This puts "e" level with "b", and the fraction
    // of "h" does the same.
    tree.file("e/SKILL.md", skillText("name: e\norder: two"));
    tree.file("f/SKILL.md", skillText("name: f\norder: -1"));
    tree.file("g/SKILL.md", skillText("name: g\norder: 10"));
    tree.file("h/SKILL.md", skillText("name: h\norder: 2.5"));

    // Asks the disk for the order of the three skills that share 99, since no fixed list would
    // hold on all file systems.
    const QStringList unordered = listingOrder(tree.root(), {"b", "e", "h"});
    // By value this is -1, 1, 2, 10, then the three at 99, then 150.
    EXPECT_EQ(idsOf(BuiltInSkillLoader::load(tree.root())),
              QStringList({"f", "c", "a", "g"}) + unordered + QStringList({"d"}));
}

// The orders 1 to 4 fix the places in the result, so each record can be checked by its index
// whatever the listing order.
TEST_F(BuiltInSkillLoaderTest, FoldsFrontMatterAndManifestIntoTheRecord)
{
    // With neither name nor title, the folder's name serves as both, its capitals kept: this
    // loader does not apply the name rule.
    tree.file("MySkill/SKILL.md", skillText("order: 1", "Body."));
    // The id comes from "name" and the shown title from "title", so the folder's name plays no
    // part here. The body is trimmed at both ends, but the empty line within it stays.
    tree.file("titled/SKILL.md",
              skillText("order: 2\nname: cite\ntitle: Cite sources\ndescription: Cites\ncontext-mode: selectedText",
                        "  Cite well.\n\nAlways.  "));
    tree.file("titled/skill.json",
              R"({"icon": {"type": "symbol", "value": "quote.bubble"}, "version": "2.0", "enabled": false})");
    // "page" is no known context mode, so the record falls back to the full document without a
    // message.
    tree.file("urlicon/SKILL.md", skillText("order: 3\ncontext-mode: page", "Look."));
    // Only an icon of type symbol is carried over. For a link the record gets the stock symbol
    // "sparkles" instead.
    tree.file("urlicon/skill.json", R"({"icon": {"type": "url", "value": "https://x/i.png"}})");
    // Context modes are compared with their case: the capital S makes this value unknown, and the
    // full document is used.
    tree.file("badmanifest/SKILL.md", skillText("order: 4\ncontext-mode: SelectedText", "Bad."));
    // The fault in "enabled" discards the whole manifest, so the version, which is sound, is lost
    // with it.
    tree.file("badmanifest/skill.json", R"({"enabled": "no", "version": "9"})");

    const std::vector<Skill> skills = BuiltInSkillLoader::load(tree.root());
    // Stops here if the count is wrong, as the lines below index the vector without checking.
    ASSERT_EQ(skills.size(), 4u);
    EXPECT_EQ(skills[0], (Skill{"MySkill", "MySkill", "", "Body.", "sparkles", ContextMode::fullDocument, std::nullopt, true}));
    EXPECT_EQ(skills[1], (Skill{"cite", "Cite sources", "Cites", "Cite well.\n\nAlways.", "quote.bubble",
                                ContextMode::selectedText, QStringLiteral("2.0"), false}));
    EXPECT_EQ(skills[2], (Skill{"urlicon", "urlicon", "", "Look.", "sparkles", ContextMode::fullDocument, std::nullopt, true}));
    // An undecodable manifest counts as none: enabled, no version.
    EXPECT_EQ(skills[3], (Skill{"badmanifest", "badmanifest", "", "Bad.", "sparkles", ContextMode::fullDocument,
                                std::nullopt, true}));
}

// Each folder has one reason to be left out and is otherwise a sound skill where that is possible.
// Four of them are the nearest cases that must still load.
TEST_F(BuiltInSkillLoaderTest, LeavesOutWhatItCannotUse)
{
    // Lies beside the skills folder and not in it, so that links can lead out.
    const QString elsewhere = tree.home() + QStringLiteral("/elsewhere");
    tree.file(elsewhere + "/linked/SKILL.md", namedSkill("linked"));
    tree.file(elsewhere + "/secret.md", namedSkill("secret"));

    tree.file("good/SKILL.md", namedSkill("good"));
    // A file of exactly the limit is accepted, and the one with a single byte more further down is
    // not.
    tree.file("exact/SKILL.md", skillOfSize("exact", skillfiles::kMaxFileBytes));
    tree.file("inside/real.md", namedSkill("inside"));
    // The link stays within the skill's own folder, so it is followed.
    tree.link("inside/SKILL.md", "real.md");
    // Here the skill's folder is itself the link, placed at the top, and it is followed. The file
    // is then judged against the folder that the link leads to.
    tree.link("linked", elsewhere + "/linked");
    // Blanks alone are trimmed to nothing, and a skill without a prompt is of no use to this
    // loader.
    tree.file("emptybody/SKILL.md", "---\nname: emptybody\n---\n  \n");
    tree.file("nofrontmatter/SKILL.md", "# Just a heading\n");
    tree.file("unclosed/SKILL.md", "---\nname: unclosed\n");
    // The mark is kept when the bytes are decoded, so the first line is not a bare delimiter.
    tree.file("bom/SKILL.md", "\xEF\xBB\xBF" + namedSkill("bom"));
    // One bad byte at the end of the body is enough, although the front matter before it is sound.
    tree.file("badutf8/SKILL.md", namedSkill("badutf8") + "\xFF");
    // Opening a named pipe that nobody writes to would block, so the loader has to tell by the
    // file's type before it reads. A mistake there shows as a hanging test.
    tree.fifo("fifo/SKILL.md");
    tree.folder("folder/SKILL.md");
    tree.link("dangling/SKILL.md", "missing.md");
    tree.file("oversized/SKILL.md", skillOfSize("oversized", skillfiles::kMaxFileBytes + 1));
    // The target is a readable, valid skill file, so only its place outside the folder can be the
    // reason to refuse it.
    tree.link("escaping/SKILL.md", elsewhere + "/secret.md");
    // This loader needs a SKILL.md. The recursive loader does take a folder that has only a
    // manifest.
    tree.file("onlymanifest/skill.json", R"({"name": "onlymanifest"})");
    tree.file(".hidden/SKILL.md", namedSkill("hidden"));
    // A file at the top belongs to no skill folder, and this loader does not treat the top itself
    // as a skill.
    tree.file("SKILL.md", namedSkill("loose"));
    // The loader looks one level deep, and "group" has no SKILL.md of its own.
    tree.file("group/inner/SKILL.md", namedSkill("inner"));

    // Sorted because the order of the listing is not what this test is about.
    QStringList ids = idsOf(BuiltInSkillLoader::load(tree.root()));
    ids.sort();
    EXPECT_EQ(ids, QStringList({"exact", "good", "inside", "linked"}));
}

// There is no message or error for these cases: the caller gets an empty list.
TEST_F(BuiltInSkillLoaderTest, AMissingOrUnsetFolderGivesNothing)
{
    EXPECT_TRUE(BuiltInSkillLoader::load(tree.root() + QStringLiteral("/absent")).empty());
    EXPECT_TRUE(BuiltInSkillLoader::load(tree.root()).empty());
    // An empty location is no folder, not the working folder.
    tree.file("here/SKILL.md", namedSkill("here"));
    // The working folder belongs to the whole process, so it has to be put back for the tests that
    // follow.
    const QString saved = QDir::currentPath();
    // If the change failed, an empty result below would prove nothing, so the test stops. Nothing
    // needs restoring at that point.
    ASSERT_TRUE(QDir::setCurrent(tree.root()));
    // QDir takes an empty path for the current folder, so without a check of its own the loader
    // would find the skill "here".
    EXPECT_TRUE(BuiltInSkillLoader::load(QString()).empty());
    EXPECT_TRUE(SkillLoader::loadSkills({QString()}, SkillSource::user).skills.empty());
    // Reached even after a failure, since the checks in between are EXPECT and do not leave the
    // test.
    QDir::setCurrent(saved);
}

// ---- a folder's manifest ---------------------------------------------------

TEST_F(BuiltInSkillLoaderTest, AManifestIsReadOnlyFromARegularFileInItsFolder)
{
    tree.file("valid/skill.json", R"({"version": "3"})");
    tree.folder("folder/skill.json");
    tree.fifo("fifo/skill.json");
    // Two bytes of JSON and a full limit of blanks make the limit plus two. Blanks after the
    // object are valid JSON, so the size alone decides.
    tree.file("big/skill.json", "{}" + QByteArray(skillfiles::kMaxFileBytes, ' '));
    // 2 + (limit - 2) is exactly the limit, which is still allowed.
    tree.file("atcap/skill.json", "{}" + QByteArray(skillfiles::kMaxFileBytes - 2, ' '));
    tree.file(tree.home() + "/outside.json", R"({"version": "4"})");
    // The target holds a valid manifest, so a loader that followed the link would report version
    // 4.
    tree.link("outside/skill.json", tree.home() + "/outside.json");
    tree.file("inside/real.json", R"({"version": "5"})");
    tree.link("inside/skill.json", "real.json");
    tree.link("dangling/skill.json", "gone.json");
    tree.file("invalid/skill.json", R"({"enabled": "no"})");
    // A folder without a manifest. The loop below also asks for "absent", where not even the
    // folder exists.
    tree.folder("missing");

    EXPECT_EQ(SkillManifest::load(tree.at("valid"))->version, QStringLiteral("3"));
    EXPECT_TRUE(SkillManifest::load(tree.at("atcap")));
    EXPECT_EQ(SkillManifest::load(tree.at("inside"))->version, QStringLiteral("5"));
    // All these failures look alike to the caller, who gets no manifest and no reason. The
    // streamed name tells which folder broke the rule.
    for (const char *folder : {"folder", "fifo", "big", "outside", "dangling", "invalid", "missing", "absent"})
        EXPECT_FALSE(SkillManifest::load(tree.at(QString::fromUtf8(folder)))) << folder;
}

// ---- the recursive loader: records ----------------------------------------

class SkillLoaderTest : public ::testing::Test
{
protected:
    // Walks the disk anew on each call, so a test can change the tree and load a second time.
    // Errors and skills come back together in one result.
    SkillLoadResult load() const { return SkillLoader::loadSkills({tree.root()}, SkillSource::user); }
    QString at(const QString &path) const { return tree.at(path); }

    SkillTree tree;
};

// Shows which side wins where both files speak: name and description come from the front matter,
// and the manifest decides the rest.
TEST_F(SkillLoaderTest, ASkillFolderCarriesItsManifest)
{
    // Says true here and false in the manifest, so the check below can tell whose word was taken.
    tree.file("pdf/SKILL.md", skillText("name: pdf\ndescription: Work with PDFs\ndisable-model-invocation: true"));
    tree.file("pdf/skill.json", R"({"disableModelInvocation": false, "contextMode": "page", "version": "1.0",
        "author": {"name": "Ann"}, "icon": {"type": "file", "value": "icon.png"},
        "requires": {"bins": [{"name": "pdftool", "versionArgs": ["--version"]}]}, "enabled": false})");

    // Passes a source other than the one load() uses, so that the last check shows the argument
    // being carried through.
    const SkillLoadResult result = SkillLoader::loadSkills({tree.root()}, SkillSource::path);
    EXPECT_TRUE(result.errors.empty());
    ASSERT_EQ(result.skills.size(), 1u);
    const AgentSkill &skill = result.skills[0];
    EXPECT_EQ(skill.name, QStringLiteral("pdf"));
    EXPECT_EQ(skill.description, QStringLiteral("Work with PDFs"));
    // The path names the SKILL.md even though a manifest was read as well. Only a folder without
    // SKILL.md is known by its skill.json.
    EXPECT_EQ(skill.filePath, at("pdf/SKILL.md"));
    EXPECT_EQ(skill.baseDir, at("pdf"));
    EXPECT_FALSE(skill.disableModelInvocation); // the manifest wins
    EXPECT_EQ(skill.contextMode, std::nullopt); // "page" is no context mode, and no message
    EXPECT_EQ(skill.version, QStringLiteral("1.0"));
    // The manifest has no "links" key, so the links are absent and not merely empty.
    EXPECT_EQ(skill.author, (SkillAuthor{"Ann", std::nullopt, std::nullopt}));
    EXPECT_EQ(skill.icon, (SkillIcon{SkillIcon::Kind::file, "icon.png"}));
    // Both levels are optional, so both must hold a value before the next line reaches through
    // them.
    ASSERT_TRUE(skill.requirements && skill.requirements->bins);
    EXPECT_EQ(skill.requirements->bins->at(0).versionArgs, std::vector<QString>{"--version"});
    // A disabled skill is still in the result, merely marked. Leaving it out is up to whoever uses
    // the list.
    EXPECT_FALSE(skill.isEnabled);
    EXPECT_EQ(skill.source, SkillSource::path);
}

// With no SKILL.md, the manifest supplies the fields that front matter would, and the folder's
// name fills in for a missing name.
TEST_F(SkillLoaderTest, AFolderWithOnlyAManifestIsASkill)
{
    tree.file("tool/skill.json", R"({"name": "tool-x", "description": "From the manifest", "contextMode": "none",
        "disableModelInvocation": true})");
    // An empty object is enough for a skill. Its missing description gives no message, whereas
    // front matter without one is refused.
    tree.file("bare/skill.json", "{}");

    const SkillLoadResult result = load();
    EXPECT_TRUE(result.errors.empty());
    ASSERT_EQ(result.skills.size(), 2u);
    // The two folders may be listed either way round, so the records are told apart by name before
    // the checks.
    const bool toolFirst = result.skills[0].name == QLatin1String("tool-x");
    const AgentSkill &tool = result.skills[toolFirst ? 0 : 1];
    const AgentSkill &bare = result.skills[toolFirst ? 1 : 0];
    // With no SKILL.md to point to, the path names the manifest.
    EXPECT_EQ(tool.filePath, at("tool/skill.json"));
    EXPECT_EQ(tool.baseDir, at("tool"));
    EXPECT_EQ(tool.description, QStringLiteral("From the manifest"));
    EXPECT_EQ(tool.contextMode, ContextMode::none);
    EXPECT_TRUE(tool.disableModelInvocation);
    EXPECT_EQ(bare.name, QStringLiteral("bare"));
    EXPECT_EQ(bare.description, QString());
    EXPECT_TRUE(bare.isEnabled);
}

struct InvocationCase
{
    const char *name;
    QString frontmatterValue; // empty: no such line
    const char *manifest;     // null: no manifest
    // What the loaded skill must say after both files have been weighed.
    bool disabled;
};

// Has its own tree for each case, so the manifest of one case cannot reach the next.
class ModelInvocationTest : public ::testing::TestWithParam<InvocationCase>
{
protected:
    SkillTree tree;
};

// Three states matter for the manifest: it says true or false, it is silent, or it cannot be
// decoded. Only the first overrides the front matter.
TEST_P(ModelInvocationTest, FrontMatterUnlessTheManifestSays)
{
    const InvocationCase &c = GetParam();
    QString frontmatter = QStringLiteral("name: s\ndescription: d");
    // The empty value stands for a missing line, so the line break is added together with the key
    // and the case without it has no trace of either.
    if (!c.frontmatterValue.isEmpty())
        frontmatter += QStringLiteral("\ndisable-model-invocation: ") + c.frontmatterValue;
    tree.file("s/SKILL.md", skillText(frontmatter));
    // A null pointer leaves the folder without skill.json, which is not the same as an empty or
    // broken one.
    if (c.manifest)
        tree.file("s/skill.json", c.manifest);
    const SkillLoadResult result = SkillLoader::loadSkills({tree.root()}, SkillSource::user);
    // Even the undecodable manifest must leave the skill loaded, since the SKILL.md beside it is
    // sound.
    ASSERT_EQ(result.skills.size(), 1u);
    EXPECT_EQ(result.skills[0].disableModelInvocation, c.disabled);
}

// Only the word "true" switches it on, in any case and after quotes are removed, so "yes" counts
// as false. A manifest without the key, or one that fails to decode, leaves the front matter's
// true in place.
INSTANTIATE_TEST_SUITE_P(
    Values, ModelInvocationTest,
    ::testing::Values(InvocationCase{"Absent", "", nullptr, false}, InvocationCase{"True", "true", nullptr, true},
                      InvocationCase{"Capitals", "TRUE", nullptr, true}, InvocationCase{"Yes", "yes", nullptr, false},
                      InvocationCase{"Quoted", "\"true\"", nullptr, true},
                      InvocationCase{"ManifestFalseWins", "true", R"({"disableModelInvocation": false})", false},
                      InvocationCase{"ManifestTrueWins", "", R"({"disableModelInvocation": true})", true},
                      InvocationCase{"ManifestWithoutTheKey", "true", R"({"version": "1"})", true},
                      InvocationCase{"UndecodableManifest", "true", R"({"disableModelInvocation": "no"})", true}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- the recursive loader: messages ---------------------------------------

struct MessageCase
{
    const char *name;
    // A function and not a ready tree, because the table is built before any test has its
    // temporary folder.
    std::function<void(const SkillTree &)> make;
    // Compared in the order of the walk without sorting, so a case should load no more than one
    // skill.
    QStringList skills;                            // names loaded
    std::vector<std::pair<QString, QString>> problems; // (path below the skills folder, message)
};

// Supplies the tree that the case's function writes into, new for each case.
class SkillMessageTest : public ::testing::TestWithParam<MessageCase>
{
protected:
    SkillTree tree;
};

// Compares the complete lists of names and messages, so an extra message fails just as a missing
// one does.
TEST_P(SkillMessageTest, ReportsWithTheFileRead)
{
    GetParam().make(tree);
    const SkillLoadResult result = SkillLoader::loadSkills({tree.root()}, SkillSource::user);
    EXPECT_EQ(namesOf(result), GetParam().skills);
    std::vector<Problem> expected;
    // The table knows only paths below the skills folder. They are made absolute here, once the
    // temporary folder exists.
    for (const auto &[path, message] : GetParam().problems)
        expected.push_back({tree.at(path), message});
    EXPECT_EQ(result.errors, expected);
}

// Begins with the closing quote mark, so a case writes "Skill name 'X" and appends this.
const QString kNameRule = QStringLiteral("' should be lowercase alphanumeric with hyphens (max 64 chars)");

// The returned function owns a copy of the content but keeps only the pointer to the path, which
// must therefore be a literal or otherwise outlive the test.
std::function<void(const SkillTree &)> writes(const char *path, QByteArray content)
{
    return [path, content](const SkillTree &tree) { tree.file(QString::fromUtf8(path), content); };
}

// Two kinds of outcome: an unreadable file, missing front matter or a missing description keeps
// the skill out, while a bad name or an overlong description only adds a message and the skill
// still loads. A file gets one message at most, so a bad name hides a description that is too
// long. The limit of 1024 counts what a reader sees as characters: a thumb with its skin tone is
// one, though it takes four UTF-16 units. Paths name the entry in the skills folder, not what a
// link leads to.
INSTANTIATE_TEST_SUITE_P(
    Files, SkillMessageTest,
    ::testing::Values(
        MessageCase{"Valid", writes("s/SKILL.md", namedSkill("summarize")), {"summarize"}, {}},
        MessageCase{"FolderNameWhenNoNameKey", writes("summarize/SKILL.md", skillText("description: d")), {"summarize"}, {}},
        MessageCase{"InvalidUtf8", writes("s/SKILL.md", namedSkill("s") + "bad \xFF"), {}, {{"s/SKILL.md", "Cannot read file"}}},
        MessageCase{"CutOffUtf8", writes("s/SKILL.md", namedSkill("s") + "cut \xC3"), {}, {{"s/SKILL.md", "Cannot read file"}}},
        MessageCase{"Fifo", [](const SkillTree &t) { t.fifo("s/SKILL.md"); }, {}, {{"s/SKILL.md", "Cannot read file"}}},
        MessageCase{"FolderUnderTheName", [](const SkillTree &t) { t.folder("s/SKILL.md"); }, {},
                    {{"s/SKILL.md", "Cannot read file"}}},
        MessageCase{"DanglingLink", [](const SkillTree &t) { t.link("s/SKILL.md", "gone.md"); }, {},
                    {{"s/SKILL.md", "Cannot read file"}}},
        MessageCase{"OverTheSizeCap", writes("s/SKILL.md", skillOfSize("s", skillfiles::kMaxFileBytes + 1)), {},
                    {{"s/SKILL.md", "Cannot read file"}}},
        MessageCase{"AtTheSizeCap", writes("s/SKILL.md", skillOfSize("s", skillfiles::kMaxFileBytes)), {"s"}, {}},
        MessageCase{"LinkOutOfTheSkill",
                    [](const SkillTree &t) {
                        // Valid as a skill, so the refusal can only come from where it lies.
                        t.file(t.home() + "/private.md", namedSkill("private"));
                        t.link("s/SKILL.md", t.home() + "/private.md");
                    },
                    {},
                    {{"s/SKILL.md", "Cannot read file"}}},
        MessageCase{"LinkInsideTheSkill",
                    [](const SkillTree &t) {
                        t.file("s/docs/main.md", namedSkill("s"));
                        // The target is in a deeper folder but still below the skill's own, which
                        // is enough.
                        t.link("s/SKILL.md", "docs/main.md");
                    },
                    {"s"},
                    {}},
        MessageCase{"NoClosingLine", writes("s/SKILL.md", "---\nname: s\ndescription: d\n"), {},
                    {{"s/SKILL.md", "Missing or invalid YAML frontmatter"}}},
        MessageCase{"EmptyFirstLine", writes("s/SKILL.md", "\n" + namedSkill("s")), {},
                    {{"s/SKILL.md", "Missing or invalid YAML frontmatter"}}},
        MessageCase{"ByteOrderMark", writes("s/SKILL.md", "\xEF\xBB\xBF" + namedSkill("s")), {},
                    {{"s/SKILL.md", "Missing or invalid YAML frontmatter"}}},
        MessageCase{"CrLf", writes("s/SKILL.md", "---\r\nname: s\r\ndescription: d\r\n---\r\nBody\r\n"), {"s"}, {}},
        MessageCase{"NextLine", writes("s/SKILL.md", QString::fromUtf8("---\u0085description: d\u0085---").toUtf8()), {"s"}, {}},
        MessageCase{"LineSeparator", writes("s/SKILL.md", QString::fromUtf8("---\u2028description: d\u2028---").toUtf8()), {"s"}, {}},
        MessageCase{"NoDescription", writes("s/SKILL.md", skillText("name: s")), {},
                    {{"s/SKILL.md", "Missing required 'description' in frontmatter"}}},
        MessageCase{"EmptyQuotedDescription", writes("s/SKILL.md", skillText("description: \"\"")), {},
                    {{"s/SKILL.md", "Missing required 'description' in frontmatter"}}},
        MessageCase{"BlockScalarDescriptionLoads", writes("s/SKILL.md", skillText("description: |\n  Long text")), {"s"}, {}},
        MessageCase{"CapitalName", writes("s/SKILL.md", namedSkill("Summarize")), {"Summarize"},
                    {{"s/SKILL.md", "Skill name 'Summarize" + kNameRule}}},
        MessageCase{"EmptyNameKey", writes("s/SKILL.md", skillText("name:\ndescription: d")), {""},
                    {{"s/SKILL.md", "Skill name '" + kNameRule}}},
        MessageCase{"FolderNameAsItStands", writes("My-Skill/SKILL.md", skillText("description: d")), {"My-Skill"},
                    {{"My-Skill/SKILL.md", "Skill name 'My-Skill" + kNameRule}}},
        MessageCase{"FolderNameOf65Characters",
                    [](const SkillTree &t) {
                        // Each of the 65 letters takes two bytes in UTF-8. The folder name is then
                        // 130 bytes long, below the usual limit of 255, and the name rule is what
                        // it breaks.
                        t.file(QString(65, QChar(0xE9)) + "/SKILL.md", skillText("description: d"));
                    },
                    {QString(65, QChar(0xE9))},
                    {{QString(65, QChar(0xE9)) + "/SKILL.md", "Skill name '" + QString(65, QChar(0xE9)) + kNameRule}}},
        MessageCase{"FolderNameOf64Characters",
                    [](const SkillTree &t) {
                        // One letter fewer is just within the rule. Counting bytes, 128 here,
                        // would refuse it.
                        t.file(QString(64, QChar(0xE9)) + "/SKILL.md", skillText("description: d"));
                    },
                    {QString(64, QChar(0xE9))},
                    {}},
        // 1024 and 1025 clusters of four UTF-16 units each.
        MessageCase{"Description1024Characters",
                    writes("s/SKILL.md", skillText("description: " + QString::fromUtf8("👍🏽").repeated(1024))), {"s"}, {}},
        MessageCase{"Description1025Characters",
                    writes("s/SKILL.md", skillText("description: " + QString::fromUtf8("👍🏽").repeated(1025))), {"s"},
                    {{"s/SKILL.md", "Description exceeds 1024 characters"}}},
        MessageCase{"InvalidNameHidesALongDescription",
                    writes("s/SKILL.md", skillText("name: S\ndescription: " + QString(1025, QLatin1Char('x')))), {"S"},
                    {{"s/SKILL.md", "Skill name 'S" + kNameRule}}},
        MessageCase{"LooseFileLowercased", writes("Notes.MD", skillText("description: d")), {"notes"}, {}},
        MessageCase{"LooseFileWithoutFrontMatter", writes("README.md", "# Read me\n"), {},
                    {{"README.md", "Missing or invalid YAML frontmatter"}}},
        MessageCase{"LooseFifo", [](const SkillTree &t) { t.fifo("pipe.md"); }, {}, {{"pipe.md", "Cannot read file"}}},
        MessageCase{"LooseDanglingLink", [](const SkillTree &t) { t.link("gone.md", "nowhere.md"); }, {},
                    {{"gone.md", "Cannot read file"}}},
        MessageCase{"DeeperMarkdownIsNotRead", writes("group/README.md", "# Read me\n"), {}, {}},
        MessageCase{"OtherLooseFilesSkipped", writes("notes.txt", "---\n"), {}, {}},
        MessageCase{"ManifestNotJson", writes("m/skill.json", "name: m"), {},
                    {{"m/skill.json", "Invalid skill.json: not valid JSON (illegal value at offset 1)"}}},
        MessageCase{"ManifestArray", writes("m/skill.json", "[]"), {},
                    {{"m/skill.json", "Invalid skill.json: the top level must be an object"}}},
        MessageCase{"ManifestEnabledNo", writes("m/skill.json", R"({"enabled": "no"})"), {},
                    {{"m/skill.json", "Invalid skill.json: 'enabled' must be a boolean"}}},
        MessageCase{"ManifestIconSymbol", writes("m/skill.json", R"({"icon": {"type": "Symbol", "value": "x"}})"), {},
                    {{"m/skill.json", "Invalid skill.json: Unknown icon type 'Symbol'. Expected symbol, url, or file."}}},
        MessageCase{"ManifestEntryWithoutName", writes("m/skill.json", R"({"requires": {"env": [{}]}})"), {},
                    {{"m/skill.json", "Invalid skill.json: 'requires.env[0].name' is missing"}}},
        MessageCase{"ManifestNulls", writes("m/skill.json", R"({"name": null, "version": null, "requires": null})"), {"m"}, {}},
        MessageCase{"ManifestFolder", [](const SkillTree &t) { t.folder("m/skill.json"); }, {},
                    {{"m/skill.json", "Cannot read skill.json"}}},
        MessageCase{"ManifestOverTheSizeCap",
                    writes("m/skill.json", "{\"name\": \"m\"}" + QByteArray(skillfiles::kMaxFileBytes, ' ')), {},
                    {{"m/skill.json", "Cannot read skill.json"}}},
        MessageCase{"ManifestLinkOutOfTheSkill",
                    [](const SkillTree &t) {
                        // Sound JSON with a good name, so a loader that followed the link would
                        // list a skill called "other".
                        t.file(t.home() + "/other.json", R"({"name": "other"})");
                        t.link("m/skill.json", t.home() + "/other.json");
                    },
                    {},
                    {{"m/skill.json", "Cannot read skill.json"}}},
        MessageCase{"ManifestNameChecked", writes("m/skill.json", R"({"name": "Big Tool"})"), {"Big Tool"},
                    {{"m/skill.json", "Skill name 'Big Tool" + kNameRule}}},
        // SKILL.md wins over skill.json even when it cannot be read.
        MessageCase{"SkillFileBeforeManifest",
                    [](const SkillTree &t) {
                        // Cannot be read, yet it exists under the name that counts, so the sound
                        // manifest beside it is not used as a substitute.
                        t.fifo("s/SKILL.md");
                        t.file("s/skill.json", R"({"name": "s"})");
                    },
                    {},
                    {{"s/SKILL.md", "Cannot read file"}}}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- the recursive loader: the walk ---------------------------------------

TEST_F(SkillLoaderTest, ATopFolderHoldingSkillMdIsThatOneSkill)
{
    // Has no name key, so the name must come from the folder, and here that is the skills folder
    // itself.
    tree.file("SKILL.md", skillText("description: The top"));
    // Must not show up: once the top is a skill, the walk does not look below it.
    tree.file("sub/SKILL.md", namedSkill("sub"));
    // As a loose file this would give a message about its front matter. The empty error list
    // proves that it was not read.
    tree.file("README.md", "no front matter");
    const SkillLoadResult result = load();
    EXPECT_EQ(namesOf(result), QStringList({"skills"})); // the folder's own name
    EXPECT_TRUE(result.errors.empty());

    // Overwrites the good file. A broken SKILL.md still claims the folder, so the walk does not
    // fall back to "sub" or README.md, and the one message is about this file.
    tree.file("SKILL.md", "broken");
    EXPECT_EQ(load().errors, (std::vector<Problem>{{at("SKILL.md"), "Missing or invalid YAML frontmatter"}}));
}

// A folder without a skill of its own is only a group, and the walk goes on below it to any depth.
// A folder that is a skill ends the walk on that branch.
TEST_F(SkillLoaderTest, WalksGroupsButNotIntoSkills)
{
    tree.file("research/cite/SKILL.md", namedSkill("cite"));
    tree.file("research/deep/er/summarize/SKILL.md", namedSkill("summarize"));
    // Lies inside the skill "cite", so it counts as that skill's own material.
    tree.file("research/cite/nested/SKILL.md", namedSkill("nested"));
    tree.file("research/cite/README.md", "not read");
    // Loose Markdown files are skills only at the top. Further down the file is passed over
    // without a message, although its content is valid.
    tree.file("research/notes.md", namedSkill("loose-below-the-top"));
    // Skipped by its name, here at the top and on the next line inside a group as well.
    tree.file("node_modules/pkg/SKILL.md", namedSkill("module"));
    tree.file("research/node_modules/pkg/SKILL.md", namedSkill("module2"));
    tree.file(".hidden/SKILL.md", namedSkill("hidden"));
    tree.file("research/.cache/x/SKILL.md", namedSkill("cached"));
    // Names starting with a dot are skipped for files too, not just for folders.
    tree.file(".secret.md", namedSkill("dot-file"));

    const SkillLoadResult result = load();
    QStringList names = namesOf(result);
    names.sort();
    EXPECT_EQ(names, QStringList({"cite", "summarize"}));
    EXPECT_TRUE(result.errors.empty());
    // The names alone would not show where a skill came from, so the paths are checked as well.
    for (const AgentSkill &skill : result.skills)
        EXPECT_TRUE(skill.filePath.startsWith(tree.root() + "/research/")) << skill.filePath.toStdString();
}

struct IgnoreWalkCase
{
    const char *name;
    // Adds the ignore files, and in some cases more folders, on top of the seven skills that the
    // test lays out itself.
    std::function<void(const SkillTree &)> make;
    // Has to be in alphabetical order, because the test sorts what it found and compares the lists
    // as they are.
    QStringList loaded; // sorted
};

// Gives each case a new tree, so no rule file is left over from the case before.
class SkillIgnoreTest : public ::testing::TestWithParam<IgnoreWalkCase>
{
protected:
    SkillTree tree;
};

// The folders "drafts" and "tmp" occur at several depths and under different parents. A rule's
// reach can then be read from which of the seven skills are missing.
TEST_P(SkillIgnoreTest, SkipsWhatTheRulesExclude)
{
    tree.file("a/drafts/one/SKILL.md", namedSkill("one"));
    tree.file("a/keep/two/SKILL.md", namedSkill("two"));
    tree.file("drafts/three/SKILL.md", namedSkill("three"));
    tree.file("b/tmp/four/SKILL.md", namedSkill("four"));
    tree.file("a/tmp/five/SKILL.md", namedSkill("five"));
    // One level further below "a" than "five". This tells a rule anchored to its folder from one
    // that applies at any depth.
    tree.file("a/deeper/tmp/six/SKILL.md", namedSkill("six"));
    tree.file("tmp/seven/SKILL.md", namedSkill("seven"));
    // The rules are written before the only load, which reads them while it walks.
    GetParam().make(tree);
    QStringList names = namesOf(SkillLoader::loadSkills({tree.root()}, SkillSource::user));
    names.sort();
    EXPECT_EQ(names, GetParam().loaded);
}

// The path decides a rule's reach: a file in "a" governs "a" and what is below. As the function
// keeps only the pointer, the path should be a literal.
std::function<void(const SkillTree &)> ignoreFile(const char *path, QByteArray text)
{
    return [path, text](const SkillTree &tree) { tree.file(QString::fromUtf8(path), text); };
}

// The seven names sorted alphabetically, used by the cases whose rules must change nothing.
const QStringList kAllSeven = {"five", "four", "one", "seven", "six", "three", "two"};

// Worked through the tree: "drafts/" at the top removes "one" and "three". The rule "tmp" in
// folder "a" removes "five" and "six" but leaves "four" and "seven", which lie outside it. Written
// as "/tmp" there, it removes only "five", since "six" is one folder deeper. A rule file that is
// not valid UTF-8, is too large or links out of its folder counts as having no rules at all, and
// no line of it is used.
INSTANTIATE_TEST_SUITE_P(
    Rules, SkillIgnoreTest,
    ::testing::Values(
        IgnoreWalkCase{"NoRules", [](const SkillTree &) {}, kAllSeven},
        IgnoreWalkCase{"FolderRuleAtAnyDepth", ignoreFile(".gitignore", "drafts/\n"),
                       {"five", "four", "seven", "six", "two"}},
        IgnoreWalkCase{"NegationBringsBack", ignoreFile(".gitignore", "drafts/\n!drafts/\n"), kAllSeven},
        IgnoreWalkCase{"IgnoredSkillFolder", ignoreFile(".ignore", "two\nthree/\n"),
                       {"five", "four", "one", "seven", "six"}},
        // A nested rule is tied to its folder and reaches below it; the
        // sibling and the top are untouched.
        IgnoreWalkCase{"NestedFileAppliesBelowItsFolder", ignoreFile("a/.fdignore", "tmp\n"),
                       {"four", "one", "seven", "three", "two"}},
        IgnoreWalkCase{"NestedAnchoredRule", ignoreFile("a/.gitignore", "/tmp\n"),
                       {"four", "one", "seven", "six", "three", "two"}},
        IgnoreWalkCase{"AllThreeFilesRead",
                       [](const SkillTree &t) {
                           // Each of the three files removes a different skill, so a file that was
                           // not read would show by name.
                           t.file(".gitignore", "one\n");
                           t.file(".ignore", "two\n");
                           t.file(".fdignore", "three\n");
                       },
                       {"five", "four", "seven", "six"}},
        IgnoreWalkCase{"LaterFileNegates",
                       [](const SkillTree &t) {
                           t.file(".gitignore", "tmp/\n");
                           // Brings "four" back, which works only if this file is taken after
                           // .gitignore, as the last matching rule decides. "five", "six" and
                           // "seven" stay out.
                           t.file(".fdignore", "!b/tmp/\n");
                       },
                       {"four", "one", "three", "two"}},
        IgnoreWalkCase{"CrLfLines", ignoreFile(".gitignore", "one\r\ntwo\r\n"),
                       {"five", "four", "seven", "six", "three"}},
        IgnoreWalkCase{"NextLineAndSeparatorLines",
                       ignoreFile(".gitignore", QString::fromUtf8("one\u0085two\u2028three").toUtf8()),
                       {"five", "four", "seven", "six"}},
        IgnoreWalkCase{"InvalidUtf8GivesNoRules", ignoreFile(".gitignore", "drafts/\n\xFF\n"), kAllSeven},
        IgnoreWalkCase{"OversizedGivesNoRules",
                       ignoreFile(".gitignore", "drafts/\n" + QByteArray(skillfiles::kMaxFileBytes, '#')), kAllSeven},
        IgnoreWalkCase{"LinkOutOfTheFolderGivesNoRules",
                       [](const SkillTree &t) {
                           t.file(t.home() + "/rules", "drafts/\n");
                           // Followed, the link would bring in a rule that removes two skills. All
                           // seven being there shows that it was not.
                           t.link(".gitignore", t.home() + "/rules");
                       },
                       kAllSeven},
        IgnoreWalkCase{"OddLines",
                       [](const SkillTree &t) {
                           // Lines that are awkward as patterns. The folders named "[", "!" and
                           // "#x" are each excluded, so a lone bracket matches itself and a
                           // backslash takes the special meaning from the mark after it. The bare
                           // "!" and the lone backslash do no harm to the other seven skills.
                           t.file(".gitignore", "[\n\\!\n\\#x\n!\n\\\n");
                           t.file("[/SKILL.md", namedSkill("bracket"));
                           t.file("!/SKILL.md", namedSkill("bang"));
                           t.file("#x/SKILL.md", namedSkill("hash"));
                       },
                       kAllSeven},
        IgnoreWalkCase{"TenThousandLines",
                       [](const SkillTree &t) {
                           QByteArray rules;
                           // 9999 lines that match nothing, then one that does. The last rule
                           // still works and the walk still finishes with that many to try.
                           for (int i = 0; i < 9999; ++i)
                               rules += "pattern-" + QByteArray::number(i) + "/\n";
                           // No line break follows, so this also checks that an unfinished last
                           // line counts as a rule.
                           rules += "drafts/";
                           t.file(".gitignore", rules);
                       },
                       {"five", "four", "seven", "six", "two"}}),
    [](const auto &info) { return std::string(info.param.name); });

// First is decided by the order of the folders passed in and, within one folder, by the order of
// the walk.
TEST_F(SkillLoaderTest, TheFirstSkillOfANameWins)
{
    const QString a = tree.home() + QStringLiteral("/A");
    const QString b = tree.home() + QStringLiteral("/B");
    // The two descriptions are all that tells which of the equal names was kept.
    tree.file(a + "/summarize/SKILL.md", namedSkill("summarize", "From A"));
    tree.file(b + "/summarize/SKILL.md", namedSkill("summarize", "From B"));
    tree.file(b + "/other/SKILL.md", namedSkill("other"));

    const SkillLoadResult result = SkillLoader::loadSkills({a, b}, SkillSource::user);
    // Needed before the indexing below. The places are certain, because A is walked completely
    // before B.
    ASSERT_EQ(namesOf(result).size(), 2);
    EXPECT_EQ(result.skills[0].description, QStringLiteral("From A"));
    EXPECT_EQ(result.skills[1].name, QStringLiteral("other"));
    // The message is about the file that was left out, not the one that was kept.
    EXPECT_EQ(result.errors,
              (std::vector<Problem>{{b + "/summarize/SKILL.md",
                                     "Skill name 'summarize' collides with an already-loaded skill; ignoring duplicate"}}));

    // The same folder twice: each skill once, and no collision.
    const SkillLoadResult twice = SkillLoader::loadSkills({b, b}, SkillSource::user);
    // Passing one folder twice reaches the very same files again. They are recognised as the same
    // file, which is checked apart from the collision of names.
    QStringList names = namesOf(twice);
    names.sort();
    EXPECT_EQ(names, QStringList({"other", "summarize"}));
    EXPECT_TRUE(twice.errors.empty());
    // Within one folder the walk decides.
    tree.file("x/SKILL.md", namedSkill("dup"));
    tree.file("y/SKILL.md", namedSkill("dup"));
    // Which of "x" and "y" comes first is up to the system, so the expected winner is looked up
    // instead of assumed.
    const QStringList order = listingOrder(tree.root(), {"x", "y"});
    const SkillLoadResult within = load();
    ASSERT_EQ(within.skills.size(), 1u);
    EXPECT_EQ(within.skills[0].filePath, at(order[0] + "/SKILL.md"));
    // The loser is the folder listed second, and again the message carries its path.
    EXPECT_EQ(within.errors, (std::vector<Problem>{{at(order[1] + "/SKILL.md"),
                                                    "Skill name 'dup' collides with an already-loaded skill; ignoring duplicate"}}));
}

// The same file can be reached by several ways, through a link or through a second folder, and
// must count once.
TEST_F(SkillLoaderTest, ASkillLinkedFromElsewhereLoadsOnce)
{
    const QString elsewhere = tree.home() + QStringLiteral("/elsewhere");
    tree.file(elsewhere + "/ext/SKILL.md", namedSkill("ext"));
    // The skills folder comes first in the load below, so "ext" is met through this link before
    // its real place is walked.
    tree.link("ext-link", elsewhere + "/ext");
    tree.file("real/SKILL.md", namedSkill("real"));
    tree.link("again", tree.root() + "/real"); // the same file again

    // Passing the second folder reaches "ext" again by its real path, which must be seen as the
    // same file as the one behind the link.
    const SkillLoadResult result = SkillLoader::loadSkills({tree.root(), elsewhere}, SkillSource::user);
    QStringList names = namesOf(result);
    names.sort();
    EXPECT_EQ(names, QStringList({"ext", "real"}));
    EXPECT_TRUE(result.errors.empty()); // the second copies go without a word
    for (const AgentSkill &skill : result.skills) {
        // Only "ext" has a certain path. "real" may be met first through the link "again",
        // depending on the listing.
        if (skill.name == QLatin1String("ext")) {
            // The record keeps the path as it was walked, through the link, and does not replace
            // it with the link's target.
            EXPECT_EQ(skill.filePath, at("ext-link/SKILL.md"));
            EXPECT_EQ(skill.baseDir, at("ext-link"));
        }
    }
}

// Each of these links leads back into a folder that is already being walked. Following them
// blindly would go round again and again.
TEST_F(SkillLoaderTest, ALinkToAnAncestorEndsTheWalk)
{
    tree.file("group/one/SKILL.md", namedSkill("one"));
    tree.file("group/sub/two/SKILL.md", namedSkill("two"));
    // Leads to its own grandparent, the next one to the top of all. Both cases are needed, as a
    // check against the top alone would miss this one.
    tree.link("group/sub/up", tree.root() + "/group");
    tree.link("group/sub/top", tree.root());
    tree.link("group/sub/self", "self"); // a link to itself is no folder
    tree.link("loop", tree.root());

    const SkillLoadResult result = load();
    QStringList names = namesOf(result);
    names.sort();
    EXPECT_EQ(names, QStringList({"one", "two"}));
    // The skills behind the links are not reported as duplicates of themselves.
    EXPECT_TRUE(result.errors.empty());
}

// A link's position decides: directly in the skills folder it may lead anywhere, further down it
// must stay in bounds. The expected names are those reached under that rule.
TEST_F(SkillLoaderTest, LinksBelowTheTopStayInTheSkillsFolder)
{
    const QString elsewhere = tree.home() + QStringLiteral("/elsewhere");
    tree.file(elsewhere + "/ext/SKILL.md", namedSkill("ext"));
    tree.file(elsewhere + "/group/inner/SKILL.md", namedSkill("inner"));
    tree.file(elsewhere + "/other/deep/SKILL.md", namedSkill("deep"));
    // Placed directly in the skills folder by the user: followed, and
    // within what it leads to, links stay there.
    tree.link("placed", elsewhere + "/group");
    // Sits inside the folder that "placed" opened up and leads out of it, so "ext" is missing from
    // the result.
    tree.link(elsewhere + "/group/sideways", elsewhere + "/ext");
    // Inside a downloaded collection: links out of the skills folder are
    // not followed, links within it are.
    tree.file("collection/shared/common/SKILL.md", namedSkill("common"));
    // Leads to the same skill, but from within a collection, so "ext" is not reached this way
    // either.
    tree.link("collection/out-skill", elsewhere + "/ext");
    tree.link("collection/out-group", elsewhere + "/other");
    // The home folder contains everything in this test, the skills folder included, so following
    // this link would bring in all the names.
    tree.link("collection/home", tree.home());
    // The walk skips this folder by its leading dot, so the skill can be found only through the
    // link on the next line.
    tree.file(".store/kept/SKILL.md", namedSkill("kept"));
    // The target is within the skills folder, so the link is followed. The link's own name has no
    // dot, and that it leads to a hidden folder does not matter.
    tree.link("collection/store", tree.root() + "/.store");

    const SkillLoadResult result = load();
    QStringList names = namesOf(result);
    names.sort();
    EXPECT_EQ(names, QStringList({"common", "inner", "kept"}));
    EXPECT_TRUE(result.errors.empty());
}

// Guards against a walk that uses up the call stack or never ends. The chain is far deeper than
// any real collection.
TEST_F(SkillLoaderTest, TenThousandNestedFoldersEndWithoutHarm)
{
    tree.deepChain("deep", 10000);
    // Builds the path of the fiftieth folder below "deep", where the links of the chain are all
    // called "d".
    QString fifty = QStringLiteral("deep");
    for (int i = 0; i < 50; ++i)
        fifty += QStringLiteral("/d");
    tree.file(fifty + "/SKILL.md", namedSkill("fifty-down"));
    tree.file("shallow/SKILL.md", namedSkill("shallow"));
    // A rule that matches nothing here, so that folders deep in the chain are also tested against
    // a pattern.
    tree.file(".gitignore", "*.tmp\n");

    const SkillLoadResult result = load();
    QStringList names = namesOf(result);
    names.sort();
    // The skill fifty folders down stops the walk of that chain.
    EXPECT_EQ(names, QStringList({"fifty-down", "shallow"}));

    // Without it, the walk goes as deep as the system lets a path go.
    ASSERT_TRUE(QFile::remove(tree.at(fifty + "/SKILL.md")));
    // At two characters a level, the 10000 folders would need a path of some 20000 characters. The
    // walk meets the system's limit and has to end quietly, with the shallow skill still found.
    QStringList rest = namesOf(load());
    EXPECT_EQ(rest, QStringList({"shallow"}));
}

// A folder that cannot be walked is no error to the loader, so a user without a skills folder gets
// no message.
TEST_F(SkillLoaderTest, NoFoldersOrNoSuchFolders)
{
    // A path that exists but is no folder is treated like one that does not exist.
    tree.file("plain-file", "x");
    EXPECT_TRUE(SkillLoader::loadSkills({}, SkillSource::user).skills.empty());
    const SkillLoadResult none =
        SkillLoader::loadSkills({tree.root() + "/absent", tree.root() + "/plain-file"}, SkillSource::user);
    EXPECT_TRUE(none.skills.empty());
    EXPECT_TRUE(none.errors.empty());
}

// The built-in catalogue lies among the program's resources.
TEST(SkillResourceTest, BothLoadersReadACatalogueAmongTheResources)
{
    // The prefix ":/" marks a path in Qt's resource system. It has no place on the disk, so checks
    // that resolve links or look at file types must cope with it.
    const QString catalogue = QStringLiteral(":/test-skill-catalogue");
    // Without this stop, resources that were not built in would look like a loader that finds
    // nothing.
    ASSERT_TRUE(QFileInfo(catalogue).isDir());

    const SkillLoadResult result = SkillLoader::loadSkills({catalogue}, SkillSource::path);
    QStringList names = namesOf(result);
    // The sort goes by character code, which puts the capital N of "Notes" before the small
    // letters.
    names.sort();
    EXPECT_EQ(names, QStringList({"Notes", "cite", "tool"}));
    // The loose file loads under its capitalised name and gets the message as well. A bad name
    // does not keep a skill out.
    EXPECT_EQ(result.errors, (std::vector<Problem>{{catalogue + "/notes.md", "Skill name 'Notes" + kNameRule}}));
    for (const AgentSkill &skill : result.skills) {
        EXPECT_EQ(skill.source, SkillSource::path);
        if (skill.name == QLatin1String("cite")) {
            // Paths of resources keep their prefix, so the record can be opened again through Qt's
            // file classes.
            EXPECT_EQ(skill.filePath, catalogue + "/research/cite/SKILL.md");
            EXPECT_EQ(skill.baseDir, catalogue + "/research/cite");
            EXPECT_EQ(skill.version, QStringLiteral("1.2"));
        }
    }

    const std::vector<Skill> skills = BuiltInSkillLoader::load(catalogue);
    EXPECT_EQ(idsOf(skills), QStringList({"tool"})); // one level deep: research is no skill
    // Started one folder lower, the flat loader does find the skill that the recursive one reached
    // by itself.
    EXPECT_EQ(idsOf(BuiltInSkillLoader::load(catalogue + "/research")), QStringList({"cite"}));
    EXPECT_EQ(BuiltInSkillLoader::load(catalogue + "/research")[0].icon, QStringLiteral("quote.bubble"));
}

// An empty result has two meanings, the top itself and a path not below it, so a caller that must
// tell them apart has to compare the paths itself.
TEST(SkillRelativePathTest, ComponentsBelowTheTop)
{
    EXPECT_EQ(SkillLoader::relativePath("/s/a/b", "/s"), QStringLiteral("a/b"));
    // Dots and slashes at the end are cleared up first: "x" and ".." cancel out, which leaves
    // "a/b".
    EXPECT_EQ(SkillLoader::relativePath("/s/a/./x/../b/", "/s/"), QStringLiteral("a/b"));
    EXPECT_EQ(SkillLoader::relativePath("/s", "/s"), QString());
    EXPECT_EQ(SkillLoader::relativePath("/other/a", "/s"), QString());
    // Compares whole components. As plain text "/skills2/a" does start with "/skills", but it lies
    // in another folder.
    EXPECT_EQ(SkillLoader::relativePath("/skills2/a", "/skills"), QString());
}

// ---- the skill manager ----------------------------------------------------

class SkillManagerTest : public ::testing::Test
{
protected:
    // Exists before the test's body runs, and so before any manager is built. The manager reads
    // the user's skills folder, which is this tree's root.
    SkillTree tree;
};

TEST_F(SkillManagerTest, KeepsAllAndTheEnabledOnes)
{
    tree.file("cite/SKILL.md", skillText("name: cite\ntitle: Cite\norder: 1", "Cite."));
    tree.file("draft/SKILL.md", skillText("name: draft\norder: 2", "Draft."));
    // Disables the middle one of three, so both lists show that removing it leaves the order of
    // the others alone.
    tree.file("draft/skill.json", R"({"enabled": false})");
    tree.file("zed/SKILL.md", skillText("name: zed\norder: 3", "Zed."));

    // Building the manager already loads the skills, and no call to reload() is needed first.
    const SkillManager manager;
    EXPECT_EQ(idsOf(manager.allInstalledSkills()), QStringList({"cite", "draft", "zed"}));
    EXPECT_EQ(idsOf(manager.installedSkills()), QStringList({"cite", "zed"}));
    // The orders 1, 2 and 3 put the disabled skill at index 1.
    EXPECT_FALSE(manager.allInstalledSkills()[1].isEnabled);
    // Stops the test before the next line reaches into a result that is not there.
    ASSERT_TRUE(manager.skill("cite"));
    EXPECT_EQ(manager.skill("cite")->systemPrompt, QStringLiteral("Cite."));
    EXPECT_FALSE(manager.skill("draft")); // disabled: never returned
    EXPECT_FALSE(manager.skill("Cite"));  // exact comparison
    EXPECT_FALSE(manager.skill("absent"));
    // Ties the test to its tree: had the manager read another folder, the lists above would have
    // come from there.
    EXPECT_EQ(SkillManager::userSkillsDirectory(), tree.root());
}

// Both lists are kept copies, so what the user sees stays the same until someone asks for a
// reload.
TEST_F(SkillManagerTest, FollowsTheDiskOnlyOnReload)
{
    tree.file("cite/SKILL.md", namedSkill("cite"));
    SkillManager manager;
    ASSERT_EQ(manager.installedSkills().size(), 1u);
    // The disk now has no skill, while the manager has not been told.
    tree.remove("cite");
    EXPECT_EQ(manager.installedSkills().size(), 1u);
    EXPECT_EQ(manager.allInstalledSkills().size(), 1u);
    // Refreshes both lists, the full one and the enabled one, which must not drift apart.
    manager.reload();
    EXPECT_TRUE(manager.installedSkills().empty());
    EXPECT_TRUE(manager.allInstalledSkills().empty());
}

// The flat loader behind the manager does not drop equal ids, whereas the recursive loader keeps
// the first and reports the second.
TEST_F(SkillManagerTest, DuplicateIdsStayAndTheFirstIsFound)
{
    // The orders run against the folder names, so the expected winner is first by order and not by
    // name.
    tree.file("one/SKILL.md", skillText("name: dup\norder: 2", "Second."));
    tree.file("two/SKILL.md", skillText("name: dup\norder: 1", "First."));
    const SkillManager manager;
    EXPECT_EQ(idsOf(manager.installedSkills()), QStringList({"dup", "dup"}));
    // The lookup takes the first match in the sorted list, which is the one with order 1.
    EXPECT_EQ(manager.skill("dup")->systemPrompt, QStringLiteral("First."));
}

TEST_F(SkillManagerTest, EmptyMissingOrUnsetFolderGivesEmptyLists)
{
    EXPECT_TRUE(SkillManager().allInstalledSkills().empty());
    // Set through a static call, so it takes effect for the managers built after this line. That
    // is why each check builds a new one.
    SkillPaths::setUserSkillsDirectory(tree.root() + "/absent");
    EXPECT_TRUE(SkillManager().allInstalledSkills().empty());
    // Unset: nothing, even with skills in the working folder.
    tree.file("here/SKILL.md", namedSkill("here"));
    // Kept for putting back at the end, as the change affects the whole process.
    const QString saved = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(tree.root()));
    // An empty path must mean "no folder". Taken as the working folder, it would give the skill
    // written above.
    SkillPaths::setUserSkillsDirectory(QString());
    EXPECT_TRUE(SkillManager().allInstalledSkills().empty());
    // The checks before it do not leave the test on failure, so the working folder is put back
    // either way.
    QDir::setCurrent(saved);
}

TEST_F(SkillManagerTest, OneSharedInstance)
{
    tree.file("cite/SKILL.md", namedSkill("cite"));
    // Taken as a reference, since the point is that there is one object and not a copy of it.
    SkillManager &shared = SkillManager::shared();
    EXPECT_EQ(&shared, &SkillManager::shared());
    // The shared manager outlives a single test and may have been filled by an earlier one, from a
    // folder that is no longer in use. Only after a reload does it reflect this tree.
    shared.reload();
    EXPECT_EQ(idsOf(shared.installedSkills()), QStringList({"cite"}));
}

} // namespace skill_loader_test_suite
