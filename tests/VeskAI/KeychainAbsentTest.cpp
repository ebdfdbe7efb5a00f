// The credential layer with no Secret Service on the session bus (this
// test runs with a bus address that leads nowhere): reads give nothing,
// writes report failure, and nothing is written anywhere else.
#include "VeskAI/CredentialResolver.h"
#include "VeskAI/KeychainService.h"
#include "VeskAI/OAuthTokenStore.h"
#include "VeskAI/ProviderRegistry.h"

#include <gtest/gtest.h>


using namespace vesk::ai;

TEST(NoKeyring, ReadsGiveNothingAndWritesFail)
{
    // A read has no way to report an error: an unreachable keyring gives the same std::nullopt as
    // a key that was not stored.
    EXPECT_EQ(KeychainService::apiKey(QStringLiteral("openai")), std::nullopt);
    EXPECT_FALSE(KeychainService::setAPIKey(QStringLiteral("sk-x"), QStringLiteral("openai")));
    EXPECT_FALSE(KeychainService::setSkillEnvValue(QStringLiteral("v"), QStringLiteral("s"), QStringLiteral("K")));
    ::testing::internal::CaptureStdout();
    // A failed store prints a line to stdout, so the call runs inside a capture and the text is
    // dropped.
    EXPECT_FALSE(OAuthTokenStore::store({QStringLiteral("a"), std::nullopt, std::nullopt, QStringLiteral("Bearer")},
                                        QStringLiteral("openai-codex")));
    (void)::testing::internal::GetCapturedStdout();
    EXPECT_EQ(OAuthTokenStore::loadTokenSet(QStringLiteral("openai-codex")), std::nullopt);
}

TEST(NoKeyring, ResolverFallsBackToTheEnvironment)
{
    ProviderRegistry registry;
    ProviderInfo p;
    p.id = QStringLiteral("envonly");
    p.authStrategy = AuthStrategy::apiKey(QStringLiteral("VESK_TEST_ENVONLY_KEY"));
    registry.registerProvider(p);
    CredentialResolver::Options o;
    // The options keep this raw pointer, so the registry has to stay alive until they are
    // replaced.
    o.registry = &registry;
    // Answers one name from a fixed value, so the real environment of the process cannot influence
    // the result.
    o.environment = [](const QString &name) -> std::optional<QString> {
        if (name == QLatin1String("VESK_TEST_ENVONLY_KEY"))
            return QStringLiteral("from-env");
        return std::nullopt;
    };
    CredentialResolver::setOptions(o);
    EXPECT_EQ(CredentialResolver::resolve(QStringLiteral("envonly")), QStringLiteral("from-env"));
    EXPECT_EQ(CredentialResolver::resolve(QStringLiteral("unknown")), std::nullopt);
    // The options are shared by the whole process; resetting them drops the pointer before the
    // registry goes out of scope.
    CredentialResolver::setOptions({});
}
