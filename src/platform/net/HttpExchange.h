#pragma once

#include <QCoro/QCoroTask>

#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPair>
#include <QPointer>
#include <QString>

#include <chrono>

class QNetworkAccessManager;

namespace vesk::net {

class CancellationToken;

// One whole (not streamed) HTTP request for the sign-in flows, the model
// discovery, the metadata look-ups and the one-shot speech clients, awaited
// as a coroutine on the calling thread. Every reply is read up to a size cap;
// redirects are returned, not followed, unless the caller asks, so a key in
// a header never travels to a host the caller did not name.
struct HttpExchange
{
    enum class Outcome {
        Response,       // a status and the whole body
        TransportError, // no reply, or a transfer that failed after its status line
        TooLarge,       // the body passed the caller's limit; the transfer was stopped there
        Cancelled,
    };
    Outcome outcome = Outcome::TransportError;
    int status = 0;        // Response; for a transfer that failed after its status line, that status
    QByteArray body;       // Response only
    QList<QNetworkReply::RawHeaderPair> headers; // Response only: the reply's headers as received
    QString errorText;     // TransportError: the transport's description ("The request timed out" for a
                           // transfer past its time-out), or "invalid response" for a reply that is not
                           // HTTP; TooLarge: which limit was passed

    // The most of a body that is read unless the caller says otherwise.
    static constexpr qsizetype kDefaultMaxBodyBytes = 16 * 1024 * 1024;

    enum class Redirects {
        Returned, // a 3xx comes back as the response (nothing that was sent goes elsewhere)
        Followed, // to the same or a safer scheme, as a browser would
    };

    // The value of the reply header of that name (case-insensitive), or
    // empty.
    [[nodiscard]] QByteArray header(const QByteArray &name) const;

    // The calling thread's own network access manager (created on first
    // use, lives as long as the thread).
    [[nodiscard]] static QNetworkAccessManager *threadNetwork();

    // Sends the request (GET when body is null and post is false) and reads
    // the whole reply. A cancelled token aborts the request. A body longer
    // than maxBodyBytes ends the exchange as TooLarge as soon as it passes
    // the limit, and a body the transfer broke off (a reset, a time-out, a
    // connection closed early) as TransportError, never as a Response.
    [[nodiscard]] static QCoro::Task<HttpExchange> send(QUrl url, QList<QPair<QByteArray, QByteArray>> headers,
                                                        bool post, QByteArray body,
                                                        std::chrono::milliseconds timeout,
                                                        QNetworkAccessManager *network = nullptr,
                                                        QPointer<CancellationToken> cancellation = {},
                                                        qsizetype maxBodyBytes = kDefaultMaxBodyBytes,
                                                        Redirects redirects = Redirects::Returned);

    // Whether a finished reply's error is only the one Qt derives from an
    // unsuccessful HTTP status (404 and the like, with the body complete),
    // rather than a failure of the transfer. After a successful status
    // every error is a transfer failure.
    [[nodiscard]] static bool isStatusError(QNetworkReply::NetworkError error, int status);

    // "The response is larger than the <limit> limit", the limit in MiB
    // when it is a whole number of them, else in bytes.
    [[nodiscard]] static QString tooLargeText(qsizetype maxBodyBytes);
};

// "localhost", names under ".localhost", 127.0.0.0/8 and ::1: hosts that
// plain http may reach without the traffic leaving this computer.
[[nodiscard]] bool isLoopbackHost(const QString &host);

} // namespace vesk::net
