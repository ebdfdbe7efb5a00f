// The source editor, the translation panel and the translation settings
// page on the offscreen platform, over real view models (the translation
// model against a replay server, a read-aloud model without a speech
// service, which reads until the event loop turns).

#include "TranslationTestSupport.h"

#include "VeskAI/ConfiguredProviderStore.h"
#include "VeskAI/LocalProviderStore.h"
#include "VeskAI/SettingsStore.h"
#include "ui/TextUtilities.h"
#include "library/support/Preferences.h"
#include "translation/TranslationViewModel.h"
#include "translation/views/TranslationMarkdownView.h"
#include "translation/views/TranslationPanelView.h"
#include "translation/views/TranslationSettingsView.h"
#include "translation/views/TranslationSourceTextView.h"
#include "translation/views/TranslationWordPopover.h"
#include "voice/VoiceViewModel.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTextDocument>
#include <QTemporaryDir>
#include <QTest>
#include <QMouseEvent>
#include <QTextCursor>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

using namespace vesk;
using vesk::test::ReplayServer;
using L = TranslationLanguage;
using Section = TranslationPanelView::PlayingSection;

namespace {

// --- Source editor ---------------------------------------------------------------

struct Report
{
    // Text of the selection as the signal carried it. The signal's point is dropped, since no test
    // here looks at the position.
    QString word;
    QString sentence;
};

// Records what the editor announces through wordSelected. Each test gets a new fixture, so the
// number of reports counts from an editor that has seen no selection yet.
class SourceEditor : public ::testing::Test
{
protected:
    // The fixed size and the show() give the editor a real layout, which the drag test needs to
    // turn text positions into points.
    void SetUp() override
    {
        editor.resize(300, 160);
        editor.show();
        // The editor is both sender and context object, so the connection ends with it. The slot
        // runs directly inside the selection change, and a test can read reports on its next line
        // without running the event loop.
        QObject::connect(&editor, &TranslationSourceTextView::wordSelected, &editor,
                         [this](const QString &w, const QString &s, const QPoint &) { reports.append({w, s}); });
    }
    // Makes a selection the way code does, without mouse events. textCursor() hands out a copy, so
    // both moves happen off screen and setTextCursor applies them as one change. Applying each
    // step by itself would show the editor an empty selection in between, and that is the very
    // state that arms the next report. Positions count UTF-16 units.
    void select(qsizetype start, qsizetype length)
    {
        QTextCursor cursor = editor.textCursor();
        cursor.setPosition(int(start));
        cursor.setPosition(int(start + length), QTextCursor::KeepAnchor);
        editor.setTextCursor(cursor);
    }
    // Moves the anchor along with the position, so any selection collapses. Tests call it before
    // select() because a word is reported only when the selection before it was empty.
    void clickCaret(qsizetype at)
    {
        QTextCursor cursor = editor.textCursor();
        cursor.setPosition(int(at));
        editor.setTextCursor(cursor);
    }

    TranslationSourceTextView editor;
    // Reports in order of arrival. Nothing clears the list during a test, so the second report is
    // at index 1.
    QList<Report> reports;
};

// The word lies in the second of two sentences, so the expected text shows both ends of the cut:
// the full stop before it stays out and the exclamation mark after it is kept.
TEST_F(SourceEditor, ReportsTheWordWithItsOwnSentence)
{
    const QString text = QStringLiteral("First one ends here. Second has a word!");
    editor.setText(text);
    clickCaret(0);
    select(text.indexOf(QStringLiteral("word")), 4);
    // An ASSERT, because the lines below index into the list and would read past its end if no
    // report had come.
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0].word, QStringLiteral("word"));
    EXPECT_EQ(reports[0].sentence, QStringLiteral("Second has a word!"));
}

// A word dragged over with the mouse is reported whole, when the button is
// let go, not at its first letters.
TEST_F(SourceEditor, ADraggedWordIsReportedWholeWhenTheButtonIsReleased)
{
    const QString text = QStringLiteral("Reading quietly matters.");
    editor.setText(text);
    clickCaret(0);
    // A scroll area gets its mouse input through its viewport, so the events have to go there and
    // not to the editor itself.
    QWidget *viewport = editor.viewport();
    // Measures with a separate cursor on the same document, so asking for a point leaves the
    // editor's own selection alone. cursorRect answers in viewport coordinates, which is what the
    // mouse events expect.
    const auto at = [&](qsizetype position) {
        QTextCursor cursor(editor.document());
        cursor.setPosition(int(position));
        return editor.cursorRect(cursor).center();
    };
    // Delivers the event at once, so the expectations after a call see its effect. The button that
    // caused the event and the buttons still held differ by type: a move has no causing button but
    // holds the left one, and a release names the left one while nothing is held any more.
    const auto send = [&](QEvent::Type type, QPoint point, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent event(type, point, viewport->mapToGlobal(point), button, held, Qt::NoModifier);
        QApplication::sendEvent(viewport, &event);
    };
    const qsizetype start = text.indexOf(QStringLiteral("quietly"));
    send(QEvent::MouseButtonPress, at(start), Qt::LeftButton, Qt::LeftButton);
    // Drags over "quietly" one letter at a time, from "q" to all seven. Each step is a non-empty
    // selection of a single word, so an editor that reported during the drag would be caught with
    // "q".
    for (qsizetype letters = 1; letters <= 7; ++letters)
        send(QEvent::MouseMove, at(start + letters), Qt::NoButton, Qt::LeftButton);
    // Proves that the drag really selected something. Without it the empty report list below could
    // just mean that the events missed the text.
    EXPECT_TRUE(editor.textCursor().hasSelection());
    EXPECT_TRUE(reports.isEmpty()) << "nothing while the button is held";
    send(QEvent::MouseButtonRelease, at(start + 7), Qt::LeftButton, Qt::NoButton);
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0].word, QStringLiteral("quietly"));
    EXPECT_EQ(reports[0].sentence, text);
}

