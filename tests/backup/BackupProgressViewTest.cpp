/*
 * Drives the export and restore sheets inside a temporary home, partly with progress and results
 * fed in by hand and partly with real runs that are waited for. The fixture's two sheets have
 * starting on show switched off, so only the test decides what they display; sheets built inside a
 * test without that switch start working as soon as they are shown. Widgets are looked up by
 * object name, which makes those names part of what the views must keep. Dismissing, revealing and
 * relaunching go to callbacks that merely count or record.
 */
#include "backup/views/BackupProgressView.h"

#include "BackupTestSupport.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>

namespace backup_sheet_test {

using namespace vesk;

// Searches the whole subtree and gives null when no widget has both this name and this type. Some
// tests rely on that null to prove that a widget was never built.
template <class W>
W *child(QWidget *sheet, const char *name)
{
    return sheet->findChild<W *>(QString::fromLatin1(name));
}

// Asks whether the widget would be visible if the sheet were, so a hidden parent between the two
// counts as hidden. A missing widget counts as not shown.
bool shown(QWidget *sheet, const char *name)
{
    QWidget *w = child<QWidget>(sheet, name);
    return w && w->isVisibleTo(sheet);
}

// Flattens the summary into "label=value" strings, such as "Files=1000", so that content and order
// are compared in one step. Label and value are searched within their own row because the names
// repeat.
QStringList rows(QWidget *sheet)
{
    QStringList out;
    for (QWidget *row : sheet->findChildren<QWidget *>(QStringLiteral("summaryRow")))
        out << child<QLabel>(row, "rowLabel")->text() + '=' + child<QLabel>(row, "rowValue")->text();
    return out;
}

// Collects hidden lines too; whether the list is open has to be checked separately.
QStringList errorLines(QWidget *sheet)
{
    QStringList out;
    for (QLabel *line : sheet->findChildren<QLabel *>(QStringLiteral("errorLine")))
        out << line->text();
    return out;
}

// Numbering from 1 makes the texts distinct, so a wrong slice or order of the displayed lines
// shows up in the comparison.
QStringList manyErrors(int count)
{
    QStringList errors;
    for (int i = 1; i <= count; ++i)
        errors << QStringLiteral("Failed to copy notes/%1.md: gone").arg(i);
    return errors;
}

// Holds one sheet of either kind. The temporary home is declared first and so destroyed last,
// after the sheets whose paths point into it.
class BackupSheets : public ::testing::Test
{
protected:
    void SetUp() override
    {
        options.temporaryFolder = home.path() + QStringLiteral("/tmp");
        // Replaces the checkpoint's pause with nothing, so it costs no real time.
        options.checkpointWait = [](std::chrono::milliseconds) {};
        exportSheet = std::make_unique<BackupExportProgressView>(
            QUrl::fromLocalFile(home.path() + QStringLiteral("/b.vesklore")), [this] { ++dismissed; }, options);
        // Otherwise show() would begin a real export, whose reports would mix with the ones a test
        // applies by hand.
        exportSheet->setStartsOnShow(false);
        exportSheet->reveal = [this](const QUrl &url) { revealed << url; };
        restoreSheet = std::make_unique<BackupRestoreProgressView>(
            QUrl::fromLocalFile(home.path() + QStringLiteral("/in.vesklore")), [this] { ++dismissed; }, options);
        restoreSheet->setStartsOnShow(false);
        restoreSheet->relaunch = [this] { ++relaunched; };
    }

