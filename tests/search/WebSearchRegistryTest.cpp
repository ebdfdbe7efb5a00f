// Which web-search service is used, on the real keyring of scripts/test-env
// with environment variables set by the test: the stored choice when it can
// run, else the first keyed service with a key, else the keyless one.
#include "SearchTestSupport.h"
#include "WebSearchTestSupport.h"

#include "VeskAI/KeychainService.h"
#include "library/support/Preferences.h"
#include "search/WebSearchProviderRegistry.h"

#include "support/TestServices.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <map>

namespace web_search_registry_test {

using namespace vesk;
using namespace vesk::test;

// The order is part of what is tested. It is the registry's order after DuckDuckGo, and the
// automatic choice takes the first of these that has a key.
const QStringList kKeyedIds{QStringLiteral("web-search-brave"), QStringLiteral("web-search-tavily"),
                            QStringLiteral("web-search-exa"), QStringLiteral("web-search-serper")};

// The four keyring items are removed before and after each test, and the
// four variables unset for its length.
class KeyringRegistry : public ::testing::Test
{
protected:
    // The path comes from m_dir, which therefore has to be declared before m_preferences: members
    // are built in the order of their declaration, not of this list.
    KeyringRegistry() : m_preferences(m_dir.filePath(QStringLiteral("settings.conf"))) {}

    void SetUp() override
    {
        // Stands first because the steps after it, and the tests themselves, work on the real
        // keyring.
        VESK_REQUIRE_SERVICE(keyringAvailable(), "the Secret Service keyring");
        unsetWebSearchKeyVariables(m_environment);
        clearKeys();
    }
    void TearDown() override { clearKeys(); }
    static void clearKeys()
    {
        // Results are ignored, since for most tests some or all of these items do not exist.
        for (const QString &id : kKeyedIds)
            ai::KeychainService::deleteAPIKey(id);
    }

