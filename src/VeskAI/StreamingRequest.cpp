#include "VeskAI/StreamingRequest.h"

#include "VeskAI/AILog.h"
#include "platform/net/HttpExchange.h"
#include "VeskAI/SSEReader.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QThreadStorage>
#include <QTimer>
#include <QUuid>

namespace vesk::ai {

namespace {

QNetworkAccessManager *threadNetwork()
{
    // One manager per thread: a manager and its replies must stay on the
    // thread that uses them.
    static QThreadStorage<QNetworkAccessManager *> storage;
    if (!storage.hasLocalData())
        storage.setLocalData(new QNetworkAccessManager);
    return storage.localData();
}

// Our own texts for transport failures: Qt's errorString() can carry the
// URL, and a Gemini URL carries the key.
QString transportText(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
        return QStringLiteral("Connection refused");
    case QNetworkReply::RemoteHostClosedError:
        return QStringLiteral("The server closed the connection before the response was complete");
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("Host not found");
    case QNetworkReply::TimeoutError:
        return QStringLiteral("The request timed out");
    case QNetworkReply::SslHandshakeFailedError:
        return QStringLiteral("The secure connection could not be established");
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        return QStringLiteral("The network is not available");
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
        return QStringLiteral("The proxy could not be used");
    case QNetworkReply::ProtocolFailure:
    case QNetworkReply::UnknownContentError: // after a 200: a compressed body that does not decompress
        return QStringLiteral("The server sent a malformed response");
    default:
        return QStringLiteral("The transfer failed (code %1)").arg(int(error));
    }
}

QString htmlTitle(const QByteArray &body)
{
    static const QRegularExpression title(QStringLiteral("<title[^>]*>([^<]*)</title>"),
                                          QRegularExpression::CaseInsensitiveOption);
    const auto m = title.match(QString::fromUtf8(body.left(64 * 1024)));
    return m.hasMatch() ? m.captured(1).simplified() : QString();
}

bool looksLikeHTML(const QByteArray &contentType, const QByteArray &body)
{
    if (contentType.toLower().contains("text/html"))
        return true;
    const QByteArray start = body.left(256).trimmed().toLower();
    return start.startsWith("<!doctype html") || start.startsWith("<html");
}

// The provider's own message of a JSON error body, whole.
std::optional<QString> providerMessage(const QByteArray &body)
{
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    QJsonObject top = doc.object();
    if (doc.isArray() && !doc.array().isEmpty())
        top = doc.array().first().toObject();
    const QJsonValue error = top.value(QLatin1String("error"));
    const QJsonValue nested = error.toObject().value(QLatin1String("message"));
    if (nested.isString() && !nested.toString().isEmpty())
        return nested.toString();
    if (error.isString() && !error.toString().isEmpty())
        return error.toString();
    for (const char *key : {"message", "detail"}) {
        const QJsonValue value = top.value(QLatin1String(key));
        if (value.isString() && !value.toString().isEmpty())
            return value.toString();
    }
    return std::nullopt;
}

} // namespace

std::optional<qint64> retryAfterSeconds(const QByteArray &value)
{
    const QByteArray text = value.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    bool ok = false;
    const qint64 seconds = text.toLongLong(&ok);
    if (ok)
        return seconds >= 0 ? std::optional<qint64>(seconds) : std::nullopt;
    // An HTTP date: the IMF form, or the two obsolete ones receivers still
    // read. The weekday is left out: a two-digit year would not match it.
    const QString date = QString::fromLatin1(text).simplified();
    const QString rest = date.mid(date.indexOf(u' ') + 1);
    QDateTime when;
    for (const char *format : {"dd MMM yyyy HH:mm:ss 'GMT'", "dd-MMM-yy HH:mm:ss 'GMT'", "MMM d HH:mm:ss yyyy"}) {
        when = QLocale::c().toDateTime(rest, QString::fromLatin1(format));
        if (when.isValid())
            break;
    }
    if (!when.isValid())
        return std::nullopt;
    // Two-digit years are this century's.
    if (when.date().year() < 1970)
        when = when.addYears(100);
    when = QDateTime(when.date(), when.time(), Qt::UTC);
    return std::max<qint64>(0, QDateTime::currentDateTimeUtc().secsTo(when));
}