// Pins the arming rule: an empty selection arms the editor, the next non-empty one uses that up,
// and growing it stays silent. In "alpha beta gamma" the second select covers "beta " with its
// trailing space, which would still trim to one word, so only the rule keeps the count at 1.
TEST_F(SourceEditor, OnlyTheFirstSelectionAfterAnEmptyOneReports)
{
    const QString text = QStringLiteral("alpha beta gamma");
    editor.setText(text);
    clickCaret(0);
    select(6, 4);
    select(6, 5); // shift-extended
    EXPECT_EQ(reports.size(), 1);
    // Collapsing the selection arms the editor again, and "gamma" at position 11 becomes the
    // second report.
    clickCaret(0);
    select(11, 5);
    ASSERT_EQ(reports.size(), 2);
    EXPECT_EQ(reports[1].word, QStringLiteral("gamma"));
}

// A selection that is refused uses up the arming just as a reported one does. "alpha beta" is
// refused as two words, and shrinking it to "alpha", fine by itself, stays silent because no empty
// selection came in between.
TEST_F(SourceEditor, TwoWordsOrLongWordsReportNothingAndDisarm)
{
    const QString longWord = QString(31, u'x');
    // The text before the long word is 11 characters, hence the start at 11 further down. 31
    // letters already count as too long; the test does not show where the limit lies.
    editor.setText(QStringLiteral("alpha beta ") + longWord);
    clickCaret(0);
    select(0, 10);
    select(0, 5); // still not empty in between: not considered
    EXPECT_TRUE(reports.isEmpty());
    clickCaret(0);
    select(11, 31);
    EXPECT_TRUE(reports.isEmpty());
}

// The selection covers positions 6 to 11, which is "some" with a space on either side. With no
// sentence mark in the text the sentence is the whole text, and it loses its outer spaces too.
TEST_F(SourceEditor, SurroundingSpacesAreTrimmedAndNoMarksGiveTheWholeText)
{
    editor.setText(QStringLiteral("  just some words  "));
    clickCaret(0);
    select(6, 6); // " some "
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0].word, QStringLiteral("some"));
    EXPECT_EQ(reports[0].sentence, QStringLiteral("just some words"));
}

// One call of sentenceAroundSelection. Start and length count UTF-16 units, so an emoji takes two.
struct SentenceCase
{
    const char *name;
    QString text;
    qsizetype start;
    qsizetype length;
    QString expected;
};

// googletest finds this by argument type and prints the case name in failure messages. Otherwise
// it would dump the bytes of the struct.
void PrintTo(const SentenceCase &c, std::ostream *os) { *os << c.name; }

class Sentences : public ::testing::TestWithParam<SentenceCase>
{
};

// The function is static and works on plain text, so these cases need no editor and no fixture
// state.
TEST_P(Sentences, RunBetweenTheMarks)
{
    const SentenceCase &c = GetParam();
    EXPECT_EQ(TranslationSourceTextView::sentenceAroundSelection(c.text, c.start, c.length), c.expected);
}

// Expected results include the closing mark but no surrounding space. "two" at 4 in "one\ntwo
// three\nfour" gives "two three", as line feeds bound a sentence on both sides. The ideographic
// full stop does not, so that text comes back whole. In the surrogate case 2 and 2 cover exactly
// the two units of the emoji, which must not be split. In the last case 3 plus 99 runs far past
// the five letters of "short" and is cut back to the text.
INSTANTIATE_TEST_SUITE_P(
    SourceEditor, Sentences,
    ::testing::Values(
        SentenceCase{"LineFeedEndsASentence", QStringLiteral("one\ntwo three\nfour"), 4, 3,
                     QStringLiteral("two three")},
        SentenceCase{"FullWidthMarksDoNotEnd", QStringLiteral("\u4F60\u597D\u3002\u4E16\u754C"), 3, 2,
                     QStringLiteral("\u4F60\u597D\u3002\u4E16\u754C")},
        SentenceCase{"AtTheStart", QStringLiteral("Word here. Next"), 0, 4, QStringLiteral("Word here.")},
        SentenceCase{"AtTheEnd", QStringLiteral("Done. Last"), 6, 4, QStringLiteral("Last")},
        SentenceCase{"AcrossASurrogatePair", QStringLiteral("a \U0001F600 b. c"), 2, 2,
                     QStringLiteral("a \U0001F600 b.")},
        SentenceCase{"OutOfRangeIsClamped", QStringLiteral("short"), 3, 99, QStringLiteral("short")}),
    [](const ::testing::TestParamInfo<SentenceCase> &info) { return std::string(info.param.name); });

