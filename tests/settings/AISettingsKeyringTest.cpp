// The AI page over a keyring that is slow to answer, or fails: the page is
// there before the keyring answers, says the keys are being read, fills
// them in when the answer comes, and after a failure says so and writes
// nothing over the stored key.
#include "AISettingsTestSupport.h"

#include "settings/views/AISettingsView.h"

#include <QLineEdit>
#include <QPushButton>

#include <condition_variable>
#include <chrono>
#include <memory>
#include <mutex>

using namespace vesk;
using vesk::ai_settings_test::AIWorld;
using vesk::ai_settings_test::waitUntil;

namespace {

// Holds every read until the test opens it. A read still held after
// kGiveUp ends as a keyring whose bus call timed out does (Failed), and
// says so: a page that waited for it cannot have been built before.
class GatedKeyring final : public ai::SecretStore
{
public:
    static constexpr std::chrono::seconds kGiveUp{5};

    explicit GatedKeyring(QHash<QString, QByteArray> items) : m_items(std::move(items)) {}

    ai::SecretReadResult read(const QString &name) override
    {
        std::unique_lock lock(m_lock);
        ++m_held;
        const bool opened = m_changed.wait_for(lock, kGiveUp, [this] { return m_open; });
        --m_held;
        if (!opened) {
            m_gaveUp = true;
            return {ai::SecretStatus::Failed, {}};
        }
        if (m_answer != ai::SecretStatus::Ok)
            return {m_answer, {}};
        return m_items.contains(name) ? ai::SecretReadResult{ai::SecretStatus::Ok, m_items.value(name)}
                                      : ai::SecretReadResult{ai::SecretStatus::NotFound, {}};
    }
    ai::SecretStatus write(const QString &name, const QByteArray &data) override
    {
        std::lock_guard lock(m_lock);
        m_changedItems << name;
        m_items.insert(name, data);
        return ai::SecretStatus::Ok;
    }
    ai::SecretStatus remove(const QString &name) override
    {
        std::lock_guard lock(m_lock);
        m_changedItems << name;
        return m_items.remove(name) ? ai::SecretStatus::Ok : ai::SecretStatus::NotFound;
    }

    // From now on every read answers `answer` (Ok: the items).
    void open(ai::SecretStatus answer)
    {
        {
            std::lock_guard lock(m_lock);
            m_open = true;
            m_answer = answer;
        }
        m_changed.notify_all();
    }
    [[nodiscard]] int held()
    {
        std::lock_guard lock(m_lock);
        return m_held;
    }
    [[nodiscard]] bool gaveUp()
    {
        std::lock_guard lock(m_lock);
        return m_gaveUp;
    }
    [[nodiscard]] QStringList changedItems()
    {
        std::lock_guard lock(m_lock);
        return m_changedItems;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    QHash<QString, QByteArray> m_items;
    bool m_open = false;
    bool m_gaveUp = false;
    int m_held = 0;
    ai::SecretStatus m_answer = ai::SecretStatus::Ok;
    QStringList m_changedItems;
};

const QString kReading = QStringLiteral("Reading the key from the keyring…");
const QString kUnreadable = QStringLiteral("The key could not be read from the keyring. The stored key is kept as "
                                           "it is; open this page again to try once more.");

struct KeyringCase
{
    const char *name;
    ai::SecretStatus answer;
    bool keysStored;
};

class SlowKeyring : public AIWorld, public testing::WithParamInterface<KeyringCase>
{
protected:
    void SetUp() override
    {
        AIWorld::SetUp();
        // Transcribe shows the ElevenLabs rows, Text-to-Speech the Fish Audio fields.
        Preferences::shared().setValue(QStringLiteral("voiceSTTProvider"), QStringLiteral("elevenlabs"));
        Preferences::shared().setValue(QStringLiteral("voiceTTSProvider"), QStringLiteral("fishaudio"));
        QHash<QString, QByteArray> items;
        if (GetParam().keysStored) {
            items.insert(ai::KeychainService::apiKeyItemName(QStringLiteral("elevenlabs")), "el-key");
            items.insert(ai::KeychainService::apiKeyItemName(QStringLiteral("fishaudio")), "fish-key");
        }
        keyring = std::make_shared<GatedKeyring>(std::move(items));
        ai::KeychainService::setStore(keyring);
    }
    void TearDown() override
    {
        keyring->open(ai::SecretStatus::Ok); // nothing stays held
        ai::KeychainService::setStore(nullptr);
        AIWorld::TearDown();
    }