    vesk::test::TempHome home;
    BackupService::Options options;
    std::unique_ptr<BackupExportProgressView> exportSheet;
    std::unique_ptr<BackupRestoreProgressView> restoreSheet;
    // Both sheets raise this same counter, so a test that uses the two must account for the sum.
    int dismissed = 0;
    int relaunched = 0;
    QList<QUrl> revealed;
};

// A total of zero means the amount of work is unknown and gives the spinner; a positive total
// gives the bar and the "n of m" label. The choice is made anew with a later report, so the view
// can go back to the spinner.
TEST_F(BackupSheets, RunningViewShowsASpinnerWithoutCountsAndABarWithThem)
{
    for (QDialog *sheet : {static_cast<QDialog *>(exportSheet.get()), static_cast<QDialog *>(restoreSheet.get())}) {
        sheet->show();
        EXPECT_TRUE(shown(sheet, "spinner"));
        EXPECT_FALSE(shown(sheet, "progressBar"));
        EXPECT_FALSE(shown(sheet, "countLabel"));
        EXPECT_EQ(sheet->width(), 420);
        // The search ignores visibility, so this demands that no push button exists yet, not
        // merely that it is hidden.
        EXPECT_EQ(sheet->findChildren<QPushButton *>().size(), 0) << "no button while running";
    }
    EXPECT_EQ(child<QLabel>(exportSheet.get(), "sheetTitle")->text(), "Exporting Library Backup");
    EXPECT_EQ(child<QLabel>(exportSheet.get(), "phaseLabel")->text(), "Preparing backup...");
    EXPECT_EQ(child<QLabel>(restoreSheet.get(), "sheetTitle")->text(), "Restoring from Backup");
    EXPECT_EQ(child<QLabel>(restoreSheet.get(), "phaseLabel")->text(), "Preparing restore...");

    // The two numbers are completed and total; 1 of 1 must fill the bar.
    exportSheet->applyProgress({BackupPhase::copying, 1, 1, QStringLiteral("paper.pdf")});
    auto *bar = child<QProgressBar>(exportSheet.get(), "progressBar");
    EXPECT_TRUE(bar->isVisibleTo(exportSheet.get()));
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_FALSE(shown(exportSheet.get(), "spinner"));
    EXPECT_EQ(child<QLabel>(exportSheet.get(), "countLabel")->text(), "1 of 1");
    EXPECT_EQ(child<QLabel>(exportSheet.get(), "fileNameLabel")->text(), "paper.pdf");

    // An empty file name hides its own label only, while the count stays.
    restoreSheet->applyProgress({RestorePhase::replacing, 12, 40, QString()});
    EXPECT_EQ(child<QLabel>(restoreSheet.get(), "countLabel")->text(), "12 of 40");
    EXPECT_FALSE(shown(restoreSheet.get(), "fileNameLabel"));
    EXPECT_TRUE(shown(restoreSheet.get(), "countLabel"));

    // Zero of zero brings the spinner back on a sheet that has just shown 12 of 40.
    restoreSheet->applyProgress({RestorePhase::done, 0, 0, QString()});
    EXPECT_EQ(child<QLabel>(restoreSheet.get(), "phaseLabel")->text(), "Done");
    EXPECT_TRUE(shown(restoreSheet.get(), "spinner"));
}

// Escape and close() reach a dialog by different routes, a key press and a close event, so both
// have to be refused while work is running.
TEST_F(BackupSheets, EscapeAndCloseDoNothingWhileRunning)
{
    exportSheet->show();
    QTest::keyClick(exportSheet.get(), Qt::Key_Escape);
    exportSheet->close();
    EXPECT_TRUE(exportSheet->isVisible());
    restoreSheet->show();
    QTest::keyClick(restoreSheet.get(), Qt::Key_Escape);
    restoreSheet->close();
    EXPECT_TRUE(restoreSheet->isVisible());
    EXPECT_EQ(dismissed, 0);
}

TEST_F(BackupSheets, ACleanExportShowsTheGreenSummaryAndRevealsTheArchive)
{
    exportSheet->show();
    const QUrl url = QUrl::fromLocalFile(home.path() + QStringLiteral("/b.vesklore"));
    exportSheet->applyResult({1000, 2'500'000, 1'200'000, url, {}});
    // A report can still arrive after the result; it must not replace the summary.
    exportSheet->applyProgress({BackupPhase::copying, 3, 5, QStringLiteral("late")});
    EXPECT_FALSE(shown(exportSheet.get(), "runningView")) << "later reports never bring the progress back";
    EXPECT_EQ(child<QLabel>(exportSheet.get(), "resultTitle")->text(), "Export Completed");
    EXPECT_EQ(child<QLabel>(exportSheet.get(), "resultSymbol")->property("symbolName").toString(), "checkmark.circle.fill");
    // A clean result has exactly three rows; the fourth, "Errors", appears only when there are
    // errors.
    EXPECT_EQ(rows(exportSheet.get()), (QStringList{QStringLiteral("Files=1000"),
                                                   QStringLiteral("Library size=") + formatBackupSize(2'500'000),
                                                   QStringLiteral("Archive size=") + formatBackupSize(1'200'000)}));
    EXPECT_EQ(child<QWidget>(exportSheet.get(), "errorDetails"), nullptr);
    auto *reveal = child<QPushButton>(exportSheet.get(), "revealButton");
    ASSERT_TRUE(reveal);
    EXPECT_EQ(reveal->text(), "Show in File Manager");
    reveal->click();
    EXPECT_EQ(revealed, QList<QUrl>{url});
    EXPECT_EQ(dismissed, 0) << "revealing leaves the sheet open";
    // Return must trigger Done although the reveal button was the one clicked last.
    QTest::keyClick(exportSheet.get(), Qt::Key_Return);
    EXPECT_EQ(dismissed, 1) << "Return is Done";
}

// Pairs the number of errors in the result with the number of lines the opened list may show.
struct ErrorCase
{
    int errors;
    int lines;
    const char *more; // the line after them, or none
};

// BackupSheets is a plain fixture without parameters, so the parameter interface is mixed in here
// to allow TEST_P on it.
class ExportErrors : public BackupSheets, public ::testing::WithParamInterface<ErrorCase>
{
};

TEST_P(ExportErrors, ShowAtMostFiftyLinesBehindACollapsedDisclosure)
{
    exportSheet->show();
    const QStringList errors = manyErrors(GetParam().errors);
    // The archive exists in this result, so errors only downgrade the title to "with Errors"; they
    // do not make the export a failure.
    exportSheet->applyResult({5, 100, 50, QUrl::fromLocalFile(home.path() + QStringLiteral("/b.vesklore")), errors});
    EXPECT_EQ(child<QLabel>(exportSheet.get(), "resultTitle")->text(), "Export Completed with Errors");
    EXPECT_EQ(child<QLabel>(exportSheet.get(), "resultSymbol")->property("symbolName").toString(),
              "exclamationmark.triangle.fill");
    const QStringList shownRows = rows(exportSheet.get());
    // Stops the test here on a wrong count, before last() is called on a list that might be empty.
    ASSERT_EQ(shownRows.size(), 4);
    EXPECT_EQ(shownRows.last(), QStringLiteral("Errors=") + QString::number(GetParam().errors));
    auto *toggle = child<QToolButton>(exportSheet.get(), "errorDetailsToggle");
    ASSERT_TRUE(toggle);
    EXPECT_EQ(toggle->text(), "Show error details");
    EXPECT_FALSE(shown(exportSheet.get(), "errorList"));
    toggle->click();
    EXPECT_TRUE(shown(exportSheet.get(), "errorList"));
    EXPECT_EQ(errorLines(exportSheet.get()), errors.mid(0, GetParam().lines));
    EXPECT_TRUE(exportSheet->findChildren<QLabel *>(QStringLiteral("errorLine")).first()->textInteractionFlags()
                & Qt::TextSelectableByMouse);
    auto *more = child<QLabel>(exportSheet.get(), "moreErrorsLine");
    // A missing label is compared as an empty text, so it fails the expectation instead of being
    // dereferenced.
    if (GetParam().more)
        EXPECT_EQ(more ? more->text() : QString(), QString::fromLatin1(GetParam().more));
    else
        EXPECT_EQ(more, nullptr);
}

// 50 and 51 sit on either side of the cap: 50 fits without a closing line, 51 leaves 1 over and
// 1000 leaves 950.
INSTANTIATE_TEST_SUITE_P(Cases, ExportErrors,
                         ::testing::Values(ErrorCase{1, 1, nullptr}, ErrorCase{50, 50, nullptr},
                                           ErrorCase{51, 50, "... and 1 more"}, ErrorCase{1000, 50, "... and 950 more"}),
                         [](const auto &info) { return "errors" + std::to_string(info.param.errors); });

// The missing archive URL is what makes this a failure; with a URL, the same kind of error list
// gives "Export Completed with Errors". With no archive there is nothing to reveal, so that button
// is not built.
TEST_F(BackupSheets, AnExportWithoutArchiveIsAFailureWithDoneAlone)
{
    exportSheet->show();
    exportSheet->applyResult({0, 0, 0, std::nullopt, {QStringLiteral("Compression failed: Read-only file system")}});
    EXPECT_EQ(child<QLabel>(exportSheet.get(), "resultTitle")->text(), "Export Failed");
    EXPECT_EQ(child<QLabel>(exportSheet.get(), "resultSymbol")->property("symbolName").toString(), "xmark.circle.fill");
    EXPECT_EQ(child<QPushButton>(exportSheet.get(), "revealButton"), nullptr);
    const auto buttons = exportSheet->findChildren<QPushButton *>();
    ASSERT_EQ(buttons.size(), 1);
    EXPECT_EQ(buttons.first()->text(), "Done");
}

// Walks through a failure with a message, a failure without one and a success. A failed sheet can
// be dismissed, but a successful one offers only the restart.
TEST_F(BackupSheets, RestoreOutcomes)
{
    restoreSheet->show();
    restoreSheet->applyResult({false, {QStringLiteral("Extraction failed: Not a zip archive")}});
    EXPECT_EQ(child<QLabel>(restoreSheet.get(), "resultTitle")->text(), "Restore Failed");
    EXPECT_EQ(child<QLabel>(restoreSheet.get(), "resultSymbol")->property("symbolName").toString(), "xmark.circle.fill");
    auto *message = child<QLabel>(restoreSheet.get(), "resultMessage");
    ASSERT_TRUE(message);
    EXPECT_EQ(message->text(), "Extraction failed: Not a zip archive");
    EXPECT_TRUE(message->textInteractionFlags() & Qt::TextSelectableByMouse);
    QTest::keyClick(restoreSheet.get(), Qt::Key_Return);
    EXPECT_EQ(dismissed, 1);

    // This sheet is never shown: applying a result builds the widgets regardless. With no error
    // text the message label is left out, not created empty.
    BackupRestoreProgressView empty(QUrl(), [] {}, options);
    empty.applyResult({false, {}});
    EXPECT_EQ(child<QLabel>(&empty, "resultMessage"), nullptr) << "only the icon and the title";
    EXPECT_TRUE(child<QLabel>(&empty, "resultTitle"));

    BackupRestoreProgressView done(QUrl(), [this] { ++dismissed; }, options);
    done.relaunch = [this] { ++relaunched; };
    done.show();
    done.applyResult({true, {}});
    EXPECT_EQ(child<QLabel>(&done, "resultTitle")->text(), "Restore Complete");
    EXPECT_EQ(child<QLabel>(&done, "resultMessage")->text(),
              "Vesklore needs to restart to load the restored library. Your previous data has been preserved in a "
              "separate folder.");
    const auto buttons = done.findChildren<QPushButton *>();
    ASSERT_EQ(buttons.size(), 1);
    EXPECT_EQ(buttons.first()->text(), "Restart Now");
    QTest::keyClick(&done, Qt::Key_Escape);
    done.close();
    EXPECT_TRUE(done.isVisible()) << "after a success the only way on is the restart";
    QTest::keyClick(&done, Qt::Key_Return);
    // Return now runs the relaunch callback. The dismissal count is still the 1 from the failed
    // sheet above, so restarting does not also dismiss.
    EXPECT_EQ(relaunched, 1);
    EXPECT_EQ(dismissed, 1);
}

// This sheet keeps its default of starting on show. Hiding it, showing it again and calling
// start() directly must all fold into the one run already begun.
TEST_F(BackupSheets, ShowingTwiceRunsOneExportToItsResult)
{
    auto sheet = std::make_unique<BackupExportProgressView>(
        QUrl::fromLocalFile(home.path() + QStringLiteral("/b.vesklore")), [this] { ++dismissed; }, options);
    sheet->show();
    sheet->hide();
    sheet->show();
    sheet->start();
    EXPECT_EQ(sheet->startCount(), 1);
    // Waiting this way keeps the event loop turning, which a plain sleep would not. The assertion
    // also guards the dereferences of the result below.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->result().has_value(); }, 20000));
    EXPECT_TRUE(sheet->result()->outputURL);
    EXPECT_TRUE(QFileInfo::exists(home.path() + QStringLiteral("/b.vesklore")));
}

// A real export and a real restore of a library with over a thousand files. File reports may be
// merged on their way to the view, but the last phase must not get lost.
TEST_F(BackupSheets, ThousandsOfFileReportsReachTheRunningViewAsAFewUpdatesAndTheLastIsDone)
{
    constexpr int kNotes = 1000;
    backup_test_support::makeFixtureLibrary(home.dataFolder());
    for (int i = 0; i < kNotes; ++i)
        backup_test_support::writeFile(home.dataFolder() + QStringLiteral("/notes/burst-%1.md").arg(i), "# A note\n");
    const QString archive = home.path() + QStringLiteral("/b.vesklore");
    BackupExportProgressView sheet(QUrl::fromLocalFile(archive), [] {}, options);
    QElapsedTimer running;
    running.start();
    sheet.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.result().has_value(); }, 60000));
    const qint64 elapsedMs = running.elapsed();
    EXPECT_TRUE(sheet.result()->outputURL);
    EXPECT_TRUE(sheet.result()->errors.isEmpty()) << sheet.result()->errors.join('\n').toStdString();
    EXPECT_EQ(sheet.progress().phase, BackupPhase::done) << "the final report lands before the result";
    // At most one update per 33 ms, and the one before the result.
    EXPECT_GT(sheet.progressUpdateCount(), 0);
    // The allowance grows with the run's length: 990 ms permits 990 / 33 + 2 = 32 updates. The 2
    // leaves room for the update before the result and for the division rounding down.
    EXPECT_LE(sheet.progressUpdateCount(), elapsedMs / 33 + 2) << "in " << elapsedMs << " ms";
    // Needed beside the time bound, which becomes lax on a slow machine: after 33 seconds it would
    // permit 1002 updates, more than one per note.
    EXPECT_LT(sheet.progressUpdateCount(), kNotes);

    // The restore goes to a second home, so a note found there can only have come out of the
    // archive. Only the home is created; the data folder inside it is left to the restore.
    BackupService::Options restoreOptions = options;
    restoreOptions.homePath = home.path() + QStringLiteral("/elsewhere");
    restoreOptions.dataFolder = restoreOptions.homePath + QStringLiteral("/Vesklore");
    QDir().mkpath(restoreOptions.homePath);
    BackupRestoreProgressView restore(QUrl::fromLocalFile(archive), [] {}, restoreOptions);
    restore.relaunch = [] {};
    restore.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return restore.result().has_value(); }, 60000));
    EXPECT_TRUE(restore.result()->success) << restore.result()->errors.join('\n').toStdString();
    EXPECT_EQ(restore.progress().phase, RestorePhase::done);
    // The notes are numbered from 0, so 999 is the last one written.
    EXPECT_TRUE(QFileInfo::exists(restoreOptions.dataFolder + QStringLiteral("/notes/burst-999.md")));
}

