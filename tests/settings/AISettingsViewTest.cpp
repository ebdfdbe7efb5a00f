// The AI page: its sections by what is configured, the pickers and the
// budget, the voice sections and hints, the add-provider sheet with its
// delayed push, and what the page writes when it leaves.
#include "AISettingsTestSupport.h"

#include "settings/views/AIProviderConfigView.h"
#include "settings/views/AISettingsView.h"
#include "settings/views/AddProviderSheet.h"
#include "settings/views/ProviderDetailView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include <memory>

using namespace vesk;
using vesk::ai_settings_test::AIWorld;
using vesk::ai_settings_test::waitUntil;

namespace {

// Each test seeds the preferences, the keyring or the test's environment, opens the page, works
// its widgets by object name through the helpers here, and then reads either the page's own
// values() or the preferences. The page holds edits in itself while it is shown, so a test checks
// Preferences after disappear() or after destroying the view. Widgets are looked up by whether
// they would be visible within their root, because a hidden section may still exist in the tree.
class AIPage : public AIWorld
{
protected:
    // Anything the page is to load must be stored before this call. The caller owns the view and
    // ends the visit itself, by disappear() or by destroying it.
    std::unique_ptr<AISettingsView> open()
    {
        auto view = std::make_unique<AISettingsView>(services());
        view->resize(640, 900);
        view->show();
        view->appear();
        // The voice keys come from the keyring without waiting.
        EXPECT_TRUE(waitUntil([&] {
            // A missing key ends the wait as well as a found one, since any state other than
            // reading will do. Without this wait a test could look at hints and key fields before
            // the keyring has answered.
            return view->elevenLabsKeyState() != AISettingsView::KeyState::reading
                   && view->fishAudioKeyState() != AISettingsView::KeyState::reading;
        }));
        return view;
    }

    // The id must be one of AIWorld's kTouched, or the key would stay in the keyring after the
    // test. A failed ASSERT here returns from this helper and not from the calling test.
    void configure(const QString &id)
    {
        // The key comes first and the provider second: for "deepseek" this stores "sk-deepseek".
        ASSERT_TRUE(ai::KeychainService::setAPIKey(QStringLiteral("sk-") + id, id));
        // The store is told to look again after the keyring write, so pages and sheets already
        // open can follow the change.
        store->refresh();
    }

    // Gives the ids of the visible row buttons in widget order, with the prefix cut off:
    // "providerRow:deepseek" with the prefix "providerRow:" gives "deepseek". Pass the colon too,
    // or it ends up in the id. Visibility is judged relative to the given view, so this also works
    // on a sheet that was never shown.
    static QStringList rows(const QWidget *view, const QString &prefix)
    {
        QStringList ids;
        for (const QPushButton *b : view->findChildren<QPushButton *>())
            if (b->objectName().startsWith(prefix) && b->isVisibleTo(const_cast<QWidget *>(view)))
                ids << b->objectName().mid(prefix.size());
        return ids;
    }

    // Chooses an entry as a user would, by the item's data and not its displayed text. A value the
    // picker does not offer fails at the index check, since findData gives -1.
    static void pick(QWidget *view, const QString &picker, const QString &value)
    {
        QComboBox *combo = child<QComboBox>(view, picker);
        ASSERT_TRUE(combo) << picker.toStdString();
        const int index = combo->findData(value);
        ASSERT_GE(index, 0) << value.toStdString();
        combo->setCurrentIndex(index);
        // QComboBox emits activated for user choices and not for setCurrentIndex, so it is sent by
        // hand. It goes out even when the index was already current, which lets a test pick the
        // same entry again.
        emit combo->activated(index);
    }

