/*
 * Turns the uneven arrivals of a streamed answer into an even flow of characters. ingest() takes
 * the longer text as the target and logs when and how much arrived; the ticker then calls tick(),
 * which picks a rate from that log and the backlog and hands it through revealAt() and advance()
 * to commitPrefix(), where the shown text changes. finish() switches to a flush rate for what is
 * left, and reset() shows a text whole and clears the pacing state. The displayed position may run
 * ahead of the committed one, because commits are rarer than frames on long texts.
 */
#include "chat/StreamRevealController.h"

#include "platform/core/Text.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace vesk {

namespace {

constexpr double kFrameInterval = 1.0 / 60.0;
constexpr double kMinFrameTime = 0.001;
constexpr double kMaxFrameTime = 0.05;
// Counted in clusters per arrival: 500 new ones are still paced, 501 are shown at once through
// reset().
constexpr qint64 kJumpLimit = 501;
constexpr double kArrivalWindow = 3.0;
constexpr double kStallGapMs = 300.0;
constexpr double kPreBufferSeconds = 5.0;
constexpr double kShortestSpan = 0.05;
constexpr double kDefaultWindowRate = 15.0;
constexpr double kMinRenderRate = 15.0;
constexpr double kMaxRenderRate = 300.0;
constexpr double kFlushBase = 62.5;
constexpr double kMinFlushRate = 18.0;
constexpr double kMaxFlushRate = 90.0;

// The clock starts at the first call, so its values are only useful as differences from one
// another.
double systemUptime()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    // Never 0: 0 marks "not yet" in the controller's times.
    return 1.0 + static_cast<double>(clock.nsecsElapsed()) / 1e9;
}

class TimerTicker final : public StreamRevealController::FrameTicker
{
public:
    explicit TimerTicker(QObject *context)
    {
        m_timer = new QTimer(context);
        // 16.67 ms rounds to 17 ms. This does not slow the reveal, because tick() works with the
        // time that really passed.
        m_timer->setInterval(std::lround(kFrameInterval * 1000.0));
        m_timer->setTimerType(Qt::PreciseTimer);
    }
    void start(std::function<void()> frame) override
    {
        // Drops the callback of an earlier start(); otherwise each restart would add one more call
        // per timeout.
        QObject::disconnect(m_timer, &QTimer::timeout, nullptr, nullptr);
        QObject::connect(m_timer, &QTimer::timeout, m_timer, std::move(frame));
        m_timer->start();
    }
    void stop() override
    {
        if (m_timer)
            m_timer->stop();
    }
    [[nodiscard]] bool isRunning() const override { return m_timer && m_timer->isActive(); }

private:
    // The context object owns the timer as its child. The pointer turns null if the timer is
    // deleted first, which stop() and isRunning() check for.
    QPointer<QTimer> m_timer;
};

// The UTF-16 offset k clusters after `from`, looking only at a window of the
// text that grows until the answer cannot depend on where it ends. A
// boundary depends on the characters before it and the one after it, so one
// found before the window's end is a real one.
qsizetype advanceClusters(const QString &text, qsizetype from, qint64 k)
{
    if (k <= 0)
        return from;
    // Starts at four UTF-16 units per cluster plus 32, so k = 3 looks at 44 units or at what is
    // left of the text. `from` must itself be a cluster boundary.
    qsizetype window = static_cast<qsizetype>(std::min<qint64>(k * 4 + 32, text.size() - from));
    for (;;) {
        const bool toEnd = from + window >= text.size();
        const QString piece = text.mid(from, window);
        const qsizetype offset = text::graphemeOffset(piece, k);
        // An offset equal to the window's length may lie inside a cluster that the window cut, so
        // it is accepted only at the end of the text; otherwise the window doubles.
        if (toEnd || offset < piece.size())
            return from + offset;
        window = std::min<qsizetype>(window * 2, text.size() - from);
    }
}

// Clusters in text[from..] and where the last of them starts.
std::pair<qint64, qsizetype> countTail(const QString &text, qsizetype from)
{
    const QString tail = text.mid(from);
    const qint64 n = text::graphemeCount(tail);
    const qsizetype last = n > 0 ? from + text::graphemeOffset(tail, n - 1) : from;
    return {n, last};
}

} // namespace

StreamRevealController::StreamRevealController(QObject *parent)
    : StreamRevealController(&systemUptime, nullptr, parent)
{
}

StreamRevealController::StreamRevealController(Clock clock, std::unique_ptr<FrameTicker> ticker, QObject *parent)
    : QObject(parent), m_clock(std::move(clock)), m_ticker(std::move(ticker))
{
    if (!m_ticker)
        m_ticker = std::make_unique<TimerTicker>(this);
}

StreamRevealController::~StreamRevealController()
{
    m_ticker->stop();
}

double StreamRevealController::commitInterval(qint64 targetCount)
{
    if (targetCount < 2000)
        return 1.0 / 60.0;
    if (targetCount < 6000)
        return 1.0 / 30.0;
    return 1.0 / 15.0;
}

