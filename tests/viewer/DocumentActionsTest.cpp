// The document actions of a tab over a real three-page PDF: every action in
// normal, zen and presentation mode, the display mode remembered for the
// next tab, rotation of the current page, and presentation mode with a
// window whose full screen the test controls.
#include "ViewerTestSupport.h"

#include "ui/FullScreenWindow.h"
#include "platform/pdf/PDFDocument.h"
#include "platform/pdf/PDFError.h"
#include "platform/pdf/PDFPage.h"
#include "viewer/DocumentViewModel.h"
#include "viewer/ViewerViewModel.h"

#include <QSignalSpy>

#include <functional>

namespace vesk {
namespace document_actions_test {

// Full screen as a window system would report it: a request changes the
// state and announces it.
class FakeWindow final : public FullScreenWindow
{
public:
    bool fullScreen = false;
    // The counters record requests made through the interface, even one that changes nothing. They
    // tell a test whether the model asked for the change or merely saw it happen.
    int enters = 0;
    int leaves = 0;
    bool isFullScreen() const override { return fullScreen; }
    void enterFullScreen() override
    {
        ++enters;
        set(true);
    }
    void leaveFullScreen() override
    {
        ++leaves;
        set(false);
    }
    // Tests call this directly to play a change the model did not ask for; the counters then stay
    // as they are.
    void set(bool on)
    {
        // Setting the present state again emits nothing, so listeners hear of real changes only.
        if (on == fullScreen)
            return;
        // Stored before the signal goes out, so a slot that asks isFullScreen sees the new value,
        // and one that requests the same state again ends at the check above.
        fullScreen = on;
        emit fullScreenChanged(on);
    }
};

class DocumentActionsTest : public test::ViewerFixture
{
protected:
    void SetUp() override
    {
        m_document = test::readDocument(test::writeTextPDF(path("doc.pdf"), 3));
        m_model = m_document->documentViewModel();
        // The model gets a pointer to the fixture's window, so a test can change the window and
        // watch the model react, or the other way round.
        m_model->setFullScreenWindow(&m_window);
    }
    DocumentState *state() const { return m_model->state(); }

