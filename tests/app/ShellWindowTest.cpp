// The delegate's launch, the main and settings windows, appearance, the
// shell's alerts, link handling through the delegate, and printing; on the
// offscreen platform with a temporary HOME.
#include "ShellTestSupport.h"
#include "support/TempHome.h"
#include "ui/DocumentAction.h"
#include "app/LibraryChangeNotice.h"
#include "app/LinkConfirmationQueue.h"
#include "app/SingleInstance.h"
#include "app/UpdateController.h"
#include "ui/VeskStyle.h"
#include "app/WindowGeometry.h"
#include "app/views/AppDelegate.h"
#include "ui/controls/AppStyle.h"
#include "app/views/DocumentPrinter.h"
#include "ui/FullScreenWindow.h"
#include "app/views/MainWindow.h"
#include "settings/views/SettingsWindow.h"
#include "search/views/WebSearchSettingsView.h"
#include "app/views/ShellDialogs.h"
#include "VeskAgent/skills/SkillPaths.h"
#include "VeskVoice/VoiceAgentLog.h"
#include "library/support/LogFileWriter.h"
#include "library/support/Preferences.h"
#include "platform/pdf/PDFDocument.h"
#include "library/model/LibraryItem.h"
#include "library/store/LibraryStore.h"
#include "support/ReplayServer.h"
#include "support/TestServices.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <optional>

#include <gtest/gtest.h>

#include <QComboBox>
#include "support/QtWaits.h"

namespace vesk {
namespace {

// Launches a whole AppDelegate per test. Everything that would open an alert is replaced by a hook
// that records it, since a modal dialog would otherwise stop the test.
class ShellWindowTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Preferences are shared by the whole process. A frame or appearance left by another test
        // would change this one's launch, so both are removed before and after.
        Preferences::shared().remove(MainWindow::frameSettingKey);
        Preferences::shared().remove(prefkeys::appearanceMode);
    }
    void TearDown() override
    {
        // Some tests never launch, so there may be no delegate. Others have already ended theirs,
        // which means applicationWillTerminate has to bear a second call.
        if (m_delegate)
            m_delegate->applicationWillTerminate();
        m_delegate.reset();
        Preferences::shared().remove(MainWindow::frameSettingKey);
        Preferences::shared().remove(prefkeys::appearanceMode);
    }
    // With the recording store and importer, or the real library and
    // import pipeline in the temporary HOME.
    AppDelegate &launch(bool realLibrary = false)
    {
        AppDelegate::Options options;
        if (!realLibrary) {
            auto store = std::make_unique<test::RecordingStore>();
            auto importer = std::make_unique<test::RecordingImporter>();
            // Ownership moves into the options, so plain pointers are kept first. They are valid
            // only as long as the delegate lives, and stay null when the real library is used.
            m_store = store.get();
            m_importer = importer.get();
            options.services = {std::move(store), std::move(importer)};
        }
        // No portal answers under this name: the desktop has no preference.
        options.colorSchemeService = QStringLiteral("org.vesklore.Test.NoPortal.p%1").arg(QCoreApplication::applicationPid());
        // A free port: tests beside this one (and a running application) hold 23119.
        options.clipperPort = 0;
        m_delegate = std::make_unique<AppDelegate>(std::move(options));
        // The hooks are set before the launch steps run, so that a message raised during the start
        // is recorded too; the interrupted restore below relies on it.
        m_delegate->confirmLocalImport = [this](const URLSchemeAction &action) {
            m_confirmations.append(action);
            return m_confirm;
        };
        // Title and text are joined with a bar, which lets a test check where one ends and the
        // other begins.
        m_delegate->showMessage = [this](const QString &title, const QString &text) { m_messages << title + u'|' + text; };
        m_delegate->showAlert = [this](const ShellAlert &alert) {
            m_messages << alert.title + u'|' + alert.informativeText;
        };
        m_delegate->applicationWillFinishLaunching();
        m_delegate->applicationDidFinishLaunching();
        return *m_delegate;
    }
    // Returns false only if no import ended within five seconds. A declined one ends as well and
    // counts.
    bool handleAndWait(const QString &link)
    {
        // The spy has to exist before the link is handled. With the recording services the import
        // may finish inside handleURL, and waiting for a signal that has already come would run
        // into the timeout; hence the count is looked at first.
        QSignalSpy done(m_delegate.get(), &AppDelegate::importFinished);
        m_delegate->handleURL(link);
        return done.count() > 0 || done.wait(5000);
    }

    test::TempHome m_home;
    std::unique_ptr<AppDelegate> m_delegate;
    test::RecordingStore *m_store = nullptr;
    test::RecordingImporter *m_importer = nullptr;
    QList<URLSchemeAction> m_confirmations;
    // Links to local files are declined unless a test sets this.
    bool m_confirm = false;
    QStringList m_messages;
};

