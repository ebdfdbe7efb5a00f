// The notes panel, list and editor offscreen over a real catalogue, with a
// 20-page PDF made here for the references.

#include "NotesFixture.h"

#include "chat_views/ChatPageSupport.h"

#include "chat/ChatViewModel.h"
#include "documents/editor/MarkdownTextView.h"
#include "notes/views/NoteEditorView.h"
#include "notes/views/NoteListView.h"
#include "notes/views/NotePanelView.h"
#include "documents/views/NotePreviewView.h"
#include "documents/views/popups/MarkdownSelectionPopupPanel.h"
#include "library/support/Preferences.h"
#include "platform/pdf/TestPDFBuilder.h"
#include "viewer/DocumentSubModels.h"
#include "viewer/DocumentViewModel.h"
#include "viewer/VeskloreDocument.h"
#include "viewer/ViewerViewModel.h"

#include <QAction>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QMimeData>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QToolButton>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace vesk::test {
namespace {

// A PDF of twenty pages, opened, with its viewer on page index 3.
struct TwentyPages
{
    // The fixture pages are written to a real file and read back, so the tests use the same
    // loading path as an opened document. The two raw pointers come from the document and are not
    // deleted here; they are good for as long as this object lives.
    TwentyPages()
    {
        pdf::test::TestPDF pages;
        // The printed numbers count from one and the viewer counts from zero, so the text "Page 1"
        // stands on index 0 and "Page 12" on index 11.
        for (int i = 0; i < 20; ++i)
            pages.pages.push_back(pdf::test::textPage({QStringLiteral("Page %1").arg(i + 1)}));
        const QString path = dir.filePath(QStringLiteral("twenty.pdf"));
        pdf::test::writePDF(path, pages);
        document.readFromFile(path);
        tab = document.documentViewModel();
        viewer = tab->viewer();
        // The start is neither the first page nor a page that a test refers to. A reference that
        // is not followed therefore leaves index 3, which differs from the 11 of a followed "Page
        // 12".
        viewer->goToPage(3);
    }
    // Declared before the document, so it is destroyed after it and the PDF file stays on disk
    // while the document is alive.
    QTemporaryDir dir;
    VeskloreDocument document;
    DocumentViewModel *tab = nullptr;
    ViewerViewModel *viewer = nullptr;
};

class NoteViewsTest : public NotesFixture
{
protected:
    // The editor mode lives in the shared preferences and not in an object of the test, so it is
    // removed here. Otherwise a mode stored by one test would choose the face in which the next
    // test's editor opens.
    void TearDown() override
    {
        Preferences::shared().remove(prefkeys::noteEditorMode);
        NotesFixture::TearDown();
    }
    // Flattens a menu to its texts in order, with "-" for a separator, so one comparison covers
    // the wording, the order and the grouping of the actions.
    static QStringList menuTexts(QMenu *menu)
    {
        QStringList out;
        for (QAction *a : menu->actions())
            out << (a->isSeparator() ? QStringLiteral("-") : a->text());
        return out;
    }
    // Gives one string per model row, with "# " before a header's text, so the position in the
    // result is the row number in the model. The mark keeps a header apart from a note that has
    // the same words as its title.
    static QStringList rowTitles(const NoteListModel &rows)
    {
        QStringList out;
        for (int r = 0; r < rows.rowCount(); ++r)
            out << (rows.index(r).data(NoteListModel::IsHeaderRole).toBool() ? QStringLiteral("# ") : QString())
                       + rows.index(r).data().toString();
        return out;
    }
};

TEST_F(NoteViewsTest, EmptyStateThenNewNoteOpensTheEditor)
{
    // The fixture's item has no notes yet, which is why the panel starts on its empty state.
    auto model = makeModel();
    NotePanelView panel(model.get());
    panel.resize(320, 600);
    panel.show();
    EXPECT_EQ(panel.face(), NotePanelView::Face::emptyState);
    QTest::mouseClick(panel.newNoteButton(), Qt::LeftButton);
    EXPECT_EQ(panel.face(), NotePanelView::Face::editor);
    EXPECT_TRUE(panel.editorView()->sourceEditor()->text().isEmpty());

    // Real key events go to the text widget, so the check covers the way from the widget to the
    // model: the model holds the typed text and a save is waiting.
    QTest::keyClicks(panel.editorView()->sourceEditor()->textView(), QStringLiteral("# Idea"));
    EXPECT_EQ(model->editorContent(), QStringLiteral("# Idea"));
    EXPECT_TRUE(model->isSavePending());
    // Back closes the note and writes it first. The title "Idea" in the list comes from that save,
    // taken from the heading "# Idea".
    QTest::mouseClick(panel.editorView()->backButton(), Qt::LeftButton);
    EXPECT_EQ(panel.face(), NotePanelView::Face::list);
    // Row 0 is the month's header, so the first note is row 1. QStringList::value gives an empty
    // string when the row is missing, so a short list fails the comparison instead of stopping the
    // program.
    EXPECT_EQ(rowTitles(*panel.listView()->listModel()).value(1), QStringLiteral("Idea"));
}

TEST_F(NoteViewsTest, ADocumentWithoutAnItemStaysEmpty)
{
    // Without a storage key the model has no item to attach a note to, so the button's click
    // creates nothing and the panel has no reason to leave the empty state.
    auto model = makeModel(std::nullopt);
    NotePanelView panel(model.get());
    panel.show();
    QTest::mouseClick(panel.newNoteButton(), Qt::LeftButton);
    EXPECT_EQ(panel.face(), NotePanelView::Face::emptyState);
}

TEST_F(NoteViewsTest, RowsShowTitlesDatesAndPinsAndTheirMenuActs)
{
    // An empty title is stored here and the list shows "New Note" in its place. The second note
    // has an older change date but is pinned, and its creation date lies in another year, so the
    // row's date text tells which of the two dates was used.
    addRow(itemId, QString(), QStringLiteral("2026-05-04T12:00:00.000Z"));
    addRow(itemId, QStringLiteral("Pinned idea"), QStringLiteral("2026-03-09T12:00:00.000Z"), true,
           {}, QStringLiteral("2025-01-01T12:00:00.000Z"));
    auto model = makeModel();
    NotePanelView panel(model.get());
    panel.show();
    ASSERT_EQ(panel.face(), NotePanelView::Face::list);
    NoteListView *list = panel.listView();
    const NoteListModel &rows = *list->listModel();
    // Four rows are expected for two notes: header 0 and note 1 for the pinned group, header 2 and
    // note 3 for May 2026. The row numbers used below follow from this. The month's name is built
    // with the current locale, as its language depends on the machine.
    EXPECT_EQ(rowTitles(rows), (QStringList{QStringLiteral("# Pinned"), QStringLiteral("Pinned idea"),
                                            QStringLiteral("# ") + QLocale().toString(QDate(2026, 5, 4), QStringLiteral("MMMM yyyy")),
                                            QStringLiteral("New Note")}));
    EXPECT_TRUE(rows.index(1).data(NoteListModel::PinnedRole).toBool());
    EXPECT_FALSE(rows.index(3).data(NoteListModel::PinnedRole).toBool());
    // The last change, not the creation.
    EXPECT_EQ(rows.index(1).data(NoteListModel::DateTextRole).toString(),
              QDateTime(QDate(2026, 3, 9), QTime(12, 0), Qt::UTC).toLocalTime().toString(QStringLiteral("dd/MM/yyyy")));
    EXPECT_FALSE(list->contextMenuForRow(0)); // a header has none

    // The caller owns the menu it gets, so each one is held in a unique_ptr.
    std::unique_ptr<QMenu> pinned(list->contextMenuForRow(1));
    EXPECT_EQ(menuTexts(pinned.get()), (QStringList{QStringLiteral("Unpin"), QStringLiteral("-"), QStringLiteral("Delete Note")}));
    std::unique_ptr<QMenu> plain(list->contextMenuForRow(3));
    EXPECT_EQ(menuTexts(plain.get()), (QStringList{QStringLiteral("Pin to Top"), QStringLiteral("-"), QStringLiteral("Delete Note")}));
    // Triggering the action does what a user's choice in the menu would do, without opening the
    // menu. Both notes are pinned afterwards, so the list begins with the pinned header and the
    // month's group is gone.
    plain->actions().first()->trigger();
    EXPECT_EQ(rowTitles(rows).value(0), QStringLiteral("# Pinned"));
    EXPECT_EQ(model->notes().first().title, QString()); // pinned just now: first

    // Deleting every note brings the empty state back.
    while (!model->notes().isEmpty()) {
        // A fresh menu is made in each round because the rows move after a deletion. While a note
        // is left, row 0 is a header and row 1 the first note, and the last action is "Delete
        // Note"; two notes take two rounds.
        std::unique_ptr<QMenu> menu(list->contextMenuForRow(1));
        menu->actions().last()->trigger();
    }
    EXPECT_EQ(panel.face(), NotePanelView::Face::emptyState);
}

TEST_F(NoteViewsTest, ClickingARowOpensItsNote)
{
    // The note and its body are stored before the model is made, so the model finds them when it
    // loads its list.
    const Note note = service().createNote(itemId);
    service().saveNote(note.id, QStringLiteral("Body"), QStringLiteral("Body text"));
    auto model = makeModel();
    NotePanelView panel(model.get());
    panel.resize(320, 600);
    panel.show();
    // The row's rectangle is taken from the laid out view, so the window has to be on screen
    // before it is asked for.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    NoteListView *list = panel.listView();
    const QRect row = list->visualRect(list->listModel()->index(1));
    // An item view receives its mouse events on the viewport, and visualRect is in viewport
    // coordinates, so the centre can be passed on unchanged.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
    EXPECT_EQ(panel.face(), NotePanelView::Face::editor);
    EXPECT_EQ(panel.editorView()->sourceEditor()->text(), QStringLiteral("Body text"));
}

TEST_F(NoteViewsTest, MoreOptionsOnlyForAListedNote)
{
    auto model = makeModel();
    // The note is created before the editor, so the editor has to take its first state from the
    // model and cannot rely on a change signal.
    model->createNote();
    NoteEditorView editor(model.get());
    editor.show();
    EXPECT_TRUE(editor.moreButton()->isVisible());
    ASSERT_TRUE(editor.moreButton()->menu());
    EXPECT_EQ(menuTexts(editor.moreButton()->menu()).first(), QStringLiteral("Pin to Top"));
    // Typing keeps the menu; pinning makes it again, naming the new state.
    QPointer<QMenu> menu = editor.moreButton()->menu();
    // Both edits go straight to the model. Had the editor built a new menu for each change of
    // text, a menu that the user has open would vanish while a save or an edit goes on.
    model->setEditorContent(QStringLiteral("typed"));
    model->setEditorContent(QStringLiteral("typed more"));
    EXPECT_EQ(editor.moreButton()->menu(), menu.data());
    model->togglePin(*model->selectedNote());
    // A menu must exist before the two pointers are compared: the QPointer turns null if the old
    // menu was deleted, and then a missing new menu would compare equal to it.
    ASSERT_TRUE(editor.moreButton()->menu());
    EXPECT_NE(editor.moreButton()->menu(), menu.data());
    EXPECT_EQ(menuTexts(editor.moreButton()->menu()).first(), QStringLiteral("Unpin"));
    // A random id matches no note of the list, so there is nothing to pin or delete and the button
    // hides.
    model->selectNote(QUuid::createUuid());
    EXPECT_FALSE(editor.moreButton()->isVisible());
}

TEST_F(NoteViewsTest, TheModeSwitchStoresItsValueAndAnUnknownValueShowsTheEditor)
{
    // "split" is neither of the two values that the segments store. The editor shows the source
    // for it and checks neither segment, so the stored value is not silently turned into "edit".
    Preferences::shared().setValue(prefkeys::noteEditorMode, QStringLiteral("split"));
    auto model = makeModel();
    model->createNote();
    // Setting the text does not start the save wait by itself. A pending save at the end of the
    // test could therefore come only from the editor, when it is made or when its mode is
    // switched.
    model->setEditorContent(QStringLiteral("**bold**"));
    NoteEditorView editor(model.get());
    editor.show();
    EXPECT_FALSE(editor.showsPreview());
    EXPECT_FALSE(editor.editSegment()->isChecked());
    EXPECT_FALSE(editor.previewSegment()->isChecked());

    // One click has to reach three places: the stored preference, the visible face and the checked
    // segment. The preview also has to hold the model's current text, although that was never
    // saved.
    QTest::mouseClick(editor.previewSegment(), Qt::LeftButton);
    EXPECT_EQ(Preferences::shared().stringValue(prefkeys::noteEditorMode), QStringLiteral("preview"));
    EXPECT_TRUE(editor.showsPreview());
    EXPECT_TRUE(editor.previewSegment()->isChecked());
    EXPECT_EQ(editor.preview()->content(), QStringLiteral("**bold**"));
    QTest::mouseClick(editor.editSegment(), Qt::LeftButton);
    EXPECT_EQ(Preferences::shared().stringValue(prefkeys::noteEditorMode), QStringLiteral("edit"));
    EXPECT_FALSE(editor.showsPreview());
    EXPECT_FALSE(model->isSavePending()); // switching never saves
}

TEST_F(NoteViewsTest, AReadOnlyNoteShowsItsNoticeAndTakesNoRewrite)
{
    const Note note = service().createNote(itemId);
    // The bytes 0xFF and 0xFE cannot occur in UTF-8, so the body cannot be decoded and the note
    // opens read only. The file is replaced before the model is made and before the note is
    // selected, since the selection reads it.
    writeBytes(CatalogDatabase::noteFilePath(note.id), QByteArray("\xff\xfe bad"));
    auto model = makeModel();
    model->selectNote(note.id);
    NoteEditorView editor(model.get());
    editor.show();
    EXPECT_TRUE(editor.readOnlyNotice()->isVisible());
    EXPECT_TRUE(editor.sourceEditor()->textView()->isReadOnly());
    // The selection popup's rewrites would change text that cannot be saved.
    editor.showSelectionPopup(QPoint(40, 40), QStringLiteral("bad"), 0, 3);
    // The popup is looked up through the static current(), so null means that the call above
    // opened none.
    EXPECT_EQ(MarkdownSelectionPopupPanel::current(), nullptr);
}

TEST_F(NoteViewsTest, BackThatCannotSaveKeepsTheEditorAndSaysWhy)
{
    auto model = makeModel();
    NotePanelView panel(model.get());
    panel.show();
    model->createNote();
    // The text is typed before the failure is armed. The fixture's delay does not run out by
    // itself, so no autosave can use up the one failure meant for the Back button.
    QTest::keyClicks(panel.editorView()->sourceEditor()->textView(), QStringLiteral("keep me"));
    // The count covers one write: the first Back meets the failure, the second finds it used up
    // and goes through.
    NoteService::failNextFileWrites(1);
    QTest::mouseClick(panel.editorView()->backButton(), Qt::LeftButton);
    EXPECT_EQ(panel.face(), NotePanelView::Face::editor);
    // The label that announces a read-only note also shows the save error. The panel stays on the
    // editor meanwhile, so the unsaved text remains in front of the user.
    EXPECT_TRUE(panel.editorView()->readOnlyNotice()->isVisible());
    EXPECT_TRUE(panel.editorView()->readOnlyNotice()->text().contains(QStringLiteral("No space left on device")));
    EXPECT_EQ(panel.editorView()->sourceEditor()->text(), QStringLiteral("keep me"));
    QTest::mouseClick(panel.editorView()->backButton(), Qt::LeftButton);
    EXPECT_EQ(panel.face(), NotePanelView::Face::list);
}

// The preview face: the note's page in a real web engine on test-env's X
// display, read through the page.
class NotePreviewModeTest : public NotesFixture
{
protected:
    // The base fixture is set up before the test may be skipped, because GoogleTest still calls
    // TearDown after a skip. The mode is stored here, ahead of any editor, so that the editors of
    // these tests open on the preview.
    void SetUp() override
    {
        NotesFixture::SetUp();
        if (!chat_page_support::hasDisplay())
            GTEST_SKIP() << "needs test-env's X display";
        Preferences::shared().setValue(prefkeys::noteEditorMode, QStringLiteral("preview"));
    }
    void TearDown() override
    {
        Preferences::shared().remove(prefkeys::noteEditorMode);
        NotesFixture::TearDown();
    }
    // Runs the script in the preview's page and hands its result back, so the tests judge the page
    // as it was rendered and not the text that was sent to it.
    static QVariant js(NoteEditorView &editor, const QString &script)
    {
        return chat_page_support::runScript(editor.preview()->webView()->page(), script);
    }
    // Waits for the page of the note's (non-empty) text.
    static bool waitForPage(NoteEditorView &editor)
    {
        // A complete document is not enough, since the container can exist while it is still
        // empty. The condition therefore also asks for a child element, and it is polled because
        // the page loads in the web engine's own time.
        return chat_page_support::waitUntil([&] {
            return js(editor, QStringLiteral("document.readyState === 'complete' && "
                                             "!!document.querySelector('.heti') && "
                                             "document.querySelector('.heti').children.length > 0"))
                .toBool();
        });
    }
};

TEST_F(NotePreviewModeTest, ShowsTheNoteRenderedWithItsAttachedImage)
{
    auto model = makeModel();
    model->createNote();
    // The sides differ, so a swapped width and height would show in the size checks at the end.
    QImage pic(8, 6, QImage::Format_RGB32);
    pic.fill(Qt::blue);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(pic.save(&buffer, "PNG"));
    // The returned path is relative and goes into the Markdown as it is. The preview then has to
    // resolve it against the folder of the notes for the image to load.
    const std::optional<QString> path = model->saveImageAttachment(png, QStringLiteral("png"));
    ASSERT_TRUE(path);
    ASSERT_TRUE(path->startsWith(QStringLiteral("attachments/")));
    model->setEditorContent(QStringLiteral("# Title\n\nSome **bold** words\n\n![pic](%1)\n").arg(*path));

    NoteEditorView editor(model.get());
    editor.resize(600, 500);
    editor.show();
    ASSERT_TRUE(editor.showsPreview());
    ASSERT_TRUE(waitForPage(editor));
    EXPECT_EQ(js(editor, QStringLiteral("document.querySelector('.heti h1').textContent")).toString(), QStringLiteral("Title"));
    EXPECT_EQ(js(editor, QStringLiteral("document.querySelector('.heti strong').textContent")).toString(), QStringLiteral("bold"));
    // The image loads after the text is there, so it gets a wait of its own. "complete" is also
    // true for an image that failed to load; the natural size checked below tells the two apart,
    // as a failed one has none.
    ASSERT_TRUE(chat_page_support::waitUntil([&] {
        return js(editor, QStringLiteral("(function () { var i = document.querySelector('.heti img'); "
                                         "return !!i && i.complete; })()")).toBool();
    }));
    EXPECT_EQ(js(editor, QStringLiteral("document.querySelector('.heti img').naturalWidth")).toInt(), 8);
    EXPECT_EQ(js(editor, QStringLiteral("document.querySelector('.heti img').naturalHeight")).toInt(), 6);
}

TEST_F(NotePreviewModeTest, AReferenceClickTurnsTheDocumentsViewer)
{
    // Declared before the notes model and the editor, so it is destroyed after them: the model is
    // given a raw pointer to this document's tab.
    TwentyPages pdf;
    ASSERT_EQ(pdf.tab->pageCount(), 20);
    NotesViewModel notes(pdf.tab, service(), storageKey);
    notes.createNote();
    notes.setEditorContent(QStringLiteral("See [[Page 12]] here."));
    NoteEditorView editor(&notes);
    editor.resize(600, 400);
    editor.show();
    ASSERT_TRUE(waitForPage(editor));
    // A real mouse click, so it carries a user gesture.
    const QVariantList r = js(editor, QStringLiteral("(function () { var b = document.querySelector('a')"
                                                     ".getBoundingClientRect(); return [b.left + 3, b.top + b.height / 2]; })()"))
                               .toList();
    ASSERT_EQ(r.size(), 2);
    // QWebEngineView passes its input on to a child widget, its focus proxy. A click sent to the
    // view itself would not reach the page.
    QWidget *target = editor.preview()->webView()->focusProxy();
    ASSERT_TRUE(target);
    QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(r[0].toInt(), r[1].toInt()));
    // The click travels through the web engine and back before the viewer moves, so the page is
    // polled instead of being checked once. "Page 12" is index 11.
    EXPECT_TRUE(chat_page_support::waitUntil([&] { return pdf.viewer->currentPageIndex() == 11; }));
}

