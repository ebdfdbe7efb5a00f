/*
 * Sends one HTTP request and waits for the whole reply without blocking the thread. send() checks
 * the token, starts the request, suspends until the reply finishes, then sorts the result into a
 * response, a transport error or a cancellation. Failures are reported in the returned value, so
 * callers have to look at outcome before they use status or body.
 */
#include "VeskAI/HttpExchange.h"

#include "VeskAI/ClientOptions.h"

#include <QCoro/QCoroNetworkReply>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QThreadStorage>

#include <memory>

namespace vesk::ai {

QNetworkAccessManager *HttpExchange::threadNetwork()
{
    // One manager per thread, since a QNetworkAccessManager may be used only from the thread it
    // belongs to. QThreadStorage owns the pointer and deletes it when the thread ends.
    static QThreadStorage<QNetworkAccessManager *> storage;
    if (!storage.hasLocalData())
        storage.setLocalData(new QNetworkAccessManager);
    return storage.localData();
}

QCoro::Task<HttpExchange> HttpExchange::send(QUrl url, QList<QPair<QByteArray, QByteArray>> headers, bool post,
                                             QByteArray body, std::chrono::milliseconds timeout,
                                             QNetworkAccessManager *network,
                                             QPointer<CancellationToken> cancellation)
{
    HttpExchange result;
    // A token cancelled earlier has already emitted its signal, so the connection made below would
    // miss it.
    if (cancellation && cancellation->isCancelled()) {
        result.outcome = Outcome::Cancelled;
        co_return result;
    }
    QNetworkRequest request(url);
    // Limits the time without any transfer, not the total duration; a slow reply that keeps moving
    // is not cut off.
    request.setTransferTimeout(int(timeout.count()));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);
    QNetworkAccessManager *manager = network ? network : threadNetwork();
    // Deleted later: the coroutine may resume inside the reply's own signal.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(
        post ? manager->post(request, body) : manager->get(request), [](QNetworkReply *r) { r->deleteLater(); });
    QMetaObject::Connection onCancel;
    if (cancellation)
        onCancel = QObject::connect(cancellation, &CancellationToken::cancelled, reply.get(), &QNetworkReply::abort);
    co_await reply.get();
    // Does nothing when no token was given, as the connection is then empty.
    QObject::disconnect(onCancel);

    // Comes before the status check because an aborted reply may already have received its status
    // line.
    if (cancellation && cancellation->isCancelled()) {
        result.outcome = Outcome::Cancelled;
        co_return result;
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Any HTTP status makes this a Response, so a 404 or 500 lands here and not in TransportError.
    if (status.isValid()) {
        result.outcome = Outcome::Response;
        result.status = status.toInt();
        result.body = reply->readAll();
    } else {
        // Qt reports a transfer time-out with this same error code, so the token decides whether
        // it was a cancellation.
        result.outcome = reply->error() == QNetworkReply::OperationCanceledError && cancellation
                                 && cancellation->isCancelled()
                             ? Outcome::Cancelled
                             : Outcome::TransportError;
        // A reply without a status and without a transport error came from
        // something other than an HTTP server (a file: address).
        result.errorText = reply->error() == QNetworkReply::NoError ? QStringLiteral("invalid response")
                                                                     : reply->errorString();
    }
    co_return result;
}

} // namespace vesk::ai
