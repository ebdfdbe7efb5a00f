/*
 * Turns one HTTP GET to a local server into a sorted list of model ids or a DiscoveryError.
 * fetchModelIDs sends the request and rules out transport failures first, then any status but 200,
 * and passes what remains to parseModelList. The parser never throws: a body it can't read and a
 * body that lists nothing both come back as an empty list, which fetchModelIDs reports as
 * noModels.
 */
#include "VeskAI/LocalModelDiscovery.h"

#include "platform/net/HttpExchange.h"
#include "VeskAI/ProviderInfo.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace vesk::ai {

DiscoveryError::DiscoveryError(Code code, QString message, int status)
    : VeskError(std::move(message)), m_code(code), m_status(status)
{
}

DiscoveryError DiscoveryError::unreachable(const QString &description)
{
    return DiscoveryError(Code::Unreachable, QStringLiteral("Could not reach server: ") + description, 0);
}

DiscoveryError DiscoveryError::badResponse(int status)
{
    return DiscoveryError(Code::BadResponse, QStringLiteral("Server returned HTTP ") + QString::number(status),
                          status);
}

DiscoveryError DiscoveryError::noModels()
{
    return DiscoveryError(Code::NoModels, QStringLiteral("Server is running but reports no models"), 0);
}

namespace LocalModelDiscovery {

QStringList parseModelList(const QByteArray &body)
{
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (!doc.isObject())
        return {};
    const QJsonValue data = doc.object().value(QLatin1String("data"));
    if (!data.isArray())
        return {};
    const QJsonArray array = data.toArray();
    // One element of another kind makes the whole list unreadable.
    for (const QJsonValue &element : array)
        if (!element.isObject())
            return {};
    QStringList ids;
    for (const QJsonValue &element : array) {
        const QJsonValue id = element.toObject().value(QLatin1String("id"));
        // An object without a usable "id" is just skipped, while a non-object element has already
        // voided the whole list above. [{"id":"b"},{"id":7},{"id":""}] gives only "b".
        if (id.isString() && !id.toString().isEmpty())
            ids.append(id.toString());
    }
    // Stable, because ids that differ only in their normalization form compare equal and then keep
    // the server's order. The ids themselves are returned as received; the normalized copies serve
    // the comparison only.
    std::stable_sort(ids.begin(), ids.end(), [](const QString &a, const QString &b) {
        // Code points, not UTF-16 units: a character beyond the BMP sorts
        // after every BMP character.
        const QList<uint> ua = a.normalized(QString::NormalizationForm_C).toUcs4();
        const QList<uint> ub = b.normalized(QString::NormalizationForm_C).toUcs4();
        return std::lexicographical_compare(ua.begin(), ua.end(), ub.begin(), ub.end());
    });
    return ids;
}

QCoro::Task<QStringList> fetchModelIDs(QUrl apiBase, std::chrono::milliseconds timeout, QNetworkAccessManager *network,
                                       QPointer<net::CancellationToken> cancellation)
{
    const QUrl url = LocalProviderURL::modelsURL(apiBase);
    // Built outside the co_await expression (GCC 12 rejects the braced
    // list there).
    const QList<QPair<QByteArray, QByteArray>> headers{{QByteArray("Accept"), QByteArray("application/json")}};
    const net::HttpExchange reply = co_await net::HttpExchange::send(url, headers, false, QByteArray(), timeout, network, cancellation);
    if (reply.outcome != net::HttpExchange::Outcome::Response)
        throw DiscoveryError::unreachable(reply.outcome == net::HttpExchange::Outcome::Cancelled
                                              ? QStringLiteral("Operation canceled")
                                              : reply.errorText);
    // Other success codes are refused too: a 204 ends as "Server returned HTTP 204".
    if (reply.status != 200)
        throw DiscoveryError::badResponse(reply.status);
    QStringList ids = parseModelList(reply.body);
    // Also reached when a 200 reply holds no JSON object or no "data" array, so a server of
    // another kind is reported this way as well.
    if (ids.isEmpty())
        throw DiscoveryError::noModels();
    co_return ids;
}

} // namespace LocalModelDiscovery

} // namespace vesk::ai
