#pragma once

// MarkdownHighlighter colours Markdown source in its QTextDocument while the
// user types. It changes no character, only the layout formats of the
// lines it restyles.
//
// Passes: Qt restyles the lines an edit touches (the incremental pass);
// highlightAll() restyles every line, at once below 10,000 UTF-16 units and
// otherwise in one deferred pass on the next event-loop turn, however often
// it is asked in that turn; a line whose formats come out unchanged is not
// laid out again (after the editor replaces its text, Qt has already styled
// every line, so the full pass that follows only checks them). No block state is kept, so an edit restyles its
// own lines only: opening a fence colours the lines below as code once they
// are restyled.
//
// Fenced blocks: every character edit marks the block list dirty; the next
// line the pass styles rescans the whole text first (one cheap line scan),
// so the list always describes the text after the latest edit. Whether a
// match lies in a block is a binary search.
//
// Each line starts from the base format (base font, label colour, letter
// spacing), takes the fenced-code colours where it lies in a block (code
// font, tertiary colour on the fences, token colours of the code theme that
// follows the appearance), then the sixteen rules in order; where two set
// the same attribute the later wins. Characters inside activeDiffRange
// keep the formats the document gives them (the editor's inline diff).
//
// Main thread only.

#include "documents/MarkdownFences.h"

#include <QColor>
#include <QFont>
#include <QSyntaxHighlighter>
#include <QTextLayout>
#include <QTimer>

#include <optional>
#include <utility>

class QTextDocument;

namespace vesk {


class MarkdownHighlighter final : public QSyntaxHighlighter
{
    Q_OBJECT
public:
    struct Style
    {
        QFont baseFont;
        qreal lineHeight = 1.0;    // multiple of the font size
        qreal lineSpacing = 0.0;   // extra points between lines
        qreal letterSpacing = 0.0; // kerning in points
        QColor accentColor;
        bool operator==(const Style &) const = default;
    };

    // Over a document that already holds text, Qt styles it on the next
    // event-loop turn and takes edits into account only from then on.
    MarkdownHighlighter(QTextDocument *document, Style style);

    [[nodiscard]] const Style &style() const { return m_style; }
    // Takes effect at the next pass; the caller then calls highlightAll().
    void setStyle(const Style &style) { m_style = style; }
    void setAccentColor(const QColor &color) { m_style.accentColor = color; }

    // Document positions (start, length) no pass restyles.
    [[nodiscard]] std::optional<std::pair<int, int>> activeDiffRange() const { return m_activeDiffRange; }
    void setActiveDiffRange(std::optional<std::pair<int, int>> range) { m_activeDiffRange = range; }

    // Nothing for an empty text (a pending deferred pass stays and then
    // finds nothing to do).
    void highlightAll();
    [[nodiscard]] bool hasPendingFullPass() const { return m_deferred.isActive(); }

    [[nodiscard]] bool isHighlighting() const { return m_isHighlighting; }
    [[nodiscard]] bool fencedBlocksDirty() const { return m_fencedBlocksDirty; }
    // The blocks as of the last rescan.
    [[nodiscard]] const QList<FencedBlock> &fencedBlocks() const { return m_fencedBlocks; }
    [[nodiscard]] bool isInsideFencedBlock(int start, int length) const
    {
        return vesk::isInsideFencedBlock(m_fencedBlocks, start, length);
    }
    // Lines styled since construction (tests and benchmarks).
    [[nodiscard]] qint64 linesStyled() const { return m_linesStyled; }

    // The code font for a base font: "noteEditorCodeFontFamily" ("Menlo"
    // when unset) at max(base size - 1, 12) points, the system fixed font
    // when that family is not installed.
    [[nodiscard]] static QFont codeFont(const QFont &baseFont);
    // Whether the application's palette is dark now.
    [[nodiscard]] static bool isDarkAppearance();
    // The name of the code theme the last pass used.
    [[nodiscard]] static QString currentCodeThemeName();

protected:
    void highlightBlock(const QString &text) override;

private:
    // The formats of the line being styled, as runs covering it.
    struct Run
    {
        int start;
        int end;
        QTextCharFormat format;
    };

    // What a line's formats were worked out from, beside the pass's inputs:
    // its text and the part of a fenced block over it (relative to the
    // line's start), as of pass generation `generation`.
    struct LineKey
    {
        QString text;
        quint64 generation = 0;
        int fenceFrom = -1, fenceTo = -1, contentFrom = -1, contentTo = -1;
        QString language;
        bool operator==(const LineKey &) const = default;
    };
    class LineCache;
    // The inputs every line shares; a change starts a new generation.
    struct PassInputs
    {
        QFont baseFont;
        qreal letterSpacing = 0;
        QColor accent, label;
        bool dark = false;
        QFont codeFont;
        bool operator==(const PassInputs &) const = default;
    };

    [[nodiscard]] bool touchesDiff(int position, int length) const;
    [[nodiscard]] LineKey lineKey(int position, const QString &text) const;
    void contentsChanged(int position, int removed, int added);
    // The formats of one line as the base class would store them.
    [[nodiscard]] QList<QTextLayout::FormatRange> styleLine(int position, const QString &text);
    void runFullPass();
    void preparePass();
    void splitAt(int position);
    void mergeFormat(int start, int count, const QTextCharFormat &format);
    [[nodiscard]] QTextCharFormat formatAt(int position) const;
    void styleFencedBlocks(int blockPosition, const QString &text);
    void applyRules(int blockPosition, const QString &text);

    Style m_style;
    std::optional<std::pair<int, int>> m_activeDiffRange;
    bool m_isHighlighting = false;
    bool m_fencedBlocksDirty = true;
    QList<FencedBlock> m_fencedBlocks;
    QTimer m_deferred;
    qint64 m_linesStyled = 0;
    // Worked out once per pass: settings and the appearance may change
    // between passes.
    QFont m_codeFont;
    bool m_dark = false;
    QColor m_label, m_secondary, m_tertiary, m_separator, m_accent;
    qreal m_baseBaseline = 0;
    qreal m_codeBaseline = 0;
    QTextCharFormat m_baseFormat;
    PassInputs m_passInputs;
    quint64 m_generation = 0;
    QList<Run> m_runs;
};

} // namespace vesk
