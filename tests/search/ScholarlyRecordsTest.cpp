// What each scholarly provider makes of the services' answers: recorded
// answers mapped field by field, and every edge case of the services'
// formats as a named row (the records, and the warning where one is due).
#include "SearchTestSupport.h"

#include <gtest/gtest.h>

namespace scholarly_records_test_suite {

using namespace vesk;
using namespace vesk::test;
using S = ScholarlyService;

// A record built field by field: Paper("Title", "arXiv").year(2021)...
struct Paper
{
    // Collects the fields of one expected record. A field that is not set stands for one the
    // provider has to leave unset, so s2("A") alone says that nothing but title and source was
    // taken from the answer.
    AcademicPaper p;
    Paper(QString title, QString source)
    {
        p.title = std::move(title);
        p.source = std::move(source);
    }
    // The setters return the object itself, which is what allows them to be chained.
    Paper &authors(QString v) { p.authors = std::move(v); return *this; }
    Paper &year(qint64 v) { p.year = v; return *this; }
    Paper &abstract(QString v) { p.abstract = std::move(v); return *this; }
    // Setting an empty text is not the same as leaving the call out: it makes the field present.
    // The rows for a DOI that is only a resolver prefix and for a blank summary depend on this.
    Paper &doi(QString v) { p.doi = std::move(v); return *this; }
    Paper &arxivId(QString v) { p.arxivId = std::move(v); return *this; }
    Paper &url(QString v) { p.url = std::move(v); return *this; }
    Paper &citations(qint64 v) { p.citationCount = v; return *this; }
    Paper &venue(QString v) { p.venue = std::move(v); return *this; }
    // Implicit on purpose: the rows list Paper objects where a QList<AcademicPaper> is expected,
    // and each is converted there.
    operator AcademicPaper() const { return p; }
};

// This and the next four set the source text that the service's provider has to write into its
// records, so that the rows name only what varies.
Paper s2(QString title) { return Paper(std::move(title), QStringLiteral("Semantic Scholar")); }
Paper oa(QString title) { return Paper(std::move(title), QStringLiteral("OpenAlex")); }
Paper cr(QString title) { return Paper(std::move(title), QStringLiteral("CrossRef")); }
Paper ax(QString title) { return Paper(std::move(title), QStringLiteral("arXiv")); }
Paper pm(QString title) { return Paper(std::move(title), QStringLiteral("PubMed")); }

// The members are filled by position in the rows, so a new one belongs at the end and needs a
// default.
struct RecordRow
{
    // Starts with the service's name, because the rows of all services end up in one suite and
    // their names must differ.
    const char *name;
    S service;
    QByteArray body;            // the answer (PubMed: the fetch answer)
    // In the order of the answer; the test compares the lists as a whole, so the order counts too.
    QList<AcademicPaper> expected;
    // 0 or 1 in these rows. An empty expected list with 0 means that nothing was found, with 1
    // that the search failed.
    int warnings = 0;           // of the service's failure warning
    // Empty stands for the default, so a search answer with an empty body cannot be expressed by a
    // row.
    QByteArray pubMedSearch = {}; // PubMed's search answer; PMIDs 1 by default
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// RecordRow. Without it a failing test would print the row as raw bytes.
void PrintTo(const RecordRow &row, std::ostream *out)
{
    *out << row.name;
}

// Shared by the recorded rows: the same paper is described in each service's own format. Objects
// of one file are initialised from top to bottom, so these must stay above the code that builds
// the rows.
const QString kRiversTitle = QStringLiteral("The Structure of Quiet Rivers");
const QString kRiversDOI = QStringLiteral("10.1234/jh.2021.0042");

// --- Semantic Scholar

QByteArray s2Data(const QByteArray &entries)
{
    // The entries are pasted in as they are. A row can therefore pass several objects with commas
    // between them, none at all, or something that is no object.
    return "{\"total\":1,\"offset\":0,\"data\":[" + entries + "]}";
}

// A field of the wrong type is treated as missing and does not harm the record: a year given as
// text, authors given as plain strings or a numeric DOI are simply left out. Numbers must be whole
// and in range, however they are written: 7.0 citations are read as 7, while the year 2020.5 and
// the value 1e300 are dropped.
std::vector<RecordRow> semanticScholarRows()
{
    // Two kinds of bad entry are told apart. An object without a usable title is skipped silently
    // and its neighbours stay, so six entries give First and Last. An entry that is no object,
    // such as 3 or null, fails the whole answer with one warning, and the good record before it is
    // lost as well. Titles are not trimmed, as the second recorded paper shows.
    return {
        {"SemanticScholarRecorded", S::semanticScholar, searchFixture("semantic-scholar-search.json"),
         {s2(kRiversTitle).authors("Ann Roe, Bo Dam").year(2021).abstract("Slow rivers are quiet; we measure how quiet.")
              .doi(kRiversDOI).arxivId("2103.04567")
              .url("https://www.semanticscholar.org/paper/1f3a9c0d2e7b44aa9d51c0b8e6f2a7d3c4b5e6f7").citations(57)
              .venue("Journal of Hydrology"),
          s2("  Sediment and Song ").authors("Cy Fen").url("https://www.semanticscholar.org/paper/99bb").citations(3)
              .venue("")}},
        {"SemanticScholarAuthorsMissing", S::semanticScholar, s2Data(R"({"title":"A"})"), {s2("A")}},
        {"SemanticScholarAuthorsAsStrings", S::semanticScholar, s2Data(R"({"title":"A","authors":["Ann Roe","Bo Dam"]})"),
         {s2("A")}},
        {"SemanticScholarAuthorsAsObject", S::semanticScholar, s2Data(R"({"title":"A","authors":{"name":"Ann"}})"),
         {s2("A")}},
        {"SemanticScholarYearNull", S::semanticScholar, s2Data(R"({"title":"A","year":null,"citationCount":null})"),
         {s2("A")}},
        {"SemanticScholarYearFraction", S::semanticScholar, s2Data(R"({"title":"A","year":2020.5,"citationCount":7.0})"),
         {s2("A").citations(7)}},
        {"SemanticScholarYearHuge", S::semanticScholar, s2Data(R"({"title":"A","year":1e300,"citationCount":-1e300})"),
         {s2("A")}},
        {"SemanticScholarYearAsText", S::semanticScholar, s2Data(R"({"title":"A","year":"2020"})"), {s2("A")}},
        {"SemanticScholarOnlyDOI", S::semanticScholar, s2Data(R"({"title":"A","externalIds":{"DOI":"10.1/a"}})"),
         {s2("A").doi("10.1/a")}},
        {"SemanticScholarIdsOfOtherTypes", S::semanticScholar,
         s2Data(R"({"title":"A","externalIds":{"DOI":5,"ArXiv":null},"url":7,"venue":null,"abstract":false})"),
         {s2("A")}},
        {"SemanticScholarTitleNumberOrNullSkipped", S::semanticScholar,
         s2Data(R"({"title":"First"},{"title":42},{"title":null},{},{"title":""},{"title":"Last"})"),
         {s2("First"), s2("Last")}},
        {"SemanticScholarEmptyData", S::semanticScholar, s2Data(""), {}},
        {"SemanticScholarErrorObject", S::semanticScholar, R"({"error":"Too many requests"})", {}, 1},
        {"SemanticScholarDataAsObject", S::semanticScholar, R"({"data":{"title":"A"}})", {}, 1},
        {"SemanticScholarDataHoldsNumber", S::semanticScholar, s2Data(R"({"title":"A"},3)"), {}, 1},
        {"SemanticScholarDataHoldsNull", S::semanticScholar, s2Data("null"), {}, 1},
        {"SemanticScholarTopLevelArray", S::semanticScholar, R"([{"data":[]}])", {}, 1},
        {"SemanticScholarNotJSON", S::semanticScholar, "title: A", {}, 1},
    };
}

// --- OpenAlex

QByteArray alexResults(const QByteArray &works)
{
    // Works are pasted in unchecked, separated by commas if there are several; an empty argument
    // gives a valid answer without results.
    return "{\"meta\":{\"count\":1},\"results\":[" + works + "]}";
}

// The abstract arrives as a map from each word to its positions and is rebuilt by sorting on them.
// With the at 0 and 4, cat at 1 and end at 9 the result is "the cat the end": gaps close up, and a
// repeated word appears once per position. Two words at one position are both kept. A single
// position that is no whole number, or an entry that is no list, discards the whole abstract, as a
// partial text would misquote the paper.
std::vector<RecordRow> openAlexRows()
{
    // The doi field gives two values: the DOI without its resolver prefix, http or https, and the
    // url exactly as received. A bare DOI is therefore also the url, and a prefix with nothing
    // after it leaves a DOI that is present but empty. For the venue each step down to
    // display_name may be null or missing, which only leaves the venue unset.
    return {
        {"OpenAlexRecorded", S::openAlex, searchFixture("openalex-works.json"),
         {oa(kRiversTitle).authors("Ann Roe, Bo Dam").year(2021).abstract("Slow rivers are we measure how quiet.")
              .doi(kRiversDOI).url("https://doi.org/" + kRiversDOI).citations(61).venue("Journal of Hydrology"),
          oa("Floodplain Memory").authors("Cy Fen").year(1998).citations(0)}},
        {"OpenAlexAbstractInPositionOrder", S::openAlex,
         alexResults(R"({"title":"A","abstract_inverted_index":{"world":[1],"Hello":[0]}})"),
         {oa("A").abstract("Hello world")}},
        {"OpenAlexAbstractRepeatsAndGaps", S::openAlex,
         alexResults(R"({"title":"A","abstract_inverted_index":{"the":[0,4],"end":[9],"cat":[1]}})"),
         {oa("A").abstract("the cat the end")}},
        {"OpenAlexAbstractSharedPosition", S::openAlex,
         alexResults(R"({"title":"A","abstract_inverted_index":{"a":[0],"b":[0]}})"), {oa("A").abstract("a b")}},
        {"OpenAlexAbstractAllListsEmpty", S::openAlex,
         alexResults(R"({"title":"A","abstract_inverted_index":{"a":[],"b":[]}})"), {oa("A")}},
        {"OpenAlexAbstractEmptyIndex", S::openAlex, alexResults(R"({"title":"A","abstract_inverted_index":{}})"),
         {oa("A")}},
        {"OpenAlexAbstractFractionPosition", S::openAlex,
         alexResults(R"({"title":"A","abstract_inverted_index":{"a":[0],"b":[1.5]}})"), {oa("A")}},
        {"OpenAlexAbstractTextPosition", S::openAlex,
         alexResults(R"({"title":"A","abstract_inverted_index":{"a":[0],"b":["1"]}})"), {oa("A")}},
        {"OpenAlexAbstractNotLists", S::openAlex,
         alexResults(R"({"title":"A","abstract_inverted_index":{"a":0}})"), {oa("A")}},
        {"OpenAlexDOIWithHttpsResolver", S::openAlex, alexResults(R"({"title":"A","doi":"https://doi.org/10.1000/xyz"})"),
         {oa("A").doi("10.1000/xyz").url("https://doi.org/10.1000/xyz")}},
        {"OpenAlexDOIWithHttpResolver", S::openAlex, alexResults(R"({"title":"A","doi":"http://doi.org/10.1000/xyz"})"),
         {oa("A").doi("10.1000/xyz").url("http://doi.org/10.1000/xyz")}},
        {"OpenAlexDOIBare", S::openAlex, alexResults(R"({"title":"A","doi":"10.1000/xyz"})"),
         {oa("A").doi("10.1000/xyz").url("10.1000/xyz")}},
        {"OpenAlexDOIOnlyResolver", S::openAlex, alexResults(R"({"title":"A","doi":"https://doi.org/"})"),
         {oa("A").doi("").url("https://doi.org/")}},
        {"OpenAlexVenueStepsMissing", S::openAlex,
         alexResults(R"({"title":"A","primary_location":null},{"title":"B","primary_location":{"source":{"display_name":null}}},)"
                     R"({"title":"C","primary_location":{"source":{"display_name":"V"}}})"),
         {oa("A"), oa("B"), oa("C").venue("V")}},
        {"OpenAlexYearFraction", S::openAlex, alexResults(R"({"title":"A","publication_year":2020.5,"cited_by_count":1e300})"),
         {oa("A")}},
        {"OpenAlexTitleNumberSkipped", S::openAlex, alexResults(R"({"title":1},{"title":"B"})"), {oa("B")}},
        {"OpenAlexEmptyResults", S::openAlex, alexResults(""), {}},
        {"OpenAlexResultsMissing", S::openAlex, R"({"meta":{},"error":"bad"})", {}, 1},
        {"OpenAlexResultsAsObject", S::openAlex, R"({"results":{"title":"A"}})", {}, 1},
        {"OpenAlexResultsHoldNull", S::openAlex, alexResults(R"({"title":"A"},null)"), {}, 1},
        {"OpenAlexTopLevelArray", S::openAlex, "[]", {}, 1},
    };
}

// --- CrossRef

QByteArray crossItems(const QByteArray &items)
{
    // The list sits one level deeper than with the other JSON services, inside message, so both
    // levels can be wrong; the last rows below cover this.
    return "{\"status\":\"ok\",\"message\":{\"items\":[" + items + "]}}";
}

// Titles are lists here. A record is kept only if its list holds nothing but strings and the first
// of them is not empty, so ["","B"], ["A",5] and a plain "A" are all skipped. An author's name is
// made from the parts that are usable: a numeric given name is ignored and Dam remains, while an
// author with two empty parts adds nothing, not even a comma.
std::vector<RecordRow> crossRefRows()
{
    // The year is the first number of the first date part, but the whole list must be well formed:
    // [[2019,12,1]] gives 2019, while [[2021,3],[null]] gives no year although its first part is
    // good. In abstracts only the tags are removed; character references and the line break
    // between paragraphs stay as they came. The venue is the first container title, and a title
    // that is not in a list is ignored.
    return {
        {"CrossRefRecorded", S::crossRef, searchFixture("crossref-works.json"),
         {cr(kRiversTitle).authors("Ann Roe, Dam").year(2021)
              .abstract("Slow rivers are quiet &amp; calm.\nWe measure.").doi(kRiversDOI)
              .url("https://dx.doi.org/" + kRiversDOI).citations(49).venue("Journal of Hydrology"),
          cr("River Banks").doi("10.5555/banks").url("https://dx.doi.org/10.5555/banks").citations(2)}},
        {"CrossRefTitleEmptyOrMixed", S::crossRef,
         crossItems(R"({"title":[]},{"title":["","B"]},{"title":["A",5]},{"title":"A"},{"title":["Kept"]})"),
         {cr("Kept")}},
        {"CrossRefAuthorNames", S::crossRef,
         crossItems(R"({"title":["A"],"author":[{"family":"Roe"},{"given":"Bo"},{"given":"","family":""},{"given":5,"family":"Dam"}]})"),
         {cr("A").authors("Roe, Bo, Dam")}},
        {"CrossRefAuthorNotObjects", S::crossRef, crossItems(R"({"title":["A"],"author":["Ann Roe"]})"), {cr("A")}},
        {"CrossRefAbstractTagsRemoved", S::crossRef,
         crossItems(R"({"title":["A"],"abstract":"<jats:p>One <b>bold</b></jats:p>\n  <jats:p>Two &lt;3</jats:p>"})"),
         {cr("A").abstract("One bold\n  Two &lt;3")}},
        {"CrossRefDateParts", S::crossRef,
         crossItems(R"({"title":["Null"],"published-print":{"date-parts":[[null]]}},)"
                    R"({"title":["Empty"],"published-print":{"date-parts":[]}},)"
                    R"({"title":["EmptyInner"],"published-print":{"date-parts":[[]]}},)"
                    R"({"title":["Fraction"],"published-print":{"date-parts":[[2021.5]]}},)"
                    R"({"title":["LaterNull"],"published-print":{"date-parts":[[2021,3],[null]]}},)"
                    R"({"title":["Good"],"published-print":{"date-parts":[[2019,12,1]]}})"),
         {cr("Null"), cr("Empty"), cr("EmptyInner"), cr("Fraction"), cr("LaterNull"), cr("Good").year(2019)}},
        {"CrossRefContainerTitles", S::crossRef,
         crossItems(R"({"title":["A"],"container-title":[]},{"title":["B"],"container-title":["J","K"]},)"
                    R"({"title":["C"],"container-title":"J"})"),
         {cr("A"), cr("B").venue("J"), cr("C")}},
        {"CrossRefEmptyItems", S::crossRef, crossItems(""), {}},
        {"CrossRefMessageWithoutItems", S::crossRef, R"({"status":"ok","message":{"total-results":0}})", {}, 1},
        {"CrossRefMessageNotObject", S::crossRef, R"({"status":"error","message":[{"type":"x"}]})", {}, 1},
        {"CrossRefItemsHoldNumber", S::crossRef, crossItems(R"({"title":["A"]},7)"), {}, 1},
    };
}

// --- arXiv

QByteArray feed(const QByteArray &entries)
{
    // The default namespace is what makes this an Atom feed; the row with another namespace writes
    // its own root, since the same elements must then not be accepted.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<feed xmlns=\"http://www.w3.org/2005/Atom\" "
           "xmlns:arxiv=\"http://arxiv.org/schemas/atom\">"
           + entries + "</feed>";
}

std::vector<RecordRow> arXivRows()
{
    // White space in titles is reduced to single spaces, and a title that is then empty drops its
    // entry. A blank summary, in contrast, becomes an abstract that is present but empty, while a
    // missing one stays absent. A date whose year is no number costs only the year.
    return {
        {"ArXivRecorded", S::arXiv, searchFixture("arxiv-query.xml"),
         {ax(kRiversTitle).authors("Ann Roe, Bo Dam").year(2021).abstract("Slow rivers are quiet; we measure how quiet.")
              .doi(kRiversDOI).arxivId("2103.04567").url("http://arxiv.org/abs/2103.04567v2"),
          ax("Strings Near Rivers").authors("Cy Fen").arxivId("hep-th/9901001").url("http://arxiv.org/abs/hep-th/9901001v1")}},
        {"ArXivIdWithoutAbs", S::arXiv, feed("<entry><id>urn:arxiv:2301.01234v2</id><title>A</title></entry>"),
         {ax("A").url("urn:arxiv:2301.01234v2")}},
        {"ArXivIdVersionWithoutDigits", S::arXiv,
         feed("<entry><id>http://arxiv.org/abs/2301.01234v</id><title>A</title></entry>"),
         {ax("A").arxivId("2301.01234v").url("http://arxiv.org/abs/2301.01234v")}},
        {"ArXivIdWithoutVersion", S::arXiv,
         feed("<entry><id>http://arxiv.org/abs/2301.01234</id><title>A</title></entry>"),
         {ax("A").arxivId("2301.01234").url("http://arxiv.org/abs/2301.01234")}},
        {"ArXivIdAbsTwice", S::arXiv,
         feed("<entry><id>http://arxiv.org/abs/x/abs/2301.01234v3</id><title>A</title></entry>"),
         {ax("A").arxivId("x/abs/2301.01234").url("http://arxiv.org/abs/x/abs/2301.01234v3")}},
        {"ArXivPublishedNotANumber", S::arXiv,
         feed("<entry><title>A</title><published>20x3-05-01T17:59:59Z</published></entry>"
              "<entry><title>B</title><published>2023-05-01T17:59:59Z</published></entry>"),
         {ax("A"), ax("B").year(2023)}},
        {"ArXivSummaryMissingOrBlank", S::arXiv,
         feed("<entry><title>A</title></entry><entry><title>B</title><summary>  \n </summary></entry>"),
         {ax("A"), ax("B").abstract("")}},
        {"ArXivBlankTitleSkipped", S::arXiv,
         feed("<entry><title> \n\t </title></entry><entry><title>\n  Kept\n  Title </title></entry>"),
         {ax("Kept Title")}},
        {"ArXivOtherNamespaceIgnored", S::arXiv,
         "<feed xmlns=\"http://example.org/not-atom\"><entry><title>A</title></entry></feed>", {}, 1},
        {"ArXivEmptyFeed", S::arXiv, feed(""), {}},
        // Not its feed: a failed search, with its warning.
        {"ArXivNotXML", S::arXiv, "title: A\n", {}, 1},
        {"ArXivHTMLPage", S::arXiv, "<!DOCTYPE html><html><head><title>Rate limited</title></head><body><p>Slow down<br></p></body></html>", {}, 1},
        {"ArXivJSONBody", S::arXiv, R"({"entries":[{"title":"A"}]})", {}, 1},
    };
}

// --- PubMed

QByteArray articles(const QByteArray &inner)
{
    // Wraps the articles in the root element of a fetch answer; an empty argument gives a set
    // without articles, which is no failure.
    return "<?xml version=\"1.0\" ?>\n<PubmedArticleSet>" + inner + "</PubmedArticleSet>";
}

// An author needs a first or last name: one with initials only, or with both names empty, is left
// out. Sections of an abstract are joined with a space and empty ones are passed over, so One.,
// nothing and Two. give "One. Two.". If all sections are empty the abstract is absent, unlike
// arXiv's blank summary.
std::vector<RecordRow> pubMedRows()
{
    // The url is built from the article's own PMID and not from the id searched for, so an article
    // without one has no url. An article without a title is skipped silently. A year may carry a
    // plus sign: +2024 is read as 2024, 20x4 as none. The last four rows fail in the search step,
    // which is why their fetch body is empty.
    return {
        {"PubMedRecorded", S::pubMed, searchFixture("pubmed-efetch.xml"),
         {pm("The Structure of  Quiet Rivers.").authors("Ann Roe, Dam").year(2021)
              .abstract("Slow rivers are quiet. We measure how quiet.").doi(kRiversDOI)
              .url("https://pubmed.ncbi.nlm.nih.gov/111/").venue("Journal of Hydrology"),
          pm("Floodplain Memory").url("https://pubmed.ncbi.nlm.nih.gov/333/").venue("Limnology")},
         0, searchFixture("pubmed-esearch.json")},
        {"PubMedAuthorNames", S::pubMed,
         articles("<PubmedArticle><ArticleTitle>A</ArticleTitle><AuthorList>"
                  "<Author><ForeName>Ann</ForeName><LastName>Roe</LastName></Author>"
                  "<Author><LastName>Dam</LastName></Author><Author><ForeName>Bo</ForeName></Author>"
                  "<Author><Initials>X</Initials></Author><Author><ForeName></ForeName><LastName/></Author>"
                  "</AuthorList></PubmedArticle>"),
         {pm("A").authors("Ann Roe, Dam, Bo")}},
        {"PubMedAbstractSections", S::pubMed,
         articles("<PubmedArticle><MedlineCitation><Article><ArticleTitle>A</ArticleTitle><Abstract>"
                  "<AbstractText Label=\"X\">One.</AbstractText><AbstractText/><AbstractText>Two.</AbstractText>"
                  "</Abstract></Article></MedlineCitation></PubmedArticle>"
                  "<PubmedArticle><MedlineCitation><Article><ArticleTitle>B</ArticleTitle><Abstract><AbstractText/>"
                  "</Abstract></Article></MedlineCitation></PubmedArticle>"),
         {pm("A").abstract("One. Two."), pm("B")}},
        // A record as efetch gives it with its reference list and a
        // translated abstract: the cited paper's DOI and the other-language
        // text are not the article's.
        {"PubMedReferencesAndOtherAbstract", S::pubMed, searchFixture("pubmed-efetch-references.xml"),
         {pm("Sediment Transport in Lowland Rivers.").authors("Ann Roe").year(2020)
              .abstract("Sediment moves slowly.")
              .url("https://pubmed.ncbi.nlm.nih.gov/444/").venue("Water Research")}},
        {"PubMedYearNotANumber", S::pubMed,
         articles("<PubmedArticle><ArticleTitle>A</ArticleTitle><PubDate><Year>20x4</Year></PubDate></PubmedArticle>"
                  "<PubmedArticle><ArticleTitle>B</ArticleTitle><PubDate><Year>+2024</Year></PubDate></PubmedArticle>"),
         {pm("A"), pm("B").year(2024)}},
        {"PubMedWithoutPMIDOrTitle", S::pubMed,
         articles("<PubmedArticle><ArticleTitle>A</ArticleTitle></PubmedArticle><PubmedArticle><PMID>9</PMID></PubmedArticle>"),
         {pm("A")}},
        {"PubMedFetchEmptySet", S::pubMed, articles(""), {}},
        {"PubMedSearchIdsAsNumbers", S::pubMed, QByteArray(), {}, 1, R"({"esearchresult":{"idlist":[111,222]}})"},
        {"PubMedSearchWithoutResult", S::pubMed, QByteArray(), {}, 1, R"({"header":{},"error":"bad term"})"},
        {"PubMedSearchResultNotObject", S::pubMed, QByteArray(), {}, 1, R"({"esearchresult":["111"]})"},
        {"PubMedSearchNotJSON", S::pubMed, QByteArray(), {}, 1, "<eSearchResult><IdList/></eSearchResult>"},
    };
}

// Rows of a new service have to be added to the list here, or they are never run.
std::vector<RecordRow> allRows()
{
    std::vector<RecordRow> rows;
    for (auto part : {semanticScholarRows(), openAlexRows(), crossRefRows(), arXivRows(), pubMedRows()})
        rows.insert(rows.end(), part.begin(), part.end());
    return rows;
}

class ScholarlyRecords : public ::testing::TestWithParam<RecordRow>
{};

TEST_P(ScholarlyRecords, MapsTheAnswer)
{
    // A reference is enough, as GoogleTest keeps the parameter for the whole test.
    const RecordRow &row = GetParam();
    ReplayServer server;
    if (row.service == S::pubMed) {
        // Most rows are about the fetch answer, so one id is supplied for them; without an id no
        // fetch would be sent and the body would go unread.
        const QByteArray search = row.pubMedSearch.isEmpty() ? pubMedSearchAnswer({"1"}) : row.pubMedSearch;
        server.enqueue(ReplayServer::Response::body(200, search));
        // Queued second, so it answers the fetch that follows the search.
        server.enqueue(ReplayServer::Response::body(200, row.body, "text/xml"));
    } else {
        server.enqueue(ReplayServer::Response::body(200, row.body));
    }
    const auto provider = makeScholarlyProvider(row.service, settingsAt(server));
    SearchLogTail log;

    // A failed search and one without papers both give an empty list here, so only the log checks
    // below tell them apart.
    const QList<AcademicPaper> papers = runSearch(*provider, QStringLiteral("quiet rivers"));

    EXPECT_EQ(papers, row.expected);
    EXPECT_EQ(log.warnings(scholarlyFailureWarning(row.service)), row.warnings);
    // Together with the check above this leaves no room for other lines: the log holds the
    // expected warning as often as the row says and nothing else.
    EXPECT_EQ(log.lines().size(), row.warnings) << log.lines().join('\n').toStdString();
    // Holds because each PubMed row with a warning fails in the search step. A row that fails in
    // the fetch would make two requests and belongs in PubMedFetchFailure.
    if (row.service == S::pubMed && row.warnings > 0) {
        EXPECT_EQ(server.requestCount(), 1); // a failed search sends no fetch
    }
}

// The row's name is the test's name as it stands, so it may contain only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Rows, ScholarlyRecords, ::testing::ValuesIn(allRows()),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace scholarly_records_test_suite
