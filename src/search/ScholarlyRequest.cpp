/*
 * Turns an origin and query items into a request address, sends the GET, and reduces the exchange
 * to either a body or a sentence saying why there is none. fetchAnswer takes a 429 out first and
 * leaves the verdict on every other result to exchangeFailure. A caller then reads the body
 * through jsonObjectBody and the typed readers, and asks unreadableAnswer for the wording when
 * that fails. The functions share no state, and absence is reported through empty optionals.
 */
#include "search/ScholarlyRequest.h"

#include "platform/net/HttpExchange.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>

namespace vesk::scholarly {

std::optional<QUrl> requestUrl(const QUrl &origin, const QString &path, const std::vector<QueryItem> &items)
{
    if (!origin.isValid() || origin.scheme().isEmpty() || origin.host().isEmpty())
        return std::nullopt;
    QString address = origin.toString(QUrl::FullyEncoded | QUrl::RemoveQuery | QUrl::RemoveFragment);
    while (address.endsWith(QLatin1Char('/')))
        address.chop(1);
    address += path;
    QStringList encoded;
    for (const auto &[name, value] : items) {
        // Only an absent value drops the item; a present but empty one is still sent as "name=".
        if (!value)
            continue;
        // Percent-encoded output is pure ASCII, so fromLatin1 loses nothing: "a b&c" becomes
        // "a%20b%26c".
        encoded << QString::fromLatin1(QUrl::toPercentEncoding(name)) + QLatin1Char('=')
                       + QString::fromLatin1(QUrl::toPercentEncoding(*value));
    }
    if (!encoded.isEmpty())
        address += QLatin1Char('?') + encoded.join(QLatin1Char('&'));
    // The path was appended without encoding. StrictMode refuses a malformed address where the
    // default mode would try to repair it.
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    return url;
}

std::optional<YearBounds> yearBounds(const std::optional<QString> &year)
{
    if (!year || year->isEmpty())
        return std::nullopt;
    if (!year->contains(QLatin1Char('-')))
        return YearBounds{*year, *year};
    // "2020-2022-2024" gives three pieces and a lone "-" gives zero, so neither yields bounds.
    const QStringList pieces = year->split(QLatin1Char('-'), Qt::SkipEmptyParts);
    if (pieces.size() != 2)
        return std::nullopt;
    return YearBounds{pieces[0], pieces[1]};
}

QCoro::Task<FetchedAnswer> fetchAnswer(QUrl url, QList<QPair<QByteArray, QByteArray>> headers,
                                       std::chrono::milliseconds timeout, qsizetype maxBytes)
{
    auto pending = net::HttpExchange::send(std::move(url), std::move(headers), false, QByteArray(), timeout, nullptr,
                                          {}, maxBytes, net::HttpExchange::Redirects::Followed);
    net::HttpExchange reply = co_await pending;
    // This must come before exchangeFailure, which would turn a 429 into the ordinary text "it
    // answered HTTP 429". A 429 whose transfer broke off has another outcome and is returned as a
    // plain failure.
    if (reply.outcome == net::HttpExchange::Outcome::Response && reply.status == 429)
        throw ScholarlyRateLimited(QStringLiteral("rate-limited"));
    if (const std::optional<QString> failure = exchangeFailure(int(reply.outcome), reply.status, reply.errorText))
        co_return FetchedAnswer{std::nullopt, *failure};
    co_return FetchedAnswer{std::move(reply.body), QString()};
}

std::optional<QString> exchangeFailure(int outcome, int status, const QString &errorText)
{
    using Outcome = net::HttpExchange::Outcome;
    switch (Outcome(outcome)) {
    case Outcome::Response:
        // Other success codes count as failures too: a 204 gives "it answered HTTP 204".
        if (status == 200)
            return std::nullopt;
        if (status >= 300 && status < 400)
            return QStringLiteral("it answered with a redirect (HTTP %1), which was not followed").arg(status);
        return QStringLiteral("it answered HTTP %1").arg(status);
    case Outcome::TransportError: {
        const QString what = errorText.isEmpty() ? QStringLiteral("the transfer failed") : errorText;
        // A nonzero status is kept in the message beside the cause: status 200 with "Connection
        // closed" gives "the transfer broke off after HTTP 200 (Connection closed)".
        if (status != 0)
            return QStringLiteral("the transfer broke off after HTTP %1 (%2)").arg(status).arg(what);
        return what;
    }
    case Outcome::TooLarge: return errorText.isEmpty() ? QStringLiteral("the answer was too large") : errorText;
    case Outcome::Cancelled: return QStringLiteral("the search was cancelled");
    }
    // Reached when the integer matches none of the outcomes listed above, so the caller still gets
    // a sentence.
    return QStringLiteral("the transfer failed");
}

QString unreadableAnswer(const QByteArray &body)
{
    // Only the first 512 bytes are examined, in lower case. The "<body" test catches pages that
    // open with something else, such as a comment.
    const QByteArray start = body.left(512).trimmed().toLower();
    if (start.startsWith("<!doctype html") || start.startsWith("<html") || start.contains("<body"))
        return QStringLiteral("it answered with an HTML page instead of results");
    return QStringLiteral("its answer could not be read");
}

std::optional<QJsonObject> jsonObjectBody(const QByteArray &body)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

std::optional<QString> jsonText(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

std::optional<qint64> jsonInteger(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    // toInteger gives its default for a fraction or a value beyond 64 bits;
    // two different defaults tell that apart from a real value.
    const qint64 first = value.toInteger(0);
    // For 2020.5 the two calls give 0 and 1, so it is refused; for 2020 both give 2020.
    const qint64 second = value.toInteger(1);
    if (first != second)
        return std::nullopt;
    return first;
}

std::optional<QList<QJsonObject>> jsonObjectArray(const QJsonValue &value)
{
    if (!value.isArray())
        return std::nullopt;
    QList<QJsonObject> out;
    const QJsonArray array = value.toArray();
    out.reserve(array.size());
    for (const QJsonValue &element : array) {
        // One element of another type rejects the whole array, while an empty array is a valid
        // empty list.
        if (!element.isObject())
            return std::nullopt;
        out << element.toObject();
    }
    return out;
}

std::optional<QStringList> jsonTextArray(const QJsonValue &value)
{
    if (!value.isArray())
        return std::nullopt;
    QStringList out;
    const QJsonArray array = value.toArray();
    out.reserve(array.size());
    for (const QJsonValue &element : array) {
        if (!element.isString())
            return std::nullopt;
        out << element.toString();
    }
    return out;
}

} // namespace vesk::scholarly
