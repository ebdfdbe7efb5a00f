#include "VeskAI/CredentialResolver.h"

#include "platform/core/SecretEnvironment.h"

#include "platform/net/HttpExchange.h"
#include "VeskAI/KeychainService.h"
#include "VeskAI/OAuthTokenStore.h"
#include "VeskAI/ProviderRegistry.h"
#include "VeskAI/SyncWait.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QTimeZone>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QPromise>
#include <QThread>

#include <cmath>
#include <memory>
#include <mutex>

namespace vesk::ai {

namespace {

std::mutex g_optionsLock;
CredentialResolver::Options &optionsStore()
{
    static CredentialResolver::Options o;
    return o;
}

struct CopilotCache
{
    std::mutex lock; // guards the fields below; never held while waiting
    std::optional<QString> token;
    std::optional<QDateTime> expiry;
    QByteArray accountKey; // SHA-256 of the access token the token was issued for
};

CopilotCache &cache()
{
    static CopilotCache c;
    return c;
}

QByteArray accountKey(const QString &accessToken)
{
    return QCryptographicHash::hash(accessToken.toUtf8(), QCryptographicHash::Sha256);
}

QDateTime now(const CredentialResolver::Options &o)
{
    return o.now ? o.now() : QDateTime::currentDateTimeUtc();
}

std::optional<QString> readEnvironment(const CredentialResolver::Options &o, const QString &name)
{
    if (o.environment)
        return o.environment(name);
    // Withdrawn from the environment at start, kept for us alone.
    return environmentSecret(name);
}

// The exchange's own thread and network manager, so a thread that waits for
// an exchange is never the one that has to run it.
class ExchangeWorker final : public QObject
{
public:
    static ExchangeWorker &shared()
    {
        static ExchangeWorker *worker = [] {
            auto *w = new ExchangeWorker;
            auto *thread = new QThread;
            thread->setObjectName(QStringLiteral("credentials"));
            w->moveToThread(thread);
            thread->start();
            return w;
        }();
        return *worker;
    }

    QNetworkAccessManager *network()
    {
        if (!m_network)
            m_network = new QNetworkAccessManager(this);
        return m_network;
    }

private:
    QNetworkAccessManager *m_network = nullptr;
};

std::optional<QString> tokenFromReply(const QByteArray &body, std::optional<QDateTime> *expiry)
{
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (!doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    const QJsonValue token = o.value(QLatin1String("token"));
    if (!token.isString())
        return std::nullopt;
    const QJsonValue expiresAt = o.value(QLatin1String("expires_at"));
    *expiry = std::nullopt;
    if (expiresAt.isDouble()) {
        const double seconds = expiresAt.toDouble();
        if (std::isfinite(seconds) && seconds == std::floor(seconds) && std::fabs(seconds) < 1e12)
            *expiry = QDateTime::fromSecsSinceEpoch(qint64(seconds), Qt::UTC);
    }
    return token.toString();
}

// Runs on the exchange worker's thread; the promise hands the outcome to
// the waiting thread.
QCoro::Task<> runCopilotExchange(std::shared_ptr<QPromise<std::optional<QString>>> promise, QUrl url,
                                 QString accessToken, QNetworkAccessManager *network)
{
    const QList<QPair<QByteArray, QByteArray>> headers{{QByteArray("Authorization"), "Bearer " + accessToken.toUtf8()},
                                                       {QByteArray("Accept"), QByteArray("application/json")}};
    // A redirect is not a 200 and is not followed: the bearer token never
    // goes elsewhere. A body cut off is a failed exchange, not a token.
    auto pending = net::HttpExchange::send(url, headers, false, QByteArray(), std::chrono::seconds(10), network);
    const net::HttpExchange reply = co_await pending;
    std::optional<QDateTime> expiry;
    std::optional<QString> token;
    if (reply.outcome == net::HttpExchange::Outcome::Response && reply.status == 200)
        token = tokenFromReply(reply.body, &expiry);
    if (token) {
        CopilotCache &c = cache();
        std::lock_guard guard(c.lock);
        c.token = token;
        c.expiry = expiry;
        c.accountKey = accountKey(accessToken);
    }
    promise->addResult(token);
    promise->finish();
}

} // namespace

void CredentialResolver::setOptions(Options options)
{
    std::lock_guard guard(g_optionsLock);
    optionsStore() = std::move(options);
}

CredentialResolver::Options CredentialResolver::options()
{
    std::lock_guard guard(g_optionsLock);
    return optionsStore();
}

void CredentialResolver::resetCache()
{
    CopilotCache &c = cache();
    std::lock_guard guard(c.lock);
    c.token.reset();
    c.expiry.reset();
    c.accountKey.clear();
}

std::optional<QString> CredentialResolver::resolve(const QString &providerId)
{
    if (auto key = KeychainService::apiKey(providerId))
        return key;

    const Options o = options();
    ProviderRegistry &registry = o.registry ? *o.registry : ProviderRegistry::shared();
    if (const auto provider = registry.provider(providerId)) {
        const AuthStrategy &auth = provider->authStrategy;
        if (auth.kind == AuthStrategy::Kind::ApiKey && auth.envVar) {
            const auto value = readEnvironment(o, *auth.envVar);
            if (value && !value->isEmpty())
                return value;
        } else if (auth.kind == AuthStrategy::Kind::None) {
            return QString();
        }
    }

    const auto accessToken = OAuthTokenStore::accessToken(providerId, now(o));
    if (!accessToken)
        return std::nullopt;
    if (providerId == QLatin1String("github-copilot"))
        return copilotToken(*accessToken);
    return accessToken;
}

bool CredentialResolver::hasCredentials(const QString &providerId)
{
    return resolve(providerId).has_value();
}

std::optional<QString> CredentialResolver::copilotToken(const QString &accessToken)
{
    const QDateTime present = now(options());
    const QByteArray account = accountKey(accessToken);
    {
        CopilotCache &c = cache();
        std::lock_guard guard(c.lock);
        if (c.token && c.expiry && c.accountKey == account && present < *c.expiry)
            return c.token;
    }
    return waitForResult(exchangeCopilotToken(accessToken));
}

QFuture<std::optional<QString>> CredentialResolver::exchangeCopilotToken(const QString &accessToken)
{
    auto promise = std::make_shared<QPromise<std::optional<QString>>>();
    QFuture<std::optional<QString>> future = promise->future();
    promise->start();
    const QString origin = options().copilotAPIOrigin;
    ExchangeWorker &worker = ExchangeWorker::shared();
    QMetaObject::invokeMethod(
        &worker,
        [promise, origin, accessToken, &worker] {
            // The task frees itself when the exchange has ended.
            (void)runCopilotExchange(promise, QUrl(origin + QStringLiteral("/copilot_internal/v2/token")), accessToken,
                                     worker.network());
        },
        Qt::QueuedConnection);
    return future;
}

} // namespace vesk::ai
