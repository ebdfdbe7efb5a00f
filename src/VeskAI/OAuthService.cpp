/*
 * Runs two OAuth sign-ins as coroutines and turns the provider's replies into token sets. In the
 * PKCE flow a browser is sent to the provider, a local HTTP server or a pasted text supplies the
 * code, and exchangeCode trades it for tokens. In the device flow the user gets a code to enter
 * elsewhere while pollForToken asks the token endpoint until it grants, refuses or runs out of
 * time. Both share one cancellation token, and since the service may be destroyed while they are
 * suspended, they check a QPointer to it after waiting, before using its members.
 */
#include "VeskAI/OAuthService.h"

#include "VeskAI/ClientOptions.h"
#include "VeskAI/EphemeralHTTPServer.h"
#include "platform/net/HttpExchange.h"
#include "VeskAI/SignInClock.h"
#include "platform/core/Files.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QTimeZone>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QUuid>

#include <sys/random.h>

#include <cerrno>
#include <cmath>

namespace vesk::ai {

namespace {

using TokenSet = OAuthTokenStore::TokenSet;
using namespace std::chrono_literals;

// The URL-safe alphabet without "=" is the form PKCE prescribes for the challenge: 32 bytes give
// 43 characters.
QString base64url(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// JSON numbers arrive as doubles, so this accepts only whole values small enough to be exact in a
// double (the limit lies just under 2^53). 3600 passes; 3600.5 and the text "3600" give nullopt,
// and the caller falls back as if the field were absent.
std::optional<qint64> jsonInteger(const QJsonValue &v)
{
    if (!v.isDouble())
        return std::nullopt;
    const double d = v.toDouble();
    if (!std::isfinite(d) || d != std::floor(d) || std::fabs(d) > 9.0e15)
        return std::nullopt;
    return qint64(d);
}

// Only a string access_token is required. A missing or mistyped refresh_token or expires_in leaves
// that field unset, and the token type falls back to "Bearer". The lifetime becomes an absolute
// time: a reply read at 12:00:00 with expires_in 3600 expires at 13:00:00.
std::optional<TokenSet> tokenSetFromReply(const QByteArray &body, const QDateTime &now)
{
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (!doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    const QJsonValue access = o.value(QLatin1String("access_token"));
    if (!access.isString())
        return std::nullopt;
    TokenSet set{access.toString(), std::nullopt, std::nullopt, QStringLiteral("Bearer")};
    if (const QJsonValue r = o.value(QLatin1String("refresh_token")); r.isString())
        set.refreshToken = r.toString();
    if (const auto seconds = jsonInteger(o.value(QLatin1String("expires_in"))))
        set.expiresAt = now.addSecs(*seconds);
    if (const QJsonValue t = o.value(QLatin1String("token_type")); t.isString())
        set.tokenType = t.toString();
    return set;
}

// The first item of that name that has "=", percent-decoded.
std::optional<QString> queryItem(const QString &query, QLatin1String name)
{
    // Split first and decode afterwards, so an encoded separator stays inside its value:
    // "code=a%26b&state=s" gives "a&b" for code. Decoding first would cut the code at "a".
    for (const QString &item : query.split(u'&')) {
        const qsizetype eq = item.indexOf(u'=');
        if (eq < 0) {
            if (QUrl::fromPercentEncoding(item.toUtf8()) == name)
                return std::nullopt;
            continue;
        }
        if (QUrl::fromPercentEncoding(item.left(eq).toUtf8()) == name)
            return QUrl::fromPercentEncoding(item.mid(eq + 1).toUtf8());
    }
    return std::nullopt;
}

// Characters a query may hold unencoded besides the unreserved ones; the
// item separators "&" and "=" and the "+" are encoded.
const QByteArray kQueryKeep = ":/?@!$'()*,;";

// Leaves ":" and "/" readable, as in a redirect address, while a space becomes %20 and "+" becomes
// %2B, since many servers read a bare "+" as a space.
QString encodeQueryPart(const QString &text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text, kQueryKeep));
}

// A refused exchange shows the server's reply; tokens in it (a server that
// answers 201 with a token set) are not shown.
QString withoutTokens(const QString &text)
{
    // The value part steps over backslash escapes, so a quote inside a token does not end the
    // match early: {"access_token":"a\"b"} becomes {"access_token":"[redacted]"}. The field name
    // is kept through \1.
    static const QRegularExpression token(
        QStringLiteral(R"re(("(?:access_token|refresh_token|id_token)"\s*:\s*)"(?:[^"\\]|\\.)*")re"));
    QString out = text;
    out.replace(token, QStringLiteral(R"(\1"[redacted]")"));
    return out;
}

const QList<QPair<QByteArray, QByteArray>> kJsonHeaders{{"Content-Type", "application/json"},
                                                        {"Accept", "application/json"}};

} // namespace

OAuthService::OAuthService(QObject *parent) : OAuthService(Options(), parent) {}

OAuthService::OAuthService(Options options, QObject *parent)
    : QObject(parent), m_options(std::move(options)), m_cancel(new net::CancellationToken(this))
{
    // The empty options are filled in here so that the flows can use all three without a check.
    if (!m_options.random)
        m_options.random = &OAuthService::systemRandom;
    if (!m_options.clock)
        m_options.clock = &SignInClock::system();
    if (!m_options.openBrowser)
        m_options.openBrowser = [](const QUrl &url) {
            // Its answer is not waited for: the redirect or a paste goes on.
            QProcess::startDetached(QStringLiteral("xdg-open"), {url.toString(QUrl::FullyEncoded)});
        };
}

// Wakes flows that are still waiting. One that resumes after the object is gone finds its QPointer
// null and ends as cancelled.
OAuthService::~OAuthService()
{
    cancel();
}

// Two things have to be stopped: the token ends HTTP exchanges and the sleep between polls, while
// the wait for the browser's callback belongs to the local server, which exists only during
// authorizePKCE.
void OAuthService::cancel()
{
    m_cancel->cancel();
    if (m_server)
        m_server->cancel();
}

// getrandom may deliver fewer bytes than asked for, so the loop continues from where it stopped,
// and a call interrupted by a signal is repeated. On false the buffer may be partly filled and
// must not be used.
bool OAuthService::systemRandom(char *data, qsizetype size)
{
    qsizetype filled = 0;
    while (filled < size) {
        const ssize_t n = ::getrandom(data + filled, size_t(size - filled), 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        filled += n;
    }
    return true;
}

std::optional<QString> OAuthService::makeCodeVerifier(const RandomSource &random)
{
    QByteArray bytes(32, Qt::Uninitialized);
    // The buffer is uninitialized, so a failed source must end here and not let its contents
    // become a verifier.
    if (!random(bytes.data(), bytes.size()))
        return std::nullopt;
    return base64url(bytes);
}

QString OAuthService::makeCodeChallenge(const QString &verifier)
{
    // Hashes the verifier's text, not the 32 bytes behind it, because the provider repeats this on
    // the code_verifier text sent in exchangeCode.
    return base64url(QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256));
}

std::optional<QString> OAuthService::makeState(const RandomSource &random)
{
    QByteArray bytes(16, Qt::Uninitialized);
    if (!random(bytes.data(), bytes.size()))
        return std::nullopt;
    // Two fields are fixed to make a valid random UUID, leaving 122 random bits. 0xA7 in byte 6
    // becomes 0x47 and 0xFF in byte 8 becomes 0xBF.
    bytes[6] = char((uchar(bytes[6]) & 0x0F) | 0x40); // version 4
    bytes[8] = char((uchar(bytes[8]) & 0x3F) | 0x80); // RFC 4122 variant
    return QUuid::fromRfc4122(bytes).toString(QUuid::WithoutBraces).toUpper();
}

QString OAuthService::formEncode(const QList<QPair<QString, QString>> &pairs)
{
    QStringList parts;
    for (const auto &[key, value] : pairs)
        parts.append(QString::fromLatin1(QUrl::toPercentEncoding(key)) + u'='
                     + QString::fromLatin1(QUrl::toPercentEncoding(value)));
    return parts.join(u'&');
}

// Accepts four forms, tried in this order: a whole redirect address, "code#state", a bare query
// such as "code=abc&state=xyz", and a bare code. The address comes first because it may itself
// contain "#" or "code=". Blank text gives no code, and the state stays unset where the form has
// none.
OAuthService::ManualInput OAuthService::parseManualInput(const QString &pasted)
{
    const QString text = pasted.trimmed();
    if (text.isEmpty())
        return {};
    const QUrl url(text, QUrl::StrictMode);
    if (url.isValid() && url.hasQuery()) {
        const QString query = url.query(QUrl::FullyEncoded);
        if (const auto code = queryItem(query, QLatin1String("code")))
            return {code, queryItem(query, QLatin1String("state"))};
    }
    if (text.contains(u'#')) {
        const qsizetype hash = text.indexOf(u'#');
        QStringList parts{text.left(hash), text.mid(hash + 1)};
        // "abc#xyz" gives code "abc" and state "xyz". For "abc#" the empty second part is dropped,
        // so the state is absent and not an empty string, which would fail the comparison in
        // authorizePKCE.
        parts.removeAll(QString());
        if (parts.isEmpty())
            return {};
        return {parts.at(0), parts.size() > 1 ? std::optional<QString>(parts.at(1)) : std::nullopt};
    }
    if (text.contains(QLatin1String("code="))) {
        // The leading "?" makes the text parse as a query alone, so the same lookup works as for a
        // whole address.
        const QUrl asQuery(u'?' + text, QUrl::StrictMode);
        if (!asQuery.isValid() || !asQuery.hasQuery())
            return {};
        const QString query = asQuery.query(QUrl::FullyEncoded);
        return {queryItem(query, QLatin1String("code")), queryItem(query, QLatin1String("state"))};
    }
    return {text, std::nullopt};
}

// OAuth requires the redirect address in the token request to equal the one in the authorization
// request, so both take it from here. Its port and path are also the ones the local server is
// given.
QString OAuthService::redirectURI(const OAuthPKCEConfig &config) const
{
    return QStringLiteral("http://") + m_options.loopbackHost + u':' + QString::number(config.callbackPort)
        + config.callbackPath;
}

QUrl OAuthService::authorizationURL(const OAuthPKCEConfig &config, const QString &state,
                                    const QString &challenge) const
{
    QList<QPair<QString, QString>> items{
        {QStringLiteral("response_type"), QStringLiteral("code")},
        {QStringLiteral("client_id"), config.clientId},
        {QStringLiteral("redirect_uri"), redirectURI(config)},
        {QStringLiteral("scope"), config.scopes.join(u' ')},
        {QStringLiteral("state"), state},
        {QStringLiteral("code_challenge"), challenge},
        {QStringLiteral("code_challenge_method"), QStringLiteral("S256")},
    };
    for (auto it = config.additionalAuthParams.cbegin(); it != config.additionalAuthParams.cend(); ++it)
        items.append({it.key(), it.value()});
    QStringList parts;
    for (const auto &[name, value] : items)
        parts.append(encodeQueryPart(name) + u'=' + encodeQueryPart(value));
    // setQuery replaces any query the configured address already has; extra items belong in
    // additionalAuthParams.
    QUrl url = config.authorizationURL;
    url.setQuery(parts.join(u'&'), QUrl::TolerantMode);
    return url;
}

void OAuthService::submitManualInput(const QString &text)
{
    // Does nothing unless authorizePKCE is waiting. One paste is read per attempt: m_manualRead is
    // set before parsing, so text without a code uses it up too.
    if (!m_server || m_manualRead)
        return;
    m_manualRead = true;
    const ManualInput input = parseManualInput(text);
    if (!input.code)
        return;
    // The flag is what lets authorizePKCE accept a result without a state, so it is set only when
    // the server took the paste.
    if (m_server->provideManualResult(*input.code, input.state))
        m_manualDelivered = true;
}

QCoro::Task<TokenSet> OAuthService::authorizePKCE(OAuthPKCEConfig config)
{
    const auto verifier = makeCodeVerifier(m_options.random);
    const auto state = verifier ? makeState(m_options.random) : std::nullopt;
    if (!verifier || !state)
        throw OAuthError::randomSourceFailed();
    // A non-null m_server means another PKCE sign-in is still waiting; the new one ends as
    // cancelled and leaves the first undisturbed.
    if (m_cancel->isCancelled() || m_server)
        throw OAuthError::cancelled();
    const QUrl url = authorizationURL(config, *state, makeCodeChallenge(*verifier));

    QPointer<OAuthService> self(this);
    // The server lives in this coroutine's frame and m_server only borrows it, so that cancel()
    // and submitManualInput() can reach it. The pointer must be cleared before the frame ends.
    EphemeralHTTPServer server(config.callbackPath, state);
    m_server = &server;
    m_manualRead = false;
    m_manualDelivered = false;
    // Listening starts inside this call, before the browser is sent there.
    auto wait = server.waitForCallback(quint16(config.callbackPort), m_options.callbackTimeoutSeconds);
    // If the port could not be opened, the browser is not started, since its redirect would find
    // no listener; the outcome then comes from awaiting the task.
    if (server.isListening())
        m_options.openBrowser(url);

    std::optional<EphemeralHTTPServer::CallbackResult> result;
    // The error is held back so that m_server is reset before it is thrown. Thrown straight away,
    // it would leave the service pointing at a dead server.
    std::optional<OAuthError> failure;
    try {
        result = co_await wait;
    } catch (const OAuthError &error) {
        failure = error;
    }
    // Must come before m_server is touched: the service may have been destroyed during the wait,
    // and its members with it.
    if (!self)
        throw OAuthError::cancelled();
    m_server = nullptr;
    if (failure)
        throw *failure;

    // A redirect must carry the state that was sent; only a pasted bare
    // code comes without one.
    if (result->state ? *result->state != *state : !m_manualDelivered)
        throw OAuthError::invalidCallback();
    // Reached with a matching state, or with none if the code was pasted. The verifier is the one
    // whose hash went out as the challenge, which ties this code to this sign-in.
    co_return co_await exchangeCode(result->code, *verifier, config);
}

// The arguments are taken by value because the coroutine suspends; references could outlive what
// the caller passed.
QCoro::Task<TokenSet> OAuthService::exchangeCode(QString code, QString verifier, OAuthPKCEConfig config)
{
    QPointer<OAuthService> self(this);
    const QByteArray body = formEncode({{QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
                                        {QStringLiteral("client_id"), config.clientId},
                                        {QStringLiteral("code"), code},
                                        {QStringLiteral("code_verifier"), verifier},
                                        {QStringLiteral("redirect_uri"), redirectURI(config)}})
                                .toUtf8();
    const QList<QPair<QByteArray, QByteArray>> headers{
        {QByteArray("Content-Type"), QByteArray("application/x-www-form-urlencoded")}};
    const net::HttpExchange reply =
        co_await net::HttpExchange::send(config.tokenURL, headers, true, body, 60s, m_options.network, m_cancel);
    // The null check on self has to come first, as m_options is read further down.
    if (!self || reply.outcome == net::HttpExchange::Outcome::Cancelled)
        throw OAuthError::cancelled();
    if (reply.outcome != net::HttpExchange::Outcome::Response) // a failed or oversized transfer
        throw OAuthError::network(reply.errorText);
    // Just 200 counts as success. The server's own text goes into the error with its tokens
    // blanked, or "unknown error" if it is not valid UTF-8.
    if (reply.status != 200) {
        const std::optional<QString> text = files::decodeUtf8(reply.body);
        throw OAuthError::tokenExchangeFailed(text ? withoutTokens(*text) : QStringLiteral("unknown error"));
    }
    auto set = tokenSetFromReply(reply.body, m_options.clock->now());
    if (!set)
        throw OAuthError::tokenExchangeFailed(QStringLiteral("Invalid token response"));
    co_return *set;
}

QCoro::Task<DeviceCodeAuthorization> OAuthService::authorizeDeviceCode(DeviceCodeConfig config)
{
    QPointer<OAuthService> self(this);
    const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("client_id"), config.clientId},
                                                      {QStringLiteral("scope"), config.scopes.join(u' ')}})
                                .toJson(QJsonDocument::Compact);
    const net::HttpExchange reply =
        co_await net::HttpExchange::send(config.deviceAuthURL, kJsonHeaders, true, body, 60s, m_options.network, m_cancel);
    if (!self || reply.outcome == net::HttpExchange::Outcome::Cancelled)
        throw OAuthError::cancelled();
    if (reply.outcome != net::HttpExchange::Outcome::Response) // a failed or oversized transfer
        throw OAuthError::network(reply.errorText);
    if (reply.status != 200)
        throw OAuthError::tokenExchangeFailed(QStringLiteral("Device code request failed"));
    const QJsonDocument doc = QJsonDocument::fromJson(reply.body);
    // On a body that is not an object this yields an empty one, so the lookups give undefined
    // values and the check below refuses the reply.
    const QJsonObject o = doc.object();
    const QJsonValue device = o.value(QLatin1String("device_code"));
    const QJsonValue user = o.value(QLatin1String("user_code"));
    const QJsonValue uri = o.value(QLatin1String("verification_uri"));
    if (!doc.isObject() || !device.isString() || !user.isString() || !uri.isString())
        throw OAuthError::tokenExchangeFailed(QStringLiteral("Invalid device code response"));
    // A missing or non-integer expires_in counts as 900 seconds and such an interval as 5. Values
    // out of range are dealt with in pollForToken.
    DeviceCodeResponse response{device.toString(), user.toString(), uri.toString(),
                                jsonInteger(o.value(QLatin1String("expires_in"))).value_or(900),
                                jsonInteger(o.value(QLatin1String("interval"))).value_or(5)};
    // QCoro tasks start when called, so the deadline runs from here. The task is handed over
    // unfinished: awaiting it here would hold back the user code until the sign-in was over.
    auto polling = pollForToken(response.deviceCode, config, response.interval, response.expiresIn);
    co_return DeviceCodeAuthorization{response, std::move(polling)};
}

QCoro::Task<TokenSet> OAuthService::pollForToken(QString deviceCode, DeviceCodeConfig config, qint64 interval,
                                                 qint64 expiresIn)
{
    QPointer<OAuthService> self(this);
    // Clock, token and network are copied out of the service, so the loop does not go through its
    // members after a suspension.
    SignInClock *clock = m_options.clock;
    QPointer<net::CancellationToken> cancellation(m_cancel);
    QNetworkAccessManager *network = m_options.network;

    // Device codes live minutes; a lifetime beyond a day is taken as a day
    // so the deadline stays a valid time.
    const QDateTime deadline = clock->now().addSecs(qMin<qint64>(expiresIn, 86400));
    if (!(clock->now() < deadline))
        throw OAuthError::deviceCodeExpired();
    // A zero or negative interval would poll without pause; a huge one
    // would never poll before the code expires.
    if (interval < 1)
        interval = 5;
    // With the step above, 0 becomes 5 and 7200 becomes 3600 seconds.
    interval = qMin<qint64>(interval, 3600);
    std::chrono::milliseconds wait = std::chrono::seconds(interval);
    const QByteArray body =
        QJsonDocument(QJsonObject{{QStringLiteral("client_id"), config.clientId},
                                  {QStringLiteral("device_code"), deviceCode},
                                  {QStringLiteral("grant_type"),
                                   QStringLiteral("urn:ietf:params:oauth:grant-type:device_code")}})
            .toJson(QJsonDocument::Compact);

    for (;;) {
        // Sleeps before the first request too, as the user has had no time to enter the code yet.
        const bool slept = co_await clock->sleep(wait, cancellation);
        if (!slept || !self || !cancellation || cancellation->isCancelled())
            throw OAuthError::cancelled();
        const net::HttpExchange reply =
            co_await net::HttpExchange::send(config.tokenURL, kJsonHeaders, true, body, 60s, network, cancellation);
        if (!self || reply.outcome == net::HttpExchange::Outcome::Cancelled)
            throw OAuthError::cancelled();
        if (reply.outcome != net::HttpExchange::Outcome::Response) // a failed or oversized transfer
            throw OAuthError::network(reply.errorText);
        if (reply.status == 200) {
            auto set = tokenSetFromReply(reply.body, clock->now());
            if (!set)
                throw OAuthError::tokenExchangeFailed(QStringLiteral("Invalid token response"));
            co_return *set;
        }
        // A refusal that is no JSON object with an "error" text, such as a gateway's HTML page, is
        // not final: it leads to the deadline check and another poll.
        const QJsonDocument doc = QJsonDocument::fromJson(reply.body);
        const QJsonValue error = doc.object().value(QLatin1String("error"));
        if (doc.isObject() && error.isString()) {
            const QString e = error.toString();
            if (e == QLatin1String("slow_down")) {
                if (!(clock->now() < deadline))
                    throw OAuthError::deviceCodeExpired();
                // The longer wait stays for the rest of the sign-in: from 5 seconds, two slow_down
                // replies lead to 15.
                wait += 5s;
                continue;
            }
            if (e == QLatin1String("expired_token"))
                throw OAuthError::deviceCodeExpired();
            if (e == QLatin1String("access_denied"))
                throw OAuthError::deviceCodeDenied();
            // Only authorization_pending goes on to the deadline check; an unknown error ends the
            // sign-in with its own name as the message.
            if (e != QLatin1String("authorization_pending"))
                throw OAuthError::tokenExchangeFailed(e);
        }
        // Checked after the reply, so a grant in the last poll still counts. With a lifetime of 12
        // and an interval of 5 seconds, polls go out at about 5, 10 and 15, and a pending answer
        // to the third ends as expired.
        if (!(clock->now() < deadline))
            throw OAuthError::deviceCodeExpired();
    }
}

} // namespace vesk::ai
