// The chat over the real application state: the library chat it makes
// records and lists its conversation, and the state's link gives the chat
// the store, the tabs and the tab in front, and opens items for citations.
#include "ChatTestSupport.h"

#include "app/AppState.h"
#include "viewer/DocumentViewModel.h"
#include "viewer/ViewerViewModel.h"

namespace vesk::chat_test::app_state_test {

// Both tests run the chat against a real AppState with started services, in a temporary home.
// Papers are imported from PDFs written on the spot and given a cite key, which a citation then
// resolves to an item, a tab and a page. The home is declared before the state, so it is in place
// when the state is built and outlives it; the destructor first waits for background indexing to
// finish.
class AppStateChatTest : public testing::Test
{
protected:
    AppStateChatTest() { m_state.startServices(); }
    ~AppStateChatTest() override { waitUntil([this] { return m_state.isBackgroundIndexTaskDone(); }, 10000); }

    LibraryItem importPDF(const QString &name, int pages, const QString &citeKey)
    {
        std::optional<LibraryItem> item = m_state.importService()->importPDF(writePDF(m_files.filePath(name), pages));
        EXPECT_TRUE(item);
        if (!item)
            return {};
        // The cite key goes straight into the table, so the store's caches are dropped and the
        // copy in hand is corrected to match.
        m_state.catalog()->dbQueue().write([&](db::Database &db) {
            db.execute(QStringLiteral("UPDATE items SET cite_key = ? WHERE id = ?"),
                       {citeKey, CatalogDatabase::uuidText(item->id)});
        });
        m_state.libraryStore()->invalidateCaches();
        item->citeKey = citeKey;
        return *item;
    }

    test::TempHome m_home;
    QTemporaryDir m_files;
    AppState m_state;
};

TEST_F(AppStateChatTest, TheLibraryChatListsItsConversationAfterTwoMessages)
{
    ChatViewModel *chat = m_state.ensureLibraryChatVM();
    ASSERT_TRUE(chat->sessionService());
    chat->recordSession(QStringLiteral("Which papers cite Vaswani?"));
    chat->setTurns({agent::Turn::make(agent::Turn::Role::user, QStringLiteral("Which papers cite Vaswani?"))});
    // The second message must join the same conversation: the list stays at one entry, still
    // titled by the first question, with a count of 2.
    chat->recordSession(QStringLiteral("And which disagree?"));
    chat->refreshSessionList();
    ASSERT_EQ(chat->sessionList().size(), 1u);
    EXPECT_EQ(chat->sessionList()[0].title, QStringLiteral("Which papers cite Vaswani?"));
    EXPECT_EQ(chat->sessionList()[0].messageCount, 2);
}

TEST_F(AppStateChatTest, TheLinkGivesTheStoreTheTabsAndOpensCitedItems)
{
    const LibraryItem item = importPDF(QStringLiteral("cited.pdf"), 4, QStringLiteral("lee2022"));
    EXPECT_EQ(m_state.libraryItemStore(), m_state.libraryStore()->store());
    EXPECT_TRUE(m_state.openTabLinks().isEmpty());
    EXPECT_FALSE(m_state.activeTabLink());

    ChatViewModel *chat = m_state.ensureLibraryChatVM();
    std::function<void()> delayed;
    // Catches the step the chat wants to run later, so the test can run it by hand once the tab is
    // open.
    chat->setDelayedStep([&](int, QObject *, std::function<void()> step) { delayed = std::move(step); });
    chat->openCitation(QStringLiteral("lee2022"), CitationAnchor{2, {}, {}, {}});
    ASSERT_EQ(m_state.openTabLinks().size(), 1);
    const std::optional<OpenTabLink> front = m_state.activeTabLink();
    ASSERT_TRUE(front && front->model);
    EXPECT_EQ(front->id, m_state.openTabs()[0]->id());
    EXPECT_EQ(front->title, m_state.openTabs()[0]->title());
    EXPECT_EQ(front->model->itemStorageKey(), item.storageKey);
    ASSERT_TRUE(delayed);
    delayed();
    // The anchor's 2 is used as a zero-based index, which fits the four-page file.
    EXPECT_EQ(front->model->viewer()->currentPageIndex(), 2);

    // The opened tab's own chat reaches the state through its document.
    ChatViewModel *documentChat = front->model->chat();
    ASSERT_NE(documentChat, nullptr);
    EXPECT_EQ(documentChat->itemId(), CatalogDatabase::uuidText(item.id));
    documentChat->openCitation(QStringLiteral("lee2022"), CitationAnchor{0, {}, {}, {}});
    // The document is already open, so the jump happens at once, without a delayed step.
    EXPECT_EQ(front->model->viewer()->currentPageIndex(), 0);
    EXPECT_EQ(m_state.openTabLinks().size(), 1) << "its own cite key opens nothing";
}

} // namespace vesk::chat_test::app_state_test
