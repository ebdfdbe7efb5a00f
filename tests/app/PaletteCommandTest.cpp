// The palette's catalogue, where each command is offered, and how a query
// ranks them; the settings tabs the palette names.
#include "ui/PaletteCommand.h"
#include "ui/SettingsTab.h"
#include "support/Golden.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace vesk {
namespace palette_command_test {

// Reduces commands to their ids in the order given, so comparing two results checks membership and
// order together, and a mismatch prints readable ids.
QStringList idsOf(const QList<PaletteCommand> &commands)
{
    QStringList out;
    for (const PaletteCommand &c : commands)
        out << c.id;
    return out;
}

// Takes catalogue rows counted from 1, hence the minus one: row 15 reads index 14, which is
// file.open. Inserting or moving a catalogue entry shifts the rows after it, so the lists passed
// in here have to be renumbered with it.
QStringList catalogueIds(std::initializer_list<int> rows)
{
    QStringList out;
    const QList<PaletteCommand> &all = PaletteCommand::allCommands();
    for (int row : rows)
        out << all.at(row - 1).id;
    return out;
}

TEST(PaletteCatalogue, HoldsTheThirtySevenCommandsInGroupOrder)
{
    const QList<PaletteCommand> &all = PaletteCommand::allCommands();
    QStringList rows;
    // One line per command, id and title split by a tab, so the golden file pins order and wording
    // for the whole catalogue. The index checks below then name the entries that other tests reach
    // by position.
    for (const PaletteCommand &command : all)
        rows << command.id + u'\t' + command.title;
    test::expectGolden(QStringLiteral("app/golden/palette-commands.tsv"), test::lines(rows));
    // Fatal, unlike the EXPECT checks: QList::at needs a valid index, so a catalogue that came out
    // too short has to stop the test before the lookups.
    ASSERT_GE(all.size(), 29);
    EXPECT_EQ(all.front().id, QStringLiteral("nav.library"));
    EXPECT_EQ(all.at(14).id, QStringLiteral("file.open"));
    EXPECT_EQ(all.at(25).id, QStringLiteral("settings.open"));
    EXPECT_EQ(idsOf(PaletteCommand::settingsTabCommands()),
              (QStringList{"settings.general", "settings.library", "settings.ai", "settings.agent", "settings.audio",
                           "settings.extensions", "settings.webSearch"}));
    EXPECT_EQ(all.at(28).title, QStringLiteral("Settings: AI"));
    EXPECT_EQ(all.at(28).icon, QStringLiteral("sparkles.2"));
    EXPECT_EQ(all.back().id, QStringLiteral("theme.system"));
    // Three full stops, never the ellipsis character.
    for (const PaletteCommand &c : all)
        EXPECT_FALSE(c.title.contains(QChar(0x2026))) << qPrintable(c.title);
    EXPECT_EQ(all.at(15).title, QStringLiteral("Close Tab"));
    // The action is a variant. std::get throws if the command holds another alternative, so these
    // lines check the kind of action as well as its value.
    EXPECT_EQ(std::get<AppCommand>(all.at(15).action), AppCommand::closeTab);
    EXPECT_EQ(std::get<DocumentAction>(all.at(6).action), DocumentAction::togglePresentationMode);
    EXPECT_EQ(std::get<AppearanceModeChoice>(all.at(35).action).mode, QStringLiteral("dark"));
}

TEST(PaletteCatalogue, ShortcutsAreShownInThisDesktopsWords)
{
    const QList<PaletteCommand> &all = PaletteCommand::allCommands();
    EXPECT_EQ(all.at(0).shortcut, QStringLiteral("Ctrl+Shift+L"));
    EXPECT_EQ(all.at(2).shortcut, QStringLiteral("Ctrl+Shift+Tab"));
    EXPECT_EQ(all.at(3).shortcut, QStringLiteral("Ctrl+Alt+S"));
    EXPECT_EQ(all.at(6).shortcut, QStringLiteral("Ctrl+Shift+Return"));
    // A command without a shortcut carries an empty string, not a placeholder text.
    EXPECT_TRUE(all.at(10).shortcut.isEmpty());
    // These code points are the key symbols used on macOS. Shortcuts here are spelled out in
    // words, as in Ctrl+Shift+L, so a symbol in any entry is a failure, reported with the
    // command's id.
    for (const PaletteCommand &c : all)
        for (const QChar glyph : {QChar(0x2318), QChar(0x2325), QChar(0x21E7), QChar(0x2303), QChar(0x23CE)})
            EXPECT_FALSE(c.shortcut.contains(glyph)) << qPrintable(c.id);
}

struct AvailabilityCase
{
    const char *name;
    PaletteFront front;
    // The exact number of commands offered for this front. Adding a command to the catalogue
    // changes it for the fronts where that command is offered.
    int count;
};

class PaletteAvailability : public testing::TestWithParam<AvailabilityCase>
{
};

TEST_P(PaletteAvailability, OffersTheCommandsOfWhatIsInFront)
{
    // The front is first turned into a set of context bits, and the catalogue is then filtered by
    // that set. The count catches a command gained or lost, and the id checks below show which
    // group went wrong.
    const QList<PaletteCommand> offered = availablePaletteCommands(currentCommandContext(GetParam().front));
    EXPECT_EQ(offered.size(), GetParam().count);
    const QStringList ids = idsOf(offered);
    const bool pdf = GetParam().front == PaletteFront::pdf;
    // The four fronts that show a document. The library and noDelegate are left out, so closing a
    // tab and zooming must be missing there, while theme.dark is expected for each front.
    const bool document = pdf || GetParam().front == PaletteFront::html ||
                          GetParam().front == PaletteFront::markdown || GetParam().front == PaletteFront::media;
    EXPECT_EQ(ids.contains(QStringLiteral("view.presentationMode")), pdf);
    EXPECT_EQ(ids.contains(QStringLiteral("file.print")), pdf);
    EXPECT_EQ(ids.contains(QStringLiteral("file.closeTab")), document);
    EXPECT_EQ(ids.contains(QStringLiteral("view.zoomIn")), document);
    EXPECT_TRUE(ids.contains(QStringLiteral("theme.dark")));
}

// The lambda turns each case's name into the test's suffix, so names must be unique and limited to
// letters, digits and underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Fronts, PaletteAvailability,
                         testing::Values(AvailabilityCase{"library", PaletteFront::library, 20},
                                         AvailabilityCase{"pdf", PaletteFront::pdf, 37},
                                         AvailabilityCase{"html", PaletteFront::html, 29},
                                         AvailabilityCase{"markdown", PaletteFront::markdown, 29},
                                         AvailabilityCase{"media", PaletteFront::media, 29},
                                         AvailabilityCase{"noDelegate", PaletteFront::noDelegate, 20}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(PaletteAvailability, TheLibraryListsItsRowsInCatalogueOrder)
{
    // Filtering must not reorder. Row 16, file.closeTab, is absent because the library has no
    // document in front, while row 15, file.open, stays.
    EXPECT_EQ(idsOf(availablePaletteCommands(currentCommandContext(PaletteFront::library))),
              catalogueIds({1, 2, 3, 15, 19, 20, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37}));
    EXPECT_EQ(idsOf(availablePaletteCommands(currentCommandContext(PaletteFront::pdf))),
              idsOf(PaletteCommand::allCommands()));
}

struct RankingCase
{
    const char *name;
    PaletteFront front;
    const char *query;
    QStringList ids;
};

class PaletteRanking : public testing::TestWithParam<RankingCase>
{
};

// Runs the same two steps as the palette: filter by front, then rank by query. The id lists are
// compared whole, so a wrong order among equal scores fails too.
TEST_P(PaletteRanking, RanksByPrefixInitialsContainsCategoryThenSubsequence)
{
    const RankingCase &c = GetParam();
    const QList<PaletteCommand> offered = availablePaletteCommands(currentCommandContext(c.front));
    EXPECT_EQ(idsOf(filterPaletteCommands(offered, QString::fromUtf8(c.query))), c.ids);
}

INSTANTIATE_TEST_SUITE_P(
    Queries, PaletteRanking,
    testing::Values(
        RankingCase{"zoomPdf", PaletteFront::pdf, "zoom", {"view.zoomIn", "view.zoomOut", "view.zoomToFit"}},
        RankingCase{"zoomLibrary", PaletteFront::library, "zoom", {}},
        RankingCase{"spacesAndTabsAround", PaletteFront::pdf, " \tZoom  ", {"view.zoomIn", "view.zoomOut", "view.zoomToFit"}},
        RankingCase{"twoWordPrefix", PaletteFront::pdf, "zoom in", {"view.zoomIn"}},
        RankingCase{"initials", PaletteFront::pdf, "ztf", {"view.zoomToFit"}},
        RankingCase{"settingsPrefixThenContains",
                    PaletteFront::library,
                    "sett",
                    {"settings.general", "settings.library", "settings.ai", "settings.agent", "settings.audio",
                     "settings.extensions", "settings.webSearch", "settings.open"}},
        RankingCase{"category", PaletteFront::library, "theme", {"theme.light", "theme.dark", "theme.system"}},
        RankingCase{"initialsContainsSubsequence",
                    PaletteFront::library,
                    "nt",
                    {"nav.nextTab", "settings.agent", "settings.open", "settings.extensions"}},
        RankingCase{"nothing", PaletteFront::pdf, "qqq", {}},
        RankingCase{"regexCharacters", PaletteFront::pdf, "(.*)[a-z]+$", {}},
        RankingCase{"dotsMatchLiterally", PaletteFront::library, "open.", {"file.open"}},
        RankingCase{"lineBreakIsNotTrimmed", PaletteFront::pdf, "zoom\n", {}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(PaletteRanking, EmptyQueryKeepsEveryOfferedCommandInOrder)
{
    const QList<PaletteCommand> offered = availablePaletteCommands(currentCommandContext(PaletteFront::html));
    EXPECT_EQ(filterPaletteCommands(offered, QString()), offered);
    // A query of blanks is trimmed to nothing and must behave as an empty one, not as a search for
    // spaces.
    EXPECT_EQ(filterPaletteCommands(offered, QStringLiteral("  \t ")), offered);
}

TEST(PaletteRanking, ScoresEachRule)
{
    const QList<PaletteCommand> &all = PaletteCommand::allCommands();
    const PaletteCommand &zoomToFit = all.at(9);
    // Matching ignores case, and the highest rule that applies gives the score: "ZOOM" is also
    // contained in the title, yet it scores as a prefix.
    EXPECT_EQ(paletteMatchScore(zoomToFit, QStringLiteral("ZOOM")), 100);
    // The start of the initials is enough: "zt" matches the initials "ztf".
    EXPECT_EQ(paletteMatchScore(zoomToFit, QStringLiteral("zt")), 90);
    EXPECT_EQ(paletteMatchScore(zoomToFit, QStringLiteral("to fit")), 70);
    // This text is not in the title. It matches the category instead, which ranks below any title
    // text but above a subsequence.
    EXPECT_EQ(paletteMatchScore(zoomToFit, QStringLiteral("vie")), 50);
    EXPECT_EQ(paletteMatchScore(zoomToFit, QStringLiteral("zmft")), 30);
    // Both words occur in the title but in the other order. After "fit" no z is left to find, so
    // not even the subsequence rule applies.
    EXPECT_EQ(paletteMatchScore(zoomToFit, QStringLiteral("fitzoom")), 0);
    EXPECT_TRUE(isSubsequence(QString(), QStringLiteral("anything")));
    // Each character of the text can be used once, so a second "a" finds nothing.
    EXPECT_FALSE(isSubsequence(QStringLiteral("aa"), QStringLiteral("a")));
}

TEST(PaletteRanking, AVeryLongQueryMatchesNothingAndReturns)
{
    const QString query(10000, u'z');
    EXPECT_TRUE(filterPaletteCommands(PaletteCommand::allCommands(), query).isEmpty());
    QString mixed;
    // 2500 rounds of four characters give 10000 again, this time full of pattern characters, which
    // must be treated as plain text.
    for (int i = 0; i < 2500; ++i)
        mixed += QStringLiteral("z.*(");
    EXPECT_TRUE(filterPaletteCommands(PaletteCommand::allCommands(), mixed).isEmpty());
}

TEST(PaletteTypes, CategoriesTakeOnlyTheirDisplayNames)
{
    EXPECT_EQ(fromRawValue<CommandCategory>(QStringLiteral("Navigation")), CommandCategory::navigation);
    // Lookup is case sensitive and gives an empty optional for an unknown name, which is what
    // EXPECT_FALSE tests.
    EXPECT_FALSE(fromRawValue<CommandCategory>(QStringLiteral("navigation")));
    EXPECT_EQ(toRawValue(CommandCategory::theme), QStringLiteral("Theme"));
    QStringList categories;
    for (CommandCategory category : allCases<CommandCategory>()) {
        categories << toRawValue(category);
        EXPECT_EQ(fromRawValue<CommandCategory>(toRawValue(category)), category);
    }
    test::expectGolden(QStringLiteral("app/golden/command-categories.txt"), test::lines(categories));
}

TEST(PaletteTypes, ContextsCombineAsBits)
{
    // 60 is 4 + 8 + 16 + 32, one bit for each kind of document. The global and library bits, 1 and
    // 2, lie outside it.
    EXPECT_EQ(CommandContext::anyDocument().rawValue, 60);
    EXPECT_EQ((CommandContext::global() | CommandContext::library()).rawValue, 3);
    // A document in front also carries the global bit: 32 + 1 for media, and 16 + 1 for markdown
    // below.
    EXPECT_EQ(currentCommandContext(PaletteFront::media).rawValue, 33);
    EXPECT_EQ(currentCommandContext(PaletteFront::markdown).rawValue, 17);
    EXPECT_TRUE((CommandContext::pdf() & CommandContext::html()).isEmpty());
    EXPECT_EQ(CommandContext::anyDocument().subtracting(CommandContext::pdf()).rawValue, 56);
    // Subtracting would not notice a stray pdf bit outside the 60, but exclusive or would: 4 ^ 60
    // is 56 only when pdf is exactly 4.
    EXPECT_EQ((CommandContext::pdf() ^ CommandContext::anyDocument()).rawValue, 56);
}

TEST(SettingsTabs, RawValuesLabelsAndVisibleOrder)
{
    const QList<SettingsTab> tabs = allCases<SettingsTab>();
    ASSERT_EQ(tabs.size(), 11);
    // Round trip for each tab, so two tabs sharing a raw value would fail here.
    for (SettingsTab tab : tabs)
        EXPECT_EQ(fromRawValue<SettingsTab>(toRawValue(tab)), tab);
    // The raw value is an identifier matched with its exact case, and is separate from the label
    // shown to the user, which has a space.
    EXPECT_EQ(toRawValue(SettingsTab::webSearch), QStringLiteral("webSearch"));
    EXPECT_FALSE(fromRawValue<SettingsTab>(QStringLiteral("WebSearch")));
    EXPECT_EQ(settingsTabLabel(SettingsTab::webSearch), QStringLiteral("Web Search"));
    const QList<SettingsTab> visible = computeVisibleSettingsTabs();
    EXPECT_EQ(visible.first(), SettingsTab::general);
    EXPECT_EQ(visible.last(), SettingsTab::webSearch);
    EXPECT_EQ(visible.at(5), SettingsTab::skills);
}

} // namespace palette_command_test
} // namespace vesk
