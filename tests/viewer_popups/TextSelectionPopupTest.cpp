// The text selection popup over a real PDF in a window on the offscreen
// platform: placement against the window and while scrolling, the buttons
// under the extension switches, the ways it closes, and what each button
// does to the tab's annotation, chat, notes, translation and voice models.
#include "PopupTestSupport.h"

#include "app/DocumentSubModelSetup.h"
#include "ui/controls/PopupControls.h"
#include "chat/ChatViewModel.h"
#include "platform/pdf/PDFDocument.h"
#include "platform/pdf/PDFPage.h"
#include "viewer/AnnotationViewModel.h"
#include "viewer/DocumentViewModel.h"
#include "viewer/views/popups/TextSelectionPopup.h"
#include "viewer/views/PDFViewCoordinator.h"
#include "viewer/views/PDFTabHost.h"
#include "viewer/views/VeskloreView.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace vesk {
namespace text_popup_test {

using popup_test::PopupFixture;
using popup_test::textPages;

// Adds the steps a user would take, selecting, opening the popup and pressing its buttons, on top
// of the window that the base fixture opens.
class TextSelectionPopupTest : public PopupFixture
{
protected:
    TextSelectionPopupPanel *showFor(const pdf::PDFSelection &selection)
    {
        // The coordinator call takes no selection, so the view's current selection has to be set
        // first. The result is null when no popup came up.
        m_view->setCurrentSelection(selection);
        m_host->coordinator()->showSelectionPopup();
        return m_popups->popup();
    }
    void click(QWidget *widget)
    {
        // The assertion ends only this helper and marks the test as failed; a missing button is
        // reported instead of being clicked through null.
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    }
    void clickButton(const QString &tooltip)
    {
        // The popup is looked up again for each click, so the helper works on whichever popup is
        // open now.
        TextSelectionPopupPanel *popup = m_popups->popup();
        ASSERT_NE(popup, nullptr);
        click(popup->button(tooltip));
    }
    [[nodiscard]] QPointF anchorOf(const pdf::PDFSelection &selection) const
    {
        // The optional is read without a check, so callers must pass a selection that covers at
        // least one page.
        const int page = *selection.firstPage();
        const QRectF b = selection.bounds(page);
        // Page space has y growing upwards, so the rectangle's bottom(), its largest y, is the
        // upper edge of the text on screen. The anchor is the middle of that edge.
        return windowPoint(page, QPointF(b.center().x(), b.bottom()));
    }
    [[nodiscard]] std::vector<pdf::PDFAnnotation> marks(int page) const
    {
        // Reads the annotations from the PDF page itself and not from a model, so the tests see
        // what was really added to the document.
        return m_view->document()->page(page)->annotations();
    }
};

TEST_F(TextSelectionPopupTest, SitsAboveTheSelectionAndFollowsAScroll)
{
    // A word in the middle of its line, so that no side of the window
    // moves the popup.
    open(textPages(3, {QStringLiteral("Words on the left, the target here, and more words to the right")}));
    const pdf::PDFSelection words = selectText(1, QStringLiteral("target"));
    // Puts the word's upper edge at viewport y 300, far enough down for the popup to fit above it.
    scrollPagePointTo(1, QPointF(words.bounds(1).center().x(), words.bounds(1).bottom()), 300);
    TextSelectionPopupPanel *popup = showFor(words);
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->isVisible());
    EXPECT_EQ(popup->parentWidget(), m_window.get()) << "an overlay inside the window";

    QPointF anchor = anchorOf(words);
    // The centre of an integer rectangle is rounded, so the horizontal check allows 1.5 pixels.
    EXPECT_NEAR(popup->geometry().center().x(), anchor.x(), 1.5);
    // y plus height is the first row below the popup; QRect::bottom() would be one less.
    EXPECT_NEAR(popup->y() + popup->height(), anchor.y() - 6, 1.0) << "6 points above the selection";

    // No events are processed after the scroll, so the popup has to be moved while the scroll
    // bar's value changes.
    m_view->verticalScrollBar()->setValue(m_view->verticalScrollBar()->value() + 40);
    anchor = anchorOf(words);
    EXPECT_NEAR(popup->y() + popup->height(), anchor.y() - 6, 1.0) << "moved with the page";

