#pragma once

// The request/response exchange the one-shot speech clients share: one
// POST through the calling thread's network access manager, the whole
// reply read up to the cap, redirects returned rather than followed (a key
// never goes to a host the settings did not name).

#include "VeskVoice/PCMBuffer.h"
#include "VeskVoice/SpeechServiceHosts.h"

#include <QCoro/QCoroTask>

#include <QByteArray>
#include <QJsonDocument>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <optional>

namespace vesk::voice {

struct SpeechReply
{
    int status = 0;
    QByteArray body;
    QByteArray contentType; // the reply's Content-Type header, as sent

    // Most of an error body quoted in a message.
    static constexpr qsizetype maxQuotedBytes = 4096;

    [[nodiscard]] bool isSuccess() const { return status >= 200 && status <= 299; }
    // The text an error message quotes: the body as UTF-8, at most its
    // first 4 KiB (never cut inside a character); "HTTP " and the status
    // when the body is not valid UTF-8; empty for an empty body.
    [[nodiscard]] QString detail() const;
    // service + " error " + status + ": " + detail(), the message of a
    // status outside 200 to 299.
    [[nodiscard]] QString statusMessage(const QString &service) const;
    // Whether the reply says it is JSON or HTML, where raw audio belongs
    // (an error page sent with a success status).
    [[nodiscard]] bool isTypedAsDocument() const;
    // The body as raw 16-bit speech at sampleRate (pcm16ToBuffer), or
    // nothing: too short, or a reply typed as a document, which would play
    // as noise.
    [[nodiscard]] std::optional<PCMBuffer> rawSpeech(double sampleRate) const;
};

// rawSpeech() converted on a pool thread, resuming on the calling thread:
// a minute of speech is millions of samples, too long for the window's
// thread.
[[nodiscard]] QCoro::Task<std::optional<PCMBuffer>> rawSpeechOnWorker(SpeechReply reply, double sampleRate);

// Sends the request and reads the reply; resumes on the calling thread.
// Throws SpeechRequestError (transport) when nothing is sent (an address
// the settings may not use), or the transfer fails, times out or passes
// the size cap; any status comes back as a reply.
[[nodiscard]] QCoro::Task<SpeechReply> postSpeechRequest(QUrl url, QList<QPair<QByteArray, QByteArray>> headers,
                                                         QByteArray body, SpeechClientOptions options);

// The JSON document of a reply body. Throws SpeechRequestError
// (invalidJSON) with the parser's message; a top-level scalar is not a
// document.
[[nodiscard]] QJsonDocument parseSpeechJSON(const QByteArray &body);

// The transport's description with every spelling of the request's URL
// taken out.
[[nodiscard]] QString withoutURL(QString description, const QUrl &url);

} // namespace vesk::voice
