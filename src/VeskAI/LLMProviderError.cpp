#include "VeskAI/LLMProviderError.h"

namespace vesk::ai {

namespace {

QString describe(LLMProviderError::Code code, const QString &detail, int status, bool hasMessage)
{
    using C = LLMProviderError::Code;
    switch (code) {
    case C::UnknownProvider:
        return QStringLiteral("Unknown provider: ") + detail + QStringLiteral(". Check AI Settings.");
    case C::InvalidResponse:
        if (hasMessage)
            return QStringLiteral("API error ") + QString::number(status) + QStringLiteral(": ") + detail;
        return QStringLiteral("API returned status ") + QString::number(status);
    case C::DecodingError:
        return QStringLiteral("Failed to decode response: ") + detail;
    case C::StreamError:
        return QStringLiteral("Stream error: ") + detail;
    case C::NetworkError:
        return QStringLiteral("Network error: ") + detail;
    case C::MissingAPIKey:
        return QStringLiteral("API key not configured. Open AI Settings to add your key.");
    case C::Cancelled:
        return QStringLiteral("Request cancelled");
    }
    return {};
}

} // namespace

LLMProviderError::LLMProviderError(Code code, QString detail, int status, bool hasMessage)
    : m_code(code), m_detail(std::move(detail)), m_status(status), m_hasMessage(hasMessage)
{
    setMessage(describe(m_code, m_detail, m_status, m_hasMessage));
}

LLMProviderError LLMProviderError::unknownProvider(const QString &providerId)
{
    return {Code::UnknownProvider, providerId, 0, false};
}

LLMProviderError LLMProviderError::invalidResponse(int status, std::optional<QString> message)
{
    return {Code::InvalidResponse, message.value_or(QString()), status, message.has_value()};
}

LLMProviderError LLMProviderError::decodingError(const QString &text)
{
    return {Code::DecodingError, text, 0, false};
}

LLMProviderError LLMProviderError::streamError(const QString &text)
{
    return {Code::StreamError, text, 0, false};
}

LLMProviderError LLMProviderError::networkError(const QString &text)
{
    return {Code::NetworkError, text, 0, false};
}

LLMProviderError LLMProviderError::missingAPIKey()
{
    return {Code::MissingAPIKey, {}, 0, false};
}

LLMProviderError LLMProviderError::cancelled()
{
    return {Code::Cancelled, {}, 0, false};
}

} // namespace vesk::ai