    // Scrolled so the selection is near the window's top: below it instead.
    scrollPagePointTo(1, QPointF(words.bounds(1).center().x(), words.bounds(1).bottom()), 2);
    anchor = anchorOf(words);
    // Checks the premise of the next lines: above the word the popup would start at a negative y,
    // so the rule has to choose the other side.
    ASSERT_LT(anchor.y() - 6 - popup->height(), 0);
    EXPECT_NEAR(popup->y(), anchor.y() + 6, 1.0) << "its top 6 points under the selection's top";
    EXPECT_GE(popup->x(), 0);
    EXPECT_LE(popup->x() + popup->width(), m_window->width());
}

// A zoom changes the selection's place in the window without a plain scroll, and the open popup
// has to follow that too.
TEST_F(TextSelectionPopupTest, FollowsAZoom)
{
    open(textPages(2, {QStringLiteral("Words on the left, the target here, and more words to the right")}));
    const pdf::PDFSelection words = selectText(0, QStringLiteral("target"));
    TextSelectionPopupPanel *popup = showFor(words);
    ASSERT_NE(popup, nullptr);
    const QPoint before = popup->pos();
    // Zooms out to 60 percent; the events that follow let the new layout settle before positions
    // are read.
    m_view->setScaleFactor(m_view->scaleFactor() * 0.6);
    QCoreApplication::processEvents();
    const QPointF anchor = anchorOf(words);
    EXPECT_NE(popup->pos(), before);
    EXPECT_NEAR(popup->geometry().center().x(), anchor.x(), 1.5);
    // Where the word ends up after the zoom is not fixed, so either side counts, as long as the
    // gap is 6 with 1 pixel of tolerance.
    EXPECT_TRUE(std::abs(popup->y() + popup->height() - (anchor.y() - 6)) <= 1.0
                || std::abs(popup->y() - (anchor.y() + 6)) <= 1.0)
        << "above or below the selection after the zoom";
}

TEST_F(TextSelectionPopupTest, StaysInsideTheWindowAtItsEdges)
{
    open(textPages(2, {QStringLiteral("Alpha words here")}));
    m_window->resize(360, 600); // narrower than the row with its margins
    QCoreApplication::processEvents();
    const pdf::PDFSelection words = selectText(0, QStringLiteral("Alpha"));
    TextSelectionPopupPanel *popup = showFor(words);
    ASSERT_NE(popup, nullptr);
    EXPECT_GE(popup->x(), 0);
    // A popup wider than the window cannot fit. The limit is then its own width, which together
    // with the check above allows only x = 0.
    EXPECT_LE(popup->x() + popup->width(), std::max(m_window->width(), popup->width()));
    EXPECT_LE(popup->y() + popup->height(), m_window->height());
}

// White space alone counts as blank, just like an empty selection: neither opens a popup, and the
// hooks report none.
TEST_F(TextSelectionPopupTest, BlankSelectionShowsNothing)
{
    open(textPages(1, {QStringLiteral("Alpha words here")}));
    EXPECT_EQ(showFor(selectText(0, QStringLiteral(" "))), nullptr);
    EXPECT_FALSE(m_popups->isPopupShown());
    EXPECT_EQ(showFor(pdf::PDFSelection()), nullptr);
}

TEST_F(TextSelectionPopupTest, OnlyOnePopupAtATime)
{
    open(textPages(1, {QStringLiteral("Alpha words here")}));
    QPointer<TextSelectionPopupPanel> first = showFor(selectText(0, QStringLiteral("Alpha")));
    QPointer<TextSelectionPopupPanel> second = showFor(selectText(0, QStringLiteral("words")));
    // Delayed deletes have to be sent explicitly here, because processEvents does not deliver them
    // in a test body; only then can the QPointer of the first popup turn null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    ASSERT_FALSE(second.isNull());
    // Counts the popups in the whole window, which would also reveal one that the hooks no longer
    // know of.
    EXPECT_EQ(m_window->findChildren<TextSelectionPopupPanel *>().size(), 1);
}

// --- Extension switches ------------------------------------------------------------

