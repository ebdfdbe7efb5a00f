// The web-search settings page, offscreen, on the real keyring of
// scripts/test-env: what it shows with nothing stored, saving and removing
// keys, and the provider choice that is stored only when the page goes.
#include "WebSearchTestSupport.h"

#include "VeskAI/KeychainService.h"
#include "VeskAI/QtKeychainStore.h"
#include "library/support/Preferences.h"
#include "search/WebSearchProviderRegistry.h"
#include "search/views/WebSearchSettingsView.h"

#include "support/TestServices.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSemaphore>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace web_search_settings_view_test {

using namespace vesk;
using namespace vesk::test;
using V = WebSearchSettingsView;

const QString kBrave = QStringLiteral("web-search-brave");
const QString kTavily = QStringLiteral("web-search-tavily");
const QString kExa = QStringLiteral("web-search-exa");
const QString kSerper = QStringLiteral("web-search-serper");
// In the order the picker lists them, after "auto" and DuckDuckGo.
const QStringList kKeyedIds{kBrave, kTavily, kExa, kSerper};

// Reads and deletes through the keyring, refuses every write.
class RefusingKeyring final : public ai::SecretStore
{
public:
    ai::SecretReadResult read(const QString &name) override { return ai::QtKeychainStore::shared().read(name); }
    // Reports the refusal as a status. Since reads still reach the real keyring, a test can check
    // there that nothing was written.
    ai::SecretStatus write(const QString &, const QByteArray &) override { return ai::SecretStatus::Denied; }
    ai::SecretStatus remove(const QString &name) override { return ai::QtKeychainStore::shared().remove(name); }
};

// A keyring that holds every read until the test lets it go, as a locked
// collection does while it asks the user.
class SlowKeyring final : public ai::SecretStore
{
public:
    // Waits for the gate at most 20 seconds and ignores the outcome, so a test that never opens it
    // is delayed but not stuck for good.
    ai::SecretReadResult read(const QString &name) override
    {
        (void)gate.tryAcquire(1, 20000);
        // Gives the permit back, so one release from the test opens the gate for all later reads
        // as well: each takes the count from 1 to 0 and returns it to 1.
        gate.release();
        return ai::QtKeychainStore::shared().read(name);
    }
    ai::SecretStatus write(const QString &name, const QByteArray &value) override
    {
        return ai::QtKeychainStore::shared().write(name, value);
    }
    ai::SecretStatus remove(const QString &name) override { return ai::QtKeychainStore::shared().remove(name); }
    // Starts with no permits, that is closed.
    QSemaphore gate{0};
};

// The page as the settings window holds it: one pane of a stack, beside
// another pane to switch to.
class SettingsPage : public ::testing::Test
{
protected:
    // Relies on the declaration order below: the directory, then the preferences inside it, then
    // the registry that points to them.
    SettingsPage() : m_preferences(m_dir.filePath(QStringLiteral("settings.conf"))), m_registry({}, &m_preferences) {}

    void SetUp() override
    {
        VESK_REQUIRE_SERVICE(keyringAvailable(), "the Secret Service keyring");
        unsetWebSearchKeyVariables(m_environment);
        clearKeys();
    }
    void TearDown() override
    {
        // The page goes first, while the preferences it may store its choice in still exist and
        // before the keyring is emptied.
        m_stack.reset();
        // Drops a keyring that a test put in place, so it does not last into the next test.
        ai::KeychainService::setStore(nullptr);
        clearKeys();
    }
    static void clearKeys()
    {
        for (const QString &id : kKeyedIds)
            ai::KeychainService::deleteAPIKey(id);
    }

