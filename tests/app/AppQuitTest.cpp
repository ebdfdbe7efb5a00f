// Quitting and closing the main window save every edited PDF first; a PDF
// whose save fails stops the quit at its tab's close prompt. And the
// metadata page of a PDF tab's right panel edits the selected annotation.
// Offscreen, with a temporary HOME and PDFs the tests write.
#include "ShellTestSupport.h"
#include "platform/pdf/TestPDFBuilder.h"
#include "support/TempHome.h"

#include "app/DocumentTab.h"
#include "app/KeptEdits.h"
#include "app/views/AppDelegate.h"
#include "app/views/MainWindow.h"
#include "app/views/RightPanelContentView.h"
#include "browser/views/ItemPanelView.h"
#include "library/support/Preferences.h"
#include "platform/pdf/PDFDocument.h"
#include "platform/pdf/PDFPage.h"
#include "viewer/AnnotationViewModel.h"
#include "viewer/DocumentViewModel.h"
#include "viewer/VeskloreDocument.h"
#include "viewer/views/AnnotationPropertyPanel.h"

#include <QAction>
#include <QDir>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include <gtest/gtest.h>

namespace vesk {
namespace app_quit_test {

// The fixture launches a real application delegate with recording services and swaps its dialogs
// and its final quit for hooks, so prompts, messages and quit requests land in m_prompts,
// m_messages and m_quits. A test opens PDFs that carry an unsaved highlight, picks the prompt's
// reply through m_answer, and then quits, closes the window, raises SIGTERM or ends the session.
// It judges the outcome twice: by the tab's edited flag in memory and by the highlights read back
// from the file on disk. The parameterized suites run the same path with auto-save on and off, and
// the session-end suite also rebuilds the delegate over the same temporary home to act out the
// next start.
class AppQuitTest : public testing::Test
{
protected:
    // This also runs in the middle of a test to act out a restart, so it builds a new delegate but
    // leaves the recorded prompts, messages and quit count as they were.
    void SetUp() override
    {
        AppDelegate::Options options;
        options.services = {std::make_unique<test::RecordingStore>(), std::make_unique<test::RecordingImporter>()};
        // The process id in the name keeps test processes that run side by side from using the
        // same service name.
        options.colorSchemeService =
            QStringLiteral("org.vesklore.Test.NoPortal.q%1").arg(QCoreApplication::applicationPid());
        m_delegate = std::make_unique<AppDelegate>(std::move(options));
        // This hook has to be in place before the launch calls, because a start can itself show a
        // message: the notice about kept edits comes that way.
        m_delegate->showMessage = [this](const QString &title, const QString &) { m_messages << title; };
        m_delegate->showAlert = [](const ShellAlert &) {};
        m_delegate->applicationWillFinishLaunching();
        m_delegate->applicationDidFinishLaunching();
        m_delegate->quitApplication = [this] { ++m_quits; };
        m_delegate->appState()->savePrompt = [this](const SavePromptTexts &texts) {
            m_prompts << texts.message;
            return m_answer;
        };
    }
    void TearDown() override
    {
        // The delegate gets its terminate call while it still exists, and the settings go last.
        // Auto-save in particular must not carry over, since some tests count on its default,
        // under which a quit saves without asking.
        m_delegate->applicationWillTerminate();
        m_delegate.reset();
        Preferences::shared().remove(MainWindow::frameSettingKey);
        Preferences::shared().remove(prefkeys::autoSave);
    }

    // A PDF tab over a file in `folder`, with a highlight made on its text.
    DocumentTab *openHighlighted(const QString &folder, const QString &name)
    {
        pdf::test::TestPDF spec;
        spec.pages.push_back(pdf::test::textPage({QStringLiteral("Highlight these words")}));
        const QString path = folder + u'/' + name;
        pdf::test::writePDF(path, spec);
        auto *document = new VeskloreDocument;
        document->readFromFile(path);
        auto *tab = new DocumentTab(document);
        m_delegate->appState()->addTab(tab);
        // The highlight exists only in the open document at this point; the file on disk stays
        // without it until something saves.
        tab->viewModel()->annotation()->addHighlight(document->pdfDocument()->selection(0, 0, 0, 8));
        EXPECT_TRUE(tab->isDocumentEdited());
        return tab;
    }
    // The file is opened a second time, read-only, so the count shows what was written and not
    // what a tab holds in memory. Only the first page is looked at, which is enough for the
    // one-page files made here, and each comparison adds 1 or 0.
    static int highlightsIn(const QString &path)
    {
        const auto pdf = pdf::PDFDocument::open(path, pdf::PDFOpenMode::readOnly);
        int n = 0;
        for (const pdf::PDFAnnotation &a : pdf->page(0)->annotations())
            n += a.type == QStringLiteral("Highlight");
        return n;
    }

