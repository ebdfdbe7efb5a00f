#pragma once

// What "vesk search" answers: items whose cite key or DOI is the query,
// then items whose title or author hold every word of it, then the best
// passage per further item from the full-text index. Items in the Bin are
// never found.
//
// The index is opened read-only and only read: the program never erases,
// migrates or rebuilds it (the application owns it). An index that is
// missing, of another schema or damaged leaves the metadata answers alone,
// and the result says the index was not used.
//
// Blocking; the catalogue's queue is used for reads only.

#include "platform/db/DatabaseQueue.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace vesk::cli {

struct SearchHit
{
    enum class Match { citeKey, doi, title, content };

    QString itemId;
    Match match = Match::title;
    std::optional<int> page; // counted from 1
    QString snippet;         // content matches only

    bool operator==(const SearchHit &) const = default;
};

[[nodiscard]] QString toRawValue(SearchHit::Match match);

struct SearchAnswer
{
    std::vector<SearchHit> hits; // every hit, best first (before any limit)
    bool indexUsed = false;
};

class LibrarySearch final
{
public:
    // The statements, shared with the benchmark's baseline. "?1" is the
    // query (or the MATCH text for the index).
    static const QString kExactStatement;
    static const QString kIndexRankStatement;

    // Opens search.sqlite in dataFolder read-only when it is there and of
    // this build's schema; without one, searches use metadata only.
    LibrarySearch(db::DatabaseQueue &catalog, const QString &dataFolder);
    ~LibrarySearch();

    [[nodiscard]] bool hasIndex() const { return bool(m_index); }
    // Throws db::DatabaseError for a failing catalogue; a failing index
    // read only drops the content hits.
    [[nodiscard]] SearchAnswer search(const QString &query);

    // The snippet and page of the chunks, by chunk row id, for the hits
    // that are shown. Fills hits in place; a failure leaves them empty.
    void fillPassages(std::vector<SearchHit> &hits, const QString &query);

private:
    db::DatabaseQueue &m_catalog;
    std::unique_ptr<db::DatabaseQueue> m_index;
    // The best chunk of each content hit, by item id.
    QHash<QString, qint64> m_bestChunk;
};

} // namespace vesk::cli