    // Builds the page (reading the stored choice) and shows it.
    V &open()
    {
        // Replacing an earlier stack destroys it together with its pages, so references from a
        // previous open() are no longer valid.
        m_stack = std::make_unique<QStackedWidget>();
        m_stack->resize(700, 620);
        // Owned by the stack through its Qt parent. m_page only points to it and must not be
        // deleted separately.
        m_page = new V(m_registry, m_stack.get());
        m_stack->addWidget(m_page);
        m_other = new QWidget(m_stack.get());
        m_stack->addWidget(m_other);
        m_stack->setCurrentWidget(m_page);
        m_stack->show();
        // Waits for the first load to end. A timeout is recorded as a failure, but it returns only
        // from settle, so open() still hands back the page.
        settle();
        return *m_page;
    }
    // The keyring is read on a worker: its answer lands on a later turn.
    void settle() const { ASSERT_TRUE(QTest::qWaitFor([this] { return !m_page->isLoading(); }, 10000)); }
    // Hides the page without destroying it, which is one of the moments when the picker's choice
    // is stored.
    void switchAway() { m_stack->setCurrentWidget(m_other); }
    // Showing the page again starts a new load of the keys, so the wait is needed before its
    // fields are read.
    void switchBack()
    {
        m_stack->setCurrentWidget(m_page);
        settle();
    }

