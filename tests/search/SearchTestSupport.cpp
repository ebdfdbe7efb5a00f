/*
 * Builds the reply bodies that five scholarly services would send for a given list of papers, and
 * runs the search providers against local replay servers that hand those bodies out. A typical
 * test fills a FiveServers with answerAll, passes its settings to a provider and calls
 * runSearchOutcome, which waits for the search and turns its failures into plain fields. Answers
 * must be queued before the search starts. Two observers work beside this: SearchLogTail reads the
 * file log from a remembered offset, and ExternalLoadCounter swaps the process-wide entity loader
 * of libxml2 while it lives. The switch functions near the end let one test body run once per
 * service.
 */
#include "SearchTestSupport.h"

#include "library/support/LogFileWriter.h"
#include "search/ArXivProvider.h"
#include "search/CrossRefSearchProvider.h"
#include "search/OpenAlexProvider.h"
#include "search/PubMedProvider.h"
#include "search/ScholarlyRequest.h"
#include "search/SemanticScholarProvider.h"

#include "support/TempHome.h"

#include <QCoro/QCoroTask>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <libxml/parser.h>

#include <mutex>

namespace vesk {

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of AcademicPaper. Unset optionals print as none without quotes, which keeps them apart from a
// set but empty text, printed as "". Quotes inside a text are not escaped.
void PrintTo(const AcademicPaper &p, std::ostream *out)
{
    auto opt = [](const std::optional<QString> &v) {
        return v ? '"' + v->toStdString() + '"' : std::string("none");
    };
    auto num = [](const std::optional<qint64> &v) { return v ? std::to_string(*v) : std::string("none"); };
    *out << "{title \"" << p.title.toStdString() << "\", authors \"" << p.authors.toStdString() << "\", year "
         << num(p.year) << ", abstract " << opt(p.abstract) << ", doi " << opt(p.doi) << ", arxivId "
         << opt(p.arxivId) << ", url " << opt(p.url) << ", citations " << num(p.citationCount) << ", source \""
         << p.source.toStdString() << "\", venue " << opt(p.venue) << "}";
}

} // namespace vesk

namespace vesk::agent {

// Has to stay in the namespace of ToolOutput for GoogleTest to find it when an assertion prints a
// value.
void PrintTo(const ToolOutput &output, std::ostream *out)
{
    *out << (output.isError ? "error: \"" : "success: \"") << output.content.toStdString() << '"';
}

} // namespace vesk::agent