TEST_F(SourceEditor, OutsideTextIsNotEchoedAndPlaceholderFollows)
{
    // Counts only changes made in the editor. Text set from outside must not come back as an edit,
    // or whoever set it would be told of its own change.
    QSignalSpy edited(&editor, &TranslationSourceTextView::textEdited);
    EXPECT_TRUE(editor.showsPlaceholder());
    editor.setText(QStringLiteral("from outside"));
    EXPECT_EQ(edited.size(), 0);
    EXPECT_FALSE(editor.showsPlaceholder());
    editor.setText(QString());
    EXPECT_TRUE(editor.showsPlaceholder());
    EXPECT_EQ(editor.placeholderOrigin(), QPoint(8, 8)) << "inset 4 plus padding 4, inset 8";
    // Types two separate keys, so two signals arrive. Each carries the whole text so far, not the
    // letter added: the last one says "ab".
    QTest::keyClicks(&editor, QStringLiteral("ab"));
    EXPECT_EQ(edited.size(), 2);
    EXPECT_EQ(edited.last()[0].toString(), QStringLiteral("ab"));
    // Letters typed in a row form one undo step, so a single undo removes both and adds one signal
    // to the two from typing.
    editor.undo();
    EXPECT_TRUE(editor.text().isEmpty());
    EXPECT_EQ(edited.size(), 3) << "an undo is an edit";
}

// --- Markdown view -------------------------------------------------------------

TEST(MarkdownView, AnswersCannotRunOrLoadAnything)
{
    // One answer mixes a raw script block, a script link, an attribute with an event handler and a
    // code fence that is never closed. The checks look for live forms: an escaped script tag would
    // pass, because it is merely shown as text.
    const QString html = translationMarkdownHtml(
        QStringLiteral("<script>alert(1)</script>\n\n[x](javascript:alert(1)) ![i](http://example.com/i.png) "
                       "<b onclick=\"x\">b</b>\n\n```\nopen fence"));
    EXPECT_FALSE(html.contains(QStringLiteral("<script")));
    EXPECT_FALSE(html.contains(QStringLiteral("javascript:")));
    EXPECT_FALSE(html.contains(QStringLiteral("onclick")));
    // The decision rests on the URL alone, so it can be tested without a view or a click. Of the
    // three schemes tried here, https may open while javascript and file may not.
    EXPECT_TRUE(TranslationMarkdownView::isOpenableLink(QUrl(QStringLiteral("https://example.com"))));
    EXPECT_FALSE(TranslationMarkdownView::isOpenableLink(QUrl(QStringLiteral("javascript:alert(1)"))));
    EXPECT_FALSE(TranslationMarkdownView::isOpenableLink(QUrl(QStringLiteral("file:///etc/passwd"))));
}

// Setting text only marks the view as due for a render, which then happens when the event loop
// runs. The test relies on the loop standing still through the first part.
TEST(MarkdownView, RendersOncePerTurnAndClosesOpenMarkersWhileStreaming)
{
    TranslationMarkdownView view;
    // Fifty growing texts, as a stream would deliver them, and the event loop gets no turn between
    // them. That is why the count below is still 0.
    for (int i = 0; i < 50; ++i)
        view.setMarkdown(QStringLiteral("**bold ") + QString(i, u'x'), true);
    EXPECT_EQ(view.renderCount(), 0);
    QSignalSpy rendered(&view, &TranslationMarkdownView::rendered);
    // The wait runs the event loop. All fifty updates collapse into one render of the newest text,
    // so the count goes to 1 and not to 50.
    ASSERT_TRUE(rendered.wait(2000));
    EXPECT_EQ(view.renderCount(), 1);
    // The source has an opening "**" and no closing one. While streaming, the view adds the
    // missing pair, so half-received bold text shows as bold and not as asterisks.
    EXPECT_TRUE(view.renderedMarkdown().endsWith(QStringLiteral("**")));
    // With the streaming flag off the text is final, so the open marker stays exactly as written.
    // flush() renders at once and saves the test another wait.
    view.setMarkdown(QStringLiteral("**bold"), false);
    view.flush();
    EXPECT_EQ(view.renderedMarkdown(), QStringLiteral("**bold"));
}

// A stream keeps the blocks that can no longer change and rebuilds the
// tail; at every cut the document must be the one a whole render makes.
struct StreamedText
{
    const char *name;
    // UTF-8 bytes, as some of the texts hold Chinese characters and an emoji. The test decodes
    // them with fromUtf8.
    const char *markdown;
};

class StreamedRender : public ::testing::TestWithParam<StreamedText>
{
};

// One view lives through all cuts and may reuse what it built before; the other gets the complete
// document anew each time. Comparing both after every added character catches a block that was
// kept although later text still changed it.
TEST_P(StreamedRender, EqualsAWholeRenderAtEveryCut)
{
    const QString text = QString::fromUtf8(GetParam().markdown);
    TranslationMarkdownView view;
    // Both views get the same size, so a different width cannot explain a difference between them.
    view.resize(360, 600);
    TranslationMarkdownView whole;
    whole.resize(360, 600);
    // Goes forward by one UTF-16 unit, so one cut falls between the two halves of the emoji. That
    // half character has to survive both ways of rendering too.
    for (qsizetype cut = 1; cut <= text.size(); ++cut) {
        const QString part = text.left(cut);
        view.setMarkdown(part, true);
        view.flush();
        // Goes through the same two steps as the streaming view, closing open markers and then
        // converting to HTML, but on the whole text.
        whole.document()->setHtml(translationMarkdownHtml(closingOpenMarkdown(part)));
        // Stops at the first difference, so the message names the shortest prefix that fails.
        // Later cuts build on the same view and would mostly repeat the failure.
        ASSERT_EQ(view.document()->toHtml().toStdString(), whole.document()->toHtml().toStdString())
            << "cut " << cut << ": " << qPrintable(part);
    }
    // A text that does not continue the last one starts afresh.
    view.setMarkdown(QStringLiteral("Other\n\n- a"), false);
    view.flush();
    // The text was set as final, so no markers are closed here, unlike in the loop above.
    whole.document()->setHtml(translationMarkdownHtml(QStringLiteral("Other\n\n- a")));
    EXPECT_EQ(view.document()->toHtml().toStdString(), whole.document()->toHtml().toStdString());
}