struct SwitchCase
{
    const char *name;
    // Extensions whose switch was moved by hand at some time; disabled lists those set to off.
    QStringList toggled;
    QStringList disabled;
    bool translate;
    bool notes;
};

std::ostream &operator<<(std::ostream &out, const SwitchCase &c) { return out << c.name; }

class TextPopupSwitchTest : public TextSelectionPopupTest, public ::testing::WithParamInterface<SwitchCase>
{
};

TEST_P(TextPopupSwitchTest, ButtonsFollowTheSwitches)
{
    const SwitchCase &c = GetParam();
    // The lists are stored before the document opens and the popup is built, so the popup finds
    // them when it chooses its buttons.
    setPluginLists(c.toggled, c.disabled);
    open(textPages(1, {QStringLiteral("Alpha words here")}));
    TextSelectionPopupPanel *popup = showFor(selectText(0, QStringLiteral("Alpha")));
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->button(QStringLiteral("Translate")) != nullptr, c.translate);
    EXPECT_EQ(popup->button(QStringLiteral("Add to Note")) != nullptr, c.notes);
    EXPECT_NE(popup->button(QStringLiteral("Add to Chat")), nullptr) << "always there";
}

// An extension loses its button only if it is in both lists. Being only disabled or only toggled
// keeps it, as the two middle cases show. In the last case notes is in both and goes, while
// translation is only toggled and stays.
INSTANTIATE_TEST_SUITE_P(
    Switches, TextPopupSwitchTest,
    ::testing::Values(SwitchCase{"NeverSwitched", {}, {}, true, true},
                      SwitchCase{"TranslationOff", {"translation"}, {"translation"}, false, true},
                      SwitchCase{"TranslationOnlyDisabled", {}, {"translation"}, true, true},
                      SwitchCase{"TranslationOnlyToggled", {"translation"}, {}, true, true},
                      SwitchCase{"NotesOff", {"notes", "translation"}, {"notes"}, true, false}),
    [](const ::testing::TestParamInfo<SwitchCase> &info) { return std::string(info.param.name); });

// --- Closing -------------------------------------------------------------------------

TEST_F(TextSelectionPopupTest, PressOutsideClosesButNotOnThePopupOrItsColourRow)
{
    open(textPages(1, {QStringLiteral("Alpha words here")}));
    QPointer<TextSelectionPopupPanel> popup = showFor(selectText(0, QStringLiteral("Alpha")));
    ASSERT_FALSE(popup.isNull());
    clickButton(QStringLiteral("Annotation Color"));
    // Held through a QPointer, like the popup, so the end of the test can see that the row was
    // destroyed and not just hidden.
    QPointer<QWidget> row = popup->colorSubPanel();
    ASSERT_FALSE(row.isNull());
    EXPECT_TRUE(row->isVisible());
    EXPECT_GT(row->y(), popup->y()) << "the colours hang under the popup";

    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(2, 2)); // the row, between the dots
    EXPECT_TRUE(m_popups->isPopupShown());
    // The corner at (2, 2) aims at the panel itself and not at a button, so the press tests only
    // the rule for closing.
    QTest::mouseClick(popup, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_TRUE(m_popups->isPopupShown());

    // The line edit belongs to neither the popup nor its row, so a click there counts as outside.
    // The popup is reported closed at once, while its widgets go with the delayed deletes below.
    QTest::mouseClick(m_other, Qt::LeftButton);
    EXPECT_FALSE(m_popups->isPopupShown());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(popup.isNull());
    EXPECT_TRUE(row.isNull());
}

TEST_F(TextSelectionPopupTest, PaletteButtonTogglesTheColourRow)
{
    open(textPages(1, {QStringLiteral("Alpha words here")}));
    TextSelectionPopupPanel *popup = showFor(selectText(0, QStringLiteral("Alpha")));
    clickButton(QStringLiteral("Annotation Color"));
    ASSERT_NE(popup->colorSubPanel(), nullptr);
    // One dot for each entry of the colour list.
    EXPECT_EQ(popup->colorSubPanel()->findChildren<ColorDotView *>().size(), 8);
    clickButton(QStringLiteral("Annotation Color"));
    // The accessor gives null right after the second click, before any delayed delete is sent.
    EXPECT_EQ(popup->colorSubPanel(), nullptr);
}