TEST_F(ShellWindowTest, LaunchRunsItsStepsInOrderAndEndsWithTheMainWindow)
{
    EXPECT_FALSE(AppDelegate::Options{}.clipperPort) << "the default port";
    EXPECT_EQ(VeskServer::kDefaultPort, 23119);
    // The real library is used because the steps include its migrations. The list is compared
    // whole, so moving a step fails the test.
    AppDelegate &delegate = launch(true);
    // The window comes first; what its first frame does not show waits for
    // that frame to be on screen.
    EXPECT_EQ(delegate.launchSteps(),
              (QStringList{"documentController", "appState", "updateController", "documentControllerAppState",
                           "mainMenu", "localProviders", "servicesProvider", "voiceLogHandler", "migration",
                           "quizCardKeyMigration", "mainWindow"}));
    // Looked at before the event loop has had a chance to show the window, so neither listener may
    // exist yet.
    EXPECT_FALSE(delegate.clipperServer());
    EXPECT_FALSE(delegate.libraryChangeObserver());
    QTRY_VERIFY(delegate.mainWindow()->hasShownFirstFrame());
    // The eleven steps compared above hold the indexes 0 to 10, so mid(11) leaves just those added
    // after the first frame.
    QTRY_COMPARE(delegate.launchSteps().mid(11), (QStringList{"libraryChangeObserver", "clipperServer"}));
    EXPECT_TRUE(delegate.libraryChangeObserver()->isObserving());
    EXPECT_EQ(delegate.documentController().appState(), delegate.appState());
    EXPECT_TRUE(delegate.updateController()->isStarted());
    ASSERT_NE(delegate.mainWindow(), nullptr);
    EXPECT_TRUE(delegate.mainWindow()->isVisible());
    EXPECT_EQ(delegate.appState()->window(), delegate.mainWindow());
    EXPECT_NE(delegate.mainWindow()->menuBar()->actions().size(), 0);
    ASSERT_TRUE(delegate.clipperServer());
    // 100 × 1024 × 1024 bytes.
    EXPECT_EQ(delegate.clipperServer()->maxPayload(), 104857600);
    EXPECT_TRUE(delegate.clipperServer()->isListening());
    // The fixture asks for port 0, which lets the system choose, so the number can only be checked
    // for being set.
    EXPECT_NE(delegate.clipperServer()->serverPort(), 0);
    // The agent runtime learns the user skills folder at start.
    EXPECT_EQ(agent::SkillPaths::userSkillsDirectory(), m_home.dataFolder() + QStringLiteral("/skills"));
    EXPECT_TRUE(voice::VoiceAgentLog::fileLogHandler());

    // Ending stops both listeners but keeps the objects, which is why they can still be asked
    // here.
    delegate.applicationWillTerminate();
    EXPECT_FALSE(delegate.clipperServer()->isListening());
    EXPECT_FALSE(delegate.libraryChangeObserver()->isObserving());
}

TEST_F(ShellWindowTest, ALaunchThatEndsBeforeItsFirstFrameStartsNoListener)
{
    AppDelegate &delegate = launch(true);
    // Ends the run while the work that waits for the first frame is still outstanding.
    delegate.applicationWillTerminate();
    QSignalSpy shown(delegate.mainWindow(), &MainWindow::firstFrameShown);
    QTRY_VERIFY(delegate.mainWindow()->hasShownFirstFrame());
    // Lets anything the first frame has queued run, so that the two checks below do not pass
    // merely by being early.
    QCoreApplication::processEvents();
    EXPECT_FALSE(delegate.clipperServer()) << "no clipper listening after the end";
    EXPECT_FALSE(delegate.libraryChangeObserver());
    // Shows that the frame really came after the end; without it the listeners would be absent for
    // another reason.
    EXPECT_EQ(shown.count(), 1);
}

