// The quiz panels where the application hosts them, over a real application
// state and catalogue in a temporary HOME: the document's right panel
// (extension switch, Review, the chat's save callback, regeneration into
// the chat) and the library window's collection quiz-card panel.

#include "ShellTestSupport.h"
#include "support/TempHome.h"

#include "app/AppState.h"
#include "app/DocumentTab.h"
#include "app/views/RightPanelContentView.h"
#include "browser/views/CollectionPanels.h"
#include "chat/ChatViewModel.h"
#include "library/catalog/CatalogDatabase.h"
#include "library/catalog/CatalogRecords.h"
#include "library/store/LibraryStore.h"
#include "library/support/Preferences.h"
#include "platform/db/Database.h"
#include "platform/db/DatabaseQueue.h"
#include "platform/db/FaultInjector.h"
#include "quiz/QuizCardService.h"
#include "quiz/QuizCardsViewModel.h"
#include "quiz/views/CollectionPanelFrame.h"
#include "quiz/views/CollectionQuizCardsPanelView.h"
#include "quiz/views/QuizCardListView.h"
#include "quiz/views/QuizCardsPanelView.h"
#include "viewer/DocumentSubModels.h"
#include "viewer/DocumentViewModel.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QTest>
#include <QToolButton>

#include <mutex>

namespace quiz_panel_hosts_test {

using namespace vesk;

// Lines of the "store" category while it lives.
class StoreLog final
{
public:
    // The message handler is swapped in before the body sets `s_current`, so a message arriving
    // between the two steps meets the null check in `handler` and is dropped.
    StoreLog() : m_previous(qInstallMessageHandler(&StoreLog::handler)) { s_current = this; }
    ~StoreLog()
    {
        // Put the earlier handler back before clearing the pointer. From here on new messages go
        // to the old handler, and `s_current` no longer points at an object that is about to end.
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    QStringList lines;

private:
    static void handler(QtMsgType, const QMessageLogContext &context, const QString &message)
    {
        // The category is compared by its ending, so any prefix before ".store" matches. A null
        // category is skipped because `QByteArray` could not tell it from an empty one. Nothing is
        // passed on to the previous handler: while a log lives, lines of other categories are
        // swallowed.
        if (s_current && context.category && QByteArray(context.category).endsWith(".store"))
            s_current->lines << message;
    }
    static inline StoreLog *s_current = nullptr;
    QtMessageHandler m_previous;
};

// Fixture for both groups of tests: an `AppState` with its services running, the store on All
// Items, and helpers that write rows straight into the catalogue. Those rows bypass the view
// models, so a test adds its data first and then builds, shows or reloads the panel that has to
// see it.
class QuizPanelHosts : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The plugin lists are reset before `AppState` is built, so start-up already reads the
        // defaults and not what an earlier test left behind.
        plugins({}, {});
        state = std::make_unique<AppState>();
        state->startServices();
        // A fatal assertion leaves `SetUp` here, which keeps `store()` below from dereferencing a
        // null pointer.
        ASSERT_TRUE(state->libraryStore() && state->libraryStore()->store());
        store().setSelectedCollectionId(PDFCollection::allItemsId);
    }
    void TearDown() override
    {
        // Disarm first: a fault still armed by the test would otherwise hit statements of the
        // background index pass or of the state's own shutdown. The wait that follows lets that
        // pass finish before the fixture's members are destroyed.
        db::FaultInjector::clear();
        plugins({}, {});
        EXPECT_TRUE(QTest::qWaitFor([this] { return state->isBackgroundIndexTaskDone(); }, 10000));
    }
    // Writes both preference lists as a pair. "flashcards" in both lists turns the quiz cards off,
    // in the first list alone turns them on, and with two empty lists they are on as well, which
    // most tests here rely on. An open view does not notice the change until `evaluate()` is
    // called.
    static void plugins(const QStringList &toggled, const QStringList &disabled)
    {
        Preferences::shared().setValue(QStringLiteral("explicitlyToggledPlugins"), toggled);
        Preferences::shared().setValue(QStringLiteral("disabledPlugins"), disabled);
    }
    LibraryStore &store() { return *state->libraryStore()->store(); }
    CatalogDatabase &catalog() { return *state->catalog(); }

    // An item with one primary file of the content type (a real PDF for "pdf").
    LibraryItem addItem(const QString &title, const QString &contentType = QStringLiteral("pdf"))
    {
        // The ids identify the rows, while the two storage keys name the folder on disk. They are
        // generated up front because the SQL and the file path below must agree on them.
        const QString id = CatalogDatabase::newIdText();
        const QString key = CatalogDatabase::generateStorageKey();
        const QString attachmentKey = CatalogDatabase::generateStorageKey();
        const QString file = contentType == u"pdf" ? QStringLiteral("paper.pdf") : QStringLiteral("talk.mp3");
        const QString now = CatalogDatabase::nowText();
        // Item and attachment are written in one block, the item first, since the attachment row
        // refers to its id.
        catalog().dbQueue().write([&](db::Database &db) {
            db.execute(QStringLiteral("INSERT INTO items (id, user_id, storage_key, title, processing_status, created_at, "
                                      "updated_at) VALUES (?, 'local', ?, ?, 'none', ?, ?)"),
                       {id, key, title, now, now});
            db.execute(QStringLiteral("INSERT INTO attachments (id, item_id, storage_key, file_name, content_type, file_size, "
                                      "is_primary, created_at, updated_at) VALUES (?, ?, ?, ?, ?, 1000, 1, ?, ?)"),
                       {CatalogDatabase::newIdText(), id, attachmentKey, file, contentType, now, now});
        });
        const QString folder = CatalogDatabase::attachmentDirectory(key, attachmentKey);
        QDir().mkpath(folder);
        if (contentType == u"pdf") {
            test::writeBlankPDF(folder + QStringLiteral("/") + file, 1);
        } else {
            QFile f(folder + QStringLiteral("/") + file);
            if (f.open(QIODevice::WriteOnly))
                f.write("ID3");
        }
        // The rows went in behind the store's back, so its caches have to be dropped before
        // `item()` is asked. The result is dereferenced unchecked: an item the store cannot find
        // would be undefined behaviour here and not a test failure.
        store().invalidateCaches();
        return *store().item(QUuid::fromString(id));
    }

