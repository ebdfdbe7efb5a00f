// What the composer holds and shows: the host's bindings and reset token,
// its height, the placeholder and input-method compositions, pasting
// images, files and text, the context menu, and the chat panel's
// controller over a real chat view model.

#include "ComposerTestSupport.h"

#include "ui/controls/MenuItemFilter.h"
#include "chat/ChatViewModel.h"
#include "chat/views/ChatComposerController.h"
#include "support/TempHome.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QImage>
#include <QInputMethodEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPalette>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QUrl>

#include <cmath>

namespace vesk::composer_content_test {

using namespace composer_test;

// The explicit length fixes the array at eight bytes, and the \x89 escape ends at P because P is
// no hex digit. It serves both ways: hugePNG() starts with it, and the paste tests look for it at
// the front of what the image action received.
const QByteArray kPNGSignature("\x89PNG\r\n\x1a\n", 8);

// A PNG whose header claims 20,000 x 20,000 RGBA pixels (1.6 GB), with a
// token image stream: readers must refuse it before decoding.
QByteArray hugePNG()
{
    // Writes the highest byte first, the order PNG uses for its numbers: 20000 is 0x00004E20, so
    // the bytes are 00 00 4E 20.
    const auto be32 = [](quint32 v) {
        QByteArray b(4, '\0');
        b[0] = char(v >> 24);
        b[1] = char(v >> 16);
        b[2] = char(v >> 8);
        b[3] = char(v);
        return b;
    };
    // Bit-by-bit CRC-32 without a table. The mask 0u - (crc & 1u) is all ones when the low bit is
    // set and zero otherwise, so the polynomial is mixed in only for a set bit and no branch is
    // needed.
    const auto crc32 = [](const QByteArray &data) {
        quint32 crc = 0xFFFFFFFFu;
        for (const char c : data) {
            // The cast keeps a byte of 0x80 or more from being sign-extended where char is signed,
            // which would flip the upper 24 bits of the sum as well.
            crc ^= quint8(c);
            for (int k = 0; k < 8; ++k)
                crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
        return crc ^ 0xFFFFFFFFu;
    };
    // The length counts the data alone, while the checksum covers type and data together. Both
    // must be right, or a reader could turn the file away as damaged and never get as far as
    // judging its size.
    const auto chunk = [&](const QByteArray &type, const QByteArray &data) {
        return be32(quint32(data.size())) + type + data + be32(crc32(type + data));
    };
    // Width and height take 8 bytes and the five single bytes below bring the header to the 13
    // that IHDR must have: 8 bits per channel, colour type 6 for RGBA, then zero for compression,
    // filter and interlace.
    QByteArray header = be32(20000) + be32(20000);
    header.append(char(8)).append(char(6)).append(char(0)).append(char(0)).append(char(0));
    // qCompress() puts a four-byte length ahead of the zlib stream, and PNG wants the bare stream,
    // so mid(4) cuts it off. The 64 zero bytes inside are far fewer than the claimed picture would
    // need.
    return kPNGSignature + chunk("IHDR", header) + chunk("IDAT", qCompress(QByteArray(64, '\0')).mid(4))
           + chunk("IEND", QByteArray());
}

// The clipboard takes ownership of the data, so the tests allocate it with new and must neither
// delete it nor use it after this call.
void setClipboard(QMimeData *data)
{
    QGuiApplication::clipboard()->setMimeData(data);
}

// --- Bindings and reset ---------------------------------------------------------------

TEST_F(ComposerFixture, ResetTokenClearsChipsWithoutCallbacks)
{
    composer->setResetToken(5); // the first value is only remembered
    // Chips only, so the bound text is "" throughout; enough to wrap.
    for (int i = 0; i < 40; ++i)
        composer->insertToken(libraryChip(QStringLiteral("K%1").arg(i), QStringLiteral("Paper %1").arg(i)),
                              characterCount(), 0);
    ASSERT_TRUE(waitUntil([&] { return composer->contentHeight() == 180; }));
    ASSERT_EQ(composer->boundText(), QString());
    // Both counts are taken after the chips are in, so the comparison at the end sees only what
    // the resets themselves reported.
    const qsizetype calls = tokenCalls.size();
    const qsizetype writes = boundWrites.size();

    // Handing over the same token again is no change and leaves all 40 chips; only a different
    // value, 6 after 5, clears the composer.
    composer->setResetToken(5);
    EXPECT_EQ(composer->tokenItems().size(), 40);
    composer->setResetToken(6);
    EXPECT_EQ(characterCount(), 0);
    EXPECT_TRUE(composer->tokenItems().isEmpty());
    EXPECT_TRUE(composer->placeholderLabel()->isVisible());
    EXPECT_TRUE(waitUntil([&] { return composer->contentHeight() == 40; }));
    EXPECT_EQ(composer->height(), 40);
    EXPECT_EQ(tokenCalls.size(), calls);
    EXPECT_EQ(boundWrites.size(), writes);
}

TEST_F(ComposerFixture, ResetThenTheBoundTextHolds)
{
    // This first token only sets the starting value. Without it the 2 below would be the first one
    // seen and would reset nothing.
    composer->setResetToken(1);
    type(QStringLiteral("/dra"));
    ASSERT_NE(panel(), nullptr);
    composer->setResetToken(2);
    // The popup is gone; the host still binds "/dra", so that shows again.
    EXPECT_EQ(panel(), nullptr);
    EXPECT_FALSE(composer->triggerLocation().has_value());
    EXPECT_EQ(composer->plainText(), QStringLiteral("/dra"));
    // A reset alone does not empty bound text; the host has to clear its own value as well.
    composer->setBoundText(QString());
    EXPECT_EQ(characterCount(), 0);
}

TEST_F(ComposerFixture, HostTextReplacesEverythingUnlessItAlreadyMatches)
{
    composer->insertToken(libraryChip(QStringLiteral("K"), QStringLiteral("Paper")), 0, 0);
    type(QStringLiteral("   "));
    // Taken after the chip and the blanks are in, so the check below shows that text set by the
    // host removes chips without reporting it through the token callback.
    const qsizetype calls = tokenCalls.size();
    // Chips and blanks only: the plain text is already "".
    composer->setBoundText(QString());
    EXPECT_EQ(composer->tokenItems().size(), 1);
    // The unchanged count shows that the blanks stayed too. Setting text equal to the current
    // plain text is a no-op and not a rewrite, so it does not cost the user the chips.
    EXPECT_EQ(characterCount(), 5);

    composer->setBoundText(QStringLiteral("from the host\nsecond line"));
    EXPECT_TRUE(composer->tokenItems().isEmpty());
    EXPECT_EQ(composer->plainText(), QStringLiteral("from the host\nsecond line"));
    EXPECT_EQ(tokenCalls.size(), calls);
    EXPECT_FALSE(composer->placeholderLabel()->isVisible());

    // The same call that did nothing above now clears everything, because the plain text is no
    // longer empty.
    composer->setBoundText(QString());
    EXPECT_EQ(characterCount(), 0);
    EXPECT_TRUE(composer->placeholderLabel()->isVisible());
}

// --- Height ------------------------------------------------------------------------------

TEST_F(ComposerFixture, HeightGrowsFrom40To180)
{
    type(QStringLiteral("one line"));
    // One line is expected to stay at the minimum of 40, so waiting for that value could succeed
    // before any update had run. Settling first lets a wrong change show up.
    settle();
    EXPECT_EQ(composer->contentHeight(), 40);
    EXPECT_EQ(composer->height(), 40);

    composer->setBoundText(QStringLiteral("a\nb\nc"));
    ASSERT_TRUE(waitUntil([&] { return composer->contentHeight() > 40; }));
    const qreal used = composer->document()->documentLayout()->documentSize().height();
    // Between the limits the height is the laid-out document plus 2, rounded up to a whole pixel:
    // a document 56.5 high would give 59.
    EXPECT_EQ(composer->contentHeight(), std::ceil(used + 2));

    QStringList lines;
    for (int i = 0; i < 40; ++i)
        lines.append(QStringLiteral("line %1").arg(i));
    composer->setBoundText(lines.join(u'\n'));
    ASSERT_TRUE(waitUntil([&] { return composer->contentHeight() == 180; }));
    EXPECT_EQ(composer->height(), 180);
    // Taller text scrolls inside, with no scroll bar shown.
    EXPECT_GT(composer->verticalScrollBar()->maximum(), 0);
    EXPECT_FALSE(composer->verticalScrollBar()->isVisible());
}

TEST_F(ComposerFixture, ChipsRaiseTheLineOnlyAsFarAsTheyNeed)
{
    composer->insertToken(skillChip(QStringLiteral("s"), QStringLiteral("Summarize")), 0, 0);
    settle();
    EXPECT_EQ(composer->contentHeight(), 40);
    const QTextLine line = composer->document()->begin().layout()->lineAt(0);
    // The chip stands on the baseline: its height less the 5 below.
    const qreal chipHeight = ChatTokenObject::cellSize(composer->tokenItems().first()).height();
    // If the chip were 20 high, the line would need an ascent of at least 15. The check above
    // holds the other side: making that room must not push a single line past the minimum height.
    EXPECT_GE(line.ascent(), chipHeight - 5);
}

// --- Placeholder and compositions ----------------------------------------------------------

TEST_F(ComposerFixture, PlaceholderSitsAtTheFirstCharacterAndHidesWhileComposing)
{
    QLabel *label = composer->placeholderLabel();
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->isVisible());
    EXPECT_EQ(label->text(), QStringLiteral("Ask anything"));
    // The label is a child of the viewport, so its position and cursorRect() share one coordinate
    // system. The equal top of 4 is what puts the placeholder level with the first typed
    // character.
    EXPECT_EQ(label->pos(), QPoint(0, 4));
    EXPECT_EQ(label->parentWidget(), composer->viewport());
    EXPECT_EQ(composer->cursorRect().top(), 4);

    // Only preedit text is set and nothing is committed, so the document is still empty here. The
    // placeholder therefore has to look at the composition as well as the character count.
    QInputMethodEvent preedit(QStringLiteral("\u304B\u306A"), {});
    QCoreApplication::sendEvent(composer, &preedit);
    EXPECT_TRUE(composer->hasMarkedText());
    EXPECT_FALSE(label->isVisible());

    // An empty preedit with no commit string ends the composition and leaves no text behind, so
    // the placeholder comes back.
    QInputMethodEvent cancel(QString(), {});
    QCoreApplication::sendEvent(composer, &cancel);
    EXPECT_FALSE(composer->hasMarkedText());
    EXPECT_TRUE(label->isVisible());
}

TEST_F(ComposerFixture, ReturnCommitsACompositionAndSendsNothing)
{
    type(QStringLiteral("say "));
    QInputMethodEvent preedit(QStringLiteral("\u304B\u306A"), {});
    QCoreApplication::sendEvent(composer, &preedit);
    // The characters being composed are not part of the bound text yet, and the trailing space of
    // "say " is trimmed from it. The space is still in the document and shows again once text
    // follows it.
    EXPECT_EQ(composer->boundText(), QStringLiteral("say"));
    // During a composition Return belongs to the input method: it commits the text and must not
    // send. Only the second Return, with nothing left to commit, reaches the send action.
    key(Qt::Key_Return);
    EXPECT_EQ(sends, 0);
    EXPECT_FALSE(composer->hasMarkedText());
    EXPECT_EQ(composer->boundText(), QStringLiteral("say \u304B\u306A"));
    key(Qt::Key_Return);
    EXPECT_EQ(sends, 1);
}

// --- Paste --------------------------------------------------------------------------------------

TEST_F(ComposerFixture, PastingAnImageGivesPNGAndInsertsNothing)
{
    QImage image(8, 6, QImage::Format_ARGB32);
    image.fill(Qt::red);
    auto *data = new QMimeData;
    data->setImageData(image);
    // The clipboard offers text beside the image, so the empty composer below proves that the
    // image wins and that its text is not inserted as well.
    data->setText(QStringLiteral("not this"));
    setClipboard(data);
    composer->paste();
    ASSERT_EQ(pasted.size(), 1);
    EXPECT_TRUE(pasted.first().startsWith(kPNGSignature));
    // Decoding the bytes again shows that they hold the whole picture and not just a valid
    // signature.
    EXPECT_EQ(QImage::fromData(pasted.first()).size(), QSize(8, 6));
    EXPECT_EQ(characterCount(), 0);

    // Without an image action the same paste is text.
    composer->setOnPasteImage({});
    // The clipboard still holds the same image and text, so the only difference from the first
    // paste is the missing action.
    composer->paste();
    EXPECT_EQ(pasted.size(), 1);
    EXPECT_EQ(composer->boundText(), QStringLiteral("not this"));
}

// One clipboard content with its expected result. An image case expects one call of the image
// action and an empty text; the other cases expect no call and the given text.
struct PasteCase
{
    // Becomes the last part of the test's name, so it must be unique within the list and made of
    // letters, digits or underscores.
    const char *name;
    // Runs inside the test, since it may write files into the folder it is given. The returned
    // data goes to the clipboard, which then owns it.
    std::function<QMimeData *(const QString &folder)> make;
    bool image;
    QString text; // what plain pasting inserts otherwise
};

// ComposerFixture is already a test class, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in a second test base.
class ComposerPaste : public ComposerFixture, public ::testing::WithParamInterface<PasteCase>
{
};

TEST_P(ComposerPaste, ImagesAsPNGAndEverythingElseAsPlainText)
{
    // Has to outlive the paste: a copied file is only a URL on the clipboard, and its content is
    // read when the paste happens. The folder and its files go when the test ends.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    setClipboard(GetParam().make(folder.path()));
    // Uses the real shortcut, unlike the tests that call paste(), so the composer's key handling
    // is covered too.
    QTest::keyClick(composer, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(pasted.size(), GetParam().image ? 1 : 0);
    if (GetParam().image)
        EXPECT_TRUE(pasted.first().startsWith(kPNGSignature));
    EXPECT_EQ(composer->boundText(), GetParam().text);
    EXPECT_TRUE(composer->tokenItems().isEmpty());
}

// Mimics a file copied in a file manager: a URL and, if given, text beside it. That text is what a
// paste falls back to when the file does not yield an image.
QMimeData *fileURL(const QString &path, const QString &text = {})
{
    auto *data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(path)});
    if (!text.isEmpty())
        data->setText(text);
    return data;
}

