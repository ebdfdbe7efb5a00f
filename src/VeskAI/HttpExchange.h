#pragma once

#include <QCoro/QCoroTask>

#include <QByteArray>
#include <QList>
#include <QNetworkRequest>
#include <QPair>
#include <QPointer>
#include <QString>

#include <chrono>

class QNetworkAccessManager;

namespace vesk::ai {

class CancellationToken;

// One whole (not streamed) HTTP request for the sign-in flows and the
// model discovery, awaited as a coroutine on the calling thread.
struct HttpExchange
{
    enum class Outcome { Response, TransportError, Cancelled };
    Outcome outcome = Outcome::TransportError;
    int status = 0;        // Response only
    QByteArray body;       // Response only
    QString errorText;     // TransportError: the transport's description, or "invalid response" for a reply that is not HTTP

    // The calling thread's own network access manager (created on first
    // use, lives as long as the thread).
    [[nodiscard]] static QNetworkAccessManager *threadNetwork();

    // Sends the request (GET when body is null and post is false) and reads
    // the whole reply. Redirects are not followed: they come back as their
    // 3xx response. A cancelled token aborts the request.
    [[nodiscard]] static QCoro::Task<HttpExchange> send(QUrl url, QList<QPair<QByteArray, QByteArray>> headers,
                                                        bool post, QByteArray body,
                                                        std::chrono::milliseconds timeout,
                                                        QNetworkAccessManager *network = nullptr,
                                                        QPointer<CancellationToken> cancellation = {});
};

} // namespace vesk::ai
