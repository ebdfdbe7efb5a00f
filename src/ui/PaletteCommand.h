#pragma once

// The command palette's data: the 37 commands with their texts, symbols,
// shortcuts and actions, where each is offered, and how a typed query
// ranks them. The palette's controller and panel (app/views) read it; the
// delegate's commands a row names are AppCommand values.
//
// Ranking of a query against a command (lower-cased texts, the query
// trimmed of spaces and tabs): the title begins with it 100; the title's
// initials (first letters of its space-separated words) begin with it 90;
// the title contains it 70; the category's name contains it 50; it is a
// subsequence of the title 30; otherwise 0, and the command is dropped.
// Ties keep the catalogue order.

#include "ui/DocumentAction.h"
#include "ui/SettingsTab.h"

#include <QList>
#include <QString>

#include <variant>

namespace vesk {

// The delegate's commands that the menu and the palette name.
enum class AppCommand {
    showLibrary,
    nextTab,
    previousTab,
    openDocument,
    closeTab,
    saveDocument,
    saveDocumentAs,
    revertDocument,
    printDocument,
    importFromZotero,
    importFolder,
    exportAsImages,
    exportAsText,
    createPDFFromImages,
    exportLibraryBackup,
    restoreLibraryBackup,
    showSettingsWindow,
    showCommandPalette,
    shareCurrentItem,
    exportLogs,
    installCommandLineTools,
    checkForUpdates,
    documentSecurity,
    applyRedactions,
    digitalSignature,
};

// The raw values are the display names.
enum class CommandCategory { navigation, view, file, settings, search, theme };
[[nodiscard]] QString toRawValue(CommandCategory category);
template<> [[nodiscard]] std::optional<CommandCategory> fromRawValue<CommandCategory>(const QString &raw);
template<> [[nodiscard]] QList<CommandCategory> allCases<CommandCategory>();

// A set of situations, as bits.
struct CommandContext
{
    int rawValue = 0;

    static constexpr int globalBit = 1;   // always
    static constexpr int libraryBit = 2;  // no document tab in front
    static constexpr int pdfBit = 4;
    static constexpr int htmlBit = 8;
    static constexpr int markdownBit = 16;
    static constexpr int mediaBit = 32;

    [[nodiscard]] static constexpr CommandContext global() { return {globalBit}; }
    [[nodiscard]] static constexpr CommandContext library() { return {libraryBit}; }
    [[nodiscard]] static constexpr CommandContext pdf() { return {pdfBit}; }
    [[nodiscard]] static constexpr CommandContext html() { return {htmlBit}; }
    [[nodiscard]] static constexpr CommandContext markdown() { return {markdownBit}; }
    [[nodiscard]] static constexpr CommandContext media() { return {mediaBit}; }
    [[nodiscard]] static constexpr CommandContext anyDocument() { return {pdfBit | htmlBit | markdownBit | mediaBit}; }

    [[nodiscard]] constexpr CommandContext operator|(CommandContext o) const { return {rawValue | o.rawValue}; }
    [[nodiscard]] constexpr CommandContext operator&(CommandContext o) const { return {rawValue & o.rawValue}; }
    [[nodiscard]] constexpr CommandContext operator^(CommandContext o) const { return {rawValue ^ o.rawValue}; }
    [[nodiscard]] constexpr CommandContext subtracting(CommandContext o) const { return {rawValue & ~o.rawValue}; }
    [[nodiscard]] constexpr bool isEmpty() const { return rawValue == 0; }
    [[nodiscard]] constexpr bool intersects(CommandContext o) const { return (rawValue & o.rawValue) != 0; }
    constexpr bool operator==(const CommandContext &) const = default;
};

// What is in front when the palette filters.
enum class PaletteFront { noDelegate, library, pdf, html, markdown, media };
[[nodiscard]] CommandContext currentCommandContext(PaletteFront front);

// What choosing a command does.
struct AppearanceModeChoice
{
    QString mode; // "light", "dark" or "system"
    bool operator==(const AppearanceModeChoice &) const = default;
};
struct SettingsTabChoice
{
    SettingsTab tab;
    bool operator==(const SettingsTabChoice &) const = default;
};
struct RebuildSearchIndex
{
    bool operator==(const RebuildSearchIndex &) const = default;
};
using PaletteAction = std::variant<DocumentAction, AppCommand, SettingsTabChoice, AppearanceModeChoice, RebuildSearchIndex>;

struct PaletteCommand
{
    QString id;
    QString title;
    CommandCategory category = CommandCategory::navigation;
    QString icon;
    // Display only, in this desktop's words ("Ctrl+Shift+L"); empty: none.
    QString shortcut;
    CommandContext context;
    PaletteAction action;
    bool operator==(const PaletteCommand &) const = default;

    // The catalogue in its order, built once.
    [[nodiscard]] static const QList<PaletteCommand> &allCommands();
    [[nodiscard]] static QList<PaletteCommand> navigationCommands();
    [[nodiscard]] static QList<PaletteCommand> viewCommands();
    [[nodiscard]] static QList<PaletteCommand> fileCommands();
    [[nodiscard]] static QList<PaletteCommand> settingsCommands();
    [[nodiscard]] static QList<PaletteCommand> settingsTabCommands();
    [[nodiscard]] static QList<PaletteCommand> searchCommands();
    [[nodiscard]] static QList<PaletteCommand> themeCommands();
};

// The catalogue rows offered in a context, in catalogue order.
[[nodiscard]] QList<PaletteCommand> availablePaletteCommands(CommandContext context);
// 0, 30, 50, 70, 90 or 100 (see above); `query` as typed is trimmed here.
[[nodiscard]] int paletteMatchScore(const PaletteCommand &command, const QString &query);
// Whether the query's characters appear in the title in order.
[[nodiscard]] bool isSubsequence(const QString &query, const QString &title);
// The commands that match, best first, ties in their given order; all of
// them for an empty query.
[[nodiscard]] QList<PaletteCommand> filterPaletteCommands(const QList<PaletteCommand> &commands, const QString &query);

} // namespace vesk