struct CloseCase
{
    const char *name;
    // Takes the base fixture because the class that runs these cases is defined further down and
    // itself needs CloseCase as its parameter type.
    std::function<void(PopupFixture &)> trigger;
};

std::ostream &operator<<(std::ostream &out, const CloseCase &c) { return out << c.name; }

class TextPopupCloseTest : public TextSelectionPopupTest, public ::testing::WithParamInterface<CloseCase>
{
public:
    // The window and the host are protected members, so the triggers reach them through these
    // static functions. The cast holds because Closes passes its own object.
    static QWidget *window(PopupFixture &f) { return static_cast<TextPopupCloseTest &>(f).m_window.get(); }
    static PDFTabHost *host(PopupFixture &f) { return static_cast<TextPopupCloseTest &>(f).m_host; }
};

TEST_P(TextPopupCloseTest, Closes)
{
    open(textPages(1, {QStringLiteral("Alpha words here")}));
    QPointer<TextSelectionPopupPanel> popup = showFor(selectText(0, QStringLiteral("Alpha")));
    ASSERT_FALSE(popup.isNull());
    // After any trigger the popup must be destroyed and the hooks must report none, so both are
    // checked once the delayed deletes have been sent.
    GetParam().trigger(*this);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(popup.isNull());
    EXPECT_FALSE(m_popups->isPopupShown());
}

INSTANTIATE_TEST_SUITE_P(
    Triggers, TextPopupCloseTest,
    ::testing::Values(CloseCase{"ApplicationInactive",
                                [](PopupFixture &) {
                                    // Emits the application's own signal, since nothing on the
                                    // offscreen platform takes the test to the background.
                                    emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
                                }},
                      CloseCase{"WindowDeactivated",
                                [](PopupFixture &f) {
                                    QEvent deactivate(QEvent::WindowDeactivate);
                                    // Delivers the event directly to the window, so the popup
                                    // reacts before sendEvent returns.
                                    QApplication::sendEvent(TextPopupCloseTest::window(f), &deactivate);
                                }},
                      CloseCase{"WindowResized",
                                [](PopupFixture &f) {
                                    // The window goes from 800 by 600 to 700 by 500, and the
                                    // events are run so that the resize is fully handled.
                                    TextPopupCloseTest::window(f)->resize(700, 500);
                                    QCoreApplication::processEvents();
                                }},
                      CloseCase{"TabLeftTheFront", [](PopupFixture &f) { TextPopupCloseTest::host(f)->hide(); }}),
    [](const ::testing::TestParamInfo<CloseCase> &info) { return std::string(info.param.name); });

struct ActionCase
{
    const char *tooltip;
    // Whether the button ends the popup. The same flag decides whether the view loses its
    // selection.
    bool closes;
};

std::ostream &operator<<(std::ostream &out, const ActionCase &c) { return out << c.tooltip; }

class TextPopupActionTest : public TextSelectionPopupTest, public ::testing::WithParamInterface<ActionCase>
{
};

TEST_P(TextPopupActionTest, ClosesAndClearsOrStays)
{
    // Opened as a library item so that the buttons act on a tab with a catalogue behind it.
    open(textPages(1, {QStringLiteral("Alpha words here")}), true);
    const pdf::PDFSelection words = selectText(0, QStringLiteral("Alpha"));
    QPointer<TextSelectionPopupPanel> popup = showFor(words);
    clickButton(QString::fromLatin1(GetParam().tooltip));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(popup.isNull(), GetParam().closes);
    // Popup and selection go together: an action that keeps the popup open must leave the
    // selection in the view.
    EXPECT_EQ(m_view->currentSelection().has_value(), !GetParam().closes)
        << "closing actions clear the view's selection";
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, TextPopupActionTest,
    ::testing::Values(ActionCase{"Highlight", true}, ActionCase{"Underline", true}, ActionCase{"Add to Chat", true},
                      ActionCase{"Translate", true}, ActionCase{"Copy", true}, ActionCase{"Add to Note", true},
                      ActionCase{"Play Sound", false}, ActionCase{"Annotation Color", false}),
    [](const ::testing::TestParamInfo<ActionCase> &info) {
        std::string name = info.param.tooltip;
        // Test names may not contain spaces, so "Add to Chat" becomes "AddtoChat".
        std::erase(name, ' ');
        return name;
    });