    // Finds a control by object name, whether or not it is visible. A missing one is reported by
    // name and returned as null, which the short helpers below pass on unchecked.
    template <typename T>
    T *child(const QString &name) const
    {
        T *found = m_page->findChild<T *>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    QLineEdit *field(const QString &id) const { return child<QLineEdit>(V::kKeyFieldName + id); }
    QPushButton *saveButton(const QString &id) const { return child<QPushButton>(V::kSaveButtonName + id); }
    QPushButton *removeButton(const QString &id) const { return child<QPushButton>(V::kRemoveButtonName + id); }
    QWidget *savedLabel(const QString &id) const { return child<QWidget>(V::kSavedLabelName + id); }
    // Sets the state instead of clicking, so calling it on an open group leaves the group open.
    void expand(const QString &id) const { child<QToolButton>(V::kGroupToggleName + id)->setChecked(true); }
    // What the user sees of a control: shown within its open group.
    bool shown(QWidget *widget) const { return widget && widget->isVisibleTo(m_page); }
    // Sends key presses, so the text joins what the field already holds and the page sees it as an
    // edit by the user.
    void typeInto(const QString &id, const QString &text) const { QTest::keyClicks(field(id), text); }

    QTemporaryDir m_dir;
    Preferences m_preferences;
    WebSearchProviderRegistry m_registry;
    ScopedEnvironment m_environment;
    // Declared after the registry and the preferences, and so destroyed before them, as the page
    // uses both.
    std::unique_ptr<QStackedWidget> m_stack;
    // Both raw pointers belong to the stack and dangle once m_stack is reset, until open() sets
    // them again.
    V *m_page = nullptr;
    QWidget *m_other = nullptr;
};

TEST_F(SettingsPage, NothingStoredShowsAutoAndTheFreeProvider)
{
    V &page = open();

    auto *picker = child<QComboBox>(V::kPickerName);
    ASSERT_NE(picker, nullptr);
    QStringList options;
    QStringList values;
    for (int i = 0; i < picker->count(); ++i) {
        // The text is what the user reads; the item data is the id that gets stored. The tests
        // find entries by the data, so labels may change without affecting them.
        options << picker->itemText(i);
        values << picker->itemData(i).toString();
    }
    EXPECT_EQ(options, (QStringList{"Auto (first configured)", "DuckDuckGo", "Brave Search", "Tavily", "Exa", "Serper"}));
    EXPECT_EQ(values, (QStringList{"auto", "web-search-duckduckgo"} + kKeyedIds));
    EXPECT_EQ(picker->currentText(), QStringLiteral("Auto (first configured)"));
    EXPECT_EQ(page.selectedProviderId(), QStringLiteral("auto"));
    EXPECT_EQ(page.providerStatusText(), QStringLiteral("Using DuckDuckGo (free, no key required)"));
    // The plain circle goes with the keyless provider. A provider with a key shows the filled one,
    // as the next test checks.
    EXPECT_EQ(page.providerStatusSymbol(), QStringLiteral("checkmark.circle"));

    const QList<QPair<QString, QString>> hints{{kBrave, "BRAVE_API_KEY"}, {kTavily, "TAVILY_API_KEY"},
                                               {kExa, "EXA_API_KEY"}, {kSerper, "SERPER_API_KEY"}};
    for (const auto &[id, variable] : hints) {
        SCOPED_TRACE(id.toStdString());
        // Collapsed until opened.
        EXPECT_FALSE(shown(child<QWidget>(V::kGroupContentName + id)));
        // Has to come before the checks below, because a control in a closed group never counts as
        // shown.
        expand(id);
        EXPECT_TRUE(shown(field(id)));
        EXPECT_TRUE(field(id)->text().isEmpty());
        EXPECT_EQ(field(id)->echoMode(), QLineEdit::Password);
        EXPECT_FALSE(saveButton(id)->isEnabled());
        EXPECT_FALSE(shown(removeButton(id)));
        EXPECT_FALSE(shown(savedLabel(id)));
        EXPECT_TRUE(shown(child<QLabel>(V::kSignupLinkName + id)));
        EXPECT_EQ(child<QLabel>(V::kEnvCaptionName + id)->text(),
                  QStringLiteral("Or set the %1 environment variable.").arg(variable));
    }
    EXPECT_EQ(field(kSerper)->placeholderText(), QStringLiteral("Enter Serper API key"));
    // The keyless provider has no key group.
    EXPECT_EQ(m_page->findChild<QLineEdit *>(V::kKeyFieldName + "web-search-duckduckgo"), nullptr);
}

TEST_F(SettingsPage, EnvironmentKeyNamesTheProviderButFillsNoField)
{
    // Set before the page opens, so that the first load already sees it.
    m_environment.set("TAVILY_API_KEY", QByteArray("tvly-env"));
    V &page = open();
    expand(kTavily);
    EXPECT_EQ(page.providerStatusText(), QStringLiteral("Using Tavily"));
    EXPECT_EQ(page.providerStatusSymbol(), QStringLiteral("checkmark.circle.fill"));
    // The variable's value stays out of the field, where a press of Save would copy it into the
    // keyring. For the same reason there is nothing to remove.
    EXPECT_TRUE(field(kTavily)->text().isEmpty());
    EXPECT_FALSE(shown(removeButton(kTavily)));
}

TEST_F(SettingsPage, SavingShowsSavedUntilTheNextEdit)
{
    V &page = open();
    expand(kBrave);

    // Only spaces: a key as typed.
    typeInto(kBrave, QStringLiteral("   "));
    // Three spaces are enough to enable Save, so the page tests for an empty field and not for a
    // blank one.
    ASSERT_TRUE(saveButton(kBrave)->isEnabled());
    QTest::mouseClick(saveButton(kBrave), Qt::LeftButton);
    settle();
    EXPECT_EQ(ai::KeychainService::apiKey(kBrave), QStringLiteral("   "));
    EXPECT_TRUE(shown(savedLabel(kBrave)));
    EXPECT_TRUE(shown(removeButton(kBrave)));
    EXPECT_EQ(page.providerStatusText(), QStringLiteral("Using Brave Search"));

    // Appended to the three spaces already in the field, which is why the next save stores them
    // followed by k.
    typeInto(kBrave, QStringLiteral("k"));
    EXPECT_FALSE(shown(savedLabel(kBrave)));
    EXPECT_EQ(ai::KeychainService::apiKey(kBrave), QStringLiteral("   ")); // nothing stored by typing
    QTest::mouseClick(saveButton(kBrave), Qt::LeftButton);
    settle();
    EXPECT_TRUE(shown(savedLabel(kBrave)));
    EXPECT_EQ(ai::KeychainService::apiKey(kBrave), QStringLiteral("   k"));

    // Return in the field does nothing.
    typeInto(kBrave, QStringLiteral("x"));
    // The field now holds an x that the keyring does not. If Return saved, the stored key would
    // end in kx.
    QTest::keyClick(field(kBrave), Qt::Key_Return);
    EXPECT_EQ(ai::KeychainService::apiKey(kBrave), QStringLiteral("   k"));

    // Emptied, the field cannot be saved.
    field(kBrave)->selectAll();
    QTest::keyClick(field(kBrave), Qt::Key_Backspace);
    EXPECT_FALSE(saveButton(kBrave)->isEnabled());
    // Calls the save directly, past the disabled button: the method itself has to refuse an empty
    // field and leave the stored key alone.
    page.saveKey(kBrave);
    EXPECT_EQ(ai::KeychainService::apiKey(kBrave), QStringLiteral("   k"));
}

TEST_F(SettingsPage, RemovingClearsTheFieldAndTheButton)
{
    // Stored before the page opens, so the first load fills the field and offers Remove without
    // any save.
    ASSERT_TRUE(ai::KeychainService::setAPIKey(QStringLiteral("exa-stored"), kExa));
    V &page = open();
    expand(kExa);
    EXPECT_EQ(field(kExa)->text(), QStringLiteral("exa-stored"));
    EXPECT_TRUE(shown(removeButton(kExa)));
    EXPECT_EQ(page.providerStatusText(), QStringLiteral("Using Exa"));

    // An edit and a save bring up the saved label, so that its absence after the removal means
    // something.
    typeInto(kExa, QStringLiteral("!"));
    QTest::mouseClick(saveButton(kExa), Qt::LeftButton);
    settle();
    ASSERT_TRUE(shown(savedLabel(kExa)));
    QTest::mouseClick(removeButton(kExa), Qt::LeftButton);
    settle();

    EXPECT_EQ(ai::KeychainService::apiKey(kExa), std::nullopt);
    EXPECT_TRUE(field(kExa)->text().isEmpty());
    EXPECT_FALSE(shown(removeButton(kExa)));
    EXPECT_FALSE(shown(savedLabel(kExa)));
    // With the only key gone, the status line has to follow the registry back to the keyless
    // provider.
    EXPECT_EQ(page.providerStatusText(), QStringLiteral("Using DuckDuckGo (free, no key required)"));
}

TEST_F(SettingsPage, RefusedSaveShowsNothingAndKeepsTheText)
{
    // Installed before the page opens, so loading and saving both go through it. Loading still
    // works, as only writes are refused.
    ai::KeychainService::setStore(std::make_shared<RefusingKeyring>());
    open();
    expand(kSerper);
    typeInto(kSerper, QStringLiteral("serper-typed"));
    QTest::mouseClick(saveButton(kSerper), Qt::LeftButton);
    settle();
    EXPECT_FALSE(shown(savedLabel(kSerper)));
    EXPECT_FALSE(shown(removeButton(kSerper)));
    // The typed key stays, so the user can try again without entering it anew.
    EXPECT_EQ(field(kSerper)->text(), QStringLiteral("serper-typed"));
    EXPECT_EQ(ai::KeychainService::apiKey(kSerper), std::nullopt);
}

TEST_F(SettingsPage, ChoiceIsStoredOnlyWhenThePageGoes)
{
    // The only key in this test. It makes Brave the automatic choice, which is what the status
    // line falls back to below.
    ASSERT_TRUE(ai::KeychainService::setAPIKey(QStringLiteral("brave-key"), kBrave));
    V &page = open();
    EXPECT_EQ(page.providerStatusText(), QStringLiteral("Using Brave Search"));

    // A keyed provider without a key, chosen: nothing stored yet, and the
    // status line keeps the stored choice's provider.
    auto *picker = child<QComboBox>(V::kPickerName);
    picker->setCurrentIndex(picker->findData(kTavily));
    EXPECT_EQ(page.selectedProviderId(), kTavily);
    EXPECT_FALSE(m_preferences.hasStoredValue(prefkeys::webSearchProvider));
    // The registry reads the stored preference, not the picker, and so still answers Brave while
    // Tavily is merely selected.
    EXPECT_EQ(m_registry.currentProvider()->id(), kBrave);
    EXPECT_EQ(page.providerStatusText(), QStringLiteral("Using Brave Search"));

    switchAway();
    // Stored although Tavily has no key: the page saves what was picked, and whether it can run is
    // decided at each lookup.
    EXPECT_EQ(m_preferences.stringValue(prefkeys::webSearchProvider), kTavily);
    // The registry falls back to its automatic choice, and so does the line.
    switchBack();
    EXPECT_EQ(page.providerStatusText(), QStringLiteral("Using Brave Search"));

    picker->setCurrentIndex(picker->findData(QStringLiteral("web-search-duckduckgo")));
    // Closing hides the page without a change of pane, so this covers the second way of leaving
    // it. The stack is only hidden, not deleted, and can be shown again below.
    m_stack->close(); // the window closing
    EXPECT_EQ(m_preferences.stringValue(prefkeys::webSearchProvider), QStringLiteral("web-search-duckduckgo"));
    m_stack->show();
    settle();
    EXPECT_EQ(page.providerStatusText(), QStringLiteral("Using DuckDuckGo (free, no key required)"));
}

TEST_F(SettingsPage, StoredChoiceIsWhereThePickerStarts)
{
    m_preferences.setValue(prefkeys::webSearchProvider, kSerper);
    EXPECT_EQ(open().selectedProviderId(), kSerper);
    // The first page has to be gone before the preference changes. If it lived until open()
    // replaced it, it could store its own selection over the value written next.
    m_stack.reset();
    // One that no provider has is an automatic choice.
    m_preferences.setValue(prefkeys::webSearchProvider, QStringLiteral("Auto"));
    EXPECT_EQ(open().selectedProviderId(), QStringLiteral("auto"));
}

TEST_F(SettingsPage, ASlowKeyringDoesNotHoldThePage)
{
    ASSERT_TRUE(ai::KeychainService::setAPIKey(QStringLiteral("exa-stored"), kExa));
    auto keyring = std::make_shared<SlowKeyring>();
    ai::KeychainService::setStore(keyring);
    // Built by hand because open() waits for loading to end, which cannot happen while the gate is
    // closed.
    m_stack = std::make_unique<QStackedWidget>();
    m_page = new V(m_registry, m_stack.get());
    m_stack->addWidget(m_page);
    m_stack->show(); // returns while the keyring still holds its answer
    // The page is up and still loading, with the field empty, so the read did not run on the
    // thread that shows it.
    EXPECT_TRUE(m_page->isLoading());
    EXPECT_TRUE(field(kExa)->text().isEmpty());
    // From here reads go through, and the load already under way can finish.
    keyring->gate.release();
    settle();
    EXPECT_EQ(field(kExa)->text(), QStringLiteral("exa-stored"));
    EXPECT_EQ(m_page->providerStatusText(), QStringLiteral("Using Exa"));
}

TEST_F(SettingsPage, EachVisitLoadsTheStoredKeysAgain)
{
    ASSERT_TRUE(ai::KeychainService::setAPIKey(QStringLiteral("serper-stored"), kSerper));
    open();
    expand(kSerper);
    expand(kExa);
    // Typed after the load, so it lands behind the stored key. It is never saved, and the next
    // visit has to replace it.
    typeInto(kSerper, QStringLiteral("-typed"));
    typeInto(kExa, QStringLiteral("exa-typed"));
    ASSERT_EQ(field(kSerper)->text(), QStringLiteral("serper-stored-typed"));

    // Stored meanwhile by someone else: found on the next visit.
    ASSERT_TRUE(ai::KeychainService::setAPIKey(QStringLiteral("tavily-elsewhere"), kTavily));
    // Leaving and returning is what starts the second load. The keys are not watched while the
    // page stays open.
    switchAway();
    switchBack();

    // The stored key wins over unsaved typing. Exa's field below keeps its text only because the
    // keyring has nothing to put there.
    EXPECT_EQ(field(kSerper)->text(), QStringLiteral("serper-stored"));
    EXPECT_EQ(field(kExa)->text(), QStringLiteral("exa-typed")); // nothing stored: left as typed
    EXPECT_EQ(field(kTavily)->text(), QStringLiteral("tavily-elsewhere"));
    // Accepts either state of the group, open or closed. Once it is opened below, the button must
    // be there.
    EXPECT_TRUE(shown(removeButton(kTavily)) || !shown(child<QWidget>(V::kGroupContentName + kTavily)));
    expand(kTavily);
    EXPECT_TRUE(shown(removeButton(kTavily)));
}

} // namespace web_search_settings_view_test
