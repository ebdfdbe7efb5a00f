// The Reference tab over a real catalogue in a temporary HOME, offscreen:
// its rows per type, what each control writes and when, the creators
// editor, the DOI button, the copies, and a CrossRef refresh followed by
// an edit.

#include "InspectorTestSupport.h"
#include "support/ReplayServer.h"

#include "citations/autofill/ReferenceAutoFill.h"
#include "citations/ReferenceService.h"
#include "citations/views/ReferenceMetadataView.h"
#include "browser/views/LibraryTableModel.h"
#include "browser/views/LibraryTableView.h"
#include "library/model/CSLItemJson.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPromise>
#include <QSignalSpy>
#include <QTextEdit>
#include <QToolButton>
#include "support/QtWaits.h"

#include <sqlite3.h>

#include <atomic>

namespace reference_view_test {

using namespace vesk;
using namespace inspector_test;
using Field = ReferenceEditorField;
using Kind = ReferenceEditorField::Kind;

// Holds three things the journal form has no row for: the publisher, the accessed date and the
// event date. Tests use them to see that a save doesn't drop what the form can't show. The issued
// date has year, month and day, the other two a year alone.
const char *const kJournalRecord = R"({"type": "article-journal", "title": "Quiet Rivers", "container-title": "Hydrology",
    "DOI": "10.1234/jh.2021.0042", "publisher": "Not on the journal form",
    "author": [{"family": "Roe", "given": "Ann"}, {"family": "Dam", "given": "B."}],
    "issued": {"date-parts": [[2021, 3, 15]]}, "accessed": {"date-parts": [[2020]]},
    "event-date": {"date-parts": [[2019]]}})";

class ReferenceViewTest : public AppFixture
{
protected:
    // Builds the view without showing it; tests that need focus or key presses call activate()
    // next. The connection has the view as its context object, so it ends with the view and the
    // raw pointer in the lambda isn't used afterwards.
    std::unique_ptr<ReferenceMetadataView> makeView(const LibraryItem &item)
    {
        auto view = std::make_unique<ReferenceMetadataView>(item, &store(), &references());
        view->resize(520, 900);
        // The host hands the view the item's fresh copy on every revision.
        QObject::connect(&store(), &LibraryStore::changed, view.get(), [this, v = view.get()](LibraryStore::Field f) {
            // Other store changes are passed over. An item the store no longer finds leaves the
            // view with the copy it has.
            if (f == LibraryStore::Field::revision)
                if (auto now = store().item(v->item().id))
                    v->setItem(*now);
        });
        return view;
    }
    // Focus changes arrive only in an active window, and several fields save when they lose focus.
    // Without this step the tests that leave a field would see no save.
    void activate(QWidget *view)
    {
        view->show();
        QApplication::setActiveWindow(view);
        EXPECT_TRUE(QTest::qWaitForWindowActive(view));
    }
    // Reads the record back from the catalogue side, not from the view. value() throws when the
    // item has no record, so this is for items that surely have one.
    [[nodiscard]] CSLItem stored(const LibraryItem &item) { return fresh(item).referenceMetadata.value().cslItem; }
    // Reads the time stamp straight from the citations table, past the store. Tests compare it
    // before and after a step to show that nothing was written. The row must exist, as the result
    // is used unchecked.
    [[nodiscard]] QString updatedAt(const LibraryItem &item)
    {
        return catalog().dbQueue().read([&](db::Database &db) {
            return db.fetchOne(QStringLiteral("SELECT updated_at FROM citations WHERE item_id = ?"), {idText(item)})
                ->text(QStringLiteral("updated_at"));
        });
    }
    // Gives null when the form has no row for the field, and also when its control isn't a
    // one-line edit, such as the growing abstract field.
    QLineEdit *line(ReferenceMetadataView &view, const Field &field)
    {
        return qobject_cast<QLineEdit *>(view.control(field));
    }
    // Types into a one-line field as the user would (textEdited fires).
    void type(QLineEdit *field, const QString &text)
    {
        // The old text is selected so that the first key replaces it. An empty text sends no key
        // at all and leaves the field as it was, so a test that wants an empty field has to call
        // clear() itself.
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, text);
    }
};

struct RowsCase
{
    const char *name;
    const char *json;
    // The text the type picker must show, which for an unknown type isn't the type in the JSON.
    const char *picker;
    // The row labels from top to bottom. A further name of the same role has an empty label.
    QStringList rows;
};

class RowsPerType : public ReferenceViewTest, public ::testing::WithParamInterface<RowsCase>
{
};

