// The notes panel, list and editor offscreen over a real catalogue, with a
// 20-page PDF made here for the references.

#include "NotesFixture.h"

#include "documents/views/NoteEditorView.h"
#include "documents/views/NoteListView.h"
#include "documents/views/NotePanelView.h"
#include "documents/views/NotePreviewStandIn.h"
#include "documents/views/NoteSourceEditorStandIn.h"
#include "library/support/Preferences.h"
#include "platform/pdf/TestPDFBuilder.h"
#include "viewer/DocumentViewModel.h"
#include "viewer/VeskloreDocument.h"
#include "viewer/ViewerViewModel.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace vesk::test {
namespace {

class NoteViewsTest : public NotesFixture
{
protected:
    void TearDown() override
    {
        Preferences::shared().remove(prefkeys::noteEditorMode);
        NotesFixture::TearDown();
    }
    static QStringList menuTexts(QMenu *menu)
    {
        QStringList out;
        for (QAction *a : menu->actions())
            out << (a->isSeparator() ? QStringLiteral("-") : a->text());
        return out;
    }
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
    auto model = makeModel();
    NotePanelView panel(model.get());
    panel.resize(320, 600);
    panel.show();
    EXPECT_EQ(panel.face(), NotePanelView::Face::emptyState);
    QTest::mouseClick(panel.newNoteButton(), Qt::LeftButton);
    EXPECT_EQ(panel.face(), NotePanelView::Face::editor);
    EXPECT_TRUE(panel.editorView()->sourceEditor()->text().isEmpty());

