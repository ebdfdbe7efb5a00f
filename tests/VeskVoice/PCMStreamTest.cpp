// The throwing stream between producers on any thread and one reader on
// its event loop: order, the end with a failure, and the reader's early
// end with the writer's termination hook.
#include "VoiceTestSupport.h"

#include "VeskAI/AwaitTask.h"
#include "VeskVoice/PCMStream.h"

#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace voice_stream_test_suite {

using vesk::voice::PCMBuffer;
using vesk::voice::PCMStream;
using vesk::voice::PCMStreamWriter;
using vesk::voice::VoiceAgentError;

// Exercises the buffer stream by pairing one reader with writers on the same or another thread.
// Each buffer carries a single sample holding its number, so order and loss show in the values
// read. The end of a stream is reached in several ways: finish(), finish() with an error,
// cancel(), and the stream or the last writer being destroyed. The tests check what the reader
// then gets and whether the writer's termination hook runs.
PCMBuffer numbered(int n)
{
    return vesk::voice_test::floatBuffer({float(n)});
}

struct ReadLog
{
    QList<float> firstSamples;
    // Stays true unless some resumption lands on another thread. The check runs before the end is
    // tested, so the resumption that delivers the end counts too.
    bool allOnReaderThread = true;
};

QCoro::Task<ReadLog> readAll(PCMStream stream, QThread *readerThread)
{
    ReadLog log;
    for (;;) {
        auto pending = stream.next();
        std::optional<PCMBuffer> item = co_await pending;
        if (QThread::currentThread() != readerThread)
            log.allOnReaderThread = false;
        if (!item)
            break;
        // value(0) gives 0 for a buffer without samples, where at(0) would assert.
        log.firstSamples.append(item->floatSamples().value(0));
    }
    co_return log;
}

TEST(PCMStream, BuffersFromAnotherThreadArriveInOrderOnTheReadersThread)
{
    auto [stream, writer] = vesk::voice::makeStream<PCMBuffer>();
    auto reading = vesk::test::startTask(readAll(std::move(stream), QThread::currentThread()));
    // The thread works on its own copy of the writer. The outer copy lives until the test returns,
    // so here the end has to come from finish() and not from the last writer going.
    std::thread audioThread([writer = writer] {
        for (int i = 0; i < 200; ++i)
            writer.write(numbered(i));
        writer.finish();
    });
    // Waiting comes before join so that the reader is resumed while the producer is still writing.
    auto &done = reading.wait();
    audioThread.join();
    ASSERT_TRUE(done.finished);
    ASSERT_TRUE(done.value);
    ASSERT_EQ(done.value->firstSamples.size(), 200);
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(done.value->firstSamples.at(i), float(i));
    EXPECT_TRUE(done.value->allOnReaderThread) << "never resumed on the writer's thread";
}

TEST(PCMStream, AFailureComesAfterTheQueuedBuffersAndOnlyOnce)
{
    auto [stream, writer] = vesk::voice::makeStream<PCMBuffer>();
    std::thread producer([writer = writer] {
        writer.write(numbered(1));
        writer.write(numbered(2));
        writer.finish(VoiceAgentError::ttsFailed("WebSocket closed"));
        EXPECT_FALSE(writer.write(numbered(3))) << "nothing is taken after the end";
    });
    // With the producer joined first, both buffers and the failure are in the stream before the
    // first read, so the failure has to keep its place behind them.
    producer.join();
    auto first = vesk::test::awaitTask(stream.next());
    auto second = vesk::test::awaitTask(stream.next());
    auto third = vesk::test::awaitTask(stream.next());
    auto fourth = vesk::test::awaitTask(stream.next());
    ASSERT_TRUE(first.value && *first.value);
    EXPECT_EQ((*first.value)->floatSamples(), QList<float>{1.0f});
    ASSERT_TRUE(second.value && *second.value);
    EXPECT_EQ((*second.value)->floatSamples(), QList<float>{2.0f});
    const auto error = third.errorAs<VoiceAgentError>();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorDescription(), "Text-to-speech failed: WebSocket closed");
    ASSERT_TRUE(fourth.value);
    EXPECT_FALSE(*fourth.value) << "after the failure the stream is simply over";
}