INSTANTIATE_TEST_SUITE_P(
    Paste, ComposerPaste,
    ::testing::Values(
        PasteCase{"TiffFileNamedInCapitals",
                  [](const QString &folder) {
                      // The capitals check that the extension is matched without regard to case.
                      // The path is also offered as text, so an empty composer afterwards shows
                      // that it was not pasted along with the image.
                      const QString path = folder + QStringLiteral("/SHOT.TIFF");
                      QImage image(5, 5, QImage::Format_RGB32);
                      image.fill(Qt::blue);
                      image.save(path, "TIFF");
                      return fileURL(path, path);
                  },
                  true, QString()},
        PasteCase{"PngBytes",
                  [](const QString &) {
                      QImage image(3, 3, QImage::Format_RGB32);
                      image.fill(Qt::green);
                      auto *data = new QMimeData;
                      // Encoded bytes under their MIME type, as opposed to the QImage handed over
                      // by the test above.
                      data->setData(QStringLiteral("image/png"), *style::pngData(image));
                      return data;
                  },
                  true, QString()},
        PasteCase{"OtherFile",
                  [](const QString &folder) {
                      const QString path = folder + QStringLiteral("/notes.txt");
                      QFile file(path);
                      file.open(QIODevice::WriteOnly);
                      // The write may sit in a buffer until QFile's destructor closes the file at
                      // the end of this lambda, which is before the paste reads it.
                      file.write("plain notes");
                      return fileURL(path, QStringLiteral("notes.txt"));
                  },
                  false, QStringLiteral("notes.txt")},
        PasteCase{"MissingImageFile",
                  [](const QString &folder) { return fileURL(folder + QStringLiteral("/gone.png"), QStringLiteral("gone")); },
                  false, QStringLiteral("gone")},
        PasteCase{"ImageNameOverText",
                  [](const QString &folder) {
                      // The name promises a PNG but the content cannot be decoded, so the
                      // extension alone must not count as an image.
                      const QString path = folder + QStringLiteral("/fake.png");
                      QFile file(path);
                      file.open(QIODevice::WriteOnly);
                      file.write("this is no image");
                      return fileURL(path, QStringLiteral("fake"));
                  },
                  false, QStringLiteral("fake")},
        PasteCase{"ImageTooLargeToHold",
                  [](const QString &) {
                      auto *data = new QMimeData;
                      data->setData(QStringLiteral("image/png"), hugePNG());
                      data->setText(QStringLiteral("fallback"));
                      return data;
                  },
                  false, QStringLiteral("fallback")},
        PasteCase{"RichHtmlAsPlainText",
                  [](const QString &) {
                      auto *data = new QMimeData;
                      data->setHtml(QStringLiteral("<b>bold</b> <img src=\"x.png\">"));
                      data->setText(QStringLiteral("bold"));
                      return data;
                  },
                  false, QStringLiteral("bold")},
        PasteCase{"ObjectCharactersDropped",
                  [](const QString &) {
                      auto *data = new QMimeData;
                      // U+FFFC is the character a QTextDocument uses to stand for an embedded
                      // object such as a chip. Pasted text must not bring one in, so "a", U+FFFC,
                      // "b" arrives as "ab". The escape takes exactly four hex digits, so the b
                      // after it is a letter of its own.
                      data->setText(QStringLiteral("a\uFFFCb"));
                      return data;
                  },
                  false, QStringLiteral("ab")}),
    [](const ::testing::TestParamInfo<PasteCase> &info) { return std::string(info.param.name); });

