#include "chat/CitationLinks.h"

#include "chat/ChatViewModel.h"

#include "documents/MediaSeekRequests.h"
#include "documents/WebPageNotifications.h"
#include "viewer/DocumentViewModel.h"
#include "viewer/ViewerViewModel.h"

#include <QByteArray>
#include <QStringList>

#include <cstdlib>
#include <limits>
#include <locale.h> // newlocale, strtod_l: numbers read in the C locale whatever the user's is

namespace vesk {

namespace {

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return c - 'A' + 10;
}

// Percent-decodes UTF-8 text; none when a "%" is not followed by two
// hexadecimal digits.
std::optional<QString> percentDecoded(const QString &text)
{
    const QByteArray in = text.toUtf8();
    QByteArray out;
    out.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        const char c = in[i];
        if (c != '%') {
            out.append(c);
            continue;
        }
        if (i + 2 >= in.size() || !isHexDigit(in[i + 1]) || !isHexDigit(in[i + 2]))
            return std::nullopt;
        out.append(char(hexValue(in[i + 1]) * 16 + hexValue(in[i + 2])));
        i += 2;
    }
    return QString::fromUtf8(out);
}

// "+" or "-", then one or more decimal digits, within a signed 64-bit
// integer; nothing else.
std::optional<qint64> readInteger(const QString &text)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    if (i == text.size())
        return std::nullopt;
    // Accumulated as a negative number, whose range reaches the minimum.
    qint64 value = 0;
    constexpr qint64 minimum = std::numeric_limits<qint64>::min();
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        const int digit = c.unicode() - '0';
        if (value < (minimum + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (negative)
        return value;
    if (value == minimum)
        return std::nullopt;
    return -value;
}

// The whole value read by strtod in the C locale (decimal, exponent and
// hexadecimal notation, infinity and not-a-number); an empty value or a
// leading white-space or NUL character does not read.
std::optional<double> readDouble(const QString &text)
{
    if (text.isEmpty() || text[0].isSpace() || text[0] == QChar(0))
        return std::nullopt;
    const QByteArray bytes = text.toUtf8();
    static const locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", locale_t(0));
    char *end = nullptr;
    const double value = strtod_l(bytes.constData(), &end, cLocale);
    if (end != bytes.constData() + bytes.size())
        return std::nullopt;
    return value;
}

struct QueryItem
{
    QString name;
    std::optional<QString> rawValue; // none: the item has no "="
};

// The query's items, names decoded, values as written.
QList<QueryItem> splitQueryItems(const QString &query)
{
    QList<QueryItem> items;
    for (const QString &part : query.split(QLatin1Char('&'))) {
        const qsizetype equals = part.indexOf(QLatin1Char('='));
        QueryItem item;
        item.name = equals < 0 ? part : part.left(equals);
        if (equals >= 0)
            item.rawValue = part.mid(equals + 1);
        items.append(item);
    }
    return items;
}

// Whether every name and value of the query can be decoded once.
bool isReadableQuery(const QList<QueryItem> &items)
{
    for (const QueryItem &item : items) {
        if (!percentDecoded(item.name) || (item.rawValue && !percentDecoded(*item.rawValue)))
            return false;
    }
    return true;
}

// A "heading" or "text" value: "+" read as a space, decoded once, then
// once more where that works.
std::optional<QString> passageValue(const std::optional<QString> &rawValue)
{
    if (!rawValue)
        return std::nullopt;
    QString spaced = *rawValue;
    spaced.replace(QLatin1Char('+'), QLatin1Char(' '));
    const QString once = percentDecoded(spaced).value_or(spaced);
    return percentDecoded(once).value_or(once);
}

CitationAnchor anchorFromQuery(const std::optional<QString> &query)
{
    CitationAnchor anchor;
    if (!query)
        return anchor;
    const QList<QueryItem> items = splitQueryItems(*query);
    if (!isReadableQuery(items))
        return anchor;
    for (const QueryItem &item : items) {
        const QString name = *percentDecoded(item.name);
        const std::optional<QString> value =
            item.rawValue ? percentDecoded(*item.rawValue) : std::optional<QString>();
        if (name == QLatin1String("page")) {
            const std::optional<qint64> number = value ? readInteger(*value) : std::nullopt;
            // The smallest integer has no page before it: rejected.
            if (number && *number != std::numeric_limits<qint64>::min())
                anchor.page = *number - 1;
        } else if (name == QLatin1String("heading")) {
            anchor.heading = passageValue(item.rawValue);
        } else if (name == QLatin1String("time")) {
            if (const std::optional<double> seconds = value ? readDouble(*value) : std::nullopt)
                anchor.time = *seconds;
        } else if (name == QLatin1String("text")) {
            anchor.text = passageValue(item.rawValue);
        }
    }
    return anchor;
}

} // namespace

