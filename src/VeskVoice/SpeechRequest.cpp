/*
 * Sends one speech request over HTTP and helps its callers read the reply as error text, JSON or
 * samples. postSpeechRequest() returns a SpeechReply for whatever status the server sent and
 * throws only for a refused address or a failed exchange, so judging the status is left to the
 * caller. Conversion of raw audio can be moved to the worker pool, which keeps a long reply from
 * holding up the calling thread.
 */
#include "VeskVoice/SpeechRequest.h"

#include "VeskVoice/AudioEncoding.h"
#include "VeskVoice/VoiceAgentError.h"
#include "platform/core/WorkerPool.h"
#include "platform/net/HttpExchange.h"
#include "platform/core/Files.h"

#include <QCoro/QCoroFuture>

#include <QFuture>
#include <QJsonParseError>
#include <QPromise>
#include <QRegularExpression>
#include <QThreadPool>

namespace vesk::voice {

QString SpeechReply::detail() const
{
    // A body that is not UTF-8, such as audio, is not quoted; the status stands in for it.
    const std::optional<QString> text = files::decodeUtf8(body);
    if (!text)
        return QStringLiteral("HTTP %1").arg(status);
    if (body.size() <= maxQuotedBytes)
        return *text;
    // Back off to the start of a character: continuation bytes are 10xxxxxx.
    qsizetype cut = maxQuotedBytes;
    // If a three-byte character starts one byte before the limit, the byte at cut is a
    // continuation byte; one step back reaches its first byte, and the whole character is left
    // out.
    while (cut > 0 && (quint8(body.at(cut)) & 0xC0) == 0x80)
        --cut;
    return QString::fromUtf8(body.first(cut));
}

QString SpeechReply::statusMessage(const QString &service) const
{
    return service + QStringLiteral(" error ") + QString::number(status) + QStringLiteral(": ") + detail();
}

bool SpeechReply::isTypedAsDocument() const
{
    // Parameters are cut off, so "Application/JSON; charset=utf-8" compares as "application/json".
    const QByteArray mime = contentType.split(';').first().trimmed().toLower();
    return mime == "application/json" || mime == "text/json" || mime.endsWith("+json") || mime == "text/html"
           || mime == "application/xhtml+xml";
}

std::optional<PCMBuffer> SpeechReply::rawSpeech(double sampleRate) const
{
    // The bytes of a JSON or HTML reply would otherwise be converted to noise.
    if (isTypedAsDocument())
        return std::nullopt;
    return pcm16ToBuffer(body, sampleRate);
}

QCoro::Task<std::optional<PCMBuffer>> rawSpeechOnWorker(SpeechReply reply, double sampleRate)
{
    // Shared because QPromise can only be moved, while the pool stores its task in a copyable
    // std::function.
    auto promise = std::make_shared<QPromise<std::optional<PCMBuffer>>>();
    QFuture<std::optional<PCMBuffer>> converted = promise->future();
    promise->start();
    workerPool()->start([promise, reply = std::move(reply), sampleRate] {
        promise->addResult(reply.rawSpeech(sampleRate));
        promise->finish();
    });
    co_return co_await converted;
}

QString withoutURL(QString description, const QUrl &url)
{
    // The full spellings come before the one without a query; in the other order the short form
    // would match first and leave the query in the text.
    const QUrl::FormattingOptions forms[] = {QUrl::FullyEncoded, QUrl::PrettyDecoded, QUrl::RemoveUserInfo,
                                              QUrl::RemoveQuery | QUrl::FullyEncoded};
    for (const QUrl::FormattingOptions form : forms) {
        const QString spelled = url.toString(form);
        if (!spelled.isEmpty())
            description.replace(spelled, QString());
    }
    const QString shown = url.toDisplayString();
    if (!shown.isEmpty())
        description.replace(shown, QString());
    // Cutting an address out of "transferring X failed" leaves two spaces, which become one.
    static const QRegularExpression spaces(QStringLiteral("\\s{2,}"));
    return description.replace(spaces, QStringLiteral(" ")).trimmed();
}

QCoro::Task<SpeechReply> postSpeechRequest(QUrl url, QList<QPair<QByteArray, QByteArray>> headers, QByteArray body,
                                           SpeechClientOptions options)
{
    // Checked before anything is sent, so a refused address never receives the headers or body.
    if (const std::optional<QString> refused = SpeechServiceHosts::refusal(url))
        throw SpeechRequestError(SpeechRequestError::Kind::transport, *refused);
    // Redirects come back as replies instead of being followed, so the host checked above is the
    // one that gets the request.
    auto pending = net::HttpExchange::send(url, std::move(headers), true, std::move(body), options.timeout, nullptr,
                                           {}, options.maxReplyBytes, net::HttpExchange::Redirects::Returned);
    const net::HttpExchange exchange = co_await pending;
    switch (exchange.outcome) {
    case net::HttpExchange::Outcome::Response:
        break;
    case net::HttpExchange::Outcome::TooLarge:
    case net::HttpExchange::Outcome::TransportError:
        throw SpeechRequestError(SpeechRequestError::Kind::transport, withoutURL(exchange.errorText, url));
    case net::HttpExchange::Outcome::Cancelled:
        throw SpeechRequestError(SpeechRequestError::Kind::transport, QStringLiteral("Operation canceled"));
    }
    co_return SpeechReply{exchange.status, exchange.body, exchange.header("Content-Type")};
}

QJsonDocument parseSpeechJSON(const QByteArray &body)
{
    QJsonParseError error;
    QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        throw SpeechRequestError(SpeechRequestError::Kind::invalidJSON, error.errorString());
    if (document.isNull())
        throw SpeechRequestError(SpeechRequestError::Kind::invalidJSON, QStringLiteral("illegal value"));
    return document;
}

} // namespace vesk::voice