    QTest::keyClicks(panel.editorView()->sourceEditor(), QStringLiteral("# Idea"));
    EXPECT_EQ(model->editorContent(), QStringLiteral("# Idea"));
    EXPECT_TRUE(model->isSavePending());
    QTest::mouseClick(panel.editorView()->backButton(), Qt::LeftButton);
    EXPECT_EQ(panel.face(), NotePanelView::Face::list);
    EXPECT_EQ(rowTitles(*panel.listView()->listModel()).value(1), QStringLiteral("Idea"));
}

TEST_F(NoteViewsTest, ADocumentWithoutAnItemStaysEmpty)
{
    auto model = makeModel(std::nullopt);
    NotePanelView panel(model.get());
    panel.show();
    QTest::mouseClick(panel.newNoteButton(), Qt::LeftButton);
    EXPECT_EQ(panel.face(), NotePanelView::Face::emptyState);
}

TEST_F(NoteViewsTest, RowsShowTitlesDatesAndPinsAndTheirMenuActs)
{
    addRow(itemId, QString(), QStringLiteral("2026-05-04T12:00:00.000Z"));
    addRow(itemId, QStringLiteral("Pinned idea"), QStringLiteral("2026-03-09T12:00:00.000Z"), true,
           {}, QStringLiteral("2025-01-01T12:00:00.000Z"));
    auto model = makeModel();
    NotePanelView panel(model.get());
    panel.show();
    ASSERT_EQ(panel.face(), NotePanelView::Face::list);
    NoteListView *list = panel.listView();
    const NoteListModel &rows = *list->listModel();
    EXPECT_EQ(rowTitles(rows), (QStringList{QStringLiteral("# Pinned"), QStringLiteral("Pinned idea"),
                                            QStringLiteral("# ") + QLocale().toString(QDate(2026, 5, 4), QStringLiteral("MMMM yyyy")),
                                            QStringLiteral("New Note")}));
    EXPECT_TRUE(rows.index(1).data(NoteListModel::PinnedRole).toBool());
    EXPECT_FALSE(rows.index(3).data(NoteListModel::PinnedRole).toBool());
    // The last change, not the creation.
    EXPECT_EQ(rows.index(1).data(NoteListModel::DateTextRole).toString(),
              QDateTime(QDate(2026, 3, 9), QTime(12, 0), Qt::UTC).toLocalTime().toString(QStringLiteral("dd/MM/yyyy")));
    EXPECT_FALSE(list->contextMenuForRow(0)); // a header has none

    std::unique_ptr<QMenu> pinned(list->contextMenuForRow(1));
    EXPECT_EQ(menuTexts(pinned.get()), (QStringList{QStringLiteral("Unpin"), QStringLiteral("-"), QStringLiteral("Delete Note")}));
    std::unique_ptr<QMenu> plain(list->contextMenuForRow(3));
    EXPECT_EQ(menuTexts(plain.get()), (QStringList{QStringLiteral("Pin to Top"), QStringLiteral("-"), QStringLiteral("Delete Note")}));
    plain->actions().first()->trigger();
    EXPECT_EQ(rowTitles(rows).value(0), QStringLiteral("# Pinned"));
    EXPECT_EQ(model->notes().first().title, QString()); // pinned just now: first

    // Deleting every note brings the empty state back.
    while (!model->notes().isEmpty()) {
        std::unique_ptr<QMenu> menu(list->contextMenuForRow(1));
        menu->actions().last()->trigger();
    }
    EXPECT_EQ(panel.face(), NotePanelView::Face::emptyState);
}

TEST_F(NoteViewsTest, ClickingARowOpensItsNote)
{
    const Note note = service().createNote(itemId);
    service().saveNote(note.id, QStringLiteral("Body"), QStringLiteral("Body text"));
    auto model = makeModel();
    NotePanelView panel(model.get());
    panel.resize(320, 600);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    NoteListView *list = panel.listView();
    const QRect row = list->visualRect(list->listModel()->index(1));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
    EXPECT_EQ(panel.face(), NotePanelView::Face::editor);
    EXPECT_EQ(panel.editorView()->sourceEditor()->text(), QStringLiteral("Body text"));
}

TEST_F(NoteViewsTest, MoreOptionsOnlyForAListedNote)
{
    auto model = makeModel();
    model->createNote();
    NoteEditorView editor(model.get());
    editor.show();
    EXPECT_TRUE(editor.moreButton()->isVisible());
    ASSERT_TRUE(editor.moreButton()->menu());
    EXPECT_EQ(menuTexts(editor.moreButton()->menu()).first(), QStringLiteral("Pin to Top"));
    model->selectNote(QUuid::createUuid());
    EXPECT_FALSE(editor.moreButton()->isVisible());
}

TEST_F(NoteViewsTest, TheModeSwitchStoresItsValueAndAnUnknownValueShowsTheEditor)
{
    Preferences::shared().setValue(prefkeys::noteEditorMode, QStringLiteral("split"));
    auto model = makeModel();
    model->createNote();
    model->setEditorContent(QStringLiteral("**bold**"));
    NoteEditorView editor(model.get());
    editor.show();
    EXPECT_FALSE(editor.showsPreview());
    EXPECT_FALSE(editor.editSegment()->isChecked());
    EXPECT_FALSE(editor.previewSegment()->isChecked());

    QTest::mouseClick(editor.previewSegment(), Qt::LeftButton);
    EXPECT_EQ(Preferences::shared().stringValue(prefkeys::noteEditorMode), QStringLiteral("preview"));
    EXPECT_TRUE(editor.showsPreview());
    EXPECT_TRUE(editor.previewSegment()->isChecked());
    EXPECT_EQ(editor.preview()->content(), QStringLiteral("**bold**"));
    EXPECT_TRUE(editor.preview()->toHtml().contains(QStringLiteral("font-weight")));
    QTest::mouseClick(editor.editSegment(), Qt::LeftButton);
    EXPECT_EQ(Preferences::shared().stringValue(prefkeys::noteEditorMode), QStringLiteral("edit"));
    EXPECT_FALSE(editor.showsPreview());
    EXPECT_FALSE(model->isSavePending()); // switching never saves
}

TEST_F(NoteViewsTest, AReadOnlyNoteShowsItsNotice)
{
    const Note note = service().createNote(itemId);
    writeBytes(CatalogDatabase::noteFilePath(note.id), QByteArray("\xff\xfe bad"));
    auto model = makeModel();
    model->selectNote(note.id);
    NoteEditorView editor(model.get());
    editor.show();
    EXPECT_TRUE(editor.readOnlyNotice()->isVisible());
    EXPECT_TRUE(editor.sourceEditor()->isReadOnly());
}

TEST_F(NoteViewsTest, BackThatCannotSaveKeepsTheEditorAndSaysWhy)
{
    auto model = makeModel();
    NotePanelView panel(model.get());
    panel.show();
    model->createNote();
    QTest::keyClicks(panel.editorView()->sourceEditor(), QStringLiteral("keep me"));
    NoteService::failNextFileWrites(1);
    QTest::mouseClick(panel.editorView()->backButton(), Qt::LeftButton);
    EXPECT_EQ(panel.face(), NotePanelView::Face::editor);
    EXPECT_TRUE(panel.editorView()->readOnlyNotice()->isVisible());
    EXPECT_TRUE(panel.editorView()->readOnlyNotice()->text().contains(QStringLiteral("No space left on device")));
    EXPECT_EQ(panel.editorView()->sourceEditor()->text(), QStringLiteral("keep me"));
    QTest::mouseClick(panel.editorView()->backButton(), Qt::LeftButton);
    EXPECT_EQ(panel.face(), NotePanelView::Face::list);
}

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
    QTemporaryDir dir;
    pdf::test::TestPDF spec;
    for (int i = 0; i < 20; ++i)
        spec.pages.push_back(pdf::test::textPage({QStringLiteral("Page %1").arg(i + 1)}));
    const QString path = dir.filePath(QStringLiteral("twenty.pdf"));
    pdf::test::writePDF(path, spec);
    VeskloreDocument document;
    document.readFromFile(path);
    DocumentViewModel *tab = document.documentViewModel();
    ViewerViewModel *viewer = tab->viewer();
    ASSERT_EQ(tab->pageCount(), 20);
    viewer->goToPage(3);

