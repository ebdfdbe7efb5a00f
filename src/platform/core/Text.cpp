#include "platform/core/Text.h"

#include <QTextBoundaryFinder>

namespace vesk::text {

qsizetype graphemeCount(const QString &text)
{
    if (text.isEmpty())
        return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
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
    while (seen < count) {
        const qsizetype next = finder.toNextBoundary();
        if (next == -1)
            return text.size();
        position = next;
        ++seen;
    }
    return position;
}

QString leftGraphemes(const QString &text, qsizetype count)
{
    return text.left(graphemeOffset(text, count));
}

} // namespace vesk::text