// --- Effects on the models --------------------------------------------------------------

TEST_F(TextSelectionPopupTest, ColourDotHighlightsInThatColourAndKeepsIt)
{
    open(textPages(1, {QStringLiteral("Alpha words here")}), true);
    TextSelectionPopupPanel *popup = showFor(selectText(0, QStringLiteral("Alpha")));
    clickButton(QStringLiteral("Annotation Color"));
    ASSERT_NE(popup->colorSubPanel(), nullptr);
    // Each dot carries its colour's name as its object name, which is how the green one is found.
    click(popup->colorSubPanel()->findChild<ColorDotView *>(QStringLiteral("Green")));

    const QColor green = QColor::fromRgbF(0.37f, 0.7f, 0.21f);
    // Picking a dot does two things: it sets the model's stroke colour and marks the text with it.
    EXPECT_EQ(m_model->annotation()->strokeColor(), green);
    std::vector<pdf::PDFAnnotation> onPage = marks(0);
    ASSERT_EQ(onPage.size(), 1u);
    EXPECT_EQ(onPage[0].type, QStringLiteral("Highlight"));
    ASSERT_TRUE(onPage[0].color);
    // The colour is read back from the page's annotation, so its channels are compared within 0.01
    // and not for equality.
    EXPECT_NEAR(onPage[0].color->greenF(), green.greenF(), 0.01);
    EXPECT_NEAR(onPage[0].color->redF(), green.redF(), 0.01);

    // The next plain Highlight keeps the colour.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // A new popup is opened for another word without touching the colours, so the second mark
    // shows that the choice was stored in the model and not in the first popup.
    showFor(selectText(0, QStringLiteral("here")));
    clickButton(QStringLiteral("Highlight"));
    onPage = marks(0);
    ASSERT_EQ(onPage.size(), 2u);
    EXPECT_NEAR(onPage[1].color->greenF(), green.greenF(), 0.01);
    // Counts only rows not marked as deleted: two marks on the page, two rows in the catalogue.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM annotations WHERE deleted_at IS NULL")), 2)
        << "each mark has its row";
}

TEST_F(TextSelectionPopupTest, UnderlineUsesTheCurrentColour)
{
    open(textPages(1, {QStringLiteral("Alpha words here")}));
    // The colour is set on the model directly, which shows that Underline takes it from there
    // without the colour row being opened.
    m_model->annotation()->setStrokeColor(QColor(0, 0, 255));
    showFor(selectText(0, QStringLiteral("words")));
    clickButton(QStringLiteral("Underline"));
    const auto onPage = marks(0);
    ASSERT_EQ(onPage.size(), 1u);
    EXPECT_EQ(onPage[0].type, QStringLiteral("Underline"));
    EXPECT_EQ(onPage[0].color->rgb(), QColor(0, 0, 255).rgb());
}

TEST_F(TextSelectionPopupTest, AddToChatLabelsThePageOfTheSelection)
{
    open(textPages(6, {QStringLiteral("Alpha words here")}));
    // The current page is index 2 while the selection is on index 4. The label has to say page 5,
    // from 4 + 1; page 3 would mean the current page was used.
    m_view->goToPage(2);
    m_model->state()->setCurrentPageIndex(2);
    showFor(selectText(4, QStringLiteral("Alpha")));
    clickButton(QStringLiteral("Add to Chat"));

    ChatViewModel *chat = m_model->chat();
    ASSERT_NE(chat, nullptr);
    ASSERT_EQ(chat->pendingAttachments().size(), 1);
    const agent::TurnAttachment &a = chat->pendingAttachments().first();
    EXPECT_EQ(a.type, agent::TurnAttachment::AttachmentType::textSelection);
    EXPECT_EQ(a.label, QStringLiteral("Page 5, selected text"));
    EXPECT_EQ(a.textContent, QStringLiteral("Alpha"));
    EXPECT_EQ(a.pageIndex, 4);
    EXPECT_EQ(m_model->state()->rightPanelMode(), RightPanelMode::aiChat);
}

