#include "platform/net/HttpExchange.h"

#include "platform/net/CancellationToken.h"

#include <QCoro/QCoroNetworkReply>

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QThreadStorage>

#include <memory>

namespace vesk::net {

bool isLoopbackHost(const QString &host)
{
    const QString h = host.toLower();
    if (h == QLatin1String("localhost") || h.endsWith(QLatin1String(".localhost")))
        return true;
    QHostAddress address;
    return address.setAddress(h) && address.isLoopback();
}

QByteArray HttpExchange::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

QNetworkAccessManager *HttpExchange::threadNetwork()
{
    static QThreadStorage<QNetworkAccessManager *> storage;
    if (!storage.hasLocalData())
        storage.setLocalData(new QNetworkAccessManager);
    return storage.localData();
}

bool HttpExchange::isStatusError(QNetworkReply::NetworkError error, int status)
{
    // Qt sets these only when an error status's body has come whole; a
    // transfer that breaks off reports its own error instead.
    if (status < 400)
        return false;
    return (error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError)
        || error == QNetworkReply::ProtocolInvalidOperationError // 400
        || error == QNetworkReply::ProxyAuthenticationRequiredError // 407
        || (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError);
}

QString HttpExchange::tooLargeText(qsizetype maxBodyBytes)
{
    constexpr qsizetype mebibyte = 1024 * 1024;
    const QString limit = maxBodyBytes >= mebibyte && maxBodyBytes % mebibyte == 0
                              ? QStringLiteral("%1 MiB").arg(maxBodyBytes / mebibyte)
                              : QStringLiteral("%1 bytes").arg(maxBodyBytes);
    return QStringLiteral("The response is larger than the %1 limit").arg(limit);
}

QCoro::Task<HttpExchange> HttpExchange::send(QUrl url, QList<QPair<QByteArray, QByteArray>> headers, bool post,
                                             QByteArray body, std::chrono::milliseconds timeout,
                                             QNetworkAccessManager *network,
                                             QPointer<CancellationToken> cancellation, qsizetype maxBodyBytes,
                                             Redirects redirects)
{
    HttpExchange result;
    if (cancellation && cancellation->isCancelled()) {
        result.outcome = Outcome::Cancelled;
        co_return result;
    }
    QNetworkRequest request(url);
    request.setTransferTimeout(int(timeout.count()));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, redirects == Redirects::Followed
                                                                       ? QNetworkRequest::NoLessSafeRedirectPolicy
                                                                       : QNetworkRequest::ManualRedirectPolicy);
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);
    QNetworkAccessManager *manager = network ? network : threadNetwork();
    // Deleted later: the coroutine may resume inside the reply's own signal.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(
        post ? manager->post(request, body) : manager->get(request), [](QNetworkReply *r) { r->deleteLater(); });
    QMetaObject::Connection onCancel;
    if (cancellation)
        onCancel = QObject::connect(cancellation, &CancellationToken::cancelled, reply.get(), &QNetworkReply::abort);
    // The body is taken as it arrives, so one that passes the limit is
    // stopped there instead of filling memory until the transfer ends.
    QByteArray received;
    bool tooLarge = false;
    QNetworkReply *const raw = reply.get();
    const QMetaObject::Connection onData =
        QObject::connect(raw, &QNetworkReply::readyRead, raw, [raw, &received, &tooLarge, maxBodyBytes] {
            if (tooLarge)
                return;
            received += raw->readAll();
            if (received.size() > maxBodyBytes) {
                tooLarge = true;
                received = QByteArray();
                // Last: the abort finishes the reply, which may resume and
                // end the awaiting coroutine before it returns here.
                raw->abort();
            }
        });
    co_await reply.get();
    QObject::disconnect(onCancel);
    QObject::disconnect(onData);

    if (cancellation && cancellation->isCancelled()) {
        result.outcome = Outcome::Cancelled;
        co_return result;
    }
    if (!tooLarge && reply->isOpen()) { // an aborted reply is closed
        received += reply->readAll();
        tooLarge = received.size() > maxBodyBytes;
    }
    // Qt gives a file: reply the status 200 once its body has been read, so
    // the status alone does not tell an HTTP reply.
    const QString scheme = reply->url().scheme();
    const bool http = scheme == QLatin1String("http") || scheme == QLatin1String("https");
    const QVariant status = http ? reply->attribute(QNetworkRequest::HttpStatusCodeAttribute) : QVariant();
    if (status.isValid())
        result.status = status.toInt();
    if (tooLarge) {
        result.outcome = Outcome::TooLarge;
        result.errorText = tooLargeText(maxBodyBytes);
        co_return result;
    }
    const QNetworkReply::NetworkError error = reply->error();
    // Qt can finish a transfer the server broke off (a reset after part of
    // the body) without an error: a body shorter than its Content-Length is
    // a failed transfer. A compressed body is counted after Qt inflated it,
    // so only an uncompressed one is compared (and no reply that has no body
    // by definition: 204, 304).
    const QVariant promised = reply->header(QNetworkRequest::ContentLengthHeader);
    const QByteArray encoding = reply->rawHeader("Content-Encoding").trimmed().toLower();
    const bool stoppedShort = http && error == QNetworkReply::NoError && promised.isValid()
                              && result.status != 204 && result.status != 304
                              && (encoding.isEmpty() || encoding == "identity")
                              && received.size() < promised.toLongLong();
    if (stoppedShort) {
        result.outcome = Outcome::TransportError;
        result.errorText = QStringLiteral("The transfer stopped before the whole response came");
        co_return result;
    }
    if (status.isValid() && (error == QNetworkReply::NoError || isStatusError(error, result.status))) {
        result.outcome = Outcome::Response;
        result.body = std::move(received);
        result.headers = reply->rawHeaderPairs();
    } else {
        result.outcome = Outcome::TransportError;
        // A reply without a status and without a transport error came from
        // something other than an HTTP server (a file: address).
        // Qt ends a transfer that passed its time-out as "cancelled"; nothing
        // here cancelled it (a token or the size limit return above).
        if (error == QNetworkReply::NoError)
            result.errorText = QStringLiteral("invalid response");
        else if (error == QNetworkReply::OperationCanceledError)
            result.errorText = QStringLiteral("The request timed out");
        else
            result.errorText = reply->errorString();
    }
    co_return result;
}

} // namespace vesk::net
