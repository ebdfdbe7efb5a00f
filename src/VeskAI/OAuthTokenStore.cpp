/*
 * Keeps one token set per provider in the keyring, converting it to JSON on the way in and back on
 * the way out. Loading reads the item and parses it strictly, and a missing item and one that does
 * not parse both come back as no set. Handing out an access token goes through that same load and
 * then checks the expiry. Nothing is cached between calls.
 */
#include "VeskAI/OAuthTokenStore.h"

#include "VeskAI/KeychainService.h"

#include <QJsonDocument>
#include <QTimeZone>
#include <QJsonObject>

#include <cmath>
#include <cstdio>

namespace vesk::ai {

QDateTime OAuthTokenStore::referenceDate()
{
    return QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
}

bool OAuthTokenStore::TokenSet::isExpired(const QDateTime &now) const
{
    // A set without an expiry never counts as expired. The expiry instant itself already does.
    return expiresAt && now >= *expiresAt;
}

QByteArray OAuthTokenStore::TokenSet::toJson() const
{
    QJsonObject o{{QStringLiteral("accessToken"), accessToken}, {QStringLiteral("tokenType"), tokenType}};
    if (refreshToken)
        o.insert(QStringLiteral("refreshToken"), *refreshToken);
    if (expiresAt)
        o.insert(QStringLiteral("expiresAt"), double(referenceDate().msecsTo(*expiresAt)) / 1000.0);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// Rejects the whole set when a field has the wrong type, so a damaged item reads as absent instead
// of half filled. An optional field may be missing or null; both give an empty optional.
std::optional<OAuthTokenStore::TokenSet> OAuthTokenStore::TokenSet::fromJson(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    const QJsonValue access = o.value(QLatin1String("accessToken"));
    const QJsonValue type = o.value(QLatin1String("tokenType"));
    const QJsonValue refresh = o.value(QLatin1String("refreshToken"));
    const QJsonValue expires = o.value(QLatin1String("expiresAt"));
    if (!access.isString() || !type.isString())
        return std::nullopt;
    TokenSet set{access.toString(), std::nullopt, std::nullopt, type.toString()};
    if (refresh.isString())
        set.refreshToken = refresh.toString();
    else if (!refresh.isUndefined() && !refresh.isNull())
        return std::nullopt;
    if (expires.isDouble()) {
        // Undoes toJson's division: an expiry 90500 ms after the reference date is stored as 90.5
        // and comes back as 90500. Rounding keeps a floating-point remainder from costing a
        // millisecond.
        const double ms = std::round(expires.toDouble() * 1000.0);
        // Must come before the cast, since converting an infinite or out-of-range double to qint64
        // is undefined. A stored 1e308 overflows to infinity when multiplied and is refused here.
        if (!std::isfinite(ms) || std::fabs(ms) > 1e15)
            return std::nullopt;
        set.expiresAt = referenceDate().addMSecs(qint64(ms));
    } else if (!expires.isUndefined() && !expires.isNull()) {
        return std::nullopt;
    }
    return set;
}

std::optional<OAuthTokenStore::TokenSet> OAuthTokenStore::loadTokenSet(const QString &providerId)
{
    const auto data = KeychainService::readItem(KeychainService::oauthItemName(providerId));
    if (!data)
        return std::nullopt;
    return TokenSet::fromJson(*data);
}

bool OAuthTokenStore::store(const TokenSet &tokens, const QString &providerId)
{
    if (KeychainService::writeItem(KeychainService::oauthItemName(providerId), tokens.toJson()))
        return true;
    // The provider id and the status only, never any part of the set.
    std::printf("[OAuthTokenStore] SecItemAdd failed for %s: OSStatus %d\n", providerId.toUtf8().constData(),
                KeychainService::lastWriteStatus());
    std::fflush(stdout);
    return false;
}

void OAuthTokenStore::deleteTokenSet(const QString &providerId)
{
    KeychainService::deleteItem(KeychainService::oauthItemName(providerId));
}

std::optional<QString> OAuthTokenStore::accessToken(const QString &providerId, const QDateTime &now)
{
    const auto set = loadTokenSet(providerId);
    // Not signed in, unreadable and expired look the same to the caller: no token.
    if (!set || set->isExpired(now))
        return std::nullopt;
    return set->accessToken;
}

} // namespace vesk::ai
