// The main menu against its tables, held here as data; keys without
// modifiers act in a document viewer and nowhere else.
#include "ShellTestSupport.h"
#include "support/TempHome.h"

#include "app/AppState.h"
#include "app/DocumentTab.h"
#include "app/PDFDocumentController.h"
#include "ui/DocumentAction.h"
#include "app/views/AppDelegate.h"
#include "app/views/CommandDialogs.h"
#include "app/views/MainMenu.h"
#include "app/views/MainWindow.h"
#include "library/support/Preferences.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <optional>

#include <gtest/gtest.h>

namespace vesk {
namespace main_menu_test {

// title, key (portable text), symbol, represented object; "-" a separator.
struct Row
{
    // The defaults let a row stop after its last filled field. An omitted field is still compared,
    // so leaving out the key states that the item has no shortcut.
    const char *title;
    const char *keys = "";
    const char *symbol = "";
    const char *action = "";
};
// Recognised by its title alone; the other fields of a separator are not compared.
const Row sep{"-"};

// The rows stand in the order of the built menu, since the test pairs rows and actions by
// position.
struct Menu
{
    const char *title;
    std::vector<Row> rows;
};

// Built once on the first call and shared by the tests after that. A new, moved or renamed menu
// item needs the same change here, because titles, counts and positions are all compared. The
// fourth field is the text kept in the action's data; it is filled for items that post a document
// action and left empty for the others.
const std::vector<Menu> &expectedMenus()
{
    static const std::vector<Menu> menus{
        {"Vesklore",
         {{"About Vesklore"}, sep, {"Check for Updates...", "", "arrow.triangle.2.circlepath"},
          {"Install Command Line Tools...", "", "terminal"}, sep, {"Settings...", "Ctrl+,", "gearshape"}, sep,
          {"Hide Vesklore", "Ctrl+H"}, sep, {"Quit Vesklore", "Ctrl+Q"}}},
        {"File",
         {{"Open...", "Ctrl+O", "folder"}, {"Open Recent", "", "clock.arrow.circlepath"}, sep,
          {"Import from Zotero...", "", "tray.and.arrow.down"}, {"Import Folder...", "", "folder.badge.plus"}, sep,
          {"Export Library Backup...", "", "archivebox"}, {"Restore from Backup...", "", "arrow.down.doc"}, sep,
          {"Close Tab", "Ctrl+W", "xmark"}, {"Save", "Ctrl+S", "square.and.arrow.down"},
          {"Save As...", "Ctrl+Shift+S", "square.and.arrow.down.on.square"},
          {"Revert to Saved", "", "arrow.counterclockwise"}, sep, {"Export As", "", "square.and.arrow.up"},
          {"Create PDF from Images...", "", "photo.on.rectangle"}, {"Security...", "", "lock"},
          {"Apply Redactions...", "", "eye.slash"},
          {"Digital Signature...", "", "signature"}, sep,
          {"Share...", "", "square.and.arrow.up"}, sep, {"Print...", "Ctrl+P", "printer"}}},
        {"Edit",
         {{"Undo", "Ctrl+Z", "arrow.uturn.backward"}, {"Redo", "Ctrl+Shift+Z", "arrow.uturn.forward"}, sep,
          {"Cut", "Ctrl+X", "scissors"}, {"Copy", "Ctrl+C", "doc.on.doc"}, {"Paste", "Ctrl+V", "doc.on.clipboard"},
          {"Select All", "Ctrl+A", "checkmark.circle"}, sep,
          {"Find in Document...", "Ctrl+F", "magnifyingglass", "find"}}},
        {"View",
         {{"Command Palette...", "Ctrl+Shift+P", "command"}, sep,
          {"Show Library", "Ctrl+Shift+L", "books.vertical"}, sep,
          {"Toggle Sidebar", "Ctrl+Alt+S", "sidebar.left", "toggleSidebar"},
          {"Toggle Inspector", "Ctrl+Alt+I", "sidebar.right", "toggleInspector"},
          {"Zen Mode", "Ctrl+Shift+.", "eye", "toggleZenMode"},
          {"Presentation Mode", "Ctrl+Shift+Return", "play.rectangle", "togglePresentationMode"}, sep,
          {"Zoom In", "Ctrl+=", "plus.magnifyingglass", "zoomIn"},
          {"Zoom Out", "Ctrl+-", "minus.magnifyingglass", "zoomOut"},
          {"Zoom to Fit", "Ctrl+0", "arrow.up.left.and.arrow.down.right", "zoomToFit"}, sep,
          {"Single Page", "", "doc", "displaySingle"},
          {"Single Page Continuous", "", "doc.text", "displaySingleContinuous"},
          {"Two Pages", "", "book.closed", "displayTwoUp"},
          {"Two Pages Continuous", "", "book", "displayTwoUpContinuous"}, sep,
          {"Rotate Clockwise", "]", "rotate.right", "rotateRight"},
          {"Rotate Counter-Clockwise", "[", "rotate.left", "rotateLeft"}}},
        {"Go",
         {{"Back", "Ctrl+Alt+[", "chevron.backward", "navigateBack"}, sep,
          {"Previous Page", "Up", "chevron.up", "previousPage"}, {"Next Page", "Down", "chevron.down", "nextPage"},
          sep, {"First Page", "Home", "arrow.up.to.line", "firstPage"},
          {"Last Page", "End", "arrow.down.to.line", "lastPage"}}},
        {"Window",
         {{"Minimize", "Ctrl+M", "minus.square"}, {"Zoom", "", "macwindow"}, sep,
          {"Show Next Tab", "Ctrl+Tab", "chevron.right"}, {"Show Previous Tab", "Ctrl+Shift+Tab", "chevron.left"},
          sep, {"Bring All to Front", "", "rectangle.stack"}}},
        {"Help",
         {{"Accessibility Check...", "", "accessibility", "accessibilityCheck"}, sep,
          {"Export Logs...", "", "doc.text"}}},
    };
    return menus;
}

// The File items that act on the PDF in front.
const QStringList &pdfItems()
{
    // These titles are used to look items up and to decide which ones must be disabled, so each
    // has to equal its row in the File menu to the letter, dots included.
    static const QStringList items{"Save", "Save As...", "Revert to Saved", "Export As", "Create PDF from Images...",
                                   "Security...", "Apply Redactions...", "Digital Signature...", "Print..."};
    return items;
}

// Starts a complete AppDelegate for each test and ends it again, so the tests look at the menu bar
// the application really builds. Tests that need parameters derive from this class.
class MainMenuTest : public testing::Test
{
protected:
    void SetUp() override
    {
        AppDelegate::Options options;
        options.services = {std::make_unique<test::RecordingStore>(), std::make_unique<test::RecordingImporter>()};
        // The process id keeps the name distinct between test processes that run at the same time.
        options.colorSchemeService =
            QStringLiteral("org.vesklore.Test.NoPortal.m%1").arg(QCoreApplication::applicationPid());
        m_delegate = std::make_unique<AppDelegate>(std::move(options));
        // Replaced before the launch steps, so a message raised while launching cannot open a
        // dialog and hold up the test.
        m_delegate->showMessage = [](const QString &, const QString &) {};
        m_delegate->applicationWillFinishLaunching();
        m_delegate->applicationDidFinishLaunching();
        // Read after both launch steps have run, once the delegate has its main window.
        m_bar = m_delegate->mainWindow()->menuBar();
    }
    void TearDown() override
    {
        // The delegate gets its termination step while it still exists and is destroyed after it.
        // The window frame and the recent documents are kept outside the delegate, so they are
        // cleared separately or the next test would start with them.
        m_delegate->applicationWillTerminate();
        m_delegate.reset();
        Preferences::shared().remove(MainWindow::frameSettingKey);
        PDFDocumentController::clearRecentDocuments();
    }
    // Finds a top-level menu by its exact title and gives null when there is none.
    QMenu *menu(const QString &title) const
    {
        for (QAction *top : m_bar->actions())
            if (top->text() == title)
                return top->menu();
        return nullptr;
    }
    // Looks at the direct items of one menu and does not enter submenus, so the entries under
    // Export As have to be read from that item's own menu. Null when the menu or the title is not
    // found.
    QAction *item(const QString &menuTitle, const QString &title) const
    {
        if (QMenu *m = menu(menuTitle))
            for (QAction *a : m->actions())
                if (a->text() == title)
                    return a;
        return nullptr;
    }

