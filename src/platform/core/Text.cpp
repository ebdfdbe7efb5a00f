/*
 * Measures, cuts, escapes, splits and parses QString text without keeping state between calls.
 * Lengths in graphemes are turned into UTF-16 offsets by graphemeOffset(), which leftGraphemes()
 * uses to cut without splitting a cluster. Escaping works on whole code points, while line
 * splitting looks at single UTF-16 units.
 */
#include "platform/core/Text.h"

#include <limits>

#include <QTextBoundaryFinder>

namespace vesk::text {

qsizetype graphemeCount(const QString &text)
{
    if (text.isEmpty())
        return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    // The finder starts at offset 0, which is not counted. Each step then ends one cluster: "ab"
    // gives 1, 2 and -1, so the count is 2.
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

qsizetype graphemeOffset(const QString &text, qsizetype count)
{
    if (count <= 0 || text.isEmpty())
        return 0;
    // A cluster is at least one UTF-16 unit, so the answer never lies
    // beyond count units; a text no longer than that is taken whole.
    if (text.size() <= count)
        return text.size();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype seen = 0;
    qsizetype position = 0;
    // For the letter e, a combining accent and x with a count of 1, the first boundary is 2, so
    // the accent stays with its letter.
    while (seen < count) {
        const qsizetype next = finder.toNextBoundary();
        if (next == -1)
            return text.size();
        position = next;
        ++seen;
    }
    return position;
}

namespace {

bool isEscapedCategory(QChar::Category category)
{
    switch (category) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

} // namespace

QString escapeControlCharacters(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar unit = text.at(i);
        char32_t code = unit.unicode();
        qsizetype width = 1;
        // A valid pair is joined into one code point, so the category tested is the character's
        // own and not that of a surrogate.
        if (unit.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            code = QChar::surrogateToUcs4(unit, text.at(i + 1));
            width = 2;
        }
        // An unpaired surrogate reports Other_Surrogate.
        if (!isEscapedCategory(QChar::category(code))) {
            out.append(text.mid(i, width));
        } else if (code == U'\t') {
            out.append(QLatin1String("\\t"));
        } else if (code == U'\n') {
            out.append(QLatin1String("\\n"));
        } else if (code == U'\r') {
            out.append(QLatin1String("\\r"));
        } else if (code == 0) {
            out.append(QLatin1String("\\0"));
        } else {
            // The hex number is padded to at least four digits, so code 7 is written as 0007; code
            // points above FFFF take five or six.
            out.append(QStringLiteral("<U+%1>").arg(uint(code), 4, 16, QLatin1Char('0')).toUpper());
        }
        // The loop's own ++i covers one unit; a pair needs one more.
        i += width - 1;
    }
    return out;
}

bool isNewlineCharacter(QChar c)
{
    switch (c.unicode()) {
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x85:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

QStringList splitLines(const QString &text)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Each separator ends a line by itself, so CR followed by LF yields an empty line between
        // the two.
        if (isNewlineCharacter(text.at(i))) {
            lines.append(text.mid(start, i - start));
            start = i + 1;
        }
    }
    // The rest is added even when empty: empty text gives one empty line, and a trailing newline
    // gives a last empty line.
    lines.append(text.mid(start));
    return lines;
}

QString leftGraphemes(const QString &text, qsizetype count)
{
    return text.left(graphemeOffset(text, count));
}

std::optional<std::int64_t> parseDecimalInteger(const QString &text)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    // Empty text and a lone sign hold no digits and give no value.
    if (i == text.size())
        return std::nullopt;
    // Accumulate as a negative number so the minimum value fits.
    std::int64_t acc = 0;
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c - u'0';
        // The division rounds toward zero, which makes this the exact limit for acc * 10 - digit.
        // At acc = -922337203685477580 a digit of 8 gives the minimum, while 9 is refused before
        // it can overflow.
        if (acc < (kMin + digit) / 10)
            return std::nullopt;
        acc = acc * 10 - digit;
    }
    if (!negative) {
        // The minimum has no positive counterpart, so 9223372036854775808 without a minus sign is
        // refused before the negation.
        if (acc == kMin)
            return std::nullopt;
        return -acc;
    }
    return acc;
}

} // namespace vesk::text
