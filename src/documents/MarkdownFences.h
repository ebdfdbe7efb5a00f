#pragma once

// Fenced code blocks of a Markdown text, found line by line.
//
// A fence line is three or more backticks or tildes at the start of a line;
// what follows is the info string (for backtick fences it may hold no
// backtick), whose first word is the block's language ("```c++" opens a
// block in "c++"). A fence closes the open block when its first character
// is the opening fence's (a backtick closes a backtick fence, a tilde a
// tilde fence, whatever their lengths and whatever follows); a fence of the
// other character inside a block is content. A block still open at the end
// of the text is no block.
//
// Positions are UTF-16 units of the text, one unit per line break (the
// positions of a QTextDocument). Pure; any thread.

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace vesk {

struct FencedBlock
{
    int fullStart = 0;    // first character of the opening fence line
    int fullLength = 0;   // through the last character of the closing fence line
    int contentStart = 0; // start of the line after the opening fence
    int contentLength = 0; // up to the start of the closing fence line; never negative
    QString language;      // empty when the fence names none

    [[nodiscard]] int fullEnd() const { return fullStart + fullLength; }
    [[nodiscard]] int contentEnd() const { return contentStart + contentLength; }
    bool operator==(const FencedBlock &) const = default;
};

struct FenceLine
{
    QChar marker;     // '`' or '~'
    int markerLength = 0;
    QString language; // first word of the info string
};

// The fence a line is, or none. `line` has no line break.
[[nodiscard]] std::optional<FenceLine> parseFenceLine(QStringView line);

// Feeds lines in text order and collects the closed blocks.
class FenceScanner final
{
public:
    // `position` is the line's start; `line` its text without the break.
    // `hasBreak`: a line feed follows the line.
    void addLine(int position, QStringView line, bool hasBreak);
    [[nodiscard]] const QList<FencedBlock> &blocks() const { return m_blocks; }
    [[nodiscard]] QList<FencedBlock> takeBlocks() { return std::move(m_blocks); }

private:
    struct Open
    {
        QChar marker;
        QString language;
        int location = 0;
        int contentStart = 0;
    };
    std::optional<Open> m_open;
    QList<FencedBlock> m_blocks;
};

// The blocks of a text whose lines end in line feeds.
[[nodiscard]] QList<FencedBlock> scanFencedBlocks(QStringView text);

// Whether [start, start + length) overlaps a block by at least one unit;
// fence lines count as inside. `blocks` in text order; binary search.
[[nodiscard]] bool isInsideFencedBlock(const QList<FencedBlock> &blocks, int start, int length);

} // namespace vesk
