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
    OpenAIProvider(QString apiKey, QUrl baseURL, QMap<QString, QString> customHeaders, ClientOptions options = {});

    [[nodiscard]] static QJsonObject buildBody(const ChatRequest &request);

    // A fresh event parser of this format (exposed for the benchmark).
    [[nodiscard]] static std::unique_ptr<StreamParser> makeParser();

protected:
    [[nodiscard]] QCoro::AsyncGenerator<StreamChunk> stream(ChatRequest request) override;

private:
    QString m_apiKey;
    QUrl m_baseURL;
    QMap<QString, QString> m_customHeaders;
    ClientOptions m_options;
};

} // namespace vesk::ai
