// The delegate's file, tab and library-wide commands with scripted
// choosers and alerts, on the offscreen platform with a temporary HOME.
#include "ShellTestSupport.h"
#include "support/TempHome.h"
#include "../platform/pdf/TestPDFBuilder.h"

#include "ui/DocumentAction.h"
#include "ui/controls/ProgressOverlay.h"
#include "app/views/AppDelegate.h"
#include "app/views/CommandDialogs.h"
#include "app/views/MainWindow.h"
#include "app/views/RootView.h"
#include "documents/HTMLDocument.h"
#include "library/model/LibraryItem.h"
#include "library/store/LibraryStore.h"
#include "library/support/LogFileWriter.h"
#include "library/support/Preferences.h"
#include "pdftools/RedactionRegion.h"
#include "pdftools/SecurityViewModel.h"
#include "platform/pdf/PDFDocument.h"
#include "viewer/VeskloreDocument.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QPushButton>
#include <QSemaphore>
#include <QSignalSpy>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>

#include <gtest/gtest.h>

#include <deque>

namespace vesk {
namespace app_commands_test {

// Answers choosers and alerts from queues and records what was asked.
class ScriptedDialogs final : public CommandDialogs
{
public:
    // The request is recorded before anything else, so a cancelled chooser still counts. An empty
    // queue answers with no files, which stands for Cancel; a test that wants a choice must queue
    // it before starting the command.
    QStringList chooseFiles(const FileChooserRequest &request) override
    {
        choosers.push_back(request);
        // Runs after the command has decided to ask and before it gets its answer, which lets a
        // test change the world in between.
        if (beforeChoosing)
            beforeChoosing(request);
        if (files.empty())
            return {};
        QStringList answer = files.front();
        files.pop_front();
        return answer;
    }
    // Gives the index of the pressed button. Queued answers are used up in order, one for each
    // alert.
    int runAlert(const ShellAlert &alert) override
    {
        alerts.push_back(alert);
        // Unscripted alerts take the last button: {"Import", "Cancel"} gives 2 - 1 = 1, a single
        // button gives 0. A test therefore has to queue 0 to agree to something.
        if (answers.empty())
            return alert.buttons.size() > 1 ? int(alert.buttons.size()) - 1 : 0; // Cancel, or OK
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }
    std::vector<FileChooserRequest> choosers;
    std::vector<ShellAlert> alerts;
    std::deque<QStringList> files;
    std::deque<int> answers;
    std::function<void(const FileChooserRequest &)> beforeChoosing;
};

// The document actions posted while it lives.
struct ActionRecorder
{
    ActionRecorder()
    {
        // The connection is bound to the context member, so it ends with the recorder and the
        // captured this is not used afterwards.
        QObject::connect(&DocumentNotifications::shared(), &DocumentNotifications::documentActionPosted, &context,
                         [this](DocumentAction action) { actions << action; });
    }
    QObject context;
    QList<DocumentAction> actions;
};

// A store whose folder import reports progress step by step.
class SteppingStore final : public LibraryStoreLink
{
public:
    void invalidateCaches() override {}
    void setSelectedCollectionId(const QUuid &) override {}
    [[nodiscard]] std::optional<QUuid> selectedCollectionId() const override { return std::nullopt; }
    [[nodiscard]] bool hasCollection(const QUuid &) const override { return false; }
    void addItemToCollection(const QString &, const QUuid &) override {}
    void markOpened(const QUuid &) override {}
    [[nodiscard]] QCoro::Task<int> importFolder(QString) override { co_return 0; }
    // Calls progress with 0 up to and including total, so a total of 3 makes four calls: 0, 1, 2
    // and 3. The overlay's text is read straight after each call, which pairs messages with steps
    // one to one.
    [[nodiscard]] QCoro::Task<int> importFolder(QString folder, FolderImportProgress progress) override
    {
        folders << folder;
        for (int done = 0; done <= total; ++done) {
            if (progress)
                progress(done, total);
            if (overlayMessage)
                messages << overlayMessage();
            // Waiting on a short timer suspends the coroutine and gives the event loop a turn
            // between steps, as a real import would.
            QTimer timer;
            timer.setSingleShot(true);
            timer.start(1);
            co_await qCoro(timer).waitForTimeout();
        }
        co_return total;
    }
    void setFtsIndexService(std::shared_ptr<FTSIndexService>) override {}
    [[nodiscard]] FTSIndexService *ftsIndexService() const override { return nullptr; }