// Where a citation link clicked in a note's preview goes: through the
// document's chat for a note of an open document, else through the chat
// the editor was given (the library's, for a library item's note).
struct NoteCitationCase
{
    const char *name;
    bool ofADocument;  // the note belongs to an open document
    bool givenAChat;   // setCitationChat was called
    QString link;
    // The expected return value of followCitation. It also decides whether the given chat should
    // have been asked for at all.
    bool followed;
};

// GoogleTest finds this overload by the argument's type and prints the case's name in its
// messages; without it the struct would appear as raw bytes.
void PrintTo(const NoteCitationCase &c, std::ostream *os) { *os << c.name; }

class NoteCitationTest : public NotesFixture, public testing::WithParamInterface<NoteCitationCase>
{
};

TEST_P(NoteCitationTest, ALinkGoesThroughTheDocumentsChatElseTheGivenOne)
{
    const NoteCitationCase &c = GetParam();
    // A document's chat as the application makes it, for this test only.
    struct ChatMaker
    {
        // The member initialiser runs before the constructor's body, so this copy holds the makers
        // as they were before the test's own are installed.
        DocumentSubModelMakers installed = documentSubModelMakers();
        ChatMaker()
        {
            DocumentSubModelMakers makers = installed;
            // Just the chat maker is replaced. The others are carried over from the copy, so the
            // document gets its remaining sub-models as before.
            makers.chat = [](DocumentViewModel &parent) { return ChatViewModel::makeForDocument(parent); };
            installDocumentSubModelMakers(makers);
        }
        // Putting the makers back in the destructor also covers a test that ends early. The makers
        // are global, so later documents in the process would otherwise use the test's one.
        ~ChatMaker() { installDocumentSubModelMakers(installed); }
    } chatMaker;
    // Made after the chat maker and destroyed before it, so the maker is in place for the
    // document's whole life.
    TwentyPages pdf;
    std::unique_ptr<ChatViewModel> library(ChatViewModel::initForLibrary());
    // The parent decides which chat is used: a null tab stands for a note of a library item, the
    // real one for a note of an open document.
    NotesViewModel notes(c.ofADocument ? pdf.tab : nullptr, service(), storageKey);
    notes.createNote();
    NoteEditorView editor(&notes);
    bool asked = false;
    if (c.givenAChat)
        editor.setCitationChat([&] {
            asked = true;
            return library.get();
        });
    EXPECT_EQ(editor.followCitation(c.link), c.followed);
    // The callback sets the flag, so this tells which chat was asked for and not just that a link
    // was followed. For the web link the expected value is false even though a chat was given: the
    // link is refused before the callback runs.
    EXPECT_EQ(asked, c.givenAChat && !c.ofADocument && c.followed) << "the given chat serves notes without a document";
    // The link names page 7, which is index 6; the viewer started on index 3, so the page really
    // had to turn.
    if (c.ofADocument && c.followed)
        EXPECT_EQ(pdf.viewer->currentPageIndex(), 6) << "the note's own document turns to the cited page";
}