// Each text has a spot where later characters change something earlier. "Title" is a paragraph
// until "=====" arrives below it. "[the site][s]" is plain text until its definition comes after
// another paragraph. "more of top" still belongs to the list item above the blank line. The fenced
// code, the indented code and the HTML comment run across blank lines, so a blank line alone does
// not prove that a block is finished.
INSTANTIATE_TEST_SUITE_P(
    Texts, StreamedRender,
    ::testing::Values(
        StreamedText{"Paragraphs", "## 段落\n\n每一层都要把**每个位置**与其他位置比较 `n²`.\n\nSecond *one* 😀.\n\nThird ~~gone~~.\n"},
        StreamedText{"Lists", "Intro\n\n- a\n- b\n\nAfter the list\n\n3. three\n4. four\n\n- loose\n\n- items\n\nend\n"},
        StreamedText{"NestedListAndContinuation", "- top\n  - inner\n\n  more of top\n\nPara\n\n* star\n\nx\n"},
        StreamedText{"Code", "Before\n\n```js\nlet a = 1;\n\nlet b = 2;\n```\n\nAfter\n\n    indented\n\n    code\n\nend\n"},
        StreamedText{"Table", "Text\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n| c |\n|---|\n| 3 |\n\nafter\n"},
        StreamedText{"HeadingsQuotesRules", "Title\n=====\n\n> quoted\n> more\n\n---\n\n# H1\n\n***\n\nplain\n"},
        StreamedText{"ListAfterParagraphAndTableFirst", "p\n\n- l1\n- l2\n\n| x | y |\n|---|---|\n| 1 | 2 |\n\n1. o\n"},
        StreamedText{"ReferenceDefinition", "See [the site][s].\n\nMore text\n\n[s]: https://example.com\n\nTail\n"},
        StreamedText{"HtmlBlock", "a\n\n<!-- note\n\nstill comment -->\n\nb\n\nc\n"},
        StreamedText{"LeadingBlankLines", "\n\n\nfirst\n\nsecond\n"}),
    [](const auto &info) { return std::string(info.param.name); });

// --- Panel ------------------------------------------------------------------------

class Panel : public ::testing::Test
{
protected:
    // Builds the models but not the panel, so a test can change text, languages or preferences
    // first and then see what a new panel makes of them.
    void SetUp() override
    {
        prefs = std::make_unique<Preferences>(dir.path() + QStringLiteral("/prefs.conf"));
        test::registerReplayProviders(registry, server);
        TranslationEnvironment env;
        env.preferences = prefs.get();
        env.registry = &registry;
        // Gives the same key for whichever provider is asked, so a translation never stops for
        // lack of a credential.
        env.resolveCredential = [](const QString &) { return std::optional<QString>(QStringLiteral("sk")); };
        // A short delay keeps the tests quick. Waits that have to outlast it, such as the 50 ms in
        // the popover test, depend on this number.
        env.debounceDelay = std::chrono::milliseconds(30);
        translation = std::make_unique<TranslationViewModel>(nullptr, env);
        voice = std::make_unique<VoiceViewModel>([] { return std::optional<voice::TTSClient>(); }, nullptr,
                                                 prefs.get());
        window.resize(420, 720);
    }
    // Creates the panel on the first call and returns the same one afterwards, so withVoice
    // matters only while view is null. A test that wants a second panel must delete the first and
    // reset the pointer.
    TranslationPanelView &panel(bool withVoice = true)
    {
        if (!view) {
            view = new TranslationPanelView(translation.get(), withVoice ? voice.get() : nullptr, &window);
            view->setGeometry(0, 0, 420, 720);
            window.show();
        }
        return *view;
    }

    // The order of the members matters, as they are destroyed from last to first. The window goes
    // before the models and takes the panel with it, so the panel never outlives the models it
    // points to. The models in turn go before the registry, the server and the preferences, and
    // the directory goes last.
    QTemporaryDir dir;
    std::unique_ptr<Preferences> prefs;
    ReplayServer server;
    ai::ProviderRegistry registry;
    std::unique_ptr<TranslationViewModel> translation;
    std::unique_ptr<VoiceViewModel> voice;
    QWidget window;
    // Not an owning pointer: the panel is a child of window, which deletes it.
    TranslationPanelView *view = nullptr;
};

// Spaces and a line feed count as no text at all. The checks use isHidden() because it reads the
// widget's own flag, while isVisible() would also depend on its parents.
TEST_F(Panel, BlankSourceDisablesTranslateAndHidesItsButtons)
{
    translation->setSourceText(QStringLiteral("  \n "));
    TranslationPanelView &p = panel();
    EXPECT_FALSE(p.translateButton()->isEnabled());
    EXPECT_TRUE(p.speakButton(Section::source)->isHidden());
    EXPECT_TRUE(p.sourceCopyButton()->isHidden());
    EXPECT_FALSE(p.emptyState()->isHidden());
}