    // All hint labels share one object name, so the result is the visible texts in widget order
    // and comparisons depend on that order.
    static QStringList hints(const QWidget *view)
    {
        QStringList texts;
        for (const QLabel *label : view->findChildren<QLabel *>(QStringLiteral("hintText")))
            if (label->isVisibleTo(const_cast<QWidget *>(view)))
                texts << label->text();
        return texts;
    }
};

TEST_F(AIPage, NothingConfiguredStillOffersThinkingForAReasoningModel)
{
    const ai::ProviderInfo anthropic = *ai::ProviderRegistry::shared().provider(QStringLiteral("anthropic"));
    // Any model flagged as reasoning will do, so the test does not depend on a particular model
    // id. The check for the end iterator must come before the id is read below.
    const auto reasoning = std::find_if(anthropic.models.cbegin(), anthropic.models.cend(),
                                        [](const ai::ModelInfo &m) { return m.reasoning; });
    ASSERT_NE(reasoning, anthropic.models.cend());
    Preferences::shared().setValue(QStringLiteral("aiModel"), reasoning->id);
    // 500 lies below the range the buttons keep to. It is shown as stored until a button is
    // pressed.
    Preferences::shared().setValue(QStringLiteral("thinkingBudget"), 500);
    auto view = open();
    EXPECT_TRUE(rows(view.get(), QStringLiteral("providerRow:")).isEmpty());
    EXPECT_TRUE(child<QPushButton>(view.get(), QStringLiteral("addProviderButton")));
    EXPECT_EQ(child<QComboBox>(view.get(), QStringLiteral("chatProviderPicker")), nullptr);
    EXPECT_TRUE(child<QWidget>(view.get(), QStringLiteral("thinkingSection")));
    EXPECT_EQ(text(view.get(), QStringLiteral("thinkingBudgetLabel")), QStringLiteral("Budget: 500 tokens"));
    // Even a step down brings the budget up to the lowest allowed value: 500 becomes 1K.
    child<QToolButton>(view.get(), QStringLiteral("thinkingBudgetDown"))->click();
    EXPECT_EQ(text(view.get(), QStringLiteral("thinkingBudgetLabel")), QStringLiteral("Budget: 1K tokens"));
    // Enough clicks to run into the upper limit; the value must end at exactly 128000 and not
    // beyond it. The button is looked up again for each click.
    for (int i = 0; i < 200; ++i)
        child<QToolButton>(view.get(), QStringLiteral("thinkingBudgetUp"))->click();
    EXPECT_EQ(view->values().thinkingBudget, 128000);
}

TEST_F(AIPage, ProviderChangeResetsTheModelAndShowsItsFacts)
{
    configure(QStringLiteral("deepseek"));
    configure(QStringLiteral("anthropic"));
    Preferences::shared().setValue(QStringLiteral("aiModel"), QStringLiteral("not-a-model"));
    auto view = open();
    // The rows do not follow the order of configuring: deepseek was set up first and is listed
    // second.
    EXPECT_EQ(rows(view.get(), QStringLiteral("providerRow:")),
              (QStringList{QStringLiteral("anthropic"), QStringLiteral("deepseek")}));
    // An unknown model: no selection and no facts.
    EXPECT_EQ(child<QComboBox>(view.get(), QStringLiteral("chatModelPicker"))->currentIndex(), -1);
    EXPECT_EQ(child<QLabel>(view.get(), QStringLiteral("fact:Context Window")), nullptr);
    // No provider is stored, so the page starts on its default, anthropic, and this picks what is
    // already chosen. The unknown model must survive that.
    pick(view.get(), QStringLiteral("chatProviderPicker"), QStringLiteral("anthropic"));
    EXPECT_EQ(view->values().chatModel, QStringLiteral("not-a-model")); // the same provider: nothing changes
    // A real change of provider replaces the model, even an unknown one, with the new provider's
    // default, and the facts appear because that model is in the catalogue.
    pick(view.get(), QStringLiteral("chatProviderPicker"), QStringLiteral("deepseek"));
    const ai::ProviderInfo deepseek = *ai::ProviderRegistry::shared().provider(QStringLiteral("deepseek"));
    EXPECT_EQ(view->values().chatModel, deepseek.defaultModelId);
    EXPECT_EQ(text(view.get(), QStringLiteral("fact:Context Window")),
              ProviderDetailView::formatTokenCount(ai::ProviderRegistry::shared().model(deepseek.defaultModelId)->contextWindow));
    view->disappear();
    EXPECT_EQ(Preferences::shared().stringValue(QStringLiteral("aiModel")), deepseek.defaultModelId);
    EXPECT_EQ(Preferences::shared().stringValue(QStringLiteral("aiProvider")), QStringLiteral("deepseek"));
}

TEST_F(AIPage, LeavingWritesOnlyWhatChangedAndDestructionWrites)
{
    {
        // A first visit without edits stores the defaults. After it every later difference comes
        // from an edit or from another writer, not from a key that was missing.
        auto first = open();
        first->disappear();
    }
    EXPECT_EQ(Preferences::shared().stringValue(QStringLiteral("aiProvider")), QStringLiteral("anthropic"));
    EXPECT_TRUE(Preferences::shared().hasStoredValue(QStringLiteral("geminiTTSVoice")));

    auto view = open();
    // The chat panel and the ElevenLabs page write meanwhile.
    Preferences::shared().setValue(QStringLiteral("aiModel"), QStringLiteral("picked-in-chat"));
    Preferences::shared().setValue(QStringLiteral("elevenLabsVoiceId"), QStringLiteral("from-eleven-page"));
    // The one edit made on this page. The two values written from outside differ from what the
    // page loaded, so writing back everything would overwrite "picked-in-chat" and
    // "from-eleven-page".
    pick(view.get(), QStringLiteral("sttProviderPicker"), QStringLiteral("gemini"));
    // There is no disappear() before this, so the destructor has to do the saving.
    view.reset(); // quitting with the tab shown
    EXPECT_EQ(Preferences::shared().stringValue(QStringLiteral("voiceSTTProvider")), QStringLiteral("gemini"));
    EXPECT_EQ(Preferences::shared().stringValue(QStringLiteral("aiModel")), QStringLiteral("picked-in-chat"));
    EXPECT_EQ(Preferences::shared().stringValue(QStringLiteral("elevenLabsVoiceId")), QStringLiteral("from-eleven-page"));
}

TEST_F(AIPage, VoiceChatUsesTheChatDefaultUntilTurnedOff)
{
    configure(QStringLiteral("anthropic"));
    auto view = open();
    const ai::ProviderInfo anthropic = *ai::ProviderRegistry::shared().provider(QStringLiteral("anthropic"));
    const ai::ModelInfo model = *ai::ProviderRegistry::shared().model(anthropic.defaultModelId);
    EXPECT_EQ(text(view.get(), QStringLiteral("usingRow")), QStringLiteral("Anthropic / ") + model.name);
    // With the switch off, the voice pickers start from the chat provider and model instead of
    // being empty.
    child<QCheckBox>(view.get(), QStringLiteral("useChatDefault"))->setChecked(false);
    EXPECT_EQ(child<QComboBox>(view.get(), QStringLiteral("voiceProviderPicker"))->currentData().toString(),
              QStringLiteral("anthropic"));
    EXPECT_EQ(child<QComboBox>(view.get(), QStringLiteral("voiceModelPicker"))->currentData().toString(), model.id);
    pick(view.get(), QStringLiteral("voiceModelPicker"), anthropic.models.last().id);
    view->disappear();
    EXPECT_EQ(Preferences::shared().stringValue(QStringLiteral("voiceLLMModel")), anthropic.models.last().id);

    // On again after picking: written as the empty text.
    auto again = open();
    // A stored voice model is what turns the switch off when the page opens again.
    EXPECT_FALSE(child<QCheckBox>(again.get(), QStringLiteral("useChatDefault"))->isChecked());
    child<QCheckBox>(again.get(), QStringLiteral("useChatDefault"))->setChecked(true);
    again->disappear();
    // The fallback "x" tells a stored empty text from a missing key: a missing key would give "x".
    EXPECT_EQ(Preferences::shared().stringValue(QStringLiteral("voiceLLMModel"), QStringLiteral("x")), QString());
}

TEST_F(AIPage, HintsFollowTheStoreAndFishAudioFieldsAreShared)
{
    Preferences::shared().setValue(QStringLiteral("voiceSTTProvider"), QStringLiteral("openai"));
    Preferences::shared().setValue(QStringLiteral("voiceTTSProvider"), QStringLiteral("OpenAI"));
    auto view = open();
    // "OpenAI" is no service: the speech section shows the ElevenLabs rows.
    EXPECT_EQ(child<QComboBox>(view.get(), QStringLiteral("ttsProviderPicker"))->currentIndex(), -1);
    EXPECT_EQ(hints(view.get()),
              (QStringList{QStringLiteral("Add an OpenAI provider in Providers above; its API key is reused here."),
                           QStringLiteral("Add ElevenLabs in Providers above to use it.")}));
    // The resolver reads this hash at each lookup, so an entry added while the page is open counts
    // at the next refresh. A key from the environment is enough to drop the OpenAI hint.
    environment.insert(QStringLiteral("OPENAI_API_KEY"), QStringLiteral("sk-env"));
    store->refresh();
    EXPECT_EQ(hints(view.get()), QStringList{QStringLiteral("Add ElevenLabs in Providers above to use it.")});

    pick(view.get(), QStringLiteral("sttProviderPicker"), QStringLiteral("fishaudio"));
    pick(view.get(), QStringLiteral("ttsProviderPicker"), QStringLiteral("fishaudio"));
    // Speech-to-text and text-to-speech each have a key field under the same name. child() would
    // return just the first visible one, so all are collected and filtered here.
    const QList<QLineEdit *> keys = view->findChildren<QLineEdit *>(QStringLiteral("fishAudioKeyField"));
    QList<QLineEdit *> shown;
    for (QLineEdit *k : keys)
        if (k->isVisibleTo(view.get()))
            shown << k;
    ASSERT_EQ(shown.size(), 2);
    // The fields are compared with each other, and the line break must be gone from the key that
    // is stored: "fish\n" is saved as "fish".
    shown.at(0)->setText(QStringLiteral("fish\n"));
    EXPECT_EQ(shown.at(1)->text(), shown.at(0)->text());
    view->disappear();
    EXPECT_EQ(ai::KeychainService::apiKey(QStringLiteral("fishaudio")), QStringLiteral("fish"));
    EXPECT_EQ(Preferences::shared().stringValue(QStringLiteral("voiceTTSProvider")), QStringLiteral("fishaudio"));
}

TEST_F(AIPage, RefusedFishAudioKeyIsSaidAfterThePageLeft)
{
    Preferences::shared().setValue(QStringLiteral("voiceTTSProvider"), QStringLiteral("fishaudio"));
    auto view = open();
    child<QLineEdit>(view.get(), QStringLiteral("fishAudioKeyField"))->setText(QStringLiteral("fish-new"));
    // Swapped after the page has opened and been edited, so that only the save on leaving meets
    // the refusal. TearDown puts the usual store back before it deletes keys.
    ai::KeychainService::setStore(std::make_shared<ai_settings_test::RefusingWrites>());
    view->disappear();
    // The failure is reported later, from the event loop, so no alert may exist yet when
    // disappear() returns.
    EXPECT_TRUE(alerts.isEmpty());
    ASSERT_TRUE(waitUntil([&] { return !alerts.isEmpty(); }));
    EXPECT_EQ(alerts, QStringList{QStringLiteral("Failed to save key to Keychain")});
    // Reads still reach the real keyring, so an empty result means that nothing was stored.
    EXPECT_EQ(ai::KeychainService::apiKey(QStringLiteral("fishaudio")), std::nullopt);
}

TEST_F(AIPage, SheetPickClosesAndPushesAfterTheDelay)
{
    auto view = open();
    child<QPushButton>(view.get(), QStringLiteral("addProviderButton"))->click();
    AddProviderSheet *sheet = view->addProviderSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->size(), QSize(360, 400));
    // ElevenLabs comes once the keyring has said there is no key.
    EXPECT_TRUE(waitUntil([&] { return rows(sheet, QStringLiteral("sheetRow:")).contains(QStringLiteral("__elevenlabs__")); }));
    // Taken after the wait, so the list includes the late ElevenLabs row. That row's id is
    // "__elevenlabs__", while its key is stored under "elevenlabs".
    const QStringList offered = rows(sheet, QStringLiteral("sheetRow:"));
    EXPECT_EQ(offered.first(), QStringLiteral("openai")); // display order 0, then by name
    EXPECT_TRUE(offered.contains(QStringLiteral("__elevenlabs__")));
    // The sheet closes after this click, so its pointer must not be used again. The path is still
    // empty at once and is filled after the delay.
    child<QPushButton>(sheet, QStringLiteral("sheetRow:openai"))->click();
    EXPECT_TRUE(view->navigationPath().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return !view->navigationPath().isEmpty(); }));
    EXPECT_EQ(view->navigationPath(), QStringList{QStringLiteral("openai")});
    EXPECT_EQ(view->topPage()->providerId(), QStringLiteral("openai"));
    EXPECT_TRUE(waitUntil([&] { return view->addProviderSheet() == nullptr; }));

    // Back: the root again; no save happened on the way.
    EXPECT_FALSE(Preferences::shared().hasStoredValue(QStringLiteral("aiProvider")));
    child<QToolButton>(view.get(), QStringLiteral("backButton"))->click();
    EXPECT_TRUE(view->navigationPath().isEmpty());
}

