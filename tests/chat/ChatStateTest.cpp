// A new chat of either kind, what each creator sets, notification only on
// change (and always for the lists that are not compared), and the chat's
// and the research tool's provider settings.
#include "ChatTestSupport.h"

#include "library/support/Preferences.h"
#include "viewer/DocumentViewModel.h"
#include "VeskAI/ProviderRegistry.h"

#include <QTemporaryDir>

namespace vesk::chat_test::state_test {

class ChatStateTest : public ChatFixture {};

TEST_F(ChatStateTest, ANewChatOfEitherKindStartsEmpty)
{
    std::unique_ptr<ChatViewModel> library(ChatViewModel::initForLibrary());
    // Made only so that two session ids can be compared.
    std::unique_ptr<ChatViewModel> other(ChatViewModel::initForLibrary());
    DocumentViewModel model(ContentType::pdf);
    // Made directly instead of through `model.chat()`, so that the working directory can be passed
    // as absent.
    ChatViewModel *document = ChatViewModel::init(&model, std::nullopt);
    // Both kinds must start the same way; what sets them apart is checked after the loop.
    for (ChatViewModel *chat : {library.get(), document}) {
        EXPECT_TRUE(chat->turns().isEmpty());
        EXPECT_TRUE(chat->inputText().isEmpty());
        EXPECT_TRUE(chat->activeTokens().isEmpty());
        EXPECT_TRUE(chat->pendingAttachments().isEmpty());
        EXPECT_FALSE(chat->errorMessage());
        EXPECT_FALSE(chat->pendingToolConfirmation());
        EXPECT_FALSE(chat->isStreaming());
        EXPECT_FALSE(chat->sessionRecordCreated());
        EXPECT_EQ(chat->inputResetToken(), 0);
        EXPECT_FALSE(chat->sessionId().isNull());
        // `m_home` is a temporary home, so the conversations of a test never land in the user's
        // own data folder.
        EXPECT_EQ(chat->conversationsFolder(), m_home.dataFolder() + "/chats");
    }
    EXPECT_NE(library->sessionId(), other->sessionId()) << "each chat gets its own random session";
    EXPECT_FALSE(library->parentDocument());
    EXPECT_EQ(document->parentDocument(), &model);
    EXPECT_FALSE(library->toolContext());
    EXPECT_FALSE(document->toolContext()) << "no working directory given";
}

TEST_F(ChatStateTest, TheChatOfALibraryItemWorksInItsStorageFolderAndKeepsRows)
{
    const LibraryItem item = importPDF(QStringLiteral("paper.pdf"), 1);
    DocumentViewModel model(ContentType::pdf);
    // The chat is made the first time `model.chat()` is read, and later reads return the same
    // object. The database, the store and the storage key are therefore set before that first
    // read.
    model.setDatabase(&m_catalog);
    model.setLibraryStore(&m_store);
    model.setItemStorageKey(item.storageKey);
    ChatViewModel *chat = model.chat();
    ASSERT_NE(chat, nullptr);
    EXPECT_EQ(model.chat(), chat) << "read twice, made once";
    ASSERT_TRUE(chat->toolContext());
    const QString folder = CatalogDatabase::storageDirectory(item.storageKey);
    EXPECT_EQ(chat->toolContext()->workingDirectory, folder);
    // The item's own storage folder is the only path the tools are allowed, and it is also where
    // they work.
    EXPECT_EQ(chat->toolContext()->allowedPaths, QStringList{folder});
    EXPECT_TRUE(chat->toolContext()->bashOperations);
    // The chat holds the id in the catalogue's text form, the same form that `importPDF` uses to
    // find a row by id.
    EXPECT_EQ(chat->itemId(), CatalogDatabase::uuidText(item.id));
    ASSERT_TRUE(chat->sessionService());
    // Compared by address: the rows must go to the very catalogue the model was given.
    EXPECT_EQ(chat->sessionService()->database, &m_catalog);
}

TEST_F(ChatStateTest, ADocumentOutsideTheLibraryGetsNoRowsAndTheParentCanGo)
{
    // On the heap because the test deletes it midway, before the chat.
    auto *model = new DocumentViewModel(ContentType::markdown);
    // The database and the store are set just as for a library item. Only the storage key is
    // missing, so its absence is what leaves the chat without item, rows and tools.
    model->setDatabase(&m_catalog);
    model->setLibraryStore(&m_store);
    ChatViewModel *chat = model->chat();
    ASSERT_NE(chat, nullptr);
    EXPECT_FALSE(chat->itemId());
    EXPECT_FALSE(chat->sessionService()) << "no library item: no conversation rows";
    EXPECT_FALSE(chat->toolContext());

    // Kept alive past its model by someone else: the parent reads as absent.
    chat->setParent(nullptr);
    // The test owns the chat from here. The detaching comes first, because a QObject deletes its
    // children: a chat still attached would be destroyed with the model and then a second time by
    // this pointer.
    std::unique_ptr<ChatViewModel> kept(chat);
    delete model;
    // The chat must notice that its model has been destroyed and answer null, not hand out the old
    // address.
    EXPECT_EQ(kept->parentDocument(), nullptr);
}

// --- Notification -----------------------------------------------------------------------

struct NotifyCase
{
    const char *name;
    std::function<void(ChatViewModel &)> write; // written twice
    int notifications;                         // after both writes
};

class NotificationTest : public ChatFixture, public testing::WithParamInterface<NotifyCase> {};

TEST_P(NotificationTest, AWriteNotifiesWhenTheValueChangesOrAlwaysForUncomparedFields)
{
    std::unique_ptr<ChatViewModel> chat(ChatViewModel::initForLibrary());
    // Connected after construction, so nothing the chat announces while it is being set up is
    // counted.
    QSignalSpy changed(chat.get(), &ChatViewModel::changed);
    GetParam().write(*chat);
    GetParam().write(*chat);
    // A compared field gives 1: the first write changes it and the second finds the same value. An
    // uncompared field gives 2, one for each write.
    EXPECT_EQ(changed.count(), GetParam().notifications);
}

// Made once and returned again on later calls, so both writes of the Turns row pass the same turn.
// The count of 2 then comes from the list not being compared, not from two differing turns.
agent::Turn sampleTurn()
{
    static const agent::Turn turn = agent::Turn::make(agent::Turn::Role::user, QStringLiteral("q"));
    return turn;
}

// One id for the whole run. A new random id in each write would differ from the one before, and
// the rows that expect 1 would count 2.
const QUuid kFixedId = QUuid::createUuid();

// In the Attachments and ToolContext rows even the first write changes nothing, since a new
// library chat starts without either. Both writes still notify, which gives 2. Moving a row from
// one group to the other changes how often whoever listens to `changed` is called.
INSTANTIATE_TEST_SUITE_P(
    Fields, NotificationTest,
    testing::Values(
        NotifyCase{"InputText", [](ChatViewModel &c) { c.setInputText(QStringLiteral("draft")); }, 1},
        NotifyCase{"Streaming", [](ChatViewModel &c) { c.setStreaming(true); }, 1},
        NotifyCase{"ErrorMessage", [](ChatViewModel &c) { c.setErrorMessage(QStringLiteral("x")); }, 1},
        NotifyCase{"ResearchActivity", [](ChatViewModel &c) { c.setResearchActivity(QStringLiteral("r")); }, 1},
        NotifyCase{"ShowHistory", [](ChatViewModel &c) { c.setShowHistory(true); }, 1},
        NotifyCase{"ResetToken", [](ChatViewModel &c) { c.setInputResetToken(3); }, 1},
        NotifyCase{"SessionId", [](ChatViewModel &c) { c.setSessionId(kFixedId); }, 1},
        NotifyCase{"ItemId", [](ChatViewModel &c) { c.setItemId(QStringLiteral("library")); }, 1},
        NotifyCase{"Skill", [](ChatViewModel &c) { c.setSelectedSkill(agent::Skill{"s", "S", "", "", "", {}, {}, true}); }, 1},
        NotifyCase{"Tokens",
                   [](ChatViewModel &c) {
                       // Each write builds a new token with equal content, so a count of 1 shows
                       // that tokens are compared by value.
                       c.setActiveTokens({ChatCompletionItem{ChatCompletionItem::NoteRefPayload{kFixedId, "n", "p"}}});
                   },
                   1},
        NotifyCase{"SessionList", [](ChatViewModel &c) { c.setSessionList({ConversationMeta{kFixedId}}); }, 1},
        NotifyCase{"Turns", [](ChatViewModel &c) { c.setTurns({sampleTurn()}); }, 2},
        NotifyCase{"Attachments", [](ChatViewModel &c) { c.setPendingAttachments({}); }, 2},
        NotifyCase{"SessionService", [](ChatViewModel &c) { c.setSessionService(std::nullopt); }, 2},
        NotifyCase{"ToolContext", [](ChatViewModel &c) { c.setToolContext(std::nullopt); }, 2},
        NotifyCase{"AppState", [](ChatViewModel &c) { c.setAppState(nullptr); }, 2}),
    [](const auto &info) { return std::string(info.param.name); });

// --- Provider settings ----------------------------------------------------------------------

struct ProviderCase
{
    const char *name;
    // Written in this order to an empty settings file. A key that is not listed stays unset and
    // takes its default.
    std::vector<std::pair<QString, QVariant>> settings;
    ai::ProviderConfig chat;
    ai::ProviderConfig research;
};

// Two small providers in place of the real list, so the expectations do not move when real models
// come or go. It is built on the first call and kept until the process ends, so every row reads
// the same registry.
ai::ProviderRegistry &testRegistry()
{
    static ai::ProviderRegistry *registry = [] {
        auto *r = new ai::ProviderRegistry;
        ai::ProviderInfo anthropic;
        anthropic.id = QStringLiteral("anthropic");
        anthropic.defaultModelId = QStringLiteral("deep-1");
        // Apart from id and name, these two differ only in the flag before the last. The rows give
        // thinking to "deep-1" and never to "quick-1".
        anthropic.models = {ai::ModelInfo{"deep-1", "Deep", "anthropic", 0, 0, true, false},
                            ai::ModelInfo{"quick-1", "Quick", "anthropic", 0, 0, false, false}};
        r->registerProvider(anthropic);
        ai::ProviderInfo plain;
        plain.id = QStringLiteral("plain");
        // A second provider whose default model does not think, so changing the provider changes
        // the model and drops the thinking as well.
        plain.defaultModelId = QStringLiteral("flat-1");
        plain.models = {ai::ModelInfo{"flat-1", "Flat", "plain", 0, 0, false, false}};
        r->registerProvider(plain);
        return r;
    }();
    return *registry;
}

// Leaving out budget and effort means no thinking at all: both stay empty, which is not the same
// as a budget of 0.
ai::ProviderConfig config(const char *provider, const char *model, std::optional<int> budget = {},
                          std::optional<QString> effort = {})
{
    return ai::ProviderConfig{QString::fromUtf8(provider), QString::fromUtf8(model), budget, effort};
}

class ProviderConfigTest : public ChatFixture, public testing::WithParamInterface<ProviderCase> {};

TEST_P(ProviderConfigTest, SettingsGiveTheChatsAndTheResearchToolsConfiguration)
{
    QTemporaryDir dir;
    // A settings file of its own for each row, so the shared preferences are neither read nor
    // changed and no row sees another's keys.
    Preferences preferences(dir.filePath(QStringLiteral("settings.conf")));
    for (const auto &[key, value] : GetParam().settings)
        preferences.setValue(key, value);
    // Both configurations come from the same settings. Each row states both, so a key meant for
    // one that affects the other shows up.
    EXPECT_EQ(ChatViewModel::chatProviderConfig(preferences, testRegistry()), GetParam().chat);
    EXPECT_EQ(ChatViewModel::researchProviderConfig(preferences, testRegistry()), GetParam().research);
}

// With nothing stored the result is "anthropic", its default "deep-1", a budget of 10000 and the
// effort "high". A stored budget of 2048 is kept, while 0 and -5 both become 10000. "DEEP-1"
// matches no listed id, so it is passed on as written but gets no thinking. An unknown provider
// keeps its name with an empty model and does not fall back to "anthropic".
INSTANTIATE_TEST_SUITE_P(
    Settings, ProviderConfigTest,
    testing::Values(
        ProviderCase{"NothingStoredThinksWithTheDefaults", {}, config("anthropic", "deep-1", 10000, "high"),
                     config("anthropic", "deep-1")},
        ProviderCase{"EffortOffTurnsThinkingOff", {{"thinkingEffort", "off"}}, config("anthropic", "deep-1"),
                     config("anthropic", "deep-1")},
        ProviderCase{"AnotherEffortPassesUnchangedWithTheBudget",
                     {{"thinkingEffort", "medium"}, {"thinkingBudget", 2048}},
                     config("anthropic", "deep-1", 2048, "medium"), config("anthropic", "deep-1")},
        ProviderCase{"ABudgetBelowOneIsTenThousand", {{"thinkingBudget", 0}}, config("anthropic", "deep-1", 10000, "high"),
                     config("anthropic", "deep-1")},
        ProviderCase{"ANegativeBudgetIsTenThousand", {{"thinkingBudget", -5}},
                     config("anthropic", "deep-1", 10000, "high"), config("anthropic", "deep-1")},
        ProviderCase{"AModelThatDoesNotReasonGetsNoThinking", {{"aiModel", "quick-1"}}, config("anthropic", "quick-1"),
                     config("anthropic", "quick-1")},
        ProviderCase{"AnUnlistedModelIsUsedWithoutThinking", {{"aiModel", "custom-9"}}, config("anthropic", "custom-9"),
                     config("anthropic", "custom-9")},
        ProviderCase{"ModelLetterCaseCounts", {{"aiModel", "DEEP-1"}}, config("anthropic", "DEEP-1"),
                     config("anthropic", "DEEP-1")},
        ProviderCase{"AnUnknownProviderHasNoModel", {{"aiProvider", "nowhere"}}, config("nowhere", ""),
                     config("nowhere", "")},
        ProviderCase{"AnotherProvidersDefaultModel", {{"aiProvider", "plain"}}, config("plain", "flat-1"),
                     config("plain", "flat-1")},
        ProviderCase{"TheResearchModelKeepsTheProviderAndNeverThinks", {{"researchModel", "quick-1"}},
                     config("anthropic", "deep-1", 10000, "high"), config("anthropic", "quick-1")},
        ProviderCase{"AnEmptyResearchModelIsTheChatsModel", {{"researchModel", ""}},
                     config("anthropic", "deep-1", 10000, "high"), config("anthropic", "deep-1")}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace vesk::chat_test::state_test
