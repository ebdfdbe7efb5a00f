// The skills page without views: names, versions, the catalogue merge,
// sections, filter and search, the setup probe, and the actions on real
// folders under the test's HOME.
#include "SkillsTestSupport.h"
#include "support/ReplayServer.h"

#include "VeskAgent/skills/SkillManager.h"
#include "VeskAgent/skills/ToolResolver.h"
#include "settings/SkillsPageModel.h"
#include "platform/core/WorkerPool.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>
#include <QtTest/QTest>

namespace vesk::skills_page_test {

using namespace skills_test;
using agent::AgentSkill;
using skills_page::SkillListFilter;

struct NameCase
{
    // Becomes the last part of the test's name, so it is limited to letters, digits and
    // underscores and must be unique in the suite.
    const char *label;
    QString name;
    QString shown;
};

class DisplayNameTest : public ::testing::TestWithParam<NameCase>
{
};

// Empty pieces between hyphens are dropped, so "-a--b-" gives the two words A and B with one
// space. The rest of each word is put in lower case, which turns "pDF" into "Pdf" and not "PDF".
TEST_P(DisplayNameTest, SplitsAtHyphensAndCapitalisesEachWord)
{
    EXPECT_EQ(skills_page::skillDisplayName(GetParam().name), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(Names, DisplayNameTest,
                         ::testing::Values(NameCase{"hyphenated", "web-import", "Web Import"},
                                           NameCase{"single", "latex", "Latex"},
                                           NameCase{"strayHyphens", "-a--b-", "A B"},
                                           NameCase{"empty", "", ""},
                                           NameCase{"upperRest", "pDF-tOOLS", "Pdf Tools"}),
                         [](const auto &info) { return std::string(info.param.label); });

struct VersionCase
{
    const char *label;
    QString a;
    QString b;
    // Whether a is strictly newer than b; equal versions give false.
    bool newer;
};

class VersionTest : public ::testing::TestWithParam<VersionCase>
{
};

TEST_P(VersionTest, ComparesDottedNumbers)
{
    EXPECT_EQ(skills_page::isNewerVersion(GetParam().a, GetParam().b), GetParam().newer);
}

// Parts are compared as numbers, so 1.10 is newer than 1.9. A missing part counts as 0, which
// makes 1.0 equal to 1, and so does a part that is no number: "2.0-beta" reads as 2.0 and "v2" as
// 0. An empty part is dropped: "1..2" is 1.2 and beats 1.1, where 1.0.2 would not. A sign is
// accepted, and a number too large for the integer type does not win.
INSTANTIATE_TEST_SUITE_P(
    Versions, VersionTest,
    ::testing::Values(VersionCase{"tenAfterNine", "1.10", "1.9", true}, VersionCase{"twoBeforeTen", "1.2", "1.10", false},
                      VersionCase{"trailingZero", "1.0", "1", false}, VersionCase{"betaSuffix", "2.0-beta", "2", false},
                      VersionCase{"wordIsZero", "beta", "0", false}, VersionCase{"doubledDot", "1..2", "1.1", true},
                      VersionCase{"prefixedV", "v2", "1", false}, VersionCase{"signed", "+2", "1", true},
                      VersionCase{"outOfRange", "99999999999999999999", "1", false},
                      VersionCase{"older", "1.9", "1.10", false}),
    [](const auto &info) { return std::string(info.param.label); });

// Built-in: summarize 1.10, web-import 1.0.0 needing a missing program,
// latex without version, explain. User: summarize 1.9 (own description),
// web-import without version, "tools" holding my-tools, an empty folder, a
// hidden folder and a skill by an author.
class CatalogueTest : public SkillFolders
{
protected:
    // The model member already exists when this body runs, but the folders are made here, so
    // loadCatalog() must come last.
    CatalogueTest()
    {
        makeSkill(builtInFolder() + "/summarize", "summarize", "Built-in summary", R"({"version": "1.10"})");
        // The program has to be one that no machine has, because the setup probe looks for it on
        // the real system.
        makeSkill(builtInFolder() + "/web-import", "web-import", "Save pages",
                  R"({"version": "1.0.0", "requires": {"bins": [{"name": "no-such-program-h60"}]}})");
        makeSkill(builtInFolder() + "/latex", "latex", "Formulas");
        makeSkill(builtInFolder() + "/explain", "explain", "Explain things", R"({"version": "1.0.0"})");
        makeSkill(userFolder() + "/summarize", "summarize", "My own summary", R"({"version": "1.9"})");
        makeSkill(userFolder() + "/web-import", "web-import", "Mine");
        // The folder and the skill have different names on purpose; several checks below depend on
        // which of the two is used.
        makeSkill(userFolder() + "/tools", "my-tools", "Personal tools");
        makeSkill(userFolder() + "/notes-helper", "notes-helper", "Helps with notes",
                  R"({"author": {"name": "Grace Hopper"}, "enabled": false})");
        // Holds no skill file, so it adds nothing to the catalogue but still counts among the
        // installed names.
        QDir().mkpath(userFolder() + "/empty");
        makeSkill(userFolder() + "/.hidden", "hidden", "Hidden one");
        model.loadCatalog();
    }

    // A miss is recorded as a failure, but the test goes on with an empty skill: a fatal assertion
    // cannot be used in a function that returns a value.
    [[nodiscard]] AgentSkill skill(const QString &name) const
    {
        for (const AgentSkill &s : model.catalogSkills())
            if (s.name == name)
                return s;
        ADD_FAILURE() << "no skill " << name.toStdString();
        return {};
    }

    // Turns each section into one string such as "System:explain,latex", so a single comparison
    // covers the titles, the order of the sections and the skills within them.
    [[nodiscard]] QStringList names(const std::vector<SkillSectionData> &sections) const
    {
        QStringList out;
        for (const SkillSectionData &section : sections) {
            QStringList skills;
            for (const AgentSkill &s : section.skills)
                skills << s.name;
            out << section.title + ":" + skills.join(',');
        }
        return out;
    }

    SkillsPageModel model{builtInFolder()};
};

TEST_F(CatalogueTest, MergesBuiltInAndPersonalSkillsOnceEach)
{
    QStringList listed;
    for (const AgentSkill &s : model.catalogSkills())
        listed << s.name;
    EXPECT_EQ(listed, QStringList({"explain", "latex", "my-tools", "notes-helper", "summarize", "web-import"}));
    // When both folders have the skill, the entry shown comes from the built-in one, while the
    // installed version is read from the user's copy.
    EXPECT_EQ(skill("summarize").description, "Built-in summary");
    EXPECT_EQ(model.installedVersions().value("summarize"), "1.9");
    // These are folder names, not skill names: "tools" is listed and not "my-tools", the empty
    // folder counts, and the hidden one does not.
    EXPECT_EQ(model.installedNames(),
              QSet<QString>({"summarize", "web-import", "tools", "notes-helper", "empty"}));
    EXPECT_EQ(model.disabledNames(), QSet<QString>({"notes-helper"}));
    EXPECT_FALSE(model.isInstalled("my-tools")); // its folder is "tools"
}

// Available and Installed divide the list by isInstalled(), which goes by folder name. That is why
// my-tools, whose folder is "tools", comes under Available, and why Recommended disappears there:
// both of its skills are installed.
TEST_F(CatalogueTest, SectionsComeInOrderAndDropWhenEmpty)
{
    EXPECT_EQ(names(model.catalogSections()),
              QStringList({"Recommended:summarize,web-import", "System:explain,latex", "Personal:my-tools,notes-helper"}));
    model.setFilter(SkillListFilter::available);
    EXPECT_EQ(names(model.catalogSections()), QStringList({"System:explain,latex", "Personal:my-tools"}));
    model.setFilter(SkillListFilter::installed);
    EXPECT_EQ(names(model.catalogSections()),
              QStringList({"Recommended:summarize,web-import", "Personal:notes-helper"}));
}

struct SearchCase
{
    const char *label;
    QString query;
    // In the order of the sections, then of the skills within each, since the test flattens the
    // sections into one list.
    QStringList found;
};

class CatalogueSearchTest : public CatalogueTest, public ::testing::WithParamInterface<SearchCase>
{
};

TEST_P(CatalogueSearchTest, MatchesNameTitleDescriptionAndAuthor)
{
    model.setSearchText(GetParam().query);
    QStringList found;
    for (const SkillSectionData &section : model.catalogSections())
        for (const AgentSkill &s : section.skills)
            found << s.name;
    EXPECT_EQ(found, GetParam().found);
}

// The query is trimmed and its case ignored. "web import" with a space is not in the name
// web-import, so it is found through the display name, and "hopper" occurs only in an author. A
// query of nothing but blanks filters nothing and returns all six skills.
INSTANTIATE_TEST_SUITE_P(
    Queries, CatalogueSearchTest,
    ::testing::Values(SearchCase{"blanksAround", "  Web \n", {"web-import"}},
                      SearchCase{"upperCase", "IMPORT", {"web-import"}},
                      SearchCase{"displayName", "web import", {"web-import"}},
                      SearchCase{"authorOnly", "hopper", {"notes-helper"}},
                      SearchCase{"description", "formulas", {"latex"}},
                      SearchCase{"nothing", "zzz", {}},
                      SearchCase{"onlyBlanks", "   ",
                                 {"summarize", "web-import", "explain", "latex", "my-tools", "notes-helper"}}),
    [](const auto &info) { return std::string(info.param.label); });

// An update needs a built-in skill with a version and an installed copy that is older or has no
// version. Notes-helper is installed but has no built-in counterpart, so there is nothing to
// update it from.
TEST_F(CatalogueTest, UpdatesFollowTheVersions)
{
    EXPECT_TRUE(model.hasUpdate(skill("summarize")));  // 1.10 over 1.9
    EXPECT_TRUE(model.hasUpdate(skill("web-import"))); // installed copy without version
    EXPECT_FALSE(model.hasUpdate(skill("latex")));     // not installed, no version
    EXPECT_FALSE(model.hasUpdate(skill("explain")));   // not installed
    EXPECT_FALSE(model.hasUpdate(skill("notes-helper")));
}

TEST_F(CatalogueTest, NeedsSetupListsOnlyInstalledSkillsWithAMissingProgram)
{
    // The spy must exist before the probe starts, or a quick answer could be missed. The probe
    // answers later through the event loop, which wait() runs for up to ten seconds.
    QSignalSpy probed(&model, &SkillsPageModel::setupChanged);
    model.probeSetup();
    ASSERT_TRUE(probed.wait(10000));
    EXPECT_TRUE(model.needsSetup("web-import"));
    // The filter shows what the last probe found, so it is set only after the answer has come.
    model.setFilter(SkillListFilter::needsSetup);
    EXPECT_EQ(names(model.catalogSections()), QStringList({"Recommended:web-import"}));
}

// Both probes are started before the event loop runs again, so the first can be dropped before its
// answer is delivered. One signal must come in all, and the model must not go on claiming to be
// busy because of the dropped pass.
TEST_F(CatalogueTest, ANewerProbeSupersedesAnOlderOne)
{
    QSignalSpy probed(&model, &SkillsPageModel::setupChanged);
    model.probeSetup();
    model.probeSetup();
    ASSERT_TRUE(probed.wait(10000));
    QTest::qWait(200); // the superseded pass must not answer as well
    EXPECT_EQ(probed.count(), 1);
    EXPECT_FALSE(model.isProbingSetup());
}

// Missing folders are an ordinary state, as before the first skill is installed, and must give
// empty lists and not an error.
TEST_F(SkillFolders, NoBuiltInFolderAndNoUserFolderGiveAnEmptyCatalogue)
{
    SkillsPageModel model(home.path() + "/nowhere");
    model.loadCatalog();
    EXPECT_TRUE(model.catalogSkills().empty());
    EXPECT_TRUE(model.catalogSections().empty());
    EXPECT_TRUE(model.installedNames().isEmpty());
}

TEST_F(SkillFolders, ASkillsFolderThatIsAFileListsNothingAndInstallsNothing)
{
    // Puts a file at the very path where the user's skills folder is expected.
    writeFile(userFolder(), "not a folder");
    makeSkill(builtInFolder() + "/latex", "latex", "Formulas");
    SkillsPageModel model(builtInFolder());
    model.loadCatalog();
    ASSERT_EQ(model.catalogSkills().size(), 1u);
    EXPECT_TRUE(model.installedNames().isEmpty());
    // The copy has nowhere to go, so the call must report failure, and the file in the way must
    // not be deleted or replaced to make room.
    EXPECT_FALSE(model.installSkill(model.catalogSkills().front()));
    EXPECT_EQ(readFile(userFolder()), "not a folder");
}

// The skills this program ships: a program they download is a pinned
// https file, refused unless its bytes have the pinned hash.
class ShippedSkillsTest : public SkillFolders
{
protected:
    ShippedSkillsTest() { model.loadCatalog(); }
    // Gives a copy of the first requirement that matches both names, or nothing. The requirements
    // and their list of programs are both optional, so each is tested before it is used.
    [[nodiscard]] std::optional<agent::BinRequirement> bin(const QString &skill, const QString &name) const
    {
        for (const AgentSkill &s : model.catalogSkills())
            if (s.name == skill && s.requirements && s.requirements->bins)
                for (const agent::BinRequirement &b : *s.requirements->bins)
                    if (b.name == name)
                        return b;
        return std::nullopt;
    }

    // Reads the folder of skills delivered with the program, not one made by the test, so a change
    // to those skills can fail the tests below.
    SkillsPageModel model{skills_page::builtInSkillsDirectory()};
};

TEST_F(ShippedSkillsTest, EveryDownloadIsAnHttpsFileWithItsSha256)
{
    // With an empty catalogue the loop below would pass without checking anything.
    ASSERT_FALSE(model.catalogSkills().empty());
    // A SHA-256 is 32 bytes, hence 64 hexadecimal digits; the pattern accepts lower case only.
    const QRegularExpression hex(QStringLiteral("^[0-9a-f]{64}$"));
    int downloads = 0;
    for (const AgentSkill &skill : model.catalogSkills()) {
        if (!skill.requirements || !skill.requirements->bins)
            continue;
        for (const agent::BinRequirement &b : *skill.requirements->bins) {
            // A program without an install entry is never downloaded, so it has no address or hash
            // to check.
            if (!b.install)
                continue;
            SCOPED_TRACE((skill.name + " " + b.name).toStdString());
            // The hash belongs to the file at the url, so an entry must not name a package manager
            // as another source.
            EXPECT_FALSE(b.install->brew || b.install->npm || b.install->pip);
            ASSERT_TRUE(b.install->url);
            EXPECT_TRUE(b.install->url->startsWith("https://github.com/"));
            ASSERT_TRUE(b.install->sha256);
            EXPECT_TRUE(hex.match(*b.install->sha256).hasMatch());
            ++downloads;
        }
    }
    // An exact count, so a newly added download has to be entered here as well; the two lines
    // below say which ones are meant.
    EXPECT_EQ(downloads, 2);
    ASSERT_TRUE(bin("web-import", "monolith") && bin("web-import", "monolith")->install);
    ASSERT_TRUE(bin("youtube", "yt-dlp") && bin("youtube", "yt-dlp")->install);
    // No release of a program under this name could be pinned.
    ASSERT_TRUE(bin("web-import", "pandoc"));
    EXPECT_FALSE(bin("web-import", "pandoc")->install);
}

TEST_F(ShippedSkillsTest, BytesOtherThanThePinnedOnesInstallNothing)
{
    for (const auto &[skill, name] : {std::pair{"web-import", "monolith"}, std::pair{"youtube", "yt-dlp"}}) {
        SCOPED_TRACE(name);
        // A copy, so replacing the address below does not change the model's catalogue.
        std::optional<agent::BinRequirement> requirement = bin(skill, name);
        ASSERT_TRUE(requirement && requirement->install && requirement->install->url);
        // The same file name, served from here with other bytes.
        test::ReplayServer server;
        // Only one response is queued, which fits the single request expected below.
        server.enqueue(test::ReplayServer::Response::body(200, "#!/bin/sh\necho tampered\n", "application/octet-stream"));
        // Only the address is changed. The shipped hash stays, so the download succeeds and the
        // difference in the bytes has to be what stops the installation.
        requirement->install->url = server.url("/" + QUrl(*requirement->install->url).fileName()).toString();
        ToolResolver::InstallOptions options;
        // The test server speaks plain http on the local machine, which the installer has to be
        // told to accept.
        options.allowLoopbackHttp = true;
        // On a worker, as the page installs.
        auto outcome = QtConcurrent::run(vesk::workerPool(), [r = *requirement, options]() -> QString {
            try {
                ToolResolver::install(r, options);
                return QStringLiteral("installed");
            } catch (const VeskError &error) {
                return error.userMessage();
            }
        });
        // The exception was turned into text on the worker, so both outcomes come back as a plain
        // string that can be compared here.
        outcome.waitForFinished();
        EXPECT_EQ(outcome.result(), "Download failed: Checksum mismatch.");
        // Shows that the bytes were really fetched, and that a mismatch does not lead to a second
        // attempt.
        EXPECT_EQ(server.requestCount(), 1);
        // Nothing may be left under the program's name, since a file there could later be taken
        // for an installed program.
        EXPECT_TRUE(QDir(home.path() + "/bin").isEmpty());
    }
}

// Actions on the disk.
class ActionTest : public SkillFolders
{
protected:
    // No user copy is made here, so each test starts with summarize available but not installed.
    // The catalogue is loaded last; a test that adds folders has to load it again.
    ActionTest()
    {
        makeSkill(builtInFolder() + "/summarize", "summarize", "Built-in summary", R"({"version": "2.0"})");
        // Lies in a subfolder, so an install that copied only the top level would be noticed.
        writeFile(builtInFolder() + "/summarize/templates/a.txt", "A");
        model.loadCatalog();
    }
    // Returns a copy from the catalogue as last loaded. An unknown name gives an empty skill
    // without a failure, so the checks on the action itself have to catch it.
    [[nodiscard]] AgentSkill skill(const QString &name) const
    {
        for (const AgentSkill &s : model.catalogSkills())
            if (s.name == name)
                return s;
        return {};
    }
    // Reads the file again at each call. Text that is not a JSON object gives an empty object,
    // whose values are undefined and equal neither true nor false.
    [[nodiscard]] QJsonObject manifest(const QString &folder) const
    {
        return QJsonDocument::fromJson(readFile(folder + "/skill.json")).object();
    }
    // Asks the shared manager and not the model, to show that an action on the page also reaches
    // the rest of the program.
    [[nodiscard]] bool managerHas(const QString &id) const
    {
        for (const auto &s : agent::SkillManager::shared().allInstalledSkills())
            if (s.id == id)
                return true;
        return false;
    }

    SkillsPageModel model{builtInFolder()};
};

TEST_F(ActionTest, InstallCopiesTheFolderAndReloadsTheManager)
{
    ASSERT_TRUE(model.installSkill(skill("summarize")));
    EXPECT_EQ(readFile(userFolder() + "/summarize/templates/a.txt"), "A");
    EXPECT_TRUE(model.isInstalled("summarize"));
    EXPECT_TRUE(managerHas("summarize"));
    // No hidden leftovers of the copy.
    EXPECT_EQ(QDir(userFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({"summarize"}));
}

// The installed folder is replaced, not merged: the user's extra file goes, and so does the
// "enabled": false in the old manifest. The new manifest has no such key, so the skill is on again
// after the update.
TEST_F(ActionTest, UpdateReplacesTheInstalledCopyWhole)
{
    makeSkill(userFolder() + "/summarize", "summarize", "Old", R"({"version": "1.0", "enabled": false})");
    writeFile(userFolder() + "/summarize/mine.txt", "mine");
    model.loadCatalog();
    ASSERT_TRUE(model.hasUpdate(skill("summarize")));
    ASSERT_TRUE(model.installSkill(skill("summarize")));
    EXPECT_FALSE(QFile::exists(userFolder() + "/summarize/mine.txt"));
    EXPECT_EQ(manifest(userFolder() + "/summarize").value("version").toString(), "2.0");
    EXPECT_FALSE(model.hasUpdate(skill("summarize")));
    EXPECT_FALSE(model.isDisabled("summarize"));
}

TEST_F(ActionTest, AFailedUpdateCopyLeavesTheInstalledCopyAsItWas)
{
    // Version 1.0 is older than the built-in 2.0, so the call below is an update over an existing
    // copy, not a first installation.
    makeSkill(userFolder() + "/summarize", "summarize", "Old", R"({"version": "1.0"})");
    const QByteArray before = readFile(userFolder() + "/summarize/SKILL.md");
    // A dangling link in the built-in folder makes the copy fail midway.
    ASSERT_TRUE(QFile::link(builtInFolder() + "/gone", builtInFolder() + "/summarize/zz-broken"));
    model.loadCatalog();
    EXPECT_FALSE(model.installSkill(skill("summarize")));
    EXPECT_EQ(readFile(userFolder() + "/summarize/SKILL.md"), before);
    // Hidden entries are listed too, so a half-finished copy left beside the installed one would
    // show up here.
    EXPECT_EQ(QDir(userFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({"summarize"}));
}

TEST_F(ActionTest, ToggleWritesEnabledAndKeepsOtherKeysSorted)
{
    ASSERT_TRUE(model.installSkill(skill("summarize")));
    const QString folder = userFolder() + "/summarize";
    // The keys are written out of order and include one the program does not know and a nested
    // object, to show that toggling changes one key and keeps the others.
    writeFile(folder + "/skill.json", R"({"zeta": 1, "version": "2.0", "alpha": {"b": 1, "a": 2}})");
    model.loadCatalog();
    ASSERT_TRUE(model.toggleSkillEnabled(skill("summarize")));
    // Comparing with a JSON value and not with toBool() matters: a missing key would also read as
    // false.
    EXPECT_EQ(manifest(folder).value("enabled"), QJsonValue(false));
    EXPECT_EQ(manifest(folder).value("zeta"), QJsonValue(1));
    const QByteArray text = readFile(folder + "/skill.json");
    EXPECT_LT(text.indexOf("\"alpha\""), text.indexOf("\"enabled\""));
    EXPECT_LT(text.indexOf("\"enabled\""), text.indexOf("\"version\""));
    EXPECT_LT(text.indexOf("\"version\""), text.indexOf("\"zeta\""));
    EXPECT_TRUE(model.isDisabled("summarize"));
    // The manager has to drop a disabled skill from its lookup at once, without a separate reload
    // by the test.
    EXPECT_FALSE(agent::SkillManager::shared().skill("summarize").has_value());
    // Switching on writes true and does not remove the key, so the manifest records the choice
    // either way.
    ASSERT_TRUE(model.toggleSkillEnabled(skill("summarize")));
    EXPECT_EQ(manifest(folder).value("enabled"), QJsonValue(true));
    EXPECT_FALSE(model.isDisabled("summarize"));
}

struct ManifestCase
{
    const char *label;
    QByteArray before; // empty: no file
    std::optional<bool> after; // none: untouched
};

class ToggleManifestTest : public ActionTest, public ::testing::WithParamInterface<ManifestCase>
{
};

// The new value is the opposite of what the skill counts as now. Without a manifest, or with the
// text "no" in place of a boolean, it counts as enabled, so the toggle writes false; only a real
// false becomes true. A manifest that is no JSON object is refused, since writing a key would
// destroy what the user has there.
TEST_P(ToggleManifestTest, FlipsWhatIsThereAndLeavesNonObjectsAlone)
{
    const QString folder = userFolder() + "/mine";
    makeSkill(folder, "mine", "Mine");
    if (!GetParam().before.isEmpty())
        writeFile(folder + "/skill.json", GetParam().before);
    model.loadCatalog();
    const bool switched = model.toggleSkillEnabled(skill("mine"));
    if (GetParam().after) {
        EXPECT_TRUE(switched);
        EXPECT_EQ(manifest(folder).value("enabled"), QJsonValue(*GetParam().after));
    } else {
        EXPECT_FALSE(switched);
        // The bytes are compared, not the parsed value, because these contents do not parse to an
        // object.
        EXPECT_EQ(readFile(folder + "/skill.json"), GetParam().before);
    }
}

INSTANTIATE_TEST_SUITE_P(Manifests, ToggleManifestTest,
                         ::testing::Values(ManifestCase{"noFile", {}, false},
                                           ManifestCase{"stringNo", R"({"enabled": "no"})", false},
                                           ManifestCase{"disabled", R"({"enabled": false})", true},
                                           ManifestCase{"array", "[1, 2]", std::nullopt},
                                           ManifestCase{"notJson", "enabled: false", std::nullopt}),
                         [](const auto &info) { return std::string(info.param.label); });

TEST_F(ActionTest, APersonalSkillIsActedOnInItsOwnFolder)
{
    // "tools" holds my-tools; the folder named "my-tools" holds another skill.
    makeSkill(userFolder() + "/tools", "my-tools", "Tools");
    makeSkill(userFolder() + "/my-tools", "other", "Other");
    model.loadCatalog();
    // The folder comes from where the skill was found, not from its name. Going by the name would
    // lead to "my-tools", and the toggle and the removal below would hit the other skill.
    ASSERT_EQ(model.skillFolder(skill("my-tools")), userFolder() + "/tools");
    ASSERT_TRUE(model.toggleSkillEnabled(skill("my-tools")));
    EXPECT_TRUE(QFile::exists(userFolder() + "/tools/skill.json"));
    EXPECT_FALSE(QFile::exists(userFolder() + "/my-tools/skill.json"));
    ASSERT_TRUE(model.removeSkill(skill("my-tools")));
    EXPECT_FALSE(QFile::exists(userFolder() + "/tools"));
    EXPECT_TRUE(QFile::exists(userFolder() + "/my-tools/SKILL.md"));
}

TEST_F(ActionTest, RemoveMovesTheFolderToTheTrashAndClosesAPersonalSkill)
{
    // The data folder of a real home exists; the trash goes inside it.
    QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    makeSkill(userFolder() + "/mine", "mine", "Mine");
    model.loadCatalog();
    // Opens the skill's page first, so the checks at the end can show that the removal closes it.
    model.selectSkill(skill("mine"));
    ASSERT_TRUE(model.removeSkill(skill("mine")));
    EXPECT_FALSE(QFile::exists(userFolder() + "/mine"));
    // On Linux desktops the user's trash keeps removed items in the "files" folder below this
    // path.
    const QString trash = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Trash/files";
    EXPECT_TRUE(QFile::exists(trash + "/mine/SKILL.md"));
    // A personal skill exists nowhere else, so after its removal the catalogue has no entry that
    // the page could show.
    EXPECT_FALSE(model.selectedSkillName().has_value());
    EXPECT_FALSE(model.selectedSkill().has_value());
}

// Only the user's copy goes. The built-in skill stays in the catalogue, so the open page still has
// something to show and can offer to install it again.
TEST_F(ActionTest, RemovingABuiltInCopyKeepsItsPageOpen)
{
    ASSERT_TRUE(model.installSkill(skill("summarize")));
    model.selectSkill(skill("summarize"));
    ASSERT_TRUE(model.removeSkill(skill("summarize")));
    EXPECT_FALSE(model.isInstalled("summarize"));
    ASSERT_TRUE(model.selectedSkill().has_value());
    EXPECT_EQ(model.selectedSkill()->name, "summarize");
}

TEST_F(ActionTest, ARefusedTrashRemovesNothingAndSaysSo)
{
    makeSkill(userFolder() + "/mine", "mine", "Mine");
    model.loadCatalog();
    // The step that moves a folder is a replaceable function, so a refusal by the system can be
    // played without breaking a real trash.
    model.moveToTrash = [](const QString &) { return false; };
    QSignalSpy alerts(&model, &SkillsPageModel::alertRequested);
    EXPECT_FALSE(model.removeSkill(skill("mine")));
    // A refused trash must not be followed by a permanent deletion.
    EXPECT_TRUE(QFile::exists(userFolder() + "/mine/SKILL.md"));
    ASSERT_EQ(alerts.count(), 1);
    EXPECT_EQ(alerts.at(0).at(0).toString(), "Could not move the skill folder to the trash.");
}

TEST_F(ActionTest, NamesThatAreNotOneComponentAndLooseFilesAreLeftAlone)
{
    AgentSkill bad;
    // Joined to the user folder, this name would lead one level up, into the data folder. The base
    // folder below is a valid one, so the name alone has to cause the refusal.
    bad.name = "../escape";
    bad.baseDir = builtInFolder() + "/summarize";
    EXPECT_FALSE(model.installSkill(bad));
    EXPECT_FALSE(QFile::exists(home.dataFolder() + "/escape"));
    // A loose file in the user folder has that folder as its base.
    writeFile(userFolder() + "/loose.md", "---\nname: loose\ndescription: Loose\n---\nBody\n");
    model.loadCatalog();
    AgentSkill loose;
    for (const AgentSkill &s : model.catalogSkills())
        if (s.name == "loose")
            loose = s;
    // Makes sure that the loose file was listed at all; otherwise the refusals below would be
    // tested on an empty skill.
    ASSERT_EQ(loose.name, "loose");
    // Without a folder of its own the skill has nothing that may be removed. If its base were
    // returned here, removing it would send the whole user folder to the trash.
    EXPECT_FALSE(model.skillFolder(loose).has_value());
    EXPECT_FALSE(model.removeSkill(loose));
    EXPECT_TRUE(QFile::exists(userFolder() + "/loose.md"));
}

TEST_F(ActionTest, PreparingTheFolderCreatesIt)
{
    // The fixture writes only to the built-in folder, so the user folder must still be absent
    // here; otherwise the test would not show who created it.
    ASSERT_FALSE(QFile::exists(userFolder()));
    EXPECT_EQ(model.prepareSkillsFolder(), userFolder());
    EXPECT_TRUE(QFileInfo(userFolder()).isDir());
}

} // namespace vesk::skills_page_test