TEST_P(RowsPerType, FollowTheTypesSpecsAndWriteNothing)
{
    const RowsCase &c = GetParam();
    const LibraryItem item = addItem(ItemSpec{.cslJson = QString::fromUtf8(c.json)});
    // Taken before the view exists, so a write made while it is built or filled would show up in
    // the comparison at the end.
    const QString before = updatedAt(item);
    auto view = makeView(item);
    EXPECT_FALSE(view->isShowingPlaceholder());
    EXPECT_EQ(view->typePicker()->currentText(), QString::fromUtf8(c.picker));
    EXPECT_EQ(view->rowLabels(), c.rows);
    EXPECT_EQ(updatedAt(item), before) << "loading is no edit";
}

// The journal record has two authors, so "Author" is followed by one empty label, and its
// publisher gets no row. The other records are nearly empty and still give full forms, which shows
// that the rows come from the type and not from the values present. The unknown type is shown as
// Document, and the unchanged time stamp shows that it isn't rewritten as one.
INSTANTIATE_TEST_SUITE_P(
    , RowsPerType,
    ::testing::Values(
        RowsCase{"JournalArticle", kJournalRecord, "Journal Article",
                 {"Item Type", "Cite Key", "Title", "Journal", "Volume", "Issue", "Pages", "DOI", "ISSN", "Abbrev.",
                  "Abstract", "Language", "Date", "Author", "", "Editor", "Translator", "Extra"}},
        RowsCase{"WebPageHasAccessed", R"({"type": "webpage", "title": "A page"})", "Webpage",
                 {"Item Type", "Cite Key", "Title", "Website Title", "URL", "Abstract", "Language", "Date", "Accessed",
                  "Author", "Extra"}},
        RowsCase{"ConferencePaperHasEventDate", R"({"type": "paper-conference"})", "Conference Paper",
                 {"Item Type", "Cite Key", "Title", "Proceedings", "Conference", "Place", "Volume", "Pages", "Publisher",
                  "DOI", "Abstract", "Date", "Event Date", "Author", "Editor", "Extra"}},
        RowsCase{"UnknownTypeShowsAsDocument", R"({"type": "no-such-type", "title": "X"})", "Document",
                 {"Item Type", "Cite Key", "Title", "Publisher", "Place", "Abstract", "Language", "URL", "Note", "Date",
                  "Author", "Editor", "Extra"}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ReferenceViewTest, HiddenDatesAndVariablesGoBackIntoEverySave)
{
    const LibraryItem item = addItem(ItemSpec{.cslJson = QString::fromUtf8(kJournalRecord)});
    auto view = makeView(item);
    // The parts 2021, 3, 15 become "2021-03-15", with the month padded to two digits. The accessed
    // date has a year alone and stays "2020", held in the edit state although the form has no row
    // for it.
    EXPECT_EQ(view->state().dateString, QStringLiteral("2021-03-15")) << "an issued date shows whole";
    EXPECT_EQ(view->state().accessedString, QStringLiteral("2020"));
    EXPECT_EQ(view->control(Field::of(Kind::accessed)), nullptr) << "no Accessed row for an article";
    activate(view.get());
    // Editing the title alone is enough for the test, since Return writes the whole record and so
    // puts the untouched and hidden values at risk.
    type(line(*view, Field::of(Kind::field, QStringLiteral("title"))), QStringLiteral("Loud Rivers"));
    QTest::keyClick(line(*view, Field::of(Kind::field, QStringLiteral("title"))), Qt::Key_Return);
    const CSLItem after = stored(item);
    EXPECT_EQ(after.title(), QStringLiteral("Loud Rivers"));
    EXPECT_EQ(after.accessed->year(), 2020);
    EXPECT_EQ(after.eventDate->year(), 2019);
    EXPECT_EQ(after.issued->dateParts, (QList<QList<qint64>>{{2021, 3, 15}})) << "an unchanged row keeps month and day";
}

TEST_F(ReferenceViewTest, ReturnSavesLeavingSavesFieldsAndDatesButNotNames)
{
    const LibraryItem item = addItem(ItemSpec{.cslJson = QString::fromUtf8(kJournalRecord)});
    auto view = makeView(item);
    activate(view.get());

    // A family name, left for the given name next to it: not stored yet.
    QLineEdit *family = line(*view, Field::of(Kind::creatorFamily, QStringLiteral("author"), 0));
    ASSERT_NE(family, nullptr);
    type(family, QStringLiteral("Rowe"));
    // Moving between the two halves of a name doesn't save, so a half-typed name isn't stored on
    // the way to its other half.
    line(*view, Field::of(Kind::creatorGiven, QStringLiteral("author"), 0))->setFocus();
    EXPECT_EQ(stored(item).authors()->at(0).family, QStringLiteral("Roe"));

    // A date left for another field saves, and takes the name along.
    type(line(*view, Field::of(Kind::date)), QStringLiteral("2019"));
    EXPECT_EQ(view->focusedField(), Field::of(Kind::date));
    line(*view, Field::of(Kind::field, QStringLiteral("volume")))->setFocus();
    EXPECT_EQ(stored(item).issued->dateParts, (QList<QList<qint64>>{{2019}}));
    EXPECT_EQ(stored(item).authors()->at(0).family, QStringLiteral("Rowe"));

    // A full date is kept whole, on Return as on leaving.
    type(line(*view, Field::of(Kind::date)), QStringLiteral("2017-04-25"));
    QTest::keyClick(line(*view, Field::of(Kind::date)), Qt::Key_Return);
    EXPECT_EQ(stored(item).issued->dateParts, (QList<QList<qint64>>{{2017, 4, 25}}));
    type(line(*view, Field::of(Kind::date)), QStringLiteral(" 25 April 2016"));
    line(*view, Field::of(Kind::field, QStringLiteral("volume")))->setFocus();
    // The form also takes a written-out date, here with a space in front, and stores it as the
    // numbers 2016, 4, 25.
    EXPECT_EQ(stored(item).issued->dateParts, (QList<QList<qint64>>{{2016, 4, 25}}));
    // The label exists from the start and is merely hidden, so a test can hold on to it and check
    // its visibility later.
    ASSERT_NE(view->dateErrorLabel(QStringLiteral("issued")), nullptr);
    EXPECT_TRUE(view->dateErrorLabel(QStringLiteral("issued"))->isHidden());

    // Anything else is refused under the field, and the stored date stays.
    type(line(*view, Field::of(Kind::date)), QStringLiteral("sometime in May"));
    QTest::keyClick(line(*view, Field::of(Kind::date)), Qt::Key_Return);
    EXPECT_EQ(stored(item).issued->dateParts, (QList<QList<qint64>>{{2016, 4, 25}}));
    QLabel *error = view->dateErrorLabel(QStringLiteral("issued"));
    // Asks whether the label would be visible within the view, so the answer doesn't depend on the
    // window being on screen.
    EXPECT_TRUE(error->isVisibleTo(view.get()));
    EXPECT_EQ(error->text(), ReferenceEditor::kDateError);
    // A date may stop at the month: "2016-04" is stored as two parts with no day made up.
    // Accepting it also takes the error message away.
    type(line(*view, Field::of(Kind::date)), QStringLiteral("2016-04"));
    QTest::keyClick(line(*view, Field::of(Kind::date)), Qt::Key_Return);
    EXPECT_FALSE(error->isVisibleTo(view.get()));
    EXPECT_EQ(stored(item).issued->dateParts, (QList<QList<qint64>>{{2016, 4}}));
}

// Whether the catalogue's connection ran a statement while it is installed.
class StatementWatch
{
public:
    // SQLite calls trace() with this object as its context for as long as the hook is installed.
    // The object therefore has to stay where it is until its destructor has taken the hook out. A
    // connection holds one trace hook, so two watches on the same catalogue can't be used
    // together.
    StatementWatch(CatalogDatabase &catalog, QString sql) : m_catalog(catalog), m_sql(std::move(sql))
    {
        // The hook is set from inside the queue, so it isn't changed while another piece of work
        // is using the connection.
        m_catalog.dbQueue().inDatabase(
            [this](db::Database &db) { sqlite3_trace_v2(db.handle(), SQLITE_TRACE_STMT, &StatementWatch::trace, this); });
    }
    ~StatementWatch()
    {
        // An event mask of 0 and a null callback switch tracing off. Without this SQLite would go
        // on calling with a pointer to a destroyed object.
        m_catalog.dbQueue().inDatabase([](db::Database &db) { sqlite3_trace_v2(db.handle(), 0, nullptr, nullptr); });
    }
    [[nodiscard]] int runs() const { return m_runs.load(); }

private:
    static int trace(unsigned, void *context, void *statement, void *)
    {
        auto *self = static_cast<StatementWatch *>(context);
        // sqlite3_sql gives the statement as it was prepared, with its placeholders unfilled. The
        // comparison is exact, so a statement with the same meaning but other spacing or wording
        // isn't counted. The text given to the watch has to follow the query it stands for.
        if (QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt *>(statement))) == self->m_sql)
            ++self->m_runs;
        return 0;
    }
    CatalogDatabase &m_catalog;
    QString m_sql;
    // Atomic because SQLite calls back on the thread that runs the statement, while the test reads
    // the count from its own.
    std::atomic<int> m_runs{0};
};