TEST_F(ShellWindowTest, AfterLaunchTheVoiceModulesLinesReachTheFileLog)
{
    launch();
    // The launch may have written lines that are still buffered. Flushing first makes the file's
    // size the offset at which the new lines begin.
    LogFileWriter::shared().flush();
    const qint64 before = QFileInfo(LogFileWriter::shared().logFilePath()).size();
    voice::VoiceAgentLog::ttsWarning(QStringLiteral("WebSocket closed before the last chunk"));
    voice::VoiceAgentLog::sttInfo(QStringLiteral("transcribing 3 s of audio"));
    LogFileWriter::shared().flush();
    QFile log(LogFileWriter::shared().logFilePath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // Each line ends with a line break, so two lines split into three pieces, the last one empty.
    // A third line from elsewhere would fail the count.
    const QList<QByteArray> lines = log.readAll().mid(before).split('\n');
    ASSERT_EQ(lines.size(), 3) << "two lines and the end of the last one";
    // Only the end is compared, because the line starts with the time.
    EXPECT_TRUE(lines[0].endsWith("] [warning] [tts] WebSocket closed before the last chunk")) << lines[0].constData();
    EXPECT_TRUE(lines[1].endsWith("] [info] [stt] transcribing 3 s of audio")) << lines[1].constData();
    EXPECT_TRUE(lines[0].startsWith('[')) << "the time comes first";
}

TEST_F(ShellWindowTest, TheMainWindowTakesItsShareOfTheScreenAndKeepsItsMinimum)
{
    AppDelegate &delegate = launch();
    MainWindow *window = delegate.mainWindow();
    EXPECT_EQ(window->minimumSize(), QSize(800, 500));
    // Computed from the actual screen, as its size depends on the platform. On a small one the
    // share falls below the minimum: a width of 900 gives 765, which the window raises to 800.
    // That is why the size is compared after expandedTo.
    const QRect expected = initialMainWindowFrame(QRectF(QGuiApplication::primaryScreen()->availableGeometry())).toRect();
    EXPECT_EQ(MainWindow::initialFrame(), expected);
    EXPECT_EQ(window->size(), expected.size().expandedTo(QSize(800, 500)));
    // Qt holds a resize to the minimum size, so a smaller request must end at 800 x 500 or more.
    window->resize(300, 200);
    EXPECT_GE(window->width(), 800);
    EXPECT_GE(window->height(), 500);
}

TEST_F(ShellWindowTest, TheFrameIsRememberedAndTheWindowComesBackOnReopen)
{
    AppDelegate &delegate = launch();
    MainWindow *window = delegate.mainWindow();
    window->resize(905, 605);
    // No event loop runs between the resize and this check, so the frame has to be stored as part
    // of the resize and not after a delay.
    EXPECT_EQ(Preferences::shared().value(MainWindow::frameSettingKey).toRect(), QRect(window->pos(), QSize(905, 605)));
    window->hide();
    delegate.reopenMainWindow();
    EXPECT_EQ(delegate.mainWindow(), window) << "the same window, not a new one";
    EXPECT_TRUE(window->isVisible());
}

TEST_F(ShellWindowTest, ReopenBringsBackAMinimisedWindow)
{
    AppDelegate &delegate = launch();
    MainWindow *window = delegate.mainWindow();
    window->showMinimized();
    // Fatal, because reopening a window that was never minimised would prove nothing.
    ASSERT_TRUE(window->isMinimized());
    delegate.reopenMainWindow();
    EXPECT_FALSE(window->isMinimized()) << "a later launch or a link must show the window, not leave it in the dock";
    EXPECT_TRUE(window->isVisible());

    // The settings window needs the same treatment: asking for it again has to restore the open
    // one, not make a second or leave it minimised.
    delegate.showSettingsWindow();
    QWidget *settings = delegate.settingsWindow();
    ASSERT_NE(settings, nullptr);
    settings->showMinimized();
    delegate.showSettingsWindow();
    EXPECT_EQ(delegate.settingsWindow(), settings);
    EXPECT_FALSE(settings->isMinimized()) << "choosing Settings again brings the open window back";
}

// Presentation asks the main window for full screen through the
// application state, and hears of every change, however it was made.
TEST_F(ShellWindowTest, TheMainWindowsFullScreenIsTheOneTheDocumentsAskFor)
{
    AppDelegate &delegate = launch();
    MainWindow *window = delegate.mainWindow();
    FullScreenWindow *full = delegate.appState()->fullScreenWindow();
    ASSERT_NE(full, nullptr);
    // Both routes must lead to one object. With two, a change made through the window would not be
    // heard by the documents.
    EXPECT_EQ(full, window->fullScreen());
    QSignalSpy changes(full, &FullScreenWindow::fullScreenChanged);
    full->enterFullScreen();
    QTRY_VERIFY(full->isFullScreen());
    // The change may arrive later, through the event loop, so state and signal are waited for. The
    // running count also shows that each change is reported once.
    QTRY_COMPARE(changes.size(), 1);
    EXPECT_TRUE(changes.at(0).at(0).toBool());
    full->leaveFullScreen();
    QTRY_VERIFY(!full->isFullScreen());
    QTRY_COMPARE(changes.size(), 2);
    window->showFullScreen(); // from outside, as a window manager key would
    QTRY_COMPARE(changes.size(), 3);
    EXPECT_TRUE(full->isFullScreen());
}

TEST_F(ShellWindowTest, ASavedFrameComesBackClampedOntoTheScreen)
{
    // Nothing is launched here: initialFrame is static and reads the stored setting itself.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect inside(screen.x() + 10, screen.y() + 10, 810, 510);
    Preferences::shared().setValue(MainWindow::frameSettingKey, inside);
    // The frame is just above the 800 x 500 minimum, so growing plays no part. The expected value
    // goes through the clamp as well, because the platform's screen may be too small for it.
    EXPECT_EQ(MainWindow::initialFrame(), clampFrameToScreens(inside, {screen}));
    // Starts 4000 pixels beyond the right edge and so overlaps no part of the screen.
    const QRect farAway(screen.right() + 4000, screen.y(), 810, 510);
    Preferences::shared().setValue(MainWindow::frameSettingKey, farAway);
    EXPECT_TRUE(screen.intersects(MainWindow::initialFrame())) << "a frame on a vanished screen comes back";
}

TEST_F(ShellWindowTest, AppearanceFollowsTheSettingAtOnce)
{
    AppDelegate &delegate = launch();
    // The portal name given at launch is one nobody answers, so the result does not depend on the
    // desktop the tests run on.
    EXPECT_FALSE(delegate.isDarkAppearance()) << "system without a desktop preference is light";
    Preferences::shared().setValue(prefkeys::appearanceMode, QStringLiteral("dark"));
    // Read straight after the change with no event loop in between: a setting takes effect within
    // the call that stores it.
    EXPECT_TRUE(delegate.isDarkAppearance());
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), style::darkPalette().color(QPalette::Window));
    Preferences::shared().setValue(prefkeys::appearanceMode, QStringLiteral("light"));
    EXPECT_FALSE(delegate.isDarkAppearance());
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), style::lightPalette().color(QPalette::Window));
    // Goes through dark first, so that "system" has something to change back. Coming from light,
    // the check would pass even if the setting were ignored.
    Preferences::shared().setValue(prefkeys::appearanceMode, QStringLiteral("dark"));
    Preferences::shared().setValue(prefkeys::appearanceMode, QStringLiteral("system"));
    EXPECT_FALSE(delegate.isDarkAppearance());
}

TEST_F(ShellWindowTest, SettingsOpenOnceAndStartOnGeneralEachTime)
{
    AppDelegate &delegate = launch();
    delegate.showSettingsWindow();
    SettingsWindow *first = delegate.settingsWindow();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(delegate.appState()->showSettings());
    EXPECT_EQ(first->windowTitle(), QStringLiteral("Settings"));
    EXPECT_EQ(first->size(), QSize(900, 620));
    EXPECT_EQ(first->visibleTabs().first(), QStringLiteral("general"));
    EXPECT_EQ(first->visibleTabs().last(), QStringLiteral("webSearch"));
    delegate.showSettingsWindow();
    EXPECT_EQ(delegate.settingsWindow(), first);

    // The request reaches the open window as a notification, and it must switch tabs without a new
    // window being made.
    DocumentNotifications::shared().postSettingsNavigateToTab(QStringLiteral("ai"));
    EXPECT_EQ(first->selectedTab(), QStringLiteral("ai"));
    first->close();
    EXPECT_FALSE(delegate.appState()->showSettings());
    // Closing destroys the window only once the event loop has run, so the pointer has to be
    // waited for. Asking for the settings earlier could find the old window, still on "ai".
    ASSERT_TRUE(QTest::qWaitFor([&] { return delegate.settingsWindow() == nullptr; }, 5000));
    delegate.showSettingsWindow();
    ASSERT_NE(delegate.settingsWindow(), nullptr);
    EXPECT_EQ(delegate.settingsWindow()->selectedTab(), QStringLiteral("general"));
}