TEST_F(TextSelectionPopupTest, AddToNoteQuotesTheSelectionWithItsPage)
{
    open(textPages(6, {QStringLiteral("a"), QStringLiteral("b")}), true);
    m_view->goToPage(2);
    m_model->state()->setCurrentPageIndex(2);
    // Searching for both lines at once avoids the letter a inside "Page 5", which is not followed
    // by a line break and a b.
    const pdf::PDFSelection ab = selectText(4, QStringLiteral("a\nb"));
    ASSERT_EQ(ab.string(), QStringLiteral("a\nb"));
    showFor(ab);
    clickButton(QStringLiteral("Add to Note"));

    NotesViewModel *notes = m_model->notes();
    // Each selected line gets its own quote mark, an empty quote line follows, and the link closes
    // the block. With no cite key the link names only the page, and the two leading line breaks
    // are there even when the note was empty.
    EXPECT_EQ(notes->editorContent(), QStringLiteral("\n\n> a\n> b\n>\n> \u2014 [[Page 5]]\n"));
    EXPECT_EQ(m_model->state()->rightPanelMode(), RightPanelMode::notes);
    EXPECT_TRUE(notes->isSavePending());
    // The spy is attached before the event loop runs again, so the delayed save cannot be missed.
    QSignalSpy saved(notes, &NotesViewModel::saved);
    ASSERT_TRUE(saved.wait(3000)) << "saved after the half-second pause";
    EXPECT_EQ(notes->lastSavedContent(), notes->editorContent());
}

TEST_F(TextSelectionPopupTest, AddToNoteLinksTheCiteKey)
{
    open(textPages(2, {QStringLiteral("Alpha words here")}), true, QStringLiteral("smith2020"));
    // A note has to be selected before its text is set, so that the quote is added to existing
    // text.
    ASSERT_TRUE(m_model->notes()->ensureSelectedNote());
    m_model->notes()->setEditorContent(QStringLiteral("Earlier."));
    showFor(selectText(1, QStringLiteral("words")));
    clickButton(QStringLiteral("Add to Note"));
    // With a cite key the link names it and the page number, index 1 plus 1. The quote follows the
    // earlier text after one blank line.
    EXPECT_EQ(m_model->notes()->editorContent(),
              QStringLiteral("Earlier.\n\n> words\n>\n> \u2014 [[@smith2020, p.2]]\n"));
}

TEST_F(TextSelectionPopupTest, AddToNoteWithoutANoteOnlyOpensThePanel)
{
    open(textPages(1, {QStringLiteral("Alpha words here")})); // no catalogue: no note service
    showFor(selectText(0, QStringLiteral("Alpha")));
    clickButton(QStringLiteral("Add to Note"));
    // The panel still opens, but no text is added and no save is scheduled.
    EXPECT_TRUE(m_model->notes()->editorContent().isEmpty());
    EXPECT_FALSE(m_model->notes()->isSavePending());
    EXPECT_EQ(m_model->state()->rightPanelMode(), RightPanelMode::notes);
}

// Calls quoteBlock directly with a large text and checks the count and both ends, so no line may
// be lost or doubled.
TEST_F(TextSelectionPopupTest, QuoteBlockOfTenThousandLines)
{
    QStringList lines;
    for (int i = 0; i < 10000; ++i)
        lines << QStringLiteral("line %1").arg(i);
    const QString block = TextSelectionPopupPanel::quoteBlock(lines.join(u'\n'), QStringLiteral("[[Page 1]]"));
    const QStringList out = block.split(u'\n');
    ASSERT_EQ(out.size(), 2 + 10000 + 3);
    EXPECT_EQ(out[2], QStringLiteral("> line 0"));
    EXPECT_EQ(out[10001], QStringLiteral("> line 9999"));
    EXPECT_EQ(out[10002], QStringLiteral(">"));
    EXPECT_EQ(out[10003], QStringLiteral("> \u2014 [[Page 1]]"));
    EXPECT_TRUE(out[10004].isEmpty());
}

