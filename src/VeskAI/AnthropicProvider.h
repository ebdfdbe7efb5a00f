#pragma once

#include "VeskAI/ClientOptions.h"
#include "VeskAI/LLMProviderService.h"

#include <QMap>
#include <QUrl>

#include <memory>

namespace vesk::ai {

class StreamParser;

// Streaming client of the Anthropic Messages wire format (Anthropic and the
// Messages-compatible services). baseURL is the complete endpoint. The only
// client that acts on the thinking budget and effort.
class AnthropicProvider final : public LLMProviderService
{
public:
    AnthropicProvider(QString apiKey, QUrl baseURL, QMap<QString, QString> customHeaders, ClientOptions options = {});

    // The request body for a request (exposed for the request tests).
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