TEST_F(Panel, AutoSourceDisablesSwapAndTargetsNeverOfferAuto)
{
    translation->setSourceLang(L::autoDetect);
    TranslationPanelView &p = panel();
    EXPECT_FALSE(p.swapButton()->isEnabled());
    // Emitting the signal sets off what the menu does on opening, without putting a popup on the
    // screen.
    emit p.targetMenuButton()->menu()->aboutToShow();
    // Reads the raw language value stored with each action, so the comparison does not depend on
    // the titles shown.
    const auto offered = [](const QMenu *menu) {
        QStringList raw;
        for (const QAction *a : menu->actions())
            raw << a->data().toString();
        return raw;
    };
    QStringList targets;
    for (TranslationLanguage l : targetLanguages())
        targets << toRawValue(l);
    // Compares lists, so the target menu must keep the order of targetLanguages() as well as its
    // content.
    EXPECT_EQ(offered(p.targetMenuButton()->menu()), targets);
    EXPECT_FALSE(offered(p.targetMenuButton()->menu()).contains(QStringLiteral("auto")));
    emit p.sourceMenuButton()->menu()->aboutToShow();
    QStringList sources;
    for (TranslationLanguage l : allCases<TranslationLanguage>())
        sources << toRawValue(l);
    const QStringList offeredSources = offered(p.sourceMenuButton()->menu());
    // Compares sets, which leaves the order of the source menu open. Sets also hide duplicates, so
    // the size check below is needed to catch a language listed twice.
    EXPECT_EQ(QSet<QString>(sources.cbegin(), sources.cend()), QSet<QString>(offeredSources.cbegin(), offeredSources.cend()))
        << "every language, automatic detection too";
    EXPECT_EQ(offeredSources.size(), sources.size());
}

TEST_F(Panel, StartedTranslationShowsAnEmptyResultAndStop)
{
    // The server keeps this request waiting, so the translation is still running when the
    // expectations look at the panel.
    server.enqueue(ReplayServer::Response::noAnswer());
    TranslationPanelView &p = panel();
    translation->setSourceText(QStringLiteral("Some text"));
    translation->translate();
    // No event loop runs between translate() and this line, so the panel has to follow the model
    // at once.
    EXPECT_EQ(p.translateButton()->text(), QStringLiteral("Stop"));
    EXPECT_TRUE(p.emptyState()->isHidden());
    EXPECT_FALSE(p.resultView()->isHidden());
    EXPECT_TRUE(p.speakButton(Section::target)->isHidden());
    EXPECT_TRUE(p.translationCopyButton()->isHidden());
    // The same button starts and stops. A click during a translation cancels it, and the label has
    // to go back.
    p.translateButton()->click();
    EXPECT_FALSE(translation->isTranslating());
    EXPECT_EQ(p.translateButton()->text(), QStringLiteral("Translate"));
}

// An answer of two spaces is not empty, so the buttons for it appear. Reading it has nothing to
// say and must not start, while copying hands over both spaces untouched.
TEST_F(Panel, WhiteSpaceTranslationCanBeCopiedButNotRead)
{
    server.enqueue(test::anthropicAnswer({QStringLiteral("  ")}));
    TranslationPanelView &p = panel();
    translation->setSourceText(QStringLiteral("Some text"));
    translation->translate();
    // The network and the model need the event loop, and qWaitFor runs it until the condition
    // holds or five seconds are over.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !translation->isTranslating(); }, 5000));
    EXPECT_FALSE(p.speakButton(Section::target)->isHidden());
    p.speakButton(Section::target)->click();
    EXPECT_FALSE(voice->isSpeaking());
    p.translationCopyButton()->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("  "));
}

// The two clicks and the checks after them must not run the event loop, or the reading would end
// by itself and the stop symbols would be gone before they are looked at.
TEST_F(Panel, ReadingMovesBetweenSectionsAndReturnsToPlay)
{
    server.enqueue(test::anthropicAnswer({QStringLiteral("**Bonjour**")}));
    TranslationPanelView &p = panel();
    translation->setSourceText(QStringLiteral("  Hello there  "));
    translation->translate();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !translation->isTranslating(); }, 5000));

    p.speakButton(Section::source)->click();
    EXPECT_EQ(voice->spokenText(), QStringLiteral("Hello there")) << "trimmed";
    EXPECT_EQ(TranslationPanelView::symbolOf(p.speakButton(Section::source)), QStringLiteral("stop.fill"));
    // Clicking the other section takes the reading over without a stop in between. The source
    // button has to fall back to the speaker symbol in the same step, so that two buttons never
    // claim to be reading.
    p.speakButton(Section::target)->click();
    // The Markdown markers reach the voice model as they are; unlike the source, this text has no
    // outer spaces to trim.
    EXPECT_EQ(voice->spokenText(), QStringLiteral("**Bonjour**"));
    EXPECT_EQ(TranslationPanelView::symbolOf(p.speakButton(Section::source)), QStringLiteral("speaker.wave.2.fill"));
    EXPECT_EQ(TranslationPanelView::symbolOf(p.speakButton(Section::target)), QStringLiteral("stop.fill"));
    EXPECT_EQ(p.speakButton(Section::target)->toolTip(), QStringLiteral("Stop"));
    // Without a speech service the reading ends by itself.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !voice->isSpeaking(); }, 5000));
    EXPECT_FALSE(p.playingSection());
    EXPECT_EQ(TranslationPanelView::symbolOf(p.speakButton(Section::target)), QStringLiteral("speaker.wave.2.fill"));
}