// The last case has both a document and a given chat, and so fixes which comes first. GoogleTest
// allows letters, digits and underscores in the generated names, which is why the cases carry
// plain words.
INSTANTIATE_TEST_SUITE_P(
    Notes, NoteCitationTest,
    testing::Values(
        NoteCitationCase{"ALibraryNoteWithTheLibraryChat", false, true, QStringLiteral("vesk://cite/smith2020?page=7"), true},
        NoteCitationCase{"ALibraryNoteWithoutAChat", false, false, QStringLiteral("vesk://cite/smith2020?page=7"), false},
        NoteCitationCase{"ALibraryNoteAndAWebLink", false, true, QStringLiteral("https://example.org/"), false},
        NoteCitationCase{"ADocumentsNoteUsesItsChat", true, true, QStringLiteral("vesk://page/7"), true}),
    [](const testing::TestParamInfo<NoteCitationCase> &info) { return std::string(info.param.name); });

struct ReferenceCase
{
    const char *name;
    QString reference;
    int page; // where the viewer ends, from page index 3
};

class NoteReferenceTest : public NotesFixture, public testing::WithParamInterface<ReferenceCase>
{
};

TEST_P(NoteReferenceTest, TurnsTheDocumentsViewer)
{
    TwentyPages pdf;
    DocumentViewModel *tab = pdf.tab;
    ViewerViewModel *viewer = pdf.viewer;
    ASSERT_EQ(tab->pageCount(), 20);
    NotesViewModel notes(tab, service(), storageKey);
    NoteEditorView editor(&notes);
    // The reference is passed in directly, without the square brackets and without a shown window,
    // so this checks the reading of the text apart from the mouse handling.
    editor.openReference(GetParam().reference);
    EXPECT_EQ(viewer->currentPageIndex(), GetParam().page);

    // Without a parent (the library inspector) nothing happens.
    NotesViewModel inspector(nullptr, service(), storageKey);
    NoteEditorView alone(&inspector);
    // "Page 1" would be index 0, which no case expects, so a jump by mistake could not go
    // unnoticed whether the viewer stands on 11 or on 3.
    alone.openReference(QStringLiteral("Page 1"));
    EXPECT_EQ(viewer->currentPageIndex(), GetParam().page);
}

