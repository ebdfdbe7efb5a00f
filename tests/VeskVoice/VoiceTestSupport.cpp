/*
 * Supplies the inputs and expected bytes of the voice tests, and turns asynchronous streams into
 * plain values that can be compared. A test points its speech client at a ReplayServer through
 * hostsAt(), then rebuilds the multipart body it expects from the boundary the recorded request
 * carried. drainPCM() and drainTranscripts() both go through drainAny(), which starts drainInto()
 * and waits until that sets ended or the time runs out. The PrintTo overloads stand in the error
 * types' own namespace because GoogleTest finds them by argument-dependent lookup.
 */
#include "VoiceTestSupport.h"

#include "VeskAI/WaitUntil.h"
#include "VeskVoice/TranscriptionResult.h"
#include "support/TempHome.h"

#include <QCoro/QCoroTask>

#include <QFile>
#include <QtEndian>

#include <memory>

namespace vesk::voice {

void PrintTo(const VoiceAgentError &error, std::ostream *os)
{
    *os << "VoiceAgentError(" << int(error.kind()) << ", \"" << error.userMessage().toStdString() << "\")";
}

void PrintTo(const SpeechRequestError &error, std::ostream *os)
{
    *os << "SpeechRequestError(" << int(error.kind()) << ", \"" << error.userMessage().toStdString() << "\")";
}

void PrintTo(const VoiceFailure &failure, std::ostream *os)
{
    // The generic lambda picks the overload for whichever error the variant holds, so another
    // alternative would need its own PrintTo.
    std::visit([os](const auto &error) { PrintTo(error, os); }, failure);
}

} // namespace vesk::voice

namespace vesk::voice_test {

QByteArray voiceFixture(const QString &relative)
{
    QFile file(test::sourceDir() + QStringLiteral("/tests/VeskVoice/fixtures/") + relative);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(relative));
    return file.readAll();
}

voice::PCMBuffer floatBuffer(const QList<float> &samples, double sampleRate)
{
    // Dereferenced without a check: samples and rate must be ones that mono() accepts.
    return *voice::PCMBuffer::mono(samples, sampleRate);
}

voice::SpeechServiceHosts hostsAt(const test::ReplayServer &server)
{
    const QUrl origin(server.origin());
    voice::SpeechServiceHosts hosts;
    hosts.elevenLabs = origin;
    hosts.openAI = origin;
    hosts.gemini = origin;
    hosts.fishAudio = origin;
    // Only the scheme differs, so WebSocket calls reach the same host and port as the HTTP ones.
    QUrl ws = origin;
    ws.setScheme(QStringLiteral("ws"));
    hosts.elevenLabsWebSocket = ws;
    return hosts;
}

voice::SpeechClientOptions quickOptions(int timeoutMs)
{
    voice::SpeechClientOptions options;
    options.timeout = std::chrono::milliseconds(timeoutMs);
    return options;
}

QByteArray pcm16Bytes(const QList<qint16> &samples)
{
    // Two bytes per sample, left uninitialised because the loop fills them all: {1, -2} becomes 01
    // 00 FE FF.
    QByteArray bytes(samples.size() * 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < samples.size(); ++i)
        qToLittleEndian(samples.at(i), bytes.data() + 2 * i);
    return bytes;
}

QByteArray boundaryOf(const test::ReplayServer::Request &request)
{
    const QByteArray type = request.header("Content-Type");
    const QByteArray prefix = "multipart/form-data; boundary=";
    // Empty when the header is missing or of another type; the prefix is matched exactly, case
    // included.
    return type.startsWith(prefix) ? type.mid(prefix.size()) : QByteArray();
}

QByteArray fieldPart(const QByteArray &boundary, const QByteArray &name, const QByteArray &value)
{
    return "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
}

QByteArray filePart(const QByteArray &boundary, const QByteArray &name, const QByteArray &filename,
                    const QByteArray &type, const QByteArray &data)
{
    return "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"; filename=\"" + filename
           + "\"\r\nContent-Type: " + type + "\r\n\r\n" + data + "\r\n";
}

QByteArray closingLine(const QByteArray &boundary)
{
    return "--" + boundary + "--\r\n";
}

namespace {

template <class T>
QCoro::Task<> drainInto(voice::ThrowingStream<T> stream, std::shared_ptr<DrainedStream<T>> out)
{
    try {
        for (;;) {
            auto pending = stream.next();
            std::optional<T> item = co_await pending;
            if (!item)
                break;
            out->items.append(std::move(*item));
        }
    } catch (const voice::VoiceAgentError &error) {
        // Items read before the failure stay in the list, so a test can check both.
        out->failure = error;
    } catch (const voice::SpeechRequestError &error) {
        out->failure = error;
    }
    // Reached after a normal end and after the two caught error types; a different exception skips
    // it and leaves ended false.
    out->ended = true;
}

template <class T>
DrainedStream<T> drainAny(voice::ThrowingStream<T> stream, int timeoutMs)
{
    // Shared with the coroutine, which keeps its own reference and so does not depend on this
    // frame for the result.
    auto out = std::make_shared<DrainedStream<T>>();
    auto running = drainInto<T>(std::move(stream), out);
    test::waitUntil([&out] { return out->ended; }, timeoutMs);
    return *out;
}

} // namespace

DrainedStream<voice::PCMBuffer> drainPCM(voice::PCMStream stream, int timeoutMs)
{
    return drainAny<voice::PCMBuffer>(std::move(stream), timeoutMs);
}

DrainedStream<voice::TranscriptionResult> drainTranscripts(voice::ThrowingStream<voice::TranscriptionResult> stream,
                                                           int timeoutMs)
{
    return drainAny<voice::TranscriptionResult>(std::move(stream), timeoutMs);
}

} // namespace vesk::voice_test
