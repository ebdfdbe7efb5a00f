/*
 * Creates the provider errors and composes their user-facing text. The factories pass a code and
 * its payload to the private constructor, which has describe build the message once, so the text
 * cannot drift from the stored fields. Status and the has-message flag count only for
 * InvalidResponse; the other factories pass 0 and false, which keeps equality between such errors
 * down to code and detail.
 */
#include "VeskAI/LLMProviderError.h"

namespace vesk::ai {

namespace {

// Minutes and hours are rounded up, so the text does not name a wait shorter than the one asked
// for: 120 seconds gives 2 minutes, 121 gives 3, and 7201 gives 3 hours. Zero and negative values
// read as one second. The leading space lets the result be appended directly.
QString whenToRetry(qint64 seconds)
{
    if (seconds <= 1)
        return QStringLiteral(" Try again in a second.");
    if (seconds < 120)
        return QStringLiteral(" Try again in %1 seconds.").arg(seconds);
    if (seconds < 7200)
        return QStringLiteral(" Try again in %1 minutes.").arg((seconds + 59) / 60);
    return QStringLiteral(" Try again in %1 hours.").arg((seconds + 3599) / 3600);
}

QString describe(LLMProviderError::Code code, const QString &detail, int status, bool hasMessage,
                 std::optional<qint64> retryAfter)
{
    using C = LLMProviderError::Code;
    switch (code) {
    case C::UnknownProvider:
        return QStringLiteral("Unknown provider: ") + detail + QStringLiteral(". Check AI Settings.");
    case C::InvalidResponse: {
        // The flag decides, not the text: a message that is present but empty still takes the "API
        // error" form.
        QString text = hasMessage ? QStringLiteral("API error ") + QString::number(status) + QStringLiteral(": ") + detail
                                  : QStringLiteral("API returned status ") + QString::number(status);
        // A message without a closing full stop gets one first: "Slow down" with 5 seconds ends as
        // "Slow down. Try again in 5 seconds."
        if (retryAfter)
            text += hasMessage && !detail.endsWith(u'.') ? QStringLiteral(".") + whenToRetry(*retryAfter)
                                                          : whenToRetry(*retryAfter);
        return text;
    }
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
    case C::CutOff:
        return QStringLiteral("The answer was cut off before it ended: ") + detail;
    }
    return {};
}

} // namespace

LLMProviderError::LLMProviderError(Code code, QString detail, int status, bool hasMessage,
                                   std::optional<qint64> retryAfter)
    : m_code(code), m_detail(std::move(detail)), m_status(status), m_hasMessage(hasMessage), m_retryAfter(retryAfter)
{
    // Uses the members, since the detail parameter has already been moved from.
    setMessage(describe(m_code, m_detail, m_status, m_hasMessage, m_retryAfter));
}

bool LLMProviderError::isRetryable() const
{
    // The provider's retry time plays no part: a 403 that carries one is still not retryable. A
    // code added later counts as not retryable until it is listed here.
    switch (m_code) {
    case Code::CutOff:
    case Code::NetworkError:
    case Code::StreamError:
        return true;
    case Code::InvalidResponse:
        return m_status == 408 || m_status == 409 || m_status == 429 || m_status >= 500;
    default:
        return false;
    }
}

LLMProviderError LLMProviderError::invalidResponse(int status, std::optional<QString> message,
                                                   std::optional<qint64> retryAfterSeconds)
{
    return {Code::InvalidResponse, message.value_or(QString()), status, message.has_value(), retryAfterSeconds};
}

LLMProviderError LLMProviderError::cutOff(const QString &text)
{
    return {Code::CutOff, text, 0, false};
}

LLMProviderError LLMProviderError::unknownProvider(const QString &providerId)
{
    return {Code::UnknownProvider, providerId, 0, false};
}

// Calls without a retry time land here, as the overload above has no default arguments.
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