TEST_F(AIPage, BackFromTheElevenLabsPageShowsTheVoiceItSaved)
{
    // Stored before the page opens, because the ElevenLabs row clicked below is there only with a
    // key.
    ASSERT_TRUE(ai::KeychainService::setAPIKey(QStringLiteral("el-key"), QStringLiteral("elevenlabs")));
    Preferences::shared().setValue(QStringLiteral("elevenLabsVoiceId"), QStringLiteral("old-voice"));
    auto view = open();
    // Both helpers look their widget up on each call, so no pointer is kept across a visit to
    // another page.
    const auto shownVoice = [&] { return child<QLineEdit>(view.get(), QStringLiteral("voiceIdField"))->text(); };
    const auto shownModel = [&] { return child<QComboBox>(view.get(), QStringLiteral("ttsModelPicker"))->currentText(); };
    ASSERT_EQ(shownVoice(), QStringLiteral("old-voice"));
    ASSERT_EQ(shownModel(), QStringLiteral("Turbo v2.5 (fastest)"));
    EXPECT_EQ(text(view.get(), QStringLiteral("referenceVoiceNote")),
              QStringLiteral("No reference voice recording comes with Vesklore: read-aloud uses the voice chosen here."));

    // Saved on the ElevenLabs page, then Back.
    child<QPushButton>(view.get(), QStringLiteral("providerRow:__elevenlabs__"))->click();
    ASSERT_EQ(view->navigationPath(), QStringList{QStringLiteral("__elevenlabs__")});
    // Good until Back is clicked; the second visit below does not reuse it.
    QWidget *page = view->topPage();
    // The page reads the key without waiting; its voice rows follow.
    ASSERT_TRUE(waitUntil([&] { return child<QLineEdit>(page, QStringLiteral("elevenLabsVoiceIdField")) != nullptr; }));
    child<QLineEdit>(page, QStringLiteral("elevenLabsVoiceIdField"))->setText(QStringLiteral("new-voice"));
    pick(page, QStringLiteral("elevenLabsModelPicker"), QStringLiteral("eleven_multilingual_v2"));
    // This button stores the voice and the model at once, and Back then has to bring both onto the
    // root page.
    child<QPushButton>(page, QStringLiteral("saveVoiceSettingsButton"))->click();
    child<QToolButton>(view.get(), QStringLiteral("backButton"))->click();
    EXPECT_EQ(shownVoice(), QStringLiteral("new-voice"));
    EXPECT_EQ(shownModel(), QStringLiteral("Multilingual v2 (quality)"));

    // An edit made on this page and not saved survives a visit that saves nothing.
    child<QLineEdit>(view.get(), QStringLiteral("voiceIdField"))->setText(QStringLiteral("typed-here"));
    child<QPushButton>(view.get(), QStringLiteral("providerRow:__elevenlabs__"))->click();
    // The stored voice is still "new-voice" here, so simply loading the stored values again on
    // Back would lose "typed-here".
    child<QToolButton>(view.get(), QStringLiteral("backButton"))->click();
    EXPECT_EQ(shownVoice(), QStringLiteral("typed-here"));
    view->disappear();
    EXPECT_EQ(Preferences::shared().stringValue(QStringLiteral("elevenLabsVoiceId")), QStringLiteral("typed-here"));
    EXPECT_EQ(Preferences::shared().stringValue(QStringLiteral("elevenLabsTTSModelId")),
              QStringLiteral("eleven_multilingual_v2"));
}

