// The hands layer's own promises, each through the road a person's input
// takes: typed keys reach the focused field, an X click on a menu title
// opens and paints the menu, a modal dialog a menu item opens is answered
// from inside its loop and the focus comes back to the window.
#include "HandsSupport.h"

#include "app/views/MainWindow.h"
#include "browser/views/LibraryTableView.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>

#include <X11/keysym.h>

#include <gtest/gtest.h>

namespace vesk::test {
namespace {

QLineEdit *librarySearchField(HandsApp &app)
{
    for (QLineEdit *field : app.findAll<QLineEdit>())
        if (field->placeholderText() == QLatin1String("Search Library"))
            return field;
    return nullptr;
}

TEST(HandsLayer, TypedKeysReachTheFieldAClickFocused)
{
    HandsApp app;
    QLineEdit *field = librarySearchField(app);
    ASSERT_NE(field, nullptr) << "the library's search field is not shown";
    app.click(field);
    ASSERT_TRUE(app.waitFor([field] { return field->hasFocus(); }));
    app.type(QStringLiteral("Graph theory 2"));
    EXPECT_EQ(field->text(), QStringLiteral("Graph theory 2"));
    app.key(Qt::CTRL | Qt::Key_A);
    app.key(Qt::Key_Backspace);
    EXPECT_EQ(field->text(), QString());
}

TEST(HandsLayer, AnXClickOnAMenuTitleOpensAndPaintsTheMenu)
{
    HandsApp app;
    XInput input;
    ASSERT_TRUE(input.isOpen()) << "no XTest on the test's display";
    PaintClock paints;
    const HandsApp::MenuTitle view = app.menuTitle(QStringLiteral("View"));
    ASSERT_TRUE(view.menu);
    QMenu *menu = view.menu;
    const auto sent = input.clickAt(view.onScreen);
    ASSERT_TRUE(app.waitFor([menu] { return menu->isVisible(); }));
    ASSERT_TRUE(app.waitFor(
        [&] { return paints.firstPaintAfter(sent, [menu](QWidget *w) { return w == menu; }).has_value(); }));
    // What the screen shows there is the menu, not the window below it.
    const QImage shown = app.shown(menu);
    ASSERT_FALSE(shown.isNull());
    EXPECT_EQ(shown.size(), menu->size());
    input.keyTap(XK_Escape);
    EXPECT_TRUE(app.waitFor([menu] { return !menu->isVisible(); }));
}

TEST(HandsLayer, AModalDialogIsAnsweredInsideItsLoopAndTheFocusComesBack)
{
    HandsApp app;
    bool answered = false;
    app.whenShown<QFileDialog>([&](QFileDialog *dialog) {
        answered = dialog->windowTitle() == QLatin1String("Select a folder to import as a collection");
        app.key(Qt::Key_Escape);
    });
    ASSERT_TRUE(app.chooseMenu({QStringLiteral("File"), QStringLiteral("Import Folder...")}));
    EXPECT_TRUE(answered);
    EXPECT_TRUE(app.waitFor([] { return !QApplication::activeModalWidget(); }));
    EXPECT_TRUE(app.waitFor([&] { return app.window().isActiveWindow(); }));
}

TEST(HandsLayer, ARightClickOpensTheContextMenuAndItsReleasePicksNothing)
{
    HandsApp app;
    const QList<LibraryTreeView *> tables = app.findAll<LibraryTreeView>();
    ASSERT_FALSE(tables.isEmpty()) << "the library table is not shown";
    QWidget *viewport = tables.first()->viewport();
    // The empty library's table: its menu of what can be added.
    app.click(viewport, QPoint(viewport->width() / 2, 60), Qt::RightButton);
    ASSERT_TRUE(app.waitFor([] { return qobject_cast<QMenu *>(QApplication::activePopupWidget()) != nullptr; }));
    // It deletes itself once closed.
    const QPointer<QMenu> menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    // Turned a while: a release that had picked an item would have closed
    // the menu and opened that item's dialog.
    (void)app.waitFor([] { return QApplication::activeModalWidget() != nullptr; }, 300);
    ASSERT_TRUE(menu);
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    app.key(Qt::Key_Escape);
    EXPECT_TRUE(app.waitFor([&menu] { return !menu || !menu->isVisible(); }));
}

} // namespace
} // namespace vesk::test