// The titles of the library table's rows on screen, top to bottom.
QStringList shownTitles(LibraryTableView &table)
{
    QStringList out;
    LibraryTableModel *model = table.model();
    const QRect viewport = table.tree()->viewport()->rect();
    for (int r = 0; r < model->rowCount(); ++r) {
        const QModelIndex index = model->index(r, LibraryTableModel::TitleColumn);
        // Rows scrolled out of sight are left out, so the answer is what the table shows and not
        // merely what its model holds.
        if (viewport.intersects(table.tree()->visualRect(index)))
            out << index.data().toString();
    }
    return out;
}

TEST_F(ReferenceViewTest, AnEditedTitleShowsInTheLibraryTableWithoutReadingTheLibraryAgain)
{
    const LibraryItem item = addItem(ItemSpec{.title = QStringLiteral("Quiet Rivers"), .cslJson = QString::fromUtf8(kJournalRecord)});
    // A second item, left alone, to show that the update doesn't lose the other rows.
    addItem(ItemSpec{.title = QStringLiteral("Another paper")});
    LibraryTableView table(state.get());
    table.resize(700, 400);
    table.show();
    // The table fills in its own time. Its first full read has to be over before the watch below
    // is installed, or it would be counted.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownTitles(table).contains(QStringLiteral("Quiet Rivers")); }, 5000))
        << shownTitles(table).join(QLatin1Char('|')).toStdString();

    auto view = makeView(item);
    activate(view.get());
    // Installed after the table has loaded and the view is up, so the count covers the edit alone.
    // This is the read of the whole library that changing one title must not cause.
    const StatementWatch fullReads(catalog(), QStringLiteral("SELECT * FROM items WHERE deleted_at IS NULL"));
    QLineEdit *title = line(*view, Field::of(Kind::field, QStringLiteral("title")));
    type(title, QStringLiteral("Loud Rivers"));
    QTest::keyClick(title, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownTitles(table).contains(QStringLiteral("Loud Rivers")); }, 5000))
        << shownTitles(table).join(QLatin1Char('|')).toStdString();
    // The old title must be gone, or the table would be showing a second row instead of a changed
    // one.
    EXPECT_FALSE(shownTitles(table).contains(QStringLiteral("Quiet Rivers")));
    EXPECT_TRUE(shownTitles(table).contains(QStringLiteral("Another paper")));
    EXPECT_EQ(fullReads.runs(), 0) << "only the edited item's rows are read again";
}