// The space after "p." counts: "p.12" works alone, while "p. 12" is read only after a cite key, as
// in "@k, p. 12". A range goes to its first page, so "pp. 12-15" gives index 11. A capital P, page
// zero and a page past the twentieth leave the viewer on index 3.
INSTANTIATE_TEST_SUITE_P(
    Forms, NoteReferenceTest,
    testing::Values(ReferenceCase{"Page", QStringLiteral("Page 12"), 11}, ReferenceCase{"PDot", QStringLiteral("p.12"), 11},
                    ReferenceCase{"CitePage", QStringLiteral("@k, p. 12"), 11},
                    ReferenceCase{"CitePages", QStringLiteral("@k, pp. 12-15"), 11},
                    ReferenceCase{"PDotSpace", QStringLiteral("p. 12"), 3}, ReferenceCase{"CiteOnly", QStringLiteral("@k"), 3},
                    ReferenceCase{"CiteCapitalP", QStringLiteral("@key, P. 12"), 3},
                    ReferenceCase{"PageZero", QStringLiteral("p.0"), 3}, ReferenceCase{"PastTheEnd", QStringLiteral("Page 40"), 3}),
    [](const auto &info) { return std::string(info.param.name); });

// The Markdown source editor inside the note editor, driven as a user does.
class NoteSourceEditorTest : public NotesFixture
{
protected:
    // The typography tests derive from this class and store these keys, so they are removed here;
    // a font or colour left behind would reach the editors of later tests.
    void TearDown() override
    {
        for (const QString &key : {prefkeys::noteEditorFontOverridden, prefkeys::noteEditorFontSize,
                                   prefkeys::noteEditorLineHeight, prefkeys::noteEditorLineSpacing,
                                   prefkeys::noteEditorLetterSpacing, prefkeys::noteEditorAccentColor})
            Preferences::shared().remove(key);
        NotesFixture::TearDown();
    }
    // Turns a text position into a point in the viewport, where the tests send their clicks. The
    // two extra pixels move the point off the border between two characters and into the one after
    // the position.
    static QPoint pointOf(QTextEdit *view, int position)
    {
        QTextCursor c(view->document());
        c.setPosition(position);
        return view->cursorRect(c).center() + QPoint(2, 0);
    }
};