LLMProviderError errorForStatus(int status, const QByteArray &body, const QByteArray &contentType,
                                ErrorBodyStyle style, const QByteArray &retryAfterHeader)
{
    const std::optional<qint64> retryAfter = retryAfterSeconds(retryAfterHeader);
    const auto make = [&](std::optional<QString> message) {
        return LLMProviderError::invalidResponse(status, std::move(message), retryAfter);
    };
    if (looksLikeHTML(contentType, body)) {
        // A proxy's or gateway's page: its title is the readable part.
        const QString title = htmlTitle(body);
        if (title.isEmpty())
            return make(std::nullopt);
        return make(title);
    }
    if (const auto message = providerMessage(body))
        return make(*message);
    if (style == ErrorBodyStyle::ErrorMessageField)
        return make(QStringLiteral("status ") + QString::number(status));
    QByteArray joined = body;
    joined.replace("\r\n", "");
    joined.replace('\n', "");
    joined.replace('\r', "");
    if (joined.isEmpty())
        return make(std::nullopt);
    return make(QString::fromUtf8(joined));
}

namespace {
// A transfer that breaks after the answer began is a cut-off answer, worth
// another try; a stop or a time-out stays itself. (Kept out of the
// coroutine below: GCC 12 mishandles temporaries in its conditions.)
LLMProviderError failureMidBody(const LLMProviderError &failure, bool answerBegan)
{
    if (failure.code() != LLMProviderError::Code::NetworkError || !answerBegan
        || failure.detail() == QLatin1String("The request timed out"))
        return failure;
    return LLMProviderError::cutOff(failure.detail().left(1).toLower() + failure.detail().mid(1));
}

} // namespace

StreamingRequest::StreamingRequest(const QUrl &url, const QList<QPair<QByteArray, QByteArray>> &headers,
                                   QByteArray body, const ClientOptions &options,
                                   QPointer<net::CancellationToken> cancellation)
    : m_options(options), m_cancellation(std::move(cancellation))
{
    QNetworkRequest request(url);
    // Later entries replace earlier ones of the same name.
    HeaderList effective;
    for (const auto &h : headers) {
        auto it = std::find_if(effective.begin(), effective.end(), [&](const auto &e) {
            return e.first.compare(h.first, Qt::CaseInsensitive) == 0;
        });
        if (it != effective.end())
            effective.erase(it);
        effective.append(h);
    }
    for (const auto &[name, value] : effective)
        request.setRawHeader(name, value);
    // The idle timer below is the time-out; Qt's own would race it.
    request.setTransferTimeout(0);
    // A redirect is not followed: it would carry the credential (a header,
    // or Gemini's URL) to wherever the server points, and the status read
    // below would be the redirect's, not the final answer's. It ends as an
    // unsuccessful status like any other.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);

    QNetworkAccessManager *network = m_options.network ? m_options.network : threadNetwork();
    m_reply = network->post(request, body);
    m_idle = new QTimer;
    m_idle->setSingleShot(true);
    m_idle->setInterval(m_options.idleTimeout);
    m_own.append(QObject::connect(m_idle, &QTimer::timeout, m_idle, [this] {
        m_timedOut = true;
        if (m_reply)
            m_reply->abort();
    }));
    const auto restart = [this] { m_idle->start(); };
    m_own.append(QObject::connect(m_reply, &QNetworkReply::metaDataChanged, m_idle, restart));
    m_own.append(QObject::connect(m_reply, &QNetworkReply::readyRead, m_idle, restart));
    m_own.append(QObject::connect(m_reply, &QNetworkReply::finished, m_idle, [this] { m_idle->stop(); }));
    m_idle->start();
    qCDebug(lcAI).noquote() << "POST" << url.host() + url.path(); // never the query: it can hold a key
}

StreamingRequest::~StreamingRequest()
{
    // The consumer may drop the stream from inside one of these objects'
    // own signals, so they are aborted now and deleted later.
    // Only our own connections go: the reply's internal ones carry the
    // abort to the network thread, which closes the connection.
    for (const auto &c : m_own)
        QObject::disconnect(c);
    m_idle->stop();
    m_idle->deleteLater();
    if (m_reply) {
        m_reply->abort();
        m_reply->deleteLater();
    }
}

bool StreamingRequest::headReceived() const
{
    return m_reply && m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
}

