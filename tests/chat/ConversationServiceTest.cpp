// The conversation rows on a catalogue made by the real migrations: create,
// list, update and delete; the library chat's rows (no item) apart from the
// documents'; rows that do not read; and the library's rows through the
// removal and the merge of items.
#include "ChatTestSupport.h"

#include "library/catalog/CatalogRecords.h"
#include "viewer/DocumentViewModel.h"

#include <QDateTime>
#include <QTest>

namespace vesk::chat_test::service_test {

using agent::Turn;

// Runs the service both directly and behind chat models on the inherited m_catalog. Results are
// read back two ways: through the service's own list, which shows what a caller sees, and by SQL
// on the database queue, which shows what is stored even where a list would hide it.
class ConversationServiceTest : public ChatFixture
{
protected:
    // The catalogue belongs to the base class, so it is constructed before this initialiser takes
    // its address and destroyed after the service.
    ConversationService m_service{&m_catalog};

    // Keeps the order the service returns, so comparing with a literal list checks the sorting as
    // well as the membership. An empty optional is passed on as it is and is a query of its own,
    // not a request for everything.
    QStringList titles(const std::optional<QString> &itemId)
    {
        QStringList out;
        for (const ConversationMeta &meta : m_service.list(itemId))
            out.append(meta.title);
        return out;
    }
    // Counts the whole table whatever the item, so a row filed under an unexpected item still
    // shows up here.
    qint64 rowCount()
    {
        return m_catalog.dbQueue().read([](db::Database &db) {
            return db.fetchScalar(QStringLiteral("SELECT COUNT(*) FROM conversations"))->toLongLong();
        });
    }
    // Sends two messages the way the chat records them.
    static void twoMessages(ChatViewModel &chat, const QString &first)
    {
        // The order matters: the first call records the session while no turns are set, and the
        // second comes with two turns in place. The title stays the first message, and the count
        // expected afterwards is 3, the two turns plus the message being sent.
        chat.recordSession(first);
        Turn user = Turn::make(Turn::Role::user, first);
        Turn answer = Turn::make(Turn::Role::assistant, QStringLiteral("answer"));
        chat.setTurns({user, answer});
        chat.recordSession(QStringLiteral("and then"));
    }
};

TEST_F(ConversationServiceTest, ACreatedRowIsListedWithCountZeroAndEqualTimes)
{
    const LibraryItem item = importPDF(QStringLiteral("a.pdf"), 1);
    const QUuid id = QUuid::createUuid();
    // A millisecond of slack keeps the lower bound valid however the creation time is rounded when
    // it is stored.
    const QDateTime before = QDateTime::currentDateTimeUtc().addMSecs(-1);
    const std::optional<ConversationMeta> created = m_service.create(id, QStringLiteral("Hello"), CatalogDatabase::uuidText(item.id));
    ASSERT_TRUE(created);
    const std::vector<ConversationMeta> listed = m_service.list(CatalogDatabase::uuidText(item.id));
    ASSERT_EQ(listed.size(), 1u);
    // What create returns has to equal what a fresh read of the row gives, times included.
    EXPECT_EQ(listed[0], *created);
    EXPECT_EQ(listed[0].id, id);
    EXPECT_EQ(listed[0].itemId, item.id);
    EXPECT_EQ(listed[0].messageCount, 0);
    EXPECT_EQ(listed[0].createdAt, listed[0].lastMessageAt);
    EXPECT_GE(listed[0].createdAt, before);
    // Reads the raw record because a QUuid has no letter case: only the stored text can show
    // whether the id was written in upper case.
    const auto stored = m_catalog.dbQueue().read([&](db::Database &db) {
        return db.fetchOne<ConversationRecord>(QStringLiteral("SELECT * FROM conversations"));
    });
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->id, CatalogDatabase::uuidText(id)) << "canonical upper-case UUID text";
    // The caller passes no user, so this value has to come from the service itself.
    EXPECT_EQ(stored->userId, QStringLiteral("local"));
}

