#pragma once

#include "VeskAI/ClientOptions.h"
#include "VeskAI/LLMProviderService.h"

#include <QMap>
#include <QUrl>

#include <memory>

namespace vesk::ai {

class StreamParser;

// Streaming client of the OpenAI chat-completions wire format: OpenAI, most
// hosted services, the code assistant and local servers. baseURL is the
// complete endpoint. Thinking options are not sent.
class OpenAIProvider final : public LLMProviderService
{
public:
    // outputLimitKey: the request key of the output limit (ProviderInfo's);
    // OpenAI's own host always gets "max_completion_tokens".
    OpenAIProvider(QString apiKey, QUrl baseURL, QMap<QString, QString> customHeaders, ClientOptions options = {},
                   QString outputLimitKey = QStringLiteral("max_tokens"));

    [[nodiscard]] static QJsonObject buildBody(const ChatRequest &request,
                                               const QString &outputLimitKey = QStringLiteral("max_tokens"));
    // The key a client of that endpoint uses for the output limit.
    [[nodiscard]] static QString outputLimitKeyFor(const QUrl &endpoint, const QString &recordKey);

    // A fresh event parser of this format (exposed for the benchmark).
    [[nodiscard]] static std::unique_ptr<StreamParser> makeParser();

protected:
    [[nodiscard]] QCoro::AsyncGenerator<StreamChunk> stream(ChatRequest request) override;

private:
    QString m_apiKey;
    QUrl m_baseURL;
    QMap<QString, QString> m_customHeaders;
    ClientOptions m_options;
    QString m_outputLimitKey;
};

} // namespace vesk::ai