// Counts the whole text from its start, which ingest() avoids for extensions. The displayed
// position is left alone, so callers must bring it in line themselves.
void StreamRevealController::setTarget(const QString &text)
{
    m_targetContent = text;
    const auto [n, last] = countTail(text, 0);
    m_targetCount = n;
    m_lastClusterStart = last;
}

void StreamRevealController::ingest(const QString &text)
{
    // A repeated text is no arrival: it leaves the gap, the stall count and the log untouched.
    if (text == m_targetContent)
        return;
    if (!text.startsWith(m_targetContent)) {
        reset(text);
        return;
    }
    // Appending can only extend the old text's last cluster; everything
    // before it keeps its boundaries.
    qint64 newCount;
    qsizetype newLast;
    if (m_targetContent.isEmpty()) {
        std::tie(newCount, newLast) = countTail(text, 0);
    } else {
        const auto [n, last] = countTail(text, m_lastClusterStart);
        // The old last cluster is counted again within the tail, hence the minus one. From "ab" to
        // "abcd" the tail is "bcd": 2 - 1 + 3 = 4, a delta of 2.
        newCount = m_targetCount - 1 + n;
        newLast = last;
    }
    const qint64 delta = newCount - m_targetCount;
    if (delta >= kJumpLimit) {
        reset(text);
        return;
    }
    // A prefix that took the old last cluster whole takes it as extended.
    if (m_displayedCount > 0 && m_displayedCount >= m_targetCount)
        m_displayedOffset = advanceClusters(text, m_lastClusterStart, 1);
    m_streaming = true;
    m_targetContent = text;
    m_targetCount = newCount;
    m_lastClusterStart = newLast;

    const double now = m_clock();
    // The first arrival has no predecessor and so no gap. Later gaps raise the maximum, and those
    // above 300 ms also count as stalls; both make tick() reveal more cautiously.
    if (m_lastInputTime > 0) {
        const double gap = (now - m_lastInputTime) * 1000.0;
        if (gap > m_maxGapMs)
            m_maxGapMs = gap;
        if (gap > kStallGapMs)
            ++m_stallCount;
    }
    m_arrivalLog.push_back({now, delta});
    // The entry just added is never older than the window, so the log is not empty after this
    // loop.
    while (!m_arrivalLog.empty() && m_arrivalLog.front().time < now - kArrivalWindow)
        m_arrivalLog.pop_front();
    if (m_streamStartTime == 0) {
        m_streamStartTime = now;
        // The count before this first arrival; tick() compares against it to see whether anything
        // of the stream has been revealed.
        m_streamStartCount = m_targetCount - delta;
    }
    m_lastInputTime = now;
    startTimer();
}

void StreamRevealController::finish(const QString &text)
{
    m_streaming = false;
    if (text != m_targetContent) {
        // The shown text may no longer match the new target, so the next commit must rebuild it
        // instead of appending to it.
        if (!text.startsWith(m_targetContent))
            m_committedIsPrefix = false;
        setTarget(text);
        // Offsets in the old text mean nothing in a different one, so the same number of clusters
        // is measured again from the start.
        m_displayedOffset = text::graphemeOffset(m_targetContent, m_displayedCount);
    }
    if (m_displayedCount < m_targetCount) {
        m_charAccum = 0;
        startTimer();
    } else {
        reset(text);
    }
}

// Also ends streaming, so after a replaced text or a jump the next ingest() opens a new stream
// with its own start time and pre-buffer.
void StreamRevealController::reset(const QString &text)
{
    stopTimer();
    setTarget(text);
    m_displayedCount = m_targetCount;
    m_displayedOffset = text.size();
    m_streamStartCount = m_targetCount;
    if (text != m_displayedContent) {
        m_displayedContent = text;
        emit displayedContentChanged();
    }
    m_committedOffset = text.size();
    m_committedIsPrefix = true;
    setPhase(Phase::idle);
    m_streaming = false;
    setAnimating(false);
    m_lastInputTime = 0;
    m_streamStartTime = 0;
    m_maxGapMs = 0;
    m_stallCount = 0;
    m_charAccum = 0;
    m_lastCommitTime = 0;
    m_arrivalLog.clear();
}

void StreamRevealController::startTimer()
{
    if (m_ticker->isRunning())
        return;
    if (m_displayedCount < m_targetCount && !m_isAnimating)
        setAnimating(true);
    // Set before the first frame, so the idle time since the last run is not counted as frame
    // time.
    m_lastFrameTime = m_clock();
    QPointer<StreamRevealController> self(this);
    m_ticker->start([self] {
        if (self)
            self->tick();
    });
}

void StreamRevealController::stopTimer()
{
    m_ticker->stop();
    m_lastFrameTime = 0;
}

