// What a child process sees of our environment once the application has
// withdrawn its credentials: a real child (env) prints what it inherited.
#include "platform/core/SecretEnvironment.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace vesk {
namespace {

struct VariableCase
{
    const char *name;
    const char *variable;
    const char *value;
    bool withdrawn;
};

// The variables the child inherits, one "NAME=value" a line.
QStringList childEnvironment()
{
    QProcess child;
    child.start(QStringLiteral("/usr/bin/env"), {});
    if (!child.waitForFinished(30000))
        return {};
    return QString::fromLocal8Bit(child.readAllStandardOutput()).split(QLatin1Char('\n'));
}

class ChildEnvironmentTest : public ::testing::TestWithParam<VariableCase>
{
protected:
    void TearDown() override { qunsetenv(GetParam().variable); }
};

TEST_P(ChildEnvironmentTest, CredentialsStayWithTheApplication)
{
    const VariableCase &c = GetParam();
    qputenv(c.variable, c.value);
    const QStringList moved = withdrawSecretsFromEnvironment();
    const QString line = QString::fromLatin1(c.variable) + QLatin1Char('=') + QString::fromUtf8(c.value);
    const QStringList inherited = childEnvironment();
    ASSERT_TRUE(inherited.contains(QStringLiteral("PATH=") + qEnvironmentVariable("PATH")));
    EXPECT_EQ(inherited.contains(line), !c.withdrawn);
    EXPECT_EQ(moved.contains(QString::fromLatin1(c.variable)), c.withdrawn);
    // Withdrawn or not, the application itself still reads it.
    EXPECT_EQ(environmentSecret(QString::fromLatin1(c.variable)), QString::fromUtf8(c.value));
    // And a child environment built from any other source drops it too.
    QProcessEnvironment other;
    other.insert(QString::fromLatin1(c.variable), QString::fromUtf8(c.value));
    EXPECT_EQ(withoutSecrets(other).contains(QString::fromLatin1(c.variable)), !c.withdrawn);
}

INSTANTIATE_TEST_SUITE_P(
    Variables, ChildEnvironmentTest,
    ::testing::Values(
        VariableCase{"providerKey", "ANTHROPIC_API_KEY", "sk-ant-test-0000", true},
        VariableCase{"keyWithoutApi", "OPENAI_KEY", "sk-test-0001", true},
        VariableCase{"bareSecretKey", "SECRET_KEY", "django-insecure-0002", true},
        VariableCase{"personalAccessToken", "GH_PAT", "ghp_0003", true},
        VariableCase{"token", "GITHUB_TOKEN", "ghs_0004", true},
        VariableCase{"password", "DB_PASSWORD", "hunter2", true},
        VariableCase{"secretAccessKey", "AWS_SECRET_ACCESS_KEY", "wJalrXUtnFEMI0005", true},
        VariableCase{"joinedApiKey", "MAPS_APIKEY", "AIza0006", true},
        VariableCase{"lowerCaseName", "vesk_test_token", "abc0007", true},
        VariableCase{"credentialURL", "DATABASE_URL", "postgres://app:pw0008@db.example.org:5432/app", true},
        VariableCase{"passwordOnlyURL", "REDIS_URL", "redis://:pw0009@127.0.0.1:6379/0", true},
        VariableCase{"urlWithoutPassword", "CACHE_URL", "postgres://127.0.0.1/app", false},
        VariableCase{"proxyKeepsItsURL", "https_proxy", "http://user:pw0010@127.0.0.1:3128", false},
        VariableCase{"keyringSocket", "GNOME_KEYRING_CONTROL", "/run/user/1000/keyring", false},
        VariableCase{"keyboardIsNoKey", "XKB_KEYBOARD_LAYOUT", "de", false},
        VariableCase{"harmless", "VESK_HARMLESS", "visible", false}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace vesk