    // Returns the id as text, the form the catalogue's columns and `addCard` take; the store wants
    // it through `QUuid::fromString`. An empty member list gives a collection without items.
    QString addCollection(const QString &name, const QList<LibraryItem> &members)
    {
        const QString id = CatalogDatabase::newIdText();
        const QString now = CatalogDatabase::nowText();
        catalog().dbQueue().write([&](db::Database &db) {
            db.execute(QStringLiteral("INSERT INTO collections (id, user_id, name, icon, created_at, updated_at) "
                                      "VALUES (?, 'local', ?, 'folder', ?, ?)"),
                       {id, name, now, now});
            // The membership rows follow the collection row inside the same write, so the
            // collection they point to already exists.
            for (const LibraryItem &item : members)
                db.execute(QStringLiteral("INSERT INTO collection_items (item_id, collection_id, created_at) VALUES (?, ?, ?)"),
                           {CatalogDatabase::uuidText(item.id), id, now});
        });
        store().invalidateCaches();
        return id;
    }

    // A flashcard of the item, due `dueInMinutes` from now.
    QuizCardRecord addCard(const QString &itemId, const QString &front, qint64 dueInMinutes,
                           const QString &state = QStringLiteral("new"),
                           std::optional<QString> collectionId = std::nullopt, bool suspended = false)
    {
        // The parameter `state` is the card's learning state and hides the fixture's `AppState` of
        // the same name. The body therefore reaches the application through `catalog()`.
        QuizCardRecord r;
        r.id = CatalogDatabase::newIdText();
        r.itemId = itemId;
        r.collectionId = collectionId;
        r.type = QStringLiteral("flashcard");
        // The content goes through `QuizContent`, so the stored JSON has the shape the application
        // writes itself. The back of the card is "A" throughout; tests tell cards apart by their
        // front.
        r.contentJson = QString::fromUtf8(QuizContent(FlashcardContent{front, QStringLiteral("A")}).toJson());
        r.state = state;
        // Counted from the fixture's `now`, not from the wall clock: -10 gives a card due 600
        // seconds ago, 0 one due at exactly `now`, and 60 * 24 one due tomorrow.
        r.dueAt = CatalogDatabase::formatDate(now.addSecs(60 * dueInMinutes));
        r.isSuspended = suspended;
        r.createdAt = r.updatedAt = CatalogDatabase::formatDate(now);
        // Foreign keys hold for the stored rows; an item id that is no
        // UUID is written with them off, as an older catalogue might hold.
        const bool orphan = QUuid::fromString(itemId).isNull();
        if (orphan)
            catalog().dbQueue().inDatabase([](db::Database &db) { db.execute(QStringLiteral("PRAGMA foreign_keys = OFF")); });
        catalog().dbQueue().write([&](db::Database &db) { db.insert(r); });
        if (orphan)
            catalog().dbQueue().inDatabase([](db::Database &db) { db.execute(QStringLiteral("PRAGMA foreign_keys = ON")); });
        return r;
    }
    // Before arming a fault: the background index pass reads the catalogue too.
    void quiet() { ASSERT_TRUE(QTest::qWaitFor([this] { return state->isBackgroundIndexTaskDone(); }, 10000)); }
    // Reads the card from the table and not from a view model, so an empty result means that the
    // row itself is gone.
    std::optional<QuizCardRecord> row(const QString &id)
    {
        return catalog().dbQueue().read([&](db::Database &db) {
            return db.fetchOne<QuizCardRecord>(QStringLiteral("SELECT * FROM quiz_cards WHERE id = ?"), {id});
        });
    }
    QString idText(const LibraryItem &item) { return CatalogDatabase::uuidText(item.id); }

    // The panel comes back unshown and has loaded nothing yet: `show()` or `loadCards()` does the
    // first read, so a test can still add rows or arm a fault.
    std::unique_ptr<CollectionQuizCardsPanelView> panel(const QString &title = QStringLiteral("All Items"))
    {
        auto p = std::make_unique<CollectionQuizCardsPanelView>(state.get(), title);
        // The clock reads the member at each call and does not copy it, so a test that changes
        // `now` moves the panel's time too. It also captures the fixture, which must outlive the
        // panel; a local `unique_ptr` in the test body sees to that.
        p->setClock([this] { return now; });
        p->resize(320, 600);
        return p;
    }
    // One line per row in the panel's order, such as "a1 @ Alpha". A row without an item title
    // ends in "-", so a missing title shows up in the comparison.
    static QStringList previews(const CollectionQuizCardsPanelView &p)
    {
        QStringList out;
        for (const CollectionQuizCardRow &r : p.cardRows())
            out << r.card.previewText() + QStringLiteral(" @ ") + r.itemTitle.value_or(QStringLiteral("-"));
        return out;
    }

