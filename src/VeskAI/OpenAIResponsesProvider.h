#pragma once

#include "VeskAI/ClientOptions.h"
#include "VeskAI/LLMProviderService.h"

#include <QMap>
#include <QUrl>

#include <memory>

#include <optional>

namespace vesk::ai {

class StreamParser;

// Streaming client of the OpenAI Responses wire format of the ChatGPT
// backend (the ChatGPT sign-in provider). Posts to baseURL + "/codex/responses"
// with the account id read from the access token. maxTokens and thinking
// options are not sent.
class OpenAIResponsesProvider final : public LLMProviderService
{
public:
    // The claim under which the token payload holds the account object.
    static inline const QString kDefaultAuthClaim = QStringLiteral("https://api.openai.com/auth");

    OpenAIResponsesProvider(QString apiKey, QUrl baseURL, QMap<QString, QString> customHeaders,
                            ClientOptions options = {}, QString authClaim = kDefaultAuthClaim);

    [[nodiscard]] static QJsonObject buildBody(const ChatRequest &request);
    // The account id read (not verified) from a JSON Web Token's payload.
    [[nodiscard]] static std::optional<QString> accountId(const QString &token, const QString &authClaim = kDefaultAuthClaim);
    [[nodiscard]] static QUrl endpoint(const QUrl &baseURL);

    // A fresh event parser of this format (exposed for the benchmark).
    [[nodiscard]] static std::unique_ptr<StreamParser> makeParser();

protected:
    [[nodiscard]] QCoro::AsyncGenerator<StreamChunk> stream(ChatRequest request) override;

private:
    QString m_apiKey;
    QUrl m_baseURL;
    QMap<QString, QString> m_customHeaders;
    ClientOptions m_options;
    QString m_authClaim;
};

} // namespace vesk::ai
