// KeychainService and OAuthTokenStore on the real Secret Service of
// scripts/test-env: round trips, replacement, deletion, item names, UTF-8,
// and a refused write that must leave the previous secret in place.
#include "VeskAI/KeychainService.h"
#include "VeskAI/OAuthTokenStore.h"
#include "VeskAI/QtKeychainStore.h"
#include "VeskAI/SecretStore.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>
#include <QUuid>

#include <atomic>
#include <cstdio>
#include <thread>
#include "support/TestServices.h"

using namespace vesk::ai;
using TokenSet = OAuthTokenStore::TokenSet;

namespace {

// Appends the first 12 hex digits of a random UUID, so "prov" becomes something like
// prov-3f2a9c01b7de. The keyring outlives a single test, and checks that start from "nothing
// stored" hold only for a name no earlier run has used.
QString uniqueId(const char *prefix)
{
    return QString::fromLatin1(prefix) + u'-' + QUuid::createUuid().toString(QUuid::Id128).left(12);
}

// Passes reads and deletes to the keyring and refuses every write, like a
// keyring that is locked for writing.
class RefusingWrites final : public SecretStore
{
public:
    SecretReadResult read(const QString &name) override { return QtKeychainStore::shared().read(name); }
    // Refuses without touching the item, so whatever a later read finds was left there by the
    // service's own steps.
    SecretStatus write(const QString &, const QByteArray &) override { return SecretStatus::Denied; }
    SecretStatus remove(const QString &name) override { return QtKeychainStore::shared().remove(name); }
};

class Keyring : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VESK_REQUIRE_SERVICE(vesk::test::keyringAvailable(), "the Secret Service keyring");
    }
    // The store is process-wide, and nullptr selects the real keyring again. TearDown also runs
    // after a failed ASSERT, so a test that stops while RefusingWrites is installed does not make
    // the following tests fail.
    void TearDown() override { KeychainService::setStore(nullptr); }
};

TEST_F(Keyring, StoresReplacesAndDeletesAnAPIKey)
{
    const QString id = uniqueId("prov");
    EXPECT_EQ(KeychainService::apiKey(id), std::nullopt);

    ASSERT_TRUE(KeychainService::setAPIKey(QStringLiteral("sk-first"), id));
    EXPECT_EQ(KeychainService::apiKey(id), QStringLiteral("sk-first"));
    // The second write goes to the same name and must replace the value, not be rejected because
    // the item exists.
    ASSERT_TRUE(KeychainService::setAPIKey(QStringLiteral("sk-second"), id));
    EXPECT_EQ(KeychainService::apiKey(id), QStringLiteral("sk-second"));

    // The empty key removes the item.
    EXPECT_TRUE(KeychainService::setAPIKey(QString(), id));
    EXPECT_EQ(KeychainService::apiKey(id), std::nullopt);
    // apiKey() gives std::nullopt for a missing item and for one it cannot decode, so the raw
    // status is needed to show that the item itself is gone.
    EXPECT_EQ(QtKeychainStore::shared().read(KeychainService::apiKeyItemName(id)).status, SecretStatus::NotFound);

    // Deleting what is not there is silent.
    KeychainService::deleteAPIKey(id);
    EXPECT_EQ(KeychainService::apiKey(id), std::nullopt);
}

// Writes twice, deletes once, and then looks below the service at the raw item.
TEST_F(Keyring, ReplacementLeavesOneItemUnderTheName)
{
    const QString id = uniqueId("one");
    ASSERT_TRUE(KeychainService::setAPIKey(QStringLiteral("a"), id));
    ASSERT_TRUE(KeychainService::setAPIKey(QStringLiteral("b"), id));
    KeychainService::deleteAPIKey(id);
    // A second item left behind by the first write would surface here.
    EXPECT_EQ(QtKeychainStore::shared().read(KeychainService::apiKeyItemName(id)).status, SecretStatus::NotFound);
}