TEST_F(ComposerFixture, PastedHtmlKeepsNoFormatting)
{
    auto *data = new QMimeData;
    data->setHtml(QStringLiteral("<b>bold</b>"));
    data->setText(QStringLiteral("bold"));
    setClipboard(data);
    composer->paste();
    QTextCursor cursor(composer->document());
    // charFormat() describes the character before the cursor, so position 2 looks at the "o"
    // inside the word.
    cursor.setPosition(2);
    EXPECT_EQ(cursor.charFormat().fontWeight(), QFont::Normal);
    EXPECT_NE(cursor.charFormat().fontWeight(), QFont::Bold);
}

TEST_F(ComposerFixture, TenMegabytesOfTextPasteAsText)
{
    QString text;
    text.reserve(10 * 1024 * 1024);
    // Each line is 100 characters with its break, so the loop stops after 104,858 lines at
    // 10,485,800 characters, just past the 10,485,760 asked for.
    const QString line = QString(99, u'x') + u'\n';
    while (text.size() < 10 * 1024 * 1024)
        text += line;
    auto *data = new QMimeData;
    data->setText(text);
    setClipboard(data);
    composer->paste();
    // trimmed() drops the final break and leaves 10,485,799 characters; adding one gives the full
    // length. Trailing spaces are cut from the bound text, but a trailing line break is not.
    EXPECT_EQ(composer->boundText().size(), text.trimmed().size() + 1); // the last line break stays
    EXPECT_TRUE(waitUntil([&] { return composer->contentHeight() == 180; }, 10000));
}