    // Declared before `state`, so it is built first and destroyed last. The state has its
    // catalogue in this directory and must not outlive it.
    test::TempHome home;
    std::unique_ptr<AppState> state;
    // Taken once per test. Due dates and the panels' clock both derive from it, so how long a test
    // runs does not change which cards the collection panel counts as due.
    QDateTime now = QDateTime::currentDateTimeUtc();
};

// ---- right panel --------------------------------------------------------------

class RightPanelQuiz : public QuizPanelHosts
{
protected:
    // Wires a tab to the item. The model has its catalogue, storage key and store before `addTab`,
    // so the state never holds a half-connected document. The kind is fixed to pdf, so the item
    // should come from `addItem` with its default type.
    DocumentTab *documentTab(const LibraryItem &item)
    {
        auto *tab = new DocumentTab(TabContentKind::pdf, item.title);
        tab->viewModel()->setDatabase(state->catalog());
        tab->viewModel()->setItemStorageKey(item.storageKey);
        tab->viewModel()->setLibraryStore(&store());
        state->addTab(tab);
        return tab;
    }
};

TEST_F(RightPanelQuiz, NothingShowsWhileTheExtensionIsOff)
{
    const LibraryItem item = addItem(QStringLiteral("Paper"));
    DocumentTab *tab = documentTab(item);
    // In both lists the extension counts as deliberately toggled and as disabled, which is the off
    // state.
    plugins({QStringLiteral("flashcards")}, {QStringLiteral("flashcards")});
    RightPanelContentView view(tab->viewModel());
    // The mode is accepted by the model even though the view has nothing to show for it. It stays
    // set, which is why the panel appears further down without being asked for again.
    tab->viewModel()->state()->setRightPanelMode(RightPanelMode::quizCards);
    EXPECT_FALSE(view.shownPanel());
    EXPECT_FALSE(view.quizCardsPanel());

    plugins({QStringLiteral("flashcards")}, {});
    // The view has to be told to read the preferences again.
    view.evaluate();
    EXPECT_EQ(view.shownPanel(), RightPanelMode::quizCards);
    ASSERT_TRUE(view.quizCardsPanel());
    // The panel works on the document's own model and not on a second one over the same cards, so
    // changes made in either place are seen in both.
    EXPECT_EQ(view.quizCardsPanel()->viewModel(), tab->viewModel()->quizCards());
}

TEST_F(RightPanelQuiz, ReviewOpensTheReviewTabOverThisDocumentsModel)
{
    const LibraryItem item = addItem(QStringLiteral("Paper"));
    // Five minutes overdue, so there is something to review and the Review button shows.
    addCard(idText(item), QStringLiteral("due"), -5);
    DocumentTab *tab = documentTab(item);
    // The document has to be the active tab before the click, as the session is expected to record
    // it as the tab to return to.
    state->setActiveTabID(tab->id());
    RightPanelContentView view(tab->viewModel());
    tab->viewModel()->state()->setRightPanelMode(RightPanelMode::quizCards);
    ASSERT_TRUE(view.quizCardsPanel());
    // `view` itself is never shown, so `isVisible()` would be false whatever the panel did.
    // `isVisibleTo` asks whether the button would appear once its ancestor does.
    ASSERT_TRUE(view.quizCardsPanel()->reviewButton()->isVisibleTo(&view));
    view.quizCardsPanel()->reviewButton()->click();
    ASSERT_TRUE(state->quizReviewSession());
    // Pointer equality: the review runs on the document's model, which is why that model reports
    // `isReviewing()` at the end.
    EXPECT_EQ(state->quizReviewSession()->quizCardsVM, tab->viewModel()->quizCards());
    EXPECT_EQ(state->quizReviewSession()->returnTabID, tab->id());
    EXPECT_EQ(state->activeTabID(), state->quizReviewSession()->tabID);
    EXPECT_TRUE(tab->viewModel()->quizCards()->isReviewing());
}