    // Declared before the delegate, so the temporary home is set up first and removed last, and
    // the delegate never runs without it.
    test::TempHome m_home;
    std::unique_ptr<AppDelegate> m_delegate;
    QMenuBar *m_bar = nullptr;
};

TEST_F(MainMenuTest, EveryMenuHoldsItsItemsKeysSymbolsAndActions)
{
    QStringList titles;
    for (QAction *top : m_bar->actions())
        titles << top->text();
    ASSERT_EQ(titles, (QStringList{"Vesklore", "File", "Edit", "View", "Go", "Window", "Help"}));
    for (const Menu &expected : expectedMenus()) {
        QMenu *built = menu(QString::fromUtf8(expected.title));
        ASSERT_TRUE(built) << expected.title;
        const QList<QAction *> actions = built->actions();
        // Equal sizes are asserted first: they keep actions.at(i) in range and make pairing by
        // position meaningful.
        ASSERT_EQ(actions.size(), qsizetype(expected.rows.size())) << expected.title;
        for (std::size_t i = 0; i < expected.rows.size(); ++i) {
            const Row &row = expected.rows[i];
            QAction *a = actions.at(qsizetype(i));
            // Gives failures a readable place such as "File/Save".
            const QString where = QString::fromUtf8(expected.title) + u'/' + QString::fromUtf8(row.title);
            if (QString::fromUtf8(row.title) == QLatin1String("-")) {
                EXPECT_TRUE(a->isSeparator()) << qPrintable(where);
                continue;
            }
            EXPECT_EQ(a->text(), QString::fromUtf8(row.title)) << qPrintable(where);
            // The key texts are parsed in the portable form, so the comparison does not depend on
            // how a platform spells its keys. An item without a shortcut equals the empty sequence
            // of a row without a key.
            EXPECT_EQ(a->shortcut(), QKeySequence(QString::fromUtf8(row.keys), QKeySequence::PortableText))
                << qPrintable(where) << " has " << qPrintable(a->shortcut().toString());
            EXPECT_EQ(a->property(kMenuSymbolProperty).toString(), QString::fromUtf8(row.symbol)) << qPrintable(where);
            EXPECT_EQ(a->data().toString(), QString::fromUtf8(row.action)) << qPrintable(where);
            // The library is in front: the PDF items wait for a PDF tab.
            EXPECT_EQ(a->isEnabled(), !pdfItems().contains(a->text())) << qPrintable(where);
        }
    }
}

// The colour of a symbol's most opaque stroke; none when nothing is drawn.
std::optional<QColor> inkOf(const QIcon &icon)
{
    // Edge pixels of a drawn line are partly transparent, so the colour is taken from the pixel
    // with the highest alpha. On a tie the first one found stays.
    const QImage image = icon.pixmap(16).toImage();
    QRgb best = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > qAlpha(best))
                best = image.pixel(x, y);
    // Under half opacity the icon counts as not drawn.
    if (qAlpha(best) < 128)
        return std::nullopt;
    // fromRgba keeps the alpha, where the plain QColor constructor for a QRgb would make the
    // colour opaque. The caller reads that alpha to decide whether the colour can be compared.
    return QColor::fromRgba(best);
}

// Allows a difference of 8 in each channel, to absorb the rounding of blended pixels: a red of 30
// matches 38 but not 39.
bool sameColour(const QColor &a, const QColor &b)
{
    return std::abs(a.red() - b.red()) <= 8 && std::abs(a.green() - b.green()) <= 8
           && std::abs(a.blue() - b.blue()) <= 8;
}

// Before a menu was ever opened its items already carry their symbols
// (what shares an action, a toolbar button or the palette, shows them), in
// the menu's text colour; opened after a change of appearance, they follow.
TEST_F(MainMenuTest, ItemsCarryTheirSymbolsBeforeTheMenuIsFirstShownAndFollowTheAppearance)
{
    // Every menu with its submenus (File > Export As).
    const auto allMenus = [this] {
        QList<QMenu *> menus;
        for (const Menu &expected : expectedMenus()) {
            QMenu *top = menu(QString::fromUtf8(expected.title));
            EXPECT_TRUE(top) << expected.title;
            if (top)
                menus << top;
        }
        // The list grows while it is walked. An index and a size read afresh on each pass stay
        // valid when appending moves the storage, and submenus inside submenus are reached too.
        for (qsizetype i = 0; i < menus.size(); ++i)
            for (QAction *a : menus.at(i)->actions())
                if (a->menu())
                    menus << a->menu();
        return menus;
    };
    // The ASSERT inside leaves this lambda only, so a missing symbol ends the current pass but not
    // the test.
    const auto expectInk = [&](const char *when) {
        for (QMenu *built : allMenus()) {
            // Read from the menu on each call, so the second pass compares with the text colour of
            // the dark appearance and not with a remembered one.
            const QColor text = built->palette().color(QPalette::WindowText);
            for (QAction *a : built->actions()) {
                if (a->property(kMenuSymbolProperty).toString().isEmpty())
                    continue;
                const std::optional<QColor> ink = inkOf(a->icon());
                ASSERT_TRUE(ink) << when << ": " << qPrintable(a->text()) << " has no symbol drawn";
                // Thin symbols have no fully opaque pixel to read a colour from.
                if (ink->alpha() >= 250)
                    EXPECT_TRUE(sameColour(*ink, text)) << when << ": " << qPrintable(a->text()) << " drawn in "
                                                        << qPrintable(ink->name()) << ", not " << qPrintable(text.name());
            }
        }
    };
    expectInk("never shown");

    // The appearance is changed through the preference, and the assertion makes sure the delegate
    // has taken it on before a menu is opened.
    Preferences::shared().setValue(prefkeys::appearanceMode, QStringLiteral("dark"));
    ASSERT_TRUE(m_delegate->isDarkAppearance());
    for (QMenu *opened : allMenus()) {
        // popup() returns at once, where exec() would wait for a choice. Being shown, even this
        // briefly, is the menu's occasion to renew its symbols.
        opened->popup(QPoint(0, 0));
        opened->hide();
    }
    expectInk("opened in dark");
    // The preferences are shared by the whole process and TearDown does not remove this key, so a
    // value left here would reach the tests that follow.
    Preferences::shared().setValue(prefkeys::appearanceMode, QStringLiteral("light"));
    Preferences::shared().remove(prefkeys::appearanceMode);
}

// The loop at the end covers the direct items of every top-level menu but not their submenus, and
// it skips Zoom to Fit for all three old keys.
TEST_F(MainMenuTest, TheTwoCorrectedKeysAreTheOnesInTheTable)
{
    EXPECT_EQ(item(QStringLiteral("View"), QStringLiteral("Show Library"))->shortcut(),
              QKeySequence(QStringLiteral("Ctrl+Shift+L")));
    EXPECT_EQ(item(QStringLiteral("Window"), QStringLiteral("Show Next Tab"))->shortcut(),
              QKeySequence(QStringLiteral("Ctrl+Tab")));
    EXPECT_EQ(item(QStringLiteral("Window"), QStringLiteral("Show Previous Tab"))->shortcut(),
              QKeySequence(QStringLiteral("Ctrl+Shift+Tab")));
    // Nothing is left on the old keys.
    for (QAction *top : m_bar->actions())
        for (QAction *a : top->menu()->actions())
            for (const char *old : {"Ctrl+0", "Ctrl+Shift+]", "Ctrl+Shift+["})
                if (a->text() != QLatin1String("Zoom to Fit")) // Ctrl+0 is Zoom to Fit's, as the palette says
                    EXPECT_NE(a->shortcut(), QKeySequence(QString::fromLatin1(old))) << qPrintable(a->text());
}

TEST_F(MainMenuTest, SubmenusHoldExportAsAndTheRecentDocumentsAboveClearMenu)
{
    QMenu *exportAs = item(QStringLiteral("File"), QStringLiteral("Export As"))->menu();
    ASSERT_TRUE(exportAs);
    // Asserted because both entries are then read by index.
    ASSERT_EQ(exportAs->actions().size(), 2);
    EXPECT_EQ(exportAs->actions()[0]->text(), QStringLiteral("Images (JPEG, PNG, TIFF)..."));
    EXPECT_EQ(exportAs->actions()[0]->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+E")));
    EXPECT_EQ(exportAs->actions()[1]->text(), QStringLiteral("Plain Text..."));

    // The recent documents are static to the controller and not part of the fixture's delegate, so
    // the list is emptied before the two papers are noted.
    PDFDocumentController::clearRecentDocuments();
    PDFDocumentController::noteNewRecentDocument(QStringLiteral("/papers/a.pdf"));
    PDFDocumentController::noteNewRecentDocument(QStringLiteral("/papers/b.pdf"));
    QMenu *recent = item(QStringLiteral("File"), QStringLiteral("Open Recent"))->menu();
    ASSERT_TRUE(recent);
    // The submenu is filled when it is about to be shown. No menu opens in this test, so the
    // signal is sent by hand, and sent again after clearing to have the entries rebuilt.
    emit recent->aboutToShow();
    QStringList texts;
    for (QAction *a : recent->actions())
        texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    // The latest document comes first: b was noted after a and stands above it. Entries show the
    // file name without its folder.
    EXPECT_EQ(texts, (QStringList{"b.pdf", "a.pdf", "-", "Clear Menu"}));
    recent->actions().last()->trigger();
    EXPECT_TRUE(PDFDocumentController::recentDocuments().isEmpty());
    emit recent->aboutToShow();
    // With no recent documents the separator goes as well, and one disabled entry is left.
    ASSERT_EQ(recent->actions().size(), 1);
    EXPECT_FALSE(recent->actions().first()->isEnabled()) << "nothing to clear";
}

TEST_F(MainMenuTest, TheWindowMenuListsTheOpenWindows)
{
    // Opens a second window, so that the list has another title to show beside the main one.
    m_delegate->showSettingsWindow();
    QMenu *window = menu(QStringLiteral("Window"));
    emit window->aboutToShow();
    QStringList texts;
    for (QAction *a : window->actions())
        texts << a->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("Settings")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Vesklore")));
    // Counted after the first rebuild, when the window entries are already in. A rebuild that
    // failed to remove its earlier entries would make the second count larger.
    const qsizetype count = window->actions().size();
    emit window->aboutToShow();
    EXPECT_EQ(window->actions().size(), count) << "rebuilt, not appended";
}

TEST_F(MainMenuTest, DocumentItemsPostTheirActionAndEditItemsActOnTheFocusedField)
{
    QList<DocumentAction> posted;
    // The notification object outlives this test, and the lambda writes to a local list. Tying the
    // connection to this context ends it with the test; otherwise a later post would write to a
    // list that is gone. The context is declared after the list and so is destroyed before it.
    QObject context;
    QObject::connect(&DocumentNotifications::shared(), &DocumentNotifications::documentActionPosted, &context,
                     [&posted](DocumentAction a) { posted << a; });
    // The two items sit in different menus, yet both reach the same shared signal, in the order
    // they were triggered.
    item(QStringLiteral("View"), QStringLiteral("Zoom In"))->trigger();
    item(QStringLiteral("Help"), QStringLiteral("Accessibility Check..."))->trigger();
    EXPECT_EQ(posted, (QList<DocumentAction>{DocumentAction::zoomIn, DocumentAction::accessibilityCheck}));

    MainWindow *window = m_delegate->mainWindow();
    auto *field = new QLineEdit(window);
    field->setText(QStringLiteral("hello"));
    field->show();
    window->activateWindow();
    field->setFocus();
    QApplication::setActiveWindow(window);
    // Focus may arrive only after the event loop has run, so the test waits for it, at most two
    // seconds.
    ASSERT_TRUE(QTest::qWaitFor([field] { return field->hasFocus(); }, 2000));
    // The three edit steps build on each other: Cut needs the selection, and Undo needs the cut to
    // bring the text back.
    item(QStringLiteral("Edit"), QStringLiteral("Select All"))->trigger();
    EXPECT_EQ(field->selectedText(), QStringLiteral("hello"));
    item(QStringLiteral("Edit"), QStringLiteral("Cut"))->trigger();
    EXPECT_TRUE(field->text().isEmpty());
    item(QStringLiteral("Edit"), QStringLiteral("Undo"))->trigger();
    EXPECT_EQ(field->text(), QStringLiteral("hello"));
}

// A focus widget with no edit slots and no key handling of its own. After
// `limit` shortcut overrides it claims the key, so a key handed back to the
// shortcuts again and again ends instead of overflowing the stack.
class PlainFocus final : public QWidget
{
public:
    explicit PlainFocus(QWidget *parent, bool claimsEditKeys = false) : QWidget(parent), m_claims(claimsEditKeys)
    {
        setFocusPolicy(Qt::StrongFocus);
    }
    int overrides = 0;
    QList<QKeyCombination> pressed;

protected:
    bool event(QEvent *event) override
    {
        // Qt sends this event before it looks for a matching shortcut. Accepting it claims the
        // key, which then arrives as an ordinary key press, and the shortcut does not run.
        if (event->type() == QEvent::ShortcutOverride) {
            ++overrides;
            // The count goes up before the test, so with a limit of 20 the 21st override is the
            // first one claimed by a widget that claims nothing itself.
            if (m_claims || overrides > limit) {
                event->accept();
                return true;
            }
        }
        return QWidget::event(event);
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        // QTest presses the modifiers first.
        const int key = event->key();
        // Ctrl+Shift+Z arrives as three presses, of which only the Z is kept, together with its
        // modifiers. The base class is not called, so the press ends here and does not travel on
        // to the parent.
        if (key != Qt::Key_Control && key != Qt::Key_Shift && key != Qt::Key_Alt && key != Qt::Key_Meta)
            pressed << event->keyCombination();
    }

private:
    static constexpr int limit = 20;
    bool m_claims;
};

// The key is the one the test presses. The standard key names the whole set of bindings that a key
// sent by the menu item may come from.
struct EditKeyCase
{
    const char *name;
    const char *title;
    QKeyCombination key;
    QKeySequence::StandardKey standard;
};

// The fixture already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class MainMenuEditKeys : public MainMenuTest, public testing::WithParamInterface<EditKeyCase>
{
protected:
    // Shortcuts and focus need an active window, so the window is shown and activated before the
    // widget asks for focus. The checks are EXPECTs because an ASSERT cannot be used in a function
    // that returns a value.
    PlainFocus *focusPlain(bool claims = false)
    {
        MainWindow *window = m_delegate->mainWindow();
        window->show();
        QApplication::setActiveWindow(window);
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        auto *plain = new PlainFocus(window, claims);
        plain->show();
        plain->setFocus();
        EXPECT_TRUE(QTest::qWaitFor([plain] { return plain->hasFocus(); }, 2000));
        return plain;
    }
};

// The key runs its item once; with nothing to act on, the item does nothing
// and does not send the key back to the shortcut that caught it.
TEST_P(MainMenuEditKeys, RunTheirItemOnceWhereNothingAnswersThem)
{
    PlainFocus *plain = focusPlain();
    QAction *action = item(QStringLiteral("Edit"), QString::fromUtf8(GetParam().title));
    ASSERT_TRUE(action);
    int runs = 0;
    QObject::connect(action, &QAction::triggered, plain, [&runs] { ++runs; });
    QTest::keyClick(plain, GetParam().key.key(), GetParam().key.keyboardModifiers());
    EXPECT_EQ(runs, 1);
    // The shortcut used the key up, so the widget must not have seen it as a press.
    EXPECT_TRUE(plain->pressed.isEmpty());

    // The same item chosen in the menu.
    runs = 0;
    // Reset so that the overrides of the key click do not count towards the menu's own run.
    plain->overrides = 0;
    action->trigger();
    EXPECT_EQ(runs, 1);
    // Triggering the item may offer the key to the focus widget once. More overrides than that
    // would mean the key went round through the shortcut and the item again.
    EXPECT_LE(plain->overrides, 1);
    EXPECT_TRUE(plain->pressed.isEmpty());
}

// A widget that takes the edit keys ahead of the shortcuts (a web page)
// gets the item's key once when the item is chosen in the menu.
TEST_P(MainMenuEditKeys, ReachAWidgetThatClaimsTheKeyOnce)
{
    // With true the widget accepts each shortcut override, so a typed edit key reaches it as a
    // press and passes the menu by.
    PlainFocus *plain = focusPlain(true);
    QAction *action = item(QStringLiteral("Edit"), QString::fromUtf8(GetParam().title));
    ASSERT_TRUE(action);
    int runs = 0;
    QObject::connect(action, &QAction::triggered, plain, [&runs] { ++runs; });
    QTest::keyClick(plain, GetParam().key.key(), GetParam().key.keyboardModifiers());
    EXPECT_EQ(runs, 0) << "the widget took the key";
    EXPECT_EQ(plain->pressed, QList<QKeyCombination>{GetParam().key});
    // Forgets the typed key, so that what is found next can only come from the menu item.
    plain->pressed.clear();
    action->trigger();
    EXPECT_EQ(runs, 1);
    ASSERT_EQ(plain->pressed.size(), 1);
    // The item may send whichever binding the platform lists for the command, and a command can
    // have several; Copy, for one, is often bound to Ctrl+Insert beside Ctrl+C. The test therefore
    // asks for membership, not for the key it typed itself.
    EXPECT_TRUE(QKeySequence::keyBindings(GetParam().standard).contains(QKeySequence(plain->pressed.first())));
}

INSTANTIATE_TEST_SUITE_P(Keys, MainMenuEditKeys,
                         testing::Values(EditKeyCase{"undo", "Undo", Qt::CTRL | Qt::Key_Z, QKeySequence::Undo},
                                         EditKeyCase{"redo", "Redo", Qt::CTRL | Qt::SHIFT | Qt::Key_Z, QKeySequence::Redo},
                                         EditKeyCase{"cut", "Cut", Qt::CTRL | Qt::Key_X, QKeySequence::Cut},
                                         EditKeyCase{"copy", "Copy", Qt::CTRL | Qt::Key_C, QKeySequence::Copy},
                                         EditKeyCase{"paste", "Paste", Qt::CTRL | Qt::Key_V, QKeySequence::Paste},
                                         EditKeyCase{"selectAll", "Select All", Qt::CTRL | Qt::Key_A, QKeySequence::SelectAll}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(MainMenuTest, PDFItemsAreEnabledOnlyWhileAPDFTabIsInFront)
{
    AppState *state = m_delegate->appState();
    QMenu *exportAs = item(QStringLiteral("File"), QStringLiteral("Export As"))->menu();
    ASSERT_TRUE(exportAs);
    // Collects the titles that are enabled at the moment of the call. The entries of Export As are
    // added separately because item() does not look into submenus.
    const auto enabled = [&] {
        QStringList on;
        for (const QString &title : pdfItems())
            if (item(QStringLiteral("File"), title)->isEnabled())
                on << title;
        for (QAction *a : exportAs->actions())
            if (a->isEnabled())
                on << a->text();
        return on;
    };
    struct Front
    {
        const char *name;
        std::optional<TabContentKind> kind; // none: the library
    };
    const Front fronts[] = {{"library", std::nullopt},
                            {"web page", TabContentKind::html},
                            {"Markdown", TabContentKind::markdown},
                            {"media", TabContentKind::media},
                            {"PDF", TabContentKind::pdf}};
    for (const Front &front : fronts) {
        // Adding a tab also brings it to the front, so no selection is needed. An active tab id
        // without a value stands for the library.
        if (front.kind)
            state->addTab(new DocumentTab(*front.kind, QString::fromUtf8(front.name)));
        else
            state->setActiveTabID(std::nullopt);
        // An empty optional never equals a value, so the library counts as not a PDF without a
        // check of its own.
        const bool pdf = front.kind == TabContentKind::pdf;
        // A PDF in front enables the nine File items and the two entries of Export As, 11 in all;
        // the other fronts enable none of them.
        EXPECT_EQ(enabled().size(), pdf ? pdfItems().size() + 2 : 0) << front.name << ": " << qPrintable(enabled().join(", "));
        // Items for every tab stay as they are.
        EXPECT_TRUE(item(QStringLiteral("File"), QStringLiteral("Share..."))->isEnabled()) << front.name;
        EXPECT_TRUE(item(QStringLiteral("File"), QStringLiteral("Close Tab"))->isEnabled()) << front.name;
    }
    // Back to a web page after the PDF: off again.
    state->selectTab(state->openTabs().first()->id());
    EXPECT_TRUE(enabled().isEmpty()) << qPrintable(enabled().join(", "));
}

TEST(MainMenuKeys, TheBareKeysAreTheTablesKeysWithoutModifiers)
{
    // Works on the menu's specification alone, so no application has to be launched. F, =, - and 0
    // are extra keys of items whose menu entry shows a Ctrl key; the rest are the entries' own
    // keys.
    const QList<QKeySequence> bare = BareKeyGuard::bareKeysOf(mainMenuSpec());
    QStringList texts;
    for (const QKeySequence &k : bare)
        texts << k.toString(QKeySequence::PortableText);
    // Both lists are sorted, so the order in the table does not matter. A key listed twice would
    // still fail, as the lengths would differ.
    texts.sort();
    QStringList expected{"F", "=", "-", "0", "]", "[", "Up", "Down", "Home", "End"};
    expected.sort();
    EXPECT_EQ(texts, expected);
}

// Pairs one unmodified key with the document action it must post from a viewer.
struct BareKeyCase
{
    const char *name;
    Qt::Key key;
    DocumentAction action;
};

class MainMenuBareKeys : public MainMenuTest, public testing::WithParamInterface<BareKeyCase>
{
};

// The same key is pressed twice, first in a text field and then in a viewer. The list must be
// empty in between, so the single action found at the end can only come from the second press.
TEST_P(MainMenuBareKeys, ActInADocumentViewerAndAreTypedInAField)
{
    MainWindow *window = m_delegate->mainWindow();
    window->show();
    QApplication::setActiveWindow(window);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QList<DocumentAction> posted;
    QObject context;
    QObject::connect(&DocumentNotifications::shared(), &DocumentNotifications::documentActionPosted, &context,
                     [&posted](DocumentAction a) { posted << a; });

    auto *field = new QLineEdit(window);
    field->show();
    field->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([field] { return field->hasFocus(); }, 2000));
    QTest::keyClick(field, GetParam().key);
    EXPECT_TRUE(posted.isEmpty()) << "typed in the field";
    // Keys such as Down and Home type no character, so the typed text is checked for = alone.
    if (GetParam().key == Qt::Key_Equal)
        EXPECT_EQ(field->text(), QStringLiteral("="));

    auto *viewer = new QWidget(window);
    // This property is what marks a widget as a document viewer, so a plain QWidget can stand for
    // one. The field above lacks it and keeps its keys.
    viewer->setProperty("veskDocumentViewer", true);
    viewer->setFocusPolicy(Qt::StrongFocus);
    viewer->show();
    viewer->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([viewer] { return viewer->hasFocus(); }, 2000));
    QTest::keyClick(viewer, GetParam().key);
    // Comparing whole lists also catches a key that posts its action twice, for instance once as a
    // shortcut and once as a bare key.
    EXPECT_EQ(posted, QList<DocumentAction>{GetParam().action});
}

INSTANTIATE_TEST_SUITE_P(Keys, MainMenuBareKeys,
                         testing::Values(BareKeyCase{"equal", Qt::Key_Equal, DocumentAction::zoomIn},
                                         BareKeyCase{"zero", Qt::Key_0, DocumentAction::zoomToFit},
                                         BareKeyCase{"f", Qt::Key_F, DocumentAction::find},
                                         BareKeyCase{"bracket", Qt::Key_BracketLeft, DocumentAction::rotateLeft},
                                         BareKeyCase{"down", Qt::Key_Down, DocumentAction::nextPage},
                                         BareKeyCase{"home", Qt::Key_Home, DocumentAction::firstPage}),
                         [](const auto &info) { return std::string(info.param.name); });

// Find and the zooms answer their Ctrl keys wherever the focus is: in a
// field (the find field, a sidebar) as in the page.
struct CtrlKeyCase
{
    const char *name;
    Qt::Key key;
    // Chooses the focus widget: a plain widget marked as a viewer, or a text field.
    bool inViewer;
    DocumentAction action;
};

class MainMenuCtrlKeys : public MainMenuTest, public testing::WithParamInterface<CtrlKeyCase>
{
};

// Unlike the bare keys, these have to post their action from a text field as well, because the
// Ctrl key belongs to the menu item itself.
TEST_P(MainMenuCtrlKeys, ActWhereverTheFocusIs)
{
    MainWindow *window = m_delegate->mainWindow();
    window->show();
    QApplication::setActiveWindow(window);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QList<DocumentAction> posted;
    QObject context;
    QObject::connect(&DocumentNotifications::shared(), &DocumentNotifications::documentActionPosted, &context,
                     [&posted](DocumentAction a) { posted << a; });
    QWidget *target = nullptr;
    if (GetParam().inViewer) {
        target = new QWidget(window);
        target->setProperty("veskDocumentViewer", true);
        target->setFocusPolicy(Qt::StrongFocus);
    } else {
        target = new QLineEdit(window);
    }
    target->show();
    target->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([target] { return target->hasFocus(); }, 2000));
    QTest::keyClick(target, GetParam().key, Qt::ControlModifier);
    EXPECT_EQ(posted, QList<DocumentAction>{GetParam().action});
    // The cast gives null for the viewer, so the check runs for fields only: the key must act
    // without leaving a character behind.
    if (auto *field = qobject_cast<QLineEdit *>(target)) {
        EXPECT_TRUE(field->text().isEmpty());
    }
    // The menu shows the Ctrl key; the bare one still works in the page.
    EXPECT_EQ(BareKeyGuard::bareKeysOf(mainMenuSpec()).count(QKeySequence(GetParam().key)), 1);
}

// Find, Zoom Out and Zoom to Fit are tried from both places, Zoom In from a field only.
INSTANTIATE_TEST_SUITE_P(Keys, MainMenuCtrlKeys,
                         testing::Values(CtrlKeyCase{"findInAField", Qt::Key_F, false, DocumentAction::find},
                                         CtrlKeyCase{"findInThePage", Qt::Key_F, true, DocumentAction::find},
                                         CtrlKeyCase{"zoomInInAField", Qt::Key_Equal, false, DocumentAction::zoomIn},
                                         CtrlKeyCase{"zoomOutInAField", Qt::Key_Minus, false, DocumentAction::zoomOut},
                                         CtrlKeyCase{"zoomOutInThePage", Qt::Key_Minus, true, DocumentAction::zoomOut},
                                         CtrlKeyCase{"fitInAField", Qt::Key_0, false, DocumentAction::zoomToFit},
                                         CtrlKeyCase{"fitInThePage", Qt::Key_0, true, DocumentAction::zoomToFit}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace main_menu_test
} // namespace vesk
