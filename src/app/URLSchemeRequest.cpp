/*
 * Turns the text of a link into one action value, and words the notices shown after an import.
 * decideURLSchemeAction cuts the text with splitLink, then reads the query through firstQueryValue
 * and parseCanonicalUuid. The action's kind starts as notOurs, becomes bringForward once the
 * scheme matches, and changes again only when the later checks pass, so an early return leaves the
 * mildest answer reached so far. Importing and asking the user are left to the caller.
 */
#include "app/URLSchemeRequest.h"
#include "app/LibraryServices.h"

#include <QRegularExpression>
#include <QStringList>

namespace vesk {

namespace {

// The parts of a link, still percent-encoded. The fragment, user info and port are dropped while
// splitting.
struct SplitLink
{
    QString scheme; // lower-cased
    QString host;   // as written
    QString path;
    QString query;
    // Tells "a:b?" from "a:b": query is empty in both.
    bool hasQuery = false;
};

std::optional<SplitLink> splitLink(const QString &link)
{
    const qsizetype colon = link.indexOf(u':');
    // A colon at position 0 leaves an empty scheme, which fails like a missing colon.
    if (colon <= 0)
        return std::nullopt;
    SplitLink split;
    split.scheme = link.left(colon).toLower();
    static const QRegularExpression schemeShape(QStringLiteral("^[a-z][a-z0-9+.-]*$"));
    if (!schemeShape.match(split.scheme).hasMatch())
        return std::nullopt;
    QString rest = link.mid(colon + 1);
    // The fragment goes first, so a "?" after the "#" does not start a query.
    const qsizetype hash = rest.indexOf(u'#');
    if (hash >= 0)
        rest.truncate(hash);
    const qsizetype question = rest.indexOf(u'?');
    if (question >= 0) {
        split.query = rest.mid(question + 1);
        split.hasQuery = true;
        rest.truncate(question);
    }
    if (rest.startsWith(QLatin1String("//"))) {
        rest.remove(0, 2);
        const qsizetype slash = rest.indexOf(u'/');
        QString authority = slash >= 0 ? rest.left(slash) : rest;
        split.path = slash >= 0 ? rest.mid(slash) : QString();
        const qsizetype at = authority.lastIndexOf(u'@');
        if (at >= 0)
            authority.remove(0, at + 1);
        const qsizetype port = authority.lastIndexOf(u':');
        // A closing bracket at the end means an IPv6 host without a port: the last colon of
        // "[::1]" belongs to the address, while "[::1]:80" loses ":80".
        if (port >= 0 && !authority.endsWith(u']'))
            authority.truncate(port);
        split.host = authority;
    } else {
        split.path = rest;
    }
    return split;
}

} // namespace

std::optional<QString> firstQueryValue(const QString &query, const QString &name)
{
    if (query.isEmpty())
        return std::nullopt;
    // Items are split while still encoded, so an escaped separator stays inside its value:
    // "url=a%26b" gives "a&b". A "+" is not turned into a space.
    for (const QString &item : query.split(u'&')) {
        const qsizetype eq = item.indexOf(u'=');
        const QString key = QUrl::fromPercentEncoding((eq >= 0 ? item.left(eq) : item).toUtf8());
        if (key != name)
            continue;
        return eq >= 0 ? QUrl::fromPercentEncoding(item.mid(eq + 1).toUtf8()) : QString();
    }
    return std::nullopt;
}

std::optional<QUuid> parseCanonicalUuid(const QString &text)
{
    // QUuid::fromString also accepts other forms, such as one in braces, so the shape is tested
    // first.
    static const QRegularExpression shape(
        QStringLiteral("^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    if (!shape.match(text).hasMatch())
        return std::nullopt;
    const QUuid id = QUuid::fromString(text);
    // fromString reports failure as a null id, which is also the correct reading of the all-zero
    // text; comparing the text tells the two apart.
    if (id.isNull() && text != QLatin1String("00000000-0000-0000-0000-000000000000"))
        return std::nullopt;
    return id;
}

URLSchemeAction decideURLSchemeAction(const QString &link)
{
    URLSchemeAction action;
    const auto split = splitLink(link.trimmed());
    if (!split) {
        // Not even a scheme: a broken link of ours is indistinguishable from
        // noise, so only a text that starts with our scheme counts.
        if (link.trimmed().toLower().startsWith(QLatin1String("vesklore:")))
            action.kind = URLSchemeActionKind::bringForward;
        return action;
    }
    if (split->scheme != QLatin1String("vesklore"))
        return action;
    action.kind = URLSchemeActionKind::bringForward;
    // "vesklore:add" without the slashes has no host, so it ends here.
    if (split->host.isEmpty())
        return action;

    const auto collectionText = firstQueryValue(split->query, QStringLiteral("collection"));
    // A malformed collection id counts as none: the rest of the link still takes effect.
    const std::optional<QUuid> collection =
        collectionText && !collectionText->isEmpty() ? parseCanonicalUuid(*collectionText) : std::nullopt;

    if (split->host == QLatin1String("library")) {
        action.kind = URLSchemeActionKind::showLibrary;
        action.collectionId = collection;
        return action;
    }
    if (split->host != QLatin1String("add"))
        return action;

    const auto address = firstQueryValue(split->query, QStringLiteral("url"));
    if (!address || address->isEmpty())
        return action;
    // Strict mode makes a malformed address invalid instead of repairing it.
    const QUrl target(*address, QUrl::StrictMode);
    if (!target.isValid() || target.scheme().isEmpty())
        return action;

    action.target = target;
    action.collectionId = collection;
    const QString scheme = target.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        if (target.host().isEmpty()) {
            // Replacing the whole action also drops the collection id set above.
            action = URLSchemeAction{URLSchemeActionKind::refused, target, {}, {}};
            return action;
        }
        action.kind = URLSchemeActionKind::importWeb;
        return action;
    }
    if (scheme == QLatin1String("file") && target.isLocalFile()) {
        // A file on another machine (file://host/...) is not local to us.
        if (!target.host().isEmpty() && target.host() != QLatin1String("localhost")) {
            action = URLSchemeAction{URLSchemeActionKind::refused, target, {}, {}};
            return action;
        }
        // toLocalFile() reads a host as a network share ("//localhost/..."),
        // which is not the file the link names: take the path alone.
        const QString path = target.host().isEmpty() ? target.toLocalFile() : target.path(QUrl::FullyDecoded);
        action.kind = target.path().endsWith(u'/') ? URLSchemeActionKind::importFolder
                                                   : URLSchemeActionKind::importFile;
        action.localPath = path;
        return action;
    }
    // The target is kept with the refusal, because handleURL logs it.
    action.kind = URLSchemeActionKind::refused;
    action.collectionId.reset();
    return action;
}

QString loggableLink(const QString &link)
{
    const auto split = splitLink(link.trimmed());
    if (!split)
        return QStringLiteral("(unreadable link)");
    QString text = split->scheme + u':';
    if (!split->host.isEmpty())
        text += QStringLiteral("//") + split->host;
    text += split->path;
    // Shows that there was a query without giving its content.
    if (split->hasQuery)
        text += QStringLiteral("?…");
    return text;
}

QString itemImportNotice(const QString &title) { return QStringLiteral("Added \"") + title + u'"'; }

QString fileImportNotice(const LocalFileImport &answer, const QString &filePath)
{
    // An answer with neither a refusal nor an item is still a failure, told without a reason.
    if (answer.refusal || !answer.item) {
        // Without a slash lastIndexOf gives -1, so mid(0) takes the whole path as the name.
        const QString name = filePath.mid(filePath.lastIndexOf(u'/') + 1);
        const QString notice = QStringLiteral("Could not add \"") + name + u'"';
        return answer.refusal ? notice + QStringLiteral(": ") + *answer.refusal : notice;
    }
    if (answer.alreadyInLibrary)
        return u'"' + answer.item->title + QStringLiteral("\" is already in the library");
    return itemImportNotice(answer.item->title);
}

} // namespace vesk
