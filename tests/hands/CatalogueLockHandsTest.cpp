// The window while another program (the sqlite3 shell, a process of its
// own) holds the catalogue's write lock: a person asks for a new collection
// through the sidebar's menu and its sheet, with clicks and typed text.
// The window keeps answering (an X click on a menu title is painted while
// the lock is still held, not after it), and the collection is made once
// the lock goes, or, for a lock that never goes, an alert says in words
// that it was not made and the library is as it was.
#include "HandsSupport.h"
#include "../library/store/OtherProgramLock.h"

#include "app/AppState.h"
#include "app/LibraryServices.h"
#include "app/views/MainWindow.h"
#include "library/catalog/CatalogDatabase.h"
#include "library/store/LibraryStore.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>

namespace vesk::test {
namespace {

struct LockCase
{
    const char *name;
    int holdMs;    // how long the other program holds the lock
    bool released; // false: it never lets go while the test runs
};

class CatalogueLockHands : public ::testing::TestWithParam<LockCase>
{
protected:
    static QAction *actionNamed(QMenu *menu, const QString &text)
    {
        for (QAction *a : menu->actions())
            if (a->text() == text)
                return a;
        return nullptr;
    }
    static std::optional<PDFCollection> collectionNamed(LibraryStore &store, const QString &name)
    {
        for (const PDFCollection &c : store.userCollections())
            if (c.name == name)
                return c;
        return std::nullopt;
    }
};

TEST_P(CatalogueLockHands, TheWindowAnswersAndTheCollectionIsMadeOrTheUserIsTold)
{
    const LockCase lockCase = GetParam();
    const QString name = QStringLiteral("Thesis chapters");
    HandsApp app;
    LibraryStore *store = app.state().libraryStore() ? app.state().libraryStore()->store() : nullptr;
    ASSERT_NE(store, nullptr);
    if (!lockCase.released)
        store->setLockPatience(std::chrono::milliseconds(1000));
    const qint64 collectionsBefore = store->userCollections().size();
    XInput input;
    ASSERT_TRUE(input.isOpen()) << "no XTest on the test's display";
    PaintClock paints;

    OtherProgramLock other(CatalogDatabase::databasePath());
    ASSERT_TRUE(other.started()) << "the sqlite3 shell is needed (scripts/install-deps installs it)";
    ASSERT_TRUE(other.lock());
    QElapsedTimer held;
    held.start();

    // The sidebar's collections area, its menu, "New Collection".
    auto *area = app.find<QScrollArea>(QStringLiteral("sidebar_collections_area"));
    ASSERT_NE(area, nullptr);
    QWidget *content = area->widget();
    ASSERT_NE(content, nullptr);
    // The menu runs a loop of its own: it is answered from inside it, once
    // it is the open popup.
    bool chosen = false;
    QTimer answer;
    answer.setInterval(10);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu || !menu->isVisible())
            return;
        answer.stop();
        if (QAction *newCollection = actionNamed(menu, QStringLiteral("New Collection"))) {
            chosen = true;
            app.click(menu, menu->actionGeometry(newCollection).center());
        } else {
            app.key(Qt::Key_Escape);
        }
    });
    answer.start();
    app.click(content, QPoint(content->width() / 2, content->height() - 8), Qt::RightButton);
    answer.stop();
    ASSERT_TRUE(chosen) << "the collections area's menu had no New Collection";

    // Its sheet: the name typed over "Untitled", then "Create Collection".
    QDialog *sheet = nullptr;
    ASSERT_TRUE(app.waitFor([&] {
        sheet = app.find<QDialog>(QStringLiteral("sheet_new_collection"));
        return sheet != nullptr;
    }));
    QLineEdit *field = sheet->findChild<QLineEdit *>();
    ASSERT_NE(field, nullptr);
    app.click(field);
    ASSERT_TRUE(app.waitFor([field] { return field->hasFocus(); }));
    app.key(Qt::CTRL | Qt::Key_A);
    app.type(name);
    ASSERT_EQ(field->text(), name);
    QPushButton *create = app.find<QPushButton>(QStringLiteral("Create Collection"));
    ASSERT_NE(create, nullptr);
    app.click(create);
    ASSERT_TRUE(app.waitFor([&] { return !app.find<QDialog>(QStringLiteral("sheet_new_collection")); }));

    // While the lock is still held, a real click is answered.
    const HandsApp::MenuTitle view = app.menuTitle(QStringLiteral("View"));
    ASSERT_TRUE(view.menu);
    QMenu *viewMenu = view.menu;
    const auto sent = input.clickAt(view.onScreen);
    ASSERT_TRUE(app.waitFor(
        [&] { return paints.firstPaintAfter(sent, [viewMenu](QWidget *w) { return w == viewMenu; }).has_value(); }));
    const auto painted = *paints.firstPaintAfter(sent, [viewMenu](QWidget *w) { return w == viewMenu; });
    const qint64 answerMs = std::chrono::duration_cast<std::chrono::milliseconds>(painted - sent).count();
    // Held for the lock, it would wait seconds; the 100 ms goal is the
    // benchmark's (bench_import_beside_vesk), this bound holds on a loaded
    // machine too.
    EXPECT_LE(answerMs, 1000) << "the click waited for the other program's lock";
    EXPECT_LT(held.elapsed(), qint64(lockCase.holdMs)) << "the window was held until the lock went";
    app.key(Qt::Key_Escape);
    ASSERT_TRUE(app.waitFor([viewMenu] { return !viewMenu->isVisible(); }));

    if (lockCase.released) {
        // Let go after the hold, then the collection is made and shown.
        ASSERT_TRUE(app.waitFor([&] { return held.elapsed() >= lockCase.holdMs; }, lockCase.holdMs + 5000));
        ASSERT_TRUE(other.commit());
        ASSERT_TRUE(app.waitFor([&] { return collectionNamed(*store, name).has_value(); }, 20000))
            << "the collection asked for during the lock was not made";
        const QString row = QStringLiteral("sidebar_collection_") + collectionNamed(*store, name)->id.toString(QUuid::WithoutBraces);
        EXPECT_TRUE(app.waitFor([&] { return app.find<QWidget>(row) != nullptr; })) << "the sidebar does not show it";
        EXPECT_EQ(store->userCollections().size(), collectionsBefore + 1);
        return;
    }
    // The lock stays: an alert says so, and nothing was made or lost.
    QString told;
    app.whenShown<QMessageBox>([&](QMessageBox *box) {
        told = box->text() + QLatin1Char('\n') + box->informativeText();
        app.key(Qt::Key_Return);
    });
    ASSERT_TRUE(app.waitFor([&] { return !told.isEmpty(); }, 30000)) << "no alert told the user";
    EXPECT_TRUE(told.contains(QStringLiteral("was not saved"))) << told.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("“") + name + QStringLiteral("”"))) << told.toStdString();
    EXPECT_TRUE(app.waitFor([] { return !QApplication::activeModalWidget(); }));
    EXPECT_FALSE(collectionNamed(*store, name).has_value());
    EXPECT_EQ(store->userCollections().size(), collectionsBefore);
    EXPECT_EQ(store->keptWrites(), 0);
}

INSTANTIATE_TEST_SUITE_P(Locks, CatalogueLockHands,
                         ::testing::Values(LockCase{"ThreeSeconds", 3000, true}, LockCase{"TenSeconds", 10000, true},
                                           LockCase{"NeverLetGo", 60000, false}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace vesk::test
