#pragma once

// Markdown to HTML for views that show text from outside (model answers,
// notes): GitHub-flavoured Markdown with inline and display math.
//
// The output is safe to put into a page that runs our scripts: raw HTML in
// the source is shown as text, images are not loaded (their alt text shows
// in their place), and math goes out as escaped TeX inside
// <span class="vk-math">, for the page to typeset. Links keep their target;
// the view decides what a click may do.
//
// Math is found by the inline parser at each "$" it reaches, so code spans
// and code blocks keep their dollars and backslashes, and the TeX is handed
// on exactly as written:
//   "$$" ... "$$"  display math, the shortest span (line breaks allowed);
//   "$" ... "$"    inline math on one line: a "$" not followed by "$", then
//                  characters other than "$", "`" and line feed, where
//                  backslash-dollar does not end the span (a code span
//                  opening on the way wins, and keeps its dollars).
//
// Pure; any thread; never fails (any text renders).

#include <QList>
#include <QString>
#include <QStringList>

namespace vesk::markdown {

struct MathSpan
{
    QString tex;
    bool display = false;
    friend bool operator==(const MathSpan &, const MathSpan &) = default;
};

// The HTML of each top-level block, in order, so a view can replace only
// the blocks that changed.
[[nodiscard]] QStringList renderBlocks(const QString &markdown);

// The whole document's HTML.
[[nodiscard]] QString renderHtml(const QString &markdown);

// The math spans the parser finds, in order.
[[nodiscard]] QList<MathSpan> mathSpans(const QString &markdown);

// renderBlocks() for a text that changes at its end, like a streamed
// answer: each render parses only from the start of the last block whose
// first line the new text repeats, and keeps the HTML of the blocks before
// it. The parser reads line by line, so once that line is read the blocks
// before it are final. Texts with a "]:" (link reference definitions reach
// across blocks), a carriage return or a byte order mark are parsed whole.
class BlockCache
{
public:
    // The same blocks as renderBlocks(markdown).
    const QStringList &render(const QString &markdown);

private:
    QStringList m_blocks;
    QString m_text;              // the last text rendered
    qsizetype m_headLength = 0;  // where the reusable block's line starts
    qsizetype m_guardLength = 0; // up to the end of that line; 0: nothing kept
    qsizetype m_keptBlocks = 0;  // the blocks before it
};

} // namespace vesk::markdown