TEST_F(AIPage, SheetFollowsTheStoreAndTheElevenLabsKey)
{
    // The sheet stands alone without a page, and its callback is empty because no row is clicked.
    AddProviderSheet sheet(store.get(), [](const QString &) {});
    EXPECT_TRUE(rows(&sheet, QStringLiteral("sheetRow:")).contains(QStringLiteral("deepseek")));
    // Without a key ElevenLabs is offered once the keyring has answered.
    EXPECT_TRUE(waitUntil([&] { return rows(&sheet, QStringLiteral("sheetRow:")).contains(QStringLiteral("__elevenlabs__")); }));
    configure(QStringLiteral("deepseek"));
    // The refresh inside configure() is enough to drop the row, without a reload or a wait.
    EXPECT_FALSE(rows(&sheet, QStringLiteral("sheetRow:")).contains(QStringLiteral("deepseek")));
    // A key of blanks counts.
    ASSERT_TRUE(ai::KeychainService::setAPIKey(QStringLiteral("  "), QStringLiteral("elevenlabs")));
    // The ElevenLabs key was written without a store refresh, so the sheet is asked to read it
    // again. The answer comes later, hence the wait.
    sheet.reload();
    EXPECT_TRUE(waitUntil([&] { return !rows(&sheet, QStringLiteral("sheetRow:")).contains(QStringLiteral("__elevenlabs__")); }));
    // ElevenLabs was the section's last row, so the heading goes with it.
    EXPECT_EQ(child<QLabel>(&sheet, QStringLiteral("voiceSection")), nullptr);

    // The page lists ElevenLabs among its providers once the key is set.
    auto view = open();
    EXPECT_TRUE(rows(view.get(), QStringLiteral("providerRow:")).contains(QStringLiteral("__elevenlabs__")));
}

} // namespace
