/*
 * Joins the papers of several providers into one list without duplicates and orders it by a score.
 * mergeDuplicatePapers recognises a paper by DOI first and by titleKey second, and lets mergePaper
 * fill the gaps of the entry already kept. The merged source text lists the providers that agree,
 * and paperScore counts those names, so rankPapers has to run after merging for agreement to weigh
 * in.
 */
#include "search/ScholarlyMerge.h"

#include <QHash>
#include <QStringList>

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace vesk {

namespace {

// Trims the names in a source list; other kinds of white space stay.
QString trimSpacesAndTabs(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (begin < end && blank(text.at(begin)))
        ++begin;
    while (end > begin && blank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

// Lower-cased DOI, or nothing for an absent or empty one: an empty DOI
// would otherwise join every paper whose DOI came as empty text.
std::optional<QString> doiKey(const AcademicPaper &paper)
{
    if (!paper.doi || paper.doi->isEmpty())
        return std::nullopt;
    // DOIs are case-insensitive, so 10.1000/AB and 10.1000/ab must give one key.
    return paper.doi->toLower();
}

} // namespace

// Keeps letters, marks and numbers only: "Deep Learning: A Review" and "Deep learning - a review"
// both give "deeplearningareview". The root locale makes the key independent of the user's
// language. A title of punctuation alone gives an empty key, which callers must not match on.
QString titleKey(const QString &title)
{
    icu::UnicodeString text(reinterpret_cast<const UChar *>(title.utf16()), int32_t(title.size()));
    text.toLower(icu::Locale::getRoot());
    icu::UnicodeString kept;
    constexpr uint32_t wanted = U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK;
    for (int32_t i = 0; i < text.length();) {
        const UChar32 c = text.char32At(i);
        if (U_GET_GC_MASK(c) & wanted)
            kept.append(c);
        // Steps by code point, so a character stored as a surrogate pair advances by two units and
        // is not split.
        i += U16_LENGTH(c);
    }
    return QString(reinterpret_cast<const QChar *>(kept.getBuffer()), kept.length());
}

// The kept paper wins wherever it has a value, and its title is never replaced. An empty abstract
// counts as a gap too.
AcademicPaper mergePaper(const AcademicPaper &kept, const AcademicPaper &later)
{
    AcademicPaper merged = kept;
    if (merged.authors.isEmpty())
        merged.authors = later.authors;
    if (!merged.year)
        merged.year = later.year;
    if (!merged.abstract || merged.abstract->isEmpty())
        merged.abstract = later.abstract;
    if (!merged.doi)
        merged.doi = later.doi;
    if (!merged.arxivId)
        merged.arxivId = later.arxivId;
    if (!merged.url)
        merged.url = later.url;
    // The higher count wins: 40 and 55 give 55, and an absent count never erases a known one.
    if (later.citationCount)
        merged.citationCount = merged.citationCount ? std::max(*merged.citationCount, *later.citationCount)
                                                    : *later.citationCount;
    if (!merged.venue)
        merged.venue = later.venue;

    // "OpenAlex" joined by "PubMed" becomes "OpenAlex, PubMed"; a second "PubMed" changes nothing,
    // so one provider is not counted twice.
    QStringList names;
    for (const QString &piece : kept.source.split(QLatin1Char(','), Qt::SkipEmptyParts))
        names << trimSpacesAndTabs(piece);
    const QString name = trimSpacesAndTabs(later.source);
    if (!names.contains(name))
        merged.source = kept.source + QStringLiteral(", ") + name;
    return merged;
}

QList<AcademicPaper> mergeDuplicatePapers(const QList<ProviderPapers> &pairs)
{
    QList<AcademicPaper> merged;
    // Both maps hold positions in merged. They stay valid because entries are only appended or
    // replaced in place.
    QHash<QString, qsizetype> byDOI;
    QHash<QString, qsizetype> byTitle;
    for (const auto &[provider, papers] : pairs) {
        for (const AcademicPaper &paper : papers) {
            const std::optional<QString> doi = doiKey(paper);
            const QString title = titleKey(paper.title);

            if (doi) {
                if (const auto found = byDOI.constFind(*doi); found != byDOI.constEnd()) {
                    const qsizetype p = *found;
                    merged[p] = mergePaper(merged[p], paper);
                    // The duplicate may be titled differently, so its title is recorded as well
                    // and a later paper without a DOI can be found by it.
                    if (!title.isEmpty())
                        byTitle.insert(title, p);
                    continue;
                }
            }
            if (!title.isEmpty()) {
                if (const auto found = byTitle.constFind(title); found != byTitle.constEnd()) {
                    const qsizetype p = *found;
                    // Two different DOIs under one title ("Editorial") are two papers.
                    const std::optional<QString> keptDOI = doiKey(merged[p]);
                    if (!(doi && keptDOI && *doi != *keptDOI)) {
                        merged[p] = mergePaper(merged[p], paper);
                        // An entry first kept without a DOI becomes findable by the one this paper
                        // brings.
                        if (doi)
                            byDOI.insert(*doi, p);
                        continue;
                    }
                }
            }
            const qsizetype p = merged.size();
            merged << paper;
            if (doi)
                byDOI.insert(*doi, p);
            // For papers sharing a title under different DOIs the title now leads to the newest
            // entry.
            if (!title.isEmpty())
                byTitle.insert(title, p);
        }
    }
    return merged;
}

double paperScore(const AcademicPaper &paper, int currentYear)
{
    // Grows with the logarithm and stops at 1: 31 citations give log2(32) / 10 = 0.5, and 1023 or
    // more give 1.
    double citations = 0;
    if (paper.citationCount && *paper.citationCount > 0)
        citations = std::min(std::log2(double(*paper.citationCount) + 1) / 10, 1.0);
    const qsizetype sources = paper.source.split(QLatin1Char(','), Qt::SkipEmptyParts).size();
    // Each provider beyond the first adds 0.3.
    const double agreement = double(sources - 1) * 0.3;
    double metadata = 0;
    if (paper.abstract)
        metadata += 0.15;
    if (paper.doi)
        metadata += 0.15;
    if (paper.year)
        metadata += 0.1;
    if (paper.venue)
        metadata += 0.1;
    // With 31 citations, two providers, all four metadata fields and a recent year the sum is 0.5
    // + 0.3 + 0.5 + 0.2 = 1.5.
    double score = (citations + agreement) + metadata;
    // year >= currentYear - 2, written so that no year can overflow.
    if (paper.year && *paper.year >= qint64(currentYear) - 2)
        score += 0.2;
    return score;
}

QList<AcademicPaper> rankPapers(const QList<AcademicPaper> &papers, int limit, int currentYear)
{
    // Points into papers so that sorting moves no whole records; papers must stay unchanged until
    // the copies are made.
    std::vector<std::pair<const AcademicPaper *, double>> scored;
    scored.reserve(std::size_t(papers.size()));
    for (const AcademicPaper &paper : papers)
        scored.emplace_back(&paper, paperScore(paper, currentYear));
    // Being stable, the sort leaves papers with equal scores in their input order.
    std::stable_sort(scored.begin(), scored.end(), [](const auto &a, const auto &b) { return a.second > b.second; });
    QList<AcademicPaper> out;
    // A negative limit counts as 0, and the cast to an unsigned type would otherwise make it huge.
    const std::size_t keep = std::min(scored.size(), std::size_t(std::max(limit, 0)));
    out.reserve(qsizetype(keep));
    for (std::size_t i = 0; i < keep; ++i)
        out << *scored[i].first;
    return out;
}

} // namespace vesk