    // Declared ahead of the delegate, the temporary home is destroyed after it and is there for
    // every restart within a test.
    test::TempHome m_home;
    QTemporaryDir m_dir;
    std::unique_ptr<AppDelegate> m_delegate;
    QStringList m_prompts;
    QStringList m_messages;
    // Cancel as the default exposes an unwanted prompt: a quit that should pass in silence would
    // be stopped by it.
    SavePromptChoice m_answer = SavePromptChoice::cancel;
    int m_quits = 0;
};

TEST_F(AppQuitTest, AHighlightMadeJustBeforeQuitIsInTheFileAfterARestart)
{
    // With two edited tabs at most one can be active, so the test shows that the quit also saves
    // tabs in the background.
    DocumentTab *first = openHighlighted(m_dir.path(), QStringLiteral("one.pdf"));
    DocumentTab *second = openHighlighted(m_dir.path(), QStringLiteral("two.pdf"));
    EXPECT_EQ(highlightsIn(m_dir.filePath("one.pdf")), 0);

    EXPECT_TRUE(m_delegate->applicationShouldTerminate());
    EXPECT_TRUE(m_prompts.isEmpty());
    EXPECT_FALSE(first->isDocumentEdited());
    EXPECT_FALSE(second->isDocumentEdited());
    EXPECT_EQ(highlightsIn(m_dir.filePath("one.pdf")), 1);
    EXPECT_EQ(highlightsIn(m_dir.filePath("two.pdf")), 1);
}

TEST_F(AppQuitTest, AFailedSaveStopsTheQuitAtTheTabsPrompt)
{
    QTemporaryDir gone;
    DocumentTab *saved = openHighlighted(m_dir.path(), QStringLiteral("fine.pdf"));
    DocumentTab *failing = openHighlighted(gone.path(), QStringLiteral("unwritable.pdf"));
    gone.remove(); // the file's folder vanishes: every save of it fails

    // Both rows expect the quit to stop. With the save reply, the unasked save fails, the prompt
    // appears, the save it asks for fails as well, and the tab stays open and edited. That is why
    // the second round can prompt again.
    struct Row
    {
        SavePromptChoice answer;
        bool quits;
    };
    // Cancel, and a Save that fails again, keep the application running.
    for (const Row &row : {Row{SavePromptChoice::cancel, false}, Row{SavePromptChoice::save, false}}) {
        m_prompts.clear();
        m_answer = row.answer;
        EXPECT_EQ(m_delegate->applicationShouldTerminate(), row.quits);
        // Comparing the whole list shows that only the failing file was asked about; "fine.pdf"
        // had been saved without a question.
        EXPECT_EQ(m_prompts, QStringList{QStringLiteral("Do you want to save changes to \"unwritable.pdf\"?")});
        EXPECT_TRUE(m_delegate->appState()->openTabs().contains(failing));
        EXPECT_TRUE(failing->isDocumentEdited());
        // The tab that held up the quit is the one left in front, so the user sees which document
        // is meant.
        EXPECT_EQ(m_delegate->appState()->activeTabID(), failing->id());
    }
    EXPECT_FALSE(saved->isDocumentEdited());
    EXPECT_EQ(highlightsIn(m_dir.filePath("fine.pdf")), 1);
    EXPECT_FALSE(m_messages.isEmpty()); // the failed save was reported

    // Closing the main window takes the same step.
    m_prompts.clear();
    m_answer = SavePromptChoice::cancel;
    MainWindow *window = m_delegate->mainWindow();
    ASSERT_NE(window, nullptr);
    // QWidget::close() returns false when the close event is ignored, which is how a cancelled
    // prompt keeps the window open.
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(m_prompts.size(), 1);

    // The Quit command too.
    m_prompts.clear();
    QAction *quit = nullptr;
    // The command is looked up by its visible text, one level below the menu bar, so a changed
    // label or a move into a submenu ends the test at the assertion below.
    for (QAction *menu : window->menuBar()->actions())
        for (QAction *item : menu->menu()->actions())
            if (item->text() == QLatin1String("Quit Vesklore"))
                quit = item;
    ASSERT_NE(quit, nullptr);
    quit->trigger();
    EXPECT_EQ(m_prompts.size(), 1);

    // "Don't Save" throws the edits away and lets the quit go on.
    m_answer = SavePromptChoice::dontSave;
    // This step comes last because it gives up the failing tab. From here on its pointer is only
    // compared with the open tabs, not followed.
    EXPECT_TRUE(m_delegate->applicationShouldTerminate());
    EXPECT_FALSE(m_delegate->appState()->openTabs().contains(failing));
}

// With "Auto-save documents" off nothing is written unasked: quitting asks
// for each edited PDF as closing its tab does. On, quitting saves.
struct QuitPromptCase
{
    // The name becomes part of the test's name, so it must be unique in its suite and made of
    // letters and digits.
    const char *name;
    bool autosave;
    // Rows that expect no prompt still carry a reply; cancel there would turn an unexpected prompt
    // into a failed quit.
    SavePromptChoice answer;
    bool asked;
    bool quits;
    int highlightsInFile;
};

class QuitPrompt : public AppQuitTest, public testing::WithParamInterface<QuitPromptCase>
{
};

TEST_P(QuitPrompt, AsksOnlyWithAutoSaveOffAndWritesOnlyWhatTheAnswerSays)
{
    const QuitPromptCase &c = GetParam();
    // The setting is stored after the launch, so the test also shows that a quit goes by the value
    // in force at that moment.
    Preferences::shared().setValue(prefkeys::autoSave, c.autosave);
    DocumentTab *tab = openHighlighted(m_dir.path(), QStringLiteral("paper.pdf"));
    m_answer = c.answer;
    EXPECT_EQ(m_delegate->applicationShouldTerminate(), c.quits);
    EXPECT_EQ(m_prompts, c.asked ? QStringList{QStringLiteral("Do you want to save changes to \"paper.pdf\"?")}
                                 : QStringList{});
    EXPECT_EQ(highlightsIn(m_dir.filePath("paper.pdf")), c.highlightsInFile);
    // The tab is followed only if the quit was stopped, because a quit that goes on can close it.
    if (!c.quits) {
        EXPECT_TRUE(m_delegate->appState()->openTabs().contains(tab));
        EXPECT_TRUE(tab->isDocumentEdited());
    }
}

// Take OffAndDontSave: auto-save is off, so the prompt appears, its reply lets the quit go on, and
// the file still has 0 highlights. OffAndCancel also leaves 0 in the file, but there the tab stays
// open with its edit.
INSTANTIATE_TEST_SUITE_P(
    Answers, QuitPrompt,
    testing::Values(QuitPromptCase{"AutoSaveOnSavesUnasked", true, SavePromptChoice::cancel, false, true, 1},
                    QuitPromptCase{"OffAndSave", false, SavePromptChoice::save, true, true, 1},
                    QuitPromptCase{"OffAndDontSave", false, SavePromptChoice::dontSave, true, true, 0},
                    QuitPromptCase{"OffAndCancel", false, SavePromptChoice::cancel, true, false, 0}),
    [](const auto &info) { return std::string(info.param.name); });

// The end of a session and SIGTERM never ask: with auto-save on they save,
// off the file stays as it was and the edits are kept apart, whole; then
// they quit, and the next start tells where the edits are.
struct SessionEndCase
{
    const char *name;
    bool autosave;
    bool bySignal;        // SIGTERM, else the desktop's commit-data request without interaction
    // In each row this and keptCopies add up to 1: the edit ends up either in the file or in a
    // kept copy, not in both and not lost.
    int highlightsInFile;
    int keptCopies;       // in the data folder's "Unsaved Changes"
};

class SessionEnd : public AppQuitTest, public testing::WithParamInterface<SessionEndCase>
{
};

TEST_P(SessionEnd, SavesWhatTheSettingSays)
{
    const SessionEndCase &c = GetParam();
    Preferences::shared().setValue(prefkeys::autoSave, c.autosave);
    DocumentTab *tab = openHighlighted(m_dir.path(), QStringLiteral("notes.pdf"));
    if (c.bySignal) {
        // SIGTERM would end the process by default, so this relies on the handler being installed
        // during the launch. The quit itself arrives through the event loop, hence the wait.
        ASSERT_EQ(::raise(SIGTERM), 0);
        ASSERT_TRUE(QTest::qWaitFor([this] { return m_quits == 1; }));
    } else {
        EXPECT_TRUE(m_delegate->prepareForSessionEnd(false));
    }
    EXPECT_TRUE(m_prompts.isEmpty());
    EXPECT_EQ(highlightsIn(m_dir.filePath("notes.pdf")), c.highlightsInFile);
    // Keeping a copy apart does not count as saving: the tab stays edited whenever the file was
    // left alone.
    EXPECT_EQ(tab->isDocumentEdited(), c.highlightsInFile == 0);
    const QDir keptFolder(kept_edits::folderPath());
    const QStringList kept = keptFolder.entryList({QStringLiteral("*.pdf")}, QDir::Files);
    // An assertion and not an expectation, since kept.front() below needs a non-empty list.
    ASSERT_EQ(kept.size(), c.keptCopies);
    if (c.keptCopies == 0)
        return;
    EXPECT_EQ(highlightsIn(keptFolder.filePath(kept.front())), 1) << "the kept copy lacks the edit";

    // The next start says once where the edits are.
    m_delegate->applicationWillTerminate();
    // The old delegate is gone before SetUp() builds the next one over the same home, where the
    // kept copy still lies.
    m_delegate.reset();
    SetUp();
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_messages.contains(kept_edits::noticeTitle()); }));
    m_delegate->applicationWillTerminate();
    m_delegate.reset();
    // Without this the notice from the first restart would still be in the list and fail the last
    // check.
    m_messages.clear();
    SetUp();
    // An absent notice cannot be waited for, so two rounds of the event loop give it the chance to
    // appear, the second one for events that the first posted.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(m_messages.contains(kept_edits::noticeTitle()));
}

