#pragma once

// The AI settings tests' world: the process's preferences behind the
// provider stores (as the application wires them), a local server standing
// in for the hosted providers, the sign-in endpoints and the local model
// servers, and a resolver whose environment the test sets. Each test
// registers the providers it uses with their origins at its own server and
// puts the catalogue entries back afterwards.

#include "VeskAI/BuiltInProviders.h"
#include "VeskAI/ConfiguredProviderStore.h"
#include "VeskAI/CredentialResolver.h"
#include "VeskAI/KeychainService.h"
#include "VeskAI/LocalProviderStore.h"
#include "VeskAI/OAuthService.h"
#include "VeskAI/OAuthTokenStore.h"
#include "VeskAI/ProviderRegistry.h"
#include "VeskAI/QtKeychainStore.h"
#include "VeskAI/SettingsStore.h"
#include "VeskAI/SignInClock.h"
#include "library/support/Preferences.h"
#include "settings/views/AIPageServices.h"
#include "VeskAI/WaitUntil.h"
#include "support/ReplayServer.h"
#include "support/TestServices.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHash>
#include <QLabel>
#include <QTcpServer>
#include <QWidget>

#include <memory>

namespace vesk::ai_settings_test {

using test::waitUntil;

class PreferencesBackedSettings final : public ai::SettingsStore
{
public:
    [[nodiscard]] QVariant value(const QString &key) const override
    {
        return Preferences::shared().hasStoredValue(key) ? Preferences::shared().value(key) : QVariant();
    }
    void setValue(const QString &key, const QVariant &value) override { Preferences::shared().setValue(key, value); }
};

// Waits pass at once.
class InstantClock final : public ai::SignInClock
{
public:
    QDateTime now() const override { return m_now; }
    QCoro::Task<bool> sleep(std::chrono::milliseconds duration, QPointer<net::CancellationToken> cancellation) override
    {
        m_now = m_now.addMSecs(duration.count());
        co_return !(cancellation && cancellation->isCancelled());
    }

private:
    QDateTime m_now = QDateTime(QDate(2030, 1, 1), QTime(9, 0), Qt::UTC);
};

// Passes reads and deletes to the keyring and refuses writes.
class RefusingWrites final : public ai::SecretStore
{
public:
    ai::SecretReadResult read(const QString &name) override { return ai::QtKeychainStore::shared().read(name); }
    ai::SecretStatus write(const QString &, const QByteArray &) override { return ai::SecretStatus::Denied; }
    ai::SecretStatus remove(const QString &name) override { return ai::QtKeychainStore::shared().remove(name); }
};

inline quint16 freePort()
{
    QTcpServer probe;
    EXPECT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    return probe.serverPort();
}

class AIWorld : public ::testing::Test
{
protected:
    // The providers whose keys, tokens and settings a test may touch.
    static inline const QStringList kTouched{QStringLiteral("deepseek"), QStringLiteral("anthropic"),
                                             QStringLiteral("openai"), QStringLiteral("google"),
                                             QStringLiteral("openai-codex"), QStringLiteral("github-copilot"),
                                             QStringLiteral("elevenlabs"), QStringLiteral("fishaudio")};

    void SetUp() override
    {
        VESK_REQUIRE_SERVICE(test::keyringAvailable(), "the Secret Service keyring");
        for (const QString &id : kTouched) {
            ai::KeychainService::deleteAPIKey(id);
            ai::OAuthTokenStore::deleteTokenSet(id);
        }
        ai::CredentialResolver::Options options;
        options.environment = [this](const QString &name) -> std::optional<QString> {
            if (environment.contains(name))
                return environment.value(name);
            return std::nullopt;
        };
        // The code assistant's token exchange (a background refresh makes
        // one once a sign-in has stored its tokens) never leaves the
        // machine: a closed port refuses it at once, instead of a pool
        // thread waiting on the outside service while the test program ends.
        options.copilotAPIOrigin = QStringLiteral("http://127.0.0.1:1");
        ai::CredentialResolver::setOptions(options);
        ProviderSettingsAtServer();
        local = std::make_unique<ai::LocalProviderStore>(settings);
        local->removeConfig(QStringLiteral("ollama"));
        local->removeConfig(QStringLiteral("lmstudio"));
        store = std::make_unique<ai::ConfiguredProviderStore>(settings, *local);
    }

