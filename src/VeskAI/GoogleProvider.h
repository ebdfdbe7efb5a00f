#pragma once

#include "VeskAI/ClientOptions.h"
#include "VeskAI/LLMProviderService.h"

#include <QMap>
#include <QUrl>

#include <memory>

#include <optional>

namespace vesk::ai {

class StreamParser;

// Streaming client of the Gemini streamGenerateContent method (server-sent
// events). baseURL is the collection of models and ends with "/"; the model
// and method are appended per request. The key travels in the "key" query
// parameter, percent-encoded like the model id; the URL is never logged or
// put into an error text.
class GoogleProvider final : public LLMProviderService
{
public:
    GoogleProvider(QString apiKey, QUrl baseURL, QMap<QString, QString> customHeaders, ClientOptions options = {});

    [[nodiscard]] static QJsonObject buildBody(const ChatRequest &request);
    // The request URL, or nothing when it does not form a valid URL.
    [[nodiscard]] static std::optional<QUrl> requestURL(const QUrl &baseURL, const QString &model, const QString &apiKey);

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