TEST_F(Panel, ReadingStartedElsewhereShowsPlayAndNoVoiceShowsNoButtons)
{
    // Goes straight to the voice model before the panel exists. The model is speaking, but not for
    // one of the panel's sections, so neither may show a stop symbol.
    voice->speak(QStringLiteral("elsewhere"));
    translation->setSourceText(QStringLiteral("text"));
    TranslationPanelView &p = panel();
    EXPECT_EQ(TranslationPanelView::symbolOf(p.speakButton(Section::source)), QStringLiteral("speaker.wave.2.fill"));
    voice->stop();

    // Deleting a child removes it from its parent, so the window will not delete it again. The
    // pointer must be cleared as well, or panel(false) would return the old panel.
    delete view;
    view = nullptr;
    TranslationPanelView &silent = panel(false);
    EXPECT_TRUE(silent.speakButton(Section::source)->isHidden());
    EXPECT_TRUE(silent.speakButton(Section::target)->isHidden());
}

TEST_F(Panel, CopiesKeepWhiteSpaceAndMarkdownWithoutClosingMarkers)
{
    // This answer delivers "**open" and then hangs, which holds the translation in the state where
    // text has arrived but a marker is still unclosed.
    ReplayServer::Response stalled = test::anthropicStalled({QStringLiteral("**open")});
    server.enqueue(stalled);
    TranslationPanelView &p = panel();
    translation->setSourceText(QStringLiteral("  padded  "));
    translation->translate();
    p.sourceCopyButton()->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("  padded  "));
    // Waits for the text and not for the end of the translation, which would not come with a
    // stalled answer.
    ASSERT_TRUE(QTest::qWaitFor([this] { return translation->translatedText() == QStringLiteral("**open"); }, 5000));
    p.translationCopyButton()->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("**open"));
    // Renders the pending text now. The model and the clipboard keep six characters; the closing
    // pair exists only in what is displayed, which makes it eight.
    p.resultView()->flush();
    EXPECT_EQ(p.resultView()->renderedMarkdown(), QStringLiteral("**open**")) << "the display closes the marker";
    translation->cancelTranslation();
}

TEST_F(Panel, TheErrorTakesThePlaceOfTheEmptyPrompt)
{
    // The model reads its provider from the preferences. No answer is queued at the server,
    // because there is no known provider to send a request to.
    prefs->setValue(TranslationViewModel::providerKey, QStringLiteral("nope"));
    TranslationPanelView &p = panel();
    translation->setSourceText(QStringLiteral("Some text"));
    translation->translate();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !translation->isTranslating(); }, 5000));
    EXPECT_FALSE(p.errorRow()->isHidden());
    EXPECT_EQ(p.errorLabel()->text(), QStringLiteral("Unknown provider: nope. Check AI Settings."));
    EXPECT_TRUE(p.emptyState()->isHidden()) << "no \"Enter text to translate\" under an error about the text";
}

// Follows changes along both routes, from the editor to the model and from the model to the
// editor, first with the panel shown and then hidden.
TEST_F(Panel, EditsAndLanguageChangesReactOnlyWhileShown)
{
    // One answer for the typed text and one for the new target language. The count at the end
    // shows that the hidden changes sent nothing more.
    for (int i = 0; i < 2; ++i)
        server.enqueue(test::anthropicAnswer({QStringLiteral("ok")}));
    TranslationPanelView &p = panel();
    QTest::keyClicks(p.sourceEditor(), QStringLiteral("Hi"));
    EXPECT_EQ(translation->sourceText(), QStringLiteral("Hi"));
    EXPECT_TRUE(translation->isDebouncePending());
    // The request count is part of the condition because isTranslating() is still false during the
    // 30 ms delay. Without it the wait would end at once, before the translation had started.
    ASSERT_TRUE(QTest::qWaitFor([this] { return server.requestCount() == 1 && !translation->isTranslating(); }, 5000));
    translation->setTargetLang(L::de); // languagesChanged translates at once
    EXPECT_TRUE(translation->isTranslating());
    ASSERT_TRUE(QTest::qWaitFor([this] { return !translation->isTranslating(); }, 5000));
    EXPECT_EQ(prefs->stringValue(prefkeys::translationTargetLang), QStringLiteral("de"));

    // From here on the panel must not react: the model takes the new values, but they start
    // neither a translation nor the delay before one.
    p.hide();
    translation->setTargetLang(L::fr);
    translation->setSourceText(QStringLiteral("Hidden edit"));
    EXPECT_FALSE(translation->isTranslating());
    EXPECT_FALSE(translation->isDebouncePending());
    // Showing the panel brings the editor up to date with the model. If that counted as an edit,
    // each reopening would send the text again.
    p.show();
    EXPECT_EQ(p.sourceEditor()->text(), QStringLiteral("Hidden edit"));
    EXPECT_FALSE(translation->isDebouncePending()) << "values found on showing are no change";
    EXPECT_EQ(server.requestCount(), 2);
}