TEST_F(ConversationServiceTest, ListingKeepsItemsAndTheLibraryApartMostRecentFirst)
{
    const LibraryItem a = importPDF(QStringLiteral("a.pdf"), 1);
    const LibraryItem b = importPDF(QStringLiteral("b.pdf"), 1);
    const QString aId = CatalogDatabase::uuidText(a.id), bId = CatalogDatabase::uuidText(b.id);
    const QUuid older = QUuid::createUuid();
    ASSERT_TRUE(m_service.create(older, QStringLiteral("a older"), aId));
    // Nothing waits between the creations, so two rows may carry the same millisecond. The later
    // one is expected first in that case too.
    ASSERT_TRUE(m_service.create(QUuid::createUuid(), QStringLiteral("a newer"), aId));
    ASSERT_TRUE(m_service.create(QUuid::createUuid(), QStringLiteral("b"), bId));
    ASSERT_TRUE(m_service.create(QUuid::createUuid(), QStringLiteral("library"), ConversationService::libraryItemId));
    EXPECT_EQ(titles(aId), (QStringList{"a newer", "a older"}));
    EXPECT_EQ(titles(bId), QStringList{"b"});
    EXPECT_EQ(titles(ConversationService::libraryItemId), QStringList{"library"});
    EXPECT_EQ(titles(std::nullopt), QStringList{"library"}) << "rows without item, never an item's";

    // An update within the creations' own millisecond would tie with them.
    const QString created = CatalogDatabase::nowText();
    // The reference text is taken after the last creation, so once the clock's text differs from
    // it, the update's time is later than that of every row above. Without the wait the order
    // checked next would depend on the machine's speed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return CatalogDatabase::nowText() != created; }));
    m_service.update(older, QStringLiteral("a older, updated"), 4);
    EXPECT_EQ(titles(aId), (QStringList{"a older, updated", "a newer"})) << "an update moves it to the head";
    EXPECT_EQ(m_service.list(aId)[0].messageCount, 4);
    m_service.update(QUuid::createUuid(), QStringLiteral("nobody"), 1); // no row: no change, no failure
    m_service.remove(older);
    // The second call finds no row and must pass quietly, leaving the item's other conversation in
    // place.
    m_service.remove(older);
    EXPECT_EQ(titles(aId), QStringList{"a newer"});
}

TEST_F(ConversationServiceTest, ASecondCreationWithTheSameIdFailsAndKeepsTheFirst)
{
    const QUuid id = QUuid::createUuid();
    ASSERT_TRUE(m_service.create(id, QStringLiteral("first"), ConversationService::libraryItemId));
    // A refused creation is reported by an empty optional. The title checked next shows that the
    // stored row was not overwritten.
    EXPECT_FALSE(m_service.create(id, QStringLiteral("second"), ConversationService::libraryItemId));
    EXPECT_EQ(titles(ConversationService::libraryItemId), QStringList{"first"});
    EXPECT_FALSE(m_service.create(QUuid::createUuid(), QStringLiteral("x"), QStringLiteral("not-an-item")))
        << "an item that does not exist fails the foreign key";
    // Counting the table also covers the row for the missing item, which the list of the library's
    // conversations would not show.
    EXPECT_EQ(rowCount(), 1);
}

TEST_F(ConversationServiceTest, RowsThatDoNotReadGetTheFallbacks)
{
    m_catalog.dbQueue().inDatabase([](db::Database &db) { db.execute(QStringLiteral("PRAGMA foreign_keys = OFF")); });
    m_catalog.dbQueue().write([](db::Database &db) {
        // Four columns are unreadable in their own way: two ids that are no UUIDs, a word for a
        // date, and a date with month 13, day 45 and hour 99. Title and count are sound and must
        // come through unchanged.
        db.execute(QStringLiteral("INSERT INTO conversations (id, user_id, item_id, title, message_count, created_at, "
                                  "updated_at) VALUES ('chat-7', 'local', 'old-item', 'Imported', 2, 'yesterday', "
                                  "'2024-13-45T99:00:00.000Z')"));
    });
    // Switching enforcement on again does not check rows already stored, so the orphan stays while
    // later statements on the connection are checked as usual.
    m_catalog.dbQueue().inDatabase([](db::Database &db) { db.execute(QStringLiteral("PRAGMA foreign_keys = ON")); });
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    const std::vector<ConversationMeta> listed = m_service.list(QStringLiteral("old-item"));
    ASSERT_EQ(listed.size(), 1u) << "listed by exact match on its text";
    EXPECT_FALSE(listed[0].id.isNull()) << "a fresh id for one that is no UUID";
    // The row was found by its item text, yet that text is no UUID, so the field stays empty
    // instead of getting an invented id.
    EXPECT_FALSE(listed[0].itemId);
    EXPECT_EQ(listed[0].title, QStringLiteral("Imported"));
    EXPECT_EQ(listed[0].messageCount, 2);
    EXPECT_GE(listed[0].createdAt, before) << "an unreadable date reads as now";
    EXPECT_GE(listed[0].lastMessageAt, before);
}