// --- Context menu ----------------------------------------------------------------------------

TEST_F(ComposerFixture, ContextMenuHasSymbolsByTitle)
{
    type(QStringLiteral("text"));
    composer->selectAll();
    // The caller owns the menu, hence the unique_ptr.
    std::unique_ptr<QMenu> menu(composer->makeContextMenu());
    QStringList titles;
    for (QAction *action : menu->actions()) {
        // Action texts may carry an & that marks the shortcut letter. It has to go before the
        // title can be looked up or compared.
        const QString title = menuTitleWithoutMnemonic(action->text());
        titles.append(title);
        const bool wantsSymbol = ChatInputTextView::contextMenuSymbol(title).has_value();
        // Checked in both directions: a title with a symbol must have an icon, and a title without
        // one must not.
        EXPECT_EQ(!action->icon().isNull(), wantsSymbol) << title.toStdString();
    }
    for (const char *title : {"Cut", "Copy", "Paste", "Select All"})
        EXPECT_TRUE(titles.contains(QString::fromUtf8(title))) << title;
    for (const QString &excluded : ChatInputTextView::excludedMenuTitles())
        EXPECT_FALSE(titles.contains(excluded));
    // This title carries the selected word, so it cannot be matched as one fixed string. The
    // lower-case "cut" below finds nothing.
    EXPECT_EQ(ChatInputTextView::contextMenuSymbol(QStringLiteral("Look Up \u201Cword\u201D")), QStringLiteral("magnifyingglass"));
    EXPECT_EQ(ChatInputTextView::contextMenuSymbol(QStringLiteral("Translate")), QStringLiteral("translate"));
    EXPECT_FALSE(ChatInputTextView::contextMenuSymbol(QStringLiteral("cut")).has_value());
}

