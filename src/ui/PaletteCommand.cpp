/*
 * Defines the command palette's entries and the search over them. The group functions build the
 * entries, and allCommands joins them once into a shared list. availablePaletteCommands narrows
 * that list to a context, such as one from currentCommandContext, and filterPaletteCommands ranks
 * a given list against the typed query. An entry carries its action as data; nothing here runs it.
 */
#include "ui/PaletteCommand.h"

#include <algorithm>

namespace vesk {

namespace {

// Indexed by the numeric value of CommandCategory, so the names must stay in the enum's order.
// They also take part in the search, through the category match in paletteMatchScore.
constexpr const char *kCategoryNames[] = {"Navigation", "View", "File", "Settings", "Search", "Theme"};

PaletteCommand command(const char *id, const char *title, CommandCategory category, const char *icon,
                       const char *shortcut, CommandContext context, PaletteAction action)
{
    return PaletteCommand{QString::fromUtf8(id), QString::fromUtf8(title), category, QString::fromUtf8(icon),
                          QString::fromUtf8(shortcut), context, std::move(action)};
}

// Spaces and tabs only: a line break stays part of the query.
QString trimSpacesAndTabs(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (begin < end && blank(text.at(begin)))
        ++begin;
    while (end > begin && blank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

// Collects the first character of each word, where only a space separates words: "zoom to fit"
// gives "ztf". Repeated spaces add nothing, and punctuation that starts a word counts as its
// initial.
QString initialsOf(const QString &lowerTitle)
{
    QString out;
    bool atStart = true;
    for (const QChar c : lowerTitle) {
        if (c == u' ') {
            atStart = true;
            continue;
        }
        if (atStart)
            out.append(c);
        atStart = false;
    }
    return out;
}

} // namespace

// The index isn't checked, so a new category needs its name in the table first.
QString toRawValue(CommandCategory category) { return QString::fromLatin1(kCategoryNames[int(category)]); }

// The comparison is exact and case-sensitive: "View" is found at index 1, "view" isn't found. The
// index is cast straight back to the enum, the reverse of toRawValue.
template<> std::optional<CommandCategory> fromRawValue<CommandCategory>(const QString &raw)
{
    for (int i = 0; i < int(std::size(kCategoryNames)); ++i)
        if (raw == QLatin1String(kCategoryNames[i]))
            return CommandCategory(i);
    return std::nullopt;
}

template<> QList<CommandCategory> allCases<CommandCategory>()
{
    return {CommandCategory::navigation, CommandCategory::view,   CommandCategory::file,
            CommandCategory::settings,   CommandCategory::search, CommandCategory::theme};
}

// Global is part of each result, so global commands stay on offer whatever is in front. With a PDF
// in front the result is global plus pdf, which adds the PDF commands to them.
CommandContext currentCommandContext(PaletteFront front)
{
    switch (front) {
    case PaletteFront::noDelegate:
        return CommandContext::global();
    case PaletteFront::library:
        return CommandContext::global() | CommandContext::library();
    case PaletteFront::pdf:
        return CommandContext::global() | CommandContext::pdf();
    case PaletteFront::html:
        return CommandContext::global() | CommandContext::html();
    case PaletteFront::markdown:
        return CommandContext::global() | CommandContext::markdown();
    case PaletteFront::media:
        return CommandContext::global() | CommandContext::media();
    }
    // Reached only if front holds a value outside the cases above; the global commands then
    // remain.
    return CommandContext::global();
}

QList<PaletteCommand> PaletteCommand::navigationCommands()
{
    const CommandContext g = CommandContext::global();
    using C = CommandCategory;
    return {
        command("nav.library", "Show Library", C::navigation, "books.vertical", "Ctrl+Shift+L", g, AppCommand::showLibrary),
        command("nav.nextTab", "Next Tab", C::navigation, "chevron.right", "Ctrl+Tab", g, AppCommand::nextTab),
        command("nav.previousTab", "Previous Tab", C::navigation, "chevron.left", "Ctrl+Shift+Tab", g,
                AppCommand::previousTab),
    };
}

// These entries carry DocumentAction values, unlike the navigation and file groups, which carry
// AppCommand values. Page display modes and presentation mode are limited to PDF; the rest apply
// to any document.
QList<PaletteCommand> PaletteCommand::viewCommands()
{
    const CommandContext any = CommandContext::anyDocument();
    const CommandContext pdf = CommandContext::pdf();
    using C = CommandCategory;
    using A = DocumentAction;
    return {
        command("view.toggleSidebar", "Toggle Sidebar", C::view, "sidebar.left", "Ctrl+Alt+S", any, A::toggleSidebar),
        command("view.toggleInspector", "Toggle Inspector", C::view, "sidebar.right", "Ctrl+Alt+I", any,
                A::toggleInspector),
        command("view.zenMode", "Zen Mode", C::view, "eye", "Ctrl+Shift+.", any, A::toggleZenMode),
        command("view.presentationMode", "Presentation Mode", C::view, "play.rectangle", "Ctrl+Shift+Return", pdf,
                A::togglePresentationMode),
        command("view.zoomIn", "Zoom In", C::view, "plus.magnifyingglass", "Ctrl+=", any, A::zoomIn),
        command("view.zoomOut", "Zoom Out", C::view, "minus.magnifyingglass", "Ctrl+-", any, A::zoomOut),
        command("view.zoomToFit", "Zoom to Fit", C::view, "arrow.up.left.and.arrow.down.right", "Ctrl+0", any,
                A::zoomToFit),
        command("view.displaySingle", "Single Page", C::view, "doc", "", pdf, A::displaySingle),
        command("view.displaySingleContinuous", "Single Page Continuous", C::view, "doc.text", "", pdf,
                A::displaySingleContinuous),
        command("view.displayTwoUp", "Two Pages", C::view, "book.closed", "", pdf, A::displayTwoUp),
        command("view.displayTwoUpContinuous", "Two Pages Continuous", C::view, "book", "", pdf,
                A::displayTwoUpContinuous),
    };
}

// Opening, importing and backup are global, since they need no open document. Closing and saving
// ask for a document of any kind, and exporting or printing its pages for a PDF. Image export uses
// the AppCommand here, not the DocumentAction of similar name.
QList<PaletteCommand> PaletteCommand::fileCommands()
{
    const CommandContext g = CommandContext::global();
    const CommandContext any = CommandContext::anyDocument();
    const CommandContext pdf = CommandContext::pdf();
    using C = CommandCategory;
    using A = AppCommand;
    return {
        command("file.open", "Open...", C::file, "folder", "Ctrl+O", g, A::openDocument),
        command("file.closeTab", "Close Tab", C::file, "xmark", "Ctrl+W", any, A::closeTab),
        command("file.save", "Save", C::file, "square.and.arrow.down", "Ctrl+S", any, A::saveDocument),
        command("file.saveAs", "Save As...", C::file, "square.and.arrow.down.on.square", "Ctrl+Shift+S", any,
                A::saveDocumentAs),
        command("file.importZotero", "Import from Zotero...", C::file, "tray.and.arrow.down", "", g,
                A::importFromZotero),
        command("file.importFolder", "Import Folder...", C::file, "folder.badge.plus", "", g, A::importFolder),
        command("file.exportImages", "Export as Images...", C::file, "photo", "Ctrl+Shift+E", pdf, A::exportAsImages),
        command("file.exportText", "Export as Plain Text...", C::file, "doc.plaintext", "", pdf, A::exportAsText),
        command("file.print", "Print...", C::file, "printer", "Ctrl+P", pdf, A::printDocument),
        command("file.exportBackup", "Export Library Backup...", C::file, "archivebox", "", g,
                A::exportLibraryBackup),
        command("file.restoreBackup", "Restore from Backup...", C::file, "arrow.down.doc", "", g,
                A::restoreLibraryBackup),
    };
}

// Derives each entry from its tab, so id, title and icon follow the tab's own definitions: the raw
// value "ai" gives the id "settings.ai". The tabs are listed by hand, and one left out of the list
// gets no palette entry.
QList<PaletteCommand> PaletteCommand::settingsTabCommands()
{
    QList<PaletteCommand> out;
    for (SettingsTab tab : {SettingsTab::general, SettingsTab::library, SettingsTab::ai, SettingsTab::agent,
                            SettingsTab::audio, SettingsTab::extensions, SettingsTab::webSearch})
        out << PaletteCommand{QStringLiteral("settings.") + toRawValue(tab),
                              QStringLiteral("Settings: ") + settingsTabLabel(tab),
                              CommandCategory::settings,
                              settingsTabIcon(tab),
                              QString(),
                              CommandContext::global(),
                              SettingsTabChoice{tab}};
    return out;
}

// Puts the general entry ahead of the single tabs; this order survives in allCommands.
QList<PaletteCommand> PaletteCommand::settingsCommands()
{
    QList<PaletteCommand> out{command("settings.open", "Open Settings", CommandCategory::settings, "gearshape",
                                      "Ctrl+,", CommandContext::global(), AppCommand::showSettingsWindow)};
    out << settingsTabCommands();
    return out;
}

QList<PaletteCommand> PaletteCommand::searchCommands()
{
    return {command("search.rebuildIndex", "Rebuild Search Index", CommandCategory::search,
                    "arrow.triangle.2.circlepath", "", CommandContext::global(), RebuildSearchIndex{})};
}

QList<PaletteCommand> PaletteCommand::themeCommands()
{
    const CommandContext g = CommandContext::global();
    using C = CommandCategory;
    return {
        command("theme.light", "Switch to Light Mode", C::theme, "sun.max", "", g,
                AppearanceModeChoice{QStringLiteral("light")}),
        command("theme.dark", "Switch to Dark Mode", C::theme, "moon", "", g,
                AppearanceModeChoice{QStringLiteral("dark")}),
        command("theme.system", "Switch to System Mode", C::theme, "circle.lefthalf.filled", "", g,
                AppearanceModeChoice{QStringLiteral("system")}),
    };
}

const QList<PaletteCommand> &PaletteCommand::allCommands()
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid. Initialisation of a local static is thread-safe. The order of the groups is
    // what the user sees with an empty query, and it breaks ties between equal scores.
    static const QList<PaletteCommand> all = [] {
        QList<PaletteCommand> out;
        out << navigationCommands() << viewCommands() << fileCommands() << settingsCommands() << searchCommands()
            << themeCommands();
        return out;
    }();
    return all;
}

// Keeps a command when its context shares something with the given one; it needn't match
// completely. The order of allCommands is preserved.
QList<PaletteCommand> availablePaletteCommands(CommandContext context)
{
    QList<PaletteCommand> out;
    for (const PaletteCommand &c : PaletteCommand::allCommands())
        if (c.context.intersects(context))
            out << c;
    return out;
}

// Checks that the query's characters occur in the title in the same order, with gaps allowed:
// "zmt" fits "zoom to fit" at positions 0, 3 and 5. Case matters, so the caller lowers both texts
// first. An empty query always fits.
bool isSubsequence(const QString &query, const QString &title)
{
    qsizetype at = 0;
    for (const QChar c : query) {
        const qsizetype found = title.indexOf(c, at);
        if (found < 0)
            return false;
        // Searching on from the next position makes a repeated letter need its own occurrence:
        // "nn" doesn't fit "zen mode".
        at = found + 1;
    }
    return true;
}

// Tests run from the strongest match to the weakest and the first hit decides, so their order
// matters. For "Zoom In", "zo" scores 100 as a prefix, "zi" 90 by initials, "in" 70 as a part of
// the title, "view" 50 by category and "zmn" 30 as scattered letters. Zero means no match.
int paletteMatchScore(const PaletteCommand &command, const QString &query)
{
    const QString q = trimSpacesAndTabs(query).toLower();
    const QString title = command.title.toLower();
    if (title.startsWith(q))
        return 100;
    if (initialsOf(title).startsWith(q))
        return 90;
    if (title.contains(q))
        return 70;
    if (toRawValue(command.category).toLower().contains(q))
        return 50;
    if (isSubsequence(q, title))
        return 30;
    return 0;
}

QList<PaletteCommand> filterPaletteCommands(const QList<PaletteCommand> &commands, const QString &query)
{
    // A blank query would score 100 for every command, as each title starts with the empty string;
    // returning early gives the same list without the work.
    if (trimSpacesAndTabs(query).isEmpty())
        return commands;
    QList<std::pair<int, PaletteCommand>> scored;
    for (const PaletteCommand &c : commands)
        if (const int score = paletteMatchScore(c, query); score > 0)
            scored.append({score, c});
    // The sort must be stable so that equal scores keep their incoming order. For "to", "Toggle
    // Sidebar" scores 100 and comes before "Zoom to Fit" with 70, which in turn stays ahead of
    // "Switch to Light Mode", also 70.
    std::stable_sort(scored.begin(), scored.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    QList<PaletteCommand> out;
    out.reserve(scored.size());
    for (const auto &entry : std::as_const(scored))
        out << entry.second;
    return out;
}

} // namespace vesk
