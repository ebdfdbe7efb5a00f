#pragma once

// Joining the five providers' lists into one without duplicates, and
// ordering it. Pure functions: no input, output or clock of their own.

#include "search/AcademicPaper.h"

#include <QList>
#include <QString>

#include <utility>

namespace vesk {

// One provider's outcome: its name and its papers.
using ProviderPapers = std::pair<QString, QList<AcademicPaper>>;

// The title lower-cased with full Unicode case mapping, keeping only
// letters, marks and digits (general categories L, M, N) of any script:
// "Attention Is All You Need!" -> "attentionisallyouneed". Punctuation
// alone gives the empty key, which matches nothing.
[[nodiscard]] QString titleKey(const QString &title);

// `kept` completed from `later`: the title stays; authors, year, abstract,
// DOI, arXiv id, URL and venue are filled from later where kept has none
// (empty authors and an empty abstract count as none); the citation count
// is the larger; later's provider joins the source unless already named.
[[nodiscard]] AcademicPaper mergePaper(const AcademicPaper &kept, const AcademicPaper &later);

// Walks the pairs in order and each list in order. A paper joins an earlier
// one with the same DOI (case-insensitive), else one with the same title
// key, else is appended; a paper that joins enters its own DOI and title
// key for later matches. An empty DOI is no key, and a title match is not
// taken when both papers have different DOIs: neither says the two are one.
[[nodiscard]] QList<AcademicPaper> mergeDuplicatePapers(const QList<ProviderPapers> &pairs);

// The score that orders papers: citations (log2(n + 1) / 10, at most 1),
// 0.3 for each source after the first, 0.15 for an abstract, 0.15 for a
// DOI, 0.1 for a year, 0.1 for a venue, and 0.2 for a year at most two
// before currentYear (or after it).
[[nodiscard]] double paperScore(const AcademicPaper &paper, int currentYear);

// At most `limit` papers (none for 0 or less), highest score first; equal
// scores keep their order in `papers`.
[[nodiscard]] QList<AcademicPaper> rankPapers(const QList<AcademicPaper> &papers, int limit, int currentYear);

} // namespace vesk