TEST_F(Keyring, NonASCIIKeyRoundTripsAndInvalidUTF8ReadsAsNone)
{
    const QString id = uniqueId("utf");
    // The characters take two (é), three (秘, 密) and four (🔑) bytes in UTF-8, so a conversion
    // through Latin-1 or one that cuts sequences would change the key.
    const QString key = QStringLiteral("clé-秘密-🔑");
    ASSERT_TRUE(KeychainService::setAPIKey(key, id));
    EXPECT_EQ(KeychainService::apiKey(id), key);

    const QString bad = uniqueId("bad");
    // The bytes 0xff and 0xfe never occur in UTF-8. They are written through the raw store because
    // setAPIKey() takes a QString and could not produce them.
    ASSERT_EQ(QtKeychainStore::shared().write(KeychainService::apiKeyItemName(bad), QByteArray("\xff\xfe ok")),
              SecretStatus::Ok);
    // The item exists, but its undecodable bytes count as no key; they are not returned with
    // replacement characters.
    EXPECT_EQ(KeychainService::apiKey(bad), std::nullopt);
    KeychainService::deleteAPIKey(bad);
    KeychainService::deleteAPIKey(id);
}

TEST_F(Keyring, AIProviderFormsUseTheRawValue)
{
    // The first-party ids are shared by the whole test keyring; put back
    // whatever state they had.
    const auto before = KeychainService::apiKey(QStringLiteral("anthropic"));
    // Written through the enum form and read back through the string form, which shows that both
    // address the same item.
    ASSERT_TRUE(KeychainService::setAPIKey(QStringLiteral("sk-ant"), AIProvider::Anthropic));
    EXPECT_EQ(KeychainService::apiKey(QStringLiteral("anthropic")), QStringLiteral("sk-ant"));
    EXPECT_EQ(KeychainService::apiKey(AIProvider::Anthropic), QStringLiteral("sk-ant"));
    KeychainService::deleteAPIKey(AIProvider::Anthropic);
    EXPECT_EQ(KeychainService::apiKey(QStringLiteral("anthropic")), std::nullopt);
    // No else branch is needed: the delete above already leaves the item absent, which is the
    // right state when there was no key before.
    if (before)
        (void)KeychainService::setAPIKey(*before, QStringLiteral("anthropic"));
}

TEST_F(Keyring, RefusedWriteKeepsThePreviousKeyAndReportsFailure)
{
    const QString id = uniqueId("keep");
    ASSERT_TRUE(KeychainService::setAPIKey(QStringLiteral("sk-old"), id));
    // From here on writes are denied, while reads and removals still reach the real keyring.
    KeychainService::setStore(std::make_shared<RefusingWrites>());
    EXPECT_FALSE(KeychainService::setAPIKey(QStringLiteral("sk-new"), id));
    // Because removals do pass through, a replacement done as "delete, then add" would have lost
    // sk-old at this point.
    EXPECT_EQ(KeychainService::apiKey(id), QStringLiteral("sk-old"));
    KeychainService::setStore(nullptr);
    // Read again through the real store, so the result does not depend on the substitute.
    EXPECT_EQ(KeychainService::apiKey(id), QStringLiteral("sk-old"));
    KeychainService::deleteAPIKey(id);
}

TEST_F(Keyring, CallsFromSeveralThreadsAllComplete)
{
    const QString id = uniqueId("threads");
    ASSERT_TRUE(KeychainService::setAPIKey(QStringLiteral("shared"), id));
    // Atomic because four threads may increment it at the same time. The threads only count, and
    // the one assertion runs on the main thread.
    std::atomic_int matches{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&] {
            if (KeychainService::apiKey(id) == QStringLiteral("shared"))
                ++matches;
        });
    // The lambdas hold id and matches by reference, so the threads must be joined before the count
    // is read and before either goes out of scope.
    for (auto &t : threads)
        t.join();
    EXPECT_EQ(matches.load(), 4);
    KeychainService::deleteAPIKey(id);
}

// --- skill values --------------------------------------------------------

