#pragma once

// One GET of a web page for "fetch_web". The tool runs without the user's
// approval, so a page the model reads must not steer it at this computer
// (the clipper server on 127.0.0.1) or the local network: the host of the
// address and of every redirect is resolved first and refused when any of
// its addresses is not public. Redirects: at most the limit, only to http
// or https, never from https to http. The body is read up to a cap, and
// what arrived by then is used; an idle time-out and an overall limit end
// the transfer.
//
// States: checking the host -> sending -> (a 3xx with a Location ->
// checking the host -> sending anew)* -> done. done() is emitted once, on the thread that
// made the object; result() is final from then. The object must live on a
// thread with an event loop; destroying it aborts whatever runs.

#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace vesk {

// Loopback, private (10/8, 172.16/12, 192.168/16), link-local, unique-local
// (fc00::/7), site-local, carrier-grade NAT (100.64/10), multicast,
// broadcast and unspecified addresses (0/8, ::), IPv4-mapped forms judged
// by their IPv4 address.
[[nodiscard]] bool isNonPublicAddress(const QHostAddress &address);

struct WebPageTransferSettings
{
    std::chrono::milliseconds idleTimeout{15000};
    std::chrono::milliseconds overallLimit{60000};
    qint64 maxBodyBytes = qint64(10) << 20;
    int maxRedirects = 10;
    QByteArray userAgent;
    // "host:port" entries (host in lower case) let through although they
    // are local: the tests' replay servers. Empty in the application.
    QStringList allowedLocalHosts;
};

struct WebPageResponse
{
    enum class Outcome {
        fetched, // status 200 and a body (cut at the cap when `truncated`)
        failed,  // no reply, a transport error, a status other than 200, a refused redirect or the limit
        refused, // a host that resolves to a local or private address
    };
    Outcome outcome = Outcome::failed;
    int status = 0;
    QByteArray body;
    bool truncated = false;
    std::optional<QString> contentType;
};

class WebPageTransfer final : public QObject
{
    Q_OBJECT
public:
    WebPageTransfer(QNetworkAccessManager *network, QUrl url, WebPageTransferSettings settings,
                    QObject *parent = nullptr);
    ~WebPageTransfer() override;

    // Begins the transfer; done() may come before this returns.
    void start();
    [[nodiscard]] bool isDone() const { return m_done; }
    [[nodiscard]] const WebPageResponse &result() const { return m_result; }

signals:
    void done();

private:
    // Resolves the host, then calls next() when it may be fetched;
    // otherwise ends the transfer.
    void checkHost(const QUrl &url, void (WebPageTransfer::*next)());
    void send();
    void redirect(const QUrl &target);
    void onReadyRead();
    void onFinished();
    void finish(WebPageResponse::Outcome outcome);
    [[nodiscard]] bool isAllowedLocal(const QUrl &url) const;

    QNetworkAccessManager *m_network;
    QUrl m_url;
    QUrl m_current;
    WebPageTransferSettings m_settings;
    QPointer<QNetworkReply> m_reply;
    QTimer m_limit;
    int m_lookupId = -1;
    int m_redirects = 0;
    bool m_done = false;
    WebPageResponse m_result;
};

} // namespace vesk
