#pragma once

// The main menu, held as data and built once at launch: seven menus
// ("Vesklore", File, Edit, View, Go, Window, Help) whose items send the
// delegate's commands or carry a document action (QAction::data() holds
// its raw value). Keys in this desktop's words: Command is Ctrl, Option
// is Alt, Control stays Ctrl.
//
// Find and the zooms are on Ctrl+F, Ctrl+=, Ctrl+- and Ctrl+0 wherever the
// focus is, as the command palette shows them; their bare keys stay too.
// Keys without a modifier (=, -, 0, [, ], f, the arrows, Home, End) act
// only while a document viewer has the focus: a BareKeyGuard hands them to
// the focused widget anywhere else (a field, the composer, a web page, the
// library table). Main thread.
//
// The Edit items (Undo, Redo, Cut, Copy, Paste, Select All) act on the
// focused widget: a widget answers one by a public slot of the item's name
// (undo(), redo(), cut(), copy(), paste(), selectAll()), its own or one of
// a parent inside its window; a widget without the slot gets the item's key
// only when it claims that key ahead of the shortcuts (a web page). With
// nothing to answer, the item does nothing.

#include "ui/DocumentAction.h"
#include "ui/PaletteCommand.h"

#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

class QMenuBar;
class QWidget;

namespace vesk {

class AppDelegate;

// Items answered by the application itself rather than the delegate.
enum class StandardMenuRole {
    none,
    about,
    hide,
    quit,
    undo,
    redo,
    cut,
    copy,
    paste,
    selectAll,
    minimize,
    zoom,
    bringAllToFront,
    clearRecent,
};

struct MainMenuEntry
{
    enum class Kind { item, separator, submenu };
    Kind kind = Kind::item;
    QString title;
    QString keys; // QKeySequence portable text; empty: none
    QString alsoKeys; // a second key for the same item, not shown (a bare key)
    std::optional<AppCommand> command;
    std::optional<DocumentAction> action;
    StandardMenuRole role = StandardMenuRole::none;
    QString symbol;
    bool needsPDF = false; // enabled only while a PDF tab is in front
    QList<MainMenuEntry> children; // a submenu's items
};

struct MainMenuSpec
{
    QString title;
    QList<MainMenuEntry> entries;
};

// The menus in their order.
[[nodiscard]] const QList<MainMenuSpec> &mainMenuSpec();

// The action's symbol name is in the property "veskSymbol".
inline constexpr char kMenuSymbolProperty[] = "veskSymbol";
// Set on the items that act on the PDF in front.
inline constexpr char kMenuNeedsPDFProperty[] = "veskNeedsPDF";
// The Open Recent menu's object name; it lists the recent documents above
// "Clear Menu" each time it opens.
inline const QString kOpenRecentMenuName = QStringLiteral("veskOpenRecentMenu");
inline const QString kWindowMenuName = QStringLiteral("veskWindowMenu");

[[nodiscard]] QMenuBar *buildMainMenu(AppDelegate &delegate);

// Whether the focus is in a document viewer (the PDF view, or a widget
// that marks itself with the property "veskDocumentViewer").
[[nodiscard]] bool documentViewerHasFocus();

// Lets keys without modifiers through to the focused widget unless a
// document viewer has the focus. Install on the application.
class BareKeyGuard final : public QObject
{
    Q_OBJECT
public:
    explicit BareKeyGuard(QList<QKeySequence> bareKeys, QObject *parent = nullptr);
    [[nodiscard]] static QList<QKeySequence> bareKeysOf(const QList<MainMenuSpec> &spec);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QList<QKeySequence> m_keys;
};

} // namespace vesk
