#pragma once

// The paced reveal of one streamed answer. The chat engine replaces a turn's
// text with everything received so far, in uneven bursts; this turns the
// bursts into a steady reveal of a prefix, frame by frame.
//
// Phases: idle (nothing running) -> waiting (stream open, nothing revealed
// this frame: caught up, or the start-of-stream pre-buffer holds) <->
// rendering (revealing while text arrives) -> flushing (the stream ended,
// the remainder runs out) -> idle.
//
// Invariants: displayedCount <= targetCount after every operation;
// displayedContent is the first displayedCount characters of the target as
// of the last commit. Counts are user-perceived characters (grapheme
// clusters), kept incrementally: an extension is counted from the start of
// the old text's last cluster, a prefix from the last revealed offset, so a
// frame costs the same at 100,000 characters as at 1,000.
//
// Main thread only. The clock and the frame ticker are injectable (tests
// drive both by hand); frames after stopTimer() or after destruction never
// reach the controller.

#include <QObject>
#include <QString>

#include <deque>
#include <functional>
#include <memory>

namespace vesk {

class StreamRevealController final : public QObject
{
    Q_OBJECT
public:
    enum class Phase { idle, waiting, rendering, flushing };

    // Seconds of a monotonic clock.
    using Clock = std::function<double()>;

    // Calls its frame about 60 times a second between start() and stop().
    class FrameTicker
    {
    public:
        virtual ~FrameTicker() = default;
        virtual void start(std::function<void()> frame) = 0;
        virtual void stop() = 0;
        [[nodiscard]] virtual bool isRunning() const = 0;
    };

    // The system's monotonic clock and a 1/60 s timer.
    explicit StreamRevealController(QObject *parent = nullptr);
    StreamRevealController(Clock clock, std::unique_ptr<FrameTicker> ticker, QObject *parent = nullptr);
    ~StreamRevealController() override;

    // The whole text received so far, while the answer streams.
    void ingest(const QString &text);
    // The stream has ended with this text; the remainder runs out.
    void finish(const QString &text);
    // Shows the text at once and forgets all pacing.
    void reset(const QString &text);
    // Stops the frames; the revealed text freezes where it is.
    void stopTimer();
    // One frame (the ticker calls it).
    void tick();

    [[nodiscard]] const QString &displayedContent() const { return m_displayedContent; }
    [[nodiscard]] bool isAnimating() const { return m_isAnimating; }
    [[nodiscard]] Phase phase() const { return m_phase; }
    [[nodiscard]] const QString &targetContent() const { return m_targetContent; }
    [[nodiscard]] qint64 displayedCount() const { return m_displayedCount; }
    [[nodiscard]] qint64 targetCount() const { return m_targetCount; }
    [[nodiscard]] bool isStreaming() const { return m_streaming; }
    [[nodiscard]] bool isTimerRunning() const { return m_ticker->isRunning(); }
    [[nodiscard]] double maxGapMs() const { return m_maxGapMs; }
    [[nodiscard]] int stallCount() const { return m_stallCount; }

    // Seconds between commits of displayedContent for a target length.
    [[nodiscard]] static double commitInterval(qint64 targetCount);

signals:
    void displayedContentChanged();
    void isAnimatingChanged();
    void phaseChanged();

private:
    void startTimer();
    void advance(qint64 k);
    void revealAt(double rate, double dt, qint64 backlog);
    void setPhase(Phase phase);
    void setAnimating(bool animating);
    void setTarget(const QString &text);
    void commitPrefix(qsizetype offset);

    Clock m_clock;
    std::unique_ptr<FrameTicker> m_ticker;

    QString m_displayedContent;
    bool m_isAnimating = false;
    QString m_targetContent;
    qint64 m_displayedCount = 0;
    qint64 m_targetCount = 0;
    double m_lastFrameTime = 0;
    double m_charAccum = 0;
    double m_lastInputTime = 0;
    double m_streamStartTime = 0;
    qint64 m_streamStartCount = 0;
    struct Arrival
    {
        double time;
        qint64 chars;
    };
    std::deque<Arrival> m_arrivalLog;
    double m_maxGapMs = 0;
    int m_stallCount = 0;
    Phase m_phase = Phase::idle;
    bool m_streaming = false;
    double m_lastCommitTime = 0;

    // Incremental grapheme bookkeeping: where the target's last cluster
    // starts, and the UTF-16 offset of the revealed prefix.
    qsizetype m_lastClusterStart = 0;
    qsizetype m_displayedOffset = 0;
    // displayedContent is target[0, committedOffset) while this holds.
    qsizetype m_committedOffset = 0;
    bool m_committedIsPrefix = true;
};

} // namespace vesk