int StreamingRequest::status() const
{
    return !m_reply ? 0 : m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

QByteArray StreamingRequest::contentType() const
{
    return m_reply ? m_reply->rawHeader("Content-Type") : QByteArray();
}

QByteArray StreamingRequest::rawHeader(const QByteArray &name) const
{
    return m_reply ? m_reply->rawHeader(name) : QByteArray();
}

bool StreamingRequest::finished() const
{
    return !m_reply || m_reply->isFinished();
}

QByteArray StreamingRequest::readAvailable()
{
    return m_reply ? m_reply->readAll() : QByteArray();
}

qsizetype StreamingRequest::bytesAvailable() const
{
    return m_reply ? m_reply->bytesAvailable() : 0;
}

std::optional<LLMProviderError> StreamingRequest::failure() const
{
    if (m_cancellation && m_cancellation->isCancelled())
        return LLMProviderError::cancelled();
    if (m_timedOut)
        return LLMProviderError::networkError(QStringLiteral("The request timed out"));
    if (!m_reply)
        return LLMProviderError::networkError(QStringLiteral("The network connection was shut down"));
    if (!m_reply->isFinished())
        return std::nullopt;
    const auto error = m_reply->error();
    if (error == QNetworkReply::NoError)
        return std::nullopt;
    if (error == QNetworkReply::OperationCanceledError)
        return LLMProviderError::cancelled();
    // An HTTP error status is not a transport failure; the caller reads it.
    // After a successful status every error is one, whatever its code.
    if (headReceived() && net::HttpExchange::isStatusError(error, status()))
        return std::nullopt;
    return LLMProviderError::networkError(transportText(error));
}

void StreamingRequest::throwIfFailed() const
{
    if (auto f = failure())
        throw *f;
}

void StreamingRequest::throwIfCancelled() const
{
    if (m_cancellation && m_cancellation->isCancelled())
        throw LLMProviderError::cancelled();
}

bool StreamingRequest::Activity::await_ready() const
{
    const auto *r = m_request;
    return !r->m_reply || r->m_reply->bytesAvailable() > 0 || r->m_reply->isFinished() || r->m_timedOut
        || (r->m_cancellation && r->m_cancellation->isCancelled());
}

void StreamingRequest::Activity::await_suspend(std::coroutine_handle<> handle)
{
    m_handle = handle;
    // Direct connections resume the coroutine inside the reply's or timer's
    // signal; the consumer may then drop the stream, which is why the
    // request defers deleting those objects. The token's signal can come
    // queued from another thread after this awaiter is gone: the weak flag
    // makes such a late call a no-op.
    std::weak_ptr<bool> alive = m_alive;
    const auto wake = [this, alive] {
        if (alive.expired() || m_resumed)
            return;
        m_resumed = true;
        disconnect();
        m_handle.resume();
    };
    auto *r = m_request;
    // The timer lives as long as the request, so it is the context of every
    // connection; a reply deleted with its manager wakes us too.
    QObject *context = r->m_idle;
    m_connections.append(QObject::connect(r->m_reply, &QNetworkReply::readyRead, context, wake));
    m_connections.append(QObject::connect(r->m_reply, &QNetworkReply::metaDataChanged, context, wake));
    m_connections.append(QObject::connect(r->m_reply, &QNetworkReply::finished, context, wake));
    m_connections.append(QObject::connect(r->m_reply, &QObject::destroyed, context, wake));
    m_connections.append(QObject::connect(r->m_idle, &QTimer::timeout, context, wake));
    if (r->m_cancellation)
        m_connections.append(QObject::connect(r->m_cancellation, &net::CancellationToken::cancelled, context, wake));
}

void StreamingRequest::Activity::disconnect()
{
    for (const auto &c : m_connections)
        QObject::disconnect(c);
    m_connections.clear();
}

LLMProviderError streamEndedEarly()
{
    return LLMProviderError::cutOff(QStringLiteral("the server closed the connection before the response was complete"));
}

LLMProviderError streamEndedWithoutEndEvent()
{
    return LLMProviderError::cutOff(QStringLiteral("the stream ended without the provider's end of answer"));
}

std::optional<QJsonObject> parseEventObject(QByteArrayView payload)
{
    const QByteArrayView trimmed = payload.trimmed();
    if (trimmed == "[DONE]")
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromRawData(trimmed.data(), trimmed.size()), &error);
    if (error.error != QJsonParseError::NoError)
        throw LLMProviderError::decodingError(QStringLiteral("an event is not valid JSON (%1 at offset %2)")
                                                  .arg(error.errorString())
                                                  .arg(error.offset));
    if (!doc.isObject())
        return std::nullopt;
    return doc.object();
}

