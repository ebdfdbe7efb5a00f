#pragma once

// Shared pieces of the client suites: recorded streams from fixture files,
// draining a stream into its chunks and its error, readable chunk output.

#include "VeskAI/ClientOptions.h"
#include "VeskAI/LLMProviderError.h"
#include "VeskAI/LLMProviderService.h"
#include "VeskAI/StreamChunk.h"

#include "support/ReplayServer.h"

#include <QCoro/QCoroTask>

#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

namespace vesk::ai {
// gtest output of chunks and errors.
void PrintTo(const StreamChunk &chunk, std::ostream *os);
void PrintTo(const LLMProviderError &error, std::ostream *os);
} // namespace vesk::ai

namespace vesk::test {

// The object a JSON text holds; a text that is not an object fails the test.
inline QJsonObject json(const char *text)
{
    const auto doc = QJsonDocument::fromJson(text);
    EXPECT_TRUE(doc.isObject()) << text;
    return doc.object();
}

// The chunks of tests/VeskAI/fixtures/<relative>: the file split at each
// "--8<--" marker (with its line end), so a test controls where the body is
// cut into network chunks, mid-line included.
[[nodiscard]] QList<QByteArray> fixtureChunks(const QString &relative);
[[nodiscard]] QByteArray fixtureBytes(const QString &relative);

struct Drained
{
    QList<ai::StreamChunk> chunks;
    std::optional<ai::LLMProviderError> error;
};

// Reads the stream to its end, or until `limit` chunks have arrived (then
// drops it). Runs the event loop while waiting.
[[nodiscard]] Drained drain(QCoro::AsyncGenerator<ai::StreamChunk> stream, int limit = -1);

// Client options for tests: a short idle time-out so a hang fails fast.
[[nodiscard]] ai::ClientOptions testOptions(int idleTimeoutMs = 3000);

// The chunks without the random ids the Gemini client gives tool calls.
[[nodiscard]] QList<ai::StreamChunk> withoutCallIds(QList<ai::StreamChunk> chunks);

[[nodiscard]] bool isUpperUuid(const QString &text);

} // namespace vesk::test
