/*
 * Turns recorded fixture files into network-sized pieces and reads a chunk stream back into plain
 * values that tests can compare. Fixture text is cut at its markers, and a stream under test is
 * run by a private coroutine that a blocking wrapper waits on. The remaining helpers print values
 * for gtest, shorten the idle time-out and remove ids that differ between runs.
 */
#include "StreamTestSupport.h"

#include "support/TempHome.h"

#include <QCoro/QCoroAsyncGenerator>

#include <QFile>
#include <QRegularExpression>

namespace vesk::ai {

void PrintTo(const StreamChunk &chunk, std::ostream *os)
{
    *os << describe(chunk).toStdString();
}

void PrintTo(const LLMProviderError &error, std::ostream *os)
{
    *os << error.userMessage().toStdString();
}

} // namespace vesk::ai

namespace vesk::test {

QByteArray fixtureBytes(const QString &relative)
{
    QFile file(sourceDir() + QStringLiteral("/tests/VeskAI/fixtures/") + relative);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(relative));
    return file.readAll();
}

QList<QByteArray> fixtureChunks(const QString &relative)
{
    const QString text = QString::fromUtf8(fixtureBytes(relative));
    // The marker takes its line end with it, so "da--8<--\nta" gives "da" and "ta". A file without
    // a marker stays one chunk.
    static const QRegularExpression marker(QStringLiteral("--8<--\r?\n"));
    QList<QByteArray> out;
    for (const QString &piece : text.split(marker))
        out.append(piece.toUtf8());
    return out;
}

namespace {

QCoro::Task<Drained> drainTask(QCoro::AsyncGenerator<ai::StreamChunk> stream, int limit)
{
    // Declared outside the try, so chunks read before an error are returned with it.
    Drained out;
    try {
        auto it = co_await stream.begin();
        while (it != stream.end()) {
            out.chunks.append(*it);
            // A negative limit means none. The check follows the append, so a limit of 0 still
            // lets one chunk through.
            if (limit >= 0 && out.chunks.size() >= limit)
                co_return out; // drops the stream
            co_await ++it;
        }
    } catch (const ai::LLMProviderError &e) {
        out.error = e;
    }
    co_return out;
}

} // namespace

Drained drain(QCoro::AsyncGenerator<ai::StreamChunk> stream, int limit)
{
    return QCoro::waitFor(drainTask(std::move(stream), limit));
}

ai::ClientOptions testOptions(int idleTimeoutMs)
{
    ai::ClientOptions options;
    options.idleTimeout = std::chrono::milliseconds(idleTimeoutMs);
    return options;
}

QList<ai::StreamChunk> withoutCallIds(QList<ai::StreamChunk> chunks)
{
    for (auto &c : chunks)
        if (c.kind == ai::StreamChunk::Kind::ToolUse)
            c.toolCall.id.clear();
    return chunks;
}

bool isUpperUuid(const QString &text)
{
    static const QRegularExpression re(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
    return re.match(text).hasMatch();
}

} // namespace vesk::test
