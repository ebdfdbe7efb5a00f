/*
 * Fetches one page hop by hop: start() arms the overall timer and hands the address to
 * checkHost(), which calls send() once the host is judged public or is listed as allowed. The
 * reply of that single GET feeds onReadyRead() and onFinished(); a redirect goes from there
 * through redirect() back to checkHost(). Success, failure, refusal and the timer all end in
 * finish(), and m_done keeps late events from doing more work. m_reply and m_lookupId hold
 * whatever is running, so that finish() and the destructor can cancel it.
 */
#include "search/fetch/WebPageTransfer.h"

#include <QHostInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace vesk {

namespace {

bool webFetchInIPv4Block(quint32 address, quint32 network, int prefix)
{
    const quint32 mask = prefix == 0 ? 0 : ~quint32(0) << (32 - prefix);
    return (address & mask) == (network & mask);
}

bool webFetchIsNonPublicIPv4(quint32 a)
{
    struct Block
    {
        quint32 network;
        int prefix;
    };
    static constexpr Block blocks[] = {
        {0x00000000, 8},  // "this network", 0.0.0.0 among it
        {0x0A000000, 8},  // private
        {0x64400000, 10}, // carrier-grade NAT
        {0x7F000000, 8},  // loopback
        {0xA9FE0000, 16}, // link-local
        {0xAC100000, 12}, // private
        {0xC0A80000, 16}, // private
        {0xE0000000, 4},  // multicast
        {0xFFFFFFFF, 32}, // broadcast
    };
    for (const Block &block : blocks) {
        if (webFetchInIPv4Block(a, block.network, block.prefix))
            return true;
    }
    return false;
}

} // namespace

// An address that cannot be judged, null or of another protocol, counts as not public, so
// checkHost() refuses it.
bool isNonPublicAddress(const QHostAddress &address)
{
    if (address.isNull())
        return true;
    bool isIPv4 = false;
    // Also the IPv4-mapped form ::ffff:a.b.c.d.
    const quint32 v4 = address.toIPv4Address(&isIPv4);
    if (isIPv4)
        return webFetchIsNonPublicIPv4(v4);
    if (address.protocol() != QAbstractSocket::IPv6Protocol)
        return true;
    const Q_IPV6ADDR v6 = address.toIPv6Address();
    bool zeroPrefix = true; // the first 12 bytes
    for (int i = 0; i < 12; ++i)
        zeroPrefix = zeroPrefix && v6[i] == 0;
    if (zeroPrefix) {
        // "::", "::1" and the old IPv4-compatible "::a.b.c.d".
        const quint32 tail = quint32(v6[12]) << 24 | quint32(v6[13]) << 16 | quint32(v6[14]) << 8 | v6[15];
        return tail <= 1 || webFetchIsNonPublicIPv4(tail);
    }
    if (v6[0] == 0xff)
        return true; // multicast
    if ((v6[0] & 0xfe) == 0xfc)
        return true; // unique-local fc00::/7
    // The top two bits of the second byte tell the two ranges apart: 10 for fe80 to febf, 11 for
    // fec0 to feff.
    if (v6[0] == 0xfe && (v6[1] & 0xc0) == 0x80)
        return true; // link-local fe80::/10
    if (v6[0] == 0xfe && (v6[1] & 0xc0) == 0xc0)
        return true; // site-local fec0::/10
    return false;
}

// m_current is copied from m_url because the parameter has been moved from by then; this relies on
// m_url being declared before m_current.
WebPageTransfer::WebPageTransfer(QNetworkAccessManager *network, QUrl url, WebPageTransferSettings settings,
                                 QObject *parent)
    : QObject(parent), m_network(network), m_url(std::move(url)), m_current(m_url), m_settings(std::move(settings))
{
    m_limit.setSingleShot(true);
    connect(&m_limit, &QTimer::timeout, this, [this] { finish(WebPageResponse::Outcome::failed); });
}