// Whatever writes to the library must be stopped before the restore begins and started again if it
// fails, because the old library then stays in use. The order of the recorded calls is the point
// here.
TEST_F(BackupSheets, ARestoreStopsTheWritersAndRestartsThemAfterAFailure)
{
    backup_test_support::writeFile(home.path() + QStringLiteral("/in.vesklore"), "not a zip");
    BackupRestoreProgressView sheet(QUrl::fromLocalFile(home.path() + QStringLiteral("/in.vesklore")), [] {}, options);
    QStringList calls;
    sheet.stopWriters = [&] { calls << QStringLiteral("stop"); };
    sheet.restartWriters = [&] { calls << QStringLiteral("restart"); };
    sheet.show();
    sheet.show();
    // Checked before the event loop runs again: stopping happens within show() itself, and the
    // second show() does not repeat it.
    EXPECT_EQ(calls, QStringList{QStringLiteral("stop")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.result().has_value(); }, 20000));
    EXPECT_FALSE(sheet.result()->success);
    // By the time the result can be read, the restart has already been requested, exactly once.
    EXPECT_EQ(calls, (QStringList{QStringLiteral("stop"), QStringLiteral("restart")}));
    EXPECT_EQ(sheet.startCount(), 1);
}

} // namespace backup_sheet_test