// The "webSearch" tab holds the web-search page (registered at launch),
// which stores the picked provider when the tab is left.
TEST_F(ShellWindowTest, TheWebSearchTabHoldsItsPage)
{
    AppDelegate &delegate = launch();
    // Clears an earlier choice, since the check below depends on nothing being stored. The fixture
    // does not remove this key, hence also the removal at the end.
    Preferences::shared().remove(prefkeys::webSearchProvider);
    delegate.showSettingsWindow();
    SettingsWindow *window = delegate.settingsWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->findChild<WebSearchSettingsView *>(), nullptr) << "built when its tab is selected";
    window->selectTab(QStringLiteral("webSearch"));
    auto *page = window->findChild<WebSearchSettingsView *>();
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->isVisible());
    auto *picker = page->findChild<QComboBox *>(WebSearchSettingsView::kPickerName);
    ASSERT_NE(picker, nullptr);
    // Looked up by the provider's id, so the test does not depend on the order or the labels of
    // the entries.
    picker->setCurrentIndex(picker->findData(QStringLiteral("web-search-duckduckgo")));
    // Picking alone stores nothing; the choice is written when the tab is left.
    EXPECT_FALSE(Preferences::shared().hasStoredValue(prefkeys::webSearchProvider));
    window->selectTab(QStringLiteral("general"));
    EXPECT_EQ(Preferences::shared().stringValue(prefkeys::webSearchProvider), QStringLiteral("web-search-duckduckgo"));
    Preferences::shared().remove(prefkeys::webSearchProvider);
}

// The alert is built but never shown, so its texts and buttons can be read without a modal loop.
TEST_F(ShellWindowTest, TheSavePromptHasItsTextsAndButtonsInOrder)
{
    const auto box = makeSavePromptAlert(savePromptTexts(QStringLiteral("paper.pdf")), nullptr);
    EXPECT_EQ(box->text(), QStringLiteral("Do you want to save changes to \"paper.pdf\"?"));
    EXPECT_EQ(box->informativeText(), QStringLiteral("Your changes will be lost if you don't save them."));
    QStringList texts;
    for (QAbstractButton *button : box->buttons())
        texts << button->text();
    EXPECT_EQ(texts, (QStringList{"Save", "Don't Save", "Cancel"}));
    ASSERT_NE(box->defaultButton(), nullptr);
    // Return saves and Escape cancels, so neither key can throw changes away.
    EXPECT_EQ(box->defaultButton()->text(), QStringLiteral("Save"));
    EXPECT_EQ(box->escapeButton()->text(), QStringLiteral("Cancel"));
}

TEST_F(ShellWindowTest, ALocalImportAlertNamesThePathAndDefaultsToCancel)
{
    URLSchemeAction action;
    action.kind = URLSchemeActionKind::importFolder;
    action.localPath = QStringLiteral("/home/me/Papers/");
    const auto box = makeLocalImportAlert(action, nullptr);
    EXPECT_TRUE(box->text().contains(QStringLiteral("/home/me/Papers/")));
    // Pressing Return without reading must not import anything.
    EXPECT_EQ(box->defaultButton()->text(), QStringLiteral("Cancel"));
}

TEST_F(ShellWindowTest, MarkupInALinkedPathOrAFileNameIsShownAsText)
{
    // A link's path could otherwise be read as rich text and show the user
    // something other than what would be imported.
    URLSchemeAction action;
    action.kind = URLSchemeActionKind::importFolder;
    action.localPath = QStringLiteral("/home/me/<span style=\"font-size:0\">.ssh</span>/");
    const auto importBox = makeLocalImportAlert(action, nullptr);
    // With automatic detection Qt would take this text for rich text, and the span would hide part
    // of the path. The path therefore has to appear letter by letter, tags included.
    EXPECT_EQ(importBox->textFormat(), Qt::PlainText);
    EXPECT_TRUE(importBox->text().contains(action.localPath));

    const auto saveBox = makeSavePromptAlert(savePromptTexts(QStringLiteral("<b>paper</b>.pdf")), nullptr);
    EXPECT_EQ(saveBox->textFormat(), Qt::PlainText);
}

TEST_F(ShellWindowTest, ControlCharactersInALinkedPathAreWrittenOutInItsConfirmation)
{
    // Encoded twice, the url value decodes to a path holding a line break,
    // a tab, a right-to-left override and a line separator.
    launch();
    m_confirm = false;
    // Two rounds of decoding: reading the query turns %250A into %0A, and turning the file address
    // into a path makes that a line break. The link is declined, which still ends it, and only the
    // recorded action matters.
    ASSERT_TRUE(handleAndWait(QStringLiteral(
        "vesklore://add?url=file%3A%2F%2F%2Ftmp%2Fchecked%250Athis%2509file%25E2%2580%25AEfdp.exe%25E2%2580%25A8.pdf")));
    ASSERT_EQ(m_confirmations.size(), 1);
    const URLSchemeAction action = m_confirmations.first();
    // The action keeps the raw characters, because they are the file's real name. Only the text
    // shown to the user is rewritten.
    EXPECT_EQ(action.localPath, QStringLiteral("/tmp/checked\nthis\tfile\u202Efdp.exe\u2028.pdf"));

    const auto box = makeLocalImportAlert(action, nullptr);
    // Line break and tab appear as \n and \t; the override and the line separator have no short
    // form and appear as their code points. Left raw, the override would reverse the letters after
    // it, and "fdp.exe" would be displayed differently from what it is.
    EXPECT_EQ(box->text(),
              QStringLiteral("Import the file \"/tmp/checked\\nthis\\tfile<U+202E>fdp.exe<U+2028>.pdf\" into your library?"));
    // The informative text is checked too, so that none of the characters reaches the alert by
    // another way.
    for (const QChar raw : {QChar(u'\n'), QChar(u'\t'), QChar(0x202E), QChar(0x2028)}) {
        EXPECT_FALSE(box->text().contains(raw)) << int(raw.unicode());
        EXPECT_FALSE(box->informativeText().contains(raw)) << int(raw.unicode());
    }
}