WebPageTransfer::~WebPageTransfer()
{
    if (m_lookupId >= 0)
        QHostInfo::abortHostLookup(m_lookupId);
    if (m_reply) {
        // abort() emits finished() at once, so the slots are cut off first; otherwise onFinished()
        // would run on an object being destroyed.
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
}

void WebPageTransfer::start()
{
    // The timer starts before the check because checkHost() may end the transfer at once, and
    // finish() can only stop a timer already running. It is not restarted per hop, so lookups and
    // redirects share one limit.
    m_limit.start(m_settings.overallLimit);
    checkHost(m_url, &WebPageTransfer::send);
}

bool WebPageTransfer::isAllowedLocal(const QUrl &url) const
{
    const int defaultPort = url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80;
    const QString entry = url.host().toLower() + QLatin1Char(':') + QString::number(url.port(defaultPort));
    return m_settings.allowedLocalHosts.contains(entry);
}

void WebPageTransfer::checkHost(const QUrl &url, void (WebPageTransfer::*next)())
{
    if (isAllowedLocal(url)) {
        (this->*next)();
        return;
    }
    const QString host = url.host();
    if (host.isEmpty()) {
        finish(WebPageResponse::Outcome::failed);
        return;
    }
    QHostAddress literal;
    if (literal.setAddress(host)) {
        if (isNonPublicAddress(literal))
            finish(WebPageResponse::Outcome::refused);
        else
            (this->*next)();
        return;
    }
    m_lookupId = QHostInfo::lookupHost(host, this, [this, next](const QHostInfo &info) {
        // Cleared first, so that finish() does not try to abort a lookup that has already ended.
        m_lookupId = -1;
        if (m_done)
            return;
        if (info.error() != QHostInfo::NoError || info.addresses().isEmpty()) {
            finish(WebPageResponse::Outcome::failed);
            return;
        }
        for (const QHostAddress &address : info.addresses()) {
            if (isNonPublicAddress(address)) {
                finish(WebPageResponse::Outcome::refused);
                return;
            }
        }
        (this->*next)();
    });
}

void WebPageTransfer::send()
{
    if (m_done)
        return;
    QNetworkRequest request(m_current);
    request.setTransferTimeout(int(m_settings.idleTimeout.count()));
    request.setRawHeader("User-Agent", m_settings.userAgent);
    // Every hop is judged here and sent as a request of its own once the
    // last one has finished.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    m_reply = m_network->get(request);
    // Qt reads no further ahead than this, so a body past the cap is not
    // buffered while it is being taken.
    m_reply->setReadBufferSize(qint64(1) << 20);
    connect(m_reply, &QNetworkReply::readyRead, this, &WebPageTransfer::onReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &WebPageTransfer::onFinished);
}

void WebPageTransfer::redirect(const QUrl &target)
{
    const QString from = m_current.scheme().toLower();
    const QString to = target.scheme().toLower();
    const bool web = to == QLatin1String("http") || to == QLatin1String("https");
    // The counter comes last in the test, so it rises only for a target that passed the other
    // checks. With a limit of 10, the eleventh such redirect gives 11 > 10 and fails.
    if (!target.isValid() || !web || (from == QLatin1String("https") && to == QLatin1String("http"))
        || ++m_redirects > m_settings.maxRedirects) {
        finish(WebPageResponse::Outcome::failed);
        return;
    }
    m_current = target;
    checkHost(target, &WebPageTransfer::send);
}

void WebPageTransfer::onReadyRead()
{
    if (m_done || !m_reply)
        return;
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status >= 300 && status < 400)
        return; // a redirect's own body is never the page
    if (m_result.body.isEmpty()) {
        // One allocation for the whole body where its length is known.
        const qint64 length = m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        // A missing length reads as 0 and reserves nothing; a stated 50 MiB reserves no more than
        // the cap.
        m_result.body.reserve(qsizetype(qBound<qint64>(0, length, m_settings.maxBodyBytes)));
    }
    const qint64 room = m_settings.maxBodyBytes - m_result.body.size();
    m_result.body += m_reply->read(qMax<qint64>(room, 0));
    if (m_result.body.size() < m_settings.maxBodyBytes)
        return;
    // The cap: what arrived is the page.
    m_result.truncated = true;
    m_result.status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    finish(m_result.status == 200 ? WebPageResponse::Outcome::fetched : WebPageResponse::Outcome::failed);
}

void WebPageTransfer::onFinished()
{
    if (m_done || !m_reply)
        return;
    m_result.status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QVariant location = m_reply->attribute(QNetworkRequest::RedirectionTargetAttribute);
    if (location.isValid() && m_result.status >= 300 && m_result.status < 400) {
        const QUrl target = m_current.resolved(location.toUrl());
        QNetworkReply *done = m_reply;
        // Let go of this reply before redirect(): a failure there calls finish(), which would
        // otherwise report the redirect's own Content-Type as the page's.
        m_reply = nullptr;
        done->disconnect(this);
        done->deleteLater();
        redirect(target);
        return;
    }
    if (m_reply->error() != QNetworkReply::NoError || m_result.status != 200) {
        finish(WebPageResponse::Outcome::failed);
        return;
    }
    const qint64 room = m_settings.maxBodyBytes - m_result.body.size();
    if (room > 0)
        m_result.body += m_reply->read(room);
    finish(WebPageResponse::Outcome::fetched);
}

void WebPageTransfer::finish(WebPageResponse::Outcome outcome)
{
    if (m_done)
        return;
    // Set before the clean-up, so that a call coming back in returns at the top.
    m_done = true;
    m_limit.stop();
    if (m_lookupId >= 0) {
        QHostInfo::abortHostLookup(m_lookupId);
        m_lookupId = -1;
    }
    m_result.outcome = outcome;
    if (outcome != WebPageResponse::Outcome::fetched)
        m_result.body.clear();
    if (m_reply) {
        if (m_reply->hasRawHeader("Content-Type"))
            m_result.contentType = QString::fromLatin1(m_reply->rawHeader("Content-Type"));
        QNetworkReply *reply = m_reply;
        m_reply = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    // Comes last because a receiver may read result() right away, and nothing of this object is
    // touched here afterwards.
    emit done();
}

} // namespace vesk
