#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

namespace vesk::ai {

// The tokens a provider sign-in returned, one set per provider id, stored
// as compact JSON in the keyring item AppIdentifier + ".oauth." + id.
// Stateless; every call goes to the keyring (see KeychainService for the
// threading and waiting rules). Expired tokens are never used and never
// renewed: nothing here reads the refresh token.
class OAuthTokenStore final
{
public:
    OAuthTokenStore() = delete;

    struct TokenSet
    {
        QString accessToken;
        std::optional<QString> refreshToken;
        std::optional<QDateTime> expiresAt; // UTC
        QString tokenType;

        // expiresAt present and now at or after it.
        [[nodiscard]] bool isExpired(const QDateTime &now = QDateTime::currentDateTimeUtc()) const;

        // {"accessToken", "refreshToken"?, "expiresAt"?, "tokenType"}; the
        // expiry as seconds (with fraction) since 2001-01-01T00:00:00Z.
        [[nodiscard]] QByteArray toJson() const;
        [[nodiscard]] static std::optional<TokenSet> fromJson(const QByteArray &json);

        friend bool operator==(const TokenSet &, const TokenSet &) = default;
    };

    [[nodiscard]] static std::optional<TokenSet> loadTokenSet(const QString &providerId);
    // True when written. A refused write prints one line naming the
    // provider id and the status (never the tokens) and leaves the previous
    // set in place.
    [[nodiscard]] static bool store(const TokenSet &tokens, const QString &providerId);
    static void deleteTokenSet(const QString &providerId);
    // The access token of a stored set that has not expired at now.
    [[nodiscard]] static std::optional<QString> accessToken(const QString &providerId,
                                                            const QDateTime &now = QDateTime::currentDateTimeUtc());

    // The reference date of the stored expiry.
    [[nodiscard]] static QDateTime referenceDate();
};

} // namespace vesk::ai
