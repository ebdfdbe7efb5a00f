/*
 * Builds each sign-in error from a code, the text to show and an optional detail. The private
 * constructor leaves the named factories as the way to make one, which keeps code and text
 * matched. Equality looks at code and detail only, so two errors without a payload are equal when
 * their codes are.
 */
#include "VeskAI/OAuthError.h"

namespace vesk::ai {

OAuthError::OAuthError(Code code, QString message, QString detail)
    : VeskError(std::move(message)), m_code(code), m_detail(std::move(detail))
{
}

OAuthError OAuthError::tokenExchangeFailed(const QString &message)
{
    // The message is kept twice: with the prefix for display and bare as the detail, so callers
    // need not cut the prefix off.
    return OAuthError(Code::TokenExchangeFailed, QStringLiteral("Token exchange failed: ") + message, message);
}

OAuthError OAuthError::timeout()
{
    return OAuthError(Code::Timeout, QStringLiteral("OAuth callback timed out"), {});
}

OAuthError OAuthError::invalidCallback()
{
    return OAuthError(Code::InvalidCallback, QStringLiteral("Invalid OAuth callback received"), {});
}

OAuthError OAuthError::deviceCodeExpired()
{
    return OAuthError(Code::DeviceCodeExpired, QStringLiteral("Device code expired. Please try again."), {});
}

OAuthError OAuthError::deviceCodeDenied()
{
    return OAuthError(Code::DeviceCodeDenied, QStringLiteral("Authorization was denied."), {});
}

OAuthError OAuthError::network(const QString &description)
{
    // No prefix here, so the text shown and the detail are the same.
    return OAuthError(Code::Network, description, description);
}

OAuthError OAuthError::cancelled()
{
    return OAuthError(Code::Cancelled, QStringLiteral("Sign-in cancelled"), {});
}

OAuthError OAuthError::randomSourceFailed()
{
    return OAuthError(Code::RandomSourceFailed,
                      QStringLiteral("Could not create a secure sign-in request. Please try again."), {});
}

} // namespace vesk::ai