TEST(PCMStream, CancellingRunsTheTerminationHookOnceAndStopsTheWriter)
{
    auto [stream, writer] = vesk::voice::makeStream<PCMBuffer>();
    std::atomic_int stops = 0;
    writer.onTermination([&stops] { ++stops; });
    writer.write(numbered(1));
    stream.cancel();
    // The second call finds the stream already ended, so the hook count stays at 1.
    stream.cancel();
    EXPECT_EQ(stops.load(), 1);
    EXPECT_TRUE(writer.isTerminated());
    EXPECT_FALSE(writer.write(numbered(2)));
    auto next = vesk::test::awaitTask(stream.next());
    ASSERT_TRUE(next.value);
    EXPECT_FALSE(*next.value) << "what was queued is dropped";
    int late = 0;
    writer.onTermination([&late] { ++late; });
    EXPECT_EQ(late, 1) << "a hook set after the end runs at once";
}

TEST(PCMStream, DroppingTheStreamStopsTheProducerButAFinishedOneIsLeftAlone)
{
    std::atomic_int stops = 0;
    // The writer is returned while its stream is a local of the lambda, so the writer outlives the
    // stream and can report that it was terminated.
    PCMStreamWriter keptWriter = [&stops] {
        auto [stream, writer] = vesk::voice::makeStream<PCMBuffer>();
        writer.onTermination([&stops] { ++stops; });
        return writer; // the stream goes here
    }();
    EXPECT_EQ(stops.load(), 1);
    EXPECT_TRUE(keptWriter.isTerminated());

    int finishedStops = 0;
    {
        // Stream and writer both go at the closing brace with one buffer unread. finish() came
        // first, so dropping the stream is no longer an early end.
        auto [stream, writer] = vesk::voice::makeStream<PCMBuffer>();
        writer.onTermination([&finishedStops] { ++finishedStops; });
        writer.write(numbered(1));
        writer.finish();
    }
    EXPECT_EQ(finishedStops, 0) << "the writer had finished; nothing to stop";
}

TEST(PCMStream, AReaderWaitingWhenTheLastWriterGoesSeesTheEnd)
{
    auto [stream, writer] = vesk::voice::makeStream<PCMBuffer>();
    auto reading = vesk::test::startTask(readAll(std::move(stream), QThread::currentThread()));
    // The writer is moved into the thread and then into a local, so that no other copy keeps the
    // stream open. The local dies as the lambda returns, which is what ends the stream.
    std::thread producer([w = std::move(writer)]() mutable {
        w.write(numbered(7));
        PCMStreamWriter gone = std::move(w);
        (void)gone; // the last copy goes without finish()
    });
    producer.join();
    auto &done = reading.wait();
    ASSERT_TRUE(done.finished) << "a reader never waits on a producer that is gone";
    ASSERT_TRUE(done.value);
    EXPECT_EQ(done.value->firstSamples, QList<float>{7.0f});
}

TEST(PCMStream, CancellingWhileTheReaderWaitsEndsItsWait)
{
    // The pair is kept whole because cancel() is called on the stream while its next() is pending.
    // The writer stays alive as well, so only the cancel can end the wait.
    auto pair = vesk::voice::makeStream<PCMBuffer>();
    auto waiting = vesk::test::startTask(pair.stream.next());
    EXPECT_FALSE(waiting.finished());
    pair.stream.cancel();
    auto &done = waiting.wait();
    ASSERT_TRUE(done.finished);
    ASSERT_TRUE(done.value);
    EXPECT_FALSE(*done.value);
}

} // namespace voice_stream_test_suite
