/*
 * Finds the reference around a click, and carries text into and out of a document whose blocks are
 * separated by U+2029. The order of calls matters: detectLineEnding has to see the source first,
 * because documentTextFromSource removes every "\r" and leaves only "\n" to detect. The ending it
 * found is what textFromRawDocumentText needs on the way back.
 */
#include "documents/MarkdownSourceText.h"

namespace vesk {

std::optional<QString> referenceLinkAt(QStringView line, qsizetype index)
{
    if (index < 0 || index >= line.size())
        return std::nullopt;
    qsizetype open = -1;
    // Starting no later than size - 2 keeps line[i + 1] inside the line; a one-character line
    // starts at -1 and finds nothing.
    for (qsizetype i = std::min(index, line.size() - 2); i >= 0; --i) {
        if (line[i] == u'\n' || line[i] == QChar::LineSeparator)
            return std::nullopt;
        if (line[i] == u'[' && line[i + 1] == u'[') {
            open = i;
            break;
        }
    }
    if (open < 0)
        return std::nullopt;
    qsizetype close = -1;
    for (qsizetype i = index; i + 1 < line.size(); ++i) {
        if (line[i] == u'\n' || line[i] == QChar::LineSeparator)
            return std::nullopt;
        if (line[i] == u']' && line[i + 1] == u']') {
            close = i;
            break;
        }
    }
    if (close < 0 || close < open)
        return std::nullopt;
    // For "see [[Page 5]]" with index 8, open is 4 and close is 12, so 10 characters are cut,
    // brackets included.
    QString text = line.mid(open, close + 2 - open).toString();
    text.remove(QStringLiteral("[["));
    text.remove(QStringLiteral("]]"));
    return text;
}

QString detectLineEnding(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\n')
            return QStringLiteral("\n");
        if (text[i] == u'\r')
            return i + 1 < text.size() && text[i + 1] == u'\n' ? QStringLiteral("\r\n") : QStringLiteral("\r");
    }
    return QStringLiteral("\n");
}

QString textFromRawDocumentText(QStringView raw, const QString &lineEnding)
{
    QString out;
    // Each separator already counts as one character, so a two-character ending needs one more per
    // separator.
    out.reserve(raw.size() + (lineEnding.size() > 1 ? raw.count(QChar::ParagraphSeparator) : 0));
    for (const QChar c : raw) {
        if (c == QChar::ParagraphSeparator)
            out += lineEnding;
        else
            out += c;
    }
    return out;
}

QString documentTextFromSource(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r') {
            out += u'\n';
            if (i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

} // namespace vesk
