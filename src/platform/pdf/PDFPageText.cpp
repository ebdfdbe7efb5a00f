/*
 * Builds the text of a page from code points and answers questions about it by position, rectangle
 * and search. The builder appends UTF-16 units and one box per unit in step, so that an index
 * means the same place in the string and in the boxes; build() then hands over the finished text.
 * Lines are kept as start and length, with a newline unit between them that belongs to neither.
 * Indices taken and returned by the queries count units, not characters, and a surrogate pair is
 * reported by its first unit.
 */
#include "platform/pdf/PDFPageText.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vesk::pdf {

PDFPageText::Builder::Builder(int pageIndex)
{
    m_text.m_pageIndex = pageIndex;
}

void PDFPageText::Builder::appendCodePoint(QString &out, char32_t codePoint)
{
    // Lone surrogates, values past the Unicode range and zero become the replacement character, so
    // the string stays valid UTF-16. A code point such as U+1F600 passes and is split into D83D
    // and DE00.
    if (codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF) || codePoint == 0)
        codePoint = 0xFFFD;
    if (codePoint < 0x10000) {
        out.append(QChar(char16_t(codePoint)));
    } else {
        out.append(QChar(QChar::highSurrogate(codePoint)));
        out.append(QChar(QChar::lowSurrogate(codePoint)));
    }
}

void PDFPageText::Builder::reserve(qsizetype units)
{
    m_units.reserve(std::size_t(units));
    m_text.m_unitBounds.reserve(std::size_t(units));
}

void PDFPageText::Builder::openLine()
{
    // The newline gets an empty box to keep units and boxes in step. Lines "ab" and "cd" give
    // starts 0 and 3, with the newline at 2. The previous line must be closed by now, since its
    // length is set in closeLine().
    if (!m_text.m_lines.empty()) {
        m_units.push_back(u'\n');
        m_text.m_unitBounds.emplace_back();
    }
    m_text.m_lines.push_back(Line{int(m_units.size()), 0, {}});
    m_lineOpen = true;
    m_lineBoxEmpty = true;
}

void PDFPageText::Builder::addOther(char32_t codePoint, const UnitBox &box)
{
    if (codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF) || codePoint == 0)
        codePoint = 0xFFFD;
    if (codePoint < 0x10000) {
        m_units.push_back(char16_t(codePoint));
        m_text.m_unitBounds.push_back(box);
    } else {
        m_units.push_back(QChar::highSurrogate(codePoint));
        m_units.push_back(QChar::lowSurrogate(codePoint));
        m_text.m_unitBounds.push_back(box);
        m_text.m_unitBounds.push_back(box); // the low surrogate
    }
}

void PDFPageText::Builder::closeLine()
{
    // The open flag makes a second call harmless, so build() can close the last line whether or
    // not endLine() was called.
    if (m_lineOpen) {
        Line &line = m_text.m_lines.back();
        line.length = int(m_units.size()) - line.start;
        if (!m_lineBoxEmpty)
            line.bounds = QRectF(QPointF(m_lineBox.x0, m_lineBox.y0), QPointF(m_lineBox.x1, m_lineBox.y1));
    }
    m_lineOpen = false;
    m_lineBoxEmpty = true;
}

void PDFPageText::Builder::endLine()
{
    closeLine();
}

PDFPageText PDFPageText::Builder::build() &&
{
    closeLine();
    m_text.m_string = QString(reinterpret_cast<const QChar *>(m_units.data()), qsizetype(m_units.size()));
    return std::move(m_text);
}

QRectF PDFPageText::characterBounds(int index) const
{
    if (index < 0 || index >= length())
        return {};
    return unitRect(index);
}

// Goes through the text in order, so where boxes overlap the earlier character wins. Gives -1 when
// no box holds the point.
int PDFPageText::characterIndexAt(QPointF point) const
{
    for (int i = 0; i < length(); ++i) {
        if (m_string.at(i).isLowSurrogate())
            continue;
        if (unitRect(i).contains(point))
            return i;
    }
    return -1;
}

int PDFPageText::lineOf(int index) const
{
    // Lines are sorted by start; the line holding index is the last one that
    // starts at or before it.
    auto it = std::upper_bound(m_lines.begin(), m_lines.end(), index,
                               [](int i, const Line &l) { return i < l.start; });
    if (it == m_lines.begin())
        return -1;
    return int(std::distance(m_lines.begin(), it)) - 1;
}

namespace {

double spanDistance(double v, double lo, double hi)
{
    if (v < lo)
        return lo - v;
    if (v > hi)
        return v - hi;
    return 0.0;
}

} // namespace