TEST_F(ShellWindowTest, LinksThatArriveWhileOneIsAskedWaitTheirTurn)
{
    // A looping page: while the first confirmation is open, its event loop
    // lets two more links in. They must not open alerts of their own.
    launch();
    int depth = 0;
    int deepest = 0;
    QList<int> waitingWhenAsked;
    QStringList asked;
    // Takes the place of the fixture's hook. Links are fed in from inside the first confirmation,
    // just as a real alert's nested event loop would let them in. If one of them were asked at
    // once, the depth would reach 2.
    m_delegate->confirmLocalImport = [&](const URLSchemeAction &action) {
        ++depth;
        deepest = std::max(deepest, depth);
        // Holds only for the first question, since the path is appended afterwards; the later ones
        // add no links.
        if (asked.isEmpty()) {
            m_delegate->handleURL(QStringLiteral("vesklore://add?url=file%3A%2F%2F%2Ftmp%2Fb.pdf"));
            m_delegate->handleURL(QStringLiteral("vesklore://add?url=file%3A%2F%2F%2Ftmp%2Fc%2F"));
        }
        asked << action.localPath;
        // While the first is asked two wait, then one, then none, which gives 2, 1, 0.
        waitingWhenAsked << m_delegate->linkConfirmations().waitingCount();
        --depth;
        return false;
    };
    QSignalSpy finished(m_delegate.get(), &AppDelegate::importFinished);
    m_delegate->handleURL(QStringLiteral("vesklore://add?url=file%3A%2F%2F%2Ftmp%2Fa.pdf"));
    // No waiting is needed: the hook answers at once, so all three links have been asked and
    // declined before handleURL returns.
    EXPECT_EQ(deepest, 1) << "one confirmation at a time";
    EXPECT_EQ(asked, (QStringList{"/tmp/a.pdf", "/tmp/b.pdf", "/tmp/c/"}));
    EXPECT_EQ(waitingWhenAsked, (QList<int>{2, 1, 0}));
    EXPECT_EQ(finished.count(), 3) << "each declined link ends";
    EXPECT_FALSE(m_delegate->linkConfirmations().isAsking());
    EXPECT_TRUE(m_importer->localFiles.isEmpty());
    EXPECT_TRUE(m_store->importedFolders.isEmpty());
}

TEST_F(ShellWindowTest, TheConfirmationSaysHowManyLinksWaitAndCanDeclineThemAll)
{
    URLSchemeAction first;
    first.kind = URLSchemeActionKind::importFile;
    first.localPath = QStringLiteral("/tmp/a.pdf");
    // Found by its text, because the box offers no other handle for this button. A null result is
    // tested before use.
    const auto cancelAllOf = [](const QMessageBox &box) -> QAbstractButton * {
        for (QAbstractButton *button : box.buttons())
            if (button->text() == QLatin1String("Cancel All"))
                return button;
        return nullptr;
    };
    const QString warning = QStringLiteral("A link asked Vesklore to import this from your computer. "
                                           "Import it only if you opened that link yourself.");
    const auto box = makeLocalImportAlert(first, nullptr);
    EXPECT_EQ(box->informativeText(), warning);
    ASSERT_NE(cancelAllOf(*box), nullptr);
    // isHidden is asked and not isVisible, as no button of a box that is not on screen is ever
    // visible.
    EXPECT_TRUE(cancelAllOf(*box)->isHidden()) << "nothing waits: nothing to cancel";
    // One waiting link takes the singular here; two take the plural further down.
    setLocalImportAlertWaiting(*box, 1);
    EXPECT_EQ(box->informativeText(), warning + QStringLiteral(" 1 more link is waiting."));
    EXPECT_FALSE(cancelAllOf(*box)->isHidden());

    // Shown for real: links arriving while it is open update it, and
    // Cancel All drops them.
    LinkConfirmationQueue queue;
    // The queue has to be asking about the first link before others arrive, or they would not
    // count as waiting.
    ASSERT_TRUE(queue.add(first));
    ASSERT_TRUE(queue.next());
    QString shownText;
    // runLocalImportAlert blocks in its own event loop. A timer set beforehand fires inside that
    // loop, when the box is open.
    QTimer::singleShot(0, &queue, [&] {
        URLSchemeAction more = first;
        more.localPath = QStringLiteral("/tmp/b.pdf");
        (void)queue.add(more);
        (void)queue.add(more);
        auto *open = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!open) {
            ADD_FAILURE() << "no confirmation is open";
            return;
        }
        // Read before the click, which closes the box.
        shownText = open->informativeText();
        // If the button is not there the box is rejected, so the loop ends and the test fails
        // instead of hanging.
        if (QAbstractButton *cancelAll = cancelAllOf(*open))
            cancelAll->click();
        else
            open->reject();
    });
    EXPECT_EQ(runLocalImportAlert(first, queue, nullptr), LocalImportAnswer::cancelAll);
    EXPECT_EQ(shownText, warning + QStringLiteral(" 2 more links are waiting."));
}

