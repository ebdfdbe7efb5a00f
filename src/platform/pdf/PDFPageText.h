#pragma once

// The text layer of one page, read once and then immutable, so selections
// and find results can share it across threads without touching MuPDF.
//
// The page string holds the characters in MuPDF's reading order, one line
// after another, with "\n" between lines (never after the last one). Every
// index is a UTF-16 index into that string, as callers count with QString;
// the "\n" between lines is synthetic and has no bounds. Bounds are in page
// space (see PDFTypes.h).

#include <QPointF>
#include <QRectF>
#include <QString>

#include <algorithm>
#include <vector>

namespace vesk::pdf {

class PDFPageText final
{
public:
    struct Line
    {
        int start = 0;  // first UTF-16 index of the line in string()
        int length = 0; // UTF-16 units, without the trailing "\n"
        QRectF bounds;
    };

    // One piece of a text range that lies on one line.
    struct Piece
    {
        int lineIndex = 0;
        int start = 0;
        int length = 0;
        QRectF bounds;
    };

    // Collects characters line by line; used by the page reader.
    class Builder;

    PDFPageText() = default;

    [[nodiscard]] int pageIndex() const { return m_pageIndex; }
    [[nodiscard]] const QString &string() const { return m_string; }
    [[nodiscard]] int length() const { return int(m_string.size()); }
    [[nodiscard]] const std::vector<Line> &lines() const { return m_lines; }

    // Bounds of the character at a UTF-16 index; empty for the "\n" between
    // lines and for indices out of range.
    [[nodiscard]] QRectF characterBounds(int index) const;

    // The index of the character whose bounds contain the point, or -1.
    [[nodiscard]] int characterIndexAt(QPointF point) const;

    // The character nearest to the point in reading order: on the line
    // nearest in height, the character nearest in x. -1 on a page without
    // text. Points beyond a line's end give its last character.
    [[nodiscard]] int nearestCharacterIndex(QPointF point) const;

    // Indices of the characters whose centre lies inside the rectangle, in
    // reading order.
    [[nodiscard]] std::vector<int> charactersInRect(const QRectF &rect) const;

    // Splits a range of the string into its pieces on each line, in order,
    // each with the union of its characters' bounds. The range is clamped to
    // the string.
    [[nodiscard]] std::vector<Piece> pieces(int start, int length) const;

    // All matches of `query` as (start, length) ranges of string(), in page
    // order. Runs of white space (the line breaks included) in the text and
    // in the query match each other, so a phrase broken over two lines is
    // found. An empty query finds nothing.
    [[nodiscard]] std::vector<std::pair<int, int>> find(const QString &query,
                                                        Qt::CaseSensitivity cs) const;

private:
    // MuPDF's bounds are floats: kept as such, a page's boxes take half the
    // memory (a find over a long book keeps every page's text).
    struct UnitBox
    {
        float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    };
    [[nodiscard]] int lineOf(int index) const;
    [[nodiscard]] QRectF unitRect(int index) const
    {
        const UnitBox &b = m_unitBounds[std::size_t(index)];
        return QRectF(QPointF(b.x0, b.y0), QPointF(b.x1, b.y1));
    }

    int m_pageIndex = 0;
    QString m_string;
    std::vector<UnitBox> m_unitBounds; // one per UTF-16 unit of m_string
    std::vector<Line> m_lines;
};

class PDFPageText::Builder final
{
public:
    explicit Builder(int pageIndex);
    // Appends a character as UTF-16; unpaired surrogates and other invalid
    // code points become U+FFFD so the string stays valid.
    static void appendCodePoint(QString &out, char32_t codePoint);
    // Room for about this many UTF-16 units, so a page is read without
    // regrowing its string and boxes.
    void reserve(qsizetype units);
    // Bounds in page space, normalised; all zero for a character without
    // bounds. Floats, as MuPDF gives them: every character of a page comes
    // through here, so the common case is inline.
    void addCharacter(char32_t codePoint, float x0, float y0, float x1, float y1)
    {
        if (!m_lineOpen)
            openLine();
        const UnitBox box{x0, y0, x1, y1};
        if (codePoint != 0 && codePoint < 0xD800) {
            m_units.push_back(char16_t(codePoint));
            m_text.m_unitBounds.push_back(box);
        } else {
            addOther(codePoint, box);
        }
        if (!(x1 > x0 && y1 > y0))
            return;
        if (m_lineBoxEmpty) {
            m_lineBox = box;
            m_lineBoxEmpty = false;
        } else {
            m_lineBox.x0 = std::min(m_lineBox.x0, x0);
            m_lineBox.y0 = std::min(m_lineBox.y0, y0);
            m_lineBox.x1 = std::max(m_lineBox.x1, x1);
            m_lineBox.y1 = std::max(m_lineBox.y1, y1);
        }
    }
    void endLine();
    [[nodiscard]] PDFPageText build() &&;

private:
    void openLine();
    void closeLine();
    void addOther(char32_t codePoint, const UnitBox &box);

    PDFPageText m_text;
    std::vector<char16_t> m_units; // the string, until build()
    bool m_lineOpen = false;
    // The open line's bounds so far; none while lineBoxEmpty.
    UnitBox m_lineBox;
    bool m_lineBoxEmpty = true;
};

} // namespace vesk::pdf