    NotesViewModel notes(tab, service(), storageKey);
    NoteEditorView editor(&notes);
    editor.openReference(GetParam().reference);
    EXPECT_EQ(viewer->currentPageIndex(), GetParam().page);

    // Without a parent (the library inspector) nothing happens.
    NotesViewModel inspector(nullptr, service(), storageKey);
    NoteEditorView alone(&inspector);
    alone.openReference(QStringLiteral("Page 1"));
    EXPECT_EQ(viewer->currentPageIndex(), GetParam().page);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, NoteReferenceTest,
    testing::Values(ReferenceCase{"Page", QStringLiteral("Page 12"), 11}, ReferenceCase{"PDot", QStringLiteral("p.12"), 11},
                    ReferenceCase{"CitePage", QStringLiteral("@k, p. 12"), 11},
                    ReferenceCase{"CitePages", QStringLiteral("@k, pp. 12-15"), 11},
                    ReferenceCase{"PDotSpace", QStringLiteral("p. 12"), 3}, ReferenceCase{"CiteOnly", QStringLiteral("@k"), 3},
                    ReferenceCase{"CiteCapitalP", QStringLiteral("@key, P. 12"), 3},
                    ReferenceCase{"PageZero", QStringLiteral("p.0"), 3}, ReferenceCase{"PastTheEnd", QStringLiteral("Page 40"), 3}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(NoteSourceEditorStandIn, FindsTheReferenceUnderAPosition)
{
    const QString text = QStringLiteral("see [[Page 12]] and [[@k, p. 3]]");
    EXPECT_EQ(NoteSourceEditorStandIn::referenceAt(text, 8), QStringLiteral("Page 12"));
    EXPECT_EQ(NoteSourceEditorStandIn::referenceAt(text, 25), QStringLiteral("@k, p. 3"));
    EXPECT_FALSE(NoteSourceEditorStandIn::referenceAt(text, 1));
    EXPECT_FALSE(NoteSourceEditorStandIn::referenceAt(text, 17));
}

} // namespace
} // namespace vesk::test