int PDFPageText::nearestCharacterIndex(QPointF point) const
{
    if (m_lines.empty())
        return -1;
    std::size_t best = 0;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        const QRectF &b = m_lines[i].bounds;
        // A line at the point's height but 300 to the side scores 300, while one half a point
        // above scores 500000, so the first is chosen.
        const double dy = spanDistance(point.y(), b.top(), b.bottom());
        const double dx = spanDistance(point.x(), b.left(), b.right());
        // Height decides; x only breaks ties between lines at the same height.
        const double d = dy * 1e6 + dx;
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    const Line &line = m_lines[best];
    int bestIndex = line.start;
    double bestDx = std::numeric_limits<double>::infinity();
    for (int i = line.start; i < line.start + line.length; ++i) {
        if (m_string.at(i).isLowSurrogate())
            continue;
        const QRectF b = unitRect(i);
        const double dx = spanDistance(point.x(), b.left(), b.right());
        if (dx < bestDx) {
            bestDx = dx;
            bestIndex = i;
        }
    }
    return bestIndex;
}

std::vector<int> PDFPageText::charactersInRect(const QRectF &rect) const
{
    std::vector<int> out;
    const QRectF r = rect.normalized();
    for (int i = 0; i < length(); ++i) {
        const QRectF b = unitRect(i);
        if (b.isEmpty() || m_string.at(i).isLowSurrogate())
            continue;
        // The centre decides, so a character cut by the edge is in or out as a whole. One spanning
        // x 10 to 20 is taken by a rectangle starting at 14 but not by one starting at 16.
        if (r.contains(b.center()))
            out.push_back(i);
    }
    return out;
}

std::vector<PDFPageText::Piece> PDFPageText::pieces(int start, int len) const
{
    std::vector<Piece> out;
    const int begin = std::clamp(start, 0, length());
    const int end = std::clamp(len > 0 ? start + len : start, begin, length());
    if (begin >= end)
        return out;
    int li = std::max(lineOf(begin), 0);
    for (; li < int(m_lines.size()); ++li) {
        const Line &line = m_lines[std::size_t(li)];
        if (line.start >= end)
            break;
        const int s = std::max(begin, line.start);
        const int e = std::min(end, line.start + line.length);
        if (s >= e)
            continue;
        Piece piece{li, s, e - s, {}};
        for (int i = s; i < e; ++i) {
            const QRectF b = unitRect(i);
            if (!b.isEmpty())
                piece.bounds = piece.bounds.isEmpty() ? b : piece.bounds.united(b);
        }
        out.push_back(piece);
    }
    return out;
}

std::vector<std::pair<int, int>> PDFPageText::find(const QString &query,
                                                   Qt::CaseSensitivity cs) const
{
    std::vector<std::pair<int, int>> out;
    const QString needle = query.simplified();
    if (needle.isEmpty() || m_string.isEmpty())
        return out;

    // A needle without white space matches only where the text has none:
    // found in the string itself, with nothing folded.
    if (!needle.contains(QLatin1Char(' '))) {
        qsizetype from = 0;
        while (from < m_string.size()) {
            const qsizetype at = m_string.indexOf(needle, from, cs);
            if (at < 0)
                break;
            out.emplace_back(int(at), int(needle.size()));
            // Goes on behind the match, so matches don't overlap: "aa" in "aaaa" is found at 0 and
            // 2, not at 1.
            from = at + needle.size();
        }
        return out;
    }

    // The text with each run of white space folded to one space, and where
    // each of its units came from.
    QString hay;
    std::vector<int> origin;
    hay.reserve(m_string.size());
    origin.reserve(std::size_t(m_string.size()));
    bool lastWasSpace = false;
    for (int i = 0; i < length(); ++i) {
        const QChar c = m_string.at(i);
        if (c.isSpace()) {
            if (lastWasSpace)
                continue;
            hay.append(QLatin1Char(' '));
            lastWasSpace = true;
        } else {
            hay.append(c);
            lastWasSpace = false;
        }
        origin.push_back(i);
    }

    qsizetype from = 0;
    while (from < hay.size()) {
        const qsizetype at = hay.indexOf(needle, from, cs);
        if (at < 0)
            break;
        const qsizetype last = at + needle.size() - 1;
        const int s = origin[std::size_t(at)];
        // Maps the last matched unit back and adds one, so the length covers the white space that
        // was folded. In "foo", space, newline, space, "bar", the query "foo bar" gives start 0
        // and length 9, not 7.
        const int e = origin[std::size_t(last)] + 1;
        out.emplace_back(s, e - s);
        from = at + needle.size();
    }
    return out;
}

} // namespace vesk::pdf