TEST_F(RightPanelQuiz, TheSaveCallbackStoresTheCardAndReportsAFault)
{
    const LibraryItem item = addItem(QStringLiteral("Paper"));
    DocumentTab *tab = documentTab(item);
    RightPanelContentView view(tab->viewModel());
    const RightPanelContentView::QuizCardSaver save = view.makeQuizCardSaver();
    EXPECT_TRUE(save(FlashcardContent{QStringLiteral("saved"), QStringLiteral("b")}));
    ASSERT_EQ(tab->viewModel()->quizCards()->cards().size(), 1);
    EXPECT_EQ(tab->viewModel()->quizCards()->cards().front().previewText(), QStringLiteral("saved"));
    // Counted in the table as well, since the model's list alone would not prove that the card
    // reached the disk.
    const qint64 stored = catalog().dbQueue().read([](db::Database &db) {
        return db.fetchScalar(QStringLiteral("SELECT COUNT(*) FROM quiz_cards")).value_or(0).toLongLong();
    });
    EXPECT_EQ(stored, 1);

    // The injector counts statements on the whole library database. A background read during the
    // loop would use up the count, or take the fault in place of the save.
    quiet();
    const auto storedCount = [this] {
        return catalog().dbQueue().read([](db::Database &db) {
            return db.fetchScalar(QStringLiteral("SELECT COUNT(*) FROM quiz_cards")).value_or(0).toLongLong();
        });
    };
    // A fault at each statement of the save in turn: the callback says
    // false exactly when no card was stored.
    int refused = 0;
    // If the save runs fewer than `n` statements, the fault does not fire and the save succeeds.
    // The loop may therefore reach past the last statement, and both outcomes satisfy the check
    // below.
    for (int n = 1; n <= 6; ++n) {
        const qint64 before = storedCount();
        db::FaultInjector::failNthStatement(n, QStringLiteral("library.sqlite"));
        const bool ok = save(FlashcardContent{QStringLiteral("try %1").arg(n), QStringLiteral("b")});
        // Cleared before `storedCount()` runs again; a fault that was still waiting would
        // otherwise strike the counting query.
        db::FaultInjector::clear();
        EXPECT_EQ(ok, storedCount() == before + 1) << "statement " << n;
        refused += ok ? 0 : 1;
    }
    // Guards the loop itself: if no fault reached the save, every pass would succeed and the
    // comparison above would prove nothing.
    EXPECT_GE(refused, 1) << "the insert's own failure is reported";
    // The model must not have kept a card whose save failed, nor lost one that was stored, after
    // the mix of results above.
    EXPECT_EQ(tab->viewModel()->quizCards()->cards().size(), storedCount());

    tab->viewModel()->state()->setRightPanelMode(RightPanelMode::aiChat);
    ASSERT_TRUE(view.chatQuizCardSaver()) << "the chat gets the callback while quiz cards are on";
    const qint64 before = storedCount();
    EXPECT_TRUE(view.chatQuizCardSaver()(FlashcardContent{QStringLiteral("from chat"), QStringLiteral("b")}));
    EXPECT_EQ(storedCount(), before + 1);

    plugins({QStringLiteral("flashcards")}, {QStringLiteral("flashcards")});
    view.evaluate();
    EXPECT_FALSE(view.chatQuizCardSaver()) << "quiz cards off: the chat gets no save action";
}

TEST_F(RightPanelQuiz, RegenerateSendsItsExactTextToTheDocumentsChat)
{
    // The makers are installed for the whole program and not per document, so the set in force is
    // kept and put back after the click.
    const DocumentSubModelMakers installed = documentSubModelMakers();
    struct Sent
    {
        DocumentViewModel *model;
        QString text;
    };
    QList<Sent> sent;
    DocumentSubModelMakers recording = installed;
    // Only the sending step is replaced; the copy keeps the other makers, so the sub-models are
    // still the real ones. Returning true tells the caller that the message was taken, and the old
    // card is then removed.
    recording.sendChatMessage = [&sent](DocumentViewModel &parent, const QString &text) { sent.append({&parent, text}); return true; };
    installDocumentSubModelMakers(recording);

    const LibraryItem item = addItem(QStringLiteral("Paper"));
    // `addCard` has no parameter for lapses or source text, so an update adds them. This happens
    // before the tab exists, so its model loads the finished row.
    const QuizCardRecord leech = [&] {
        QuizCardRecord r = addCard(idText(item), QStringLiteral("Mitochondria"), 60, QStringLiteral("review"));
        catalog().dbQueue().write([&](db::Database &db) {
            db.execute(QStringLiteral("UPDATE quiz_cards SET lapses = 6, source_text = 'the powerhouse' WHERE id = ?"), {r.id});
        });
        return r;
    }();
    DocumentTab *tab = documentTab(item);
    RightPanelContentView view(tab->viewModel());
    tab->viewModel()->state()->setRightPanelMode(RightPanelMode::quizCards);
    QuizCardListView *list = view.quizCardsPanel()->listView();
    // The menu is built but never executed, so no event loop blocks the test. The `unique_ptr`
    // owns it, and its actions stay valid until the end of the test.
    std::unique_ptr<QMenu> menu(list->makeContextMenu(list->rowOf(QUuid::fromString(leech.id))));
    ASSERT_TRUE(menu);
    QAction *regenerate = nullptr;
    for (QAction *a : menu->actions())
        if (a->text() == u"Regenerate")
            regenerate = a;
    ASSERT_TRUE(regenerate);
    regenerate->trigger();
    // Restored straight after the click, so the checks below cannot leave the test early with the
    // recorder, which refers to the local `sent`, still in place.
    installDocumentSubModelMakers(installed);

    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].model, tab->viewModel());
    // The concept is the card's source text, "the powerhouse", and not its front, "Mitochondria".
    // The next test has a card without source text, and there the front is used.
    EXPECT_EQ(sent[0].text, QStringLiteral("Regenerate a quiz card for this concept: the powerhouse. Make it clearer and "
                                           "easier to remember."));
    EXPECT_EQ(list->rowOf(QUuid::fromString(leech.id)), -1) << "the old card is gone";
}