struct SkillName
{
    // Becomes the last part of the test's name, where gtest accepts only letters, digits and
    // underscores.
    const char *label;
    const char *skill;
    const char *env;
    // What must follow the fixed "org.vesklore.skill.env." prefix: the escaped skill, a dot, then
    // the escaped variable name.
    const char *itemSuffix;
};

// Does not derive from Keyring: item names are computed from the two strings alone, so these cases
// also run without a keyring.
class SkillItemNames : public ::testing::TestWithParam<SkillName>
{
};

// The dot separates the two parts, so a dot inside a part has to be escaped. Unescaped, the pairs
// ("a.b", "c") and ("a", "b.c") would both give a.b.c; escaped they give a%2Eb.c and a.b%2Ec.
TEST_P(SkillItemNames, EscapeOnlyDotAndPercent)
{
    const SkillName &c = GetParam();
    EXPECT_EQ(KeychainService::skillEnvItemName(QString::fromUtf8(c.skill), QString::fromUtf8(c.env)),
              QStringLiteral("org.vesklore.skill.env.") + QString::fromUtf8(c.itemSuffix));
}

// Percent is escaped too, or a skill literally named a%2Eb would share an item with a.b. It
// becomes a%252Eb instead. Dashes and underscores stay as they are.
INSTANTIATE_TEST_SUITE_P(
    Names, SkillItemNames,
    ::testing::Values(SkillName{"plain", "pdf-tools", "API_KEY", "pdf-tools.API_KEY"},
                      SkillName{"dotInSkill", "a.b", "c", "a%2Eb.c"},
                      SkillName{"dotInName", "a", "b.c", "a.b%2Ec"},
                      SkillName{"percent", "50%", "X", "50%25.X"},
                      SkillName{"escapedLooking", "a%2Eb", "c", "a%252Eb.c"}),
    [](const auto &info) { return std::string(info.param.label); });

// These names hold a single variable part after the prefix, so there is no separator to confuse
// and the id is appended unchanged. Altering the format would leave already stored items
// unreachable.
TEST(KeychainNames, ProviderAndTokenItemsAreVerbatim)
{
    EXPECT_EQ(KeychainService::apiKeyItemName(QStringLiteral("web-search-brave")),
              QStringLiteral("org.vesklore.apikey.web-search-brave"));
    EXPECT_EQ(KeychainService::oauthItemName(QStringLiteral("openai-codex")),
              QStringLiteral("org.vesklore.oauth.openai-codex"));
}

TEST_F(Keyring, SkillPairsThatJoinAlikeAreSeparateItems)
{
    // Both pairs below join to the same text, the skill followed by .b.c, so they stay apart only
    // through the escaping.
    const QString skill = uniqueId("s");
    ASSERT_TRUE(KeychainService::setSkillEnvValue(QStringLiteral("first"), skill + QStringLiteral(".b"),
                                                  QStringLiteral("c")));
    ASSERT_TRUE(KeychainService::setSkillEnvValue(QStringLiteral("second"), skill, QStringLiteral("b.c")));
    EXPECT_EQ(KeychainService::skillEnvValue(skill + QStringLiteral(".b"), QStringLiteral("c")),
              QStringLiteral("first"));
    EXPECT_EQ(KeychainService::skillEnvValue(skill, QStringLiteral("b.c")), QStringLiteral("second"));
    KeychainService::deleteSkillEnvValue(skill + QStringLiteral(".b"), QStringLiteral("c"));
    // Deleting the first pair must not take the second with it.
    EXPECT_EQ(KeychainService::skillEnvValue(skill, QStringLiteral("b.c")), QStringLiteral("second"));
    // As with API keys, an empty value removes the item and counts as success.
    EXPECT_TRUE(KeychainService::setSkillEnvValue(QString(), skill, QStringLiteral("b.c")));
    EXPECT_EQ(KeychainService::skillEnvValue(skill, QStringLiteral("b.c")), std::nullopt);
}

// --- token sets ----------------------------------------------------------

