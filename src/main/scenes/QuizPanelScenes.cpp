// Screenshot scenes of the quiz panels: a document's card list with its due
// badge, leech marks and due texts, a document without cards, and the
// library's collection panel on its Deck and Browse tabs and with nothing
// listed.
#include "../ScreenshotScenes.h"

#include "app/AppState.h"
#include "app/DocumentTab.h"
#include "app/views/AppDelegate.h"
#include "app/views/MainWindow.h"
#include "library/catalog/CatalogDatabase.h"
#include "library/catalog/CatalogRecords.h"
#include "library/store/LibraryStore.h"
#include "platform/db/Database.h"
#include "quiz/QuizCardService.h"
#include "quiz/QuizCardsViewModel.h"
#include "quiz/views/CollectionQuizCardsPanelView.h"
#include "viewer/DocumentState.h"
#include "viewer/DocumentViewModel.h"

#include <QTimer>

namespace vesk {
namespace quiz_panel_scenes {

// Fills the catalogue with sample quiz cards and brings up the panel that lists them, either
// beside a document or in the library. Cards start as CardSpec values, whose due times are offsets
// from the moment of storing, and storeCards turns them into records. The ensure functions look
// before they insert, so a later run on the same home folder reuses the items and cards it finds.
// Both show functions store first and then reload or drop what was loaded earlier, because the
// panels must read the new rows. The registration at the end ties scene names to these two
// functions.
struct CardSpec
{
    QuizContent content;
    // Written to the record as it stands; storeCards compares it with "new" to decide whether the
    // card gets a review history.
    const char *state;
    // Counted from the time of storing: -2 is two hours overdue, 24 * 12 is twelve days ahead.
    qint64 dueInHours;
    qint64 lapses = 0;
    qint64 scheduledDays = 0;
};

// Two of the six cards are already due, at -1 and -2 hours; the other four lie between 3 hours and
// 12 days ahead. The states and card types are mixed so that one list shows different due texts
// and faces, and the relearning card has the most lapses, six.
QList<CardSpec> documentCards()
{
    return {
        {ClozeContent{QStringLiteral("Self-attention costs {{c1::O(n²·d)}} per layer."), std::nullopt}, "new", -1},
        {ClozeContent{QStringLiteral("The {{c1::softmax}} turns scores into weights that sum to one, so every "
                                     "position spreads a unit of attention over the sequence."),
                      std::nullopt},
         "review", 24 * 12, 0, 12},
        {ChoiceContent{QStringLiteral("Which part of a transformer layer mixes positions?"),
                       {QStringLiteral("Attention"), QStringLiteral("Feed-forward")}, 0, std::nullopt},
         "relearning", -2, 6, 1},
        {FlashcardContent{QStringLiteral("Why scale the dot products by √d_k?"),
                          QStringLiteral("Large dot products push softmax into flat regions.")},
         "learning", 3, 0, 0},
        {FlashcardContent{QStringLiteral("What does multi-head attention add?"), QStringLiteral("Subspaces.")}, "review",
         24 * 4, 2, 4},
        {OrderingContent{QStringLiteral("Order the steps of one attention head."),
                         {QStringLiteral("Project"), QStringLiteral("Score"), QStringLiteral("Weight"),
                          QStringLiteral("Sum")}},
         "new", 5},
    };
}

// Inserts one record per spec without looking for earlier ones, so a second call for the same item
// adds a second set under fresh ids. ensureCards is the guard against that.
void storeCards(CatalogDatabase &catalog, const QString &itemId, const QList<CardSpec> &cards,
                const std::optional<QString> &collectionId = std::nullopt)
{
    // Read once for the whole list, so the distances between due times are exactly those of the
    // specs.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QuizCardService service(catalog);
    catalog.dbQueue().write([&](db::Database &db) {
        for (const CardSpec &spec : cards) {
            QuizCardRecord r;
            r.id = CatalogDatabase::newIdText();
            r.itemId = itemId;
            r.collectionId = collectionId;
            r.type = toRawValue(spec.content.type());
            r.contentJson = QString::fromUtf8(spec.content.toJson());
            r.state = QString::fromLatin1(spec.state);
            // Hours become seconds here: a spec of -2 gives addSecs(-7200), a due time two hours
            // before now.
            r.dueAt = CatalogDatabase::formatDate(now.addSecs(3600 * spec.dueInHours));
            r.lapses = spec.lapses;
            r.scheduledDays = spec.scheduledDays;
            // A new card has no review behind it and keeps the record's defaults. Cards in another
            // state get the same made-up history, last reviewed two days ago.
            if (r.state != u"new") {
                r.stability = 4;
                r.difficulty = 6;
                r.reps = 5;
                r.lastReviewAt = CatalogDatabase::formatDate(now.addDays(-2));
            }
            r.createdAt = r.updatedAt = CatalogDatabase::formatDate(now);
            service.insertCard(db, r);
        }
    });
}

// Gives the id of the catalogue row with this storage key, or nullopt when there is no such row.
std::optional<QString> itemWithKey(CatalogDatabase &catalog, const QString &storageKey)
{
    return catalog.dbQueue().read([&](db::Database &db) {
        const auto row = db.fetchOne(QStringLiteral("SELECT id FROM items WHERE storage_key = ?"), {storageKey});
        return row ? std::optional<QString>(row->text(QStringLiteral("id"))) : std::nullopt;
    });
}

bool hasCards(CatalogDatabase &catalog, const QString &itemId)
{
    return catalog.dbQueue().read([&](db::Database &db) {
        // COUNT(*) gives a row even when no card matches, so value_or(0) only covers a query
        // without a result. Cards count whatever their state.
        return db.fetchScalar(QStringLiteral("SELECT COUNT(*) FROM quiz_cards WHERE item_id = ?"), {itemId})
                   .value_or(0)
                   .toLongLong()
               > 0;
    });
}

// The item with the storage key, made when the home folder has none yet
// (the light and dark runs share it).
QString ensureItem(CatalogDatabase &catalog, const QString &title, const QString &storageKey)
{
    // A found item is returned unchanged; the title matters only when a new one is made.
    if (const auto id = itemWithKey(catalog, storageKey))
        return *id;
    ItemRecord item;
    item.id = CatalogDatabase::newIdText();
    item.userId = QStringLiteral("local");
    item.storageKey = storageKey;
    item.title = title;
    item.syncStatus = QStringLiteral("local");
    item.processingStatus = QStringLiteral("none");
    item.createdAt = item.updatedAt = CatalogDatabase::nowText();
    catalog.dbQueue().write([&](db::Database &db) { db.insert(item); });
    return item.id;
}

// A single stored card is enough to skip the whole list. Edited specs therefore show up only for
// an item that has no cards yet.
void ensureCards(CatalogDatabase &catalog, const QString &itemId, const QList<CardSpec> &cards)
{
    if (!hasCards(catalog, itemId))
        storeCards(catalog, itemId, cards);
}

// The PDF tab's item id, made in the catalogue when the tab has none.
std::optional<QString> documentItem(AppState &state, DocumentTab *tab)
{
    CatalogDatabase *catalog = state.catalog();
    DocumentViewModel *model = tab->viewModel();
    if (!catalog)
        return std::nullopt;
    // A model that already has a database keeps it.
    if (!model->database())
        model->setDatabase(catalog);
    // A key alone is not enough: it must also have a row in the catalogue, or the code goes on to
    // the fixed key below.
    if (const auto key = model->itemStorageKey())
        if (const auto id = itemWithKey(*catalog, *key))
            return id;
    // Reached when the tab has no key or its key has no row. The tab then takes this fixed key, by
    // which the next run finds the same item again.
    const QString key = QStringLiteral("QUIZPANELSHOT");
    model->setItemStorageKey(key);
    return ensureItem(*catalog, QStringLiteral("Attention Is All You Need"), key);
}

void showDocumentPanel(AppDelegate &delegate, bool withCards)
{
    AppState *state = delegate.appState();
    if (!state)
        return;
    // Only the first PDF tab is used; the return at the end of the body stops the search there.
    // Without a PDF tab nothing changes.
    for (DocumentTab *tab : state->openTabs()) {
        if (tab->content() != TabContentKind::pdf)
            continue;
        state->setActiveTabID(tab->id());
        const auto itemId = documentItem(*state, tab);
        // Without withCards the storing is merely skipped; cards the item already has are left in
        // place.
        if (withCards && itemId && state->catalog())
            ensureCards(*state->catalog(), *itemId, documentCards());
        // The tab's quiz model may have loaded before the cards were there.
        if (QuizCardsViewModel *cards = tab->viewModel()->quizCards()) {
            // The id is resolved before the load, since documentItem may just have given the tab
            // its storage key.
            cards->resolveItemId();
            cards->load();
        }
        tab->viewModel()->state()->setRightPanelMode(RightPanelMode::quizCards);
        return;
    }
}

void showCollectionPanel(AppDelegate &delegate, std::optional<CollectionQuizTab> tab, bool empty)
{
    AppState *state = delegate.appState();
    LibraryStore *store = state ? state->libraryItemStore() : nullptr;
    if (!store)
        return;
    CatalogDatabase &catalog = store->database();
    // The empty variant stores nothing and selects the bin further down, where no code here puts
    // an item.
    if (!empty) {
        const QString a = ensureItem(catalog, QStringLiteral("Attention Is All You Need"), QStringLiteral("QUIZLIBA"));
        const QString b = ensureItem(catalog, QStringLiteral("BERT: Pre-training of Deep Bidirectional Transformers"),
                                     QStringLiteral("QUIZLIBB"));
        ensureCards(catalog, a, documentCards());
        ensureCards(catalog, b,
                    {{FlashcardContent{QStringLiteral("What does BERT mask during pre-training?"), QStringLiteral("15%")},
                      "new", -3},
                     {ClozeContent{QStringLiteral("BERT reads text {{c1::in both directions}}."), std::nullopt},
                      "learning", -1, 0, 0}});
        // The rows went straight into the catalogue and not through the store, so its caches are
        // dropped before the selection below makes it list items.
        store->invalidateCaches();
    }
    store->setSelectedCollectionId(empty ? PDFCollection::binId : PDFCollection::allItemsId);
    state->setLibraryDetailTab(LibraryDetailTab::quizCards);
    if (!tab)
        return;
    // The panel is looked up when the timer fires, after the event loop has had time to build it
    // for the new selection. The main window is the timer's context, so Qt drops the call if the
    // window is destroyed first. The delegate is held by reference and must outlive the delay; the
    // tab is copied.
    QTimer::singleShot(300, delegate.mainWindow(), [&delegate, tab] {
        MainWindow *window = delegate.mainWindow();
        if (auto *panel = window ? window->findChild<CollectionQuizCardsPanelView *>() : nullptr)
            panel->setTab(*tab);
    });
}

// The document scenes ask for open documents because showDocumentPanel searches the tabs for a
// PDF. The collection scenes work on the library store alone, and those passing nullopt leave the
// panel on the tab it opens with.
const ScreenshotSceneRegistration registration{{
    {.name = QStringLiteral("quiz-panel-document"), .withDocuments = true,
     .apply = [](AppDelegate &d) { showDocumentPanel(d, true); }},
    {.name = QStringLiteral("quiz-panel-document-empty"), .withDocuments = true,
     .apply = [](AppDelegate &d) { showDocumentPanel(d, false); }},
    {.name = QStringLiteral("quiz-panel-collection-deck"), .withDocuments = false,
     .apply = [](AppDelegate &d) { showCollectionPanel(d, std::nullopt, false); }},
    {.name = QStringLiteral("quiz-panel-collection-browse"), .withDocuments = false,
     .apply = [](AppDelegate &d) { showCollectionPanel(d, CollectionQuizTab::browse, false); }},
    {.name = QStringLiteral("quiz-panel-collection-empty"), .withDocuments = false,
     .apply = [](AppDelegate &d) { showCollectionPanel(d, std::nullopt, true); }},
}};

} // namespace quiz_panel_scenes
} // namespace vesk