TEST_F(RightPanelQuiz, TheRequestGoesAloneAndTheComposerKeepsItsDraft)
{
    const LibraryItem item = addItem(QStringLiteral("Paper"));
    const QuizCardRecord card = addCard(idText(item), QStringLiteral("Ribosomes"), 60);
    DocumentTab *tab = documentTab(item);
    ChatViewModel *chat = tab->viewModel()->chat();
    ASSERT_TRUE(chat);
    // Text already in the composer is what could go wrong here: a request sent by way of the input
    // field would overwrite the draft or be joined to it.
    chat->setInputText(QStringLiteral("my half-written question"));
    QuizCardsViewModel *cards = tab->viewModel()->quizCards();
    ASSERT_EQ(cards->cards().size(), 1);
    // Unlike the test above, this one runs the installed sender, so the message really enters the
    // conversation.
    cards->requestRegeneration(cards->cards().front());

    EXPECT_EQ(chat->inputText(), QStringLiteral("my half-written question")) << "the draft waits for its own message";
    // The title is taken from the first message, so it shows what was sent. An empty result means
    // that no conversation row exists for the session. Only the beginning is compared, enough to
    // show that the draft was not put in front of the request.
    const std::optional<QString> title = catalog().dbQueue().read([&](db::Database &db) -> std::optional<QString> {
        const auto row = db.fetchOne(QStringLiteral("SELECT title FROM conversations WHERE id = ?"),
                                     {CatalogDatabase::uuidText(chat->sessionId())});
        return row ? std::optional(row->text(QStringLiteral("title"))) : std::nullopt;
    });
    ASSERT_TRUE(title) << "the request was sent as the conversation's first message";
    EXPECT_TRUE(title->startsWith(QStringLiteral("Regenerate a quiz card for this concept: Ribosomes")))
        << title->toStdString();
    EXPECT_FALSE(row(card.id)) << "the old card is deleted";
    // No provider is set up here: the answer ends with an error of its own.
    EXPECT_TRUE(QTest::qWaitFor([chat] { return !chat->isStreaming(); }, 10000));
}

// ---- collection panel ---------------------------------------------------------

TEST_F(QuizPanelHosts, ASystemSelectionListsTheListedItemsCardsThenAUserCollectionItsOwn)
{
    const LibraryItem a = addItem(QStringLiteral("Alpha"));
    const LibraryItem b = addItem(QStringLiteral("Beta"));
    const QString shelf = addCollection(QStringLiteral("Shelf"), {b});
    addCard(idText(a), QStringLiteral("a1"), -10);
    addCard(idText(a), QStringLiteral("a2"), 60 * 24, QStringLiteral("learning"));
    addCard(idText(b), QStringLiteral("b1"), -5, QStringLiteral("new"), shelf);
    addCard(idText(a), QStringLiteral("a-in-shelf"), -1, QStringLiteral("new"), shelf);
    // Suspended, so it is missing from both listings below although it is overdue and Beta is
    // listed in both.
    addCard(idText(b), QStringLiteral("b-suspended"), -1, QStringLiteral("new"), std::nullopt, true);

    auto p = panel();
    p->show();
    EXPECT_EQ(p->loadCount(), 1) << "loaded when shown";
    // Ordered by due time across items: -10, -5, -1 and +1440 minutes. Four of the five cards
    // remain once the suspended one is left out, and belonging to the shelf does not hide a card
    // from All Items.
    EXPECT_EQ(previews(*p), (QStringList{"a1 @ Alpha", "b1 @ Beta", "a-in-shelf @ Alpha", "a2 @ Alpha"}));
    EXPECT_EQ(p->header()->subtitle(), QStringLiteral("4 cards in All Items"));

    // Selecting the collection causes the reload; the new title only changes the header. The count
    // goes from 1 to 2 for the two calls together.
    store().setSelectedCollectionId(QUuid::fromString(shelf));
    p->setTitle(QStringLiteral("Shelf"));
    EXPECT_EQ(p->loadCount(), 2) << "a new collection reloads";
    EXPECT_EQ(previews(*p), (QStringList{"b1 @ Beta", "a-in-shelf @ -"}))
        << "the collection's own cards; Alpha is not listed here, so no title";
    EXPECT_EQ(p->header()->subtitle(), QStringLiteral("2 cards in Shelf"));

    // No such tag exists. The change of selection alone causes the reload, whatever it matches.
    store().setSelectedTagOptionId(QUuid::createUuid());
    EXPECT_EQ(p->loadCount(), 3) << "a new tag reloads";
}

TEST_F(QuizPanelHosts, TheCollectionPaneKeepsThePanelAndPassesTheNewTitle)
{
    const LibraryItem a = addItem(QStringLiteral("Alpha"));
    addCard(idText(a), QStringLiteral("a1"), -10);
    // Chosen before the pane is built, so the quiz panel is the one it creates.
    state->setLibraryDetailTab(LibraryDetailTab::quizCards);
    LibraryCollectionSidebarPanel pane(state.get());
    pane.resize(320, 600);
    pane.show();
    auto *quiz = qobject_cast<CollectionQuizCardsPanelView *>(pane.panel());
    ASSERT_TRUE(quiz);
    ASSERT_EQ(quiz->cardRows().size(), 1);
    // Noted before the search, since showing the pane has already loaded the rows.
    const int loads = quiz->loadCount();
    store().setSearchText(QStringLiteral("nothing matches this"));
    QTest::qWait(20);
    EXPECT_EQ(pane.panel(), quiz) << "kept through a search";
    EXPECT_EQ(quiz->loadCount(), loads);
    // The empty state follows the store's listing and not the loaded rows: the search matches no
    // item, so "No Items" appears although nothing was read again.
    ASSERT_TRUE(QTest::qWaitFor([quiz] { return quiz->emptyState() != nullptr; }, 2000));
    EXPECT_EQ(quiz->emptyState()->title(), QStringLiteral("No Items")) << "the listing emptied";
    store().setSearchText(QString());
    store().setSelectedCollectionId(PDFCollection::pdfsId);
    QTest::qWait(20);
    EXPECT_EQ(pane.panel(), quiz);
    // The test never calls `setTitle` here; the pane has handed the new collection's name to the
    // panel it kept.
    EXPECT_EQ(quiz->header()->subtitle(), QStringLiteral("1 cards in PDFs"));
}