TEST_F(Panel, PopoverCloseButtonStopsAndEmptiesOutsideClickDoesNot)
{
    // The answer stops after "## word", so the explanation stays unfinished and both ways of
    // closing can be tried while it runs.
    ReplayServer::Response stalled = test::anthropicStalled({QStringLiteral("## word")});
    server.enqueue(stalled);
    server.enqueue(stalled);
    TranslationPanelView &p = panel();
    translation->setSourceText(QStringLiteral("A word here."));
    // Outlasts the 30 ms delay, so a translation set off by the new text has begun and can be
    // cancelled here. Otherwise it could start in the middle of the popover checks.
    QTest::qWait(50);
    translation->cancelTranslation();
    // Emits the editor's signal directly, so the test needs no real selection and depends only on
    // how the panel responds.
    emit p.sourceEditor()->wordSelected(QStringLiteral("word"), QStringLiteral("A word here."), QPoint());
    EXPECT_TRUE(p.isWordPopoverShown());
    TranslationWordPopover *popover = p.wordPopover();
    ASSERT_TRUE(popover->isOpen());
    EXPECT_EQ(popover->width(), 280);
    // Nothing has arrived yet, so the spinner fills the body. Once the first text is there it
    // moves to the header, where it shows progress without covering the text.
    EXPECT_TRUE(popover->isBodySpinnerShown());
    EXPECT_TRUE(window.rect().contains(popover->geometry()));
    ASSERT_TRUE(QTest::qWaitFor([this] { return translation->wordExplanation() == QStringLiteral("## word"); }, 5000));
    EXPECT_FALSE(popover->isBodySpinnerShown());
    EXPECT_TRUE(popover->isHeaderSpinnerShown());

    // A point in the corner of the window, away from the popover. The press goes to the window
    // itself, as a click beside the popover would.
    QTest::mousePress(&window, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(p.isWordPopoverShown());
    EXPECT_TRUE(translation->isExplainingWord()) << "an outside click leaves the explanation running";
    EXPECT_EQ(translation->explanationWord(), QStringLiteral("word"));

    // The second word opens the same popover object again, so the pointer taken above is still
    // good.
    emit p.sourceEditor()->wordSelected(QStringLiteral("here"), QStringLiteral("A word here."), QPoint());
    ASSERT_TRUE(popover->isOpen());
    // Here the explanation is cancelled and its word and text are cleared, where the outside click
    // left all of them in place.
    popover->closeButton()->click();
    EXPECT_FALSE(popover->isOpen());
    EXPECT_FALSE(translation->isExplainingWord());
    EXPECT_TRUE(translation->wordExplanation().isEmpty());
    EXPECT_TRUE(translation->explanationWord().isEmpty());
}

// 200 list lines are far taller than the 720 pixel window, so the popover has to limit its height
// and scroll.
TEST_F(Panel, TallExplanationScrollsInsideTheWindow)
{
    QStringList lines;
    for (int i = 0; i < 200; ++i)
        lines << QStringLiteral("- line %1").arg(i);
    server.enqueue(test::anthropicAnswer({lines.join(u'\n')}));
    TranslationPanelView &p = panel();
    emit p.sourceEditor()->wordSelected(QStringLiteral("word"), QString(), QPoint());
    ASSERT_TRUE(QTest::qWaitFor([this] { return !translation->isExplainingWord(); }, 5000));
    // Gives work that was put off to the event loop a turn before the popover is measured, so
    // reposition() sees the long text.
    QTest::qWait(10);
    p.wordPopover()->reposition();
    EXPECT_TRUE(window.rect().contains(p.wordPopover()->geometry()));
}

// --- Settings page ----------------------------------------------------------------

class MemorySettings final : public ai::SettingsStore
{
public:
    // Lets the provider stores work on the same preferences as the page. Despite the class name,
    // nothing is held in memory here: reads and writes go through to the Preferences object.
    explicit MemorySettings(Preferences &prefs) : m_prefs(prefs) {}
    [[nodiscard]] QVariant value(const QString &key) const override
    {
        // Answers with an invalid QVariant when nothing is stored, so a caller can tell a missing
        // key from one stored as an empty text.
        return m_prefs.hasStoredValue(key) ? m_prefs.value(key) : QVariant();
    }
    void setValue(const QString &key, const QVariant &value) override { m_prefs.setValue(key, value); }

private:
    // Borrowed, so the preferences must outlive this object. The fixture declares them first for
    // that reason.
    Preferences &m_prefs;
};

class SettingsPage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        prefs = std::make_unique<Preferences>(dir.path() + QStringLiteral("/prefs.conf"));
        test::registerReplayProviders(registry, server);
        settings = std::make_unique<MemorySettings>(*prefs);
        local = std::make_unique<ai::LocalProviderStore>(*settings, &registry);
    }
    // Built on first use and then shared by all pages of a test. The lambda reads configuredIds
    // each time it is called, so it sees the list as it is at that moment.
    ai::ConfiguredProviderStore &store()
    {
        if (!configured)
            configured = std::make_unique<ai::ConfiguredProviderStore>(
                *settings, *local, &registry, [this](const QString &id) -> std::optional<QString> {
                    // Just the presence of a key makes a provider count as configured; its text
                    // plays no part in these tests.
                    if (configuredIds.contains(id))
                        return QStringLiteral("key");
                    return std::nullopt;
                });
        return *configured;
    }
    // Calls appear() by hand in place of a window showing the page. The caller owns the page, and
    // the provider choice is saved when the test calls disappear() or destroys it.
    std::unique_ptr<TranslationSettingsView> page()
    {
        auto view = std::make_unique<TranslationSettingsView>(store(), nullptr, prefs.get(), &registry);
        view->appear();
        return view;
    }

    QTemporaryDir dir;
    std::unique_ptr<Preferences> prefs;
    ReplayServer server;
    ai::ProviderRegistry registry;
    std::unique_ptr<MemorySettings> settings;
    std::unique_ptr<ai::LocalProviderStore> local;
    // Uses settings, local and registry, and is declared after them so that it is destroyed first.
    std::unique_ptr<ai::ConfiguredProviderStore> configured;
    QStringList configuredIds{QStringLiteral("anthropic"), QStringLiteral("openai")};
};

