/*
 * Describes the application's menu bar as data, builds the Qt menus from it and keeps them
 * current. mainMenuSpec() holds the entries; buildMainMenu() turns them into actions through
 * fillMenu() and addEntry(), and a triggered action ends in the delegate or in performRole().
 * Properties and object names set while building are what later steps go by when they draw icons,
 * switch the PDF items and find the recent documents menu. An event filter can gather the bare
 * keys from the same description and leaves them to the focused widget outside the document
 * viewer.
 */
#include "app/views/MainMenu.h"

#include "app/AppState.h"
#include "app/DocumentTab.h"
#include "app/PDFDocumentController.h"
#include "ui/controls/Symbols.h"
#include "app/views/AppDelegate.h"
#include "app/views/MainWindow.h"
#include "viewer/views/VeskloreView.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMetaMethod>
#include <QPointer>
#include <QScopedValueRollback>

namespace vesk {

namespace {

using Entry = MainMenuEntry;
using Role = StandardMenuRole;

Entry separator()
{
    Entry e;
    e.kind = Entry::Kind::separator;
    return e;
}

// An empty `keys` gives an item without a shortcut, and an empty `symbol` one without an icon;
// addEntry() and refreshIcons() test for these.
Entry commandItem(const char *title, const char *keys, AppCommand command, const char *symbol)
{
    Entry e;
    e.title = QString::fromUtf8(title);
    e.keys = QString::fromUtf8(keys);
    e.command = command;
    e.symbol = QString::fromUtf8(symbol);
    return e;
}

// Sets `action` and leaves `command` unset, which is how addEntry() knows to send the item through
// menuAction() instead of perform().
Entry actionItem(const char *title, const char *keys, DocumentAction action, const char *symbol)
{
    Entry e;
    e.title = QString::fromUtf8(title);
    e.keys = QString::fromUtf8(keys);
    e.action = action;
    e.symbol = QString::fromUtf8(symbol);
    return e;
}

// An item on a key with Ctrl that also answers its bare key.
Entry actionItem(const char *title, const char *keys, const char *alsoKeys, DocumentAction action, const char *symbol)
{
    Entry e = actionItem(title, keys, action, symbol);
    e.alsoKeys = QString::fromUtf8(alsoKeys);
    return e;
}

Entry roleItem(const char *title, const char *keys, Role role, const char *symbol = "")
{
    Entry e;
    e.title = QString::fromUtf8(title);
    e.keys = QString::fromUtf8(keys);
    e.role = role;
    e.symbol = QString::fromUtf8(symbol);
    return e;
}

// Acts on the PDF in front: disabled while the front tab is not a PDF.
Entry pdfOnly(Entry e)
{
    e.needsPDF = true;
    // Reaches one level down: the entries of a submenu nested inside `e` would stay unmarked. The
    // submenu's own entry is marked too, so "Export As" is disabled as a whole along with its two
    // items.
    for (Entry &child : e.children)
        child.needsPDF = true;
    return e;
}

Entry submenu(const char *title, const char *symbol, QList<Entry> children)
{
    Entry e;
    e.kind = Entry::Kind::submenu;
    e.title = QString::fromUtf8(title);
    e.symbol = QString::fromUtf8(symbol);
    e.children = std::move(children);
    return e;
}

// Some places here are tied to code below. fillMenu() knows "Open Recent" and buildMainMenu()
// knows "Window" by their titles, so a renamed menu would lose its changing entries. "Clear Menu"
// must stay the last entry of its submenu, because fillRecent() keeps the last action and deletes
// the others. Keys are written in Qt's portable form, such as "Ctrl+Shift+S".
QList<MainMenuSpec> makeSpec()
{
    using C = AppCommand;
    using A = DocumentAction;
    // No counterpart here: the Services submenu, Hide Others, Show All and
    // the Help menu's search.
    return {
        {QStringLiteral("Vesklore"),
         {roleItem("About Vesklore", "", Role::about), separator(),
          commandItem("Check for Updates...", "", C::checkForUpdates, "arrow.triangle.2.circlepath"),
          commandItem("Install Command Line Tools...", "", C::installCommandLineTools, "terminal"), separator(),
          commandItem("Settings...", "Ctrl+,", C::showSettingsWindow, "gearshape"), separator(),
          roleItem("Hide Vesklore", "Ctrl+H", Role::hide), separator(),
          roleItem("Quit Vesklore", "Ctrl+Q", Role::quit)}},
        {QStringLiteral("File"),
         {commandItem("Open...", "Ctrl+O", C::openDocument, "folder"),
          submenu("Open Recent", "clock.arrow.circlepath", {roleItem("Clear Menu", "", Role::clearRecent)}),
          separator(),
          commandItem("Import from Zotero...", "", C::importFromZotero, "tray.and.arrow.down"),
          commandItem("Import Folder...", "", C::importFolder, "folder.badge.plus"), separator(),
          commandItem("Export Library Backup...", "", C::exportLibraryBackup, "archivebox"),
          commandItem("Restore from Backup...", "", C::restoreLibraryBackup, "arrow.down.doc"), separator(),
          commandItem("Close Tab", "Ctrl+W", C::closeTab, "xmark"),
          pdfOnly(commandItem("Save", "Ctrl+S", C::saveDocument, "square.and.arrow.down")),
          pdfOnly(commandItem("Save As...", "Ctrl+Shift+S", C::saveDocumentAs, "square.and.arrow.down.on.square")),
          pdfOnly(commandItem("Revert to Saved", "", C::revertDocument, "arrow.counterclockwise")), separator(),
          pdfOnly(submenu("Export As", "square.and.arrow.up",
                          {commandItem("Images (JPEG, PNG, TIFF)...", "Ctrl+Shift+E", C::exportAsImages, "photo"),
                           commandItem("Plain Text...", "", C::exportAsText, "doc.plaintext")})),
          pdfOnly(commandItem("Create PDF from Images...", "", C::createPDFFromImages, "photo.on.rectangle")),
          pdfOnly(commandItem("Security...", "", C::documentSecurity, "lock")),
          pdfOnly(commandItem("Apply Redactions...", "", C::applyRedactions, "eye.slash")),
          pdfOnly(commandItem("Digital Signature...", "", C::digitalSignature, "signature")),
          separator(), commandItem("Share...", "", C::shareCurrentItem, "square.and.arrow.up"), separator(),
          pdfOnly(commandItem("Print...", "Ctrl+P", C::printDocument, "printer"))}},
        {QStringLiteral("Edit"),
         {roleItem("Undo", "Ctrl+Z", Role::undo, "arrow.uturn.backward"),
          roleItem("Redo", "Ctrl+Shift+Z", Role::redo, "arrow.uturn.forward"), separator(),
          roleItem("Cut", "Ctrl+X", Role::cut, "scissors"), roleItem("Copy", "Ctrl+C", Role::copy, "doc.on.doc"),
          roleItem("Paste", "Ctrl+V", Role::paste, "doc.on.clipboard"),
          roleItem("Select All", "Ctrl+A", Role::selectAll, "checkmark.circle"), separator(),
          actionItem("Find in Document...", "Ctrl+F", "F", A::find, "magnifyingglass")}},
        {QStringLiteral("View"),
         {commandItem("Command Palette...", "Ctrl+Shift+P", C::showCommandPalette, "command"), separator(),
          commandItem("Show Library", "Ctrl+Shift+L", C::showLibrary, "books.vertical"), separator(),
          actionItem("Toggle Sidebar", "Ctrl+Alt+S", A::toggleSidebar, "sidebar.left"),
          actionItem("Toggle Inspector", "Ctrl+Alt+I", A::toggleInspector, "sidebar.right"),
          actionItem("Zen Mode", "Ctrl+Shift+.", A::toggleZenMode, "eye"),
          actionItem("Presentation Mode", "Ctrl+Shift+Return", A::togglePresentationMode, "play.rectangle"),
          separator(), actionItem("Zoom In", "Ctrl+=", "=", A::zoomIn, "plus.magnifyingglass"),
          actionItem("Zoom Out", "Ctrl+-", "-", A::zoomOut, "minus.magnifyingglass"),
          actionItem("Zoom to Fit", "Ctrl+0", "0", A::zoomToFit, "arrow.up.left.and.arrow.down.right"), separator(),
          actionItem("Single Page", "", A::displaySingle, "doc"),
          actionItem("Single Page Continuous", "", A::displaySingleContinuous, "doc.text"),
          actionItem("Two Pages", "", A::displayTwoUp, "book.closed"),
          actionItem("Two Pages Continuous", "", A::displayTwoUpContinuous, "book"), separator(),
          actionItem("Rotate Clockwise", "]", A::rotateRight, "rotate.right"),
          actionItem("Rotate Counter-Clockwise", "[", A::rotateLeft, "rotate.left")}},
        {QStringLiteral("Go"),
         {actionItem("Back", "Ctrl+Alt+[", A::navigateBack, "chevron.backward"), separator(),
          actionItem("Previous Page", "Up", A::previousPage, "chevron.up"),
          actionItem("Next Page", "Down", A::nextPage, "chevron.down"), separator(),
          actionItem("First Page", "Home", A::firstPage, "arrow.up.to.line"),
          actionItem("Last Page", "End", A::lastPage, "arrow.down.to.line")}},
        {QStringLiteral("Window"),
         {roleItem("Minimize", "Ctrl+M", Role::minimize, "minus.square"), roleItem("Zoom", "", Role::zoom, "macwindow"),
          separator(), commandItem("Show Next Tab", "Ctrl+Tab", C::nextTab, "chevron.right"),
          commandItem("Show Previous Tab", "Ctrl+Shift+Tab", C::previousTab, "chevron.left"), separator(),
          roleItem("Bring All to Front", "", Role::bringAllToFront, "rectangle.stack")}},
        {QStringLiteral("Help"),
         {actionItem("Accessibility Check...", "", A::accessibilityCheck, "accessibility"), separator(),
          commandItem("Export Logs...", "", C::exportLogs, "doc.text")}},
    };
}

void refreshIcons(QMenu *menu)
{
    // The colour is read from the palette on each call, so icons redrawn when a menu opens follow
    // a changed colour scheme.
    const QColor color = menu->palette().color(QPalette::WindowText);
    for (QAction *action : menu->actions()) {
        const QString symbol = action->property(kMenuSymbolProperty).toString();
        if (!symbol.isEmpty())
            action->setIcon(symbols::icon(symbol, color, 16));
    }
}

// The Edit items act on the focused widget, as the one who answers them:
// its own slot of that name, or one of a parent inside its window (fields,
// editors, lists, the PDF view's copy). A widget with no such slot gets the
// item's key only when it claims that key ahead of the shortcuts (a web
// page's editing), so the key cannot come back to this item; with no one to
// answer, the item does nothing.
bool invokeEditSlot(QWidget *focus, const char *slot)
{
    // Gives the form the meta-object looks up, such as "copy()", so a method of that name that
    // takes arguments does not match.
    const QByteArray signature = QByteArray(slot) + "()";
    // The window itself is still asked, then the walk ends, so an item used in a dialog cannot act
    // on the window behind it.
    for (QWidget *w = focus; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        const QMetaObject *meta = w->metaObject();
        const int index = meta->indexOfMethod(signature.constData());
        // A signal of the same name is no answer; the search goes on with the parent.
        if (index < 0 || meta->method(index).methodType() == QMetaMethod::Signal)
            continue;
        // A direct call has finished by the time this returns, so the caller's `running` flag
        // covers all of it. A failed call returns false, and the caller then tries the key.
        return meta->method(index).invoke(w, Qt::DirectConnection);
    }
    return false;
}

void editFocused(Role role)
{
    // Held while an item runs: whatever its slot or key sets off inside
    // cannot run an Edit item again.
    static bool running = false;
    if (running)
        return;
    QWidget *focus = QApplication::focusWidget();
    if (!focus)
        return;
    const char *slot = nullptr;
    QKeySequence::StandardKey key = QKeySequence::UnknownKey;
    switch (role) {
    case Role::undo: slot = "undo"; key = QKeySequence::Undo; break;
    case Role::redo: slot = "redo"; key = QKeySequence::Redo; break;
    case Role::cut: slot = "cut"; key = QKeySequence::Cut; break;
    case Role::copy: slot = "copy"; key = QKeySequence::Copy; break;
    case Role::paste: slot = "paste"; key = QKeySequence::Paste; break;
    case Role::selectAll: slot = "selectAll"; key = QKeySequence::SelectAll; break;
    // Roles other than the six Edit ones leave before `running` is set.
    default: return;
    }
    // Resets the flag on every way out below, including the early returns.
    const QScopedValueRollback hold(running, true);
    // The slot or any of the events sent below may delete the focused widget, so it is checked
    // again before each further use.
    const QPointer<QWidget> target(focus);
    if (invokeEditSlot(focus, slot))
        return;
    const QList<QKeySequence> bindings = QKeySequence::keyBindings(key);
    if (bindings.isEmpty())
        return;
    // A standard key can have several bindings on a platform; the first one stands for them, and
    // of that the first key combination.
    const QKeyCombination combination = bindings.first()[0];
    QKeyEvent claim(QEvent::ShortcutOverride, combination.key(), combination.keyboardModifiers());
    // A new key event starts out accepted. Cleared first, the flag is set afterwards only if a
    // receiver claimed the key.
    claim.setAccepted(false);
    QCoreApplication::sendEvent(focus, &claim);
    if (!claim.isAccepted() || !target)
        return;
    QKeyEvent press(QEvent::KeyPress, combination.key(), combination.keyboardModifiers());
    QCoreApplication::sendEvent(focus, &press);
    if (!target)
        return;
    // Completes the pair, so a widget that tracks held keys does not take this one as still down.
    QKeyEvent release(QEvent::KeyRelease, combination.key(), combination.keyboardModifiers());
    QCoreApplication::sendEvent(focus, &release);
}

void performRole(AppDelegate &delegate, Role role)
{
    switch (role) {
    case Role::none:
        return;
    case Role::about:
        delegate.showAbout();
        return;
    case Role::hide:
        delegate.hideApplication();
        return;
    case Role::quit:
        delegate.requestQuit();
        return;
    case Role::undo:
    case Role::redo:
    case Role::cut:
    case Role::copy:
    case Role::paste:
    case Role::selectAll:
        editFocused(role);
        return;
    case Role::minimize:
        // No window of the application may be active, in which case Minimize and Zoom do nothing.
        if (QWidget *w = QApplication::activeWindow())
            w->showMinimized();
        return;
    case Role::zoom:
        if (QWidget *w = QApplication::activeWindow())
            w->isMaximized() ? w->showNormal() : w->showMaximized();
        return;
    case Role::bringAllToFront:
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible() && (qobject_cast<MainWindow *>(w) || w->windowType() == Qt::Window))
                w->raise();
        return;
    case Role::clearRecent:
        PDFDocumentController::clearRecentDocuments();
        return;
    }
}

// Makes one action and connects it to a single target: a command wins over a document action, and
// that over a role. An entry with none of them becomes an item that does nothing when chosen.
QAction *addEntry(QMenu *menu, const Entry &entry, AppDelegate &delegate)
{
    QPointer<AppDelegate> target(&delegate);
    QAction *action = new QAction(entry.title, menu);
    // The two properties carry the entry's data on the action itself: refreshIcons() reads the
    // symbol and followFrontTab() the PDF mark, long after the entry was used.
    action->setProperty(kMenuSymbolProperty, entry.symbol);
    action->setProperty(kMenuNeedsPDFProperty, entry.needsPDF);
    if (!entry.keys.isEmpty()) {
        // Portable text reads "Ctrl+O" the same way in each user language.
        QList<QKeySequence> keys{QKeySequence(entry.keys, QKeySequence::PortableText)};
        if (!entry.alsoKeys.isEmpty())
            keys << QKeySequence(entry.alsoKeys, QKeySequence::PortableText);
        // The first is the one the menu shows.
        action->setShortcuts(keys);
    }
    if (entry.action)
        action->setData(toRawValue(*entry.action));
    if (entry.command) {
        const AppCommand command = *entry.command;
        QObject::connect(action, &QAction::triggered, &delegate, [target, command] {
            if (target)
                target->perform(command);
        });
    } else if (entry.action) {
        // The raw `action` is the sender of the signal, so it exists whenever this runs. Its data
        // is the raw value stored above.
        QObject::connect(action, &QAction::triggered, &delegate, [target, action] {
            if (target)
                target->menuAction(action->data());
        });
    } else if (entry.role != Role::none) {
        const Role role = entry.role;
        QObject::connect(action, &QAction::triggered, &delegate, [target, role] {
            if (target)
                performRole(*target, role);
        });
    }
    menu->addAction(action);
    return action;
}

// Calls itself for submenus, so entries may nest to any depth.
void fillMenu(QMenu *menu, const QList<Entry> &entries, AppDelegate &delegate)
{
    for (const Entry &entry : entries) {
        switch (entry.kind) {
        case Entry::Kind::separator:
            menu->addSeparator();
            break;
        case Entry::Kind::item:
            (void)addEntry(menu, entry, delegate);
            break;
        case Entry::Kind::submenu: {
            QMenu *sub = menu->addMenu(entry.title);
            // The parent menu shows a submenu through its menuAction(), so the properties go
            // there, where the passes over the parent's actions find them.
            sub->menuAction()->setProperty(kMenuSymbolProperty, entry.symbol);
            sub->menuAction()->setProperty(kMenuNeedsPDFProperty, entry.needsPDF);
            fillMenu(sub, entry.children, delegate);
            // Drawn only when first painted, so this costs the start nothing.
            refreshIcons(sub);
            QObject::connect(sub, &QMenu::aboutToShow, sub, [sub] { refreshIcons(sub); });
            if (entry.title == QLatin1String("Open Recent"))
                sub->setObjectName(kOpenRecentMenuName);
            break;
        }
        }
    }
}

// Recent documents above "Clear Menu", read each time the menu opens.
void fillRecent(QMenu *menu, AppDelegate &delegate)
{
    // The new items go in front of "Clear Menu", so it is still the last action the next time.
    // With two recent files the menu reads: first file, second file, separator, "Clear Menu".
    QAction *clear = menu->actions().isEmpty() ? nullptr : menu->actions().last();
    // actions() returns a list of its own, so deleting while looping is fine; a deleted action
    // also leaves the menu. This takes out the old separator too.
    for (QAction *old : menu->actions())
        if (old != clear)
            delete old;
    QPointer<AppDelegate> target(&delegate);
    const QStringList recent = PDFDocumentController::recentDocuments();
    for (const QString &path : recent) {
        // Files of the same name in different folders get equal titles; the full path held by the
        // lambda opens the right one.
        auto *item = new QAction(QFileInfo(path).fileName(), menu);
        item->setToolTip(path);
        item->setData(path);
        QObject::connect(item, &QAction::triggered, &delegate, [target, path] {
            if (target)
                target->openRecentDocument(path);
        });
        menu->insertAction(clear, item);
    }
    if (!recent.isEmpty())
        menu->insertSeparator(clear);
    // With no recent documents, "Clear Menu" is left alone in the menu and disabled.
    if (clear)
        clear->setEnabled(!recent.isEmpty());
}

// The open windows below the menu's own items, each checked while active.
void fillWindows(QMenu *menu, int fixedCount)
{
    // The first `fixedCount` actions belong to the description. It gives the Window menu seven,
    // separators included, so everything from index 7 on is left from the last opening and goes.
    const QList<QAction *> actions = menu->actions();
    for (qsizetype i = fixedCount; i < actions.size(); ++i)
        delete actions.at(i);
    QList<QWidget *> windows;
    // Dialogs, popups and tool windows have other window types and are not listed.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowType() == Qt::Window)
            windows << w;
    if (windows.isEmpty())
        return;
    menu->addSeparator();
    for (QWidget *w : std::as_const(windows)) {
        const QString title = w->windowTitle().isEmpty() ? QStringLiteral("Vesklore") : w->windowTitle();
        QAction *item = menu->addAction(title);
        item->setCheckable(true);
        item->setChecked(w == QApplication::activeWindow());
        // The window may be destroyed between the opening of the menu and the click.
        QPointer<QWidget> window(w);
        QObject::connect(item, &QAction::triggered, menu, [window] {
            if (!window)
                return;
            // A minimized window has to be restored first, since raising alone would not bring it
            // back on screen.
            if (window->isMinimized())
                window->showNormal();
            window->raise();
            window->activateWindow();
        });
    }
}

// The PDF items follow the tab in front, so their keys do nothing
// either where no PDF is there to act on.
void followFrontTab(QMenuBar *bar, AppState *state)
{
    const DocumentTab *tab = state ? state->activeTab() : nullptr;
    // Without a state or a front tab this is false, so the marked items are disabled.
    const bool pdf = tab && tab->content() == TabContentKind::pdf;
    // The search goes down through all levels, so items inside submenus are switched as well as
    // the submenu entries themselves.
    for (QMenu *menu : bar->findChildren<QMenu *>())
        for (QAction *action : menu->actions())
            if (action->property(kMenuNeedsPDFProperty).toBool())
                action->setEnabled(pdf);
}

} // namespace

