/*
 * Changes the application state and checks which layers, overlays, toasts and sheets the root view
 * shows in answer. The fixture puts a root view in a real window and replaces its delayed-job
 * runner with one that stores the jobs, so a test decides when a timeout happens. Most checks
 * follow a state change directly, without running the event loop, and so also require the view to
 * react at once. Only animations and the export's finish are waited for.
 */
#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QDir>
#include <QPushButton>
#include <QTest>

#include "app/AppState.h"
#include "ui/VeskStyle.h"
#include "app/views/ContentView.h"
#include "ui/controls/ProgressOverlay.h"
#include "app/views/RightPanelContentView.h"
#include "app/views/RootView.h"
#include "app/views/TabBarView.h"

namespace vesk {
namespace {

// The state is declared before the window and is therefore destroyed after it, so it outlives the
// root view that was handed its address.
class Root : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = new RootView(&state, &window);
        // Stores the delay and the job instead of starting a timer. A test that takes a job out
        // leaves its delay behind, so the two lists match by index only until then.
        root->setDelayedJobRunner([this](int ms, std::function<void()> job) {
            delays.append(ms);
            jobs.append(std::move(job));
        });
        window.resize(1000, 700);
        root->resize(1000, 700);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // The new tab also comes to the front, which the tests rely on: after opening A and then B,
    // B's view is the visible one.
    DocumentTab *open(const char *title, TabContentKind kind = TabContentKind::pdf)
    {
        auto *tab = new DocumentTab(kind, QString::fromUtf8(title));
        state.addTab(tab);
        return tab;
    }
    // isVisible() is false for a child of a hidden window, so this is meaningful only because
    // SetUp shows the window. Callers compare the whole list, which also catches a second layer
    // left showing.
    QList<QWidget *> visibleLayers() const
    {
        QList<QWidget *> out;
        for (QWidget *w : root->layers())
            if (w->isVisible())
                out.append(w);
        return out;
    }