TEST_F(ReferenceViewTest, ExtraIsWrittenOnLeavingItsFieldOnly)
{
    const LibraryItem item = addItem(ItemSpec{.cslJson = QString::fromUtf8(kJournalRecord)});
    auto view = makeView(item);
    activate(view.get());
    auto *extra = qobject_cast<QTextEdit *>(view->control(Field::of(Kind::extra)));
    ASSERT_NE(extra, nullptr);
    extra->setFocus();
    QTest::keyClicks(extra, QStringLiteral("  word"));
    // Shift+Return goes into the text as a line break, while a plain Return is taken as the
    // command to save and must not reach the text.
    QTest::keyClick(extra, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(extra->toPlainText(), QStringLiteral("  word\n")) << "Shift+Return breaks the line";
    QTest::keyClick(extra, Qt::Key_Return);
    EXPECT_EQ(extra->toPlainText(), QStringLiteral("  word\n")) << "Return inserts nothing";
    EXPECT_FALSE(fresh(item).extra) << "Return stores the record, not the extra text";

    // Leaving the field is what writes the extra text. The stored value is trimmed, "  word\n"
    // becoming "word", but the field isn't changed to match, so the user's text doesn't jump.
    line(*view, Field::of(Kind::citeKey))->setFocus();
    EXPECT_EQ(fresh(item).extra, QStringLiteral("word"));
    EXPECT_EQ(view->state().extraText, QStringLiteral("  word\n")) << "the field keeps what was typed";

    extra->setFocus();
    extra->clear();
    // The focus goes to another kind of control this time, since leaving counts wherever the focus
    // lands.
    view->typePicker()->setFocus();
    EXPECT_FALSE(fresh(item).extra) << "an emptied field stores no value";
}

TEST_F(ReferenceViewTest, MultiLineFieldsGrowWithinTheirLines)
{
    const LibraryItem item = addItem(ItemSpec{.cslJson = QString::fromUtf8(kJournalRecord)});
    auto view = makeView(item);
    auto *abstract = qobject_cast<QTextEdit *>(view->control(Field::of(Kind::field, QStringLiteral("abstract"))));
    auto *extra = qobject_cast<QTextEdit *>(view->control(Field::of(Kind::extra)));
    ASSERT_NE(abstract, nullptr) << "a multi-line spec gets a growing field";
    ASSERT_NE(extra, nullptr);
    // The bounds are multiples of the line height in the field's own font, so the test doesn't
    // depend on which font the machine has.
    const int line = abstract->fontMetrics().lineSpacing();
    EXPECT_LT(abstract->height(), 2 * line + 3) << "one line while empty";
    // Nine lines of text against a limit of six: the height has to land between six and seven line
    // heights.
    abstract->setPlainText(QStringLiteral("a\nb\nc\nd\ne\nf\ng\nh\ni"));
    EXPECT_GE(abstract->height(), 6 * line);
    EXPECT_LT(abstract->height(), 7 * line) << "at most six lines; the rest scrolls";
    const int extraLine = extra->fontMetrics().lineSpacing();
    EXPECT_GE(extra->height(), 2 * extraLine) << "the extra field starts at two lines";
    // Twenty repeats of "x" and a line break make 21 lines, the last one empty. The extra field
    // stops at eight, so the height lies between eight and nine line heights.
    extra->setPlainText(QString(QStringLiteral("x\n")).repeated(20));
    EXPECT_LT(extra->height(), 9 * extraLine);
    EXPECT_GE(extra->height(), 8 * extraLine);
}

TEST_F(ReferenceViewTest, CiteKeyCommitsTrimmedAndShowsAKeyInUse)
{
    // Another item takes the key first, so that the clash further down is a real one in the
    // catalogue.
    addItem(ItemSpec{.title = QStringLiteral("Other"), .cslJson = QStringLiteral(R"({"type": "book"})"),
                     .citeKey = QStringLiteral("taken2020")});
    const LibraryItem item = addItem(ItemSpec{.cslJson = QString::fromUtf8(kJournalRecord), .citeKey = QStringLiteral("roe2021")});
    auto view = makeView(item);
    activate(view.get());
    QLineEdit *key = line(*view, Field::of(Kind::citeKey));

    // The blanks around the key are dropped before it is stored.
    type(key, QStringLiteral("  mine2021\t"));
    QTest::keyClick(key, Qt::Key_Return);
    EXPECT_EQ(fresh(item).citeKey, QStringLiteral("mine2021"));
    // An item's own key doesn't count as taken, or each further commit would report the key as a
    // clash with itself.
    line(*view, Field::of(Kind::date))->setFocus(); // commits again, the same key: no error
    EXPECT_TRUE(view->citeKeyErrorLabel()->isHidden());

    // A refused key leaves two things behind: the message under the field and the old key in the
    // catalogue.
    type(key, QStringLiteral("taken2020"));
    QTest::keyClick(key, Qt::Key_Return);
    EXPECT_EQ(view->citeKeyErrorLabel()->text(), QStringLiteral("Cite key 'taken2020' is already in use."));
    EXPECT_FALSE(view->citeKeyErrorLabel()->isHidden());
    EXPECT_EQ(fresh(item).citeKey, QStringLiteral("mine2021"));

    type(key, QString());
    // type() with an empty text only selects what is there, so the field is emptied here.
    key->clear();
    line(*view, Field::of(Kind::date))->setFocus();
    EXPECT_EQ(fresh(item).citeKey, QStringLiteral("mine2021")) << "an empty key stores nothing";
    EXPECT_FALSE(view->citeKeyErrorLabel()->isHidden()) << "and the earlier message stays";
}

TEST_F(ReferenceViewTest, CreatorsEditor)
{
    const LibraryItem item = addItem(ItemSpec{.cslJson = QString::fromUtf8(kJournalRecord)});
    auto view = makeView(item);

    // A role without names is shown as one empty row with a plus and no minus. addFirstCreator()
    // turns it into a real row, which can be removed.
    EXPECT_TRUE(view->showsEmptyCreatorRow(QStringLiteral("editor")));
    EXPECT_EQ(view->addButtons(QStringLiteral("editor")).size(), 1);
    EXPECT_TRUE(view->removeButtons(QStringLiteral("editor")).isEmpty());
    view->addFirstCreator(QStringLiteral("editor"));
    EXPECT_FALSE(view->showsEmptyCreatorRow(QStringLiteral("editor")));
    EXPECT_EQ(view->removeButtons(QStringLiteral("editor")).size(), 1);
    EXPECT_EQ(view->addButtons(QStringLiteral("editor")).size(), 1);
    EXPECT_FALSE(stored(item).editors()) << "adding saves nothing";

    // Two authors are stored, so the added one makes three rows and three minus buttons. The label
    // "Author" still appears once, on the first.
    view->appendCreator(QStringLiteral("author"));
    EXPECT_EQ(view->removeButtons(QStringLiteral("author")).size(), 3);
    EXPECT_EQ(view->addButtons(QStringLiteral("author")).size(), 1) << "only the last row has a plus";
    EXPECT_EQ(view->rowLabels().count(QStringLiteral("Author")), 1);
    view->save();
    // Blank names are dropped on the way into the record, so three rows give two authors. The
    // blank editor row gives no editors at all, not an empty list.
    EXPECT_EQ(stored(item).authors()->size(), 2) << "an empty added name is not stored";
    EXPECT_FALSE(stored(item).editors());

    // Removing the first name moves the others up, so index 0 three times clears all three rows.
    // No save() follows, because the removal itself writes the record.
    view->removeCreator(QStringLiteral("author"), 0);
    view->removeCreator(QStringLiteral("author"), 0);
    view->removeCreator(QStringLiteral("author"), 0);
    EXPECT_TRUE(view->showsEmptyCreatorRow(QStringLiteral("author")));
    EXPECT_FALSE(stored(item).authors()) << "removing the last name saves at once";
}

TEST_F(ReferenceViewTest, DOIButtonFollowsTheTypedText)
{
    const LibraryItem item = addItem(ItemSpec{.cslJson = QStringLiteral(R"({"type": "article-journal", "title": "T"})")});
    auto view = makeView(item);
    activate(view.get());
    // The button exists even without a DOI and is hidden, so the pointer can be checked before
    // anything is typed.
    ASSERT_NE(view->refreshButton(), nullptr);
    EXPECT_TRUE(view->refreshButton()->isHidden());
    QLineEdit *doi = line(*view, Field::of(Kind::field, QStringLiteral("DOI")));
    // One digit is no DOI, yet the button appears: what counts is whether the field holds any
    // text, not whether a lookup could succeed. It also follows the typing at once, with nothing
    // saved.
    type(doi, QStringLiteral("1"));
    EXPECT_FALSE(view->refreshButton()->isHidden());
    EXPECT_EQ(view->refreshButton()->toolTip(), QStringLiteral("Refresh metadata from CrossRef"));
    type(doi, QStringLiteral("   "));
    EXPECT_FALSE(view->refreshButton()->isHidden()) << "spaces still show the button";
}

TEST_F(ReferenceViewTest, RefreshThenReturnKeepsTheFetchedRecord)
{
    test::ReplayServer server;
    CrossRefSettings settings;
    settings.baseUrl = server.url();
    // The view isn't given any settings of its own. Its lookup goes through the filler that
    // belongs to the store, so setting the address there is enough.
    ReferenceAutoFill::of(store()).setCrossRefSettings(settings);
    QFile work(test::sourceDir() + QStringLiteral("/tests/citations/fixtures/crossref/work-journal-article.json"));
    ASSERT_TRUE(work.open(QIODevice::ReadOnly));
    test::ReplayServer::Response reply = test::ReplayServer::Response::body(200, work.readAll());
    // The delay keeps the lookup running while the test checks the hidden button and presses a
    // second time.
    reply.delay = std::chrono::milliseconds(200);
    server.enqueue(reply);

    const LibraryItem item = addItem(ItemSpec{.cslJson = QString::fromUtf8(kJournalRecord)});
    auto view = makeView(item);
    activate(view.get());
    // The spy is in place before the lookup starts, so the signal can't be missed.
    QSignalSpy finished(view.get(), &ReferenceMetadataView::lookupFinished);
    view->refreshFromCrossRef();
    EXPECT_TRUE(view->refreshButton()->isHidden()) << "busy: the spinner stands in for the arrow";
    view->refreshFromCrossRef(); // pressed again meanwhile: nothing
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_TRUE(finished.at(0).at(0).toBool());
    // One request for two presses shows that the second was dropped and not queued for later.
    EXPECT_EQ(server.requestCount(), 1);
    EXPECT_FALSE(view->refreshButton()->isHidden());

    QLineEdit *title = line(*view, Field::of(Kind::field, QStringLiteral("title")));
    EXPECT_EQ(title->text(), QStringLiteral("The Structure of Quiet Rivers"));
    // Return in a field that wasn't edited still saves the whole edit state. Had the refresh
    // changed the stored record but not that state, this save would put "Quiet Rivers" and
    // "Hydrology" back over the fetched values.
    QTest::keyClick(line(*view, Field::of(Kind::field, QStringLiteral("volume"))), Qt::Key_Return);
    EXPECT_EQ(stored(item).title(), QStringLiteral("The Structure of Quiet Rivers"));
    EXPECT_EQ(stored(item).containerTitle(), QStringLiteral("Journal of Hydrology"));
}

// Answers as the reference processor does, without a web engine: the
// title in italics in the HTML, plain in the text, and the style's id.
class FakeProcessor final : public ReferenceProcessor
{
public:
    FakeProcessor() { setSharedReferenceProcessor(this); }
    ~FakeProcessor() override { setSharedReferenceProcessor(nullptr); }
    QFuture<FormattedReferences> format(const QList<CSLItem> &items, ReferenceStyle style) override
    {
        // The style's id is part of each entry, so a test can tell from the result which style was
        // asked for. A missing title becomes an empty text.
        FormattedReferences out;
        for (const CSLItem &item : items)
            out.entries.append({QStringLiteral("<div class=\"csl-entry\"><i>%1</i> (%2)</div>")
                                    .arg(item.title().value_or(QString()), styleId(style)),
                                QStringLiteral("%1 (%2)").arg(item.title().value_or(QString()), styleId(style))});
        // The promise is started, given its result and finished before the future is handed out,
        // so the answer is already there when format() returns. A promise destroyed unfinished
        // would cancel its future instead.
        QPromise<FormattedReferences> promise;
        promise.start();
        promise.addResult(out);
        promise.finish();
        return promise.future();
    }
};

TEST_F(ReferenceViewTest, CopiesTheStoredRecordInEachStyle)
{
    FakeProcessor processor;
    const LibraryItem item = addItem(ItemSpec{.cslJson = QString::fromUtf8(kJournalRecord), .citeKey = QStringLiteral("roe2021")});
    auto view = makeView(item);
    // Read before the edit below, so it holds the title the copies are expected to show.
    const CSLItem record = stored(item);
    // Changes the edit state directly and doesn't save. The copies must come from the stored
    // record, so this text must not turn up in any of them.
    view->editor().state.fieldValues[QStringLiteral("title")] = QStringLiteral("Unsaved edit");

    QStringList entries;
    // Section titles are separators with a text. The "--" put before them lets one list check both
    // the headings and the order of the entries.
    for (QAction *a : view->copyMenu()->actions())
        entries << (a->isSeparator() ? QStringLiteral("--") + a->text() : a->text());
    EXPECT_EQ(entries, (QStringList{"--Formatted", "APA 7th edition", "MLA 9th edition", "Chicago 17th edition (note)",
                                    "--Export", "BibTeX", "RIS", "CSL JSON"}));
    for (QAction *a : view->copyMenu()->actions()) {
        if (a->isSeparator())
            continue;
        // Finds the style by the name shown in the menu. The result is used unchecked, so each
        // entry that isn't a separator must carry the display name of a style.
        const CitationStyle style = *std::find_if(allCitationStyles().begin(), allCitationStyles().end(),
                                                  [&](CitationStyle s) { return displayName(s) == a->text(); });
        // Emptied before each entry, so that a copy which does nothing can't pass on what the last
        // one left behind.
        QGuiApplication::clipboard()->clear();
        QSignalSpy copied(view.get(), &ReferenceMetadataView::citationCopied);
        a->trigger();
        const QMimeData *mime = QGuiApplication::clipboard()->mimeData();
        // referenceStyle() has a value for the styles that go through the processor and none for
        // the export formats. That splits the checks: formatted copies may arrive later and are
        // waited for, exports are on the clipboard as soon as the action returns.
        if (const auto formatted = referenceStyle(style)) {
            // The processor's answer: HTML with the italics, plain text
            // without any markup.
            ASSERT_TRUE(copied.count() > 0 || copied.wait(5000)) << a->text().toStdString();
            EXPECT_TRUE(copied.front().front().toBool());
            // Fetched again, because the pointer from before the wait may belong to contents that
            // have been replaced since.
            mime = QGuiApplication::clipboard()->mimeData();
            ASSERT_TRUE(mime);
            const QString title = record.title().value_or(QString());
            EXPECT_EQ(mime->html(), QStringLiteral("<div class=\"csl-entry\"><i>%1</i> (%2)</div>").arg(title, styleId(*formatted)));
            EXPECT_EQ(mime->text(), QStringLiteral("%1 (%2)").arg(title, styleId(*formatted)));
        } else {
            ASSERT_TRUE(mime);
            // The cite key is handed over separately, as it is kept with the item and isn't part
            // of the CSL record.
            EXPECT_EQ(mime->text(), formatCitation(record, style, QStringLiteral("roe2021")).value_or(QString()))
                << a->text().toStdString();
        }
        EXPECT_FALSE(mime->text().contains(QLatin1String("Unsaved edit")));
    }
    EXPECT_TRUE(QGuiApplication::clipboard()->text().contains(QLatin1String("Quiet Rivers")));

    // Without a record the clipboard keeps what it held.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    const LibraryItem bare = addItem(ItemSpec{.title = QStringLiteral("Bare"), .files = {}});
    ReferenceMetadataView none(bare, &store(), &references());
    none.copyCitation(CitationStyle::apa);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
}

TEST_F(ReferenceViewTest, PreviewShowsTheProcessorsReferenceInThePickedStyle)
{
    FakeProcessor processor;
    const LibraryItem item = addItem(ItemSpec{.cslJson = QString::fromUtf8(kJournalRecord)});
    auto view = makeView(item);
    const QString title = stored(item).title().value_or(QString());
    for (ReferenceStyle style : {ReferenceStyle::chicagoAuthorDate, ReferenceStyle::mla}) {
        QSignalSpy updated(view.get(), &ReferenceMetadataView::previewUpdated);
        // Setting the index from code doesn't send activated, which Qt keeps for the user's
        // choice. The signal is therefore sent by hand on the next line.
        view->previewStylePicker()->setCurrentIndex(int(allReferenceStyles().indexOf(style)));
        emit view->previewStylePicker()->activated(view->previewStylePicker()->currentIndex());
        ASSERT_TRUE(updated.count() > 0 || updated.wait(5000));
        EXPECT_EQ(view->previewStyle(), style);
        // The style's id in the text proves that the preview was made anew for this style and
        // isn't left from the one before.
        EXPECT_TRUE(view->previewLabel()->text().contains(QStringLiteral("<i>%1</i> (%2)").arg(title, styleId(style))))
            << view->previewLabel()->text().toStdString();
    }
    // Without a processor the preview says so instead of showing a guess.
    setSharedReferenceProcessor(nullptr);
    // A new spy, as the ones in the loop ended with each round. The signal is expected here too: a
    // preview that can't be made still reports that it has been updated.
    QSignalSpy updated(view.get(), &ReferenceMetadataView::previewUpdated);
    view->setPreviewStyle(ReferenceStyle::apa);
    ASSERT_TRUE(updated.count() > 0 || updated.wait(5000));
    EXPECT_EQ(view->previewLabel()->text(), QString::fromLatin1(referenceerrors::noProcessor));
}

TEST_F(ReferenceViewTest, ThePickerSavesOnTheUsersChoiceOnly)
{
    const LibraryItem item = addItem(ItemSpec{.cslJson = QString::fromUtf8(kJournalRecord)});
    auto view = makeView(item);
    const QString before = updatedAt(item);
    // This sends currentIndexChanged but not activated. The view sets the picker itself when it
    // loads a record, so saving on the first signal would turn loading into an edit.
    view->typePicker()->setCurrentIndex(view->typePicker()->findText(QStringLiteral("Book")));
    EXPECT_EQ(updatedAt(item), before) << "a programmatic change is no choice";

    const int book = view->typePicker()->findText(QStringLiteral("Book"));
    // Stands for the user's choice, and the new type is stored before the call returns.
    emit view->typePicker()->activated(book);
    EXPECT_EQ(stored(item).type, QStringLiteral("book"));
    // Checked repeatedly for a while, since the rows may be rebuilt after the handler has
    // returned.
    QTRY_VERIFY(view->rowLabels().contains(QStringLiteral("Publisher")));
    // The journal name has no row under Book but is kept, so going back to an article type can
    // show it again. The edit state names it "containerTitle", unlike the "container-title" of the
    // JSON.
    EXPECT_EQ(view->state().fieldValues.at(QStringLiteral("containerTitle")), QStringLiteral("Hydrology"))
        << "values the new type has no row for stay in the edit state";
}

TEST_F(ReferenceViewTest, ShowingAnItemWithoutARecordFillsItAndAnotherItemRefills)
{
    const LibraryItem bare = addItem(ItemSpec{.title = QStringLiteral("Own Title"), .author = QStringLiteral("Ann Roe"), .files = {}});
    auto view = makeView(bare);
    EXPECT_TRUE(view->isShowingPlaceholder());
    // Showing the view is what starts the fill, so the spy has to exist before show().
    QSignalSpy done(view.get(), &ReferenceMetadataView::extractionFinished);
    view->show();
    EXPECT_TRUE(view->isExtracting());
    ASSERT_TRUE(done.wait(10000));
    EXPECT_FALSE(view->isExtracting());
    EXPECT_FALSE(view->isShowingPlaceholder());
    // With no attachment there is no DOI to look up, so the record is made from the item's own
    // title and no server is needed here.
    EXPECT_EQ(view->state().fieldValues.at(QStringLiteral("title")), QStringLiteral("Own Title"));

    const LibraryItem other = addItem(ItemSpec{.cslJson = QString::fromUtf8(kJournalRecord)});
    // Stands for an edit that hasn't been saved. The item set next has another id, so the edit
    // belongs to the wrong item and must go.
    view->editor().state.dateString = QStringLiteral("1999");
    view->setItem(other);
    EXPECT_EQ(view->state().dateString, QStringLiteral("2021-03-15")) << "another item refills the edit state";
    view->editor().state.dateString = QStringLiteral("1999");
    // The host calls setItem() on each revision, also on those raised by other changes in the
    // library. Refilling for the same item would wipe out what the user is typing.
    view->setItem(fresh(other));
    EXPECT_EQ(view->state().dateString, QStringLiteral("1999")) << "the same item keeps it";
}

} // namespace reference_view_test