const QList<MainMenuSpec> &mainMenuSpec()
{
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // reference.
    static const QList<MainMenuSpec> spec = makeSpec();
    return spec;
}

QMenuBar *buildMainMenu(AppDelegate &delegate)
{
    // Created without a parent: the caller takes the bar over.
    auto *bar = new QMenuBar;
    for (const MainMenuSpec &spec : mainMenuSpec()) {
        QMenu *menu = bar->addMenu(spec.title);
        fillMenu(menu, spec.entries, delegate);
        QObject::connect(menu, &QMenu::aboutToShow, menu, [menu] { refreshIcons(menu); });
        if (spec.title == QLatin1String("Window")) {
            menu->setObjectName(kWindowMenuName);
            // Counted after fillMenu() and before any window is listed; taken later, it would
            // include window items and fillWindows() would keep them as fixed ones.
            const int fixed = int(menu->actions().size());
            QObject::connect(menu, &QMenu::aboutToShow, menu, [menu, fixed] { fillWindows(menu, fixed); });
        }
        refreshIcons(menu);
    }
    if (QMenu *recent = bar->findChild<QMenu *>(kOpenRecentMenuName)) {
        QPointer<AppDelegate> target(&delegate);
        QObject::connect(recent, &QMenu::aboutToShow, recent, [recent, target] {
            if (target)
                fillRecent(recent, *target);
        });
        // Filled once right away, so the list and the state of "Clear Menu" are right before the
        // first opening.
        fillRecent(recent, delegate);
    }
    // The delegate must already have its state when the menu is built: this is the one place where
    // the PDF items are tied to the front tab.
    if (AppState *state = delegate.appState()) {
        QPointer<QMenuBar> menus(bar);
        QObject::connect(state, &AppState::activeTabChanged, bar, [menus, state] {
            if (menus)
                followFrontTab(menus, state);
        });
        // The signal reports later changes only, so the present tab is applied by hand.
        followFrontTab(bar, state);
    }
    return bar;
}

