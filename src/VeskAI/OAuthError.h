#pragma once

#include "platform/core/Error.h"

#include <QString>

namespace vesk::ai {

// The errors of the sign-in flows, each with the text the settings page
// shows. Copyable, so it can travel inside a Result.
class OAuthError final : public VeskError
{
public:
    enum class Code {
        TokenExchangeFailed, // "Token exchange failed: <message>"
        Timeout,             // "OAuth callback timed out"
        InvalidCallback,     // "Invalid OAuth callback received"
        DeviceCodeExpired,   // "Device code expired. Please try again."
        DeviceCodeDenied,    // "Authorization was denied."
        Network,             // the transport's or the listener's own description
        Cancelled,           // "Sign-in cancelled"
        RandomSourceFailed,  // "Could not create a secure sign-in request. Please try again."
    };

    [[nodiscard]] static OAuthError tokenExchangeFailed(const QString &message);
    [[nodiscard]] static OAuthError timeout();
    [[nodiscard]] static OAuthError invalidCallback();
    [[nodiscard]] static OAuthError deviceCodeExpired();
    [[nodiscard]] static OAuthError deviceCodeDenied();
    [[nodiscard]] static OAuthError network(const QString &description);
    [[nodiscard]] static OAuthError cancelled();
    [[nodiscard]] static OAuthError randomSourceFailed();

    [[nodiscard]] Code code() const { return m_code; }
    // TokenExchangeFailed and Network: the payload text.
    [[nodiscard]] const QString &detail() const { return m_detail; }

    friend bool operator==(const OAuthError &a, const OAuthError &b)
    {
        return a.m_code == b.m_code && a.m_detail == b.m_detail;
    }

private:
    OAuthError(Code code, QString message, QString detail);
    Code m_code;
    QString m_detail;
};

} // namespace vesk::ai
