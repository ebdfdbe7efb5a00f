#pragma once

#include "platform/core/Error.h"

#include <QString>

#include <optional>

namespace vesk::ai {

// The provider layer's errors, each with its fixed user-facing text (what
// alerts and error banners show). Thrown by the router and out of the
// clients' streams; copyable so it can travel inside a Result.
class LLMProviderError final : public VeskError
{
public:
    enum class Code {
        UnknownProvider, // "Unknown provider: <id>. Check AI Settings."
        InvalidResponse, // "API error <status>: <message>" / "API returned status <status>"
        DecodingError,   // "Failed to decode response: <text>"
        StreamError,     // "Stream error: <text>"
        NetworkError,    // "Network error: <text>"
        MissingAPIKey,   // "API key not configured. Open AI Settings to add your key."
        Cancelled,       // "Request cancelled"
        CutOff,          // "The answer was cut off before it ended: <text>"
    };

    [[nodiscard]] static LLMProviderError unknownProvider(const QString &providerId);
    [[nodiscard]] static LLMProviderError invalidResponse(int status, std::optional<QString> message = std::nullopt);
    // An unsuccessful status whose answer said when to try again (a 429's or
    // 503's Retry-After, in seconds): the text ends with when.
    [[nodiscard]] static LLMProviderError invalidResponse(int status, std::optional<QString> message,
                                                          std::optional<qint64> retryAfterSeconds);
    [[nodiscard]] static LLMProviderError decodingError(const QString &text);
    [[nodiscard]] static LLMProviderError streamError(const QString &text);
    [[nodiscard]] static LLMProviderError networkError(const QString &text);
    [[nodiscard]] static LLMProviderError missingAPIKey();
    [[nodiscard]] static LLMProviderError cancelled();
    // The body ended before the provider's own end of the answer (a
    // connection closed early, a stream without its end event).
    [[nodiscard]] static LLMProviderError cutOff(const QString &text);

    [[nodiscard]] Code code() const { return m_code; }
    // The payload text: the provider id, the HTTP message, or the detail.
    [[nodiscard]] const QString &detail() const { return m_detail; }
    // InvalidResponse only.
    [[nodiscard]] int status() const { return m_status; }
    [[nodiscard]] bool hasMessage() const { return m_hasMessage; }
    // Seconds to wait before trying again, when the provider said so.
    [[nodiscard]] std::optional<qint64> retryAfterSeconds() const { return m_retryAfter; }
    // Whether sending the same request again may well succeed: a cut-off
    // answer, a network failure, a rate limit, a server error.
    [[nodiscard]] bool isRetryable() const;

    friend bool operator==(const LLMProviderError &a, const LLMProviderError &b)
    {
        return a.m_code == b.m_code && a.m_detail == b.m_detail && a.m_status == b.m_status
            && a.m_hasMessage == b.m_hasMessage && a.m_retryAfter == b.m_retryAfter;
    }

private:
    LLMProviderError(Code code, QString detail, int status, bool hasMessage,
                     std::optional<qint64> retryAfter = std::nullopt);
    Code m_code;
    QString m_detail;
    int m_status = 0;
    bool m_hasMessage = false;
    std::optional<qint64> m_retryAfter;
};

} // namespace vesk::ai