TEST_F(NoteSourceEditorTest, TypingSavesOnceWhenTheWaitEnds)
{
    auto model = makeModel();
    model->createNote();
    const QUuid id = *model->selectedNoteId();
    NoteEditorView editor(model.get());
    editor.show();
    QTest::keyClicks(editor.sourceEditor()->textView(), QStringLiteral("# Plan"));
    EXPECT_EQ(model->editorContent(), QStringLiteral("# Plan"));
    // The hand-driven delay records the requested wait, so the 500 milliseconds are checked
    // without spending them.
    EXPECT_EQ(delay->lastDelay, 500);
    ASSERT_TRUE(delay->isPending());
    // Holds both for an empty file and for one that does not exist yet, as the helper returns a
    // marker text for a missing file. The point is that typing alone writes nothing.
    EXPECT_NE(fileBytes(CatalogDatabase::noteFilePath(id)), QByteArray("# Plan"));
    delay->fire();
    EXPECT_EQ(fileBytes(CatalogDatabase::noteFilePath(id)), QByteArray("# Plan"));
    EXPECT_FALSE(delay->isPending()); // one wait for all six keys
    EXPECT_EQ(row(id)->title, QStringLiteral("Plan"));
}

TEST_F(NoteSourceEditorTest, APastedImageIsStoredBesideTheNote)
{
    auto model = makeModel();
    model->createNote();
    const QString noteId = CatalogDatabase::uuidText(*model->selectedNoteId());
    NoteEditorView editor(model.get());
    editor.show();
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    QByteArray png;
    QBuffer buffer(&png);
    // The image is encoded here so that the exact bytes are known and can be compared with the
    // stored file.
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "PNG"));
    // The clipboard takes ownership of the object, so it is not deleted here, and the second paste
    // below needs an object of its own.
    auto *mime = new QMimeData;
    mime->setData(QStringLiteral("image/png"), png);
    QGuiApplication::clipboard()->setMimeData(mime);
    editor.sourceEditor()->textView()->paste();

    // The first group is the whole relative path and the second the folder in it, which has to be
    // the note's id. The anchors make sure the note holds the link and nothing else.
    static const QRegularExpression link(QStringLiteral(R"(^!\[[^\]]*\]\((attachments/([^/]+)/[^/]+\.png)\)$)"));
    const QRegularExpressionMatch match = link.match(model->editorContent());
    ASSERT_TRUE(match.hasMatch()) << model->editorContent().toStdString();
    EXPECT_EQ(match.captured(2), noteId);
    EXPECT_EQ(fileBytes(QDir(NoteService::notesDirectory()).filePath(match.captured(1))), png);
    EXPECT_TRUE(delay->isPending());

    // An image that cannot be stored leaves the text as it was.
    const QString before = model->editorContent();
    // The save that is waiting from the first paste does not run by itself, so the one failure
    // falls on the image's write.
    NoteService::failNextFileWrites(1);
    auto *again = new QMimeData;
    again->setData(QStringLiteral("image/png"), png);
    QGuiApplication::clipboard()->setMimeData(again);
    editor.sourceEditor()->textView()->paste();
    EXPECT_EQ(model->editorContent(), before);
    EXPECT_EQ(editor.sourceEditor()->text(), before);
}

