#pragma once

// The page of one provider in the AI settings: who it is and whether it is
// connected, how it is reached (a local server's address, an API key or a
// sign-in), which of its models the pickers offer, a connection test and a
// reset; for "__elevenlabs__" the ElevenLabs key and voice (the key read
// from the keyring without waiting: until it answers the page says so and
// its key field takes no edit).
//
// The page is drawn from its state by render(), again after every change
// of the state and of the store's configured set. Text fields only update
// their state field and the enabling of their buttons, so typing keeps the
// focus. The connection test and the discovery are not tied to the page:
// they store what they found even when the page is gone, and write their
// result line only while it lives. The sign-in belongs to the page: its
// service is a child of the page, so leaving the page ends it.
//
// Main thread.

#include "settings/views/AIPageServices.h"
#include "settings/views/OAuthFlowState.h"

#include "VeskAI/ProviderInfo.h"

#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace vesk {

class ProviderDetailView final : public QWidget
{
    Q_OBJECT
public:
    ProviderDetailView(const QString &providerId, AIPageServices services, QWidget *parent = nullptr);
    ~ProviderDetailView() override;

    [[nodiscard]] static QString formatTokenCount(qint64 count);

    [[nodiscard]] const QString &providerId() const { return m_providerId; }
    // Another id: the state is loaded afresh (a running sign-in ends).
    void setProviderId(const QString &providerId);

    [[nodiscard]] QString displayName() const;
    [[nodiscard]] bool isConfigured() const;
    [[nodiscard]] bool usesSignIn() const;

    // State, for the AI page and tests.
    [[nodiscard]] const QString &apiKey() const { return m_apiKey; }
    [[nodiscard]] const std::optional<QString> &testResult() const { return m_testResult; }
    [[nodiscard]] bool isTesting() const { return m_isTesting; }
    [[nodiscard]] const std::optional<QString> &discoverResult() const { return m_discoverResult; }
    [[nodiscard]] bool isDiscovering() const { return m_isDiscovering; }
    [[nodiscard]] const OAuthFlowState &oauthState() const { return m_oauth; }
    [[nodiscard]] const QString &serverURL() const { return m_serverURL; }
    [[nodiscard]] const QString &manualURL() const { return m_manualURL; }

    void loadState();
    [[nodiscard]] static bool isModelEnabled(const ai::ModelInfo &model);
    void setModelEnabled(const ai::ModelInfo &model, bool enabled);

    // The actions of the page's buttons.
    void testAndSave();
    void testConnection();
    void updateAPIKey();
    void resetProvider();
    void addWithoutAuthentication();
    void discoverModels();
    void startPKCESignIn();
    void startDeviceCodeSignIn();
    void submitManualURL();
    void cancelSignIn();
    void saveElevenLabsKey();
    void saveElevenLabsVoiceSettings();
    void removeElevenLabs();

private:
    void render();
    void runConnectionTest(std::optional<QString> key, bool saveOnSuccess);
    [[nodiscard]] std::optional<ai::ProviderInfo> provider() const;
    [[nodiscard]] ai::OAuthService *makeOAuthService();
    void alert(const QString &message);

    void buildHeader(QVBoxLayout *column, const QString &title, bool connected);
    void buildServerSection(QVBoxLayout *column, const QString &buttonTitle);
    void buildAPIKeySection(QVBoxLayout *column);
    void buildModelsSection(QVBoxLayout *column, const ai::ProviderInfo &provider);
    void buildConnectionSection(QVBoxLayout *column);
    void buildResetSection(QVBoxLayout *column);
    void buildAuthenticationSection(QVBoxLayout *column, const ai::ProviderInfo &provider);
    void buildSignIn(QVBoxLayout *rows, const ai::ProviderInfo &provider);
    void buildElevenLabs(QVBoxLayout *column, bool keyStored);

    // The coroutines resume after the page may be gone.
    friend struct ProviderDetailTasks;

    QString m_providerId;
    AIPageServices m_services;
    QString m_apiKey;
    QString m_elevenLabsAPIKey;
    // The ElevenLabs key is read without waiting; until the answer the page
    // says so and its field takes no edit.
    enum class KeyRead { reading, read, unreadable };
    KeyRead m_elevenLabsKeyRead = KeyRead::reading;
    bool m_elevenLabsStored = false;
    quint64 m_elevenLabsReadGeneration = 0;
    void readElevenLabsKey();
    QString m_elevenLabsVoiceId;
    QString m_elevenLabsTTSModelId;
    std::optional<QString> m_testResult;
    bool m_isTesting = false;
    OAuthFlowState m_oauth;
    QString m_manualURL;
    QString m_serverURL;
    bool m_isDiscovering = false;
    std::optional<QString> m_discoverResult;
    // Each sign-in's number; a late result of an earlier one is dropped.
    quint64 m_signInGeneration = 0;
    QWidget *m_content = nullptr;
};

} // namespace vesk