void StreamRevealController::tick()
{
    const double now = m_clock();
    // A late frame counts as 50 ms at most: after a 400 ms hang at 300 characters a second, 15 are
    // added instead of 120.
    const double dt = std::clamp(now - m_lastFrameTime, kMinFrameTime, kMaxFrameTime);
    m_lastFrameTime = now;
    const qint64 backlog = m_targetCount - m_displayedCount;

    if (!m_streaming && backlog <= 0) {
        setPhase(Phase::idle);
        setAnimating(false);
        stopTimer();
        return;
    }
    if (m_streaming && backlog <= 0) {
        setPhase(Phase::waiting);
        // The ticker keeps running here, so the next arrival is picked up by a later frame without
        // a restart.
        return;
    }
    qint64 sum = 0;
    for (const Arrival &a : m_arrivalLog)
        sum += a.chars;
    // The span reaches to now, not to the last arrival, so the measured rate sinks during a pause:
    // 60 characters logged make 30 a second after 2 s and 15 after 4 s.
    const double span = m_arrivalLog.empty() ? 0.0 : now - m_arrivalLog.front().time;
    const bool measured = m_arrivalLog.size() >= 2 && span > kShortestSpan;

    if (!m_streaming) {
        setPhase(Phase::flushing);
        double base = kFlushBase;
        if (measured)
            base = std::max(1.25 * static_cast<double>(sum) / span, kMinFlushRate);
        // A quarter of the backlog can raise the rate up to the cap. Unmeasured, 200 characters
        // left give max(62.5, 50) = 62.5 a second; 400 left give 100, cut to 90.
        const double rate = std::clamp(std::max(base, 0.25 * static_cast<double>(backlog)), kMinFlushRate, kMaxFlushRate);
        revealAt(rate, dt, backlog);
        if (m_displayedCount >= m_targetCount) {
            setPhase(Phase::idle);
            setAnimating(false);
            stopTimer();
        }
        return;
    }

    const bool early = m_streamStartTime <= 0 || now - m_streamStartTime < kPreBufferSeconds;
    // Stays at 50 until the longest gap passes about 833 ms; a gap of 1000 ms gives 30 * 2 = 60.
    // The hold ends for good once anything is revealed.
    const qint64 holdback =
        std::max<qint64>(50, static_cast<qint64>(30.0 * std::max(1.0, 2.0 * m_maxGapMs / 1000.0)));
    if (early && m_displayedCount <= m_streamStartCount && backlog < holdback) {
        setPhase(Phase::waiting);
        return;
    }
    const double windowRate = measured ? static_cast<double>(sum) / span : kDefaultWindowRate;
    const double elapsed = m_streamStartTime > 0 ? now - m_streamStartTime : 0.0;
    const qint64 received = m_targetCount - m_streamStartCount;
    const double average = elapsed > 1.0 && received >= 11 ? static_cast<double>(received) / elapsed : windowRate;
    // The time the backlog should last. A longest gap of 1 s with one stall gives 1 * 1.7 s, so a
    // backlog of 85 drains at 50 a second.
    const double lag = std::max(m_maxGapMs / 1000.0, 0.5) * (1.5 + 0.2 * m_stallCount);
    const double drain = static_cast<double>(backlog) / lag;
    // The slowest of the three wins, but never below 15 a second, so a small backlog still runs
    // out.
    const double rate = std::clamp(std::min({average, windowRate, drain}), kMinRenderRate, kMaxRenderRate);
    setPhase(Phase::rendering);
    revealAt(rate, dt, backlog);
}

void StreamRevealController::revealAt(double rate, double dt, qint64 backlog)
{
    // Fractions carry over between frames: at 30 a second and 60 frames a second each frame adds
    // 0.5, so one character appears every second frame.
    m_charAccum += dt * rate;
    const auto n = static_cast<qint64>(std::floor(m_charAccum));
    if (n < 1)
        return;
    const qint64 k = std::min(backlog, n);
    m_charAccum -= static_cast<double>(k);
    advance(k);
}

void StreamRevealController::advance(qint64 k)
{
    const qint64 newCount = std::min(m_targetCount, m_displayedCount + k);
    m_displayedOffset = advanceClusters(m_targetContent, m_displayedOffset, newCount - m_displayedCount);
    m_displayedCount = newCount;
    const double now = m_clock();
    // The position has already moved, so a skipped commit loses nothing: the next one takes in all
    // of it. Reaching the target commits at once, whatever the interval.
    if (newCount < m_targetCount && now - m_lastCommitTime < commitInterval(m_targetCount))
        return;
    m_lastCommitTime = now;
    commitPrefix(m_displayedOffset);
}

void StreamRevealController::commitPrefix(qsizetype offset)
{
    // The shown text is a prefix of the target while the target only grows:
    // a commit then appends what is new instead of copying the whole text.
    if (m_committedIsPrefix && offset == m_committedOffset)
        return;
    if (m_committedIsPrefix && offset > m_committedOffset)
        m_displayedContent.append(QStringView(m_targetContent).mid(m_committedOffset, offset - m_committedOffset));
    else
        m_displayedContent = m_targetContent.left(offset);
    m_committedOffset = offset;
    m_committedIsPrefix = true;
    emit displayedContentChanged();
}

void StreamRevealController::setPhase(Phase phase)
{
    if (phase == m_phase)
        return;
    m_phase = phase;
    emit phaseChanged();
}

void StreamRevealController::setAnimating(bool animating)
{
    if (animating == m_isAnimating)
        return;
    m_isAnimating = animating;
    emit isAnimatingChanged();
}

} // namespace vesk