// A new note of the twenty-page document, open in a shown editor, with
// `typed` keyed into it.
struct NoteOnDocument
{
    // The service is taken by value and moved on into the model. The delay is hand-driven here
    // too, so nothing is saved while a test clicks about, and the note is created before the
    // editor so that the keys have an open note to go to.
    NoteOnDocument(NoteService service, const QString &key, const QString &typed)
        : notes(pdf.tab, std::move(service), key, std::make_unique<ManualSaveDelay>())
    {
        notes.createNote();
        editor = std::make_unique<NoteEditorView>(&notes);
        editor->resize(360, 500);
        editor->show();
        view = editor->sourceEditor()->textView();
        QTest::keyClicks(view, typed);
    }
    // Gives -1 for a text that is not in the note, so callers should ask for a part they have
    // typed.
    [[nodiscard]] int indexOf(const QString &part) const { return int(editor->sourceEditor()->text().indexOf(part)); }

    // The order of the members matters: the model is built on this document's tab and the editor
    // on the model, and they are destroyed in reverse.
    TwentyPages pdf;
    NotesViewModel notes;
    std::unique_ptr<NoteEditorView> editor;
    QTextEdit *view = nullptr;
};

TEST_F(NoteSourceEditorTest, ClickingAPageReferenceTurnsTheDocument)
{
    NoteOnDocument open(service(), storageKey, QStringLiteral("see [[Page 12]] here"));
    ASSERT_EQ(open.pdf.tab->pageCount(), 20);
    // In "see [[Page 12]] here" the word "Page" begins at 6, so the click lands at 7, well inside
    // the brackets.
    const QPoint inside = pointOf(open.view, open.indexOf(QStringLiteral("Page")) + 1);
    QTest::mouseClick(open.view->viewport(), Qt::LeftButton, {}, inside);
    EXPECT_EQ(open.pdf.viewer->currentPageIndex(), 11);
}