QCoro::AsyncGenerator<StreamChunk> runEventStream(std::unique_ptr<StreamingRequest> request,
                                                  std::unique_ptr<StreamParser> parser, ErrorBodyStyle style)
{
    StreamingRequest &http = *request;
    while (!http.headReceived()) {
        http.throwIfFailed();
        if (http.finished())
            throw LLMProviderError::networkError(QStringLiteral("Invalid response"));
        co_await http.activity();
    }
    http.throwIfFailed();

    const int status = http.status();
    if (status != 200) {
        QByteArray body;
        while (true) {
            body += http.readAvailable();
            if (body.size() > http.options().maxErrorBodyBytes) {
                body.truncate(http.options().maxErrorBodyBytes);
                break;
            }
            if (http.finished())
                break;
            co_await http.activity();
            if (http.bytesAvailable() == 0)
                http.throwIfFailed();
        }
        throw errorForStatus(status, body, http.contentType(), style, http.rawHeader("Retry-After"));
    }
    if (http.contentType().toLower().contains("text/html"))
        throw LLMProviderError::decodingError(QStringLiteral("the server sent a web page instead of an event stream"));

    SSEReader reader(http.options().maxEventBytes);
    QList<StreamChunk> out;
    while (true) {
        reader.append(http.readAvailable());
        const bool drained = http.finished() && http.bytesAvailable() == 0;
        // A transport failure (a reset, a cut) ends the stream only after
        // the complete events that came before it; its unfinished last line
        // is not read.
        const std::optional<LLMProviderError> failure = drained ? http.failure() : std::nullopt;
        const bool ended = drained && !failure;
        if (ended)
            reader.finish();
        while (auto payload = reader.nextPayload()) {
            http.throwIfCancelled();
            StreamParser::Step step;
            try {
                step = parser->onPayload(*payload, out);
            } catch (const LLMProviderError &e) {
                // Qt does not always report a chunked body cut short as an
                // error; an unterminated last line that does not parse is
                // such a cut.
                if (e.code() == LLMProviderError::Code::DecodingError && ended && reader.lastWasUnterminated())
                    throw streamEndedEarly();
                throw;
            }
            for (StreamChunk &chunk : out)
                co_yield chunk;
            out.clear();
            if (step == StreamParser::Step::Stop)
                co_return; // drops the request: nothing after this is read
            http.throwIfCancelled();
        }
        if (reader.overflowed())
            throw LLMProviderError::decodingError(
                QStringLiteral("an event is larger than the %1 MiB limit").arg(http.options().maxEventBytes / (1024 * 1024)));
        if (failure)
            throw failureMidBody(*failure, reader.sawAnyByte());
        if (ended) {
            // Qt does not always report a chunked body cut short as an error.
            if (reader.endedMidLine() && reader.sawDataLine())
                throw streamEndedEarly();
            break;
        }
        co_await http.activity();
        if (http.bytesAvailable() == 0 && !http.finished())
            http.throwIfFailed(); // cancelled or timed out while waiting
    }
    if (!reader.sawAnyByte())
        throw LLMProviderError::decodingError(QStringLiteral("the server sent an empty response"));
    if (!parser->sawEvent)
        throw LLMProviderError::decodingError(QStringLiteral("the response is not an event stream this client understands"));
    parser->onEnd(out);
    for (StreamChunk &chunk : out)
        co_yield chunk;
}

void appendCustomHeaders(HeaderList &headers, const QMap<QString, QString> &custom)
{
    for (auto it = custom.begin(); it != custom.end(); ++it)
        headers.append({it.key().toUtf8(), it.value().toUtf8()});
}

QString newCallId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QString imageDataURL(const QString &mediaType, const QString &base64)
{
    return QStringLiteral("data:") + mediaType + QStringLiteral(";base64,") + base64;
}

} // namespace vesk::ai