QDateTime utc(const char *iso)
{
    QDateTime t = QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODateWithMs);
    t.setTimeSpec(Qt::UTC);
    return t;
}

TEST(TokenSetJson, StoredFormHasOnlyPresentKeysAndReferenceDateSeconds)
{
    const TokenSet bare{QStringLiteral("at"), std::nullopt, std::nullopt, QStringLiteral("Bearer")};
    const QJsonObject o = QJsonDocument::fromJson(bare.toJson()).object();
    // QJsonObject gives its keys sorted, so this list compares exactly. An absent refresh token or
    // expiry leaves no key at all, not a null.
    EXPECT_EQ(o.keys(), (QStringList{QStringLiteral("accessToken"), QStringLiteral("tokenType")}));
    EXPECT_FALSE(bare.toJson().contains('\n'));

    TokenSet dated = bare;
    dated.expiresAt = utc("2001-01-01T00:01:40.000");
    // The expiry is stored as seconds since 2001-01-01 00:00:00 UTC, so one minute and forty
    // seconds after that gives 100.
    EXPECT_EQ(QJsonDocument::fromJson(dated.toJson()).object().value(QLatin1String("expiresAt")).toDouble(), 100.0);
}

struct DecodeCase
{
    const char *label;
    const char *json;
    // Whether fromJson() gives a set at all; the decoded fields are not compared in these cases.
    bool decodes;
};

class TokenSetDecoding : public ::testing::TestWithParam<DecodeCase>
{
};

TEST_P(TokenSetDecoding, RequiresAccessTokenAndType)
{
    const auto set = TokenSet::fromJson(GetParam().json);
    EXPECT_EQ(set.has_value(), GetParam().decodes);
}

// accessToken and tokenType must both be present, and a number does not pass for a token. The
// expiry may be missing or null, but text there rejects the whole set. Unknown keys are ignored,
// and the root must be an object.
INSTANTIATE_TEST_SUITE_P(
    Cases, TokenSetDecoding,
    ::testing::Values(DecodeCase{"full", R"({"accessToken":"a","refreshToken":"r","expiresAt":1.5,"tokenType":"B"})", true},
                      DecodeCase{"nullExpiry", R"({"accessToken":"a","expiresAt":null,"tokenType":"B"})", true},
                      DecodeCase{"extraKey", R"({"accessToken":"a","tokenType":"B","scope":"x"})", true},
                      DecodeCase{"noType", R"({"accessToken":"a"})", false},
                      DecodeCase{"numericToken", R"({"accessToken":5,"tokenType":"B"})", false},
                      DecodeCase{"textExpiry", R"({"accessToken":"a","tokenType":"B","expiresAt":"soon"})", false},
                      DecodeCase{"notJson", "accessToken=a", false},
                      DecodeCase{"array", "[]", false}),
    [](const auto &info) { return std::string(info.param.label); });

TEST(TokenSetJson, NullExpiryReadsAsNoExpiry)
{
    const auto set = TokenSet::fromJson(R"({"accessToken":"a","expiresAt":null,"tokenType":"B"})");
    // ASSERT, because the next line dereferences the set.
    ASSERT_TRUE(set);
    EXPECT_EQ(set->expiresAt, std::nullopt);
}

TEST_F(Keyring, TokenSetRoundTripsWithFractionalExpiry)
{
    const QString id = uniqueId("tok");
    // A quarter of a second is exact in binary, so the expiry survives the trip through a JSON
    // number and can be compared for equality.
    const TokenSet set{QStringLiteral("access"), QStringLiteral("refresh"), utc("2031-05-06T07:08:09.250"),
                       QStringLiteral("Bearer")};
    ASSERT_TRUE(OAuthTokenStore::store(set, id));
    EXPECT_EQ(OAuthTokenStore::loadTokenSet(id), set);

    // Has neither refresh token nor expiry, so anything carried over from the first set would
    // break the comparison below.
    const TokenSet second{QStringLiteral("access-2"), std::nullopt, std::nullopt, QStringLiteral("bearer")};
    ASSERT_TRUE(OAuthTokenStore::store(second, id));
    EXPECT_EQ(OAuthTokenStore::loadTokenSet(id), second);
    // Another provider's set is its own item.
    EXPECT_EQ(OAuthTokenStore::loadTokenSet(id + QStringLiteral("-other")), std::nullopt);

    OAuthTokenStore::deleteTokenSet(id);
    EXPECT_EQ(OAuthTokenStore::loadTokenSet(id), std::nullopt);
}

