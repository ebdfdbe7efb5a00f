// The Markdown tab's viewer (its preview needs test-env's X display), on a clock the test
// moves by hand, with a real catalogue in a temporary HOME: the debounced
// save and its survival past the viewer and the tab, failed writes,
// read-only files, title sync, pasted images, typography and the shared
// mode setting.

#include "documents/MarkdownAutosave.h"
#include "documents/MarkdownDocument.h"
#include "notes/store/NoteEditorMode.h"
#include "documents/editor/MarkdownTextView.h"
#include "documents/MarkdownPreviewRenderer.h"
#include "documents/editor/MarkdownSourceEditor.h"
#include "documents/views/MarkdownOutlineSidebarView.h"
#include "documents/views/MarkdownViewerView.h"
#include "documents/views/NotePreviewView.h"
#include "library/store/StoreTestSupport.h"
#include "library/support/Preferences.h"
#include "library/support/VeskloreError.h"
#include "viewer/DocumentViewModel.h"
#include "chat_views/ChatPageSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QLabel>
#include <QScrollBar>
#include <QTextBlock>
#include <QToolButton>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <memory>

namespace vesk {
namespace {

// Time that moves when the test says.
class ManualClock
{
public:
    // Stands in for a real timer. The returned function keeps a pointer to this clock, so the
    // clock must outlive whatever schedules on it; the fixture declares it before the model and
    // the viewers for that reason.
    MarkdownAutosave::Scheduler scheduler()
    {
        return [this](int ms, QObject *context, std::function<void()> call) {
            m_calls.push_back({m_now + ms, context, std::move(call)});
        };
    }
    // Moves the time first and then runs what is due, searching from the start after each call
    // because a call may schedule another. Due calls run in the order they were added, not by due
    // time. One added with a delay of 0 still runs in the same advance.
    void advance(int ms)
    {
        m_now += ms;
        for (;;) {
            auto due = std::find_if(m_calls.begin(), m_calls.end(), [this](const Call &c) { return c.due <= m_now; });
            if (due == m_calls.end())
                return;
            // Taken out of the list before it runs: the call may add to the vector, which can move
            // its elements and make the iterator invalid.
            Call call = std::move(*due);
            m_calls.erase(due);
            // The pointer turns null when the context object is destroyed, and the call is then
            // dropped. A save that should survive its viewer must therefore be scheduled with a
            // context that lives longer than the viewer.
            if (call.context)
                call.call();
        }
    }

private:
    struct Call
    {
        qint64 due;
        QPointer<QObject> context;
        std::function<void()> call;
    };
    qint64 m_now = 0;
    std::vector<Call> m_calls;
};

class MarkdownViewerTest : public test::StoreFixture
{
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        // Preferences is one shared object, so a mode or font set by an earlier test could still
        // be there. Removing the keys makes each test begin with the defaults.
        for (const QString &key : {QStringLiteral("noteEditorMode"), QStringLiteral("noteEditorFontOverridden"),
                                   QStringLiteral("noteEditorFontFamily"), QStringLiteral("noteEditorFontSize"),
                                   QStringLiteral("globalFontFamily"), QStringLiteral("globalFontSize")})
            Preferences::shared().remove(key);
    }
    void TearDown() override
    {
        // The order matters: the viewers point to the model, and the model points to the catalogue
        // and store that the base fixture takes down. A pending edit can also be written on the
        // way out, while its folder still exists.
        m_viewers.clear();
        m_model.reset();
        StoreFixture::TearDown();
    }

