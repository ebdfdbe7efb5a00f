// The Markdown source editor on the offscreen platform: the binding and
// its line endings, Ctrl formatting, reference clicks, image pastes, the
// text column, the context menu and the inline diff.
#include "EditorTestSupport.h"

#include "ui/HexColor.h"
#include "ui/controls/MenuItemFilter.h"
#include "documents/MarkdownHighlighter.h"
#include "library/support/Preferences.h"

#include <QBuffer>
#include <QClipboard>
#include <QImage>
#include <QMenu>
#include <QMimeData>
#include <QShortcut>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextLayout>
#include <QUrl>

#include <gtest/gtest.h>

using namespace vesk;
using vesk::editor_test::EditorWindow;

namespace {

// A row of the binding table. The name becomes part of the gtest case name, so it has to be unique
// and made of letters, digits or underscores.
struct SourceCase
{
    const char *name;
    QString text;
};

// Used by the table test alone. The plain TEST(Binding, ...) cases below do not derive from it;
// gtest lists them under Binding and the table under Table/Binding.
class Binding : public testing::TestWithParam<SourceCase>
{
};

TEST_P(Binding, TextComesBackAsGivenAndEditsKeepTheLineEnding)
{
    EditorWindow w;
    // Attached before setText, so a signal sent for outside text would be counted.
    QSignalSpy edits(w.editor, &MarkdownTextView::textEdited);
    const QString text = GetParam().text;
    w.editor->setText(text);
    EXPECT_EQ(w.editor->text(), text);
    EXPECT_EQ(edits.count(), 0); // no echo of outside text
    w.placeCaret(0);
    w.type(QStringLiteral("Z"));
    // Stops the test here if no signal came, since reading the first entry of an empty spy is out
    // of range.
    ASSERT_EQ(edits.count(), 1);
    EXPECT_EQ(edits.at(0).at(0).toString(), QStringLiteral("Z") + text);
    EXPECT_EQ(w.editor->text(), QStringLiteral("Z") + text);
}

// QTextDocument splits its text into blocks at line breaks, and its toPlainText() turns a no-break
// space into a space and U+2028 into a newline. The crlf, noBreakSpace and lineSeparator rows
// therefore fail if the editor hands out toPlainText() as it is.
INSTANTIATE_TEST_SUITE_P(
    Table, Binding,
    testing::Values(SourceCase{"crlf", "# T\r\n\r\n- a\r\n"}, SourceCase{"lf", "a\nb"},
                    SourceCase{"noBreakSpace", QStringLiteral("a\u00a0b\nc")},
                    SourceCase{"lineSeparator", QStringLiteral("a\u2028b\nc")},
                    SourceCase{"bom", QStringLiteral("\ufeff# Title\nx")},
                    SourceCase{"rightToLeft", QStringLiteral("\u05e9\u05dc\u05d5\u05dd **\u05e2\u05d5\u05dc\u05dd**")},
                    SourceCase{"unclosedFence", "```js\nlet a;\n"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Binding, TypingEnterWritesTheGivenLineEnding)
{
    EditorWindow w;
    w.editor->setText(QStringLiteral("a\r\nb"));
    // The line break counts as one position in the document, so 1 is the end of "a", before the
    // whole CRLF.
    w.placeCaret(1);
    w.key(Qt::Key_Return);
    EXPECT_EQ(w.editor->text(), QStringLiteral("a\r\n\r\nb"));
}

// No events run between the two counts, so the difference of 3, one for each line of the text, is
// work done inside setText itself. A pass put off to the event loop would give 0, a doubled one 6.
TEST(Binding, OutsideTextIsStyledOnceAtOnce)
{
    EditorWindow w;
    const qint64 before = w.editor->highlighter()->linesStyled();
    w.editor->setText(QStringLiteral("# A\nb\nc"));
    EXPECT_EQ(w.editor->highlighter()->linesStyled() - before, 3);
    const QTextBlock first = w.view()->document()->firstBlock();
    ASSERT_FALSE(first.layout()->formats().isEmpty());
    EXPECT_EQ(first.layout()->formats().constFirst().format.foreground().color().rgb(), w.editor->accentColor().rgb());
    EXPECT_EQ(w.caret(), 0);
    // A block format without a line height reports 0, so this shows that the metrics reached the
    // blocks as well as the characters.
    EXPECT_GT(first.blockFormat().lineHeight(), 0);
}

// Loading new text leaves the caret at 0, so a caret still at 3 shows that the second call did not
// load the document again.
TEST(Binding, SameTextDoesNotReloadTheView)
{
    EditorWindow w;
    w.editor->setText(QStringLiteral("hello"));
    w.placeCaret(3);
    w.editor->setText(QStringLiteral("hello"));
    EXPECT_EQ(w.caret(), 3);
}

TEST(Binding, AccentIsComparedAsAColour)
{
    EditorWindow w;
    w.editor->setText(QStringLiteral("# Head"));
    const qint64 styled = w.editor->highlighter()->linesStyled();
    // The same colour in lower-case hex must not cost a restyle, which a plain comparison of
    // strings would cause.
    w.editor->setAccentColorHex(hexString(w.editor->accentColor()).toLower());
    EXPECT_EQ(w.editor->highlighter()->linesStyled(), styled);
    w.editor->setAccentColorHex(QStringLiteral("#FF0000"));
    EXPECT_GT(w.editor->highlighter()->linesStyled(), styled);
    EXPECT_EQ(w.editor->accentColor().rgb(), QColor(255, 0, 0).rgb());
    // Two hex digits are not a colour QColor can parse, so the red set before has to stay.
    w.editor->setAccentColorHex(QStringLiteral("#12"));
    EXPECT_EQ(w.editor->accentColor().rgb(), QColor(255, 0, 0).rgb());
}

// The accent is read straight after setValue, with no events processed, so the new setting has to
// be visible at once.
TEST(Binding, AccentFollowsTheSetting)
{
    EditorWindow w;
    w.editor->setText(QStringLiteral("# Head"));
    Preferences::shared().setValue(prefkeys::noteEditorAccentColor, QStringLiteral("#3366cc"));
    EXPECT_EQ(w.editor->accentColor().rgb(), QColor(0x33, 0x66, 0xcc).rgb());
    // The preferences object is shared by the tests in this process, so the key is taken out again
    // for those that run later.
    Preferences::shared().remove(prefkeys::noteEditorAccentColor);
}

TEST(Binding, ChangingOnlyLetterSpacingRestyles)
{
    EditorWindow w;
    w.editor->setText(QStringLiteral("text"));
    const qint64 styled = w.editor->highlighter()->linesStyled();
    // Starts from the current metrics and changes one field, so a comparison of metrics that
    // leaves out letterSpacing would miss the change and skip the restyle.
    MarkdownTextView::Metrics metrics = w.editor->metrics();
    metrics.letterSpacing = 2;
    w.editor->setMetrics(metrics);
    EXPECT_GT(w.editor->highlighter()->linesStyled(), styled);
    // Text typed next takes the current character format, which therefore needs the new spacing
    // too.
    EXPECT_EQ(w.view()->currentCharFormat().fontLetterSpacing(), 2);
}

// A row of the formatting table. Selections are document positions with the end excluded, and
// equal start and end mean a bare caret.
struct FormatCase
{
    const char *name;
    Qt::Key key;
    QString text;
    int selStart, selEnd;
    QString clipboard;
    QString expected;
    int expectedSelStart, expectedSelEnd;
};

class Formatting : public testing::TestWithParam<FormatCase>
{
};

TEST_P(Formatting, CtrlKeysWrapAndLink)
{
    const FormatCase &c = GetParam();
    EditorWindow w;
    w.editor->setText(c.text);
    // Set in each row, even to an empty string, so that a link row does not see what an earlier
    // row or test left on the clipboard.
    QGuiApplication::clipboard()->setText(c.clipboard);
    w.select(c.selStart, c.selEnd);
    w.key(c.key, Qt::ControlModifier);
    EXPECT_EQ(w.editor->text(), c.expected);
    const QTextCursor cursor = w.view()->textCursor();
    EXPECT_EQ(cursor.selectionStart(), c.expectedSelStart);
    EXPECT_EQ(cursor.selectionEnd(), c.expectedSelEnd);
}

// Bold moves the selection along with the word: 2 to 6 becomes 4 to 8 behind the two new stars.
// With an address on the clipboard the link is complete and the caret goes behind it, at 4 + 6 +
// 15 = 25. Otherwise "url" is put in and selected, 11 to 14, ready to be typed over. An empty
// selection gets the placeholder even when the clipboard holds an address.
INSTANTIATE_TEST_SUITE_P(
    Table, Formatting,
    testing::Values(FormatCase{"boldEmpty", Qt::Key_B, "", 0, 0, "", "****", 2, 2},
                    FormatCase{"boldWord", Qt::Key_B, "a word b", 2, 6, "", "a **word** b", 4, 8},
                    FormatCase{"italicWord", Qt::Key_I, "word", 0, 4, "", "*word*", 1, 5},
                    FormatCase{"linkWithAddress", Qt::Key_K, "see docs", 4, 8, "https://x.org", "see [docs](https://x.org)",
                               25, 25},
                    FormatCase{"linkOtherClipboard", Qt::Key_K, "see docs", 4, 8, "plain", "see [docs](url)", 11, 14},
                    FormatCase{"linkEmpty", Qt::Key_K, "", 0, 0, "https://x.org", "[](url)", 3, 6}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Editor, CtrlKeysWinOverWindowShortcuts)
{
    EditorWindow w;
    int fired = 0;
    // Qt first offers a key to the focused widget as a ShortcutOverride event. This window
    // shortcut stays silent if the editor accepts that event, and would take Ctrl+B away from it
    // otherwise.
    auto *shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_B), w.window.get());
    QObject::connect(shortcut, &QShortcut::activated, [&fired] { ++fired; });
    w.key(Qt::Key_B, Qt::ControlModifier);
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(w.editor->text(), QStringLiteral("****"));
    w.key(Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(w.editor->isFindBarVisible());
    w.editor->setText(QStringLiteral("one two one"));
    EXPECT_TRUE(w.editor->findNext(QStringLiteral("one")));
    // The first search selects 0 to 3; the second has to go on from there and reach the match at 8
    // instead of finding the same one again.
    EXPECT_TRUE(w.editor->findNext(QStringLiteral("one")));
    EXPECT_EQ(w.view()->textCursor().selectionStart(), 8);
    EXPECT_FALSE(w.editor->findNext(QStringLiteral("three")));
}

// Gives a point in viewport coordinates two pixels right of the caret line at a position, so a
// click there lands on the character that follows. Send such clicks to the viewport, not to the
// view.
QPoint pointOf(MarkdownSourceEditor *view, int position)
{
    QTextCursor c(view->document());
    c.setPosition(position);
    return view->cursorRect(c).center() + QPoint(2, 0);
}

TEST(Editor, ClickOnReferenceReportsItAndKeepsTheCaret)
{
    EditorWindow w;
    QSignalSpy clicks(w.editor, &MarkdownTextView::referenceClicked);
    w.editor->setText(QStringLiteral("word and ]] then\nsee [[Page 5]] here"));
    w.placeCaret(2);
    // An index into the text equals a document position here because the line break is a single
    // character. "Page" starts at 23, so the click goes to 24, within the brackets.
    const int inside = int(w.editor->text().indexOf(QStringLiteral("Page"))) + 1;
    QTest::mouseClick(w.view()->viewport(), Qt::LeftButton, {}, pointOf(w.view(), inside));
    ASSERT_EQ(clicks.count(), 1);
    EXPECT_EQ(clicks.at(0).at(0).toString(), QStringLiteral("Page 5"));
    EXPECT_EQ(w.caret(), 2);
    // A plain word before a later "]]" on its line is no reference.
    QTest::mouseClick(w.view()->viewport(), Qt::LeftButton, {}, pointOf(w.view(), 1));
    EXPECT_EQ(clicks.count(), 1);
    // A click on a plain word still moves the caret, so the reference handling must not swallow
    // clicks in general.
    EXPECT_NE(w.caret(), 2);
}

// Encodes a small red image in memory. Two calls give equal bytes, which the paste test relies on
// when it compares what the handler received.
QByteArray pngBytes()
{
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

TEST(Paste, CopiedImageBecomesAnImageLink)
{
    EditorWindow w;
    QByteArray received;
    QString extension;
    // The return type is spelled out because the body returns a QString, while the handler has to
    // give an optional whose empty state means that the image was declined.
    w.editor->setImagePasteHandler([&](const QByteArray &data, const QString &ext) -> std::optional<QString> {
        received = data;
        extension = ext;
        return QStringLiteral("images/a.png");
    });
    // The clipboard takes ownership of the mime data, so it is not deleted here and the second
    // paste needs an object of its own.
    auto *mime = new QMimeData;
    mime->setData(QStringLiteral("image/png"), pngBytes());
    QGuiApplication::clipboard()->setMimeData(mime);
    w.view()->paste();
    EXPECT_EQ(w.editor->text(), QStringLiteral("![paste](images/a.png)"));
    EXPECT_EQ(received, pngBytes());
    EXPECT_EQ(extension, "png");

    // A handler that declines: nothing at all is pasted.
    w.editor->setImagePasteHandler([](const QByteArray &, const QString &) { return std::optional<QString>(); });
    auto *again = new QMimeData;
    again->setImageData(QImage(2, 2, QImage::Format_RGB32));
    // With text beside the image, a declined image could fall back to pasting the text; the
    // unchanged document below shows that it does not.
    again->setText(QStringLiteral("also text"));
    QGuiApplication::clipboard()->setMimeData(again);
    w.view()->paste();
    EXPECT_EQ(w.editor->text(), QStringLiteral("![paste](images/a.png)"));
}

TEST(Paste, ImageFilesByExtensionAndOnlyLocalOnes)
{
    EditorWindow w;
    QTemporaryDir dir;
    // The upper-case ending and the space are deliberate: the alt text is the name without its
    // extension, "Holiday photo", and the handler gets "jpg" in lower case.
    const QString file = dir.filePath(QStringLiteral("Holiday photo.JPG"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // The content is no image, so the paste has to go by the extension and pass the file's bytes
    // on without decoding them.
    out.write("not really a jpeg");
    out.close();
    QString extension;
    QByteArray bytes;
    w.editor->setImagePasteHandler([&](const QByteArray &data, const QString &ext) -> std::optional<QString> {
        bytes = data;
        extension = ext;
        return QStringLiteral("images/b.jpg");
    });
    auto *mime = new QMimeData;
    mime->setUrls({QUrl::fromLocalFile(file)});
    QGuiApplication::clipboard()->setMimeData(mime);
    w.view()->paste();
    EXPECT_EQ(w.editor->text(), QStringLiteral("![Holiday photo](images/b.jpg)"));
    EXPECT_EQ(extension, "jpg");
    EXPECT_EQ(bytes, QByteArray("not really a jpeg"));

    // A remote address is never fetched: it pastes as text.
    w.editor->setText(QString());
    // Emptied so that bytes from the first paste cannot be taken for a second call of the handler.
    bytes.clear();
    auto *remote = new QMimeData;
    remote->setUrls({QUrl(QStringLiteral("https://example.org/cat.png"))});
    QGuiApplication::clipboard()->setMimeData(remote);
    w.view()->paste();
    EXPECT_TRUE(bytes.isEmpty());
    EXPECT_EQ(w.editor->text(), QStringLiteral("https://example.org/cat.png"));
}

// Both widths leave the same text column: 760 - 2 * 20 = 720 and 1000 - 2 * 140 = 720. Extra width
// goes into the two insets.
TEST(Editor, TextColumnInsets)
{
    EditorWindow narrow(760, 300);
    EXPECT_EQ(narrow.view()->horizontalInset(), 20);
    EditorWindow wide(1000, 300);
    EXPECT_EQ(wide.view()->horizontalInset(), 140);
    EXPECT_EQ(wide.view()->cursorWidth(), 2);
}

TEST(Editor, ContextMenuIsTrimmedAndHasSymbols)
{
    EditorWindow w;
    w.editor->setText(QStringLiteral("some text"));
    w.select(0, 4);
    // The caller owns the menu it gets, hence the unique_ptr.
    std::unique_ptr<QMenu> menu(w.view()->createEditorContextMenu(QPoint(5, 5)));
    QHash<QString, QString> symbols;
    for (QAction *action : menu->actions())
        if (!action->isSeparator())
            symbols.insert(menuTitleWithoutMnemonic(action->text()), action->property("veskSymbol").toString());
    EXPECT_EQ(symbols.value("Cut"), "scissors");
    EXPECT_EQ(symbols.value("Copy"), "doc.on.doc");
    EXPECT_EQ(symbols.value("Paste"), "clipboard");
    EXPECT_EQ(symbols.value("Select All"), "selection.pin.in.out");
    // A lookup of a missing key also gives an empty string, so the next check means something only
    // once the entry is known to exist.
    EXPECT_TRUE(symbols.contains("Undo"));
    EXPECT_EQ(symbols.value("Undo"), "");
}

// Loads three lines and gives the place of the middle one. "Intro line" takes positions 0 to 9 and
// the line break 10, so the passage starts at 11 and, being 19 long, ends before 30.
class Diff : public testing::Test
{
protected:
    void SetUp() override
    {
        w.editor->setText(original);
        // Created after setText, so the counts in the tests start with the diff calls.
        spy = std::make_unique<QSignalSpy>(w.editor, &MarkdownTextView::textEdited);
    }
    const QString original = QStringLiteral("Intro line\nthe quick brown fox\nend");
    const int start = 11;
    const int length = 19; // "the quick brown fox"
    EditorWindow w;
    std::unique_ptr<QSignalSpy> spy;
};

// A rewrite equal to the passage must not open a diff, which would lock the editor with nothing to
// accept or reject.
TEST_F(Diff, EqualTextShowsNothing)
{
    w.view()->showDiff(start, length, QStringLiteral("the quick brown fox"));
    EXPECT_FALSE(w.view()->diffState());
    EXPECT_EQ(w.editor->text(), original);
}

TEST_F(Diff, ShownDiffNeverLeavesTheEditor)
{
    w.view()->showDiff(start, length, QStringLiteral("the slow brown fox"));
    ASSERT_TRUE(w.view()->diffState());
    EXPECT_EQ(w.view()->diffState()->resolvedText, QStringLiteral("the slow brown fox"));
    // While a diff is shown the document holds the old and the new word side by side, so
    // toPlainText() is not the note's text. Code that needs the note has to ask the editor's
    // text().
    EXPECT_EQ(w.view()->toPlainText(), QStringLiteral("Intro line\nthe quickslow brown fox\nend"));
    // The range is a start and a length in the merged text: the 19 old characters plus the 4 of
    // "slow" make 23.
    EXPECT_EQ(w.editor->highlighter()->activeDiffRange(), std::make_optional(std::make_pair(start, 23)));
    EXPECT_EQ(w.editor->text(), original);
    EXPECT_EQ(spy->count(), 0);
    // Typing is refused and nothing is copied out.
    w.type(QStringLiteral("zz"));
    EXPECT_EQ(w.editor->text(), original);
    // Covers "the quicks", part old and part new text, which must not reach the clipboard.
    w.select(start, start + 10);
    // A known value, so that a copy which puts anything else there shows up.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    w.key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    std::unique_ptr<QMenu> menu(w.view()->createEditorContextMenu(QPoint(5, 5)));
    for (QAction *action : menu->actions())
        if (menuTitleWithoutMnemonic(action->text()) == u"Copy")
            EXPECT_FALSE(action->isEnabled());
    EXPECT_EQ(spy->count(), 0);
}

TEST_F(Diff, AcceptHandsTheRewriteOnceAndUndoGivesTheOldPassage)
{
    w.view()->showDiff(start, length, QStringLiteral("the slow brown fox"));
    w.view()->acceptDiff();
    const QString accepted = QStringLiteral("Intro line\nthe slow brown fox\nend");
    EXPECT_EQ(w.editor->text(), accepted);
    // Accepting reports the whole new text in a single signal; a second one would hand the same
    // edit over twice.
    ASSERT_EQ(spy->count(), 1);
    EXPECT_EQ(spy->at(0).at(0).toString(), accepted);
    EXPECT_FALSE(w.view()->diffState());
    EXPECT_FALSE(w.editor->highlighter()->activeDiffRange());
    // One undo has to go from the accepted text straight to the old passage, without stopping at
    // the merged text in between.
    w.view()->undo();
    EXPECT_EQ(w.view()->toPlainText(), original);
    w.view()->redo();
    EXPECT_EQ(w.view()->toPlainText(), accepted);
    // Typing works again.
    w.placeCaret(0);
    w.type(QStringLiteral("A"));
    EXPECT_EQ(w.editor->text(), QStringLiteral("A") + accepted);
}

TEST_F(Diff, RejectRestoresTheOldPassageAndLeavesNothingToRedo)
{
    w.placeCaret(0);
    // Leaves one undo step from before the diff, which the end of the test uses, and moves the
    // passage on by one; hence start + 1 below.
    w.type(QStringLiteral("X"));
    spy->clear();
    // The rewrite contains a line break, so the diff adds a line that rejecting has to take out
    // again.
    w.view()->showDiff(start + 1, length, QStringLiteral("a multi\nline answer"));
    ASSERT_TRUE(w.view()->diffState());
    w.view()->rejectDiff();
    EXPECT_EQ(w.editor->text(), QStringLiteral("X") + original);
    EXPECT_EQ(spy->count(), 0);
    EXPECT_FALSE(w.view()->document()->isRedoAvailable());
    // The first undo must take back the typed X. If showing or rejecting the diff had left a step
    // of its own, the X would still be there.
    w.view()->undo();
    EXPECT_EQ(w.view()->toPlainText(), original);
}

TEST_F(Diff, OutsideTextReplacesAShownDiff)
{
    w.view()->showDiff(start, length, QStringLiteral("other"));
    w.editor->setText(QStringLiteral("fresh"));
    EXPECT_FALSE(w.view()->diffState());
    EXPECT_EQ(w.editor->text(), QStringLiteral("fresh"));
    w.type(QStringLiteral("!"));
    // The one signal is for the typed "!". Neither the outside text nor the dropped diff is
    // reported, and typing is no longer refused.
    EXPECT_EQ(spy->count(), 1);
}

} // namespace
