#pragma once

// What the five scholarly providers share: forming a request address from a
// base and ordered query items, the year-range rule, sending one GET, and
// reading JSON values only when they have the expected type.

#include "platform/core/Error.h"
#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>
#include <utility>
#include <vector>

namespace vesk::scholarly {

// A query item; one whose value is absent is left out of the address.
using QueryItem = std::pair<QString, std::optional<QString>>;

// origin + path + "?" + the items in order, names and values encoded with
// QUrl::toPercentEncoding (so "+", "&", "#" and "=" in a value reach the
// service as themselves). Nothing when the origin is not an absolute
// address with a host.
[[nodiscard]] std::optional<QUrl> requestUrl(const QUrl &origin, const QString &path,
                                             const std::vector<QueryItem> &items);

struct YearBounds
{
    QString lower;
    QString upper;
    friend bool operator==(const YearBounds &, const YearBounds &) = default;
};

// The year filter of OpenAlex, CrossRef and PubMed: absent or empty gives
// none; without "-" one year is both bounds; with "-" the pieces between
// the dashes, empty ones dropped, must be exactly two ("2020--2024" is
// 2020 to 2024, "2020-" and "-2020" give none). Pieces are used as text,
// neither trimmed nor checked as numbers.
[[nodiscard]] std::optional<YearBounds> yearBounds(const std::optional<QString> &year);

// The service answered 429: it limits how often it may be asked.
class ScholarlyRateLimited final : public VeskError
{
public:
    using VeskError::VeskError;
};

// The search of one service failed; the message says why, for the model
// and the user ("it answered HTTP 500", "The request timed out").
class ScholarlyFailed final : public VeskError
{
public:
    using VeskError::VeskError;
};

// An answer's body, or why there is none.
struct FetchedAnswer
{
    std::optional<QByteArray> body;
    QString failure; // when there is no body
};

// One GET with the given headers and transfer time-out, through the calling
// thread's network access manager, redirects followed (the services move
// their addresses; no key travels in these requests). The body of a reply
// with status exactly 200; for any other status, a transport failure (a
// body cut short, a time-out, a refused connection) or a body longer than
// maxBytes, the reason instead. Throws ScholarlyRateLimited for a 429, so
// that the answer can name the source that was not searched.
[[nodiscard]] QCoro::Task<FetchedAnswer> fetchAnswer(QUrl url, QList<QPair<QByteArray, QByteArray>> headers,
                                                     std::chrono::milliseconds timeout, qsizetype maxBytes);

// Why a whole exchange gave no answer to read, in words for the user; none
// for a response with status 200.
[[nodiscard]] std::optional<QString> exchangeFailure(int outcome, int status, const QString &errorText);
// Why a 200 answer could not be read: an HTML page (a proxy's or the
// service's error page) or something else.
[[nodiscard]] QString unreadableAnswer(const QByteArray &body);

// --- JSON values taken only with the expected type (null and any other
// type count as absent)

// The top level of a body when it is JSON and an object.
[[nodiscard]] std::optional<QJsonObject> jsonObjectBody(const QByteArray &body);
[[nodiscard]] std::optional<QString> jsonText(const QJsonValue &value);
// A number with an integral value within 64 bits (2020.5 and 1e300 are not).
[[nodiscard]] std::optional<qint64> jsonInteger(const QJsonValue &value);
// An array whose every element is an object.
[[nodiscard]] std::optional<QList<QJsonObject>> jsonObjectArray(const QJsonValue &value);
// An array whose every element is a text.
[[nodiscard]] std::optional<QStringList> jsonTextArray(const QJsonValue &value);

} // namespace vesk::scholarly