    // A Markdown item of the library with `body` as its file.
    QString open(const QByteArray &body, const QString &title = QStringLiteral("Untitled"))
    {
        test::NewItem wanted;
        wanted.title = title;
        wanted.attachments[0].fileName = QStringLiteral("note.md");
        wanted.attachments[0].contentType = QStringLiteral("markdown");
        wanted.attachments[0].content = body;
        m_item = addItem(wanted);
        m_path = m_item.attachmentFolder() + QStringLiteral("/note.md");
        makeModel();
        return m_path;
    }
    // Needs m_item and m_path, so open() fills both before calling it. The model gets the
    // database, the store and the storage key that tie the open file to its library item.
    void makeModel()
    {
        m_model = std::make_unique<DocumentViewModel>(std::make_shared<MarkdownDocument>(QUrl::fromLocalFile(m_path)));
        m_model->setDatabase(catalog.get());
        m_model->setLibraryStore(&store());
        m_model->setItemStorageKey(m_item.storageKey);
    }
    // Each call adds another viewer on the same model and leaves the earlier ones open. The
    // fixture owns them, and the returned pointer is valid until m_viewers is cleared; adding more
    // viewers does not move the existing ones.
    MarkdownViewerView *viewer()
    {
        m_viewers.push_back(std::make_unique<MarkdownViewerView>(m_model.get(), nullptr, m_clock.scheduler()));
        m_viewers.back()->resize(900, 600);
        m_viewers.back()->show();
        return m_viewers.back().get();
    }
    // What the user types lands through the editor's binding.
    static void type(MarkdownViewerView *v, const QString &text) { emit v->editor()->textEdited(text); }
    // Reads the disk each time, so it tells what has been saved, while the model's content may
    // already hold newer text.
    [[nodiscard]] QByteArray file() const { return test::readFile(m_path); }
    [[nodiscard]] QString storedTitle()
    {
        return scalar(QStringLiteral("SELECT title FROM items WHERE id = ?"), {m_item.id})->toString();
    }

