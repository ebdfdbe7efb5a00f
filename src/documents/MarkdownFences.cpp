/*
 * Finds fenced blocks in one pass, remembering only the open fence and the closed blocks between
 * lines. scanFencedBlocks() cuts the text at line feeds and passes each line to
 * FenceScanner::addLine(), which asks parseFenceLine() whether it is a fence and then opens or
 * closes a block. Blocks come out in text order without overlap, which the binary search in
 * isInsideFencedBlock() depends on.
 */
#include "documents/MarkdownFences.h"

#include <algorithm>

namespace vesk {

std::optional<FenceLine> parseFenceLine(QStringView line)
{
    if (line.size() < 3)
        return std::nullopt;
    const QChar marker = line.front();
    if (marker != u'`' && marker != u'~')
        return std::nullopt;
    qsizetype run = 0;
    while (run < line.size() && line[run] == marker)
        ++run;
    if (run < 3)
        return std::nullopt;
    const QStringView info = line.mid(run);
    if (marker == u'`' && info.contains(u'`'))
        return std::nullopt; // "```x`" is inline code, not a fence
    const QStringView trimmed = info.trimmed();
    qsizetype wordEnd = 0;
    while (wordEnd < trimmed.size() && !trimmed[wordEnd].isSpace())
        ++wordEnd;
    // For "~~~~ py x" this gives the tilde, a run of 4 and "py"; a bare fence gives an empty
    // language.
    return FenceLine{marker, int(run), trimmed.left(wordEnd).toString()};
}

void FenceScanner::addLine(int position, QStringView line, bool hasBreak)
{
    // Cheap reject first: most lines start with neither marker.
    if (line.isEmpty() || (line.front() != u'`' && line.front() != u'~'))
        return;
    const std::optional<FenceLine> fence = parseFenceLine(line);
    if (!fence)
        return;
    const int end = position + int(line.size());
    if (!m_open) {
        m_open = Open{fence->marker, fence->language, position, end + (hasBreak ? 1 : 0)};
        return;
    }
    if (fence->marker != m_open->marker)
        return; // the other marker inside a block is content
    // With "~~~c" at 0, "x" at 5 and "~~~" at 7, the block is 0 to 10 and its content is 2 units
    // from 5, line feed included.
    FencedBlock block;
    block.fullStart = m_open->location;
    block.fullLength = end - m_open->location;
    block.contentStart = m_open->contentStart;
    block.contentLength = std::max(0, position - m_open->contentStart);
    block.language = m_open->language;
    m_blocks.append(std::move(block));
    m_open.reset();
}

QList<FencedBlock> scanFencedBlocks(QStringView text)
{
    FenceScanner scanner;
    qsizetype start = 0;
    // The bound is inclusive so that a text ending in a line feed still gives its last, empty
    // line.
    while (start <= text.size()) {
        qsizetype end = text.indexOf(u'\n', start);
        const bool hasBreak = end >= 0;
        if (!hasBreak)
            end = text.size();
        scanner.addLine(int(start), text.mid(start, end - start), hasBreak);
        if (!hasBreak)
            break;
        start = end + 1;
    }
    return scanner.takeBlocks();
}

bool isInsideFencedBlock(const QList<FencedBlock> &blocks, int start, int length)
{
    if (length <= 0)
        return false;
    // The last block starting at or before `start`.
    auto it = std::upper_bound(blocks.begin(), blocks.end(), start,
                               [](int position, const FencedBlock &b) { return position < b.fullStart; });
    if (it == blocks.begin())
        return false;
    const FencedBlock &block = *std::prev(it);
    return start < block.fullEnd();
}

} // namespace vesk
