#pragma once

// What the five web-search providers share: sending the one request of a
// search, writing a JSON body, checking a key before it goes into a header,
// and turning answer entries into hits.

#include "search/WebSearchResult.h"
#include "search/WebSearchSettings.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <optional>

namespace vesk::websearch {

using Headers = QList<QPair<QByteArray, QByteArray>>;

enum class Redirects {
    Returned, // a 3xx is the answer (and not 200): nothing sent goes to another host
    Followed, // the keyless page, which carries no secret
};

// Sends one GET (no body) or POST (a body) with the settings' transfer
// time-out and size limit, through the calling thread's network access
// manager. The body of a reply with status exactly 200. Throws
// WebSearchFailed, saying why, for any other status, a transport failure
// (a refused connection, a time-out, a body cut short) or an answer past
// the limit.
[[nodiscard]] QCoro::Task<QByteArray> fetchAnswer(QUrl url, Headers headers, std::optional<QByteArray> postBody,
                                                  WebSearchSettings settings, Redirects redirects);

// The key of a keyed service, or WebSearchFailed: none is set, or (when it
// travels in a header) it cannot be sent as it is.
[[nodiscard]] QString requireKey(const std::optional<QString> &key, bool inHeader);
// A JSON service's answer must be a JSON object (one without results is
// one too); anything else, an HTML error page above all, throws
// WebSearchFailed.
void requireJsonObject(const QByteArray &body);
// WebSearchFailed for an origin in the settings that is not an address.
[[noreturn]] void failBadOrigin();

// Compact JSON text of the object.
[[nodiscard]] QByteArray compactJson(const QJsonObject &object);

// Whether a key can travel as a header value as it is: no line break, NUL
// or other control character (tab aside), which would end the header or
// start another one.
[[nodiscard]] bool isHeaderSafe(const QString &value);

// The hits of the first `count` entries of an answer's list (sliced
// before anything is dropped, as the services' own clients do): an entry
// without a text title or a text address is dropped, the others keep their
// order. The snippet is the text under snippetKey, empty when missing or
// not text, unless `snippet` is given and chooses it.
[[nodiscard]] QList<WebSearchResult> hitsFromEntries(const QList<QJsonObject> &entries, int count,
                                                     const QString &source, const QString &titleKey,
                                                     const QString &urlKey, const QString &snippetKey,
                                                     QString (*snippet)(const QJsonObject &) = nullptr);

} // namespace vesk::websearch