// --- The chat panel's controller -------------------------------------------------------------------

class ComposerController : public ComposerFixture
{
protected:
    void SetUp() override
    {
        // The base set-up goes first because the chat model is created with the window the base
        // fixture provides.
        ComposerFixture::SetUp();
        chat = ChatViewModel::initForLibrary(window.get());
    }

    // The focus reference is the link through which the controller finds the composer. Passing
    // false leaves it unset, which stands for a panel that has no composer.
    ChatComposerController *makeController(bool withComposer = true)
    {
        auto *controller = new ChatComposerController(chat, window.get());
        if (withComposer)
            composer->setFocusRef(controller->focusRef());
        return controller;
    }

    // As a member it is constructed before SetUp() runs, so the temporary home is in place by the
    // time the chat model is created.
    test::TempHome home;
    ChatViewModel *chat = nullptr;
};

TEST_F(ComposerController, PendingItemBecomesOneChipAtTheCaret)
{
    makeController();
    type(QStringLiteral("see this"));
    composer->moveCursor(QTextCursor::Start);
    const LibraryItem paper = libraryEntry(QStringLiteral("K1"), QStringLiteral("Paper"), QStringLiteral("Ada"));
    chat->setPendingLibraryRef(paper);
    // Setting the item is enough: the controller takes it during the call and clears it, with no
    // event loop in between.
    EXPECT_FALSE(chat->pendingLibraryRef().has_value());
    ASSERT_EQ(composer->tokenItems().size(), 1);
    EXPECT_EQ(composer->tokenItems().first().id, QStringLiteral("lib:K1"));
    // The caret was moved to the start, so the first fragment of the first block must be the chip.
    // Had it been appended, this would be the typed text.
    EXPECT_TRUE(ChatTokenObject::isChipFormat(QTextCursor(composer->document()).block().begin().fragment().charFormat()));
    EXPECT_EQ(composer->boundText(), QStringLiteral("see this"));

    // Handed again while its chip is there: still one, and cleared.
    chat->setPendingLibraryRef(paper);
    EXPECT_FALSE(chat->pendingLibraryRef().has_value());
    EXPECT_EQ(composer->tokenItems().size(), 1);

    // A different key gives a different id, so this one is not taken for a duplicate.
    chat->setPendingLibraryRef(libraryEntry(QStringLiteral("K2"), QStringLiteral("Other")));
    EXPECT_EQ(composer->tokenItems().size(), 2);
}

