/*
 * Forms an arXiv request address from a query, awaits the answer and reads the Atom entries into
 * papers. search() drives the rest: it tests the body for being a feed and only then hands it to
 * parseFeed(), so a throw means the search failed and an empty list means the feed held no usable
 * entry. The body is parsed once for that test and again for the papers, because parseFeed() alone
 * answers an empty list in both cases. An entry without a title is dropped, while its other fields
 * may be missing.
 */
#include "search/ArXivProvider.h"

#include "VeskAI/ToolInput.h"
#include "library/support/LogCategory.h"
#include "platform/core/Text.h"
#include "search/ScholarlyRequest.h"
#include "search/ScholarlyXML.h"

#include <QRegularExpression>

namespace vesk {

namespace {

// An Atom feed (an answer without entries is one too); an error page is not.
bool isFeed(const QByteArray &body)
{
    const auto feed = scholarly::XMLQueryDocument::parse(body);
    if (!feed)
        return false;
    // An absolute path can match only the root element, so a well-formed page with another root,
    // such as XHTML, gives no node and does not count as a feed.
    const auto top = feed->nodes("/atom:feed", nullptr);
    return top && !top->isEmpty();
}

// Runs of white space to one space, then trimmed.
QString collapseArXivWhitespace(QString text)
{
    static const QRegularExpression runs(QStringLiteral("\\s+"));
    text.replace(runs, QStringLiteral(" "));
    return text.trimmed();
}

// Reads one entry by paths relative to it, so the title found is the entry's and not the feed's
// own. Gives nothing for a node that is no element, or for a title that is missing or only white
// space.
std::optional<AcademicPaper> arXivPaper(const scholarly::XMLQueryDocument &feed, xmlNode *entry,
                                        const QString &providerName)
{
    if (!entry || entry->type != XML_ELEMENT_NODE)
        return std::nullopt;
    const auto rawTitle = feed.firstString("atom:title", entry);
    if (!rawTitle)
        return std::nullopt;
    AcademicPaper paper;
    paper.title = collapseArXivWhitespace(*rawTitle);
    if (paper.title.isEmpty())
        return std::nullopt;

    // An entry without authors gets an empty string here, not an unset value.
    paper.authors = feed.strings("atom:author/atom:name", entry).value_or(QStringList()).join(QStringLiteral(", "));
    // Only the first four characters matter: "2017-06-12T17:57:34Z" gives 2017. The length test
    // keeps a shorter text such as "201" from passing as a year, and four characters that are no
    // number leave the year unset.
    if (const auto published = feed.firstString("atom:published", entry);
        published && text::graphemeCount(*published) >= 4) {
        if (const auto year = ai::parseDecimalInteger(text::leftGraphemes(*published, 4)))
            paper.year = *year;
    }
    if (const auto summary = feed.firstString("atom:summary", entry))
        paper.abstract = collapseArXivWhitespace(*summary); // may end up empty, still present
    if (const auto id = feed.firstString("atom:id", entry)) {
        paper.url = *id;
        paper.arxivId = ArXivProvider::arxivIdFromEntryId(*id);
    }
    paper.doi = feed.firstString("arxiv:doi", entry);
    paper.source = providerName;
    return paper;
}

} // namespace

ArXivProvider::ArXivProvider(QString providerName, ScholarlySearchSettings settings)
    : m_providerName(std::move(providerName)), m_settings(std::move(settings))
{
}

QString ArXivProvider::searchExpression(const QString &query, const std::optional<QString> &year)
{
    QString expression = QStringLiteral("all:") + query;
    // A range such as "2019-2021" adds no clause, so the search then covers all years.
    if (year && !year->isEmpty() && !year->contains(QLatin1Char('-'))) {
        // parseDecimalInteger takes only ASCII digits, so full-width ones
        // add no clause; a "-" never reaches it.
        if (const auto y = ai::parseDecimalInteger(*year)) {
            // Printed anew from the parsed number, so "+2020" becomes "2020" and the clause reads
            // "submittedDate:[20200101 TO 20201231]".
            const QString digits = QString::number(*y);
            expression += QStringLiteral(" AND submittedDate:[") + digits + QStringLiteral("0101 TO ") + digits
                          + QStringLiteral("1231]");
        }
    }
    return expression;
}

std::optional<QString> ArXivProvider::arxivIdFromEntryId(const QString &id)
{
    const qsizetype at = id.indexOf(QLatin1String("/abs/"));
    if (at < 0)
        return std::nullopt;
    // Skips the five characters of "/abs/". What follows may hold a slash itself:
    // "/abs/hep-th/9901001v2" ends as "hep-th/9901001".
    QString rest = id.mid(at + 5);
    // Anchored at the end, so a "v" elsewhere in the id stays. Dropping the version gives all
    // versions of a paper the same id.
    static const QRegularExpression version(QStringLiteral("v\\d+$"));
    const QRegularExpressionMatch match = version.match(rest);
    if (match.hasMatch())
        rest.truncate(match.capturedStart());
    return rest;
}

std::optional<QUrl> ArXivProvider::searchUrl(const QString &query, int limit, const std::optional<QString> &year) const
{
    return scholarly::requestUrl(m_settings.arXivOrigin, QStringLiteral("/api/query"),
                                 {{QStringLiteral("search_query"), searchExpression(query, year)},
                                  {QStringLiteral("start"), QStringLiteral("0")},
                                  {QStringLiteral("max_results"), QString::number(limit)},
                                  {QStringLiteral("sortBy"), QStringLiteral("relevance")}});
}

QList<AcademicPaper> ArXivProvider::parseFeed(const QByteArray &body, const QString &providerName)
{
    const auto feed = scholarly::XMLQueryDocument::parse(body);
    if (!feed)
        return {};
    // The nodes belong to the parsed document, so feed has to stay alive until the loop below is
    // done.
    const auto entries = feed->nodes("//atom:entry", feed->root());
    if (!entries)
        return {};
    QList<AcademicPaper> papers;
    // Entries that give no paper are skipped, so the list can be shorter than the limit asked for.
    for (xmlNode *entry : *entries)
        if (auto paper = arXivPaper(*feed, entry, providerName))
            papers << std::move(*paper);
    return papers;
}

QCoro::Task<QList<AcademicPaper>> ArXivProvider::search(QString query, int limit, std::optional<QString> year) const
{
    // Copied before the first suspension: the provider may go away meanwhile.
    const QString name = m_providerName;
    const auto url = searchUrl(query, limit, year);
    if (!url)
        throw scholarly::ScholarlyFailed(QStringLiteral("its address in the settings is not valid"));
    // The settings are used here, before the wait; after it the function needs only its locals and
    // static members.
    auto pending = scholarly::fetchAnswer(*url, {}, m_settings.timeout, m_settings.maxAnswerBytes);
    const scholarly::FetchedAnswer answer = co_await pending;
    // A feed without entries found nothing; anything but a feed failed.
    if (!answer.body || !isFeed(*answer.body)) {
        logWarning(LogCategory::search, kFailureWarning);
        // With a body the message is drawn from what arrived; without one, the fetch has already
        // said why.
        throw scholarly::ScholarlyFailed(answer.body ? scholarly::unreadableAnswer(*answer.body) : answer.failure);
    }
    co_return parseFeed(*answer.body, name);
}

} // namespace vesk