    int total = 3;
    QStringList folders;
    QStringList messages;
    // Set by the test after launch(), since it reads the overlay from a delegate that does not
    // exist when the store is made.
    std::function<QString()> overlayMessage;
};

class AppCommandsTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    void TearDown() override
    {
        // A test may fail before launch(), so the delegate can still be null here.
        if (m_delegate)
            m_delegate->applicationWillTerminate();
        m_delegate.reset();
        // Comes after the delegate is destroyed, so a window frame stored on the way out is
        // cleared too and does not carry over to the next test.
        Preferences::shared().remove(MainWindow::frameSettingKey);
    }
    // With the recording store and importer, `store`, or (realLibrary) the
    // real library and import pipeline in the temporary HOME.
    AppDelegate &launch(std::unique_ptr<LibraryStoreLink> store = nullptr, bool realLibrary = false)
    {
        AppDelegate::Options options;
        if (!store && !realLibrary)
            store = std::make_unique<test::RecordingStore>();
        // With realLibrary the services stay at their defaults, and the delegate sets up its own
        // store and importer.
        if (!realLibrary)
            options.services = {std::move(store), std::make_unique<test::RecordingImporter>()};
        // The process id keeps the name distinct between test programs running at the same time.
        options.colorSchemeService =
            QStringLiteral("org.vesklore.Test.NoPortal.c%1").arg(QCoreApplication::applicationPid());
        m_delegate = std::make_unique<AppDelegate>(std::move(options));
        auto dialogs = std::make_unique<ScriptedDialogs>();
        // The raw pointer is taken before the move; the delegate owns the dialogs from then on.
        m_dialogs = dialogs.get();
        m_delegate->setCommandDialogs(std::move(dialogs));
        // The message, alert and share hooks are replaced before the two launch calls below, so
        // whatever those raise already lands in the test's versions.
        m_delegate->showMessage = [](const QString &, const QString &) {};
        m_delegate->showAlert = [](const ShellAlert &) {};
        m_delegate->presentSharePicker = [this](const QList<QUrl> &items) { m_shared << items; };
        m_delegate->applicationWillFinishLaunching();
        m_delegate->applicationDidFinishLaunching();
        return *m_delegate;
    }
    QString path(const QString &name) const { return m_dir.filePath(name); }
    // A three-page PDF whose second page has no text.
    QString writeReport(const QString &name = QStringLiteral("Report.pdf"))
    {
        pdf::test::TestPDF spec;
        // Pages 1 and 3 carry text and page 2 carries none. The text export tests rely on that
        // gap, and the redaction test on there being a page index 2.
        spec.pages.push_back(pdf::test::textPage({QStringLiteral("p1")}));
        spec.pages.push_back(pdf::test::TestPage{});
        spec.pages.push_back(pdf::test::textPage({QStringLiteral("p3")}));
        pdf::test::writePDF(path(name), spec);
        return path(name);
    }
    // Adds a finished tab straight to the app state. Tests that need a library item behind the tab
    // call appState()->openDocument() instead. The new tab is the one in front afterwards.
    DocumentTab *openPDF(const QString &file)
    {
        auto *document = new VeskloreDocument;
        document->readFromFile(file);
        auto *tab = new DocumentTab(document);
        m_delegate->appState()->addTab(tab);
        return tab;
    }
    // Writes the same page.html each time, so a second call overwrites the first page and both
    // tabs refer to one file. Without a source the document knows only its local address.
    DocumentTab *openWebPage(const std::optional<QUrl> &source)
    {
        QFile page(path(QStringLiteral("page.html")));
        EXPECT_TRUE(page.open(QIODevice::WriteOnly));
        page.write("<html><body>page</body></html>");
        // Closing flushes the text to disk before the document is given the file's address.
        page.close();
        auto *tab = new DocumentTab(std::make_shared<HTMLDocument>(QUrl::fromLocalFile(page.fileName()), source),
                                    std::nullopt);
        m_delegate->appState()->addTab(tab);
        return tab;
    }
    // Starts a command and waits until commandFinished names it. Signals for other commands end a
    // wait early but do not count as success.
    bool waitFor(const QString &command, const std::function<void()> &start)
    {
        // The spy must listen before start() runs, because a command may finish inside that call
        // and its signal would be missed.
        QSignalSpy finished(m_delegate.get(), &AppDelegate::commandFinished);
        start();
        for (int i = 0; i < 50; ++i) {
            for (const QList<QVariant> &args : std::as_const(finished))
                if (args.at(0).toString() == command)
                    return true;
            // A wait that times out gives up only from the 42nd round on (i = 41), so silence
            // lasts about 42 x 200 ms = 8.4 s. The 50 rounds bound the loop when unrelated signals
            // keep arriving.
            if (!finished.wait(200) && i > 40)
                break;
        }
        // Looks once more, for a signal that came during the last wait.
        for (const QList<QVariant> &args : std::as_const(finished))
            if (args.at(0).toString() == command)
                return true;
        return false;
    }
    // A file that cannot be opened reads as empty, so a test that expects an empty file has to
    // check for its existence separately.
    static QByteArray contentsOf(const QString &file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Declared first, so the temporary HOME is in place before the delegate is made and outlives
    // it, members being destroyed in reverse order.
    test::TempHome m_home;
    QTemporaryDir m_dir;
    std::unique_ptr<AppDelegate> m_delegate;
    // Not owned: valid from launch() until the delegate goes in TearDown().
    ScriptedDialogs *m_dialogs = nullptr;
    // Grows with each share, so tests check the size as well as the last entry.
    QList<QUrl> m_shared;
};

// --- Text export -----------------------------------------------------------------

TEST_F(AppCommandsTest, TextExportJoinsPagesWithTextAndProposesTheDocumentsName)
{
    launch();
    openPDF(writeReport());
    const QString out = path(QStringLiteral("out/Report.txt"));
    // The export does not get its folder made for it here; the next test shows that a missing one
    // is a failure.
    QDir().mkpath(QFileInfo(out).absolutePath());
    m_dialogs->files.push_back({out});
    ASSERT_TRUE(waitFor(QStringLiteral("exportAsText"), [this] { m_delegate->exportAsText(); }));
    ASSERT_EQ(m_dialogs->choosers.size(), 1u);
    EXPECT_EQ(m_dialogs->choosers[0].kind, FileChooserRequest::Kind::saveFile);
    EXPECT_EQ(m_dialogs->choosers[0].defaultName, QStringLiteral("Report.txt"));
    // The empty second page adds neither text nor a separator: two texts joined by one blank line,
    // not by two.
    EXPECT_EQ(contentsOf(out), QByteArray("p1\n\np3"));
    EXPECT_TRUE(m_dialogs->alerts.empty());
}

TEST_F(AppCommandsTest, AFailedTextWriteIsAnAlertNamingTheFileAndLeavesNoFile)
{
    launch();
    openPDF(writeReport());
    // This folder is not created, which is what makes the write fail.
    const QString out = path(QStringLiteral("missing-folder/Report.txt"));
    m_dialogs->files.push_back({out});
    ASSERT_TRUE(waitFor(QStringLiteral("exportAsText"), [this] { m_delegate->exportAsText(); }));
    ASSERT_EQ(m_dialogs->alerts.size(), 1u);
    EXPECT_EQ(m_dialogs->alerts[0].title, QStringLiteral("Failed to write Report.txt"));
    EXPECT_EQ(m_dialogs->alerts[0].style, AlertStyle::critical);
    EXPECT_TRUE(m_dialogs->alerts[0].informativeText.startsWith(out));
    // Two extra characters could be mere separators after the path, so more than that is asked
    // for.
    EXPECT_GT(m_dialogs->alerts[0].informativeText.size(), out.size() + 2) << "the reason follows the path";
    EXPECT_FALSE(QFileInfo::exists(out));
}

TEST_F(AppCommandsTest, APDFWithoutTextExportsAnEmptyFile)
{
    launch();
    pdf::test::TestPDF spec;
    // Two default pages, neither with text.
    spec.pages.resize(2);
    pdf::test::writePDF(path(QStringLiteral("Scan.pdf")), spec);
    openPDF(path(QStringLiteral("Scan.pdf")));
    const QString out = path(QStringLiteral("Scan.txt"));
    m_dialogs->files.push_back({out});
    ASSERT_TRUE(waitFor(QStringLiteral("exportAsText"), [this] { m_delegate->exportAsText(); }));
    // Needed besides the size, because QFileInfo also reports a size of 0 for a file that does not
    // exist.
    EXPECT_TRUE(QFileInfo(out).isFile());
    EXPECT_EQ(QFileInfo(out).size(), 0);
}

TEST(AppCommandsText, PagesWithoutTextAreLeftOut)
{
    QTemporaryDir dir;
    pdf::test::TestPDF spec;
    // Empty pages first and last, so a stray separator at either end would show up in the
    // comparison.
    spec.pages.push_back(pdf::test::TestPage{});
    spec.pages.push_back(pdf::test::textPage({QStringLiteral("only")}));
    spec.pages.push_back(pdf::test::TestPage{});
    pdf::test::writePDF(dir.filePath(QStringLiteral("a.pdf")), spec);
    const auto document = pdf::PDFDocument::open(dir.filePath(QStringLiteral("a.pdf")), pdf::PDFOpenMode::readOnly);
    EXPECT_EQ(AppDelegate::joinedPageText(document), QStringLiteral("only"));
    // No document is treated like one without text.
    EXPECT_EQ(AppDelegate::joinedPageText(nullptr), QString());
}

// --- Handlers with the library, a PDF and a web page in front --------------------

enum class Front { library, pdf, web };

// One row of the table below: what is in front, the command, and the two effects expected of it.
struct HandlerCase
{
    const char *name;
    Front front;
    AppCommand command;
    int choosers; // choosers the command asks for
    bool posts;   // posts a document action
};

class AppCommandsHandlers : public AppCommandsTest, public testing::WithParamInterface<HandlerCase>
{
};

// No chooser answers are queued, so a command that asks for a file is cancelled at once. That is
// why opening and importing must also leave the number of tabs as it was.
TEST_P(AppCommandsHandlers, EachCommandChecksWhatIsInFront)
{
    launch();
    const HandlerCase &c = GetParam();
    DocumentTab *tab = nullptr;
    if (c.front == Front::pdf)
        tab = openPDF(writeReport());
    else if (c.front == Front::web)
        tab = openWebPage(QUrl(QStringLiteral("https://example.org/a")));
    // Counted after the front tab is opened: 0 with the library in front, 1 with a PDF or a web
    // page.
    const qsizetype tabs = m_delegate->appState()->openTabs().size();
    // Created only now, so actions posted while the tab was opening are not counted.
    ActionRecorder posted;
    m_delegate->perform(c.command);
    // Lets work that the command queued on the event loop run before the effects are counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(int(m_dialogs->choosers.size()), c.choosers);
    EXPECT_EQ(!posted.actions.isEmpty(), c.posts);
    if (c.command != AppCommand::closeTab)
        EXPECT_EQ(m_delegate->appState()->openTabs().size(), tabs);
    else
        EXPECT_EQ(m_delegate->appState()->openTabs().size(), tab ? tabs - 1 : tabs);
}

// The rows fall into groups. Save as, revert and print do nothing in front of the library or a web
// page where listed; image export posts an action for a PDF alone; open, folder import and backup
// ask for a place whatever is in front. The names become part of the test names, so they must be
// unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Fronts, AppCommandsHandlers,
    testing::Values(HandlerCase{"saveAsLibrary", Front::library, AppCommand::saveDocumentAs, 0, false},
                    HandlerCase{"saveAsWeb", Front::web, AppCommand::saveDocumentAs, 0, false},
                    HandlerCase{"revertWeb", Front::web, AppCommand::revertDocument, 0, false},
                    HandlerCase{"printLibrary", Front::library, AppCommand::printDocument, 0, false},
                    HandlerCase{"closeLibrary", Front::library, AppCommand::closeTab, 0, false},
                    HandlerCase{"closeWeb", Front::web, AppCommand::closeTab, 0, false},
                    HandlerCase{"closePDF", Front::pdf, AppCommand::closeTab, 0, false},
                    HandlerCase{"imagesLibrary", Front::library, AppCommand::exportAsImages, 0, false},
                    HandlerCase{"imagesPDF", Front::pdf, AppCommand::exportAsImages, 0, true},
                    HandlerCase{"textLibrary", Front::library, AppCommand::exportAsText, 0, false},
                    HandlerCase{"textWeb", Front::web, AppCommand::exportAsText, 0, false},
                    HandlerCase{"openWeb", Front::web, AppCommand::openDocument, 1, false},
                    HandlerCase{"folderPDF", Front::pdf, AppCommand::importFolder, 1, false},
                    HandlerCase{"backupWeb", Front::web, AppCommand::exportLibraryBackup, 1, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(AppCommandsTest, MenuActionsGoToTheTabInFrontAndArePostedAlsoWithTheLibrary)
{
    launch();
    ActionRecorder posted;
    // No tab is open yet, and the action is still posted.
    m_delegate->menuAction(QStringLiteral("zoomIn"));
    EXPECT_EQ(posted.actions, QList<DocumentAction>{DocumentAction::zoomIn});
    // Differs from the raw value only in case, which is enough to be ignored.
    m_delegate->menuAction(QStringLiteral("zoomin"));
    m_delegate->menuAction(QVariant(3));
    m_delegate->menuAction(QVariant());
    EXPECT_EQ(posted.actions.size(), 1) << "anything but an action's raw value is ignored";

    DocumentTab *tab = openPDF(writeReport());
    const double zoom = tab->viewModel()->state()->zoomLevel();
    m_delegate->menuAction(QStringLiteral("zoomIn"));
    // Read right after the call without running the event loop, so the tab in front must have
    // handled the action synchronously.
    EXPECT_GT(tab->viewModel()->state()->zoomLevel(), zoom);
    EXPECT_EQ(posted.actions.size(), 2);
}

TEST_F(AppCommandsTest, OpenWithTwoPDFsChosenOpensTwoTabsInTheChosenOrder)
{
    launch();
    // The first chosen name sorts after the second, so tabs put in alphabetical order would fail
    // the check.
    const QString a = writeReport(QStringLiteral("b-first.pdf"));
    const QString b = writeReport(QStringLiteral("a-second.pdf"));
    m_dialogs->files.push_back({a, b});
    m_delegate->openDocumentDialog();
    ASSERT_EQ(m_dialogs->choosers.size(), 1u);
    EXPECT_EQ(m_dialogs->choosers[0].kind, FileChooserRequest::Kind::openFiles);
    // The chooser's filter lets every kind Open reads through.
    const auto offered = [&](const QString &name) {
        // Takes the patterns out of the brackets: a filter like "Files (*.pdf *.md)" is cut after
        // the bracket to "*.pdf *.md)", loses its last character and is split at the spaces.
        for (const QString &filter : m_dialogs->choosers[0].nameFilters)
            for (const QString &pattern : filter.section(u'(', 1).chopped(1).split(u' ', Qt::SkipEmptyParts))
                if (QRegularExpression(QRegularExpression::wildcardToRegularExpression(pattern)).match(name).hasMatch())
                    return true;
        return false;
    };
    // The pattern match is case-sensitive, so NOTES.MD passes only if the filter itself covers the
    // upper-case ending.
    for (const char *name : {"paper.pdf", "page.html", "page.htm", "notes.md", "notes.markdown", "NOTES.MD"})
        EXPECT_TRUE(offered(QString::fromLatin1(name))) << name;
    EXPECT_FALSE(offered(QStringLiteral("notes.txt")));
    const QList<DocumentTab *> &tabs = m_delegate->appState()->openTabs();
    ASSERT_EQ(tabs.size(), 2);
    EXPECT_EQ(tabs[0]->title(), QStringLiteral("b-first.pdf"));
    EXPECT_EQ(tabs[1]->title(), QStringLiteral("a-second.pdf"));
}

// --- Share -------------------------------------------------------------------------

TEST_F(AppCommandsTest, ShareTakesTheFrontDocumentsFileOrSourceAddress)
{
    launch();
    m_delegate->shareCurrentItem();
    // Sharing with no item does not call the picker with an empty choice that adds anything; the
    // list simply stays empty.
    EXPECT_TRUE(m_shared.isEmpty()) << "nothing selected in the library";

    const QString file = writeReport();
    openPDF(file);
    m_delegate->shareCurrentItem();
    ASSERT_EQ(m_shared.size(), 1);
    EXPECT_EQ(m_shared.last(), QUrl::fromLocalFile(file));

    // A page with a source shares that address rather than the local copy it was loaded from.
    openWebPage(QUrl(QStringLiteral("https://example.org/paper")));
    m_delegate->shareCurrentItem();
    ASSERT_EQ(m_shared.size(), 2);
    EXPECT_EQ(m_shared.last(), QUrl(QStringLiteral("https://example.org/paper")));

    DocumentTab *local = openWebPage(std::nullopt);
    m_delegate->shareCurrentItem();
    ASSERT_EQ(m_shared.size(), 3);
    EXPECT_EQ(m_shared.last(), local->htmlDocument()->htmlURL()) << "a page without a source shares its file";
}

TEST_F(AppCommandsTest, ShareWithTheLibraryInFrontTakesTheSelectedItemsFile)
{
    // The real library is needed here, since the test looks up a stored item and its file through
    // the tab's storage key.
    launch(nullptr, true);
    DocumentTab *tab = m_delegate->appState()->openDocument(writeReport());
    ASSERT_TRUE(tab && tab->storageKey());
    LibraryStore *store = m_delegate->appState()->libraryItemStore();
    ASSERT_TRUE(store);
    const std::optional<LibraryItem> item = store->itemByStorageKey(*tab->storageKey());
    ASSERT_TRUE(item && item->primaryFilePath());
    // Opening the document put its tab in front, so the library has to be brought back before its
    // selection counts.
    m_delegate->showLibrary();
    store->setSelectedCollectionId(PDFCollection::allItemsId); // the table keeps only rows it lists
    // Lets the table catch up with the new collection before a selection is made in it.
    QCoreApplication::processEvents();
    m_delegate->shareCurrentItem();
    EXPECT_TRUE(m_shared.isEmpty()) << "nothing selected";
    m_delegate->appState()->setSelectedLibraryItemIDs({item->id});
    m_delegate->shareCurrentItem();
    ASSERT_EQ(m_shared.size(), 1);
    EXPECT_EQ(m_shared.last(), QUrl::fromLocalFile(*item->primaryFilePath())) << "the library's copy";
    // A fresh id matches no item, as if the selected one had been deleted meanwhile.
    m_delegate->appState()->setSelectedLibraryItemIDs({QUuid::createUuid()});
    m_delegate->shareCurrentItem();
    EXPECT_EQ(m_shared.size(), 1) << "an item that is gone shares nothing";
}

// --- Logs ----------------------------------------------------------------------------

TEST_F(AppCommandsTest, LogExportWithoutALogSaysSoAndAsksForNoFile)
{
    launch();
    const QString log = LogFileWriter::shared().logFilePath();
    // Lines still waiting are written out before the file is removed, so they do not bring it
    // back.
    LogFileWriter::shared().flush();
    QFile::remove(log);
    // Called without waitFor(): with no log the alert is already there when the call returns.
    m_delegate->exportLogs();
    ASSERT_EQ(m_dialogs->alerts.size(), 1u);
    EXPECT_EQ(m_dialogs->alerts[0].title, QStringLiteral("No Logs Available"));
    EXPECT_EQ(m_dialogs->alerts[0].informativeText, QStringLiteral("The log file has not been created yet."));
    EXPECT_EQ(m_dialogs->alerts[0].style, AlertStyle::informational);
    EXPECT_TRUE(m_dialogs->choosers.empty());
}

TEST_F(AppCommandsTest, LogExportReplacesAFileTheUserAgreedToReplace)
{
    launch();
    LogFileWriter::shared().write(QStringLiteral("info"), QStringLiteral("ui"), QStringLiteral("export me"));
    // The line has to be on disk before the export copies the file.
    LogFileWriter::shared().flush();
    const QString log = LogFileWriter::shared().logFilePath();
    ASSERT_TRUE(QFileInfo::exists(log));
    const QString out = path(QStringLiteral("old.log"));
    QFile old(out);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // Old content that must be gone afterwards, which tells a replaced file from one that was
    // appended to.
    old.write("stale");
    old.close();
    m_dialogs->files.push_back({out});
    ASSERT_TRUE(waitFor(QStringLiteral("exportLogs"), [this] { m_delegate->exportLogs(); }));
    EXPECT_EQ(m_dialogs->choosers[0].defaultName, QFileInfo(log).fileName());
    EXPECT_TRUE(m_dialogs->alerts.empty());
    EXPECT_TRUE(contentsOf(out).contains("export me"));
    EXPECT_FALSE(contentsOf(out).contains("stale"));
}

TEST_F(AppCommandsTest, ALogGoneBeforeTheCopyIsAnAlertAndTheOldFileStays)
{
    launch();
    LogFileWriter::shared().write(QStringLiteral("info"), QStringLiteral("ui"), QStringLiteral("line"));
    LogFileWriter::shared().flush();
    const QString log = LogFileWriter::shared().logFilePath();
    const QString out = path(QStringLiteral("kept.log"));
    QFile kept(out);
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
    kept.write("kept");
    kept.close();
    // Removes the log while the chooser is open. The command has by then found a log and asked for
    // a place, so the loss shows up only when it comes to copy.
    m_dialogs->beforeChoosing = [log](const FileChooserRequest &) { QFile::remove(log); };
    m_dialogs->files.push_back({out});
    ASSERT_TRUE(waitFor(QStringLiteral("exportLogs"), [this] { m_delegate->exportLogs(); }));
    ASSERT_EQ(m_dialogs->alerts.size(), 1u);
    EXPECT_EQ(m_dialogs->alerts[0].title, QStringLiteral("Failed to write kept.log"));
    EXPECT_TRUE(m_dialogs->alerts[0].informativeText.contains(QStringLiteral("The log file could not be read")));
    // A failed read must not cost the user the file they had agreed to replace.
    EXPECT_EQ(contentsOf(out), QByteArray("kept"));
}

// --- Zotero, backup, restore -----------------------------------------------------

TEST_F(AppCommandsTest, ZoteroInTheHomeFolderGoesStraightToTheConfirmation)
{
    launch();
    const QString zotero = m_home.path() + QStringLiteral("/Zotero");
    QDir().mkpath(zotero);
    // An empty file is enough, since the steps tested here look for the database by name and do
    // not need its contents.
    QFile db(zotero + QStringLiteral("/zotero.sqlite"));
    ASSERT_TRUE(db.open(QIODevice::WriteOnly));
    db.close();
    // Index 0 is Import; without it the scripted alert would answer Cancel.
    m_dialogs->answers.push_back(0);
    m_delegate->importFromZotero();
    EXPECT_TRUE(m_dialogs->choosers.empty());
    ASSERT_EQ(m_dialogs->alerts.size(), 1u);
    EXPECT_EQ(m_dialogs->alerts[0].title, QStringLiteral("Import from Zotero"));
    EXPECT_EQ(m_dialogs->alerts[0].informativeText,
              QStringLiteral("This will import your Zotero library into Vesklore.\n\nZotero data directory:\n") +
                  zotero + QStringLiteral("\n\nYour Zotero library will not be modified."));
    EXPECT_EQ(m_dialogs->alerts[0].buttons, (QStringList{"Import", "Cancel"}));
    EXPECT_TRUE(m_delegate->appState()->showZoteroImport());
    EXPECT_EQ(m_delegate->appState()->zoteroImportDataDir(), QUrl::fromLocalFile(zotero));
    // The state flag alone would not prove that a sheet is shown, so the root view is asked as
    // well.
    ASSERT_TRUE(m_delegate->mainWindow()->rootView()->openSheet()) << "the root view presents the sheet";
}

TEST_F(AppCommandsTest, WithoutZoteroAtHomeTheFolderIsAskedAndOneWithoutTheDatabaseRefused)
{
    launch();
    // The temporary HOME holds no Zotero folder in this test, which is what leads to the chooser.
    const QString chosen = path(QStringLiteral("NotZotero"));
    QDir().mkpath(chosen);
    m_dialogs->files.push_back({chosen});
    m_delegate->importFromZotero();
    ASSERT_EQ(m_dialogs->choosers.size(), 1u);
    EXPECT_EQ(m_dialogs->choosers[0].kind, FileChooserRequest::Kind::openFolder);
    EXPECT_EQ(m_dialogs->choosers[0].message, QStringLiteral("Select your Zotero data directory (contains zotero.sqlite)"));
    EXPECT_EQ(m_dialogs->choosers[0].prompt, QStringLiteral("Select"));
    ASSERT_EQ(m_dialogs->alerts.size(), 1u);
    EXPECT_EQ(m_dialogs->alerts[0].title, QStringLiteral("Zotero Database Not Found"));
    EXPECT_EQ(m_dialogs->alerts[0].style, AlertStyle::warning);
    EXPECT_FALSE(m_delegate->appState()->showZoteroImport());

    // A folder named like the database is not the database.
    QDir().mkpath(chosen + QStringLiteral("/zotero.sqlite"));
    m_dialogs->files.push_back({chosen});
    m_delegate->importFromZotero();
    EXPECT_EQ(m_dialogs->alerts.back().title, QStringLiteral("Zotero Database Not Found"));

    // Cancel in the chooser, or in the confirmation, ends it quietly.
    const std::size_t alerts = m_dialogs->alerts.size();
    // Both queues are empty, so the chooser is cancelled and no further alert may appear.
    m_delegate->importFromZotero();
    EXPECT_EQ(m_dialogs->alerts.size(), alerts);
    QFile::remove(chosen + QStringLiteral("/zotero.sqlite"));
    QDir(chosen + QStringLiteral("/zotero.sqlite")).removeRecursively();
    // The folder of that name has to be gone by now, as a regular file cannot be created at its
    // path.
    QFile db(chosen + QStringLiteral("/zotero.sqlite"));
    ASSERT_TRUE(db.open(QIODevice::WriteOnly));
    db.close();
    m_dialogs->files.push_back({chosen});
    // Index 1 is Cancel in {"Import", "Cancel"}: the database is found and confirmation asked, but
    // nothing starts.
    m_dialogs->answers.push_back(1);
    m_delegate->importFromZotero();
    EXPECT_EQ(m_dialogs->alerts.back().title, QStringLiteral("Import from Zotero"));
    EXPECT_FALSE(m_delegate->appState()->showZoteroImport());
}

TEST(AppCommandsBackup, TheProposedNameCarriesTheDate)
{
    // Month and day are padded to two digits, so 1 becomes 01. The two dates cover a short month
    // and a short day.
    EXPECT_EQ(AppDelegate::backupFileName(QDate(2025, 1, 31)), QStringLiteral("Vesklore-Backup-2025-01-31.vesklore"));
    EXPECT_EQ(AppDelegate::backupFileName(QDate(2026, 12, 1)), QStringLiteral("Vesklore-Backup-2026-12-01.vesklore"));
}

TEST_F(AppCommandsTest, BackupAsksWhereAndHandsThePlaceToTheSheet)
{
    launch();
    // No file is queued, so this first call is the cancelled one.
    m_delegate->exportLibraryBackup();
    ASSERT_EQ(m_dialogs->choosers.size(), 1u);
    EXPECT_EQ(m_dialogs->choosers[0].defaultName, AppDelegate::backupFileName(QDate::currentDate()));
    EXPECT_EQ(m_dialogs->choosers[0].defaultSuffix, QStringLiteral("vesklore"));
    EXPECT_FALSE(m_delegate->appState()->showBackupExport()) << "cancelled";

    const QString out = path(QStringLiteral("b.vesklore"));
    // Queued only for the second call, whose result is passed on as a file URL.
    m_dialogs->files.push_back({out});
    m_delegate->exportLibraryBackup();
    EXPECT_TRUE(m_delegate->appState()->showBackupExport());
    EXPECT_EQ(m_delegate->appState()->backupExportURL(), QUrl::fromLocalFile(out));
    ASSERT_TRUE(m_delegate->mainWindow()->rootView()->openSheet());
}

TEST_F(AppCommandsTest, RestoreConfirmsBeforeAnyChooser)
{
    launch();
    // With no answer queued the alert returns the last of its two buttons, so the command ends
    // before it asks for a file.
    m_delegate->restoreLibraryBackup(); // Cancel
    ASSERT_EQ(m_dialogs->alerts.size(), 1u);
    EXPECT_EQ(m_dialogs->alerts[0].title, QStringLiteral("Restore from Backup"));
    EXPECT_EQ(m_dialogs->alerts[0].style, AlertStyle::critical);
    EXPECT_EQ(m_dialogs->alerts[0].buttons, (QStringList{"Choose Backup File...", "Cancel"}));
    EXPECT_TRUE(m_dialogs->choosers.empty());

    // This file is never created: the command hands the address to the sheet without needing the
    // archive to exist.
    const QString archive = path(QStringLiteral("a.vesklore"));
    // Index 0 agrees to choose a file; only then is the queued path asked for.
    m_dialogs->answers.push_back(0);
    m_dialogs->files.push_back({archive});
    m_delegate->restoreLibraryBackup();
    ASSERT_EQ(m_dialogs->choosers.size(), 1u);
    EXPECT_EQ(m_dialogs->choosers[0].kind, FileChooserRequest::Kind::openFile);
    EXPECT_EQ(m_dialogs->choosers[0].message, QStringLiteral("Select a Vesklore backup file to restore"));
    EXPECT_TRUE(m_delegate->appState()->showBackupRestore());
    EXPECT_EQ(m_delegate->appState()->backupRestoreURL(), QUrl::fromLocalFile(archive));
}

// --- Import Folder ---------------------------------------------------------------------

TEST_F(AppCommandsTest, ImportFolderShowsItsProgressThenTheNoticeAndTheLibrary)
{
    auto store = std::make_unique<SteppingStore>();
    // Kept before the store moves into the delegate, which owns it from launch() on.
    SteppingStore *stepping = store.get();
    launch(std::move(store));
    // The store calls this during the import, just after reporting progress, so it sees the
    // overlay as that step left it. "none" would mark a step without an overlay.
    stepping->overlayMessage = [this] {
        ProgressOverlay *overlay = m_delegate->folderImportOverlay();
        return overlay ? overlay->message() : QStringLiteral("none");
    };
    // Puts a document in front first, so the switch back to the library at the end is a real
    // change.
    DocumentTab *tab = openPDF(writeReport());
    ASSERT_EQ(m_delegate->appState()->activeTabID(), tab->id());
    const QString folder = path(QStringLiteral("Papers"));
    QDir().mkpath(folder);
    m_dialogs->files.push_back({folder});
    ASSERT_TRUE(waitFor(QStringLiteral("importFolder"), [this] { m_delegate->importFolder(); }));
    EXPECT_EQ(m_dialogs->choosers[0].message, QStringLiteral("Select a folder to import as a collection"));
    EXPECT_EQ(m_dialogs->choosers[0].prompt, QStringLiteral("Import"));
    EXPECT_EQ(stepping->folders, QStringList{folder});
    // The text names the file being worked on, one past those done but no higher than the total: 0
    // gives 1, 1 gives 2, 2 gives 3, and 3 stays at 3.
    EXPECT_EQ(stepping->messages,
              (QStringList{"Importing 1 of 3", "Importing 2 of 3", "Importing 3 of 3", "Importing 3 of 3"}));
    EXPECT_FALSE(m_delegate->folderImportOverlay()) << "gone when it ends";
    EXPECT_EQ(m_delegate->appState()->importNotification(), QStringLiteral("Imported 3 items from \"Papers\""));
    EXPECT_TRUE(m_delegate->appState()->isLibraryActive());
}

TEST_F(AppCommandsTest, ApplyingRedactionsShowsACardThatAdvancesPerBoxAndGoesAtTheEnd)
{
    launch();
    DocumentTab *tab = openPDF(writeReport());
    SecurityViewModel *security = tab->viewModel()->security();
    // Page indexes count from 0, so these are the first and third pages, with one box each and two
    // steps in all.
    for (int page : {0, 2}) {
        RedactionRegion region;
        region.pageIndex = page;
        region.bounds = QRectF(60, 60, 100, 40);
        ASSERT_TRUE(security->addRedactionRegion(region));
    }
    // The worker waits before its first page until the test is watching.
    QSemaphore gate;
    // The semaphore starts at 0 and holds the worker. Each call gives back the permit it took, so
    // a single release() by the test lets this and later calls through. Returning false lets the
    // redaction carry on.
    pdf::setPDFRedactionFaultHook([&gate](int) {
        gate.acquire();
        gate.release();
        return false;
    });
    m_dialogs->answers.push_back(0); // Apply
    m_delegate->applyRedactions();
    ASSERT_TRUE(m_delegate->mainWindow());
    // A QPointer turns null when the card is deleted, which the wait below uses to notice its end.
    QPointer<ProgressOverlay> overlay = m_delegate->mainWindow()->rootView()->findChild<ProgressOverlay *>();
    ASSERT_TRUE(overlay);
    // The worker is still held, so this is the card before any box is finished.
    EXPECT_EQ(overlay->message(), QStringLiteral("Redacting 1 of 2"));
    EXPECT_TRUE(overlay->isBarShown());
    std::vector<int> bars;
    QStringList messages;
    // The card is the connection's context, so the lambda is no longer called once the card has
    // been deleted.
    QObject::connect(security, &SecurityViewModel::redactionProgressChanged, overlay.data(), [&] {
        bars.push_back(overlay->barValue());
        messages << overlay->message();
    });
    gate.release();
    // The window's event loop keeps running while the worker redacts.
    const bool gone = QTest::qWaitFor([&] { return overlay.isNull(); }, 10000);
    // The hook refers to the local semaphore, so it is removed before that goes out of scope, and
    // ahead of the assertion, which may leave the test early.
    pdf::setPDFRedactionFaultHook({});
    ASSERT_TRUE(gone) << "the card goes when the apply ends";
    // The bar runs to 1000: one box of two gives 500, both give 1000. The text is already at the
    // second box after the first and stays there.
    EXPECT_EQ(bars, (std::vector<int>{500, 1000}));
    EXPECT_EQ(messages, (QStringList{"Redacting 2 of 2", "Redacting 2 of 2"}));
    EXPECT_TRUE(security->redactionRegions().isEmpty());
}

TEST_F(AppCommandsTest, TheRealFolderImportReportsEachFileAndEndsWithTheNotice)
{
    launch(nullptr, true);
    const QString folder = path(QStringLiteral("Real Papers"));
    QDir().mkpath(folder + QStringLiteral("/sub"));
    test::writeBlankPDF(folder + QStringLiteral("/one.pdf"), 1);
    test::writeBlankPDF(folder + QStringLiteral("/sub/two.pdf"), 2);
    QList<std::pair<int, int>> steps;
    // Called on the store directly, so the raw progress pairs can be collected without the
    // delegate's overlay.
    QCoro::Task<int> importing = m_delegate->appState()->libraryStore()->importFolder(
        folder, [&steps](int done, int total) { steps.append({done, total}); });
    // Runs the event loop until the import ends. The count of 2 includes the file in the
    // subfolder.
    EXPECT_EQ(QCoro::waitFor(importing), 2);
    // One report before the first file and one after each file, with the total known from the
    // start.
    EXPECT_EQ(steps, (QList<std::pair<int, int>>{{0, 2}, {1, 2}, {2, 2}}));

    const QString again = path(QStringLiteral("More"));
    QDir().mkpath(again);
    test::writeBlankPDF(again + QStringLiteral("/three.pdf"), 3);
    m_dialogs->files.push_back({again});
    ASSERT_TRUE(waitFor(QStringLiteral("importFolder"), [this] { m_delegate->importFolder(); }));
    // A count of one uses the singular, where three gave "items".
    EXPECT_EQ(m_delegate->appState()->importNotification(), QStringLiteral("Imported 1 item from \"More\""));
}

TEST_F(AppCommandsTest, CancelOnTheFolderImportStopsBeforeTheNextFileAndKeepsWhatCameIn)
{
    launch(nullptr, true);
    const QString folder = path(QStringLiteral("Long Batch"));
    QDir().mkpath(folder);
    for (int i = 0; i < 4; ++i)
        test::writeBlankPDF(folder + QStringLiteral("/p%1.pdf").arg(i), 1);
    LibraryStore *store = m_delegate->appState()->libraryStore()->store();
    ASSERT_TRUE(store);
    bool clicked = false;
    // Inside the first item's write: the click lands before the next file.
    QObject::connect(store, &LibraryStore::changed, m_delegate.get(), [&](LibraryStore::Field field) {
        ProgressOverlay *overlay = m_delegate->folderImportOverlay();
        if (clicked || field != LibraryStore::Field::revision || !overlay || store->items().size() != 1)
            return;
        EXPECT_TRUE(overlay->isCancelShown());
        // click() runs the button's handlers at once, inside the store's signal, so the cancel is
        // in place before the import goes on.
        overlay->cancelButton()->click();
        clicked = true;
    });
    m_dialogs->files.push_back({folder});
    ASSERT_TRUE(waitFor(QStringLiteral("importFolder"), [this] { m_delegate->importFolder(); }));
    EXPECT_TRUE(clicked);
    // One of the four files came in; cancelling still ends with the usual notice, giving the
    // number kept.
    EXPECT_EQ(m_delegate->appState()->importNotification(), QStringLiteral("Imported 1 item from \"Long Batch\""));
    EXPECT_EQ(store->items().size(), 1);
    EXPECT_FALSE(m_delegate->folderImportOverlay());
}

TEST_F(AppCommandsTest, ImportFolderCancelledImportsNothing)
{
    auto store = std::make_unique<SteppingStore>();
    SteppingStore *stepping = store.get();
    launch(std::move(store));
    // No folder is queued, so the chooser is cancelled.
    m_delegate->importFolder();
    // Gives an import wrongly started on the event loop the chance to show itself before the
    // checks.
    QCoreApplication::processEvents();
    EXPECT_TRUE(stepping->folders.isEmpty());
    EXPECT_FALSE(m_delegate->folderImportOverlay());
}

// --- vesk ------------------------------------------------------------------------------

TEST_F(AppCommandsTest, InstallingThroughTheDelegateUsesItsDialogsAndTellsWhenDone)
{
    launch();
    ToolInstallLocations locations;
    // Nothing exists at this path, so the installer stops at the missing program before either
    // target folder matters.
    locations.programPath = path(QStringLiteral("missing/vesk"));
    locations.systemFolder = path(QStringLiteral("sys"));
    locations.userFolder = path(QStringLiteral("user"));
    m_delegate->setToolInstallLocations(locations);
    // The finished signal is expected on failure too, so callers can wait for the command however
    // it ends.
    ASSERT_TRUE(waitFor(QStringLiteral("installCommandLineTools"), [this] { m_delegate->installCommandLineTools(); }));
    ASSERT_EQ(m_dialogs->alerts.size(), 1u);
    EXPECT_EQ(m_dialogs->alerts[0].title, QStringLiteral("CLI Binary Not Found"));
}

} // namespace app_commands_test
} // namespace vesk