TEST_F(NoteSourceEditorTest, AMouseSelectionOpensThePopupOnTheNotesDocument)
{
    NoteOnDocument open(service(), storageKey, QStringLiteral("a quiet passage"));
    // "quiet" begins at 2 and has five letters, so the drag runs from position 2 to 7. Press, move
    // and release are sent one by one because the popup belongs to a selection made with the
    // mouse.
    const int from = open.indexOf(QStringLiteral("quiet"));
    QTest::mousePress(open.view->viewport(), Qt::LeftButton, {}, pointOf(open.view, from));
    QTest::mouseMove(open.view->viewport(), pointOf(open.view, from + 5));
    QTest::mouseRelease(open.view->viewport(), Qt::LeftButton, {}, pointOf(open.view, from + 5));
    MarkdownSelectionPopupPanel *popup = MarkdownSelectionPopupPanel::current();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->selectedText(), QStringLiteral("quiet"));
    EXPECT_NE(popup->speakButton(), nullptr); // only a popup with a document can read aloud
    // The popup is reached through a static function and not through the editor, so it is closed
    // here and not left for another test to find.
    popup->dismiss();
}

struct TypographyCase
{
    const char *name;
    QString key;
    QVariant value;
    // Tells whether the editor shows the case's value. It has to be false before the key is
    // written and true after it, so each value must differ from what a fresh editor uses.
    std::function<bool(const MarkdownTextView &)> holds;
};

