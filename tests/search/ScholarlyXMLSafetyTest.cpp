// The XML services' answers are read without ever reaching out: an entity
// naming a local file is neither loaded nor shown, PubMed's external DTD is
// not fetched, and nested entities do not blow up.
#include "SearchTestSupport.h"

#include "search/ArXivProvider.h"
#include "search/PubMedProvider.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace scholarly_xml_safety_test_suite {

using namespace vesk;
using namespace vesk::test;
using S = ScholarlyService;

const QByteArray kSecret = "SECRET-7c1f-DO-NOT-READ";

class ScholarlyXMLSafety : public ::testing::TestWithParam<S>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QFile file(dir.filePath(QStringLiteral("secret.txt")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(kSecret);
    }

    QByteArray secretAddress() const { return QUrl::fromLocalFile(dir.filePath(QStringLiteral("secret.txt"))).toEncoded(); }

    // A document of the service whose one record carries `title` (and
    // `abstract`), after `doctype`.
    QByteArray document(const QByteArray &doctype, const QByteArray &title, const QByteArray &abstract) const
    {
        if (GetParam() == S::arXiv)
            return "<?xml version=\"1.0\"?>\n" + doctype
                   + "<feed xmlns=\"http://www.w3.org/2005/Atom\"><entry><id>http://arxiv.org/abs/2401.00001v1</id>"
                     "<title>"
                   + title + "</title><summary>" + abstract + "</summary></entry></feed>";
        return "<?xml version=\"1.0\"?>\n" + doctype + "<PubmedArticleSet><PubmedArticle><PMID>1</PMID><ArticleTitle>"
               + title + "</ArticleTitle><Abstract><AbstractText>" + abstract
               + "</AbstractText></Abstract></PubmedArticle></PubmedArticleSet>";
    }

    QList<AcademicPaper> parse(const QByteArray &body) const
    {
        if (GetParam() == S::arXiv)
            return ArXivProvider::parseFeed(body, QStringLiteral("arXiv"));
        return PubMedProvider::parseArticles(body, QStringLiteral("PubMed"));
    }

    // The same through a real search, log included.
    QList<AcademicPaper> search(const QByteArray &body, SearchLogTail &log)
    {
        ReplayServer server;
        if (GetParam() == S::pubMed)
            server.enqueue(ReplayServer::Response::body(200, pubMedSearchAnswer({"1"})));
        server.enqueue(ReplayServer::Response::body(200, body, "text/xml"));
        const auto provider = makeScholarlyProvider(GetParam(), settingsAt(server));
        log = SearchLogTail();
        return runSearch(*provider, QStringLiteral("rivers"));
    }

    static bool mentions(const QList<AcademicPaper> &papers, const QByteArray &text)
    {
        for (const AcademicPaper &p : papers)
            for (const QString &field : {p.title, p.abstract.value_or(QString()), p.authors, p.url.value_or(QString())})
                if (field.contains(QString::fromLatin1(text)))
                    return true;
        return false;
    }

    QTemporaryDir dir;
};

TEST_P(ScholarlyXMLSafety, ExternalEntityNamingALocalFileIsNeverRead)
{
    ExternalLoadCounter loads;
    const QByteArray doctype = "<!DOCTYPE root [<!ENTITY xxe SYSTEM \"" + secretAddress() + "\">]>\n";
    SearchLogTail log;
    const QList<AcademicPaper> papers = search(document(doctype, "Leak &xxe; here", "&xxe;"), log);

    EXPECT_EQ(loads.loads(), 0) << loads.addresses().join(' ').toStdString();
    EXPECT_FALSE(mentions(papers, kSecret));
    ASSERT_EQ(papers.size(), 1); // the record stands, without the entity's text
    EXPECT_EQ(papers[0].title.simplified(), QStringLiteral("Leak here"));
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST_P(ScholarlyXMLSafety, ExternalParameterEntityIsNeverRead)
{
    ExternalLoadCounter loads;
    const QByteArray doctype = "<!DOCTYPE root [<!ENTITY % remote SYSTEM \"" + secretAddress() + "\">%remote;]>\n";
    const QList<AcademicPaper> papers = parse(document(doctype, "Plain Title", "Text"));
    EXPECT_EQ(loads.loads(), 0) << loads.addresses().join(' ').toStdString();
    EXPECT_FALSE(mentions(papers, kSecret));
}

// PubMed's answers name their DTD on the web; it is skipped, not fetched.
TEST_P(ScholarlyXMLSafety, ExternalDTDIsNotLoaded)
{
    ExternalLoadCounter loads;
    const QByteArray doctype = "<!DOCTYPE PubmedArticleSet PUBLIC \"-//NLM//DTD PubMedArticle, 1st January 2024//EN\" \""
                               + secretAddress() + "\">\n";
    const QList<AcademicPaper> papers = parse(document(doctype, "Plain Title", "Text"));
    EXPECT_EQ(loads.loads(), 0) << loads.addresses().join(' ').toStdString();
    ASSERT_EQ(papers.size(), 1);
    EXPECT_EQ(papers[0].title, QStringLiteral("Plain Title"));
}

// Ten levels of ten: expanded, the title alone would be 10^10 copies.
TEST_P(ScholarlyXMLSafety, NestedEntityExpansionIsRefused)
{
    QByteArray doctype = "<!DOCTYPE root [\n<!ENTITY lol0 \"lol\">\n";
    for (int level = 1; level <= 10; ++level) {
        doctype += "<!ENTITY lol" + QByteArray::number(level) + " \"";
        for (int i = 0; i < 10; ++i)
            doctype += "&lol" + QByteArray::number(level - 1) + ";";
        doctype += "\">\n";
    }
    doctype += "]>\n";
    SearchLogTail log;
    const QList<AcademicPaper> papers = search(document(doctype, "Laugh &lol10;", "&lol10;"), log);
    EXPECT_TRUE(papers.isEmpty()); // the parser refuses the document
    for (const AcademicPaper &p : papers) {
        EXPECT_LT(p.title.size(), 4096);
        EXPECT_LT(p.abstract.value_or(QString()).size(), 4096);
    }
    // A 200 that cannot be read is a failed search: its one warning.
    EXPECT_EQ(log.lines().size(), 1) << log.lines().join('\n').toStdString();
}

// Entities of the document's own small subset are harmless text.
TEST_P(ScholarlyXMLSafety, SmallInternalEntityIsText)
{
    const QByteArray doctype = "<!DOCTYPE root [<!ENTITY river \"Quiet Rivers\">]>\n";
    const QList<AcademicPaper> papers = parse(document(doctype, "On &river; &amp; Lakes", "Text"));
    ASSERT_EQ(papers.size(), 1);
    EXPECT_EQ(papers[0].title, QStringLiteral("On Quiet Rivers & Lakes"));
}

INSTANTIATE_TEST_SUITE_P(Services, ScholarlyXMLSafety, ::testing::Values(S::arXiv, S::pubMed),
                         [](const auto &info) { return scholarlyServiceName(info.param).toStdString(); });

} // namespace scholarly_xml_safety_test_suite
