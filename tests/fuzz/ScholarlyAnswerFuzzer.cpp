// Fuzz target for the scholarly services' answers: the same bytes as a
// Semantic Scholar, OpenAlex, CrossRef and PubMed search answer (JSON) and
// as an arXiv feed and a PubMed article set (XML). Every record that comes
// out must have a title, and the merge and ranking of them all must keep
// at most as many papers as went in. Anything else is a finding.
#include "search/ArXivProvider.h"
#include "search/CrossRefSearchProvider.h"
#include "search/OpenAlexProvider.h"
#include "search/PubMedProvider.h"
#include "search/ScholarlyMerge.h"
#include "search/SemanticScholarProvider.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace vesk;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QList<ProviderPapers> pairs;
    auto add = [&pairs](const QString &name, const std::optional<QList<AcademicPaper>> &papers) {
        if (papers)
            pairs.append({name, *papers});
    };
    add(QStringLiteral("S2"), SemanticScholarProvider::parseAnswer(bytes, QStringLiteral("S2")));
    add(QStringLiteral("OA"), OpenAlexProvider::parseAnswer(bytes, QStringLiteral("OA")));
    add(QStringLiteral("CR"), CrossRefSearchProvider::parseAnswer(bytes, QStringLiteral("CR")));
    add(QStringLiteral("AX"), ArXivProvider::parseFeed(bytes, QStringLiteral("AX")));
    add(QStringLiteral("PM"), PubMedProvider::parseArticles(bytes, QStringLiteral("PM")));
    (void)PubMedProvider::parseSearchAnswer(bytes);

    qsizetype total = 0;
    for (const auto &[name, papers] : pairs) {
        total += papers.size();
        for (const AcademicPaper &paper : papers)
            if (paper.title.isEmpty() || paper.source != name)
                std::abort();
    }
    const QList<AcademicPaper> merged = mergeDuplicatePapers(pairs);
    if (merged.size() > total || rankPapers(merged, 20, 2025).size() > std::min<qsizetype>(20, merged.size()))
        std::abort();
    return 0;
}