TEST_F(QuizPanelHosts, AnEmptyListingShowsNoItemsOnBothTabsWithoutARead)
{
    auto p = panel(QStringLiteral("Reading List"));
    store().setSelectedCollectionId(PDFCollection::readingListId);
    ASSERT_TRUE(store().filteredItems().isEmpty());
    (void)store().selectedCollection(); // the caches are warm: only the panel could read now
    quiet();
    // Armed for the very first statement, so a single read by the panel would set it off.
    // `fired()` then serves as proof that there was none.
    db::FaultInjector::failNthStatement(1, QStringLiteral("library.sqlite"));
    p->loadCards();
    EXPECT_FALSE(db::FaultInjector::fired()) << "no statement ran";
    EXPECT_EQ(p->header()->subtitle(), QStringLiteral("0 cards in Reading List"));
    ASSERT_TRUE(p->emptyState());
    EXPECT_EQ(p->emptyState()->title(), QStringLiteral("No Items"));
    EXPECT_EQ(p->emptyState()->message(), QStringLiteral("This collection has no items."));
    // Switching the tab must not bring up the browse list or another message; the lack of items
    // takes precedence on both tabs.
    p->setTab(CollectionQuizTab::browse);
    ASSERT_TRUE(p->emptyState());
    EXPECT_EQ(p->emptyState()->title(), QStringLiteral("No Items"));
}

TEST_F(QuizPanelHosts, AFailedReadShowsNoCardsAndIsLogged)
{
    const LibraryItem a = addItem(QStringLiteral("Alpha"));
    addCard(idText(a), QStringLiteral("a1"), -10);
    // Not shown, so the failing `loadCards()` below is the panel's first load. The call to
    // `filteredItems()` next warms the store's cache, which leaves the panel's own query as the
    // first statement to fail.
    auto p = panel();
    (void)store().filteredItems();
    quiet();
    // Installed only now, so lines logged during the set-up do not enter the count of exactly one
    // below.
    StoreLog log;
    db::FaultInjector::failNthStatement(1, QStringLiteral("library.sqlite"));
    p->loadCards();
    EXPECT_TRUE(db::FaultInjector::fired());
    EXPECT_TRUE(p->cardRows().isEmpty());
    ASSERT_TRUE(p->emptyState());
    // "No Quiz Cards" and not "No Items": Alpha is still listed, only its cards could not be read.
    EXPECT_EQ(p->emptyState()->title(), QStringLiteral("No Quiz Cards"));
    ASSERT_EQ(log.lines.size(), 1);
    EXPECT_TRUE(log.lines[0].startsWith(QStringLiteral("Failed to load collection quiz cards: "))) << log.lines[0].toStdString();
}

TEST_F(QuizPanelHosts, CountsTilesAndStudyNowByTheCurrentTime)
{
    const LibraryItem a = addItem(QStringLiteral("Alpha"));
    addCard(idText(a), QStringLiteral("due now"), 0);                                // new and due
    addCard(idText(a), QStringLiteral("learning later"), 30, QStringLiteral("learning"));
    addCard(idText(a), QStringLiteral("relearning due"), -3, QStringLiteral("relearning"));
    addCard(idText(a), QStringLiteral("review later"), 60, QStringLiteral("review"));
    auto p = panel();
    p->show();
    CollectionQuizDeckView *deck = p->deckView();
    ASSERT_TRUE(deck);
    EXPECT_EQ(deck->newCount(), 1);
    EXPECT_EQ(deck->learningCount(), 2) << "learning and relearning";
    // The two are "due now" at 0 minutes and "relearning due" at -3. The cards at +30 and +60
    // count by their state but not as due.
    EXPECT_EQ(deck->dueCount(), 2) << "due exactly now counts; the new due card counts twice";
    ASSERT_TRUE(deck->studyNowButton());
    EXPECT_TRUE(deck->studyNowButton()->isVisibleTo(p.get()));
    EXPECT_EQ(deck->studyNowDueText(), QStringLiteral("(2 due)"));

    // Seen from ten minutes earlier, the two due cards lie 10 and 7 minutes ahead. `dueCount()`
    // gives 0 at once because it works from the clock at each call, while the button is only
    // brought up to date by a draw.
    now = now.addSecs(-60 * 10); // nothing is due ten minutes earlier
    EXPECT_EQ(deck->dueCount(), 0);
    (void)p->grab(); // a draw
    QTest::qWait(0);
    EXPECT_FALSE(deck->studyNowButton()->isVisibleTo(p.get())) << "the button follows the count at the next draw";
}

