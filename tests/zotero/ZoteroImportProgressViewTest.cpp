/*
 * Drives the import sheet as a user would see it and reads its child widgets by object name. Most
 * tests keep the sheet from starting a run and hand it progress reports and results themselves, so
 * each state can be checked without a Zotero folder. The last test lets the sheet start its own
 * run, against a folder that does not exist, and waits for the failure to arrive. Closing is
 * counted through the callback given to the sheet, which must not fire before there is a result.
 */
#include "import/zotero/views/ZoteroImportProgressView.h"

#include "ui/VeskStyle.h"
#include "citations/ReferenceService.h"
#include "import/LibraryCoverService.h"
#include "library/catalog/CatalogDatabase.h"
#include "library/store/LibraryStore.h"
#include "library/support/Preferences.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>

namespace zotero_sheet_test {

using namespace vesk;
using namespace vesk::test;

// Renaming a widget in the view breaks these tests, since the helpers find widgets by their object
// names.
class ZoteroSheet : public ::testing::Test
{
protected:
    // Built from the bottom up: the store needs the catalogue and the preferences, and the sheet
    // needs the store and the references.
    void SetUp() override
    {
        preferences = std::make_unique<Preferences>(home.path() + QStringLiteral("/prefs.conf"));
        catalog = std::make_unique<CatalogDatabase>();
        LibraryStore::Options options;
        // A plain pointer, so the fixture stays the owner and has to keep the preferences alive as
        // long as the store.
        options.preferences = preferences.get();
        store = std::make_unique<LibraryStore>(*catalog, std::move(options));
        references = std::make_unique<ReferenceService>(catalog->dbQueue());
        // The folder is only named here, never made, which is what the failing run at the end
        // relies on.
        sheet = std::make_unique<ZoteroImportProgressView>(home.path() + QStringLiteral("/Zotero"), *store, covers,
                                                           *references, [this] { ++dismissed; });
        // Set before any show(), or showing the sheet would start an import that competes with the
        // reports the tests send.
        sheet->setStartsRunOnShow(false);
    }
    // Gives null when there is no such widget. One test uses this to tell a widget that was never
    // made from one that is hidden.
    template <class W>
    W *child(const char *name)
    {
        return sheet->findChild<W *>(QString::fromLatin1(name));
    }
    // Visibility is asked relative to the sheet, so the answer does not depend on the sheet itself
    // being on screen. A missing widget counts as not shown.
    bool shown(const char *name)
    {
        QWidget *w = child<QWidget>(name);
        return w && w->isVisibleTo(sheet.get());
    }
    // Pairs labels and values by position and joins them, as in "Items=12". Without the grid the
    // list is empty, so a comparison fails and nothing crashes.
    QStringList rows()
    {
        QStringList out;
        QWidget *grid = child<QWidget>("countRows");
        if (!grid)
            return out;
        const auto labels = grid->findChildren<QLabel *>(QStringLiteral("rowLabel"));
        const auto values = grid->findChildren<QLabel *>(QStringLiteral("rowValue"));
        for (qsizetype i = 0; i < labels.size() && i < values.size(); ++i)
            out << labels[i]->text() + QLatin1Char('=') + values[i]->text();
        return out;
    }