std::optional<std::pair<QString, CitationAnchor>> parseCitationURL(const QString &link)
{
    const qsizetype colon = link.indexOf(QLatin1Char(':'));
    if (colon <= 0 || link.left(colon) != QLatin1String("vesk"))
        return std::nullopt;
    QString rest = link.mid(colon + 1);
    const qsizetype hash = rest.indexOf(QLatin1Char('#'));
    if (hash >= 0)
        rest.truncate(hash);
    std::optional<QString> query;
    if (const qsizetype question = rest.indexOf(QLatin1Char('?')); question >= 0) {
        query = rest.mid(question + 1);
        rest.truncate(question);
    }
    std::optional<QString> fragment;
    if (hash >= 0)
        fragment = link.mid(colon + 1 + hash + 1);
    if (!rest.startsWith(QLatin1String("//")))
        return std::nullopt;
    rest = rest.mid(2);
    const qsizetype slash = rest.indexOf(QLatin1Char('/'));
    const QString host = slash < 0 ? rest : rest.left(slash);
    const QString path = slash < 0 ? QString() : rest.mid(slash);
    QStringList components = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    std::optional<QString> first;
    if (!components.isEmpty())
        first = percentDecoded(components.first());

    if (host == QLatin1String("page")) {
        const std::optional<qint64> number = first ? readInteger(*first) : std::nullopt;
        if (!number || *number == std::numeric_limits<qint64>::min())
            return std::nullopt;
        CitationAnchor anchor;
        anchor.page = *number - 1;
        return std::pair{QString(), anchor};
    }
    if (host != QLatin1String("cite") || !first || first->isEmpty())
        return std::nullopt;
    CitationAnchor anchor = anchorFromQuery(query);
    // "…#Methods" names the heading as "?heading=Methods" does; the query's
    // own heading wins.
    if (!anchor.heading && fragment && !fragment->isEmpty())
        anchor.heading = passageValue(fragment);
    return std::pair{*first, anchor};
}

std::optional<QString> navigateToAnchor(DocumentViewModel &document, const CitationAnchor &anchor)
{
    std::optional<QString> notice;
    switch (document.contentType()) {
    case ContentType::pdf: {
        ViewerViewModel *viewer = document.viewer();
        if (!viewer)
            return notice;
        const int pages = document.pageCount();
        if (anchor.page && *anchor.page >= 0) {
            // A page past the end (also past int's range, which must never
            // wrap into a page) shows the last one and says so.
            if (pages > 0 && *anchor.page >= pages) {
                viewer->goToPage(pages - 1);
                notice = QStringLiteral("Page ") + QString::number(*anchor.page + 1) + QStringLiteral(" does not exist: ")
                         + QChar(0x201C) + document.title() + QChar(0x201D) + QStringLiteral(" has ")
                         + QString::number(pages) + (pages == 1 ? QStringLiteral(" page.") : QStringLiteral(" pages."));
            } else if (*anchor.page <= std::numeric_limits<int>::max()) {
                viewer->goToPage(int(*anchor.page));
            }
        }
        if (anchor.text) {
            QCoro::Task<void> find = viewer->search(*anchor.text);
            Q_UNUSED(find); // runs on by itself; the viewer drops overtaken finds
        }
        return notice;
    }
    case ContentType::html:
    case ContentType::markdown:
        if (!anchor.heading && !anchor.text)
            return notice;
        if (anchor.heading)
            WebPageNotifications::shared().postScrollToHeading(*anchor.heading);
        else if (anchor.text)
            WebPageNotifications::shared().postFindText(*anchor.text);
        // Kept for this document's viewer, which may still be loading (a
        // loaded one has just acted on the notice and drops it).
        WebPageNotifications::shared().postPassage(&document, {anchor.heading, anchor.heading ? std::nullopt : anchor.text});
        return notice;
    case ContentType::audio:
    case ContentType::link:
        if (anchor.time && document.mediaDocument())
            MediaSeekRequests::shared().postSeek(document.mediaDocument().get(), *anchor.time);
        return notice;
    }
    return notice;
}

bool followCitationLink(DocumentViewModel *document, const QString &link)
{
    const std::optional<std::pair<QString, CitationAnchor>> parsed = parseCitationURL(link);
    if (!parsed || !document)
        return false;
    return followCitationLinkIn(document->chat(), link);
}

bool followCitationLinkIn(ChatViewModel *chat, const QString &link)
{
    const std::optional<std::pair<QString, CitationAnchor>> parsed = parseCitationURL(link);
    if (!parsed || !chat)
        return false;
    chat->openCitation(parsed->first, parsed->second);
    return true;
}

} // namespace vesk