bool documentViewerHasFocus()
{
    // Looks from the focused widget up to its window, because the focus is often on a child of the
    // viewer. A viewer of another type counts if it sets the property; where the property is
    // missing it reads as false.
    for (QWidget *w = QApplication::focusWidget(); w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        if (qobject_cast<VeskloreView *>(w) || w->property("veskDocumentViewer").toBool())
            return true;
    }
    return false;
}

BareKeyGuard::BareKeyGuard(QList<QKeySequence> bareKeys, QObject *parent) : QObject(parent), m_keys(std::move(bareKeys))
{
}

QList<QKeySequence> BareKeyGuard::bareKeysOf(const QList<MainMenuSpec> &spec)
{
    QList<QKeySequence> out;
    // A std::function, because the lambda has to call itself by name for the submenus.
    std::function<void(const QList<MainMenuEntry> &)> walk = [&](const QList<MainMenuEntry> &entries) {
        for (const MainMenuEntry &e : entries) {
            walk(e.children);
            for (const QString &text : {e.keys, e.alsoKeys}) {
                if (text.isEmpty())
                    continue;
                const QKeySequence keys(text, QKeySequence::PortableText);
                // Keeps single keys without a modifier. "Find in Document..." has "Ctrl+F" and
                // "F": the first is dropped, the second kept. "Up" and "Home" are kept in the same
                // way.
                if (keys.count() == 1 && keys[0].keyboardModifiers() == Qt::NoModifier)
                    out << keys;
            }
        }
    };
    for (const MainMenuSpec &menu : spec)
        walk(menu.entries);
    return out;
}