    // Members are destroyed in reverse order: the sheet goes first, then the services it refers
    // to, and the temporary folder last.
    TempHome home;
    std::unique_ptr<Preferences> preferences;
    std::unique_ptr<CatalogDatabase> catalog;
    std::unique_ptr<LibraryStore> store;
    LibraryCoverService covers;
    std::unique_ptr<ReferenceService> references;
    std::unique_ptr<ZoteroImportProgressView> sheet;
    int dismissed = 0;
};

// A total of 0 means the amount of work is not known yet, so the bar and the count give way to the
// busy indicator.
TEST_F(ZoteroSheet, ReadingReportShowsThePhaseAndAnIndeterminateIndicator)
{
    sheet->show();
    sheet->applyProgress({ZoteroMigrationPhase::reading, 0, 0, QString()});
    EXPECT_EQ(child<QLabel>("sheetTitle")->text(), QStringLiteral("Import from Zotero"));
    EXPECT_EQ(child<QLabel>("phaseLabel")->text(), QStringLiteral("Reading Zotero database..."));
    EXPECT_TRUE(shown("busyIndicator"));
    EXPECT_FALSE(shown("progressBar"));
    EXPECT_FALSE(shown("countLabel"));
    EXPECT_FALSE(shown("itemTitleLabel"));
    EXPECT_EQ(sheet->width(), 500);
}

TEST_F(ZoteroSheet, CountedReportShowsTheBarTheCountAndTheTitle)
{
    sheet->show();
    sheet->applyProgress({ZoteroMigrationPhase::items, 3, 10, QStringLiteral("A Study")});
    EXPECT_EQ(child<QLabel>("phaseLabel")->text(), QStringLiteral("Importing items..."));
    ASSERT_TRUE(shown("progressBar"));
    const QProgressBar *bar = child<QProgressBar>("progressBar");
    // Checked as a share, 3 of 10, so the bar is free to choose its own range.
    EXPECT_DOUBLE_EQ(double(bar->value()) / bar->maximum(), 0.3);
    EXPECT_EQ(child<QLabel>("countLabel")->text(), QStringLiteral("3 / 10"));
    EXPECT_FALSE(shown("busyIndicator"));
    EXPECT_EQ(child<QLabel>("itemTitleLabel")->text(), QStringLiteral("A Study"));
    // A long title is shortened in the middle.
    sheet->applyProgress({ZoteroMigrationPhase::items, 4, 10, QString(400, QLatin1Char('w')) + QStringLiteral("END")});
    // The full title has 403 characters. Keeping "END" shows that the cut was not made at the end.
    const QString shortened = child<QLabel>("itemTitleLabel")->text();
    EXPECT_LT(shortened.size(), 400);
    EXPECT_TRUE(shortened.endsWith(QStringLiteral("END")));
}

TEST_F(ZoteroSheet, CleanResultShowsTheCheckAndSixRows)
{
    sheet->show();
    ZoteroMigrationResult result;
    result.itemCount = 12;
    result.pdfCount = 7;
    result.htmlCount = 2;
    result.collectionCount = 3;
    result.tagCount = 4;
    result.noteCount = 5;
    sheet->applyResult(result);
    // Lets pending events run before the widgets are read.
    QApplication::processEvents();
    EXPECT_EQ(child<QLabel>("resultSymbol")->property("symbolName").toString(), QStringLiteral("checkmark.circle"));
    EXPECT_EQ(rows(), (QStringList{QStringLiteral("Items=12"), QStringLiteral("PDFs copied=7"), QStringLiteral("Web pages=2"),
                                   QStringLiteral("Collections=3"), QStringLiteral("Tags=4"), QStringLiteral("Notes=5")}));
    // With no errors the toggle must not exist at all, not just be hidden.
    EXPECT_EQ(child<QToolButton>("errorDetailsToggle"), nullptr);
    EXPECT_FALSE(shown("progressBlock"));
    EXPECT_TRUE(shown("doneButton"));
}

TEST_F(ZoteroSheet, ResultWithSkippedItemsAndManyErrorsListsFiftyAndTheRest)
{
    sheet->show();
    ZoteroMigrationResult result;
    result.skippedDuplicates = 2;
    // 57 is above the limit of 50 lines, which leaves 7 for the closing line.
    for (int i = 1; i <= 57; ++i)
        result.errors << QStringLiteral("File copy failed: item %1").arg(i);
    sheet->applyResult(result);
    QApplication::processEvents();
    EXPECT_EQ(child<QLabel>("resultSymbol")->property("symbolName").toString(), QStringLiteral("exclamationmark.triangle"));
    const QStringList r = rows();
    // The six counts are followed by the skipped row and the error row, so those two sit at 6 and
    // 7.
    ASSERT_EQ(r.size(), 8);
    EXPECT_EQ(r[6], QStringLiteral("Skipped (already imported)=2"));
    EXPECT_EQ(r[7], QStringLiteral("Errors=57"));
    const auto values = child<QWidget>("countRows")->findChildren<QLabel *>(QStringLiteral("rowValue"));
    EXPECT_EQ(values.last()->palette().color(QPalette::WindowText), style::systemRed());

    QToolButton *toggle = child<QToolButton>("errorDetailsToggle");
    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(toggle->text(), QStringLiteral("Error details"));
    // The list starts closed and opens on the click below.
    EXPECT_FALSE(shown("errorList"));
    toggle->click();
    EXPECT_TRUE(shown("errorList"));
    EXPECT_LE(child<QScrollArea>("errorList")->height(), 120);
    const auto lines = child<QScrollArea>("errorList")->findChildren<QLabel *>(QStringLiteral("errorLine"));
    ASSERT_EQ(lines.size(), 50);
    EXPECT_EQ(lines.first()->text(), QStringLiteral("File copy failed: item 1"));
    EXPECT_EQ(lines.last()->text(), QStringLiteral("File copy failed: item 50"));
    EXPECT_EQ(child<QLabel>("moreErrorsLine")->text(), QStringLiteral("... and 7 more"));
}

// Before the result, both the Escape key and close() are refused: the sheet stays visible and the
// callback is not called.
TEST_F(ZoteroSheet, EscapeDoesNothingUntilTheResultThenDoneDismisses)
{
    sheet->show();
    QTest::keyClick(sheet.get(), Qt::Key_Escape);
    sheet->close();
    EXPECT_EQ(dismissed, 0);
    EXPECT_TRUE(sheet->isVisible());
    // An empty result is enough, since it is the arrival of a result that makes the sheet
    // closable.
    sheet->applyResult(ZoteroMigrationResult{});
    QApplication::processEvents();
    QTest::keyClick(child<QPushButton>("doneButton"), Qt::Key_Return);
    EXPECT_EQ(dismissed, 1);
}

TEST_F(ZoteroSheet, ShownItRunsOnceAndShowsTheFailedOpen)
{
    // Undoes the fixture's setting, and has to come before show().
    sheet->setStartsRunOnShow(true);
    sheet->show();
    EXPECT_TRUE(sheet->isRunning());
    sheet->hide();
    sheet->show(); // no second run
    // The wait keeps the event loop going, which the run needs to finish, and gives up after ten
    // seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->result().has_value(); }, 10000));
    // Exactly one error, so hiding and showing the sheet again did not add a second failure.
    EXPECT_EQ(sheet->result()->errors,
              QStringList{QStringLiteral("Failed to open Zotero database at ") + home.path() + QStringLiteral("/Zotero/zotero.sqlite")});
    QApplication::processEvents();
    EXPECT_EQ(rows().last(), QStringLiteral("Errors=1"));
}

} // namespace zotero_sheet_test