    void TearDown() override
    {
        ai::KeychainService::setStore(nullptr);
        for (const QString &id : kTouched) {
            ai::KeychainService::deleteAPIKey(id);
            ai::OAuthTokenStore::deleteTokenSet(id);
        }
        if (local) {
            local->removeConfig(QStringLiteral("ollama"));
            local->removeConfig(QStringLiteral("lmstudio"));
        }
        for (const ai::ProviderInfo &provider : ai::BuiltInProviders::all())
            ai::ProviderRegistry::shared().registerProvider(provider);
        ai::CredentialResolver::setOptions({});
        const QStringList keys = Preferences::shared().filePath().isEmpty() ? QStringList() : storedKeys();
        for (const QString &key : keys)
            Preferences::shared().remove(key);
    }

    static QStringList storedKeys()
    {
        return {QStringLiteral("aiProvider"),        QStringLiteral("aiModel"),
                QStringLiteral("thinkingBudget"),    QStringLiteral("voiceLLMModel"),
                QStringLiteral("voiceTTSProvider"),  QStringLiteral("voiceSTTProvider"),
                QStringLiteral("elevenLabsVoiceId"), QStringLiteral("elevenLabsTTSModelId"),
                QStringLiteral("openAITTSVoice"),    QStringLiteral("geminiTTSVoice"),
                QStringLiteral("fishAudioReferenceId"), QStringLiteral("fishAudioAPIKey"),
                QStringLiteral("elevenLabsAPIKey"),  QStringLiteral("disabledModelIds")};
    }

    // The hosted and sign-in providers the tests use, with their origins at
    // the test's server (the sign-in listener on a free port).
    void ProviderSettingsAtServer()
    {
        ai::ProviderSettings s = ai::ProviderSettings::defaults();
        for (const QString &id : {QStringLiteral("deepseek"), QStringLiteral("anthropic")})
            s.origins[id] = server.origin();
        s.openAIAuthOrigin = server.origin();
        s.gitHubOrigin = server.origin();
        // The shipped code-assistant identifier is not usable; the tests
        // sign in with one of their own.
        s.copilotClientIdBase64 = QString::fromLatin1(QByteArray("Iv1.testclient0001").toBase64());
        for (const QString &id : {QStringLiteral("deepseek"), QStringLiteral("anthropic"), QStringLiteral("openai-codex"),
                                  QStringLiteral("github-copilot")}) {
            std::optional<ai::ProviderInfo> provider = ai::BuiltInProviders::build(id, s);
            ASSERT_TRUE(provider);
            if (id == QLatin1String("openai-codex"))
                provider->authStrategy.pkce.callbackPort = freePort();
            ai::ProviderRegistry::shared().registerProvider(*provider);
        }
    }

    AIPageServices services()
    {
        AIPageServices s;
        s.store = store.get();
        s.localProviders = local.get();
        s.client.idleTimeout = std::chrono::milliseconds(3000);
        s.discoveryTimeout = std::chrono::milliseconds(2000);
        s.askConsent = [this](QWidget *, const QString &warning) {
            consentAsked.append(warning);
            return consentAnswer;
        };
        s.showAlert = [this](QWidget *, const QString &message) { alerts.append(message); };
        s.makeOAuthService = [this](QObject *parent) {
            ai::OAuthService::Options o;
            o.clock = &clock;
            o.callbackTimeoutSeconds = 30;
            o.openBrowser = [this](const QUrl &url) {
                opened.append(url);
                if (browse)
                    browse(url);
            };
            ++servicesMade;
            return new ai::OAuthService(o, parent);
        };
        return s;
    }

    template <class T = QWidget>
    static T *child(const QWidget *root, const QString &name)
    {
        const QList<T *> all = root->findChildren<T *>(name);
        for (T *w : all)
            if (w->isVisibleTo(const_cast<QWidget *>(root)))
                return w;
        return nullptr;
    }
    static QString text(const QWidget *root, const QString &name)
    {
        const QLabel *label = child<QLabel>(root, name);
        return label ? label->text() : QStringLiteral("<none>");
    }

    test::ReplayServer server;
    PreferencesBackedSettings settings;
    std::unique_ptr<ai::LocalProviderStore> local;
    std::unique_ptr<ai::ConfiguredProviderStore> store;
    QHash<QString, QString> environment;
    QStringList consentAsked;
    bool consentAnswer = false;
    QStringList alerts;
    InstantClock clock;
    QList<QUrl> opened;
    std::function<void(const QUrl &)> browse;
    int servicesMade = 0;
};

} // namespace vesk::ai_settings_test