    QTemporaryDir m_dir;
    Preferences m_preferences;
    ScopedEnvironment m_environment;
};

TEST_F(KeyringRegistry, FixedTableInOrder)
{
    // Default settings are enough, as the table is only listed and nothing is searched.
    const WebSearchProviderRegistry registry({}, &m_preferences);
    QStringList ids;
    for (const auto &provider : registry.allProviders())
        ids << provider->id();
    // The keyless provider comes first. Other tests here rely on these positions: front() for
    // DuckDuckGo and at(1) for Brave.
    EXPECT_EQ(ids, QStringList{QStringLiteral("web-search-duckduckgo")} + kKeyedIds);
    QStringList keyed;
    for (const auto &provider : registry.keyedProviders())
        keyed << provider->id();
    EXPECT_EQ(keyed, kKeyedIds);
    // One shared registry, the same every time.
    EXPECT_EQ(&WebSearchProviderRegistry::shared(), &WebSearchProviderRegistry::shared());
    EXPECT_EQ(WebSearchProviderRegistry::shared().allProviders().size(), 5u);
}

// One starting state, made of the stored choice, keyring and environment, and the provider that
// must come out of it.
struct SelectionRow
{
    const char *name;
    // nullopt leaves the preference unwritten. That is not the same state as a stored "auto",
    // though both lead to the automatic choice.
    std::optional<QString> setting;
    // Raw bytes rather than text, so that a row can store an empty item or one that is not valid
    // UTF-8.
    std::map<QString, QByteArray> keyring; // provider id -> stored bytes
    std::map<QString, QByteArray> environment;
    const char *expected;
};

std::vector<SelectionRow> selectionRows()
{
    const QString brave = QStringLiteral("web-search-brave");
    const QString tavily = QStringLiteral("web-search-tavily");
    const QString exa = QStringLiteral("web-search-exa");
    const QString serper = QStringLiteral("web-search-serper");
    // A choice that cannot run is treated like no choice. Brave chosen with only a Tavily key
    // gives Tavily, and "Auto", which matches no id, gives Serper when that holds the only key. An
    // empty or undecodable key counts as missing, but an empty keyring item does not hide the
    // variable: with BRAVE_API_KEY set, Brave is still used.
    return {
        {"NothingAnywhere", std::nullopt, {}, {}, "web-search-duckduckgo"},
        {"AutoWithoutKeys", QStringLiteral("auto"), {}, {}, "web-search-duckduckgo"},
        {"ChosenBraveWithoutKeyFallsToTavily", brave, {{tavily, "tvly-1"}}, {}, "web-search-tavily"},
        {"ChosenDuckDuckGoWhileKeysExist", QStringLiteral("web-search-duckduckgo"), {{brave, "b"}, {serper, "s"}}, {},
         "web-search-duckduckgo"},
        {"ChosenExaByEnvironment", exa, {}, {{"EXA_API_KEY", "exa-env"}}, "web-search-exa"},
        {"CapitalAutoIsNoId", QStringLiteral("Auto"), {{serper, "s"}}, {}, "web-search-serper"},
        {"UnknownIdIsAuto", QStringLiteral("web-search-bing"), {{exa, "e"}}, {}, "web-search-exa"},
        {"IdsAreCaseSensitive", QStringLiteral("WEB-SEARCH-DUCKDUCKGO"), {{tavily, "t"}}, {}, "web-search-tavily"},
        {"SerperAndBraveAutoIsBrave", QStringLiteral("auto"), {{serper, "s"}, {brave, "b"}}, {}, "web-search-brave"},
        {"EnvironmentCountsForAuto", std::nullopt, {}, {{"SERPER_API_KEY", "s-env"}}, "web-search-serper"},
        {"EmptyKeyringItemIsMissing", brave, {{brave, ""}}, {}, "web-search-duckduckgo"},
        {"EmptyKeyringItemLetsEnvironmentThrough", brave, {{brave, ""}}, {{"BRAVE_API_KEY", "b-env"}}, "web-search-brave"},
        {"EmptyVariableIsMissing", tavily, {}, {{"TAVILY_API_KEY", ""}}, "web-search-duckduckgo"},
        {"NotUtf8KeyringItemIsMissing", serper, {{serper, "\xff\xfe"}}, {}, "web-search-duckduckgo"},
        {"ChosenTavilyOverEarlierKeys", tavily, {{brave, "b"}, {tavily, "t"}}, {}, "web-search-tavily"},
    };
}

// Adds the row parameter to the keyring fixture, so each row gets the same clean start and
// clearing as the plain tests.
class KeyringSelection : public KeyringRegistry, public ::testing::WithParamInterface<SelectionRow>
{};

TEST_P(KeyringSelection, ChoosesTheProvider)
{
    const SelectionRow &row = GetParam();
    if (row.setting)
        m_preferences.setValue(prefkeys::webSearchProvider, *row.setting);
    // Written as an item, under the name made from the provider id, because the bytes need not be
    // valid text as setAPIKey's string would be.
    for (const auto &[id, bytes] : row.keyring)
        ASSERT_TRUE(ai::KeychainService::writeItem(ai::KeychainService::apiKeyItemName(id), bytes));
    // The temporary byte array lives until the end of the call, so the pointer is valid while set
    // runs.
    for (const auto &[name, value] : row.environment)
        m_environment.set(name.toLatin1().constData(), value);
    const WebSearchProviderRegistry registry({}, &m_preferences);

    EXPECT_EQ(registry.currentProvider()->id(), QString::fromLatin1(row.expected));
    // Nothing is written by choosing.
    EXPECT_EQ(m_preferences.hasStoredValue(prefkeys::webSearchProvider), row.setting.has_value());
}

INSTANTIATE_TEST_SUITE_P(Rows, KeyringSelection, ::testing::ValuesIn(selectionRows()),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(KeyringRegistry, KeyringWinsOverTheEnvironment)
{
    const WebSearchProviderRegistry registry({}, &m_preferences);
    const auto brave = registry.allProviders().at(1);
    // Set after the registry was built and still found, so the environment is read at each lookup
    // and not kept from construction.
    m_environment.set("BRAVE_API_KEY", QByteArray("from-env"));
    EXPECT_EQ(WebSearchProviderRegistry::apiKey(*brave), QStringLiteral("from-env"));
    // The spaces at both ends are deliberate: a lookup that trimmed the key would fail here.
    ASSERT_TRUE(ai::KeychainService::setAPIKey(QStringLiteral(" from keyring "), brave->id()));
    // Used exactly as stored.
    EXPECT_EQ(WebSearchProviderRegistry::apiKey(*brave), QStringLiteral(" from keyring "));
    EXPECT_EQ(brave->resolveAPIKey(), QStringLiteral(" from keyring "));
    // With the item gone the variable counts again, so the earlier keyring answer was not
    // remembered.
    ai::KeychainService::deleteAPIKey(brave->id());
    EXPECT_EQ(WebSearchProviderRegistry::apiKey(*brave), QStringLiteral("from-env"));
    // The keyless provider has no key to find.
    EXPECT_EQ(WebSearchProviderRegistry::apiKey(*registry.allProviders().front()), std::nullopt);
}

// The chosen service searches with the key the lookup found: here Exa with
// the environment's key, the keyring holding none.
TEST_F(KeyringRegistry, ChosenServiceSearchesWithTheEnvironmentKey)
{
    ReplayServer server;
    server.enqueue(ReplayServer::Response::body(200, webFixture(QStringLiteral("exa.json"))));
    m_preferences.setValue(prefkeys::webSearchProvider, QStringLiteral("web-search-exa"));
    m_environment.set("EXA_API_KEY", QByteArray("exa-env-key"));
    // The settings send each service to the replay server, so the provider chosen below searches
    // there too.
    const WebSearchProviderRegistry registry(webSettingsAt(server), &m_preferences);

    const auto provider = registry.currentProvider();
    // Fatal, since the queued answer is in Exa's form and would mean nothing to another service.
    ASSERT_EQ(provider->id(), QStringLiteral("web-search-exa"));
    EXPECT_EQ(runWebSearch(*provider, QStringLiteral("rivers")).size(), 4);
    ASSERT_EQ(server.requestCount(), 1);
    EXPECT_EQ(server.requests().first().header("Authorization"), "Bearer exa-env-key");

    // A key stored later is used by the next search at once.
    server.enqueue(ReplayServer::Response::body(200, webFixture(QStringLiteral("exa.json"))));
    // The provider object stays the same. The second search can only send the new key if the key
    // is looked up for each search.
    ASSERT_TRUE(ai::KeychainService::setAPIKey(QStringLiteral("exa-keyring-key"), provider->id()));
    EXPECT_EQ(runWebSearch(*provider, QStringLiteral("rivers")).size(), 4);
    ASSERT_EQ(server.requestCount(), 2);
    EXPECT_EQ(server.requests().at(1).header("Authorization"), "Bearer exa-keyring-key");
}

} // namespace web_search_registry_test