TEST_F(ConversationServiceTest, TheLibraryChatListsItsConversationAfterTwoMessages)
{
    std::unique_ptr<ChatViewModel> chat(ChatViewModel::initForLibrary());
    chat->setItemId(ConversationService::libraryItemId);
    // initForLibrary is given no catalogue, so the service is handed over before the first message
    // is recorded.
    chat->setSessionService(ConversationService{&m_catalog});
    twoMessages(*chat, QStringLiteral("What do my papers say about attention?"));
    chat->refreshSessionList();
    ASSERT_EQ(chat->sessionList().size(), 1u);
    EXPECT_EQ(chat->sessionList()[0].id, chat->sessionId());
    EXPECT_EQ(chat->sessionList()[0].title, QStringLiteral("What do my papers say about attention?"));
    EXPECT_EQ(chat->sessionList()[0].messageCount, 3);
    // The library's item id given above comes back as no item at all.
    EXPECT_FALSE(chat->sessionList()[0].itemId);
}

TEST_F(ConversationServiceTest, ADocumentsRowsStayOutOfTheLibrarysListAndAnOutsideDocumentWritesNone)
{
    const LibraryItem item = importPDF(QStringLiteral("paper.pdf"), 1);
    FakeAppState app(&m_store, &m_catalog);
    ChatViewModel *document = app.openPDF(item)->chat();
    twoMessages(*document, QStringLiteral("About this paper"));

    DocumentViewModel outside(ContentType::markdown);
    // This model gets the same catalogue and store as a library document, so only the lack of an
    // item can explain why it writes no row.
    outside.setDatabase(&m_catalog);
    outside.setLibraryStore(&m_store);
    twoMessages(*outside.chat(), QStringLiteral("About a file on disk"));

    std::unique_ptr<ChatViewModel> library(ChatViewModel::initForLibrary());
    library->setItemId(ConversationService::libraryItemId);
    library->setSessionService(ConversationService{&m_catalog});
    library->refreshSessionList();
    EXPECT_TRUE(library->sessionList().empty());
    document->refreshSessionList();
    ASSERT_EQ(document->sessionList().size(), 1u);
    EXPECT_EQ(document->sessionList()[0].itemId, item.id);
    EXPECT_EQ(rowCount(), 1) << "the document outside the library wrote no row";
}

TEST_F(ConversationServiceTest, TheLibrarysRowsSurviveRemovingAndMergingItems)
{
    const LibraryItem kept = importPDF(QStringLiteral("kept.pdf"), 1);
    // The differing page counts give the two files different content.
    const LibraryItem merged = importPDF(QStringLiteral("merged.pdf"), 2);
    ASSERT_TRUE(m_service.create(QUuid::createUuid(), QStringLiteral("library"), ConversationService::libraryItemId));
    ASSERT_TRUE(m_service.create(QUuid::createUuid(), QStringLiteral("kept's"), CatalogDatabase::uuidText(kept.id)));
    ASSERT_TRUE(m_service.create(QUuid::createUuid(), QStringLiteral("merged's"), CatalogDatabase::uuidText(merged.id)));

    m_store.mergeItems(kept, {merged});
    EXPECT_EQ(titles(ConversationService::libraryItemId), QStringList{"library"});
    // Sorted because the rows' times may tie, and the merge is tested for which rows move, not for
    // their order.
    QStringList keptTitles = titles(CatalogDatabase::uuidText(kept.id));
    keptTitles.sort();
    EXPECT_EQ(keptTitles, (QStringList{"kept's", "merged's"})) << "the merge moves the item's rows";

    m_store.removeItem(kept);
    EXPECT_EQ(titles(ConversationService::libraryItemId), QStringList{"library"});
    // Of the three rows created, the two now filed under the kept item go with it, including the
    // one that came from the merged item.
    EXPECT_EQ(rowCount(), 1);
}

} // namespace vesk::chat_test::service_test
