/*
 * Drives the controller that lets streamed text appear little by little, on a clock and a frame
 * ticker moved by hand, so that seconds of reveal pass without waiting. Reveal::run() advances the
 * clock and calls the frame function that the controller gave its ticker. The tests feed growing
 * text with ingest(), end the stream with finish(), and compare the text shown, the counts and the
 * phase after a known time. Clock, running flag and frame function live outside the controller and
 * are reached through pointers and captures, so they have to outlive it.
 */
#include "chat/StreamRevealController.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <cmath>

namespace stream_reveal_test {

using vesk::StreamRevealController;
using Phase = StreamRevealController::Phase;

// The controller owns its ticker, so the flag and the frame function are kept outside through
// pointers. A test can then read the flag and call the function, even after the ticker is gone.
class FakeTicker final : public StreamRevealController::FrameTicker
{
public:
    explicit FakeTicker(bool *running, std::function<void()> *frame) : m_running(running), m_frame(frame) {}
    void start(std::function<void()> frame) override
    {
        *m_frame = std::move(frame);
        *m_running = true;
    }
    // Only the flag is cleared and the frame function stays stored. That lets a test deliver a
    // frame after the stop.
    void stop() override { *m_running = false; }
    [[nodiscard]] bool isRunning() const override { return *m_running; }

private:
    bool *m_running;
    std::function<void()> *m_frame;
};

// A controller on a clock and a ticker the test moves by hand.
class Reveal
{
public:
    // The clock captures `this` and the ticker holds addresses of members, so a Reveal has to stay
    // where it was built.
    Reveal()
        : controller([this] { return now; }, std::make_unique<FakeTicker>(&running, &frame))
    {
    }
    // Runs frames of 1/60 s for `seconds` (only while the ticker runs).
    void run(double seconds)
    {
        // Rounding is needed because a product such as 0.1 * 60 may land just under a whole
        // number, and plain truncation would lose a frame.
        const int frames = static_cast<int>(std::lround(seconds * 60.0));
        for (int i = 0; i < frames; ++i) {
            // The clock moves before the frame, so the frame sees the new time. It moves on even
            // while the ticker is stopped.
            now += 1.0 / 60.0;
            // Asked again for each frame, since a frame may itself stop the ticker.
            if (running && frame)
                frame();
        }
    }
    void wait(double seconds) { now += seconds; }

