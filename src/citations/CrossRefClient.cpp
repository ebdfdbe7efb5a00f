/*
 * Fetches the work behind a DOI with one GET and maps the JSON reply to a CSLItem, reporting what
 * goes wrong as a CrossRefError. lookup awaits fetchMetadata, which gets the address from
 * worksUrl, awaits the transfer, sorts its outcome and then its status, and passes a 200 body to
 * parseCrossRefWork. The decoding helpers leave through malformed(), so a wrongly typed member
 * ends the parse and no item is returned. The client holds just the manager pointer and the
 * settings, and its methods are const, so lookups that overlap change nothing in it.
 */
#include "citations/CrossRefClient.h"

#include "platform/net/HttpExchange.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <cmath>

namespace vesk {

// --- errors

QString CrossRefError::text(Kind kind)
{
    switch (kind) {
    case Kind::invalidDOI: return QStringLiteral("Invalid DOI format");
    case Kind::networkError: return QStringLiteral("Network error while contacting CrossRef");
    case Kind::notFound: return QStringLiteral("DOI not found in CrossRef");
    case Kind::rateLimited: return QStringLiteral("CrossRef is limiting requests right now. Try again later.");
    case Kind::serverError: return QStringLiteral("CrossRef is not available right now. Try again later.");
    case Kind::malformedReply: return QStringLiteral("CrossRef sent a reply that could not be read");
    }
    // Reached only by a value that is no enumerator, since each case above returns.
    return {};
}

// The base class gets just the fixed sentence of the kind; detail and status are kept apart and
// joined on again in description().
CrossRefError::CrossRefError(Kind kind, QString detail, int httpStatus)
    : VeskError(text(kind)), m_kind(kind), m_detail(std::move(detail)), m_httpStatus(httpStatus)
{
}

QString CrossRefError::description() const
{
    QString out = userMessage();
    // Zero is the constructor's default for "no status", so a failure without a reply does not
    // print "(HTTP 0)".
    if (m_httpStatus != 0)
        out += QStringLiteral(" (HTTP %1)").arg(m_httpStatus);
    if (!m_detail.isEmpty())
        out += QStringLiteral(": ") + m_detail;
    return out;
}

// --- reply decoding

namespace {

// Being [[noreturn]], it lets the helpers below use a value right after its check, with no else
// branch.
[[noreturn]] void malformed(const QString &why)
{
    throw CrossRefError(CrossRefError::Kind::malformedReply, why);
}

// Optional members: absent or null is nothing; any other type than the
// expected one fails the reply, as CrossRef never sends one.
std::optional<QString> optText(const QJsonObject &o, const char *key)
{
    // value() gives Undefined for a missing key, which is not the same as a JSON null, so both are
    // tested. An empty text is neither and comes back as a set, empty string.
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isString())
        malformed(QStringLiteral("\"%1\" is not a text").arg(QLatin1String(key)));
    return v.toString();
}

QStringList optTextList(const QJsonObject &o, const char *key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        return {};
    if (!v.isArray())
        malformed(QStringLiteral("\"%1\" is not a list").arg(QLatin1String(key)));
    QStringList out;
    for (const QJsonValue &e : v.toArray()) {
        // One bad entry, a null included, fails the whole reply rather than being skipped.
        if (!e.isString())
            malformed(QStringLiteral("\"%1\" holds a non-text").arg(QLatin1String(key)));
        out << e.toString();
    }
    return out;
}

// Checks only that the member is a list; the callers check the type of the entries.
QJsonArray optArray(const QJsonObject &o, const char *key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        return {};
    if (!v.isArray())
        malformed(QStringLiteral("\"%1\" is not a list").arg(QLatin1String(key)));
    return v.toArray();
}

// Stricter than the optional readers: an absent or null value is no object either and fails.
// `what` goes into the message as it stands, so callers supply any quotes or article.
QJsonObject objectOf(const QJsonValue &v, const char *what)
{
    if (!v.isObject())
        malformed(QStringLiteral("%1 is not an object").arg(QLatin1String(what)));
    return v.toObject();
}

// An absent list gives a set but empty list, never nullopt. The order of the reply is kept.
std::optional<QList<CSLName>> persons(const QJsonObject &work, const char *key)
{
    QList<CSLName> out;
    for (const QJsonValue &p : optArray(work, key)) {
        const QJsonObject person = objectOf(p, key);
        CSLName name;
        name.family = optText(person, "family");
        name.given = optText(person, "given");
        out << name;
    }
    return out;
}

// The first entry of "issued.date-parts". CrossRef writes [[null]] for a
// work without a date; that is no date, not a broken reply.
std::optional<CSLDate> issuedDate(const QJsonObject &work)
{
    const QJsonValue issued = work.value(QStringLiteral("issued"));
    if (issued.isUndefined() || issued.isNull())
        return std::nullopt;
    const QJsonArray parts = optArray(objectOf(issued, "issued"), "date-parts");
    if (parts.isEmpty())
        return std::nullopt;
    // All entries are checked, though only the first is used, so a broken second entry still fails
    // the reply.
    QList<QList<qint64>> entries;
    for (const QJsonValue &entry : parts) {
        if (!entry.isArray())
            malformed(QStringLiteral("a date-parts entry is not a list"));
        QList<qint64> numbers;
        bool allNull = true;
        for (const QJsonValue &n : entry.toArray())
            allNull = allNull && n.isNull();
        // [null] becomes an empty entry here. [] also ends up empty, by way of the loop below,
        // while a mix such as [2020, null] goes on to that loop and fails on its null.
        if (allNull && !entry.toArray().isEmpty()) {
            entries << QList<qint64>{};
            continue;
        }
        for (const QJsonValue &n : entry.toArray()) {
            const double d = n.toDouble();
            // Range first: converting a double beyond qint64 is undefined.
            if (!n.isDouble() || !(std::fabs(d) < 9.0e15) || std::trunc(d) != d)
                malformed(QStringLiteral("a date part is not a whole number"));
            numbers << qint64(d);
        }
        entries << numbers;
    }
    // first() needs a non-empty list: `parts` is not empty here and each of its entries added one
    // to `entries`.
    if (entries.first().isEmpty())
        return std::nullopt;
    CSLDate date;
    date.dateParts = QList<QList<qint64>>{entries.first()};
    return date;
}

} // namespace

