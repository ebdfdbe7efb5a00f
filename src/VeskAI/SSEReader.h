#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace vesk::ai {

// Frames a server-sent-events body into its "data: " payloads, shared by
// all four clients. Bytes are appended as they arrive, split anywhere; lines
// end at "\n" (a "\r" before it is dropped). Only lines that begin with
// "data: " (with the blank) carry a payload; every other line is skipped.
// A line longer than the cap marks the reader overflowed and stops it, so a
// server that never ends a line cannot grow memory without bound.
class SSEReader final
{
public:
    explicit SSEReader(qsizetype maxLineBytes) : m_maxLine(maxLineBytes) {}

    void append(QByteArrayView bytes);
    // The body has ended: an unterminated last line counts as a line.
    void finish() { m_finished = true; }

    // The next payload (the text after "data: "), or nothing until more
    // bytes come. The view stays valid until the next call of any member.
    [[nodiscard]] std::optional<QByteArrayView> nextPayload();

    [[nodiscard]] bool overflowed() const { return m_overflowed; }
    // Whether any line beginning with "data:" has been seen.
    [[nodiscard]] bool sawDataLine() const { return m_sawData; }
    [[nodiscard]] bool sawAnyByte() const { return m_sawByte; }
    // Whether the payload returned last came from a line the body ended in
    // without a line end (a body cut short often ends so).
    [[nodiscard]] bool lastWasUnterminated() const { return m_lastUnterminated; }
    // After finish(): the body ended inside a line that carried no payload.
    // A stream never ends so unless it was cut short.
    [[nodiscard]] bool endedMidLine() const { return m_endedMidLine; }

private:
    QByteArray m_buffer;
    qsizetype m_pos = 0; // start of the first unread line in m_buffer
    qsizetype m_scan = 0; // where the search for "\n" resumes
    qsizetype m_maxLine;
    bool m_finished = false;
    bool m_overflowed = false;
    bool m_sawData = false;
    bool m_sawByte = false;
    bool m_lastUnterminated = false;
    bool m_endedMidLine = false;
};

} // namespace vesk::ai