    static QStringList hints(const QWidget *view)
    {
        QStringList texts;
        for (const QLabel *label : view->findChildren<QLabel *>(QStringLiteral("hintText")))
            if (label->isVisibleTo(const_cast<QWidget *>(view)))
                texts << label->text();
        return texts;
    }
    static bool hasRow(const QWidget *view, const QString &name)
    {
        const QPushButton *row = child<QPushButton>(view, name);
        return row && row->isVisibleTo(const_cast<QWidget *>(view));
    }

    std::shared_ptr<GatedKeyring> keyring;
};

TEST_P(SlowKeyring, ThePageShowsAtOnceAndFillsInWhenTheKeyringAnswers)
{
    const KeyringCase &c = GetParam();
    auto view = std::make_unique<AISettingsView>(services());
    view->resize(640, 900);
    view->show();
    view->appear();
    // Built while the keyring still holds the reads.
    EXPECT_FALSE(keyring->gaveUp()) << "the page waited for the keyring";
    EXPECT_TRUE(waitUntil([&] { return keyring->held() == 2; }, 2000)) << "the keys are not being read";
    EXPECT_TRUE(hints(view.get()).contains(kReading)) << qPrintable(hints(view.get()).join(u'\n'));
    QLineEdit *fish = child<QLineEdit>(view.get(), QStringLiteral("fishAudioKeyField"));
    ASSERT_TRUE(fish);
    EXPECT_FALSE(fish->isEnabled()) << "a key not read yet took edits";

    keyring->open(c.answer);
    ASSERT_TRUE(waitUntil([&] { return !hints(view.get()).contains(kReading); }));
    fish = child<QLineEdit>(view.get(), QStringLiteral("fishAudioKeyField"));
    ASSERT_TRUE(fish);
    if (c.answer != ai::SecretStatus::Ok) {
        EXPECT_TRUE(hints(view.get()).contains(kUnreadable));
        EXPECT_FALSE(fish->isEnabled());
        EXPECT_FALSE(hasRow(view.get(), QStringLiteral("providerRow:__elevenlabs__")));
    } else {
        EXPECT_FALSE(hints(view.get()).contains(kUnreadable));
        EXPECT_TRUE(fish->isEnabled());
        EXPECT_EQ(fish->text(), c.keysStored ? QStringLiteral("fish-key") : QString());
        EXPECT_EQ(hasRow(view.get(), QStringLiteral("providerRow:__elevenlabs__")), c.keysStored);
        EXPECT_EQ(hints(view.get()).contains(QStringLiteral("Add ElevenLabs in Providers above to use it.")),
                  !c.keysStored);
    }
    // Leaving writes no key: none was edited, and one not read is not "empty".
    view->disappear();
    EXPECT_TRUE(keyring->changedItems().isEmpty()) << qPrintable(keyring->changedItems().join(u' '));
}

INSTANTIATE_TEST_SUITE_P(Answers, SlowKeyring,
                         testing::Values(KeyringCase{"KeysStored", ai::SecretStatus::Ok, true},
                                         KeyringCase{"NoKeys", ai::SecretStatus::Ok, false},
                                         KeyringCase{"KeyringFails", ai::SecretStatus::Failed, true},
                                         KeyringCase{"KeyringRefuses", ai::SecretStatus::Denied, true}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