// Case counts: "book" and "monograph" both give "book", but "Book" falls through to "document".
QString cslTypeForCrossRefType(const QString &t)
{
    static const std::pair<const char *, const char *> table[] = {
        {"journal-article", "article-journal"}, {"book", "book"},
        {"book-chapter", "chapter"},            {"proceedings-article", "paper-conference"},
        {"dissertation", "thesis"},             {"report", "report"},
        {"posted-content", "article"},          {"monograph", "book"},
        {"reference-entry", "entry-encyclopedia"},
    };
    for (const auto &[crossRef, csl] : table)
        if (t == QLatin1String(crossRef))
            return QLatin1String(csl);
    return QStringLiteral("document");
}

CSLItem parseCrossRefWork(const QByteArray &body)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        malformed(error.errorString());
    // A bare list at the top is valid JSON and passes the parser, so it needs this check of its
    // own.
    if (!doc.isObject())
        malformed(QStringLiteral("the reply is not an object"));
    const QJsonObject reply = doc.object();
    // Only the presence of a text is required; its value is not compared with anything.
    if (!reply.value(QStringLiteral("status")).isString())
        malformed(QStringLiteral("\"status\" is missing"));
    const QJsonObject work = objectOf(reply.value(QStringLiteral("message")), "\"message\"");

    // Read every member first so a wrongly typed one fails before mapping.
    const auto type = optText(work, "type");
    const QStringList titles = optTextList(work, "title");
    const QStringList containers = optTextList(work, "container-title");
    const QStringList shortTitles = optTextList(work, "short-title");
    const QStringList shortContainers = optTextList(work, "short-container-title");
    const QStringList issns = optTextList(work, "ISSN");
    const QStringList isbns = optTextList(work, "ISBN");
    const QStringList subjects = optTextList(work, "subject");
    const auto authors = persons(work, "author");
    const auto editors = persons(work, "editor");
    const auto translators = persons(work, "translator");
    const auto issued = issuedDate(work);
    // A funder without a name is passed over, but one that is not an object fails the reply.
    QStringList funders;
    for (const QJsonValue &f : optArray(work, "funder"))
        if (const auto name = optText(objectOf(f, "a funder"), "name"))
            funders << *name;

    CSLItem item(cslTypeForCrossRefType(type.value_or(QStringLiteral("other"))));
    // These members are lists in the reply and single values in the item: ["A", "B"] gives "A", an
    // empty list gives nothing.
    auto first = [](const QStringList &l) { return l.isEmpty() ? std::nullopt : std::optional<QString>(l.first()); };
    item.setField(first(titles), CSLFieldKey::title);
    item.setField(first(containers), CSLFieldKey::containerTitle);
    // The optText calls from here on can still throw; the item is local, so a half-filled one
    // never gets out.
    item.setField(optText(work, "publisher"), CSLFieldKey::publisher);
    item.setField(optText(work, "volume"), CSLFieldKey::volume);
    item.setField(optText(work, "issue"), CSLFieldKey::issue);
    item.setField(optText(work, "page"), CSLFieldKey::page);
    item.setField(optText(work, "DOI"), CSLFieldKey::DOI);
    item.setField(first(issns), CSLFieldKey::ISSN);
    item.setField(first(isbns), CSLFieldKey::ISBN);
    item.setField(optText(work, "URL"), CSLFieldKey::URL);
    item.setField(optText(work, "language"), CSLFieldKey::language);
    item.setField(optText(work, "abstract"), CSLFieldKey::abstract);
    item.setField(optText(work, "edition"), CSLFieldKey::edition);
    item.setField(QStringLiteral("CrossRef"), CSLFieldKey::source);
    item.setCreators(authors, CSLCreatorRole::author);
    item.setCreators(editors, CSLCreatorRole::editor);
    item.setCreators(translators, CSLCreatorRole::translator);
    item.issued = issued;
    item.setField(first(shortTitles), CSLFieldKey::shortTitle);
    item.setField(first(shortContainers), CSLFieldKey::journalAbbreviation);

    const QString funderText = funders.join(QStringLiteral("; "));
    if (!funderText.isEmpty())
        item.setField(QStringLiteral("Funders: ") + funderText, CSLFieldKey::note);
    if (!subjects.isEmpty()) {
        const QString line = QStringLiteral("Subjects: ") + subjects.join(QStringLiteral("; "));
        // The funders line may already be in the note, so it is read back and kept above:
        // "Funders: X; Y", a line break, then "Subjects: Z".
        const auto note = item.note();
        item.setField(note && !note->isEmpty() ? *note + QLatin1Char('\n') + line : line, CSLFieldKey::note);
    }
    return item;
}

