/*
 * Collects body bytes in one buffer and cuts them into lines on demand. The caller appends a
 * chunk, then calls nextPayload() until it gives nothing, and does so once more after finish() to
 * get an unterminated last line.
 */
#include "VeskAI/SSEReader.h"

namespace vesk::ai {

void SSEReader::append(QByteArrayView bytes)
{
    if (bytes.isEmpty() || m_overflowed)
        return;
    m_sawByte = true;
    // Drop consumed lines before growing, so the buffer holds at most one
    // partial line plus the new bytes.
    if (m_pos > 0) {
        m_buffer.remove(0, m_pos);
        // Both offsets move with the removed bytes: 10 and 14 become 0 and 4.
        m_scan -= m_pos;
        m_pos = 0;
    }
    m_buffer.append(bytes.data(), bytes.size());
}

std::optional<QByteArrayView> SSEReader::nextPayload()
{
    static constexpr QByteArrayView prefix("data: ");
    while (!m_overflowed) {
        qsizetype end = m_buffer.indexOf('\n', m_scan);
        qsizetype next;
        if (end < 0) {
            // Catches a line still growing; the check further down catches one that arrived
            // complete. A line exactly at the cap passes, and a "\r" counts towards it.
            if (m_buffer.size() - m_pos > m_maxLine) {
                m_overflowed = true;
                m_buffer.clear();
                m_pos = m_scan = 0;
                return std::nullopt;
            }
            if (!m_finished || m_pos >= m_buffer.size()) {
                // These bytes hold no line end, so the next search skips them.
                m_scan = m_buffer.size();
                return std::nullopt;
            }
            end = m_buffer.size();
            next = end;
            m_lastUnterminated = true;
        } else {
            next = end + 1;
            m_lastUnterminated = false;
        }
        if (end - m_pos > m_maxLine) {
            m_overflowed = true;
            return std::nullopt;
        }
        QByteArrayView line(m_buffer.constData() + m_pos, end - m_pos);
        m_pos = m_scan = next;
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.startsWith("data:"))
            m_sawData = true;
        if (line.startsWith(prefix))
            return line.sliced(prefix.size());
        if (m_lastUnterminated && !line.isEmpty())
            m_endedMidLine = true;
    }
    return std::nullopt;
}

} // namespace vesk::ai
