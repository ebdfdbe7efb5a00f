#pragma once

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace vesk::ai {

// The wire format, and so the client, of a provider.
enum class APIFormat { AnthropicMessages, OpenAICompletions, OpenAIResponses, GoogleGenerativeAI };

[[nodiscard]] QString toRawValue(APIFormat format);
[[nodiscard]] std::optional<APIFormat> apiFormatFromRawValue(const QString &raw);

struct OAuthPKCEConfig
{
    QString clientId;
    QUrl authorizationURL;
    QUrl tokenURL;
    QStringList scopes;
    int callbackPort = 0;
    QString callbackPath;
    QMap<QString, QString> additionalAuthParams;

    friend bool operator==(const OAuthPKCEConfig &, const OAuthPKCEConfig &) = default;
};

struct DeviceCodeConfig
{
    QString clientId;
    QUrl deviceAuthURL;
    QUrl tokenURL;
    QStringList scopes;

    friend bool operator==(const DeviceCodeConfig &, const DeviceCodeConfig &) = default;
};

// How a provider's credential is obtained.
struct AuthStrategy
{
    enum class Kind { ApiKey, OAuthPKCE, OAuthDeviceCode, None };
    Kind kind = Kind::None;
    std::optional<QString> envVar; // ApiKey: environment variable read when no key is stored
    OAuthPKCEConfig pkce;          // OAuthPKCE
    DeviceCodeConfig deviceCode;   // OAuthDeviceCode

    [[nodiscard]] static AuthStrategy apiKey(std::optional<QString> envVar);
    [[nodiscard]] static AuthStrategy oauthPKCE(OAuthPKCEConfig config);
    [[nodiscard]] static AuthStrategy oauthDeviceCode(DeviceCodeConfig config);
    [[nodiscard]] static AuthStrategy none();
};

// One model a provider offers. JSON keys "id", "name", "providerId",
// "contextWindow", "maxTokens", "reasoning", "supportsVision", all required.
struct ModelInfo
{
    QString id;
    QString name;
    QString providerId;
    int contextWindow = 0;
    int maxTokens = 0;
    bool reasoning = false;
    bool supportsVision = false;

    [[nodiscard]] QJsonObject toJson() const;
    [[nodiscard]] static std::optional<ModelInfo> fromJson(const QJsonObject &object);

    friend bool operator==(const ModelInfo &, const ModelInfo &) = default;
};

[[nodiscard]] size_t qHash(const ModelInfo &model, size_t seed = 0);

// One service as the registry holds it. Equality and hash are by id alone.
// baseURL is the complete endpoint for the Messages and chat-completions
// formats; the Responses and Gemini clients append their paths to it.
struct ProviderInfo
{
    QString id;
    QString displayName;
    APIFormat apiFormat = APIFormat::OpenAICompletions;
    QUrl baseURL;
    QString defaultModelId;
    QList<ModelInfo> models;
    AuthStrategy authStrategy;
    QMap<QString, QString> customHeaders;
    int displayOrder = 100;
    bool isLocal = false;
    // Chat-completions format only: the request key of the output limit.
    // OpenAI's own service takes "max_completion_tokens" ("max_tokens" is
    // refused by its reasoning models); compatible servers that ask for
    // "max_tokens" get that; empty sends no limit at all.
    QString outputLimitKey = QStringLiteral("max_tokens");

    friend bool operator==(const ProviderInfo &a, const ProviderInfo &b) { return a.id == b.id; }
};

[[nodiscard]] size_t qHash(const ProviderInfo &provider, size_t seed = 0);

// URL rules for servers that speak the OpenAI-compatible API.
namespace LocalProviderURL {
// The API base with "/models" appended (one trailing slash of the base dropped).
[[nodiscard]] QUrl modelsURL(const QUrl &apiBase);
// The API base with "/chat/completions" appended.
[[nodiscard]] QUrl chatURL(const QUrl &apiBase);
// A chat URL without its trailing "/chat/completions"; other URLs unchanged.
[[nodiscard]] QUrl apiBase(const QUrl &chatURL);
} // namespace LocalProviderURL

} // namespace vesk::ai