    ManualClock m_clock;
    test::AddedItem m_item;
    QString m_path;
    std::unique_ptr<DocumentViewModel> m_model;
    std::vector<std::unique_ptr<MarkdownViewerView>> m_viewers;
};

TEST_F(MarkdownViewerTest, ThreeKeystrokesApartWriteOnceWithAllThree)
{
    open("x");
    MarkdownViewerView *v = viewer();
    type(v, QStringLiteral("xa"));
    m_clock.advance(200);
    type(v, QStringLiteral("xab"));
    m_clock.advance(200);
    type(v, QStringLiteral("xabc"));
    // The keystrokes come at 0, 200 and 400, so the save is due at 900. This step ends at 899,
    // past 500 and 700, where the first two would have been written if later typing did not
    // postpone the save. One more millisecond completes the pause.
    m_clock.advance(499);
    EXPECT_EQ(file(), "x") << "written before the pause ended";
    EXPECT_TRUE(v->autosave()->isPending());
    m_clock.advance(1);
    EXPECT_EQ(file(), "xabc");
    EXPECT_FALSE(v->autosave()->isPending());
    EXPECT_EQ(m_model->markdownDocument()->content(), QStringLiteral("xabc"));
}

TEST_F(MarkdownViewerTest, ClosingTheTabSoonAfterAnEditWritesIt)
{
    open("old");
    MarkdownViewerView *v = viewer();
    type(v, QStringLiteral("new text"));
    m_clock.advance(100);
    // The clock stands at 100 of the 500 ms and is not moved again, so the text can reach the file
    // only through the closing itself. The viewers go first because they use the model.
    m_viewers.clear();
    m_model.reset(); // the tab closes
    EXPECT_EQ(file(), "new text");
}

TEST_F(MarkdownViewerTest, QuittingWritesThePendingEdit)
{
    open("old");
    MarkdownViewerView *v = viewer();
    type(v, QStringLiteral("before quit"));
    // Raises the signal by name without ending the application. The direct connection runs the
    // handlers before the call returns, so the file can be checked at once, and again the clock
    // has not moved.
    ASSERT_TRUE(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
    EXPECT_EQ(file(), "before quit");
}

TEST_F(MarkdownViewerTest, ASaveStillPendingAfterTheViewerGoesAwayIsWrittenOnTime)
{
    open("old");
    type(viewer(), QStringLiteral("edited"));
    m_viewers.clear(); // another tab shown
    // No viewer is left when the time comes, so the pending save has to belong to something that
    // lives as long as the model.
    m_clock.advance(500);
    EXPECT_EQ(file(), "edited");
}

TEST_F(MarkdownViewerTest, ReturningWithinThePauseKeepsTheEdit)
{
    open("old");
    type(viewer(), QStringLiteral("kept"));
    m_clock.advance(100);
    m_viewers.clear();
    MarkdownViewerView *again = viewer();
    EXPECT_EQ(m_model->markdownContent(), QStringLiteral("kept"));
    EXPECT_EQ(again->editor()->text(), QStringLiteral("kept"));
    // 100 and 400 make up the original 500 ms. The save comes on time, so neither closing the
    // viewer nor opening a new one restarted the pause.
    m_clock.advance(400);
    EXPECT_EQ(file(), "kept");
}

TEST_F(MarkdownViewerTest, AFailedWriteShowsTheAlertAndTheNextEditRetries)
{
    open("old");
    MarkdownViewerView *v = viewer();
    // A folder where the file was: the replacement cannot be written.
    ASSERT_TRUE(QFile::remove(m_path));
    ASSERT_TRUE(QDir().mkdir(m_path));
    type(v, QStringLiteral("lost?"));
    m_clock.advance(500);
    EXPECT_TRUE(m_model->state()->showError());
    ASSERT_TRUE(m_model->state()->errorMessage().has_value());
    EXPECT_TRUE(m_model->state()->errorMessage()->startsWith(QStringLiteral("The document could not be saved")));
    // The failed save leaves the typed text in the model, so the next attempt has something to
    // write.
    EXPECT_EQ(m_model->markdownContent(), QStringLiteral("lost?"));

    // Cleared by hand, so that the last check of this test shows that the retry raised no new
    // error.
    m_model->state()->setShowError(false);
    ASSERT_TRUE(QDir().rmdir(m_path));
    type(v, QStringLiteral("lost? no"));
    m_clock.advance(500);
    EXPECT_EQ(file(), "lost? no");
    EXPECT_FALSE(m_model->state()->showError());
}

TEST_F(MarkdownViewerTest, ANonUTF8FileOpensReadOnlyAndIsNeverWritten)
{
    // The byte E9 would begin a three-byte sequence in UTF-8, but a space follows it, so the file
    // cannot be decoded and must stay as it is.
    const QByteArray latin1 = "caf\xe9 au lait\n";
    open(latin1);
    MarkdownViewerView *v = viewer();
    EXPECT_TRUE(m_model->markdownDocument()->isReadOnly());
    EXPECT_FALSE(v->readOnlyNotice()->isHidden());
    EXPECT_TRUE(v->editor()->textView()->isReadOnly());
    // Emitting the signal goes around the read-only text widget. The unchanged file after twice
    // the pause shows that the saving side refuses as well.
    type(v, QStringLiteral("replaced"));
    m_clock.advance(1000);
    EXPECT_EQ(file(), latin1);
    EXPECT_EQ(v->handleImagePaste("png"), std::nullopt);
}

TEST_F(MarkdownViewerTest, AMissingFileFailsTheOpening)
{
    EXPECT_THROW(MarkdownDocument(QUrl::fromLocalFile(home.path() + QStringLiteral("/none.md"))), VeskloreError);
}

TEST_F(MarkdownViewerTest, FilesWithCRLFABOMAndNoBreakSpacesSaveByteIdentical)
{
    // The literal is split after \xA0 because a hex escape takes in all hex digits that follow,
    // and the "b" of "break" is one.
    const QByteArray bytes = "\xEF\xBB\xBF# Title\r\n\r\nno\xC2\xA0" "break\r\n";
    open(bytes);
    MarkdownViewerView *v = viewer();
    // The byte order mark stays in the text as its first character. That is how it gets back into
    // the file when the content is written.
    EXPECT_EQ(m_model->markdownContent().front(), QChar(0xFEFF));
    type(v, m_model->markdownContent());
    m_clock.advance(500);
    EXPECT_EQ(file(), bytes);
    // An edit keeps the line ends it was given.
    type(v, m_model->markdownContent() + QStringLiteral("more\r\n"));
    m_clock.advance(500);
    EXPECT_EQ(file(), bytes + "more\r\n");
}

TEST_F(MarkdownViewerTest, TheSavedHeadingRenamesTheItem)
{
    open("", QStringLiteral("Old title"));
    MarkdownViewerView *v = viewer();
    // Of two level-one headings the first gives the title, without the spaces around it. The
    // stored title changes when the save runs, not while typing.
    type(v, QStringLiteral("  # Reading list  \n# Second\n"));
    m_clock.advance(500);
    EXPECT_EQ(storedTitle(), QStringLiteral("Reading list"));
    // A shell comment in a fence is no heading.
    type(v, QStringLiteral("```sh\n# install\n```\n# Real\n"));
    m_clock.advance(500);
    EXPECT_EQ(storedTitle(), QStringLiteral("Real"));
}

TEST_F(MarkdownViewerTest, AnItemDeletedWhileItsTabIsOpenLosesNoText)
{
    open("old", QStringLiteral("Gone"));
    MarkdownViewerView *v = viewer();
    // Deletes the row behind the model's back, so the heading has no item to rename. Writing the
    // file must not depend on that rename succeeding.
    exec(QStringLiteral("DELETE FROM items WHERE id = ?"), {m_item.id});
    type(v, QStringLiteral("# Still saved"));
    m_clock.advance(500);
    EXPECT_EQ(file(), "# Still saved");
}

// The name becomes part of the test's name, so it must be unique and made of letters and digits.
// An empty title means that the text offers none and nothing should be renamed.
struct TitleCase
{
    const char *name;
    const char *text;
    std::optional<QString> title;
};

class MarkdownTitleTest : public ::testing::TestWithParam<TitleCase>
{
};

TEST_P(MarkdownTitleTest, FirstLevelOneHeadingDecides)
{
    EXPECT_EQ(markdownTitleFromHeading(QString::fromUtf8(GetParam().text)), GetParam().title);
}

// An empty level-one heading ends the search: "# " followed by "# Later" gives no title. A
// level-two heading or "#tag" is passed over and the search goes on. A fence that is not closed
// hides everything after it.
INSTANTIATE_TEST_SUITE_P(
    Cases, MarkdownTitleTest,
    ::testing::Values(TitleCase{"Padded", "  # Reading list  \n# Second", QStringLiteral("Reading list")},
                      TitleCase{"EmptyFirstStops", "# \n# Later", std::nullopt},
                      TitleCase{"LevelTwoSkipped", "## Two\n# One", QStringLiteral("One")},
                      TitleCase{"NoSpaceNoHeading", "#tag\n# One", QStringLiteral("One")},
                      TitleCase{"FencedSkipped", "```bash\n# install\n```\n# Setup", QStringLiteral("Setup")},
                      TitleCase{"OpenFenceHidesRest", "```\n# inside", std::nullopt},
                      TitleCase{"CRLF", "# Windows\r\nbody", QStringLiteral("Windows")},
                      TitleCase{"None", "plain text", std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(MarkdownViewerTest, APastedImageGoesIntoANewImagesFolder)
{
    open("text");
    MarkdownViewerView *v = viewer();
    const QString folder = QFileInfo(m_path).absolutePath() + QStringLiteral("/images");
    ASSERT_FALSE(QFileInfo::exists(folder));
    // The bytes are no real image; they are stored as given, without being decoded. The path that
    // comes back is relative to the note's folder, which keeps the link valid if the folder is
    // moved.
    const std::optional<QString> path = v->handleImagePaste("\x89PNG bytes");
    ASSERT_TRUE(path.has_value());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^images/[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.png$"))
                    .match(*path)
                    .hasMatch())
        << path->toStdString();
    EXPECT_EQ(test::readFile(QFileInfo(m_path).absolutePath() + u'/' + *path), "\x89PNG bytes");
}

TEST_F(MarkdownViewerTest, AnImagesFolderThatCannotBeMadeInsertsNothing)
{
    open("text");
    MarkdownViewerView *v = viewer();
    // A plain file already has the name, so the folder cannot be created. Without a stored image
    // there is no path to return, and so no link to insert.
    test::writeFile(QFileInfo(m_path).absolutePath() + QStringLiteral("/images"), "a file, not a folder");
    EXPECT_EQ(v->handleImagePaste("png"), std::nullopt);
}

TEST_F(MarkdownViewerTest, FontsFollowTheSettingsLive)
{
    open("text");
    MarkdownViewerView *v = viewer();
    // The viewer is already open and nothing tells it to reload, so the new font must arrive
    // through the change of the setting. The value "serif" maps to a family name, with the serif
    // style hint for systems that lack that family.
    Preferences::shared().setValue(QStringLiteral("globalFontFamily"), QStringLiteral("serif"));
    Preferences::shared().setValue(QStringLiteral("globalFontSize"), 18.0);
    EXPECT_EQ(MarkdownViewerView::effectiveFontFamily(), QStringLiteral("New York"));
    EXPECT_EQ(v->editor()->editorFont().pixelSize(), 18);
    EXPECT_EQ(v->editor()->editorFont().styleHint(), QFont::Serif);

    // From here the note's own font settings win over the global ones: 21 replaces 18. A family
    // that is not installed falls back to the application's font, while the chosen size still
    // applies.
    Preferences::shared().setValue(QStringLiteral("noteEditorFontOverridden"), true);
    Preferences::shared().setValue(QStringLiteral("noteEditorFontFamily"), QStringLiteral("No Such Font 93"));
    Preferences::shared().setValue(QStringLiteral("noteEditorFontSize"), 21.0);
    EXPECT_EQ(v->editor()->editorFont().pixelSize(), 21);
    EXPECT_EQ(v->editor()->editorFont().family(), QGuiApplication::font().family());
}

TEST_F(MarkdownViewerTest, TheModeIsOneSettingForEveryTab)
{
    open("text");
    MarkdownViewerView *a = viewer();
    MarkdownViewerView *b = viewer();
    EXPECT_FALSE(a->editor()->isHidden());
    // Button 0 is the editor and button 1 the preview. The click in the first viewer must also
    // switch the second, which it can reach through the stored setting.
    a->modeButton(1)->click();
    EXPECT_EQ(Preferences::shared().stringValue(QStringLiteral("noteEditorMode")), QStringLiteral("preview"));
    EXPECT_TRUE(b->editor()->isHidden());
    EXPECT_FALSE(b->preview()->isHidden());
    // An unknown value shows the editor and selects no segment.
    Preferences::shared().setValue(QStringLiteral("noteEditorMode"), QStringLiteral("split"));
    EXPECT_FALSE(a->editor()->isHidden());
    EXPECT_FALSE(a->modeButton(0)->isChecked());
    EXPECT_FALSE(a->modeButton(1)->isChecked());
}

TEST_F(MarkdownViewerTest, ZenShowsOnlyTheCentredPreview)
{
    open("# Zen");
    MarkdownViewerView *v = viewer();
    // Zen mode is switched on the model and the viewer follows. The second toggle has to bring
    // back the toolbar and the editor, as the mode setting itself was not touched.
    m_model->handleAction(DocumentAction::toggleZenMode);
    EXPECT_TRUE(v->toolbarRow()->isHidden());
    EXPECT_TRUE(v->editor()->isHidden());
    EXPECT_LE(v->preview()->maximumWidth(), 780);
    EXPECT_FALSE(v->exitZenButton()->isHidden());
    EXPECT_EQ(v->exitZenButton()->geometry().top(), 12);
    // QRect::right() is the last pixel inside the button, hence the extra 1. In a viewer 900 wide
    // a button ending at pixel 887 leaves 900 - 887 - 1 = 12, the same margin as at the top.
    EXPECT_EQ(v->width() - v->exitZenButton()->geometry().right() - 1, 12);
    m_model->handleAction(DocumentAction::toggleZenMode);
    EXPECT_FALSE(v->toolbarRow()->isHidden());
    EXPECT_FALSE(v->editor()->isHidden());
}

TEST(NoteEditorModeTest, RawValuesRoundTrip)
{
    EXPECT_EQ(toRawValue(NoteEditorMode::edit), QStringLiteral("edit"));
    EXPECT_EQ(toRawValue(NoteEditorMode::preview), QStringLiteral("preview"));
    EXPECT_EQ(fromRawValue<NoteEditorMode>(QStringLiteral("preview")), NoteEditorMode::preview);
    // Reading a raw value respects case. An unknown one gives no mode rather than a default, and
    // the viewer has to cope with that.
    EXPECT_EQ(fromRawValue<NoteEditorMode>(QStringLiteral("Preview")), std::nullopt);
    EXPECT_EQ(allCases<NoteEditorMode>(), (QList<NoteEditorMode>{NoteEditorMode::edit, NoteEditorMode::preview}));
}

// Another program changes the open file: taken at once when nothing here is
// unsaved (the watcher sees the change); with an edit pending, the save
// asks first and does what the answer says.
struct OutsideChangeCase
{
    const char *name;
    bool editPending;
    bool keepMine; // the answer, when asked
    const char *fileAfter;
    const char *shownAfter;
};

// The base fixture is already a test, so the parameter is added with WithParamInterface.
// TestWithParam would bring in a second Test base class.
class MarkdownOutsideChangeTest : public MarkdownViewerTest, public testing::WithParamInterface<OutsideChangeCase>
{
};

TEST_P(MarkdownOutsideChangeTest, IsTakenOrAskedAbout)
{
    const OutsideChangeCase c = GetParam();
    open("# Draft\nfirst");
    MarkdownViewerView *v = viewer();
    int asked = 0;
    // The answer true writes our text over the file; false gives up our edit for the file's text.
    // The question receives what the file holds now, not what was read when it was opened.
    v->autosave()->setOverwriteQuestion([&](const QString &fileText) {
        ++asked;
        EXPECT_EQ(fileText, QStringLiteral("# Draft\nfrom another program"));
        return c.keepMine;
    });
    if (c.editPending)
        type(v, QStringLiteral("# Draft\nmine"));
    test::writeFile(m_path, "# Draft\nfrom another program");
    if (!c.editPending) {
        // The file watcher works in real time and the manual clock cannot drive it, so this case
        // waits for the editor to show the new text.
        ASSERT_TRUE(chat_page_support::waitUntil([&] { return v->editor()->text() == QLatin1String("# Draft\nfrom another program"); }));
    } else {
        // Called directly so that the result does not hang on when the watcher reports. With an
        // edit pending it must leave the text alone, and the question comes when the save falls
        // due.
        v->fileChangedOutside(); // as the watcher would: nothing is taken yet
        EXPECT_EQ(m_model->markdownContent(), QStringLiteral("# Draft\nmine"));
        m_clock.advance(500);
    }
    EXPECT_EQ(asked, c.editPending ? 1 : 0);
    EXPECT_EQ(file(), QByteArray(c.fileAfter));
    EXPECT_EQ(m_model->markdownContent(), QString::fromUtf8(c.shownAfter));
    if (!c.keepMine) // the file's text reaches the editor
        EXPECT_EQ(v->editor()->text(), QString::fromUtf8(c.shownAfter));
    // Our own save after it is no outside change.
    type(v, m_model->markdownContent() + QStringLiteral("!"));
    m_clock.advance(500);
    EXPECT_EQ(asked, c.editPending ? 1 : 0);
    // The save must build on the text that won, so in each case the file ends as that text plus
    // the exclamation mark, without a second question.
    EXPECT_EQ(file(), QByteArray(c.shownAfter) + "!");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MarkdownOutsideChangeTest,
    testing::Values(OutsideChangeCase{"UnchangedHereIsReloaded", false, false, "# Draft\nfrom another program",
                                      "# Draft\nfrom another program"},
                    OutsideChangeCase{"EditedHereKeepsMine", true, true, "# Draft\nmine", "# Draft\nmine"},
                    OutsideChangeCase{"EditedHereTakesTheFile", true, false, "# Draft\nfrom another program",
                                      "# Draft\nfrom another program"}),
    [](const testing::TestParamInfo<OutsideChangeCase> &info) { return std::string(info.param.name); });

// An outline click for this tab's document lands on the heading clicked,
// in the editor and in the preview; one for another document moves neither.
TEST_F(MarkdownViewerTest, AnOutlineClickLandsOnItsHeadingInEditAndPreview)
{
    QByteArray body;
    // Each round gives two headings, an underlined one and a quoted one, and a fenced line that
    // must not count. Thirty rounds make 60, and number 41 = 2 * 20 + 1 is "Quoted 20". The long
    // paragraphs wrap, so lines of text and height on screen drift apart.
    for (int i = 0; i < 30; ++i)
        body += "Setext " + QByteArray::number(i) + "\n======\n\n> ## Quoted " + QByteArray::number(i)
                + "\n\n~~~\n# not a heading\n~~~\n\n" + QByteArray(600, 'w').replace("ww", "w ") + "\n\n";
    open(body);
    MarkdownViewerView *v = viewer();
    m_model->setMarkdownContent(QString::fromUtf8(body));
    const QList<MarkdownHeading> headings = parseMarkdownHeadings(QString::fromUtf8(body));
    ASSERT_EQ(headings.size(), 60);
    const MarkdownHeading &target = headings[41]; // "Quoted 20"
    ASSERT_EQ(target.title, QStringLiteral("Quoted 20"));

    DocumentViewModel other(ContentType::markdown);
    QTextEdit *editor = v->editor()->textView();
    // Same heading number and line as the real click below, with a different model. The editor
    // staying at 0 shows that the model pointer decides who reacts.
    MarkdownOutlineNotices::shared().postHeading(&other, 41, target.line);
    EXPECT_EQ(editor->verticalScrollBar()->value(), 0);
    MarkdownOutlineNotices::shared().postHeading(m_model.get(), 41, target.line);
    EXPECT_EQ(editor->textCursor().block().text(), QStringLiteral("> ## Quoted 20"));
    // The rectangle is relative to the viewport, so a small top means that the heading was
    // scrolled up near the upper edge. Being somewhere in view would not be enough: it has to lie
    // in the top quarter.
    const QRect cursorAt = editor->cursorRect();
    EXPECT_GE(cursorAt.top(), -2);
    EXPECT_LT(cursorAt.top(), editor->viewport()->height() / 4);

    Preferences::shared().setValue(QStringLiteral("noteEditorMode"), QStringLiteral("preview"));
    QWebEnginePage *page = v->preview()->webView()->page();
    // The page loads and renders in its own time. Posting before all 60 headings exist could leave
    // number 41 without a target.
    ASSERT_TRUE(chat_page_support::waitUntil([&] {
        return chat_page_support::runScript(page, QStringLiteral("document.querySelectorAll('h1,h2').length")).toInt() == 60;
    }));
    MarkdownOutlineNotices::shared().postHeading(m_model.get(), 41, target.line);
    ASSERT_TRUE(chat_page_support::waitUntil([&] {
        // Scripts answer later and the scroll may need a moment, so the check is repeated until it
        // holds. The text proves that the page numbers its headings as the parser does; the
        // position must be within 30 pixels of the top edge, above or below.
        return chat_page_support::runScript(
                   page, QStringLiteral("(function () { var h = document.querySelectorAll('h1,h2')[41];"
                                        " return h.textContent + '@' + Math.round(h.getBoundingClientRect().top); })()"))
                   .toString()
                   .startsWith(QLatin1String("Quoted 20@"))
               && std::abs(chat_page_support::runScript(
                               page, QStringLiteral("Math.round(document.querySelectorAll('h1,h2')[41].getBoundingClientRect().top)"))
                               .toInt())
                      < 30;
    }));
}

} // namespace
} // namespace vesk