TEST_F(ShellWindowTest, AStartThatCannotOpenTheLibraryShowsWhyInAnAlert)
{
    // The data folder's place is taken by a file, under a home whose name
    // holds a line break.
    const QString home = m_home.path() + QStringLiteral("/odd\nhome");
    ASSERT_TRUE(QDir().mkpath(home));
    QFile blocker(home + QStringLiteral("/Vesklore"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The home is changed for this one start and put back after the catch, so that the rest of the
    // test and the fixture see the old one.
    const QByteArray savedHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(home));
    // Stays unset if nothing is thrown, and the comparison with 1 then fails.
    std::optional<int> status;
    QString text;
    QString informative;
    // Both formats start as rich text, so the plain text expected below can only come from the
    // alert.
    Qt::TextFormat format = Qt::RichText;
    Qt::TextFormat informativeFormat = Qt::RichText;
    QStringList buttons;
    try {
        // The constructor itself opens the library, so the failure arrives as an exception and
        // there is no delegate to take down.
        AppDelegate delegate;
        ADD_FAILURE() << "started over a blocked data folder";
    } catch (const std::exception &error) {
        // The callback receives the finished alert in place of it being shown, which lets the test
        // read it without a modal loop.
        status = reportStartFailure(error, [&](QMessageBox &alert) {
            text = alert.text();
            informative = alert.informativeText();
            format = alert.textFormat();
            // QMessageBox keeps the informative text in a label of its own, found by the object
            // name Qt gives it. The box's text format alone would say nothing about that label. If
            // it is not found, the format stays rich text and the test fails.
            if (const auto *label = alert.findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel")))
                informativeFormat = label->textFormat();
            for (QAbstractButton *button : alert.buttons())
                buttons << button->text();
        });
    }
    qputenv("HOME", savedHome);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(text, QStringLiteral("Vesklore could not open its library."));
    EXPECT_EQ(format, Qt::PlainText);
    EXPECT_EQ(informativeFormat, Qt::PlainText) << "a path is never read as markup";
    EXPECT_EQ(informative, QStringLiteral("Could not create the folder %1/odd\\nhome/Vesklore: a file is in the way (not a folder)")
                               .arg(m_home.path()));
    EXPECT_EQ(buttons, QStringList{"Quit"});
}

TEST_F(ShellWindowTest, AWebLinkImportsIntoAnExistingCollection)
{
    launch();
    const QUuid collection = QUuid::createUuid();
    // The store answers only for ids in this list; without it the item would be imported but put
    // nowhere.
    m_store->collections << collection;
    m_importer->item = ImportedItem{QStringLiteral("ITEM-1"), QStringLiteral("On Growth")};
    // A collection is accepted only without braces, which QUuid would write by default.
    ASSERT_TRUE(handleAndWait(QStringLiteral("vesklore://add?url=https%3A%2F%2Fexample.org%2Fa.pdf&collection=") +
                              collection.toString(QUuid::WithoutBraces)));
    EXPECT_EQ(m_importer->urls, QList<QUrl>{QUrl("https://example.org/a.pdf")});
    ASSERT_EQ(m_store->added.size(), 1u);
    EXPECT_EQ(m_store->added.front(), std::make_pair(QStringLiteral("ITEM-1"), collection));
    EXPECT_EQ(m_delegate->appState()->importNotification(), QStringLiteral("Added \"On Growth\""));
    EXPECT_TRUE(m_confirmations.isEmpty()) << "web addresses need no confirmation";

    // A collection id that matches none: imported, put nowhere.
    ASSERT_TRUE(handleAndWait(QStringLiteral("vesklore://add?url=https%3A%2F%2Fexample.org%2Fb.pdf&collection=") +
                              QUuid::createUuid().toString(QUuid::WithoutBraces)));
    EXPECT_EQ(m_store->added.size(), 1u);
}

TEST_F(ShellWindowTest, AWebLinkHandedOverByASecondLaunchIsImportedEndToEnd)
{
    // The handover between two processes runs over D-Bus, so the test needs a session bus.
    VESK_REQUIRE_SERVICE(test::sessionBusAvailable(), "a D-Bus session bus");
    test::ReplayServer server;
    // The import makes two requests, as the count at the end confirms. The first is answered with
    // an empty body and the second with the page, so the order of these two answers matters.
    server.enqueue(test::ReplayServer::Response::body(200, QByteArray(), "text/html"));
    server.enqueue(test::ReplayServer::Response::body(
        200, "<html><head><title>Handed Over</title></head><body><p>Text of the page.</p></body></html>",
        "text/html; charset=utf-8"));
    AppDelegate &delegate = launch(true);
    // The process id keeps test runs that share a bus from claiming the same name.
    const QString name = QStringLiteral("org.vesklore.Test.linkhandoff.p%1").arg(QCoreApplication::applicationPid());
    SingleInstance primary(name);
    ASSERT_TRUE(primary.claim());
    // As the application wires its instance.
    QObject::connect(&primary, &SingleInstance::openRequested, &delegate,
                     [&delegate](const QStringList &handed) { delegate.openArguments(handed); });

    const QUrl page = server.url(QStringLiteral("/notes/handed"));
    QSignalSpy done(&delegate, &AppDelegate::importFinished);
    QProcess second;
    // A real second process hands the link over. The page's address is encoded as a whole, so that
    // it stays one value inside the vesklore link.
    second.start(QStringLiteral(VESK_BUS_HELPER),
                 {"handoff", name,
                  QStringLiteral("vesklore://add?url=") + QString::fromLatin1(QUrl::toPercentEncoding(page.toString()))});
    ASSERT_TRUE(done.wait(30000));
    // waitForFinished returns false for a process that has already ended, so the state is asked
    // first.
    ASSERT_TRUE(second.state() == QProcess::NotRunning || second.waitForFinished(20000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(delegate.appState()->importNotification(), QStringLiteral("Added \"Handed Over\""));
    LibraryStore *store = delegate.appState()->libraryStore()->store();
    ASSERT_NE(store, nullptr);
    const std::optional<LibraryItem> item = store->itemBySourceURL(page);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->title, QStringLiteral("Handed Over"));
    EXPECT_EQ(server.requestCount(), 2);
}

TEST_F(ShellWindowTest, AFailedWebImportShowsNoNotice)
{
    launch();
    // Makes the recording importer return no item and fill in the failure.
    m_importer->failureText = QStringLiteral("offline");
    ASSERT_TRUE(handleAndWait(QStringLiteral("vesklore://add?url=https%3A%2F%2Fexample.org%2Fa.pdf")));
    EXPECT_FALSE(m_delegate->appState()->importNotification());
}

TEST_F(ShellWindowTest, LocalFilesAndFoldersImportOnlyAfterConfirmation)
{
    launch();
    m_importer->item = ImportedItem{QStringLiteral("ITEM-2"), QStringLiteral("Local")};
    // Declined first and accepted afterwards, with the same services, so the first check shows
    // that the question comes before the import.
    m_confirm = false;
    ASSERT_TRUE(handleAndWait(QStringLiteral("vesklore://add?url=file%3A%2F%2F%2Fetc%2Fpasswd")));
    ASSERT_EQ(m_confirmations.size(), 1);
    EXPECT_EQ(m_confirmations.first().localPath, QStringLiteral("/etc/passwd"));
    EXPECT_TRUE(m_importer->localFiles.isEmpty()) << "declined: nothing imported";

    m_confirm = true;
    ASSERT_TRUE(handleAndWait(QStringLiteral("vesklore://add?url=file%3A%2F%2F%2Fhome%2Fme%2Fa.pdf")));
    EXPECT_EQ(m_importer->localFiles, QStringList{"/home/me/a.pdf"});

    m_store->folderItemCount = 3;
    // Opens a tab so that the library is not in front. Otherwise the last check would hold without
    // the import bringing it forward.
    m_delegate->appState()->addTab(new DocumentTab(TabContentKind::html, QStringLiteral("page")));
    // The trailing slash is what makes this link a folder import; without it the path would go to
    // the importer as a single file.
    ASSERT_TRUE(handleAndWait(QStringLiteral("vesklore://add?url=file%3A%2F%2F%2Fhome%2Fme%2FPapers%2F")));
    EXPECT_EQ(m_store->importedFolders, QStringList{"/home/me/Papers/"});
    EXPECT_EQ(m_delegate->appState()->importNotification(), QStringLiteral("Imported 3 items from \"Papers\""));
    EXPECT_TRUE(m_delegate->appState()->isLibraryActive());
}

TEST_F(ShellWindowTest, ALocalFileRefusedOrAlreadyHeldIsSaidSoAndTheHeldItemSelected)
{
    launch(true);
    m_confirm = true;
    LibraryStore *store = m_delegate->appState()->libraryStore()->store();
    ASSERT_NE(store, nullptr);
    // The store may hold items from the start, so the test compares sets of ids and not totals.
    const auto itemIds = [store] {
        QSet<QUuid> ids;
        for (const LibraryItem &item : store->items())
            ids << item.id;
        return ids;
    };
    const auto fileLink = [](const QString &file) {
        return QStringLiteral("vesklore://add?url=") + QString::fromLatin1(QUrl::toPercentEncoding(QUrl::fromLocalFile(file).toString()));
    };
    const QSet<QUuid> before = itemIds();

    // The name says PDF but the content is HTML. The content decides, and the file is refused with
    // its reason.
    const QString fake = m_home.path() + QStringLiteral("/saved-page.pdf");
    QFile page(fake);
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("<!DOCTYPE html><html><head><title>Saved</title></head></html>");
    page.close();
    ASSERT_TRUE(handleAndWait(fileLink(fake)));
    EXPECT_EQ(m_delegate->appState()->importNotification(),
              QStringLiteral("Could not add \"saved-page.pdf\": The file is not a valid PDF document."));
    EXPECT_EQ(itemIds(), before) << "no row written";

    const QString paper = test::writeBlankPDF(m_home.path() + QStringLiteral("/growth.pdf"), 2);
    ASSERT_TRUE(handleAndWait(fileLink(paper)));
    const QSet<QUuid> added = itemIds() - before;
    ASSERT_EQ(added.size(), 1);
    // The first import may have selected the item. Emptying the selection makes sure the check
    // below sees what the second import does.
    m_delegate->appState()->setSelectedLibraryItemIDs({});
    ASSERT_TRUE(handleAndWait(fileLink(paper)));
    EXPECT_EQ(itemIds() - before, added) << "the same file again adds nothing";
    // The title is read from the store, as the test does not fix which one a blank PDF gets.
    EXPECT_EQ(m_delegate->appState()->importNotification(),
              u'"' + store->item(*added.begin())->title + QStringLiteral("\" is already in the library"));
    EXPECT_EQ(m_delegate->appState()->selectedLibraryItemIDs(), added);
    EXPECT_TRUE(m_delegate->appState()->isLibraryActive());
}

TEST_F(ShellWindowTest, RefusedSchemesImportNothingAndAskNothing)
{
    launch();
    m_delegate->handleURL(QStringLiteral("vesklore://add?url=javascript%3Aalert(1)"));
    m_delegate->handleURL(QStringLiteral("vesklore://add?url=data%3Atext%2Fhtml%2C%3Cscript%3E"));
    // Lets queued work run, so that an import or question that merely starts late would still be
    // seen.
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_importer->urls.isEmpty());
    EXPECT_TRUE(m_importer->localFiles.isEmpty());
    EXPECT_TRUE(m_confirmations.isEmpty());
}

TEST_F(ShellWindowTest, ALibraryLinkSelectsTheCollectionAndShowsTheLibrary)
{
    launch();
    // Puts a document in front, so that showing the library is a real change.
    m_delegate->appState()->addTab(new DocumentTab(TabContentKind::html, QStringLiteral("page")));
    const QUuid collection = QUuid::createUuid();
    m_delegate->handleURL(QStringLiteral("vesklore://library?collection=") + collection.toString(QUuid::WithoutBraces));
    EXPECT_EQ(m_store->selected, collection);
    EXPECT_TRUE(m_delegate->appState()->isLibraryActive());
    // The text is no UUID, so the link still shows the library but must leave the chosen
    // collection alone.
    m_delegate->handleURL(QStringLiteral("vesklore://library?collection=inbox"));
    EXPECT_EQ(m_store->selected, collection) << "a value that is no UUID keeps the selection";
}

TEST_F(ShellWindowTest, HandedOffFilesOpenAsTabsAndBadOnesAreReported)
{
    launch();
    QTemporaryDir dir;
    const QString pdf = test::writeBlankPDF(dir.filePath("handed.pdf"), 1);
    QFile junk(dir.filePath("junk.pdf"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("nope");
    junk.close();
    const QString second = test::writeBlankPDF(dir.filePath("from file manager.pdf"), 1);
    // One good file, one broken and one address of a foreign scheme in a single call. The broken
    // one gives a message and the foreign one neither a tab nor a message, and neither keeps the
    // good file from opening.
    m_delegate->openArguments({pdf, junk.fileName(), "ftp://example.org/not-ours"});
    ASSERT_EQ(m_delegate->appState()->openTabs().size(), 1);
    EXPECT_EQ(m_delegate->appState()->activeTab()->title(), QStringLiteral("handed.pdf"));
    ASSERT_EQ(m_messages.size(), 1);
    EXPECT_TRUE(m_messages.first().startsWith(QStringLiteral("The file is not a valid PDF document.")));
    // A file name from outside is written out where it would break the text.
    QFile odd(dir.filePath("odd\nname\u202E.pdf"));
    ASSERT_TRUE(odd.open(QIODevice::WriteOnly));
    odd.write("nope");
    odd.close();
    m_delegate->openArguments({odd.fileName()});
    ASSERT_EQ(m_messages.size(), 2);
    EXPECT_TRUE(m_messages.last().endsWith(QStringLiteral("|odd\\nname<U+202E>.pdf"))) << qPrintable(m_messages.last());
    // Fully encoded, the spaces in the name arrive as %20 and have to be decoded before the file
    // is opened.
    m_delegate->openArguments({QUrl::fromLocalFile(second).toString(QUrl::FullyEncoded)});
    ASSERT_EQ(m_delegate->appState()->openTabs().size(), 2) << "file URLs from a file manager open too";
    EXPECT_EQ(m_delegate->appState()->activeTab()->title(), QStringLiteral("from file manager.pdf"));
    const QString third = test::writeBlankPDF(dir.filePath("on localhost.pdf"), 1);
    QUrl local = QUrl::fromLocalFile(third);
    local.setHost(QStringLiteral("localhost"));
    m_delegate->openArguments({local.toString(QUrl::FullyEncoded)});
    ASSERT_EQ(m_delegate->appState()->openTabs().size(), 3) << "file://localhost/ names a file of this machine";
    EXPECT_EQ(m_delegate->appState()->activeTab()->title(), QStringLiteral("on localhost.pdf"));
}

// A web address from selected text comes with the spaces and the line
// break around it: it imports all the same, without them.
TEST_F(ShellWindowTest, HandedOffWebAddressWithSpacesAroundImports)
{
    launch();
    QSignalSpy linked(m_delegate.get(), &AppDelegate::importFinished);
    m_delegate->openArguments({QStringLiteral("  https://example.org/paper?id=1&v=2 \n")});
    // The import may have ended within openArguments, so the count is looked at before waiting.
    ASSERT_TRUE(linked.count() > 0 || linked.wait(5000)) << "the address was dropped";
    EXPECT_EQ(m_importer->urls, QList<QUrl>{QUrl(QStringLiteral("https://example.org/paper?id=1&v=2"))});
    // A vesklore link too.
    m_delegate->openArguments({QStringLiteral("\tvesklore://add?url=https%3A%2F%2Fexample.org%2Fsecond  ")});
    // The spy still holds the first signal, so the second import shows as a count above 1.
    ASSERT_TRUE(linked.count() > 1 || linked.wait(5000)) << "the link was dropped";
    EXPECT_EQ(m_importer->urls.size(), 2);
    EXPECT_EQ(m_importer->urls.value(1), QUrl(QStringLiteral("https://example.org/second")));
}

// On the command line or handed over by a second launch: a web address
// imports as a pasted link, a folder as Import Folder, with no tab opened.
TEST_F(ShellWindowTest, HandedOffWebAddressesAndFoldersImport)
{
    launch();
    QSignalSpy linked(m_delegate.get(), &AppDelegate::importFinished);
    m_delegate->openArguments({QStringLiteral("https://example.org/paper?id=1&v=2")});
    ASSERT_TRUE(linked.count() > 0 || linked.wait(5000));
    EXPECT_EQ(m_importer->urls, QList<QUrl>{QUrl(QStringLiteral("https://example.org/paper?id=1&v=2"))});
    EXPECT_TRUE(m_confirmations.isEmpty()) << "a web address needs no confirmation";

    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("Reading list"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // A folder given as an argument runs as a command and reports through commandFinished, not
    // through importFinished as a link does.
    QSignalSpy finished(m_delegate.get(), &AppDelegate::commandFinished);
    // The address has no trailing slash. Unlike in a vesklore link, where the slash decides, this
    // folder exists and is recognised without one.
    m_delegate->openArguments({QUrl::fromLocalFile(folder).toString(QUrl::FullyEncoded)});
    ASSERT_TRUE(finished.count() > 0 || finished.wait(5000));
    EXPECT_EQ(finished.first().first().toString(), QStringLiteral("importFolder"));
    EXPECT_EQ(m_store->importedFolders, QStringList{folder});
    EXPECT_TRUE(m_delegate->appState()->openTabs().isEmpty()) << "a folder is no document";
}

TEST_F(ShellWindowTest, PrintingRendersEveryPage)
{
    QTemporaryDir dir;
    auto document = pdf::PDFDocument::open(test::writeBlankPDF(dir.filePath("three.pdf"), 3));
    QPrinter printer(QPrinter::ScreenResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath("printed.pdf"));
    // The return value is the number of pages printed. Reopening the result while the printer is
    // still alive also shows that painting was ended inside the call, as the file would otherwise
    // be incomplete.
    EXPECT_EQ(printPages(*document, printer), 3);
    EXPECT_EQ(pdf::PDFDocument::open(dir.filePath("printed.pdf"))->pageCount(), 3);
}

// Last: its start writes to the shared file log, which stays on the first
// home that logs.
TEST_F(ShellWindowTest, AStartAfterAnInterruptedRestoreUndoesItAndSaysSo)
{
    // What a restore killed while it extracted leaves beside the data folder.
    const QString staging = m_home.path() + QStringLiteral("/.Vesklore-restore-staging");
    QDir().mkpath(staging + QStringLiteral("/notes"));
    QFile part(staging + QStringLiteral("/notes/half.md"));
    ASSERT_TRUE(part.open(QIODevice::WriteOnly));
    part.write("half");
    part.close();
    QFile marker(m_home.path() + QStringLiteral("/.Vesklore-restore"));
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    // Records the state and the staging folder's path. Together they tell the next start that
    // nothing had yet been swapped in.
    marker.write(R"({"state":"staging","staging":")" + QFile::encodeName(staging) + R"("})");
    marker.close();

    // The leftovers have to be in place by now, since they are dealt with during the start.
    launch(true);
    QTRY_COMPARE(m_messages.size(), 1);
    EXPECT_TRUE(m_messages.first().startsWith(QStringLiteral("Restore Not Completed|"))) << m_messages.first().toStdString();
    EXPECT_TRUE(m_messages.first().contains(QStringLiteral("Your library is as it was before the restore.")));
    // Folder and marker must both go; a marker left behind would bring the same message at the
    // next start.
    EXPECT_FALSE(QFileInfo::exists(staging));
    EXPECT_FALSE(QFileInfo::exists(marker.fileName()));
}

} // namespace
} // namespace vesk