    // The controller is declared last, so it is built after the values that it reads through the
    // clock and the ticker, and is destroyed before them.
    double now = 100.0;
    bool running = false;
    std::function<void()> frame;
    StreamRevealController controller;
};

// A shorter result is always the beginning of a longer one, so ingest(letters(10)) followed by
// ingest(letters(60)) counts as an extension and not as a rewrite.
QString letters(int n)
{
    QString s;
    for (int i = 0; i < n; ++i)
        s.append(QChar(u'a' + i % 26));
    return s;
}

TEST(StreamReveal, FinishedTextShowsAtOnceWithoutTimer)
{
    Reveal r;
    r.controller.reset(QStringLiteral("Hello"));
    EXPECT_EQ(r.controller.displayedContent(), QStringLiteral("Hello"));
    EXPECT_FALSE(r.running);
    EXPECT_FALSE(r.controller.isAnimating());
    EXPECT_EQ(r.controller.phase(), Phase::idle);
}

TEST(StreamReveal, EmptyFirstUpdateChangesNothing)
{
    Reveal r;
    r.controller.ingest(QString());
    EXPECT_FALSE(r.running);
    EXPECT_FALSE(r.controller.isAnimating());
}

TEST(StreamReveal, SmallFirstBurstWaitsForPreBufferThenRevealsAtFloorRate)
{
    Reveal r;
    r.controller.ingest(letters(40));
    EXPECT_TRUE(r.running);
    EXPECT_TRUE(r.controller.isAnimating());
    r.run(4.9);
    EXPECT_EQ(r.controller.displayedCount(), 0);
    EXPECT_EQ(r.controller.phase(), Phase::waiting);
    r.run(0.2); // past 5 s
    // 4.9 + 0.2 + 1.0 = 6.1 s have passed, 1.1 s of them after the 5 s mark. At 15 a second that
    // is 16.5 characters, hence the margin of 2.
    r.run(1.0);
    // 15 characters a second from the 5 s mark.
    EXPECT_NEAR(static_cast<double>(r.controller.displayedCount()), 15.0 * 1.1, 2.0);
    EXPECT_EQ(r.controller.phase(), Phase::rendering);
    EXPECT_EQ(r.controller.displayedContent(), letters(40).left(r.controller.displayedContent().size()));
}

struct JumpCase
{
    int added;
    bool animated;
};
class StreamRevealJump : public ::testing::TestWithParam<JumpCase>
{};

TEST_P(StreamRevealJump, LargeUpdatesShowAtOnce)
{
    Reveal r;
    r.controller.ingest(letters(10));
    // The limit applies to what one update adds, not to the total: 500 more on top of 10 is still
    // animated, while 501 more appears at once.
    r.controller.ingest(letters(10 + GetParam().added));
    if (GetParam().animated) {
        EXPECT_TRUE(r.controller.isStreaming());
        EXPECT_LT(r.controller.displayedCount(), 10 + GetParam().added);
    } else {
        EXPECT_EQ(r.controller.displayedContent(), letters(10 + GetParam().added));
        EXPECT_FALSE(r.running);
        EXPECT_EQ(r.controller.phase(), Phase::idle);
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, StreamRevealJump,
                         ::testing::Values(JumpCase{500, true}, JumpCase{501, false}, JumpCase{2000, false}),
                         [](const auto &info) { return "adds" + std::to_string(info.param.added); });

TEST(StreamReveal, RewriteShowsAtOnceAndNextExtensionWaitsForNewPreBuffer)
{
    Reveal r;
    r.controller.ingest(letters(120));
    // 120 characters are already being revealed within 3 s, while the 40 of the small burst were
    // held for 5 s.
    r.run(3.0);
    ASSERT_GT(r.controller.displayedCount(), 0);
    // This text doesn't begin with the one before it, so there is nothing to continue from.
    r.controller.ingest(QStringLiteral("Something else entirely"));
    EXPECT_EQ(r.controller.displayedContent(), QStringLiteral("Something else entirely"));
    EXPECT_EQ(r.controller.maxGapMs(), 0);
    // Were it measured, this pause would show up as a gap of about 2000 ms.
    r.wait(2.0); // a gap before the rewrite's extension is not measured
    r.controller.ingest(QStringLiteral("Something else entirely, and more"));
    EXPECT_EQ(r.controller.maxGapMs(), 0);
    r.run(1.0);
    // Ten new characters are fewer than the pre-buffer: held back.
    EXPECT_EQ(r.controller.displayedContent(), QStringLiteral("Something else entirely"));
    EXPECT_EQ(r.controller.phase(), Phase::waiting);
}

TEST(StreamReveal, FinishWithNothingPendingResets)
{
    Reveal r;
    r.controller.ingest(letters(60));
    r.run(8.0);
    ASSERT_EQ(r.controller.displayedCount(), 60);
    EXPECT_EQ(r.controller.phase(), Phase::waiting); // caught up, stream open
    // Showing everything received is not the end. The ticker runs on, since more text may come
    // until finish() is called.
    EXPECT_TRUE(r.running);
    r.controller.finish(letters(60));
    EXPECT_EQ(r.controller.phase(), Phase::idle);
    EXPECT_FALSE(r.controller.isAnimating());
    EXPECT_FALSE(r.running);
}

TEST(StreamReveal, FinalTextShorterThanRevealedShowsAtOnce)
{
    Reveal r;
    r.controller.ingest(letters(100));
    r.run(6.0);
    ASSERT_GT(r.controller.displayedCount(), 20);
    // The final text has 5 characters, fewer than are already shown, so the display has to go back
    // instead of running on.
    r.controller.finish(QStringLiteral("short"));
    EXPECT_EQ(r.controller.displayedContent(), QStringLiteral("short"));
    EXPECT_FALSE(r.controller.isAnimating());
}

TEST(StreamReveal, PendingRemainderRunsOutBetween18And90PerSecond)
{
    Reveal r;
    r.controller.ingest(letters(400));
    r.run(0.5);
    r.controller.finish(letters(400));
    EXPECT_TRUE(r.running);
    qint64 previous = r.controller.displayedCount();
    int seconds = 0;
    // The limit keeps a stalled reveal from looping forever. At 17 a second or more, 400
    // characters need at most 24 seconds.
    while (r.controller.isAnimating() && seconds < 60) {
        r.run(1.0);
        ++seconds;
        const qint64 step = r.controller.displayedCount() - previous;
        // The second in which the text runs out is left out, since it may hold only a few
        // characters. The bounds are one wider than 18 and 90 because only whole characters are
        // counted.
        if (r.controller.isAnimating()) {
            EXPECT_LE(step, 91) << "second " << seconds;
            EXPECT_GE(step, 17) << "second " << seconds;
        }
        EXPECT_TRUE(r.controller.phase() == Phase::flushing || r.controller.phase() == Phase::idle);
        previous = r.controller.displayedCount();
    }
    EXPECT_EQ(r.controller.displayedContent(), letters(400));
    EXPECT_EQ(r.controller.phase(), Phase::idle);
    EXPECT_FALSE(r.running);
}

TEST(StreamReveal, StoppedTimerFreezesUntilNextUpdate)
{
    Reveal r;
    r.controller.ingest(letters(300));
    r.run(1.0);
    r.controller.stopTimer();
    const QString frozen = r.controller.displayedContent();
    // The clock runs on for 2 s but no frame is delivered, so the text must stay as it was.
    r.run(2.0);
    EXPECT_EQ(r.controller.displayedContent(), frozen);
    EXPECT_FALSE(r.running);
    // The update alone has to start the ticker again.
    r.controller.ingest(letters(310));
    EXPECT_TRUE(r.running);
    r.run(1.0);
    EXPECT_GT(r.controller.displayedContent().size(), frozen.size());
}

TEST(StreamReveal, LongTargetCommitsAtMostEveryThirtiethOfASecond)
{
    Reveal r;
    // 3,000 characters arrive in steps of 100 over 3 s, so the reveal runs.
    QString text;
    for (int i = 0; i < 30; ++i) {
        text += letters(100);
        r.controller.ingest(text);
        r.run(0.1);
    }
    // Attached only after the warm-up, so that just the second measured below is counted.
    QSignalSpy commits(&r.controller, &StreamRevealController::displayedContentChanged);
    QList<double> times;
    QList<qint64> counts;
    QObject::connect(&r.controller, &StreamRevealController::displayedContentChanged, [&] { times.append(r.now); });
    qint64 before = r.controller.displayedCount();
    int frames = 0;
    for (int i = 0; i < 60; ++i) {
        // One frame at a time, so that each change of the count can be seen.
        r.run(1.0 / 60.0);
        if (r.controller.displayedCount() != before)
            ++frames;
        before = r.controller.displayedCount();
    }
    EXPECT_GT(frames, 50); // the count moves (almost) every frame
    // The tiny allowance takes up the rounding error from adding 1/60 many times.
    for (int i = 1; i < times.size(); ++i)
        EXPECT_GE(times[i] - times[i - 1], 1.0 / 30.0 - 1e-9);
    // With frames of 1/60 s and at least 1/30 s between commits, one second allows about 30. The
    // lower bound catches commits that come too rarely.
    EXPECT_GE(commits.count(), 20);
}

TEST(StreamReveal, EmojiSequenceIsOneStepEvenWhenSplitAcrossUpdates)
{
    Reveal r;
    // Three emoji held together by two zero-width joiners: five code points and eight UTF-16
    // units, but one character to the reader.
    const QString family = QStringLiteral("\U0001F469\u200D\U0001F469\u200D\U0001F467");
    // The sequence arrives in two bursts: the count must not change by the
    // second half's code points.
    r.controller.ingest(letters(60) + QStringLiteral("\U0001F469"));
    EXPECT_EQ(r.controller.targetCount(), 61);
    r.controller.ingest(letters(60) + family);
    // The lone emoji of the first update grows into the family, so the count stays 60 + 1.
    EXPECT_EQ(r.controller.targetCount(), 61);
    r.controller.ingest(letters(60) + family + QStringLiteral("bc"));
    EXPECT_EQ(r.controller.targetCount(), 63);
    r.controller.finish(letters(60) + family + QStringLiteral("bc"));
    while (r.controller.isAnimating()) {
        r.run(1.0 / 60.0);
        const QString shown = r.controller.displayedContent();
        // The letters take one unit each, so index 60 is where the family starts. Anything shown
        // beyond it must contain the whole sequence.
        if (shown.size() > 60) {
            // Never a part of the family.
            EXPECT_TRUE(shown.mid(60).startsWith(family)) << shown.mid(60).size();
        }
    }
    EXPECT_EQ(r.controller.displayedContent(), letters(60) + family + QStringLiteral("bc"));
}

TEST(StreamReveal, ReleasedControllerIgnoresLateFrames)
{
    // These stand outside the inner block, so they are still valid when the controller is gone.
    bool running = false;
    std::function<void()> frame;
    double now = 100;
    {
        StreamRevealController c([&] { return now; }, std::make_unique<FakeTicker>(&running, &frame));
        c.ingest(letters(100));
        ASSERT_TRUE(running);
    }
    ASSERT_TRUE(frame);
    frame(); // must not touch the released controller
    // Releasing the controller stopped the ticker, and the late frame did not start it again.
    EXPECT_FALSE(running);
}

} // namespace stream_reveal_test