class NoteTypographyTest : public NoteSourceEditorTest, public testing::WithParamInterface<TypographyCase>
{
};

TEST_P(NoteTypographyTest, AChangedKeyReachesTheOpenEditor)
{
    // Stored before the editor is made, so the case's own key is the single preference that
    // changes while the editor is open.
    Preferences::shared().setValue(prefkeys::noteEditorFontOverridden, true);
    auto model = makeModel();
    model->createNote();
    NoteEditorView editor(model.get());
    // If the editor already had the value, the check after the change would prove nothing, so the
    // test stops here in that case.
    ASSERT_FALSE(GetParam().holds(*editor.sourceEditor()));
    // No events are processed between this line and the check, so the editor has to take the value
    // over during the call itself.
    Preferences::shared().setValue(GetParam().key, GetParam().value);
    EXPECT_TRUE(GetParam().holds(*editor.sourceEditor()));
}

INSTANTIATE_TEST_SUITE_P(
    Keys, NoteTypographyTest,
    testing::Values(
        TypographyCase{"FontSize", prefkeys::noteEditorFontSize, 23.0,
                       [](const MarkdownTextView &e) { return e.editorFont().pixelSize() == 23; }},
        TypographyCase{"LineHeight", prefkeys::noteEditorLineHeight, 1.8,
                       [](const MarkdownTextView &e) { return qFuzzyCompare(e.metrics().lineHeight, 1.8); }},
        TypographyCase{"LineSpacing", prefkeys::noteEditorLineSpacing, 7.0,
                       [](const MarkdownTextView &e) { return qFuzzyCompare(e.metrics().lineSpacing, 7.0); }},
        TypographyCase{"LetterSpacing", prefkeys::noteEditorLetterSpacing, 1.5,
                       [](const MarkdownTextView &e) { return qFuzzyCompare(e.metrics().letterSpacing, 1.5); }},
        TypographyCase{"Accent", prefkeys::noteEditorAccentColor, QStringLiteral("#C95D8A"),
                       [](const MarkdownTextView &e) { return e.accentColor() == QColor(0xC9, 0x5D, 0x8A); }}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace vesk::test