struct ExpiryCase
{
    const char *label;
    std::optional<qint64> expiresInMs; // relative to "now"; none: no expiry
    bool usable;
};

// Takes the keyring set-up from Keyring. It adds WithParamInterface instead of TestWithParam,
// because that would bring in ::testing::Test a second time.
class TokenExpiry : public Keyring, public ::testing::WithParamInterface<ExpiryCase>
{
};

TEST_P(TokenExpiry, AccessTokenOnlyBeforeTheExpiry)
{
    const QString id = uniqueId("exp");
    // A fixed moment is handed to accessToken(), so the boundary cases do not depend on the real
    // clock.
    const QDateTime now = utc("2030-01-01T12:00:00.000");
    TokenSet set{QStringLiteral("tok"), std::nullopt, std::nullopt, QStringLiteral("Bearer")};
    if (GetParam().expiresInMs)
        set.expiresAt = now.addMSecs(*GetParam().expiresInMs);
    ASSERT_TRUE(OAuthTokenStore::store(set, id));
    // The token is usable only while now lies strictly before the expiry: 1000 ms ahead gives it,
    // 0 ms does not. Without an expiry it is given at any time.
    EXPECT_EQ(OAuthTokenStore::accessToken(id, now).has_value(), GetParam().usable);
    // An expired set stays stored.
    EXPECT_TRUE(OAuthTokenStore::loadTokenSet(id).has_value());
    OAuthTokenStore::deleteTokenSet(id);
}

INSTANTIATE_TEST_SUITE_P(Cases, TokenExpiry,
                         ::testing::Values(ExpiryCase{"oneSecondAhead", 1000, true},
                                           ExpiryCase{"exactlyNow", 0, false},
                                           ExpiryCase{"past", -5000, false},
                                           ExpiryCase{"noExpiry", std::nullopt, true}),
                         [](const auto &info) { return std::string(info.param.label); });

TEST_F(Keyring, RefusedTokenWriteKeepsThePreviousSetAndNamesOnlyTheProvider)
{
    const QString id = uniqueId("tokkeep");
    const TokenSet old{QStringLiteral("old-access"), std::nullopt, std::nullopt, QStringLiteral("Bearer")};
    ASSERT_TRUE(OAuthTokenStore::store(old, id));

    KeychainService::setStore(std::make_shared<RefusingWrites>());
    ::testing::internal::CaptureStdout();
    // The result is kept in a variable so that the capture is ended and the real store is back
    // before the first assertion runs.
    const bool stored = OAuthTokenStore::store(
        TokenSet{QStringLiteral("new-secret-access"), QStringLiteral("new-secret-refresh"), std::nullopt,
                 QStringLiteral("Bearer")},
        id);
    const std::string out = ::testing::internal::GetCapturedStdout();
    KeychainService::setStore(nullptr);

    EXPECT_FALSE(stored);
    EXPECT_EQ(OAuthTokenStore::loadTokenSet(id), old);
    // The text stops before the status number, so the test fixes the wording and the provider id
    // but not the code.
    EXPECT_NE(out.find("[OAuthTokenStore] SecItemAdd failed for " + id.toStdString() + ": OSStatus "),
              std::string::npos)
        << out;
    // Both new tokens begin with this text, so one search covers the access token and the refresh
    // token.
    EXPECT_EQ(out.find("new-secret"), std::string::npos);
    OAuthTokenStore::deleteTokenSet(id);
}

} // namespace