// --- the client

CrossRefClient::CrossRefClient(QNetworkAccessManager *network, CrossRefSettings settings)
    : m_network(network), m_settings(std::move(settings))
{
}

std::optional<QUrl> CrossRefClient::worksUrl(const QString &doi) const
{
    // An empty DOI would ask for the whole works list.
    if (doi.trimmed().isEmpty())
        return std::nullopt;
    // The character set of URL paths: "/" stays, " ", "?", "#" and "%" do not.
    const QByteArray encoded = QUrl::toPercentEncoding(doi, "!$&'()*+,;=:@/");
    // Trailing slashes go, so a base with or without one gives a single "/" before "works".
    QString base = m_settings.baseUrl.toString(QUrl::FullyEncoded);
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    // The encoded DOI is plain ASCII, so fromLatin1 loses nothing: "10.1000/a#b" becomes
    // "10.1000/a%23b". StrictMode makes a bad address invalid instead of repairing it.
    const QUrl url(base + QStringLiteral("/works/") + QString::fromLatin1(encoded), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        return std::nullopt;
    return url;
}

// The DOI is taken by value so that the coroutine owns it across the suspension.
QCoro::Task<CSLItem> CrossRefClient::fetchMetadata(QString doi) const
{
    const auto url = worksUrl(doi);
    if (!url)
        throw CrossRefError(CrossRefError::Kind::invalidDOI);

    const QList<QPair<QByteArray, QByteArray>> headers{
        {QByteArray("User-Agent"), QStringLiteral("Vesklore/1.0 (mailto:%1)").arg(m_settings.contactEmail).toUtf8()},
        {QByteArray("Accept"), QByteArray("application/json")}};
    // A body that breaks off, even after a 200, is a failed transfer, and a
    // body past the limit is not read on.
    auto pending = net::HttpExchange::send(*url, headers, false, QByteArray(), m_settings.timeout, m_network, {},
                                          m_settings.maxReplyBytes, net::HttpExchange::Redirects::Followed);
    const net::HttpExchange reply = co_await pending;
    // The outcome is judged before the status, because a transfer that failed can still carry a
    // 200.
    switch (reply.outcome) {
    case net::HttpExchange::Outcome::Response:
        break;
    case net::HttpExchange::Outcome::TooLarge:
        throw CrossRefError(CrossRefError::Kind::malformedReply, reply.errorText, reply.status);
    case net::HttpExchange::Outcome::TransportError: // no reply, time-out, TLS, a body cut short...
    case net::HttpExchange::Outcome::Cancelled:
        throw CrossRefError(CrossRefError::Kind::networkError, reply.errorText, reply.status);
    }
    const int code = reply.status;
    // 429 and 5xx must be taken out before the last test, which calls every other status but 200
    // notFound, 404 and 400 alike.
    if (code == 429)
        throw CrossRefError(CrossRefError::Kind::rateLimited, {}, code);
    if (code >= 500)
        throw CrossRefError(CrossRefError::Kind::serverError, {}, code);
    if (code != 200)
        throw CrossRefError(CrossRefError::Kind::notFound, {}, code);
    co_return parseCrossRefWork(reply.body);
}

QCoro::Task<CSLItem> fetchCrossRefMetadata(QNetworkAccessManager &network, QString doi, CrossRefSettings settings)
{
    // The client lives in this frame for the whole request.
    const CrossRefClient client(&network, std::move(settings));
    // Awaited here rather than handing the inner task back, which would destroy the client while
    // its request was still running.
    co_return co_await client.fetchMetadata(std::move(doi));
}

QCoro::Task<Result<CSLItem, CrossRefError>> CrossRefClient::lookup(QString doi) const
{
    // Only CrossRefError becomes a value; any other exception still reaches the awaiting caller.
    try {
        co_return Result<CSLItem, CrossRefError>(co_await fetchMetadata(std::move(doi)));
    } catch (const CrossRefError &e) {
        co_return Result<CSLItem, CrossRefError>(e);
    }
}

} // namespace vesk
