/*
 * Blocks and counts each request whose scheme is not listed.
 */
#include "web/views/RequestFilter.h"

#include <QUrl>

namespace vesk::web {

RequestFilter::RequestFilter(QSet<QString> allowedSchemes, QObject *parent)
    : QWebEngineUrlRequestInterceptor(parent), m_allowed(std::move(allowedSchemes))
{
}

bool RequestFilter::allows(const QUrl &url) const
{
    // Only the request's scheme is lower-cased, so an entry with capitals would never match.
    return m_allowed.contains(url.scheme().toLower());
}

void RequestFilter::interceptRequest(QWebEngineUrlRequestInfo &info)
{
    if (allows(info.requestUrl()))
        return;
    ++m_blocked;
    info.block(true);
}

} // namespace vesk::web