INSTANTIATE_TEST_SUITE_P(Ends, SessionEnd,
                         testing::Values(SessionEndCase{"LogoutAutoSaveOn", true, false, 1, 0},
                                         SessionEndCase{"LogoutAutoSaveOff", false, false, 0, 1},
                                         SessionEndCase{"SigtermAutoSaveOn", true, true, 1, 0},
                                         SessionEndCase{"SigtermAutoSaveOff", false, true, 0, 1}),
                         [](const auto &info) { return std::string(info.param.name); });

// A logout that may ask asks as a quit does; Cancel keeps the session.
TEST_F(AppQuitTest, ALogoutThatMayAskIsCancelledByCancel)
{
    Preferences::shared().setValue(prefkeys::autoSave, false);
    DocumentTab *tab = openHighlighted(m_dir.path(), QStringLiteral("draft.pdf"));
    m_answer = SavePromptChoice::cancel;
    EXPECT_FALSE(m_delegate->prepareForSessionEnd(true));
    EXPECT_EQ(m_prompts.size(), 1);
    EXPECT_TRUE(tab->isDocumentEdited());
    // The second attempt uses the same tab, so it also shows that the cancelled logout left the
    // edit intact and ready to be saved.
    m_answer = SavePromptChoice::save;
    EXPECT_TRUE(m_delegate->prepareForSessionEnd(true));
    EXPECT_EQ(highlightsIn(m_dir.filePath("draft.pdf")), 1);
}

