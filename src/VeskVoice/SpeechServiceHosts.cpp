/*
 * Builds request addresses from a configured host and a path, and decides whether a key may be
 * sent to one. endpoint() checks only the form, so an http address of a remote host comes out of
 * it valid; it is refusal() that turns it down.
 */
#include "VeskVoice/SpeechServiceHosts.h"

#include "platform/net/HttpExchange.h"

namespace vesk::voice {

QUrl SpeechServiceHosts::endpoint(const QUrl &host, const QString &path)
{
    QString base = host.toString(QUrl::FullyEncoded);
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    const QUrl url(base + path, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        return QUrl();
    return url;
}

std::optional<QString> SpeechServiceHosts::refusal(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return QStringLiteral("The speech service address is not valid");
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https") || scheme == QLatin1String("wss"))
        return std::nullopt;
    if (scheme == QLatin1String("http") || scheme == QLatin1String("ws")) {
        if (net::isLoopbackHost(url.host()))
            return std::nullopt;
        // Names the secure counterpart of the scheme given: wss for ws, https for http.
        return QStringLiteral("The speech service address must use %1: plain %2 is only for a service on this "
                              "computer")
            .arg(scheme == QLatin1String("ws") ? QStringLiteral("wss") : QStringLiteral("https"), scheme);
    }
    return QStringLiteral("The speech service address is not valid");
}

} // namespace vesk::voice