TEST_F(ComposerController, PendingItemSetBeforeThePanelExistedIsTaken)
{
    // No controller exists yet to notice the change, and creating one does not fetch the item
    // either. panelAppeared() is the step that picks up what was left waiting.
    chat->setPendingLibraryRef(libraryEntry(QStringLiteral("K1"), QStringLiteral("Paper")));
    ChatComposerController *controller = makeController();
    EXPECT_TRUE(composer->tokenItems().isEmpty());
    controller->panelAppeared();
    EXPECT_FALSE(chat->pendingLibraryRef().has_value());
    ASSERT_EQ(composer->tokenItems().size(), 1);
    // The first call cleared the pending item, so appearing again finds nothing to insert.
    controller->panelAppeared();
    EXPECT_EQ(composer->tokenItems().size(), 1);
}

TEST_F(ComposerController, WithoutAComposerTheItemIsDropped)
{
    makeController(false);
    chat->setPendingLibraryRef(libraryEntry(QStringLiteral("K1"), QStringLiteral("Paper")));
    // The item is cleared even though nobody could take it, so it cannot turn up later as an
    // unexpected chip.
    EXPECT_FALSE(chat->pendingLibraryRef().has_value());
    EXPECT_TRUE(composer->tokenItems().isEmpty());
}

TEST_F(ComposerController, AnInactiveTabClosesThePopup)
{
    ChatComposerController *controller = makeController();
    type(QStringLiteral("/"));
    ASSERT_NE(panel(), nullptr);
    // Becoming active must leave an open popup alone; only the change to inactive closes it.
    controller->setTabActive(true);
    EXPECT_NE(panel(), nullptr);
    controller->setTabActive(false);
    EXPECT_EQ(panel(), nullptr);
}