TEST_F(AppQuitTest, TheMetadataPageOfAPDFTabEditsTheSelectedAnnotation)
{
    DocumentTab *tab = openHighlighted(m_dir.path(), QStringLiteral("panel.pdf"));
    tab->viewModel()->state()->setRightPanelMode(RightPanelMode::metadata);
    RightPanelContentView view(tab->viewModel());
    ASSERT_NE(view.itemPanel(), nullptr);
    EXPECT_EQ(view.annotationPanel(), nullptr) << "outside annotate mode the panel shows the item's reference";
    tab->viewModel()->state()->setEditorMode(EditorMode::annotate);
    // Annotate mode with nothing selected shows a placeholder; the property panel comes only with
    // the selection made next.
    EXPECT_EQ(view.itemPanel()->content(), ItemPanelView::Content::annotationPlaceholder);
    tab->viewModel()->state()->setSelectedAnnotation(
        tab->pdfDocument()->pdfDocument()->page(0)->annotations().at(0));
    ASSERT_NE(view.annotationPanel(), nullptr);
    EXPECT_TRUE(view.annotationPanel()->isShowingAnnotation());
    // Leaving the metadata page takes the whole item panel away, even though the annotation is
    // still selected.
    tab->viewModel()->state()->setRightPanelMode(RightPanelMode::aiChat);
    EXPECT_EQ(view.itemPanel(), nullptr);

    // This tab has no PDF behind it, so the metadata page offers no annotation panel. It is
    // declared before its view and therefore outlives it.
    DocumentTab web(TabContentKind::html, QStringLiteral("page"));
    web.viewModel()->state()->setRightPanelMode(RightPanelMode::metadata);
    RightPanelContentView webView(web.viewModel());
    EXPECT_EQ(webView.annotationPanel(), nullptr);
}

} // namespace app_quit_test
} // namespace vesk