TEST_F(TextSelectionPopupTest, CopyPutsTheTextAsItStands)
{
    open(textPages(1, {QStringLiteral("Alpha words here")}));
    // A known text is put there first, so the check cannot pass on something left in the
    // clipboard.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    // The spaces on both sides are part of the selection. It is not blank, so the popup opens, and
    // the copy has to keep them.
    showFor(selectText(0, QStringLiteral(" words ")));
    clickButton(QStringLiteral("Copy"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral(" words ")) << "not trimmed";
}

TEST_F(TextSelectionPopupTest, TranslateHandsTheTextToTheTranslation)
{
    open(textPages(1, {QStringLiteral("Alpha words here")}));
    TranslationViewModel *translation = m_model->translation();
    // Attached before the click, because the signal comes during it.
    QSignalSpy started(translation, &TranslationViewModel::isTranslatingChanged);
    showFor(selectText(0, QStringLiteral("words here")));
    clickButton(QStringLiteral("Translate"));
    EXPECT_EQ(translation->sourceText(), QStringLiteral("words here"));
    EXPECT_TRUE(translation->isTranslating()) << "the request starts at once";
    // One signal means the state changed once, from idle to translating, and did not fall back
    // during the click.
    EXPECT_EQ(started.size(), 1);
    // translate() consumed the flag: nothing is left to swallow an edit.
    EXPECT_FALSE(translation->skipNextDebounce());
    EXPECT_EQ(m_model->state()->rightPanelMode(), RightPanelMode::translation);
    // Ends the running request, so that it is not still active when the fixture is taken down.
    translation->cancelTranslation();
}

// The icon depends on the voice model's state and not on clicks alone, so it is checked after
// reading ends by itself and after it is stopped by the button.
TEST_F(TextSelectionPopupTest, SpeechIconFollowsReading)
{
    open(textPages(1, {QStringLiteral("Alpha words here")}));
    VoiceViewModel *voice = m_model->voice();
    TextSelectionPopupPanel *popup = showFor(selectText(0, QStringLiteral("words")));
    PopupIconButton *speak = popup->speakButton();
    ASSERT_NE(speak, nullptr);
    EXPECT_EQ(speak->symbol(), QStringLiteral("speaker.wave.2"));

    click(speak);
    EXPECT_TRUE(voice->isSpeaking());
    EXPECT_EQ(voice->spokenText(), QStringLiteral("words"));
    EXPECT_EQ(speak->symbol(), QStringLiteral("stop.fill"));

    voice->finishSpeaking(); // reading ends by itself
    // The popup checks the voice state again through a queued call, so the icon changes only after
    // events have run.
    QCoreApplication::processEvents();
    EXPECT_EQ(speak->symbol(), QStringLiteral("speaker.wave.2"));

    click(speak);
    EXPECT_TRUE(voice->isSpeaking());
    // The same button starts and stops reading. Here the icon is back without any events being
    // processed.
    click(speak); // pressed while reading: stops
    EXPECT_FALSE(voice->isSpeaking());
    EXPECT_EQ(speak->symbol(), QStringLiteral("speaker.wave.2"));
    EXPECT_TRUE(m_popups->isPopupShown()) << "read aloud keeps the popup";

    click(speak);
    ASSERT_TRUE(voice->isSpeaking());
    // Reading was started from this popup, so closing it by a click elsewhere also has to end the
    // speech.
    QTest::mouseClick(m_other, Qt::LeftButton);
    EXPECT_FALSE(voice->isSpeaking()) << "closing the popup stops reading";
}

// A queued check of the speech state may arrive when the popup that started reading is already
// destroyed, and it must then do nothing.
TEST_F(TextSelectionPopupTest, LateSpeechEndAfterCloseDoesNothing)
{
    open(textPages(1, {QStringLiteral("Alpha words here")}));
    VoiceViewModel *voice = m_model->voice();
    showFor(selectText(0, QStringLiteral("words")));
    click(m_popups->popup()->speakButton());
    m_popups->dismissSelectionPopup();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Starts speech that does not come from any popup, so its end is reported while none exists.
    voice->speak(QStringLiteral("other"));
    voice->finishSpeaking();
    QCoreApplication::processEvents(); // the queued re-check has no popup
    EXPECT_FALSE(voice->isSpeaking());
}

} // namespace text_popup_test
} // namespace vesk