TEST_F(ComposerController, BoundComposerDrivesTheChat)
{
    ChatComposerController *controller = makeController();
    // From here on text, chips and pasted images flow from the composer into the chat, and a new
    // chat flows back to empty the composer.
    ChatComposerController::bindComposer(composer, chat);
    composer->setSlashItems(threeSkills());
    type(QStringLiteral("/sum"));
    // With the popup open, Return accepts the matching skill and turns "/sum" into a chip. The
    // typed command therefore does not show up in the chat's input text below.
    key(Qt::Key_Return);
    type(QStringLiteral("the paper  "));
    chat->setPendingLibraryRef(libraryEntry(QStringLiteral("K1"), QStringLiteral("Paper")));
    EXPECT_EQ(chat->inputText(), QStringLiteral("the paper"));
    ASSERT_EQ(chat->activeTokens().size(), 2);
    // The skill chip was put in first and stands ahead of the paper, which went in at the caret
    // after the typed text.
    EXPECT_EQ(chat->activeTokens().at(0).id, QStringLiteral("skill:summarize"));

    QImage image(2, 2, QImage::Format_RGB32);
    image.fill(Qt::black);
    auto *data = new QMimeData;
    data->setImageData(image);
    setClipboard(data);
    composer->paste();
    ASSERT_EQ(chat->pendingAttachments().size(), 1);
    EXPECT_EQ(chat->pendingAttachments().first().label, QStringLiteral("Pasted image"));

    chat->startNewChat();
    EXPECT_EQ(characterCount(), 0);
    EXPECT_TRUE(composer->tokenItems().isEmpty());
    EXPECT_TRUE(chat->activeTokens().isEmpty());
    EXPECT_TRUE(composer->placeholderLabel()->isVisible());
    (void)controller;
}

// --- The popup's shape -------------------------------------------------------------

// The panel's rounded shape is drawn once and kept: what the user sees
// must still follow the window colour (a switch to dark) and the panel's
// height as the list narrows.
TEST(CompletionPanelPaint, ShapeFollowsTheColourAndTheHeight)
{
    // The palette and the animation switch belong to the whole process, so both are put back at
    // the end for the tests that follow.
    const QPalette saved = QApplication::palette();
    setPopupAnimationsEnabled(false);
    // Starts from the saved palette on each call, so a second colour replaces the first and the
    // other roles stay as they were.
    const auto withWindow = [&](const QColor &colour) {
        QPalette palette = saved;
        palette.setColor(QPalette::Window, colour);
        QApplication::setPalette(palette);
    };
    withWindow(QColor(200, 0, 0));
    QWidget window;
    window.resize(800, 600);
    // The window's own background, told apart from the panel's.
    QPalette green = window.palette();
    green.setColor(QPalette::Window, QColor(0, 160, 0));
    window.setPalette(green);
    window.setAutoFillBackground(true);
    window.show();
    auto *panel = new ChatCompletionPanel(threeSkills(), {}, QPointF(100, 500), 400, &window);
    QCoreApplication::processEvents();
    // grab() renders the window and its children at the moment of the call, so each reading
    // reflects the current state. The coordinates are the window's, which suits the panel's
    // position as a direct child.
    const auto seen = [&](int x, int y) { return window.grab().toImage().pixelColor(x, y); };
    // Left of the rows, halfway down; and the very corner, outside the rounding.
    const auto inside = [&] { return seen(panel->x() + 5, panel->y() + panel->height() / 2); };
    // Red, although the parent window's own palette is green: the panel takes its fill from the
    // application palette.
    EXPECT_EQ(inside(), QColor(200, 0, 0));
    EXPECT_EQ(seen(panel->x(), panel->y()), QColor(0, 160, 0));

    withWindow(QColor(0, 0, 200));
    panel->update();
    // A shape kept from the first drawing would still be red here, so the colour has to be part of
    // what decides whether it is drawn anew.
    EXPECT_EQ(inside(), QColor(0, 0, 200));

    const int tall = panel->height();
    // Fewer rows match, so the panel shrinks. inside() reads the position and height afresh and
    // keeps pointing at the middle of the smaller panel.
    panel->updateFilter(QStringLiteral("quiz"));
    QCoreApplication::processEvents();
    ASSERT_LT(panel->height(), tall);
    EXPECT_EQ(inside(), QColor(0, 0, 200));
    // Near the lower edge, where a shape kept at the old height would be out of step with the
    // panel's new outline.
    EXPECT_EQ(seen(panel->x() + 5, panel->y() + panel->height() - 15), QColor(0, 0, 200));
    // Just above the new top edge the window's green shows again, so nothing of the taller shape
    // is left there.
    EXPECT_EQ(seen(panel->x() + 5, panel->y() - 3), QColor(0, 160, 0));

    // Deleting a child takes it off its parent's list, so the window does not delete it a second
    // time when it goes out of scope.
    delete panel;
    QApplication::setPalette(saved);
    setPopupAnimationsEnabled(true);
}

} // namespace vesk::composer_content_test
