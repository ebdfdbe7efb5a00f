#pragma once

// Shared pieces of the voice suites: fixture replies, small buffers, hosts
// on a ReplayServer, draining streams on the event loop, and the expected
// multipart parts built from the boundary a request carried.

#include "VeskVoice/PCMBuffer.h"
#include "VeskVoice/PCMStream.h"
#include "VeskVoice/SpeechServiceHosts.h"
#include "VeskVoice/TranscriptionResult.h"
#include "VeskVoice/VoiceAgentError.h"

#include "support/ReplayServer.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <ostream>

namespace vesk::voice {
void PrintTo(const VoiceAgentError &error, std::ostream *os);
void PrintTo(const SpeechRequestError &error, std::ostream *os);
void PrintTo(const VoiceFailure &failure, std::ostream *os);
} // namespace vesk::voice

namespace vesk::voice_test {

// tests/VeskVoice/fixtures/<relative>, whole.
[[nodiscard]] QByteArray voiceFixture(const QString &relative);

// One float channel of the samples.
[[nodiscard]] voice::PCMBuffer floatBuffer(const QList<float> &samples, double sampleRate = 16000);

// Every vendor's host at the server's origin.
[[nodiscard]] voice::SpeechServiceHosts hostsAt(const test::ReplayServer &server);
// A short time-out, so a server that never answers fails the call quickly.
[[nodiscard]] voice::SpeechClientOptions quickOptions(int timeoutMs = 5000);

// The little-endian bytes of the samples, as a raw 16-bit PCM reply.
[[nodiscard]] QByteArray pcm16Bytes(const QList<qint16> &samples);

// The boundary of a request's "multipart/form-data; boundary=..." header.
[[nodiscard]] QByteArray boundaryOf(const test::ReplayServer::Request &request);
[[nodiscard]] QByteArray fieldPart(const QByteArray &boundary, const QByteArray &name, const QByteArray &value);
[[nodiscard]] QByteArray filePart(const QByteArray &boundary, const QByteArray &name, const QByteArray &filename,
                                  const QByteArray &type, const QByteArray &data);
[[nodiscard]] QByteArray closingLine(const QByteArray &boundary);

template <class T>
struct DrainedStream
{
    QList<T> items;
    std::optional<voice::VoiceFailure> failure;
    bool ended = false; // reached its end (with or without a failure) in time
};

// Reads the stream to its end on the event loop.
[[nodiscard]] DrainedStream<voice::PCMBuffer> drainPCM(voice::PCMStream stream, int timeoutMs = 10000);
[[nodiscard]] DrainedStream<voice::TranscriptionResult> drainTranscripts(voice::ThrowingStream<voice::TranscriptionResult> stream,
                                                                         int timeoutMs = 10000);

} // namespace vesk::voice_test