// Qt sends ShortcutOverride before it tries the shortcuts. Accepting it makes the key an ordinary
// key press for the focused widget, so typing "f" in a text field does not open the search.
bool BareKeyGuard::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::ShortcutOverride)
        return QObject::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    // Keys of the number pad carry an extra modifier; without it, its 0 matches the shortcut "0"
    // like the one in the main row.
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    // Ctrl, Alt and Meta do not go with plain typing, so such combinations stay with the
    // shortcuts. Shift does, as in a capital letter.
    if (modifiers != Qt::NoModifier && modifiers != Qt::ShiftModifier)
        return false;
    // Looked up with and without Shift. For a capital F, `pressed` is Shift+F and not in a list
    // made by bareKeysOf(), but `bare` is F and matches, so the capital is typed as well.
    const QKeySequence pressed(QKeyCombination(modifiers, Qt::Key(key->key())));
    const QKeySequence bare(key->key());
    if (!m_keys.contains(pressed) && !m_keys.contains(bare))
        return false;
    // In the document viewer the bare keys are meant as shortcuts, so the event goes on unclaimed.
    if (documentViewerHasFocus())
        return false;
    // Claimed for the focused widget: it gets the key as typing.
    event->accept();
    // Ends the delivery here: the focused widget does not see this event, only the key press that
    // follows from it.
    return true;
}

} // namespace vesk
