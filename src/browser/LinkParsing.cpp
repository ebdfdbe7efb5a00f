/*
 * Cuts pasted text into pieces and turns each into a web address or drops it. parseLinks finds the
 * pieces and passes them to normalizeLink together with one shared set of addresses already seen,
 * which makes each address appear once; parsedLinks then limits the result.
 */
#include "browser/LinkParsing.h"

namespace vesk {

namespace {

bool isTrimmed(QChar c)
{
    switch (c.unicode()) {
    case '<': case '>': case '[': case ']': case '(': case ')': case '{': case '}': case '"': case '\'':
        return true;
    default:
        return false;
    }
}

} // namespace

std::optional<QUrl> normalizeLink(const QString &token, QSet<QString> &seen)
{
    QString text = token;
    if (!text.contains(QLatin1String("://")) && text.contains(QLatin1Char('.')))
        text.prepend(QLatin1String("https://"));
    const QUrl url(text);
    if (!url.isValid() || url.scheme().isEmpty() || !url.scheme().toLower().startsWith(QLatin1String("http")))
        return std::nullopt;
    // "httpx" and the like parse but name no web address.
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return std::nullopt;
    if (url.host().isEmpty())
        return std::nullopt;
    // Duplicates are found by the encoded text of the parsed address, not by the token as typed.
    // Only accepted addresses enter the set.
    const QString absolute = url.toString(QUrl::FullyEncoded);
    if (seen.contains(absolute))
        return std::nullopt;
    seen.insert(absolute);
    return url;
}

QList<QUrl> parseLinks(const QString &text)
{
    QList<QUrl> out;
    QSet<QString> seen;
    // Start of the current piece, or -1 between pieces, which makes a flush after repeated
    // separators do nothing.
    qsizetype start = -1;
    const auto flush = [&](qsizetype end) {
        if (start < 0)
            return;
        qsizetype from = start, to = end;
        while (from < to && isTrimmed(text.at(from)))
            ++from;
        while (to > from && isTrimmed(text.at(to - 1)))
            --to;
        if (to > from)
            if (auto url = normalizeLink(text.mid(from, to - from), seen))
                out.append(*url);
        start = -1;
    };
    // One pass without building the pieces: a megabyte of pasted text
    // stays linear.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isSpace() || c == QLatin1Char(',')) {
            flush(i);
        } else if (start < 0) {
            start = i;
        }
    }
    // The last piece has no separator after it.
    flush(text.size());
    return out;
}

QList<QUrl> parsedLinks(const QString &text)
{
    // Cut after duplicates are gone, so repeats don't use up places.
    QList<QUrl> links = parseLinks(text);
    if (links.size() > kMaxSheetLinks)
        links.resize(kMaxSheetLinks);
    return links;
}

QString linkCounterText(qsizetype count) { return QString::number(count) + QStringLiteral("/50"); }

} // namespace vesk