// The due count is what Study Now reviews: new cards only up to what is
// left of the day's "Daily New Cards".
TEST_F(QuizPanelHosts, TheDueCountFollowsTheDailyNewLimit)
{
    // A limit of 4 less the one new card reviewed today leaves 3. With the two learned cards that
    // are due this makes 5; without the limit it would be 7 + 2 = 9, the figure the labels must
    // not show.
    Preferences::shared().setValue(QuizSettings::dailyNewLimitKey, 4);
    const LibraryItem a = addItem(QStringLiteral("Alpha"));
    for (int i = 0; i < 7; ++i)
        addCard(idText(a), QStringLiteral("new %1").arg(i), -30 + i);
    addCard(idText(a), QStringLiteral("review due"), -40, QStringLiteral("review"));
    addCard(idText(a), QStringLiteral("learning due"), -35, QStringLiteral("learning"));
    // One new card was already reviewed today: three are left.
    const QuizCardRecord seen = addCard(idText(a), QStringLiteral("seen today"), 60 * 24, QStringLiteral("learning"));
    // The log row records the state 'new' although the card is 'learning' by now; it stands for
    // the new card already used up today. The card itself is due tomorrow and adds nothing to the
    // due count.
    catalog().dbQueue().write([&](db::Database &db) {
        db.execute(QStringLiteral("INSERT INTO quiz_review_log (id, card_id, rating, state, scheduled_days, elapsed_days, reviewed_at) "
                                  "VALUES (?, ?, 3, 'new', 0, 0, ?)"),
                   {CatalogDatabase::newIdText(), seen.id, CatalogDatabase::formatDate(now)});
    });
    auto p = panel();
    p->show();
    CollectionQuizDeckView *deck = p->deckView();
    ASSERT_TRUE(deck);
    // The tile for new cards is not capped: it shows all seven, and the limit applies to the due
    // count alone.
    EXPECT_EQ(deck->newCount(), 7);
    EXPECT_EQ(deck->dueCount(), 5) << "two learned cards and three new ones";
    EXPECT_EQ(deck->studyNowDueText(), QStringLiteral("(5 due)"));
    const QList<QLabel *> labels = deck->findChildren<QLabel *>();
    QStringList texts;
    for (QLabel *l : labels)
        if (l->isVisibleTo(p.get()))
            texts << l->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("5"))) << texts.join(u'|').toStdString();
    EXPECT_FALSE(texts.contains(QStringLiteral("9"))) << texts.join(u'|').toStdString();
    deck->studyNowButton()->click();
    ASSERT_TRUE(state->quizReviewSession());
    EXPECT_EQ(state->quizReviewSession()->quizCardsVM->dueCards().size(), 5) << "the review takes what the panel counted";
    // The preference does not belong to this fixture's state, so it is removed to keep the limit
    // from reaching later tests.
    Preferences::shared().remove(QuizSettings::dailyNewLimitKey);
}

// A paper added to a collection after its cards were made brings them.
TEST_F(QuizPanelHosts, ACollectionListsTheCardsOfThePapersItHolds)
{
    const LibraryItem a = addItem(QStringLiteral("Alpha"));
    for (int i = 0; i < 5; ++i)
        addCard(idText(a), QStringLiteral("card %1").arg(i), -10 + i);
    // The cards already exist and carry no collection id. They can be found only through the
    // membership of their item.
    const QString shelf = addCollection(QStringLiteral("Shelf"), {a});
    store().setSelectedCollectionId(QUuid::fromString(shelf));
    auto p = panel(QStringLiteral("Shelf"));
    p->show();
    EXPECT_EQ(previews(*p), (QStringList{"card 0 @ Alpha", "card 1 @ Alpha", "card 2 @ Alpha", "card 3 @ Alpha", "card 4 @ Alpha"}));
    EXPECT_EQ(p->header()->subtitle(), QStringLiteral("5 cards in Shelf"));
    ASSERT_TRUE(p->deckView());
    EXPECT_FALSE(p->emptyState()) << "not \"No Quiz Cards\"";
    EXPECT_EQ(p->deckView()->dueCount(), 5);
}

TEST_F(QuizPanelHosts, StudyNowReviewsEveryDueCardOfTheCollectionsItems)
{
    const LibraryItem a = addItem(QStringLiteral("Alpha"));
    const LibraryItem b = addItem(QStringLiteral("Beta"));
    // An audio item, so the review is seen to cover more than PDFs.
    const LibraryItem c = addItem(QStringLiteral("Gamma"), QStringLiteral("audio"));
    addCard(idText(b), QStringLiteral("first due"), -20);
    addCard(idText(a), QStringLiteral("second due"), -10);
    addCard(idText(c), QStringLiteral("third due"), -5);
    addCard(idText(a), QStringLiteral("not yet"), 30, QStringLiteral("learning"));
    auto p = panel();
    p->show();
    ASSERT_TRUE(p->deckView());
    EXPECT_EQ(p->deckView()->studyNowDueText(), QStringLiteral("(3 due)"));
    p->deckView()->studyNowButton()->click();
    ASSERT_TRUE(state->quizReviewSession());
    QuizCardsViewModel *cards = state->quizReviewSession()->quizCardsVM;
    ASSERT_TRUE(cards);
    EXPECT_TRUE(cards->isReviewing());
    QStringList shown;
    for (const QuizCard &card : cards->dueCards())
        shown << card.previewText();
    // One queue over three items, ordered by due time (-20, -10, -5) and not by item. The card due
    // in 30 minutes stays out.
    EXPECT_EQ(shown, (QStringList{QStringLiteral("first due"), QStringLiteral("second due"), QStringLiteral("third due")}));
    ASSERT_TRUE(cards->currentCard());
    EXPECT_FALSE(state->activeTab()) << "no item tab is opened for it";
}