    std::unique_ptr<VeskloreDocument> m_document;
    DocumentViewModel *m_model = nullptr;
    FakeWindow m_window;
};

enum class Mode { normal, zen, presentation };

struct ActionCase
{
    // Becomes part of the test's name, so it has to be unique in the table and made of letters and
    // digits.
    const char *name;
    Mode mode;
    std::function<void(DocumentState &)> setup; // before the mode is entered
    DocumentAction action;
    // Called without a null check, unlike setup, so each row has to supply one.
    std::function<void(DocumentState &)> check;
};

// Each row runs as a test of its own with a fresh document and window, so rows do not influence
// one another.
class EveryAction : public DocumentActionsTest, public ::testing::WithParamInterface<ActionCase>
{};

TEST_P(EveryAction, ChangesWhatTheActionChanges)
{
    const ActionCase &c = GetParam();
    // A nullptr in the table gives an empty function, which tests false and is skipped; calling it
    // would throw.
    if (c.setup)
        c.setup(*state());
    // Zen is entered by the same toggle the user has, so a row that toggles it again leaves the
    // mode.
    if (c.mode == Mode::zen)
        m_model->handleAction(DocumentAction::toggleZenMode);
    if (c.mode == Mode::presentation)
        m_model->enterPresentationMode();
    // Confirms the starting mode for each row. Without it, a "does nothing in presentation" row
    // could fail or pass for the wrong reason.
    ASSERT_EQ(state()->isPresentationMode(), c.mode == Mode::presentation);
    m_model->handleAction(c.action);
    c.check(*state());
}

// Writes the level straight to the state, so a row can start from a value such as 9.9 that the
// zoom steps would not reach from 1.0.
void zoom(DocumentState &s, double z) { s.setZoomLevel(z); }

// A row without setup starts from the defaults: sidebar visible, no right panel, first page,
// continuous single pages. Rows named "DoesNothing" therefore check a value the action would have
// changed: zen has already hidden the sidebar, so a working toggle would show it again.
INSTANTIATE_TEST_SUITE_P(
    Table, EveryAction,
    ::testing::Values(
        ActionCase{"ZoomInAtNineNineGivesTen", Mode::normal, [](DocumentState &s) { zoom(s, 9.9); },
                   DocumentAction::zoomIn, [](DocumentState &s) { EXPECT_DOUBLE_EQ(s.zoomLevel(), 10.0); }},
        ActionCase{"ZoomInAtTenStays", Mode::normal, [](DocumentState &s) { zoom(s, 10.0); }, DocumentAction::zoomIn,
                   [](DocumentState &s) { EXPECT_DOUBLE_EQ(s.zoomLevel(), 10.0); }},
        ActionCase{"ZoomOutAtTwoTenthsGivesATenth", Mode::normal, [](DocumentState &s) { zoom(s, 0.2); },
                   DocumentAction::zoomOut, [](DocumentState &s) { EXPECT_DOUBLE_EQ(s.zoomLevel(), 0.1); }},
        ActionCase{"ZoomInInZen", Mode::zen, [](DocumentState &s) { zoom(s, 1.0); }, DocumentAction::zoomIn,
                   [](DocumentState &s) { EXPECT_DOUBLE_EQ(s.zoomLevel(), 1.25); }},
        ActionCase{"ZoomToFitAsksTheViewAndLeavesTheZoom", Mode::normal, [](DocumentState &s) { zoom(s, 3.0); },
                   DocumentAction::zoomToFit,
                   [](DocumentState &s) {
                       // No view is attached here, and only a view knows the room available. The
                       // action therefore just counts a request, and the level set before stays
                       // until a view answers it.
                       EXPECT_EQ(s.zoomToFitRequests(), 1u);
                       EXPECT_DOUBLE_EQ(s.zoomLevel(), 3.0);
                   }},
        ActionCase{"ToggleSidebar", Mode::normal, nullptr, DocumentAction::toggleSidebar,
                   [](DocumentState &s) { EXPECT_FALSE(s.isSidebarVisible()); }},
        ActionCase{"ToggleSidebarInZenDoesNothing", Mode::zen, nullptr, DocumentAction::toggleSidebar,
                   [](DocumentState &s) { EXPECT_FALSE(s.isSidebarVisible()); }},
        ActionCase{"ToggleInspectorFromNotesGivesNone", Mode::normal,
                   [](DocumentState &s) { s.setRightPanelMode(RightPanelMode::notes); },
                   DocumentAction::toggleInspector, [](DocumentState &s) { EXPECT_FALSE(s.rightPanelMode()); }},
        ActionCase{"ToggleInspectorFromNoneGivesChat", Mode::normal, nullptr, DocumentAction::toggleInspector,
                   [](DocumentState &s) { EXPECT_EQ(s.rightPanelMode(), RightPanelMode::aiChat); }},
        ActionCase{"ToggleInspectorInZenDoesNothing", Mode::zen, nullptr, DocumentAction::toggleInspector,
                   [](DocumentState &s) { EXPECT_FALSE(s.rightPanelMode()); }},
        ActionCase{"FindInZenShowsTheSearchSidebarAndStaysZen", Mode::zen, nullptr, DocumentAction::find,
                   [](DocumentState &s) {
                       // Zen had hidden the sidebar; find brings it back on the search page
                       // without ending the mode. In presentation mode the same action is ignored.
                       EXPECT_TRUE(s.isSidebarVisible());
                       EXPECT_EQ(s.sidebarMode(), SidebarMode::search);
                       EXPECT_TRUE(s.isZenMode());
                   }},
        ActionCase{"SnapshotTwiceStaysSnapshot", Mode::normal,
                   [](DocumentState &s) { s.setEditorMode(EditorMode::snapshot); }, DocumentAction::snapshot,
                   [](DocumentState &s) { EXPECT_EQ(s.editorMode(), EditorMode::snapshot); }},
        ActionCase{"PreviousPageOnTheFirstPage", Mode::normal, nullptr, DocumentAction::previousPage,
                   [](DocumentState &s) { EXPECT_EQ(s.currentPageIndex(), 0); }},
        ActionCase{"NextPage", Mode::normal, nullptr, DocumentAction::nextPage,
                   [](DocumentState &s) { EXPECT_EQ(s.currentPageIndex(), 1); }},
        ActionCase{"NextPageOnTheLastPage", Mode::normal, [](DocumentState &s) { s.setCurrentPageIndex(2); },
                   DocumentAction::nextPage, [](DocumentState &s) { EXPECT_EQ(s.currentPageIndex(), 2); }},
        ActionCase{"LastPage", Mode::normal, nullptr, DocumentAction::lastPage,
                   [](DocumentState &s) { EXPECT_EQ(s.currentPageIndex(), 2); }},
        ActionCase{"ZenHidesBothPanels", Mode::normal,
                   [](DocumentState &s) { s.setRightPanelMode(RightPanelMode::notes); },
                   DocumentAction::toggleZenMode,
                   [](DocumentState &s) {
                       // The setup opened the notes panel, so both panels were visible and both
                       // have to go.
                       EXPECT_TRUE(s.isZenMode());
                       EXPECT_FALSE(s.isSidebarVisible());
                       EXPECT_FALSE(s.rightPanelMode());
                   }},
        ActionCase{"LeavingZenRestoresNothing", Mode::zen, nullptr, DocumentAction::toggleZenMode,
                   [](DocumentState &s) {
                       EXPECT_FALSE(s.isZenMode());
                       // The sidebar was visible before zen hid it and stays hidden afterwards,
                       // unlike the end of a presentation, which brings it back.
                       EXPECT_FALSE(s.isSidebarVisible());
                   }},
        ActionCase{"ZoomInInPresentationDoesNothing", Mode::presentation, [](DocumentState &s) { zoom(s, 1.0); },
                   DocumentAction::zoomIn, [](DocumentState &s) { EXPECT_DOUBLE_EQ(s.zoomLevel(), 1.0); }},
        ActionCase{"FindInPresentationDoesNothing", Mode::presentation, nullptr, DocumentAction::find,
                   [](DocumentState &s) {
                       EXPECT_FALSE(s.isSidebarVisible());
                       EXPECT_NE(s.sidebarMode(), SidebarMode::search);
                   }},
        ActionCase{"ToggleSidebarInPresentationDoesNothing", Mode::presentation, nullptr,
                   DocumentAction::toggleSidebar, [](DocumentState &s) { EXPECT_FALSE(s.isSidebarVisible()); }},
        ActionCase{"LastPageInPresentationMoves", Mode::presentation, nullptr, DocumentAction::lastPage,
                   [](DocumentState &s) { EXPECT_EQ(s.currentPageIndex(), 2); }},
        ActionCase{"TogglePresentationEndsIt", Mode::presentation, nullptr, DocumentAction::togglePresentationMode,
                   [](DocumentState &s) {
                       EXPECT_FALSE(s.isPresentationMode());
                       EXPECT_TRUE(s.isSidebarVisible());
                       // The default display mode again, in place of the single page used while
                       // presenting.
                       EXPECT_EQ(s.displayMode(), PDFDisplayMode::singlePageContinuous);
                   }}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(DocumentActionsTest, ADisplayModeIsStoredAndTheNextPDFTabOpensWithIt)
{
    m_model->handleAction(DocumentAction::displayTwoUp);
    EXPECT_EQ(state()->displayMode(), PDFDisplayMode::twoUp);
    // The -1 is what a missing preference would return, so it cannot be mistaken for the stored 2
    // of two-up.
    EXPECT_EQ(m_preferences.intValue(prefkeys::displayMode, -1), 2);
    // Read only after the mode was stored, since the new tab picks up the preference when its
    // document is opened.
    auto next = test::readDocument(test::writeTextPDF(path("next.pdf"), 2));
    EXPECT_EQ(next->documentViewModel()->state()->displayMode(), PDFDisplayMode::twoUp);
    // A zoom is not remembered.
    m_model->handleAction(DocumentAction::zoomIn);
    // The first tab is now at 1.25, while a new one opens at 1.0.
    auto third = test::readDocument(test::writeTextPDF(path("third.pdf"), 2));
    EXPECT_DOUBLE_EQ(third->documentViewModel()->state()->zoomLevel(), 1.0);
}

// --- Presentation ------------------------------------------------------------------

struct PresentationCase
{
    const char *name;
    // Decides what leaving has to do: a window that was full screen beforehand stays so, any other
    // goes back to normal.
    bool startFullScreen;
};

class Presentation : public DocumentActionsTest, public ::testing::WithParamInterface<PresentationCase>
{};

TEST_P(Presentation, ShowsOnePageFullScreenAndLeavesTheWindowAsItWas)
{
    // Set on the field and not through set(), so no signal is sent and no request is counted
    // before the test begins.
    m_window.fullScreen = GetParam().startFullScreen;
    // These values differ from what a presentation uses, so the checks after leaving can tell
    // restored values from ones that were never changed.
    state()->setRightPanelMode(RightPanelMode::notes);
    state()->setEditorMode(EditorMode::annotate);
    state()->setDisplayMode(PDFDisplayMode::twoUpContinuous);
    state()->setCurrentPageIndex(1);
    m_model->handleAction(DocumentAction::togglePresentationMode);
    EXPECT_TRUE(state()->isPresentationMode());
    EXPECT_TRUE(m_window.fullScreen);
    // A window already in full screen is not asked again; a normal one is asked once.
    EXPECT_EQ(m_window.enters, GetParam().startFullScreen ? 0 : 1);
    EXPECT_EQ(state()->displayMode(), PDFDisplayMode::singlePage);
    EXPECT_EQ(state()->editorMode(), EditorMode::viewer);
    EXPECT_FALSE(state()->isSidebarVisible());
    EXPECT_FALSE(state()->rightPanelMode());
    // Entering changes the layout but not the page.
    EXPECT_EQ(state()->currentPageIndex(), 1);

    // Moves from index 1 to 2, the last page. Unlike the modes and panels, the page is not put
    // back on leaving.
    m_model->handleAction(DocumentAction::nextPage);
    m_model->handleAction(DocumentAction::togglePresentationMode);
    EXPECT_FALSE(state()->isPresentationMode());
    EXPECT_EQ(m_window.fullScreen, GetParam().startFullScreen);
    EXPECT_EQ(state()->displayMode(), PDFDisplayMode::twoUpContinuous);
    EXPECT_EQ(state()->editorMode(), EditorMode::annotate);
    EXPECT_EQ(state()->rightPanelMode(), RightPanelMode::notes);
    EXPECT_TRUE(state()->isSidebarVisible());
    // The saved state is dropped once it has been restored, so the next presentation saves its
    // own.
    EXPECT_FALSE(state()->presentationSavedState());
    EXPECT_EQ(state()->currentPageIndex(), 2); // where the presentation ended
}

INSTANTIATE_TEST_SUITE_P(Windows, Presentation,
                         ::testing::Values(PresentationCase{"FromANormalWindow", false},
                                           PresentationCase{"FromFullScreen", true}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(DocumentActionsTest, LeavingFullScreenByOtherMeansEndsThePresentation)
{
    m_model->enterPresentationMode();
    ASSERT_TRUE(state()->isPresentationMode());
    // Emits fullScreenChanged(false) without a request from the model, which has to end the
    // presentation in response and restore the sidebar.
    m_window.set(false); // the window manager's own shortcut
    EXPECT_FALSE(state()->isPresentationMode());
    EXPECT_TRUE(state()->isSidebarVisible());
    // The window had already left full screen, so the model must not ask it to leave.
    EXPECT_EQ(m_window.leaves, 0);
    // Full screen again later is not a presentation.
    m_window.set(true);
    // Both changes arrive while no presentation is running, and neither may start or end one.
    m_window.set(false);
    EXPECT_FALSE(state()->isPresentationMode());
}

TEST_F(DocumentActionsTest, OnlyAPDFTabPresents)
{
    // A web tab gets the same window, so the full-screen check below shows that the refusal comes
    // before any request to it.
    DocumentViewModel web(ContentType::html);
    web.setFullScreenWindow(&m_window);
    web.handleAction(DocumentAction::togglePresentationMode);
    EXPECT_FALSE(web.state()->isPresentationMode());
    EXPECT_FALSE(m_window.fullScreen);
    // Without any window the mode still works in the tab.
    m_model->setFullScreenWindow(nullptr);
    m_model->enterPresentationMode();
    EXPECT_TRUE(state()->isPresentationMode());
    m_model->exitPresentationMode();
    EXPECT_FALSE(state()->isPresentationMode());
}

// --- Rotation ----------------------------------------------------------------------

TEST_F(DocumentActionsTest, RotateLeftTurnsOnlyTheCurrentPageAndMarksTheDocumentEdited)
{
    const auto pdf = m_document->pdfDocument();
    state()->setCurrentPageIndex(1);
    // A spy records signals from its creation on, so it has to exist before the action.
    QSignalSpy edited(m_model, &DocumentViewModel::pagesEdited);
    m_model->handleAction(DocumentAction::rotateLeft);
    // A left turn from 0 is -90, which is kept as 270.
    EXPECT_EQ(pdf->page(1)->rotation(), 270); // kept within 0-270
    EXPECT_EQ(pdf->page(0)->rotation(), 0);
    EXPECT_EQ(pdf->page(2)->rotation(), 0);
    EXPECT_TRUE(m_document->isDocumentEdited());
    // One rotation announces one edit; the count is read before the two turns below.
    EXPECT_EQ(edited.count(), 1);
    // Two right turns from 270 pass the full circle: 270 + 90 = 360 becomes 0, and 90 more gives
    // 90.
    m_model->handleAction(DocumentAction::rotateRight);
    m_model->handleAction(DocumentAction::rotateRight);
    EXPECT_EQ(pdf->page(1)->rotation(), 90);
}

TEST_F(DocumentActionsTest, RotatingALockedDocumentSaysSoAndChangesNothing)
{
    pdf::test::TestPDF spec;
    spec.pages = {pdf::test::textPage({QStringLiteral("Secret")})};
    spec.userPassword = QStringLiteral("pw");
    spec.ownerPassword = QStringLiteral("owner");
    VeskloreDocument locked;
    // Read without giving a password, so the document is there but stays locked, which the assert
    // confirms before the real test.
    locked.readFromData(pdf::test::buildPDF(spec));
    ASSERT_TRUE(locked.pdfDocument()->isLocked());
    DocumentViewModel *model = locked.documentViewModel();
    QSignalSpy failed(model, &DocumentViewModel::editFailed);
    // Called directly and not through handleAction, so the returned failure can be checked along
    // with the signal.
    EXPECT_FALSE(model->rotate(90));
    // An assert, because reading the first signal below needs the list not to be empty.
    ASSERT_EQ(failed.count(), 1);
    // The outer front is the first emission and the inner one its first argument, the message. It
    // is compared with the PDF layer's own text for a locked document, so a change of wording
    // there does not break the test.
    EXPECT_EQ(failed.front().front().toString(), pdf::PDFError::textFor(pdf::PDFErrorCode::locked));
    // The refused rotation must not leave the document marked as edited.
    EXPECT_FALSE(locked.isDocumentEdited());
}

} // namespace document_actions_test
} // namespace vesk