    AppState state;
    QWidget window;
    RootView *root = nullptr;
    QList<int> delays;
    QList<std::function<void()>> jobs;
};

TEST_F(Root, WithNothingOpenOnlyTheLibraryShows)
{
    EXPECT_EQ(visibleLayers(), QList<QWidget *>{root->libraryLayer()});
    EXPECT_TRUE(root->tabBar()->isVisible());
}

TEST_F(Root, SwitchingTabsKeepsEveryViewAlive)
{
    DocumentTab *a = open("A");
    DocumentTab *b = open("B", TabContentKind::html);
    ContentView *viewA = root->contentView(a->id());
    ContentView *viewB = root->contentView(b->id());
    ASSERT_TRUE(viewA && viewB);
    EXPECT_EQ(visibleLayers(), QList<QWidget *>{viewB});
    // The active mark is checked on the right panel as well as on the view itself, since it has to
    // reach the controls inside.
    EXPECT_FALSE(style::isTabActive(viewA->rightPanel()));
    EXPECT_TRUE(style::isTabActive(viewB->rightPanel()));

    state.selectTab(a->id());
    // Goes through having no active tab, so the view must survive that as well as a direct switch
    // from B to A.
    state.setActiveTabID(std::nullopt);
    state.selectTab(a->id());
    EXPECT_EQ(root->contentView(a->id()), viewA) << "never rebuilt by a switch";
    EXPECT_EQ(visibleLayers(), QList<QWidget *>{viewA});
    EXPECT_TRUE(style::isTabActive(viewA));
    EXPECT_FALSE(style::isTabActive(viewB));

    state.closeTab(a->id());
    EXPECT_EQ(root->contentView(a->id()), nullptr);
}

TEST_F(Root, AnUnknownFrontIdLeavesTheAreaEmpty)
{
    open("A");
    // A fresh id matches no open tab. The library must not step in as a fallback here, so the
    // expected list is empty.
    state.setActiveTabID(QUuid::createUuid());
    EXPECT_TRUE(visibleLayers().isEmpty());
}

TEST_F(Root, QuizReviewHasItsOwnLayer)
{
    open("A");
    state.startQuizReview();
    ASSERT_TRUE(root->quizLayer());
    EXPECT_EQ(visibleLayers(), QList<QWidget *>{root->quizLayer()});
    state.endQuizReview();
    EXPECT_EQ(visibleLayers().size(), 1);
    EXPECT_NE(visibleLayers().first(), root->libraryLayer()) << "back to the tab it came from";
}

TEST_F(Root, PresentationHidesTheTabBarUntilItEnds)
{
    DocumentTab *a = open("Slides");
    // The flag belongs to the tab's document state, not to the application state, so the root has
    // to follow the state of the tab in front.
    a->viewModel()->state()->setPresentationMode(true);
    EXPECT_FALSE(root->tabBar()->isVisible());
    ASSERT_TRUE(root->presentationOverlay());
    // geometry() is in the parent's coordinates, so this equality means position 0,0 and the
    // root's full 1000 by 700.
    EXPECT_EQ(root->presentationOverlay()->geometry(), root->rect()) << "covers the whole window";
    a->viewModel()->state()->setPresentationMode(false);
    EXPECT_TRUE(root->tabBar()->isVisible());
    EXPECT_EQ(root->presentationOverlay(), nullptr);
}

TEST_F(Root, LoadingDocumentShowsProcessingOverlay)
{
    DocumentTab *a = open("Big");
    ContentView *view = root->contentView(a->id());
    EXPECT_EQ(view->progressOverlay(), nullptr);
    a->viewModel()->state()->setLoading(true);
    // The overlay exists only while loading, so it is fetched anew for each check and must be
    // there before its message is read.
    ASSERT_TRUE(view->progressOverlay());
    EXPECT_EQ(view->progressOverlay()->message(), "Processing...");
    EXPECT_TRUE(view->progressOverlay()->isSpinnerShown());
    EXPECT_FALSE(view->progressOverlay()->isCancelShown());
    a->viewModel()->state()->setLoading(false);
    EXPECT_EQ(view->progressOverlay(), nullptr);
}

TEST_F(Root, ToastAppearsFortyEightBelowTheTopAndClearsOnce)
{
    state.setImportNotification(QStringLiteral("Imported \"Paper\""));
    ASSERT_TRUE(root->toast()->isShown());
    EXPECT_EQ(root->toast()->text(), "Imported \"Paper\"");
    ASSERT_EQ(jobs.size(), 1);
    EXPECT_EQ(delays.first(), 3000);
    // The toast slides to its place, so its final position is polled for instead of read at once.
    ASSERT_TRUE(QTest::qWaitFor([this] { return root->toast()->y() == 40; }, 2000)) << "slid in";
    // One pixel is allowed for integer rounding: a toast 300 wide at x 350 has its QRect centre at
    // 499, while half the root's width is 500.
    EXPECT_NEAR(root->toast()->geometry().center().x(), root->width() / 2, 1);

    // A second notice while the toast is up replaces the text, same clock.
    state.setImportNotification(QStringLiteral("Imported 2 items"));
    EXPECT_EQ(root->toast()->text(), "Imported 2 items");
    EXPECT_EQ(jobs.size(), 1);

    // Taken out before it runs, which leaves the list empty, so the count of 1 at the end can only
    // be a new job.
    jobs.takeFirst()();
    EXPECT_FALSE(state.importNotification());
    // isShown() turns false as soon as the notice is cleared, while the widget is hidden only
    // after sliding out.
    EXPECT_FALSE(root->toast()->isShown());
    EXPECT_TRUE(QTest::qWaitFor([this] { return root->toast()->isHidden(); }, 2000)) << "slid out";

    state.setImportNotification(QStringLiteral("Again"));
    EXPECT_EQ(jobs.size(), 1) << "a new appearance schedules a new clearing";
}

TEST_F(Root, SheetCloseClearsFlagThenUrl)
{
    // The export sheet runs its export (of this HOME's library) first.
    state.setBackupExportURL(QUrl::fromLocalFile(QDir::homePath() + QStringLiteral("/Vesklore-Backup.vesklore")));
    // Setting the flag presents the sheet immediately, so the URL has to be set before it.
    state.setShowBackupExport(true);
    QDialog *sheet = root->openSheet();
    ASSERT_TRUE(sheet);
    QPushButton *done = nullptr;
    // The button appears only once the export has finished, hence the polling and the long limit.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (done = sheet->findChild<QPushButton *>(QStringLiteral("doneButton"))); },
                                20000));
    done->click();
    EXPECT_FALSE(state.showBackupExport());
    EXPECT_FALSE(state.backupExportURL());
}

TEST_F(Root, SheetClosedBySystemClearsOnlyItsFlag)
{
    state.setBackupRestoreURL(QUrl::fromLocalFile(QDir::homePath() + QStringLiteral("/a.vesklore")));
    state.setShowBackupRestore(true);
    ASSERT_TRUE(root->openSheet());
    EXPECT_TRUE(state.areDataFolderWritersStopped()) << "the restore sheet stops the writers";
    // Ends the dialog without its own buttons. Unlike the Done button in the export test, this
    // clears the flag but leaves the URL.
    root->openSheet()->done(QDialog::Rejected);
    EXPECT_FALSE(state.showBackupRestore());
    EXPECT_TRUE(state.backupRestoreURL()) << "the URL stays until replaced";
}

TEST_F(Root, SheetFlagWithoutUrlPresentsAnEmptySheet)
{
    state.setShowZoteroImport(true);
    ASSERT_TRUE(root->openSheet());
    // The sheet still opens, so openSheet() being non-null doesn't mean that it has content.
    EXPECT_EQ(root->openSheet()->findChild<QDialogButtonBox *>(), nullptr);
}

} // namespace
} // namespace vesk