namespace vesk::test {

namespace {

QByteArray compactJson(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Splitting an empty QString gives a list with one empty string, so without the check a paper
// without authors would gain a nameless one. "Ann Roe, Bo Dam" gives two names; a comma inside a
// single name would also split it if a space follows.
QStringList authorNames(const AcademicPaper &paper)
{
    return paper.authors.isEmpty() ? QStringList() : paper.authors.split(QStringLiteral(", "));
}

// The entities this Qt call writes (&lt; &gt; &amp; &quot;) are all predefined in XML, so no DTD
// is needed to read them. Apostrophes stay as they are, which is fine in element text, the one
// place it is used here.
QString xmlEscaped(const QString &text)
{
    return text.toHtmlEscaped();
}

} // namespace

// Gives an empty array both for a file that cannot be opened and for an empty one, so a mistyped
// name shows up only as an empty body.
QByteArray searchFixture(const QString &name)
{
    QFile file(sourceDir() + QStringLiteral("/tests/search/fixtures/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

// The source field of a paper is not written. Year, abstract and citation count become an explicit
// null when unset, while url and venue are left out altogether, so both ways of missing a value
// reach the parser.
QByteArray semanticScholarAnswer(const QList<AcademicPaper> &papers)
{
    QJsonArray data;
    for (const AcademicPaper &p : papers) {
        // The size is read before the entry is appended, so the ids run p0, p1, p2.
        QJsonObject entry{{QStringLiteral("paperId"), QStringLiteral("p") + QString::number(data.size())},
                          {QStringLiteral("title"), p.title}};
        QJsonArray authors;
        for (const QString &name : authorNames(p))
            authors.append(QJsonObject{{QStringLiteral("authorId"), QStringLiteral("1")}, {QStringLiteral("name"), name}});
        entry.insert(QStringLiteral("authors"), authors);
        // A default QJsonValue is null. The cast to double is exact for whole numbers up to 2^53,
        // far above any year.
        entry.insert(QStringLiteral("year"), p.year ? QJsonValue(double(*p.year)) : QJsonValue());
        entry.insert(QStringLiteral("abstract"), p.abstract ? QJsonValue(*p.abstract) : QJsonValue());
        QJsonObject ids;
        if (p.doi)
            ids.insert(QStringLiteral("DOI"), *p.doi);
        if (p.arxivId)
            ids.insert(QStringLiteral("ArXiv"), *p.arxivId);
        // Inserted even when neither id is set, so the key is then present with an empty object.
        entry.insert(QStringLiteral("externalIds"), ids);
        if (p.url)
            entry.insert(QStringLiteral("url"), *p.url);
        entry.insert(QStringLiteral("citationCount"),
                     p.citationCount ? QJsonValue(double(*p.citationCount)) : QJsonValue());
        if (p.venue)
            entry.insert(QStringLiteral("venue"), *p.venue);
        data.append(entry);
    }
    return compactJson({{QStringLiteral("total"), data.size()}, {QStringLiteral("offset"), 0}, {QStringLiteral("data"), data}});
}

// Carries no url and no arxivId, so a test cannot expect those two back from the values in its
// papers.
QByteArray openAlexAnswer(const QList<AcademicPaper> &papers)
{
    QJsonArray results;
    for (const AcademicPaper &p : papers) {
        QJsonObject work{{QStringLiteral("id"), QStringLiteral("https://openalex.org/W") + QString::number(results.size() + 1)},
                         {QStringLiteral("title"), p.title}};
        QJsonArray authorships;
        for (const QString &name : authorNames(p))
            authorships.append(QJsonObject{{QStringLiteral("author_position"), QStringLiteral("middle")},
                                           {QStringLiteral("author"), QJsonObject{{QStringLiteral("display_name"), name}}}});
        work.insert(QStringLiteral("authorships"), authorships);
        work.insert(QStringLiteral("publication_year"), p.year ? QJsonValue(double(*p.year)) : QJsonValue());
        // The abstract is sent as a map from each word to its positions, not as running text. "a b
        // a" becomes {"a":[0,2],"b":[1]}, and sorting the words by position gives the text back.
        if (p.abstract) {
            QJsonObject index;
            // Splits at every single space and keeps empty parts, so a double space yields an
            // empty word with a position of its own and the later positions stay right.
            const QStringList words = p.abstract->split(QLatin1Char(' '));
            for (int i = 0; i < words.size(); ++i) {
                // toArray returns a copy, and an empty array for a word not seen before. The
                // longer array therefore has to be inserted again, replacing the old one, or
                // repeated words would lose positions.
                QJsonArray positions = index.value(words[i]).toArray();
                positions.append(i);
                index.insert(words[i], positions);
            }
            work.insert(QStringLiteral("abstract_inverted_index"), index);
        } else {
            work.insert(QStringLiteral("abstract_inverted_index"), QJsonValue());
        }
        work.insert(QStringLiteral("doi"), p.doi ? QJsonValue(QStringLiteral("https://doi.org/") + *p.doi) : QJsonValue());
        work.insert(QStringLiteral("cited_by_count"), p.citationCount ? QJsonValue(double(*p.citationCount)) : QJsonValue());
        // Without a venue the location object is still there but its source is null, so the parser
        // has to cope with a null one level down.
        work.insert(QStringLiteral("primary_location"),
                    p.venue ? QJsonValue(QJsonObject{{QStringLiteral("source"),
                                                      QJsonObject{{QStringLiteral("display_name"), *p.venue}}}})
                            : QJsonValue(QJsonObject{{QStringLiteral("source"), QJsonValue()}}));
        results.append(work);
    }
    return compactJson({{QStringLiteral("meta"), QJsonObject{{QStringLiteral("count"), results.size()}}},
                        {QStringLiteral("results"), results}});
}

// Carries no arxivId. Unset year, abstract, DOI, url and citation count are left out rather than
// sent as null.
QByteArray crossRefAnswer(const QList<AcademicPaper> &papers)
{
    QJsonArray items;
    for (const AcademicPaper &p : papers) {
        QJsonObject item{{QStringLiteral("title"), QJsonArray{p.title}}};
        QJsonArray authors;
        for (const QString &name : authorNames(p)) {
            // Cuts at the last space: "Ann van Roe" gives the given name "Ann van" and the family
            // name "Roe". A name of one word, or one whose only space is its first character, goes
            // whole into family and has no given part.
            const qsizetype space = name.lastIndexOf(QLatin1Char(' '));
            QJsonObject author{{QStringLiteral("sequence"), QStringLiteral("additional")}};
            if (space > 0)
                author.insert(QStringLiteral("given"), name.left(space));
            author.insert(QStringLiteral("family"), space > 0 ? name.mid(space + 1) : name);
            authors.append(author);
        }
        item.insert(QStringLiteral("author"), authors);
        // The month is always 3, since a paper record holds only the year.
        if (p.year)
            item.insert(QStringLiteral("published-print"),
                        QJsonObject{{QStringLiteral("date-parts"), QJsonArray{QJsonArray{double(*p.year), 3}}}});
        if (p.abstract)
            item.insert(QStringLiteral("abstract"), *p.abstract);
        if (p.doi)
            item.insert(QStringLiteral("DOI"), *p.doi);
        if (p.url)
            item.insert(QStringLiteral("URL"), *p.url);
        if (p.citationCount)
            item.insert(QStringLiteral("is-referenced-by-count"), double(*p.citationCount));
        // Present even without a venue, then as an empty array, so a reader must not take the
        // first element unchecked.
        item.insert(QStringLiteral("container-title"), p.venue ? QJsonArray{*p.venue} : QJsonArray{});
        items.append(item);
    }
    return compactJson({{QStringLiteral("status"), QStringLiteral("ok")},
                        {QStringLiteral("message-type"), QStringLiteral("work-list")},
                        {QStringLiteral("message"), QJsonObject{{QStringLiteral("total-results"), items.size()},
                                                                {QStringLiteral("items"), items}}}});
}

// Builds the Atom feed as text, so every value taken from a paper goes through xmlEscaped, apart
// from the year, which is a number. Url, venue and citation count have no element here and are
// dropped.
QByteArray arXivAnswer(const QList<AcademicPaper> &papers)
{
    QString feed = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                  "<feed xmlns=\"http://www.w3.org/2005/Atom\" "
                                  "xmlns:opensearch=\"http://a9.com/-/spec/opensearch/1.1/\" "
                                  "xmlns:arxiv=\"http://arxiv.org/schemas/atom\">\n"
                                  "  <title type=\"html\">ArXiv Query</title>\n");
    int n = 0;
    for (const AcademicPaper &p : papers) {
        ++n;
        feed += QStringLiteral("  <entry>\n");
        // A paper without an arxivId still needs an entry id, so one is made from its place in the
        // list: the third paper gets 2401.00003. The counter also advances for papers that bring
        // their own id.
        const QString id = p.arxivId ? *p.arxivId : QStringLiteral("2401.%1").arg(n, 5, 10, QLatin1Char('0'));
        // The version suffix is added here, so the arxivId of a paper should come without one.
        feed += QStringLiteral("    <id>http://arxiv.org/abs/") + xmlEscaped(id) + QStringLiteral("v1</id>\n");
        // Month, day and time are fixed and only the year comes from the paper: 2001 gives
        // 2001-02-01T10:00:00Z. Without a year the element is missing.
        if (p.year)
            feed += QStringLiteral("    <published>%1-02-01T10:00:00Z</published>\n").arg(*p.year);
        feed += QStringLiteral("    <title>") + xmlEscaped(p.title) + QStringLiteral("</title>\n");
        if (p.abstract)
            feed += QStringLiteral("    <summary>") + xmlEscaped(*p.abstract) + QStringLiteral("</summary>\n");
        for (const QString &name : authorNames(p))
            feed += QStringLiteral("    <author><name>") + xmlEscaped(name) + QStringLiteral("</name></author>\n");
        if (p.doi)
            feed += QStringLiteral("    <arxiv:doi>") + xmlEscaped(*p.doi) + QStringLiteral("</arxiv:doi>\n");
        feed += QStringLiteral("  </entry>\n");
    }
    feed += QStringLiteral("</feed>\n");
    // The encoding must agree with the one declared in the XML header above.
    return feed.toUtf8();
}

// The count is sent as a string, not a number. An empty list gives "0" and an empty idlist, which
// is the answer for a search without hits.
QByteArray pubMedSearchAnswer(const QStringList &pmids)
{
    return compactJson({{QStringLiteral("header"), QJsonObject{{QStringLiteral("type"), QStringLiteral("esearch")}}},
                        {QStringLiteral("esearchresult"),
                         QJsonObject{{QStringLiteral("count"), QString::number(pmids.size())},
                                     {QStringLiteral("idlist"), QJsonArray::fromStringList(pmids)}}}});
}

// The DOCTYPE names an external DTD on purpose of format: a parser that tries to load it is caught
// by ExternalLoadCounter. arxivId, url and citation count are not carried.
QByteArray pubMedFetchAnswer(const QList<AcademicPaper> &papers)
{
    QString xml = QStringLiteral("<?xml version=\"1.0\" ?>\n"
                                 "<!DOCTYPE PubmedArticleSet PUBLIC \"-//NLM//DTD PubMedArticle, 1st January 2024//EN\" "
                                 "\"https://dtd.nlm.nih.gov/ncbi/pubmed/out/pubmed_240101.dtd\">\n"
                                 "<PubmedArticleSet>\n");
    int n = 0;
    for (const AcademicPaper &p : papers) {
        ++n;
        // The number is the paper's place in the list, counted from 1. It has to match the ids
        // answerAll puts into the search answer. Here and below, arg applies to the literal alone,
        // before it is appended, so a "%1" inside a title or abstract is never replaced.
        xml += QStringLiteral("<PubmedArticle><MedlineCitation Status=\"MEDLINE\" Owner=\"NLM\">"
                              "<PMID Version=\"1\">%1</PMID><Article PubModel=\"Print\"><Journal>"
                              "<JournalIssue CitedMedium=\"Internet\">")
                   .arg(n);
        // Without a year the whole PubDate is left out, but the JournalIssue around it stays.
        if (p.year)
            xml += QStringLiteral("<PubDate><Year>%1</Year><Month>Mar</Month></PubDate>").arg(*p.year);
        xml += QStringLiteral("</JournalIssue>");
        if (p.venue)
            xml += QStringLiteral("<Title>") + xmlEscaped(*p.venue) + QStringLiteral("</Title>");
        xml += QStringLiteral("</Journal><ArticleTitle>") + xmlEscaped(p.title) + QStringLiteral("</ArticleTitle>");
        if (p.abstract)
            xml += QStringLiteral("<Abstract><AbstractText>") + xmlEscaped(*p.abstract)
                   + QStringLiteral("</AbstractText></Abstract>");
        xml += QStringLiteral("<AuthorList CompleteYN=\"Y\">");
        for (const QString &name : authorNames(p)) {
            // Same cut as in crossRefAnswer: the part after the last space is the LastName, and a
            // single word has no ForeName.
            const qsizetype space = name.lastIndexOf(QLatin1Char(' '));
            xml += QStringLiteral("<Author ValidYN=\"Y\"><LastName>")
                   + xmlEscaped(space > 0 ? name.mid(space + 1) : name) + QStringLiteral("</LastName>");
            if (space > 0)
                xml += QStringLiteral("<ForeName>") + xmlEscaped(name.left(space)) + QStringLiteral("</ForeName>");
            xml += QStringLiteral("</Author>");
        }
        // Repeats the number from the PMID element above, so both places name the same article.
        // The DOI, if set, follows as a second id in the same list.
        xml += QStringLiteral("</AuthorList></Article></MedlineCitation><PubmedData><ArticleIdList>"
                              "<ArticleId IdType=\"pubmed\">%1</ArticleId>")
                   .arg(n);
        if (p.doi)
            xml += QStringLiteral("<ArticleId IdType=\"doi\">") + xmlEscaped(*p.doi) + QStringLiteral("</ArticleId>");
        xml += QStringLiteral("</ArticleIdList></PubmedData></PubmedArticle>\n");
    }
    xml += QStringLiteral("</PubmedArticleSet>\n");
    return xml.toUtf8();
}

// Splits before decoding, so an encoded "&" or "=" stays inside its value. "/s?q=a%26b&x" gives
// ("q", "a&b") and ("x", ""). Repeated names are all kept, and a target without "?" gives an empty
// list.
QueryItems queryItems(const ReplayServer::Request &request)
{
    QueryItems items;
    const qsizetype mark = request.target.indexOf('?');
    if (mark < 0)
        return items;
    for (const QByteArray &pair : request.target.mid(mark + 1).split('&')) {
        // Only the first "=" separates, so "q=a=b" has the value "a=b". Without one the whole pair
        // is the name.
        const qsizetype eq = pair.indexOf('=');
        const QByteArray name = eq < 0 ? pair : pair.left(eq);
        const QByteArray value = eq < 0 ? QByteArray() : pair.mid(eq + 1);
        items.append({QUrl::fromPercentEncoding(name), QUrl::fromPercentEncoding(value)});
    }
    return items;
}

// Lines still buffered by the writer are flushed before the size is taken; otherwise they would
// land after the offset and be counted as new. A log file that does not exist yet has size 0, so
// reading then starts at its beginning.
SearchLogTail::SearchLogTail()
{
    LogFileWriter::shared().flush();
    m_start = QFile(LogFileWriter::shared().logFilePath()).size();
}

// Flushes and reads the file again on each call, so lines logged between two calls show up in the
// second. The result is empty when the file cannot be opened, which looks the same as nothing
// logged.
QStringList SearchLogTail::lines() const
{
    LogFileWriter::shared().flush();
    QFile file(LogFileWriter::shared().logFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The offset counts bytes, so the seek has to come before decoding. It holds only while the
    // same file keeps growing.
    file.seek(m_start);
    QStringList out;
    for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // "[time] [level] [category] message": the time is dropped.
        const qsizetype close = line.indexOf(QStringLiteral("] "));
        // "[12:00] [info] [search] done" becomes "[info] [search] done". A line without "] ", such
        // as the second line of a longer message, is kept whole.
        out << (close < 0 ? line : line.mid(close + 2));
    }
    return out;
}

// Compares whole lines, not beginnings: a warning with further text after the message does not
// count, and neither does one of another category.
int SearchLogTail::warnings(const QString &message) const
{
    return int(lines().count(QStringLiteral("[warning] [search] ") + message));
}

int SearchLogTail::infos(const QString &message) const
{
    return int(lines().count(QStringLiteral("[info] [search] ") + message));
}

namespace {

// Query and year are taken by value so that they live in the coroutine frame across the
// suspension. The provider is only referenced and must outlive the task. Exceptions of other types
// are not turned into an outcome.
QCoro::Task<ScholarlyOutcome> outcomeOf(const AcademicSearchProvider &provider, QString query, int limit,
                                        std::optional<QString> year)
{
    ScholarlyOutcome outcome;
    // Covers both the call and the await, so it does not matter whether the provider throws at
    // once or when the task is resumed. In either case papers stays empty.
    try {
        auto task = provider.search(std::move(query), limit, std::move(year));
        outcome.papers = co_await task;
    } catch (const scholarly::ScholarlyRateLimited &) {
        outcome.rateLimited = true;
    } catch (const scholarly::ScholarlyFailed &failure) {
        outcome.failure = failure.userMessage();
    }
    co_return outcome;
}

} // namespace

// Blocks until the task has ended, so the reference to the provider stays valid for the whole run.
ScholarlyOutcome runSearchOutcome(const AcademicSearchProvider &provider, const QString &query, int limit,
                                  std::optional<QString> year)
{
    auto task = outcomeOf(provider, query, limit, std::move(year));
    return QCoro::waitFor(task);
}

// An empty list can mean no hits, a failure or a rate limit. Tests that care which one should call
// runSearchOutcome.
QList<AcademicPaper> runSearch(const AcademicSearchProvider &provider, const QString &query, int limit,
                               std::optional<QString> year)
{
    return runSearchOutcome(provider, query, limit, std::move(year)).papers;
}

// Each origin comes from its own server, so the requests of one service can be checked apart from
// the others. Settings not assigned here keep their defaults.
ScholarlySearchSettings FiveServers::settings() const
{
    ScholarlySearchSettings s;
    s.semanticScholarOrigin = semanticScholar.url(QString());
    s.openAlexOrigin = openAlex.url(QString());
    s.crossRef.baseUrl = crossRef.url(QString());
    s.crossRef.contactEmail = QStringLiteral("tests@example.org");
    s.arXivOrigin = arXiv.url(QString());
    s.eutilitiesOrigin = pubMed.url(QString());
    return s;
}

// Each list is turned into its service's format, and an empty list still queues a valid answer
// without papers, so a search over all five finds a reply everywhere.
void FiveServers::answerAll(const QList<AcademicPaper> &semantic, const QList<AcademicPaper> &alex,
                            const QList<AcademicPaper> &cross, const QList<AcademicPaper> &arxiv,
                            const QList<AcademicPaper> &pubmed)
{
    semanticScholar.enqueue(ReplayServer::Response::body(200, semanticScholarAnswer(semantic)));
    openAlex.enqueue(ReplayServer::Response::body(200, openAlexAnswer(alex)));
    crossRef.enqueue(ReplayServer::Response::body(200, crossRefAnswer(cross)));
    arXiv.enqueue(ReplayServer::Response::body(200, arXivAnswer(arxiv), "application/atom+xml"));
    // The ids must be the ones pubMedFetchAnswer numbers its articles with: two papers give "1"
    // and "2" here and PMIDs 1 and 2 there.
    QStringList pmids;
    for (int i = 1; i <= pubmed.size(); ++i)
        pmids << QString::number(i);
    pubMed.enqueue(ReplayServer::Response::body(200, pubMedSearchAnswer(pmids)));
    // The fetch answer is queued after the search answer because that is the order of the two
    // requests. Without hits there are no ids to fetch, and an extra answer would be left over for
    // a later request.
    if (!pubmed.isEmpty())
        pubMed.enqueue(ReplayServer::Response::body(200, pubMedFetchAnswer(pubmed), "text/xml"));
}

// The authors are joined by ", ", the separator authorNames splits at, so each answer lists two of
// them. Abstract, DOI, url, venue and citation count are not assigned here; a test that needs them
// sets them on the result.
AcademicPaper paperTitled(const QString &title, const QString &source)
{
    AcademicPaper p;
    p.title = title;
    p.authors = QStringLiteral("Ann Roe, Bo Dam");
    p.year = 2001;
    p.source = source;
    return p;
}

namespace {

// A function-local static is built on first use and its construction is thread-safe, so the lock
// is ready whenever the loader is called.
std::mutex &loadLock()
{
    static std::mutex lock;
    return lock;
}

// Hands out the shared list itself, so callers must hold loadLock for as long as they use the
// reference.
QStringList &loadedAddresses()
{
    static QStringList addresses;
    return addresses;
}

// The null result is what refuses the load. The address is recorded first, and a null one is
// stored as an empty string so that the attempt still counts. The lock is there because a parser
// may run on another thread than the test.
xmlParserInputPtr countingEntityLoader(const char *url, const char *, xmlParserCtxtPtr)
{
    const std::lock_guard guard(loadLock());
    loadedAddresses() << QString::fromUtf8(url ? url : "");
    return nullptr;
}

} // namespace

// The loader and the list belong to the whole process. A second counter made while one lives
// clears the list of the first, and nested counters have to be destroyed in reverse order to put
// the right loader back.
ExternalLoadCounter::ExternalLoadCounter()
    : m_previous(reinterpret_cast<void *>(xmlGetExternalEntityLoader()))
{
    // libxml2 wants its global setup done before parsers run on several threads; calling it again
    // does nothing.
    xmlInitParser();
    {
        // Clearing comes before the loader is installed, so attempts recorded by an earlier
        // counter are gone and none of the new ones is lost.
        const std::lock_guard guard(loadLock());
        loadedAddresses().clear();
    }
    xmlSetExternalEntityLoader(countingEntityLoader);
}

ExternalLoadCounter::~ExternalLoadCounter()
{
    // Casts the pointer back to the type it had before it was stored as void*. The recorded
    // addresses are not cleared here but by the next constructor.
    xmlSetExternalEntityLoader(reinterpret_cast<xmlExternalEntityLoader>(m_previous));
}

// Counts attempts, not distinct addresses: the same DTD asked for twice gives 2.
int ExternalLoadCounter::loads() const
{
    const std::lock_guard guard(loadLock());
    return int(loadedAddresses().size());
}

// The copy is made while the lock is held, so the caller can read it freely while parsing goes on.
QStringList ExternalLoadCounter::addresses() const
{
    const std::lock_guard guard(loadLock());
    return loadedAddresses();
}

// There is no default case, so compilers can warn when a new enumerator is not handled. The return
// after the switch serves values outside the enum.
QString scholarlyServiceName(ScholarlyService service)
{
    switch (service) {
    case ScholarlyService::semanticScholar: return QStringLiteral("Semantic Scholar");
    case ScholarlyService::openAlex: return QStringLiteral("OpenAlex");
    case ScholarlyService::crossRef: return QStringLiteral("CrossRef");
    case ScholarlyService::arXiv: return QStringLiteral("arXiv");
    case ScholarlyService::pubMed: return QStringLiteral("PubMed");
    }
    return {};
}

// The text goes to SearchLogTail::warnings as it is, which adds the level and category. PubMed
// names esearch because that is the first of its two requests.
QString scholarlyFailureWarning(ScholarlyService service)
{
    switch (service) {
    case ScholarlyService::semanticScholar: return QStringLiteral("Semantic Scholar request failed");
    case ScholarlyService::openAlex: return QStringLiteral("OpenAlex request failed");
    case ScholarlyService::crossRef: return QStringLiteral("CrossRef request failed");
    case ScholarlyService::arXiv: return QStringLiteral("arXiv request failed");
    case ScholarlyService::pubMed: return QStringLiteral("PubMed esearch failed");
    }
    return {};
}

// Gives null for a value outside the enum; the settings are passed on to the provider constructor.
std::unique_ptr<AcademicSearchProvider> makeScholarlyProvider(ScholarlyService service,
                                                              const ScholarlySearchSettings &settings)
{
    const QString name = scholarlyServiceName(service);
    switch (service) {
    case ScholarlyService::semanticScholar: return std::make_unique<SemanticScholarProvider>(name, settings);
    case ScholarlyService::openAlex: return std::make_unique<OpenAlexProvider>(name, settings);
    case ScholarlyService::crossRef: return std::make_unique<CrossRefSearchProvider>(name, settings);
    case ScholarlyService::arXiv: return std::make_unique<ArXivProvider>(name, settings);
    case ScholarlyService::pubMed: return std::make_unique<PubMedProvider>(name, settings);
    }
    return nullptr;
}

// Unlike FiveServers::settings, all origins share one server and so one queue of answers. That
// suits a test of a single provider; with several, which provider gets which answer would depend
// on the order of requests.
ScholarlySearchSettings settingsAt(const ReplayServer &server)
{
    ScholarlySearchSettings s;
    const QUrl origin = server.url(QString());
    s.semanticScholarOrigin = origin;
    s.openAlexOrigin = origin;
    s.crossRef.baseUrl = origin;
    s.crossRef.contactEmail = QStringLiteral("tests@example.org");
    s.arXivOrigin = origin;
    s.eutilitiesOrigin = origin;
    return s;
}

// For PubMed the search answer alone is enough, since without ids there is nothing to fetch. The
// content types match those used in answerAll.
ReplayServer::Response emptyScholarlyAnswer(ScholarlyService service)
{
    switch (service) {
    case ScholarlyService::semanticScholar: return ReplayServer::Response::body(200, semanticScholarAnswer({}));
    case ScholarlyService::openAlex: return ReplayServer::Response::body(200, openAlexAnswer({}));
    case ScholarlyService::crossRef: return ReplayServer::Response::body(200, crossRefAnswer({}));
    case ScholarlyService::arXiv:
        return ReplayServer::Response::body(200, arXivAnswer({}), "application/atom+xml");
    case ScholarlyService::pubMed: return ReplayServer::Response::body(200, pubMedSearchAnswer({}));
    }
    return ReplayServer::Response::body(200, QByteArray());
}

// The reference points into the given FiveServers and must not outlive it. A reference cannot be
// empty, so a value outside the enum falls back to the first server.
ReplayServer &serverFor(FiveServers &servers, ScholarlyService service)
{
    switch (service) {
    case ScholarlyService::semanticScholar: return servers.semanticScholar;
    case ScholarlyService::openAlex: return servers.openAlex;
    case ScholarlyService::crossRef: return servers.crossRef;
    case ScholarlyService::arXiv: return servers.arXiv;
    case ScholarlyService::pubMed: return servers.pubMed;
    }
    return servers.semanticScholar;
}

} // namespace vesk::test