TEST_F(QuizPanelHosts, ARowWithoutAUuidSelectsNothing)
{
    const LibraryItem audio = addItem(QStringLiteral("Talk"), QStringLiteral("audio"));
    const QString shelf = addCollection(QStringLiteral("Shelf"), {audio});
    // The item id matches no item, so the collection id is the card's only link to the shelf. The
    // panel must look for cards by collection as well as by item to list it.
    addCard(QStringLiteral("not-a-uuid"), QStringLiteral("orphan"), -40, QStringLiteral("new"), shelf);
    auto p = panel();
    p->show();
    // The panel was shown on All Items, where this card has no listed item; the new selection
    // reloads it with the shelf's cards.
    store().setSelectedCollectionId(QUuid::fromString(shelf));
    ASSERT_FALSE(p->cardRows().isEmpty());
    ASSERT_EQ(p->cardRows().front().card.itemId, QStringLiteral("not-a-uuid"));
    EXPECT_FALSE(p->cardRows().front().itemTitle);
    p->selectCardItem(p->cardRows().front());
    EXPECT_TRUE(state->selectedLibraryItemIDs().isEmpty()) << "a row without a UUID selects nothing";
}

TEST_F(QuizPanelHosts, ARowPressSelectsOnlyItsItemAndTabsKeepTheRows)
{
    const LibraryItem a = addItem(QStringLiteral("Alpha"));
    const LibraryItem b = addItem(QStringLiteral("Beta"));
    addCard(idText(a), QStringLiteral("a1"), -10);
    addCard(idText(b), QStringLiteral("b1"), -5);
    // Both items start out selected, so the press has to replace the selection: merely adding Beta
    // would leave two.
    state->setSelectedLibraryItemIDs({a.id, b.id});
    auto p = panel();
    p->show();
    p->setTab(CollectionQuizTab::browse);
    QListView *list = p->browseList();
    ASSERT_TRUE(list);
    ASSERT_EQ(list->model()->rowCount(), 2);
    // Lets pending layout work run, so that `visualRect` gives the row's real place for the click.
    QTest::qWait(0);
    const QRect second = list->visualRect(list->model()->index(1, 0));
    ASSERT_TRUE(second.isValid());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second.center());
    // Row 1 is Beta's card, since -5 comes after -10 in the order by due time.
    EXPECT_EQ(state->selectedLibraryItemIDs(), QSet<QUuid>{b.id});

    const int loads = p->loadCount();
    p->tabButtons().front()->click();
    EXPECT_EQ(p->tab(), CollectionQuizTab::deck);
    EXPECT_EQ(p->cardRows().size(), 2) << "a tab switch keeps the rows";
    store().setSearchText(QStringLiteral("Alpha"));
    QTest::qWait(0);
    EXPECT_EQ(p->loadCount(), loads) << "search does not reload";
    EXPECT_EQ(p->cardRows().size(), 2);
}

TEST_F(QuizPanelHosts, ADeletedCollectionWhileShownFallsBackWithoutACrash)
{
    const LibraryItem a = addItem(QStringLiteral("Alpha"));
    const QString shelf = addCollection(QStringLiteral("Shelf"), {a});
    // Tied to the shelf by its own collection id, so deleting the shelf takes the card along
    // although Alpha stays in the library.
    addCard(idText(a), QStringLiteral("shelf card"), -1, QStringLiteral("new"), shelf);
    store().setSelectedCollectionId(QUuid::fromString(shelf));
    auto p = panel(QStringLiteral("Shelf"));
    p->show();
    ASSERT_EQ(p->cardRows().size(), 1);
    // Held as a value of its own, so the collection passed to `deleteCollection` does not depend
    // on the store's selection while that is being changed.
    const std::optional<PDFCollection> collection = store().selectedCollection();
    ASSERT_TRUE(collection);
    store().deleteCollection(*collection);
    QTest::qWait(0);
    // Loads once more on purpose: the selected collection no longer exists, and the read has to
    // cope with that and end in an empty state.
    p->loadCards();
    EXPECT_TRUE(p->cardRows().isEmpty()) << "the collection's cards went with it";
    EXPECT_TRUE(p->emptyState());
}

TEST_F(QuizPanelHosts, ManyListedIdsAndLongPreviewsLoadInOneRead)
{
    const LibraryItem a = addItem(QStringLiteral("Alpha"));
    addCard(idText(a), QString(10000, u'p'), -1);
    QList<QuizCard> cards;
    QList<LibraryItem> items;
    for (int i = 0; i < 100000; ++i) {
        LibraryItem item;
        item.id = QUuid::createUuid();
        item.title = QStringLiteral("T%1").arg(i);
        items << item;
    }
    // The one item with a card comes last, after 100,000 that are not in the catalogue, so neither
    // the query nor the matching of titles may stop early.
    items << a;
    QStringList ids;
    for (const LibraryItem &item : items)
        ids << CatalogDatabase::uuidText(item.id);
    const QuizCardService service(catalog());
    // One placeholder per id would exceed SQLite's default limit on bound variables; a single
    // array needs just one.
    cards = catalog().dbQueue().read([&](db::Database &db) { return service.fetchCardsForItems(db, ids); });
    ASSERT_EQ(cards.size(), 1) << "100,000 ids bound as one array";
    const QList<CollectionQuizCardRow> rows = collectionQuizCardRows(cards, items);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.front().itemTitle, QStringLiteral("Alpha"));

    // The panel lists the real library, which is Alpha alone. This half of the test is about the
    // 10,000-character front: the browse list has to lay it out and draw it.
    auto p = panel();
    p->show();
    p->setTab(CollectionQuizTab::browse);
    ASSERT_TRUE(p->browseList());
    EXPECT_FALSE(p->grab().isNull()) << "a 10,000-character preview paints";
}

} // namespace quiz_panel_hosts_test
