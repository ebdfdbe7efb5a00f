// The first chat panel over the application's way of reading providers:
// the store's first read asks the real keyring of scripts/test-env on a
// worker, so the panel is built and shown before the answer, its model
// button naming the model and closed, and fills in when the answer lands.
#include "ChatPageSupport.h"

#include "VeskAI/ConfiguredProviderStore.h"
#include "VeskAI/KeychainService.h"
#include "VeskAI/LocalProviderStore.h"
#include "VeskAI/ProviderRegistry.h"
#include "VeskAI/SettingsStore.h"
#include "chat/ChatViewModel.h"
#include "chat/views/AIChatView.h"
#include "chat/views/ChatInputBar.h"
#include "chat/views/ChatModelMenuButton.h"
#include "library/support/Preferences.h"
#include "platform/core/WorkerPool.h"

#include <gtest/gtest.h>

#include <QMenu>
#include <QThreadPool>
#include <QUuid>

#include <memory>

namespace chat_panel_keyring_test {

using namespace vesk;
using chat_page_support::waitUntil;

// The settings, registry and local store belong to the fixture and so outlive the configured store
// and panel that the test body builds over them.
class FirstPanel : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VESK_REQUIRE_SERVICE(chat_page_support::hasDisplay(), "an X display");
        VESK_REQUIRE_SERVICE(test::keyringAvailable(), "the Secret Service keyring");
        // Ten hex digits of a fresh UUID make the id new on each run, so the key written to the
        // real keyring cannot overwrite another entry, and TearDown can delete it by the same id.
        providerId = QStringLiteral("panel-") + QUuid::createUuid().toString(QUuid::Id128).left(10);
        ai::ProviderInfo p;
        p.id = providerId;
        p.displayName = QStringLiteral("Panel Provider");
        p.models = {ai::ModelInfo{QStringLiteral("panel-model"), QStringLiteral("Panel Model"), p.id, 1000, 100, false, false}};
        registry.registerProvider(p);
        // The panel's choice of provider and model is read from the shared preferences, which
        // outlive the fixture; TearDown removes both entries again.
        Preferences::shared().setValue(prefkeys::aiProvider, providerId);
        Preferences::shared().setValue(prefkeys::aiModel, QStringLiteral("panel-model"));
        ASSERT_TRUE(ai::KeychainService::setAPIKey(QStringLiteral("sk-panel"), providerId));
    }
    void TearDown() override
    {
        // The source set by the test captures a store local to the test body, which has been
        // destroyed by now, so the source goes before anything else.
        AIChatView::setProviderStoreSource({});
        // Pending worker jobs finish before the key and preferences are removed, so no background
        // read overlaps the clean-up.
        vesk::workerPool()->waitForDone();
        // GoogleTest runs TearDown even when SetUp stopped early; an empty id means it stopped at
        // a service check, before a key was written.
        if (!providerId.isEmpty())
            ai::KeychainService::deleteAPIKey(providerId);
        Preferences::shared().remove(prefkeys::aiModel);
        Preferences::shared().remove(prefkeys::aiProvider);
    }

    QString providerId;
    ai::ProviderRegistry registry;
    ai::InMemorySettingsStore settings;
    // Built from the two members above, so it must stay declared after them.
    ai::LocalProviderStore local{settings, &registry};
};

TEST_F(FirstPanel, ShowsBeforeTheKeyringAnswersAndFillsTheModelMenuAfter)
{
    ai::ConfiguredProviderStore store(settings, local, &registry, {}, nullptr,
                                      ai::ConfiguredProviderStore::FirstRead::inBackground);
    // Set before the panel is constructed, since its model button picks up the store from here.
    AIChatView::setProviderStoreSource([&store] { return &store; });
    std::unique_ptr<ChatViewModel> chat(ChatViewModel::initForLibrary());
    AIChatView panel(chat.get(), nullptr, {});
    panel.resize(400, 600);
    panel.show();
    ChatModelMenuButton *button = panel.inputBar()->modelMenuButton();
    // Built and shown with the answer still to come (it lands queued).
    ASSERT_FALSE(store.hasRead());
    EXPECT_EQ(button->providerStore(), &store);
    EXPECT_EQ(button->labelText(), QStringLiteral("Panel Model"));
    EXPECT_FALSE(button->isEnabled());

    // The answer is delivered through the event queue, so it can land only while this wait lets
    // events run.
    ASSERT_TRUE(waitUntil([&] { return store.hasRead(); }));
    EXPECT_EQ(store.configuredLLMProviderIds(), QSet<QString>{providerId});
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(button->labelText(), QStringLiteral("Panel Model"));
    QMenu *menu = button->rebuildMenu();
    ASSERT_FALSE(menu->actions().isEmpty());
    // The first entry of the menu must itself open a submenu; if it does not, the message prints
    // that entry's text.
    QMenu *modelMenu = menu->actions().constFirst()->menu();
    ASSERT_NE(modelMenu, nullptr) << menu->actions().constFirst()->text().toStdString();
    QStringList models;
    for (QAction *action : modelMenu->actions())
        models << action->text();
    // The submenu starts with the provider's name as an entry of its own, followed by its one
    // model, so both the texts and their order count.
    EXPECT_EQ(models, (QStringList{QStringLiteral("Panel Provider"), QStringLiteral("Panel Model")}));
}

} // namespace chat_panel_keyring_test