// A model key without a provider key still means the chat default. Saving in that state removes
// both keys, so the leftover "stale" does not survive.
TEST_F(SettingsPage, ChatDefaultNamesTheModelTranslationUsesAndRemovesTheKeys)
{
    prefs->setValue(prefkeys::aiModel, QStringLiteral("claude-large"));
    prefs->setValue(TranslationViewModel::modelKey, QStringLiteral("stale"));
    auto view = page();
    EXPECT_TRUE(view->useChatDefault());
    EXPECT_FALSE(view->usingLabel()->isHidden());
    // Translation ignores "aiModel": it uses the provider's default.
    EXPECT_EQ(view->usingLabel()->text(), QStringLiteral("Anthropic / Claude Default"));
    view->disappear();
    EXPECT_FALSE(prefs->hasStoredValue(TranslationViewModel::providerKey));
    EXPECT_FALSE(prefs->hasStoredValue(TranslationViewModel::modelKey));
}

TEST_F(SettingsPage, StoredEmptyProviderStartsOffAndIsWrittenBack)
{
    // A provider stored as an empty text is not the same as no stored provider: the key exists, so
    // the switch for the chat default starts off.
    prefs->setValue(TranslationViewModel::providerKey, QString());
    auto view = page();
    EXPECT_FALSE(view->useChatDefault());
    EXPECT_EQ(view->providerPicker()->currentIndex(), -1);
    EXPECT_TRUE(view->modelRow()->isHidden()) << "an unknown provider has no model picker";
    // Destroys the page without calling disappear(), so the destructor has to save as well.
    view.reset(); // closing the window
    EXPECT_TRUE(prefs->hasStoredValue(TranslationViewModel::providerKey));
    EXPECT_EQ(prefs->stringValue(TranslationViewModel::providerKey), QString());
    // The fallback "x" tells two cases apart: a missing key would return "x", while a model stored
    // as an empty text returns that empty text.
    EXPECT_EQ(prefs->stringValue(TranslationViewModel::modelKey, QStringLiteral("x")), QString());
}

// Changing the provider replaces the model by the new provider's default, since a model of the old
// one would make no sense there. The model therefore has to be picked after the provider, as the
// last steps do.
TEST_F(SettingsPage, ChoosingAProviderStoresItsDefaultThenTheChosenModel)
{
    auto view = page();
    view->useChatDefaultToggle()->setChecked(false);
    EXPECT_FALSE(view->providerRow()->isHidden());
    // Looks the entry up by its id, so the test does not depend on the order of the picker.
    view->providerPicker()->setCurrentIndex(view->providerPicker()->findData(QStringLiteral("openai")));
    EXPECT_EQ(view->model(), QStringLiteral("gpt-default"));
    view->providerPicker()->setCurrentIndex(view->providerPicker()->findData(QStringLiteral("anthropic")));
    view->modelPicker()->setCurrentIndex(view->modelPicker()->findData(QStringLiteral("claude-large")));
    view->disappear();
    EXPECT_EQ(prefs->stringValue(TranslationViewModel::providerKey), QStringLiteral("anthropic"));
    EXPECT_EQ(prefs->stringValue(TranslationViewModel::modelKey), QStringLiteral("claude-large"));
}

TEST_F(SettingsPage, NoConfiguredProviderShowsOnlyTheHint)
{
    // Must come before page(), which asks for the configured providers.
    configuredIds.clear();
    auto view = page();
    view->useChatDefaultToggle()->setChecked(false);
    EXPECT_FALSE(view->noProviderLabel()->isHidden());
    EXPECT_EQ(view->noProviderLabel()->text(), QStringLiteral("Configure a provider in AI Providers first."));
    EXPECT_TRUE(view->providerRow()->isHidden());
    EXPECT_TRUE(view->modelRow()->isHidden());
    view->disappear();
    // Hiding the rows does not empty the choice. With the chat default switched off, the page
    // still saves a provider and that provider's default model.
    EXPECT_EQ(prefs->stringValue(TranslationViewModel::providerKey), QStringLiteral("anthropic"));
    EXPECT_EQ(prefs->stringValue(TranslationViewModel::modelKey), QStringLiteral("claude-default"));
}

TEST_F(SettingsPage, LanguagesAreStoredAtOnceAndAutoIsNoTarget)
{
    // Starts from "en" so that choosing "auto" below is a real change. A combo box emits nothing
    // when its current index is set again.
    prefs->setValue(prefkeys::translationSourceLang, QStringLiteral("en"));
    auto view = page();
    // The difference of one is automatic detection, which only the source picker has. Adding a
    // language changes both numbers.
    EXPECT_EQ(view->sourcePicker()->count(), 14);
    EXPECT_EQ(view->targetPicker()->count(), 13);
    EXPECT_EQ(view->targetPicker()->findData(QStringLiteral("auto")), -1);
    view->sourcePicker()->setCurrentIndex(view->sourcePicker()->findData(QStringLiteral("auto")));
    // Read without a call of disappear(), because languages are saved at the moment of choosing,
    // unlike the provider and the model.
    EXPECT_EQ(prefs->stringValue(prefkeys::translationSourceLang), QStringLiteral("auto"));
    view->targetPicker()->setCurrentIndex(view->targetPicker()->findData(QStringLiteral("ja")));
    EXPECT_EQ(prefs->stringValue(prefkeys::translationTargetLang), QStringLiteral("ja"));
}

TEST_F(SettingsPage, UnknownChatModelIsShownByItsIdAndUnknownProviderByItsId)
{
    prefs->setValue(prefkeys::aiProvider, QStringLiteral("mystery"));
    auto view = page();
    // An unknown provider has no display name, so its id stands in. No chat model is stored
    // either, which leaves nothing after the slash.
    EXPECT_EQ(view->usingText(), QStringLiteral("mystery / "));
}

} // namespace
